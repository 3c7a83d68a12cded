// The engine's last-error calls: the same per-thread value as the Win32 base's
// SetLastError and GetLastError, as on Windows.
#include "platform/base/winbase.h"
#include "platform/engine/winddi.h"

// Sets the thread's last error.
QEL_ENG_API void EngSetLastError(ULONG error) { SetLastError(error); }

// The thread's last error.
QEL_ENG_API ULONG EngGetLastError() { return GetLastError(); }
