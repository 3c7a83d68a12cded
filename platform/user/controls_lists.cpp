// List boxes and combo boxes: their items, the selection, owner-drawn items. Setting the
// selection from code (LB_SETCURSEL, CB_SETCURSEL) notifies nobody; a choice by the user
// sends LBN_SELCHANGE (with LBS_NOTIFY) or CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK and
// CBN_CLOSEUP. A combo box keeps its text itself (it has no child edit window).
//
// The stand-in's collation of sorted lists (LBS_SORT, CBS_SORT) and of the searches:
// UTF-16 code units compared by value with the ASCII letters A-Z folded to a-z and no
// other folding; a new item goes after the items equal to it. LB_INSERTSTRING and
// CB_INSERTSTRING never sort. A search starts after the given index, runs to the end and
// wraps to the top, up to the given index itself; -1 (or an index past the end) starts
// at the top.
#include <algorithm>

#include "platform/user/internal.h"

namespace standin::user {
namespace {

// Which field carries the content depends on HasStrings: the text when the control keeps strings,
// otherwise the data value passed in place of a string.
struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
};

// One state type serves both classes, which lets ListMessage, Common and the painting work on
// either. The window owns it from WM_NCCREATE on.
struct ListState : ControlState {
    std::vector<Item> items;
    // An index into items, or -1 for none. Insertion and deletion move it so that it stays on the
    // same item.
    int selection = -1;
    int top = 0;
    // One height for all items, also with the variable owner-draw styles. It comes from
    // WM_MEASUREITEM at creation or from LB_SETITEMHEIGHT.
    UINT itemHeight = 16;
    UINT fieldHeight = 16;  // a combo box's selection field
    bool focused = false;
    // Just a flag for CB_SHOWDROPDOWN and CB_GETDROPPEDSTATE; the painting does not look at it.
    bool dropped = false;
    // The most characters typing can reach in a combo box; 0 means no limit.
    DWORD limit = 0;
    // Tells ChooseListItem and ListView the kind of control, as they get a window of either class
    // and no flag.
    bool combo = false;
    int capacity = -1;           // items it can hold before LB_ERRSPACE; -1 no limit
    std::vector<int> tabStops;   // LBS_USETABSTOPS: in dialog units; empty every 32
    int columnWidth = 0;         // LBS_MULTICOLUMN: pixels; 0 the default
};

// Copied into each control at WM_NCCREATE, so a change reaches controls made later and not the
// ones that exist.
int g_defaultCapacity = -1;

constexpr int kDefaultTabDlu = 32;
// The result of ListMessage for a message it does not handle; no message returns it.
constexpr LRESULT kNotShared = INTPTR_MIN;

// An unchecked cast: the window must be a list box or a combo box. It gives null before
// WM_NCCREATE.
ListState* StateOf(Window* w) { return static_cast<ListState*>(w->state.get()); }

// An owner-drawn control without the HASSTRINGS style stores the caller's value and no text, so
// lParam must not be read as a string pointer for it.
bool HasStrings(Window* w, bool combo) {
    const DWORD ownerDraw = combo ? (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE) : (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
    const DWORD hasStrings = combo ? CBS_HASSTRINGS : LBS_HASSTRINGS;
    return !(w->style & ownerDraw) || (w->style & hasStrings);
}

// Without strings there is nothing to compare, so the sort style has no effect and new items go to
// the end.
bool Sorted(Window* w, bool combo) { return (w->style & (combo ? CBS_SORT : LBS_SORT)) && HasStrings(w, combo); }

// Insertion and searches share this folding, so an item is found by the same rule that placed it.
std::u16string Fold(const std::u16string& s) { return Lower(s); }

LRESULT Insert(Window* w, ListState* s, int at, LPARAM lParam, bool sorted, bool combo) {
    // A full control notifies its parent and returns the error with the list unchanged. A capacity
    // of -1 skips the test; 0 refuses each insertion.
    if (s->capacity >= 0 && static_cast<int>(s->items.size()) >= s->capacity) {
        NotifyParent(w, combo ? CBN_ERRSPACE : LBN_ERRSPACE);
        return combo ? CB_ERRSPACE : LB_ERRSPACE;
    }
    Item item;
    if (HasStrings(w, combo)) item.text = lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"";
    else item.data = static_cast<ULONG_PTR>(lParam);
    if (sorted) {
        // Steps over items up to the first greater one: "apple" added to "Apple", "pear" goes to
        // 1. If LB_INSERTSTRING has left the order "b", "a", a new "a" goes to 0, as the scan
        // stops at "b".
        at = 0;
        while (at < static_cast<int>(s->items.size()) && Fold(s->items[static_cast<size_t>(at)].text) <= Fold(item.text)) ++at;
    } else if (at < 0 || at > static_cast<int>(s->items.size())) {
        // An index of -1 or past the end appends, which is how LB_ADDSTRING reaches the end of an
        // unsorted list.
        at = static_cast<int>(s->items.size());
    }
    s->items.insert(s->items.begin() + at, item);
    // An insertion at or before the selected item pushes it down: with 2 selected, a new item at 2
    // makes it 3. No selection, -1, is below each possible index and stays.
    if (s->selection >= at) ++s->selection;
    InvalidateRect(H(w), nullptr, TRUE);
    return at;
}

LRESULT Find(ListState* s, int after, LPCWSTR text, bool exact) {
    if (text == nullptr) return -1;
    const std::u16string wanted = Fold(text);
    const int n = static_cast<int>(s->items.size());
    // Brings an index outside the list to -1, so the arithmetic below starts at the top.
    if (after < -1 || after >= n) after = -1;
    for (int step = 1; step <= n; ++step) {
        // Visits each item once, the given one last. With 4 items and after = 2 the order is 3, 0,
        // 1, 2; with after = -1 it is 0, 1, 2, 3. An empty list never enters the loop, so there is
        // no division by zero.
        const int i = (after + step + n) % n;
        const std::u16string have = Fold(s->items[static_cast<size_t>(i)].text);
        // The prefix form compares at most as many units as were asked for. A shorter item simply
        // differs, and an empty search text matches the first item visited.
        if (exact ? have == wanted : have.compare(0, wanted.size(), wanted) == 0) return i;
    }
    return -1;
}

void MeasureAtCreation(Window* w, ListState* s, bool combo) {
    const DWORD fixed = combo ? CBS_OWNERDRAWFIXED : LBS_OWNERDRAWFIXED;
    const DWORD variable = combo ? CBS_OWNERDRAWVARIABLE : LBS_OWNERDRAWVARIABLE;
    // Controls that draw themselves keep the default heights, as do those without a parent to ask.
    if (!(w->style & (fixed | variable)) || w->parent == nullptr) return;
    const UINT type = combo ? ODT_COMBOBOX : ODT_LISTBOX;
    if (combo) {
        // A combo box asks twice: first with item -1 for its selection field, then with item 0 for
        // the list. Each structure starts with the present height, so a parent that leaves it
        // alone keeps it.
        MEASUREITEMSTRUCT field{type, static_cast<UINT>(w->id), static_cast<UINT>(-1), 0, s->fieldHeight, 0};
        SendMessageW(H(w->parent), WM_MEASUREITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&field));
        s->fieldHeight = field.itemHeight;
    }
    MEASUREITEMSTRUCT item{type, static_cast<UINT>(w->id), 0, 0, s->itemHeight, 0};
    SendMessageW(H(w->parent), WM_MEASUREITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&item));
    s->itemHeight = item.itemHeight;
}

void DrawItem(Window* w, ListState* s, HDC dc, int index, RECT r, bool combo, bool field) {
    const bool ownerDraw = (w->style & (combo ? (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)
                                              : (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) != 0;
    const bool selected = index >= 0 && index == s->selection;
    const bool enabled = !(w->style & WS_DISABLED);
    // Comes before the range check on purpose: a combo box with no selection passes index -1, and
    // its parent still gets to draw the empty field, with 0 as the item data.
    if (ownerDraw) {
        DRAWITEMSTRUCT dis{combo ? ODT_COMBOBOX : ODT_LISTBOX, static_cast<UINT>(w->id), static_cast<UINT>(index),
                           ODA_DRAWENTIRE, 0, H(w), dc, r,
                           index >= 0 && index < static_cast<int>(s->items.size()) ? s->items[static_cast<size_t>(index)].data : 0};
        // An item in a list counts as selected with or without the focus, the combo box's field
        // just while it has the focus.
        if (selected && (s->focused || !field)) dis.itemState |= ODS_SELECTED;
        if (s->focused && (field || selected)) dis.itemState |= ODS_FOCUS;
        if (!enabled) dis.itemState |= ODS_DISABLED;
        if (field) dis.itemState |= ODS_COMBOBOXEDIT;
        if (w->parent != nullptr) SendMessageW(H(w->parent), WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
        return;
    }
    if (index < 0 || index >= static_cast<int>(s->items.size())) return;
    // A list box keeps its highlight when it loses the focus; a combo box's field loses it.
    const bool highlight = selected && (s->focused || !combo);
    if (highlight) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    // A plain item keeps the colour already in the DC, which the parent may have set while
    // answering the colour message. The old colour is restored for the next item.
    const COLORREF old = SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT)
                                                   : highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetTextColor(dc));
    RECT text = r;
    text.left += 2;
    const std::u16string& line = s->items[static_cast<size_t>(index)].text;
    if (!combo && (w->style & LBS_USETABSTOPS)) {
        // Tabs expand to the stops, counted from the item's text origin.
        std::vector<INT> stops;
        // With a single stop TabbedTextOutW repeats that distance, so the default list of one
        // value gives a stop at each 32 units.
        for (int dlu : s->tabStops.empty() ? std::vector<int>{kDefaultTabDlu} : s->tabStops)
            stops.push_back(DluToPixelsX(dlu));
        TEXTMETRICW m;
        GetTextMetricsW(dc, &m);
        const int saved = SaveDC(dc);
        // TabbedTextOutW takes a point and no rectangle, so the clip region keeps long lines
        // inside the item. RestoreDC removes the clip again.
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        TabbedTextOutW(dc, text.left, (r.top + r.bottom - m.tmHeight) / 2, line.c_str(), static_cast<int>(line.size()),
                       static_cast<int>(stops.size()), stops.data(), text.left);
        RestoreDC(dc, saved);
    } else {
        // DT_NOPREFIX shows an & in an item as it is instead of underlining the next letter.
        DrawTextW(dc, line.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SetTextColor(dc, old);
}

// The inside of a list box (within its border).
RECT ListInside(Window* w) {
    RECT r = ClientRectOf(w);
    // Must match the inset in PaintList, which compares the rectangles made from this one with its
    // own to know when to stop.
    if ((w->style & WS_BORDER) || (w->exStyle & WS_EX_CLIENTEDGE)) InflateRect(&r, -2, -2);
    return r;
}

int ColumnWidth(ListState* s) { return s->columnWidth > 0 ? s->columnWidth : 16 * kBaseUnitX; }

// Lines in one column of a multi-column list box: as many whole lines as fit, at least one.
int LinesPerColumn(Window* w, ListState* s) {
    const RECT r = ListInside(w);
    // Both lower bounds protect divisions: the inner one against an item height of 0, the outer
    // one for ItemRect, which divides by the result. An inside 100 high with items of 16 gives 6
    // lines.
    return std::max(1, static_cast<int>((r.bottom - r.top) / std::max<LONG>(1, static_cast<LONG>(s->itemHeight))));
}

// Where an item is drawn, from the top index: one line below the other, or with
// LBS_MULTICOLUMN down each column and then across, the top index's column first.
RECT ItemRect(Window* w, ListState* s, int index) {
    const RECT r = ListInside(w);
    const int height = static_cast<int>(s->itemHeight);
    if (w->style & LBS_MULTICOLUMN) {
        const int lines = LinesPerColumn(w, s);
        const int column = index / lines - s->top / lines, line = index % lines;
        const int left = r.left + column * ColumnWidth(s), top = r.top + line * height;
        return RECT{left, top, left + ColumnWidth(s), top + height};
    }
    // With top index 3, item 5 lies two heights down. An item above the top index gets a position
    // above the control, which LB_GETITEMRECT reports as it is.
    const int top = r.top + (index - s->top) * height;
    return RECT{r.left, top, r.right, top + height};
}

void PaintList(Window* w, ListState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(H(w), &ps);
    RECT r = ClientRectOf(w);
    HBRUSH brush = ControlColor(w, WM_CTLCOLORLISTBOX, dc);
    FillRect(dc, &r, brush);
    if ((w->style & WS_BORDER) || (w->exStyle & WS_EX_CLIENTEDGE)) {
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
        InflateRect(&r, -2, -2);
    }
    SelectObject(dc, w->font != nullptr ? w->font : DefaultFont());
    SetBkMode(dc, TRANSPARENT);
    for (int i = s->top; i < static_cast<int>(s->items.size()); ++i) {
        RECT item = ItemRect(w, s, i);
        // Items come in drawing order, so the first one past an edge ends the loop: the bottom
        // edge for a single column, the right edge for several.
        if (item.top >= r.bottom || item.left >= r.right) break;
        DrawItem(w, s, dc, i, item, false, false);
    }
    EndPaint(H(w), &ps);
}

void PaintCombo(Window* w, ListState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(H(w), &ps);
    RECT r = ClientRectOf(w);
    // The window's height can include room for the dropped list, so just the field is painted. The
    // extra 6 is an edge of 2 and a margin of 1 at the top and at the bottom: a field of 16 makes
    // 22.
    r.bottom = std::min<LONG>(r.bottom, static_cast<LONG>(s->fieldHeight) + 6);
    HBRUSH brush = ControlColor(w, WM_CTLCOLOREDIT, dc);
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    RECT inside = r;
    InflateRect(&inside, -2, -2);
    FillRect(dc, &inside, brush);
    RECT button{inside.right - 16, inside.top, inside.right, inside.bottom};
    FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &button, EDGE_RAISED, BF_RECT);
    const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    // Draws the arrow as four rows, each a pixel shorter on both sides: 7, 5, 3 and 1 wide.
    for (int i = 0; i < 4; ++i) {
        RECT line{cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i};
        FillRect(dc, &line, GetSysColorBrush((w->style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    }
    RECT field{inside.left + 1, inside.top + 1, button.left - 1, inside.bottom - 1};
    SelectObject(dc, w->font != nullptr ? w->font : DefaultFont());
    SetBkMode(dc, TRANSPARENT);
    // The low two bits hold the kind as a number, so they are compared as a whole;
    // CBS_DROPDOWNLIST has both bits set.
    const DWORD kind = w->style & 3;
    if (kind == CBS_DROPDOWNLIST || (w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
        DrawItem(w, s, dc, s->selection, field, true, true);
    } else {
        RECT text = field;
        text.left += 1;
        // The other kinds show the control's own text, which the user can type and which need not
        // match an item.
        DrawControlText(dc, w->text, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, !(w->style & WS_DISABLED));
    }
    EndPaint(H(w), &ps);
}

// Messages both kinds share, by their list box numbers; kNotShared when not one of them.
LRESULT ListMessage(Window* w, ListState* s, UINT message, WPARAM wParam, LPARAM lParam, bool combo) {
    const int count = static_cast<int>(s->items.size());
    // The cast to int makes a WPARAM of -1 negative, so it fails the test instead of passing as a
    // huge index.
    const auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < count; };
    switch (message) {
    case LB_ADDSTRING: return Insert(w, s, -1, lParam, Sorted(w, combo), combo);
    case LB_INSERTSTRING: return Insert(w, s, static_cast<int>(wParam), lParam, false, combo);
    case LB_DELETESTRING:
        if (!valid(wParam)) return LB_ERR;
        s->items.erase(s->items.begin() + static_cast<long>(wParam));
        // Deleting the selected item leaves no selection; deleting one before it moves it up. With
        // 3 selected, deleting 1 gives 2. A combo box's text is not touched.
        if (s->selection == static_cast<int>(wParam)) s->selection = -1;
        else if (s->selection > static_cast<int>(wParam)) --s->selection;
        InvalidateRect(H(w), nullptr, TRUE);
        // The number of items left, as count was taken before the deletion.
        return count - 1;
    case LB_RESETCONTENT:
        s->items.clear();
        s->selection = -1;
        s->top = 0;
        // Clears the combo box's text along with its items. Heights, tab stops and the capacity
        // stay as they were.
        if (combo) w->text.clear();
        InvalidateRect(H(w), nullptr, TRUE);
        return 0;
    case LB_SETCURSEL:
        // Passing -1 is the way to clear the selection, so LB_ERR is also the result of a
        // successful clearing.
        if (!valid(wParam)) {
            s->selection = -1;
            // A drop-down list's text follows its selection and is worked out again at WM_GETTEXT,
            // so it needs no clearing here.
            if (combo && (w->style & 3) != CBS_DROPDOWNLIST) w->text.clear();
            InvalidateRect(H(w), nullptr, TRUE);
            return LB_ERR;
        }
        s->selection = static_cast<int>(wParam);
        if (combo) w->text = s->items[wParam].text;
        InvalidateRect(H(w), nullptr, TRUE);
        return s->selection;
    case LB_GETCURSEL: return s->selection;
    case LB_GETTEXT:
        if (!valid(wParam) || lParam == 0) return LB_ERR;
        if (!HasStrings(w, combo)) {
            *reinterpret_cast<ULONG_PTR*>(lParam) = s->items[wParam].data;
            // Without strings the buffer receives the stored value, and the length returned is its
            // size in bytes.
            return sizeof(ULONG_PTR);
        } else {
            const std::u16string& text = s->items[wParam].text;
            // copy writes no terminator, so the next line adds it. The caller's buffer needs one
            // unit more than LB_GETTEXTLEN returns.
            text.copy(reinterpret_cast<LPWSTR>(lParam), text.size());
            reinterpret_cast<LPWSTR>(lParam)[text.size()] = 0;
            return static_cast<LRESULT>(text.size());
        }
    case LB_GETTEXTLEN:
        if (!valid(wParam)) return LB_ERR;
        return HasStrings(w, combo) ? static_cast<LRESULT>(s->items[wParam].text.size()) : sizeof(ULONG_PTR);
    case LB_GETCOUNT: return count;
    case LB_FINDSTRING: return Find(s, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), false);
    case LB_FINDSTRINGEXACT: return Find(s, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), true);
    case LB_SELECTSTRING: {
        const LRESULT found = Find(s, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), false);
        // Goes through LB_SETCURSEL so that a combo box's text and the repaint follow. When
        // nothing matches, the old selection stays.
        if (found >= 0) ListMessage(w, s, LB_SETCURSEL, static_cast<WPARAM>(found), 0, combo);
        return found;
    }
    case LB_GETITEMDATA: return valid(wParam) ? static_cast<LRESULT>(s->items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(wParam)) return LB_ERR;
        s->items[wParam].data = static_cast<ULONG_PTR>(lParam);
        return TRUE;
    case LB_SETITEMHEIGHT:
        // Index -1 means the selection field of a combo box. Other indexes are not told apart: the
        // height is set for the whole list.
        if (combo && static_cast<int>(wParam) == -1) s->fieldHeight = static_cast<UINT>(lParam);
        else s->itemHeight = static_cast<UINT>(lParam);
        InvalidateRect(H(w), nullptr, TRUE);
        return 0;
    case LB_GETITEMHEIGHT: return combo && static_cast<int>(wParam) == -1 ? s->fieldHeight : s->itemHeight;
    // With 6 lines in a column, asking for item 14 in a multi-column list box sets the top index
    // to 14 / 6 * 6 = 12.
    case LB_SETTOPINDEX:
        if (!valid(wParam)) return LB_ERR;
        // A multi-column list scrolls by whole columns.
        s->top = !combo && (w->style & LBS_MULTICOLUMN) ? static_cast<int>(wParam) / LinesPerColumn(w, s) * LinesPerColumn(w, s)
                                                        : static_cast<int>(wParam);
        InvalidateRect(H(w), nullptr, TRUE);
        return 0;
    case LB_GETTOPINDEX: return s->top;
    default: return kNotShared;
    }
}

// Combo box numbers to the list box numbers of the same meaning.
UINT ComboToList(UINT message) {
    // Lets ListMessage be written once for both classes. The 0 at the end means the message is not
    // a shared one; none of the list box numbers returned here is 0.
    switch (message) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_SETCURSEL: return LB_SETCURSEL;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_SELECTSTRING: return LB_SELECTSTRING;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    case CB_SETITEMHEIGHT: return LB_SETITEMHEIGHT;
    case CB_GETITEMHEIGHT: return LB_GETITEMHEIGHT;
    case CB_SETTOPINDEX: return LB_SETTOPINDEX;
    case CB_GETTOPINDEX: return LB_GETTOPINDEX;
    default: return 0;
    }
}

// The result counts only when *handled is true, as 0 is also a proper answer. The callers try this
// after ListMessage and before their own cases.
LRESULT Common(Window* w, ListState* s, UINT message, WPARAM wParam, LPARAM, bool combo, bool* handled) {
    *handled = true;
    switch (message) {
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(H(w), nullptr, TRUE);
        // A combo box has no style that turns these notifications off, while a list box sends them
        // with LBS_NOTIFY alone.
        if (combo) NotifyParent(w, CBN_SETFOCUS);
        else if (w->style & LBS_NOTIFY) NotifyParent(w, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        InvalidateRect(H(w), nullptr, TRUE);
        if (combo) NotifyParent(w, CBN_KILLFOCUS);
        else if (w->style & LBS_NOTIFY) NotifyParent(w, LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
        if (!(w->style & WS_DISABLED)) SetFocus(H(w));
        return 0;
    case WM_ENABLE: InvalidateRect(H(w), nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN: {
        const int count = static_cast<int>(s->items.size());
        int next = s->selection;
        // From no selection, -1, both Down and Up lead to item 0. At either end the index stays
        // the same, and the test below then returns without a notification.
        if (wParam == VK_DOWN || wParam == VK_RIGHT) next = std::min(next + 1, count - 1);
        else if (wParam == VK_UP || wParam == VK_LEFT) next = std::max(next - 1, 0);
        else if (wParam == VK_HOME) next = 0;
        else if (wParam == VK_END) next = count - 1;
        else return 0;
        // An empty list must stop here, since Up and Home would otherwise go on with index 0.
        if (count == 0 || next == s->selection) return 0;
        // The selection and the text change before the parent hears of it, so its handler reads
        // the new choice.
        ListMessage(w, s, LB_SETCURSEL, static_cast<WPARAM>(next), 0, combo);
        if (combo) NotifyParent(w, CBN_SELCHANGE);
        else if (w->style & LBS_NOTIFY) NotifyParent(w, LBN_SELCHANGE);
        return 0;
    }
    default: *handled = false; return 0;
    }
}

}  // namespace

// A choice by the user, as the test actions make it.
bool ChooseListItem(Window* w, int index) {
    ListState* s = w != nullptr ? StateOf(w) : nullptr;
    if (s == nullptr || index < 0 || index >= static_cast<int>(s->items.size())) return false;
    const HWND handle = H(w);
    SetFocus(handle);
    // Moving the focus and each notification below run code that may destroy the control, so the
    // window is looked up again by its handle before the next step.
    if (!Live(handle)) return false;
    if (s->combo) {
        NotifyParent(w, CBN_DROPDOWN);
        if (!Live(handle)) return false;
        // Compared before the selection is set. Choosing the item already selected sends no
        // CBN_SELCHANGE, but CBN_SELENDOK and CBN_CLOSEUP still follow.
        const bool changed = s->selection != index;
        ListMessage(w, s, LB_SETCURSEL, static_cast<WPARAM>(index), 0, true);
        if (changed) NotifyParent(w, CBN_SELCHANGE);
        if (Live(handle)) NotifyParent(w, CBN_SELENDOK);
        if (Live(handle)) NotifyParent(w, CBN_CLOSEUP);
    } else {
        ListMessage(w, s, LB_SETCURSEL, static_cast<WPARAM>(index), 0, false);
        // A list box reports the choice even when the same item was selected before.
        if (w->style & LBS_NOTIFY) NotifyParent(w, LBN_SELCHANGE);
    }
    return true;
}

bool ListExtras(Window* w, std::vector<ULONG_PTR>* data, int* top) {
    const std::u16string cls = Lower(w->cls->name);
    // The class test has to come before StateOf, whose cast does not check the type of the state.
    if ((cls != u"listbox" && cls != u"combobox") || w->state == nullptr) return false;
    ListState* s = StateOf(w);
    data->clear();
    for (const Item& item : s->items) data->push_back(item.data);
    *top = s->top;
    return true;
}

QEL_USER_TESTING_API bool SetListCapacity(HWND control, int items) {
    Window* w = Live(control);
    if (w == nullptr || w->state == nullptr) return false;
    const std::u16string cls = Lower(w->cls->name);
    if (cls != u"listbox" && cls != u"combobox") return false;
    // All negative values become -1, no limit. A capacity below the present count removes nothing;
    // it refuses further items until enough are deleted.
    StateOf(w)->capacity = items < 0 ? -1 : items;
    return true;
}

QEL_USER_TESTING_API void SetDefaultListCapacity(int items) { g_defaultCapacity = items < 0 ? -1 : items; }

bool ListView(Window* w, int* selection, std::vector<std::u16string>* items) {
    const std::u16string cls = Lower(w->cls->name);
    if ((cls != u"listbox" && cls != u"combobox") || w->state == nullptr) return false;
    ListState* s = StateOf(w);
    *selection = s->selection;
    items->clear();
    for (const Item& item : s->items)
        items->push_back(HasStrings(w, s->combo) ? item.text : u"#" + [&] {
            const std::string n = std::to_string(item.data);
            // The digits are plain ASCII, so widening each char gives the right UTF-16 text.
            return std::u16string(n.begin(), n.end());
        }());
    return true;
}

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (w == nullptr) return 0;
    if (message == WM_NCCREATE) {
        w->state = std::make_unique<ListState>();
        StateOf(w)->capacity = g_defaultCapacity;
        return TRUE;
    }
    ListState* s = StateOf(w);
    if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_CREATE) {
        // The state made at WM_NCCREATE must exist by now, as the heights the parent answers are
        // stored in it.
        MeasureAtCreation(w, s, false);
        return 0;
    }
    // Shared list messages come first, then the focus and key handling of Common, and last the
    // list box's own messages. kNotShared is used as the mark because LB_ERR and 0 are real
    // results.
    const LRESULT r = ListMessage(w, s, message, wParam, lParam, false);
    if (r != kNotShared) return r;
    bool handled = false;
    const LRESULT c = Common(w, s, message, wParam, lParam, false, &handled);
    if (handled) return c;
    switch (message) {
    case LB_SETTABSTOPS: {
        if (!(w->style & LBS_USETABSTOPS)) return FALSE;
        const int count = static_cast<int>(wParam);
        const auto* stops = reinterpret_cast<const INT*>(lParam);
        if (count < 0 || (count > 0 && stops == nullptr)) return FALSE;
        // The new stops are built and checked aside, so a refused call leaves the old ones in
        // force. A count of 0 gives an empty list, which means the default spacing.
        std::vector<int> set(stops, stops + count);
        // Stops must be positive and strictly rising: 20, 60 is accepted, while 60, 20 and 20, 20
        // are refused.
        for (size_t i = 0; i < set.size(); ++i)
            if (set[i] <= 0 || (i > 0 && set[i] <= set[i - 1])) return FALSE;  // backward tabs are refused
        s->tabStops = std::move(set);
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    }
    case LB_SETCOLUMNWIDTH:
        s->columnWidth = static_cast<int>(wParam);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case LB_GETITEMRECT:
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= static_cast<int>(s->items.size()) || lParam == 0)
            return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(w, s, static_cast<int>(wParam));
        return 1;
    // Here wParam is the on or off flag and lParam the index. One selection is kept, so setting an
    // item replaces the last one, and switching off clears it whichever item is named.
    case LB_SETSEL: return ListMessage(w, s, LB_SETCURSEL, wParam ? static_cast<WPARAM>(lParam) : static_cast<WPARAM>(-1), 0, false);
    case LB_GETSEL: return static_cast<int>(wParam) == s->selection ? 1 : 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: PaintList(w, s); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (w == nullptr) return 0;
    if (message == WM_NCCREATE) {
        auto state = std::make_unique<ListState>();
        // Set before the window takes the state over, so code that reads it finds the right kind
        // from the start.
        state->combo = true;
        state->capacity = g_defaultCapacity;
        w->state = std::move(state);
        return TRUE;
    }
    ListState* s = StateOf(w);
    if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_CREATE) {
        MeasureAtCreation(w, s, true);
        return 0;
    }
    if (UINT list = ComboToList(message)) {
        const LRESULT r = ListMessage(w, s, list, wParam, lParam, true);
        // Keeps the internal mark from reaching a caller if a number is mapped in ComboToList but
        // has no case in ListMessage.
        return r == kNotShared ? CB_ERR : r;
    }
    bool handled = false;
    const LRESULT c = Common(w, s, message, wParam, lParam, true, &handled);
    if (handled) return c;
    // In a drop-down list the text comes from the items, so the cases below refuse free text and
    // typing for it.
    const bool list = (w->style & 3) == CBS_DROPDOWNLIST;
    switch (message) {
    case CB_SHOWDROPDOWN:
        // The parent is told of a real change alone; showing a list already shown sends nothing.
        if (s->dropped != (wParam != 0)) {
            s->dropped = wParam != 0;
            NotifyParent(w, s->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped;
    case CB_LIMITTEXT: s->limit = static_cast<DWORD>(wParam); return TRUE;
    // No edit selection is stored, so the whole text is reported as selected: 0 to its length.
    case CB_GETEDITSEL: return list ? CB_ERR : MAKELONG(0, static_cast<WORD>(w->text.size()));
    case CB_SETEDITSEL: return list ? CB_ERR : TRUE;
    case WM_SETTEXT:
        if (list) {
            // A drop-down list takes a text by selecting the item equal to it, letter case aside.
            // With no such item, or a null pointer, it returns CB_ERR and keeps its selection.
            const LRESULT found = Find(s, -1, reinterpret_cast<LPCWSTR>(lParam), true);
            if (found < 0) return CB_ERR;
            ListMessage(w, s, LB_SETCURSEL, static_cast<WPARAM>(found), 0, true);
            return TRUE;
        }
        // The text is replaced on its own: the selected item stays as it was, and no notification
        // is sent.
        w->text = lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        // Worked out afresh before DefWindowProcW answers, since deleting the selected item or
        // clearing the selection leaves the old text in place.
        if (list) w->text = s->selection >= 0 && HasStrings(w, true) ? s->items[static_cast<size_t>(s->selection)].text : u"";
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CHAR:
        // Typed characters go to the end of the text. Control characters, Backspace among them,
        // are ignored, and so is input once the limit is reached.
        if (!list && wParam >= 0x20 && (s->limit == 0 || w->text.size() < s->limit)) {
            w->text.push_back(static_cast<char16_t>(wParam));
            NotifyParent(w, CBN_EDITUPDATE);
            // The handler of the first notification may have destroyed the control, so it is
            // looked up again before the second.
            if (Live(window)) NotifyParent(w, CBN_EDITCHANGE);
        }
        return 0;
    // DLGC_HASSETSEL is left out for a drop-down list, which has no text to select.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (list ? 0 : DLGC_HASSETSEL);
    case WM_PAINT: PaintCombo(w, s); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace standin::user
