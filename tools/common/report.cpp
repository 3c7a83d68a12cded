// The tools' reports: messages with the program's name, and values by name.
#include "tools/common/report.h"

#include <cstdio>

#include "platform/base/paths.h"
#include "platform/spooler/winspool.h"

namespace qeltool {

namespace {

// Only the pointer is kept, so the string given to SetProgramName has to live as long as messages
// may be printed. Until that call the messages begin with "qeltool".
const char* programName = "qeltool";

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

// The message on stderr after what stdout holds, and the status to exit with.
int Report(const std::string& message, int status) {
    // stdout may be buffered while stderr is usually not. Without this flush the message could
    // land ahead of report text printed earlier when both go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
    return status;
}

}  // namespace

void SetProgramName(const char* name) { programName = name; }

int Fail(const std::string& message) { return Report(message, kExitFailed); }

int Wrong(const std::string& message) { return Report(message, kExitUsage); }

int UsageError(const std::string& message, const std::string& usage) {
    // The usage follows the message line exactly as given, so it has to bring its own final
    // newline.
    std::fprintf(stderr, "%s: %s\n%s", programName, message.c_str(), usage.c_str());
    return kExitUsage;
}

std::string FlagNames(const FlagName* table, size_t count, ULONG word) {
    std::string text;
    ULONG rest = word;
    for (size_t i = 0; i < count; ++i) {
        const FlagName& entry = table[i];
        if ((word & entry.bit) == 0) continue;
        text += (text.empty() ? "" : " | ") + std::string(entry.name);
        // Clearing each named bit leaves in `rest` just the bits no entry names. With entries A
        // for 1 and B for 4, the word 0x15 gives "A | B | 0x10".
        rest &= ~entry.bit;
    }
    // An empty text with no rest means the word was zero, and it is written "0x0" so that the
    // result is not blank.
    if (rest != 0 || text.empty()) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "0x%X", static_cast<unsigned>(rest));
        text += (text.empty() ? "" : " | ") + std::string(hex);
    }
    return text;
}

std::string ErrorText(DWORD error) {
    const char* name = NameOf(kErrorNames, error);
    return std::to_string(error) + (name != nullptr ? " (" + std::string(name) + ")" : "");
}

std::string FieldText(const char16_t* text, size_t limit) {
    // The limit is tested before the unit is read, so a field filled to its end without a NUL is
    // not read past.
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return standin::Utf16ToUtf8(std::u16string(text, n));
}

}  // namespace qeltool
