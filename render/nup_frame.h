// The decorations of a cell on a sheet of several pages: its frame, crop marks and
// page number.
#pragma once

struct PrinterPdev;

// Draws the current cell's decorations that the job's device mode asks for.
void DrawNupFrame(PrinterPdev* pdev);
