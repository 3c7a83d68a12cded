// The status file: a simulated printer's reports as one statement a line.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/paths.h"
#include "platform/statusmgr/testing.h"

namespace standin::statusmgr {
namespace {

// Turns the text form of a simulated printer into a SimulatedPrinter value. ReadStatusFile loads
// the whole file and hands it to ParseStatusText, which goes line by line: SplitWords cuts the
// line into words, the first word picks a directive or a key, and KeyBytes turns the words after
// the equals sign into the bytes stored for a key. Errors travel as text, an empty string meaning
// success, and the callers put key name, line number and path in front. The result is built in a
// local value, so the caller's printer changes only when the whole text is accepted.
struct Word {
    std::string text;
    bool quoted = false;
};

// Blank-separated words; a double-quoted text is one word; '#' outside quotes ends the line.
bool SplitWords(std::string_view line, std::vector<Word>* words) {
    // The equals sign is no separator, so "open=ok" is one word and "open = ok" is three. A quote
    // opens a text only at the start of a word; inside a plain word it is an ordinary character.
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Word word{"", true};
            ++i;
            while (i < line.size() && line[i] != '"') word.text += line[i++];
            // An unclosed quote is the only failure. There is no escape, so a quoted text cannot
            // hold a double quote.
            if (i == line.size()) return false;
            ++i;
            words->push_back(word);
        } else {
            Word word;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
                word.text += line[i++];
            words->push_back(word);
        }
    }
    return true;
}

// Base 0 reads "0x10" as 16 and "010" as octal 8. Trailing characters, as in "12ab", are refused,
// and *out is written only on success.
bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty()) return false;
    // strtoll reports overflow through errno but does not clear it, so an older error would make a
    // good number fail.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != 0 || value < low || value > high) return false;
    *out = value;
    return true;
}

// Low byte first, whatever the host's byte order: 0x1234 is appended as 34 12, and bits above the
// sixteenth are dropped.
void Put16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Splits "a:b:c" into at most `most` numbers of 16 bits (the last field may be 8 bits).
bool ParseFields(const std::string& text, size_t most, std::vector<int64_t>* fields) {
    // An inner empty field, as in "1::2", fails because ParseNumber refuses empty text. Numbers
    // are appended and counted together at the end, so the caller must pass an empty vector.
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ':')) {
        int64_t value = 0;
        if (!ParseNumber(part, 0, 0xFFFF, &value)) return false;
        fields->push_back(value);
    }
    return !fields->empty() && fields->size() <= most;
}

// The bytes of one key from its words; empty, or what is wrong.
std::string KeyBytes(const std::string& key, const std::vector<Word>& words, std::vector<uint8_t>* out) {
    // Tested before the key is looked at, so raw bytes can be given for any key. A quoted "hex" is
    // ordinary text.
    if (!words.empty() && !words[0].quoted && words[0].text == "hex") {
        std::string digits;
        // Digits are joined before they are paired, so "hex 01 02" and "hex 0 102" give the same
        // two bytes.
        for (size_t i = 1; i < words.size(); ++i) digits += words[i].text;
        if (digits.size() % 2 != 0) return "hex bytes need two digits each";
        for (size_t i = 0; i < digits.size(); i += 2) {
            char* end = nullptr;
            const std::string pair = digits.substr(i, 2);
            const long byte = std::strtol(pair.c_str(), &end, 16);
            if (*end != 0) return "'" + pair + "' is not a hex byte";
            out->push_back(static_cast<uint8_t>(byte));
        }
        return {};
    }
    if (key == "PrinterManufacturer" || key == "PrinterModel" || key == "RPPath") {
        if (words.size() != 1 || !words[0].quoted) return key + " takes one quoted text";
        // "AB" becomes 41 00 42 00 00 00. With the terminator, a key of 64 bytes has room for 31
        // UTF-16 units.
        for (char16_t c : Utf8ToUtf16(words[0].text)) Put16(out, c);
        Put16(out, 0);
        return {};
    }
    const bool trays = key == "PrinterBinConfig";
    const bool options = key == "PrinterOptConfig";
    const bool fonts = key == "PrinterFontInfo";
    if (trays || options || fonts) {
        // Records are gathered apart because the count stands in front of them and is settled only
        // after the last word.
        std::vector<uint8_t> records;
        int64_t count = 0;
        int64_t items = 0;
        bool countGiven = false;
        for (const Word& word : words) {
            if (word.text.rfind("count=", 0) == 0) {
                // A stated count wins over the counted one and need not match: "count=5 1:2"
                // writes 5 followed by a single tray.
                if (!ParseNumber(word.text.substr(6), INT32_MIN, INT32_MAX, &count)) return "bad " + word.text;
                countGiven = true;
                continue;
            }
            std::vector<int64_t> fields;
            if (fonts) {
                int64_t id = 0;
                if (!ParseNumber(word.text, 0, UINT32_MAX, &id)) return "bad font id '" + word.text + "'";
                Put32(&records, static_cast<uint32_t>(id));
            } else if (trays) {
                if (!ParseFields(word.text, 4, &fields) || fields.size() < 2)
                    return "bad tray '" + word.text + "' (ID:VALUE[:PAPER[:LEVEL]])";
                // A tray takes 12 bytes: "1:2" gives 01 00 02 00 00 00 00 00 FF FF FF FF. After
                // the 4-byte count, the 88 bytes of PrinterBinConfig hold seven trays.
                Put16(&records, static_cast<uint32_t>(fields[0]));
                Put16(&records, static_cast<uint32_t>(fields[1]));
                Put16(&records, fields.size() > 2 ? static_cast<uint32_t>(fields[2]) : 0);
                records.push_back(fields.size() > 3 ? static_cast<uint8_t>(fields[3]) : 0);
                records.push_back(0);
                Put32(&records, 0xFFFFFFFFu);
            } else {
                if (!ParseFields(word.text, 2, &fields)) return "bad option '" + word.text + "' (ID[:VALUE])";
                Put16(&records, static_cast<uint32_t>(fields[0]));
                // Without a VALUE the ID is repeated, so "7" and "7:7" give the same 8-byte
                // record.
                Put16(&records, static_cast<uint32_t>(fields.size() > 1 ? fields[1] : fields[0]));
                Put32(&records, 0xFFFFFFFFu);
            }
            ++items;
        }
        if (!countGiven) count = items;
        Put32(out, static_cast<uint32_t>(static_cast<int32_t>(count)));
        out->insert(out->end(), records.begin(), records.end());
        return {};
    }
    // The remaining keys are lists of 32-bit numbers. The range spans signed and unsigned, so -1
    // and 4294967295 store the same four bytes.
    for (const Word& word : words) {
        int64_t value = 0;
        if (word.quoted || !ParseNumber(word.text, INT32_MIN, UINT32_MAX, &value))
            return "'" + word.text + "' is not a number";
        Put32(out, static_cast<uint32_t>(value));
    }
    return {};
}

}  // namespace

QEL_STATUSMGR_TESTING_API std::string ParseStatusText(std::string_view text, SimulatedPrinter* out) {
    SimulatedPrinter printer;
    size_t start = 0;
    int lineNumber = 0;
    // A start equal to the size is the empty line after a final newline, or an empty text. It has
    // no words and takes the continue, which leaves start past the size and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::string where = std::to_string(lineNumber) + ": ";
        std::vector<Word> words;
        if (!SplitWords(line, &words)) return where + "a quoted text is not closed";
        if (words.empty()) continue;
        if (words.size() < 3 || words[1].text != "=" || words[0].quoted) return where + "expected NAME = VALUE";
        const std::string name = words[0].text;
        const std::vector<Word> values(words.begin() + 2, words.end());
        // Empty when several words follow the equals sign, so "reply = now later" falls into the
        // same error as a wrong word.
        const std::string one = values.size() == 1 ? values[0].text : std::string();
        if (name == "reply") {
            if (one == "now") {
                printer.reply = ReplyMode::Now;
            } else if (one == "later") {
                printer.reply = ReplyMode::Later;
            } else if (one == "refuse") {
                printer.reply = ReplyMode::Refuse;
            } else {
                return where + "reply is now, later or refuse";
            }
        } else if (name == "open") {
            if (one != "ok" && one != "refuse") return where + "open is ok or refuse";
            printer.refuseOpen = one == "refuse";
        } else if (name == "result") {
            int64_t value = 0;
            if (!ParseNumber(one, 0, UINT32_MAX, &value)) return where + "result takes a number";
            printer.replyResult = static_cast<uint32_t>(value);
        } else if (name == "missing") {
            if (one.empty()) return where + "missing takes library or an entry point's name";
            if (one == "library") {
                printer.libraryMissing = true;
            } else {
                printer.missing.push_back(one);
            }
        } else {
            const uint32_t size = KeySize(name);
            if (size == 0) return where + "unknown key " + name;
            std::vector<uint8_t> bytes;
            const std::string wrong = KeyBytes(name, values, &bytes);
            if (!wrong.empty()) return where + name + ": " + wrong;
            // Fewer bytes than the table's size are accepted and kept at their own length, which
            // GetPrinterStatusW then reports as the size needed.
            if (bytes.size() > size)
                return where + name + " holds " + std::to_string(bytes.size()) + " bytes, more than its " +
                       std::to_string(size);
            printer.keys[name] = bytes;
        }
        if (end == text.size()) break;
    }
    *out = printer;
    return {};
}

QEL_STATUSMGR_TESTING_API std::string ReadStatusFile(const std::string& path, SimulatedPrinter* out) {
    // Binary mode leaves line endings alone; SplitWords skips the carriage return of a CRLF line.
    std::ifstream file(path, std::ios::binary);
    if (!file) return path + ": cannot be read";
    std::stringstream text;
    text << file.rdbuf();
    const std::string wrong = ParseStatusText(text.str(), out);
    return wrong.empty() ? wrong : path + ":" + wrong;
}

}  // namespace standin::statusmgr
