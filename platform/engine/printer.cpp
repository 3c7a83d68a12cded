// The engine's view of the spooler: the same printer handle and store, with fault
// points of the engine's own; bytes for the printer's port go through it too.
#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "platform/spooler/service.h"

namespace service = standin::spooler::service;

// The spooler's GetPrinterW for the engine.
QEL_ENG_API BOOL EngGetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize, LPDWORD needed) {
    if (standin::ShouldFail(standin::Service::EngGetPrinter)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return service::GetPrinter(printer, level, buffer, bufferSize, needed);
}

// The spooler's GetPrinterDriverW for the engine.
QEL_ENG_API BOOL EngGetPrinterDriver(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer,
                                     DWORD bufferSize, LPDWORD needed) {
    if (standin::ShouldFail(standin::Service::EngGetPrinterDriver)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return service::GetPrinterDriver(printer, environment, level, buffer, bufferSize, needed);
}

// The spooler's EnumFormsW for the engine.
QEL_ENG_API BOOL EngEnumForms(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize, LPDWORD needed,
                              LPDWORD returned) {
    if (standin::ShouldFail(standin::Service::EngEnumForms)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return service::EnumForms(printer, level, buffer, bufferSize, needed, returned);
}

// The spooler's GetPrinterDataW for the engine.
QEL_ENG_API DWORD EngGetPrinterData(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                                    LPDWORD needed) {
    if (standin::ShouldFail(standin::Service::EngGetPrinterData)) {
        if (needed != nullptr) *needed = 0;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // The engine's call also leaves its result as the last error.
    const DWORD result = service::GetPrinterData(printer, valueName, type, data, size, needed);
    if (result != ERROR_SUCCESS) SetLastError(result);
    return result;
}

// Writes to the printer's port; the count written may be short of the request.
BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    if (pcWritten != nullptr) *pcWritten = 0;
    if (standin::ShouldFail(standin::Service::EngWritePrinter)) {
        EngSetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    DWORD written = 0;
    // The spooler's failure leaves its own last error, which is the engine's too.
    if (!WritePrinter(hPrinter, pBuf, cbBuf, &written)) return FALSE;
    if (pcWritten != nullptr) *pcWritten = written;
    return TRUE;
}
