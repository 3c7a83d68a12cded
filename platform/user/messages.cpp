// Messages: sending (a direct call of the window's procedure), the posted queue and
// its pump, timers on a virtual clock, the default window procedure, the modal loops
// and the script that acts in them, and the log of what reached the driver's code.
#include <dlfcn.h>

#include <algorithm>
#include <map>

#include "platform/base/winbase.h"
#include "platform/user/internal.h"

namespace standin::user {
namespace {

// Messages wait here in posting order. PostMessageW, PostQuitMessage and AdvanceClock append, and
// PumpPosted and PeekMessageW take out. Sent messages bypass the queue.
std::deque<MSG> g_queue;
// One running timer, identified by window and id together. The due time is in g_clock's virtual
// milliseconds, so nothing fires until AdvanceClock moves that clock.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT period;
    DWORD due;
    TIMERPROC proc;
};
std::vector<Timer> g_timers;
DWORD g_clock = 0;
UINT_PTR g_nextTimerId = 1;

// The step a modal loop calls when its queue is empty. It returns true if it did something and
// false when it has nothing left to do.
std::function<bool()> g_script;
std::vector<std::string> g_closedByStandIn;
std::vector<LogEntry> g_log;

// The modals now running, innermost last. The pointers refer to objects owned by the callers of
// RunModalLoop, which adds and removes them.
std::vector<Modal*> g_modals;

// This library's load address, to tell its own procedures from the driver's.
void* OurBase() {
    // The static initializer looks the address up once, using this function's own address as a
    // sample from the library. The result serves every later IsOurs comparison.
    static void* base = [] {
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(&OurBase), &info);
        return info.dli_fbase;
    }();
    return base;
}

// Names a WM_NOTIFY code for the log. Notification codes are negative numbers held in an unsigned
// type, so the fallback casts to int: an unnamed code of -5 reads "WM_NOTIFY -5", not "WM_NOTIFY
// 4294967291".
std::string NotifyName(UINT code) {
    static const std::map<UINT, const char*> names = {
        {PSN_SETACTIVE, "PSN_SETACTIVE"}, {PSN_KILLACTIVE, "PSN_KILLACTIVE"}, {PSN_APPLY, "PSN_APPLY"},
        {PSN_RESET, "PSN_RESET"},         {PSN_HELP, "PSN_HELP"},             {PSN_QUERYCANCEL, "PSN_QUERYCANCEL"},
        {PSN_WIZBACK, "PSN_WIZBACK"},     {PSN_WIZNEXT, "PSN_WIZNEXT"},       {PSN_WIZFINISH, "PSN_WIZFINISH"},
        {UDN_DELTAPOS, "UDN_DELTAPOS"},   {NM_CLICK, "NM_CLICK"},             {NM_SETFOCUS, "NM_SETFOCUS"},
        {NM_KILLFOCUS, "NM_KILLFOCUS"},
    };
    auto found = names.find(code);
    return found != names.end() ? found->second : "WM_NOTIFY " + std::to_string(static_cast<int>(code));
}

// The same number means different things to different controls: code 1 is BN_PAINT from a button
// but CBN_SELCHANGE from a combo box. So the sender's class selects the table. The arrays are
// indexed by the code itself, which means their order must follow the numeric values, and the
// bound check must match their length. Codes without a name come out as decimal numbers.
std::string CommandName(Window* from, WORD code) {
    if (from == nullptr) return code == 0 ? "" : std::to_string(code);
    const std::u16string cls = Lower(from->cls->name);
    if (cls == u"button") {
        static const char* kButton[] = {"BN_CLICKED", "BN_PAINT", "BN_HILITE", "BN_UNHILITE", "BN_DISABLE",
                                        "BN_DOUBLECLICKED", "BN_SETFOCUS", "BN_KILLFOCUS"};
        return code < 8 ? kButton[code] : std::to_string(code);
    }
    if (cls == u"edit") {
        switch (code) {
        case EN_SETFOCUS: return "EN_SETFOCUS";
        case EN_KILLFOCUS: return "EN_KILLFOCUS";
        case EN_CHANGE: return "EN_CHANGE";
        case EN_UPDATE: return "EN_UPDATE";
        case EN_MAXTEXT: return "EN_MAXTEXT";
        default: return std::to_string(code);
        }
    }
    if (cls == u"combobox") {
        static const char* kCombo[] = {"", "CBN_SELCHANGE", "CBN_DBLCLK", "CBN_SETFOCUS", "CBN_KILLFOCUS",
                                       "CBN_EDITCHANGE", "CBN_EDITUPDATE", "CBN_DROPDOWN", "CBN_CLOSEUP",
                                       "CBN_SELENDOK", "CBN_SELENDCANCEL"};
        return code <= 10 ? kCombo[code] : std::to_string(code);
    }
    if (cls == u"listbox") {
        static const char* kList[] = {"", "LBN_SELCHANGE", "LBN_DBLCLK", "LBN_SELCANCEL", "LBN_SETFOCUS",
                                      "LBN_KILLFOCUS"};
        return code <= 5 ? kList[code] : std::to_string(code);
    }
    if (cls == u"static") return code == 0 ? "STN_CLICKED" : std::to_string(code);
    return std::to_string(code);
}

// Builds the readable text of a log entry. It writes notifyCode only for WM_NOTIFY with a header
// and for WM_COMMAND, otherwise leaving the caller's value alone. A click on button 1001 gives
// "WM_COMMAND 1001 BN_CLICKED".
std::string Describe(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT* notifyCode) {
    if (message == WM_NOTIFY && lParam != 0) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        *notifyCode = header->code;
        return NotifyName(header->code);
    }
    if (message == WM_COMMAND) {
        *notifyCode = HIWORD(wParam);
        Window* from = Live(reinterpret_cast<HWND>(lParam));
        std::string text = "WM_COMMAND " + std::to_string(LOWORD(wParam));
        const std::string code = CommandName(from, HIWORD(wParam));
        // With neither a sender nor a code there is nothing to add, so the text ends after the id.
        if (from != nullptr || HIWORD(wParam) != 0) text += " " + code;
        return text;
    }
    (void)window;
    return MessageName(message);
}

// The text, dialog id and notification code are worked out now, while the window and any structure
// behind lParam still exist. The stored lParam is just the raw value and may point to nothing by
// the time the log is read.
void Log(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool posted) {
    LogEntry entry;
    entry.kind = LogKind::Message;
    entry.window = window;
    entry.dialogId = DialogIdOf(window);
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    entry.posted = posted;
    entry.text = Describe(window, message, wParam, lParam, &entry.notifyCode);
    g_log.push_back(std::move(entry));
}

// True while DispatchMessageW runs a window procedure, which marks the log entries as posted.
// SendMessageW clears it for the length of its own call, so a message sent from inside a posted
// one is logged as sent.
bool g_dispatchingPosted = false;

}  // namespace

// Compares the load address of the module holding the function with this library's own. The answer
// is cached by address because CallProc and CallDialogProc ask on each call with a procedure.
bool IsOurs(const void* function) {
    static std::map<const void*, bool> cache;
    auto found = cache.find(function);
    if (found != cache.end()) return found->second;
    Dl_info info{};
    bool ours = dladdr(function, &info) != 0 && info.dli_fbase == OurBase();
    // The file name is tested for null first, because a failed lookup leaves the structure zeroed
    // and a string cannot be built from null.
    if (!ours && info.dli_fname != nullptr) {
        // The common property sheet is part of the stand-in too.
        const std::string file = info.dli_fname;
        ours = file.find("libqelcpsui") != std::string::npos;
    }
    cache[function] = ours;
    return ours;
}

// Starts at the window itself, so a dialog reports its own template id and a control that of its
// nearest dialog ancestor. A dead handle or a window outside any dialog gives 0.
int DialogIdOf(HWND window) {
    for (Window* w = Live(window); w != nullptr; w = w->parent)
        if (w->isDialog) return w->templateId;
    return 0;
}

void RecordCallback(LogKind kind, HWND window, UINT code, const std::string& text) {
    LogEntry entry;
    entry.kind = kind;
    entry.window = window;
    entry.dialogId = DialogIdOf(window);
    entry.message = code;
    entry.text = text;
    g_log.push_back(std::move(entry));
}

LRESULT CallProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (proc == nullptr) return 0;
    // Logging comes before the call: an outer message then precedes the ones it triggers, and a
    // procedure that destroys its window is still recorded with its dialog id.
    if (!IsOurs(reinterpret_cast<const void*>(proc))) Log(window, message, wParam, lParam, g_dispatchingPosted);
    return proc(window, message, wParam, lParam);
}

INT_PTR CallDialogProc(DLGPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (proc == nullptr) return 0;
    if (!IsOurs(reinterpret_cast<const void*>(proc))) Log(window, message, wParam, lParam, g_dispatchingPosted);
    return proc(window, message, wParam, lParam);
}

// Matches this exact handle only; timers of child windows stay. WM_TIMER messages already in the
// queue are not touched here but by RemovePostedFor.
void KillTimersOf(HWND window) {
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [&](const Timer& t) { return t.window == window; }),
                   g_timers.end());
}

void RemovePostedFor(HWND window) {
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), [&](const MSG& m) { return m.hwnd == window; }),
                  g_queue.end());
}

// Delivers every posted message, including those posted while delivering.
void PumpPosted() {
    while (!g_queue.empty()) {
        // The message is copied and removed before dispatch, because its handler may post more or
        // start a modal loop that pumps this same queue. Leaving it at the front would deliver it
        // twice.
        MSG msg = g_queue.front();
        g_queue.pop_front();
        // The window may have been destroyed by an earlier message in this run. Messages without a
        // window pass through, as a timer with a callback can have none.
        if (msg.hwnd != nullptr && Live(msg.hwnd) == nullptr) continue;
        DispatchMessageW(&msg);
    }
}

std::vector<Modal*>& ModalStack() { return g_modals; }

void NoteClosedByStandIn(const std::string& kind) { g_closedByStandIn.push_back(kind); }

// Each round delivers posted messages, then lets the script take one step, then checks again. The
// step may itself open another modal, which runs a nested loop here and must end before this one
// continues. A script that keeps returning true without finishing the modal keeps the loop going,
// so it has to return false once it runs out of steps.
void RunModalLoop(Modal& modal, const std::function<void()>& giveUp) {
    g_modals.push_back(&modal);
    int idleWithoutScript = 0;
    while (!modal.finished()) {
        PumpPosted();
        // A posted message may just have finished the modal, for example a click that closed it;
        // the script's next step must then be kept for whatever follows.
        if (modal.finished()) break;
        bool acted = false;
        if (g_script) {
            auto step = g_script;  // the step may replace the script
            acted = step();
        }
        if (!acted && !modal.finished()) {
            // Nothing more to do: close the modal as a person giving up would.
            ++idleWithoutScript;
            giveUp();
            // Guards against a modal that refuses to close: the fourth giveUp call that leaves it
            // open ends the loop anyway. The count covers the whole loop and is not reset when a
            // step acts.
            if (idleWithoutScript > 3) break;
        }
    }
    g_modals.erase(std::find(g_modals.begin(), g_modals.end(), &modal));
    // Delivers what closing the modal posted before the caller carries on, with this modal already
    // off the stack.
    PumpPosted();
}

// Clears queue, timers, clock, script and log together. Timer ids keep counting up, and the modal
// stack is left alone because RunModalLoop manages its entries.
void ResetMessages() {
    g_queue.clear();
    g_timers.clear();
    g_clock = 0;
    g_script = nullptr;
    g_closedByStandIn.clear();
    g_log.clear();
}

QEL_USER_TESTING_API void SetScript(std::function<bool()> step) { g_script = std::move(step); }

QEL_USER_TESTING_API void SetActions(std::vector<std::function<void()>> actions) {
    // The list and position are shared because RunModalLoop calls a copy of the script. A position
    // stored by value would advance only in that copy, and the first action would repeat forever.
    auto list = std::make_shared<std::vector<std::function<void()>>>(std::move(actions));
    auto next = std::make_shared<size_t>(0);
    g_script = [list, next]() {
        if (*next >= list->size()) return false;
        // The position moves on before the action runs. If action 1 opens a modal, the nested loop
        // therefore continues with action 2 instead of starting action 1 again.
        auto action = (*list)[(*next)++];
        action();
        return true;
    };
}

QEL_USER_TESTING_API void ClearScript() { g_script = nullptr; }
QEL_USER_TESTING_API std::vector<std::string> ClosedByStandIn() { return g_closedByStandIn; }

QEL_USER_TESTING_API std::vector<LogEntry> MessageLog() { return g_log; }
QEL_USER_TESTING_API void ClearMessageLog() { g_log.clear(); }

QEL_USER_TESTING_API void RecordSheetCallback(UINT reason, const std::string& text) {
    RecordCallback(LogKind::SheetCallback, nullptr, reason, text);
}

// Returns the logged texts in call order, keeping those that start with at least one prefix; an
// empty list keeps all. Matching is purely textual, so "WM_COMMAND 10" also selects "WM_COMMAND
// 100".
QEL_USER_TESTING_API std::vector<std::string> MessageLogTexts(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const LogEntry& e : g_log) {
        bool keep = prefixes.empty();
        for (const auto& p : prefixes)
            if (e.text.compare(0, p.size(), p) == 0) keep = true;
        if (keep) out.push_back(e.text);
    }
    return out;
}

QEL_USER_TESTING_API std::string MessageName(UINT message) {
    static const std::map<UINT, const char*> names = {
        {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"}, {WM_SETTEXT, "WM_SETTEXT"}, {WM_GETTEXT, "WM_GETTEXT"},
        {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"}, {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_NEXTDLGCTL, "WM_NEXTDLGCTL"},
        {WM_DRAWITEM, "WM_DRAWITEM"}, {WM_MEASUREITEM, "WM_MEASUREITEM"}, {WM_DELETEITEM, "WM_DELETEITEM"},
        {WM_SETFONT, "WM_SETFONT"}, {WM_GETFONT, "WM_GETFONT"}, {WM_NOTIFY, "WM_NOTIFY"}, {WM_HELP, "WM_HELP"},
        {WM_CONTEXTMENU, "WM_CONTEXTMENU"}, {WM_NCCREATE, "WM_NCCREATE"}, {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_GETDLGCODE, "WM_GETDLGCODE"}, {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"},
        {WM_INITDIALOG, "WM_INITDIALOG"}, {WM_COMMAND, "WM_COMMAND"}, {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_TIMER, "WM_TIMER"}, {WM_HSCROLL, "WM_HSCROLL"}, {WM_VSCROLL, "WM_VSCROLL"},
        {WM_CTLCOLORMSGBOX, "WM_CTLCOLORMSGBOX"}, {WM_CTLCOLOREDIT, "WM_CTLCOLOREDIT"},
        {WM_CTLCOLORLISTBOX, "WM_CTLCOLORLISTBOX"}, {WM_CTLCOLORBTN, "WM_CTLCOLORBTN"},
        {WM_CTLCOLORDLG, "WM_CTLCOLORDLG"}, {WM_CTLCOLORSCROLLBAR, "WM_CTLCOLORSCROLLBAR"},
        {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"}, {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"}, {WM_SETCURSOR, "WM_SETCURSOR"},
        {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"}, {WM_CANCELMODE, "WM_CANCELMODE"},
        {BM_GETCHECK, "BM_GETCHECK"}, {BM_SETCHECK, "BM_SETCHECK"}, {BM_GETSTATE, "BM_GETSTATE"},
        {BM_SETSTATE, "BM_SETSTATE"}, {BM_SETSTYLE, "BM_SETSTYLE"}, {BM_CLICK, "BM_CLICK"},
        {EM_GETSEL, "EM_GETSEL"}, {EM_SETSEL, "EM_SETSEL"}, {EM_LIMITTEXT, "EM_LIMITTEXT"},
        {EM_REPLACESEL, "EM_REPLACESEL"}, {CB_ADDSTRING, "CB_ADDSTRING"}, {CB_SETCURSEL, "CB_SETCURSEL"},
        {CB_GETCURSEL, "CB_GETCURSEL"}, {CB_RESETCONTENT, "CB_RESETCONTENT"}, {LB_ADDSTRING, "LB_ADDSTRING"},
        {LB_SETCURSEL, "LB_SETCURSEL"}, {LB_GETCURSEL, "LB_GETCURSEL"}, {STM_SETIMAGE, "STM_SETIMAGE"},
        {STM_SETICON, "STM_SETICON"},
    };
    auto found = names.find(message);
    return found != names.end() ? found->second : std::to_string(message);
}

// Queues one WM_TIMER per expiry up to the new time, then delivers them all. With a timer of
// period 100 set at 0, advancing by 250 queues messages stamped 100 and 200, leaves it due at 300
// and sets the clock to 250. Handlers run after that, so ClockNow gives them 250 while the message
// keeps its own time.
QEL_USER_TESTING_API void AdvanceClock(DWORD milliseconds) {
    const DWORD end = g_clock + milliseconds;
    for (;;) {
        // The next timer that falls due by the end, in time order.
        Timer* next = nullptr;
        for (Timer& t : g_timers)
            if (t.due <= end && (next == nullptr || t.due < next->due)) next = &t;
        if (next == nullptr) break;
        g_clock = next->due;
        // A period of 0 counts as 1 here; otherwise the due time would never move and the loop
        // would not end.
        next->due += std::max<UINT>(next->period, 1);
        MSG msg{next->window, WM_TIMER, next->id, reinterpret_cast<LPARAM>(next->proc), g_clock, {0, 0}};
        g_queue.push_back(msg);
    }
    g_clock = end;
    PumpPosted();
}

QEL_USER_TESTING_API DWORD ClockNow() { return g_clock; }

}  // namespace standin::user

using namespace standin::user;

// A sent message is a direct call of the window's procedure; a message to a window
// that does not exist (NULL included) does nothing and gives 0.
QEL_USER_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (w == nullptr) {
        if (window != nullptr) SetLastError(1400);
        return 0;
    }
    // The flag is saved and restored rather than simply set, since sends and dispatches nest
    // inside one another.
    const bool wasPosted = g_dispatchingPosted;
    g_dispatchingPosted = false;
    const LRESULT result = CallProc(w->proc, window, message, wParam, lParam);
    g_dispatchingPosted = wasPosted;
    return result;
}

QEL_USER_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && Live(window) == nullptr) {
        SetLastError(1400);
        return FALSE;
    }
    g_queue.push_back(MSG{window, message, wParam, lParam, g_clock, {0, 0}});
    return TRUE;
}

QEL_USER_API void PostQuitMessage(int exitCode) {
    g_queue.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, g_clock, {0, 0}});
}

// Takes the first queued message that passes the filters, not necessarily the front one. A window
// filter also admits its children, and first and last both 0 mean no message filter. Without
// PM_REMOVE the message stays queued.
QEL_USER_API BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (window != nullptr && it->hwnd != window && !IsChild(window, it->hwnd)) continue;
        if ((first != 0 || last != 0) && (it->message < first || it->message > last)) continue;
        if (msg != nullptr) *msg = *it;
        // Erasing invalidates the iterator, which is harmless only because the function returns
        // straight afterwards.
        if (remove & PM_REMOVE) g_queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

// Headless: an empty queue has nothing to wait for, so it reads as WM_QUIT.
QEL_USER_API BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last) {
    if (!PeekMessageW(msg, window, first, last, PM_REMOVE)) {
        if (msg != nullptr) *msg = MSG{nullptr, WM_QUIT, 0, 0, g_clock, {0, 0}};
        return FALSE;
    }
    return msg == nullptr || msg->message != WM_QUIT;
}

QEL_USER_API BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
    const UINT vk = static_cast<UINT>(msg->wParam);
    // For these five keys the virtual-key code equals the character code (VK_RETURN and carriage
    // return are both 13), so it can be passed on unchanged. The WM_CHAR joins the back of the
    // queue.
    if (vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB || vk == VK_SPACE) {
        PostMessageW(msg->hwnd, WM_CHAR, vk, msg->lParam);
        return TRUE;
    }
    return FALSE;
}

QEL_USER_API LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr) return 0;
    // A timer callback travels in lParam and replaces the window procedure. It is called directly,
    // so it leaves no entry in the message log.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    Window* w = Live(msg->hwnd);
    if (w == nullptr) return 0;
    const bool wasPosted = g_dispatchingPosted;
    g_dispatchingPosted = true;
    const LRESULT result = CallProc(w->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
    g_dispatchingPosted = wasPosted;
    return result;
}

// Goes through CallProc so that a chained procedure outside this library is logged too. The posted
// flag is left as it is, because this continues the same message.
QEL_USER_API LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallProc(proc, window, message, wParam, lParam);
}

QEL_USER_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc) {
    if (window != nullptr && Live(window) == nullptr) return 0;
    // A timer without a window gets a fresh id and the caller's is ignored, so only the returned
    // id can stop it.
    if (window == nullptr) id = g_nextTimerId++;
    // Setting an existing window and id again changes that timer and restarts its wait from the
    // current clock, rather than adding a second one.
    for (Timer& t : g_timers)
        if (t.window == window && t.id == id) {
            t.period = milliseconds;
            t.due = g_clock + milliseconds;
            t.proc = proc;
            return id;
        }
    g_timers.push_back(Timer{window, id, milliseconds, g_clock + milliseconds, proc});
    return window == nullptr ? id : (id != 0 ? id : 1);
}

// Stops future expiries only; a WM_TIMER already queued is still delivered. The size comparison
// tells whether a timer was found.
QEL_USER_API BOOL KillTimer(HWND window, UINT_PTR id) {
    auto before = g_timers.size();
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                  [&](const Timer& t) { return t.window == window && t.id == id; }),
                   g_timers.end());
    return g_timers.size() != before;
}

// The default procedure: text, fonts, painting, closing, help passed up to the parent.
QEL_USER_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Live(window);
    if (w == nullptr) return 0;
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT:
        w->text = lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        InvalidateRect(window, nullptr, TRUE);
        return TRUE;
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        const int room = static_cast<int>(wParam);
        if (out == nullptr || room <= 0) return 0;
        // The room includes the terminating zero. "Hello" with room for 4 copies "Hel", adds the
        // zero and returns 3, the length without it.
        const int n = std::min(static_cast<int>(w->text.size()), room - 1);
        w->text.copy(out, static_cast<size_t>(n));
        out[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = w->cls->wc.hbrBackground;
        if (brush == nullptr) return 0;
        RECT r = ClientRectOf(w);
        // A class background may be a system colour index plus 1 instead of a real brush handle,
        // the addition keeping index 0 distinct from null. COLOR_WINDOW, 5, is stored as 6 and
        // turned back into 5 here.
        if (reinterpret_cast<ULONG_PTR>(brush) <= 31) brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<ULONG_PTR>(brush)) - 1);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
        // Each parent whose procedure also falls back to this default passes the message further
        // up, until one handles it or the top-level window is reached.
        if (w->parent != nullptr) return SendMessageW(H(w->parent), message, wParam, lParam);
        return 0;
    default:
        if (IsCtlColor(message)) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            // Edit and list boxes get the window colour and other controls the button face. The
            // text background is set to match the returned brush, so text does not stand on a
            // patch of another colour.
            const bool window_ = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(window_ ? COLOR_WINDOW : COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(window_ ? COLOR_WINDOW : COLOR_BTNFACE));
        }
        return 0;
    }
}
