// Page control: the steps of DrvStartPage, DrvSendPage and DrvEndDoc on the sheet
// state, and the glyph area's per-page charge.
#include "render/page.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "core/flavour.h"
#include "platform/engine/winddi_surfaces.h"
#include "render/banding.h"
#include "render/character_commands.h"
#include "render/output.h"
#include "render/page_setup.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/sheet.h"
#include "render/sheet_layout.h"

namespace {

constexpr ULONG kWhite = 0xFFFFFF;

// A budget less the reserve of one downloaded font, never wrapping below its range.
int32_t ChargeFontReserve(int32_t budget) {
    const int64_t left = static_cast<int64_t>(budget) - kDownloadFontReserve;
    return static_cast<int32_t>(std::max<int64_t>(left, std::numeric_limits<int32_t>::min()));
}

// The whole page bitmap white, its width taken to whole 32-bit words.
bool ErasePageBitmap(PrinterPdev* pdev, SURFOBJ* pso) {
    if (pso == nullptr) return true;
    const SIZEL size = SurfacePageSize(pdev);
    const int64_t width = (static_cast<int64_t>(size.cx) + 31) / 32 * 32;
    RECTL page = {0, 0, static_cast<LONG>(std::min<int64_t>(width, std::numeric_limits<LONG>::max())), size.cy};
    return EngEraseSurface(pso, &page, kWhite) != FALSE;
}

// A position that no cell of the layout has, as a reset from one page per sheet may
// leave it.
bool SheetPositionUnset(const PrinterPdev* pdev, uint32_t pagesPerSheet) {
    return pagesPerSheet != 1 && pdev->cPages[kPosition] % (pagesPerSheet + 1) == 0;
}

// FS "c" with the copy count and ".", so a count changed by the copy-count escape
// reaches the printer before the page.
void SendCopyCount(PrinterPdev* pdev, uint16_t copies) {
    EnterCharacterMode(pdev);
    WriteCopyCount(pdev, copies);
    pdev->cCopiesSent = copies;
}

}  // namespace

// A fresh document starts at the first cell; a continued one keeps its counters unless
// the overlay restarts the sheet.
void StartDocCounters(PrinterPdev* pdev) {
    const uint32_t first = PagesPerSheet(pdev) != 1 ? 1 : 0;
    if ((pdev->flMode & mode_bit::ContinuesJob) == 0) {
        pdev->cPages[kPagesOutput] = first;
        pdev->cPages[kPosition] = first;
        pdev->cPages[kSheetsOutput] = 0;
        return;
    }
    if ((pdev->dm.Private.OverlayFlags & overlay_flag::Print) == 0) return;
    pdev->cPages[kPagesOutput] = first;
    pdev->cPages[kPosition] = 1;
    pdev->cPages[kSheetsOutput] = 0;
    CaptureSheetStart(pdev);
}

// The per-page steps of DrvStartPage, after the job header.
bool StartPageSteps(PrinterPdev* pdev, SURFOBJ* pso, bool dataAtEntry) {
    const uint32_t n = PagesPerSheet(pdev);
    DriverDevmode& dm = pdev->dm;

    // A new device record ends the overlay registration, and only one the job really made;
    // the pages of one record all print with the overlay it registered.
    const bool continues = (pdev->flMode & mode_bit::ContinuesJob) != 0;
    const bool overlaySent = (pdev->flJob & job_flag::OverlaySent) != 0;
    if (continues && overlaySent && (dm.Private.OverlayFlags & overlay_flag::Print) != 0) {
        EnterCharacterMode(pdev);
        WriteOverlayEnd(pdev);
        WriteResetCommand(pdev, '8');
        WriteCodeSet(pdev, (dm.Private.Flags & devmode_flag::Jis78) != 0);
        SendPageSetupFirst(pdev);
        pdev->flMode &= ~mode_bit::DataOnPage;
    } else if (continues && overlaySent) {
        // A text command, so it goes in character mode like every job command.
        EnterCharacterMode(pdev);
        WriteOverlayEnd(pdev);
        pdev->flJob &= ~job_flag::OverlaySent;
    }

    if (SheetPositionUnset(pdev, n)) EnterCharacterMode(pdev);

    // Output that arrived after the last page was sent belongs to a page of its own.
    if (dataAtEntry) {
        if (n == 1) {
            EjectSinglePageSheet(pdev);
        } else if (!IsAllBitmap(pdev)) {
            if (pdev->cPages[kPosition] % n == 0) {
                EjectFullSheet(pdev);
                if (ResetsGlyphAreaPerSheet(pdev)) pdev->fPageDrawn = 0;
            } else {
                BumpCounter(pdev->cPages[kPagesOutput]);
                BumpCounter(pdev->cPages[kPosition]);
            }
        }
    }

    pdev->flMode &= ~mode_bit::DataOnPage;
    pdev->flJob &= ~job_flag::DataOnSheet;

    // The previous page's pixels would go out under this one's.
    if (IsAllBitmap(pdev) && !ErasePageBitmap(pdev, pso)) return false;

    if ((pdev->flMode & mode_bit::PageStarted) != 0) return true;
    if ((pdev->flMode & mode_bit::PageSetUp) == 0) SendPageSetupNext(pdev);
    pdev->flMode |= mode_bit::PageStarted;
    pdev->flMode &= ~mode_bit::PageSent;

    const uint16_t copies = CopiesForPrinter(pdev);
    if (pdev->cCopiesSent != copies) SendCopyCount(pdev, copies);

    // Taken again: the eject of a sheet left full above has moved the position on. A
    // reset from one page per sheet restarts the sheet at its first cell itself, and the
    // printer is told so the same way.
    if (SheetPositionUnset(pdev, n) || (n != 1 && pdev->fSheetRestarted != 0)) {
        EnterCharacterMode(pdev);
        WriteCopyCountUnset(pdev);
    }
    pdev->fSheetRestarted = 0;

    pdev->flMode &= ~mode_bit::ContinuesJob;

    // The download memory ran out on an earlier page: start this one with an empty area.
    if (UsesGlyphCache(pdev) && pdev->fDownloadFull != 0) {
        EmptyGlyphCache(pdev);
        EnterGraphicsMode(pdev);
        WriteGlyphAreaReset(pdev);
    }

    const uint32_t slot = pdev->cPages[kPosition] % n;
    pdev->Cell.Index = static_cast<int32_t>(slot == 0 ? n - 1 : slot - 1);

    // What DrvStartPage wrote itself is set-up, not drawing: only the page's own calls
    // make it a page that takes a sheet or a cell.
    pdev->flMode &= ~mode_bit::DataOnPage;
    return true;
}

// DrvSendPage after validation.
void SendPageSteps(PrinterPdev* pdev) {
    // A page that was never started (or was already finished by banding) has nothing
    // left to send.
    if ((pdev->flMode & mode_bit::PageStarted) == 0) return;
    bool drawn = (pdev->flMode & mode_bit::DataOnPage) != 0;
    const uint32_t n = PagesPerSheet(pdev);
    // NT 3.51 has no banding: the engine drew the whole page into the record's bitmap,
    // which goes out here; a page left white sends nothing and leaves no sheet.
    if (flavour::kNt351 && IsAllBitmap(pdev)) {
        bool inked = false;
        if ((pdev->flMode & mode_bit::OutputFailed) == 0) SendPageBitmap(pdev, &inked);
        drawn = drawn || inked;
    }

    if (drawn) {
        if (n != 1) DrawCellDecorations(pdev, n);
        if (UsesGlyphCache(pdev)) {
            pdev->cbDownloadLeft = ChargeFontReserve(pdev->cbDownloadLeft);
            // The ids above 0xF000 are the downloaded fonts'; when they run out the area
            // is reset at the next page instead of wrapping into other fonts' ids.
            if (pdev->wNextFontId == 0xFFFF)
                pdev->fDownloadFull = 1;
            else
                ++pdev->wNextFontId;
            pdev->flMode &= ~mode_bit::GlyphDownloaded;
            pdev->wNextCell = 0;
        }
        if (n == 1) {
            EjectSinglePageSheet(pdev);
        } else if (pdev->cPages[kPosition] % n != 0) {
            pdev->flJob |= job_flag::DataOnSheet;
            BumpCounter(pdev->cPages[kPagesOutput]);
            BumpCounter(pdev->cPages[kPosition]);
            DropClipPath(pdev);
        } else {
            EjectFullSheet(pdev);
            DropClipPath(pdev);
            pdev->flJob &= ~job_flag::DataOnSheet;
        }
    }

    pdev->flMode &= ~(mode_bit::PageStarted | mode_bit::DataOnPage);
    pdev->flMode |= mode_bit::PageSent;
}

// The sheet still in the printer when the job ends.
void EndDocumentSheet(PrinterPdev* pdev, bool dataAtEntry) {
    const uint32_t n = PagesPerSheet(pdev);
    if (n != 1 && !IsAllBitmap(pdev)) {
        // Position 1 is an empty sheet; 0 means no page reached this layout's sheet.
        const uint32_t position = pdev->cPages[kPosition];
        if (position == 0 || (position - 1) % n == 0) return;
        EjectSheet(pdev);
        BumpCounter(pdev->cPages[kPagesOutput]);
        pdev->cPages[kPosition] = 1;
        pdev->Clip.rclClip = {0, 0, 0, 0};
        if (pdev->cPages[kPagesOutput] == 1) CaptureSheetStart(pdev);
        BumpCounter(pdev->cPages[kSheetsOutput]);
        if (ResetsGlyphAreaPerSheet(pdev)) pdev->fPageDrawn = 0;
        return;
    }
    if ((pdev->flMode & mode_bit::PageSent) == 0 && dataAtEntry) EjectSinglePageSheet(pdev);
}
