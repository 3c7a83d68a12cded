// The page-script reader: lines, words and quoted texts, comments, the statement of
// each line through the statement table, and the first error with its line.
#include <string>
#include <string_view>
#include <vector>

#include "tools/page_script.h"
#include "tools/page_script_statements.h"

namespace page_script {

namespace {

// Splits a line into words: runs of characters between blanks, or a quoted text kept
// whole (without its quotes). A '#' that begins a word starts a comment.
std::string SplitWords(std::string_view line, std::vector<std::string>* words) {
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return "a quoted text is not closed";
            if (close + 1 < line.size() && line[close + 1] != ' ' && line[close + 1] != '\t') {
                return "a quoted text must be followed by a blank";
            }
            words->emplace_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
            if (line[end] == '"') return "a quote inside a word";
            ++end;
        }
        words->emplace_back(line.substr(i, end - i));
        i = end;
    }
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return "a control character in the line";
    }
    return {};
}

}  // namespace

bool ParseScript(std::string_view text, Script* out, ScriptError* error) {
    *out = Script{};
    Builder builder{out};
    // A byte-order mark that an editor may put first is not part of the first statement.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int line = 0;
    std::vector<std::string> words;
    while (!text.empty()) {
        ++line;
        const size_t end = text.find('\n');
        std::string_view current = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!current.empty() && current.back() == '\r') current.remove_suffix(1);

        std::string wrong = SplitWords(current, &words);
        if (wrong.empty() && !words.empty()) {
            const StatementParser parse = FindStatement(words[0]);
            if (parse == nullptr) {
                std::string names;
                for (const std::string& known : StatementNames()) names += (names.empty() ? "" : ", ") + known;
                wrong = "unknown statement '" + words[0] + "' (known: " + names + ")";
            } else {
                wrong = parse(Statement{line, words}, &builder);
            }
        }
        if (!wrong.empty()) {
            *error = ScriptError{line, wrong};
            return false;
        }
    }
    if (builder.inPage) {
        *error = ScriptError{builder.pageLine, "the page has no endpage"};
        return false;
    }
    builder.FlushReset();
    return true;
}

}  // namespace page_script
