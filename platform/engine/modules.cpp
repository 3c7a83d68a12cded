// Engine modules: data files (the model description and its cache) loaded read-only. A
// module is the file mapped whole through the Win32 base services; an empty file loads
// but has nothing to map.
#include <mutex>
#include <unordered_set>

#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

struct EngineModule {
    const void* view;  // null for an empty file
    ULONG size;
};

std::mutex g_lock;
std::unordered_set<EngineModule*> g_liveModules;

// The live module that a handle is, or null.
EngineModule* FindModule(HANDLE handle) {
    std::lock_guard guard(g_lock);
    auto* module = static_cast<EngineModule*>(handle);
    return g_liveModules.count(module) != 0 ? module : nullptr;
}

// Maps the whole of an open file; null (last error set by the base) when it cannot.
const void* MapWholeFile(HANDLE file) {
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    return view;
}

}  // namespace

// Opens a data file and maps it read-only; null when it cannot be opened.
QEL_ENG_API HANDLE EngLoadModule(LPWSTR fileName) {
    if (standin::ShouldFail(standin::Service::EngLoadModule)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (fileName == nullptr || standin::ToLinuxPath(fileName).empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    if (size == INVALID_FILE_SIZE || sizeHigh != 0) {
        CloseHandle(file);
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    const void* view = nullptr;
    if (size > 0) {
        view = MapWholeFile(file);
        if (view == nullptr) {
            CloseHandle(file);
            return nullptr;
        }
    }
    CloseHandle(file);
    auto* module = new EngineModule{view, size};
    std::lock_guard guard(g_lock);
    g_liveModules.insert(module);
    return module;
}

// The module's data and size; null for an empty file.
QEL_ENG_API PVOID EngMapModule(HANDLE module, PULONG size) {
    if (size != nullptr) *size = 0;
    if (standin::ShouldFail(standin::Service::EngMapModule)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    EngineModule* live = FindModule(module);
    if (live == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (live->view == nullptr) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    if (size != nullptr) *size = live->size;
    return const_cast<void*>(live->view);
}

// Unmaps and releases a module.
QEL_ENG_API void EngFreeModule(HANDLE module) {
    EngineModule* live = nullptr;
    {
        std::lock_guard guard(g_lock);
        auto* candidate = static_cast<EngineModule*>(module);
        if (g_liveModules.erase(candidate) == 0) return;
        live = candidate;
    }
    if (live->view != nullptr) UnmapViewOfFile(live->view);
    delete live;
}

namespace standin::engine {

// Modules not yet released.
QEL_ENG_TESTING_API long LiveModules() {
    std::lock_guard guard(g_lock);
    return static_cast<long>(g_liveModules.size());
}

}  // namespace standin::engine
