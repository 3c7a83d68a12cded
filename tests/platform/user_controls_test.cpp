// The user-interface stand-in's up-down, number edit, combo and list boxes and owner-
// drawn buttons: their messages, notifications and documented edge cases, driven
// through a modal dialog as a person would and from code as the driver does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/winbase.h"
#include "platform/user/commctrl.h"
#include "platform/user/testing.h"
#include "resources/dialog_template.h"
#include "user_control_resources.h"

namespace {

// Builds one dialog holding all the controls under test, runs it modally and compares the
// notifications it receives with expected lists. Each test passes closures to Run, which queues
// them and opens the dialog; the closures then send messages or act as the user while the modal
// loop is running. ControlsProc turns what reaches the dialog into lines of text in g_seen, and
// Seen takes those lines away, so a test calls it once to drop the setup noise and again to read
// the result. Helpers such as Send, Text and Item look up the active modal dialog, so they belong
// inside a closure. Picture tests also read pixels and the log of drawn images.
constexpr int kNumberEdit = 10;  // ES_NUMBER, the buddy of kArrowSpin
constexpr int kArrowSpin = 11;   // UDS_ARROWKEYS, no wrap
constexpr int kPlainEdit = 12;
constexpr int kWrapSpin = 13;    // UDS_WRAP
constexpr int kSortedCombo = 20;
constexpr int kCombo = 21;
constexpr int kTabList = 30;     // LBS_NOTIFY | LBS_USETABSTOPS
constexpr int kColumnList = 31;  // LBS_MULTICOLUMN, no LBS_NOTIFY
constexpr int kOwnerButton = 40;
constexpr int kPushButton = 41;
constexpr int kPicture = 50;     // SS_BITMAP of a packed bitmap resource

constexpr DialogHeader kHeader{WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 200, 150, u"部品"};
// The order of rows matters. A spin with UDS_AUTOBUDDY takes the control created just before it as
// its buddy, so kNumberEdit must stand directly before kArrowSpin and kPlainEdit before kWrapSpin.
// A row put between them would send the numbers to another control. The spins give no position
// because UDS_ALIGNRIGHT places them at the buddy's right edge.
constexpr DialogControl kRows[] = {
    {kNumberEdit, kEditClass, ES_NUMBER | WS_BORDER | WS_TABSTOP, nullptr, 10, 10, 40, 12},
    {kArrowSpin, kUpDownClass, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS,
     nullptr, 0, 0, 10, 12},
    {kPlainEdit, kEditClass, WS_BORDER | WS_TABSTOP, nullptr, 60, 10, 40, 12},
    {kWrapSpin, kUpDownClass, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_WRAP | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS, nullptr, 0,
     0, 10, 12},
    {kSortedCombo, kComboBoxClass, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, nullptr, 10, 30, 80, 60},
    {kCombo, kComboBoxClass, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, nullptr, 100, 30, 80, 60},
    {kTabList, kListBoxClass, LBS_NOTIFY | LBS_USETABSTOPS | WS_BORDER | WS_TABSTOP, nullptr, 10, 50, 180, 40},
    {kColumnList, kListBoxClass, LBS_MULTICOLUMN | WS_BORDER | WS_TABSTOP, nullptr, 10, 95, 180, 40},
    {kOwnerButton, kButtonClass, BS_OWNERDRAW, nullptr, 10, 135, 30, 12},
    {kPushButton, kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, u"押す", 50, 135, 30, 12},
    {kPicture, kStaticClass, SS_BITMAP, nullptr, 100, 135, 10, 10, 0, 0, control_resources::kDib8Id},
    {IDCANCEL, kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, u"ｷｬﾝｾﾙ", 150, 135, 40, 12},
};
// Encoded at compile time into an object with static storage, so the pointer Run passes stays
// valid for as long as the dialog is open.
constexpr auto kTemplate = EncodeDialog<kHeader, kRows>();

// What the dialog procedure saw, one line per notification.
std::vector<std::string> g_seen;
bool g_vetoDelta = false;  // UDN_DELTAPOS answers TRUE: the change is refused
// A COLORREF keeps red in its low byte, so this is 0x0000FF as a number, while a picture's pixels
// keep red in the high byte and show it as 0xFF0000.
COLORREF g_ownerColour = RGB(255, 0, 0);

// Joins the names of the set bits with nothing between them: select and focus together would read
// "selectfocus". No known bit gives an empty string.
std::string Name(UINT action) {
    std::string out;
    if (action & ODA_DRAWENTIRE) out += "entire";
    if (action & ODA_SELECT) out += "select";
    if (action & ODA_FOCUS) out += "focus";
    return out;
}

// Each word brings its own leading space, so the result can be appended straight to the action's
// name: ODA_SELECT with ODS_SELECTED and ODS_FOCUS becomes "select selected focus".
std::string StateText(UINT state) {
    std::string out;
    if (state & ODS_SELECTED) out += " selected";
    if (state & ODS_FOCUS) out += " focus";
    if (state & ODS_DISABLED) out += " disabled";
    return out;
}

// Logs before it acts and returns TRUE for what it handles. The log order is therefore the order
// of arrival, including messages that arrive while another one is still being sent.
INT_PTR ControlsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // The low word is the maximum and the high word the minimum, so this is the range 1 to 99.
        SendDlgItemMessageW(dialog, kArrowSpin, UDM_SETRANGE, 0, MAKELPARAM(99, 1));
        // With UDS_SETBUDDYINT this also writes "1" into the buddy edit. The edit's own WM_COMMAND
        // messages from that are filtered out below.
        SendDlgItemMessageW(dialog, kArrowSpin, UDM_SETPOS, 0, MAKELPARAM(1, 0));
        SendDlgItemMessageW(dialog, kWrapSpin, UDM_SETRANGE, 0, MAKELPARAM(99, 1));
        SendDlgItemMessageW(dialog, kWrapSpin, UDM_SETPOS, 0, MAKELPARAM(1, 0));
        // Logs the result of each add, so a refusal during initialisation is visible too: normally
        // the indexes 0, 1 and 2, but -2 once the combo box is full.
        for (const char16_t* text : {u"一", u"二", u"三"})
            g_seen.push_back("init add " +
                             std::to_string(SendDlgItemMessageW(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))));
        return TRUE;
    case WM_NOTIFY: {
        // Every WM_NOTIFY structure starts with an NMHDR, so the code can be read first; only
        // UDN_DELTAPOS makes the wider cast to NMUPDOWN valid.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == UDN_DELTAPOS) {
            const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
            g_seen.push_back("delta " + std::to_string(header->idFrom) + " pos " + std::to_string(change->iPos) + " by " +
                             std::to_string(change->iDelta));
            // A dialog procedure's return value says only whether it handled the message. The
            // answer to the notification has to go through DWLP_MSGRESULT; without this line a
            // veto would never reach the spin control.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, g_vetoDelta ? TRUE : FALSE);
            return TRUE;
        }
        return FALSE;
    }
    case WM_VSCROLL:
        // lParam carries the spin's window handle, from which the id is recovered. In the expected
        // lines, code 4 is SB_THUMBPOSITION and code 8 is SB_ENDSCROLL.
        g_seen.push_back("vscroll " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(lParam))) + " code " +
                         std::to_string(LOWORD(wParam)) + " pos " + std::to_string(HIWORD(wParam)));
        return TRUE;
    case WM_COMMAND:
        // The edits' own changes and focus are not what these tests look at.
        if (LOWORD(wParam) == kNumberEdit || LOWORD(wParam) == kPlainEdit) return FALSE;
        // The cast to SHORT keeps negative codes readable: LBN_ERRSPACE is -2 and arrives as the
        // word 0xFFFE, which would otherwise be logged as 65534.
        g_seen.push_back("command " + std::to_string(LOWORD(wParam)) + " code " +
                         std::to_string(static_cast<SHORT>(HIWORD(wParam))));
        // Runs after the line is logged, so a cancelled dialog leaves "command 2 code 0" as its
        // last entry.
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        g_seen.push_back("draw " + std::to_string(item->CtlID) + " " + Name(item->itemAction) + StateText(item->itemState));
        // Blue while pressed, the owner colour otherwise, so a single pixel of a picture tells
        // which state was drawn.
        HBRUSH brush = CreateSolidBrush(item->itemState & ODS_SELECTED ? RGB(0, 0, 255) : g_ownerColour);
        FillRect(item->hDC, &item->rcItem, brush);
        // TearDown expects no live GDI objects, so each drawing must free the brush it made.
        DeleteObject(brush);
        return TRUE;
    }
    default: return FALSE;
    }
}

// Shared by all the tests here. Every test starts with an empty log and no veto, and fails at the
// end if it has leaked a window or a GDI object.
class UserControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::user::ResetUser();
        g_seen.clear();
        g_vetoDelta = false;
    }
    // The counts are read before the reset, so they speak of what the test itself left behind.
    void TearDown() override {
        EXPECT_EQ(standin::user::LiveWindows(), 0);
        EXPECT_EQ(standin::user::LiveGdiObjects(), 0);
        standin::user::ResetUser();
    }
    // Runs the dialog with the actions, each a step of the modal loop; the stand-in
    // cancels it after the last.
    void Run(std::vector<std::function<void()>> actions) {
        // The actions must be queued first, because the next call does not return until the dialog
        // has closed. That also makes it sound for closures to capture the test's locals by
        // reference.
        standin::user::SetActions(std::move(actions));
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), kTemplate.data(), nullptr, ControlsProc, 0);
    }
    static HWND Dialog() { return standin::user::ActiveModal().window; }
    static HWND Item(int id) { return GetDlgItem(Dialog(), id); }
    static LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendDlgItemMessageW(Dialog(), id, message, wParam, lParam);
    }
    // The buffer holds 63 units and the terminator; longer text would come back cut short.
    static std::u16string Text(int id) {
        WCHAR buffer[64] = {};
        GetDlgItemTextW(Dialog(), id, buffer, 64);
        return buffer;
    }
    static std::vector<std::u16string> Items(int id) { return standin::user::Control(id, Dialog()).items; }
    // A control's client rectangle in the pixels of the dialog's picture.
    static RECT InPicture(int id, RECT r) {
        // Moves a client rectangle by the distance from the dialog window's corner, frame and
        // caption included, to the control's client corner. With the window at (100, 50) and the
        // client origin at (120, 90), the shift is (20, 40).
        POINT origin{0, 0};
        ClientToScreen(Item(id), &origin);
        RECT window{};
        GetWindowRect(Dialog(), &window);
        OffsetRect(&r, origin.x - window.left, origin.y - window.top);
        return r;
    }
    // The notifications seen since the last call.
    static std::vector<std::string> Seen() {
        // Swapping with an empty vector both returns the lines and clears the log, which is why a
        // bare call to Seen() is enough to discard what came before.
        std::vector<std::string> out;
        out.swap(g_seen);
        return out;
    }
};

// ---- up-down controls ----------------------------------------------------------

TEST_F(UserControlsTest, SpinsStopAtTheEndsUnlessTheyWrap) {
    struct Case {
        const char* name;
        int spin;
        int range[2];  // the position shown first, the last
        int start;
        int steps;
        int position;
        std::u16string text;
        std::vector<std::string> seen;
    };
    // A step first asks with UDN_DELTAPOS, then sends code 4 only if the position moved, then code
    // 8. At 99 without wrapping, the question is still asked with "by 1", but the code 4 line is
    // missing and 99 stays. With wrapping, 99 by 1 becomes 1 and 1 by -1 becomes 99, both with all
    // three lines.
    const std::vector<Case> cases = {
        {"one up", kArrowSpin, {1, 99}, 5, 1, 6, u"6",
         {"delta 11 pos 5 by 1", "vscroll 11 code 4 pos 6", "vscroll 11 code 8 pos 6"}},
        {"up at the top stays", kArrowSpin, {1, 99}, 99, 1, 99, u"99", {"delta 11 pos 99 by 1", "vscroll 11 code 8 pos 99"}},
        {"down at the bottom stays", kArrowSpin, {1, 99}, 1, -1, 1, u"1",
         {"delta 11 pos 1 by -1", "vscroll 11 code 8 pos 1"}},
        {"up past the top wraps", kWrapSpin, {1, 99}, 99, 1, 1, u"1",
         {"delta 13 pos 99 by 1", "vscroll 13 code 4 pos 1", "vscroll 13 code 8 pos 1"}},
        {"down past the bottom wraps", kWrapSpin, {1, 99}, 1, -1, 99, u"99",
         {"delta 13 pos 1 by -1", "vscroll 13 code 4 pos 99", "vscroll 13 code 8 pos 99"}},
        // UDM_SETRANGE with the maximum below the minimum: the up arrow counts down.
        {"reversed range", kArrowSpin, {10, 0}, 5, 1, 4, u"4",
         {"delta 11 pos 5 by -1", "vscroll 11 code 4 pos 4", "vscroll 11 code 8 pos 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's dialog was closed by a cancel, which logged a command line after
        // that case had last called Seen().
        g_seen.clear();
        Run({[&] {
            // The words are swapped against the table: range[1] goes in the low word as the
            // maximum, range[0] in the high word as the minimum. For {10, 0} the maximum is 0 and
            // the minimum 10, so one step up from 5 gives 4.
            Send(c.spin, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(c.range[1]), static_cast<WORD>(c.range[0])));
            Send(c.spin, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(c.start), 0));
            Seen();
            // A failed ASSERT returns from the closure only; the dialog still runs on to its end
            // and the loop goes to the next case.
            ASSERT_TRUE(standin::user::Spin(c.spin, c.steps)) << standin::user::ActionError();
            EXPECT_EQ(Seen(), c.seen);
            EXPECT_EQ(LOWORD(Send(c.spin, UDM_GETPOS)), c.position);
            EXPECT_EQ(Text(c.spin == kArrowSpin ? kNumberEdit : kPlainEdit), c.text);
        }});
    }
}

// With the veto on, the question is the single line logged: neither WM_VSCROLL follows, not even
// the end code that a spin stopped at its limit still sends.
TEST_F(UserControlsTest, ARefusedDeltaLeavesThePosition) {
    Run({[&] {
        Send(kArrowSpin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
        Seen();
        g_vetoDelta = true;
        ASSERT_TRUE(standin::user::Spin(kArrowSpin, 1));
        EXPECT_EQ(Seen(), std::vector<std::string>{"delta 11 pos 5 by 1"});
        EXPECT_EQ(Text(kNumberEdit), u"5");
    }});
}

// UDM_GETPOS returns the position in the low word and an error flag in the high word. Text that is
// not wholly a number sets the flag and leaves the last good position in the low word: "4x" gives
// 5 with an error, not 4.
TEST_F(UserControlsTest, GetPosReadsTheBuddysText) {
    struct Case {
        const char16_t* text;
        int low;
        bool error;
    };
    const Case cases[] = {
        {u"42", 42, false}, {u"7", 7, false}, {u"abc", 5, true}, {u"", 5, true}, {u"4x", 5, true},
    };
    Run({[&] {
        for (const Case& c : cases) {
            // Narrows each unit to a char for the trace label, which is fine because the texts
            // here are plain ASCII.
            SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
            // Puts the position back to 5 before each text, so that the fallback of a failing case
            // does not depend on the case before it.
            Send(kArrowSpin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
            SetDlgItemTextW(Dialog(), kNumberEdit, c.text);  // text set by code is not filtered
            const LRESULT pos = Send(kArrowSpin, UDM_GETPOS);
            EXPECT_EQ(LOWORD(pos), c.low);
            EXPECT_EQ(HIWORD(pos) != 0, c.error);
        }
    }});
}

// Two presses up and one down take the number edit from 5 through 7 to 6. The other spin lacks
// UDS_ARROWKEYS, so the same key leaves its buddy at 5.
TEST_F(UserControlsTest, ArrowKeysOnTheBuddySpinOnlyWithArrowKeysStyle) {
    Run({[&] {
        Send(kArrowSpin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
        Send(kWrapSpin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
        ASSERT_TRUE(standin::user::Focus(kNumberEdit));
        ASSERT_TRUE(standin::user::PressKey(VK_UP));
        ASSERT_TRUE(standin::user::PressKey(VK_UP));
        ASSERT_TRUE(standin::user::PressKey(VK_DOWN));
        EXPECT_EQ(Text(kNumberEdit), u"6");
        ASSERT_TRUE(standin::user::Focus(kPlainEdit));
        ASSERT_TRUE(standin::user::PressKey(VK_UP));
        EXPECT_EQ(Text(kPlainEdit), u"5");
    }});
}

// ---- number edits and the dialog's numbers -------------------------------------

TEST_F(UserControlsTest, NumberEditDropsTypedNonDigitsAndTheLimitBindsTypingOnly) {
    Run({[&] {
        SetDlgItemTextW(Dialog(), kNumberEdit, u"");
        // Clears the recorded beeps, so that the count below covers this typing alone: one for "a"
        // and one for "-".
        standin::user::ClearRecords();
        ASSERT_TRUE(standin::user::TypeInto(kNumberEdit, u"1a2-3"));
        EXPECT_EQ(Text(kNumberEdit), u"123");
        EXPECT_EQ(standin::user::Beeps().size(), 2u);
        SetDlgItemTextW(Dialog(), kNumberEdit, u"x9");
        EXPECT_EQ(Text(kNumberEdit), u"x9");

        // Typing "12345" stops at "123", yet the six characters set by code below stay whole
        // although the limit is still 3.
        Send(kPlainEdit, EM_LIMITTEXT, 3);
        SetDlgItemTextW(Dialog(), kPlainEdit, u"");
        ASSERT_TRUE(standin::user::TypeInto(kPlainEdit, u"12345"));
        EXPECT_EQ(Text(kPlainEdit), u"123");
        SetDlgItemTextW(Dialog(), kPlainEdit, u"123456");
        EXPECT_EQ(Text(kPlainEdit), u"123456");
    }});
}

TEST_F(UserControlsTest, GetAndSetDlgItemInt) {
    struct Read {
        const char16_t* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    };
    // The cases sit on the edges of the two readings. 4294967295 is the largest UINT and one more
    // fails; 2147483648 is one past the largest signed value and fails when read as signed. A
    // failed read returns 0, so the translated flag is what tells it from a real zero.
    const Read reads[] = {
        {u"12", FALSE, 12, TRUE},          {u"", FALSE, 0, FALSE},           {u"x", FALSE, 0, FALSE},
        {u"-5", TRUE, static_cast<UINT>(-5), TRUE}, {u"-5", FALSE, 0, FALSE}, {u"4294967295", FALSE, 4294967295u, TRUE},
        {u"4294967296", FALSE, 0, FALSE},  {u"2147483648", TRUE, 0, FALSE},  {u"12a", FALSE, 0, FALSE},
    };
    Run({[&] {
        for (const Read& r : reads) {
            SCOPED_TRACE(std::string(r.text, r.text + std::char_traits<char16_t>::length(r.text)));
            SetDlgItemTextW(Dialog(), kPlainEdit, r.text);
            // Starts at 2, which is neither TRUE nor FALSE, so the comparison below fails if the
            // call leaves the flag unwritten.
            BOOL translated = 2;
            EXPECT_EQ(GetDlgItemInt(Dialog(), kPlainEdit, &translated, r.isSigned), r.value);
            EXPECT_EQ(translated, r.translated);
        }
        // The last argument decides how the bits are printed: -3 keeps its sign when signed, while
        // the all-ones value below is printed as 4294967295 when unsigned.
        SetDlgItemInt(Dialog(), kPlainEdit, static_cast<UINT>(-3), TRUE);
        EXPECT_EQ(Text(kPlainEdit), u"-3");
        SetDlgItemInt(Dialog(), kPlainEdit, 4294967295u, FALSE);
        EXPECT_EQ(Text(kPlainEdit), u"4294967295");
    }});
}

// ---- combo boxes ---------------------------------------------------------------

TEST_F(UserControlsTest, SortedComboCollatesCodeUnitsWithAsciiFoldedAndEqualsInArrivalOrder) {
    // The underscore shows which way letters are folded. It is 0x5F, below "a" at 0x61 but above
    // "A" at 0x41, so landing before "a" means folding to lower case. Equal strings go after those
    // already there: "B" lands at 1 behind "b", and "A" at 2 behind "_" and "a". Full-width "Ａ"
    // (U+FF21) comes before half-width "ｱ" (U+FF71) by code unit.
    Run({[&] {
        // Each string and the index CB_ADDSTRING gives it.
        const std::vector<std::pair<std::u16string, LRESULT>> adds = {
            {u"b", 0}, {u"B", 1}, {u"a", 0}, {u"_", 0}, {u"A", 2}, {u"ｱ", 5}, {u"1", 0}, {u"ab", 4}, {u"Ａ", 7},
        };
        for (const auto& [text, index] : adds)
            EXPECT_EQ(Send(kSortedCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())), index) << "add";
        EXPECT_EQ(Items(kSortedCombo),
                  (std::vector<std::u16string>{u"1", u"_", u"a", u"A", u"ab", u"b", u"B", u"Ａ", u"ｱ"}));
        // Insertion never sorts, even in a sorted combo box.
        EXPECT_EQ(Send(kSortedCombo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"zz")), 0);
        // Index -1 appends. Nine sorted strings and "zz" are already there, so the new one gets
        // index 10.
        EXPECT_EQ(Send(kSortedCombo, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"00")), 10);
        EXPECT_EQ(Items(kSortedCombo).front(), u"zz");
        EXPECT_EQ(Items(kSortedCombo).back(), u"00");
    }});
}

TEST_F(UserControlsTest, FindStringExactIgnoresCaseStartsAfterTheIndexAndWraps) {
    struct Case {
        UINT message;
        int after;
        const char16_t* text;
        LRESULT found;
    };
    // The list searched is A4, a4, B5, A4. A search starts one past the given index and ends at
    // that index itself: after 0 it finds "a4" at 1, after 1 it passes B5 and finds 3. The exact
    // message needs the whole string, so "A" fails, while CB_FINDSTRING takes a prefix and finds
    // "b" at 2.
    const Case cases[] = {
        {CB_FINDSTRINGEXACT, -1, u"a4", 0},  {CB_FINDSTRINGEXACT, 0, u"A4", 1},
        {CB_FINDSTRINGEXACT, 1, u"A4", 3},   {CB_FINDSTRINGEXACT, 3, u"A4", 0},  // wraps to the top
        {CB_FINDSTRINGEXACT, 2, u"B5", 2},   // only the start itself is left: found last
        {CB_FINDSTRINGEXACT, 10, u"A4", 0},  // past the end: from the top
        {CB_FINDSTRINGEXACT, -1, u"A", CB_ERR}, {CB_FINDSTRING, -1, u"b", 2}, {CB_FINDSTRING, 2, u"a", 3},
        {CB_FINDSTRING, -1, u"C", CB_ERR},
    };
    Run({[&] {
        Send(kCombo, CB_RESETCONTENT);
        for (const char16_t* text : {u"A4", u"a4", u"B5", u"A4 (JIS)"}) Send(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // Deletes "A4 (JIS)" and adds a plain "A4" in its place, so the searches run on a list
        // that has already been edited.
        Send(kCombo, CB_DELETESTRING, 3);
        Send(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.after));
            EXPECT_EQ(Send(kCombo, c.message, static_cast<WPARAM>(c.after), reinterpret_cast<LPARAM>(c.text)), c.found);
        }
        Send(kCombo, CB_RESETCONTENT);
        // An empty list has nothing to wrap to and must report CB_ERR.
        EXPECT_EQ(Send(kCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"A4")), CB_ERR);
    }});
}

// Valid indexes are 0 to 2, the strings added in WM_INITDIALOG; index 3 is one past the end and
// must fail in each message that is given it.
TEST_F(UserControlsTest, ComboTextsAndTopIndex) {
    Run({[&] {
        EXPECT_EQ(Seen(), (std::vector<std::string>{"init add 0", "init add 1", "init add 2"}));
        EXPECT_EQ(Send(kCombo, CB_GETLBTEXTLEN, 1), 1);
        WCHAR text[8] = {};
        // The message carries no buffer size, so the caller must provide room for the text and its
        // terminator. The result, 1, counts the text alone.
        EXPECT_EQ(Send(kCombo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text)), 1);
        EXPECT_EQ(std::u16string(text), u"三");
        EXPECT_EQ(Send(kCombo, CB_GETLBTEXTLEN, 3), CB_ERR);
        EXPECT_EQ(Send(kCombo, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(text)), CB_ERR);
        EXPECT_EQ(Send(kCombo, CB_SETTOPINDEX, 2), 0);
        EXPECT_EQ(Send(kCombo, CB_GETTOPINDEX), 2);
        EXPECT_EQ(standin::user::Control(kCombo, Dialog()).topIndex, 2);
        // A refused index must leave the old one in force, which the next line checks: still 2.
        EXPECT_EQ(Send(kCombo, CB_SETTOPINDEX, 3), CB_ERR);
        EXPECT_EQ(Send(kCombo, CB_GETTOPINDEX), 2);
        Send(kCombo, CB_SETITEMDATA, 1, 0x5A);
        // Items whose data was never set report 0.
        EXPECT_EQ(standin::user::Control(kCombo, Dialog()).itemData, (std::vector<ULONG_PTR>{0, 0x5A, 0}));
    }});
}

// ---- list boxes ----------------------------------------------------------------

TEST_F(UserControlsTest, ListInsertDeleteAndFind) {
    Run({[&] {
        for (const char16_t* text : {u"A4\t210", u"B5\t182", u"A3\t297"}) Send(kTabList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(Send(kTabList, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"a4\t0")), 1);
        EXPECT_EQ(Send(kTabList, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"a")), 0);
        EXPECT_EQ(Send(kTabList, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>(u"a")), 1);
        EXPECT_EQ(Send(kTabList, LB_FINDSTRING, 1, reinterpret_cast<LPARAM>(u"a")), 3);
        EXPECT_EQ(Send(kTabList, LB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(u"A4\t210")), 0);  // wraps
        EXPECT_EQ(Send(kTabList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"A4")), LB_ERR);
        // Returns the number of items left, 3, not an index. The last valid index is then 2, so
        // deleting item 3 fails.
        EXPECT_EQ(Send(kTabList, LB_DELETESTRING, 0), 3);
        EXPECT_EQ(Send(kTabList, LB_DELETESTRING, 3), LB_ERR);
        EXPECT_EQ(Items(kTabList), (std::vector<std::u16string>{u"a4\t0", u"B5\t182", u"A3\t297"}));
    }});
}

// Choosing in the list without LBS_NOTIFY moves its selection, as LB_GETCURSEL confirms, but logs
// nothing. The other list reports code 4, LBN_SETFOCUS, and then code 1, LBN_SELCHANGE.
TEST_F(UserControlsTest, OnlyANotifyingListTellsOfTheUsersChoice) {
    Run({[&] {
        Send(kTabList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"一"));
        Send(kTabList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"二"));
        Send(kColumnList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"一"));
        Send(kColumnList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"二"));
        Seen();
        ASSERT_TRUE(standin::user::ChooseItem(kColumnList, 1));
        ASSERT_TRUE(standin::user::ChooseItem(kTabList, 1));
        Send(kTabList, LB_SETCURSEL, 0);  // from code: no notification
        EXPECT_EQ(Seen(), (std::vector<std::string>{"command 30 code 4", "command 30 code 1"}));
        EXPECT_EQ(Send(kColumnList, LB_GETCURSEL), 1);
    }});
}

TEST_F(UserControlsTest, TabStopsNeedTheStyleAndRunForward) {
    struct Case {
        int list;
        std::vector<INT> stops;
        BOOL result;
    };
    // Stops must be positive and rising: {60, 20} and {0} are refused. An empty list is accepted
    // with a null pointer. The last case is a valid stop refused because that list lacks
    // LBS_USETABSTOPS.
    const Case cases[] = {
        {kTabList, {}, TRUE}, {kTabList, {40}, TRUE}, {kTabList, {20, 60, 90}, TRUE},
        {kTabList, {60, 20}, FALSE}, {kTabList, {0}, FALSE}, {kColumnList, {40}, FALSE},
    };
    Run({[&] {
        for (const Case& c : cases)
            EXPECT_EQ(Send(c.list, LB_SETTABSTOPS, c.stops.size(), c.stops.empty() ? 0 : reinterpret_cast<LPARAM>(c.stops.data())),
                      c.result)
                << c.stops.size();
    }});
}

// The first column of the picture, from the list's inside left, where a line has ink.
int FirstInk(const standin::user::Picture& picture, const RECT& line) {
    // Columns form the outer loop, so the first black pixel met is the leftmost one, whatever its
    // row. A line without black gives -1.
    for (int x = line.left; x < line.right; ++x)
        for (int y = line.top; y < line.bottom; ++y)
            if (picture.At(x, y) == 0x000000) return x - line.left;
    return -1;
}

// One stop repeats at its multiples: the first tab leads to 40 units or 60 pixels, the second to
// 80 units or 120 pixels.
TEST_F(UserControlsTest, TabsExpandToTheStopsInDialogUnitsWhenDrawn) {
    Run({[&] {
        const INT stop = 40;  // dialog units: 60 pixels at the stand-in's base units
        Send(kTabList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
        Send(kTabList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"B"));
        Send(kTabList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"\tB"));
        Send(kTabList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"\t\tB"));
        const standin::user::Picture picture = standin::user::TakePicture();
        RECT lines[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(Send(kTabList, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&lines[i])), 1);
            // LB_GETITEMRECT answers in the list's client coordinates, while the picture starts at
            // the dialog's corner.
            lines[i] = InPicture(kTabList, lines[i]);
        }
        // The untabbed "B" serves as the zero point: subtracting its column removes the text
        // margin and any blank at the letter's left, leaving the tab's width alone.
        const int plain = FirstInk(picture, lines[0]);
        ASSERT_GE(plain, 0);
        EXPECT_EQ(FirstInk(picture, lines[1]) - plain, 60);
        EXPECT_EQ(FirstInk(picture, lines[2]) - plain, 120);
    }});
}

TEST_F(UserControlsTest, MultiColumnListFillsColumnsDownThenAcross) {
    Run({[&] {
        for (int i = 0; i < 8; ++i) Send(kColumnList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
        Send(kColumnList, LB_SETCOLUMNWIDTH, 50);
        RECT inside{};
        GetClientRect(Item(kColumnList), &inside);
        // The items lie within 2 pixels of the client edge on each side, and both the line count
        // and the expected positions start from that inset.
        InflateRect(&inside, -2, -2);
        const int height = static_cast<int>(Send(kColumnList, LB_GETITEMHEIGHT));
        const int lines = (inside.bottom - inside.top) / height;
        ASSERT_GE(lines, 2);
        RECT r{};
        ASSERT_EQ(Send(kColumnList, LB_GETITEMRECT, lines + 1, reinterpret_cast<LPARAM>(&r)), 1);
        EXPECT_EQ(r.left, inside.left + 50);
        EXPECT_EQ(r.top, inside.top + height);
        EXPECT_EQ(r.right - r.left, 50);
        // Scrolling goes by whole columns.
        EXPECT_EQ(Send(kColumnList, LB_SETTOPINDEX, lines + 1), 0);
        // The request named the second item of a column, but the top becomes that column's first
        // item, so the column moves to the left edge.
        EXPECT_EQ(Send(kColumnList, LB_GETTOPINDEX), lines);
        ASSERT_EQ(Send(kColumnList, LB_GETITEMRECT, lines + 1, reinterpret_cast<LPARAM>(&r)), 1);
        EXPECT_EQ(r.left, inside.left);
        // Eight items end at index 7, so 8 is the first invalid one.
        EXPECT_EQ(Send(kColumnList, LB_GETITEMRECT, 8, reinterpret_cast<LPARAM>(&r)), LB_ERR);
    }});
}

TEST_F(UserControlsTest, AFullListRefusesWithErrSpaceAndTellsItsParent) {
    Run({[&] {
        ASSERT_TRUE(standin::user::SetListCapacity(Item(kTabList), 2));
        // The combo box already holds its three strings from WM_INITDIALOG, so this makes it full
        // at once.
        ASSERT_TRUE(standin::user::SetListCapacity(Item(kCombo), 3));
        Seen();
        EXPECT_EQ(Send(kTabList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"1")), 0);
        EXPECT_EQ(Send(kTabList, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"2")), 0);
        EXPECT_EQ(Send(kTabList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"3")), LB_ERRSPACE);
        EXPECT_EQ(Send(kTabList, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"4")), LB_ERRSPACE);
        EXPECT_EQ(Send(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"四")), CB_ERRSPACE);
        // The parent hears of each refusal: -2 is LBN_ERRSPACE and -1 is CBN_ERRSPACE. For the
        // combo box this differs from the message's own result, CB_ERRSPACE, which is -2.
        EXPECT_EQ(Seen(), (std::vector<std::string>{"command 30 code -2", "command 30 code -2", "command 21 code -1"}));
        EXPECT_EQ(Send(kTabList, LB_GETCOUNT), 2);
        EXPECT_EQ(Send(kCombo, CB_GETCOUNT), 3);
        // A capacity of -1 lifts the limit: the string refused before now gets index 2.
        ASSERT_TRUE(standin::user::SetListCapacity(Item(kTabList), -1));
        EXPECT_EQ(Send(kTabList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"3")), 2);
        EXPECT_FALSE(standin::user::SetListCapacity(Item(kPlainEdit), 1));
    }});
}

// The default has to be set before Run, since the lists are created when the dialog opens. The
// parent is told during the send, so "command 21 code -1" is logged before the "init add -2" that
// records the same call's result.
TEST_F(UserControlsTest, TheDefaultCapacityBindsListsMadeAfterIt) {
    standin::user::SetDefaultListCapacity(1);
    Run({[&] { EXPECT_EQ(Send(kCombo, CB_GETCOUNT), 1); }});
    EXPECT_EQ(g_seen, (std::vector<std::string>{"init add 0", "command 21 code -1", "init add -2", "command 21 code -1",
                                                "init add -2", "command 2 code 0"}));
}

// ---- owner-drawn buttons -------------------------------------------------------

TEST_F(UserControlsTest, OwnerDrawnButtonDrawsPressReleaseAndFocusAsTheyHappen) {
    Run({[&] {
        Seen();
        ASSERT_TRUE(standin::user::Click(kOwnerButton));
        ASSERT_TRUE(standin::user::Focus(kPushButton));
        EXPECT_EQ(Seen(), (std::vector<std::string>{"draw 40 focus focus", "draw 40 select selected focus",
                                                     "draw 40 select focus", "command 40 code 0", "draw 40 focus"}));
        // Invalidating alone logs nothing here; the whole drawing comes when the picture is taken.
        InvalidateRect(Item(kOwnerButton), nullptr, TRUE);
        const standin::user::Picture picture = standin::user::TakePicture();
        EXPECT_EQ(Seen(), std::vector<std::string>{"draw 40 entire"});
        // The driver's drawing is in the picture.
        const RECT r = InPicture(kOwnerButton, RECT{3, 3, 4, 4});
        EXPECT_EQ(picture.At(r.left, r.top), 0xFF0000u);
        SendMessageW(Item(kOwnerButton), BM_SETSTATE, TRUE, 0);
        SendMessageW(Item(kOwnerButton), BM_SETSTATE, TRUE, 0);  // no change, no drawing
        // Disabling draws nothing at once. The new state shows up in the next drawing, the release
        // that follows.
        EnableWindow(Item(kOwnerButton), FALSE);
        SendMessageW(Item(kOwnerButton), BM_SETSTATE, FALSE, 0);
        EXPECT_EQ(Seen(), (std::vector<std::string>{"draw 40 select selected", "draw 40 select disabled"}));
    }});
}

// ---- pictures of a dialog -----------------------------------------------------

TEST_F(UserControlsTest, APictureLogsTheBitmapOfItsStaticControl) {
    Run({[&] {
        // Clears images logged earlier, so the single entry expected below belongs to this
        // picture.
        standin::user::ClearDrawnImages();
        const standin::user::Picture picture = standin::user::TakePicture();
        const std::vector<standin::user::DrawnImage> drawn = standin::user::DrawnImages();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].kind, standin::user::DrawnImage::Kind::Bitmap);
        EXPECT_EQ(drawn[0].module, GetModuleHandleW(nullptr));
        EXPECT_EQ(drawn[0].resourceId, control_resources::kDib8Id);
        EXPECT_EQ(drawn[0].window, Item(kPicture));
        EXPECT_EQ(drawn[0].controlId, kPicture);
        // The rectangle is in the control's client coordinates and has the bitmap's own 3 by 2
        // pixels, not the size in the template.
        const RECT where{0, 0, 3, 2};
        EXPECT_TRUE(EqualRect(&drawn[0].rect, &where));
        // The bitmap's rows are stored bottom up: its top row is red, blue, blue.
        const RECT at = InPicture(kPicture, RECT{0, 0, 1, 1});
        EXPECT_EQ(picture.At(at.left, at.top), 0xFF0000u);
        EXPECT_EQ(picture.At(at.left + 1, at.top), 0x0000FFu);

        // A push button with BS_BITMAP draws its image in its middle.
        HBITMAP image = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(control_resources::kDib24TopDownId));
        // Adds the bit to the current style, so the button keeps its other style bits. The
        // template made it a text button, and the image set below is drawn only with BS_BITMAP.
        SetWindowLongW(Item(kPushButton), GWL_STYLE, GetWindowLongW(Item(kPushButton), GWL_STYLE) | BS_BITMAP);
        SendMessageW(Item(kPushButton), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
        standin::user::ClearDrawnImages();
        standin::user::TakePicture();
        RECT button{};
        GetClientRect(Item(kPushButton), &button);
        // Centres a 2 by 2 image, with halves rounded down: a client width of 45 gives (45 - 2) /
        // 2 = 21.
        const int x = (button.right - 2) / 2, y = (button.bottom - 2) / 2;
        const RECT middle{x, y, x + 2, y + 2};
        // The log holds the static control's bitmap as well, so the loop picks the button's entry.
        // The flag makes the test fail if there is none, since the rectangle check would then
        // never run.
        bool found = false;
        for (const standin::user::DrawnImage& d : standin::user::DrawnImages())
            if (d.controlId == kPushButton && d.resourceId == control_resources::kDib24TopDownId) {
                found = true;
                EXPECT_TRUE(EqualRect(&d.rect, &middle));
            }
        EXPECT_TRUE(found);
        // Takes the image off the button before it is deleted, so the button does not keep a dead
        // handle. The test loaded the bitmap and must delete it, or TearDown would count it as a
        // leak.
        SendMessageW(Item(kPushButton), BM_SETIMAGE, IMAGE_BITMAP, 0);
        DeleteObject(image);
    }});
}

}  // namespace
