// Glyph text: strings of TrueType faces printed from their glyph bitmaps through the
// printer's glyph cache or as glyph images; the printed page, painted from the stream
// as the printer would print it, equals the engine's own drawing of the same string
// dot for dot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/fonts_testing.h"
#include "platform/engine/winddi.h"
#include "render/glyph_text.h"
#include "render/pdev.h"
#include "render/sheet.h"
#include "tests/render/drawing_fixture.h"
#include "tests/render/sample_printer.h"
#include "tools/vtrx_decoder.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

constexpr const char16_t* kPrinter = u"Tessaline A3 Glyph Text";
// The text area, the engine's bitmap and the comparison loops share these dimensions, so a line
// added to kLines must fit inside them: ink beyond the edge would not be compared.
constexpr LONG kWidth = 1600;
constexpr LONG kHeight = 700;

struct Line {
    const char16_t* face;
    LONG height;
    LONG weight;
    bool italic;
    POINTL origin;
    const char16_t* text;
};

// The repeats within the texts matter. The cache test wants more printed cells than downloaded
// glyphs, and the image tests want more than 50 images from the 92 characters here that are not
// blanks.
const Line kLines[] = {
    {u"ＭＳ 明朝", 60, 400, false, {40, 100}, u"日本語の文字と Latin 混在"},
    {u"ＭＳ ゴシック", 44, 700, false, {40, 220}, u"太字のゴシック体　全角空白"},
    {u"Arial", 50, 400, true, {40, 330}, u"Italic Latin text, twice: text"},
    {u"Times New Roman", 36, 400, false, {40, 430}, u"The quick brown fox 0123456789"},
    {u"ＭＳ 明朝", 20, 400, false, {40, 520}, u"小さな文字の繰り返し繰り返し"},
};

class GlyphTextTest : public DrawingTest {
protected:
    GlyphTextTest() : DrawingTest(kPrinter, 0, {}) {}

    // One missing face skips the test, since DrawLines draws the whole table. TearDown still runs
    // after a skip and releases the cache.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawingTest::SetUp());
        EmptyGlyphCache(pdev_);
        for (const Line& line : kLines) {
            const eng::ResolvedFace face = eng::ResolveFace(line.face);
            if (!face.found) GTEST_SKIP() << "this machine lacks the face: " << face.why;
        }
    }
    void TearDown() override {
        // The cache hangs on pdev_, which the base fixture looks after, so it is released before
        // the base's TearDown.
        FreeGlyphCache(pdev_);
        DrawingTest::TearDown();
    }

    // Every line through the glyph path (and, on `engine`, through EngTextOut).
    void DrawLines(bool attachBits, SURFOBJ* engine, bool* drawn) {
        *drawn = true;
        // The ASSERT macros need a void function, so the result comes back through *drawn. It
        // starts true and is cleared by a failure, so a later line that succeeds cannot hide an
        // earlier one that failed.
        for (const Line& line : kLines) {
            eng::FontRequest request;
            request.faceName = line.face;
            request.height = line.height;
            request.weight = line.weight;
            request.italic = line.italic;
            FONTOBJ* font = eng::MakeFont(request);
            ASSERT_NE(font, nullptr);
            eng::StringRequest sr;
            sr.text = line.text;
            sr.origin = line.origin;
            sr.attachBits = attachBits;
            sr.listed = attachBits;  // the fetch path also enumerates the positions
            sr.batch = attachBits ? 0 : 5;
            STROBJ* string = eng::MakeString(font, sr);
            ASSERT_NE(string, nullptr);
            TextCall call{pso_, string, font, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D,
                          FONTOBJ_pxoGetXform(font)};
            const RECTL area{0, 0, kWidth, kHeight};
            if (!DrawTextAsGlyphs(pdev_, call, 0, area)) *drawn = false;
            // The engine gets the same string object, font and mix (0x0D0D is R2_COPYPEN in both
            // bytes), so the layout is common to both drawings and a differing dot comes from the
            // way the glyphs were printed.
            if (engine != nullptr) {
                BRUSHOBJ black{};
                black.iSolidColor = 0;
                POINTL origin{0, 0};
                EXPECT_TRUE(EngTextOut(engine, string, font, nullptr, nullptr, nullptr, &black, nullptr, &origin, 0x0D0D));
            }
            // The string was made from the font, so it is deleted first.
            eng::DeleteString(string);
            eng::DeleteFont(font);
        }
    }
};

// A white one-bit bitmap (1 white), freed with the test.
struct Bitmap {
    HBITMAP handle = nullptr;
    SURFOBJ* so = nullptr;
    Bitmap() {
        handle = EngCreateBitmap(SIZEL{kWidth, kHeight}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        so = EngLockSurface(handle);
        RECTL all{0, 0, kWidth, kHeight};
        // Index 1 is white here; a dot left at 0 would read as black in Black().
        EngEraseSurface(so, &all, 1);
    }
    ~Bitmap() {
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
    // The leftmost dot is the top bit of its byte, and a clear bit is ink: x = 10 looks at byte 1
    // with mask 0x20.
    bool Black(LONG x, LONG y) const {
        const auto* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
        return (row[x >> 3] & (0x80 >> (x & 7))) == 0;
    }
};

TEST_F(GlyphTextTest, PrintedGlyphsEqualTheEnginesDrawing) {
    for (bool at300 : {false, true}) {
        SCOPED_TRACE(at300 ? "300 dpi" : "600 dpi");
        Neutral();
        // The second pass has to download its own glyphs; entries kept from the 600-dpi pass could
        // be hit instead.
        FreeGlyphCache(pdev_);
        EmptyGlyphCache(pdev_);
        if (at300) {
            pdev_->dm.Public.dmPrintQuality = 300;
            pdev_->flMode |= mode_bit::DoubledCoordinates;
            pdev_->cCoordFactor = 2;
        }
        Bitmap engine;
        bool drawn = false;
        ASSERT_NO_FATAL_FAILURE(DrawLines(true, engine.so, &drawn));
        ASSERT_TRUE(drawn);
        const std::vector<vtrx::Command> commands = Decoded();
        ASSERT_EQ(vtrx::CountUndecodable(commands) + vtrx::CountProblems(commands), 0u);
        const vtrx::StreamSummary summary = vtrx::Summarise(commands);
        // Every glyph went into the cache: repeated characters are printed from it.
        EXPECT_EQ(summary.byMnemonic.count("F2 image"), 0u);
        // C0 opens a font together with its first glyph and C1 adds the others, hence the 1.
        // Printing A, A, B gives one C0, one C1 and three CC, and 3 > 1 + 1; without a repeat the
        // two sides would be equal.
        EXPECT_GT(summary.byMnemonic.at("CC char"), summary.byMnemonic.at("C1 glyph-add") + 1);
        vtrx::RenderOptions options;
        // At 300 dpi the stream holds doubled points and doubled glyphs. Painting it at 300 brings
        // it back to the engine's grid, so both passes compare the same 1600 x 700 dots.
        options.resolution = at300 ? 300 : 600;
        const std::vector<vtrx::PageBitmap> pages = vtrx::RenderPages(commands, options);
        ASSERT_EQ(pages.size(), 1u);
        long differences = 0, ink = 0;
        for (LONG y = 0; y < kHeight; ++y) {
            for (LONG x = 0; x < kWidth; ++x) {
                const bool printed = pages[0].Black(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                ink += printed ? 1 : 0;
                // The counter moves on a mismatch alone, so the first five differing dots are
                // reported and the rest are still counted.
                if (printed != engine.Black(x, y) && differences++ < 5) ADD_FAILURE() << "dot " << x << ", " << y;
            }
        }
        EXPECT_EQ(differences, 0);
        // Two blank pages would also be equal; this proves that text was printed.
        EXPECT_GT(ink, 10000);
        Clear();
    }
}

TEST_F(GlyphTextTest, FetchedBitmapsPrintAsAttachedOnes) {
    bool drawn = false;
    ASSERT_NO_FATAL_FAILURE(DrawLines(true, nullptr, &drawn));
    ASSERT_TRUE(drawn);
    const std::vector<BYTE> attached = Bytes();
    // The second run must start from the same state as the first. With the cache still filled it
    // would send fewer downloads, and the streams would differ for that reason alone.
    Neutral();
    FreeGlyphCache(pdev_);
    EmptyGlyphCache(pdev_);
    ASSERT_NO_FATAL_FAILURE(DrawLines(false, nullptr, &drawn));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(Bytes(), attached);
}

TEST_F(GlyphTextTest, WithoutACacheEveryGlyphIsAnImage) {
    // At this resolution, neither 600 nor 300 dpi, no font is opened and a repeated character is
    // sent again as its own image.
    pdev_->dm.Public.dmPrintQuality = 240;
    bool drawn = false;
    ASSERT_NO_FATAL_FAILURE(DrawLines(true, nullptr, &drawn));
    ASSERT_TRUE(drawn);
    const vtrx::StreamSummary summary = vtrx::Summarise(Decoded());
    EXPECT_EQ(summary.byMnemonic.count("C0 glyph-open"), 0u);
    EXPECT_EQ(summary.byMnemonic.count("CC char"), 0u);
    EXPECT_GT(summary.byMnemonic.at("F2 image"), 50u);
}

TEST_F(GlyphTextTest, AboveFullScaleGlyphsAreScaledByThePrinter) {
    // F4 carries the glyph's own size and the printed size, so F2, which has one size, must not
    // appear.
    Neutral(150);
    bool drawn = false;
    ASSERT_NO_FATAL_FAILURE(DrawLines(true, nullptr, &drawn));
    ASSERT_TRUE(drawn);
    const vtrx::StreamSummary summary = vtrx::Summarise(Decoded());
    EXPECT_EQ(summary.byMnemonic.count("C0 glyph-open"), 0u);
    EXPECT_EQ(summary.byMnemonic.count("F2 image"), 0u);
    EXPECT_GT(summary.byMnemonic.at("F4 image"), 50u);
}

}  // namespace
