// A sheet's start and end: the context is made and the chosen pages handed to the common
// property sheet; the release callback of the first page settles the result and frees it.
#include <cstring>

#include "core/printer_data.h"
#include "ui/halftone.h"
#include "ui/library.h"
#include "ui/page_table.h"
#include "ui/settings_validation.h"
#include "ui/status_manager.h"

namespace {

// Ends a start that failed at a page add. When no page reached the sheet the start frees
// the context itself (the refused first page, destroyed here, may call the release
// callback, which then only frees it); otherwise the sheet releases the first page later,
// and that release frees the context and ends the session.
void FailPageAdd(UiContext* context, HPROPSHEETPAGE refused, bool pageInSheet) {
    CloseStatusManager(context);
    context->StartFailed = TRUE;
    if (pageInSheet) {
        if (refused != nullptr) DestroyPropertySheetPage(refused);
        return;
    }
    StartPageReleased = false;
    context->ReleaseDuringStart = TRUE;
    if (refused != nullptr) DestroyPropertySheetPage(refused);
    if (!StartPageReleased) FreeUiContext(context);
    StartPageReleased = false;
}

}  // namespace

thread_local bool StartPageReleased = false;

BOOL AddSheetPages(UiSession* session, const WCHAR* printerName, uint8_t mode, BOOL* sheetOwnsSession) {
    *sheetOwnsSession = FALSE;
    UiContext* context = nullptr;
    if (!CreateUiContext(session, printerName, mode, &context)) return FALSE;
    QueryPrinterInfo(&context->Status, context->hPrinter, nullptr);
    ApplyPrinterConfig(context);
    if (!ValidateDocumentSettings(context, TRUE)) {
        FreeUiContext(context);
        return FALSE;
    }

    PROPSHEETPAGEW sheetPage;
    std::memset(&sheetPage, 0, sizeof(sheetPage));
    sheetPage.dwSize = sizeof(sheetPage);
    sheetPage.hInstance = static_cast<HINSTANCE>(UiModule());
    sheetPage.pfnCallback = ReleasePage;
    sheetPage.lParam = reinterpret_cast<LPARAM>(context);
    bool anyAdded = false;
    for (int index = 0; index < kPageCount; ++index) {
        const int templateId = SelectPageTemplate(context, index);
        if (templateId == 0 || PageTable[index].PageProc == nullptr) continue;
        // Only the first page calls back, so the sheet is released once.
        sheetPage.dwFlags = PSP_HASHELP | (anyAdded ? 0 : PSP_USECALLBACK);
        sheetPage.pszTemplate = MAKEINTRESOURCEW(templateId);
        sheetPage.pfnDlgProc = PageTable[index].PageProc;
        HPROPSHEETPAGE page = CreatePropertySheetPageW(&sheetPage);
        const LONG_PTR added =
            page != nullptr ? session->pfnComPropSheet(session->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                       reinterpret_cast<LPARAM>(page), 0)
                            : 0;
        context->LastPage = added;
        if (added == 0) {
            FailPageAdd(context, page, anyAdded);
            *sheetOwnsSession = anyAdded ? TRUE : FALSE;
            return FALSE;
        }
        anyAdded = true;
    }
    // A sheet without any page (the printer sheet, for now) does not start.
    if (!anyAdded) {
        FreeUiContext(context);
        return FALSE;
    }
    WriteDeviceSettings(context->hPrinter, &context->WorkingDevmode);
    SendPrinterConfig(context);
    return TRUE;
}

UINT ReleasePage(HWND /*window*/, UINT message, PROPSHEETPAGEW* page) {
    if (message != PSPCB_RELEASE || page == nullptr) return 1;
    auto* context = reinterpret_cast<UiContext*>(page->lParam);
    if (context == nullptr) return 1;
    UiSession* session = context->Session;
    const bool sessionValid = IsUiSessionValid(session) != FALSE;

    // After a failed start the release only frees.
    if (context->StartFailed) {
        const bool duringStart = context->ReleaseDuringStart != FALSE;
        FreeUiContext(context);
        if (duringStart)
            StartPageReleased = true;
        else if (sessionValid)
            EndUiSession(session);
        return 1;
    }
    if (!sessionValid) {
        FreeUiContext(context);
        return 1;
    }

    context->WorkingDevmode = session->Devmode;
    context->CommittedDevmode = session->Devmode;
    ReconcileWithDevice(context);
    context->CommittedDevmode = context->WorkingDevmode;
    session->Devmode = context->WorkingDevmode;
    WriteDeviceSettings(session->hPrinter, &session->Devmode);
    // Only a sheet whose pages applied their settings ends with OK; a cancelled one
    // copies nothing out.
    session->pfnComPropSheet(session->hComPropSheet, CPSFUNC_SET_RESULT, static_cast<LPARAM>(context->LastPage),
                             context->Applied ? CPSUI_OK : CPSUI_CANCEL);
    FreeDeviceHalftone(context);
    FreeUiContext(context);
    return 1;
}
