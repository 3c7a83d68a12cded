// The validation in the NT 3.51 flavour of the settings code: the MP bin and tray code
// 9001 are the manual tray's, 7001 the MP tray's, and the reconciliation takes the
// printer's status from the block already read instead of asking again.
#include "tests/ui/status_fixture.h"
#include "ui/settings_validation.h"

namespace ui_test {
namespace {

namespace sm = standin::statusmgr;

class Validation351Test : public StatusTest {};

TEST_F(Validation351Test, TheMpBinBelongsToTheManualTray) {
    static_assert(flavour::kNt351);
    const struct {
        const char* what;
        uint32_t uninstalled;  // a unit made uninstalled, or kUnitCount for none
        SHORT tray;            // of the MP bin (260) after validation at a sheet's start
    } cases[] = {{"all installed", kUnitCount, 9001}, {"manual tray missing", kUnitManual, 15}, {"MP unit missing", kUnitMP, 9001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = MakeContext();
        ASSERT_NE(context, nullptr);
        DriverDevmode& w = context->WorkingDevmode;
        for (uint32_t u = 0; u < kUnitCount; ++u) w.Private.Units[u].Flags |= unit_flag::Installed;
        if (c.uninstalled != kUnitCount) w.Private.Units[c.uninstalled].Flags &= ~unit_flag::Installed;
        context->DefaultDevmode.Public.dmDefaultSource = 15;
        w.Public.dmDefaultSource = 260;
        ASSERT_TRUE(ValidateDocumentSettings(context, TRUE));
        EXPECT_EQ(w.Public.dmDefaultSource, c.tray);
    }
}

TEST_F(Validation351Test, CheckDefaultSourceSwapsTheTrayCodes) {
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    DriverDevmode& w = context->WorkingDevmode;
    w.Private.Flags &= ~devmode_flag::OverlayInForce;
    w.Private.Units[kUnitManual].Flags &= ~unit_flag::Installed;
    w.Private.Units[kUnitMP].Flags |= unit_flag::Installed;
    w.Public.dmDefaultSource = 9001;
    CheckDefaultSource(context);
    EXPECT_EQ(w.Public.dmDefaultSource, 15);
    w.Public.dmDefaultSource = 7001;
    CheckDefaultSource(context);
    EXPECT_EQ(w.Public.dmDefaultSource, 7001);
}

TEST_F(Validation351Test, TheStatusIsReadOnce) {
    Describe("Port = 8\nSpoolerStatus = 8\nRunningPSS = 1\nPrinterExtStatus = 8\n");
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    QueryPrinterInfo(&context->Status, printer_, nullptr);
    sm::ClearCalls();
    DriverDevmode& w = context->WorkingDevmode;
    context->CommittedDevmode.Private.Flags |= devmode_flag::Collate | devmode_flag::Reprint | devmode_flag::AutoTraySwitch;
    w.Private.Flags &= ~(devmode_flag::Collate | devmode_flag::Reprint | devmode_flag::AutoTraySwitch);
    ASSERT_TRUE(ReconcileWithDevice(context));
    EXPECT_TRUE(sm::CallTexts({"OpenManagerExW"}).empty());
    EXPECT_NE(w.Private.Flags & devmode_flag::Collate, 0u);
    EXPECT_NE(w.Private.Flags & devmode_flag::Reprint, 0u);
    EXPECT_NE(w.Private.Flags & devmode_flag::AutoTraySwitch, 0u);
    EXPECT_NE(w.Private.Flags2 & devmode_flag2::CollateInPrinter, 0u);
}

}  // namespace
}  // namespace ui_test
