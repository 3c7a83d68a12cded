// The common page protocol. Every page's dialog procedure is this function with the
// page's own description.
#include "ui/page_protocol.h"

#include "ui/library.h"
#include "ui/table_dialogs.h"

namespace {

// Runs the dialog procedure that the pages share and calls into a page's description for what
// differs. WM_INITDIALOG stores the context pointer in DWLP_USER, and later messages read it back
// through PageContext. Activation records the sheet window, fills the controls and posts the
// refocus message. A change that needs a redraw saves the focus and selects the page again, so the
// same activation path runs. Applying copies the working settings into the session.
UINT LowWord(WPARAM value) { return static_cast<UINT>(value & 0xFFFF); }
UINT HighWord(WPARAM value) { return static_cast<UINT>((value >> 16) & 0xFFFF); }

// The session's right to change the settings; a session whose marks do not agree has none.
bool MayChange(const UiContext* context) {
    return IsUiSessionValid(context->Session) && context->Session->Permission != 0;
}

void DisableMappedControls(HWND window, const HelpIdPair* map) {
    // The map ends at a pair whose ControlId is 0; ids with no control on this page are passed
    // over.
    for (const HelpIdPair* pair = map; pair->ControlId != 0; ++pair) {
        HWND control = GetDlgItem(window, static_cast<int>(pair->ControlId));
        if (control != nullptr) EnableWindow(control, FALSE);
    }
}

// Saves the focus and has the sheet select this page again, which fills it anew.
void Reselect(const PageDescription& page, UiContext* context) {
    // The focus has to be read before the message goes out, because the activation it causes posts
    // kRefocusMessage, which takes the focus back from FocusCtl.
    context->FocusCtl = GetFocus();
    SendMessageW(context->SheetWindow, PSM_SETCURSELID, 0, static_cast<LPARAM>(page.TemplateId));
}

INT_PTR OnNotify(const PageDescription& page, HWND window, UiContext* context, const NMHDR* header) {
    switch (header->code) {
        case PSN_SETACTIVE:
            // The sheet is known before the page's first check, so any message it shows has
            // the sheet as its owner.
            context->SheetWindow = header->hwndFrom;
            if (page.Fill != nullptr) page.Fill(window, context);
            // Posted rather than sent, so the focus moves after this notification has returned to
            // the sheet.
            PostMessageW(window, kRefocusMessage, 0, 0);
            // This comes after Fill, since a Fill may enable controls again, as the panel page
            // does for its text edit.
            if (!MayChange(context)) DisableMappedControls(window, page.HelpMap);
            return TRUE;
        case PSN_KILLACTIVE:
            // TRUE in DWLP_MSGRESULT holds the sheet on this page; otherwise the 0 set on entry to
            // WM_NOTIFY lets it go.
            if (page.KillActive != nullptr && !page.KillActive(window, context))
                SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case PSN_APPLY:
            SavePaperSnapshot(context);
            // Applied is set only together with the copy into the session, so it stays as it was
            // when the session is not valid.
            if (IsUiSessionValid(context->Session)) {
                context->Session->Devmode = context->WorkingDevmode;
                context->Applied = TRUE;
            }
            WinHelpW(context->SheetWindow, context->HelpFile, HELP_QUIT, 0);
            return TRUE;
        case PSN_RESET:
            WinHelpW(context->SheetWindow, context->HelpFile, HELP_QUIT, 0);
            return TRUE;
        case PSN_HELP:
            WinHelpW(context->SheetWindow, context->HelpFile, HELP_FINDER, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

UiContext* PageContext(HWND page) { return reinterpret_cast<UiContext*>(GetWindowLongPtrW(page, DWLP_USER)); }

INT_PTR RunPageProtocol(const PageDescription& page, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        // Without a page structure the stored pointer is 0, and later messages end at the null
        // check with FALSE.
        SetWindowLongPtrW(window, DWLP_USER, sheetPage != nullptr ? sheetPage->lParam : 0);
        return TRUE;
    }
    UiContext* context = PageContext(window);
    if (context == nullptr) return FALSE;
    const auto helpMap = reinterpret_cast<ULONG_PTR>(page.HelpMap);

    switch (message) {
        case WM_HELP: {
            const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
            WinHelpW(info != nullptr ? static_cast<HWND>(info->hItemHandle) : nullptr, context->HelpFile,
                     HELP_WM_HELP, helpMap);
            return TRUE;
        }
        case WM_CONTEXTMENU:
            WinHelpW(reinterpret_cast<HWND>(wParam), context->HelpFile, HELP_CONTEXTMENU, helpMap);
            return TRUE;
        case WM_COMMAND: {
            SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
            const int item = static_cast<int>(LowWord(wParam));
            // A page with no Defaults callback gets the button as an ordinary item in Command, if
            // it has one.
            if (item == kDefaultsButton && page.Defaults != nullptr) {
                page.Defaults(context);
                Reselect(page, context);
            } else if (page.Command != nullptr) {
                page.Command(window, context, item, static_cast<int>(HighWord(wParam)));
            }
            return TRUE;
        }
        case WM_NOTIFY: {
            SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            return header != nullptr ? OnNotify(page, window, context, header) : FALSE;
        }
        case kOpenRetrievalMessage:
            // The dialog may change the configuration the page shows: the page refills.
            RunInfoRetrievalDialog(context, window);
            SendMessageW(context->SheetWindow, PSM_SETCURSELID, 0, static_cast<LPARAM>(page.TemplateId));
            return TRUE;
        case kOpenTableDialogMessage: {
            // The sender learns through the message result whether a dialog opened.
            const INT_PTR ended = OpenTableDialogById(context, window, static_cast<int>(wParam), lParam != 0);
            SetWindowLongPtrW(window, DWLP_MSGRESULT, ended >= 0 ? 1 : 0);
            return TRUE;
        }
        case kRefocusMessage:
            // FocusCtl is used once and cleared, so a later activation that saved no focus leaves
            // it where the sheet put it.
            if (context->FocusCtl != nullptr) {
                SetFocus(context->FocusCtl);
                context->FocusCtl = nullptr;
            }
            return TRUE;
        default:
            if (message >= kFirstReselectMessage && message <= kLastReselectMessage) {
                Reselect(page, context);
                return TRUE;
            }
            return FALSE;
    }
}

int ShowPageMessage(const UiContext* context, UINT textId, UINT style) {
    WCHAR text[256] = {};
    // The buffer starts zeroed, so an id that does not load gives an empty message; longer texts
    // are cut at 255 characters.
    LoadStringW(UiModule(), textId, text, 256);
    MessageBeep(style);
    return MessageBoxW(context->SheetWindow, text, context->PrinterName, style);
}
