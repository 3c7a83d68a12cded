// The decoder's text-form path commands of graphics mode ("NP;", "MA x,y;", "PR ...;").
#include <string>

#include "tools/vtrx_decode_parts.h"

namespace vtrx::decoding {
namespace {

// Longest parameter text of a text-form path command: a 65535-point polyline fits.
constexpr size_t kMaxPathText = size_t{1} << 24;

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

}  // namespace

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

}  // namespace vtrx::decoding
