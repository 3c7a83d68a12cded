// The blt entry point DrvBitBlt, sorted by its ROP4.
//
// The printer holds only black and white and a few ROPs, so a blt is sorted by its
// ROP4: pattern fills go to the brush fill, sources to one-bit raster images, and the
// ROPs the printer can take only as a copy of the inverted source are sent that way.
// When the whole page is a bitmap the engine draws everything itself. Every read of a
// source stays inside the source bitmap, and the caller's bits are never changed:
// inversion and the turn of a page in its cell happen in copies.
#include "render/blt.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "render/blt_internal.h"
#include "render/ddi.h"
#include "render/graphics_commands.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/sheet.h"
#include "render/sheet_layout.h"
#include "render/vector_mode.h"

using namespace blt_parts;

namespace blt_parts {

int32_t Narrow(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

int64_t Zoom(const PrinterPdev* pdev) { return pdev->Cell.Zoom; }

bool WellOrdered(const RECTL& r) { return r.left <= r.right && r.top <= r.bottom; }
bool IsEmpty(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }

RECTL Intersection(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

RECTL Scaled(const RECTL& r, int64_t zoom) {
    return RECTL{Narrow(int64_t{r.left} * zoom / 100), Narrow(int64_t{r.top} * zoom / 100),
                 Narrow(int64_t{r.right} * zoom / 100), Narrow(int64_t{r.bottom} * zoom / 100)};
}

int32_t Unscaled(int64_t v, int64_t zoom) {
    if (zoom <= 0) return Narrow(v);
    const int64_t magnitude = (std::abs(v) * 100 + zoom - 1) / zoom;
    return Narrow(v < 0 ? -magnitude : magnitude);
}

bool MatchRects(const RECTL& trg, const RECTL& src, LONG width, LONG height, BltRects* out) {
    if (!WellOrdered(trg) || !WellOrdered(src)) return false;
    const int64_t dx = int64_t{src.left} - trg.left;
    const int64_t dy = int64_t{src.top} - trg.top;
    const int64_t left = std::max<int64_t>(src.left, 0);
    const int64_t top = std::max<int64_t>(src.top, 0);
    const int64_t right = std::min<int64_t>({int64_t{src.right}, int64_t{width}, int64_t{trg.right} + dx});
    const int64_t bottom = std::min<int64_t>({int64_t{src.bottom}, int64_t{height}, int64_t{trg.bottom} + dy});
    if (right <= left || bottom <= top) return false;
    out->src = RECTL{Narrow(left), Narrow(top), Narrow(right), Narrow(bottom)};
    out->trg = RECTL{Narrow(left - dx), Narrow(top - dy), Narrow(right - dx), Narrow(bottom - dy)};
    return true;
}

RECTL SourceRectAt(const POINTL& point, const RECTL& trg) {
    return RECTL{point.x, point.y, Narrow(int64_t{point.x} + (int64_t{trg.right} - trg.left)),
                 Narrow(int64_t{point.y} + (int64_t{trg.bottom} - trg.top))};
}

// The record of a drawing call's surface (last error 87 when it fails validation), or
// null also when the job's output has failed.
PrinterPdev* BltPdev(SURFOBJ* pso) {
    PrinterPdev* pdev = ValidateSurfacePdev(pso);
    if (pdev == nullptr || (pdev->flMode & mode_bit::OutputFailed) != 0) return nullptr;
    return pdev;
}

// Graphics mode, vector mode for the job's resolution and, at the page's first drawing
// call, the glyph area's reset.
void PrepareDrawing(PrinterPdev* pdev) {
    EnterGraphicsMode(pdev);
    EnsureVectorMode(pdev);
    if (pdev->fPageDrawn == 0) ResetGlyphCache(pdev);
}

// The job's colour adjustment, as a copy the engine may not change.
COLORADJUSTMENT JobColorAdjustment(const PrinterPdev* pdev) { return pdev->dm.Private.ColorAdjust; }

}  // namespace blt_parts

namespace {

constexpr ROP4 kRopLeaveDestination = 0xAAAA;
constexpr ROP4 kRopSourceCopy = 0xCCCC;
constexpr ROP4 kRopSourceCopyMasked = 0xCCAA;
constexpr uint32_t kRopSourceCopy3 = 0xCC;
// The low byte of a ROP4 that leaves the destination where the mask is 1: only then
// the mask matters.
constexpr uint32_t kMaskedForeground = 0xAA;

enum class BltClass : uint8_t {
    PatternOnly,             // a brush fill, no source
    SourcePrinterRop,        // the source under a ROP the printer has
    PatternThenSource,       // the brush fill, then the source under the fill's ROP
    PatternThenHalftone,     // the same, the source always halftoned
    Other,                   // everything else: the source (or the brush) as a copy
};

struct RopClass {
    ROP4 rop4;
    BltClass kind;
};

constexpr RopClass kRopClasses[] = {
    {0x0000, BltClass::PatternOnly}, {0x0505, BltClass::PatternOnly}, {0x0A0A, BltClass::PatternOnly},
    {0x0F0F, BltClass::PatternOnly}, {0x5050, BltClass::PatternOnly}, {0x5555, BltClass::PatternOnly},
    {0x5A5A, BltClass::PatternOnly}, {0x5F5F, BltClass::PatternOnly}, {0xA0A0, BltClass::PatternOnly},
    {0xA5A5, BltClass::PatternOnly}, {0xAFAF, BltClass::PatternOnly}, {0xF0F0, BltClass::PatternOnly},
    {0xF5F5, BltClass::PatternOnly}, {0xFAFA, BltClass::PatternOnly}, {0xFFFF, BltClass::PatternOnly},
    {0xAA00, BltClass::PatternOnly}, {0xAA05, BltClass::PatternOnly}, {0xAA0A, BltClass::PatternOnly},
    {0xAA0F, BltClass::PatternOnly}, {0xAA50, BltClass::PatternOnly}, {0xAA55, BltClass::PatternOnly},
    {0xAA5A, BltClass::PatternOnly}, {0xAA5F, BltClass::PatternOnly}, {0xAAA0, BltClass::PatternOnly},
    {0xAAA5, BltClass::PatternOnly}, {0xAAAF, BltClass::PatternOnly}, {0xAAF0, BltClass::PatternOnly},
    {0xAAF5, BltClass::PatternOnly}, {0xAAFA, BltClass::PatternOnly}, {0xAAFF, BltClass::PatternOnly},
    {0x1111, BltClass::SourcePrinterRop}, {0x3333, BltClass::SourcePrinterRop},
    {0x4444, BltClass::SourcePrinterRop}, {0x6666, BltClass::SourcePrinterRop},
    {0x8888, BltClass::SourcePrinterRop}, {0xBBBB, BltClass::SourcePrinterRop},
    {0xCCCC, BltClass::SourcePrinterRop}, {0xEEEE, BltClass::SourcePrinterRop},
    {0xC0C0, BltClass::PatternThenSource}, {0xE2E2, BltClass::PatternThenSource},
    {0xFBFB, BltClass::PatternThenSource}, {0xAAC0, BltClass::PatternThenSource},
    {0xAAE2, BltClass::PatternThenSource}, {0xAAFB, BltClass::PatternThenSource},
    {0xB8B8, BltClass::PatternThenHalftone}, {0xAAB8, BltClass::PatternThenHalftone},
};

// The ternary ROPs the printer takes as a copy of the inverted source.
constexpr uint8_t kInvertedSourceRops[] = {
    0x06, 0x09, 0x0D, 0x20, 0x22, 0x30, 0x34, 0x35, 0x36, 0x39, 0x3A, 0x3E, 0x4B,
    0x4F, 0x53, 0x60, 0x69, 0x6C, 0x6F, 0x7C, 0x83, 0x90, 0x93, 0x99, 0x9C, 0x9F,
    0xAC, 0xB0, 0xC1, 0xC2, 0xC5, 0xC6, 0xC9, 0xCB, 0xD2, 0xF2, 0xF3, 0xF6, 0xF9,
};
static_assert(sizeof(kInvertedSourceRops) == 39);

BltClass ClassOf(ROP4 rop4) {
    for (const RopClass& entry : kRopClasses) {
        if (entry.rop4 == rop4) return entry.kind;
    }
    return BltClass::Other;
}

// The code twice (0x6969), or masked with the destination left where the mask is 1
// (0x69AA).
bool TakesInvertedSource(ROP4 rop4) {
    const uint32_t high = (rop4 >> 8) & 0xFF;
    const uint32_t low = rop4 & 0xFF;
    if (low != high && low != kMaskedForeground) return false;
    return std::find(std::begin(kInvertedSourceRops), std::end(kInvertedSourceRops), high) !=
           std::end(kInvertedSourceRops);
}

// The source of a DrvBitBlt: re-issued at a reduced scale, sent as it is when it is
// black and white, else halftoned by the engine.
BOOL SendSource(PrinterPdev* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                XLATEOBJ* pxlo, const BltRects& rects, POINTL* pptlMask, bool alwaysHalftone) {
    if (!alwaysHalftone && Zoom(pdev) < 100) {
        return ReissueReduced(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, rects.trg, rects.src, pptlMask);
    }
    if (!alwaysHalftone && CheckMonoSource(pdev, psoSrc, pxlo)) {
        return SendBitmapBlt(pdev, psoSrc, pco, rects.trg, rects.src);
    }
    return StretchToMono(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, nullptr, nullptr, rects.trg, rects.src, pptlMask);
}

// The mask point moved with the target's corner when the target was cut.
POINTL ShiftedMaskPoint(const POINTL* pptlMask, const RECTL& original, const RECTL& cut) {
    if (pptlMask == nullptr) return POINTL{0, 0};
    return POINTL{Narrow(int64_t{pptlMask->x} + (int64_t{cut.left} - original.left)),
                  Narrow(int64_t{pptlMask->y} + (int64_t{cut.top} - original.top))};
}

}  // namespace

// A blt sorted by its ROP4: brush fills, sources under a printer ROP, and copies.
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    PrinterPdev* pdev = BltPdev(psoTrg);
    if (pdev == nullptr) return FALSE;
    if (prclTrg == nullptr || !WellOrdered(*prclTrg) || (psoSrc != nullptr && pptlSrc == nullptr)) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    rop4 &= 0xFFFF;
    const bool bitmapMode = IsAllBitmap(pdev);
    if (!bitmapMode) PrepareDrawing(pdev);
    if (rop4 == kRopLeaveDestination) return TRUE;

    // With a source, the part of the blt the source holds.
    BltRects rects{*prclTrg, *prclTrg};
    bool sourceShown = false;
    if (psoSrc != nullptr) {
        sourceShown = MatchRects(*prclTrg, SourceRectAt(*pptlSrc, *prclTrg), psoSrc->sizlBitmap.cx,
                                 psoSrc->sizlBitmap.cy, &rects);
    }
    POINTL mask = ShiftedMaskPoint(pptlMask, *prclTrg, rects.trg);
    POINTL* pptlMaskShown = pptlMask != nullptr ? &mask : nullptr;

    if (bitmapMode) {
        if (rop4 == kRopSourceCopy || rop4 == kRopSourceCopyMasked) {
            if (psoSrc == nullptr) {
                SetCoreLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            if (!sourceShown) return TRUE;
            COLORADJUSTMENT ca = JobColorAdjustment(pdev);
            return EngStretchBlt(psoTrg, psoSrc, psoMask, pco, pxlo, &ca, nullptr, &rects.trg, &rects.src,
                                 pptlMaskShown, HALFTONE);
        }
        return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    }

    pdev->flMode |= mode_bit::ClipPathsAllowed | mode_bit::PatternBeforeSource;
    pdev->flMode &= ~mode_bit::InvertedSource;
    if ((rop4 & 0xFF) != kMaskedForeground) psoMask = nullptr;
    if (TakesInvertedSource(rop4)) pdev->flMode |= mode_bit::InvertedSource;

    // A source blt whose source holds nothing of the target draws nothing.
    const auto source = [&](bool alwaysHalftone) -> BOOL {
        if (psoSrc == nullptr) {
            SetCoreLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!sourceShown) return TRUE;
        return SendSource(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, rects, pptlMaskShown, alwaysHalftone);
    };

    BOOL result = TRUE;
    const BltClass kind = ClassOf(rop4);
    switch (kind) {
        case BltClass::PatternOnly:
            pdev->flMode &= ~mode_bit::PatternBeforeSource;
            pdev->flMode |= mode_bit::PatternOnlyFill;
            result = FillPatternRects(pdev, psoTrg, *prclTrg, pbo, pptlBrush, pco, rop4);
            pdev->flMode &= ~mode_bit::PatternOnlyFill;
            break;
        case BltClass::SourcePrinterRop:
            SetRop(pdev, rop4 & 0xFF);
            result = source(false);
            break;
        case BltClass::PatternThenSource:
        case BltClass::PatternThenHalftone:
            pdev->flMode &= ~mode_bit::PatternBeforeSource;
            result = FillPatternRects(pdev, psoTrg, *prclTrg, pbo, pptlBrush, pco, rop4);
            if (result) {
                pdev->flMode |= mode_bit::PatternBeforeSource;
                result = source(kind == BltClass::PatternThenHalftone);
            }
            break;
        case BltClass::Other:
            SetRop(pdev, kRopSourceCopy3);
            if (psoSrc != nullptr) {
                result = source(false);
            } else if (pbo == nullptr) {
                SetCoreLastError(ERROR_INVALID_PARAMETER);
                result = FALSE;
            } else {
                pdev->flMode &= ~mode_bit::PatternBeforeSource;
                result = FillPatternRects(pdev, psoTrg, *prclTrg, pbo, pptlBrush, pco, kRopSourceCopy);
            }
            break;
    }
    pdev->flMode &= ~(mode_bit::ClipPathsAllowed | mode_bit::PatternBeforeSource);
    return result;
}
