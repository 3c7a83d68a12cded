// The blt entry points and raster senders: the ROP4 dispatch, both one-bit palettes,
// the reduced-scale re-issue through the engine with the caller's clip, brush fills per
// clip rectangle, the brush image, refused nested halftoning, source rectangles outside
// the source, turned and enlarged pages, the brush realisation, and the caller's bitmap
// left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/draw_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi_engine_draw.h"
#include "platform/spooler/testing.h"
#include "render/blt.h"
#include "render/brushes.h"
#include "render/clipping.h"
#include "render/ddi.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "tests/render/drawing_fixture.h"
#include "tests/render/sample_printer.h"
#include "tools/vtrx_decoder.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

constexpr const char16_t* kPrinter = u"Tessaline A3 Blts";

std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

// The whole 4000 x 6000 page as the printer's clip.
constexpr const char* kPageClip = "B6 00 00 00 B2 00 17 70 0F A0 00 00";
// The same page at 50 percent: 2001 x 3001.
constexpr const char* kHalfPageClip = "B6 00 00 00 B2 00 0B B9 07 D1 00 00";
constexpr const char* kCopyRop = "A6 00 CC CC";
// A5 and A6 of a solid black brush under pattern copy.
constexpr const char* kBlackPatternCopy = "A5 01 10 00 A6 00 F0 F0";
// The brush image's selection and its black-over-white shades.
constexpr const char* kBrushImageTail = "A4 00 01 01 A2 F0 00 10 A3 F0 00 4F";

const std::vector<ULONG> kBlackWhite = {0x000000, 0xFFFFFF};
const std::vector<ULONG> kWhiteBlack = {0xFFFFFF, 0x000000};

// ---- bitmaps ---------------------------------------------------------------------------

struct BitmapDeleter {
    void operator()(SURFOBJ* so) const {
        HSURF handle = so->hsurf;
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
};
using BitmapPtr = std::unique_ptr<SURFOBJ, BitmapDeleter>;

BitmapPtr MakeBitmap(LONG width, LONG height, ULONG format, bool topDown = true) {
    HBITMAP handle = EngCreateBitmap(SIZEL{width, height}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
    if (handle == nullptr) return nullptr;
    return BitmapPtr(EngLockSurface(handle));
}

BYTE* RowOf(SURFOBJ* so, LONG y) { return static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta; }

// A one-bit bitmap whose rows start with the given bytes (the rest of each row 0xFF).
BitmapPtr Mono(LONG width, const std::vector<std::vector<BYTE>>& rows, bool topDown = true) {
    BitmapPtr so = MakeBitmap(width, static_cast<LONG>(rows.size()), BMF_1BPP, topDown);
    if (so == nullptr) return so;
    for (size_t y = 0; y < rows.size(); ++y) {
        BYTE* row = RowOf(so.get(), static_cast<LONG>(y));
        std::memset(row, 0xFF, static_cast<size_t>(std::abs(so->lDelta)));
        std::memcpy(row, rows[y].data(), rows[y].size());
    }
    return so;
}

// Every byte of a bitmap's rows, top row first.
std::vector<BYTE> Snapshot(SURFOBJ* so) {
    std::vector<BYTE> bytes;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
        const BYTE* row = RowOf(so, y);
        bytes.insert(bytes.end(), row, row + std::abs(so->lDelta));
    }
    return bytes;
}

// Rows of 0x00 (black) of a 1-bit bitmap, or of zero bytes of a deeper one.
BitmapPtr Filled(LONG width, LONG height, ULONG format, BYTE value) {
    BitmapPtr so = MakeBitmap(width, height, format);
    if (so == nullptr) return so;
    for (LONG y = 0; y < height; ++y) std::memset(RowOf(so.get(), y), value, static_cast<size_t>(so->lDelta));
    return so;
}

// The 16 x 4 source of most cases (1 = white): its rows complemented are
// 0F F0, 00 FF, FF 00, 55 AA.
std::vector<std::vector<BYTE>> SampleRows() { return {{0xF0, 0x0F}, {0xFF, 0x00}, {0x00, 0xFF}, {0xAA, 0x55}}; }

BRUSHOBJ* SolidBlack() { return eng::MakeSolidBrush(0x000000); }

// The library's brush realisation as the engine's callback.
BOOL RealizeWithLibrary(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* pxlo, ULONG hatch) {
    return DrvRealizeBrush(pbo, target, pattern, mask, pxlo, hatch);
}

// A device record of the sample printer at 600 dpi, scale 100, one page per sheet, a
// 4000 x 6000 page, in graphics mode with vector mode and the glyph area already set
// up, drawing on a device surface whose engine calls the library back.
class BltTest : public DrawingTest {
protected:
    BltTest()
        : DrawingTest(kPrinter, HOOK_PAINT | HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS,
                      {{INDEX_DrvPaint, reinterpret_cast<PFN>(&DrvPaint)},
                       {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)},
                       {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&DrvStretchBlt)},
                       {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)},
                       {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&DrvRealizeBrush)}}) {}

    // A landscape page in the first cell of a portrait sheet of two pages.
    void TurnedPage() {
        pdev_->Cell.PagesPerSheet = 2;
        pdev_->dm.Public.dmOrientation = DMORIENT_LANDSCAPE;
        pdev_->arclCell[0] = {100, 200, 2100, 3200};
        pdev_->Cell.Index = 0;
        ASSERT_TRUE(HasRotatedCells(pdev_));
    }
    // The images of the stream so far, each after the move that placed it.
    struct Placed {
        POINTL at;
        vtrx::RasterImage image;
    };
    std::vector<Placed> Images() const {
        std::vector<Placed> images;
        POINTL at{0, 0};
        for (const vtrx::Command& c : Decoded()) {
            EXPECT_TRUE(c.problem.empty()) << vtrx::FormatCommand(c);
            if (c.kind == vtrx::CommandKind::Undecodable) ADD_FAILURE() << vtrx::FormatCommand(c);
            const bool move = c.mnemonic.rfind("B6 ", 0) == 0 || c.mnemonic.rfind("B7 ", 0) == 0 ||
                              c.mnemonic.rfind("B8 ", 0) == 0;
            if (move && c.Number("x") && c.Number("y")) {
                at = POINTL{static_cast<LONG>(*c.Number("x")), static_cast<LONG>(*c.Number("y"))};
            }
            if (c.image) images.push_back(Placed{at, *c.image});
        }
        return images;
    }

    BOOL Blt(SURFOBJ* src, XLATEOBJ* xlo, RECTL trg, POINTL from, ROP4 rop, CLIPOBJ* clip = nullptr,
             BRUSHOBJ* brush = nullptr) {
        return DrvBitBlt(pso_, src, nullptr, clip, xlo, &trg, src != nullptr ? &from : nullptr, nullptr, brush,
                         nullptr, rop);
    }

};

// ---- the ROP4 dispatch -----------------------------------------------------------------------

// The image of the sample source at (100, 200): a move, F2 16 x 4 raw with 8 bytes.
std::string SampleImage(const char* data) {
    return std::string("B6 64 00 C8 F2 00 00 00 00 10 00 04 00 00 00 08 ") + data;
}
constexpr const char* kComplemented = "0F F0 00 FF FF 00 55 AA";
constexpr const char* kAsStored = "F0 0F FF 00 00 FF AA 55";

TEST_F(BltTest, Rop4Dispatch) {
    struct Case {
        const char* name;
        ROP4 rop;
        bool source;
        bool brush;
        BOOL result;
        std::string bytes;
    };
    const std::string image = std::string(kPageClip) + " " + SampleImage(kComplemented);
    const std::string inverted = std::string(kPageClip) + " " + SampleImage(kAsStored);
    const std::vector<Case> cases = {
        // Destination unchanged: nothing beyond the preamble, which has nothing to do.
        {"AAAA leaves the page", 0xAAAA, true, true, TRUE, ""},
        // Source copy: A6 CC CC, the page clip, the complemented rows.
        {"CCCC source copy", 0xCCCC, true, false, TRUE, std::string(kCopyRop) + " " + image},
        // SRCINVERT 66 is a printer ROP: A6 99 99 (its bit-reversed complement).
        {"6666 source xor", 0x6666, true, false, TRUE, "A6 00 99 99 " + image},
        // NOTSRCCOPY 33: A6 33 33.
        {"3333 inverted copy", 0x3333, true, false, TRUE, "A6 00 33 33 " + image},
        // S xor P xor D: a copy of the inverted source.
        {"6969 inverted source", 0x6969, true, true, TRUE, std::string(kCopyRop) + " " + inverted},
        // The same code masked (the destination kept where the mask is 1).
        {"69AA inverted source, masked", 0x69AA, true, true, TRUE, std::string(kCopyRop) + " " + inverted},
        // Pattern copy: the page clip, the black brush under F0 and one DB 200 x 200.
        {"F0F0 pattern copy", 0xF0F0, false, true, TRUE,
         std::string(kPageClip) + " " + kBlackPatternCopy + " DB C8 00 C8 00 64 00 C8"},
        // Blackness without a brush: shade 16 under the code of 00 (FF).
        {"0000 blackness", 0x0000, false, false, TRUE,
         std::string(kPageClip) + " A5 01 10 00 A6 00 FF FF DB C8 00 C8 00 64 00 C8"},
        // MERGECOPY: the fill of the target under C0's code (FC), then the source under
        // that ROP; the fill left the printer's point at the target's corner.
        {"C0C0 pattern then source", 0xC0C0, true, true, TRUE,
         std::string(kPageClip) + " A5 01 10 00 A6 00 FC FC DB 04 00 10 00 64 00 C8" +
             " F2 00 00 00 00 10 00 04 00 00 00 08 " + kComplemented},
        // Any other ROP with a source: a copy of it.
        {"1234 other, source", 0x1234, true, false, TRUE, std::string(kCopyRop) + " " + image},
        // Any other without a source: the brush as a copy.
        {"1234 other, brush", 0x1234, false, true, TRUE,
         std::string(kCopyRop) + " " + kPageClip + " A5 01 10 00 DB C8 00 C8 00 64 00 C8"},
        {"1234 other, nothing", 0x1234, false, false, FALSE, kCopyRop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        BitmapPtr src = Mono(16, SampleRows());
        eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
        eng::Owned<BRUSHOBJ> brush(SolidBlack());
        const RECTL trg = c.source ? RECTL{100, 200, 116, 204} : RECTL{100, 200, 300, 400};
        EXPECT_EQ(Blt(c.source ? src.get() : nullptr, xlo.get(), trg, {0, 0}, c.rop, nullptr,
                      c.brush ? brush.get() : nullptr),
                  c.result);
        EXPECT_EQ(Out(), H(c.bytes));
        // The blt's own mode bits are gone afterwards (ROP AAAA has set none).
        EXPECT_EQ(pdev_->flMode & (mode_bit::PatternFill | mode_bit::PatternBeforeSource | mode_bit::ClipSaveRect),
                  0u);
        if (c.rop != 0xAAAA) {
            EXPECT_EQ(pdev_->flMode & mode_bit::ClipPathsAllowed, 0u);
        }
    }
}

TEST_F(BltTest, PreambleAtThePagesFirstDrawing) {
    // From character mode with the page not drawn yet: FS "Y", the vector set-up and
    // the glyph area's reset come before anything else, even for ROP AAAA.
    pdev_->flMode |= mode_bit::CharacterMode;
    pdev_->fPageDrawn = 0;
    pdev_->wVectorRes = 0;
    BitmapPtr src = Mono(16, SampleRows());
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 200, 116, 204}, {0, 0}, 0xAAAA));
    const std::vector<BYTE> bytes = Bytes();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0x1C);
    EXPECT_EQ(bytes[1], 'Y');
    EXPECT_EQ(pdev_->fPageDrawn, 1u);
    EXPECT_EQ(pdev_->wVectorRes, 600);
    EXPECT_EQ(pdev_->flMode & mode_bit::CharacterMode, 0u);
}

TEST_F(BltTest, OneBitPalettes) {
    struct Case {
        const char* name;
        std::vector<ULONG> table;
        bool topDown;
        const char* data;
    };
    const std::vector<Case> cases = {
        // Black, white (the engine's 1 is white): complemented, the printer's 1 is black.
        {"black, white", kBlackWhite, true, kComplemented},
        // White, black: the bits already mean black, sent as they are.
        {"white, black", kWhiteBlack, true, kAsStored},
        // A bottom-up bitmap is read from its top row all the same.
        {"black, white, bottom-up", kBlackWhite, false, kComplemented},
        // A one-entry table is read as one entry: its black decides.
        {"one entry, black", {0x000000}, true, kComplemented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        BitmapPtr src = Mono(16, SampleRows(), c.topDown);
        eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(c.table));
        EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 200, 116, 204}, {0, 0}, 0xCCCC));
        EXPECT_EQ(Out(), H(std::string(kCopyRop) + " " + kPageClip + " " + SampleImage(c.data)));
    }
}

// ---- halftoning through the engine --------------------------------------------------------------

TEST_F(BltTest, HalfScaleGoesThroughTheEngineWithTheCallersClip) {
    // 32 x 8 black dots at (100, 100) under the clip (100, 100, 116, 108), at 50 %: the
    // engine shrinks the blt to (50, 50, 66, 54) and hands the 16 x 4 result back; the
    // caller's clip, halved, leaves its left 8 x 4 dots, placed at (50, 50) on the
    // printer: B6 32 00 32, F2 8 x 4 raw, 4 black rows FF.
    Neutral(50);
    BitmapPtr src = Filled(32, 8, BMF_1BPP, 0x00);
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({100, 100, 116, 108}));
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 100, 132, 108}, {0, 0}, 0xCCCC, clip.get()));
    EXPECT_EQ(Out(), H(std::string(kCopyRop) + " " + kHalfPageClip +
                       " B6 32 00 32 F2 00 00 00 00 08 00 04 00 00 00 04 FF FF FF FF"));
    EXPECT_EQ(pdev_->dwBltState, 0u);
    EXPECT_EQ(pdev_->pcoSavedBlt, nullptr);
}

TEST_F(BltTest, ReducedReissueReturnsTheEnginesResult) {
    // The engine cannot call back a device without DrvCopyBits: the blt fails with it.
    Neutral(50);
    eng::BindDeviceDriver(hdev_, nullptr, 0);
    BitmapPtr src = Filled(32, 8, BMF_1BPP, 0x00);
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    EXPECT_FALSE(Blt(src.get(), xlo.get(), {100, 100, 132, 108}, {0, 0}, 0xCCCC));
    EXPECT_EQ(pdev_->dwBltState, 0u);
}

TEST_F(BltTest, ColourSourceIsHalftonedAndComesBackAsOneBit) {
    // A black 24-bit source: the engine halftones it to black dots and calls DrvCopyBits
    // with its one-bit result, which goes out at the target: F2 16 x 4 of FF FF.
    BitmapPtr src = Filled(16, 4, BMF_24BPP, 0x00);
    EXPECT_TRUE(Blt(src.get(), nullptr, {100, 200, 116, 204}, {0, 0}, 0xCCCC));
    EXPECT_EQ(Out(), H(std::string(kCopyRop) + " " + kPageClip + " " +
                       SampleImage("FF FF FF FF FF FF FF FF")));
    EXPECT_EQ(xlate_.jFlags, 0);
    EXPECT_EQ(xlate_.ulXorMask, 0u);
}

TEST_F(BltTest, NestedHalftoningIsRefused) {
    // Inside a halftoning call that allowed no other, a colour source cannot be
    // halftoned again: FALSE after the ROP, nothing else.
    xlate_.jFlags = xlate_flag::InHalftone;
    BitmapPtr src = Filled(16, 4, BMF_24BPP, 0x00);
    EXPECT_FALSE(Blt(src.get(), nullptr, {100, 200, 116, 204}, {0, 0}, 0xCCCC));
    EXPECT_EQ(Out(), H(kCopyRop));
    EXPECT_EQ(xlate_.jFlags, xlate_flag::InHalftone);
    // With one more allowed it goes through.
    xlate_.jFlags = xlate_flag::InHalftone | xlate_flag::HalftoneAgain;
    Clear();
    EXPECT_TRUE(Blt(src.get(), nullptr, {100, 200, 116, 204}, {0, 0}, 0xCCCC));
    EXPECT_EQ(Images().size(), 1u);
}

TEST_F(BltTest, StretchBltIsHalftonedEvenForOneBitSources) {
    // 16 x 4 black dots stretched to 32 x 8: A6 CC CC, then the engine's one-bit
    // result through DrvCopyBits, 32 black dots a row.
    BitmapPtr src = Filled(16, 4, BMF_1BPP, 0x00);
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    RECTL dest{100, 200, 132, 208};
    RECTL from{0, 0, 16, 4};
    EXPECT_TRUE(DrvStretchBlt(pso_, src.get(), nullptr, nullptr, xlo.get(), nullptr, nullptr, &dest, &from, nullptr,
                              COLORONCOLOR));
    const std::vector<Placed> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].at.x, 100);
    EXPECT_EQ(images[0].at.y, 200);
    EXPECT_EQ(images[0].image.width, 32u);
    EXPECT_EQ(images[0].image.height, 8u);
    EXPECT_EQ(images[0].image.bits, std::vector<BYTE>(32, 0xFF));
    EXPECT_EQ(Out().substr(0, 8), H(kCopyRop));
}

// ---- brush fills ----------------------------------------------------------------------------------

TEST_F(BltTest, ComplexClipGivesOneFillPerRectangle) {
    // Pattern copy over (0, 0, 1000, 1000) through a region of three rectangles whose
    // path the engine cannot give: one DB per rectangle, each cut to it; no clip
    // rectangle but the page's.
    eng::ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = {{100, 200, 150, 250}, {200, 200, 250, 250}, {100, 300, 150, 350}};
    desc.pathUnavailable = true;
    eng::Owned<CLIPOBJ> clip(eng::MakeClip(desc));
    eng::Owned<BRUSHOBJ> brush(SolidBlack());
    EXPECT_TRUE(Blt(nullptr, nullptr, {0, 0, 1000, 1000}, {0, 0}, 0xF0F0, clip.get(), brush.get()));
    EXPECT_EQ(Out(), H(std::string(kPageClip) + " " + kBlackPatternCopy +
                       " DB 32 00 32 00 64 00 C8"     // (100, 200) 50 x 50
                       " DB 32 00 32 00 C8 00 C8"     // (200, 200)
                       " DB 32 00 32 00 64 01 2C"));  // (100, 300)
}

TEST_F(BltTest, RectangleClipCutsTheFill) {
    // The clip (150, 250, 180, 270) as the engine gives it (exclusive edges): one DB
    // 30 x 20 at (150, 250).
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({150, 250, 180, 270}));
    eng::Owned<BRUSHOBJ> brush(SolidBlack());
    EXPECT_TRUE(Blt(nullptr, nullptr, {100, 200, 300, 400}, {0, 0}, 0xF0F0, clip.get(), brush.get()));
    EXPECT_EQ(Out(), H(std::string(kPageClip) + " " + kBlackPatternCopy + " DB 14 00 1E 00 96 00 FA"));
}

TEST_F(BltTest, HalftonedSourceAfterTheBrush) {
    // B8B8 realises the brush without a fill (A5, A6 of B8's code E2), then always
    // halftones the source, even a black-and-white one.
    BitmapPtr src = Filled(16, 4, BMF_1BPP, 0x00);
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    eng::Owned<BRUSHOBJ> brush(SolidBlack());
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 200, 116, 204}, {0, 0}, 0xB8B8, nullptr, brush.get()));
    EXPECT_EQ(Out(), H(std::string(kPageClip) + " A5 01 10 00 A6 00 E2 E2 " +
                       SampleImage("FF FF FF FF FF FF FF FF")));
}

// ---- sources under a clip --------------------------------------------------------------------------

TEST_F(BltTest, SourceUnderAClipPathGoesOutOnce) {
    // A region the printer takes as its clip path: B5 02 with the region's outline, then
    // the whole 16 x 4 source once at the target; the printer's clip does the cutting.
    eng::Owned<CLIPOBJ> clip(eng::MakeComplexClip({{100, 200, 108, 202}, {104, 202, 116, 204}}));
    BitmapPtr src = Mono(16, SampleRows());
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 200, 116, 204}, {0, 0}, 0xCCCC, clip.get()));
    std::vector<std::string> mnemonics;
    for (const vtrx::Command& c : Decoded()) mnemonics.push_back(c.mnemonic.substr(0, 2));
    EXPECT_EQ(mnemonics, (std::vector<std::string>{"FS", "A6", "B5", "B6", "F2"})) << vtrx::DescribeStream(Bytes());
    const std::vector<Placed> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].at.x, 100);
    EXPECT_EQ(images[0].at.y, 200);
    EXPECT_EQ(images[0].image.width, 16u);
    EXPECT_EQ(images[0].image.height, 4u);
}

TEST_F(BltTest, SourceUnderARegionOfRectanglesGoesOutPerRectangle) {
    // The region's path is not to be had: each rectangle takes its own part of the
    // source, placed at the rectangle, under the page clip.
    eng::ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = {{100, 200, 108, 202}, {104, 202, 116, 204}, {300, 300, 310, 310}};
    desc.pathUnavailable = true;
    eng::Owned<CLIPOBJ> clip(eng::MakeClip(desc));
    BitmapPtr src = Mono(16, SampleRows());
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 200, 116, 204}, {0, 0}, 0xCCCC, clip.get()));
    EXPECT_EQ(Out(), H(std::string(kCopyRop) + " " + kPageClip +
                       // (100, 200) 8 x 2 from the source's (0, 0): 0F, 00
                       " B6 64 00 C8 F2 00 00 00 00 08 00 02 00 00 00 02 0F 00"
                       // (104, 202) 12 x 2 from (4, 2): 00 FF gathered is 0F F0, complemented
                       // and cut to 12 dots F0 00; AA 55 gives 5A A0
                       " B6 68 00 CA F2 00 00 00 00 0C 00 02 00 00 00 04 F0 00 5A A0"));
}

TEST_F(BltTest, CopyOntoATurnedPageUnderARegion) {
    // DrvCopyBits onto a turned page under a complex clip: each rectangle's part turned.
    TurnedPage();
    eng::ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = {{100, 200, 108, 204}, {108, 200, 116, 204}};
    desc.pathUnavailable = true;
    eng::Owned<CLIPOBJ> clip(eng::MakeClip(desc));
    BitmapPtr src = Mono(16, SampleRows());
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    RECTL trg{100, 200, 116, 204};
    POINTL origin{0, 0};
    EXPECT_TRUE(DrvCopyBits(pso_, src.get(), clip.get(), xlo.get(), &trg, &origin));
    const std::vector<Placed> images = Images();
    ASSERT_EQ(images.size(), 2u);
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[i].image.width, 4u);
        EXPECT_EQ(images[i].image.height, 8u);
        POINTL corner{static_cast<LONG>(108 + 8 * i), 200};
        RotateDevicePoint(pdev_, 0, &corner);
        EXPECT_EQ(images[i].at.x, corner.x);
        EXPECT_EQ(images[i].at.y, corner.y);
    }
}

// ---- the brush image --------------------------------------------------------------------------------

TEST_F(BltTest, BrushImageFromAOneBitSource) {
    // During a brush image the source's 24 x 24 dots from the source point become
    // pattern 1: A0 03 01 01 and 72 bytes, A4 00 01 01, then the shades. A 16 x 8
    // source gives white where it has no dots.
    std::vector<std::vector<BYTE>> rows(8, std::vector<BYTE>{0x0F, 0xF0});
    BitmapPtr src = Mono(16, rows);
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    pdev_->flMode |= mode_bit::BrushImage;
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {0, 0, 24, 24}, {0, 0}, 0xCCCC));
    std::string pattern;
    for (int r = 0; r < 24; ++r) pattern += r < 8 ? "F0 0F 00 " : "00 00 00 ";
    EXPECT_EQ(Out(), H(std::string(kCopyRop) + " A0 03 01 01 " + pattern + kBrushImageTail));
    // The same image again: only the selection.
    Clear();
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {0, 0, 24, 24}, {0, 0}, 0xCCCC));
    EXPECT_EQ(Out(), H("A4 00 01 01"));
    // From the source point (8, 4): only 8 columns and 4 rows are the source's.
    Clear();
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {0, 0, 24, 24}, {8, 4}, 0xCCCC));
    std::string shifted;
    for (int r = 0; r < 24; ++r) shifted += r < 4 ? "0F 00 00 " : "00 00 00 ";
    EXPECT_EQ(Out(), H("A0 03 01 01 " + shifted + "A4 00 01 01"));
}

TEST_F(BltTest, ColourBrushGoesOutAsABrushImage) {
    // A 24-bit brush of black: drawn into 24 x 24 by the engine, halftoned, and sent as
    // the brush image (72 bytes FF) under source copy, then the fill of the rectangle
    // under its own ROP again (pattern copy).
    eng::PatternSpec pattern;
    pattern.width = 8;
    pattern.height = 8;
    pattern.format = BMF_24BPP;
    pattern.bits.assign(8 * 24, 0x00);
    eng::Owned<BRUSHOBJ> brush(eng::MakePatternBrush(pattern, RealizeWithLibrary, pso_));
    EXPECT_TRUE(Blt(nullptr, nullptr, {100, 200, 300, 400}, {0, 0}, 0xF0F0, nullptr, brush.get()));
    std::string black;
    for (int i = 0; i < 72; ++i) black += "FF ";
    EXPECT_EQ(Out(), H(std::string(kPageClip) + " " + kCopyRop + " A0 03 01 01 " + black + kBrushImageTail +
                       " A6 00 F0 F0 DB C8 00 C8 00 64 00 C8"));
    EXPECT_EQ(pdev_->flMode & mode_bit::BrushImage, 0u);
}

// ---- source rectangles ---------------------------------------------------------------------------------

TEST_F(BltTest, SourceRectanglesAreCutToTheSource) {
    struct Case {
        const char* name;
        RECTL trg;
        POINTL from;
        size_t images;
        POINTL at;
        uint32_t width;
        uint32_t height;
    };
    const std::vector<Case> cases = {
        {"inside", {100, 200, 116, 204}, {0, 0}, 1, {100, 200}, 16, 4},
        // The target asks for 32 x 8 of a 16 x 4 source: the source's 16 x 4.
        {"target larger than the source", {100, 200, 132, 208}, {0, 0}, 1, {100, 200}, 16, 4},
        // From (-8, -2): the source's (0, 0, 8, 2) at the target's (108, 202).
        {"before the source", {100, 200, 116, 204}, {-8, -2}, 1, {108, 202}, 8, 2},
        // From (12, 3): 4 x 1 dots.
        {"across the far corner", {100, 200, 116, 204}, {12, 3}, 1, {100, 200}, 4, 1},
        {"beyond the source", {100, 200, 116, 204}, {16, 0}, 0, {}, 0, 0},
        {"far beyond", {100, 200, 116, 204}, {0x7FFFFFF0, 0x7FFFFFF0}, 0, {}, 0, 0},
        {"empty target", {100, 200, 100, 204}, {0, 0}, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        BitmapPtr src = Mono(16, SampleRows());
        eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
        EXPECT_TRUE(Blt(src.get(), xlo.get(), c.trg, c.from, 0xCCCC));
        const std::vector<Placed> images = Images();
        ASSERT_EQ(images.size(), c.images);
        if (c.images == 0) continue;
        EXPECT_EQ(images[0].at.x, c.at.x);
        EXPECT_EQ(images[0].at.y, c.at.y);
        EXPECT_EQ(images[0].image.width, c.width);
        EXPECT_EQ(images[0].image.height, c.height);
    }
}

TEST_F(BltTest, ColumnsFromAnyBitAreGathered) {
    // From column 4 of the sample: 12 dots a row, gathered across the byte boundary and
    // complemented: FF 00 | 0F F0 | F0 00 | 5A A0 (the bits beyond 12 dots cleared).
    BitmapPtr src = Mono(16, SampleRows());
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 200, 112, 204}, {4, 0}, 0xCCCC));
    EXPECT_EQ(Out(), H(std::string(kCopyRop) + " " + kPageClip +
                       " B6 64 00 C8 F2 00 00 00 00 0C 00 04 00 00 00 08 FF 00 0F F0 F0 00 5A A0"));
}

TEST_F(BltTest, LargerSourcesAreCompressed) {
    // 64 x 8 dots, every row the same: row coding pays (kind 20); the rows decode back
    // to the complemented source.
    std::vector<std::vector<BYTE>> rows(8, std::vector<BYTE>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
    BitmapPtr src = Mono(64, rows);
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 200, 164, 208}, {0, 0}, 0xCCCC));
    const std::vector<Placed> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image.kind, vtrx::kCodedRows);
    std::vector<BYTE> expected;
    for (int r = 0; r < 8; ++r) {
        for (BYTE b : rows[0]) expected.push_back(static_cast<BYTE>(~b));
    }
    EXPECT_EQ(images[0].image.bits, expected);
    // From column 4 the rows are gathered and sent raw.
    Neutral();
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 200, 160, 208}, {4, 0}, 0xCCCC));
    const std::vector<Placed> gathered = Images();
    ASSERT_EQ(gathered.size(), 1u);
    EXPECT_EQ(gathered[0].image.kind, vtrx::kRawRows);
    EXPECT_EQ(gathered[0].image.width, 60u);
}

// ---- scales and turned pages ------------------------------------------------------------------------------

TEST_F(BltTest, EnlargedPagesUseF4AndStopAtThePageEdge) {
    struct Case {
        const char* name;
        RECTL trg;
        size_t images;
        uint32_t width;
        uint32_t destWidth;
    };
    const std::vector<Case> cases = {
        // 16 x 4 at 150 %: F4 destination 24 x 6.
        {"inside the page", {100, 200, 116, 204}, 1, 16, 24},
        // At 2660 the part starts at 3990 on the printer: 7 dots reach the edge at 4000
        // (7 x 1.5 = 10.5).
        {"across the right edge", {2660, 200, 2676, 204}, 1, 7, 10},
        // At 2670 it would start at 4005, beyond the page: nothing.
        {"beyond the right edge", {2670, 200, 2686, 204}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral(150);
        BitmapPtr src = Mono(16, SampleRows());
        eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
        EXPECT_TRUE(Blt(src.get(), xlo.get(), c.trg, {0, 0}, 0xCCCC));
        const std::vector<Placed> images = Images();
        ASSERT_EQ(images.size(), c.images);
        if (c.images == 0) continue;
        EXPECT_EQ(images[0].image.opcode, 0xF4);
        EXPECT_EQ(images[0].image.width, c.width);
        EXPECT_EQ(images[0].image.destWidth, c.destWidth);
        EXPECT_EQ(images[0].image.destHeight, 6u);
        EXPECT_EQ(images[0].at.x, c.trg.left * 3 / 2);
    }
}

TEST_F(BltTest, TurnedPageSendsTurnedImages) {
    // A landscape page in a portrait cell: the 16 x 4 source becomes 4 dots by 16 rows,
    // its right column the top row, placed where the turn puts the target's top-right
    // corner.
    TurnedPage();
    BitmapPtr src = Mono(16, SampleRows());
    const std::vector<BYTE> before = Snapshot(src.get());
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 200, 116, 204}, {0, 0}, 0xCCCC));
    const std::vector<Placed> images = Images();
    ASSERT_EQ(images.size(), 1u);
    const vtrx::RasterImage& image = images[0].image;
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 16u);
    // The complemented source: black where its bit is 0.
    const auto black = [&](int x, int y) {
        const BYTE b = SampleRows()[static_cast<size_t>(y)][static_cast<size_t>(x / 8)];
        return ((b >> (7 - x % 8)) & 1) == 0;
    };
    for (uint32_t row = 0; row < 16; ++row) {
        for (uint32_t col = 0; col < 4; ++col) {
            EXPECT_EQ(image.Black(col, row), black(15 - static_cast<int>(row), static_cast<int>(col)))
                << "row " << row << " column " << col;
        }
    }
    POINTL corner{116, 200};
    RotateDevicePoint(pdev_, 0, &corner);
    EXPECT_EQ(images[0].at.x, corner.x);
    EXPECT_EQ(images[0].at.y, corner.y);
    EXPECT_EQ(pdev_->dyBltAdjust, 0);
    EXPECT_EQ(Snapshot(src.get()), before);
}

// ---- the caller's bitmap ----------------------------------------------------------------------------------

TEST_F(BltTest, CallersBitmapIsLeftAsItWas) {
    std::vector<std::vector<BYTE>> rows;
    for (int r = 0; r < 8; ++r) rows.push_back({static_cast<BYTE>(r * 37), 0x5A, 0xC3, static_cast<BYTE>(~(r * 11))});
    struct Case {
        const char* name;
        ROP4 rop;
        POINTL from;
        std::function<void()> setup;
    };
    const std::vector<Case> cases = {
        {"compressed copy", 0xCCCC, {0, 0}, [] {}},
        {"gathered copy", 0xCCCC, {3, 1}, [] {}},
        {"inverted source", 0x6969, {0, 0}, [] {}},
        {"turned page", 0xCCCC, {1, 0}, [this] { TurnedPage(); }},
        {"brush image", 0xCCCC, {0, 0}, [this] { pdev_->flMode |= mode_bit::BrushImage; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        c.setup();
        BitmapPtr src = Mono(32, rows);
        const std::vector<BYTE> before = Snapshot(src.get());
        eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
        EXPECT_TRUE(Blt(src.get(), xlo.get(), {100, 200, 132, 208}, c.from, c.rop));
        EXPECT_EQ(Snapshot(src.get()), before);
        pdev_->flMode &= ~mode_bit::BrushImage;
    }
}

// ---- DrvCopyBits --------------------------------------------------------------------------------------

TEST_F(BltTest, CopyBitsOfAMonoSourceSendsItAtItsPlace) {
    BitmapPtr src = Mono(16, SampleRows());
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    RECTL trg{100, 200, 116, 204};
    POINTL origin{0, 0};
    EXPECT_TRUE(DrvCopyBits(pso_, src.get(), nullptr, xlo.get(), &trg, &origin));
    EXPECT_EQ(Out(), H(std::string(kCopyRop) + " " + kPageClip + " " + SampleImage(kComplemented)));
    // From another source point the copy is halftoned by the engine (1:1), and comes
    // back the same.
    Neutral();
    RECTL part{100, 200, 108, 204};
    POINTL from{8, 0};
    EXPECT_TRUE(DrvCopyBits(pso_, src.get(), nullptr, xlo.get(), &part, &from));
    const std::vector<Placed> images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image.bits, (std::vector<BYTE>{0xF0, 0xFF, 0x00, 0xAA}));
}

TEST_F(BltTest, CopyFromTheDeviceReadsWhite) {
    // The printer's page cannot be read back: the bitmap's rectangle becomes white.
    BitmapPtr target = Filled(16, 4, BMF_1BPP, 0x00);
    RECTL rect{0, 0, 8, 2};
    POINTL from{0, 0};
    EXPECT_TRUE(DrvCopyBits(target.get(), pso_, nullptr, nullptr, &rect, &from));
    EXPECT_EQ(RowOf(target.get(), 0)[0], 0xFF);
    EXPECT_EQ(RowOf(target.get(), 1)[0], 0xFF);
    EXPECT_EQ(RowOf(target.get(), 1)[1], 0x00);
    EXPECT_EQ(RowOf(target.get(), 2)[0], 0x00);
    EXPECT_EQ(Out(), "");
}

// ---- all as bitmap --------------------------------------------------------------------------------------

TEST_F(BltTest, AllAsBitmapLeavesTheDrawingToTheEngine) {
    // The page bitmap of the banding mode: the blts draw into it, the stream stays empty.
    pdev_->dm.Private.Flags |= devmode_flag::AllBitmap;
    BitmapPtr page = Filled(64, 16, BMF_1BPP, 0xFF);
    page->dhpdev = pdev_;
    BitmapPtr src = Filled(16, 4, BMF_1BPP, 0x00);
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    RECTL trg{8, 2, 24, 6};
    POINTL from{0, 0};
    EXPECT_TRUE(DrvBitBlt(page.get(), src.get(), nullptr, nullptr, xlo.get(), &trg, &from, nullptr, nullptr, nullptr,
                          0x8888));
    EXPECT_EQ(RowOf(page.get(), 2)[1], 0x00);
    EXPECT_EQ(RowOf(page.get(), 2)[0], 0xFF);
    RECTL copy{32, 8, 48, 12};
    EXPECT_TRUE(DrvCopyBits(page.get(), src.get(), nullptr, xlo.get(), &copy, &from));
    EXPECT_EQ(RowOf(page.get(), 8)[4], 0x00);
    // A colour source is halftoned into the page.
    BitmapPtr colour = Filled(16, 4, BMF_24BPP, 0x00);
    RECTL stretched{0, 12, 16, 16};
    EXPECT_TRUE(DrvCopyBits(page.get(), colour.get(), nullptr, nullptr, &stretched, &from));
    EXPECT_EQ(RowOf(page.get(), 12)[0], 0x00);
    EXPECT_EQ(Out(), "");
}

// ---- CheckMonoSource, GatherRowBits ------------------------------------------------------------------------

TEST_F(BltTest, CheckMonoSourceAcceptsBlackAndWhiteOneBitSources) {
    struct Case {
        const char* name;
        ULONG format;
        FLONG flags;
        std::vector<ULONG> table;
        uint32_t mask;
        BOOL accepted;
        uint8_t first;
    };
    const std::vector<Case> cases = {
        {"black, white", BMF_1BPP, XO_TABLE, kBlackWhite, 0, TRUE, 0},
        {"white, black", BMF_1BPP, XO_TABLE, kWhiteBlack, 0, TRUE, 7},
        {"one entry", BMF_1BPP, XO_TABLE, {0xFFFFFF}, 0, TRUE, 7},
        // The halftoning call's exclusive-or mask turns black into white.
        {"masked", BMF_1BPP, XO_TABLE, kBlackWhite, 0xFFFFFFFF, TRUE, 7},
        {"three entries", BMF_1BPP, XO_TABLE, {0, 0xFFFFFF, 0}, 0, FALSE, 255},
        {"grey", BMF_1BPP, XO_TABLE, {0x808080, 0xFFFFFF}, 0, FALSE, 255},
        {"pure red", BMF_1BPP, XO_TABLE, {0x0000FF, 0xFFFFFF}, 0, FALSE, 255},
        {"trivial translation", BMF_1BPP, XO_TRIVIAL, {}, 0, FALSE, 255},
        {"four bits", BMF_4BPP, XO_TABLE, kBlackWhite, 0, FALSE, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xlate_.ajColorCode[0] = 255;
        xlate_.ulXorMask = c.mask;
        BitmapPtr src = MakeBitmap(16, 4, c.format);
        eng::TranslationSpec desc;
        desc.flXlate = c.flags;
        desc.table = c.table;
        eng::Owned<XLATEOBJ> xlo(eng::MakeTranslation(desc));
        EXPECT_EQ(CheckMonoSource(pdev_, src.get(), xlo.get()), c.accepted);
        EXPECT_EQ(xlate_.ajColorCode[0], c.first);
        if (c.accepted) {
            EXPECT_EQ(xlate_.ulXorMask, 0u);
        }
    }
    EXPECT_FALSE(CheckMonoSource(pdev_, pso_, nullptr));
    EXPECT_FALSE(CheckMonoSource(pdev_, nullptr, nullptr));
}

TEST(GatherRowBits, CopiesFromAnyBitInsideTheRow) {
    const BYTE row[3] = {0xF0, 0x0F, 0xAA};
    struct Case {
        uint32_t firstBit;
        uint32_t count;
        std::vector<BYTE> bytes;
    };
    const std::vector<Case> cases = {
        {0, 3, {0xF0, 0x0F, 0xAA}},
        {4, 2, {0x00, 0xFA}},
        // The last byte has no next byte in the row: its low bits are 0.
        {4, 3, {0x00, 0xFA, 0xA0}},
        {20, 1, {0xA0}},
        // Nothing of the row: 0.
        {24, 2, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstBit);
        std::vector<BYTE> out(c.count, 0x55);
        GatherRowBits(out.data(), row, c.firstBit, c.count, 3);
        EXPECT_EQ(out, c.bytes);
    }
}

// ---- brush realisation and dithering -------------------------------------------------------------------------

TEST_F(BltTest, RealizedBrushRecords) {
    // A one-bit 8 x 8 pattern stored bottom-up with its two colours: the header, the
    // rows in memory order padded to 4 bytes, the colours after them.
    eng::PatternSpec pattern;
    pattern.topDown = false;
    for (BYTE b = 0; b < 8; ++b) pattern.bits.insert(pattern.bits.end(), {static_cast<BYTE>(0x11 * b), 0, 0, 0});
    pattern.colors = {0x0000FF, 0xFFFFFF};
    eng::Owned<BRUSHOBJ> brush(eng::MakePatternBrush(pattern, RealizeWithLibrary, pso_));
    const auto* realized = static_cast<const BYTE*>(BRUSHOBJ_pvGetRbrush(brush.get()));
    ASSERT_NE(realized, nullptr);
    RealizedBrush head{};
    std::memcpy(&head, realized, sizeof(head));
    EXPECT_EQ(head.cx, 8u);
    EXPECT_EQ(head.cy, 8u);
    EXPECT_EQ(head.iFormat, BMF_1BPP);
    EXPECT_EQ(head.flBitmap, 0u);
    EXPECT_EQ(head.cColors, 2u);
    EXPECT_EQ(head.offColors, sizeof(RealizedBrush) + 32);
    // Handed in as "no hatch" (6), it is kept as a pattern, not as style 6 (solid).
    EXPECT_EQ(head.iHatch, 7u);
    std::vector<BYTE> firstBytes;
    for (int i = 0; i < 8; ++i) firstBytes.push_back(realized[sizeof(RealizedBrush) + i * 4]);
    // Memory order of a bottom-up bitmap (the pattern's bytes as given): its bottom row
    // first, as the flags say.
    EXPECT_EQ(firstBytes, (std::vector<BYTE>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    ULONG colours[2];
    std::memcpy(colours, realized + head.offColors, sizeof(colours));
    EXPECT_EQ(colours[0], 0x0000FFu);
    EXPECT_EQ(colours[1], 0xFFFFFFu);

    // A hatch keeps only its style and colours.
    eng::Owned<BRUSHOBJ> hatch(eng::MakeHatchBrush(HS_CROSS, 0x000000, 0xFFFFFF, RealizeWithLibrary, pso_));
    const auto* hatched = static_cast<const BYTE*>(BRUSHOBJ_pvGetRbrush(hatch.get()));
    ASSERT_NE(hatched, nullptr);
    std::memcpy(&head, hatched, sizeof(head));
    EXPECT_EQ(head.iHatch, HS_CROSS);
    EXPECT_EQ(head.cx, 0u);
    EXPECT_EQ(head.cColors, 2u);
    EXPECT_EQ(head.offColors, sizeof(RealizedBrush));

    // No memory from the engine: FALSE.
    eng::BrushSpec failing;
    failing.solid = false;
    failing.pattern = pattern;
    failing.target = pso_;
    failing.realize = RealizeWithLibrary;
    failing.failAllocation = true;
    eng::Owned<BRUSHOBJ> poor(eng::MakeBrush(failing));
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(poor.get()), nullptr);
}

TEST_F(BltTest, DitherColorAlwaysAsksTheEngineToHalftone) {
    ULONG out[8] = {};
    EXPECT_EQ(DrvDitherColor(pdev_, 0, 0x123456, out), 2u);
}

TEST_F(BltTest, OutputFailedWritesNothing) {
    pdev_->flMode |= mode_bit::OutputFailed;
    BitmapPtr src = Mono(16, SampleRows());
    eng::Owned<XLATEOBJ> xlo(eng::MakeTableTranslation(kBlackWhite));
    EXPECT_FALSE(Blt(src.get(), xlo.get(), {100, 200, 116, 204}, {0, 0}, 0xCCCC));
    RECTL trg{100, 200, 116, 204};
    RECTL from{0, 0, 16, 4};
    POINTL origin{0, 0};
    EXPECT_FALSE(DrvCopyBits(pso_, src.get(), nullptr, xlo.get(), &trg, &origin));
    EXPECT_FALSE(DrvStretchBlt(pso_, src.get(), nullptr, nullptr, xlo.get(), nullptr, nullptr, &trg, &from, nullptr,
                               HALFTONE));
    EXPECT_EQ(Out(), "");
}

}  // namespace
