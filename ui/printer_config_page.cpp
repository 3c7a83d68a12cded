// The printer configuration page (7001).
#include <initializer_list>

#include "core/model_access.h"
#include "ui/library.h"
#include "ui/printer_pages.h"
#include "ui/status_manager.h"

namespace {

// UnitOption.Flags bits the page reads beyond the stored ones.
constexpr uint16_t kUnitOffered = unit_flag::Exists;
// A unit with this bit is not offered: its row is hidden, because there is nothing for the user to
// choose.
constexpr uint16_t kUnitStandard = 1u << 1;
// A hopper without this bit keeps its check box but loses its two capacity radios.
constexpr uint16_t kUnitCapacity = 1u << 2;
// Hopper capacities (UnitOption.Value).
constexpr uint16_t kCapacity250 = 2;
constexpr uint16_t kCapacity500 = 3;

// Each value is both the string id of the entry and the number stored in FontCard, so changing one
// here changes the other.
constexpr uint32_t kFontCardValues[] = {0, 4069, 1477, 5365};
// KB is what is stored; TextId only picks the text. They part for the larger sizes because string
// ids have 16 bits: 73728 would wrap to 8192, the id of the first entry.
struct MemoryChoice {
    uint32_t KB;
    UINT TextId;
};
constexpr MemoryChoice kMemoryChoices[] = {{8192, 8192}, {40960, 40960}, {73728, 1728}, {139264, 3264}, {270336, 6336}};

// One unit's row: its check box and, for a hopper, its two capacity radios.
struct UnitRow {
    // Index into the Units array of the private device mode.
    uint32_t Unit;
    int Check;
    int Radio250;
    int Radio500;
};
// Marks a control the row does not have; the helpers skip it before any window lookup.
constexpr int kNone = 0;
// The order is the chain EnableConfigControls walks, where each hopper depends on those before it.
constexpr UnitRow kHopperRows[] = {
    {kUnitHopper1, 7204, 7205, 7206},
    {kUnitHopper2, 7207, 7208, 7209},
    {kUnitHopper3, 7210, 7211, 7212},
    {kUnitHopper4, 7213, 7214, 7215},
};
// The first column top down, and the second column.
constexpr UnitRow kFirstColumn[] = {
    kHopperRows[0], kHopperRows[1], kHopperRows[2], kHopperRows[3],
    {kUnitManual, 7216, kNone, kNone}, {kUnitMSF, 7217, kNone, kNone},
};
// A separate array because closing a gap moves only the later rows of the same array.
constexpr UnitRow kSecondColumn[] = {{kUnitDuplex, 7218, kNone, kNone}, {kUnitSorter, 7219, kNone, kNone}};

bool HasFontCard(const UiContext* context) {
    return (ReadModelHeader(context->ModelData).Flags & model_flag::FontCard) != 0;
}

const UnitOption& Unit(const UiContext* context, uint32_t index) { return context->WorkingDevmode.Private.Units[index]; }
// The unit must exist for this model and must not be standard equipment.
bool Offered(const UnitOption& unit) { return (unit.Flags & kUnitOffered) != 0 && (unit.Flags & kUnitStandard) == 0; }
bool Installed(const UnitOption& unit) { return (unit.Flags & unit_flag::Installed) != 0; }

// Writes both copies, so a change made on this page does not wait for Apply to reach the committed
// one. The value is always written, so a caller that only toggles the unit has to pass the current
// value back.
void SetUnit(UiContext* context, uint32_t index, bool installed, uint16_t value) {
    for (DriverDevmode* dm : {&context->WorkingDevmode, &context->CommittedDevmode}) {
        UnitOption& unit = dm->Private.Units[index];
        unit.Flags = installed ? unit.Flags | unit_flag::Installed : unit.Flags & ~unit_flag::Installed;
        unit.Value = value;
    }
}

void Enable(HWND page, int id, bool on) {
    if (id != kNone) EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

void Hide(HWND page, int id) {
    HWND control = id != kNone ? GetDlgItem(page, id) : nullptr;
    if (control == nullptr) return;
    ShowWindow(control, SW_HIDE);
    // Hiding alone would leave the control's keyboard mnemonic working.
    EnableWindow(control, FALSE);
}

// The top of a control in the page, or -1 when the template has none.
int Top(HWND page, int id) {
    HWND control = id != kNone ? GetDlgItem(page, id) : nullptr;
    if (control == nullptr) return -1;
    RECT rect{};
    GetWindowRect(control, &rect);
    // Two points are the corners of the rectangle, converted from screen to page coordinates.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
    return rect.top;
}

void ShiftRow(HWND page, const UnitRow& row, int dy) {
    for (int id : {row.Check, row.Radio250, row.Radio500})
        if (id != kNone) ShiftControlUp(id, dy, page);
}

// Closes the gap a hidden element leaves: every later row of the column moves up by the
// distance from the element's top to the next row's top.
template <size_t N>
void CloseGap(HWND page, const UnitRow (&column)[N], size_t row, int hiddenTop) {
    // Rows the template does not have report -1 and cannot serve as the next row.
    size_t next = row + 1;
    while (next < N && Top(page, column[next].Check) < 0) ++next;
    if (next >= N || hiddenTop < 0) return;
    // With the hidden element at 40 and later rows at 64 and 88, dy is 24 and the rows land at 40
    // and 64, keeping their spacing.
    const int dy = Top(page, column[next].Check) - hiddenTop;
    for (size_t i = next; i < N; ++i) ShiftRow(page, column[i], dy);
}

// Works from the top down on live positions, so gaps add up correctly. With rows at 40, 64 and 88
// and the first two not offered, the first pass moves the others to 40 and 64, and the second
// moves the last row to 40.
template <size_t N>
void LayoutColumn(UiContext* context, HWND page, const UnitRow (&column)[N]) {
    for (size_t i = 0; i < N; ++i) {
        const UnitRow& row = column[i];
        if (Top(page, row.Check) < 0) continue;  // a row this template does not have
        const UnitOption& unit = Unit(context, row.Unit);
        if (!Offered(unit)) {
            const int top = Top(page, row.Check);
            for (int id : {row.Check, row.Radio250, row.Radio500}) Hide(page, id);
            CloseGap(page, column, i, top);
        } else if (row.Radio250 != kNone && (unit.Flags & kUnitCapacity) == 0) {
            // The gap starts at the radios, not at the check box, which stays visible; the next
            // row moves up to where the radios were.
            const int top = Top(page, row.Radio250);
            Hide(page, row.Radio250);
            Hide(page, row.Radio500);
            CloseGap(page, column, i, top);
        }
    }
}

// The caller must look at has: a returned 0 may mean no selection, but 0 is also a real font card
// value.
UINT_PTR SelectedValue(HWND combo, bool* has) {
    const LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    *has = selection >= 0;
    return *has ? static_cast<UINT_PTR>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0)) : 0;
}

// Inserts an entry at the running index with its value as item data.
void InsertChoice(HWND combo, int* index, UINT textId, uint32_t value) {
    WCHAR text[64] = {};
    LoadStringW(UiModule(), textId, text, 64);
    const LRESULT at = SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(*index), reinterpret_cast<LPARAM>(text));
    // A failed insert does not advance the index, so the next entry takes this position.
    if (at < 0) return;
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), value);
    ++*index;
}

// Selects the entry whose value is `value`; none when there is no such entry.
void SelectValue(HWND combo, uint32_t value) {
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // Item data is pointer-sized, while the stored values have 32 bits, so the comparison is
        // made on 32 bits.
        if (static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void FillConfigPage(HWND page, UiContext* context) {
    // The opposite of the manual controls: this button is usable only while the configuration
    // comes from the printer, when EnableConfigControls turns the others off.
    Enable(page, kGetInfoButton, IsConfigFromPrinter(context) != FALSE);
    if (HasFontCard(context)) FillFontCardCombo(context, page);
    FillMemoryCombo(context, page);
    ShowOptionChecks(context, page);
    EnableConfigControls(context, page);
}

void ComboCommand(HWND page, UiContext* context, int item) {
    bool has = false;
    const auto value = static_cast<uint32_t>(SelectedValue(GetDlgItem(page, item), &has));
    // With nothing selected both copies keep their value rather than receiving 0.
    if (!has) return;
    for (DriverDevmode* dm : {&context->WorkingDevmode, &context->CommittedDevmode}) {
        // ConfigCommand passes only the two combo ids, so anything but the font card list is the
        // memory list.
        uint32_t& field = item == kFontCardCombo ? dm->Private.FontCard : dm->Private.MemoryKB;
        if (field != value) field = value;
    }
}

void ConfigCommand(HWND page, UiContext* context, int item, int code) {
    if (item == kFontCardCombo || item == kMemoryCombo) {
        if (code == CBN_SELCHANGE) ComboCommand(page, context, item);
        return;
    }
    if (code != BN_CLICKED) return;
    if (item == kGetInfoButton) {
        RunInfoRetrievalDialog(context, page);
        // Selects this page again by its template id once the retrieval dialog has closed.
        SendMessageW(context->SheetWindow, PSM_SETCURSELID, 0, kPrinterConfigTemplate);
        return;
    }
    const bool checked = IsDlgButtonChecked(page, item) == BST_CHECKED;
    for (const UnitRow* columns : {kFirstColumn, kSecondColumn}) {
        // The loop variable is a plain pointer without the array's length, so the length is found
        // by comparing addresses.
        const size_t n = columns == kFirstColumn ? std::size(kFirstColumn) : std::size(kSecondColumn);
        for (size_t i = 0; i < n; ++i) {
            const UnitRow& row = columns[i];
            // A copy, so the tests below see the state from before SetUnit writes.
            const UnitOption unit = Unit(context, row.Unit);
            if (item == row.Check) {
                // The capacity is passed through unchanged, so a hopper that is cleared and
                // checked again keeps its 250 or 500 setting.
                if (checked != Installed(unit)) SetUnit(context, row.Unit, checked, unit.Value);
                // Only hopper rows have radios, and only a hopper's state decides whether other
                // controls are enabled.
                if (row.Radio250 != kNone) EnableConfigControls(context, page);
                return;
            }
            // The first test keeps an item id of 0 from matching rows whose radios are kNone.
            if (item != kNone && (item == row.Radio250 || item == row.Radio500)) {
                const uint16_t value = item == row.Radio250 ? kCapacity250 : kCapacity500;
                // Ignores the radio that is losing its mark and a click on the capacity already
                // set.
                if (!checked || unit.Value == value) return;
                SetUnit(context, row.Unit, Installed(unit), value);
                EnableConfigControls(context, page);
                return;
            }
        }
    }
}

const PageDescription kConfigPage = {
    kPrinterConfigTemplate, PageHelpMap(kPrinterConfigTemplate), FillConfigPage, ConfigCommand, nullptr, nullptr,
};

}  // namespace

void FillFontCardCombo(UiContext* context, HWND page) {
    HWND combo = GetDlgItem(page, kFontCardCombo);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int index = 0;
    for (uint32_t value : kFontCardValues) InsertChoice(combo, &index, value, value);
    // A stored value that is not in the list leaves the combo without a selection.
    SelectValue(combo, context->WorkingDevmode.Private.FontCard);
}

void FillMemoryCombo(UiContext* context, HWND page) {
    HWND combo = GetDlgItem(page, kMemoryCombo);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int index = 0;
    // The reported size is listed only while it is the current value and the configuration comes
    // from the printer, which lets SelectValue find it below. Otherwise only the fixed sizes
    // appear.
    if (context->WorkingDevmode.Private.MemoryKB == kReportedMemoryKB && IsConfigFromPrinter(context))
        InsertChoice(combo, &index, kReportedMemoryKB, kReportedMemoryKB);
    for (const MemoryChoice& choice : kMemoryChoices) InsertChoice(combo, &index, choice.TextId, choice.KB);
    SelectValue(combo, context->WorkingDevmode.Private.MemoryKB);
}

void LayoutOptionControls(UiContext* context, HWND page) {
    if (!HasFontCard(context)) {
        // With the labels at 20 and 44, dy is 24 and everything below the font card moves up by
        // that much. It is read before anything is moved.
        const int dy = Top(page, kMemoryLabel) - Top(page, kFontCardLabel);
        Hide(page, kFontCardLabel);
        Hide(page, kFontCardCombo);
        // The id range runs from the memory label to the sorter check box, the last row of the
        // second column, so both columns move before their own gaps are closed.
        for (int id = kMemoryLabel; id <= 7219; ++id) ShiftControlUp(id, dy, page);
    }
    LayoutColumn(context, page, kFirstColumn);
    LayoutColumn(context, page, kSecondColumn);
}

void ShowOptionChecks(UiContext* context, HWND page) {
    for (const UnitRow* columns : {kFirstColumn, kSecondColumn}) {
        const size_t n = columns == kFirstColumn ? std::size(kFirstColumn) : std::size(kSecondColumn);
        for (size_t i = 0; i < n; ++i) {
            const UnitRow& row = columns[i];
            const UnitOption& unit = Unit(context, row.Unit);
            if (GetDlgItem(page, row.Check) != nullptr)
                CheckDlgButton(page, row.Check, Installed(unit) ? BST_CHECKED : BST_UNCHECKED);
            if (row.Radio250 == kNone) continue;
            // A capacity the page does not offer (a printer may report 1 or 4) checks neither.
            CheckDlgButton(page, row.Radio250, unit.Value == kCapacity250 ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(page, row.Radio500, unit.Value == kCapacity500 ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void EnableConfigControls(UiContext* context, HWND page) {
    // A configuration read from the printer is not edited by hand, so every manual control is
    // turned off and the chain below is not evaluated.
    if (IsConfigFromPrinter(context)) {
        Enable(page, kFontCardLabel, false);
        Enable(page, kFontCardCombo, false);
        for (int id = kMemoryLabel; id <= 7219; ++id) Enable(page, id, false);
        return;
    }
    // Without a font card these two controls are hidden and disabled by the layout step, and
    // enabling them again would undo half of that.
    if (HasFontCard(context)) {
        Enable(page, kFontCardLabel, true);
        Enable(page, kFontCardCombo, true);
    }
    for (int id : {kMemoryLabel, kMemoryCombo, kOptionGroup}) Enable(page, id, true);
    // Each hopper needs the ones before it; its capacity needs itself too.
    bool chain = true;
    for (const UnitRow& row : kHopperRows) {
        const UnitOption& unit = Unit(context, row.Unit);
        const bool offered = Offered(unit);
        // Uses the chain before this hopper is added to it. With hopper 1 installed and hopper 2
        // not, check boxes 1 and 2 are enabled, 3 and 4 are not, and only hopper 1 can have its
        // radios enabled.
        Enable(page, row.Check, offered && chain);
        // Installed counts even for a hopper that is not offered, so a standard hopper marked as
        // installed keeps the chain going although its row is hidden.
        chain = chain && Installed(unit);
        const bool radios = offered && (unit.Flags & kUnitCapacity) != 0 && chain;
        Enable(page, row.Radio250, radios);
        Enable(page, row.Radio500, radios);
    }
    // The manual feed, MSF, duplex and sorter rows do not depend on the hoppers.
    for (const UnitRow& row : {kFirstColumn[4], kFirstColumn[5], kSecondColumn[0], kSecondColumn[1]})
        if (Offered(Unit(context, row.Unit))) Enable(page, row.Check, true);
}

INT_PTR PrinterConfigPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        RunPageProtocol(kConfigPage, window, message, wParam, lParam);
        // The layout follows the page protocol and is skipped when the page has no context. TRUE
        // lets the dialog manager set the initial focus.
        if (UiContext* context = PageContext(window)) LayoutOptionControls(context, window);
        return TRUE;
    }
    const INT_PTR result = RunPageProtocol(kConfigPage, window, message, wParam, lParam);
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        UiContext* context = PageContext(window);
        // Runs after the page protocol has handled the notification, so the configuration is sent
        // last.
        if (header != nullptr && context != nullptr && header->code == PSN_APPLY) SendPrinterConfig(context);
    }
    return result;
}
