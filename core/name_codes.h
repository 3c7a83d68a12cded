// Lookup tables of {name, code} pairs, shared by the model description reader's keyword
// table and the printer's font-name table.
#pragma once

#include <cstdint>

// A {name, code} pair of a lookup table; a table ends with an entry whose Name is null.
struct NameCodeEntry {
    const char* Name;
    uint32_t Code;
};

// The code of the entry whose name equals `name` byte for byte; 0 when absent.
uint32_t LookupNameCode(const char* name, const NameCodeEntry* table);
