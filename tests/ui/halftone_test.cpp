// The halftone adjustments through the htui stand-in: the stored description, its
// defaults, the dialogs' answers, a missing library or entry and a faulting library.
#include <cstring>
#include <vector>

#include "core/printer_data.h"
#include "platform/base/testing.h"
#include "platform/htui/testing.h"
#include "tests/ui/ui_fixture.h"
#include "ui/halftone.h"
#include "ui/ui_context.h"
#include "ui/ui_session.h"

inline bool operator==(const DEVHTINFO& a, const DEVHTINFO& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

namespace ui_test {
namespace {

// Copies the structure's memory as it stands, which is the form in which the spooler value is
// stored and compared.
std::vector<BYTE> Bytes(const DEVHTINFO& info) {
    const auto* p = reinterpret_cast<const BYTE*>(&info);
    return std::vector<BYTE>(p, p + sizeof(info));
}

class HalftoneTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        standin::htui::ResetHtui();
        standin::ClearModuleControls();
    }
    void TearDown() override {
        // The pointers are still null if Open failed early. Release runs from the inside out: the
        // halftone data hangs on the context, and the context was created from the session.
        if (context_ != nullptr) {
            FreeDeviceHalftone(context_);
            FreeUiContext(context_);
        }
        if (session_ != nullptr) EndUiSession(session_);
        standin::htui::ResetHtui();
        standin::ClearModuleControls();
        UiTest::TearDown();
    }
    void Open(DWORD permission = 1) {
        session_ = CreateUiSession(printer_, nullptr);
        ASSERT_NE(session_, nullptr);
        // Replaces the permission the session was created with, before the context is built from
        // it.
        session_->Permission = permission;
        ASSERT_TRUE(CreateUiContext(session_, PrinterName(), kPrinterSheet, &context_));
    }
    // The device dialog answered by the actions.
    BOOL RunDevice(std::vector<std::function<void()>> actions) {
        // The dialog is modal and the call below returns after it closes, so the answers have to
        // be queued beforehand.
        standin::user::SetActions(std::move(actions));
        return RunDeviceHalftoneUi(context_);
    }
    // Reads the spooler's data directly, so a test sees what was really written and not the
    // context's copy.
    standin::spooler::StoredValue Stored() { return standin::spooler::ReadValue(kPrinterName, u"CurDevHTInfo"); }

    UiSession* session_ = nullptr;
    UiContext* context_ = nullptr;
};

TEST_F(HalftoneTest, DefaultTableBytes) {
    // The first and the last values as they are stored.
    const std::vector<BYTE> bytes = Bytes(kDefaultDevHtInfo);
    // 132 bytes are 33 values of four bytes, lowest byte first. The second one, 07 00 00 00, is
    // the pattern size of 7 that the later tests expect as the default.
    ASSERT_EQ(bytes.size(), 132u);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 12),
              (std::vector<BYTE>{0x02, 0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - 8, bytes.end()), (std::vector<BYTE>{0x56, 0, 0, 0, 0x81, 0, 0, 0}));
}

TEST_F(HalftoneTest, NoStoredValueGivesTheDefaultsWhichOkAndApplyStore) {
    Open();
    ASSERT_TRUE(LoadDeviceHalftone(context_));
    // The context must not point at the shared constant table itself.
    EXPECT_NE(context_->HalftoneAdj->pDefHTInfo, &kDefaultDevHtInfo);
    EXPECT_EQ(context_->HalftoneAdj->DeviceXDPI, 600u);
    EXPECT_TRUE(RunDevice({[] {
        EXPECT_EQ(standin::user::ActiveModal().caption, u"デバイス ハーフトーン");
        EXPECT_EQ(standin::user::Control(kHtuiFirstEdit + 12).text, u"1750");
        standin::user::PressOk();
    }}));
    ASSERT_EQ(standin::htui::Calls().size(), 1u);
    EXPECT_EQ(standin::htui::Calls()[0].name, kPrinterName);
    EXPECT_FALSE(standin::htui::Calls()[0].readOnly);
    EXPECT_FALSE(Stored().found);  // only an apply writes
    ASSERT_TRUE(SaveDeviceHalftone(context_));
    EXPECT_EQ(Stored().data, Bytes(kDefaultDevHtInfo));
}

TEST_F(HalftoneTest, StoredValueOfAnotherSizeGivesTheDefaults) {
    DEVHTINFO changed = kDefaultDevHtInfo;
    changed.HTPatternSize = 3;
    std::vector<BYTE> bytes = Bytes(changed);
    // A value of 131 bytes is refused whole: the pattern size is 7 from the defaults and not the
    // stored 3.
    bytes.pop_back();
    standin::spooler::WriteValue(kPrinterName, u"CurDevHTInfo", REG_BINARY, bytes);
    Open();
    ASSERT_TRUE(LoadDeviceHalftone(context_));
    EXPECT_EQ(context_->HalftoneAdj->pAdjHTInfo->HTPatternSize, 7u);

    // The byte removed above was the zero that ends 81 00 00 00, so this restores the exact
    // description at its full 132 bytes.
    bytes.push_back(0);
    standin::spooler::WriteValue(kPrinterName, u"CurDevHTInfo", REG_BINARY, bytes);
    // The loaded description is released so that the second load reads the stored value again.
    FreeDeviceHalftone(context_);
    ASSERT_TRUE(LoadDeviceHalftone(context_));
    EXPECT_EQ(context_->HalftoneAdj->pAdjHTInfo->HTPatternSize, 3u);
}

TEST_F(HalftoneTest, EditAndCancelChangesNothing) {
    Open();
    ASSERT_TRUE(LoadDeviceHalftone(context_));
    // The dialog call returns TRUE for Cancel as well as for OK, so the return value does not tell
    // whether something changed.
    EXPECT_TRUE(RunDevice({[] { standin::user::SetText(kHtuiFirstEdit + 1, u"4"); },
                           [] { standin::user::PressCancel(); }}));
    EXPECT_EQ(context_->HalftoneAdj->pAdjHTInfo->HTPatternSize, 7u);

    EXPECT_TRUE(RunDevice({[] { standin::user::SetText(kHtuiFirstEdit + 1, u"4"); },
                           [] { standin::user::PressOk(); }}));
    EXPECT_EQ(context_->HalftoneAdj->pAdjHTInfo->HTPatternSize, 4u);
}

TEST_F(HalftoneTest, RaiseAfterAnEditRestoresTheDescription) {
    Open();
    ASSERT_TRUE(LoadDeviceHalftone(context_));
    standin::htui::SetRaiseAfterEdit(true);
    EXPECT_FALSE(RunDevice({[] { standin::user::SetText(kHtuiFirstEdit + 1, u"4"); },
                            [] { standin::user::PressOk(); }}));
    EXPECT_EQ(*context_->HalftoneAdj->pAdjHTInfo, kDefaultDevHtInfo);
    // The fault interrupts an open dialog, whose window must not stay behind.
    EXPECT_EQ(standin::user::LiveWindows(), 0);
}

TEST_F(HalftoneTest, MissingLibraryOrEntryShowsNothing) {
    Open();
    ASSERT_TRUE(LoadDeviceHalftone(context_));
    standin::SetModuleMissing("htui", true);
    EXPECT_FALSE(RunDeviceHalftoneUi(context_));
    EXPECT_FALSE(RunDocumentHalftoneUi(context_));
    standin::SetModuleMissing("htui", false);
    // The library is present again but lacks the device dialog's entry, which is a separate path
    // from a failed load.
    standin::HideExport("htui", "HTUI_DeviceColorAdjustmentW", true);
    EXPECT_FALSE(RunDeviceHalftoneUi(context_));
    // Nothing was called and no message box appeared: the failure is told by the return value
    // alone.
    EXPECT_TRUE(standin::htui::Calls().empty());
    EXPECT_TRUE(standin::user::MessageLog().empty());
}

TEST_F(HalftoneTest, DocumentDialogWritesBothCopiesAndHonoursThePermission) {
    Open();
    standin::user::SetActions({[] { standin::user::SetText(kHtuiFirstEdit + 8, u"-20"); },
                               [] { standin::user::PressOk(); }});
    EXPECT_TRUE(RunDocumentHalftoneUi(context_));
    EXPECT_EQ(context_->WorkingDevmode.Private.ColorAdjust.caBrightness, -20);
    // The committed copy changes together with the working copy, so the adjustment does not wait
    // for an apply.
    EXPECT_EQ(context_->CommittedDevmode.Private.ColorAdjust.caBrightness, -20);

    // The permission is read when the dialog opens, so changing it on the live session is enough
    // to make the next dialog read-only.
    session_->Permission = 0;
    standin::user::SetActions({[] {
        EXPECT_FALSE(standin::user::Control(kHtuiFirstEdit + 8).enabled);
        standin::user::PressOk();
    }});
    EXPECT_TRUE(RunDocumentHalftoneUi(context_));
    ASSERT_EQ(standin::htui::Calls().size(), 2u);
    // The call list still holds the first dialog, so this one is at index 1.
    EXPECT_TRUE(standin::htui::Calls()[1].readOnly);
    EXPECT_EQ(context_->WorkingDevmode.Private.ColorAdjust.caBrightness, -20);

    session_->Permission = 1;
    standin::htui::SetRaiseAfterEdit(true);
    standin::user::SetActions({[] { standin::user::SetText(kHtuiFirstEdit + 8, u"30"); },
                               [] { standin::user::PressOk(); }});
    EXPECT_FALSE(RunDocumentHalftoneUi(context_));
    // The 30 typed before the fault is dropped and the earlier -20 stands.
    EXPECT_EQ(context_->WorkingDevmode.Private.ColorAdjust.caBrightness, -20);
}

}  // namespace
}  // namespace ui_test
