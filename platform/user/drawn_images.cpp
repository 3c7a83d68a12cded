// The log of the bitmaps and icons drawn, class longs, and text with tabs.
#include <algorithm>

#include "platform/user/gdi_internal.h"

namespace standin::user {
namespace {

// Entries stay in drawing order and accumulate until ClearDrawnImages; DrawnImages hands out a
// copy, so a caller's list does not change when more is drawn.
std::vector<DrawnImage> g_drawn;

}  // namespace

void RecordDrawnImage(DeviceContext* dest, const GdiObject* picture, const RECT& logical) {
    // A picture with neither a module nor a resource id cannot be traced to a resource, so it
    // leaves no entry. Either one alone is enough.
    if (dest == nullptr || picture == nullptr || (picture->module == nullptr && picture->resourceId == 0)) return;
    DrawnImage d;
    d.kind = picture->type == GdiType::Icon ? DrawnImage::Kind::Icon : DrawnImage::Kind::Bitmap;
    d.module = picture->module;
    d.resourceId = picture->resourceId;
    d.rect = logical;
    // The viewport offset turns the logical rectangle into one relative to the DC's own window or
    // bitmap, not to the top-level window. With a viewport of (10, 5), the rectangle 0,0,16,16 is
    // logged as 10,5,26,21.
    OffsetRect(&d.rect, dest->state.viewport.x, dest->state.viewport.y);
    if (dest->window != nullptr) {
        d.window = H(dest->window);
        d.dialogId = DialogIdOf(d.window);
        // A dialog drawing on itself is logged with control id 0; the dialog it belongs to is
        // already given by dialogId.
        d.controlId = dest->window->isDialog ? 0 : dest->window->id;
    }
    g_drawn.push_back(d);
}

QEL_USER_TESTING_API std::vector<DrawnImage> DrawnImages() { return g_drawn; }
QEL_USER_TESTING_API void ClearDrawnImages() { g_drawn.clear(); }

}  // namespace standin::user

using namespace standin::user;

QEL_USER_API ULONG_PTR GetClassLongPtrW(HWND window, int index) {
    Window* w = Live(window);
    if (w == nullptr || w->cls == nullptr) return 0;
    switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w->cls->wc.hbrBackground);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(w->cls->wc.hCursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(w->cls->wc.hIcon);
    case GCL_STYLE: return w->cls->wc.style;
    default: return 0;
    }
}

QEL_USER_API ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
    Window* w = Live(window);
    if (w == nullptr || w->cls == nullptr) return 0;
    // The old value has to be read before the switch overwrites it. The write goes to the shared
    // class record, so it shows through each window of that class.
    const ULONG_PTR old = GetClassLongPtrW(window, index);
    switch (index) {
    case GCLP_HBRBACKGROUND: w->cls->wc.hbrBackground = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: w->cls->wc.hCursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: w->cls->wc.hIcon = reinterpret_cast<HICON>(value); break;
    case GCL_STYLE: w->cls->wc.style = static_cast<UINT>(value); break;
    default: return 0;
    }
    return old;
}

namespace {

// Draws (when draw) or measures text with its tabs expanded: stops are pixels from
// origin; none: every 8 average character widths; one: that distance repeated; more:
// each in turn, and a tab past the last one is as wide as a space.
SIZE Tabbed(HDC dc, int x, int y, LPCWSTR text, int chars, int stops, const INT* tabStops, int origin, bool draw) {
    SIZE total{0, 0};
    if (text == nullptr || chars <= 0) return total;
    TEXTMETRICW m{};
    GetTextMetricsW(dc, &m);
    total.cy = m.tmHeight;
    int repeat = 0;
    if (stops <= 0 || tabStops == nullptr) repeat = 8 * std::max<LONG>(1, m.tmAveCharWidth);
    else if (stops == 1) repeat = std::max(1, tabStops[0]);
    int pen = x;
    int start = 0;
    // The loop runs one step past the text, so that the end acts like a tab and flushes the last
    // run without moving to another stop.
    for (int i = 0; i <= chars; ++i) {
        if (i < chars && text[i] != u'\t') continue;
        SIZE part{0, 0};
        if (i > start) {
            GetTextExtentPoint32W(dc, text + start, i - start, &part);
            if (draw) TextOutW(dc, pen, y, text + start, i - start);
            pen += part.cx;
        }
        if (i < chars) {
            const int from = pen - origin;
            int next = -1;
            if (repeat > 0) {
                // A pen already on a stop moves to the following one: with a repeat of 64, both 64
                // and 100 go to 128, and 63 goes to 64.
                next = (from / repeat + 1) * repeat;
            } else {
                // The first stop strictly beyond the pen wins, in table order. With stops 50 and
                // 120, a pen at 50 goes to 120, and a pen at 120 finds none and leaves next at -1.
                for (int k = 0; k < stops; ++k)
                    if (tabStops[k] > from) {
                        next = tabStops[k];
                        break;
                    }
            }
            if (next < 0) {
                SIZE space{};
                GetTextExtentPoint32W(dc, u" ", 1, &space);
                pen += space.cx;
            } else {
                pen = origin + next;
            }
        }
        start = i + 1;
    }
    // The width includes the space a trailing tab skips.
    total.cx = pen - x;
    return total;
}

}  // namespace

QEL_USER_API LONG TabbedTextOutW(HDC dc, int x, int y, LPCWSTR text, int chars, int stops, const INT* tabStops,
                                 int tabOrigin) {
    const SIZE size = Tabbed(dc, x, y, text, chars, stops, tabStops, tabOrigin, true);
    // The width goes in the low word and the height in the high word, each cut to 16 bits.
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
}

QEL_USER_API DWORD GetTabbedTextExtentW(HDC dc, LPCWSTR text, int chars, int stops, const INT* tabStops) {
    const SIZE size = Tabbed(dc, 0, 0, text, chars, stops, tabStops, 0, false);
    return MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy));
}
