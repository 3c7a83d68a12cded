// The core's spooler queries over the graphics engine, for the kernel-mode library.
#include "core/spooler_calls.h"
#include "platform/engine/winddi.h"

// PRINTER_INFO_n into a caller's buffer.
BOOL CoreGetPrinter(HANDLE hPrinter, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    return EngGetPrinter(hPrinter, level, buffer, size, needed);
}

// DRIVER_INFO_n of the printer's driver for the current environment into a caller's buffer.
BOOL CoreGetPrinterDriver(HANDLE hPrinter, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    return EngGetPrinterDriver(hPrinter, nullptr, level, buffer, size, needed);
}

// Level-1 form enumeration through the engine.
BOOL CoreEnumForms(HANDLE hPrinter, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    return EngEnumForms(hPrinter, 1, buffer, size, needed, returned);
}

// One printer data value through the engine; returns its error code.
DWORD CoreGetPrinterData(HANDLE hPrinter, const WCHAR* name, DWORD* type, BYTE* data, DWORD size,
                         DWORD* needed) {
    return EngGetPrinterData(hPrinter, const_cast<LPWSTR>(name), type, data, size, needed);
}

// The kernel-mode library never writes printer data.
DWORD CoreSetPrinterData(HANDLE, const WCHAR*, DWORD, const BYTE*, DWORD) {
    return ERROR_NOT_SUPPORTED;
}
