// The decoder's commands of character mode: PJL, FS and ESC commands, counted blocks,
// ejects, and the form overlay's bytes.
#include <algorithm>
#include <string>
#include <variant>

#include "tools/vtrx_decode_parts.h"

namespace vtrx::decoding {
namespace {

// Longest parameter text of a text-form command of character mode; the writer refuses
// numeric lists beyond 254 characters, and no command the driver writes comes near it.
constexpr size_t kMaxParameterText = 254;
// Longest PJL line; the job name and panel texts keep real lines far shorter.
constexpr size_t kMaxPjlLine = 1024;
// Most digits of a counted command's byte count.
constexpr size_t kMaxCountDigits = 6;
// Most lines of a printer-agent or accounting block.
constexpr size_t kMaxBlockLines = 32;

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

}  // namespace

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

}  // namespace vtrx::decoding
