// Test and tool control of the status manager stand-in: a simulated printer per printer
// name, described in code or by a status file, and the log of every call the driver made.
//
// Status file (UTF-8 text, one statement a line, '#' starts a comment):
//   KEY = WORDS          the value the printer reports under KEY (below)
//   reply = now|later|refuse   how a refresh asked with a window is answered: at once
//                        (the reply message posted before the call returns), later (when
//                        the test or the script answers it), or refused
//   open = ok|refuse     whether OpenManagerExW accepts a connection
//   result = N           the result ResSetPrinterStatus reports for an answered refresh
//   missing = library|ENTRY   the library does not load, or lacks an entry point
// KEY is one of the 19 status keys or Port. The words are u32 numbers (decimal or 0x
// hex) for the plain keys; a quoted text for PrinterManufacturer, PrinterModel and
// RPPath; for PrinterBinConfig trays ID:VALUE[:PAPER[:LEVEL]]; for PrinterOptConfig
// options ID[:VALUE] (VALUE defaults to ID); for PrinterFontInfo font ids. The record
// keys take count=N (signed) in place of the number of items. "hex BYTES" gives any key
// its bytes directly. A key not named reports zeros.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

#define QEL_STATUSMGR_TESTING_API __attribute__((visibility("default")))

namespace standin::statusmgr {

// The reply message posted for a refresh asked with a window.
enum class ReplyMode { Now, Later, Refuse };

struct SimulatedPrinter {
    std::map<std::string, std::vector<uint8_t>> keys;  // bytes reported per key name
    ReplyMode reply = ReplyMode::Now;
    bool refuseOpen = false;
    uint32_t replyResult = 0;
    bool libraryMissing = false;        // applied by UsePrinter
    std::vector<std::string> missing;   // entry points missing, applied by UsePrinter
};

// The buffer size of a key (the 19 status keys and Port); 0 for an unknown name.
QEL_STATUSMGR_TESTING_API uint32_t KeySize(const std::string& key);
// The 19 status keys in the order the driver reads them.
QEL_STATUSMGR_TESTING_API std::vector<std::string> StatusKeys();

// Parses a status file's text; empty, or "LINE: what is wrong".
QEL_STATUSMGR_TESTING_API std::string ParseStatusText(std::string_view text, SimulatedPrinter* out);
// Reads and parses a file; empty, or "FILE:LINE: what is wrong".
QEL_STATUSMGR_TESTING_API std::string ReadStatusFile(const std::string& path, SimulatedPrinter* out);

// The printer of that name (empty: every printer without one of its own). Also makes
// the library and its entry points missing or present as the description says.
QEL_STATUSMGR_TESTING_API void UsePrinter(const std::u16string& name, const SimulatedPrinter& printer);
// What the printer holds now (records sent with UpdatePrinterStatusW included).
QEL_STATUSMGR_TESTING_API SimulatedPrinter PrinterOf(const std::u16string& name);
// Sets one key's bytes of a printer already in use.
QEL_STATUSMGR_TESTING_API void SetKey(const std::u16string& name, const std::string& key,
                                      const std::vector<uint8_t>& bytes);

struct Call {
    std::string entry;            // "OpenManagerExW", ...
    std::string text;             // the whole call as one line (CallTexts)
    std::string key;              // the key read or written, or the command key
    std::vector<uint8_t> bytes;   // UpdatePrinterStatusW: the record sent
    std::u16string keyList;       // the refresh calls: the key list as given
    uint32_t keyListSize = 0;
    uint32_t result = 0;
};
QEL_STATUSMGR_TESTING_API std::vector<Call> Calls();
// The log's lines, keeping only calls of the named entry points (all when none given).
QEL_STATUSMGR_TESTING_API std::vector<std::string> CallTexts(const std::vector<std::string>& entries = {});
QEL_STATUSMGR_TESTING_API void ClearCalls();

// Refreshes asked with a window and not yet answered.
QEL_STATUSMGR_TESTING_API int PendingRequests();
// Answers every pending refresh: posts its reply message to its window. The number posted.
QEL_STATUSMGR_TESTING_API int AnswerRequests();
// Connections opened and not closed.
QEL_STATUSMGR_TESTING_API int OpenConnections();

// Forgets every printer, connection, request and call, and makes the library and its
// entry points present again.
QEL_STATUSMGR_TESTING_API void ResetStatusManager();

}  // namespace standin::statusmgr
