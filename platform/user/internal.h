// Shared state of the user-interface stand-in's source files; not part of its interface.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/user/commctrl.h"
#include "platform/user/testing.h"

namespace standin::user {

// A built-in control's own state, owned by its window.
struct ControlState {
    virtual ~ControlState() = default;
};

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    WNDCLASSW wc{};
    bool builtIn = false;
};

// The pixels of a top-level window or a bitmap.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

struct Window {
    uint32_t magic = 0x574E4457;  // checked on every handle
    WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    Window* parent = nullptr;  // a child's parent; null for a top-level window
    Window* owner = nullptr;   // a top-level window's owner
    std::vector<Window*> children;  // in creation order, the Tab order of a dialog
    RECT rect{};  // in the parent's client coordinates; a top-level window's on the screen
    int id = 0;
    HINSTANCE instance = nullptr;
    std::u16string text;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;  // cbWndExtra bytes (a dialog's DWLP_ slots)
    std::unique_ptr<ControlState> state;
    HFONT font = nullptr;   // WM_SETFONT of a built-in control
    bool destroying = false;
    bool invalid = true;
    // Dialogs.
    bool isDialog = false;
    int templateId = 0;
    bool ended = false;
    INT_PTR result = 0;
    HWND savedFocus = nullptr;
    HFONT dialogFont = nullptr;
    bool ownsDialogFont = false;
    int defId = IDOK;
    // The pixels of a top-level window.
    std::unique_ptr<Surface> surface;
};

// The live window behind a handle, or null.
Window* Live(HWND window);
inline HWND H(Window* w) { return static_cast<HWND>(w); }
// The top-level window of a window.
Window* TopLevel(Window* w);
// The window's origin in its top-level window's client coordinates.
POINT OriginInTop(Window* w);
RECT ClientRectOf(Window* w);
// The WM_CTLCOLOR* messages (0x132-0x138).
inline bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }
// Sends a notification WM_COMMAND to the control's parent.
void NotifyParent(Window* control, WORD code);
// Registers the built-in classes once (buttons, edits, ...).
void RegisterBuiltInClasses();
void RegisterBuiltIn(const char16_t* name, WNDPROC proc, int extra = 0);
// The class name's lower-case form for comparisons.
std::u16string Lower(const std::u16string& text);

// Procedures of the built-in controls and of the stand-in's own windows.
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabProc(HWND, UINT, WPARAM, LPARAM);

// Calls a window or dialog procedure, recording the call when the procedure is the
// driver's (outside this library).
LRESULT CallProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CallDialogProc(DLGPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool IsOurs(const void* function);
void RecordCallback(LogKind kind, HWND window, UINT code, const std::string& text);
int DialogIdOf(HWND window);

// Posted messages and the modal loops.
void PumpPosted();
void KillTimersOf(HWND window);
void RemovePostedFor(HWND window);
void ResetMessages();
std::vector<Window*> LiveWindowList();
struct Modal {
    ModalKind kind = ModalKind::None;
    Window* window = nullptr;
    std::function<bool()> finished;
    // Message boxes.
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
    HWND owner = nullptr;
    int answer = 0;
};
std::vector<Modal*>& ModalStack();
// Runs the loop of the innermost modal until it is finished; `giveUp` closes it when
// the script has no step left.
void RunModalLoop(Modal& modal, const std::function<void()>& giveUp);
void NoteClosedByStandIn(const std::string& kind);

// Dialogs.
struct ParsedItem {
    DWORD helpId = 0, exStyle = 0, style = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::u16string className;
    std::u16string text;
    WORD titleOrdinal = 0;
    std::vector<BYTE> extra;
};
struct ParsedTemplate {
    DWORD helpId = 0, exStyle = 0, style = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    std::u16string menu, windowClass, caption;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::u16string font;
    std::vector<ParsedItem> items;
};
bool ParseDialogTemplate(const BYTE* bytes, size_t size, ParsedTemplate* out);
// Dialog units to pixels with the fixed base units.
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 12;
inline int DluToPixelsX(int x) { return (x * kBaseUnitX + 2) / 4; }
inline int DluToPixelsY(int y) { return (y * kBaseUnitY + 4) / 8; }
const BYTE* FindTemplate(HINSTANCE instance, LPCWSTR name, size_t* size);
HWND CreateDialogFromTemplate(HINSTANCE instance, const BYTE* bytes, size_t size, HWND owner, DLGPROC proc,
                              LPARAM param, int templateId, bool asChild);
// The dialog a control belongs to (its nearest dialog ancestor).
Window* DialogOf(Window* w);
// The focus target when a dialog gets the focus: its first Tab stop.
HWND FirstTabStop(Window* dialog);
// Keyboard handling of the dialog manager for a key on the focused window.
void DeliverKey(UINT vk);
void ClickButton(Window* button);

// Property sheets.
struct Sheet;
Sheet* SheetOfWindow(Window* w);
Sheet* ActiveSheet();
bool SheetChoosePage(Sheet* sheet, int templateId, std::string* error);
std::vector<PageView> SheetPages(Sheet* sheet);
HWND SheetCurrentPage(Sheet* sheet);
bool SheetHasApplyButton(Sheet* sheet);
long LivePageCount();

// GDI.
struct Surface;
std::unique_ptr<Surface> NewSurface(int width, int height);
void ResizeSurface(Window* top);
HDC DcForWindow(Window* w, bool client);
void PaintTree(Window* w);
Picture PictureOf(Window* w);
HFONT DefaultFont();
long LiveGdiCount();
// Text helpers for the controls.
SIZE MeasureText(HDC dc, const std::u16string& text);
void DrawControlText(HDC dc, const std::u16string& text, RECT rect, UINT format, bool enabled);
HBRUSH ControlColor(Window* control, UINT message, HDC dc);

// Views and user actions of the controls (the control files).
bool EditSelection(Window* w, DWORD* start, DWORD* end, DWORD* limit);
bool ChooseListItem(Window* w, int index);
bool ListView(Window* w, int* selection, std::vector<std::u16string>* items);
bool ListExtras(Window* w, std::vector<ULONG_PTR>* data, int* top);
HWND UpDownBuddy(Window* w);  // null for no up-down control
// UDS_ARROWKEYS: an arrow key on a buddy spins its up-down control; false when it has none.
bool SpinBuddyOf(Window* buddy, bool up);
bool SpinOnce(Window* w, bool up);
bool BarView(Window* w, int* pos, int* low, int* high);
int DefaultAnswer(UINT type);
bool IsAnswerOf(UINT type, int answer);

// Records.
void RecordMessageBox(const MessageBoxRecord& record);
void RecordSheetChanged(HWND sheet, HWND page);
int DialogIdOf(HWND window);
void ResetRecords();
void ResetWindows();
void ResetPages();

}  // namespace standin::user
