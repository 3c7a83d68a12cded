// qelprint: plays a print job on the stand-in system. This first form sets up a printer
// in the spooler stand-in, drives a graphics library through enabling and disabling one
// device for it, and prints what the device reported and what reached the printer's port.
//
//   qelprint [--model FILE] [--printer NAME] [--library PATH] [--store FILE]
//            [--devmode-bitmap] [--out FILE]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/base/paths.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "platform/spooler/testing.h"

namespace {

namespace fs = std::filesystem;

constexpr const char kUsage[] =
    "usage: qelprint [--model FILE] [--printer NAME] [--library PATH] [--store FILE]\n"
    "                [--devmode-bitmap] [--out FILE]\n"
    "  --model FILE      model description (default: the sample model)\n"
    "  --printer NAME    printer name in the spooler (default: Tessaline A3)\n"
    "  --library PATH    graphics library (default: lib/libqelgr4.so beside bin/)\n"
    "  --store FILE      spooler database file (default: a store in memory)\n"
    "  --devmode-bitmap  print everything as a bitmap, so no device fonts are offered\n"
    "  --out FILE        write the bytes sent to the printer's port to FILE (on success)\n";

// Exit statuses: the run failed, or the command line was wrong.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Options {
    std::string model;
    std::string printer = "Tessaline A3";
    std::string library;
    std::string store = ":memory:";
    std::string out;
    bool devmodeBitmap = false;
    bool help = false;
};

// One command-line option: a value it stores, or a switch it sets.
struct OptionSpec {
    const char* name;
    std::string Options::*value;
    bool Options::*flag;
};
constexpr OptionSpec kOptionSpecs[] = {
    {"--model", &Options::model, nullptr},     {"--printer", &Options::printer, nullptr},
    {"--library", &Options::library, nullptr}, {"--store", &Options::store, nullptr},
    {"--out", &Options::out, nullptr},         {"--devmode-bitmap", nullptr, &Options::devmodeBitmap},
    {"--help", nullptr, &Options::help},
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

// Prints a command-line error with the usage and gives the status to exit with.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "qelprint: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

// Reads the command line into `options`; an empty result, or what is wrong with it.
std::string ParseArguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const OptionSpec* known = nullptr;
        for (const OptionSpec& candidate : kOptionSpecs) {
            if (arg == candidate.name) known = &candidate;
        }
        if (known == nullptr) return "unknown argument '" + arg + "'";
        if (known->flag != nullptr) {
            options->*(known->flag) = true;
            continue;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return arg + " needs a value";
        options->*(known->value) = argv[++i];
    }
    if (options->printer.empty()) return "the printer name is empty";
    return {};
}

// The default graphics library: lib/libqelgr4.so beside the folder of this program.
std::string DefaultLibrary() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (self.parent_path().parent_path() / "lib" / "libqelgr4.so").string();
}

// An absolute form of a path, as the spooler names files of this system (a relative
// Windows path has no meaning there).
std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// The printer's device mode with every page printed as a bitmap: the driver's defaults
// for the model with the private flag set, so no device fonts are offered. Empty when
// the model cannot be read.
std::vector<BYTE> BitmapDevmode(const std::u16string& modelFile, const std::u16string& printer) {
    ModelData* model = CompileModelDescription(reinterpret_cast<const WCHAR*>(modelFile.c_str()));
    if (model == nullptr) return {};
    DriverDevmode devmode{};
    const BOOL made = SetDefaultDevmode(&devmode, reinterpret_cast<const WCHAR*>(printer.c_str()), model,
                                        DefaultPaperIsA4());
    ReleaseModelData(model);
    if (!made) return {};
    devmode.Private.Flags |= devmode_flag::AllBitmap;
    std::vector<BYTE> bytes(sizeof(devmode));
    std::memcpy(bytes.data(), &devmode, sizeof(devmode));
    return bytes;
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

// Writes the port's bytes to a file through a temporary file renamed over it, so a
// failed write leaves no half-written file; an empty result or what went wrong.
std::string WriteOutput(const std::string& path, const std::vector<BYTE>& bytes) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        return "cannot write " + path;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        return "cannot write " + path + ": " + reason;
    }
    return {};
}

// Sets up the printer, plays the device's enable and disable and reports it.
int Run(const Options& options) {
    const std::string model = Absolute(options.model.empty() ? std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT" : options.model);
    std::string library = options.library.empty() ? DefaultLibrary() : options.library;
    if (library.empty()) return Fail("cannot find the graphics library beside this program; give --library");
    library = Absolute(library);
    std::error_code error;
    if (!fs::is_regular_file(model, error)) return Fail("cannot find the model description " + model);

    const std::u16string printer = standin::Utf8ToUtf16(options.printer);
    std::printf("printer    %s (store %s)\n", options.printer.c_str(), options.store.c_str());
    std::printf("model      %s\n", model.c_str());
    std::printf("library    %s\n", library.c_str());

    standin::engine::PlayerOptions playerOptions;
    if (options.devmodeBitmap) {
        playerOptions.devMode = BitmapDevmode(standin::Utf8ToUtf16(model), printer);
        if (playerOptions.devMode.empty()) return Fail("cannot read the model description " + model);
        std::printf("devmode    driver defaults, everything printed as a bitmap\n");
    } else {
        std::printf("devmode    the printer's default\n");
    }

    if (!standin::spooler::OpenStore(options.store)) return Fail("cannot open the spooler store " + options.store);
    standin::spooler::PrinterSetup setup;
    setup.name = printer;
    setup.driverPath = standin::Utf8ToUtf16(library);
    setup.dataFile = standin::Utf8ToUtf16(model);
    if (!standin::spooler::AddPrinter(setup)) {
        standin::spooler::CloseStore();
        return Fail("cannot add the printer " + options.printer + " to the spooler store");
    }

    const standin::engine::PlayerResult result = standin::engine::EnableAndDisable(library, printer, playerOptions);
    const std::vector<BYTE> port = standin::spooler::PortBytes(printer);
    standin::spooler::CloseStore();
    std::printf("\n");

    if (!result.loaded) return Fail("cannot load the graphics library " + library + ": " + result.loadError);
    if (!result.enableDriver) return Fail("DrvEnableDriver failed, last error " + ErrorText(result.enableDriverError));
    PrintEntryTable(result);
    if (!result.hasDeviceEntries) return Fail("the entry table lacks DrvEnablePDEV, DrvCompletePDEV or DrvDisablePDEV");
    if (!result.printerOpened) return Fail("cannot open the printer " + options.printer);
    if (result.dhpdev == nullptr) {
        std::string message = "DrvEnablePDEV failed, last error " + ErrorText(result.enablePdevError);
        if (result.enablePdevError == ERROR_RESOURCE_TYPE_NOT_FOUND && !options.devmodeBitmap) {
            message += "\n  (the library lacks its device-font metrics; --devmode-bitmap offers no device fonts)";
        }
        return Fail(message);
    }
    std::printf("DrvEnablePDEV, DrvCompletePDEV, DrvDisablePDEV: done\n");
    std::printf("DrvDisableDriver: %s\n\n", result.disabledDriver ? "done" : "not in the entry table");
    PrintGdiInfo(result.gdiInfo);
    PrintDevInfo(result);
    std::printf("\n");
    PrintPortBytes(port);

    if (!options.out.empty()) {
        const std::string failure = WriteOutput(options.out, port);
        if (!failure.empty()) return Fail(failure);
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
