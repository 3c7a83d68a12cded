// The text output's integer math and sine tables.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/text_codes.h"
#include "render/text_font.h"
#include "render/text_math.h"

namespace {

TEST(TextMathTest, IntSqrtEndsAndKeepsNewtonsResults) {
    struct Case {
        uint64_t n;
        uint64_t root;
    };
    const Case cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 3}, {15, 4}, {16, 4}, {24, 5}, {99, 10},
        {1000000, 1000}, {999698, 999},
        {1ull << 62, 1ull << 31},
        // The largest squares stay in 64 bits and the iteration still ends.
        {UINT64_MAX, 4294967296ull},
    };
    for (const Case& c : cases) EXPECT_EQ(IntSqrt(c.n), c.root) << c.n;
}

TEST(TextMathTest, HypotAndItsApproximation) {
    EXPECT_EQ(Hypot(0, -7), 7u);
    EXPECT_EQ(Hypot(-9, 0), 9u);
    EXPECT_EQ(Hypot(3, 4), 5u);
    EXPECT_EQ(Hypot(INT64_MIN, 0), 9223372036854775808ull);
    EXPECT_GT(Hypot(INT32_MAX, INT32_MAX), 0u);
    EXPECT_EQ(ApproxHypot(3, 4), 5);
    EXPECT_EQ(ApproxHypot(1, 1), 2);  // the exact length rounded up
    EXPECT_EQ(ApproxHypot(0, -3), 3);
}

TEST(TextMathTest, SinesCosinesAndArcSines) {
    struct Case {
        int64_t degrees;
        int32_t sine;
        int32_t cosine;
    };
    const Case cases[] = {{0, 0, 10000}, {30, 5000, 8660}, {90, 10000, 0}, {180, 0, -10000},
                          {270, -10000, 0}, {300, -8660, 5000}, {360, 0, 10000}, {-90, -10000, 0},
                          {450, 10000, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SineTimes10000(c.degrees), c.sine) << c.degrees;
        EXPECT_EQ(CosineTimes10000(c.degrees), c.cosine) << c.degrees;
        EXPECT_EQ(DownSineTimes10000(c.degrees), -c.sine) << c.degrees;
    }
    EXPECT_EQ(ArcSineDegrees(0), 0);
    EXPECT_EQ(ArcSineDegrees(5000), 30);
    EXPECT_EQ(ArcSineDegrees(5005), 30);
    EXPECT_EQ(ArcSineDegrees(10000), 90);
    EXPECT_EQ(ArcSineDegrees(20000), 90);
    EXPECT_EQ(ArcSineDegrees(-5000), 330);
    EXPECT_EQ(ArcSineDegrees(INT64_MIN), 270);
}

TEST(TextMathTest, PrinterFontIdsComeFromTheDigitsAfterTheDash) {
    struct Case {
        const char* code;
        uint16_t id;
    };
    const Case cases[] = {
        {"06F2-251", 0x2510},  // Gothic, as the page number selects it
        {"06F2-031", 0x0310},  // Minchou
        {"06F2-351", 0x3510},
        {"06F2-451", 0x4510},
        {"06F2-151", 0x1510},
        {"06F1-002", 0x0020},  // Courier
        {"06F1-003", 0x0030},  // Helv
        {"06F1-000", 0x0000},  // TmsRmn
        {"06F1-004", 0x0040},  // OCR-B and OCR-K share one id
        {"06F1-009", 0x0040},
    };
    for (const Case& c : cases) EXPECT_EQ(PrinterFontId(c.code), c.id) << c.code;
}

TEST(TextMathTest, GlyphNameTableMatchesThePrinterCodes) {
    ASSERT_EQ(kGlyphNameRows, 231u);
    EXPECT_STREQ(GlyphNameTable[0].Name, "space");
    EXPECT_EQ(GlyphNameTable[94].Code, 0x7E);
    EXPECT_EQ(GlyphNameTable[95].Unicode, 0x00A0);
    EXPECT_EQ(GlyphNameTable[95].Code, 0x20);
    EXPECT_STREQ(GlyphNameTable[230].Name, "minus");
    // Every row beyond the first 96 has a printer code of the extended set (0x01-0x03,
    // 0x80-0xFF) or none (0), and the flag 0x80 except the six the printer keeps.
    int unflagged = 0;
    for (uint32_t i = 96; i < kGlyphNameRows; ++i) {
        const GlyphNameRow& row = GlyphNameTable[i];
        EXPECT_TRUE(row.Code <= 0x03 || row.Code >= 0x80) << row.Name;
        if (row.Flag == 0) ++unflagged;
    }
    EXPECT_EQ(unflagged, 7);  // exclamdown, cent, sterling, two hyphens, quoteleft, quoteright
    EXPECT_EQ(UnicodeOfHandle(0x41), u'A');
    EXPECT_EQ(UnicodeOfHandle(0xE9), 0x00E9);
    EXPECT_EQ(UnicodeOfHandle(0x01), 0x02D8);
    EXPECT_EQ(UnicodeOfHandle(0x1F), u'.');
}

}  // namespace

namespace {

// The printing lookups read the first 96 rows of the glyph-name table, the rows before
// the first whose code with its flag lies above 126.
TEST(TextMathTest, PrintingLookupsAgreeWithTheTableRows) {
    uint32_t reached = 0;
    while (reached < kGlyphNameRows && (GlyphNameTable[reached].Code | GlyphNameTable[reached].Flag) <= 126) ++reached;
    ASSERT_EQ(reached, 96u);
    for (uint32_t c = 0; c < 0x10000; ++c) {
        int32_t fromRows = kAsGlyphImage;
        for (uint32_t i = 0; i < reached; ++i) {
            if (GlyphNameTable[i].Unicode != c) continue;
            fromRows = GlyphNameTable[i].Code == '|' || GlyphNameTable[i].Code == '~' ? kAsGlyphImage : GlyphNameTable[i].Code;
            break;
        }
        if (c == 0x00A5) fromRows = 0x5C;
        EXPECT_EQ(SubstitutedSingleByteCode(static_cast<WCHAR>(c)), fromRows) << c;
    }
    for (uint32_t hg = 0; hg < 0x200; ++hg) {
        uint8_t fromRows = kSingleByteReplacement;
        for (uint32_t i = 0; i < reached; ++i) {
            if (GlyphNameTable[i].Code == hg) {
                fromRows = GlyphNameTable[i].Code;
                break;
            }
        }
        if (hg == 0xA5) fromRows = 0x5C;
        if (hg == 0x7F) fromRows = kSingleByteReplacement;
        EXPECT_EQ(DeviceSingleByteCode(hg), fromRows) << hg;
    }
}

}  // namespace
