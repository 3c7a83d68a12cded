// Banding (being built).
#include "render/ddi.h"
#include "render/pdev.h"

namespace {
void ReportNotDone() { EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED); }
}  // namespace

BOOL DrvStartBanding(SURFOBJ* pso, POINTL*) {
    if (ValidateSurfacePdev(pso) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

BOOL DrvNextBand(SURFOBJ* pso, POINTL*) {
    if (ValidateSurfacePdev(pso) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}
