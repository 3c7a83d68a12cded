// Printer ports: what WritePrinter (and the engine's EngWritePrinter) sends is captured
// per printer in memory, where a test or the job runner reads it back. A test can make the
// next write short, as a port that accepts fewer bytes than it was given.
#include <map>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/service.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"

namespace standin::spooler {
namespace {

// What each printer's port received, by printer name.
std::map<std::u16string, std::vector<BYTE>>& PortCaptures() {
    static std::map<std::u16string, std::vector<BYTE>> captures;
    return captures;
}

// The cap of the next write, by printer name.
std::map<std::u16string, long>& WriteLimits() {
    static std::map<std::u16string, long> limits;
    return limits;
}

}  // namespace

// Everything the printer's port received.
QEL_SPOOL_TESTING_API std::vector<BYTE> PortBytes(const std::u16string& printer) {
    std::lock_guard guard(SpoolerLock());
    auto found = PortCaptures().find(printer);
    return found == PortCaptures().end() ? std::vector<BYTE>() : found->second;
}

// Forgets what the printer's port received.
QEL_SPOOL_TESTING_API void ClearPort(const std::u16string& printer) {
    std::lock_guard guard(SpoolerLock());
    PortCaptures().erase(printer);
}

// Caps the next write to the printer's port at n bytes; -1 cancels.
QEL_SPOOL_TESTING_API void LimitNextWrite(const std::u16string& printer, long n) {
    std::lock_guard guard(SpoolerLock());
    if (n < 0)
        WriteLimits().erase(printer);
    else
        WriteLimits()[printer] = n;
}

namespace service {

// Appends to the printer's port what the port accepts.
QEL_SPOOL_SERVICE_API BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD written) {
    std::lock_guard guard(SpoolerLock());
    PrinterHandle* live = FindHandle(printer);
    if (live == nullptr || live->printer.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (written == nullptr || (buffer == nullptr && size > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD accepted = size;
    if (auto limit = WriteLimits().find(live->printer); limit != WriteLimits().end()) {
        if (static_cast<unsigned long>(limit->second) < accepted) accepted = static_cast<DWORD>(limit->second);
        WriteLimits().erase(limit);
    }
    std::vector<BYTE>& capture = PortCaptures()[live->printer];
    const BYTE* bytes = static_cast<const BYTE*>(buffer);
    if (accepted > 0) capture.insert(capture.end(), bytes, bytes + accepted);
    *written = accepted;
    return TRUE;
}

}  // namespace service
}  // namespace standin::spooler

using namespace standin::spooler;

// WritePrinter with its fault point.
QEL_SPOOL_API BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD written) {
    if (standin::ShouldFail(standin::Service::WritePrinter)) {
        if (written != nullptr) *written = 0;
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return service::WritePrinter(printer, buffer, size, written);
}
