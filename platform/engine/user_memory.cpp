// The calling process's memory for large bitmaps (EngAllocUserMem): counted while it
// lives, and filled with a pattern rather than zeroed, so that code which relies on
// zeroed memory shows it.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/base/testing.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/winddi.h"

namespace {

constexpr BYTE kUnzeroedFill = 0xCD;

std::mutex gUserLock;
std::unordered_set<void*> gUserBlocks;

}  // namespace

// A block of user memory; the tag is the caller's and is not kept.
PVOID EngAllocUserMem(SIZE_T cj, ULONG) {
    if (standin::ShouldFail(standin::Service::EngAllocUserMem)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = std::malloc(cj == 0 ? 1 : cj);
    if (block == nullptr) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memset(block, kUnzeroedFill, cj);
    std::lock_guard<std::mutex> lock(gUserLock);
    gUserBlocks.insert(block);
    return block;
}

// Frees a block of EngAllocUserMem; a block it did not hand out is left alone.
void EngFreeUserMem(PVOID pv) {
    if (pv == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(gUserLock);
        if (gUserBlocks.erase(pv) == 0) return;
    }
    std::free(pv);
}

namespace standin::engine {

long LiveUserAllocations() {
    std::lock_guard<std::mutex> lock(gUserLock);
    return static_cast<long>(gUserBlocks.size());
}

}  // namespace standin::engine
