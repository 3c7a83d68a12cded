// The few platform services whose source differs between the flavours of the core:
// engine services in the kernel-mode graphics library, Win32 services elsewhere.
// services_engine.cpp and services_win32.cpp each implement all of them.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

// Zero-filled block for model data and tables (EngAllocMem or GlobalAlloc GPTR).
void* AllocCoreBlock(size_t bytes);
void FreeCoreBlock(void* block);

// A read-only view of a whole file. `view` stands for the mapping (the view itself, or
// the engine module); release it with UnmapFileView. An empty file fails.
BOOL MapFileReadOnly(const WCHAR* path, void** view, const void** data, DWORD* size);
void UnmapFileView(void* view);

// ANSI code page to UTF-16 (including the NUL); `out` holds as many characters as `in`
// has bytes. Returns the number of characters written.
int AnsiToWide(WCHAR* out, const char* in);
// Converts inBytes / 2 characters to the ANSI code page; returns the bytes written.
int WideToAnsi(char* out, int outSize, int* written, const WCHAR* in, int inBytes);

// TRUE when both texts are equal: lstrcmpW in the Win32 flavours; the engine offers no
// comparison, so the kernel-mode library compares exactly.
BOOL CoreTextEquals(const WCHAR* a, const WCHAR* b);

// The flavour's last-error value (GetLastError/SetLastError or their engine twins).
DWORD CoreLastError();
void SetCoreLastError(DWORD error);

// The module whose resources the core reads (the library it is linked into).
HMODULE CoreModule();
// LoadStringW / its engine equivalent over CoreModule's resources; returns the number of
// characters copied, the text truncated and terminated within `chars`.
int LoadCoreString(unsigned id, WCHAR* buffer, int chars);

// RCDATA resource `id` of CoreModule and its size; null (size 0) when there is none. The
// kernel-mode library carries no such tables and answers null.
const BYTE* LoadCoreTable(uint32_t id, DWORD* size);

// The lock of the user-interface library's model-data slot: a recursive critical section
// created at process attach and deleted at detach. The kernel-mode library keeps no
// slot, and there these do nothing.
void InitCoreLock();
void DeleteCoreLock();
void EnterCoreLock();
void LeaveCoreLock();

// TRUE when both files open for reading and `file` was last written no earlier than
// `reference` (equal times count as current); a time that cannot be read counts as older.
// The kernel-mode library has no file times and answers TRUE.
BOOL IsFileNotOlder(const WCHAR* file, const WCHAR* reference);
// Replaces the file at `path` by `size` bytes in one step: they are written to `tempPath`
// beside it, which is then renamed over `path`. On any failure the temporary file is
// removed and FALSE returned. The kernel-mode library writes no files and answers FALSE.
BOOL ReplaceFileWhole(const WCHAR* path, const WCHAR* tempPath, const void* data, DWORD size);
