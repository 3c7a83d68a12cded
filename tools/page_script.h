// Page scripts of the job runner: a small text format of the statements of one print
// job (device-mode settings, pages, escapes; drawing statements come with the drawing
// calls), and device-mode fields by name, which the job runner's command line uses too.
//
// One statement a line; '#' outside a quoted text starts a comment; blank lines are
// skipped. The statements are looked up in one table of name -> parser (page_script.cpp),
// so a new statement is one parser and one row. A parsed script is plain data: the job
// runner turns it into the job player's steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace page_script {

// ---- device-mode fields by name ---------------------------------------------------------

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

// ---- the script -------------------------------------------------------------------------

// The escapes a script can send, by their numbers.
inline constexpr uint32_t kEscapeQuerySupport = 8;
inline constexpr uint32_t kEscapeSetCopyCount = 17;
inline constexpr uint32_t kEscapePassThrough = 19;
inline constexpr uint32_t kEscapeGetTechnology = 20;

enum class StepKind {
    StartPage,  // "page"
    EndPage,    // "endpage"
    Escape,     // "escape ..."
    Reset,      // the "set" statements between two pages: one device-mode change
    // The drawing statements add their kinds here, each with its parsed record in
    // ScriptStep; the job runner turns each into a drawing step of the job player.
};

struct ScriptStep {
    StepKind kind = StepKind::StartPage;
    int line = 0;
    // Escape: its number, input bytes and the size of the output buffer it is given.
    uint32_t escape = 0;
    std::vector<uint8_t> input{};
    uint32_t outputSize = 0;
    // Reset: the settings of the new device mode, applied to the current one.
    std::vector<FieldSetting> settings{};
};

struct Script {
    std::vector<FieldSetting> jobSettings;  // "set" before the first page
    std::vector<ScriptStep> steps;
    int pages = 0;
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Parses a whole script. False with the line and what is wrong at the first error.
bool ParseScript(std::string_view text, Script* out, ScriptError* error);

// The statement names the table knows, in table order (for messages and help).
std::vector<std::string> StatementNames();

// Parses a number as the scripts write them (decimal with an optional '-', or 0x hex)
// within [low, high]. False when it is not such a number or lies outside.
bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t* out);

}  // namespace page_script
