// The page set-up command: a table of orientation, tray, paper, user size, pages per
// sheet and job separation against the bytes of FS "f", and when each variant writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/devmode.h"
#include "render/geometry.h"
#include "render/output.h"
#include "render/page_setup.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

// Windows leaves paper sources from 256 up to the driver. The table ties these to what reaches the
// printer: 256, 257 and 259 become trays 1, 2 and 4, 260 becomes MP, and 261 falls back to C0 like
// the automatic source.
constexpr SHORT kAuto = DMBIN_FORMSOURCE;
constexpr SHORT kHopper1 = 256;
constexpr SHORT kHopper2 = 257;
constexpr SHORT kHopper3 = 258;
constexpr SHORT kHopper4 = 259;
constexpr SHORT kMultiPurpose = 260;
constexpr SHORT kMultiSheetFeeder = 261;
constexpr SHORT kPortrait = 1;
constexpr SHORT kLandscape = 2;

// Tests here call the set-up functions on a record directly and read the bytes from its output
// buffer, so nothing has to reach a port. They share one pattern: take a record, overwrite the
// fields that matter, call SendPageSetupNext or SendPageSetupFirst, then compare the buffer and
// the state bits.
class PageSetupTest : public SamplePrinterTest {
protected:
    PageSetupTest() : SamplePrinterTest(u"Tessaline A3 Page Setup") {}

    // A record after its job header, in character mode, with an empty output buffer.
    PrinterPdev* Record() {
        // Emptying the buffer after Init leaves just the bytes of the call under test.
        // FirstPageDone has to be set by hand, because without it both set-up functions return
        // true and write nothing.
        PrinterPdev* pdev = Init();
        ResetOutputBuffer(pdev);
        pdev->flJob |= job_flag::FirstPageDone;
        return pdev;
    }
    // What the record holds for the printer, as hex.
    static std::string Pending(const PrinterPdev* pdev) {
        return Hex(std::vector<BYTE>(pdev->ajOutBuf, pdev->ajOutBuf + pdev->cbOutBuf));
    }
    static std::string Expected(const char* hex) { return Hex(HexBytes(hex)); }
};

// The user sizes are in millimetres and are zero in rows with another paper. The command carries
// them in tenths of a millimetre, as its 1/10 says: a width of 100 becomes 1000 and a length of
// 148 becomes 1480.
struct SetupCase {
    const char* name;
    SHORT source;
    SHORT orientation;
    uint32_t paperCode;
    LONG userWidthMm;
    LONG userLengthMm;
    uint16_t pagesPerSheet;
    bool separation;
    const char* hex;
};

TEST_F(PageSetupTest, CommandBytesByCase) {
    // A numbered tray or MP shares one command with the paper, while C0 goes out as a command of
    // its own before the paper's. User sizes, postcards and envelopes requested from a hopper take
    // the C0 form, but keep MP when they come from the multi-purpose tray. With job separation the
    // tray is dropped altogether, so one command remains.
    const std::vector<SetupCase> cases = {
        {"portrait A4 from hopper 2", kHopper2, kPortrait, paper_code::A4, 0, 0, 1, false,
         "1C 66 50 43 32 41 34 2E"},  // FS f P C 2 A4.
        {"automatic source, landscape B5", kAuto, kLandscape, paper_code::B5, 0, 0, 1, false,
         "1C 66 4C 43 30 2E 1C 66 4C 42 35 2E"},  // FS f L C0. FS f L B5.
        {"user size from the multi-purpose tray, portrait", kMultiPurpose, kPortrait, paper_code::UserSize, 100, 148,
         1, false,
         "1C 66 50 4D 50 2C 31 30 30 30 2C 31 34 38 30 2C 31 2F 31 30 2C 6D 2E"},  // FS f P MP,1000,1480,1/10,m.
        // The record holds a landscape size turned, as the form is read: across the page first.
        {"user size from the automatic source, landscape", kAuto, kLandscape, paper_code::UserSize, 148, 100, 1,
         false,
         "1C 66 4C 43 30 2E 1C 66 4C 55 4E 44 46 2C 31 34 38 30 2C 31 30 30 30 2C 31 2F 31 30 2C 6D 2E"},
        {"user size from hopper 2 is fed as automatic", kHopper2, kPortrait, paper_code::UserSize, 210, 297, 1, false,
         "1C 66 50 43 30 2E 1C 66 50 55 4E 44 46 2C 32 31 30 30 2C 32 39 37 30 2C 31 2F 31 30 2C 6D 2E"},
        {"job separation: no tray part", kHopper2, kPortrait, paper_code::A4, 0, 0, 1, true,
         "1C 66 50 41 34 2E"},  // FS f P A4.
        {"job separation with a user size", kAuto, kPortrait, paper_code::UserSize, 100, 148, 1, true,
         "1C 66 50 2C 31 30 30 30 2C 31 34 38 30 2C 31 2F 31 30 2C 6D 2E"},
        {"postcard requested from hopper 1", kHopper1, kPortrait, paper_code::Postcard, 0, 0, 1, false,
         "1C 66 50 43 30 2E 1C 66 50 50 43 2E"},  // FS f P C0. FS f P PC.
        {"postcard from the multi-purpose tray", kMultiPurpose, kPortrait, paper_code::Postcard, 0, 0, 1, false,
         "1C 66 50 4D 50 50 43 2E"},  // FS f P MP PC.
        {"envelope from hopper 3", kHopper3, kPortrait, paper_code::Envelope, 0, 0, 1, false,
         "1C 66 50 43 30 2E 1C 66 50 45 4E 56 34 2E"},
        {"return postcard from the multi-purpose tray", kMultiPurpose, kLandscape, paper_code::ReturnPostcard, 0, 0, 1,
         false, "1C 66 4C 4D 50 55 50 50 43 2E"},
        {"A3 from hopper 4", kHopper4, kPortrait, paper_code::A3, 0, 0, 1, false, "1C 66 50 43 34 41 33 2E"},
        {"the multi-sheet feeder has no tray number", kMultiSheetFeeder, kPortrait, paper_code::A4, 0, 0, 1, false,
         "1C 66 50 43 30 2E 1C 66 50 41 34 2E"},
        {"Letter", kHopper1, kPortrait, paper_code::Letter, 0, 0, 1, false, "1C 66 50 43 31 4C 54 2E"},
        {"two A4 pages on one A4 sheet", kAuto, kPortrait, 268, 0, 0, 1, false,
         "1C 66 50 43 30 2E 1C 66 50 55 50 41 34 2E"},
        {"Letter on B4", kHopper1, kPortrait, paper_code::LpToB4, 0, 0, 1, false,
         "1C 66 50 43 31 4C 50 42 34 2E"},
        {"a paper without a code prints as A4", kHopper1, kPortrait, 0, 0, 0, 1, false,
         "1C 66 50 43 31 41 34 2E"},
        {"two pages per sheet turn a portrait page", kAuto, kPortrait, paper_code::A4, 0, 0, 2, false,
         "1C 66 4C 43 30 2E 1C 66 4C 41 34 2E"},
        {"two pages per sheet turn a landscape page", kAuto, kLandscape, paper_code::A4, 0, 0, 2, false,
         "1C 66 50 43 30 2E 1C 66 50 41 34 2E"},
        {"six pages per sheet turn it too", kHopper1, kPortrait, paper_code::A3, 0, 0, 6, false,
         "1C 66 4C 43 31 41 33 2E"},
        {"four pages per sheet keep it", kHopper1, kPortrait, paper_code::A3, 0, 0, 4, false,
         "1C 66 50 43 31 41 33 2E"},
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A record is taken for each row because the set-up writes once per record: a PageSetUp
        // bit left from the row before would make the call return true with an empty buffer.
        PrinterPdev* pdev = Record();
        // The values go into the record after Init, so each row reaches the set-up exactly as the
        // table gives it.
        pdev->dm.Public.dmDefaultSource = c.source;
        pdev->dm.Public.dmOrientation = c.orientation;
        pdev->iPaperCode = c.paperCode;
        pdev->sizlUserMm = {c.userWidthMm, c.userLengthMm};
        pdev->Cell.PagesPerSheet = c.pagesPerSheet;
        // The bit is set or cleared explicitly, so a row does not depend on what the sample device
        // mode holds, and the other private flags stay as they were.
        if (c.separation)
            pdev->dm.Private.Flags |= devmode_flag::JobSeparation;
        else
            pdev->dm.Private.Flags &= ~devmode_flag::JobSeparation;
        EXPECT_TRUE(SendPageSetupNext(pdev));
        EXPECT_EQ(Pending(pdev), Expected(c.hex));
        EXPECT_NE(pdev->flMode & mode_bit::PageSetUp, 0u);
        EXPECT_EQ(pdev->fSheetStarted, 1u);
    }
}

TEST_F(PageSetupTest, UserSizeReadAsPortraitIsTurnedForALandscapePage) {
    // A device mode that marks no orientation field has its form read as portrait; a
    // landscape page still gives its length first (FS f L C0. FS f L UNDF,1480,1000,...).
    PrinterPdev* pdev = Record();
    // The table's landscape row stores 148, 100 and writes 1480,1000. Here the record stores 100,
    // 148 and has to give the same bytes, so copying the two members straight through would write
    // 1000,1480 and fail.
    pdev->dm.Public.dmFields &= ~DM_ORIENTATION;
    pdev->dm.Public.dmDefaultSource = kAuto;
    pdev->dm.Public.dmOrientation = kLandscape;
    pdev->iPaperCode = paper_code::UserSize;
    pdev->sizlUserMm = {100, 148};
    // One page per sheet keeps the orientation letter tied to dmOrientation; 2 or 6 would turn L
    // into P. Clearing job separation below keeps the C0 command in the expected bytes.
    pdev->Cell.PagesPerSheet = 1;
    pdev->dm.Private.Flags &= ~devmode_flag::JobSeparation;
    EXPECT_TRUE(SendPageSetupNext(pdev));
    EXPECT_EQ(Pending(pdev),
              Expected("1C 66 4C 43 30 2E 1C 66 4C 55 4E 44 46 2C 31 34 38 30 2C 31 30 30 30 2C 31 2F 31 30 2C 6D 2E"));
}

// The slot name has to match as a whole. The fixed prefix, a space and one digit from 1 to 9 give
// that digit, and "MP" gives 10. Zero means no tray number: it is the answer for digit 0, a second
// digit, a trailing space, lower case, a missing digit, an empty name and a null pointer.
TEST_F(PageSetupTest, TrayNumbersOfSlotNames) {
    struct Case {
        const char* name;
        uint32_t tray;
    };
    const std::vector<Case> cases = {
        {"\xCE\xAF\xCA\xDF 1", 1}, {"\xCE\xAF\xCA\xDF 9", 9},   {"MP", 10},
        {"\xCE\xAF\xCA\xDF 0", 0}, {"\xCE\xAF\xCA\xDF 10", 0},  {"\xCE\xAF\xCA\xDF 1 ", 0},
        {"MP ", 0},                {"mp", 0},                   {"\xCE\xAF\xCA\xDF", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayNumberOfSlot(c.name), c.tray);
    }
    EXPECT_EQ(TrayNumberOfSlot(nullptr), 0u);
}

TEST_F(PageSetupTest, NextEntersCharacterModeFirst) {
    PrinterPdev* pdev = Record();
    pdev->flMode &= ~mode_bit::CharacterMode;
    // A clip rectangle that is not empty is planted so that a right edge of 0 afterwards shows the
    // call cleared it along with the mode change.
    pdev->Clip.rclClip = {1, 2, 3, 4};
    // Job separation keeps the expected bytes short: one paper command with no tray part, directly
    // after the mode switch.
    pdev->dm.Private.Flags |= devmode_flag::JobSeparation;
    pdev->iPaperCode = paper_code::A4;
    SendPageSetupNext(pdev);
    EXPECT_EQ(Pending(pdev), Expected("1C 5A 1C 66 50 41 34 2E"));  // FS Z, FS f P A4.
    EXPECT_NE(pdev->flMode & mode_bit::CharacterMode, 0u);
    EXPECT_EQ(pdev->Clip.rclClip.right, 0);
}

// Unlike SendPageSetupNext, this function writes no FS Z even when the CharacterMode bit is clear.
// A caller must have switched the printer to character mode before, or the command goes out in the
// wrong mode.
TEST_F(PageSetupTest, FirstReliesOnItsCallersMode) {
    PrinterPdev* pdev = Record();
    pdev->flMode &= ~mode_bit::CharacterMode;
    pdev->dm.Private.Flags |= devmode_flag::JobSeparation;
    pdev->iPaperCode = paper_code::A4;
    SendPageSetupFirst(pdev);
    EXPECT_EQ(Pending(pdev), Expected("1C 66 50 41 34 2E"));
    EXPECT_NE(pdev->flMode & mode_bit::PageSetUp, 0u);
}

TEST_F(PageSetupTest, NothingBeforeTheJobHeaderOrTwiceInARecord) {
    PrinterPdev* pdev = Record();
    pdev->flJob &= ~job_flag::FirstPageDone;
    // True does not mean that bytes were written: a call made too early also succeeds. It must
    // leave PageSetUp clear, as checked below, because a set bit would suppress the real set-up
    // once the job header is out.
    EXPECT_TRUE(SendPageSetupNext(pdev));
    EXPECT_TRUE(SendPageSetupFirst(pdev));
    EXPECT_EQ(pdev->cbOutBuf, 0u);
    EXPECT_EQ(pdev->flMode & mode_bit::PageSetUp, 0u);

    pdev->flJob |= job_flag::FirstPageDone;
    EXPECT_TRUE(SendPageSetupNext(pdev));
    const uint32_t once = pdev->cbOutBuf;
    EXPECT_GT(once, 0u);
    // The bit set by the first successful call makes this one a no-op, so the buffer length must
    // not move.
    EXPECT_TRUE(SendPageSetupNext(pdev));
    EXPECT_EQ(pdev->cbOutBuf, once);
}

TEST_F(PageSetupTest, SheetStartTakesTheFrontOffsetsAndOrientation) {
    PrinterPdev* pdev = Record();
    // Two different values are used so that exchanging top and left would show: index 0 has to
    // arrive in lTop and index 1 in lLeft.
    pdev->dm.Private.Offsets[0] = 70;  // front top
    pdev->dm.Private.Offsets[1] = 30;  // front left
    pdev->dm.Public.dmOrientation = kLandscape;
    SendPageSetupNext(pdev);
    EXPECT_EQ(pdev->SheetStart.lLeft, 30);
    EXPECT_EQ(pdev->SheetStart.lTop, 70);
    EXPECT_EQ(pdev->SheetStart.lOrientation, kLandscape);
}

TEST_F(PageSetupTest, SheetOfSeveralPagesKeepsItsSetupUntilThePaperChanges) {
    // The count goes into the device mode before Init, so the record is built for four pages per
    // sheet from the start instead of having Cell.PagesPerSheet patched afterwards.
    devmode_.Private.PagesPerSheet = 4;
    PrinterPdev* pdev = Record();
    // These three values are planted to be overwritten. The first set-up has to turn them into 0,
    // 0xFFFF and 0, which shows that the vector state was entered afresh.
    pdev->wVectorRes = 600;
    pdev->Fill.wFillKind = 1;
    pdev->fDownloadFull = 1;
    SendPageSetupNext(pdev);
    EXPECT_GT(pdev->cbOutBuf, 0u);
    EXPECT_EQ(pdev->wSheetOrientation, kPortrait);
    // The first set-up of a job of several pages per sheet enters vector mode again.
    EXPECT_EQ(pdev->wVectorRes, 0u);
    EXPECT_EQ(pdev->Fill.wFillKind, 0xFFFF);
    EXPECT_EQ(pdev->fDownloadFull, 0u);

    struct Case {
        const char* name;
        bool first;
        uint32_t paperChanged;
        bool writes;
        uint32_t paperChangedAfter;
    };
    // With the sheet already started, the paper alone decides whether anything is written.
    // SendPageSetupNext uses up the change mark and leaves 0, while SendPageSetupFirst writes the
    // same change but leaves the mark at 1.
    const std::vector<Case> cases = {
        {"next record, same paper", false, 0, false, 0},
        {"next record, other paper", false, 1, true, 0},
        {"continued record, same paper", true, 0, false, 0},
        {"continued record, other paper", true, 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state DrvResetPDEV leaves in the new record: the sheet started, the page
        // to be set up again.
        ResetOutputBuffer(pdev);
        pdev->flMode &= ~mode_bit::PageSetUp;
        pdev->fPaperChanged = c.paperChanged;
        pdev->wVectorRes = 600;
        // Landscape differs from the portrait of the first set-up, so a sheet orientation taken
        // again from the device mode would show up in the check below.
        pdev->dm.Public.dmOrientation = kLandscape;
        if (c.first)
            SendPageSetupFirst(pdev);
        else
            SendPageSetupNext(pdev);
        EXPECT_EQ(pdev->cbOutBuf > 0, c.writes);
        // The page counts as set up even in the rows that write nothing, so a later call in the
        // same record stays silent too.
        EXPECT_NE(pdev->flMode & mode_bit::PageSetUp, 0u);
        EXPECT_EQ(pdev->fPaperChanged, c.paperChangedAfter);
        // The sheet keeps the orientation of its first set-up, and its vector set-up.
        EXPECT_EQ(pdev->wSheetOrientation, kPortrait);
        EXPECT_EQ(pdev->wVectorRes, 600u);
        pdev->dm.Public.dmOrientation = kPortrait;
    }
}

}  // namespace
