// Property sheets and the common property sheet stand-in: the notifications and their
// order, refusals, the release of pages shown or not, and the callback reasons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/cpsui/compstui.h"
#include "platform/user/testing.h"
#include "user_templates.h"

namespace {

using standin::user::MessageLogTexts;

// Runs property sheets through scripted user actions and compares the recorded message log with
// the exact order expected. PropertySheetW and CommonPropertySheetUIW do not return while their
// sheet is open, so the actions are queued beforehand with SetActions and the last one has to
// close the sheet. PageProc answers for the pages and takes its refusals from two globals that the
// actions switch; the common-sheet tests steer SheetFunction through g_cb.
bool g_refuseLeave = false;
// While set, PageProc answers PSN_QUERYCANCEL with TRUE and the sheet stays open; g_refuseLeave
// does the same for PSN_KILLACTIVE.
bool g_refuseCancel = false;

INT_PTR PageProc(HWND page, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // WM_INITDIALOG brings the page's PROPSHEETPAGEW. For pages from MakePage the value kept
        // here is the template id, so page 201 later reads back 201.
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The sheet reads a notification's answer from this slot, not from the return value.
        // Clearing it first keeps an earlier refusal from answering the present notification.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
        // Posted rather than sent: it is handled once the sheet pumps messages again, which is why
        // the logs show 1127 after PSN_SETACTIVE.
        if (header->code == PSN_SETACTIVE) PostMessageW(page, 1127, 0, 0);
        if (header->code == PSN_KILLACTIVE && g_refuseLeave) SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
        if (header->code == PSN_QUERYCANCEL && g_refuseCancel) SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    return message == 1127;
}

// A nonzero answer to PSPCB_CREATE lets the page be created; zero would prevent it.
UINT PageCallback(HWND, UINT, PROPSHEETPAGEW*) { return 1; }

HPROPSHEETPAGE MakePage(int templateId, bool callback) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    // pfnCallback is filled in either way, but it takes effect only with PSP_USECALLBACK.
    page.dwFlags = PSP_HASHELP | (callback ? PSP_USECALLBACK : 0);
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(templateId);
    page.pfnDlgProc = PageProc;
    page.pfnCallback = PageCallback;
    page.lParam = templateId;
    return CreatePropertySheetPageW(&page);
}

class UserPropertySheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::user::ResetUser();
        standin::ResetFaults();
        g_refuseLeave = g_refuseCancel = false;
    }
    void TearDown() override {
        standin::user::ResetUser();
        standin::ResetFaults();
    }
    // Shows pages 201 to 203 and returns PropertySheetW's result: 1 after OK, 0 after Cancel. The
    // page handles belong to the sheet from then on, so nothing is destroyed here.
    INT_PTR Run(std::vector<std::function<void()>> actions, bool callbacks = true) {
        HPROPSHEETPAGE pages[] = {MakePage(201, callbacks), MakePage(202, callbacks), MakePage(203, callbacks)};
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        // PSH_PROPTITLE makes the caption more than pszCaption: "QEL" is shown as "QELのプロパティ".
        header.dwFlags = PSH_PROPTITLE;
        header.pszCaption = u"QEL";
        header.nPages = 3;
        header.phpage = pages;
        standin::user::SetActions(std::move(actions));
        return PropertySheetW(&header);
    }
    std::vector<std::string> Sheet() {
        return MessageLogTexts({"PSN_", "PSPCB_", "WM_INITDIALOG", "WM_DESTROY", "1127"});
    }
};

// Pages are made when first shown. Page 203 never is, so there are two WM_INITDIALOG, two
// PSN_APPLY and two WM_DESTROY, but three PSPCB_RELEASE, since an unshown page has to be released
// too. OK asks the active page alone with PSN_KILLACTIVE before applying.
TEST_F(UserPropertySheetTest, OkAppliesEveryPageMadeAndReleasesEveryPage) {
    std::u16string caption;
    const INT_PTR result = Run({
        [&] { caption = standin::user::ActiveModal().caption; },
        [] { EXPECT_TRUE(standin::user::ChoosePage(202)); },
        [] { EXPECT_TRUE(standin::user::PressOk()); },
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(caption, u"QELのプロパティ");
    EXPECT_EQ(Sheet(), (std::vector<std::string>{
                           "PSPCB_CREATE", "WM_INITDIALOG", "PSN_SETACTIVE", "1127",    // page 201 shown first
                           "PSN_KILLACTIVE", "PSPCB_CREATE", "WM_INITDIALOG", "PSN_SETACTIVE", "1127",  // 202
                           "PSN_KILLACTIVE", "PSN_APPLY", "PSN_APPLY",                   // 203 never made
                           "WM_DESTROY", "WM_DESTROY", "PSPCB_RELEASE", "PSPCB_RELEASE", "PSPCB_RELEASE"}));
    EXPECT_EQ(standin::user::LivePages(), 0);
    EXPECT_EQ(standin::user::LiveWindows(), 0);
}

// Only page 201 has been made, hence a single PSN_RESET. Cancel sends no PSN_KILLACTIVE.
TEST_F(UserPropertySheetTest, CancelQueriesTheActivePageAndResetsEveryPageMade) {
    EXPECT_EQ(Run({[] { EXPECT_TRUE(standin::user::PressCancel()); }}), 0);
    EXPECT_EQ(MessageLogTexts({"PSN_"}), (std::vector<std::string>{"PSN_SETACTIVE", "PSN_QUERYCANCEL", "PSN_RESET"}));
}

// The refused page change and the refused OK each leave one PSN_KILLACTIVE, with no PSN_SETACTIVE
// or PSN_APPLY after it; the refused Cancel leaves PSN_QUERYCANCEL without PSN_RESET. ChoosePage
// and the presses are still expected to return true.
TEST_F(UserPropertySheetTest, APageThatRefusesKeepsTheSheetAsItIs) {
    std::vector<std::string> afterRefusals;
    Run({
        [] { g_refuseLeave = true; },
        [] { EXPECT_TRUE(standin::user::ChoosePage(203)); },
        [] { EXPECT_TRUE(standin::user::PressOk()); },
        [] { g_refuseCancel = true; },
        [] { EXPECT_TRUE(standin::user::PressCancel()); },
        [&] {
            // Copied now, because the closing OK below adds notifications of its own.
            afterRefusals = MessageLogTexts({"PSN_"});
            EXPECT_EQ(standin::user::Pages()[0].current, true);
            // Without this the OK would be refused again and the sheet would stay open.
            g_refuseLeave = g_refuseCancel = false;
            EXPECT_TRUE(standin::user::PressOk());
        },
    });
    EXPECT_EQ(afterRefusals, (std::vector<std::string>{"PSN_SETACTIVE", "PSN_KILLACTIVE", "PSN_KILLACTIVE",
                                                       "PSN_QUERYCANCEL"}));
}

TEST_F(UserPropertySheetTest, SelectingTheCurrentPageByIdLeavesAndActivatesItAgain) {
    Run({
        [] {
            // Drops the PSN_SETACTIVE of the first showing, so that the log holds just what the
            // selection causes.
            standin::user::ClearMessageLog();
            HWND sheet = standin::user::ActiveModal().window;
            EXPECT_TRUE(SendMessageW(sheet, PSM_SETCURSELID, 0, 201));
            EXPECT_EQ(MessageLogTexts({"PSN_"}), (std::vector<std::string>{"PSN_KILLACTIVE", "PSN_SETACTIVE"}));
        },
        [] { standin::user::PressOk(); },
    });
}

TEST_F(UserPropertySheetTest, NotificationsComeFromTheSheetWindow) {
    Run({
        [] {
            HWND page = standin::user::CurrentPage();
            // A failed ASSERT leaves only this lambda. Cancel is a separate action, so it can
            // still close the sheet.
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(GetParent(page), standin::user::ActiveModal().window);
            EXPECT_EQ(GetWindowLongPtrW(page, DWLP_USER), 201);
            // The double negative holds when the sheet has an Apply button.
            EXPECT_FALSE(standin::user::SheetHasApply() == false);
            EXPECT_FALSE(standin::user::PressApply());  // nothing changed yet: Apply is disabled
            // Reports a change on the page, which enables Apply.
            PropSheet_Changed(standin::user::ActiveModal().window, page);
            standin::user::ClearMessageLog();
            EXPECT_TRUE(standin::user::PressApply());
            // Apply leaves the sheet open, so the page is activated again after PSN_APPLY.
            EXPECT_EQ(MessageLogTexts({"PSN_"}), (std::vector<std::string>{"PSN_KILLACTIVE", "PSN_APPLY", "PSN_SETACTIVE"}));
        },
        [] { standin::user::PressCancel(); },
    });
}

// ---- the common property sheet ---------------------------------------------------

struct Callbacks {
    // The reasons SheetFunction was called with, in order.
    std::vector<WORD> reasons;
    // What SheetFunction answers to INIT once its pages are added; a negative value refuses the
    // sheet.
    LONG initResult = 1;
    int pagesToAdd = 2;
    LRESULT lastResult = -5;
    // The header gets a pointer into this string, not a copy, so it has to outlive the call.
    std::u16string title = u"ﾌﾟﾘﾝﾀ";
};
Callbacks g_cb;

// Sets the result as the page is released, so SET_RESULT reaches SheetFunction after
// PSPCB_RELEASE. The info block in the page's lParam must still be valid then.
UINT ReleaseSetsResult(HWND, UINT message, PROPSHEETPAGEW* page) {
    if (message == PSPCB_RELEASE) {
        auto* info = reinterpret_cast<PROPSHEETUI_INFO*>(page->lParam);
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
    }
    return 1;
}

LONG SheetFunction(PROPSHEETUI_INFO* info, LPARAM lParam) {
    g_cb.reasons.push_back(info->Reason);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
        for (int i = 0; i < g_cb.pagesToAdd; ++i) {
            PROPSHEETPAGEW page{};
            page.dwSize = sizeof page;
            // One page with a callback gives one PSPCB_CREATE and one PSPCB_RELEASE in the log,
            // however many pages are added.
            page.dwFlags = i == 0 ? PSP_USECALLBACK : 0;
            page.hInstance = GetModuleHandleW(nullptr);
            page.pszTemplate = MAKEINTRESOURCEW(201 + i);
            page.pfnDlgProc = PageProc;
            page.pfnCallback = ReleaseSetsResult;
            page.lParam = reinterpret_cast<LPARAM>(info);
            HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
            // Zero means the page was not taken and is still ours to destroy. Pages added before
            // it already belong to the common sheet, which has to release them.
            if (info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(handle), 0) == 0) {
                DestroyPropertySheetPage(handle);
                return -1;
            }
        }
        return g_cb.initResult;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
        header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
        header->pTitle = g_cb.title.data();
        header->hInst = GetModuleHandleW(nullptr);
        header->IconID = user_templates::kIconId;
        return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
        g_cb.lastResult = reinterpret_cast<SETRESULT_INFO*>(lParam)->Result;
        info->Result = static_cast<ULONG_PTR>(g_cb.lastResult);
        return 1;
    default: return 1;
    }
}

// Two pages are added but only the first is shown, so the log holds one WM_INITDIALOG, one
// PSN_APPLY and one WM_DESTROY. NOAPPLYNOW in the header is what makes SheetHasApply false.
TEST_F(UserPropertySheetTest, CommonSheetCallsBackInOrderAndReportsTheResult) {
    g_cb = Callbacks{};
    std::u16string caption;
    bool apply = true;
    standin::user::SetActions({[&] {
                                   caption = standin::user::ActiveModal().caption;
                                   apply = standin::user::SheetHasApply();
                               },
                               [] { standin::user::PressOk(); }});
    DWORD result = 99;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, SheetFunction, 0, &result), CPSUI_OK);
    EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
    EXPECT_EQ(caption, u"ﾌﾟﾘﾝﾀのプロパティ");
    EXPECT_FALSE(apply);
    EXPECT_EQ(MessageLogTexts({"INIT", "GET_INFO_HEADER", "PSPCB_", "WM_INITDIALOG", "PSN_SETACTIVE", "1127",
                               "PSN_KILLACTIVE", "PSN_APPLY", "WM_DESTROY", "SET_RESULT", "DESTROY"}),
              (std::vector<std::string>{"INIT", "GET_INFO_HEADER", "PSPCB_CREATE", "WM_INITDIALOG", "PSN_SETACTIVE",
                                        "1127", "PSN_KILLACTIVE", "PSN_APPLY", "WM_DESTROY", "PSPCB_RELEASE",
                                        "SET_RESULT", "DESTROY"}));
    EXPECT_EQ(standin::user::LiveGdiObjects(), 0);
}

// With the second add failing, page 201 has already been handed over; LivePages must still come
// back to 0.
TEST_F(UserPropertySheetTest, CommonSheetWhoseStartIsRefusedReleasesItsPagesAndCancels) {
    struct Case {
        const char* name;
        LONG initResult;
        // Which add call fails, counted from 1.
        int failingAdd;  // 0: none
    };
    for (const Case& c : {Case{"refused", -1, 0}, Case{"first add fails", 1, 1}, Case{"second add fails", 1, 2}}) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case resets for itself, before its failure
        // is armed.
        standin::user::ResetUser();
        standin::ResetFaults();
        g_cb = Callbacks{};
        g_cb.initResult = c.initResult;
        if (c.failingAdd != 0) standin::FailAt(standin::Service::CpsuiAddPage, c.failingAdd);
        DWORD result = 99;
        EXPECT_EQ(CommonPropertySheetUIW(nullptr, SheetFunction, 0, &result), CPSUI_CANCEL);
        // A cancelled start leaves the caller's result as it was.
        EXPECT_EQ(result, 99u);
        // Only INIT (and SET_RESULT from a released page's callback): no header, no sheet, no DESTROY.
        ASSERT_FALSE(g_cb.reasons.empty());
        EXPECT_EQ(g_cb.reasons[0], PROPSHEETUI_REASON_INIT);
        for (WORD reason : g_cb.reasons)
            EXPECT_TRUE(reason == PROPSHEETUI_REASON_INIT || reason == PROPSHEETUI_REASON_SET_RESULT);
        EXPECT_EQ(standin::user::LivePages(), 0);
        EXPECT_EQ(standin::user::LiveWindows(), 0);
    }
}

}  // namespace
