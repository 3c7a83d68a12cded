// Bitmaps from packed device-independent bitmap resources, the log of pictures drawn,
// text alignment, text with tabs, class brushes and the display's fonts of the
// user-interface stand-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/winbase.h"
#include "platform/user/commctrl.h"
#include "platform/user/testing.h"
#include "tests/test_folder.h"
#include "user_control_resources.h"
#include "user_templates.h"

namespace {

using namespace control_resources;

// Messages go straight to the default procedure, including WM_ERASEBKGND, so the window's
// background comes from its class brush.
LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

class UserImagesFontsTest : public ::testing::Test {
protected:
    void SetUp() override { standin::user::ResetUser(); }
    void TearDown() override {
        // The window goes before its class, since a class cannot be unregistered while a window of
        // it exists.
        if (window_ != nullptr) DestroyWindow(window_);
        // This also runs after tests that registered no class; the result is ignored for that
        // reason.
        UnregisterClassW(u"QelImageTest", GetModuleHandleW(nullptr));
        EXPECT_EQ(standin::user::LiveGdiObjects(), 0);
        standin::user::ResetUser();
    }
    // This registers the class under a fixed name and keeps the window in window_, so it serves
    // for one call per test: a second would meet the class already registered and overwrite the
    // handle. A popup without a border has a client area of the full 64 by 32 pixels.
    HWND MakeWindow(HBRUSH background) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = background;
        wc.lpszClassName = u"QelImageTest";
        EXPECT_NE(RegisterClassW(&wc), 0);
        window_ = CreateWindowExW(0, u"QelImageTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 64, 32, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        return window_;
    }
    HWND window_ = nullptr;
};

// ---- bitmaps -------------------------------------------------------------------

TEST_F(UserImagesFontsTest, LoadBitmapReadsPackedBitmapsAndRefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        int id;
        int width, height;
        std::vector<COLORREF> pixels;  // rows top down; empty: no bitmap
    };
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
    // Refused resources give a null handle, but an index past the colour table still loads and
    // reads as black. The 9-pixel row at 1 bit needs two bytes, which the format pads to four.
    // Rows are listed top down even where the resource stores them bottom up.
    const std::vector<Case> cases = {
        {"8 bits, bottom up", kDib8Id, 3, 2, {red, blue, blue, blue, red, red}},
        {"24 bits, top down", kDib24TopDownId, 2, 2, {red, green, blue, white}},
        {"1 bit, padded row", kDib1Id, 9, 1, {white, 0, white, 0, white, 0, white, 0, white}},
        {"4 bits, full table", kDib4Id, 2, 1, {blue, green}},
        {"32 bits, long header", kDib32V5Id, 1, 1, {green}},
        {"index past the table", kDibPastTableId, 1, 1, {0}},
        {"one byte short", kDibShortId, 0, 0, {}},
        {"run-length coded", kDibRleId, 0, 0, {}},
        {"16 bits", kDib16Id, 0, 0, {}},
        {"core header", kDibCoreId, 0, 0, {}},
        {"no such resource", 59, 0, 0, {}},
    };
    HDC memory = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.id));
        if (c.pixels.empty()) {
            EXPECT_EQ(bitmap, nullptr);
            continue;
        }
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        // On success GetObjectW returns the number of bytes it wrote.
        ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        // A buffer one byte too small for a BITMAP is refused with 0 rather than filled in part.
        EXPECT_EQ(GetObjectW(bitmap, sizeof info - 1, &info), 0);
        // GetPixel reads through a DC, so the bitmap is selected for the loop and taken out again
        // before it is deleted.
        HGDIOBJ old = SelectObject(memory, bitmap);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) pixels.push_back(GetPixel(memory, x, y));
        EXPECT_EQ(pixels, c.pixels);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
}

TEST_F(UserImagesFontsTest, IconsInTheDocumentedLayoutDrawThroughTheirMask) {
    struct Case {
        const char* name;
        int id;
        std::vector<COLORREF> pixels;  // drawn on white, rows top down; empty: no icon
    };
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
    // White in these lists is also the background colour, so a white pixel can be one that the
    // icon left untouched.
    const std::vector<Case> cases = {
        {"image", kIconImageId, {red, white, blue, white}},
        {"group naming its 32 x 32 image", kIconGroupId, {red, white, blue, white}},
        {"32 bits with alpha", kIconAlphaId, {red, white}},
        {"group naming no image there is", kIconGroupMissingId, {}},
        {"group cut short", kIconGroupShortId, {}},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    // The bitmap is 2 by 2, so whatever an icon draws beyond its top left corner is cut off and
    // not compared.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.id));
        if (c.pixels.empty()) {
            EXPECT_EQ(icon, nullptr);
            continue;
        }
        ASSERT_NE(icon, nullptr);
        RECT all{0, 0, 2, 2};
        // The same bitmap serves all cases, and without a fresh fill the pixels of the previous
        // icon would show through the transparent ones.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ASSERT_TRUE(DrawIcon(dc, 0, 0, icon));
        std::vector<COLORREF> pixels;
        // Two columns are read per row: four expected pixels mean two rows, two pixels mean one.
        for (int y = 0; y < static_cast<int>(c.pixels.size()) / 2; ++y)
            for (int x = 0; x < 2; ++x) pixels.push_back(GetPixel(dc, x, y));
        EXPECT_EQ(pixels, c.pixels);
        // The last log entry belongs to the DrawIcon above. Its id is the one passed to LoadIconW,
        // even when that named a group.
        EXPECT_EQ(standin::user::DrawnImages().back().resourceId, c.id);
        EXPECT_TRUE(DestroyIcon(icon));  // a shared icon: nothing is freed
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(UserImagesFontsTest, DrawingLogNamesTheResourceAndWhere) {
    HWND window = MakeWindow(GetSysColorBrush(COLOR_BTNFACE));
    const HMODULE self = GetModuleHandleW(nullptr);
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = LoadBitmapW(self, MAKEINTRESOURCEW(kDib8Id));
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Size is added to the position for the log: 10 + 3 and 4 + 2 give {10, 4, 13, 6}.
    BitBlt(dc, 10, 4, 3, 2, memory, 0, 0, SRCCOPY);
    // A negative width mirrors the picture to the left of x. The log holds the rectangle in order:
    // 20 - 6 = 14 becomes the left edge and 20 the right.
    StretchBlt(dc, 20, 8, -6, 4, memory, 0, 0, 3, 2, SRCCOPY);
    PatBlt(dc, 0, 0, 4, 4, BLACKNESS);  // no source: nothing to log
    // This bitmap comes from no resource. Copying a resource's bitmap into it is logged, with a
    // null window, but copying from it to the window is not, although it then holds the same
    // pixels.
    HBITMAP scratch = CreateCompatibleBitmap(dc, 4, 4);
    HDC other = CreateCompatibleDC(dc);
    HGDIOBJ oldOther = SelectObject(other, scratch);
    BitBlt(other, 1, 1, 3, 2, memory, 0, 0, SRCCOPY);  // into a memory DC
    BitBlt(dc, 0, 0, 4, 4, other, 0, 0, SRCCOPY);      // a bitmap made by code: not logged
    // The log keeps device coordinates, so the origin shows in it: the 8 by 8 icon drawn at (30,
    // 2) is logged from (35, 7) to (43, 15).
    SetViewportOrgEx(dc, 5, 5, nullptr);
    DrawIcon(dc, 30, 2, LoadIconW(self, MAKEINTRESOURCEW(user_templates::kIconId)));
    // System icons have no module, so the entry carries a null module and the number of IDI_HAND.
    // Drawn at (0, 0) with the shifted origin, its 32 by 32 pixels end at 37.
    DrawIcon(dc, 0, 0, LoadIconW(nullptr, IDI_HAND));
    SetViewportOrgEx(dc, 0, 0, nullptr);

    using Kind = standin::user::DrawnImage::Kind;
    struct Expected {
        Kind kind;
        HMODULE module;
        int id;
        bool inWindow;
        RECT rect;
    };
    // The entries stand in the order of the calls. The PatBlt and the blit from the scratch bitmap
    // have none.
    const Expected expected[] = {
        {Kind::Bitmap, self, kDib8Id, true, {10, 4, 13, 6}},
        {Kind::Bitmap, self, kDib8Id, true, {14, 8, 20, 12}},
        {Kind::Bitmap, self, kDib8Id, false, {1, 1, 4, 3}},
        {Kind::Icon, self, user_templates::kIconId, true, {35, 7, 43, 15}},
        {Kind::Icon, nullptr, 32513, true, {5, 5, 37, 37}},
    };
    const std::vector<standin::user::DrawnImage> drawn = standin::user::DrawnImages();
    // The loop indexes both lists by the same number, so a different count must stop the test
    // here.
    ASSERT_EQ(drawn.size(), std::size(expected));
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[i].kind, expected[i].kind);
        EXPECT_EQ(drawn[i].module, expected[i].module);
        EXPECT_EQ(drawn[i].resourceId, expected[i].id);
        EXPECT_EQ(drawn[i].window, expected[i].inWindow ? window : nullptr);
        EXPECT_TRUE(EqualRect(&drawn[i].rect, &expected[i].rect))
            << drawn[i].rect.left << ',' << drawn[i].rect.top << ',' << drawn[i].rect.right << ',' << drawn[i].rect.bottom;
    }
    standin::user::ClearDrawnImages();
    EXPECT_TRUE(standin::user::DrawnImages().empty());

    // Each bitmap leaves its DC before it is deleted. The window's DC came from GetDC and goes
    // back with ReleaseDC; the two compatible ones are deleted.
    SelectObject(other, oldOther);
    DeleteDC(other);
    DeleteObject(scratch);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
}

TEST_F(UserImagesFontsTest, EraseBackgroundUsesTheClassBrush) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HWND window = MakeWindow(red);
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HBRBACKGROUND), reinterpret_cast<ULONG_PTR>(red));
    // A picture's pixel is 0xRRGGBB, while a COLORREF has red in its low byte: RGB(255, 0, 0) is
    // 0x0000FF as a COLORREF but reads 0xFF0000 here.
    EXPECT_EQ(standin::user::TakePicture(window).At(5, 5), 0xFF0000u);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // The call returns the value it replaces, here the red brush.
    EXPECT_EQ(SetClassLongPtrW(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(blue)), reinterpret_cast<ULONG_PTR>(red));
    // Nothing invalidates the window in between, so the picture must be painted with the brush the
    // class has now.
    EXPECT_EQ(standin::user::TakePicture(window).At(5, 5), 0x0000FFu);
    // A system colour index + 1 stands for that colour's brush.
    SetClassLongPtrW(window, GCLP_HBRBACKGROUND, COLOR_WINDOW + 1);
    EXPECT_EQ(standin::user::TakePicture(window).At(5, 5), GetSysColor(COLOR_WINDOW) == 0xFFFFFF ? 0xFFFFFFu : 0u);
    // Without a window there is no class to ask, and the result is 0.
    EXPECT_EQ(GetClassLongPtrW(nullptr, GCLP_HBRBACKGROUND), 0u);
    DestroyWindow(window);
    // TearDown destroys window_ unless it is null, so the handle is cleared once the window is
    // gone.
    window_ = nullptr;
    DeleteObject(red);
    DeleteObject(blue);
}

// ---- text ----------------------------------------------------------------------

// The box of black pixels in the memory DC's bitmap; left -1 when there are none.
RECT Ink(HDC dc, int width, int height) {
    // -1 stands for not yet set and is what a blank bitmap returns.
    RECT box{-1, -1, -1, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (GetPixel(dc, x, y) == 0) {
                // Rows are scanned from the top, so the first black pixel fixes top and the last
                // one bottom, while left and right may widen on any row. Right and bottom are
                // exclusive: black at (12, 5) and (10, 7) gives {10, 5, 13, 8}.
                if (box.left < 0 || x < box.left) box.left = x;
                if (box.top < 0) box.top = y;
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = y + 1;
            }
    return box;
}

TEST_F(UserImagesFontsTest, TextAlignmentPlacesTheReferencePoint) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 80, 40);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SIZE extent{};
    GetTextExtentPoint32W(dc, u"Hg", 2, &extent);
    TEXTMETRICW m{};
    GetTextMetricsW(dc, &m);
    const RECT all{0, 0, 80, 40};
    // Each call starts from a white bitmap, so the box returned belongs to that one text and not
    // to an earlier one.
    const auto draw = [&](UINT align, int x, int y) {
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextAlign(dc, align);
        TextOutW(dc, x, y, u"Hg", 2);
        return Ink(dc, 80, 40);
    };
    const RECT reference = draw(TA_LEFT | TA_TOP, 10, 5);
    // With no ink at all the boxes would be equal at -1 and the comparisons below would prove
    // nothing.
    ASSERT_GE(reference.left, 0);
    struct Case {
        const char* name;
        UINT align;
        int x, y;
    };
    // The point moves by just what the alignment takes back, so the ink must land where the
    // reference did. With an extent 15 wide, the right case draws at x = 25 and the centre case at
    // 10 + 7 = 17, the half being rounded down.
    const Case cases[] = {
        {"right", TA_RIGHT | TA_TOP, 10 + static_cast<int>(extent.cx), 5},
        {"centre", TA_CENTER | TA_TOP, 10 + static_cast<int>(extent.cx) / 2, 5},
        {"bottom", TA_LEFT | TA_BOTTOM, 10, 5 + static_cast<int>(extent.cy)},
        {"baseline", TA_LEFT | TA_BASELINE, 10, 5 + static_cast<int>(m.tmAscent)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT r = draw(c.align, c.x, c.y);
        EXPECT_TRUE(EqualRect(&r, &reference)) << r.left << ',' << r.top;
    }
    // TA_UPDATECP draws at the current position and moves it past the text.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    MoveToEx(dc, 10, 5, nullptr);
    // TA_LEFT and TA_TOP are zero, so this flag alone keeps the reference's alignment.
    SetTextAlign(dc, TA_UPDATECP);
    // The coordinates (70, 30) are ignored in this mode. Were they used, the ink would not match
    // the reference.
    TextOutW(dc, 70, 30, u"Hg", 2);
    const RECT moved = Ink(dc, 80, 40);
    EXPECT_TRUE(EqualRect(&moved, &reference));
    POINT position{};
    // MoveToEx hands back the position it replaces, which shows how far the text has moved it.
    MoveToEx(dc, 0, 0, &position);
    EXPECT_EQ(position.x, 10 + extent.cx);

    // The setters return the former value: here the flag set above, and below the TRANSPARENT from
    // the start of the test and the default black text colour.
    EXPECT_EQ(SetTextAlign(dc, TA_RIGHT), TA_UPDATECP);
    EXPECT_EQ(GetTextAlign(dc), TA_RIGHT);
    // A null DC is reported as GDI_ERROR, since 0 is a valid alignment.
    EXPECT_EQ(SetTextAlign(nullptr, TA_LEFT), GDI_ERROR);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), 0u);
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR);
    // 9 is no stretch mode, and 0 reports the refusal.
    EXPECT_EQ(SetStretchBltMode(dc, 9), 0);
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(UserImagesFontsTest, TabbedExtentsFollowTheStops) {
    HDC dc = CreateCompatibleDC(nullptr);
    // Measuring needs a font but no pixels, so no bitmap is selected into this DC.
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE b{}, space{};
    GetTextExtentPoint32W(dc, u"B", 1, &b);
    GetTextExtentPoint32W(dc, u" ", 1, &space);
    TEXTMETRICW m{};
    GetTextMetricsW(dc, &m);
    // A single stop repeats at its multiples: one tab reaches 50, two reach 100.
    const INT one[] = {50};
    // Several stops are positions from the start of the text, not distances: two tabs reach 70,
    // not 30 + 70.
    const INT three[] = {30, 70, 90};
    struct Case {
        const char16_t* text;
        int stops;
        const INT* positions;
        LONG width;
    };
    // With no stops given, a tab is eight average character widths. In the case of four tabs,
    // three reach 90 and the fourth adds the width of a space.
    const Case cases[] = {
        {u"\tB", 1, one, 50 + b.cx},
        {u"\t\tB", 1, one, 100 + b.cx},
        {u"\tB", 0, nullptr, 8 * m.tmAveCharWidth + b.cx},
        {u"\t\tB", 3, three, 70 + b.cx},
        {u"\t\t\t\tB", 3, three, 90 + space.cx + b.cx},  // past the last stop: a space
        {u"B", 3, three, b.cx},
    };
    for (const Case& c : cases) {
        const DWORD extent = GetTabbedTextExtentW(dc, c.text, static_cast<int>(std::char_traits<char16_t>::length(c.text)),
                                                  c.stops, c.positions);
        // The result packs the width into the low word and the height into the high one.
        EXPECT_EQ(LOWORD(extent), c.width) << c.stops;
        EXPECT_EQ(HIWORD(extent), m.tmHeight);
    }
    // Empty text gives 0 for the whole result, so its height is 0 too and not that of a line.
    EXPECT_EQ(GetTabbedTextExtentW(dc, u"", 0, 0, nullptr), 0u);
    DeleteDC(dc);
}

// ---- the display's fonts -------------------------------------------------------

struct Enumerated {
    // These are copies, so the entries stay usable after the callback has returned.
    std::u16string face, fullName;
    DWORD type;
    int pitch;
    int charSet;
    // The whole byte is kept, because the tests look at its separate TMPF bits.
    BYTE tmPitchAndFamily;
};

// EnumFontsW passes data through untouched, and it carries the vector to fill. ENUMLOGFONTW begins
// with a LOGFONTW, so the cast reaches the full name that follows it.
int Collect(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM data) {
    const auto* full = reinterpret_cast<const ENUMLOGFONTW*>(font);
    auto* out = reinterpret_cast<std::vector<Enumerated>*>(data);
    // The low two bits hold the pitch and the higher ones the font family, so the mask makes the
    // value comparable with FIXED_PITCH and VARIABLE_PITCH.
    out->push_back({font->lfFaceName, full->elfFullName, type, font->lfPitchAndFamily & 3, font->lfCharSet,
                    metrics->tmPitchAndFamily});
    // Returning 0 at the hundredth font stops a runaway enumeration. EnumFontsW would then return
    // 0 too, and the tests that expect 1 would fail.
    return out->size() < 100 ? 1 : 0;
}

// The match is on the exact face, and the first one wins. The pointer leads into the vector, so it
// holds only while the vector is unchanged; it is null when the face is absent.
const Enumerated* Find(const std::vector<Enumerated>& fonts, const std::u16string& face) {
    for (const Enumerated& f : fonts)
        if (f.face == face) return &f;
    return nullptr;
}

TEST_F(UserImagesFontsTest, DefaultFontsAreTheFontMapWithTheCallersTables) {
    std::vector<Enumerated> fonts;
    // With no face given, all fonts are listed, and the result is what the callback returned last.
    EXPECT_EQ(EnumFontsW(nullptr, nullptr, Collect, reinterpret_cast<LPARAM>(&fonts)), 1);
    struct Case {
        std::u16string face;
        DWORD type;
        int pitch;
        int charSet;
    };
    const Case cases[] = {
        {u"ＭＳ 明朝", TRUETYPE_FONTTYPE, FIXED_PITCH, SHIFTJIS_CHARSET},
        {u"ＭＳ Ｐ明朝", TRUETYPE_FONTTYPE, VARIABLE_PITCH, SHIFTJIS_CHARSET},
        {u"Arial", TRUETYPE_FONTTYPE, VARIABLE_PITCH, ANSI_CHARSET},
        {u"Courier New", TRUETYPE_FONTTYPE, FIXED_PITCH, ANSI_CHARSET},
        {u"テスト明朝", TRUETYPE_FONTTYPE, FIXED_PITCH, SHIFTJIS_CHARSET},  // RCDATA 2000 only
        {u"TH 明朝", 0, FIXED_PITCH, SHIFTJIS_CHARSET},                     // RCDATA 2001: a vector font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face.begin(), c.face.end()));
        const Enumerated* f = Find(fonts, c.face);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type, c.type);
        EXPECT_EQ(f->pitch, c.pitch);
        EXPECT_EQ(f->charSet, c.charSet);
        // The text metric's bit is set for a variable pitch.
        EXPECT_EQ((f->tmPitchAndFamily & TMPF_FIXED_PITCH) != 0, c.pitch == VARIABLE_PITCH);
        EXPECT_EQ((f->tmPitchAndFamily & TMPF_TRUETYPE) != 0, c.type == TRUETYPE_FONTTYPE);
    }
    EXPECT_EQ(Find(fonts, u"ＸＸ"), nullptr);  // the unterminated key of RCDATA 2001
    size_t named = 0;
    // Find stops at the first match and could not show a duplicate, so the entries of that name
    // are counted.
    for (const Enumerated& f : fonts) named += f.face == u"TH 明朝";
    EXPECT_EQ(named, 1u);  // the table's vector font replaces the map's face of that name
}

TEST_F(UserImagesFontsTest, ASetTableIsEnumeratedInOrderAndByFace) {
    // The table stays in force until ResetDisplayFonts at the end of this test.
    standin::user::SetDisplayFonts({
        {u"ＭＳ 明朝", u"ＭＳ 明朝 標準", TRUETYPE_FONTTYPE, FIXED_PITCH, SHIFTJIS_CHARSET},
        {u"OCR-B", u"OCR-B", TRUETYPE_FONTTYPE, FIXED_PITCH, OEM_CHARSET},
        {u"Roman", u"Roman", 0, VARIABLE_PITCH, OEM_CHARSET},
    });
    std::vector<Enumerated> fonts;
    EXPECT_EQ(EnumFontsW(nullptr, nullptr, Collect, reinterpret_cast<LPARAM>(&fonts)), 1);
    // The checks below index up to 2, so a shorter list must stop the test first.
    ASSERT_EQ(fonts.size(), 3u);
    EXPECT_EQ(fonts[0].fullName, u"ＭＳ 明朝 標準");
    EXPECT_EQ(fonts[1].charSet, OEM_CHARSET);
    EXPECT_EQ(fonts[2].type, 0u);
    EXPECT_EQ(fonts[2].pitch, VARIABLE_PITCH);
    // Type 0 has neither the TrueType nor the raster flag, which makes it a vector font, and the
    // text metric has to say so as well.
    EXPECT_NE(fonts[2].tmPitchAndFamily & TMPF_VECTOR, 0);

    fonts.clear();
    EnumFontsW(nullptr, u"OCR-B", Collect, reinterpret_cast<LPARAM>(&fonts));
    ASSERT_EQ(fonts.size(), 1u);
    fonts.clear();
    // An unknown face is no error: the callback is not called and the result is still 1.
    EXPECT_EQ(EnumFontsW(nullptr, u"なし", Collect, reinterpret_cast<LPARAM>(&fonts)), 1);
    EXPECT_TRUE(fonts.empty());
    // A callback's zero ends the enumeration and is its result.
    int calls = 0;
    // A lambda without captures converts to the plain callback type, so the counter travels
    // through the LPARAM. The table has three fonts, but the first call's 0 leaves the count at 1.
    EXPECT_EQ(EnumFontsW(nullptr, nullptr,
                         [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
                             ++*reinterpret_cast<int*>(data);
                             return 0;
                         },
                         reinterpret_cast<LPARAM>(&calls)),
              0);
    EXPECT_EQ(calls, 1);
    // Without a callback the result is 0.
    EXPECT_EQ(EnumFontsW(nullptr, nullptr, nullptr, 0), 0);
    standin::user::ResetDisplayFonts();
    // More than three fonts means that the table of three set above is gone.
    EXPECT_GT(standin::user::DisplayFonts().size(), 3u);
}

TEST_F(UserImagesFontsTest, DisplayFontFilesAreReadLineByLine) {
    struct Case {
        const char* name;
        std::string text;
        size_t fonts;
        std::string error;  // the end of the message; empty: read
    };
    const std::vector<Case> cases = {
        {"two fonts, a comment and a blank line",
         "# face\tfull\ttype\tpitch\tcharset\n\nＭＳ 明朝\tＭＳ 明朝\ttruetype\tfixed\t128\r\nTH 明朝\tTH 明朝\tvector\tfixed\t128\n", 2, ""},
        {"a byte-order mark", "\xEF\xBB\xBF" "Arial\tArial\ttruetype\tvariable\t0\n", 1, ""},
        {"empty", "", 0, ""},
        {"four fields", "Arial\tArial\ttruetype\tvariable\n", 0, ":1: 5 fields separated by tabs expected"},
        {"bad type", "#\nArial\tArial\toutline\tvariable\t0\n", 0, ":2: type is truetype, vector, raster or device"},
        {"bad pitch", "Arial\tArial\ttruetype\tnarrow\t0\n", 0, ":1: pitch is fixed or variable"},
        {"bad character set", "Arial\tArial\ttruetype\tfixed\t256\n", 0, ":1: the character set is a number from 0 to 255"},
        {"long face", std::string(32, 'F') + "\tF\ttruetype\tfixed\t0\n", 0,
         ":1: the face is empty or longer than 31 characters"},
        {"empty face", "\tF\ttruetype\tfixed\t0\n", 0, ":1: the face is empty or longer than 31 characters"},
    };
    qel_test::TestFolder folder("qel-fonts");
    const std::string path = (folder.path() / "display_fonts.txt").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before it is read. Opening it cuts off the previous case's text, and binary mode keeps
        // \r\n as written.
        std::ofstream(path, std::ios::binary) << c.text;
        // The list starts with one entry to show that reading replaces what was there: the empty
        // file must leave 0 fonts, and the file of two must leave 2, not 3.
        std::vector<standin::user::DisplayFont> fonts(1);
        std::string error;
        const bool ok = standin::user::ReadDisplayFontsFile(path, &fonts, &error);
        // An empty error in the case means that reading should succeed; the reader's own message
        // is printed if the two disagree.
        EXPECT_EQ(ok, c.error.empty()) << error;
        if (ok) {
            EXPECT_EQ(fonts.size(), c.fonts);
        } else {
            // The message is compared in full, path first, so the line number follows the file
            // name directly.
            EXPECT_EQ(error, path + c.error);
        }
    }
    std::vector<standin::user::DisplayFont> fonts;
    std::string error;
    std::ofstream(path, std::ios::binary) << "TH 明朝\tTH 明朝 標準\tvector\tfixed\t128\n";
    ASSERT_TRUE(standin::user::ReadDisplayFontsFile(path, &fonts, &error));
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].face, u"TH 明朝");
    EXPECT_EQ(fonts[0].fullName, u"TH 明朝 標準");
    // The word "vector" in the file becomes type 0, the same value the enumeration reports for
    // vector fonts.
    EXPECT_EQ(fonts[0].type, 0u);
    EXPECT_EQ(fonts[0].pitch, FIXED_PITCH);
    EXPECT_EQ(fonts[0].charSet, 128);
    // The literal is split after the mark because a hex escape runs on over hex digits: joined up,
    // \xBF would take in the A of Arial.
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" "Arial\tArial\ttruetype\tvariable\t0\n";
    ASSERT_TRUE(standin::user::ReadDisplayFontsFile(path, &fonts, &error));
    EXPECT_EQ(fonts.at(0).face, u"Arial");  // the byte-order mark is no part of the face
    // The file is removed before the last call, so that the path names nothing.
    std::remove(path.c_str());
    EXPECT_FALSE(standin::user::ReadDisplayFontsFile(path, &fonts, &error));
    // A file that cannot be opened has no line to name, so this message has a form of its own with
    // the path at its end.
    EXPECT_EQ(error, "cannot read " + path);
}

}  // namespace
