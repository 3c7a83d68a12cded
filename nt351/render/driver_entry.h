// The user-mode graphics library's own entry points: the library's entry routine, the
// driver enable and disable the NT 3.51 engine calls by name, and the parallelogram blt
// that only this library's table holds.
#pragma once

#include "platform/base/wintypes.h"
#include "render/ddi.h"

// The engine versions this library accepts lie above this one; it reports the next.
inline constexpr ULONG kOldestRefusedEngine = 0x10001;
inline constexpr ULONG kDdiDriverVersionNt351 = 0x10002;
// DDI index of DrvPlgBlt.
inline constexpr ULONG kIndexDrvPlgBlt = 21;
// Entries of the table DrvEnableDriver hands over.
inline constexpr ULONG kDriverFunctionCount = 27;

// The process attach keeps the module handle; every reason answers TRUE.
QEL_DDI_EXPORT BOOL DLLInitProc(HMODULE module, DWORD reason, LPVOID reserved);
// Releases what DrvEnableDriver made: the module lock and both glyph sets.
QEL_DDI_EXPORT void DrvDisableDriver();

// EngPlgBlt with the same arguments, always in halftone mode.
QEL_DDI BOOL DrvPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                       ULONG iMode);

// The entry table DrvEnableDriver hands over, for tests.
const DRVFN* DriverFunctionTable();
