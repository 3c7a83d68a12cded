// Path drawing entry points (being built).
#include "render/ddi.h"
#include "render/pdev.h"

namespace {
void ReportNotDone() { EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED); }
}  // namespace

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
    if (ValidateSurfacePdev(pso, false) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    if (ValidateSurfacePdev(pso, false) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*,
                          MIX, FLONG) {
    if (ValidateSurfacePdev(pso, false) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

BOOL DrvPaint(SURFOBJ* pso, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) {
    if (ValidateSurfacePdev(pso, false) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

