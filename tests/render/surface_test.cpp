// Surfaces and device reset: the device surface and the banding page bitmap with their
// hooks, sizes and strides, the refusals that leave nothing behind, and DrvResetPDEV's
// hand-over of a job: new-sheet and paper tests, the sheet that goes on, the part-filled
// sheet that is finished, the counters across layouts, the physical offset of a turned
// sheet, and a failed output that stays failed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_access.h"
#include "platform/base/testing.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "render/ddi.h"
#include "render/device_setup.h"
#include "render/geometry.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/sheet_layout.h"
#include "render/surface.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

// Each fixture has a printer name of its own. The reset tests also use theirs as the key for the
// captured port bytes in ClearPort and PortBytes, so output recorded for one name is not looked up
// under the other.
constexpr const char16_t* kSurfacePrinter = u"Tessaline A3 Surface";
constexpr const char16_t* kResetPrinter = u"Tessaline A3 Reset";

// ---- surfaces -------------------------------------------------------------------------------

class SurfaceTest : public SamplePrinterTest {
protected:
    SurfaceTest() : SamplePrinterTest(kSurfacePrinter, SampleParts::Device) {}

    // The count is taken once the base fixture is up, so the tests compare against what was
    // already alive and not against zero.
    void SetUp() override {
        SamplePrinterTest::SetUp();
        surfacesBefore_ = standin::engine::LiveSurfaces();
    }
    // A test that disables its record itself must set pdev_ to null, or the record would be
    // disabled a second time here. The surface count is compared after the record has gone and
    // before the base fixture is taken down, so a surface that outlives its test is reported
    // there.
    void TearDown() override {
        if (pdev_ != nullptr) DrvDisablePDEV(pdev_);
        pdev_ = nullptr;
        EXPECT_EQ(standin::engine::LiveSurfaces(), surfacesBefore_);
        SamplePrinterTest::TearDown();
    }

    // A record as the engine has it after DrvCompletePDEV: its device knows it.
    PrinterPdev* Enable(bool allBitmap) {
        // The flag goes into the fixture's own device mode and stays there, since Enable(false)
        // does not clear it. Tests that enable several times reload devmode_ with
        // SetDefaultDevmode first; without that, a device case following a bitmap case would run
        // as a bitmap too.
        if (allBitmap) devmode_.Private.Flags |= devmode_flag::AllBitmap;
        pdev_ = static_cast<PrinterPdev*>(EnablePdev());
        if (pdev_ == nullptr) return nullptr;
        DrvCompletePDEV(pdev_, hdev_);
        standin::engine::BindDevicePdev(hdev_, pdev_);
        return pdev_;
    }

    PrinterPdev* pdev_ = nullptr;
    long surfacesBefore_ = 0;
};

TEST(SurfaceRules, BandingStrideIsWholeWords) {
    struct Case {
        LONG width;
        LONG stride;
    };
    // The pairs sit on both sides of the 32-bit boundaries. Width 32 gives (32 + 31) / 8 = 7,
    // rounded down to 4, while 33 gives 64 / 8 = 8. A page width of 7016 gives 7047 / 8 = 880,
    // which is already a multiple of 4.
    const std::vector<Case> cases = {{1, 4}, {32, 4}, {33, 8}, {64, 8}, {65, 12}, {4961, 624}, {7016, 880}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(BandingStride(c.width), c.stride);
    }
}

TEST_F(SurfaceTest, DeviceSurfaceHooksTheDrawingCalls) {
    PrinterPdev* pdev = Enable(false);
    ASSERT_NE(pdev, nullptr);
    HSURF hsurf = DrvEnableSurface(pdev);
    ASSERT_NE(hsurf, nullptr);
    EXPECT_EQ(pdev->hsurf, hsurf);
    EXPECT_EQ(standin::engine::LiveSurfaces(), surfacesBefore_ + 1);

    standin::engine::SurfaceDescription d;
    ASSERT_TRUE(standin::engine::DescribeSurface(hsurf, &d));
    EXPECT_EQ(d.type, STYPE_DEVICE);
    EXPECT_EQ(d.hooks, 0x4FBu);
    EXPECT_FALSE(d.banding);
    EXPECT_EQ(d.format, BMF_24BPP);
    EXPECT_EQ(d.hdev, hdev_);
    // The imageable rectangle of the form in dots (A4 at 600 dpi).
    const uint32_t dpi = static_cast<uint32_t>(pdev->dm.Public.dmPrintQuality);
    // The expected size comes from the record's form rectangle through the same conversion the
    // renderer offers. If that rectangle were empty both sides could agree on zero, so the lower
    // bound of 4000 dots further down makes sure a real page was measured.
    EXPECT_EQ(d.size.cx, ToDeviceUnits(pdev->rclForm.right - pdev->rclForm.left, dpi));
    EXPECT_EQ(d.size.cy, ToDeviceUnits(pdev->rclForm.bottom - pdev->rclForm.top, dpi));
    EXPECT_GT(d.size.cx, 4000);

    // The drawing calls reach the library with its record.
    SURFOBJ* so = EngLockSurface(hsurf);
    ASSERT_NE(so, nullptr);
    // Both handles of the surface object lead back to the record. The entry points that receive a
    // SURFOBJ depend on this: the blank-page test below fills in nothing but dhpdev and can run a
    // whole job through it.
    EXPECT_EQ(so->dhsurf, pdev);
    EXPECT_EQ(so->dhpdev, pdev);
    EngUnlockSurface(so);

    DrvDisableSurface(pdev);
    EXPECT_EQ(pdev->hsurf, nullptr);
    EXPECT_EQ(standin::engine::LiveSurfaces(), surfacesBefore_);
    DrvDisableSurface(pdev);  // nothing left to give back
}

TEST_F(SurfaceTest, EverythingAsBitmapGetsTheBandingPageBitmap) {
    PrinterPdev* pdev = Enable(true);
    ASSERT_NE(pdev, nullptr);
    HSURF hsurf = DrvEnableSurface(pdev);
    ASSERT_NE(hsurf, nullptr);
    standin::engine::SurfaceDescription d;
    ASSERT_TRUE(standin::engine::DescribeSurface(hsurf, &d));
    EXPECT_EQ(d.type, STYPE_BITMAP);
    // Fewer calls are hooked than on the device surface: 0x403 is contained in 0x4FB, and the bits
    // 0xF8 are missing here. A change to one mask does not carry over to the other, so both are
    // pinned by number.
    EXPECT_EQ(d.hooks, 0x403u);
    EXPECT_TRUE(d.banding);
    EXPECT_EQ(d.format, BMF_1BPP);
    EXPECT_EQ(d.createFlags, BMF_TOPDOWN | BMF_NOZEROINIT | BMF_USERMEM);
    EXPECT_FALSE(d.callerMemory);
    const SIZEL page = SurfacePageSize(pdev);
    EXPECT_EQ(d.size.cx, page.cx);
    EXPECT_EQ(d.size.cy, page.cy);
    // Top-down rows of whole 32-bit words: ((width + 31) / 8) rounded down to 4.
    EXPECT_EQ(d.stride, (page.cx + 31) / 8 / 4 * 4);
    SURFOBJ* so = EngLockSurface(hsurf);
    ASSERT_NE(so, nullptr);
    // In a top-down bitmap the first scan line lies at the start of the buffer. A bottom-up one
    // would have pvScan0 at the last row, and band code that walks forward from it would run past
    // the end.
    EXPECT_EQ(so->pvScan0, so->pvBits);
    EXPECT_EQ(so->dhpdev, pdev);
    // The buffer is exactly stride times height, with no spare row, so code that writes bands must
    // stop at page.cy.
    EXPECT_EQ(so->cjBits, static_cast<ULONG>(d.stride * page.cy));
    EngUnlockSurface(so);
    DrvDisableSurface(pdev);
    EXPECT_EQ(standin::engine::LiveSurfaces(), surfacesBefore_);
}

TEST_F(SurfaceTest, PageSizeOfAFormOutsideTheModelIsThePrintablePage) {
    PrinterPdev* pdev = Enable(true);
    ASSERT_NE(pdev, nullptr);
    // The mode bit and the size are planted after enabling, so DrvEnableSurface has to read them
    // from the record at call time. The odd width also checks the rounding: 3001 dots need 375.125
    // bytes, and the stride of 376 still holds them.
    pdev->flMode |= mode_bit::CustomForm;
    pdev->sizlPrintable = {3001, 2002};
    HSURF hsurf = DrvEnableSurface(pdev);
    ASSERT_NE(hsurf, nullptr);
    standin::engine::SurfaceDescription d;
    ASSERT_TRUE(standin::engine::DescribeSurface(hsurf, &d));
    EXPECT_EQ(d.size.cx, 3001);
    EXPECT_EQ(d.size.cy, 2002);
    EXPECT_EQ(d.stride, 376);  // (3001 + 31) / 8 = 379, down to 376
    DrvDisableSurface(pdev);
}

TEST_F(SurfaceTest, ColourTranslationStartsAfreshWithEachSurface) {
    PrinterPdev* pdev = Enable(false);
    ASSERT_NE(pdev, nullptr);
    TranslationRecord* xlate = pdev->pXlate;
    ASSERT_NE(xlate, nullptr);
    // This is a copy by value, because xlate points at the live record that the next lines spoil
    // and DrvEnableSurface then partly resets. Comparing through the pointer would compare the
    // record with itself.
    const TranslationRecord seeded = *xlate;
    xlate->jFlags = 3;
    xlate->ulXorMask = 0xFFFFFFFF;
    xlate->ajColorCode[0] = 7;
    xlate->ajColorCode[1] = 7;
    ASSERT_NE(DrvEnableSurface(pdev), nullptr);
    EXPECT_EQ(xlate->jFlags, 0);
    EXPECT_EQ(xlate->ulXorMask, 0u);
    EXPECT_EQ(xlate->ajColorCode[0], 255);
    EXPECT_EQ(xlate->ajColorCode[1], 7);  // only the first code is reset
    // The colour count and the accepted formats stay as the device information set them.
    EXPECT_EQ(xlate->cMaxColors, seeded.cMaxColors);
    EXPECT_EQ(xlate->ajFormats[0], seeded.ajFormats[0]);
    EXPECT_EQ(xlate->ajFormats[1], seeded.ajFormats[1]);
    DrvDisableSurface(pdev);
}

TEST_F(SurfaceTest, SurfaceThatCannotBeMadeFailsTheCallAndLeavesNothing) {
    struct Case {
        const char* what;
        bool allBitmap;
        standin::Service service;
    };
    // Each row fails the first call of one service on the path its flag selects. The later rows of
    // a path matter most: there a surface or bitmap already exists when the failure comes, so it
    // has to be deleted again for the live count to return to its start.
    const std::vector<Case> cases = {
        {"device surface not made", false, standin::Service::EngCreateDeviceSurface},
        {"device surface not associated", false, standin::Service::EngAssociateSurface},
        {"banding bitmap not made", true, standin::Service::EngCreateBitmap},
        {"banding bitmap not marked", true, standin::Service::EngMarkBandingSurface},
        {"banding bitmap not associated", true, standin::Service::EngAssociateSurface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Enable only ever sets the bitmap flag, so the default device mode is loaded again for
        // each row.
        SetDefaultDevmode(&devmode_, nullptr, model_, TRUE);
        PrinterPdev* pdev = Enable(c.allBitmap);
        ASSERT_NE(pdev, nullptr);
        // The fault is armed after Enable, so it strikes inside DrvEnableSurface and not while the
        // record is being set up. Clearing first also matters for the call count: the second row
        // does create a device surface, and the bitmap rows expect that count to be zero.
        standin::ResetFaults();
        standin::FailAt(c.service, 1);
        EXPECT_EQ(DrvEnableSurface(pdev), nullptr);
        // The engine was told of a bitmap device: there is no fall-back to a device
        // surface, and the device mode still says everything is a bitmap.
        if (c.allBitmap) {
            EXPECT_EQ(standin::CallCount(standin::Service::EngCreateDeviceSurface), 0);
            EXPECT_NE(pdev->dm.Private.Flags & devmode_flag::AllBitmap, 0u);
        }
        // Faults are cleared before the record is disabled, so the clean-up runs with working
        // services and the checks below see only what the failed call left.
        standin::ResetFaults();
        EXPECT_EQ(pdev->hsurf, nullptr);
        EXPECT_EQ(standin::engine::LiveSurfaces(), surfacesBefore_);
        DrvDisablePDEV(pdev);
        // The record is gone, so TearDown must not find it again.
        pdev_ = nullptr;
    }
}

TEST_F(SurfaceTest, EnableTwiceKeepsOneSurfaceAndAnInvalidRecordIsRefused) {
    PrinterPdev* pdev = Enable(true);
    ASSERT_NE(pdev, nullptr);
    HSURF first = DrvEnableSurface(pdev);
    HSURF second = DrvEnableSurface(pdev);
    ASSERT_NE(second, nullptr);
    // A second enable makes a new surface and gives the earlier one back: the handles differ, yet
    // the live count is only one above the start. A caller must therefore drop the first handle
    // once the second call has returned.
    EXPECT_NE(first, second);
    EXPECT_EQ(standin::engine::LiveSurfaces(), surfacesBefore_ + 1);
    DrvDisableSurface(pdev);

    pdev->dwSignature2 = 0;
    // The last error is cleared first, so the code read afterwards must come from the refused
    // call.
    EngSetLastError(0);
    EXPECT_EQ(DrvEnableSurface(pdev), nullptr);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(standin::engine::LiveSurfaces(), surfacesBefore_);
    // TearDown still passes this record to DrvDisablePDEV, so the signature is put back to make it
    // a valid record again.
    pdev->dwSignature2 = kPdevSignature;
}

TEST_F(SurfaceTest, WholeLifeGivesEverythingBack) {
    for (const bool allBitmap : {false, true}) {
        SCOPED_TRACE(allBitmap ? "banding" : "device");
        SetDefaultDevmode(&devmode_, nullptr, model_, TRUE);
        // The snapshot is taken after the device mode has been reloaded and before the record
        // exists, so it brackets exactly one life: enable, surface, disable surface, disable
        // record.
        const Baseline before;
        PrinterPdev* pdev = Enable(allBitmap);
        ASSERT_NE(pdev, nullptr);
        ASSERT_NE(DrvEnableSurface(pdev), nullptr);
        DrvDisableSurface(pdev);
        DrvDisablePDEV(pdev);
        pdev_ = nullptr;
        ExpectNothingLeft(before);
        EXPECT_EQ(standin::engine::LiveSurfaces(), surfacesBefore_);
    }
}

// ---- device reset ---------------------------------------------------------------------------

class DeviceResetTest : public SamplePrinterTest {
protected:
    DeviceResetTest() : SamplePrinterTest(kResetPrinter) {}

    // The records share the one model block that the base fixture owns. The pointer is cleared so
    // that FreePdev has no model to release, and the records go before the base TearDown because
    // they still refer to its printer and model.
    void TearDown() override {
        for (auto& owned : records_) {
            owned->pdev.pModelData = nullptr;  // the fixture's
            FreePdev(&owned->pdev);
        }
        records_.clear();
        SamplePrinterTest::TearDown();
    }

    // A record of the fixture's device mode after `edit`, as InitPdev leaves it.
    PrinterPdev* Make(const std::function<void(DriverDevmode&)>& edit = {}) {
        // The edit works on a copy, so records made in one test do not influence each other
        // through devmode_. An empty edit is skipped, since calling an empty std::function would
        // throw.
        DriverDevmode dm = devmode_;
        if (edit) edit(dm);
        // The record lives on the heap, so the returned pointer and pXlate stay valid when
        // records_ grows and moves its unique_ptrs. Tests hold two such pointers at once.
        auto owned = std::make_unique<Owned>();
        PrinterPdev* pdev = &owned->pdev;
        pdev->hPrinter = printer_;
        pdev->pModelData = model_;
        pdev->pXlate = &owned->xlate;
        std::u16string device = kResetPrinter;
        ResetOutputBuffer(pdev);
        // Printer, model, translation record and output buffer are set before InitPdev runs. The
        // check is an EXPECT because a fatal assertion cannot be used in a function that returns a
        // value; a record that failed is still stored, so TearDown frees it.
        EXPECT_TRUE(InitPdev(pdev, AsDevmodeW(&dm), device.data()));
        records_.push_back(std::move(owned));
        return pdev;
    }

    // The old record in the middle of a job: after DrvStartDoc, header written, with
    // the counters given, in graphics or character mode.
    static void InJob(PrinterPdev* o, uint32_t pages, uint32_t sheets, uint32_t position, bool sheetHasData,
                      bool characterMode) {
        o->flMode |= mode_bit::InDocument | mode_bit::PageSetUp | mode_bit::PageSent;
        if (characterMode) {
            o->flMode |= mode_bit::CharacterMode;
        } else {
            o->flMode &= ~mode_bit::CharacterMode;
        }
        // flJob is assigned and not merged, so marks set earlier are lost. A test that needs
        // another mark, such as OverlaySent, has to add it after calling InJob.
        o->flJob = job_flag::FirstPageDone | (sheetHasData ? job_flag::DataOnSheet : 0);
        // The meaning of the first counter depends on the layout. With one page per sheet it
        // counts finished pages and starts at 0; with several it numbers the page being drawn and
        // starts at 1, and the position then names the next cell, also from 1. Tests must pass
        // values that fit the layout of the record.
        o->cPages[0] = pages;
        o->cPages[1] = sheets;
        o->cPages[2] = position;
    }

    // These are the bytes still buffered in the record. Output that has been flushed is no longer
    // here and is read from the port instead, so the tests can tell what the old record sent from
    // what the new one has queued.
    static std::vector<BYTE> Pending(const PrinterPdev* p) { return {p->ajOutBuf, p->ajOutBuf + p->cbOutBuf}; }

    struct Owned {
        PrinterPdev pdev{};
        TranslationRecord xlate{};
    };
    std::vector<std::unique_ptr<Owned>> records_;
};

TEST_F(DeviceResetTest, InvalidRecordsAreRefused) {
    PrinterPdev* good = Make();
    PrinterPdev* broken = Make();
    broken->dwSignature2 = 0x56544445;
    // The pairs cover a broken new record, a broken old one and a null new one. The good record
    // takes the new role once, which is why it is checked afterwards for the mark of a continued
    // job: a refusal must not touch it.
    for (const auto& [o, n] : {std::pair{good, broken}, std::pair{broken, good}, std::pair{good, static_cast<PrinterPdev*>(nullptr)}}) {
        EngSetLastError(0);
        EXPECT_FALSE(DrvResetPDEV(o, n));
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(good->flMode & mode_bit::ContinuesJob, 0u);
    // The signature is restored before TearDown hands the record to FreePdev.
    broken->dwSignature2 = kPdevSignature;
}

TEST_F(DeviceResetTest, OutsideAJobNothingPassesButTheOldOutputGoesOut) {
    PrinterPdev* o = Make();
    PrinterPdev* n = Make([](DriverDevmode& dm) { dm.Public.dmCopies = 3; });
    // InDocument is not set, so this counter belongs to no running job. It must not reach the new
    // record, although the seven buffered bytes still have to leave through the old one.
    o->cPages[0] = 7;
    ASSERT_TRUE(WriteString(o, "pending"));
    standin::spooler::ClearPort(kResetPrinter);
    EXPECT_TRUE(DrvResetPDEV(o, n));
    EXPECT_EQ(n->cPages[0], 0u);
    EXPECT_EQ(n->flMode & mode_bit::ContinuesJob, 0u);
    EXPECT_EQ(Hex(standin::spooler::PortBytes(kResetPrinter)), Hex({'p', 'e', 'n', 'd', 'i', 'n', 'g'}));
    EXPECT_EQ(o->cbOutBuf, 0u);
}

TEST_F(DeviceResetTest, CopyCountOnlyPassesTheJobWithoutANewSheet) {
    PrinterPdev* o = Make();
    PrinterPdev* n = Make([](DriverDevmode& dm) { dm.Public.dmCopies = 5; });
    InJob(o, 2, 0, 0, true, false);
    // Added after InJob, which overwrites flJob.
    o->flJob |= job_flag::OverlaySent;
    o->cCopiesSent = 1;
    o->fAccounting = 1;
    o->AgentState = {{0, 1, 0, 0}, {8192, 9}};
    // 25 bytes are the 24 characters of the identifier and its terminating zero, which
    // EXPECT_STREQ needs on the copy.
    std::memcpy(o->szJobId, "QELHOST-20000701-0000001", 25);
    o->fPageDrawn = 1;
    // Both results are preset to 1, so the zeros expected below show that the reset writes them
    // and does not merely leave them alone.
    n->fNewSheet = 1;  // whatever the new record held
    n->fPaperChanged = 1;

    EXPECT_TRUE(DrvResetPDEV(o, n));
    EXPECT_EQ(n->fNewSheet, 0u);
    EXPECT_EQ(n->fPaperChanged, 0u);
    EXPECT_EQ(n->cPages[0], 2u);
    EXPECT_EQ(n->cPages[1], 0u);
    EXPECT_EQ(n->cPages[2], 0u);
    EXPECT_EQ(n->cCopiesSent, 1u);  // so the next page start sends the new count
    EXPECT_EQ(n->fAccounting, 1u);
    EXPECT_EQ(n->AgentState.aj[1], 1);
    EXPECT_EQ(n->AgentState.aul[0], 8192u);
    EXPECT_STREQ(n->szJobId, "QELHOST-20000701-0000001");
    EXPECT_EQ(n->fPageDrawn, 1u);
    // The job continues: inside it, not set up, in the printer's mode.
    EXPECT_NE(n->flMode & mode_bit::ContinuesJob, 0u);
    EXPECT_NE(n->flMode & mode_bit::InDocument, 0u);
    // The old record had its page set up, but this bit must not pass: the next page start has to
    // do its set-up again with the new device mode.
    EXPECT_EQ(n->flMode & mode_bit::PageSetUp, 0u);
    EXPECT_EQ(n->flMode & mode_bit::CharacterMode, 0u);
    EXPECT_EQ(n->flJob & (job_flag::FirstPageDone | job_flag::OverlaySent),
              job_flag::FirstPageDone | job_flag::OverlaySent);
    EXPECT_TRUE(Pending(n).empty());
}

TEST_F(DeviceResetTest, HeaderCorrectionsOfTheFlagsHoldForTheJob) {
    constexpr uint32_t kCorrected = devmode_flag::JobSeparation | devmode_flag::PaperNormal |
                                    devmode_flag::PaperHeavy | devmode_flag::PaperTransparency;
    const auto asked = [](DriverDevmode& dm) {
        dm.Private.Flags = (dm.Private.Flags & ~kCorrected) | devmode_flag::JobSeparation | devmode_flag::PaperHeavy;
    };
    // After the header: the old record's corrected bits, the caller's others.
    PrinterPdev* o = Make();
    // Both records start from the same device mode, and the caller asks for job separation and
    // heavy paper. The old record holds plain paper without separation, so the four bits differ
    // and it is visible which side won.
    PrinterPdev* n = Make(asked);
    InJob(o, 1, 0, 0, false, true);
    o->dm.Private.Flags = (o->dm.Private.Flags & ~kCorrected) | devmode_flag::PaperNormal;
    const uint32_t others = n->dm.Private.Flags & ~kCorrected;
    EXPECT_TRUE(DrvResetPDEV(o, n));
    EXPECT_EQ(n->dm.Private.Flags & kCorrected, devmode_flag::PaperNormal);
    EXPECT_EQ(n->dm.Private.Flags & ~kCorrected, others);
    // Before the header has been written nothing was corrected yet: the caller's bits.
    PrinterPdev* early = Make();
    PrinterPdev* later = Make(asked);
    // InJob is not used here because it sets FirstPageDone. With InDocument alone the job is open
    // but its header is still to come, so the old record has nothing to impose.
    early->flMode |= mode_bit::InDocument;
    early->dm.Private.Flags &= ~kCorrected;
    EXPECT_TRUE(DrvResetPDEV(early, later));
    EXPECT_EQ(later->dm.Private.Flags & kCorrected, devmode_flag::JobSeparation | devmode_flag::PaperHeavy);
}

TEST_F(DeviceResetTest, NewSheetTestByLayoutField) {
    struct Case {
        const char* what;
        std::function<void(PrinterPdev*)> change;
        bool newSheet;
    };
    // Resolution, paper, tray, physical offset, pages per sheet and cell order each end the sheet.
    // The cell frame and the orientation do not, because a page can be drawn or turned differently
    // on the same sheet.
    const std::vector<Case> cases = {
        {"nothing", [](PrinterPdev*) {}, false},
        {"resolution", [](PrinterPdev* n) { n->dm.Public.dmPrintQuality = 300; }, true},
        {"paper id", [](PrinterPdev* n) { n->dm.Public.dmPaperSize = 12; }, true},
        {"tray", [](PrinterPdev* n) { n->dm.Public.dmDefaultSource = 257; }, true},
        {"physical offset", [](PrinterPdev* n) { n->ptlOrigin.y += 1; }, true},
        {"pages per sheet", [](PrinterPdev* n) { n->dm.Private.PagesPerSheet = 2; }, true},
        {"page order", [](PrinterPdev* n) { n->dm.Private.Flags2 ^= devmode_flag2::PlacementRowsRightToLeft; }, true},
        {"cell frame only", [](PrinterPdev* n) { n->dm.Private.Flags2 ^= devmode_flag2::BorderSolid; }, false},
        {"orientation only", [](PrinterPdev* n) { n->dm.Public.dmOrientation = DMORIENT_LANDSCAPE; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterPdev* o = Make();
        PrinterPdev* n = Make();
        InJob(o, 1, 0, 0, false, true);
        // The change is made after InitPdev, so derived fields keep their values. That is why the
        // paper id row expects a new sheet but no changed paper: dmPaperSize is 12 while
        // iPaperCode is still that of A4. PaperTest covers the case where the code follows.
        c.change(n);
        EXPECT_TRUE(DrvResetPDEV(o, n));
        EXPECT_EQ(n->fNewSheet, c.newSheet ? 1u : 0u);
        EXPECT_EQ(n->fPaperChanged, 0u);
    }
}

TEST_F(DeviceResetTest, PaperTest) {
    struct Case {
        const char* what;
        uint32_t oldCode;
        SHORT oldOrientation;
        SIZEL oldMm;
        uint32_t newCode;
        SHORT newOrientation;
        SIZEL newMm;
        bool changed;
    };
    // With equal orientation the user sizes must match as they stand, so 150 x 200 against 200 x
    // 150 is another paper. Once the orientation differs, either order counts as the same sheet,
    // while 210 x 150 does not. Different paper codes differ even at equal millimetres, as the
    // last row shows with 210 x 297 against A4.
    const std::vector<Case> cases = {
        {"A4 to B4", paper_code::A4, 1, {}, paper_code::B4, 1, {}, true},
        {"A4 to A4 landscape", paper_code::A4, 1, {}, paper_code::A4, 2, {}, false},
        {"user 150 x 200 portrait, 200 x 150 landscape", paper_code::UserSize, 1, {150, 200}, paper_code::UserSize, 2,
         {200, 150}, false},
        {"user 200 x 150 landscape, 150 x 200 portrait", paper_code::UserSize, 2, {200, 150}, paper_code::UserSize, 1,
         {150, 200}, false},
        {"user 150 x 200 both portrait", paper_code::UserSize, 1, {150, 200}, paper_code::UserSize, 1, {150, 200},
         false},
        {"user 150 x 200 portrait, landscape the same way", paper_code::UserSize, 1, {150, 200}, paper_code::UserSize,
         2, {150, 200}, false},
        {"user sizes swapped without turning", paper_code::UserSize, 1, {150, 200}, paper_code::UserSize, 1,
         {200, 150}, true},
        {"user sizes of another length", paper_code::UserSize, 1, {150, 200}, paper_code::UserSize, 2, {210, 150},
         true},
        {"user size to A4", paper_code::UserSize, 1, {210, 297}, paper_code::A4, 1, {210, 297}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterPdev* o = Make();
        PrinterPdev* n = Make();
        InJob(o, 1, 0, 0, false, true);
        o->iPaperCode = c.oldCode;
        o->dm.Public.dmOrientation = c.oldOrientation;
        o->sizlUserMm = c.oldMm;
        n->iPaperCode = c.newCode;
        n->dm.Public.dmOrientation = c.newOrientation;
        n->sizlUserMm = c.newMm;
        EXPECT_TRUE(DrvResetPDEV(o, n));
        EXPECT_EQ(n->fPaperChanged, c.changed ? 1u : 0u);
        // A changed paper always brings a new sheet with it; the rows differ in nothing else that
        // could ask for one.
        EXPECT_EQ(n->fNewSheet, c.changed ? 1u : 0u);
    }
    // A4 to B4 by the device mode, as an application changes it.
    PrinterPdev* o = Make();
    // Here InitPdev derives the code from the device mode, unlike in the rows above where the code
    // is planted. The two assertions make sure the records really differ before the reset is
    // judged.
    PrinterPdev* n = Make([](DriverDevmode& dm) { dm.Public.dmPaperSize = 12; });
    ASSERT_EQ(o->iPaperCode, paper_code::A4);
    ASSERT_EQ(n->iPaperCode, paper_code::B4);
    InJob(o, 1, 0, 0, false, true);
    EXPECT_TRUE(DrvResetPDEV(o, n));
    EXPECT_EQ(n->fNewSheet, 1u);
    EXPECT_EQ(n->fPaperChanged, 1u);
}

TEST_F(DeviceResetTest, ResetBetweenCellsOfAnUnchangedLayoutKeepsTheSheet) {
    auto fourUp = [](DriverDevmode& dm) { dm.Private.PagesPerSheet = 4; };
    PrinterPdev* o = Make(fourUp);
    PrinterPdev* n = Make([&](DriverDevmode& dm) {
        fourUp(dm);
        dm.Public.dmCopies = 2;
    });
    InJob(o, 2, 0, 2, true, false);
    o->fSheetStarted = 1;
    // The rectangles and the sheet orientation are recognisable values planted in the old record.
    // Entries 0 and 15 are checked so that a copy of just the four cells in use would be noticed.
    o->arclCell[0] = {1, 2, 3, 4};
    o->arclCell[15] = {5, 6, 7, 8};
    o->wSheetOrientation = DMORIENT_LANDSCAPE;
    o->rclPageArea = {9, 10, 11, 12};
    ASSERT_TRUE(WriteString(o, "cell"));
    standin::spooler::ClearPort(kResetPrinter);

    EXPECT_TRUE(DrvResetPDEV(o, n));
    EXPECT_EQ(n->fNewSheet, 0u);
    EXPECT_EQ(n->fSheetStarted, 1u);
    EXPECT_EQ(n->arclCell[0].right, 3);
    EXPECT_EQ(n->arclCell[15].bottom, 8);
    EXPECT_EQ(n->wSheetOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(n->rclPageArea.left, 9);
    EXPECT_EQ(n->cPages[2], 2u);  // the next page takes the second cell
    // The sheet still holds output, so a later reset that changes the layout finishes it.
    EXPECT_NE(n->flJob & job_flag::DataOnSheet, 0u);
    // No FF: nothing in the new record, only the old record's own bytes on the port.
    EXPECT_TRUE(Pending(n).empty());
    EXPECT_EQ(Hex(standin::spooler::PortBytes(kResetPrinter)), "63656C6C");  // "cell"
}

TEST_F(DeviceResetTest, FirstPageOfSeveralKeepsTheNewRecordsCells) {
    // Before any page was sent (page counter 1) the cells are the new record's own.
    PrinterPdev* o = Make([](DriverDevmode& dm) { dm.Private.PagesPerSheet = 4; });
    PrinterPdev* n = Make([](DriverDevmode& dm) { dm.Private.PagesPerSheet = 4; });
    InJob(o, 1, 0, 1, false, true);
    o->arclCell[0] = {1, 2, 3, 4};
    // Copied before the reset, because the reset writes into n. If the old cells were wrongly
    // taken over, the right edge would become 3.
    const RECTL own = n->arclCell[0];
    EXPECT_TRUE(DrvResetPDEV(o, n));
    EXPECT_EQ(n->arclCell[0].right, own.right);
}

TEST_F(DeviceResetTest, CountersAcrossLayouts) {
    struct Case {
        const char* what;
        uint16_t oldPages;  // pages per sheet
        uint16_t newPages;
        bool newPaper;
        uint32_t counters[3];  // old record: pages output, sheets output, position
        bool sheetHasData;
        bool characterMode;
        uint32_t expected[3];
        const char* bytes;  // written into the new record before anything else
    };
    // The eject follows the position and not the sheet-data mark: position 3 means two cells are
    // taken, so {3, 1, 3} becomes {3, 2, 1}, while position 1 means an untouched sheet and no
    // bytes. Leaving graphics mode costs the leading 1C5A; in character mode 0D0C is enough. Going
    // from one page per sheet to four turns {3, 0, 0} into {4, 3, 1}: three finished sheets, and
    // the fourth page in the first cell.
    const std::vector<Case> cases = {
        {"4-up, copies only", 4, 4, false, {3, 1, 3}, true, false, {3, 1, 3}, ""},
        {"4-up, new paper after two cells", 4, 4, true, {3, 1, 3}, true, false, {3, 2, 1}, "1C5A0D0C"},
        {"4-up, new paper in character mode", 4, 4, true, {3, 1, 3}, true, true, {3, 2, 1}, "0D0C"},
        {"4-up, new paper on a fresh sheet", 4, 4, true, {5, 1, 1}, false, false, {5, 1, 1}, ""},
        {"4-up to 2-up after two cells", 4, 2, false, {3, 1, 3}, true, false, {3, 2, 1}, "1C5A0D0C"},
        {"2-up to 4-up after one cell", 2, 4, false, {2, 0, 2}, true, false, {2, 1, 1}, "1C5A0D0C"},
        // A blank page after the cells clears the sheet-data mark at its page start; the
        // cells drawn before it still leave the printer (FS Z CR FF).
        {"4-up, new paper after two cells and a blank page", 4, 4, true, {3, 1, 3}, false, false, {3, 2, 1},
         "1C5A0D0C"},
        // Leaving several pages per sheet ejects the part-filled sheet; one page per sheet
        // then counts sheets, as its accounting reports them.
        {"4-up to 1-up after two cells", 4, 1, false, {3, 1, 3}, true, false, {2, 2, 0}, "1C5A0D0C"},
        {"4-up to 1-up on a fresh sheet", 4, 1, false, {5, 1, 1}, false, true, {1, 1, 0}, ""},
        {"4-up to 1-up before any page", 4, 1, false, {1, 0, 1}, false, true, {0, 0, 0}, ""},
        {"4-up to 1-up after two cells and a blank page", 4, 1, false, {3, 1, 3}, false, false, {2, 2, 0},
         "1C5A0D0C"},
        // After the full sheets of one page per sheet the new sheet starts at its first
        // cell; the page being drawn is the fourth.
        {"1-up to 4-up after three pages", 1, 4, false, {3, 0, 0}, true, false, {4, 3, 1}, ""},
        {"1-up to 4-up before any page", 1, 4, false, {0, 0, 0}, false, true, {1, 0, 1}, ""},
        {"1-up, new paper", 1, 1, true, {3, 0, 0}, true, false, {3, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterPdev* o = Make([&](DriverDevmode& dm) { dm.Private.PagesPerSheet = c.oldPages; });
        PrinterPdev* n = Make([&](DriverDevmode& dm) {
            dm.Private.PagesPerSheet = c.newPages;
            if (c.newPaper) dm.Public.dmPaperSize = 12;
        });
        InJob(o, c.counters[0], c.counters[1], c.counters[2], c.sheetHasData, c.characterMode);
        EXPECT_TRUE(DrvResetPDEV(o, n));
        EXPECT_EQ(n->cPages[0], c.expected[0]);
        EXPECT_EQ(n->cPages[1], c.expected[1]);
        EXPECT_EQ(n->cPages[2], c.expected[2]);
        // The eject is queued in the new record. It thereby follows the old record's bytes, which
        // the reset flushes, and precedes whatever the new record writes next.
        EXPECT_EQ(Hex(Pending(n)), c.bytes);
        // The eject is no page output: the next page start neither counts a page again
        // nor skips a cell, and DrvEndDoc ejects no empty sheet.
        EXPECT_EQ(n->flMode & mode_bit::DataOnPage, 0u);
        if (std::strlen(c.bytes) != 0) {
            // After the eject the new record must describe the printer as it now is: in character
            // mode, with nothing on the sheet and the new-sheet request already met. A leftover
            // request or mark could lead to a second, empty sheet.
            EXPECT_NE(n->flMode & mode_bit::CharacterMode, 0u);
            EXPECT_EQ(n->flJob & job_flag::DataOnSheet, 0u);
            EXPECT_EQ(n->fNewSheet, 0u);
            EXPECT_EQ(n->Clip.rclClip.right, 0);
        }
    }
}

TEST_F(DeviceResetTest, BlankPageAfterTwoCellsStillEndsTheirSheet) {
    // Through the entry points: two drawn pages and a blank one at four per sheet, then a
    // reset to B4. The part-filled sheet leaves before the new paper's first page.
    PrinterPdev* o = Make([](DriverDevmode& dm) { dm.Private.PagesPerSheet = 4; });
    PrinterPdev* n = Make([](DriverDevmode& dm) {
        dm.Private.PagesPerSheet = 4;
        dm.Public.dmPaperSize = 12;
    });
    // The entry points find the record through dhpdev, so a zeroed surface object with that one
    // field is enough for the calls below.
    SURFOBJ surface{};
    surface.dhpdev = o;
    ASSERT_TRUE(DrvStartDoc(&surface, nullptr, 1));
    for (const char* ink : {"a", "b", static_cast<const char*>(nullptr)}) {
        ASSERT_TRUE(DrvStartPage(&surface));
        if (ink != nullptr) {
            // Graphics mode is entered before the ink is written, as drawing would do. It is also
            // the reason why the expected eject begins with 1C5A.
            EnterGraphicsMode(o);
            WriteString(o, ink);
        }
        ASSERT_TRUE(DrvSendPage(&surface));
    }
    // Two drawn pages moved the position from 1 to 3. The reset has to judge by this value, since
    // the page sent last was blank.
    EXPECT_EQ(o->cPages[2], 3u);  // the blank page took no cell

    EXPECT_TRUE(DrvResetPDEV(o, n));
    EXPECT_EQ(Hex(Pending(n)), "1C5A0D0C");  // FS Z CR FF
    EXPECT_EQ(n->cPages[1], 1u);
    EXPECT_EQ(n->cPages[2], 1u);
}

TEST_F(DeviceResetTest, FailedOutputStaysFailed) {
    struct Case {
        const char* what;
        bool inDocument;
        bool failBefore;      // the old record's output had failed already
        bool failTheFlush;    // the reset's own flush fails
    };
    const std::vector<Case> cases = {
        {"failed inside the job", true, true, false},
        {"failed before the job", false, true, false},
        {"the reset's flush fails", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The layout and paper are chosen so that a healthy reset would eject the part-filled
        // sheet, as the counter table shows. An empty buffer in the new record therefore proves
        // that a failed output also suppresses the eject.
        PrinterPdev* o = Make([](DriverDevmode& dm) { dm.Private.PagesPerSheet = 4; });
        PrinterPdev* n = Make([](DriverDevmode& dm) {
            dm.Private.PagesPerSheet = 4;
            dm.Public.dmPaperSize = 12;
        });
        if (c.inDocument) InJob(o, 3, 0, 3, true, false);
        if (c.failBefore) o->flMode |= mode_bit::OutputFailed;
        // A record whose output has failed refuses the write at once. Otherwise the bytes are only
        // buffered and the write succeeds, so the failure first shows when the reset flushes them.
        ASSERT_EQ(WriteString(o, "lost") != FALSE, !c.failBefore);
        standin::spooler::ClearPort(kResetPrinter);
        if (c.failTheFlush) standin::FailAt(standin::Service::EngWritePrinter, 1);
        EXPECT_FALSE(DrvResetPDEV(o, n));
        standin::ResetFaults();
        // The failure passes to the new record even outside a job; without it a job with lost
        // output would seem to recover half way through. The later write to n is refused for the
        // same reason.
        EXPECT_NE(n->flMode & mode_bit::OutputFailed, 0u);
        EXPECT_TRUE(Pending(n).empty());
        EXPECT_TRUE(standin::spooler::PortBytes(kResetPrinter).empty());
        // The job still goes on in the new record, silently.
        if (c.inDocument) {
            EXPECT_NE(n->flMode & mode_bit::ContinuesJob, 0u);
        }
        EXPECT_FALSE(WriteString(n, "more"));
    }
}

TEST_F(DeviceResetTest, SameRecordPassesNothing) {
    PrinterPdev* o = Make();
    // The record is inside a job, so the call does not end early for want of one. Handing a record
    // to itself must still succeed without marking it as continued or touching its counters.
    InJob(o, 3, 0, 0, true, false);
    EXPECT_TRUE(DrvResetPDEV(o, o));
    EXPECT_EQ(o->flMode & mode_bit::ContinuesJob, 0u);
    EXPECT_EQ(o->cPages[0], 3u);
}

TEST_F(DeviceResetTest, PhysicalOffsetOfASheetThatGoesOn) {
    struct Case {
        const char* what;
        bool compatible;
        uint16_t pagesPerSheet;
        uint32_t code;
        SheetStartRecord sheet;  // the old record's
        int32_t left;            // the new device mode's offsets (0.1 mm) and orientation
        int32_t top;
        SHORT orientation;
        uint32_t pages;          // pages output
        bool keepsOrigin;        // the origin stays as InitPdev computed it
        POINTL origin;           // else this, in dots at 600 dpi
        SheetStartRecord expectedSheet;
    };
    constexpr SHORT P = DMORIENT_PORTRAIT;
    constexpr SHORT L = DMORIENT_LANDSCAPE;
    // The plain row works out as follows: 150 - 50 = 100 and 100 - 50 = 50, in tenths of a
    // millimetre, are 236 and 118 dots, and turning to landscape gives (-118, 236). Turning back
    // to portrait swaps the signs to (118, -236). The sheet start stays that of the old record,
    // because the paper is already fed; it is rewritten only in the row where the offsets
    // themselves changed.
    const std::vector<Case> cases = {
        {"no page yet", false, 1, 9, {150, 100, P}, 70, 60, L, 0, true, {}, {150, 100, P}},
        {"offsets changed", false, 1, 9, {150, 100, P}, 70, 60, L, 2, true, {}, {70, 60, L}},
        {"same offsets and orientation", false, 1, 9, {150, 100, P}, 150, 100, P, 2, true, {}, {150, 100, P}},
        // 100 and 50 (0.1 mm) are 236 and 118 dots; the landscape page turns (x, y) into
        // (-y, x).
        {"turned, plain margins", false, 1, 9, {150, 100, P}, 150, 100, L, 2, false, {-118, 236}, {150, 100, P}},
        {"turned, plain margins, to portrait", false, 1, 9, {150, 100, L}, 150, 100, P, 2, false, {118, -236},
         {150, 100, L}},
        // CompatibleM, by the sheet's orientation and paper: A4 landscape T - 80, 50 - L.
        {"turned, A4 sheet landscape", true, 1, 9, {150, 100, L}, 150, 100, P, 2, false, {47, -235}, {150, 100, L}},
        {"turned, A3 sheet landscape", true, 1, 8, {150, 100, L}, 150, 100, P, 2, false, {118, -212}, {150, 100, L}},
        {"turned, B4 sheet portrait", true, 1, 12, {150, 100, P}, 150, 100, L, 2, false, {94, 165}, {150, 100, P}},
        {"turned, postcard sheet portrait (other papers)", true, 1, 257, {150, 100, P}, 150, 100, L, 2, false,
         {-94, 212}, {150, 100, P}},
        {"turned, user size", true, 1, 274, {150, 100, P}, 150, 100, L, 2, false, {236, 118}, {150, 100, P}},
        {"turned, offsets are the A4 portrait margins", true, 1, 9, {80, 50, P}, 80, 50, L, 2, false, {0, 0},
         {80, 50, P}},
        {"turned, offsets are the A4 landscape margins", true, 1, 9, {50, 40, L}, 50, 40, P, 2, false, {0, 0},
         {50, 40, L}},
        {"turned, conversion paper", false, 1, 260, {150, 100, P}, 150, 100, L, 2, false, {0, 0}, {150, 100, P}},
        {"turned, several pages, no turning", false, 4, 9, {150, 100, P}, 150, 100, L, 2, false, {118, 0},
         {150, 100, P}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto edit = [&](DriverDevmode& dm) {
            if (c.compatible) dm.Private.Flags |= devmode_flag::CompatibleM;
            dm.Private.Flags2 &= ~devmode_flag2::PlacementMask;
            dm.Private.Flags2 |= devmode_flag2::PlacementRowsLeftToRight;
        };
        PrinterPdev* o = Make(edit);
        PrinterPdev* n = Make(edit);
        InJob(o, c.pages, 0, 1, false, true);
        // Both records get the same paper code and pages per sheet, in the device mode and in the
        // cell data, so these fields cannot call for a new sheet.
        for (PrinterPdev* p : {o, n}) {
            p->iPaperCode = c.code;
            p->dm.Private.PagesPerSheet = c.pagesPerSheet;
            p->Cell.PagesPerSheet = c.pagesPerSheet;
            p->sizlUserMm = {150, 200};
        }
        o->SheetStart = c.sheet;
        // The order differs between the two structures: Offsets holds top at index 0 and left at
        // index 1, while the sheet start record lists left first.
        n->dm.Private.Offsets[1] = c.left;
        n->dm.Private.Offsets[0] = c.top;
        n->dm.Public.dmOrientation = c.orientation;
        n->ptlOrigin = {12345, 678};  // stands for the origin InitPdev computed
        // The physical offset is part of the new-sheet test, so both records need the same origin
        // here. A difference would start a new sheet and the offset rules would not be reached.
        o->ptlOrigin = n->ptlOrigin;
        // When the page is turned its user size is turned as well, 150 x 200 to 200 x 150, which
        // the paper test accepts as the same sheet.
        n->sizlUserMm = c.orientation == c.sheet.lOrientation ? SIZEL{150, 200} : SIZEL{200, 150};
        EXPECT_TRUE(DrvResetPDEV(o, n));
        ASSERT_EQ(n->fNewSheet, 0u);
        const POINTL expected = c.keepsOrigin ? POINTL{12345, 678} : c.origin;
        EXPECT_EQ(n->ptlOrigin.x, expected.x);
        EXPECT_EQ(n->ptlOrigin.y, expected.y);
        EXPECT_EQ(n->SheetStart.lLeft, c.expectedSheet.lLeft);
        EXPECT_EQ(n->SheetStart.lTop, c.expectedSheet.lTop);
        EXPECT_EQ(n->SheetStart.lOrientation, c.expectedSheet.lOrientation);
    }
}

TEST_F(DeviceResetTest, PhysicalOffsetStaysOnANewSheetAndWithDirectMargins) {
    for (const bool directMargin : {false, true}) {
        SCOPED_TRACE(directMargin ? "direct margins" : "new sheet");
        PrinterPdev* o = Make();
        PrinterPdev* n = Make(directMargin ? std::function<void(DriverDevmode&)>{}
                                           : [](DriverDevmode& dm) { dm.Public.dmPaperSize = 12; });
        InJob(o, 2, 0, 0, true, true);
        o->SheetStart = {150, 100, DMORIENT_PORTRAIT};
        // Offsets, orientation and page count match the row for turned plain margins, where the
        // origin would be recomputed. So if it stays, the new sheet or the direct margins must be
        // the reason.
        n->dm.Private.Offsets[1] = 150;
        n->dm.Private.Offsets[0] = 100;
        n->dm.Public.dmOrientation = DMORIENT_LANDSCAPE;
        const POINTL own = n->ptlOrigin;
        // The model's flags are the third word of its block.
        uint32_t flags = ReadModelHeader(model_).Flags;
        const uint32_t saved = flags;
        // The flag is set after both records were made, so the origin saved above was computed
        // without it. The block is shared through the fixture, hence the old value is written back
        // straight after the call and before the checks.
        if (directMargin) flags |= model_flag::DirectMargin;
        std::memcpy(reinterpret_cast<BYTE*>(model_) + offsetof(ModelHeader, Flags), &flags, sizeof(flags));
        EXPECT_TRUE(DrvResetPDEV(o, n));
        std::memcpy(reinterpret_cast<BYTE*>(model_) + offsetof(ModelHeader, Flags), &saved, sizeof(saved));
        EXPECT_EQ(n->ptlOrigin.x, own.x);
        EXPECT_EQ(n->ptlOrigin.y, own.y);
        // The old sheet start is not taken over in either case; the new record keeps its zeros.
        EXPECT_EQ(n->SheetStart.lLeft, 0);
        EXPECT_EQ(n->SheetStart.lOrientation, 0);
    }
}

}  // namespace
