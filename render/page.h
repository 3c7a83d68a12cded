// Page control: what DrvStartPage, DrvSendPage and DrvEndDoc do to the sheet: when a
// sheet leaves the printer, how pages, sheets and the position on a sheet are counted
// (render/sheet.h), and the per-page charge of the printer's glyph download area.
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"

struct PrinterPdev;

// The counters of a new document, or of one continued on a new device record.
void StartDocCounters(PrinterPdev* pdev);
// DrvStartPage after the job header: the sheet left behind by output since the last
// page, the page set-up, the copy count, the glyph area and the current cell.
// `pso` is the page's surface (the page bitmap when everything is printed as a bitmap);
// `dataAtEntry` is mode_bit::DataOnPage as DrvStartPage found it.
// False when the page bitmap could not be erased (the page start then fails).
bool StartPageSteps(PrinterPdev* pdev, SURFOBJ* pso, bool dataAtEntry);
// DrvSendPage: the cell's decorations, then the eject or the next cell.
void SendPageSteps(PrinterPdev* pdev);
// DrvEndDoc's eject of a sheet that still holds output; `dataAtEntry` is
// mode_bit::DataOnPage as DrvEndDoc found it.
void EndDocumentSheet(PrinterPdev* pdev, bool dataAtEntry);
