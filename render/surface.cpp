// Surfaces and device reset (being built).
#include "render/ddi.h"
#include "render/pdev.h"

namespace {
void ReportNotDone() { EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED); }
}  // namespace

BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    if (ValidatePdev(dhpdevOld) == nullptr || ValidatePdev(dhpdevNew) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

HSURF DrvEnableSurface(DHPDEV dhpdev) {
    if (ValidatePdev(dhpdev) == nullptr) return nullptr;
    ReportNotDone();
    return nullptr;
}

// Silent on an invalid record; a record has no surface until DrvEnableSurface makes one.
void DrvDisableSurface(DHPDEV dhpdev) {
    PrinterPdev* pdev = ValidatePdev(dhpdev, false);
    if (pdev == nullptr) return;
    pdev->hsurf = nullptr;
}

