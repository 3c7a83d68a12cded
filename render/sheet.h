// The sheet state: the page, sheet and position counters, the ejects of a sheet, the
// per-page reset of the printer's glyph download area, and the decorations of a cell
// on a sheet of several pages. Page control and banding drive it; the drawing entry
// points reset the glyph area at the first drawing call of a page.
//
// Counters (PrinterPdev.cPages): [0] pages output, [1] sheets output, [2] position of
// the current page on its sheet (1..N with several pages per sheet; with one page per
// sheet it counts from 0 with the pages).
#pragma once

#include <cstdint>

struct PrinterPdev;

// Indexes of PrinterPdev.cPages.
inline constexpr uint32_t kPagesOutput = 0;
inline constexpr uint32_t kSheetsOutput = 1;
inline constexpr uint32_t kPosition = 2;

// One more, stopping at the counter's largest value instead of wrapping to 0.
void BumpCounter(uint32_t& counter);
// Models whose glyph area is reset at the first drawing call of every one-page sheet.
bool ResetsGlyphAreaPerSheet(const PrinterPdev* pdev);
// The glyph cache emptied and the download area given back, as at a reset of the area.
void EmptyGlyphCache(PrinterPdev* pdev);
// A sheet of one page leaves the printer: every counter moves on by one.
void EjectSinglePageSheet(PrinterPdev* pdev);
// A full sheet of several pages leaves the printer; the next page starts a new sheet.
void EjectFullSheet(PrinterPdev* pdev);
// The current cell's decorations, drawn as on a sheet of one page in the cell's frame.
void DrawCellDecorations(PrinterPdev* pdev, uint32_t pagesPerSheet);

// The glyph area's reset at the first drawing call of a page (BC 21 00 00) on models
// that keep downloaded glyphs; marks the page as drawn in any case.
void ResetGlyphCache(PrinterPdev* pdev);
// BC 21 00 00: the printer empties its glyph download area.
void WriteGlyphAreaReset(PrinterPdev* pdev);
