// Tray status texts and the paper guidance from what the simulated printer reports.
#include "tests/ui/status_fixture.h"
#include "ui/tray_texts.h"

namespace ui_test {
namespace {

// Checks the tray status and paper guidance texts against a described printer. A case describes a
// status, and Reported builds a context and fills its Status block from the printer. Status then
// lets the library extend a tray name, while Guidance asks for the advice on the paper that Paper
// has put into the working record. Paper therefore has to run after Reported and before Guidance.
class TrayTextsTest : public StatusTest {
protected:
    // A context whose block holds the status file's keys.
    UiContext* Reported(const std::string& status) {
        // The description has to be in place before the query, which takes the report into the
        // context's block.
        Describe(status);
        UiContext* context = MakeContext();
        if (context != nullptr) QueryPrinterInfo(&context->Status, printer_, nullptr);
        return context;
    }
    std::u16string Status(UiContext* context, const char16_t* tray) {
        // The text is extended in place and the builder gets no size, so the buffer must hold name
        // and suffix; the longest text expected here has 16 characters. The zero fill ends the
        // name, as the copy leaves out its terminator.
        WCHAR name[50] = {};
        std::copy(tray, tray + std::char_traits<char16_t>::length(tray), name);
        BuildTrayStatusText(context, name);
        return name;
    }
    // Walks the parallel FormNames and FormIds arrays of the fixture's own context_; 0 means that
    // no form has the name.
    uint16_t IdOf(const char16_t* name) {
        for (DWORD i = 0; context_ != nullptr && i < context_->FormCount; ++i)
            if (std::u16string(context_->FormNames[i]) == name) return context_->FormIds[i];
        return 0;
    }
    void Paper(UiContext* context, const char16_t* form, SHORT source) {
        DriverDevmode& w = context->WorkingDevmode;
        CopyWideBounded(w.Public.dmFormName, form, 32);
        w.Public.dmPaperSize = static_cast<SHORT>(IdOf(form));
        // Without an output paper, the form itself decides the guidance.
        w.Private.OutputPaper = 0;
        w.Public.dmDefaultSource = source;
        for (uint32_t u : {kUnitHopper1, kUnitHopper2, kUnitHopper3}) w.Private.Units[u].Flags |= unit_flag::Installed;
    }
    std::u16string Guidance(UiContext* context) {
        PaperGuidanceText g;
        // The marker tells a refused computation from guidance that has a label and no text, as
        // for hopper 4.
        if (!ComputePaperGuidance(context, &g)) return u"(none)";
        return g.label + g.text;
    }
};

constexpr const char* kWatched = "SpoolerStatus = 8\nCompulsivePolling = 1\n";

TEST_F(TrayTextsTest, TrayStatusTexts) {
    const struct {
        // The third number is the paper, 9 being A4, and the fourth the fill state: 100 adds the
        // paper's name alone, 25 marks it low, 0 empty, 253 a missing cassette. Paper 300 adds
        // nothing.
        std::string trays;
        const char16_t* tray;
        const char16_t* shown;
    } cases[] = {
        {"1:2:9:25", u"ﾎｯﾊﾟ 1", u"ﾎｯﾊﾟ 1 (A4 用紙残少)"},
        {"1:2:9:253", u"ﾎｯﾊﾟ 1", u"ﾎｯﾊﾟ 1 (ｶｾｯﾄなし)"},
        {"1:2:9:0", u"ﾎｯﾊﾟ 1", u"ﾎｯﾊﾟ 1 (用紙なし)"},
        {"1:2:9:100", u"ﾎｯﾊﾟ 1", u"ﾎｯﾊﾟ 1 (A4)"},
        {"1:2:300:100", u"ﾎｯﾊﾟ 1", u"ﾎｯﾊﾟ 1"},
        {"4001:1:43:100", u"MP", u"MP (-)"},
        {"2001:2001:9:254", u"手差し", u"手差し (用紙あり)"},
        {"1:2:9:100", u"ﾎｯﾊﾟ 4", u"ﾎｯﾊﾟ 4"},
        {"2:2:9:100", u"ﾎｯﾊﾟ 1", u"ﾎｯﾊﾟ 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trays);
        UiContext* context = Reported(std::string(kWatched) + "PrinterBinConfig = " + c.trays + "\n");
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(Status(context, c.tray), c.shown);
    }
    // The first case's nearly empty tray again, but a group printer leaves the name bare.
    UiContext* group = Reported(std::string(kWatched) + "PrinterExtStatus = 8\nPrinterBinConfig = 1:2:9:25\n");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Status(group, u"ﾎｯﾊﾟ 1"), u"ﾎｯﾊﾟ 1");
}

TEST_F(TrayTextsTest, APostcardInTheMpTrayIsNeverTakenAsLoaded) {
    UiContext* context = Reported(std::string(kWatched) + "PrinterBinConfig = 4001:1:43:100\n");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(Status(context, u"MP"), u"MP (-)");
    Paper(context, u"はがき", 9001);
    EXPECT_EQ(Guidance(context), u"警告 :「MP」に「はがき」をｾｯﾄしてください");
}

TEST_F(TrayTextsTest, TheGuidanceTexts) {
    const struct {
        const char* what;
        std::string trays;
        const char16_t* form;
        SHORT source;
        // Goes into hopper 1's unit value; the A5 case is refused with 3 here.
        uint16_t hopper1Value;
        const char16_t* text;
    } cases[] = {
        {"A4 in hopper 1, MP cassette missing", "1:2:9:100 4001:1:9:253", u"A4", 15, 2,
         u"警告 :「MP」に 用紙ｶｾｯﾄ をｾｯﾄしてください"},
        {"A3 reduced to B4 in hopper 2", "1:2:11:100 2:2:12:100", u"A3", 15, 2, u"警告 :「B4」に縮小印刷されます"},
        {"a conversion printed on its output paper", "1:2:9:100", u"A3->A4", 15, 2, u"情報 :印刷できます"},
        {"A5 in a 500-sheet hopper 1", "1:3:11:100", u"A5", 5001, 3, u"警告 :「ﾎｯﾊﾟ 1」では「A5」は使用できません"},
        {"A4 in hopper 1", "1:2:9:100", u"A4", 5001, 2, u"情報 :印刷できます"},
        {"hopper 1 without its cassette", "1:2:9:253", u"A4", 5001, 2, u"警告 :「ﾎｯﾊﾟ 1」に 用紙ｶｾｯﾄ(A4) をｾｯﾄしてください"},
        {"a user form on the MP tray", "4001:1:9:100", u"Legal", 9001, 2, u"警告 :「MP」に「ﾕｰｻﾞ定義」をｾｯﾄしてください"},
        {"manual feed", "count=0", u"A4", 7001, 2, u"警告 :「手差し」に「A4」をｾｯﾄしてください"},
        {"hopper 4: no text", "1:2:9:100", u"A4", 5004, 2, u"警告 :"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = Reported(std::string(kWatched) + "PrinterBinConfig = " + c.trays + "\n");
        ASSERT_NE(context, nullptr);
        Paper(context, c.form, c.source);
        // A size error already marked in the record must not decide the text.
        context->WorkingDevmode.Private.Flags &= ~devmode_flag::PaperSizeError;
        context->WorkingDevmode.Private.Units[kUnitHopper1].Value = c.hopper1Value;
        EXPECT_EQ(Guidance(context), c.text);
    }
}

TEST_F(TrayTextsTest, NoGuidanceWithoutAReportOrForAGroupPrinter) {
    UiContext* context = Reported("SpoolerStatus = 0\n");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(Guidance(context), u"(none)");
    context = Reported(std::string(kWatched) + "PrinterExtStatus = 8\n");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(Guidance(context), u"(none)");
    // The two paper rules are called directly and need no context.
    EXPECT_TRUE(PaperMatchesTray(259, 8));
    EXPECT_FALSE(PaperMatchesTray(259, 9));
    EXPECT_TRUE(PaperFitsByReduction(12, 13));
    EXPECT_FALSE(PaperFitsByReduction(257, 9));
}

}  // namespace
}  // namespace ui_test
