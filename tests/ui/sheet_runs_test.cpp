// Whole sheets played through the entry points as a person would use them: the operator
// panel page's runs, its help calls, the prompted entry points by fMode, and runs whose
// k-th page add or allocation fails.
#include <filesystem>

#include "platform/base/paths.h"
#include "tests/ui/ui_fixture.h"
#include "ui/help_maps.h"
#include "ui/panel_page.h"
#include "ui/ui_session.h"
#include "tests/test_folder.h"

namespace ui_test {
namespace {

namespace user = standin::user;
using standin::Service;
// The tests mask Flags2 with both bits and compare with one of them or with 0. That checks that
// the chosen bit is set and also that the other is clear.
constexpr uint32_t kUserNameBit = devmode_flag2::PanelShowsUserName;
constexpr uint32_t kTextBit = devmode_flag2::PanelShowsText;

// Each test writes its run as a list of steps. A step acts on whatever is modal at that moment,
// the sheet or a message box, so the order of the steps must follow the order in which these
// appear.
class PanelPage : public UiTest {
protected:
    // Opens the document sheet with copy and prompt on the panel page; the actions play
    // one after another.
    LONG RunSheet(std::vector<std::function<void()>> actions, DWORD extraMode = 0) {
        // Put in front of the test's own steps, so they start with the panel page chosen. A
        // message raised while that page is being made is therefore met by the test's first step.
        actions.insert(actions.begin(), [] { EXPECT_TRUE(user::ChoosePage(kPanelPageTemplate)) << user::ActionError(); });
        user::SetActions(std::move(actions));
        output_ = ZeroDevmode();
        // The fill marks the record as unwritten: a Cancel run must leave each byte at 0xAB, and a
        // field that reads 0 after OK was really written.
        std::memset(&output_, 0xAB, sizeof(output_));
        return DrvDocumentProperties(nullptr, printer_, PrinterName(), AsDevmodeW(&output_), nullptr,
                                     DM_PROMPT | DM_COPY | extraMode);
    }
    std::string OutputPanelText() const {
        // The length is limited to 17, so a text without a terminator doesn't make the read run on
        // into the fields behind it.
        return std::string(output_.Private.PanelText, strnlen(output_.Private.PanelText, 17));
    }
    DriverDevmode output_;
};

TEST_F(PanelPage, OwnTextTypedAndOk) {
    const qel_test::TestFolder folder("qel-panel");
    const std::string png = (folder / "hello.png").string();
    bool pictured = false;
    const LONG result = RunSheet({
        [] { EXPECT_TRUE(user::Click(kPanelShowText)) << user::ActionError(); },
        [] { EXPECT_TRUE(user::TypeInto(kPanelTextEdit, u"HELLO")) << user::ActionError(); },
        [&] {
            // The picture has to be taken in a step of its own before OK, while the page still
            // exists with the typed text.
            const user::Picture picture = user::TakePicture();
            pictured = picture.width > 0 && user::WritePng(picture, png);
        },
        [] { EXPECT_TRUE(user::PressOk()) << user::ActionError(); },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(OutputPanelText(), "HELLO");
    // With the user name bit inside the mask, this also proves that choosing the own text switched
    // the logon name off.
    EXPECT_EQ(output_.Private.Flags2 & (kUserNameBit | kTextBit), kTextBit);
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_TRUE(user::ClosedByStandIn().empty());
    ExpectNothingLive();
}

TEST_F(PanelPage, OwnTextTypedAndCancelLeavesTheOutputAlone) {
    const LONG result = RunSheet({
        [] { user::Click(kPanelShowText); },
        [] { user::TypeInto(kPanelTextEdit, u"HELLO"); },
        [] { EXPECT_TRUE(user::PressCancel()) << user::ActionError(); },
    });
    EXPECT_EQ(result, IDCANCEL);
    // A second record with the same fill is compared over its full size, so a change in any field
    // would show, not only one in the panel text.
    DriverDevmode untouched;
    std::memset(&untouched, 0xAB, sizeof(untouched));
    EXPECT_EQ(std::memcmp(&output_, &untouched, sizeof(untouched)), 0);
    ExpectNothingLive();
}

// One character more than the sixteen accepted in a later test. OK raises a message box in place
// of closing the sheet, so the step after OK meets the box, and the one after that is back on the
// page and has to cancel.
TEST_F(PanelPage, SeventeenCharactersKeepThePage) {
    std::string dump;
    user::ModalView during;
    user::ControlView edit;
    const LONG result = RunSheet({
        [] { user::Click(kPanelShowText); },
        [] { user::TypeInto(kPanelTextEdit, u"ABCDEFGHIJKLMNOPQ"); },
        [] { user::PressOk(); },
        [&] {
            // The box is copied before it is answered, since it is gone afterwards.
            during = user::ActiveModal();
            user::AnswerMessageBox(IDOK);
        },
        [&] {
            dump = user::DumpControls();
            // Taken after the answer, because the focus and the selection are what the user finds
            // on returning to the page: the whole text from 0 to 17 is selected, ready to be typed
            // over.
            edit = user::Control(kPanelTextEdit);
            EXPECT_EQ(user::ActiveModal().kind, user::ModalKind::Sheet);
            user::PressCancel();
        },
    });
    // The first OK was refused, so the result comes from the Cancel in the last step.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(during.kind, user::ModalKind::MessageBox);
    EXPECT_EQ(during.text, LibraryString(kPanelTooLongMessage));
    EXPECT_EQ(during.caption, kPrinterName);
    ASSERT_EQ(user::Beeps().size(), 1u);
    EXPECT_EQ(user::Beeps()[0], MB_ICONEXCLAMATION);
    ASSERT_EQ(user::MessageBoxes().size(), 1u);
    EXPECT_EQ(user::MessageBoxes()[0].type & MB_ICONEXCLAMATION, MB_ICONEXCLAMATION);
    EXPECT_TRUE(edit.focused);
    EXPECT_EQ(edit.selStart, 0u);
    EXPECT_EQ(edit.selEnd, 17u);
    EXPECT_NE(dump.find("7755"), std::string::npos) << dump;
    ExpectNothingLive();
}

TEST_F(PanelPage, TextThePanelCannotShowIsRefused) {
    // The edit takes no control character typed, so the text is set as a program sets it.
    const std::u16string texts[] = {u"A\"B", u"A~B", u"A\x01" u"B", u"A\x7F" u"B", u"漢字"};
    // The literals are split after \x01 and \x7F because B is a hexadecimal digit: written in one
    // piece, \x01B would be the single character 0x1B.
    for (const std::u16string& text : texts) {
        // Each text gets a fresh user, so that the boxes and steps of one run don't reach the
        // next.
        user::ResetUser();
        user::ModalView box;
        RunSheet({
            [] { user::Click(kPanelShowText); },
            [&] {
                SetDlgItemTextW(user::CurrentPage(), kPanelTextEdit, reinterpret_cast<LPCWSTR>(text.c_str()));
            },
            [] { user::PressOk(); },
            [&] {
                // If OK had accepted the text there would be no box here, and the comparison after
                // the run would fail for that text.
                box = user::ActiveModal();
                user::AnswerMessageBox(IDOK);
            },
            [] { user::PressCancel(); },
        });
        EXPECT_EQ(box.text, LibraryString(kPanelBadTextMessage)) << standin::Utf16ToUtf8(text);
    }
    ExpectNothingLive();
}

// Eight Latin letters and eight half-width katakana are sixteen characters. In the Japanese code
// page each katakana here is one byte, from 0xB1 to 0xB8, so the stored text is sixteen bytes as
// well.
TEST_F(PanelPage, SixteenHalfWidthCharactersAreAccepted) {
    const LONG result = RunSheet({
        [] { user::Click(kPanelShowText); },
        [] { user::TypeInto(kPanelTextEdit, u"ABCDEFGHｱｲｳｴｵｶｷｸ"); },
        [] { user::PressOk(); },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(OutputPanelText(), "ABCDEFGH\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8");
    EXPECT_TRUE(user::MessageBoxes().empty());
}

TEST_F(PanelPage, ALogonNameThePanelCannotShow) {
    // The defaults show the logon name, so the message comes while the sheet opens.
    standin::SetUserName(u"田中");
    user::ControlView radio;
    user::ModalView box;
    HWND sheet = nullptr;
    const LONG result = RunSheet({
        [&] {
            // This step already meets the message box, since the page raises it before the test
            // has touched a control.
            box = user::ActiveModal();
            user::AnswerMessageBox(IDOK);
        },
        [&] {
            // With the box answered, the sheet is the modal window again, so its handle can be
            // compared with the owner recorded from the box.
            sheet = user::ActiveModal().window;
            radio = user::Control(kPanelShowNothing);
            user::PressOk();
        },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(box.kind, user::ModalKind::MessageBox);
    // The sheet owns the message although the page is still being made.
    EXPECT_NE(box.owner, nullptr);
    EXPECT_EQ(box.owner, sheet);
    ASSERT_EQ(user::MessageBoxes().size(), 1u);
    EXPECT_EQ(user::MessageBoxes()[0].text, LibraryString(kPanelUserNameMessage));
    // The page falls back to showing nothing: the radio button moves, and on OK both flags are
    // clear and the stored name is empty.
    EXPECT_EQ(radio.check, static_cast<int>(BST_CHECKED));
    EXPECT_EQ(output_.Private.Flags2 & (kUserNameBit | kTextBit), 0u);
    EXPECT_EQ(output_.Private.PanelUserName[0], 0);
}

TEST_F(PanelPage, TheLogonNameChoice) {
    standin::SetUserName(u"yamada");
    const LONG result = RunSheet({
        [] { user::Click(kPanelShowUserName); },
        [] {
            // The edit shows the logon name but can't be changed while this choice is active, so
            // the stored name is the one of the logon.
            EXPECT_FALSE(user::Control(kPanelTextEdit).enabled);
            EXPECT_EQ(user::Control(kPanelTextEdit).text, u"yamada");
            user::PressOk();
        },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(output_.Private.Flags2 & (kUserNameBit | kTextBit), kUserNameBit);
    EXPECT_EQ(std::string(output_.Private.PanelUserName), "yamada");
}

TEST_F(PanelPage, WithoutPermissionEveryMappedControlIsDisabled) {
    std::vector<user::ControlView> controls;
    std::string dump;
    user::Picture picture;
    // The extra mode is added to prompt and copy, so the sheet still opens, but read-only.
    // Everything is captured in one step before Cancel destroys the page.
    const LONG result = RunSheet(
        {
            [&] {
                controls = user::Controls();
                dump = user::DumpControls();
                picture = user::TakePicture();
                user::PressCancel();
            },
        },
        DM_NOPERMISSION);
    EXPECT_EQ(result, IDCANCEL);
    // Without this an empty list would pass the loop below without checking a control.
    ASSERT_FALSE(controls.empty());
    for (const user::ControlView& control : controls) {
        SCOPED_TRACE(control.id);
        EXPECT_FALSE(control.enabled);
    }
    EXPECT_EQ(dump.find(" enabled"), std::string::npos) << dump;
    EXPECT_GT(picture.width, 0);
    const qel_test::TestFolder folder("qel-panel");
    EXPECT_TRUE(user::WritePng(picture, (folder / "readonly.png").string()));
}

TEST_F(PanelPage, TheMessagesOfAnOkRunInOrder) {
    // The log is emptied so that only this run's entries are compared with the expected order.
    user::ClearMessageLog();
    RunSheet({[] { user::PressOk(); }});
    std::vector<std::string> kinds;
    for (const user::LogEntry& entry : user::MessageLog()) {
        const std::string& t = entry.text;
        // The filter keeps the steps in the life of the sheet and the page. 1127 counts only when
        // posted, which places it after the page has become active.
        const bool wanted = t == "INIT" || t == "GET_INFO_HEADER" || t == "PSPCB_CREATE" || t == "WM_INITDIALOG" ||
                            t == "PSN_SETACTIVE" || (t == "1127" && entry.posted) ||
                            t == "PSN_KILLACTIVE" || t == "PSN_APPLY" || t == "WM_DESTROY" ||
                            t == "PSPCB_RELEASE" || t == "SET_RESULT" || t == "DESTROY";
        // Window messages count only for the panel page, since other pages of the sheet get the
        // same ones. Entries of other kinds aren't held to a dialog id.
        if (wanted && (entry.kind != user::LogKind::Message || entry.dialogId == kPanelPageTemplate))
            kinds.push_back(t);
    }
    const std::vector<std::string> expected = {
        "INIT",           "GET_INFO_HEADER", "PSPCB_CREATE",  "WM_INITDIALOG", "PSN_SETACTIVE", "1127",
        "PSN_KILLACTIVE", "PSN_APPLY",       "WM_DESTROY",    "PSPCB_RELEASE", "SET_RESULT",    "DESTROY",
    };
    // The exact comparison also catches repeated and missing steps. The page is applied, destroyed
    // and released before the sheet's result is set, so the page's data has to be taken over by
    // then.
    EXPECT_EQ(kinds, expected);
}

TEST_F(PanelPage, TheDefaultsButtonRestoresTheChoiceAndKeepsTheFocus) {
    user::ControlView userName;
    user::ControlView button;
    // The own text is chosen first, so that the return to the logon name is a visible change made
    // by the button.
    RunSheet({
        [] { user::Click(kPanelShowText); },
        [] { user::Click(7119); },
        [&] {
            userName = user::Control(kPanelShowUserName);
            button = user::Control(7119);
            user::PressOk();
        },
    });
    // The defaults show the logon name.
    EXPECT_EQ(userName.check, static_cast<int>(BST_CHECKED));
    // Read after the click: resetting the controls must not move the focus away from the button.
    EXPECT_TRUE(button.focused);
    EXPECT_EQ(output_.Private.Flags2 & (kUserNameBit | kTextBit), kUserNameBit);
    // The test sets no logon name, so this is the name the simulated system gives. It is stored on
    // OK although nobody clicked the logon name choice.
    EXPECT_EQ(std::string(output_.Private.PanelUserName), "qeluser");
}

using SheetExports = ExportsTest;

// The return values differ by entry point: the document call gives IDOK (1) or IDCANCEL (2), the
// advanced one TRUE or FALSE. The record changes only where the sheet ends with OK and a copy is
// wanted, so a prompt alone returns 1 and leaves the output as it was.
TEST_F(SheetExports, EveryEntryPointWithASheetByFMode) {
    const ExportRun runs[] = {
        {"DrvDocumentProperties, prompt alone, OK",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) { return DocumentProperties(p, n, o, DM_PROMPT); }, Close::Ok,
         1, false},
        {"DrvDocumentProperties, prompt with copy, OK",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) { return DocumentProperties(p, n, o, DM_PROMPT | DM_COPY); },
         Close::Ok, 1, true},
        {"DrvDocumentProperties, prompt with copy, Cancel",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) { return DocumentProperties(p, n, o, DM_PROMPT | DM_COPY); },
         Close::Cancel, 2, false},
        {"DrvAdvancedDocumentProperties, OK",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) { return DrvAdvancedDocumentProperties(nullptr, p, n, o, nullptr); },
         Close::Ok, TRUE, true},
        {"DrvAdvancedDocumentProperties, Cancel",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) { return DrvAdvancedDocumentProperties(nullptr, p, n, o, nullptr); },
         Close::Cancel, FALSE, false},
        {"DrvDocumentPropertySheets through the common property sheet, OK",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) {
             // The common property sheet passes one LPARAM to the driver's function, so all
             // arguments travel in this header. It can live on the stack because the call returns
             // only after the sheet has closed.
             DOCUMENTPROPERTYHEADER header{};
             header.cbSize = sizeof(header);
             header.hPrinter = p;
             header.pszPrinterName = n;
             header.pdmOut = o;
             header.cbOut = sizeof(DriverDevmode);
             header.fMode = DM_PROMPT | DM_COPY;
             DWORD result = 0;
             const LONG shown = LoadCommonPropertySheet(nullptr, DrvDocumentPropertySheets,
                                                        reinterpret_cast<LPARAM>(&header), &result);
             // Two values come back: whether the sheet ran, and the result the driver set. The
             // second counts only if the first is CPSUI_OK; otherwise -1 fails the row.
             return shown == CPSUI_OK ? static_cast<LONG>(result) : -1;
         },
         Close::Ok, CPSUI_OK, true},
    };
    for (const ExportRun& run : runs) Run(run);
}

TEST_F(PanelPage, HelpCallsOfThePanelPageCarryItsMap) {
    standin::spooler::SetDriverHelpFile(kPrinterName, u"C:\\HELP\\QELHJ4.HLP");
    user::SetActions({
        [] { EXPECT_TRUE(user::ChoosePage(kPanelPageTemplate)) << user::ActionError(); },
        [] {
            // The page window exists only while the sheet is open, so its handle is fetched inside
            // the step.
            HWND page = user::CurrentPage();
            HELPINFO info{};
            info.cbSize = sizeof(info);
            info.iContextType = HELPINFO_WINDOW;
            info.iCtrlId = kPanelTextEdit;
            info.hItemHandle = GetDlgItem(page, kPanelTextEdit);
            // SendMessageW returns after the page has handled the message, so the pointer to the
            // local record stays valid for as long as it is used.
            SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            // A context menu message names the control by its window handle in wParam, where the
            // help message above carries it in the HELPINFO record.
            SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(page, kPanelShowText)), 0);
        },
        [] { user::PressOk(); },
    });
    DriverDevmode out = ZeroDevmode();
    ASSERT_EQ(DrvDocumentProperties(nullptr, printer_, PrinterName(), AsDevmodeW(&out), nullptr, DM_PROMPT | DM_COPY),
              IDOK);
    // The order matters for the indexes below: WM_HELP was sent first and the context menu second,
    // and both must carry the same map of control and help ids.
    const auto calls = user::HelpCalls();
    // The help and the context menu, then each page's apply closes the help.
    ASSERT_EQ(calls.size(), 4u);
    const auto panelMap = MapPairs(PageHelpMap(kPanelPageTemplate));
    EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_WM_HELP));
    EXPECT_EQ(calls[0].file, u"C:\\HELP\\QELHJ4.HLP");
    EXPECT_EQ(calls[0].map, panelMap);
    EXPECT_EQ(calls[1].command, static_cast<UINT>(HELP_CONTEXTMENU));
    EXPECT_EQ(calls[1].map, panelMap);
    EXPECT_EQ(calls[2].command, static_cast<UINT>(HELP_QUIT));
    EXPECT_EQ(calls[3].command, static_cast<UINT>(HELP_QUIT));
    ExpectNothingLive();
}

struct FaultKind {
    const char* what;
    Service service;
};

// The tests let one call of a service fail and check that the sheet still ends in order, with
// nothing left live.
class SheetFaults : public UiTest {
protected:
    // Runs the document sheet (OK at the first step) with the k-th call of the service
    // failing; FALSE when the run made fewer than k calls (the fault never happened).
    bool RunWithFault(Service service, int k, LONG* result) {
        // The clearing comes first, then the script, and the fault is armed last, just before the
        // run it is meant for.
        user::ResetUser();
        standin::ResetFaults();
        // One step is enough: if the sheet opens in spite of the fault, OK closes it, and if it
        // never opens, the step isn't needed.
        user::SetActions({[] { user::PressOk(); }});
        standin::FailAt(service, k);
        DriverDevmode out = ZeroDevmode();
        *result = DrvDocumentProperties(nullptr, printer_, PrinterName(), AsDevmodeW(&out), nullptr,
                                        DM_PROMPT | DM_COPY);
        // The count has to be read before the faults are reset. With three calls made, k = 3 did
        // fail, while k = 4 was never reached.
        const bool happened = standin::CallCount(service) >= k;
        // No armed fault is left over for the checks that follow or for the next run.
        standin::ResetFaults();
        return happened;
    }
};

TEST_F(SheetFaults, TheKthCallFailingLeavesNothingLive) {
    const FaultKind kinds[] = {
        {"page add", Service::CpsuiAddPage},
        {"page creation", Service::CreatePropertySheetPage},
        {"heap allocation", Service::HeapAlloc},
        {"heap creation", Service::HeapCreate},
        {"global allocation", Service::GlobalAlloc},
    };
    // For each service the failing call moves on by one until a run makes fewer than k calls. If a
    // run makes five, k from 1 to 5 is checked and k = 6 ends the loop, so the test needs no fixed
    // number of calls.
    for (const FaultKind& kind : kinds) {
        int failures = 0;
        for (int k = 1; k < 200; ++k) {
            SCOPED_TRACE(std::string(kind.what) + " #" + std::to_string(k));
            LONG result = 0;
            if (!RunWithFault(kind.service, k, &result)) break;
            ++failures;
            // Some failures still let the sheet open and close normally, so OK, Cancel and an
            // error are all accepted; what is strictly required is that nothing stays live.
            EXPECT_TRUE(result == IDOK || result == IDCANCEL || result < 0) << result;
            ExpectNothingLive();
        }
        // Guards against a service the sheet never calls: its loop would stop at k = 1 with
        // nothing tested.
        EXPECT_GT(failures, 0) << kind.what;
    }
}

TEST_F(SheetFaults, TheFirstPageAddFailingEndsTheSheetWithoutAResult) {
    // No script is set, since the failure comes before a page could be shown and there is nothing
    // to press.
    standin::FailAt(Service::CpsuiAddPage, 1);
    std::vector<BYTE> output(sizeof(DriverDevmode), 0xAB);
    const std::vector<BYTE> before = output;
    const LONG result = DrvDocumentProperties(nullptr, printer_, PrinterName(),
                                              reinterpret_cast<DEVMODEW*>(output.data()), nullptr, DM_PROMPT | DM_COPY);
    EXPECT_LT(result, 0);
    // The buffer is compared as a whole with its copy, so a sheet that failed to start wrote
    // nothing into the caller's record although copy was asked for.
    EXPECT_EQ(output, before);
    // Nothing was shown, so no page procedure ran.
    for (const user::LogEntry& entry : user::MessageLog()) EXPECT_NE(entry.text, "WM_INITDIALOG");
    ExpectNothingLive();
}

}  // namespace
}  // namespace ui_test
