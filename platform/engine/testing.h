// Test controls of the engine stand-in. Faults use the services of
// platform/base/testing.h (Service::EngAllocMem, ...).
#pragma once

#include "platform/base/testing.h"

#define QEL_ENG_TESTING_API __attribute__((visibility("default")))

namespace standin::engine {

// Blocks of EngAllocMem not yet freed, and modules not yet released.
QEL_ENG_TESTING_API long LiveAllocations();
QEL_ENG_TESTING_API long LiveModules();
// Tag of the last EngAllocMem call.
QEL_ENG_TESTING_API ULONG LastAllocTag();
// The ANSI code page that EngGetCurrentCodePage reports (default 932).
QEL_ENG_TESTING_API void SetAnsiCodePage(USHORT codePage);

}  // namespace standin::engine

// ---- drawing-side services (semaphores, palettes, clock, glyph sets) -------------------
#include <vector>

#include "platform/base/wintypes.h"

namespace standin::engine {

// Semaphores and palettes not yet deleted.
QEL_ENG_TESTING_API long LiveSemaphores();
QEL_ENG_TESTING_API long LivePalettes();
// Mode and colours of a live palette; false for anything else.
QEL_ENG_TESTING_API bool DescribePalette(void* hpal, ULONG* mode, std::vector<ULONG>* colors);
// The local time EngQueryLocalTime reports; unset (the default) means the real clock.
QEL_ENG_TESTING_API void SetLocalTime(const SYSTEMTIME& time);
QEL_ENG_TESTING_API void ClearLocalTime();

}  // namespace standin::engine

// ---- surfaces and the device's driver record ----------------------------------------------
#include "platform/engine/winddi.h"

namespace standin::engine {

// Tells the engine the driver's record (DrvEnablePDEV's result) of a device handle, as
// the engine knows it; surfaces associated with the device carry it in SURFOBJ.dhpdev.
// The job player calls it after DrvCompletePDEV.
QEL_ENG_TESTING_API void BindDevicePdev(HDEV hdev, DHPDEV dhpdev);

// Surfaces not yet gone (a deleted surface that is still locked counts), and the locks
// not yet released.
QEL_ENG_TESTING_API long LiveSurfaces();
QEL_ENG_TESTING_API long LiveSurfaceLocks();

// What the engine keeps of a live surface.
struct SurfaceDescription {
    USHORT type = 0;          // STYPE_BITMAP or STYPE_DEVICE
    ULONG format = 0;         // BMF_1BPP ...
    SIZEL size{};
    LONG stride = 0;          // lDelta: negative for a bottom-up bitmap
    FLONG createFlags = 0;    // EngCreateBitmap's flags
    bool callerMemory = false;
    FLONG hooks = 0;
    bool banding = false;
    HDEV hdev = nullptr;      // the device it is associated with, if any
};
QEL_ENG_TESTING_API bool DescribeSurface(HSURF hsurf, SurfaceDescription* description);
// The hooks and the banding mark of a live surface (0 and false for anything else).
QEL_ENG_TESTING_API FLONG SurfaceHooks(HSURF hsurf);
QEL_ENG_TESTING_API bool IsBandingSurface(HSURF hsurf);

}  // namespace standin::engine
