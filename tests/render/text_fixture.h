// The fixture of the text tests: a whole device record of the sample printer (its
// device fonts offered, its substitution pairs loaded) at 600 dpi on a device surface
// that hooks text, whose engine calls the library's entry points back; fonts and strings
// made by the engine stand-in; the stream written, raw and decoded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/draw_testing.h"
#include "platform/engine/fonts_testing.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "render/ddi.h"
#include "render/output.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"
#include "tools/vtrx_decoder.h"

namespace render_test {

// The sample model's offered fonts without a card (1-based).
inline constexpr ULONG kTextOcrB = 1;
inline constexpr ULONG kTextOcrK = 2;
inline constexpr ULONG kTextCourier = 3;
// The next index is the same face in bold: a test asks for kTextHelv + 1 and expects the style
// command C8000001.
inline constexpr ULONG kTextHelv = 7;
// From this index up the tests treat a face as double-byte and draw a kanji with it instead of a
// Latin letter.
inline constexpr ULONG kTextMinchou = 15;
inline constexpr ULONG kTextMinchouV = 19;
// The vertical face lies four further on, 27, just as 15 leads to 19 for Minchou.
inline constexpr ULONG kTextGothic = 23;

// A derived class passes the printer name and then draws in three steps: a font from DeviceFont or
// TrueTypeFont, a string laid out with it by String, and Draw. The result is read through Bytes,
// Out or Decoded. Fonts and strings belong to the fixture and live until TearDown, so tests must
// not delete them.
class TextTest : public SamplePrinterTest {
protected:
    explicit TextTest(const char16_t* printer) : SamplePrinterTest(printer, SampleParts::Device), printer_(printer) {}

    void SetUp() override {
        // A fatal failure inside the base call returns only from that call; the macro stops this
        // function too, before it uses a half-built device.
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        DRVENABLEDATA ded{};
        ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof(ded), &ded));
        // The table is copied into a member because the engine binding and the device font
        // requests keep using its address. It must not be resized after SetUp.
        table_.assign(ded.pdrvfn, ded.pdrvfn + ded.c);
        dhpdev_ = EnablePdev();
        ASSERT_NE(dhpdev_, nullptr);
        pdev_ = static_cast<PrinterPdev*>(dhpdev_);
        standin::engine::BindDevicePdev(hdev_, dhpdev_);
        hsurf_ = EngCreateDeviceSurface(static_cast<DHSURF>(dhpdev_), SIZEL{4000, 6000}, BMF_24BPP);
        ASSERT_NE(hsurf_, nullptr);
        ASSERT_TRUE(EngAssociateSurface(hsurf_, hdev_,
                                        HOOK_TEXTOUT | HOOK_BITBLT | HOOK_COPYBITS | HOOK_STRETCHBLT |
                                            HOOK_FILLPATH | HOOK_STROKEPATH | HOOK_PAINT));
        standin::engine::BindDeviceDriver(hdev_, table_.data(), static_cast<ULONG>(table_.size()));
        pso_ = EngLockSurface(hsurf_);
        ASSERT_NE(pso_, nullptr);
        // This comes last because it writes through pdev_ and drops whatever the set-up has output
        // so far.
        Neutral();
    }
    void TearDown() override {
        // Strings were made from the fonts, so they go first.
        for (STROBJ* s : strings_) standin::engine::DeleteString(s);
        for (FONTOBJ* f : fonts_) standin::engine::DeleteFont(f);
        // TearDown also runs after SetUp has failed part-way, hence the null checks.
        if (pso_ != nullptr) EngUnlockSurface(pso_);
        if (hsurf_ != nullptr) EngDeleteSurface(hsurf_);
        standin::engine::BindDeviceDriver(hdev_, nullptr, 0);
        if (dhpdev_ != nullptr) DrvDisablePDEV(dhpdev_);
        SamplePrinterTest::TearDown();
    }
    // The record at `dpi` and `zoom`, one page per sheet, in graphics mode with vector
    // mode set up and the page's glyph area reset, its caches forgotten, nothing written.
    void Neutral(int16_t dpi = 600, uint16_t zoom = 100) {
        pdev_->dm.Public.dmPrintQuality = dpi;
        pdev_->dm.Public.dmOrientation = DMORIENT_PORTRAIT;
        pdev_->Cell.Zoom = zoom;
        pdev_->Cell.PagesPerSheet = 1;
        // TTToDevice and TextBlack are left alone, so a test that switches substitution on still
        // has it after another Neutral.
        pdev_->dm.Private.Flags &= ~devmode_flag::AllBitmap;
        pdev_->SheetStart.lOrientation = DMORIENT_PORTRAIT;
        pdev_->ptlOrigin = {0, 0};
        pdev_->rclPage = {0, 0, 4000, 6000};
        pdev_->Cell.Offset = {0, 0};
        pdev_->Cell.Index = 0;
        ResetPrinterState(pdev_);
        pdev_->flMode &= ~(mode_bit::CharacterMode | mode_bit::DoubledCoordinates);
        pdev_->cCoordFactor = 1;
        // At 300 dpi one pixel is two printer dots: an em of 50 pixels is sent as 100 dots,
        // C5000064.
        if (dpi == 300) {
            pdev_->flMode |= mode_bit::DoubledCoordinates;
            pdev_->cCoordFactor = 2;
        }
        pdev_->Clip.rclClip = {0, 0, 0, 0};
        pdev_->wVectorRes = static_cast<uint16_t>(dpi);
        pdev_->fPageDrawn = 1;
        Clear();
    }
    // Empties both places that Bytes reads. The record's printer state stays, so a second draw in
    // the same font writes just the move and the run.
    void Clear() {
        standin::spooler::ClearPort(printer_);
        ResetOutputBuffer(pdev_);
    }
    std::vector<BYTE> Bytes() const {
        std::vector<BYTE> bytes = standin::spooler::PortBytes(printer_);
        // The buffer holds what has not reached the port yet, so it follows the port's bytes;
        // reading it does not flush it.
        bytes.insert(bytes.end(), pdev_->ajOutBuf, pdev_->ajOutBuf + pdev_->cbOutBuf);
        return bytes;
    }
    std::string Out() const { return Hex(Bytes()); }
    std::vector<vtrx::Command> Decoded() const {
        // The decoder gets these two bytes ahead of the captured ones; they never appear in Out.
        std::vector<BYTE> bytes = {0x1C, 'Y'};
        const std::vector<BYTE> written = Bytes();
        bytes.insert(bytes.end(), written.begin(), written.end());
        return vtrx::DecodeStream(bytes);
    }

    // A device font offered as `face` at an em of `height` pixels.
    FONTOBJ* DeviceFont(ULONG face, LONG height, LONG escapement = 0, LONG width = 0) {
        standin::engine::FontRequest request;
        request.kind = standin::engine::FontKind::Device;
        request.face = face;
        request.dhpdev = dhpdev_;
        request.table = &table_;
        request.height = height;
        request.width = width;
        request.escapement = escapement;
        // The resolution is taken from the record now, so call Neutral with the wanted dpi before
        // making the font.
        request.resolution = SIZE{pdev_->dm.Public.dmPrintQuality, pdev_->dm.Public.dmPrintQuality};
        return Keep(standin::engine::MakeFont(request));
    }
    // A TrueType face of the engine's font map.
    FONTOBJ* TrueTypeFont(const std::u16string& face, LONG height, LONG escapement = 0) {
        standin::engine::FontRequest request;
        request.kind = standin::engine::FontKind::TrueType;
        request.faceName = face;
        request.height = height;
        request.escapement = escapement;
        request.resolution = SIZE{pdev_->dm.Public.dmPrintQuality, pdev_->dm.Public.dmPrintQuality};
        return Keep(standin::engine::MakeFont(request));
    }
    // With no `advances` the font's own are used. In a 60-dot Courier, {61, 300, 59, 60} gives
    // offset +1, then 240, which does not fit a byte and starts a new run, then -1.
    STROBJ* String(FONTOBJ* font, const std::u16string& text, POINTL origin, std::vector<LONG> advances = {},
                   ULONG batch = 0, bool listed = true) {
        standin::engine::StringRequest request;
        request.text = text;
        request.origin = origin;
        request.advances = std::move(advances);
        request.batch = batch;
        request.listed = listed;
        STROBJ* s = standin::engine::MakeString(font, request);
        if (s != nullptr) strings_.push_back(s);
        return s;
    }
    // DrvTextOut in black through no clip.
    BOOL Draw(STROBJ* s, FONTOBJ* f, CLIPOBJ* clip = nullptr, RECTL* opaque = nullptr, RECTL* extra = nullptr) {
        BRUSHOBJ fore{};
        fore.iSolidColor = 0;
        BRUSHOBJ back{};
        back.iSolidColor = 0xFFFFFF;
        POINTL org{0, 0};
        return DrvTextOut(pso_, s, f, clip, extra, opaque, &fore, &back, &org, 0x0D0D);
    }

    std::vector<DRVFN> table_;
    DHPDEV dhpdev_ = nullptr;
    PrinterPdev* pdev_ = nullptr;
    HSURF hsurf_ = nullptr;
    SURFOBJ* pso_ = nullptr;

private:
    FONTOBJ* Keep(FONTOBJ* f) {
        // A fatal assertion needs a void function, so a failed font is reported here and null
        // still reaches the caller.
        EXPECT_NE(f, nullptr);
        if (f != nullptr) fonts_.push_back(f);
        return f;
    }
    // Just the pointer is kept, so the name must outlive the fixture; a string literal does.
    const char16_t* const printer_;
    std::vector<FONTOBJ*> fonts_;
    std::vector<STROBJ*> strings_;
};

}  // namespace render_test
