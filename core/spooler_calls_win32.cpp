// The core's spooler queries over the Win32 spooler services.
#include "core/services.h"
#include "core/spooler_calls.h"
#include "platform/base/winbase.h"

namespace {

// Runs a query twice: a size probe that must fail with 122, then into a block of that size.
template <typename Query>
void* QueryIntoBlock(Query query) {
    DWORD needed = 0;
    if (query(nullptr, 0, &needed)) return nullptr;
    if (CoreLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
    void* block = AllocCoreBlock(needed);
    if (block == nullptr) return nullptr;
    DWORD again = 0;
    if (!query(static_cast<BYTE*>(block), needed, &again)) {
        FreeCoreBlock(block);
        return nullptr;
    }
    return block;
}

}  // namespace

// PRINTER_INFO_n of the printer in a block of the core's allocator, or null.
void* GetPrinterInfo(HANDLE hPrinter, DWORD level) {
    return QueryIntoBlock([&](BYTE* buffer, DWORD size, DWORD* needed) {
        return GetPrinterW(hPrinter, level, buffer, size, needed);
    });
}

// DRIVER_INFO_n of the printer's driver for the current environment, or null.
void* GetPrinterDriverInfo(HANDLE hPrinter, DWORD level) {
    return QueryIntoBlock([&](BYTE* buffer, DWORD size, DWORD* needed) {
        return GetPrinterDriverW(hPrinter, nullptr, level, buffer, size, needed);
    });
}

// Level-1 form enumeration through the spooler.
BOOL CoreEnumForms(HANDLE hPrinter, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    return EnumFormsW(hPrinter, 1, buffer, size, needed, returned);
}

// One printer data value through the spooler; returns its error code.
DWORD CoreGetPrinterData(HANDLE hPrinter, const WCHAR* name, DWORD* type, BYTE* data, DWORD size,
                         DWORD* needed) {
    return GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), type, data, size, needed);
}

// Writes one printer data value through the spooler; returns its error code.
DWORD CoreSetPrinterData(HANDLE hPrinter, const WCHAR* name, DWORD type, const BYTE* data, DWORD size) {
    return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), type, const_cast<LPBYTE>(data), size);
}

// The last error that the spooler set.
DWORD CoreLastError() { return GetLastError(); }
