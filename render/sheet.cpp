// The sheet state: counters, ejects, the glyph area's reset and the cell decorations.
#include "render/sheet.h"

#include <limits>
#include <utility>

#include "core/model_access.h"
#include "render/nup_frame.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/sheet_layout.h"

namespace {

constexpr BYTE kGlyphAreaReset[] = {0xBC, 0x21, 0x00, 0x00};

}  // namespace

void BumpCounter(uint32_t& counter) {
    if (counter != std::numeric_limits<uint32_t>::max()) ++counter;
}

bool ResetsGlyphAreaPerSheet(const PrinterPdev* pdev) {
    return pdev->pModelData != nullptr && (ReadModelHeader(pdev->pModelData).Flags & model_flag::FontCache2) != 0;
}

void EmptyGlyphCache(PrinterPdev* pdev) {
    FreeGlyphCache(pdev);
    pdev->fDownloadFull = 0;
    pdev->wNextCell = 0;
    pdev->flMode &= ~mode_bit::GlyphDownloaded;
    pdev->wNextFontId = kFirstDownloadFontId;
    pdev->cbDownloadLeft = FreshDownloadBudget(pdev);
}

void EjectSinglePageSheet(PrinterPdev* pdev) {
    EnterCharacterMode(pdev);
    EjectSheet(pdev);
    BumpCounter(pdev->cPages[kPagesOutput]);
    BumpCounter(pdev->cPages[kPosition]);
    BumpCounter(pdev->cPages[kSheetsOutput]);
    pdev->Clip.rclClip = {0, 0, 0, 0};
    if (pdev->cPages[kPagesOutput] == 1) CaptureSheetStart(pdev);
    if (ResetsGlyphAreaPerSheet(pdev)) pdev->fPageDrawn = 0;
}

void EjectFullSheet(PrinterPdev* pdev) {
    BumpCounter(pdev->cPages[kSheetsOutput]);
    BumpCounter(pdev->cPages[kPagesOutput]);
    pdev->cPages[kPosition] = 1;
    EnterCharacterMode(pdev);
    EjectSheet(pdev);
    pdev->Clip.rclClip = {0, 0, 0, 0};
}

// The frame is drawn on the sheet: a sheet of two, six or eight pages is the page turned,
// and a page turned in its cell has its offsets exchanged.
void DrawCellDecorations(PrinterPdev* pdev, uint32_t pagesPerSheet) {
    EnterGraphicsMode(pdev);
    const bool turnedSheet = TurnsSheet(pagesPerSheet);
    const bool turnedPage = pdev->SheetStart.lOrientation != pdev->dm.Public.dmOrientation;
    if (turnedSheet) std::swap(pdev->sizlPrintable.cx, pdev->sizlPrintable.cy);
    if (turnedPage) std::swap(pdev->Cell.Offset.x, pdev->Cell.Offset.y);
    const uint16_t saved = pdev->Cell.PagesPerSheet;
    pdev->Cell.PagesPerSheet = 1;
    pdev->fFrameDrawing = 1;
    DrawNupFrame(pdev);
    pdev->Cell.PagesPerSheet = saved;
    pdev->fFrameDrawing = 0;
    if (turnedPage) std::swap(pdev->Cell.Offset.x, pdev->Cell.Offset.y);
    if (turnedSheet) std::swap(pdev->sizlPrintable.cx, pdev->sizlPrintable.cy);
}

// The first drawing call of a page frees the printer's download area.
void ResetGlyphCache(PrinterPdev* pdev) {
    pdev->fPageDrawn = 1;
    if (!UsesGlyphCache(pdev)) return;
    EmptyGlyphCache(pdev);
    WriteGlyphAreaReset(pdev);
}

void WriteGlyphAreaReset(PrinterPdev* pdev) { WriteOutput(pdev, kGlyphAreaReset, sizeof(kGlyphAreaReset)); }
