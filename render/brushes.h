// Brushes and patterns: the fill state of a solid colour, the six hatches (exchanged on
// a page turned in its cell), the 8 x 8 one-bit pattern downloaded as pattern 1 (turned
// with the page), and the brush image through which every other brush is sent. The
// brush image goes through the library's own blt, so brushes belong to the drawing
// entry points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/winddi.h"

struct PrinterPdev;

// The realisation of a brush that the library asks the engine to keep
// (BRUSHOBJ_pvAllocRbrush): this header, the pattern bits (rows padded to 32 bits) and
// then the colours of the brush's colour table. A hatch brush (hatch index below 6)
// has no bits and leaves the first four fields unset.
struct RealizedBrush {
    uint32_t cx;         // width in pixels
    uint32_t cy;         // height in pixels
    uint32_t iFormat;    // bitmap format (BMF_1BPP, ...)
    uint32_t flBitmap;   // bitmap flags (BMF_TOPDOWN: rows stored top row first)
    uint32_t cColors;    // colours of the colour table
    uint32_t offColors;  // position of the colour table from the start of the record
    uint32_t iHatch;     // 0..5 hatch style, 6 solid, above: a pattern
    // the pattern bits follow
};
static_assert(sizeof(RealizedBrush) == 28);
static_assert(offsetof(RealizedBrush, cColors) == 16);
static_assert(offsetof(RealizedBrush, iHatch) == 24);

inline constexpr uint32_t kHatchStyles = 6;
inline constexpr uint32_t kSolidBrushStyle = 6;

// A0 and A4 for the 8 x 8 pattern of a one-bit brush, unless pattern 1 already holds
// it; FALSE (nothing written) for a brush that is not one bit per pixel or too small.
BOOL DownloadPattern(PrinterPdev* pdev, const RealizedBrush* brush, MIX mix);
// Where a brush that the printer cannot take as a pattern (colours, several bits per
// pixel) is sent instead: as a 24 x 24 brush image through the library's own blt.
struct BrushImageTarget {
    BRUSHOBJ* brush;      // the engine's brush, drawn into the image
    BOOL invert;          // the caller wants the brush inverted
    POINTL* origin;       // brush origin
    const RECTL* rect;    // the rectangle to fill (at least 24 x 24 is filled)
    SURFOBJ* surface;     // the device surface
};
// Fill state and ROP for a solid colour (brush null) or a realised brush, with a mix
// (a ROP4 during a pattern-ROP blt); a brush of another kind goes out as a brush image
// to `image`. FALSE when the brush cannot be realised or its image not sent.
BOOL RealizeBrushPattern(PrinterPdev* pdev, ULONG solidColour, const RealizedBrush* brush, MIX mix,
                         const BrushImageTarget* image = nullptr);
// Fill state and ROP without a brush.
void FillRectByMix(PrinterPdev* pdev, MIX mix);
