// The engine's own drawing services, which a driver calls back for what it does not
// draw itself.
//
// Rules of the stand-in where the documented contracts leave a choice:
// - Pixels are values of the target's format. A colour translation's table entries
//   and a solid brush's colour are target pixel values (only the low bits of the
//   target's format are used); an index past a table translates to 0. Without a table
//   a source value is taken as it is. Onto a one-bit bitmap of a device whose driver's
//   DrvDitherColor answers DCR_HALFTONE, a solid colour (and a pattern of more than one
//   bit a pixel) is an RGB colour instead, dithered with EngStretchBlt's ordered 8 x 8
//   halftone from the surface's (0, 0); DCR_SOLID draws the index the driver gives.
// - EngBitBlt computes the ROP3 bitwise on target pixel values. A ROP4 whose two
//   bytes differ needs a one-bit mask: a mask bit 1 selects the low byte (foreground),
//   0 the high byte (background). Without a mask every pixel is foreground.
// - Rectangles are cut to the target, and so that every source and mask pixel read
//   lies inside its bitmap; a rectangle that is not well ordered is refused (87).
//   A complex clip whose rectangles overlap draws each pixel once.
// - EngStretchBlt scales by area (the mean grey of the source pixels a target pixel
//   covers) and, in HALFTONE mode onto a one-bit target, dithers with an ordered 8 x 8
//   Bayer matrix aligned to the halftone origin. Other modes, and HALFTONE onto a
//   deeper bitmap, copy the nearest source pixel through the translation. The colour
//   adjustment's CA_NEGATIVE is honoured; its other fields are not.
//   Source colours for halftoning: the translation's source palette, else its table,
//   else the format's own (1 bit black/white, 4 and 8 bits grey ramps, 16 bits 5-5-5).
//   Colours, and 24- and 32-bit pixels, have red in the low byte, as the device's RGB
//   palette has, unless the translation's type says PAL_BGR. On a one-bit target 1 is
//   white unless the destination palette says otherwise.
// - Onto a device surface EngStretchBlt halftones into a one-bit bitmap of the target
//   rectangle cut to the surface, and hands it to the driver's DrvCopyBits (translation
//   black, white; source point 0, 0) with the caller's clip. With a mask the clip is
//   instead the caller's clip cut to the mask's one bits.
// - Paths are rasterised by cairo without antialiasing: a pixel is inside when its
//   centre is (right and bottom edges excluded). Cosmetic lines are one pixel wide
//   with a style unit of one pixel; geometric widths, dashes, joins and caps follow
//   the line attributes under the transform. A fill uses the low byte of the mix.
// - On a device surface the engine cannot draw: it rasterises the figure into a
//   one-bit mask, merges equal rows into bands, cuts each band's runs to the clip and
//   hands every resulting rectangle, top to bottom and left to right, to the driver's
//   DrvPaint with a rectangle clip, the caller's brush, brush origin and mix.
//   EngBitBlt onto a device surface does the same for ROP4s without a source (mask
//   one bits with the foreground ROP3, then zero bits with the background one); a ROP4
//   with a source is refused there (50).
#pragma once

#include "platform/engine/winddi_drawing.h"

// EngStretchBlt modes.
inline constexpr ULONG BLACKONWHITE = 1;
inline constexpr ULONG WHITEONBLACK = 2;
inline constexpr ULONG COLORONCOLOR = 3;
inline constexpr ULONG HALFTONE = 4;

// COLORADJUSTMENT.caFlags.
inline constexpr WORD CA_NEGATIVE = 0x0001;
inline constexpr WORD CA_LOG_FILTER = 0x0002;

// EngFillPath options.
inline constexpr FLONG FP_ALTERNATEMODE = 0x00000001;
inline constexpr FLONG FP_WINDINGMODE = 0x00000002;

// Foreground mixes (the low byte of a MIX; the next byte is the background mix).
inline constexpr ULONG R2_BLACK = 1;
inline constexpr ULONG R2_NOTMERGEPEN = 2;
inline constexpr ULONG R2_MASKNOTPEN = 3;
inline constexpr ULONG R2_NOTCOPYPEN = 4;
inline constexpr ULONG R2_MASKPENNOT = 5;
inline constexpr ULONG R2_NOT = 6;
inline constexpr ULONG R2_XORPEN = 7;
inline constexpr ULONG R2_NOTMASKPEN = 8;
inline constexpr ULONG R2_MASKPEN = 9;
inline constexpr ULONG R2_NOTXORPEN = 10;
inline constexpr ULONG R2_NOP = 11;
inline constexpr ULONG R2_MERGENOTPEN = 12;
inline constexpr ULONG R2_COPYPEN = 13;
inline constexpr ULONG R2_MERGEPENNOT = 14;
inline constexpr ULONG R2_MERGEPEN = 15;
inline constexpr ULONG R2_WHITE = 16;

// A bit-block transfer of source, pattern (brush) and destination under a ROP4.
QEL_ENG_API BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                           XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                           BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
// Copies source pixels to the target through the translation and the clip.
QEL_ENG_API BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                             RECTL* prclDest, POINTL* pptlSrc);
// Stretches the source rectangle onto the target rectangle (halftoning to one bit in
// HALFTONE mode); onto a device surface through the driver's DrvCopyBits.
QEL_ENG_API BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                               XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                               RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);

// Fills, strokes, or fills and then strokes a path with a brush and a mix.
QEL_ENG_API BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                             POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
QEL_ENG_API BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                               BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
// The stroke uses the fill's mix, as the call has only one.
QEL_ENG_API BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                      BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                      POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);

// Memory of the calling process for large bitmaps; not zeroed. NULL (last error 8)
// when there is none.
QEL_ENG_API PVOID EngAllocUserMem(SIZE_T cj, ULONG tag);
// Frees a block of EngAllocUserMem; anything else is left alone.
QEL_ENG_API void EngFreeUserMem(PVOID pv);
