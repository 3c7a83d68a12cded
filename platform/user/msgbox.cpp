// Message boxes, beeps, help calls and sheet changes: headless, each recorded. A message box is a
// modal of its own: the script answers it (AnswerMessageBox); without an answer it
// takes its default button.
#include <algorithm>

#include "platform/user/internal.h"

namespace standin::user {
namespace {

std::vector<MessageBoxRecord> g_boxes;
std::vector<UINT> g_beeps;
std::vector<HelpCall> g_help;
std::vector<SheetChange> g_changes;

// The buttons of a message box type, in order.
std::vector<int> Buttons(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

}  // namespace

int DefaultAnswer(UINT type) {
    const std::vector<int> buttons = Buttons(type);
    const size_t index = ((type & MB_DEFMASK) >> 8);
    return buttons[index < buttons.size() ? index : 0];
}

bool IsAnswerOf(UINT type, int answer) {
    const std::vector<int> buttons = Buttons(type);
    return std::find(buttons.begin(), buttons.end(), answer) != buttons.end();
}

void ResetRecords() {
    g_boxes.clear();
    g_beeps.clear();
    g_help.clear();
    g_changes.clear();
    ClearDrawnImages();
}

void RecordSheetChanged(HWND sheet, HWND page) { g_changes.push_back({sheet, page, DialogIdOf(page)}); }

QEL_USER_TESTING_API std::vector<MessageBoxRecord> MessageBoxes() { return g_boxes; }
QEL_USER_TESTING_API std::vector<UINT> Beeps() { return g_beeps; }
QEL_USER_TESTING_API std::vector<HelpCall> HelpCalls() { return g_help; }
QEL_USER_TESTING_API std::vector<SheetChange> SheetChanges() { return g_changes; }
QEL_USER_TESTING_API void ClearRecords() {
    ResetRecords();
    ClearMessageLog();
}

}  // namespace standin::user

using namespace standin::user;

QEL_USER_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    Modal modal;
    modal.kind = ModalKind::MessageBox;
    modal.text = text != nullptr ? text : u"";
    modal.caption = caption != nullptr ? caption : u"エラー";
    modal.type = type;
    modal.owner = owner;
    modal.answer = 0;
    Modal* box = &modal;
    bool byStandIn = false;
    modal.finished = [box] { return box->answer != 0; };
    RunModalLoop(modal, [box, &byStandIn] {
        NoteClosedByStandIn("message box");
        box->answer = DefaultAnswer(box->type);
        byStandIn = true;
    });
    if (modal.answer == 0) modal.answer = DefaultAnswer(type);
    g_boxes.push_back(MessageBoxRecord{owner, modal.text, modal.caption, type, modal.answer, byStandIn});
    return modal.answer;
}

QEL_USER_API BOOL MessageBeep(UINT type) {
    g_beeps.push_back(type);
    return TRUE;
}

// Help is recorded, never shown; the maps of HELP_WM_HELP and HELP_CONTEXTMENU are read
// up to their terminating pair.
QEL_USER_API BOOL WinHelpW(HWND window, LPCWSTR helpFile, UINT command, ULONG_PTR data) {
    HelpCall call;
    call.window = window;
    call.file = helpFile != nullptr ? helpFile : u"";
    call.command = command;
    call.data = data;
    if ((command == HELP_WM_HELP || command == HELP_CONTEXTMENU) && data != 0) {
        const auto* map = reinterpret_cast<const DWORD*>(data);
        for (size_t i = 0; i < 4096 && map[2 * i] != 0; ++i) call.map.emplace_back(map[2 * i], map[2 * i + 1]);
    }
    g_help.push_back(std::move(call));
    return TRUE;
}
