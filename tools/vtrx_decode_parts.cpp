// The decoder's shared parts: decoding outcomes, hex and number texts, field adders.
#include "tools/vtrx_decode_parts.h"

#include <cstdio>
#include <utility>

namespace vtrx::decoding {

// The bytes are the command the decoder filled in.
Attempt Decoded() { return {Match::Decoded, {}}; }
// The bytes are not this command; decoding resumes further on.
Attempt NoCommand(std::string reason) { return {Match::NoCommand, std::move(reason)}; }

// A command whose bytes run past the end of the input.
Attempt Truncated(std::string_view what, size_t need, size_t left) {
    return {Match::Truncated, std::string(what) + " needs " + std::to_string(need) + " bytes, " +
                                   std::to_string(left) + " left"};
}

// Checks that the command's bytes are all there.
std::optional<Attempt> Need(const Input& in, size_t at, size_t n, std::string_view what) {
    if (in.Has(at, n)) return std::nullopt;
    return Truncated(what, n, in.Left(at));
}

// Two upper-case hex digits of a byte.
std::string HexByte(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof(text), "%02X", value & 0xFF);
    return text;
}

// "0x" and four hex digits of a 16-bit value.
std::string Hex16(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%04X", value & 0xFFFF);
    return text;
}

// The bytes as hex pairs separated by spaces, at most `limit` of them, then "...".
std::string HexBytes(std::span<const uint8_t> bytes, size_t limit) {
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        if (i != 0) text += ' ';
        text += HexByte(bytes[i]);
    }
    if (bytes.size() > limit) text += " ...";
    return text;
}

// The bytes as hex pairs without separators.
std::string HexRun(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t byte : bytes) text += HexByte(byte);
    return text;
}

// The bytes as they stand, as a string.
std::string Text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Field adders: a decimal number, a byte in hex, a 16-bit value in hex, a text.
void AddNumber(Command& out, std::string name, int64_t value) {
    out.fields.push_back({std::move(name), std::to_string(value), value});
}

void AddByteHex(Command& out, std::string name, uint32_t value) {
    out.fields.push_back({std::move(name), HexByte(value), value & 0xFF});
}

void AddHex16(Command& out, std::string name, uint32_t value) {
    out.fields.push_back({std::move(name), Hex16(value), value & 0xFFFF});
}

void AddText(Command& out, std::string name, std::string value) {
    out.fields.push_back({std::move(name), std::move(value), std::nullopt});
}

// Adds a problem to the command's note (several are joined with "; ").
void AddProblem(Command& out, const std::string& problem) {
    if (!out.problem.empty()) out.problem += "; ";
    out.problem += problem;
}

// Fills the command's identity once a decoder has matched.
void Name(Command& out, CommandKind kind, std::string mnemonic, size_t length) {
    out.kind = kind;
    out.mnemonic = std::move(mnemonic);
    out.length = length;
}

// A decimal integer of at most 18 digits with an optional leading '-'.
std::optional<int64_t> ParseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// The text split at every ','; an empty text gives no parts.
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace vtrx::decoding
