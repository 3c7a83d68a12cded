// Paper selection and page geometry over papers, orientations, CompatibleM and
// resolutions, with the sample model and the spooler's standard forms.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/base/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/devinfo.h"
#include "render/geometry.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"
#include "tests/test_folder.h"

namespace {

using namespace render_test;

// The fixture's printer name, which the output-paper tests also pass to WriteValue. Both must
// agree, or the OutPaperTable value would be stored for a printer other than the one under test.
constexpr const char16_t* kPrinter = u"Tessaline A3 Geometry";

// Packs strings into the layout of an OutPaperTable registry value: UTF-16 strings back to back,
// each ended by one NUL, with no extra NUL closing the list. {u"A4", u"A5"} gives 12 bytes.
// Entries are read in pairs, the job's paper first and its output paper second.
std::vector<BYTE> TableBytes(const std::vector<std::u16string>& strings) {
    std::vector<BYTE> bytes;
    for (const std::u16string& s : strings) {
        const size_t at = bytes.size();
        // The zero fill supplies the terminator, since the copy below covers only the characters.
        bytes.resize(at + (s.size() + 1) * 2, 0);
        std::memcpy(bytes.data() + at, s.data(), s.size() * 2);
    }
    return bytes;
}

class GeometryTest : public SamplePrinterTest {
protected:
    GeometryTest() : SamplePrinterTest(kPrinter) {}
    void Reset() { SetDefaultDevmode(&devmode_, nullptr, model_, TRUE); }
    // A job on paper id `paper` (the spooler's form list) at a resolution.
    void Job(SHORT paper, SHORT orientation, bool compatible, SHORT dpi) {
        // Starts again from the default device mode, so flags, zoom or page counts set by an
        // earlier case in the same test do not leak into this one. Settings beyond Job's arguments
        // therefore have to be made after calling Job and before Init.
        Reset();
        devmode_.Public.dmPaperSize = paper;
        devmode_.Public.dmOrientation = orientation;
        devmode_.Public.dmPrintQuality = dpi;
        // The flag is set here but not cleared, so the cases with `compatible` false rely on Reset
        // leaving it off.
        if (compatible) devmode_.Private.Flags |= devmode_flag::CompatibleM;
    }
};

// Compares edge by edge with non-fatal checks, so a failure names the edge that differs and the
// rest are still compared.
void ExpectRect(const RECTL& r, const RECTL& e) {
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.right, e.right);
    EXPECT_EQ(r.bottom, e.bottom);
}

// Input is in 1/100 inch, so the result is value x dpi / 100, rounded to the nearest dot.
TEST(GeometryUnits, ToDeviceUnits) {
    EXPECT_EQ(ToDeviceUnits(1, 600), 6);
    EXPECT_EQ(ToDeviceUnits(20, 240), 48);
    EXPECT_EQ(ToDeviceUnits(806, 600), 4836);   // 4836.0
    EXPECT_EQ(ToDeviceUnits(1149, 300), 3447);  // 3447.0
    EXPECT_EQ(ToDeviceUnits(811, 300), 2433);   // 2433.0
    EXPECT_EQ(ToDeviceUnits(32, 240), 77);      // 76.8 rounds up
    EXPECT_EQ(ToDeviceUnits(0, 0), 0);
}

// The allowance of 0.9 applies at 240 dpi and its multiples 400 and 600 in this table, and the
// fraction has to survive until after scaling. For 100 mm at 600 dpi, 944.88 + 0.9 = 945.78, and x
// 5 / 2 gives 2364; cutting to 945 first would give 2362.
TEST(GeometryUnits, MillimetresToDots) {
    struct Case {
        int32_t mm;
        uint32_t dpi;
        int32_t dots;
    };
    const std::vector<Case> cases = {
        {210, 600, 4962},  // (210 x 240 / 25.4 + 0.9) x 5 / 2
        {210, 400, 3308},  // + 0.9 then x 5 / 3
        {210, 300, 2480},  // x 5 / 4, no allowance
        {210, 200, 1653},  // x 5 / 6, no allowance
        {210, 240, 1985},  // + 0.9
        {100, 600, 2364},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mm << " mm at " << c.dpi);
        EXPECT_EQ(MillimetresToDots(c.mm, c.dpi), c.dots);
    }
    EXPECT_EQ(EdgeMarginDots(600), 119);
    EXPECT_EQ(SheetMarginDots(240), 95);
    EXPECT_EQ(EdgeMarginDots(1200), 48);  // unnamed resolutions use the 240-dpi margin
}

// Expected dots come from the form area in 1/100 inch. A4 spans 20 to 806 across, so at 600 dpi
// the edges are 120 and 4836 and the printable width is their difference, 4716. Landscape swaps
// the axes. With CompatibleM, A4 portrait spans 32 to 811 (192 to 4866 dots), and turning it
// mirrors that span to 16 to 795, which is why the landscape top is 96 and the bottom 4770.
TEST_F(GeometryTest, PageAreaByPaperOrientationCompatibleMAndResolution) {
    struct Case {
        const char* what;
        SHORT paper;
        SHORT orientation;
        bool compatible;
        SHORT dpi;
        uint32_t code;
        RECTL pageArea;   // dots
        SIZEL printable;  // dots
    };
    const std::vector<Case> cases = {
        {"A4 portrait 600", 9, 1, false, 600, 9, {120, 120, 4836, 6894}, {4716, 6774}},
        {"A4 portrait 600 CompatibleM", 9, 1, true, 600, 9, {192, 120, 4866, 6894}, {4674, 6774}},
        {"A4 landscape 600", 9, 2, false, 600, 9, {120, 120, 6894, 4836}, {6774, 4716}},
        {"A4 landscape 600 CompatibleM", 9, 2, true, 600, 9, {120, 96, 6894, 4770}, {6774, 4674}},
        {"A3 portrait 300", 8, 1, false, 300, 8, {60, 60, 3447, 4899}, {3387, 4839}},
        {"A3 landscape 240 CompatibleM", 8, 2, true, 240, 8, {48, 48, 3910, 2758}, {3862, 2710}},
        {"B4 portrait 240 CompatibleM", 12, 1, true, 240, 12, {77, 48, 2352, 3382}, {2275, 3334}},
        {"B5 landscape 300", 13, 2, false, 300, 13, {60, 60, 2976, 2088}, {2916, 2028}},
        {"A5 portrait 600", 11, 1, false, 600, 11, {120, 120, 3372, 4836}, {3252, 4716}},
        {"Letter landscape 600 CompatibleM", 1, 2, true, 600, 1, {120, 114, 6468, 4902}, {6348, 4788}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job(c.paper, c.orientation, c.compatible, c.dpi);
        PrinterPdev* p = Init();
        EXPECT_EQ(p->iPaperCode, c.code);
        ExpectRect(p->rclPageArea, c.pageArea);
        EXPECT_EQ(p->sizlPrintable.cx, c.printable.cx);
        EXPECT_EQ(p->sizlPrintable.cy, c.printable.cy);
        // These papers are all in the model, so none may take the custom form path, which works
        // from whole millimetres instead of the model's areas.
        EXPECT_EQ(p->flMode & mode_bit::CustomForm, 0u);
    }
}

TEST_F(GeometryTest, AutomaticZoomAndPageOffset) {
    Job(9, 1, false, 600);
    PrinterPdev* p = Init();
    // The page area is the printable page: no scaling, and a single page is not moved.
    EXPECT_EQ(p->dm.Private.Zoom, 100);
    EXPECT_EQ(p->Cell.Offset.x, 0);
    EXPECT_EQ(p->Cell.Offset.y, 0);
    // The page geometry alone offsets the scaled page by one edge margin.
    ComputePageGeometry(p);
    EXPECT_EQ(p->Cell.Offset.x, 119);
    EXPECT_EQ(p->Cell.Offset.y, 119);
    // The sheet area lies 120 dots inside the page area on each side: 120 + 120 = 240 and 4836 -
    // 120 = 4716.
    ExpectRect(p->rclSheetArea, {240, 240, 4716, 6774});

    // A zoom given by the user is kept.
    Job(9, 1, false, 600);
    // The value alone is not enough: the flag marks it as the user's, and without it the zoom is
    // worked out automatically, as in the first half of this test.
    devmode_.Private.Flags |= devmode_flag::ZoomGiven;
    devmode_.Private.Zoom = 70;
    p = Init();
    EXPECT_EQ(p->dm.Private.Zoom, 70);
}

TEST_F(GeometryTest, FormNotInTheModelIsACustomForm) {
    // "Legal" (id 5, 215.9 x 355.6 mm) is not among the model's papers.
    Job(5, 1, false, 600);
    PrinterPdev* p = Init();
    EXPECT_NE(p->flMode & mode_bit::CustomForm, 0u);
    // The form's size is cut to whole millimetres, not rounded: 215.9 becomes 215 and 355.6
    // becomes 355. The dots follow from the cut size, so the width is 5080 and the printable width
    // 5080 - 238 = 4842.
    EXPECT_EQ(p->sizlCustomMm.cx, 215);
    EXPECT_EQ(p->sizlCustomMm.cy, 355);
    EXPECT_EQ(p->sizlPaperDots.cx, MillimetresToDots(215, 600));
    EXPECT_EQ(p->sizlPrintable.cx, p->sizlPaperDots.cx - 2 * 119);
    // The standard output-paper setting prints it as a user size.
    EXPECT_EQ(p->iPaperCode, paper_code::UserSize);
    // A fatal check, because building a string from a null pointer on the next line would be
    // undefined behaviour.
    ASSERT_NE(p->pwszFormName, nullptr);
    EXPECT_EQ(std::u16string(p->pwszFormName), u"Legal");
}

// The limits follow the orientation: a width of 297 passes and 298 fails in portrait, while in
// landscape the same limit applies to the height. They hold only when the device mode has its
// orientation field set; without it, 50 x 500 passes and just the margin check remains. A rejected
// size falls back to A4.
TEST_F(GeometryTest, UserSizeLimits) {
    struct Case {
        const char* what;
        SHORT orientation;
        bool orientationField;
        SIZEL mm;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"99 x 200 portrait", 1, true, {99, 200}, false},
        {"100 x 148 portrait", 1, true, {100, 148}, true},
        {"297 x 420 portrait", 1, true, {297, 420}, true},
        {"298 x 420 portrait", 1, true, {298, 420}, false},
        {"420 x 297 landscape", 2, true, {420, 297}, true},
        {"420 x 298 landscape", 2, true, {420, 298}, false},
        {"297 x 420 landscape", 2, true, {297, 420}, false},
        {"no orientation: 50 x 500", 1, false, {50, 500}, true},
        // At or below twice the 10 mm sheet margin there is nothing to print on.
        {"no orientation: 20 x 300", 1, false, {20, 300}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job(9, c.orientation, false, 600);
        PrinterPdev* p = Init();
        // Cleared in the pdev's own device mode, since Init has already run and
        // ComputeUserSizeGeometry works on the pdev.
        if (!c.orientationField) p->dm.Public.dmFields &= ~DM_ORIENTATION;
        p->sizlUserMm = c.mm;
        // Init has chosen A4 for this job, so without this reset a rejected size would pass the A4
        // check even if the call set nothing.
        p->iPaperCode = 0;
        ComputeUserSizeGeometry(p);
        if (c.accepted) {
            EXPECT_EQ(p->iPaperCode, paper_code::UserSize);
            const int32_t w = MillimetresToDots(c.mm.cx, 600);
            const int32_t l = MillimetresToDots(c.mm.cy, 600);
            // Two insets from the same paper size: the edge margin for the page area and the sheet
            // margin for the sheet area. A width of 100 mm is 2364 dots, so the page area ends at
            // 2245 and the sheet area at 2127.
            ExpectRect(p->rclPageArea, {119, 119, w - 119, l - 119});
            ExpectRect(p->rclSheetArea, {237, 237, w - 237, l - 237});
        } else {
            EXPECT_EQ(p->iPaperCode, paper_code::A4);
        }
    }
}

TEST_F(GeometryTest, OutputPaperConversion) {
    struct Case {
        const char* what;
        uint16_t outputPaper;  // device-mode conversion: a spooler form id; 0xFFFF uses the table
        uint32_t code;
        uint16_t zoom;
    };
    const std::vector<Case> cases = {
        {"same paper", 0, 9, 100},
        {"A4 on A3", 8, 8, 142},        // min(6774 x 100 / 4716, 9678 x 100 / 6774)
        {"A4 on B5 (JIS)", 13, 13, 86},      // min(4056 x 100 / 4716, 5832 x 100 / 6774)
        {"A4 on B4 (JIS)", 12, 12, 123},
        {"index beyond the form list", 5000, 9, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job(9, 1, false, 600);
        // Turns on the conversion chosen in the job itself, so OutputPaper decides the paper
        // instead of the printer's table.
        devmode_.Private.Flags |= devmode_flag::OutPaperConvert;
        devmode_.Private.OutputPaper = c.outputPaper;
        PrinterPdev* p = Init();
        EXPECT_EQ(p->iPaperCode, c.code);
        // Both ratios are cut to whole percent and the smaller wins, so the page fits in both
        // directions. For A4 on A3 they are 143 across and 142 down, giving 142.
        EXPECT_EQ(p->dm.Private.Zoom, c.zoom);
        // The printable page stays that of the job's own paper.
        EXPECT_EQ(p->sizlPrintable.cx, 4716);
    }
}

TEST_F(GeometryTest, PrinterOutputPaperTable) {
    // Stored as two pairs, A4 to B5 (JIS) and A3 to Legal. A5 is left out on purpose to show a
    // paper without an entry.
    standin::spooler::WriteValue(kPrinter, u"OutPaperTable", REG_BINARY,
                                 TableBytes({u"A4", u"B5 (JIS)", u"A3", u"Legal"}));
    struct Case {
        SHORT paper;
        uint32_t code;
    };
    const std::vector<Case> cases = {
        {9, 13},   // A4 -> B5 (JIS), a model paper
        {8, 274},  // A3 -> Legal, a spooler form only: its size as a user size
        {11, 11},  // A5 is not a key: the paper itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        Job(c.paper, 1, false, 600);
        // Both flags have to be off for the printer's own table to be consulted: one selects the
        // conversion in the job, the other the standard table.
        devmode_.Private.Flags &= ~(devmode_flag::OutPaperConvert | devmode_flag::StdOutPaperTable);
        PrinterPdev* p = Init();
        EXPECT_EQ(p->iPaperCode, c.code);
        if (c.code == 274) {
            EXPECT_EQ(p->sizlUserMm.cx, 215);
            EXPECT_EQ(p->sizlUserMm.cy, 355);
        }
    }

    // A table whose last string has no NUL is read within its size: the key's value
    // is not a whole string, so the paper stays.
    std::vector<BYTE> cut = TableBytes({u"A4", u"A5"});
    // Drops the two bytes of the final NUL, leaving 10 bytes that end in the characters of "A5".
    cut.resize(cut.size() - 2);
    standin::spooler::WriteValue(kPrinter, u"OutPaperTable", REG_BINARY, cut);
    Job(9, 1, false, 600);
    devmode_.Private.Flags &= ~(devmode_flag::OutPaperConvert | devmode_flag::StdOutPaperTable);
    EXPECT_EQ(Init()->iPaperCode, 9u);
}

// The cells split the 4476 x 6534 sheet area evenly: a 4-up cell is 2238 x 3267, so from 120 the
// edges fall at 2358 and 4596 across and 3387 and 6654 down. The zoom is the smaller ratio of cell
// to printable page: 2238 / 4716 is 47 percent and 3267 / 6774 is 48, so 47. For 2 up, 3267 / 4716
// is 69 and 4476 / 6774 is 66, so 66.
TEST_F(GeometryTest, PagesPerSheetCells) {
    struct Case {
        const char* what;
        uint16_t pages;
        SHORT orientation;
        uint32_t order;
        uint16_t zoom;
        std::vector<RECTL> cells;
    };
    // A4 at 600 dpi: sheet area 240, 240, 4716, 6774 (4476 x 6534), cells from 120, 120.
    const std::vector<Case> cases = {
        {"4 up, rows left to right", 4, 1, 1, 47,
         {{120, 120, 2358, 3387}, {2358, 120, 4596, 3387}, {120, 3387, 2358, 6654}, {2358, 3387, 4596, 6654}}},
        {"4 up, rows right to left", 4, 1, 2, 47,
         {{2358, 120, 4596, 3387}, {120, 120, 2358, 3387}, {2358, 3387, 4596, 6654}, {120, 3387, 2358, 6654}}},
        {"4 up, columns from the left", 4, 1, 4, 47,
         {{120, 120, 2358, 3387}, {120, 3387, 2358, 6654}, {2358, 120, 4596, 3387}, {2358, 3387, 4596, 6654}}},
        {"4 up, columns from the right", 4, 1, 8, 47,
         {{2358, 120, 4596, 3387}, {2358, 3387, 4596, 6654}, {120, 120, 2358, 3387}, {120, 3387, 2358, 6654}}},
        // Two pages in the turned frame: cells of half the sheet's height across.
        {"2 up portrait", 2, 1, 1, 66, {{120, 120, 3387, 4596}, {3387, 120, 6654, 4596}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Job(9, c.orientation, false, 600);
        devmode_.Private.PagesPerSheet = c.pages;
        // The placement bits are alternatives, so the default one is cleared before the case's bit
        // goes in; otherwise two orders would be set at once.
        devmode_.Private.Flags2 = (devmode_.Private.Flags2 & ~devmode_flag2::PlacementMask) | c.order;
        PrinterPdev* p = Init();
        EXPECT_EQ(p->dm.Private.Zoom, c.zoom);
        for (size_t i = 0; i < c.cells.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectRect(p->arclCell[i], c.cells[i]);
        }
    }
    // The centring offset of the 4-up page: (2358 - 4716 x 47 / 100 - 120) / 2 and
    // (3387 - 6774 x 47 / 100 - 120) / 2.
    Job(9, 1, false, 600);
    devmode_.Private.PagesPerSheet = 4;
    PrinterPdev* p = Init();
    // Each division is cut to whole dots: 4716 x 47 / 100 is 2216, so (2358 - 2216 - 120) / 2 =
    // 11. Down the page 6774 x 47 / 100 is 3183, so (3387 - 3183 - 120) / 2 = 42.
    EXPECT_EQ(p->Cell.Offset.x, 11);
    EXPECT_EQ(p->Cell.Offset.y, 42);
}

TEST_F(GeometryTest, NoOrderBitLeavesTheCellsEmpty) {
    Job(9, 1, false, 600);
    devmode_.Private.PagesPerSheet = 9;
    PrinterPdev* p = Init();
    p->dm.Private.Flags2 &= ~devmode_flag2::PlacementMask;
    // Init has already laid out the cells with the default order, so they are wiped first; only
    // then do zeros show that the second call placed nothing.
    std::memset(p->arclCell, 0, sizeof(p->arclCell));
    ComputeNupCells(p);
    for (const RECTL& cell : p->arclCell) ExpectRect(cell, {0, 0, 0, 0});
    EXPECT_LE(p->dm.Private.Zoom, 99);
}

// The lookup wants the whole name in its exact case and returns 0 for no match. Plain "B4" is
// therefore unknown here, and is resolved to "B4 (JIS)" by the form and output-paper code instead.
TEST_F(GeometryTest, PaperCodes) {
    EXPECT_EQ(PaperCodeOfName(u"B4 (JIS)"), 12u);
    EXPECT_EQ(PaperCodeOfName(u"往復はがき"), 272u);
    EXPECT_EQ(PaperCodeOfName(u"封筒 洋形 4 号"), 273u);
    EXPECT_EQ(PaperCodeOfName(u"A4x2->A4"), 268u);
    EXPECT_EQ(PaperCodeOfName(u"B4"), 0u);
    EXPECT_EQ(PaperCodeOfName(u"a4"), 0u);
}

TEST_F(GeometryTest, NoSpoolerFormsGiveA4) {
    Job(8, 1, false, 600);
    // The job asks for A3, so an A4 result can come only from the fallback. The fault is lifted
    // straight after Init, before any check, so that it does not outlast the call being tested.
    standin::FailAlways(standin::Service::EngEnumForms, true);
    PrinterPdev* p = Init();
    standin::ResetFaults();
    EXPECT_EQ(p->iPaperCode, 9u);
    ExpectRect(p->rclForm, {20, 20, 806, 1149});
    EXPECT_EQ(p->szlPaper.cx, 826);
}


TEST_F(GeometryTest, PlainB4AndB5FormsFindTheJisPapers) {
    struct Case {
        const char16_t* name;
        SIZEL size;  // 1/1000 mm
        bool custom;
        uint32_t code;
        RECTL form;  // 1/100 inch
    };
    const std::vector<Case> cases = {
        {u"B4", {257000, 364000}, false, 12, {20, 20, 992, 1413}},  // by size
        {u"B5", {182000, 257000}, false, 13, {20, 20, 696, 992}},
        {u"B4", {257000, 365000}, true, 9, {}},  // another size: a form of its own
        {u"B6", {128000, 182000}, true, 9, {}},  // only B4 and B5 match by size
    };
    for (const Case& c : cases) {
        // Narrows the name one character at a time, which works because each name here is two
        // ASCII characters.
        SCOPED_TRACE(::testing::Message() << std::string(c.name, c.name + 2) << " " << c.size.cy);
        Job(9, 1, false, 600);
        PrinterPdev* p = Init();
        // Puts back a known state after Init, so the flag reflects ComputeFormArea alone. In the
        // custom cases the expected code 9 is simply the value set here, left unchanged.
        p->flMode &= ~mode_bit::CustomForm;
        p->iPaperCode = 9;
        // FORM_INFO_1W takes a pointer to writable characters, so the literal is copied to a local
        // string that stays alive through the checks below.
        std::u16string name = c.name;
        FORM_INFO_1W form{};
        form.pName = name.data();
        form.Size = c.size;
        ComputeFormArea(p, &form);
        EXPECT_EQ((p->flMode & mode_bit::CustomForm) != 0, c.custom);
        EXPECT_EQ(p->iPaperCode, c.code);
        // Custom forms have no model area to compare, and their `form` entry is just an empty
        // placeholder.
        if (!c.custom) ExpectRect(p->rclForm, c.form);
        ASSERT_NE(p->pwszFormName, nullptr);
        EXPECT_EQ(std::u16string(p->pwszFormName), name);
    }

    // By name in the output-paper table: "B4" stands for the model's "B4 (JIS)".
    standin::spooler::WriteValue(kPrinter, u"OutPaperTable", REG_BINARY, TableBytes({u"A4", u"B4"}));
    Job(9, 1, false, 600);
    devmode_.Private.Flags &= ~(devmode_flag::OutPaperConvert | devmode_flag::StdOutPaperTable);
    EXPECT_EQ(Init()->iPaperCode, 12u);
}

// The sample model with the lines of `replaced` (keyword and paper name, as in the file)
// given new values, compiled from a copy of its text.
ModelData* SampleModelWith(const std::vector<std::pair<std::string, std::string>>& replaced) {
    std::ifstream in(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [key, value] : replaced) {
        // The colon is part of the search so that "A4" does not match a longer paper name
        // beginning with it. Only the first match is replaced. A missing key, or a sample file
        // that could not be read, ends in nullptr, which the caller has to check.
        const size_t at = text.find(key + ":");
        if (at == std::string::npos) return nullptr;
        const size_t end = text.find('\n', at);
        text.replace(at, end - at, key + ": \"" + value + "\"");
    }
    const qel_test::TestFolder folder("qel-geometry");
    const std::string path = (folder / "HOSTILE.DAT").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is compiled.
    std::ofstream(path, std::ios::binary) << text;
    // The caller owns the compiled model and has to release it with ReleaseModelData.
    return CompileModelDescription(Wide(path).c_str());
}

TEST_F(GeometryTest, ModelPaperWithNumbersOutOfRangeGivesA4) {
    // *ImageableArea is lower-left x, y, then upper-right x, y.
    struct Case {
        const char* what;
        std::string line;
        std::string value;
    };
    // The first width, 4000000000, does not fit in 32 bits. The second, 1999999980, does, but
    // overflows once multiplied by the 254 micrometres in 1/100 inch, so checking the difference
    // alone would not catch it.
    const std::vector<Case> cases = {
        {"imageable area wider than a 32-bit size", "*ImageableArea A4", "-2000000000 1149 2000000000 20"},
        {"imageable area beyond the micrometre range", "*ImageableArea A4", "20 1149 2000000000 20"},
        {"negative imageable top", "*ImageableArea A4", "20 1149 806 -20"},
        {"paper beyond the micrometre range", "*PaperDimension A4", "2000000000 1169"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelData* hostile = SampleModelWith({{c.line, c.value}});
        ASSERT_NE(hostile, nullptr);
        Job(9, 1, false, 600);
        PrinterPdev* p = Init();
        // Swapped in after Init, so the pdev is built normally from the sample model and only the
        // ComputeFormArea and BuildGdiInfo calls below see the altered one.
        p->pModelData = hostile;
        p->iPaperCode = 0;
        std::u16string name = u"A4";
        FORM_INFO_1W form{};
        form.pName = name.data();
        form.Size = {210000, 297000};
        ComputeFormArea(p, &form);
        EXPECT_EQ(p->iPaperCode, 9u);
        ExpectRect(p->rclForm, {20, 20, 806, 1149});
        EXPECT_EQ(p->szlPaper.cx, 826);
        GDIINFO gdi;
        BuildGdiInfo(p, &gdi);
        // A negative size tells GDI that the unit is micrometres rather than millimetres. The
        // width is that of the fallback area, 806 - 20 = 786 hundredths of an inch, or 199644
        // micrometres.
        EXPECT_EQ(static_cast<LONG>(gdi.ulHorzSize), -(786 * 254));
        // The pdev gets its own model back before the altered one is released, so it is not left
        // pointing at freed data.
        p->pModelData = model_;
        ReleaseModelData(hostile);
    }
}

}  // namespace
