// The rendering code's services in the user-mode NT 3.51 library: a private Win32 heap per
// device record, local memory for the library's own tables, the spooler's WritePrinter,
// the Win32 resource calls, critical sections, the system clock and the tick count.
#include <cstring>

#include "core/model_loader_nt351.h"
#include "platform/base/winbase.h"
#include "platform/spooler/winspool.h"
#include "render/pdev.h"
#include "render/services.h"

namespace {
constexpr uint64_t kLargestBlock = 0xFFFFFFFFu;
// Each record's heap is used by one thread at a time, so it needs no serialisation.
constexpr DWORD kHeapNoSerialize = 0x00000001;
constexpr SIZE_T kRecordHeapStart = 20480;

HMODULE g_libraryModule = nullptr;

HANDLE RecordHeap(const PrinterPdev* pdev) {
    return pdev != nullptr && pdev->pPool != nullptr ? pdev->pPool->hHeap : nullptr;
}
}  // namespace

void SetLibraryModule(HMODULE module) { g_libraryModule = module; }

HMODULE LibraryModule() { return g_libraryModule; }

void* AllocRecordMem(const PrinterPdev* pdev, uint64_t bytes, bool zeroed) {
    if (bytes > kLargestBlock) return nullptr;
    HANDLE heap = RecordHeap(pdev);
    if (heap == nullptr) return LocalAlloc(zeroed ? LPTR : LMEM_FIXED, static_cast<SIZE_T>(bytes));
    return HeapAlloc(heap, zeroed ? HEAP_ZERO_MEMORY : 0, static_cast<SIZE_T>(bytes));
}

void FreeRecordMem(const PrinterPdev* pdev, void* block) {
    if (block == nullptr) return;
    HANDLE heap = RecordHeap(pdev);
    if (heap == nullptr) {
        LocalFree(block);
        return;
    }
    HeapFree(heap, 0, block);
}

void* AllocWorkArea(const PrinterPdev* pdev, uint64_t bytes) { return AllocRecordMem(pdev, bytes, false); }

void FreeWorkArea(const PrinterPdev* pdev, void* area) { FreeRecordMem(pdev, area); }

// The heap holds the pool's head, so destroying it releases the head with the rest.
BlockPool* CreateBlockPool() {
    HANDLE heap = HeapCreate(kHeapNoSerialize, kRecordHeapStart, 0);
    if (heap == nullptr) return nullptr;
    auto* pool = static_cast<BlockPool*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(BlockPool)));
    if (pool == nullptr) {
        HeapDestroy(heap);
        return nullptr;
    }
    pool->hHeap = heap;
    return pool;
}

void* PoolAlloc(BlockPool* pool, uint32_t bytes) {
    if (pool == nullptr || bytes == 0) return nullptr;
    return HeapAlloc(pool->hHeap, HEAP_ZERO_MEMORY, bytes);
}

void PoolFree(BlockPool* pool, void* payload) {
    if (pool == nullptr || payload == nullptr) return;
    HeapFree(pool->hHeap, 0, payload);
}

void FreeBlockPool(BlockPool* pool) {
    if (pool != nullptr) HeapDestroy(pool->hHeap);
}

void* AllocDriverMem(uint64_t bytes, ULONG) {
    if (bytes > kLargestBlock) return nullptr;
    return LocalAlloc(LPTR, static_cast<SIZE_T>(bytes));
}

void FreeDriverMem(void* block) {
    if (block != nullptr) LocalFree(block);
}

BOOL WriteToSpooler(const PrinterPdev* pdev, const void* bytes, DWORD count, DWORD* written) {
    return WritePrinter(pdev->hPrinter, const_cast<void*>(bytes), count, written);
}

// A resource looked up without being kept: given back at once, since the bytes stay
// mapped with the module.
const void* FindModuleResource(HANDLE module, int id, int type, ULONG* size) {
    HANDLE resource = nullptr;
    const void* bytes = LoadModuleResource(module, id, type, size, &resource);
    ReleaseModuleResource(resource);
    return bytes;
}

// The module handle comes from the entry routine; a host that skipped it is answered
// from the printer's driver path, once for the process.
HANDLE LoadDriverModule(HDEV, HANDLE printer) {
    if (g_libraryModule != nullptr) return g_libraryModule;
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed < sizeof(DRIVER_INFO_2W)) return nullptr;
    auto* info = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
    if (info == nullptr) return nullptr;
    HMODULE module = nullptr;
    if (GetPrinterDriverW(printer, nullptr, 2, info, needed, &needed)) {
        const auto* driver = reinterpret_cast<const DRIVER_INFO_2W*>(info);
        if (driver->pDriverPath != nullptr) module = GetModuleHandleW(driver->pDriverPath);
    }
    LocalFree(info);
    g_libraryModule = module;
    return module;
}

// The handle is the library's own and is not counted.
void FreeDriverModule(HANDLE) {}

const void* LoadModuleResource(HANDLE module, int id, int type, ULONG* size, HANDLE* resource) {
    *resource = nullptr;
    if (size != nullptr) *size = 0;
    auto* self = static_cast<HMODULE>(module);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(self, found);
    if (loaded == nullptr) return nullptr;
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) {
        FreeResource(loaded);
        return nullptr;
    }
    if (size != nullptr) *size = SizeofResource(self, found);
    *resource = loaded;
    return bytes;
}

void ReleaseModuleResource(HANDLE resource) {
    if (resource != nullptr) FreeResource(resource);
}

// This engine hands the model description file's name where the other passes its device;
// the reader serialises itself under the module lock.
ModelData* ReadRecordModel(PrinterPdev* pdev, HDEV hdev) {
    const auto* name = reinterpret_cast<const WCHAR*>(hdev);
    if (name == nullptr) return nullptr;
    size_t chars = 0;
    while (name[chars] != 0) ++chars;
    pdev->pwszModelFile = static_cast<WCHAR*>(AllocRecordMem(pdev, (chars + 1) * sizeof(WCHAR), true));
    if (pdev->pwszModelFile == nullptr) return nullptr;
    std::memcpy(pdev->pwszModelFile, name, chars * sizeof(WCHAR));
    return ReadModelDescription(pdev->pwszModelFile);
}

BOOL MarkBandingSurface(HBITMAP) { return TRUE; }

HSEMAPHORE CreateDriverLock() {
    auto* section = static_cast<CRITICAL_SECTION*>(LocalAlloc(LPTR, sizeof(CRITICAL_SECTION)));
    if (section != nullptr) InitializeCriticalSection(section);
    return section;
}

void DeleteDriverLock(HSEMAPHORE lock) {
    if (lock == nullptr) return;
    DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
    LocalFree(lock);
}

void AcquireDriverLock(HSEMAPHORE lock) {
    if (lock != nullptr) EnterCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
}

void ReleaseDriverLock(HSEMAPHORE lock) {
    if (lock != nullptr) LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
}

void ReadJobDate(ENG_TIME_FIELDS* now) {
    SYSTEMTIME time{};
    GetSystemTime(&time);
    *now = ENG_TIME_FIELDS{};
    now->usYear = time.wYear;
    now->usMonth = time.wMonth;
    now->usDay = time.wDay;
    now->usHour = time.wHour;
    now->usMinute = time.wMinute;
    now->usSecond = time.wSecond;
    now->usMilliseconds = time.wMilliseconds;
    now->usWeekday = time.wDayOfWeek;
}

uint32_t JobIdTimeValue() { return GetTickCount(); }

BOOL ReadComputerName(WCHAR* buffer, DWORD chars) {
    if (buffer == nullptr || chars == 0) return FALSE;
    buffer[0] = 0;
    DWORD size = chars;
    if (!GetComputerNameW(buffer, &size)) {
        buffer[0] = 0;
        return FALSE;
    }
    return TRUE;
}

void UnicodeToAnsiN(char* out, ULONG maxBytes, ULONG* written, const WCHAR* in, ULONG inBytes) {
    RtlUnicodeToMultiByteN(out, maxBytes, written, in, inBytes);
}

USHORT AnsiCodePage() { return static_cast<USHORT>(GetACP()); }

// Rounded to nearest with halves away from zero, as the engine's EngMulDiv.
LONG MulDivide(LONG a, LONG b, LONG c) {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
    const uint64_t divisor = c < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
    // |a * b| < 2^62, so twice it plus the divisor still fits.
    const uint64_t rounded = (magnitude * 2 + divisor) / (divisor * 2);
    const bool negative = (product < 0) != (c < 0);
    if (rounded > (negative ? uint64_t{1} << 31 : uint64_t{INT32_MAX})) return -1;
    return negative ? static_cast<LONG>(0 - static_cast<int64_t>(rounded)) : static_cast<LONG>(rounded);
}
