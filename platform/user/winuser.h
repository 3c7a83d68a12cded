// Windows user interface of the stand-in (the part of user32 the settings library
// calls): windows, classes and procedures, messages and their queue, timers on a
// virtual clock, dialogs from templates, the built-in controls, message boxes, help
// calls, painting. Exported with C linkage from libqeluser, under the Windows names,
// numbers and contracts.
//
// The stand-in is headless and single-threaded: every window belongs to the thread that
// drives the user interface, and a modal loop (a dialog box, a property sheet, a message
// box) runs the test or script actions of platform/user/testing.h instead of waiting
// for a person.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/user/wingdi.h"

using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using HMENU = void*;
using LPINT = int*;
using PINT = int*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// The result is unsigned, so a signed coordinate packed into a message needs a cast to SHORT
// first: -5 travels as 0xFFFB and would otherwise read as 65531.
constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31 only. Where DWORD_PTR is 64 bits wide the upper half is dropped, so
// 0x100030007 gives 3.
constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// The high word is widened to DWORD before the shift. A bare WORD would promote to a signed int,
// and a value of 0x8000 or more would then be shifted into the sign bit. MAKELONG(7, 3) is
// 0x00030007.
constexpr DWORD MAKELONG(WORD low, WORD high) { return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16); }
// Builds the wParam of WM_COMMAND with the control id low and the notification code high, so a
// click on the OK button is MAKEWPARAM(IDOK, BN_CLICKED), which is 1.
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return MAKELONG(low, high); }
// The unsigned 32-bit value is widened without sign extension: with a 64-bit LPARAM,
// MAKELPARAM(0xFFFF, 0xFFFF) is 0xFFFFFFFF and not -1. Code that needs -1 must pass it directly.
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(MAKELONG(low, high)); }
constexpr LRESULT MAKELRESULT(WORD low, WORD high) { return static_cast<LRESULT>(MAKELONG(low, high)); }
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEW(i)

// ---- window styles -------------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000u;
// Excludes WS_POPUP. The bit also changes how creation reads its menu argument: for a child window
// that argument is the control id, not a menu.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Equal to WS_BORDER | WS_DLGFRAME. A test for a caption must compare the whole mask, (style &
// WS_CAPTION) == WS_CAPTION, because a plain bordered window already has one of the two bits.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
// On a control this starts a new group for the arrow keys, which runs until the next control with
// the bit. On a top-level window Windows reads the same bit as the minimize box, and the
// WS_TABSTOP bit as the maximize box.
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// Made of WS_CAPTION (0x00C00000), WS_SYSMENU (0x00080000), WS_THICKFRAME (0x00040000) and the two
// bits 0x00030000, which on a top-level window stand for the minimize and maximize boxes.
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
// The sum of WS_POPUP, WS_BORDER and WS_SYSMENU. There is no WS_DLGFRAME in it, so a caption
// appears only when WS_CAPTION is added.
inline constexpr DWORD WS_POPUPWINDOW = 0x80880000u;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
// Marks a window whose children take part in the dialog navigation of its parent. Without it the
// Tab order treats the window as a single control and does not enter it, which matters for dialogs
// nested as pages.
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

// The cast yields the smallest int, a marker value rather than a coordinate. Arithmetic on a
// position must not run before this value has been ruled out.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ---- classes -------------------------------------------------------------------
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // These bytes are reached with indices from zero upwards in GetWindowLongPtrW, while the
    // negative indices are the fixed slots. A private class used for dialogs must reserve at least
    // DLGWINDOWEXTRA here, since the dialog slots live in the same bytes.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // May hold a COLOR_ index plus one, cast to a brush, instead of a real brush. The one is added
    // because COLOR_SCROLLBAR is 0 and would look like no brush; COLOR_WINDOW is thus given as 6.
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    // Either text or an atom carried in the pointer by MAKEINTRESOURCEW. Check which it is before
    // reading characters through it.
    LPCWSTR lpszClassName;
};

// Names of the built-in classes (their template ordinals are 0x80-0x85).
#define WC_BUTTONW u"Button"
#define WC_EDITW u"Edit"
#define WC_STATICW u"Static"
#define WC_LISTBOXW u"ListBox"
#define WC_SCROLLBARW u"ScrollBar"
#define WC_COMBOBOXW u"ComboBox"
// An atom (32770) in the form of a pointer, unlike the text names above. It can be passed as a
// class name but must not be read or compared as a string.
#define WC_DIALOG MAKEINTRESOURCEW(0x8002)

// ---- class long slots ----------------------------------------------------------
inline constexpr int GCLP_HBRBACKGROUND = -10;
// Class slots are shared by the windows of the class, so setting one through a single window
// affects its siblings too. To change one window alone, answer WM_SETCURSOR or WM_ERASEBKGND in
// its procedure.
inline constexpr int GCLP_HCURSOR = -12;
inline constexpr int GCLP_HICON = -14;
inline constexpr int GCL_STYLE = -26;

// ---- window long slots ---------------------------------------------------------
inline constexpr int GWLP_WNDPROC = -4;
// Negative indices name slots that a window has whatever its class, so they cannot collide with
// the extra bytes that the class reserves from index 0 upwards.
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
// For a child window this is the value given as the menu argument at creation, and the one that
// GetDlgItem looks for and WM_COMMAND reports.
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int GWL_ID = GWLP_ID;
// The dialog slots of a 64-bit system; the DWL_ names are the same slots.
inline constexpr int DWLP_MSGRESULT = 0;
// Derived from the type sizes, not written as numbers: with 8-byte results and pointers the slots
// lie at 0, 8 and 16. The fixed 32-bit offsets 4 and 8 would be wrong here, as 8 is now the dialog
// procedure.
inline constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT));
inline constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
inline constexpr int DWL_MSGRESULT = DWLP_MSGRESULT;
inline constexpr int DWL_DLGPROC = DWLP_DLGPROC;
// The old name keeps older source compiling but has the new offset. A pointer stored in this slot
// needs SetWindowLongPtrW, because the plain form takes a LONG and cuts it to 32 bits.
inline constexpr int DWL_USER = DWLP_USER;
// Covers the three slots above: DWLP_USER starts at 16 and ends at 24 with 8-byte pointers, which
// fits in 30. A class derived from the dialog class puts its own data from this offset on.
inline constexpr int DLGWINDOWEXTRA = 30;  // bytes of extra window memory of a dialog

// ---- messages ------------------------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
// Arrives while CreateWindowExW is still running, so the creator has not yet received the handle.
// lParam points to a CREATESTRUCTW, and a result of -1 makes the creation fail.
inline constexpr UINT WM_CREATE = 0x0001;
// Sent while the children still exist, so their contents can still be read here. WM_NCDESTROY
// follows once they are gone and is the last message, which makes it the place to free data
// attached to the window.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
// wParam counts the terminating zero, whereas WM_GETTEXTLENGTH leaves it out. A buffer for the
// whole text therefore needs the reported length plus one.
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
// Produced from the window's invalid area rather than stored like a posted message. A handler that
// neither calls BeginPaint nor validates the area leaves it invalid, and the message keeps coming
// back.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
// Ends a message loop by making GetMessageW return 0. It belongs to no window, so a window
// procedure is not the place to wait for it.
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
// With a nonzero low word in lParam, wParam is the handle of the control to focus; with zero,
// wParam only chooses next or previous. Dialog code uses it in place of SetFocus so that the
// default button border follows the focus.
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_DELETEITEM = 0x002D;
// The control uses the font but does not own it. The sender must keep the font alive for as long
// as the control may draw, and delete it afterwards.
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
// lParam points to an NMHDR, often the head of a larger record. A dialog procedure cannot simply
// return the answer: it stores it in DWLP_MSGRESULT and returns TRUE.
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
// Sent after the controls exist and before the dialog is shown. TRUE lets the dialog manager set
// the focus to the control in wParam; a procedure that has set the focus itself must return FALSE,
// or its choice is overwritten.
inline constexpr UINT WM_INITDIALOG = 0x0110;
// The low word of wParam is the id, the high word the notification code, and lParam the control's
// handle. Code values repeat between control classes, so a code means something only together with
// the id.
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
// For the colour messages a dialog procedure returns the brush itself, not TRUE with
// DWLP_MSGRESULT. The brush stays the property of the procedure's owner and must outlive the
// drawing.
inline constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
// From here on the numbers belong to the window class, so one value means different things to
// different classes: WM_USER + 0 is DM_GETDEFID for a dialog. Send such messages only to a window
// of known class.
inline constexpr UINT WM_USER = 0x0400;

inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
// Found in the high word of the DM_GETDEFID result when there is a default button, with its id in
// the low word: 0x534B0001 for IDOK. Test it first, since a result of 0 means there is none.
inline constexpr WORD DC_HASDEFID = 0x534B;

// WM_ACTIVATE, WM_SIZE, WM_SYSCOMMAND
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
// Windows uses the low four bits of the WM_SYSCOMMAND wParam for itself, so a handler compares
// (wParam & 0xFFF0) with this value.
inline constexpr WPARAM SC_CLOSE = 0xF060;

// WM_GETDLGCODE results
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
// Deliberately the same bit as DLGC_WANTALLKEYS. A control that wants only some keys inspects the
// MSG that lParam points to and sets the bit for those alone; claiming it for each key takes Tab,
// Enter and Esc from the dialog.
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
// Tells the dialog manager that the control understands EM_SETSEL, so its text can be selected as
// a whole when Tab moves the focus to it.
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// ---- keys ----------------------------------------------------------------------
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_F1 = 0x70;
// The top bit reports that the key is down, and since SHORT is signed the usual test is a result
// below zero. The lowest bit is the toggle state, so comparing the result with 1 or TRUE does not
// test for a pressed key.
QEL_USER_API SHORT GetKeyState(int key);

// ---- records of messages -------------------------------------------------------
struct MSG {
    // Null for a message that is addressed to the thread and not to a window, such as WM_QUIT.
    // Dispatching one of those reaches no window procedure.
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Size and position are stored in the reverse order of the CreateWindowExW parameters: cy, cx,
    // y, x. Initialise the record by field name or with care, as the four ints swap without a
    // compiler error.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// Common head of notification records. Larger ones place it first, so the receiver reads code and
// sender through this type and only then casts the same pointer to the full record.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    // Unsigned, though many common-control codes are defined as negative numbers. Such a code is
    // held as its wrapped value and must be compared as a UINT.
    UINT code;
};
using LPNMHDR = NMHDR*;

struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    // Holds a window handle when iContextType is HELPINFO_WINDOW and a menu handle when it is
    // HELPINFO_MENUITEM, so check the type before using it.
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
};
using LPHELPINFO = HELPINFO*;
inline constexpr int HELPINFO_WINDOW = 0x0001;
inline constexpr int HELPINFO_MENUITEM = 0x0002;

// Owner-drawn controls.
inline constexpr UINT ODT_MENU = 1;
inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODT_COMBOBOX = 3;
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODT_STATIC = 5;
// The action says why a redraw is asked for, while the ODS_ bits describe the state to draw. Both
// groups are bit sets, so test single bits and do not compare whole values.
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;
inline constexpr UINT ODS_FOCUS = 0x0010;
inline constexpr UINT ODS_DEFAULT = 0x0020;
inline constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    // Unsigned, so the -1 that list and combo boxes use for "no item" appears as 0xFFFFFFFF. Check
    // for it before fetching text or data by this index.
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    // Lent by the control for this one message. Objects selected into it must be swapped back
    // before returning, or the control goes on drawing with them.
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// Works in the opposite direction to DRAWITEMSTRUCT: the owner fills in the size fields. A
// fixed-height list asks while it is being created, which in a dialog is before WM_INITDIALOG, so
// the answer cannot rely on data set up there.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

struct PAINTSTRUCT {
    HDC hdc;
    // Nonzero when the background has not been erased, for example because WM_ERASEBKGND returned
    // 0. The painter must then fill the background itself.
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// ---- buttons -------------------------------------------------------------------
inline constexpr DWORD BS_PUSHBUTTON = 0x00000000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;
inline constexpr DWORD BS_CHECKBOX = 0x00000002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x00000003;
inline constexpr DWORD BS_RADIOBUTTON = 0x00000004;
inline constexpr DWORD BS_3STATE = 0x00000005;
inline constexpr DWORD BS_AUTO3STATE = 0x00000006;
inline constexpr DWORD BS_GROUPBOX = 0x00000007;
inline constexpr DWORD BS_USERBUTTON = 0x00000008;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x00000009;
inline constexpr DWORD BS_OWNERDRAW = 0x0000000B;
// Button types are numbers in the low four bits, not flags. BS_AUTORADIOBUTTON (9) contains the
// bit of BS_DEFPUSHBUTTON (1), so mask first and compare for equality.
inline constexpr DWORD BS_TYPEMASK = 0x0000000F;
inline constexpr DWORD BS_LEFTTEXT = 0x00000020;
inline constexpr DWORD BS_ICON = 0x00000040;
inline constexpr DWORD BS_BITMAP = 0x00000080;
inline constexpr DWORD BS_CENTER = 0x00000300;
// Needed for the focus and double-click notifications of an ordinary button. BN_CLICKED is sent
// without it.
inline constexpr DWORD BS_NOTIFY = 0x00004000;

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
// Returns several facts in one value. A checked button that is pressed and has the focus gives
// 0x0001 | 0x0004 | 0x0008 = 0x000D, so mask with 3 to get the check state.
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT BM_GETIMAGE = 0x00F6;
inline constexpr UINT BM_SETIMAGE = 0x00F7;
inline constexpr UINT BST_UNCHECKED = 0x0000;
inline constexpr UINT BST_CHECKED = 0x0001;
inline constexpr UINT BST_INDETERMINATE = 0x0002;
inline constexpr UINT BST_PUSHED = 0x0004;
inline constexpr UINT BST_FOCUS = 0x0008;

// The value 0 is also STN_CLICKED and the code of a menu command. The id tells the controls apart,
// and a null lParam marks the menu.
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD BN_DOUBLECLICKED = 5;
inline constexpr WORD BN_SETFOCUS = 6;
inline constexpr WORD BN_KILLFOCUS = 7;

// ---- statics -------------------------------------------------------------------
inline constexpr DWORD SS_LEFT = 0x00000000;
inline constexpr DWORD SS_CENTER = 0x00000001;
inline constexpr DWORD SS_RIGHT = 0x00000002;
inline constexpr DWORD SS_ICON = 0x00000003;
inline constexpr DWORD SS_BLACKRECT = 0x00000004;
inline constexpr DWORD SS_GRAYRECT = 0x00000005;
inline constexpr DWORD SS_WHITERECT = 0x00000006;
inline constexpr DWORD SS_BLACKFRAME = 0x00000007;
inline constexpr DWORD SS_GRAYFRAME = 0x00000008;
inline constexpr DWORD SS_WHITEFRAME = 0x00000009;
inline constexpr DWORD SS_SIMPLE = 0x0000000B;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x0000000C;
inline constexpr DWORD SS_OWNERDRAW = 0x0000000D;
inline constexpr DWORD SS_BITMAP = 0x0000000E;
inline constexpr DWORD SS_ETCHEDHORZ = 0x00000010;
inline constexpr DWORD SS_ETCHEDVERT = 0x00000011;
inline constexpr DWORD SS_ETCHEDFRAME = 0x00000012;
// One bit wider than BS_TYPEMASK. Masking SS_ETCHEDFRAME (0x12) with 0x0F would give 2 and turn it
// into SS_RIGHT.
inline constexpr DWORD SS_TYPEMASK = 0x0000001F;
// Without it an ampersand marks the next letter as a shortcut and is not shown. Set it where the
// text may hold file names or other free text.
inline constexpr DWORD SS_NOPREFIX = 0x00000080;
// A static sends STN_CLICKED only with this style; otherwise mouse hits pass through to the window
// behind it.
inline constexpr DWORD SS_NOTIFY = 0x00000100;
inline constexpr DWORD SS_CENTERIMAGE = 0x00000200;
inline constexpr DWORD SS_SUNKEN = 0x00001000;

inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr WORD STN_CLICKED = 0;

// ---- single-line edits ---------------------------------------------------------
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_LOWERCASE = 0x0010;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;

inline constexpr UINT EM_GETSEL = 0x00B0;
// wParam is the start and lParam the end, one past the last selected character. 0 and -1 select
// the whole text, and a start of -1 removes the selection.
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
// Restricts what the user can type or paste, not what SetWindowTextW stores. Code that reads the
// field must still cope with a longer text that the program put there.
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;

inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
// Setting the text from code sends this as well as typing does. A handler that rewrites the same
// edit needs a guard, or it calls itself again.
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;
inline constexpr WORD EN_ERRSPACE = 0x0500;
inline constexpr WORD EN_MAXTEXT = 0x0501;

// ---- list boxes ----------------------------------------------------------------
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
// An owner-drawn list without this style keeps the value passed to LB_ADDSTRING as item data and
// not as text, so the pointer must stay valid and LB_GETTEXT does not return characters.
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_USETABSTOPS = 0x0080;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_MULTICOLUMN = 0x0200;
inline constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
inline constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
inline constexpr DWORD LBS_NOSEL = 0x4000;
// Combines LBS_NOTIFY and LBS_SORT (3) with the window styles WS_VSCROLL (0x00200000) and
// WS_BORDER (0x00800000).
inline constexpr DWORD LBS_STANDARD = 0x00A00003;

inline constexpr UINT LB_ADDSTRING = 0x0180;
// Puts the item at the index in wParam, or at the end for -1, and ignores LBS_SORT. Mixed with
// LB_ADDSTRING in a sorted list it breaks the order that later additions rely on.
inline constexpr UINT LB_INSERTSTRING = 0x0181;
// Later items move down by one index. A loop that deletes several items must run from the last to
// the first.
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETSEL = 0x0185;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETSEL = 0x0187;
inline constexpr UINT LB_GETCURSEL = 0x0188;
// Carries no buffer size, so nothing limits the copy. Ask LB_GETTEXTLEN first and provide room for
// that many characters plus the terminating zero.
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_SELECTSTRING = 0x018C;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
// Matches the beginning of an item, so "Key" also finds "Keyboard". The search starts after the
// index in wParam and wraps round; -1 searches from the top. LB_FINDSTRINGEXACT requires the whole
// text.
inline constexpr UINT LB_FINDSTRING = 0x018F;
// Tab stops in dialog units: wParam 0 gives the default (every 32 units), 1 one
// distance repeated, n the n stops in increasing order.
inline constexpr UINT LB_SETTABSTOPS = 0x0192;
inline constexpr UINT LB_SETCOLUMNWIDTH = 0x0195;  // LBS_MULTICOLUMN: wParam pixels
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMRECT = 0x0198;
// Item data of -1 cannot be told from LB_ERR. Validate the index when such data is possible.
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT LB_ERRSPACE = -2;

inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD LBN_SELCANCEL = 3;
inline constexpr WORD LBN_SETFOCUS = 4;
inline constexpr WORD LBN_KILLFOCUS = 5;
// The cast gives 0xFFFE, the form in which HIWORD delivers the code. Comparing that unsigned word
// with a plain -2 would not match.
inline constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2);

// ---- combo boxes ---------------------------------------------------------------
inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
// The three combo kinds are numbers in the low two bits: 3 holds the bits of both CBS_SIMPLE and
// CBS_DROPDOWN. Mask with 3 and compare instead of testing one bit.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD CBS_HASSTRINGS = 0x0200;

inline constexpr UINT CB_GETEDITSEL = 0x0140;
inline constexpr UINT CB_LIMITTEXT = 0x0141;
inline constexpr UINT CB_SETEDITSEL = 0x0142;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_FINDSTRING = 0x014C;
inline constexpr UINT CB_SELECTSTRING = 0x014D;
// Changes the selection without sending CBN_SELCHANGE, so code that depends on the new choice must
// be called separately. An index of -1 clears the selection and returns CB_ERR although nothing
// failed.
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
// wParam -1 sets the height of the selection field; an item index sets the height in the list.
inline constexpr UINT CB_SETITEMHEIGHT = 0x0153;
inline constexpr UINT CB_GETITEMHEIGHT = 0x0154;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr UINT CB_GETTOPINDEX = 0x015B;
inline constexpr UINT CB_SETTOPINDEX = 0x015C;
inline constexpr LRESULT CB_OKAY = 0;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr LRESULT CB_ERRSPACE = -2;

// In a combo with an edit field the text still shows the previous choice at this moment. Read the
// new one with CB_GETCURSEL and CB_GETLBTEXT.
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_DBLCLK = 2;
// The codes part from those of the list box here: 3 is the focus for a combo box but LBN_SELCANCEL
// for a list box, so a handler cannot serve both classes by number.
inline constexpr WORD CBN_SETFOCUS = 3;
inline constexpr WORD CBN_KILLFOCUS = 4;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD CBN_EDITUPDATE = 6;
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;
inline constexpr WORD CBN_SELENDOK = 9;
inline constexpr WORD CBN_SELENDCANCEL = 10;
inline constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1);

// ---- scroll codes (WM_HSCROLL, WM_VSCROLL) -------------------------------------
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
// For both thumb codes the position is in the high word of wParam, which holds 16 bits. Positions
// above 65535 do not fit there.
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_ENDSCROLL = 8;

// ---- dialog styles -------------------------------------------------------------
inline constexpr DWORD DS_ABSALIGN = 0x0001;
inline constexpr DWORD DS_SYSMODAL = 0x0002;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010;
inline constexpr DWORD DS_LOCALEDIT = 0x0020;
// Announces that font data follow the header of the dialog template. The bit and the data must
// agree, because the controls are found by reading on from there.
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_NOIDLEMSG = 0x0100;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;
inline constexpr DWORD DS_CONTEXTHELP = 0x2000;
// Two bits, 0x0040 | 0x0008 = 0x0048. Compare against the whole mask, since DS_SETFONT alone
// already gives a nonzero result.
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

inline constexpr int IDOK = 1;
// Also what the dialog manager sends for Esc and for closing the dialog, even when no button has
// this id. A dialog procedure should handle it in any case.
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;

// ---- message boxes -------------------------------------------------------------
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
// The type is a number in the low four bits: MB_YESNOCANCEL (3) holds the bits of MB_OKCANCEL and
// MB_ABORTRETRYIGNORE. The icon and default-button fields need their own masks in the same way.
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
// Equal to MB_ICONHAND | MB_ICONQUESTION, so testing for the hand bit alone would take a warning
// for an error. Mask with MB_ICONMASK and compare.
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFMASK = 0x00000F00;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;

// ---- help ----------------------------------------------------------------------
inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_INDEX = 0x0003;
inline constexpr UINT HELP_CONTENTS = 0x0003;
inline constexpr UINT HELP_HELPONHELP = 0x0004;
inline constexpr UINT HELP_SETINDEX = 0x0005;
inline constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
inline constexpr UINT HELP_FORCEFILE = 0x0009;
inline constexpr UINT HELP_CONTEXTMENU = 0x000A;
inline constexpr UINT HELP_FINDER = 0x000B;
// The data argument is the address of pairs of control id and help topic, closed by a zero pair.
// HELP_CONTEXTMENU takes the same table, and without the end mark the search would run past it.
inline constexpr UINT HELP_WM_HELP = 0x000C;
inline constexpr UINT HELP_SETPOPUP_POS = 0x000D;
inline constexpr UINT HELP_KEY = 0x0101;

// ---- show, position, navigation ------------------------------------------------
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

// The NO flags switch parts of SetWindowPos off, so flags of 0 move, size and reorder the window.
// A caller that wants only one of these must exclude the others.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;

inline constexpr UINT PM_NOREMOVE = 0x0000;
// Without this flag a peeked message stays queued, and a loop that only peeks finds the same one
// again.
inline constexpr UINT PM_REMOVE = 0x0001;

// ---- system colours and metrics ------------------------------------------------
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;

// ---- edges ---------------------------------------------------------------------
inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
// Each edge joins an outer and an inner line: here 0x0002 | 0x0004 = 0x0006, a sunken line outside
// a raised one, which looks like a groove. EDGE_BUMP reverses the pair, 0x0001 | 0x0008 = 0x0009.
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = 0x000F;

// ---- images --------------------------------------------------------------------
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
// Marks an image that is owned by the system cache and not by the caller, who must not destroy it.
inline constexpr UINT LR_SHARED = 0x8000;

// ---- windows -------------------------------------------------------------------
QEL_USER_API ATOM RegisterClassW(const WNDCLASSW* wc);
// Windows of the class must be destroyed first; while one exists the class stays registered.
QEL_USER_API BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance);
QEL_USER_API BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR name, WNDCLASSW* wc);
QEL_USER_API int GetClassNameW(HWND window, LPWSTR name, int chars);
// The window procedure runs before this returns, so a global that receives the handle is not yet
// set during WM_CREATE. param reaches the procedure as lpCreateParams, the usual way to hand an
// object to its window.
QEL_USER_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, int x,
                                  int y, int width, int height, HWND parent, HMENU menuOrId,
                                  HINSTANCE instance, LPVOID param);
QEL_USER_API BOOL DestroyWindow(HWND window);
QEL_USER_API BOOL IsWindow(HWND window);
QEL_USER_API BOOL IsChild(HWND parent, HWND window);
// Gives the owner for an owned popup window and the parent for a child. Use GetWindow with
// GW_OWNER where the difference matters.
QEL_USER_API HWND GetParent(HWND window);
QEL_USER_API HWND GetWindow(HWND window, UINT relation);
QEL_USER_API HWND GetDesktopWindow();
QEL_USER_API BOOL ShowWindow(HWND window, int command);
// Takes the ancestors into account: a control with WS_VISIBLE in a hidden dialog reports FALSE. To
// learn whether the control itself was hidden, read its style.
QEL_USER_API BOOL IsWindowVisible(HWND window);
QEL_USER_API BOOL EnableWindow(HWND window, BOOL enable);  // TRUE when it was disabled before
QEL_USER_API BOOL IsWindowEnabled(HWND window);
QEL_USER_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
QEL_USER_API BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
QEL_USER_API BOOL GetWindowRect(HWND window, RECT* rect);  // screen coordinates
QEL_USER_API BOOL GetClientRect(HWND window, RECT* rect);
QEL_USER_API BOOL ScreenToClient(HWND window, POINT* point);
QEL_USER_API BOOL ClientToScreen(HWND window, POINT* point);
// Lets a RECT be converted by passing its address as two points with a count of 2. A null window
// stands for the screen.
QEL_USER_API int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
QEL_USER_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Returns the former value, which a subclassing caller must keep so as to forward messages and
// restore it later. Since 0 can be a genuine former value, it does not prove failure.
QEL_USER_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
QEL_USER_API LONG GetWindowLongW(HWND window, int index);
QEL_USER_API LONG SetWindowLongW(HWND window, int index, LONG value);
QEL_USER_API ULONG_PTR GetClassLongPtrW(HWND window, int index);
QEL_USER_API ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);
QEL_USER_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
QEL_USER_API int GetWindowTextW(HWND window, LPWSTR text, int chars);
QEL_USER_API int GetWindowTextLengthW(HWND window);
QEL_USER_API HWND SetFocus(HWND window);
QEL_USER_API HWND GetFocus();
QEL_USER_API HWND GetActiveWindow();
QEL_USER_API HWND SetActiveWindow(HWND window);
QEL_USER_API HWND SetCapture(HWND window);
QEL_USER_API BOOL ReleaseCapture();
QEL_USER_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
QEL_USER_API BOOL ValidateRect(HWND window, const RECT* rect);
QEL_USER_API BOOL UpdateWindow(HWND window);
QEL_USER_API BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
// Marks the area as painted and hands out the device context. Each call needs its EndPaint with
// the same record, and the pair belongs only in the handling of WM_PAINT; elsewhere use GetDC and
// ReleaseDC.
QEL_USER_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
QEL_USER_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
QEL_USER_API HDC GetDC(HWND window);
QEL_USER_API int ReleaseDC(HWND window, HDC dc);
QEL_USER_API DWORD GetSysColor(int index);
// The brush belongs to the system, so a caller must not delete it.
QEL_USER_API HBRUSH GetSysColorBrush(int index);
QEL_USER_API int GetSystemMetrics(int index);

// ---- messages ------------------------------------------------------------------
QEL_USER_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled. Whatever a pointer in the parameters refers to must still
// exist then, which rules out local variables of the sender.
QEL_USER_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QEL_USER_API void PostQuitMessage(int exitCode);
// Has three outcomes: 0 for WM_QUIT, -1 for an error and another nonzero value for a message. A
// loop that tests only for nonzero would treat an error as a message.
QEL_USER_API BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last);
QEL_USER_API BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
QEL_USER_API BOOL TranslateMessage(const MSG* msg);
QEL_USER_API LRESULT DispatchMessageW(const MSG* msg);
// The way to call a procedure obtained from GWLP_WNDPROC. That value may be a handle and not a
// plain function address, so calling it directly is not allowed.
QEL_USER_API LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
QEL_USER_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Using the id of a running timer of the same window replaces that timer. With a null window the
// id is ignored, and the returned one must be kept for KillTimer.
QEL_USER_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
QEL_USER_API BOOL KillTimer(HWND window, UINT_PTR id);

// ---- dialogs -------------------------------------------------------------------
QEL_USER_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                                     LPARAM param);
QEL_USER_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner,
                                             DLGPROC proc, LPARAM param);
QEL_USER_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc,
                                     LPARAM param);
QEL_USER_API HWND CreateDialogIndirectParamW(HINSTANCE instance, const void* dialogTemplate, HWND owner,
                                             DLGPROC proc, LPARAM param);
// Only for dialogs run by the DialogBox functions: it records the result and lets the modal loop
// end, so the rest of the calling handler still runs. A dialog made by the CreateDialog functions
// is closed with DestroyWindow.
QEL_USER_API BOOL EndDialog(HWND dialog, INT_PTR result);
// Meant for window procedures of private dialog classes. It calls the dialog procedure itself, so
// calling it from there would recurse without end.
QEL_USER_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Handles Tab, arrows, Enter and Esc for a modeless dialog. When it returns nonzero the message
// has been processed and must not be translated or dispatched again.
QEL_USER_API BOOL IsDialogMessageW(HWND dialog, MSG* msg);
// Searches direct children only, so a control inside a nested page must be asked for with that
// page as the dialog.
QEL_USER_API HWND GetDlgItem(HWND dialog, int id);
QEL_USER_API int GetDlgCtrlID(HWND window);
QEL_USER_API LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
QEL_USER_API UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int chars);
QEL_USER_API BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// The A forms convert through the ANSI code page (932).
QEL_USER_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int bytes);
QEL_USER_API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
// A result of 0 is either the number 0 or text that is not a number. Only translated tells them
// apart.
QEL_USER_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
QEL_USER_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
QEL_USER_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
QEL_USER_API UINT IsDlgButtonChecked(HWND dialog, int id);
// Clears the buttons whose ids lie from first to last and sets check. The ids of one group must
// therefore be consecutive, with no other control's id between them.
QEL_USER_API BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
QEL_USER_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
QEL_USER_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Converts dialog units with the dialog's own font: a quarter of the average character width
// across and an eighth of the height down. With a 6 by 13 font, 40 by 16 units become 60 by 26
// pixels.
QEL_USER_API BOOL MapDialogRect(HWND dialog, RECT* rect);
// Describes the system font only. For a dialog whose template sets a font, MapDialogRect gives the
// matching result.
QEL_USER_API LONG GetDialogBaseUnits();

QEL_USER_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
QEL_USER_API BOOL MessageBeep(UINT type);
QEL_USER_API BOOL WinHelpW(HWND window, LPCWSTR helpFile, UINT command, ULONG_PTR data);

// ---- icons, bitmaps, drawing helpers -------------------------------------------
// Icons and bitmaps are resources of the module: type 14 (a group icon naming its
// image) or 3 (an icon image), and 2 (a bitmap). A bitmap is a packed device-independent
// bitmap (BITMAPINFOHEADER, colour table, rows bottom up, each padded to 4 bytes; 1, 4,
// 8, 24 or 32 bits, BI_RGB) or the stand-in's picture format (resources/picture.h); an
// icon is an icon image (such a bitmap of doubled height: the colours, then a one-bit
// mask, set bits transparent), a group icon naming its images (the 32 x 32 one is
// taken) or the picture format. Drawing either is logged (testing.h).
inline constexpr WORD RT_BITMAP_ID = 2;
inline constexpr WORD RT_ICON_ID = 3;
inline constexpr WORD RT_GROUP_ICON_ID = 14;
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
QEL_USER_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// The caller owns the bitmap and must release it with DeleteObject, unlike an icon from LoadIconW,
// which is shared and must not be destroyed.
QEL_USER_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
QEL_USER_API HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
QEL_USER_API BOOL DestroyIcon(HICON icon);
QEL_USER_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
QEL_USER_API BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                             HBRUSH flicker, UINT flags);
// The right and bottom edges are left out: a rectangle from 0 to 10 fills pixels 0 to 9. Adjoining
// rectangles can therefore share an edge without overlapping.
QEL_USER_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
QEL_USER_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
QEL_USER_API BOOL InvertRect(HDC dc, const RECT* rect);
// Drawn by inverting, so a second call with the same rectangle removes it. Calls must be paired,
// or the focus mark is left behind or vanishes.
QEL_USER_API BOOL DrawFocusRect(HDC dc, const RECT* rect);
QEL_USER_API BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
QEL_USER_API int DrawTextW(HDC dc, LPCWSTR text, int chars, RECT* rect, UINT format);
// Text with tabs expanded to the stops (pixels from tabOrigin; none: every 8 average
// character widths, one: that distance repeated). The result is MAKELONG(width, height).
QEL_USER_API LONG TabbedTextOutW(HDC dc, int x, int y, LPCWSTR text, int chars, int stops, const INT* tabStops,
                                 int tabOrigin);
QEL_USER_API DWORD GetTabbedTextExtentW(HDC dc, LPCWSTR text, int chars, int stops, const INT* tabStops);

// ---- rectangles ----------------------------------------------------------------
QEL_USER_API BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
QEL_USER_API BOOL SetRectEmpty(RECT* rect);
QEL_USER_API BOOL CopyRect(RECT* dest, const RECT* source);
QEL_USER_API BOOL OffsetRect(RECT* rect, int dx, int dy);
// Moves each side outwards, so the size grows by twice the amount: (10, 10, 20, 20) with 2 and 3
// becomes (8, 7, 22, 23). Negative amounts shrink it.
QEL_USER_API BOOL InflateRect(RECT* rect, int dx, int dy);
// Rectangles that only touch do not intersect: (0, 0, 10, 10) and (10, 0, 20, 10) give FALSE and
// an empty dest.
QEL_USER_API BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b);
// An empty source is ignored and does not pull the result towards its corner, so a union can be
// built up from an empty rectangle.
QEL_USER_API BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b);
QEL_USER_API BOOL IsRectEmpty(const RECT* rect);
// Left and top count as inside, right and bottom as outside: in (0, 0, 10, 10) the point (0, 0)
// hits and (10, 5) does not. The rectangle must be normalised, with left below right and top below
// bottom.
QEL_USER_API BOOL PtInRect(const RECT* rect, POINT point);
QEL_USER_API BOOL EqualRect(const RECT* a, const RECT* b);
