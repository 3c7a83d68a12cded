// The operator panel page: what the printer's panel shows while the job prints
// (nothing, the logon name, or the user's own text).
#pragma once

#include "ui/page_protocol.h"

inline constexpr int kPanelPageTemplate = 7011;
// Controls of the page.
inline constexpr int kPanelGroup = 7750;
inline constexpr int kPanelShowNothing = 7751;
inline constexpr int kPanelShowUserName = 7752;
inline constexpr int kPanelShowText = 7753;
inline constexpr int kPanelTextLabel = 7754;
inline constexpr int kPanelTextEdit = 7755;
// Its messages (string ids).
inline constexpr UINT kPanelUserNameMessage = 7791;
inline constexpr UINT kPanelTooLongMessage = 7792;
inline constexpr UINT kPanelBadTextMessage = 7793;

// The panel shows at most 16 bytes; the device-mode fields hold them and a terminator.
inline constexpr int kPanelTextBytes = 16;

// Puts the logon name, converted for the panel, into PanelUserName of the committed and
// working copies; FALSE (name emptied, the user-name display turned off) when it holds a
// byte the panel cannot show. A name of more than 16 bytes becomes 13 and "...".
BOOL PanelTextToAnsi(UiContext* context, const WCHAR* userName);

INT_PTR PanelDisplayPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
