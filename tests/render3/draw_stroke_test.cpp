// The NT 3.51 stroke of a path the printer refuses: the engine's clipped runs, each a
// move, E0 00 00 01 and its end point, drawn once under the page clip; and the stroke
// and fill without the clip-path size test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nt351/render/stroke_clip_lines.h"
#include "platform/base/testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/testing.h"
#include "render/ddi.h"
#include "tests/render/drawing_fixture.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

constexpr const char16_t* kPrinter = u"Tessaline A3 Strokes";
constexpr MIX kCopyPen = 0x0D0D;

std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

// B0, AF and AC of a cosmetic solid line of width 1, then AD and A6 of a black pen.
constexpr const char* kThinBlackPen = "B0 00 00 00 AF 00 00 01 AC 00 00 00 AD 00 10 4F A6 00 F0 F0";
// The clip (0, 0, 999, 999): B2 1000 x 1000.
constexpr const char* kSquareClip = "B6 00 00 00 B2 00 03 E8 03 E8 00 00";
// The whole 4000 x 6000 page as the printer's clip, the printer already at 0, 0.
constexpr const char* kPageClipHere = "B2 00 17 70 0F A0 00 00";

eng::Subpath Poly(const std::vector<POINTL>& points, bool closed = false) {
    std::vector<POINTFIX> fix;
    for (const POINTL& p : points) fix.push_back(eng::PixelPoint(p.x, p.y));
    return eng::LineSubpath(fix, closed);
}

// A curve whose every control point is one point: a figure on one device point, which
// the printer's figures cannot take, and which has no line the engine could cut.
eng::Subpath Dot(LONG x, LONG y) {
    const POINTFIX p = eng::PixelPoint(x, y);
    return eng::BezierSubpath(p, {p, p, p});
}

class DrawStrokeTest : public DrawingTest {
protected:
    DrawStrokeTest()
        : DrawingTest(kPrinter, HOOK_PAINT | HOOK_BITBLT | HOOK_STROKEPATH | HOOK_FILLPATH,
                      {{INDEX_DrvPaint, reinterpret_cast<PFN>(&DrvPaint)},
                       {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)}}) {}

    BOOL Stroke(const std::vector<eng::Subpath>& subpaths, CLIPOBJ* clip) {
        eng::PathSpec desc;
        desc.subpaths = subpaths;
        eng::Owned<PATHOBJ> path(eng::MakePath(desc));
        eng::Owned<LINEATTRS> attrs(eng::MakeLineAttributes(eng::CosmeticLine(1)));
        eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
        return DrvStrokePath(pso_, path.get(), clip, nullptr, black.get(), nullptr, attrs.get(), kCopyPen);
    }
};

TEST_F(DrawStrokeTest, RefusedPathIsDrawnAsItsClippedRuns) {
    struct Case {
        const char* name;
        std::vector<eng::Subpath> subpaths;
        RECTL clip;
        const char* passClip;  // the clip of the pass whose figure the printer refused
        const char* runs;      // after the page clip
    };
    const std::vector<Case> cases = {
        // One run from 100, 100 to 110, 100.
        {"a dot and a line", {Dot(500, 500), Poly({{100, 100}, {110, 100}})}, {0, 0, 999, 999}, kSquareClip,
         "B6 64 00 64 E0 00 00 01 00 6E 00 64"},
        // The clip's last column is 119: the run ends there.
        {"a line cut by the clip", {Dot(50, 50), Poly({{100, 100}, {200, 100}})}, {0, 0, 120, 999},
         "B6 00 00 00 B2 00 03 E8 00 79 00 00", "B6 64 00 64 E0 00 00 01 00 77 00 64"},
        // Two lines meeting at 110, 100: the second run has its own move although the
        // printer is there.
        {"two lines", {Dot(500, 500), Poly({{100, 100}, {110, 100}, {110, 90}})}, {0, 0, 999, 999}, kSquareClip,
         "B6 64 00 64 E0 00 00 01 00 6E 00 64 B6 6E 00 64 E0 00 00 01 00 6E 00 5A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        eng::Owned<CLIPOBJ> clip(eng::MakeRectClip(c.clip));
        EXPECT_TRUE(Stroke(c.subpaths, clip.get()));
        EXPECT_EQ(Out(), H(std::string(kThinBlackPen) + " " + c.passClip + " " + kPageClipHere + " " + c.runs))
            << vtrx::FormatCommands(Decoded());
    }
}

TEST_F(DrawStrokeTest, DoubledCoordinatesDoubleTheRunsAndThePen) {
    // At 300 dpi driven in 600-dpi units: the pen of width 1 is sent 2 wide, the move
    // and the end point are doubled.
    Neutral();
    pdev_->dm.Public.dmPrintQuality = 300;
    pdev_->wVectorRes = 300;
    pdev_->flMode |= mode_bit::DoubledCoordinates;
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    EXPECT_TRUE(Stroke({Dot(500, 500), Poly({{100, 100}, {110, 100}})}, clip.get()));
    EXPECT_EQ(Out(), H("B0 00 00 00 AF 00 00 02 AC 00 00 00 AD 00 10 4F A6 00 F0 F0"
                       " B6 00 00 00 B2 00 07 D0 07 D0 00 00 B2 00 2E E0 1F 40 00 00"
                       " B8 00 00 C8 00 00 00 C8 E0 00 00 01 00 DC 00 C8"))
        << vtrx::FormatCommands(Decoded());
}

TEST_F(DrawStrokeTest, RunsAreStrokedThinAndSolid) {
    // The fallback sets its own pen, 1 wide and solid, before the first run.
    Neutral();
    eng::Owned<CLIPOBJ> clip(eng::MakeTrivialClip({0, 0, 4000, 6000}));
    eng::PathSpec desc;
    desc.subpaths = {Poly({{100, 100}, {110, 100}})};
    eng::Owned<PATHOBJ> path(eng::MakePath(desc));
    EXPECT_TRUE(StrokeByClipLines(pdev_, path.get(), pso_, clip.get()));
    EXPECT_EQ(Out(), H("AF 00 00 01 AC 00 00 00 B6 64 00 64 E0 00 00 01 00 6E 00 64"));
}

TEST_F(DrawStrokeTest, RunBufferNotHadFailsTheStrokeWithNothingWritten) {
    // The fixture's record has no heap of its own: its memory is local memory.
    Neutral();
    eng::Owned<CLIPOBJ> clip(eng::MakeTrivialClip({0, 0, 4000, 6000}));
    eng::PathSpec desc;
    desc.subpaths = {Poly({{100, 100}, {110, 100}})};
    eng::Owned<PATHOBJ> path(eng::MakePath(desc));
    standin::FailAt(standin::Service::LocalAlloc, 1);
    EXPECT_FALSE(StrokeByClipLines(pdev_, path.get(), pso_, clip.get()));
    standin::ResetFaults();
    EXPECT_EQ(Out(), "");
}

// The stroke and fill makes no clip-path size test: a region whose outline is too large
// for a clip path is drawn as one figure per rectangle, not as the engine's fill and a
// stroke.
// A closed staircase of `count` points from (100, 100): too many for a clip path.
std::vector<eng::PathRecord> Staircase(LONG count) {
    std::vector<POINTFIX> points;
    for (LONG i = 0; i < count; ++i) points.push_back(eng::PixelPoint(100 + i, 100 + (i & 1) * 10));
    eng::PathSpec desc;
    desc.subpaths = {eng::LineSubpath(points, true)};
    return eng::PathRecordsOf(desc);
}

TEST_F(DrawStrokeTest, LargeClipPathIsNotMeasuredFirst) {
    eng::ClipSpec region;
    region.complexity = DC_COMPLEX;
    region.rects = {{100, 100, 120, 110}, {130, 100, 150, 110}};
    region.pathRecords = Staircase(1499);
    eng::Owned<CLIPOBJ> clip(eng::MakeClip(region));
    std::vector<POINTFIX> corners;
    for (const POINTL& p : std::vector<POINTL>{{90, 90}, {160, 90}, {160, 130}, {90, 130}}) {
        corners.push_back(eng::PixelPoint(p.x, p.y));
    }
    eng::PathSpec desc;
    desc.subpaths = {eng::LineSubpath(corners, true)};
    eng::Owned<PATHOBJ> path(eng::MakePath(desc));
    eng::Owned<LINEATTRS> attrs(eng::MakeLineAttributes(eng::CosmeticLine(1)));
    eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
    EXPECT_TRUE(DrvStrokeAndFillPath(pso_, path.get(), clip.get(), nullptr, black.get(), attrs.get(), black.get(),
                                     nullptr, 0x0D0D, 0));
    // The pen and the brush, then each rectangle's pass: its clip and the rectangle filled
    // and outlined (DC 41 x 71 at 90, 90). NT 4.0 has the engine fill it (DB per run)
    // and strokes it after.
    EXPECT_EQ(Out(), H("B0 00 00 00 AF 00 00 01 AC 00 00 00 AD 00 10 4F A6 00 F0 F0 A5 01 10 00"
                       " B6 64 00 64 B1 0B 00 15 DC 29 00 47 00 5A 00 5A"
                       " B7 64 00 82 B1 0B 00 15 DC 29 00 47 00 5A 00 5A"))
        << vtrx::FormatCommands(Decoded());
}

}  // namespace
