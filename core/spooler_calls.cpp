// The spooler queries that both flavours share: the size query, the allocation and the
// real query of a printer's records.
#include "core/spooler_calls.h"

#include "core/services.h"

namespace {

using BufferQuery = BOOL (*)(HANDLE, DWORD, BYTE*, DWORD, DWORD*);

// Runs a query twice: a size probe that must fail with 122, then into a block of that
// size, which the real query must fill exactly.
void* QueryIntoBlock(BufferQuery query, HANDLE hPrinter, DWORD level, DWORD* size) {
    DWORD needed = 0;
    if (query(hPrinter, level, nullptr, 0, &needed)) return nullptr;
    if (CoreLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
    void* block = AllocCoreBlock(needed);
    if (block == nullptr) return nullptr;
    DWORD again = 0;
    if (!query(hPrinter, level, static_cast<BYTE*>(block), needed, &again) || again != needed) {
        FreeCoreBlock(block);
        return nullptr;
    }
    if (size != nullptr) *size = needed;
    return block;
}

}  // namespace

// PRINTER_INFO_n of the printer in a block of the core's allocator, or null.
void* GetPrinterInfo(HANDLE hPrinter, DWORD level, DWORD* size) {
    return QueryIntoBlock(CoreGetPrinter, hPrinter, level, size);
}

// DRIVER_INFO_n of the printer's driver for the current environment, or null.
void* GetPrinterDriverInfo(HANDLE hPrinter, DWORD level) {
    return QueryIntoBlock(CoreGetPrinterDriver, hPrinter, level, nullptr);
}
