// The core's spooler queries over the Win32 spooler services.
#include "core/spooler_calls.h"
#include "platform/base/winbase.h"

// PRINTER_INFO_n into a caller's buffer.
BOOL CoreGetPrinter(HANDLE hPrinter, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterW(hPrinter, level, buffer, size, needed);
}

// DRIVER_INFO_n of the printer's driver for the current environment into a caller's buffer.
BOOL CoreGetPrinterDriver(HANDLE hPrinter, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterDriverW(hPrinter, nullptr, level, buffer, size, needed);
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
