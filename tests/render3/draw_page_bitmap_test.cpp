// The NT 3.51 page bitmap of the everything-as-bitmap mode: one whole-page one-bit
// bitmap without banding, sent by DrvSendPage as raster images of its inked row runs
// before the eject; a white page sends and ejects nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "platform/base/testing.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi_surfaces.h"
#include "platform/spooler/testing.h"
#include "render/ddi.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/surface.h"
#include "tests/render/sample_printer.h"
#include "tools/vtrx_decoder.h"

namespace {

using namespace render_test;

std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

constexpr const char16_t* kPrinter = u"Tessaline A3 Page Bitmap";

class DrawPageBitmapTest : public SamplePrinterTest {
protected:
    DrawPageBitmapTest() : SamplePrinterTest(kPrinter, SampleParts::Device) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        standin::engine::SetLocalTime({2024, 3, 2, 5, 0, 0, 0, 0});
        devmode_.Private.Flags |= devmode_flag::AllBitmap;
        pdev_ = Init();
        ASSERT_NE(pdev_, nullptr);
        ResetOutputBuffer(pdev_);
        DrvCompletePDEV(pdev_, hdev_);
        standin::engine::BindDevicePdev(hdev_, pdev_);
    }
    void TearDown() override {
        if (so_ != nullptr) EngUnlockSurface(so_);
        if (pdev_ != nullptr) DrvDisableSurface(pdev_);
        standin::engine::ClearLocalTime();
        SamplePrinterTest::TearDown();
    }
    // The record's surface, locked for the entry points.
    SURFOBJ* Surface() {
        HSURF surface = DrvEnableSurface(pdev_);
        EXPECT_NE(surface, nullptr);
        if (surface == nullptr) return nullptr;
        so_ = EngLockSurface(surface);
        return so_;
    }
    // The document and its first page started; the port emptied.
    void StartPage() {
        ASSERT_TRUE(DrvStartDoc(so_, nullptr, 1));
        ASSERT_TRUE(DrvStartPage(so_));
        ASSERT_TRUE(FlushOutput(pdev_));
        standin::spooler::ClearPort(kPrinter);
    }
    BYTE* Row(LONG y) const { return static_cast<BYTE*>(so_->pvScan0) + y * so_->lDelta; }
    // Dots from..to (exclusive) of row y black.
    void Ink(LONG y, LONG from, LONG to) const {
        for (LONG x = from; x < to; ++x) Row(y)[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
    }
    std::vector<BYTE> Written() {
        EXPECT_TRUE(FlushOutput(pdev_));
        std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        standin::spooler::ClearPort(kPrinter);
        return bytes;
    }

    PrinterPdev* pdev_ = nullptr;
    SURFOBJ* so_ = nullptr;
};

TEST_F(DrawPageBitmapTest, SurfaceIsOneWholePageBitmapWithoutBanding) {
    SURFOBJ* so = Surface();
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ(so->iBitmapFormat, BMF_1BPP);
    const SIZEL page = so->sizlBitmap;
    EXPECT_GT(page.cx, 0);
    EXPECT_GT(page.cy, 0);
    // One bit per pixel, whole 32-bit words: not from dmBitsPerPel, which is 0.
    EXPECT_EQ(pdev_->dm.Public.dmBitsPerPel, 0u);
    EXPECT_EQ(so->lDelta, (page.cx + 31) / 32 * 4);
    EXPECT_FALSE(standin::engine::IsBandingSurface(pdev_->hsurf));
    EXPECT_EQ(standin::engine::SurfaceHooks(pdev_->hsurf), 0x0Fu);
}

// Graphics and vector mode, the raster ROP, then per run a move, its clip and the image.
constexpr const char* kRasterStart = "1C 59 53 55 31 2C 36 30 30 2C 30 3B 49 50 30 2C 30 2C 36 30 38 2C 36 30 38 3B A6 00 EE EE";
// Character mode, CR FF.
constexpr const char* kEject = "1C 5A 0D 0C";

// `count` raw rows of the 4736-dot (592-byte) page: 16 black dots, the rest white.
std::string RawRows(int count) {
    std::string rows;
    for (int r = 0; r < count; ++r) rows += "FFFF" + std::string(590 * 2, '0');
    return rows;
}

TEST_F(DrawPageBitmapTest, SendPageSendsTheInkedRowsThenEjects) {
    struct Case {
        const char* name;
        LONG first;
        LONG rows;
        std::string image;  // the move, the clip and the image of the one run
    };
    const std::vector<Case> cases = {
        // Two rows at row 10: too few to code, sent raw.
        {"two rows", 10, 2, H("B6 00 00 0A B1 02 12 6C F2 00 00 00 12 80 00 02 00 00 04 A0") + RawRows(2)},
        // Four rows of 592 bytes: coded. 82 FF, a copy of 590 (3F FF FF 11), 80; then
        // three rows equal to the seed, each a copy of 592 (3F FF FF 13) and 80.
        {"four rows", 20, 4,
         H("B6 00 00 14 B1 04 12 6C F2 00 00 20 12 80 00 04 00 00 00 16 82 FF 3F FF FF 11 80"
           " 3F FF FF 13 80 3F FF FF 13 80 3F FF FF 13 80")},
    };
    ASSERT_NE(Surface(), nullptr);
    ASSERT_EQ(so_->lDelta, 592);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartPage());
        for (LONG y = c.first; y < c.first + c.rows; ++y) Ink(y, 0, 16);
        ASSERT_TRUE(DrvSendPage(so_));
        const std::vector<BYTE> bytes = Written();
        EXPECT_EQ(Hex(bytes), H(kRasterStart) + c.image + H(kEject))
            << vtrx::FormatCommands(vtrx::DecodeStream(bytes));
        ASSERT_TRUE(DrvEndDoc(so_, 0));
    }
}

TEST_F(DrawPageBitmapTest, WhitePageSendsAndEjectsNothing) {
    ASSERT_NE(Surface(), nullptr);
    ASSERT_NO_FATAL_FAILURE(StartPage());
    ASSERT_TRUE(DrvSendPage(so_));
    EXPECT_EQ(Hex(Written()), "");
}

}  // namespace
