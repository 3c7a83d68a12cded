// The NT 3.51 blt: one sender for every page, no cell turning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/objects_testing.h"
#include "render/ddi.h"
#include "render/device_transform.h"
#include "render/pdev.h"
#include "tests/render/drawing_fixture.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

constexpr const char16_t* kPrinter = u"Tessaline A3 Blt";

std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

class DrawBltTest : public DrawingTest {
protected:
    DrawBltTest()
        : DrawingTest(kPrinter, HOOK_BITBLT | HOOK_COPYBITS,
                      {{INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)},
                       {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)}}) {}
};

TEST_F(DrawBltTest, LandscapePageInACellIsNotTurned) {
    // What NT 4.0 sends turned (4 dots by 16 rows at the cell's turned corner) goes out
    // here as the source stands: the page clip, a move to 100, 200 and F2 16 x 4 with the
    // complemented rows.
    pdev_->Cell.PagesPerSheet = 2;
    pdev_->dm.Public.dmOrientation = DMORIENT_LANDSCAPE;
    pdev_->arclCell[0] = {100, 200, 2100, 3200};
    EXPECT_FALSE(HasRotatedCells(pdev_));
    HBITMAP handle = EngCreateBitmap(SIZEL{16, 4}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(handle, nullptr);
    SURFOBJ* src = EngLockSurface(handle);
    ASSERT_NE(src, nullptr);
    const BYTE rows[4][2] = {{0xF0, 0x0F}, {0xFF, 0x00}, {0x00, 0xFF}, {0xAA, 0x55}};
    for (LONG y = 0; y < 4; ++y) {
        BYTE* row = static_cast<BYTE*>(src->pvScan0) + y * src->lDelta;
        std::memset(row, 0xFF, static_cast<size_t>(src->lDelta));
        std::memcpy(row, rows[y], 2);
    }
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation({0x000000, 0xFFFFFF}));
    RECTL target{100, 200, 116, 204};
    POINTL from{0, 0};
    EXPECT_TRUE(DrvBitBlt(pso_, src, nullptr, nullptr, xlo.get(), &target, &from, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_EQ(Out(), H("A6 00 CC CC B6 00 00 00 B2 00 17 70 0F A0 00 00"
                       " B6 64 00 C8 F2 00 00 00 00 10 00 04 00 00 00 08 0F F0 00 FF FF 00 55 AA"))
        << vtrx::FormatCommands(Decoded());
    EngUnlockSurface(src);
    EngDeleteSurface(static_cast<HSURF>(handle));
}

}  // namespace
