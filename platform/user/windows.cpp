// Windows: classes, creation and destruction, the long slots, show, enable, move,
// focus, text, and the checked handles behind HWND.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/user/internal.h"

namespace standin::user {
namespace {

// A function-local static is built on first use, so code that runs during static initialization
// can already reach the set. CreateWindowInternal adds a window and DestroyTree takes it out; in
// between, the handle counts as valid.
std::set<Window*>& LiveSet() {
    static std::set<Window*> live;
    return live;
}

// Each class is held through unique_ptr because windows keep a raw cls pointer. The vector may
// grow or shift when RegisterClassW inserts at its front, but the WindowClass objects stay at
// their addresses.
std::vector<std::unique_ptr<WindowClass>>& Classes() {
    static std::vector<std::unique_ptr<WindowClass>> classes;
    return classes;
}

// Shared by built-in and caller classes, so an atom handed out from here is unique until the
// counter wraps.
ATOM g_nextAtom = 0xC000;
// These three are kept as handles, not Window pointers. DestroyTree clears them when their window
// goes, and GetFocus and GetActiveWindow still pass theirs through Live before returning it.
HWND g_focus = nullptr;
HWND g_active = nullptr;
HWND g_capture = nullptr;

// Looks a class up by atom or by name, ignoring ASCII case. The first match wins, which is why the
// order of Classes() matters. Returns null for a null name or an unknown class and leaves the
// error code to the caller.
WindowClass* FindClass(LPCWSTR name) {
    RegisterBuiltInClasses();
    if (name == nullptr) return nullptr;
    // A pointer value that fits in 16 bits is an atom, not an address. This test must come before
    // Lower, which would read through the pointer.
    if (IS_INTRESOURCE(name)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& c : Classes())
            if (c->atom == atom) return c.get();
        return nullptr;
    }
    const std::u16string wanted = Lower(name);
    for (auto& c : Classes())
        if (Lower(c->name) == wanted) return c.get();
    return nullptr;
}

// The default procedure of the dialog class is DefDlgProcW; a plain top-level window
// of our own uses DefWindowProcW.
LRESULT DialogClassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefDlgProcW(w, m, wp, lp); }

}  // namespace

// Folds A to Z and leaves other characters alone, so the result does not depend on the locale:
// "ComboBox" becomes "combobox", while an accented capital stays as it is.
std::u16string Lower(const std::u16string& text) {
    std::u16string out = text;
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

// Turns a handle into its Window, or null when the handle is null or no longer known. Callers
// repeat this check after sending a message, because a window procedure may destroy the very
// window being worked on.
Window* Live(HWND window) {
    if (window == nullptr) return nullptr;
    auto* w = static_cast<Window*>(window);
    // The set is searched by pointer value first. Only a pointer found there is dereferenced for
    // the magic number, so a handle to a deleted window is rejected without reading freed memory.
    if (LiveSet().count(w) == 0 || w->magic != 0x574E4457) return nullptr;
    return w;
}

// Climbs parent links and does not follow owner, so an owned dialog is its own top level. Null in
// gives null out.
Window* TopLevel(Window* w) {
    while (w != nullptr && w->parent != nullptr) w = w->parent;
    return w;
}

// Sums the offsets of w and its ancestors but leaves out the top-level window's own position. A
// control at (10, 20) in a panel at (5, 7) yields (15, 27), wherever the top-level window stands.
// For a top-level window the result is (0, 0).
POINT OriginInTop(Window* w) {
    POINT p{0, 0};
    while (w != nullptr && w->parent != nullptr) {
        p.x += w->rect.left;
        p.y += w->rect.top;
        w = w->parent;
    }
    return p;
}

// Windows have no frame here, so the client area is the whole rectangle moved to the origin: {10,
// 20, 110, 50} gives {0, 0, 100, 30}.
RECT ClientRectOf(Window* w) { return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

// Packs the control id into the low word and the code into the high word: id 100 with code 0x0300
// arrives as 0x03000064. The parent's handler runs before this returns and may destroy the
// control, so a caller that goes on using it has to check Live again.
void NotifyParent(Window* control, WORD code) {
    if (control->parent == nullptr) return;
    SendMessageW(H(control->parent), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->id), code),
                 reinterpret_cast<LPARAM>(H(control)));
}

// Appends at the back, so a caller's class of the same name, inserted at the front, is found
// first. The builtIn flag keeps UnregisterClassW from removing the class and RegisterClassW from
// treating it as a duplicate.
void RegisterBuiltIn(const char16_t* name, WNDPROC proc, int extra) {
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->atom = g_nextAtom++;
    c->wc.lpfnWndProc = proc;
    c->wc.cbWndExtra = extra;
    c->wc.lpszClassName = nullptr;
    c->builtIn = true;
    Classes().push_back(std::move(c));
}

// FindClass and RegisterClassW both call this on entry, so the built-in classes exist before the
// first lookup or registration. The flag turns later calls into a quick return.
void RegisterBuiltInClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterBuiltIn(u"Button", ButtonProc);
    RegisterBuiltIn(u"Edit", EditProc);
    RegisterBuiltIn(u"Static", StaticProc);
    RegisterBuiltIn(u"ListBox", ListBoxProc);
    RegisterBuiltIn(u"ComboBox", ComboBoxProc);
    RegisterBuiltIn(u"msctls_updown32", UpDownProc);
    RegisterBuiltIn(u"msctls_trackbar32", TrackBarProc);
    RegisterBuiltIn(u"SysTabControl32", TabProc);
    RegisterBuiltIn(u"#32770", DialogClassProc, DLGWINDOWEXTRA);
    // Relies on the dialog class being the last one appended. Its counter value is replaced by the
    // fixed atom, so a lookup by 0x8002 finds it.
    Classes().back()->atom = 0x8002;  // WC_DIALOG
}

// Destroys what is left and clears focus, activation and capture, so state does not carry over.
// Children go with their top-level windows; registered classes stay.
void ResetWindows() {
    // The top-level windows are copied out first, because DestroyWindow erases from LiveSet and
    // would invalidate an iterator over it. Destroying an owner also destroys the windows it owns,
    // hence the Live test before each call.
    std::vector<Window*> tops;
    for (Window* w : LiveSet())
        if (w->parent == nullptr) tops.push_back(w);
    for (Window* w : tops)
        if (Live(H(w))) DestroyWindow(H(w));
    g_focus = g_active = g_capture = nullptr;
}

// Counts child windows as well as top-level ones.
QEL_USER_TESTING_API long LiveWindows() { return static_cast<long>(LiveSet().size()); }

// Lists the live windows for the test views.
std::vector<Window*> LiveWindowList() { return {LiveSet().begin(), LiveSet().end()}; }

// Creation: the window joins its parent's children, gets WM_NCCREATE and WM_CREATE,
// and is shown when its style says so.
HWND CreateWindowInternal(DWORD exStyle, WindowClass* cls, LPCWSTR text, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    Window* parentWindow = Live(parent);
    // A null parent is allowed, but a non-null one that is no longer live is an error, not a
    // request for a top-level window.
    if (parent != nullptr && parentWindow == nullptr) {
        SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
        return nullptr;
    }
    if ((style & WS_CHILD) && parentWindow == nullptr) {
        SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }
    // Lets a test make creation fail. It sits before the allocation, so a simulated failure leaves
    // nothing to undo.
    if (standin::ShouldFail(standin::Service::CreateWindow)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* w = new Window;
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    // The window starts hidden even when WS_VISIBLE was asked for. ShowWindow returns early if the
    // state already matches, so keeping the bit here would suppress the WM_SHOWWINDOW sent at the
    // end of creation.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    // For a child the menu argument carries the control id. Any other window has no parent, and
    // the one passed in becomes its owner, raised to its top level: a dialog created over a button
    // is owned by the button's main window.
    if (style & WS_CHILD) {
        w->parent = parentWindow;
        w->id = static_cast<int>(reinterpret_cast<INT_PTR>(menuOrId));
    } else {
        w->owner = parentWindow != nullptr ? TopLevel(parentWindow) : nullptr;
    }
    // With all four values at CW_USEDEFAULT the rectangle becomes {0, 0, 400, 300}. The
    // replacement has to happen before the rectangle and the CREATESTRUCTW are built, since both
    // use the resolved numbers.
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = 400;
    if (height == CW_USEDEFAULT) height = 300;
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->instance = instance;
    if (text != nullptr && !IS_INTRESOURCE(text)) w->text = text;
    // The extra bytes start at zero and their size is fixed here; GetWindowLongPtrW and
    // SetWindowLongPtrW check their offsets against it.
    w->extra.assign(static_cast<size_t>(std::max(cls->wc.cbWndExtra, 0)), 0);
    // Must precede the creation messages: until the window is in the set, Live rejects its handle
    // and calls such as SetWindowLongPtrW from WM_NCCREATE would fail.
    LiveSet().insert(w);
    if (w->parent != nullptr) w->parent->children.push_back(w);
    if (w->parent == nullptr) w->surface = NewSurface(width, height);

    // Carries the style as the caller gave it, WS_VISIBLE included, although w->style lacks that
    // bit at this point. Note the field order: height before width and y before x.
    CREATESTRUCTW cs{param, instance, menuOrId, parent, height, width, y, x, static_cast<LONG>(style),
                     text, cls->name.c_str(), exStyle};
    // Creation is refused by a zero result from WM_NCCREATE or by -1 from WM_CREATE. The Live test
    // between them skips WM_CREATE if the first handler destroyed the window, and the one below
    // avoids destroying it twice.
    if (!SendMessageW(H(w), WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        (Live(H(w)) && SendMessageW(H(w), WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)) {
        if (Live(H(w))) DestroyWindow(H(w));
        // Set after DestroyWindow, so that whatever the teardown handlers did to the error code
        // does not reach the caller.
        SetLastError(1400);
        return nullptr;
    }
    // Covers a handler that reported success but destroyed the window on the way.
    if (!Live(H(w))) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(H(w), SW_SHOWNORMAL);
    return H(w);
}

// Ends a window and its children: WM_DESTROY from the parent down, WM_NCDESTROY from
// the children up, then the handle is gone.
void DestroyTree(Window* w) {
    // A handler that calls DestroyWindow on this window again gets TRUE at once instead of
    // starting a second teardown.
    w->destroying = true;
    // IsChild climbs parent links and needs both windows live, so the focus is checked before any
    // part of the tree is removed. The focus is dropped here without a WM_KILLFOCUS.
    if (H(w) == g_focus || IsChild(H(w), g_focus)) g_focus = nullptr;
    if (H(w) == g_capture) g_capture = nullptr;
    SendMessageW(H(w), WM_DESTROY, 0, 0);
    // A copy, because each child removes itself from w->children as it is destroyed. The Live test
    // skips children that a sibling's handler already destroyed.
    std::vector<Window*> children = w->children;
    for (Window* c : children)
        if (Live(H(c))) DestroyTree(c);
    SendMessageW(H(w), WM_NCDESTROY, 0, 0);
    // Unlinking comes after the last message, so a WM_NCDESTROY handler can still reach the
    // parent.
    if (w->parent != nullptr) {
        auto& siblings = w->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    }
    if (w->ownsDialogFont && w->dialogFont != nullptr) DeleteObject(w->dialogFont);
    if (H(w) == g_active) g_active = nullptr;
    // The set entry goes before the memory does; from here on Live answers null for the handle.
    LiveSet().erase(w);
    w->magic = 0;
    delete w;
}

}  // namespace standin::user

using namespace standin::user;

// Copies the caller's description into a new class and returns its atom, or 0 with an error code.
// A name, window procedure and non-null description are required.
QEL_USER_API ATOM RegisterClassW(const WNDCLASSW* wc) {
    RegisterBuiltInClasses();
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IS_INTRESOURCE(wc->lpszClassName)) {
        const std::u16string wanted = Lower(wc->lpszClassName);
        // Built-in classes are passed over, so a caller may register its own "Edit" once; a second
        // "edit" fails, because names are compared without case.
        for (auto& c : Classes())
            if (!c->builtIn && Lower(c->name) == wanted) {
                SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
                return 0;
            }
    }
    auto c = std::make_unique<WindowClass>();
    c->name = IS_INTRESOURCE(wc->lpszClassName) ? u"" : wc->lpszClassName;
    c->atom = g_nextAtom++;
    c->wc = *wc;
    // The caller's strings need not outlive the call, so their pointers are not kept. The name
    // lives on in c->name, and GetClassInfoW reports null for both fields.
    c->wc.lpszClassName = nullptr;
    c->wc.lpszMenuName = nullptr;
    // Read before the move below, which leaves c empty.
    const ATOM atom = c->atom;
    // A class of the caller's replaces a built-in one of the same name while it exists.
    Classes().insert(Classes().begin(), std::move(c));
    return atom;
}

// Removes the class that a lookup finds first. If it was hiding a built-in class of the same name,
// the built-in one is found again afterwards.
QEL_USER_API BOOL UnregisterClassW(LPCWSTR name, HINSTANCE /*instance*/) {
    WindowClass* cls = FindClass(name);
    if (cls == nullptr || cls->builtIn) {
        SetLastError(1411);  // ERROR_CLASS_DOES_NOT_EXIST
        return FALSE;
    }
    // Live windows point at their class without owning it, so removing a class still in use would
    // leave those pointers dangling.
    for (Window* w : LiveSet())
        if (w->cls == cls) {
            SetLastError(1412);  // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
    auto& all = Classes();
    all.erase(std::remove_if(all.begin(), all.end(), [&](auto& c) { return c.get() == cls; }), all.end());
    return TRUE;
}

QEL_USER_API BOOL GetClassInfoW(HINSTANCE /*instance*/, LPCWSTR name, WNDCLASSW* wc) {
    WindowClass* cls = FindClass(name);
    if (cls == nullptr || wc == nullptr) {
        SetLastError(1411);
        return FALSE;
    }
    *wc = cls->wc;
    return TRUE;
}

// Returns the name in its registered spelling, cut to fit and terminated. With room for 4
// characters, "Button" becomes "But" and the result is 3.
QEL_USER_API int GetClassNameW(HWND window, LPWSTR name, int chars) {
    Window* w = Live(window);
    if (w == nullptr || name == nullptr || chars <= 0) return 0;
    const std::u16string& n = w->cls->name;
    const int copied = std::min(static_cast<int>(n.size()), chars - 1);
    n.copy(name, static_cast<size_t>(copied));
    name[copied] = 0;
    return copied;
}

QEL_USER_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                                  LPVOID param) {
    WindowClass* cls = FindClass(className);
    if (cls == nullptr) {
        SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    return CreateWindowInternal(exStyle, cls, text, style, x, y, width, height, parent, menuOrId, instance, param);
}

// Order matters: owned windows first, then hiding, then timers and queued messages, and last
// DestroyTree, which frees the window. The calls before DestroyTree take the handle and need it
// valid. A window already being destroyed counts as success.
QEL_USER_API BOOL DestroyWindow(HWND window) {
    Window* w = Live(window);
    if (w == nullptr) {
        SetLastError(1400);
        return FALSE;
    }
    if (w->destroying) return TRUE;
    // Windows owned by this one go first.
    std::vector<Window*> owned;
    // Gathered before destroying any, since each destruction changes LiveSet. One owned window's
    // handlers may end another, so each is checked again below.
    for (Window* other : LiveSet())
        if (other->owner == w) owned.push_back(other);
    for (Window* o : owned)
        if (Live(H(o))) DestroyWindow(H(o));
    // The handlers of the owned windows may have destroyed this one too; w must not be touched
    // then.
    if (!Live(window)) return TRUE;
    if (w->style & WS_VISIBLE) ShowWindow(window, SW_HIDE);
    KillTimersOf(window);
    RemovePostedFor(window);
    DestroyTree(w);
    return TRUE;
}

QEL_USER_API BOOL IsWindow(HWND window) { return Live(window) != nullptr; }

// True at any depth, not just for direct children. A window is not its own child, and owner links
// do not count.
QEL_USER_API BOOL IsChild(HWND parent, HWND window) {
    Window* w = Live(window);
    Window* p = Live(parent);
    if (w == nullptr || p == nullptr) return FALSE;
    for (Window* up = w->parent; up != nullptr; up = up->parent)
        if (up == p) return TRUE;
    return FALSE;
}

// A top-level window reports its owner, so a non-null result does not prove that the window is a
// child.
QEL_USER_API HWND GetParent(HWND window) {
    Window* w = Live(window);
    if (w == nullptr) return nullptr;
    return H(w->parent != nullptr ? w->parent : w->owner);
}

QEL_USER_API HWND GetWindow(HWND window, UINT relation) {
    Window* w = Live(window);
    if (w == nullptr) return nullptr;
    // The child and owner relations come first because they apply to top-level windows too. The
    // remaining ones need the parent's child list, which is kept in creation order.
    if (relation == GW_CHILD) return w->children.empty() ? nullptr : H(w->children.front());
    if (relation == GW_OWNER) return H(w->owner);
    if (w->parent == nullptr) return nullptr;
    auto& siblings = w->parent->children;
    auto at = std::find(siblings.begin(), siblings.end(), w);
    switch (relation) {
    case GW_HWNDFIRST: return H(siblings.front());
    case GW_HWNDLAST: return H(siblings.back());
    case GW_HWNDNEXT: return at + 1 == siblings.end() ? nullptr : H(*(at + 1));
    case GW_HWNDPREV: return at == siblings.begin() ? nullptr : H(*(at - 1));
    default: return nullptr;
    }
}

// The address of a static variable gives a constant non-null handle that matches no Window. Live
// does not find it, so IsWindow returns FALSE for it.
QEL_USER_API HWND GetDesktopWindow() {
    static int desktop;
    return &desktop;
}

// Returns whether the window was visible before, not whether the call worked. Commands other than
// SW_HIDE are treated alike, as showing.
QEL_USER_API BOOL ShowWindow(HWND window, int command) {
    Window* w = Live(window);
    if (w == nullptr) return FALSE;
    const bool was = (w->style & WS_VISIBLE) != 0;
    const bool show = command != SW_HIDE;
    if (was == show) return was;
    SendMessageW(window, WM_SHOWWINDOW, show, 0);
    // A WM_SHOWWINDOW handler may have destroyed the window, so the style is not touched before
    // this check.
    if (!Live(window)) return was;
    if (show) w->style |= WS_VISIBLE; else w->style &= ~WS_VISIBLE;
    // Hiding the focus window moves the focus away from it, as on Windows.
    if (!show && (window == g_focus || IsChild(window, g_focus))) {
        HWND parent = H(w->parent);
        if (parent != nullptr) SetFocus(parent);
        else g_focus = nullptr;
    }
    // Hiding a child uncovers part of its parent, so the parent is the one marked for repainting.
    InvalidateRect(w->parent != nullptr ? H(w->parent) : window, nullptr, TRUE);
    return was;
}

// Needs the style bit on the window and on each ancestor: a visible button in a hidden panel gives
// FALSE. The last line handles a dead handle, for which the loop does not run.
QEL_USER_API BOOL IsWindowVisible(HWND window) {
    for (Window* w = Live(window); w != nullptr; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return Live(window) != nullptr;
}

// Returns whether the window was disabled before, not success. When the state already matches, no
// message is sent.
QEL_USER_API BOOL EnableWindow(HWND window, BOOL enable) {
    Window* w = Live(window);
    if (w == nullptr) return FALSE;
    const bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) w->style &= ~WS_DISABLED; else w->style |= WS_DISABLED;
    // A window that is disabled while it has the focus loses it (to nobody).
    if (!enable && window == g_focus) {
        SendMessageW(window, WM_KILLFOCUS, 0, 0);
        g_focus = nullptr;
    }
    SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    InvalidateRect(window, nullptr, TRUE);
    return wasDisabled;
}

QEL_USER_API BOOL IsWindowEnabled(HWND window) {
    Window* w = Live(window);
    return w != nullptr && !(w->style & WS_DISABLED);
}

// Works out the new rectangle first, stores it, and then sends messages for what really changed.
// Moving {10, 20, 110, 70} to (30, 40) with SWP_NOSIZE gives {30, 40, 130, 90} and sends WM_MOVE
// but no WM_SIZE. The z-order argument is ignored.
QEL_USER_API BOOL SetWindowPos(HWND window, HWND /*after*/, int x, int y, int width, int height, UINT flags) {
    Window* w = Live(window);
    if (w == nullptr) return FALSE;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        const int cx = r.right - r.left, cy = r.bottom - r.top;
        r = RECT{x, y, x + cx, y + cy};
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(width, 0);
        r.bottom = r.top + std::max(height, 0);
    }
    const bool moved = r.left != w->rect.left || r.top != w->rect.top;
    const bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
                       (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    if (w->parent != nullptr && !(flags & SWP_NOREDRAW)) InvalidateRect(H(w->parent), nullptr, TRUE);
    // Stored before the surface is resized and before any message, so handlers that ask for the
    // rectangle see the new one.
    w->rect = r;
    // Top-level windows own the pixels and children draw into them, so a child's resize needs no
    // new surface.
    if (w->parent == nullptr && sized) ResizeSurface(w);
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
    // Coordinates are cut to 16 bits: a left edge of -5 travels as 0xFFFB, so a receiver has to
    // sign-extend the word.
    if (moved) SendMessageW(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(r.left), static_cast<WORD>(r.top)));
    if (sized)
        SendMessageW(window, WM_SIZE, 0,
                     MAKELPARAM(static_cast<WORD>(r.right - r.left), static_cast<WORD>(r.bottom - r.top)));
    if (!(flags & SWP_NOREDRAW)) InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

QEL_USER_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

// Adds the top-level position to the offset within it. With the top level at (100, 200) and a 50
// by 20 control at offset (15, 27), the result is {115, 227, 165, 247}.
QEL_USER_API BOOL GetWindowRect(HWND window, RECT* rect) {
    Window* w = Live(window);
    if (w == nullptr || rect == nullptr) return FALSE;
    Window* top = TopLevel(w);
    const POINT o = OriginInTop(w);
    const int cx = w->rect.right - w->rect.left, cy = w->rect.bottom - w->rect.top;
    *rect = RECT{top->rect.left + o.x, top->rect.top + o.y, top->rect.left + o.x + cx, top->rect.top + o.y + cy};
    return TRUE;
}

QEL_USER_API BOOL GetClientRect(HWND window, RECT* rect) {
    Window* w = Live(window);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = ClientRectOf(w);
    return TRUE;
}

// GetWindowRect serves as the client origin because windows have no frame. A frame added to the
// model would have to be allowed for here, in ScreenToClient and in MapWindowPoints.
QEL_USER_API BOOL ClientToScreen(HWND window, POINT* point) {
    RECT r;
    if (point == nullptr || !GetWindowRect(window, &r)) return FALSE;
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}

QEL_USER_API BOOL ScreenToClient(HWND window, POINT* point) {
    RECT r;
    if (point == nullptr || !GetWindowRect(window, &r)) return FALSE;
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

// A null window stands for the screen, with origin (0, 0). Mapping from a window at x 100 to one
// at x 30 adds 70 to each x. The shift is also returned, x in the low word and y in the high word.
QEL_USER_API int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
    if (from != nullptr) GetWindowRect(from, &a);
    if (to != nullptr) GetWindowRect(to, &b);
    const int dx = a.left - b.left, dy = a.top - b.top;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Named slots have negative indexes; from 0 upward the index is a byte offset into the extra
// bytes. Zero is also a legitimate stored value, so the result alone does not tell failure from
// success.
QEL_USER_API LONG_PTR GetWindowLongPtrW(HWND window, int index) {
    Window* w = Live(window);
    if (w == nullptr) {
        SetLastError(1400);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(GetParent(window));
    case GWLP_ID: return w->id;
    // The cast through LONG sign-extends, so a style with the top bit set, such as WS_POPUP, comes
    // back negative where LONG_PTR is 64 bits wide.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default: break;
    }
    // The whole value has to fit: with 16 extra bytes and an eight-byte LONG_PTR, offset 8 is the
    // last one accepted. Negative indexes are rejected before the cast to size_t could make them
    // huge.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
        SetLastError(1413);  // ERROR_INVALID_INDEX
        return 0;
    }
    LONG_PTR value;
    // memcpy is used since an offset need not be aligned for a LONG_PTR.
    std::memcpy(&value, w->extra.data() + index, sizeof value);
    return value;
}

QEL_USER_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
    Window* w = Live(window);
    if (w == nullptr) {
        SetLastError(1400);
        return 0;
    }
    // The old value is read through the getter before anything is written, so both functions agree
    // on what a slot holds.
    const LONG_PTR old = GetWindowLongPtrW(window, index);
    switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWLP_ID: w->id = static_cast<int>(value); return old;
    // The style is replaced as a whole without WM_SHOWWINDOW or WM_ENABLE. Callers have to pass
    // the old bits they want to keep; use ShowWindow or EnableWindow where the messages matter.
    case GWL_STYLE: w->style = static_cast<DWORD>(value); InvalidateRect(window, nullptr, TRUE); return old;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); return old;
    case GWLP_USERDATA: w->userData = value; return old;
    // The parent cannot be changed through this slot; the call just reports it.
    case GWLP_HWNDPARENT: return old;
    default: break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
        SetLastError(1413);
        return 0;
    }
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
}

// Cuts the value to 32 bits, so pointers need the LongPtr form.
QEL_USER_API LONG GetWindowLongW(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrW(window, index)); }
QEL_USER_API LONG SetWindowLongW(HWND window, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

// The text goes through WM_SETTEXT, so a control's procedure can react to it. Null is sent as an
// empty string, and handlers get a valid pointer.
QEL_USER_API BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (Live(window) == nullptr) return FALSE;
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : u"")) ? TRUE : FALSE;
}

QEL_USER_API int GetWindowTextW(HWND window, LPWSTR text, int chars) {
    if (Live(window) == nullptr || text == nullptr || chars <= 0) return 0;
    return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(chars), reinterpret_cast<LPARAM>(text)));
}

QEL_USER_API int GetWindowTextLengthW(HWND window) {
    if (Live(window) == nullptr) return 0;
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

// The focus moves: WM_KILLFOCUS to the old window (which sends its own notification,
// EN_KILLFOCUS for an edit), then WM_SETFOCUS to the new one.
QEL_USER_API HWND SetFocus(HWND window) {
    // A focus handle that is no longer live counts as no focus, so it gets no message and is not
    // returned.
    const HWND previous = Live(g_focus) ? g_focus : nullptr;
    if (window == nullptr) {
        g_focus = nullptr;
        if (previous != nullptr) SendMessageW(previous, WM_KILLFOCUS, 0, 0);
        return previous;
    }
    Window* w = Live(window);
    if (w == nullptr) {
        SetLastError(1400);
        return nullptr;
    }
    // Setting the focus where it already is sends no messages, so handlers that set it again do
    // not loop.
    if (window == previous) return previous;
    Window* top = TopLevel(w);
    if (H(top) != g_active) g_active = H(top);
    // Changed before WM_KILLFOCUS is sent, so GetFocus already names the new window inside that
    // handler, and a SetFocus made there is not overwritten afterwards.
    g_focus = window;
    if (previous != nullptr) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    // The old window may have moved the focus in its WM_KILLFOCUS; the last word counts.
    if (g_focus == window && Live(window)) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

QEL_USER_API HWND GetFocus() { return Live(g_focus) ? g_focus : nullptr; }
QEL_USER_API HWND GetActiveWindow() { return Live(g_active) ? g_active : nullptr; }
QEL_USER_API HWND SetActiveWindow(HWND window) {
    const HWND previous = GetActiveWindow();
    // Activation belongs to top-level windows, so a child's handle activates the window it sits
    // in. A dead handle leaves the active window as it was.
    if (Live(window)) g_active = H(TopLevel(Live(window)));
    return previous;
}
QEL_USER_API HWND SetCapture(HWND window) {
    const HWND previous = g_capture;
    g_capture = Live(window) ? window : nullptr;
    return previous;
}
QEL_USER_API BOOL ReleaseCapture() {
    g_capture = nullptr;
    return TRUE;
}

// Every key reads as up and untoggled.
QEL_USER_API SHORT GetKeyState(int /*key*/) { return 0; }

// Invalidation is one flag for the whole window; the rectangle is ignored. Nothing is painted
// here, so repeated calls before a paint cost no extra work.
QEL_USER_API BOOL InvalidateRect(HWND window, const RECT* /*rect*/, BOOL /*erase*/) {
    Window* w = Live(window);
    if (w == nullptr) return FALSE;
    w->invalid = true;
    return TRUE;
}

QEL_USER_API BOOL ValidateRect(HWND window, const RECT* /*rect*/) {
    Window* w = Live(window);
    if (w == nullptr) return FALSE;
    w->invalid = false;
    return TRUE;
}

QEL_USER_API BOOL UpdateWindow(HWND window) {
    Window* w = Live(window);
    if (w == nullptr) return FALSE;
    PaintTree(w);
    return TRUE;
}

// Invalidation has to come first, so that the immediate update sees the window as needing paint.
QEL_USER_API BOOL RedrawWindow(HWND window, const RECT* rect, HRGN /*region*/, UINT flags) {
    if (flags & RDW_INVALIDATE) InvalidateRect(window, rect, flags & RDW_ERASE);
    if (flags & RDW_UPDATENOW) UpdateWindow(window);
    return Live(window) != nullptr;
}

// Fixed numbers make layouts independent of the real display. An index not listed gives 0.
QEL_USER_API int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}
