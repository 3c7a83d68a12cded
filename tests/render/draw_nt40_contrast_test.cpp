// The inputs of the NT 3.51 library's drawing tests (tests/render3/draw_*.cpp) through
// this library, where the two differ: the scale and cell, the pen at 300 dpi, the style
// factor, the raster coding of a 3-row block, and a path the printer refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/objects_testing.h"
#include "render/ddi.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/raster_coding.h"
#include "tests/render3/draw_fixture.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

constexpr const char16_t* kPrinter = u"Tessaline A3 Contrast";

std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

class Nt40ContrastTest : public LineCommandsTest {
protected:
    Nt40ContrastTest()
        : LineCommandsTest(kPrinter, HOOK_PAINT | HOOK_BITBLT | HOOK_STROKEPATH | HOOK_FILLPATH,
                           {{INDEX_DrvPaint, reinterpret_cast<PFN>(&DrvPaint)},
                            {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)}}) {}
};

TEST_F(Nt40ContrastTest, ScaleAndCellMoveAPoint) {
    // 100 x 50 percent + the cell's corner (300, 400): 350, 450 (B8, long form).
    Neutral(50);
    pdev_->Cell.PagesPerSheet = 4;
    pdev_->arclCell[0] = {300, 400, 2000, 3000};
    MoveTo(pdev_, POINTL{100, 100});
    EXPECT_EQ(Out(), H("B8 00 01 5E 00 00 01 C2"));
}

TEST_F(Nt40ContrastTest, PenAndStyleAt300Dpi) {
    Neutral();
    At(300);
    // The cosmetic width as it is, the style factor over 7 inches: 24576 / 2100 = 11.
    EXPECT_EQ(Attributes(eng::CosmeticLine(1, {3, 1})),
              H("B0 00 00 00 AF 00 00 01 AB 10 02 00 00 00 48 00 00 00 18 00 AC 10 0B 00"));
}

TEST_F(Nt40ContrastTest, ThreeRowsAreCoded) {
    Neutral();
    std::vector<BYTE> rows(3 * 8, 0xFF);
    EXPECT_TRUE(SendRasterImage(pdev_, 64, 3, 0, 0, rows.data(), static_cast<uint32_t>(rows.size()), 0, 0));
    const std::vector<BYTE> bytes = Bytes();
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes[15], image_command::KindRowDelta);
}

TEST_F(Nt40ContrastTest, RefusedPathFailsTheStroke) {
    // A dot first, then a line: the figure is refused, and the call fails after the pen
    // and the pass's clip.
    Neutral();
    const POINTFIX p = eng::PixelPoint(500, 500);
    eng::PathSpec desc;
    desc.subpaths = {eng::BezierSubpath(p, {p, p, p}),
                     eng::LineSubpath({eng::PixelPoint(100, 100), eng::PixelPoint(110, 100)})};
    eng::Owned<PATHOBJ> path(eng::MakePath(desc));
    eng::Owned<LINEATTRS> attrs(eng::MakeLineAttributes(eng::CosmeticLine(1)));
    eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    EXPECT_FALSE(DrvStrokePath(pso_, path.get(), clip.get(), nullptr, black.get(), nullptr, attrs.get(), 0x0D0D));
    EXPECT_EQ(Out(), H("B0 00 00 00 AF 00 00 01 AC 00 00 00 AD 00 10 4F A6 00 F0 F0 B6 00 00 00 B2 00 03 E8 03 E8 00 00"));
}

}  // namespace
