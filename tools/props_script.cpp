// The property-sheet tool's script parser: one table of statement words, each with what
// it takes.
#include "tools/props_script.h"

#include <cstdlib>

#include "platform/base/paths.h"
#include "platform/user/winuser.h"

namespace props_script {

namespace {

// What a statement takes after its word.
enum class Takes { Nothing, Id, IdOnOff, IdText, IdIndexOrText, IdNumber, IdKey, Answer, Name, IdSpin, DialogId };

// One row ties a script word to its action and to the form of its arguments. ParseStatement looks
// rows up by word, Describe by action, so a word and an action may each stand in one row only.
struct StatementRow {
    const char* word;
    Action action;
    Takes takes;
};

constexpr StatementRow kStatements[] = {
    {"page", Action::Page, Takes::Id},          {"click", Action::Click, Takes::Id},
    {"check", Action::Check, Takes::IdOnOff},   {"type", Action::Type, Takes::IdText},
    {"settext", Action::SetText, Takes::IdText}, {"choose", Action::Choose, Takes::IdIndexOrText},
    {"spin", Action::Spin, Takes::IdSpin},        {"focus", Action::Focus, Takes::Id},
    {"key", Action::Key, Takes::IdKey},         {"answer", Action::Answer, Takes::Answer},
    {"picture", Action::Picture, Takes::Name},  {"dump", Action::Dump, Takes::Nothing},
    {"ok", Action::Ok, Takes::Nothing},         {"cancel", Action::Cancel, Takes::Nothing},
    {"apply", Action::Apply, Takes::Nothing},
    {"retrieve", Action::Retrieve, Takes::Nothing}, {"reply", Action::Reply, Takes::Nothing},
    {"wait", Action::Wait, Takes::Id},
    // The halftone stand-in's switches: the word is checked when the statement is played.
    {"htui", Action::Htui, Takes::Name},
    {"open-dialog", Action::OpenDialog, Takes::DialogId},
};

// A name that scripts may write in place of a number; FindCode searches tables of these.
struct NamedCode {
    const char* name;
    int code;
};

constexpr NamedCode kKeys[] = {
    {"enter", static_cast<int>(VK_RETURN)}, {"tab", static_cast<int>(VK_TAB)},   {"escape", static_cast<int>(VK_ESCAPE)},
    {"space", static_cast<int>(VK_SPACE)},  {"up", static_cast<int>(VK_UP)},     {"down", static_cast<int>(VK_DOWN)},
    {"left", static_cast<int>(VK_LEFT)},    {"right", static_cast<int>(VK_RIGHT)}, {"home", static_cast<int>(VK_HOME)},
    {"end", static_cast<int>(VK_END)},      {"back", static_cast<int>(VK_BACK)}, {"delete", static_cast<int>(VK_DELETE)},
    {"f1", static_cast<int>(VK_F1)},
};

constexpr NamedCode kAnswers[] = {
    {"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},       {"no", IDNO},
    {"abort", IDABORT}, {"retry", IDRETRY},   {"ignore", IDIGNORE},
};

// The quoted flag outlives the quotes themselves, because the parser treats "2" and 2 differently:
// for choose, the first is an item's text and the second an index.
struct Word {
    std::string text;
    bool quoted = false;
};

// The words of a line: blank-separated, a double-quoted text is one word (a backslash
// before a quote or a backslash keeps that character); '#' outside quotes ends the line.
std::string SplitWords(std::string_view line, std::vector<Word>* words) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // The carriage return counts as a blank, so lines that end in CR LF read the same as those
        // that end in LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            // Blanks only separate words and leave no empty word behind; an empty word can come
            // only from a pair of quotes.
            ++i;
        } else if (c == '#') {
            // This is reached only where a word would begin: in ab#c the '#' is part of the word,
            // in "ab #c" it starts a comment.
            break;
        } else if (c == '"') {
            Word word{"", true};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    word.text += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    word.text += line[i++];
                }
            }
            if (!closed) return "the quoted text has no closing quote";
            words->push_back(word);
        } else {
            Word word;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word.text += line[i++];
            words->push_back(word);
        }
    }
    return {};
}

bool ParseInt(const Word& word, int* value) {
    // Base 0 lets strtol read 0x10 as 16 and 010 as 8. The whole word must be used up, so 12a
    // fails, and a number too large for long comes back as the largest long, which the range check
    // refuses.
    if (word.quoted || word.text.empty()) return false;
    char* end = nullptr;
    const long n = std::strtol(word.text.c_str(), &end, 0);
    if (*end != '\0' || n < -1000000 || n > 1000000) return false;
    *value = static_cast<int>(n);
    return true;
}

// The comparison is exact, so Enter does not match enter. When no entry matches, *code keeps its
// value and the caller may try another reading.
template <size_t N>
bool FindCode(const NamedCode (&table)[N], const std::string& name, int* code) {
    for (const NamedCode& entry : table) {
        if (name == entry.name) {
            *code = entry.code;
            return true;
        }
    }
    return false;
}

// The statement of one line's words; empty or what is wrong.
std::string ParseStatement(const std::vector<Word>& words, Statement* out) {
    // The line must have at least one word, which ParseScript checks before it calls. A quoted
    // first word matches no row.
    const StatementRow* row = nullptr;
    for (const StatementRow& candidate : kStatements)
        if (!words[0].quoted && words[0].text == candidate.word) row = &candidate;
    if (row == nullptr) return "unknown statement '" + words[0].text + "'";
    out->action = row->action;
    const std::string word = row->word;
    // The count includes the statement's own word: "ok" is 1, "click 7753" is 2, "check 7753 on"
    // is 3. The optional words are let through by the two flags below.
    const size_t wanted = row->takes == Takes::Nothing ? 1 : (row->takes == Takes::Id || row->takes == Takes::Answer ||
                                                               row->takes == Takes::Name)
                                                                  ? 2
                                                                  : 3;
    // A spin's count of presses and a dialog's read-only word are optional.
    const bool countGiven = row->takes == Takes::IdSpin && words.size() == 4;
    const bool optionalWord = row->takes == Takes::DialogId && words.size() == 2;
    if (words.size() != wanted && !countGiven && !optionalWord) {
        // Indexed by the value of Takes, so the order must follow the enum; a new kind needs its
        // form at the same position.
        static const char* const kForms[] = {"", "ID", "ID on|off", "ID \"TEXT\"", "ID INDEX|\"TEXT\"", "ID STEPS",
                                             "ID KEY", "ok|cancel|yes|no|abort|retry|ignore", "NAME",
                                             "ID up|down [N]", "9001|9002|9003 [read-only]"};
        const std::string form = kForms[static_cast<int>(row->takes)];
        return "write '" + word + (form.empty() ? "" : " " + form) + "'";
    }
    if (row->takes == Takes::Nothing) return {};
    // Answer and Name are settled before the id is read, since their second word is not a number.
    if (row->takes == Takes::Answer) {
        if (words[1].quoted || !FindCode(kAnswers, words[1].text, &out->number))
            return "'" + words[1].text + "' is not an answer: ok, cancel, yes, no, abort, retry or ignore";
        return {};
    }
    if (row->takes == Takes::Name) {
        // This check serves each Takes::Name row, htui as well as picture.
        if (words[1].text.empty() || words[1].text.find('/') != std::string::npos)
            return "a picture's name is a file name without a folder";
        out->text = standin::Utf8ToUtf16(words[1].text);
        return {};
    }
    // From here the second word is a number from 1 to 65535. The same limit holds for the
    // milliseconds of wait, which travel in control.
    if (!ParseInt(words[1], &out->control) || out->control <= 0 || out->control > 0xFFFF)
        return "'" + words[1].text + "' is not a control id";
    switch (row->takes) {
        case Takes::IdOnOff:
            if (words[2].quoted || (words[2].text != "on" && words[2].text != "off")) return "write on or off";
            out->number = words[2].text == "on" ? 1 : 0;
            return {};
        case Takes::IdText:
            // Quotes are required even for one word, and "" passes as an empty text.
            if (!words[2].quoted) return "the text is written in double quotes";
            out->text = standin::Utf8ToUtf16(words[2].text);
            return {};
        case Takes::IdIndexOrText:
            if (words[2].quoted) {
                out->byText = true;
                out->text = standin::Utf8ToUtf16(words[2].text);
                return {};
            }
            if (!ParseInt(words[2], &out->number) || out->number < 0) return "an item is an index from 0 or a quoted text";
            return {};
        case Takes::IdNumber:
            if (!ParseInt(words[2], &out->number) || out->number == 0) return "the steps are a number other than 0";
            return {};
        case Takes::IdSpin: {
            // The sign carries the direction: "spin 7301 down 2" gives -2, "spin 7301 up" gives 1.
            if (!words[2].quoted && (words[2].text == "up" || words[2].text == "down")) {
                int presses = 1;
                if (countGiven && (!ParseInt(words[3], &presses) || presses <= 0))
                    return "the presses are a number from 1";
                out->number = words[2].text == "up" ? presses : -presses;
                return {};
            }
            // The older form: a signed number of steps.
            if (!countGiven && ParseInt(words[2], &out->number) && out->number != 0) return {};
            return "write 'spin ID up|down [N]'";
        }
        case Takes::DialogId:
            if (out->control < 9001 || out->control > 9003) return "the table dialogs are 9001, 9002 and 9003";
            if (words.size() == 3 && (words[2].quoted || words[2].text != "read-only")) return "write read-only or nothing";
            out->number = words.size() == 3 ? 1 : 0;
            return {};
        case Takes::IdKey:
            // Names are tried first, then a number from 1 to 255, so "key 7755 0x41" gives 65.
            if (FindCode(kKeys, words[2].text, &out->number)) return {};
            if (ParseInt(words[2], &out->number) && out->number > 0 && out->number < 256) return {};
            return "'" + words[2].text + "' is not a key";
        // Takes::Id ends here: its id has been read above and nothing else follows it.
        default:
            return {};
    }
}

}  // namespace

std::string ParseScript(const std::string& file, std::string_view text, Script* out) {
    // The result is reset first. When a line fails, the statements of the lines before it stay in
    // out, so a caller has to look at the returned text before playing them.
    out->file = file;
    out->statements.clear();
    int lineNumber = 0;
    size_t at = 0;
    // With <= an empty text still passes once as one blank line, and a text that ends in a newline
    // gets a last blank line; neither adds a statement.
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        ++lineNumber;
        std::vector<Word> words;
        std::string wrong = SplitWords(line, &words);
        if (wrong.empty() && !words.empty()) {
            // A fresh statement for each line keeps values of the line before from leaking into
            // fields this one does not set.
            Statement statement;
            statement.line = lineNumber;
            wrong = ParseStatement(words, &statement);
            if (wrong.empty()) out->statements.push_back(statement);
        }
        if (!wrong.empty()) return file + ":" + std::to_string(lineNumber) + ": " + wrong;
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return {};
}

// Only the word and the id are given back: check 7753 on becomes "check 7753", and answer ok
// becomes "answer", since answers and names have no id.
std::string Describe(const Statement& statement) {
    for (const StatementRow& row : kStatements) {
        if (row.action != statement.action) continue;
        std::string text = row.word;
        if (row.takes != Takes::Nothing && row.takes != Takes::Answer && row.takes != Takes::Name)
            text += " " + std::to_string(statement.control);
        return text;
    }
    return "?";
}

}  // namespace props_script
