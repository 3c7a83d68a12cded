// How the tools report: the exit statuses, the messages of a failed run or of a wrong
// command line (each prefixed with the program's name), and the names of the values the
// engine's and the spooler's records carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

namespace qeltool {

// Exit statuses: the run failed, or the command line (or a file it names) was wrong.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The name the messages begin with ("qelprint: ..."); set once at the start of main.
void SetProgramName(const char* name);

// Prints the failure of the run to stderr after what stdout holds; gives kExitFailed.
int Fail(const std::string& message);
// Prints what is wrong with a value of the command line or a file it names, without the
// usage; gives kExitUsage.
int Wrong(const std::string& message);
// Prints a command-line error with the usage; gives kExitUsage.
int UsageError(const std::string& message, const std::string& usage);

// A value by name, as the records' fields and the last errors are shown.
struct IndexName {
    ULONG index;
    const char* name;
};

// A flag bit by name.
struct FlagName {
    ULONG bit;
    const char* name;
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
std::string FlagNames(const FlagName* table, size_t count, ULONG word);
template <size_t N>
std::string FlagNames(const FlagName (&table)[N], ULONG word) {
    return FlagNames(table, N, word);
}

// A last-error value with its name when it is one a failing library is likely to leave:
// "87 (ERROR_INVALID_PARAMETER)", or the number alone.
std::string ErrorText(DWORD error);

// A UTF-16 field of a record, up to its NUL or its end, as UTF-8.
std::string FieldText(const char16_t* text, size_t limit);

}  // namespace qeltool
