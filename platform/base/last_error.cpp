// The thread's last-error value, shared by the Win32 and engine calls of the stand-in.
#include "platform/base/winbase.h"

namespace {
thread_local DWORD g_lastError = ERROR_SUCCESS;
}

QEL_API DWORD GetLastError() { return g_lastError; }

QEL_API void SetLastError(DWORD error) { g_lastError = error; }
