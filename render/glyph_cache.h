// The host's record of the glyphs the printer holds in its download memory: the key of
// a glyph (font file, face, character, size, style, angle), its hash over the record's
// 1999 chains, the lookup that prints a held glyph by its cell code, and the download
// that puts a new glyph into the current downloaded font (C0 opening it, C1 adding to
// it), charged against the printer's download memory. The budget's per-page charge and
// the resets of the area are the sheet state's (render/sheet.h, render/page.cpp).
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"
// The record's FontCache (what the printer holds of the text commands) is declared before
// the function of that name below hides it.
#include "render/pdev.h"

// Bytes each download costs the printer beyond its strip data.
inline constexpr int32_t kGlyphDownloadOverhead = 52;
// The download command's bytes before the strip data.
inline constexpr uint32_t kGlyphDownloadHead = 20;

// Fills PrinterPdev.GlyphKey's key fields for a character of the font under the
// transform: file and face ids, style bits (bit 0 italic, bit 1 bold), escapement angle
// and the size. FALSE when the engine has no metrics for the font.
BOOL SetFontInfo(PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, uint16_t character);
// The chain of the current key, 0..1998.
uint32_t GlyphCacheHash(const PrinterPdev* pdev);

// Prints the glyph from the printer's memory, downloading it first when the printer
// does not hold it. FALSE when the caller must send it as an image instead (too large,
// no download memory left, no bitmap, memory failure). `position` overrides the glyph
// position when given.
BOOL FontCache(PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, uint16_t character, GLYPHPOS* pgp,
               const POINTL* position);
// The held glyph of the current key in `chain`, printed: TRUE on a hit.
BOOL RemapCacheFont(PrinterPdev* pdev, GlyphCacheEntry* chain, GLYPHPOS* pgp, const POINTL* position, FONTOBJ* pfo);
// Downloads the current glyph as `entry` (appended to chain `hash` when it fits) and
// prints it. FALSE, with the entry not chained, when it cannot be cached.
BOOL SetRemapCacheFont(PrinterPdev* pdev, uint32_t hash, GlyphCacheEntry* entry, GLYPHPOS* pgp,
                       const POINTL* position, FONTOBJ* pfo);
// Frees a chain of entries.
void FreeGlyphChain(PrinterPdev* pdev, GlyphCacheEntry* entry);
