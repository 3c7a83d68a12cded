// Entry points of the table whose work comes with later parts of the library: each
// checks its record as every entry point does and then fails with the interface's
// failure result, so that the engine falls back or abandons the call cleanly.
#include "render/ddi.h"
#include "render/pdev.h"

namespace {

// A valid record still fails: the work is not there yet.
void ReportNotDone() { EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED); }

}  // namespace

// ---- text and fonts ---------------------------------------------------------------------

ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ*) {
    if (ValidatePdev(dhpdev) == nullptr) return 0;
    ReportNotDone();
    return 0;
}

BOOL DrvTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
    if (ValidateSurfacePdev(pso) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}
