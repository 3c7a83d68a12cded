// The statements of page scripts: the statement table and each statement's handler.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/page_script.h"
#include "tools/page_script_statements.h"

namespace page_script {

namespace {

std::string ParseSet(const Statement& s, Builder* b) {
    // words[0] is the statement's own name and words[1] the field. The words from the third on
    // form the value, which is why a value may have several words.
    if (s.words.size() < 3) return "set needs a field and a value: set FIELD VALUE";
    if (b->inPage) return "set inside a page: the device mode changes between pages (end the page first)";
    FieldSetting setting;
    const std::vector<std::string> value(s.words.begin() + 2, s.words.end());
    std::string wrong = ParseSetting(s.words[1], value, &setting);
    if (!wrong.empty()) return wrong;
    setting.line = s.line;
    // `pages` counts the page statements read so far. At zero the setting belongs to the job as a
    // whole; later ones wait in `pending`, and ParsePage and ParseEscape call FlushReset before
    // they add their own step.
    if (b->script->pages == 0) {
        b->script->jobSettings.push_back(std::move(setting));
        return {};
    }
    // Only the first setting of a batch records its line, so the batch is known by where it
    // begins.
    if (b->pending.empty()) b->pendingLine = s.line;
    b->pending.push_back(std::move(setting));
    return {};
}

std::string ParsePage(const Statement& s, Builder* b) {
    if (s.words.size() != 1) return "page takes no value";
    if (b->inPage) return "page inside a page: end the page of line " + std::to_string(b->pageLine) + " first";
    // This has to come before the StartPage step is added: steps are kept in script order, and
    // settings written between pages belong ahead of the page that follows them.
    b->FlushReset();
    b->script->steps.push_back(ScriptStep{StepKind::StartPage, s.line});
    b->inPage = true;
    b->pageLine = s.line;
    ++b->script->pages;
    return {};
}

std::string ParseEndPage(const Statement& s, Builder* b) {
    if (s.words.size() != 1) return "endpage takes no value";
    if (!b->inPage) return "endpage without a page";
    // A path may not run over into the next page. A "clip path" statement also uses the path up,
    // so it satisfies this test as the figure statements do.
    if (!b->path.empty()) {
        return "the path begun on line " + std::to_string(b->pathLine) + " is not drawn (stroke, fill or strokefill it)";
    }
    b->script->steps.push_back(ScriptStep{StepKind::EndPage, s.line});
    // Only the page flag changes here. The pen, brush, clip, mix and fill mode are left as they
    // are, so ending a page does not reset the drawing state.
    b->inPage = false;
    return {};
}

// ---- escapes ----

using EscapeParser = std::string (*)(const std::vector<std::string>& args, ScriptStep* step);

// The 32-bit number an escape's input holds.
std::string EscapeNumberInput(const std::vector<std::string>& args, const char* what, int64_t low,
                              ScriptStep* step) {
    int64_t n = 0;
    if (args.size() != 1) return std::string("escape ") + what + " needs one number";
    // The upper bound is the full unsigned range, while `low` decides whether negative numbers are
    // allowed. The four bytes stored for -1 and for 0xFFFFFFFF are the same, as the conversion to
    // unsigned keeps the low 32 bits.
    if (!ParseNumber(args[0], low, 0xFFFFFFFF, &n)) {
        return "'" + args[0] + "' is not a 32-bit number for escape " + what;
    }
    step->input.resize(4);
    StoreLittle(step->input.data(), 4, static_cast<uint64_t>(n));
    return {};
}

std::string ParseCopyCount(const std::vector<std::string>& args, ScriptStep* step) {
    step->escape = kEscapeSetCopyCount;
    step->outputSize = 4;  // the driver reports the count it stored
    // INT32_MIN as the lower bound lets a script hand over a negative count, which a query's lower
    // bound of 0 does not.
    return EscapeNumberInput(args, "copycount", INT32_MIN, step);
}

std::string ParseQuery(const std::vector<std::string>& args, ScriptStep* step) {
    step->escape = kEscapeQuerySupport;
    return EscapeNumberInput(args, "query", 0, step);
}

std::string ParseTechnology(const std::vector<std::string>& args, ScriptStep* step) {
    if (!args.empty()) return "escape technology takes no value";
    step->escape = kEscapeGetTechnology;
    step->outputSize = 12;  // "VTRX Level2" and its NUL
    return {};
}

// Hex digits in one or more words, two a byte; the input is the 16-bit count and the bytes.
std::string ParsePassThrough(const std::vector<std::string>& args, ScriptStep* step) {
    std::string digits;
    // The words are joined before they are cut into pairs, so blanks may stand anywhere, even
    // within a byte: "123 4" gives the digits "1234", the count 2 and the bytes 0x12 and 0x34.
    for (const std::string& word : args) digits += word;
    if (digits.size() % 2 != 0) return "escape passthrough needs hex digits in pairs";
    // The count in front of the data has 16 bits, so 0xFFFF is the most it can state. No digits at
    // all is accepted and gives a count of zero with no bytes after it.
    constexpr size_t kMaxBytes = 0xFFFF;
    if (digits.size() / 2 > kMaxBytes) return "escape passthrough takes at most 65535 bytes";
    step->escape = kEscapePassThrough;
    step->input.assign(2, 0);
    StoreLittle(step->input.data(), 2, digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        int64_t byte = 0;
        // The digits carry no prefix in the script. "0x" is put in front of each pair so that
        // ParseNumber reads it as hexadecimal, and "10" becomes 16 rather than ten.
        if (!ParseNumber("0x" + digits.substr(i, 2), 0, 0xFF, &byte)) {
            return "'" + digits.substr(i, 2) + "' is not a hex byte for escape passthrough";
        }
        step->input.push_back(static_cast<uint8_t>(byte));
    }
    return {};
}

// A parser gets only the words after the kind and fills in the escape's code, input and output
// size. ParseEscape sets the step's kind and line beforehand.
struct EscapeRow {
    const char* name;
    EscapeParser parse;
};
// A new kind needs only a row here: the lookup and the list of known names in the error messages
// both come from this table, in its order.
constexpr EscapeRow kEscapes[] = {
    {"copycount", ParseCopyCount},
    {"passthrough", ParsePassThrough},
    {"query", ParseQuery},
    {"technology", ParseTechnology},
};

std::string ParseEscape(const Statement& s, Builder* b) {
    std::string names;
    for (const EscapeRow& row : kEscapes) names += (names.empty() ? "" : ", ") + std::string(row.name);
    if (s.words.size() < 2) return "escape needs a kind: " + names;
    for (const EscapeRow& row : kEscapes) {
        // There is no page check on the way, so an escape may stand between pages as well as
        // inside one.
        if (s.words[1] != row.name) continue;
        ScriptStep step;
        step.kind = StepKind::Escape;
        step.line = s.line;
        std::string wrong = row.parse(std::vector<std::string>(s.words.begin() + 2, s.words.end()), &step);
        if (!wrong.empty()) return wrong;
        // The flush waits until the escape has parsed without error, and comes before the step is
        // added so that settings written earlier in the script stay ahead of it.
        b->FlushReset();
        b->script->steps.push_back(std::move(step));
        return {};
    }
    return "unknown escape '" + s.words[1] + "' (known: " + names + ")";
}

// ---- drawing statements ----

// The largest whole pixel whose 28.4 fixed-point value fits 32 bits.
constexpr int64_t kMaxPixel = (int64_t{1} << 27) - 1;

// A number with an optional '-' and decimal fraction ("12", "-3.5"), within [low, high].
bool ParseDecimal(std::string_view text, double low, double high, double* out) {
    if (text.empty() || text.size() > 32) return false;
    size_t digits = 0;
    bool point = false;
    // The characters are checked one by one because strtod alone would also take leading blanks,
    // exponents, hexadecimal and words such as "inf".
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-' && i == 0) continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        ++digits;
    }
    // This turns away "-", "." and "-.", which pass the loop without a digit. Forms such as "5."
    // and ".5" are accepted.
    if (digits == 0) return false;
    // A string_view need not end in a NUL, which strtod relies on, so the text is copied into a
    // string first.
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(value) || value < low || value > high) return false;
    *out = value;
    return true;
}

// A coordinate in pixels (a decimal fraction allowed) as 28.4 fixed point.
bool ParseCoordinate(std::string_view text, int32_t* out) {
    double pixels = 0;
    // With the bound of kMaxPixel, 134217727, the largest product is 134217727 * 16 = 2147483632,
    // which still fits an int32_t. Rounding goes to the nearest sixteenth: 12.5 becomes 200, and
    // 1.3 becomes 21 (from 20.8).
    if (!ParseDecimal(text, -static_cast<double>(kMaxPixel), static_cast<double>(kMaxPixel), &pixels)) return false;
    *out = static_cast<int32_t>(std::lround(pixels * 16));
    return true;
}

// The points of words [first, end) taken in pairs; empty, or what is wrong.
std::string ParsePoints(const Statement& s, size_t first, size_t group, std::vector<ScriptPoint>* points) {
    const std::string& name = s.words[0];
    // `group` is the number of points that belong together: 1 for moves and lines, 3 for Bezier
    // curves. The numbers must therefore come in multiples of 2 or 6, and none at all is an error.
    const size_t numbers = s.words.size() - first;
    if (numbers == 0 || numbers % (2 * group) != 0) {
        return group == 1 ? name + " needs x y pairs" : name + " needs its points in threes: x1 y1 x2 y2 x3 y3 ...";
    }
    // Points read before a bad pair stay in `points`. The callers pass a local list and drop it on
    // an error, so nothing half read reaches the path.
    for (size_t i = first; i < s.words.size(); i += 2) {
        ScriptPoint p;
        if (!ParseCoordinate(s.words[i], &p.x) || !ParseCoordinate(s.words[i + 1], &p.y)) {
            return "'" + s.words[i] + " " + s.words[i + 1] + "' is not a point for " + name +
                   " (pixels, whole or decimal, within " + std::to_string(kMaxPixel) + ")";
        }
        points->push_back(p);
    }
    return {};
}

// Path statements are drawing: they stand inside a page.
std::string NeedPage(const Statement& s, const Builder* b) {
    // The path, figure and image statements and "clip path" ask this. The pen, mix, fill mode and
    // brush statements and the other clip forms do not, so that state can be set up before the
    // first page.
    if (!b->inPage) return s.words[0] + " outside a page: drawing statements stand between page and endpage";
    return {};
}

// "move": a new subpath at the point.
std::string ParseMove(const Statement& s, Builder* b) {
    std::string wrong = NeedPage(s, b);
    if (!wrong.empty()) return wrong;
    // ParsePoints would accept several pairs, so the exact word count is checked here first to
    // hold a move to one point.
    if (s.words.size() != 3) return "move needs one point: move x y";
    std::vector<ScriptPoint> points;
    wrong = ParsePoints(s, 1, 1, &points);
    if (!wrong.empty()) return wrong;
    // Only the move that begins the path records its line. Later moves add subpaths to the same
    // path, and messages about it name the line where it began.
    if (b->path.empty()) b->pathLine = s.line;
    ScriptSubpath subpath;
    subpath.start = points[0];
    // A move while a subpath is open simply begins another one. The earlier subpath keeps its
    // lines and curves and is not marked closed.
    b->path.push_back(std::move(subpath));
    b->subpathOpen = true;
    return {};
}

// Lines (group 1) or Bezier curves (group 3) added to the open subpath.
std::string ParseRun(const Statement& s, Builder* b, bool bezier) {
    std::string wrong = NeedPage(s, b);
    if (!wrong.empty()) return wrong;
    // `subpathOpen` is set only after a move has added a subpath, so past this test `path.back()`
    // exists.
    if (!b->subpathOpen) return s.words[0] + " needs a move first (a closed subpath takes no more)";
    std::vector<ScriptPoint> points;
    wrong = ParsePoints(s, 1, bezier ? 3 : 1, &points);
    if (!wrong.empty()) return wrong;
    std::vector<ScriptRun>& runs = b->path.back().runs;
    // Neighbouring statements of one kind share a run, and a change of kind begins a new one:
    // line, line, bezier gives two runs, the first with the points of both line statements.
    if (runs.empty() || runs.back().bezier != bezier) runs.push_back(ScriptRun{bezier, {}});
    runs.back().points.insert(runs.back().points.end(), points.begin(), points.end());
    return {};
}

// "line" and "bezier": runs of the open subpath.
std::string ParseLine(const Statement& s, Builder* b) { return ParseRun(s, b, false); }
std::string ParseBezier(const Statement& s, Builder* b) { return ParseRun(s, b, true); }

// "close": the open subpath closed.
std::string ParseClose(const Statement& s, Builder* b) {
    std::string wrong = NeedPage(s, b);
    if (!wrong.empty()) return wrong;
    if (s.words.size() != 1) return "close takes no value";
    if (!b->subpathOpen) return "close needs a move first";
    // Closing ends the subpath for good, so a further line or bezier needs a new move. A subpath
    // closed without any line is not refused here but when TakePath hands the path over.
    b->path.back().closed = true;
    b->subpathOpen = false;
    return {};
}

// A colour written 0xRRGGBB, as the engine keeps it: red in the low byte.
bool ParseColour(std::string_view text, uint32_t* out) {
    int64_t rgb = 0;
    if (!ParseNumber(text, 0, 0xFFFFFF, &rgb)) return false;
    // The script writes red first and the engine keeps it in the low byte, so red and blue change
    // places while green stays: 0x112233 becomes 0x332211.
    const auto value = static_cast<uint32_t>(rgb);
    *out = (value >> 16 & 0xFF) | (value & 0xFF00) | (value & 0xFF) << 16;
    return true;
}

// A word of a short list of names; false when it is none of them.
struct NamedValue {
    const char* name;
    uint32_t value;
};
// The value of a name in the list.
template <size_t N>
bool FindName(const NamedValue (&names)[N], std::string_view word, uint32_t* out) {
    // On no match `out` is left as it was, so a pen or brush property keeps its value when a name
    // is unknown.
    for (const NamedValue& entry : names) {
        if (word == entry.name) {
            *out = entry.value;
            return true;
        }
    }
    return false;
}
// The names of a list, joined by ", ".
template <size_t N>
std::string NameList(const NamedValue (&names)[N]) {
    std::string list;
    for (const NamedValue& entry : names) list += (list.empty() ? "" : ", ") + std::string(entry.name);
    return list;
}

constexpr NamedValue kJoins[] = {{"round", 0}, {"bevel", 1}, {"miter", 2}};
constexpr NamedValue kCaps[] = {{"round", 0}, {"square", 1}, {"flat", 2}};
constexpr NamedValue kHatches[] = {{"horizontal", 0}, {"vertical", 1}, {"fdiagonal", 2},
                                   {"bdiagonal", 3},  {"cross", 4},    {"diagcross", 5}};
// ParsePen casts these values to PenTransform and tests for 1 and 3 to tell which kinds take a
// number, so the table, the enum and that test have to change together.
constexpr NamedValue kTransforms[] = {{"none", 0}, {"rotate", 1}, {"mirror", 2}, {"scale", 3}};
constexpr NamedValue kFillModes[] = {{"alternate", 0}, {"winding", 1}};
// Longest style and largest colour pattern a script gives.
constexpr size_t kMaxStyle = 64;
// It is signed and 64 bits wide like the bounds ParseNumber takes. The largest pattern has 64 * 64
// = 4096 colours.
constexpr int64_t kMaxPatternSide = 64;

// "pen ...": one property of the pen.
std::string ParsePen(const Statement& s, Builder* b) {
    const std::vector<std::string>& w = s.words;
    const std::string what = w.size() > 1 ? w[1] : "";
    // The pen is changed in place, one property a statement. Whatever a script does not mention
    // keeps its earlier value.
    ScriptPen& pen = b->pen;
    if (what == "width" && (w.size() == 3 || (w.size() == 4 && w[3] == "geometric"))) {
        const bool geometric = w.size() == 4;
        double width = 0;
        // Without "geometric" only whole widths are taken: "pen width 1.5" is refused and "pen
        // width 1.5 geometric" accepted. A later "pen width 2" also turns geometric off again.
        if (!ParseDecimal(w[2], 0, 10000, &width) || (!geometric && width != std::floor(width))) {
            return "'" + w[2] + "' is not a pen width (whole pixels 0 to 10000, or world units with geometric)";
        }
        pen.geometric = geometric;
        pen.width = width;
        return {};
    }
    if (what == "style" && w.size() >= 3) {
        // Each style statement replaces the whole style, so both parts are reset first. "solid" is
        // then simply an empty list of lengths with `alternate` off.
        pen.alternate = false;
        pen.style.clear();
        if (w.size() == 3 && w[2] == "solid") return {};
        if (w.size() == 3 && w[2] == "alternate") {
            pen.alternate = true;
            return {};
        }
        if (w.size() - 2 > kMaxStyle) return "pen style takes at most " + std::to_string(kMaxStyle) + " lengths";
        for (size_t i = 2; i < w.size(); ++i) {
            double length = 0;
            // ParseDecimal's range includes its lower bound, so a length of zero needs the extra
            // test to be refused.
            if (!ParseDecimal(w[i], 0, 10000, &length) || length <= 0) {
                return "'" + w[i] + "' is not a dash or gap length (above 0, at most 10000)";
            }
            pen.style.push_back(length);
        }
        return {};
    }
    // A fourth word is accepted only after "miter", so "pen join round 5" falls through to the
    // general message at the end. A miter join without a limit keeps the limit set before.
    if (what == "join" && (w.size() == 3 || (w.size() == 4 && w[2] == "miter"))) {
        if (!FindName(kJoins, w[2], &pen.join)) return "unknown join '" + w[2] + "' (known: " + NameList(kJoins) + ")";
        if (w.size() == 4 && !ParseDecimal(w[3], 0, 1000, &pen.miterLimit)) {
            return "'" + w[3] + "' is not a miter limit (0 to 1000)";
        }
        return {};
    }
    if (what == "cap" && w.size() == 3) {
        if (!FindName(kCaps, w[2], &pen.cap)) return "unknown cap '" + w[2] + "' (known: " + NameList(kCaps) + ")";
        return {};
    }
    if (what == "colour" && w.size() == 3) {
        if (!ParseColour(w[2], &pen.colour)) return "'" + w[2] + "' is not a colour (0xRRGGBB)";
        return {};
    }
    if (what == "transform" && w.size() >= 3) {
        uint32_t kind = 0;
        if (!FindName(kTransforms, w[2], &kind)) {
            return "unknown transform '" + w[2] + "' (known: " + NameList(kTransforms) + ")";
        }
        // Rotate (1) and scale (3) take a number, none and mirror do not. The word count must
        // match exactly: four words with a number, three without.
        const bool valued = kind == 1 || kind == 3;
        if (w.size() != (valued ? 4u : 3u)) {
            return "pen transform " + w[2] + (valued ? " needs one number" : " takes no value");
        }
        pen.transform = static_cast<PenTransform>(kind);
        // The value is cleared first so that "none" and "mirror" do not carry the number of an
        // earlier rotate or scale.
        pen.transformValue = 0;
        if (valued && !ParseDecimal(w[3], -3600, 3600, &pen.transformValue)) {
            return "'" + w[3] + "' is not a number for pen transform " + w[2];
        }
        return {};
    }
    // A known property with the wrong number of words ends up here too, as each branch above tests
    // both the name and the count.
    return "pen needs one of: width W [geometric], style solid|alternate|LENGTHS..., join round|bevel|miter [LIMIT], "
           "cap round|square|flat, colour 0xRRGGBB, transform none|rotate DEGREES|mirror|scale S";
}

// "mix FG [BG]".
std::string ParseMix(const Statement& s, Builder* b) {
    if (s.words.size() != 2 && s.words.size() != 3) return "mix needs a foreground mix and an optional background mix";
    int64_t fg = 0;
    int64_t bg = 0;
    if (!ParseNumber(s.words[1], 1, 16, &fg)) return "'" + s.words[1] + "' is not a mix (1 to 16)";
    // A single mix serves as the background mix as well, unless a third word replaces it.
    bg = fg;
    if (s.words.size() == 3 && !ParseNumber(s.words[2], 1, 16, &bg)) {
        return "'" + s.words[2] + "' is not a mix (1 to 16)";
    }
    // The foreground mix goes in the low byte and the background mix in the next: "mix 13" gives
    // 0x0D0D and "mix 13 11" gives 0x0B0D. Both are at most 16, so they cannot run into each
    // other.
    b->mix = static_cast<uint32_t>(fg | bg << 8);
    return {};
}

// "fillmode winding|alternate".
std::string ParseFillMode(const Statement& s, Builder* b) {
    uint32_t winding = 0;
    if (s.words.size() != 2 || !FindName(kFillModes, s.words[1], &winding)) {
        return "fillmode needs one of: " + NameList(kFillModes);
    }
    b->winding = winding != 0;
    return {};
}

// The optional foreground and background colours of words [first, end).
std::string ParseTwoColours(const std::vector<std::string>& w, size_t first, ScriptBrush* brush) {
    // `first` is 3 after a hatch's name and 10 after the eight rows of a mono pattern. A colour
    // that is left out keeps the value the new ScriptBrush starts with, and a single colour is the
    // foreground.
    if (w.size() > first + 2) return "brush " + w[1] + " takes at most a foreground and a background colour";
    if (w.size() > first && !ParseColour(w[first], &brush->foreground)) {
        return "'" + w[first] + "' is not a colour (0xRRGGBB)";
    }
    if (w.size() > first + 1 && !ParseColour(w[first + 1], &brush->background)) {
        return "'" + w[first + 1] + "' is not a colour (0xRRGGBB)";
    }
    return {};
}

// "brush ...": the brush of fills and paints.
std::string ParseBrush(const Statement& s, Builder* b) {
    const std::vector<std::string>& w = s.words;
    const std::string what = w.size() > 1 ? w[1] : "";
    // The brush is built from scratch and put in place only at the end. Nothing of the previous
    // brush carries over, and a statement that fails leaves that brush as it was.
    ScriptBrush brush;
    if (what == "none" && w.size() == 2) {
        brush.kind = BrushKind::None;
    } else if (what == "solid" && w.size() == 3) {
        brush.kind = BrushKind::Solid;
        if (!ParseColour(w[2], &brush.colour)) return "'" + w[2] + "' is not a colour (0xRRGGBB)";
    } else if (what == "hatch" && w.size() >= 3) {
        brush.kind = BrushKind::Hatch;
        if (!FindName(kHatches, w[2], &brush.hatch)) {
            return "unknown hatch '" + w[2] + "' (known: " + NameList(kHatches) + ")";
        }
        std::string wrong = ParseTwoColours(w, 3, &brush);
        if (!wrong.empty()) return wrong;
    } else if (what == "mono" && w.size() >= 10) {
        brush.kind = BrushKind::Mono;
        // The eight pattern rows are words 2 to 9, one byte each, which is why this form needs at
        // least ten words and its colours begin at word 10.
        for (size_t i = 2; i < 10; ++i) {
            int64_t row = 0;
            if (!ParseNumber(w[i], 0, 0xFF, &row)) return "'" + w[i] + "' is not a pattern row (0 to 0xFF)";
            brush.rows.push_back(static_cast<uint8_t>(row));
        }
        std::string wrong = ParseTwoColours(w, 10, &brush);
        if (!wrong.empty()) return wrong;
    } else if (what == "pattern" && w.size() >= 5) {
        brush.kind = BrushKind::Pattern;
        int64_t width = 0;
        int64_t height = 0;
        if (!ParseNumber(w[2], 1, kMaxPatternSide, &width) || !ParseNumber(w[3], 1, kMaxPatternSide, &height)) {
            return "brush pattern needs a width and a height of 1 to " + std::to_string(kMaxPatternSide);
        }
        // The first four words are "brush", "pattern" and the two sides, and the rest must be one
        // colour a pixel: "brush pattern 2 3" needs six more words. The sides are range-checked
        // first, so the product stays small.
        if (w.size() - 4 != static_cast<size_t>(width * height)) {
            return "brush pattern " + w[2] + " x " + w[3] + " needs " + std::to_string(width * height) + " colours";
        }
        brush.width = static_cast<uint32_t>(width);
        brush.height = static_cast<uint32_t>(height);
        for (size_t i = 4; i < w.size(); ++i) {
            uint32_t colour = 0;
            if (!ParseColour(w[i], &colour)) return "'" + w[i] + "' is not a colour (0xRRGGBB)";
            brush.pixels.push_back(colour);
        }
    } else {
        return "brush needs one of: none, solid 0xRRGGBB, hatch STYLE [FG [BG]], mono ROW1 .. ROW8 [FG [BG]], "
               "pattern W H COLOURS...";
    }
    b->brush = std::move(brush);
    return {};
}

// Ends the path being built and hands it over; empty, or why it cannot be drawn.
std::string TakePath(const Statement& s, Builder* b, std::vector<ScriptSubpath>* path) {
    if (b->path.empty()) return s.words[0] + " needs a path: move, then line or bezier";
    // Every subpath is checked before anything is moved, so a path that is refused stays with the
    // builder. A run counts only if it holds points; a bare move, or a move followed by close,
    // fails.
    for (const ScriptSubpath& subpath : b->path) {
        bool points = false;
        for (const ScriptRun& run : subpath.runs) points = points || !run.points.empty();
        if (!points) {
            return "a subpath of the path begun on line " + std::to_string(b->pathLine) + " has no line or curve";
        }
    }
    *path = std::move(b->path);
    // A moved-from vector has no guaranteed contents, and an empty `path` is what the other
    // statements take as "no path begun", so it is cleared explicitly.
    b->path.clear();
    b->subpathOpen = false;
    return {};
}

// "clip ...": the clip of the following figures.
std::string ParseClip(const Statement& s, Builder* b) {
    const std::vector<std::string>& w = s.words;
    const std::string what = w.size() > 1 ? w[1] : "";
    ScriptClip clip;
    if (what == "none" && w.size() == 2) {
        clip.kind = ClipKind::None;
    } else if ((what == "rect" && w.size() == 6) || (what == "rects" && w.size() >= 6 && (w.size() - 2) % 4 == 0)) {
        clip.kind = what == "rect" ? ClipKind::Rectangle : ClipKind::Rectangles;
        for (size_t i = 2; i < w.size(); i += 4) {
            int64_t v[4] = {};
            for (size_t k = 0; k < 4; ++k) {
                // Clip edges are whole pixels and are stored as written, unlike path points, which
                // are stored in sixteenths of a pixel.
                if (!ParseNumber(w[i + k], -kMaxPixel, kMaxPixel, &v[k])) {
                    return "'" + w[i + k] + "' is not a whole pixel for clip " + what;
                }
            }
            clip.rects.push_back({static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                                  static_cast<int32_t>(v[3])});
        }
    } else if (what == "path" && w.size() == 2) {
        clip.kind = ClipKind::Path;
        // Only this form needs a page, since a path can be built only inside one. Taking the path
        // uses it up, so a stroke or fill after it needs a new path.
        std::string wrong = NeedPage(s, b);
        if (wrong.empty()) wrong = TakePath(s, b, &clip.path);
        if (!wrong.empty()) return wrong;
    } else {
        return "clip needs one of: none, rect LEFT TOP RIGHT BOTTOM, rects LEFT TOP RIGHT BOTTOM ..., path";
    }
    // The clip is replaced only once the whole statement has parsed, and it holds for each later
    // figure and image until another clip statement.
    b->clip = std::move(clip);
    return {};
}

// A figure statement: one drawing call with the current state.
std::string ParseFigure(const Statement& s, Builder* b, FigureKind kind) {
    std::string wrong = NeedPage(s, b);
    if (!wrong.empty()) return wrong;
    if (s.words.size() != 1) return s.words[0] + " takes no value";
    ScriptStep step;
    step.kind = StepKind::Draw;
    step.line = s.line;
    ScriptFigure& figure = step.figure;
    figure.kind = kind;
    if (kind == FigureKind::Paint) {
        // Paint has no use for a path. One still being built is refused rather than dropped or
        // silently left for a later figure.
        if (!b->path.empty()) {
            return "paint draws the clip, not a path: draw the path of line " + std::to_string(b->pathLine) + " first";
        }
    } else {
        wrong = TakePath(s, b, &figure.path);
        if (!wrong.empty()) return wrong;
    }
    // The state is copied into the step, so later pen, brush, clip, mix or fillmode statements
    // affect only the figures after them.
    figure.pen = b->pen;
    figure.brush = b->brush;
    figure.clip = b->clip;
    figure.mix = b->mix;
    figure.winding = b->winding;
    b->script->steps.push_back(std::move(step));
    return {};
}

// The four figure statements.
std::string ParseStroke(const Statement& s, Builder* b) { return ParseFigure(s, b, FigureKind::Stroke); }
std::string ParseFill(const Statement& s, Builder* b) { return ParseFigure(s, b, FigureKind::Fill); }
std::string ParseStrokeFill(const Statement& s, Builder* b) { return ParseFigure(s, b, FigureKind::StrokeAndFill); }
std::string ParsePaint(const Statement& s, Builder* b) { return ParseFigure(s, b, FigureKind::Paint); }

// An image statement (tools/page_script_images.h): one blt with the current clip and
// brush; the path is left for a later figure.
std::string ParseImage(const Statement& s, Builder* b) {
    std::string wrong = NeedPage(s, b);
    if (!wrong.empty()) return wrong;
    ScriptStep step;
    step.kind = StepKind::Image;
    step.line = s.line;
    wrong = ParseImageWords(s.words, &step.image);
    if (!wrong.empty()) return wrong;
    // Of the drawing state only the brush and the clip go into an image step; the pen, mix and
    // fill mode are not copied.
    step.figure.brush = b->brush;
    step.figure.clip = b->clip;
    b->script->steps.push_back(std::move(step));
    return {};
}

// The statement table. The drawing statements of the drawing calls come in here, each a
// parser that appends its step.
struct StatementRow {
    // Every parser has the same form: it gets the statement and the builder, and returns an empty
    // string or the message of what is wrong.
    const char* name;
    StatementParser parse;
};
// FindStatement and StatementNames both read this table, so a row is all it takes to make a
// statement known and listed.
constexpr StatementRow kStatements[] = {
    {"set", ParseSet},
    {"page", ParsePage},
    {"endpage", ParseEndPage},
    {"escape", ParseEscape},
    // Paths, the drawing state and the figures.
    {"move", ParseMove},
    {"line", ParseLine},
    {"bezier", ParseBezier},
    {"close", ParseClose},
    {"pen", ParsePen},
    {"mix", ParseMix},
    {"fillmode", ParseFillMode},
    {"brush", ParseBrush},
    {"clip", ParseClip},
    {"stroke", ParseStroke},
    {"fill", ParseFill},
    {"strokefill", ParseStrokeFill},
    {"paint", ParsePaint},
    // Images.
    {"image", ParseImage},
    // Fonts and texts.
    {"font", ParseFont},
    {"text", ParseText},
};

}  // namespace

StatementParser FindStatement(std::string_view name) {
    // The name has to match exactly, including case. An unknown one gives null, which the caller
    // must test before calling the result.
    for (const StatementRow& row : kStatements) {
        if (name == row.name) return row.parse;
    }
    return nullptr;
}

const char* FigureCallName(FigureKind kind) {
    switch (kind) {
        case FigureKind::Stroke: return "DrvStrokePath";
        case FigureKind::Fill: return "DrvFillPath";
        case FigureKind::StrokeAndFill: return "DrvStrokeAndFillPath";
        case FigureKind::Paint: return "DrvPaint";
    }
    // The switch covers the four kinds by name; this return serves a value outside them, so the
    // function does not end without a result.
    return "DrvPaint";
}

std::vector<std::string> StatementNames() {
    std::vector<std::string> names;
    // The names come in table order, not sorted.
    for (const StatementRow& row : kStatements) names.emplace_back(row.name);
    return names;
}

}  // namespace page_script
