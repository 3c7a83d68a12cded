// The library's start and end in a process.
#include "ui/library.h"

#include "core/model_cache.h"
#include "core/services.h"
#include "ui/entry.h"

namespace {
HMODULE g_module = nullptr;
}  // namespace

HMODULE UiModule() { return g_module != nullptr ? g_module : CoreModule(); }

QEL_UI_EXPORT BOOL DllInitialize(HANDLE module, ULONG reason, void* /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = static_cast<HMODULE>(module);
        // A second load by its own name keeps the library for the life of the process,
        // so the model-data slot outlives every caller that unloads it.
        WCHAR path[MAX_PATH] = {};
        // A path cut at MAX_PATH names another file: the library is then not pinned.
        const DWORD chars = GetModuleFileNameW(g_module, path, MAX_PATH);
        if (chars > 0 && chars < MAX_PATH) LoadLibraryW(path);
        InitModelDataSlot();
    } else if (reason == DLL_PROCESS_DETACH) {
        FreeModelDataSlot();
    }
    return TRUE;
}
