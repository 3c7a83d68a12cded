// The font substitution dialogs: 9001 edits "TTSubstTable" (this computer's fixed-pitch
// TrueType faces) and 9002 "THSubstTable" (its vector faces); one line per face with the
// printer font that prints it, or none (printed as graphics).
#include <string>

#include "core/printer_data.h"
#include "resources/subst_tables.h"
#include "ui/library.h"
#include "ui/table_dialogs.h"

namespace {

// The list's one tab stop, in dialog units.
constexpr int kTabStopUnits = 94;

struct SubstIds {
    int List;
    int Face;
    const WCHAR* Value;
    UINT DefaultTable;
};

constexpr SubstIds kTrueTypeIds{kSubstList, kSubstFace, printer_data::kTTSubstTable, kDefaultTTSubstTableId};
constexpr SubstIds kBrandIds{kBrandList, kBrandFace, printer_data::kTHSubstTable, kDefaultTHSubstTableId};

const SubstIds& IdsOf(const TableDialogState* state) {
    return state->TemplateId == kBrandSubstTemplate ? kBrandIds : kTrueTypeIds;
}

bool IsBrand(const TableDialogState* state) { return state->TemplateId == kBrandSubstTemplate; }

// ---- the face list ----

struct FaceWalk {
    HDC Dc;
    HWND List;
    bool Brand;
    bool Failed;
};

// The TrueType dialog takes fixed-pitch TrueType fonts, the brand dialog vector fonts of
// any set but the OEM one.
bool TakesFont(const FaceWalk* walk, const LOGFONTW* font, DWORD type) {
    if (font == nullptr) return false;
    if (walk->Brand) return type == 0 && font->lfCharSet != OEM_CHARSET;
    return (type & TRUETYPE_FONTTYPE) != 0 && (font->lfPitchAndFamily & 1) != 0;
}

int AddFaceFont(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
    auto* walk = reinterpret_cast<FaceWalk*>(lParam);
    if (!TakesFont(walk, font, type)) return 1;
    const auto* full = reinterpret_cast<const ENUMLOGFONTW*>(font);
    WCHAR name[LF_FULLFACESIZE + 1] = {};
    for (int i = 0; i < LF_FULLFACESIZE && full->elfFullName[i] != 0; ++i) name[i] = full->elfFullName[i];
    const LRESULT at = SendMessageW(walk->List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at < 0) {
        walk->Failed = true;
        return 0;
    }
    SendMessageW(walk->List, LB_SETITEMDATA, static_cast<WPARAM>(at), 0);
    return 1;
}

int AddFaceFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
    auto* walk = reinterpret_cast<FaceWalk*>(lParam);
    if (!TakesFont(walk, font, type)) return 1;
    EnumFontsW(walk->Dc, font->lfFaceName, AddFaceFont, lParam);
    return walk->Failed ? 0 : 1;
}

void EnumSubstFaces(HWND dialog, HWND list, bool brand) {
    HDC dc = GetDC(dialog);
    FaceWalk walk{dc, list, brand, false};
    EnumFontsW(dc, nullptr, AddFaceFamily, reinterpret_cast<LPARAM>(&walk));
    ReleaseDC(dialog, dc);
}

// ---- the printer fonts ----

struct CardFaces {
    uint32_t Card;
    UINT Faces[2];
};
constexpr CardFaces kCardFaces[] = {{4069, {2105, 2110}}, {1477, {2106, 2111}}, {5365, {2107, 2112}}};
constexpr UINT kResidentFaces[] = {kPrintAsGraphicsText, kMinchoText, kVerticalMinchoText, kGothicText,
                                   kVerticalGothicText};

void AddPrinterFont(HWND combo, UINT id) {
    WCHAR text[64] = {};
    if (LoadStringW(UiModule(), id, text, 64) <= 0) return;
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), id);
}

void FillPrinterFonts(HWND combo, const UiContext* context, bool brand) {
    for (UINT id : kResidentFaces) AddPrinterFont(combo, id);
    if (!brand) AddPrinterFont(combo, kOcrBText);
    for (const CardFaces& card : kCardFaces)
        if (card.Card == context->WorkingDevmode.Private.FontCard)
            for (UINT id : card.Faces) AddPrinterFont(combo, id);
}

// ---- the table ----

std::u16string TableText(const void* table, SubstString text) {
    std::u16string out;
    for (uint32_t i = 0; i < text.Chars; ++i) out.push_back(SubstChar(table, text, i));
    return out;
}

// A text that no line or item can be: longer than any of them.
bool FitsLine(SubstString text) { return text.Chars > 0 && text.Chars < kTableLineChars / 2; }

void KeepPair(TableDialogState* state, const void* table, const SubstPair& pair) {
    for (SubstString text : {pair.Key, pair.Value}) {
        const std::u16string s = TableText(table, text);
        const auto* bytes = reinterpret_cast<const BYTE*>(s.c_str());
        state->KeptPairs.insert(state->KeptPairs.end(), bytes, bytes + (s.size() + 1) * sizeof(WCHAR));
    }
}

LRESULT FindExact(HWND control, UINT message, const std::u16string& text) {
    return SendMessageW(control, message, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
}

void SelectFirstLine(HWND dialog, TableDialogState* state) {
    const SubstIds& ids = IdsOf(state);
    HWND list = GetDlgItem(dialog, ids.List);
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    ShowSelectedLine(dialog, list, GetDlgItem(dialog, kSubstCombo), ids.Face);
}

// The stored table: each pair whose face is a line (ignoring case) and whose printer font
// is an item gives that line its font; pairs of faces this computer lacks are kept.
void LoadSubstTable(HWND dialog, TableDialogState* state) {
    const SubstIds& ids = IdsOf(state);
    HWND list = GetDlgItem(dialog, ids.List);
    HWND combo = GetDlgItem(dialog, kSubstCombo);
    const std::vector<BYTE> table = ReadTableValue(state->Context->hPrinter, ids.Value);
    SubstCursor cursor;
    SubstPair pair;
    StartSubstWalk(&cursor, table.data(), static_cast<uint32_t>(table.size()));
    while (NextSubstPair(&cursor, &pair)) {
        const LRESULT line = FitsLine(pair.Key) ? FindExact(list, LB_FINDSTRINGEXACT, TableText(table.data(), pair.Key)) : LB_ERR;
        if (line < 0) {
            KeepPair(state, table.data(), pair);
            continue;
        }
        const LRESULT font = FitsLine(pair.Value) ? FindExact(combo, CB_FINDSTRINGEXACT, TableText(table.data(), pair.Value)) : CB_ERR;
        if (font >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(line), font);
    }
    RewriteLines(list, combo);
    SelectFirstLine(dialog, state);
}

// The built-in table: every line to graphics, then the first line of each key (case
// counts) to its font. Defaults for faces this computer lacks replace the kept pairs.
void LoadDefaultSubstTable(HWND dialog, TableDialogState* state) {
    const SubstIds& ids = IdsOf(state);
    HWND list = GetDlgItem(dialog, ids.List);
    HWND combo = GetDlgItem(dialog, kSubstCombo);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
    state->KeptPairs.clear();
    DWORD size = 0;
    const BYTE* table = LoadDefaultTable(ids.DefaultTable, &size);
    SubstCursor cursor;
    SubstPair pair;
    StartSubstWalk(&cursor, table, size);
    while (NextSubstPair(&cursor, &pair)) {
        int line = 0;
        while (line < count && !LineKeyEquals(list, line, table, pair.Key)) ++line;
        if (line == count) {
            KeepPair(state, table, pair);
            continue;
        }
        const LRESULT font = FitsLine(pair.Value) ? FindExact(combo, CB_FINDSTRINGEXACT, TableText(table, pair.Value)) : CB_ERR;
        if (font >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(line), font);
    }
    RewriteLines(list, combo);
    SelectFirstLine(dialog, state);
}

// The lines with a printer font, then the kept pairs. A table of no pair is written as
// one empty pair: the graphics library reads a value of size 0 as "use the built-in
// pairs", the opposite of printing every face as graphics.
void SaveSubstTable(HWND dialog, const TableDialogState* state) {
    const SubstIds& ids = IdsOf(state);
    HWND list = GetDlgItem(dialog, ids.List);
    HWND combo = GetDlgItem(dialog, kSubstCombo);
    const DWORD lines = CollectLinePairs(list, combo, nullptr, 0);
    std::vector<BYTE> value(lines);
    CollectLinePairs(list, combo, value.data(), lines);
    value.insert(value.end(), state->KeptPairs.begin(), state->KeptPairs.end());
    if (value.empty()) value.assign(4, 0);
    WriteTableValue(state->Context->hPrinter, ids.Value, value.data(), static_cast<DWORD>(value.size()));
}

BOOL InitSubstDialog(HWND dialog, UiContext* context) {
    const int templateId = (context->DialogFlags & kDialogFlagBrandTable) != 0 ? kBrandSubstTemplate : kTrueTypeSubstTemplate;
    TableDialogState* state = CreateTableDialogState(dialog, context, templateId);
    if (state == nullptr) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    const SubstIds& ids = IdsOf(state);
    if (state->ReadOnly) LayOutReadOnly(dialog, ids.List, {kSubstChoiceLabel, ids.Face, kSubstCombo});
    HWND list = GetDlgItem(dialog, ids.List);
    const INT tabStop = kTabStopUnits;
    SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
    EnumSubstFaces(dialog, list, IsBrand(state));
    FillPrinterFonts(GetDlgItem(dialog, kSubstCombo), context, IsBrand(state));
    LoadSubstTable(dialog, state);
    return TRUE;
}

void SubstCommand(HWND dialog, TableDialogState* state, int item, int code) {
    const SubstIds& ids = IdsOf(state);
    HWND list = GetDlgItem(dialog, ids.List);
    HWND combo = GetDlgItem(dialog, kSubstCombo);
    if (item == ids.List && code == LBN_SELCHANGE) {
        ShowSelectedLine(dialog, list, combo, ids.Face);
    } else if (item == kSubstCombo && code == CBN_SELCHANGE) {
        ChooseForSelectedLine(list, combo);
    } else if (item == kTableDefaultsButton) {
        LoadDefaultSubstTable(dialog, state);
    }
}

constexpr TableDialogKind kKind = {InitSubstDialog, SubstCommand, SaveSubstTable};

}  // namespace

INT_PTR FontSubstDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return RunTableDialog(kKind, dialog, message, wParam, lParam);
}

INT_PTR OpenFontSubstDialog(UiContext* context, HWND owner) {
    const int templateId = (context->DialogFlags & kDialogFlagBrandTable) != 0 ? kBrandSubstTemplate : kTrueTypeSubstTemplate;
    return DialogBoxParamW(static_cast<HINSTANCE>(UiModule()), MAKEINTRESOURCEW(templateId), owner,
                           FontSubstDialogProc, reinterpret_cast<LPARAM>(context));
}
