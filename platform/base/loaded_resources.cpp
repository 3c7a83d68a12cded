// FreeResource and the count of loaded resources: every LoadResource is one load of its
// data, given back by one FreeResource.
#include <dlfcn.h>

#include <mutex>
#include <unordered_map>

#include "platform/base/internal.h"
#include "platform/base/testing_services.h"

namespace {

std::mutex g_resourceLock;
std::unordered_map<HGLOBAL, long> g_loaded;
long g_loadedCount = 0;

}  // namespace

void standin::base::NoteResourceLoaded(HGLOBAL resource) {
    std::lock_guard<std::mutex> lock(g_resourceLock);
    ++g_loaded[resource];
    ++g_loadedCount;
}

// FALSE when the resource was loaded and is given back; TRUE (the documented failure)
// for a handle that LoadResource did not hand out or that was given back already.
QEL_API BOOL FreeResource(HGLOBAL resource) {
    std::lock_guard<std::mutex> lock(g_resourceLock);
    auto found = g_loaded.find(resource);
    if (resource == nullptr || found == g_loaded.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return TRUE;
    }
    if (--found->second == 0) g_loaded.erase(found);
    --g_loadedCount;
    return FALSE;
}

// The stand-in's loader calls no entry routine for threads, so only the module is checked.
QEL_API BOOL DisableThreadLibraryCalls(HMODULE module) {
    if (standin::ShouldFail(standin::Service::DisableThreadLibraryCalls)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    void* handle = module != nullptr ? standin::base::OpenModuleHandle(module) : nullptr;
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dlclose(handle);
    return TRUE;
}

namespace standin {

QEL_TESTING_API long LiveLoadedResources() {
    std::lock_guard<std::mutex> lock(g_resourceLock);
    return g_loadedCount;
}

}  // namespace standin
