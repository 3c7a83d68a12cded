// Glyph bitmaps in the printer's strip format, and the reduction, doubling and turn
// before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "render/glyph_strips.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using render_test::Hex;

std::string Strips(const GlyphBitmap& bitmap) {
    std::vector<BYTE> out(GlyphStripsBound(bitmap));
    out.resize(WriteGlyphStrips(bitmap, out.data()));
    return Hex(out);
}

std::string Rows(const GlyphBitmap& bitmap) {
    const uint64_t n = GlyphRowBytes(bitmap.cx) * bitmap.cy;
    return Hex(std::vector<BYTE>(bitmap.pjBits, bitmap.pjBits + n));
}

TEST(GlyphStrips, BlankSquareIsTwoBlocksOfOneWordAndItsPadding) {
    const std::vector<BYTE> blank(4 * 32, 0);
    const std::string strips = Strips({blank.data(), 32, 32});
    // Head, two block positions (4-byte units), then per strip: mask bit 0, the word of
    // row 0 and the padding word.
    EXPECT_EQ(strips,
              "00000000" "0020" "0020" "00000004" "00000006"
              "00000001" "0000" "0000"
              "00000001" "0000" "0000");
    EXPECT_EQ(strips.size() / 2, 32u);
}

TEST(GlyphStrips, RowsEqualToTheRowAboveAreLeftOut) {
    struct Case {
        const char* what;
        uint32_t cx, cy;
        std::vector<BYTE> rows;
        const char* strips;
    };
    const std::vector<Case> cases = {
        // 16 x 2, both rows stored: an even count, no padding.
        {"two different rows", 16, 2, {0xC0, 0x01, 0x00, 0x80}, "00000000" "0010" "0002" "00000003" "00000003" "C0010080"},
        // Rows 1 and 2 repeat row 0; row 3 differs: mask bits 0 and 3.
        {"repeats", 8, 4, {0x81, 0x81, 0x81, 0x18}, "00000000" "0010" "0004" "00000003" "00000009" "81001800"},
        // A 24-dot glyph: the second strip's low byte lies past the row and is white.
        {"a half strip", 24, 1, {0xFF, 0x00, 0xAA},
         "00000000" "0020" "0001" "00000004" "00000006" "00000001" "FF000000" "00000001" "AA000000"},
        // Row 33 is in the second mask word's bit 1.
        {"a second mask word", 8, 34,
         [] {
             std::vector<BYTE> r(34, 0);
             r[33] = 0x01;
             return r;
         }(),
         "00000000" "0010" "0022" "00000003" "00000001" "00000002" "00000100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Strips({c.rows.data(), c.cx, c.cy}), c.strips);
    }
}

TEST(GlyphScaleMap, GroupsFollowTheScaleAndEndAtTheSource) {
    struct Case {
        uint32_t scale, source, target;
        std::vector<uint32_t> groups;
    };
    const std::vector<Case> cases = {
        {75, 4, 3, {1, 1, 2}},
        {75, 8, 6, {1, 1, 2, 1, 1, 2}},
        {50, 5, 2, {2, 3}},        // the last group lengthened to the source's end
        {25, 9, 2, {4, 5}},
        {90, 10, 9, {1, 1, 1, 1, 1, 1, 1, 1, 2}},
        {99, 3, 2, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        std::vector<uint32_t> groups(c.target);
        FillScaleMap(c.scale, c.source, c.target, groups.data());
        EXPECT_EQ(groups, c.groups);
    }
}

class GlyphBitsTest : public ::testing::Test {
protected:
    PrinterPdev pdev_{};
    void TearDown() override { FreeGlyphWork(&pdev_); }
};

TEST_F(GlyphBitsTest, ReductionSetsADotWhenAnyDotOfItsGroupsIsInk) {
    // 4 x 4 at 75 %: columns and rows grouped (1, 1, 2).
    const std::vector<BYTE> rows = {0x10, 0x00, 0x40, 0x20};
    OwnedGlyph out;
    ASSERT_TRUE(ScaleGlyphBits(&pdev_, {rows.data(), 4, 4}, 75, &out));
    EXPECT_EQ(out.bitmap.cx, 3u);
    EXPECT_EQ(out.bitmap.cy, 3u);
    // Row 0: x 3 in the last group; rows 2 and 3 make one: x 1 and x 2.
    EXPECT_EQ(Rows(out.bitmap), "200060");
    EXPECT_EQ(pdev_.apGlyphWork[0], nullptr);
    EXPECT_EQ(pdev_.apGlyphWork[1], nullptr);
    // Below one dot a side there is nothing to send.
    OwnedGlyph none;
    EXPECT_FALSE(ScaleGlyphBits(&pdev_, {rows.data(), 1, 4}, 75, &none));
}

TEST_F(GlyphBitsTest, DoublingMakesEachDotTwoByTwo) {
    const std::vector<BYTE> rows = {0xA0, 0x40};  // 3 x 2: 101 / 010
    OwnedGlyph out;
    ASSERT_TRUE(DoubleGlyphBits(&pdev_, {rows.data(), 3, 2}, &out));
    EXPECT_EQ(out.bitmap.cx, 6u);
    EXPECT_EQ(out.bitmap.cy, 4u);
    EXPECT_EQ(Rows(out.bitmap), "CCCC3030");
    const std::vector<BYTE> wide = {0xFF, 0x80};  // 9 x 1
    OwnedGlyph twice;
    ASSERT_TRUE(DoubleGlyphBits(&pdev_, {wide.data(), 9, 1}, &twice));
    EXPECT_EQ(Rows(twice.bitmap), "FFFFC0FFFFC0");
}

TEST_F(GlyphBitsTest, TurnPutsThePagesXAxisUp) {
    const std::vector<BYTE> rows = {0xC0, 0x00};  // 2 x 2: the top row inked
    OwnedGlyph out;
    ASSERT_TRUE(RotateGlyphBits(&pdev_, {rows.data(), 2, 2}, &out));
    // The top row becomes the left column.
    EXPECT_EQ(Rows(out.bitmap), "8080");
    const std::vector<BYTE> wide = {0x40};  // 3 x 1: the middle dot
    OwnedGlyph tall;
    ASSERT_TRUE(RotateGlyphBits(&pdev_, {wide.data(), 3, 1}, &tall));
    EXPECT_EQ(tall.bitmap.cx, 1u);
    EXPECT_EQ(tall.bitmap.cy, 3u);
    EXPECT_EQ(Rows(tall.bitmap), "008000");
}

TEST_F(GlyphBitsTest, MemoryFailureGivesNoBitmap) {
    const std::vector<BYTE> rows = {0xFF, 0xFF, 0xFF, 0xFF};
    standin::FailAt(standin::Service::EngAllocMem, 1);
    OwnedGlyph out;
    EXPECT_FALSE(DoubleGlyphBits(&pdev_, {rows.data(), 8, 4}, &out));
    GlyphBuffer strips;
    uint64_t length = 0;
    standin::FailAt(standin::Service::EngAllocMem, 1);
    EXPECT_FALSE(BuildGlyphStrips({rows.data(), 8, 4}, &strips, &length));
    standin::FailAt(standin::Service::EngAllocMem, 0);
}

}  // namespace
