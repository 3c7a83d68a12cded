// The NT 3.51 library's paper selection and page geometry: paper names matched by their
// Shift-JIS bytes, no output-paper conversion, and a printable area with neither a sheet
// area nor an automatic zoom.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core/devmode.h"
#include "render/geometry.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

// A rectangle as four values that gtest prints whole when they differ.
std::array<LONG, 4> Sides(const RECTL& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(Nt351PaperNames, MatchedByteForByte) {
    struct Case {
        const char* name;  // the model's bytes
        uint32_t code;
    };
    const std::vector<Case> cases = {
        {"A4", 9},
        {"B4 (JIS)", 12},
        {"\x82\xCD\x82\xAA\x82\xAB", 257},                   // postcard, Shift-JIS
        {"\x89\x9D\x95\x9C\x82\xCD\x82\xAA\x82\xAB", 272},   // return postcard
        {"\x95\x95\x93\x9B\x20\x97\x6D\x8C\x60\x20\x34\x20\x8D\x86", 273},  // envelope
        {"A3->A4", 258},
        {"LP->A4", 271},
        {"Letter", 1},
        {"\xE3\x81\xAF\xE3\x81\x8C\xE3\x81\x8D", 0},  // the postcard in UTF-8 is another name
        {"\x95\x95\x93\x9B\x81\x40\x97\x6D\x8C\x60\x20\x34\x20\x8D\x86", 0},  // a full-width space
        {"B4", 0},
        {"a4", 0},
        {"USER", 0},  // the user size has no name
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaperCodeOfModelName(c.name), c.code);
    }
    EXPECT_EQ(PaperCodeOfModelName(nullptr), 0u);
}

TEST(Nt351PaperUnits, FloatingPointConversionsTruncate) {
    EXPECT_EQ(ToDeviceUnits(1, 600), 6);
    EXPECT_EQ(ToDeviceUnits(20, 240), 48);
    EXPECT_EQ(ToDeviceUnits(32, 240), 77);  // 76.8 + 0.5
    EXPECT_EQ(ToDeviceUnits(INT32_MAX, 32767), INT32_MAX);  // held, not undefined
    EXPECT_EQ(MillimetresToDots(210, 600), 4962);
    EXPECT_EQ(MillimetresToDots(210, 200), 1653);
    EXPECT_EQ(MillimetresToDots(297, 400), 4678);
    EXPECT_EQ(MillimetresToDots(100, 240), 945);
}

// A bare record: the geometry reads only the device mode, the paper code and the form.
class Nt351GeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdev_ = std::make_unique<PrinterPdev>();
        pdev_->dm.Public.dmFields = DM_ORIENTATION;
        pdev_->dm.Public.dmOrientation = DMORIENT_PORTRAIT;
        pdev_->dm.Public.dmPrintQuality = 600;
        pdev_->dm.Private.Zoom = 37;
        pdev_->dm.Private.PagesPerSheet = 4;
        pdev_->sizlPrintable = {4716, 6774};
        pdev_->Cell.Zoom = 37;
        pdev_->rclSheetArea = kUntouched;
    }
    // Neither a sheet area nor an automatic zoom was computed.
    void ExpectNoSheetNoZoom() {
        EXPECT_EQ(Sides(pdev_->rclSheetArea), Sides(kUntouched));
        EXPECT_EQ(pdev_->dm.Private.Zoom, 37);
        EXPECT_EQ(pdev_->Cell.Zoom, 37);
        EXPECT_EQ(pdev_->Cell.Offset.x, 0);
        EXPECT_EQ(pdev_->Cell.Offset.y, 0);
    }
    static constexpr RECTL kUntouched = {1, 2, 3, 4};
    std::unique_ptr<PrinterPdev> pdev_;
};

TEST_F(Nt351GeometryTest, PrintableAreaOnly) {
    struct Case {
        const char* what;
        uint32_t code;
        SHORT orientation;
        bool compatible;
        SHORT dpi;
        RECTL pageArea;  // dots
    };
    const std::vector<Case> cases = {
        {"A4 portrait 600", 9, 1, false, 600, {120, 120, 4836, 6894}},
        {"A4 landscape 600 CompatibleM", 9, 2, true, 600, {120, 96, 6894, 4770}},
        {"A3 landscape 240 CompatibleM", 8, 2, true, 240, {48, 48, 3910, 2758}},
        {"A3->A4 portrait 600 (the A3 row)", 258, 1, false, 600, {120, 120, 6894, 9798}},
        {"LP->A4 portrait 300", 271, 1, false, 300, {0, 210, 3300, 4290}},
        {"envelope landscape 400", 273, 2, false, 400, {80, 80, 3620, 1576}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        pdev_->iPaperCode = c.code;
        pdev_->dm.Public.dmOrientation = c.orientation;
        pdev_->dm.Public.dmPrintQuality = c.dpi;
        if (c.compatible) pdev_->dm.Private.Flags |= devmode_flag::CompatibleM;
        ComputePageGeometry(pdev_.get());
        EXPECT_EQ(pdev_->iPaperCode, c.code);
        EXPECT_EQ(Sides(pdev_->rclPageArea), Sides(c.pageArea));
        ExpectNoSheetNoZoom();
    }
}

TEST_F(Nt351GeometryTest, UserSizePrintableAreaOnly) {
    struct Case {
        const char* what;
        SIZEL mm;
        SHORT orientation;
        uint32_t code;
        RECTL pageArea;  // dots at 600 dpi, edge margin 119
    };
    const std::vector<Case> cases = {
        {"210 x 297 portrait", {210, 297}, 1, 274, {119, 119, 4843, 6898}},
        {"420 x 297 landscape", {420, 297}, 2, 274, {119, 119, 9804, 6898}},
        {"99 x 200 portrait falls back to A4", {99, 200}, 1, 9, {120, 120, 4836, 6894}},
        {"420 x 298 landscape falls back to A4", {420, 298}, 2, 9, {120, 120, 6894, 4836}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        pdev_->dm.Public.dmOrientation = c.orientation;
        pdev_->sizlUserMm = c.mm;
        ComputeUserSizeGeometry(pdev_.get());
        EXPECT_EQ(pdev_->iPaperCode, c.code);
        EXPECT_EQ(Sides(pdev_->rclPageArea), Sides(c.pageArea));
        ExpectNoSheetNoZoom();
    }
}

// The job's own paper is printed on whatever output paper the device mode or the
// printer's table names.
TEST_F(Nt351GeometryTest, SelectPaperConvertsNoOutputPaper) {
    struct Case {
        const char* what;
        uint32_t flags;
        uint16_t outputPaper;
    };
    const std::vector<Case> cases = {
        {"device mode's output paper", devmode_flag::OutPaperConvert, 8},
        {"printer's output-paper table", 0, 0},
        {"no conversion", devmode_flag::StdOutPaperTable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        pdev_->iPaperCode = 9;
        pdev_->dm.Private.Flags = c.flags;
        pdev_->dm.Private.OutputPaper = c.outputPaper;
        EXPECT_TRUE(SelectPaper(pdev_.get()));
        EXPECT_EQ(pdev_->iPaperCode, 9u);
        EXPECT_EQ(Sides(pdev_->rclPageArea), Sides(RECTL{120, 120, 4836, 6894}));
        ExpectNoSheetNoZoom();
    }
}

TEST_F(Nt351GeometryTest, SelectPaperTakesTheCustomFormAsAUserSize) {
    pdev_->flMode |= mode_bit::CustomForm;
    pdev_->sizlCustomMm = {210, 297};
    pdev_->dm.Private.Flags = devmode_flag::OutPaperConvert;
    pdev_->dm.Private.OutputPaper = 8;
    EXPECT_TRUE(SelectPaper(pdev_.get()));
    EXPECT_EQ(pdev_->iPaperCode, 274u);
    EXPECT_EQ(Sides(pdev_->rclPageArea), Sides(RECTL{119, 119, 4843, 6898}));
    ExpectNoSheetNoZoom();
}

// Through InitPdev with the sample model: the model's Shift-JIS paper names give the
// code, a converting device mode prints on the job's paper, and several pages per sheet
// lay out no cells.
class Nt351PaperJobTest : public SamplePrinterTest {
protected:
    Nt351PaperJobTest() : SamplePrinterTest(u"Tessaline A3 Paper 3.51") {}
};

TEST_F(Nt351PaperJobTest, JobPaperWithoutConversionOrCells) {
    SetDefaultDevmode(&devmode_, nullptr, model_, TRUE);
    devmode_.Public.dmPaperSize = 8;  // A3, named so in the model
    devmode_.Public.dmOrientation = DMORIENT_PORTRAIT;
    devmode_.Public.dmPrintQuality = 600;
    devmode_.Private.Flags |= devmode_flag::OutPaperConvert;
    devmode_.Private.OutputPaper = 9;  // A4
    devmode_.Private.PagesPerSheet = 4;
    devmode_.Private.Zoom = 50;
    devmode_.Private.Flags |= devmode_flag::ZoomGiven;
    PrinterPdev* p = Init();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Cell.Zoom, 100);
    EXPECT_EQ(p->iPaperCode, 8u);
    EXPECT_EQ(Sides(p->rclPageArea), Sides(RECTL{120, 120, 6894, 9798}));
    EXPECT_EQ(p->Cell.Offset.x, 0);
    EXPECT_EQ(p->Cell.Offset.y, 0);
    EXPECT_EQ(Sides(p->arclCell[0]), Sides(RECTL{0, 0, 0, 0}));
}

}  // namespace
