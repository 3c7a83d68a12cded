// The printer settings page (7000).
#include <initializer_list>

#include "core/model_access.h"
#include "ui/halftone.h"
#include "ui/library.h"
#include "ui/printer_pages.h"
#include "ui/table_dialogs.h"
#include "ui/version_dialog.h"

namespace {

using namespace devmode_flag;

// The font card's name at most this long.
constexpr int kCardNameChars = 32;

// True when at least one bit of flag is set. The header is read from ModelData at each call, so
// nothing here has to be refreshed.
bool HasModelFlag(const UiContext* context, uint32_t flag) {
    return (ReadModelHeader(context->ModelData).Flags & flag) != 0;
}

// The session is tested before its Permission is read; the order of the two operands keeps an
// invalid session from being looked into.
bool MayChange(const UiContext* context) {
    return IsUiSessionValid(context->Session) && context->Session->Permission != 0;
}

// Writes to both devmodes at once, so a choice on this page is already in the committed copy
// before PSN_APPLY. Clearing comes before setting, so a bit named in both masks ends up set: flags
// 0110 with set 0001 and clear 0010 give 0101. The other bits of each copy stay as they were.
void ChangeFlags(UiContext* context, uint32_t set, uint32_t clear) {
    for (DriverDevmode* dm : {&context->WorkingDevmode, &context->CommittedDevmode})
        dm->Private.Flags = (dm->Private.Flags & ~clear) | set;
}

// Hiding alone is not enough: the mnemonic of a hidden control still answers the keyboard, so the
// control is disabled too.
void HideControl(HWND page, int id) {
    HWND control = GetDlgItem(page, id);
    ShowWindow(control, SW_HIDE);
    EnableWindow(control, FALSE);
}

// The top edge in the page's client pixels. It also works for a control already hidden, which
// InitSettingsPage relies on when it measures distances after hiding.
int ControlTop(HWND page, int id) {
    HWND control = GetDlgItem(page, id);
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
    return rect.top;
}

// Both ends are included and every id between them is taken, so the controls that move together
// need consecutive ids.
void ShiftRange(HWND page, int first, int last, int dy) {
    for (int id = first; id <= last; ++id) ShiftControlUp(id, dy, page);
}

// The three radio pairs: the first radio sets the bit and disables the pair's button.
struct RadioPair {
    // CheckRadioButton clears the whole id range from Near to Table, so the two ids must be
    // neighbours with Near the lower one.
    int Near;
    int Table;
    int Button;
    // Set in Flags means Near is chosen; clear means Table is chosen and Button is usable.
    uint32_t Bit;
};
// FillSettingsPage picks these rows by index, with row 1 as the brand pair that may be hidden, so
// the order matters.
constexpr RadioPair kPairs[] = {
    {kTrueTypeNear, kTrueTypeTable, kTrueTypeTableButton, TTNear},
    {kBrandNear, kBrandTable, kBrandTableButton, BrandNear},
    {kOutPaperDefault, kOutPaperTable, kOutPaperTableButton, StdOutPaperTable},
};

// Brings the radios and the button in line with the flags. Checking a radio this way sends no
// BN_CLICKED, so it does not come back through PairCommand.
void ShowPair(HWND page, const RadioPair& pair, uint32_t flags) {
    const bool set = (flags & pair.Bit) != 0;
    CheckRadioButton(page, pair.Near, pair.Table, set ? pair.Near : pair.Table);
    EnableWindow(GetDlgItem(page, pair.Button), set ? FALSE : TRUE);
}

// Run once per page, since each call would shift the controls again. The two gaps add up: in the
// template's dialog units the first is 36 - 7 = 29 and the second 132 - 84 = 48, so with both
// groups absent the last checkbox moves from 194 to 117. The second gap is measured after the
// first shift, but both of its ends have moved by the same amount.
void InitSettingsPage(HWND page, UiContext* context) {
    if (!HasModelFlag(context, model_flag::FontCard)) {
        for (int id : {kFontCardIcon, kFontCardLabel, kFontCardList}) HideControl(page, id);
        ShiftRange(page, kTrueTypeGroup, kCompatibleCheck,
                   ControlTop(page, kTrueTypeGroup) - ControlTop(page, kFontCardLabel));
    }
    if ((context->DialogFlags & kDialogBrandGroup) == 0) {
        for (int id : {kBrandGroup, kBrandNear, kBrandTable, kBrandTableButton}) HideControl(page, id);
        ShiftRange(page, kOutPaperGroup, kCompatibleCheck,
                   ControlTop(page, kOutPaperGroup) - ControlTop(page, kBrandGroup));
    }
    if (!HasModelFlag(context, model_flag::CompatibleM)) HideControl(page, kCompatibleCheck);
    // The halftone button and PSN_APPLY later work on the same context, so the load has to come
    // before either.
    LoadDeviceHalftone(context);
}

void FillSettingsPage(HWND page, UiContext* context) {
    const DriverPrivate& priv = context->WorkingDevmode.Private;
    if (HasModelFlag(context, model_flag::FontCard)) {
        HWND list = GetDlgItem(page, kFontCardList);
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        // The list is owner-drawn without LBS_HASSTRINGS, so the last argument is stored as item
        // data and not read as a string pointer; zero is only a placeholder. The reset before it
        // keeps the list at one item when the page is filled again.
        const LRESULT item = SendMessageW(list, LB_ADDSTRING, 0, 0);
        // The font card number travels as item data to WM_DRAWITEM, where it serves as the string
        // id. A negative result means the item was not added.
        if (item >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(item), priv.FontCard);
    }
    ShowPair(page, kPairs[0], priv.Flags);
    // Skipped for a hidden group, because ShowPair could enable its button again.
    if ((context->DialogFlags & kDialogBrandGroup) != 0) ShowPair(page, kPairs[1], priv.Flags);
    ShowPair(page, kPairs[2], priv.Flags);
    CheckDlgButton(page, kJis78Check, (priv.Flags & Jis78) != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, kCompatibleCheck, (priv.Flags & CompatibleM) != 0 ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(page, kCompatibleCheck), (priv.Flags & OverlayInForce) == 0 ? TRUE : FALSE);
}

// A click on a radio of a pair: only a checked radio whose choice changes the bit acts.
bool PairCommand(HWND page, UiContext* context, int item) {
    // True means the item belongs to a pair, even when nothing had to change, and tells
    // SettingsCommand to look no further.
    for (const RadioPair& pair : kPairs) {
        if (item != pair.Near && item != pair.Table) continue;
        if (IsDlgButtonChecked(page, item) != BST_CHECKED) return true;
        const bool wantSet = item == pair.Near;
        const bool isSet = (context->WorkingDevmode.Private.Flags & pair.Bit) != 0;
        if (wantSet == isSet) return true;
        ChangeFlags(context, wantSet ? pair.Bit : 0, wantSet ? 0 : pair.Bit);
        EnableWindow(GetDlgItem(page, pair.Button), wantSet ? FALSE : TRUE);
        return true;
    }
    return false;
}

void SettingsCommand(HWND page, UiContext* context, int item, int code) {
    if (code != BN_CLICKED) return;
    if (PairCommand(page, context, item)) return;
    switch (item) {
        case kJis78Check:
        case kCompatibleCheck: {
            const uint32_t bit = item == kJis78Check ? Jis78 : CompatibleM;
            const bool on = IsDlgButtonChecked(page, item) == BST_CHECKED;
            if (on != ((context->WorkingDevmode.Private.Flags & bit) != 0)) ChangeFlags(context, on ? bit : 0, on ? 0 : bit);
            break;
        }
        // The table dialogs open editable here; each writes its table at its own OK.
        case kTrueTypeTableButton:
            // Both font buttons open the same dialog function; the brand bit in DialogFlags tells
            // the two calls apart. It stays in the context afterwards, so each button sets or
            // clears it anew.
            context->DialogFlags &= ~(kDialogFlagBrandTable | kDialogFlagReadOnly);
            OpenFontSubstDialog(context, page);
            break;
        case kBrandTableButton:
            context->DialogFlags = (context->DialogFlags | kDialogFlagBrandTable) & ~kDialogFlagReadOnly;
            OpenFontSubstDialog(context, page);
            break;
        case kOutPaperTableButton:
            context->DialogFlags &= ~kDialogFlagReadOnly;
            OpenOutPaperTableDialog(context, page);
            break;
        case kHalftoneButton:
            // Only a dialog that ran to its end can have changed what apply writes.
            if (RunDeviceHalftoneUi(context))
                SendMessageW(context->SheetWindow, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
            break;
        case kVersionButton:
            DialogBoxParamW(static_cast<HINSTANCE>(UiModule()), MAKEINTRESOURCEW(kVersionDialogTemplate), page,
                            VersionDialogProc, reinterpret_cast<LPARAM>(context));
            break;
        default:
            break;
    }
}

// Copies just the bits this page edits from the default devmode. The two masks split them without
// overlap: if TTNear alone is on by default, it is set and the other bits are cleared. CompatibleM
// is left alone while OverlayInForce is set, as its checkbox is disabled then.
void SettingsDefaults(UiContext* context) {
    const uint32_t defaults = context->DefaultDevmode.Private.Flags;
    uint32_t bits = TTNear | BrandNear | StdOutPaperTable | Jis78;
    if ((context->WorkingDevmode.Private.Flags & OverlayInForce) == 0) bits |= CompatibleM;
    ChangeFlags(context, defaults & bits, ~defaults & bits);
}

// The font card's name, drawn into the list's one item.
void DrawFontCard(const DRAWITEMSTRUCT* draw) {
    // Changes of focus or selection alone draw nothing, so the item never shows a highlight.
    if ((draw->itemAction & ODA_DRAWENTIRE) == 0) return;
    HDC dc = draw->hDC;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const int oldRop = SetROP2(dc, R2_COPYPEN);
    const COLORREF oldColor = SetTextColor(dc, RGB(0, 0, 0));
    FillRect(dc, &draw->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    WCHAR name[kCardNameChars + 1] = {};
    // The size passed includes the terminator, so a longer name is cut to 32 characters. An id
    // without a string gives 0, and the item stays white.
    const int n = LoadStringW(UiModule(), static_cast<UINT>(draw->itemData), name, kCardNameChars + 1);
    // The text's bottom sits at y 10 of the item, or lower when the font is taller.
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // A font 16 high gives 17, so the text starts 1 below the item's top; one 8 high gives 10 and
    // starts at 2.
    const int bottom = metrics.tmHeight + 1 > 10 ? metrics.tmHeight + 1 : 10;
    if (n > 0) TextOutW(dc, draw->rcItem.left + 35, draw->rcItem.top + bottom - metrics.tmHeight, name, n);
    SetTextColor(dc, oldColor);
    SetROP2(dc, oldRop);
    SetBkMode(dc, oldMode);
}

const PageDescription kSettingsPage = {
    kPrinterSettingsTemplate, PageHelpMap(kPrinterSettingsTemplate), FillSettingsPage, SettingsCommand, nullptr,
    SettingsDefaults,
};

}  // namespace

INT_PTR PrinterSettingsPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // The protocol goes first, since the context is looked up from the window right after
            // it.
            RunPageProtocol(kSettingsPage, window, message, wParam, lParam);
            if (UiContext* context = PageContext(window)) InitSettingsPage(window, context);
            return TRUE;
        }
        case WM_MEASUREITEM: {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            // A fixed owner-drawn list asks for its measures while it is being created, before
            // WM_INITDIALOG, so this case uses no context.
            if (measure == nullptr || measure->CtlID != static_cast<UINT>(kFontCardList)) return FALSE;
            RECT client{};
            GetClientRect(GetDlgItem(window, kFontCardList), &client);
            measure->itemWidth = static_cast<UINT>(client.right);
            measure->itemHeight = static_cast<UINT>(client.bottom);
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (draw == nullptr || draw->CtlID != static_cast<UINT>(kFontCardList)) return FALSE;
            DrawFontCard(draw);
            return TRUE;
        }
        case WM_NOTIFY: {
            // The protocol handles the notification first, so the controls enabled below keep that
            // state.
            const INT_PTR result = RunPageProtocol(kSettingsPage, window, message, wParam, lParam);
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            UiContext* context = PageContext(window);
            if (header == nullptr || context == nullptr) return result;
            if (header->code == PSN_SETACTIVE && !MayChange(context)) {
                // A user without the right may still see the font card and the version.
                if (HasModelFlag(context, model_flag::FontCard))
                    for (int id : {kFontCardIcon, kFontCardLabel, kFontCardList}) EnableWindow(GetDlgItem(window, id), TRUE);
                EnableWindow(GetDlgItem(window, kVersionButton), TRUE);
            }
            if (header->code == PSN_APPLY) SaveDeviceHalftone(context);
            return result;
        }
        default:
            return RunPageProtocol(kSettingsPage, window, message, wParam, lParam);
    }
}
