// The engine's text drawing onto a driver's device surface: the glyph mask and the
// opaque rectangle go to the driver's DrvBitBlt where the surface hooks blts, else as
// rectangles to its DrvPaint; and the font brand's faces, realised from the font map
// but typed as the brand's own fonts reach a driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/draw_testing.h"
#include "platform/engine/fonts_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

namespace eng = standin::engine;

// Draws text through EngTextOut onto a surface whose driver table holds recording functions, then
// checks which of them the engine called and with what. The recorders write to the globals gBlts
// and gPaints, which the fixture clears before each test. The two device tests make a font and
// string first, then call Device with the hook flags under test, draw, and read the globals.
// InkOnBitmap draws the same string on a plain bitmap with no device, giving the pixel count the
// driver's mask must match. The brand test needs only that bitmap path.
struct Blt {
    RECTL rect;
    ROP4 rop4;
    bool mask;
    long ink;  // one bits of the mask under the rectangle
};
std::vector<Blt> gBlts;
int gPaints = 0;

// Stands in for the driver's blt: it counts the mask bits inside the target rectangle and keeps
// them with the rop. The expectations hold because text needs a brush and no source bitmap.
BOOL RecordBitBlt(SURFOBJ*, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ*, XLATEOBJ*, RECTL* rect, POINTL*, POINTL* maskAt,
                  BRUSHOBJ* brush, POINTL*, ROP4 rop4) {
    EXPECT_EQ(src, nullptr);
    EXPECT_NE(brush, nullptr);
    long ink = 0;
    if (mask != nullptr) {
        // A null mask origin counts as (0, 0), so the mask's top left bit lies on the rectangle's
        // top left pixel.
        const POINTL at = maskAt != nullptr ? *maskAt : POINTL{0, 0};
        for (LONG y = 0; y < rect->bottom - rect->top; ++y) {
            // lDelta is signed, so the row offset is worked out in ptrdiff_t; a bottom-up surface
            // steps backwards from pvScan0.
            const auto* row = static_cast<const BYTE*>(mask->pvScan0) + static_cast<ptrdiff_t>(y + at.y) * mask->lDelta;
            for (LONG x = 0; x < rect->right - rect->left; ++x) {
                const LONG mx = x + at.x;
                // The leftmost pixel sits in the top bit of its byte. For mx = 10 this reads byte
                // 1 and shifts by 7 - 2 = 5.
                ink += (row[mx >> 3] >> (7 - (mx & 7))) & 1;
            }
        }
    }
    // The rectangle is copied, as the pointer is only lent for the length of the call.
    gBlts.push_back(Blt{*rect, rop4, mask != nullptr, ink});
    return TRUE;
}

BOOL RecordPaint(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) {
    ++gPaints;
    return TRUE;
}

class EngineTextDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        gBlts.clear();
        gPaints = 0;
    }
    // Undoes Device in reverse: the lock goes before the surface, and the surface before the
    // device it is associated with. The null checks cover tests that skip early or never call
    // Device.
    void TearDown() override {
        if (so_ != nullptr) EngUnlockSurface(so_);
        if (surface_ != nullptr) EngDeleteSurface(surface_);
        if (hdev_ != nullptr) {
            eng::BindDeviceDriver(hdev_, nullptr, 0);
            eng::DeleteDevice(hdev_);
        }
    }
    // Call at most once per test, since the members hold a single device and surface for TearDown.
    // Both functions are in the table whatever the hooks are, so the hook flags alone make the
    // difference between the tests.
    SURFOBJ* Device(FLONG hooks) {
        hdev_ = eng::CreateDevice(nullptr, u"", u"");
        // A made-up handle; the recorders ignore their surface argument and never follow it.
        eng::BindDevicePdev(hdev_, reinterpret_cast<DHPDEV>(0x5000));
        // Static, so the table stays valid after this function returns, for as long as the device
        // is bound to it.
        static const DRVFN kTable[] = {{INDEX_DrvBitBlt, reinterpret_cast<PFN>(&RecordBitBlt)},
                                       {INDEX_DrvPaint, reinterpret_cast<PFN>(&RecordPaint)}};
        eng::BindDeviceDriver(hdev_, kTable, 2);
        // The same 400 x 100 as the page in InkOnBitmap, so text at the same origin is cut off by
        // neither or by both, and the counts compare.
        surface_ = EngCreateDeviceSurface(nullptr, SIZEL{400, 100}, BMF_24BPP);
        EngAssociateSurface(surface_, hdev_, hooks);
        so_ = EngLockSurface(surface_);
        return so_;
    }
    HDEV hdev_ = nullptr;
    HSURF surface_ = nullptr;
    SURFOBJ* so_ = nullptr;
};

eng::FontRequest Face(const std::u16string& face, bool brand) {
    eng::FontRequest request;
    request.kind = eng::FontKind::TrueType;
    request.faceName = face;
    request.height = 40;
    request.brand = brand;
    return request;
}

// "Text" in Arial of 40 pixels at (20, 60).
void ArialText(FONTOBJ** font, STROBJ** string) {
    *font = eng::MakeFont(Face(u"Arial", false));
    // A fatal assertion leaves only this function, which must therefore return void. Callers wrap
    // the call in ASSERT_NO_FATAL_FAILURE so that they stop too.
    ASSERT_NE(*font, nullptr);
    eng::StringRequest request;
    request.text = u"Text";
    request.origin = POINTL{20, 60};
    *string = eng::MakeString(*font, request);
    ASSERT_NE(*string, nullptr);
}

// The black pixels the text leaves on a white one-bit page of the device's size.
long InkOnBitmap(FONTOBJ* font, STROBJ* string) {
    HBITMAP handle = EngCreateBitmap(SIZEL{400, 100}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* page = EngLockSurface(handle);
    RECTL all{0, 0, 400, 100};
    // Every bit is set to 1 for white, so the ink is what the text clears to 0.
    EngEraseSurface(page, &all, 1);
    eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
    EXPECT_TRUE(EngTextOut(page, string, font, nullptr, nullptr, nullptr, black.get(), nullptr, nullptr, 0x0D0D));
    long ink = 0;
    for (LONG y = 0; y < 100; ++y) {
        const auto* row = static_cast<const BYTE*>(page->pvScan0) + static_cast<ptrdiff_t>(y) * page->lDelta;
        // Counts the clear bits, the opposite of the mask in RecordBitBlt, where ink is a set bit.
        for (LONG x = 0; x < 400; ++x) ink += ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0 ? 1 : 0;
    }
    EngUnlockSurface(page);
    EngDeleteSurface(handle);
    return ink;
}

TEST_F(EngineTextDeviceTest, TheGlyphMaskGoesToDrvBitBltWhereBltsAreHooked) {
    if (!eng::ResolveFace(u"Arial").found) GTEST_SKIP() << eng::ResolveFace(u"Arial").why;
    FONTOBJ* font = nullptr;
    STROBJ* string = nullptr;
    ASSERT_NO_FATAL_FAILURE(ArialText(&font, &string));
    const long expected = InkOnBitmap(font, string);
    // Keeps the later comparison from passing on two empty drawings.
    ASSERT_GT(expected, 100);

    // Both hooks are set, so no paint at all shows that the blt is preferred and not merely
    // available.
    SURFOBJ* device = Device(HOOK_BITBLT | HOOK_PAINT);
    eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
    eng::Owned<BRUSHOBJ> white(eng::MakeSolidBrush(0xFFFFFF));
    RECTL opaque{10, 10, 200, 90};
    ASSERT_TRUE(EngTextOut(device, string, font, nullptr, nullptr, &opaque, black.get(), white.get(), nullptr, 0x0D0D));
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(gBlts.size(), 2u);
    // The opaque rectangle first, as a pattern copy; then the ink under a mask, the
    // background left as it is.
    EXPECT_FALSE(gBlts[0].mask);
    // Both bytes of the rop4 are 0xF0, the pattern alone, so the brush fills the rectangle without
    // a mask.
    EXPECT_EQ(gBlts[0].rop4, 0xF0F0u);
    EXPECT_EQ(gBlts[0].rect.left, 10);
    EXPECT_EQ(gBlts[0].rect.bottom, 90);
    EXPECT_TRUE(gBlts[1].mask);
    // The low byte 0xF0 puts the brush where the mask bit is 1; the high byte 0xAA keeps the
    // destination where it is 0.
    EXPECT_EQ(gBlts[1].rop4, 0xAAF0u);
    EXPECT_EQ(gBlts[1].ink, expected);
    EXPECT_EQ(gPaints, 0);
    eng::DeleteString(string);
    eng::DeleteFont(font);
}

TEST_F(EngineTextDeviceTest, WithoutTheBltHookTheRectanglesArePainted) {
    if (!eng::ResolveFace(u"Arial").found) GTEST_SKIP() << eng::ResolveFace(u"Arial").why;
    FONTOBJ* font = nullptr;
    STROBJ* string = nullptr;
    ASSERT_NO_FATAL_FAILURE(ArialText(&font, &string));
    SURFOBJ* device = Device(HOOK_PAINT);
    eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
    ASSERT_TRUE(EngTextOut(device, string, font, nullptr, nullptr, nullptr, black.get(), nullptr, nullptr, 0x0D0D));
    EXPECT_TRUE(gBlts.empty());
    // More than four calls for a four-letter string, so the text isn't sent as one paint per
    // letter.
    EXPECT_GT(gPaints, 4);
    eng::DeleteString(string);
    eng::DeleteFont(font);
}

TEST_F(EngineTextDeviceTest, BrandFacesAreRasterFontsDrawnFromTheFontMap) {
    for (const char16_t* face : {u"ＭＳ 明朝", u"ＭＳ ゴシック"}) {
        if (!eng::ResolveFace(face).found) GTEST_SKIP() << eng::ResolveFace(face).why;
    }
    // The row order matters: inks is indexed by it, and the first and last rows are compared at
    // the end.
    struct Row {
        const char16_t* face;
        bool brand;
        FLONG type;
    } rows[] = {{u"TH 明朝", true, FO_TYPE_RASTER}, {u"@TH ｺﾞｼｯｸ", true, FO_TYPE_RASTER},
                {u"ＭＳ 明朝", false, FO_TYPE_TRUETYPE}};
    long inks[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        const Row& row = rows[i];
        FONTOBJ* font = eng::MakeFont(Face(row.face, row.brand));
        ASSERT_NE(font, nullptr);
        // Only the three type bits are compared; other flags in flFontType may vary.
        EXPECT_EQ(font->flFontType & (FO_TYPE_RASTER | FO_TYPE_DEVICE | FO_TYPE_TRUETYPE), row.type);
        const IFIMETRICS* ifi = FONTOBJ_pifi(font);
        ASSERT_NE(ifi, nullptr);
        // dpwszFaceName is an offset in bytes from the start of the structure, hence the step
        // through a BYTE pointer before the cast to characters.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) +
                                                                   ifi->dpwszFaceName)),
                  row.face);
        eng::StringRequest request;
        request.text = u"漢字";
        request.origin = POINTL{20, 60};
        STROBJ* string = eng::MakeString(font, request);
        ASSERT_NE(string, nullptr);
        inks[i] = InkOnBitmap(font, string);
        eng::DeleteString(string);
        eng::DeleteFont(font);
    }
    // The brand's Mincho is the map's Mincho, pixel for pixel in count.
    EXPECT_GT(inks[0], 100);
    EXPECT_EQ(inks[0], inks[2]);
}

}  // namespace
