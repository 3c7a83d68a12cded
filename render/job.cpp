// Job start and end, pages (being built).
#include "render/ddi.h"
#include "render/pdev.h"

namespace {
void ReportNotDone() { EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED); }
}  // namespace

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR, DWORD) {
    if (ValidateSurfacePdev(pso) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

BOOL DrvStartPage(SURFOBJ* pso) {
    if (ValidateSurfacePdev(pso) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

BOOL DrvSendPage(SURFOBJ* pso) {
    if (ValidateSurfacePdev(pso) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

BOOL DrvEndDoc(SURFOBJ* pso, FLONG) {
    if (ValidateSurfacePdev(pso) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

