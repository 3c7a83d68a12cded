// The paper-type rule without a window: which paper-type bit a paper leaves in the
// working copy, also when a form-overlay file brings the paper.
#include <filesystem>

#include "core/forms.h"
#include "core/model_access.h"
#include "platform/base/paths.h"
#include "tests/form_file_builder.h"
#include "tests/ui/status_fixture.h"
#include "ui/form_file.h"
#include "ui/paper_type_rule.h"

namespace ui_test {
namespace {

constexpr uint32_t kNormal = devmode_flag::PaperNormal;
constexpr uint32_t kHeavy = devmode_flag::PaperHeavy;
constexpr uint32_t kOhp = devmode_flag::PaperTransparency;
// Mask of the three type bits the tests set and compare. Each test clears all of them before
// seeding a case, so nothing left by an earlier case can pass for a result.
constexpr uint32_t kTypeBits = kNormal | kHeavy | kOhp;

// Sets or clears the model's *PaperQuality bit for the test, and puts it back after.
class ModelFlagScope {
public:
    // ModelData is handled as raw bytes, and the flag word is moved with memcpy at its offset in
    // ModelHeader, so no aligned ModelHeader object is needed there.
    ModelFlagScope(UiContext* context, bool paperQuality) : model_(reinterpret_cast<BYTE*>(context->ModelData)) {
        std::memcpy(&saved_, model_ + offsetof(ModelHeader, Flags), 4);
        const uint32_t flags =
            paperQuality ? saved_ | model_flag::PaperQuality : saved_ & ~model_flag::PaperQuality;
        std::memcpy(model_ + offsetof(ModelHeader, Flags), &flags, 4);
    }
    // Writes back the whole saved word, not just the one bit, so other flag changes made during
    // the scope are undone too. The model data must outlive this object.
    ~ModelFlagScope() { std::memcpy(model_ + offsetof(ModelHeader, Flags), &saved_, 4); }

private:
    BYTE* model_;
    uint32_t saved_ = 0;
};

// One row: the paper name and source go in, working and committed seed the type bits of the two
// devmodes, and expected is what the working copy must hold afterwards.
struct RuleCase {
    const char* what;
    const char16_t* name;
    SHORT source;
    uint32_t working;
    uint32_t committed;
    uint32_t expected;
};

TEST_F(StatusTest, PaperTypeRuleWithoutAWindow) {
    // Working and committed differ in several rows to show where the result comes from. The
    // envelope has heavy working and plain committed and must stay heavy, so copying the committed
    // type would fail. A4 from 9001 has plain working and OHP committed and must end as OHP, so
    // leaving the working bits alone would fail.
    const RuleCase cases[] = {
        {"postcard on plain paper becomes heavy", u"はがき", 15, kNormal, kNormal, kHeavy},
        {"return postcard on OHP becomes heavy", u"往復はがき", 5001, kOhp, kOhp, kHeavy},
        {"envelope keeps heavy", u"封筒 洋形 4 号", 9001, kHeavy, kNormal, kHeavy},
        {"postcard from the MP tray still heavy", u"はがき", 9001, kNormal | kOhp, kNormal, kHeavy},
        {"A4 heavy from automatic becomes plain", u"A4", 15, kHeavy, kHeavy, kNormal},
        {"B5 (JIS) OHP from hopper 1 becomes plain", u"B5 (JIS)", 5001, kOhp, kOhp, kNormal},
        {"Letter plain stays plain", u"Letter", 5002, kNormal, kHeavy, kNormal},
        {"A4 from the MP tray takes the committed type", u"A4", 9001, kNormal, kOhp, kOhp},
        {"A3 from the MP tray, committed heavy", u"A3", 9001, kOhp, kHeavy, kHeavy},
        {"other paper takes the committed type", u"15inch", 15, kHeavy, kNormal, kNormal},
        {"other paper, committed none", u"ｻｲｽﾞ数値指定", 5001, kOhp, 0, 0},
    };
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    // The same results are expected with the model bit set and cleared: called directly, the rule
    // does not depend on it. Contrast the last overlay case below, where the form file path leaves
    // the bits alone.
    for (bool paperQuality : {true, false}) {
        ModelFlagScope model(context, paperQuality);
        for (const RuleCase& c : cases) {
            SCOPED_TRACE(c.what);
            DriverDevmode& w = context->WorkingDevmode;
            w.Public.dmDefaultSource = c.source;
            // OverlayInForce is set as a marker outside the mask, so a rule that overwrote the
            // whole flag word would be caught.
            w.Private.Flags = (w.Private.Flags & ~kTypeBits) | c.working | devmode_flag::OverlayInForce;
            context->CommittedDevmode.Private.Flags = (context->CommittedDevmode.Private.Flags & ~kTypeBits) | c.committed;
            EXPECT_EQ(EnablePaperTypeByPaper(context, nullptr, c.name), 1);
            EXPECT_EQ(w.Private.Flags & kTypeBits, c.expected);
            EXPECT_NE(w.Private.Flags & devmode_flag::OverlayInForce, 0u);  // other bits untouched
        }
    }
}

TEST_F(StatusTest, TheEffectivePaperIsTheOutputPaperWhenThereIsOne) {
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    DriverDevmode& w = context->WorkingDevmode;
    // The test reads form entries 0 and 1, so it needs at least two forms.
    ASSERT_GT(context->FormCount, 1u);
    w.Public.dmPaperSize = static_cast<SHORT>(context->FormIds[0]);
    w.Private.OutputPaper = context->FormIds[1];
    WCHAR name[kFormNameChars + 1] = {};
    EffectivePaperName(context, name);
    EXPECT_EQ(std::u16string(name), std::u16string(context->FormNames[1]));
    // Zero means no output paper, so the name must now come from dmPaperSize, which still holds
    // form 0.
    w.Private.OutputPaper = 0;
    EffectivePaperName(context, name);
    EXPECT_EQ(std::u16string(name), std::u16string(context->FormNames[0]));
    // OutputPaper is still zero here, so the unknown size is what gets looked up, and the expected
    // fallback is the name A4.
    w.Public.dmPaperSize = 0x7ff0;  // no form has it
    EffectivePaperName(context, name);
    EXPECT_EQ(std::u16string(name), u"A4");
}

// Gives each test a temporary folder reachable as drive Q, so form files can be opened by a
// Windows path.
class OverlayPaperTypeTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("qel_ui_papertype_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        ASSERT_TRUE(standin::SetDriveFolder('q', folder_.string()));
    }
    void TearDown() override {
        standin::SetDriveFolder('q', "");
        std::filesystem::remove_all(folder_);
        StatusTest::TearDown();
    }
    std::filesystem::path folder_;
};

// The form's own paper and the paper it is printed on are separate fields, because the rule has to
// follow the second when they differ.
struct OverlayCase {
    const char* what;
    uint32_t formPaper;
    uint32_t printPaper;
    uint32_t bin;
    bool paperQuality;
    uint32_t working;
    uint32_t committed;
    uint32_t expected;
};

TEST_F(OverlayPaperTypeTest, TheOverlaysPaperSetsThePaperType) {
    // The first and last rows have the same paper, bin and bits and differ only in paperQuality:
    // heavy is expected with it, unchanged plain without it.
    const OverlayCase cases[] = {
        {"postcard form: plain becomes heavy", form_paper::Postcard, form_paper::Postcard, form_bin::Hopper1, true,
         kNormal, kNormal, kHeavy},
        {"A4 form from hopper 2: OHP becomes plain", form_paper::A4, form_paper::A4, form_bin::Hopper2, true, kOhp,
         kOhp, kNormal},
        {"A3 printed on A4 from hopper 1: the output paper A4 decides", form_paper::A3, form_paper::A4,
         form_bin::Hopper1, true, kHeavy, kHeavy, kNormal},
        {"A4 form from tray 1: the committed type", form_paper::A4, form_paper::A4, form_bin::Tray1, true, kNormal,
         kOhp, kOhp},
        {"a model without paper types leaves the bits", form_paper::Postcard, form_paper::Postcard,
         form_bin::Hopper1, false, kNormal, kNormal, kNormal},
    };
    for (const OverlayCase& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = MakeContext();
        ASSERT_NE(context, nullptr);
        // Lives for one iteration, so the model flags are restored before the next case, also when
        // an ASSERT leaves the test early.
        ModelFlagScope model(context, c.paperQuality);
        DriverDevmode& w = context->WorkingDevmode;
        // The bits are seeded before the file is read, because reading the header is what triggers
        // the rule.
        w.Private.Flags = (w.Private.Flags & ~kTypeBits) | c.working | devmode_flag::OverlayInForce;
        context->CommittedDevmode.Private.Flags = (context->CommittedDevmode.Private.Flags & ~kTypeBits) | c.committed;
        // The 4 equals the length of the "data" payload written after the header.
        FormFileHeader header = form_test::ExampleHeader(4);
        header.FormPaper = c.formPaper;
        header.PrintPaper = c.printPaper;
        header.InputBin = c.bin;
        form_test::WriteFile(folder_ / "FORM.FN2", form_test::FormFileBytes(header, "data"));
        // Q:\FORM.FN2 is the file just written to folder_, which each case overwrites. A failed
        // read ends the test, since the bits would then say nothing about the rule.
        ASSERT_EQ(ReadFormFileHeader(context, nullptr, u"Q:\\FORM.FN2"), 100);
        EXPECT_EQ(w.Private.Flags & kTypeBits, c.expected);
    }
}

}  // namespace
}  // namespace ui_test
