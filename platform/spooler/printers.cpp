// Printers: opening and closing them, their PRINTER_INFO_2 and DRIVER_INFO_2, and the
// test controls that install and remove them.
#include <cstring>
#include <map>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/service.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"

namespace standin::spooler {
namespace {

constexpr const char16_t* kEnvironment = u"Windows NT x86";

// The handle's printer, or null with ERROR_INVALID_HANDLE (also for the server's handle
// and for a printer removed since it was opened).
bool PrinterOfHandle(HANDLE handle, PrinterRecord* record) {
    PrinterHandle* live = FindHandle(handle);
    if (live == nullptr || live->printer.empty() || !LoadPrinter(live->printer, record)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// The last step of every query that fills a caller's buffer: report the size, and fail
// with 122 when there is no buffer or it is too small.
bool FitsCallerBuffer(size_t size, LPBYTE buffer, DWORD bufferSize, LPDWORD needed) {
    if (size > 0xFFFFFFFFu) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    *needed = static_cast<DWORD>(size);
    if (buffer == nullptr || bufferSize < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    return true;
}

// Lays out PRINTER_INFO_2W, the device mode and the strings; measures when buffer is null.
size_t LayOutPrinterInfo2(const PrinterRecord& printer, BYTE* buffer) {
    BufferLayout layout(buffer);
    PRINTER_INFO_2W info{};
    BYTE* record = layout.Place(sizeof(info), alignof(PRINTER_INFO_2W));
    if (!printer.devMode.empty()) {
        BYTE* devMode = layout.Place(printer.devMode.size(), alignof(DEVMODEW));
        if (devMode != nullptr) {
            std::memcpy(devMode, printer.devMode.data(), printer.devMode.size());
            info.pDevMode = reinterpret_cast<DEVMODEW*>(devMode);
        }
    }
    info.pPrinterName = layout.String(printer.name);
    info.pShareName = layout.String(u"");
    info.pPortName = layout.String(printer.port);
    info.pDriverName = layout.String(printer.driverName);
    info.pComment = layout.String(u"");
    info.pLocation = layout.String(u"");
    info.pSepFile = layout.String(u"");
    info.pPrintProcessor = layout.String(u"WinPrint");
    info.pDatatype = layout.String(u"RAW");
    info.pParameters = layout.String(u"");
    info.Attributes = printer.attributes;
    info.Priority = 1;
    if (record != nullptr) std::memcpy(record, &info, sizeof(info));
    return layout.used();
}

// Lays out DRIVER_INFO_2W and its strings; measures when buffer is null.
size_t LayOutDriverInfo2(const PrinterRecord& printer, BYTE* buffer) {
    BufferLayout layout(buffer);
    DRIVER_INFO_2W info{};
    BYTE* record = layout.Place(sizeof(info), alignof(DRIVER_INFO_2W));
    info.cVersion = 2;
    info.pName = layout.String(printer.driverName);
    info.pEnvironment = layout.String(kEnvironment);
    info.pDriverPath = layout.String(printer.driverPath);
    info.pDataFile = layout.String(printer.dataFile);
    info.pConfigFile = layout.String(printer.configFile);
    if (record != nullptr) std::memcpy(record, &info, sizeof(info));
    return layout.used();
}

// Help files of the installed drivers by printer (test control; none by default).
std::map<std::u16string, std::u16string>& HelpFiles() {
    static std::map<std::u16string, std::u16string> files;
    return files;
}

// Lays out DRIVER_INFO_3W and its strings; measures when buffer is null. The driver
// depends on no other file and has no monitor.
size_t LayOutDriverInfo3(const PrinterRecord& printer, BYTE* buffer) {
    BufferLayout layout(buffer);
    DRIVER_INFO_3W info{};
    BYTE* record = layout.Place(sizeof(info), alignof(DRIVER_INFO_3W));
    info.cVersion = 2;
    info.pName = layout.String(printer.driverName);
    info.pEnvironment = layout.String(kEnvironment);
    info.pDriverPath = layout.String(printer.driverPath);
    info.pDataFile = layout.String(printer.dataFile);
    info.pConfigFile = layout.String(printer.configFile);
    const auto help = HelpFiles().find(printer.name);
    info.pHelpFile = layout.String(help == HelpFiles().end() ? std::u16string() : help->second);
    info.pDependentFiles = layout.String(std::u16string(1, u'\0'));
    info.pMonitorName = layout.String(u"");
    info.pDefaultDataType = layout.String(u"RAW");
    if (record != nullptr) std::memcpy(record, &info, sizeof(info));
    return layout.used();
}

}  // namespace

// Sets the help file that the printer's DRIVER_INFO_3 names (empty: none).
QEL_SPOOL_TESTING_API void SetDriverHelpFile(const std::u16string& printer, const std::u16string& helpFile) {
    std::lock_guard guard(SpoolerLock());
    HelpFiles()[printer] = helpFile;
}

// Reads one printer record from the store.
bool LoadPrinter(const std::u16string& name, PrinterRecord* out) {
    std::lock_guard guard(SpoolerLock());
    Statement query(
        "SELECT name, port, driver_name, driver_path, data_file, config_file, dev_mode, attributes,"
        " may_administer FROM printers WHERE name = ?");
    query.Bind(1, name);
    if (query.Step() != SQLITE_ROW) return false;
    out->name = query.Text(0);
    out->port = query.Text(1);
    out->driverName = query.Text(2);
    out->driverPath = query.Text(3);
    out->dataFile = query.Text(4);
    out->configFile = query.Text(5);
    out->devMode = query.Blob(6);
    out->attributes = static_cast<DWORD>(query.Integer(7));
    out->mayAdminister = query.Integer(8) != 0;
    return true;
}

// ---- test controls ---------------------------------------------------------------------

// Installs a printer, replacing one of the same name with its data and port.
QEL_SPOOL_TESTING_API bool AddPrinter(const PrinterSetup& setup) {
    std::lock_guard guard(SpoolerLock());
    if (setup.name.empty()) return false;
    Transaction transaction;
    if (!transaction.ok()) return false;
    Statement clearData("DELETE FROM printer_data WHERE printer = ?");
    clearData.Bind(1, setup.name);
    Statement clearPrinter("DELETE FROM printers WHERE name = ?");
    clearPrinter.Bind(1, setup.name);
    Statement insert(
        "INSERT INTO printers (name, port, driver_name, driver_path, data_file, config_file, dev_mode,"
        " attributes, may_administer) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, setup.name)
        .Bind(2, setup.port)
        .Bind(3, setup.driverName)
        .Bind(4, setup.driverPath)
        .Bind(5, setup.dataFile)
        .Bind(6, setup.configFile)
        .BindBlob(7, setup.devMode.data(), setup.devMode.size())
        .Bind(8, static_cast<long long>(setup.attributes))
        .Bind(9, setup.mayAdminister ? 1LL : 0LL);
    if (!clearData.Run() || !clearPrinter.Run() || !insert.Run() || !transaction.Commit()) return false;
    ClearPort(setup.name);
    LimitNextWrite(setup.name, -1);
    InstallDriverFile(setup.driverPath);
    return true;
}

// Removes a printer with its data and port.
QEL_SPOOL_TESTING_API bool RemovePrinter(const std::u16string& name) {
    std::lock_guard guard(SpoolerLock());
    Transaction transaction;
    if (!transaction.ok()) return false;
    Statement clearData("DELETE FROM printer_data WHERE printer = ?");
    clearData.Bind(1, name);
    Statement clearPrinter("DELETE FROM printers WHERE name = ?");
    clearPrinter.Bind(1, name);
    if (!clearData.Run() || !clearPrinter.Run()) return false;
    if (sqlite3_changes(Store()) == 0) return false;
    if (!transaction.Commit()) return false;
    ClearPort(name);
    return true;
}

// Grants or takes away the caller's right to change the printer.
QEL_SPOOL_TESTING_API void SetMayAdminister(const std::u16string& name, bool may) {
    std::lock_guard guard(SpoolerLock());
    Statement update("UPDATE printers SET may_administer = ? WHERE name = ?");
    update.Bind(1, may ? 1LL : 0LL).Bind(2, name);
    update.Run();
}

// ---- queries without fault points -------------------------------------------------------

namespace service {

// PRINTER_INFO_2W of the handle's printer, with its device mode, in the caller's buffer.
QEL_SPOOL_SERVICE_API BOOL GetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize,
                                      LPDWORD needed) {
    std::lock_guard guard(SpoolerLock());
    PrinterRecord record;
    if (!PrinterOfHandle(printer, &record)) return FALSE;
    if (needed == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!FitsCallerBuffer(LayOutPrinterInfo2(record, nullptr), buffer, bufferSize, needed)) return FALSE;
    LayOutPrinterInfo2(record, buffer);
    return TRUE;
}

// DRIVER_INFO_2W of the handle's printer in the caller's buffer.
QEL_SPOOL_SERVICE_API BOOL GetPrinterDriver(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer,
                                            DWORD bufferSize, LPDWORD needed) {
    std::lock_guard guard(SpoolerLock());
    PrinterRecord record;
    if (!PrinterOfHandle(printer, &record)) return FALSE;
    if (needed == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The driver is installed for one environment; null names the caller's own.
    if (environment != nullptr && std::u16string(environment) != kEnvironment) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    if (level != 2 && level != 3) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    const auto layOut = level == 2 ? LayOutDriverInfo2 : LayOutDriverInfo3;
    if (!FitsCallerBuffer(layOut(record, nullptr), buffer, bufferSize, needed)) return FALSE;
    layOut(record, buffer);
    return TRUE;
}

}  // namespace service
}  // namespace standin::spooler

using namespace standin::spooler;

// ---- the spooler's calls ------------------------------------------------------------------

// Opens a printer (or, without a name, the server) with the access asked for.
QEL_SPOOL_API BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
    std::lock_guard guard(SpoolerLock());
    if (printer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = nullptr;
    const DWORD access = defaults == nullptr ? PRINTER_ACCESS_USE : defaults->DesiredAccess;
    const bool administer = (access & PRINTER_ACCESS_ADMINISTER) != 0;
    // No name opens the server, whose handle serves the form calls.
    if (printerName == nullptr || *printerName == 0) {
        *printer = NewHandle(u"", administer);
        return TRUE;
    }
    PrinterRecord record;
    if (!LoadPrinter(printerName, &record)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    if (administer && !record.mayAdminister) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *printer = NewHandle(record.name, administer);
    return TRUE;
}

// Releases a handle of OpenPrinterW.
QEL_SPOOL_API BOOL ClosePrinter(HANDLE printer) {
    if (!DeleteHandle(printer)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// GetPrinter with its fault point.
QEL_SPOOL_API BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize, LPDWORD needed) {
    if (standin::ShouldFail(standin::Service::GetPrinter)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return service::GetPrinter(printer, level, buffer, bufferSize, needed);
}

// The drivers' folder of this server; other servers are not reachable.
QEL_SPOOL_API BOOL GetPrinterDriverDirectoryW(LPWSTR serverName, LPWSTR environment, DWORD level, LPBYTE buffer,
                                              DWORD bufferSize, LPDWORD needed) {
    if (standin::ShouldFail(standin::Service::GetPrinterDriverDirectory)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (needed == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (serverName != nullptr && serverName[0] != 0) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (environment != nullptr && std::u16string(environment) != kEnvironment) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    WCHAR system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const std::u16string folder = std::u16string(system, length) + u"\\spool\\drivers\\w32x86";
    const size_t bytes = (folder.size() + 1) * sizeof(WCHAR);
    if (!FitsCallerBuffer(bytes, buffer, bufferSize, needed)) return FALSE;
    std::memcpy(buffer, folder.c_str(), bytes);
    return TRUE;
}

// GetPrinterDriver with its fault point.
QEL_SPOOL_API BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer,
                                     DWORD bufferSize, LPDWORD needed) {
    if (standin::ShouldFail(standin::Service::GetPrinterDriver)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return service::GetPrinterDriver(printer, environment, level, buffer, bufferSize, needed);
}
