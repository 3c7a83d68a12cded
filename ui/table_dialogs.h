// The table dialogs of the printer's settings: the font substitution tables (9001 for
// TrueType faces, "TTSubstTable"; 9002 for the brand's faces, "THSubstTable") and the
// output-paper table (9003, "OutPaperTable"). Each opens modally on the sheet's
// UiContext, edits a copy of its table and writes it as printer data only at its OK;
// UiContext.DialogFlags bit 2 opens it as a read-only view.
#pragma once

#include <vector>

#include "core/subst_table.h"
#include "ui/help_maps.h"
#include "ui/ui_context.h"

inline constexpr int kTrueTypeSubstTemplate = 9001;
inline constexpr int kBrandSubstTemplate = 9002;
inline constexpr int kOutPaperTableTemplate = 9003;

// UiContext.DialogFlags bits the dialogs read.
inline constexpr DWORD kDialogFlagBrandTable = 1u << 1;
inline constexpr DWORD kDialogFlagReadOnly = 1u << 2;

// Controls of 9001 (the TrueType ids) and 9002 (the brand ids where they differ).
inline constexpr int kSubstFaceLabel = 9200;
inline constexpr int kSubstPrinterLabel = 9201;
inline constexpr int kSubstList = 9202;
inline constexpr int kSubstChoiceLabel = 9203;
inline constexpr int kSubstFace = 9204;
inline constexpr int kSubstCombo = 9205;
inline constexpr int kBrandFaceLabel = 9300;
inline constexpr int kBrandList = 9301;
inline constexpr int kBrandFace = 9302;

// Controls of 9003.
inline constexpr int kOutPaperLabel = 9400;
inline constexpr int kOutPaperOutputLabel = 9401;
inline constexpr int kOutPaperList = 9402;
inline constexpr int kOutPaperChoiceLabel = 9403;
inline constexpr int kOutPaperName = 9404;
inline constexpr int kOutPaperCombo = 9405;

inline constexpr int kTableDefaultsButton = 7119;

// The printer fonts of combo 9205, each the id of the string that names it.
inline constexpr UINT kPrintAsGraphicsText = 2100;
inline constexpr UINT kOcrBText = 2101;
inline constexpr UINT kMinchoText = 2103;
inline constexpr UINT kGothicText = 2104;
inline constexpr UINT kVerticalMinchoText = 2108;
inline constexpr UINT kVerticalGothicText = 2109;
// 9003's first output paper, the paper itself, and its refusal.
inline constexpr UINT kSamePaperText = 2150;
inline constexpr UINT kOutPaperUnusableText = 2151;
// The text button 2 takes in a read-only view.
inline constexpr UINT kCloseButtonText = 2152;

// Characters of a list line: a face (LF_FULLFACESIZE) or a form name, a tab, a printer
// font or a paper name, and the NUL.
inline constexpr int kTableLineChars = 64 + 1 + 64 + 1;

// The dialog procedures; the creation parameter is the sheet's UiContext.
INT_PTR FontSubstDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR OutPaperTableDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Opens 9001 or 9002 (by DialogFlags bit 1) and 9003 modally over owner; the dialog's
// result (IDOK only when an editable dialog wrote its table).
INT_PTR OpenFontSubstDialog(UiContext* context, HWND owner);
INT_PTR OpenOutPaperTableDialog(UiContext* context, HWND owner);

// Opens 9001, 9002 or 9003 by id, editable or read-only (the DialogFlags bits set to
// match); -1 for another id.
INT_PTR OpenTableDialogById(UiContext* context, HWND owner, int templateId, bool readOnly);

// The help map of a dialog by template id and mode; null for another id.
const HelpIdPair* TableDialogHelpMap(int templateId, bool readOnly);

// ---- shared by the two procedures ----

// Per-dialog state, kept in the dialog's GWLP_USERDATA from WM_INITDIALOG to WM_DESTROY.
struct TableDialogState {
    UiContext* Context;
    int TemplateId;
    bool ReadOnly;
    HBRUSH Background;  // NT 3.51 only: the brush answered to the control-colour messages
    // Stored pairs of faces this computer does not list, written back after the lines.
    std::vector<BYTE> KeptPairs;
};

// What differs between the dialogs; RunTableDialog does the rest (state, help, colours,
// OK that saves unless read-only, Cancel).
struct TableDialogKind {
    BOOL (*Init)(HWND dialog, UiContext* context);
    void (*Command)(HWND dialog, TableDialogState* state, int item, int code);
    void (*Save)(HWND dialog, const TableDialogState* state);
};
INT_PTR RunTableDialog(const TableDialogKind& kind, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

TableDialogState* GetTableDialogState(HWND dialog);
// Creates the state at WM_INITDIALOG (the context also goes into DWLP_USER); null when
// memory cannot be had.
TableDialogState* CreateTableDialogState(HWND dialog, UiContext* context, int templateId);
void DestroyTableDialogState(HWND dialog);
// WM_HELP, WM_CONTEXTMENU and the NT 3.51 control colours; TRUE with *result set when
// the message was one of them.
bool HandleTableDialogFrame(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result);
// The read-only layout: the list reaches 10 units below the combo, the choice controls
// and OK and Defaults are hidden and disabled, and Cancel becomes "閉じる" in Defaults'
// place.
void LayOutReadOnly(HWND dialog, int list, const int (&choiceIds)[3]);

// A printer data value read whole (size query, then the data); empty when absent, empty
// or unreadable.
std::vector<BYTE> ReadTableValue(HANDLE printer, const WCHAR* name);
// A default table resource of this library and the size of its whole strings.
const BYTE* LoadDefaultTable(UINT id, DWORD* size);
// Writes a REG_BINARY value.
void WriteTableValue(HANDLE printer, const WCHAR* name, const BYTE* data, DWORD size);

// A list line's text before its tab (the whole text when it has none) into out.
void LineKey(HWND list, int index, WCHAR* out, int chars);
// Rewrites a line, or every line, as key, tab, the combo text of its data (nothing after
// the tab for a data naming no item); the data stays.
void RewriteLine(HWND list, HWND combo, int index);
void RewriteLines(HWND list, HWND combo);
// The combo shows the selected line's choice and the static nameId its key (nothing
// without a selected line).
void ShowSelectedLine(HWND dialog, HWND list, HWND combo, int nameId);
// The combo's choice becomes the selected line's, which stays selected; false (nothing
// changed) without a selected line or a choice.
bool ChooseForSelectedLine(HWND list, HWND combo);
// TRUE when the line's key equals a table string exactly.
bool LineKeyEquals(HWND list, int index, const void* table, SubstString key);
// The line's data as a combo index; -1 for none.
int LineChoice(HWND list, int index);
// Collects the lines whose data names a combo item other than item 0 as table pairs.
// Returns the bytes written to out (at most outSize) or needed when out is null.
DWORD CollectLinePairs(HWND list, HWND combo, BYTE* out, DWORD outSize);
// Appends one UTF-16 text with its NUL at out + at when it fits; returns the new offset.
DWORD PutTableString(BYTE* out, DWORD outSize, DWORD at, const WCHAR* text);
