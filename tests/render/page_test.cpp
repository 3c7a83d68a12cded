// Pages and sheets through the entry points: ejects and counters with one and with
// several pages per sheet, blank pages, output that arrives between pages, the copy
// count of the copy-count escape, the sheet-position command, the glyph area's reset
// and charge, and a failed output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_data.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi_surfaces.h"
#include "platform/spooler/testing.h"
#include "render/ddi.h"
#include "render/geometry.h"
#include "render/output.h"
#include "render/page.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/sheet.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

constexpr const char16_t* kPrinter = u"Tessaline A3 Pages";

// Tests here drive a whole document through DrvStartDoc, DrvStartPage, DrvSendPage and DrvEndDoc
// on one surface. Results are read in two places: Pending() shows bytes still in the record's
// buffer, and FromSetup() shows what reached the port. A test that wants just the bytes of one
// call flushes the buffer first.
class PageTest : public SamplePrinterTest {
protected:
    PageTest() : SamplePrinterTest(kPrinter, SampleParts::Device) {}

    void SetUp() override {
        SamplePrinterTest::SetUp();
        // The local time is fixed for the length of a test and cleared again in TearDown, so
        // output that depends on the clock cannot differ between runs.
        standin::engine::SetLocalTime({2024, 3, 2, 5, 0, 0, 0, 0});
    }
    void TearDown() override {
        // A test that disables its device itself sets dhpdev_ to null afterwards; otherwise the
        // same handle would be disabled a second time here.
        if (dhpdev_ != nullptr) DrvDisablePDEV(dhpdev_);
        standin::engine::ClearLocalTime();
        SamplePrinterTest::TearDown();
    }

    // The printer on a port that takes the accounting block.
    void UsePrinterPort() {
        // This must run before Enable in tests that expect the accounting block at the end of the
        // job. A failed ASSERT leaves just this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        setup.port = u"LPT1:";
        setup.dataFile = kModelFile;
        setup.driverPath = kDriverFile;
        ASSERT_TRUE(standin::spooler::AddPrinter(setup));
    }

    PrinterPdev* Enable(uint16_t pagesPerSheet = 1) {
        // The count is written to the device mode first because EnablePdev builds the record from
        // it. The default of 1 also undoes a larger count left by an earlier call.
        devmode_.Private.PagesPerSheet = pagesPerSheet;
        dhpdev_ = EnablePdev();
        EXPECT_NE(dhpdev_, nullptr);
        // The entry points receive a surface, not a record, so the surface has to carry the
        // handle. pdev_ is the same object as dhpdev_, typed for looking inside, and becomes
        // invalid together with it.
        surface_.dhpdev = dhpdev_;
        pdev_ = static_cast<PrinterPdev*>(dhpdev_);
        return pdev_;
    }

    // What a drawing call leaves on a page.
    void Draw(const char* ink) {
        // The switch writes FS Y when the printer is in character mode and nothing when it is
        // already in graphics mode. That is why four pages on one sheet appear as a single FS Y
        // followed by p1p2p3p4.
        EnterGraphicsMode(pdev_);
        WriteString(pdev_, ink);
    }

    // One page: drawn with `ink`, or left blank when it is null.
    void Page(const char* ink) {
        ASSERT_TRUE(DrvStartPage(&surface_));
        if (ink != nullptr) Draw(ink);
        ASSERT_TRUE(DrvSendPage(&surface_));
    }

    // The port's bytes from the first page set-up on.
    std::string FromSetup() {
        const std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        const std::string all(bytes.begin(), bytes.end());
        // The literal is split after \x1C because a hex escape takes every hex digit that follows:
        // "\x1Cf" would be read as one escape. If no set-up is found, the whole stream is
        // returned, so the failed comparison shows what was sent.
        const size_t at = all.find("\x1C" "fPA4.");
        return at == std::string::npos ? all : all.substr(at);
    }

    // What the record holds for the printer.
    std::string Pending() const {
        // The length is passed explicitly because glyph reset commands contain zero bytes, at
        // which a plain C string would end.
        return std::string(reinterpret_cast<const char*>(pdev_->ajOutBuf), pdev_->cbOutBuf);
    }

    DHPDEV dhpdev_ = nullptr;
    PrinterPdev* pdev_ = nullptr;
    SURFOBJ surface_{};
};

// DrvEndDoc writes this after the last form feed. It has no FS Z of its own because the eject has
// already returned the printer to character mode. On a port that takes the accounting block, that
// block follows directly.
constexpr char kTrailer[] = "\x1C" "fPC0." "\x1C&0." "\x1B" "c1";

TEST_F(PageTest, FivePagesAtFourPerSheetEjectAtTheFourthAndAtTheEnd) {
    ASSERT_NO_FATAL_FAILURE(UsePrinterPort());
    ASSERT_NE(Enable(4), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    // cPages[0] is the number of the next page, cPages[1] counts sheets ejected, and cPages[2] is
    // the next position on the sheet, from 1.
    EXPECT_EQ(pdev_->cPages[0], 1u);
    EXPECT_EQ(pdev_->cPages[1], 0u);
    EXPECT_EQ(pdev_->cPages[2], 1u);
    struct Step {
        const char* ink;
        int32_t cell;
        uint32_t pages, sheets, position;  // after DrvSendPage
    };
    // The fourth page fills the sheet: the sheet count goes from 0 to 1 and the position returns
    // to 1 instead of reaching 5. The fifth page takes cell 0 again and leaves position 2, so a
    // part-filled sheet remains for DrvEndDoc to eject, which makes the accounting total 2.
    const std::vector<Step> steps = {
        {"p1", 0, 2, 0, 2}, {"p2", 1, 3, 0, 3}, {"p3", 2, 4, 0, 4}, {"p4", 3, 5, 1, 1}, {"p5", 0, 6, 1, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ink);
        ASSERT_TRUE(DrvStartPage(&surface_));
        // The cell comes from the position at the page start, less one: position 4 gives cell 3.
        EXPECT_EQ(pdev_->Cell.Index, s.cell);
        Draw(s.ink);
        ASSERT_TRUE(DrvSendPage(&surface_));
        EXPECT_EQ(pdev_->cPages[0], s.pages);
        EXPECT_EQ(pdev_->cPages[1], s.sheets);
        EXPECT_EQ(pdev_->cPages[2], s.position);
    }
    ASSERT_TRUE(DrvEndDoc(&surface_, 0));
    const std::string expected = std::string("\x1C" "fPA4.") +
                                 "\x1CYp1p2p3p4"
                                 "\x1CZ\r\x0C"  // the full sheet
                                 "\x1CYp5"
                                 "\x1CZ\r\x0C" +  // the part-filled sheet at the end
                                 kTrailer + "\x1C" "29zPAStart\r\nPAGE=00002\r\nPAEnd\r\n";
    // Just the leading bytes are compared, up to the length of the expected string, so whatever
    // the job writes afterwards does not matter here.
    EXPECT_BYTES(FromSetup().substr(0, expected.size()), expected);
}

// The fourth page already ejects the sheet. The next one is empty, so DrvEndDoc must not send
// another form feed, and the accounting total stays at 1.
TEST_F(PageTest, FourPagesAtFourPerSheetEjectOnce) {
    ASSERT_NO_FATAL_FAILURE(UsePrinterPort());
    ASSERT_NE(Enable(4), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    for (const char* ink : {"p1", "p2", "p3", "p4"}) Page(ink);
    ASSERT_TRUE(DrvEndDoc(&surface_, 0));
    const std::string expected =
        std::string("\x1C" "fPA4." "\x1CYp1p2p3p4" "\x1CZ\r\x0C") + kTrailer + "\x1C" "29zPAStart\r\nPAGE=00001";
    EXPECT_BYTES(FromSetup().substr(0, expected.size()), expected);
}

TEST_F(PageTest, BlankPageWritesNothingAndCountsNothing) {
    ASSERT_NE(Enable(1), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    Page("p1");
    // Nothing is flushed here, so the buffer still holds the bytes of p1, and any byte added by
    // the blank page would show as a difference.
    const std::string before = Pending();
    const uint32_t pages = pdev_->cPages[0];
    Page(nullptr);
    EXPECT_BYTES(Pending(), before);
    EXPECT_EQ(pdev_->cPages[0], pages);
    EXPECT_EQ(pdev_->cPages[1], 1u);
    // With one page per sheet the position does not return to 1 after an eject; it runs along with
    // the page number, and both are 2 here.
    EXPECT_EQ(pdev_->cPages[2], pages);
    Page("p3");
    ASSERT_TRUE(DrvEndDoc(&surface_, 0));
    const std::string expected =
        std::string("\x1C" "fPA4." "\x1CYp1" "\x1CZ\r\x0C" "\x1CYp3" "\x1CZ\r\x0C") + kTrailer;
    EXPECT_BYTES(FromSetup().substr(0, expected.size()), expected);
}

TEST_F(PageTest, JobOfBlankPagesEjectsNoSheet) {
    ASSERT_NO_FATAL_FAILURE(UsePrinterPort());
    for (uint16_t n : {1, 4}) {
        SCOPED_TRACE(n);
        // FromSetup() searches for the first set-up in the port's bytes, so the previous round's
        // document has to be removed or it would be compared again.
        standin::spooler::ClearPort(kPrinter);
        ASSERT_NE(Enable(n), nullptr);
        ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
        Page(nullptr);
        Page(nullptr);
        ASSERT_TRUE(DrvEndDoc(&surface_, 0));
        // The set-up is in the stream, but no sheet left the printer.
        const std::string expected = std::string("\x1C" "fPA4.") + kTrailer + "\x1C" "29zPAStart\r\nPAGE=00000";
        EXPECT_BYTES(FromSetup().substr(0, expected.size()), expected);
        DrvDisablePDEV(dhpdev_);
        dhpdev_ = nullptr;
    }
}

TEST_F(PageTest, BlankPageInsideASheetTakesNoCell) {
    ASSERT_NO_FATAL_FAILURE(UsePrinterPort());
    ASSERT_NE(Enable(4), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    Page("p1");
    // The blank page is given cell 1 at its start, but the position advances at the page end, and
    // just for a page with output. The position therefore stays at 2, the next page gets cell 1
    // again, and sending it moves the position to 3.
    Page(nullptr);
    ASSERT_TRUE(DrvStartPage(&surface_));
    EXPECT_EQ(pdev_->Cell.Index, 1);  // the cell the blank page would have used
    Draw("p3");
    ASSERT_TRUE(DrvSendPage(&surface_));
    EXPECT_EQ(pdev_->cPages[2], 3u);
    ASSERT_TRUE(DrvEndDoc(&surface_, 0));
    const std::string expected = std::string("\x1C" "fPA4." "\x1CYp1p3" "\x1CZ\r\x0C") + kTrailer +
                                 "\x1C" "29zPAStart\r\nPAGE=00001";
    EXPECT_BYTES(FromSetup().substr(0, expected.size()), expected);
}

TEST_F(PageTest, CellDecorationsLeaveTheGeometryAsItWas) {
    ASSERT_NE(Enable(2), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    // The geometry is copied before the page because these fields live in the record and outlast
    // the page: a value changed at the page end and not restored would carry over into the next
    // cell.
    const SIZEL printable = pdev_->sizlPrintable;
    const POINTL offset = pdev_->Cell.Offset;
    pdev_->dm.Public.dmOrientation = 2;  // a landscape page on a portrait sheet
    Page("p1");
    EXPECT_EQ(pdev_->sizlPrintable.cx, printable.cx);
    EXPECT_EQ(pdev_->sizlPrintable.cy, printable.cy);
    EXPECT_EQ(pdev_->Cell.Offset.x, offset.x);
    EXPECT_EQ(pdev_->Cell.Offset.y, offset.y);
    EXPECT_EQ(pdev_->Cell.PagesPerSheet, 2u);
    EXPECT_EQ(pdev_->fFrameDrawing, 0u);
}

TEST_F(PageTest, OutputBetweenPagesEjectsAtTheNextPageStart) {
    ASSERT_NE(Enable(1), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    Page("p1");
    // This output falls between DrvSendPage and the next DrvStartPage, so it belongs to no page.
    // It stays on the open sheet until the page start finds it and ejects that sheet.
    Draw("stray");
    ASSERT_TRUE(DrvStartPage(&surface_));
    // The stray sheet raises the sheet count from 1 to 2, while the page number and position keep
    // the 2 that p1 left.
    EXPECT_EQ(pdev_->cPages[0], 2u);
    EXPECT_EQ(pdev_->cPages[1], 2u);
    EXPECT_EQ(pdev_->cPages[2], 2u);
    ASSERT_TRUE(DrvSendPage(&surface_));  // the page itself stays blank
    ASSERT_TRUE(DrvEndDoc(&surface_, 0));
    const std::string expected =
        std::string("\x1C" "fPA4." "\x1CYp1" "\x1CZ\r\x0C" "\x1CYstray" "\x1CZ\r\x0C") + kTrailer;
    EXPECT_BYTES(FromSetup().substr(0, expected.size()), expected);
}

TEST_F(PageTest, PageDrawnButNeverSentLeavesAtTheEnd) {
    ASSERT_NO_FATAL_FAILURE(UsePrinterPort());
    ASSERT_NE(Enable(1), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    Page("p1");
    ASSERT_TRUE(DrvStartPage(&surface_));
    Draw("p2");
    // The missing DrvSendPage is made good here: the drawn page is ejected and counted, which
    // gives an accounting total of 2.
    ASSERT_TRUE(DrvEndDoc(&surface_, 0));
    const std::string expected = std::string("\x1C" "fPA4." "\x1CYp1" "\x1CZ\r\x0C" "\x1CYp2" "\x1CZ\r\x0C") +
                                 kTrailer + "\x1C" "29zPAStart\r\nPAGE=00002";
    EXPECT_BYTES(FromSetup().substr(0, expected.size()), expected);

    // The started page does not keep the next document from setting its page up.
    standin::spooler::ClearPort(kPrinter);
    // The second document runs on the same record without a new Enable. State left by the
    // unfinished page would suppress its set-up, and the expected string would then lack the paper
    // command.
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 2));
    Page("q1");
    ASSERT_TRUE(DrvEndDoc(&surface_, 0));
    const std::string again = "\x1C" "fPA4." "\x1CYq1" "\x1CZ\r\x0C";
    EXPECT_BYTES(FromSetup().substr(0, again.size()), again);
}

TEST_F(PageTest, ChangedCopyCountReachesThePrinterAtTheNextPage) {
    struct Case {
        const char* name;
        SHORT copies;
        bool graphicsMode;
        const char* bytes;  // written by the next DrvStartPage
        uint16_t sent;
    };
    // The count is first limited to 1 through 99 and then compared with the count already sent,
    // which is 1 here. So 150 is written as 99, while 0 becomes 1 and writes nothing. In graphics
    // mode FS Z has to come before the command.
    const std::vector<Case> cases = {
        {"five copies", 5, false, "\x1C" "c5.", 5},                      // 1C 63 35 2E
        {"150 copies are 99", 150, false, "\x1C" "c99.", 99},            // 1C 63 39 39 2E
        {"unchanged", 1, false, "", 1},
        {"below 1 is 1, which the printer has", 0, false, "", 1},
        {"from graphics mode", 7, true, "\x1CZ\x1C" "c7.", 7},            // 1C 5A 1C 63 37 2E
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Enable(1), nullptr);
        ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
        Page("p1");
        // The buffer is emptied so that Pending() holds just what the next page start writes.
        ASSERT_TRUE(FlushOutput(pdev_));
        pdev_->dm.Public.dmCopies = c.copies;  // as the copy-count escape stores it
        if (c.graphicsMode) pdev_->flMode &= ~mode_bit::CharacterMode;
        ASSERT_TRUE(DrvStartPage(&surface_));
        EXPECT_BYTES(Pending(), c.bytes);
        EXPECT_EQ(pdev_->cCopiesSent, c.sent);
        // Sent once: the page after it writes nothing for the count.
        ASSERT_TRUE(DrvSendPage(&surface_));
        ASSERT_TRUE(DrvStartPage(&surface_));
        // There was no flush in between, so the same bytes are still waiting; a second copy
        // command would appear here twice.
        EXPECT_BYTES(Pending(), c.bytes);
        DrvDisablePDEV(dhpdev_);
        dhpdev_ = nullptr;
    }
}

TEST_F(PageTest, UnsetSheetPositionIsSentAsSuch) {
    ASSERT_NE(Enable(4), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    pdev_->cPages[2] = 0;  // as a reset from one page per sheet leaves it
    ASSERT_TRUE(DrvStartPage(&surface_));
    const std::string pending = Pending();
    const std::string expected = "\x1C" "fPA4." "\x1C" "c,,0.";  // ... 1C 63 2C 2C 30 2E
    // Earlier output precedes the set-up in the buffer, so the tail is compared. The size check
    // comes first because the subtraction is unsigned and would wrap round for a shorter buffer.
    ASSERT_GE(pending.size(), expected.size());
    EXPECT_BYTES(pending.substr(pending.size() - expected.size()), expected);
    // Position 0 is treated like a sheet whose last cell is in use: with four pages per sheet it
    // gives cell 3, not -1.
    EXPECT_EQ(pdev_->Cell.Index, 3);
}

TEST_F(PageTest, SheetLeftFullAtThePageStartSetsThePositionAndSendsNoUnsetPosition) {
    // Output since the last page on a sheet at position 0: the page start ejects it and
    // the page takes the first cell of the next sheet, so FS "c,,0." is not sent.
    ASSERT_NE(Enable(4), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    pdev_->cPages[2] = 0;
    // Setting the bit by hand stands for the output since the last page, without adding drawing
    // bytes to the buffer.
    pdev_->flMode |= mode_bit::DataOnPage;
    ASSERT_TRUE(DrvStartPage(&surface_));
    const std::string pending = Pending();
    EXPECT_EQ(pending.find("\x1C" "c,,0."), std::string::npos);       // no 1C 63 2C 2C 30 2E
    // The order matters: the old sheet has to leave before the paper command for the next one goes
    // out.
    EXPECT_NE(pending.find("\r\f" "\x1C" "fPA4."), std::string::npos);  // 0D 0C, then the set-up
    EXPECT_EQ(pdev_->cPages[2], 1u);
    EXPECT_EQ(pdev_->Cell.Index, 0);
}

TEST_F(PageTest, StartDocFreesLeftoverGlyphsAndSetsTheBudget) {
    ASSERT_NE(Enable(1), nullptr);
    // The baseline is taken before the entries are allocated, so ExpectNothingLeft passes only if
    // DrvStartDoc frees all three.
    const Baseline before;
    auto entry = [] {
        return static_cast<GlyphCacheEntry*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(GlyphCacheEntry), kPdevMemTag));
    };
    pdev_->apGlyphBucket[5] = entry();
    // A second entry in the same bucket checks that the chain is followed; freeing just the
    // bucket's head would leave this one allocated.
    pdev_->apGlyphBucket[5]->pNext = entry();
    pdev_->apGlyphBucket[1998] = entry();
    pdev_->wNextCell = 12;
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    ExpectNothingLeft(before);
    for (GlyphCacheEntry* head : pdev_->apGlyphBucket) EXPECT_EQ(head, nullptr);
    EXPECT_EQ(pdev_->wNextCell, 0u);
    EXPECT_EQ(pdev_->wNextFontId, 0xF000u);
    // The budget starts 380 below the size of the download area, the same amount that each drawn
    // page is charged later.
    EXPECT_EQ(pdev_->cbDownloadLeft, static_cast<int32_t>(pdev_->cbDownloadMem) - 380);
}

TEST_F(PageTest, DrawnPagesChargeTheDownloadArea) {
    ASSERT_NE(Enable(1), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    const int32_t budget = pdev_->cbDownloadLeft;
    Page("p1");
    // A page with output costs 380 and one font id, so the id moves from 0xF000 to 0xF001. The
    // blank page that follows must change neither.
    EXPECT_EQ(pdev_->cbDownloadLeft, budget - 380);
    EXPECT_EQ(pdev_->wNextFontId, 0xF001u);
    Page(nullptr);
    EXPECT_EQ(pdev_->cbDownloadLeft, budget - 380);
    EXPECT_EQ(pdev_->wNextFontId, 0xF001u);

    // The last downloaded-font id is not passed: the area is reset at the next page.
    pdev_->wNextFontId = 0xFFFF;
    Page("p3");
    // The id stops at 0xFFFF instead of running on past the end of its range, and fDownloadFull is
    // set so that the next page start frees the area and begins again at 0xF000.
    EXPECT_EQ(pdev_->wNextFontId, 0xFFFFu);
    EXPECT_EQ(pdev_->fDownloadFull, 1u);
}

TEST_F(PageTest, FullDownloadAreaIsResetAtTheNextPage) {
    ASSERT_NE(Enable(1), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    Page("p1");
    ASSERT_TRUE(FlushOutput(pdev_));
    const Baseline before;
    pdev_->apGlyphBucket[7] = static_cast<GlyphCacheEntry*>(
        EngAllocMem(FL_ZERO_MEMORY, sizeof(GlyphCacheEntry), kPdevMemTag));
    pdev_->fDownloadFull = 1;
    // A small remainder is planted to show that the budget is set afresh to the full size less
    // 380, not added to what was left.
    pdev_->cbDownloadLeft = 3;
    pdev_->flMode |= mode_bit::GlyphDownloaded;
    ASSERT_TRUE(DrvStartPage(&surface_));
    // The length 6 is needed because the command ends in two zero bytes. The page start switches
    // to graphics mode before the reset, hence the FS Y in front.
    EXPECT_BYTES(Pending(), std::string("\x1CY\xBC\x21\x00\x00", 6));  // FS Y, BC 21 00 00
    ExpectNothingLeft(before);
    EXPECT_EQ(pdev_->fDownloadFull, 0u);
    EXPECT_EQ(pdev_->cbDownloadLeft, static_cast<int32_t>(pdev_->cbDownloadMem) - 380);
    EXPECT_EQ(pdev_->wNextFontId, 0xF000u);
    // The reset writes bytes but must not count as page content. If DataOnPage stayed set, a page
    // left blank would still eject a sheet.
    EXPECT_EQ(pdev_->flMode & (mode_bit::GlyphDownloaded | mode_bit::DataOnPage), 0u);
}

TEST_F(PageTest, ResetGlyphCacheWritesItsCommandWithoutAModeSwitch) {
    for (SHORT dpi : {600, 240}) {
        SCOPED_TRACE(dpi);
        devmode_.Public.dmPrintQuality = dpi;
        ASSERT_NE(Enable(1), nullptr);
        ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
        ASSERT_TRUE(DrvStartPage(&surface_));
        ASSERT_TRUE(FlushOutput(pdev_));
        const Baseline before;
        pdev_->apGlyphBucket[0] = static_cast<GlyphCacheEntry*>(
            EngAllocMem(FL_ZERO_MEMORY, sizeof(GlyphCacheEntry), kPdevMemTag));
        ResetGlyphCache(pdev_);
        // The page is marked as drawn at both resolutions, even at 240 dpi where the call writes
        // nothing.
        EXPECT_EQ(pdev_->fPageDrawn, 1u);
        if (dpi == 240) {
            // The glyph cache is not used at 240 dpi: nothing written, nothing freed.
            EXPECT_BYTES(Pending(), "");
            EXPECT_NE(pdev_->apGlyphBucket[0], nullptr);
        } else {
            // Called directly, the function sends its four bytes without FS Y, so its caller has
            // to bring the printer into graphics mode first, as the page start does.
            EXPECT_BYTES(Pending(), std::string("\xBC\x21\x00\x00", 4));
            ExpectNothingLeft(before);
            EXPECT_EQ(pdev_->wNextFontId, 0xF000u);
        }
        DrvDisablePDEV(dhpdev_);
        dhpdev_ = nullptr;
    }
}

TEST_F(PageTest, NoGlyphChargeAt240Dpi) {
    devmode_.Public.dmPrintQuality = 240;
    ASSERT_NE(Enable(1), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    const int32_t budget = pdev_->cbDownloadLeft;
    // Even with the area marked full, neither the page start nor the page end may send a reset at
    // this resolution, and the budget must not drop by 380.
    pdev_->fDownloadFull = 1;
    Page("p1");
    EXPECT_EQ(pdev_->cbDownloadLeft, budget);
    EXPECT_EQ(Pending().find("\xBC\x21"), std::string::npos);
}

TEST_F(PageTest, SheetResetModelForgetsTheDrawnPageAtEachEject) {
    ASSERT_NE(Enable(1), nullptr);
    ModelHeader header{};
    // The header is copied out, changed and copied back, so the flag lands in the record's own
    // model data before the document starts.
    std::memcpy(&header, pdev_->pModelData, sizeof(header));
    header.Flags |= model_flag::FontCache2;
    std::memcpy(pdev_->pModelData, &header, sizeof(header));
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    ASSERT_TRUE(DrvStartPage(&surface_));
    // This sets fPageDrawn to 1, which gives the eject in DrvSendPage something to clear; without
    // it the final check could pass on a value that had been 0 all along.
    ResetGlyphCache(pdev_);
    Draw("p1");
    ASSERT_TRUE(DrvSendPage(&surface_));
    EXPECT_EQ(pdev_->fPageDrawn, 0u);
}

TEST_F(PageTest, PageBitmapIsErasedToWhiteAtEveryPageStart) {
    devmode_.Private.Flags |= devmode_flag::AllBitmap;
    devmode_.Public.dmPrintQuality = 240;
    ASSERT_NE(Enable(1), nullptr);
    const uint32_t dpi = 240;
    const SIZEL size = {ToDeviceUnits(pdev_->rclForm.right - pdev_->rclForm.left, dpi),
                        ToDeviceUnits(pdev_->rclForm.bottom - pdev_->rclForm.top, dpi)};
    // A black page bitmap of the page's size, as the engine hands it to the page start.
    HBITMAP bitmap = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* page = EngLockSurface(static_cast<HSURF>(bitmap));
    ASSERT_NE(page, nullptr);
    // The bitmap replaces surface_ in the calls below, so it has to carry the device handle
    // itself.
    page->dhpdev = dhpdev_;
    auto* bits = static_cast<BYTE*>(page->pvScan0);
    // Rows are filled one at a time because they start lDelta bytes apart, which can be more than
    // the (cx + 7) / 8 bytes that hold pixels. A zero bit is black here and a one bit is white.
    for (LONG y = 0; y < size.cy; ++y) std::memset(bits + y * page->lDelta, 0, (size.cx + 7) / 8);
    ASSERT_TRUE(DrvStartDoc(page, nullptr, 1));
    ASSERT_TRUE(DrvStartPage(page));
    // The first, middle and last rows are sampled, so an erase that stops part of the way down is
    // noticed.
    for (LONG y : {LONG{0}, size.cy / 2, size.cy - 1}) {
        SCOPED_TRACE(y);
        const BYTE* row = bits + y * page->lDelta;
        EXPECT_EQ(row[0], 0xFF);
        // This tests the last pixel of the row, which may lie inside a byte. With a width of 10,
        // pixel 9 is in byte 1 under the mask 0x80 >> 1, or 0x40. Padding bits beyond it are not
        // checked.
        EXPECT_EQ(row[(size.cx - 1) / 8] & (0x80 >> ((size.cx - 1) % 8)), 0x80 >> ((size.cx - 1) % 8));
    }
    // A page bitmap that cannot be erased would send the last page's pixels under the
    // next page's: that page start fails.
    ASSERT_TRUE(DrvSendPage(page));
    standin::FailAt(standin::Service::EngEraseSurface, 1);
    EXPECT_FALSE(DrvStartPage(page));
    standin::ResetFaults();
    EngUnlockSurface(page);
    EngDeleteSurface(static_cast<HSURF>(bitmap));
}

TEST_F(PageTest, FailedOutputRefusesThePageAndWritesNothing) {
    ASSERT_NE(Enable(1), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    Page("p1");
    // A limit of 0 makes the port accept none of the bytes, so the write comes up short and the
    // record remembers the failure for the calls that follow.
    standin::spooler::LimitNextWrite(kPrinter, 0);
    EXPECT_FALSE(FlushOutput(pdev_));
    standin::spooler::ClearPort(kPrinter);
    EXPECT_FALSE(DrvStartPage(&surface_));
    EXPECT_EQ(pdev_->cbOutBuf, 0u);
    // Once the output has failed, the page end and the document end tell the engine so,
    // with the error of the failed write (29 for a short one).
    EngSetLastError(0);
    EXPECT_FALSE(DrvSendPage(&surface_));
    EXPECT_EQ(EngGetLastError(), ERROR_WRITE_FAULT);
    EngSetLastError(0);
    EXPECT_FALSE(DrvEndDoc(&surface_, 0));
    EXPECT_EQ(EngGetLastError(), ERROR_WRITE_FAULT);
    EXPECT_TRUE(standin::spooler::PortBytes(kPrinter).empty());
}

TEST_F(PageTest, FailedPortWriteFailsThePageEndAndTheDocumentEnd) {
    struct Case {
        const char* what;
        bool shortWrite;
        DWORD error;
    };
    const std::vector<Case> cases = {
        {"a write the spooler refuses", false, 0},
        {"a short write", true, ERROR_WRITE_FAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Enable(1), nullptr);
        ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
        ASSERT_TRUE(DrvStartPage(&surface_));
        Draw("p1");
        if (c.shortWrite) {
            standin::spooler::LimitNextWrite(kPrinter, 3);
        } else {
            standin::FailAt(standin::Service::EngWritePrinter, 1);
        }
        EXPECT_FALSE(FlushOutput(pdev_));
        // A refused write has no fixed code in the table, so its expected error is taken from the
        // record, where the failed flush stored it. Just the short write has a known code.
        const DWORD expected = c.shortWrite ? c.error : pdev_->dwOutputError;
        EXPECT_NE(expected, 0u);
        // The fault is lifted before the page end. The calls below therefore fail because of the
        // state kept in the record, not because a new write is refused.
        standin::ResetFaults();
        EngSetLastError(0);
        EXPECT_FALSE(DrvSendPage(&surface_));
        EXPECT_EQ(EngGetLastError(), expected);
        EngSetLastError(0);
        EXPECT_FALSE(DrvEndDoc(&surface_, 0));
        EXPECT_EQ(EngGetLastError(), expected);
        DrvDisablePDEV(dhpdev_);
        dhpdev_ = nullptr;
    }
}

TEST_F(PageTest, FailedOutputAtTheFirstPageRefusesIt) {
    ASSERT_NE(Enable(1), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    // The failure is set before any page has started, so the page start must return before it
    // writes the job header. FirstPageDone stays clear and the buffer stays empty.
    pdev_->flMode |= mode_bit::OutputFailed;
    EXPECT_FALSE(DrvStartPage(&surface_));
    EXPECT_EQ(pdev_->cbOutBuf, 0u);
    EXPECT_EQ(pdev_->flJob & job_flag::FirstPageDone, 0u);
}

}  // namespace
