// The display's fonts that EnumFontsW reports: a table the tests or qelprops set, else
// the engine's font map with the calling module's substitution tables' faces.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "platform/user/engine_fonts.h"
#include "platform/user/internal.h"

namespace standin::user {
namespace {

// Unset and empty differ: while unset, DisplayFonts builds its list from the engine's map, but a
// set table with no entries means a display without fonts.
std::optional<std::vector<DisplayFont>> g_fonts;

constexpr WORD kTrueTypeTableId = 2000;  // face -> device font pairs of TrueType faces
constexpr WORD kVectorTableId = 2001;    // the same for the printer's own outline faces

// Families of the font map whose glyphs all share one advance (half or full width).
bool FixedFamily(const std::string& family) {
    return family == "IPAMincho" || family == "IPAGothic" || family == "Liberation Mono";
}

// The keys of a table of NUL-terminated UTF-16 strings taken two at a time, read as
// bytes within its size; an unterminated tail, a key without value or an empty key ends it.
std::vector<std::u16string> TableKeys(const BYTE* bytes, size_t size) {
    std::vector<std::u16string> keys;
    size_t at = 0;
    const auto next = [&](std::u16string* out) {
        out->clear();
        // Units are put together from two bytes, low byte first, so the data needs no alignment.
        // The test on at + 1 keeps a lone odd byte at the end from being read as half a unit.
        for (; at + 1 < size; at += 2) {
            const char16_t c = static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
            if (c == 0) {
                // Step over the terminator, so that the next call starts at the following string.
                at += 2;
                return true;
            }
            out->push_back(c);
        }
        return false;
    };
    // The value is read just to move past it and to prove that it is complete. The strings A, B,
    // C, D give the keys A and C; if D lacks its terminator, C is dropped as well.
    std::u16string key, value;
    while (next(&key) && !key.empty() && next(&value)) keys.push_back(key);
    return keys;
}

std::vector<std::u16string> ModuleTableKeys(HMODULE module, WORD id) {
    if (module == nullptr) return {};
    // The missing module, the missing resource and the resource that cannot be locked all end in
    // an empty list, so a module without these tables adds no faces.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    std::vector<std::u16string> keys = bytes != nullptr ? TableKeys(bytes, SizeofResource(module, found)) : std::vector<std::u16string>{};
    FreeResource(loaded);
    return keys;
}

// Adds a font, or replaces the one of the same face.
void Put(std::vector<DisplayFont>* fonts, DisplayFont font) {
    for (DisplayFont& f : *fonts)
        if (f.face == font.face) {
            f = std::move(font);
            return;
        }
    fonts->push_back(std::move(font));
}


std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    // getline yields nothing after a final tab, so the empty last field is added by hand. Without
    // it a line whose fifth field is empty would be reported as having four fields.
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

bool ParseLine(const std::string& line, DisplayFont* font, std::string* why) {
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 5) {
        *why = "5 fields separated by tabs expected";
        return false;
    }
    font->face = Utf8ToUtf16(f[0]);
    font->fullName = Utf8ToUtf16(f[1]);
    // Lengths are counted in UTF-16 units after conversion, and the limit leaves room for the
    // terminator: 31 units pass and 32 fail.
    if (font->face.empty() || font->face.size() >= static_cast<size_t>(LF_FACESIZE)) {
        *why = "the face is empty or longer than 31 characters";
        return false;
    }
    if (font->fullName.size() >= static_cast<size_t>(LF_FULLFACESIZE)) {
        *why = "the full name is longer than 63 characters";
        return false;
    }
    if (f[2] == "truetype") font->type = TRUETYPE_FONTTYPE;
    else if (f[2] == "vector") font->type = 0;
    else if (f[2] == "raster") font->type = RASTER_FONTTYPE;
    else if (f[2] == "device") font->type = DEVICE_FONTTYPE;
    else {
        *why = "type is truetype, vector, raster or device";
        return false;
    }
    if (f[3] == "fixed") font->pitch = FIXED_PITCH;
    else if (f[3] == "variable") font->pitch = VARIABLE_PITCH;
    else {
        *why = "pitch is fixed or variable";
        return false;
    }
    char* end = nullptr;
    const unsigned long charSet = std::strtoul(f[4].c_str(), &end, 10);
    // Parsing must stop at the string's end, so "128x" is refused. A "-1" wraps to a huge unsigned
    // value and fails the upper limit.
    if (f[4].empty() || *end != 0 || charSet > 255) {
        *why = "the character set is a number from 0 to 255";
        return false;
    }
    font->charSet = static_cast<BYTE>(charSet);
    return true;
}

int Enumerate(HMODULE caller, LPCWSTR face, FONTENUMPROCW proc, LPARAM data) {
    if (proc == nullptr) return 0;
    // The list is the function's own copy, so a callback that changes the display's fonts does not
    // disturb the loop.
    const std::vector<DisplayFont> fonts = DisplayFonts(caller);
    // This is the result when no font matches and the callback is never run.
    int result = 1;
    for (const DisplayFont& f : fonts) {
        // A null face reports every font; otherwise the name must match exactly, including case.
        if (face != nullptr && f.face != face) continue;
        // The structure starts zeroed because copy adds no terminator; the limits of one less than
        // each array's size keep the last unit zero.
        ENUMLOGFONTW elf{};
        elf.elfLogFont.lfHeight = 16;
        elf.elfLogFont.lfWeight = FW_NORMAL;
        elf.elfLogFont.lfCharSet = f.charSet;
        elf.elfLogFont.lfPitchAndFamily = static_cast<BYTE>(f.pitch | (f.pitch == FIXED_PITCH ? FF_MODERN : FF_ROMAN));
        f.face.copy(elf.elfLogFont.lfFaceName, LF_FACESIZE - 1);
        f.fullName.copy(elf.elfFullName, LF_FULLFACESIZE - 1);
        std::u16string(u"Regular").copy(elf.elfStyle, LF_FACESIZE - 1);
        NEWTEXTMETRICW tm{};
        tm.tmHeight = 16;
        tm.tmAscent = 14;
        tm.tmDescent = 2;
        tm.tmAveCharWidth = 8;
        tm.tmMaxCharWidth = 16;
        tm.tmWeight = FW_NORMAL;
        tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
        tm.tmFirstChar = 0x20;
        tm.tmLastChar = 0xFFFC;
        tm.tmDefaultChar = 0x30FB;
        tm.tmBreakChar = 0x20;
        // The documented inversion: the bit is set for a variable pitch.
        tm.tmPitchAndFamily = static_cast<BYTE>((f.pitch == VARIABLE_PITCH ? TMPF_FIXED_PITCH : 0) |
                                                (f.type & TRUETYPE_FONTTYPE ? TMPF_TRUETYPE : 0) |
                                                (f.type == 0 ? TMPF_VECTOR : 0) |
                                                (f.type & DEVICE_FONTTYPE ? TMPF_DEVICE : 0) |
                                                (elf.elfLogFont.lfPitchAndFamily & 0xF0));
        tm.tmCharSet = f.charSet;
        tm.ntmSizeEM = 2048;
        tm.ntmCellHeight = 2048;
        tm.ntmAvgWidth = 1024;
        // Both structures are locals of this pass, so the callback may use the pointers only until
        // it returns. A result of 0 stops the enumeration, and the last result is what the caller
        // gets.
        result = proc(&elf.elfLogFont, &tm, f.type, data);
        if (result == 0) break;
    }
    return result;
}

HMODULE ModuleOf(const void* address) {
    Dl_info info{};
    // dladdr finds the loaded object that contains the address. Its load base serves as the module
    // handle, which ModuleTableKeys passes on to the resource functions.
    if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

}  // namespace

QEL_USER_TESTING_API std::vector<DisplayFont> DisplayFonts(HMODULE module) {
    // A table that was set replaces everything, including the faces from the module's own
    // resources.
    if (g_fonts) return *g_fonts;
    std::vector<DisplayFont> fonts;
    for (const EngineFace& e : EngineFontMap())
        fonts.push_back({e.face, e.face, TRUETYPE_FONTTYPE,
                         FixedFamily(e.family) ? FIXED_PITCH : VARIABLE_PITCH, e.charSet});
    // The lookup sees the list as it stands at each call, so a face that replaces an engine face
    // keeps that face's character set. A new face gets Shift-JIS.
    const auto charSetOf = [&](const std::u16string& face) {
        for (const DisplayFont& f : fonts)
            if (f.face == face) return f.charSet;
        return SHIFTJIS_CHARSET;
    };
    // The vector table is applied second, so a face named in both tables ends up as a vector font
    // with type 0.
    for (const std::u16string& face : ModuleTableKeys(module, kTrueTypeTableId))
        Put(&fonts, {face, face, TRUETYPE_FONTTYPE, FIXED_PITCH, charSetOf(face)});
    for (const std::u16string& face : ModuleTableKeys(module, kVectorTableId))
        Put(&fonts, {face, face, 0, FIXED_PITCH, charSetOf(face)});
    return fonts;
}

QEL_USER_TESTING_API void SetDisplayFonts(std::vector<DisplayFont> fonts) { g_fonts = std::move(fonts); }
QEL_USER_TESTING_API void ResetDisplayFonts() { g_fonts.reset(); }

QEL_USER_TESTING_API bool ReadDisplayFontsFile(const std::string& path, std::vector<DisplayFont>* fonts,
                                               std::string* error) {
    // Binary mode leaves line ends as they are in the file; the carriage return of a CRLF file is
    // removed below.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) *error = "cannot read " + path;
        return false;
    }
    // Fonts are gathered here and handed over at the end, so a bad line leaves the caller's list
    // untouched. A null list merely checks the file.
    std::vector<DisplayFont> read;
    std::string line;
    // Blank lines and comments are counted too, so the number in an error message is the line's
    // place in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (line.empty() || line[0] == '#') continue;
        DisplayFont font;
        std::string why;
        if (!ParseLine(line, &font, &why)) {
            if (error != nullptr) *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        read.push_back(std::move(font));
    }
    if (fonts != nullptr) *fonts = std::move(read);
    return true;
}

}  // namespace standin::user

using namespace standin::user;

QEL_USER_API int EnumFontsW(HDC /*dc*/, LPCWSTR face, FONTENUMPROCW proc, LPARAM data) {
    // The return address must be taken in the exported function itself, where level 0 is an
    // address in the calling module. Taken inside a helper, it could name this library, and the
    // wrong module's tables would be read.
    return Enumerate(ModuleOf(__builtin_return_address(0)), face, proc, data);
}

QEL_USER_API int EnumFontFamiliesW(HDC /*dc*/, LPCWSTR family, FONTENUMPROCW proc, LPARAM data) {
    return Enumerate(ModuleOf(__builtin_return_address(0)), family, proc, data);
}
