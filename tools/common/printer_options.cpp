// The shared options of the tools that set up a printer, and what they make of them.
#include "tools/common/printer_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "tools/common/samples.h"

namespace qeltool {

namespace {

namespace fs = std::filesystem;

// The help of each shared option, in the column layout of the tools' usage texts.
struct OptionHelpRow {
    std::string_view name;
    const char* help;
};
// Each text carries its own indent and line end, so a tool can join the rows it wants into its
// usage text; a long entry spans two lines within one string.
constexpr OptionHelpRow kOptionHelp[] = {
    {"--model", "  --model FILE      model description (default: the sample model)\n"},
    {"--printer", "  --printer NAME    printer name in the spooler (default: Tessaline A3)\n"},
    {"--port", "  --port NAME       the printer's port (default: FILE:)\n"},
    {"--store", "  --store FILE      spooler database file (default: a store in memory)\n"},
    {"--set", "  --set FIELD=VALUE a device-mode field of the job, after the script's own settings\n"},
    {"--devmode",
     "  --devmode FILE    the device mode the application hands in, as raw bytes\n"
     "                    (default: the driver's defaults for the model)\n"},
    {"--devmode-bitmap", "  --devmode-bitmap  print everything as a bitmap (the same as --set Flags=+AllBitmap)\n"},
    {"--data", "  --data NAME=...   a printer data value: dword:N or binary:HEX\n"},
    {"--clock", "  --clock TIME      the engine's local time (default: 2001-04-02 10:30:00)\n"},
    {"--computer", "  --computer NAME   the computer name (default: QELHOST)\n"},
};

// Splits at runs of spaces and tabs and knows nothing of quotes, so a value that must keep its
// spaces may not come through here. Blank text gives no words at all.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        // Trailing blanks leave end equal to i, and without this test they would add an empty
        // word.
        if (end > i) words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// The month indexes the table, so it must already be known to lie in 1 to 12; ParseClock tests
// that first.
int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year by the 400 rule, while 1900 is not by the 100 rule.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Gives 0 for Sunday to 6 for Saturday, the numbering SYSTEMTIME uses. For 2001-04-02: era 5, yoe
// 1, doy 32 and doe 397 make 11414 days, which leaves 4 over whole weeks, and (4 + 11) % 7 is 1, a
// Monday.
int Weekday(int year, int month, int day) {
    // Days from 1970-01-01 (a Thursday) by the civil-from-days inverse.
    const int y = month <= 2 ? year - 1 : year;
    // Plain division is enough as long as the year is not negative; ParseClock lets in nothing
    // before 1601.
    const int era = y / 400;
    const int yoe = y - era * 400;
    // The year is counted from March, so that a leap day falls at its very end and shifts no other
    // month. March is month 0 and February 11; the 153/5 step gives the days before a month, 31
    // for April and 61 for May.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
    // 1970-01-01.
    const long days = long{era} * 146097 + doe - 719468;
    // The remainder is negative for dates before 1970, down to -6. Adding 11, which is 4 for
    // Thursday plus a whole week, keeps the sum positive: day -1 gives 10 % 7 = 3, a Wednesday.
    return static_cast<int>(((days % 7) + 11) % 7);
}

}  // namespace

// The slots point into *options, which must therefore outlive them and stay where it is. A slot
// has one target set: a single value, a list that collects repeated options, or a flag.
std::vector<OptionSlot> PrinterOptionSlots(PrinterOptions* options) {
    return {
        {"--model", &options->model},
        {"--printer", &options->printer},
        {"--port", &options->port},
        {"--store", &options->store},
        {"--set", nullptr, &options->settings},
        {"--devmode", &options->devmodeFile},
        {"--data", nullptr, &options->data},
        {"--clock", &options->clock},
        {"--computer", &options->computer},
        {"--devmode-bitmap", nullptr, nullptr, &options->devmodeBitmap},
    };
}

// Values are stored through the slots, while `options` is only read at the end; it has to be the
// object the slots point into for that test to see what was parsed. A repeated single-value option
// keeps its last value. On an error, the arguments before it have already been stored.
std::string ParseCommandLine(int argc, char** argv, const std::vector<OptionSlot>& slots,
                             const PrinterOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const OptionSlot* known = nullptr;
        for (const OptionSlot& candidate : slots) {
            if (arg == candidate.name) known = &candidate;
        }
        if (known == nullptr) return "unknown argument '" + arg + "'";
        // Tested before the value check, since a flag takes no value and may be the last argument.
        if (known->flag != nullptr) {
            *known->flag = true;
            continue;
        }
        // The next argument is taken as the value whatever it looks like, even with leading
        // dashes; only a missing or empty one is refused.
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return arg + " needs a value";
        if (known->list != nullptr) {
            known->list->push_back(argv[++i]);
        } else {
            *known->value = argv[++i];
        }
    }
    if (options.printer.empty()) return "the printer name is empty";
    return {};
}

// The name is looked up with its dashes; an unknown one gives empty text rather than an error.
std::string OptionHelp(std::string_view name) {
    for (const OptionHelpRow& row : kOptionHelp) {
        if (row.name == name) return row.help;
    }
    return {};
}

// Stops at the first option that is wrong, with the values before it already stored. Settings and
// data are appended, so `values` should come in with empty lists.
std::string CheckPrinterOptions(const PrinterOptions& options, PrinterValues* values) {
    for (const std::string& option : options.settings) {
        FieldSetting setting;
        const std::string wrong = ParseSettingOption(option, &setting);
        if (!wrong.empty()) return wrong;
        values->settings.push_back(setting);
    }
    // Added after the --set options, and ApplySettings works in order, so this bit ends up set
    // even after "--set Flags=-AllBitmap". As a bit word it keeps the other flags.
    if (options.devmodeBitmap) {
        FieldSetting setting;
        ParseSetting("Flags", {"+AllBitmap"}, &setting);
        values->settings.push_back(setting);
    }
    for (const std::string& option : options.data) {
        DataValue value;
        const std::string wrong = ParseDataOption(option, &value);
        if (!wrong.empty()) return wrong;
        values->data.push_back(value);
    }
    const std::string wrongClock = ParseClock(options.clock, &values->clock);
    if (!wrongClock.empty()) return wrongClock;
    values->computer = standin::Utf8ToUtf16(options.computer);
    // One place is kept for the terminating NUL. The length counts UTF-16 units, so a character
    // outside the basic plane takes two.
    constexpr size_t kComputerChars = sizeof(DriverPrivate::ComputerName) / sizeof(WCHAR) - 1;
    if (values->computer.empty() || values->computer.size() > kComputerChars) {
        return "--computer " + options.computer + ": a name of 1 to " + std::to_string(kComputerChars) + " characters";
    }
    return {};
}

// Only the first '=' separates, so the value may hold more of them. The setting's line is left at
// 0, which marks it as coming from the command line when ApplySettings words an error.
std::string ParseSettingOption(const std::string& option, FieldSetting* setting) {
    const size_t equals = option.find('=');
    if (equals == std::string::npos || equals == 0) return "--set " + option + ": write FIELD=VALUE";
    // A quoted value is one text, spaces and all ("" is the empty text).
    const std::string value = option.substr(equals + 1);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    // "a b" in quotes becomes one word, without quotes two. An empty pair of quotes gives one
    // empty word, whereas an empty value gives no words.
    const std::vector<std::string> words = quoted ? std::vector<std::string>{value.substr(1, value.size() - 2)}
                                                  : Words(value);
    const std::string wrong = ParseSetting(option.substr(0, equals), words, setting);
    return wrong.empty() ? std::string() : "--set " + option + ": " + wrong;
}

// Splits at the first '=' and then at the first ':' after it. Bytes are appended, so `value` must
// come in without any; the name is set before the rest is checked and stays set on failure.
std::string ParseDataOption(const std::string& option, DataValue* value) {
    const std::string prefix = "--data " + option + ": ";
    const size_t equals = option.find('=');
    if (equals == std::string::npos || equals == 0) return prefix + "write NAME=dword:N or NAME=binary:HEX";
    value->name = standin::Utf8ToUtf16(option.substr(0, equals));
    const std::string rest = option.substr(equals + 1);
    const size_t colon = rest.find(':');
    const std::string type = rest.substr(0, colon);
    const std::string text = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    // Without a colon the type is the whole rest, so "NAME=dword" would pass the type test alone;
    // the colon has to be tested too.
    if (colon == std::string::npos || (type != "dword" && type != "binary")) {
        return prefix + "the type is dword or binary";
    }
    if (type == "dword") {
        int64_t number = 0;
        // The 64-bit number holds the full unsigned range, and the lower bound of 0 refuses
        // negative numbers.
        if (!ParseNumber(text, 0, 0xFFFFFFFF, &number)) return prefix + "'" + text + "' is not a DWORD";
        value->type = REG_DWORD;
        // Least significant byte first: 258 is stored as 02 01 00 00.
        for (int i = 0; i < 4; ++i) value->bytes.push_back(static_cast<BYTE>(number >> (8 * i)));
        return {};
    }
    // With an even length each substr below yields two digits. Empty text passes and makes a value
    // of no bytes.
    if (text.size() % 2 != 0) return prefix + "binary data is hex digits in pairs";
    value->type = REG_BINARY;
    for (size_t i = 0; i < text.size(); i += 2) {
        int64_t byte = 0;
        // The prefix makes ParseNumber read hex: "10" is the byte 16, not 10.
        if (!ParseNumber("0x" + text.substr(i, 2), 0, 0xFF, &byte)) {
            return prefix + "'" + text.substr(i, 2) + "' is not a hex byte";
        }
        value->bytes.push_back(static_cast<BYTE>(byte));
    }
    return {};
}

// `time` is written only when the whole text is valid. The weekday is worked out from the date,
// and the milliseconds are 0.
std::string ParseClock(const std::string& text, SYSTEMTIME* time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char separator = 0;
    int used = 0;
    // %n is not counted among the seven conversions; it records how much was read. The widths are
    // upper limits, so "2001-4-2 9:05:00" is read as well.
    const bool read = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator, &hour,
                                  &minute, &second, &used) == 7;
    // Comparing `used` with the length refuses trailing text. The month is tested before
    // DaysInMonth indexes its table with it, so the order matters. The tests against 0 are needed
    // because %2d accepts a sign: "10:-5:00" reads as minute -5.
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

// Works on the text of the path, so the file need not exist; "." and ".." are folded without
// looking at links. If the current folder cannot be found, the path comes back as given.
std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
    std::error_code error;
    // On POSIX systems opening a folder for reading can succeed and fail only at the first read,
    // so it gets its own reason here. A missing path is not a folder and goes on to the open,
    // which reports it.
    if (fs::is_directory(path, error)) {
        *reason = "it is a folder";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *reason = std::strerror(errno);
        return false;
    }
    // Replaces what the vector held. An empty file counts as read, so callers that need content
    // must test for it; after a read error part of the file may remain in `bytes`.
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        *reason = "read error";
        return false;
    }
    return true;
}

std::string ModelPath(const PrinterOptions& options) {
    return Absolute(options.model.empty() ? SampleFile("TESSA3.DAT") : options.model);
}

std::string Where(const std::string& script, int line, const std::string& message) {
    return line == 0 ? message : script + ":" + std::to_string(line) + ": " + message;
}

// Later settings win over earlier ones for the same field. At the first failure the earlier ones
// are already written, so the record is half changed and the caller should drop it, as
// ApplicationDevmode does.
std::string ApplySettings(const std::vector<FieldSetting>& settings, const std::string& script,
                          std::vector<uint8_t>* devmode) {
    for (const FieldSetting& setting : settings) {
        const std::string wrong = ApplySetting(setting, devmode);
        if (!wrong.empty()) {
            return Where(script, setting.line, setting.line == 0 ? "--set " + setting.field.name + ": " + wrong : wrong);
        }
    }
    return {};
}

namespace {

// DefaultDevmode, and when it makes none, why (with the model file's name).
std::vector<uint8_t> DefaultDevmodeOrWhy(const std::u16string& modelFile, const std::u16string& printer,
                                         const std::u16string& computer, std::string* why) {
    const std::string file = standin::Utf16ToUtf8(modelFile);
    ModelData* model = CompileModelDescription(reinterpret_cast<const WCHAR*>(modelFile.c_str()));
    if (model == nullptr) {
        *why = "cannot read the model description " + file + " for the device mode's defaults";
        return {};
    }
    // Zeroed first, so that a field the defaults do not set reads as 0 in the record.
    DriverDevmode devmode{};
    const BOOL made = SetDefaultDevmode(&devmode, reinterpret_cast<const WCHAR*>(printer.c_str()), model,
                                        DefaultPaperIsA4());
    // Read before the model is released, as that call could change the last error. The release
    // comes before the result is tested, so the model is freed on success and failure alike.
    const DWORD error = GetLastError();
    ReleaseModelData(model);
    if (!made) {
        *why = "cannot build the driver's default device mode from the model description " + file +
               " (last error " + std::to_string(error) + ")";
        return {};
    }
    // Done after the defaults are built, so that the given computer name is the one that stays.
    // The bound is in characters, not bytes.
    CopyWideBounded(devmode.Private.ComputerName, reinterpret_cast<const WCHAR*>(computer.c_str()),
                    sizeof(devmode.Private.ComputerName) / sizeof(WCHAR));
    std::vector<uint8_t> bytes(sizeof(devmode));
    std::memcpy(bytes.data(), &devmode, sizeof(devmode));
    return bytes;
}

}  // namespace

// For callers that need no reason: an empty result is the only sign of failure.
std::vector<uint8_t> DefaultDevmode(const std::u16string& modelFile, const std::u16string& printer,
                                    const std::u16string& computer) {
    std::string why;
    return DefaultDevmodeOrWhy(modelFile, printer, computer, &why);
}

// `failure` means no device mode could be had, from the file or from the defaults; `wrong` means
// one was had but a setting did not fit it. In both cases the device mode comes back empty, so no
// partly read or partly changed record reaches a job.
DevmodeOutcome ApplicationDevmode(const PrinterOptions& options, const std::u16string& computer,
                                  const std::string& model, const std::vector<FieldSetting>& settings,
                                  const std::string& settingsFile, DevmodeCheck check) {
    DevmodeOutcome outcome;
    std::vector<uint8_t>& devmode = outcome.devmode;
    if (!options.devmodeFile.empty()) {
        const std::string path = Absolute(options.devmodeFile);
        std::string reason;
        if (!ReadWholeFile(path, &devmode, &reason)) {
            outcome.failure = "cannot read the device mode " + path + ": " + reason;
            devmode.clear();
            return outcome;
        }
        const std::string refused = check(devmode);
        // `check` has run even for an empty file and must cope with one; the plain message about
        // emptiness then takes precedence over its answer.
        if (!refused.empty() || devmode.empty()) {
            outcome.failure = path + ": " + (devmode.empty() ? std::string("the device mode file is empty") : refused);
            devmode.clear();
            return outcome;
        }
        outcome.described = path + " (" + std::to_string(devmode.size()) + " bytes)";
    } else {
        // An application always gets a device mode from the settings side: a job without
        // one would print with other settings than the user's.
        std::string why;
        devmode = DefaultDevmodeOrWhy(standin::Utf8ToUtf16(model), standin::Utf8ToUtf16(options.printer), computer,
                                      &why);
        if (devmode.empty()) {
            outcome.failure = why;
            return outcome;
        }
        outcome.described = "the driver's defaults";
    }
    const size_t count = settings.size();
    if (count == 0) return outcome;
    outcome.wrong = ApplySettings(settings, settingsFile, &devmode);
    outcome.described += " with " + std::to_string(count) + (count == 1 ? " setting" : " settings");
    // The settings before the failing one are already in the record, so it is dropped as a whole.
    if (!outcome.wrong.empty()) devmode.clear();
    return outcome;
}

// The model path is passed separately because options.model may be empty, while ModelPath puts the
// sample's path in its place.
standin::spooler::PrinterSetup PrinterSetupOf(const PrinterOptions& options, const std::string& model) {
    standin::spooler::PrinterSetup setup;
    setup.name = standin::Utf8ToUtf16(options.printer);
    setup.port = standin::Utf8ToUtf16(options.port);
    setup.dataFile = standin::Utf8ToUtf16(model);
    return setup;
}

// On success the store stays open and closing it is left to the caller; a failure after the
// opening closes it here. The device-mode settings in `values` are not used here, as they go
// through ApplicationDevmode.
std::string SetUpPrinter(const PrinterOptions& options, const standin::spooler::PrinterSetup& setup,
                         const PrinterValues& values) {
    if (!standin::spooler::OpenStore(options.store)) return "cannot open the spooler store " + options.store;
    if (!standin::spooler::AddPrinter(setup)) {
        standin::spooler::CloseStore();
        return "cannot add the printer " + options.printer + " to the spooler store";
    }
    // The values are stored under the printer's name, so the printer has to be added first.
    for (const DataValue& value : values.data) {
        if (!standin::spooler::WriteValue(setup.name, value.name, value.type, value.bytes)) {
            standin::spooler::CloseStore();
            return "cannot store the printer data value " + standin::Utf16ToUtf8(value.name);
        }
    }
    // Set last, so a failed setup leaves the computer name as it was.
    standin::SetComputerName(values.computer);
    return {};
}

}  // namespace qeltool
