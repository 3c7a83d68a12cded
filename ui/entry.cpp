// The spooler's and the applications' entry points of the settings library: the two
// callbacks of the common property sheet and the three older entry points that show a
// sheet through it.
#include <cstring>

#include "core/devmode.h"
#include "core/printer_data.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "ui/entry.h"
#include "ui/library.h"
#include "ui/ui_context.h"
#include "ui/ui_session.h"

namespace {

constexpr LONG kDevmodeSize = sizeof(DriverDevmode);
constexpr WORD kSheetIconId = 64062;
// The sheet results the older entry points report.
constexpr LONG kResultOk = 1;      // IDOK
constexpr LONG kResultCancel = 2;  // IDCANCEL

LONG FillInfoHeader(LPARAM lParam, WCHAR* title) {
    auto* infoHeader = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
    if (infoHeader == nullptr) return -1;
    infoHeader->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
    infoHeader->pTitle = title;
    infoHeader->hInst = static_cast<HINSTANCE>(UiModule());
    infoHeader->IconID = kSheetIconId;
    return 1;
}

// The session of a callback: made at INIT, else the one the sheet keeps; null when there
// is none or its marks do not agree. The device values are read into it at every call;
// when that fails at INIT or DESTROY the session is ended.
UiSession* SessionOfCall(const PROPSHEETUI_INFO* info, HANDLE hPrinter, const DEVMODEW* input) {
    UiSession* session = info->Reason == PROPSHEETUI_REASON_INIT ? CreateUiSession(hPrinter, input)
                                                                 : reinterpret_cast<UiSession*>(info->UserData);
    if (!IsUiSessionValid(session)) return nullptr;
    if (ReadSessionDeviceSettings(session)) return session;
    if (info->Reason == PROPSHEETUI_REASON_INIT || info->Reason == PROPSHEETUI_REASON_DESTROY) EndUiSession(session);
    return nullptr;
}

// The sheet's start: pages added, or the session ended unless the sheet already holds it.
LONG StartSheet(PROPSHEETUI_INFO* info, UiSession* session, const WCHAR* printerName, uint8_t mode) {
    session->pfnComPropSheet = info->pfnComPropSheet;
    session->hComPropSheet = info->hComPropSheet;
    BOOL sheetOwnsSession = FALSE;
    if (!AddSheetPages(session, printerName, mode, &sheetOwnsSession)) {
        if (!sheetOwnsSession) EndUiSession(session);
        return -1;
    }
    info->Result = 0;
    info->UserData = reinterpret_cast<ULONG_PTR>(session);
    return 1;
}

// The reasons after INIT, alike for both sheets: the title, the end, and the result,
// which a document sheet also copies out (document null: a printer sheet).
LONG LaterReason(PROPSHEETUI_INFO* info, LPARAM lParam, UiSession* session, WCHAR* title,
                 DOCUMENTPROPERTYHEADER* document) {
    switch (info->Reason) {
        case PROPSHEETUI_REASON_GET_INFO_HEADER:
            return FillInfoHeader(lParam, title);
        case PROPSHEETUI_REASON_DESTROY:
            EndUiSession(session);
            info->UserData = 0;
            return 1;
        case PROPSHEETUI_REASON_SET_RESULT: {
            const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
            if (result == nullptr) return -1;
            if (document != nullptr && result->Result == CPSUI_OK && (document->fMode & (DM_UPDATE | DM_COPY)) != 0)
                CopyDevmodeOut(&session->Devmode, document, document->cbOut);
            info->Result = static_cast<ULONG_PTR>(result->Result);
            return 1;
        }
        default:
            return -1;
    }
}

LONG CallDocumentProperties(HWND window, HANDLE hPrinter, WCHAR* deviceName, DEVMODEW* output, DEVMODEW* input,
                            DWORD fMode);

}  // namespace

QEL_UI_EXPORT LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info != nullptr ? info->lParamInit : lParam);
    if (header == nullptr) return -1;
    if (info == nullptr) return DocumentPropertiesNoUi(header);
    UiSession* session = SessionOfCall(info, header->hPrinter, header->pdmIn);
    if (session == nullptr) return -1;

    if (info->Reason != PROPSHEETUI_REASON_INIT) return LaterReason(info, lParam, session, header->pszPrinterName, header);
    session->Permission = (header->fMode & DM_NOPERMISSION) != 0 ? 0 : 1;
    return StartSheet(info, session, header->pszPrinterName,
                      (header->fMode & DM_ADVANCED) != 0 ? kAdvancedDocumentSheet : kDocumentSheet);
}

QEL_UI_EXPORT LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
    if (info == nullptr) return -1;
    auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
    if (header == nullptr) return -1;
    UiSession* session = SessionOfCall(info, header->hPrinter, nullptr);
    if (session == nullptr) return -1;

    if (info->Reason != PROPSHEETUI_REASON_INIT) return LaterReason(info, lParam, session, header->pszPrinterName, nullptr);
    session->Permission = (header->Flags & DPS_NOPERMISSION) != 0 ? 0 : 1;
    return StartSheet(info, session, header->pszPrinterName, kPrinterSheet);
}

QEL_UI_EXPORT LONG DrvDocumentProperties(HWND window, HANDLE hPrinter, WCHAR* deviceName, DEVMODEW* output,
                                         DEVMODEW* input, DWORD fMode) {
    if (fMode == 0 || output == nullptr) return kDevmodeSize;
    const LONG result = CallDocumentProperties(window, hPrinter, deviceName, output, input, fMode);
    if (result > 0) return kResultOk;
    if (result == 0) return kResultCancel;
    return result;
}

QEL_UI_EXPORT LONG DrvAdvancedDocumentProperties(HWND window, HANDLE hPrinter, WCHAR* deviceName, DEVMODEW* output,
                                                 DEVMODEW* input) {
    if (output == nullptr) return kDevmodeSize;
    return CallDocumentProperties(window, hPrinter, deviceName, output, input, DM_COPY | DM_PROMPT | DM_ADVANCED) > 0
               ? TRUE
               : FALSE;
}

QEL_UI_EXPORT BOOL PrinterProperties(HWND window, HANDLE hPrinter) {
    // The printer's own name titles the sheet and its messages.
    auto* printer = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(hPrinter, 2));
    DEVICEPROPERTYHEADER header;
    std::memset(&header, 0, sizeof(header));
    header.cbSize = sizeof(header);
    header.hPrinter = hPrinter;
    header.pszPrinterName = printer != nullptr ? printer->pPrinterName : nullptr;
    // Writing the value is the test of the caller's right to change the printer.
    const DWORD permission = 1;
    if (CoreSetPrinterData(hPrinter, printer_data::kPermission, REG_DWORD, reinterpret_cast<const BYTE*>(&permission),
                           sizeof(permission)) != ERROR_SUCCESS)
        header.Flags |= DPS_NOPERMISSION;
    DWORD result = 0;
    const LONG shown = LoadCommonPropertySheet(window, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header),
                                               &result);
    FreeCoreBlock(printer);
    return shown == CPSUI_OK && static_cast<LONG>(result) > 0 ? TRUE : FALSE;
}

namespace {

// The document header of the older entry points: the output size is the record size,
// which those callers were told and gave room for.
LONG CallDocumentProperties(HWND window, HANDLE hPrinter, WCHAR* deviceName, DEVMODEW* output, DEVMODEW* input,
                            DWORD fMode) {
    DOCUMENTPROPERTYHEADER header;
    std::memset(&header, 0, sizeof(header));
    header.cbSize = sizeof(header);
    header.hPrinter = hPrinter;
    header.pszPrinterName = deviceName;
    header.pdmIn = input;
    header.pdmOut = output;
    header.cbOut = kDevmodeSize;
    header.fMode = fMode;
    if ((fMode & DM_PROMPT) == 0) return DocumentPropertiesNoUi(&header);
    DWORD result = 0;
    const LONG shown =
        LoadCommonPropertySheet(window, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result);
    return shown == CPSUI_OK ? static_cast<LONG>(result) : -1;
}

}  // namespace
