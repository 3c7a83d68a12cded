// The font substitution dialogs (9001, 9002): the faces this computer lists, the stored
// table loaded within its size, Defaults, and the bytes each writes at its OK.
#include "tests/ui/table_dialog_fixture.h"

namespace ui_test {
namespace {

using namespace table_test;

// Opens the dialog the way a user does, from the printer sheet. The actions run in order: the
// fixture first chooses the table, then the button opens the dialog, its contents are copied, and
// the two cancels close first the dialog and then the sheet.
TEST_F(TableDialogs, TrueTypeTableFromPage7000ShowsTheBuiltInPairsAndNoProportionalFace) {
    user::ResetDisplayFonts();  // the engine's faces and the built-in tables' keys
    std::vector<std::u16string> lines;
    std::vector<std::u16string> fonts;
    int modal = 0;
    RunPrinterSheet({
        [] { EXPECT_TRUE(user::Click(kTrueTypeTableButton)) << user::ActionError(); },
        [&] {
            // Everything is copied while the dialog is up, since its controls are gone once
            // RunPrinterSheet returns.
            modal = user::ActiveModal().templateId;
            lines = Lines(kSubstList);
            fonts = user::Control(kSubstCombo).items;
            EXPECT_EQ(user::Control(kSubstList).selection, 0);
            // A line is "face, tab, font", and the face control shows the part before the tab. The
            // empty case guards lines[0].
            EXPECT_EQ(user::Control(kSubstFace).text, lines.empty() ? u"" : lines[0].substr(0, lines[0].find(u'\t')));
        },
        [] { EXPECT_TRUE(user::PressCancel()); },
        [] { EXPECT_TRUE(user::PressCancel()); },
    });
    EXPECT_EQ(modal, kTrueTypeSubstTemplate);
    for (const Pair& p : kTrueTypeDefaults)
        EXPECT_NE(std::find(lines.begin(), lines.end(), p.first + u"\t" + p.second), lines.end()) << Utf8Of(p.first.c_str());
    // Each proportional face must be missing from the lines. Only the part before the tab is
    // compared, as the printer font behind it is no display face.
    for (const user::DisplayFont& font : user::DisplayFonts(UiModule())) {
        if (font.pitch != VARIABLE_PITCH) continue;
        for (const std::u16string& line : lines) EXPECT_NE(line.substr(0, line.find(u'\t')), font.fullName);
    }
    // Graphics comes first, so index 0 in this combo means "print as graphics", which the OK test
    // relies on.
    EXPECT_EQ(fonts, (std::vector<std::u16string>{u"ｸﾞﾗﾌｨｯｸｽとして印刷", u"明朝", u"@明朝", u"ｺﾞｼｯｸ", u"@ｺﾞｼｯｸ", u"OCR-B"}));
    EXPECT_EQ(Writes(u"TTSubstTable"), 0);
    ExpectNothingLive();
}

TEST_F(TableDialogs, OkWritesTheLinesWithAPrinterFont) {
    const struct {
        const char* what;
        std::vector<int> toGraphics;  // lines set to "ｸﾞﾗﾌｨｯｸｽとして印刷"
        std::string hex;              // the value written
    } cases[] = {
        {"ＭＳ ゴシック to graphics", {1},
         // ＭＳ 明朝 明朝, ＴＨ 明朝 明朝, ＴＨ ゴシック ｺﾞｼｯｸ, then the vertical faces
         "2dff33ff20000e661d6700000e661d670000"
         "34ff28ff20000e661d6700000e661d670000"
         "34ff28ff2000b430b730c330af3000007aff9eff7cff6fff78ff0000"
         "40002dff33ff20000e661d67000040000e661d670000"
         "40002dff33ff2000b430b730c330af30000040007aff9eff7cff6fff78ff0000"
         "400034ff28ff20000e661d67000040000e661d670000"
         "400034ff28ff2000b430b730c330af30000040007aff9eff7cff6fff78ff0000"},
        {"every face to graphics: one empty pair", {0, 1, 2, 3, 4, 5, 6, 7}, "00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored anew for each case, because the OK of the case before has replaced the value.
        spool::WriteValue(kPrinterName, u"TTSubstTable", REG_BINARY,
                          std::vector<BYTE>(kDefaultTTSubstTable, kDefaultTTSubstTable + kDefaultTTSubstTableSize));
        std::vector<std::function<void()>> actions;
        for (int line : c.toGraphics) {
            // The combo acts on the selected line, so each change takes two actions: choose the
            // line, then item 0. The line number is captured by value, as the lambda runs after
            // this loop has ended.
            actions.push_back([line] { EXPECT_TRUE(user::ChooseItem(kSubstList, line)) << user::ActionError(); });
            actions.push_back([] { EXPECT_TRUE(user::ChooseItem(kSubstCombo, 0)) << user::ActionError(); });
        }
        actions.push_back([] { EXPECT_TRUE(user::PressOk()); });
        EXPECT_EQ(Open(kTrueTypeSubstTemplate, 0, std::move(actions)), IDOK);
        const auto value = spool::ReadValue(kPrinterName, u"TTSubstTable");
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_BINARY));
        EXPECT_EQ(HexOf(value.data), c.hex);
        FreeContext();
    }
}

// A pair whose face this computer lacks gets no line, yet OK must not lose it. It is written after
// the listed pairs, so it moves from first to last here.
TEST_F(TableDialogs, AStoredPairOfAnAbsentFaceSurvivesOk) {
    spool::WriteValue(kPrinterName, u"TTSubstTable", REG_BINARY,
                      TableBytes({{u"Absent Gothic", u"ｺﾞｼｯｸ"}, {u"LUCIDA CONSOLE", u"ocr-b"}}));
    std::vector<std::u16string> lines;
    EXPECT_EQ(Open(kTrueTypeSubstTemplate, 0,
                   {[&] { lines = Lines(kSubstList); }, [] { EXPECT_TRUE(user::PressOk()); }}),
              IDOK);
    // Face and font match ignoring case; every other line prints as graphics.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], u"ＭＳ 明朝	ｸﾞﾗﾌｨｯｸｽとして印刷");
    EXPECT_EQ(lines[8], u"Lucida Console	OCR-B");
    // The written names take the spelling of the dialog: "LUCIDA CONSOLE" and "ocr-b" become
    // "Lucida Console" and "OCR-B".
    EXPECT_EQ(Stored(u"TTSubstTable"), TableBytes({{u"Lucida Console", u"OCR-B"}, {u"Absent Gothic", u"ｺﾞｼｯｸ"}}));
}

// Loading must stay within the value's size and take a pair only if both its strings end in a NUL.
// An odd byte after a good pair does no harm, while cutting the last NUL loses that pair, and its
// face falls back to graphics.
TEST_F(TableDialogs, MalformedStoredTablesLoadTheirWholePairsOnly) {
    const struct {
        const char* what;
        std::vector<BYTE> value;
        std::u16string firstLine;
    } cases[] = {
        {"odd byte after a pair", [] { auto v = TableBytes({{u"ＭＳ 明朝", u"ｺﾞｼｯｸ"}}); v.push_back(0x41); return v; }(),
         u"ＭＳ 明朝\tｺﾞｼｯｸ"},
        {"unterminated value", [] { auto v = TableBytes({{u"ＭＳ 明朝", u"ｺﾞｼｯｸ"}}); v.resize(v.size() - 2); return v; }(),
         u"ＭＳ 明朝\tｸﾞﾗﾌｨｯｸｽとして印刷"},
        {"key without value", [] { auto v = TableBytes({{u"ＭＳ 明朝", u""}}); v.resize(v.size() - 2); return v; }(),
         u"ＭＳ 明朝\tｸﾞﾗﾌｨｯｸｽとして印刷"},
        {"an unknown printer font", TableBytes({{u"ＭＳ 明朝", u"Helvetica"}}), u"ＭＳ 明朝\tｸﾞﾗﾌｨｯｸｽとして印刷"},
        {"one byte", {0x4D}, u"ＭＳ 明朝\tｸﾞﾗﾌｨｯｸｽとして印刷"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        spool::WriteValue(kPrinterName, u"TTSubstTable", REG_BINARY, c.value);
        std::u16string first;
        // at(0) throws on an empty list, where an index would read past its end.
        EXPECT_EQ(Open(kTrueTypeSubstTemplate, 0, {[&] { first = Lines(kSubstList).at(0); }, [] { user::PressCancel(); }}),
                  IDCANCEL);
        EXPECT_EQ(first, c.firstLine);
        FreeContext();
    }
}

// The stored font differs from the built-in one for the same face, so the lines show that Defaults
// worked while the stored value shows that Cancel dropped it.
TEST_F(TableDialogs, CancelWritesNothingAlsoAfterDefaults) {
    spool::WriteValue(kPrinterName, u"TTSubstTable", REG_BINARY, TableBytes({{u"ＭＳ 明朝", u"@ｺﾞｼｯｸ"}}));
    std::vector<std::u16string> lines;
    spool::ClearCallLog();
    EXPECT_EQ(Open(kTrueTypeSubstTemplate, 0,
                   {[] { EXPECT_TRUE(user::Click(kTableDefaultsButton)) << user::ActionError(); },
                    [&] { lines = Lines(kSubstList); }, [] { EXPECT_TRUE(user::PressCancel()); }}),
              IDCANCEL);
    EXPECT_EQ(lines.at(0), u"ＭＳ 明朝\t明朝");
    EXPECT_EQ(Writes(u"TTSubstTable"), 0);
    EXPECT_EQ(Stored(u"TTSubstTable"), TableBytes({{u"ＭＳ 明朝", u"@ｺﾞｼｯｸ"}}));
}

// Nine lines are shown but only eight pairs are written: Lucida Console is not in the built-in
// table, so it stands on graphics and is left out.
TEST_F(TableDialogs, DefaultsThenOkWritesTheBuiltInTable) {
    spool::WriteValue(kPrinterName, u"TTSubstTable", REG_BINARY, TableBytes({{u"ＭＳ 明朝", u"@ｺﾞｼｯｸ"}}));
    EXPECT_EQ(Open(kTrueTypeSubstTemplate, 0,
                   {[] { EXPECT_TRUE(user::Click(kTableDefaultsButton)); }, [] { EXPECT_TRUE(user::PressOk()); }}),
              IDOK);
    // The lines in the display's order: the fixture lists the faces as the table does.
    EXPECT_EQ(Stored(u"TTSubstTable"), TableBytes(kTrueTypeDefaults));
}

// Both ways of closing end in IDCANCEL, even the command IDOK, so a caller cannot take a mere look
// at the table for a change.
TEST_F(TableDialogs, ReadOnlyViewClosesAndNeverWrites) {
    const struct {
        const char* what;
        std::function<void()> close;
    } closers[] = {
        {"Enter in the list", [] { EXPECT_TRUE(user::Focus(kSubstList) && user::PressKey(VK_RETURN)) << user::ActionError(); }},
        {"IDOK", [] { SendMessageW(user::ActiveModal().window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }},
    };
    for (const auto& closer : closers) {
        SCOPED_TRACE(closer.what);
        // Filled by the first action and checked after the dialog has closed, so the closing
        // action can differ from case to case.
        user::ControlView close, ok, defaults, combo, list;
        bool pictured = false;
        const INT_PTR result = Open(kTrueTypeSubstTemplate, kDialogFlagReadOnly,
                                    {[&] {
                                         close = user::Control(IDCANCEL);
                                         ok = user::Control(IDOK);
                                         defaults = user::Control(kTableDefaultsButton);
                                         combo = user::Control(kSubstCombo);
                                         list = user::Control(kSubstList);
                                         pictured = user::WritePng(user::TakePicture(), PngPath("subst_read_only"));
                                     },
                                     closer.close});
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(pictured);
        EXPECT_EQ(close.text, u"閉じる");
        // The close button takes the place of the hidden Defaults button. Its position is compared
        // with that control's rectangle, which stays readable while hidden.
        EXPECT_EQ(close.rect.left, defaults.rect.left);
        EXPECT_EQ(close.rect.top, defaults.rect.top);
        EXPECT_FALSE(ok.visible);
        EXPECT_FALSE(ok.enabled);
        EXPECT_FALSE(defaults.visible);
        EXPECT_FALSE(combo.visible);
        EXPECT_FALSE(user::Control(kSubstFace).visible);
        // The list grows into the room of the hidden combo but must end above the close button.
        EXPECT_GT(list.rect.bottom, combo.rect.top);  // reaches below the hidden combo
        EXPECT_LT(list.rect.bottom, close.rect.top);
        EXPECT_EQ(Writes(u"TTSubstTable"), 0);
        EXPECT_TRUE(user::ClosedByStandIn().empty());
        FreeContext();
    }
}


// The flag selects the brand's dialog; Open uses the template id only to tell the output-paper
// table from the font tables. Terminal is a vector face as well, but its OEM character set keeps
// it out, and System is a raster face.
TEST_F(TableDialogs, BrandTableListsVectorFacesOfNoOemSet) {
    std::vector<std::u16string> lines;
    int modal = 0;
    EXPECT_EQ(Open(kBrandSubstTemplate, kDialogFlagBrandTable,
                   {[&] {
                        modal = user::ActiveModal().templateId;
                        lines = Lines(kBrandList);
                    },
                    [] { user::PressCancel(); }}),
              IDCANCEL);
    EXPECT_EQ(modal, kBrandSubstTemplate);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"TH 明朝\t明朝", u"TH ｺﾞｼｯｸ\tｺﾞｼｯｸ", u"@TH 明朝\t@明朝",
                                                  u"@TH ｺﾞｼｯｸ\t@ｺﾞｼｯｸ"}));  // no Terminal
}

// The fixture has nine faces for this dialog, so a list that takes three shows that filling stops
// at the first refused line. The capacity is put back before the check, as it is not tied to this
// dialog.
TEST_F(TableDialogs, AFullListEndsTheFaceEnumeration) {
    user::SetDefaultListCapacity(3);
    std::vector<std::u16string> lines;
    Open(kTrueTypeSubstTemplate, 0, {[&] { lines = Lines(kSubstList); }, [] { user::PressCancel(); }});
    user::SetDefaultListCapacity(-1);
    EXPECT_EQ(lines.size(), 3u);
}

}  // namespace
}  // namespace ui_test
