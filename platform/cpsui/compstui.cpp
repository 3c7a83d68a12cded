// The common property sheet as a container of the caller's own pages: the caller's
// function adds page handles at INIT, describes the sheet at GET_INFO_HEADER, and is
// called back with SET_RESULT and DESTROY; the pages run in PropertySheetW.
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/cpsui/compstui.h"
#include "platform/user/testing.h"

namespace {

// Runs one modal property sheet on behalf of a caller-supplied function. CommonPropertySheetUIW
// registers a sheet in the open list and drives the function through its reasons, while
// ComPropSheet handles the requests coming back, finding the sheet by its handle. Both sides share
// one info record, so UserData and Result persist from call to call. The sheet must be registered
// before INIT and closed only after Result has been read.
struct CommonSheet {
    uint32_t magic = 0x43505355;
    PFNPROPSHEETUI function = nullptr;
    PROPSHEETUI_INFO info{};
    std::vector<HPROPSHEETPAGE> pages;
    UINT start = 0;
};

std::vector<CommonSheet*>& Open() {
    static std::vector<CommonSheet*> open;
    return open;
}

// Compares the handle with the registered pointers before reading magic, so a handle already
// closed yields null without its memory being touched.
CommonSheet* SheetOf(HANDLE handle) {
    for (CommonSheet* s : Open())
        if (s == handle && s->magic == 0x43505355) return s;
    return nullptr;
}

// Overwrites Reason in the shared record, so after a nested SET_RESULT it keeps that value until
// the next call.
LONG Call(CommonSheet* sheet, WORD reason, LPARAM lParam, const char* name) {
    sheet->info.Reason = reason;
    standin::user::RecordSheetCallback(reason, name);
    return sheet->function(&sheet->info, lParam);
}

// The service function the caller's function receives in PROPSHEETUI_INFO.
LONG_PTR ComPropSheet(HANDLE handle, UINT function, LPARAM lParam1, LPARAM lParam2) {
    CommonSheet* sheet = SheetOf(handle);
    if (sheet == nullptr) return 0;
    switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
        auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
        // A null page or a simulated failure returns 0 and leaves the page list unchanged.
        if (page == nullptr || standin::ShouldFail(standin::Service::CpsuiAddPage)) return 0;
        sheet->pages.push_back(page);
        return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_SET_RESULT: {
        // This record lives on the stack, so the function may use its pointer only during the
        // callback.
        SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, reinterpret_cast<HANDLE>(lParam1), lParam2};
        Call(sheet, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result), "SET_RESULT");
        return 1;
    }
    case CPSFUNC_GET_PAGECOUNT: return static_cast<LONG_PTR>(sheet->pages.size());
    case CPSFUNC_SET_HSTARTPAGE:
        // With pages A, B, C, passing B sets start to 1; an unknown page returns 0 and keeps the
        // earlier start.
        for (size_t i = 0; i < sheet->pages.size(); ++i)
            if (reinterpret_cast<LPARAM>(sheet->pages[i]) == lParam1) {
                sheet->start = static_cast<UINT>(i);
                return 1;
            }
        return 0;
    default: return 0;
    }
}

// Unregisters the sheet before freeing it, so SheetOf no longer matches its handle.
void Close(CommonSheet* sheet) {
    auto& open = Open();
    for (auto it = open.begin(); it != open.end(); ++it)
        if (*it == sheet) {
            open.erase(it);
            break;
        }
    sheet->magic = 0;
    delete sheet;
}

}  // namespace

QEL_CPSUI_API LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI function, LPARAM lParam, LPDWORD result) {
    if (function == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERR_CPSUI_GETLASTERROR;
    }
    auto* sheet = new CommonSheet;
    sheet->function = function;
    // Registration precedes INIT because the function adds its pages through this handle during
    // that call.
    Open().push_back(sheet);
    sheet->info = PROPSHEETUI_INFO{sizeof(PROPSHEETUI_INFO), PROPSHEETUI_INFO_VERSION, PSUIINFO_UNICODE,
                                   PROPSHEETUI_REASON_INIT, sheet, ComPropSheet, lParam, 0, 0};
    // Zero refuses as well as a negative value; this path sends no DESTROY and leaves *result
    // unwritten.
    if (Call(sheet, PROPSHEETUI_REASON_INIT, lParam, "INIT") <= 0) {
        // A refused start: the pages it added are released without being shown.
        for (HPROPSHEETPAGE page : sheet->pages) DestroyPropertySheetPage(page);
        Close(sheet);
        return CPSUI_CANCEL;
    }
    PROPSHEETUI_INFO_HEADER header{sizeof(PROPSHEETUI_INFO_HEADER), 0, nullptr, owner, nullptr, {nullptr}};
    Call(sheet, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header), "GET_INFO_HEADER");

    PROPSHEETHEADERW sheetHeader{};
    sheetHeader.dwSize = sizeof sheetHeader;
    // The header starts with owner as parent; the function may replace it, and clearing it to null
    // falls back to owner.
    sheetHeader.hwndParent = header.hWndParent != nullptr ? header.hWndParent : owner;
    sheetHeader.hInstance = header.hInst;
    if (header.Flags & PSUIHDRF_NOAPPLYNOW) sheetHeader.dwFlags |= PSH_NOAPPLYNOW;
    // The title is the caller's with "のプロパティ" after it, unless it is to stand as given.
    if ((header.Flags & PSUIHDRF_PROPTITLE) && !(header.Flags & PSUIHDRF_EXACT_PTITLE)) sheetHeader.dwFlags |= PSH_PROPTITLE;
    sheetHeader.pszCaption = header.pTitle != nullptr ? header.pTitle : u"";
    HICON icon = nullptr;
    // hIcon and IconID share storage in a union, so the flag decides which one is read.
    if (header.Flags & PSUIHDRF_USEHICON) icon = header.hIcon;
    else if (header.IconID != 0) icon = LoadIconW(header.hInst, MAKEINTRESOURCEW(header.IconID));
    if (icon != nullptr) {
        sheetHeader.dwFlags |= PSH_USEHICON;
        sheetHeader.hIcon = icon;
    }
    // Pages are counted after both callbacks, so those added during GET_INFO_HEADER are included.
    sheetHeader.nPages = static_cast<UINT>(sheet->pages.size());
    sheetHeader.nStartPage = sheet->start;
    sheetHeader.phpage = sheet->pages.data();
    LONG outcome = CPSUI_OK;
    bool closedByUser = false;
    // Without pages nothing is shown, yet DESTROY still follows, with lParam 0.
    if (sheet->pages.empty()) {
        outcome = ERR_CPSUI_GETLASTERROR;
    } else {
        const INT_PTR shown = PropertySheetW(&sheetHeader);
        // Zero counts as closed too, so a cancelled sheet also returns CPSUI_OK.
        closedByUser = shown >= 0;
        if (shown < 0) {
            for (HPROPSHEETPAGE page : sheet->pages) DestroyPropertySheetPage(page);
            outcome = ERR_CPSUI_GETLASTERROR;
        }
    }
    // Only an icon loaded here is destroyed, once the sheet has finished with it; one supplied as
    // a handle stays with the caller.
    if (icon != nullptr && !(header.Flags & PSUIHDRF_USEHICON)) DestroyIcon(icon);
    Call(sheet, PROPSHEETUI_REASON_DESTROY, closedByUser ? 1 : 0, "DESTROY");
    // Read after DESTROY, so a Result set during that last call still reaches the caller.
    if (result != nullptr) *result = static_cast<DWORD>(sheet->info.Result);
    Close(sheet);
    return outcome;
}
