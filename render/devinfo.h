// The engine's description of the device: its capabilities (GDIINFO) and its device
// information (DEVINFO), in the two rendering modes (device drawing, or everything as a
// one-bit bitmap).
#pragma once

#include "platform/engine/winddi.h"

struct PrinterPdev;

// The halftone pattern size of a resolution pair (the engine's index scale).
ULONG GetResolutionIndex(ULONG xDpi, ULONG yDpi, ULONG flag);
// Builds the GDIINFO, copies at most cjCaps bytes of it to the buffer and seeds the
// record's colour translation; returns the ulHTPatternSize written.
ULONG FillGdiInfo(PrinterPdev* pdev, ULONG cjCaps, ULONG* pdevcaps);
// Builds the DEVINFO and its palette (kept in PrinterPdev.hpal) and copies at most
// cjDevInfo bytes of it to the buffer; FALSE when the palette cannot be made.
BOOL bFillMyDevInfo(PrinterPdev* pdev, ULONG cjDevInfo, DEVINFO* pdi, ULONG htPatternSize);
// The GDIINFO itself, for FillGdiInfo and the tests.
void BuildGdiInfo(PrinterPdev* pdev, GDIINFO* gdi);
