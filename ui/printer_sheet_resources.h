// The resources of the printer sheet's two pages (templates 7000 and 7001), the version
// dialog (9000), their icons and the texts of the font cards and memory sizes. Listed
// in the library's resource directory (ui/resources.cpp).
#pragma once

#include "platform/user/winuser.h"
#include "resources/dialog_template.h"
#include "resources/picture.h"
#include "ui/printer_pages.h"
#include "ui/version_dialog.h"

namespace printer_sheet_resources {

// Has no WS_TABSTOP: the first radio of each group adds it together with WS_GROUP, so Tab stops
// once per group and the arrow keys move inside it. As an auto radio it clears the others of its
// group by itself.
inline constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
// The checkbox also toggles by itself, so the page code reads the new state after a click instead
// of setting it.
inline constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// The table buttons of page 7000 add WS_DISABLED to this, so they stay unusable until ShowPair has
// looked at the flags.
inline constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;

// ---- page 7000 ----------------------------------------------------------------------
inline constexpr DialogHeader kSettingsHeader{WS_CHILD | DS_SETFONT | DS_CONTROL, 250, 225, u"ﾌﾟﾘﾝﾀの設定"};
// The ids follow the order on the page, which ShiftRange needs: it moves 7103 to 7116 as one block
// when the font card is absent, and 7111 to 7116 when the brand group is. The buttons in the
// bottom row lie outside these ranges and keep their place. WS_GROUP on the button after each
// radio pair ends that pair's group; without it the next pair would join in.
inline constexpr DialogControl kSettingsRows[] = {
    {kFontCardIcon, kStaticClass, SS_ICON, nullptr, 7, 7, 20, 20, 0, 0, kFontCardIconId},
    {kFontCardLabel, kStaticClass, SS_LEFT, u"ﾌｫﾝﾄｶｰﾄﾞ", 32, 7, 80, 8},
    {kFontCardList, kListBoxClass, LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | WS_BORDER, nullptr, 32, 17, 211, 14},
    {kTrueTypeGroup, kButtonClass, BS_GROUPBOX, u"TrueType ﾌｫﾝﾄの置き換え設定", 7, 36, 236, 44},
    {kTrueTypeNear, kButtonClass, kRadio | WS_GROUP | WS_TABSTOP, u"一番近いﾌﾟﾘﾝﾀ ﾌｫﾝﾄに置き換える(&N)", 15, 48, 134, 10},
    {kTrueTypeTable, kButtonClass, kRadio, u"指定したﾌﾟﾘﾝﾀ ﾌｫﾝﾄに置き換える(&P)", 15, 62, 134, 10},
    {kTrueTypeTableButton, kButtonClass, kPush | WS_GROUP | WS_DISABLED, u"置き換えるﾌｫﾝﾄの設定(&S)...", 151, 60, 88, 14},
    {kBrandGroup, kButtonClass, BS_GROUPBOX, u"TypeHarbor ﾌｫﾝﾄの置き換え設定", 7, 84, 236, 44},
    {kBrandNear, kButtonClass, kRadio | WS_GROUP | WS_TABSTOP, u"一番近いﾌﾟﾘﾝﾀ ﾌｫﾝﾄに置き換える(&O)", 15, 96, 134, 10},
    {kBrandTable, kButtonClass, kRadio, u"指定したﾌﾟﾘﾝﾀ ﾌｫﾝﾄに置き換える(&Q)", 15, 110, 134, 10},
    {kBrandTableButton, kButtonClass, kPush | WS_GROUP | WS_DISABLED, u"置き換えるﾌｫﾝﾄの設定(&U)...", 151, 108, 88, 14},
    {kOutPaperGroup, kButtonClass, BS_GROUPBOX, u"出力用紙の設定", 7, 132, 236, 44},
    {kOutPaperDefault, kButtonClass, kRadio | WS_GROUP | WS_TABSTOP, u"標準の出力用紙を使用する(&T)", 15, 144, 134, 10},
    {kOutPaperTable, kButtonClass, kRadio, u"指定した出力用紙を使用する(&K)", 15, 158, 134, 10},
    {kOutPaperTableButton, kButtonClass, kPush | WS_GROUP | WS_DISABLED, u"出力する用紙の設定(&E)...", 151, 156, 88, 14},
    {kJis78Check, kButtonClass, kCheck | WS_GROUP, u"JIS78ｺｰﾄﾞのﾌﾟﾘﾝﾀﾌｫﾝﾄを使用する(&J)", 7, 182, 200, 10},
    {kCompatibleCheck, kButtonClass, kCheck, u"従来互換の印刷範囲を使用する(&C)", 7, 194, 200, 10},
    {kHalftoneButton, kButtonClass, kPush | WS_GROUP, u"ﾊｰﾌﾄｰﾝ ｾｯﾄｱｯﾌﾟ(&H)...", 7, 206, 76, 14},
    {kVersionButton, kButtonClass, kPush, u"ﾊﾞｰｼﾞｮﾝ情報(&V)...", 88, 206, 76, 14},
    {7119, kButtonClass, kPush, u"標準に戻す(&D)", 175, 206, 68, 14},
};
// The header and rows are template arguments, so they must be compile-time constants, and the
// encoded bytes are a constant that the resource directory can point to.
inline constexpr auto kSettingsTemplate = EncodeDialog<kSettingsHeader, kSettingsRows>();

// ---- page 7001 ----------------------------------------------------------------------
inline constexpr DialogHeader kConfigHeader{WS_CHILD | DS_SETFONT | DS_CONTROL, 250, 225, u"ﾌﾟﾘﾝﾀの構成"};
// Each hopper takes three consecutive ids, a checkbox and its 250 and 500 radios, and 26 units of
// height. Hopper n starts at id 7204 + 3(n - 1) and y 57 + 26(n - 1), so hopper 3 has 7210 to 7212
// with its checkbox at 109. The WS_GROUP on the next checkbox closes the radio group before it;
// the sheet feeder does this for hopper 4. A combo's height of 80 includes its dropped list.
inline constexpr DialogControl kConfigRows[] = {
    {kFontCardLabel, kStaticClass, SS_LEFT, u"ﾌｫﾝﾄｶｰﾄﾞ(&F):", 7, 9, 52, 8},
    {kFontCardCombo, kComboBoxClass, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, nullptr, 62, 7, 181, 80},
    {kMemoryLabel, kStaticClass, SS_LEFT, u"ﾒﾓﾘ(&M):", 7, 27, 52, 8},
    {kMemoryCombo, kComboBoxClass, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, nullptr, 62, 25, 120, 80},
    {kOptionGroup, kButtonClass, BS_GROUPBOX, u"ｵﾌﾟｼｮﾝ装置", 7, 44, 236, 150},
    {7204, kButtonClass, kCheck | WS_GROUP, u"ﾎｯﾊﾟ 1 (&1)", 15, 57, 70, 10},
    {7205, kButtonClass, kRadio | WS_GROUP | WS_TABSTOP, u"増設ﾎｯﾊﾟ (250) (&G)", 27, 69, 66, 10},
    {7206, kButtonClass, kRadio, u"増設ﾎｯﾊﾟ (500) (&H)", 96, 69, 66, 10},
    {7207, kButtonClass, kCheck | WS_GROUP, u"ﾎｯﾊﾟ 2 (&2)", 15, 83, 70, 10},
    {7208, kButtonClass, kRadio | WS_GROUP | WS_TABSTOP, u"増設ﾎｯﾊﾟ (250) (&I)", 27, 95, 66, 10},
    {7209, kButtonClass, kRadio, u"増設ﾎｯﾊﾟ (500) (&J)", 96, 95, 66, 10},
    {7210, kButtonClass, kCheck | WS_GROUP, u"ﾎｯﾊﾟ 3 (&3)", 15, 109, 70, 10},
    {7211, kButtonClass, kRadio | WS_GROUP | WS_TABSTOP, u"増設ﾎｯﾊﾟ (250) (&K)", 27, 121, 66, 10},
    {7212, kButtonClass, kRadio, u"増設ﾎｯﾊﾟ (500) (&N)", 96, 121, 66, 10},
    {7213, kButtonClass, kCheck | WS_GROUP, u"ﾎｯﾊﾟ 4 (&4)", 15, 135, 70, 10},
    {7214, kButtonClass, kRadio | WS_GROUP | WS_TABSTOP, u"増設ﾎｯﾊﾟ (250) (&O)", 27, 147, 66, 10},
    {7215, kButtonClass, kRadio, u"増設ﾎｯﾊﾟ (500) (&P)", 96, 147, 66, 10},
    {7217, kButtonClass, kCheck | WS_GROUP, u"ﾏﾙﾁｼｰﾄﾌｨｰﾀﾞ(&R)", 15, 161, 80, 10},
    {7218, kButtonClass, kCheck, u"両面印刷ﾕﾆｯﾄ(&D)", 168, 57, 70, 10},
    {7219, kButtonClass, kCheck, u"ｿｰﾀﾕﾆｯﾄ(&S)", 168, 71, 70, 10},
    {kGetInfoButton, kButtonClass, kPush | WS_GROUP, u"ﾌﾟﾘﾝﾀ情報取得(&L)", 163, 204, 80, 14},
};
// Kept as a separate dialog, so it can reuse the id of kFontCardLabel with another text; control
// ids have to differ only within one dialog.
inline constexpr auto kConfigTemplate = EncodeDialog<kConfigHeader, kConfigRows>();

// ---- the version dialog (9000) ------------------------------------------------------
inline constexpr DialogHeader kVersionHeader{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 210, 96,
                                             u"ﾊﾞｰｼﾞｮﾝ情報"};
inline constexpr DialogControl kVersionRows[] = {
    {kVersionFrame, kStaticClass, SS_ETCHEDFRAME, nullptr, 6, 6, 198, 64},
    {kVersionIcon, kStaticClass, SS_ICON, nullptr, 14, 14, 20, 20, 0, 0, kPopNameIconId},
    {kVersionModelName, kStaticClass, SS_LEFT, nullptr, 44, 12, 154, 8},
    {kVersionDriverLabel, kStaticClass, SS_LEFT, u"Printer Driver", 44, 24, 154, 8},
    {kVersionNumber, kStaticClass, SS_LEFT, nullptr, 44, 36, 154, 8},
    {kVersionCopyright, kStaticClass, SS_LEFT, nullptr, 12, 52, 190, 8},
    {IDOK, kButtonClass, BS_DEFPUSHBUTTON | WS_TABSTOP, u"OK", 154, 76, 50, 14},
};
// A popup with a caption, unlike the two child pages, because the version button opens it with
// DialogBoxParamW.
inline constexpr auto kVersionTemplate = EncodeDialog<kVersionHeader, kVersionRows>();

// ---- icons --------------------------------------------------------------------------
inline constexpr PictureColour kIconPalette[] = {{'k', 0x000000}, {'w', 0xFFFFFF}, {'b', 0x2050C0}, {'g', 0x808080}};
// A font card: a card with a large letter.
inline constexpr const char* kFontCardRows[] = {
    "................", "..kkkkkkkkkkkk..", "..kwwwwwwwwwwk..", "..kwbbbbbbbbwk..", "..kwbbwwwwbbwk..",
    "..kwwwbwwbwwwk..", "..kwwwbwwbwwwk..", "..kwwwbwwbwwwk..", "..kwwwbbbbwwwk..", "..kwwwbwwbwwwk..",
    "..kwwwbwwbwwwk..", "..kwwbbwwbbwwk..", "..kwwwwwwwwwwk..", "..kgkgkgkgkgkk..", "..kkkkkkkkkkkk..",
    "................",
};
// Sixteen rows of sixteen characters, one per pixel. Each letter in the rows is a key of
// kIconPalette, so a new colour needs an entry there first.
inline constexpr auto kFontCardIconBytes = EncodePicture<kFontCardRows, kIconPalette>();
// The product's mark: a page printer.
inline constexpr const char* kPopNameRows[] = {
    "................", "....kkkkkkkk....", "....kwwwwwwk....", "....kwbbbbwk....", "..kkkkkkkkkkkk..",
    ".kggggggggggggk.", ".kgwwwwwwwwwwgk.", ".kggggggggggbgk.", ".kggggggggggggk.", ".kkkkkkkkkkkkkk.",
    "..kwwwwwwwwwwk..", "..kwbbbbbbbbwk..", "..kwwwwwwwwwwk..", "..kkkkkkkkkkkk..", "................",
    "................",
};
// Shares the palette with the font card, so changing a colour there alters both icons.
inline constexpr auto kPopNameIconBytes = EncodePicture<kPopNameRows, kIconPalette>();

// ---- texts of the font cards and memory sizes ---------------------------------------
struct IdText {
    // For a font card this is the very number kept in Private.FontCard, which DrawFontCard hands
    // to LoadStringW; 0 therefore has a text as well.
    uint32_t id;
    // Points to a literal, which lives as long as the module, so a resource entry may keep the
    // pointer.
    const char16_t* text;
};
// The directory copies these ten rows by index, so a new row also needs a line in
// ui/resources.cpp. The first three sizes use their KB as id, such as 24 x 1024 = 24576. The
// larger three do not: 72 MB is 73728 KB, beyond the 16-bit range of Windows string ids, and is
// listed under 1728.
inline constexpr IdText kTexts[] = {
    {0, u"なし"},
    {4069, u"教科書体-M 漢字ｱｳﾄﾗｲﾝﾌｫﾝﾄｶｰﾄﾞ"},
    {1477, u"丸ｺﾞｼｯｸ体-M 漢字ｱｳﾄﾗｲﾝﾌｫﾝﾄｶｰﾄﾞ"},
    {5365, u"瑞筆行書体-M 漢字ｱｳﾄﾗｲﾝﾌｫﾝﾄｶｰﾄﾞ"},
    {8192, u"8MB (標準)"},
    {24576, u"24MB (標準 + 16MB)"},
    {40960, u"40MB (標準 + 32MB)"},
    {1728, u"72MB (標準 + 64MB)"},
    {3264, u"136MB (標準 + 128MB)"},
    {6336, u"264MB (標準 + 256MB)"},
};

}  // namespace printer_sheet_resources
