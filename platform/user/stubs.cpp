// Not yet built services of the user-interface stand-in: each answers as a failure.
#include "platform/user/commctrl.h"

QEL_USER_API HGDIOBJ GetStockObject(int /*object*/) { return {}; }
QEL_USER_API HPEN CreatePen(int /*style*/, int /*width*/, COLORREF /*color*/) { return {}; }
QEL_USER_API HBRUSH CreateSolidBrush(COLORREF /*color*/) { return {}; }
QEL_USER_API HBRUSH CreateHatchBrush(int /*hatch*/, COLORREF /*color*/) { return {}; }
QEL_USER_API HBRUSH CreatePatternBrush(HBITMAP /*bitmap*/) { return {}; }
QEL_USER_API HFONT CreateFontIndirectW(const LOGFONTW* /*font*/) { return {}; }
QEL_USER_API HFONT CreateFontW(int /*height*/, int /*width*/, int /*escapement*/, int /*orientation*/, int /*weight*/, DWORD /*italic*/, DWORD /*underline*/, DWORD /*strikeOut*/, DWORD /*charSet*/, DWORD /*outPrecision*/, DWORD /*clipPrecision*/, DWORD /*quality*/, DWORD /*pitchAndFamily*/, LPCWSTR /*face*/) { return {}; }
QEL_USER_API HBITMAP CreateBitmap(int /*width*/, int /*height*/, UINT /*planes*/, UINT /*bitsPerPixel*/, const void* /*bits*/) { return {}; }
QEL_USER_API HBITMAP CreateCompatibleBitmap(HDC /*dc*/, int /*width*/, int /*height*/) { return {}; }
QEL_USER_API HGDIOBJ SelectObject(HDC /*dc*/, HGDIOBJ /*object*/) { return {}; }
QEL_USER_API BOOL DeleteObject(HGDIOBJ /*object*/) { return {}; }
QEL_USER_API int GetObjectW(HGDIOBJ /*object*/, int /*size*/, LPVOID /*buffer*/) { return {}; }
QEL_USER_API HDC CreateCompatibleDC(HDC /*dc*/) { return {}; }
QEL_USER_API BOOL DeleteDC(HDC /*dc*/) { return {}; }
QEL_USER_API int SaveDC(HDC /*dc*/) { return {}; }
QEL_USER_API BOOL RestoreDC(HDC /*dc*/, int /*saved*/) { return {}; }
QEL_USER_API int GetDeviceCaps(HDC /*dc*/, int /*index*/) { return {}; }
QEL_USER_API COLORREF SetTextColor(HDC /*dc*/, COLORREF /*color*/) { return {}; }
QEL_USER_API COLORREF GetTextColor(HDC /*dc*/) { return {}; }
QEL_USER_API COLORREF SetBkColor(HDC /*dc*/, COLORREF /*color*/) { return {}; }
QEL_USER_API COLORREF GetBkColor(HDC /*dc*/) { return {}; }
QEL_USER_API int SetBkMode(HDC /*dc*/, int /*mode*/) { return {}; }
QEL_USER_API int GetBkMode(HDC /*dc*/) { return {}; }
QEL_USER_API int SetROP2(HDC /*dc*/, int /*mix*/) { return {}; }
QEL_USER_API int GetROP2(HDC /*dc*/) { return {}; }
QEL_USER_API BOOL SetViewportOrgEx(HDC /*dc*/, int /*x*/, int /*y*/, POINT* /*old*/) { return {}; }
QEL_USER_API BOOL GetViewportOrgEx(HDC /*dc*/, POINT* /*origin*/) { return {}; }
QEL_USER_API HRGN CreateRectRgn(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) { return {}; }
QEL_USER_API HRGN CreateRectRgnIndirect(const RECT* /*rect*/) { return {}; }
QEL_USER_API int CombineRgn(HRGN /*dest*/, HRGN /*a*/, HRGN /*b*/, int /*mode*/) { return {}; }
QEL_USER_API BOOL PtInRegion(HRGN /*region*/, int /*x*/, int /*y*/) { return {}; }
QEL_USER_API int GetRgnBox(HRGN /*region*/, RECT* /*box*/) { return {}; }
QEL_USER_API int SelectClipRgn(HDC /*dc*/, HRGN /*region*/) { return {}; }
QEL_USER_API int IntersectClipRect(HDC /*dc*/, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) { return {}; }
QEL_USER_API int ExcludeClipRect(HDC /*dc*/, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) { return {}; }
QEL_USER_API int GetClipBox(HDC /*dc*/, RECT* /*box*/) { return {}; }
QEL_USER_API BOOL MoveToEx(HDC /*dc*/, int /*x*/, int /*y*/, POINT* /*old*/) { return {}; }
QEL_USER_API BOOL LineTo(HDC /*dc*/, int /*x*/, int /*y*/) { return {}; }
QEL_USER_API BOOL Polyline(HDC /*dc*/, const POINT* /*points*/, int /*count*/) { return {}; }
QEL_USER_API BOOL Polygon(HDC /*dc*/, const POINT* /*points*/, int /*count*/) { return {}; }
QEL_USER_API BOOL Rectangle(HDC /*dc*/, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) { return {}; }
QEL_USER_API BOOL Ellipse(HDC /*dc*/, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) { return {}; }
QEL_USER_API COLORREF SetPixel(HDC /*dc*/, int /*x*/, int /*y*/, COLORREF /*color*/) { return {}; }
QEL_USER_API COLORREF GetPixel(HDC /*dc*/, int /*x*/, int /*y*/) { return {}; }
QEL_USER_API BOOL PatBlt(HDC /*dc*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, DWORD /*rop*/) { return {}; }
QEL_USER_API BOOL BitBlt(HDC /*dest*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, HDC /*source*/, int /*sx*/, int /*sy*/, DWORD /*rop*/) { return {}; }
QEL_USER_API BOOL StretchBlt(HDC /*dest*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, HDC /*source*/, int /*sx*/, int /*sy*/, int /*sourceWidth*/, int /*sourceHeight*/, DWORD /*rop*/) { return {}; }
QEL_USER_API BOOL TextOutW(HDC /*dc*/, int /*x*/, int /*y*/, LPCWSTR /*text*/, int /*chars*/) { return {}; }
QEL_USER_API BOOL ExtTextOutW(HDC /*dc*/, int /*x*/, int /*y*/, UINT /*options*/, const RECT* /*rect*/, LPCWSTR /*text*/, UINT /*chars*/, const INT* /*dx*/) { return {}; }
QEL_USER_API BOOL GetTextExtentPoint32W(HDC /*dc*/, LPCWSTR /*text*/, int /*chars*/, SIZE* /*size*/) { return {}; }
QEL_USER_API BOOL GetTextMetricsW(HDC /*dc*/, TEXTMETRICW* /*metrics*/) { return {}; }
QEL_USER_API SHORT GetKeyState(int /*key*/) { return {}; }
QEL_USER_API ATOM RegisterClassW(const WNDCLASSW* /*wc*/) { return {}; }
QEL_USER_API BOOL UnregisterClassW(LPCWSTR /*name*/, HINSTANCE /*instance*/) { return {}; }
QEL_USER_API BOOL GetClassInfoW(HINSTANCE /*instance*/, LPCWSTR /*name*/, WNDCLASSW* /*wc*/) { return {}; }
QEL_USER_API int GetClassNameW(HWND /*window*/, LPWSTR /*name*/, int /*chars*/) { return {}; }
QEL_USER_API HWND CreateWindowExW(DWORD /*exStyle*/, LPCWSTR /*className*/, LPCWSTR /*text*/, DWORD /*style*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, HWND /*parent*/, HMENU /*menuOrId*/, HINSTANCE /*instance*/, LPVOID /*param*/) { return {}; }
QEL_USER_API BOOL DestroyWindow(HWND /*window*/) { return {}; }
QEL_USER_API BOOL IsWindow(HWND /*window*/) { return {}; }
QEL_USER_API BOOL IsChild(HWND /*parent*/, HWND /*window*/) { return {}; }
QEL_USER_API HWND GetParent(HWND /*window*/) { return {}; }
QEL_USER_API HWND GetWindow(HWND /*window*/, UINT /*relation*/) { return {}; }
QEL_USER_API HWND GetDesktopWindow() { return {}; }
QEL_USER_API BOOL ShowWindow(HWND /*window*/, int /*command*/) { return {}; }
QEL_USER_API BOOL IsWindowVisible(HWND /*window*/) { return {}; }
QEL_USER_API BOOL EnableWindow(HWND /*window*/, BOOL /*enable*/) { return {}; }
QEL_USER_API BOOL IsWindowEnabled(HWND /*window*/) { return {}; }
QEL_USER_API BOOL MoveWindow(HWND /*window*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, BOOL /*repaint*/) { return {}; }
QEL_USER_API BOOL SetWindowPos(HWND /*window*/, HWND /*after*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, UINT /*flags*/) { return {}; }
QEL_USER_API BOOL GetWindowRect(HWND /*window*/, RECT* /*rect*/) { return {}; }
QEL_USER_API BOOL GetClientRect(HWND /*window*/, RECT* /*rect*/) { return {}; }
QEL_USER_API BOOL ScreenToClient(HWND /*window*/, POINT* /*point*/) { return {}; }
QEL_USER_API BOOL ClientToScreen(HWND /*window*/, POINT* /*point*/) { return {}; }
QEL_USER_API int MapWindowPoints(HWND /*from*/, HWND /*to*/, POINT* /*points*/, UINT /*count*/) { return {}; }
QEL_USER_API LONG_PTR GetWindowLongPtrW(HWND /*window*/, int /*index*/) { return {}; }
QEL_USER_API LONG_PTR SetWindowLongPtrW(HWND /*window*/, int /*index*/, LONG_PTR /*value*/) { return {}; }
QEL_USER_API LONG GetWindowLongW(HWND /*window*/, int /*index*/) { return {}; }
QEL_USER_API LONG SetWindowLongW(HWND /*window*/, int /*index*/, LONG /*value*/) { return {}; }
QEL_USER_API BOOL SetWindowTextW(HWND /*window*/, LPCWSTR /*text*/) { return {}; }
QEL_USER_API int GetWindowTextW(HWND /*window*/, LPWSTR /*text*/, int /*chars*/) { return {}; }
QEL_USER_API int GetWindowTextLengthW(HWND /*window*/) { return {}; }
QEL_USER_API HWND SetFocus(HWND /*window*/) { return {}; }
QEL_USER_API HWND GetFocus() { return {}; }
QEL_USER_API HWND GetActiveWindow() { return {}; }
QEL_USER_API HWND SetActiveWindow(HWND /*window*/) { return {}; }
QEL_USER_API HWND SetCapture(HWND /*window*/) { return {}; }
QEL_USER_API BOOL ReleaseCapture() { return {}; }
QEL_USER_API BOOL InvalidateRect(HWND /*window*/, const RECT* /*rect*/, BOOL /*erase*/) { return {}; }
QEL_USER_API BOOL ValidateRect(HWND /*window*/, const RECT* /*rect*/) { return {}; }
QEL_USER_API BOOL UpdateWindow(HWND /*window*/) { return {}; }
QEL_USER_API BOOL RedrawWindow(HWND /*window*/, const RECT* /*rect*/, HRGN /*region*/, UINT /*flags*/) { return {}; }
QEL_USER_API HDC BeginPaint(HWND /*window*/, PAINTSTRUCT* /*paint*/) { return {}; }
QEL_USER_API BOOL EndPaint(HWND /*window*/, const PAINTSTRUCT* /*paint*/) { return {}; }
QEL_USER_API HDC GetDC(HWND /*window*/) { return {}; }
QEL_USER_API int ReleaseDC(HWND /*window*/, HDC /*dc*/) { return {}; }
QEL_USER_API DWORD GetSysColor(int /*index*/) { return {}; }
QEL_USER_API HBRUSH GetSysColorBrush(int /*index*/) { return {}; }
QEL_USER_API int GetSystemMetrics(int /*index*/) { return {}; }
QEL_USER_API LRESULT SendMessageW(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return {}; }
QEL_USER_API BOOL PostMessageW(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return {}; }
QEL_USER_API void PostQuitMessage(int /*exitCode*/) {  }
QEL_USER_API BOOL GetMessageW(MSG* /*msg*/, HWND /*window*/, UINT /*first*/, UINT /*last*/) { return {}; }
QEL_USER_API BOOL PeekMessageW(MSG* /*msg*/, HWND /*window*/, UINT /*first*/, UINT /*last*/, UINT /*remove*/) { return {}; }
QEL_USER_API BOOL TranslateMessage(const MSG* /*msg*/) { return {}; }
QEL_USER_API LRESULT DispatchMessageW(const MSG* /*msg*/) { return {}; }
QEL_USER_API LRESULT CallWindowProcW(WNDPROC /*proc*/, HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return {}; }
QEL_USER_API LRESULT DefWindowProcW(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return {}; }
QEL_USER_API UINT_PTR SetTimer(HWND /*window*/, UINT_PTR /*id*/, UINT /*milliseconds*/, TIMERPROC /*proc*/) { return {}; }
QEL_USER_API BOOL KillTimer(HWND /*window*/, UINT_PTR /*id*/) { return {}; }
QEL_USER_API INT_PTR DialogBoxParamW(HINSTANCE /*instance*/, LPCWSTR /*templateName*/, HWND /*owner*/, DLGPROC /*proc*/, LPARAM /*param*/) { return {}; }
QEL_USER_API INT_PTR DialogBoxIndirectParamW(HINSTANCE /*instance*/, const void* /*dialogTemplate*/, HWND /*owner*/, DLGPROC /*proc*/, LPARAM /*param*/) { return {}; }
QEL_USER_API HWND CreateDialogParamW(HINSTANCE /*instance*/, LPCWSTR /*templateName*/, HWND /*owner*/, DLGPROC /*proc*/, LPARAM /*param*/) { return {}; }
QEL_USER_API HWND CreateDialogIndirectParamW(HINSTANCE /*instance*/, const void* /*dialogTemplate*/, HWND /*owner*/, DLGPROC /*proc*/, LPARAM /*param*/) { return {}; }
QEL_USER_API BOOL EndDialog(HWND /*dialog*/, INT_PTR /*result*/) { return {}; }
QEL_USER_API LRESULT DefDlgProcW(HWND /*dialog*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return {}; }
QEL_USER_API BOOL IsDialogMessageW(HWND /*dialog*/, MSG* /*msg*/) { return {}; }
QEL_USER_API HWND GetDlgItem(HWND /*dialog*/, int /*id*/) { return {}; }
QEL_USER_API int GetDlgCtrlID(HWND /*window*/) { return {}; }
QEL_USER_API LRESULT SendDlgItemMessageW(HWND /*dialog*/, int /*id*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return {}; }
QEL_USER_API UINT GetDlgItemTextW(HWND /*dialog*/, int /*id*/, LPWSTR /*text*/, int /*chars*/) { return {}; }
QEL_USER_API BOOL SetDlgItemTextW(HWND /*dialog*/, int /*id*/, LPCWSTR /*text*/) { return {}; }
QEL_USER_API UINT GetDlgItemTextA(HWND /*dialog*/, int /*id*/, LPSTR /*text*/, int /*bytes*/) { return {}; }
QEL_USER_API BOOL SetDlgItemTextA(HWND /*dialog*/, int /*id*/, LPCSTR /*text*/) { return {}; }
QEL_USER_API UINT GetDlgItemInt(HWND /*dialog*/, int /*id*/, BOOL* /*translated*/, BOOL /*isSigned*/) { return {}; }
QEL_USER_API BOOL SetDlgItemInt(HWND /*dialog*/, int /*id*/, UINT /*value*/, BOOL /*isSigned*/) { return {}; }
QEL_USER_API BOOL CheckDlgButton(HWND /*dialog*/, int /*id*/, UINT /*check*/) { return {}; }
QEL_USER_API UINT IsDlgButtonChecked(HWND /*dialog*/, int /*id*/) { return {}; }
QEL_USER_API BOOL CheckRadioButton(HWND /*dialog*/, int /*first*/, int /*last*/, int /*check*/) { return {}; }
QEL_USER_API HWND GetNextDlgTabItem(HWND /*dialog*/, HWND /*control*/, BOOL /*previous*/) { return {}; }
QEL_USER_API HWND GetNextDlgGroupItem(HWND /*dialog*/, HWND /*control*/, BOOL /*previous*/) { return {}; }
QEL_USER_API BOOL MapDialogRect(HWND /*dialog*/, RECT* /*rect*/) { return {}; }
QEL_USER_API LONG GetDialogBaseUnits() { return {}; }
QEL_USER_API int MessageBoxW(HWND /*owner*/, LPCWSTR /*text*/, LPCWSTR /*caption*/, UINT /*type*/) { return {}; }
QEL_USER_API BOOL MessageBeep(UINT /*type*/) { return {}; }
QEL_USER_API BOOL WinHelpW(HWND /*window*/, LPCWSTR /*helpFile*/, UINT /*command*/, ULONG_PTR /*data*/) { return {}; }
QEL_USER_API HICON LoadIconW(HINSTANCE /*instance*/, LPCWSTR /*name*/) { return {}; }
QEL_USER_API HBITMAP LoadBitmapW(HINSTANCE /*instance*/, LPCWSTR /*name*/) { return {}; }
QEL_USER_API HANDLE LoadImageW(HINSTANCE /*instance*/, LPCWSTR /*name*/, UINT /*type*/, int /*width*/, int /*height*/, UINT /*flags*/) { return {}; }
QEL_USER_API BOOL DestroyIcon(HICON /*icon*/) { return {}; }
QEL_USER_API BOOL DrawIcon(HDC /*dc*/, int /*x*/, int /*y*/, HICON /*icon*/) { return {}; }
QEL_USER_API BOOL DrawIconEx(HDC /*dc*/, int /*x*/, int /*y*/, HICON /*icon*/, int /*width*/, int /*height*/, UINT /*step*/, HBRUSH /*flicker*/, UINT /*flags*/) { return {}; }
QEL_USER_API int FillRect(HDC /*dc*/, const RECT* /*rect*/, HBRUSH /*brush*/) { return {}; }
QEL_USER_API int FrameRect(HDC /*dc*/, const RECT* /*rect*/, HBRUSH /*brush*/) { return {}; }
QEL_USER_API BOOL InvertRect(HDC /*dc*/, const RECT* /*rect*/) { return {}; }
QEL_USER_API BOOL DrawFocusRect(HDC /*dc*/, const RECT* /*rect*/) { return {}; }
QEL_USER_API BOOL DrawEdge(HDC /*dc*/, RECT* /*rect*/, UINT /*edge*/, UINT /*flags*/) { return {}; }
QEL_USER_API int DrawTextW(HDC /*dc*/, LPCWSTR /*text*/, int /*chars*/, RECT* /*rect*/, UINT /*format*/) { return {}; }
QEL_USER_API BOOL SetRect(RECT* /*rect*/, int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) { return {}; }
QEL_USER_API BOOL SetRectEmpty(RECT* /*rect*/) { return {}; }
QEL_USER_API BOOL CopyRect(RECT* /*dest*/, const RECT* /*source*/) { return {}; }
QEL_USER_API BOOL OffsetRect(RECT* /*rect*/, int /*dx*/, int /*dy*/) { return {}; }
QEL_USER_API BOOL InflateRect(RECT* /*rect*/, int /*dx*/, int /*dy*/) { return {}; }
QEL_USER_API BOOL IntersectRect(RECT* /*dest*/, const RECT* /*a*/, const RECT* /*b*/) { return {}; }
QEL_USER_API BOOL UnionRect(RECT* /*dest*/, const RECT* /*a*/, const RECT* /*b*/) { return {}; }
QEL_USER_API BOOL IsRectEmpty(const RECT* /*rect*/) { return {}; }
QEL_USER_API BOOL PtInRect(const RECT* /*rect*/, POINT /*point*/) { return {}; }
QEL_USER_API BOOL EqualRect(const RECT* /*a*/, const RECT* /*b*/) { return {}; }
QEL_USER_API void InitCommonControls() {  }
QEL_USER_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* /*init*/) { return {}; }
QEL_USER_API HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW /*page*/) { return {}; }
QEL_USER_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE /*page*/) { return {}; }
QEL_USER_API INT_PTR PropertySheetW(LPCPROPSHEETHEADERW /*header*/) { return {}; }

#include "platform/user/testing.h"
namespace standin::user {
QEL_USER_TESTING_API void SetScript(std::function<bool()> /*step*/) {  }
QEL_USER_TESTING_API void SetActions(std::vector<std::function<void()>> /*actions*/) {  }
QEL_USER_TESTING_API void ClearScript() {  }
QEL_USER_TESTING_API std::vector<std::string> ClosedByStandIn() { return {}; }
QEL_USER_TESTING_API ModalView ActiveModal() { return {}; }
QEL_USER_TESTING_API std::vector<ModalView> Modals() { return {}; }
QEL_USER_TESTING_API std::vector<PageView> Pages() { return {}; }
QEL_USER_TESTING_API HWND CurrentPage() { return {}; }
QEL_USER_TESTING_API bool SheetHasApply() { return {}; }
QEL_USER_TESTING_API std::vector<ControlView> Controls(HWND /*dialog*/) { return {}; }
QEL_USER_TESTING_API ControlView Control(int /*id*/, HWND /*dialog*/) { return {}; }
QEL_USER_TESTING_API std::string DumpControls(HWND /*dialog*/) { return {}; }
QEL_USER_TESTING_API std::string ActionError() { return {}; }
QEL_USER_TESTING_API bool ChoosePage(int /*templateId*/) { return {}; }
QEL_USER_TESTING_API bool Click(int /*id*/) { return {}; }
QEL_USER_TESTING_API bool Check(int /*id*/, bool /*on*/) { return {}; }
QEL_USER_TESTING_API bool TypeInto(int /*id*/, const std::u16string& /*text*/) { return {}; }
QEL_USER_TESTING_API bool SetText(int /*id*/, const std::u16string& /*text*/) { return {}; }
QEL_USER_TESTING_API bool ChooseItem(int /*id*/, int /*index*/) { return {}; }
QEL_USER_TESTING_API bool ChooseItemText(int /*id*/, const std::u16string& /*text*/) { return {}; }
QEL_USER_TESTING_API bool Spin(int /*id*/, int /*steps*/) { return {}; }
QEL_USER_TESTING_API bool Focus(int /*id*/) { return {}; }
QEL_USER_TESTING_API bool PressKey(UINT /*virtualKey*/) { return {}; }
QEL_USER_TESTING_API bool AnswerMessageBox(int /*answer*/) { return {}; }
QEL_USER_TESTING_API bool PressOk() { return {}; }
QEL_USER_TESTING_API bool PressCancel() { return {}; }
QEL_USER_TESTING_API bool PressApply() { return {}; }
QEL_USER_TESTING_API Picture TakePicture(HWND /*window*/) { return {}; }
QEL_USER_TESTING_API bool WritePng(const Picture& /*picture*/, const std::string& /*path*/) { return {}; }
QEL_USER_TESTING_API std::vector<LogEntry> MessageLog() { return {}; }
QEL_USER_TESTING_API void ClearMessageLog() {  }
QEL_USER_TESTING_API std::string MessageName(UINT /*message*/) { return {}; }
QEL_USER_TESTING_API std::vector<MessageBoxRecord> MessageBoxes() { return {}; }
QEL_USER_TESTING_API std::vector<UINT> Beeps() { return {}; }
QEL_USER_TESTING_API std::vector<HelpCall> HelpCalls() { return {}; }
QEL_USER_TESTING_API void ClearRecords() {  }
QEL_USER_TESTING_API long LiveWindows() { return {}; }
QEL_USER_TESTING_API long LiveGdiObjects() { return {}; }
QEL_USER_TESTING_API long LivePages() { return {}; }
QEL_USER_TESTING_API void AdvanceClock(DWORD /*milliseconds*/) {  }
QEL_USER_TESTING_API DWORD ClockNow() { return {}; }
QEL_USER_TESTING_API void ResetUser() {  }
}  // namespace standin::user
