// The command-line options of the tools that set up a printer in the spooler stand-in
// (qelprint, and the settings side's tools): the printer, its model description and
// port, the spooler store, printer data values, the device mode an application hands in
// and its settings, the computer name and the clock. Each tool adds its own options to
// the shared ones and reads them all in one pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/spooler/testing.h"
#include "tools/common/devmode_fields.h"

namespace qeltool {

inline constexpr char kDefaultPrinter[] = "Tessaline A3";
inline constexpr char kDefaultPort[] = "FILE:";
inline constexpr char kDefaultStore[] = ":memory:";
inline constexpr char kDefaultClock[] = "2001-04-02 10:30:00";
inline constexpr char kDefaultComputer[] = "QELHOST";

// The shared options as written.
struct PrinterOptions {
    std::string model;  // --model FILE; empty: the sample model
    std::string printer = kDefaultPrinter;
    std::string port = kDefaultPort;
    std::string store = kDefaultStore;
    std::string devmodeFile;  // --devmode FILE, the raw bytes an application hands in
    std::string clock = kDefaultClock;
    std::string computer = kDefaultComputer;
    std::vector<std::string> settings;  // --set FIELD=VALUE, in order
    std::vector<std::string> data;      // --data NAME=dword:N|binary:HEX, in order
    bool devmodeBitmap = false;         // --devmode-bitmap: --set Flags=+AllBitmap last
};

// Where one command-line option goes: a value it stores, a value it adds to a list, or a
// switch it sets (exactly one of them).
struct OptionSlot {
    const char* name;
    std::string* value = nullptr;
    std::vector<std::string>* list = nullptr;
    bool* flag = nullptr;
};

// The slots of the shared options, --model ... --devmode-bitmap.
std::vector<OptionSlot> PrinterOptionSlots(PrinterOptions* options);

// Reads argv[1..] into the slots: every option is one of them; a value follows its
// option as the next argument and is not empty; the printer name is not empty. Empty,
// or what is wrong ("unknown argument '-x'", "--model needs a value").
std::string ParseCommandLine(int argc, char** argv, const std::vector<OptionSlot>& slots,
                             const PrinterOptions& options);

// The help line (or lines) of a shared option for a tool's usage text, "--model" ...;
// empty for a name that is none of them.
std::string OptionHelp(std::string_view name);

// A printer data value of the command line.
struct DataValue {
    std::u16string name;
    DWORD type = REG_DWORD;
    std::vector<BYTE> bytes;
};

// The shared options' values, checked and converted.
struct PrinterValues {
    std::vector<FieldSetting> settings;  // the --set options, then --devmode-bitmap's
    std::vector<DataValue> data;
    SYSTEMTIME clock{};
    std::u16string computer;
};

// Checks the values of the shared options (the printer name, --set, --data, --clock,
// --computer) before anything is set up. Empty, or what is wrong, naming the option.
std::string CheckPrinterOptions(const PrinterOptions& options, PrinterValues* values);

// A --set FIELD=VALUE option as a setting ("FIELD=\"a text\"" keeps its spaces); empty,
// or what is wrong.
std::string ParseSettingOption(const std::string& option, FieldSetting* setting);
// A --data NAME=dword:N or NAME=binary:HEX option; empty, or what is wrong.
std::string ParseDataOption(const std::string& option, DataValue* value);
// A --clock "YYYY-MM-DD HH:MM:SS" option (a 'T' may stand for the blank), its weekday
// filled in; empty, or what is wrong.
std::string ParseClock(const std::string& text, SYSTEMTIME* time);

// An absolute form of a path, as the spooler names files of this system (a relative
// Windows path has no meaning there).
std::string Absolute(const std::string& path);
// The bytes of a whole file; false, with the reason, when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason);
// The model description the options name, absolute: --model, else the sample model.
std::string ModelPath(const PrinterOptions& options);

// "FILE:LINE: message" for a line of a file, "message" for the command line (line 0).
std::string Where(const std::string& file, int line, const std::string& message);
// Applies settings to a device mode in order; empty, or what is wrong with the first
// that does not fit, with its place (its line of `file`, or its --set option).
std::string ApplySettings(const std::vector<FieldSetting>& settings, const std::string& file,
                          std::vector<uint8_t>* devmode);

// The driver's defaults for the model with the computer name filled in, as the settings
// side hands an application its device mode. Empty when the model cannot be read.
std::vector<uint8_t> DefaultDevmode(const std::u16string& modelFile, const std::u16string& printer,
                                    const std::u16string& computer);

// What became of the device mode an application hands in.
struct DevmodeOutcome {
    std::vector<uint8_t> devmode;  // empty: none (or it could not be made)
    std::string described;         // for the report: where it came from, with how many settings
    std::string failure;           // the run cannot go on (exit status 1)
    std::string wrong;             // a setting does not fit it (exit status 2)
};

// Why a device mode file cannot be handed on as it stands ("" when it can): the check
// of whoever takes it, the engine's for a job.
using DevmodeCheck = std::string (*)(const std::vector<BYTE>& devmode);

// The device mode an application hands in: the --devmode file (refused when empty or
// when `check` refuses it), else the driver's defaults for the model (a failure, naming
// the model file, when they cannot be built), with `settings` applied in order (their
// places named in `settingsFile` and the --set options).
DevmodeOutcome ApplicationDevmode(const PrinterOptions& options, const std::u16string& computer,
                                  const std::string& model, const std::vector<FieldSetting>& settings,
                                  const std::string& settingsFile, DevmodeCheck check);

// The spooler's record of the printer the options name: its name, port and model
// description; the tool fills in its libraries.
standin::spooler::PrinterSetup PrinterSetupOf(const PrinterOptions& options, const std::string& model);

// Opens the spooler store, adds the printer, writes the printer data values and sets the
// computer name. Empty, or the failure; the store is closed again on a failure and left
// open on success (standin::spooler::CloseStore when done).
std::string SetUpPrinter(const PrinterOptions& options, const standin::spooler::PrinterSetup& setup,
                         const PrinterValues& values);

}  // namespace qeltool
