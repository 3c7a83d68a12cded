// Lookup of a name in a {name, code} table.
#include "core/name_codes.h"

#include <cstring>

// Exact, case-sensitive lookup; the first match wins.
uint32_t LookupNameCode(const char* name, const NameCodeEntry* table) {
    if (name == nullptr || table == nullptr) return 0;
    for (const NameCodeEntry* entry = table; entry->Name != nullptr; ++entry) {
        if (std::strcmp(entry->Name, name) == 0) return entry->Code;
    }
    return 0;
}
