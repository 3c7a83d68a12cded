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
