// The spooler queries of the core. The Win32 flavours call the spooler
// (spooler_calls_win32.cpp); the kernel-mode library the engine's equivalents
// (spooler_calls_engine.cpp); spooler_calls.cpp holds what both share. Buffers come from AllocCoreBlock and are freed with
// FreeCoreBlock.
#pragma once

#include "platform/spooler/winspool.h"

// PRINTER_INFO_n / DRIVER_INFO_n of the printer, or null: a size query that must fail
// with error 122, an allocation of the reported size, and the real query, which must
// report the same size. `size`, when given, receives the block's size.
void* GetPrinterInfo(HANDLE hPrinter, DWORD level, DWORD* size = nullptr);
void* GetPrinterDriverInfo(HANDLE hPrinter, DWORD level);

// GetPrinterW / EngGetPrinter and GetPrinterDriverW / EngGetPrinterDriver into a
// caller's buffer.
BOOL CoreGetPrinter(HANDLE hPrinter, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
BOOL CoreGetPrinterDriver(HANDLE hPrinter, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);

// Level-1 form enumeration into a caller's buffer (EnumFormsW / EngEnumForms).
BOOL CoreEnumForms(HANDLE hPrinter, BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned);

// GetPrinterDataW / EngGetPrinterData; returns a Windows error code.
DWORD CoreGetPrinterData(HANDLE hPrinter, const WCHAR* name, DWORD* type, BYTE* data, DWORD size,
                         DWORD* needed);
// SetPrinterDataW; the kernel-mode library never writes printer data and gets
// ERROR_NOT_SUPPORTED.
DWORD CoreSetPrinterData(HANDLE hPrinter, const WCHAR* name, DWORD type, const BYTE* data, DWORD size);
