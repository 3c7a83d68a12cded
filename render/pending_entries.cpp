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
