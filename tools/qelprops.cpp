// qelprops: opens a printer's property sheets on the stand-in system as the spooler or
// an application does. It sets up a printer in the spooler stand-in, loads a settings
// library, opens the document, advanced document or printer sheet through a chosen
// entry point with a chosen fMode, plays a script of user actions on it, and reports
// the result, the message boxes, beeps and help calls, the device-mode fields the
// library changed, the printer data it wrote and the forms it added. The run and its
// report are in qelprops_run.cpp, the script in props_script.cpp, the options it shares
// with qelprint in tools/common/.
//
//   qelprops [--script FILE] [--sheet document|advanced|printer]
//            [--entry sheets|legacy|nowindow] [--fmode WORDS|N] [--png DIR]
//            [--user NAME] [--no-rights] [--library PATH] [--model FILE]
//            [--printer NAME] [--store FILE] [--set FIELD=VALUE]... [--devmode FILE]
//            [--data NAME=dword:N|binary:HEX]... [--computer NAME] [--status FILE]
//            [--event initialize|cache-refresh|N] [--upgrade] [--display-fonts FILE]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/spooler/testing.h"
#include "platform/statusmgr/testing.h"
#include "platform/spooler/winspool.h"
#include "platform/user/testing.h"
#include "tools/common/printer_options.h"
#include "tools/qelprops_queries.h"
#include "tools/common/report.h"
#include "tools/props_script.h"
#include "tools/qelprops_run.h"

namespace {

namespace fs = std::filesystem;

using qeltool::Fail;
using qeltool::OptionHelp;
using qeltool::Wrong;

// The same text answers --help on stdout and follows a wrong command line through UsageError. An
// option is spread over several places: a field in Options, a slot in ParseArguments and its lines
// here. The shared options bring their own lines from OptionHelp, one call for each name.
std::string Usage() {
    return "usage: qelprops [--script FILE] [--sheet document|advanced|printer]\n"
           "                [--entry sheets|legacy|nowindow] [--fmode WORDS|N] [--png DIR]\n"
           "                [--user NAME] [--no-rights] [--library PATH] [--model FILE]\n"
           "                [--printer NAME] [--store FILE] [--set FIELD=VALUE]... [--devmode FILE]\n"
           "                [--data NAME=dword:N|binary:HEX]... [--computer NAME] [--status FILE]\n"
           "                [--event initialize|cache-refresh|N] [--upgrade]\n"
           "                [--caps INDEX|all] [--convert MODE [--size N]] [--query-print [--error-size N]]\n"
           "                [--no-graphics-library] [--display-fonts FILE]\n"
           "  --script FILE     the user's actions on the sheet (default: none; the sheet is closed\n"
           "                    with Cancel and that is reported)\n"
           "  --sheet NAME      document (default), advanced or printer\n"
           "  --entry NAME      legacy (default): DrvDocumentProperties, DrvAdvancedDocumentProperties\n"
           "                    or PrinterProperties; sheets: DrvDocumentPropertySheets or\n"
           "                    DrvDevicePropertySheets through the common property sheet;\n"
           "                    nowindow: DrvDocumentPropertySheets without a sheet\n"
           "  --fmode WORDS     update, copy, prompt, modify, advanced, nopermission joined by ','\n"
           "                    (or a number); default prompt,copy (copy for nowindow)\n"
           "  --png DIR         write a picture of each page shown, and the script's pictures, to DIR\n"
           "  --user NAME       the logon name (default: qeluser)\n"
           "  --no-rights       the caller may not change the printer's settings\n"
           "  --library PATH    settings library (default: lib/libqelui4.so beside bin/)\n"
           "  --status FILE     what the printer reports through the status manager (the status\n"
           "                    file format is in the README); default: a printer that reports nothing\n"
           "  --event NAME      send the printer event (initialize, cache-refresh or a number) to\n"
           "                    DrvPrinterEvent instead of opening a sheet\n"
           "  --upgrade         upgrade the printer (DrvUpgradePrinter) instead of opening a sheet\n"
           "  --caps INDEX      ask DrvDeviceCapabilities for an index (a number or DC_ name) or all,\n"
           "                    with the caller's device mode from the options; no sheet is shown\n"
           "  --convert MODE    DrvConvertDevMode: 1|current, 2|nt351, 4|default (or a number), the\n"
           "                    input from the options, into an output of --size N bytes (672)\n"
           "  --query-print     DevQueryPrintEx with the job's device mode from the options, the\n"
           "                    text buffer --error-size N bytes (512)\n"
           "  --display-fonts FILE  the display's fonts the library enumerates, one a line: face, full\n"
           "                    name, truetype|vector|raster|device, fixed|variable, character set,\n"
           "                    separated by tabs (default: the engine's font map and the library's\n"
           "                    substitution tables' faces)\n"
           "  --no-graphics-library  the graphics library is not installed (the version dialog\n"
           "                    finds none)\n" +
           OptionHelp("--model") + OptionHelp("--printer") + OptionHelp("--store") + OptionHelp("--set") +
           OptionHelp("--devmode") + OptionHelp("--data") + OptionHelp("--computer");
}

// The command line as typed. For the text fields an empty string means the option was not given,
// so an explicit empty value counts the same as leaving it out. The words and numbers are checked
// later, in ParseRequest, CheckQueryOptions and Run.
struct Options {
    std::string script;
    std::string sheet = "document";
    std::string entry = "legacy";
    // Has no default here because the default depends on the entry point; ParseRequest picks it.
    std::string fMode;
    std::string png;
    std::string user = "qeluser";
    // Empty means the library found by DefaultLibrary, relative to the running program.
    std::string library;
    std::string status;
    std::string event;
    bool upgrade = false;
    bool noRights = false;
    bool help = false;
    qeltool::PrinterOptions printer;
    // The questions without a window, and the graphics library's installation.
    std::string caps;
    std::string convert;
    // Kept as text, like errorSize, so that an option left out can be told from a number and
    // QueryRequest then keeps its own default size.
    std::string convertSize;
    bool queryPrint = false;
    std::string errorSize;
    bool noGraphicsLibrary = false;
    std::string displayFonts;
};

// The shared options this tool takes (the port, the clock and the bitmap switch are the
// job runner's).
bool TakesSharedOption(const std::string& name) {
    // The test names what is refused, so a shared option added to PrinterOptionSlots later is
    // accepted by this tool at once. It shows up in the help only when Usage also asks OptionHelp
    // for it.
    return name != "--port" && name != "--clock" && name != "--devmode-bitmap";
}

// Builds a table of option names with pointers into *options, which the parser fills in place. An
// option with a value gives the address of its string; a switch leaves the value pointers null and
// gives the address of its bool. Returns what is wrong with the command line, or an empty string.
std::string ParseArguments(int argc, char** argv, Options* options) {
    std::vector<qeltool::OptionSlot> slots = {
        {"--script", &options->script},
        {"--sheet", &options->sheet},
        {"--entry", &options->entry},
        {"--fmode", &options->fMode},
        {"--png", &options->png},
        {"--user", &options->user},
        {"--library", &options->library},
        {"--status", &options->status},
        {"--event", &options->event},
        {"--upgrade", nullptr, nullptr, &options->upgrade},
        {"--no-rights", nullptr, nullptr, &options->noRights},
        {"--caps", &options->caps},
        {"--convert", &options->convert},
        {"--size", &options->convertSize},
        {"--query-print", nullptr, nullptr, &options->queryPrint},
        {"--error-size", &options->errorSize},
        {"--no-graphics-library", nullptr, nullptr, &options->noGraphicsLibrary},
        {"--display-fonts", &options->displayFonts},
        {"--help", nullptr, nullptr, &options->help},
    };
    for (const qeltool::OptionSlot& slot : qeltool::PrinterOptionSlots(&options->printer))
        if (TakesSharedOption(slot.name)) slots.push_back(slot);
    return qeltool::ParseCommandLine(argc, argv, slots, options->printer);
}

// Follows the link to the running program, so the result does not depend on the current folder:
// /opt/q/bin/qelprops gives /opt/q/lib/libqelui4.so. If the link cannot be read the result is
// empty, and Run then asks for --library.
std::string DefaultLibrary() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (self.parent_path().parent_path() / "lib" / "libqelui4.so").string();
}

// A device mode file the library can read whole: the sizes it claims lie in the file.
std::string CheckClaimedSize(const std::vector<BYTE>& devmode) {
    // dmSize and dmDriverExtra lie directly before dmFields, so this test must come first: it
    // keeps the four byte reads below inside the vector.
    if (devmode.size() < offsetof(DEVMODEW, dmFields)) return "the device mode is shorter than its size fields";
    // Both fields are 16-bit numbers with the low byte first, put together byte by byte because
    // the file is plain bytes. With dmSize bytes DC 00 and dmDriverExtra bytes 20 01 the claim is
    // 220 + 288 = 508 bytes. Two 16-bit values cannot overflow the size_t sum.
    const size_t claimed = size_t{devmode[offsetof(DEVMODEW, dmSize)]} + (devmode[offsetof(DEVMODEW, dmSize) + 1] << 8) +
                           devmode[offsetof(DEVMODEW, dmDriverExtra)] +
                           (devmode[offsetof(DEVMODEW, dmDriverExtra) + 1] << 8);
    // Only a file shorter than its claim is refused; bytes beyond the claim are accepted. For the
    // claim of 508, a file of 500 bytes fails and one of 600 passes.
    if (claimed > devmode.size())
        return "the device mode claims " + std::to_string(claimed) + " bytes but the file holds " +
               std::to_string(devmode.size());
    return {};
}

// The choice of sheet, entry point and fMode; empty or what is wrong.
std::string ParseRequest(const Options& options, qelprops::SheetRequest* request) {
    // The sheet is settled before the entry point because the nowindow case below looks at
    // request->sheet. When an error is returned the request may be half filled, so the caller must
    // not use it.
    if (options.sheet == "document") {
        request->sheet = qelprops::Sheet::Document;
    } else if (options.sheet == "advanced") {
        request->sheet = qelprops::Sheet::Advanced;
    } else if (options.sheet == "printer") {
        request->sheet = qelprops::Sheet::Printer;
    } else {
        return "--sheet " + options.sheet + ": document, advanced or printer";
    }
    if (options.entry == "legacy") {
        request->entry = qelprops::Entry::Legacy;
    } else if (options.entry == "sheets") {
        request->entry = qelprops::Entry::Sheets;
    } else if (options.entry == "nowindow") {
        request->entry = qelprops::Entry::NoWindow;
        // Refuses --sheet printer --entry nowindow, while --sheet advanced --entry nowindow
        // passes.
        if (request->sheet == qelprops::Sheet::Printer) return "--entry nowindow: the printer sheet has no such call";
    } else {
        return "--entry " + options.entry + ": legacy, sheets or nowindow";
    }
    // An fMode given by the user always wins. Without one, nowindow gets only "copy", since no
    // sheet is there to prompt with, and the other two entry points get "prompt,copy". The default
    // goes through the same ParseFMode as typed words.
    const std::string words = !options.fMode.empty()                          ? options.fMode
                              : request->entry == qelprops::Entry::NoWindow ? std::string("copy")
                                                                             : std::string("prompt,copy");
    if (!qelprops::ParseFMode(words, &request->fMode)) return "--fmode " + words + ": words of update, copy, prompt, modify, advanced, nopermission, or a number";
    // Only passed on here; Run checks that the folder exists.
    request->pngFolder = options.png;
    return {};
}

// ---- the questions without a window and the graphics library ----
qelprops::QueryRequest QueriesOf(const Options& options) {
    // Converts the sizes without checking them, so CheckQueryOptions must have accepted the
    // options before the result is used for a call. The device mode is left out because it does
    // not exist yet when the options are checked; Run adds it.
    qelprops::QueryRequest queries;
    queries.caps = options.caps;
    queries.convert = options.convert;
    queries.queryPrint = options.queryPrint;
    // Base 0 accepts decimal, hexadecimal with 0x and octal with a leading 0: "672" and "0x2A0"
    // are the same size, but "010" is 8.
    if (!options.convertSize.empty()) queries.convertSize = static_cast<DWORD>(std::strtoul(options.convertSize.c_str(), nullptr, 0));
    if (!options.errorSize.empty()) queries.errorSize = static_cast<DWORD>(std::strtoul(options.errorSize.c_str(), nullptr, 0));
    return queries;
}

std::string CheckQueryOptions(const Options& options) {
    // The loop covers both sizes with one rule and one message, before QueriesOf converts them for
    // the check at the end.
    for (const std::string* number : {&options.convertSize, &options.errorSize}) {
        if (number->empty()) continue;
        char* end = nullptr;
        const unsigned long n = std::strtoul(number->c_str(), &end, 0);
        // The whole text must be a number: "512k" stops at the k and is refused. "-1" is also
        // refused, because strtoul turns it into a huge unsigned value, and so is a number too
        // large for the type, which comes back as the largest one.
        if (end == nullptr || *end != 0 || n > 65536) return "--size and --error-size take a number of bytes up to 65536";
    }
    return qelprops::CheckQueries(QueriesOf(options));
}

// The printer is added with the graphics library beside the settings library, which the
// spooler installs in the system's driver folder. Without it, drive C: is a fresh folder
// of this run's own, so no earlier installation is found either.
std::string InstallGraphicsLibrary(const Options& options, const std::string& library, standin::spooler::PrinterSetup* setup) {
    // Returns an empty string on success. A graphics library that is not beside the settings
    // library is no error: driverPath just keeps the value it had and the run goes on.
    if (!options.noGraphicsLibrary) {
        // The folder is that of the library in use, so --library /x/y/libqelui4.so looks for
        // /x/y/libqelgr4.so and not for the one beside this program.
        const fs::path graphics = fs::path(library).parent_path() / "libqelgr4.so";
        std::error_code error;
        if (fs::is_regular_file(graphics, error)) setup->driverPath = standin::Utf8ToUtf16(graphics.string());
        return {};
    }
    // mkdtemp writes the name it made over the X characters, so this has to be a writable array.
    // The drive is set only if the folder was made, as the || below stops at the first failure.
    char folder[] = "/tmp/qelprops-drive-XXXXXX";
    if (mkdtemp(folder) == nullptr || !standin::SetDriveFolder('c', folder)) return "cannot make a drive folder of its own";
    return {};
}

// Works in stages: check the options, print what will be used, set up the printer, open it, make
// the one call asked for, close. Every message through Wrong, for a bad command line, comes before
// SetUpPrinter, so a mistyped option never gets as far as setting up a printer. Fail reports what
// went wrong with files or the system.
int Run(const Options& options) {
    qelprops::SheetRequest request;
    const std::string wrongRequest = ParseRequest(options, &request);
    if (!wrongRequest.empty()) return Wrong(wrongRequest);
    const std::string wrongQuery = CheckQueryOptions(options);
    if (!wrongQuery.empty()) return Wrong(wrongQuery);
    int event = 0;
    if (!options.event.empty()) {
        char* end = nullptr;
        // For a name strtol converts nothing and leaves end at the start of the text, which is why
        // the names are compared first and the number is used only when end reached the
        // terminator. "0x10" gives 16; "5x", "-1" and 65536 are refused.
        const long number = std::strtol(options.event.c_str(), &end, 0);
        if (options.event == "initialize") {
            event = 3;
        } else if (options.event == "cache-refresh") {
            event = 5;
        } else if (*end == '\0' && number >= 0 && number <= 0xFFFF) {
            event = static_cast<int>(number);
        } else {
            return Wrong("--event " + options.event + ": initialize, cache-refresh or a number");
        }
        // The choice of call near the end takes the event first, so without this test --upgrade
        // would be dropped without a word.
        if (options.upgrade) return Wrong("--event and --upgrade: one maintenance call at a time");
    }
    props_script::Script script;
    if (!options.script.empty()) {
        std::vector<uint8_t> text;
        std::string reason;
        if (!qeltool::ReadWholeFile(options.script, &text, &reason))
            return Wrong("cannot read the script " + options.script + ": " + reason);
        // The view carries its length because the bytes read from the file have no terminating
        // zero. It refers to text, which lives only to the end of this block.
        const std::string wrongScript = props_script::ParseScript(
            options.script, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &script);
        if (!wrongScript.empty()) return Wrong(wrongScript);
    }
    // The status file is read now, so that a mistake in it is reported early, but it is attached
    // to the printer only after the printer has been set up.
    standin::statusmgr::SimulatedPrinter reports;
    if (!options.status.empty()) {
        const std::string wrongStatus = standin::statusmgr::ReadStatusFile(options.status, &reports);
        if (!wrongStatus.empty()) return Wrong(wrongStatus);
    }
    if (!options.displayFonts.empty()) {
        std::vector<standin::user::DisplayFont> fonts;
        std::string why;
        if (!standin::user::ReadDisplayFontsFile(options.displayFonts, &fonts, &why)) return Wrong("--display-fonts " + why);
        standin::user::SetDisplayFonts(std::move(fonts));
    }
    // The checked form of the shared options. The same values serve the device mode, the printer's
    // setup and the driver's defaults, so the three agree on the computer name.
    qeltool::PrinterValues values;
    const std::string wrongValue = qeltool::CheckPrinterOptions(options.printer, &values);
    if (!wrongValue.empty()) return Wrong(wrongValue);
    const std::u16string user = standin::Utf8ToUtf16(options.user);

    const std::string model = qeltool::ModelPath(options.printer);
    std::string library = options.library.empty() ? DefaultLibrary() : options.library;
    if (library.empty()) return Fail("cannot find the settings library beside this program; give --library");
    // The absolute path matters for InstallGraphicsLibrary, which takes the parent folder: a bare
    // "libqelui4.so" would have none. The report and the printer's setup use the same path.
    library = qeltool::Absolute(library);
    std::error_code error;
    if (!fs::is_regular_file(model, error)) return Fail("cannot find the model description " + model);
    if (!request.pngFolder.empty() && !fs::is_directory(request.pngFolder, error))
        return Wrong("--png " + request.pngFolder + ": not a folder");

    // The caller hands in a device mode only when the command line makes one.
    if (!options.printer.devmodeFile.empty() || !values.settings.empty()) {
        // CheckClaimedSize goes along so that a device mode whose size fields reach past its end
        // is turned down before the library reads it. The outcome keeps two kinds of error apart:
        // wrong is the command line's, failure is anything else.
        const qeltool::DevmodeOutcome outcome = qeltool::ApplicationDevmode(
            options.printer, values.computer, model, values.settings, std::string(), CheckClaimedSize);
        if (!outcome.wrong.empty()) return Wrong(outcome.wrong);
        if (!outcome.failure.empty()) return Fail(outcome.failure);
        request.input = outcome.devmode;
        std::printf("devmode    %s\n", outcome.described.c_str());
    } else {
        // request.input stays empty in this case, and that emptiness is what later makes the
        // driver's defaults the baseline.
        std::printf("devmode    none handed in\n");
    }
    std::printf("printer    %s (store %s)%s\n", options.printer.printer.c_str(), options.printer.store.c_str(),
                options.noRights ? ", the caller may not change it" : "");
    std::printf("model      %s\n", model.c_str());
    std::printf("library    %s\n", library.c_str());
    if (!options.script.empty()) std::printf("script     %s\n", options.script.c_str());
    if (!options.displayFonts.empty()) std::printf("fonts      %s\n", options.displayFonts.c_str());

    // The setup must be complete before SetUpPrinter takes it: the settings library, the graphics
    // library and the caller's rights are all filled in first.
    standin::spooler::PrinterSetup setup = qeltool::PrinterSetupOf(options.printer, model);
    setup.configFile = standin::Utf8ToUtf16(library);
    const std::string notInstalled = InstallGraphicsLibrary(options, library, &setup);
    if (!notInstalled.empty()) return Fail(notInstalled);
    // One half of --no-rights. The other half is the null defaults passed to OpenPrinterW below.
    setup.mayAdminister = !options.noRights;
    const std::string notSetUp = qeltool::SetUpPrinter(options.printer, setup, values);
    if (!notSetUp.empty()) return Fail(notSetUp);
    standin::SetUserName(user);
    if (!options.status.empty()) {
        standin::statusmgr::UsePrinter(standin::Utf8ToUtf16(options.printer.printer), reports);
        std::printf("status     %s\n", options.status.c_str());
    }

    const std::u16string name = standin::Utf8ToUtf16(options.printer.printer);
    HANDLE printer = nullptr;
    // Asks for full access, which includes administering the printer. With --no-rights null is
    // passed instead, so the open does not request a right the caller lacks.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // OpenPrinterW takes a pointer to non-const WCHAR, a type distinct from char16_t, hence the
    // two casts.
    if (!OpenPrinterW(const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(name.c_str())), &printer,
                      options.noRights ? nullptr : &defaults)) {
        // There is no printer handle to close here, only the store. A return added after this
        // point has to close both, as the end of the function does.
        standin::spooler::CloseStore();
        return Fail("cannot open the printer " + options.printer.printer);
    }
    std::printf("\n");
    // What the library writes is compared with the record handed in, else with the
    // driver's defaults for the model.
    const std::vector<uint8_t> baseline =
        !request.input.empty() ? request.input : qeltool::DefaultDevmode(standin::Utf8ToUtf16(model), name, values.computer);
    qelprops::QueryRequest queries = QueriesOf(options);
    // The queries get the same device mode as the sheet would; it is empty when the command line
    // made none.
    queries.input = request.input;
    // Exactly one call is made, in a fixed order: event, upgrade, queries, sheet. With --event 3
    // --caps all only the event is sent. The request, the baseline and the script reach RunSheet
    // alone, so a script given with a query is parsed but not played.
    const int status =
        !options.event.empty() ? qelprops::RunMaintenance(library, printer, name, qelprops::Maintenance::Event, event)
        : options.upgrade      ? qelprops::RunMaintenance(library, printer, name, qelprops::Maintenance::Upgrade, 0)
        : qelprops::AnyQuery(queries) ? qelprops::RunQueries(library, printer, name, queries)
                               : qelprops::RunSheet(library, printer, name, request, baseline, script);
    // The handle is closed while the store is still open. The status was taken before, so closing
    // does not change what the program returns.
    ClosePrinter(printer);
    standin::spooler::CloseStore();
    return status;
}

}  // namespace

// The program name is set first, ahead of anything that can report an error.
int main(int argc, char** argv) {
    qeltool::SetProgramName("qelprops");
    Options options;
    const std::string wrong = ParseArguments(argc, argv, &options);
    if (!wrong.empty()) return qeltool::UsageError(wrong, Usage());
    // Looked at after parsing, so --help beside an unknown option gives the usage error. The
    // sheet's name is checked only in Run, so --help --sheet nonsense still prints the help and
    // succeeds.
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        return EXIT_SUCCESS;
    }
    const int status = Run(options);
    std::fflush(stdout);
    return status;
}
