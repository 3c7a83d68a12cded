// A module with a DllInitialize entry, for the loader's tests.
#include "platform/base/winbase.h"

QEL_API BOOL DllInitialize(HMODULE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) { return TRUE; }
