// Graphics engine services of the stand-in (the Eng* calls of the driver interface).
// The kernel-mode graphics library links this module and nothing else of the
// platform. Records that hold pointers are the project's own 64-bit records.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/spooler/winspool.h"

#define QEL_ENG_API extern "C" __attribute__((visibility("default")))

using HDEV = void*;
using DHPDEV = void*;
using HSEMAPHORE = void*;

// ---- memory --------------------------------------------------------------------
inline constexpr ULONG FL_ZERO_MEMORY = 0x00000001;
QEL_ENG_API PVOID EngAllocMem(ULONG flags, ULONG bytes, ULONG tag);
QEL_ENG_API void EngFreeMem(PVOID mem);

// ---- modules (data files mapped read-only) ---------------------------------------
QEL_ENG_API HANDLE EngLoadModule(LPWSTR fileName);
QEL_ENG_API PVOID EngMapModule(HANDLE module, PULONG size);
QEL_ENG_API void EngFreeModule(HANDLE module);

// ---- code pages ----------------------------------------------------------------
// Returns the number of bytes written to the wide buffer, or -1 on failure.
QEL_ENG_API INT EngMultiByteToWideChar(UINT codePage, LPWSTR wide, INT wideBytes, LPSTR mb,
                                       INT mbBytes);
QEL_ENG_API INT EngWideCharToMultiByte(UINT codePage, LPWSTR wide, INT wideBytes, LPSTR mb,
                                       INT mbBytes);
QEL_ENG_API void EngGetCurrentCodePage(PUSHORT oemCodePage, PUSHORT ansiCodePage);

// ---- last error ----------------------------------------------------------------
QEL_ENG_API void EngSetLastError(ULONG error);
QEL_ENG_API ULONG EngGetLastError();

// ---- the printer's store (the spooler behind the engine) ----------------------------
QEL_ENG_API BOOL EngGetPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize,
                               LPDWORD needed);
QEL_ENG_API BOOL EngGetPrinterDriver(HANDLE printer, LPWSTR environment, DWORD level,
                                     LPBYTE buffer, DWORD bufferSize, LPDWORD needed);
QEL_ENG_API BOOL EngEnumForms(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize,
                              LPDWORD needed, LPDWORD returned);
QEL_ENG_API DWORD EngGetPrinterData(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data,
                                    DWORD size, LPDWORD needed);

// The records and services of the drawing side of the interface.
#include "platform/engine/winddi_drawing.h"
