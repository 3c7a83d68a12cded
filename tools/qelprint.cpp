// qelprint: plays a print job on the stand-in system. It sets up a printer in the
// spooler stand-in (model description, port, printer data), loads a graphics library
// and drives it through a whole job from a page script, as the engine would for an
// application, and writes the bytes that reached the printer's port to a file.
//
//   qelprint [--script FILE] [--model FILE] [--printer NAME] [--port NAME]
//            [--library PATH] [--store FILE] [--set FIELD=VALUE]... [--devmode FILE]
//            [--devmode-bitmap] [--data NAME=dword:N|binary:HEX]...
//            [--clock "YYYY-MM-DD HH:MM:SS"] [--computer NAME] [--drive X=FOLDER]...
//            [--out FILE] [--describe] [--hex]
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "platform/engine/winddi_engine_draw.h"
#include "platform/spooler/testing.h"
#include "tools/page_script.h"

namespace {

namespace fs = std::filesystem;

constexpr const char kUsage[] =
    "usage: qelprint [--script FILE] [--model FILE] [--printer NAME] [--port NAME]\n"
    "                [--library PATH] [--store FILE] [--set FIELD=VALUE]... [--devmode FILE]\n"
    "                [--devmode-bitmap] [--data NAME=dword:N|binary:HEX]...\n"
    "                [--clock \"YYYY-MM-DD HH:MM:SS\"] [--computer NAME] [--drive X=FOLDER]...\n"
    "                [--out FILE] [--describe] [--hex]\n"
    "  --script FILE     page script of the job (default: the sample job)\n"
    "  --model FILE      model description (default: the sample model)\n"
    "  --printer NAME    printer name in the spooler (default: Tessaline A3)\n"
    "  --port NAME       the printer's port (default: FILE:)\n"
    "  --library PATH    graphics library (default: lib/libqelgr4.so beside bin/)\n"
    "  --store FILE      spooler database file (default: a store in memory)\n"
    "  --set FIELD=VALUE a device-mode field of the job, after the script's own settings\n"
    "  --devmode FILE    the device mode the application hands in, as raw bytes\n"
    "                    (default: the driver's defaults for the model)\n"
    "  --devmode-bitmap  print everything as a bitmap (the same as --set Flags=+AllBitmap)\n"
    "  --data NAME=...   a printer data value: dword:N or binary:HEX\n"
    "  --clock TIME      the engine's local time (default: 2001-04-02 10:30:00)\n"
    "  --computer NAME   the computer name (default: QELHOST)\n"
    "  --drive X=FOLDER  Windows drive X: is FOLDER (for the device mode's file paths)\n"
    "  --out FILE        write the bytes sent to the printer's port to FILE (on success)\n"
    "  --describe        also print the entry table, GDIINFO and DEVINFO of the device\n"
    "  --hex             also print the port's bytes as a hex dump\n";

// Exit statuses: the run failed, or the command line or the page script was wrong.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char kDefaultClock[] = "2001-04-02 10:30:00";
constexpr const char kDefaultComputer[] = "QELHOST";

struct Options {
    std::string script;
    std::string model;
    std::string printer = "Tessaline A3";
    std::string port = "FILE:";
    std::string library;
    std::string store = ":memory:";
    std::string devmodeFile;
    std::string clock = kDefaultClock;
    std::string computer = kDefaultComputer;
    std::string out;
    std::vector<std::string> settings;
    std::vector<std::string> data;
    std::vector<std::string> drives;
    bool devmodeBitmap = false;
    bool describe = false;
    bool hex = false;
    bool help = false;
};

// One command-line option: a value it stores, a value it adds to a list, or a switch it
// sets.
struct OptionRow {
    const char* name;
    std::string Options::*value;
    std::vector<std::string> Options::*list;
    bool Options::*flag;
};
constexpr OptionRow kOptionRows[] = {
    {"--script", &Options::script, nullptr, nullptr},
    {"--model", &Options::model, nullptr, nullptr},
    {"--printer", &Options::printer, nullptr, nullptr},
    {"--port", &Options::port, nullptr, nullptr},
    {"--library", &Options::library, nullptr, nullptr},
    {"--store", &Options::store, nullptr, nullptr},
    {"--set", nullptr, &Options::settings, nullptr},
    {"--devmode", &Options::devmodeFile, nullptr, nullptr},
    {"--data", nullptr, &Options::data, nullptr},
    {"--clock", &Options::clock, nullptr, nullptr},
    {"--computer", &Options::computer, nullptr, nullptr},
    {"--drive", nullptr, &Options::drives, nullptr},
    {"--out", &Options::out, nullptr, nullptr},
    {"--devmode-bitmap", nullptr, nullptr, &Options::devmodeBitmap},
    {"--describe", nullptr, nullptr, &Options::describe},
    {"--hex", nullptr, nullptr, &Options::hex},
    {"--help", nullptr, nullptr, &Options::help},
};

// The names of the entry-table indices a graphics library may hand over.
struct IndexName {
    ULONG index;
    const char* name;
};
constexpr IndexName kIndexNames[] = {
    {INDEX_DrvEnablePDEV, "DrvEnablePDEV"},
    {INDEX_DrvCompletePDEV, "DrvCompletePDEV"},
    {INDEX_DrvDisablePDEV, "DrvDisablePDEV"},
    {INDEX_DrvEnableSurface, "DrvEnableSurface"},
    {INDEX_DrvDisableSurface, "DrvDisableSurface"},
    {INDEX_DrvAssertMode, "DrvAssertMode"},
    {INDEX_DrvResetPDEV, "DrvResetPDEV"},
    {INDEX_DrvDisableDriver, "DrvDisableDriver"},
    {INDEX_DrvRealizeBrush, "DrvRealizeBrush"},
    {INDEX_DrvDitherColor, "DrvDitherColor"},
    {INDEX_DrvStrokePath, "DrvStrokePath"},
    {INDEX_DrvFillPath, "DrvFillPath"},
    {INDEX_DrvStrokeAndFillPath, "DrvStrokeAndFillPath"},
    {INDEX_DrvPaint, "DrvPaint"},
    {INDEX_DrvBitBlt, "DrvBitBlt"},
    {INDEX_DrvCopyBits, "DrvCopyBits"},
    {INDEX_DrvStretchBlt, "DrvStretchBlt"},
    {INDEX_DrvTextOut, "DrvTextOut"},
    {INDEX_DrvEscape, "DrvEscape"},
    {INDEX_DrvQueryFont, "DrvQueryFont"},
    {INDEX_DrvQueryFontTree, "DrvQueryFontTree"},
    {INDEX_DrvQueryFontData, "DrvQueryFontData"},
    {INDEX_DrvSendPage, "DrvSendPage"},
    {INDEX_DrvStartPage, "DrvStartPage"},
    {INDEX_DrvEndDoc, "DrvEndDoc"},
    {INDEX_DrvStartDoc, "DrvStartDoc"},
    {INDEX_DrvGetGlyphMode, "DrvGetGlyphMode"},
    {INDEX_DrvQueryAdvanceWidths, "DrvQueryAdvanceWidths"},
    {INDEX_DrvStartBanding, "DrvStartBanding"},
    {INDEX_DrvNextBand, "DrvNextBand"},
};

// Names of the graphics capability bits this engine knows.
struct BitName {
    ULONG bit;
    const char* name;
};
constexpr BitName kGraphicsCapsNames[] = {
    {GCAPS_BEZIERS, "GCAPS_BEZIERS"},         {GCAPS_GEOMETRICWIDE, "GCAPS_GEOMETRICWIDE"},
    {GCAPS_ALTERNATEFILL, "GCAPS_ALTERNATEFILL"}, {GCAPS_WINDINGFILL, "GCAPS_WINDINGFILL"},
    {GCAPS_HALFTONE, "GCAPS_HALFTONE"},       {GCAPS_COLOR_DITHER, "GCAPS_COLOR_DITHER"},
    {GCAPS_OPAQUERECT, "GCAPS_OPAQUERECT"},   {GCAPS_MONO_DITHER, "GCAPS_MONO_DITHER"},
};

constexpr IndexName kBitmapFormatNames[] = {
    {BMF_1BPP, "BMF_1BPP"},   {BMF_4BPP, "BMF_4BPP"},   {BMF_8BPP, "BMF_8BPP"},
    {BMF_16BPP, "BMF_16BPP"}, {BMF_24BPP, "BMF_24BPP"}, {BMF_32BPP, "BMF_32BPP"},
};

constexpr BitName kPaletteModeNames[] = {
    {PAL_INDEXED, "PAL_INDEXED"}, {PAL_BITFIELDS, "PAL_BITFIELDS"}, {PAL_RGB, "PAL_RGB"}, {PAL_BGR, "PAL_BGR"},
};

// Last-error values a failing library is likely to leave, by name.
constexpr IndexName kErrorNames[] = {
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"},
    {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY"},
    {ERROR_OUTOFMEMORY, "ERROR_OUTOFMEMORY"},
    {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER"},
    {ERROR_BAD_DRIVER_LEVEL, "ERROR_BAD_DRIVER_LEVEL"},
    {ERROR_INSUFFICIENT_BUFFER, "ERROR_INSUFFICIENT_BUFFER"},
    {ERROR_FILE_INVALID, "ERROR_FILE_INVALID"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "ERROR_RESOURCE_DATA_NOT_FOUND"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "ERROR_RESOURCE_TYPE_NOT_FOUND"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "ERROR_RESOURCE_NAME_NOT_FOUND"},
    {ERROR_INVALID_PRINTER_NAME, "ERROR_INVALID_PRINTER_NAME"},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE"},
    {ERROR_INVALID_DATA, "ERROR_INVALID_DATA"},
    {ERROR_WRITE_FAULT, "ERROR_WRITE_FAULT"},
    {ERROR_CALL_NOT_IMPLEMENTED, "ERROR_CALL_NOT_IMPLEMENTED"},
    {ERROR_BUFFER_OVERFLOW, "ERROR_BUFFER_OVERFLOW"},
};

// The name of a value in a table, or null.
template <size_t N>
const char* NameOf(const IndexName (&table)[N], ULONG value) {
    for (const IndexName& entry : table) {
        if (entry.index == value) return entry.name;
    }
    return nullptr;
}

// The set bits of a word by name, the unknown rest in hex; "0" for none.
template <size_t N>
std::string BitNames(const BitName (&table)[N], ULONG word) {
    std::string text;
    ULONG rest = word;
    for (const BitName& entry : table) {
        if ((word & entry.bit) == 0) continue;
        text += (text.empty() ? "" : " | ") + std::string(entry.name);
        rest &= ~entry.bit;
    }
    if (rest != 0 || text.empty()) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "0x%X", static_cast<unsigned>(rest));
        text += (text.empty() ? "" : " | ") + std::string(hex);
    }
    return text;
}

// "87 (ERROR_INVALID_PARAMETER)", or the number alone.
std::string ErrorText(DWORD error) {
    const char* name = NameOf(kErrorNames, error);
    return std::to_string(error) + (name != nullptr ? " (" + std::string(name) + ")" : "");
}

// A UTF-16 field of a record, up to its NUL or its end, as UTF-8.
std::string FieldText(const char16_t* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return standin::Utf16ToUtf8(std::u16string(text, n));
}

// Prints the failure and gives the status to exit with.
int Fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "qelprint: %s\n", message.c_str());
    return kExitFailed;
}

// Prints what is wrong with a value of the command line or with the script, without the
// usage, and gives the status to exit with.
int Wrong(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "qelprint: %s\n", message.c_str());
    return kExitUsage;
}

// Prints a command-line error with the usage and gives the status to exit with.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "qelprint: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

// Reads the command line into `options`; an empty result, or what is wrong with it.
std::string ParseArguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const OptionRow* known = nullptr;
        for (const OptionRow& candidate : kOptionRows) {
            if (arg == candidate.name) known = &candidate;
        }
        if (known == nullptr) return "unknown argument '" + arg + "'";
        if (known->flag != nullptr) {
            options->*(known->flag) = true;
            continue;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return arg + " needs a value";
        if (known->list != nullptr) {
            (options->*(known->list)).push_back(argv[++i]);
        } else {
            options->*(known->value) = argv[++i];
        }
    }
    if (options->printer.empty()) return "the printer name is empty";
    return {};
}

// An absolute form of a path, as the spooler names files of this system (a relative
// Windows path has no meaning there).
std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// The bytes of a whole file; false, with the reason, when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        *reason = "it is a folder";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *reason = std::strerror(errno);
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        *reason = "read error";
        return false;
    }
    return true;
}

// Words of a value separated by blanks.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (end > i) words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// A --set FIELD=VALUE option as a setting; empty or what is wrong.
std::string ParseSettingOption(const std::string& option, page_script::FieldSetting* setting) {
    const size_t equals = option.find('=');
    if (equals == std::string::npos || equals == 0) return "--set " + option + ": write FIELD=VALUE";
    // A quoted value is one text, spaces and all ("" is the empty text).
    const std::string value = option.substr(equals + 1);
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    const std::vector<std::string> words = quoted ? std::vector<std::string>{value.substr(1, value.size() - 2)}
                                                  : Words(value);
    const std::string wrong = page_script::ParseSetting(option.substr(0, equals), words, setting);
    return wrong.empty() ? std::string() : "--set " + option + ": " + wrong;
}

// A printer data value of the command line.
struct DataValue {
    std::u16string name;
    DWORD type = REG_DWORD;
    std::vector<BYTE> bytes;
};

// A --data NAME=dword:N or NAME=binary:HEX option; empty or what is wrong.
std::string ParseDataOption(const std::string& option, DataValue* value) {
    const std::string prefix = "--data " + option + ": ";
    const size_t equals = option.find('=');
    if (equals == std::string::npos || equals == 0) return prefix + "write NAME=dword:N or NAME=binary:HEX";
    value->name = standin::Utf8ToUtf16(option.substr(0, equals));
    const std::string rest = option.substr(equals + 1);
    const size_t colon = rest.find(':');
    const std::string type = rest.substr(0, colon);
    const std::string text = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (colon == std::string::npos || (type != "dword" && type != "binary")) {
        return prefix + "the type is dword or binary";
    }
    if (type == "dword") {
        int64_t number = 0;
        if (!page_script::ParseNumber(text, 0, 0xFFFFFFFF, &number)) return prefix + "'" + text + "' is not a DWORD";
        value->type = REG_DWORD;
        for (int i = 0; i < 4; ++i) value->bytes.push_back(static_cast<BYTE>(number >> (8 * i)));
        return {};
    }
    if (text.size() % 2 != 0) return prefix + "binary data is hex digits in pairs";
    value->type = REG_BINARY;
    for (size_t i = 0; i < text.size(); i += 2) {
        int64_t byte = 0;
        if (!page_script::ParseNumber("0x" + text.substr(i, 2), 0, 0xFF, &byte)) {
            return prefix + "'" + text.substr(i, 2) + "' is not a hex byte";
        }
        value->bytes.push_back(static_cast<BYTE>(byte));
    }
    return {};
}

// Days of a month of the proleptic Gregorian calendar.
int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The weekday of a date, 0 for Sunday.
int Weekday(int year, int month, int day) {
    // Days from 1970-01-01 (a Thursday) by the civil-from-days inverse.
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long{era} * 146097 + doe - 719468;
    return static_cast<int>(((days % 7) + 11) % 7);
}

// A --clock "YYYY-MM-DD HH:MM:SS" option; empty or what is wrong.
std::string ParseClock(const std::string& text, SYSTEMTIME* time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char separator = 0;
    int used = 0;
    const bool read = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator, &hour,
                                  &minute, &second, &used) == 7;
    const bool valid = read && used == static_cast<int>(text.size()) && (separator == ' ' || separator == 'T') &&
                       year >= 1601 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                       day <= DaysInMonth(year, month) && hour <= 23 && minute <= 59 && second <= 59 && hour >= 0 &&
                       minute >= 0 && second >= 0;
    if (!valid) return "--clock " + text + ": write \"YYYY-MM-DD HH:MM:SS\"";
    *time = SYSTEMTIME{static_cast<WORD>(year),   static_cast<WORD>(month),  static_cast<WORD>(Weekday(year, month, day)),
                       static_cast<WORD>(day),    static_cast<WORD>(hour),   static_cast<WORD>(minute),
                       static_cast<WORD>(second), 0};
    return {};
}

// The driver's defaults for the model with the computer name filled in, as the
// settings side hands an application its device mode. Empty when the model cannot be
// read.
std::vector<uint8_t> DefaultDevmode(const std::u16string& modelFile, const std::u16string& printer,
                                    const std::u16string& computer) {
    ModelData* model = CompileModelDescription(reinterpret_cast<const WCHAR*>(modelFile.c_str()));
    if (model == nullptr) return {};
    DriverDevmode devmode{};
    const BOOL made = SetDefaultDevmode(&devmode, reinterpret_cast<const WCHAR*>(printer.c_str()), model,
                                        DefaultPaperIsA4());
    ReleaseModelData(model);
    if (!made) return {};
    CopyWideBounded(devmode.Private.ComputerName, reinterpret_cast<const WCHAR*>(computer.c_str()),
                    sizeof(devmode.Private.ComputerName) / sizeof(WCHAR));
    std::vector<uint8_t> bytes(sizeof(devmode));
    std::memcpy(bytes.data(), &devmode, sizeof(devmode));
    return bytes;
}

// "FILE:LINE: message" for a script statement, "message" for the command line.
std::string Where(const std::string& script, int line, const std::string& message) {
    return line == 0 ? message : script + ":" + std::to_string(line) + ": " + message;
}

// Applies settings to a device mode; empty, or what is wrong, with its script line.
std::string ApplySettings(const std::vector<page_script::FieldSetting>& settings, const std::string& script,
                          std::vector<uint8_t>* devmode) {
    for (const page_script::FieldSetting& setting : settings) {
        const std::string wrong = page_script::ApplySetting(setting, devmode);
        if (!wrong.empty()) {
            return Where(script, setting.line, setting.line == 0 ? "--set " + setting.field.name + ": " + wrong : wrong);
        }
    }
    return {};
}

// ---- the drawing calls of a page script ----------------------------------------------------

// The engine's description of a script path.
standin::engine::PathSpec PathSpecOf(const std::vector<page_script::ScriptSubpath>& path) {
    standin::engine::PathSpec desc;
    for (const page_script::ScriptSubpath& subpath : path) {
        standin::engine::Subpath engineSubpath;
        engineSubpath.start = POINTFIX{subpath.start.x, subpath.start.y};
        for (const page_script::ScriptRun& run : subpath.runs) {
            standin::engine::PathRun engineRun;
            engineRun.bezier = run.bezier;
            for (const page_script::ScriptPoint& p : run.points) engineRun.points.push_back(POINTFIX{p.x, p.y});
            engineSubpath.runs.push_back(std::move(engineRun));
        }
        engineSubpath.closed = subpath.closed;
        desc.subpaths.push_back(std::move(engineSubpath));
    }
    return desc;
}

// The engine's rectangle of a script rectangle.
RECTL RectOf(const page_script::ScriptRect& r) { return RECTL{r.left, r.top, r.right, r.bottom}; }

// The clip object of a script clip; without one the engine hands a trivial clip of the
// whole surface, as it does for an unclipped call.
CLIPOBJ* ClipOf(const page_script::ScriptClip& clip, const SURFOBJ* surface) {
    namespace eng = standin::engine;
    switch (clip.kind) {
        case page_script::ClipKind::None:
            return eng::MakeTrivialClip(RECTL{0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy});
        case page_script::ClipKind::Rectangle: return eng::MakeRectClip(RectOf(clip.rects.front()));
        case page_script::ClipKind::Rectangles: {
            std::vector<RECTL> rects;
            for (const page_script::ScriptRect& r : clip.rects) rects.push_back(RectOf(r));
            return eng::MakeComplexClip(rects);
        }
        case page_script::ClipKind::Path: return eng::MakePathClip(PathSpecOf(clip.path));
    }
    return nullptr;
}

using RealizeBrushFn = BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);

// The driver's DrvRealizeBrush, which the engine calls for a brush it must realize.
standin::engine::RealizeBrushCallback RealizeThrough(const standin::engine::DrawContext& context) {
    const auto realize =
        reinterpret_cast<RealizeBrushFn>(standin::engine::FindDriverFunction(context.table, INDEX_DrvRealizeBrush));
    return [realize](BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                     ULONG hatch) -> BOOL {
        return realize != nullptr ? realize(pbo, target, pattern, mask, xlate, hatch) : FALSE;
    };
}

// The brush object of a script brush; null for no brush (and when memory fails).
BRUSHOBJ* BrushOf(const page_script::ScriptBrush& brush, const standin::engine::DrawContext& context) {
    namespace eng = standin::engine;
    eng::PatternSpec pattern;
    switch (brush.kind) {
        case page_script::BrushKind::None: return nullptr;
        case page_script::BrushKind::Solid: return eng::MakeSolidBrush(brush.colour);
        case page_script::BrushKind::Hatch:
            return eng::MakeHatchBrush(brush.hatch, brush.foreground, brush.background, RealizeThrough(context),
                                       context.surface);
        case page_script::BrushKind::Mono:
            // Colour 0 is the foreground, so the 1 bits of the rows become 0 bits.
            for (uint8_t row : brush.rows) pattern.bits.insert(pattern.bits.end(), {static_cast<BYTE>(~row), 0, 0, 0});
            pattern.colors = {brush.foreground, brush.background};
            break;
        case page_script::BrushKind::Pattern: {
            pattern.width = static_cast<LONG>(brush.width);
            pattern.height = static_cast<LONG>(brush.height);
            pattern.format = BMF_24BPP;
            const size_t stride = (size_t{brush.width} * 3 + 3) / 4 * 4;
            pattern.bits.assign(stride * brush.height, 0);
            for (size_t i = 0; i < brush.pixels.size(); ++i) {
                // Red in the first byte, as the engine reads a 24-bit pixel.
                BYTE* pixel = &pattern.bits[(i / brush.width) * stride + (i % brush.width) * 3];
                pixel[0] = static_cast<BYTE>(brush.pixels[i] >> 16);
                pixel[1] = static_cast<BYTE>(brush.pixels[i] >> 8);
                pixel[2] = static_cast<BYTE>(brush.pixels[i]);
            }
            break;
        }
    }
    return eng::MakePatternBrush(pattern, RealizeThrough(context), context.surface);
}

// The line attributes of a script pen.
standin::engine::LineSpec LineOf(const page_script::ScriptPen& pen) {
    namespace eng = standin::engine;
    eng::LineSpec desc;
    if (pen.geometric) {
        std::vector<FLOATL> style(pen.style.begin(), pen.style.end());
        desc = eng::GeometricLine(static_cast<FLOATL>(pen.width), pen.join, pen.cap,
                                  static_cast<FLOATL>(pen.miterLimit), style);
    } else {
        std::vector<LONG> style;
        for (double length : pen.style) style.push_back(static_cast<LONG>(length));
        desc = eng::CosmeticLine(static_cast<LONG>(pen.width), style);
        desc.iJoin = pen.join;
        desc.iEndCap = pen.cap;
        desc.eMiterLimit = static_cast<FLOATL>(pen.miterLimit);
    }
    if (pen.alternate) {
        // The engine hands an alternate line with a style of one pixel on, one off.
        desc.fl |= LA_ALTERNATE | LA_STYLED;
        desc.style = {FLOAT_LONG{.l = 1}, FLOAT_LONG{.l = 1}};
    }
    return desc;
}

// The transform of a script pen; null for none.
XFORMOBJ* TransformOf(const page_script::ScriptPen& pen) {
    namespace eng = standin::engine;
    const auto v = static_cast<FLOATL>(pen.transformValue);
    switch (pen.transform) {
        case page_script::PenTransform::None: return nullptr;
        case page_script::PenTransform::Rotate: return eng::MakeTransform(eng::RotationXform(pen.transformValue));
        case page_script::PenTransform::Mirror: return eng::MakeTransform(eng::MirrorXform(true));
        case page_script::PenTransform::Scale: return eng::MakeTransform(eng::ScaleXform(v, v));
    }
    return nullptr;
}

using StrokePathFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
using FillPathFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using StrokeAndFillPathFn = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                                     POINTL*, MIX, FLONG);
using PaintFn = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);

// The ROP4 of a mix (the low byte's binary raster operation, 1 to 16): each ROP3 bit
// for pattern P and destination D is the mix's bit at P * 2 + D.
ROP4 Rop4OfMix(MIX mix) {
    const uint32_t code = ((mix & 0xFF) - 1) & 0x0F;
    uint32_t rop3 = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t pattern = (i >> 2) & 1;
        const uint32_t destination = i & 1;
        rop3 |= ((code >> (pattern * 2 + destination)) & 1) << i;
    }
    return rop3 | (rop3 << 8);
}

// The engine's own service for a drawing entry point of the same signature (paint is
// a blt, below).
PFN EngineDrawing(ULONG index) {
    switch (index) {
        case INDEX_DrvStrokePath: return reinterpret_cast<PFN>(&EngStrokePath);
        case INDEX_DrvFillPath: return reinterpret_cast<PFN>(&EngFillPath);
        case INDEX_DrvStrokeAndFillPath: return reinterpret_cast<PFN>(&EngStrokeAndFillPath);
        default: return nullptr;
    }
}

// The drawing step of a figure: the engine objects it is given, made for the call and
// freed after it, and the entry point called through the driver's table.
standin::engine::DrawCall FigureCall(const page_script::ScriptFigure& figure) {
    return [figure](const standin::engine::DrawContext& context) -> BOOL {
        namespace eng = standin::engine;
        using page_script::FigureKind;
        const bool withPath = figure.kind != FigureKind::Paint;
        eng::Owned<PATHOBJ> path(withPath ? eng::MakePath(PathSpecOf(figure.path)) : nullptr);
        eng::Owned<CLIPOBJ> clip(ClipOf(figure.clip, context.surface));
        eng::Owned<BRUSHOBJ> brush(BrushOf(figure.brush, context));
        eng::Owned<BRUSHOBJ> pen(eng::MakeSolidBrush(figure.pen.colour));
        eng::Owned<LINEATTRS> line(eng::MakeLineAttributes(LineOf(figure.pen)));
        eng::Owned<XFORMOBJ> xform(TransformOf(figure.pen));
        const bool brushMissing = figure.brush.kind != page_script::BrushKind::None && brush == nullptr;
        const bool xformMissing = figure.pen.transform != page_script::PenTransform::None && xform == nullptr;
        if ((withPath && path == nullptr) || clip == nullptr || pen == nullptr || line == nullptr || brushMissing ||
            xformMissing) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        const FLONG options = figure.winding ? FP_WINDINGMODE : FP_ALTERNATEMODE;
        const MIX mix = figure.mix;
        POINTL origin{0, 0};
        // A call the surface does not hook is the engine's own, as on a banding page bitmap.
        const auto entry = [&](ULONG index, FLONG hook) -> PFN {
            return (context.hooks & hook) != 0 ? eng::FindDriverFunction(context.table, index) : EngineDrawing(index);
        };
        switch (figure.kind) {
            case FigureKind::Stroke:
                if (auto fn = reinterpret_cast<StrokePathFn>(entry(INDEX_DrvStrokePath, HOOK_STROKEPATH))) {
                    return fn(context.surface, path.get(), clip.get(), xform.get(), pen.get(), &origin, line.get(),
                              mix);
                }
                break;
            case FigureKind::Fill:
                if (auto fn = reinterpret_cast<FillPathFn>(entry(INDEX_DrvFillPath, HOOK_FILLPATH))) {
                    return fn(context.surface, path.get(), clip.get(), brush.get(), &origin, mix, options);
                }
                break;
            case FigureKind::StrokeAndFill:
                if (auto fn = reinterpret_cast<StrokeAndFillPathFn>(entry(INDEX_DrvStrokeAndFillPath, HOOK_STROKEANDFILLPATH))) {
                    return fn(context.surface, path.get(), clip.get(), xform.get(), pen.get(), line.get(), brush.get(),
                              &origin, mix, options);
                }
                break;
            case FigureKind::Paint:
                if (auto fn = reinterpret_cast<PaintFn>(entry(INDEX_DrvPaint, HOOK_PAINT))) {
                    return fn(context.surface, clip.get(), brush.get(), &origin, mix);
                }
                // The engine paints an unhooked surface as a pattern blt of the whole surface.
                if ((context.hooks & HOOK_PAINT) == 0) {
                    RECTL whole{0, 0, context.surface->sizlBitmap.cx, context.surface->sizlBitmap.cy};
                    return EngBitBlt(context.surface, nullptr, nullptr, clip.get(), nullptr, &whole, nullptr, nullptr,
                                     brush.get(), &origin, Rop4OfMix(mix));
                }
                break;
        }
        // The library does not hook the call.
        EngSetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    };
}

// ---- the image statements -------------------------------------------------------------------

using BitBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                          POINTL*, ROP4);
using StretchBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                              RECTL*, POINTL*, ULONG);
using CopyBitsFn = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);

// An image's pixels as an engine bitmap: one bit (1 black, as PBM has it), eight bits of
// grey, or 24 bits with red in the low byte, as the engine reads them. Null when memory
// fails.
SURFOBJ* ImageBitmap(const page_script::ImageData& data) {
    using page_script::ImagePixels;
    const ULONG format = data.kind == ImagePixels::Mono ? BMF_1BPP : data.kind == ImagePixels::Gray ? BMF_8BPP
                                                                                                     : BMF_24BPP;
    const size_t rowBytes = data.kind == ImagePixels::Mono   ? (size_t{data.width} + 7) / 8
                            : data.kind == ImagePixels::Gray ? size_t{data.width}
                                                             : size_t{data.width} * 3;
    HBITMAP handle = EngCreateBitmap(SIZEL{static_cast<LONG>(data.width), static_cast<LONG>(data.height)}, 0, format,
                                     BMF_TOPDOWN, nullptr);
    if (handle == nullptr) return nullptr;
    SURFOBJ* bits = EngLockSurface(handle);
    if (bits == nullptr) {
        EngDeleteSurface(handle);
        return nullptr;
    }
    for (uint32_t y = 0; y < data.height; ++y) {
        std::memcpy(static_cast<BYTE*>(bits->pvScan0) + static_cast<ptrdiff_t>(y) * bits->lDelta,
                    data.bytes.data() + y * rowBytes, rowBytes);
    }
    return bits;
}

// The colours of an image's pixel values: white, black for PBM's bits, a grey ramp for
// grey; none for RGB, whose values are their colours.
XLATEOBJ* ImageTranslation(const page_script::ImageData& data) {
    using page_script::ImagePixels;
    if (data.kind == ImagePixels::Mono) return standin::engine::MakeTableTranslation({0xFFFFFF, 0x000000});
    if (data.kind == ImagePixels::Rgb) return nullptr;
    std::vector<ULONG> greys(256);
    for (ULONG g = 0; g < 256; ++g) greys[g] = g * 0x010101u;
    return standin::engine::MakeTableTranslation(greys);
}

// The drawing step of an image statement: the image as an engine bitmap, placed by the
// entry point the statement names with the clip and brush of its moment.
standin::engine::DrawCall ImageCallOf(std::shared_ptr<const page_script::ImageData> data,
                                      const page_script::ScriptImage& image, const page_script::ScriptFigure& state) {
    return [data, image, state](const standin::engine::DrawContext& context) -> BOOL {
        namespace eng = standin::engine;
        using page_script::ImageCall;
        SURFOBJ* bits = ImageBitmap(*data);
        eng::Owned<XLATEOBJ> xlate(ImageTranslation(*data));
        eng::Owned<CLIPOBJ> clip(ClipOf(state.clip, context.surface));
        eng::Owned<BRUSHOBJ> brush(BrushOf(state.brush, context));
        const bool brushMissing = state.brush.kind != page_script::BrushKind::None && brush == nullptr;
        const bool xlateMissing = data->kind != page_script::ImagePixels::Rgb && xlate == nullptr;
        if (bits == nullptr || clip == nullptr || brushMissing || xlateMissing) {
            if (bits != nullptr) {
                HSURF handle = bits->hsurf;
                EngUnlockSurface(bits);
                EngDeleteSurface(handle);
            }
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        RECTL source{0, 0, static_cast<LONG>(data->width), static_cast<LONG>(data->height)};
        if (image.part) source = RECTL{image.source.left, image.source.top, image.source.right, image.source.bottom};
        const LONG width = image.width != 0 ? static_cast<LONG>(image.width) : source.right - source.left;
        const LONG height = image.height != 0 ? static_cast<LONG>(image.height) : source.bottom - source.top;
        RECTL target{image.x, image.y, image.x + width, image.y + height};
        POINTL from{source.left, source.top};
        POINTL brushOrigin{0, 0};
        const auto entry = [&](ULONG index) { return eng::FindDriverFunction(context.table, index); };
        BOOL result = FALSE;
        bool hooked = false;
        switch (image.call) {
            case ImageCall::BitBlt:
                if (auto fn = reinterpret_cast<BitBltFn>(entry(INDEX_DrvBitBlt))) {
                    hooked = true;
                    result = fn(context.surface, bits, nullptr, clip.get(), xlate.get(), &target, &from, nullptr,
                                brush.get(), &brushOrigin, image.rop4);
                }
                break;
            case ImageCall::StretchBlt:
                if (auto fn = reinterpret_cast<StretchBltFn>(entry(INDEX_DrvStretchBlt))) {
                    hooked = true;
                    result = fn(context.surface, bits, nullptr, clip.get(), xlate.get(), nullptr, nullptr, &target,
                                &source, nullptr, HALFTONE);
                }
                break;
            case ImageCall::CopyBits:
                if (auto fn = reinterpret_cast<CopyBitsFn>(entry(INDEX_DrvCopyBits))) {
                    hooked = true;
                    result = fn(context.surface, bits, clip.get(), xlate.get(), &target, &from);
                }
                break;
        }
        const DWORD error = EngGetLastError();
        HSURF handle = bits->hsurf;
        EngUnlockSurface(bits);
        EngDeleteSurface(handle);
        // The library does not hook the call.
        EngSetLastError(hooked ? error : ERROR_NOT_SUPPORTED);
        return result;
    };
}

// The name of an image statement's entry point.
const char* ImageCallName(page_script::ImageCall call) {
    switch (call) {
        case page_script::ImageCall::BitBlt: return "DrvBitBlt";
        case page_script::ImageCall::StretchBlt: return "DrvStretchBlt";
        case page_script::ImageCall::CopyBits: return "DrvCopyBits";
    }
    return "DrvBitBlt";
}

// An image file named by a script, relative to the script's folder.
std::string ImagePath(const std::string& file, const std::string& scriptPath) {
    if (!file.empty() && file[0] == '/') return file;
    const size_t slash = scriptPath.rfind('/');
    return slash == std::string::npos ? file : scriptPath.substr(0, slash + 1) + file;
}

// The player's steps of a script, each reset's device mode made from the one before;
// empty, or what is wrong.
std::string JobSteps(const page_script::Script& script, const std::string& scriptPath, std::vector<uint8_t> devmode,
                     std::vector<standin::engine::JobStep>* steps) {
    namespace player = standin::engine;
    for (const page_script::ScriptStep& step : script.steps) {
        switch (step.kind) {
            case page_script::StepKind::StartPage: steps->push_back(player::StartPageStep()); break;
            case page_script::StepKind::EndPage: steps->push_back(player::SendPageStep()); break;
            case page_script::StepKind::Escape:
                steps->push_back(player::EscapeStep(step.escape, step.input, step.outputSize));
                break;
            case page_script::StepKind::Draw: {
                const std::string name = std::string(page_script::FigureCallName(step.figure.kind)) + " (line " +
                                         std::to_string(step.line) + ")";
                steps->push_back(player::DrawStep(name, FigureCall(step.figure)));
                break;
            }
            case page_script::StepKind::Image: {
                auto data = std::make_shared<page_script::ImageData>();
                const std::string wrong = page_script::ReadImageFile(ImagePath(step.image.file, scriptPath), data.get());
                if (!wrong.empty()) return Where(scriptPath, step.line, wrong);
                const std::string name = std::string(ImageCallName(step.image.call)) + " (line " +
                                         std::to_string(step.line) + ")";
                steps->push_back(player::DrawStep(name, ImageCallOf(data, step.image, step.figure)));
                break;
            }
            case page_script::StepKind::Reset: {
                if (devmode.empty()) {
                    return Where(scriptPath, step.line, "no device mode to change: the model cannot be read");
                }
                const std::string wrong = ApplySettings(step.settings, scriptPath, &devmode);
                if (!wrong.empty()) return wrong;
                steps->push_back(player::ResetStep(devmode));
                break;
            }
        }
    }
    return {};
}

// The name of an escape number for the summary.
const char* EscapeName(ULONG escape) {
    static constexpr IndexName kEscapeNames[] = {
        {page_script::kEscapeQuerySupport, "query"},
        {page_script::kEscapeSetCopyCount, "copycount"},
        {page_script::kEscapePassThrough, "passthrough"},
        {page_script::kEscapeGetTechnology, "technology"},
    };
    const char* name = NameOf(kEscapeNames, escape);
    return name != nullptr ? name : "escape";
}

// One escape's line of the summary: what was asked and what the driver answered.
std::string EscapeLine(const page_script::ScriptStep& step, const standin::engine::CallRecord& record) {
    std::string text = "  line " + std::to_string(step.line) + ": escape " + EscapeName(step.escape);
    if (step.escape == page_script::kEscapePassThrough) {
        text += " of " + std::to_string(step.input.size() - 2) + " bytes";
    } else if (step.input.size() == 4) {
        uint32_t n = 0;
        std::memcpy(&n, step.input.data(), 4);
        text += " " + std::to_string(step.escape == page_script::kEscapeSetCopyCount ? static_cast<int64_t>(static_cast<int32_t>(n))
                                                                                     : static_cast<int64_t>(n));
    }
    if (!record.note.empty()) return text + ": not sent, " + record.note;
    text += ": " + std::to_string(static_cast<int32_t>(record.result));
    if (step.escape == page_script::kEscapeGetTechnology && record.output.size() == step.outputSize) {
        std::string technology;
        for (BYTE c : record.output) {
            if (c == 0) break;
            technology += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        text += ", \"" + technology + "\"";
    } else if (step.escape == page_script::kEscapeSetCopyCount && record.output.size() == 4) {
        int32_t copies = 0;
        std::memcpy(&copies, record.output.data(), 4);
        text += ", copies " + std::to_string(copies);
    }
    return text;
}

// What went wrong at one call, for the error output.
std::string FailureText(const standin::engine::CallRecord& record) {
    std::string where;
    if (record.page != 0) where += " of page " + std::to_string(record.page);
    if (record.device != 0) where += " (device record " + std::to_string(record.device + 1) + ")";
    if (!record.note.empty()) return record.call + where + " refused: " + record.note;
    return record.call + where + " failed, last error " + ErrorText(record.lastError);
}

// Prints the job's summary: its pages, resets and escapes, the calls and the port bytes.
void PrintSummary(const page_script::Script& script, const standin::engine::JobResult& result,
                  const std::vector<BYTE>& port) {
    size_t escapes = 0;
    for (const standin::engine::CallRecord& record : result.calls) escapes += record.call == "DrvEscape" ? 1 : 0;
    std::printf("job        %d page%s, %d device reset%s, %zu escape%s, %zu calls\n", result.pages,
                result.pages == 1 ? "" : "s", result.resets, result.resets == 1 ? "" : "s", escapes,
                escapes == 1 ? "" : "s", result.calls.size());
    // The player makes exactly one DrvEscape record for each escape step, in order.
    size_t next = 0;
    for (const page_script::ScriptStep& step : script.steps) {
        if (step.kind != page_script::StepKind::Escape) continue;
        while (next < result.calls.size() && result.calls[next].call != "DrvEscape") ++next;
        if (next == result.calls.size()) break;
        std::printf("%s\n", EscapeLine(step, result.calls[next++]).c_str());
    }
    std::printf("port       %zu bytes\n", port.size());
}

// The default graphics library: lib/libqelgr4.so beside the folder of this program.
std::string DefaultLibrary() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (self.parent_path().parent_path() / "lib" / "libqelgr4.so").string();
}



// A length the engine reports in its GDIINFO form: negative in micrometres, else in
// millimetres.
std::string Length(ULONG value) {
    const auto signedValue = static_cast<LONG>(value);
    char text[48];
    if (signedValue < 0) {
        const long micrometres = -static_cast<long>(signedValue);
        std::snprintf(text, sizeof(text), "%ld.%03ld mm", micrometres / 1000, micrometres % 1000);
    } else {
        std::snprintf(text, sizeof(text), "%ld mm", static_cast<long>(signedValue));
    }
    return text;
}

// Prints the entry table the library handed over.
void PrintEntryTable(const standin::engine::PlayerResult& result) {
    std::printf("DrvEnableDriver: TRUE, iDriverVersion 0x%08X, %zu entries\n",
                static_cast<unsigned>(result.driverVersion), result.table.size());
    for (size_t i = 0; i < result.table.size(); ++i) {
        const DRVFN& entry = result.table[i];
        const char* name = NameOf(kIndexNames, entry.iFunc);
        std::printf("  [%2zu] %3u  %s%s\n", i, static_cast<unsigned>(entry.iFunc),
                    name != nullptr ? name : "(unknown index)", entry.pfn == nullptr ? ", null entry" : "");
    }
}

// Prints the device capabilities the library reported.
void PrintGdiInfo(const GDIINFO& gdi) {
    std::printf("GDIINFO\n");
    std::printf("  ulVersion                    0x%X\n", static_cast<unsigned>(gdi.ulVersion));
    std::printf("  ulTechnology                 %u%s\n", static_cast<unsigned>(gdi.ulTechnology),
                gdi.ulTechnology == DT_RASPRINTER ? " (DT_RASPRINTER)" : "");
    std::printf("  resolution                   %u x %u dpi (ulLogPixelsX, ulLogPixelsY)\n",
                static_cast<unsigned>(gdi.ulLogPixelsX), static_cast<unsigned>(gdi.ulLogPixelsY));
    std::printf("  physical size                %d x %d dots (szlPhysSize)\n", static_cast<int>(gdi.szlPhysSize.cx),
                static_cast<int>(gdi.szlPhysSize.cy));
    std::printf("  printable area               %u x %u dots (ulHorzRes, ulVertRes)\n",
                static_cast<unsigned>(gdi.ulHorzRes), static_cast<unsigned>(gdi.ulVertRes));
    std::printf("  printable size               %s x %s (ulHorzSize %d, ulVertSize %d)\n",
                Length(gdi.ulHorzSize).c_str(), Length(gdi.ulVertSize).c_str(), static_cast<int>(gdi.ulHorzSize),
                static_cast<int>(gdi.ulVertSize));
    std::printf("  offsets                      %d, %d dots (ptlPhysOffset)\n", static_cast<int>(gdi.ptlPhysOffset.x),
                static_cast<int>(gdi.ptlPhysOffset.y));
    std::printf("  colours                      cBitsPixel %u, cPlanes %u, ulNumColors %u, ulNumPalReg %u\n",
                static_cast<unsigned>(gdi.cBitsPixel), static_cast<unsigned>(gdi.cPlanes),
                static_cast<unsigned>(gdi.ulNumColors), static_cast<unsigned>(gdi.ulNumPalReg));
    std::printf("  flRaster, flTextCaps         0x%X, 0x%X\n", static_cast<unsigned>(gdi.flRaster),
                static_cast<unsigned>(gdi.flTextCaps));
    std::printf("  aspect                       ulAspectX %u, ulAspectY %u, ulAspectXY %u\n",
                static_cast<unsigned>(gdi.ulAspectX), static_cast<unsigned>(gdi.ulAspectY),
                static_cast<unsigned>(gdi.ulAspectXY));
    std::printf("  style steps                  x %d, y %d, den %d\n", static_cast<int>(gdi.xStyleStep),
                static_cast<int>(gdi.yStyleStep), static_cast<int>(gdi.denStyleStep));
    std::printf("  halftone                     ulDevicePelsDPI %u, ulPrimaryOrder %u, ulHTPatternSize %u,\n"
                "                               ulHTOutputFormat %u, flHTFlags 0x%X\n",
                static_cast<unsigned>(gdi.ulDevicePelsDPI), static_cast<unsigned>(gdi.ulPrimaryOrder),
                static_cast<unsigned>(gdi.ulHTPatternSize), static_cast<unsigned>(gdi.ulHTOutputFormat),
                static_cast<unsigned>(gdi.flHTFlags));
    const COLORINFO& c = gdi.ciDevice;
    std::printf("  ciDevice white, gamma        x %d, y %d, Y %d; gamma %d %d %d\n", static_cast<int>(c.AlignmentWhite.x),
                static_cast<int>(c.AlignmentWhite.y), static_cast<int>(c.AlignmentWhite.Y),
                static_cast<int>(c.RedGamma), static_cast<int>(c.GreenGamma), static_cast<int>(c.BlueGamma));
}

// Prints one of DEVINFO's logical fonts.
void PrintLogFont(const char* label, const LOGFONTW& font) {
    std::printf("  %-28s height %d, weight %d, charset %u, pitch and family 0x%02X, face \"%s\"\n", label,
                static_cast<int>(font.lfHeight), static_cast<int>(font.lfWeight), font.lfCharSet,
                font.lfPitchAndFamily, FieldText(font.lfFaceName, std::size(font.lfFaceName)).c_str());
}

// Prints the device information the library reported, with its palette.
void PrintDevInfo(const standin::engine::PlayerResult& result) {
    const DEVINFO& info = result.devInfo;
    std::printf("DEVINFO\n");
    std::printf("  flGraphicsCaps               0x%X (%s)\n", static_cast<unsigned>(info.flGraphicsCaps),
                BitNames(kGraphicsCapsNames, info.flGraphicsCaps).c_str());
    std::printf("  cFonts                       %u\n", static_cast<unsigned>(info.cFonts));
    PrintLogFont("lfDefaultFont", info.lfDefaultFont);
    PrintLogFont("lfAnsiVarFont", info.lfAnsiVarFont);
    PrintLogFont("lfAnsiFixFont", info.lfAnsiFixFont);
    const char* format = NameOf(kBitmapFormatNames, info.iDitherFormat);
    std::printf("  iDitherFormat                %u%s%s%s\n", static_cast<unsigned>(info.iDitherFormat),
                format != nullptr ? " (" : "", format != nullptr ? format : "", format != nullptr ? ")" : "");
    std::printf("  dither cell                  %u x %u (cxDither, cyDither)\n", info.cxDither, info.cyDither);
    if (info.hpalDefault == nullptr) {
        std::printf("  hpalDefault                  none\n");
    } else if (!result.paletteDescribed) {
        std::printf("  hpalDefault                  not a palette of the engine\n");
    } else {
        std::printf("  hpalDefault                  %s, %zu colours", BitNames(kPaletteModeNames, result.paletteMode).c_str(),
                    result.paletteColors.size());
        for (ULONG colour : result.paletteColors) std::printf(" %06X", static_cast<unsigned>(colour));
        std::printf("\n");
    }
    size_t left = 0;
    for (HSURF pattern : result.patterns) left += pattern != nullptr ? 1 : 0;
    std::printf("  pattern handles              %zu of %zu set\n", left, result.patterns.size());
}

// Prints the bytes the printer's port received as a hex dump of at most 4096 bytes.
void PrintPortBytes(const std::vector<BYTE>& bytes) {
    constexpr size_t kShown = 4096;
    std::printf("port: %zu bytes\n", bytes.size());
    const size_t shown = bytes.size() < kShown ? bytes.size() : kShown;
    for (size_t line = 0; line < shown; line += 16) {
        std::printf("  %08zX ", line);
        std::string ascii;
        for (size_t i = line; i < line + 16; ++i) {
            if (i < shown) {
                std::printf(" %02X", bytes[i]);
                ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
            } else {
                std::printf("   ");
            }
        }
        std::printf("  %s\n", ascii.c_str());
    }
    if (shown < bytes.size()) std::printf("  ... %zu bytes more (--out writes them all)\n", bytes.size() - shown);
}


// Writes the port's bytes to a file through a temporary file beside it that is renamed
// over it, so a failed write leaves no half-written file; empty, or what went wrong.
std::string WriteOutput(const std::string& path, const std::vector<BYTE>& bytes) {
    // A name of this process's own beside the output, so the rename stays in one folder.
    const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier run that had this process id and did not finish.
        unlink(temporary.c_str());
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    }
    if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool closed = close(fd) == 0;
    if (written != bytes.size() || !closed) {
        unlink(temporary.c_str());
        return "cannot write " + path;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        unlink(temporary.c_str());
        return "cannot write " + path + ": " + reason;
    }
    return {};
}

// Everything the run needs from the command line and the script, checked before any
// of it is set up.
struct Prepared {
    std::string scriptPath;
    page_script::Script script;
    std::vector<page_script::FieldSetting> settings;
    std::vector<DataValue> data;
    SYSTEMTIME clock{};
    std::u16string computer;
};

// Reads the script and checks the command line's values; empty, or what is wrong.
std::string Prepare(const Options& options, Prepared* prepared) {
    prepared->scriptPath = Absolute(options.script.empty() ? std::string(QEL_SAMPLES_DIR) + "/sample_job.qps"
                                                           : options.script);
    std::vector<uint8_t> text;
    std::string reason;
    if (!ReadWholeFile(prepared->scriptPath, &text, &reason)) {
        return "cannot read the page script " + prepared->scriptPath + ": " + reason;
    }
    page_script::ScriptError error;
    if (!page_script::ParseScript(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                                  &prepared->script, &error)) {
        return Where(prepared->scriptPath, error.line, error.message);
    }
    for (const std::string& option : options.settings) {
        page_script::FieldSetting setting;
        const std::string wrong = ParseSettingOption(option, &setting);
        if (!wrong.empty()) return wrong;
        prepared->settings.push_back(setting);
    }
    if (options.devmodeBitmap) {
        page_script::FieldSetting setting;
        page_script::ParseSetting("Flags", {"+AllBitmap"}, &setting);
        prepared->settings.push_back(setting);
    }
    for (const std::string& option : options.data) {
        DataValue value;
        const std::string wrong = ParseDataOption(option, &value);
        if (!wrong.empty()) return wrong;
        prepared->data.push_back(value);
    }
    for (const std::string& option : options.drives) {
        const bool letter = option.size() >= 3 && option[1] == '=' &&
                            ((option[0] >= 'A' && option[0] <= 'Z') || (option[0] >= 'a' && option[0] <= 'z'));
        std::error_code error;
        if (!letter || !fs::is_directory(Absolute(option.substr(2)), error)) {
            return "--drive " + option + ": a drive letter, '=' and a folder that exists";
        }
        standin::SetDriveFolder(option[0], Absolute(option.substr(2)));
    }
    const std::string wrongClock = ParseClock(options.clock, &prepared->clock);
    if (!wrongClock.empty()) return wrongClock;
    prepared->computer = standin::Utf8ToUtf16(options.computer);
    constexpr size_t kComputerChars = sizeof(DriverPrivate::ComputerName) / sizeof(WCHAR) - 1;
    if (prepared->computer.empty() || prepared->computer.size() > kComputerChars) {
        return "--computer " + options.computer + ": a name of 1 to " + std::to_string(kComputerChars) + " characters";
    }
    return {};
}

// The device mode the application hands in: the raw file, else the driver's defaults
// (none when the model cannot be read for them). Sets *failure (status 1) or *wrong
// (status 2) when it cannot be made.
std::vector<uint8_t> JobDevmode(const Options& options, const Prepared& prepared, const std::string& model,
                                std::string* failure, std::string* wrong, std::string* described) {
    std::vector<uint8_t> devmode;
    if (!options.devmodeFile.empty()) {
        const std::string path = Absolute(options.devmodeFile);
        std::string reason;
        if (!ReadWholeFile(path, &devmode, &reason)) {
            *failure = "cannot read the device mode " + path + ": " + reason;
            return {};
        }
        const std::string refused = standin::engine::CheckDevmodeSize(devmode);
        if (!refused.empty() || devmode.empty()) {
            *failure = path + ": " + (devmode.empty() ? std::string("the device mode file is empty") : refused);
            return {};
        }
        *described = path + " (" + std::to_string(devmode.size()) + " bytes)";
    } else {
        devmode = DefaultDevmode(standin::Utf8ToUtf16(model), standin::Utf8ToUtf16(options.printer), prepared.computer);
        *described = devmode.empty() ? "none: the model cannot be read for the driver's defaults"
                                     : "the driver's defaults";
    }
    const size_t count = prepared.script.jobSettings.size() + prepared.settings.size();
    if (count == 0) return devmode;
    if (devmode.empty()) {
        *failure = "cannot read the model description " + model + " for the device mode's defaults";
        return {};
    }
    *wrong = ApplySettings(prepared.script.jobSettings, prepared.scriptPath, &devmode);
    if (wrong->empty()) *wrong = ApplySettings(prepared.settings, prepared.scriptPath, &devmode);
    *described += " with " + std::to_string(count) + (count == 1 ? " setting" : " settings");
    return wrong->empty() ? devmode : std::vector<uint8_t>();
}

// Sets up the printer, plays the job and reports it.
int Run(const Options& options) {
    Prepared prepared;
    const std::string wrong = Prepare(options, &prepared);
    if (!wrong.empty()) return Wrong(wrong);

    const std::string model = Absolute(options.model.empty() ? std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT" : options.model);
    std::string library = options.library.empty() ? DefaultLibrary() : options.library;
    if (library.empty()) return Fail("cannot find the graphics library beside this program; give --library");
    library = Absolute(library);
    std::error_code error;
    if (!fs::is_regular_file(model, error)) return Fail("cannot find the model description " + model);

    std::string failure;
    std::string wrongSetting;
    std::string described;
    const std::vector<uint8_t> devmode = JobDevmode(options, prepared, model, &failure, &wrongSetting, &described);
    if (!wrongSetting.empty()) return Wrong(wrongSetting);
    if (!failure.empty()) return Fail(failure);
    std::vector<standin::engine::JobStep> steps;
    const std::string wrongStep = JobSteps(prepared.script, prepared.scriptPath, devmode, &steps);
    if (!wrongStep.empty()) return Wrong(wrongStep);

    const std::u16string printer = standin::Utf8ToUtf16(options.printer);
    std::printf("printer    %s (store %s, port %s)\n", options.printer.c_str(), options.store.c_str(),
                options.port.c_str());
    std::printf("model      %s\n", model.c_str());
    std::printf("library    %s\n", library.c_str());
    std::printf("script     %s\n", prepared.scriptPath.c_str());
    std::printf("devmode    %s\n", described.c_str());
    std::printf("clock      %s, computer %s\n", options.clock.c_str(), options.computer.c_str());

    if (!standin::spooler::OpenStore(options.store)) return Fail("cannot open the spooler store " + options.store);
    standin::spooler::PrinterSetup setup;
    setup.name = printer;
    setup.port = standin::Utf8ToUtf16(options.port);
    setup.driverPath = standin::Utf8ToUtf16(library);
    setup.dataFile = standin::Utf8ToUtf16(model);
    if (!standin::spooler::AddPrinter(setup)) {
        standin::spooler::CloseStore();
        return Fail("cannot add the printer " + options.printer + " to the spooler store");
    }
    for (const DataValue& value : prepared.data) {
        if (!standin::spooler::WriteValue(printer, value.name, value.type, value.bytes)) {
            standin::spooler::CloseStore();
            return Fail("cannot store the printer data value " + standin::Utf16ToUtf8(value.name));
        }
    }
    standin::SetComputerName(prepared.computer);
    standin::engine::SetLocalTime(prepared.clock);

    standin::engine::PlayerOptions playerOptions;
    playerOptions.devMode = devmode;
    const standin::engine::JobResult result = standin::engine::PlayJob(library, printer, steps, playerOptions);
    const std::vector<BYTE> port = standin::spooler::PortBytes(printer);
    standin::spooler::CloseStore();
    std::printf("\n");

    const standin::engine::PlayerResult& driver = result.enable;
    if (!driver.loaded) return Fail("cannot load the graphics library " + library + ": " + driver.loadError);
    if (!driver.enableDriver) return Fail("DrvEnableDriver failed, last error " + ErrorText(driver.enableDriverError));
    if (options.describe) PrintEntryTable(driver);
    if (!driver.hasDeviceEntries) return Fail("the entry table lacks DrvEnablePDEV, DrvCompletePDEV or DrvDisablePDEV");
    if (!driver.devModeError.empty()) return Fail(driver.devModeError);
    if (!driver.printerOpened) return Fail("cannot open the printer " + options.printer);
    if (driver.dhpdev == nullptr) {
        std::string message = "DrvEnablePDEV failed, last error " + ErrorText(driver.enablePdevError);
        if (driver.enablePdevError == ERROR_RESOURCE_TYPE_NOT_FOUND && !options.devmodeBitmap) {
            message += "\n  (the library lacks its device-font metrics; --devmode-bitmap offers no device fonts)";
        }
        return Fail(message);
    }
    if (options.describe) {
        std::printf("DrvDisableDriver: %s\n\n", driver.disabledDriver ? "done" : "not in the entry table");
        PrintGdiInfo(driver.gdiInfo);
        PrintDevInfo(driver);
        std::printf("\n");
    }
    PrintSummary(prepared.script, result, port);
    if (options.hex) PrintPortBytes(port);

    if (!result.ok()) {
        std::fflush(stdout);
        for (const standin::engine::CallRecord& record : result.calls) {
            if (!record.ok) std::fprintf(stderr, "qelprint: %s\n", FailureText(record).c_str());
        }
        std::fprintf(stderr, "qelprint: the job failed%s\n", options.out.empty() ? "" : "; no output written");
        return kExitFailed;
    }
    if (!options.out.empty()) {
        const std::string failed = WriteOutput(options.out, port);
        if (!failed.empty()) return Fail(failed);
        std::printf("wrote %zu bytes to %s\n", port.size(), options.out.c_str());
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::string wrong = ParseArguments(argc, argv, &options);
    if (!wrong.empty()) return UsageError(wrong);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return EXIT_SUCCESS;
    }
    const int status = Run(options);
    std::fflush(stdout);
    return status;
}
