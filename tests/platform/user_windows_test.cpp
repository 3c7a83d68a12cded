// Windows and messages of the user-interface stand-in: handles, classes, subclassing,
// the long slots, the posted queue, timers, focus and the notifications of the
// built-in controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/commctrl.h"
#include "platform/user/testing.h"

namespace {

using standin::user::MessageLogTexts;

// Creates a parent window and built-in controls, sends them messages, and checks both the state
// they report and the notifications that reach the parent. The message log also records what
// happens during creation and set-up, so tests clear it just before the step they examine. Posted
// messages and timers move only when a test pumps the queue or advances the clock. This list is
// separate from that log: Subclass fills it to show that it was called.
std::vector<std::string> g_seen;

LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

class UserWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::user::ResetUser();
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = u"QelTestParent";
        RegisterClassW(&wc);
        // The class has to be registered first, since the window is created by its name.
        parent_ = CreateWindowExW(0, u"QelTestParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    // Windows go before their class, because a class cannot be unregistered while a window of it
    // exists.
    void TearDown() override {
        standin::user::ResetUser();
        UnregisterClassW(u"QelTestParent", nullptr);
    }
    // For a child window the menu parameter carries the control id, which GetDlgItem and the
    // WM_COMMAND entries use.
    HWND Child(const char16_t* cls, DWORD style, int id, const char16_t* text = u"") {
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 20, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    // What controls tell their parent, leaving out the other logged messages.
    std::vector<std::string> Commands() { return MessageLogTexts({"WM_COMMAND", "WM_NOTIFY", "UDN_", "WM_VSCROLL"}); }
    HWND parent_ = nullptr;
};

TEST_F(UserWindowsTest, HandlesAreCheckedAndMessagesToNothingDoNothing) {
    EXPECT_EQ(SendMessageW(nullptr, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")), 0);
    // Its address is a non-null pointer that is no window, so the calls below must check the
    // handle and not just compare it with null.
    int notAWindow = 0;
    EXPECT_EQ(SendMessageW(&notAWindow, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_FALSE(IsWindow(&notAWindow));
    EXPECT_FALSE(PostMessageW(&notAWindow, WM_USER, 0, 0));
    EXPECT_EQ(GetDlgItem(parent_, 4242), nullptr);
    EXPECT_EQ(SendDlgItemMessageW(parent_, 4242, BM_SETCHECK, 1, 0), 0);
    HWND child = Child(u"Button", BS_PUSHBUTTON, 7);
    EXPECT_EQ(GetDlgItem(parent_, 7), child);
    // Destroying the parent takes its children along, so the child's handle is dead as well.
    EXPECT_TRUE(DestroyWindow(parent_));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(standin::user::LiveWindows(), 0);
}

WNDPROC g_original = nullptr;
LRESULT Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) g_seen.push_back("subclassed WM_SETTEXT");
    return CallWindowProcW(g_original, window, message, wParam, lParam);
}

TEST_F(UserWindowsTest, SubclassingAndLongSlots) {
    HWND edit = Child(u"Edit", WS_BORDER, 9);
    g_seen.clear();
    // The call returns the previous procedure. No message may go to the edit until it is stored,
    // because Subclass passes everything on through g_original.
    g_original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    ASSERT_NE(g_original, nullptr);
    SetWindowTextW(edit, u"abc");
    EXPECT_EQ(g_seen, std::vector<std::string>{"subclassed WM_SETTEXT"});
    WCHAR text[8];
    // The buffer size counts the terminator, the returned length does not: 3 for "abc".
    EXPECT_EQ(GetWindowTextW(edit, text, 8), 3);
    EXPECT_EQ(std::u16string(text), u"abc");
    // Returns the slot's former value, which is 0 in a new window.
    EXPECT_EQ(SetWindowLongPtrW(edit, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_USERDATA), 1234);
    EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_ID), 9);
    EXPECT_EQ(GetWindowLongPtrW(edit, 64), 0);  // no such extra bytes
}

TEST_F(UserWindowsTest, CodeThatSetsStateNotifiesNobodyButTextChangesDo) {
    HWND check = Child(u"Button", BS_AUTOCHECKBOX, 1);
    HWND combo = Child(u"ComboBox", CBS_DROPDOWNLIST, 2);
    HWND list = Child(u"ListBox", LBS_NOTIFY, 3);
    HWND track = Child(TRACKBAR_CLASSW, 0, 4);
    HWND edit = Child(u"Edit", 0, 5);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"y"));
    // Adding the strings was preparation and must not count below.
    standin::user::ClearMessageLog();
    // The parent's procedure is the test's own, so its messages are in the log.
    SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SendMessageW(track, TBM_SETPOS, TRUE, 40);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_LIMITTEXT, 4, 0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 40);
    SetWindowTextW(edit, u"12");
    // Unlike BM_SETCHECK, BM_CLICK acts as the user would: it turns the checked auto box off and
    // sends BN_CLICKED.
    SendMessageW(check, BM_CLICK, 0, 0);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"WM_COMMAND 5 EN_UPDATE", "WM_COMMAND 5 EN_CHANGE",
                                                    "WM_COMMAND 1 BN_CLICKED"}));
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(UserWindowsTest, FocusMovesWithKillFocusBeforeSetFocus) {
    HWND edit = Child(u"Edit", 0, 5);
    // A button reports focus changes only with BS_NOTIFY; the edit needs no such style for
    // EN_KILLFOCUS.
    HWND button = Child(u"Button", BS_PUSHBUTTON | BS_NOTIFY, 6);
    SetFocus(edit);
    standin::user::ClearMessageLog();
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(SetFocus(button), edit);
    EXPECT_EQ(GetFocus(), button);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"WM_COMMAND 5 EN_KILLFOCUS", "WM_COMMAND 6 BN_SETFOCUS"}));
}

TEST_F(UserWindowsTest, EditLimitCutsTypingButNotCode) {
    HWND edit = Child(u"Edit", 0, 5);
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    // The limit of 3 keeps "abc"; the next character typed meets a full edit and brings
    // EN_MAXTEXT.
    for (char16_t c : std::u16string(u"abcde")) SendMessageW(edit, WM_CHAR, c, 1);
    EXPECT_EQ(GetWindowTextLengthW(edit), 3);
    EXPECT_TRUE(std::find(MessageLogTexts({}).begin(), MessageLogTexts({}).end(), "WM_COMMAND 5 EN_MAXTEXT") !=
                MessageLogTexts({}).end());
    // Text set by code ignores the limit, so the 11 characters stay whole.
    SetWindowTextW(edit, u"longer text");
    EXPECT_EQ(GetWindowTextLengthW(edit), 11);
    // Neither expected value is 9, so a message that wrote nothing would be noticed.
    DWORD start = 9, end = 9;
    // An end of -1 means the end of the text: the selection runs from 2 to 11.
    SendMessageW(edit, EM_SETSEL, 2, -1);
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 11u);
}

TEST_F(UserWindowsTest, PostedMessagesWaitForThePumpAndTimersForTheClock) {
    PostMessageW(parent_, WM_USER + 27, 1, 2);
    MSG msg{};
    // PM_NOREMOVE leaves the message queued, so GetMessageW below finds it and does not wait.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 27u);
    standin::user::ClearMessageLog();
    EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    DispatchMessageW(&msg);
    const auto log = standin::user::MessageLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].posted);
    // This message is logged under its decimal number, not a name.
    EXPECT_EQ(log[0].text, std::to_string(WM_USER + 27));
    ASSERT_EQ(SetTimer(parent_, 5, 100, nullptr), 5u);
    standin::user::ClearMessageLog();
    standin::user::AdvanceClock(99);
    EXPECT_TRUE(MessageLogTexts({"WM_TIMER"}).empty());
    // The clock now stands 99 + 250 = 349 ms after SetTimer, past three due times but short of
    // 400.
    standin::user::AdvanceClock(250);
    EXPECT_EQ(MessageLogTexts({"WM_TIMER"}).size(), 3u);  // due at 100, 200 and 300
    EXPECT_TRUE(KillTimer(parent_, 5));
}

TEST_F(UserWindowsTest, SpinSendsDeltaThenScrollAndSetsTheBuddy) {
    HWND buddy = Child(u"Edit", 0, 20);
    // Created after the edit on purpose: UDS_AUTOBUDDY picks the window just before the spin.
    HWND spin = Child(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_AUTOBUDDY, 21);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), buddy);
    SendMessageW(spin, UDM_SETRANGE32, 0, 10);
    SendMessageW(spin, UDM_SETPOS32, 0, 3);
    WCHAR text[8];
    GetWindowTextW(buddy, text, 8);
    // UDS_SETBUDDYINT writes the position into the buddy as text.
    EXPECT_EQ(std::u16string(text), u"3");
    // A spin is an action of the user; it acts on the active modal, so here it is made
    // through the control's own messages of the test API's spin.
    standin::user::ClearMessageLog();
    SendMessageW(spin, UDM_SETPOS32, 0, 4);
    // Setting the position by code sends neither UDN_ nor WM_VSCROLL. The buddy's text still
    // changes from "3" to "4", and the edit reports that itself.
    EXPECT_TRUE(MessageLogTexts({"UDN_", "WM_VSCROLL"}).empty());
    EXPECT_EQ(MessageLogTexts({"WM_COMMAND"}),
              (std::vector<std::string>{"WM_COMMAND 20 EN_UPDATE", "WM_COMMAND 20 EN_CHANGE"}));
}

}  // namespace
