// Test and script control of the user-interface stand-in: the modal that is active, a
// view of every control, the actions a person could take, pictures, and recorders of
// what the driver's code did. Everything runs on the user-interface thread.
//
// Driving: a modal loop (DialogBoxParamW, PropertySheetW, MessageBoxW) first delivers
// every posted message and due timer, then asks the script for its next step. A step
// performs user actions on the innermost modal (the actions below). When there is no
// script or it has no step left, the loop closes its modal as a person giving up would
// (Cancel for a dialog or a sheet, the default button for a message box) and records
// that in ClosedByStandIn(), so a run never hangs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/user/commctrl.h"

#define QEL_USER_TESTING_API __attribute__((visibility("default")))

namespace standin::user {

// ---- the script ----------------------------------------------------------------
// The step returns false when it has nothing more to do.
QEL_USER_TESTING_API void SetScript(std::function<bool()> step);
// A list of actions, one per step, in order.
QEL_USER_TESTING_API void SetActions(std::vector<std::function<void()>> actions);
QEL_USER_TESTING_API void ClearScript();
// Modals the stand-in closed because the script had no step left (their kinds).
QEL_USER_TESTING_API std::vector<std::string> ClosedByStandIn();

// ---- what is on the screen -----------------------------------------------------
enum class ModalKind { None, Dialog, Sheet, MessageBox };

struct ModalView {
    ModalKind kind = ModalKind::None;
    HWND window = nullptr;       // the dialog or sheet; null for a message box
    int templateId = 0;          // a dialog's template id (0 when made from bytes without one)
    std::u16string caption;      // the title bar
    std::u16string text;         // a message box's text
    UINT type = 0;               // a message box's MB_ style
    HWND owner = nullptr;
};
// The innermost modal, and the whole stack from the outermost.
QEL_USER_TESTING_API ModalView ActiveModal();
QEL_USER_TESTING_API std::vector<ModalView> Modals();

struct PageView {
    int templateId = 0;   // the page's template id (0 for a page made from bytes)
    std::u16string title; // the tab's text
    HWND window = nullptr; // the page's dialog, null until the page is first shown
    bool current = false;
};
// The pages of the active sheet (of the innermost sheet modal), and its current page.
QEL_USER_TESTING_API std::vector<PageView> Pages();
QEL_USER_TESTING_API HWND CurrentPage();
// Whether the active sheet has the Apply button (no PSH_NOAPPLYNOW).
QEL_USER_TESTING_API bool SheetHasApply();

struct ControlView {
    int id = 0;
    std::u16string className;  // "Button", "Edit", "Static", "ComboBox", "ListBox", "msctls_updown32", ...
    DWORD style = 0;
    RECT rect{};               // in the dialog's client coordinates
    bool visible = false;
    bool enabled = false;
    bool focused = false;
    std::u16string text;
    int check = 0;             // buttons: BST_ value
    int selection = -1;        // combo and list boxes
    std::vector<std::u16string> items;
    int position = 0;          // up-down and track bar
    int rangeMin = 0;
    int rangeMax = 0;
    DWORD selStart = 0;        // edits: the selection
    DWORD selEnd = 0;
    int limit = 0;             // edits: EM_LIMITTEXT, 0 for the default
    std::vector<ULONG_PTR> itemData;  // combo and list boxes: each item's data
    int topIndex = 0;                 // combo and list boxes: the first line shown
    HWND buddy = nullptr;             // up-down: its buddy window
};
// The controls of a dialog or page in creation order (null: the current page of the
// active sheet, else the active dialog).
QEL_USER_TESTING_API std::vector<ControlView> Controls(HWND dialog = nullptr);
QEL_USER_TESTING_API ControlView Control(int id, HWND dialog = nullptr);
// One line per control: "7755 Edit 'HELLO' enabled visible focus sel 0-5".
QEL_USER_TESTING_API std::string DumpControls(HWND dialog = nullptr);

// ---- actions of a person -------------------------------------------------------
// Each acts on the innermost modal (for a sheet, on its current page) and returns false
// with ActionError() telling why when it cannot be done (no such control, disabled,
// hidden, wrong kind, a message box waiting for its answer, ...).
QEL_USER_TESTING_API std::string ActionError();
QEL_USER_TESTING_API bool ChoosePage(int templateId);  // a click on the page's tab
QEL_USER_TESTING_API bool Click(int id);               // a mouse click on a control
QEL_USER_TESTING_API bool Check(int id, bool on);      // a click when the state differs
QEL_USER_TESTING_API bool TypeInto(int id, const std::u16string& text);  // click at the end, then one WM_CHAR per character
QEL_USER_TESTING_API bool SetText(int id, const std::u16string& text);   // select all, then type the text
QEL_USER_TESTING_API bool ChooseItem(int id, int index);                  // a choice in a combo or list box
QEL_USER_TESTING_API bool ChooseItemText(int id, const std::u16string& text);
QEL_USER_TESTING_API bool Spin(int id, int steps);     // up-down arrows: positive up, negative down
QEL_USER_TESTING_API bool Focus(int id);               // the focus moves there as by the mouse
QEL_USER_TESTING_API bool PressKey(UINT virtualKey);   // a key on the focused control
QEL_USER_TESTING_API bool AnswerMessageBox(int answer);  // IDOK, IDCANCEL, IDYES, ...
QEL_USER_TESTING_API bool PressOk();
QEL_USER_TESTING_API bool PressCancel();
QEL_USER_TESTING_API bool PressApply();                // a sheet without Apply refuses

// ---- pictures ------------------------------------------------------------------
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top down
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// The window as drawn now (painted first when invalid); null: the innermost modal (a
// sheet with its current page).
QEL_USER_TESTING_API Picture TakePicture(HWND window = nullptr);
QEL_USER_TESTING_API bool WritePng(const Picture& picture, const std::string& path);

// ---- list capacity -------------------------------------------------------------
// Makes adding or inserting into a list or combo box fail with LB_ERRSPACE or
// CB_ERRSPACE (and notify LBN_ERRSPACE or CBN_ERRSPACE) once it holds `items` items;
// -1 removes the limit. The default applies to every list and combo box made after it.
QEL_USER_TESTING_API bool SetListCapacity(HWND control, int items);
QEL_USER_TESTING_API void SetDefaultListCapacity(int items);

// ---- fonts of the display ------------------------------------------------------
// A font EnumFontsW reports: its face, full name, type (TRUETYPE_FONTTYPE, 0 for a
// vector font, RASTER_FONTTYPE, DEVICE_FONTTYPE), pitch (FIXED_PITCH or
// VARIABLE_PITCH) and character set.
struct DisplayFont {
    std::u16string face;
    std::u16string fullName;
    DWORD type = TRUETYPE_FONTTYPE;
    BYTE pitch = VARIABLE_PITCH;
    BYTE charSet = 0;
};
// The fonts in force. Unless a table was set, they are the engine's font map (TrueType,
// variable pitch, its character sets) with, for a module given, the keys of its RCDATA
// 2000 as fixed-pitch TrueType faces and those of its RCDATA 2001 as vector fonts.
QEL_USER_TESTING_API std::vector<DisplayFont> DisplayFonts(HMODULE module = nullptr);
QEL_USER_TESTING_API void SetDisplayFonts(std::vector<DisplayFont> fonts);
QEL_USER_TESTING_API void ResetDisplayFonts();  // back to the default table
// Reads a display-font file (UTF-8 text, one font a line, fields separated by tabs:
// face, full name, type (truetype|vector|raster|device), pitch (fixed|variable),
// character set (a number); empty lines and lines starting with '#' ignored). False with
// `error` naming the line when the file cannot be read or a line is malformed.
QEL_USER_TESTING_API bool ReadDisplayFontsFile(const std::string& path, std::vector<DisplayFont>* fonts,
                                               std::string* error);

// ---- pictures drawn ------------------------------------------------------------
// Every bitmap or icon loaded from a resource (or a standard icon) that is drawn
// (DrawIcon(Ex), BitBlt and StretchBlt from a memory DC holding it, static and button
// images), in order; a drawing into a memory DC has no window and its rect in the
// bitmap's pixels.
struct DrawnImage {
    enum class Kind { Bitmap, Icon } kind = Kind::Bitmap;
    HMODULE module = nullptr;  // where the picture was loaded from; null for a standard icon
    int resourceId = 0;        // its resource id (IDI_ number of a standard icon); 0 when loaded by name
    HWND window = nullptr;     // the window drawn into; null for a memory DC
    int dialogId = 0;          // template id of the dialog or page that window belongs to
    int controlId = 0;         // the window's control id (0 for a dialog itself)
    RECT rect{};               // where, in the window's client coordinates
};
QEL_USER_TESTING_API std::vector<DrawnImage> DrawnImages();
QEL_USER_TESTING_API void ClearDrawnImages();

// ---- recorders -----------------------------------------------------------------
enum class LogKind { Message, PageCallback, SheetCallback };
struct LogEntry {
    LogKind kind = LogKind::Message;
    HWND window = nullptr;
    int dialogId = 0;     // template id of the dialog or page the window belongs to
    UINT message = 0;     // the message; PSPCB_ code; PROPSHEETUI_REASON_ code
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT notifyCode = 0;  // WM_NOTIFY: NMHDR.code; WM_COMMAND: the notification code
    bool posted = false;
    std::string text;     // "WM_NOTIFY PSN_SETACTIVE", "1127", "PSPCB_CREATE", "INIT", ...
};
// Messages delivered to procedures outside the stand-in (the driver's window and dialog
// procedures), page callbacks and common property sheet callbacks, in order.
QEL_USER_TESTING_API std::vector<LogEntry> MessageLog();
QEL_USER_TESTING_API void ClearMessageLog();
// Adds a callback of the common property sheet stand-in to the log (its reasons).
QEL_USER_TESTING_API void RecordSheetCallback(UINT reason, const std::string& text);
// The log's texts, keeping only entries whose text begins with one of the prefixes
// (all when none are given).
QEL_USER_TESTING_API std::vector<std::string> MessageLogTexts(const std::vector<std::string>& prefixes = {});
// A readable name of a message ("WM_INITDIALOG", "BM_SETCHECK", or its number).
QEL_USER_TESTING_API std::string MessageName(UINT message);

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
    int answer = 0;
    bool byStandIn = false;  // answered with the default button because the script had no step
};
QEL_USER_TESTING_API std::vector<MessageBoxRecord> MessageBoxes();
QEL_USER_TESTING_API std::vector<UINT> Beeps();

struct HelpCall {
    HWND window = nullptr;
    std::u16string file;
    UINT command = 0;
    ULONG_PTR data = 0;
    std::vector<std::pair<DWORD, DWORD>> map;  // HELP_WM_HELP, HELP_CONTEXTMENU: (control id, help id) pairs
};
QEL_USER_TESTING_API std::vector<HelpCall> HelpCalls();
// A PSM_CHANGED a page sent to its sheet.
struct SheetChange {
    HWND sheet = nullptr;
    HWND page = nullptr;   // the wParam: the page that changed
    int pageTemplate = 0;  // that page's template id (0 when it is not a live dialog)
};
QEL_USER_TESTING_API std::vector<SheetChange> SheetChanges();
QEL_USER_TESTING_API void ClearRecords();  // message boxes, beeps, help calls, sheet changes, log, images drawn

// Leak counts.
QEL_USER_TESTING_API long LiveWindows();
QEL_USER_TESTING_API long LiveGdiObjects();  // created pens, brushes, fonts, bitmaps, regions, DCs, icons
QEL_USER_TESTING_API long LivePages();       // property-sheet pages not yet destroyed

// ---- the clock and the keyboard ------------------------------------------------
// The virtual clock of timers; advancing posts WM_TIMER for every timer that fell due.
QEL_USER_TESTING_API void AdvanceClock(DWORD milliseconds);
QEL_USER_TESTING_API DWORD ClockNow();

// Destroys every window, page and object, and clears the script, records, clock, list
// capacities and the display-font table.
QEL_USER_TESTING_API void ResetUser();

}  // namespace standin::user
