// Clipping: trivial and rectangle clips, complex regions as a clip path below the
// limit and by rectangles above it (every rectangle drawn, the last batch included),
// clips off the page, pattern-ROP blts, and the clip loop's bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/objects_testing.h"
#include "platform/spooler/testing.h"
#include "render/clipping.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/path_records.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

constexpr const char16_t* kPrinter = u"Tessaline A3 Clipping";

std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

bool Same(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECTL& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// A closed staircase of `count` distinct points from (100, 100): a clip path of count
// points and one subpath.
std::vector<eng::PathRecord> Staircase(LONG count) {
    std::vector<POINTFIX> points;
    for (LONG i = 0; i < count; ++i) points.push_back(eng::PixelPoint(100 + i, 100 + (i & 1) * 10));
    eng::PathSpec desc;
    desc.subpaths.push_back(eng::LineSubpath(points, true));
    return eng::PathRecordsOf(desc);
}

// A device record in graphics mode at 600 dpi, scale 100, one page per sheet, no offsets,
// a 4000 x 6000 printable page and a 5 x 7 inch form (3000 x 4200 dots).
class ClippingTest : public SamplePrinterTest {
protected:
    ClippingTest() : SamplePrinterTest(kPrinter, SampleParts::Model) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        pdev_ = Init();
        ASSERT_NE(pdev_, nullptr);
        Neutral();
    }
    void Neutral() {
        pdev_->dm.Public.dmPrintQuality = 600;
        pdev_->dm.Public.dmOrientation = DMORIENT_PORTRAIT;
        pdev_->Cell.Zoom = 100;
        pdev_->Cell.PagesPerSheet = 1;
        pdev_->dm.Private.Flags &= ~devmode_flag::AllBitmap;
        pdev_->SheetStart.lOrientation = DMORIENT_PORTRAIT;
        pdev_->ptlOrigin = {0, 0};
        pdev_->ptlPrintOrg = {0, 0};
        pdev_->sizlPrintable = {4000, 6000};
        pdev_->rclPage = {0, 0, 4000, 6000};
        pdev_->rclForm = {0, 0, 500, 700};
        pdev_->rclSaved = {1, 2, 3, 4};
        pdev_->Cell.Offset = {0, 0};
        pdev_->Cell.Index = 0;
        pdev_->fFrameDrawing = 0;
        ResetPrinterState(pdev_);
        pdev_->flMode &= ~(mode_bit::CharacterMode | mode_bit::PatternFill | mode_bit::CustomForm |
                           mode_bit::ClipSaveRect | mode_bit::ClipFigurePending);
        pdev_->Clip.rclClip = {0, 0, 0, 0};
        Clear();
    }
    void Clear() {
        standin::spooler::ClearPort(kPrinter);
        ResetOutputBuffer(pdev_);
    }
    std::string Out() const {
        std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        bytes.insert(bytes.end(), pdev_->ajOutBuf, pdev_->ajOutBuf + pdev_->cbOutBuf);
        return Hex(bytes);
    }
    void SetBits(uint32_t bits) {
        pdev_->flMode &= ~(mode_bit::ClipSaveRect | mode_bit::ClipFigurePending);
        pdev_->flMode |= bits;
    }
    // The areas of every pass of the clip loop, in order.
    std::vector<RECTL> Passes(CLIPOBJ* pco) {
        std::vector<RECTL> areas;
        EXPECT_TRUE(ForEachClipPass(pdev_, pco, [&](const RECTL& area) -> BOOL {
            areas.push_back(area);
            // Each pass sees both request bits.
            EXPECT_NE(pdev_->flMode & mode_bit::ClipFigurePending, 0u);
            return TRUE;
        }));
        return areas;
    }

    PrinterPdev* pdev_ = nullptr;
};

constexpr uint32_t kSaveAndPending = mode_bit::ClipSaveRect | mode_bit::ClipFigurePending;

TEST_F(ClippingTest, TrivialAndRectangleClipsAreOnePass) {
    struct Case {
        const char* name;
        eng::ClipSpec clip;  // complexity 0 with no bounds: no clip object at all
        bool noClip;
        uint32_t bits;
        const char* bytes;
        RECTL area;
        RECTL saved;
    };
    const RECTL kForm{0, 0, 3000, 4200};
    const RECTL kUntouched{1, 2, 3, 4};
    eng::ClipSpec rect;
    rect.complexity = DC_RECT;
    rect.bounds = RECTL{10, 10, 100, 50};
    eng::ClipSpec trivial;
    trivial.complexity = DC_TRIVIAL;
    trivial.bounds = RECTL{5, 5, 50, 50};
    const std::vector<Case> cases = {
        // The whole form: a move to 0, 0 and B2 height 4200 width 3000.
        {"no clip object", {}, true, kSaveAndPending, "B6 00 00 00 B2 00 10 68 0B B8 00 00", kForm, kForm},
        {"trivial", trivial, false, kSaveAndPending, "B6 00 00 00 B2 00 10 68 0B B8 00 00", kForm, kForm},
        // (10, 10, 100, 50) clips to (10, 10, 101, 51): B1 height 41 width 91.
        {"rectangle", rect, false, kSaveAndPending, "B6 0A 00 0A B1 29 00 5B", {10, 10, 101, 51}, {10, 10, 101, 51}},
        // The figure is already written: the page is the printer's clip.
        {"rectangle, figure done", rect, false, mode_bit::ClipSaveRect, "B6 00 00 00 B2 00 17 70 0F A0 00 00",
         {10, 10, 101, 51}, {10, 10, 101, 51}},
        // Not kept: the printer's clip only.
        {"rectangle, not kept", rect, false, 0, "B6 0A 00 0A B1 29 00 5B", {10, 10, 101, 51}, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        eng::Owned<CLIPOBJ> clip(c.noClip ? nullptr : eng::MakeClip(c.clip));
        SetBits(c.bits);
        RECTL area{};
        uint32_t state = kClipFresh;
        EXPECT_EQ(SetClipRegion(pdev_, clip.get(), &area, &state), uint32_t{kClipDrawOnce});
        EXPECT_EQ(Out(), H(c.bytes));
        EXPECT_TRUE(Same(area, c.area)) << Text(area);
        EXPECT_TRUE(Same(pdev_->rclSaved, c.saved)) << Text(pdev_->rclSaved);
        EXPECT_EQ(pdev_->flMode & mode_bit::ClipPathsAllowed, 0u);
        // Through the loop: one pass, and clip paths allowed again afterwards.
        Neutral();
        EXPECT_EQ(Passes(clip.get()).size(), 1u);
        EXPECT_NE(pdev_->flMode & mode_bit::ClipPathsAllowed, 0u);
        EXPECT_EQ(pdev_->flMode & kSaveAndPending, 0u);
    }
}

TEST_F(ClippingTest, TrivialClipOfThePrintablePage) {
    // The surface size comes from the printable page.
    pdev_->flMode |= mode_bit::CustomForm;
    pdev_->sizlPrintable = {3500, 5000};
    RECTL area{};
    SetBits(kSaveAndPending);
    EXPECT_EQ(SetClipRegion(pdev_, nullptr, &area, nullptr), uint32_t{kClipDrawOnce});
    EXPECT_TRUE(Same(area, {0, 0, 3500, 5000})) << Text(area);
    // A landscape page printed as a bitmap onto a portrait sheet of two pages: the
    // extents are exchanged.
    pdev_->Cell.PagesPerSheet = 2;
    pdev_->dm.Public.dmOrientation = DMORIENT_LANDSCAPE;
    pdev_->dm.Private.Flags |= devmode_flag::AllBitmap;
    EXPECT_EQ(SetClipRegion(pdev_, nullptr, &area, nullptr), uint32_t{kClipDrawOnce});
    EXPECT_TRUE(Same(area, {0, 0, 5000, 3500})) << Text(area);
}

TEST_F(ClippingTest, RefusedClipPathGoesByRectanglesLastIncluded) {
    // Three rectangles whose outline has 1499 points in one subpath: 1500 is refused.
    eng::ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = {{10, 10, 20, 20}, {30, 10, 40, 20}, {50, 10, 60, 20}};
    desc.pathRecords = Staircase(1499);
    for (ULONG batch : {0u, 1u, 2u}) {
        SCOPED_TRACE(batch);
        desc.maxBatch = batch;
        eng::Owned<CLIPOBJ> clip(eng::MakeClip(desc));
        Neutral();
        const std::vector<RECTL> areas = Passes(clip.get());
        ASSERT_EQ(areas.size(), 3u);
        EXPECT_TRUE(Same(areas[0], {10, 10, 21, 21})) << Text(areas[0]);
        EXPECT_TRUE(Same(areas[1], {30, 10, 41, 21})) << Text(areas[1]);
        EXPECT_TRUE(Same(areas[2], {50, 10, 61, 21})) << Text(areas[2]);
        // The figure writers send each rectangle with their figure; no clip path went out.
        EXPECT_EQ(Out(), "");
        EXPECT_EQ(pdev_->Clip.fClipPath, 0u);
        EXPECT_NE(pdev_->flMode & mode_bit::ClipPathsAllowed, 0u);
    }
    // Rectangle by rectangle, the call after the last one sets up nothing.
    eng::Owned<CLIPOBJ> clip(eng::MakeClip(desc));
    Neutral();
    pdev_->flMode &= ~mode_bit::ClipPathsAllowed;
    uint32_t state = kClipFresh;
    RECTL area{};
    for (int i = 0; i < 3; ++i) {
        SetBits(kSaveAndPending);
        EXPECT_EQ(SetClipRegion(pdev_, clip.get(), &area, &state), uint32_t{kClipDrawMore});
        EXPECT_TRUE(Same(pdev_->rclSaved, area));
    }
    EXPECT_EQ(SetClipRegion(pdev_, clip.get(), &area, &state), uint32_t{kClipNothing});
    EXPECT_EQ(SetClipRegion(pdev_, clip.get(), &area, &state), uint32_t{kClipNothing});
}

TEST_F(ClippingTest, ClipPathBelowTheLimitIsOnePass) {
    struct Case {
        LONG points;  // in one subpath: points + 1 against the limit of 1500
        size_t passes;
    };
    for (const Case& c : {Case{1498, 1}, Case{1499, 2}}) {
        SCOPED_TRACE(c.points);
        eng::ClipSpec desc;
        desc.complexity = DC_COMPLEX;
        desc.rects = {{100, 100, 800, 111}, {800, 100, 1598, 111}};
        desc.pathRecords = Staircase(c.points);
        eng::Owned<CLIPOBJ> clip(eng::MakeClip(desc));
        Neutral();
        SetBits(kSaveAndPending);
        RECTL area{};
        uint32_t state = kClipFresh;
        const uint32_t pass = SetClipRegion(pdev_, clip.get(), &area, &state);
        if (c.passes == 1) {
            EXPECT_EQ(pass, uint32_t{kClipDrawOnce});
            // B5 02, N = 1498 + 1 + 1, the subpath 00 00 05 DA and its points, 00 00 00 00.
            const std::string out = Out();
            EXPECT_EQ(out.substr(0, 16), H("B5 02 05 DC 00 00 05 DA"));
            EXPECT_EQ(out.size(), 2u * (8 + 4 * 1498 + 4));
            EXPECT_EQ(out.substr(16, 16), H("00 64 00 64 00 65 00 6E"));
            // The path's bounds; the clip path is the printer's clip, nothing is kept.
            EXPECT_TRUE(Same(area, {100, 100, 1598, 111})) << Text(area);
            EXPECT_EQ(pdev_->flMode & mode_bit::ClipSaveRect, 0u);
            EXPECT_TRUE(ClipPathInForce(pdev_));
            EXPECT_EQ(eng::LiveEngineObjects().enginePaths, 0);
        } else {
            EXPECT_EQ(pass, uint32_t{kClipDrawMore});
            EXPECT_EQ(Out(), "");
            EXPECT_FALSE(ClipPathInForce(pdev_));
        }
        Neutral();
        EXPECT_EQ(Passes(clip.get()).size(), c.passes);
        // The same clip path again in the next call writes nothing.
        if (c.passes == 1) {
            Clear();
            EXPECT_EQ(Passes(clip.get()).size(), 1u);
            EXPECT_EQ(Out(), "");
        }
    }
}

TEST_F(ClippingTest, PathTheEngineCannotGiveGoesByRectangles) {
    eng::ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = {{10, 10, 20, 20}, {30, 10, 40, 20}};
    desc.pathUnavailable = true;
    eng::Owned<CLIPOBJ> clip(eng::MakeClip(desc));
    EXPECT_EQ(Passes(clip.get()).size(), 2u);
}

TEST_F(ClippingTest, ClipsOffThePageDrawNothing) {
    // A rectangle clip wholly below and right of the page.
    eng::Owned<CLIPOBJ> off(eng::MakeRectClip({5000, 7000, 5100, 7100}));
    RECTL area{};
    SetBits(kSaveAndPending);
    EXPECT_EQ(SetClipRegion(pdev_, off.get(), &area, nullptr), uint32_t{kClipNothing});
    EXPECT_EQ(Out(), "");
    EXPECT_TRUE(Passes(off.get()).empty());
    // Left of the page: its right edge (with the + 1) is still at 0.
    eng::Owned<CLIPOBJ> left(eng::MakeRectClip({-50, 10, -1, 20}));
    EXPECT_TRUE(Passes(left.get()).empty());
    eng::Owned<CLIPOBJ> edge(eng::MakeRectClip({-50, 10, 0, 20}));
    EXPECT_EQ(Passes(edge.get()).size(), 1u);
    // Of a complex region only the rectangles on the page are drawn.
    eng::ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = {{5000, 10, 5100, 20}, {10, 10, 20, 20}, {10, 9000, 20, 9010}};
    desc.pathUnavailable = true;
    eng::Owned<CLIPOBJ> region(eng::MakeClip(desc));
    const std::vector<RECTL> areas = Passes(region.get());
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_TRUE(Same(areas[0], {10, 10, 21, 21}));
}

TEST_F(ClippingTest, PatternRopBltWritesNoClip) {
    eng::Owned<CLIPOBJ> rect(eng::MakeRectClip({10, 10, 100, 50}));
    eng::Owned<CLIPOBJ> region(eng::MakeComplexClip({{10, 10, 20, 20}, {30, 10, 40, 20}}));
    struct Case {
        const char* name;
        CLIPOBJ* clip;
        std::vector<RECTL> areas;
    };
    const std::vector<Case> cases = {
        {"none", nullptr, {{0, 0, 3000, 4200}}},
        // Rectangles go on as the engine gave them.
        {"rectangle", rect.get(), {{10, 10, 100, 50}}},
        {"complex", region.get(), {{10, 10, 20, 20}, {30, 10, 40, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        pdev_->flMode |= mode_bit::PatternFill;
        // The blt entry points clear bit 20 before a complex region is drawn by parts.
        pdev_->flMode &= ~mode_bit::ClipPathsAllowed;
        std::vector<RECTL> areas;
        uint32_t state = kClipFresh;
        for (;;) {
            SetBits(kSaveAndPending);
            RECTL area{};
            const uint32_t pass = SetClipRegion(pdev_, c.clip, &area, &state);
            if (pass == kClipNothing) break;
            areas.push_back(area);
            // Kept for the fill that cuts to it; keeping it writes nothing.
            EXPECT_TRUE(Same(pdev_->rclSaved, area));
            if (pass == kClipDrawOnce) break;
        }
        ASSERT_EQ(areas.size(), c.areas.size());
        for (size_t i = 0; i < areas.size(); ++i) EXPECT_TRUE(Same(areas[i], c.areas[i])) << Text(areas[i]);
        EXPECT_EQ(Out(), "");
    }
}

TEST_F(ClippingTest, ClipPathsAreNotUsedForPatternRopBltsOnTurnedPages) {
    eng::ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = {{10, 10, 20, 20}, {30, 10, 40, 20}};
    eng::Owned<CLIPOBJ> clip(eng::MakeClip(desc));
    pdev_->flMode |= mode_bit::PatternFill | mode_bit::ClipPathsAllowed;
    pdev_->Cell.PagesPerSheet = 2;
    pdev_->dm.Public.dmOrientation = DMORIENT_LANDSCAPE;
    uint32_t state = kClipFresh;
    RECTL area{};
    EXPECT_EQ(SetClipRegion(pdev_, clip.get(), &area, &state), uint32_t{kClipDrawMore});
    EXPECT_FALSE(ClipPathInForce(pdev_));
    EXPECT_EQ(Out(), "");
    // On a page that is not turned the region goes out as a clip path.
    Neutral();
    pdev_->flMode |= mode_bit::PatternFill | mode_bit::ClipPathsAllowed;
    state = kClipFresh;
    EXPECT_EQ(SetClipRegion(pdev_, clip.get(), &area, &state), uint32_t{kClipDrawOnce});
    EXPECT_EQ(Out().substr(0, 4), "B502");
}

TEST_F(ClippingTest, UnknownComplexityDrawsNothing) {
    for (BYTE complexity : {BYTE{2}, BYTE{4}, BYTE{0xFF}}) {
        SCOPED_TRACE(int{complexity});
        eng::ClipSpec desc;
        desc.complexity = complexity;
        desc.rects = {{10, 10, 20, 20}};
        eng::Owned<CLIPOBJ> clip(eng::MakeClip(desc));
        Neutral();
        uint32_t state = kClipFresh;
        EXPECT_EQ(SetClipRegion(pdev_, clip.get(), nullptr, &state), uint32_t{kClipNothing});
        EXPECT_TRUE(Passes(clip.get()).empty());
        EXPECT_EQ(Out(), "");
    }
}

TEST_F(ClippingTest, LoopStopsWhenAPassFails) {
    eng::Owned<CLIPOBJ> region(eng::MakeComplexClip({{10, 10, 20, 20}, {30, 10, 40, 20}}));
    pdev_->flMode &= ~mode_bit::ClipPathsAllowed;
    int passes = 0;
    EXPECT_FALSE(ForEachClipPass(pdev_, region.get(), [&](const RECTL&) -> BOOL {
        ++passes;
        return FALSE;
    }));
    EXPECT_EQ(passes, 1);
    // The clip bits are left as the next call expects them.
    EXPECT_EQ(pdev_->flMode & kSaveAndPending, 0u);
    EXPECT_TRUE(ClipPathInForce(pdev_));
}

}  // namespace
