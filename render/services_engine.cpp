// The rendering code's services in the kernel-mode library: engine pool memory with the
// library's tags, the engine's spooler write, resources, semaphores, clock and code pages.
#include "core/model_cache.h"
#include "render/driver_state.h"
#include "render/pdev.h"
#include "render/services.h"

namespace {
// Answers the rendering code's service calls with engine calls, supplying the library's memory
// tags and checking sizes before they are narrowed to the engine's 32-bit arguments. Pool blocks
// carry a header in front of the payload, which chains them from the pool's head so that blocks
// left over can be freed together. Loading the printer's model runs under the lock helpers defined
// further down. Resources belong to the loaded module, so releasing one does nothing here.
constexpr uint64_t kLargestBlock = 0xFFFFFFFFu;
}  // namespace

// The size test comes before the cast: 0x100000010 bytes would otherwise be cut to a 16-byte
// block.
void* AllocRecordMem(const PrinterPdev*, uint64_t bytes, bool zeroed) {
    if (bytes > kLargestBlock) return nullptr;
    return EngAllocMem(zeroed ? FL_ZERO_MEMORY : 0, static_cast<ULONG>(bytes), kPdevMemTag);
}

void FreeRecordMem(const PrinterPdev*, void* block) {
    if (block != nullptr) EngFreeMem(block);
}

// This memory comes from a different engine allocator than record memory, so it must go back
// through FreeWorkArea, not FreeRecordMem.
void* AllocWorkArea(const PrinterPdev*, uint64_t bytes) {
    if (bytes > kLargestBlock) return nullptr;
    return EngAllocUserMem(static_cast<SIZE_T>(bytes), kPdevMemTag);
}

void FreeWorkArea(const PrinterPdev*, void* area) {
    if (area != nullptr) EngFreeUserMem(area);
}

// The head must start zeroed: a null pFirst is the empty chain that PoolAlloc extends and
// FreeBlockPool walks.
BlockPool* CreateBlockPool() {
    return static_cast<BlockPool*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(BlockPool), kPoolTag));
}

// A zeroed block linked in front of the pool's chain.
void* PoolAlloc(BlockPool* pool, uint32_t bytes) {
    // Leaves room for the header, since the 32-bit sum could otherwise wrap to a tiny block. Zero
    // bytes is accepted and gives a block with an empty payload.
    if (pool == nullptr || bytes > 0xFFFFFFFFu - sizeof(PoolBlock)) return nullptr;
    auto* block = static_cast<PoolBlock*>(
        EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(bytes + sizeof(PoolBlock)), kPoolTag));
    if (block == nullptr) return nullptr;
    block->pNext = pool->pFirst;
    pool->pFirst = block;
    return block + 1;
}

// Unlinks and frees the block whose payload is p.
void PoolFree(BlockPool* pool, void* payload) {
    if (pool == nullptr || payload == nullptr) return;
    // Walks the links rather than the blocks, so unlinking the first block updates pFirst the same
    // way a later one updates its predecessor's pNext.
    for (PoolBlock** link = &pool->pFirst; *link != nullptr; link = &(*link)->pNext) {
        if (*link + 1 == payload) {
            PoolBlock* block = *link;
            *link = block->pNext;
            EngFreeMem(block);
            return;
        }
    }
}

// Every block, then the head.
void FreeBlockPool(BlockPool* pool) {
    if (pool == nullptr) return;
    PoolBlock* block = pool->pFirst;
    while (block != nullptr) {
        // The link lies inside the block, so it is read before the block is freed.
        PoolBlock* next = block->pNext;
        EngFreeMem(block);
        block = next;
    }
    EngFreeMem(pool);
}

void* AllocDriverMem(uint64_t bytes, ULONG tag) {
    if (bytes > kLargestBlock) return nullptr;
    return EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(bytes), tag);
}

void FreeDriverMem(void* block) {
    if (block != nullptr) EngFreeMem(block);
}

BOOL WriteToSpooler(const PrinterPdev* pdev, const void* bytes, DWORD count, DWORD* written) {
    return EngWritePrinter(pdev->hPrinter, const_cast<void*>(bytes), count, written);
}

const void* FindModuleResource(HANDLE module, int id, int type, ULONG* size) {
    return EngFindResource(module, id, type, size);
}

HANDLE LoadDriverModule(HDEV hdev, HANDLE) {
    LPWSTR driverName = EngGetDriverName(hdev);
    return driverName != nullptr ? EngLoadModule(driverName) : nullptr;
}

void FreeDriverModule(HANDLE module) {
    if (module != nullptr) EngFreeModule(module);
}

const void* LoadModuleResource(HANDLE module, int id, int type, ULONG* size, HANDLE* resource) {
    *resource = nullptr;
    return EngFindResource(module, id, type, size);
}

void ReleaseModuleResource(HANDLE) {}

// One record at a time runs the model loader and its cache handling.
ModelData* ReadRecordModel(PrinterPdev*, HDEV hdev) {
    HSEMAPHORE loadLock = ModelLoadSemaphore();
    AcquireDriverLock(loadLock);
    LPWSTR dataFile = EngGetPrinterDataFileName(hdev);
    // A missing file name gives a null model but still reaches the release below.
    ModelData* model = dataFile != nullptr ? LoadModelData(dataFile) : nullptr;
    ReleaseDriverLock(loadLock);
    return model;
}

BOOL MarkBandingSurface(HBITMAP bitmap) { return EngMarkBandingSurface(bitmap); }

HSEMAPHORE CreateDriverLock() { return EngCreateSemaphore(); }

void DeleteDriverLock(HSEMAPHORE lock) {
    if (lock != nullptr) EngDeleteSemaphore(lock);
}

// A null lock is skipped, and the section then runs without exclusion.
void AcquireDriverLock(HSEMAPHORE lock) {
    if (lock != nullptr) EngAcquireSemaphore(lock);
}

void ReleaseDriverLock(HSEMAPHORE lock) {
    if (lock != nullptr) EngReleaseSemaphore(lock);
}

void ReadJobDate(ENG_TIME_FIELDS* now) { EngQueryLocalTime(now); }

uint32_t JobIdTimeValue() {
    constexpr uint32_t kMsPerDay = 24u * 60u * 60u * 1000u;
    ENG_TIME_FIELDS now{};
    EngQueryLocalTime(&now);
    // At 23:59:59.999 this gives 86399999, the largest valid value. The arithmetic is unsigned, so
    // oversized fields wrap harmlessly before the reduction below.
    uint32_t ms = ((now.usHour * 60u + now.usMinute) * 60u + now.usSecond) * 1000u + now.usMilliseconds;
    // A clock that reports impossible fields must still give an eight-digit field.
    if (ms >= kMsPerDay) ms %= kMsPerDay;
    return ms;
}

// The engine reports no computer name; the job identifier takes the device mode's.
BOOL ReadComputerName(WCHAR* buffer, DWORD chars) {
    // Leaves an empty string for a caller that reads the buffer despite FALSE.
    if (buffer != nullptr && chars > 0) buffer[0] = 0;
    return FALSE;
}

void UnicodeToAnsiN(char* out, ULONG maxBytes, ULONG* written, const WCHAR* in, ULONG inBytes) {
    EngUnicodeToMultiByteN(out, maxBytes, written, const_cast<LPWSTR>(in), inBytes);
}

USHORT AnsiCodePage() {
    USHORT oem = 0;
    USHORT ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    return ansi;
}

LONG MulDivide(LONG a, LONG b, LONG c) { return EngMulDiv(a, b, c); }
