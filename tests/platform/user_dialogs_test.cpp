// Dialogs of the user-interface stand-in: the template bytes, the creation order, the
// default dialog procedure, the script's actions and the dialog manager's keys,
// message boxes, help calls and the code-page 932 item text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/user/commctrl.h"
#include "platform/user/testing.h"
#include "resources/dialog_template.h"
#include "user_templates.h"

namespace {

using namespace user_templates;
using standin::user::MessageLogTexts;

// Checks an encoded dialog template byte by byte, then opens a dialog from the resource directory
// under scripted actions and compares the logged messages, results and records with exact lists.
// Run queues the actions before it opens the dialog, because DialogBoxParamW returns only when the
// dialog has ended, with the value TestDialogProc gave to EndDialog. Two globals connect the tests
// to WM_INITDIALOG: one asks for a message box there, the other keeps its answer. The
// user-interface state is reset around each test, and the creation-failure test also resets the
// fault settings.
std::string Hex(const uint8_t* bytes, size_t size) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (i > 0) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

constexpr DialogHeader kTinyHeader{WS_POPUP | DS_SETFONT, 20, 10, u"A", 9, u"F"};
constexpr DialogControl kTinyRows[] = {{1, kButtonClass, BS_PUSHBUTTON, u"B", 1, 2, 3, 4}};
constexpr auto kTiny = EncodeDialog<kTinyHeader, kTinyRows>();

// Numbers are stored low byte first: weight 400 is 0x0190 and appears as 90 01. Each item must
// start on a four-byte boundary; the header with its strings ends at 44, already a multiple of
// four, so no padding is seen. A longer title or face name would shift everything after it and
// could need some.
TEST(DialogTemplateTest, TableBecomesTheExtendedTemplateBytes) {
    const std::string expected =
        // dlgVer, signature, helpID, exStyle, style, one item, x, y, cx, cy
        "01 00 FF FF 00 00 00 00 00 00 00 00 40 00 00 80 01 00 00 00 00 00 14 00 0A 00 "
        // no menu, the dialog class, title "A", 9 points, weight 400, not italic, Shift-JIS, face "F"
        "00 00 00 00 41 00 00 00 09 00 90 01 00 80 46 00 00 00 "
        // the item at offset 44: helpID, exStyle, style with WS_CHILD | WS_VISIBLE, 1, 2, 3, 4, id 1
        "00 00 00 00 00 00 00 00 00 00 00 50 01 00 02 00 03 00 04 00 01 00 00 00 "
        // class ordinal 0x80 (button), title "B", no creation data
        "FF FF 80 00 42 00 00 00 00 00";
    EXPECT_EQ(Hex(kTiny.data(), kTiny.size()), expected);
}

// The dialog procedure of the tests: OK and Cancel end the dialog; WM_INITDIALOG may ask a question.
bool g_askAtInit = false;
// Zero means that no box was answered, as no button has that id.
int g_answerAtInit = 0;
INT_PTR TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SendDlgItemMessageW(dialog, kComboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"一"));
        SendDlgItemMessageW(dialog, kComboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"二"));
        // The 32-bit message takes the minimum in wParam and the maximum in lParam, unlike
        // UDM_SETRANGE, which packs both into lParam.
        SendDlgItemMessageW(dialog, kSpinId, UDM_SETRANGE32, 0, 20);
        SendDlgItemMessageW(dialog, kSpinId, UDM_SETPOS32, 0, 5);
        // The box runs its own modal loop inside WM_INITDIALOG, so the script's first action meets
        // the box while the dialog is still being initialised.
        if (g_askAtInit) g_answerAtInit = MessageBoxW(dialog, u"続けますか", u"テスト", MB_OKCANCEL | MB_ICONQUESTION);
        return TRUE;
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 14;
        return TRUE;
    case WM_COMMAND:
        // The button's id becomes the result of DialogBoxParamW, which is how Run can return IDOK
        // or IDCANCEL.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    default: return FALSE;
    }
}

class UserDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::user::ResetUser();
        g_askAtInit = false;
        g_answerAtInit = 0;
    }
    void TearDown() override { standin::user::ResetUser(); }
    INT_PTR Run(std::vector<std::function<void()>> actions) {
        standin::user::SetActions(std::move(actions));
        return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialogId), nullptr, TestDialogProc, 77);
    }
};

TEST_F(UserDialogsTest, CreationOrderIsFontThenControlsThenInitThenFocus) {
    EXPECT_EQ(Run({[] { EXPECT_TRUE(standin::user::PressOk()); }}), IDOK);
    // The filter words match by their start, so "WM_COMMAND" also brings in the entries with an id
    // and a notification name.
    EXPECT_EQ(MessageLogTexts({"WM_SETFONT", "WM_MEASUREITEM", "WM_INITDIALOG", "WM_COMMAND", "WM_DESTROY"}),
              (std::vector<std::string>{"WM_SETFONT", "WM_MEASUREITEM", "WM_MEASUREITEM", "WM_INITDIALOG",
                                        // UDM_SETPOS in WM_INITDIALOG sets the buddy's text
                                        "WM_COMMAND 106 EN_UPDATE", "WM_COMMAND 106 EN_CHANGE",
                                        // then the focus goes to the first Tab stop
                                        "WM_COMMAND 101 EN_SETFOCUS",
                                        // the click on OK takes the focus first
                                        "WM_COMMAND 101 EN_KILLFOCUS", "WM_COMMAND 1 BN_CLICKED", "WM_DESTROY"}));
    EXPECT_EQ(standin::user::LiveWindows(), 0);
    EXPECT_EQ(standin::user::LiveGdiObjects(), 0);
}

// The first action empties the log, so messages from creation do not count. Two typed letters give
// two pairs of EN_UPDATE and EN_CHANGE. The spin changes its buddy, edit 106, without taking the
// focus, so the combo box loses it only at the later Focus call. Return then clicks OK without
// moving the focus.
TEST_F(UserDialogsTest, UserActionsProduceTheDocumentedNotifications) {
    std::string dump;
    const INT_PTR result = Run({
        [] { standin::user::ClearMessageLog(); },
        [] { EXPECT_TRUE(standin::user::TypeInto(kEditId, u"ab")); },
        [] { EXPECT_TRUE(standin::user::Click(kRadioA)); },
        [] { EXPECT_TRUE(standin::user::Click(kRadioA)); },  // already checked: clicked again all the same
        [] { EXPECT_TRUE(standin::user::ChooseItem(kComboId, 1)); },
        [] { EXPECT_TRUE(standin::user::Spin(kSpinId, 1)); },
        [&] { dump = standin::user::DumpControls(); },
        [] { EXPECT_TRUE(standin::user::Focus(kEditId)); },
        [] { EXPECT_TRUE(standin::user::PressKey(VK_RETURN)); },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(MessageLogTexts({"WM_COMMAND", "UDN_", "WM_VSCROLL"}),
              (std::vector<std::string>{
                  "WM_COMMAND 101 EN_UPDATE", "WM_COMMAND 101 EN_CHANGE", "WM_COMMAND 101 EN_UPDATE",
                  "WM_COMMAND 101 EN_CHANGE", "WM_COMMAND 101 EN_KILLFOCUS", "WM_COMMAND 103 BN_CLICKED",
                  "WM_COMMAND 103 BN_CLICKED", "WM_COMMAND 105 CBN_SETFOCUS", "WM_COMMAND 105 CBN_DROPDOWN",
                  "WM_COMMAND 105 CBN_SELCHANGE", "WM_COMMAND 105 CBN_SELENDOK", "WM_COMMAND 105 CBN_CLOSEUP",
                  "UDN_DELTAPOS", "WM_COMMAND 106 EN_UPDATE", "WM_COMMAND 106 EN_CHANGE", "WM_VSCROLL", "WM_VSCROLL",
                  "WM_COMMAND 105 CBN_KILLFOCUS", "WM_COMMAND 101 EN_SETFOCUS", "WM_COMMAND 1 BN_CLICKED"}));
    // The dump was taken before the focus went back to the edit, so the combo box is the one
    // marked with focus.
    EXPECT_NE(dump.find("101 Edit 'ab' enabled visible sel 2-2"), std::string::npos) << dump;
    EXPECT_NE(dump.find("103 Button 'A' enabled visible checked"), std::string::npos) << dump;
    EXPECT_NE(dump.find("105 ComboBox '二' enabled visible focus choice 1 of 2"), std::string::npos) << dump;
    EXPECT_NE(dump.find("106 Edit '6'"), std::string::npos) << dump;
    EXPECT_NE(dump.find("107 msctls_updown32 '' enabled visible pos 6 range 0..20"), std::string::npos) << dump;
}

// Both runs return IDCANCEL; only ClosedByStandIn tells a real Escape from a script that ran out
// of actions.
TEST_F(UserDialogsTest, EscapeCancelsAndAScriptThatStopsIsClosedAsCancel) {
    EXPECT_EQ(Run({[] { EXPECT_TRUE(standin::user::PressKey(VK_ESCAPE)); }}), IDCANCEL);
    EXPECT_TRUE(standin::user::ClosedByStandIn().empty());
    EXPECT_EQ(Run({}), IDCANCEL);
    EXPECT_EQ(standin::user::ClosedByStandIn(), std::vector<std::string>{"dialog"});
}

TEST_F(UserDialogsTest, ActionsOnMissingOrDisabledControlsAreRefusedWithAReason) {
    Run({
        [] {
            EXPECT_FALSE(standin::user::Click(4242));
            EXPECT_EQ(standin::user::ActionError(), "there is no control 4242");
            EnableWindow(GetDlgItem(standin::user::ActiveModal().window, kCheckId), FALSE);
            EXPECT_FALSE(standin::user::Check(kCheckId, true));
            EXPECT_EQ(standin::user::ActionError(), "control 102 is disabled");
            // Refused because the active modal window is the dialog, not a message box.
            EXPECT_FALSE(standin::user::AnswerMessageBox(IDOK));
        },
        [] { standin::user::PressCancel(); },
    });
}

TEST_F(UserDialogsTest, AMessageBoxBeforeTheFirstActionIsAnsweredByTheScript) {
    g_askAtInit = true;
    const INT_PTR result = Run({
        [] {
            const auto modal = standin::user::ActiveModal();
            EXPECT_EQ(modal.kind, standin::user::ModalKind::MessageBox);
            EXPECT_EQ(modal.text, u"続けますか");
            EXPECT_FALSE(standin::user::Click(kEditId));  // the box is waiting
            // The box was opened with OK and Cancel, so an answer of IDYES is refused and the box
            // stays open for the next one.
            EXPECT_FALSE(standin::user::AnswerMessageBox(IDYES));
            EXPECT_TRUE(standin::user::AnswerMessageBox(IDCANCEL));
        },
        [] { standin::user::PressOk(); },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(g_answerAtInit, IDCANCEL);
    const auto boxes = standin::user::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"テスト");
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONQUESTION);
    EXPECT_FALSE(boxes[0].byStandIn);
    // Without an answer the box takes its default button.
    g_askAtInit = true;
    // With no actions at all, the box takes OK, its first button, and the dialog is then closed as
    // a cancel.
    Run({});
    EXPECT_EQ(g_answerAtInit, IDOK);
    EXPECT_TRUE(standin::user::MessageBoxes().back().byStandIn);
}

TEST_F(UserDialogsTest, ItemTextInCodePage932KeepsWholeCharacters) {
    Run({[] {
        HWND dialog = standin::user::ActiveModal().window;
        EXPECT_TRUE(SetDlgItemTextA(dialog, kEditId, "\x83\x65\x83\x58\x83\x67"));  // テスト
        WCHAR wide[8];
        GetDlgItemTextW(dialog, kEditId, wide, 8);
        EXPECT_EQ(std::u16string(wide), u"テスト");
        // Each of these characters takes two bytes in code page 932, so five bytes hold two of
        // them and the terminator; the third is dropped whole.
        char narrow[5];
        EXPECT_EQ(GetDlgItemTextA(dialog, kEditId, narrow, sizeof narrow), 4u);
        EXPECT_EQ(std::string(narrow), "\x83\x65\x83\x58");
        EXPECT_EQ(GetDlgItemTextA(dialog, 4242, narrow, sizeof narrow), 0u);
        // A missing control yields an empty string, so the previous call's text does not remain in
        // the buffer.
        EXPECT_EQ(narrow[0], 0);
        standin::user::PressCancel();
    }});
}

TEST_F(UserDialogsTest, AWindowThatCannotBeMadeFailsTheDialogAndLeavesNothing) {
    // The dialog and its eleven controls are twelve windows; the k-th creation fails.
    for (int k = 1; k <= 13; ++k) {
        SCOPED_TRACE(k);
        // Resetting here restarts the count of creations, so k counts from this dialog's first
        // window.
        standin::ResetFaults();
        standin::user::ResetUser();
        standin::FailAt(standin::Service::CreateWindow, k);
        const INT_PTR result = Run({[] { standin::user::PressCancel(); }});
        // DialogBoxParamW returns -1 when the dialog cannot be created. At k = 13 the twelve
        // windows have all been made, so the dialog opens and is cancelled as usual.
        EXPECT_EQ(result, k <= 12 ? -1 : IDCANCEL);
        // A failure at k finds k - 1 windows already made, eleven when k is 12, and they must all
        // be gone again.
        EXPECT_EQ(standin::user::LiveWindows(), 0);
        EXPECT_EQ(standin::user::LiveGdiObjects(), 0);
    }
    // The last round's failure at the 13th creation was never reached, so it is cleared before
    // another test creates windows.
    standin::ResetFaults();
}

TEST_F(UserDialogsTest, HelpCallsAreRecordedWithTheirMaps) {
    // Pairs of control id and help topic, closed by a pair of zeros. The closing pair ends the
    // reading and is not part of the recorded map.
    static const DWORD map[] = {7751, 6751, 7752, 6752, 0, 0};
    WinHelpW(nullptr, u"C:\\x.HLP", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(map));
    WinHelpW(nullptr, u"C:\\x.HLP", HELP_QUIT, 0);
    MessageBeep(MB_ICONEXCLAMATION);
    const auto calls = standin::user::HelpCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].map, (std::vector<std::pair<DWORD, DWORD>>{{7751, 6751}, {7752, 6752}}));
    EXPECT_EQ(calls[1].command, HELP_QUIT);
    EXPECT_TRUE(calls[1].map.empty());
    EXPECT_EQ(standin::user::Beeps(), std::vector<UINT>{MB_ICONEXCLAMATION});
}

}  // namespace
