// The spooler's store: printers, their printer data and the server's forms in one SQLite
// database. Until a test or tool calls OpenStore, the first call opens the database named
// by $QEL_SPOOLER_DB, else ~/.local/share/qel/spooler.db (its folder is created when
// missing); ":memory:" gives a private store that ends with CloseStore. A new store is
// filled with the platform's standard forms. Every write is one transaction, so a failed
// or interrupted write never leaves half a value behind.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/spooler/forms_table.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"

namespace standin::spooler {
namespace {

sqlite3* g_db = nullptr;
bool g_triedDefault = false;
bool g_failMidway = false;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS printers ("
    " name TEXT PRIMARY KEY COLLATE NOCASE, port TEXT NOT NULL, driver_name TEXT NOT NULL,"
    " driver_path TEXT NOT NULL, data_file TEXT NOT NULL, config_file TEXT NOT NULL,"
    " dev_mode BLOB, attributes INTEGER NOT NULL, may_administer INTEGER NOT NULL,"
    " change_id INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS printer_data ("
    " printer TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL, data BLOB, PRIMARY KEY (printer, name));"
    // Positions only grow, so the list keeps its order and the built-in forms keep the
    // positions that are their paper ids.
    "CREATE TABLE IF NOT EXISTS forms ("
    " position INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,"
    " flags INTEGER NOT NULL, cx INTEGER NOT NULL, cy INTEGER NOT NULL,"
    " area_left INTEGER NOT NULL, area_top INTEGER NOT NULL,"
    " area_right INTEGER NOT NULL, area_bottom INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS store_info (key TEXT PRIMARY KEY, value INTEGER);";

// The default database path (see the top of this file).
std::string DefaultStorePath() {
    if (const char* path = std::getenv("QEL_SPOOLER_DB"); path != nullptr && *path != '\0') return path;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return ":memory:";
    std::string folder = std::string(home) + "/.local";
    ::mkdir(folder.c_str(), 0755);
    folder += "/share";
    ::mkdir(folder.c_str(), 0755);
    folder += "/qel";
    ::mkdir(folder.c_str(), 0755);
    return folder + "/spooler.db";
}

// Fills the form table of a new store with the standard forms, once.
bool SeedForms() {
    Statement seeded("SELECT value FROM store_info WHERE key = 'forms'");
    if (!seeded.ok()) return false;
    const int step = seeded.Step();
    if (step == SQLITE_ROW) return true;
    if (step != SQLITE_DONE) return false;

    Transaction transaction;
    if (!transaction.ok()) return false;
    for (size_t i = 0; i < kStandardFormCount; ++i) {
        const StandardForm& form = kStandardForms[i];
        Statement insert(
            "INSERT INTO forms (position, name, flags, cx, cy, area_left, area_top, area_right, area_bottom)"
            " VALUES (?, ?, ?, ?, ?, 0, 0, ?, ?)");
        insert.Bind(1, static_cast<long long>(i + 1))
            .Bind(2, std::u16string(form.name))
            .Bind(3, static_cast<long long>(FORM_BUILTIN))
            .Bind(4, form.cx)
            .Bind(5, form.cy)
            .Bind(6, form.cx)
            .Bind(7, form.cy);
        if (!insert.Run()) return false;
    }
    Statement mark("INSERT INTO store_info (key, value) VALUES ('forms', 1)");
    if (!mark.Run()) return false;
    return transaction.Commit();
}

// Opens a database and makes sure it has the store's tables and forms.
sqlite3* OpenDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace

// The lock of all spooler state.
std::recursive_mutex& SpoolerLock() {
    static std::recursive_mutex lock;
    return lock;
}

// The open store, opening the default one on first use.
sqlite3* Store() {
    std::lock_guard guard(SpoolerLock());
    if (g_db == nullptr && !g_triedDefault) {
        g_triedDefault = true;
        OpenStore(DefaultStorePath());
    }
    return g_db;
}

// Consumes the interruption a test asked for.
bool TakeMidwayFailure() {
    std::lock_guard guard(SpoolerLock());
    const bool fail = g_failMidway;
    g_failMidway = false;
    return fail;
}

// Opens (creating when new) the store in a database file or in memory.
QEL_SPOOL_TESTING_API bool OpenStore(const std::string& databasePath) {
    std::lock_guard guard(SpoolerLock());
    CloseStore();
    g_triedDefault = true;
    g_db = OpenDatabase(databasePath);
    if (g_db == nullptr) return false;
    if (!SeedForms()) {
        CloseStore();
        return false;
    }
    return true;
}

// Closes the store.
QEL_SPOOL_TESTING_API void CloseStore() {
    std::lock_guard guard(SpoolerLock());
    if (g_db != nullptr) sqlite3_close(g_db);
    g_db = nullptr;
}

// Makes the next store write stop after its first statement.
QEL_SPOOL_TESTING_API void FailNextWriteMidway() {
    std::lock_guard guard(SpoolerLock());
    g_failMidway = true;
}

// ---- statements ----------------------------------------------------------------------

Statement::Statement(const char* sql) {
    sqlite3* db = Store();
    if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int index, const std::u16string& text) {
    if (statement_ != nullptr &&
        sqlite3_bind_text16(statement_, index, text.c_str(), static_cast<int>(text.size() * sizeof(char16_t)),
                            SQLITE_TRANSIENT) != SQLITE_OK)
        bindFailed_ = true;
    return *this;
}

Statement& Statement::Bind(int index, long long value) {
    if (statement_ != nullptr && sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) bindFailed_ = true;
    return *this;
}

Statement& Statement::BindBlob(int index, const void* data, size_t bytes) {
    // A zero-length blob stays a blob (not NULL), so an empty value reads back empty.
    static const BYTE kNothing = 0;
    if (statement_ != nullptr &&
        sqlite3_bind_blob64(statement_, index, bytes == 0 ? &kNothing : data, bytes, SQLITE_TRANSIENT) != SQLITE_OK)
        bindFailed_ = true;
    return *this;
}

int Statement::Step() {
    if (statement_ == nullptr || bindFailed_) return SQLITE_ERROR;
    return sqlite3_step(statement_);
}

std::u16string Statement::Text(int column) {
    const void* text = sqlite3_column_text16(statement_, column);
    if (text == nullptr) return {};
    const int bytes = sqlite3_column_bytes16(statement_, column);
    return std::u16string(static_cast<const char16_t*>(text), static_cast<size_t>(bytes) / sizeof(char16_t));
}

long long Statement::Integer(int column) { return sqlite3_column_int64(statement_, column); }

std::vector<BYTE> Statement::Blob(int column) {
    const BYTE* data = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
    const int bytes = sqlite3_column_bytes(statement_, column);
    if (data == nullptr || bytes <= 0) return {};
    return std::vector<BYTE>(data, data + bytes);
}

// ---- transactions ----------------------------------------------------------------------

Transaction::Transaction() {
    sqlite3* db = Store();
    begun_ = db != nullptr && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

Transaction::~Transaction() {
    if (begun_ && !done_) sqlite3_exec(Store(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Transaction::Commit() {
    if (!begun_ || done_) return false;
    if (sqlite3_exec(Store(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    done_ = true;
    return true;
}

}  // namespace standin::spooler
