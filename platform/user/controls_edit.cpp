// The single-line edit: its text, selection and limit. Every change of its text, by the
// user or by WM_SETTEXT from code, sends EN_UPDATE and then EN_CHANGE; EM_SETSEL and
// EM_LIMITTEXT notify nobody.
#include <algorithm>

#include "platform/user/internal.h"

namespace standin::user {
namespace {

// EditSelection reports this value as 0, so callers can tell an untouched limit from one that was
// set.
constexpr DWORD kDefaultLimit = 32767;

struct EditState : ControlState {
    // Both ends count UTF-16 units and stay within the text. The start may lie after the caret
    // when EM_SETSEL is given its ends in reverse, so readers sort the two with min and max.
    DWORD selStart = 0;
    DWORD selEnd = 0;  // the caret
    // Holds for text that goes through ReplaceSelection. WM_SETTEXT ignores it, and lowering it
    // does not cut text already there.
    DWORD limit = kDefaultLimit;
    bool focused = false;
};

EditState* StateOf(Window* w) { return static_cast<EditState*>(w->state.get()); }

// Called after the text and the selection are both updated, so a handler that reads the edit back
// gets the new state.
void Changed(Window* w) {
    InvalidateRect(H(w), nullptr, TRUE);
    NotifyParent(w, EN_UPDATE);
    if (Live(H(w))) NotifyParent(w, EN_CHANGE);
}

// Replaces the selection with text as far as the limit allows; false when nothing fit.
bool ReplaceSelection(Window* w, std::u16string text, bool notify) {
    EditState* s = StateOf(w);
    const DWORD low = std::min(s->selStart, s->selEnd), high = std::max(s->selStart, s->selEnd);
    // What stays once the selection is taken out. With 10 characters, 2 to 5 selected and a limit
    // of 8, 7 remain, so of 3 new characters 1 fits.
    const size_t remaining = w->text.size() - (high - low);
    if (w->style & ES_UPPERCASE)
        for (auto& c : text) if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (w->style & ES_LOWERCASE)
        for (auto& c : text) if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    bool cut = false;
    if (remaining + text.size() > s->limit) {
        // The test avoids an unsigned wrap when the remaining text is already at or over the
        // limit; nothing is inserted then.
        text.resize(s->limit > remaining ? s->limit - remaining : 0);
        cut = true;
    }
    // With a selection the replacement goes on even if none of the new text fits, since the
    // selected part is still removed.
    if (cut && text.empty() && high == low) {
        NotifyParent(w, EN_MAXTEXT);
        return false;
    }
    w->text.replace(low, high - low, text);
    // The selection collapses to a caret just behind the inserted text, which also keeps both ends
    // inside the new length.
    s->selStart = s->selEnd = static_cast<DWORD>(low + text.size());
    if (notify) Changed(w);
    if (cut && Live(H(w))) NotifyParent(w, EN_MAXTEXT);
    return true;
}

void Paint(Window* w) {
    EditState* s = StateOf(w);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(H(w), &ps);
    RECT r = ClientRectOf(w);
    const bool enabled = !(w->style & WS_DISABLED);
    const bool readOnly = (w->style & ES_READONLY) != 0;
    // Read-only and disabled edits ask the parent with the message for static controls, as Windows
    // does.
    HBRUSH brush = ControlColor(w, enabled && !readOnly ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, dc);
    FillRect(dc, &r, brush);
    if ((w->style & WS_BORDER) || (w->exStyle & WS_EX_CLIENTEDGE)) {
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
        InflateRect(&r, -2, -2);
    }
    SelectObject(dc, w->font != nullptr ? w->font : DefaultFont());
    std::u16string shown = w->text;
    // One star for each unit keeps the length, so the selection's positions also fit the masked
    // text.
    if (w->style & ES_PASSWORD) shown.assign(shown.size(), u'*');
    RECT text = r;
    text.left += 1;
    // Read after ControlColor, as a parent commonly sets the text colour on the DC in its answer.
    // It is put back at the end.
    const COLORREF color = GetTextColor(dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? color : GetSysColor(COLOR_GRAYTEXT));
    const DWORD low = std::min(s->selStart, s->selEnd), high = std::max(s->selStart, s->selEnd);
    const SIZE before = MeasureText(dc, shown.substr(0, low));
    const SIZE chosen = MeasureText(dc, shown.substr(low, high - low));
    // Centres the line by the height of a fixed letter, so it does not shift with the content. A
    // font taller than the box starts at the top instead of above it.
    const int y = r.top + std::max<LONG>(0, (r.bottom - r.top - MeasureText(dc, u"A").cy) / 2);
    TextOutW(dc, text.left, y, shown.c_str(), static_cast<int>(shown.size()));
    // The selected part is drawn a second time over the full line, and just while the edit has the
    // focus.
    if (s->focused && high > low) {
        RECT mark{text.left + before.cx, y, text.left + before.cx + chosen.cx, y + chosen.cy};
        FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        const std::u16string part = shown.substr(low, high - low);
        TextOutW(dc, mark.left, y, part.c_str(), static_cast<int>(part.size()));
    }
    SetTextColor(dc, color);
    EndPaint(H(w), &ps);
}

}  // namespace

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (w == nullptr) return 0;
    if (message == WM_NCCREATE) {
        w->state = std::make_unique<EditState>();
        return TRUE;
    }
    EditState* s = StateOf(w);
    if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    // Taken before the message is handled; it no longer holds once a case has changed the text.
    const DWORD length = static_cast<DWORD>(w->text.size());
    switch (message) {
    case WM_SETTEXT:
        w->text = lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        s->selStart = s->selEnd = 0;
        Changed(w);
        return TRUE;
    case EM_GETSEL:
        if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = std::min(s->selStart, s->selEnd);
        if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = std::max(s->selStart, s->selEnd);
        // The packed result has 16 bits for each end. The two pointers carry the full positions
        // for longer text.
        return MAKELONG(static_cast<WORD>(std::min(s->selStart, s->selEnd)),
                        static_cast<WORD>(std::max(s->selStart, s->selEnd)));
    case EM_SETSEL: {
        // Going through int turns a 32-bit -1 passed in a 64-bit parameter back into a negative
        // number.
        const long start = static_cast<long>(static_cast<int>(wParam));
        const long end = static_cast<long>(static_cast<int>(lParam));
        // A negative start drops the selection at the caret, a negative end means the end of the
        // text. In a text of 5, (0, -1) selects 0 to 5 and (2, 100) selects 2 to 5.
        if (start < 0) {
            s->selStart = s->selEnd;
        } else {
            s->selStart = static_cast<DWORD>(std::min<long>(start, length));
            s->selEnd = end < 0 ? length : static_cast<DWORD>(std::min<long>(end, length));
        }
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    case EM_REPLACESEL: ReplaceSelection(w, lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"", true); return 0;
    // Zero asks for the largest limit rather than for an edit that takes nothing.
    case EM_LIMITTEXT: s->limit = wParam == 0 ? 0x7FFFFFFE : static_cast<DWORD>(wParam); return 0;
    case EM_GETLIMITTEXT: return s->limit;
    case EM_SETREADONLY:
        // The flag stops typing and the Delete key. WM_SETTEXT and EM_REPLACESEL from code still
        // change the text.
        if (wParam) w->style |= ES_READONLY; else w->style &= ~ES_READONLY;
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    case WM_CHAR: {
        const char16_t c = static_cast<char16_t>(wParam);
        if (w->style & ES_READONLY) {
            MessageBeep(0);
            return 0;
        }
        if (c == u'\b') {
            // Without a selection, Backspace selects the unit before the caret and removes that: a
            // caret at 3 takes out 2 to 3 and ends at 2. At 0 there is nothing to remove and no
            // notification.
            if (s->selStart == s->selEnd) {
                if (s->selEnd == 0) return 0;
                s->selStart = s->selEnd - 1;
            }
            ReplaceSelection(w, u"", true);
            return 0;
        }
        if (c < 0x20) return 0;
        // Filters typed characters alone; text from code is not checked for digits.
        if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) {
            MessageBeep(0);
            return 0;
        }
        ReplaceSelection(w, std::u16string(1, c), true);
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_UP:
        // A single line has nowhere to go up or down, so these keys are handed to SpinBuddyOf,
        // with true for up.
        case VK_DOWN: SpinBuddyOf(w, wParam == VK_UP); return 0;
        // The movement keys go from the caret and collapse the selection: with 2 to 5 selected,
        // Left leads to 4. They repaint below and notify nobody.
        case VK_LEFT: s->selStart = s->selEnd = s->selEnd > 0 ? s->selEnd - 1 : 0; break;
        case VK_RIGHT: s->selStart = s->selEnd = std::min(s->selEnd + 1, length); break;
        case VK_HOME: s->selStart = s->selEnd = 0; break;
        case VK_END: s->selStart = s->selEnd = length; break;
        // Delete is handled here and Backspace in WM_CHAR, because the Delete key produces no
        // character message.
        case VK_DELETE:
            if (w->style & ES_READONLY) return 0;
            if (s->selStart == s->selEnd) {
                if (s->selEnd >= length) return 0;
                s->selEnd = s->selStart + 1;
            }
            ReplaceSelection(w, u"", true);
            return 0;
        default: return 0;
        }
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        if (w->style & WS_DISABLED) return 0;
        SetFocus(window);
        s->selStart = s->selEnd = length;
        return 0;
    // Keeps a dialog from using the arrow keys to move the focus, and tells it that EM_SETSEL
    // works here, so it selects the text on a Tab into the edit.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(window, nullptr, TRUE);
        // Sent without asking for a style, unlike a button, which needs BS_NOTIFY.
        NotifyParent(w, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        InvalidateRect(window, nullptr, TRUE);
        NotifyParent(w, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(w); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The selection and limit for the test views.
bool EditSelection(Window* w, DWORD* start, DWORD* end, DWORD* limit) {
    if (w == nullptr || Lower(w->cls->name) != u"edit" || w->state == nullptr) return false;
    // The ends come out sorted, so the caller cannot tell which one is the caret. A limit at its
    // default is given as 0.
    EditState* s = StateOf(w);
    *start = std::min(s->selStart, s->selEnd);
    *end = std::max(s->selStart, s->selEnd);
    *limit = s->limit == kDefaultLimit ? 0 : s->limit;
    return true;
}

}  // namespace standin::user
