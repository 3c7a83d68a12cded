// The sheet session: one per property sheet or per call without a sheet, in a private
// heap of its own that holds the printer, the model data and the effective device mode
// that receives the result.
#pragma once

#include "core/devmode.h"
#include "core/model_data.h"
#include "ui/ui_platform.h"

// The field names repeat their record names, so the records are named through aliases.
using ModelDataRecord = ModelData;

struct UiSession {
    UiSession* Self;  // validity mark: the record's own address
    DWORD Permission;  // 1 when the caller may change the settings
    HANDLE hPrinter;
    ModelDataRecord* ModelData;
    HANDLE hHeap;
    PFNCOMPROPSHEET pfnComPropSheet;
    HANDLE hComPropSheet;
    WCHAR* DriverName;
    DriverDevmode Devmode;
    UiSession* Self2;  // second validity mark
};

// Initial size of a session's private heap.
inline constexpr SIZE_T kSessionHeapSize = 8192;

// A new session for the printer with the effective device mode built from the input
// record (null for none); null when the heap, the record, the model data or the printer
// information cannot be had. The model's papers are added as spooler forms once.
UiSession* CreateUiSession(HANDLE hPrinter, const DEVMODEW* input);
// Releases the model data and destroys the heap, which frees the record with it.
void EndUiSession(UiSession* session);
// TRUE when the record's address and both of its marks agree.
BOOL IsUiSessionValid(const UiSession* session);

// Creates absent device values and reads them into the session's device mode.
BOOL ReadSessionDeviceSettings(UiSession* session);
// The computer name into the device mode's 17-character field; empty when it cannot be read.
void WriteComputerName(DriverDevmode* devmode);

// Writes the device mode into the header's output record in the layout of its input
// record; FALSE, with nothing written, when it does not fit in outSize bytes.
BOOL CopyDevmodeOut(const DriverDevmode* devmode, const DOCUMENTPROPERTYHEADER* header, DWORD outSize);

// The no-window answer to a document request: 672, 1 or -1.
LONG DocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header);
// Shows a sheet through the common property sheet library; its return value, or -1 when
// the library or its entry point is missing.
LONG LoadCommonPropertySheet(HWND window, PFNPROPSHEETUI callback, LPARAM header, DWORD* result);
