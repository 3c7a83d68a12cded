// The engine's printer output: bytes for the printer's port go through the spooler.
#include "platform/base/testing.h"
#include "platform/engine/winddi.h"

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
