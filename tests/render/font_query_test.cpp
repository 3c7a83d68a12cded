// The font queries of the device fonts: metrics, glyph sets and kerning pairs, the
// device metrics and glyph metrics of a realised font, advance widths, and the engine's
// realisation of a device font through them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/fonts_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/testing.h"
#include "render/ddi.h"
#include "render/driver_state.h"
#include "render/font_query.h"
#include "render/font_resources.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

// The sample model's fonts without a card, in the order they are offered (1-based).
constexpr ULONG kOcrB = 1;
constexpr ULONG kOcrK = 2;
constexpr ULONG kCourier = 3;
constexpr ULONG kHelv = 7;
constexpr ULONG kMinchou = 15;
// Also the highest valid face, since faces count from 1: face 31 is the first one refused.
constexpr ULONG kOffered = 30;

// Works on a device record opened through the driver's own enable calls, without a surface. Tests
// either call the queries directly or let the engine realise a font, which calls the same queries
// through table_.
class FontQueryTest : public SamplePrinterTest {
protected:
    FontQueryTest() : SamplePrinterTest(u"Tessaline A3 Font Queries", SampleParts::Device) {}

    void SetUp() override {
        SamplePrinterTest::SetUp();
        DRVENABLEDATA ded{};
        // Comes before the record is opened: this call makes the process-wide state, the font-tree
        // semaphore and the ANSI glyph set among it, and hands out the entry table that Font()
        // passes to the engine.
        ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof(ded), &ded));
        table_.assign(ded.pdrvfn, ded.pdrvfn + ded.c);
        dhpdev_ = EnablePdev();
        ASSERT_NE(dhpdev_, nullptr);
        pdev_ = static_cast<PrinterPdev*>(dhpdev_);
        // The face numbers used in these tests are positions in this list, so a sample model with
        // another number of fonts stops here and not in a puzzling comparison later.
        ASSERT_EQ(pdev_->cDevFonts, kOffered);
    }
    void TearDown() override {
        // The fonts go first, while the record they were realised on still exists. A test that
        // disables the record itself must set dhpdev_ to null.
        for (FONTOBJ* f : fonts_) eng::DeleteFont(f);
        if (dhpdev_ != nullptr) DrvDisablePDEV(dhpdev_);
        SamplePrinterTest::TearDown();
    }

    // The engine's realisation of offered font `face` at an em of `height` pixels.
    FONTOBJ* Font(ULONG face, LONG height, LONG escapement = 0) {
        // The escapement is in tenths of a degree: 900 is a quarter turn, 450 half of that.
        eng::FontRequest request;
        request.kind = eng::FontKind::Device;
        request.face = face;
        request.dhpdev = dhpdev_;
        request.table = &table_;
        request.height = height;
        request.escapement = escapement;
        std::string why;
        FONTOBJ* f = eng::MakeFont(request, &why);
        // A failure is recorded but does not end the test, and the caller gets null, so each use
        // needs its own ASSERT_NE.
        EXPECT_NE(f, nullptr) << why;
        // TearDown deletes the fonts listed here; a test must not delete one itself.
        if (f != nullptr) fonts_.push_back(f);
        return f;
    }

    std::vector<DRVFN> table_;
    DHPDEV dhpdev_ = nullptr;
    PrinterPdev* pdev_ = nullptr;
    std::vector<FONTOBJ*> fonts_;
};

std::u16string FaceName(const IFIMETRICS* ifi) {
    // dpwszFaceName is an offset in bytes from the start of the record, hence the step through
    // BYTE before the cast to characters. The name ends at its zero.
    return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName));
}

TEST_F(FontQueryTest, EveryOfferedFontAnswersWithItsRecord) {
    struct Case {
        ULONG face;
        const char16_t* name;
        BYTE charSet;
        USHORT weight;
    };
    // The faces without a name constant are the bold Courier (4), TmsRmn (11), the first Gothic
    // (23) and an "@" face (19), the Windows form for vertical writing. Character set 0x80 is
    // Shift-JIS; weight 400 is normal and 700 bold.
    const std::vector<Case> cases = {
        {kOcrB, u"OCR-B", 0, 400},    {kOcrK, u"OCR-K", 0x80, 400}, {kCourier, u"Courier", 0, 400},
        {4, u"Courier", 0, 700},      {kHelv, u"Helv", 0, 400},     {11, u"TmsRmn", 0, 400},
        {kMinchou, u"明朝", 0x80, 400}, {19, u"@明朝", 0x80, 400},   {23, u"ｺﾞｼｯｸ", 0x80, 400},
        {kOffered, u"@ｺﾞｼｯｸ", 0x80, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        ULONG_PTR id = 77;
        IFIMETRICS* ifi = DrvQueryFont(dhpdev_, 0, c.face, &id);
        ASSERT_NE(ifi, nullptr);
        EXPECT_EQ(id, 0u);
        // The answer is the font resource's own metrics, not a copy. Faces count from 1 and
        // ppDevFont from 0, hence the - 1.
        EXPECT_EQ(ifi, DeviceFontIfiMetrics(pdev_->ppDevFont[c.face - 1]));
        EXPECT_EQ(FaceName(ifi), c.name);
        EXPECT_EQ(ifi->jWinCharSet, c.charSet);
        EXPECT_EQ(ifi->usWinWeight, c.weight);
    }
}

TEST_F(FontQueryTest, AFaceOutsideTheOfferedFontsIsRefused) {
    // Face 0 would turn into index -1, and 31 lies just past the end of ppDevFont.
    for (ULONG face : {0u, kOffered + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(face);
        ULONG_PTR id = 77;
        EngSetLastError(0);
        EXPECT_EQ(DrvQueryFont(dhpdev_, 0, face, &id), nullptr);
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
        // The id is cleared on a refusal as well, so the caller is not left with the 77.
        EXPECT_EQ(id, 0u);
        for (ULONG mode : {QFT_KERNPAIRS, QFT_GLYPHSET}) {
            EngSetLastError(0);
            EXPECT_EQ(DrvQueryFontTree(dhpdev_, 0, face, mode, &id), nullptr);
            EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
        }
    }
    EngSetLastError(0);
    // Without a record the query is refused too, and a null id pointer does no harm.
    EXPECT_EQ(DrvQueryFont(nullptr, 0, 1, nullptr), nullptr);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FontQueryTest, GlyphSetsByCharacterSet) {
    struct Case {
        ULONG face;
        bool shiftJis;
    };
    // The choice follows the character set of the metrics and not the kind of face: OCR-K is 0x80
    // and gets the Shift-JIS set, OCR-B is 0 and gets the ANSI one.
    for (const Case& c : std::vector<Case>{{kOcrB, false}, {kOcrK, true}, {kCourier, false}, {kHelv, false},
                                           {kMinchou, true}, {kOffered, true}}) {
        SCOPED_TRACE(c.face);
        auto* set = static_cast<FD_GLYPHSET*>(DrvQueryFontTree(dhpdev_, 0, c.face, QFT_GLYPHSET, nullptr));
        ASSERT_NE(set, nullptr);
        if (c.shiftJis) {
            // The same pointer for each Shift-JIS face: the set is one shared copy, loaded when
            // first asked for.
            EXPECT_EQ(set, DbcsGlyphSet());
            EXPECT_EQ(set->cGlyphsSupported, 7484u);
            EXPECT_EQ(set->cRuns, 4247u);
        } else {
            EXPECT_EQ(set, AnsiGlyphSet());
        }
    }
    // The Shift-JIS runs: the space, a kanji and the last full-width yen sign.
    const FD_GLYPHSET* set = DbcsGlyphSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->awcrun[0].wcLow, 0x20);
    // A glyph handle in this set is the character's Shift-JIS code: 0x20 for the space here,
    // 0x818F for U+FFE5 at the end of the last run.
    EXPECT_EQ(set->awcrun[0].phg[0], 0x20u);
    const WCRUN& last = set->awcrun[set->cRuns - 1];
    EXPECT_EQ(last.wcLow + last.cGlyphs - 1, 0xFFE5);
    EXPECT_EQ(last.phg[last.cGlyphs - 1], 0x818Fu);
}

TEST_F(FontQueryTest, KerningPairsAreSortedAndEnded) {
    // A font without kerning pairs answers null, just as a refused mode does, so null alone does
    // not mean an error.
    EXPECT_EQ(DrvQueryFontTree(dhpdev_, 0, kCourier, QFT_KERNPAIRS, nullptr), nullptr);
    EXPECT_EQ(DrvQueryFontTree(dhpdev_, 0, kMinchou, QFT_KERNPAIRS, nullptr), nullptr);
    struct Case {
        ULONG face;
        uint32_t pairs;
    };
    for (const Case& c : std::vector<Case>{{kHelv, 105}, {8, 101}, {9, 98}, {10, 99}, {11, 113}, {14, 108}}) {
        SCOPED_TRACE(c.face);
        const auto* pairs = static_cast<const FD_KERNINGPAIR*>(DrvQueryFontTree(dhpdev_, 0, c.face, QFT_KERNPAIRS, nullptr));
        ASSERT_NE(pairs, nullptr);
        EXPECT_EQ(DeviceFontIfiMetrics(pdev_->ppDevFont[c.face - 1])->cKerningPairs, c.pairs);
        for (uint32_t i = 0; i < c.pairs; ++i) {
            // A zero wcFirst marks the end of the array, so a pair inside it must not have one.
            ASSERT_NE(pairs[i].wcFirst, 0) << i;
            if (i == 0) continue;
            const FD_KERNINGPAIR& a = pairs[i - 1];
            const FD_KERNINGPAIR& b = pairs[i];
            // Sorted by the second character, then by the first: T before A comes ahead of A
            // before V, because A sorts below V. The comparison is strict, so a pair listed twice
            // fails as well.
            ASSERT_TRUE(a.wcSecond < b.wcSecond || (a.wcSecond == b.wcSecond && a.wcFirst < b.wcFirst)) << i;
        }
        // The entry after the last counted pair is all zero. A reader may stop at it without
        // knowing cKerningPairs, as the search for "AV" below does.
        EXPECT_EQ(pairs[c.pairs].wcFirst, 0);
        EXPECT_EQ(pairs[c.pairs].wcSecond, 0);
        EXPECT_EQ(pairs[c.pairs].fwdKern, 0);
        // Built once: the same array answers again.
        EXPECT_EQ(DrvQueryFontTree(dhpdev_, 0, c.face, QFT_KERNPAIRS, nullptr), pairs);
    }
    // Helv's "AV" pair is in there with its adjustment.
    const auto* helv = static_cast<const FD_KERNINGPAIR*>(DrvQueryFontTree(dhpdev_, 0, kHelv, QFT_KERNPAIRS, nullptr));
    bool found = false;
    for (const FD_KERNINGPAIR* p = helv; p->wcFirst != 0; ++p) found |= p->wcFirst == 'A' && p->wcSecond == 'V';
    EXPECT_TRUE(found);
}

TEST_F(FontQueryTest, OtherTreeModesAreRefused) {
    // The modes served are the glyph set and the kerning pairs; a well-known mode such as
    // ligatures is refused like an undefined one.
    for (ULONG mode : {0u, QFT_LIGATURES, 4u}) {
        EngSetLastError(0);
        EXPECT_EQ(DrvQueryFontTree(dhpdev_, 0, kHelv, mode, nullptr), nullptr);
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    }
}

// The maximum extents of a device font at an em of 125 pixels (an exact eighth of the
// 1000 notional units) on the 600-dpi sample printer, upright and turned 90 degrees.
TEST_F(FontQueryTest, DeviceMetricsUnderTheFontTransform) {
    struct Case {
        ULONG face;
        LONG escapement;
        POINTE base;
        POINTE side;
        LONG lD;
        ULONG cxMax;
        FIX ascender;
        FIX descender;
        LONG extLeading;
        POINTL underline;
        POINTL strikeOut;
        POINTL thickness;
    };
    // Each distance is an eighth of its notional value, rounded to whole pixels, and the ascender
    // and descender are then given in 28.4. For Courier 805 / 8 = 100.6 becomes 101 * 16 = 1616,
    // and 195 / 8 = 24.4 becomes 24 * 16 = 384. Device y grows downwards, so the underline has a
    // positive y and the strikeout a negative one. Turned by 90 degrees the text runs up the page
    // and "below" becomes "to the right": {0, 13} turns into {13, 0}.
    const std::vector<Case> cases = {
        // Courier: fixed pitch, box 805 / -250, descender 1000 - 805, underline at -100.
        {kCourier, 0, {1, 0}, {0, -1}, 75, 75, 1616, 384, 0, {0, 13}, {0, -29}, {0, 6}},
        {kCourier, 900, {0, -1}, {-1, 0}, 75, 75, 1616, 384, 0, {13, 0}, {-29, 0}, {6, 0}},
        // Helv: proportional, 15 points: 4 points of external leading (33 dots) less the
        // internal 19 dots.
        {kHelv, 0, {1, 0}, {0, -1}, 0, 125, 1856, 448, 14 * 16, {0, 13}, {0, -36}, {0, 6}},
        // Minchou: Shift-JIS cell 850 / -150, no leading.
        {kMinchou, 0, {1, 0}, {0, -1}, 0, 125, 1696, 304, 0, {0, 16}, {0, -34}, {0, 6}},
        {kMinchou, 900, {0, -1}, {-1, 0}, 0, 125, 1696, 304, 0, {16, 0}, {-34, 0}, {6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.face << " at " << c.escapement);
        FONTOBJ* f = Font(c.face, 125, c.escapement);
        ASSERT_NE(f, nullptr);
        // Without a buffer the call only answers the size, the same 124 as the call that fills the
        // record.
        EXPECT_EQ(DrvQueryFontData(dhpdev_, f, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), 124);
        FD_DEVICEMETRICS dm{};
        ASSERT_EQ(DrvQueryFontData(dhpdev_, f, QFD_MAXEXTENTS, 0, nullptr, &dm, sizeof(dm)), 124);
        EXPECT_EQ(dm.flRealizedType, 0u);
        EXPECT_FLOAT_EQ(dm.pteBase.x, c.base.x);
        EXPECT_FLOAT_EQ(dm.pteBase.y, c.base.y);
        EXPECT_FLOAT_EQ(dm.pteSide.x, c.side.x);
        EXPECT_FLOAT_EQ(dm.pteSide.y, c.side.y);
        // Only a fixed-pitch font has one advance for all its glyphs: 600 / 8 = 75 for Courier.
        // The others answer 0, Minchou too, since its glyphs are half or full width.
        EXPECT_EQ(dm.lD, c.lD);
        EXPECT_EQ(dm.cxMax, c.cxMax);
        EXPECT_EQ(dm.fxMaxAscender, c.ascender);
        EXPECT_EQ(dm.fxMaxDescender, c.descender);
        EXPECT_EQ(dm.lNonLinearExtLeading, c.extLeading);
        EXPECT_EQ(dm.ptlUnderline1.x, c.underline.x);
        EXPECT_EQ(dm.ptlUnderline1.y, c.underline.y);
        EXPECT_EQ(dm.ptlStrikeOut.x, c.strikeOut.x);
        EXPECT_EQ(dm.ptlStrikeOut.y, c.strikeOut.y);
        EXPECT_EQ(dm.ptlULThickness.x, c.thickness.x);
        EXPECT_EQ(dm.ptlULThickness.y, c.thickness.y);
        // The transform the text output reads is kept in the record.
        XFORML m{};
        XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(f), &m);
        // Both elements are needed to tell the cases apart: upright, the size is in eM11; after a
        // quarter turn eM11 is practically zero and eM21 holds it.
        EXPECT_FLOAT_EQ(pdev_->Text.xfFont[0], m.eM11);
        EXPECT_FLOAT_EQ(pdev_->Text.xfFont[2], m.eM21);
    }
}

TEST_F(FontQueryTest, MaximumExtentsCheckTheBufferSize) {
    FONTOBJ* f = Font(kCourier, 125);
    ASSERT_NE(f, nullptr);
    // Eight bytes longer than the record, so that a write past the size given hits a filler byte
    // and not foreign memory.
    std::vector<BYTE> buffer(sizeof(FD_DEVICEMETRICS) + 8, 0xEE);
    EngSetLastError(0);
    EXPECT_EQ(DrvQueryFontData(dhpdev_, f, QFD_MAXEXTENTS, 0, nullptr, buffer.data(), sizeof(FD_DEVICEMETRICS) - 1),
              FD_ERROR);
    EXPECT_EQ(EngGetLastError(), ERROR_INSUFFICIENT_BUFFER);
    for (BYTE b : buffer) ASSERT_EQ(b, 0xEE);
    EXPECT_EQ(DrvQueryFontData(dhpdev_, f, QFD_MAXEXTENTS, 0, nullptr, buffer.data(), sizeof(FD_DEVICEMETRICS)), 124);
    // The first byte after the record: a buffer of exactly the right size is filled and not
    // overrun.
    EXPECT_EQ(buffer[sizeof(FD_DEVICEMETRICS)], 0xEE);
}

TEST_F(FontQueryTest, FontDataRefusals) {
    FONTOBJ* f = Font(kCourier, 125);
    ASSERT_NE(f, nullptr);
    GLYPHDATA gd{};
    // Modes that are not served fail without an error code.
    for (ULONG mode : {0u, QFD_GLYPHANDOUTLINE, 4u}) {
        EngSetLastError(0);
        EXPECT_EQ(DrvQueryFontData(dhpdev_, f, mode, 0x41, &gd, nullptr, 0), FD_ERROR);
        EXPECT_EQ(EngGetLastError(), 0u);
    }
    EngSetLastError(0);
    EXPECT_EQ(DrvQueryFontData(dhpdev_, nullptr, QFD_GLYPHANDBITMAP, 0x41, &gd, nullptr, 0), FD_ERROR);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    // A font object of a face the device does not offer.
    FONTOBJ stray = *f;
    // The stray object is a copy, so the realised font keeps its face. Face 31 is refused by its
    // number, before any transform is needed.
    stray.iFace = kOffered + 1;
    EngSetLastError(0);
    EXPECT_EQ(DrvQueryFontData(dhpdev_, &stray, QFD_GLYPHANDBITMAP, 0x41, &gd, nullptr, 0), FD_ERROR);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    // Its face is valid but the engine does not know the object: no transform.
    stray.iFace = kCourier;
    EXPECT_EQ(DrvQueryFontData(dhpdev_, &stray, QFD_GLYPHANDBITMAP, 0x41, &gd, nullptr, 0), FD_ERROR);
    // With a good font a missing GLYPHDATA is no failure: the answer is the size of the glyph's
    // bitmap, and 0 says there is none, where a failure would be FD_ERROR.
    EXPECT_EQ(DrvQueryFontData(dhpdev_, f, QFD_GLYPHANDBITMAP, 0x41, nullptr, nullptr, 0), 0);
}

// Glyph metrics at an em of 1000 pixels, so that 28.4 values are 16 times the widths.
TEST_F(FontQueryTest, GlyphMetrics) {
    struct Case {
        ULONG face;
        HGLYPH hg;
        FIX advance;
        FIX inkTop;
        FIX inkBottom;
    };
    // The ink top and bottom are those of the font's box, the same for Helv's 'A' and 'i'; only
    // the advance belongs to the glyph. In the Shift-JIS fonts a single-byte code has half the
    // width of a double-byte one: 500 and 1000 for Minchou, 600 and 1200 for OCR-K.
    const std::vector<Case> cases = {
        {kCourier, 'A', 600 * 16, 805 * 16, -250 * 16},
        {kCourier, 0x10, 600 * 16, 805 * 16, -250 * 16},  // a code the record lacks: the bullet's width
        {kHelv, 'A', 667 * 16, 931 * 16, -225 * 16},
        {kHelv, 'i', 222 * 16, 931 * 16, -225 * 16},
        {kMinchou, 0x41, 500 * 16, 850 * 16, -150 * 16},
        {kMinchou, 0x889F, 1000 * 16, 850 * 16, -150 * 16},
        {kOcrK, 0x41, 600 * 16, 850 * 16, -150 * 16},
        {kOcrK, 0x8140, 1200 * 16, 850 * 16, -150 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.face << " glyph " << std::hex << c.hg);
        FONTOBJ* f = Font(c.face, 1000);
        ASSERT_NE(f, nullptr);
        GLYPHDATA gd{};
        ASSERT_EQ(DrvQueryFontData(dhpdev_, f, QFD_GLYPHANDBITMAP, c.hg, &gd, nullptr, 0), 0);
        EXPECT_EQ(gd.hg, c.hg);
        EXPECT_EQ(gd.fxD, c.advance);
        // The black box is taken to fill the advance, with nothing before it (fxA is 0), so fxAB
        // equals fxD.
        EXPECT_EQ(gd.fxAB, c.advance);
        EXPECT_EQ(gd.fxA, 0);
        EXPECT_EQ(gd.fxInkTop, c.inkTop);
        EXPECT_EQ(gd.fxInkBottom, c.inkBottom);
        // The 28.4 advance stands in the upper 32 bits of the 64-bit value. The cast comes before
        // the shift because a 32-bit value cannot be shifted by 32.
        EXPECT_EQ(gd.ptqD.x, static_cast<int64_t>(c.advance) << 32);
        EXPECT_EQ(gd.ptqD.y, 0);
    }
}

TEST_F(FontQueryTest, AdvanceWidthsWithTheirFallbacks) {
    struct Case {
        ULONG face;
        HGLYPH hg;
        USHORT width;  // 1/1000 em
    };
    // Helv's code 0x10 has no width of its own and takes the bullet's 350. Code 0x20 in the last
    // Gothic face is a single byte and so half an em wide.
    const std::vector<Case> cases = {
        {kMinchou, 0x41, 500},  {kMinchou, 0x889F, 1000}, {kOffered, 0x20, 500}, {kOffered, 0x8140, 1000},
        {kOcrK, 0x41, 600},     {kOcrK, 0x889F, 1200},    {kOcrB, 'W', 600},     {kCourier, 'A', 600},
        {kHelv, 'A', 667},      {kHelv, 'W', 944},        {kHelv, 0x10, 350},    {11, 'A', 722},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.face << " glyph " << std::hex << c.hg);
        FONTOBJ* f = Font(c.face, 1000);
        ASSERT_NE(f, nullptr);
        HGLYPH hg = c.hg;
        USHORT width = 0;
        ASSERT_TRUE(DrvQueryAdvanceWidths(dhpdev_, f, QAW_GETWIDTHS, &hg, &width, 1));
        // At an em of 1000 pixels one unit is one pixel, or 16 in 28.4: Helv's 'A' gives 667 * 16
        // = 10672. The widest case, 1200 * 16 = 19200, still fits the 16-bit width.
        EXPECT_EQ(width, c.width * 16);
        ASSERT_TRUE(DrvQueryAdvanceWidths(dhpdev_, f, QAW_GETEASYWIDTHS, &hg, &width, 1));
        EXPECT_EQ(width, c.width * 16);
    }
    // A 45-degree turn keeps the advance's length.
    FONTOBJ* turned = Font(kMinchou, 1000, 450);
    ASSERT_NE(turned, nullptr);
    HGLYPH hg = 0x889F;
    USHORT width = 0;
    ASSERT_TRUE(DrvQueryAdvanceWidths(dhpdev_, turned, QAW_GETWIDTHS, &hg, &width, 1));
    // Each component is rounded first: 16000 * 0.7071 = 11313.7 becomes 11314. The length of that
    // vector is 16000.4, and the answer is the next whole number, not the 16000 of the upright
    // glyph.
    EXPECT_EQ(width, 16001);  // (11314, -11314) in 28.4 units
}

TEST_F(FontQueryTest, AdvanceWidthRefusals) {
    FONTOBJ* f = Font(kCourier, 100);
    ASSERT_NE(f, nullptr);
    HGLYPH hg = 'A';
    USHORT width = 0;
    EngSetLastError(0);
    // Mode 2 is neither of the two width modes.
    EXPECT_FALSE(DrvQueryAdvanceWidths(dhpdev_, f, 2, &hg, &width, 1));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    // Asking for no glyphs succeeds even with null arrays; the same null handle array with a count
    // of 1 is refused below.
    EXPECT_TRUE(DrvQueryAdvanceWidths(dhpdev_, f, QAW_GETWIDTHS, nullptr, nullptr, 0));
    EngSetLastError(0);
    EXPECT_FALSE(DrvQueryAdvanceWidths(dhpdev_, f, QAW_GETWIDTHS, nullptr, &width, 1));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    FONTOBJ stray = *f;
    stray.iFace = 0;
    EngSetLastError(0);
    EXPECT_FALSE(DrvQueryAdvanceWidths(dhpdev_, &stray, QAW_GETWIDTHS, &hg, &width, 1));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
}

// The engine realises a device font as a driver sees it: its metrics, the glyph set for
// the handles, the advance widths for the placement.
TEST_F(FontQueryTest, TheEngineRealisesADeviceFontThroughTheQueries) {
    FONTOBJ* f = Font(kMinchou, 100);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->iFace, kMinchou);
    EXPECT_EQ(f->flFontType & FO_TYPE_DEVICE, FO_TYPE_DEVICE);
    // The same pointer: the engine passes on the driver's metrics and does not copy them.
    EXPECT_EQ(FONTOBJ_pifi(f), DrvQueryFont(dhpdev_, 0, kMinchou, nullptr));
    eng::StringRequest request;
    // One half-width and one full-width character, so the second position shows whether the
    // driver's widths were used: 100 + 50 = 150, and the text ends at 150 + 100 = 250.
    request.text = u"A亜";
    request.origin = POINTL{100, 200};
    STROBJ* s = eng::MakeString(f, request);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cGlyphs, 2u);
    EXPECT_EQ(s->pgp[0].hg, 0x41u);
    EXPECT_EQ(s->pgp[1].hg, 0x889Fu);
    EXPECT_EQ(s->pgp[0].ptl.x, 100);
    EXPECT_EQ(s->pgp[1].ptl.x, 150);  // half an em of 100 pixels
    EXPECT_EQ(s->pgp[1].ptl.y, 200);
    EXPECT_NE(s->flAccel & SO_HORIZONTAL, 0u);
    // Default placement means the positions follow from the advance widths alone.
    EXPECT_NE(s->flAccel & SO_FLAG_DEFAULT_PLACEMENT, 0u);
    EXPECT_LE(s->rclBkGround.left, 100);
    EXPECT_GE(s->rclBkGround.right, 250);
    // At 100 pixels Minchou's cell reaches 850 / 10 = 85 above the baseline and 150 / 10 = 15
    // below it. The background may be larger but must cover that.
    EXPECT_LE(s->rclBkGround.top, 200 - 85);
    EXPECT_GE(s->rclBkGround.bottom, 200 + 15);
    const std::vector<std::string> queries = eng::FontQueriesOf(f);
    // The order follows the need: metrics for the font, handles for the characters, then widths
    // for those handles. More queries may follow, so only the first three are fixed.
    ASSERT_GE(queries.size(), 3u);
    EXPECT_EQ(queries[0], "DrvQueryFont");
    EXPECT_EQ(queries[1], "DrvQueryFontTree QFT_GLYPHSET");
    EXPECT_EQ(queries[2], "DrvQueryAdvanceWidths");
    // Glyph metrics come from the driver too.
    HGLYPH hg = 0x889F;
    GLYPHDATA* gd = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(f, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 1u);
    ASSERT_NE(gd, nullptr);
    // A full em of 100 pixels in 28.4. The null gdf below goes with it: the driver describes the
    // glyph but supplies no bitmap.
    EXPECT_EQ(gd->fxD, 1600);
    EXPECT_EQ(gd->gdf, nullptr);
    eng::DeleteString(s);
}

TEST_F(FontQueryTest, TheSortedPairsAreFreedWithTheRecord) {
    // Counted while the record is open, so its own memory is part of the number.
    const long before = eng::LiveAllocations();
    ASSERT_NE(DrvQueryFontTree(dhpdev_, 0, kHelv, QFT_KERNPAIRS, nullptr), nullptr);
    EXPECT_GT(eng::LiveAllocations(), before);
    DrvDisablePDEV(dhpdev_);
    // Keeps TearDown from disabling the same record a second time.
    dhpdev_ = nullptr;
    // Below the earlier count and not merely equal to it, because the record's own memory goes
    // together with the pairs.
    EXPECT_LT(eng::LiveAllocations(), before);
}

}  // namespace
