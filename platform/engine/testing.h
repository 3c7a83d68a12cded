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
