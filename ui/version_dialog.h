// The version dialog: the model's name and the installed graphics library's version and
// copyright, read from that library's version resource.
#pragma once

#include "ui/ui_context.h"

inline constexpr int kVersionDialogTemplate = 9000;
inline constexpr int kVersionModelName = 9100;
inline constexpr int kVersionNumber = 9101;
inline constexpr int kVersionCopyright = 9102;
inline constexpr int kVersionIcon = 9103;
inline constexpr int kVersionFrame = 9104;
inline constexpr int kVersionDriverLabel = 9105;

// The graphics library's installed path from a system directory; FALSE when the
// directory has kHelpFileChars characters or more (refused rather than cut).
BOOL GraphicsLibraryPath(const WCHAR* systemDirectory, WCHAR* out, size_t outChars);

// The dialog procedure; the creation parameter is the sheet's UiContext.
INT_PTR VersionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
