// The records of a decoded VTRX stream: one per command, with its offset, length,
// mnemonic and named fields, and the image bits decoded back from their coding. Their
// member functions are the decoder's (vtrx_decoder.cpp); the decoder's command families
// fill them in (vtrx_decode_parts.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtrx {

// The printer's interpretation state: the same byte means different things in the two.
enum class PrinterMode : uint8_t {
    Character,  // after FS "Z" (and at the start): job, page and set-up commands
    Graphics,   // after FS "Y": byte-coded commands and text-form path commands
};

// The family a record belongs to; the summary counts by it.
enum class CommandKind : uint8_t {
    Pjl,          // ESC "%-12345X" and "@PJL ..." lines
    TextForm,     // FS / ESC commands with ASCII parameters, counted blocks
    Eject,        // CR FF
    OverlayData,  // the form-overlay bytes between FS "u1,1." and FS "U"
    Path,         // text-form path commands of graphics mode ("NP;", "MA x,y;", ...)
    ByteCoded,    // byte-coded graphics, text and glyph-download commands
    Image,        // F2 / F4 images
    Undecodable,  // bytes that fit no command
};

// One decoded field; number is set when the field is a single number.
struct Field {
    std::string name;
    std::string value;
    std::optional<int64_t> number;
};

// Image kinds (fourth byte of F2 / F4).
inline constexpr uint8_t kRawRows = 0x00;
inline constexpr uint8_t kGlyphStrips = 0x10;
inline constexpr uint8_t kCodedRows = 0x20;

// The bits of an image or glyph download, decoded back from their coding so that they can
// be painted: rows top-down, bytesPerRow bytes each, most significant bit leftmost,
// 1 = black (the printer's sense).
struct RasterImage {
    uint8_t opcode = 0;  // F2, F4, or C0 / C1 for a glyph download
    uint8_t kind = 0;    // kRawRows, kCodedRows or kGlyphStrips
    uint32_t width = 0;  // dots (strip images: the padded strip width)
    uint32_t height = 0;
    uint32_t destWidth = 0;  // F4: the size the printer scales to; else width, height
    uint32_t destHeight = 0;
    uint32_t dataLength = 0;
    uint32_t bytesPerRow = 0;
    uint32_t rowsDecoded = 0;
    bool complete = false;   // every row decoded and every length agrees
    bool bitsKept = true;   // false for an image too large to keep (rows still checked)
    std::vector<uint8_t> bits;  // rowsDecoded x bytesPerRow

    // Whether the dot at (x, y) is black; false outside the decoded rows.
    bool Black(uint32_t x, uint32_t y) const;
};

// One command (or one run of undecodable bytes).
struct Command {
    size_t offset = 0;
    size_t length = 0;
    CommandKind kind = CommandKind::Undecodable;
    PrinterMode mode = PrinterMode::Character;  // in force when the command was read
    std::string mnemonic;
    std::vector<Field> fields;
    std::string problem;  // empty when the command passed its checks
    std::optional<RasterImage> image;
    // Overlay data only: its bytes decoded as a VTRX stream of their own (the form's
    // drawing), offsets in the whole stream; undecodable runs for bytes that are not VTRX.
    std::vector<Command> inner;

    // The field of that name, or null.
    const Field* Find(std::string_view name) const;
    // The field's text, "" when there is none.
    std::string Value(std::string_view name) const;
    // The field's number, or nothing.
    std::optional<int64_t> Number(std::string_view name) const;
};

}  // namespace vtrx
