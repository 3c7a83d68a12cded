// Escapes (being built).
#include "render/ddi.h"
#include "render/pdev.h"

namespace {
void ReportNotDone() { EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED); }
}  // namespace

ULONG DrvEscape(SURFOBJ* pso, ULONG, ULONG, PVOID, ULONG, PVOID) {
    if (ValidateSurfacePdev(pso) == nullptr) return 0;
    ReportNotDone();
    return 0;
}

