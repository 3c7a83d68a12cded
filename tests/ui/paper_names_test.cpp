// Paper names, pictures, the conversion zoom and the output paper's code.
#include "tests/ui/status_fixture.h"
#include "ui/paper_names.h"

namespace ui_test {
namespace {

class PaperNamesTest : public StatusTest {
protected:
    // Makes the form name, paper size and orientation agree, as they would after a choice on the
    // page. MakeContext has to run first, because IdOf looks the name up in the context's form
    // table. Null if no context could be made.
    UiContext* Context(const char16_t* form, SHORT orientation = DMORIENT_PORTRAIT) {
        UiContext* context = MakeContext();
        if (context == nullptr) return nullptr;
        CopyWideBounded(context->WorkingDevmode.Public.dmFormName, form, 32);
        context->WorkingDevmode.Public.dmOrientation = orientation;
        context->WorkingDevmode.Public.dmPaperSize = static_cast<SHORT>(IdOf(form));
        return context;
    }
    // The id the form has in this context's table, which is not the paper code of the tests below.
    // 0 if there is no context or no such form.
    uint16_t IdOf(const char16_t* name) {
        for (DWORD i = 0; context_ != nullptr && i < context_->FormCount; ++i)
            if (std::u16string(context_->FormNames[i]) == name) return context_->FormIds[i];
        return 0;
    }
};

// Short names sit at kShortNameBase plus the paper code. For a conversion paper the short name is
// the output side: 257 is "A3->A4" and its short name is "A4".
TEST_F(PaperNamesTest, NamesAndShortNamesOfThePaperCodes) {
    const struct {
        unsigned code;
        const char16_t* name;
        const char16_t* shortName;
    } rows[] = {{8, u"A3", u"A3"},         {12, u"B4", u"B4"},         {43, u"はがき", u"はがき"},
                {91, u"封筒 洋形 4 号", u"封筒 洋形 4 号"}, {257, u"A3->A4", u"A4"}, {268, u"B5x2->B5", u"B5"},
                {270, u"LP->B4", u"B4"}};
    for (const auto& row : rows) {
        EXPECT_EQ(LibraryString(row.code), row.name);
        EXPECT_EQ(LibraryString(kShortNameBase + row.code), row.shortName);
    }
    EXPECT_TRUE(IsConversionLabel(u"A4x2->A4"));
    EXPECT_FALSE(IsConversionLabel(u"A4"));
    // The match has a direction: the longer form name may carry a suffix after the paper name, but
    // not the other way round.
    EXPECT_TRUE(PaperNameMatches(u"B4 (JIS)", u"B4"));
    EXPECT_FALSE(PaperNameMatches(u"B4", u"B4 (JIS)"));
}

TEST_F(PaperNamesTest, PicturesByNameAndOrientation) {
    // A landscape picture is the portrait id plus 10000, so 4003 becomes 14003.
    const struct {
        const char16_t* form;
        SHORT orientation;
        uint16_t picture;
    } cases[] = {{u"B4 (JIS)", 1, 4003}, {u"B4 (JIS)", 2, 14003}, {u"A3", 1, 4000},     {u"LP->A4", 2, 14021},
                 {u"LP->B4", 2, 14022},  {u"Legal", 1, 4023},     {u"Legal", 2, 14023}};
    for (const auto& c : cases) {
        UiContext* context = Context(c.form, c.orientation);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(PaperIconByName(context), c.picture) << Utf8Of(c.form);
    }
}

struct ZoomCase {
    const char* what;
    const char16_t* form;
    const char16_t* output;
    uint16_t pages;
    bool compatible;
    SHORT orientation;
    uint16_t zoom;
};

TEST_F(PaperNamesTest, TheConversionZoom) {
    // Zoom applies only with an output paper and one page per sheet: A4 on B5 gives 86, but two
    // pages give 100. In compatible mode the orientation matters too, 121 against 120.
    const ZoomCase cases[] = {
        {"A3->A4: 69", u"A3->A4", u"A4", 1, false, 1, 69},
        {"A4x2->A4 keeps 100", u"A4x2->A4", u"A4", 1, false, 1, 100},
        {"A4 on B5, one page", u"A4", u"B5 (JIS)", 1, false, 1, 86},
        {"A4 on B5, two pages: 100", u"A4", u"B5 (JIS)", 2, false, 1, 100},
        {"A4 on B4, compatible, portrait", u"A4", u"B4 (JIS)", 1, true, 1, 121},
        {"A4 on B4, compatible, landscape", u"A4", u"B4 (JIS)", 1, true, 2, 120},
        {"no output paper", u"A3->A4", nullptr, 1, false, 1, 100},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = Context(c.form, c.orientation);
        ASSERT_NE(context, nullptr);
        DriverDevmode& w = context->WorkingDevmode;
        // 0 stands for no output paper. IdOf can be used here because Context has just built the
        // form table.
        w.Private.OutputPaper = c.output != nullptr ? IdOf(c.output) : 0;
        w.Private.PagesPerSheet = c.pages;
        w.Private.Flags = c.compatible ? (w.Private.Flags | devmode_flag::CompatibleM) : (w.Private.Flags & ~devmode_flag::CompatibleM);
        ComputeConversionZoom(context, nullptr);
        EXPECT_EQ(w.Private.Zoom, c.zoom);
        // The result goes into both copies, so a later cancel on the page doesn't bring back an
        // old zoom.
        EXPECT_EQ(context->CommittedDevmode.Private.Zoom, c.zoom);
    }
}

TEST_F(PaperNamesTest, TheOutputPapersCode) {
    // A conversion paper keeps its own code (257) although its output is A4, while plain A4 sent
    // to B5 takes the code of B5 (13). Legal has no code and gives 0.
    const struct {
        const char16_t* form;
        const char16_t* output;
        uint16_t code;
    } cases[] = {{u"B4 (JIS)", nullptr, 12}, {u"A3->A4", u"A4", 257}, {u"A4", u"B5 (JIS)", 13}, {u"Legal", nullptr, 0}};
    for (const auto& c : cases) {
        UiContext* context = Context(c.form);
        ASSERT_NE(context, nullptr);
        context->WorkingDevmode.Private.OutputPaper = c.output != nullptr ? IdOf(c.output) : 0;
        // The paper size must come out of the call as it went in.
        const SHORT before = context->WorkingDevmode.Public.dmPaperSize;
        EXPECT_EQ(ResolveOutputPaperCode(context, nullptr), c.code) << Utf8Of(c.form);
        EXPECT_EQ(context->WorkingDevmode.Public.dmPaperSize, before);
    }
}

}  // namespace
}  // namespace ui_test
