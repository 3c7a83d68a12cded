// Blt entry points (being built).
#include "render/ddi.h"
#include "render/pdev.h"

namespace {
void ReportNotDone() { EngSetLastError(ERROR_CALL_NOT_IMPLEMENTED); }
}  // namespace

BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
               POINTL*, ROP4) {
    if (ValidateSurfacePdev(psoTrg) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                   RECTL*, POINTL*, ULONG) {
    if (ValidateSurfacePdev(psoDest) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
    if (ValidateSurfacePdev(psoDest) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

BOOL DrvRealizeBrush(BRUSHOBJ*, SURFOBJ* psoTarget, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    if (ValidateSurfacePdev(psoTarget) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

ULONG DrvDitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) {
    if (ValidatePdev(dhpdev) == nullptr) return 0;
    ReportNotDone();
    return 0;
}

