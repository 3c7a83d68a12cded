// The per-sheet context: made when a sheet opens (or for a call without a sheet) and
// freed once when the sheet ends.
#include "ui/ui_context.h"

#include <cstring>

#include "core/forms.h"
#include "core/model_access.h"
#include "core/printer_data.h"
#include "core/services.h"
#include "core/spooler_calls.h"

namespace {

constexpr WCHAR kHelpFileName[] = u"qelhj4.HLP";

// A zeroed, locked global block, or null.
void* AllocFormArray(size_t bytes) {
    // GPTR memory is fixed, so its handle and its address are the same value. FreeFormArray
    // depends on this when it passes the data pointer back as the handle.
    HGLOBAL block = GlobalAlloc(GPTR, bytes);
    if (block == nullptr) return nullptr;
    void* data = GlobalLock(block);
    if (data == nullptr) GlobalFree(block);
    return data;
}

void FreeFormArray(void* data) {
    if (data == nullptr) return;
    GlobalUnlock(data);
    GlobalFree(data);
}

// Accepts a partly allocated set, because null arrays are skipped. Clearing the count with the
// pointers keeps PaperNameById from walking freed arrays.
void FreeFormArrays(UiContext* context) {
    FreeFormArray(context->FormNames);
    FreeFormArray(context->FormIds);
    FreeFormArray(context->FormSizes);
    context->FormNames = nullptr;
    context->FormIds = nullptr;
    context->FormSizes = nullptr;
    context->FormCount = 0;
}

size_t WideLength(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Copies a path that fits the help-file field whole; a longer one is refused rather
// than cut, since a cut path names another file.
BOOL StoreHelpPath(WCHAR* out, const WCHAR* directory, const WCHAR* name) {
    const size_t d = WideLength(directory);
    const size_t n = name != nullptr ? WideLength(name) : 0;
    const size_t total = d + (name != nullptr ? 1 + n : 0);
    // The field holds 128 characters including the terminator, so 127 is the longest path. With
    // the 10-character default name, a directory of 116 characters fits (116 + 1 + 10 = 127) and
    // one of 117 is refused. On refusal out is not touched.
    if (total >= kHelpFileChars) return FALSE;
    std::memcpy(out, directory, d * sizeof(WCHAR));
    if (name != nullptr) {
        out[d] = u'\\';
        std::memcpy(out + d + 1, name, n * sizeof(WCHAR));
    }
    out[total] = 0;
    return TRUE;
}

// The printer-driver directory of a server: the size probe, then the call.
WCHAR* GetDriverDirectory(WCHAR* server) {
    DWORD needed = 0;
    // The probe has no buffer, so the expected outcome is a failure with ERROR_INSUFFICIENT_BUFFER
    // and the size in bytes; anything else means there is no directory. The caller frees the
    // result with FreeCoreBlock.
    if (GetPrinterDriverDirectoryW(server, nullptr, 1, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
        return nullptr;
    auto* directory = static_cast<WCHAR*>(AllocCoreBlock(needed + sizeof(WCHAR)));
    if (directory == nullptr) return nullptr;
    DWORD again = 0;
    if (!GetPrinterDriverDirectoryW(server, nullptr, 1, reinterpret_cast<LPBYTE>(directory), needed, &again)) {
        FreeCoreBlock(directory);
        return nullptr;
    }
    return directory;
}

// The spooler's forms into the context's three arrays; FALSE when an array cannot be had.
BOOL LoadContextForms(UiContext* context) {
    context->FormCount = 0;
    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(context->hPrinter, &count);
    // No forms is not an error: the context works with a count of zero, and PaperNameById then
    // answers "A4".
    if (forms == nullptr || count == 0) {
        FreeSpoolerForms(forms);
        return TRUE;
    }
    // EnumFormPapers runs twice over the same list, first with null arrays to get the count, then
    // to fill arrays of that size. The list must therefore stay alive until the second pass is
    // done.
    const uint32_t n = EnumFormPapers(forms, count, nullptr, nullptr, nullptr);
    BOOL ok = TRUE;
    if (n != 0 && n != 0xFFFFFFFFu) {
        context->FormNames = static_cast<WCHAR(*)[64]>(AllocFormArray(size_t{n} * sizeof(WCHAR[64])));
        context->FormIds = static_cast<uint16_t*>(AllocFormArray(size_t{n} * sizeof(uint16_t)));
        context->FormSizes = static_cast<POINT*>(AllocFormArray(size_t{n} * sizeof(POINT)));
        if (context->FormNames == nullptr || context->FormIds == nullptr || context->FormSizes == nullptr) {
            FreeFormArrays(context);
            ok = FALSE;
        } else {
            EnumFormPapers(forms, count, context->FormNames, context->FormIds, context->FormSizes);
            // Set only after all three arrays exist and are filled, since the count is what tells
            // readers how many entries they may use.
            context->FormCount = n;
        }
    }
    FreeSpoolerForms(forms);
    return ok;
}

}  // namespace

BOOL GetHelpFilePath(HANDLE hPrinter, WCHAR* out) {
    out[0] = 0;
    auto* driver = static_cast<DRIVER_INFO_3W*>(GetPrinterDriverInfo(hPrinter, 3));
    if (driver != nullptr && driver->pHelpFile != nullptr && driver->pHelpFile[0] != 0) {
        // A help path in the driver record settles the result: if it is too long the answer is
        // FALSE, and the default file is not tried. The path lies in the driver block, so it is
        // copied before the block is freed.
        const BOOL stored = StoreHelpPath(out, driver->pHelpFile, nullptr);
        FreeCoreBlock(driver);
        return stored;
    }
    FreeCoreBlock(driver);

    auto* printer = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(hPrinter, 2));
    if (printer == nullptr) return FALSE;
    // The server name points into the printer block, which must stay allocated until this call
    // returns. A null name means the local machine.
    WCHAR* directory = GetDriverDirectory(printer->pServerName);
    BOOL stored = FALSE;
    if (directory != nullptr) stored = StoreHelpPath(out, directory, kHelpFileName);
    FreeCoreBlock(directory);
    FreeCoreBlock(printer);
    return stored;
}

// The context borrows the session's printer handle, model data and heap, and keeps the printerName
// pointer without copying it, so all of these must outlive it. On failure the session stays with
// the caller, who must end it.
BOOL CreateUiContext(UiSession* session, const WCHAR* printerName, uint8_t mode, UiContext** out) {
    *out = nullptr;
    auto* context = static_cast<UiContext*>(GlobalAlloc(GPTR, sizeof(UiContext)));
    if (context == nullptr) return FALSE;
    context->hPrinter = session->hPrinter;
    context->ModelData = session->ModelData;
    context->hHeap = session->hHeap;
    context->PrinterName = const_cast<WCHAR*>(printerName);
    // The result is not checked: without a help file the field is just empty, and the context is
    // still usable.
    GetHelpFilePath(context->hPrinter, context->HelpFile);

    WCHAR nickName[128] = {};
    CopyModelNickName(context->ModelData, nickName, 128);
    SetDefaultDevmode(&context->DefaultDevmode, nickName, context->ModelData, DefaultPaperIsA4());

    // A reference, so the form flags and the overlay bit also change the session's own record, not
    // just the copies made from it below.
    DriverDevmode& devmode = session->Devmode;
    if (mode == kPrinterSheet)
        ReadFormFlags(context->hPrinter, &devmode, context->ModelData);
    else
        ReadFormFlagsEx(context->hPrinter, &devmode, context->ModelData);
    // OverlayInForce is derived from the overlay Print bit each time, so a stale stored value does
    // not survive. It has to be settled before the record is copied into the working copy.
    if ((devmode.Private.OverlayFlags & overlay_flag::Print) != 0)
        devmode.Private.Flags |= devmode_flag::OverlayInForce;
    else
        devmode.Private.Flags &= ~devmode_flag::OverlayInForce;

    context->WorkingDevmode = devmode;
    context->CommittedDevmode = context->WorkingDevmode;
    // The committed copy starts equal to the working copy, then takes its paper, layout and flag
    // fields from the snapshot stored in the record, so the two can differ from the start.
    RestorePaperSnapshot(context);
    context->Session = session;
    context->Mode = mode;

    // LoadContextForms has already freed its arrays when it fails, so only the context block is
    // left to free.
    if (!LoadContextForms(context)) {
        GlobalFree(context);
        return FALSE;
    }
    *out = context;
    return TRUE;
}

// Frees the context but not its session, which the caller ends afterwards. The status block lies
// inside the context, so the status manager has to be closed before the memory goes.
void FreeUiContext(UiContext* context) {
    if (context == nullptr) return;
    // A refresh still waiting for its reply holds a connection and the library.
    CloseStatusManager(context);
    FreeFormArrays(context);
    GlobalFree(context);
}

// Reads the snapshot in the working copy and writes the committed copy; the working copy is not
// changed. SavePaperSnapshot is the exact inverse, so a field or array slot added to one must be
// added to the other.
BOOL RestorePaperSnapshot(UiContext* context) {
    const DriverPrivate& snap = context->WorkingDevmode.Private;
    DriverDevmode& committed = context->CommittedDevmode;
    committed.Public.dmPaperSize = static_cast<SHORT>(snap.SnapPaperSize);
    std::memcpy(committed.Public.dmFormName, snap.SnapFormName, sizeof(snap.SnapFormName));
    committed.Public.dmOrientation = static_cast<SHORT>(snap.SnapOrientation);
    committed.Public.dmDefaultSource = static_cast<SHORT>(snap.SnapDefaultSource);
    committed.Public.dmDuplex = static_cast<SHORT>(snap.SnapDuplex);
    committed.Private.OverlayFlags = snap.SnapOverlayFlags;
    committed.Private.Flags = snap.SnapFlags[0];
    committed.Private.Flags2 = snap.SnapFlags[1];
    committed.Private.OutputPaper = snap.SnapLayout[0];
    committed.Private.PagesPerSheet = snap.SnapLayout[1];
    committed.Private.Zoom = snap.SnapLayout[2];
    return TRUE;
}

// Stores the committed values in the private part of the working copy, so they travel with that
// record and RestorePaperSnapshot can bring them back when a later context is built from it.
BOOL SavePaperSnapshot(UiContext* context) {
    DriverPrivate& snap = context->WorkingDevmode.Private;
    const DriverDevmode& committed = context->CommittedDevmode;
    snap.SnapPaperSize = static_cast<uint16_t>(committed.Public.dmPaperSize);
    std::memcpy(snap.SnapFormName, committed.Public.dmFormName, sizeof(snap.SnapFormName));
    snap.SnapOrientation = static_cast<uint16_t>(committed.Public.dmOrientation);
    snap.SnapDefaultSource = static_cast<uint16_t>(committed.Public.dmDefaultSource);
    snap.SnapDuplex = static_cast<uint16_t>(committed.Public.dmDuplex);
    snap.SnapOverlayFlags = committed.Private.OverlayFlags;
    snap.SnapFlags[0] = committed.Private.Flags;
    snap.SnapFlags[1] = committed.Private.Flags2;
    snap.SnapLayout[0] = committed.Private.OutputPaper;
    snap.SnapLayout[1] = committed.Private.PagesPerSheet;
    snap.SnapLayout[2] = committed.Private.Zoom;
    return TRUE;
}

void PaperNameById(const UiContext* context, int16_t paperId, WCHAR* out) {
    // "A4" is written first, so it remains when no form has the id. If several forms share an id,
    // the first one wins.
    CopyWideBounded(out, u"A4", kFormNameChars + 1);
    for (DWORD i = 0; i < context->FormCount; ++i) {
        // The cast matters for ids above 32767: 40000 arrives as -25536 and would never equal the
        // unsigned array entry without it.
        if (context->FormIds[i] != static_cast<uint16_t>(paperId)) continue;
        std::memcpy(out, context->FormNames[i], kFormNameChars * sizeof(WCHAR));
        // A name may fill all 64 characters of its array entry without a terminator, hence the
        // extra place in out.
        out[kFormNameChars] = 0;
        return;
    }
}

void ShiftControlUp(int controlId, int dy, HWND dialog) {
    HWND control = GetDlgItem(dialog, controlId);
    if (control == nullptr) return;
    RECT rect{};
    GetWindowRect(control, &rect);
    // GetWindowRect gives screen coordinates while SetWindowPos expects the dialog's client
    // coordinates. With a mapped top of 120 and a dy of 20 the control moves to 100.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    // SWP_NOREDRAW leaves the repainting to the caller, so several controls can be moved before
    // the dialog is drawn again.
    SetWindowPos(control, nullptr, rect.left, rect.top - dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
}
