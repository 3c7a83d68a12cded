// Glyph text: the strings of fonts that no printer font takes, and the single characters
// of a printer-font string that no printer code holds, printed from their glyph bitmaps.
// Each glyph goes the way the page allows: scaled by the printer above 100 % and on
// turned cells, else from the printer's glyph cache where the model has one, else as an
// image of its own.
#include "render/glyph_text.h"

#include "core/flavour.h"
#include "render/device_transform.h"
#include "render/glyph_cache.h"
#include "render/glyph_images.h"
#include "render/pdev.h"
#include "render/sheet_layout.h"

namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kIdeographicSpace = u'\u3000';

// The key's character: the glyph handle, which names the glyph in its face in both
// paths (the single characters of a printer-font string come without their text).
// A handle beyond 16 bits has no key and goes as an image.
bool KeyCharacter(HGLYPH hg, uint16_t* character) {
    if (hg > 0xFFFF) return false;
    *character = static_cast<uint16_t>(hg);
    return true;
}

// One glyph by the page's rule. The user-mode library has no turned cells and one image
// sender for every scale.
BOOL SendGlyph(PrinterPdev* pdev, const TextCall& call, GLYPHPOS* pgp, const POINTL* position) {
    if constexpr (flavour::kNt351) {
        if (ScalePercent(pdev) > 100) return SendGlyphImage(pdev, pgp, position, call.pfo);
    } else {
        if (ScalePercent(pdev) > 100 || HasRotatedCells(pdev)) {
            return SendScaledGlyphImage(pdev, pgp, position, call.pfo);
        }
    }
    uint16_t character = 0;
    if (UsesGlyphCache(pdev) && KeyCharacter(pgp->hg, &character) &&
        FontCache(pdev, call.pfo, call.pxo, character, pgp, position)) {
        return TRUE;
    }
    return SendGlyphImage(pdev, pgp, position, call.pfo);
}

// The glyphs of one batch of positions, `first` the index of its first glyph in the
// string; positions step by the string's fixed advance when it has one.
BOOL SendBatch(PrinterPdev* pdev, const TextCall& call, GLYPHPOS* glyphs, ULONG count, ULONG first,
               POINTL* next, bool* started) {
    const STROBJ* string = call.pstro;
    const LONG step = static_cast<LONG>(string->ulCharInc) * ((string->flAccel & SO_REVERSED) != 0 ? -1 : 1);
    const bool vertical = (string->flAccel & SO_VERTICAL) != 0;
    for (ULONG i = 0; i < count; ++i) {
        GLYPHPOS& glyph = glyphs[i];
        POINTL position = glyph.ptl;
        if (string->ulCharInc != 0) {
            if (*started) position = *next;
            *next = vertical ? POINTL{position.x, position.y + step} : POINTL{position.x + step, position.y};
        }
        *started = true;
        GLYPHBITS* bits = nullptr;
        if (!GetGlyphBits(call.pfo, &glyph, &bits)) return FALSE;
        // A glyph without a dot prints nothing (and a blank space's one white dot neither).
        if (bits->sizlBitmap.cx < 1 || bits->sizlBitmap.cy < 1) continue;
        const ULONG index = first + i;
        const char16_t c = string->pwszOrg != nullptr && index < string->cGlyphs
                               ? static_cast<char16_t>(string->pwszOrg[index])
                               : u'\0';
        if ((c == kSpace || c == kIdeographicSpace) && bits->sizlBitmap.cx <= 1 && bits->sizlBitmap.cy <= 1) continue;
        if (!SendGlyph(pdev, call, &glyph, &position)) return FALSE;
    }
    return TRUE;
}

}  // namespace

// The user-mode library leaves text that no printer font takes to the engine, which
// draws it through the blt entry points.
bool PrintsGlyphText() { return !flavour::kNt351; }

BOOL DrawTextAsGlyphs(PrinterPdev* pdev, const TextCall& call, uint32_t, const RECTL&) {
    STROBJ* string = call.pstro;
    POINTL next{0, 0};
    bool started = false;
    if (string->pgp != nullptr) return SendBatch(pdev, call, string->pgp, string->cGlyphs, 0, &next, &started);
    STROBJ_vEnumStart(string);
    ULONG first = 0;
    BOOL more = TRUE;
    while (more) {
        ULONG count = 0;
        GLYPHPOS* glyphs = nullptr;
        more = STROBJ_bEnum(string, &count, &glyphs);
        if (count == 0 || glyphs == nullptr) break;
        if (!SendBatch(pdev, call, glyphs, count, first, &next, &started)) return FALSE;
        first += count;
    }
    return TRUE;
}

BOOL DrawGlyphAsImage(PrinterPdev* pdev, const TextCall& call, const GLYPHPOS& glyph, const POINTL* position) {
    GLYPHPOS copy = glyph;
    return SendGlyph(pdev, call, &copy, position);
}
