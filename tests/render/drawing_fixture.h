// The fixture of the drawing tests (blts and paths): a device record of the sample
// printer at 600 dpi, scale 100, one page per sheet, no offsets, a 4000 x 6000 page, in
// graphics mode with vector mode set up and the page's glyph area reset already, drawing
// on a device surface whose engine calls the library's entry points back; with the
// stream it has written, raw and decoded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/draw_testing.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "render/ddi.h"
#include "render/output.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"
#include "tools/vtrx_decoder.h"

namespace render_test {

class DrawingTest : public SamplePrinterTest {
protected:
    // The surface hooks `hooks`; the engine calls back the entry points of `table`.
    DrawingTest(const char16_t* printer, FLONG hooks, std::vector<DRVFN> table)
        : SamplePrinterTest(printer, SampleParts::Device), printer_(printer), hooks_(hooks), table_(std::move(table)) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        pdev_ = Init();
        ASSERT_NE(pdev_, nullptr);
        pdev_->hdev = hdev_;
        standin::engine::BindDevicePdev(hdev_, pdev_);
        hsurf_ = EngCreateDeviceSurface(static_cast<DHSURF>(pdev_), SIZEL{4000, 6000}, BMF_24BPP);
        ASSERT_NE(hsurf_, nullptr);
        ASSERT_TRUE(EngAssociateSurface(hsurf_, hdev_, hooks_));
        standin::engine::BindDeviceDriver(hdev_, table_.data(), static_cast<ULONG>(table_.size()));
        pso_ = EngLockSurface(hsurf_);
        ASSERT_NE(pso_, nullptr);
        // The colour translation as the device information seeds it: one-bit sources.
        xlate_.cMaxColors = 2;
        xlate_.ajFormats[0] = 1;
        xlate_.ajFormats[1] = 255;
        xlate_.ajColorCode[0] = 255;
        xlate_.ca = pdev_->dm.Private.ColorAdjust;
        Neutral();
    }
    void TearDown() override {
        if (pso_ != nullptr) EngUnlockSurface(pso_);
        if (hsurf_ != nullptr) EngDeleteSurface(hsurf_);
        standin::engine::BindDeviceDriver(hdev_, nullptr, 0);
        SamplePrinterTest::TearDown();
    }
    // The record as the fixture describes it, at the scale `zoom`, with its caches
    // forgotten and nothing written.
    void Neutral(uint16_t zoom = 100) {
        pdev_->dm.Public.dmPrintQuality = 600;
        pdev_->dm.Public.dmOrientation = DMORIENT_PORTRAIT;
        pdev_->Cell.Zoom = zoom;
        pdev_->Cell.PagesPerSheet = 1;
        pdev_->dm.Private.Flags &= ~devmode_flag::AllBitmap;
        pdev_->SheetStart.lOrientation = DMORIENT_PORTRAIT;
        pdev_->ptlOrigin = {0, 0};
        pdev_->ptlPrintOrg = {0, 0};
        pdev_->sizlPrintable = {4000, 6000};
        pdev_->rclPage = {0, 0, 4000, 6000};
        pdev_->rclSaved = pdev_->rclPage;
        pdev_->Cell.Offset = {0, 0};
        pdev_->Cell.Index = 0;
        pdev_->fFrameDrawing = 0;
        pdev_->dwBltState = 0;
        ResetPrinterState(pdev_);
        pdev_->flMode &= ~(mode_bit::CharacterMode | mode_bit::PatternFill | mode_bit::BrushImage |
                           mode_bit::TextRectFill | mode_bit::ClipSaveRect | mode_bit::ClipFigurePending |
                           mode_bit::InvertedSource | mode_bit::PatternBeforeSource);
        pdev_->Clip.rclClip = {0, 0, 0, 0};
        pdev_->wVectorRes = 600;
        pdev_->fPageDrawn = 1;
        xlate_.jFlags = 0;
        xlate_.ulXorMask = 0;
        Clear();
    }
    // Forgets what was written.
    void Clear() {
        standin::spooler::ClearPort(printer_);
        ResetOutputBuffer(pdev_);
    }
    // Everything written so far: the port's bytes and what is still buffered.
    std::vector<BYTE> Bytes() const {
        std::vector<BYTE> bytes = standin::spooler::PortBytes(printer_);
        bytes.insert(bytes.end(), pdev_->ajOutBuf, pdev_->ajOutBuf + pdev_->cbOutBuf);
        return bytes;
    }
    std::string Out() const { return Hex(Bytes()); }
    // The stream so far decoded in graphics mode, as the printer reads it.
    std::vector<vtrx::Command> Decoded() const {
        std::vector<BYTE> bytes = {0x1C, 'Y'};
        const std::vector<BYTE> written = Bytes();
        bytes.insert(bytes.end(), written.begin(), written.end());
        return vtrx::DecodeStream(bytes);
    }

    PrinterPdev* pdev_ = nullptr;
    HSURF hsurf_ = nullptr;
    SURFOBJ* pso_ = nullptr;

private:
    const char16_t* const printer_;
    const FLONG hooks_;
    const std::vector<DRVFN> table_;
};

}  // namespace render_test
