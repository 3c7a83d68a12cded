// The status manager stand-in: a simulated printer per printer name that answers the
// driver's connections, key reads, refresh requests and configuration writes, and a
// log of every call.
#include "platform/statusmgr/statusmgr.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/statusmgr/testing.h"
#include "platform/user/winuser.h"

namespace standin::statusmgr {
namespace {

// Plays the status manager in memory and records the calls made to its entry points. One State,
// guarded by g_lock, holds the printers, open connections, refresh requests and the log, while a
// constant table gives the known keys and their sizes. OpenManagerExW issues a handle, through
// which the other entry points find the printer by name. A refresh request from
// SetReqPrinterStatusMsgW is answered by a posted window message, at once or when AnswerRequests
// runs, and ResSetPrinterStatus then fetches the result and removes the request. The testing
// functions set up printers, read the log and reset everything.
struct KeyRow {
    const char* name;
    uint32_t size;
};

// Sizes are in bytes and must not be 0, because KeySize returns 0 for an unknown name. Order
// matters too: StatusKeys lists the leading rows only.
constexpr KeyRow kKeys[] = {
    {"PrinterStatus", 12},       {"PrinterExtStatus", 4},     {"PrinterBinConfig", 88}, {"PrinterOptConfig", 28},
    {"PrinterFontInfo", 12},     {"PrinterMemory", 4},        {"MSW10", 20},            {"UserAuthority", 4},
    {"OppIntray", 4},            {"OppIntrayFixed", 4},       {"OppPaperType", 4},      {"PrinterManufacturer", 64},
    {"PrinterModel", 64},        {"RunningPSS", 4},           {"RunningPSW", 4},        {"RPPath", 520},
    {"InstalledModule", 4},      {"SpoolerStatus", 4},        {"CompulsivePolling", 4}, {"Port", 516},
};
// Leaves out the last of the 20 rows, "Port", which can still be read and written by name. A row
// added before it must raise this count.
constexpr size_t kStatusKeyCount = 19;

// Results of the entry points (the driver relies only on 0 for success).
constexpr uint32_t kOk = 0;
constexpr uint32_t kRefused = 5;
constexpr uint32_t kBadHandle = 6;
// Also returned by ResSetPrinterStatus when the handle is good but has no request with the given
// number.
constexpr uint32_t kUnknownKey = 2;
constexpr uint32_t kBadArgument = 87;

// Holds the printer's name rather than a pointer, so a printer replaced by UsePrinter while the
// connection is open is seen by the next call on it.
struct Connection {
    std::u16string printer;
    uint32_t mode = 0;
};

// Stays in the list after its reply is posted, until ResSetPrinterStatus takes it or CloseManager
// drops its connection. Window and message are kept so that AnswerRequests can post later.
struct Request {
    uint32_t handle = 0;
    uint32_t id = 0;
    HWND window = nullptr;
    uint32_t message = 0;
    bool answered = false;  // the reply was posted; ResSetPrinterStatus completes it
};

struct State {
    std::map<std::u16string, SimulatedPrinter> printers;
    std::map<uint32_t, Connection> connections;
    std::vector<Request> requests;
    std::vector<Call> calls;
    // Starts at 1 because OpenManagerExW writes 0 for a refused connection. Closing does not give
    // a number back, so a closed handle stays unknown as others are opened.
    uint32_t nextHandle = 1;
    // The log prints numbers in decimal, so the first request appears there as request=257.
    uint32_t nextRequest = 0x101;
};

// Taken by the exported functions that touch State. S, PrinterFor, PrinterOfHandle and Log do not
// lock and rely on their caller holding it.
std::recursive_mutex g_lock;
State& S() {
    static State state;
    return state;
}

// A null text becomes "(null)" so that a call with bad arguments can still be logged; building a
// string from a null pointer is undefined.
std::string Narrow(const WCHAR* text) { return text != nullptr ? Utf16ToUtf8(std::u16string(text)) : std::string("(null)"); }

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

// A name without its own printer falls back to the one registered under the empty name, so writes
// through such a name change that shared default. Null means neither exists. The pointer is good
// only while g_lock is held, as a reset destroys the map.
SimulatedPrinter* PrinterFor(const std::u16string& name) {
    auto& printers = S().printers;
    auto found = printers.find(name);
    if (found == printers.end()) found = printers.find(u"");
    return found != printers.end() ? &found->second : nullptr;
}

// Null stands for an unknown handle as well as for a connection whose name no longer finds a
// printer; callers report both as kBadHandle.
SimulatedPrinter* PrinterOfHandle(uint32_t handle) {
    auto found = S().connections.find(handle);
    return found != S().connections.end() ? PrinterFor(found->second.printer) : nullptr;
}

void Log(Call call) { S().calls.push_back(std::move(call)); }

// A key list within its stated byte size, up to its terminator.
std::u16string KeyList(const WCHAR* keys, uint32_t size) {
    std::u16string list;
    if (keys == nullptr) return list;
    // The size is in bytes and bounds the read when no terminator comes: 10 bytes allow at most 5
    // units, and an odd last byte is ignored.
    for (uint32_t i = 0; i < size / sizeof(WCHAR) && keys[i] != 0; ++i) list.push_back(keys[i]);
    return list;
}

}  // namespace

QEL_STATUSMGR_TESTING_API uint32_t KeySize(const std::string& key) {
    for (const KeyRow& row : kKeys)
        if (key == row.name) return row.size;
    return 0;
}

QEL_STATUSMGR_TESTING_API std::vector<std::string> StatusKeys() {
    std::vector<std::string> keys;
    for (size_t i = 0; i < kStatusKeyCount; ++i) keys.emplace_back(kKeys[i].name);
    return keys;
}

// Replaces the whole printer, keys included. The library and export switches below are not tied to
// the name: the latest call decides whether the library is missing, while hidden entries add up
// until ResetStatusManager.
QEL_STATUSMGR_TESTING_API void UsePrinter(const std::u16string& name, const SimulatedPrinter& printer) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    S().printers[name] = printer;
    SetModuleMissing("orvkvb", printer.libraryMissing);
    for (const std::string& entry : printer.missing) HideExport("orvkvb", entry, true);
}

// Gives a copy, so changing it has no effect until it is passed to UsePrinter. A name that finds
// no printer gives a default one.
QEL_STATUSMGR_TESTING_API SimulatedPrinter PrinterOf(const std::u16string& name) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    SimulatedPrinter* printer = PrinterFor(name);
    return printer != nullptr ? *printer : SimulatedPrinter{};
}

// Neither name nor length is checked here. A key outside the table is stored, but
// GetPrinterStatusW refuses to read it; a value longer than the table's size is reported at its
// full length. Without a matching or default printer nothing happens.
QEL_STATUSMGR_TESTING_API void SetKey(const std::u16string& name, const std::string& key,
                                      const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (SimulatedPrinter* printer = PrinterFor(name)) printer->keys[key] = bytes;
}

QEL_STATUSMGR_TESTING_API std::vector<Call> Calls() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return S().calls;
}

// An empty list keeps every call. Posted answers are logged under the entry "reply" and can be
// picked by that name.
QEL_STATUSMGR_TESTING_API std::vector<std::string> CallTexts(const std::vector<std::string>& entries) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    std::vector<std::string> texts;
    for (const Call& call : S().calls) {
        bool keep = entries.empty();
        for (const std::string& entry : entries) keep = keep || call.entry == entry;
        if (keep) texts.push_back(call.text);
    }
    return texts;
}

QEL_STATUSMGR_TESTING_API void ClearCalls() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    S().calls.clear();
}

QEL_STATUSMGR_TESTING_API int PendingRequests() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    int n = 0;
    for (const Request& request : S().requests) n += request.answered ? 0 : 1;
    return n;
}

QEL_STATUSMGR_TESTING_API int AnswerRequests() {
    std::vector<Request> due;
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        for (Request& request : S().requests) {
            if (request.answered) continue;
            // Marked under the lock, before posting, so a second or nested call does not answer
            // the same request twice. The copy in due stays usable even if the posted message
            // leads to the request being erased.
            request.answered = true;
            due.push_back(request);
            Log({"reply", "reply " + std::to_string(request.message) + " request=" + std::to_string(request.id), "", {}, {}, 0, 0});
        }
    }
    // Posted outside the lock: the window procedure may call the manager again.
    for (const Request& request : due) PostMessageW(request.window, request.message, 0, static_cast<LPARAM>(request.id));
    return static_cast<int>(due.size());
}

QEL_STATUSMGR_TESTING_API int OpenConnections() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return static_cast<int>(S().connections.size());
}

QEL_STATUSMGR_TESTING_API void ResetStatusManager() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // Numbering restarts as well, so a handle kept from before the reset may later match a new
    // connection. With no printers left, OpenManagerExW refuses until UsePrinter is called.
    S() = State{};
    SetModuleMissing("orvkvb", false);
    // HideExport works by name, so a new entry point has to be listed here, or hiding it once
    // would outlast the reset.
    for (const char* entry : {"OpenManagerExW", "GetPrinterStatusW", "SetReqPrinterStatusMsgW", "SetPrinterStatusDirectW",
                              "ResSetPrinterStatus", "UpdatePrinterStatusW", "CloseManager"})
        HideExport("orvkvb", entry, false);
}

}  // namespace standin::statusmgr

using namespace standin::statusmgr;

QEL_STATUSMGR_API uint32_t OpenManagerExW(const WCHAR* printer, const WCHAR* reserved, uint32_t mode,
                                          uint32_t* handle) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    Call call{"OpenManagerExW", "", "", {}, {}, 0, 0};
    uint32_t result = kOk;
    // The null test must come before the lookup, which builds a string from the name.
    SimulatedPrinter* simulated = printer != nullptr ? PrinterFor(printer) : nullptr;
    if (handle == nullptr || printer == nullptr) {
        result = kBadArgument;
    } else if (simulated == nullptr || simulated->refuseOpen) {
        *handle = 0;
        result = kRefused;
    } else {
        *handle = S().nextHandle++;
        S().connections[*handle] = {printer, mode};
    }
    // The text reads *handle only on success, since a failed call may have passed a null handle
    // pointer.
    call.result = result;
    call.text = "OpenManagerExW \"" + Narrow(printer) + "\" \"" + Narrow(reserved) + "\" " + std::to_string(mode) +
                " -> " + std::to_string(result) +
                (result == kOk ? " handle=" + std::to_string(*handle) : std::string());
    Log(std::move(call));
    return result;
}

QEL_STATUSMGR_API uint32_t GetPrinterStatusW(uint32_t handle, const WCHAR* key, void* buffer, uint32_t size,
                                             uint32_t* needed) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    const std::string name = key != nullptr ? Narrow(key) : std::string();
    SimulatedPrinter* printer = PrinterOfHandle(handle);
    const uint32_t keySize = KeySize(name);
    uint32_t result = kOk;
    uint32_t need = 0;
    if (printer == nullptr) {
        result = kBadHandle;
    } else if (keySize == 0) {
        result = kUnknownKey;
    } else {
        auto found = printer->keys.find(name);
        // A key that was not set reads as zeros of its table size, so PrinterStatus gives 12 zero
        // bytes rather than an error.
        const std::vector<uint8_t> stored = found != printer->keys.end() ? found->second : std::vector<uint8_t>(keySize, 0);
        need = static_cast<uint32_t>(stored.size());
        // A null buffer with size 0 is a size query and succeeds. With another size it fails, yet
        // the size needed is still reported.
        if (buffer == nullptr && size != 0) {
            result = kBadArgument;
        } else if (buffer != nullptr) {
            // The value fills the buffer from its start; what it does not cover reads 0.
            const uint32_t copied = need < size ? need : size;
            // A short buffer is no error: a 12-byte value read into 4 bytes copies 4, returns kOk
            // and reports 12. Callers must compare the sizes to notice the cut. A 20-byte buffer
            // gets 12 bytes and 8 zeros.
            std::memcpy(buffer, stored.data(), copied);
            std::memset(static_cast<uint8_t*>(buffer) + copied, 0, size - copied);
        }
    }
    if (needed != nullptr) *needed = need;
    Log({"GetPrinterStatusW",
         "GetPrinterStatusW " + std::to_string(handle) + " " + name + " " + std::to_string(size) + " -> " +
             std::to_string(result),
         name, {}, {}, 0, result});
    return result;
}

// The printer's reply mode decides the course: Refuse fails with request number 0, Now queues the
// request and posts its answer before returning, and otherwise the request waits for
// AnswerRequests.
QEL_STATUSMGR_API uint32_t SetReqPrinterStatusMsgW(uint32_t handle, const WCHAR* command, const WCHAR* keys,
                                                   uint32_t keysSize, HWND window, uint32_t message,
                                                   uint32_t* requestId) {
    uint32_t result = kOk;
    Request posted;
    bool postNow = false;
    {
        std::lock_guard<std::recursive_mutex> lock(g_lock);
        SimulatedPrinter* printer = PrinterOfHandle(handle);
        if (printer == nullptr || requestId == nullptr) {
            result = printer == nullptr ? kBadHandle : kBadArgument;
        } else if (printer->reply == ReplyMode::Refuse) {
            *requestId = 0;
            result = kRefused;
        } else {
            *requestId = S().nextRequest++;
            S().requests.push_back({handle, *requestId, window, message, false});
            if (printer->reply == ReplyMode::Now) {
                // Without this mark AnswerRequests would post a second answer for the same
                // request.
                S().requests.back().answered = true;
                posted = S().requests.back();
                postNow = true;
            }
        }
        Call call{"SetReqPrinterStatusMsgW", "", Narrow(command), {}, KeyList(keys, keysSize), keysSize, result};
        call.text = "SetReqPrinterStatusMsgW " + std::to_string(handle) + " " + Narrow(command) + " keys " +
                    std::to_string(keysSize) + " message " + std::to_string(message) + " -> " + std::to_string(result) +
                    (result == kOk ? " request=" + std::to_string(*requestId) : std::string());
        Log(std::move(call));
        // Logged under the same lock as the request, so the two entries stand together and come
        // before any call the message sets off.
        if (postNow) Log({"reply", "reply " + std::to_string(message) + " request=" + std::to_string(posted.id), "", {}, {}, 0, 0});
    }
    // Posted after the lock is released, as in AnswerRequests. *requestId is already written, so
    // the receiver can match it with the number in LPARAM.
    if (postNow) PostMessageW(posted.window, posted.message, 0, static_cast<LPARAM>(posted.id));
    return result;
}

// Succeeds for any connected handle and leaves the simulated printer unchanged; the command and
// its keys show up only in the log.
QEL_STATUSMGR_API uint32_t SetPrinterStatusDirectW(uint32_t handle, const WCHAR* command, const WCHAR* keys,
                                                   uint32_t keysSize) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    const uint32_t result = PrinterOfHandle(handle) != nullptr ? kOk : kBadHandle;
    Call call{"SetPrinterStatusDirectW", "", Narrow(command), {}, KeyList(keys, keysSize), keysSize, result};
    call.text = "SetPrinterStatusDirectW " + std::to_string(handle) + " " + Narrow(command) + " keys " +
                std::to_string(keysSize) + " -> " + std::to_string(result);
    Log(std::move(call));
    return result;
}

// The return value tells whether the request was found, while *result carries the printer's
// replyResult, or 0 on failure. The request is removed, so a second call with the same number
// gives kUnknownKey.
QEL_STATUSMGR_API uint32_t ResSetPrinterStatus(uint32_t handle, uint32_t requestId, uint32_t* result) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    SimulatedPrinter* printer = PrinterOfHandle(handle);
    uint32_t status = kBadHandle;
    uint32_t out = 0;
    if (printer != nullptr) {
        status = kUnknownKey;
        auto& requests = S().requests;
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            // The number alone is not enough: a request can be completed only through the
            // connection that made it.
            if (it->id != requestId || it->handle != handle) continue;
            status = kOk;
            // Read now, not when the request was made, so a printer changed in between gives its
            // new result.
            out = printer->replyResult;
            requests.erase(it);
            break;
        }
    }
    if (result != nullptr) *result = out;
    Log({"ResSetPrinterStatus",
         "ResSetPrinterStatus " + std::to_string(handle) + " request=" + std::to_string(requestId) + " -> " +
             std::to_string(status) + " result=" + std::to_string(out),
         "", {}, {}, 0, status});
    return status;
}

QEL_STATUSMGR_API uint32_t UpdatePrinterStatusW(uint32_t handle, const WCHAR* key, const void* record, uint32_t size) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    const std::string name = key != nullptr ? Narrow(key) : std::string();
    SimulatedPrinter* printer = PrinterOfHandle(handle);
    std::vector<uint8_t> bytes;
    // Copied before the checks so that the log shows the bytes of a refused write too.
    if (record != nullptr) bytes.assign(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + size);
    uint32_t result = kOk;
    if (printer == nullptr) {
        result = kBadHandle;
    } else if (KeySize(name) == 0 || record == nullptr || size > KeySize(name)) {
        result = kBadArgument;
    } else {
        // Replaces the whole value, length included: after writing 4 bytes to PrinterStatus, a
        // read reports 4 bytes needed instead of 12.
        printer->keys[name] = bytes;
    }
    Log({"UpdatePrinterStatusW",
         "UpdatePrinterStatusW " + std::to_string(handle) + " " + name + " " + std::to_string(size) + " " + Hex(bytes) +
             " -> " + std::to_string(result),
         name, bytes, {}, 0, result});
    return result;
}

QEL_STATUSMGR_API uint32_t CloseManager(uint32_t handle) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    const bool open = S().connections.erase(handle) != 0;
    if (open) {
        // A connection closed with its refresh still pending drops the request.
        auto& requests = S().requests;
        // erase returns the element after the removed one, so the loop steps forward only when it
        // keeps a request. An answer already posted may still arrive, and ResSetPrinterStatus then
        // gives kBadHandle.
        for (auto it = requests.begin(); it != requests.end();) it = it->handle == handle ? requests.erase(it) : it + 1;
    }
    const uint32_t result = open ? kOk : kBadHandle;
    Log({"CloseManager", "CloseManager " + std::to_string(handle) + " -> " + std::to_string(result), "", {}, {}, 0, result});
    return result;
}
