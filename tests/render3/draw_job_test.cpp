// The NT 3.51 page and job control: both page set-up variants start in character mode,
// and a device reset hands on the job alone, writing nothing into the new record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/devmode.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "render/ddi.h"
#include "render/device_setup.h"
#include "render/output.h"
#include "render/page_setup.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

constexpr const char16_t* kPrinter = u"Tessaline A3 Job Control";

std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

class DrawJobTest : public SamplePrinterTest {
protected:
    DrawJobTest() : SamplePrinterTest(kPrinter, SampleParts::Device) {}

    std::string Out(PrinterPdev* pdev) const {
        std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        bytes.insert(bytes.end(), pdev->ajOutBuf, pdev->ajOutBuf + pdev->cbOutBuf);
        return Hex(bytes);
    }
};

TEST_F(DrawJobTest, PageSetupFirstEntersCharacterMode) {
    PrinterPdev* pdev = Init();
    ASSERT_NE(pdev, nullptr);
    pdev->flJob |= job_flag::FirstPageDone;
    pdev->flMode &= ~mode_bit::CharacterMode;
    ResetOutputBuffer(pdev);
    standin::spooler::ClearPort(kPrinter);
    EXPECT_TRUE(SendPageSetupFirst(pdev));
    // FS "Z", then FS "f" "P" "A4." (the sample's job separation leaves out the tray
    // part). NT 4.0 writes no FS "Z" here: its caller has entered character mode.
    EXPECT_EQ(Out(pdev), H("1C 5A 1C 66 50 41 34 2E"));
}

TEST_F(DrawJobTest, ResetHandsOnTheJobAndWritesNothing) {
    PrinterPdev old{};
    old.hPrinter = printer_;
    old.pModelData = model_;
    old.pXlate = &xlate_;
    std::u16string device = kPrinter;
    ASSERT_TRUE(InitPdev(&old, AsDevmodeW(&devmode_), device.data()));
    PrinterPdev* o = &old;
    // Four pages to a sheet and another paper: NT 4.0 would end the old sheet in the new
    // record (FS "Z", CR FF); NT 3.51 has no sheet to end.
    devmode_.Private.PagesPerSheet = 4;
    devmode_.Public.dmPaperSize = DMPAPER_A3;
    PrinterPdev* n = Init();
    ASSERT_NE(n, nullptr);
    o->flMode |= mode_bit::InDocument | mode_bit::CharacterMode | mode_bit::PageSetUp;
    o->flJob |= job_flag::FirstPageDone | job_flag::OverlaySent | job_flag::DataOnSheet;
    o->cPages[0] = 3;
    o->cPages[1] = 4;
    o->cPages[2] = 2;
    o->szJobId[0] = 'J';
    o->cCopiesSent = 5;
    o->fPageDrawn = 1;
    const uint16_t copies = n->cCopiesSent;
    ResetOutputBuffer(o);
    standin::spooler::ClearPort(kPrinter);

    EXPECT_TRUE(DrvResetPDEV(o, n));
    EXPECT_EQ(n->cbOutBuf, 0u);
    EXPECT_EQ(Out(n), "");
    EXPECT_EQ(n->cPages[0], 3u);
    EXPECT_EQ(n->cPages[1], 4u);
    EXPECT_EQ(n->cPages[2], 2u);
    EXPECT_EQ(n->szJobId[0], 'J');
    constexpr uint32_t kCarried = mode_bit::InDocument | mode_bit::CharacterMode | mode_bit::ContinuesJob;
    EXPECT_EQ(n->flMode & (kCarried | mode_bit::PageSetUp), kCarried);
    EXPECT_EQ(n->flJob & (job_flag::FirstPageDone | job_flag::OverlaySent | job_flag::DataOnSheet),
              job_flag::FirstPageDone | job_flag::OverlaySent);
    // Copies and the glyph area start afresh; no sheet state is written.
    EXPECT_EQ(n->cCopiesSent, copies);
    EXPECT_EQ(n->fPageDrawn, 0u);
    EXPECT_EQ(n->fNewSheet, 0u);
    old.pModelData = nullptr;  // the fixture's, only borrowed
    FreePdev(&old);
}

}  // namespace
