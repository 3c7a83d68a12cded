// Brushes of the blts: the brush fill of a pattern blt, the 24 x 24 brush image that a
// brush of colours is sent as, and the realisation of a brush for the engine.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "render/blt.h"
#include "render/blt_internal.h"
#include "render/brushes.h"
#include "render/clipping.h"
#include "render/ddi.h"
#include "render/device_transform.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/path_drawing.h"
#include "render/pdev.h"
#include "render/sheet.h"

namespace {

constexpr uint32_t kBrushImageSide = 24;
constexpr uint32_t kBrushImageRowBytes = kBrushImageSide / 8;
constexpr uint32_t kBrushImageBytes = kBrushImageSide * kBrushImageRowBytes;
// The fill-kind cache's value while the 24 x 24 brush image is pattern 1.
constexpr uint16_t kBrushImageSelected = 0x101;
// The brush image last sent, kept in a work area of the record.
constexpr uint32_t kBrushImageCacheSlot = 2;
namespace op {
constexpr BYTE DefinePattern = 0xA0;
constexpr BYTE SelectPattern = 0xA4;
}  // namespace op

// Bits per pixel of the bitmap formats; 0 for anything else.
uint32_t BitsPerPixel(ULONG format) {
    static constexpr uint32_t kBits[] = {0, 1, 4, 8, 16, 24, 32};
    return format < std::size(kBits) ? kBits[format] : 0;
}

// The colours of a table translation, at most as many as a brush's table holds.
constexpr uint32_t kMaxRealizedColours = 256;
uint32_t TableColours(const XLATEOBJ* pxlo) {
    if (pxlo == nullptr || (pxlo->flXlate & XO_TABLE) == 0 || pxlo->pulXlate == nullptr) return 0;
    return std::min<uint32_t>(pxlo->cEntries, kMaxRealizedColours);
}

// DrvDitherColor's answer that the engine halftones the colour (DCR_HALFTONE).
constexpr ULONG kDitherHalftone = 2;

// A pattern handed in as "not a hatch" (6) is kept above the solid style, which the
// brush code reads as a solid colour.
constexpr uint32_t kPatternBrushStyle = kSolidBrushStyle + 1;

}  // namespace

namespace blt_parts {

BOOL SendBrushImage(PrinterPdev* pdev, const BitSource& src, LONG left, LONG top) {
    const bool complement = ComplementsSource(pdev);
    BYTE bits[kBrushImageBytes] = {};
    for (uint32_t r = 0; r < kBrushImageSide; ++r) {
        const int64_t y = int64_t{top} + r;
        if (y < 0 || y >= src.height) continue;
        for (uint32_t c = 0; c < kBrushImageSide; ++c) {
            const int64_t x = int64_t{left} + c;
            if (x < 0 || x >= src.width) continue;
            const bool dot = src.Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) != complement;
            if (dot) bits[r * kBrushImageRowBytes + c / 8] |= static_cast<BYTE>(0x80u >> (c % 8));
        }
    }
    if (HasRotatedCells(pdev)) {
        // Device row r, column c shows page row c, column 23 - r: the page's right edge
        // becomes the top, as everything on a page turned into its cell.
        BYTE turned[kBrushImageBytes] = {};
        for (uint32_t r = 0; r < kBrushImageSide; ++r) {
            for (uint32_t c = 0; c < kBrushImageSide; ++c) {
                const uint32_t x = kBrushImageSide - 1 - r;
                if ((bits[c * kBrushImageRowBytes + x / 8] >> (7 - x % 8)) & 1u) {
                    turned[r * kBrushImageRowBytes + c / 8] |= static_cast<BYTE>(0x80u >> (c % 8));
                }
            }
        }
        std::memcpy(bits, turned, sizeof(bits));
    }
    void*& cache = pdev->apRasterWork[kBrushImageCacheSlot];
    const bool held = pdev->Fill.wFillKind == kBrushImageSelected && cache != nullptr &&
                      std::memcmp(cache, bits, sizeof(bits)) == 0;
    if (!held) {
        const BYTE define[4] = {op::DefinePattern, 0x03, 0x01, 0x01};
        WriteOutput(pdev, define, sizeof(define));
        WriteOutput(pdev, bits, sizeof(bits));
        if (cache == nullptr) cache = AllocRecordMem(pdev, kBrushImageBytes, false);
        // Without a cache the image is simply sent again next time.
        if (cache != nullptr) std::memcpy(cache, bits, sizeof(bits));
    }
    const BYTE select[4] = {op::SelectPattern, 0x00, 0x01, 0x01};
    WriteOutput(pdev, select, sizeof(select));
    pdev->Fill.wFillKind = kBrushImageSelected;
    SetPatternShades(pdev, kRopCopyCode, kBlackShade, kWhiteShade);
    return TRUE;
}

}  // namespace blt_parts

using namespace blt_parts;

// The brush fill of each clip part, cut to the part; the page clip keeps an earlier clip
// rectangle from cutting the fills.
BOOL FillPatternRects(PrinterPdev* pdev, SURFOBJ* psoTrg, const RECTL& rclTrg, BRUSHOBJ* pbo, POINTL* pptlBrush,
                      CLIPOBJ* pco, ROP4 rop4) {
    if (pdev->fPageDrawn == 0) ResetGlyphCache(pdev);
    const uint32_t outerClipBits = pdev->flMode & (mode_bit::ClipSaveRect | mode_bit::ClipFigurePending);
    BOOL result = TRUE;
    uint32_t state = kClipFresh;
    for (;;) {
        pdev->flMode |= mode_bit::PatternFill | mode_bit::ClipSaveRect;
        pdev->flMode &= ~mode_bit::ClipFigurePending;
        const uint32_t pass = SetClipRegion(pdev, pco, nullptr, &state);
        if (pass == kClipNothing) break;
        if (ClipPathInForce(pdev) || SetClipRect(pdev, pdev->rclPage)) {
            result = FillRectWithBrush(pdev, psoTrg, pbo, pptlBrush, rop4, rclTrg, FALSE);
        }
        pdev->flMode &= ~mode_bit::PatternFill;
        if (!result || pass != kClipDrawMore) break;
    }
    pdev->flMode &= ~(mode_bit::PatternFill | mode_bit::ClipSaveRect | mode_bit::ClipFigurePending);
    pdev->flMode |= outerClipBits | mode_bit::ClipPathsAllowed;
    return result;
}

// The brush as the brush code reads it: the pattern's bits in their own row order and
// the colours of a table translation; a hatch keeps only its style and colours.
BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
    PrinterPdev* pdev = ValidateSurfacePdev(psoTarget);
    if (pdev == nullptr) return FALSE;
    if (pbo == nullptr) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint32_t colours = TableColours(pxlo);
    const uint64_t colourBytes = uint64_t{colours} * sizeof(ULONG);
    RealizedBrush head{};
    head.cColors = colours;
    uint64_t bitsBytes = 0;
    uint32_t rowBytes = 0;
    uint32_t copyBytes = 0;
    if (iHatch < kHatchStyles) {
        head.iHatch = iHatch;
    } else {
        const uint32_t bpp = psoPattern != nullptr ? BitsPerPixel(psoPattern->iBitmapFormat) : 0;
        if (bpp == 0 || psoPattern->pvScan0 == nullptr || psoPattern->sizlBitmap.cx <= 0 ||
            psoPattern->sizlBitmap.cy <= 0) {
            SetCoreLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const uint64_t bits = uint64_t{static_cast<uint32_t>(psoPattern->sizlBitmap.cx)} * bpp;
        const uint64_t rowBytesWide = (bits + 31) / 32 * 4;
        const uint64_t usedBytes = (bits + 7) / 8;
        if (static_cast<uint64_t>(std::abs(int64_t{psoPattern->lDelta})) < usedBytes || rowBytesWide > UINT32_MAX) {
            SetCoreLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        rowBytes = static_cast<uint32_t>(rowBytesWide);
        copyBytes = static_cast<uint32_t>(usedBytes);
        bitsBytes = rowBytesWide * static_cast<uint32_t>(psoPattern->sizlBitmap.cy);
        head.cx = static_cast<uint32_t>(psoPattern->sizlBitmap.cx);
        head.cy = static_cast<uint32_t>(psoPattern->sizlBitmap.cy);
        head.iFormat = psoPattern->iBitmapFormat;
        head.flBitmap = psoPattern->fjBitmap & BMF_TOPDOWN;
        head.iHatch = iHatch > kSolidBrushStyle ? iHatch : kPatternBrushStyle;
    }
    const uint64_t size = sizeof(RealizedBrush) + bitsBytes + colourBytes;
    if (size > UINT32_MAX) {
        SetCoreLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    head.offColors = static_cast<uint32_t>(sizeof(RealizedBrush) + bitsBytes);
    auto* block = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, static_cast<ULONG>(size)));
    if (block == nullptr) return FALSE;
    std::memset(block, 0, static_cast<size_t>(size));
    std::memcpy(block, &head, sizeof(head));
    if (bitsBytes != 0) {
        // Rows in the pattern's memory order: top row first only for a top-down pattern.
        const bool topDown = (head.flBitmap & BMF_TOPDOWN) != 0;
        const auto* scan0 = static_cast<const BYTE*>(psoPattern->pvScan0);
        for (uint32_t i = 0; i < head.cy; ++i) {
            const uint32_t y = topDown ? i : head.cy - 1 - i;
            std::memcpy(block + sizeof(RealizedBrush) + uint64_t{i} * rowBytes,
                        scan0 + static_cast<ptrdiff_t>(y) * psoPattern->lDelta, copyBytes);
        }
    }
    if (colours != 0) std::memcpy(block + head.offColors, pxlo->pulXlate, static_cast<size_t>(colourBytes));
    return TRUE;
}

// The engine halftones solid colours itself.
ULONG DrvDitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) {
    if (ValidatePdev(dhpdev) == nullptr) return 0;
    return kDitherHalftone;
}
