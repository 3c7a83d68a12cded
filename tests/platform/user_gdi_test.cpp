// GDI of the user-interface stand-in: pixels of fills, frames, mixes, blits, clipping,
// text and icons, and a picture written as PNG.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/base/winbase.h"
#include "platform/user/commctrl.h"
#include "platform/user/testing.h"
#include "user_templates.h"
#include "tests/test_folder.h"

namespace {

// The fixture gives each test a white 16 by 8 bitmap selected into a memory DC. Tests draw through
// memory_ and compare the result with Rows(). A test that makes GDI objects of its own must free
// them before it ends, as TearDown expects the count of live objects to be zero.
class UserGdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::user::ResetUser();
        memory_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(memory_, 16, 8);
        old_ = SelectObject(memory_, bitmap_);
        RECT all{0, 0, 16, 8};
        // Expected pictures count on this fill: pixels a test leaves alone read as '.' in Rows().
        FillRect(memory_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void TearDown() override {
        // The old bitmap goes back first, because GDI does not delete a bitmap that is still
        // selected into a DC. The count is taken after both deletions, so it sees leaks from the
        // test itself.
        SelectObject(memory_, old_);
        DeleteObject(bitmap_);
        DeleteDC(memory_);
        EXPECT_EQ(standin::user::LiveGdiObjects(), 0);
        standin::user::ResetUser();
    }
    // The bitmap's rows as '#' for black, '.' for white and '?' for anything else.
    std::string Rows() {
        std::string out;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const COLORREF c = GetPixel(memory_, x, y);
                // A stray colour becomes '?', which no expected picture contains, so a wrong shade
                // fails as surely as a wrong place.
                out += c == 0 ? '#' : c == 0xFFFFFF ? '.' : '?';
            }
            out += '\n';
        }
        return out;
    }
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_F(UserGdiTest, FillFrameLineAndFocusRectangle) {
    // Right and bottom are exclusive: this covers columns 1 to 3 and rows 1 to 2, six pixels.
    RECT fill{1, 1, 4, 3};
    FillRect(memory_, &fill, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT frame{6, 0, 11, 4};
    FrameRect(memory_, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    MoveToEx(memory_, 0, 6, nullptr);
    LineTo(memory_, 5, 6);  // the last point is not drawn
    // The dots fall where x + y is even: columns 12 and 14 in row 0, column 15 in row 1.
    RECT focus{12, 0, 16, 4};
    DrawFocusRect(memory_, &focus);
    EXPECT_EQ(Rows(),
              "......#####.#.#.\n"
              ".###..#...#....#\n"
              ".###..#...#.#...\n"
              "......#####..#.#\n"
              "................\n"
              "................\n"
              "#####...........\n"
              "................\n");
    DrawFocusRect(memory_, &focus);  // a second call takes it away
    // A row takes 17 characters with its newline, so offset 12 is row 0, columns 12 to 15, the top
    // edge of the focus rectangle.
    EXPECT_EQ(Rows().substr(12, 4), "....");
}

TEST_F(UserGdiTest, MixesBlitsAndClipping) {
    // R2_NOT inverts what is there, so a pixel drawn twice would turn white again. The first line
    // covers columns 0 to 3 and the second starts at column 4, which gives five black pixels with
    // no overlap.
    SetROP2(memory_, R2_NOT);
    MoveToEx(memory_, 0, 0, nullptr);
    LineTo(memory_, 4, 0);
    LineTo(memory_, 4, 1);  // lines leave out their last point
    SetROP2(memory_, R2_COPYPEN);
    // The clip leaves columns 0 to 2 of rows 2 and 3, so the fill of the whole bitmap below
    // blackens just 3 by 2 pixels.
    IntersectClipRect(memory_, 0, 2, 3, 4);
    RECT wide{0, 0, 16, 8};
    FillRect(memory_, &wide, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // A null region lifts the clip. With it still set, the two calls below would draw outside it
    // and change nothing.
    SelectClipRgn(memory_, nullptr);
    BitBlt(memory_, 8, 2, 3, 2, memory_, 0, 2, SRCCOPY);
    PatBlt(memory_, 12, 4, 2, 2, DSTINVERT);
    EXPECT_EQ(Rows(),
              "#####...........\n"
              "................\n"
              "###.....###.....\n"
              "###.....###.....\n"
              "............##..\n"
              "............##..\n"
              "................\n"
              "................\n");
}

TEST_F(UserGdiTest, TextLandsInsideItsRectangleWithoutGreys) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 60, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 60, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT box{2, 2, 58, 18};
    // DrawTextW takes '&' as a prefix that underlines the next character, so it is not drawn
    // itself. The length -1 means the text ends at its null.
    EXPECT_GT(DrawTextW(dc, u"設定&A", -1, &box, DT_LEFT | DT_SINGLELINE), 0);
    int black = 0, other = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            if (c == 0) {
                ++black;
                EXPECT_TRUE(x >= 2 && x < 58 && y >= 2 && y < 18) << x << "," << y;
            } else if (c != 0xFFFFFF) {
                ++other;
            }
        }
    // A blank bitmap would pass the position checks in the loop, so this makes sure that text was
    // drawn at all.
    EXPECT_GT(black, 20);
    EXPECT_EQ(other, 0);  // no antialiasing
    SIZE extent{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, u"設定", 2, &extent));
    EXPECT_GT(extent.cx, 10);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(UserGdiTest, IconsDrawTheirOpaquePixelsOnly) {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(user_templates::kIconId));
    ASSERT_NE(icon, nullptr);
    // Zero width and height without DI_DEFAULTSIZE mean the icon's own size.
    EXPECT_TRUE(DrawIconEx(memory_, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(memory_, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(memory_, 7, 7), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(memory_, 7, 0), RGB(255, 255, 255));  // transparent
    EXPECT_TRUE(DestroyIcon(icon));
}

// The owner-drawn item is painted solid black so that the picture can be probed for it. IDCANCEL
// ends the dialog, which lets DialogBoxParamW return. TRUE for WM_INITDIALOG leaves the first
// focus to the dialog manager.
INT_PTR OwnerDrawProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWITEM) {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
    return message == WM_INITDIALOG;
}

TEST_F(UserGdiTest, ADialogPictureIsWrittenAsPng) {
    const qel_test::TestFolder folder("qel-dialog");
    const std::string path = (folder / "dialog.png").string();
    standin::user::Picture picture;
    // The action must be set beforehand, because DialogBoxParamW does not return until the dialog
    // has ended. It captures picture and path by reference, and both outlive that call.
    standin::user::SetActions({[&] {
        picture = standin::user::TakePicture();
        EXPECT_TRUE(standin::user::WritePng(picture, path));
        standin::user::PressCancel();
    }});
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(user_templates::kDialogId), nullptr, OwnerDrawProc, 0);
    // 180 x 120 dialog units at the fixed base units of 6 x 12 pixels per 4 x 8 units.
    EXPECT_EQ(picture.width, 270);
    // Four horizontal units are 6 pixels and eight vertical units are 12, so 180 * 6 / 4 = 270 and
    // 120 * 12 / 8 = 180. By the same sum the combo box starts at pixel (15, 84) and the edit at
    // (15, 15), a few pixels before the points probed below.
    EXPECT_EQ(picture.height, 180);
    EXPECT_EQ(picture.At(0, 0), 0xC0C0C0u);  // the dialog's face
    // The owner-drawn combo box's field at (10, 56) units is painted by the dialog's WM_DRAWITEM.
    EXPECT_EQ(picture.At(20, 90), 0u);
    // The edit at (10, 10) units is white inside its sunken border.
    EXPECT_EQ(picture.At(20, 20), 0xFFFFFFu);
    std::ifstream file(path, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    // A PNG file starts with a byte outside ASCII, then these three letters. If the file could not
    // be read, the buffer stays zero and the comparison fails.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::remove(path.c_str());
}

}  // namespace
