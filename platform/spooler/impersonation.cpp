// The security-context switch: a per-thread context and a token per revert.
#include "platform/spooler/impersonation.h"

#include <cstdint>
#include <mutex>

#include "platform/spooler/impersonation_testing.h"

namespace {

// Guards the call list, the fault switch and the token counter, which all threads share; the
// context flag is per thread and needs no lock.
std::mutex g_lock;
std::vector<std::string> g_calls;
bool g_failNextRevert = false;
// Starts above zero so a token differs from the null that reports failure. A reset does not rewind
// it.
uintptr_t g_nextToken = 0x5100;
thread_local bool t_inSpoolerContext = false;

}  // namespace

QEL_SPOOL_API HANDLE RevertToPrinterSelf() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_failNextRevert) {
        // Cleared on use, so one request fails one call; the thread's context stays as it was.
        g_failNextRevert = false;
        g_calls.push_back("RevertToPrinterSelf -> 0");
        return nullptr;
    }
    const uintptr_t token = g_nextToken++;
    t_inSpoolerContext = true;
    // Logged in decimal: the first token, 0x5100, appears as 20736.
    g_calls.push_back("RevertToPrinterSelf -> " + std::to_string(token));
    return reinterpret_cast<HANDLE>(token);
}

QEL_SPOOL_API BOOL ImpersonatePrinterClient(HANDLE token) {
    std::lock_guard<std::mutex> lock(g_lock);
    // A null token, as a failed revert gives, leaves the context unchanged, but the call is still
    // logged.
    const BOOL ok = token != nullptr ? TRUE : FALSE;
    if (ok) t_inSpoolerContext = false;
    g_calls.push_back("ImpersonatePrinterClient " + std::to_string(reinterpret_cast<uintptr_t>(token)) + " -> " +
                      std::to_string(ok));
    return ok;
}

namespace standin::spooler {

QEL_SPOOL_IMPERSONATION_TESTING_API std::string SecurityContext() { return t_inSpoolerContext ? "spooler" : "client"; }

QEL_SPOOL_IMPERSONATION_TESTING_API std::vector<std::string> ImpersonationCalls() {
    std::lock_guard<std::mutex> lock(g_lock);
    // Copied under the lock, so later calls do not alter the caller's list.
    return g_calls;
}

QEL_SPOOL_IMPERSONATION_TESTING_API void FailNextRevert() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_failNextRevert = true;
}

QEL_SPOOL_IMPERSONATION_TESTING_API void ResetImpersonation() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.clear();
    g_failNextRevert = false;
    // Resets the calling thread only; other threads keep their context.
    t_inSpoolerContext = false;
}

}  // namespace standin::spooler
