// The engine's device capabilities and device information in the two rendering modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "platform/base/testing.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/devinfo.h"
#include "render/geometry.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

// Checks what the driver reports to the engine about a page: resolution index, extents, halftone
// data, default fonts, dither format and palette. The tests prepare devmode_ or the stored
// halftone value first, then call Init for a device record and fill a GDIINFO or DEVINFO from it.
// The halftone pattern size in the GDIINFO is handed on to bFillMyDevInfo, so the capabilities are
// built before the device information. The resolution index test needs no printer and runs without
// the fixture.
constexpr const char16_t* kPrinter = u"Tessaline A3 Devinfo";

class DevinfoTest : public SamplePrinterTest {
protected:
    DevinfoTest() : SamplePrinterTest(kPrinter) {}
    // Writes a registry value of exactly the given length, with the pattern size at offset 4 and
    // the pels at offset 8, leaving other bytes zero apart from the marker at offset 12. The
    // length guards keep the writes inside a short vector. Call it before Init and BuildGdiInfo,
    // so that both run with the value in place.
    void StoreHalftone(uint32_t patternSize, uint32_t pels, size_t bytes) {
        std::vector<BYTE> value(bytes, 0);
        if (bytes >= 12) {
            std::memcpy(value.data() + 4, &patternSize, 4);
            std::memcpy(value.data() + 8, &pels, 4);
        }
        if (bytes >= 16) value[12] = 0x55;  // first byte of the colour information
        standin::spooler::WriteValue(kPrinter, u"CurDevHTInfo", REG_BINARY, value);
    }
};

TEST(DevinfoIndex, ResolutionIndex) {
    struct Case {
        ULONG x, y, flag, index;
    };
    // The lower of the two resolutions decides: 600 x 300 gives 5, just as 300 x 300 does. Setting
    // the flag takes 600 x 600 from 7 down to 5.
    const std::vector<Case> cases = {
        {600, 600, 0, 7}, {400, 400, 0, 7}, {300, 300, 0, 5}, {240, 240, 0, 5}, {200, 200, 0, 5},
        {150, 150, 0, 3}, {2400, 2400, 0, 15}, {1800, 2400, 0, 13}, {1200, 1200, 0, 11}, {900, 900, 0, 9},
        {600, 300, 0, 5}, {600, 600, 1, 5}, {100, 100, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "x" << c.y << " flag " << c.flag);
        EXPECT_EQ(GetResolutionIndex(c.x, c.y, c.flag), c.index);
    }
}

TEST_F(DevinfoTest, GdiInfoOfA4At600Dpi) {
    PrinterPdev* p = Init();
    // Four spare ULONGs are the 16 extra bytes announced in the next call; the fill pattern shows
    // whether anything is written past the structure.
    std::vector<ULONG> buffer(sizeof(GDIINFO) / 4 + 4, 0xEEEEEEEE);
    const ULONG pattern = FillGdiInfo(p, sizeof(GDIINFO) + 16, buffer.data());
    GDIINFO gdi;
    std::memcpy(&gdi, buffer.data(), sizeof(gdi));
    // At most the record's own size is copied.
    EXPECT_EQ(buffer[sizeof(GDIINFO) / 4], 0xEEEEEEEEu);
    EXPECT_EQ(pattern, 7u);
    EXPECT_EQ(gdi.ulVersion, 0x400u);
    EXPECT_EQ(gdi.ulTechnology, 2u);
    EXPECT_EQ(gdi.ulHorzRes, 4716u);
    EXPECT_EQ(gdi.ulVertRes, 6774u);
    // A negative size is in micrometres. 4716 dots at 600 dpi are 7.86 inch, or 786 hundredths of
    // 254 micrometres each; 6774 dots give 1129 in the same way.
    EXPECT_EQ(static_cast<LONG>(gdi.ulHorzSize), -(786 * 254));
    EXPECT_EQ(static_cast<LONG>(gdi.ulVertSize), -(1129 * 254));
    EXPECT_EQ(gdi.denStyleStep, 12);
    // The diagonal of 600 by 600 is 848.5, cut to 848.
    EXPECT_EQ(gdi.ulAspectXY, 848u);
    EXPECT_EQ(gdi.flTextCaps, 0x1FFFu);
    EXPECT_EQ(gdi.ptlPhysOffset.x, 120);
    EXPECT_EQ(gdi.ptlPhysOffset.y, 120);
    // The printable extent plus the 120 dot offset on both sides: 4716 + 240 = 4956, and 6774 +
    // 240 = 7014.
    EXPECT_EQ(gdi.szlPhysSize.cx, 4956);
    EXPECT_EQ(gdi.szlPhysSize.cy, 7014);
    EXPECT_EQ(gdi.ulNumColors, 2u);
    EXPECT_EQ(gdi.ulPrimaryOrder, 4u);
    EXPECT_EQ(gdi.flHTFlags, 2u);
    EXPECT_EQ(gdi.ciDevice.RedGamma, 11000);
    EXPECT_EQ(gdi.ciDevice.Cyan.Y, 65535);
    EXPECT_EQ(gdi.ciDevice.MagentaInYellowDye, 129);
    EXPECT_EQ(gdi.ulDevicePelsDPI, 0u);
    // The colour translation is seeded with one-bit sources.
    EXPECT_EQ(xlate_.cMaxColors, 2);
    EXPECT_EQ(xlate_.ajFormats[0], 1);
    EXPECT_EQ(xlate_.ajFormats[1], 255);
    EXPECT_EQ(xlate_.ajColorCode[0], 255);
    EXPECT_EQ(xlate_.ca.caSize, 24);
}

TEST_F(DevinfoTest, ShortCapabilityBuffer) {
    PrinterPdev* p = Init();
    std::vector<ULONG> buffer(4, 0xEEEEEEEE);
    // Eight bytes cover just the first two ULONGs, so the third must keep its fill pattern.
    FillGdiInfo(p, 8, buffer.data());
    EXPECT_EQ(buffer[0], 0x400u);
    EXPECT_EQ(buffer[1], 2u);
    EXPECT_EQ(buffer[2], 0xEEEEEEEEu);
}

TEST_F(DevinfoTest, StoredHalftoneInformation) {
    struct Case {
        const char* what;
        uint32_t pattern;
        size_t bytes;
        ULONG htPatternSize;
        ULONG pels;
        bool stored;
    };
    // Only a value of exactly 132 bytes is accepted. A pattern size of 20 is brought down to 7
    // while the rest of the value still counts; a wrong length drops the whole value, giving
    // pattern 7, no pels and the built-in colour information.
    const std::vector<Case> cases = {
        {"stored pattern 4", 4, 132, 4, 300, true},
        {"pattern 20 is clamped", 20, 132, 7, 300, true},
        {"100 bytes are ignored", 4, 100, 7, 0, false},
        {"133 bytes are ignored", 4, 133, 7, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreHalftone(c.pattern, 300, c.bytes);
        PrinterPdev* p = Init();
        GDIINFO gdi;
        BuildGdiInfo(p, &gdi);
        EXPECT_EQ(gdi.ulHTPatternSize, c.htPatternSize);
        EXPECT_EQ(gdi.ulDevicePelsDPI, c.pels);
        EXPECT_EQ(gdi.ciDevice.Red.x, c.stored ? 0x55 : 6700);
    }
}

TEST_F(DevinfoTest, CompatibleMReportsTheLegacyExtent) {
    devmode_.Private.Flags |= devmode_flag::CompatibleM;
    PrinterPdev* p = Init();
    GDIINFO gdi;
    BuildGdiInfo(p, &gdi);
    // Here the size is positive, so it is in whole millimetres: 4674 dots at 600 dpi are 7.79
    // inch, 197.9 mm, rounded to 198.
    EXPECT_EQ(gdi.ulHorzSize, 198u);  // 7.79 inch
    EXPECT_EQ(gdi.ulVertSize, 287u);  // 11.29 inch
    EXPECT_EQ(gdi.ulHorzRes, 4674u);
}

TEST_F(DevinfoTest, CustomFormIsMeasuredInFullProducts) {
    // Legal is not a model paper; at 240 dpi the printable size divides exactly.
    devmode_.Public.dmPaperSize = 5;
    devmode_.Public.dmPrintQuality = 240;
    PrinterPdev* p = Init();
    ASSERT_NE(p->flMode & mode_bit::CustomForm, 0u);
    GDIINFO gdi;
    BuildGdiInfo(p, &gdi);
    EXPECT_EQ(gdi.ulHorzRes, static_cast<ULONG>(p->sizlPrintable.cx));
    // Multiplying before dividing keeps the fraction of 25400 / 240 = 105.83. For 2400 dots this
    // gives 254000 micrometres, where dividing first would give 252000.
    EXPECT_EQ(static_cast<LONG>(gdi.ulHorzSize), -(p->sizlPrintable.cx * 25400 / 240));
    EXPECT_EQ(gdi.ptlPhysOffset.x, (p->sizlPaperDots.cx - p->sizlPrintable.cx) / 2);
    EXPECT_EQ(gdi.szlPhysSize.cy, p->sizlPaperDots.cy);
    EXPECT_EQ(gdi.denStyleStep, 4);
}

TEST_F(DevinfoTest, DeviceInformationPerMode) {
    struct Case {
        const char* what;
        bool bitmap;
        SHORT dpi;
        FLONG caps;
        LONG height;
        BYTE defaultPitch;
        BYTE varPitch;
        BYTE fixPitch;
        BYTE varCharset;
        ULONG ditherFormat;
        USHORT dither;
        ULONG paletteMode;
        size_t colours;
    };
    // The font heights fit 11 points at the given resolution: 600 * 11 / 72 = 91.7 gives 92, 240
    // dpi gives 37 and 300 dpi gives 46. Device drawing reports no dither cell and an RGB palette
    // without entries; bitmap mode reports a one-bit format, a cell that shrinks with the
    // resolution and a two-entry palette.
    const std::vector<Case> cases = {
        {"device drawing 600", false, 600, 0x11F, -92, 0x31, 0x22, 0x31, 0, 5, 0, PAL_RGB, 0},
        {"device drawing 240", false, 240, 0x11F, -37, 0x31, 0x22, 0x31, 0, 5, 0, PAL_RGB, 0},
        {"bitmap 600", true, 600, 0x430, -92, 0x11, 0x11, 0x12, 0, 1, 8, PAL_INDEXED, 2},
        {"bitmap 300", true, 300, 0x430, -46, 0x11, 0x11, 0x12, 0, 1, 6, PAL_INDEXED, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the defaults on each round, since the bitmap flag is only ever added below and
        // would otherwise carry over into later cases.
        SetDefaultDevmode(&devmode_, nullptr, model_, TRUE);
        devmode_.Public.dmPrintQuality = c.dpi;
        if (c.bitmap) devmode_.Private.Flags |= devmode_flag::AllBitmap;
        PrinterPdev* p = Init();
        p->cDevFonts = c.bitmap ? 0 : 30;
        GDIINFO gdi;
        BuildGdiInfo(p, &gdi);
        // Counted after Init, so that the difference measures bFillMyDevInfo alone.
        const long palettes = standin::engine::LivePalettes();
        DEVINFO info;
        // A non-zero fill makes the checks for zero meaningful: an empty face name or a zero
        // weight must really have been written.
        std::memset(&info, 0xEE, sizeof(info));
        ASSERT_TRUE(bFillMyDevInfo(p, sizeof(info), &info, gdi.ulHTPatternSize));
        EXPECT_EQ(standin::engine::LivePalettes(), palettes + 1);
        EXPECT_EQ(info.flGraphicsCaps, c.caps);
        EXPECT_EQ(info.lfDefaultFont.lfHeight, c.height);
        EXPECT_EQ(info.lfDefaultFont.lfCharSet, 0x80);
        EXPECT_EQ(info.lfDefaultFont.lfPitchAndFamily, c.defaultPitch);
        EXPECT_EQ(info.lfDefaultFont.lfWeight, c.bitmap ? 0 : 400);
        EXPECT_EQ(info.lfDefaultFont.lfFaceName[0], 0);
        EXPECT_EQ(info.lfAnsiVarFont.lfHeight, c.height);
        EXPECT_EQ(info.lfAnsiVarFont.lfPitchAndFamily, c.varPitch);
        EXPECT_EQ(info.lfAnsiVarFont.lfCharSet, c.varCharset);
        EXPECT_EQ(info.lfAnsiFixFont.lfPitchAndFamily, c.fixPitch);
        EXPECT_EQ(info.lfAnsiFixFont.lfCharSet, 0);
        EXPECT_EQ(std::u16string(info.lfAnsiVarFont.lfFaceName), c.bitmap ? u"" : u"Helv");
        EXPECT_EQ(std::u16string(info.lfAnsiFixFont.lfFaceName), c.bitmap ? u"" : u"Courier");
        EXPECT_EQ(info.cFonts, c.bitmap ? 0u : 30u);
        EXPECT_EQ(info.iDitherFormat, c.ditherFormat);
        EXPECT_EQ(info.cxDither, c.dither);
        EXPECT_EQ(info.cyDither, c.dither);
        // The engine gets the same handle that the device record holds, not a second palette.
        EXPECT_EQ(info.hpalDefault, p->hpal);
        ULONG mode = 0;
        std::vector<ULONG> colours;
        ASSERT_TRUE(standin::engine::DescribePalette(info.hpalDefault, &mode, &colours));
        EXPECT_EQ(mode, c.paletteMode);
        ASSERT_EQ(colours.size(), c.colours);
        if (c.colours == 2) {
            EXPECT_EQ(colours[0], 0x000000u);
            EXPECT_EQ(colours[1], 0xFFFFFFu);
        }
        // Filling again replaces the palette rather than adding one.
        ASSERT_TRUE(bFillMyDevInfo(p, 0, nullptr, gdi.ulHTPatternSize));
        EXPECT_EQ(standin::engine::LivePalettes(), palettes + 1);
    }
}

TEST_F(DevinfoTest, PaletteFailure) {
    PrinterPdev* p = Init();
    // Armed after Init, so the failure falls in the fill. The call must then return FALSE and
    // leave no palette handle in the device record.
    standin::FailAt(standin::Service::EngCreatePalette, 1);
    DEVINFO info{};
    EXPECT_FALSE(bFillMyDevInfo(p, sizeof(info), &info, 7));
    EXPECT_EQ(p->hpal, nullptr);
}

}  // namespace
