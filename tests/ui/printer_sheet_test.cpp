// The printer sheet played through PrinterProperties: the settings page with its
// halftone and version dialogs, and the configuration page with and without a
// configuration from the printer.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/printer_data.h"
#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/htui/testing.h"
#include "platform/statusmgr/testing.h"
#include "tests/ui/ui_fixture.h"
#include "ui/halftone.h"
#include "ui/page_protocol.h"
#include "ui/printer_pages.h"
#include "ui/version_dialog.h"

namespace ui_test {
namespace {

namespace user = standin::user;

// Only builds a path and creates nothing. The fixed prefix and the name decide the file, so a
// second run overwrites the pictures of the first.
std::string PngPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("qel_" + name + ".png")).string();
}

// A missing value comes back as 0xFFFFFFFF, so a stored 0xFFFFFFFF can't be told from none. A
// value that exists but is not four bytes long comes back as 0.
DWORD StoredDword(const char16_t* name) {
    const auto value = standin::spooler::ReadValue(kPrinterName, name);
    DWORD v = 0;
    if (value.data.size() == 4) std::memcpy(&v, value.data.data(), 4);
    return value.found ? v : 0xFFFFFFFFu;
}

// Counts the log entries since the last ClearCallLog, which PrinterSheet::SetUp calls, so writes
// made while the sheet opens are included.
int Writes(const char16_t* name) {
    int n = 0;
    for (const auto& written : standin::spooler::PrinterDataWrites()) n += written == name ? 1 : 0;
    return n;
}

// The sample model without the named keywords.
std::u16string SampleWithout(const std::vector<std::string>& keywords, const std::string& file) {
    // Binary mode keeps the bytes as they are: a carriage return stays at the end of its line and
    // is written back with it.
    std::ifstream in(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", std::ios::binary);
    std::stringstream out;
    std::string line;
    while (std::getline(in, line)) {
        bool drop = false;
        // The match starts at the first character and includes the colon, so "FontCard" drops
        // "*FontCard:" but keeps a longer keyword or one with an option before its colon.
        for (const auto& k : keywords) drop = drop || line.rfind("*" + k + ":", 0) == 0;
        if (!drop) out << line << '\n';
    }
    return WriteModelFile(file, out.str());
}

// No two visible controls of the page overlap, group boxes aside (they hold others).
void ExpectNoOverlap() {
    const auto controls = user::Controls();
    // The inner loop starts at i + 1, so each pair is compared once and no control is compared
    // with itself.
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const auto& a = controls[i];
            const auto& b = controls[j];
            if (!a.visible || !b.visible) continue;
            // The low four style bits hold the button type. Other window classes use these bits
            // for their own styles, so the class name must match too.
            if (((a.style & 0xF) == BS_GROUPBOX && a.className == u"Button") ||
                ((b.style & 0xF) == BS_GROUPBOX && b.className == u"Button"))
                continue;
            // A drop-down list's rectangle includes its closed list; its field is one line.
            auto bottom = [](const user::ControlView& c) {
                // A combo box with its top at 100 counts as ending at 121, however long its list
                // is.
                return c.className == u"ComboBox" ? c.rect.top + 21 : c.rect.bottom;
            };
            // Edges that only touch count as apart: a control ending at x = 50 and another
            // starting at 50 pass.
            const bool apart = a.rect.right <= b.rect.left || b.rect.right <= a.rect.left ||
                               bottom(a) <= b.rect.top || bottom(b) <= a.rect.top;
            EXPECT_TRUE(apart) << a.id << " overlaps " << b.id;
        }
    }
}

// Fixture for one sheet session per Run. The tests prepare the spooler, the model or the status
// manager first, because the sheet is opened and closed within Run.
class PrinterSheet : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        standin::htui::ResetHtui();
        standin::statusmgr::ResetStatusManager();
        // Cleared last, so whatever the base set-up logged is not counted by Writes.
        standin::spooler::ClearCallLog();
    }
    // Takes things down in the reverse order of SetUp, with the base fixture last because the
    // simulated services sit on top of it.
    void TearDown() override {
        standin::htui::ResetHtui();
        standin::statusmgr::ResetStatusManager();
        standin::ClearModuleControls();
        UiTest::TearDown();
    }
    // The actions are queued first because PrinterProperties returns only when the sheet has
    // closed. They run in order against whatever window is then active, so an action that opens a
    // dialog is followed by one for that dialog, and the last must close the sheet. Lambdas may
    // capture a test's locals by reference, since they run before this returns.
    BOOL Run(std::vector<std::function<void()>> actions) {
        user::SetActions(std::move(actions));
        return PrinterProperties(nullptr, printer_);
    }
};

// The pages are collected while the sheet is open. The comparison also fixes their order: settings
// (7000) before configuration (7001).
TEST_F(PrinterSheet, OpensWithBothPages) {
    std::vector<int> pages;
    Run({[&] {
             for (const auto& page : user::Pages()) pages.push_back(page.templateId);
         },
         [] { user::PressCancel(); }});
    EXPECT_EQ(pages, (std::vector<int>{7000, 7001}));
    ExpectNothingLive();
}

TEST_F(PrinterSheet, SecondTrueTypeChoiceWritesTTNearOnce) {
    // The value has to be absent here, because the count of two at the end includes its creation
    // by the opening sheet.
    ASSERT_EQ(StoredDword(u"TTNear"), 0xFFFFFFFFu);
    bool buttonEnabled = false;
    bool pictured = false;
    const BOOL result = Run({
        [] { EXPECT_TRUE(user::Click(kTrueTypeTable)) << user::ActionError(); },
        [&] {
            // Read in an action of its own after the click, so the page has already reacted to the
            // new choice.
            buttonEnabled = user::Control(kTrueTypeTableButton).enabled;
            pictured = user::WritePng(user::TakePicture(), PngPath("printer_settings"));
        },
        [] { EXPECT_TRUE(user::PressOk()); },
    });
    EXPECT_TRUE(result);
    EXPECT_TRUE(buttonEnabled);
    EXPECT_TRUE(pictured);
    EXPECT_EQ(StoredDword(u"TTNear"), 0u);
    // Created once with its default at the start, written once with the choice at the end.
    EXPECT_EQ(Writes(u"TTNear"), 2);
    ExpectNothingLive();
}

// The near choice is the default, stored as 1 when the sheet creates the value. Clicking it again
// must neither enable the table button nor cause a second write at OK.
TEST_F(PrinterSheet, ClickingTheCheckedRadioChangesNothing) {
    // Starts as the opposite of the expected result, so the test also fails if the action that
    // reads the button never runs.
    bool buttonEnabled = true;
    Run({[] { EXPECT_TRUE(user::Click(kTrueTypeNear)) << user::ActionError(); },
         [&] { buttonEnabled = user::Control(kTrueTypeTableButton).enabled; },
         [] { user::PressOk(); }});
    EXPECT_FALSE(buttonEnabled);
    EXPECT_EQ(StoredDword(u"TTNear"), 1u);
    EXPECT_EQ(Writes(u"TTNear"), 1);  // the creation only
}

TEST_F(PrinterSheet, ModelWithoutFontCardOrCompatibleMovesTheGroupsUp) {
    // The model is replaced before Run, because the layout is worked out for the model in use when
    // the sheet opens.
    UsePrinterModel(SampleWithout({"FontCard", "CompatibleM"}, "NOCARD.DAT"));
    user::ControlView group, compatible;
    Run({[&] {
             group = user::Control(kTrueTypeGroup);
             // A hidden control can still be looked up, so its absence from the page is tested
             // through its visible flag.
             compatible = user::Control(kCompatibleCheck);
             ExpectNoOverlap();
             user::WritePng(user::TakePicture(), PngPath("printer_settings_nocard"));
         },
         [] { user::ChoosePage(7001); },
         [&] {
             EXPECT_FALSE(user::Control(kFontCardCombo).visible);
             // The hidden font card label keeps its place, which makes it the mark for where the
             // memory label must have moved.
             EXPECT_EQ(user::Control(kMemoryLabel).rect.top, user::Control(kFontCardLabel).rect.top);
             ExpectNoOverlap();
             user::WritePng(user::TakePicture(), PngPath("printer_config_nocard"));
         },
         [] { user::PressCancel(); }});
    EXPECT_FALSE(compatible.visible);
    // The group takes the font card's place: 7 dialog units from the top (12 px units of 8).
    EXPECT_EQ(group.rect.top, (7 * 12 + 4) / 8);
}

TEST_F(PrinterSheet, WithoutPermissionOnlyTheFontCardAndTheVersionAreEnabled) {
    standin::spooler::SetMayAdminister(kPrinterName, false);
    // The printer is opened again after the permission is withdrawn, so the sheet works with a
    // handle obtained without it.
    Reopen(false);
    std::vector<int> enabled;
    Run({[&] {
             for (const auto& c : user::Controls())
                 if (c.enabled && c.visible) enabled.push_back(c.id);
         },
         [] { user::PressCancel(); }});
    // The whole list is compared, in the order in which the controls are reported. One more
    // enabled control, or a changed order, fails the test.
    EXPECT_EQ(enabled, (std::vector<int>{kFontCardIcon, kFontCardLabel, kFontCardList, kVersionButton}));
}

// Two OKs are needed: the first closes the halftone dialog, the second closes the sheet and brings
// the value into the printer data.
TEST_F(PrinterSheet, HalftoneDefaultsReachThePrinterDataAtApply) {
    Run({[] { EXPECT_TRUE(user::Click(kHalftoneButton)) << user::ActionError(); },
         [] { EXPECT_EQ(user::ActiveModal().caption, u"デバイス ハーフトーン"); user::PressOk(); },
         [] { user::PressOk(); }});
    const auto stored = standin::spooler::ReadValue(kPrinterName, u"CurDevHTInfo");
    ASSERT_TRUE(stored.found);
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_BINARY));
    // The length is part of the comparison: the stored value must be exactly the 132 bytes of the
    // default structure.
    EXPECT_EQ(stored.data, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&kDefaultDevHtInfo),
                                             reinterpret_cast<const BYTE*>(&kDefaultDevHtInfo) + 132));
    ExpectNothingLive();
}

// Two sessions share one stored value. The first cancels the halftone dialog after an edit, the
// second lets the dialog fault after the same edit. Both then close the sheet with OK, which must
// leave the bytes as they were.
TEST_F(PrinterSheet, HalftoneCancelOrAFaultWritesTheValueFromBefore) {
    DEVHTINFO stored = kDefaultDevHtInfo;
    // A pattern size set apart from the edited 9, so that a leaked edit would show. The whole
    // structure is compared, not this field alone.
    stored.HTPatternSize = 5;
    const auto* bytes = reinterpret_cast<const BYTE*>(&stored);
    standin::spooler::WriteValue(kPrinterName, u"CurDevHTInfo", REG_BINARY, std::vector<BYTE>(bytes, bytes + 132));
    Run({[] { user::Click(kHalftoneButton); },
         [] { user::SetText(kHtuiFirstEdit + 1, u"9"); },
         [] { user::PressCancel(); },
         [] { user::PressOk(); }});
    EXPECT_EQ(standin::spooler::ReadValue(kPrinterName, u"CurDevHTInfo").data, std::vector<BYTE>(bytes, bytes + 132));

    // Set only now, so the first session ran without a fault and the second starts from the value
    // which that session left.
    standin::htui::SetRaiseAfterEdit(true);
    Run({[] { user::Click(kHalftoneButton); },
         [] { user::SetText(kHtuiFirstEdit + 1, u"9"); },
         [] { user::PressOk(); },
         [] { user::PressOk(); }});
    EXPECT_EQ(standin::spooler::ReadValue(kPrinterName, u"CurDevHTInfo").data, std::vector<BYTE>(bytes, bytes + 132));
    ExpectNothingLive();
}

// One run of the halftone dialog: whether it faults after the edit, which button is pressed in it,
// and how many change notices the sheet must have received afterwards.
struct HalftoneChangeCase {
    const char* what;
    bool raise;
    bool pressOk;
    size_t changes;
};

// The dialog's own OK or Cancel both end the call normally; only a fault in it keeps the
// sheet unchanged.
TEST_F(PrinterSheet, HalftoneSendsPsmChangedUnlessTheDialogFaulted) {
    const HalftoneChangeCase cases[] = {
        {"OK after an edit", false, true, 1},
        {"Cancel after an edit", false, false, 1},
        {"raising after an edit", true, true, 0},
    };
    for (const HalftoneChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset comes before the fault switch is set. The other way round it would undo the
        // switch for this case.
        standin::htui::ResetHtui();
        standin::htui::SetRaiseAfterEdit(c.raise);
        // Without this, the change notice of an earlier case would be counted again in the next.
        user::ClearRecords();
        std::vector<user::SheetChange> changes;
        HWND page = nullptr;
        // The page's window is noted before the dialog opens, and the change notices are read
        // after the dialog has closed but before the sheet is cancelled. The final Cancel
        // therefore adds nothing to the list.
        Run({[&] {
                 page = user::CurrentPage();
                 user::Click(kHalftoneButton);
             },
             [] { user::SetText(kHtuiFirstEdit + 1, u"9"); },
             [&] { c.pressOk ? user::PressOk() : user::PressCancel(); },
             [&] { changes = user::SheetChanges(); },
             [] { user::PressCancel(); }});
        // Stops the test at the first wrong count. In the faulting case the count is 0 and the
        // loop below has nothing to check.
        ASSERT_EQ(changes.size(), c.changes);
        for (const user::SheetChange& change : changes) {
            EXPECT_EQ(change.page, page);
            EXPECT_EQ(change.pageTemplate, kPrinterSettingsTemplate);
        }
    }
    ExpectNothingLive();
}

// The flag bits before the Defaults button is clicked, in the working record and in the defaults,
// and the bits that must be there afterwards.
struct SettingsDefaultsCase {
    const char* what;
    bool overlay;
    uint32_t working;
    uint32_t defaults;
    uint32_t expected;  // of the compatible printable area and the JIS78 bits
};

TEST_F(PrinterSheet, DefaultsKeepTheCompatibleAreaWhileAnOverlayIsInForce) {
    using namespace devmode_flag;
    // In the second case the working record has neither bit and the defaults have both. With the
    // overlay in force the compatible bit stays clear as in the working record, while Jis78 comes
    // from the defaults, so only Jis78 is expected.
    const SettingsDefaultsCase cases[] = {
        {"overlay keeps bit 3 set", true, CompatibleM, 0, CompatibleM},
        {"overlay keeps bit 3 clear", true, 0, CompatibleM | Jis78, Jis78},
        {"no overlay takes bit 3 from the defaults", false, CompatibleM, Jis78, Jis78},
        {"no overlay sets bit 3 from the defaults", false, Jis78, CompatibleM, CompatibleM},
    };
    for (const SettingsDefaultsCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t working = 0;
        uint32_t committed = 0;
        Run({[&] {
                 UiContext* context = PageContext(user::CurrentPage());
                 // A fatal assertion inside a lambda leaves only the lambda. The next action still
                 // runs and cancels the sheet, so Run returns.
                 ASSERT_NE(context, nullptr);
                 // Clears just the three bits under test, so the other private flags keep the
                 // values the sheet gave them.
                 const uint32_t keep = ~(CompatibleM | Jis78 | OverlayInForce);
                 const uint32_t overlay = c.overlay ? OverlayInForce : 0;
                 // Working and committed records start with the same bits, so a difference after
                 // the click can only come from the Defaults button.
                 context->WorkingDevmode.Private.Flags = (context->WorkingDevmode.Private.Flags & keep) | c.working | overlay;
                 context->CommittedDevmode.Private.Flags =
                     (context->CommittedDevmode.Private.Flags & keep) | c.working | overlay;
                 context->DefaultDevmode.Private.Flags = (context->DefaultDevmode.Private.Flags & keep) | c.defaults;
                 EXPECT_TRUE(user::Click(kDefaultsButton)) << user::ActionError();
                 // Read in the same action as the click, while the context still exists. The sheet
                 // is cancelled in the next action.
                 working = context->WorkingDevmode.Private.Flags;
                 committed = context->CommittedDevmode.Private.Flags;
             },
             [] { user::PressCancel(); }});
        EXPECT_EQ(working & (CompatibleM | Jis78), c.expected);
        EXPECT_EQ(committed & (CompatibleM | Jis78), c.expected);
        // The defaults don't carry the overlay bit in these cases, so finding it set afterwards
        // shows that the button kept it from the working record.
        EXPECT_EQ((working & OverlayInForce) != 0, c.overlay);
    }
}

TEST_F(PrinterSheet, HalftoneMissingShowsNothing) {
    // Set before the sheet opens. The click on the halftone button must then be harmless: one
    // modal is on record and no call reaches htui.
    standin::SetModuleMissing("htui", true);
    std::vector<user::ModalView> modals;
    Run({[] { user::Click(kHalftoneButton); }, [&] { modals = user::Modals(); }, [] { user::PressCancel(); }});
    EXPECT_EQ(modals.size(), 1u);
    EXPECT_TRUE(standin::htui::Calls().empty());
}

// The version dialog reads the graphics library that the spooler installed.
class VersionDialog : public PrinterSheet {
protected:
    // Gives the simulated drive a directory of its own. The process number in the name keeps test
    // processes that run at the same time apart.
    void SetUp() override {
        PrinterSheet::SetUp();
        root_ = std::filesystem::temp_directory_path() / ("qel_version_" + std::to_string(getpid()));
        std::filesystem::create_directories(root_);
        standin::SetDriveRoot(root_.string());
    }
    // The drive root is changed before its directory is deleted, so it doesn't point at a
    // directory that is gone.
    void TearDown() override {
        standin::SetDriveRoot("");
        std::filesystem::remove_all(root_);
        PrinterSheet::TearDown();
    }
    // Sets the printer up again under the same name, now with a driver library, and reopens it so
    // that printer_ belongs to the new set-up.
    void AddPrinterWithGraphicsLibrary() {
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinterName;
        setup.dataFile = SampleModelPath();
        setup.driverPath = Widen(std::string(QEL_LIB_DIR) + "/libqelgr4.so");
        // A failure here ends only this helper, not the test that called it.
        ASSERT_TRUE(standin::spooler::AddPrinter(setup));
        Reopen(true);
    }
    std::vector<std::u16string> Texts() {
        std::vector<std::u16string> texts;
        Run({[] { EXPECT_TRUE(user::Click(kVersionButton)) << user::ActionError(); },
             [&] {
                 EXPECT_EQ(user::ActiveModal().caption, u"ﾊﾞｰｼﾞｮﾝ情報");
                 for (int id : {kVersionModelName, kVersionNumber, kVersionCopyright}) texts.push_back(user::Control(id).text);
                 // The version text picks the picture's name, so the tests with and without the
                 // library don't overwrite each other's file. The loop above has already added
                 // three texts, so index 1 exists.
                 user::WritePng(user::TakePicture(), PngPath(texts[1].empty() ? "version_nolib" : "version"));
             },
             [] { user::PressOk(); },
             [] { user::PressCancel(); }});
        return texts;
    }
    std::filesystem::path root_;
};

TEST_F(VersionDialog, ShowsNameVersionAndCopyright) {
    // Builds without the graphics library (the sanitizer build) have nothing to read.
    if (!std::filesystem::exists(std::string(QEL_LIB_DIR) + "/libqelgr4.so")) GTEST_SKIP() << "no graphics library";
    AddPrinterWithGraphicsLibrary();
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Tessaline A3", u"Version 1.2000",
                                                     u"Copyright (C) 2026 The Tessaline driver project"}));
    ExpectNothingLive();
}

// The fixture's own printer is used and the drive directory is new, so there is no library to
// read. The name still appears, and the other two controls stay blank.
TEST_F(VersionDialog, WithoutTheGraphicsLibraryOnlyTheName) {
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Tessaline A3", u"", u""}));
}

// The buffer is not what refuses the longer path. The added part has 34 characters, so 127 + 34 +
// 1 = 162 and 128 + 34 + 1 = 163 would both fit in 300. The limit is on the directory's length.
TEST(VersionPath, SystemDirectoryOf128CharactersIsRefused) {
    WCHAR out[300];
    const std::u16string fits(127, u'a');
    const std::u16string tooLong(128, u'a');
    EXPECT_TRUE(GraphicsLibraryPath(fits.c_str(), out, 300));
    EXPECT_EQ(std::u16string(out), fits + u"\\SPOOL\\DRIVERS\\W32X86\\2\\qelgr4.DLL");
    EXPECT_FALSE(GraphicsLibraryPath(tooLong.c_str(), out, 300));
}

// ---- the configuration page ---------------------------------------------------------

TEST_F(PrinterSheet, UncheckingHopper2DisablesTheHoppersAfterIt) {
    std::string before, after;
    Run({[] { EXPECT_TRUE(user::ChoosePage(7001)) << user::ActionError(); },
         [&] {
             // The dump from before the click is compared with the one after it, which shows that
             // the page as a whole changed.
             before = user::DumpControls();
             user::WritePng(user::TakePicture(), PngPath("printer_config"));
         },
         [] {
             // The model's Hopper1 is standard equipment: its row is not shown.
             EXPECT_FALSE(user::Control(7204).visible);
             // 57 * 12 = 684, plus 4 is 688, and 688 / 8 = 86 pixels.
             EXPECT_EQ(user::Control(7207).rect.top, (57 * 12 + 4) / 8);
             // These two are checked as enabled first, so that finding them disabled later proves
             // an effect of the unchecking.
             EXPECT_TRUE(user::Control(7213).enabled);
             EXPECT_TRUE(user::Control(7211).enabled);
             EXPECT_TRUE(user::Check(7207, false)) << user::ActionError();
         },
         [&] {
             for (int id : {7210, 7213, 7211, 7212, 7208, 7209})
                 EXPECT_FALSE(user::Control(id).enabled) << id;
             // The unchecked box itself has to stay enabled, or the user could not turn the hopper
             // on again.
             EXPECT_TRUE(user::Control(7207).enabled);
             after = user::DumpControls();
         },
         [] { user::PressCancel(); }});
    EXPECT_NE(before, after);
}

// Values the lists and radios do not offer are shown as no choice and kept.
TEST_F(PrinterSheet, UnofferedValuesSelectNothingAndStay) {
    // Gives the four bytes of the number in memory order, the form in which the simulated spooler
    // takes a REG_DWORD.
    auto dword = [](DWORD v) {
        return std::vector<BYTE>(reinterpret_cast<const BYTE*>(&v), reinterpret_cast<const BYTE*>(&v) + 4);
    };
    standin::spooler::WriteValue(kPrinterName, u"FontCard", REG_DWORD, dword(1234));
    // Hopper2 offered with capacity radios and installed, reporting a capacity of 4.
    standin::spooler::WriteValue(kPrinterName, u"Hopper2", REG_DWORD, dword((13u << 16) | 4));
    user::ControlView combo, r250, r500;
    Run({[] { user::ChoosePage(7001); },
         [&] {
             combo = user::Control(kFontCardCombo);
             r250 = user::Control(7208);
             r500 = user::Control(7209);
         },
         [] { user::PressOk(); }});
    EXPECT_EQ(combo.selection, -1);
    // The stored 1234 must not be added to the list as a fifth entry to make it selectable.
    EXPECT_EQ(combo.items.size(), 4u);
    EXPECT_EQ(r250.check, BST_UNCHECKED);
    EXPECT_EQ(r500.check, BST_UNCHECKED);
    EXPECT_EQ(StoredDword(u"FontCard"), 1234u);
    // Only the low word is compared, because the capacity is what has to survive. The flags above
    // it are not part of this check.
    EXPECT_EQ(StoredDword(u"Hopper2") & 0xFFFF, 4u);
}

TEST_F(PrinterSheet, MemoryChoiceReachesThePrinterData) {
    // A printer the status manager watches without reporting its configuration.
    standin::statusmgr::UsePrinter(kPrinterName, standin::statusmgr::SimulatedPrinter{});
    Run({[] { user::ChoosePage(7001); },
         [] { EXPECT_TRUE(user::ChooseItemText(kMemoryCombo, u"136MB (標準 + 128MB)")) << user::ActionError(); },
         [] { user::PressOk(); }});
    // The value is in kilobytes: 136 * 1024 = 139264.
    EXPECT_EQ(StoredDword(u"Memory"), 139264u);
    // The configuration is sent to the status manager at apply and at the end.
    EXPECT_FALSE(standin::statusmgr::CallTexts({"UpdatePrinterStatusW"}).empty());
}

TEST_F(PrinterSheet, ConfigurationFromThePrinterDisablesAllButTheRetrieval) {
    standin::statusmgr::SimulatedPrinter printer;
    ASSERT_EQ(standin::statusmgr::ParseStatusText("SpoolerStatus = 8\nPrinterMemory = 24576\n", &printer), "");
    // The simulated printer has to be in place before Run, since the page decides from its report
    // what to enable.
    standin::statusmgr::UsePrinter(kPrinterName, printer);
    std::vector<int> enabled;
    std::vector<std::u16string> memory;
    // A combo box without a choice reports -1, so -2 shows that the action never ran.
    int selection = -2;
    Run({[] { user::ChoosePage(7001); },
         [&] {
             for (const auto& c : user::Controls())
                 if (c.enabled && c.visible) enabled.push_back(c.id);
             const auto combo = user::Control(kMemoryCombo);
             memory = combo.items;
             selection = combo.selection;
             user::WritePng(user::TakePicture(), PngPath("printer_config_from_printer"));
         },
         [] { user::PressCancel(); }});
    EXPECT_EQ(enabled, (std::vector<int>{kGetInfoButton}));
    // Ends the test on an empty list, because the next line reads its first entry.
    ASSERT_FALSE(memory.empty());
    // The reported 24576 kilobytes are 24 MB. The page shows the printer's figure as the selected
    // entry instead of a choice made by hand.
    EXPECT_EQ(memory[0], u"24MB (標準 + 16MB)");
    EXPECT_EQ(selection, 0);
}

// The extended status alone makes the difference: with it the sheet is built without the
// configuration page, template 7001.
TEST_F(PrinterSheet, GroupPrinterShowsTheSettingsPageOnly) {
    standin::statusmgr::SimulatedPrinter printer;
    ASSERT_EQ(standin::statusmgr::ParseStatusText("PrinterExtStatus = 8\n", &printer), "");
    standin::statusmgr::UsePrinter(kPrinterName, printer);
    std::vector<int> pages;
    Run({[&] {
             for (const auto& page : user::Pages()) pages.push_back(page.templateId);
         },
         [] { user::PressCancel(); }});
    EXPECT_EQ(pages, (std::vector<int>{7000}));
}

// The retrieval button waits for a delayed reply in its dialog, then the page shows what
// the printer now reports.
TEST_F(PrinterSheet, RetrievalWithADelayedReplyRefillsThePage) {
    namespace sm = standin::statusmgr;
    sm::SimulatedPrinter printer;
    ASSERT_EQ(sm::ParseStatusText("SpoolerStatus = 8\nreply = later\nPrinterMemory = 24576\n", &printer), "");
    sm::UsePrinter(kPrinterName, printer);
    std::u16string before, waitText, after;
    int pending = 0;
    Run({[] { user::ChoosePage(7001); },
         [&] {
             // Uses at, so an empty list throws instead of reading outside it.
             before = user::Control(kMemoryCombo).items.at(0);
             sm::SimulatedPrinter grown;
             ASSERT_EQ(sm::ParseStatusText("SpoolerStatus = 8\nreply = later\nPrinterMemory = 139264\n", &grown), "");
             // The printer's report is replaced before the click, so the request started by the
             // button is answered with the larger memory.
             sm::UsePrinter(kPrinterName, grown);
             EXPECT_TRUE(user::Click(kGetInfoButton)) << user::ActionError();
         },
         [&] {
             waitText = user::Control(kInfoRetrievalText).text;
             pending = sm::PendingRequests();
             // Releases the held reply. No action presses a button in the waiting dialog: it has
             // to close by itself, and the next action already reads the page.
             sm::AnswerRequests();
         },
         [&] {
             const auto combo = user::Control(kMemoryCombo);
             // Without a selection the text stays blank and the comparison below fails, instead of
             // an index of -1 being used.
             if (combo.selection >= 0) after = combo.items.at(static_cast<size_t>(combo.selection));
         },
         [] { user::PressCancel(); }});
    EXPECT_EQ(before, u"24MB (標準 + 16MB)");
    EXPECT_EQ(waitText, u"プリンタ情報取得中");
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(after, u"136MB (標準 + 128MB)");
}

}  // namespace
}  // namespace ui_test
