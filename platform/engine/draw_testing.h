// Controls of the engine's own drawing for the tests and the job player.
#pragma once

#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace standin::engine {

// Tells the engine the driver's entry table of a device, as DrvEnableDriver returned
// it: the engine calls the driver back through it (DrvPaint, DrvCopyBits) when one of
// its services must draw on the device's surface. The table is copied; a null table or
// a count of 0 forgets the device's table. The job player calls it with the device.
QEL_ENG_TESTING_API void BindDeviceDriver(HDEV hdev, const DRVFN* table, ULONG count);

// Blocks of EngAllocUserMem not yet freed.
QEL_ENG_TESTING_API long LiveUserAllocations();

// With `on`, EngStretchBlt halftones every case by its general path, which its fast paths
// must match bit for bit.
QEL_ENG_TESTING_API void UseGeneralHalftoneOnly(bool on);

}  // namespace standin::engine
