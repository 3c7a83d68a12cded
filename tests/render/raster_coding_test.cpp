// The raster image command: the row coding item by item, its round trip through an
// independent decoder, and the image headers and fallbacks of the page-bitmap sender.
#include "render/raster_coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "platform/base/testing.h"
#include "platform/spooler/testing.h"
#include "render/output.h"
#include "render/pdev.h"
#include "tests/render/row_code_decoder.h"
#include "tests/render/sample_printer.h"

namespace {

using render_test::Hex;
using render_test::HexBytes;
using row_code_test::DecodedImage;
using row_code_test::DecodeRowCode;
using row_code_test::ReadImageCommand;

// The code of rows laid end to end (stride = row length) against a zero seed, or
// "none" when CompressRows gives up.
std::string CodeOf(const std::vector<BYTE>& rows, uint32_t nRows) {
    const uint32_t rowBytes = nRows == 0 ? 0 : static_cast<uint32_t>(rows.size() / nRows);
    const std::vector<BYTE> seed(rowBytes, 0);
    std::vector<BYTE> out(rows.size() + 1, 0xEE);
    BYTE* end = CompressRows(seed.data(), rows.data(), nRows, rowBytes, out.data(), rowBytes);
    if (end == nullptr) return "none";
    return Hex(std::vector<BYTE>(out.data(), end));
}

std::vector<BYTE> Repeat(size_t n, BYTE value) { return std::vector<BYTE>(n, value); }

std::vector<BYTE> Join(std::vector<BYTE> a, const std::vector<BYTE>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows and their exact code against a zero seed.
TEST(RowCodingTest, CodesOfRows) {
    struct Case {
        const char* name;
        std::vector<BYTE> rows;
        uint32_t nRows;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"row equal to the seed, 32 bytes", Repeat(32, 0), 1, "2080"},
        {"100 x FF: repeat of 63 + 37", Repeat(100, 0xFF), 1, "BF25FF80"},
        // The row pays only with a second row (7 + 2 bytes for 10).
        {"AB CD CD CD EF, then the same row", Join(HexBytes("ABCDCDCDEF"), HexBytes("ABCDCDCDEF")), 2,
         "41AB83CD41EF80" "0580"},
        {"62 equal bytes: the last short copy", Repeat(62, 0), 1, "3E80"},
        {"63 equal bytes: 3F 00", Repeat(63, 0), 1, "3F0080"},
        {"317 equal bytes: 3F FE", Repeat(317, 0), 1, "3FFE80"},
        {"318 equal bytes: 3F FF 00", Repeat(318, 0), 1, "3FFF0080"},
        {"573 equal bytes: 3F FF FF 00", Repeat(573, 0), 1, "3FFFFF0080"},
        {"62 x 55: short repeat", Repeat(62, 0x55), 1, "BE5580"},
        {"63 x 55: long repeat", Repeat(63, 0x55), 1, "BF005580"},
        {"two equal bytes are a repeat; code as long as the row", HexBytes("01010000"), 1, "82010280"},
        {"literal stops before the pair", Join(HexBytes("0102030404"), Repeat(20, 0)), 1,
         "43010203" "8204" "14" "80"},
        {"differ, equal, differ, equal", Join(HexBytes("110022"), Repeat(10, 0)), 1, "4111" "01" "4122" "0A" "80"},
        {"equal bytes after a literal end the row", HexBytes("1200000000"), 1, "4112" "04" "80"},
        {"second row equal to the first", Join(HexBytes("0102030405"), HexBytes("0102030405")), 2,
         "450102030405" "80" "05" "80"},
        {"second row differs in one byte",
         Join(Join(HexBytes("0102030405"), Repeat(10, 0)), Join(HexBytes("0102FF0405"), Repeat(10, 0))), 2,
         "450102030405" "0A" "80" "02" "41FF" "0C" "80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeOf(c.rows, c.nRows), c.code);
    }
}

// Literals of 62, 63 and 400 bytes: the short form, then 7F with the extension.
TEST(RowCodingTest, LongLiterals) {
    for (const size_t n : {size_t{62}, size_t{63}, size_t{400}}) {
        SCOPED_TRACE(n);
        std::vector<BYTE> row(n);
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<BYTE>(1 + i % 200);
        std::string header;
        if (n == 62) header = "7E";                // 0x40 + 62
        if (n == 63) header = "7F00";              // 63 + 0
        if (n == 400) header = "7FFF52";           // 63 + 255 + 82
        const std::vector<BYTE> seed(n, 0);
        std::vector<BYTE> out(2 * n + 8);
        // The rows alone do not pay (n + header > n): the items are checked through CodeRuns.
        const uint32_t written = CodeRuns(out.data(), row.data(), static_cast<uint32_t>(n));
        EXPECT_EQ(Hex(std::vector<BYTE>(out.data(), out.data() + written)), header + Hex(row));
        EXPECT_EQ(CompressRows(seed.data(), row.data(), 1, static_cast<uint32_t>(n), out.data(), n),
                  nullptr);
    }
}

// CodeRuns alone: only literals and repeats, never a copy, never an end byte.
TEST(RowCodingTest, CodeRunsItems) {
    struct Case {
        const char* data;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"AB", "41AB"},
        {"ABAB", "82AB"},
        {"ABCDAB", "43ABCDAB"},
        {"ABCDCDCDEF", "41AB83CD41EF"},
        {"AAAAAAAABB", "84AA41BB"},
        {"AAAABBBBC3", "82AA82BB41C3"},
        {"0102030303", "4201028303"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const std::vector<BYTE> data = HexBytes(c.data);
        std::vector<BYTE> out(CodeRunsWorstCase(data.size()) + 1);
        const uint32_t n = CodeRuns(out.data(), data.data(), static_cast<uint32_t>(data.size()));
        EXPECT_EQ(Hex(std::vector<BYTE>(out.data(), out.data() + n)), c.code);
    }
}

// The seed row given for the first row is used as given; later rows use the row above
// in memory, `stride` bytes away, so padding between rows is never coded.
TEST(RowCodingTest, SeedAndStride) {
    // Two 8-byte rows 10 bytes apart; the padding bytes (EE) must not appear in the code.
    const std::vector<BYTE> memory = HexBytes("1122330000000000EEEE" "1122440000000000EEEE");
    const std::vector<BYTE> seed = HexBytes("1122000000000000");
    std::vector<BYTE> out(16);
    BYTE* end = CompressRows(seed.data(), memory.data(), 2, 8, out.data(), 10);
    ASSERT_NE(end, nullptr);
    // Row 0 against the seed: copy 2, literal 33, copy 5. Row 1 against row 0 likewise.
    EXPECT_EQ(Hex(std::vector<BYTE>(out.data(), end)), "02" "4133" "05" "80" "02" "4144" "05" "80");
    // A negative stride walks a bottom-up bitmap from its last row.
    end = CompressRows(seed.data(), memory.data() + 10, 2, 8, out.data(), -10);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(Hex(std::vector<BYTE>(out.data(), end)), "02" "4144" "05" "80" "02" "4133" "05" "80");
}

// nRows 0 returns out; rows of 0 bytes cost their end bytes, which never pays.
TEST(RowCodingTest, EmptyInputs) {
    BYTE out[4] = {};
    const BYTE seed[1] = {};
    EXPECT_EQ(CompressRows(seed, seed, 0, 16, out, 16), out);
    EXPECT_EQ(CompressRows(seed, seed, 3, 0, out, 0), nullptr);
}

// The code may be as long as the rows and no longer; CompressRows never writes past
// nRows x rowBytes bytes of its output, even for rows of noise.
TEST(RowCodingTest, StopsAtTheRawSize) {
    struct Case {
        const char* rows;
        uint32_t nRows;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"01010000", 1, "82010280"},        // 4 bytes for 4: kept
        {"01020000", 1, "none"},            // 42 01 02 02 80: 5 bytes for 4
        {"0101", 1, "none"},                // 82 01 80: 3 bytes for 2
        {"00", 1, "none"},                  // 01 80: 2 bytes for 1
        {"010203", 1, "none"},              // 43 01 02 03 80: 5 bytes for 3
        {"000000000000", 2, "03800380"},    // 4 bytes for 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(CodeOf(HexBytes(c.rows), c.nRows), c.code);
    }

    std::mt19937 random(7);
    for (const uint32_t rowBytes : {1u, 2u, 3u, 7u, 64u, 877u}) {
        SCOPED_TRACE(rowBytes);
        const uint32_t nRows = 9;
        std::vector<BYTE> rows(size_t{rowBytes} * nRows);
        for (BYTE& b : rows) b = static_cast<BYTE>(random());
        const std::vector<BYTE> seed(rowBytes, 0);
        // The output area is exactly the raw size, with a guard behind it.
        std::vector<BYTE> out(rows.size() + 16, 0xA5);
        CompressRows(seed.data(), rows.data(), nRows, rowBytes, out.data(), rowBytes);
        for (size_t i = rows.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << i;
    }
}

// Random rows of every texture, coded and decoded again by the test's own decoder.
TEST(RowCodingTest, RandomRoundTrip) {
    std::mt19937 random(2024);
    int decodedTrials = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const uint32_t rowBytes = 1 + random() % (trial < 200 ? 40 : 1200);
        const uint32_t nRows = 1 + random() % 12;
        std::vector<BYTE> rows(size_t{rowBytes} * nRows);
        // Each row is a mix of stretches copied from the row above, runs and noise.
        for (uint32_t r = 0; r < nRows; ++r) {
            BYTE* row = rows.data() + size_t{r} * rowBytes;
            for (uint32_t i = 0; i < rowBytes;) {
                const uint32_t n = std::min<uint32_t>(rowBytes - i, 1 + random() % 400);
                const int texture = static_cast<int>(random() % 4);
                for (uint32_t k = 0; k < n; ++k) {
                    BYTE v = 0;
                    if (texture == 0) v = r > 0 ? (row - rowBytes)[i + k] : 0;
                    if (texture == 1) v = static_cast<BYTE>(random());
                    if (texture == 2) v = 0xFF;
                    if (texture == 3) v = static_cast<BYTE>(random() % 2);
                    row[i + k] = v;
                }
                i += n;
            }
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << nRows << " x " << rowBytes);
        const std::vector<BYTE> seed(rowBytes, 0);
        std::vector<BYTE> out(rows.size());
        BYTE* end = CompressRows(seed.data(), rows.data(), nRows, rowBytes, out.data(), rowBytes);
        if (end == nullptr) continue;  // did not pay; the sender then sends the rows raw
        ASSERT_LE(static_cast<size_t>(end - out.data()), rows.size());
        const auto decoded = DecodeRowCode(out.data(), static_cast<size_t>(end - out.data()), rowBytes, nRows);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(*decoded, rows);
        ++decodedTrials;
    }
    // Most mixtures pay; the ones that do not are the sender's raw case.
    EXPECT_GT(decodedTrials, 300);
}

// Every way of finding the items gives the code of the byte scan, byte for byte, and
// gives up where it does: rows of every texture (many near the raw size, where the code
// stops), lengths around the 64-byte words of the marks and past the longest marked
// row, strides with padding, seeds that are not zero.
TEST(RowCodingTest, EveryScanGivesTheSameCode) {
    const RowScan scans[] = {RowScan::Words, RowScan::Sse2, RowScan::Avx2};
    std::mt19937 random(4242);
    const uint32_t lengths[] = {1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 877, 8192, 8193};
    int compared = 0;
    for (int trial = 0; trial < 600; ++trial) {
        const uint32_t rowBytes = trial < 380 ? lengths[trial % std::size(lengths)] : 1 + random() % 3000;
        const uint32_t nRows = 1 + random() % (rowBytes > 4000 ? 3 : 10);
        const uint32_t stride = rowBytes + random() % 5;
        std::vector<BYTE> rows(size_t{stride} * nRows + 64);
        std::vector<BYTE> seed(rowBytes);
        for (BYTE& b : seed) b = static_cast<BYTE>(random() % 3);
        for (uint32_t r = 0; r < nRows; ++r) {
            BYTE* row = rows.data() + size_t{r} * stride;
            const BYTE* above = r > 0 ? row - stride : seed.data();
            // Some rows repeat the row above whole, as most rows of a page do.
            const bool repeated = random() % 4 == 0;
            if (repeated) std::memcpy(row, above, rowBytes);
            for (uint32_t i = repeated ? rowBytes : 0; i < rowBytes;) {
                const uint32_t n = std::min<uint32_t>(rowBytes - i, 1 + random() % (trial % 3 == 0 ? 4 : 300));
                const int texture = static_cast<int>(random() % 5);
                for (uint32_t k = 0; k < n; ++k) {
                    BYTE v = above[i + k];
                    if (texture == 1) v = static_cast<BYTE>(random());
                    if (texture == 2) v = 0xFF;
                    if (texture == 3) v = static_cast<BYTE>(random() % 2);
                    if (texture == 4 && random() % 4 == 0) v = static_cast<BYTE>(v + 1);
                    row[i + k] = v;
                }
                i += n;
            }
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << nRows << " x " << rowBytes);
        const size_t raw = size_t{rowBytes} * nRows;
        std::vector<BYTE> expected(raw + 32, 0xA5);
        BYTE* end = CompressRowsUsing(RowScan::Bytes, seed.data(), rows.data(), nRows, rowBytes, expected.data(),
                                      stride);
        for (const RowScan scan : scans) {
            if (!RowScanAvailable(scan)) continue;
            SCOPED_TRACE(static_cast<int>(scan));
            std::vector<BYTE> out(raw + 32, 0xA5);
            BYTE* got = CompressRowsUsing(scan, seed.data(), rows.data(), nRows, rowBytes, out.data(), stride);
            ASSERT_EQ(got == nullptr, end == nullptr);
            if (got != nullptr) {
                ASSERT_EQ(std::vector<BYTE>(out.data(), got), std::vector<BYTE>(expected.data(), end));
            }
            // Bytes between the code's end and the raw size are the coder's to use.
            ASSERT_EQ(std::vector<BYTE>(out.begin() + static_cast<ptrdiff_t>(raw), out.end()), std::vector<BYTE>(32, 0xA5));
            ++compared;
        }
    }
    EXPECT_GT(compared, 600);
}

// ---- SendRasterImage ------------------------------------------------------------------

constexpr const char16_t* kPrinter = u"Tessaline A3 Raster";

// Page-bitmap rows (1 = white): `rows` rows of `rowBytes` bytes, white but for the
// bytes given as (row, byte, value).
struct Dot {
    uint32_t row;
    uint32_t at;
    BYTE value;
};
std::vector<BYTE> PageRows(uint32_t rows, uint32_t rowBytes, const std::vector<Dot>& marks = {}) {
    std::vector<BYTE> bits(size_t{rows} * rowBytes, 0xFF);
    for (const Dot& d : marks) bits[size_t{d.row} * rowBytes + d.at] = d.value;
    return bits;
}

// The hex of a text's characters.
std::string TextHex(const std::string& text) { return Hex(std::vector<BYTE>(text.begin(), text.end())); }

std::vector<BYTE> Inverted(std::vector<BYTE> bytes) {
    for (BYTE& b : bytes) b = static_cast<BYTE>(~b);
    return bytes;
}

// One command of the sender's stream: its opcode and, for an image, the image.
struct Command {
    BYTE opcode;
    std::vector<BYTE> bytes;
    std::optional<DecodedImage> image;
};

// Splits a stream of the commands the sender writes in graphics mode (ROP, clip
// rectangles, moves, images); fails the test on anything else.
std::vector<Command> SplitCommands(const std::vector<BYTE>& stream) {
    std::vector<Command> commands;
    size_t at = 0;
    while (at < stream.size()) {
        const BYTE op = stream[at];
        size_t size = 0;
        std::optional<DecodedImage> image;
        if (op == 0xA6 || op == 0xB1 || op == 0xB6 || op == 0xB7) size = 4;
        if (op == 0xB2 || op == 0xB8) size = 8;
        if (op == 0xF2 || op == 0xF4) {
            image = ReadImageCommand(stream.data() + at, stream.size() - at);
            if (image) size = image->size;
        }
        if (size == 0 || size > stream.size() - at) {
            ADD_FAILURE() << "no sender command at offset " << at << ": " << Hex({stream.begin() + at, stream.end()});
            break;
        }
        commands.push_back({op, {stream.begin() + at, stream.begin() + at + size}, image});
        at += size;
    }
    return commands;
}

// The images of a stream, in order.
std::vector<DecodedImage> ImagesOf(const std::vector<BYTE>& stream) {
    std::vector<DecodedImage> images;
    for (const Command& c : SplitCommands(stream)) {
        if (c.image) images.push_back(*c.image);
    }
    return images;
}

// The rows an image carries, decoded from either kind.
std::vector<BYTE> RowsOf(const DecodedImage& image, size_t rowBytes) {
    if (image.kind == 0x00) return image.data;
    EXPECT_EQ(image.kind, 0x20);
    const auto rows = DecodeRowCode(image.data.data(), image.data.size(), rowBytes, image.height);
    EXPECT_TRUE(rows.has_value());
    return rows.value_or(std::vector<BYTE>{});
}

// A record of the sample printer at 600 dpi in bitmap mode, in graphics mode with vector
// mode set up, so that a stream holds only what the sender itself writes.
class SendRasterImageTest : public render_test::SamplePrinterTest {
protected:
    SendRasterImageTest() : SamplePrinterTest(kPrinter, render_test::SampleParts::Model) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ASSERT_EQ(devmode_.Public.dmPrintQuality, 600);
        devmode_.Private.Flags |= devmode_flag::AllBitmap;
        pdev_ = Init();
        ASSERT_NE(pdev_, nullptr);
        ResetOutputBuffer(pdev_);
        pdev_->flMode &= ~mode_bit::CharacterMode;
        pdev_->wVectorRes = 600;
        pdev_->ptlOrigin = {0, 0};
        ASSERT_GT(pdev_->sizlPrintable.cy, 4000);
    }
    // Everything the record wrote, flushed to the port.
    std::vector<BYTE> Stream() {
        FlushOutput(pdev_);
        return standin::spooler::PortBytes(kPrinter);
    }
    void ClearStream() {
        FlushOutput(pdev_);
        standin::spooler::ClearPort(kPrinter);
    }
    BOOL Send(std::vector<BYTE>& rows, uint32_t width, uint32_t nRows, LONG y, uint32_t stride = 0) {
        return SendRasterImage(pdev_, width, nRows, 0, y, rows.data(), static_cast<uint32_t>(rows.size()), stride, 0);
    }

    PrinterPdev* pdev_ = nullptr;
};

// The whole command sequence of one small band from character mode at a new
// resolution: mode switch, vector set-up, ROP, clip (whose move places the image too),
// and the image in row coding.
TEST_F(SendRasterImageTest, WholeSequenceFromCharacterMode) {
    pdev_->flMode |= mode_bit::CharacterMode;
    pdev_->wVectorRes = 0;
    // Four rows of 8 bytes (64 dots) at page row 100; row 1 and 2 hold a black pair.
    std::vector<BYTE> rows = PageRows(4, 8, {{1, 2, 0x00}, {1, 3, 0x00}, {2, 2, 0x00}, {2, 3, 0x00}});
    ASSERT_TRUE(Send(rows, 64, 4, 100));
    const std::string expected =
        "1C59"                                                  // FS "Y"
        + TextHex("SU1,600,0;IP0,0,608,608;") +                 // vector-mode set-up
        "A600EEEE"                                              // raster ROP
        "B6000064"                                              // move to (0, 100)
        "B1040040"                                              // clip 4 high, 64 wide
        "F2000020" "0040" "0004" "0000000E"                     // F2, row coding, 64 x 4, L = 14
        "0880" "0282FF0480" "0880" "0282000480";               // the four rows
    EXPECT_EQ(Hex(Stream()), expected);
    // The data was inverted in place: the printer's 1 is black.
    EXPECT_EQ(rows, Inverted(PageRows(4, 8, {{1, 2, 0x00}, {1, 3, 0x00}, {2, 2, 0x00}, {2, 3, 0x00}})));
    // The printer's point after an image is not known to the record.
    EXPECT_EQ(pdev_->Text.fCurValid, 0u);
    EXPECT_EQ(pdev_->Fill.jRop[0], 0xEE);
    EXPECT_EQ(pdev_->Fill.jRop[1], 0xEE);
}

// The header form follows the scale and the doubled coordinates of a 300-dpi printer.
TEST_F(SendRasterImageTest, HeaderForms) {
    struct Case {
        const char* name;
        uint16_t zoom;
        bool doubled;
        const char* header;  // opcode to the sizes, before L
    };
    // An image of 800 x 10 dots (100 bytes a row).
    const std::vector<Case> cases = {
        {"own size", 100, false, "F2000020" "0320" "000A"},
        {"below 100 percent the band is already shrunk", 50, false, "F2000020" "0320" "000A"},
        {"doubled", 100, true, "F4000020" "0320" "000A" "0640" "0014"},
        {"150 percent: 1200 x 15", 150, false, "F4000020" "0320" "000A" "04B0" "000F"},
        {"150 percent, doubled", 150, true, "F4000020" "0320" "000A" "0960" "001E"},
        {"133 percent truncates", 133, false, "F4000020" "0320" "000A" "0428" "000D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearStream();
        pdev_->Cell.Zoom = c.zoom;
        pdev_->flMode = c.doubled ? (pdev_->flMode | mode_bit::DoubledCoordinates)
                                  : (pdev_->flMode & ~mode_bit::DoubledCoordinates);
        std::vector<BYTE> rows = PageRows(10, 100, {{0, 0, 0x0F}});
        ASSERT_TRUE(Send(rows, 800, 10, 20));
        const std::vector<Command> commands = SplitCommands(Stream());
        ASSERT_FALSE(commands.empty());
        const Command& last = commands.back();
        ASSERT_TRUE(last.image.has_value());
        const DecodedImage& image = *last.image;
        const size_t header = image.opcode == 0xF4 ? 12 : 8;
        EXPECT_EQ(Hex(std::vector<BYTE>(last.bytes.begin(), last.bytes.begin() + header)), c.header);
        EXPECT_EQ(image.length, image.data.size());
        // Row 0: 41 F0 and a copy of 99 (3F 24); row 1 differs from it in byte 0; rows 2
        // to 9 copy the row above (3F 25).
        std::string code = "41F03F2480" "41003F2480";
        for (int i = 2; i < 10; ++i) code += "3F2580";
        EXPECT_EQ(Hex(image.data), code);
    }
}

// Above 100 percent the clip and the position are enlarged before they are sent, and
// the move is made at a scale of 100 (not enlarged a second time).
TEST_F(SendRasterImageTest, EnlargedClipAndPosition) {
    pdev_->Cell.Zoom = 150;
    std::vector<BYTE> rows = PageRows(10, 100, {{3, 7, 0x00}});
    ASSERT_TRUE(Send(rows, 800, 10, 200));
    const std::vector<Command> commands = SplitCommands(Stream());
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(Hex(commands[0].bytes), "A600EEEE");
    // (0, 300): y = 200 x 150 / 100.
    EXPECT_EQ(Hex(commands[1].bytes), "B600012C");
    // The clip of 15 rows by 1200 dots: the sender gives it at its enlarged size.
    EXPECT_EQ(Hex(commands[2].bytes), "B10F04B0");
    EXPECT_EQ(Hex(std::vector<BYTE>(commands[3].bytes.begin(), commands[3].bytes.begin() + 12)),
              "F4000020" "0320" "000A" "04B0" "000F");
}

// Rows that do not pay in row coding (noise) go raw with kind 00; the bytes are the
// inverted rows.
TEST_F(SendRasterImageTest, NoiseGoesRaw) {
    std::mt19937 random(5);
    std::vector<BYTE> rows(16 * 40);
    for (BYTE& b : rows) b = static_cast<BYTE>(random());
    const std::vector<BYTE> original = rows;
    ASSERT_TRUE(Send(rows, 320, 16, 0));
    const std::vector<DecodedImage> images = ImagesOf(Stream());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].opcode, 0xF2);
    EXPECT_EQ(images[0].kind, 0x00);
    EXPECT_EQ(images[0].length, 640u);  // rows x bytes per row
    EXPECT_EQ(images[0].data, Inverted(original));
}

// An image of two bytes or fewer is always sent raw, without work areas, even where the
// code would be as short.
TEST_F(SendRasterImageTest, TwoByteImagesGoRaw) {
    struct Case {
        uint32_t width;
        uint32_t rows;
        const char* bits;
        const char* stream;
    };
    const std::vector<Case> cases = {
        // 2 x 1 byte, all white: 02 80 would be as long, but no code is tried.
        {16, 1, "FFFF", "A600EEEE" "B6000007" "B1010010" "F2000000" "0010" "0001" "00000002" "0000"},
        {8, 2, "FF7F", "B6000007" "B1020008" "F2000000" "0008" "0002" "00000002" "0080"},
        {3, 1, "1F", "B6000007" "B1010003" "F2000000" "0003" "0001" "00000001" "E0"},
    };
    // Each case follows the one before: the ROP is cached after the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ClearStream();
        standin::ResetFaults();
        std::vector<BYTE> rows = HexBytes(c.bits);
        ASSERT_TRUE(Send(rows, c.width, c.rows, 7));
        EXPECT_EQ(Hex(Stream()), c.stream);
        EXPECT_EQ(standin::CallCount(standin::Service::EngAllocMem), 0);
    }
}

// No rows: nothing at all is written, not even the mode switch, and the call succeeds.
TEST_F(SendRasterImageTest, NoRowsSendsNothing) {
    pdev_->flMode |= mode_bit::CharacterMode;
    std::vector<BYTE> rows;
    EXPECT_TRUE(SendRasterImage(pdev_, 64, 0, 0, 10, nullptr, 0, 0, 0));
    EXPECT_TRUE(SendRasterImage(pdev_, 64, 0, 0, 10, rows.data(), 16, 8, 0));
    EXPECT_EQ(Hex(Stream()), "");
}

// Rows wholly below the page draw nothing: no clip, no move and no image.
TEST_F(SendRasterImageTest, RowsOutsideThePageDrawNothing) {
    std::vector<BYTE> rows = PageRows(4, 8, {{0, 0, 0x00}});
    EXPECT_TRUE(Send(rows, 64, 4, pdev_->sizlPrintable.cy + 10));
    EXPECT_EQ(Hex(Stream()), "A600EEEE");
}

// What the command cannot carry is refused before anything is written or inverted.
TEST_F(SendRasterImageTest, RefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t rows;
        uint32_t byteCount;
        uint32_t stride;
        LONG y;
        uint16_t zoom;
        bool doubled;
        bool noData;
    };
    const std::vector<Case> cases = {
        {"byte count not a whole number of rows", 8, 3, 10, 0, 0, 100, false, false},
        {"rows of no bytes", 8, 2, 1, 0, 0, 100, false, false},
        {"rows that overlap", 32, 2, 8, 3, 0, 100, false, false},
        {"width beyond the rows' bits", 33, 2, 8, 0, 0, 100, false, false},
        {"width beyond 16 bits", 70000, 1, 8750, 0, 0, 100, false, false},
        {"destination width beyond 16 bits at 400 percent", 20000, 1, 2500, 0, 0, 400, false, false},
        {"destination width beyond 16 bits when doubled", 40000, 1, 5000, 0, 0, 100, true, false},
        {"position beyond 32 bits at 150 percent", 8, 1, 1, 0, 2000000000, 150, false, false},
        {"no data", 8, 1, 1, 0, 0, 100, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearStream();
        pdev_->flMode |= mode_bit::CharacterMode;
        pdev_->Cell.Zoom = c.zoom;
        pdev_->flMode = c.doubled ? (pdev_->flMode | mode_bit::DoubledCoordinates)
                                  : (pdev_->flMode & ~mode_bit::DoubledCoordinates);
        std::vector<BYTE> rows(c.byteCount, 0xFF);
        EngSetLastError(0);
        EXPECT_FALSE(SendRasterImage(pdev_, c.width, c.rows, 0, c.y, c.noData ? nullptr : rows.data(), c.byteCount,
                                     c.stride, 0));
        EXPECT_EQ(EngGetLastError(), 87u);
        EXPECT_EQ(Hex(Stream()), "");
        EXPECT_EQ(rows, std::vector<BYTE>(c.byteCount, 0xFF));  // not inverted
        EXPECT_NE(pdev_->flMode & mode_bit::CharacterMode, 0u);
    }
}

// Where a work area cannot be had the rows go raw; nothing is left allocated.
TEST_F(SendRasterImageTest, AllocationFailureFallsBackToRaw) {
    struct Case {
        const char* name;
        int failing;  // the n-th engine allocation fails; 0 none
        BYTE kind;
        const char* data;
    };
    // Eight white rows of 16 bytes: coded, row 0 copies 16 zero bytes and every later row
    // the row above.
    std::string coded;
    for (int i = 0; i < 8; ++i) coded += "1080";
    const std::vector<Case> cases = {
        {"both areas", 0, 0x20, coded.c_str()},
        {"no code area", 1, 0x00, nullptr},
        {"no seed row", 2, 0x00, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearStream();
        const render_test::Baseline before;
        standin::ResetFaults();
        if (c.failing != 0) standin::FailAt(standin::Service::EngAllocMem, c.failing);
        std::vector<BYTE> rows = PageRows(8, 16);
        ASSERT_TRUE(Send(rows, 128, 8, 40));
        const std::vector<DecodedImage> images = ImagesOf(Stream());
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].kind, c.kind);
        EXPECT_EQ(Hex(images[0].data), c.data != nullptr ? c.data : std::string(256, '0'));
        render_test::ExpectNothingLeft(before);
    }
    standin::ResetFaults();
}

// After a failed spooler write the sender writes nothing more and reports it.
TEST_F(SendRasterImageTest, OutputFailedIsReported) {
    pdev_->flMode |= mode_bit::OutputFailed;
    std::vector<BYTE> rows = PageRows(8, 16);
    EXPECT_FALSE(Send(rows, 128, 8, 40));
    EXPECT_EQ(Hex(Stream()), "");
}

// Rows `stride` bytes apart: only the rows' own bytes are inverted, coded and sent.
TEST_F(SendRasterImageTest, StrideLeavesPaddingAlone) {
    // Three rows of 10 bytes, 12 bytes apart; the padding bytes are 5A.
    const std::vector<BYTE> memory = HexBytes("FFFF00FFFFFFFFFFFFFF5A5A" "FFFF00FFFFFFFFFFFFFF5A5A"
                                              "0FFFFFFFFFFFFFFFFFFF5A5A");
    for (const bool coded : {true, false}) {
        SCOPED_TRACE(coded ? "row coding" : "raw");
        ClearStream();
        std::vector<BYTE> bits = memory;
        standin::ResetFaults();
        if (!coded) standin::FailAt(standin::Service::EngAllocMem, 1);
        ASSERT_TRUE(SendRasterImage(pdev_, 80, 3, 0, 0, bits.data(), 30, 12, 0));
        EXPECT_EQ(Hex(bits), "0000FF00000000000000" "5A5A" "0000FF00000000000000" "5A5A"
                             "F0000000000000000000" "5A5A");
        const std::vector<DecodedImage> images = ImagesOf(Stream());
        ASSERT_EQ(images.size(), 1u);
        // Row 0 against zeros: copy 2, FF, copy 7; row 1 copies it; row 2 differs from it
        // in bytes 0 and 2.
        EXPECT_EQ(Hex(images[0].data), coded ? "0241FF0780" "0A80" "41F0014100" "0780"
                                             : "0000FF00000000000000" "0000FF00000000000000"
                                               "F0000000000000000000");
    }
    standin::ResetFaults();
}

// A tall block goes out as several images one below the other, each within the 16-bit
// sizes; above 100 percent the blocks are multiples of 100 rows, so their enlarged
// heights tile the enlarged block exactly.
TEST_F(SendRasterImageTest, TallBlocksAreSplit) {
    struct Case {
        const char* name;
        uint16_t zoom;
        bool doubled;
        uint32_t rows;
        std::vector<uint32_t> heights;
        std::vector<uint32_t> destHeights;  // F4 only
    };
    const std::vector<Case> cases = {
        {"own size", 100, false, 70000, {65535, 4465}, {}},
        {"doubled", 100, true, 40000, {32767, 7233}, {65534, 14466}},
        {"150 percent", 150, false, 50000, {43600, 6400}, {65400, 9600}},
        {"400 percent, doubled", 400, true, 20000, {8100, 8100, 3800}, {64800, 64800, 30400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearStream();
        pdev_->sizlPrintable.cy = 2000000;  // a page long enough to hold every block
        pdev_->Cell.Zoom = c.zoom;
        pdev_->cCoordFactor = c.doubled ? 2 : 1;
        pdev_->flMode = c.doubled ? (pdev_->flMode | mode_bit::DoubledCoordinates)
                                  : (pdev_->flMode & ~mode_bit::DoubledCoordinates);
        // One byte a row; every row differs from the one above, so coding does not pay.
        std::vector<BYTE> rows(c.rows);
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<BYTE>(i * 37 + 1);
        const std::vector<BYTE> original = rows;
        ASSERT_TRUE(Send(rows, 8, c.rows, 0));
        // The move before each image, and the image.
        std::vector<uint32_t> heights;
        std::vector<uint32_t> destHeights;
        std::vector<int64_t> tops;
        std::vector<BYTE> sent;
        int64_t y = -1;
        for (const Command& command : SplitCommands(Stream())) {
            const std::vector<BYTE>& b = command.bytes;
            if (command.opcode == 0xB6) y = static_cast<int16_t>(b[2] << 8 | b[3]);
            if (command.opcode == 0xB7) y = static_cast<int8_t>(b[1]);
            if (command.opcode == 0xB8) y = static_cast<int32_t>(uint32_t{b[4]} << 24 | b[5] << 16 | b[6] << 8 | b[7]);
            if (!command.image) continue;
            heights.push_back(command.image->height);
            if (command.image->opcode == 0xF4) destHeights.push_back(command.image->destHeight);
            tops.push_back(y);
            sent.insert(sent.end(), command.image->data.begin(), command.image->data.end());
        }
        EXPECT_EQ(heights, c.heights);
        EXPECT_EQ(destHeights, c.destHeights);
        // Each block starts where the one above ends on the printer.
        ASSERT_EQ(tops.size(), c.heights.size());
        int64_t expectedTop = 0;
        for (size_t i = 0; i < tops.size(); ++i) {
            EXPECT_EQ(tops[i], expectedTop) << "block " << i;
            expectedTop += c.destHeights.empty() ? c.heights[i] : c.destHeights[i];
        }
        EXPECT_EQ(sent, Inverted(original));
    }
}

// A page-like block of random texture, sent and read back by the test's own decoder,
// gives the inverted rows.
TEST_F(SendRasterImageTest, RandomBandsRoundTrip) {
    std::mt19937 random(99);
    for (int trial = 0; trial < 40; ++trial) {
        ClearStream();
        const uint32_t rowBytes = 1 + random() % 300;
        const uint32_t nRows = 1 + random() % 60;
        std::vector<BYTE> rows = PageRows(nRows, rowBytes);
        for (uint32_t n = random() % (rowBytes * nRows); n > 0; --n) {
            rows[random() % rows.size()] = static_cast<BYTE>(random());
        }
        // Some rows repeat the row above, as text rows do.
        for (uint32_t r = 1; r < nRows; ++r) {
            if (random() % 2 == 0) std::memcpy(&rows[r * rowBytes], &rows[(r - 1) * rowBytes], rowBytes);
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << nRows << " x " << rowBytes);
        const std::vector<BYTE> original = rows;
        ASSERT_TRUE(Send(rows, rowBytes * 8, nRows, static_cast<LONG>(random() % 3000)));
        const std::vector<DecodedImage> images = ImagesOf(Stream());
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].width, rowBytes * 8);
        EXPECT_EQ(images[0].height, nRows);
        EXPECT_LE(images[0].length, rows.size());
        EXPECT_EQ(RowsOf(images[0], rowBytes), Inverted(original));
    }
}

}  // namespace
