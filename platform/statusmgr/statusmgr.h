// The printer status manager's entry points as the stand-in library exports them. The
// manager keeps a printer's status and configuration under named keys; a connection
// handle names one printer, and a refresh can be answered at once or later by a
// message posted to a window. Every entry point returns 0 for success.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

#define QEL_STATUSMGR_API extern "C" __attribute__((visibility("default")))

QEL_STATUSMGR_API uint32_t OpenManagerExW(const WCHAR* printer, const WCHAR* reserved, uint32_t mode,
                                          uint32_t* handle);
QEL_STATUSMGR_API uint32_t GetPrinterStatusW(uint32_t handle, const WCHAR* key, void* buffer, uint32_t size,
                                             uint32_t* needed);
QEL_STATUSMGR_API uint32_t SetReqPrinterStatusMsgW(uint32_t handle, const WCHAR* command, const WCHAR* keys,
                                                   uint32_t keysSize, HWND window, uint32_t message,
                                                   uint32_t* requestId);
QEL_STATUSMGR_API uint32_t SetPrinterStatusDirectW(uint32_t handle, const WCHAR* command, const WCHAR* keys,
                                                   uint32_t keysSize);
QEL_STATUSMGR_API uint32_t ResSetPrinterStatus(uint32_t handle, uint32_t requestId, uint32_t* result);
QEL_STATUSMGR_API uint32_t UpdatePrinterStatusW(uint32_t handle, const WCHAR* key, const void* record,
                                                uint32_t size);
QEL_STATUSMGR_API uint32_t CloseManager(uint32_t handle);
