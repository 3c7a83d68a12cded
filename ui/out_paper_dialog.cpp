// The output-paper table dialog (9003): for each spooler form the paper the printer
// prints it on, stored as "OutPaperTable" pairs (paper name, output paper name).
#include "core/printer_data.h"
#include "resources/subst_tables.h"
#include "ui/library.h"
#include "ui/paper_names.h"
#include "ui/table_dialogs.h"

namespace {

// Runs a dialog whose list has a line for each spooler form and whose combo holds the papers the
// printer can deliver. A line's item data is the combo index of its output paper: 0 means the
// paper itself, -1 no choice. Opening fills both controls from UiContext, gives each line a first
// choice, lays the stored or built-in table over it and then has the line texts rewritten.
// Choosing in the combo changes the selected line, and saving collects the pairs from the lines
// into the printer data. The order of the opening steps matters, since each one works on what the
// earlier ones left.
constexpr int kTabStopUnits = 94;

// The sizes a form must have to be an output paper, in 0.1 mm.
constexpr LONG kMinOutputWidth = 1000;
constexpr LONG kMaxOutputWidth = 2970;
constexpr LONG kMinOutputLength = 1480;
constexpr LONG kMaxOutputLength = 4200;

// These three controls are enabled, disabled and laid out as one group.
constexpr int kChoiceIds[3] = {kOutPaperChoiceLabel, kOutPaperName, kOutPaperCombo};

HWND List(HWND dialog) { return GetDlgItem(dialog, kOutPaperList); }
HWND Combo(HWND dialog) { return GetDlgItem(dialog, kOutPaperCombo); }

// A form's name, terminated even when its 64 characters are all used.
void FormName(const UiContext* context, DWORD form, WCHAR* out) {
    // At most 63 characters are copied, so out needs room for 64 and a name of 64 loses its last
    // one.
    for (int i = 0; i < 63; ++i) out[i] = context->FormNames[form][i];
    out[63] = 0;
}

// Both limits are inclusive and the orientation counts: 2970 by 4200 passes, while the same sheet
// turned to 4200 by 2970 is too wide.
bool IsOutputPaper(const UiContext* context, DWORD form, const WCHAR* name) {
    const POINT size = context->FormSizes[form];
    return size.x >= kMinOutputWidth && size.x <= kMaxOutputWidth && size.y >= kMinOutputLength &&
           size.y <= kMaxOutputLength && !IsConversionLabel(name);
}

// Starting at -1 searches from the first item. The message decides how strict the match is: the
// EXACT ones compare the whole text, LB_FINDSTRING only its beginning, and all ignore case. A
// negative result means not found.
LRESULT FindExact(HWND control, UINT message, const WCHAR* text) {
    return SendMessageW(control, message, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
}

// The combo index of the paper as an output paper; 0 (item 0 is the paper itself) or
// less when it is none.
LRESULT OutputIndexOf(HWND combo, const WCHAR* paper) {
    const LRESULT at = FindExact(combo, CB_FINDSTRINGEXACT, paper);
    return at > 0 ? at : -1;
}

// The same-paper text has to be added first, because the rest of the dialog takes item 0 for it.
void FillPaperLists(HWND dialog, const UiContext* context) {
    HWND list = List(dialog);
    HWND combo = Combo(dialog);
    WCHAR text[64] = {};
    LoadStringW(UiModule(), kSamePaperText, text, 64);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_SETITEMDATA, 0, 0);
    for (DWORD form = 0; form < context->FormCount; ++form) {
        FormName(context, form, text);
        const LRESULT line = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (line < 0) break;
        if (!IsOutputPaper(context, form, text)) continue;
        const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // The combo keeps form ids as item data, unlike the list, whose item data are combo
        // indexes.
        if (item >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), context->FormIds[form]);
    }
}

// Every line is its own output paper when it can be, else A4 (none when there is no A4
// form).
void SetFirstChoices(HWND dialog) {
    HWND list = List(dialog);
    HWND combo = Combo(dialog);
    const LRESULT a4 = FindExact(combo, CB_FINDSTRINGEXACT, u"A4");
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        WCHAR name[kTableLineChars] = {};
        LineKey(list, i, name, kTableLineChars);
        // If A4 is combo item 3, a line that is itself an output paper gets 0, a line too large to
        // be one gets 3, and without an A4 form that line gets -1.
        const LPARAM data = OutputIndexOf(combo, name) > 0 ? 0 : (a4 > 0 ? a4 : -1);
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), data);
    }
}

// 9403-9405 are for a line that is not a conversion paper.
void EnableChoice(HWND dialog) {
    HWND list = List(dialog);
    const LRESULT line = SendMessageW(list, LB_GETCURSEL, 0, 0);
    WCHAR name[kTableLineChars] = {};
    if (line >= 0) LineKey(list, static_cast<int>(line), name, kTableLineChars);
    // With no line selected the name stays empty and the controls are disabled.
    const BOOL enable = line >= 0 && !IsConversionLabel(name) ? TRUE : FALSE;
    for (int id : kChoiceIds) EnableWindow(GetDlgItem(dialog, id), enable);
}

void ShowFirstLine(HWND dialog) {
    HWND list = List(dialog);
    // Both callers have set the lines' item data by now, so the rewritten texts match the choices.
    RewriteLines(list, Combo(dialog));
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    // Selecting a line from code sends no LBN_SELCHANGE, so the name, the combo and the enabling
    // are brought up to date by hand.
    ShowSelectedLine(dialog, list, Combo(dialog), kOutPaperName);
    EnableChoice(dialog);
}

// Each pair whose paper is a line and whose output paper an item (both ignoring case)
// gives that line its output paper. A read-only view from a sheet that uses the
// built-in table shows that table, the one in force.
void LoadOutPaperTable(HWND dialog, const TableDialogState* state) {
    const UiContext* context = state->Context;
    // table may point into this vector, so it has to live until the walk below ends.
    std::vector<BYTE> stored;
    const BYTE* table = nullptr;
    DWORD size = 0;
    if (state->ReadOnly && (context->WorkingDevmode.Private.Flags & devmode_flag::StdOutPaperTable) != 0) {
        table = LoadDefaultTable(kDefaultOutPaperTableId, &size);
    } else {
        stored = ReadTableValue(context->hPrinter, printer_data::kOutPaperTable);
        table = stored.data();
        size = static_cast<DWORD>(stored.size());
    }
    HWND list = List(dialog);
    HWND combo = Combo(dialog);
    SubstCursor cursor;
    SubstPair pair;
    StartSubstWalk(&cursor, table, size);
    while (NextSubstPair(&cursor, &pair)) {
        // Two names each shorter than half a line buffer fit into it together with a tab and the
        // terminator. A pair with a longer name is skipped, not cut.
        if (pair.Key.Chars >= kTableLineChars / 2 || pair.Value.Chars >= kTableLineChars / 2) continue;
        WCHAR key[kTableLineChars] = {};
        WCHAR value[kTableLineChars] = {};
        CopySubstString(table, pair.Key, key, kTableLineChars);
        CopySubstString(table, pair.Value, value, kTableLineChars);
        // This compares the whole line text, which works only while the lines are bare names. The
        // table therefore has to be loaded before ShowFirstLine rewrites them.
        const LRESULT line = FindExact(list, LB_FINDSTRINGEXACT, key);
        const LRESULT item = FindExact(combo, CB_FINDSTRINGEXACT, value);
        // A pair naming an unknown paper leaves the line's first choice alone; of two pairs for
        // one paper the later wins.
        if (line >= 0 && item >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(line), item);
    }
}

// The built-in choices: A4, or the paper itself where it is an output paper, then the
// built-in table by exact names.
void LoadDefaultOutPaperTable(HWND dialog) {
    HWND list = List(dialog);
    HWND combo = Combo(dialog);
    const LRESULT a4 = FindExact(combo, CB_FINDSTRINGEXACT, u"A4");
    const LRESULT lines = SendMessageW(list, LB_GETCOUNT, 0, 0);
    // Every line is reset first, so choices made in the dialog so far are dropped.
    for (int i = 0; i < lines; ++i) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), a4 > 0 ? a4 : -1);
    const LRESULT items = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    // Item 0 is no paper name, so the search for papers that can be their own output starts at 1.
    for (int item = 1; item < items; ++item) {
        WCHAR prefix[kTableLineChars] = {};
        const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(item), 0);
        // The limit leaves room for the tab and for the terminator after it.
        if (length <= 0 || length >= kTableLineChars - 1) continue;
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(prefix));
        // The lines have been rewritten by now, so the name is sought as the beginning of a line.
        // The tab marks its end: A4 and a tab cannot match a line that starts with A4R. It
        // replaces the terminator, and the next character is still zero from the initialisation.
        prefix[length] = u'\t';
        const LRESULT line = FindExact(list, LB_FINDSTRING, prefix);
        if (line >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(line), 0);
    }
    DWORD size = 0;
    const BYTE* table = LoadDefaultTable(kDefaultOutPaperTableId, &size);
    SubstCursor cursor;
    SubstPair pair;
    StartSubstWalk(&cursor, table, size);
    while (NextSubstPair(&cursor, &pair)) {
        int line = 0;
        while (line < lines && !LineKeyEquals(list, line, table, pair.Key)) ++line;
        // line equals lines when no form has the pair's paper name.
        if (line == lines || pair.Value.Chars >= kTableLineChars / 2) continue;
        WCHAR value[kTableLineChars] = {};
        CopySubstString(table, pair.Value, value, kTableLineChars);
        const LRESULT item = FindExact(combo, CB_FINDSTRINGEXACT, value);
        // The table comes last, so it overrides both A4 and the paper itself.
        if (item >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(line), item);
    }
    ShowFirstLine(dialog);
}

// "The paper itself" is refused for a paper that is no output paper: the line keeps its
// choice.
void ChooseOutputPaper(HWND dialog, const TableDialogState* state) {
    HWND list = List(dialog);
    HWND combo = Combo(dialog);
    const LRESULT line = SendMessageW(list, LB_GETCURSEL, 0, 0);
    const LRESULT choice = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (line < 0 || choice < 0) return;
    WCHAR name[kTableLineChars] = {};
    LineKey(list, static_cast<int>(line), name, kTableLineChars);
    // A form outside the size limits, say 4200 by 5940, has no combo item of its own and ends up
    // here.
    if (choice == 0 && OutputIndexOf(combo, name) <= 0) {
        WCHAR text[128] = {};
        LoadStringW(UiModule(), kOutPaperUnusableText, text, 128);
        MessageBeep(MB_ICONEXCLAMATION);
        MessageBoxW(dialog, text, state->Context->PrinterName, MB_ICONEXCLAMATION);
        // The combo already shows the refused item, so it is set back to the line's choice.
        // Setting it from code sends no CBN_SELCHANGE and does not lead back here.
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(LineChoice(list, static_cast<int>(line))), 0);
        return;
    }
    ChooseForSelectedLine(list, combo);
}

void SaveOutPaperTable(HWND dialog, const TableDialogState* state) {
    // The first pass has no buffer and only measures; the second fills a buffer of that size.
    const DWORD size = CollectLinePairs(List(dialog), Combo(dialog), nullptr, 0);
    // The two extra bytes keep the buffer from being empty when there are no pairs. They are not
    // part of the size written.
    std::vector<BYTE> value(size + 2);
    CollectLinePairs(List(dialog), Combo(dialog), value.data(), size);
    WriteTableValue(state->Context->hPrinter, printer_data::kOutPaperTable, value.data(), size);
}

BOOL InitOutPaperDialog(HWND dialog, UiContext* context) {
    TableDialogState* state = CreateTableDialogState(dialog, context, kOutPaperTableTemplate);
    // Without its state the dialog cannot work, so it ends as if cancelled.
    if (state == nullptr) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (state->ReadOnly) LayOutReadOnly(dialog, kOutPaperList, kChoiceIds);
    const INT tabStop = kTabStopUnits;
    // One stop sets the column where the text after each line's tab begins. The message takes a
    // pointer, hence the local variable.
    SendMessageW(List(dialog), LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
    FillPaperLists(dialog, context);
    SetFirstChoices(dialog);
    LoadOutPaperTable(dialog, state);
    ShowFirstLine(dialog);
    // ShowFirstLine may just have enabled these controls for the first line, so a read-only view
    // has to disable them after it.
    if (state->ReadOnly)
        for (int id : kChoiceIds) EnableWindow(GetDlgItem(dialog, id), FALSE);
    return TRUE;
}

void OutPaperCommand(HWND dialog, TableDialogState* state, int item, int code) {
    if (item == kOutPaperList && code == LBN_SELCHANGE) {
        ShowSelectedLine(dialog, List(dialog), Combo(dialog), kOutPaperName);
        // In a read-only view this would enable the controls again at the first change of line.
        if (!state->ReadOnly) EnableChoice(dialog);
    } else if (item == kOutPaperCombo && code == CBN_SELCHANGE) {
        ChooseOutputPaper(dialog, state);
    } else if (item == kTableDefaultsButton) {
        LoadDefaultOutPaperTable(dialog);
    }
}

constexpr TableDialogKind kKind = {InitOutPaperDialog, OutPaperCommand, SaveOutPaperTable};

}  // namespace

INT_PTR OutPaperTableDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return RunTableDialog(kKind, dialog, message, wParam, lParam);
}

INT_PTR OpenOutPaperTableDialog(UiContext* context, HWND owner) {
    // The context reaches the dialog as the parameter of its first message. The call returns only
    // when the dialog closes, so the context has to last that long.
    return DialogBoxParamW(static_cast<HINSTANCE>(UiModule()), MAKEINTRESOURCEW(kOutPaperTableTemplate), owner,
                           OutPaperTableDialogProc, reinterpret_cast<LPARAM>(context));
}
