// The exports of the settings library: its start in a process, the two callbacks of the
// common property sheet and the three older entry points.
#pragma once

#include "ui/ui_platform.h"

#define QEL_UI_EXPORT extern "C" __attribute__((visibility("default")))

QEL_UI_EXPORT BOOL DllInitialize(HANDLE module, ULONG reason, void* reserved);
QEL_UI_EXPORT LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);
QEL_UI_EXPORT LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);
QEL_UI_EXPORT LONG DrvDocumentProperties(HWND window, HANDLE hPrinter, WCHAR* deviceName, DEVMODEW* output,
                                         DEVMODEW* input, DWORD fMode);
QEL_UI_EXPORT LONG DrvAdvancedDocumentProperties(HWND window, HANDLE hPrinter, WCHAR* deviceName, DEVMODEW* output,
                                                 DEVMODEW* input);
QEL_UI_EXPORT BOOL PrinterProperties(HWND window, HANDLE hPrinter);
