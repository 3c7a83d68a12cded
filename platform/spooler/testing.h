// Test controls of the spooler stand-in: the printers, their model description,
// device mode, port, forms and printer data, kept in one SQLite database.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

#define QEL_SPOOL_TESTING_API __attribute__((visibility("default")))

namespace standin::spooler {

// Opens the store: a database file, or ":memory:" (the default until this is called is
// $QEL_SPOOLER_DB, else ~/.local/share/qel/spooler.db).
QEL_SPOOL_TESTING_API bool OpenStore(const std::string& databasePath);
QEL_SPOOL_TESTING_API void CloseStore();

struct PrinterSetup {
    std::u16string name;
    std::u16string port = u"FILE:";
    std::u16string driverName = u"Tessaline A3";
    std::u16string driverPath;      // the graphics library, a Windows or Linux path
    std::u16string dataFile;        // the model description, a Windows or Linux path
    std::u16string configFile;      // the user-interface library
    std::vector<BYTE> devMode;      // the printer's default device mode; empty for none
    DWORD attributes = 0x00000040;  // PRINTER_ATTRIBUTE_LOCAL
    bool mayAdminister = true;      // the caller's right to change the printer
};

// Creates (or replaces) a printer with no printer data and an empty port. The form list
// is the server's, shared by every printer: a new store holds the standard forms.
QEL_SPOOL_TESTING_API bool AddPrinter(const PrinterSetup& setup);
QEL_SPOOL_TESTING_API bool RemovePrinter(const std::u16string& name);
QEL_SPOOL_TESTING_API void SetMayAdminister(const std::u16string& name, bool may);
// The help file that GetPrinterDriverW level 3 reports for the printer (empty: none).
QEL_SPOOL_TESTING_API void SetDriverHelpFile(const std::u16string& printer, const std::u16string& helpFile);

// Printer data as stored (type and bytes); found false when absent.
struct StoredValue {
    bool found = false;
    DWORD type = 0;
    std::vector<BYTE> data;
};
QEL_SPOOL_TESTING_API StoredValue ReadValue(const std::u16string& printer, const std::u16string& value);
QEL_SPOOL_TESTING_API bool WriteValue(const std::u16string& printer, const std::u16string& value,
                                      DWORD type, const std::vector<BYTE>& data);
QEL_SPOOL_TESTING_API bool DeleteValue(const std::u16string& printer, const std::u16string& value);

// Every SetPrinterDataW call since the last ClearCallLog, in order, by value name.
QEL_SPOOL_TESTING_API std::vector<std::u16string> PrinterDataWrites();
QEL_SPOOL_TESTING_API void ClearCallLog();

// Everything written to the printer's port (WritePrinter, EngWritePrinter) since the
// printer was added or its port was last cleared.
QEL_SPOOL_TESTING_API std::vector<BYTE> PortBytes(const std::u16string& printer);
QEL_SPOOL_TESTING_API void ClearPort(const std::u16string& printer);
// Makes the port accept at most n bytes of the next write (short write); -1 cancels.
QEL_SPOOL_TESTING_API void LimitNextWrite(const std::u16string& printer, long n);

}  // namespace standin::spooler

namespace standin::spooler {

// Makes the next store write (SetPrinterDataW, WriteValue) stop after its first statement,
// as a crash in the middle of the write would; the write is rolled back and fails.
QEL_SPOOL_TESTING_API void FailNextWriteMidway();

}  // namespace standin::spooler
