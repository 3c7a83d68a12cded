// Entry points of the table whose work comes with later parts of the library: each
// checks its record as every entry point does and then fails with the interface's
// failure result, so that the engine falls back or abandons the call cleanly.
#include "render/ddi.h"
#include "render/pdev.h"

namespace {

// Failure value of the glyph and font data queries (FD_ERROR).
constexpr LONG kFontDataError = -1;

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

IFIMETRICS* DrvQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG_PTR* pid) {
    if (pid != nullptr) *pid = 0;
    if (ValidatePdev(dhpdev) == nullptr) return nullptr;
    ReportNotDone();
    return nullptr;
}

PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG, ULONG_PTR* pid) {
    if (pid != nullptr) *pid = 0;
    if (ValidatePdev(dhpdev) == nullptr) return nullptr;
    ReportNotDone();
    return nullptr;
}

LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG) {
    if (ValidatePdev(dhpdev) == nullptr) return kFontDataError;
    ReportNotDone();
    return kFontDataError;
}

BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG) {
    if (ValidatePdev(dhpdev) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

// ---- blts -------------------------------------------------------------------------------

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

// ---- paths and brushes (silent on an invalid record) -------------------------------------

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

BOOL DrvRealizeBrush(BRUSHOBJ*, SURFOBJ* psoTarget, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    if (ValidateSurfacePdev(psoTarget) == nullptr) return FALSE;
    ReportNotDone();
    return FALSE;
}

// ---- dithering, banding -----------------------------------------------------

ULONG DrvDitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) {
    if (ValidatePdev(dhpdev) == nullptr) return 0;
    ReportNotDone();
    return 0;
}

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
