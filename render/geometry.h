// Paper selection and page geometry: which paper a job prints on, its printable page
// in dots, the sheet area, the automatic zoom and the pages-per-sheet cells, and the
// unit conversions the command writers share.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/model_data.h"
#include "platform/engine/winddi.h"
#include "render/paper_table.h"

struct PrinterPdev;
struct DriverDevmode;

// Values held within a command field's range.
inline int64_t ClampI16(int64_t value) { return std::clamp<int64_t>(value, INT16_MIN, INT16_MAX); }
inline int64_t ClampI32(int64_t value) { return std::clamp<int64_t>(value, INT32_MIN, INT32_MAX); }
inline uint32_t ClampU16(int64_t value) { return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, 0xFFFF)); }
// A coordinate handed in, held where scaling, doubling and cell offsets cannot overflow
// 64 bits (far outside every field anyway).
inline int64_t BoundCoordinate(int64_t value) {
    return std::clamp<int64_t>(value, -(int64_t{1} << 40), int64_t{1} << 40);
}

// Hundredths of an inch to dots: value x dpi / 100 + 0.5, integer part.
int32_t ToDeviceUnits(int32_t hundredths, uint32_t dpi);
// Hundredths of an inch to micrometres.
int32_t FloatObjToLong(int32_t hundredths);
// Whole millimetres to dots by way of 1/240 inch, as the printer measures paper.
int32_t MillimetresToDots(int32_t mm, uint32_t dpi);
// The 5 mm edge margin and the 10 mm sheet margin in dots at a resolution.
int32_t EdgeMarginDots(uint32_t dpi);
int32_t SheetMarginDots(uint32_t dpi);

// The paper code of a paper name (UTF-16); 0 when the name has no code.
uint32_t PaperCodeOfName(const WCHAR* name);
// The paper code of a model paper name compared byte for byte (Shift-JIS), as the NT
// 3.51 library matches papers; 0 when no name is equal (the user size has none).
uint32_t PaperCodeOfModelName(const char* name);

// Matches the device mode against the spooler's forms into rclForm, szlPaper and the
// paper code (A4 when nothing matches). FALSE (last error 1113) when a model paper's
// name does not convert.
BOOL SetupFormInfo(PrinterPdev* pdev);
// Imageable area, paper size and code from one spooler form; FALSE as SetupFormInfo.
BOOL ComputeFormArea(PrinterPdev* pdev, const FORM_INFO_1W* form);
// The A4 values used when no spooler form matches.
void SetDefaultFormArea(PrinterPdev* pdev);
// Landscape: paper width and length exchanged, the imageable rectangle transposed.
void ApplyFormOrientation(PrinterPdev* pdev);
// Output-paper conversion and the final paper code and geometry; FALSE (last error
// 1113) when a model paper's name does not convert.
BOOL SelectPaper(PrinterPdev* pdev);
// Page and sheet area of the paper code in dots, then the automatic zoom.
void ComputePageGeometry(PrinterPdev* pdev);
// Page and sheet area of the user size in sizlUserMm (A4 when it is out of range).
void ComputeUserSizeGeometry(PrinterPdev* pdev);
// The cells of several pages per sheet, their order, and the zoom that fits a cell.
void ComputeNupCells(PrinterPdev* pdev);
// The legacy imageable area (CompatibleM) of the paper code into rclForm.
void GetPaperMargins(PrinterPdev* pdev);
// The legacy physical size (CompatibleM) in whole millimetres into the GDIINFO sizes;
// FALSE (sizes 0) for a paper the table does not list.
BOOL GetPaperExtent(const PrinterPdev* pdev, GDIINFO* gdi);
// TRUE when the size query of "OutPaperTable" reports a size that is not 0.
BOOL QueryOutPaperTableSize(HANDLE hPrinter, DWORD* size);
// TRUE when "OutPaperTable" was read with exactly `size` bytes.
BOOL GetOutPaperTable(HANDLE hPrinter, BYTE* buffer, DWORD size);
// The model's input-slot name (ANSI) for the device mode's paper source.
const char* SelectInputSlot(const ModelData* model, const DriverDevmode* dm);
// The engine's current ANSI code page.
USHORT GetAnsiCodePage();
// TRUE when the device mode asks for landscape (the orientation field is in use and 2).
bool IsLandscape(const PrinterPdev* pdev);
