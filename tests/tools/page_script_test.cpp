// The job runner's page scripts: statements, their errors with line numbers, the escape
// inputs they make, and device-mode fields by name written into records of any layout.
#include "tools/page_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using page_script::FieldSetting;
using page_script::Script;
using page_script::ScriptError;
using page_script::StepKind;

// Bytes as upper-case hex pairs separated by spaces.
std::string Hex(const std::vector<uint8_t>& bytes) {
    // Puts a blank before each pair but the first, so n bytes give 3n - 1 characters and no bytes
    // give an empty text. Tests below rely on this when they cut the text or work out the number
    // of bytes from it.
    std::string text;
    // Two digits and the terminating zero; snprintf gets the array's size and cannot write past
    // it.
    char pair[4];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof(pair), "%02X", b);
        text += (text.empty() ? "" : " ") + std::string(pair);
    }
    return text;
}

// A zeroed record with the given public and private sizes in its header.
std::vector<uint8_t> Record(uint16_t publicSize, uint16_t privateSize, size_t total) {
    // The two sizes are stored low byte first: 452 is 0x01C4 and becomes C4 01 at bytes 70 and 71.
    // The total is chosen apart from them, so a test can build a record shorter than its header
    // claims. It must be at least 72, or the header itself would not fit.
    std::vector<uint8_t> record(total, 0);
    record[68] = static_cast<uint8_t>(publicSize);
    record[69] = static_cast<uint8_t>(publicSize >> 8);
    record[70] = static_cast<uint8_t>(privateSize);
    record[71] = static_cast<uint8_t>(privateSize >> 8);
    return record;
}

// Parses a setting from a field name and value words; fails the test when it is refused.
FieldSetting Setting(const std::string& field, const std::vector<std::string>& value) {
    FieldSetting setting;
    const std::string wrong = page_script::ParseSetting(field, value, &setting);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a refusal the caller still gets a setting, but the test is
    // already marked as failed.
    EXPECT_EQ(wrong, "") << field;
    return setting;
}

// For scripts that must be accepted. On a refusal the test is marked as failed and goes on with
// whatever the script holds, so callers assert the number of steps before they index them.
Script Parse(const std::string& text) {
    Script script;
    ScriptError error;
    EXPECT_TRUE(page_script::ParseScript(text, &script, &error)) << "line " << error.line << ": " << error.message;
    return script;
}

// A setting ahead of the first page belongs to the job and makes no step. Later ones wait until
// something needs them, which the expected list below traces.
TEST(PageScriptTest, JobSettingsPagesResetsAndEscapesInOrder) {
    const Script script = Parse(
        "# a job\n"                      // 1
        "set PagesPerSheet 2\n"          // 2
        "\n"                             // 3
        "page\n"                         // 4
        "  escape query 17   # inside\n" // 5
        "endpage\n"                      // 6
        "set dmOrientation 2\n"          // 7
        "set dmCopies 3\n"               // 8
        "page\n"                         // 9
        "endpage\n"                      // 10
        "escape technology\n"            // 11
        "set Zoom 50\n");                // 12
    ASSERT_EQ(script.jobSettings.size(), 1u);
    EXPECT_EQ(script.jobSettings[0].field.name, "PagesPerSheet");
    EXPECT_EQ(script.jobSettings[0].line, 2);
    EXPECT_EQ(script.pages, 2);
    struct Expected {
        StepKind kind;
        int line;
        size_t settings;
    };
    // The two settings between the pages make one reset; a setting after the last page
    // makes a reset before the end of the document.
    const std::vector<Expected> expected = {
        {StepKind::StartPage, 4, 0}, {StepKind::Escape, 5, 0}, {StepKind::EndPage, 6, 0},
        {StepKind::Reset, 7, 2},     {StepKind::StartPage, 9, 0}, {StepKind::EndPage, 10, 0},
        {StepKind::Escape, 11, 0},   {StepKind::Reset, 12, 1},
    };
    // Must hold before the loop, which reads script.steps at each index of the expected list.
    ASSERT_EQ(script.steps.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(script.steps[i].kind, expected[i].kind);
        EXPECT_EQ(script.steps[i].line, expected[i].line);
        EXPECT_EQ(script.steps[i].settings.size(), expected[i].settings);
    }
    EXPECT_EQ(script.steps[3].settings[1].field.name, "dmCopies");
    EXPECT_EQ(script.steps[3].settings[1].line, 8);
}

// Waiting settings are turned into a reset by an escape too, not just by a page or the end of the
// script. The steps are page, endpage, reset, escape, page, endpage, so the escape meets the new
// settings.
TEST(PageScriptTest, SettingBeforeAnEscapeIsResetFirst) {
    const Script script = Parse("page\nendpage\nset dmCopies 2\nescape copycount 4\npage\nendpage\n");
    ASSERT_EQ(script.steps.size(), 6u);
    EXPECT_EQ(script.steps[2].kind, StepKind::Reset);
    EXPECT_EQ(script.steps[3].kind, StepKind::Escape);
}

TEST(PageScriptTest, EscapesCarryTheirInputBytes) {
    struct Case {
        std::string statement;
        // The number that the statement's word is turned into. For "escape query 17" it is 8, and
        // the 17 travels in the input bytes.
        uint32_t escape;
        std::string input;
        // The bytes of room for an answer, 0 where the escape returns none.
        uint32_t outputSize;
    };
    // Numbers go out as four bytes, low byte first: 150 is 0x96 and 17 is 0x11. -1 and 0xFFFFFFFF
    // give the same bytes, as the 32-bit value may be written signed or unsigned. In the
    // passthrough row, 1B45 and 0d are three bytes, so the count in front is 03 00.
    const std::vector<Case> cases = {
        {"escape copycount 2", 17, "02 00 00 00", 4},
        {"escape copycount -1", 17, "FF FF FF FF", 4},
        {"escape copycount 0xFFFFFFFF", 17, "FF FF FF FF", 4},
        {"escape copycount 150", 17, "96 00 00 00", 4},
        {"escape query 17", 8, "11 00 00 00", 0},
        {"escape query 0x15", 8, "15 00 00 00", 0},
        {"escape technology", 20, "", 12},
        // The 16-bit count, then the bytes; the digits may be split over words.
        {"escape passthrough 1B45 0d", 19, "03 00 1B 45 0D", 0},
        {"escape passthrough", 19, "00 00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const Script script = Parse(c.statement + "\n");
        ASSERT_EQ(script.steps.size(), 1u);
        EXPECT_EQ(script.steps[0].kind, StepKind::Escape);
        EXPECT_EQ(script.steps[0].escape, c.escape);
        EXPECT_EQ(Hex(script.steps[0].input), c.input);
        EXPECT_EQ(script.steps[0].outputSize, c.outputSize);
    }
}

TEST(PageScriptTest, LongestPassThroughFitsItsCount) {
    // 131070 hex digits make 65535 bytes, the largest number a 16-bit count can hold, so the count
    // reads FF FF. With the two count bytes the input is 65537 long. One byte more is refused in
    // the test of the error messages.
    const Script script = Parse("escape passthrough " + std::string(2 * 65535, 'A') + "\n");
    ASSERT_EQ(script.steps.size(), 1u);
    ASSERT_EQ(script.steps[0].input.size(), 2u + 65535u);
    EXPECT_EQ(script.steps[0].input[0], 0xFF);
    EXPECT_EQ(script.steps[0].input[1], 0xFF);
}

TEST(PageScriptTest, ErrorsNameTheirLine) {
    struct Case {
        std::string text;
        int line;
        // A part of the expected message, so a row can leave out the words around it, such as the
        // full list of known statements.
        std::string message;
    };
    // Number ranges follow the field's size and sign. dmCopies has two signed bytes, so 40000 is
    // past 32767, though hex may go up to 0xFFFF to name the raw bits. PagesPerSheet has no sign
    // and refuses -1. The text of 17 digits is one byte more than PanelText holds, and the byte
    // 0xFF does not occur in UTF-8.
    const std::vector<Case> cases = {
        {"page\nendpage\nfrobnicate 3\n", 3, "unknown statement 'frobnicate' (known: set, page, endpage, escape, "},
        {"Page\n", 1, "unknown statement 'Page'"},
        {"page\nset dmCopies 2\nendpage\n", 2, "set inside a page"},
        {"page\npage\n", 2, "page inside a page: end the page of line 1 first"},
        {"\n\nendpage\n", 3, "endpage without a page"},
        {"# one\npage\n\n", 2, "the page has no endpage"},
        {"page 2\n", 1, "page takes no value"},
        {"page\nendpage now\n", 2, "endpage takes no value"},
        {"escape\n", 1, "escape needs a kind: copycount, passthrough, query, technology"},
        {"escape frame\n", 1, "unknown escape 'frame'"},
        {"escape copycount\n", 1, "escape copycount needs one number"},
        {"escape copycount two\n", 1, "'two' is not a 32-bit number for escape copycount"},
        {"escape copycount 0x100000000\n", 1, "is not a 32-bit number"},
        {"escape query -1\n", 1, "'-1' is not a 32-bit number for escape query"},
        {"escape technology 12\n", 1, "escape technology takes no value"},
        {"escape passthrough 1B4\n", 1, "hex digits in pairs"},
        {"escape passthrough 1G\n", 1, "'1G' is not a hex byte"},
        {"escape passthrough " + std::string(2 * 65536, '0') + "\n", 1, "at most 65535 bytes"},
        {"set\n", 1, "set needs a field and a value"},
        {"set dmCopies\n", 1, "set needs a field and a value"},
        {"set dmCopes 2\n", 1, "unknown device-mode field 'dmCopes'"},
        {"set dmCopies 40000\n", 1, "'40000' is not a number for the 2-byte field dmCopies (-32768 to 32767, in hex to 0xFFFF)"},
        {"set dmCopies 2 3\n", 1, "set dmCopies takes one number"},
        {"set PagesPerSheet -1\n", 1, "(0 to 65535)"},
        {"set Flags +Bogus\n", 1, "unknown bit 'Bogus' of Flags"},
        {"set Flags +AllBitmap Collate\n", 1, "'Collate' is not a +Name or -Name word for Flags"},
        {"set PanelText \"HELLO\n", 1, "a quoted text is not closed"},
        {"set PanelText \"A\"B\n", 1, "a quoted text must be followed by a blank"},
        {"set PanelText A\"B\"\n", 1, "a quote inside a word"},
        {"set PanelText 12345678901234567\n", 1, "PanelText holds at most 16 bytes of text"},
        {"set ComputerName \xFF\n", 1, "the text for ComputerName is not UTF-8"},
        {"page\x01\n", 1, "a control character in the line"},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters, as the script with too long a passthrough has more than 131,000.
        SCOPED_TRACE(c.text.substr(0, 60));
        Script script;
        ScriptError error;
        EXPECT_FALSE(page_script::ParseScript(c.text, &script, &error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

TEST(PageScriptTest, LayoutOfTheTextIsForgiving) {
    // A byte-order mark, CR LF line ends, tabs, comments and a last line without LF.
    const Script script = Parse("\xEF\xBB\xBFpage\r\n\t# note\r\n  endpage\t# done\r\n\r\nescape  technology");
    ASSERT_EQ(script.steps.size(), 3u);
    EXPECT_EQ(script.steps[1].line, 3);
    EXPECT_EQ(script.steps[2].line, 5);
    // An empty script is accepted and has nothing to do.
    EXPECT_EQ(Parse("").steps.size(), 0u);
    // A '#' inside a word or a quoted text is part of it.
    const Script text = Parse("set PanelText \"A # B\"\nset OverlayName F#1\n");
    ASSERT_EQ(text.jobSettings.size(), 2u);
    // 14 characters are five bytes in hex, the letters "A # B". What follows them in the field is
    // not compared.
    EXPECT_EQ(Hex(text.jobSettings[0].bytes).substr(0, 14), "41 20 23 20 42");
    // Three bytes, "F#1". A '#' starts a comment at the beginning of a word, but not after other
    // characters of it.
    EXPECT_EQ(Hex(text.jobSettings[1].bytes).substr(0, 8), "46 23 31");
}

TEST(PageScriptTest, EveryFieldLiesInsideItsPartAndNoneOverlap) {
    // A field's bytes from begin up to, but not including, end, counted from the start of a record
    // of 220 public and 452 private bytes.
    struct Span {
        std::string name;
        size_t begin;
        size_t end;
    };
    std::vector<Span> spans;
    for (const std::string& name : page_script::FieldNames()) {
        page_script::FieldPlace place;
        ASSERT_TRUE(page_script::FindField(name, &place)) << name;
        EXPECT_GT(place.size, 0u) << name;
        // Offsets count from the start of the field's own part, so each is held against the size
        // of that part. A field that ends exactly at 220 or 452 still fits.
        EXPECT_LE(place.offset + place.size, place.inPrivate ? 452u : 220u) << name;
        // Private fields move up by 220, so that the fields of both parts can be compared on one
        // scale.
        const size_t begin = place.offset + (place.inPrivate ? 220 : 0);
        spans.push_back({name, begin, begin + place.size});
    }
    // Once sorted by their start, comparing neighbours is enough: if each span ends before or
    // where the next begins, no two spans further apart can overlap.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < spans.size(); ++i) {
        EXPECT_LE(spans[i - 1].end, spans[i].begin) << spans[i - 1].name << " and " << spans[i].name;
    }
    // The public part is named whole; the private part is named but for its padding.
    EXPECT_EQ(spans.front().begin, 0u);
    size_t privateBytes = 0;
    // Each byte is counted once, because the loop above has shown that the spans do not overlap.
    // The expected sum is 452 - 5 = 447.
    for (const Span& span : spans) privateBytes += span.begin >= 220 ? span.end - span.begin : 0;
    EXPECT_EQ(privateBytes, 452u - 5u);  // Pad147, Pad434, Pad450
}

TEST(PageScriptTest, FieldNamesWithIndexes) {
    struct Case {
        std::string name;
        bool found;
        // Counted from the start of the field's own part. It is compared for names that are found;
        // the other rows hold a filler 0.
        uint32_t offset;
    };
    // Offsets has four elements of four bytes from 276, so [3] is at 276 + 12 = 288 and [4] is
    // refused. An array needs its index and a single field takes none. UnitFlags[4] at 216 + 16
    // and UnitValue[8] at 216 + 32 + 2 both fit a step of four bytes an index, with the value two
    // bytes after the flags. Names are matched by case.
    const std::vector<Case> cases = {
        {"Offsets[0]", true, 276}, {"Offsets[3]", true, 288}, {"Offsets[4]", false, 0},
        {"Offsets", false, 0},     {"dmCopies[0]", false, 0}, {"UnitFlags[4]", true, 216 + 16},
        {"UnitValue[8]", true, 216 + 32 + 2}, {"SorterBins[2]", true, 268}, {"Offsets[x]", false, 0},
        {"Offsets[1", false, 0},   {"dmcopies", false, 0},    {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_script::FieldPlace place;
        EXPECT_EQ(page_script::FindField(c.name, &place), c.found);
        if (c.found) {
            EXPECT_EQ(place.offset, c.offset);
        }
    }
}

// Checks the place and the byte order together. -50 as four bytes is 0xFFFFFFCE, low byte first.
// The two characters of the computer name are U+7D4C and U+7406 and go out as 4C 7D and 06 74,
// then a zero unit. Several words for a text field are joined by one blank, as HELLO and WORLD
// show.
TEST(PageScriptTest, SettingsWriteTheirBytesWhereTheRecordHoldsThem) {
    struct Case {
        std::string field;
        std::vector<std::string> value;
        uint16_t publicSize;
        size_t at;  // where the bytes land in the record
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"dmCopies", {"3"}, 220, 86, "03 00"},
        {"dmOrientation", {"-1"}, 220, 76, "FF FF"},
        {"dmOrientation", {"0xFFFF"}, 220, 76, "FF FF"},
        {"dmCopies", {"32767"}, 220, 86, "FF 7F"},
        {"dmCopies", {"-32768"}, 220, 86, "00 80"},
        {"dmFields", {"0x12345678"}, 220, 72, "78 56 34 12"},
        {"PagesPerSheet", {"2"}, 220, 220 + 272, "02 00"},
        {"Offsets[1]", {"-50"}, 220, 220 + 280, "CE FF FF FF"},
        {"OverlayWord2", {"255"}, 220, 220 + 146, "FF"},
        // The private part follows a public part of another size.
        {"PagesPerSheet", {"4"}, 188, 188 + 272, "04 00"},
        {"ComputerName", {"経理"}, 220, 220 + 326, "4C 7D 06 74 00 00"},
        {"PanelText", {"HELLO", "WORLD"}, 220, 220 + 309, "48 45 4C 4C 4F 20 57 4F 52 4C 44 00"},
        {"dmFormName", {"\"\""}, 220, 102, "00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " " + c.value[0]);
        std::vector<uint8_t> record = Record(c.publicSize, 452, c.publicSize + 452);
        // Bytes that a shorter value must clear.
        std::fill(record.begin() + 72, record.end(), 0xAA);
        std::vector<std::string> value = c.value;
        // The table writes an empty text as two quote characters, which also keeps it visible in
        // the trace. ParseSetting takes values whose quotes are already removed, so they are
        // dropped here.
        if (value[0] == "\"\"") value[0] = "";
        const FieldSetting setting = Setting(c.field, value);
        ASSERT_EQ(page_script::ApplySetting(setting, &record), "");
        // The number of bytes in the expected text, by the rule of Hex: "03 00" has 5 characters,
        // and (5 + 1) / 3 is 2.
        const size_t count = (c.bytes.size() + 1) / 3;
        EXPECT_EQ(Hex(std::vector<uint8_t>(record.begin() + c.at, record.begin() + c.at + count)), c.bytes);
        // Looks at the byte behind the whole field, not behind the compared bytes, which may be
        // fewer than the field has. The filler must still be there.
        EXPECT_EQ(record[c.at + setting.field.size], 0xAA) << "nothing beyond the field";
    }
}

TEST(PageScriptTest, NamedBitsChangeOnlyThemselves) {
    std::vector<uint8_t> record = Record(220, 452, 672);
    // Flags is at offset 176 of the private part, which begins after the 220 public bytes.
    const size_t flags = 220 + 176;
    // Bit 11 is bit 3 of the second byte, as the flags are stored low byte first; bit 28 is bit 4
    // of the fourth.
    record[flags + 1] = 0x08;  // Collate (bit 11)
    record[flags + 3] = 0x10;  // FineScreen (bit 28)
    // +AllBitmap sets 0x02 in the third byte and -Collate clears the second. The bit of FineScreen
    // is not named and must stay, which gives 00 00 02 10.
    ASSERT_EQ(page_script::ApplySetting(Setting("Flags", {"+AllBitmap", "-Collate"}), &record), "");
    EXPECT_EQ(Hex(std::vector<uint8_t>(record.begin() + flags, record.begin() + flags + 4)), "00 00 02 10");
    // The last word for a bit wins.
    ASSERT_EQ(page_script::ApplySetting(Setting("Flags", {"-FineScreen", "+FineScreen", "+Jis78", "-Jis78"}), &record),
              "");
    EXPECT_EQ(Hex(std::vector<uint8_t>(record.begin() + flags, record.begin() + flags + 4)), "00 00 02 10");
    ASSERT_EQ(page_script::ApplySetting(Setting("OverlayFlags", {"+Print"}), &record), "");
    EXPECT_EQ(record[220], 0x01);
    // A number replaces every bit.
    ASSERT_EQ(page_script::ApplySetting(Setting("Flags2", {"0x1"}), &record), "");
    EXPECT_EQ(record[220 + 180], 0x01);
}

// The part's declared size is checked before the real length. With 100 private bytes in a record
// of 320, PagesPerSheet at 220 + 272 = 492 is beyond both, and the message speaks of the private
// part.
TEST(PageScriptTest, RecordsWithoutRoomForAFieldAreRefused) {
    struct Case {
        std::string field;
        std::vector<uint8_t> record;
        std::string message;
    };
    // 71 bytes are one short of the 72 that reach to the end of the two sizes. In the record of
    // 400 bytes the header promises room for byte 492, but the record stops before it. In the one
    // of 80 bytes, dmCopies would start at 86.
    const std::vector<Case> cases = {
        {"dmCopies", std::vector<uint8_t>(71, 0), "the device mode is too short to hold its dmSize and dmDriverExtra"},
        {"dmICMMethod", Record(188, 452, 640), "dmICMMethod lies beyond the public part of the device mode (dmSize 188)"},
        {"PagesPerSheet", Record(220, 100, 320),
         "PagesPerSheet lies beyond the private part of the device mode (dmDriverExtra 100)"},
        {"PagesPerSheet", Record(220, 452, 400), "PagesPerSheet lies beyond the 400 bytes of the device mode"},
        {"dmCopies", Record(220, 0, 80), "dmCopies lies beyond the 80 bytes of the device mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Works on a copy, so that the record can be compared with the untouched one afterwards.
        std::vector<uint8_t> record = c.record;
        EXPECT_EQ(page_script::ApplySetting(Setting(c.field, {"1"}), &record), c.message);
        EXPECT_EQ(record, c.record) << "a refused setting changes nothing";
    }
}

// Each limit is tried at the longest text that fits and at one character more. dmDeviceName takes
// 31 characters and refuses 32, which leaves the last place for the zero.
TEST(PageScriptTest, TextFieldsHoldTheirTerminator) {
    FieldSetting setting;
    EXPECT_EQ(page_script::ParseSetting("ComputerName", {std::string(16, 'A')}, &setting), "");
    EXPECT_EQ(page_script::ParseSetting("ComputerName", {std::string(17, 'A')}, &setting),
              "ComputerName holds at most 16 characters");
    EXPECT_EQ(page_script::ParseSetting("dmDeviceName", {std::string(31, 'x')}, &setting), "");
    EXPECT_NE(page_script::ParseSetting("dmDeviceName", {std::string(32, 'x')}, &setting), "");
    // A character beyond the 16-bit range takes two UTF-16 units.
    EXPECT_EQ(page_script::ParseSetting("ComputerName", {"\xF0\x9F\x96\xA8"}, &setting), "");
    // The character is U+1F5A8. Less 0x10000 it is 0xF5A8; its upper ten bits, 0x3D, give D83D and
    // its lower ten, 0x1A8, give DDA8. Each unit is stored low byte first and a zero unit follows.
    EXPECT_EQ(Hex(std::vector<uint8_t>(setting.bytes.begin(), setting.bytes.begin() + 6)), "3D D8 A8 DD 00 00");
    // Overlong forms and surrogates are not UTF-8.
    EXPECT_NE(page_script::ParseSetting("ComputerName", {"\xC0\xAF"}, &setting), "");
    // These three bytes would decode to U+D800, half of a surrogate pair.
    EXPECT_NE(page_script::ParseSetting("ComputerName", {"\xED\xA0\x80"}, &setting), "");
    // The first byte announces three bytes and the text ends after two, so the decoder must not
    // read on past the end.
    EXPECT_NE(page_script::ParseSetting("ComputerName", {"\xE3\x81"}, &setting), "");
}

TEST(PageScriptTest, Numbers) {
    struct Case {
        std::string text;
        // Both bounds belong to the range: 10 is accepted for 0 to 10, and 11 is not.
        int64_t low;
        int64_t high;
        bool ok;
        int64_t value;
    };
    // The whole text must be the number: blanks, a plus sign, an exponent or letters after the
    // digits are refused, as are "-" and "0x" without digits. A minus may stand before a hex
    // number, so -0x10 is -16. The 20 nines do not fit 64 bits and must be refused instead of
    // wrapping round to a small value.
    const std::vector<Case> cases = {
        {"0", 0, 10, true, 0},         {"10", 0, 10, true, 10},      {"11", 0, 10, false, 0},
        {"-5", -5, 0, true, -5},       {"-6", -5, 0, false, 0},      {"0x1F", 0, 255, true, 31},
        {"0X1f", 0, 255, true, 31},    {"-0x10", -16, 0, true, -16}, {"0x", 0, 255, false, 0},
        {"", 0, 255, false, 0},        {"-", -1, 0, false, 0},       {"1e3", 0, 10000, false, 0},
        {"12a", 0, 1000, false, 0},    {" 1", 0, 10, false, 0},      {"+1", 0, 10, false, 0},
        {"99999999999999999999", 0, INT64_MAX, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A value that no row expects, so a call that reports success without storing its result
        // is noticed.
        int64_t value = -999;
        EXPECT_EQ(page_script::ParseNumber(c.text, c.low, c.high, &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// Each text step keeps its own copy of the font and brush in force at its line, so a later font
// statement does not change a text already read.
TEST(PageScriptTest, TextsAreDrawnInTheFontOfTheirMoment) {
    const Script script = Parse(
        "page\n"
        "brush solid 0x000000\n"
        "font truetype \"ＭＳ 明朝\" 100 escapement 900 weight 700 italic\n"
        "text 100 200 \"日本語 text\"\n"
        "font device \"Courier\" 50 width 30\n"
        "text -5 7 \"AB\" advances 40 -2\n"
        "endpage\n");
    // Start of page, two texts and end of page. The brush and font statements change what later
    // steps carry and make no steps themselves.
    ASSERT_EQ(script.steps.size(), 4u);
    const page_script::ScriptStep& first = script.steps[1];
    ASSERT_EQ(first.kind, StepKind::Text);
    EXPECT_EQ(first.line, 4);
    EXPECT_FALSE(first.text.font.device);
    EXPECT_EQ(first.text.font.face, u"ＭＳ 明朝");
    EXPECT_EQ(first.text.font.height, 100);
    EXPECT_EQ(first.text.font.escapement, 900);
    EXPECT_EQ(first.text.font.weight, 700);
    EXPECT_TRUE(first.text.font.italic);
    EXPECT_EQ(first.text.x, 100);
    EXPECT_EQ(first.text.y, 200);
    EXPECT_EQ(first.text.text, u"日本語 text");
    EXPECT_TRUE(first.text.advances.empty());
    // A text takes its colour from the brush, which the step holds in figure although it draws no
    // figure.
    EXPECT_EQ(first.figure.brush.kind, page_script::BrushKind::Solid);
    const page_script::ScriptStep& second = script.steps[2];
    EXPECT_TRUE(second.text.font.device);
    EXPECT_EQ(second.text.font.face, u"Courier");
    EXPECT_EQ(second.text.font.width, 30);
    // A font statement starts from fresh values: the weight 700 and italic of the first font are
    // not carried over, and 400 is the weight when none is given.
    EXPECT_EQ(second.text.font.weight, 400);
    EXPECT_FALSE(second.text.font.italic);
    EXPECT_EQ(second.text.x, -5);
    // One advance for each of the two characters. They may be negative, which moves the next
    // character back.
    EXPECT_EQ(second.text.advances, (std::vector<int32_t>{40, -2}));
}

// Some rows fail in the font statement, others in the text. An escapement of 3601 is just past a
// full turn of 3600 tenths of a degree, a height of 0 is below the smallest em height, and three
// advances are one too many for the two characters of "ab".
TEST(PageScriptTest, TextStatementMistakes) {
    struct Case {
        // The script need not be complete: most rows have no endpage, as the mistake must be
        // reported before the end of the text is reached.
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"page\ntext 1 2 \"a\"\nendpage\n", "text before any font statement"},
        {"font truetype Arial 20\ntext 1 2 a\n", "text outside a page"},
        {"font bitmap Arial 20\n", "font needs its kind, face and height"},
        {"font truetype Arial 0\n", "'0' is not an em height in pixels (1 to 32767)"},
        {"font truetype Arial 20 weight\n", "font weight needs a value"},
        {"font truetype Arial 20 bold\n", "unknown font property 'bold'"},
        {"font truetype Arial 20 escapement 3601\n", "is not an escapement in tenths of a degree"},
        {"font truetype Arial 20\npage\ntext 1 2\n", "text needs a place and a text"},
        {"font truetype Arial 20\npage\ntext 1 2 ab spacing 3\n", "text needs a place and a text"},
        {"font truetype Arial 20\npage\ntext 1 2 ab advances 1 2 3\n", "more advances than characters"},
        {"font truetype Arial 20\npage\ntext 1 2 \"\"\n", "a text holds 1 to 4096 characters"},
        {"font truetype Arial 20\npage\ntext 1 2 \xC3\n", "the text is not UTF-8"},
        {"font truetype Arial 20\npage\ntext 1 200000 a\n", "is not a coordinate in pixels"},
    };
    for (const Case& c : cases) {
        Script script;
        ScriptError error;
        EXPECT_FALSE(page_script::ParseScript(c.text, &script, &error)) << c.text;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.text << ": " << error.message;
    }
}

}  // namespace
