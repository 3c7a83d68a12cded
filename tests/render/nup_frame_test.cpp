// The decorations of a cell on a sheet of several pages: the three frame styles, the
// crop marks, the page number with its size floor and its turn, and the state the
// drawing leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/spooler/testing.h"
#include "render/graphics_commands.h"
#include "render/nup_frame.h"
#include "render/output.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

constexpr const char16_t* kPrinter = u"Tessaline A3 Frame";

// Brings spaced hex into the same form as Out, so the spaces in the expected strings are only for
// reading.
std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

// The clip to the cell (0, 0, 2400, 3400), at 600 dpi.
const std::string kCellClip = "B6 00 00 00 B2 00 0D 48 09 60 00 00 ";
// Black pen, plain copy.
const std::string kPen = "A6 00 F0 F0 AD 00 10 4F ";
// The inner rectangle (100, 200, 2300, 3200) outlined: 3000 high, 2200 wide.
const std::string kInner = "DE 00 0B B8 08 98 00 64 00 C8 00 00";

// The fourth page of a sheet of four, in cell 0 (0, 0, 2400, 3400) with the cell
// offsets (100, 200), at 50 %, vector mode set up.
class NupFrameTest : public SamplePrinterTest {
protected:
    NupFrameTest() : SamplePrinterTest(kPrinter, SampleParts::Model) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        pdev_ = Init();
        ASSERT_NE(pdev_, nullptr);
        // Leaves a complete layout with no decoration asked for; the tests call Sheet again with
        // their own resolution and flags.
        Sheet(600, 0);
    }
    // Puts back every value the tests change, so it must come first in each case. Anything a test
    // sets itself, such as the zoom, the page count or AllBitmap, has to follow it or it is
    // overwritten.
    void Sheet(SHORT dpi, uint32_t flags2) {
        pdev_->dm.Public.dmPrintQuality = dpi;
        pdev_->dm.Public.dmOrientation = DMORIENT_PORTRAIT;
        pdev_->Cell.Zoom = 50;
        pdev_->Cell.PagesPerSheet = 4;
        pdev_->dm.Private.Flags &= ~devmode_flag::AllBitmap;
        // Bits 4 to 8 are cleared before the new ones are set, so the decoration of the previous
        // case is not added to this one.
        pdev_->dm.Private.Flags2 = (pdev_->dm.Private.Flags2 & ~0x1F0u) | flags2;
        pdev_->SheetStart.lOrientation = DMORIENT_PORTRAIT;
        pdev_->wSheetOrientation = DMORIENT_PORTRAIT;
        pdev_->arclCell[0] = {0, 0, 2400, 3400};
        pdev_->Cell.Index = 0;
        pdev_->Cell.Offset = {100, 200};
        pdev_->ptlOrigin = {0, 0};
        pdev_->cPages[0] = 7;
        // An empty clip differs from the cell, so the drawing has to send the clip command; that
        // is why the expected bytes begin with it.
        pdev_->Clip.rclClip = {0, 0, 0, 0};
        // Forgets what the printer is believed to hold. Without it, commands that the previous
        // case had already sent would be left out and the bytes would depend on the order of the
        // cases.
        ResetPrinterState(pdev_);
        pdev_->flMode &= ~mode_bit::CharacterMode;
        // A resolution other than zero means that vector mode is already set up, so its set-up
        // text does not appear in the output.
        pdev_->wVectorRes = static_cast<uint16_t>(dpi);
        pdev_->cCoordFactor = 1;
        // At 300 dpi coordinates are sent at twice their value; the mode bit and the factor have
        // to be set together.
        if (dpi == 300) {
            pdev_->flMode |= mode_bit::DoubledCoordinates;
            pdev_->cCoordFactor = 2;
        }
        Clear();
    }
    void Clear() {
        standin::spooler::ClearPort(kPrinter);
        // Output may sit in the port or still in the record's buffer, so both are emptied.
        ResetOutputBuffer(pdev_);
    }
    std::string Out() const {
        std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        // Bytes in the port were written before those still in the buffer, so the buffer goes last
        // to give the order in which they were produced.
        bytes.insert(bytes.end(), pdev_->ajOutBuf, pdev_->ajOutBuf + pdev_->cbOutBuf);
        return Hex(bytes);
    }

    PrinterPdev* pdev_ = nullptr;
};

TEST_F(NupFrameTest, FrameStyles) {
    struct Case {
        const char* name;
        SHORT dpi;
        uint32_t flags2;
        std::string bytes;
    };
    // The inner rectangle is the cell less the offsets on both sides: 2400 - 2 x 100 = 2200 wide
    // and 3400 - 2 x 200 = 3000 high. For dotted frames the AF value drops from 3 to 2 and 1 as
    // the resolution falls, but at 300 dpi, with doubled coordinates, it is 3 again.
    const std::vector<Case> cases = {
        {"solid", 600, devmode_flag2::BorderSolid,
         kCellClip + kPen + "A5 01 00 00 AF 00 00 01 AC 00 00 00 " + kInner},
        {"dashed", 600, devmode_flag2::BorderDashed,
         kCellClip + kPen + "A5 01 00 00 AF 00 00 01 AC 01 06 00 " + kInner},
        {"dotted at 600 dpi", 600, devmode_flag2::BorderDotted,
         kCellClip + kPen + "A5 01 00 00 AF 00 00 03 AC 02 02 00 " + kInner},
        {"dotted at 400 dpi", 400, devmode_flag2::BorderDotted,
         kCellClip + kPen + "A5 01 00 00 AF 00 00 02 AC 02 02 00 " + kInner},
        {"dotted at 240 dpi", 240, devmode_flag2::BorderDotted,
         kCellClip + kPen + "A5 01 00 00 AF 00 00 01 AC 02 02 00 " + kInner},
        {"the first style asked for wins", 600, devmode_flag2::BorderDashed | devmode_flag2::BorderDotted,
         kCellClip + kPen + "A5 01 00 00 AF 00 00 01 AC 01 06 00 " + kInner},
        {"a frame, not crop marks", 600, devmode_flag2::BorderSolid | devmode_flag2::CutMarks,
         kCellClip + kPen + "A5 01 00 00 AF 00 00 01 AC 00 00 00 " + kInner},
        // doubled: the clip 4800 x 6800, the rectangle 4400 x 6000 at (200, 400)
        {"dotted at 300 dpi", 300, devmode_flag2::BorderDotted,
         "B6 00 00 00 B2 00 1A 90 12 C0 00 00 " + kPen +
             "A5 01 00 00 AF 00 00 03 AC 02 02 00 DE 00 17 70 11 30 00 C8 01 90 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet(c.dpi, c.flags2);
        DrawNupFrame(pdev_);
        EXPECT_EQ(Out(), H(c.bytes));
    }
}

TEST_F(NupFrameTest, CropMarks) {
    struct Case {
        SHORT dpi;
        const char* marks;
    };
    // A mark is a tenth of an inch long, hence 60 dots at 600 dpi and 24 at 240. The far edges are
    // 2399 and 3399, the last dots inside the cell. The move takes a shorter form when one
    // coordinate fits in a byte: B6 3C 0D 47 is (60, 3399).
    const std::vector<Case> cases = {
        // 60 dots: (0, 60)-(0, 0)-(60, 0), (2339, 0)-(2399, 0)-(2399, 60), ...
        {600,
         "B6 00 00 3C E0 00 00 02 00 00 00 00 00 3C 00 00 "
         "B7 00 09 23 E0 00 00 02 09 5F 00 00 09 5F 00 3C "
         "B8 00 09 5F 00 00 0D 0B E0 00 00 02 09 5F 0D 47 09 23 0D 47 "
         "B6 3C 0D 47 E0 00 00 02 00 00 0D 47 00 00 0D 0B"},
        // 24 dots at 240 dpi
        {240,
         "B6 00 00 18 E0 00 00 02 00 00 00 00 00 18 00 00 "
         "B7 00 09 47 E0 00 00 02 09 5F 00 00 09 5F 00 18 "
         "B8 00 09 5F 00 00 0D 2F E0 00 00 02 09 5F 0D 47 09 47 0D 47 "
         "B6 18 0D 47 E0 00 00 02 00 00 0D 47 00 00 0D 2F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        Sheet(c.dpi, devmode_flag2::CutMarks);
        DrawNupFrame(pdev_);
        EXPECT_EQ(Out(), H(kCellClip + "AF 00 00 01 " + kPen + "AC 00 00 00 " + c.marks));
    }
}

TEST_F(NupFrameTest, CropMarksAt300DpiWithAndWithoutBitmapMode) {
    // 30 dots doubled: every mark starts, bends and ends at twice its 300-dpi place, also
    // in bitmap mode, where the move does not double by itself.
    const std::string expected =
        "B6 00 00 00 B2 00 1A 90 12 C0 00 00 AF 00 00 01 " + kPen + "AC 00 00 00 "
        "B6 00 00 3C E0 00 00 02 00 00 00 00 00 3C 00 00 "             // (0, 60) (0, 0) (60, 0)
        "B7 00 12 82 E0 00 00 02 12 BE 00 00 12 BE 00 3C "             // (4738, 0) (4798, 0) (4798, 60)
        "B8 00 12 BE 00 00 1A 52 E0 00 00 02 12 BE 1A 8E 12 82 1A 8E "  // (4798, 6738) ...
        "B6 3C 1A 8E E0 00 00 02 00 00 1A 8E 00 00 1A 52";             // (60, 6798) (0, 6798) (0, 6738)
    for (bool bitmap : {false, true}) {
        SCOPED_TRACE(bitmap ? "bitmap mode" : "vector");
        Sheet(300, devmode_flag2::CutMarks);
        // Sheet clears this bit, so it is set afterwards. Both modes are compared with the same
        // bytes, so a coordinate doubled twice, or not at all, fails in one of them.
        if (bitmap) pdev_->dm.Private.Flags |= devmode_flag::AllBitmap;
        DrawNupFrame(pdev_);
        EXPECT_EQ(Out(), H(expected));
    }
}

// The page-number commands before the move: code set, font, sizes, style, ROP, shade,
// escapement.
std::string NumberState(const char* size, const char* escapement) {
    // The size is sent twice, under C5 and C6, and the trailing space lets the move be appended
    // directly.
    return std::string("C2 00 00 02 CB 00 25 10 C5 00 ") + size + " C6 00 " + size +
           " C8 00 00 00 A6 00 C0 AA BD 00 10 00 C7 00 " + escapement + " ";
}

TEST_F(NupFrameTest, PageNumbers) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string bytes;
    };
    // The position is given in hex: 2200 / 2 - 11 + 100 = 1189 is 04 A5 and 3200 - 44 - 2 = 3154
    // is 0C 52. Each digit moves the start back by a quarter of the size, so two digits at size 44
    // begin at 1200 - 22 = 1178, 04 9A. After CD come the number of digits and two bytes for each.
    const std::vector<Case> cases = {
        // size 50 x 88 / 100 = 44; x = 2200 / 2 - 11 + 100, y = 3200 - 44 - 2
        {"under the page", [] {}, kCellClip + NumberState("00 2C", "00 00") + "B8 00 04 A5 00 00 0C 52 CD 01 00 37"},
        // 25 % gives 22: the floor is 34
        {"size floor at 25 %", [&] { pdev_->Cell.Zoom = 25; },
         kCellClip + NumberState("00 22", "00 00") + "B8 00 04 A8 00 00 0C 5C CD 01 00 37"},
        // escapement 90; x = 2300 - 44 - 2, y = 3000 / 2 + 200 + 11
        {"up the side of a turned page", [&] { pdev_->dm.Public.dmOrientation = DMORIENT_LANDSCAPE; },
         kCellClip + NumberState("00 2C", "00 5A") + "B8 00 08 CE 00 00 06 AF CD 01 00 37"},
        {"two digits", [&] { pdev_->cPages[0] = 12; },
         kCellClip + NumberState("00 2C", "00 00") + "B8 00 04 9A 00 00 0C 52 CD 02 00 31 00 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet(600, devmode_flag2::PageNumbers);
        // Runs after Sheet, which would otherwise put the zoom, orientation and page number back
        // to its own values.
        c.setup();
        DrawNupFrame(pdev_);
        EXPECT_EQ(Out(), H(c.bytes));
    }
}

TEST_F(NupFrameTest, PageNumberAt300DpiWithAndWithoutBitmapMode) {
    // f = 2: s / f = 22, s / f / 4 = 5; (1100 - 10 + 100, 3200 - 24) doubled by the move,
    // or by the page number itself when the move does not double (bitmap mode).
    const std::string clip = "B6 00 00 00 B2 00 1A 90 12 C0 00 00 ";
    // The halves are rounded down before doubling: 22 / 4 is 5, so x is 1190 and becomes 2380, 09
    // 4C. Doubling first would give a different place.
    const std::string expected =
        clip + NumberState("00 2C", "00 00") + "B8 00 09 4C 00 00 18 D0 CD 02 00 31 00 32";
    for (bool bitmap : {false, true}) {
        SCOPED_TRACE(bitmap ? "bitmap mode" : "vector");
        Sheet(300, devmode_flag2::PageNumbers);
        if (bitmap) pdev_->dm.Private.Flags |= devmode_flag::AllBitmap;
        pdev_->cPages[0] = 12;
        DrawNupFrame(pdev_);
        EXPECT_EQ(Out(), H(expected));
    }
}

TEST_F(NupFrameTest, FrameAndNumberTogetherAndAgain) {
    Sheet(600, devmode_flag2::BorderSolid | devmode_flag2::PageNumbers);
    DrawNupFrame(pdev_);
    EXPECT_EQ(Out(), H(kCellClip + kPen + "A5 01 00 00 AF 00 00 01 AC 00 00 00 " + kInner + " " +
                       "C2 00 00 02 CB 00 25 10 C5 00 00 2C C6 00 00 2C C8 00 00 00 A6 00 C0 AA BD 00 10 00 "
                       "C7 00 00 00 B8 00 04 A5 00 00 0C 52 CD 01 00 37"));
    // The next cell's decorations repeat no state the printer holds; the frame's pen
    // and ROP come back after the text ROP.
    Clear();
    // Sheet is not called here, because it would reset the remembered printer state that this
    // second drawing relies on.
    pdev_->cPages[0] = 8;
    DrawNupFrame(pdev_);
    // The first twelve characters of kPen are just the A6 command with its space. The clip, line
    // style and font commands are absent because their values have not changed.
    EXPECT_EQ(Out(), H(kPen.substr(0, 12) + kInner + " A6 00 C0 AA B8 00 04 A5 00 00 0C 52 CD 01 00 38"));
}

TEST_F(NupFrameTest, NothingAskedNothingDrawn) {
    Sheet(600, 0);
    // With zero here, any attempt to enter vector mode would write the set-up and change the
    // value, so the checks below would notice it even if nothing were drawn.
    pdev_->wVectorRes = 0;
    DrawNupFrame(pdev_);
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(pdev_->wVectorRes, 0);
}

TEST_F(NupFrameTest, SetsUpVectorModeFirstAndLeavesTheLayoutAsItWas) {
    Sheet(600, devmode_flag2::BorderSolid);
    // Zero and character mode together put the record in the state before any vector output, so
    // the set-up must be written first.
    pdev_->wVectorRes = 0;
    pdev_->flMode |= mode_bit::CharacterMode;
    DrawNupFrame(pdev_);
    const std::vector<BYTE> setup = {0x1C, 'Y'};
    const std::string text = "SU1,600,0;IP0,0,608,608;";
    // Only the beginning is compared, at two hex digits per byte; the frame bytes that follow are
    // covered by the style cases.
    EXPECT_EQ(Out().substr(0, 2 * (setup.size() + text.size())),
              Hex(setup) + Hex(std::vector<BYTE>(text.begin(), text.end())));
    EXPECT_EQ(pdev_->wVectorRes, 600);
    // The drawing must hand back the zoom and the pages per sheet as Sheet set them, because the
    // record is used again for the cells that follow.
    EXPECT_EQ(pdev_->Cell.Zoom, 50);
    EXPECT_EQ(pdev_->Cell.PagesPerSheet, 4);
    EXPECT_EQ(pdev_->fFrameDrawing, 0);
}

}  // namespace
