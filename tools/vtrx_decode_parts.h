// The parts the decoder's command families share: the input and its bounds-checked reads,
// how far one decoding attempt got, the state carried from one command to the next, the
// field adders of the records, and each family's entry point for the decoding loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vtrx_records.h"

namespace vtrx::decoding {

inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kFs = 0x1C;
inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kLf = 0x0A;
inline constexpr uint8_t kFf = 0x0C;

// How far a decoder got with the bytes at its position.
enum class Match { Decoded, NoCommand, Truncated };

struct Attempt {
    Match match;
    std::string reason;  // why the bytes are not (or not wholly) a command
};

// What the decoder carries from one command to the next.
struct DecoderState {
    PrinterMode mode = PrinterMode::Character;
    bool overlayDataNext = false;  // FS "u1,1." was read: the overlay's bytes follow
    uint32_t codeBytes = 2;         // bytes of a character code: 1 after CA, 2 after CB
    bool downloadedFont = false;    // the font selected last is a downloaded glyph font
};

// Bounds-checked big-endian reads from the input.
class Input {
public:
    explicit Input(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    // Whether n bytes from `at` lie inside the input.
    bool Has(size_t at, size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
    size_t Left(size_t at) const { return at <= bytes_.size() ? bytes_.size() - at : 0; }
    // Reads below are made only after Has() said yes.
    uint8_t U8(size_t at) const { return bytes_[at]; }
    int8_t I8(size_t at) const { return static_cast<int8_t>(bytes_[at]); }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1]); }
    int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(size_t at) const { return static_cast<uint32_t>(U16(at)) << 16 | U16(at + 2); }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    std::span<const uint8_t> Slice(size_t at, size_t n) const { return bytes_.subspan(at, n); }

private:
    std::span<const uint8_t> bytes_;
};

// The bytes are the command the decoder filled in.
Attempt Decoded();
// The bytes are not this command; decoding resumes further on.
Attempt NoCommand(std::string reason);
// A command whose bytes run past the end of the input.
Attempt Truncated(std::string_view what, size_t need, size_t left);
// Checks that n bytes of the command from `at` are all there.
std::optional<Attempt> Need(const Input& in, size_t at, size_t n, std::string_view what);

// Two upper-case hex digits of a byte.
std::string HexByte(uint32_t value);
// "0x" and four hex digits of a 16-bit value.
std::string Hex16(uint32_t value);
// The bytes as hex pairs separated by spaces, at most `limit` of them, then "...".
std::string HexBytes(std::span<const uint8_t> bytes, size_t limit);
// The bytes as hex pairs without separators.
std::string HexRun(std::span<const uint8_t> bytes);
// The bytes as they stand, as a string.
std::string Text(std::span<const uint8_t> bytes);

// Field adders: a decimal number, a byte in hex, a 16-bit value in hex, a text.
void AddNumber(Command& out, std::string name, int64_t value);
void AddByteHex(Command& out, std::string name, uint32_t value);
void AddHex16(Command& out, std::string name, uint32_t value);
void AddText(Command& out, std::string name, std::string value);
// Adds a problem to the command's note (several are joined with "; ").
void AddProblem(Command& out, const std::string& problem);
// Fills the command's identity once a decoder has matched.
void Name(Command& out, CommandKind kind, std::string mnemonic, size_t length);

// A decimal integer of at most 18 digits with an optional leading '-'.
std::optional<int64_t> ParseInteger(std::string_view text);
// The text split at every ','; an empty text gives no parts.
std::vector<std::string_view> SplitCommas(std::string_view text);

// Classes of ASCII bytes.
inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
inline bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
inline bool IsLetter(uint8_t c) { return IsUpper(c) || (c >= 'a' && c <= 'z'); }

// ---- the command families (each file of the decoder has one) -----------------------------
// Each decoder is handed the position of the command's first byte and fills `out` only
// as far as the bytes fit its layout.

// Character mode (vtrx_character_mode.cpp): ESC and FS commands, PJL lines, ejects, and
// the form overlay's bytes after FS "u1,1.".
Attempt DecodeEscape(const Input& in, size_t at, DecoderState& state, Command& out);
Attempt DecodeFs(const Input& in, size_t at, DecoderState& state, Command& out);
Attempt DecodePjlLine(const Input& in, size_t at, Command& out);
Attempt DecodeEject(const Input& in, size_t at, Command& out);
Attempt DecodeOverlayData(const Input& in, size_t at, Command& out);

// Text-form path commands of graphics mode (vtrx_paths.cpp).
Attempt DecodePathText(const Input& in, size_t at, Command& out);

// Byte-coded commands of graphics mode (vtrx_opcodes.cpp).
Attempt DecodeByteCoded(const Input& in, size_t at, DecoderState& state, Command& out);
// Whether a byte is the opcode of a byte-coded command.
bool IsOpcode(uint8_t byte);

// Images (vtrx_images.cpp): the F2 / F4 commands, and the image data of those and of the
// glyph downloads decoded back into rows.
Attempt DecodeImageCommand(const Input& in, size_t at, Command& out);
// Glyph strips: sets the image's width and height from their head. The problem found,
// "" when none.
std::string DecodeGlyphStrips(std::span<const uint8_t> data, RasterImage& image);

}  // namespace vtrx::decoding
