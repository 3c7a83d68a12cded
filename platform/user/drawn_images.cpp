// The log of the bitmaps and icons drawn into windows, and the capacity limits of the
// list and combo boxes that tests set.
#include <map>

#include "platform/user/internal.h"

namespace standin::user {
namespace {

std::vector<DrawnImage> g_drawn;
std::map<HWND, int> g_capacity;
int g_defaultCapacity = -1;

}  // namespace

QEL_USER_TESTING_API std::vector<DrawnImage> DrawnImages() { return g_drawn; }
QEL_USER_TESTING_API void ClearDrawnImages() { g_drawn.clear(); }

QEL_USER_TESTING_API bool SetListCapacity(HWND control, int items) {
    if (Live(control) == nullptr) return false;
    g_capacity[control] = items;
    return true;
}

QEL_USER_TESTING_API void SetDefaultListCapacity(int items) { g_defaultCapacity = items; }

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

QEL_USER_API LONG TabbedTextOutW(HDC dc, int x, int y, LPCWSTR text, int chars, int /*stops*/, const INT* /*tabStops*/,
                                 int /*tabOrigin*/) {
    if (text == nullptr) return 0;
    if (chars < 0) chars = 0;
    SIZE size{};
    GetTextExtentPoint32W(dc, text, chars, &size);
    TextOutW(dc, x, y, text, chars);
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
}

QEL_USER_API DWORD GetTabbedTextExtentW(HDC dc, LPCWSTR text, int chars, int /*stops*/, const INT* /*tabStops*/) {
    if (text == nullptr || chars <= 0) return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc, text, chars, &size);
    return MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy));
}
