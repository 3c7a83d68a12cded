// The core's platform services in the kernel-mode graphics library: engine memory,
// data files mapped as engine modules, and the engine's code-page conversion.
#include <cstring>

#include "core/services.h"
#include "platform/engine/winddi.h"

namespace {
// Tag of the core's blocks in the engine pool ("qelc").
constexpr ULONG kCoreTag = 0x636C6571;

USHORT AnsiCodePage() {
    USHORT oem = 0;
    USHORT ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    return ansi;
}
}  // namespace

void* AllocCoreBlock(size_t bytes) {
    if (bytes > 0xFFFFFFFFu) return nullptr;
    return EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(bytes), kCoreTag);
}

void FreeCoreBlock(void* block) {
    if (block != nullptr) EngFreeMem(block);
}

BOOL MapFileReadOnly(const WCHAR* path, void** view, const void** data, DWORD* size) {
    HANDLE module = EngLoadModule(const_cast<LPWSTR>(path));
    if (module == nullptr) return FALSE;
    ULONG mappedSize = 0;
    void* mapped = EngMapModule(module, &mappedSize);
    if (mapped == nullptr || mappedSize == 0) {
        EngFreeModule(module);
        return FALSE;
    }
    *view = module;
    *data = mapped;
    if (size != nullptr) *size = mappedSize;
    return TRUE;
}

void UnmapFileView(void* view) {
    if (view != nullptr) EngFreeModule(view);
}

int AnsiToWide(WCHAR* out, const char* in) {
    out[0] = 0;  // a text that does not convert leaves an empty string, never garbage
    if (in == nullptr) return 0;
    const int bytes = static_cast<int>(std::strlen(in)) + 1;
    const int written = EngMultiByteToWideChar(AnsiCodePage(), out, bytes * 2, const_cast<char*>(in), bytes);
    if (written <= 0) out[0] = 0;
    return written < 0 ? 0 : written / 2;
}

int WideToAnsi(char* out, int outSize, int* written, const WCHAR* in, int inBytes) {
    int n = EngWideCharToMultiByte(AnsiCodePage(), const_cast<WCHAR*>(in), inBytes, out, outSize);
    if (n < 0) n = 0;
    if (written != nullptr) *written = n;
    return n;
}

DWORD CoreLastError() { return EngGetLastError(); }

void SetCoreLastError(DWORD error) { EngSetLastError(error); }

// The kernel-mode library reads its resources through the engine (EngFindResource on its
// own module), not through these helpers.
HMODULE CoreModule() { return nullptr; }

int LoadCoreString(unsigned, WCHAR* buffer, int chars) {
    if (buffer != nullptr && chars > 0) buffer[0] = 0;
    return 0;
}

// The kernel-mode library keeps no model-data slot, so it has no lock to take.
void InitCoreLock() {}
void DeleteCoreLock() {}
void EnterCoreLock() {}
void LeaveCoreLock() {}

// The engine offers no file times: a cache file that passes its check is used as it is.
BOOL IsFileNotOlder(const WCHAR*, const WCHAR*) { return TRUE; }

// The kernel-mode library only reads the files the user interface writes.
BOOL ReplaceFileWhole(const WCHAR*, const WCHAR*, const void*, DWORD) { return FALSE; }

// Character by character: the engine has no text comparison.
BOOL CoreTextEquals(const WCHAR* a, const WCHAR* b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// The default tables are the user interface's to write into printer data.
const BYTE* LoadCoreTable(uint32_t, DWORD* size) {
    *size = 0;
    return nullptr;
}
