// Win32 base services of the stand-in (the part of kernel32 the driver calls).
// Exported with C linkage from libqelbase, under the Windows names and contracts.
#pragma once

#include "platform/base/wintypes.h"

// The kernel-mode graphics library may call engine services only.
#if defined(QEL_KERNEL_MODE)
#error "kernel-mode code includes the Win32 base services"
#endif

#define QEL_API extern "C" __attribute__((visibility("default")))

// ---- last error ----------------------------------------------------------------
QEL_API DWORD GetLastError();
QEL_API void SetLastError(DWORD error);

// ---- global memory -------------------------------------------------------------
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

QEL_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
QEL_API LPVOID GlobalLock(HGLOBAL mem);
QEL_API BOOL GlobalUnlock(HGLOBAL mem);
QEL_API HGLOBAL GlobalFree(HGLOBAL mem);  // NULL on success, the handle on failure
QEL_API SIZE_T GlobalSize(HGLOBAL mem);

// ---- private heaps -------------------------------------------------------------
inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
QEL_API HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
QEL_API BOOL HeapDestroy(HANDLE heap);
QEL_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
QEL_API BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID mem);

// ---- files ---------------------------------------------------------------------
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;

struct SECURITY_ATTRIBUTES;

QEL_API HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                           DWORD disposition, DWORD flags, HANDLE templateFile);
QEL_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped);
QEL_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void* overlapped);
QEL_API BOOL CloseHandle(HANDLE handle);
QEL_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
QEL_API BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
QEL_API BOOL DeleteFileW(LPCWSTR name);
QEL_API BOOL MoveFileExW(LPCWSTR existing, LPCWSTR replacement, DWORD flags);
QEL_API LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// ---- file mapping --------------------------------------------------------------
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD FILE_MAP_READ = 0x0004;

QEL_API HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect,
                                  DWORD sizeHigh, DWORD sizeLow, LPCWSTR name);
QEL_API LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                             SIZE_T bytes);
QEL_API BOOL UnmapViewOfFile(LPCVOID view);

// ---- critical sections (recursive) ---------------------------------------------
struct CRITICAL_SECTION {
    void* impl;  // owned by the stand-in
};
QEL_API void InitializeCriticalSection(CRITICAL_SECTION* cs);
QEL_API void EnterCriticalSection(CRITICAL_SECTION* cs);
QEL_API void LeaveCriticalSection(CRITICAL_SECTION* cs);
QEL_API void DeleteCriticalSection(CRITICAL_SECTION* cs);

// ---- code pages ----------------------------------------------------------------
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_SHIFT_JIS = 932;
inline constexpr UINT CP_WESTERN = 1252;

QEL_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR mb, int mbBytes, LPWSTR wide,
                                int wideChars);
QEL_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideChars, LPSTR mb,
                                int mbBytes, LPCSTR defaultChar, BOOL* usedDefault);
QEL_API UINT GetACP();

// ---- strings ------------------------------------------------------------------
QEL_API int lstrcmpW(LPCWSTR a, LPCWSTR b);
QEL_API int lstrlenW(LPCWSTR s);

// ---- locale --------------------------------------------------------------------
using LCID = DWORD;
using LCTYPE = DWORD;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x00000005;
QEL_API int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int chars);

// ---- computer name, time -------------------------------------------------------
QEL_API BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
// The logon name; *size in characters with the terminator (in and out). A buffer that
// is too small fails with ERROR_INSUFFICIENT_BUFFER and reports the size needed.
QEL_API BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
inline constexpr DWORD UNLEN = 256;
// The system folder as a Windows path; its length, or the size needed with the
// terminator when the buffer is too small.
QEL_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT chars);
QEL_API void GetLocalTime(SYSTEMTIME* time);

// ---- modules and resources -----------------------------------------------------
// A module's resources are a table it exports under the name QelResourceDirectory
// (see platform/base/resources.h); HMODULE is the module's load address.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
inline constexpr WORD RT_STRING_ID = 6;
inline constexpr WORD RT_RCDATA_ID = 10;
inline constexpr WORD RT_DIALOG_ID = 5;
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_DIALOG MAKEINTRESOURCEW(5)

QEL_API HMODULE GetModuleHandleW(LPCWSTR name);  // NULL gives the main program
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;
// With FROM_ADDRESS, `name` is an address inside the module asked for.
QEL_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
// A bare name is resolved from the stand-in's fixed table of system modules and
// deliverables (platform/base/modules.cpp), never from a search path; a path (Windows
// or Linux) loads that file. Loading a module the first time calls its entry routine
// (the export DllInitialize or DLLInitProc), if it has one, with DLL_PROCESS_ATTACH; a
// FALSE from it fails the load with ERROR_DLL_INIT_FAILED. The last FreeLibrary calls it
// with DLL_PROCESS_DETACH. LoadLibraryExW with DONT_RESOLVE_DLL_REFERENCES (no file,
// no other flag) loads without running the entry routine, now or at the unload.
QEL_API HMODULE LoadLibraryW(LPCWSTR name);
inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
QEL_API HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
QEL_API HMODULE LoadLibraryA(LPCSTR name);  // the name in the ANSI code page
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;
using DLLINITIALIZE = BOOL (*)(HMODULE module, DWORD reason, LPVOID reserved);
// The module's file as a Windows path (NULL: the main program); the number of
// characters copied, cut and terminated with ERROR_INSUFFICIENT_BUFFER when it does
// not fit.
QEL_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD chars);
QEL_API BOOL FreeLibrary(HMODULE module);
QEL_API void* GetProcAddress(HMODULE module, LPCSTR name);
QEL_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
QEL_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
QEL_API LPVOID LockResource(HGLOBAL resource);
QEL_API DWORD SizeofResource(HMODULE module, HRSRC resource);
QEL_API int LoadStringW(HMODULE module, UINT id, LPWSTR buffer, int chars);

// ---- additions used by the stand-in's file, code-page and module services -----------
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_COPY = 0x0001;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_NOT_LOCKED = 158;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;
inline constexpr DWORD ERROR_USER_MAPPED_FILE = 1224;
inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;
inline constexpr DWORD MB_COMPOSITE = 0x00000002;
inline constexpr DWORD MB_USEGLYPHCHARS = 0x00000004;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

// ---- additions used by the user-mode graphics library ------------------------------
// Local memory: the same blocks as fixed global memory, counted apart.
using HLOCAL = void*;
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
QEL_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
QEL_API HLOCAL LocalFree(HLOCAL mem);  // NULL on success, the handle on failure
// FALSE (last error 6) for a module that is not loaded.
QEL_API BOOL DisableThreadLibraryCalls(HMODULE module);
// Gives back a resource of LoadResource: FALSE (zero) on success, as documented.
QEL_API BOOL FreeResource(HGLOBAL resource);
// Milliseconds since the system started (wrapping at 2^32), or the test's tick count.
QEL_API DWORD GetTickCount();
// The time in UTC; a test clock set for GetLocalTime is read as UTC.
QEL_API void GetSystemTime(SYSTEMTIME* time);
using NTSTATUS = LONG;
inline constexpr NTSTATUS STATUS_SUCCESS = 0;
// UTF-16 to the ANSI code page, at most maxBytes bytes and no terminator; a character
// that does not fit whole ends the conversion, one without an ANSI form becomes '?'.
QEL_API NTSTATUS RtlUnicodeToMultiByteN(char* multiByte, ULONG maxBytes, ULONG* bytesWritten,
                                        const WCHAR* unicode, ULONG unicodeBytes);
// The registry, over keys and values that tests set (platform/base/testing_services.h):
// key paths and value names compare without case.
using HKEY = void*;
using REGSAM = DWORD;
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_MULTI_SZ = 7;
// ERROR_SUCCESS, or 2 for a missing key, 6 for a bad handle, 87 for a bad argument.
QEL_API LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
// With data null only the size is reported; a buffer too small fails with 234 and the
// size needed. A missing value gives 2.
QEL_API LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                              LPDWORD dataBytes);
QEL_API LONG RegCloseKey(HKEY key);
