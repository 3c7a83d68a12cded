// The engine's fonts: the font map's faces found through fontconfig, TrueType fonts
// realised with FreeType (metrics, transform, glyphs), strings and their enumeration,
// EngTextOut into a one-bit bitmap, the glyph images a driver is handed (a blank glyph
// as one white pixel, the bold and italic simulations, small file and face ids, images
// attached to the positions or left to be fetched), and EngMultiByteToUnicodeN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/fonts_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/winddi.h"

namespace {

namespace eng = standin::engine;

// A face of the map, or a skip that names the package that installs it.
#define REQUIRE_FACE(face)                                                        \
    do {                                                                          \
        const eng::ResolvedFace resolved_ = eng::ResolveFace(face);               \
        if (!resolved_.found) GTEST_SKIP() << "this machine lacks the face: " << resolved_.why; \
    } while (false)

// Tests build a font from a FontRequest, turn text into glyph handles or a STROBJ, and check what
// a driver would see: metrics, positions, glyph images or ink on a page. Fonts and strings are raw
// pointers, so a test deletes a string before the font it was made from. Faces are looked up on
// the machine first, and a test that needs an absent one is skipped instead of failing. Glyph
// images use a set bit for ink, whereas on the white page ink is a clear bit, so the two ink
// counters read opposite values.
eng::FontRequest TrueType(const std::u16string& face, LONG height, LONG escapement = 0) {
    eng::FontRequest request;
    request.kind = eng::FontKind::TrueType;
    request.faceName = face;
    request.height = height;
    request.escapement = escapement;
    return request;
}

// IFIMETRICS keeps its names as byte offsets from its own start, so the pointer is turned into a
// BYTE pointer before the offset is added. The name is read up to its terminating zero.
std::u16string NameAt(const IFIMETRICS* ifi, PTRDIFF offset) {
    return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset));
}

// A white one-bit bitmap (1 is white in the device's palette), freed with the test.
struct Page {
    HBITMAP handle = nullptr;
    SURFOBJ* so = nullptr;
    Page(LONG width, LONG height) {
        // No stride and no buffer are passed, so the engine chooses both, and Black has to step
        // through the rows by the surface's lDelta.
        handle = EngCreateBitmap(SIZEL{width, height}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        so = EngLockSurface(handle);
        RECTL all{0, 0, width, height};
        // The erase has to come before any counting: Ink counts clear bits, and index 1 sets them
        // all.
        EngEraseSurface(so, &all, 1);
    }
    ~Page() {
        // Undoes the constructor in reverse: the locked SURFOBJ is given up before the handle
        // behind it is deleted.
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
    // The leftmost pixel of a byte is its high bit: x = 10 lies in byte 1 under the mask 0x80 >> 2
    // = 0x20. Coordinates must lie within the bitmap, which Ink ensures by clipping its rectangle.
    bool Black(LONG x, LONG y) const {
        // y is widened before the multiplication and lDelta is signed, so the row offset also
        // works for a negative stride.
        const auto* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
        return (row[x >> 3] & (0x80 >> (x & 7))) == 0;
    }
    // Counts only the part of the rectangle that lies on the page, so a text's background box may
    // stick out at an edge. Right and bottom are exclusive, and a rectangle that is empty or
    // wholly outside gives 0.
    long Ink(const RECTL& r) const {
        long n = 0;
        for (LONG y = std::max(0L, static_cast<long>(r.top)); y < std::min(r.bottom, so->sizlBitmap.cy); ++y) {
            for (LONG x = std::max(0L, static_cast<long>(r.left)); x < std::min(r.right, so->sizlBitmap.cx); ++x) {
                n += Black(x, y) ? 1 : 0;
            }
        }
        return n;
    }
};

// Checks the table itself and not the files behind it, which is why no face is required first.
// Faces with a leading @, the Windows mark for vertical writing, have entries of their own, and
// the comparison is exact, so full-width letters and spaces are part of the key.
TEST(EngineFontMapTest, TheDefaultSubstitutionFacesAreMapped) {
    struct Case {
        const char16_t* face;
        const char* family;
        BYTE charSet;
    };
    const std::vector<Case> cases = {
        {u"ＭＳ 明朝", "IPAMincho", 128},      {u"@ＭＳ 明朝", "IPAMincho", 128},
        {u"ＭＳ Ｐ明朝", "IPAPMincho", 128},   {u"ＭＳ ゴシック", "IPAGothic", 128},
        {u"@ＭＳ ゴシック", "IPAGothic", 128}, {u"ＭＳ Ｐゴシック", "IPAPGothic", 128},
        {u"ＴＨ 明朝", "IPAMincho", 128},      {u"TH ｺﾞｼｯｸ", "IPAGothic", 128},
        {u"Times New Roman", "Liberation Serif", 0}, {u"Arial", "Liberation Sans", 0},
        {u"Courier New", "Liberation Mono", 0},
    };
    for (const Case& c : cases) {
        // Tracked apart from the comparisons, because a face without an entry would otherwise pass
        // with nothing checked. The loop does not stop at the first hit, so duplicate entries
        // would have to agree.
        bool mapped = false;
        for (const eng::FontMapEntry& e : eng::FontMap()) {
            if (e.windowsFace != c.face) continue;
            mapped = true;
            EXPECT_EQ(e.family, c.family);
            EXPECT_EQ(e.charSet, c.charSet);
        }
        EXPECT_TRUE(mapped) << c.family;
    }
    // The reason tells a face the map does not know from a mapped one that this machine lacks.
    const eng::ResolvedFace unknown = eng::ResolveFace(u"Wingdings");
    EXPECT_FALSE(unknown.found);
    EXPECT_EQ(unknown.why, "not a face of the font map");
}

TEST(EngineFontMapTest, TheJapaneseFacesResolveToTheIpaFiles) {
    REQUIRE_FACE(u"ＭＳ 明朝");
    REQUIRE_FACE(u"ＭＳ ゴシック");
    const eng::ResolvedFace mincho = eng::ResolveFace(u"ＭＳ 明朝");
    const eng::ResolvedFace gothic = eng::ResolveFace(u"ＭＳ ゴシック");
    // Only a part of the path is compared, since the folder differs between machines.
    EXPECT_NE(mincho.file.find("ipam"), std::string::npos) << mincho.file;
    EXPECT_NE(gothic.file.find("ipag"), std::string::npos) << gothic.file;
    // The IPA faces come in one weight: bold is the engine's simulation.
    EXPECT_FALSE(eng::ResolveFace(u"ＭＳ 明朝", true).boldFile);
}

// Arial has separate bold and italic files, so boldFile and italicFile report that the style comes
// from the file and needs no simulation. Comparing the two paths rules out both requests landing
// on one file.
TEST(EngineFontMapTest, LatinStylesHaveTheirOwnFiles) {
    REQUIRE_FACE(u"Arial");
    const eng::ResolvedFace bold = eng::ResolveFace(u"Arial", true, false);
    const eng::ResolvedFace italic = eng::ResolveFace(u"Arial", false, true);
    EXPECT_TRUE(bold.boldFile) << bold.file;
    EXPECT_TRUE(italic.italicFile) << italic.file;
    EXPECT_NE(bold.file, italic.file);
}

// The font must answer with the name that was asked for, although a differently named file
// supplies the outlines. Weight 700 on a face with one weight shows up in two places at once: the
// style name Bold and the bold simulation flag.
TEST(EngineTrueTypeTest, TheFontReportsTheWindowsFaceAndTheFilesEm) {
    REQUIRE_FACE(u"ＭＳ 明朝");
    eng::FontRequest request = TrueType(u"ＭＳ 明朝", 50);
    request.weight = 700;
    FONTOBJ* f = eng::MakeFont(request);
    ASSERT_NE(f, nullptr);
    const IFIMETRICS* ifi = FONTOBJ_pifi(f);
    ASSERT_NE(ifi, nullptr);
    EXPECT_EQ(NameAt(ifi, ifi->dpwszFaceName), u"ＭＳ 明朝");
    EXPECT_EQ(NameAt(ifi, ifi->dpwszFamilyName), u"ＭＳ 明朝");
    EXPECT_EQ(NameAt(ifi, ifi->dpwszStyleName), u"Bold");
    EXPECT_EQ(ifi->jWinCharSet, 128);
    EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);  // the IPA files' em
    EXPECT_NE(ifi->flInfo & FM_INFO_TECH_TRUETYPE, 0u);
    EXPECT_NE(f->flFontType & FO_TYPE_TRUETYPE, 0u);
    EXPECT_NE(f->flFontType & FO_SIM_BOLD, 0u);
    EXPECT_EQ(f->flFontType & FO_SIM_ITALIC, 0u);
    // Notional space has y down: an upright em goes to M22 > 0, 50 pixels high.
    XFORML m{};
    // GX_SCALE means that only the diagonal of the matrix is in use. M22 is pixels per font unit,
    // here 50 / 2048 = 0.0244, so multiplying by the em gives the requested 50 pixels back.
    ASSERT_EQ(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(f), &m), GX_SCALE);
    EXPECT_GT(m.eM22, 0.0f);
    EXPECT_NEAR(m.eM22 * 2048, 50.0, 1e-3);
    EXPECT_NEAR(m.eM11, m.eM22, 1e-6);
    FONTINFO info{};
    FONTOBJ_vGetInfo(f, sizeof(info), &info);
    EXPECT_EQ(info.cjThis, sizeof(FONTINFO));
    EXPECT_EQ(info.flCaps, FO_OUTLINE_CAPABLE);
    // A lower bound and not an exact count, so another release of the font passes while a file
    // with Latin glyphs alone would not.
    EXPECT_GT(info.cGlyphsSupported, 7000u);
    eng::DeleteFont(f);
    // Compared with zero and not with a saved count, so fonts left over from an earlier test in
    // the same process would fail it too.
    EXPECT_EQ(eng::LiveFontObjects().fonts, 0);
}

TEST(EngineTrueTypeTest, AMissingFaceIsSaidSo) {
    std::string why;
    EXPECT_EQ(eng::MakeFont(TrueType(u"No Such Face", 20), &why), nullptr);
    EXPECT_EQ(why, "not a face of the font map");
    // A height of 0 gives no font either. The reason is not compared, because on a machine without
    // Arial the null can come from the missing face.
    EXPECT_EQ(eng::MakeFont(TrueType(u"Arial", 0), &why), nullptr);
}

// Advances are in sixteenths of a pixel: at height 40 the kanji moves 40 * 16 = 640 and the
// half-width A 20 * 16 = 320. Image coordinates are whole pixels from the glyph's origin with y
// growing downward, so a top above the baseline is negative.
TEST(EngineTrueTypeTest, GlyphsHaveImagesAndMetrics) {
    REQUIRE_FACE(u"ＭＳ ゴシック");
    FONTOBJ* f = eng::MakeFont(TrueType(u"ＭＳ ゴシック", 40));
    ASSERT_NE(f, nullptr);
    const std::vector<HGLYPH> handles = eng::GlyphHandlesOf(f, u"A漢 ");
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_NE(handles[0], 0u);
    EXPECT_NE(handles[1], 0u);
    HGLYPH hg = handles[1];
    GLYPHDATA* gd = nullptr;
    // The service stores a pointer to its own GLYPHDATA in gd, so there is nothing here to free.
    // The return value is the number of glyphs delivered.
    ASSERT_EQ(FONTOBJ_cGetGlyphs(f, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 1u);
    ASSERT_NE(gd, nullptr);
    EXPECT_EQ(gd->hg, handles[1]);
    EXPECT_EQ(gd->fxD, 40 * 16);  // a full-width kanji advances one em
    ASSERT_NE(gd->gdf, nullptr);
    const GLYPHBITS* bits = gd->gdf->pgb;
    ASSERT_NE(bits, nullptr);
    EXPECT_GT(bits->sizlBitmap.cx, 20);
    EXPECT_GT(bits->sizlBitmap.cy, 20);
    EXPECT_LT(bits->ptlOrigin.y, 0);  // above the baseline
    // The ink box and the image name the same top row, so a driver may place by one and measure by
    // the other.
    EXPECT_EQ(gd->rclInk.top, bits->ptlOrigin.y);
    // The half-width A advances half an em; the space has no image.
    const std::vector<LONG> advances = eng::AdvancesOf(f, handles);
    ASSERT_EQ(advances.size(), 3u);
    EXPECT_EQ(advances[0], 20 * 16);
    EXPECT_EQ(advances[2], 20 * 16);
    hg = handles[2];
    ASSERT_EQ(FONTOBJ_cGetGlyphs(f, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 1u);
    // Even a space has a GLYPHBITS record to read. Its size is taken from the record, with rows
    // padded to whole bytes, and the pixels have to be zero.
    const GLYPHBITS* space = gd->gdf->pgb;
    const size_t spaceBytes = static_cast<size_t>(space->sizlBitmap.cy) * ((space->sizlBitmap.cx + 7) / 8);
    for (size_t i = 0; i < spaceBytes; ++i) EXPECT_EQ(space->aj[i], 0) << i;
    // Outlines are not handed out as path objects: such a request delivers 0 glyphs.
    EXPECT_EQ(FONTOBJ_cGetGlyphs(f, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 0u);
    eng::DeleteFont(f);
}

// With listed off, pgp is null and the positions have to be pulled through STROBJ_bEnum. Eight
// characters in batches of 3 come as 3, 3 and 2, and FALSE arrives together with the last 2 rather
// than in an extra empty call.
TEST(EngineStringTest, PositionsAreEnumeratedInBatches) {
    REQUIRE_FACE(u"ＭＳ 明朝");
    FONTOBJ* f = eng::MakeFont(TrueType(u"ＭＳ 明朝", 32));
    ASSERT_NE(f, nullptr);
    eng::StringRequest request;
    request.text = u"日本語のテキスト";
    request.origin = POINTL{10, 50};
    request.batch = 3;
    request.listed = false;
    STROBJ* s = eng::MakeString(f, request);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cGlyphs, 8u);
    EXPECT_EQ(s->pgp, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s->pwszOrg), 8), request.text);
    // Together the flags say that the text runs along x with the font's own advances. The mask
    // leaves other accelerator bits unchecked.
    EXPECT_EQ(s->flAccel & (SO_HORIZONTAL | SO_FLAG_DEFAULT_PLACEMENT), SO_HORIZONTAL | SO_FLAG_DEFAULT_PLACEMENT);
    std::vector<GLYPHPOS> all;
    std::vector<ULONG> batches;
    STROBJ_vEnumStart(s);
    BOOL more = TRUE;
    while (more) {
        ULONG count = 0;
        GLYPHPOS* pos = nullptr;
        more = STROBJ_bEnum(s, &count, &pos);
        // The batch is taken before more is tested again, because the one that comes with FALSE
        // still holds glyphs. Leaving the loop first would lose the last two.
        batches.push_back(count);
        all.insert(all.end(), pos, pos + count);
    }
    EXPECT_EQ(batches, (std::vector<ULONG>{3, 3, 2}));
    ASSERT_EQ(all.size(), 8u);
    for (size_t i = 0; i < all.size(); ++i) {
        // At height 32 a full-width character advances 32 pixels, so x runs 10, 42, 74 and on to
        // 10 + 7 * 32 = 234.
        EXPECT_EQ(all[i].ptl.x, 10 + 32 * static_cast<LONG>(i)) << i;
        EXPECT_EQ(all[i].ptl.y, 50);
        ASSERT_NE(all[i].pgdf, nullptr);
    }
    // Starts at 9 so that a call which leaves the count untouched would be noticed.
    ULONG count = 9;
    GLYPHPOS* pos = nullptr;
    EXPECT_FALSE(STROBJ_bEnum(s, &count, &pos));
    EXPECT_EQ(count, 0u);
    // Starting again hands out the same positions.
    STROBJ_vEnumStart(s);
    EXPECT_TRUE(STROBJ_bEnum(s, &count, &pos));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(pos[0].ptl.x, 10);
    // The bounds hold the ink of every glyph.
    EXPECT_LE(s->rclBkGround.left, 10);
    // The last glyph starts at 234 and its cell is 32 wide, so the box must reach 266.
    EXPECT_GE(s->rclBkGround.right, 10 + 8 * 32);
    EXPECT_LT(s->rclBkGround.top, 50 - 20);
    eng::DeleteString(s);
    eng::DeleteFont(f);
    EXPECT_EQ(eng::LiveFontObjects().strings, 0);
}

// Escapement is in tenths of a degree, so 900 is a quarter turn. The application's advances are
// laid along the turned baseline: from y = 300 the second glyph is at 300 - 40 = 260 and the third
// at 260 - 25 = 235, while x stays 100.
TEST(EngineStringTest, ApplicationAdvancesAndEscapement) {
    REQUIRE_FACE(u"Arial");
    FONTOBJ* f = eng::MakeFont(TrueType(u"Arial", 30, 900));
    ASSERT_NE(f, nullptr);
    eng::StringRequest request;
    request.text = u"abc";
    request.origin = POINTL{100, 300};
    // Two advances are enough for three glyphs, since the test checks no position after the last
    // one. Their presence also clears the default placement flag.
    request.advances = {40, 25};
    STROBJ* s = eng::MakeString(f, request);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flAccel & SO_FLAG_DEFAULT_PLACEMENT, 0u);
    EXPECT_EQ(s->flAccel & (SO_VERTICAL | SO_REVERSED), SO_VERTICAL | SO_REVERSED);
    // Turned 90 degrees counter-clockwise the text runs up the page.
    EXPECT_EQ(s->pgp[1].ptl.x, 100);
    EXPECT_EQ(s->pgp[1].ptl.y, 260);
    EXPECT_EQ(s->pgp[2].ptl.y, 235);
    eng::DeleteString(s);
    eng::DeleteFont(f);
}

// Both texts go onto one page, so the ink already there is subtracted. The baselines at 60 and 150
// keep them apart; if the boxes overlapped, the second would count ink of the first and the
// equality would fail.
TEST(EngineTextOutTest, TrueTypeTextInksTheBitmapInsideItsBounds) {
    REQUIRE_FACE(u"ＭＳ ゴシック");
    REQUIRE_FACE(u"Times New Roman");
    Page page(600, 200);
    for (const char16_t* face : {u"ＭＳ ゴシック", u"Times New Roman"}) {
        SCOPED_TRACE(std::string(face[0] == u'T' ? "Times" : "Gothic"));
        FONTOBJ* f = eng::MakeFont(TrueType(face, 40));
        ASSERT_NE(f, nullptr);
        eng::StringRequest request;
        request.text = face[0] == u'T' ? u"Hello" : u"漢字かな";
        request.origin = POINTL{20, face[0] == u'T' ? 150 : 60};
        STROBJ* s = eng::MakeString(f, request);
        ASSERT_NE(s, nullptr);
        eng::Owned<CLIPOBJ> clip(eng::MakeTrivialClip(RECTL{0, 0, 600, 200}));
        eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
        const long before = page.Ink(RECTL{0, 0, 600, 200});
        // Neither extra nor opaque rectangles are passed, so the growth in ink can come only from
        // glyphs.
        ASSERT_TRUE(EngTextOut(page.so, s, f, clip.get(), nullptr, nullptr, black.get(), nullptr, nullptr, 0x0D0D));
        const long inside = page.Ink(s->rclBkGround);
        EXPECT_GT(inside, 200);
        EXPECT_EQ(page.Ink(RECTL{0, 0, 600, 200}) - before, inside);  // no ink outside the bounds
        eng::DeleteString(s);
        eng::DeleteFont(f);
    }
}

// Four W of height 60 run well past x = 100, so there is text on both sides of the clip's edge.
// The edge is exclusive, and column 100 must already be blank.
TEST(EngineTextOutTest, TheClipCutsTheText) {
    REQUIRE_FACE(u"Arial");
    Page page(400, 100);
    FONTOBJ* f = eng::MakeFont(TrueType(u"Arial", 60));
    ASSERT_NE(f, nullptr);
    eng::StringRequest request;
    request.text = u"WWWW";
    request.origin = POINTL{10, 80};
    STROBJ* s = eng::MakeString(f, request);
    ASSERT_NE(s, nullptr);
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip(RECTL{0, 0, 100, 100}));
    eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
    ASSERT_TRUE(EngTextOut(page.so, s, f, clip.get(), nullptr, nullptr, black.get(), nullptr, nullptr, 0x0D0D));
    EXPECT_GT(page.Ink(RECTL{0, 0, 100, 100}), 100);
    EXPECT_EQ(page.Ink(RECTL{100, 0, 400, 100}), 0);
    eng::DeleteString(s);
    eng::DeleteFont(f);
}

TEST(EngineTextOutTest, UnknownObjectsAreRefused) {
    Page page(10, 10);
    eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
    STROBJ stray{};
    FONTOBJ strayFont{};
    // Cleared first, so that an error left by an earlier call cannot satisfy the check below.
    EngSetLastError(0);
    EXPECT_FALSE(EngTextOut(page.so, &stray, &strayFont, nullptr, nullptr, nullptr, black.get(), nullptr, nullptr,
                            0x0D0D));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    // A zeroed record is recognised as foreign, and the font services answer null for it.
    EXPECT_EQ(FONTOBJ_pifi(&strayFont), nullptr);
    EXPECT_EQ(FONTOBJ_pxoGetXform(nullptr), nullptr);
    ULONG count = 5;
    GLYPHPOS* pos = nullptr;
    EXPECT_FALSE(STROBJ_bEnum(&stray, &count, &pos));
    EXPECT_EQ(count, 0u);
}

// ---- glyph images for a driver: byte-aligned rows, blank glyphs, simulations, ids ----------

constexpr const char16_t* kGothic = u"ＭＳ ゴシック";

// Leaves the kind and the escapement at their defaults. The result is null when the font cannot be
// made; otherwise the caller must pass it to DeleteFont.
FONTOBJ* Font(const std::u16string& face, LONG height, LONG weight = 400, bool italic = false) {
    eng::FontRequest request;
    request.faceName = face;
    request.height = height;
    request.weight = weight;
    request.italic = italic;
    return eng::MakeFont(request);
}

// Goes from a character over its glyph handle to the image. The image is the engine's and is read
// while the font lives; asking again gives the same pointer, which the test of attached images
// relies on. Null means that no glyph was delivered.
const GLYPHBITS* Bits(FONTOBJ* f, char16_t c) {
    HGLYPH hg = eng::GlyphHandlesOf(f, std::u16string(1, c))[0];
    GLYPHDATA* gd = nullptr;
    if (FONTOBJ_cGetGlyphs(f, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) != 1) return nullptr;
    return gd->gdf->pgb;
}

// Rows are padded to whole bytes only, high bit first: with a width of 10 a row takes 2 bytes, and
// pixel 9 is bit 6 of the second.
long InkOf(const GLYPHBITS* b) {
    long n = 0;
    const LONG rowBytes = (b->sizlBitmap.cx + 7) / 8;
    for (LONG y = 0; y < b->sizlBitmap.cy; ++y) {
        for (LONG x = 0; x < b->sizlBitmap.cx; ++x) n += (b->aj[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    }
    return n;
}

TEST(EngineGlyphBitsTest, BlankGlyphIsOneWhitePixel) {
    REQUIRE_FACE(kGothic);
    FONTOBJ* f = Font(kGothic, 40);
    ASSERT_NE(f, nullptr);
    for (char16_t c : {u' ', u'\u3000'}) {
        SCOPED_TRACE(static_cast<int>(c));
        const GLYPHBITS* b = Bits(f, c);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->sizlBitmap.cx, 1);
        EXPECT_EQ(b->sizlBitmap.cy, 1);
        // Comparing the whole byte covers the single pixel and the seven padding bits.
        EXPECT_EQ(b->aj[0], 0);
    }
    eng::DeleteFont(f);
}

TEST(EngineGlyphBitsTest, RowsAreByteAlignedWithWhitePadding) {
    REQUIRE_FACE(kGothic);
    FONTOBJ* f = Font(kGothic, 57);
    ASSERT_NE(f, nullptr);
    for (char16_t c : {u'W', u'漢', u'g'}) {
        SCOPED_TRACE(static_cast<int>(c));
        const GLYPHBITS* b = Bits(f, c);
        ASSERT_NE(b, nullptr);
        EXPECT_GT(InkOf(b), 0);
        const LONG rowBytes = (b->sizlBitmap.cx + 7) / 8;
        // A width of 13 takes 2 bytes a row and leaves 3 spare bits, so the mask below is (1 << 3)
        // - 1 = 7. At a width of 8 or 16 nothing is spare and the loop does not run.
        const int spare = static_cast<int>(rowBytes * 8 - b->sizlBitmap.cx);
        for (LONG y = 0; y < b->sizlBitmap.cy && spare > 0; ++y) {
            EXPECT_EQ(b->aj[y * rowBytes + rowBytes - 1] & ((1 << spare) - 1), 0) << y;
        }
    }
    // The descender of g reaches below the baseline: its image ends below the origin.
    const GLYPHBITS* g = Bits(f, u'g');
    // The origin's y is the top row measured from the baseline, so adding the height gives the row
    // just past the image.
    EXPECT_GT(g->ptlOrigin.y + g->sizlBitmap.cy, 0);
    eng::DeleteFont(f);
}

TEST(EngineGlyphBitsTest, BoldAndItalicAreSimulatedForFacesWithoutThem) {
    REQUIRE_FACE(kGothic);
    FONTOBJ* plain = Font(kGothic, 60);
    FONTOBJ* bold = Font(kGothic, 60, 700);
    FONTOBJ* italic = Font(kGothic, 60, 400, true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(bold, nullptr);
    ASSERT_NE(italic, nullptr);
    EXPECT_NE(bold->flFontType & FO_SIM_BOLD, 0u);
    EXPECT_NE(italic->flFontType & FO_SIM_ITALIC, 0u);
    const GLYPHBITS* p = Bits(plain, u'I');
    const GLYPHBITS* b = Bits(bold, u'I');
    const GLYPHBITS* i = Bits(italic, u'I');
    ASSERT_TRUE(p != nullptr && b != nullptr && i != nullptr);
    // Emboldening thickens the stroke; the oblique leans it, so it spans more columns.
    EXPECT_GT(InkOf(b), InkOf(p));
    EXPECT_GT(b->sizlBitmap.cx, p->sizlBitmap.cx);
    EXPECT_GT(i->sizlBitmap.cx, p->sizlBitmap.cx);
    eng::DeleteFont(plain);
    eng::DeleteFont(bold);
    eng::DeleteFont(italic);
}

// The ids belong to the file and the face, not to the realised size: heights 30 and 50 share them,
// while another face differs in both. A driver can therefore key downloaded fonts by them.
TEST(EngineGlyphBitsTest, FileAndFaceIdsAreSmallNumbers) {
    REQUIRE_FACE(kGothic);
    REQUIRE_FACE(u"Arial");
    FONTOBJ* a = Font(kGothic, 30);
    FONTOBJ* b = Font(kGothic, 50);
    FONTOBJ* c = Font(u"Arial", 30);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_GT(a->iFile, 0u);
    EXPECT_LT(a->iFile, 1000u);
    EXPECT_LT(a->iTTUniq, 1000u);
    EXPECT_EQ(a->iFile, b->iFile);
    EXPECT_EQ(a->iTTUniq, b->iTTUniq);
    EXPECT_NE(a->iFile, c->iFile);
    EXPECT_NE(a->iTTUniq, c->iTTUniq);
    eng::DeleteFont(a);
    eng::DeleteFont(b);
    eng::DeleteFont(c);
}

TEST(EngineGlyphBitsTest, PositionsCarryTheirImagesUnlessAskedNotTo) {
    REQUIRE_FACE(kGothic);
    FONTOBJ* f = Font(kGothic, 40);
    ASSERT_NE(f, nullptr);
    for (bool attach : {true, false}) {
        SCOPED_TRACE(attach);
        eng::StringRequest request;
        request.text = u"A漢";
        request.attachBits = attach;
        STROBJ* s = eng::MakeString(f, request);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->cGlyphs, 2u);
        for (ULONG i = 0; i < s->cGlyphs; ++i) {
            EXPECT_EQ(s->pgp[i].pgdf != nullptr, attach) << i;
            if (attach) {
                // Compared by pointer, so the attached image must be the very one
                // FONTOBJ_cGetGlyphs hands out and not a copy.
                EXPECT_EQ(s->pgp[i].pgdf->pgb, Bits(f, request.text[i]));
            }
        }
        eng::DeleteString(s);
    }
    eng::DeleteFont(f);
}


// The code page comes first, since under 932 the bytes 88 9F form one character. Lengths are in
// bytes on both sides: four input bytes give three characters, and written is 3 * 2 = 6.
TEST(EngineMultiByteTest, MultiByteToUnicodeKeepsDoubleByteCharactersWhole) {
    eng::SetAnsiCodePage(932);
    // The literal is split in two because B would otherwise be read as a further hex digit of the
    // escape before it.
    char text[] = "A\x88\x9F" "B";  // A, 亜, B
    WCHAR out[8] = {};
    ULONG written = 0;
    EngMultiByteToUnicodeN(out, sizeof(out), &written, text, 4);
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(std::u16string(out, 3), u"A亜B");
    // Room for two characters: the third is left out.
    EngMultiByteToUnicodeN(out, 4, &written, text, 4);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(std::u16string(out, 2), u"A亜");
    // A lead byte at the end becomes '?'.
    EngMultiByteToUnicodeN(out, sizeof(out), &written, text, 2);
    // The input ends after A and 0x88, so the lone lead byte still takes up one output character.
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(out[1], u'?');
}

}  // namespace
