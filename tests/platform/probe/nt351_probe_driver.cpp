// A user-mode driver for the NT 3.51 engine, for the job player's tests: its entry
// routine keeps the module handle, DrvEnableDriver checks the engine version, and each
// call is written to a log the test reads (ProbeDriverLog). The page is a one-bit
// bitmap of 64 x 32 pixels that the engine draws in, hooking only the parallelogram
// blt, which the driver hands back to the engine in halftone mode. Built again with
// QEL_PROBE_BANDING (a banding surface) and QEL_PROBE_LATER (a driver of the later
// engine, version 0x20000).
#include <cstdio>
#include <string>

#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "platform/engine/winddi.h"
#include "platform/engine/winddi_clip_lines.h"

namespace {

HMODULE g_module = nullptr;
std::string g_log;
int g_record = 0;  // what DrvEnablePDEV hands back: its address is the record
HDEV g_hdev = nullptr;
HSURF g_surface = nullptr;

void Log(const std::string& line) { g_log += line + "\n"; }

DHPDEV EnablePdev(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV ninth, LPWSTR device,
                  HANDLE) {
    // The NT 3.51 engine's ninth argument is the model description file's name.
    Log("DrvEnablePDEV " + standin::Utf16ToUtf8(reinterpret_cast<const char16_t*>(ninth)) + " " +
        standin::Utf16ToUtf8(device));
    return reinterpret_cast<DHPDEV>(&g_record);
}

void CompletePdev(DHPDEV, HDEV hdev) {
    Log("DrvCompletePDEV");
    g_hdev = hdev;
}

void DisablePdev(DHPDEV) { Log("DrvDisablePDEV"); }

HSURF EnableSurface(DHPDEV) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{64, 32}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    if (bitmap == nullptr) return nullptr;
    SURFOBJ* so = EngLockSurface(bitmap);
    RECTL all{0, 0, 64, 32};
    EngEraseSurface(so, &all, 1);
    EngUnlockSurface(so);
#ifdef QEL_PROBE_BANDING
    EngMarkBandingSurface(bitmap);
#endif
    EngAssociateSurface(bitmap, g_hdev, HOOK_PLGBLT);
    Log("DrvEnableSurface");
    g_surface = bitmap;
    return bitmap;
}

void DisableSurface(DHPDEV) {
    Log("DrvDisableSurface");
    EngDeleteSurface(g_surface);
    g_surface = nullptr;
}

BOOL StartDoc(SURFOBJ*, LPWSTR, DWORD) {
    Log("DrvStartDoc");
    return TRUE;
}
BOOL StartPage(SURFOBJ*) {
    Log("DrvStartPage");
    return TRUE;
}
BOOL SendPage(SURFOBJ*) {
    Log("DrvSendPage");
    return TRUE;
}
BOOL EndDoc(SURFOBJ*, FLONG) {
    Log("DrvEndDoc");
    return TRUE;
}

BOOL PlgBlt(SURFOBJ* trg, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT* adjust,
            POINTL* brushOrigin, POINTFIX* points, RECTL* source, POINTL* maskPoint, ULONG mode) {
    Log("DrvPlgBlt mode " + std::to_string(mode));
    return EngPlgBlt(trg, src, mask, clip, xlate, adjust, brushOrigin, points, source, maskPoint, HALFTONE);
}

const DRVFN kTable[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&EnablePdev)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(&CompletePdev)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DisablePdev)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DisableSurface)},
    {INDEX_DrvPlgBlt, reinterpret_cast<PFN>(&PlgBlt)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StartDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&StartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&SendPage)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&EndDoc)},
};

}  // namespace

QEL_API BOOL DLLInitProc(HMODULE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(module);
        g_module = module;
        Log("DLLInitProc");
    }
    return TRUE;
}

QEL_API BOOL DrvEnableDriver(ULONG version, ULONG size, DRVENABLEDATA* ded) {
    char line[64];
    std::snprintf(line, sizeof line, "DrvEnableDriver 0x%05X %u", version, size);
    Log(line);
    if (version <= 0x10001 || size < 12 || ded == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
#ifdef QEL_PROBE_LATER
    ded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
#else
    ded->iDriverVersion = DDI_DRIVER_VERSION_NT351;
#endif
    ded->c = sizeof(kTable) / sizeof(kTable[0]);
    ded->pdrvfn = const_cast<DRVFN*>(kTable);
    return TRUE;
}

QEL_API void DrvDisableDriver() { Log("DrvDisableDriver"); }

// The log so far, emptied; and the module handle the entry routine kept.
QEL_API const char* ProbeDriverLog() {
    static std::string taken;
    taken.swap(g_log);
    g_log.clear();
    return taken.c_str();
}
QEL_API HMODULE ProbeDriverModule() { return g_module; }
