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

// What DrawTextAsGlyphs did with the string.
enum class GlyphTextResult {
    Drawn,     // every glyph went to the printer
    Failed,    // a glyph could not be sent: the text call fails
    ToEngine,  // nothing was written: DrvTextOut hands the whole call to EngTextOut
};

// The whole string of a font that no printer font takes, for one clip pass of the call
// (`pass` counts from 0; `area` is the pass's area in pixels). Called after the printer
// is in graphics mode with the code set, the clip of the pass, the opaque rectangle, the
// font realised as glyph text (PrinterPdev.Text.fGlyphText 1, ModeWord bit 16 clear),
// the text ROP and the text shade written. The string is read through STROBJ_bEnum or
// its position list; its enumeration state is the callee's.
GlyphTextResult DrawTextAsGlyphs(PrinterPdev* pdev, const TextCall& call, uint32_t pass, const RECTL& area);

// One glyph of a printer-font string that must go as a bitmap (no printer code holds
// the character). `glyph` is the engine's glyph position; `position` is where the
// character goes in page pixels (the glyph's own point after placement, before the
// printer font's ascent and cell offsets and before doubling), or null for the glyph's
// own point. The printer-font state (ModeWord bit 16, escapement, ascent offsets, cell
// sizes) is that of the font being printed. FALSE fails the text call.
BOOL DrawGlyphAsImage(PrinterPdev* pdev, const TextCall& call, const GLYPHPOS& glyph, const POINTL* position);
