// Glyph images: a glyph's bitmap sent once for one occurrence, at its own size in the
// strip format, scaled by the printer, or as a raster image; the move of the printer's
// point to a glyph's origin; and the text state (ROP, shade, downloaded font) that the
// glyph commands share with the glyph cache.
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"
#include "render/glyph_strips.h"

struct PrinterPdev;

// The text ROP pair the glyph commands print with.
inline constexpr uint8_t kGlyphRopForeground = 0xC0;
inline constexpr uint8_t kGlyphRopBackground = 0xAA;

// The bitmap of a glyph position: the image the engine attached to it, else the one
// FONTOBJ_cGetGlyphs gives. False without one (or with a negative size); a bitmap of
// no dots is returned as it is.
bool GetGlyphBits(FONTOBJ* pfo, GLYPHPOS* pgp, GLYPHBITS** bits);
// The engine's bitmap as the glyph code reads it (its negative sides as 0).
GlyphBitmap GlyphBitmapOf(const GLYPHBITS* bits);

// A6 C0 AA unless cached, then the text shade (BD 00 g 00 when it changed): the last
// shade DrvTextOut sent, black when none is held, and black for every shade but white
// when the device mode prints text in black.
void SetGlyphTextState(PrinterPdev* pdev);
// CB 00 id unless that font is the current one.
void SelectGlyphFont(PrinterPdev* pdev, uint16_t fontId);
// CC 00 cell: the cell printed at the printer's point.
void PrintGlyphCell(PrinterPdev* pdev, uint16_t cell);

// Moves the printer's point to a glyph's bitmap origin: position p plus offset o, after
// the ascent and cell adjustments of a printer-font string when one is in progress. The
// point becomes PrinterPdev.ptlChar.
void PositionGlyph(PrinterPdev* pdev, POINTL position, POINTL offset);

// The glyph as an image at scales up to 100 % (strip format, F2), or as a raster image
// scaled by the printer (F4) when the scale leaves no dots. `position` overrides the
// glyph position when given. FALSE when the engine has no bitmap, it has no dots, or
// memory fails.
BOOL SendGlyphImage(PrinterPdev* pdev, GLYPHPOS* pgp, const POINTL* position, FONTOBJ* pfo);
// The glyph in strip format scaled by the printer (F4), for scales above 100 % and for
// rotated cells (where the bitmap is turned with the page). FALSE as SendGlyphImage.
BOOL SendScaledGlyphImage(PrinterPdev* pdev, GLYPHPOS* pgp, const POINTL* position, FONTOBJ* pfo);
