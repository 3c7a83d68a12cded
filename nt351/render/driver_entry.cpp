// The user-mode library's entry: the entry routine keeps the module handle, the engine's
// version gate and the table, and the process-wide state (the module lock of the model
// reader and the two run-time glyph sets) made once and released by DrvDisableDriver.
#include "nt351/render/driver_entry.h"

#include <mutex>

#include "core/model_loader_nt351.h"
#include "nt351/render/glyph_sets.h"
#include "platform/base/winbase.h"
#include "platform/engine/winddi_clip_lines.h"
#include "render/driver_state.h"
#include "render/services.h"

namespace {

constexpr DWORD kProcessAttach = 1;
constexpr ULONG kHalftoneMode = 4;

// The table in the order the engine is handed it: no banding, and DrvPlgBlt.
const DRVFN kDriverFunctions[] = {
    DdiEntry(INDEX_DrvEnablePDEV, DrvEnablePDEV),
    DdiEntry(INDEX_DrvResetPDEV, DrvResetPDEV),
    DdiEntry(INDEX_DrvCompletePDEV, DrvCompletePDEV),
    DdiEntry(INDEX_DrvDisablePDEV, DrvDisablePDEV),
    DdiEntry(INDEX_DrvEnableSurface, DrvEnableSurface),
    DdiEntry(INDEX_DrvDisableSurface, DrvDisableSurface),
    DdiEntry(INDEX_DrvGetGlyphMode, DrvGetGlyphMode),
    DdiEntry(INDEX_DrvTextOut, DrvTextOut),
    DdiEntry(INDEX_DrvQueryFont, DrvQueryFont),
    DdiEntry(INDEX_DrvQueryFontTree, DrvQueryFontTree),
    DdiEntry(INDEX_DrvQueryFontData, DrvQueryFontData),
    DdiEntry(INDEX_DrvQueryAdvanceWidths, DrvQueryAdvanceWidths),
    DdiEntry(INDEX_DrvBitBlt, DrvBitBlt),
    DdiEntry(INDEX_DrvStretchBlt, DrvStretchBlt),
    DdiEntry(INDEX_DrvDitherColor, DrvDitherColor),
    DdiEntry(kIndexDrvPlgBlt, DrvPlgBlt),
    DdiEntry(INDEX_DrvStartDoc, DrvStartDoc),
    DdiEntry(INDEX_DrvStartPage, DrvStartPage),
    DdiEntry(INDEX_DrvSendPage, DrvSendPage),
    DdiEntry(INDEX_DrvEndDoc, DrvEndDoc),
    DdiEntry(INDEX_DrvCopyBits, DrvCopyBits),
    DdiEntry(INDEX_DrvStrokePath, DrvStrokePath),
    DdiEntry(INDEX_DrvFillPath, DrvFillPath),
    DdiEntry(INDEX_DrvStrokeAndFillPath, DrvStrokeAndFillPath),
    DdiEntry(INDEX_DrvPaint, DrvPaint),
    DdiEntry(INDEX_DrvRealizeBrush, DrvRealizeBrush),
    DdiEntry(INDEX_DrvEscape, DrvEscape),
};
static_assert(sizeof(kDriverFunctions) / sizeof(kDriverFunctions[0]) == kDriverFunctionCount);

FD_GLYPHSET* gAnsiGlyphSet = nullptr;
FD_GLYPHSET* gDbcsGlyphSet = nullptr;
// Set once the lock and both sets exist; guarded by gEnableLock, since the engine may
// enable the library on several threads at once.
bool gStateMade = false;
std::mutex gEnableLock;

// Both sets are LocalAlloc blocks (nt351/render/glyph_sets.h).
void ReleaseGlyphSets() {
    LocalFree(gAnsiGlyphSet);
    LocalFree(gDbcsGlyphSet);
    gAnsiGlyphSet = nullptr;
    gDbcsGlyphSet = nullptr;
}

}  // namespace

const DRVFN* DriverFunctionTable() { return kDriverFunctions; }

BOOL DLLInitProc(HMODULE module, DWORD reason, LPVOID) {
    if (reason == kProcessAttach) {
        DisableThreadLibraryCalls(module);
        SetLibraryModule(module);
    }
    return TRUE;
}

// Checks the engine, hands over the table and makes the process-wide state once.
BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    // Our record carries a 64-bit table pointer, so a shorter one would be overrun.
    if (iEngineVersion <= kOldestRefusedEngine || cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pded->iDriverVersion = kDdiDriverVersionNt351;
    pded->c = kDriverFunctionCount;
    pded->pdrvfn = const_cast<DRVFN*>(kDriverFunctions);

    // A call that fails leaves nothing behind, so a later call tries again.
    const std::lock_guard<std::mutex> hold(gEnableLock);
    if (gStateMade) return TRUE;
    InitModelDescriptionLock();
    gAnsiGlyphSet = BuildAnsiGlyphSet();
    if (gAnsiGlyphSet != nullptr) gDbcsGlyphSet = CreateGlyphSet(kShiftJisCharSet);
    if (gDbcsGlyphSet == nullptr) {
        ReleaseGlyphSets();
        DeleteModelDescriptionLock();
        return FALSE;
    }
    gStateMade = true;
    return TRUE;
}

void DrvDisableDriver() {
    const std::lock_guard<std::mutex> hold(gEnableLock);
    if (!gStateMade) return;
    DeleteModelDescriptionLock();
    ReleaseGlyphSets();
    gStateMade = false;
}

BOOL DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG) {
    return EngPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, kHalftoneMode);
}

// ---- the process-wide state as the shared rendering code reads it ---------------------------
// This library has no semaphores: the module lock serialises the model reader itself.
HSEMAPHORE ModelLoadSemaphore() { return nullptr; }
HSEMAPHORE FontTreeSemaphore() { return nullptr; }
FD_GLYPHSET* AnsiGlyphSet() { return gAnsiGlyphSet; }
FD_GLYPHSET* DbcsGlyphSet() { return gDbcsGlyphSet; }
// Both sets are made when the driver is enabled; there is no stored set to load.
FD_GLYPHSET* LoadDbcsGlyphSet(HANDLE) { return gDbcsGlyphSet; }
