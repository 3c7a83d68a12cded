// The spooler's queries without their fault points, for the engine stand-in, whose calls
// over the same store have fault points of their own. Same contracts as winspool.h.
#pragma once

#include "platform/spooler/winspool.h"

#define QEL_SPOOL_SERVICE_API __attribute__((visibility("default")))

namespace standin::spooler::service {

QEL_SPOOL_SERVICE_API BOOL GetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize,
                                      LPDWORD needed);
QEL_SPOOL_SERVICE_API BOOL GetPrinterDriver(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer,
                                            DWORD bufferSize, LPDWORD needed);
QEL_SPOOL_SERVICE_API BOOL EnumForms(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize,
                                     LPDWORD needed, LPDWORD returned);
QEL_SPOOL_SERVICE_API DWORD GetPrinterData(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data,
                                           DWORD size, LPDWORD needed);
QEL_SPOOL_SERVICE_API BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD size, LPDWORD written);

}  // namespace standin::spooler::service
