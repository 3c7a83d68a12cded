// The per-device record: its pool, its validation, and the resets of its state.
#include "render/pdev.h"

#include <algorithm>
#include <cstring>

#include "core/model_access.h"

namespace {

// The cell size of a font before any font is selected.
constexpr int32_t kResetCellSize = 108;
// Model limits of the printer-state reset when the model has no record for the memory.
constexpr uint32_t kDefaultDownloadMem = 256000;
constexpr int32_t kDefaultGlyphArea = 50000;
constexpr int32_t kDefaultGlyphSide = 300;
constexpr uint32_t kDefaultPathPoints = 3000;
// The most units a polygon command's 16-bit count holds.
constexpr int32_t kMaxPathPoints = 0xFFFF;


// The caches after a reset: values no command sends, so the next state is always sent.
constexpr FillCache kUnknownFill = {-1, -1, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x68, 0x68}};
constexpr PenCache kUnknownPen = {
    0xFF,
    0xFF,
    {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
     0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
     0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
     0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    0xFF,
    0xFF,
    0xFFFF,
    0xFF,
    0xFFFF,
};
constexpr FontCache kUnknownFont = {0xFF, 0xFF, 0xFFFF, {0x0F00, 0x0F00, 0, 0, 0, 0, 0xFFFF}, {0xFFFF, 0xFFFF}};

}  // namespace

// ---- validation -------------------------------------------------------------------------

// Both signatures intact.
BOOL bValidatePDEV(const void* p) {
    if (p == nullptr) return FALSE;
    const auto* pdev = static_cast<const PrinterPdev*>(p);
    return pdev->dwSignature == kPdevSignature && pdev->dwSignature2 == kPdevSignature ? TRUE : FALSE;
}

// The record behind an engine handle, or null with last error 87.
PrinterPdev* ValidatePdev(DHPDEV dhpdev, bool report) {
    if (!bValidatePDEV(dhpdev)) {
        if (report) SetCoreLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<PrinterPdev*>(dhpdev);
}

// The record of a surface's device handle.
PrinterPdev* ValidateSurfacePdev(SURFOBJ* pso, bool report) {
    return ValidatePdev(pso != nullptr ? pso->dhpdev : nullptr, report);
}

// ---- state resets -------------------------------------------------------------------------

// The text state before any font is selected.
void ResetFontState(PrinterPdev* pdev) {
    static constexpr int32_t kFontSel[5] = {0, 0, 1, 2, 2};
    std::memcpy(pdev->Text.aiFontSel, kFontSel, sizeof(kFontSel));
    pdev->Text.iFontMode[0] = 1;
    pdev->Text.iFontMode[1] = 0;
    pdev->Text.xfFont[0] = 1.0f;
    pdev->Text.xfFont[1] = 0.0f;
    pdev->Text.xfFont[2] = 0.0f;
    pdev->Text.xfFont[3] = 1.0f;
    pdev->Text.xformLine[0] = 1.0f;
    pdev->Text.xformLine[3] = 1.0f;
    pdev->Text.lCellWidth1 = kResetCellSize;
    pdev->Text.lCellHeight1 = kResetCellSize;
    pdev->Text.lCellWidth2 = kResetCellSize;
    pdev->Text.lCellHeight2 = kResetCellSize;
    pdev->Text.fGlyphText = 1;
    pdev->Text.fCurValid = 0;
}

// The cached complex clip path is forgotten and its point list freed.
void DropClipPath(PrinterPdev* pdev) {
    if (pdev->Clip.pClipPts != nullptr) FreeRecordMem(pdev, pdev->Clip.pClipPts);
    pdev->Clip.pClipPts = nullptr;
    pdev->Clip.cClipPts = 0;
    pdev->Clip.fClipPath = 0;
}

// Every downloaded-glyph record of the host-side cache.
void FreeGlyphCache(PrinterPdev* pdev) {
    for (GlyphCacheEntry*& head : pdev->apGlyphBucket) {
        GlyphCacheEntry* entry = head;
        while (entry != nullptr) {
            GlyphCacheEntry* next = entry->pNext;
            FreeRecordMem(pdev, entry);
            entry = next;
        }
        head = nullptr;
    }
}

// Forgets every printer-state cache and loads the model's memory limits.
void ResetPrinterState(PrinterPdev* pdev) {
    pdev->Text.fCurValid = 0;
    pdev->Fill = kUnknownFill;
    pdev->Pen = kUnknownPen;
    pdev->Font = kUnknownFont;
    pdev->fPageDrawn = 0;
    pdev->iPathKind = 0;
    pdev->fRectOutline = 0;
    DropClipPath(pdev);
    pdev->flMode &= ~mode_bit::DoubledCoordinates;
    // The factor belongs with the doubling: both come back with the next vector set-up.
    pdev->cCoordFactor = 1;
    pdev->flMode |= mode_bit::ClipPathsAllowed;

    pdev->cbDownloadMem = kDefaultDownloadMem;
    pdev->alGlyphLimit[0] = kDefaultGlyphArea;
    pdev->alGlyphLimit[1] = kDefaultGlyphSide;
    pdev->cMaxPathPoints[0] = kDefaultPathPoints;
    pdev->cMaxPathPoints[1] = kDefaultPathPoints;
    if (pdev->pModelData == nullptr) return;
    const uint32_t records = ReadModelHeader(pdev->pModelData).FontCacheCount;
    for (uint32_t i = 0; i < records; ++i) {
        FontCacheMemRecord record{};
        if (!GetModelFontCacheRecord(pdev->pModelData, i, &record)) break;
        if (static_cast<uint32_t>(record.MemoryKB) != pdev->dm.Private.MemoryKB) continue;
        pdev->cbDownloadMem = static_cast<uint32_t>(record.Limits[0]);
        pdev->alGlyphLimit[0] = record.Limits[1];
        pdev->alGlyphLimit[1] = record.Limits[2];
        // The point counts of the polygon commands are 16-bit.
        pdev->cMaxPathPoints[0] = static_cast<uint32_t>(std::clamp<int32_t>(record.Limits[3], 0, kMaxPathPoints));
        pdev->cMaxPathPoints[1] = static_cast<uint32_t>(std::clamp<int32_t>(record.Limits[4], 0, kMaxPathPoints));
        break;
    }
}
