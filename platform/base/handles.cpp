// The handle table of files and file mappings. Handles are numbers that are never
// reused, so a stale handle fails with ERROR_INVALID_HANDLE instead of reaching
// another object.
#include <mutex>
#include <unordered_map>

#include "platform/base/internal.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace standin::base {
namespace {

struct HandleEntry {
    std::shared_ptr<FileObject> file;
    std::shared_ptr<MappingObject> mapping;
};

std::mutex g_handleLock;
std::unordered_map<uintptr_t, HandleEntry> g_handles;
uintptr_t g_nextHandle = 0x100;

// Enters an object in the table under a fresh handle value (a multiple of 4, as on Windows).
HANDLE AddEntry(HandleEntry entry) {
    std::lock_guard<std::mutex> lock(g_handleLock);
    const uintptr_t value = g_nextHandle;
    g_nextHandle += 4;
    g_handles.emplace(value, std::move(entry));
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace

// Registers an open file under a new handle.
HANDLE AddFileHandle(std::shared_ptr<FileObject> file) {
    return AddEntry(HandleEntry{std::move(file), nullptr});
}

// Registers a file mapping under a new handle.
HANDLE AddMappingHandle(std::shared_ptr<MappingObject> mapping) {
    return AddEntry(HandleEntry{nullptr, std::move(mapping)});
}

// The open file of a handle; null with last error 6 for anything else.
std::shared_ptr<FileObject> FileOfHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(g_handleLock);
    auto found = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (found == g_handles.end() || found->second.file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second.file;
}

// The mapping of a handle; null with last error 6 for anything else.
std::shared_ptr<MappingObject> MappingOfHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(g_handleLock);
    auto found = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (found == g_handles.end() || found->second.mapping == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second.mapping;
}

}  // namespace standin::base

// Closes a file or mapping handle; the object goes when nothing else uses it.
QEL_API BOOL CloseHandle(HANDLE handle) {
    using namespace standin::base;
    HandleEntry entry;
    {
        std::lock_guard<std::mutex> lock(g_handleLock);
        auto found = g_handles.find(reinterpret_cast<uintptr_t>(handle));
        if (found == g_handles.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        entry = std::move(found->second);
        g_handles.erase(found);
    }
    // The objects are released here, outside the table's lock.
    return TRUE;
}

namespace standin {

// File and mapping handles not yet closed.
QEL_TESTING_API long LiveHandles() {
    std::lock_guard<std::mutex> lock(base::g_handleLock);
    return static_cast<long>(base::g_handles.size());
}

}  // namespace standin
