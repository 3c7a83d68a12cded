// Global memory and private heaps. Every block is tracked, so a bad handle gives the
// interface's error instead of a crash, and the leak counts are exact.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

struct GlobalBlock {
    void* data = nullptr;
    SIZE_T size = 0;
    bool moveable = false;
    int locks = 0;
};

// A moveable block's handle is the address of its record, a fixed block's handle is
// its data, as on Windows where GlobalLock of a fixed block returns the handle itself.
std::mutex g_globalLock;
std::unordered_map<void*, std::unique_ptr<GlobalBlock>> g_globals;

struct Heap {
    std::unordered_map<void*, SIZE_T> blocks;
};

std::mutex g_heapLock;
std::set<Heap*> g_heaps;
long g_heapBlocks = 0;

// Allocates at least one byte so a zero-size request still has a unique address.
void* RawAlloc(SIZE_T bytes, bool zero) {
    const SIZE_T real = bytes == 0 ? 1 : bytes;
    return zero ? std::calloc(1, real) : std::malloc(real);
}

}  // namespace

// Allocates a global memory block (fixed: the handle is the pointer).
QEL_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (standin::ShouldFail(standin::Service::GlobalAlloc)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto block = std::make_unique<GlobalBlock>();
    block->data = RawAlloc(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (block->data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->size = bytes;
    block->moveable = (flags & GMEM_MOVEABLE) != 0;
    void* handle = block->moveable ? static_cast<void*>(block.get()) : block->data;
    std::lock_guard<std::mutex> lock(g_globalLock);
    g_globals.emplace(handle, std::move(block));
    return handle;
}

// Returns the block's data and counts a lock of a moveable block.
QEL_API LPVOID GlobalLock(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(g_globalLock);
    auto found = g_globals.find(mem);
    if (found == g_globals.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    GlobalBlock& block = *found->second;
    if (block.moveable) ++block.locks;
    return block.data;
}

// Releases a lock; nonzero while the block stays locked.
QEL_API BOOL GlobalUnlock(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(g_globalLock);
    auto found = g_globals.find(mem);
    if (found == g_globals.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    GlobalBlock& block = *found->second;
    if (!block.moveable) return TRUE;
    if (block.locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block.locks > 0) return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

// Frees a block: NULL on success, the handle back on failure.
QEL_API HGLOBAL GlobalFree(HGLOBAL mem) {
    std::unique_ptr<GlobalBlock> block;
    {
        std::lock_guard<std::mutex> lock(g_globalLock);
        auto found = g_globals.find(mem);
        if (found == g_globals.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return mem;
        }
        block = std::move(found->second);
        g_globals.erase(found);
    }
    std::free(block->data);
    return nullptr;
}

// The size asked for when the block was allocated; 0 for a bad handle.
QEL_API SIZE_T GlobalSize(HGLOBAL mem) {
    std::lock_guard<std::mutex> lock(g_globalLock);
    auto found = g_globals.find(mem);
    if (found == g_globals.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return found->second->size;
}

// Creates a private heap; its size limits are not enforced.
QEL_API HANDLE HeapCreate(DWORD /*options*/, SIZE_T /*initialSize*/, SIZE_T /*maximumSize*/) {
    if (standin::ShouldFail(standin::Service::HeapCreate)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* heap = new Heap;
    std::lock_guard<std::mutex> lock(g_heapLock);
    g_heaps.insert(heap);
    return heap;
}

// Destroys a heap and frees every block still in it.
QEL_API BOOL HeapDestroy(HANDLE handle) {
    Heap* heap = static_cast<Heap*>(handle);
    {
        std::lock_guard<std::mutex> lock(g_heapLock);
        if (g_heaps.erase(heap) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        g_heapBlocks -= static_cast<long>(heap->blocks.size());
    }
    for (const auto& [data, size] : heap->blocks) std::free(data);
    delete heap;
    return TRUE;
}

// Allocates a block from a heap.
QEL_API LPVOID HeapAlloc(HANDLE handle, DWORD flags, SIZE_T bytes) {
    if (standin::ShouldFail(standin::Service::HeapAlloc)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Heap* heap = static_cast<Heap*>(handle);
    std::lock_guard<std::mutex> lock(g_heapLock);
    if (g_heaps.count(heap) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* data = RawAlloc(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    heap->blocks.emplace(data, bytes);
    ++g_heapBlocks;
    return data;
}

// Returns a block to its heap; a null block is accepted and does nothing.
QEL_API BOOL HeapFree(HANDLE handle, DWORD /*flags*/, LPVOID mem) {
    Heap* heap = static_cast<Heap*>(handle);
    std::lock_guard<std::mutex> lock(g_heapLock);
    if (g_heaps.count(heap) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (mem == nullptr) return TRUE;
    if (heap->blocks.erase(mem) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    --g_heapBlocks;
    std::free(mem);
    return TRUE;
}

namespace standin {

// Global blocks not yet freed.
QEL_TESTING_API long LiveGlobalBlocks() {
    std::lock_guard<std::mutex> lock(g_globalLock);
    return static_cast<long>(g_globals.size());
}

// Heap blocks not yet freed (blocks of destroyed heaps are freed with them).
QEL_TESTING_API long LiveHeapBlocks() {
    std::lock_guard<std::mutex> lock(g_heapLock);
    return g_heapBlocks;
}

QEL_TESTING_API long LiveHeaps() {
    std::lock_guard<std::mutex> lock(g_heapLock);
    return static_cast<long>(g_heaps.size());
}

}  // namespace standin
