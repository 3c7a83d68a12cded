// The test and script control of the user-interface stand-in: views of the modals,
// pages and controls, and the actions of a person.
#include <algorithm>
#include <sstream>

#include "platform/base/paths.h"
#include "platform/user/internal.h"

namespace standin::user {
namespace {

// Reason for the last failed action, read through ActionError. A later success does not clear it:
// only ChoosePage, once it has found a sheet, and ResetUser do, so it means something only right
// after an action returned false.
std::string g_error;

// Stores the reason and returns false, so that a bool action can record its failure and leave in
// one statement.
bool Fail(const std::string& why) {
    g_error = why;
    return false;
}

std::string Utf8(const std::u16string& text) { return standin::Utf16ToUtf8(text); }

// The last entry of the modal stack is the one that takes input. With a message box opened over a
// dialog, the box is returned and the dialog below is out of reach until the box is gone. Null
// when nothing is open.
Modal* Innermost() {
    auto& stack = ModalStack();
    return stack.empty() ? nullptr : stack.back();
}

// The dialog the actions work on: the current page of a sheet, or the dialog itself.
Window* ActionDialog(std::string* why) {
    // Failures go to the caller's string and not to g_error, so that Controls can probe for a
    // dialog without disturbing the error of the last action.
    Modal* m = Innermost();
    if (m == nullptr) {
        *why = "no dialog or sheet is open";
        return nullptr;
    }
    if (m->kind == ModalKind::MessageBox) {
        *why = "a message box is waiting for its answer: " + Utf8(m->text);
        return nullptr;
    }
    if (m->kind == ModalKind::Sheet) {
        Sheet* sheet = SheetOfWindow(m->window);
        // Live turns the page handle into a window pointer, or null if there is no such window, so
        // a sheet without a current page ends as a failure here.
        Window* page = sheet != nullptr ? Live(SheetCurrentPage(sheet)) : nullptr;
        if (page == nullptr) *why = "the sheet shows no page";
        return page;
    }
    return m->window;
}

// A control of the action dialog that a person can reach.
Window* Reachable(int id, bool mustBeEnabled = true) {
    std::string why;
    Window* dialog = ActionDialog(&why);
    if (dialog == nullptr) {
        Fail(why);
        return nullptr;
    }
    // The page is searched before the sheet's own window, so a page control wins over a sheet
    // button with the same id.
    Window* c = Live(GetDlgItem(H(dialog), id));
    if (c == nullptr) {
        // A sheet's own buttons are reachable from its page.
        Modal* m = Innermost();
        if (m != nullptr && m->kind == ModalKind::Sheet) c = Live(GetDlgItem(H(m->window), id));
    }
    if (c == nullptr) {
        Fail("there is no control " + std::to_string(id));
        return nullptr;
    }
    if (!IsWindowVisible(H(c))) {
        Fail("control " + std::to_string(id) + " is hidden");
        return nullptr;
    }
    if (mustBeEnabled && !IsWindowEnabled(H(c))) {
        Fail("control " + std::to_string(id) + " is disabled");
        return nullptr;
    }
    return c;
}

// Window class names do not depend on case, so both sides are lowered before they are compared.
bool IsClass(Window* w, const char16_t* name) { return Lower(w->cls->name) == Lower(name); }

}  // namespace

QEL_USER_TESTING_API std::string ActionError() { return g_error; }

namespace {

// Builds a snapshot of one modal; null gives a default view, which is what ActiveModal returns
// when nothing is open.
ModalView ViewOf(const Modal* m) {
    ModalView v;
    if (m == nullptr) return v;
    v.kind = m->kind;
    v.window = H(m->window);
    if (m->window != nullptr) {
        v.templateId = m->window->templateId;
        v.caption = m->window->text;
    }
    // A message box keeps its caption in the modal itself, so this replaces whatever caption was
    // taken from a window above.
    if (m->kind == ModalKind::MessageBox) {
        v.caption = m->caption;
        v.text = m->text;
        v.type = m->type;
        v.owner = m->owner;
    }
    return v;
}

}  // namespace

QEL_USER_TESTING_API ModalView ActiveModal() { return ViewOf(Innermost()); }

QEL_USER_TESTING_API std::vector<ModalView> Modals() {
    std::vector<ModalView> out;
    for (const Modal* m : ModalStack()) out.push_back(ViewOf(m));
    return out;
}

QEL_USER_TESTING_API std::vector<PageView> Pages() {
    Sheet* sheet = ActiveSheet();
    return sheet != nullptr ? SheetPages(sheet) : std::vector<PageView>{};
}

QEL_USER_TESTING_API HWND CurrentPage() {
    Sheet* sheet = ActiveSheet();
    return sheet != nullptr ? SheetCurrentPage(sheet) : nullptr;
}

QEL_USER_TESTING_API bool SheetHasApply() {
    Sheet* sheet = ActiveSheet();
    return sheet != nullptr && SheetHasApplyButton(sheet);
}

// Lists the direct children of the given dialog. A null or dead handle falls back to the dialog
// the actions would work on; if there is none, as while a message box is open, the list is empty
// and g_error stays as it was.
QEL_USER_TESTING_API std::vector<ControlView> Controls(HWND dialog) {
    std::vector<ControlView> out;
    Window* d = Live(dialog);
    if (d == nullptr) {
        std::string why;
        d = ActionDialog(&why);
    }
    if (d == nullptr) return out;
    const HWND focus = GetFocus();
    for (Window* c : d->children) {
        ControlView v;
        v.id = c->id;
        v.className = c->cls->name;
        v.style = c->style;
        v.rect = c->rect;
        // Visible and enabled come from the control's own style bits, so the state of its parent
        // plays no part here, and hidden or disabled controls are listed too.
        v.visible = (c->style & WS_VISIBLE) != 0;
        v.enabled = !(c->style & WS_DISABLED);
        v.focused = H(c) == focus;
        const int length = static_cast<int>(SendMessageW(H(c), WM_GETTEXTLENGTH, 0, 0));
        // WM_GETTEXT counts the terminator in its buffer size. A length of 5 gives a buffer of 6
        // units, 6 is passed as the size, and the resize below cuts the string at the first null,
        // back to 5 or less.
        std::u16string text(static_cast<size_t>(length) + 1, u'\0');
        SendMessageW(H(c), WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        v.text = text;
        if (IsClass(c, u"Button")) v.check = static_cast<int>(SendMessageW(H(c), BM_GETCHECK, 0, 0));
        ListView(c, &v.selection, &v.items);
        ListExtras(c, &v.itemData, &v.topIndex);
        BarView(c, &v.position, &v.rangeMin, &v.rangeMax);
        v.buddy = UpDownBuddy(c);
        DWORD limit = 0;
        if (EditSelection(c, &v.selStart, &v.selEnd, &limit)) v.limit = static_cast<int>(limit);
        out.push_back(std::move(v));
    }
    return out;
}

// The first control with the id wins. If none has it, a default view comes back and no error is
// recorded.
QEL_USER_TESTING_API ControlView Control(int id, HWND dialog) {
    for (ControlView& v : Controls(dialog))
        if (v.id == id) return v;
    return ControlView{};
}

// Writes one line per control in child order, such as: 1001 Edit 'abc' enabled visible focus sel
// 0-3 limit 10. Text goes in as it is, without escaping quotes or line breaks.
QEL_USER_TESTING_API std::string DumpControls(HWND dialog) {
    std::ostringstream out;
    for (const ControlView& v : Controls(dialog)) {
        out << v.id << ' ' << Utf8(v.className) << " '" << Utf8(v.text) << "'";
        out << (v.enabled ? " enabled" : " disabled") << (v.visible ? " visible" : " hidden");
        if (v.focused) out << " focus";
        // The kind of a button is a number in the low style bits, not a set of flags, so it is
        // masked out and compared whole. Push buttons, group boxes and owner-drawn buttons have no
        // check state to print.
        const DWORD type = v.style & BS_TYPEMASK;
        if (Lower(v.className) == u"button" && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX &&
            type != BS_OWNERDRAW)
            out << (v.check == BST_CHECKED ? " checked" : v.check == BST_INDETERMINATE ? " indeterminate" : " unchecked");
        if (Lower(v.className) == u"edit") {
            out << " sel " << v.selStart << '-' << v.selEnd;
            if (v.limit != 0) out << " limit " << v.limit;
        }
        if (Lower(v.className) == u"combobox" || Lower(v.className) == u"listbox") {
            out << " choice " << v.selection << " of " << v.items.size();
        }
        if (Lower(v.className) == u"msctls_updown32" || Lower(v.className) == u"msctls_trackbar32")
            out << " pos " << v.position << " range " << v.rangeMin << ".." << v.rangeMax;
        out << '\n';
    }
    return out.str();
}

QEL_USER_TESTING_API bool ChoosePage(int templateId) {
    Modal* m = Innermost();
    if (m == nullptr || m->kind != ModalKind::Sheet) return Fail(m != nullptr && m->kind == ModalKind::MessageBox
                                                                     ? "a message box is waiting for its answer"
                                                                     : "no sheet is open");
    g_error.clear();
    Sheet* sheet = SheetOfWindow(m->window);
    std::string why;
    const bool ok = SheetChoosePage(sheet, templateId, &why);
    if (!ok) return Fail(why);
    return true;
}

QEL_USER_TESTING_API bool Click(int id) {
    Window* c = Reachable(id);
    if (c == nullptr) return false;
    // The handle is kept because the button-down message may destroy the window; after that the
    // pointer must not be used, while Live can still test the handle.
    const HWND h = H(c);
    SendMessageW(h, WM_LBUTTONDOWN, 0, 0);
    if (Live(h)) SendMessageW(h, WM_LBUTTONUP, 0, 0);
    return true;
}

QEL_USER_TESTING_API bool Check(int id, bool on) {
    Window* c = Reachable(id);
    if (c == nullptr) return false;
    if (!IsClass(c, u"Button")) return Fail("control " + std::to_string(id) + " is not a button");
    // Anything but BST_CHECKED counts as off, so asking for off on an indeterminate button sends
    // no click. Otherwise one click is sent, and the state it leads to is not read back.
    const bool checked = SendMessageW(H(c), BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked == on) return true;
    return Click(id);
}

QEL_USER_TESTING_API bool TypeInto(int id, const std::u16string& text) {
    Window* c = Reachable(id);
    if (c == nullptr) return false;
    const HWND h = H(c);
    // The click comes first so that the control can take the focus before the characters are sent.
    // Unlike SetText, nothing is selected, so the existing text is not replaced as a whole.
    SendMessageW(h, WM_LBUTTONDOWN, 0, 0);
    for (char16_t ch : text) {
        if (!Live(h)) break;
        // A key of the text goes to whichever window has the focus now.
        HWND target = GetFocus() != nullptr ? GetFocus() : h;
        SendMessageW(target, WM_CHAR, ch, 1);
    }
    return true;
}

QEL_USER_TESTING_API bool SetText(int id, const std::u16string& text) {
    Window* c = Reachable(id);
    if (c == nullptr) return false;
    const HWND h = H(c);
    SendMessageW(h, WM_LBUTTONDOWN, 0, 0);
    // The click itself may close the window. It was delivered, so the action still counts as done.
    if (!Live(h)) return true;
    // The range 0 to -1 selects the whole text, so the first character typed replaces the old
    // content.
    SendMessageW(h, EM_SETSEL, 0, -1);
    // With no character to overwrite the selection, a backspace has to delete it.
    if (text.empty()) {
        SendMessageW(h, WM_CHAR, VK_BACK, 1);
        return true;
    }
    for (char16_t ch : text) {
        if (!Live(h)) break;
        SendMessageW(GetFocus() != nullptr ? GetFocus() : h, WM_CHAR, ch, 1);
    }
    return true;
}

QEL_USER_TESTING_API bool ChooseItem(int id, int index) {
    Window* c = Reachable(id);
    if (c == nullptr) return false;
    if (!IsClass(c, u"ComboBox") && !IsClass(c, u"ListBox")) return Fail("control " + std::to_string(id) + " is no list");
    if (!ChooseListItem(c, index)) return Fail("control " + std::to_string(id) + " has no item " + std::to_string(index));
    return true;
}

// Needs an exact match, case included, and takes the first of equal items. The choice itself goes
// through ChooseItem, which checks the control again.
QEL_USER_TESTING_API bool ChooseItemText(int id, const std::u16string& text) {
    Window* c = Reachable(id);
    if (c == nullptr) return false;
    int selection = -1;
    std::vector<std::u16string> items;
    if (!ListView(c, &selection, &items)) return Fail("control " + std::to_string(id) + " is no list");
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return ChooseItem(id, static_cast<int>(i));
    return Fail("control " + std::to_string(id) + " has no item '" + Utf8(text) + "'");
}

QEL_USER_TESTING_API bool Spin(int id, int steps) {
    Window* c = Reachable(id);
    if (c == nullptr) return false;
    if (!IsClass(c, u"msctls_updown32")) return Fail("control " + std::to_string(id) + " is no up-down control");
    const HWND h = H(c);
    // The sign gives the direction and the size the count: -3 calls SpinOnce three times with
    // false, and 0 does nothing yet succeeds. Liveness is tested before each step, since a step
    // may lead to the window being destroyed.
    for (int i = 0; i < std::abs(steps) && Live(h); ++i) SpinOnce(c, steps > 0);
    return true;
}

QEL_USER_TESTING_API bool Focus(int id) {
    Window* c = Reachable(id);
    if (c == nullptr) return false;
    SetFocus(H(c));
    return true;
}

QEL_USER_TESTING_API bool PressKey(UINT virtualKey) {
    std::string why;
    if (ActionDialog(&why) == nullptr) return Fail(why);
    // The key has no control id to go by, so without a focused window there is nowhere to send it.
    if (GetFocus() == nullptr) return Fail("no control has the focus");
    DeliverKey(virtualKey);
    return true;
}

QEL_USER_TESTING_API bool AnswerMessageBox(int answer) {
    Modal* m = Innermost();
    if (m == nullptr || m->kind != ModalKind::MessageBox) return Fail("no message box is open");
    if (!IsAnswerOf(m->type, answer)) return Fail("the message box has no button " + std::to_string(answer));
    // Only records the answer in the modal, and only if the box's type offers that button; no
    // click message is sent.
    m->answer = answer;
    return true;
}

namespace {

// Looks for the button on the modal's own window and not on the current page, so a page control
// with the same id is never pressed in its place.
bool PressSheetOrDialogButton(int id, const char* name) {
    Modal* m = Innermost();
    if (m == nullptr) return Fail("no dialog or sheet is open");
    if (m->kind == ModalKind::MessageBox) return Fail("a message box is waiting for its answer");
    Window* button = Live(GetDlgItem(H(m->window), id));
    if (button == nullptr) return Fail(std::string("the ") + (m->kind == ModalKind::Sheet ? "sheet" : "dialog") + " has no " + name + " button");
    if (!IsWindowEnabled(H(button))) return Fail(std::string("the ") + name + " button is disabled");
    const HWND h = H(button);
    SendMessageW(h, WM_LBUTTONDOWN, 0, 0);
    if (Live(h)) SendMessageW(h, WM_LBUTTONUP, 0, 0);
    return true;
}

}  // namespace

QEL_USER_TESTING_API bool PressOk() { return PressSheetOrDialogButton(IDOK, "OK"); }
QEL_USER_TESTING_API bool PressCancel() { return PressSheetOrDialogButton(IDCANCEL, "Cancel"); }

QEL_USER_TESTING_API bool PressApply() {
    Modal* m = Innermost();
    // The shared helper would accept a plain dialog as well, so the sheet is required here first.
    if (m == nullptr || m->kind != ModalKind::Sheet) return Fail("no sheet is open");
    Window* apply = Live(GetDlgItem(H(m->window), IDC_APPLYNOW));
    if (apply == nullptr) return Fail("the sheet has no Apply button");
    // A person cannot press a disabled Apply; the sheet enables it on PSM_CHANGED.
    if (!IsWindowEnabled(H(apply))) return Fail("the Apply button is disabled");
    return PressSheetOrDialogButton(IDC_APPLYNOW, "Apply");
}

QEL_USER_TESTING_API Picture TakePicture(HWND window) {
    Window* w = Live(window);
    if (w == nullptr) {
        Modal* m = Innermost();
        // With a message box innermost, the stack is walked from the top down to the nearest modal
        // that has a window, so the picture shows what lies beneath the box. If there is none, an
        // empty Picture is returned.
        if (m != nullptr && m->kind == ModalKind::MessageBox) {
            for (auto it = ModalStack().rbegin(); it != ModalStack().rend(); ++it)
                if ((*it)->window != nullptr) { w = (*it)->window; break; }
        } else if (m != nullptr) {
            w = m->window;
        }
    }
    if (w == nullptr) return Picture{};
    return PictureOf(w);
}

QEL_USER_TESTING_API long LiveGdiObjects() { return LiveGdiCount(); }

QEL_USER_TESTING_API void ResetUser() {
    ResetWindows();
    ResetPages();
    ResetMessages();
    ResetRecords();
    SetDefaultListCapacity(-1);
    ResetDisplayFonts();
    // Without this, ActionError would still report a failure from before the reset.
    g_error.clear();
}

}  // namespace standin::user
