// What every settings page does alike: where its context lives, help, activation, apply,
// cancel, the refocus message, the Defaults button and the disabling of its controls for
// a caller without the right to change the settings. A page is a PageDescription and a
// dialog procedure that hands every message to RunPageProtocol.
#pragma once

#include "ui/help_maps.h"
#include "ui/ui_context.h"
#include "ui/ui_platform.h"

// The private message a page posts to itself at activation to give the focus back.
inline constexpr UINT kRefocusMessage = 1127;
// The private messages that make a page save the focus and select itself again.
inline constexpr UINT kFirstReselectMessage = 1224;
inline constexpr UINT kLastReselectMessage = 1241;
// A page's request to open the printer-information dialog 9005 on its context, then
// select itself again: the message the "get printer information" buttons send.
inline constexpr UINT kOpenRetrievalMessage = 1250;
// A request to open a table dialog (wParam 9001, 9002 or 9003) on the page's context,
// read-only when lParam is not 0: the settings tool's way to reach every table.
inline constexpr UINT kOpenTableDialogMessage = 1251;
// The Defaults button of every page but the status page.
inline constexpr int kDefaultsButton = 7119;

struct PageDescription {
    int TemplateId;  // the page's own id: the id it re-selects itself by
    const HelpIdPair* HelpMap;
    // Fills the controls from the working copy (PSN_SETACTIVE).
    void (*Fill)(HWND page, UiContext* context);
    // A WM_COMMAND of one of the page's items (not the Defaults button).
    void (*Command)(HWND page, UiContext* context, int item, int code);
    // PSN_KILLACTIVE: FALSE keeps the page; null always lets it go.
    BOOL (*KillActive)(HWND page, UiContext* context);
    // Copies the page's settings from the defaults into the working and committed copies.
    void (*Defaults)(UiContext* context);
};

// The page's context (kept in DWLP_USER from WM_INITDIALOG on); null before.
UiContext* PageContext(HWND page);
// The common handling of a page's messages: the dialog procedure's result.
INT_PTR RunPageProtocol(const PageDescription& page, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The message boxes of the pages: a beep, then the text of a string id with the printer
// name as caption and the sheet as owner.
int ShowPageMessage(const UiContext* context, UINT textId, UINT style);
