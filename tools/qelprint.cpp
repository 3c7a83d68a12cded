// qelprint: plays a print job on the stand-in system. It sets up a printer in the
// spooler stand-in (model description, port, printer data), loads a graphics library
// and drives it through a whole job from a page script, as the engine would for an
// application, and writes the bytes that reached the printer's port to a file. The
// command line and the run are here; the job's steps are in qelprint_job.cpp, its report
// in qelprint_report.cpp, and the options it shares with the other tools that set up a
// printer in tools/common/.
//
//   qelprint [--script FILE] [--model FILE] [--printer NAME] [--port NAME]
//            [--library PATH] [--store FILE] [--set FIELD=VALUE]... [--devmode FILE]
//            [--devmode-bitmap] [--data NAME=dword:N|binary:HEX]...
//            [--clock "YYYY-MM-DD HH:MM:SS"] [--computer NAME] [--drive X=FOLDER]...
//            [--out FILE] [--describe] [--hex] [--engine 4.0|3.51] [--tick N]
//            [--kanji VALUE|none]
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/model_cache.h"
#include "core/services.h"
#include "nt351/render/kanji_code_set.h"
#include "platform/base/paths.h"
#include "platform/base/testing_services.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "tools/common/devmode_changes.h"
#include "tools/common/model_check.h"
#include "tools/common/output_file.h"
#include "tools/common/printer_options.h"
#include "tools/common/report.h"
#include "tools/common/samples.h"
#include "tools/page_script.h"
#include "tools/qelprint_devmode.h"
#include "tools/qelprint_fonts.h"
#include "tools/qelprint_hold.h"
#include "tools/qelprint_job.h"
#include "tools/qelprint_report.h"

namespace {

namespace fs = std::filesystem;

using qelprint::FailureText;
using qelprint::JobSteps;
using qelprint::PrintDeviceFonts;
using qelprint::PrintFontMap;
using qelprint::PrintDevInfo;
using qelprint::PrintEntryTable;
using qelprint::PrintGdiInfo;
using qelprint::PrintPortBytes;
using qelprint::PrintSummary;
using qelprint::UsedDevmode;
using qeltool::Absolute;
using qeltool::ErrorText;
using qeltool::Fail;
using qeltool::OptionHelp;
using qeltool::Wrong;

// The usage text; the shared options' lines are theirs (tools/common/printer_options.h).
std::string Usage() {
    return "usage: qelprint [--script FILE] [--model FILE] [--printer NAME] [--port NAME]\n"
           "                [--library PATH] [--store FILE] [--set FIELD=VALUE]... [--devmode FILE]\n"
           "                [--devmode-bitmap] [--data NAME=dword:N|binary:HEX]...\n"
           "                [--clock \"YYYY-MM-DD HH:MM:SS\"] [--computer NAME] [--drive X=FOLDER]...\n"
           "                [--out FILE] [--describe] [--hex] [--engine 4.0|3.51] [--tick N]\n"
           "                [--kanji VALUE|none]\n"
           "  --script FILE     page script of the job (default: the sample job)\n" +
           OptionHelp("--model") + OptionHelp("--printer") + OptionHelp("--port") +
           "  --library PATH    graphics library (default: lib/libqelgr4.so beside bin/, with --engine 3.51\n"
           "                    lib/libqelgr3.so)\n" + OptionHelp("--store") +
           OptionHelp("--set") + OptionHelp("--devmode") + OptionHelp("--devmode-bitmap") + OptionHelp("--data") +
           OptionHelp("--clock") + OptionHelp("--computer") +
           "  --drive X=FOLDER  Windows drive X: is FOLDER (for the device mode's file paths)\n"
           "  --out FILE        write the bytes sent to the printer's port to FILE (on success); '-' is the\n"
           "                    standard output (the report then goes to the error output)\n"
           "  --describe        also print the entry table, GDIINFO and DEVINFO of the device, its device\n"
           "                    fonts and where the engine's TrueType faces resolve to\n"
           "  --hex             also print the port's bytes as a hex dump\n"
           "  --hold-mismatched the printer holds documents that do not match it: the settings\n"
           "                    library's DevQueryPrintEx is asked first; a held job prints its text\n"
           "  --engine-pages P  with everything as a bitmap, write each page as the engine drew it\n"
           "                    to P-N.pbm (N the page, from 1)\n"
           "  --engine E        the graphics engine that drives the library: 4.0 (default) or 3.51\n"
           "  --tick N          the milliseconds since start-up the system reports (default: --clock's\n"
           "                    time of day in milliseconds, so that both libraries build one job name)\n"
           "  --kanji VALUE     the character set the system's kanji settings name (JIS78 selects the\n"
           "                    older kanji code set); none (default) leaves the value out\n";
}

struct Options {
    std::string script;
    std::string library;
    std::string out;
    std::string enginePages;
    std::string engine;  // --engine 4.0|3.51; empty: 4.0
    std::string tick;    // --tick N; empty: --clock's time of day
    std::string kanji;   // --kanji VALUE|none; empty: none
    std::vector<std::string> drives;  // --drive X=FOLDER, in order
    bool describe = false;
    bool hex = false;
    bool help = false;
    bool holdMismatched = false;  // the printer holds jobs DevQueryPrintEx refuses
    qeltool::PrinterOptions printer;
};

// Reads the command line into `options`; an empty result, or what is wrong with it.
std::string ParseArguments(int argc, char** argv, Options* options) {
    std::vector<qeltool::OptionSlot> slots = {
        {"--script", &options->script},
        {"--library", &options->library},
        {"--out", &options->out},
        {"--engine-pages", &options->enginePages},
        {"--engine", &options->engine},
        {"--tick", &options->tick},
        {"--kanji", &options->kanji},
        {"--drive", nullptr, &options->drives},
        {"--describe", nullptr, nullptr, &options->describe},
        {"--hex", nullptr, nullptr, &options->hex},
        {"--hold-mismatched", nullptr, nullptr, &options->holdMismatched},
        {"--help", nullptr, nullptr, &options->help},
        {"-h", nullptr, nullptr, &options->help},
    };
    for (const qeltool::OptionSlot& slot : qeltool::PrinterOptionSlots(&options->printer)) slots.push_back(slot);
    return qeltool::ParseCommandLine(argc, argv, slots, options->printer);
}

// The default graphics library of the engine: lib/libqelgr4.so (lib/libqelgr3.so for
// the NT 3.51 engine) beside the folder of this program.
std::string DefaultLibrary(standin::engine::EngineGeneration engine) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const char* file = engine == standin::engine::EngineGeneration::Nt351 ? "libqelgr3.so" : "libqelgr4.so";
    return (self.parent_path().parent_path() / "lib" / file).string();
}

// A one-bit page of the engine (1 white) as a binary PBM (1 black), rows padded to bytes.
std::vector<BYTE> PageAsPbm(const standin::engine::BandedPage& page) {
    const std::string head = "P4\n" + std::to_string(page.size.cx) + " " + std::to_string(page.size.cy) + "\n";
    std::vector<BYTE> bytes(head.begin(), head.end());
    const size_t rowBytes = (static_cast<size_t>(page.size.cx) + 7) / 8;
    for (LONG y = 0; y < page.size.cy; ++y) {
        for (size_t i = 0; i < rowBytes; ++i) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(page.stride) + i;
            bytes.push_back(static_cast<BYTE>(at < page.bits.size() ? ~page.bits[at] : 0));
        }
        const LONG spare = static_cast<LONG>(rowBytes * 8) - page.size.cx;
        if (spare > 0) bytes.back() = static_cast<BYTE>(bytes.back() & (0xFF << spare));
    }
    return bytes;
}

// Everything the run needs from the command line and the script, checked before any
// of it is set up.
struct Prepared {
    std::string scriptPath;
    page_script::Script script;
    qeltool::PrinterValues values;
    standin::engine::EngineGeneration engine = standin::engine::EngineGeneration::Nt40;
    DWORD tick = 0;
    bool kanjiGiven = false;  // --kanji names a value (not none)
    std::u16string kanji;
};

// The time of day of a clock in milliseconds.
DWORD TimeOfDay(const SYSTEMTIME& clock) {
    return ((DWORD{clock.wHour} * 60 + clock.wMinute) * 60 + clock.wSecond) * 1000 + clock.wMilliseconds;
}

// The options only qelprint has: --engine, --tick and --kanji. Empty, or what is wrong.
std::string PrepareEngine(const Options& options, Prepared* prepared) {
    if (options.engine == "3.51") {
        prepared->engine = standin::engine::EngineGeneration::Nt351;
    } else if (!options.engine.empty() && options.engine != "4.0") {
        return "--engine " + options.engine + ": 4.0 or 3.51";
    }
    prepared->tick = TimeOfDay(prepared->values.clock);
    if (!options.tick.empty()) {
        int64_t tick = 0;
        if (!qeltool::ParseNumber(options.tick, 0, 0xFFFFFFFF, &tick)) {
            return "--tick " + options.tick + ": milliseconds, 0 to 4294967295";
        }
        prepared->tick = static_cast<DWORD>(tick);
    }
    if (!options.kanji.empty() && options.kanji != "none") {
        if (!qeltool::Utf16OfUtf8(options.kanji, &prepared->kanji)) return "--kanji: the value is not UTF-8 text";
        prepared->kanjiGiven = true;
    }
    return {};
}

// Reads the script and checks the command line's values; empty, or what is wrong.
std::string Prepare(const Options& options, Prepared* prepared) {
    prepared->scriptPath = qeltool::Absolute(options.script.empty() ? qeltool::SampleFile("sample_job.qps") : options.script);
    std::vector<uint8_t> text;
    std::string reason;
    if (!qeltool::ReadWholeFile(prepared->scriptPath, &text, &reason)) {
        return "cannot read the page script " + prepared->scriptPath + ": " + reason;
    }
    page_script::ScriptError error;
    if (!page_script::ParseScript(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                                  &prepared->script, &error)) {
        return qeltool::Where(prepared->scriptPath, error.line, error.message);
    }
    for (const std::string& drive : options.drives) {
        const bool letter = drive.size() >= 3 && drive[1] == '=' &&
                            ((drive[0] >= 'A' && drive[0] <= 'Z') || (drive[0] >= 'a' && drive[0] <= 'z'));
        std::error_code error;
        if (!letter || !fs::is_directory(Absolute(drive.substr(2)), error)) {
            return "--drive " + drive + ": a drive letter, '=' and a folder that exists";
        }
    }
    const std::string wrong = qeltool::CheckPrinterOptions(options.printer, &prepared->values);
    return wrong.empty() ? PrepareEngine(options, prepared) : wrong;
}

// The job's settings: the script's own first, then the command line's.
std::vector<page_script::FieldSetting> JobSettings(const Prepared& prepared) {
    std::vector<page_script::FieldSetting> settings = prepared.script.jobSettings;
    settings.insert(settings.end(), prepared.values.settings.begin(), prepared.values.settings.end());
    return settings;
}

// The fields named by a list of settings, in order.
std::vector<std::string> NamedFields(const std::vector<page_script::FieldSetting>& settings) {
    std::vector<std::string> names;
    for (const page_script::FieldSetting& setting : settings) names.push_back(setting.field.name);
    return names;
}

// Where the driver uses other values than the settings asked, for each device mode the
// job hands in: its own ("" as the place) and each reset's ("line N: ").
std::vector<qelprint::UsedValue> DriverChanges(const Prepared& prepared, const std::vector<uint8_t>& devmode,
                                               const std::vector<standin::engine::JobStep>& steps,
                                               const std::u16string& printer, const ModelData* model) {
    std::vector<qelprint::UsedValue> changes;
    const auto add = [&](const std::string& place, const std::vector<uint8_t>& asked,
                         const std::vector<std::string>& names) {
        if (asked.empty() || names.empty()) return;
        for (const qeltool::FieldChange& change : qeltool::ChangedFields(asked, UsedDevmode(asked, printer, model), names))
            changes.push_back({place, change});
    };
    add("", devmode, NamedFields(JobSettings(prepared)));
    // The player's reset steps are the script's reset statements, in order.
    size_t next = 0;
    for (const page_script::ScriptStep& step : prepared.script.steps) {
        if (step.kind != page_script::StepKind::Reset) continue;
        while (next < steps.size() && steps[next].kind != standin::engine::StepKind::ResetDevice) ++next;
        if (next == steps.size()) break;
        add("line " + std::to_string(step.line) + ": ", steps[next++].devMode, NamedFields(step.settings));
    }
    return changes;
}

// The compiled model description, or why it cannot serve a job (naming the file). A file
// the reader refuses leaves `model` null and is reported where the job meets it (the
// device mode's defaults, DrvEnablePDEV).
std::string LoadModel(const std::string& path, ModelData** model) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return "cannot find the model description " + path;
    const std::u16string wide = standin::Utf8ToUtf16(path);
    *model = CompileModelDescription(reinterpret_cast<const WCHAR*>(wide.c_str()));
    if (*model == nullptr) return {};
    const std::string none = qeltool::NoPrinterModel(path, *model);
    if (!none.empty()) {
        FreeCoreBlock(*model);
        *model = nullptr;
    }
    return none;
}

// With `--out -` the stream has the standard output to itself: the report goes to the
// error output until the stream is written.
class StreamToStandardOutput {
public:
    explicit StreamToStandardOutput(bool on) {
        if (!on) return;
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~StreamToStandardOutput() { Restore(); }
    StreamToStandardOutput(const StreamToStandardOutput&) = delete;
    StreamToStandardOutput& operator=(const StreamToStandardOutput&) = delete;
    // The standard output as it was, for the stream.
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }

private:
    int saved_ = -1;
};

// Sets up the printer, plays the job and reports it.
int Run(const Options& options) {
    Prepared prepared;
    const std::string wrong = Prepare(options, &prepared);
    if (!wrong.empty()) return Wrong(wrong);

    const qeltool::PrinterOptions& printerOptions = options.printer;
    const std::string model = qeltool::ModelPath(printerOptions);
    std::string library = options.library.empty() ? DefaultLibrary(prepared.engine) : options.library;
    const bool olderEngine = prepared.engine == standin::engine::EngineGeneration::Nt351;
    if (library.empty()) return Fail("cannot find the graphics library beside this program; give --library");
    library = Absolute(library);
    ModelData* modelData = nullptr;
    const std::string unusable = LoadModel(model, &modelData);
    if (!unusable.empty()) return Fail(unusable);
    const std::unique_ptr<ModelData, void (*)(void*)> modelHeld(modelData, FreeCoreBlock);
    const bool streamOut = qeltool::IsStandardOutput(options.out);
    StreamToStandardOutput reportAside(streamOut);
    std::FILE* const report = streamOut ? stderr : stdout;

    const qeltool::DevmodeOutcome outcome =
        qeltool::ApplicationDevmode(printerOptions, prepared.values.computer, model, JobSettings(prepared),
                                    prepared.scriptPath, standin::engine::CheckDevmodeSize);
    if (!outcome.wrong.empty()) return Wrong(outcome.wrong);
    if (!outcome.failure.empty()) return Fail(outcome.failure);
    const std::vector<uint8_t>& devmode = outcome.devmode;
    const std::string& described = outcome.described;
    std::vector<standin::engine::JobStep> steps;
    const std::string wrongStep = JobSteps(prepared.script, prepared.scriptPath, devmode, &steps);
    if (!wrongStep.empty()) return Wrong(wrongStep);

    std::printf("printer    %s (store %s, port %s)\n", printerOptions.printer.c_str(), printerOptions.store.c_str(),
                printerOptions.port.c_str());
    std::printf("model      %s\n", model.c_str());
    std::printf("library    %s%s\n", library.c_str(), olderEngine ? " (NT 3.51 engine)" : "");
    std::printf("script     %s\n", prepared.scriptPath.c_str());
    std::printf("devmode    %s\n", described.c_str());
    std::printf("clock      %s, computer %s\n", printerOptions.clock.c_str(), printerOptions.computer.c_str());

    standin::spooler::PrinterSetup setup = qeltool::PrinterSetupOf(printerOptions, model);
    setup.driverPath = standin::Utf8ToUtf16(library);
    if (options.holdMismatched) setup.attributes |= qelprint::PRINTER_ATTRIBUTE_ENABLE_DEVQ;
    const std::string notSetUp = qeltool::SetUpPrinter(printerOptions, setup, prepared.values);
    if (!notSetUp.empty()) return Fail(notSetUp);
    if (options.holdMismatched) {
        // Like the spooler, the settings library beside the graphics library is asked first.
        std::string heldText, notAsked;
        const std::string ui = (fs::path(library).parent_path() / "libqelui4.so").string();
        const bool may = qelprint::JobMayPrint(setup.name, devmode, ui, &heldText, &notAsked);
        if (!notAsked.empty()) {
            standin::spooler::CloseStore();
            return Fail(notAsked);
        }
        if (!may) {
            standin::spooler::CloseStore();
            std::printf("\nheld       %s\n", heldText.c_str());
            return EXIT_SUCCESS;
        }
    }
    // One clock for the engine and the system: the NT 3.51 library reads the system's.
    standin::engine::SetLocalTime(prepared.values.clock);
    standin::SetLocalTime(prepared.values.clock);
    standin::SetTickCount(prepared.tick);
    if (prepared.kanjiGiven) {
        standin::SetRegistryText(HKEY_LOCAL_MACHINE, kKanjiServerKey, kKanjiCharacterSetValue, prepared.kanji);
    }
    for (const std::string& drive : options.drives) standin::SetDriveFolder(drive[0], Absolute(drive.substr(2)));
    const std::vector<qelprint::UsedValue> changed =
        modelData != nullptr ? DriverChanges(prepared, devmode, steps, setup.name, modelData)
                             : std::vector<qelprint::UsedValue>{};

    standin::engine::PlayerOptions playerOptions;
    playerOptions.engine = prepared.engine;
    playerOptions.devMode = devmode;
    playerOptions.keepBandedPages = !options.enginePages.empty();
    const standin::engine::JobResult result = standin::engine::PlayJob(library, setup.name, steps, playerOptions);
    const std::vector<BYTE> port = standin::spooler::PortBytes(setup.name);
    standin::spooler::CloseStore();
    std::printf("\n");

    const standin::engine::PlayerResult& driver = result.enable;
    if (!driver.loaded) return Fail("cannot load the graphics library " + library + ": " + driver.loadError);
    if (!driver.enableDriver) {
        std::string message = "DrvEnableDriver failed, last error " + ErrorText(driver.enableDriverError);
        if (olderEngine && driver.enableDriverError == ERROR_BAD_DRIVER_LEVEL) {
            message += "\n  (the library does not take the NT 3.51 engine's version 0x00010002: leave out --engine 3.51)";
        }
        return Fail(message);
    }
    if (!driver.refused.empty()) return Fail("the engine refuses the graphics library: " + driver.refused);
    if (options.describe) PrintEntryTable(driver);
    if (!driver.hasDeviceEntries) return Fail("the entry table lacks DrvEnablePDEV, DrvCompletePDEV or DrvDisablePDEV");
    if (!driver.devModeError.empty()) return Fail(driver.devModeError);
    if (!driver.printerOpened) return Fail("cannot open the printer " + printerOptions.printer);
    if (driver.dhpdev == nullptr) {
        std::string message = "DrvEnablePDEV failed, last error " + ErrorText(driver.enablePdevError) +
                              " (model description " + model + ")";
        if (driver.enablePdevError == ERROR_RESOURCE_TYPE_NOT_FOUND && !printerOptions.devmodeBitmap) {
            message += "\n  (the library lacks its device-font metrics; --devmode-bitmap offers no device fonts)";
        }
        return Fail(message);
    }
    if (options.describe) {
        std::printf("DrvDisableDriver: %s\n\n", driver.disabledDriver ? "done"
                                                  : olderEngine  ? "not exported by the library"
                                                                 : "not in the entry table");
        PrintGdiInfo(driver.gdiInfo);
        PrintDevInfo(driver);
        std::printf("\n");
        PrintDeviceFonts(driver, library);
        PrintFontMap();
        std::printf("\n");
    }
    PrintSummary(prepared.script, result, port, changed);
    if (options.hex) PrintPortBytes(port);

    if (!result.ok()) {
        std::fflush(stdout);
        for (const standin::engine::CallRecord& record : result.calls) {
            if (!record.ok) std::fprintf(stderr, "qelprint: %s\n", FailureText(record).c_str());
        }
        std::fprintf(stderr, "qelprint: the job failed%s\n", options.out.empty() ? "" : "; no output written");
        return qeltool::kExitFailed;
    }
    if (!options.out.empty()) {
        reportAside.Restore();
        const std::string failed = qeltool::WriteOutputFile(options.out, port);
        if (!failed.empty()) return Fail(failed);
        std::fprintf(report, "wrote %zu bytes to %s\n", port.size(), streamOut ? "the standard output" : options.out.c_str());
    }
    for (const standin::engine::BandedPage& page : result.bandedPages) {
        const std::string path = options.enginePages + "-" + std::to_string(page.page) + ".pbm";
        const std::string failed = qeltool::WriteOutputFile(path, PageAsPbm(page));
        if (!failed.empty()) return Fail(failed);
        std::fprintf(report, "wrote the engine's page %d to %s\n", page.page, path.c_str());
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    qeltool::SetProgramName("qelprint");
    Options options;
    const std::string wrong = ParseArguments(argc, argv, &options);
    if (!wrong.empty()) return qeltool::UsageError(wrong, Usage());
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        return EXIT_SUCCESS;
    }
    const int status = Run(options);
    std::fflush(stdout);
    return status;
}
