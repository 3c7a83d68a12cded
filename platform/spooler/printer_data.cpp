// Printer data: the named values under each printer's data key, read with
// GetPrinterDataW and written with SetPrinterDataW. Names compare as registry value names
// do (ignoring ASCII case). Each write is one transaction: the value and the printer's
// change counter move together or not at all.
#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/service.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"

namespace standin::spooler {
namespace {

// The value names of the SetPrinterDataW calls, in order.
std::vector<std::u16string>& WriteLog() {
    static std::vector<std::u16string> log;
    return log;
}

// The printer that a handle names, or empty with the call's error code.
DWORD PrinterNameOfHandle(HANDLE handle, std::u16string* printer, bool* administer) {
    PrinterHandle* live = FindHandle(handle);
    if (live == nullptr || live->printer.empty()) return ERROR_INVALID_HANDLE;
    *printer = live->printer;
    *administer = live->administer;
    return ERROR_SUCCESS;
}

// Reads one stored value; false when absent.
bool LoadValue(const std::u16string& printer, const std::u16string& name, StoredValue* value) {
    Statement query("SELECT type, data FROM printer_data WHERE printer = ? AND name = ?");
    query.Bind(1, printer).Bind(2, name);
    if (query.Step() != SQLITE_ROW) return false;
    value->found = true;
    value->type = static_cast<DWORD>(query.Integer(0));
    value->data = query.Blob(1);
    return true;
}

// Stores one value of an existing printer as one transaction; false leaves the old value.
bool StoreValue(const std::u16string& printer, const std::u16string& name, DWORD type, const BYTE* data,
                size_t size) {
    Transaction transaction;
    if (!transaction.ok()) return false;
    Statement upsert(
        "INSERT INTO printer_data (printer, name, type, data) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (printer, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.Bind(1, printer).Bind(2, name).Bind(3, static_cast<long long>(type)).BindBlob(4, data, size);
    if (!upsert.Run()) return false;
    // A test may stop the write here, as a crash between the two statements would.
    if (TakeMidwayFailure()) return false;
    Statement touch("UPDATE printers SET change_id = change_id + 1 WHERE name = ?");
    touch.Bind(1, printer);
    if (!touch.Run() || sqlite3_changes(Store()) != 1) return false;
    return transaction.Commit();
}

// True for the registry types that printer data may hold.
bool IsStoredType(DWORD type) {
    constexpr DWORD kTypes[] = {REG_NONE, REG_SZ, REG_BINARY, REG_DWORD};
    for (DWORD known : kTypes)
        if (known == type) return true;
    return false;
}

}  // namespace

// ---- test controls ---------------------------------------------------------------------

// A value as stored, without a call of the spooler.
QEL_SPOOL_TESTING_API StoredValue ReadValue(const std::u16string& printer, const std::u16string& value) {
    std::lock_guard guard(SpoolerLock());
    StoredValue stored;
    LoadValue(printer, value, &stored);
    return stored;
}

// Stores a value without a call of the spooler (not logged, no access check).
QEL_SPOOL_TESTING_API bool WriteValue(const std::u16string& printer, const std::u16string& value, DWORD type,
                                      const std::vector<BYTE>& data) {
    std::lock_guard guard(SpoolerLock());
    return StoreValue(printer, value, type, data.data(), data.size());
}

// Removes a stored value; false when there was none.
QEL_SPOOL_TESTING_API bool DeleteValue(const std::u16string& printer, const std::u16string& value) {
    std::lock_guard guard(SpoolerLock());
    Statement remove("DELETE FROM printer_data WHERE printer = ? AND name = ?");
    remove.Bind(1, printer).Bind(2, value);
    return remove.Run() && sqlite3_changes(Store()) == 1;
}

// The value names of the SetPrinterDataW calls since the log was cleared.
QEL_SPOOL_TESTING_API std::vector<std::u16string> PrinterDataWrites() {
    std::lock_guard guard(SpoolerLock());
    return WriteLog();
}

// Empties the log of SetPrinterDataW calls.
QEL_SPOOL_TESTING_API void ClearCallLog() {
    std::lock_guard guard(SpoolerLock());
    WriteLog().clear();
}

// ---- queries without fault points -------------------------------------------------------

namespace service {

// Reads a value of the handle's printer; a short or missing buffer reports the size.
QEL_SPOOL_SERVICE_API DWORD GetPrinterData(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data,
                                           DWORD size, LPDWORD needed) {
    std::lock_guard guard(SpoolerLock());
    if (needed != nullptr) *needed = 0;
    std::u16string name;
    bool administer = false;
    if (DWORD error = PrinterNameOfHandle(printer, &name, &administer); error != ERROR_SUCCESS) return error;
    if (valueName == nullptr || needed == nullptr) return ERROR_INVALID_PARAMETER;
    StoredValue value;
    if (!LoadValue(name, valueName, &value)) return ERROR_FILE_NOT_FOUND;
    if (type != nullptr) *type = value.type;
    *needed = static_cast<DWORD>(value.data.size());
    if (data == nullptr || size < value.data.size()) return ERROR_MORE_DATA;
    if (!value.data.empty()) std::memcpy(data, value.data.data(), value.data.size());
    return ERROR_SUCCESS;
}

}  // namespace service
}  // namespace standin::spooler

using namespace standin::spooler;

// GetPrinterData with its fault point.
QEL_SPOOL_API DWORD GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                                    LPDWORD needed) {
    if (standin::ShouldFail(standin::Service::GetPrinterData)) {
        if (needed != nullptr) *needed = 0;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return service::GetPrinterData(printer, valueName, type, data, size, needed);
}

// Writes a value of the handle's printer, logged by name, all or nothing.
QEL_SPOOL_API DWORD SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD size) {
    std::lock_guard guard(SpoolerLock());
    if (valueName != nullptr) WriteLog().push_back(valueName);
    if (standin::ShouldFail(standin::Service::SetPrinterData)) return ERROR_NOT_ENOUGH_MEMORY;
    std::u16string name;
    bool administer = false;
    if (DWORD error = PrinterNameOfHandle(printer, &name, &administer); error != ERROR_SUCCESS) return error;
    if (valueName == nullptr || (data == nullptr && size > 0)) return ERROR_INVALID_PARAMETER;
    if (!IsStoredType(type) || (type == REG_DWORD && size != sizeof(DWORD))) return ERROR_INVALID_PARAMETER;
    // Changing a printer needs a handle opened to administer it, and the right still held.
    PrinterRecord record;
    if (!LoadPrinter(name, &record)) return ERROR_INVALID_HANDLE;
    if (!administer || !record.mayAdminister) return ERROR_ACCESS_DENIED;
    if (!StoreValue(name, valueName, type, data, size)) return ERROR_WRITE_FAULT;
    return ERROR_SUCCESS;
}
