// The table dialogs in the NT 3.51 flavour of the settings code: they answer the
// control-colour messages with a button-face brush of their own, made anew each time
// and released with the dialog.
#include "platform/user/testing.h"
#include "tests/ui/status_fixture.h"
#include "ui/table_dialogs.h"

namespace ui_test {
namespace {

namespace user = standin::user;

class TableDialogs351 : public StatusTest {};

TEST_F(TableDialogs351, ControlColoursGetTheButtonFace) {
    static_assert(flavour::kNt351);
    for (int templateId : {kTrueTypeSubstTemplate, kOutPaperTableTemplate}) {
        SCOPED_TRACE(templateId);
        UiContext* context = MakeContext(kPrinterSheet);
        ASSERT_NE(context, nullptr);
        long before = 0;
        INT_PTR first = 0, second = 0;
        COLORREF background = 0;
        user::SetActions({[&] {
                              const HWND dialog = user::ActiveModal().window;
                              before = user::LiveGdiObjects();
                              HDC dc = GetDC(dialog);
                              first = SendMessageW(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), 0);
                              second = SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, kSubstFaceLabel)));
                              background = GetBkColor(dc);
                              ReleaseDC(dialog, dc);
                              EXPECT_EQ(user::LiveGdiObjects(), before + 1);  // the first brush is gone
                          },
                          [] { user::PressCancel(); }});
        OpenTableDialogById(context, nullptr, templateId, false);
        EXPECT_NE(first, 0);
        EXPECT_NE(second, 0);
        EXPECT_EQ(background, GetSysColor(COLOR_BTNFACE));
        EXPECT_LE(user::LiveGdiObjects(), before);  // released with the dialog
        FreeContext();
    }
}

}  // namespace
}  // namespace ui_test
