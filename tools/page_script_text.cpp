// The text statements of page scripts: the font the texts are drawn in, and the texts.
#include <string>
#include <vector>

#include "tools/page_script.h"
#include "tools/page_script_statements.h"

namespace page_script {

namespace {

// The largest em, escapement and coordinate a script gives.
constexpr int64_t kMaxHeight = 32767;
// Tenths of a degree, so 3600 is one full turn; ParseFont takes it with either sign.
constexpr int64_t kMaxEscapement = 3600;
constexpr int64_t kMaxCoordinate = 100000;
// Most characters of one text.
constexpr size_t kMaxTextLength = 4096;

// A whole number word within [low, high] into *out; empty, or what is wrong.
std::string WholeNumber(const std::string& word, int64_t low, int64_t high, const char* what, int32_t* out) {
    int64_t n = 0;
    // The limits that ParseFont and ParseText pass fit in 32 bits (the largest is 100000), so the
    // cast below keeps the value. On an error *out is left as it was.
    if (!ParseNumber(word, low, high, &n)) {
        return "'" + word + "' is not " + what + " (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    }
    *out = static_cast<int32_t>(n);
    return {};
}

}  // namespace

// "font truetype|device|brand FACE HEIGHT [width N] [escapement N] [weight N] [italic]".
std::string ParseFont(const Statement& s, Builder* b) {
    const std::vector<std::string>& w = s.words;
    if (w.size() < 4 || (w[1] != "truetype" && w[1] != "device" && w[1] != "brand")) {
        return "font needs its kind, face and height: font truetype|device|brand FACE HEIGHT [width N] "
               "[escapement N] [weight N] [italic]";
    }
    // Filled apart from the builder's font, so a statement that fails halfway leaves the earlier
    // font in force. When neither flag below is set, the kind is truetype.
    ScriptFont font;
    font.device = w[1] == "device";
    font.brand = w[1] == "brand";
    if (w[2].empty() || !qeltool::Utf16OfUtf8(w[2], &font.face)) return "the face name is not UTF-8 text";
    std::string wrong = WholeNumber(w[3], 1, kMaxHeight, "an em height in pixels", &font.height);
    if (!wrong.empty()) return wrong;
    for (size_t i = 4; i < w.size(); ++i) {
        if (w[i] == "italic") {
            font.italic = true;
            continue;
        }
        if (w[i] != "width" && w[i] != "escapement" && w[i] != "weight") {
            return "unknown font property '" + w[i] + "' (known: width, escapement, weight, italic)";
        }
        // The value is taken with ++i and the loop's own step then lands on the next property: in
        // "width 40 italic", i goes from width to 40 to italic. A property given twice keeps its
        // last value.
        if (i + 1 >= w.size()) return "font " + w[i] + " needs a value";
        if (w[i] == "width") {
            wrong = WholeNumber(w[++i], 0, kMaxHeight, "an average width in pixels", &font.width);
        } else if (w[i] == "escapement") {
            wrong = WholeNumber(w[++i], -kMaxEscapement, kMaxEscapement, "an escapement in tenths of a degree",
                                &font.escapement);
        } else {
            wrong = WholeNumber(w[++i], 1, 1000, "a weight", &font.weight);
        }
        if (!wrong.empty()) return wrong;
    }
    b->font = font;
    b->hasFont = true;
    return {};
}

// "text X Y TEXT [advances N ...]": one text call in the current font.
std::string ParseText(const Statement& s, Builder* b) {
    const std::vector<std::string>& w = s.words;
    if (!b->inPage) return "text outside a page: drawing statements stand between page and endpage";
    if (!b->hasFont) return "text before any font statement";
    // The word "advances" with no numbers after it passes: the loop below starts at word 5 and
    // adds nothing.
    if (w.size() < 4 || (w.size() > 4 && w[4] != "advances")) return "text needs a place and a text: text X Y TEXT [advances N ...]";
    ScriptStep step;
    step.kind = StepKind::Text;
    step.line = s.line;
    // This refers into step, so the text must be complete before step is moved into the script at
    // the end.
    ScriptText& text = step.text;
    text.font = b->font;
    std::string wrong = WholeNumber(w[1], -kMaxCoordinate, kMaxCoordinate, "a coordinate in pixels", &text.x);
    if (wrong.empty()) wrong = WholeNumber(w[2], -kMaxCoordinate, kMaxCoordinate, "a coordinate in pixels", &text.y);
    if (!wrong.empty()) return wrong;
    if (!qeltool::Utf16OfUtf8(w[3], &text.text)) return "the text is not UTF-8";
    // The length is taken after the conversion to UTF-16, where a character outside the basic
    // plane counts as two.
    if (text.text.empty() || text.text.size() > kMaxTextLength) {
        return "a text holds 1 to " + std::to_string(kMaxTextLength) + " characters";
    }
    for (size_t i = 5; i < w.size(); ++i) {
        int32_t advance = 0;
        wrong = WholeNumber(w[i], -kMaxCoordinate, kMaxCoordinate, "an advance in pixels", &advance);
        if (!wrong.empty()) return wrong;
        text.advances.push_back(advance);
    }
    // Fewer advances than characters are accepted: "ABC" takes from none to three.
    if (text.advances.size() > text.text.size()) return "more advances than characters";
    // The step holds copies of the brush, clip and mix, as it does of the font, so later
    // statements that change the builder leave this text as it was.
    step.figure.brush = b->brush;
    step.figure.clip = b->clip;
    step.figure.mix = b->mix;
    b->script->steps.push_back(std::move(step));
    return {};
}

}  // namespace page_script
