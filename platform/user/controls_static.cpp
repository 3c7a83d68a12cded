// The static class: text (left, centred, right), icons and bitmaps, rectangles and
// frames, etched lines and owner-drawn statics.
#include "platform/user/internal.h"

namespace standin::user {
namespace {

// Draws static controls and answers their messages. StaticProc attaches this state to the window
// at WM_NCCREATE, loading a named icon or bitmap into it, and hands a message that finds no state
// yet to DefWindowProcW. STM_SETICON and STM_SETIMAGE later swap the picture and invalidate the
// window, so that WM_PAINT reaches Paint, which picks the drawing by the SS_TYPEMASK part of the
// style. The ownership flag travels with the image and decides whether WM_NCDESTROY deletes it.
struct StaticState : ControlState {
    HANDLE image = nullptr;
    bool ownsImage = false;  // a bitmap loaded from the template's ordinal: freed with the control
};

void Paint(Window* w) {
    auto* s = static_cast<StaticState*>(w->state.get());
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(H(w), &ps);
    RECT r = ClientRectOf(w);
    const DWORD type = w->style & SS_TYPEMASK;
    const bool enabled = !(w->style & WS_DISABLED);
    // An owner-drawn static leaves all its drawing to the parent, so this path returns before the
    // colour query and the sunken edge, yet it still has to end the paint it began.
    if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{ODT_STATIC, static_cast<UINT>(w->id), 0, ODA_DRAWENTIRE, enabled ? 0u : ODS_DISABLED,
                           H(w), dc, r, 0};
        if (w->parent != nullptr) SendMessageW(H(w->parent), WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
        EndPaint(H(w), &ps);
        return;
    }
    HBRUSH brush = ControlColor(w, WM_CTLCOLORSTATIC, dc);
    switch (type) {
    case SS_BLACKRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOWTEXT)); break;
    case SS_GRAYRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITERECT: FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW)); break;
    case SS_BLACKFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWTEXT)); break;
    case SS_GRAYFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOW)); break;
    // The line lies along the top edge however tall the control is: a 100 by 20 client area gives
    // the strip 0,0,100,2, two pixels for the two halves of the etching.
    case SS_ETCHEDHORZ: { RECT e{r.left, r.top, r.right, r.top + 2}; DrawEdge(dc, &e, EDGE_ETCHED, BF_TOP); break; }
    case SS_ETCHEDVERT: { RECT e{r.left, r.top, r.left + 2, r.bottom}; DrawEdge(dc, &e, EDGE_ETCHED, BF_LEFT); break; }
    case SS_ETCHEDFRAME: DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT); break;
    case SS_ICON:
        FillRect(dc, &r, brush);
        if (s->image != nullptr) DrawIconEx(dc, 0, 0, static_cast<HICON>(s->image), 0, 0, 0, nullptr, DI_NORMAL);
        break;
    case SS_BITMAP:
        FillRect(dc, &r, brush);
        if (s->image != nullptr) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, s->image);
            BITMAP info{};
            GetObjectW(s->image, sizeof info, &info);
            BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
            // The old bitmap goes back in first, because the image must not stay selected in a DC
            // that is deleted; the next paint selects it again.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        break;
    default: {
        FillRect(dc, &r, brush);
        SelectObject(dc, w->font != nullptr ? w->font : DefaultFont());
        SetBkMode(dc, TRANSPARENT);
        UINT format = DT_WORDBREAK | DT_EXPANDTABS;
        if (type == SS_CENTER) format |= DT_CENTER;
        else if (type == SS_RIGHT) format |= DT_RIGHT;
        else if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) format = DT_SINGLELINE;
        // Vertical centring works only with DT_SINGLELINE in DrawText formats, so word wrapping is
        // taken out here even for the left, centred and right types.
        if (w->style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        if (w->style & SS_NOPREFIX) format |= DT_NOPREFIX;
        DrawControlText(dc, w->text, r, format, enabled);
        break;
    }
    }
    // Drawn last, since the fills above cover the whole client rectangle and would paint over the
    // edge.
    if (w->style & SS_SUNKEN) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    EndPaint(H(w), &ps);
}

}  // namespace

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (w == nullptr) return 0;
    if (message == WM_NCCREATE) {
        auto state = std::make_unique<StaticState>();
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        const DWORD type = w->style & SS_TYPEMASK;
        // A template names the picture by its resource ordinal.
        if (cs != nullptr && cs->lpszName != nullptr && (type == SS_ICON || type == SS_BITMAP)) {
            // LoadIconW returns a shared icon that must not be destroyed, so ownsImage stays false
            // here; a bitmap from LoadBitmapW belongs to the caller and sets it.
            if (type == SS_ICON) state->image = LoadIconW(cs->hInstance, cs->lpszName);
            else {
                state->image = LoadBitmapW(cs->hInstance, cs->lpszName);
                state->ownsImage = state->image != nullptr;
            }
            w->text.clear();
        }
        w->state = std::move(state);
        return TRUE;
    }
    auto* s = static_cast<StaticState*>(w->state.get());
    if (s == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case STM_SETICON:
    case STM_SETIMAGE: {
        // The old image goes back to the caller, who frees it.
        HANDLE old = s->image;
        // Cleared because the returned handle now belongs to the caller; left set, WM_NCDESTROY
        // would delete the new image, which the caller still owns.
        s->ownsImage = false;
        s->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam);
        InvalidateRect(window, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_LBUTTONUP:
        if ((w->style & SS_NOTIFY) && !(w->style & WS_DISABLED)) NotifyParent(w, STN_CLICKED);
        return 0;
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    // Reports the background as done, which avoids a separate erase before Paint fills the area
    // itself for text, icons and bitmaps.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(w); return 0;
    case WM_NCDESTROY:
        if (s->ownsImage) DeleteObject(s->image);
        s->ownsImage = false;
        return DefWindowProcW(window, message, wParam, lParam);
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace standin::user
