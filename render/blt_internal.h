// What the blt files share: the rectangles of a blt, one-bit sources, and the senders
// each file offers the others. Only render/blt*.cpp include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/winddi.h"

struct PrinterPdev;

namespace blt_parts {

// The ROP pair of a plain source copy.
inline constexpr BYTE kSourceCopyCode = 0xCC;

// A value held within 32 bits.
int32_t Narrow(int64_t value);
// The cell transform's scale in percent.
int64_t Zoom(const PrinterPdev* pdev);
bool WellOrdered(const RECTL& r);
bool IsEmpty(const RECTL& r);
RECTL Intersection(const RECTL& a, const RECTL& b);
// Each edge times the scale / 100 (truncating).
RECTL Scaled(const RECTL& r, int64_t zoom);
// v x 100 / zoom, rounded away from zero, so that the device transform's x zoom / 100
// (truncating toward zero) gives v back exactly.
int32_t Unscaled(int64_t v, int64_t zoom);

// A target rectangle and the source rectangle of the same size whose pixels it shows.
struct BltRects {
    RECTL trg;
    RECTL src;
};
// The part of a 1:1 blt that the source holds: the source rectangle cut to the source
// bitmap (and to the target's size), the target cut the same way. FALSE when nothing of
// it is left.
bool MatchRects(const RECTL& trg, const RECTL& src, LONG width, LONG height, BltRects* out);
// The source rectangle of a blt from a point: the point plus the target's size.
RECTL SourceRectAt(const POINTL& point, const RECTL& trg);

// A one-bit bitmap as the senders read it: rows lDelta apart from the top row, each
// rowBytes bytes that hold pixels.
struct BitSource {
    const BYTE* scan0 = nullptr;
    ptrdiff_t delta = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;

    const BYTE* Row(uint32_t y) const { return scan0 + static_cast<ptrdiff_t>(y) * delta; }
    bool Pixel(uint32_t x, uint32_t y) const { return ((Row(y)[x >> 3] >> (7 - (x & 7))) & 1u) != 0; }
};

// The bitmap of a one-bit source, or FALSE for anything else: the rows must hold their
// pixels.
bool ReadBitSource(const SURFOBJ* pso, BitSource* out);
// The printer's 1 is black; the source is complemented when (its first colour is not
// black) equals (the ROP asks for the inverted source).
bool ComplementsSource(const PrinterPdev* pdev);

// The 24 x 24 brush pattern from the source point as pattern 1, with black dots over
// white; pixels the source does not have are white.
BOOL SendBrushImage(PrinterPdev* pdev, const BitSource& src, LONG left, LONG top);

// The record of a drawing call's surface (last error 87 when it fails validation), or
// null also when the job's output has failed.
PrinterPdev* BltPdev(SURFOBJ* pso);
// Graphics mode, vector mode for the job's resolution and, at the page's first drawing
// call, the glyph area's reset.
void PrepareDrawing(PrinterPdev* pdev);
// The job's colour adjustment, as a copy the engine may not change.
COLORADJUSTMENT JobColorAdjustment(const PrinterPdev* pdev);
// Below 100 percent the blt goes through the engine at the reduced size; its callback,
// DrvCopyBits, clips by the caller's clip, which the record holds meanwhile. The
// engine's result.
BOOL ReissueReduced(PrinterPdev* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, const RECTL& rclTrg, const RECTL& rclSrc, POINTL* pptlMask);
}  // namespace blt_parts
