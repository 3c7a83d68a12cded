// Stretched and halftoned sources: DrvStretchBlt and DrvCopyBits. The engine halftones
// a source into one bit per pixel and hands the result back through DrvCopyBits; below
// 100 percent a blt is re-issued through the engine at the reduced size.
#include <algorithm>
#include <climits>

#include "render/blt.h"
#include "render/blt_internal.h"
#include "render/ddi.h"
#include "render/device_transform.h"
#include "render/graphics_commands.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/sheet.h"
#include "render/sheet_layout.h"
#include "render/vector_mode.h"

namespace blt_parts {

// The engine scales the source down to the reduced target and hands the result to DrvCopyBits,
// which finds the clip and the marker in the record. No clip goes to the engine, because pco is
// still in unreduced coordinates; SendBitmapParts scales its areas when it reads it.
BOOL ReissueReduced(PrinterPdev* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, const RECTL& rclTrg, const RECTL& rclSrc, POINTL* pptlMask) {
    // Edges truncate: at 50 percent, 100 to 301 becomes 50 to 150.
    RECTL reduced = Scaled(rclTrg, Zoom(pdev));
    RECTL source = rclSrc;
    COLORADJUSTMENT ca = JobColorAdjustment(pdev);
    // Saved and put back, not cleared, so that a nested call leaves the outer blt's clip and state
    // as they were.
    CLIPOBJ* const savedClip = pdev->pcoSavedBlt;
    const uint32_t savedState = pdev->dwBltState;
    pdev->pcoSavedBlt = pco;
    pdev->dwBltState = kScaledBltMarker;
    const BOOL result =
        EngStretchBlt(psoTrg, psoSrc, psoMask, nullptr, pxlo, &ca, nullptr, &reduced, &source, pptlMask, HALFTONE);
    pdev->dwBltState = savedState;
    pdev->pcoSavedBlt = savedClip;
    return result;
}

}  // namespace blt_parts

using namespace blt_parts;

// The engine halftones the source; only one halftoning call at a time unless the
// caller allowed one more.
BOOL StretchToMono(PrinterPdev* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, const RECTL& rclTrg,
                   const RECTL& rclSrc, POINTL* pptlMask) {
    TranslationRecord* record = pdev->pXlate;
    if (record == nullptr) return FALSE;
    // Without HalftoneAgain, a callback that needs halftoning again ends here instead of recursing
    // through the engine.
    if ((record->jFlags & xlate_flag::InHalftone) != 0 && (record->jFlags & xlate_flag::HalftoneAgain) == 0) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A nested call finds the flag set and must leave it set for the outer one.
    const uint8_t wasInHalftone = record->jFlags & xlate_flag::InHalftone;
    record->jFlags |= xlate_flag::InHalftone;
    // CheckMonoSource XORs the mask into the engine's colours during the callback: white 0xFFFFFF
    // becomes 0xFF000000, whose three channels are 0, so it is recorded as black.
    record->ulXorMask = (pdev->flMode & mode_bit::InvertedSource) != 0 ? 0xFFFFFFFFu : 0;
    COLORADJUSTMENT ca = pca != nullptr ? *pca : record->ca;
    POINTL origin = pptlHTOrg != nullptr ? *pptlHTOrg : POINTL{0, 0};
    RECTL target = rclTrg;
    RECTL source = rclSrc;
    const BOOL result =
        EngStretchBlt(psoTrg, psoSrc, psoMask, pco, pxlo, &ca, &origin, &target, &source, pptlMask, HALFTONE);
    // CheckMonoSource zeroes the mask only once it gets as far as the colours; clearing it here
    // keeps a leftover from inverting a later source.
    record->ulXorMask = 0;
    record->jFlags = static_cast<uint8_t>((record->jFlags & ~xlate_flag::InHalftone) | wasInHalftone);
    return result;
}

// A stretched source is always halftoned by the engine.
BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG) {
    PrinterPdev* pdev = BltPdev(psoDest);
    if (pdev == nullptr) return FALSE;
    if (psoSrc == nullptr || prclDest == nullptr || prclSrc == nullptr || pdev->pXlate == nullptr) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TranslationRecord* record = pdev->pXlate;
    const bool bitmapMode = IsAllBitmap(pdev);
    if (!bitmapMode) PrepareDrawing(pdev);
    // InvertedSource belongs to the halftoning call in progress; outside one it is left from an
    // earlier blt and would invert this source.
    if ((record->jFlags & xlate_flag::InHalftone) == 0) pdev->flMode &= ~mode_bit::InvertedSource;
    if (bitmapMode) {
        COLORADJUSTMENT ca = pca != nullptr ? *pca : JobColorAdjustment(pdev);
        return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, &ca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                             HALFTONE);
    }
    SetRopPair(pdev, kSourceCopyCode, kSourceCopyCode);
    const uint8_t wasAllowed = record->jFlags & xlate_flag::HalftoneAgain;
    // Inside a halftoning callback StretchToMono would refuse, so one more level is allowed until
    // the old flag is restored below.
    if ((record->jFlags & xlate_flag::InHalftone) != 0) record->jFlags |= xlate_flag::HalftoneAgain;
    pdev->flMode |= mode_bit::ClipPathsAllowed;
    BOOL result;
    if (Zoom(pdev) < 100) {
        result = ReissueReduced(pdev, psoDest, psoSrc, nullptr, pco, pxlo, *prclDest, *prclSrc, nullptr);
    } else {
        // The null adjustment makes StretchToMono use the record's own; the caller's pca counts
        // only when the page is a bitmap.
        result = StretchToMono(pdev, psoDest, psoSrc, nullptr, pco, pxlo, nullptr, pptlHTOrg, *prclDest, *prclSrc,
                               nullptr);
    }
    record->jFlags = static_cast<uint8_t>((record->jFlags & ~xlate_flag::HalftoneAgain) | wasAllowed);
    pdev->flMode &= ~mode_bit::ClipPathsAllowed;
    return result;
}

// Copies onto the device (or, when the page is a bitmap, onto it through the engine); a
// copy from the device reads white, since the printer's page cannot be read back.
BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    // A copy from the device to a bitmap names the device by its source.
    PrinterPdev* pdev = ValidateSurfacePdev(psoDest, false);
    if (pdev == nullptr) pdev = ValidateSurfacePdev(psoSrc);
    if (pdev == nullptr || (pdev->flMode & mode_bit::OutputFailed) != 0) return FALSE;
    if (psoDest == nullptr || psoSrc == nullptr || prclDest == nullptr || pptlSrc == nullptr ||
        !WellOrdered(*prclDest) || pdev->pXlate == nullptr) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TranslationRecord* record = pdev->pXlate;
    const RECTL source = SourceRectAt(*pptlSrc, *prclDest);

    if (IsAllBitmap(pdev)) {
        // A source that passes CheckMonoSource has its colours recorded and is copied as it is;
        // other bitmaps are halftoned through DrvStretchBlt, which goes straight to the engine in
        // this mode.
        if (psoSrc->iType == STYPE_BITMAP && psoDest->iType == STYPE_BITMAP && !CheckMonoSource(pdev, psoSrc, pxlo)) {
            BltRects rects{};
            if (!MatchRects(*prclDest, source, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy, &rects)) return TRUE;
            return DrvStretchBlt(psoDest, psoSrc, nullptr, pco, pxlo, nullptr, nullptr, &rects.trg, &rects.src,
                                 nullptr, HALFTONE);
        }
        return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
    }
    // Tested before the target's type, so a copy from device to device also erases to white.
    if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
    if (psoDest->iType != STYPE_DEVICE) return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);

    if ((record->jFlags & xlate_flag::InHalftone) == 0) pdev->flMode &= ~mode_bit::InvertedSource;
    EnterGraphicsMode(pdev);
    pdev->flMode |= mode_bit::ClipPathsAllowed;
    const bool marker = pdev->dwBltState == kScaledBltMarker;
    // The target is already reduced here, and the engine was given no clip, so the caller's clip
    // comes from the record.
    if (marker) pco = pdev->pcoSavedBlt;
    EnsureVectorMode(pdev);
    if (pdev->fPageDrawn == 0) ResetGlyphCache(pdev);

    BOOL result = TRUE;
    BltRects rects{};
    const bool shown = MatchRects(*prclDest, source, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy, &rects);
    const RECTL& r = *prclDest;
    // Exact means the whole bitmap lands unclipped on the surface, as a 64 x 64 bitmap at 10 to 74
    // does. Only then can the bits be sent directly; a partial copy goes through the engine even
    // when it is one-bit.
    const bool exact = pptlSrc->x == 0 && pptlSrc->y == 0 && r.left >= 0 && r.top >= 0 &&
                       r.right <= psoDest->sizlBitmap.cx && r.bottom <= psoDest->sizlBitmap.cy &&
                       int64_t{r.right} - r.left == psoSrc->sizlBitmap.cx &&
                       int64_t{r.bottom} - r.top == psoSrc->sizlBitmap.cy;
    // Without the marker test the callback of a reduced blt would be reduced again, and without
    // end.
    if (!marker && Zoom(pdev) < 100) {
        if (shown) result = ReissueReduced(pdev, psoDest, psoSrc, nullptr, pco, pxlo, rects.trg, rects.src, nullptr);
    } else if (exact && CheckMonoSource(pdev, psoSrc, pxlo)) {
        // A ROP pair set for a pattern drawn before the source must stay. The test comes before
        // sending, since SendBitmapParts clears PatternBeforeSource.
        if ((pdev->flMode & mode_bit::PatternBeforeSource) == 0) SetRopPair(pdev, kSourceCopyCode, kSourceCopyCode);
        const RECTL whole{0, 0, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy};
        const bool complex = pco != nullptr && pco->iDComplexity == DC_COMPLEX;
        // The two senders differ only in the cut at the page's limits, which matters above 100
        // percent with one page per sheet; SendBitmapCopy leaves its parts uncut.
        result = HasRotatedCells(pdev) && complex ? SendBitmapCopy(pdev, psoSrc, pco, r, whole)
                                                  : SendBitmapBlt(pdev, psoSrc, pco, r, whole);
    } else if (shown) {
        const uint8_t wasAllowed = record->jFlags & xlate_flag::HalftoneAgain;
        // This may itself be a callback of StretchToMono, which would otherwise fail with an
        // invalid parameter.
        record->jFlags |= xlate_flag::HalftoneAgain;
        // Under the marker no clip is passed, because the next callback takes the saved one from
        // the record; pco is not in the reduced coordinates of rects.trg.
        result = StretchToMono(pdev, psoDest, psoSrc, nullptr, marker ? nullptr : pco, pxlo, nullptr, nullptr,
                               rects.trg, rects.src, nullptr);
        record->jFlags = static_cast<uint8_t>((record->jFlags & ~xlate_flag::HalftoneAgain) | wasAllowed);
    }
    // Reached with TRUE as well when the source holds nothing of the target: an empty copy is a
    // success.
    pdev->flMode &= ~mode_bit::ClipPathsAllowed;
    return result;
}
