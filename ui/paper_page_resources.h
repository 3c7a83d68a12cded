// The resources of the paper page: templates 7003 and 7002, the orientation icons
// (3100-3103, their disabled forms 13100-13103) and the page's texts. Listed in the
// library's resource directory (ui/resources.cpp); the paper pictures are generated
// (resources/paper_pictures.h).
#pragma once

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>

#include "core/flavour.h"
#include "platform/user/commctrl.h"
#include "platform/user/winuser.h"
#include "resources/dialog_template.h"
#include "ui/paper_page.h"
#include "ui/paper_type_rule.h"
#include "ui/printer_pages.h"
#include "ui/tray_texts.h"

namespace paper_page_resources {

// Leaves out WS_GROUP and WS_TABSTOP: the first radio row of a set adds both. An auto radio button
// clears the others of its group, and a group runs to the next row with WS_GROUP, so kOutputList's
// WS_GROUP is what closes the pair kOutputGiven and kOutputByTable.
inline constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
inline constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
// For a combo box the height in a row is that of the opened list, hence 60 to 120 units where the
// closed box is one line. Rows that add CBS_SORT order their strings by text, so an item's index
// there says nothing about the order of insertion.
inline constexpr DWORD kDropList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// ES_NUMBER only keeps non-digits from being typed; it sets no range, so 0 or 999 can still be
// entered.
inline constexpr DWORD kNumberEdit = ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
// UDS_AUTOBUDDY takes the control created just before the spin as its buddy, and UDS_SETBUDDYINT
// writes the position into it. Each spin row must therefore stay directly behind its edit row; a
// row put between them would become the buddy.
inline constexpr DWORD kSpin = UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS;
// A list box used as a drawing surface: disabled, it takes neither focus nor clicks, and
// LBS_NOINTEGRALHEIGHT keeps its height from being rounded to whole items.
inline constexpr DWORD kPicture = LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | WS_DISABLED;
// With BS_OWNERDRAW the system paints nothing, and the dialog must answer WM_DRAWITEM. These
// buttons have no text, so their access key comes from the static label in the row before, which
// passes the focus on to the next control.
inline constexpr DWORD kIconButton = BS_OWNERDRAW | WS_TABSTOP;

// The rows of a template made of parts, in the parts' order.
template <size_t... N>
constexpr auto JoinRows(const DialogControl (&... parts)[N]) {
    // The size is the sum of the parts' lengths, taken from their array types, so at least one
    // part is needed. For kPaperRows it is 21 + 5 + 2 = 28.
    std::array<DialogControl, (N + ...)> rows{};
    // The next free row. The comma fold runs from left to right, so each part is copied before its
    // length is added: for kPaperRows the parts start at 0, 21 and 26.
    size_t at = 0;
    ((std::copy(std::begin(parts), std::end(parts), rows.begin() + at), at += N), ...);
    return rows;
}

// The rows every form of the page has: the orientation group and the two buttons.
inline constexpr DialogControl kOrientationRows[] = {
    {kOrientationGroup, kButtonClass, BS_GROUPBOX, u"印刷の向き", 7, 140, 88, 58},
    {kPortraitLabel, kStaticClass, SS_LEFT, u"縦(&P)", 14, 152, 28, 8},
    {kPortraitButton, kButtonClass, kIconButton | WS_GROUP, nullptr, 14, 164, 23, 23},
    {kLandscapeLabel, kStaticClass, SS_LEFT, u"横(&L)", 54, 152, 28, 8},
    {kLandscapeButton, kButtonClass, kIconButton, nullptr, 54, 164, 23, 23},
};
// WS_GROUP on the first button ends the group that kPortraitButton opens, so the arrow keys don't
// move from the orientation buttons into these.
inline constexpr DialogControl kPageButtons[] = {
    {kVersionButton, kButtonClass, kPush | WS_GROUP, u"ﾊﾞｰｼﾞｮﾝ情報(&V)...", 88, 206, 72, 14},
    {7119, kButtonClass, kPush, u"標準に戻す(&D)", 163, 206, 68, 14},
};

// Shared by all three templates, so their rows must fit 238 x 225 dialog units; the lowest buttons
// end at 231 and 220. WS_CHILD and DS_CONTROL let the page sit inside a sheet and take part in its
// tab order.
inline constexpr DialogHeader kPaperHeader{WS_CHILD | DS_SETFONT | DS_CONTROL, 238, 225, u"用紙"};

// The picture (resized to its bitmap at the start) and the guidance on the left, the
// paper and its conversions on the right, the orientation, source, type and copies below.
inline constexpr DialogControl kPaperOwnRows[] = {
    {kPaperPicture, kListBoxClass, kPicture, nullptr, 7, 7, 88, 88},
    {kGuidanceLabelItem, kStaticClass, SS_LEFT, nullptr, 7, 100, 88, 8},
    {kGuidanceTextItem, kStaticClass, SS_LEFT, nullptr, 7, 110, 88, 26},
    {kPaperGroup, kButtonClass, BS_GROUPBOX, u"用紙", 100, 4, 131, 108},
    {kPaperSizeLabel, kStaticClass, SS_LEFT, u"用紙ｻｲｽﾞ(&Z):", 106, 17, 48, 8},
    {kPaperSizeList, kComboBoxClass, kDropList | CBS_SORT | WS_GROUP, nullptr, 156, 15, 70, 120},
    {kOutputGroup, kButtonClass, BS_GROUPBOX, u"出力用紙ｻｲｽﾞ", 106, 31, 120, 44},
    {kOutputGiven, kButtonClass, kRadio | WS_GROUP | WS_TABSTOP, u"指定する(&M):", 111, 44, 58, 10},
    {kOutputByTable, kButtonClass, kRadio, u"割付に従う(&F)", 112, 59, 60, 10},
    {kOutputList, kComboBoxClass, kDropList | CBS_SORT | WS_GROUP, nullptr, 170, 42, 54, 120},
    {kOutputTableButton, kButtonClass, kPush | WS_GROUP, u"割付内容の表示(&J)...", 130, 77, 92, 14},
    {kZoomGiven, kButtonClass, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, u"拡大縮小率を指定する(&U)", 104, 96, 100, 10},
    {kZoomEdit, kEditClass, kNumberEdit, nullptr, 205, 94, 17, 12},
    {kZoomSpin, kUpDownClass, kSpin, nullptr, 222, 94, 8, 12},
    {kSourceLabel, kStaticClass, SS_LEFT, u"給紙方法(&S):", 100, 124, 50, 8},
    {kSourceList, kComboBoxClass, kDropList | WS_GROUP, nullptr, 152, 122, 79, 100},
    {kPaperTypeLabel, kStaticClass, SS_LEFT, u"用紙種類(&Q):", 100, 143, 50, 8},
    {kPaperTypeList, kComboBoxClass, kDropList | WS_GROUP, nullptr, 152, 141, 79, 60},
    {kCopiesLabel, kStaticClass, SS_LEFT, u"部数(&C):", 100, 162, 50, 8},
    {kCopiesEdit, kEditClass, kNumberEdit | WS_GROUP, nullptr, 152, 160, 24, 12},
    {kCopiesSpin, kUpDownClass, kSpin, nullptr, 176, 160, 10, 12},
};
inline constexpr auto kPaperRows = JoinRows(kPaperOwnRows, kOrientationRows, kPageButtons);
// Header and rows are template arguments, so they must be constants, and the bytes are encoded at
// compile time.
inline constexpr auto kPaperTemplate = EncodeDialog<kPaperHeader, kPaperRows>();

// Without the paper-handling options: a list of the papers in place of the combo and no
// output paper, zoom or paper type.
inline constexpr DialogControl kPlainPaperOwnRows[] = {
    {kPaperPicture, kListBoxClass, kPicture, nullptr, 7, 7, 88, 88},
    {kPaperSizeLabel, kStaticClass, SS_LEFT, u"用紙ｻｲｽﾞ(&Z):", 100, 7, 80, 8},
    {kPaperList, kListBoxClass, LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | WS_BORDER | WS_HSCROLL | WS_TABSTOP, nullptr,
     100, 17, 131, 60},
    {kPaperListLabel, kStaticClass, SS_LEFT, nullptr, 100, 80, 131, 8},
    {kGuidanceLabelItem, kStaticClass, SS_LEFT, nullptr, 100, 92, 131, 8},
    {kGuidanceTextItem, kStaticClass, SS_LEFT, nullptr, 100, 102, 131, 18},
    {kSourceLabel, kStaticClass, SS_LEFT, u"給紙方法(&T):", 100, 130, 50, 8},
    {kSourceList, kComboBoxClass, kDropList | WS_GROUP, nullptr, 152, 128, 79, 100},
    {kCopiesLabel, kStaticClass, SS_LEFT, u"部数(&C):", 100, 150, 50, 8},
    {kCopiesEdit, kEditClass, kNumberEdit | WS_GROUP, nullptr, 152, 148, 24, 12},
    {kCopiesSpin, kUpDownClass, kSpin, nullptr, 176, 148, 10, 12},
};
// 11 own rows and the 7 shared ones. Controls with the same role keep the id they have in template
// 7003, but the papers are in kPaperList, not kPaperSizeList.
inline constexpr auto kPlainPaperRows = JoinRows(kPlainPaperOwnRows, kOrientationRows, kPageButtons);
inline constexpr auto kPlainPaperTemplate = EncodeDialog<kPaperHeader, kPlainPaperRows>();

// The NT 3.51 page: the paper list at the top, no output paper, zoom or guidance; its
// output list is only there to be hidden.
inline constexpr DialogControl kPaperOwnRows351[] = {
    {kPaperPicture, kListBoxClass, kPicture, nullptr, 7, 7, 88, 88},
    {kPaperSizeLabel, kStaticClass, SS_LEFT, u"用紙ｻｲｽﾞ(&Z):", 100, 9, 50, 8},
    {kPaperSizeList, kComboBoxClass, kDropList | CBS_SORT | WS_GROUP, nullptr, 152, 7, 79, 120},
    {kSourceLabel, kStaticClass, SS_LEFT, u"給紙方法(&S):", 100, 28, 50, 8},
    {kSourceList, kComboBoxClass, kDropList | WS_GROUP, nullptr, 152, 26, 79, 100},
    {kOutputList, kComboBoxClass, kDropList | CBS_SORT | WS_DISABLED, nullptr, 152, 45, 79, 100},
    {kPaperTypeLabel, kStaticClass, SS_LEFT, u"用紙種類(&Q):", 100, 143, 50, 8},
    {kPaperTypeList, kComboBoxClass, kDropList | WS_GROUP, nullptr, 152, 141, 79, 60},
    {kCopiesLabel, kStaticClass, SS_LEFT, u"部数(&C):", 100, 162, 50, 8},
    {kCopiesEdit, kEditClass, kNumberEdit | WS_GROUP, nullptr, 152, 160, 24, 12},
    {kCopiesSpin, kUpDownClass, kSpin, nullptr, 176, 160, 10, 12},
};
inline constexpr auto kPaperRows351 = JoinRows(kPaperOwnRows351, kOrientationRows, kPageButtons);
inline constexpr auto kPaperTemplate351 = EncodeDialog<kPaperHeader, kPaperRows351>();

// The templates are arrays of their own lengths and so may differ in type; a pointer fits either.
// Both are compiled in every flavour, and only the choice depends on it.
inline constexpr const uint8_t* kPaperTemplateBytes = flavour::kNt351 ? kPaperTemplate351.data() : kPaperTemplate.data();
// Must choose by the same flag as the pointer above, or the length would belong to the other
// template.
inline constexpr uint32_t kPaperTemplateSize =
    static_cast<uint32_t>(flavour::kNt351 ? kPaperTemplate351.size() : kPaperTemplate.size());

// ---- the orientation icons ------------------------------------------------------------
// A 32 x 32 sheet with lines of print, upright or lying; the chosen orientation's icon is
// the sheet inverted, a disabled one is drawn in gray (resources/picture.h's format).
inline constexpr int kIconSide = 32;
using IconBytes = std::array<uint8_t, 8 + kIconSide * kIconSide * 4>;

// Builds the picture pixel by pixel: an 8-byte header, then 32 x 32 pixels of 4 bytes, 4104 bytes
// in all. It runs at compile time for the constants below.
constexpr IconBytes OrientationIconBytes(bool landscape, bool chosen, bool disabled) {
    IconBytes bytes{};
    bytes[0] = 'Q';
    bytes[1] = 'P';
    bytes[2] = 'I';
    bytes[3] = 'C';
    // The sides are 32, so one byte holds each; bytes 5 and 7 keep the zero of the initialization.
    bytes[4] = kIconSide;
    bytes[6] = kIconSide;
    // Inclusive bounds, centred in the square: upright covers x 6 to 25 and y 2 to 29, lying has
    // the two ranges swapped.
    const int left = landscape ? 2 : 6, top = landscape ? 6 : 2;
    const int right = landscape ? 29 : 25, bottom = landscape ? 25 : 29;
    const uint32_t ink = disabled ? 0xFF808080u : 0xFF000000u;
    const uint32_t paper = 0xFFFFFFFFu;
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            // Alpha 0: pixels outside the sheet stay transparent.
            uint32_t argb = 0;
            if (x >= left && x <= right && y >= top && y <= bottom) {
                const bool edge = x == left || x == right || y == top || y == bottom;
                // Every fourth row below the top edge, 3 pixels clear of the sides and the bottom.
                // Upright gives rows 6, 10, 14, 18, 22 and 26 from x 9 to 22; lying gives 10, 14,
                // 18 and 22 from x 5 to 26.
                const bool line = !edge && x >= left + 3 && x <= right - 3 && (y - top) % 4 == 0 && y <= bottom - 3;
                // Only the inside is inverted; the edge stays dark in both forms, so the outline
                // of the sheet doesn't change when it is chosen.
                const bool dark = edge || (chosen ? !line : line);
                argb = dark ? ink : paper;
            }
            // Rows run from the top down without padding: the lying sheet's corner at x 2, y 6 is
            // at 8 + (6 * 32 + 2) * 4 = 784.
            const int at = 8 + (y * kIconSide + x) * 4;
            // Lowest byte first, so a pixel is stored as blue, green, red, alpha.
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>((argb >> (8 * i)) & 0xFF);
        }
    }
    return bytes;
}

inline constexpr IconBytes kPortraitOffIcon = OrientationIconBytes(false, false, false);
inline constexpr IconBytes kPortraitChosenIcon = OrientationIconBytes(false, true, false);
inline constexpr IconBytes kLandscapeOffIcon = OrientationIconBytes(true, false, false);
inline constexpr IconBytes kLandscapeChosenIcon = OrientationIconBytes(true, true, false);
// The gray forms differ from the four above only in the ink; paper and transparent surround are
// the same.
inline constexpr IconBytes kPortraitOffIconGray = OrientationIconBytes(false, false, true);
inline constexpr IconBytes kPortraitChosenIconGray = OrientationIconBytes(false, true, true);
inline constexpr IconBytes kLandscapeOffIconGray = OrientationIconBytes(true, false, true);
inline constexpr IconBytes kLandscapeChosenIconGray = OrientationIconBytes(true, true, true);

// ---- texts ------------------------------------------------------------------------------
struct IdText {
    uint32_t id;
    const char16_t* text;
};
// The limits in the two range messages are written out as digits, so a change to an accepted range
// must be made here as well.
inline constexpr IdText kTexts[] = {
    {256, u"普通紙"},
    {512, u"厚紙"},
    {1024, u"OHP"},
    {kZoomRangeMessage, u"拡大縮小率は10～400です。"},
    {kCopiesRangeMessage, u"印刷部数は1～99です。"},
    {kZoomEndsPagesMessage, u"拡大縮小率を指定すると複数ﾍﾟｰｼﾞ印刷は無効になります。"},
    {kOutputUnusableMessage, u"この出力用紙ｻｲｽﾞは使用できません。"},
    {kLandscapeOnlyMessage, u"この用紙ｻｲｽﾞでは横向きで印刷します。"},
    {kConversionEndsPagesMessage, u"この用紙ｻｲｽﾞでは複数ﾍﾟｰｼﾞ印刷は無効になります。"},
    {kTypeEndsDuplexMessage, u"この用紙種類では両面印刷は無効になります。"},
    {kPaperNotFromSourceMessage, u"現在の給紙方法では、この用紙ｻｲｽﾞは使用できません。"},
    {kSourceNotInstalledMessage, u"現在のﾌﾟﾘﾝﾀ構成では、この給紙方法は使用できません。"},
};

}  // namespace paper_page_resources
