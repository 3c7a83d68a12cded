// Dialogs: the extended template parser, creation in the documented order, the
// default dialog procedure, modal loops, the dialog manager's keys, and the item calls.
#include <algorithm>
#include <cstring>

#include "platform/base/resources.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/user/internal.h"

namespace standin::user {
namespace {

// Reads the little-endian fields of a template within its size.
struct Reader {
    const BYTE* bytes;
    size_t size;
    size_t at = 0;
    // Once false it stays false: a read past the end returns 0 and leaves the position alone, so
    // the parser can read many fields and test this once.
    bool ok = true;
    WORD Word() {
        if (at + 2 > size) { ok = false; return 0; }
        WORD v = static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        return v;
    }
    DWORD Dword() {
        // The low word is read in its own statement because the order of two reads inside one
        // expression is not fixed, and each read moves the position.
        const DWORD low = Word();
        return low | (static_cast<DWORD>(Word()) << 16);
    }
    SHORT Short() { return static_cast<SHORT>(Word()); }
    std::u16string String() {
        std::u16string s;
        for (;;) {
            const WORD c = Word();
            if (!ok || c == 0) break;
            s.push_back(static_cast<char16_t>(c));
        }
        return s;
    }
    // sz_Or_Ord: 0 none, 0xFFFF then an ordinal, else a string.
    std::u16string StringOrOrdinal(WORD* ordinal) {
        *ordinal = 0;
        if (at + 2 > size) { ok = false; return {}; }
        // The first word is only peeked at, because for a plain string it is already the first
        // character and String must read it again. The bytes FF FF 80 00 give ordinal 0x80 and an
        // empty string.
        const WORD first = static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
        if (first == 0) { at += 2; return {}; }
        if (first == 0xFFFF) { at += 2; *ordinal = Word(); return {}; }
        return String();
    }
    // Rounds up relative to the start of the template: 30 becomes 32 and 32 stays. The result may
    // pass the end, which the next Word call then reports.
    void Align4() { at = (at + 3) & ~static_cast<size_t>(3); }
};

// Maps the predefined class ordinals of dialog templates to class names. Null for any other value
// makes ParseDialogTemplate reject the whole template.
const char16_t* OrdinalClass(WORD ordinal) {
    switch (ordinal) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return nullptr;
    }
}

// Searches direct children only and takes the first match, so the controls of a nested dialog are
// not found through the outer one.
Window* ControlOf(HWND dialog, int id) {
    Window* d = Live(dialog);
    if (d == nullptr) return nullptr;
    for (Window* c : d->children)
        if (c->id == id) return c;
    return nullptr;
}

bool IsTabStop(Window* c) {
    return (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

LRESULT DlgCode(Window* c) { return SendMessageW(H(c), WM_GETDLGCODE, 0, 0); }

// The push button that Enter presses: the focused push button, else the default one.
int DefaultButtonId(Window* dialog) {
    // Asked by message, so a dialog procedure can give its own answer; the low word counts only
    // when the high word is DC_HASDEFID. A focused push button is dealt with in DeliverKey, not
    // here.
    const LRESULT def = SendMessageW(H(dialog), DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID) return LOWORD(def);
    return IDOK;
}

// The top-level dialog of a nested one (a property page's sheet).
Window* OuterDialog(Window* w) {
    // Keeps climbing after the first match, so the outermost dialog wins, whereas DialogOf stops
    // at the nearest one.
    Window* found = nullptr;
    for (; w != nullptr; w = w->parent)
        if (w->isDialog) found = w;
    return found;
}

// Sets the focus the way the dialog manager does: an edit gets all its text selected.
void DialogFocus(HWND control) {
    SetFocus(control);
    // Looked up again after SetFocus, since the focus messages may have destroyed the control.
    Window* c = Live(control);
    if (c != nullptr && (DlgCode(c) & DLGC_HASSETSEL)) SendMessageW(control, EM_SETSEL, 0, -1);
}

// Flattens visible child dialogs recursively: the children A, page(X, Y), B give A, X, Y, B.
// Controls that cannot take the focus stay in the list, so callers filter with IsTabStop; a hidden
// child dialog stays as a single entry, which that test rejects.
std::vector<Window*> TabOrder(Window* dialog) {
    std::vector<Window*> out;
    for (Window* c : dialog->children) {
        if (c->isDialog && (c->style & WS_VISIBLE)) {
            // A child dialog's controls (a property page) join the Tab order in its place.
            auto inner = TabOrder(c);
            out.insert(out.end(), inner.begin(), inner.end());
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// Reads the header, the optional font and then the items in file order, as each field starts where
// the last one ended. On false, *out may be partly filled and must not be used.
bool ParseDialogTemplate(const BYTE* bytes, size_t size, ParsedTemplate* out) {
    if (bytes == nullptr || out == nullptr) return false;
    Reader r{bytes, size};
    *out = ParsedTemplate{};
    if (r.Word() != 1 || r.Word() != 0xFFFF) return false;  // only the extended layout
    out->helpId = r.Dword();
    out->exStyle = r.Dword();
    out->style = r.Dword();
    const WORD count = r.Word();
    out->x = r.Short();
    out->y = r.Short();
    out->cx = r.Short();
    out->cy = r.Short();
    WORD ordinal = 0;
    out->menu = r.StringOrOrdinal(&ordinal);
    out->windowClass = r.StringOrOrdinal(&ordinal);
    out->caption = r.String();
    // These fields are present only when the style says so; reading them from a template without a
    // font would take the first item's bytes for them.
    if (out->style & (DS_SETFONT | DS_FIXEDSYS)) {
        out->pointSize = r.Word();
        out->weight = r.Word();
        // The next two fields are single bytes taken straight from the buffer, past the checks in
        // Word, so they need their own bounds test.
        if (r.at + 2 > size) return false;
        out->italic = bytes[r.at++];
        out->charset = bytes[r.at++];
        out->font = r.String();
    }
    // The count comes from the data, so the loop also stops at the first failed read instead of
    // going on for items that are not there.
    for (WORD i = 0; i < count && r.ok; ++i) {
        // Each item starts on a DWORD boundary, while the strings and creation data before it can
        // end anywhere.
        r.Align4();
        ParsedItem item;
        item.helpId = r.Dword();
        item.exStyle = r.Dword();
        item.style = r.Dword();
        item.x = r.Short();
        item.y = r.Short();
        item.cx = r.Short();
        item.cy = r.Short();
        item.id = r.Dword();
        WORD classOrdinal = 0;
        item.className = r.StringOrOrdinal(&classOrdinal);
        if (classOrdinal != 0) {
            const char16_t* name = OrdinalClass(classOrdinal);
            if (name == nullptr) return false;
            item.className = name;
        }
        item.text = r.StringOrOrdinal(&item.titleOrdinal);
        const WORD extra = r.Word();
        if (extra > 0) {
            // Checked before the copy because the length comes from the template; a block that
            // runs past the end rejects the template.
            if (r.at + extra > size) return false;
            item.extra.assign(bytes + r.at, bytes + r.at + extra);
            r.at += extra;
        }
        if (r.ok) out->items.push_back(std::move(item));
    }
    return r.ok;
}

// Sets *size only when the resource is found, so a caller must test the returned pointer before
// using the size.
const BYTE* FindTemplate(HINSTANCE instance, LPCWSTR name, size_t* size) {
    HRSRC found = FindResourceW(instance, name, RT_DIALOG);
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    *size = SizeofResource(instance, found);
    return static_cast<const BYTE*>(LockResource(loaded));
}

// The search starts at w itself, so a dialog passed in is its own answer.
Window* DialogOf(Window* w) {
    for (; w != nullptr; w = w->parent)
        if (w->isDialog) return w;
    return nullptr;
}

// Goes through TabOrder, so the result may be a control inside a nested visible dialog; null when
// nothing can take the focus.
HWND FirstTabStop(Window* dialog) {
    for (Window* c : TabOrder(dialog))
        if (IsTabStop(c)) return H(c);
    return nullptr;
}

// Creation in the documented order: the dialog window, WM_SETFONT to it, each control
// (created, then given WM_SETFONT; owner-drawn list and combo boxes ask their owner
// WM_MEASUREITEM while they are created), WM_INITDIALOG, then the focus.
HWND CreateDialogFromTemplate(HINSTANCE instance, const BYTE* bytes, size_t size, HWND owner, DLGPROC proc,
                              LPARAM param, int templateId, bool asChild) {
    ParsedTemplate t;
    if (!ParseDialogTemplate(bytes, size, &t)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (standin::ShouldFail(standin::Service::CreateDialog)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The window is created hidden so that its controls and WM_INITDIALOG are finished before it
    // appears; the untouched t.style decides at the end whether to show it.
    DWORD style = t.style & ~WS_VISIBLE;
    if (asChild) style = (style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD;
    LPCWSTR cls = t.windowClass.empty() ? WC_DIALOG : t.windowClass.c_str();
    const int width = DluToPixelsX(t.cx), height = DluToPixelsY(t.cy);
    HWND dialog = CreateWindowExW(t.exStyle, cls, t.caption.c_str(), style, DluToPixelsX(t.x), DluToPixelsY(t.y),
                                  width, height, owner, nullptr, instance, nullptr);
    Window* d = Live(dialog);
    if (d == nullptr) return nullptr;
    d->isDialog = true;
    d->templateId = templateId;
    // A template may name its own window class with less extra space, and the DWLP_ slots written
    // next need the full DLGWINDOWEXTRA bytes.
    if (d->extra.size() < static_cast<size_t>(DLGWINDOWEXTRA)) d->extra.resize(DLGWINDOWEXTRA, 0);
    // DefDlgProcW reads this slot for every message, so it is filled before WM_SETFONT and the
    // controls. Messages sent while CreateWindowExW ran came too early for this procedure.
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (t.style & (DS_SETFONT | DS_FIXEDSYS)) {
        LOGFONTW lf{};
        // Points to pixels at 96 dpi, with 36 added to round to nearest: 8 points give (768 + 36)
        // / 72 = 11. The minus sign asks for character height rather than cell height.
        lf.lfHeight = -((t.pointSize * 96 + 36) / 72);
        lf.lfWeight = t.weight;
        lf.lfItalic = t.italic;
        lf.lfCharSet = t.charset;
        // At most 31 characters are copied, which leaves the last of the 32 zeroed entries as the
        // terminator.
        const size_t n = std::min<size_t>(t.font.size(), 31);
        t.font.copy(lf.lfFaceName, n);
        d->dialogFont = CreateFontIndirectW(&lf);
        d->ownsDialogFont = d->dialogFont != nullptr;
        SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(d->dialogFont), FALSE);
        // Any message to the dialog can end in its destruction, after which d must not be touched;
        // the same test follows each later step that runs its code.
        if (!Live(dialog)) return nullptr;
    }
    HFONT font = d->dialogFont != nullptr ? d->dialogFont : DefaultFont();
    for (const ParsedItem& item : t.items) {
        std::u16string title = item.text;
        LPCWSTR text = title.c_str();
        // An ordinal title travels in the text pointer itself, and the control's class sees it as
        // lpszName at creation; StaticProc loads its icon or bitmap from it.
        if (item.titleOrdinal != 0) text = MAKEINTRESOURCEW(item.titleOrdinal);
        HWND control = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), text, item.style,
                                       DluToPixelsX(item.x), DluToPixelsY(item.y), DluToPixelsX(item.cx),
                                       DluToPixelsY(item.cy), dialog,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance,
                                       item.extra.empty() ? nullptr : const_cast<BYTE*>(item.extra.data()));
        // Tested before the control handle, because a dialog destroyed during the creation needs
        // no further cleanup, while a failed control alone either is skipped under DS_NOFAILCREATE
        // or takes the dialog down.
        if (!Live(dialog)) return nullptr;
        if (control == nullptr) {
            if (t.style & DS_NOFAILCREATE) continue;
            DestroyWindow(dialog);
            return nullptr;
        }
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND focus = FirstTabStop(d);
    const LRESULT setFocus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
    if (!Live(dialog)) return nullptr;
    // A nonzero answer leaves the focus to this code; zero means the procedure has set it. A
    // DS_CONTROL dialog without WS_VISIBLE does not take the focus, so creating a hidden page
    // leaves it where it was.
    if (setFocus && (!(t.style & DS_CONTROL) || (t.style & WS_VISIBLE))) {
        // Searched again, since WM_INITDIALOG may have hidden, disabled or removed the control
        // found before.
        focus = FirstTabStop(d);
        if (focus != nullptr) DialogFocus(focus);
    }
    if (t.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

// Keys go through the dialog manager first: Tab, Enter, Esc and the arrows move the
// focus or press buttons unless the control asks for them (WM_GETDLGCODE).
void DeliverKey(UINT vk) {
    HWND focus = GetFocus();
    Window* f = Live(focus);
    // Tab, Enter and Esc work on the outermost dialog, so from inside a property page they reach
    // the buttons of the sheet around it.
    Window* dialog = f != nullptr ? OuterDialog(f) : nullptr;
    if (f == nullptr || dialog == nullptr) return;
    MSG msg{focus, WM_KEYDOWN, vk, 0, 0, {0, 0}};
    // The control is asked with the key and a message in hand, so its answer may differ from key
    // to key.
    const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, vk, reinterpret_cast<LPARAM>(&msg));
    if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
        if (vk == VK_TAB && !(code & DLGC_WANTTAB)) {
            HWND next = GetNextDlgTabItem(H(dialog), focus, FALSE);
            if (next != nullptr) DialogFocus(next);
            return;
        }
        if (vk == VK_RETURN) {
            int id = DefaultButtonId(dialog);
            HWND button = nullptr;
            // A focused push button, default or not, presses itself; otherwise the default id is
            // looked up among the dialog's own children. Without such a child the command still
            // goes out with a null handle.
            if (code & DLGC_DEFPUSHBUTTON) { id = f->id; button = focus; }
            else if (code & DLGC_UNDEFPUSHBUTTON) { id = f->id; button = focus; }
            else if (Window* b = ControlOf(H(dialog), id)) button = H(b);
            // Enter on a disabled button is swallowed: no command is sent and the control does not
            // see the key.
            if (button != nullptr && !IsWindowEnabled(button)) return;
            SendMessageW(H(dialog), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            return;
        }
        if (vk == VK_ESCAPE) {
            Window* cancel = ControlOf(H(dialog), IDCANCEL);
            SendMessageW(H(dialog), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(H(cancel)));
            return;
        }
        if ((vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) && !(code & DLGC_WANTARROWS)) {
            // Arrows use the nearest dialog, because a group is a run of siblings and
            // GetNextDlgGroupItem searches only direct children.
            Window* inner = DialogOf(f);
            HWND next = GetNextDlgGroupItem(H(inner), focus, vk == VK_LEFT || vk == VK_UP);
            if (next != nullptr && next != focus) {
                DialogFocus(next);
                Window* n = Live(next);
                // Moving onto a radio button also clicks it, so the arrows change the choice and
                // not just the focus.
                if (n != nullptr && (DlgCode(n) & DLGC_RADIOBUTTON)) ClickButton(n);
            }
            return;
        }
    }
    // Reached when the control wants the key or the dialog manager has no use for it. The key then
    // arrives as down, character and up, with a check before each later step because a handler may
    // destroy the control.
    SendMessageW(focus, WM_KEYDOWN, vk, 1);
    // The virtual key doubles as the character code, which holds for these keys only; letters
    // therefore arrive as capitals.
    const bool printable = vk == VK_BACK || vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB ||
                           (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
    if (printable && Live(focus)) SendMessageW(focus, WM_CHAR, vk, 1);
    if (Live(focus)) SendMessageW(focus, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
}

}  // namespace standin::user

using namespace standin::user;

// The default dialog procedure: the dialog procedure first (DWLP_MSGRESULT cleared
// before it runs); when it returns TRUE the result is DWLP_MSGRESULT, except for the
// messages whose result is the returned value itself (WM_INITDIALOG, WM_CTLCOLOR*, ...);
// when it returns FALSE the default processing runs.
QEL_USER_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* d = Live(dialog);
    if (d == nullptr) return 0;
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    // Stops a result left by an earlier message from being returned for this one. A nested message
    // to the same dialog clears it too, so a dialog procedure should set DWLP_MSGRESULT just
    // before it returns.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    const INT_PTR handled = CallDialogProc(proc, dialog, message, wParam, lParam);
    // The procedure may have destroyed the dialog, and both d and the result slot would be gone
    // with it.
    if (!Live(dialog)) return handled;
    const bool resultIsReturned = message == WM_INITDIALOG || IsCtlColor(message) || message == 0x0039 ||
                                  message == 0x002E || message == 0x002F;  // WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM
    // Returned even when zero, because zero tells CreateDialogFromTemplate to leave the focus
    // alone; it must not fall through to the default processing.
    if (message == WM_INITDIALOG) return handled;
    if (handled) return resultIsReturned ? handled : GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
    switch (message) {
    case WM_CLOSE: {
        Window* cancel = nullptr;
        for (Window* c : d->children)
            if (c->id == IDCANCEL) cancel = c;
        // Closing only posts a Cancel command and destroys nothing, so the dialog procedure
        // decides what happens. A disabled Cancel button blocks the close.
        if (cancel == nullptr || IsWindowEnabled(H(cancel)))
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(H(cancel)));
        return 0;
    }
    case DM_GETDEFID: return MAKELRESULT(static_cast<WORD>(d->defId), DC_HASDEFID);
    case DM_SETDEFID: d->defId = static_cast<int>(wParam); return TRUE;
    case WM_NEXTDLGCTL: {
        // With a nonzero lParam, wParam is the handle of the control to focus; with zero, wParam
        // is a direction, nonzero meaning the previous tab stop.
        HWND target = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        if (target != nullptr) {
            SetFocus(target);
            Window* t = Live(target);
            if (t != nullptr && (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
                SendMessageW(target, EM_SETSEL, 0, -1);
        }
        return 0;
    }
    case WM_SETFOCUS: {
        // The dialog passes the focus on to a control: the remembered one if it still exists, else
        // the first tab stop. With neither, the dialog keeps it.
        HWND target = Live(d->savedFocus) ? d->savedFocus : FirstTabStop(d);
        if (target != nullptr) SetFocus(target);
        return 0;
    }
    case WM_KILLFOCUS: return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->dialogFont);
    case WM_SETFONT: d->dialogFont = reinterpret_cast<HFONT>(wParam); d->ownsDialogFont = d->ownsDialogFont && d->dialogFont == reinterpret_cast<HFONT>(wParam); return 0;
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Sent to the dialog itself, so its procedure can supply the background brush; the button
        // face colour is used when no brush comes back.
        HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageW(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        if (brush == nullptr) brush = GetSysColorBrush(COLOR_BTNFACE);
        RECT r = ClientRectOf(d);
        FillRect(dc, &r, brush);
        return 1;
    }
    default: return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

QEL_USER_API HWND CreateDialogIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                             LPARAM param) {
    // Indirect templates carry no size: the parser reads within a generous bound and
    // stops at the last item.
    return CreateDialogFromTemplate(instance, static_cast<const BYTE*>(dialogTemplate), 1 << 20, owner, proc, param, 0,
                                    false);
}

QEL_USER_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    size_t size = 0;
    const BYTE* bytes = FindTemplate(instance, templateName, &size);
    if (bytes == nullptr) return nullptr;
    // Only a numeric name yields a template id; a dialog created from a string name is recorded
    // with 0.
    const int id = IS_INTRESOURCE(templateName) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(templateName)) : 0;
    return CreateDialogFromTemplate(instance, bytes, size, owner, proc, param, id, false);
}

namespace {

// A modal dialog: the owner is disabled while it runs, the loop runs the script, and
// the dialog is destroyed when EndDialog ends it.
INT_PTR RunDialogBox(HWND dialog, HWND owner) {
    Window* d = Live(dialog);
    if (d == nullptr) return -1;
    HWND ownerTop = Live(owner) ? H(TopLevel(Live(owner))) : nullptr;
    // Remembered so that an owner that was already disabled, for instance by another modal dialog,
    // is not enabled when this one ends.
    const bool ownerWasEnabled = ownerTop != nullptr && IsWindowEnabled(ownerTop);
    if (ownerWasEnabled) EnableWindow(ownerTop, FALSE);
    // EndDialog may already have been called during WM_INITDIALOG; such a dialog is never shown,
    // and the loop's finished test is true from the start.
    if (!d->ended) ShowWindow(dialog, SW_SHOWNORMAL);
    Modal modal;
    modal.kind = ModalKind::Dialog;
    modal.window = d;
    // The liveness test must come first: once the window is destroyed, d no longer points to a
    // valid object.
    modal.finished = [dialog, d] { return Live(dialog) == nullptr || d->ended; };
    RunModalLoop(modal, [dialog, d] {
        NoteClosedByStandIn("dialog");
        // Cancel is tried first so that the dialog procedure can do its own cleanup and choose a
        // result through EndDialog.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (Live(dialog) && !d->ended) {
            // A dialog that ignores Cancel is ended by force.
            d->ended = true;
            d->result = IDCANCEL;
        }
    });
    // Read before DestroyWindow, which ends the life of d. A dialog that was destroyed without
    // EndDialog counts as cancelled.
    const INT_PTR result = Live(dialog) ? d->result : IDCANCEL;
    if (Live(dialog)) DestroyWindow(dialog);
    if (ownerWasEnabled && Live(ownerTop)) EnableWindow(ownerTop, TRUE);
    PumpPosted();
    return result;
}

}  // namespace

QEL_USER_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                             LPARAM param) {
    HWND dialog = CreateDialogIndirectParamW(instance, dialogTemplate, owner, proc, param);
    if (dialog == nullptr) return -1;
    return RunDialogBox(dialog, owner);
}

QEL_USER_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    HWND dialog = CreateDialogParamW(instance, templateName, owner, proc, param);
    if (dialog == nullptr) return -1;
    return RunDialogBox(dialog, owner);
}

// Marks and hides the dialog but does not destroy it, so the calling procedure can finish its
// message. RunDialogBox sees the mark, takes the result and destroys the window.
QEL_USER_API BOOL EndDialog(HWND dialog, INT_PTR result) {
    Window* d = Live(dialog);
    if (d == nullptr || !d->isDialog) {
        SetLastError(1400);
        return FALSE;
    }
    d->ended = true;
    d->result = result;
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

QEL_USER_API BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
    if (msg == nullptr || Live(dialog) == nullptr) return FALSE;
    if (msg->message == WM_KEYDOWN && (msg->hwnd == dialog || IsChild(dialog, msg->hwnd))) {
        // DeliverKey works on the focused control, not on msg->hwnd, and sends the character and
        // key-up messages itself. After TRUE the caller must not translate or dispatch the message
        // again.
        DeliverKey(static_cast<UINT>(msg->wParam));
        return TRUE;
    }
    return FALSE;
}

QEL_USER_API HWND GetDlgItem(HWND dialog, int id) {
    Window* c = ControlOf(dialog, id);
    if (c == nullptr) SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return H(c);
}

QEL_USER_API int GetDlgCtrlID(HWND window) {
    Window* w = Live(window);
    return w != nullptr && w->parent != nullptr ? w->id : 0;
}

QEL_USER_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(GetDlgItem(dialog, id), message, wParam, lParam);
}

QEL_USER_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int chars) {
    if (text == nullptr || chars <= 0) return 0;
    // Emptied first, so the caller gets a valid empty string even when the control does not exist.
    text[0] = 0;
    return static_cast<UINT>(GetWindowTextW(GetDlgItem(dialog, id), text, chars));
}

QEL_USER_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) { return SetWindowTextW(GetDlgItem(dialog, id), text); }

// The text in the ANSI code page, cut at a whole character within the buffer.
QEL_USER_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int bytes) {
    if (text == nullptr || bytes <= 0) return 0;
    text[0] = 0;
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return 0;
    const int length = GetWindowTextLengthW(control);
    // One extra place for the terminator that GetWindowTextW writes; the resize below drops it
    // again.
    std::u16string wide(static_cast<size_t>(length) + 1, u'\0');
    GetWindowTextW(control, wide.data(), length + 1);
    wide.resize(static_cast<size_t>(length));
    std::string out;
    for (char16_t c : wide) {
        char mb[4];
        const int n = WideCharToMultiByte(CP_ACP, 0, &c, 1, mb, sizeof mb, nullptr, nullptr);
        if (n <= 0) continue;
        // Stops before a character that would not fit whole, keeping one byte for the terminator.
        // With a 4-byte buffer and two-byte characters, the first fits (2 of 3) and the second
        // would need 4, so 2 is returned.
        if (static_cast<int>(out.size()) + n > bytes - 1) break;
        out.append(mb, static_cast<size_t>(n));
    }
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = 0;
    return static_cast<UINT>(out.size());
}

QEL_USER_API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return FALSE;
    std::u16string wide;
    if (text != nullptr && text[0] != 0) {
        const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (n > 0) {
            wide.resize(static_cast<size_t>(n));
            MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
            // With a length of -1 the conversion counts the terminator, so "ab" gives 3 and the
            // string is cut back to 2.
            wide.resize(static_cast<size_t>(n - 1));
        }
    }
    return SetWindowTextW(control, wide.c_str());
}

// Accepts spaces, an optional minus when signed, digits and spaces, and nothing else. Failure also
// returns 0, so only *translated tells it from a real zero.
QEL_USER_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated != nullptr) *translated = FALSE;
    WCHAR buffer[32];
    if (GetDlgItemTextW(dialog, id, buffer, 32) == 0) return 0;
    const WCHAR* p = buffer;
    while (*p == u' ') ++p;
    bool negative = false;
    if (isSigned && *p == u'-') { negative = true; ++p; }
    if (*p < u'0' || *p > u'9') return 0;
    unsigned long long value = 0;
    while (*p >= u'0' && *p <= u'9') {
        value = value * 10 + static_cast<unsigned>(*p - u'0');
        // Tested after every digit, so the 64-bit value cannot overflow however long the text:
        // 4294967295 passes and 4294967296 fails.
        if (value > 0xFFFFFFFFull) return 0;
        ++p;
    }
    while (*p == u' ') ++p;
    if (*p != 0) return 0;
    // The negative range reaches one further than the positive: -2147483648 is accepted,
    // 2147483648 is not.
    if (isSigned && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
    if (translated != nullptr) *translated = TRUE;
    // Negated in 64 bits, because 2147483648 does not fit a 32-bit int before its sign is changed.
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

QEL_USER_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The same bits print differently by sign: 0xFFFFFFFF becomes -1 when signed and 4294967295
    // otherwise.
    const std::string digits = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextW(dialog, id, std::u16string(digits.begin(), digits.end()).c_str());
}

QEL_USER_API BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return FALSE;
    SendMessageW(control, BM_SETCHECK, check, 0);
    return TRUE;
}

QEL_USER_API UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

QEL_USER_API BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    Window* d = Live(dialog);
    if (d == nullptr) return FALSE;
    // Runs over a copy, as a handler that adds or removes children would invalidate the iterators
    // of the live list. Controls are chosen by id range, not by WS_GROUP; a check value outside
    // the range clears them all.
    for (Window* c : std::vector<Window*>(d->children))
        if (c->id >= first && c->id <= last)
            SendMessageW(H(c), BM_SETCHECK, c->id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

QEL_USER_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    Window* d = Live(dialog);
    if (d == nullptr) return nullptr;
    std::vector<Window*> order = TabOrder(d);
    if (order.empty()) return nullptr;
    if (previous) std::reverse(order.begin(), order.end());
    auto at = std::find(order.begin(), order.end(), Live(control));
    // An unknown control counts as the last entry, so the first step wraps to the start: with 3
    // entries, (2 + 1) % 3 = 0. The final step comes back to the starting control itself.
    const size_t start = at == order.end() ? order.size() - 1 : static_cast<size_t>(at - order.begin());
    for (size_t step = 1; step <= order.size(); ++step) {
        Window* c = order[(start + step) % order.size()];
        if (IsTabStop(c)) return H(c);
    }
    return control;
}

// The next control of the group (a group starts at a WS_GROUP control), wrapping.
QEL_USER_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    Window* d = Live(dialog);
    Window* c = Live(control);
    if (d == nullptr) return nullptr;
    auto& kids = d->children;
    auto at = std::find(kids.begin(), kids.end(), c);
    // A control that is not a direct child has no group here, so the first tab stop is the answer.
    if (at == kids.end()) return FirstTabStop(d);
    size_t first = static_cast<size_t>(at - kids.begin());
    while (first > 0 && !(kids[first]->style & WS_GROUP)) --first;
    size_t last = first + 1;
    while (last < kids.size() && !(kids[last]->style & WS_GROUP)) ++last;
    const size_t count = last - first;
    const size_t index = static_cast<size_t>(at - kids.begin()) - first;
    for (size_t step = 1; step <= count; ++step) {
        // The count is added before subtracting to keep the unsigned value from wrapping. In a
        // group of 3, going back from index 0 gives (0 + 3 - 1) % 3 = 2, the last member.
        const size_t i = previous ? (index + count - step) % count : (index + step) % count;
        Window* candidate = kids[first + i];
        // WS_TABSTOP is not required, so the arrows reach radio buttons that Tab passes over.
        if ((candidate->style & WS_VISIBLE) && !(candidate->style & WS_DISABLED)) return H(candidate);
    }
    return control;
}

QEL_USER_API BOOL MapDialogRect(HWND dialog, RECT* rect) {
    // The dialog only has to exist; its own font plays no part in the conversion below.
    if (Live(dialog) == nullptr || rect == nullptr) return FALSE;
    rect->left = DluToPixelsX(rect->left);
    rect->right = DluToPixelsX(rect->right);
    rect->top = DluToPixelsY(rect->top);
    rect->bottom = DluToPixelsY(rect->bottom);
    return TRUE;
}

// The horizontal unit is in the low word and the vertical one in the high word.
QEL_USER_API LONG GetDialogBaseUnits() { return MAKELONG(kBaseUnitX, kBaseUnitY); }
