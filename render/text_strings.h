// The string writers of the printer fonts: each glyph of a string becomes a character
// entry (its printer position and code) or, where no printer code holds it, a glyph
// image; the entries go out as character runs. Beside them the pitch test that finds
// justified text.
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"
#include "render/glyph_text.h"
#include "render/text_font.h"

struct PrinterPdev;

// Where the string's glyphs are while it is written in batches.
struct StringCursor {
    ULONG iNext;        // index in the string of the batch's first glyph
    bool fHavePrev;     // a glyph of an earlier batch placed the running position
    POINTL ptlNext;     // the fixed-pitch position of the next glyph
};

// The glyphs of a double-byte printer font (Shift-JIS codes; OCR-K as single bytes).
BOOL OutputDeviceString(PrinterPdev* pdev, const TextCall& call, const TextRequest& state, StringCursor* cursor,
                        const GLYPHPOS* glyphs, ULONG count);
// The glyphs of a single-byte printer font.
BOOL OutputGlyphString(PrinterPdev* pdev, const TextCall& call, const TextRequest& state, StringCursor* cursor,
                       const GLYPHPOS* glyphs, ULONG count);

// The advance of a printer-font glyph through the font's transform, in 28.4 units.
POINTL GetDeviceWidths(const PrinterPdev* pdev, ULONG iFace, XFORMOBJ* pxo, HGLYPH hg);
// The Unicode value of each glyph handle of a single-byte font ('.' without a row).
void GetUnicodeString(const GLYPHPOS* glyphs, ULONG count, WCHAR* out);
// The font's own advance of each glyph in 28.4 units: the printer font's widths, or the
// engine's glyph metrics. FALSE when the engine has no metrics for a glyph.
BOOL FillDeltaArray(const PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, const TextRequest& state,
                    const GLYPHPOS* glyphs, ULONG count, POINTL* advances);
// TRUE when a horizontal string placed glyph by glyph differs from the font's own
// advances by one amount per space and one per other character (within a pixel): the
// amounts go into the state's pitch fields.
BOOL IsJustifiedText(PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, const GLYPHPOS* glyphs, ULONG count,
                     TextRequest* state);
