// The sheet layout a job's device record describes: how many pages share a sheet,
// whether the sheet is turned for them, whether everything goes as one page bitmap, the
// page the surface covers, and what the printer's glyph download area allows. Only the
// record is read, so every layer may ask.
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
// Pages per sheet of the record's cell transform; 1 for a count no layout has.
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
// The page the surface covers, in dots: the printable page of a form that is not among
// the model's papers, else the imageable rectangle of the form.
SIZEL SurfacePageSize(const PrinterPdev* pdev);
