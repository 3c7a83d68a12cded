// A module whose entry routine is DLLInitProc, as the user-mode graphics library's is:
// it keeps the module handle it is given and counts its calls; built a second time
// with QEL_PROBE_REFUSE, its attach fails.
#include "platform/base/winbase.h"

namespace {
HMODULE g_module = nullptr;
int g_attaches = 0;
}  // namespace

QEL_API BOOL DLLInitProc(HMODULE module, DWORD reason, LPVOID /*reserved*/) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    ++g_attaches;
#ifdef QEL_PROBE_REFUSE
    (void)module;
    return FALSE;
#else
    DisableThreadLibraryCalls(module);
    g_module = module;
    return TRUE;
#endif
}

QEL_API HMODULE ProbeEntryModule() { return g_module; }
QEL_API int ProbeEntryAttaches() { return g_attaches; }
