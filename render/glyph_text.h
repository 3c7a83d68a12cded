// The hand-over from the text output to the glyph printing: text that no printer font
// takes, and single characters of a printer-font string that no printer code holds,
// reach the printer as glyph bitmaps (the printer's glyph cache, a glyph image or a
// scaled glyph image). DrvTextOut (render/text_out.cpp) decides what goes as glyphs;
// the functions below print them.
#pragma once

#include "platform/engine/winddi.h"

struct PrinterPdev;

// Everything DrvTextOut was handed, with the font's transform it fetched.
struct TextCall {
    SURFOBJ* pso;
    STROBJ* pstro;
    FONTOBJ* pfo;
    CLIPOBJ* pco;
    RECTL* prclExtra;
    RECTL* prclOpaque;
    BRUSHOBJ* pboFore;
    BRUSHOBJ* pboOpaque;
    POINTL* pptlOrg;
    MIX mix;
    XFORMOBJ* pxo;
};

// TRUE when the library prints glyph text itself (DrawTextAsGlyphs); FALSE while it
// hands such text whole to the engine's own text drawing (EngTextOut), before anything
// of the call is written.
bool PrintsGlyphText();

// The whole string of a font that no printer font takes, for one clip pass of the call
// (`pass` counts from 0; `area` is the pass's area in pixels). Called only when
// PrintsGlyphText() is TRUE, after the printer is in graphics mode with the code set,
// the clip of the pass, the opaque rectangle, the font realised as glyph text
// (PrinterPdev.Text.fGlyphText 1, ModeWord bit 16 clear), the text ROP and the text shade
// written; the extra rectangles follow it. The string is read through STROBJ_bEnum or
// its position list; its enumeration state is the callee's. FALSE fails the text call.
BOOL DrawTextAsGlyphs(PrinterPdev* pdev, const TextCall& call, uint32_t pass, const RECTL& area);

// One glyph of a printer-font string that must go as a bitmap (no printer code holds
// the character). `glyph` is the engine's glyph position; `position` is where the
// character goes in page pixels (the glyph's own point after placement, before the
// printer font's ascent and cell offsets and before doubling), or null for the glyph's
// own point. The printer-font state (ModeWord bit 16, escapement, ascent offsets, cell
// sizes) is that of the font being printed. FALSE fails the text call.
BOOL DrawGlyphAsImage(PrinterPdev* pdev, const TextCall& call, const GLYPHPOS& glyph, const POINTL* position);
