// The stream decoder read against hand-made byte streams: every command family, the mode
// switches, undecodable bytes and where decoding resumes, commands cut off at the end,
// and the lines it prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vtrx_decoder.h"

namespace {

using vtrx::Command;
using vtrx::CommandKind;

using Bytes = std::vector<uint8_t>;

// Bytes from hex pairs; blanks between them are ignored.
Bytes Hex(std::string_view hex) {
    Bytes bytes;
    // The first digit of a pair waits here, and -1 means none is waiting. For "1C", high becomes
    // 1, then C completes the byte 1C and high goes back to -1.
    int high = -1;
    for (char c : hex) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        // Skipping leaves a waiting digit alone, so blanks may stand anywhere, and several of them
        // may group the bytes of a long command.
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            // The shift binds tighter than the or: digits 1 and 12 give 16 | 12 = 28, which is 1C.
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    return bytes;
}

// The bytes of a text.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A text repeated n times.
std::string Repeat(std::string_view text, size_t n) {
    std::string repeated;
    for (size_t i = 0; i < n; ++i) repeated += text;
    return repeated;
}

// The pieces one after the other.
Bytes Cat(std::initializer_list<Bytes> pieces) {
    Bytes bytes;
    for (const Bytes& piece : pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

// Decoding starts in character mode, so a stream of graphics commands has to open with this switch
// to be read as such.
const Bytes kGraphics = Hex("1C 59");   // FS "Y"
const Bytes kCharacter = Hex("1C 5A");  // FS "Z"

// A record without its offset and column padding: mnemonic, fields, problem.
std::string Brief(const Command& command) {
    // Offset and length are left out here because ExpectCoverage checks them. Values stand raw,
    // without the quotes and escapes that the formatted lines put around them.
    std::string text = command.mnemonic;
    for (const vtrx::Field& field : command.fields) text += " " + field.name + "=" + field.value;
    // The exclamation mark sets a problem apart from the fields, so a case expects both the
    // decoded values and the complaint in one string.
    if (!command.problem.empty()) text += " !" + command.problem;
    return text;
}

// The brief form of every record of a stream.
std::vector<std::string> Decode(const Bytes& bytes) {
    std::vector<std::string> lines;
    for (const Command& command : vtrx::DecodeStream(bytes)) lines.push_back(Brief(command));
    return lines;
}

// The brief forms after a leading FS "Y" (which is checked and dropped).
std::vector<std::string> DecodeGraphics(const Bytes& bytes) {
    // The two bytes in front move every offset by two, which does not show because the brief forms
    // carry no offsets.
    std::vector<std::string> lines = Decode(Cat({kGraphics, bytes}));
    EXPECT_FALSE(lines.empty());
    // The check above does not stop the function, and front() on an empty vector is undefined, so
    // the guard is needed. ASSERT cannot be used in a function that returns a value.
    if (!lines.empty()) {
        EXPECT_EQ(lines.front(), "FS Y");
        lines.erase(lines.begin());
    }
    return lines;
}

// Records must cover the input once, in order, with no empty record.
void ExpectCoverage(const Bytes& bytes, const std::vector<Command>& commands) {
    // The offset at which the next record has to start. With 1C 59 A6 00 F0 AA the records start
    // at 0 and 2, and next ends at 6, the size of the stream.
    size_t next = 0;
    for (const Command& command : commands) {
        // A gap or an overlap shows up as an offset other than next. A failed ASSERT leaves only
        // this helper, so the calling test goes on.
        ASSERT_EQ(command.offset, next) << vtrx::FormatCommands(commands);
        ASSERT_GT(command.length, 0u) << vtrx::FormatCommand(command);
        next += command.length;
    }
    // Catches bytes left over after the last record, which the loop cannot see.
    EXPECT_EQ(next, bytes.size());
}

// A stream and the brief forms of its records.
struct Case {
    std::string name;
    // For graphics cases the leading FS "Y" stands neither here nor in expected, since
    // DecodeGraphics adds it and drops its record.
    Bytes bytes;
    std::vector<std::string> expected;
};

// Decodes each case (after FS "Y" for graphics cases) and checks its records and coverage.
void RunCases(const std::vector<Case>& cases, bool graphics) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On failure the full listing with offsets is printed, decoded with the same leading
        // switch as the compared records.
        EXPECT_EQ(graphics ? DecodeGraphics(c.bytes) : Decode(c.bytes), c.expected)
            << vtrx::DescribeStream(graphics ? Cat({kGraphics, c.bytes}) : c.bytes);
        // The bytes are decoded here without the leading FS "Y", so the graphics cases are read in
        // character mode: every byte must be accounted for there too, whatever the records say.
        ExpectCoverage(c.bytes, vtrx::DecodeStream(c.bytes));
    }
}

// The printer-agent block for the sample job: A4 as the third form, 8192 KB memory.
const std::string kAgentBody =
    "zPAStart\r\nCOLLATE=0\r\nPSPOOL=0\r\nPDD=0\r\nDuplex=0\r\nPSize=3\r\nPMemory=8192\r\nPAEnd\r\n";

// A PJL record covers its line with the CR LF, but its text leaves them out. A line that ends in
// LF alone is undecodable up to and including the LF, nine bytes here. Shift-JIS bytes pass into
// the value unchanged. The last case shows that UEL ends graphics mode, because a PJL line is
// refused there.
TEST(VtrxDecoderTest, PjlLinesAndTheLanguageSwitch) {
    RunCases(
        {
            {"job header start",  // 1B 25 2D 31 32 33 34 35 58 40 50 4A 4C ... 0D 0A
             Text("\x1b%-12345X@PJL JOB NAME=\"PC-01\"\r\n@PJL SET COPIES=99\r\n"),
             {"UEL", "PJL text=@PJL JOB NAME=\"PC-01\"", "PJL text=@PJL SET COPIES=99"}},
            {"Shift-JIS in a panel text",  // ... 55 53 45 52 3D 22 83 65 22 ...
             Text("@PJL JOB USER=\"\x83\x65\" TIME=\"200007\"\r\n"),
             {"PJL text=@PJL JOB USER=\"\x83\x65\" TIME=\"200007\""}},
            {"a PJL line ended by LF alone",  // ... 4F 4A 0A
             Text("@PJL EOJ\n"),
             {"undecodable count=9 bytes=40 50 4A 4C 20 45 4F 4A 0A reason=PJL line: control byte 0A before its CR "
              "LF"}},
            {"UEL in graphics mode returns to character mode",  // 1C 59 1B 25 ... 58 1C 66 ...
             Cat({kGraphics, Text("\x1b%-12345X@PJL EOJ\r\n")}),
             {"FS Y", "UEL", "PJL text=@PJL EOJ"}},
        },
        false);
}

// Commands of this form are FS, a letter and parameters up to a full stop, while ESC c takes one
// character and has no full stop. In "fPC2A4." P is the orientation, C2 the tray and A4 the paper.
// A user size is reported as width and length of the upright sheet: "P...,1000,1480" and
// "L...,1480,1000" both give width=1000 length=1480. An unknown paper part keeps its record and
// only adds a problem.
TEST(VtrxDecoderTest, TextFormCommandsOfCharacterMode) {
    // Literals are split after \x1c where a hex digit follows: a hex escape takes in every digit
    // it can, so "\x1cf" would be read as one escape and not as FS and the letter f.
    RunCases(
        {
            {"job start",  // 1B 63 31 1C 26 36 30 30 2E 1C 64 32 34 30 2E
             Hex("1B 63 31 1C 26 36 30 30 2E 1C 64 32 34 30 2E"),
             {"ESC c arg=1", "FS & value=600", "FS d value=240"}},
            {"portrait A4 from hopper 2",  // 1C 66 50 43 32 41 34 2E
             Hex("1C 66 50 43 32 41 34 2E"),
             {"FS f orientation=P tray=2 paper=A4"}},
            {"automatic source, landscape B5",  // 1C 66 4C 43 30 2E 1C 66 4C 42 35 2E
             Hex("1C 66 4C 43 30 2E 1C 66 4C 42 35 2E"),
             {"FS f orientation=L tray=auto", "FS f orientation=L paper=B5"}},
            {"user size 100 x 148 mm from the MP tray, portrait",  // 1C 66 50 4D 50 2C 31 30 30 30 ...
             Text("\x1c" "fPMP,1000,1480,1/10,m."),
             {"FS f orientation=P tray=MP paper=user width=1000 length=1480 unit=1/10,m"}},
            {"user size from the automatic source, landscape",  // 1C 66 4C 43 30 2E 1C 66 4C 55 4E 44 46 ...
             Text("\x1c" "fLC0.\x1c" "fLUNDF,1480,1000,1/10,m."),
             {"FS f orientation=L tray=auto", "FS f orientation=L paper=user width=1000 length=1480 unit=1/10,m"}},
            {"job separation: no tray part; a size conversion",  // 1C 66 50 41 33 41 34 2E
             Text("\x1c" "fPA3A4."),
             {"FS f orientation=P paper=A3A4"}},
            {"an unknown paper part",  // 1C 66 50 41 39 2E
             Text("\x1c" "fPA9."),
             {"FS f orientation=P paper=A9 !unknown paper part \"A9\""}},
            {"the end of a job",  // 1C 66 50 43 30 2E 1C 26 30 2E 1B 63 31
             Text("\x1c" "fPC0.\x1c&0.\x1b" "c1"),
             {"FS f orientation=P tray=auto", "FS & value=0", "ESC c arg=1"}},
            {"sheet position and eject",  // 1C 63 2C 2C 30 2E 0D 0C
             Hex("1C 63 2C 2C 30 2E 0D 0C"),
             {"FS c params=,,0", "CR FF"}},
            {"a changed copy count",  // 1C 63 32 2E
             Hex("1C 63 32 2E"),
             {"FS c copies=2"}},
            {"a letter the driver does not write still decodes",  // 1C 71 31 2C 32 2E
             Text("\x1c" "q1,2."),
             {"FS q params=1,2"}},
            {"mode switches",  // 1C 59 1C 5A
             Hex("1C 59 1C 5A"),
             {"FS Y", "FS Z"}},
        },
        false);
}

// The decoder has to carry state from "FS u 1,1." to FS "U": everything between them is data and
// becomes one record, whatever it looks like.
TEST(VtrxDecoderTest, OverlaySequenceDecodesWithItsDataAsOneRecord) {
    // The whole sequence for a form file of 1000 data bytes; the data holds command-like
    // bytes (FS "Z", A6, ESC) that must not be read as commands.
    Bytes data(1000);
    // Since 37 is odd, each run of 256 bytes takes every value once, so all command openers occur.
    // Each byte is followed by one 37 higher, so an FS (1C) is followed by 41 and the pattern
    // never forms the FS "U" that would end the data early. The first bytes are 11, 48 and 85,
    // shown as 0B 30 55.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    // Placed among the first sixteen bytes, the ones a data field shows, so the expected line has
    // 1C 5A in its eleventh and twelfth places.
    data[10] = 0x1C;
    data[11] = 'Z';
    // A counted command is FS, two digits and that many characters: "06" goes with F1-002 and "07"
    // with S2-0001. No full stop ends it; the next FS follows at once.
    const Bytes stream = Cat({Text("\x1c<1/240,i.\x1bL000\x1cu1,1."), data,
                              Text("\x1cU\x1bT01\x1bQ\x1c" "06F1-002\x1c" "07S2-0001\x1cp2,1005.\x1c"
                                   "06F2-000\x1c" "c,,0,1,4.\x1cu2,1,S.")});
    const std::vector<Command> commands = vtrx::DecodeStream(stream);
    ExpectCoverage(stream, commands);
    std::vector<std::string> lines;
    for (const Command& command : commands) lines.push_back(Brief(command));
    const std::vector<std::string> expected = {
        "FS < params=1/240,i",
        "ESC L arg=000",
        "FS u params=1,1 action=start",
        "overlay-data bytes=1000 data=0B 30 55 7A 9F C4 E9 0E 33 58 1C 5A C7 EC 11 36 ...",
        "FS U",
        "ESC T arg=01",
        "ESC Q",
        "FS counted count=6 text=F1-002",
        "FS counted count=7 text=S2-0001",
        "FS p params=2,1005",
        "FS counted count=6 text=F2-000",
        "FS c params=,,0,1,4",
        "FS u params=2,1,S action=use",
    };
    EXPECT_EQ(lines, expected);
    // Record 3 is indexed below, so a shorter result has to stop the test here.
    ASSERT_GE(commands.size(), 4u);
    // The brief form carries neither kind nor length; both are checked here to show that the FS
    // "Z" inside did not split the data.
    EXPECT_EQ(commands[3].kind, CommandKind::OverlayData);
    EXPECT_EQ(commands[3].length, 1000u);
}

// The data record keeps its place in the outer list, and its inner list holds the same bytes
// decoded from character mode on. Inner records must cover the data exactly, as outer ones cover
// the stream, and the counting functions have to look inside as well.
TEST(VtrxDecoderTest, OverlayDataDecodesAsAStreamOfItsOwn) {
    struct InnerCase {
        std::string name;
        Bytes data;
        std::vector<std::string> inner;
        // Undecodable bytes expected in the data, counted in bytes and not in records: 01 02 03 is
        // one record and counts 3.
        size_t undecodable;
    };
    const std::vector<InnerCase> cases = {
        {"a drawing: FS Y, a pen width, FS Z",  // 1C 59 AF 00 00 03 1C 5A
         Hex("1C 59 AF 00 00 03 1C 5A"),
         {"FS Y", "AF pen-width width=3", "FS Z"},
         0},
        {"bytes that are no VTRX",  // 01 02 03
         Hex("01 02 03"),
         {"undecodable count=3 bytes=01 02 03 reason=byte 01 starts no command in character mode"},
         3},
        {"a registration inside the data is not decoded again",  // 1C 75 31 2C 31 2E 1C 59
         Cat({Text("\x1cu1,1."), kGraphics}),
         {"FS u params=1,1 action=start", "overlay-data bytes=2 data=1C 59 !no FS \"U\" ends the overlay data"},
         0},
    };
    for (const InnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The opening "FS u1,1." is six bytes long, so the data starts at offset 6 in each case.
        const Bytes stream = Cat({Text("\x1cu1,1."), c.data, Text("\x1cU")});
        const std::vector<Command> commands = vtrx::DecodeStream(stream);
        ExpectCoverage(stream, commands);
        // FS u, the data and FS "U". In the third case the data opens with a registration of its
        // own, which must not add a record at this level.
        ASSERT_EQ(commands.size(), 3u) << vtrx::FormatCommands(commands);
        const Command& data = commands[1];
        std::vector<std::string> inner;
        // Inner offsets count from the start of the whole stream, so the first one has to equal
        // the offset of the data, 6, and not 0.
        size_t next = data.offset;
        for (const Command& command : data.inner) {
            inner.push_back(Brief(command));
            EXPECT_EQ(command.offset, next);  // offsets in the whole stream
            next += command.length;
            // Decoding goes one level deep: the overlay data found inside the third case stays a
            // plain record.
            EXPECT_TRUE(command.inner.empty());
        }
        EXPECT_EQ(next, data.offset + data.length);
        EXPECT_EQ(inner, c.inner);
        EXPECT_EQ(vtrx::CountUndecodable(commands), c.undecodable);
        EXPECT_EQ(vtrx::Summarise(commands).undecodableBytes, c.undecodable);
        // The result is 0 when there is nothing to report. The third case has an inner record with
        // a problem but no undecodable byte, and with false as the second argument 0 is expected
        // for it.
        EXPECT_EQ(vtrx::FirstTroubleOffset(commands, false), c.undecodable != 0 ? data.offset : 0u);
        // The inner lines stand indented under the data's line.
        EXPECT_NE(vtrx::FormatCommands(commands).find("\n  00000006  "), std::string::npos);
    }
}

// A field cut short ends where the next ESC or FS begins. ESC L has one character here instead of
// three, and the next command still decodes. For the counted form the shortfall is reported: 07
// was announced and S2-01 holds 5. An empty overlay gives no data record at all, because a record
// may not have length 0.
TEST(VtrxDecoderTest, OverlayFieldsCutShortAndMissingFileText) {
    RunCases(
        {
            {"a field ended early by its NUL: ESC L with one character",  // 1B 4C 41 1B 54 30 31
             Hex("1B 4C 41 1B 54 30 31"),
             {"ESC L arg=A", "ESC T arg=01"}},
            {"a counted command whose field ended early",  // 1C 30 37 53 32 2D 30 31 1C 70 ...
             Text("\x1c" "07S2-01\x1cp2,100."),
             {"FS counted count=7 text=S2-01 !count 7 but the text ends after 5 bytes", "FS p params=2,100"}},
            {"the file could not be mapped",  // 1C 75 31 2C 31 2E 4E 4F 54 20 ... 1C 55
             Text("\x1cu1,1.NOT Create\x1cU"),
             {"FS u params=1,1 action=start", "overlay-data bytes=10 text=NOT Create", "FS U"}},
            {"no FS U after the data",  // 1C 75 31 2C 31 2E 01 02 03
             Cat({Text("\x1cu1,1."), Hex("01 02 03")}),
             {"FS u params=1,1 action=start",
              "overlay-data bytes=3 data=01 02 03 !no FS \"U\" ends the overlay data"}},
            {"an empty overlay",  // 1C 75 31 2C 31 2E 1C 55 1C 75 32 2C 31 2C 45 2E
             Text("\x1cu1,1.\x1cU\x1cu2,1,E."),
             {"FS u params=1,1 action=start", "FS U", "FS u params=2,1,E action=end"}},
        },
        false);
}

// The count covers everything from the z to the last CR LF, but not the FS and the digits. For
// twelve pages that is 10 bytes for the start line, 12 for "PAGE=00012" and 7 for the end line,
// together 29; 123456 has one digit more and gives 30. A wrong count is reported without moving
// the end of the record, which stays at the PAEnd line. A PAGE value makes the block an accounting
// block.
TEST(VtrxDecoderTest, CountedBlocksHaveTheirCountChecked) {
    RunCases(
        {
            {"agent block of the sample job, count 78",  // 1C 37 38 7A 50 41 53 74 61 72 74 0D 0A ...
             Text("\x1c" "78" + kAgentBody),
             {"FS agent count=78 COLLATE=0 PSPOOL=0 PDD=0 Duplex=0 PSize=3 PMemory=8192"}},
            {"agent block with a wrong count",  // 1C 37 37 7A 50 41 ...
             Text("\x1c" "77" + kAgentBody),
             {"FS agent count=77 COLLATE=0 PSPOOL=0 PDD=0 Duplex=0 PSize=3 PMemory=8192 !count 77 but the block "
              "holds 78 bytes"}},
            {"accounting block, twelve pages",  // 1C 32 39 7A 50 41 ... 50 41 47 45 3D 30 30 30 31 32 0D 0A ...
             Text("\x1c" "29zPAStart\r\nPAGE=00012\r\nPAEnd\r\n"),
             {"FS accounting count=29 PAGE=00012"}},
            {"accounting block of 123456 pages, counted",  // 1C 33 30 7A ...
             Text("\x1c" "30zPAStart\r\nPAGE=123456\r\nPAEnd\r\n"),
             {"FS accounting count=30 PAGE=123456"}},
            {"accounting block of 123456 pages with the fixed count 29",  // 1C 32 39 7A ...
             Text("\x1c" "29zPAStart\r\nPAGE=123456\r\nPAEnd\r\n"),
             {"FS accounting count=29 PAGE=123456 !count 29 but the block holds 30 bytes"}},
            {"a block line that is not NAME=VALUE",  // ... 50 41 47 45 0D 0A ...
             Text("\x1c" "23zPAStart\r\nPAGE\r\nPAEnd\r\n"),
             {"FS agent count=23 line=PAGE !line \"PAGE\" is not NAME=VALUE"}},
        },
        false);
    // The record is fetched again to read its fields as numbers, which the brief form cannot show.
    const std::vector<Command> commands = vtrx::DecodeStream(Text("\x1c" "29zPAStart\r\nPAGE=00012\r\nPAEnd\r\n"));
    ASSERT_EQ(commands.size(), 1u);
    // Number reads the digits as decimal, so the leading zeros of 00012 fall away, while the field
    // itself keeps them as text.
    EXPECT_EQ(commands[0].Number("PAGE"), 12);
    EXPECT_EQ(commands[0].Number("count"), 29);
}

// Numbers stand high byte first and coordinates are signed. B6 has one byte for x and two for y:
// 64 and 13 88 give 100 and 5000. B7 has the short byte for y instead. B8 has two bytes for x and
// four for y, so 00 00 9C 40 is 40000. In the negative case FF is -1 in one byte, FF 38 is -200 in
// two, and FF FF FF FF is -1 in four.
TEST(VtrxDecoderTest, StateAndMoveCommands) {
    // A wrong closing byte, as in the pen shade that ends in 00, leaves the record decoded with a
    // problem. Pattern data has its size from the pattern: 8 x 8 dots take 8 bytes, 24 x 24 take
    // 24 rows of 3 bytes, which is 72.
    RunCases(
        {
            {"move, short x", Hex("B6 64 13 88"), {"B6 move x=100 y=5000"}},
            {"move, short y", Hex("B7 64 13 88"), {"B7 move x=5000 y=100"}},
            {"move, long form", Hex("B8 00 13 88 00 00 9C 40"), {"B8 move x=5000 y=40000"}},
            {"negative moves", Hex("B6 FF FF 38 B8 00 FF 9C FF FF FF FF"), {"B6 move x=-1 y=-200", "B8 move x=-100 y=-1"}},
            {"ROP of 0x66 and a pen ROP", Hex("A6 00 99 99 A6 00 F0 AA"), {"A6 rop fg=99 bg=99", "A6 rop fg=F0 bg=AA"}},
            {"pen shade black and width 1200", Hex("AD 00 10 4F AF 00 04 B0"),
             {"AD pen-shade shade=16", "AF pen-width width=1200"}},
            {"a pen shade without its 4F", Hex("AD 00 10 00"), {"AD pen-shade shade=16 end=00 !the pen shade does not end with 4F"}},
            {"clip rectangles 255 and 300 high", Hex("B1 FF 00 64 B2 00 01 2C 00 64 00 00"),
             {"B1 clip-rect height=255 width=100", "B2 clip-rect height=300 width=100"}},
            {"line styles", Hex("AC 00 00 00 AC 01 06 00 AB 10 02 00 00 00 01 00 00 00 02 00 AC 10 03 01 AC 02 02 00"),
             {"AC style kind=solid", "AC style kind=alternate", "AB style-define count=2 lengths=256,512",
              "AC style kind=defined k=3 s=1", "AC style kind=2 a=2 b=0"}},
            {"joins and caps", Hex("B0 22 00 02 B0 10 00 00"),
             {"B0 join-cap join=miter cap=flat miter=2", "B0 join-cap join=round cap=square miter=0"}},
            {"fills and hatches", Hex("A5 01 10 00 A5 06 10 4F"),
             {"A5 fill kind=solid shade1=16 shade2=0", "A5 fill kind=cross shade1=16 shade2=79"}},
            {"8 x 8 pattern", Hex("A0 20 01 00 AA 55 AA 55 AA 55 AA 55 A4 00 01 00 A2 F0 00 10 A3 F0 00 4F"),
             {"A0 pattern size=8x8 enlarge=20 rows=AA55AA55AA55AA55", "A4 pattern-select size=8x8",
              "A2 pattern-fg rop=F0 shade=16", "A3 pattern-bg rop=F0 shade=79"}},
            {"24 x 24 brush image", Cat({Hex("A0 03 01 01"), Bytes(72, 0x81), Hex("A4 00 01 01")}),
             {"A0 pattern size=24x24 rows=" + Repeat("81", 72), "A4 pattern-select size=24x24"}},
            {"glyph area reset", Hex("BC 21 00 00"), {"BC glyph-reset"}},
        },
        true);
}

// Path sizes are counted in units of four bytes, one unit for each point. With several subpaths
// each has a head unit, 00 00 and its point count, and a zero unit closes the list: 3 + 2 points,
// 2 heads and 1 closing unit make the 8 of the E9 case. Curve subpaths have a head of two units
// and no closing unit, so 4 points make 6.
TEST(VtrxDecoderTest, FiguresAndClipPaths) {
    // The unit count alone fixes where a command ends, so damage inside gives a problem and not an
    // undecodable run. The first overlong E8 case has 3 units: the head takes one and the closing
    // unit another, so only 1 is left for the 5 points it announces. Subpaths and points count
    // just what was read before the damage.
    RunCases(
        {
            {"filled rectangle, short and long", Hex("DB 0A 00 14 00 64 00 C8 DE 00 01 2C 00 14 FF 9C 00 C8 00 00"),
             {"DB rect height=10 width=20 x=100 y=200", "DE rect-outline height=300 width=20 x=-100 y=200"}},
            {"polyline of two points", Hex("E0 00 00 02 00 0A 00 0A 00 14 00 0A"),
             {"E0 polyline count=2 points=(10,10) (20,10)"}},
            {"closed triangle, winding", Hex("E8 01 00 03 00 00 00 00 00 0A 00 00 00 05 00 0A"),
             {"E8 polygon rule=winding count=3 points=(0,0) (10,0) (5,10)"}},
            {"two subpaths as one polygon: N = 5 points + 2 subpaths + 1",
             Hex("E9 80 00 08  00 00 00 03 00 00 00 00 00 0A 00 00 00 05 00 0A  00 00 00 02 00 01 00 01 00 02 00 02"
                 "  00 00 00 00"),
             {"E9 polygon-outline rule=alternate units=8 subpaths=2 points=5 path=(0,0) (10,0) (5,10) | (1,1) (2,2)"}},
            {"a subpath count past its units",
             Hex("E8 81 00 03  00 00 00 05 00 00 00 00 00 00 00 00"),
             {"E8 polygon rule=winding units=3 subpaths=0 points=0 path= !subpath 0 holds 5 points, only 1 units "
              "are left"}},
            {"a closing unit that is not zero", Hex("E8 81 00 03  00 00 00 01 00 07 00 08 00 00 00 01"),
             {"E8 polygon rule=winding units=3 subpaths=1 points=1 path=(7,8) !the closing unit is not 00 00 00 00"}},
            {"a subpath head that is not 00 00", Hex("E8 81 00 03  00 01 00 01 00 07 00 08 00 00 00 00"),
             {"E8 polygon rule=winding units=3 subpaths=0 points=0 path= !subpath 0 does not start with 00 00"}},
            {"clip path of one subpath", Hex("B5 02 00 05  00 00 00 03 00 00 00 00 00 0A 00 00 00 05 00 0A  00 00 00 00"),
             {"B5 clip-path units=5 subpaths=1 points=3 path=(0,0) (10,0) (5,10)"}},
            {"curve polygon, fill winding, one subpath of 4 points",
             Hex("EA 12 00 06  00 00 00 01 00 01 00 04  00 00 00 00 00 0A 00 00 00 0A 00 0A 00 00 00 0A"),
             {"EA curve-polygon mode=fill-winding units=6 subpaths=1 points=4 path=(0,0) (10,0) (10,10) (0,10)"}},
            {"a curve subpath head that is not 00 00 00 01 00 01",
             Hex("EA 00 00 03  00 00 00 02 00 01 00 01  00 07 00 08"),
             {"EA curve-polygon mode=stroke units=3 subpaths=0 points=0 path= !subpath 0 does not start with "
              "00 00 00 01 00 01"}},
            // The last unit is too short for a head; its bytes past the command are not read.
            {"one unit left after a curve subpath", Hex("EA 00 00 04  00 00 00 01 00 01 00 01  00 07 00 08  00 00 00 00"),
             {"EA curve-polygon mode=stroke units=4 subpaths=1 points=1 path=(7,8) !subpath 1 does not start with "
              "00 00 00 01 00 01"}},
            {"a curve subpath count past its units", Hex("EA 00 00 03  00 00 00 01 00 01 00 05  00 07 00 08"),
             {"EA curve-polygon mode=stroke units=3 subpaths=0 points=0 path= !subpath 0 holds 5 points, only 1 "
              "units are left"}},
        },
        true);
}

// These commands are plain text ended by a semicolon, yet they belong to graphics mode. PR takes
// its numbers in pairs and BR in sixes, so twelve numbers are two segments and four fit none. An
// unknown name is skipped with its semicolon, but "PREP;" gives up only PR, so that EP right
// behind it is still found.
TEST(VtrxDecoderTest, TextPathCommands) {
    RunCases(
        {
            {"vector-mode set-up",  // 53 55 31 2C 36 30 30 2C 30 3B 49 50 ...
             Text("SU1,600,0;IP0,0,608,608;"),
             {"SU params=1,600,0", "IP params=0,0,608,608"}},
            {"a path with a move, a polyline and two Bezier segments",
             Text("NP;MA20,40;PR1,2,-3,4;BR1,2,3,4,5,6,7,8,9,10,11,12;CP;EP;ST;"),
             {"NP", "MA x=20 y=40", "PR points=2 steps=(1,2) (-3,4)", "BR segments=2 params=1,2,3,4,5,6,7,8,9,10,11,12",
              "CP", "EP", "ST"}},
            {"fills", Text("FL;EF;FL1;ST;EF1;ST;"), {"FL", "EF", "FL1", "ST", "EF1", "ST"}},
            {"a Bezier record of four numbers", Text("BR1,2,3,4;"), {"BR segments=0 params=1,2,3,4 !4 parameters do not fit BR"}},
            {"PR with no point is no command", Text("PREP;"),
             {"undecodable count=2 bytes=50 52 reason=PR: byte 45 before its ';'", "EP"}},
            {"an unknown path mnemonic", Text("XX1;NP;"),
             {"undecodable count=4 bytes=58 58 31 3B reason=unknown path command \"XX\"", "NP"}},
        },
        true);
}

// The width of a code depends on the font chosen last, so the order within a case matters: after
// CB codes have two bytes, after CA one. That changes the length of CC as well, four bytes against
// three. Runs are padded: two double-byte codes fill 2 + 4 bytes up to 8, three single-byte codes
// fill 2 + 3 up to 6. The offsets after each CE code are signed bytes, so FF 02 is (-1,2).
TEST(VtrxDecoderTest, TextAndGlyphCommands) {
    RunCases(
        {
            {"page number: code set, font, sizes, style, ROP, shade, escapement, one digit",
             Hex("C2 00 00 02 CB 00 25 10 C5 00 00 22 C6 00 00 22 C8 00 00 00 A6 00 C0 AA BD 00 10 00 C7 00 00 5A"
                 " CD 01 00 31"),
             {"C2 code-set set=JIS83", "CB db-font id=0x2510", "C5 db-size1 size=34", "C6 db-size2 size=34",
              "C8 text-style style=0x0000 attributes=plain", "A6 rop fg=C0 bg=AA", "BD text-shade shade=16",
              "C7 escapement angle=90", "CD chars count=1 codes=0031 text=1"}},
            {"two double-byte characters padded to whole units", Hex("CB 00 76 20 CD 02 82 A0 82 A2 00 00 CC 00 81 45"),
             {"CB db-font id=0x7620", "CD chars count=2 codes=82A0 82A2 text=あい", "CC char code=0x8145 text=・"}},
            {"single-byte codes after CA", Hex("CA 00 76 10 C3 00 00 50 C4 00 00 3C CD 03 41 42 43 00 C8 00 00 03"),
             {"CA sb-font id=0x7610", "C3 sb-height height=80", "C4 sb-width width=60", "CD chars count=3 codes=41 42 43 text=ABC",
              "C8 text-style style=0x0003 attributes=bold italic"}},
            {"characters with offsets", Hex("CB 00 76 20 CE 00 00 02 81 40 01 00 81 41 FF 02"),
             {"CB db-font id=0x7620", "CE chars-offset count=2 chars=8140(1,0) 8141(-1,2) text=\u3000、"}},
            // A single-byte font's CC is three bytes; the next command follows at once.
            {"one single-byte character", Hex("CA 00 00 20 CC 00 41 CC 00 5C C7 00 00 00"),
             {"CA sb-font id=0x0020", "CC char code=41 text=A", "CC char code=5C text=\\", "C7 escapement angle=0"}},
            {"vertical style", Hex("C8 00 80 00"), {"C8 text-style style=0x8000 attributes=vertical"}},
        },
        true);
}

// The data of a glyph starts with a zero word, the strip sizes and the position of each strip's
// block, counted in four-byte words: 3 means byte 12, right behind this head. The block opens with
// a mask that has one bit for each stored row, here 3 for rows 0 and 1, and the rows follow with
// two bytes each.
TEST(VtrxDecoderTest, GlyphDownloadDecodesItsStrips) {
    // A 16 x 2 glyph: one strip, one mask word with bits 0 and 1, the words FFFF and 8001.
    const Bytes stream = Cat({kGraphics, Hex("C0 00 F0 00 00 01 00 00 00 10 00 02 00 00 00 00 00 00 00 14"
                                             " 00 00 00 00 00 10 00 02 00 00 00 03  00 00 00 03 FF FF 80 01"),
                              Hex("C1 00 F0 00 00 01 00 00 00 09 00 01 00 00 00 00 00 00 00 14"
                                  " 00 00 00 00 00 10 00 01 00 00 00 03  00 00 00 01 C0 00 00 00"),
                              Hex("CB 00 F0 00 CC 00 00 01")});
    const std::vector<Command> commands = vtrx::DecodeStream(stream);
    ExpectCoverage(stream, commands);
    // FS "Y", the two downloads, the font selection and the character; the indexes below rely on
    // this order.
    ASSERT_EQ(commands.size(), 5u) << vtrx::FormatCommands(commands);
    EXPECT_EQ(Brief(commands[1]), "C0 glyph-open font=0xF000 width=16 height=2 length=20");
    EXPECT_EQ(Brief(commands[2]), "C1 glyph-add font=0xF000 width=9 height=1 length=20");
    // The downloaded font is chosen as a double-byte font, so the code has four digits. No text is
    // expected for this code.
    EXPECT_EQ(Brief(commands[4]), "CC char code=0x0001");
    ASSERT_TRUE(commands[1].image.has_value());
    EXPECT_TRUE(commands[1].image->complete);
    // FFFF gives sixteen black dots; 8001 gives only the first and the last.
    EXPECT_EQ(vtrx::FormatImageRows(*commands[1].image), "################\n#..............#\n");
    ASSERT_TRUE(commands[2].image.has_value());
    // The glyph is 9 dots wide, but its strip holds 16, and the picture shows the full row of the
    // strip: C000 sets the first two dots.
    EXPECT_EQ(vtrx::FormatImageRows(*commands[2].image), "##..............\n");
}

// Checks two strips side by side, each 16 dots wide, with blocks at words 4 and 6, that is bytes
// 16 and 24. Only row 0 is stored, yet all 32 rows have to come out.
TEST(VtrxDecoderTest, GlyphImageOfABlankGlyph) {
    // A blank 32 x 32 glyph: two strip blocks, each one mask word holding bit 0, one
    // stored word and one padding word.
    const Bytes image = Hex("F2 00 00 10 00 20 00 20 00 00 00 20"
                            " 00 00 00 00 00 20 00 20 00 00 00 04 00 00 00 06"
                            " 00 00 00 01 00 00 00 00  00 00 00 01 00 00 00 00");
    const std::vector<Command> commands = vtrx::DecodeStream(Cat({kGraphics, image}));
    ASSERT_EQ(commands.size(), 2u) << vtrx::FormatCommands(commands);
    EXPECT_EQ(Brief(commands[1]), "F2 image kind=glyph width=32 height=32 length=32 rows=32 bytes-per-row=4");
    ASSERT_TRUE(commands[1].image.has_value());
    EXPECT_TRUE(commands[1].image->complete);
    // Both strips together give 4 bytes a row, so 128 zero bytes are expected.
    EXPECT_EQ(commands[1].image->bits, Bytes(32 * 4, 0));
}

// The command's length field marks its end, so each fault leaves one whole record with a problem.
// In the first case the mask is 0, so not even row 0 is there. In the second the 12 bytes are used
// up by the head and nothing is left for the mask. In the third the position is 4 words, byte 16,
// though the head ends at byte 12. In the last the row decodes, but one strip of 16 dots cannot
// fill 32.
TEST(VtrxDecoderTest, GlyphStripFaults) {
    RunCases(
        {
            {"row 0 not stored", Hex("F2 00 00 10 00 10 00 01 00 00 00 10  00 00 00 00 00 10 00 01 00 00 00 03"
                                     " 00 00 00 00"),
             {"F2 image kind=glyph width=16 height=1 length=16 rows=0 bytes-per-row=2 !strip 0: row 0 is not stored"}},
            {"row masks past the data", Hex("F2 00 00 10 00 10 00 01 00 00 00 0C  00 00 00 00 00 10 00 01 00 00 00 03"),
             {"F2 image kind=glyph width=16 height=1 length=12 rows=0 bytes-per-row=0 !the strip positions and row "
              "masks run past the data"}},
            {"a block that is not where the one before it ends",
             Hex("F2 00 00 10 00 10 00 01 00 00 00 18  00 00 00 00 00 10 00 01 00 00 00 04 00 00 00 00"
                 " 00 00 00 01 FF FF 00 00"),
             {"F2 image kind=glyph width=16 height=1 length=24 rows=0 bytes-per-row=2 !strip 0: its block is at byte "
              "16, not at byte 12 where the one before it ends"}},
            {"strip sizes that differ from the command's",
             Hex("F2 00 00 10 00 20 00 01 00 00 00 14  00 00 00 00 00 10 00 01 00 00 00 03 00 00 00 01 FF FF 00 00"),
             {"F2 image kind=glyph width=32 height=1 length=20 rows=1 bytes-per-row=2 !the strips hold 16 x 1 dots, the "
              "command says 32 x 1"}},
        },
        true);
}

// Images whose rows decode to `rows` (hex, one string per row).
struct ImageCase {
    // The name goes into the failure trace, bytes is the image command without the leading FS "Y",
    // and line is the brief form of its record.
    std::string name;
    Bytes bytes;
    std::string line;
    std::vector<std::string> rows;
};

// Each coded row is a list of items ended by 80. In the third case 41 AB is one literal byte, 83
// CD repeats CD three times and 41 EF is a literal again; in the next row 02 copies two bytes from
// the row above, 41 00 puts in a new one and 02 copies the last two. A count of 63 is extended by
// the byte after it: BF 25 FF repeats FF 63 + 37 = 100 times. The row before the first counts as
// zeros.
TEST(VtrxDecoderTest, RasterImagesDecodeBackToTheirRows) {
    const std::vector<ImageCase> cases = {
        {"a row equal to the zero seed, 32 bytes", Hex("F2 00 00 20 01 00 00 01 00 00 00 02  20 80"),
         "F2 image kind=coded width=256 height=1 length=2 rows=1 bytes-per-row=32", {std::string(64, '0')}},
        {"100 bytes FF: a long repeat of 63 + 37", Hex("F2 00 00 20 03 20 00 01 00 00 00 04  BF 25 FF 80"),
         "F2 image kind=coded width=800 height=1 length=4 rows=1 bytes-per-row=100",
         {Repeat("FF", 100)}},
        {"AB CD CD CD EF, then a row that copies around one new byte",
         Hex("F2 00 00 20 00 28 00 02 00 00 00 0C  41 AB 83 CD 41 EF 80  02 41 00 02 80"),
         "F2 image kind=coded width=40 height=2 length=12 rows=2 bytes-per-row=5", {"ABCDCDCDEF", "ABCD00CDEF"}},
        {"a long literal of 63 bytes", Cat({Hex("F2 00 00 20 01 F8 00 01 00 00 00 42  7F 00"), Bytes(63, 0x5A), Hex("80")}),
         "F2 image kind=coded width=504 height=1 length=66 rows=1 bytes-per-row=63",
         {Repeat("5A", 63)}},
        {"raw rows", Hex("F2 00 00 00 00 10 00 02 00 00 00 04  FF FF 0F 0F"),
         "F2 image kind=raw width=16 height=2 length=4 rows=2 bytes-per-row=2", {"FFFF", "0F0F"}},
        {"scaled by the printer at 150 %: 800 x 10 to 1200 x 15",
         Cat({Hex("F4 00 00 20 03 20 00 0A 04 B0 00 0F 00 00 00 1E"), [] {
                  Bytes code;
                  // Every row is 3F 25 80, a copy of 63 + 37 = 100 bytes from the row above. Ten
                  // rows make the 30 bytes (1E) in the header, and all of them stay zero.
                  for (int i = 0; i < 10; ++i) code.insert(code.end(), {0x3F, 0x25, 0x80});
                  return code;
              }()}),
         "F4 image kind=coded width=800 height=10 dest-width=1200 dest-height=15 length=30 rows=10 bytes-per-row=100",
         std::vector<std::string>(10, std::string(200, '0'))},
        {"doubled coordinates: a 2-byte raw image with twice its size", Hex("F4 00 00 00 00 10 00 01 00 20 00 02 00 00 00 02  81 18"),
         "F4 image kind=raw width=16 height=1 dest-width=32 dest-height=2 length=2 rows=1 bytes-per-row=2", {"8118"}},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Command> commands = vtrx::DecodeStream(Cat({kGraphics, c.bytes}));
        // Record 0 is the mode switch and record 1 the image, so a code that ran past its length
        // would change this number.
        ASSERT_EQ(commands.size(), 2u) << vtrx::FormatCommands(commands);
        const Command& image = commands[1];
        EXPECT_EQ(image.kind, CommandKind::Image);
        EXPECT_EQ(Brief(image), c.line);
        ASSERT_TRUE(image.image.has_value());
        EXPECT_TRUE(image.image->complete);
        std::vector<std::string> rows;
        const size_t bpr = image.image->bytesPerRow;
        // Goes by the rows actually decoded and not by the height, so that no row outside the
        // decoded bits is read when an image falls short.
        for (size_t r = 0; r < image.image->rowsDecoded; ++r) {
            std::string row;
            for (size_t i = 0; i < bpr; ++i) {
                // Two digits and the terminating NUL.
                char hex[3];
                // Rows lie one after the other without gaps, so byte i of row r is at r * bpr + i.
                std::snprintf(hex, sizeof(hex), "%02X", image.image->bits[r * bpr + i]);
                row += hex;
            }
            rows.push_back(row);
        }
        EXPECT_EQ(rows, c.rows);
    }
}

// In the first row there is nothing yet that says how long a row is, so a copy from the zero seed
// has to be taken at its word and sets the length for later rows. The byte after 3F belongs to the
// item even when it is 00; read as an item of its own it would put the rest out of step.
TEST(VtrxDecoderTest, RowCodeAgainstAZeroSeedTakesItsLengthFromTheFirstRow) {
    // 63 bytes equal to the zero seed in the first row, then a copy of all 63 bytes.
    const Bytes stream = Cat({kGraphics, Hex("F2 00 00 20 01 F8 00 02 00 00 00 06  3F 00 80 3F 00 80")});
    const std::vector<Command> commands = vtrx::DecodeStream(stream);
    // Both images are reached by index, so the number of records is settled first.
    ASSERT_EQ(commands.size(), 2u);
    ASSERT_TRUE(commands[1].image.has_value());
    // 01 F8 is a width of 504 dots, which is 63 bytes, the same length that the first row's code
    // gives.
    EXPECT_EQ(commands[1].image->bytesPerRow, 63u);
    EXPECT_EQ(commands[1].image->rowsDecoded, 2u);
    EXPECT_TRUE(commands[1].image->complete) << commands[1].problem;
    // 318 = 63 + 255 bytes: 3F FF 00.
    const Bytes longer = Cat({kGraphics, Hex("F2 00 00 20 09 F0 00 01 00 00 00 04  3F FF 00 80")});
    const std::vector<Command> second = vtrx::DecodeStream(longer);
    ASSERT_EQ(second.size(), 2u);
    ASSERT_TRUE(second[1].image.has_value());
    // 09 F0 is 2544 dots, again the 318 bytes of the code.
    EXPECT_EQ(second[1].image->bytesPerRow, 318u);
    EXPECT_TRUE(second[1].image->complete) << second[1].problem;
}

// The length in the header decides where the command ends, so a fault in the rows is a problem on
// a whole record and the next command is not disturbed. The rows field counts the rows finished
// before the fault: in "41 FF 80 01 80" two rows end properly although three were announced.
TEST(VtrxDecoderTest, ImageFaultsAreReportedOnTheDelimitedCommand) {
    // The first row fixes the length of the others: "01 01 80" copies 2 bytes where a row has 1,
    // and a bare 80 codes 0 where a row has 2. A width of 32 dots needs 4 bytes, so a row of 1 is
    // complete but too short. An unknown kind is different, since the header itself is refused:
    // its 12 bytes are undecodable and decoding goes on at B6.
    RunCases(
        {
            {"fewer rows than the height", Hex("F2 00 00 20 00 08 00 03 00 00 00 05  41 FF 80 01 80"),
             {"F2 image kind=coded width=8 height=3 length=5 rows=2 bytes-per-row=1 !the data holds 2 of 3 rows"}},
            {"code after the last row", Hex("F2 00 00 20 00 08 00 01 00 00 00 04  41 FF 80 80"),
             {"F2 image kind=coded width=8 height=1 length=4 rows=1 bytes-per-row=1 !the code goes on for 1 bytes after "
              "the last of 1 rows"}},
            {"a byte that is no row-code item", Hex("F2 00 00 20 00 08 00 01 00 00 00 02  C0 80"),
             {"F2 image kind=coded width=8 height=1 length=2 rows=0 bytes-per-row=0 !row 0: byte C0 is no row-code "
              "item"}},
            {"a literal past the data", Hex("F2 00 00 20 00 10 00 01 00 00 00 02  42 FF"),
             {"F2 image kind=coded width=16 height=1 length=2 rows=0 bytes-per-row=0 !row 0: a literal runs past the "
              "data"}},
            {"a row without its end byte", Hex("F2 00 00 20 00 08 00 01 00 00 00 02  41 FF"),
             {"F2 image kind=coded width=8 height=1 length=2 rows=0 bytes-per-row=0 !row 0: the data ends before its "
              "end byte 80"}},
            {"a second row longer than the first", Hex("F2 00 00 20 00 08 00 02 00 00 00 06  41 FF 80 01 01 80"),
             {"F2 image kind=coded width=8 height=2 length=6 rows=1 bytes-per-row=1 !row 1: items code more than 1 "
              "bytes"}},
            {"a second row shorter than the first", Hex("F2 00 00 20 00 10 00 02 00 00 00 05  42 FF FF 80 80"),
             {"F2 image kind=coded width=16 height=2 length=5 rows=1 bytes-per-row=2 !row 1: codes 0 bytes, the rows "
              "above 2"}},
            {"rows too short for the width", Hex("F2 00 00 20 00 20 00 01 00 00 00 03  41 FF 80"),
             {"F2 image kind=coded width=32 height=1 length=3 rows=1 bytes-per-row=1 !rows of 1 bytes are too short for "
              "32 dots"}},
            {"raw bytes that are not whole rows", Hex("F2 00 00 00 00 10 00 02 00 00 00 03  FF FF 0F"),
             {"F2 image kind=raw width=16 height=2 length=3 rows=0 bytes-per-row=0 !3 bytes are not 2 rows of equal "
              "length"}},
            {"an image of no rows", Hex("F2 00 00 00 00 10 00 00 00 00 00 00"),
             {"F2 image kind=raw width=16 height=0 length=0 rows=0 bytes-per-row=0 !an image of no rows"}},
            {"an unknown kind is no image", Hex("F2 00 00 30 00 10 00 01 00 00 00 00  B6 00 00 00"),
             {"undecodable count=12 bytes=F2 00 00 30 00 10 00 01 00 00 00 00 reason=F2 image: not 00 00 and a kind 00, "
              "10 or 20",
              "B6 move x=0 y=0"}},
        },
        true);
}

// The same four bytes A6 00 F0 AA are one undecodable run before FS "Y" and a ROP after it. Only
// the eject and the switches themselves are accepted in both modes here; path text and graphics
// opcodes need graphics mode, and PJL lines need character mode.
TEST(VtrxDecoderTest, TheModeDecidesWhatAByteMeans) {
    RunCases(
        {
            {"a ROP in character mode, then in graphics mode",  // A6 00 F0 AA 1C 59 A6 00 F0 AA
             Hex("A6 00 F0 AA 1C 59 A6 00 F0 AA"),
             {"undecodable count=4 bytes=A6 00 F0 AA reason=graphics opcode A6 in character mode", "FS Y",
              "A6 rop fg=F0 bg=AA"}},
            {"path text in character mode",  // 4E 50 3B 1C 59 4E 50 3B
             Cat({Text("NP;"), kGraphics, Text("NP;")}),
             {"undecodable count=3 bytes=4E 50 3B reason=path text in character mode", "FS Y", "NP"}},
            {"FS Z ends graphics mode",  // 1C 59 B6 00 00 00 1C 5A B6 00 00 00
             Cat({kGraphics, Hex("B6 00 00 00"), kCharacter, Hex("B6 00 00 00")}),
             {"FS Y", "B6 move x=0 y=0", "FS Z",
              "undecodable count=4 bytes=B6 00 00 00 reason=graphics opcode B6 in character mode"}},
            {"a PJL line in graphics mode",  // 1C 59 40 50 4A 4C 0D 0A
             Cat({kGraphics, Text("@PJL\r\n")}),
             {"FS Y", "undecodable count=6 bytes=40 50 4A 4C 0D 0A reason=PJL line in graphics mode"}},
            {"an eject in either mode",  // 0D 0C 1C 59 0D 0C
             Cat({Hex("0D 0C"), kGraphics, Hex("0D 0C")}),
             {"CR FF", "FS Y", "CR FF"}},
        },
        false);
    // A record carries the mode it was read in and not the one it leads to.
    const std::vector<Command> commands = vtrx::DecodeStream(Cat({kGraphics, Hex("A6 00 F0 AA"), kCharacter}));
    ASSERT_EQ(commands.size(), 3u);
    // FS "Y" itself is read in character mode; only what follows it is graphics.
    EXPECT_EQ(commands[0].mode, vtrx::PrinterMode::Character);
    EXPECT_EQ(commands[1].mode, vtrx::PrinterMode::Graphics);
    // FS "Z" is still read in graphics mode, which it ends.
    EXPECT_EQ(commands[2].mode, vtrx::PrinterMode::Graphics);
}

// An undecodable run has to stop at the next byte that can start a command, so that one bad byte
// does not cost the rest of the stream. The two modes look for different starts, so each has its
// own set of cases. The reason names the first byte at fault, and no more than sixteen bytes of a
// run are shown.
TEST(VtrxDecoderTest, UndecodableBytesAreReportedAndDecodingResumes) {
    RunCases(
        {
            {"stray bytes between two commands",  // A6 00 F0 AA 13 37 B6 64 13 88
             Hex("A6 00 F0 AA 13 37 B6 64 13 88"),
             {"A6 rop fg=F0 bg=AA", "undecodable count=2 bytes=13 37 reason=byte 13 is no graphics opcode",
              "B6 move x=100 y=5000"}},
            {"the three-byte ROP form is not read as a ROP",  // A6 F0 AA B6 64 13 88
             Hex("A6 F0 AA B6 64 13 88"),
             {"undecodable count=3 bytes=A6 F0 AA reason=A6 rop: byte 1 is F0, not 00", "B6 move x=100 y=5000"}},
            {"a run longer than the bytes shown",
             Cat({Bytes(20, 0x01), Hex("BC 21 00 00")}),
             {"undecodable count=20 bytes=01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 ... reason=byte 01 is no "
              "graphics opcode",
              "BC glyph-reset"}},
        },
        true);
    // In character mode a run of strays ends at the next FS. For a broken text-form command the
    // byte that broke it belongs to the run: 1C 66 50 0A is four bytes.
    RunCases(
        {
            {"text in character mode up to the next FS",  // 68 69 1C 5A
             Hex("68 69 1C 5A"),
             {"undecodable count=2 bytes=68 69 reason=byte 68 starts no command in character mode", "FS Z"}},
            {"a CR that is no eject",  // 0D 0A 1C 5A
             Hex("0D 0A 1C 5A"),
             {"undecodable count=2 bytes=0D 0A reason=CR not followed by FF", "FS Z"}},
            {"FS and a byte that starts no FS command",  // 1C 01 1C 5A
             Hex("1C 01 1C 5A"),
             {"undecodable count=2 bytes=1C 01 reason=FS followed by 01", "FS Z"}},
            {"text-form parameters broken by a control byte",  // 1C 66 50 0A 1C 5A
             Hex("1C 66 50 0A 1C 5A"),
             {"undecodable count=4 bytes=1C 66 50 0A reason=FS f: byte 0A before its '.'", "FS Z"}},
        },
        false);
    const Bytes stream = Cat({kGraphics, Hex("A6 00 F0 AA 13 37 B6 64 13 88")});
    const std::vector<Command> commands = vtrx::DecodeStream(stream);
    ASSERT_EQ(commands.size(), 4u);
    // The two bytes of FS "Y" and the four of the ROP come first.
    EXPECT_EQ(commands[2].offset, 6u);
    // Counts the bytes 13 and 37, not the single record that holds them.
    EXPECT_EQ(vtrx::CountUndecodable(commands), 2u);
}

// When the input ends inside a command, the record takes everything that is left and says how much
// would have been needed. A polyline of 2 points needs 4 + 2 * 4 = 12 bytes, an image of 100 data
// bytes needs 12 + 100, and the agent block needs FS, two digits and 78. Where only a closing
// character tells the end, the need is what is there plus that character: "MA20,4" has 6 and needs
// 7.
TEST(VtrxDecoderTest, CommandsCutOffAtTheEndAreUndecodableToTheEnd) {
    struct Truncation {
        std::string name;
        Bytes bytes;
        // Chooses the mode in which the cut command is read, and with it the whole commands put
        // before it.
        bool graphics;
        std::string reason;
    };
    const std::vector<Truncation> cases = {
        {"long move", Hex("B8 00 13"), true, "truncated: B8 move needs 8 bytes, 3 left"},
        {"image data", Cat({Hex("F2 00 00 00 00 10 00 32 00 00 00 64"), Bytes(10, 0)}), true,
         "truncated: F2 image needs 112 bytes, 22 left"},
        {"image header", Hex("F4 00 00 20 00 10"), true, "truncated: F4 image needs 16 bytes, 6 left"},
        {"polyline points", Hex("E0 00 00 02 00 0A 00 0A 00 14"), true, "truncated: E0 polyline needs 12 bytes, 10 left"},
        {"glyph download head", Hex("C0 00 F0 00 00 01"), true, "truncated: C0 glyph-open needs 20 bytes, 6 left"},
        {"path text without ';'", Text("MA20,4"), true, "truncated: MA needs 7 bytes, 6 left"},
        {"page set-up without '.'", Text("\x1c" "fPA4"), false, "truncated: FS f needs 6 bytes, 5 left"},
        {"PJL line without CR LF", Text("@PJL SET"), false, "truncated: PJL line needs 10 bytes, 8 left"},
        {"PJL line ending in CR", Text("@PJL SET\r"), false, "truncated: PJL line needs 10 bytes, 9 left"},
        {"agent block", Text("\x1c" "78zPAStart\r\nCOL"), false, "truncated: PA block needs 81 bytes, 16 left"},
        {"lone FS", Hex("1C"), false, "truncated: FS command needs 2 bytes, 1 left"},
        {"lone CR", Hex("0D"), false, "truncated: CR FF needs 2 bytes, 1 left"},
        {"half a UEL", Text("\x1b%-123"), false, "truncated: UEL needs 9 bytes, 6 left"},
    };
    for (const Truncation& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole commands go in front, FS "Y" with a ROP or FS "Z" alone, to show that the cut
        // affects only the last record. That makes three records in graphics mode and two in
        // character mode.
        const Bytes stream = c.graphics ? Cat({kGraphics, Hex("A6 00 F0 AA"), c.bytes}) : Cat({Hex("1C 5A"), c.bytes});
        const std::vector<Command> commands = vtrx::DecodeStream(stream);
        ExpectCoverage(stream, commands);
        ASSERT_EQ(commands.size(), c.graphics ? 3u : 2u) << vtrx::FormatCommands(commands);
        const Command& last = commands.back();
        EXPECT_EQ(last.kind, CommandKind::Undecodable);
        // The last record starts exactly where the cut command does and has all its bytes, so none
        // of them was decoded as something else.
        EXPECT_EQ(last.offset, stream.size() - c.bytes.size());
        EXPECT_EQ(last.length, c.bytes.size());
        EXPECT_EQ(last.Value("reason"), c.reason);
    }
}

TEST(VtrxDecoderTest, RecordsCoverArbitraryBytesExactly) {
    // Random streams, some seeded with command openers so that every decoder sees cut and
    // damaged input; the decoder must account for every byte.
    std::mt19937 random(20240611);
    // Holds command openers of both modes together with the row-code bytes 80, 3F, 7F and BF,
    // which end a row or ask for a further count byte.
    const Bytes openers = Hex("1C 1B 0D 40 59 5A A0 A5 A6 AB B5 B8 C0 CD CE E8 E9 EA F2 F4 80 3F 7F BF");
    for (int round = 0; round < 400; ++round) {
        // The length runs from 0 to 299, so empty streams can occur too.
        Bytes stream(random() % 300);
        for (uint8_t& byte : stream) {
            // About one byte in three is an opener and the rest are arbitrary, the cast keeping
            // the low eight bits. The fixed seed gives the same streams on each run, so the round
            // number in the trace is enough to find a failing one again.
            byte = (random() % 3 == 0) ? openers[random() % openers.size()] : static_cast<uint8_t>(random());
        }
        // Every second round starts in graphics mode; plain random bytes would seldom hold the
        // switch.
        if (round % 2 == 0) stream.insert(stream.begin(), {0x1C, 0x59});
        SCOPED_TRACE(round);
        const std::vector<Command> commands = vtrx::DecodeStream(stream);
        // Which records come out is not checked, only that they cover the stream. Formatting them
        // afterwards puts damaged records through the printing code as well.
        ExpectCoverage(stream, commands);
        (void)vtrx::FormatCommands(commands);
    }
    // An empty stream gives no records, not an empty one.
    EXPECT_TRUE(vtrx::DecodeStream({}).empty());
}

TEST(VtrxDecoderTest, LinesShowOffsetMnemonicFieldsAndProblems) {
    const Bytes stream = Cat({Text("\x1b%-12345X@PJL JOB USER=\"\x83\x65\"\r\n\x1c" "fPC2A4.\x1c" "77"), Text(kAgentBody),
                              kGraphics, Hex("A6 00 F0 AA 13")});
    const std::string expected =
        "00000000  UEL\n"
        "00000009  PJL                text=\"@PJL JOB USER=\\\"\\x83e\\\"\"\n"
        "0000001d  FS f               orientation=P tray=2 paper=A4\n"
        "00000025  FS agent           count=77 COLLATE=0 PSPOOL=0 PDD=0 Duplex=0 PSize=3 PMemory=8192  !count 77 but "
        "the block holds 78 bytes\n"
        "00000076  FS Y\n"
        "00000078  A6 rop             fg=F0 bg=AA\n"
        "0000007c  undecodable        count=1 bytes=13 reason=\"byte 13 is no graphics opcode\"\n";
    EXPECT_EQ(vtrx::DescribeStream(stream), expected);
    EXPECT_EQ(vtrx::CountUndecodable(vtrx::DecodeStream(stream)), 1u);
    // Only the wrong block count is a problem here. The undecodable byte is counted by
    // CountUndecodable alone.
    EXPECT_EQ(vtrx::CountProblems(vtrx::DecodeStream(stream)), 1u);
}

// The stream holds nine records: the page set-up, FS "Y", two ROPs, FS "Z", two ejects, the stray
// byte 77 and the accounting block.
TEST(VtrxDecoderTest, SummaryCountsEjectsKindsAndCommands) {
    const Bytes stream = Cat({Text("\x1c" "fPC2A4."), kGraphics, Hex("A6 00 F0 AA A6 00 C0 AA"), kCharacter,
                              Hex("0D 0C 0D 0C 77"), Text("\x1c" "29zPAStart\r\nPAGE=00002\r\nPAEnd\r\n")});
    const vtrx::StreamSummary summary = vtrx::Summarise(vtrx::DecodeStream(stream));
    EXPECT_EQ(summary.bytes, stream.size());
    // The undecodable run is a record but not a command, which leaves eight.
    EXPECT_EQ(summary.commands, 8u);
    EXPECT_EQ(summary.ejects, 2u);
    EXPECT_EQ(summary.pageSetups, 1u);
    // Kept as the text of the field, with its leading zeros.
    EXPECT_EQ(summary.accountingPages, "00002");
    EXPECT_EQ(summary.undecodableBytes, 1u);
    // Runs and bytes are counted apart; a run of several bytes would raise the byte count further
    // but still count as one run.
    EXPECT_EQ(summary.undecodableRuns, 1u);
    // at() throws for a key that is not there, so a renamed kind or mnemonic fails the test and
    // does not read as a count of 0.
    EXPECT_EQ(summary.byKind.at("byte-coded"), 2u);
    EXPECT_EQ(summary.byKind.at("text-form"), 4u);
    EXPECT_EQ(summary.byMnemonic.at("A6 rop"), 2u);
    const std::string text = vtrx::FormatSummary(summary);
    // The line breaks at the end make sure that the number is 2 and not the start of a longer one.
    EXPECT_NE(text.find("  ejects (CR FF)        2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  undecodable bytes     1 in 1 runs\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  A6 rop                2\n"), std::string::npos) << text;
}

}  // namespace
