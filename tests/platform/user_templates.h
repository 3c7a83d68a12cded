// Dialog templates and a picture of the platform test program, as its resource
// directory carries them (tests/platform/test_resources.cpp).
#pragma once

#include "platform/base/winbase.h"
#include "platform/user/commctrl.h"
#include "resources/dialog_template.h"
#include "resources/picture.h"

namespace user_templates {

// Describes the test dialogs and the icon as constexpr tables, which EncodeDialog and
// EncodePicture turn into resource data at compile time. Headers and rows are passed as template
// arguments, so they have to be constants with static storage. The ids are shared between the rows
// and the code that looks the controls up.
inline constexpr int kDialogId = 100;
inline constexpr int kEditId = 101;
inline constexpr int kCheckId = 102;
inline constexpr int kRadioA = 103;
inline constexpr int kRadioB = 104;
inline constexpr int kComboId = 105;
inline constexpr int kBuddyId = 106;
inline constexpr int kSpinId = 107;
inline constexpr int kListId = 108;
// Serves both as the static control's id and, in the last field of its row, as the icon it shows.
// SheetFunction names it as the sheet's icon too.
inline constexpr int kIconId = 50;

inline constexpr DialogHeader kDialogHeader{WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 180, 120, u"テスト"};
// Row order matters. WS_GROUP on kRadioA starts the radio group and on kComboId ends it, so
// kRadioB is in the group without the style. The spin must directly follow kBuddyId, because
// UDS_AUTOBUDDY takes the preceding control as its buddy.
inline constexpr DialogControl kDialogRows[] = {
    {kEditId, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 10, 10, 80, 12},
    {kCheckId, kButtonClass, BS_AUTOCHECKBOX | WS_TABSTOP, u"確認(&C)", 10, 28, 80, 10},
    {kRadioA, kButtonClass, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, u"A", 10, 42, 40, 10},
    {kRadioB, kButtonClass, BS_AUTORADIOBUTTON, u"B", 60, 42, 40, 10},
    {kComboId, kComboBoxClass, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_TABSTOP | WS_GROUP, nullptr,
     10, 56, 80, 60},
    {kBuddyId, kEditClass, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr, 100, 10, 40, 12},
    {kSpinId, kUpDownClass, UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS, nullptr, 0, 0, 10, 12},
    {kListId, kListBoxClass, LBS_NOTIFY | WS_BORDER | WS_TABSTOP, nullptr, 100, 30, 70, 40},
    {kIconId, kStaticClass, SS_ICON, nullptr, 150, 80, 20, 20, 0, 0, kIconId},
    {IDOK, kButtonClass, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, u"OK", 70, 100, 50, 14},
    {IDCANCEL, kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, u"ｷｬﾝｾﾙ", 125, 100, 50, 14},
};
inline constexpr auto kDialog = EncodeDialog<kDialogHeader, kDialogRows>();

// Three pages of one size, each with an edit.
inline constexpr int kPageEdit = 301;
// Pages are WS_CHILD because the sheet window is their parent.
inline constexpr DialogHeader kPage1Header{WS_CHILD | DS_CONTROL | DS_SETFONT, 120, 80, u"一"};
inline constexpr DialogHeader kPage2Header{WS_CHILD | DS_CONTROL | DS_SETFONT, 120, 80, u"二"};
inline constexpr DialogHeader kPage3Header{WS_CHILD | DS_CONTROL | DS_SETFONT, 120, 80, u"三"};
// Shared by the three pages, so kPageEdit is unique within a page but not across the sheet.
inline constexpr DialogControl kPageRows[] = {
    {kPageEdit, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 10, 10, 80, 12},
};
inline constexpr auto kPage1 = EncodeDialog<kPage1Header, kPageRows>();
inline constexpr auto kPage2 = EncodeDialog<kPage2Header, kPageRows>();
inline constexpr auto kPage3 = EncodeDialog<kPage3Header, kPageRows>();

// One character per pixel, looked up in kIconPalette: 'r' stands for 0xFF0000, and '.' has no
// entry there.
inline constexpr const char* kIconRows[] = {
    "rrrr....",
    "rrrr....",
    "rrrr....",
    "rrrr....",
    "....bbbb",
    "....bbbb",
    "....bbbb",
    "....bbbb",
};
inline constexpr PictureColour kIconPalette[] = {{'r', 0xFF0000}, {'b', 0x0000FF}};
inline constexpr auto kIcon = EncodePicture<kIconRows, kIconPalette>();

}  // namespace user_templates
