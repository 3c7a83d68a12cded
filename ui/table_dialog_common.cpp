// What the three table dialogs share: their state, help maps, read-only layout, the
// table value in printer data and the list lines "key<TAB>choice".
#include <cstring>
#include <new>

#include "core/flavour.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "core/subst_table.h"
#include "ui/library.h"
#include "ui/table_dialogs.h"

namespace {

// ---- help maps ----
// Editable: every control's help id is its id minus 1000, the buttons have their own.
constexpr HelpIdException kEditableButtons[] = {{IDOK, 8206}, {IDCANCEL, 8207}, {kTableDefaultsButton, 6119}};

// Both ends of a range count: 9200 to 9205 fills entries 0 to 5, so 9300 lands at index 6. The
// checks after the read-only maps rely on this order.
constexpr HelpIdRange kSubstIds[] = {{9200, 9205}, {9300, 9302}, {IDOK, IDCANCEL}, {7119, 7119}};
constexpr HelpIdRange kOutPaperIds[] = {{9400, 9405}, {IDOK, IDCANCEL}, {7119, 7119}};

// The subtraction rule turns 9200 into 8200. It would be meaningless for ids as small as IDOK and
// IDCANCEL, which is why the buttons come in as exceptions.
constexpr auto kSubstEditableMap = BuildHelpMap<CountHelpIds(kSubstIds)>(kSubstIds, kEditableButtons);
constexpr auto kOutPaperEditableMap = BuildHelpMap<CountHelpIds(kOutPaperIds)>(kOutPaperIds, kEditableButtons);

// Read-only: every help id is the control id minus 950, the buttons again their own.
constexpr DWORD kReadOnlyOffset = 950;
// Derives the view's map from the editable one, so both list the same controls in the same order.
// Only the first Count entries are renumbered, for example 9204 to 8254 and 9302 to 8352; the
// extra last entry is copied as it was built.
template <size_t Count>
constexpr std::array<HelpIdPair, Count + 1> ReadOnlyMap(const std::array<HelpIdPair, Count + 1>& editable) {
    std::array<HelpIdPair, Count + 1> map = editable;
    for (size_t i = 0; i < Count; ++i) {
        const DWORD id = map[i].ControlId;
        map[i].HelpId = id == IDOK ? 8257 : id == IDCANCEL ? 8258 : id == kTableDefaultsButton ? 8256 : id - kReadOnlyOffset;
    }
    return map;
}
constexpr auto kSubstReadOnlyMap = ReadOnlyMap<CountHelpIds(kSubstIds)>(kSubstEditableMap);
constexpr auto kOutPaperReadOnlyMap = ReadOnlyMap<CountHelpIds(kOutPaperIds)>(kOutPaperEditableMap);

// Fails the build when a range is added, dropped or reordered: entry 0 must be 9200 - 950 = 8250
// and entry 6 must be 9300 - 950 = 8350.
static_assert(kSubstReadOnlyMap[0].HelpId == 8250 && kSubstReadOnlyMap[6].HelpId == 8350);
static_assert(kOutPaperEditableMap[6].HelpId == 8206 && kOutPaperReadOnlyMap[0].HelpId == 8450);

// The height of a drop-down list's field, in dialog units: its window also holds the
// closed list.
constexpr int kComboFieldUnits = 12;
// The gap the read-only list leaves below the combo's field, in dialog units.
constexpr int kReadOnlyGapUnits = 10;

// GetWindowRect answers in screen coordinates, but MoveWindow places a child relative to its
// parent's client area, so both corners are mapped before use.
RECT ClientRectOf(HWND dialog, int id) {
    RECT rect{};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Dialog units scale with the dialog's font, so a vertical distance has to be converted for this
// dialog; only the bottom field carries it.
int DialogUnitsDown(HWND dialog, int units) {
    RECT rect{0, 0, 0, units};
    MapDialogRect(dialog, &rect);
    return rect.bottom;
}

// Hiding alone is not enough: a hidden but enabled control still answers its access key, such as
// the &D of the Defaults button.
void HideAndDisable(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    ShowWindow(control, SW_HIDE);
    EnableWindow(control, FALSE);
}

}  // namespace

// The two substitution dialogs share one map because 9002 uses controls from both id ranges. The
// pointer refers to static data and stays valid after the dialog closes.
const HelpIdPair* TableDialogHelpMap(int templateId, bool readOnly) {
    switch (templateId) {
        case kTrueTypeSubstTemplate:
        case kBrandSubstTemplate: return readOnly ? kSubstReadOnlyMap.data() : kSubstEditableMap.data();
        case kOutPaperTableTemplate: return readOnly ? kOutPaperReadOnlyMap.data() : kOutPaperEditableMap.data();
        default: return nullptr;
    }
}

// The context is shared, so both mode bits are cleared before they are set again; a read-only 9002
// adds 2 + 4 = 6 to the other flags. They are stored only for a known template, so an unknown id
// leaves the context unchanged.
INT_PTR OpenTableDialogById(UiContext* context, HWND owner, int templateId, bool readOnly) {
    if (context == nullptr) return -1;
    DWORD flags = context->DialogFlags & ~(kDialogFlagBrandTable | kDialogFlagReadOnly);
    if (templateId == kBrandSubstTemplate) flags |= kDialogFlagBrandTable;
    if (readOnly) flags |= kDialogFlagReadOnly;
    switch (templateId) {
        case kTrueTypeSubstTemplate:
        case kBrandSubstTemplate:
            context->DialogFlags = flags;
            return OpenFontSubstDialog(context, owner);
        case kOutPaperTableTemplate:
            context->DialogFlags = flags;
            return OpenOutPaperTableDialog(context, owner);
        default: return -1;
    }
}

// Null until CreateTableDialogState has run and again after DestroyTableDialogState, so message
// handlers must check it.
TableDialogState* GetTableDialogState(HWND dialog) {
    return reinterpret_cast<TableDialogState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

// The context must not be null, since its flags are read here; RunTableDialog refuses a null one
// first. The mode is copied into the state, so later changes to DialogFlags do not affect an open
// dialog.
TableDialogState* CreateTableDialogState(HWND dialog, UiContext* context, int templateId) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
    auto* state = new (std::nothrow) TableDialogState{};
    if (state == nullptr) return nullptr;
    state->Context = context;
    state->TemplateId = templateId;
    state->ReadOnly = (context->DialogFlags & kDialogFlagReadOnly) != 0;
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    return state;
}

// The window's pointer is cleared before the state is freed, so a message arriving after
// WM_DESTROY finds null and not freed memory. A second call does nothing.
void DestroyTableDialogState(HWND dialog) {
    TableDialogState* state = GetTableDialogState(dialog);
    if (state == nullptr) return;
    SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
    if (state->Background != nullptr) DeleteObject(state->Background);
    delete state;
}

// Dialogs receive messages before WM_INITDIALOG; without a state these are reported as unhandled
// and keep their default treatment.
bool HandleTableDialogFrame(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    TableDialogState* state = GetTableDialogState(dialog);
    if (state == nullptr) return false;
    const HelpIdPair* map = TableDialogHelpMap(state->TemplateId, state->ReadOnly);
    switch (message) {
        case WM_HELP: {
            const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
            // WM_HELP carries the control's window inside HELPINFO, while WM_CONTEXTMENU has it in
            // wParam. WinHelp looks that control's id up in the map.
            if (info != nullptr)
                WinHelpW(static_cast<HWND>(info->hItemHandle), state->Context->HelpFile, HELP_WM_HELP,
                         reinterpret_cast<ULONG_PTR>(map));
            *result = TRUE;
            return true;
        }
        case WM_CONTEXTMENU:
            WinHelpW(reinterpret_cast<HWND>(wParam), state->Context->HelpFile, HELP_CONTEXTMENU,
                     reinterpret_cast<ULONG_PTR>(map));
            *result = TRUE;
            return true;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC: {
            // The NT 3.51 dialogs paint their own button-face background.
            if (!flavour::kNt351) return false;
            const COLORREF face = GetSysColor(COLOR_BTNFACE);
            // Windows does not free a brush answered to these messages, so the state owns it.
            // Replacing it each time follows a changed system colour and keeps at most one alive;
            // the last goes with the state.
            if (state->Background != nullptr) DeleteObject(state->Background);
            state->Background = CreateSolidBrush(face);
            SetBkColor(reinterpret_cast<HDC>(wParam), face);
            *result = reinterpret_cast<INT_PTR>(state->Background);
            return true;
        }
        default: return false;
    }
}

// Initialisation and destruction are handled first because they bracket the state's life.
// Everything else goes to the shared frame, and only WM_COMMAND is left for the kind's own
// functions.
INT_PTR RunTableDialog(const TableDialogKind& kind, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* context = reinterpret_cast<UiContext*>(lParam);
        if (context == nullptr) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return kind.Init(dialog, context);
    }
    if (message == WM_DESTROY) {
        DestroyTableDialogState(dialog);
        return FALSE;
    }
    INT_PTR result = FALSE;
    if (HandleTableDialogFrame(dialog, message, wParam, lParam, &result)) return result;
    TableDialogState* state = GetTableDialogState(dialog);
    if (message != WM_COMMAND || state == nullptr) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK:
            // A view never writes: Enter ends it like its close button.
            if (state->ReadOnly) {
                EndDialog(dialog, IDCANCEL);
                break;
            }
            // Save runs before EndDialog, while the dialog and its controls still exist to be
            // read.
            kind.Save(dialog, state);
            EndDialog(dialog, IDOK);
            break;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
        case kTableDefaultsButton:
            // Other notifications from this button are swallowed here, so Command sees it only as
            // a click in an editable dialog.
            if (!state->ReadOnly && HIWORD(wParam) == BN_CLICKED) kind.Command(dialog, state, LOWORD(wParam), HIWORD(wParam));
            break;
        // These notifications are passed on in a view too, because its list stays enabled. Command
        // therefore has to consult ReadOnly itself before changing anything.
        default: kind.Command(dialog, state, LOWORD(wParam), HIWORD(wParam)); break;
    }
    return TRUE;
}

// The third id must be the combo, whose top fixes the list's new bottom. The positions are read
// from the live controls, so this runs once the dialog has been created.
void LayOutReadOnly(HWND dialog, int list, const int (&choiceIds)[3]) {
    const RECT listRect = ClientRectOf(dialog, list);
    const RECT comboRect = ClientRectOf(dialog, choiceIds[2]);
    // In template units the combo's top is 127, so the list ends at 127 + 12 + 10 = 149, just
    // above the buttons at 152.
    const int bottom = comboRect.top + DialogUnitsDown(dialog, kComboFieldUnits + kReadOnlyGapUnits);
    MoveWindow(GetDlgItem(dialog, list), listRect.left, listRect.top, listRect.right - listRect.left,
               bottom - listRect.top, FALSE);
    for (int id : choiceIds) HideAndDisable(dialog, id);
    // Cancel takes over this rectangle, growing from 50 to 64 units wide and ending flush with the
    // list's right edge.
    const RECT defaults = ClientRectOf(dialog, kTableDefaultsButton);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    WCHAR text[32] = {};
    LoadStringW(UiModule(), kCloseButtonText, text, 32);
    SetWindowTextW(cancel, text);
    MoveWindow(cancel, defaults.left, defaults.top, defaults.right - defaults.left, defaults.bottom - defaults.top,
               FALSE);
    HideAndDisable(dialog, IDOK);
    HideAndDisable(dialog, kTableDefaultsButton);
    // Enter closes the view: the hidden OK can no longer be the default button.
    SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
}

// ---- the table in printer data ----

std::vector<BYTE> ReadTableValue(HANDLE printer, const WCHAR* name) {
    DWORD type = 0;
    DWORD needed = 0;
    // The return value is not needed: needed stays 0 when the call reports no size, and that gives
    // the empty result.
    CoreGetPrinterData(printer, name, &type, nullptr, 0, &needed);
    std::vector<BYTE> data;
    if (needed == 0) return data;
    data.resize(needed);
    DWORD got = 0;
    // The value can change between the two calls. If this read fails, for instance because the
    // value has grown, the result is empty; if it has shrunk, the buffer is cut to the bytes
    // received.
    if (CoreGetPrinterData(printer, name, &type, data.data(), needed, &got) != ERROR_SUCCESS) {
        data.clear();
        return data;
    }
    if (got < data.size()) data.resize(got);
    return data;
}

const BYTE* LoadDefaultTable(UINT id, DWORD* size) {
    DWORD whole = 0;
    const BYTE* table = LoadCoreTable(id, &whole);
    *size = table != nullptr ? SubstResourceSize(table, whole) : 0;
    return table;
}

void WriteTableValue(HANDLE printer, const WCHAR* name, const BYTE* data, DWORD size) {
    CoreSetPrinterData(printer, name, REG_BINARY, data, size);
}

// ---- list lines ----

void LineKey(HWND list, int index, WCHAR* out, int chars) {
    // Emptied first so that each early return leaves a valid empty string; chars must be at least
    // 1.
    out[0] = 0;
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // LB_ERR is negative. A text of 130 characters is refused as well, because the buffer of 130
    // needs one place for the NUL.
    if (length < 0 || length >= kTableLineChars) return;
    WCHAR line[kTableLineChars] = {};
    if (SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line)) < 0) return;
    int n = 0;
    while (n < chars - 1 && line[n] != 0 && line[n] != u'\t') {
        out[n] = line[n];
        ++n;
    }
    out[n] = 0;
}

// LB_ERR is -1, so an invalid index and a line whose data is -1 both come back as no choice.
int LineChoice(HWND list, int index) {
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    return data < 0 || data > 0xFFFF ? -1 : static_cast<int>(data);
}

namespace {

// The combo's text of an item; empty for an index naming none.
void ChoiceText(HWND combo, int index, WCHAR* out, int chars) {
    out[0] = 0;
    if (index < 0) return;
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // Covers CB_ERR for an index past the last item and a text that would leave no room for its
    // NUL.
    if (length < 0 || length >= chars) return;
    if (SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(out)) < 0) out[0] = 0;
}

size_t TextLength(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

// A list box cannot change an item's text, so the line is deleted and inserted again at the same
// index. Deleting drops its data, which is why that is read first and set last, and also the
// selection if this line had it.
void RewriteLine(HWND list, HWND combo, int index) {
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    WCHAR line[kTableLineChars] = {};
    // Half of 130 is 65, so a key keeps at most 64 characters. After the tab at least 65 places
    // remain, enough for a 64-character choice and its NUL.
    LineKey(list, index, line, kTableLineChars / 2);
    size_t at = TextLength(line);
    line[at++] = u'\t';
    ChoiceText(combo, LineChoice(list, index), line + at, static_cast<int>(kTableLineChars - at));
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line));
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

void RewriteLines(HWND list, HWND combo) {
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    // Each rewrite removes and adds one line, so the count holds throughout; an error count of -1
    // skips the loop.
    for (int i = 0; i < count; ++i) RewriteLine(list, combo, i);
}

void ShowSelectedLine(HWND dialog, HWND list, HWND combo, int nameId) {
    const LRESULT line = SendMessageW(list, LB_GETCURSEL, 0, 0);
    WCHAR key[kTableLineChars] = {};
    if (line >= 0) LineKey(list, static_cast<int>(line), key, kTableLineChars);
    // Index -1 clears the combo, both without a selected line and for a line whose data names no
    // choice.
    SendMessageW(combo, CB_SETCURSEL, line >= 0 ? static_cast<WPARAM>(LineChoice(list, static_cast<int>(line))) : static_cast<WPARAM>(-1), 0);
    SetDlgItemTextW(dialog, nameId, key);
}

bool ChooseForSelectedLine(HWND list, HWND combo) {
    const LRESULT line = SendMessageW(list, LB_GETCURSEL, 0, 0);
    const LRESULT choice = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (line < 0 || choice < 0) return false;
    // The data must be set before RewriteLine, which takes the new text from it. The rewrite loses
    // the selection, hence LB_SETCURSEL afterwards; that message sends no LBN_SELCHANGE, so the
    // dialog is not notified again.
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(line), choice);
    RewriteLine(list, combo, static_cast<int>(line));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    return true;
}

bool LineKeyEquals(HWND list, int index, const void* table, SubstString key) {
    WCHAR text[kTableLineChars] = {};
    LineKey(list, index, text, kTableLineChars);
    return SubstStringEquals(table, key, text) != FALSE;
}

// The offset advances even when nothing is copied, so one routine both measures and writes.
// "OCR-B" takes (5 + 1) * 2 = 12 bytes. Once a text does not fit, the offset lies beyond outSize
// and no later text is written either.
DWORD PutTableString(BYTE* out, DWORD outSize, DWORD at, const WCHAR* text) {
    const DWORD bytes = static_cast<DWORD>((TextLength(text) + 1) * sizeof(WCHAR));
    if (out != nullptr && at + bytes <= outSize) std::memcpy(out + at, text, bytes);
    return at + bytes;
}

// Call it with a null out to learn the size, then again with a buffer. A key "A" with the choice
// "OCR-B" adds 4 + 12 = 16 bytes. Nothing is added after the last pair, and a result above outSize
// means that texts were left out.
DWORD CollectLinePairs(HWND list, HWND combo, BYTE* out, DWORD outSize) {
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    DWORD at = 0;
    for (int i = 0; i < count; ++i) {
        const int choice = LineChoice(list, i);
        // Item 0 is skipped along with -1, so a line set to the first choice is represented by
        // having no pair.
        if (choice <= 0) continue;
        WCHAR key[kTableLineChars] = {};
        WCHAR value[kTableLineChars] = {};
        LineKey(list, i, key, kTableLineChars);
        ChoiceText(combo, choice, value, kTableLineChars);
        // Both texts are checked before either is put, since a lone key or value would shift the
        // alternation of all the pairs after it.
        if (key[0] == 0 || value[0] == 0) continue;
        at = PutTableString(out, outSize, at, key);
        at = PutTableString(out, outSize, at, value);
    }
    return at;
}
