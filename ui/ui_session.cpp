// Sheet sessions: made for every sheet and every call without a sheet, in a private heap
// that is destroyed whole when the session ends.
#include "ui/ui_session.h"

#include <algorithm>
#include <cstring>

#include "core/devmode_merge.h"
#include "core/forms.h"
#include "core/model_access.h"
#include "core/model_cache.h"
#include "core/printer_data.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "ui/model_forms.h"
#include "ui/settings_validation.h"
#include "ui/status_manager.h"
#include "ui/ui_context.h"

namespace {

// Counts characters, not bytes, and includes the place for the terminator.
constexpr DWORD kComputerNameChars = sizeof(DriverPrivate::ComputerName) / sizeof(WCHAR);

// A copy of a string in the session's heap; null when it cannot be had.
WCHAR* CopyToHeap(HANDLE heap, const WCHAR* text) {
    if (text == nullptr) return nullptr;
    size_t n = 0;
    while (text[n] != 0) ++n;
    // The zeroed block supplies the terminator, since only the n characters are copied. The copy
    // is not freed singly; it goes when the heap is destroyed.
    auto* copy = static_cast<WCHAR*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (n + 1) * sizeof(WCHAR)));
    if (copy != nullptr) std::memcpy(copy, text, n * sizeof(WCHAR));
    return copy;
}

}  // namespace

// Builds the session inside its own heap, so each failure path needs only HeapDestroy, plus the
// release of the model data once that has been obtained. The printer handle stays the caller's:
// EndUiSession does not close it.
UiSession* CreateUiSession(HANDLE hPrinter, const DEVMODEW* input) {
    HANDLE heap = HeapCreate(0, kSessionHeapSize, 0);
    if (heap == nullptr) return nullptr;
    auto* session = static_cast<UiSession*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(UiSession)));
    if (session == nullptr) {
        HeapDestroy(heap);
        return nullptr;
    }
    session->hPrinter = hPrinter;
    session->hHeap = heap;
    // Both fields hold the session's own address, which IsUiSessionValid checks. A copy of the
    // record at another address fails that check, because its fields still point to the original.
    session->Self = session;
    session->Self2 = session;

    session->ModelData = GetModelData(hPrinter);
    if (session->ModelData == nullptr) {
        HeapDestroy(heap);
        return nullptr;
    }
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(hPrinter, 2));
    // The name is copied because info is freed before the session ends. A missing driver name is
    // treated as a failure, as the device mode is built from it.
    session->DriverName = info != nullptr ? CopyToHeap(heap, info->pDriverName) : nullptr;
    if (session->DriverName == nullptr) {
        FreeCoreBlock(info);
        ReleaseModelData(session->ModelData);
        HeapDestroy(heap);
        return nullptr;
    }
    BuildEffectiveDevmode(&session->Devmode, input, hPrinter, session->DriverName, session->ModelData);
    FreeCoreBlock(info);

    AddModelForms(hPrinter, session->ModelData);
    MatchDevmodeForm(hPrinter, &session->Devmode, session->ModelData);
    WriteComputerName(&session->Devmode);
    return session;
}

void EndUiSession(UiSession* session) {
    if (session == nullptr) return;
    // The model data pointer is stored in the session, and the session in the heap, so the release
    // has to come before HeapDestroy. Any context made from the session must already be freed.
    ReleaseModelData(session->ModelData);
    HeapDestroy(session->hHeap);
}

BOOL IsUiSessionValid(const UiSession* session) {
    return session != nullptr && session->Self == session && session->Self2 == session ? TRUE : FALSE;
}

BOOL ReadSessionDeviceSettings(UiSession* session) {
    if (!InitDeviceSettingsDefaults(session->hPrinter, session->ModelData)) return FALSE;
    return ReadDeviceSettings(session->hPrinter, &session->Devmode, session->ModelData);
}

void WriteComputerName(DriverDevmode* devmode) {
    WCHAR name[kComputerNameChars] = {};
    DWORD size = kComputerNameChars;
    WCHAR* field = devmode->Private.ComputerName;
    // Clearing the whole field first removes the tail of a longer earlier name, and leaves the
    // field empty when the computer name cannot be read.
    std::memset(field, 0, sizeof(devmode->Private.ComputerName));
    if (GetComputerNameW(name, &size)) CopyWideBounded(field, name, kComputerNameChars);
}

BOOL CopyDevmodeOut(const DriverDevmode* devmode, const DOCUMENTPROPERTYHEADER* header, DWORD outSize) {
    if (header->pdmOut == nullptr) return FALSE;
    // The record is built whole first and copied only when it fits the caller's size.
    DriverDevmode converted;
    std::memset(&converted, 0, sizeof(converted));
    DWORD size = sizeof(DriverDevmode);
    if (header->pdmIn != nullptr) {
        WORD inSize = 0;
        WORD inExtra = 0;
        // The two sizes are read with memcpy at their offsets, so the caller's input record need
        // not be aligned.
        std::memcpy(&inSize, reinterpret_cast<const BYTE*>(header->pdmIn) + offsetof(DEVMODEW, dmSize), sizeof(WORD));
        std::memcpy(&inExtra, reinterpret_cast<const BYTE*>(header->pdmIn) + offsetof(DEVMODEW, dmDriverExtra),
                    sizeof(WORD));
        // Takes the smaller public part and the smaller private part separately. For instance, an
        // input of 200 + 300 bytes against a record of 220 + 1000 gives 500. The sum is formed as
        // a DWORD, so it cannot wrap at 16 bits.
        size = DWORD{std::min<WORD>(inSize, devmode->Public.dmSize)} +
               std::min<WORD>(inExtra, devmode->Public.dmDriverExtra);
    }
    // Tested before the conversion, so a caller whose room is too small gets FALSE with its output
    // buffer untouched.
    if (size > outSize) return FALSE;
    if (!ConvertDevmodeOut(devmode, header->pdmIn, AsDevmodeW(&converted))) return FALSE;
    std::memcpy(header->pdmOut, &converted, size);
    return TRUE;
}

// Returns the record size for a size query (no mode or no output buffer), 1 on success and -1 on
// failure. The full path runs the settings through a temporary session and context, as a sheet
// would, and stores the result before handing it out.
LONG DocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header) {
    const DWORD outSize = header->cbOut;  // the caller's room, before the header reports the record's size
    header->cbOut = sizeof(DriverDevmode);
    if (header->fMode == 0 || header->pdmOut == nullptr) return sizeof(DriverDevmode);

    UiSession* session = CreateUiSession(header->hPrinter, header->pdmIn);
    if (session == nullptr) return -1;
    if (!ReadSessionDeviceSettings(session)) {
        EndUiSession(session);
        return -1;
    }
    UiContext* context = nullptr;
    if (!CreateUiContext(session, header->pszPrinterName, kDocumentSheet, &context)) {
        EndUiSession(session);
        return -1;
    }
    DriverDevmode& working = context->WorkingDevmode;
    // CreateUiContext has just set the committed duplex from the snapshot. When the input states a
    // duplex and the device has the unit, that value replaces both the committed one and the
    // snapshot, so the old one cannot come back.
    if ((working.Public.dmFields & DM_DUPLEX) != 0 && HasDuplexDevice(context->ModelData)) {
        context->CommittedDevmode.Public.dmDuplex = working.Public.dmDuplex;
        working.Private.SnapDuplex = static_cast<uint16_t>(working.Public.dmDuplex);
    }
    QueryPrinterInfo(&context->Status, header->hPrinter, nullptr);
    ApplyPrinterConfig(context);
    if (!ValidateDocumentSettings(context, FALSE)) {
        FreeUiContext(context);
        EndUiSession(session);
        return -1;
    }
    ReconcileWithDevice(context);
    // The validated working copy becomes the committed one and then the session's record. From
    // here on the output is taken from the session, so the context can be freed before
    // CopyDevmodeOut runs.
    context->CommittedDevmode = context->WorkingDevmode;
    session->Devmode = context->CommittedDevmode;
    WriteDeviceSettings(header->hPrinter, &session->Devmode);
    SendPrinterConfig(context);
    FreeUiContext(context);
    WriteComputerName(&session->Devmode);

    LONG result = 1;
    // Without DM_UPDATE or DM_COPY the output buffer is not written, and the call still returns 1.
    if ((header->fMode & (DM_UPDATE | DM_COPY)) != 0 && !CopyDevmodeOut(&session->Devmode, header, outSize)) result = -1;
    EndUiSession(session);
    return result;
}

// The library is looked up at run time, so a missing DLL or entry point gives -1 instead of
// keeping this module from loading. It is released only after the sheet call has returned, since
// the sheet's code runs from it.
LONG LoadCommonPropertySheet(HWND window, PFNPROPSHEETUI callback, LPARAM header, DWORD* result) {
    HMODULE library = LoadLibraryA("compstui.dll");
    if (library == nullptr) return -1;
    LONG returned = -1;
    auto show = reinterpret_cast<LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD)>(
        GetProcAddress(library, "CommonPropertySheetUIW"));
    if (show != nullptr) returned = show(window, callback, header, result);
    FreeLibrary(library);
    return returned;
}
