// A library that a test preloads into qelprint to make one of the stand-in's services
// fail for the whole run, as it fails for a user. QEL_TEST_FAULT holds the plan:
//   "port-fail N"    the N-th write to the printer's port fails;
//   "port-short N"   the first write to the port takes only N bytes of what it is given;
//   "codepage N"     the system's ANSI code page is N (one without tables makes every
//                    conversion fail).
// Faults are set through the stand-in's own controls before qelprint's main runs; the
// short write stands in front of the engine's EngWritePrinter, as the spooler's own
// short-write control is cancelled when qelprint adds its printer.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/base/testing.h"
#include "platform/engine/winddi.h"

namespace {

std::atomic<long> gShortWrite{-1};  // bytes the first port write takes; -1: no short write

__attribute__((constructor)) void PlanFault() {
    const char* plan = std::getenv("QEL_TEST_FAULT");
    if (plan == nullptr) return;
    int n = 0;
    long bytes = 0;
    if (std::sscanf(plan, "port-fail %d", &n) == 1) {
        standin::FailAt(standin::Service::EngWritePrinter, n);
    } else if (std::sscanf(plan, "port-short %ld", &bytes) == 1) {
        gShortWrite = bytes;
    } else if (std::sscanf(plan, "codepage %d", &n) == 1) {
        standin::SetAnsiCodePage(static_cast<UINT>(n));
    }
}

}  // namespace

// The engine's port write, the first one cut short when the plan says so.
BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    using Write = BOOL (*)(HANDLE, LPVOID, DWORD, LPDWORD);
    static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "EngWritePrinter"));
    if (real == nullptr) return FALSE;
    const long cap = gShortWrite.exchange(-1);
    if (cap < 0) return real(hPrinter, pBuf, cbBuf, pcWritten);
    return real(hPrinter, pBuf, static_cast<DWORD>(std::min<long>(cap, cbBuf)), pcWritten);
}
