// The printer sheet's two pages: the printer settings (font replacement, output paper,
// halftone, version) and the printer configuration (font card, memory, option units).
#pragma once

#include "ui/page_protocol.h"

inline constexpr int kPrinterSettingsTemplate = 7000;
inline constexpr int kPrinterConfigTemplate = 7001;

// Controls of page 7000.
inline constexpr int kFontCardIcon = 7100;
inline constexpr int kFontCardLabel = 7101;  // on both pages
inline constexpr int kFontCardList = 7102;
inline constexpr int kTrueTypeGroup = 7103;
inline constexpr int kTrueTypeNear = 7104;
inline constexpr int kTrueTypeTable = 7105;
inline constexpr int kTrueTypeTableButton = 7106;
inline constexpr int kBrandGroup = 7107;
inline constexpr int kBrandNear = 7108;
inline constexpr int kBrandTable = 7109;
inline constexpr int kBrandTableButton = 7110;
inline constexpr int kOutPaperGroup = 7111;
inline constexpr int kOutPaperDefault = 7112;
inline constexpr int kOutPaperTable = 7113;
inline constexpr int kOutPaperTableButton = 7114;
inline constexpr int kJis78Check = 7115;
inline constexpr int kCompatibleCheck = 7116;
inline constexpr int kHalftoneButton = 7117;
inline constexpr int kVersionButton = 7118;

// Controls of page 7001.
inline constexpr int kFontCardCombo = 7200;
inline constexpr int kMemoryLabel = 7201;
inline constexpr int kMemoryCombo = 7202;
inline constexpr int kOptionGroup = 7203;
inline constexpr int kGetInfoButton = 7920;

// Icon resources (by number: the stand-in's resources have numeric ids).
inline constexpr WORD kFontCardIconId = 7100;
inline constexpr WORD kPopNameIconId = 9103;

// UiContext.DialogFlags bit for the brand group of the printer settings page; the table
// dialogs' own bits are in ui/table_dialogs.h.
inline constexpr DWORD kDialogBrandGroup = 1u << 0;

// The memory sizes (KB) the configuration page offers and their text ids; 24576 is
// offered only when the printer reports it.
inline constexpr uint32_t kReportedMemoryKB = 24576;

INT_PTR PrinterSettingsPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR PrinterConfigPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Companions of the configuration page.
void FillFontCardCombo(UiContext* context, HWND page);
void FillMemoryCombo(UiContext* context, HWND page);
void LayoutOptionControls(UiContext* context, HWND page);
void ShowOptionChecks(UiContext* context, HWND page);
void EnableConfigControls(UiContext* context, HWND page);
