// Pages and sheets: when a sheet leaves the printer, how pages, sheets and the position
// on a sheet are counted, several pages sharing one sheet, and the per-page reset and
// charge of the printer's glyph download area.
//
// Counters (PrinterPdev.cPages): [0] pages output, [1] sheets output, [2] position of
// the current page on its sheet (1..N with several pages per sheet; with one page per
// sheet it counts from 0 with the pages).
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"

struct PrinterPdev;

// Download memory the printer keeps back for each downloaded font (one per page).
inline constexpr int32_t kDownloadFontReserve = 380;
inline constexpr uint16_t kFirstDownloadFontId = 0xF000;

// The largest copy count the printer is told.
inline constexpr uint16_t kMaxCopiesSent = 99;

// The copy count the job header and the page start tell the printer: the device mode's
// count within 1..99.
uint16_t CopiesForPrinter(const PrinterPdev* pdev);
// Pages per sheet of the job's device mode; 1 for a count no layout has.
uint32_t PagesPerSheet(const PrinterPdev* pdev);
// TRUE for two, six and eight pages per sheet, which lay the pages out on a turned sheet.
bool TurnsSheet(uint32_t pagesPerSheet);
// TRUE when the job prints everything as one page bitmap.
bool IsAllBitmap(const PrinterPdev* pdev);
// TRUE when the model keeps downloaded glyphs and the job's resolution is not 240 dpi.
bool UsesGlyphCache(const PrinterPdev* pdev);
// The model's download memory less one font's reserve, within the budget's range.
int32_t FreshDownloadBudget(const PrinterPdev* pdev);
// Records the device mode's front offsets and orientation as those of a new sheet.
void CaptureSheetStart(PrinterPdev* pdev);

// The counters of a new document, or of one continued on a new device record.
void StartDocCounters(PrinterPdev* pdev);
// DrvStartPage after the job header: the sheet left behind by output since the last
// page, the page set-up, the copy count, the glyph area and the current cell.
// `pso` is the page's surface (the page bitmap when everything is printed as a bitmap);
// `dataAtEntry` is ModeWord bit 12 as DrvStartPage found it.
void StartPageSteps(PrinterPdev* pdev, SURFOBJ* pso, bool dataAtEntry);
// DrvSendPage: the cell's decorations, then the eject or the next cell.
void SendPageSteps(PrinterPdev* pdev);
// DrvEndDoc's eject of a sheet that still holds output; `dataAtEntry` is ModeWord
// bit 12 as DrvEndDoc found it.
void EndDocumentSheet(PrinterPdev* pdev, bool dataAtEntry);

// The glyph area's reset at the first drawing call of a page (BC 21 00 00) on models
// that keep downloaded glyphs; marks the page as drawn in any case.
void ResetGlyphCache(PrinterPdev* pdev);
