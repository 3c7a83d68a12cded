// The spooler's maintenance calls into the settings library: a printer upgraded to this
// driver, and the printer events after which the device configuration is rebuilt.
#pragma once

#include "ui/entry.h"

// The spooler's record of an upgrade.
struct DRIVER_UPGRADE_INFO_1W {
    WCHAR* pPrinterName;
    WCHAR* pOldDriverDirectory;
};

inline constexpr int PRINTER_EVENT_INITIALIZE = 3;
inline constexpr int PRINTER_EVENT_CACHE_REFRESH = 5;

QEL_UI_EXPORT BOOL DrvUpgradePrinter(DWORD level, BYTE* info);
QEL_UI_EXPORT BOOL DrvPrinterEvent(WCHAR* printerName, int event, DWORD flags, LPARAM lParam);
