// Glyph text until the library sends glyph bitmaps of its own: a string in a font that
// no printer font takes goes whole to the engine's own text drawing, which draws its
// glyphs through the library's blts where the surface takes them; a single character
// that a printer font lacks cannot be drawn and fails the text call.
#include "platform/engine/winddi.h"
#include "render/glyph_text.h"

bool PrintsGlyphText() { return false; }

BOOL DrawTextAsGlyphs(PrinterPdev*, const TextCall&, uint32_t, const RECTL&) {
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL DrawGlyphAsImage(PrinterPdev*, const TextCall&, const GLYPHPOS&, const POINTL*) {
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
