// Decoder of the VTRX command stream: every command the graphics library writes, read
// back into records. Each decoder checks its bytes against the input's end before it
// reads them; a command that fits no layout leaves its bytes to the resynchronising loop
// at the bottom, which reports them as undecodable and resumes at the next byte that
// starts a command.
#include "tools/vtrx_decoder.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <variant>

namespace vtrx {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kFs = 0x1C;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kFf = 0x0C;

// Longest parameter text of a text-form command of character mode; the writer refuses
// numeric lists beyond 254 characters, and no command the driver writes comes near it.
constexpr size_t kMaxParameterText = 254;
// Longest PJL line; the job name and panel texts keep real lines far shorter.
constexpr size_t kMaxPjlLine = 1024;
// Longest parameter text of a text-form path command: a 65535-point polyline fits.
constexpr size_t kMaxPathText = size_t{1} << 24;
// Most digits of a counted command's byte count.
constexpr size_t kMaxCountDigits = 6;
// Most lines of a printer-agent or accounting block.
constexpr size_t kMaxBlockLines = 32;
// Largest decoded image kept in a record (an A3 page at 600 dpi is under 9 MiB).
constexpr size_t kMaxKeptImageBytes = size_t{64} << 20;
// Longest row a coded image may have: a 16-bit width in dots needs 8192 bytes; longer
// rows are allowed for sources wider than the image, up to this bound.
constexpr size_t kMaxCodedRowBytes = 65536;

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
Attempt Decoded() { return {Match::Decoded, {}}; }
// The bytes are not this command; decoding resumes further on.
Attempt NoCommand(std::string reason) { return {Match::NoCommand, std::move(reason)}; }

// A command whose bytes run past the end of the input.
Attempt Truncated(std::string_view what, size_t need, size_t left) {
    return {Match::Truncated, std::string(what) + " needs " + std::to_string(need) + " bytes, " +
                                   std::to_string(left) + " left"};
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

// Classes of ASCII bytes.
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLetter(uint8_t c) { return IsUpper(c) || (c >= 'a' && c <= 'z'); }

// ---------------------------------------------------------------------------------------
// Character mode: PJL, FS and ESC commands, counted blocks, ejects, overlay data.

constexpr std::string_view kUel = "\x1b%-12345X";

// ESC "%-12345X": leaves the language for PJL.
Attempt DecodeUel(const Input& in, size_t at, DecoderState& state, Command& out) {
    const size_t left = in.Left(at);
    const size_t compare = std::min(left, kUel.size());
    for (size_t i = 0; i < compare; ++i) {
        if (in.U8(at + i) != static_cast<uint8_t>(kUel[i])) return NoCommand("ESC % is not ESC \"%-12345X\"");
    }
    if (left < kUel.size()) return Truncated("UEL", kUel.size(), left);
    Name(out, CommandKind::Pjl, "UEL", kUel.size());
    state.mode = PrinterMode::Character;
    return Decoded();
}

// An "@PJL ..." line up to its CR LF.
Attempt DecodePjlLine(const Input& in, size_t at, Command& out) {
    static constexpr std::string_view kPrefix = "@PJL";
    const size_t left = in.Left(at);
    for (size_t i = 0; i < kPrefix.size() && i < left; ++i) {
        if (in.U8(at + i) != static_cast<uint8_t>(kPrefix[i])) return NoCommand("'@' does not start \"@PJL\"");
    }
    for (size_t i = 0; i < kMaxPjlLine; ++i) {
        if (!in.Has(at + i, 1)) return Truncated("PJL line", i + 2, left);
        const uint8_t c = in.U8(at + i);
        if (c == kCr) {
            if (i < kPrefix.size()) break;
            if (!in.Has(at + i + 1, 1)) return Truncated("PJL line", i + 2, left);
            if (in.U8(at + i + 1) != kLf) return NoCommand("PJL line: CR without LF");
            Name(out, CommandKind::Pjl, "PJL", i + 2);
            AddText(out, "text", Text(in.Slice(at, i)));
            return Decoded();
        }
        if (c < 0x20 || c == 0x7F) return NoCommand("PJL line: control byte " + HexByte(c) + " before its CR LF");
    }
    return NoCommand("PJL line: no CR LF within " + std::to_string(kMaxPjlLine) + " bytes");
}

// CR FF: the sheet leaves the printer.
Attempt DecodeEject(const Input& in, size_t at, Command& out) {
    if (!in.Has(at, 2)) return Truncated("CR FF", 2, in.Left(at));
    if (in.U8(at + 1) != kFf) return NoCommand("CR not followed by FF");
    Name(out, CommandKind::Eject, "CR FF", 2);
    return Decoded();
}

// The form-overlay file's bytes, sent whole between FS "u1,1." and FS "U".
Attempt DecodeOverlayData(const Input& in, size_t at, Command& out) {
    size_t end = at;
    while (in.Has(end, 2) && !(in.U8(end) == kFs && in.U8(end + 1) == 'U')) ++end;
    const bool ended = in.Has(end, 2);
    if (!ended) end = in.size();
    Name(out, CommandKind::OverlayData, "overlay-data", end - at);
    AddNumber(out, "bytes", static_cast<int64_t>(end - at));
    const std::span<const uint8_t> data = in.Slice(at, end - at);
    const bool printable =
        data.size() <= 64 && std::all_of(data.begin(), data.end(), [](uint8_t c) { return c >= 0x20 && c < 0x7F; });
    if (printable) {
        AddText(out, "text", Text(data));
    } else {
        AddText(out, "data", HexBytes(data, 16));
    }
    if (!ended) AddProblem(out, "no FS \"U\" ends the overlay data");
    return Decoded();
}

// Fixed argument lengths of the ESC commands (the overlay settings may end a field early
// at a NUL, so the lengths are upper bounds).
struct EscapeForm {
    uint8_t letter;
    uint8_t minArgs;
    uint8_t maxArgs;
};

constexpr EscapeForm kEscapeForms[] = {
    {'c', 1, 1},  // ESC "c1" reset, ESC "c8"
    {'L', 0, 3},  // overlay settings from the form file
    {'/', 0, 3},
    {'T', 0, 2},
    {'E', 0, 0},  // print modes
    {'Q', 0, 0},
    {'H', 0, 0},
};

// Scans the parameters of a text-form command up to its '.'; the length of the text, or
// the attempt that says why there is none.
std::variant<size_t, Attempt> ScanDotted(const Input& in, size_t start, std::string_view what) {
    for (size_t i = 0; i <= kMaxParameterText; ++i) {
        if (!in.Has(start + i, 1)) return Truncated(what, 2 + i + 1, 2 + i);
        const uint8_t c = in.U8(start + i);
        if (c == '.') return i;
        if (c < 0x20 || c > 0x7E) return NoCommand(std::string(what) + ": byte " + HexByte(c) + " before its '.'");
    }
    return NoCommand(std::string(what) + ": no '.' within " + std::to_string(kMaxParameterText) + " bytes");
}

// ESC commands: UEL, the fixed forms above, or ESC, a letter and parameters up to '.'.
Attempt DecodeEscape(const Input& in, size_t at, DecoderState& state, Command& out) {
    if (!in.Has(at, 2)) return Truncated("ESC command", 2, in.Left(at));
    const uint8_t letter = in.U8(at + 1);
    if (letter == '%') return DecodeUel(in, at, state, out);
    const std::string mnemonic = std::string("ESC ") + static_cast<char>(letter);
    for (const EscapeForm& form : kEscapeForms) {
        if (form.letter != letter) continue;
        size_t args = 0;
        while (args < form.maxArgs && in.Has(at + 2 + args, 1)) {
            const uint8_t c = in.U8(at + 2 + args);
            if (c < 0x20 || c == 0x7F) break;
            ++args;
        }
        if (args < form.minArgs) {
            if (!in.Has(at + 2 + args, 1)) return Truncated(mnemonic, 2 + form.minArgs, in.Left(at));
            return NoCommand(mnemonic + " needs " + std::to_string(form.minArgs) + " argument bytes");
        }
        Name(out, CommandKind::TextForm, mnemonic, 2 + args);
        if (form.maxArgs != 0) AddText(out, "arg", Text(in.Slice(at + 2, args)));
        return Decoded();
    }
    if (!IsLetter(letter)) return NoCommand("ESC followed by " + HexByte(letter));
    const auto scanned = ScanDotted(in, at + 2, mnemonic);
    if (const Attempt* failed = std::get_if<Attempt>(&scanned)) return *failed;
    const size_t length = std::get<size_t>(scanned);
    Name(out, CommandKind::TextForm, mnemonic, 2 + length + 1);
    AddText(out, "params", Text(in.Slice(at + 2, length)));
    return Decoded();
}

// The paper part of FS "f" by its text, with the driver's paper code.
struct PaperText {
    std::string_view text;
    uint16_t code;
};

constexpr PaperText kPaperTexts[] = {
    {"LT", 1},     {"A3", 8},     {"A4", 9},     {"A5", 11},    {"B4", 12},    {"B5", 13},
    {"PC", 257},   {"A3A4", 258}, {"A3B4", 259}, {"B4A4", 260}, {"B4B5", 261}, {"A4B5", 262},
    {"A4A3", 263}, {"A4B4", 264}, {"B4A3", 265}, {"B5A4", 266}, {"B5B4", 267}, {"UPA4", 268},
    {"UPB5", 269}, {"LPB4", 270}, {"LPA4", 271}, {"UPPC", 272}, {"ENV4", 273},
};

// The user size tail ",a,b,1/10,m" of FS "f": a is the width for portrait, the length for
// landscape.
void DescribeUserSize(std::string_view tail, bool landscape, Command& out) {
    const std::vector<std::string_view> parts = SplitCommas(tail);
    std::optional<int64_t> first;
    std::optional<int64_t> second;
    if (parts.size() == 5 && parts[0].empty()) {
        first = ParseInteger(parts[1]);
        second = ParseInteger(parts[2]);
    }
    if (!first || !second || parts[3] != "1/10" || parts[4] != "m") {
        AddText(out, "size", std::string(tail));
        AddProblem(out, "user size is not \",width,length,1/10,m\"");
        return;
    }
    AddNumber(out, "width", landscape ? *second : *first);
    AddNumber(out, "length", landscape ? *first : *second);
    AddText(out, "unit", "1/10,m");
}

// FS "f": orientation letter, tray part, paper part.
void DescribePageSetup(std::string_view text, Command& out) {
    if (text.empty() || (text[0] != 'P' && text[0] != 'L')) {
        AddText(out, "params", std::string(text));
        AddProblem(out, "orientation is not 'P' or 'L'");
        return;
    }
    const bool landscape = text[0] == 'L';
    AddText(out, "orientation", std::string(1, text[0]));
    std::string_view rest = text.substr(1);
    if (rest.size() >= 2 && rest[0] == 'C' && IsDigit(static_cast<uint8_t>(rest[1]))) {
        const int tray = rest[1] - '0';
        out.fields.push_back({"tray", tray == 0 ? "auto" : std::to_string(tray), tray});
        rest.remove_prefix(2);
        if (tray == 0 && rest.empty()) return;  // "C0." stands alone; the paper follows in a second FS "f"
    } else if (rest.substr(0, 2) == "MP") {
        out.fields.push_back({"tray", "MP", 10});
        rest.remove_prefix(2);
    }
    if (rest.substr(0, 4) == "UNDF") {
        out.fields.push_back({"paper", "user", 274});
        DescribeUserSize(rest.substr(4), landscape, out);
        return;
    }
    if (!rest.empty() && rest[0] == ',') {
        out.fields.push_back({"paper", "user", 274});
        DescribeUserSize(rest, landscape, out);
        return;
    }
    for (const PaperText& paper : kPaperTexts) {
        if (paper.text == rest) {
            out.fields.push_back({"paper", std::string(rest), paper.code});
            return;
        }
    }
    AddText(out, "paper", std::string(rest));
    AddProblem(out, "unknown paper part \"" + std::string(rest) + "\"");
}

// FS "&" and FS "d": one number.
void DescribeValue(std::string_view text, Command& out) {
    if (const std::optional<int64_t> value = ParseInteger(text)) {
        AddNumber(out, "value", *value);
        return;
    }
    AddText(out, "value", std::string(text));
    AddProblem(out, "parameter is not a number");
}

// FS "c": the copy count first ("2." when the count changes), then the sheet list
// (",,0." at a sheet's first page, with the overlay's list after it).
void DescribeCopies(std::string_view text, Command& out) {
    const std::vector<std::string_view> parts = SplitCommas(text);
    const std::optional<int64_t> copies = parts.empty() ? std::nullopt : ParseInteger(parts[0]);
    if (copies) AddNumber(out, "copies", *copies);
    if (parts.size() != 1 || !copies) AddText(out, "params", std::string(text));
}

// Commands whose parameters are shown as written.
void DescribeParams(std::string_view text, Command& out) { AddText(out, "params", std::string(text)); }

// FS "u": registration of the form overlay.
struct OverlayAction {
    std::string_view params;
    std::string_view action;
};

constexpr OverlayAction kOverlayActions[] = {
    {"1,1", "start"},  // the overlay's bytes follow, up to FS "U"
    {"2,1,S", "use"},
    {"2,1,E", "end"},
};

// The FS commands of character mode that take parameters up to '.'.
struct TextFormCommand {
    uint8_t letter;
    void (*describe)(std::string_view text, Command& out);
};

constexpr TextFormCommand kTextFormCommands[] = {
    {'f', DescribePageSetup},  // orientation, tray, paper
    {'&', DescribeValue},      // "600." at the start, "0." at the end of a job
    {'d', DescribeValue},      // "240."
    {'c', DescribeCopies},     // copies, ",,0." and the overlay's list
    {'u', DescribeParams},     // overlay registration (action added below)
    {'p', DescribeParams},     // overlay settings
    {'<', DescribeParams},     // "1/240,i."
};

// FS digits: a command whose byte count precedes it; "zPAStart" blocks are the printer
// agent's and the accounting block, whose count is checked against their real length.
Attempt DecodeCounted(const Input& in, size_t at, Command& out) {
    size_t digits = 0;
    uint32_t count = 0;
    while (in.Has(at + 1 + digits, 1) && IsDigit(in.U8(at + 1 + digits))) {
        if (digits == kMaxCountDigits) return NoCommand("FS count has more than 6 digits");
        count = count * 10 + (in.U8(at + 1 + digits) - '0');
        ++digits;
    }
    const size_t body = at + 1 + digits;
    if (!in.Has(body, 1)) return Truncated("FS count", 1 + digits + count, in.Left(at));
    if (in.U8(body) == 'z') {
        static constexpr std::string_view kStart = "zPAStart\r\n";
        static constexpr std::string_view kEnd = "PAEnd";
        for (size_t i = 0; i < kStart.size(); ++i) {
            if (!in.Has(body + i, 1)) return Truncated("PA block", 1 + digits + count, in.Left(at));
            if (in.U8(body + i) != static_cast<uint8_t>(kStart[i])) return NoCommand("FS count 'z' is not \"zPAStart\"");
        }
        // Bytes of `out` are only kept when the block decodes.
        Name(out, CommandKind::TextForm, "FS agent", 0);
        AddNumber(out, "count", count);
        size_t line = body + kStart.size();
        for (size_t lines = 0; lines < kMaxBlockLines; ++lines) {
            size_t n = 0;
            for (;; ++n) {
                if (!in.Has(line + n, 1)) return Truncated("PA block", 1 + digits + count, in.Left(at));
                const uint8_t c = in.U8(line + n);
                if (c == kCr) break;
                if (c < 0x20 || c > 0x7E || n == kMaxParameterText) return NoCommand("PA block: a line is not text");
            }
            if (!in.Has(line + n + 1, 1)) return Truncated("PA block", 1 + digits + count, in.Left(at));
            if (in.U8(line + n + 1) != kLf) return NoCommand("PA block: CR without LF");
            const std::string text = Text(in.Slice(line, n));
            line += n + 2;
            if (text == kEnd) {
                out.length = line - at;
                const size_t real = line - body;
                if (real != count) {
                    AddProblem(out, "count " + std::to_string(count) + " but the block holds " +
                                        std::to_string(real) + " bytes");
                }
                return Decoded();
            }
            const size_t equals = text.find('=');
            if (equals == std::string::npos || equals == 0) {
                AddText(out, "line", text);
                AddProblem(out, "line \"" + text + "\" is not NAME=VALUE");
                continue;
            }
            const std::string key = text.substr(0, equals);
            const std::string value = text.substr(equals + 1);
            if (key == "PAGE") out.mnemonic = "FS accounting";
            out.fields.push_back({key, value, ParseInteger(value)});
        }
        return NoCommand("PA block: no \"PAEnd\" within 32 lines");
    }
    size_t n = 0;
    while (n < count) {
        if (!in.Has(body + n, 1)) return Truncated("FS count", 1 + digits + count, in.Left(at));
        const uint8_t c = in.U8(body + n);
        if (c < 0x20 || c == 0x7F) break;
        ++n;
    }
    if (n == 0 && count != 0) return NoCommand("FS count is followed by no text");
    Name(out, CommandKind::TextForm, "FS counted", 1 + digits + n);
    AddNumber(out, "count", count);
    AddText(out, "text", Text(in.Slice(body, n)));
    if (n != count) {
        AddProblem(out, "count " + std::to_string(count) + " but the text ends after " + std::to_string(n) + " bytes");
    }
    return Decoded();
}

// FS commands: mode switches, counted commands, FS "U", and FS letter parameters '.'.
Attempt DecodeFs(const Input& in, size_t at, DecoderState& state, Command& out) {
    if (!in.Has(at, 2)) return Truncated("FS command", 2, in.Left(at));
    const uint8_t letter = in.U8(at + 1);
    if (letter == 'Z' || letter == 'Y') {
        Name(out, CommandKind::TextForm, letter == 'Z' ? "FS Z" : "FS Y", 2);
        state.mode = letter == 'Z' ? PrinterMode::Character : PrinterMode::Graphics;
        return Decoded();
    }
    if (letter == 'U') {
        Name(out, CommandKind::TextForm, "FS U", 2);
        return Decoded();
    }
    if (IsDigit(letter)) return DecodeCounted(in, at, out);
    const std::string mnemonic = std::string("FS ") + static_cast<char>(letter);
    if (!IsLetter(letter) && letter != '&' && letter != '<') return NoCommand("FS followed by " + HexByte(letter));
    const auto scanned = ScanDotted(in, at + 2, mnemonic);
    if (const Attempt* failed = std::get_if<Attempt>(&scanned)) return *failed;
    const size_t length = std::get<size_t>(scanned);
    const std::string text = Text(in.Slice(at + 2, length));
    Name(out, CommandKind::TextForm, mnemonic, 2 + length + 1);
    const TextFormCommand* known = nullptr;
    for (const TextFormCommand& command : kTextFormCommands) {
        if (command.letter == letter) known = &command;
    }
    (known != nullptr ? known->describe : DescribeParams)(text, out);
    if (letter == 'u') {
        for (const OverlayAction& action : kOverlayActions) {
            if (action.params != text) continue;
            AddText(out, "action", std::string(action.action));
            if (action.action == "start") state.overlayDataNext = true;
        }
    }
    return Decoded();
}

// ---------------------------------------------------------------------------------------
// Graphics mode: text-form path commands.

struct PathForm {
    std::string_view mnemonic;
    uint32_t minParams;
    uint32_t maxParams;  // 0 with min 0: none; kAnyCount: no upper bound
    uint32_t multiple;    // the count must be a multiple of it
};

constexpr uint32_t kAnyCount = 0xFFFFFFFF;

constexpr PathForm kPathForms[] = {
    {"SU", 3, 3, 1},         // vector-mode set-up "SU1,600,0;"
    {"IP", 4, 4, 1},         // "IP0,0,608,608;"
    {"NP", 0, 0, 1},         // new path
    {"MA", 2, 2, 1},         // absolute move
    {"PR", 2, kAnyCount, 2},  // relative polyline
    {"BR", 6, kAnyCount, 6},  // relative Bezier segments
    {"CP", 0, 0, 1},         // close figure
    {"EP", 0, 0, 1},         // end of path
    {"ST", 0, 0, 1},         // stroke
    {"FL", 0, 1, 1},         // fill, winding ("FL1;" before "ST;")
    {"EF", 0, 1, 1},         // fill, alternate
};

// Pairs of numbers as "(a,b) (c,d)".
std::string PairList(const std::vector<int64_t>& values) {
    std::string text;
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
        if (!text.empty()) text += ' ';
        text += "(" + std::to_string(values[i]) + "," + std::to_string(values[i + 1]) + ")";
    }
    return text;
}

// Two upper-case letters, decimal parameters joined by ',', ended by ';'.
Attempt DecodePathText(const Input& in, size_t at, Command& out) {
    if (!in.Has(at, 2)) return Truncated("path command", 3, in.Left(at));
    const std::string mnemonic = Text(in.Slice(at, 2));
    if (!IsUpper(in.U8(at + 1))) return NoCommand("'" + mnemonic.substr(0, 1) + "' starts no path command");
    const PathForm* form = nullptr;
    for (const PathForm& candidate : kPathForms) {
        if (candidate.mnemonic == mnemonic) form = &candidate;
    }
    if (form == nullptr) return NoCommand("unknown path command \"" + mnemonic + "\"");
    size_t n = 0;
    for (;; ++n) {
        if (n > kMaxPathText) return NoCommand(mnemonic + ": no ';' ends it");
        if (!in.Has(at + 2 + n, 1)) return Truncated(mnemonic, 2 + n + 1, in.Left(at));
        const uint8_t c = in.U8(at + 2 + n);
        if (c == ';') break;
        if (!IsDigit(c) && c != ',' && c != '-') return NoCommand(mnemonic + ": byte " + HexByte(c) + " before its ';'");
    }
    const std::string params = Text(in.Slice(at + 2, n));
    std::vector<int64_t> values;
    bool numbers = true;
    for (std::string_view part : SplitCommas(params)) {
        const std::optional<int64_t> value = ParseInteger(part);
        numbers = numbers && value.has_value();
        values.push_back(value.value_or(0));
    }
    Name(out, CommandKind::Path, mnemonic, 2 + n + 1);
    const uint32_t count = static_cast<uint32_t>(values.size());
    if ((form->mnemonic == "FL" || form->mnemonic == "EF") && count == 1 && numbers && values[0] == 1) {
        out.mnemonic += "1";
        return Decoded();
    }
    if (!numbers) AddProblem(out, "parameter \"" + params + "\" holds a part that is not a number");
    if (count < form->minParams || count > form->maxParams || count % form->multiple != 0) {
        AddProblem(out, std::to_string(count) + " parameters do not fit " + mnemonic);
    }
    if (mnemonic == "MA" && count == 2) {
        AddNumber(out, "x", values[0]);
        AddNumber(out, "y", values[1]);
    } else if (mnemonic == "PR") {
        AddNumber(out, "points", count / 2);
        AddText(out, "steps", PairList(values));
    } else if (mnemonic == "BR") {
        AddNumber(out, "segments", count / 6);
        AddText(out, "params", params);
    } else if (!params.empty()) {
        AddText(out, "params", params);
    }
    return Decoded();
}

// ---------------------------------------------------------------------------------------
// Images: raw rows, row-delta coding, glyph strips.

// Reads the extension of a long row-code item: 0xFF bytes adding 255, then one byte.
std::optional<uint64_t> ReadExtension(std::span<const uint8_t> data, size_t& p) {
    uint64_t sum = 0;
    while (p < data.size()) {
        const uint8_t byte = data[p++];
        sum += byte;
        if (byte != 0xFF) return sum;
    }
    return std::nullopt;
}

// Decodes RowDeltaCompression rows into the image. The row length is that of the first
// row (the blt senders may code rows longer than the width needs); every later row must
// code as many bytes. Returns the problems found, "" when none.
std::string DecodeCodedRows(std::span<const uint8_t> data, RasterImage& image) {
    std::vector<uint8_t> seed;
    std::vector<uint8_t> row;
    size_t p = 0;
    uint32_t rows = 0;
    while (p < data.size()) {
        if (rows == image.height) {
            return "the code goes on for " + std::to_string(data.size() - p) + " bytes after the last of " +
                   std::to_string(image.height) + " rows";
        }
        const bool first = rows == 0;
        const std::string where = "row " + std::to_string(rows) + ": ";
        row.clear();
        for (;;) {
            if (p >= data.size()) return where + "the data ends before its end byte 80";
            const uint8_t item = data[p++];
            if (item == 0x80) break;
            uint64_t n = 0;
            enum { kCopy, kLiteral, kRepeat } action = kCopy;
            if (item >= 0x01 && item <= 0x3E) {
                n = item;
                action = kCopy;
            } else if (item >= 0x40 && item <= 0x7E) {
                n = item - 0x40u;
                action = kLiteral;
            } else if (item >= 0x81 && item <= 0xBE) {
                n = item - 0x80u;
                action = kRepeat;
            } else if (item == 0x3F || item == 0x7F || item == 0xBF) {
                const std::optional<uint64_t> extension = ReadExtension(data, p);
                if (!extension) return where + "the count of a long item runs past the data";
                n = 63 + *extension;
                action = item == 0x3F ? kCopy : (item == 0x7F ? kLiteral : kRepeat);
            } else {
                return where + "byte " + HexByte(item) + " is no row-code item";
            }
            const uint64_t limit = first ? kMaxCodedRowBytes : seed.size();
            if (row.size() + n > limit) {
                return where + "items code more than " + std::to_string(limit) + " bytes";
            }
            switch (action) {
            case kCopy:
                for (uint64_t i = 0; i < n; ++i) {
                    const size_t at = row.size();
                    row.push_back(at < seed.size() ? seed[at] : 0);
                }
                break;
            case kLiteral:
                if (n > data.size() - p) return where + "a literal runs past the data";
                row.insert(row.end(), data.begin() + static_cast<ptrdiff_t>(p),
                           data.begin() + static_cast<ptrdiff_t>(p + n));
                p += n;
                break;
            case kRepeat:
                if (p >= data.size()) return where + "a repeat has no byte to repeat";
                row.insert(row.end(), static_cast<size_t>(n), data[p++]);
                break;
            }
        }
        if (first) {
            image.bytesPerRow = static_cast<uint32_t>(row.size());
            image.bitsKept = static_cast<uint64_t>(image.bytesPerRow) * image.height <= kMaxKeptImageBytes;
        } else if (row.size() != seed.size()) {
            return where + "codes " + std::to_string(row.size()) + " bytes, the rows above " +
                   std::to_string(seed.size());
        }
        if (image.bitsKept) image.bits.insert(image.bits.end(), row.begin(), row.end());
        seed.swap(row);
        image.rowsDecoded = ++rows;
    }
    if (rows < image.height) {
        return "the data holds " + std::to_string(rows) + " of " + std::to_string(image.height) + " rows";
    }
    if (static_cast<uint64_t>(image.bytesPerRow) * 8 < image.width) {
        return "rows of " + std::to_string(image.bytesPerRow) + " bytes are too short for " +
               std::to_string(image.width) + " dots";
    }
    return {};
}

// Raw rows: H rows of L / H bytes.
std::string DecodeRawRows(std::span<const uint8_t> data, RasterImage& image) {
    if (data.size() % image.height != 0) {
        return std::to_string(data.size()) + " bytes are not " + std::to_string(image.height) +
               " rows of equal length";
    }
    image.bytesPerRow = static_cast<uint32_t>(data.size() / image.height);
    image.rowsDecoded = image.height;
    image.bitsKept = data.size() <= kMaxKeptImageBytes;
    if (image.bitsKept) image.bits.assign(data.begin(), data.end());
    if (static_cast<uint64_t>(image.bytesPerRow) * 8 < image.width) {
        return "rows of " + std::to_string(image.bytesPerRow) + " bytes are too short for " +
               std::to_string(image.width) + " dots";
    }
    return {};
}

// Big-endian loads inside image data whose size the caller has checked.
uint32_t LoadU32(std::span<const uint8_t> data, size_t at) {
    return static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
           static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
}

uint16_t LoadU16(std::span<const uint8_t> data, size_t at) {
    return static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
}

// Glyph strips: a head with the padded width and the height, one block per 16-dot strip
// with a row mask and the rows' 16-bit words (a row whose bit is clear repeats the row
// above). Sets the image's width and height from the head.
std::string DecodeGlyphStrips(std::span<const uint8_t> data, RasterImage& image) {
    if (data.size() < 8) return "glyph strips shorter than their 8-byte head";
    if (LoadU32(data, 0) != 0) return "glyph strips do not start with 00 00 00 00";
    const uint32_t padded = LoadU16(data, 4);
    const uint32_t height = LoadU16(data, 6);
    image.width = padded;
    image.height = height;
    if (padded % 16 != 0) return "strip width " + std::to_string(padded) + " is not whole strips of 16 dots";
    const uint32_t strips = padded / 16;
    const uint32_t maskWords = (height + 31) / 32;
    const uint64_t least = 8 + static_cast<uint64_t>(strips) * 4 * (1 + maskWords);
    if (data.size() < least) return "the strip positions and row masks run past the data";
    image.bytesPerRow = strips * 2;
    image.bitsKept = static_cast<uint64_t>(image.bytesPerRow) * height <= kMaxKeptImageBytes;
    if (image.bitsKept) image.bits.assign(static_cast<size_t>(image.bytesPerRow) * height, 0);
    // The blocks follow one another in strip order, each where the one before it ends;
    // holding them to that also bounds the work by the data's size.
    size_t end = 8 + static_cast<size_t>(strips) * 4;
    for (uint32_t s = 0; s < strips; ++s) {
        const std::string where = "strip " + std::to_string(s) + ": ";
        const uint64_t block = static_cast<uint64_t>(LoadU32(data, 8 + 4 * static_cast<size_t>(s))) * 4;
        if (block != end) {
            return where + "its block is at byte " + std::to_string(block) + ", not at byte " + std::to_string(end) +
                   " where the one before it ends";
        }
        if (data.size() - block < static_cast<uint64_t>(maskWords) * 4) return where + "its row mask runs past the data";
        const size_t masks = static_cast<size_t>(block);
        size_t words = masks + static_cast<size_t>(maskWords) * 4;
        size_t stored = 0;
        uint16_t word = 0;
        for (uint32_t r = 0; r < height; ++r) {
            const bool fresh = (LoadU32(data, masks + 4 * (r / 32)) >> (r % 32) & 1) != 0;
            if (r == 0 && !fresh) return where + "row 0 is not stored";
            if (fresh) {
                if (data.size() - words < 2) return where + "its words run past the data";
                word = LoadU16(data, words);
                words += 2;
                ++stored;
            }
            if (image.bitsKept) {
                const size_t at = static_cast<size_t>(r) * image.bytesPerRow + 2 * static_cast<size_t>(s);
                image.bits[at] = static_cast<uint8_t>(word >> 8);
                image.bits[at + 1] = static_cast<uint8_t>(word);
            }
        }
        if (stored % 2 != 0) {
            if (data.size() - words < 2) return where + "its padding word runs past the data";
            words += 2;
        }
        end = words;
    }
    image.rowsDecoded = height;
    if (end != data.size()) {
        return "the strips end at byte " + std::to_string(end) + " of " + std::to_string(data.size());
    }
    return {};
}

// The image's data decoded by its kind; the problem found, "" when none.
std::string DecodeImageData(std::span<const uint8_t> data, RasterImage& image) {
    image.dataLength = static_cast<uint32_t>(data.size());
    if (image.kind != kGlyphStrips && image.height == 0) {
        return data.empty() ? "an image of no rows" : "data for an image of no rows";
    }
    switch (image.kind) {
    case kRawRows:
        return DecodeRawRows(data, image);
    case kCodedRows:
        return DecodeCodedRows(data, image);
    default: {
        const uint32_t width = image.width;
        const uint32_t height = image.height;
        std::string problem = DecodeGlyphStrips(data, image);
        if (problem.empty() && (image.width != width || image.height != height)) {
            problem = "the strips hold " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                      " dots, the command says " + std::to_string(width) + " x " + std::to_string(height);
        }
        image.width = width;
        image.height = height;
        return problem;
    }
    }
}

// ---------------------------------------------------------------------------------------
// Graphics mode: byte-coded commands. Each decoder is handed the opcode's position.

using OpcodeDecoder = Attempt (*)(const Input& in, size_t at, DecoderState& state, Command& out,
                                  std::string_view field);

struct OpcodeForm {
    uint8_t opcode;
    std::string_view mnemonic;
    OpcodeDecoder decode;
    std::string_view field;  // the value's name for the shared layouts
};

// Checks that the command's bytes are all there.
std::optional<Attempt> Need(const Input& in, size_t at, size_t n, std::string_view what) {
    if (in.Has(at, n)) return std::nullopt;
    return Truncated(what, n, in.Left(at));
}

// The second byte of most commands is 00.
std::optional<Attempt> NeedZero(const Input& in, size_t at, size_t offset, const Command& out) {
    if (in.U8(at + offset) == 0) return std::nullopt;
    return NoCommand(out.mnemonic + ": byte " + std::to_string(offset) + " is " + HexByte(in.U8(at + offset)) +
                     ", not 00");
}

// One point: x u16, y u16 (two's complement).
std::string PointText(const Input& in, size_t at) {
    return "(" + std::to_string(in.I16(at)) + "," + std::to_string(in.I16(at + 2)) + ")";
}

// `count` points from `at` as "(x,y) (x,y)".
std::string PointList(const Input& in, size_t at, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) text += ' ';
        text += PointText(in, at + 4 * i);
    }
    return text;
}

// op 00 v16, v decimal: pen width, font sizes, escapement.
Attempt DecodeWordDecimal(const Input& in, size_t at, DecoderState&, Command& out, std::string_view field) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    out.length = 4;
    AddNumber(out, std::string(field), in.U16(at + 2));
    return Decoded();
}

// op 00 v16, v hex: font ids and character codes. CA and CB also set the width of the
// character codes that CD and CE carry.
Attempt DecodeWordHex(const Input& in, size_t at, DecoderState& state, Command& out, std::string_view field) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    out.length = 4;
    AddHex16(out, std::string(field), in.U16(at + 2));
    if (in.U8(at) == 0xCA) state.codeBytes = 1;
    if (in.U8(at) == 0xCB) state.codeBytes = 2;
    return Decoded();
}

// A0: define pattern 1, 8 x 8 (r 01 00 and eight rows) or 24 x 24 (03 01 01 and 72 bytes).
Attempt DecodePattern(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U8(at + 2) == 0x01 && in.U8(at + 3) == 0x00) {
        if (auto failed = Need(in, at, 12, out.mnemonic)) return *failed;
        out.length = 12;
        AddText(out, "size", "8x8");
        AddByteHex(out, "enlarge", in.U8(at + 1));
        AddText(out, "rows", HexRun(in.Slice(at + 4, 8)));
        return Decoded();
    }
    if (in.U8(at + 1) == 0x03 && in.U8(at + 2) == 0x01 && in.U8(at + 3) == 0x01) {
        if (auto failed = Need(in, at, 76, out.mnemonic)) return *failed;
        out.length = 76;
        AddText(out, "size", "24x24");
        AddText(out, "rows", HexRun(in.Slice(at + 4, 72)));
        return Decoded();
    }
    return NoCommand("A0 pattern: neither r 01 00 (8 x 8) nor 03 01 01 (24 x 24)");
}

// A2 / A3: pattern foreground or background ROP and shade.
Attempt DecodePatternShade(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    out.length = 4;
    AddByteHex(out, "rop", in.U8(at + 1));
    AddNumber(out, "shade", in.U16(at + 2));
    return Decoded();
}

// A4: select pattern 1.
Attempt DecodePatternSelect(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U8(at + 1) != 0 || in.U8(at + 2) != 1 || in.U8(at + 3) > 1) {
        return NoCommand("A4 pattern-select: not 00 01 00 or 00 01 01");
    }
    out.length = 4;
    AddText(out, "size", in.U8(at + 3) == 0 ? "8x8" : "24x24");
    return Decoded();
}

// Fill kinds of A5: 1 solid, 2..7 the engine's hatch styles.
constexpr std::string_view kFillKinds[] = {
    "solid", "horizontal", "vertical", "forward-diagonal", "backward-diagonal", "cross", "diagonal-cross",
};

// A5: fill shade or hatch.
Attempt DecodeFill(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t kind = in.U8(at + 1);
    if (kind < 1 || kind > std::size(kFillKinds)) return NoCommand("A5 fill: kind " + HexByte(kind) + " is not 1..7");
    out.length = 4;
    out.fields.push_back({"kind", std::string(kFillKinds[kind - 1]), kind});
    AddNumber(out, "shade1", in.U8(at + 2));
    AddNumber(out, "shade2", in.U8(at + 3));
    return Decoded();
}

// A6: ROP pair, A6 00 fg bg.
Attempt DecodeRop(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    out.length = 4;
    AddByteHex(out, "fg", in.U8(at + 2));
    AddByteHex(out, "bg", in.U8(at + 3));
    return Decoded();
}

// AB: define line style, 10 n 00 and n lengths.
Attempt DecodeStyleDefine(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U8(at + 1) != 0x10 || in.U8(at + 3) != 0) return NoCommand("AB style-define: not 10 n 00");
    const size_t count = in.U8(at + 2);
    if (auto failed = Need(in, at, 4 + 4 * count, out.mnemonic)) return *failed;
    out.length = 4 + 4 * count;
    AddNumber(out, "count", static_cast<int64_t>(count));
    std::string lengths;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) lengths += ',';
        lengths += std::to_string(in.U32(at + 4 + 4 * i));
    }
    AddText(out, "lengths", lengths);
    return Decoded();
}

// AC: select line style.
Attempt DecodeStyle(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t kind = in.U8(at + 1);
    out.length = 4;
    if (kind == 0x00 && in.U8(at + 2) == 0 && in.U8(at + 3) == 0) {
        AddText(out, "kind", "solid");
    } else if (kind == 0x01 && in.U8(at + 2) == 0x06 && in.U8(at + 3) == 0) {
        AddText(out, "kind", "alternate");
    } else if (kind == 0x10) {
        AddText(out, "kind", "defined");
        AddNumber(out, "k", in.U8(at + 2));
        AddNumber(out, "s", in.U8(at + 3));
    } else if (kind == 0x02) {
        // The printer's own style that the thick cell frame selects with AC 02 02 00.
        AddNumber(out, "kind", kind);
        AddNumber(out, "a", in.U8(at + 2));
        AddNumber(out, "b", in.U8(at + 3));
    } else {
        return NoCommand("AC style: not 00 00 00, 01 06 00, 02 a b or 10 k s");
    }
    return Decoded();
}

// AD: pen shade, 00 g 4F.
Attempt DecodePenShade(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    out.length = 4;
    AddNumber(out, "shade", in.U8(at + 2));
    if (in.U8(at + 3) != 0x4F) {
        AddByteHex(out, "end", in.U8(at + 3));
        AddProblem(out, "the pen shade does not end with 4F");
    }
    return Decoded();
}

// B0: joins and end caps, j and the miter value.
Attempt DecodeJoinCap(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    static constexpr std::string_view kJoins[] = {"round", "bevel", "miter"};
    static constexpr std::string_view kCaps[] = {"round", "square", "flat"};
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t j = in.U8(at + 1);
    if ((j & 0x0F) > 2 || (j >> 4) > 2) return NoCommand("B0 join-cap: byte " + HexByte(j) + " names no join and cap");
    out.length = 4;
    out.fields.push_back({"join", std::string(kJoins[j & 0x0F]), j & 0x0F});
    out.fields.push_back({"cap", std::string(kCaps[j >> 4]), j >> 4});
    AddNumber(out, "miter", in.U16(at + 2));
    return Decoded();
}

// B1: clip rectangle below 256 rows, h u8 w u16, at the current point.
Attempt DecodeClipShort(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    out.length = 4;
    AddNumber(out, "height", in.U8(at + 1));
    AddNumber(out, "width", in.U16(at + 2));
    return Decoded();
}

// B2: clip rectangle, 00 h u16 w u16 00 00.
Attempt DecodeClipLong(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 8, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    if (in.U16(at + 6) != 0) return NoCommand("B2 clip-rect: does not end with 00 00");
    out.length = 8;
    AddNumber(out, "height", in.U16(at + 2));
    AddNumber(out, "width", in.U16(at + 4));
    return Decoded();
}

// Subpaths of a polygon or clip path: per subpath 00 00 P and P points, then the closing
// unit 00 00 00 00; `units` is the count N of four-byte units. Adds the fields.
void DescribeSubpaths(const Input& in, size_t start, size_t units, Command& out) {
    size_t at = start;
    size_t left = units;
    size_t subpaths = 0;
    size_t points = 0;
    std::string path;
    while (left > 1) {
        if (in.U16(at) != 0) {
            AddProblem(out, "subpath " + std::to_string(subpaths) + " does not start with 00 00");
            break;
        }
        const size_t count = in.U16(at + 2);
        at += 4;
        --left;
        if (count > left - 1) {
            AddProblem(out, "subpath " + std::to_string(subpaths) + " holds " + std::to_string(count) +
                                " points, only " + std::to_string(left - 1) + " units are left");
            break;
        }
        if (!path.empty()) path += " | ";
        path += PointList(in, at, count);
        at += 4 * count;
        left -= count;
        points += count;
        ++subpaths;
    }
    AddNumber(out, "units", static_cast<int64_t>(units));
    AddNumber(out, "subpaths", static_cast<int64_t>(subpaths));
    AddNumber(out, "points", static_cast<int64_t>(points));
    AddText(out, "path", path);
    if (out.problem.empty() && (left != 1 || in.U32(at) != 0)) AddProblem(out, "the closing unit is not 00 00 00 00");
}

// B5 02: clip path.
Attempt DecodeClipPath(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U8(at + 1) != 0x02) return NoCommand("B5 is not followed by 02");
    const size_t units = in.U16(at + 2);
    if (auto failed = Need(in, at, 4 + 4 * units, out.mnemonic)) return *failed;
    out.length = 4 + 4 * units;
    if (units == 0) {
        AddNumber(out, "units", 0);
        AddProblem(out, "no closing unit");
        return Decoded();
    }
    DescribeSubpaths(in, at + 4, units, out);
    return Decoded();
}

// B6 / B7 / B8: moves, short x, short y and long.
Attempt DecodeMove(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    const uint8_t opcode = in.U8(at);
    const size_t length = opcode == 0xB8 ? 8 : 4;
    if (auto failed = Need(in, at, length, out.mnemonic)) return *failed;
    out.length = length;
    if (opcode == 0xB6) {
        AddNumber(out, "x", in.I8(at + 1));
        AddNumber(out, "y", in.I16(at + 2));
    } else if (opcode == 0xB7) {
        AddNumber(out, "x", in.I16(at + 2));
        AddNumber(out, "y", in.I8(at + 1));
    } else {
        if (auto failed = NeedZero(in, at, 1, out)) return *failed;
        AddNumber(out, "x", in.I16(at + 2));
        AddNumber(out, "y", in.I32(at + 4));
    }
    return Decoded();
}

// BC 21 00 00: reset of the printer's download memory.
Attempt DecodeGlyphReset(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U8(at + 1) != 0x21 || in.U16(at + 2) != 0) return NoCommand("BC is not BC 21 00 00");
    out.length = 4;
    return Decoded();
}

// BD: text shade, 00 g 00.
Attempt DecodeTextShade(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    if (auto failed = NeedZero(in, at, 3, out)) return *failed;
    out.length = 4;
    AddNumber(out, "shade", in.U8(at + 2));
    return Decoded();
}

// C0 / C1: glyph download, 20 bytes of head and the glyph strips.
Attempt DecodeGlyphDownload(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    static constexpr size_t kHead = 20;
    if (auto failed = Need(in, at, kHead, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    const bool constants = in.U16(at + 4) == 0x0001 && in.U16(at + 6) == 0 && in.U32(at + 12) == 0 &&
                           in.U16(at + 16) == 0;
    if (!constants) return NoCommand(out.mnemonic + ": not f 00 01 00 00 w h and six 00 bytes");
    const size_t length = in.U16(at + 18);
    if (auto failed = Need(in, at, kHead + length, out.mnemonic)) return *failed;
    out.length = kHead + length;
    const uint32_t width = in.U16(at + 8);
    const uint32_t height = in.U16(at + 10);
    AddHex16(out, "font", in.U16(at + 2));
    AddNumber(out, "width", width);
    AddNumber(out, "height", height);
    AddNumber(out, "length", static_cast<int64_t>(length));
    RasterImage image;
    image.opcode = in.U8(at);
    image.kind = kGlyphStrips;
    std::string problem = DecodeGlyphStrips(in.Slice(at + kHead, length), image);
    image.dataLength = static_cast<uint32_t>(length);
    const uint32_t padded = ((width + 7) / 8 + 1) / 2 * 16;
    if (problem.empty() && (image.width != padded || image.height != height)) {
        problem = "the strips hold " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                  " dots for a glyph of " + std::to_string(width) + " x " + std::to_string(height);
    }
    image.destWidth = image.width;
    image.destHeight = image.height;
    image.complete = problem.empty();
    if (!problem.empty()) AddProblem(out, problem);
    out.image = std::move(image);
    return Decoded();
}

// C2: kanji code set, 00 00 m.
Attempt DecodeCodeSet(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U16(at + 1) != 0) return NoCommand("C2 code-set: not 00 00 m");
    const uint8_t set = in.U8(at + 3);
    out.length = 4;
    if (set == 0 || set == 2) {
        out.fields.push_back({"set", set == 0 ? "JIS78" : "JIS83", set});
    } else {
        AddNumber(out, "set", set);
        AddProblem(out, "code set is neither 0 (JIS78) nor 2 (JIS83)");
    }
    return Decoded();
}

// C8: text style, bit 0 bold, bit 1 italic, bit 15 vertical.
Attempt DecodeTextStyle(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    const uint16_t style = in.U16(at + 2);
    out.length = 4;
    AddHex16(out, "style", style);
    std::string attributes;
    if ((style & 0x0001) != 0) attributes += "bold ";
    if ((style & 0x0002) != 0) attributes += "italic ";
    if ((style & 0x8000) != 0) attributes += "vertical ";
    if (!attributes.empty()) attributes.pop_back();
    AddText(out, "attributes", attributes.empty() ? "plain" : attributes);
    return Decoded();
}

// Zero bytes after a text command up to its next four-byte boundary, where the writer
// pads; the count taken.
size_t PaddingAfter(const Input& in, size_t at, size_t length) {
    size_t pad = 0;
    while ((length + pad) % 4 != 0 && in.Has(at + length + pad, 1) && in.U8(at + length + pad) == 0) ++pad;
    return pad;
}

// One character code of the selected font's width at `at`.
std::string CodeText(const Input& in, size_t at, uint32_t width) {
    return width == 1 ? HexByte(in.U8(at)) : HexByte(in.U8(at)) + HexByte(in.U8(at + 1));
}

// CD: n characters with the font's own advance; codes of one byte after CA, two after CB.
Attempt DecodeChars(const Input& in, size_t at, DecoderState& state, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 2, out.mnemonic)) return *failed;
    const size_t count = in.U8(at + 1);
    const size_t length = 2 + count * state.codeBytes;
    if (auto failed = Need(in, at, length, out.mnemonic)) return *failed;
    out.length = length + PaddingAfter(in, at, length);
    AddNumber(out, "count", static_cast<int64_t>(count));
    std::string codes;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) codes += ' ';
        codes += CodeText(in, at + 2 + i * state.codeBytes, state.codeBytes);
    }
    AddText(out, "codes", codes);
    return Decoded();
}

// CE: n characters (u16), each code followed by a signed dx and dy.
Attempt DecodeCharsOffset(const Input& in, size_t at, DecoderState& state, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    const size_t count = in.U16(at + 2);
    const size_t each = state.codeBytes + 2;
    const size_t length = 4 + count * each;
    if (auto failed = Need(in, at, length, out.mnemonic)) return *failed;
    out.length = length + PaddingAfter(in, at, length);
    AddNumber(out, "count", static_cast<int64_t>(count));
    std::string chars;
    for (size_t i = 0; i < count; ++i) {
        const size_t c = at + 4 + i * each;
        if (i != 0) chars += ' ';
        chars += CodeText(in, c, state.codeBytes) + "(" + std::to_string(in.I8(c + state.codeBytes)) + "," +
                 std::to_string(in.I8(c + state.codeBytes + 1)) + ")";
    }
    AddText(out, "chars", chars);
    return Decoded();
}

// DB / DC: rectangle, h u8 w u16 x u16 y u16.
Attempt DecodeRectShort(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 8, out.mnemonic)) return *failed;
    out.length = 8;
    AddNumber(out, "height", in.U8(at + 1));
    AddNumber(out, "width", in.U16(at + 2));
    AddNumber(out, "x", in.I16(at + 4));
    AddNumber(out, "y", in.I16(at + 6));
    return Decoded();
}

// DD / DE: rectangle, 00 h u16 w u16 x u16 y u16 00 00.
Attempt DecodeRectLong(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 12, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    if (in.U16(at + 10) != 0) return NoCommand(out.mnemonic + ": does not end with 00 00");
    out.length = 12;
    AddNumber(out, "height", in.U16(at + 2));
    AddNumber(out, "width", in.U16(at + 4));
    AddNumber(out, "x", in.I16(at + 6));
    AddNumber(out, "y", in.I16(at + 8));
    return Decoded();
}

// E0: polyline from the current point, 00 n u16 and n points.
Attempt DecodePolyline(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    const size_t count = in.U16(at + 2);
    if (auto failed = Need(in, at, 4 + 4 * count, out.mnemonic)) return *failed;
    out.length = 4 + 4 * count;
    AddNumber(out, "count", static_cast<int64_t>(count));
    AddText(out, "points", PointList(in, at + 4, count));
    return Decoded();
}

// E8 / E9: polygon; rule 00 / 01 with the points, or 80 / 81 with N units of subpaths.
Attempt DecodePolygon(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t rule = in.U8(at + 1);
    if ((rule & 0x7F) > 1) return NoCommand(out.mnemonic + ": rule " + HexByte(rule) + " is not 00, 01, 80 or 81");
    const size_t count = in.U16(at + 2);
    if (auto failed = Need(in, at, 4 + 4 * count, out.mnemonic)) return *failed;
    out.length = 4 + 4 * count;
    out.fields.push_back({"rule", (rule & 1) != 0 ? "winding" : "alternate", rule & 1});
    if ((rule & 0x80) == 0) {
        AddNumber(out, "count", static_cast<int64_t>(count));
        AddText(out, "points", PointList(in, at + 4, count));
        return Decoded();
    }
    if (count == 0) {
        AddNumber(out, "units", 0);
        AddProblem(out, "no closing unit");
        return Decoded();
    }
    DescribeSubpaths(in, at + 4, count, out);
    return Decoded();
}

// Mode bytes of the curve polygon EA.
struct CurveMode {
    uint8_t code;
    std::string_view name;
};

constexpr CurveMode kCurveModes[] = {
    {0x00, "stroke"},        {0x10, "closed-stroke"},       {0x12, "fill-winding"},
    {0x02, "fill-alternate"}, {0x11, "fill-stroke-winding"}, {0x01, "fill-stroke-alternate"},
};

// EA: curve polygon, mode, N u16, per subpath 00 00 00 01 00 01 P and P points.
Attempt DecodeCurvePolygon(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t mode = in.U8(at + 1);
    const CurveMode* known = nullptr;
    for (const CurveMode& candidate : kCurveModes) {
        if (candidate.code == mode) known = &candidate;
    }
    if (known == nullptr) return NoCommand("EA curve-polygon: mode " + HexByte(mode) + " is unknown");
    const size_t units = in.U16(at + 2);
    if (auto failed = Need(in, at, 4 + 4 * units, out.mnemonic)) return *failed;
    out.length = 4 + 4 * units;
    out.fields.push_back({"mode", std::string(known->name), mode});
    size_t p = at + 4;
    size_t left = units;
    size_t subpaths = 0;
    size_t points = 0;
    std::string path;
    while (left > 0) {
        if (left < 2 || in.U32(p) != 0x00000001 || in.U16(p + 4) != 0x0001) {
            AddProblem(out, "subpath " + std::to_string(subpaths) + " does not start with 00 00 00 01 00 01");
            break;
        }
        const size_t count = in.U16(p + 6);
        p += 8;
        left -= 2;
        if (count > left) {
            AddProblem(out, "subpath " + std::to_string(subpaths) + " holds " + std::to_string(count) +
                                " points, only " + std::to_string(left) + " units are left");
            break;
        }
        if (!path.empty()) path += " | ";
        path += PointList(in, p, count);
        p += 4 * count;
        left -= count;
        points += count;
        ++subpaths;
    }
    AddNumber(out, "units", static_cast<int64_t>(units));
    AddNumber(out, "subpaths", static_cast<int64_t>(subpaths));
    AddNumber(out, "points", static_cast<int64_t>(points));
    AddText(out, "path", path);
    return Decoded();
}

// F2 / F4: image, 00 00 kind, W, H, (F4: destination W, H), L u32 and the data.
Attempt DecodeImage(const Input& in, size_t at, DecoderState&, Command& out, std::string_view) {
    static constexpr std::string_view kKindNames[] = {"raw", "glyph", "coded"};
    const uint8_t opcode = in.U8(at);
    const size_t head = opcode == 0xF4 ? 16 : 12;
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t kind = in.U8(at + 3);
    if (in.U16(at + 1) != 0 || (kind != kRawRows && kind != kGlyphStrips && kind != kCodedRows)) {
        return NoCommand(out.mnemonic + ": not 00 00 and a kind 00, 10 or 20");
    }
    if (auto failed = Need(in, at, head, out.mnemonic)) return *failed;
    const uint32_t length = in.U32(at + head - 4);
    if (auto failed = Need(in, at, head + static_cast<size_t>(length), out.mnemonic)) return *failed;
    out.kind = CommandKind::Image;
    out.length = head + length;
    RasterImage image;
    image.opcode = opcode;
    image.kind = kind;
    image.width = in.U16(at + 4);
    image.height = in.U16(at + 6);
    image.destWidth = opcode == 0xF4 ? in.U16(at + 8) : image.width;
    image.destHeight = opcode == 0xF4 ? in.U16(at + 10) : image.height;
    out.fields.push_back({"kind", std::string(kKindNames[kind >> 4]), kind});
    AddNumber(out, "width", image.width);
    AddNumber(out, "height", image.height);
    if (opcode == 0xF4) {
        AddNumber(out, "dest-width", image.destWidth);
        AddNumber(out, "dest-height", image.destHeight);
    }
    AddNumber(out, "length", length);
    const std::string problem = DecodeImageData(in.Slice(at + head, length), image);
    AddNumber(out, "rows", image.rowsDecoded);
    AddNumber(out, "bytes-per-row", image.bytesPerRow);
    image.complete = problem.empty();
    if (!problem.empty()) AddProblem(out, problem);
    out.image = std::move(image);
    return Decoded();
}

// Every byte-coded command the graphics library writes.
constexpr OpcodeForm kOpcodeForms[] = {
    {0xA0, "A0 pattern", DecodePattern, {}},
    {0xA2, "A2 pattern-fg", DecodePatternShade, {}},
    {0xA3, "A3 pattern-bg", DecodePatternShade, {}},
    {0xA4, "A4 pattern-select", DecodePatternSelect, {}},
    {0xA5, "A5 fill", DecodeFill, {}},
    {0xA6, "A6 rop", DecodeRop, {}},
    {0xAB, "AB style-define", DecodeStyleDefine, {}},
    {0xAC, "AC style", DecodeStyle, {}},
    {0xAD, "AD pen-shade", DecodePenShade, {}},
    {0xAF, "AF pen-width", DecodeWordDecimal, "width"},
    {0xB0, "B0 join-cap", DecodeJoinCap, {}},
    {0xB1, "B1 clip-rect", DecodeClipShort, {}},
    {0xB2, "B2 clip-rect", DecodeClipLong, {}},
    {0xB5, "B5 clip-path", DecodeClipPath, {}},
    {0xB6, "B6 move", DecodeMove, {}},
    {0xB7, "B7 move", DecodeMove, {}},
    {0xB8, "B8 move", DecodeMove, {}},
    {0xBC, "BC glyph-reset", DecodeGlyphReset, {}},
    {0xBD, "BD text-shade", DecodeTextShade, {}},
    {0xC0, "C0 glyph-open", DecodeGlyphDownload, {}},
    {0xC1, "C1 glyph-add", DecodeGlyphDownload, {}},
    {0xC2, "C2 code-set", DecodeCodeSet, {}},
    {0xC3, "C3 sb-height", DecodeWordDecimal, "height"},
    {0xC4, "C4 sb-width", DecodeWordDecimal, "width"},
    // Height and width for horizontal double-byte fonts, width and height for vertical ones.
    {0xC5, "C5 db-size1", DecodeWordDecimal, "size"},
    {0xC6, "C6 db-size2", DecodeWordDecimal, "size"},
    {0xC7, "C7 escapement", DecodeWordDecimal, "angle"},
    {0xC8, "C8 text-style", DecodeTextStyle, {}},
    {0xCA, "CA sb-font", DecodeWordHex, "id"},
    {0xCB, "CB db-font", DecodeWordHex, "id"},
    {0xCC, "CC char", DecodeWordHex, "code"},
    {0xCD, "CD chars", DecodeChars, {}},
    {0xCE, "CE chars-offset", DecodeCharsOffset, {}},
    {0xDB, "DB rect", DecodeRectShort, {}},
    {0xDC, "DC rect-outline", DecodeRectShort, {}},
    {0xDD, "DD rect", DecodeRectLong, {}},
    {0xDE, "DE rect-outline", DecodeRectLong, {}},
    {0xE0, "E0 polyline", DecodePolyline, {}},
    {0xE8, "E8 polygon", DecodePolygon, {}},
    {0xE9, "E9 polygon-outline", DecodePolygon, {}},
    {0xEA, "EA curve-polygon", DecodeCurvePolygon, {}},
    {0xF2, "F2 image", DecodeImage, {}},
    {0xF4, "F4 image", DecodeImage, {}},
};

// The table row of an opcode, or null.
const OpcodeForm* FindOpcode(uint8_t opcode) {
    for (const OpcodeForm& form : kOpcodeForms) {
        if (form.opcode == opcode) return &form;
    }
    return nullptr;
}

// A byte-coded command through its table row.
Attempt DecodeByteCoded(const Input& in, size_t at, DecoderState& state, Command& out) {
    const OpcodeForm* form = FindOpcode(in.U8(at));
    if (form == nullptr) return NoCommand("byte " + HexByte(in.U8(at)) + " is no graphics opcode");
    out.kind = CommandKind::ByteCoded;
    out.mnemonic = std::string(form->mnemonic);
    return form->decode(in, at, state, out, form->field);
}

// ---------------------------------------------------------------------------------------

// The command at `at` in the given state, which it advances only when it decodes.
Attempt DecodeAt(const Input& in, size_t at, DecoderState& state, Command& out) {
    out = Command{};
    out.offset = at;
    out.mode = state.mode;
    const uint8_t first = in.U8(at);
    if (state.overlayDataNext) {
        state.overlayDataNext = false;
        if (!(first == kFs && in.Has(at, 2) && in.U8(at + 1) == 'U')) return DecodeOverlayData(in, at, out);
    }
    if (first == kEsc) return DecodeEscape(in, at, state, out);
    if (first == kFs) return DecodeFs(in, at, state, out);
    if (first == kCr) return DecodeEject(in, at, out);
    if (state.mode == PrinterMode::Character) {
        if (first == '@') return DecodePjlLine(in, at, out);
        if (FindOpcode(first) != nullptr) return NoCommand("graphics opcode " + HexByte(first) + " in character mode");
        if (IsUpper(first)) return NoCommand("path text in character mode");
        return NoCommand("byte " + HexByte(first) + " starts no command in character mode");
    }
    if (IsUpper(first)) return DecodePathText(in, at, out);
    if (first == '@') return NoCommand("PJL line in graphics mode");
    return DecodeByteCoded(in, at, state, out);
}

// A record for undecodable bytes [start, end).
Command UndecodableRun(const Input& in, size_t start, size_t end, PrinterMode mode, const std::string& reason) {
    Command run;
    run.offset = start;
    run.length = end - start;
    run.kind = CommandKind::Undecodable;
    run.mode = mode;
    run.mnemonic = "undecodable";
    AddNumber(run, "count", static_cast<int64_t>(end - start));
    AddText(run, "bytes", HexBytes(in.Slice(start, end - start), 16));
    AddText(run, "reason", reason);
    return run;
}

// Escapes a field value for a line: quoted when it holds a blank, a quote, '=' or a byte
// outside printable ASCII, or is empty.
std::string Quote(const std::string& value) {
    const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && c != '"' && c != '=' && c != '\\';
    });
    if (plain) return value;
    std::string quoted = "\"";
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (u < 0x20 || u >= 0x7F) {
            quoted += "\\x" + HexByte(u);
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string_view KindName(CommandKind kind) {
    static constexpr std::string_view kNames[] = {
        "pjl", "text-form", "eject", "overlay-data", "path", "byte-coded", "image", "undecodable",
    };
    return kNames[static_cast<size_t>(kind)];
}

bool RasterImage::Black(uint32_t x, uint32_t y) const {
    if (y >= rowsDecoded || x / 8 >= bytesPerRow) return false;
    const size_t at = static_cast<size_t>(y) * bytesPerRow + x / 8;
    if (at >= bits.size()) return false;
    return (bits[at] >> (7 - x % 8) & 1) != 0;
}

const Field* Command::Find(std::string_view name) const {
    for (const Field& field : fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

std::string Command::Value(std::string_view name) const {
    const Field* field = Find(name);
    return field != nullptr ? field->value : std::string();
}

std::optional<int64_t> Command::Number(std::string_view name) const {
    const Field* field = Find(name);
    return field != nullptr ? field->number : std::nullopt;
}

std::vector<Command> DecodeStream(std::span<const uint8_t> bytes) {
    const Input in(bytes);
    std::vector<Command> commands;
    DecoderState state;
    size_t at = 0;
    while (at < in.size()) {
        Command command;
        DecoderState next = state;
        Attempt attempt = DecodeAt(in, at, next, command);
        if (attempt.match == Match::Decoded) {
            state = next;
            at += command.length;
            commands.push_back(std::move(command));
            continue;
        }
        if (attempt.match == Match::Truncated) {
            commands.push_back(UndecodableRun(in, at, in.size(), state.mode, "truncated: " + attempt.reason));
            break;
        }
        // Resume at the next byte where a command decodes (or a truncated one starts).
        const size_t start = at;
        const std::string reason = attempt.reason;
        for (++at; at < in.size(); ++at) {
            next = state;
            attempt = DecodeAt(in, at, next, command);
            if (attempt.match != Match::NoCommand) break;
        }
        commands.push_back(UndecodableRun(in, start, at, state.mode, reason));
        if (at == in.size()) break;
        if (attempt.match == Match::Truncated) {
            commands.push_back(UndecodableRun(in, at, in.size(), state.mode, "truncated: " + attempt.reason));
            break;
        }
        state = next;
        at += command.length;
        commands.push_back(std::move(command));
    }
    return commands;
}

std::string FormatCommand(const Command& command) {
    // Offset, two blanks, the mnemonic in a column wide enough for the longest one.
    static constexpr size_t kFieldColumn = 8 + 2 + 18 + 1;
    char offset[24];
    std::snprintf(offset, sizeof(offset), "%08zx", command.offset);
    std::string line = std::string(offset) + "  " + command.mnemonic;
    std::string rest;
    for (const Field& field : command.fields) {
        if (!rest.empty()) rest += ' ';
        rest += field.name + "=" + Quote(field.value);
    }
    if (!command.problem.empty()) rest += (rest.empty() ? "!" : "  !") + command.problem;
    if (rest.empty()) return line;
    line.resize(std::max(line.size() + 1, kFieldColumn), ' ');
    return line + rest;
}

std::string FormatCommands(const std::vector<Command>& commands) {
    std::string text;
    for (const Command& command : commands) text += FormatCommand(command) + "\n";
    return text;
}

std::string FormatImageRows(const RasterImage& image) {
    std::string text;
    if (!image.bitsKept) return text;
    const uint32_t dots = std::min<uint64_t>(image.width, static_cast<uint64_t>(image.bytesPerRow) * 8);
    for (uint32_t y = 0; y < image.rowsDecoded; ++y) {
        for (uint32_t x = 0; x < dots; ++x) text += image.Black(x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

std::string DescribeStream(std::span<const uint8_t> bytes) { return FormatCommands(DecodeStream(bytes)); }

size_t CountUndecodable(const std::vector<Command>& commands) {
    size_t count = 0;
    for (const Command& command : commands) {
        if (command.kind == CommandKind::Undecodable) count += command.length;
    }
    return count;
}

size_t CountProblems(const std::vector<Command>& commands) {
    return static_cast<size_t>(std::count_if(commands.begin(), commands.end(), [](const Command& command) {
        return command.kind != CommandKind::Undecodable && !command.problem.empty();
    }));
}

StreamSummary Summarise(const std::vector<Command>& commands) {
    StreamSummary summary;
    for (const Command& command : commands) {
        summary.bytes += command.length;
        ++summary.byKind[std::string(KindName(command.kind))];
        if (command.kind == CommandKind::Undecodable) {
            summary.undecodableBytes += command.length;
            ++summary.undecodableRuns;
            continue;
        }
        ++summary.commands;
        ++summary.byMnemonic[command.mnemonic];
        if (!command.problem.empty()) ++summary.problems;
        if (command.kind == CommandKind::Eject) ++summary.ejects;
        if (command.mnemonic == "FS f") ++summary.pageSetups;
        if (command.mnemonic == "FS accounting") summary.accountingPages = command.Value("PAGE");
    }
    return summary;
}

std::string FormatSummary(const StreamSummary& summary) {
    std::string text;
    const auto line = [&text](std::string_view name, const std::string& value) {
        std::string row = "  " + std::string(name);
        row.resize(std::max(row.size() + 1, size_t{24}), ' ');
        text += row + value + "\n";
    };
    text += "stream\n";
    line("bytes", std::to_string(summary.bytes));
    line("commands", std::to_string(summary.commands));
    line("ejects (CR FF)", std::to_string(summary.ejects));
    line("page set-ups (FS f)", std::to_string(summary.pageSetups));
    line("accounting pages", summary.accountingPages.empty() ? "none" : summary.accountingPages);
    line("undecodable bytes", std::to_string(summary.undecodableBytes) + " in " +
                                  std::to_string(summary.undecodableRuns) + " runs");
    line("failed checks", std::to_string(summary.problems));
    text += "by kind\n";
    for (const auto& [kind, count] : summary.byKind) line(kind, std::to_string(count));
    text += "by command\n";
    for (const auto& [mnemonic, count] : summary.byMnemonic) line(mnemonic, std::to_string(count));
    return text;
}

// ---------------------------------------------------------------------------------------
// The raster images of each sheet.

namespace {

// Paper sizes in 0.1 mm, width by length as a portrait sheet; a size conversion (codes
// 258 to 271) prints on its second paper.
struct PaperSize {
    uint16_t code;
    uint16_t width;
    uint16_t length;
};

constexpr PaperSize kPaperSizes[] = {
    {1, 2159, 2794},  // Letter
    {8, 2970, 4200},  // A3
    {9, 2100, 2970},  // A4
    {11, 1480, 2100}, // A5
    {12, 2570, 3640}, // B4
    {13, 1820, 2570}, // B5
    {257, 1000, 1480},  // postcard
    {272, 1480, 2000},  // return postcard
    {273, 1050, 2350},  // envelope Yo 4
};

// The paper each size conversion prints on: A3A4, A3B4, B4A4, B4B5, A4B5, A4A3, A4B4,
// B4A3, B5A4, B5B4, UPA4, UPB5, LPB4, LPA4.
constexpr uint16_t kConversionTargets[] = {9, 12, 9, 13, 13, 8, 12, 8, 9, 12, 9, 13, 12, 9};

// The printer's unit before any FS "&": 1/600 inch.
constexpr uint32_t kDefaultUnit = 600;
constexpr uint32_t kMaxResolution = 100000;
constexpr uint16_t kDefaultPaper = 9;
// Largest sheet painted: A3 at 1200 dpi is far below it.
constexpr uint64_t kMaxSheetDots = uint64_t{1} << 31;

// The paper of the last FS "f" that names one.
struct PaperState {
    uint16_t code = kDefaultPaper;
    bool landscape = false;
    uint32_t userWidth = 0;   // 0.1 mm, user size (274)
    uint32_t userLength = 0;
};

// Width and length of the paper in 0.1 mm as a portrait sheet.
std::pair<uint32_t, uint32_t> PaperTenthsMm(const PaperState& paper) {
    uint16_t code = paper.code;
    if (code >= 258 && code < 258 + std::size(kConversionTargets)) code = kConversionTargets[code - 258];
    if (code == 274 && paper.userWidth > 0 && paper.userLength > 0) return {paper.userWidth, paper.userLength};
    for (const PaperSize& size : kPaperSizes) {
        if (size.code == code) return {size.width, size.length};
    }
    return {2100, 2970};
}

// A rectangle of sheet dots, right and bottom excluded.
struct DotRect {
    int64_t left, top, right, bottom;
};

// The printer's state that placing an image depends on.
class SheetPainter {
public:
    explicit SheetPainter(const RenderOptions& options)
        : asked_(std::min(options.resolution, kMaxResolution)) {}

    std::vector<PageBitmap> pages;

    void Apply(const Command& command) {
        if (command.kind == CommandKind::Eject) {
            EndSheet();
            return;
        }
        const std::string& m = command.mnemonic;
        if (m == "FS &") {
            const std::optional<int64_t> value = command.Number("value");
            if (value && *value > 0 && *value <= kMaxResolution) unit_ = static_cast<uint32_t>(*value);
        } else if (m == "FS f") {
            ReadPaper(command);
        } else if (m == "FS Z") {
            clip_.reset();
        } else if (m == "B6 move" || m == "B7 move" || m == "B8 move" || m == "MA") {
            if (command.Number("x") && command.Number("y")) point_ = {*command.Number("x"), *command.Number("y")};
        } else if (m == "E0 polyline") {
            ReadPolylineEnd(command);
        } else if (m == "B1 clip-rect" || m == "B2 clip-rect") {
            const int64_t w = command.Number("width").value_or(0);
            const int64_t h = command.Number("height").value_or(0);
            clip_ = DotRect{point_.first, point_.second, point_.first + w, point_.second + h};
        } else if (m == "B5 clip-path") {
            clip_.reset();
        } else if (m == "A6 rop") {
            foreground_ = static_cast<uint8_t>(command.Number("fg").value_or(0xEE));
            background_ = static_cast<uint8_t>(command.Number("bg").value_or(0xEE));
        } else if (command.kind == CommandKind::Image && command.image) {
            Paint(*command.image);
        }
    }

    // The sheet still open at the end of the stream, when it holds images.
    void Finish() {
        if (open_) pages.push_back(std::move(page_));
        open_ = false;
    }

private:
    void ReadPaper(const Command& command) {
        const std::optional<int64_t> code = command.Number("paper");
        if (!code) return;
        paper_.code = static_cast<uint16_t>(*code);
        paper_.landscape = command.Value("orientation") == "L";
        paper_.userWidth = static_cast<uint32_t>(std::clamp<int64_t>(command.Number("width").value_or(0), 0, 100000));
        paper_.userLength = static_cast<uint32_t>(std::clamp<int64_t>(command.Number("length").value_or(0), 0, 100000));
    }

    // The last point of "points=(x,y) (x,y)".
    void ReadPolylineEnd(const Command& command) {
        const std::string points = command.Value("points");
        const size_t open = points.rfind('(');
        const size_t comma = points.find(',', open);
        const size_t close = points.find(')', comma);
        if (open == std::string::npos || comma == std::string::npos || close == std::string::npos) return;
        const std::optional<int64_t> x = ParseInteger(std::string_view(points).substr(open + 1, comma - open - 1));
        const std::optional<int64_t> y = ParseInteger(std::string_view(points).substr(comma + 1, close - comma - 1));
        if (x && y) point_ = {*x, *y};
    }

    // Dots per inch of the sheet.
    uint32_t Resolution() const { return asked_ != 0 ? asked_ : unit_; }

    // Printer units to sheet dots, rounded down (a left or top edge) or up (a right or
    // bottom edge, a size).
    int64_t Dots(int64_t units) const {
        const int64_t scaled = units * Resolution();
        return scaled >= 0 ? scaled / unit_ : -((-scaled + unit_ - 1) / unit_);
    }
    int64_t DotsUp(int64_t units) const { return -Dots(-units); }

    // The sheet being painted, made on its first use with the paper in force.
    PageBitmap& Sheet() {
        if (open_) return page_;
        const auto [w, l] = PaperTenthsMm(paper_);
        uint64_t width = uint64_t{w} * Resolution() / 254;
        uint64_t height = uint64_t{l} * Resolution() / 254;
        if (paper_.landscape) std::swap(width, height);
        if (width * height > kMaxSheetDots) width = height = 0;
        page_ = PageBitmap{};
        page_.width = static_cast<uint32_t>(width);
        page_.height = static_cast<uint32_t>(height);
        page_.resolution = Resolution();
        page_.bytesPerRow = static_cast<uint32_t>((width + 7) / 8);
        page_.bits.assign(static_cast<size_t>(page_.bytesPerRow) * page_.height, 0);
        page_.paper = paper_.code;
        page_.landscape = paper_.landscape;
        open_ = true;
        return page_;
    }

    void EndSheet() {
        Sheet();
        pages.push_back(std::move(page_));
        open_ = false;
        clip_.reset();
        point_ = {0, 0};
    }

    // The image at the current point, scaled to its destination, cut to the clip and the
    // sheet, each dot combined with the sheet's by the ROP pair.
    void Paint(const RasterImage& image) {
        PageBitmap& sheet = Sheet();
        ++sheet.images;
        if (!image.bitsKept || image.width == 0 || image.height == 0) return;
        const bool scaled = image.opcode == 0xF4;
        const int64_t destWidth = DotsUp(scaled ? image.destWidth : image.width);
        const int64_t destHeight = DotsUp(scaled ? image.destHeight : image.height);
        if (destWidth <= 0 || destHeight <= 0) return;
        const int64_t left = Dots(point_.first);
        const int64_t top = Dots(point_.second);
        DotRect area{std::max<int64_t>(left, 0), std::max<int64_t>(top, 0),
                     std::min<int64_t>(left + destWidth, sheet.width),
                     std::min<int64_t>(top + destHeight, sheet.height)};
        if (clip_) {
            area.left = std::max(area.left, Dots(clip_->left));
            area.top = std::max(area.top, Dots(clip_->top));
            area.right = std::min(area.right, DotsUp(clip_->right));
            area.bottom = std::min(area.bottom, DotsUp(clip_->bottom));
        }
        for (int64_t y = area.top; y < area.bottom; ++y) {
            const uint32_t sy = static_cast<uint32_t>((y - top) * image.height / destHeight);
            uint8_t* row = sheet.bits.data() + static_cast<size_t>(y) * sheet.bytesPerRow;
            for (int64_t x = area.left; x < area.right; ++x) {
                const uint32_t sx = static_cast<uint32_t>((x - left) * image.width / destWidth);
                const bool source = image.Black(sx, sy);
                const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
                const bool dest = (row[x / 8] & mask) != 0;
                // The printer's code indexed by source and destination, the pattern white.
                const uint8_t code = source ? foreground_ : background_;
                const bool black = (code >> ((source ? 2 : 0) | (dest ? 1 : 0)) & 1) != 0;
                row[x / 8] = static_cast<uint8_t>(black ? row[x / 8] | mask : row[x / 8] & ~mask);
            }
        }
    }

    const uint32_t asked_;
    uint32_t unit_ = kDefaultUnit;
    PaperState paper_;
    std::pair<int64_t, int64_t> point_{0, 0};
    std::optional<DotRect> clip_;
    uint8_t foreground_ = 0xEE;
    uint8_t background_ = 0xEE;
    PageBitmap page_;
    bool open_ = false;
};

// libpng's writer over an open file; false when libpng reports an error, which it
// does by jumping back here (only plain values live across the jump).
bool WritePngRows(std::FILE* file, const PageBitmap& page, uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, page.width, page.height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Dots per metre: dots per inch / 0.0254.
    const png_uint_32 perMetre = static_cast<png_uint_32>((uint64_t{page.resolution} * 10000 + 127) / 254);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (uint32_t y = 0; y < page.height; ++y) {
        // Greyscale PNG has 0 for black; the sheet has 1.
        const uint8_t* bits = page.bits.data() + static_cast<size_t>(y) * page.bytesPerRow;
        for (uint32_t i = 0; i < page.bytesPerRow; ++i) row[i] = static_cast<uint8_t>(~bits[i]);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool PageBitmap::Black(uint32_t x, uint32_t y) const {
    if (x >= width || y >= height || x / 8 >= bytesPerRow) return false;
    const size_t at = static_cast<size_t>(y) * bytesPerRow + x / 8;
    return at < bits.size() && (bits[at] >> (7 - x % 8) & 1) != 0;
}

std::vector<PageBitmap> RenderPages(const std::vector<Command>& commands, const RenderOptions& options) {
    SheetPainter painter(options);
    for (const Command& command : commands) painter.Apply(command);
    painter.Finish();
    return std::move(painter.pages);
}

bool WritePng(const PageBitmap& page, const std::string& path, std::string* error) {
    const size_t size = static_cast<size_t>(page.bytesPerRow) * page.height;
    if (page.width == 0 || page.height == 0 || page.bytesPerRow < (uint64_t{page.width} + 7) / 8 ||
        page.bits.size() < size) {
        *error = "the sheet has no dots, or fewer bytes than its size";
        return false;
    }
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write '" + temporary + "': " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> row(page.bytesPerRow);
    const bool written = WritePngRows(file, page, row.data());
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !flushed || !closed) {
        std::remove(temporary.c_str());
        *error = "cannot write '" + temporary + "': " + (written ? std::strerror(savedErrno) : "libpng failed");
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot rename '" + temporary + "' to '" + path + "': " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace vtrx
