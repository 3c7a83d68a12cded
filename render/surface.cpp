// Surfaces and device reset: the surface a device record draws on, from DrvEnableSurface
// to DrvDisableSurface, and DrvResetPDEV, which hands a job on from the old record to
// the new one that the engine made for a changed device mode.
#include "render/surface.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

#include "core/flavour.h"
#include "core/model_access.h"
#include "render/ddi.h"
#include "render/device_setup.h"
#include "render/device_transform.h"
#include "render/geometry.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/sheet_layout.h"

namespace {

// The first palette colour code of a reset colour translation: no colour seen yet.
constexpr uint8_t kNoColorCode = 255;

// The margin of a physical offset (0.1 mm) on a sheet of several pages.
constexpr int32_t kSeveralPagesMargin = 100;
// The margin of a plain physical offset.
constexpr int32_t kPlainMargin = 50;

// Paper codes whose list ends at the first 0.
struct PaperSet {
    uint32_t codes[6];
};

// True when the code is in the set; an empty set matches every paper.
bool InSet(const PaperSet& set, uint32_t code) {
    if (set.codes[0] == 0) return true;
    for (uint32_t c : set.codes) {
        if (c == 0) return false;
        if (c == code) return true;
    }
    return false;
}

// The physical offset of a sheet turned since it started, CompatibleM: with the left and
// top offsets L and T (0.1 mm), x = T + xConst and y = yConst - L when the sheet started
// landscape, x = xConst - T and y = L + yConst when it started portrait. First row that
// matches; an empty paper set is the orientation's other papers.
struct TurnedOffsetRow {
    bool landscape;
    PaperSet papers;
    int32_t xConst;
    int32_t yConst;
};
constexpr TurnedOffsetRow kTurnedOffsets[] = {
    {true, {{paper_code::A3}}, -50, 60},
    {true, {{paper_code::A4}}, -80, 50},
    {true, {{paper_code::A5}}, -80, 40},
    {true, {{paper_code::Letter, paper_code::B4, paper_code::B5}}, -80, 60},
    {true, {{}}, -80, 30},
    {false, {{paper_code::Letter, paper_code::A3}}, 60, -50},
    {false, {{paper_code::A4}}, 50, -40},
    {false, {{paper_code::A5}}, 40, -40},
    {false, {{paper_code::B4}}, 140, -80},
    {false, {{paper_code::B5}}, 60, -40},
    {false, {{}}, 60, -60},
};

// The paper's built-in margin pair (left, top in 0.1 mm) in the orientation its sheet
// started in: offsets equal to it mean no offset at all under CompatibleM.
struct MarginPairRow {
    bool landscape;
    PaperSet papers;
    int32_t left;
    int32_t top;
};
constexpr MarginPairRow kBuiltInMargins[] = {
    {false,
     {{paper_code::Letter, paper_code::A4, paper_code::A5, paper_code::B4, paper_code::B5, paper_code::Postcard}},
     80,
     50},
    {false, {{}}, 50, 50},
    {true, {{paper_code::A4, paper_code::A5, paper_code::B4}}, 50, 40},
    {true, {{paper_code::Postcard}}, 50, 60},
    {true, {{}}, 50, 50},
};

// True when the record puts several pages on a sheet, by the count the pages use.
bool SeveralPages(const PrinterPdev* pdev) { return PagesPerSheet(pdev) != 1; }

// True when the device mode asks for the legacy margins (CompatibleM).
bool Compatible(const PrinterPdev* pdev) { return (pdev->dm.Private.Flags & devmode_flag::CompatibleM) != 0; }

// An orientation value as the page setup reads it: 1 portrait, anything else landscape.
bool IsLandscapeValue(int32_t orientation) { return orientation != DMORIENT_PORTRAIT; }

// The colour translation starts each surface afresh; the colour count and the accepted
// formats stay as the device information set them.
void ResetTranslation(PrinterPdev* pdev) {
    TranslationRecord* xlate = pdev->pXlate;
    if (xlate == nullptr) return;
    xlate->jFlags = 0;
    xlate->ulXorMask = 0;
    xlate->ajColorCode[0] = kNoColorCode;
}

// ---- device reset ------------------------------------------------------------------------

// Nothing that places pages on the sheet changed: resolution, paper, tray, physical
// offset, pages per sheet and their order.
bool SameSheetLayout(const PrinterPdev* o, const PrinterPdev* n) {
    return o->dm.Public.dmPrintQuality == n->dm.Public.dmPrintQuality &&
           o->dm.Public.dmPaperSize == n->dm.Public.dmPaperSize &&
           o->dm.Public.dmDefaultSource == n->dm.Public.dmDefaultSource && o->ptlOrigin.x == n->ptlOrigin.x &&
           o->ptlOrigin.y == n->ptlOrigin.y && o->dm.Private.PagesPerSheet == n->dm.Private.PagesPerSheet &&
           (o->dm.Private.Flags2 & devmode_flag2::PlacementMask) == (n->dm.Private.Flags2 & devmode_flag2::PlacementMask);
}

// The same paper: the same code, and for two user sizes the same sheet, which a change of
// orientation may give with width and length exchanged.
bool SamePaper(const PrinterPdev* o, const PrinterPdev* n) {
    if (o->iPaperCode != n->iPaperCode) return false;
    if (o->iPaperCode != paper_code::UserSize) return true;
    const SIZEL& a = o->sizlUserMm;
    const SIZEL& b = n->sizlUserMm;
    if (a.cx == b.cx && a.cy == b.cy) return true;
    const bool turned = IsLandscapeValue(o->dm.Public.dmOrientation) != IsLandscapeValue(n->dm.Public.dmOrientation);
    return turned && a.cx == b.cy && a.cy == b.cx;
}

// The job's state that every continuing record takes over.
// NT 3.51 has no accounting or agent block, and starts the copies and glyph area afresh.
// Both keep the overlay's mark, so that the overlay sent under the old record is ended.
void CarryJobState(const PrinterPdev* o, PrinterPdev* n) {
    for (uint32_t i = 0; i < 3; ++i) n->cPages[i] = o->cPages[i];
    if constexpr (!flavour::kNt351) {
        n->cCopiesSent = o->cCopiesSent;
        n->fAccounting = o->fAccounting;
        n->AgentState = o->AgentState;
        n->fPageDrawn = o->fPageDrawn;
    }
    std::copy(std::begin(o->szJobId), std::end(o->szJobId), std::begin(n->szJobId));
    constexpr uint32_t kCopiedModes = mode_bit::InDocument | mode_bit::CharacterMode;
    n->flMode = (n->flMode & ~(kCopiedModes | mode_bit::PageSetUp)) | (o->flMode & kCopiedModes) | mode_bit::ContinuesJob;
    constexpr uint32_t kCopiedJobFlags = job_flag::FirstPageDone | job_flag::OverlaySent;
    n->flJob = (n->flJob & ~kCopiedJobFlags) | (o->flJob & kCopiedJobFlags);
    // The job header corrected these bits for the paper and tray it announced; the job
    // goes on under that header, so the new record keeps them rather than the caller's.
    if ((o->flJob & job_flag::FirstPageDone) != 0) {
        constexpr uint32_t kHeaderCorrected = devmode_flag::JobSeparation | devmode_flag::PaperNormal |
                                              devmode_flag::PaperHeavy | devmode_flag::PaperTransparency;
        n->dm.Private.Flags = (n->dm.Private.Flags & ~kHeaderCorrected) | (o->dm.Private.Flags & kHeaderCorrected);
    }
}

// A sheet of several pages that goes on: its cells, orientation and page area, and (so
// that a later reset still finishes it) the mark that it holds output.
void CarrySheet(const PrinterPdev* o, PrinterPdev* n) {
    if (!SeveralPages(o) || n->fNewSheet != 0) return;
    n->flJob = (n->flJob & ~job_flag::DataOnSheet) | (o->flJob & job_flag::DataOnSheet);
    if (o->cPages[0] == 1) return;
    n->fSheetStarted = o->fSheetStarted;
    std::copy(std::begin(o->arclCell), std::end(o->arclCell), std::begin(n->arclCell));
    n->wSheetOrientation = o->wSheetOrientation;
    n->rclPageArea = o->rclPageArea;
}

// The physical offset (0.1 mm) of a sheet that has turned since it started.
POINTL TurnedOffset(const PrinterPdev* o, const PrinterPdev* n) {
    const int32_t left = n->dm.Private.Offsets[1];
    const int32_t top = n->dm.Private.Offsets[0];
    const uint32_t code = n->iPaperCode;
    const bool startedLandscape = IsLandscapeValue(o->SheetStart.lOrientation);
    if (SeveralPages(o)) return {left - kSeveralPagesMargin, top - kSeveralPagesMargin};
    if (!Compatible(n) || code == paper_code::ReturnPostcard || code == paper_code::Envelope ||
        code == paper_code::UserSize) {
        return {left - kPlainMargin, top - kPlainMargin};
    }
    for (const TurnedOffsetRow& row : kTurnedOffsets) {
        if (row.landscape != startedLandscape || !InSet(row.papers, code)) continue;
        if (row.landscape) return {top + row.xConst, row.yConst - left};
        return {row.xConst - top, left + row.yConst};
    }
    return {0, 0};
}

// True when the sheet's offsets are the paper's own margins in the orientation it started.
bool IsBuiltInMargin(const PrinterPdev* o, uint32_t code) {
    const bool startedLandscape = IsLandscapeValue(o->SheetStart.lOrientation);
    for (const MarginPairRow& row : kBuiltInMargins) {
        if (row.landscape != startedLandscape || !InSet(row.papers, code)) continue;
        return o->SheetStart.lLeft == row.left && o->SheetStart.lTop == row.top;
    }
    return false;
}

// The physical offset on a sheet that goes on: the sheet keeps the offsets it started
// with, and a page turned against it gets the offset of the sheet's orientation.
void CarryPhysicalOffset(const PrinterPdev* o, PrinterPdev* n) {
    if ((ReadModelHeader(n->pModelData).Flags & model_flag::DirectMargin) != 0 || n->fNewSheet != 0) return;
    const SheetStartRecord& sheet = o->SheetStart;
    const int32_t left = n->dm.Private.Offsets[1];
    const int32_t top = n->dm.Private.Offsets[0];
    const int32_t orientation = n->dm.Public.dmOrientation;
    if (n->cPages[0] < 1) {
        n->SheetStart = sheet;
        return;
    }
    if (left != sheet.lLeft || top != sheet.lTop) {
        n->SheetStart = {left, top, orientation};
        return;
    }
    if (orientation == sheet.lOrientation) {
        n->SheetStart = sheet;
        return;
    }
    POINTL origin = TurnedOffset(o, n);
    const uint32_t code = n->iPaperCode;
    if ((Compatible(n) && IsBuiltInMargin(o, code)) || IsConversionPaper(code)) origin = {0, 0};
    const uint32_t dpi = static_cast<uint32_t>(n->dm.Public.dmPrintQuality);
    n->ptlOrigin.x = origin.x != 0 ? OffsetToDots(origin.x, dpi) : 0;
    n->ptlOrigin.y = origin.y != 0 ? OffsetToDots(origin.y, dpi) : 0;
    n->SheetStart = sheet;
    if (!Compatible(n) && !SeveralPages(o)) {
        const POINTL p = n->ptlOrigin;
        n->ptlOrigin = IsLandscapeValue(orientation) ? POINTL{-p.y, p.x} : POINTL{p.y, -p.x};
    }
}

// True when the old record's sheet of several pages holds output that has not left the
// printer: the sheet-data mark, or cells drawn on it. The mark alone is not enough: it is
// cleared at every page start, so after a blank page (which takes no cell) it no longer
// shows the cells drawn before it.
bool SheetHoldsOutput(const PrinterPdev* o) {
    const uint32_t perSheet = PagesPerSheet(o);
    if (perSheet == 1) return false;
    const uint32_t position = o->cPages[2];
    const bool cellsDrawn = position != 0 && (position - 1) % perSheet != 0;
    return cellsDrawn || (o->flJob & job_flag::DataOnSheet) != 0;
}

// The old record's part-filled sheet of several pages leaves the printer when the new
// record starts another sheet, whatever the new layout (one page per sheet too). The
// eject is sheet control, not page output: the new record's page-data mark is cleared
// so that its first page start neither counts a page again nor skips a cell.
void FinishOldSheet(const PrinterPdev* o, PrinterPdev* n) {
    if (!SheetHoldsOutput(o) || n->fNewSheet == 0 || n->cPages[0] < 1) return;
    n->cPages[2] = 1;
    n->Clip.rclClip = {0, 0, 0, 0};
    EnterCharacterMode(n);
    EjectSheet(n);
    n->flJob &= ~job_flag::DataOnSheet;
    n->flMode &= ~mode_bit::DataOnPage;
    n->fNewSheet = 0;
    ++n->cPages[1];
}

// Counters in the new record's convention when the layout changes between one and
// several pages per sheet. With several, pages output is one more than the pages sent
// (the number of the page being drawn) and the position is the next cell, from 1; with
// one, pages output counts the sheets, which is what the job's accounting reports. A new
// sheet of several pages starts at its first cell.
void ConvertCounters(const PrinterPdev* o, PrinterPdev* n) {
    const bool wasSeveral = SeveralPages(o);
    const bool isSeveral = SeveralPages(n);
    if (wasSeveral && !isSeveral) {
        n->cPages[0] = n->cPages[1];
        n->cPages[2] = 0;
    } else if (!wasSeveral && isSeveral) {
        n->cPages[1] = o->cPages[0];
        n->cPages[0] = o->cPages[0] + 1;
        n->cPages[2] = 1;
        n->fSheetRestarted = 1;
    } else if (isSeveral && n->fNewSheet != 0) {
        n->cPages[2] = 1;
    }
}

}  // namespace

// ---- surfaces -----------------------------------------------------------------------------

// Whole 32-bit words of one-bit pixels: ((width + 31) / 8) rounded down to 4.
LONG BandingStride(LONG width) {
    const int64_t bytes = (int64_t{width} + 31) / 8 / 4 * 4;
    return static_cast<LONG>(std::clamp<int64_t>(bytes, 0, INT32_MAX));
}

// The page bitmap of the everything-as-bitmap mode, or 0 with nothing left behind.
HBITMAP CreateBandingSurface(PrinterPdev* pdev, LONG width, LONG height) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{width, height}, BandingStride(width), BMF_1BPP,
                                     BMF_TOPDOWN | BMF_NOZEROINIT | BMF_USERMEM, nullptr);
    if (bitmap == nullptr) return nullptr;
    if (!MarkBandingSurface(bitmap) || !EngAssociateSurface(bitmap, pdev->hdev, kBandingSurfaceHooks)) {
        EngDeleteSurface(bitmap);
        return nullptr;
    }
    return bitmap;
}

// The NT 3.51 page bitmap: the whole page, one bit per pixel (the device mode's
// dmBitsPerPel is 0 in every record the library builds, so it cannot give the stride),
// no banding mark; the engine draws into it and DrvSendPage sends it.
HBITMAP CreatePageBitmap(PrinterPdev* pdev, LONG width, LONG height) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{width, height}, BandingStride(width), BMF_1BPP, BMF_TOPDOWN, nullptr);
    if (bitmap == nullptr) return nullptr;
    if (!EngAssociateSurface(bitmap, pdev->hdev, kPageBitmapHooks)) {
        EngDeleteSurface(bitmap);
        return nullptr;
    }
    return bitmap;
}

// The record's surface: the banding page bitmap when everything is printed as a bitmap,
// else a device surface whose drawing calls come to the library.
HSURF DrvEnableSurface(DHPDEV dhpdev) {
    PrinterPdev* pdev = ValidatePdev(dhpdev);
    if (pdev == nullptr) return nullptr;
    ResetTranslation(pdev);
    // A second call replaces the record's surface instead of losing it.
    if (pdev->hsurf != nullptr) EngDeleteSurface(pdev->hsurf);
    pdev->hsurf = nullptr;
    const SIZEL page = SurfacePageSize(pdev);

    if (IsAllBitmap(pdev)) {
        // DrvEnablePDEV has told the engine this is a bitmap device (no device fonts, the
        // bitmap capabilities), so a device surface now would contradict it: without the
        // bitmap the call fails.
        HBITMAP bitmap = flavour::kNt351 ? CreatePageBitmap(pdev, page.cx, page.cy)
                                         : CreateBandingSurface(pdev, page.cx, page.cy);
        if (bitmap == nullptr) return nullptr;
        pdev->hsurf = bitmap;
        return bitmap;
    }

    HSURF surface = EngCreateDeviceSurface(static_cast<DHSURF>(pdev), page, BMF_24BPP);
    if (surface == nullptr) return nullptr;
    if (!EngAssociateSurface(surface, pdev->hdev, kDeviceSurfaceHooks)) {
        EngDeleteSurface(surface);
        return nullptr;
    }
    pdev->hsurf = surface;
    return surface;
}

// Gives the surface back; silent on an invalid record.
void DrvDisableSurface(DHPDEV dhpdev) {
    PrinterPdev* pdev = ValidatePdev(dhpdev, false);
    if (pdev == nullptr) return;
    if (pdev->hsurf != nullptr) EngDeleteSurface(pdev->hsurf);
    pdev->hsurf = nullptr;
}

// ---- device reset ---------------------------------------------------------------------------

// Hands the job from the old record to the new one: counters, job identity, the sheet
// when it goes on, the physical offset, and the end of the old sheet when a new one
// starts; then the old record's output goes out. A job whose output has failed stays
// failed on the new record, and the call says so.
BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    PrinterPdev* o = ValidatePdev(dhpdevOld);
    if (o == nullptr) return FALSE;
    PrinterPdev* n = ValidatePdev(dhpdevNew);
    if (n == nullptr) return FALSE;

    if (flavour::kNt351 && (o->flMode & mode_bit::InDocument) != 0 && o != n) {
        // NT 3.51 prints one page to a sheet and keeps no sheet state: the job goes on,
        // and a sheet that goes on keeps its physical offset.
        CarryJobState(o, n);
        if (SameSheetLayout(o, n) && SamePaper(o, n)) CarryPhysicalOffset(o, n);
    } else if ((o->flMode & mode_bit::InDocument) != 0 && o != n) {
        n->fNewSheet = SameSheetLayout(o, n) ? 0 : 1;
        n->fPaperChanged = 0;
        if (!SamePaper(o, n)) {
            n->fNewSheet = 1;
            n->fPaperChanged = 1;
        }
        CarryJobState(o, n);
        CarrySheet(o, n);
        CarryPhysicalOffset(o, n);
        FinishOldSheet(o, n);
        ConvertCounters(o, n);
    }

    const BOOL flushed = FlushOutput(o);
    if (!flushed || (o->flMode & mode_bit::OutputFailed) != 0) {
        n->flMode |= mode_bit::OutputFailed;
        ResetOutputBuffer(n);
        return FALSE;
    }
    return TRUE;
}
