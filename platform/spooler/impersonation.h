// The spooler's security-context switch for a driver's printer-event code: working in
// the spooler's own context, then back in the client's. Loaded by name from spoolss.
#pragma once

#include "platform/spooler/winspool.h"

// The spooler's own context; the token names the client's, 0 when none could be taken.
QEL_SPOOL_API HANDLE RevertToPrinterSelf();
// The client's context again, from the token RevertToPrinterSelf gave.
QEL_SPOOL_API BOOL ImpersonatePrinterClient(HANDLE token);
