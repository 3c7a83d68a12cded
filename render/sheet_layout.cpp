// The sheet layout of a device record.
#include "render/sheet_layout.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "core/flavour.h"
#include "core/model_access.h"
#include "render/geometry.h"
#include "render/pdev.h"

namespace {

constexpr int32_t kNoGlyphCacheDpi = 240;
// Counts that no layout uses fall back to one page per sheet.
constexpr uint16_t kLayoutCounts[] = {1, 2, 4, 6, 8, 9, 16};

}  // namespace

// The device mode's copy count within 1..99.
uint16_t CopiesForPrinter(const PrinterPdev* pdev) {
    return static_cast<uint16_t>(std::clamp<int32_t>(pdev->dm.Public.dmCopies, 1, kMaxCopiesSent));
}

// The layout count, trusted only when it is one the cells were computed for.
uint32_t PagesPerSheet(const PrinterPdev* pdev) {
    // The NT 3.51 library prints one page to a sheet.
    if constexpr (flavour::kNt351) return 1;
    const uint16_t count = pdev->Cell.PagesPerSheet;
    return std::find(std::begin(kLayoutCounts), std::end(kLayoutCounts), count) != std::end(kLayoutCounts) ? count
                                                                                                         : 1;
}

// The sheet is turned so that two, six or eight cells fit it.
bool TurnsSheet(uint32_t pagesPerSheet) { return pagesPerSheet == 2 || pagesPerSheet == 6 || pagesPerSheet == 8; }

// The device mode's devmode_flag::AllBitmap.
bool IsAllBitmap(const PrinterPdev* pdev) { return (pdev->dm.Private.Flags & devmode_flag::AllBitmap) != 0; }

// Glyph download on this model, at a resolution that downloads glyphs.
bool UsesGlyphCache(const PrinterPdev* pdev) {
    const uint32_t flags = pdev->pModelData != nullptr ? ReadModelHeader(pdev->pModelData).Flags : 0;
    const bool download = (flags & (model_flag::FontCache | model_flag::FontCache2)) != 0;
    return download && pdev->dm.Public.dmPrintQuality != kNoGlyphCacheDpi;
}

// The download memory less one font's reserve, kept inside the signed budget.
int32_t FreshDownloadBudget(const PrinterPdev* pdev) {
    const int64_t budget = static_cast<int64_t>(pdev->cbDownloadMem) - kDownloadFontReserve;
    return static_cast<int32_t>(std::clamp<int64_t>(budget, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Front-left offset, front-top offset and orientation of the device mode.
void CaptureSheetStart(PrinterPdev* pdev) {
    pdev->SheetStart.lLeft = pdev->dm.Private.Offsets[1];
    pdev->SheetStart.lTop = pdev->dm.Private.Offsets[0];
    pdev->SheetStart.lOrientation = pdev->dm.Public.dmOrientation;
}

// The page in dots that the surface covers.
SIZEL SurfacePageSize(const PrinterPdev* pdev) {
    if ((pdev->flMode & mode_bit::CustomForm) != 0) return pdev->sizlPrintable;
    const uint32_t dpi = pdev->dm.Public.dmPrintQuality > 0 ? static_cast<uint32_t>(pdev->dm.Public.dmPrintQuality) : 0;
    return {ToDeviceUnits(pdev->rclForm.right - pdev->rclForm.left, dpi),
            ToDeviceUnits(pdev->rclForm.bottom - pdev->rclForm.top, dpi)};
}
