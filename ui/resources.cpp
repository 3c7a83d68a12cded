// The settings library's resource directory: its strings (one entry per string id, the
// form LoadStringW reads) and its dialog templates, each built at compile time from a
// readable table.
#include <cstddef>
#include <cstdint>

#include "platform/base/resources.h"
#include "platform/user/winuser.h"
#include "resources/dialog_template.h"
#include "resources/subst_tables.h"
#include "resources/paper_pictures.h"
#include "ui/panel_page.h"
#include "ui/paper_page_resources.h"
#include "ui/capabilities.h"
#include "ui/print_query.h"
#include "ui/printer_sheet_resources.h"
#include "ui/status_resources.h"
#include "ui/table_dialog_resources.h"

namespace {

// Measures a text when the table is built, so no length has to be kept by hand beside each string.
// The text must not be null and must end in a zero; an empty text gives 0.
constexpr uint32_t TextBytes(const char16_t* text) {
    // Counts UTF-16 units, not visible characters. In half-width katakana the voicing mark is a
    // unit of its own, so a syllable such as ﾊﾟ counts as two.
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    // The result is in bytes and leaves out the terminator: "A3" gives 4, and "ﾎｯﾊﾟ 1" has six
    // units and gives 12.
    return n * sizeof(char16_t);
}

// Wraps a text as one directory entry. The entry keeps the pointer and does not copy the
// characters, so the text must have static storage, as the literals and the kTexts tables do.
constexpr ResourceEntry StringEntry(uint32_t id, const char16_t* text) {
    // The order is type, id, data, size, the same as in the entries written out by hand below. The
    // size, and not a terminator, tells where the text ends, because TextBytes leaves the zero
    // out.
    return {RT_STRING_ID, id, text, TextBytes(text)};
}

// For the icons of the paper page, whose arrays share the type IconBytes. The array is taken by
// reference, since the entry goes on pointing into it; passing it by value would leave a pointer
// to a copy that is gone after the call. The icons of the printer sheet are entered by hand
// further down.
constexpr ResourceEntry IconEntry(uint32_t id, const paper_page_resources::IconBytes& bytes) {
    // size() is a size_t, and narrowing it silently inside braces would not compile, hence the
    // explicit cast. The hand-written dialog and icon entries have the same cast for the same
    // reason.
    return {RT_ICON_ID, id, bytes.data(), static_cast<uint32_t>(bytes.size())};
}

// The table below lists the pictures one by one, from index 0 to 45, because an array initializer
// cannot loop. If the number of pictures changes, the build stops here instead of leaving some out
// of the directory or reading past the last one. Change the list and this number together: 21 + 24
// + 1 = 46.
static_assert(kPaperPictureCount == 46, "21 portrait and 24 landscape papers, and the other paper portrait");
// Takes an index, not a resource id; i must be below kPaperPictureCount.
constexpr ResourceEntry PaperPicture(uint32_t i) {
    // The same index picks both the id and the picture, so the two sequences must stay in step:
    // moving an element in one alone would show a wrong paper. All pictures have one byte size, so
    // none is looked up per picture.
    return {RT_BITMAP_ID, kPaperPictureIds[i], PaperPictureAt(i), kPaperPictureBytesEach};
}

// ---- the operator panel page (7011) ---------------------------------------------

constexpr DialogHeader kPanelHeader{WS_CHILD | DS_SETFONT | DS_CONTROL, 238, 225, u"補助機能"};
// The three radios form one group: the first opens it with WS_GROUP and the label closes it with
// its own. Only the first is a tab stop, and the arrow keys reach the others. The label has to
// stand directly before the edit field, because a static control's mnemonic moves the focus to the
// next control that can take it. ES_AUTOHSCROLL lets the text run past the visible width, so the
// width of the field sets no limit on its length. The last button has the id 7119, as on page
// 7000.
constexpr DialogControl kPanelRows[] = {
    {kPanelGroup, kButtonClass, BS_GROUPBOX, u"操作ﾊﾟﾈﾙ表示", 7, 7, 224, 92},
    {kPanelShowNothing, kButtonClass, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, u"なし(&N)", 17, 22, 120, 10},
    {kPanelShowUserName, kButtonClass, BS_AUTORADIOBUTTON, u"ﾕｰｻﾞ名(&U)", 17, 38, 120, 10},
    {kPanelShowText, kButtonClass, BS_AUTORADIOBUTTON, u"指定文字列(&S)", 17, 54, 120, 10},
    {kPanelTextLabel, kStaticClass, SS_LEFT | WS_GROUP, u"表示文字列(&M):", 29, 74, 66, 8},
    {kPanelTextEdit, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 97, 72, 100, 12},
    {7119, kButtonClass, BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, u"標準に戻す(&D)", 163, 204, 68, 14},
};
// Encoded at compile time into an array at namespace scope, which gives it the static lifetime
// that the directory's pointer needs. The entry below takes its size from the array, so rows can
// be added or removed above without touching the directory.
constexpr auto kPanelTemplate = EncodeDialog<kPanelHeader, kPanelRows>();

// An id has to be unique only within its type: 9001 is both a string and a table dialog. All
// strings share one range, so a new text must avoid paper codes, 20000 plus those codes, tray
// names, messages, font cards and memory sizes alike. The short name of a converting paper is the
// size it ends on: 260 is "A4x2->A4" and 20260 is "A4". Rows of the kTexts tables are listed by
// index, so a row added to one of them stays out of the library until it gets a line here. Bitmap
// 4200 shares the bytes of picture 1.
const ResourceEntry kResources[] = {
    StringEntry(kPanelUserNameMessage,
                u"操作ﾊﾟﾈﾙに表示できない文字がﾕｰｻﾞ名に含まれています。\n操作ﾊﾟﾈﾙ表示には［なし］が設定されます。"),
    StringEntry(kPanelTooLongMessage, u"操作ﾊﾟﾈﾙは16文字まで表示可能です。"),
    StringEntry(kPanelBadTextMessage, u"操作ﾊﾟﾈﾙに表示できない文字が含まれています。"),
    {RT_DIALOG_ID, kPanelPageTemplate, kPanelTemplate.data(), static_cast<uint32_t>(kPanelTemplate.size())},

    // ---- the paper page: templates, icons, pictures and texts ----
    {RT_DIALOG_ID, kPaperPageTemplate, paper_page_resources::kPaperTemplateBytes, paper_page_resources::kPaperTemplateSize},
    {RT_DIALOG_ID, kPaperPagePlainTemplate, paper_page_resources::kPlainPaperTemplate.data(),
     static_cast<uint32_t>(paper_page_resources::kPlainPaperTemplate.size())},
    IconEntry(kPortraitIcon, paper_page_resources::kPortraitOffIcon),
    IconEntry(kPortraitOnIcon, paper_page_resources::kPortraitChosenIcon),
    IconEntry(kLandscapeIcon, paper_page_resources::kLandscapeOffIcon),
    IconEntry(kLandscapeOnIcon, paper_page_resources::kLandscapeChosenIcon),
    IconEntry(kPortraitIcon + kDisabledIconOffset, paper_page_resources::kPortraitOffIconGray),
    IconEntry(kPortraitOnIcon + kDisabledIconOffset, paper_page_resources::kPortraitChosenIconGray),
    IconEntry(kLandscapeIcon + kDisabledIconOffset, paper_page_resources::kLandscapeOffIconGray),
    IconEntry(kLandscapeOnIcon + kDisabledIconOffset, paper_page_resources::kLandscapeChosenIconGray),
    PaperPicture(0),
    PaperPicture(1),
    PaperPicture(2),
    PaperPicture(3),
    PaperPicture(4),
    PaperPicture(5),
    PaperPicture(6),
    PaperPicture(7),
    PaperPicture(8),
    PaperPicture(9),
    PaperPicture(10),
    PaperPicture(11),
    PaperPicture(12),
    PaperPicture(13),
    PaperPicture(14),
    PaperPicture(15),
    PaperPicture(16),
    PaperPicture(17),
    PaperPicture(18),
    PaperPicture(19),
    PaperPicture(20),
    PaperPicture(21),
    PaperPicture(22),
    PaperPicture(23),
    PaperPicture(24),
    PaperPicture(25),
    PaperPicture(26),
    PaperPicture(27),
    PaperPicture(28),
    PaperPicture(29),
    PaperPicture(30),
    PaperPicture(31),
    PaperPicture(32),
    PaperPicture(33),
    PaperPicture(34),
    PaperPicture(35),
    PaperPicture(36),
    PaperPicture(37),
    PaperPicture(38),
    PaperPicture(39),
    PaperPicture(40),
    PaperPicture(41),
    PaperPicture(42),
    PaperPicture(43),
    PaperPicture(44),
    PaperPicture(45),
    // The NT 3.51 page takes its picture's size from 4200, the size of every picture.
    {RT_BITMAP_ID, 4200, PaperPictureAt(1), kPaperPictureBytesEach},
    StringEntry(paper_page_resources::kTexts[0].id, paper_page_resources::kTexts[0].text),
    StringEntry(paper_page_resources::kTexts[1].id, paper_page_resources::kTexts[1].text),
    StringEntry(paper_page_resources::kTexts[2].id, paper_page_resources::kTexts[2].text),
    StringEntry(paper_page_resources::kTexts[3].id, paper_page_resources::kTexts[3].text),
    StringEntry(paper_page_resources::kTexts[4].id, paper_page_resources::kTexts[4].text),
    StringEntry(paper_page_resources::kTexts[5].id, paper_page_resources::kTexts[5].text),
    StringEntry(paper_page_resources::kTexts[6].id, paper_page_resources::kTexts[6].text),
    StringEntry(paper_page_resources::kTexts[7].id, paper_page_resources::kTexts[7].text),
    StringEntry(paper_page_resources::kTexts[8].id, paper_page_resources::kTexts[8].text),
    StringEntry(paper_page_resources::kTexts[9].id, paper_page_resources::kTexts[9].text),
    StringEntry(paper_page_resources::kTexts[10].id, paper_page_resources::kTexts[10].text),
    StringEntry(paper_page_resources::kTexts[11].id, paper_page_resources::kTexts[11].text),
    // ---- end of the paper page ----
    // ---- the capabilities' and the print query's texts ----
    StringEntry(kAutomaticBinText, u"自動"),
    StringEntry(kQueryNoModel, u"機種ﾌｧｲﾙﾛｰﾄﾞ失敗"),
    StringEntry(kQueryNoMemory, u"ﾒﾓﾘ確保失敗"),
    StringEntry(kQueryPaperSize, u"用紙ｻｲｽﾞ不正"),
    StringEntry(kQueryOrientation, u"印刷の向き不正"),
    StringEntry(kQueryDuplex, u"両面印刷不正"),
    StringEntry(kQueryCollate, u"丁合い印刷不正"),
    StringEntry(kQueryTrueType, u"ﾌｫﾝﾄ処理不正"),
    StringEntry(kQueryColor, u"ｶﾗｰ印刷不正"),
    StringEntry(kQuerySource, u"給紙方法不正"),
    StringEntry(kQueryScale, u"拡大縮小印刷不正"),
    StringEntry(kQueryCopies, u"部数不正"),
    StringEntry(kQueryQuality, u"解像度不正"),
    // ---- the printer sheet's pages, the version dialog and their texts ----
    {RT_DIALOG_ID, kPrinterSettingsTemplate, printer_sheet_resources::kSettingsTemplate.data(),
     static_cast<uint32_t>(printer_sheet_resources::kSettingsTemplate.size())},
    {RT_DIALOG_ID, kPrinterConfigTemplate, printer_sheet_resources::kConfigTemplate.data(),
     static_cast<uint32_t>(printer_sheet_resources::kConfigTemplate.size())},
    {RT_DIALOG_ID, kVersionDialogTemplate, printer_sheet_resources::kVersionTemplate.data(),
     static_cast<uint32_t>(printer_sheet_resources::kVersionTemplate.size())},
    {RT_ICON_ID, kFontCardIconId, printer_sheet_resources::kFontCardIconBytes.data(),
     static_cast<uint32_t>(printer_sheet_resources::kFontCardIconBytes.size())},
    {RT_ICON_ID, kPopNameIconId, printer_sheet_resources::kPopNameIconBytes.data(),
     static_cast<uint32_t>(printer_sheet_resources::kPopNameIconBytes.size())},
    StringEntry(printer_sheet_resources::kTexts[0].id, printer_sheet_resources::kTexts[0].text),
    StringEntry(printer_sheet_resources::kTexts[1].id, printer_sheet_resources::kTexts[1].text),
    StringEntry(printer_sheet_resources::kTexts[2].id, printer_sheet_resources::kTexts[2].text),
    StringEntry(printer_sheet_resources::kTexts[3].id, printer_sheet_resources::kTexts[3].text),
    StringEntry(printer_sheet_resources::kTexts[4].id, printer_sheet_resources::kTexts[4].text),
    StringEntry(printer_sheet_resources::kTexts[5].id, printer_sheet_resources::kTexts[5].text),
    StringEntry(printer_sheet_resources::kTexts[6].id, printer_sheet_resources::kTexts[6].text),
    StringEntry(printer_sheet_resources::kTexts[7].id, printer_sheet_resources::kTexts[7].text),
    StringEntry(printer_sheet_resources::kTexts[8].id, printer_sheet_resources::kTexts[8].text),
    StringEntry(printer_sheet_resources::kTexts[9].id, printer_sheet_resources::kTexts[9].text),
    // ---- end of the printer sheet ----
    // ---- the status exchange: retrieval dialog 9005 and its messages ----
    {RT_DIALOG_ID, kInfoRetrievalTemplate, status_resources::kInfoRetrievalTemplate.data(),
     static_cast<uint32_t>(status_resources::kInfoRetrievalTemplate.size())},
    StringEntry(kStatusNotConnectedText, status_resources::kNotConnected),
    StringEntry(kStatusUnsupportedText, status_resources::kUnsupported),
    StringEntry(kStatusFailedText, status_resources::kFailed),
    // ---- paper names (code) and short names (20000 + code) ----
    StringEntry(8, u"A3"), StringEntry(20008, u"A3"),
    StringEntry(9, u"A4"), StringEntry(20009, u"A4"),
    StringEntry(11, u"A5"), StringEntry(20011, u"A5"),
    StringEntry(12, u"B4"), StringEntry(20012, u"B4"),
    StringEntry(13, u"B5"), StringEntry(20013, u"B5"),
    StringEntry(1, u"Letter"), StringEntry(20001, u"Letter"),
    StringEntry(43, u"はがき"), StringEntry(20043, u"はがき"),
    StringEntry(69, u"往復はがき"), StringEntry(20069, u"往復はがき"),
    StringEntry(91, u"封筒 洋形 4 号"), StringEntry(20091, u"封筒 洋形 4 号"),
    StringEntry(257, u"A3->A4"), StringEntry(20257, u"A4"),
    StringEntry(258, u"A3->B4"), StringEntry(20258, u"B4"),
    StringEntry(259, u"A4->A3"), StringEntry(20259, u"A3"),
    StringEntry(260, u"A4x2->A4"), StringEntry(20260, u"A4"),
    StringEntry(261, u"A4->B4"), StringEntry(20261, u"B4"),
    StringEntry(262, u"A4->B5"), StringEntry(20262, u"B5"),
    StringEntry(263, u"B4->A3"), StringEntry(20263, u"A3"),
    StringEntry(264, u"B4->A4"), StringEntry(20264, u"A4"),
    StringEntry(265, u"B4->B5"), StringEntry(20265, u"B5"),
    StringEntry(266, u"B5->A4"), StringEntry(20266, u"A4"),
    StringEntry(267, u"B5->B4"), StringEntry(20267, u"B4"),
    StringEntry(268, u"B5x2->B5"), StringEntry(20268, u"B5"),
    StringEntry(269, u"LP->A4"), StringEntry(20269, u"A4"),
    StringEntry(270, u"LP->B4"), StringEntry(20270, u"B4"),
    // ---- tray names and tray status ----
    StringEntry(15, u"自動"),
    StringEntry(204, u"自動"),
    StringEntry(5001, u"ﾎｯﾊﾟ 1"),
    StringEntry(5002, u"ﾎｯﾊﾟ 2"),
    StringEntry(5003, u"ﾎｯﾊﾟ 3"),
    StringEntry(5004, u"ﾎｯﾊﾟ 4"),
    StringEntry(6001, u"ﾏﾙﾁｼｰﾄﾌｨｰﾀﾞ"),
    StringEntry(9001, u"MP"),
    StringEntry(30000, u"用紙なし"),
    StringEntry(30001, u"用紙あり"),
    StringEntry(30002, u"ｶｾｯﾄなし"),
    // ---- the default output-paper table ----
    {RT_RCDATA_ID, kDefaultOutPaperTableId, kDefaultOutPaperTable, kDefaultOutPaperTableSize},
    // ---- end of the status exchange, paper and tray texts ----
    // ---- the table dialogs 9001-9003, their texts and the default substitution tables ----
    {RT_DIALOG_ID, kTrueTypeSubstTemplate, table_dialog_resources::kTrueTypeTemplate.data(),
     static_cast<uint32_t>(table_dialog_resources::kTrueTypeTemplate.size())},
    {RT_DIALOG_ID, kBrandSubstTemplate, table_dialog_resources::kBrandTemplate.data(),
     static_cast<uint32_t>(table_dialog_resources::kBrandTemplate.size())},
    {RT_DIALOG_ID, kOutPaperTableTemplate, table_dialog_resources::kOutPaperTemplate.data(),
     static_cast<uint32_t>(table_dialog_resources::kOutPaperTemplate.size())},
    StringEntry(table_dialog_resources::kTexts[0].id, table_dialog_resources::kTexts[0].text),
    StringEntry(table_dialog_resources::kTexts[1].id, table_dialog_resources::kTexts[1].text),
    StringEntry(table_dialog_resources::kTexts[2].id, table_dialog_resources::kTexts[2].text),
    StringEntry(table_dialog_resources::kTexts[3].id, table_dialog_resources::kTexts[3].text),
    StringEntry(table_dialog_resources::kTexts[4].id, table_dialog_resources::kTexts[4].text),
    StringEntry(table_dialog_resources::kTexts[5].id, table_dialog_resources::kTexts[5].text),
    StringEntry(table_dialog_resources::kTexts[6].id, table_dialog_resources::kTexts[6].text),
    StringEntry(table_dialog_resources::kTexts[7].id, table_dialog_resources::kTexts[7].text),
    StringEntry(table_dialog_resources::kTexts[8].id, table_dialog_resources::kTexts[8].text),
    StringEntry(table_dialog_resources::kTexts[9].id, table_dialog_resources::kTexts[9].text),
    StringEntry(table_dialog_resources::kTexts[10].id, table_dialog_resources::kTexts[10].text),
    StringEntry(table_dialog_resources::kTexts[11].id, table_dialog_resources::kTexts[11].text),
    StringEntry(table_dialog_resources::kTexts[12].id, table_dialog_resources::kTexts[12].text),
    StringEntry(table_dialog_resources::kTexts[13].id, table_dialog_resources::kTexts[13].text),
    StringEntry(table_dialog_resources::kTexts[14].id, table_dialog_resources::kTexts[14].text),
    {RT_RCDATA_ID, kDefaultTTSubstTableId, kDefaultTTSubstTable, kDefaultTTSubstTableSize},
    {RT_RCDATA_ID, kDefaultTHSubstTableId, kDefaultTHSubstTable, kDefaultTHSubstTableSize},
    // ---- end of the table dialogs ----
};

}  // namespace

// Stands outside the unnamed namespace but in the same file, since kResources has internal linkage
// and cannot be named from elsewhere. It must follow the array, whose full type, with the number
// of entries, is known only after the closing brace.
QEL_DEFINE_RESOURCE_DIRECTORY(kResources);
