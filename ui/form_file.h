// The settings side of a form-overlay file: reading its header into the working device
// mode (shown in the form page's information items when a window is given), the output
// paper of a conversion paper, and storing a chosen file's path in the device mode.
#pragma once

#include <cstdint>

#include "core/devmode.h"
#include "ui/ui_platform.h"

struct UiContext;

// Results of ReadFormFileHeader.
inline constexpr int kFormAccepted = 100;
inline constexpr int kFormCannotOpen = 101;
inline constexpr int kFormNotFormFile = 102;
inline constexpr int kFormPaperNotUsable = 103;

// Limits of a form file's path, in ANSI bytes.
inline constexpr int kFormPathBytes = 260;
inline constexpr int kFormDirBytes = 127;
inline constexpr int kFormNameBytes = 8;

// Checks the file and applies its paper, orientation, tray and printable area to the
// working copy; 100 also when the overlay is not in force (nothing read then).
int ReadFormFileHeader(UiContext* context, HWND window, const WCHAR* path);
// The working OutputPaper of a conversion paper: the paper id of its target form.
void FormConversionCode(UiContext* context);
// Splits an ANSI path into OverlayDir and OverlayName (extension dropped); FALSE, with
// nothing stored, when there is no backslash or a part does not fit its field.
BOOL StoreFormFilePath(DriverDevmode* devmode, char* path);
