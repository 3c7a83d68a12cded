// Test controls of the Win32 base stand-in. Default behaviour is the real platform's;
// a fault happens only when a test asks for it. Every control is process-wide.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

#define QEL_TESTING_API __attribute__((visibility("default")))

namespace standin {

// Services that can be made to fail. FailAt(service, n) makes the n-th call from now
// fail (1 = the next one); n = 0 cancels. FailAlways makes every call fail until Reset.
enum class Service {
    GlobalAlloc,
    HeapAlloc,
    CreateFile,
    ReadFile,
    WriteFile,
    GetFileSize,
    GetFileTime,
    CreateFileMapping,
    MapViewOfFile,
    MoveFile,
    GetLocaleInfo,
    LoadString,
    FindResource,
    // engine services (platform/engine)
    EngAllocMem,
    EngLoadModule,
    EngMapModule,
    EngMultiByteToWideChar,
    EngCreateSemaphore,
    EngWritePrinter,
    EngGetPrinter,
    EngEnumForms,
    EngGetPrinterData,
    EngComputeGlyphSet,
    EngCreatePalette,
    EngFindResource,
    EngGetPrinterDataFileName,
    EngGetDriverName,
    // spooler services (platform/spooler)
    GetPrinter,
    GetPrinterDriver,
    EnumForms,
    GetPrinterData,
    SetPrinterData,
    AddForm,
    DeleteForm,
    WritePrinter,
    EngGetPrinterDriver,
    // engine surfaces (platform/engine/surfaces.cpp)
    EngCreateDeviceSurface,
    EngCreateBitmap,
    EngAssociateSurface,
    EngMarkBandingSurface,
    EngLockSurface,
    EngDeleteSurface,
    EngEraseSurface,
    // the engine's drawing (platform/engine/user_memory.cpp)
    EngAllocUserMem,
    // base additions (platform/base)
    HeapCreate,
    LoadLibrary,
    GetUserName,
    // the user-interface stand-in (platform/user) and the common property sheet
    CreateWindow,
    CreateDialog,
    CreatePropertySheetPage,
    PropertySheet,
    CreateGdiObject,
    CpsuiAddPage,
    // spooler additions
    GetPrinterDriverDirectory,
    // base additions of the user-mode graphics library (controls in testing_services.h)
    LocalAlloc,
    DisableThreadLibraryCalls,
    LoadResource,
    LockResource,
    RegOpenKey,
    RegQueryValue,
    Count_
};

QEL_TESTING_API void FailAt(Service service, int n);
QEL_TESTING_API void FailAlways(Service service, bool on);
// Called by the stand-in at each call of a service: true when this call must fail.
QEL_TESTING_API bool ShouldFail(Service service);
// Number of calls of a service since the last Reset (failed ones included).
QEL_TESTING_API long CallCount(Service service);
// Cancels every fault and counter of every module (not the leak counts).
QEL_TESTING_API void ResetFaults();

// Leak counts: blocks (global memory, heap blocks, open handles, mapped views) not
// yet released.
QEL_TESTING_API long LiveGlobalBlocks();
QEL_TESTING_API long LiveHeapBlocks();
QEL_TESTING_API long LiveHandles();
QEL_TESTING_API long LiveViews();

// Sets the last-write time of a file (Linux path) in whole seconds since 1970.
QEL_TESTING_API bool SetFileWriteTime(const std::string& linuxPath, long long unixSeconds);

// Locale country code that GetLocaleInfoW(LOCALE_ICOUNTRY) reports (default 81).
QEL_TESTING_API void SetLocaleCountry(int country);
// Computer name that GetComputerNameW reports (default "QELHOST").
QEL_TESTING_API void SetComputerName(const std::u16string& name);
// Logon name that GetUserNameW reports (default "qeluser").
QEL_TESTING_API void SetUserName(const std::u16string& name);
// Private heaps made with HeapCreate and not yet destroyed.
QEL_TESTING_API long LiveHeaps();
// The calls of entry routines made by the loader, in order: module file name (without
// folder), reason and the routine's name ("DllInitialize", "DLLInitProc").
struct DllInitializeCall {
    std::string module;
    DWORD reason;
    std::string routine{};
};
QEL_TESTING_API std::vector<DllInitializeCall> DllInitializeCalls();
QEL_TESTING_API void ClearDllInitializeCalls();
// Local time that GetLocalTime reports; unset (the default) means the real clock.
QEL_TESTING_API void SetLocalTime(const SYSTEMTIME& time);
QEL_TESTING_API void ClearLocalTime();
// The code page GetACP reports and CP_ACP means (default 932).
QEL_TESTING_API void SetAnsiCodePage(UINT codePage);
// A library of the module table made missing: LoadLibraryW of its bare name fails with
// ERROR_MOD_NOT_FOUND until it is made present again ("ORVKVB.DLL", "orvkvb", ...).
QEL_TESTING_API void SetModuleMissing(const std::string& name, bool missing);
// An export of a module (named as LoadLibraryW takes it) hidden from GetProcAddress.
QEL_TESTING_API void HideExport(const std::string& module, const std::string& symbol, bool hidden);
// Every module made missing is present again and every hidden export shown.
QEL_TESTING_API void ClearModuleControls();

}  // namespace standin
