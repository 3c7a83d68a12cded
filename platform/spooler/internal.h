// What the spooler stand-in's files share: the store (one SQLite database), the printer
// handles, the printer records and the filling of a caller's buffer. Not exported.
#pragma once

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace standin::spooler {

// ---- store (store.cpp) -------------------------------------------------------------
// The one lock of the spooler's state; every call holds it for its whole run.
std::recursive_mutex& SpoolerLock();
// The open database, opening the default store on first use; null when none can be opened.
sqlite3* Store();
// True once when a test asked that the next store write stop after its first statement.
bool TakeMidwayFailure();

// A prepared statement over the store that finalises itself.
class Statement {
public:
    explicit Statement(const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    Statement& Bind(int index, const std::u16string& text);
    Statement& Bind(int index, long long value);
    Statement& BindBlob(int index, const void* data, size_t bytes);
    // SQLITE_ROW: a row is there; SQLITE_DONE: finished; anything else: an error.
    int Step();
    // One statement that returns no rows; true when it ran to the end.
    bool Run() { return Step() == SQLITE_DONE; }

    std::u16string Text(int column);
    long long Integer(int column);
    std::vector<BYTE> Blob(int column);

private:
    sqlite3_stmt* statement_ = nullptr;
    bool bindFailed_ = false;
};

// Runs several statements as one transaction: all of them or none.
class Transaction {
public:
    Transaction();
    ~Transaction();  // rolls back unless committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool ok() const { return begun_; }
    bool Commit();

private:
    bool begun_ = false;
    bool done_ = false;
};

// ---- handles (handles.cpp) -----------------------------------------------------------
struct PrinterHandle {
    DWORD signature;
    std::u16string printer;  // the printer's stored name; empty for the server's handle
    bool administer;         // opened with PRINTER_ACCESS_ADMINISTER
};
// The live handle that `handle` is, or null; sets no last error.
PrinterHandle* FindHandle(void* handle);
PrinterHandle* NewHandle(const std::u16string& printer, bool administer);
bool DeleteHandle(void* handle);

// ---- printers (printers.cpp) ---------------------------------------------------------
struct PrinterRecord {
    std::u16string name;
    std::u16string port;
    std::u16string driverName;
    std::u16string driverPath;
    std::u16string dataFile;
    std::u16string configFile;
    std::vector<BYTE> devMode;
    DWORD attributes = 0;
    bool mayAdminister = false;
};
// The printer of that name (compared as the spooler does, ignoring ASCII case).
bool LoadPrinter(const std::u16string& name, PrinterRecord* out);

// ---- a caller's buffer (the records first, then what they point to) -------------------
// Used twice: once without a buffer to measure, once to fill a buffer known to be big
// enough.
class BufferLayout {
public:
    explicit BufferLayout(BYTE* buffer) : buffer_(buffer) {}

    // Room for `bytes` at the next offset aligned to `align`; null while measuring.
    BYTE* Place(size_t bytes, size_t align) {
        used_ = (used_ + align - 1) / align * align;
        BYTE* at = buffer_ == nullptr ? nullptr : buffer_ + used_;
        used_ += bytes;
        return at;
    }
    // A copy of the string with its NUL; null while measuring.
    WCHAR* String(const std::u16string& text) {
        BYTE* at = Place((text.size() + 1) * sizeof(WCHAR), alignof(WCHAR));
        if (at == nullptr) return nullptr;
        std::memcpy(at, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        return reinterpret_cast<WCHAR*>(at);
    }
    size_t used() const { return used_; }

private:
    BYTE* buffer_;
    size_t used_ = 0;
};

// The string a caller passed, or empty for null.
inline std::u16string FromCaller(const WCHAR* text) { return text == nullptr ? std::u16string() : std::u16string(text); }

// Installs the graphics library in the system's driver folder (driver_install.cpp).
void InstallDriverFile(const std::u16string& driverPath);

}  // namespace standin::spooler
