// The button class: push buttons, check boxes, radio buttons with their groups, group
// boxes and owner-drawn buttons. BM_SETCHECK notifies nobody; a click (BM_CLICK, the
// mouse, the space bar) sends BN_CLICKED, also on a radio button already checked.
#include <algorithm>

#include "platform/user/internal.h"

namespace standin::user {
namespace {

// Made by ButtonProc at WM_NCCREATE and owned by the window through w->state, so a pointer to it
// must not be used once the window is gone.
struct ButtonState : ControlState {
    // Written by BM_SETCHECK alone. The auto styles send that message to themselves too, so the
    // repaint and the Tab stop stay in step with the value.
    UINT check = BST_UNCHECKED;
    // A press arms the button by setting this. A release of the mouse or the space bar makes a
    // click when it is still set.
    bool pushed = false;
    bool focused = false;
    // The handle from BM_SETIMAGE. It still belongs to the caller: nothing here deletes it, and
    // BM_SETIMAGE hands back the one it replaces.
    HANDLE image = nullptr;
};

// An unchecked cast, right for windows of the button class alone. It gives null until WM_NCCREATE
// has made the state.
ButtonState* StateOf(Window* w) { return static_cast<ButtonState*>(w->state.get()); }
// The type is a number in the low style bits and not a set of flags, so it is compared with == and
// not tested with &.
DWORD TypeOf(Window* w) { return w->style & BS_TYPEMASK; }

bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// The other auto radio buttons of the button's group lose their check.
void UncheckGroup(Window* button) {
    Window* parent = button->parent;
    if (parent == nullptr) return;
    auto& kids = parent->children;
    auto at = std::find(kids.begin(), kids.end(), button);
    if (at == kids.end()) return;
    // Walks back to the nearest sibling with WS_GROUP, the button itself included, or to the first
    // child. With WS_GROUP on children 0 and 3 and the button at 2, first goes 2, 1, 0; the loop
    // below then visits 0 to 2 and stops at 3.
    size_t first = static_cast<size_t>(at - kids.begin());
    while (first > 0 && !(kids[first]->style & WS_GROUP)) --first;
    for (size_t i = first; i < kids.size(); ++i) {
        Window* other = kids[i];
        if (i > first && (other->style & WS_GROUP)) break;
        // Other controls between the radio buttons are skipped but do not end the group; the next
        // WS_GROUP does.
        if (other == button || Lower(other->cls->name) != u"button" || TypeOf(other) != BS_AUTORADIOBUTTON) continue;
        // Sent as a message and not written into the state, so the other button repaints itself
        // and drops its WS_TABSTOP.
        SendMessageW(H(other), BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// Paint and DrawChange both take their flags from here, so the parent sees the same state for a
// full drawing and for a single change.
UINT OwnerDrawState(Window* w, ButtonState* s) {
    UINT state = 0;
    if (s->pushed) state |= ODS_SELECTED;
    if (s->focused) state |= ODS_FOCUS;
    if (w->style & WS_DISABLED) state |= ODS_DISABLED;
    return state;
}

// An owner-drawn button's parent draws one change at once (ODA_SELECT for a press or a
// release, ODA_FOCUS for the focus), as the control itself is not repainted for it.
void DrawChange(Window* w, UINT action) {
    if (w->parent == nullptr || TypeOf(w) != BS_OWNERDRAW) return;
    // Kept apart from w, because the parent's WM_DRAWITEM handler may destroy the button and the
    // DC must still be released by handle.
    const HWND handle = H(w);
    HDC dc = GetDC(handle);
    // The state is read now, so callers store the new value first. A press arrives as ODA_SELECT
    // with ODS_SELECTED, the release as ODA_SELECT without it.
    DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(w->id), 0, action, OwnerDrawState(w, StateOf(w)), handle, dc,
                       ClientRectOf(w), 0};
    SendMessageW(H(w->parent), WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
    ReleaseDC(handle, dc);
}

// Sets the pushed state: an owner-drawn button draws the change, any other repaints.
void SetPushed(Window* w, bool pushed) {
    ButtonState* s = StateOf(w);
    // Key repeats of a held space bar end here without a redraw, and WM_KILLFOCUS can call this
    // without asking whether the button was down.
    if (s->pushed == pushed) return;
    s->pushed = pushed;
    // This runs code of the parent, which may destroy the button. Callers therefore check Live
    // before they go on with w or its state.
    if (TypeOf(w) == BS_OWNERDRAW) DrawChange(w, ODA_SELECT);
    else InvalidateRect(H(w), nullptr, TRUE);
}

void Paint(Window* w) {
    ButtonState* s = StateOf(w);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(H(w), &ps);
    RECT r = ClientRectOf(w);
    const DWORD type = TypeOf(w);
    const bool enabled = !(w->style & WS_DISABLED);
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(w->id), 0, ODA_DRAWENTIRE, OwnerDrawState(w, s), H(w), dc, r, 0};
        // With no parent nobody draws, but BeginPaint and EndPaint still run as a pair, which
        // validates the area and stops further WM_PAINT messages for it.
        if (w->parent != nullptr) SendMessageW(H(w->parent), WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
        EndPaint(H(w), &ps);
        return;
    }
    const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON;
    HBRUSH brush = ControlColor(w, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, dc);
    SelectObject(dc, w->font != nullptr ? w->font : DefaultFont());
    SetBkMode(dc, TRANSPARENT);
    // A group box leaves its inside alone, since the controls it frames are siblings lying in that
    // area and would be painted over.
    if (type != BS_GROUPBOX) FillRect(dc, &r, brush);
    if (push) {
        // A copy, as the black frame of a default button moves the edge in by one pixel while the
        // text, image and focus still go by the full r.
        RECT edge = r;
        if (type == BS_DEFPUSHBUTTON) {
            FrameRect(dc, &edge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            InflateRect(&edge, -1, -1);
        }
        DrawEdge(dc, &edge, s->pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        RECT text = r;
        if (s->pushed) OffsetRect(&text, 1, 1);
        // A style bit without an image set falls through to the text, so a button still waiting
        // for BM_SETIMAGE shows its caption.
        if ((w->style & BS_ICON) && s->image != nullptr) {
            DrawIconEx(dc, (r.right - 32) / 2, (r.bottom - 32) / 2, static_cast<HICON>(s->image), 32, 32, 0, nullptr, DI_NORMAL);
        } else if ((w->style & BS_BITMAP) && s->image != nullptr) {
            BITMAP info{};
            GetObjectW(s->image, sizeof info, &info);
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, s->image);
            BitBlt(dc, (r.right - info.bmWidth) / 2, (r.bottom - info.bmHeight) / 2, info.bmWidth, info.bmHeight, memory, 0, 0,
                   SRCCOPY);
            // The bitmap has to leave the memory DC before that is deleted; a bitmap can be
            // selected into one DC at a time, and the caller still owns it.
            SelectObject(memory, old);
            DeleteDC(memory);
        } else {
            DrawControlText(dc, w->text, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
        }
        if (s->focused) {
            RECT focus = r;
            InflateRect(&focus, -4, -4);
            DrawFocusRect(dc, &focus);
        }
    } else if (type == BS_GROUPBOX) {
        SIZE extent = MeasureText(dc, w->text);
        // The frame's top edge runs through the middle of the caption: for text 16 pixels high it
        // lies 8 pixels down.
        RECT frame{r.left, r.top + extent.cy / 2, r.right, r.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!w->text.empty()) {
            // Clears a gap in the frame with two spare pixels on each side of the text. A caption
            // 40 wide clears 8 to 52, and after the shift by 2 its text covers 10 to 50.
            RECT label{r.left + 8, r.top, r.left + 8 + extent.cx + 4, r.top + extent.cy};
            FillRect(dc, &label, brush);
            OffsetRect(&label, 2, 0);
            DrawControlText(dc, w->text, label, DT_LEFT | DT_SINGLELINE, enabled);
        }
    } else {
        const int box = 13;
        // Centres the 13 pixel box: in a client area 21 high it covers 4 to 17.
        const int top = (r.bottom - box) / 2;
        RECT mark{0, top, box, top + box};
        HBRUSH window = GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        if (IsRadio(type)) {
            HGDIOBJ oldBrush = SelectObject(dc, window);
            Ellipse(dc, mark.left, mark.top, mark.right, mark.bottom);
            if (s->check == BST_CHECKED) {
                SelectObject(dc, GetSysColorBrush(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
                // An inset of 4 on each side leaves a dot of 5 pixels in the 13 pixel circle.
                Ellipse(dc, mark.left + 4, mark.top + 4, mark.right - 4, mark.bottom - 4);
            }
            SelectObject(dc, oldBrush);
        } else {
            DrawEdge(dc, &mark, EDGE_SUNKEN, BF_RECT);
            RECT inside = mark;
            InflateRect(&inside, -2, -2);
            FillRect(dc, &inside, window);
            // An indeterminate box gets the same tick as a checked one.
            if (s->check != BST_UNCHECKED) {
                // Three strokes, each one pixel lower than the last, make the tick thick enough to
                // see.
                for (int i = 0; i < 3; ++i) {
                    MoveToEx(dc, inside.left + 1, inside.top + 3 + i, nullptr);
                    LineTo(dc, inside.left + 3, inside.top + 5 + i);
                    LineTo(dc, inside.left + 8, inside.top + i);
                }
            }
        }
        // The pen must be out of the DC before it can be deleted. The brushes come from
        // GetSysColorBrush, belong to the system and are not deleted.
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        RECT text{box + 4, 0, r.right, r.bottom};
        DrawControlText(dc, w->text, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
        if (s->focused) {
            SIZE extent = MeasureText(dc, w->text);
            RECT focus{text.left - 1, (r.bottom - extent.cy) / 2 - 1, text.left + extent.cx + 1, (r.bottom + extent.cy) / 2 + 1};
            DrawFocusRect(dc, &focus);
        }
    }
    EndPaint(H(w), &ps);
}

}  // namespace

// What a completed click does: the auto styles change their check, then BN_CLICKED.
void ClickButton(Window* w) {
    // The class is checked first because StateOf would misread the state of another control.
    if (w == nullptr || Lower(w->cls->name) != u"button") return;
    ButtonState* s = StateOf(w);
    const DWORD type = TypeOf(w);
    const HWND handle = H(w);
    // The three-state style steps unchecked 0, checked 1, indeterminate 2 and back to 0 by (check
    // + 1) % 3. Types without an auto style change nothing here; their owner sets the check when
    // BN_CLICKED arrives.
    if (type == BS_AUTOCHECKBOX) SendMessageW(handle, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    else if (type == BS_AUTO3STATE) SendMessageW(handle, BM_SETCHECK, (s->check + 1) % 3, 0);
    else if (type == BS_AUTORADIOBUTTON) {
        // The others are cleared before this one is set, so two checks never show at once. These
        // messages can run other code, hence the Live test that follows.
        UncheckGroup(w);
        if (Live(handle)) SendMessageW(handle, BM_SETCHECK, BST_CHECKED, 0);
    }
    if (Live(handle)) NotifyParent(w, BN_CLICKED);
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (w == nullptr) return 0;
    if (message == WM_NCCREATE) {
        w->state = std::make_unique<ButtonState>();
        return TRUE;
    }
    ButtonState* s = StateOf(w);
    if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    const DWORD type = TypeOf(w);
    switch (message) {
    case BM_GETCHECK: return s->check;
    case BM_SETCHECK: {
        UINT check = static_cast<UINT>(wParam);
        // Types with two states take the indeterminate value as a plain check.
        if (type != BS_3STATE && type != BS_AUTO3STATE && check == BST_INDETERMINATE) check = BST_CHECKED;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX || type == BS_OWNERDRAW) return 0;
        if (s->check != check) {
            s->check = check;
            InvalidateRect(window, nullptr, TRUE);
        }
        // Windows lets a checked radio button of a dialog be a Tab stop.
        if (IsRadio(type)) {
            // Runs even when the check did not change, so the Tab stop is put right after a style
            // change too.
            if (check == BST_CHECKED) w->style |= WS_TABSTOP; else w->style &= ~WS_TABSTOP;
        }
        return 0;
    }
    // The check value sits in the lowest bits and the others have bits of their own: checked with
    // the focus is 1 | 8 = 9.
    case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE: SetPushed(w, wParam != 0); return 0;
    case BM_SETSTYLE:
        // Only the low word holds the button's own styles. The WS_ bits above it, such as
        // WS_DISABLED and WS_TABSTOP, are kept whatever wParam says.
        w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case BM_CLICK:
        // As a mouse click: the button takes the focus, then it is pressed and released.
        SendMessageW(window, WM_LBUTTONDOWN, 0, 0);
        // Taking the focus notifies other windows, which may destroy this one. On a disabled
        // button the press sets nothing, so this release makes no click.
        if (Live(window)) SendMessageW(window, WM_LBUTTONUP, 0, 0);
        return 0;
    case BM_SETIMAGE: {
        HANDLE old = s->image;
        s->image = reinterpret_cast<HANDLE>(lParam);
        InvalidateRect(window, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (w->style & WS_DISABLED) return 0;
        if (type == BS_GROUPBOX) return 0;
        // The focus moves before the button goes down, so the window losing it has finished its
        // own handling, and the button may be gone by then.
        SetFocus(window);
        if (Live(window)) SetPushed(w, true);
        return 0;
    case WM_LBUTTONUP:
        if (!s->pushed) return 0;
        // The button is up again before the click is reported, so a BN_CLICKED handler that opens
        // a dialog does not leave it drawn as pressed.
        SetPushed(w, false);
        if (Live(window)) ClickButton(w);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !(w->style & WS_DISABLED)) SetPushed(w, true);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && s->pushed) {
            SetPushed(w, false);
            if (Live(window)) ClickButton(w);
        }
        return 0;
    case WM_CHAR: return 0;
    // The dialog manager reads these codes to move the default button as the focus changes and to
    // treat radio buttons as a group for the arrow keys.
    case WM_GETDLGCODE:
        switch (type) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW:
        case BS_USERBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
        }
    case WM_SETFOCUS:
        s->focused = true;
        if (type == BS_OWNERDRAW) DrawChange(w, ODA_FOCUS);
        else InvalidateRect(window, nullptr, TRUE);
        if (Live(window) && (w->style & BS_NOTIFY)) NotifyParent(w, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus cancels a press without a click: the later release finds pushed false.
        SetPushed(w, false);
        if (!Live(window)) return 0;
        s->focused = false;
        if (type == BS_OWNERDRAW) DrawChange(w, ODA_FOCUS);
        else InvalidateRect(window, nullptr, TRUE);
        if (Live(window) && (w->style & BS_NOTIFY)) NotifyParent(w, BN_KILLFOCUS);
        return 0;
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    // Says the background is done, which avoids flicker, as Paint fills what it needs itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(w); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace standin::user
