// Property-sheet pages and the sheet: lazy page creation, the notifications and their
// order (see platform/user/commctrl.h), the sheet's buttons and tab strip.
#include <algorithm>
#include <cstring>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/user/internal.h"

// The record behind an HPROPSHEETPAGE handle. CreatePropertySheetPageW allocates it and
// DestroyPropertySheetPage frees it; in between, the handle is the plain address of this object,
// listed in PageSet().
struct PSP {
    uint32_t magic = 0x50535021;
    // At least sizeof(PROPSHEETPAGEW) bytes, zero filled past the caller's dwSize, so fields a
    // shorter record lacks read as zero or null. page() points into this buffer, and that pointer
    // is handed to callbacks and WM_INITDIALOG, so the vector must not be resized after creation.
    std::vector<BYTE> copy;  // the caller's record (and any bytes it carries after it)
    PROPSHEETPAGEW* page() { return reinterpret_cast<PROPSHEETPAGEW*>(copy.data()); }
    HWND dialog = nullptr;
    // Stays 0 for a page with an in-memory template or a template named by a string;
    // IndexOfTemplate sees those pages as 0.
    int templateId = 0;
    std::u16string title;
    bool created = false;  // PSPCB_CREATE answered and the dialog made
};

namespace standin::user {

// The state of one PropertySheetW call, allocated by it and deleted just before it returns. Window
// procedures find it through Sheets() by its window.
struct Sheet {
    Window* window = nullptr;
    std::vector<HPROPSHEETPAGE> pages;
    // -1 until a first page is shown. PageWindow gives null for it, so the first SetCurrent has no
    // page to send PSN_KILLACTIVE to.
    int current = -1;
    // The end condition of the modal loop. Ok and Cancel just set it and the result;
    // PropertySheetW destroys the windows once the loop is over.
    bool ended = false;
    INT_PTR result = 0;
    DWORD flags = 0;
    int restart = 0;  // ID_PSRESTARTWINDOWS or ID_PSREBOOTSYSTEM asked by a page
    HWND tab = nullptr;
    // In pixels, relative to the sheet's client area. It must be filled in before the first
    // CreatePage, which places the dialog by it.
    RECT pageArea{};
};

namespace {

// The pages created and not yet destroyed. Membership is what makes a handle valid.
std::set<PSP*>& PageSet() {
    static std::set<PSP*> pages;
    return pages;
}

// The open sheets in order of opening, so the last is the newest.
std::vector<Sheet*>& Sheets() {
    static std::vector<Sheet*> sheets;
    return sheets;
}

// The set is asked before the magic is read, so a stale or foreign handle is rejected without
// touching the memory it points to.
bool LivePage(HPROPSHEETPAGE page) { return page != nullptr && PageSet().count(page) != 0 && page->magic == 0x50535021; }

constexpr int kButtonWidth = 50, kButtonHeight = 14, kMargin = 7, kTabHeight = 14;  // dialog units

// Sends WM_NOTIFY synchronously, which is why the record can live on the stack. The return value
// is the page's answer, and callers give it a meaning that depends on the code.
LRESULT Notify(Sheet* sheet, HWND page, UINT code, LPARAM lParam = 0) {
    PSHNOTIFY notify{{H(sheet->window), 0, code}, lParam};
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

// Finds the page's template bytes, null if there are none. An in-memory template comes without a
// length, so 1 << 20 (1048576) is passed on as an upper bound, not as its real size.
const BYTE* PageTemplate(PSP* psp, size_t* size) {
    PROPSHEETPAGEW* p = psp->page();
    if (p->dwFlags & PSP_DLGINDIRECT) {
        *size = 1 << 20;
        return static_cast<const BYTE*>(p->pResource);
    }
    return FindTemplate(p->hInstance, p->pszTemplate, size);
}

// Makes the page's dialog: PSPCB_CREATE first for a page with PSP_USECALLBACK (0 there
// refuses the page), then the dialog with WM_INITDIALOG carrying the page's record.
bool CreatePage(Sheet* sheet, PSP* psp) {
    // A page is made once; later calls just report whether its dialog exists.
    if (psp->created) return psp->dialog != nullptr;
    PROPSHEETPAGEW* p = psp->page();
    if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback != nullptr) {
        RecordCallback(LogKind::PageCallback, nullptr, PSPCB_CREATE, "PSPCB_CREATE");
        // A refusal leaves created false, so the next attempt to show this page asks the callback
        // again.
        if (p->pfnCallback(nullptr, PSPCB_CREATE, p) == 0) return false;
    }
    size_t size = 0;
    const BYTE* bytes = PageTemplate(psp, &size);
    if (bytes == nullptr) return false;
    // Set before the dialog is made, so a failed creation is not tried again, and a request for
    // this same page from inside its WM_INITDIALOG fails instead of creating a second dialog.
    psp->created = true;
    psp->dialog = CreateDialogFromTemplate(p->hInstance, bytes, size, H(sheet->window), p->pfnDlgProc,
                                           reinterpret_cast<LPARAM>(p), psp->templateId, true);
    if (psp->dialog == nullptr) return false;
    Window* d = Live(psp->dialog);
    d->style |= DS_CONTROL;
    // The template's own position and size give way to the shared page area, so all pages lie in
    // the same place.
    MoveWindow(psp->dialog, sheet->pageArea.left, sheet->pageArea.top, sheet->pageArea.right - sheet->pageArea.left,
               sheet->pageArea.bottom - sheet->pageArea.top, FALSE);
    return true;
}

// Null for an index out of range and also for a page whose dialog has not been made yet, so
// callers test the window and not the index.
HWND PageWindow(Sheet* sheet, int index) {
    if (index < 0 || index >= static_cast<int>(sheet->pages.size())) return nullptr;
    return sheet->pages[static_cast<size_t>(index)]->dialog;
}

// Leaves the current page (PSN_KILLACTIVE; TRUE in its result keeps it) and shows the
// page at index (made on its first showing), which gets PSN_SETACTIVE.
bool SetCurrent(Sheet* sheet, int index) {
    // The range check lets callers pass unchecked values: current + 1 past the last page from the
    // arrow keys, or -1 from a failed lookup.
    if (index < 0 || index >= static_cast<int>(sheet->pages.size())) return false;
    HWND old = PageWindow(sheet, sheet->current);
    if (old != nullptr && Notify(sheet, old, PSN_KILLACTIVE) != FALSE) return false;
    PSP* psp = sheet->pages[static_cast<size_t>(index)];
    // Creation comes before the old page is hidden, so a page that cannot be made leaves the old
    // one visible and current.
    if (!CreatePage(sheet, psp)) return false;
    // Choosing the current page again sends it PSN_KILLACTIVE and PSN_SETACTIVE without hiding it
    // in between.
    if (old != nullptr && old != psp->dialog) ShowWindow(old, SW_HIDE);
    // Updated before PSN_SETACTIVE, so a handler that asks for the current page gets its own
    // window.
    sheet->current = index;
    Notify(sheet, psp->dialog, PSN_SETACTIVE);
    // The PSN_SETACTIVE handler may have destroyed the dialog or moved to another page through a
    // nested SetCurrent; showing this one then would put two pages on top of each other. SW_SHOWNA
    // shows it without activating it.
    if (Live(psp->dialog) && sheet->current == index) ShowWindow(psp->dialog, SW_SHOWNA);
    InvalidateRect(sheet->tab, nullptr, TRUE);
    return true;
}

// Asks the current page to let go, then sends PSN_APPLY to the pages in order; false means a page
// objected and the sheet must stay open. Pages before the objecting one have already applied by
// then.
bool Apply(Sheet* sheet, bool closing) {
    HWND current = PageWindow(sheet, sheet->current);
    if (current != nullptr && Notify(sheet, current, PSN_KILLACTIVE) != FALSE) return false;
    for (size_t i = 0; i < sheet->pages.size(); ++i) {
        HWND page = sheet->pages[i]->dialog;
        // Pages not yet opened have no dialog and are skipped: with three pages of which only the
        // first and third were visited, two get PSN_APPLY.
        if (!Live(page)) continue;
        const LRESULT r = Notify(sheet, page, PSN_APPLY, closing ? TRUE : FALSE);
        if (r == PSNRET_INVALID) {
            // This answer brings the objecting page to the front; PSNRET_INVALID_NOCHANGEPAGE
            // below stops as well but leaves the current page in place.
            SetCurrent(sheet, static_cast<int>(i));
            return false;
        }
        if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    // The current page was told PSN_KILLACTIVE above; as the sheet stays open, it is made active
    // again.
    if (!closing && Live(current)) Notify(sheet, current, PSN_SETACTIVE);
    HWND apply = GetDlgItem(H(sheet->window), IDC_APPLYNOW);
    // Nothing is left to apply until a page sends PSM_CHANGED, which enables the button again.
    if (apply != nullptr) EnableWindow(apply, FALSE);
    return true;
}

void Ok(Sheet* sheet) {
    if (!Apply(sheet, true)) return;
    // A restart or reboot asked for by a page replaces the plain 1 as the value PropertySheetW
    // returns.
    sheet->result = sheet->restart != 0 ? sheet->restart : 1;
    sheet->ended = true;
}

// A nonzero answer to PSN_QUERYCANCEL from the current page keeps the sheet open with ended
// unchanged. Otherwise the pages that have a dialog get PSN_RESET, and the result is 0.
void Cancel(Sheet* sheet) {
    HWND current = PageWindow(sheet, sheet->current);
    if (current != nullptr && Notify(sheet, current, PSN_QUERYCANCEL) != FALSE) return;
    for (HPROPSHEETPAGE p : sheet->pages)
        if (Live(p->dialog)) Notify(sheet, p->dialog, PSN_RESET, 0);
    sheet->result = 0;
    sheet->ended = true;
}

// The first page with this id wins; -1 when there is none, which SetCurrent refuses.
int IndexOfTemplate(Sheet* sheet, int templateId) {
    for (size_t i = 0; i < sheet->pages.size(); ++i)
        if (sheet->pages[i]->templateId == templateId) return static_cast<int>(i);
    return -1;
}

// Compares addresses without reading through the handle, so an unknown value just gives -1.
int IndexOfPage(Sheet* sheet, LPARAM handle) {
    for (size_t i = 0; i < sheet->pages.size(); ++i)
        if (reinterpret_cast<LPARAM>(sheet->pages[i]) == handle) return static_cast<int>(i);
    return -1;
}

LRESULT SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Sheet* sheet = SheetOfWindow(Live(window));
    // No sheet is registered for the window yet, or no longer; messages then get the default
    // dialog handling.
    if (sheet == nullptr) return DefDlgProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: Ok(sheet); return 0;
        case IDCANCEL: Cancel(sheet); return 0;
        case IDC_APPLYNOW: Apply(sheet, false); return 0;
        case IDHELP: if (HWND page = PageWindow(sheet, sheet->current)) Notify(sheet, page, PSN_HELP); return 0;
        default: return 0;
        }
    // The window is not destroyed here: a page may veto, and PropertySheetW does the destroying
    // after its loop.
    case WM_CLOSE: Cancel(sheet); return 0;
    case PSM_SETCURSEL: {
        // A page handle in lParam takes precedence over the index in wParam.
        int index = lParam != 0 ? IndexOfPage(sheet, lParam) : static_cast<int>(wParam);
        return SetCurrent(sheet, index);
    }
    case PSM_SETCURSELID: return SetCurrent(sheet, IndexOfTemplate(sheet, static_cast<int>(lParam)));
    case PSM_GETCURRENTPAGEHWND: return reinterpret_cast<LRESULT>(PageWindow(sheet, sheet->current));
    case PSM_CHANGED:
        // Recorded even when the sheet has no Apply button to enable.
        RecordSheetChanged(window, reinterpret_cast<HWND>(wParam));
        if (HWND apply = GetDlgItem(window, IDC_APPLYNOW)) EnableWindow(apply, TRUE);
        return 0;
    case PSM_UNCHANGED: return 0;
    case PSM_CANCELTOCLOSE:
        if (HWND cancel = GetDlgItem(window, IDCANCEL)) EnableWindow(cancel, FALSE);
        return 0;
    case PSM_APPLY: return Apply(sheet, false);
    case PSM_PRESSBUTTON:
        switch (wParam) {
        case PSBTN_OK: Ok(sheet); break;
        case PSBTN_CANCEL: Cancel(sheet); break;
        case PSBTN_APPLYNOW: Apply(sheet, false); break;
        default: break;
        }
        return 0;
    // The larger value is kept, so a restart request after a reboot request does not weaken it:
    // the reboot id is the higher of the two.
    case PSM_RESTARTWINDOWS: sheet->restart = std::max<int>(sheet->restart, ID_PSRESTARTWINDOWS); return 0;
    case PSM_REBOOTSYSTEM: sheet->restart = ID_PSREBOOTSYSTEM; return 0;
    // The pages with a dialog are asked in order, and the first nonzero answer ends the round and
    // becomes the result.
    case PSM_QUERYSIBLINGS: {
        for (HPROPSHEETPAGE p : sheet->pages)
            if (Live(p->dialog))
                if (LRESULT r = SendMessageW(p->dialog, PSM_QUERYSIBLINGS, wParam, lParam)) return r;
        return 0;
    }
    case PSM_SETTITLEW: return SetWindowTextW(window, reinterpret_cast<LPCWSTR>(lParam));
    case PSM_ISDIALOGMESSAGE: return FALSE;
    case PSM_GETTABCONTROL: return reinterpret_cast<LRESULT>(sheet->tab);
    default: return DefDlgProcW(window, message, wParam, lParam);
    }
}

}  // namespace

// Draws the tab strip and moves between pages with the arrow keys. It holds no state of its own:
// pages and selection are read from the parent window's Sheet each time.
LRESULT TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (w == nullptr) return 0;
    switch (message) {
    // Without this, dialog navigation would take the arrow keys to move the focus, and WM_KEYDOWN
    // below would not see them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        Sheet* sheet = SheetOfWindow(w->parent);
        if (sheet == nullptr) return 0;
        if (wParam == VK_RIGHT) SetCurrent(sheet, sheet->current + 1);
        if (wParam == VK_LEFT) SetCurrent(sheet, sheet->current - 1);
        return 0;
    }
    // Reports the background as erased, because WM_PAINT fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r = ClientRectOf(w);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        Sheet* sheet = SheetOfWindow(w->parent);
        SelectObject(dc, w->font != nullptr ? w->font : DefaultFont());
        SetBkMode(dc, TRANSPARENT);
        int x = 2;
        const int height = DluToPixelsY(kTabHeight);
        // The strip may be painted without a sheet; then no tabs are drawn, just the body.
        for (size_t i = 0; sheet != nullptr && i < sheet->pages.size(); ++i) {
            const SIZE extent = MeasureText(dc, sheet->pages[i]->title);
            const bool current = static_cast<int>(i) == sheet->current;
            // Each tab is its text plus 12 pixels wide: a 40-pixel title starting at x = 2 ends at
            // 54, where the next tab begins. The current tab starts 2 pixels higher and reaches 1
            // pixel lower than the others.
            RECT tab{x, current ? 0 : 2, x + extent.cx + 12, height + (current ? 1 : 0)};
            FillRect(dc, &tab, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(dc, &tab, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
            DrawControlText(dc, sheet->pages[i]->title, tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE, true);
            x = tab.right;
        }
        RECT body{0, height, r.right, r.bottom};
        DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
        EndPaint(window, &ps);
        return 0;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Compares pointers and does not read through w, so a null window simply finds no sheet.
Sheet* SheetOfWindow(Window* w) {
    for (Sheet* s : Sheets())
        if (s->window == w) return s;
    return nullptr;
}

// Searches the modal stack from the innermost outwards, passing over other modals such as a
// message box opened by the sheet. The fallback covers a sheet that is still making its first
// page, before PropertySheetW enters its modal loop.
Sheet* ActiveSheet() {
    auto& stack = ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if ((*it)->kind == ModalKind::Sheet) return SheetOfWindow((*it)->window);
    return Sheets().empty() ? nullptr : Sheets().back();
}

// False means there is no such page. When a page refuses to be left or shown, the result is still
// true and the error text carries the reason.
bool SheetChoosePage(Sheet* sheet, int templateId, std::string* error) {
    const int index = IndexOfTemplate(sheet, templateId);
    if (index < 0) {
        *error = "the sheet has no page " + std::to_string(templateId);
        return false;
    }
    if (index == sheet->current) return true;  // a click on the tab already chosen does nothing
    if (!SetCurrent(sheet, index)) *error = "the page could not be left or shown";
    return true;
}

std::vector<PageView> SheetPages(Sheet* sheet) {
    std::vector<PageView> out;
    for (size_t i = 0; i < sheet->pages.size(); ++i) {
        PSP* p = sheet->pages[i];
        // The dialog is null for a page that has not been opened yet.
        out.push_back(PageView{p->templateId, p->title, p->dialog, static_cast<int>(i) == sheet->current});
    }
    return out;
}

HWND SheetCurrentPage(Sheet* sheet) { return PageWindow(sheet, sheet->current); }
bool SheetHasApplyButton(Sheet* sheet) { return GetDlgItem(H(sheet->window), IDC_APPLYNOW) != nullptr; }
long LivePageCount() { return static_cast<long>(PageSet().size()); }

void ResetPages() {
    // Walks a copy, because erasing from the set would invalidate the iterator in use. Pages are
    // dropped without PSPCB_RELEASE or a change to the parent's reference count.
    for (PSP* p : std::vector<PSP*>(PageSet().begin(), PageSet().end())) {
        PageSet().erase(p);
        delete p;
    }
    Sheets().clear();
}

QEL_USER_TESTING_API long LivePages() { return LivePageCount(); }

}  // namespace standin::user

using namespace standin::user;

QEL_USER_API HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
    // Records that end just before pfnCallback are accepted, so shorter forms of the structure
    // work; their missing fields become zero in the copy.
    if (page == nullptr || page->dwSize < offsetof(PROPSHEETPAGEW, pfnCallback)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (standin::ShouldFail(standin::Service::CreatePropertySheetPage)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* psp = new PSP;
    psp->copy.assign(std::max<size_t>(page->dwSize, sizeof(PROPSHEETPAGEW)), 0);
    // Copies dwSize bytes, so data the caller appended to the structure travels with the page and
    // can be reached from the record passed to its dialog and callback.
    std::memcpy(psp->copy.data(), page, page->dwSize);
    PROPSHEETPAGEW* p = psp->page();
    if (!(p->dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(p->pszTemplate))
        psp->templateId = static_cast<int>(reinterpret_cast<ULONG_PTR>(p->pszTemplate));
    // The tab's text: the page's title, else its template's caption.
    if ((p->dwFlags & PSP_USETITLE) && p->pszTitle != nullptr) {
        // The title may be a string resource id instead of a pointer. The buffer is not
        // initialised, so the returned length decides what is used; a failed load gives an empty
        // title.
        if (IS_INTRESOURCE(p->pszTitle)) {
            WCHAR text[128];
            const int n = LoadStringW(p->hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(p->pszTitle)), text, 128);
            psp->title.assign(text, static_cast<size_t>(std::max(n, 0)));
        } else {
            psp->title = p->pszTitle;
        }
    } else {
        size_t size = 0;
        const BYTE* bytes = PageTemplate(psp, &size);
        ParsedTemplate parsed;
        // A template that is absent or cannot be parsed leaves the title empty; creation still
        // succeeds.
        if (bytes != nullptr && ParseDialogTemplate(bytes, size, &parsed)) psp->title = parsed.caption;
    }
    // Counts this page in the caller's counter; DestroyPropertySheetPage takes it off again.
    if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent != nullptr) ++*p->pcRefParent;
    PageSet().insert(psp);
    return psp;
}

// Destroys the page's dialog if it exists, then sends PSPCB_RELEASE to a page with
// PSP_USECALLBACK.
QEL_USER_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    // A second destroy of the same handle ends here, since the first one removed it from the set.
    if (!LivePage(page)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The dialog goes first, while the record it was given in WM_INITDIALOG still exists. The
    // record must also outlive the PSPCB_RELEASE callback, which receives it.
    if (Live(page->dialog)) DestroyWindow(page->dialog);
    page->dialog = nullptr;
    PROPSHEETPAGEW* p = page->page();
    if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback != nullptr) {
        RecordCallback(LogKind::PageCallback, nullptr, PSPCB_RELEASE, "PSPCB_RELEASE");
        p->pfnCallback(nullptr, PSPCB_RELEASE, p);
    }
    if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent != nullptr) --*p->pcRefParent;
    PageSet().erase(page);
    delete page;
    return TRUE;
}

QEL_USER_API INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) {
    if (header == nullptr || header->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback) || header->nPages == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (standin::ShouldFail(standin::Service::PropertySheet)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    std::vector<HPROPSHEETPAGE> pages;
    const bool records = (header->dwFlags & PSH_PROPSHEETPAGE) != 0;
    for (UINT i = 0; i < header->nPages; ++i) {
        // The header carries either an array of page records, turned into pages here, or
        // ready-made handles. Both kinds are released by this call when the sheet closes.
        HPROPSHEETPAGE page = records ? CreatePropertySheetPageW(&header->ppsp[i]) : header->phpage[i];
        if (!LivePage(page)) {
            for (HPROPSHEETPAGE made : pages) DestroyPropertySheetPage(made);
            return -1;
        }
        pages.push_back(page);
    }
    // The sheet is as large as its largest page, with the tabs above and the buttons below.
    int cx = 0, cy = 0;
    // Sizes come from the templates because no dialog exists yet; a template that cannot be parsed
    // adds nothing to the maximum.
    for (HPROPSHEETPAGE page : pages) {
        size_t size = 0;
        const BYTE* bytes = PageTemplate(page, &size);
        ParsedTemplate parsed;
        if (bytes != nullptr && ParseDialogTemplate(bytes, size, &parsed)) {
            cx = std::max<int>(cx, parsed.cx);
            cy = std::max<int>(cy, parsed.cy);
        }
    }
    const bool apply = !(header->dwFlags & PSH_NOAPPLYNOW);
    bool help = (header->dwFlags & PSH_HASHELP) != 0;
    // One page with PSP_HASHELP is enough to give the whole sheet a help button.
    for (HPROPSHEETPAGE page : pages) help = help || (page->page()->dwFlags & PSP_HASHELP);
    const int buttons = 2 + (apply ? 1 : 0) + (help ? 1 : 0);
    // The button row sets a minimum width. For a 200 x 150 page with three buttons: cx = max(204,
    // 3 * 54 = 162) = 204, widthDu = 204 + 14 = 218, and heightDu = 7 + 14 + 150 + 4 + 4 + 14 + 7
    // = 200.
    cx = std::max(cx + 2 * 2, buttons * (kButtonWidth + 4));
    const int widthDu = cx + 2 * kMargin;
    const int heightDu = kMargin + kTabHeight + cy + 4 + 4 + kButtonHeight + kMargin;

    std::u16string caption;
    if (header->pszCaption != nullptr && !IS_INTRESOURCE(header->pszCaption)) caption = header->pszCaption;
    if (header->dwFlags & PSH_PROPTITLE) caption += u"のプロパティ";
    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, WC_DIALOG, caption.c_str(),
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, DluToPixelsX(widthDu),
                                  DluToPixelsY(heightDu), header->hwndParent, nullptr, header->hInstance, nullptr);
    Window* w = Live(window);
    if (w == nullptr) {
        if (records) for (HPROPSHEETPAGE made : pages) DestroyPropertySheetPage(made);
        return -1;
    }
    w->isDialog = true;
    // Installed after creation, so messages sent while the window is being created do not reach
    // SheetProc.
    w->proc = SheetProc;
    auto* sheet = new Sheet;
    sheet->window = w;
    sheet->pages = pages;
    sheet->flags = header->dwFlags;
    Sheets().push_back(sheet);
    HFONT font = DefaultFont();
    sheet->tab = CreateWindowExW(0, u"SysTabControl32", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                 DluToPixelsX(kMargin), DluToPixelsY(kMargin), DluToPixelsX(cx),
                                 DluToPixelsY(kTabHeight + cy + 4), window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(0x3020)), nullptr, nullptr);
    SendMessageW(sheet->tab, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Two units inside the tab control on the left and right, and two below the tabs. In the 200 x
    // 150 example it runs from 9 to 209 and from 23 to 173, exactly the page's size.
    sheet->pageArea = RECT{DluToPixelsX(kMargin + 2), DluToPixelsY(kMargin + kTabHeight + 2),
                           DluToPixelsX(kMargin + 2 + cx - 4), DluToPixelsY(kMargin + kTabHeight + 2 + cy)};
    struct ButtonSpec {
        int id;
        const char16_t* text;
        DWORD style;
    };
    std::vector<ButtonSpec> specs = {{IDOK, u"OK", BS_DEFPUSHBUTTON}, {IDCANCEL, u"ｷｬﾝｾﾙ", BS_PUSHBUTTON}};
    if (apply) specs.push_back({IDC_APPLYNOW, u"適用(&A)", BS_PUSHBUTTON});
    if (help) specs.push_back({IDHELP, u"ﾍﾙﾌﾟ", BS_PUSHBUTTON});
    // Aligns the row to the right margin; the final + 4 removes the gap after the last button.
    // With widthDu 218 and three buttons, x = 218 - 7 - 162 + 4 = 53, and the last button ends at
    // 211 = 218 - 7.
    int x = widthDu - kMargin - static_cast<int>(specs.size()) * (kButtonWidth + 4) + 4;
    const int y = heightDu - kMargin - kButtonHeight;
    for (const ButtonSpec& spec : specs) {
        HWND button = CreateWindowExW(0, u"Button", spec.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | spec.style,
                                      DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(kButtonWidth),
                                      DluToPixelsY(kButtonHeight), window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), nullptr, nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        x += kButtonWidth + 4;
    }
    // Must come before the first page is made, because its WM_INITDIALOG may already send
    // PSM_CHANGED to enable the button.
    if (HWND applyButton = GetDlgItem(window, IDC_APPLYNOW)) EnableWindow(applyButton, FALSE);

    HWND ownerTop = Live(header->hwndParent) ? H(TopLevel(Live(header->hwndParent))) : nullptr;
    // Remembered so that an owner already disabled, for example by an outer modal, is not enabled
    // when this sheet closes.
    const bool ownerWasEnabled = ownerTop != nullptr && IsWindowEnabled(ownerTop);
    if (ownerWasEnabled) EnableWindow(ownerTop, FALSE);
    ShowWindow(window, SW_SHOWNORMAL);
    SetFocus(sheet->tab);
    int start = 0;
    if (header->dwFlags & PSH_USEPSTARTPAGE) start = 0;
    else if (header->nStartPage < pages.size()) start = static_cast<int>(header->nStartPage);
    if (!SetCurrent(sheet, start)) {
        // The first page could not be shown: try the others in order, as the sheet does.
        bool shown = false;
        for (int i = 0; i < static_cast<int>(pages.size()) && !shown; ++i) shown = i != start && SetCurrent(sheet, i);
        // With ended already set, the loop's end condition holds from the start, and the call
        // returns -1 after the normal cleanup.
        if (!shown) sheet->ended = true, sheet->result = -1;
    }
    Modal modal;
    modal.kind = ModalKind::Sheet;
    modal.window = w;
    modal.finished = [sheet] { return sheet->ended; };
    // Runs when the sheet is closed without the script doing it. Cancel goes first so the pages
    // get their usual notifications; if the current page vetoes it, the sheet is ended anyway with
    // result 0.
    RunModalLoop(modal, [sheet] {
        NoteClosedByStandIn("sheet");
        Cancel(sheet);
        if (!sheet->ended) {
            sheet->ended = true;
            sheet->result = 0;
        }
    });
    // Closing: every page's dialog is destroyed (WM_DESTROY), then every page is
    // released (PSPCB_RELEASE for those with PSP_USECALLBACK).
    for (HPROPSHEETPAGE page : pages)
        if (Live(page->dialog)) DestroyWindow(page->dialog);
    DestroyWindow(window);
    if (ownerWasEnabled && Live(ownerTop)) EnableWindow(ownerTop, TRUE);
    for (HPROPSHEETPAGE page : pages)
        if (LivePage(page)) DestroyPropertySheetPage(page);
    // Read before the sheet is deleted.
    const INT_PTR result = sheet->result;
    Sheets().erase(std::find(Sheets().begin(), Sheets().end(), sheet));
    delete sheet;
    return result;
}
