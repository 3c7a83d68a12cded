// The engine's memory pool: tagged blocks, counted while they live. A block asked for
// without FL_ZERO_MEMORY is filled with a pattern, so that code which forgets to ask for
// zeroed memory shows it.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/base/winbase.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

struct BlockHeader {
    ULONG tag;
    ULONG bytes;
    ULONG signature;
    ULONG reserved;
};
static_assert(sizeof(BlockHeader) == 16);  // keeps the caller's block 16-byte aligned

constexpr ULONG kBlockSignature = 0x4C4F4F50;  // "POOL"
constexpr BYTE kUnzeroedFill = 0xCD;

std::mutex g_lock;
std::unordered_set<void*> g_liveBlocks;
ULONG g_lastTag = 0;

}  // namespace

// A tagged block of the pool, zeroed with FL_ZERO_MEMORY.
QEL_ENG_API PVOID EngAllocMem(ULONG flags, ULONG bytes, ULONG tag) {
    {
        std::lock_guard guard(g_lock);
        g_lastTag = tag;
    }
    if (standin::ShouldFail(standin::Service::EngAllocMem)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + (bytes == 0 ? 1 : bytes)));
    if (header == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    *header = {tag, bytes, kBlockSignature, 0};
    void* block = header + 1;
    std::memset(block, (flags & FL_ZERO_MEMORY) != 0 ? 0 : kUnzeroedFill, bytes);
    std::lock_guard guard(g_lock);
    g_liveBlocks.insert(block);
    return block;
}

// Returns a block to the pool.
QEL_ENG_API void EngFreeMem(PVOID mem) {
    if (mem == nullptr) return;
    {
        // A block that this pool did not hand out (or freed twice) is left alone.
        std::lock_guard guard(g_lock);
        if (g_liveBlocks.erase(mem) == 0) return;
    }
    auto* header = static_cast<BlockHeader*>(mem) - 1;
    header->signature = 0;
    std::free(header);
}

namespace standin::engine {

// Blocks not yet freed.
QEL_ENG_TESTING_API long LiveAllocations() {
    std::lock_guard guard(g_lock);
    return static_cast<long>(g_liveBlocks.size());
}

// The tag of the last EngAllocMem call.
QEL_ENG_TESTING_API ULONG LastAllocTag() {
    std::lock_guard guard(g_lock);
    return g_lastTag;
}

}  // namespace standin::engine
