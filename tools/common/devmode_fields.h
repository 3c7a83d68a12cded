// The driver's device-mode record by field name, for the tools that change a device mode
// from their command line or from a page script: the table of fields (NT 4.0 layout,
// the private part after the public part), a value parsed for a field, and a setting
// written into a whole record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qeltool {

enum class FieldKind {
    Unsigned,  // a little-endian unsigned number of 1, 2 or 4 bytes
    Signed,    // a little-endian signed number of 2 or 4 bytes
    Text8,     // 8-bit text, NUL-terminated within the field
    Text16,    // UTF-16 text, NUL-terminated within the field
};

// A named bit of a flag field.
struct BitName {
    const char* name;
    uint32_t bit;
};

// A field of the driver's device-mode record (NT 4.0 layout). Public fields lie at their
// offset from the record's start, private fields at their offset from dmSize, as the
// private part follows the public part whatever its size.
struct FieldPlace {
    std::string name;  // as written, "dmCopies" or "Offsets[1]"
    bool inPrivate = false;
    uint32_t offset = 0;
    uint32_t size = 0;  // bytes
    FieldKind kind = FieldKind::Unsigned;
    // Bits by name (Flags, Flags2, OverlayFlags); null for fields without names.
    const BitName* bits = nullptr;
    size_t bitCount = 0;
};

// Finds a field by its name (case-sensitive); an element of an array field is named
// with its index, "Offsets[0]". False for an unknown name or an index out of range.
bool FindField(std::string_view name, FieldPlace* out);

// Every field name the table knows, arrays with their first element ("Offsets[0]").
std::vector<std::string> FieldNames();

// One setting: a field and its new value. A number or text replaces the field's bytes;
// "+Name"/"-Name" words set and clear named bits and keep the others.
struct FieldSetting {
    FieldPlace field;
    std::vector<uint8_t> bytes;  // the field's new bytes (size bytes), unless bit words
    bool bitEdit = false;
    uint32_t setBits = 0;
    uint32_t clearBits = 0;
    int line = 0;  // the script line it came from; 0 for the command line
};

// Parses a value for a field: decimal (a leading '-' for negative numbers) or 0x hex for
// numbers, the words' text for text fields (a quoted word keeps its spaces), "+Name" and
// "-Name" words for named bits. Empty, or what is wrong with it.
std::string ParseSetting(std::string_view field, const std::vector<std::string>& valueWords, FieldSetting* out);

// Writes a setting into a whole device-mode record (public part, then the private part
// at dmSize). Empty, or why the record has no room for the field.
std::string ApplySetting(const FieldSetting& setting, std::vector<uint8_t>* devmode);

// Parses a number as the scripts and command lines write them (decimal with an optional '-', or 0x hex)
// within [low, high]. False when it is not such a number or lies outside.
bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t* out);

// UTF-8 text as UTF-16; false for a malformed sequence, an overlong form or a surrogate.
bool Utf16OfUtf8(std::string_view text, std::u16string* out);

// Stores the low `size` bytes of a value, least significant first, as the device mode
// and the escapes' records hold numbers.
void StoreLittle(uint8_t* at, size_t size, uint64_t value);

}  // namespace qeltool
