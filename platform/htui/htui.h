// The halftone user-interface library's stand-in (htui): the device halftone dialog and
// the colour-adjustment dialog, and the platform's halftone records they edit.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

struct CIECHROMA {
    LONG x;
    LONG y;
    LONG Y;
};

struct COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
};

// A device's halftone description: 33 signed 32-bit values.
struct DEVHTINFO {
    DWORD HTFlags;
    DWORD HTPatternSize;
    DWORD DevPelsDPI;
    COLORINFO ColorInfo;
};
static_assert(sizeof(DEVHTINFO) == 132);

inline constexpr DWORD DEVHTADJF_COLOR_DEVICE = 0x1;
inline constexpr DWORD DEVHTADJF_ADDITIVE_DEVICE = 0x2;

// What the device dialog edits. pAdjHTInfo null, or the same record as pDefHTInfo, shows
// the defaults read-only.
struct DEVHTADJDATA {
    DWORD DeviceFlags;
    DWORD DeviceXDPI;
    DWORD DeviceYDPI;
    DEVHTINFO* pDefHTInfo;
    DEVHTINFO* pAdjHTInfo;
};

// The two entries, looked up by name. Each shows a modal dialog of its own and returns 1
// when the user accepted changes, 0 when the dialog was cancelled or read-only, -1 when
// it could not be shown.
using HTUI_DeviceColorAdjustmentWProc = LONG (*)(WCHAR* deviceName, DEVHTADJDATA* data);
using HTUI_ColorAdjustmentWProc = LONG (*)(WCHAR* title, HANDLE defaultPicture, WCHAR* pictureTitle,
                                           COLORADJUSTMENT* adjustment, BOOL showMonochromeOnly,
                                           BOOL updatePermission);

// Template ids of the two dialogs, their value edits (first id, one per value in record
// order) and their Defaults button.
inline constexpr int kHtuiDeviceDialog = 100;
inline constexpr int kHtuiColorDialog = 101;
inline constexpr int kHtuiFirstEdit = 200;
inline constexpr int kHtuiDefaults = 3;
