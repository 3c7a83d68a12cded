// The up-down control (with its buddy edit) and the track bar. UDM_SETPOS and
// TBM_SETPOS notify nobody; a spin sends UDN_DELTAPOS, then WM_VSCROLL (WM_HSCROLL with
// UDS_HORZ) with SB_THUMBPOSITION and the new position, then SB_ENDSCROLL; a buddy
// with UDS_SETBUDDYINT is given the number as text (so it sends EN_UPDATE, EN_CHANGE).
#include <algorithm>
#include <string>

#include "platform/user/internal.h"

namespace standin::user {
namespace {

// Holds and paints the position of two bar controls, and turns arrow presses and keys into new
// positions that the parent window hears about. Messages enter through UpDownProc and
// TrackBarProc, which create the control's state at WM_NCCREATE; the helpers cast that state
// without checking, so they need a window of the right class that has got that far. With
// UDS_SETBUDDYINT the buddy's text is a second copy of the position, read back before a spin and
// rewritten when the position changes. A notified parent may destroy the control, so the senders
// look the handle up again before touching state.
struct UpDownState : ControlState {
    int low = 100;  // the documented default range runs from 100 down to 0
    int high = 0;
    int pos = 0;
    HWND buddy = nullptr;
    UINT base = 10;
};

// The cast is unchecked: w must be an up-down window. The result is null until WM_NCCREATE has
// made the state.
UpDownState* UpDown(Window* w) { return static_cast<UpDownState*>(w->state.get()); }

// Gives the text the buddy shows for value: 1234567 becomes "1,234,567" in base 10, and 255
// becomes "0x00FF" in base 16. A negative value in base 16 shows its 32-bit pattern, so -1 is
// "0xFFFFFFFF".
std::u16string NumberText(Window* w, int value) {
    UpDownState* s = UpDown(w);
    std::string digits;
    if (s->base == 16) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(value));
        digits = buffer;
    } else {
        // Widening before the negation keeps the lowest int, whose positive counterpart does not
        // fit an int, from overflowing. The sign goes on after the grouping; otherwise -123 would
        // come out as "-,123".
        digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
        if (!(w->style & UDS_NOTHOUSANDS))
            for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
        if (value < 0) digits.insert(0, "-");
    }
    // Every character here is ASCII, so copying char by char is a correct conversion to UTF-16.
    return std::u16string(digits.begin(), digits.end());
}

// Does nothing without UDS_SETBUDDYINT or once the buddy is gone. Otherwise the edit's change
// notifications run the parent's code before this returns.
void SetBuddyText(Window* w) {
    UpDownState* s = UpDown(w);
    if ((w->style & UDS_SETBUDDYINT) && Live(s->buddy)) SetWindowTextW(s->buddy, NumberText(w, s->pos).c_str());
}

// The buddy's number, when it holds one; false otherwise.
bool ReadBuddy(Window* w, int* value) {
    UpDownState* s = UpDown(w);
    if (!(w->style & UDS_SETBUDDYINT) || !Live(s->buddy)) return false;
    WCHAR text[64];
    const int n = GetWindowTextW(s->buddy, text, 64);
    // Commas are skipped wherever they stand, a minus counts only as the first character, and any
    // other non-digit rejects the text: "-1,250" reads as -1250. On failure *value is left alone,
    // and callers rely on that by preloading it with the stored position.
    long long v = 0;
    bool digits = false, negative = false;
    for (int i = 0; i < n; ++i) {
        if (i == 0 && text[i] == u'-') { negative = true; continue; }
        if (text[i] == u',') continue;
        if (text[i] < u'0' || text[i] > u'9') return false;
        v = v * 10 + (text[i] - u'0');
        digits = true;
        // Testing after each digit stops long input before the 64-bit sum can overflow. The limit
        // applies to the magnitude, so the lowest number accepted is -2147483647.
        if (v > 0x7FFFFFFF) return false;
    }
    if (!digits) return false;
    *value = static_cast<int>(negative ? -v : v);
    return true;
}

// An up-down range may run backwards, as the default does, while std::clamp requires its lower
// bound first; hence the sorting.
int Clamp(UpDownState* s, int value) {
    const int lo = std::min(s->low, s->high), hi = std::max(s->low, s->high);
    return std::clamp(value, lo, hi);
}

void AttachBuddy(Window* w, HWND buddy) {
    UpDownState* s = UpDown(w);
    // Stored before the checks, so a null or dead handle replaces the old buddy too, with nothing
    // moved.
    s->buddy = buddy;
    Window* b = Live(buddy);
    if (b == nullptr || !(w->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    // The arrows sit against the buddy's edge, and the buddy gives up that room.
    const int width = w->rect.right - w->rect.left;
    // A copy, because the first MoveWindow changes the buddy's rectangle while the second still
    // needs the original edges. With a buddy from 10 to 110 and arrows 20 wide, UDS_ALIGNRIGHT
    // leaves the buddy 10 to 90 and puts the arrows at 90 to 110. UDS_ALIGNRIGHT wins when both
    // styles are set.
    RECT br = b->rect;
    if (w->style & UDS_ALIGNRIGHT) {
        MoveWindow(buddy, br.left, br.top, br.right - br.left - width, br.bottom - br.top, FALSE);
        MoveWindow(H(w), br.right - width, br.top, width, br.bottom - br.top, FALSE);
    } else {
        MoveWindow(buddy, br.left + width, br.top, br.right - br.left - width, br.bottom - br.top, FALSE);
        MoveWindow(H(w), br.left, br.top, width, br.bottom - br.top, FALSE);
    }
}

void PaintUpDown(Window* w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(H(w), &ps);
    RECT r = ClientRectOf(w);
    const bool horizontal = (w->style & UDS_HORZ) != 0;
    RECT first = r, second = r;
    if (horizontal) first.right = second.left = (r.left + r.right) / 2;
    else first.bottom = second.top = (r.top + r.bottom) / 2;
    for (RECT* part : {&first, &second}) {
        FillRect(dc, part, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, part, EDGE_RAISED, BF_RECT);
    }
    HBRUSH ink = GetSysColorBrush((w->style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    for (int part = 0; part < 2; ++part) {
        const RECT& p = part == 0 ? first : second;
        const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
        // Each arrow is three strips 1, 3 and 5 pixels long, stacked from the tip to the base.
        // Part 0 points up or left, and part 1 mirrors it by running the offset from +1 to -1.
        for (int i = 0; i < 3; ++i) {
            RECT line = horizontal ? RECT{cx + (part == 0 ? -1 + i : 1 - i), cy - i, cx + (part == 0 ? i : 2 - i), cy + i + 1}
                                   : RECT{cx - i, cy + (part == 0 ? -1 + i : 1 - i), cx + i + 1, cy + (part == 0 ? i : 2 - i)};
            FillRect(dc, &line, ink);
        }
    }
    EndPaint(H(w), &ps);
}

struct TrackState : ControlState {
    int low = 0;
    int high = 100;
    int pos = 0;
    int page = 20;
    int line = 1;
    bool focused = false;
};

// Same terms as UpDown: only for a track-bar window, and null before WM_NCCREATE.
TrackState* Track(Window* w) { return static_cast<TrackState*>(w->state.get()); }

void PaintTrack(Window* w) {
    TrackState* s = Track(w);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(H(w), &ps);
    RECT r = ClientRectOf(w);
    FillRect(dc, &r, ControlColor(w, WM_CTLCOLORSTATIC, dc));
    const bool vertical = (w->style & TBS_VERT) != 0;
    // The 12 is a margin of 6 at both ends, so the thumb, which reaches 4 pixels to either side of
    // its centre, stays inside the client area.
    const int length = (vertical ? r.bottom : r.right) - 12;
    // At least 1, so an empty or reversed range cannot divide by zero. For a bar 112 wide with
    // range 0 to 100, position 25 gives 6 + 100 * 25 / 100 = 31 as the thumb's centre.
    const int span = std::max(1, s->high - s->low);
    const int at = 6 + (length * (s->pos - s->low)) / span;
    RECT channel = vertical ? RECT{r.right / 2 - 2, 6, r.right / 2 + 2, r.bottom - 6}
                            : RECT{6, r.bottom / 2 - 2, r.right - 6, r.bottom / 2 + 2};
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    RECT thumb = vertical ? RECT{2, at - 4, r.right - 2, at + 5} : RECT{at - 4, 2, at + 5, r.bottom - 2};
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    if (s->focused) {
        RECT focus = r;
        DrawFocusRect(dc, &focus);
    }
    EndPaint(H(w), &ps);
}

// Only the two thumb codes carry the position, cut to 16 bits; for the others the parent has to
// ask with TBM_GETPOS. The parent may destroy the bar while handling this, so callers must check
// the window before using it again.
void TrackScroll(Window* w, WORD code) {
    if (w->parent == nullptr) return;
    const UINT message = (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    const WPARAM wParam = code == TB_THUMBPOSITION || code == TB_THUMBTRACK
                              ? MAKEWPARAM(code, static_cast<WORD>(Track(w)->pos))
                              : code;
    SendMessageW(H(w->parent), message, wParam, reinterpret_cast<LPARAM>(H(w)));
}

}  // namespace

// One press of an arrow by the user: up (or right) when `up`.
bool SpinOnce(Window* w, bool up) {
    // The class test must come before UpDown, whose cast would misread another control's state.
    // False means no spin took place; a refused spin still returns true.
    if (w == nullptr || Lower(w->cls->name) != u"msctls_updown32" || w->state == nullptr) return false;
    UpDownState* s = UpDown(w);
    const HWND handle = H(w);
    int current = s->pos;
    // A number the user typed becomes the starting point, brought into range first.
    if (ReadBuddy(w, &current)) s->pos = Clamp(s, current);
    // Up moves toward high, whichever way the range runs: with 0 to 100 it adds 1, with the
    // default 100 to 0 it subtracts 1.
    const int delta = (s->high >= s->low) == up ? 1 : -1;
    NMUPDOWN change{{handle, static_cast<UINT_PTR>(w->id), UDN_DELTAPOS}, s->pos, delta};
    // A nonzero answer refuses the step, and then no scroll message follows. The parent may also
    // rewrite iDelta, which is why the step below is taken from the record and not from delta.
    if (w->parent != nullptr &&
        SendMessageW(H(w->parent), WM_NOTIFY, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&change)) != 0)
        return true;
    if (!Live(handle)) return true;
    int next = s->pos + change.iDelta;
    const int lo = std::min(s->low, s->high), hi = std::max(s->low, s->high);
    // Wrapping jumps to the opposite end and drops the excess: in 0 to 10, a step of 5 from 8
    // lands on 0, not on 2.
    if (next < lo || next > hi) next = (w->style & UDS_WRAP) ? (next < lo ? hi : lo) : std::clamp(next, lo, hi);
    const UINT message = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    if (next != s->pos) {
        // The position and the buddy's text are both updated before the parent is told, so its
        // handler reads the new value from either. Setting the text notifies as well, hence the
        // new Live test.
        s->pos = next;
        SetBuddyText(w);
        if (Live(handle) && w->parent != nullptr)
            SendMessageW(H(w->parent), message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)),
                         reinterpret_cast<LPARAM>(handle));
    }
    // Sent even when the position did not move, for example at the end of a range without
    // UDS_WRAP. The Live test comes first because s is gone if the window is.
    if (Live(handle) && w->parent != nullptr)
        SendMessageW(H(w->parent), message, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(s->pos)),
                     reinterpret_cast<LPARAM>(handle));
    return true;
}

// Accepts any window, null included, and returns null for one that is not an up-down control, so
// SpinBuddyOf can try it on every sibling.
HWND UpDownBuddy(Window* w) {
    if (w == nullptr || Lower(w->cls->name) != u"msctls_updown32" || w->state == nullptr) return nullptr;
    return UpDown(w)->buddy;
}

// Turns an arrow key pressed in an edit into a spin of the enabled up-down control that has it as
// buddy. The style bit alone proves nothing, since other classes give the same bit another
// meaning; UpDownBuddy settles it. Returning at the first match also ends the walk before handlers
// run by the spin could upset the child list.
bool SpinBuddyOf(Window* buddy, bool up) {
    if (buddy == nullptr || buddy->parent == nullptr) return false;
    for (Window* sibling : buddy->parent->children)
        if ((sibling->style & UDS_ARROWKEYS) && UpDownBuddy(sibling) == H(buddy) && IsWindowEnabled(H(sibling)))
            return SpinOnce(sibling, up);
    return false;
}

// Reads the stored values of either control without consulting the buddy's text. w must not be
// null; for other classes the result is false and the outputs stay unset. For an up-down control
// low may be greater than high.
bool BarView(Window* w, int* pos, int* low, int* high) {
    const std::u16string cls = Lower(w->cls->name);
    if (w->state == nullptr) return false;
    if (cls == u"msctls_updown32") {
        UpDownState* s = UpDown(w);
        *pos = s->pos;
        *low = s->low;
        *high = s->high;
        return true;
    }
    if (cls == u"msctls_trackbar32") {
        TrackState* s = Track(w);
        *pos = s->pos;
        *low = s->low;
        *high = s->high;
        return true;
    }
    return false;
}

LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (w == nullptr) return 0;
    // The state has to exist before any other message is handled; until then messages fall through
    // to the default procedure.
    if (message == WM_NCCREATE) {
        w->state = std::make_unique<UpDownState>();
        return TRUE;
    }
    UpDownState* s = UpDown(w);
    if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // An auto buddy is the control created just before this one.
        if ((w->style & UDS_AUTOBUDDY) && w->parent != nullptr) {
            auto& kids = w->parent->children;
            auto at = std::find(kids.begin(), kids.end(), w);
            // A control that is its parent's first child has nothing before it and stays without a
            // buddy.
            if (at != kids.begin() && at != kids.end()) AttachBuddy(w, H(*(at - 1)));
        }
        return 0;
    // The upper limit is in the low word and the lower limit in the high word, the reverse of
    // TBM_SETRANGE. The SHORT casts restore the sign, so 0xFFF6 is -10. The position is not
    // clamped here.
    case UDM_SETRANGE:
        s->high = static_cast<SHORT>(LOWORD(lParam));
        s->low = static_cast<SHORT>(HIWORD(lParam));
        return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s->high), static_cast<WORD>(s->low));
    case UDM_SETRANGE32: s->low = static_cast<int>(wParam); s->high = static_cast<int>(lParam); return 0;
    case UDM_GETRANGE32:
        if (wParam != 0) *reinterpret_cast<int*>(wParam) = s->low;
        if (lParam != 0) *reinterpret_cast<int*>(lParam) = s->high;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        const int old = s->pos;
        // UDM_SETPOS carries a signed 16-bit number, so larger positions need UDM_SETPOS32. Either
        // is clamped to the range, and the answer is the previous stored position.
        s->pos = Clamp(s, message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(lParam));
        SetBuddyText(w);
        InvalidateRect(window, nullptr, TRUE);
        return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        int value = s->pos;
        bool error = false;
        // With UDS_SETBUDDYINT the buddy's text takes precedence and is stored after clamping:
        // "250" in a range of 0 to 100 gives 100. If the text is no number, the stored position is
        // returned with the error flag set, in the high word for UDM_GETPOS and through lParam for
        // UDM_GETPOS32.
        if (w->style & UDS_SETBUDDYINT) {
            error = !ReadBuddy(w, &value);
            if (!error) s->pos = value = Clamp(s, value);
        }
        if (message == UDM_GETPOS32) {
            if (lParam != 0) *reinterpret_cast<BOOL*>(lParam) = error;
            return value;
        }
        return MAKELONG(static_cast<WORD>(value), error ? 1 : 0);
    }
    case UDM_SETBUDDY: {
        const HWND old = s->buddy;
        AttachBuddy(w, reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETBASE: {
        const UINT old = s->base;
        // Any other base is refused with 0, which cannot be mistaken for a previous base, as that
        // is 10 or 16.
        if (wParam != 10 && wParam != 16) return 0;
        s->base = static_cast<UINT>(wParam);
        SetBuddyText(w);
        return old;
    }
    case UDM_GETBASE: return s->base;
    case UDM_SETACCEL: return TRUE;
    case UDM_GETACCEL: return 0;
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    // Painting fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintUpDown(w); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT TrackBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (w == nullptr) return 0;
    if (message == WM_NCCREATE) {
        w->state = std::make_unique<TrackState>();
        return TRUE;
    }
    TrackState* s = Track(w);
    if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    // For the messages that use this, wParam is the caller's redraw flag; when it is 0 the new
    // value is stored but not shown until the next paint.
    const auto redraw = [&] { if (wParam) InvalidateRect(window, nullptr, TRUE); };
    switch (message) {
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->low;
    case TBM_GETRANGEMAX: return s->high;
    // Taking the larger of low and high as the upper bound keeps std::clamp valid for a reversed
    // range, where the position then becomes low.
    case TBM_SETPOS: s->pos = std::clamp(static_cast<int>(lParam), s->low, std::max(s->low, s->high)); redraw(); return 0;
    case TBM_SETRANGE:
        s->low = static_cast<SHORT>(LOWORD(lParam));
        s->high = static_cast<SHORT>(HIWORD(lParam));
        s->pos = std::clamp(s->pos, s->low, std::max(s->low, s->high));
        redraw();
        return 0;
    // Only the end being changed pushes the position: raising the minimum to 30 moves a position
    // of 10 to 30.
    case TBM_SETRANGEMIN: s->low = static_cast<int>(lParam); s->pos = std::max(s->pos, s->low); redraw(); return 0;
    case TBM_SETRANGEMAX: s->high = static_cast<int>(lParam); s->pos = std::min(s->pos, s->high); redraw(); return 0;
    case TBM_SETPAGESIZE: { const int old = s->page; s->page = static_cast<int>(lParam); return old; }
    case TBM_GETPAGESIZE: return s->page;
    case TBM_SETLINESIZE: { const int old = s->line; s->line = static_cast<int>(lParam); return old; }
    case TBM_GETLINESIZE: return s->line;
    case TBM_SETTIC:
    case TBM_CLEARTICS:
    case TBM_SETTICFREQ: return TRUE;
    case WM_KEYDOWN: {
        WORD code;
        int next = s->pos;
        switch (wParam) {
        case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; next += s->line; break;
        case VK_LEFT: case VK_UP: code = TB_LINEUP; next -= s->line; break;
        case VK_NEXT: code = TB_PAGEDOWN; next += s->page; break;
        case VK_PRIOR: code = TB_PAGEUP; next -= s->page; break;
        case VK_HOME: code = TB_TOP; next = s->low; break;
        case VK_END: code = TB_BOTTOM; next = s->high; break;
        default: return 0;
        }
        // Stored before the parent is notified, so TBM_GETPOS in its handler returns the new
        // value. Page down from 90 with a page of 20 in 0 to 100 gives 110, clamped to 100. The
        // parent is notified even if nothing moved.
        s->pos = std::clamp(next, s->low, std::max(s->low, s->high));
        InvalidateRect(window, nullptr, TRUE);
        TrackScroll(w, code);
        if (Live(window)) TrackScroll(w, TB_ENDTRACK);
        return 0;
    }
    case WM_LBUTTONDOWN: if (!(w->style & WS_DISABLED)) SetFocus(window); return 0;
    // Without this a dialog would use the arrow keys to move between controls, and they would
    // never arrive as WM_KEYDOWN.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS: s->focused = true; InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_KILLFOCUS: s->focused = false; InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintTrack(w); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace standin::user
