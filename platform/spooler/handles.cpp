// Printer handles: each OpenPrinterW gives a new record that the other calls look up, so
// a stale or foreign handle is refused instead of followed.
#include <set>

#include "platform/spooler/internal.h"

namespace standin::spooler {
namespace {

constexpr DWORD kHandleSignature = 0x4C4F5053;  // "SPOL"

// Every handle record not yet closed.
std::set<PrinterHandle*>& LiveHandles() {
    static std::set<PrinterHandle*> handles;
    return handles;
}

}  // namespace

// The live handle record, or null.
PrinterHandle* FindHandle(void* handle) {
    std::lock_guard guard(SpoolerLock());
    auto* candidate = static_cast<PrinterHandle*>(handle);
    if (LiveHandles().count(candidate) == 0) return nullptr;
    return candidate->signature == kHandleSignature ? candidate : nullptr;
}

// Makes a handle record.
PrinterHandle* NewHandle(const std::u16string& printer, bool administer) {
    std::lock_guard guard(SpoolerLock());
    auto* handle = new PrinterHandle{kHandleSignature, printer, administer};
    LiveHandles().insert(handle);
    return handle;
}

// Ends a handle record; false for one that is not live.
bool DeleteHandle(void* handle) {
    std::lock_guard guard(SpoolerLock());
    PrinterHandle* live = FindHandle(handle);
    if (live == nullptr) return false;
    LiveHandles().erase(live);
    live->signature = 0;
    delete live;
    return true;
}

}  // namespace standin::spooler
