// Local memory: fixed blocks, tracked like global memory so that a bad handle gives the
// interface's error and the leak count is exact.
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/base/testing_services.h"

namespace {

std::mutex g_localLock;
std::unordered_map<void*, SIZE_T> g_locals;

}  // namespace

// Allocates a fixed block (the handle is the pointer); a moveable one is served fixed.
QEL_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    if (standin::ShouldFail(standin::Service::LocalAlloc)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const SIZE_T real = bytes == 0 ? 1 : bytes;
    void* data = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, real) : std::malloc(real);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_localLock);
    g_locals.emplace(data, bytes);
    return data;
}

// Frees a block: NULL on success (a null handle included), the handle back on failure.
QEL_API HLOCAL LocalFree(HLOCAL mem) {
    if (mem == nullptr) return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_localLock);
        if (g_locals.erase(mem) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return mem;
        }
    }
    std::free(mem);
    return nullptr;
}

namespace standin {

QEL_TESTING_API long LiveLocalBlocks() {
    std::lock_guard<std::mutex> lock(g_localLock);
    return static_cast<long>(g_locals.size());
}

}  // namespace standin
