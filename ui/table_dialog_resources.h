// The resources of the table dialogs: templates 9001, 9002 and 9003, the printer fonts'
// names (2100-2112), the output papers' first item and message, and the default tables
// RCDATA 2000 and 2001. Listed in the library's resource directory (ui/resources.cpp).
#pragma once

#include <array>

#include "platform/user/winuser.h"
#include "resources/dialog_template.h"
#include "ui/table_dialogs.h"

namespace table_dialog_resources {

// DS_CONTEXTHELP adds the question mark to the caption, whose clicks arrive as the WM_HELP that
// HandleTableDialogFrame answers.
inline constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CONTEXTHELP;
// LBS_USETABSTOPS expands the tab inside each line into the second column. LBS_NOINTEGRALHEIGHT
// keeps the exact height LayOutReadOnly asks for. There is no LBS_SORT, so lines stay at the index
// where they were inserted.
inline constexpr DWORD kListStyle =
    LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
inline constexpr DWORD kComboStyle = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
inline constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;

// The three dialogs share one layout: two column heads, the list, the choice for the
// selected line, and the buttons below the read-only list's reach (combo field + 10).
struct TableSpec {
    // The ids given here must lie in the ranges of the dialog's help map, or the control has no
    // help entry. The three buttons are not listed because their ids are the same in each dialog.
    DWORD KeyLabel;
    DWORD ValueLabel;
    DWORD List;
    DWORD ChoiceLabel;
    DWORD Name;
    DWORD Combo;
    const char16_t* KeyHead;
    const char16_t* ValueHead;
    const char16_t* ChoiceHead;
};

// Row order is also the tab order: list, combo, OK, Cancel, Defaults. Positions are dialog units,
// and LayOutReadOnly depends on the combo and Defaults places.
constexpr DialogControl TableRow(const TableSpec& t, int row) {
    switch (row) {
        case 0: return {t.KeyLabel, kStaticClass, SS_LEFT, t.KeyHead, 7, 7, 94, 8};
        case 1: return {t.ValueLabel, kStaticClass, SS_LEFT, t.ValueHead, 104, 7, 100, 8};
        case 2: return {t.List, kListBoxClass, kListStyle, nullptr, 7, 17, 222, 92};
        case 3: return {t.ChoiceLabel, kStaticClass, SS_LEFT, t.ChoiceHead, 7, 115, 120, 8};
        case 4: return {t.Name, kStaticClass, SS_LEFTNOWORDWRAP, nullptr, 7, 129, 94, 8};
        // SS_LEFTNOWORDWRAP clips a long name at the edge; wrapping would push words out of the
        // single 8-unit line.
        case 5: return {t.Combo, kComboBoxClass, kComboStyle, nullptr, 104, 127, 125, 80};
        // The 80 units include the dropped list, so the closed field does not reach the buttons.
        case 6: return {IDOK, kButtonClass, BS_DEFPUSHBUTTON | WS_TABSTOP, u"OK", 57, 152, 50, 14};
        case 7: return {IDCANCEL, kButtonClass, kPush, u"ｷｬﾝｾﾙ", 111, 152, 50, 14};
        default: return {kTableDefaultsButton, kButtonClass, kPush, u"標準に戻す(&D)", 165, 152, 64, 14};
    }
}

// A function cannot return a built-in array, so the macro spells out the initialiser. A row added
// to TableRow needs its own entry here as well.
#define QEL_TABLE_ROWS(layout)                                                                            \
    {TableRow(layout, 0), TableRow(layout, 1), TableRow(layout, 2), TableRow(layout, 3), TableRow(layout, 4), \
     TableRow(layout, 5), TableRow(layout, 6), TableRow(layout, 7), TableRow(layout, 8)}

// The controls end at 7 + 222 = 229 across and 152 + 14 = 166 down; 7 more units on each side give
// 236 and 173.
inline constexpr SHORT kWidth = 236;
inline constexpr SHORT kHeight = 173;

// ---- 9001 ----
inline constexpr DialogHeader kTrueTypeHeader{kDialogStyle, kWidth, kHeight, u"TrueType 置き換えﾃｰﾌﾞﾙ"};
inline constexpr TableSpec kTrueTypeSpec{kSubstFaceLabel,   kSubstPrinterLabel, kSubstList,
                                         kSubstChoiceLabel, kSubstFace,         kSubstCombo,
                                         u"TrueType ﾌｫﾝﾄ :", u"ﾌﾟﾘﾝﾀ ﾌｫﾝﾄ :",    u"置き換えるﾌﾟﾘﾝﾀ ﾌｫﾝﾄ :"};
inline constexpr DialogControl kTrueTypeRows[] = QEL_TABLE_ROWS(kTrueTypeSpec);
// Header and rows are template arguments, so the whole template is encoded at compile time.
inline constexpr auto kTrueTypeTemplate = EncodeDialog<kTrueTypeHeader, kTrueTypeRows>();

// ---- 9002 ----
inline constexpr DialogHeader kBrandHeader{kDialogStyle, kWidth, kHeight, u"TypeHarbor 置き換えﾃｰﾌﾞﾙ"};
// Only the face label, list and face ids differ from 9001; the other three are shared, so code for
// both must pick the list by template.
inline constexpr TableSpec kBrandSpec{kBrandFaceLabel,   kSubstPrinterLabel,   kBrandList,
                                      kSubstChoiceLabel, kBrandFace,           kSubstCombo,
                                      u"TypeHarbor ﾌｫﾝﾄ :", u"ﾌﾟﾘﾝﾀ ﾌｫﾝﾄ :", u"置き換えるﾌﾟﾘﾝﾀ ﾌｫﾝﾄ :"};
inline constexpr DialogControl kBrandRows[] = QEL_TABLE_ROWS(kBrandSpec);
inline constexpr auto kBrandTemplate = EncodeDialog<kBrandHeader, kBrandRows>();

// ---- 9003 ----
inline constexpr DialogHeader kOutPaperHeader{kDialogStyle, kWidth, kHeight, u"出力用紙 設定ﾃｰﾌﾞﾙ"};
// All six ids are its own, 9400 to 9405, which is why this dialog has a separate help map.
inline constexpr TableSpec kOutPaperSpec{kOutPaperLabel,       kOutPaperOutputLabel, kOutPaperList,
                                         kOutPaperChoiceLabel, kOutPaperName,        kOutPaperCombo,
                                         u"用紙ｻｲｽﾞ :",        u"出力用紙ｻｲｽﾞ :",    u"設定する出力用紙ｻｲｽﾞ :"};
inline constexpr DialogControl kOutPaperRows[] = QEL_TABLE_ROWS(kOutPaperSpec);
inline constexpr auto kOutPaperTemplate = EncodeDialog<kOutPaperHeader, kOutPaperRows>();

#undef QEL_TABLE_ROWS

// ---- texts ----
struct IdText {
    uint32_t id;
    const char16_t* text;
};
// Ids rise, with none at 2102. Entries 2108 to 2112 repeat 2103 to 2107 with a leading @, the
// Windows mark of a vertical face, so a vertical name is its horizontal id plus 5.
inline constexpr IdText kTexts[] = {
    {kPrintAsGraphicsText, u"ｸﾞﾗﾌｨｯｸｽとして印刷"},
    {kOcrBText, u"OCR-B"},
    {kMinchoText, u"明朝"},
    {kGothicText, u"ｺﾞｼｯｸ"},
    {2105, u"教科書-M TH"},
    {2106, u"丸ｺﾞｼｯｸ-M TH"},
    {2107, u"瑞筆行書-M TH"},
    {kVerticalMinchoText, u"@明朝"},
    {kVerticalGothicText, u"@ｺﾞｼｯｸ"},
    {2110, u"@教科書-M TH"},
    {2111, u"@丸ｺﾞｼｯｸ-M TH"},
    {2112, u"@瑞筆行書-M TH"},
    {kSamePaperText, u"用紙ｻｲｽﾞと同じ"},
    {kOutPaperUnusableText, u"この出力用紙ｻｲｽﾞは使用できません。"},
    {kCloseButtonText, u"閉じる"},
};
// ui/resources.cpp lists each of them.
static_assert(std::size(kTexts) == 15);

}  // namespace table_dialog_resources
