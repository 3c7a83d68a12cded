// The per-sheet context that every page and dialog works on: the printer, the model
// data, the three device-mode copies, the spooler's forms and the status-manager block.
#pragma once

#include <cstdint>

#include "core/devmode.h"
#include "core/model_data.h"
#include "ui/status_manager.h"
#include "ui/ui_platform.h"
#include "ui/ui_session.h"

struct DEVHTADJDATA;

// State of the print-position dialog and its preview; zeroed with the context.
struct PositionState {
    int32_t Placeholder[8];
};

using PositionStateRecord = PositionState;

inline constexpr uint32_t kHelpFileChars = 128;

struct UiContext {
    HANDLE hPrinter;
    ModelDataRecord* ModelData;
    HANDLE hHeap;
    HWND SheetWindow;
    DWORD DialogFlags;
    WCHAR* PrinterName;
    WCHAR HelpFile[kHelpFileChars];
    DriverDevmode DefaultDevmode;
    DriverDevmode CommittedDevmode;
    DriverDevmode WorkingDevmode;
    UiSession* Session;
    LONG_PTR LastPage;
    uint8_t Mode;
    HWND FocusCtl;
    DWORD FormCount;
    WCHAR (*FormNames)[64];
    uint16_t* FormIds;
    POINT* FormSizes;
    DEVHTADJDATA* HalftoneAdj;
    StatusManagerBlock Status;
    PositionStateRecord PositionState;
    // The sheet's own bookkeeping: a PSN_APPLY ran; the sheet's start failed after a
    // page had reached it (the release callback then only frees).
    BOOL Applied;
    BOOL StartFailed;
    // The start destroys the first page, which the sheet refused: its release then only
    // frees the context and tells the start so (StartPageReleased).
    BOOL ReleaseDuringStart;
};

// Sheet modes.
inline constexpr uint8_t kPrinterSheet = 1;
inline constexpr uint8_t kDocumentSheet = 2;
inline constexpr uint8_t kAdvancedDocumentSheet = 3;

// Builds the context of a sheet; FALSE (nothing allocated) when memory cannot be had.
BOOL CreateUiContext(UiSession* session, const WCHAR* printerName, uint8_t mode, UiContext** out);
// Frees the form arrays and the context.
void FreeUiContext(UiContext* context);

// The help file of the printer's driver, or the default one in the driver directory.
// FALSE (out empty) when neither can be had or the path does not fit kHelpFileChars.
BOOL GetHelpFilePath(HANDLE hPrinter, WCHAR* out);

BOOL RestorePaperSnapshot(UiContext* context);
BOOL SavePaperSnapshot(UiContext* context);
// "A4", or the name of the form with that paper id; out holds 65 characters.
void PaperNameById(const UiContext* context, int16_t paperId, WCHAR* out);
// Moves a control dy pixels up in its dialog, keeping its size.
void ShiftControlUp(int controlId, int dy, HWND dialog);

// Creates the context and hands the pages of the mode to the common property sheet.
// On failure *sheetOwnsSession tells who ends the session: TRUE when a page reached the
// sheet, whose release callback then frees the context and ends the session.
BOOL AddSheetPages(UiSession* session, const WCHAR* printerName, uint8_t mode, BOOL* sheetOwnsSession);
// The release callback of the first page: ends the sheet.
UINT ReleasePage(HWND window, UINT message, PROPSHEETPAGEW* page);
// Whether a release came while the start destroyed its refused first page; the sheet
// runs on one thread, so the answer is kept per thread.
extern thread_local bool StartPageReleased;
