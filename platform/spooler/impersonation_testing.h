// Test control of the spooler's security-context switch: which context the calling
// thread is in, the calls made, and a switch that cannot be made.
#pragma once

#include <string>
#include <vector>

#define QEL_SPOOL_IMPERSONATION_TESTING_API __attribute__((visibility("default")))

namespace standin::spooler {

// "client" (the caller's own context, where every thread starts) or "spooler".
QEL_SPOOL_IMPERSONATION_TESTING_API std::string SecurityContext();
// "RevertToPrinterSelf -> TOKEN", "ImpersonatePrinterClient TOKEN -> 1", in order.
QEL_SPOOL_IMPERSONATION_TESTING_API std::vector<std::string> ImpersonationCalls();
// The next RevertToPrinterSelf switches nothing and gives no token.
QEL_SPOOL_IMPERSONATION_TESTING_API void FailNextRevert();
// The client's context, no calls, no fault.
QEL_SPOOL_IMPERSONATION_TESTING_API void ResetImpersonation();

}  // namespace standin::spooler
