// Decoder of the VTRX command stream: every command the graphics library writes, read
// back into records. Each family of commands has its decoder (vtrx_character_mode.cpp,
// vtrx_paths.cpp, vtrx_opcodes.cpp, vtrx_images.cpp); each checks its bytes against the
// input's end before it reads them, and a command that fits no layout leaves its bytes
// to the resynchronising loop here, which reports them as undecodable and resumes at the
// next byte that starts a command.
#include "tools/vtrx_decoder.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "tools/vtrx_decode_parts.h"

namespace vtrx {

using namespace decoding;

namespace {

// The command at `at` in the given state, which it advances only when it decodes.
Attempt DecodeAt(const Input& in, size_t at, DecoderState& state, Command& out) {
    // The resynchronising loop passes the same record in again after failed attempts, so whatever
    // a decoder wrote before it gave up is wiped here first.
    out = Command{};
    out.offset = at;
    out.mode = state.mode;
    const uint8_t first = in.U8(at);
    if (state.overlayDataNext) {
        // The flag is dropped before the outcome is known. That is harmless because DecodeRecords
        // passes a copy of its state and keeps the copy only for a decoded command, so a failed
        // attempt leaves the flag set for the next byte. An FS U right here means that there is no
        // overlay data, and it goes on to DecodeFs below.
        state.overlayDataNext = false;
        if (!(first == kFs && in.Has(at, 2) && in.U8(at + 1) == 'U')) return DecodeOverlayData(in, at, out);
    }
    if (first == kEsc) return DecodeEscape(in, at, state, out);
    if (first == kFs) return DecodeFs(in, at, state, out);
    if (first == kCr) return DecodeEject(in, at, out);
    // ESC, FS and CR are tried above in both modes; from here on the mode decides what a byte may
    // start. The three refusals in character mode differ only in the reason they give the
    // undecodable run.
    if (state.mode == PrinterMode::Character) {
        if (first == '@') return DecodePjlLine(in, at, out);
        if (IsOpcode(first)) return NoCommand("graphics opcode " + HexByte(first) + " in character mode");
        if (IsUpper(first)) return NoCommand("path text in character mode");
        return NoCommand("byte " + HexByte(first) + " starts no command in character mode");
    }
    if (IsUpper(first)) return DecodePathText(in, at, out);
    if (first == '@') return NoCommand("PJL line in graphics mode");
    return DecodeByteCoded(in, at, state, out);
}

// A record for undecodable bytes [start, end).
Command UndecodableRun(const Input& in, size_t start, size_t end, PrinterMode mode, const std::string& reason) {
    // The reason goes into a field and not into `problem`, so FormatCommand prints no "!" for a
    // run. Callers pass end > start, so a run has at least one byte.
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
    // A backslash also forces quotes, since it is the escape character below. Thus A"B becomes
    // "A\"B", while a blank only brings the quotes and is not escaped itself.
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

// The characters of a character command, UTF-8 made by the decoder: always quoted,
// shown as they are so that a person reads them.
std::string QuoteText(const std::string& value) {
    // Bytes from 0x80 up must pass unchanged here: Quote would turn each byte of a multi-byte
    // character into its own \x escape.
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string_view KindName(CommandKind kind) {
    // The enumerator's value is the index, so the names must stand in the order of CommandKind. A
    // kind added there without a name here would read past the array.
    static constexpr std::string_view kNames[] = {
        "pjl", "text-form", "eject", "overlay-data", "path", "byte-coded", "image", "undecodable",
    };
    return kNames[static_cast<size_t>(kind)];
}

bool RasterImage::Black(uint32_t x, uint32_t y) const {
    // The bounds are the decoded rows and the stored row bytes, not height and width, so a caller
    // that wants no padding dots must limit x to the width itself.
    if (y >= rowsDecoded || x / 8 >= bytesPerRow) return false;
    const size_t at = static_cast<size_t>(y) * bytesPerRow + x / 8;
    // The bits can be fewer than the row counts promise: they are empty for an image too large to
    // keep and for a glyph cell that DownloadedCells emptied.
    if (at >= bits.size()) return false;
    // The leftmost dot is the highest bit. With 4 bytes per row, dot (10, 2) is in byte 2 * 4 + 1
    // = 9, shifted right by 7 - 2 = 5.
    return (bits[at] >> (7 - x % 8) & 1) != 0;
}

// The first field of that name wins. The pointer leads into `fields` and is valid only until that
// vector changes or the command goes away.
const Field* Command::Find(std::string_view name) const {
    for (const Field& field : fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

// A missing field and an empty one both give ""; use Find where the difference matters.
std::string Command::Value(std::string_view name) const {
    const Field* field = Find(name);
    return field != nullptr ? field->value : std::string();
}

// Gives nullopt both when the field is missing and when it is there without a number.
std::optional<int64_t> Command::Number(std::string_view name) const {
    const Field* field = Find(name);
    return field != nullptr ? field->number : std::nullopt;
}

namespace {

// The records of a stream, the overlay data as one record each.
std::vector<Command> DecodeRecords(std::span<const uint8_t> bytes) {
    const Input in(bytes);
    std::vector<Command> commands;
    DecoderState state;
    size_t at = 0;
    while (at < in.size()) {
        Command command;
        // Each attempt works on a copy of the state, which replaces `state` only once a command
        // has decoded. A failed attempt therefore cannot switch the mode for the bytes after it.
        DecoderState next = state;
        Attempt attempt = DecodeAt(in, at, next, command);
        if (attempt.match == Match::Decoded) {
            state = next;
            // The loop advances by this length alone, so a decoder that reports Decoded must have
            // set a length of at least 1.
            at += command.length;
            commands.push_back(std::move(command));
            continue;
        }
        if (attempt.match == Match::Truncated) {
            // The command's end lies beyond the input, so the rest becomes one run and decoding
            // stops.
            commands.push_back(UndecodableRun(in, at, in.size(), state.mode, "truncated: " + attempt.reason));
            break;
        }
        // Resume at the next byte where a command decodes (or a truncated one starts).
        const size_t start = at;
        // Copied because the scan overwrites `attempt`; the run reports why its first byte failed,
        // not its last.
        const std::string reason = attempt.reason;
        // If bytes 5 and 6 start nothing and a command decodes at 7, the run is [5, 7) and the
        // command found at 7 is stored below without being decoded again.
        for (++at; at < in.size(); ++at) {
            next = state;
            attempt = DecodeAt(in, at, next, command);
            if (attempt.match != Match::NoCommand) break;
        }
        commands.push_back(UndecodableRun(in, start, at, state.mode, reason));
        // No byte was left to try, so `attempt` and `command` are leftovers of a failed attempt
        // and must not be used.
        if (at == in.size()) break;
        if (attempt.match == Match::Truncated) {
            // This run touches the one before it but stays separate, so that each keeps its own
            // reason.
            commands.push_back(UndecodableRun(in, at, in.size(), state.mode, "truncated: " + attempt.reason));
            break;
        }
        state = next;
        at += command.length;
        commands.push_back(std::move(command));
    }
    return commands;
}

}  // namespace

std::vector<Command> DecodeStream(std::span<const uint8_t> bytes) {
    std::vector<Command> commands = DecodeRecords(bytes);
    for (Command& command : commands) {
        if (command.kind != CommandKind::OverlayData) continue;
        // The overlay bytes start from a fresh DecoderState, not from the state the stream had
        // reached. Only the top-level records are visited, which keeps the nesting to one level.
        command.inner = DecodeRecords(bytes.subspan(command.offset, command.length));
        // Inner offsets count from the start of the overlay data until this shift: inner byte 4 of
        // an overlay at 100 becomes 104.
        for (Command& inner : command.inner) inner.offset += command.offset;
    }
    return commands;
}

std::string FormatCommand(const Command& command) {
    // Offset, two blanks, the mnemonic in a column wide enough for the longest one.
    static constexpr size_t kFieldColumn = 8 + 2 + 18 + 1;
    // Eight digits is the minimum, not the limit; a 64-bit offset needs up to 16 and the
    // terminator, which still fits.
    char offset[24];
    std::snprintf(offset, sizeof(offset), "%08zx", command.offset);
    std::string line = std::string(offset) + "  " + command.mnemonic;
    std::string rest;
    for (const Field& field : command.fields) {
        if (!rest.empty()) rest += ' ';
        rest += field.name + "=" + (command.kind == CommandKind::ByteCoded && field.name == "text" ? QuoteText(field.value)
                                                                                      : Quote(field.value));
    }
    if (!command.problem.empty()) rest += (rest.empty() ? "!" : "  !") + command.problem;
    if (rest.empty()) return line;
    // Fields start at column 29 when the mnemonic leaves room: "FS f" makes a line of 14
    // characters, padded to 29. A mnemonic of 25 characters makes 35 and still gets one blank.
    line.resize(std::max(line.size() + 1, kFieldColumn), ' ');
    return line + rest;
}

std::string FormatInnerCommands(const Command& command) {
    std::string text;
    for (const Command& inner : command.inner) text += "  " + FormatCommand(inner) + "\n";
    return text;
}

std::string FormatCommands(const std::vector<Command>& commands) {
    std::string text;
    for (const Command& command : commands) text += FormatCommand(command) + "\n" + FormatInnerCommands(command);
    return text;
}

std::string FormatImageRows(const RasterImage& image) {
    std::string text;
    if (!image.bitsKept) return text;
    // Takes the smaller of the two so that neither padding dots nor dots beyond the stored bytes
    // are drawn: width 20 shows 16 columns with 2 bytes per row and 20 with 3. The product is
    // formed in 64 bits to avoid overflow.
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
        // An overlay record is not itself undecodable, so its inner runs are added without
        // counting a byte twice.
        count += CountUndecodable(command.inner);
    }
    return count;
}

size_t CountProblems(const std::vector<Command>& commands) {
    size_t count = 0;
    for (const Command& command : commands) {
        if (command.kind != CommandKind::Undecodable && !command.problem.empty()) ++count;
        count += CountProblems(command.inner);
    }
    return count;
}

// A record is tested before its inner records, which gives stream order. Trouble at byte 0 also
// returns 0, so callers need one of the counts to tell it from no trouble.
size_t FirstTroubleOffset(const std::vector<Command>& commands, bool problems) {
    const auto trouble = [problems](const Command& c) {
        return problems ? c.kind != CommandKind::Undecodable && !c.problem.empty() : c.kind == CommandKind::Undecodable;
    };
    for (const Command& command : commands) {
        if (trouble(command)) return command.offset;
        for (const Command& inner : command.inner) {
            if (trouble(inner)) return inner.offset;
        }
    }
    return 0;
}

namespace {

// Whether a PJL line is the command `name` ("@PJL JOB"), alone or with its options.
bool IsPjlCommand(std::string_view line, std::string_view name) {
    // The blank or line end after the name keeps longer words out: "@PJL JOB NAME=X" matches "@PJL
    // JOB", "@PJL JOBX" does not.
    return line.substr(0, name.size()) == name && (line.size() == name.size() || line[name.size()] == ' ');
}

// Counts the PJL job a line opens or ends; an end closes the innermost open job.
void CountPjlJob(std::string_view line, StreamSummary& summary) {
    if (IsPjlCommand(line, "@PJL JOB")) {
        ++summary.pjlJobs;
        ++summary.pjlJobsOpen;
    } else if (IsPjlCommand(line, "@PJL EOJ")) {
        ++summary.pjlJobEnds;
        // An end without an open job still counts in pjlJobEnds, but the unsigned open count must
        // not wrap below 0. JOB, JOB, EOJ leaves one job open.
        if (summary.pjlJobsOpen > 0) --summary.pjlJobsOpen;
    }
}

}  // namespace

StreamSummary Summarise(const std::vector<Command>& commands) {
    StreamSummary summary;
    for (const Command& command : commands) {
        summary.bytes += command.length;
        // Counted before undecodable runs are skipped, so byKind includes them, while `commands`
        // and byMnemonic do not.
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
        // Each accounting block overwrites the one before; a last block without PAGE leaves "",
        // which FormatSummary prints as "none".
        if (command.mnemonic == "FS accounting") summary.accountingPages = command.Value("PAGE");
        if (command.kind == CommandKind::Pjl) CountPjlJob(command.Value("text"), summary);
        // The overlay's drawing counts with the stream's own trouble, not as its bytes.
        for (const Command& inner : command.inner) {
            // Inner bytes are already in the overlay record's length, so adding them to `bytes`
            // would make the sum exceed the stream.
            if (inner.kind == CommandKind::Undecodable) {
                summary.undecodableBytes += inner.length;
                ++summary.undecodableRuns;
            } else if (!inner.problem.empty()) {
                ++summary.problems;
            }
        }
    }
    return summary;
}

std::string FormatSummary(const StreamSummary& summary) {
    std::string text;
    const auto line = [&text](std::string_view name, const std::string& value) {
        std::string row = "  " + std::string(name);
        // Values start at column 24, or one blank after a longer name.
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
    line("PJL jobs", std::to_string(summary.pjlJobs) + " opened, " + std::to_string(summary.pjlJobEnds) + " ended" +
                         (summary.pjlJobsOpen != 0 ? " (the stream ends before its job does)" : ""));
    text += "by kind\n";
    // The maps iterate in name order, so equal counts always give the same text.
    for (const auto& [kind, count] : summary.byKind) line(kind, std::to_string(count));
    text += "by command\n";
    for (const auto& [mnemonic, count] : summary.byMnemonic) line(mnemonic, std::to_string(count));
    return text;
}

}  // namespace vtrx
