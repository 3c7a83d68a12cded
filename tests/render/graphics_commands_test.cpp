// The byte-coded graphics commands: each writer's bytes, the device transform (scale,
// cell, cell turn, origin, doubling), the printer-state caches that leave repeated
// state out, and the limits of the commands' fields.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/objects_testing.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "render/brushes.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "tests/render/sample_printer.h"
#include "tools/vtrx_decoder.h"

namespace {

using namespace render_test;

// The fixture's base opens this model, and ClearPort and PortBytes look the port up by the same
// name, so the three uses must agree or the tests would read another port's bytes.
constexpr const char16_t* kPrinter = u"Tessaline A3 Graphics";

// Hex digits of bytes written with spaces for reading, without them.
std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

// POINTFIX holds 28.4 fixed-point numbers, 16 units to the pixel: Fix(10, 20) is {160, 320}. Paths
// and clip paths take these, while MoveTo, the polylines and the polygons take whole pixels.
POINTFIX Fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// The engine's path records point at points they do not change.
POINTFIX* At(const std::vector<POINTFIX>& points, size_t first = 0) {
    // The result points into the vector's own storage, so the vector must outlive any PATHDATA
    // built on it and must not grow in the meantime.
    return const_cast<POINTFIX*>(points.data() + first);
}

// A device record in graphics mode at 600 dpi, scale 100, one page per sheet, no
// physical offset, a 4000 x 6000 page and fresh caches.
class GraphicsCommandsTest : public SamplePrinterTest {
protected:
    GraphicsCommandsTest() : SamplePrinterTest(kPrinter, SampleParts::Model) {}

    // A failed ASSERT in the base's SetUp leaves only that function. The wrapper stops this one
    // too, so Init is not called on a half-made printer.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        pdev_ = Init();
        ASSERT_NE(pdev_, nullptr);
        Neutral();
    }

    // Table tests call this before each case's own setup, because the setups change only some
    // fields: without it a case after TurnedPage would still be landscape and come out turned. The
    // cell rectangles in arclCell are left as they are; with one page per sheet and cell 0 they do
    // not take part until a setup asks for them.
    void Neutral(SHORT dpi = 600) {
        pdev_->dm.Public.dmPrintQuality = dpi;
        pdev_->dm.Public.dmOrientation = DMORIENT_PORTRAIT;
        pdev_->Cell.Zoom = 100;
        pdev_->Cell.PagesPerSheet = 1;
        pdev_->dm.Private.Flags &= ~(devmode_flag::AllBitmap | devmode_flag::EnlargePatterns);
        pdev_->SheetStart.lOrientation = DMORIENT_PORTRAIT;
        pdev_->ptlOrigin = {0, 0};
        pdev_->ptlPrintOrg = {0, 0};
        pdev_->sizlPrintable = {4000, 6000};
        pdev_->Cell.Offset = {0, 0};
        pdev_->dyBltAdjust = 0;
        pdev_->Cell.Index = 0;
        pdev_->fFrameDrawing = 0;
        // A zero rectangle stands for "no clip sent yet", so the next SetClipRect is not taken for
        // a repeat.
        pdev_->Clip.rclClip = {0, 0, 0, 0};
        // This also drops the doubling flag and sets the factor back to 1, so Doubled300 has to
        // run after Neutral, not before it.
        ResetPrinterState(pdev_);
        // Clearing CharacterMode puts the record in graphics mode without writing the switch.
        // PatternFill decides whether a mix is read as a pair of raster operations, so a leftover
        // bit would change how the next case's mix is understood.
        pdev_->flMode &= ~(mode_bit::CharacterMode | mode_bit::PatternFill);
        Clear();
    }
    // A 300-dpi printer driven in doubled units.
    void Doubled300() {
        // The flag and the factor belong together and both are set here by hand. Fresh saves and
        // restores the same pair around its reset.
        pdev_->dm.Public.dmPrintQuality = 300;
        pdev_->flMode |= mode_bit::DoubledCoordinates;
        pdev_->cCoordFactor = 2;
    }
    // Four pages per sheet at 50 %, the second cell current.
    void FourUpAtHalf() {
        // Cell 1 starts at x 2000, y 0 and the offset adds (10, 20), so a point already scaled to
        // 50 % moves by (2010, 20), or by (4020, 40) when the units are doubled.
        pdev_->Cell.Zoom = 50;
        pdev_->Cell.PagesPerSheet = 4;
        pdev_->arclCell[1] = {2000, 0, 4000, 3000};
        pdev_->Cell.Index = 1;
        pdev_->Cell.Offset = {10, 20};
    }
    // A landscape page on a sheet that started portrait, two pages per sheet.
    void TurnedPage(uint16_t zoom) {
        // The sheet stays portrait from Neutral while the page is landscape, and with more than
        // one page per sheet that makes the cell turn. Left 100, top 200 and bottom 3200 give the
        // two numbers seen in the expected points: left - top = -100 and left + bottom = 3300.
        pdev_->Cell.Zoom = zoom;
        pdev_->Cell.PagesPerSheet = 2;
        pdev_->dm.Public.dmOrientation = DMORIENT_LANDSCAPE;
        pdev_->arclCell[0] = {100, 200, 2100, 3200};
        pdev_->Cell.Index = 0;
        pdev_->Cell.Offset = {10, 20};
    }
    // Only output is dropped here; the printer-state caches stay. A test can therefore write
    // something, call Clear, write it again and see an empty string if the cache left it out.
    void Clear() {
        standin::spooler::ClearPort(kPrinter);
        ResetOutputBuffer(pdev_);
    }
    // Everything written since the last Clear: what reached the port, then the buffer.
    std::vector<BYTE> Bytes() const {
        // The buffer empties into the port, so the port's bytes are the older ones and must come
        // first to keep the stream in order.
        std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        bytes.insert(bytes.end(), pdev_->ajOutBuf, pdev_->ajOutBuf + pdev_->cbOutBuf);
        return bytes;
    }
    std::string Out() const { return Hex(Bytes()); }
    // The bytes of one writer call on a fresh state.
    std::string Fresh(const std::function<void()>& write) {
        // The reset forgets the doubling too, which only the vector set-up brings back.
        const uint32_t doubled = pdev_->flMode & mode_bit::DoubledCoordinates;
        const int8_t factor = pdev_->cCoordFactor;
        // The reset comes before Clear, so nothing it might write is counted as the writer's
        // output.
        ResetPrinterState(pdev_);
        pdev_->flMode |= doubled;
        pdev_->cCoordFactor = factor;
        // With the zero rectangle a clip call inside the writer goes out even when the call before
        // set the same rectangle.
        pdev_->Clip.rclClip = {0, 0, 0, 0};
        Clear();
        write();
        return Out();
    }

    PrinterPdev* pdev_ = nullptr;
};

// ---- moves ---------------------------------------------------------------------------

TEST_F(GraphicsCommandsTest, MoveTakesTheShortestForm) {
    struct Case {
        POINTL point;
        const char* bytes;
    };
    // B6 carries x in one byte and y in two, B7 carries y in one byte and then x in two, and B8
    // carries x in two bytes and y in four. When both would fit a byte, B6 is taken. The byte is
    // signed: -129 is one below its range, so it needs the two bytes FF 7F. 40000 is above 32767
    // and x has no wider field, so it is held at 7F FF, while y goes to 32 bits instead.
    const std::vector<Case> cases = {
        {{100, 5000}, "B6 64 13 88"},                   // x fits a byte
        {{5000, 100}, "B7 64 13 88"},                   // y fits a byte
        {{5000, 40000}, "B8 00 13 88 00 00 9C 40"},     // neither: y in 32 bits
        {{-1, -2}, "B6 FF FF FE"},                      // signed bytes
        {{-129, 5}, "B7 05 FF 7F"},
        {{-129, -40000}, "B8 00 FF 7F FF FF 63 C0"},
        {{40000, 10}, "B7 0A 7F FF"},                   // x held at the 16-bit field's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(Fresh([&] { MoveTo(pdev_, c.point); }), H(c.bytes));
    }
}

// The printer-side position is cached, so a move to where the printer already stands costs no
// bytes. Code that moves the printer by other means has to call ForgetCurrentPoint, or the next
// move is wrongly left out.
TEST_F(GraphicsCommandsTest, MoveToTheCurrentPointIsLeftOutUntilForgotten) {
    MoveTo(pdev_, {100, 5000});
    Clear();
    MoveTo(pdev_, {100, 5000});
    EXPECT_EQ(Out(), "");
    ForgetCurrentPoint(pdev_);
    MoveTo(pdev_, {100, 5000});
    EXPECT_EQ(Out(), H("B6 64 13 88"));
}

TEST_F(GraphicsCommandsTest, ModeSwitchesAndEjectsForgetThePoint) {
    struct Case {
        const char* name;
        std::function<void()> between;
        const char* bytes;
    };
    // The expected strings start with what the step itself writes, 1C 5A and 1C 59 for the two
    // mode switches and 0D 0C for the eject. The full move after it shows that the cached point
    // was dropped.
    const std::vector<Case> cases = {
        {"character and graphics mode", [&] { EnterCharacterMode(pdev_); EnterGraphicsMode(pdev_); },
         "1C 5A 1C 59 B6 64 13 88"},
        {"eject", [&] { EjectSheet(pdev_); }, "0D 0C B6 64 13 88"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveTo(pdev_, {100, 5000});
        // The first move only fills the cache. Its bytes are thrown away so that the comparison
        // starts at the step in between; in the second case that move may be empty anyway, since
        // the same point is still current.
        Clear();
        c.between();
        MoveTo(pdev_, {100, 5000});
        EXPECT_EQ(Out(), H(c.bytes));
    }
}

TEST_F(GraphicsCommandsTest, MoveAppliesTheDeviceTransform) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        POINTL point;
        const char* bytes;
    };
    // The steps run in a fixed order: double, scale, add the cell, turn. Swapping scale and cell
    // would scale the cell's position as well, and turning before the cell is added would use the
    // wrong corner. The blt shift is added to x, 100 + 5 = 105 = 0x69, and leaves y alone. Bitmap
    // mode still scales, (100, 50) to (50, 25), but skips the doubling and the cell.
    const std::vector<Case> cases = {
        {"doubled at 300 dpi", [&] { Doubled300(); }, {50, 60}, "B6 64 00 78"},
        {"physical origin", [&] { pdev_->ptlOrigin = {7, -3}; }, {100, 5000}, "B6 6B 13 85"},
        {"scale 50, one page", [&] { pdev_->Cell.Zoom = 50; }, {100, 5000}, "B6 32 09 C4"},
        // (50 + 2000 + 10, 2500 + 0 + 20)
        {"scale 50, second of four cells", [&] { FourUpAtHalf(); }, {100, 5000}, "B8 00 08 0C 00 00 09 D8"},
        {"scale 100 adds no cell", [&] { FourUpAtHalf(); pdev_->Cell.Zoom = 100; }, {100, 5000},
         "B6 64 13 88"},
        // doubled (200, 100), scaled (100, 50), cell offset x 2: (100 + 4020, 50 + 40)
        {"cell offset times the factor", [&] { Doubled300(); FourUpAtHalf(); }, {100, 50}, "B7 5A 10 18"},
        // bitmap mode: neither doubled nor moved into the cell
        {"bitmap mode", [&] { Doubled300(); FourUpAtHalf(); pdev_->dm.Private.Flags |= devmode_flag::AllBitmap; },
         {100, 50}, "B6 32 00 19"},
        {"blt shift", [&] { pdev_->dyBltAdjust = 5; }, {100, 5000}, "B6 69 13 88"},
        // scaled (200, 300) + (110, 220) = (310, 520), turned: (520 - 100, 3300 - 310)
        {"turned page at 50 %", [&] { TurnedPage(50); }, {400, 600}, "B8 00 01 A4 00 00 0B AE"},
        // turned without a cell offset: (600 - 100, 3300 - 400)
        {"turned page at 100 %", [&] { TurnedPage(100); }, {400, 600}, "B8 00 01 F4 00 00 0B 54"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neutral runs first and the setup second, since Neutral would otherwise wipe what the
        // setup has just set.
        Neutral();
        c.setup();
        EXPECT_EQ(Fresh([&] { MoveTo(pdev_, c.point); }), H(c.bytes));
    }
}

TEST_F(GraphicsCommandsTest, PointsAreTransformedIntoSixteenBitFields) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        POINTL point;
        const char* bytes;
    };
    // WritePoint writes two 16-bit fields with no command byte before them, so it serves as the
    // tail of other commands. There is no wider form to fall back on: both values are held between
    // -32768 and 32767. It does not double: the caller's (200, 100) is scaled to (100, 50), then
    // (4020, 40) is added, giving 4120 = 0x1018 and 90 = 0x5A.
    const std::vector<Case> cases = {
        {"plain", [] {}, {100, 5000}, "00 64 13 88"},
        {"negative", [] {}, {-1, -300}, "FF FF FE D4"},
        {"held at the field's ends", [] {}, {40000, -40000}, "7F FF 80 00"},
        {"turned page at 50 %", [&] { TurnedPage(50); }, {400, 600}, "01 A4 0B AE"},
        // the caller has doubled already; the cell offset is times the factor
        {"second cell, doubled", [&] { Doubled300(); FourUpAtHalf(); }, {200, 100}, "10 18 00 5A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        c.setup();
        EXPECT_EQ(Fresh([&] { WritePoint(pdev_, c.point.x, c.point.y); }), H(c.bytes));
    }
}

// ---- the turn of a page in its cell -----------------------------------------------------

TEST_F(GraphicsCommandsTest, RotateDevicePointByCode) {
    struct Case {
        uint32_t code;
        int8_t factor;
        POINTL expected;
    };
    // The code picks the direction of the turn. For code 0 the point (400, 600) becomes x = 600 +
    // (100 - 200) = 500 and y = (100 + 3200) - 400 = 2900. For code 1 it becomes x = 3000 - 600 =
    // 2400 and y = 400. With factor 2 only the cell's edges are doubled, because the point is
    // expected to be in doubled units already: 600 - 200 = 400 and 6600 - 400 = 6200.
    const std::vector<Case> cases = {
        {0, 1, {500, 2900}},   // (y + (left - top), (left + bottom) - x)
        {1, 1, {2400, 400}},   // ((bottom - top) - y, x)
        {0, 2, {400, 6200}},   // the cell times the factor
        {1, 2, {5400, 400}},
        {7, 1, {400, 600}},    // no other turn
    };
    // Neutral left the cell index at 0, so this is the cell the turn reads.
    pdev_->arclCell[0] = {100, 200, 2100, 3200};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << ", factor " << int{c.factor});
        pdev_->cCoordFactor = c.factor;
        // The point is changed in place, so each case needs its own copy of the start value.
        POINTL point{400, 600};
        RotateDevicePoint(pdev_, c.code, &point);
        EXPECT_EQ(point.x, c.expected.x);
        EXPECT_EQ(point.y, c.expected.y);
    }
}

TEST_F(GraphicsCommandsTest, CellsTurnOnlyForAPageAcrossItsSheet) {
    struct Case {
        uint16_t pages;
        LONG sheet;
        SHORT page;
        bool bitmap;
        bool turned;
    };
    // Three conditions must hold together: more than one page per sheet, a page orientation
    // different from the sheet's, and no bitmap mode. Each false row breaks one of them. The last
    // row has the sheet landscape and the page portrait, so the difference counts in both
    // directions.
    const std::vector<Case> cases = {
        {1, DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE, false, false},
        {2, DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE, false, true},
        {2, DMORIENT_PORTRAIT, DMORIENT_PORTRAIT, false, false},
        {2, DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE, true, false},
        {4, DMORIENT_LANDSCAPE, DMORIENT_PORTRAIT, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pages << " pages, sheet " << c.sheet << ", page " << c.page
                                          << (c.bitmap ? ", bitmap" : ""));
        pdev_->Cell.PagesPerSheet = c.pages;
        pdev_->SheetStart.lOrientation = c.sheet;
        pdev_->dm.Public.dmOrientation = c.page;
        // The flag is set or cleared for each case because this loop does not call Neutral, and
        // the bitmap row would otherwise carry over into the row after it.
        if (c.bitmap) {
            pdev_->dm.Private.Flags |= devmode_flag::AllBitmap;
        } else {
            pdev_->dm.Private.Flags &= ~devmode_flag::AllBitmap;
        }
        EXPECT_EQ(HasRotatedCells(pdev_), c.turned);
    }
}

TEST_F(GraphicsCommandsTest, RotatedAnglesWrapAt360) {
    struct Case {
        uint32_t code;
        int32_t angle;
        const char* bytes;
    };
    // Code 0 adds 90 degrees and code 1 adds 270, then a sum of 360 or more is brought back by
    // 360. One subtraction is enough because the angle is first reduced to 0..359: -90 becomes
    // 270, and 270 + 90 = 360 gives 0.
    const std::vector<Case> cases = {
        {0, 0, "00 5A"},    // 90
        {0, 300, "00 1E"},  // 390 - 360 = 30
        {0, 270, "00 00"},
        {1, 0, "01 0E"},    // 270
        {1, 100, "00 0A"},  // 370 - 360
        {0, -90, "00 00"},  // an angle outside 0..359 is taken modulo 360 first
        {0, 1000, "00 0A"}, // 280 + 90 - 360
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << ", angle " << c.angle);
        EXPECT_EQ(Fresh([&] { WriteRotatedAngle(pdev_, c.code, c.angle); }), H(c.bytes));
    }
}

TEST_F(GraphicsCommandsTest, SwapLongsAndBigEndianNumbers) {
    // One value is negative so that the exchange is seen to keep the sign.
    LONG a = 1;
    LONG b = -7;
    SwapLongs(&a, &b);
    EXPECT_EQ(a, -7);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(Fresh([&] {
                  // A value wider than the field loses its high half: 0x12345678 goes out as 56
                  // 78. Callers that need a limit have to apply it before writing.
                  WriteU16BE(pdev_, 0x12345678);
                  WriteU32BE(pdev_, 0x89ABCDEF);
              }),
              H("56 78 89 AB CD EF"));
}

// ---- raster operation and pen ---------------------------------------------------------------

TEST_F(GraphicsCommandsTest, RopCodeIsTheBitReversedComplement) {
    // The printer numbers the rows of the truth table the other way round and inverted. 0x01
    // reversed is 0x80, and its complement is 0x7F. 0x66 reads the same in both directions, so
    // only the complement shows: 0x99. Codes such as 0xF0 and 0xCC map to themselves.
    const std::vector<std::pair<uint32_t, uint8_t>> cases = {
        {0x66, 0x99}, {0xF0, 0xF0}, {0xAA, 0xAA}, {0x00, 0xFF}, {0xFF, 0x00}, {0xCC, 0xCC}, {0x01, 0x7F}, {0x80, 0xFE},
    };
    for (const auto& [rop, code] : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << rop);
        EXPECT_EQ(PrinterRopCode(rop), code);
    }
    // The code is sent twice, once for the foreground and once for the background. SetRop gives
    // both the same value; the pen and hatch writers can make them differ.
    EXPECT_EQ(Fresh([&] { SetRop(pdev_, 0x66); }), H("A6 00 99 99"));
    Clear();
    SetRop(pdev_, 0x66);
    EXPECT_EQ(Out(), "");
}

TEST_F(GraphicsCommandsTest, MixCodesByTable) {
    // Entry i belongs to mix i + 1, since the Windows mixes run from 1 to 16. Mix 13, copy pen, is
    // 0xF0; mix 11, which leaves the destination alone, is 0xAA; mix 6, which inverts it, is 0x55.
    const uint8_t expected[16] = {0xFF, 0x5F, 0xAF, 0x0F, 0xF5, 0x55, 0xA5, 0x05,
                                  0xFA, 0x5A, 0xAA, 0x0A, 0xF0, 0x50, 0xA0, 0x00};
    for (uint32_t mix = 1; mix <= 16; ++mix) EXPECT_EQ(MixRopCode(mix), expected[mix - 1]) << mix;
    // Mixes outside 1..16 are treated as copy pen, so the table is not read past its ends.
    EXPECT_EQ(MixRopCode(0), 0xF0);
    EXPECT_EQ(MixRopCode(17), 0xF0);
}

TEST_F(GraphicsCommandsTest, GrayLevels) {
    // The colour is in COLORREF order, with red in the low byte. Levels run from 0 to 63 and the
    // fraction is cut, not rounded: 76 x 63 / 255 = 18.77 gives 18. Mid gray 0x80 gives 31.
    const std::vector<std::pair<ULONG, uint32_t>> cases = {
        {0x000000, 0},  {0xFFFFFF, 63}, {0x0000FF, 18},  // red: 76 x 63 / 255
        {0x00FF00, 37},                                   // green: 150 x 63 / 255
        {0xFF0000, 6},                                    // blue: 28 x 63 / 255
        {0x808080, 31}, {0xFF000000, 0},                  // the high byte is not a colour
    };
    for (const auto& [colour, gray] : cases) EXPECT_EQ(RgbToGray(colour), gray) << std::hex << colour;
}

TEST_F(GraphicsCommandsTest, PenGrayAndItsRop) {
    struct Case {
        ULONG colour;
        MIX mix;
        const char* bytes;
    };
    // The shade byte is the gray level plus 0x10: level 0 is 10, level 31 is 2F and level 63 is
    // 4F. The mix's low byte is the foreground and its high byte the background. Equal mixes are
    // taken as they are, and copy pen over transparent, 0x0B0D, gives the pair F0 AA. A refused
    // mix writes nothing, not even the shade, so the pen stays as it was.
    const std::vector<Case> cases = {
        {0x000000, 0x0D0D, "AD 00 10 4F A6 00 F0 F0"},
        {0x000000, 0x0B0D, "AD 00 10 4F A6 00 F0 AA"},  // copy pen over a transparent background
        {0xFFFFFF, 0x1010, "AD 00 4F 4F A6 00 00 00"},
        {0x808080, 0x0606, "AD 00 2F 4F A6 00 55 55"},  // gray 31
        {0x000000, 0x0B0B, "AD 00 10 4F A6 00 AA AA"},
        {0x000000, 0x0B05, ""},                         // not pen over transparent: refused
        {0x000000, 0x0D0B, ""},                         // mixes differ, background not transparent
        {0x000000, 0x1111, ""},                         // no such mix
        {0x000000, 0x0000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour << " mix " << c.mix);
        EXPECT_EQ(Fresh([&] { SetPenGray(pdev_, c.colour, c.mix); }), H(c.bytes));
    }
    // Repeated state is left out, a changed colour sends only the shade.
    Fresh([&] { SetPenGray(pdev_, 0, 0x0D0D); });
    Clear();
    SetPenGray(pdev_, 0, 0x0D0D);
    EXPECT_EQ(Out(), "");
    // The raster pair is unchanged here, so its A6 command stays out and the four bytes of the
    // shade are the whole output.
    SetPenGray(pdev_, 0xFFFFFF, 0x0D0D);
    EXPECT_EQ(Out(), H("AD 00 4F 4F"));
}

TEST_F(GraphicsCommandsTest, PenWidthLimitsAndScale) {
    struct Case {
        SHORT dpi;
        uint16_t zoom;
        int64_t width;
        const char* bytes;
    };
    // The width is held between 1 and a limit: twice the resolution at 600, 400 and 240 dpi, while
    // 300 and 200 dpi share the limits of 600 and 400. The limit comes first and the scale second.
    // 2000 is therefore held to 1200 and halved to 600 = 0x0258, and at 400 % the 1200 may grow to
    // 4800 = 0x12C0. The lower bound applies again after the scale, because a width of 1 at 50 %
    // would otherwise be sent as 0.
    const std::vector<Case> cases = {
        {600, 100, 2000, "AF 00 04 B0"},  // held at 1200
        {600, 100, 0, "AF 00 00 01"},
        {600, 100, -5, "AF 00 00 01"},
        {300, 100, 1300, "AF 00 04 B0"},
        {400, 100, 900, "AF 00 03 20"},   // held at 800
        {200, 100, 900, "AF 00 03 20"},
        {240, 100, 500, "AF 00 01 E0"},   // held at 480
        {600, 50, 2000, "AF 00 02 58"},   // the limit before the scale
        {600, 50, 1, "AF 00 00 01"},      // scaled to 0, sent as 1
        {600, 400, 1200, "AF 00 12 C0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " at " << c.dpi << " dpi, " << c.zoom << " %");
        Neutral(c.dpi);
        pdev_->Cell.Zoom = c.zoom;
        EXPECT_EQ(Fresh([&] { SetPenWidth(pdev_, c.width); }), H(c.bytes));
    }
    // The loop's last case left 600 dpi and 400 % in place with width 1200, so this is the same
    // request again and the cache must swallow it.
    Clear();
    SetPenWidth(pdev_, 1200);
    EXPECT_EQ(Out(), "");
}

TEST_F(GraphicsCommandsTest, LineStylesAndJoins) {
    EXPECT_EQ(Fresh([&] { SetLineStyleKind(pdev_, 0, 0, 0); }), H("AC 00 00 00"));
    Clear();
    // The first call repeats the style already set and the third repeats the second, so one
    // command remains out of three.
    SetLineStyleKind(pdev_, 0, 0, 0);
    SetLineStyleKind(pdev_, 1, 6, 0);
    SetLineStyleKind(pdev_, 1, 6, 0);
    EXPECT_EQ(Out(), H("AC 01 06 00"));

    // Dash lengths are sent as 32-bit big-endian numbers: 4800 is 00 00 12 C0. The definition AB
    // carries the count and the lengths, and the AC command after it selects the defined style
    // with the two last arguments, 3 and 0.
    const uint32_t lengths[2] = {4800, 2400};
    EXPECT_EQ(Fresh([&] { SetDefinedLineStyle(pdev_, lengths, 2, 3, 0); }),
              H("AB 10 02 00 00 00 12 C0 00 00 09 60 AC 10 03 00"));
    Clear();
    SetDefinedLineStyle(pdev_, lengths, 2, 3, 0);
    EXPECT_EQ(Out(), "");
    // Choosing a plain style after a defined one must be sent, so the cached selection has to
    // follow SetDefinedLineStyle as well as SetLineStyleKind.
    SetLineStyleKind(pdev_, 0, 0, 0);
    EXPECT_EQ(Out(), H("AC 00 00 00"));

    // The second argument goes out as a 16-bit number after the join and cap byte, so 0x0040
    // becomes 00 40.
    EXPECT_EQ(Fresh([&] { SetJoinCap(pdev_, 0x22, 0x0040); }), H("B0 22 00 40"));
    Clear();
    SetJoinCap(pdev_, 0x22, 0x0040);
    EXPECT_EQ(Out(), "");
}

TEST_F(GraphicsCommandsTest, LineAttributes) {
    namespace eng = standin::engine;
    // The style arrays the line attributes point at.
    std::deque<std::vector<FLOAT_LONG>> styles;
    // The attributes hold only a pointer to the style, so the array is moved into the outer list,
    // which lives until the end of the test. The count and pointer are read from the stored copy,
    // since the parameter is gone when the lambda returns.
    const auto withStyle = [&](LINEATTRS a, std::vector<FLOAT_LONG> style) {
        styles.push_back(std::move(style));
        a.cstyle = static_cast<ULONG>(styles.back().size());
        a.pstyle = styles.back().empty() ? nullptr : styles.back().data();
        return a;
    };
    // Cosmetic lines use the integer members of the engine's FLOAT_LONG unions for both width and
    // style. Filling the float members instead would put the float's bit pattern where a small
    // count is expected.
    const auto cosmetic = [&](LONG width, const std::vector<LONG>& style, FLONG extra = 0, ULONG join = JOIN_ROUND,
                              ULONG cap = ENDCAP_ROUND) {
        LINEATTRS a{};
        a.fl = extra;
        a.iJoin = join;
        a.iEndCap = cap;
        a.elWidth.l = width;
        a.eMiterLimit = 10.0f;
        std::vector<FLOAT_LONG> entries;
        for (LONG l : style) entries.push_back(FLOAT_LONG{.l = l});
        return withStyle(a, entries);
    };
    // Geometric lines carry LA_GEOMETRIC and use the float members for width, dashes and the
    // style's starting phase. The flag tells the reader which side of the union is valid, so the
    // two must be set together.
    const auto geometric = [&](FLOATL width, ULONG join, ULONG cap, FLOATL miter,
                               const std::vector<FLOATL>& style = {}, FLOATL state = 0.0f) {
        LINEATTRS a{};
        a.fl = LA_GEOMETRIC;
        a.iJoin = join;
        a.iEndCap = cap;
        a.elWidth.e = width;
        a.eMiterLimit = miter;
        a.elStyleState.e = state;
        std::vector<FLOAT_LONG> entries;
        for (FLOATL e : style) entries.push_back(FLOAT_LONG{.e = e});
        return withStyle(a, entries);
    };
    struct Case {
        const char* name;
        SHORT dpi;
        LINEATTRS attrs;
        XFORML matrix;
        bool withTransform;
        const char* bytes;
    };
    const XFORML identity = eng::IdentityXform();
    // Each result lists join, cap and miter first, then the width, then the style. Only geometric
    // widths are doubled at 300 and 200 dpi: 10 becomes 20 = 0x14, while the cosmetic width stays
    // 1. Under a transform the width is scaled in hundredths and rounded, (10 x 250 + 50) / 100 =
    // 25 = 0x19. A width of 0.5 counts as 1 before the scale, so scale 2 gives 2. The dash lengths
    // of the scaled geometric style stay at 10 x 256 = 0x0A00; the scale goes into the factor 5
    // instead.
    const std::vector<Case> cases = {
        {"cosmetic, round", 600, cosmetic(1, {}), identity, false, "B0 00 00 00 AF 00 00 01 AC 00 00 00"},
        {"bevel, square cap", 600, cosmetic(1, {}, 0, JOIN_BEVEL, ENDCAP_SQUARE), identity, false,
         "B0 11 00 00 AF 00 00 01 AC 00 00 00"},
        // miter 10: 2560 >> 9 = 5; the width's fraction is cut
        {"miter, flat cap", 600, geometric(10.7f, JOIN_MITER, ENDCAP_BUTT, 10.0f), identity, true,
         "B0 22 00 05 AF 00 00 0A AC 00 00 00"},
        {"miter limit below 1", 600, geometric(1.0f, JOIN_MITER, ENDCAP_BUTT, 0.5f), identity, true,
         "B0 22 00 01 AF 00 00 01 AC 00 00 00"},
        {"geometric doubled at 300 dpi", 300, geometric(10.0f, JOIN_ROUND, ENDCAP_ROUND, 10.0f), identity, true,
         "B0 00 00 00 AF 00 00 14 AC 00 00 00"},
        {"geometric doubled at 200 dpi", 200, geometric(10.0f, JOIN_ROUND, ENDCAP_ROUND, 10.0f), identity, true,
         "B0 00 00 00 AF 00 00 14 AC 00 00 00"},
        // (10 x 250 + 50) / 100
        {"scaled 2.5", 600, geometric(10.0f, JOIN_ROUND, ENDCAP_ROUND, 10.0f), eng::ScaleXform(2.5f, 2.5f), true,
         "B0 00 00 00 AF 00 00 19 AC 00 00 00"},
        // the length of the turned unit vector, not its x part 0
        {"turned 90 degrees", 600, geometric(10.0f, JOIN_ROUND, ENDCAP_ROUND, 10.0f), eng::RotationXform(90), true,
         "B0 00 00 00 AF 00 00 0A AC 00 00 00"},
        {"mirrored", 600, geometric(10.0f, JOIN_ROUND, ENDCAP_ROUND, 10.0f), eng::MirrorXform(true), true,
         "B0 00 00 00 AF 00 00 0A AC 00 00 00"},
        {"thin under a transform", 600, geometric(0.5f, JOIN_ROUND, ENDCAP_ROUND, 10.0f), eng::ScaleXform(2, 2), true,
         "B0 00 00 00 AF 00 00 02 AC 00 00 00"},
        {"alternate pixels", 600, cosmetic(1, {1, 1}, LA_ALTERNATE), identity, false,
         "B0 00 00 00 AF 00 00 01 AC 01 06 00"},
        // 3 x 24 x 256 and 1 x 24 x 256; k = 24576 / 2100
        {"cosmetic style", 600, cosmetic(1, {3, 1}, LA_STYLED), identity, false,
         "B0 00 00 00 AF 00 00 01 AB 10 02 00 00 00 48 00 00 00 18 00 AC 10 0B 00"},
        // 3 x 12 x 256 x 2; k = 24576 / 2100
        {"cosmetic style at 300 dpi", 300, cosmetic(1, {3, 1}, LA_STYLED), identity, false,
         "B0 00 00 00 AF 00 00 01 AB 10 02 00 00 00 48 00 00 00 18 00 AC 10 0B 00"},
        // 2560 and 1280; k = ((3840 x 250 / 21000) + 5) / 10; phase 2.6 + 0.5
        {"geometric style, scaled", 600, geometric(1.0f, JOIN_ROUND, ENDCAP_ROUND, 10.0f, {10.0f, 5.0f}, 2.6f),
         eng::ScaleXform(2.5f, 2.5f), true,
         "B0 00 00 00 AF 00 00 03 AB 10 02 00 00 00 0A 00 00 00 05 00 AC 10 05 03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral(c.dpi);
        // A copy is needed because SetLineAttributes writes a raised miter limit back into the
        // attributes it is given, and the table row is const.
        LINEATTRS attrs = c.attrs;
        // Without a transform the pointer is null, which the cosmetic cases use. The owner frees
        // the object at the end of each round.
        eng::Owned<XFORMOBJ> xform(c.withTransform ? eng::MakeTransform(c.matrix) : nullptr);
        EXPECT_EQ(Fresh([&] { EXPECT_TRUE(SetLineAttributes(pdev_, &attrs, xform.get())); }), H(c.bytes));
        // A miter limit below 1 is raised to 1 in the caller's structure, not just in the bytes
        // sent.
        if (c.attrs.eMiterLimit < 1.0f) {
            EXPECT_EQ(attrs.eMiterLimit, 1.0f);
        }
        // The matrix is kept in the device record as well. Its first element is compared as a
        // sample.
        if (c.withTransform) {
            EXPECT_EQ(pdev_->Text.xformLine[0], c.matrix.eM11);
        }
    }
    EXPECT_FALSE(SetLineAttributes(pdev_, nullptr, nullptr));
}

TEST_F(GraphicsCommandsTest, LongLineStylesAreSentEveryTimeWithinTheCountByte) {
    std::vector<uint32_t> lengths(300);
    // Values from 256 up use more than one byte and have neighbouring low bytes, so a shifted or
    // shortened list shows up in the check of the last entry.
    for (uint32_t i = 0; i < lengths.size(); ++i) lengths[i] = 256 + i;
    struct Case {
        uint32_t count;
        bool cachedAgain;
    };
    // These counts lie on either side of two limits. Up to 30 lengths are remembered and compared,
    // so a repeat is left out; from 31 on the style is sent each time. The count field is a single
    // byte, so 300 lengths are cut to 255.
    for (const Case& c : {Case{30, true}, Case{31, false}, Case{300, false}}) {
        SCOPED_TRACE(c.count);
        const uint32_t sent = c.count < 255 ? c.count : 255;
        const std::vector<BYTE> first = HexBytes(Fresh([&] { SetDefinedLineStyle(pdev_, lengths.data(), c.count, 1, 0); }));
        // Four bytes of definition header, four for each length and four for the selection: 30
        // lengths give 128 bytes and 300 give 4 + 1020 + 4 = 1028.
        ASSERT_EQ(first.size(), 4u + 4u * sent + 4u);
        EXPECT_EQ(first[2], sent);
        // The last length sent, then the selection.
        EXPECT_EQ(first[4 + 4 * (sent - 1) + 3], static_cast<BYTE>(lengths[sent - 1]));
        EXPECT_EQ(first[4 + 4 * sent], 0xAC);
        Clear();
        SetDefinedLineStyle(pdev_, lengths.data(), c.count, 1, 0);
        EXPECT_EQ(Bytes().empty(), c.cachedAgain);
    }
}

// ---- fill states and brushes -------------------------------------------------------------

// A realised brush as the library's brush realisation stores it: an 8 x 8 pattern of
// one bit per pixel (rows of 4 bytes) or none for a hatch, then the colour table.
std::vector<uint32_t> MakeBrush(uint32_t hatch, uint32_t format, bool topDown, const std::vector<BYTE>& rows,
                                const std::vector<ULONG>& colours, uint32_t width = 8) {
    // Sizes are counted in 32-bit words here. Using a vector of words also gives the brush
    // structure at its start the alignment it needs, which a byte vector would not promise.
    const uint32_t header = sizeof(RealizedBrush) / 4;
    std::vector<uint32_t> words(header + rows.size() + colours.size());
    auto* brush = reinterpret_cast<RealizedBrush*>(words.data());
    brush->cx = width;
    // The height follows from the number of rows, so a caller makes a four-row brush simply by
    // passing four bytes.
    brush->cy = static_cast<uint32_t>(rows.size());
    brush->iFormat = format;
    brush->flBitmap = topDown ? BMF_TOPDOWN : 0;
    brush->cColors = static_cast<uint32_t>(colours.size());
    // The offset of the colours is in bytes from the start of the brush, hence the times 4. With
    // eight rows the table starts 32 bytes after the header.
    brush->offColors = static_cast<uint32_t>((header + rows.size()) * 4);
    brush->iHatch = hatch;
    // Each row fills a whole word, as bitmap rows are padded to four bytes. On a little-endian
    // machine the low byte is the first one in memory, so the pattern byte lands where the
    // leftmost pixels are read.
    for (size_t i = 0; i < rows.size(); ++i) words[header + i] = rows[i];  // first byte of the row
    for (size_t i = 0; i < colours.size(); ++i) words[header + rows.size() + i] = colours[i];
    return words;
}

// The view is good only while the word vector lives. A temporary returned by MakeBrush has to be
// kept in a variable before this is called on it.
const RealizedBrush* AsBrush(const std::vector<uint32_t>& words) {
    return reinterpret_cast<const RealizedBrush*>(words.data());
}

// One pixel per row, one column further right each time. The pattern differs from its own
// upside-down and turned forms, so a wrong row order or a missed turn changes the bytes.
const std::vector<BYTE> kDiagonal = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
const std::vector<ULONG> kBlackOnWhite = {0x000000, 0xFFFFFF};

TEST_F(GraphicsCommandsTest, SolidAndHatchBrushes) {
    const auto hatch = [](uint32_t style) { return MakeBrush(style, 0, false, {}, kBlackOnWhite); };
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::vector<uint32_t> brush;  // empty: a solid colour
        ULONG colour;
        MIX mix;
        const char* bytes;
    };
    // The fill kind is the hatch number plus 2, from 02 for hatch 0 to 06 for hatch 4, and 01 is
    // solid. On a turned page hatch 0 takes the kind of hatch 1 and hatch 2 that of hatch 3, while
    // the cross looks the same either way. A solid fill has no background, so 0x0B0D gives F0 F0;
    // a hatch under the same mix keeps its gaps clear with AA. With PatternFill set, the two bytes
    // of the mix are raster operations, so 0xAAF0 is converted by the bit reversal instead of the
    // mix table.
    const std::vector<Case> cases = {
        {"solid black", [] {}, {}, 0x000000, 0x0D0D, "A5 01 10 00 A6 00 F0 F0"},
        {"solid, both mixes 6", [] {}, {}, 0x000000, 0x0606, "A5 01 10 00 A6 00 55 55"},
        {"solid, mixes differ", [] {}, {}, 0xFFFFFF, 0x0B0D, "A5 01 4F 00 A6 00 F0 F0"},
        {"style 6 takes the second colour", [] {}, MakeBrush(6, 0, false, {}, {0xFFFFFF, 0x000000}), 0xFFFFFF,
         0x0D0D, "A5 01 10 00 A6 00 F0 F0"},
        // shade1 from the second colour (white), shade2 from the first (black)
        {"forward diagonal", [] {}, hatch(2), 0, 0x0D0D, "A5 04 4F 10 A6 00 F0 F0"},
        {"hatch over transparent", [] {}, hatch(2), 0, 0x0B0D, "A5 04 4F 10 A6 00 F0 AA"},
        {"hatch, other mix", [] {}, hatch(0), 0, 0x0D06, "A5 02 4F 10 A6 00 F0 F0"},
        {"turned page: diagonals change", [&] { TurnedPage(100); }, hatch(2), 0, 0x0D0D, "A5 05 4F 10 A6 00 F0 F0"},
        {"turned page: horizontal is vertical", [&] { TurnedPage(100); }, hatch(0), 0, 0x0D0D,
         "A5 03 4F 10 A6 00 F0 F0"},
        {"turned page: cross stays", [&] { TurnedPage(100); }, hatch(4), 0, 0x0D0D, "A5 06 4F 10 A6 00 F0 F0"},
        {"pattern-ROP hatch", [&] { pdev_->flMode |= mode_bit::PatternFill; }, hatch(1), 0, 0xAAF0,
         "A5 03 4F 10 A6 00 F0 AA"},
        {"hatch without colours: black on white", [] {}, MakeBrush(3, 0, false, {}, {}), 0, 0x0D0D,
         "A5 05 4F 10 A6 00 F0 F0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        c.setup();
        const RealizedBrush* brush = c.brush.empty() ? nullptr : AsBrush(c.brush);
        EXPECT_EQ(Fresh([&] { EXPECT_TRUE(RealizeBrushPattern(pdev_, c.colour, brush, c.mix)); }), H(c.bytes));
        // The second call leaves the bytes empty only if kind, shades and raster pair are each
        // remembered from the first.
        Clear();
        RealizeBrushPattern(pdev_, c.colour, brush, c.mix);
        EXPECT_EQ(Out(), "") << "the same brush again";
    }
}

TEST_F(GraphicsCommandsTest, OneBitPatterns) {
    std::vector<BYTE> reversed(kDiagonal.rbegin(), kDiagonal.rend());
    struct Case {
        const char* name;
        std::function<void()> setup;
        bool topDown;
        const char* bytes;
    };
    // The rows go out complemented, 0x80 as 7F, followed by the selection of pattern 1 and the two
    // shades, each with its raster code. The second byte of A0 carries the enlargement: 20 at 600
    // dpi, 10 at 400, and nothing at 240 even with the flag set. In the pattern-ROP case 0x66
    // becomes 99.
    const std::vector<Case> cases = {
        {"top-down rows, first bytes complemented", [] {}, true,
         "A0 00 01 00 7F BF DF EF F7 FB FD FE A4 00 01 00 A2 F0 00 10 A3 F0 00 4F"},
        {"bottom-up rows are taken from the last", [] {}, false,
         "A0 00 01 00 FE FD FB F7 EF DF BF 7F A4 00 01 00 A2 F0 00 10 A3 F0 00 4F"},
        {"enlarged at 600 dpi", [&] { pdev_->dm.Private.Flags |= devmode_flag::EnlargePatterns; }, true,
         "A0 20 01 00 7F BF DF EF F7 FB FD FE A4 00 01 00 A2 F0 00 10 A3 F0 00 4F"},
        {"enlarged at 400 dpi",
         [&] {
             // The loop has already called Neutral for 600 dpi, so the setup calls it again for
             // its own resolution. Neutral clears EnlargePatterns, so the flag must be set after
             // it.
             Neutral(400);
             pdev_->dm.Private.Flags |= devmode_flag::EnlargePatterns;
         },
         true, "A0 10 01 00 7F BF DF EF F7 FB FD FE A4 00 01 00 A2 F0 00 10 A3 F0 00 4F"},
        {"enlarged at 240 dpi",
         [&] {
             Neutral(240);
             pdev_->dm.Private.Flags |= devmode_flag::EnlargePatterns;
         },
         true, "A0 00 01 00 7F BF DF EF F7 FB FD FE A4 00 01 00 A2 F0 00 10 A3 F0 00 4F"},
        // turned like the page: the falling diagonal becomes a rising one
        {"turned page", [&] { TurnedPage(100); }, true,
         "A0 00 01 00 FE FD FB F7 EF DF BF 7F A4 00 01 00 A2 F0 00 10 A3 F0 00 4F"},
        {"pattern-ROP code", [&] { pdev_->flMode |= mode_bit::PatternFill; }, true,
         "A0 00 01 00 7F BF DF EF F7 FB FD FE A4 00 01 00 A2 99 00 10 A3 99 00 4F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        c.setup();
        // Hatch number 7 is neither a plain hatch nor the solid style 6, which sends the brush
        // down the pattern path.
        const std::vector<uint32_t> words = MakeBrush(7, BMF_1BPP, c.topDown, kDiagonal, kBlackOnWhite);
        // The same argument is a pair of mixes or a pair of raster operations depending on
        // PatternFill, so the value has to match the flag the setup chose.
        const MIX mix = (pdev_->flMode & mode_bit::PatternFill) != 0 ? 0x6666 : 0x0D0D;
        EXPECT_EQ(Fresh([&] { EXPECT_TRUE(RealizeBrushPattern(pdev_, 0, AsBrush(words), mix)); }), H(c.bytes));
        Clear();
        RealizeBrushPattern(pdev_, 0, AsBrush(words), mix);
        EXPECT_EQ(Out(), "") << "pattern 1 holds it";
    }
}

// A plain fill replaces the pattern in the printer, so each kind of fill must drop the other's
// cached state. If it did not, the third call would be left out as a repeat and the area would be
// filled solid black.
TEST_F(GraphicsCommandsTest, FillStateAndPatternTakeTurns) {
    const std::vector<uint32_t> words = MakeBrush(7, BMF_1BPP, true, kDiagonal, kBlackOnWhite);
    const std::string pattern = H("A0 00 01 00 7F BF DF EF F7 FB FD FE A4 00 01 00 A2 F0 00 10 A3 F0 00 4F");
    EXPECT_EQ(Fresh([&] { RealizeBrushPattern(pdev_, 0, AsBrush(words), 0x0D0D); }), pattern);
    Clear();
    RealizeBrushPattern(pdev_, 0, nullptr, 0x0D0D);
    EXPECT_EQ(Out(), H("A5 01 10 00 A6 00 F0 F0"));
    // After a fill state the pattern and its shades go out again.
    Clear();
    RealizeBrushPattern(pdev_, 0, AsBrush(words), 0x0D0D);
    EXPECT_EQ(Out(), pattern);
}

TEST_F(GraphicsCommandsTest, PatternsThePrinterCannotTake) {
    // Patterns must be one bit per pixel and 8 x 8. Each brush here breaks one of these: the
    // depth, the height or the width.
    const std::vector<std::vector<uint32_t>> brushes = {
        MakeBrush(7, BMF_24BPP, true, kDiagonal, kBlackOnWhite),
        MakeBrush(7, BMF_1BPP, true, {0x80, 0x40, 0x20, 0x10}, kBlackOnWhite),  // four rows
        MakeBrush(7, BMF_1BPP, true, kDiagonal, kBlackOnWhite, 4),              // four columns
    };
    for (size_t i = 0; i < brushes.size(); ++i) {
        SCOPED_TRACE(i);
        // The refusal comes before any output, so the caller can still draw the area in another
        // way without a half-sent pattern in the stream.
        EXPECT_EQ(Fresh([&] { EXPECT_FALSE(RealizeBrushPattern(pdev_, 0, AsBrush(brushes[i]), 0x0D0D)); }), "");
    }
    EXPECT_FALSE(DownloadPattern(pdev_, nullptr, 0x0D0D));
}

TEST_F(GraphicsCommandsTest, ColourBrushesGoOutAsBrushImages) {
    namespace eng = standin::engine;
    // With 24 bits per pixel this brush cannot be a printer pattern, so RealizeBrushPattern has to
    // send it as an image and needs a BrushImageTarget for that.
    const std::vector<uint32_t> words = MakeBrush(7, BMF_24BPP, true, kDiagonal, kBlackOnWhite);
    eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(0x3366CC));
    RECTL rect{10, 20, 15, 25};
    SURFOBJ device{};
    // The surface leads back to the device record through dhpdev, so the nested blt writes to the
    // same printer state as the outer call.
    device.dhpdev = pdev_;
    device.iType = STYPE_DEVICE;
    // The counts are taken after the brush has been made, so that a difference at the end can come
    // only from the calls below.
    const long allocations = eng::LiveAllocations();
    const long surfaces = eng::LiveSurfaces();
    // Without a target the image cannot be sent.
    EXPECT_EQ(Fresh([&] { EXPECT_FALSE(RealizeBrushPattern(pdev_, 0, AsBrush(words), 0x0D0D)); }), "");
    // A target with a brush and a rectangle but no surface is refused like a missing target, since
    // there is nowhere to draw.
    BrushImageTarget noSurface{brush.get(), FALSE, nullptr, &rect, nullptr};
    EXPECT_FALSE(RealizeBrushPattern(pdev_, 0, AsBrush(words), 0x0D0D, &noSurface));
    // Through the library's own blt: the work bitmap is gone afterwards and the outer
    // call's mode bits are as they were.
    pdev_->flMode |= mode_bit::ClipPathsAllowed;
    pdev_->flMode &= ~mode_bit::BrushImage;
    const uint32_t before = pdev_->flMode;
    BrushImageTarget target{brush.get(), FALSE, nullptr, &rect, &device};
    RealizeBrushPattern(pdev_, 0, AsBrush(words), 0x0D0D, &target);
    // DataOnPage and OutputFailed are masked out because drawing may rightly change them. The
    // other bits must match exactly.
    EXPECT_EQ(pdev_->flMode & ~(mode_bit::DataOnPage | mode_bit::OutputFailed),
              before & ~(mode_bit::DataOnPage | mode_bit::OutputFailed));
    EXPECT_EQ(eng::LiveAllocations(), allocations);
    EXPECT_EQ(eng::LiveSurfaces(), surfaces);
    EXPECT_EQ(eng::LiveSurfaceLocks(), 0);
}

TEST_F(GraphicsCommandsTest, FillByMix) {
    struct Case {
        bool patternRop;
        MIX mix;
        const char* bytes;
    };
    // White, mix 16 or the raster operation 0xFF, is drawn with shade 4F and code 00; the other
    // rows use the black shade 10. Both raster bytes follow the foreground half, so 0x0B0D gives
    // F0 F0. 0x5A reads the same reversed, and its complement is A5.
    const std::vector<Case> cases = {
        {false, 0x1010, "A5 01 4F 00 A6 00 00 00"},  // white
        {false, 0x0D0D, "A5 01 10 00 A6 00 F0 F0"},
        {false, 0x0B0D, "A5 01 10 00 A6 00 F0 F0"},
        {false, 0x0101, "A5 01 10 00 A6 00 FF FF"},
        {true, 0xFFFF, "A5 01 4F 00 A6 00 00 00"},   // whiteness
        {true, 0xF0F0, "A5 01 10 00 A6 00 F0 F0"},
        {true, 0x5A5A, "A5 01 10 00 A6 00 A5 A5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mix << (c.patternRop ? " pattern ROP" : ""));
        Neutral();
        // The bit is set after Neutral, which clears it.
        if (c.patternRop) pdev_->flMode |= mode_bit::PatternFill;
        EXPECT_EQ(Fresh([&] { FillRectByMix(pdev_, c.mix); }), H(c.bytes));
    }
}

TEST_F(GraphicsCommandsTest, ResetForgetsEveryCache) {
    SetRop(pdev_, 0xF0);
    SetPenWidth(pdev_, 3);
    SetFillState(pdev_, 1, 16, 0);
    MoveTo(pdev_, {1, 1});
    // The doubling is turned on after the writers have run, so that the reset is seen to drop it
    // along with the caches. The move below then sends (1, 1) undoubled.
    Doubled300();
    ResetPrinterState(pdev_);
    EXPECT_EQ(pdev_->flMode & mode_bit::DoubledCoordinates, 0u);
    EXPECT_EQ(CoordFactor(pdev_), 1);
    EXPECT_NE(pdev_->flMode & mode_bit::ClipPathsAllowed, 0u);
    // Path point counts are sent in 16-bit fields, so the limits kept in the record must not
    // exceed 0xFFFF.
    EXPECT_LE(pdev_->cMaxPathPoints[0], 0xFFFFu);
    EXPECT_LE(pdev_->cMaxPathPoints[1], 0xFFFFu);
    // The same four calls follow with the same values, and each must appear again in full. Any
    // cache the reset missed would leave a gap in the expected string.
    Clear();
    SetRop(pdev_, 0xF0);
    SetPenWidth(pdev_, 3);
    SetFillState(pdev_, 1, 16, 0);
    MoveTo(pdev_, {1, 1});
    EXPECT_EQ(Out(), H("A6 00 F0 F0 AF 00 00 03 A5 01 10 00 B6 01 00 01"));
}

// ---- clip -------------------------------------------------------------------------------------

TEST_F(GraphicsCommandsTest, ClipRectangleForms) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        RECTL rect;
        BOOL result;
        const char* bytes;
    };
    // A clip is a move to the corner and then the size, height before width. B1 has one byte for
    // the height, up to 255, and B2 has two. A scaled size gets one unit more, two when doubled,
    // so rounding does not cut off the last row or column: 100 x 300 at 50 % gives 51 x 151. On a
    // turned page width and height change places, and the corner is the one that ends up top left.
    // A rectangle that is empty after the cut returns FALSE and sends nothing, and the caller can
    // skip the drawing.
    const std::vector<Case> cases = {
        {"300 high", [] {}, {10, 20, 110, 320}, TRUE, "B6 0A 00 14 B2 00 01 2C 00 64 00 00"},
        {"255 high", [] {}, {10, 20, 110, 275}, TRUE, "B6 0A 00 14 B1 FF 00 64"},
        // cut to the page limits 4001 x 6001
        {"beyond the page", [] {}, {-50, -50, 5000, 7000}, TRUE, "B6 00 00 00 B2 00 17 71 0F A1 00 00"},
        {"wholly outside", [] {}, {5000, 10, 6000, 20}, FALSE, ""},
        {"wholly above", [] {}, {10, -40, 20, 0}, FALSE, ""},
        // corner (5, 10), 100 x 300 scaled plus 1
        {"scale 50", [&] { pdev_->Cell.Zoom = 50; }, {10, 20, 110, 320}, TRUE, "B6 05 00 0A B1 97 00 33"},
        {"doubled", [&] { Doubled300(); }, {10, 20, 110, 320}, TRUE, "B6 14 00 28 B2 00 02 58 00 C8 00 00"},
        // 50 x 150 doubled plus 2
        {"doubled at 50 %", [&] { Doubled300(); pdev_->Cell.Zoom = 50; }, {10, 20, 110, 320}, TRUE,
         "B6 0A 00 14 B2 00 01 2E 00 66 00 00"},
        // the top-right corner (110, 20) turned to (-80, 3190); 300 wide, 100 high
        {"turned page", [&] { TurnedPage(100); }, {10, 20, 110, 320}, TRUE, "B6 B0 0C 76 B1 64 01 2C"},
        {"frame drawing is not cut", [&] { pdev_->fFrameDrawing = 1; }, {5000, 10, 6000, 20}, TRUE,
         "B7 0A 13 88 B1 0A 03 E8"},
        // bitmap mode: page limits 2000 x 3000 at 50 %, the commands at 100 %
        {"bitmap mode", [&] { pdev_->Cell.Zoom = 50; pdev_->dm.Private.Flags |= devmode_flag::AllBitmap; },
         {10, 20, 3000, 4000}, TRUE, "B6 0A 00 14 B2 00 0B A4 07 C6 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        c.setup();
        // In bitmap mode the clip is cut with the real scale but its commands are written at 100
        // %, so the scale may be changed on the way. It has to be back afterwards, or later output
        // would come out in the wrong size.
        const uint16_t zoom = pdev_->Cell.Zoom;
        EXPECT_EQ(Fresh([&] { EXPECT_EQ(SetClipRect(pdev_, c.rect), c.result); }), H(c.bytes));
        EXPECT_EQ(pdev_->Cell.Zoom, zoom);
    }
}

TEST_F(GraphicsCommandsTest, SameClipRectangleIsLeftOut) {
    const RECTL rect{10, 20, 110, 320};
    EXPECT_TRUE(SetClipRect(pdev_, rect));
    // fClipChanged tells whether the latest call sent a clip, and is reset to 0 by a call that was
    // left out.
    EXPECT_EQ(pdev_->fClipChanged, 1u);
    // The remembered rectangle is in the device units sent, which match the request here because
    // nothing is scaled or moved.
    EXPECT_EQ(pdev_->Clip.rclClip.left, 10);
    EXPECT_EQ(pdev_->Clip.rclClip.bottom, 320);
    Clear();
    EXPECT_TRUE(SetClipRect(pdev_, rect));
    EXPECT_EQ(pdev_->fClipChanged, 0u);
    EXPECT_EQ(Out(), "");
    // Character mode makes the printer forget its clip.
    EnterCharacterMode(pdev_);
    EnterGraphicsMode(pdev_);
    Clear();
    EXPECT_TRUE(SetClipRect(pdev_, rect));
    EXPECT_EQ(Out(), H("B6 0A 00 14 B2 00 01 2C 00 64 00 00"));
}

TEST_F(GraphicsCommandsTest, EmptyClipAtTheDeviceOriginIsStillSent) {
    // The device rectangle (0, 0, 0, 0) looks like "no clip sent": it must go out.
    pdev_->ptlOrigin = {-5, -5};
    // With the origin at -5 the corner (5, 5) lands on (0, 0) and the size is 0 x 0. A plain
    // comparison with the remembered rectangle would call this a repeat and leave the old clip
    // active.
    EXPECT_EQ(Fresh([&] { EXPECT_TRUE(SetClipRect(pdev_, RECTL{5, 5, 5, 5})); }), H("B6 00 00 00 B1 00 00 00"));
}

// The points of a path as records: each subpath in one record (or split in two).
struct PathBuilder {
    // The records point into these vectors, so a builder must stay alive and unchanged while its
    // records are in use.
    std::vector<std::vector<POINTFIX>> subpaths;
    bool split = false;
    std::vector<PATHDATA> Records() const {
        std::vector<PATHDATA> records;
        for (const auto& s : subpaths) {
            const uint32_t n = static_cast<uint32_t>(s.size());
            if (split && n > 1) {
                // Half the points go in a record that begins the subpath, the rest in one that
                // only ends it. A triangle is split into 1 and 2 points. A reader must join the
                // two, because the second record does not carry PD_BEGINSUBPATH.
                records.push_back({PD_BEGINSUBPATH, n / 2, At(s)});
                records.push_back({PD_ENDSUBPATH, n - n / 2, At(s, n / 2)});
            } else {
                records.push_back({PD_BEGINSUBPATH | PD_ENDSUBPATH, n, At(s)});
            }
        }
        return records;
    }
};

const std::vector<POINTFIX> kTriangle = {Fix(10, 20), Fix(110, 20), Fix(60, 120)};
const std::vector<POINTFIX> kSecondTriangle = {Fix(200, 200), Fix(300, 200), Fix(250, 300)};

TEST_F(GraphicsCommandsTest, ClipPaths) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        PathBuilder path;
        const char* bytes;
    };
    // The 16-bit number after B5 02 counts four-byte units: points, one count per subpath and the
    // closing zero. One triangle gives 3 + 1 + 1 = 5 and two give 6 + 2 + 1 = 9. Fixed-point
    // values are cut to whole pixels, 1775 / 16 = 110. If every point then falls on the same
    // pixel, the path has no area and a clip rectangle of 1 x 1 at that pixel is sent instead.
    const std::vector<Case> cases = {
        {"one subpath", [] {}, {{kTriangle}},
         "B5 02 00 05 00 00 00 03 00 0A 00 14 00 6E 00 14 00 3C 00 78 00 00 00 00"},
        {"two subpaths", [] {}, {{kTriangle, kSecondTriangle}},
         "B5 02 00 09 00 00 00 03 00 0A 00 14 00 6E 00 14 00 3C 00 78"
         " 00 00 00 03 00 C8 00 C8 01 2C 00 C8 00 FA 01 2C 00 00 00 00"},
        {"doubled", [&] { Doubled300(); }, {{kTriangle}},
         "B5 02 00 05 00 00 00 03 00 14 00 28 00 DC 00 28 00 78 00 F0 00 00 00 00"},
        {"fractions are cut", [] {}, {{{{170, 330}, {1775, 335}, {975, 1935}}}},
         "B5 02 00 05 00 00 00 03 00 0A 00 14 00 6E 00 14 00 3C 00 78 00 00 00 00"},
        {"collapsed to a point", [] {}, {{{{160, 320}, {170, 330}, {175, 335}}}}, "B6 0A 00 14 B1 01 00 01"},
        // (10, 20) and (11, 21) are one point at 50 %
        {"collapsed by the scale", [&] { pdev_->Cell.Zoom = 50; }, {{{Fix(10, 20), Fix(11, 21)}}},
         "B6 05 00 0A B1 01 00 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        c.setup();
        const std::vector<PATHDATA> records = c.path.Records();
        EXPECT_EQ(Fresh([&] { EXPECT_TRUE(SetClipPath(pdev_, records.data(), static_cast<uint32_t>(records.size()))); }),
                  H(c.bytes));
    }
}

TEST_F(GraphicsCommandsTest, SameClipPathIsLeftOutButNotAnotherSplit) {
    const PathBuilder two{{kTriangle, kSecondTriangle}};
    std::vector<POINTFIX> joined = kTriangle;
    joined.insert(joined.end(), kSecondTriangle.begin(), kSecondTriangle.end());
    const PathBuilder one{{joined}};
    const PathBuilder oneInTwoRecords{{joined}, true};
    // The helper clears the output but keeps the caches, so a size of 0 means the path was
    // recognised as the one already set.
    const auto set = [&](const PathBuilder& path) {
        const std::vector<PATHDATA> records = path.Records();
        Clear();
        EXPECT_TRUE(SetClipPath(pdev_, records.data(), static_cast<uint32_t>(records.size())));
        return Bytes().size();
    };
    // Four bytes of header, two subpaths of 4 + 12 bytes and four closing bytes make 40. The six
    // points as one figure save one count and make 36.
    EXPECT_EQ(set(two), 40u);
    EXPECT_EQ(set(two), 0u);
    EXPECT_EQ(pdev_->Clip.fClipPath, 1u);
    // The same six points as one figure clip differently: sent again.
    EXPECT_EQ(set(one), 36u);
    // One figure whose points come in two records is the same figure.
    EXPECT_EQ(set(oneInTwoRecords), 0u);
    // A clip rectangle replaces the path; the path is sent again afterwards.
    Clear();
    EXPECT_TRUE(SetClipRect(pdev_, RECTL{10, 20, 110, 320}));
    // The printer holds one clip at a time, so setting a rectangle must also drop the cached path
    // and its points.
    EXPECT_EQ(pdev_->Clip.fClipPath, 0u);
    EXPECT_EQ(pdev_->Clip.pClipPts, nullptr);
    EXPECT_EQ(set(one), 36u);
    // The reverse holds too: setting a path puts the remembered rectangle back to zeros.
    EXPECT_EQ(pdev_->Clip.rclClip.right, 0);
    // ... and the next rectangle goes out again, even the one sent before the path (the
    // printer is still at its corner).
    Clear();
    EXPECT_TRUE(SetClipRect(pdev_, RECTL{10, 20, 110, 320}));
    EXPECT_EQ(Out(), H("B2 00 01 2C 00 64 00 00"));
}

TEST_F(GraphicsCommandsTest, ClipPathLimit) {
    const auto points = [](uint32_t n) {
        std::vector<POINTFIX> p(n);
        // The mixed formula keeps neighbouring points apart, so a long path does not collapse to
        // one pixel and take the rectangle form.
        for (uint32_t i = 0; i < n; ++i) p[i] = Fix(static_cast<LONG>(i % 1000), static_cast<LONG>(i / 1000 + i % 7));
        return p;
    };
    struct Case {
        uint32_t points;
        BOOL accepted;
    };
    // The limit is 1500 units, subpath counts and closing zero included. One subpath of 1498
    // points reaches it exactly, and one more point makes 1501.
    for (const Case& c : {Case{1498, TRUE}, Case{1499, FALSE}, Case{5000, FALSE}}) {
        SCOPED_TRACE(c.points);
        const std::vector<POINTFIX> p = points(c.points);
        const PATHDATA record{PD_BEGINSUBPATH | PD_ENDSUBPATH, c.points, At(p)};
        Clear();
        EXPECT_EQ(SetClipPath(pdev_, &record, 1), c.accepted);
        const std::vector<BYTE> bytes = Bytes();
        if (!c.accepted) {
            EXPECT_TRUE(bytes.empty());
            continue;
        }
        // Header, one subpath count, four bytes per point and the closing zero: 1498 points take
        // 6004 bytes.
        ASSERT_EQ(bytes.size(), 4u + 4u + 4u * c.points + 4u);
        // N = 1498 points + 1 subpath + 1 = 1500 = 0x05DC; the subpath holds 0x05DA points.
        EXPECT_EQ(Hex({bytes.begin(), bytes.begin() + 8}), H("B5 02 05 DC 00 00 05 DA"));
        EXPECT_EQ(Hex({bytes.end() - 4, bytes.end()}), H("00 00 00 00"));
    }
    // Several subpaths count too: 1497 points in three subpaths reach 1500.
    const std::vector<POINTFIX> p = points(1497);
    // None of these records has PD_ENDSUBPATH, so each PD_BEGINSUBPATH by itself starts a new
    // subpath and adds a count.
    const PATHDATA three[3] = {{PD_BEGINSUBPATH, 500, At(p)},
                               {PD_BEGINSUBPATH, 500, At(p, 500)},
                               {PD_BEGINSUBPATH, 497, At(p, 1000)}};
    // The total would be 1497 + 3 + 1 = 1501 units. The same points in one subpath would make 1499
    // and pass.
    EXPECT_FALSE(SetClipPath(pdev_, three, 3));
}

// A refused clip path ends the cached one: the path accepted before is sent again.
TEST_F(GraphicsCommandsTest, ARefusedClipPathForgetsTheCachedOne) {
    const PathBuilder path{{kTriangle}};
    const std::vector<PATHDATA> triangle = path.Records();
    std::vector<POINTFIX> many(1500);
    for (uint32_t i = 0; i < many.size(); ++i) many[i] = Fix(static_cast<LONG>(i % 1000), static_cast<LONG>(i / 1000));
    const PATHDATA tooMany{PD_BEGINSUBPATH | PD_ENDSUBPATH, static_cast<ULONG>(many.size()), At(many)};
    const PATHDATA noPoints{PD_BEGINSUBPATH, 3, nullptr};
    // The two refusals are found at different stages, one from the counts and one from a missing
    // pointer, and both must leave the cache in the same empty state.
    for (const PATHDATA* refused : {&tooMany, &noPoints}) {
        SCOPED_TRACE(refused == &tooMany ? "too many points" : "a record without its points");
        // The good path is set again in each round, so there is a cached path for the refusal to
        // drop.
        ASSERT_TRUE(SetClipPath(pdev_, triangle.data(), static_cast<uint32_t>(triangle.size())));
        EXPECT_FALSE(SetClipPath(pdev_, refused, 1));
        EXPECT_EQ(pdev_->Clip.fClipPath, 0u);
        EXPECT_EQ(pdev_->Clip.pClipPts, nullptr);
        Clear();
        EXPECT_TRUE(SetClipPath(pdev_, triangle.data(), static_cast<uint32_t>(triangle.size())));
        EXPECT_EQ(Out(), H("B5 02 00 05 00 00 00 03 00 0A 00 14 00 6E 00 14 00 3C 00 78 00 00 00 00"));
    }
}

TEST_F(GraphicsCommandsTest, MalformedClipPathsAreRefusedOrSkipped) {
    // A count without a pointer must be caught before the points are read.
    const PATHDATA noPoints{PD_BEGINSUBPATH, 3, nullptr};
    EXPECT_EQ(Fresh([&] { EXPECT_FALSE(SetClipPath(pdev_, &noPoints, 1)); }), "");
    // A path with no points at all is refused, since an empty clip list would not describe an
    // area. This differs from an empty subpath among full ones, which is merely dropped.
    const PATHDATA empty{PD_BEGINSUBPATH, 0, nullptr};
    EXPECT_EQ(Fresh([&] { EXPECT_FALSE(SetClipPath(pdev_, &empty, 1)); }), "");
    EXPECT_FALSE(SetClipPath(pdev_, nullptr, 2));
    // An empty subpath would read as the end of the list: it is left out.
    const PATHDATA withEmpty[3] = {{PD_BEGINSUBPATH, 3, At(kTriangle)},
                                     {PD_BEGINSUBPATH, 0, nullptr},
                                     {PD_BEGINSUBPATH, 3, At(kSecondTriangle)}};
    EXPECT_EQ(Fresh([&] { EXPECT_TRUE(SetClipPath(pdev_, withEmpty, 3)); }),
              H("B5 02 00 09 00 00 00 03 00 0A 00 14 00 6E 00 14 00 3C 00 78"
                " 00 00 00 03 00 C8 00 C8 01 2C 00 C8 00 FA 01 2C 00 00 00 00"));
}

// ---- figures --------------------------------------------------------------------------------

TEST_F(GraphicsCommandsTest, Rectangles) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        RECTL rect;
        BOOL outlined;
        const char* bytes;
    };
    // Heights up to a byte use DB, or DC with an outline; taller ones use DD or DE with two bytes.
    // The size comes before the corner. A width of 0 is sent as 1 so that thin rectangles do not
    // vanish. Each edge is scaled and cut by itself, and the size is the difference of the
    // results, which keeps neighbouring rectangles touching: 35 - 10 = 25 high. In frame drawing
    // the corner is scaled, to (5, 10), but the size stays 100 x 50.
    const std::vector<Case> cases = {
        {"filled", [] {}, {10, 20, 110, 70}, FALSE, "DB 32 00 64 00 0A 00 14"},
        {"filled and outlined", [] {}, {10, 20, 110, 70}, TRUE, "DC 32 00 64 00 0A 00 14"},
        {"tall filled", [] {}, {10, 20, 110, 320}, FALSE, "DD 00 01 2C 00 64 00 0A 00 14 00 00"},
        {"tall outlined", [] {}, {10, 20, 110, 320}, TRUE, "DE 00 01 2C 00 64 00 0A 00 14 00 00"},
        {"no width", [] {}, {10, 20, 10, 70}, FALSE, "DB 32 00 01 00 0A 00 14"},
        {"corners given the wrong way", [] {}, {110, 70, 10, 20}, FALSE, "DB 32 00 64 00 0A 00 14"},
        // 71/2 - 21/2 = 25 high, 111/2 - 11/2 = 50 wide, corner (5, 10)
        {"scale 50", [&] { pdev_->Cell.Zoom = 50; }, {11, 21, 111, 71}, FALSE, "DB 19 00 32 00 05 00 0A"},
        {"doubled", [&] { Doubled300(); }, {10, 20, 110, 70}, FALSE, "DB 64 00 C8 00 14 00 28"},
        // 50 wide and 100 high on the sheet; corner (10, 20) turned to (-80, 3290), less 100
        {"turned page", [&] { TurnedPage(100); }, {10, 20, 110, 70}, FALSE, "DB 64 00 32 FF B0 0C 76"},
        {"frame drawing is not scaled", [&] { pdev_->Cell.Zoom = 50; pdev_->fFrameDrawing = 1; },
         {11, 21, 111, 71}, FALSE, "DB 32 00 64 00 05 00 0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        c.setup();
        EXPECT_EQ(Fresh([&] { WriteRect(pdev_, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.outlined); }),
                  H(c.bytes));
    }
    // The corner is the current point afterwards.
    Neutral();
    // The rectangle command leaves the printer at the corner, and WriteRect records that, so the
    // move below costs nothing.
    WriteRect(pdev_, 10, 20, 110, 70, FALSE);
    Clear();
    MoveTo(pdev_, {10, 20});
    EXPECT_EQ(Out(), "");
}

std::vector<POINTL> Pixels(const std::vector<POINTFIX>& points) {
    std::vector<POINTL> pixels;
    // The shift cuts the four fraction bits, the same rounding down the clip paths use, so (160,
    // 320) becomes (10, 20).
    for (const POINTFIX& p : points) pixels.push_back({p.x >> 4, p.y >> 4});
    return pixels;
}

TEST_F(GraphicsCommandsTest, OpenAndClosedTrianglesAsPolylines) {
    const std::vector<POINTL> t = Pixels(kTriangle);
    // Open: a move to the first point and the two others.
    EXPECT_EQ(Fresh([&] {
                  // A polyline starts from the current point and lists only the points after it.
                  // The move must therefore come first, and the count is one less than the number
                  // of corners.
                  MoveTo(pdev_, t[0]);
                  WritePolyline(pdev_, t.data() + 1, 2);
              }),
              H("B6 0A 00 14 E0 00 00 02 00 6E 00 14 00 3C 00 78"));
    // The last point is current.
    Clear();
    MoveTo(pdev_, t[2]);
    EXPECT_EQ(Out(), "");
    // Closed: the first point again at the end.
    const std::vector<POINTL> closed = {t[1], t[2], t[0]};
    EXPECT_EQ(Fresh([&] {
                  MoveTo(pdev_, t[0]);
                  WritePolyline(pdev_, closed.data(), 3);
              }),
              H("B6 0A 00 14 E0 00 00 03 00 6E 00 14 00 3C 00 78 00 0A 00 14"));
    // With no points there is nothing to send; a command with count 0 is not written.
    EXPECT_EQ(Fresh([&] { WritePolyline(pdev_, t.data(), 0); }), "");
}

TEST_F(GraphicsCommandsTest, LongPolylinesAreSplit) {
    // 70000 points exceed the 16-bit count, so they must go out as two commands of 65535 and 4465.
    std::vector<POINTL> points(70000);
    for (uint32_t i = 0; i < points.size(); ++i) points[i] = {static_cast<LONG>(i % 100), static_cast<LONG>(i % 3)};
    Clear();
    WritePolyline(pdev_, points.data(), static_cast<uint32_t>(points.size()));
    const std::vector<BYTE> bytes = Bytes();
    // Each command has its own four-byte header. No point is repeated at the join, because the
    // second command goes on from the current point.
    ASSERT_EQ(bytes.size(), 4u + 65535u * 4u + 4u + 4465u * 4u);
    EXPECT_EQ(Hex({bytes.begin(), bytes.begin() + 4}), H("E0 00 FF FF"));
    const size_t second = 4 + 65535 * 4;
    // 4465 = 0x1171 points continue from the last one.
    EXPECT_EQ(Hex({bytes.begin() + second, bytes.begin() + second + 4}), H("E0 00 11 71"));
}

TEST_F(GraphicsCommandsTest, Polygons) {
    const std::vector<POINTL> a = Pixels(kTriangle);
    const std::vector<POINTL> b = Pixels(kSecondTriangle);
    const std::string pa = H("00 0A 00 14 00 6E 00 14 00 3C 00 78");
    const std::string pb = H("00 C8 00 C8 01 2C 00 C8 00 FA 01 2C");
    struct Case {
        const char* name;
        std::vector<PointRun> runs;
        bool outlined;
        bool winding;
        std::string bytes;
    };
    // E9 is the outlined form of E8. In the second byte 01 means winding and 80 means several
    // subpaths. A single subpath is sent short, with its point count in the header and no closing
    // zero. Several use the list form of the clip paths, with the count in four-byte units. An
    // empty run is dropped before the form is chosen, so a triangle beside one still takes the
    // short form. No points at all is a success that writes nothing.
    const std::vector<Case> cases = {
        {"one subpath, winding", {{a.data(), 3}}, false, true, H("E8 01 00 03") + pa},
        {"one subpath, alternate, outlined", {{a.data(), 3}}, true, false, H("E9 00 00 03") + pa},
        // N = 6 points + 2 subpaths + 1
        {"two subpaths, winding", {{a.data(), 3}, {b.data(), 3}}, false, true,
         H("E8 81 00 09 00 00 00 03") + pa + H("00 00 00 03") + pb + H("00 00 00 00")},
        {"two subpaths, alternate", {{a.data(), 3}, {b.data(), 3}}, false, false,
         H("E8 80 00 09 00 00 00 03") + pa + H("00 00 00 03") + pb + H("00 00 00 00")},
        {"an empty subpath is left out", {{a.data(), 3}, {nullptr, 0}}, false, true, H("E8 01 00 03") + pa},
        {"no points", {}, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fresh([&] {
                      EXPECT_TRUE(WritePolygon(pdev_, c.runs.data(), static_cast<uint32_t>(c.runs.size()), c.outlined,
                                               c.winding));
                  }),
                  c.bytes);
    }
    // The last point is current.
    const PointRun both[2] = {{a.data(), 3}, {b.data(), 3}};
    WritePolygon(pdev_, both, 2, false, true);
    Clear();
    MoveTo(pdev_, b[2]);
    EXPECT_EQ(Out(), "");
}

TEST_F(GraphicsCommandsTest, PolygonsBeyondTheirCountsAreRefused) {
    // The count field has 16 bits and a polygon, unlike a polyline, cannot be split without
    // changing its area. It is therefore refused whole, before any byte is written.
    std::vector<POINTL> many(65536, POINTL{1, 2});
    const PointRun one{many.data(), 65536};
    EXPECT_EQ(Fresh([&] { EXPECT_FALSE(WritePolygon(pdev_, &one, 1, false, true)); }), "");
    // 32767 + 32767 points + 2 subpaths + 1 = 65537 units.
    const PointRun two[2] = {{many.data(), 32767}, {many.data(), 32767}};
    EXPECT_EQ(Fresh([&] { EXPECT_FALSE(WritePolygon(pdev_, two, 2, false, true)); }), "");
    // 32766 + 32766 points, 2 subpath counts and the closing zero make 65535 units, the largest
    // value the field holds.
    const PointRun fits[2] = {{many.data(), 32766}, {many.data(), 32766}};
    Clear();
    EXPECT_TRUE(WritePolygon(pdev_, fits, 2, false, true));
    EXPECT_EQ(Bytes().size(), 4u + 2u * 4u + 65532u * 4u + 4u);
    // A curve subpath has two header units instead of one and no closing zero, so 65534 points
    // would need 65536 units.
    const PointRun curve{many.data(), 65534};
    EXPECT_EQ(Fresh([&] { EXPECT_FALSE(WriteCurvePolygon(pdev_, 0x12, &curve, 1)); }), "");
}

TEST_F(GraphicsCommandsTest, CurvePolygons) {
    const std::vector<POINTL> curve = {{10, 20}, {20, 0}, {40, 0}, {50, 20}};
    const std::string points = H("00 0A 00 14 00 14 00 00 00 28 00 00 00 32 00 14");
    // The second argument goes out unchanged after EA. Each subpath has eight bytes of header
    // ending in its point count, so N is 2 + 4 = 6 for one and 12 for two, with no closing zero.
    const std::vector<PointRun> one = {{curve.data(), 4}};
    // N = 2 header units + 4 points
    EXPECT_EQ(Fresh([&] { EXPECT_TRUE(WriteCurvePolygon(pdev_, 0x12, one.data(), 1)); }),
              H("EA 12 00 06 00 00 00 01 00 01 00 04") + points);
    const std::vector<PointRun> two = {{curve.data(), 4}, {curve.data(), 4}};
    EXPECT_EQ(Fresh([&] { EXPECT_TRUE(WriteCurvePolygon(pdev_, 0x02, two.data(), 2)); }),
              H("EA 02 00 0C 00 00 00 01 00 01 00 04") + points + H("00 00 00 01 00 01 00 04") + points);
}

// ---- the whole command set ------------------------------------------------------------------

TEST_F(GraphicsCommandsTest, EveryWriterDecodesAsWhatItWrote) {
    // An independent reading of the stream: every byte belongs to a command that passed
    // its checks.
    pdev_->flMode |= mode_bit::CharacterMode;
    EnterGraphicsMode(pdev_);
    // The values below are picked so that the different forms of a command occur: three kinds of
    // move, clip heights 255 and 300, and four kinds of rectangle. They also differ from one call
    // to the next, so the caches do not leave a form out.
    MoveTo(pdev_, {100, 5000});
    MoveTo(pdev_, {5000, 100});
    MoveTo(pdev_, {5000, 40000});
    SetRop(pdev_, 0x66);
    SetPenGray(pdev_, 0x808080, 0x0B0D);
    SetPenWidth(pdev_, 7);
    SetJoinCap(pdev_, 0x22, 5);
    SetLineStyleKind(pdev_, 1, 6, 0);
    const uint32_t lengths[3] = {4800, 2400, 1200};
    SetDefinedLineStyle(pdev_, lengths, 3, 2, 1);
    SetFillState(pdev_, 4, 0x4F, 0x10);
    const std::vector<uint32_t> pattern = MakeBrush(7, BMF_1BPP, true, kDiagonal, kBlackOnWhite);
    RealizeBrushPattern(pdev_, 0, AsBrush(pattern), 0x0D0D);
    FillRectByMix(pdev_, 0x1010);
    SetClipRect(pdev_, RECTL{10, 20, 110, 275});
    SetClipRect(pdev_, RECTL{10, 20, 110, 320});
    const PathBuilder path{{kTriangle, kSecondTriangle}};
    const std::vector<PATHDATA> clip = path.Records();
    SetClipPath(pdev_, clip.data(), static_cast<uint32_t>(clip.size()));
    WriteRect(pdev_, 10, 20, 110, 70, FALSE);
    WriteRect(pdev_, 10, 20, 110, 70, TRUE);
    WriteRect(pdev_, 10, 20, 110, 320, FALSE);
    WriteRect(pdev_, 10, 20, 110, 320, TRUE);
    const std::vector<POINTL> a = Pixels(kTriangle);
    const std::vector<POINTL> b = Pixels(kSecondTriangle);
    WritePolyline(pdev_, a.data(), 3);
    const PointRun one[1] = {{a.data(), 3}};
    const PointRun two[2] = {{a.data(), 3}, {b.data(), 3}};
    WritePolygon(pdev_, one, 1, false, true);
    WritePolygon(pdev_, two, 2, true, false);
    const std::vector<POINTL> curve = {{10, 20}, {20, 0}, {40, 0}, {50, 20}};
    const PointRun curves[2] = {{curve.data(), 4}, {curve.data(), 4}};
    WriteCurvePolygon(pdev_, 0x12, curves, 2);

    const std::vector<BYTE> bytes = Bytes();
    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(bytes);
    // Two things are checked: that no byte falls outside a known command, and that no command's
    // fields fail the decoder's checks. A wrong count in one writer would shift what follows and
    // show here, even if that writer's own test had the same mistake.
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u) << vtrx::FormatCommands(commands);
    EXPECT_EQ(vtrx::CountProblems(commands), 0u) << vtrx::FormatCommands(commands);
    const std::string text = vtrx::FormatCommands(commands);
    // The coordinates are looked for in the decoded text as well, since a stream can be well
    // formed and still hold the wrong points. The bar marks the boundary between the two subpaths.
    EXPECT_NE(text.find("(10,20) (110,20) (60,120) | (200,200) (300,200) (250,300)"), std::string::npos) << text;
}

}  // namespace
