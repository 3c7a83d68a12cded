// The printer glyph cache and the glyph images: the key and its hash, hits and
// downloads, the download memory's budget, the cell limits, the reduction and doubling
// of the bitmaps, and the image forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/engine/fonts_testing.h"
#include "render/glyph_cache.h"
#include "render/glyph_images.h"
#include "render/pdev.h"
#include "render/sheet.h"
#include "render/sheet_layout.h"
#include "tests/render/drawing_fixture.h"
#include "tests/render/sample_printer.h"
#include "tools/vtrx_decoder.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

constexpr const char16_t* kPrinter = u"Tessaline A3 Glyphs";

// A glyph image of the test's own, as the engine's GLYPHBITS lays it out.
class Glyph {
public:
    Glyph(LONG cx, LONG cy, POINTL origin, const std::vector<BYTE>& rows)
        : storage_((sizeof(GLYPHBITS) + rows.size() + 7) / 8 + 1, 0) {
        auto* bits = Bits();
        bits->ptlOrigin = origin;
        bits->sizlBitmap = SIZEL{cx, cy};
        if (!rows.empty()) std::memcpy(bits->aj, rows.data(), rows.size());
        def_.pgb = bits;
    }
    GLYPHBITS* Bits() { return reinterpret_cast<GLYPHBITS*>(storage_.data()); }
    GLYPHPOS At(LONG x, LONG y) { return GLYPHPOS{0, &def_, POINTL{x, y}}; }

private:
    std::vector<uint64_t> storage_;
    GLYPHDEF def_{};
};

// A filled glyph of cx x cy dots.
Glyph Solid(LONG cx, LONG cy) {
    return Glyph(cx, cy, POINTL{0, 0}, std::vector<BYTE>(static_cast<size_t>((cx + 7) / 8 * cy), 0xFF));
}

// The strips of the 16 x 2 test glyph (rows C0 01 / 00 80): 20 bytes.
const std::string kSmallStrips = "00000000" "0010" "0002" "00000003" "00000003" "C0010080";

class GlyphCacheTest : public DrawingTest {
protected:
    GlyphCacheTest() : DrawingTest(kPrinter, 0, {}) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawingTest::SetUp());
        EmptyGlyphCache(pdev_);
        eng::FontRequest request;
        request.faceName = u"Arial";
        request.height = 40;
        request.resolution = SIZE{600, 600};
        std::string why;
        font_ = eng::MakeFont(request, &why);
        ASSERT_NE(font_, nullptr) << why;
        xform_ = FONTOBJ_pxoGetXform(font_);
    }
    void TearDown() override {
        FreeGlyphCache(pdev_);
        if (font_ != nullptr) eng::DeleteFont(font_);
        DrawingTest::TearDown();
    }

    BOOL Cache(uint16_t character, GLYPHPOS pos) { return FontCache(pdev_, font_, xform_, character, &pos, nullptr); }

    // The 300-dpi printer driven in 600-dpi units.
    void At300() {
        pdev_->dm.Public.dmPrintQuality = 300;
        pdev_->flMode |= mode_bit::DoubledCoordinates;
        pdev_->cCoordFactor = 2;
    }

    size_t Chained() const {
        size_t n = 0;
        for (const GlyphCacheEntry* head : pdev_->apGlyphBucket) {
            for (const GlyphCacheEntry* e = head; e != nullptr; e = e->pNext) ++n;
        }
        return n;
    }

    FONTOBJ* font_ = nullptr;
    XFORMOBJ* xform_ = nullptr;
    Glyph small_{16, 2, POINTL{-2, -10}, {0xC0, 0x01, 0x00, 0x80}};
};

TEST_F(GlyphCacheTest, SameGlyphTwiceIsOneDownloadAndTwoCells) {
    ASSERT_TRUE(Cache('A', small_.At(50, 200)));
    ASSERT_TRUE(Cache('A', small_.At(80, 200)));
    ASSERT_TRUE(Cache('B', small_.At(110, 200)));
    EXPECT_EQ(Out(),
              // Text ROP and black shade; C0 opens font F000 with the 16 x 2 glyph, L = 20.
              "A600C0AA" "BD001000"
              "C000F000" "00010000" "00100002" "00000000" "00000014" + kSmallStrips +
              // Select it, move to the bitmap's origin (50 - 2, 200 - 10), print cell 0.
              "CB00F000" "B63000BE" "CC000000"
              // The same glyph again: the cell alone.
              "B64E00BE" "CC000000"
              // The next glyph is added with C1 as cell 1.
              "C100F000" "00010000" "00100002" "00000000" "00000014" + kSmallStrips +
              "B66C00BE" "CC000001");
    EXPECT_EQ(Chained(), 2u);
    EXPECT_EQ(pdev_->wNextCell, 2);
    EXPECT_EQ(pdev_->cbDownloadLeft, FreshDownloadBudget(pdev_) - 2 * (20 + 52));
    const std::vector<vtrx::Command> commands = Decoded();
    EXPECT_EQ(vtrx::CountUndecodable(commands) + vtrx::CountProblems(commands), 0u) << vtrx::FormatCommands(commands);
}

TEST_F(GlyphCacheTest, NextPageHitsHeldCellsAndOpensTheNextFont) {
    ASSERT_TRUE(Cache('A', small_.At(50, 200)));
    // The page is sent: the charge DrvSendPage makes for a page of the cache.
    pdev_->cbDownloadLeft -= kDownloadFontReserve;
    ++pdev_->wNextFontId;
    pdev_->flMode &= ~mode_bit::GlyphDownloaded;
    pdev_->wNextCell = 0;
    Clear();
    ASSERT_TRUE(Cache('A', small_.At(50, 200)));
    ASSERT_TRUE(Cache('C', small_.At(80, 200)));
    ASSERT_TRUE(Cache('A', small_.At(110, 200)));
    // The printer's point is still at the glyph: the cell alone.
    EXPECT_EQ(Out(), "CC000000"
                     "C000F001" "00010000" "00100002" "00000000" "00000014" + kSmallStrips +
                     "CB00F001" "B64E00BE" "CC000000"
                     "CB00F000" "B66C00BE" "CC000000");
}

TEST_F(GlyphCacheTest, FullDownloadMemorySendsImagesUntilTheNextPage) {
    pdev_->cbDownloadLeft = 20 + 52 - 1;
    EXPECT_FALSE(Cache('A', small_.At(50, 200)));
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(pdev_->fDownloadFull, 1u);
    EXPECT_EQ(Chained(), 0u);
    EXPECT_EQ(pdev_->cbDownloadLeft, 20 + 52 - 1);
    // Exactly enough: it fits.
    pdev_->cbDownloadLeft = 20 + 52;
    EXPECT_TRUE(Cache('A', small_.At(50, 200)));
    EXPECT_EQ(pdev_->cbDownloadLeft, 0);
}

TEST_F(GlyphCacheTest, CellLimitsLeaveLargeGlyphsToImages) {
    struct Case {
        const char* what;
        LONG cx, cy;
        bool at300;
        bool cached;
    };
    const std::vector<Case> cases = {
        {"400 x 10: wider than 300", 400, 10, false, false},
        {"300 x 10: the widest", 300, 10, false, true},
        {"200 x 200 at 600 dpi: 40000 dots", 200, 200, false, true},
        {"230 x 230: above 50000 dots", 230, 230, false, false},
        {"200 x 200 at 300 dpi: doubled above 300", 200, 200, true, false},
        {"150 x 150 at 300 dpi: doubled 300 x 300, above 50000 dots", 150, 150, true, false},
        {"100 x 100 at 300 dpi", 100, 100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Neutral();
        FreeGlyphCache(pdev_);
        EmptyGlyphCache(pdev_);
        if (c.at300) At300();
        Glyph glyph = Solid(c.cx, c.cy);
        EXPECT_EQ(Cache('A', glyph.At(10, 10)), c.cached ? TRUE : FALSE);
        EXPECT_EQ(pdev_->fDownloadFull, 0u);
        if (!c.cached) {
            EXPECT_EQ(Out(), "");
        }
    }
}

TEST_F(GlyphCacheTest, StripsLongerThanTheDownloadsLengthGoAsImages) {
    // A model whose cells take any size: the strips of a 1000 x 600 glyph of changing rows
    // need more than 16 bits of length, so the glyph is not downloaded (nor the cache full).
    pdev_->alGlyphLimit[0] = 1 << 30;
    pdev_->alGlyphLimit[1] = 1 << 20;
    pdev_->cbDownloadLeft = 1 << 30;
    std::vector<BYTE> rows(125 * 600);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<BYTE>(i * 7 + i / 125);
    Glyph noisy(1000, 600, POINTL{0, 0}, rows);
    EXPECT_FALSE(Cache('A', noisy.At(10, 10)));
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(pdev_->fDownloadFull, 0u);
    EXPECT_EQ(Chained(), 0u);
}

TEST_F(GlyphCacheTest, At300DpiTheDownloadIsDoubled) {
    At300();
    Glyph glyph(8, 1, POINTL{0, 0}, {0x81});
    ASSERT_TRUE(Cache('A', glyph.At(20, 30)));
    // 16 x 2 of C0 03 twice: the second row repeats the first (one word and padding).
    EXPECT_EQ(Out(), "A600C0AA" "BD001000"
                     "C000F000" "00010000" "00100002" "00000000" "00000014"
                     "00000000" "0010" "0002" "00000003" "00000001" "C0030000"
                     "CB00F000" "B628003C" "CC000000");
}

TEST_F(GlyphCacheTest, BelowFullScaleTheDownloadIsReduced) {
    Neutral(75);
    Glyph glyph(4, 4, POINTL{0, 0}, {0x10, 0x00, 0x40, 0x20});
    ASSERT_TRUE(Cache('A', glyph.At(0, 0)));
    const std::vector<vtrx::Command> commands = Decoded();
    const vtrx::Command* download = nullptr;
    for (const vtrx::Command& c : commands) {
        if (c.mnemonic == "C0 glyph-open") download = &c;
    }
    ASSERT_NE(download, nullptr) << vtrx::FormatCommands(commands);
    EXPECT_EQ(download->Number("width"), 3);
    EXPECT_EQ(download->Number("height"), 3);
    ASSERT_TRUE(download->image);
    EXPECT_EQ(vtrx::FormatImageRows(*download->image).substr(0, 3 * 17),
              "..#.............\n"
              "................\n"
              ".##.............\n");
}

TEST_F(GlyphCacheTest, KeyHashFollowsItsFormula) {
    GlyphKeyRecord& key = pdev_->GlyphKey;
    key = GlyphKeyRecord{};
    key.ulTrueTypeId = 3;
    key.lAngle = 0;
    key.flStyle = 2;
    key.ulHeight = 100;
    key.ulWidth = 90;
    key.ulFontFile = 1;
    key.wChar = 0x41;
    // t = 3; 0 + 6; 2 + 12; 100 + 28; 90 + 256; 1 + 692; (65 + 1386) mod 1999.
    EXPECT_EQ(GlyphCacheHash(pdev_), 1451u);
    // Unsigned 32-bit arithmetic: 2^31 doubled wraps to 0 at each step.
    key.ulTrueTypeId = 0x80000000u;
    key.lAngle = 0;
    key.flStyle = 0;
    key.ulHeight = 0;
    key.ulWidth = 0;
    key.ulFontFile = 0;
    key.wChar = 7;
    EXPECT_EQ(GlyphCacheHash(pdev_), 7u);
    key.lAngle = 270;
    EXPECT_EQ(GlyphCacheHash(pdev_), (7u + 2u * (2u * (2u * (2u * (2u * 270u))))) % 1999u);
}

TEST_F(GlyphCacheTest, KeyOfAFontUnderItsTransform) {
    struct Case {
        const char16_t* face;
        LONG escapement;
        LONG weight;
        bool italic;
        uint32_t size;   // width and height
        uint32_t style;
        int32_t angle;
    };
    const std::vector<Case> cases = {
        // 1000 units of a Latin face map to 20 pixels: (20 x 120 / 33) x 400 / 600.
        {u"Arial", 0, 400, false, 48, 0, 0},
        // A Shift-JIS face measures its own em: 40 pixels x 720 / 600.
        {u"ＭＳ 明朝", 0, 400, false, 48, 0, 0},
        {u"Arial", 900, 400, false, 48, 0, 90},
        {u"Arial", 0, 700, true, 48, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escapement);
        eng::FontRequest request;
        request.faceName = c.face;
        request.height = 40;
        request.escapement = c.escapement;
        request.weight = c.weight;
        request.italic = c.italic;
        request.resolution = SIZE{600, 600};
        std::string why;
        FONTOBJ* font = eng::MakeFont(request, &why);
        ASSERT_NE(font, nullptr) << why;
        ASSERT_TRUE(SetFontInfo(pdev_, font, FONTOBJ_pxoGetXform(font), 'x'));
        const GlyphKeyRecord& key = pdev_->GlyphKey;
        EXPECT_EQ(key.ulHeight, c.size);
        EXPECT_EQ(key.ulWidth, c.size);
        EXPECT_EQ(key.flStyle, c.style);
        EXPECT_EQ(key.lAngle, c.angle);
        EXPECT_EQ(key.wChar, 'x');
        EXPECT_EQ(key.ulFontFile, static_cast<uint32_t>(font->iFile));
        EXPECT_GT(key.ulFontFile, 0u);
        EXPECT_LT(key.ulFontFile, 100u);
        eng::DeleteFont(font);
    }
}

TEST_F(GlyphCacheTest, MemoryFailureLeavesTheGlyphToAnImage) {
    standin::FailAt(standin::Service::EngAllocMem, 1);
    EXPECT_FALSE(Cache('A', small_.At(50, 200)));
    EXPECT_EQ(Chained(), 0u);
    standin::FailAt(standin::Service::EngAllocMem, 2);
    EXPECT_FALSE(Cache('A', small_.At(50, 200)));
    EXPECT_EQ(Chained(), 0u);
    standin::FailAt(standin::Service::EngAllocMem, 0);
    EXPECT_EQ(Out(), "");
}

// ---- glyph images ----------------------------------------------------------------------------

TEST_F(GlyphCacheTest, GlyphImageFormsByScale) {
    // Own size at 100 %: F2 in strips at the bitmap's origin (48, 190).
    GLYPHPOS pos = small_.At(50, 200);
    ASSERT_TRUE(SendGlyphImage(pdev_, &pos, nullptr, font_));
    EXPECT_EQ(Out(), "B63000BE" "F2000010" "00100002" "00000014" + kSmallStrips);

    // Above 100 % the printer scales the strips: 16 x 2 to 24 x 3, at (72, 285).
    Neutral(150);
    ASSERT_TRUE(SendScaledGlyphImage(pdev_, &pos, nullptr, font_));
    EXPECT_EQ(Out(), "B648011D" "F4000010" "00100002" "00180003" "00000014" + kSmallStrips);

    // At 300 dpi the image is doubled to 32 x 4 at the doubled point (96, 380).
    Neutral();
    At300();
    ASSERT_TRUE(SendGlyphImage(pdev_, &pos, nullptr, font_));
    EXPECT_EQ(Out(), "B660017C" "F2000010" "00200004" "00000020"
                     "00000000" "0020" "0004" "00000004" "00000006"
                     "00000005" "F0000000" "00000005" "0003C000");
}

TEST_F(GlyphCacheTest, OnATurnedCellTheImageIsTurnedWithThePage) {
    // A landscape page in a cell of a portrait sheet of two pages.
    pdev_->Cell.PagesPerSheet = 2;
    pdev_->SheetStart.lOrientation = DMORIENT_PORTRAIT;
    pdev_->dm.Public.dmOrientation = DMORIENT_LANDSCAPE;
    pdev_->arclCell[0] = {0, 0, 2000, 3000};
    GLYPHPOS pos = small_.At(50, 200);
    ASSERT_TRUE(SendScaledGlyphImage(pdev_, &pos, nullptr, font_));
    const std::vector<vtrx::Command> commands = Decoded();
    ASSERT_EQ(vtrx::CountUndecodable(commands) + vtrx::CountProblems(commands), 0u) << vtrx::FormatCommands(commands);
    const vtrx::Command& image = commands.back();
    ASSERT_EQ(image.mnemonic, "F4 image");
    // 16 x 2 turned is 2 x 16: one strip of 16 rows, its own size.
    EXPECT_EQ(image.Number("width"), 16);
    EXPECT_EQ(image.Number("height"), 16);
    EXPECT_EQ(image.Number("dest-width"), 16);
    EXPECT_EQ(image.Number("dest-height"), 16);
    ASSERT_TRUE(image.image);
    // Row 0 of the turned glyph is the last column (1 in the top row); the bottom row is
    // the first column (1 in the top row too); column 1 holds the second row's dot 8.
    const std::string rows = vtrx::FormatImageRows(*image.image);
    EXPECT_EQ(rows.substr(0, 17), "#...............\n");
    EXPECT_EQ(rows.substr(7 * 17, 17), ".#..............\n");
    EXPECT_EQ(rows.substr(15 * 17, 17), "#...............\n");
}

TEST_F(GlyphCacheTest, GlyphsTooSmallForTheScaleGoAsRasterImages) {
    // 3 x 3 at 25 % has no dots left: the engine's rows as they are, scaled to 1 x 1.
    Neutral(25);
    Glyph tiny(3, 3, POINTL{0, 0}, {0xE0, 0xA0, 0xE0});
    GLYPHPOS pos = tiny.At(40, 80);
    ASSERT_TRUE(SendGlyphImage(pdev_, &pos, nullptr, font_));
    EXPECT_EQ(Out(), "B60A0014" "F4000000" "00030003" "00010001" "00000003" "E0A0E0");

    // From 3 bytes a row and 4 rows the rows are coded.
    Neutral(10);
    Glyph wide = Solid(32, 8);
    pos = wide.At(0, 0);
    ASSERT_TRUE(SendGlyphImage(pdev_, &pos, nullptr, font_));
    const std::vector<vtrx::Command> commands = Decoded();
    ASSERT_EQ(vtrx::CountUndecodable(commands) + vtrx::CountProblems(commands), 0u) << vtrx::FormatCommands(commands);
    const vtrx::Command& image = commands.back();
    EXPECT_EQ(image.Value("kind"), "coded") << vtrx::FormatCommand(image);
    EXPECT_EQ(image.Number("dest-width"), 3);
    EXPECT_EQ(image.Number("dest-height"), 1);
    ASSERT_TRUE(image.image);
    EXPECT_EQ(image.image->bits, std::vector<uint8_t>(32, 0xFF));
}

TEST_F(GlyphCacheTest, GlyphImageWithoutDotsFails) {
    Glyph empty(0, 0, POINTL{0, 0}, {});
    GLYPHPOS pos = empty.At(0, 0);
    EXPECT_FALSE(SendGlyphImage(pdev_, &pos, nullptr, font_));
    EXPECT_FALSE(SendScaledGlyphImage(pdev_, &pos, nullptr, font_));
    EXPECT_FALSE(Cache('A', pos));
    Glyph negative(-5, 3, POINTL{0, 0}, {0, 0, 0});
    pos = negative.At(0, 0);
    EXPECT_FALSE(SendGlyphImage(pdev_, &pos, nullptr, font_));
}

TEST_F(GlyphCacheTest, GlyphOfAPrinterFontStringIsPlacedByTheAscent) {
    // Printer-font text in progress: the ascent moves the point against the escapement's
    // quadrant, a double-byte font's cell adds a tenth of its cell at 600 dpi.
    struct Case {
        int32_t escapement;
        POINTL point;
    };
    const std::vector<Case> cases = {
        {0, {97, 96 + 5}},
        {90, {97 + 8, 96}},
        {180, {97, 104}},
        {270, {103 - 8, 104}},
        {300, {103, 96}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escapement);
        pdev_->flMode |= (1u << 16) | (1u << 17);
        pdev_->fFontKind = 1;
        pdev_->iEscapement = c.escapement;
        pdev_->lAscentX = 3;
        pdev_->lAscentY = 4;
        pdev_->Text.lCellWidth2 = 80;
        pdev_->Text.lCellHeight2 = 50;
        PositionGlyph(pdev_, POINTL{100, 100}, POINTL{0, 0});
        EXPECT_EQ(pdev_->ptlChar.x, c.point.x);
        EXPECT_EQ(pdev_->ptlChar.y, c.point.y);
    }
    pdev_->flMode &= ~((1u << 16) | (1u << 17));
    PositionGlyph(pdev_, POINTL{100, 100}, POINTL{-1, 2});
    EXPECT_EQ(pdev_->ptlChar.x, 99);
    EXPECT_EQ(pdev_->ptlChar.y, 102);
}

}  // namespace
