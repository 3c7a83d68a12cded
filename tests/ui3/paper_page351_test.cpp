// The paper page in the NT 3.51 flavour of the settings code: its template has no output
// paper, zoom or guidance, its output list is hidden, its paper list holds only the sizes
// an output paper may have, and its sources name their units by role.
#include <string>

#include "tests/ui/status_fixture.h"
#include "ui/library.h"
#include "ui/paper_page.h"

namespace ui_test {
namespace {

class PaperPage351Test : public StatusTest {};

TEST_F(PaperPage351Test, TheTemplateTheListsAndTheUnits) {
    static_assert(flavour::kNt351);
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    WCHAR name[] = u"Poster 420 x 594";
    form.pName = name;
    form.Size = {420000, 594000};
    form.ImageableArea = {0, 0, 420000, 594000};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    PROPSHEETPAGEW sheetPage{};
    sheetPage.lParam = reinterpret_cast<LPARAM>(context);
    // A page is a child: a window of the test's own holds it.
    HWND holder = CreateWindowExW(0, u"Static", u"", WS_OVERLAPPED, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(holder, nullptr);
    HWND page = CreateDialogParamW(static_cast<HINSTANCE>(UiModule()), MAKEINTRESOURCEW(kPaperPageTemplate), holder,
                                   PaperPageProc, reinterpret_cast<LPARAM>(&sheetPage));
    ASSERT_NE(page, nullptr) << GetLastError();
    for (int id : {kOutputGroup, kOutputGiven, kZoomGiven, kZoomEdit, 7304, 7305})
        EXPECT_EQ(GetDlgItem(page, id), nullptr) << id;
    ASSERT_NE(GetDlgItem(page, kOutputList), nullptr);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, kOutputList)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kOutputList)));

    FillPaperSizeCombo(context, page);
    HWND sizes = GetDlgItem(page, kPaperSizeList);
    const LRESULT count = SendMessageW(sizes, CB_GETCOUNT, 0, 0);
    ASSERT_GT(count, 0);
    EXPECT_EQ(SendMessageW(sizes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)), CB_ERR);
    for (LRESULT i = 0; i < count; ++i) {
        const auto id = static_cast<uint16_t>(SendMessageW(sizes, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        for (DWORD f = 0; f < context->FormCount; ++f) {
            if (context->FormIds[f] != id) continue;
            EXPECT_GE(context->FormSizes[f].x, 1000);
            EXPECT_LE(context->FormSizes[f].x, 2970);
            EXPECT_GE(context->FormSizes[f].y, 1480);
            EXPECT_LE(context->FormSizes[f].y, 4200);
        }
    }
    DestroyWindow(page);
    DestroyWindow(holder);

    // The MP tray and the manual feed by role, whatever their place in the record.
    EXPECT_EQ(UnitOfSource(9001), static_cast<int>(kUnitMP));
    EXPECT_EQ(UnitOfSource(7001), static_cast<int>(kUnitManual));
    EXPECT_EQ(kUnitMP, 5u);
}

}  // namespace
}  // namespace ui_test
