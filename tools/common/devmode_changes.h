// The fields that differ between two device-mode records, by name, with
// each value as the field table writes it: what a tool reports when a library uses
// other values than it was handed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/devmode_fields.h"

namespace qeltool {

// A field's value as the scripts write it: a number (signed fields with their sign,
// flag fields in hex), or a quoted text.
std::string FieldValueText(const FieldPlace& field, const uint8_t* at);

struct FieldChange {
    std::string name;
    std::string before;
    std::string after;
};

// The fields named in `names` (each once, in that order) whose bytes differ between two
// records, each private field at its record's own dmSize; a field either record has no
// room for is left out.
std::vector<FieldChange> ChangedFields(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                       const std::vector<std::string>& names);

}  // namespace qeltool
