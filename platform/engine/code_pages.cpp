// The engine's code-page services over the Win32 base's conversions. Like the kernel's
// own conversions they never ask for a size: output that does not fit is cut at a
// character boundary, and the result is the number of bytes written (-1 on failure).
//
// It also makes the single-byte glyph set of a code page and converts Unicode to ANSI
// for EngUnicodeToMultiByteN, the code-page work of the drawing side.
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/engine/ddi_internal.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

constexpr USHORT kOemCodePage = 932;
std::atomic<USHORT> g_ansiCodePage{932};

// CP_ACP stands for the engine's ANSI code page, which a test may change apart from the base's.
UINT ResolveCodePage(UINT codePage) { return codePage == CP_ACP ? g_ansiCodePage.load() : codePage; }

// Bytes that `chars` UTF-16 units starting at `wide` make in the code page; 0 on failure.
int MultiByteLength(UINT codePage, const WCHAR* wide, int chars) {
    return WideCharToMultiByte(codePage, 0, wide, chars, nullptr, 0, nullptr, nullptr);
}

}  // namespace

// Converts code-page bytes to UTF-16; bytes written or -1.
QEL_ENG_API INT EngMultiByteToWideChar(UINT codePage, LPWSTR wide, INT wideBytes, LPSTR mb, INT mbBytes) {
    if (standin::ShouldFail(standin::Service::EngMultiByteToWideChar)) return -1;
    if (mb == nullptr || mbBytes < 0 || wideBytes < 0 || (wide == nullptr && wideBytes > 0)) return -1;
    if (mbBytes == 0) return 0;
    const UINT page = ResolveCodePage(codePage);
    const int needed = MultiByteToWideChar(page, 0, mb, mbBytes, nullptr, 0);
    if (needed <= 0) return -1;
    std::vector<WCHAR> converted(static_cast<size_t>(needed));
    if (MultiByteToWideChar(page, 0, mb, mbBytes, converted.data(), needed) != needed) return -1;
    int chars = wideBytes / static_cast<int>(sizeof(WCHAR));
    if (chars > needed) chars = needed;
    // A surrogate pair is one character: never keep half of it.
    if (chars > 0 && chars < needed && converted[chars - 1] >= 0xD800 && converted[chars - 1] < 0xDC00) --chars;
    for (int i = 0; i < chars; ++i) wide[i] = converted[i];
    return chars * static_cast<int>(sizeof(WCHAR));
}

// Converts UTF-16 to code-page bytes; bytes written or -1.
QEL_ENG_API INT EngWideCharToMultiByte(UINT codePage, LPWSTR wide, INT wideBytes, LPSTR mb, INT mbBytes) {
    if (wide == nullptr || wideBytes < 0 || mbBytes < 0 || (mb == nullptr && mbBytes > 0)) return -1;
    const int chars = wideBytes / static_cast<int>(sizeof(WCHAR));
    if (chars == 0) return 0;
    const UINT page = ResolveCodePage(codePage);
    const int needed = MultiByteLength(page, wide, chars);
    if (needed <= 0) return -1;
    if (needed <= mbBytes)
        return WideCharToMultiByte(page, 0, wide, chars, mb, mbBytes, nullptr, nullptr) == needed ? needed : -1;
    // Too long: take whole characters while they fit, so no double-byte character is split.
    int written = 0;
    for (int i = 0; i < chars;) {
        const int unit = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < chars) ? 2 : 1;
        const int bytes = MultiByteLength(page, wide + i, unit);
        if (bytes <= 0 || written + bytes > mbBytes) break;
        WideCharToMultiByte(page, 0, wide + i, unit, mb + written, bytes, nullptr, nullptr);
        written += bytes;
        i += unit;
    }
    return written;
}

// The OEM and ANSI code pages.
QEL_ENG_API void EngGetCurrentCodePage(PUSHORT oemCodePage, PUSHORT ansiCodePage) {
    if (oemCodePage != nullptr) *oemCodePage = kOemCodePage;
    if (ansiCodePage != nullptr) *ansiCodePage = g_ansiCodePage.load();
}

namespace standin::engine {

// Sets the ANSI code page that the engine reports.
QEL_ENG_TESTING_API void SetAnsiCodePage(USHORT codePage) { g_ansiCodePage = codePage; }

}  // namespace standin::engine

namespace standin::engine {

namespace {

struct CodePageName {
    UINT codePage;
    const char* iconvName;
};

// The code pages the stand-in knows, by their iconv names.
constexpr CodePageName kCodePageNames[] = {
    {932, "CP932"},
    {1252, "CP1252"},
};

const char* IconvName(UINT codePage) {
    for (const CodePageName& entry : kCodePageNames) {
        if (entry.codePage == codePage) return entry.iconvName;
    }
    return nullptr;
}

}  // namespace

UINT EngineAnsiCodePage() {
    USHORT oem = 0;
    USHORT ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    return ansi;
}

CodePageConverter::CodePageConverter(UINT codePage, bool toUnicode) : cd_(reinterpret_cast<iconv_t>(-1)) {
    const char* name = IconvName(codePage);
    if (name == nullptr) return;
    cd_ = toUnicode ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
}

CodePageConverter::~CodePageConverter() {
    if (ok()) iconv_close(cd_);
}

long CodePageConverter::Convert(const void* in, size_t inSize, void* out, size_t outSize) {
    if (!ok()) return -1;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* inp = const_cast<char*>(static_cast<const char*>(in));
    char* outp = static_cast<char*>(out);
    size_t inLeft = inSize;
    size_t outLeft = outSize;
    if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return -1;
    // A stateful code page may still have to close its shift sequence.
    if (iconv(cd_, nullptr, nullptr, &outp, &outLeft) == static_cast<size_t>(-1)) return -1;
    return static_cast<long>(outSize - outLeft);
}

}  // namespace standin::engine

namespace {

// Engine pool tag of computed glyph sets ("Gly ").
constexpr ULONG kGlyphSetTag = 0x20796C47;

struct CharCode {
    WCHAR wc;
    HGLYPH code;
};

}  // namespace

// The glyph set of cChars single-byte values from nFirstChar, each mapped to Unicode
// through the code page (0: the ANSI code page); the handles are the byte values. Bytes
// that are no character of their own in the code page (lead bytes, gaps) are left out.
FD_GLYPHSET* EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars) {
    if (standin::ShouldFail(standin::Service::EngComputeGlyphSet)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (nCodePage < 0 || nFirstChar < 0 || cChars <= 0 || nFirstChar + cChars > 256) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const UINT codePage = nCodePage == 0 ? standin::engine::EngineAnsiCodePage() : static_cast<UINT>(nCodePage);
    standin::engine::CodePageConverter converter(codePage, true);
    if (!converter.ok()) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    std::vector<CharCode> chars;
    for (INT c = nFirstChar; c < nFirstChar + cChars; ++c) {
        const unsigned char byte = static_cast<unsigned char>(c);
        unsigned char utf16[4];
        if (converter.Convert(&byte, 1, utf16, sizeof(utf16)) != 2) continue;
        chars.push_back({static_cast<WCHAR>(utf16[0] | (utf16[1] << 8)), static_cast<HGLYPH>(c)});
    }
    if (chars.empty()) {
        EngSetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return nullptr;
    }
    // Runs are in ascending Unicode order; of two bytes giving one character the lower wins.
    std::stable_sort(chars.begin(), chars.end(), [](const CharCode& a, const CharCode& b) { return a.wc < b.wc; });
    chars.erase(std::unique(chars.begin(), chars.end(), [](const CharCode& a, const CharCode& b) { return a.wc == b.wc; }),
                chars.end());
    ULONG runs = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || chars[i].wc != chars[i - 1].wc + 1) ++runs;
    }

    const size_t runTableEnd = offsetof(FD_GLYPHSET, awcrun) + runs * sizeof(WCRUN);
    const size_t total = runTableEnd + chars.size() * sizeof(HGLYPH);
    auto* set = static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(total), kGlyphSetTag));
    if (set == nullptr) return nullptr;
    set->cjThis = static_cast<ULONG>(runTableEnd);
    set->flAccel = GS_8BIT_HANDLES;
    set->cGlyphsSupported = static_cast<ULONG>(chars.size());
    set->cRuns = runs;
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + runTableEnd);
    ULONG run = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i != 0 && chars[i].wc != chars[i - 1].wc + 1) ++run;
        WCRUN& r = set->awcrun[run];
        if (r.cGlyphs == 0) {
            r.wcLow = chars[i].wc;
            r.phg = handles + i;
        }
        ++r.cGlyphs;
        handles[i] = chars[i].code;
    }
    return set;
}

// Converts UTF-16 text to the ANSI code page; a character that does not fit whole in
// the output ends the conversion, one without an ANSI form becomes '?'.
void EngUnicodeToMultiByteN(LPSTR multiByte, ULONG maxBytes, PULONG bytesWritten, LPWSTR unicode,
                            ULONG unicodeBytes) {
    ULONG written = 0;
    standin::engine::CodePageConverter converter(standin::engine::EngineAnsiCodePage(), false);
    const ULONG chars = unicode == nullptr ? 0 : unicodeBytes / 2;
    for (ULONG i = 0; multiByte != nullptr && i < chars && written < maxBytes; ++i) {
        char bytes[8];
        long n = converter.Convert(unicode + i, sizeof(WCHAR), bytes, sizeof(bytes));
        if (n <= 0) {
            bytes[0] = '?';
            n = 1;
        }
        if (static_cast<ULONG>(n) > maxBytes - written) break;
        std::copy(bytes, bytes + n, multiByte + written);
        written += static_cast<ULONG>(n);
    }
    if (bytesWritten != nullptr) *bytesWritten = written;
}

// Converts ANSI code-page text to UTF-16 character by character, so that a double-byte
// character is whole or left out; a byte without a Unicode form becomes '?'.
void EngMultiByteToUnicodeN(LPWSTR unicode, ULONG maxBytes, PULONG bytesWritten, LPSTR multiByte,
                            ULONG multiByteBytes) {
    ULONG written = 0;
    const UINT codePage = standin::engine::EngineAnsiCodePage();
    standin::engine::CodePageConverter converter(codePage, true);
    const ULONG room = unicode == nullptr ? 0 : maxBytes / sizeof(WCHAR);
    ULONG at = 0;
    while (multiByte != nullptr && at < multiByteBytes && written < room) {
        const auto lead = static_cast<unsigned char>(multiByte[at]);
        const bool doubleByte = codePage == 932 && ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC));
        const ULONG length = doubleByte && at + 1 < multiByteBytes ? 2 : 1;
        WCHAR wide[2];
        const long n = converter.Convert(multiByte + at, length, wide, sizeof(wide));
        unicode[written++] = n == static_cast<long>(sizeof(WCHAR)) ? wide[0] : u'?';
        at += length;
    }
    if (bytesWritten != nullptr) *bytesWritten = written * sizeof(WCHAR);
}
