// The core's platform services over Win32: global memory, file mapping, code pages and
// the library's own string resources.
#include <cstring>

#include "core/services.h"
#include "platform/base/winbase.h"

void* AllocCoreBlock(size_t bytes) { return GlobalAlloc(GPTR, bytes); }

void FreeCoreBlock(void* block) {
    if (block != nullptr) GlobalFree(block);
}

BOOL MapFileReadOnly(const WCHAR* path, void** view, const void** data, DWORD* size) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    if (size != nullptr) {
        *size = GetFileSize(file, nullptr);
        if (*size == INVALID_FILE_SIZE) {
            CloseHandle(file);
            return FALSE;
        }
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    if (mapping == nullptr) return FALSE;
    void* mapped = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (mapped == nullptr) return FALSE;
    *view = mapped;
    *data = mapped;
    return TRUE;
}

void UnmapFileView(void* view) {
    if (view != nullptr) UnmapViewOfFile(view);
}

int AnsiToWide(WCHAR* out, const char* in) {
    out[0] = 0;  // a text that does not convert leaves an empty string, never garbage
    if (in == nullptr) return 0;
    const int bytes = static_cast<int>(std::strlen(in)) + 1;
    const int written = MultiByteToWideChar(CP_ACP, 0, in, bytes, out, bytes);
    if (written <= 0) out[0] = 0;
    return written < 0 ? 0 : written;
}

int WideToAnsi(char* out, int outSize, int* written, const WCHAR* in, int inBytes) {
    const int n = WideCharToMultiByte(CP_ACP, 0, in, inBytes / 2, out, outSize, nullptr, nullptr);
    if (written != nullptr) *written = n;
    return n;
}

DWORD CoreLastError() { return GetLastError(); }

void SetCoreLastError(DWORD error) { SetLastError(error); }

HMODULE CoreModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CoreModule), &module);
    return module;
}

int LoadCoreString(unsigned id, WCHAR* buffer, int chars) {
    return LoadStringW(CoreModule(), id, buffer, chars);
}

namespace {
CRITICAL_SECTION g_coreLock;
}  // namespace

// Creates the slot lock (process attach).
void InitCoreLock() { InitializeCriticalSection(&g_coreLock); }

// Deletes the slot lock (process detach).
void DeleteCoreLock() { DeleteCriticalSection(&g_coreLock); }

// Takes the slot lock; re-entrant for the same thread.
void EnterCoreLock() { EnterCriticalSection(&g_coreLock); }

// Gives the slot lock back.
void LeaveCoreLock() { LeaveCriticalSection(&g_coreLock); }

namespace {
// Opens a file for reading, shared with other readers; INVALID_HANDLE_VALUE on failure.
HANDLE OpenForRead(const WCHAR* path) {
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}
}  // namespace

// Compares the last-write times of two files opened for reading.
BOOL IsFileNotOlder(const WCHAR* file, const WCHAR* reference) {
    HANDLE referenceFile = OpenForRead(reference);
    if (referenceFile == INVALID_HANDLE_VALUE) return FALSE;
    HANDLE fileItself = OpenForRead(file);
    if (fileItself == INVALID_HANDLE_VALUE) {
        CloseHandle(referenceFile);
        return FALSE;
    }
    FILETIME referenceTime{};
    FILETIME fileTime{};
    const bool timesRead = GetFileTime(referenceFile, nullptr, nullptr, &referenceTime) != FALSE &&
                           GetFileTime(fileItself, nullptr, nullptr, &fileTime) != FALSE;
    CloseHandle(fileItself);
    CloseHandle(referenceFile);
    return timesRead && CompareFileTime(&fileTime, &referenceTime) >= 0 ? TRUE : FALSE;
}

// Writes a temporary file beside the target and renames it over the target.
BOOL ReplaceFileWhole(const WCHAR* path, const WCHAR* tempPath, const void* data, DWORD size) {
    HANDLE file = CreateFileW(tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    DWORD written = 0;
    const bool whole = WriteFile(file, data, size, &written, nullptr) != FALSE && written == size;
    CloseHandle(file);
    if (whole && MoveFileExW(tempPath, path, MOVEFILE_REPLACE_EXISTING) != FALSE) return TRUE;
    DeleteFileW(tempPath);
    return FALSE;
}

BOOL CoreTextEquals(const WCHAR* a, const WCHAR* b) { return lstrcmpW(a, b) == 0; }

const BYTE* LoadCoreTable(uint32_t id, DWORD* size) {
    *size = 0;
    HMODULE module = CoreModule();
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (resource == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(module, resource);
    if (loaded == nullptr) return nullptr;
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(loaded));
    if (bytes == nullptr) return nullptr;
    *size = SizeofResource(module, resource);
    return bytes;
}
