// The table dialogs' frame and the output-paper table (9003): printer fonts by card,
// help maps by mode, the output papers of a fixture's forms, the stored table loaded
// within its size, Defaults, the read-only view and the bytes written at OK.
#include "tests/ui/table_dialog_fixture.h"

namespace ui_test {
namespace {

using namespace table_test;

// The combo's contents depend on the table and the font card. Without a card the TrueType table
// offers six fonts and the brand's five, as it has no OCR-B. Each card tried here adds two, giving
// eight and seven.
TEST_F(TableDialogs, PrinterFontsByTableAndCard) {
    const struct {
        DWORD flags;
        uint32_t card;
        size_t items;
        std::u16string last;
        UINT lastId;
    } cases[] = {
        {0, 0, 6, u"OCR-B", 2101},
        {kDialogFlagBrandTable, 0, 5, u"@ｺﾞｼｯｸ", 2109},
        {0, 4069, 8, u"@教科書-M TH", 2110},
        {kDialogFlagBrandTable, 1477, 7, u"@丸ｺﾞｼｯｸ-M TH", 2111},
        {0, 5365, 8, u"@瑞筆行書-M TH", 2112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        // The context is made here and not through Open, because the font card must be set between
        // making the context and filling the combo.
        UiContext* context = MakeContext(kPrinterSheet);
        ASSERT_NE(context, nullptr);
        context->DialogFlags = c.flags;
        context->WorkingDevmode.Private.FontCard = c.card;
        std::vector<std::u16string> items;
        std::vector<LRESULT> data;
        // The first action reads the texts and the item data while the dialog exists; the second
        // closes it. OpenFontSubstDialog returns only after that, so both vectors are complete for
        // the checks below.
        user::SetActions({[&] {
                              items = user::Control(kSubstCombo).items;
                              HWND combo = GetDlgItem(user::ActiveModal().window, kSubstCombo);
                              for (size_t i = 0; i < items.size(); ++i) data.push_back(SendMessageW(combo, CB_GETITEMDATA, i, 0));
                          },
                          [] { user::PressCancel(); }});
        OpenFontSubstDialog(context, nullptr);
        // ASSERT and not EXPECT, since back() on an empty vector is undefined.
        ASSERT_EQ(items.size(), c.items);
        EXPECT_EQ(items.back(), c.last);
        EXPECT_EQ(std::count(items.begin(), items.end(), u"OCR-B"), c.flags == 0 ? 1 : 0);
        ASSERT_EQ(data.size(), c.items);
        // The ids do not follow the position: OCR-B is the last of six items but has 2101, right
        // after the 2100 of item 0. Code that reads a choice must therefore use the item data and
        // not the index.
        EXPECT_EQ(data.front(), 2100);  // each item's data is the id of its text
        EXPECT_EQ(data.back(), static_cast<LRESULT>(c.lastId));
        FreeContext();
    }
}

// A map pairs a control id with a help id, and the read-only view has a map of its own. For the
// output-paper table, control 9405 leads to 8405 when editable and to 8455 when read-only, and
// button 1 to 8206 or 8257.
TEST_F(TableDialogs, HelpMapsByMode) {
    const struct {
        int templateId;
        bool readOnly;
        std::vector<std::pair<DWORD, DWORD>> some;  // pairs the map holds
    } cases[] = {
        {kTrueTypeSubstTemplate, false, {{9200, 8200}, {9302, 8302}, {1, 8206}, {2, 8207}, {7119, 6119}}},
        {kBrandSubstTemplate, true, {{9200, 8250}, {9300, 8350}, {1, 8257}, {2, 8258}, {7119, 8256}}},
        {kOutPaperTableTemplate, false, {{9405, 8405}, {1, 8206}, {2, 8207}, {7119, 6119}}},
        {kOutPaperTableTemplate, true, {{9400, 8450}, {9405, 8455}, {1, 8257}, {2, 8258}, {7119, 8256}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateId);
        const auto pairs = MapPairs(TableDialogHelpMap(c.templateId, c.readOnly));
        // The exact number catches surplus or missing pairs, which the search for a few of them
        // would not.
        EXPECT_EQ(pairs.size(), c.templateId == kOutPaperTableTemplate ? 9u : 12u);
        for (const auto& p : c.some) EXPECT_NE(std::find(pairs.begin(), pairs.end(), p), pairs.end()) << p.first;
    }
    EXPECT_EQ(MapPairs(TableDialogHelpMap(kTrueTypeSubstTemplate, false)).front(), (std::pair<DWORD, DWORD>{9200, 8200}));
}

TEST_F(TableDialogs, HelpOnAControlUsesTheMapOfTheMode) {
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        // Help calls add up over both passes, so without this the second would find two.
        user::ClearRecords();
        Open(kOutPaperTableTemplate, readOnly ? kDialogFlagReadOnly : 0,
             {[] {
                  const HWND dialog = user::ActiveModal().window;
                  // Built by hand as the system would send it for the cancel button: the control's
                  // id together with its window handle.
                  HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, IDCANCEL, GetDlgItem(dialog, IDCANCEL), 0, {}};
                  SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
              },
              [] { user::PressCancel(); }});
        const auto calls = user::HelpCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_WM_HELP));
        EXPECT_EQ(calls[0].map, MapPairs(TableDialogHelpMap(kOutPaperTableTemplate, readOnly)));
        FreeContext();
    }
}

// ---- the output-paper table ----

// The fixture's forms: A3, A4, B5 (JIS), a 300 x 450 mm form and the conversion A3->A4.
class OutPaperTable : public TableDialogs {
protected:
    // The base class runs first, and it makes and frees a context on the spooler's own forms. The
    // forms set here reach a context only through UseForms, which Open calls when forms_ is not
    // empty.
    void SetUp() override {
        TableDialogs::SetUp();
        // Sizes are in tenths of a millimetre, so 2970 by 4200 is A3. The order fixes the line
        // numbers the tests use: 0 is A3, 3 the large form and 4 the conversion.
        forms_ = {{u"A3", 2970, 4200}, {u"A4", 2100, 2970}, {u"B5 (JIS)", 1820, 2570},
                  {u"Large 300x450", 3000, 4500}, {u"A3->A4", 2970, 4200}};
    }
};

// Walks through three kinds of line. The large form may not be its own output paper, so that
// choice is refused with a message; the conversion's choice is disabled; and an ordinary paper
// enables the controls again.
TEST_F(OutPaperTable, LargeFormIsNoOutputPaperAndRefusesItself) {
    // With no stored value the dialog starts from its defaults, which the expected lines show.
    spool::DeleteValue(kPrinterName, u"OutPaperTable");
    std::vector<std::u16string> lines, items;
    std::u16string afterRefusal;
    bool conversionDisabled = false;
    bool a4Enabled = false;
    const INT_PTR result = Open(
        kOutPaperTableTemplate, 0,
        {[&] {
             lines = Lines(kOutPaperList);
             items = user::Control(kOutPaperCombo).items;
         },
         [] { EXPECT_TRUE(user::ChooseItem(kOutPaperList, 3)); },
         [] { EXPECT_TRUE(user::ChooseItem(kOutPaperCombo, 0)); },
         [] { EXPECT_TRUE(user::AnswerMessageBox(IDOK)); },
         [&] {
             // After the refusal the line keeps A4, and the combo goes back from item 0 to item 2,
             // which is A4, so the two agree again.
             afterRefusal = Lines(kOutPaperList).at(3);
             EXPECT_EQ(user::Control(kOutPaperCombo).selection, 2);
         },
         [] { EXPECT_TRUE(user::ChooseItem(kOutPaperList, 4)); },
         [&] { conversionDisabled = !user::Control(kOutPaperCombo).enabled && !user::Control(kOutPaperName).enabled &&
                                    !user::Control(kOutPaperChoiceLabel).enabled; },
         [] { EXPECT_TRUE(user::ChooseItem(kOutPaperList, 1)); },
         [&] { a4Enabled = user::Control(kOutPaperCombo).enabled; },
         [] { EXPECT_TRUE(user::PressCancel()); }});
    EXPECT_EQ(result, IDCANCEL);
    // Only A3, A4 and B5 (JIS) can be printed on; the large form and the conversion have lines of
    // their own but are no choices here.
    EXPECT_EQ(items, (std::vector<std::u16string>{u"用紙ｻｲｽﾞと同じ", u"A3", u"A4", u"B5 (JIS)"}));
    // Ordinary papers default to themselves, while the large form and the conversion default to
    // A4.
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"A3\t用紙ｻｲｽﾞと同じ", u"A4\t用紙ｻｲｽﾞと同じ",
                                                  u"B5 (JIS)\t用紙ｻｲｽﾞと同じ", u"Large 300x450\tA4", u"A3->A4\tA4"}));
    EXPECT_EQ(afterRefusal, u"Large 300x450\tA4");
    const auto boxes = user::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"この出力用紙ｻｲｽﾞは使用できません。");
    EXPECT_EQ(boxes[0].caption, kPrinterName);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(user::Beeps(), (std::vector<UINT>{MB_ICONEXCLAMATION}));
    EXPECT_TRUE(conversionDisabled);
    EXPECT_TRUE(a4Enabled);
}

// A line set to the paper itself is not stored, so of five lines only three give pairs: the
// changed A3 and the two that default to A4.
TEST_F(OutPaperTable, OkWritesTheChosenPairs) {
    spool::DeleteValue(kPrinterName, u"OutPaperTable");
    EXPECT_EQ(Open(kOutPaperTableTemplate, 0,
                   {[] { EXPECT_TRUE(user::ChooseItem(kOutPaperList, 0)); },
                    [] { EXPECT_TRUE(user::ChooseItem(kOutPaperCombo, 3)); },  // A3 on B5 (JIS)
                    [] { EXPECT_TRUE(user::PressOk()); }}),
              IDOK);
    // A3 B5 (JIS), Large 300x450 A4, A3->A4 A4
    EXPECT_EQ(HexOf(Stored(u"OutPaperTable")),
              "41003300000042003500200028004a004900530029000000"
              "4c006100720067006500200033003000300078003400350030000000410034000000"
              "410033002d003e00410034000000410034000000");
}

// Stored pairs are matched ignoring case and must name both an existing form and a possible output
// paper. Whatever fails that leaves the conversion at A4. Cutting one byte halves the last NUL, so
// that pair is dropped as unterminated.
TEST_F(OutPaperTable, StoredTableIsReadWithinItsSize) {
    const struct {
        const char* what;
        std::vector<BYTE> value;
        std::u16string conversionLine;
    } cases[] = {
        {"a pair", TableBytes({{u"a3->a4", u"b5 (jis)"}}), u"A3->A4\tB5 (JIS)"},
        {"an unterminated tail", [] { auto v = TableBytes({{u"A3->A4", u"A3"}}); v.resize(v.size() - 1); return v; }(),
         u"A3->A4\tA4"},
        {"no form of that name", TableBytes({{u"A5", u"A3"}}), u"A3->A4\tA4"},
        {"no output paper of that name", TableBytes({{u"A3->A4", u"Large 300x450"}}), u"A3->A4\tA4"},
        {"empty", {}, u"A3->A4\tA4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        spool::WriteValue(kPrinterName, u"OutPaperTable", REG_BINARY, c.value);
        std::u16string line;
        Open(kOutPaperTableTemplate, 0, {[&] { line = Lines(kOutPaperList).at(4); }, [] { user::PressCancel(); }});
        EXPECT_EQ(line, c.conversionLine);
        FreeContext();
    }
}

// The default output paper A4 is not among these forms, so the large form's line ends in a bare
// tab. OK skips such a line and writes only the conversion's pair.
TEST_F(OutPaperTable, WithoutAnA4FormLinesHaveNoOutputPaperAndWriteNoPair) {
    forms_ = {{u"A3", 2970, 4200}, {u"Large 300x450", 3000, 4500}, {u"B4->A3", 2570, 3640}};
    spool::WriteValue(kPrinterName, u"OutPaperTable", REG_BINARY, TableBytes({{u"B4->A3", u"A3"}}));
    std::vector<std::u16string> lines;
    EXPECT_EQ(Open(kOutPaperTableTemplate, 0, {[&] { lines = Lines(kOutPaperList); }, [] { user::PressOk(); }}), IDOK);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"A3\t用紙ｻｲｽﾞと同じ", u"Large 300x450\t", u"B4->A3\tA3"}));
    EXPECT_EQ(HexOf(Stored(u"OutPaperTable")), "420034002d003e00410033000000410033000000");
}

TEST_F(OutPaperTable, AllLinesThePaperItselfWriteSizeZero) {
    forms_ = {{u"A3", 2970, 4200}, {u"A4", 2100, 2970}};
    spool::WriteValue(kPrinterName, u"OutPaperTable", REG_BINARY, TableBytes({{u"A3", u"A4"}}));
    EXPECT_EQ(Open(kOutPaperTableTemplate, 0,
                   {[] { EXPECT_TRUE(user::ChooseItem(kOutPaperCombo, 0)); }, [] { user::PressOk(); }}),
              IDOK);
    const auto value = spool::ReadValue(kPrinterName, u"OutPaperTable");
    // With no pair left the value still exists with size zero. The TrueType table differs here: it
    // writes an empty pair of four bytes.
    EXPECT_TRUE(value.found);
    EXPECT_EQ(value.data.size(), 0u);
}

TEST_F(OutPaperTable, DefaultsApplyTheBuiltInTable) {
    spool::WriteValue(kPrinterName, u"OutPaperTable", REG_BINARY, TableBytes({{u"A3->A4", u"B5 (JIS)"}}));
    std::vector<std::u16string> lines;
    Open(kOutPaperTableTemplate, 0,
         {[] { EXPECT_TRUE(user::Click(kTableDefaultsButton)); }, [&] { lines = Lines(kOutPaperList); },
          [] { user::PressCancel(); }});
    EXPECT_EQ(lines.at(4), u"A3->A4\tA4");
    EXPECT_EQ(lines.at(3), u"Large 300x450\tA4");
    EXPECT_EQ(lines.at(0), u"A3\t用紙ｻｲｽﾞと同じ");
}

// The document's StdOutPaperTable flag decides which table is shown: set, the conversion reads A4
// from the built-in table; clear, it reads the stored B5 (JIS).
TEST_F(OutPaperTable, ReadOnlyViewShowsTheTableInForce) {
    spool::WriteValue(kPrinterName, u"OutPaperTable", REG_BINARY, TableBytes({{u"A3->A4", u"B5 (JIS)"}}));
    for (bool builtIn : {false, true}) {
        SCOPED_TRACE(builtIn);
        // Open would make a printer sheet's context, so the document sheet's is made here and the
        // forms, the flags and the cleared log follow by hand.
        UiContext* context = MakeContext(kDocumentSheet);
        ASSERT_NE(context, nullptr);
        UseForms(context);
        context->DialogFlags = kDialogFlagReadOnly;
        DWORD& flags = context->WorkingDevmode.Private.Flags;
        // Set or cleared explicitly in both passes, so the result does not rest on the flag's
        // default.
        flags = builtIn ? (flags | devmode_flag::StdOutPaperTable) : (flags & ~devmode_flag::StdOutPaperTable);
        std::u16string line;
        bool comboShown = true;
        spool::ClearCallLog();
        user::SetActions({[&] {
                              line = Lines(kOutPaperList).at(4);
                              comboShown = user::Control(kOutPaperCombo).visible;
                          },
                          [] { EXPECT_TRUE(user::Focus(kOutPaperList)); },
                          [] { EXPECT_TRUE(user::PressKey(VK_RETURN)); }});
        // Enter in the list closes the read-only view and gives IDCANCEL, although the key
        // normally stands for OK.
        EXPECT_EQ(OpenOutPaperTableDialog(context, nullptr), IDCANCEL);
        EXPECT_EQ(line, builtIn ? u"A3->A4\tA4" : u"A3->A4\tB5 (JIS)");
        EXPECT_FALSE(comboShown);
        EXPECT_EQ(Writes(u"OutPaperTable"), 0);
        FreeContext();
    }
}

// Reaches the dialog through the printer sheet, with the spooler's own forms, as UseForms is not
// called on this path.
TEST_F(OutPaperTable, OutputPaperButtonOfPage7000OpensTheTable) {
    int modal = 0;
    user::SetActions({[] { EXPECT_TRUE(user::Click(kOutPaperTable)) << user::ActionError(); },
                      [] { EXPECT_TRUE(user::Click(kOutPaperTableButton)) << user::ActionError(); },
                      [&] { modal = user::ActiveModal().templateId; },
                      [] { EXPECT_TRUE(user::PressOk()); },
                      [] { EXPECT_TRUE(user::PressCancel()); }});
    PrinterProperties(nullptr, printer_);
    EXPECT_EQ(modal, kOutPaperTableTemplate);
    // The dialog's OK writes the table at once; cancelling the sheet afterwards neither undoes
    // that nor writes again.
    EXPECT_EQ(Writes(u"OutPaperTable"), 1);
    ExpectNothingLive();
}

}  // namespace
}  // namespace ui_test
