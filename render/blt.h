// Blts: the bitmaps and brush fills the engine hands the library (DrvBitBlt,
// DrvStretchBlt, DrvCopyBits; DrvRealizeBrush and DrvDitherColor, declared in
// render/ddi.h) and the senders that turn a one-bit source into raster images.
//
// The printer prints black and white, so every source ends up as one-bit images:
// a black-and-white one-bit source goes out as it is, anything else is first
// halftoned by the engine, which hands the one-bit result back through DrvCopyBits.
// Below 100 percent a blt is re-issued through the engine at the reduced size and its
// callback uses the caller's clip. Sources are only ever read, never changed: the
// inversion and the turn of a page in its cell work on copies.
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"

struct PrinterPdev;

// Bits of TranslationRecord.jFlags.
namespace xlate_flag {
inline constexpr uint8_t InHalftone = 1u << 0;     // inside a halftoning call
inline constexpr uint8_t HalftoneAgain = 1u << 1;  // one more halftoning call is allowed
}  // namespace xlate_flag

// PrinterPdev.dwBltState while a blt is re-issued through the engine at a reduced
// scale; PrinterPdev.pcoSavedBlt then holds the caller's clip.
inline constexpr uint32_t kScaledBltMarker = 1;

// The brush fill of a pattern blt: the target rectangle filled with the brush and the
// ROP4 once per part of the clip, each fill cut to its part; no clip command is written
// beyond the page clip (or the clip path of a complex region). The result of the last
// fill (TRUE when nothing was to be filled).
BOOL FillPatternRects(PrinterPdev* pdev, SURFOBJ* psoTrg, const RECTL& rclTrg, BRUSHOBJ* pbo, POINTL* pptlBrush,
                      CLIPOBJ* pco, ROP4 rop4);

// TRUE when the source can be sent without halftoning: a one-bit bitmap of an
// accepted format with a table translation of at most two pure black or white colours.
// The record's exclusive-or mask is applied to the colours and cleared; their colour
// codes (0 black, 7 white) are kept in the record.
BOOL CheckMonoSource(PrinterPdev* pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo);

// Halftones the source onto the device surface through the engine, which hands the
// one-bit result back through DrvCopyBits. FALSE for a nested request that is not
// allowed; otherwise the engine's result.
BOOL StretchToMono(PrinterPdev* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, const RECTL& rclTrg,
                   const RECTL& rclSrc, POINTL* pptlMask);

// Sends a one-bit source accepted by CheckMonoSource: the source rectangle (the same
// size as the target rectangle) placed at the target rectangle, once under a clip path
// or once per part of the clip; during a brush image (mode_bit::BrushImage) the 24 x 24
// brush pattern instead. Source rectangles are cut to the source. FALSE for a source
// that is not one bit per pixel or when a turned block cannot be made.
BOOL SendBitmapBlt(PrinterPdev* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, const RECTL& rclTrg, const RECTL& rclSrc);
// The same for DrvCopyBits onto a page turned in its cell under a complex clip: the
// parts are not cut at the page's limits above 100 percent.
BOOL SendBitmapCopy(PrinterPdev* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, const RECTL& rclTrg, const RECTL& rclSrc);

// Copies byteCount bytes of a bitmap row starting at any bit: byte i is the row's byte
// at firstBit / 8 + i shifted left by the bit offset, or-ed with the next byte shifted
// right; bytes the row (rowLength bytes) does not hold are read as 0.
void GatherRowBits(BYTE* dest, const BYTE* row, uint32_t firstBit, uint32_t byteCount, uint32_t rowLength);
