// The decorations of a cell on a sheet of several pages (being built).
#include "render/nup_frame.h"

#include "render/pdev.h"

void DrawNupFrame(PrinterPdev*) {}
