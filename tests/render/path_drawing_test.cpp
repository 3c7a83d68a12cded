// The path entry points: rectangles as one DB/DC, open and closed polylines, several
// subpaths as one polygon, curves as EA or in text form at the limits, the engine's
// fill for what the printer cannot take (and its result), malformed paths, DrvPaint,
// brushes, and the stream staying decodable.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/draw_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi_engine_draw.h"
#include "platform/spooler/testing.h"
#include "render/brushes.h"
#include "render/clipping.h"
#include "render/ddi.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/path_drawing.h"
#include "render/path_records.h"
#include "render/pdev.h"
#include "tests/render/drawing_fixture.h"
#include "tests/render/sample_printer.h"
#include "tools/vtrx_decoder.h"
#include "tests/test_folder.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

constexpr const char16_t* kPrinter = u"Tessaline A3 Paths";

std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

constexpr MIX kCopyPen = 0x0D0D;
constexpr FLONG kWinding = FP_WINDINGMODE;
// B0, AF and AC of a cosmetic solid line of width 1, then AD and A6 of a black pen.
constexpr const char* kThinBlackPen = "B0 00 00 00 AF 00 00 01 AC 00 00 00 AD 00 10 4F A6 00 F0 F0";
// A5 and A6 of a solid black brush.
constexpr const char* kBlackBrush = "A5 01 10 00 A6 00 F0 F0";
// The clip (10, 10, 100, 50): a move to 10, 10 and B1 height 41 width 91.
constexpr const char* kSmallClip = "B6 0A 00 0A B1 29 00 5B";
// The clip (0, 0, 999, 999): B2 1000 x 1000.
constexpr const char* kSquareClip = "B6 00 00 00 B2 00 03 E8 03 E8 00 00";
// The whole 4000 x 6000 page as the printer's clip.
constexpr const char* kPageClip = "B6 00 00 00 B2 00 17 70 0F A0 00 00";

// A subpath of lines through whole pixels.
eng::Subpath Poly(const std::vector<POINTL>& points, bool closed = false) {
    std::vector<POINTFIX> fix;
    for (const POINTL& p : points) fix.push_back(eng::PixelPoint(p.x, p.y));
    return eng::LineSubpath(fix, closed);
}

eng::PathSpec Spec(std::vector<eng::Subpath> subpaths, ULONG maxRecordPoints = 0) {
    eng::PathSpec desc;
    desc.subpaths = std::move(subpaths);
    desc.maxRecordPoints = maxRecordPoints;
    return desc;
}

// A closed staircase of `count` distinct points from (100, 100).
std::vector<eng::PathRecord> Staircase(LONG count) {
    std::vector<POINTL> points;
    for (LONG i = 0; i < count; ++i) points.push_back({100 + i, 100 + (i & 1) * 10});
    return eng::PathRecordsOf(Spec({Poly(points, true)}));
}

// A complex region of rectangles whose outline has too many points for a clip path.
eng::ClipSpec RegionWithLargePath(const std::vector<RECTL>& rects) {
    eng::ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = rects;
    desc.pathRecords = Staircase(1499);
    return desc;
}

// A realization of a hatch (style 0..5) or solid (6) brush with a two-colour table, as
// the library's DrvRealizeBrush keeps it; `calls` counts the realizations.
eng::RealizeBrushCallback FakeRealize(uint32_t style, std::vector<ULONG> colours, bool fail = false) {
    return [=](BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) -> BOOL {
        if (fail) return FALSE;
        const ULONG size = static_cast<ULONG>(sizeof(RealizedBrush) + colours.size() * sizeof(ULONG));
        auto* block = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, size));
        if (block == nullptr) return FALSE;
        RealizedBrush head{};
        head.cColors = static_cast<uint32_t>(colours.size());
        head.offColors = sizeof(RealizedBrush);
        head.iHatch = style;
        std::memcpy(block, &head, sizeof(head));
        std::memcpy(block + sizeof(head), colours.data(), colours.size() * sizeof(ULONG));
        return TRUE;
    };
}

// A device record in graphics mode at 600 dpi, scale 100, one page per sheet, no
// offsets, a 4000 x 6000 page, vector mode set up and the page's glyph area reset
// already, drawing on a device surface whose engine calls the library's DrvPaint back.
class PathDrawingTest : public DrawingTest {
protected:
    PathDrawingTest()
        : DrawingTest(kPrinter,
                      HOOK_PAINT | HOOK_BITBLT | HOOK_COPYBITS | HOOK_STRETCHBLT | HOOK_FILLPATH | HOOK_STROKEPATH,
                      {{INDEX_DrvPaint, reinterpret_cast<PFN>(&DrvPaint)},
                       {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)},
                       {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)},
                       {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&DrvStretchBlt)}}) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawingTest::SetUp());
        loose_.dhpdev = pdev_;
    }
    std::string OutText() const {
        const std::vector<BYTE> bytes = Bytes();
        return std::string(bytes.begin(), bytes.end());
    }
    // Commands of the stream so far whose opcode is `opcode` ("DB", "E0" ...).
    size_t Count(const std::string& opcode) const {
        size_t n = 0;
        for (const vtrx::Command& c : Decoded()) n += c.mnemonic.rfind(opcode + " ", 0) == 0 ? 1 : 0;
        return n;
    }
    BOOL Fill(const eng::PathSpec& desc, CLIPOBJ* clip, FLONG options = 0, BRUSHOBJ* brush = nullptr,
              SURFOBJ* surface = nullptr) {
        eng::Owned<PATHOBJ> path(eng::MakePath(desc));
        eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
        return DrvFillPath(surface != nullptr ? surface : pso_, path.get(), clip,
                           brush != nullptr ? brush : black.get(), nullptr, kCopyPen, options);
    }
    BOOL Stroke(PATHOBJ* path, CLIPOBJ* clip, const eng::LineSpec& line = eng::CosmeticLine(1),
                XFORMOBJ* xform = nullptr) {
        eng::Owned<LINEATTRS> attrs(eng::MakeLineAttributes(line));
        eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
        return DrvStrokePath(pso_, path, clip, xform, black.get(), nullptr, attrs.get(), kCopyPen);
    }
    BOOL Stroke(const eng::PathSpec& desc, CLIPOBJ* clip, const eng::LineSpec& line = eng::CosmeticLine(1),
                XFORMOBJ* xform = nullptr) {
        eng::Owned<PATHOBJ> path(eng::MakePath(desc));
        return Stroke(path.get(), clip, line, xform);
    }
    BOOL StrokeAndFill(const eng::PathSpec& desc, CLIPOBJ* clip, LONG width = 1) {
        eng::Owned<PATHOBJ> path(eng::MakePath(desc));
        eng::Owned<LINEATTRS> attrs(eng::MakeLineAttributes(eng::CosmeticLine(width)));
        eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
        return DrvStrokeAndFillPath(pso_, path.get(), clip, nullptr, black.get(), attrs.get(), black.get(), nullptr,
                                    kCopyPen, 0);
    }

    SURFOBJ loose_{};  // a surface the engine does not know: its own fill fails there
};

// The rectangle (20, 20) - (60, 40), in both orders of its corners.
const eng::Subpath kRectangle = Poly({{20, 20}, {60, 20}, {60, 40}, {20, 40}}, true);

TEST_F(PathDrawingTest, RectangleFillIsOneDbWithThePageAsClip) {
    struct Case {
        const char* name;
        eng::Subpath subpath;
        const char* figure;  // after the clip and the brush
    };
    const std::vector<Case> cases = {
        // (20, 20, 61, 41): DB height 21 width 41 at 20, 20; the page is the clip.
        {"four points", kRectangle, "B6 00 00 00 B2 00 17 70 0F A0 00 00 DB 15 00 29 00 14 00 14"},
        {"five points, the last the first", Poly({{20, 20}, {20, 40}, {60, 40}, {60, 20}, {20, 20}}),
         "B6 00 00 00 B2 00 17 70 0F A0 00 00 DB 15 00 29 00 14 00 14"},
        // Cut to the clip (10, 10, 101, 51): DB height 21 width 91 at 10, 10.
        {"partly outside", Poly({{0, 0}, {200, 0}, {200, 30}, {0, 30}}, true),
         "B6 00 00 00 B2 00 17 70 0F A0 00 00 DB 15 00 5B 00 0A 00 0A"},
        // Wholly outside the clip: nothing.
        {"outside", Poly({{200, 200}, {300, 200}, {300, 300}, {200, 300}}, true), ""},
        // A line of zero height: the two corners without the + 1, DB height 1.
        {"flat", Poly({{20, 20}, {60, 20}, {60, 20}, {20, 20}}, true),
         "B6 00 00 00 B2 00 17 70 0F A0 00 00 DB 01 00 28 00 14 00 14"},
        // One dot: a one-point polyline under the clip rectangle, no rectangle.
        {"dot", Poly({{30, 30}, {30, 30}, {30, 30}, {30, 30}}, true), nullptr},
    };
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({10, 10, 100, 50}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        if (c.figure == nullptr) {
            // The dot collapses to one device point: the engine's own fill has it.
            EXPECT_TRUE(Fill(Spec({c.subpath}), clip.get()));
            EXPECT_EQ(Count("E0"), 0u);
            EXPECT_EQ(Count("DB"), 0u);
            continue;
        }
        EXPECT_TRUE(Fill(Spec({c.subpath}), clip.get()));
        EXPECT_EQ(Out(), H(std::string(kSmallClip) + " " + kBlackBrush + " " + c.figure));
    }
}

TEST_F(PathDrawingTest, RectangleStrokeAndFillIsOneDc) {
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({10, 10, 100, 50}));
    // Pen width 1 inside the clip: DC with the page as clip.
    EXPECT_TRUE(StrokeAndFill(Spec({kRectangle}), clip.get(), 1));
    // The pen's ROP is the brush's: A6 is not repeated.
    EXPECT_EQ(Out(), H(std::string(kThinBlackPen) + " " + kSmallClip + " A5 01 10 00 " + kPageClip +
                       " DC 15 00 29 00 14 00 14"));
    // Pen width 3: the outline may reach past the clip, so the clip rectangle stays.
    Neutral();
    EXPECT_TRUE(StrokeAndFill(Spec({kRectangle}), clip.get(), 3));
    EXPECT_EQ(Out(), H("B0 00 00 00 AF 00 00 03 AC 00 00 00 AD 00 10 4F A6 00 F0 F0 " + std::string(kSmallClip) +
                       " A5 01 10 00 DC 15 00 29 00 14 00 14"));
    // Partly outside with pen width 1: taken whole, under the clip rectangle.
    Neutral();
    EXPECT_TRUE(StrokeAndFill(Spec({Poly({{0, 0}, {200, 0}, {200, 30}, {0, 30}}, true)}), clip.get(), 1));
    EXPECT_EQ(Out(), H(std::string(kThinBlackPen) + " " + kSmallClip + " A5 01 10 00 DC 1F 00 C9 00 00 00 00"));
}

TEST_F(PathDrawingTest, TrianglesArePolylines) {
    struct Case {
        const char* name;
        bool closed;
        const char* figure;
    };
    const std::vector<Case> cases = {
        // A move to the first point and E0 00 00 02 with the other two.
        {"open", false, "B6 64 00 64 E0 00 00 02 00 C8 00 64 00 96 00 C8"},
        // Closed: outlined over shade 0, E0 00 00 03 with the first point repeated.
        {"closed", true, "A5 01 00 00 B6 64 00 64 E0 00 00 03 00 C8 00 64 00 96 00 C8 00 64 00 64"},
    };
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        EXPECT_TRUE(Stroke(Spec({Poly({{100, 100}, {200, 100}, {150, 200}}, c.closed)}), clip.get()));
        EXPECT_EQ(Out(), H(std::string(kThinBlackPen) + " " + kSquareClip + " " + c.figure));
        EXPECT_EQ(pdev_->iPathKind, c.closed ? path_kind::ClosedStroke : path_kind::Stroke);
    }
}

TEST_F(PathDrawingTest, SeveralSubpaths) {
    const eng::Subpath first = Poly({{100, 100}, {200, 100}, {150, 200}}, true);
    const eng::Subpath second = Poly({{300, 300}, {400, 300}, {350, 400}});
    const std::string points1 = "00 64 00 64 00 C8 00 64 00 96 00 C8";
    const std::string points2 = "01 2C 01 2C 01 90 01 2C 01 5E 01 90";
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    struct Case {
        const char* name;
        FLONG options;
        std::string bytes;
    };
    // One polygon: E8, rule 81 (winding) or 80, N = 6 points + 3, each subpath as 00 00
    // count and its points, then 00 00 00 00.
    const std::vector<Case> cases = {
        {"winding", kWinding, "E8 81 00 09 00 00 00 03 " + points1 + " 00 00 00 03 " + points2 + " 00 00 00 00"},
        {"alternate", 0, "E8 80 00 09 00 00 00 03 " + points1 + " 00 00 00 03 " + points2 + " 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        EXPECT_TRUE(Fill(Spec({first, second}), clip.get(), c.options));
        EXPECT_EQ(Out(), H(std::string(kSquareClip) + " " + kBlackBrush + " " + c.bytes));
    }
    // Stroked with one subpath closed: a polyline each; the closed one returns to its
    // start, the open one repeats its end.
    Neutral();
    EXPECT_TRUE(Stroke(Spec({first, second}), clip.get()));
    EXPECT_EQ(Out(), H(std::string(kThinBlackPen) + " " + kSquareClip + " B6 64 00 64 E0 00 00 03 00 C8 00 64 " +
                       "00 96 00 C8 00 64 00 64 B8 00 01 2C 00 00 01 2C E0 00 00 03 01 90 01 2C 01 5E 01 90 " +
                       "01 5E 01 90"));
}

TEST_F(PathDrawingTest, SplitRecordsAreOnePath) {
    // The rectangle's points in records of two: not all in the first record, so it is a
    // polygon, not a rectangle.
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    EXPECT_TRUE(Fill(Spec({kRectangle}, 2), clip.get()));
    EXPECT_EQ(Out(), H(std::string(kSquareClip) + " " + kBlackBrush +
                       " E8 00 00 04 00 14 00 14 00 3C 00 14 00 3C 00 28 00 14 00 28"));
    // A stroke split after its start point draws as one polyline.
    Neutral();
    EXPECT_TRUE(Stroke(Spec({Poly({{100, 100}, {200, 100}, {150, 200}})}, 1), clip.get()));
    EXPECT_EQ(Out(), H(std::string(kThinBlackPen) + " " + kSquareClip +
                       " B6 64 00 64 E0 00 00 02 00 C8 00 64 00 96 00 C8"));
}

// A rectangle and a second subpath that lies inside one pixel.
eng::PathSpec WithCollapsedSubpath() {
    eng::Subpath dot;
    dot.start = eng::FixPoint(500 * 16, 500 * 16);
    dot.runs.push_back({false, {eng::FixPoint(500 * 16 + 5, 500 * 16 + 9), eng::FixPoint(500 * 16 + 9, 500 * 16 + 3)}});
    dot.closed = true;
    return Spec({Poly({{100, 100}, {140, 100}, {140, 120}, {100, 120}}, true), dot});
}

TEST_F(PathDrawingTest, CollapsedSubpathGoesToTheEngine) {
    const eng::PathSpec desc = WithCollapsedSubpath();
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    // The engine fills through DrvPaint: rectangles, no polygon.
    EXPECT_TRUE(Fill(desc, clip.get()));
    const std::vector<vtrx::Command> commands = Decoded();
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u) << vtrx::FormatCommands(commands);
    EXPECT_EQ(Count("E8"), 0u);
    EXPECT_GE(Count("DB") + Count("DD"), 1u) << vtrx::FormatCommands(commands);
    // Where the engine cannot draw, its failure is the call's.
    Neutral();
    EXPECT_FALSE(Fill(desc, clip.get(), 0, nullptr, &loose_));
}

TEST_F(PathDrawingTest, StrokeAndFillOfACollapsedSubpathIsTheFillThenTheStroke) {
    // The engine fills (rectangles), then the stroke outlines both subpaths; no polygon
    // of the two.
    const eng::PathSpec desc = WithCollapsedSubpath();
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    EXPECT_TRUE(StrokeAndFill(desc, clip.get()));
    const std::vector<vtrx::Command> commands = Decoded();
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u) << vtrx::FormatCommands(commands);
    EXPECT_EQ(Count("E8") + Count("E9"), 0u);
    EXPECT_EQ(Count("E0"), 2u) << vtrx::FormatCommands(commands);
    const std::string out = Out();
    const size_t firstFill = out.find(H("DB"));
    EXPECT_LT(firstFill, out.find(H("E0 00")));
    // Where the engine cannot fill, the call fails with the engine's error.
    Neutral();
    EngSetLastError(0);
    eng::Owned<PATHOBJ> path(eng::MakePath(desc));
    eng::Owned<LINEATTRS> attrs(eng::MakeLineAttributes(eng::CosmeticLine(1)));
    eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
    EXPECT_FALSE(DrvStrokeAndFillPath(&loose_, path.get(), clip.get(), nullptr, black.get(), attrs.get(), black.get(),
                                      nullptr, kCopyPen, 0));
    EXPECT_NE(EngGetLastError(), 0u);
}

TEST_F(PathDrawingTest, EveryStrokeAndFillFailureSetsItsLastError) {
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    eng::Owned<PATHOBJ> path(eng::MakePath(Spec({Poly({{100, 100}, {200, 100}, {150, 200}}, true)})));
    eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
    eng::Owned<LINEATTRS> attrs(eng::MakeLineAttributes(eng::CosmeticLine(1)));
    // No line attributes.
    EngSetLastError(0);
    EXPECT_FALSE(DrvStrokeAndFillPath(pso_, path.get(), clip.get(), nullptr, black.get(), nullptr, black.get(), nullptr,
                                      kCopyPen, 0));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    // A brush the engine cannot realise.
    Neutral();
    eng::Owned<BRUSHOBJ> unrealizable(eng::MakeHatchBrush(HS_CROSS, 0, 0xFFFFFF, FakeRealize(HS_CROSS, {}, true)));
    EngSetLastError(0);
    EXPECT_FALSE(DrvStrokeAndFillPath(pso_, path.get(), clip.get(), nullptr, black.get(), attrs.get(),
                                      unrealizable.get(), nullptr, kCopyPen, 0));
    EXPECT_NE(EngGetLastError(), 0u);
    // A success leaves the caller's last error.
    Neutral();
    EngSetLastError(4321);
    EXPECT_TRUE(DrvStrokeAndFillPath(pso_, path.get(), clip.get(), nullptr, black.get(), attrs.get(), black.get(),
                                     nullptr, kCopyPen, 0));
    EXPECT_EQ(EngGetLastError(), 4321u);
}

TEST_F(PathDrawingTest, FarLinesAreCutWhereTheyLeaveTheRange) {
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 3999, 5999}));
    // The clip (0, 0, 3999, 5999) as the printer takes it.
    const char* const kClipOfTheCase = "B6 00 00 00 B2 00 17 70 0F A0 00 00";
    struct Case {
        const char* what;
        std::vector<POINTL> points;
        const char* hex;  // the moves and polylines
    };
    const std::vector<Case> cases = {
        // From (-40000, 2000) to (1000, 3000): it enters the range at (-32768, 2176).
        {"a line from far left", {{-40000, 2000}, {1000, 3000}}, "B8 00 80 00 00 00 08 80 E0 00 00 01 03 E8 0B B8"},
        // The same line the other way round ends where it leaves the range.
        {"a line to far left", {{1000, 3000}, {-40000, 2000}}, "B8 00 03 E8 00 00 0B B8 E0 00 00 01 80 00 08 80"},
        // Out and back: two stretches, each with its own move.
        {"out and back", {{100, 100}, {-40000, 100}, {200, 200}},
         "B6 64 00 64 E0 00 00 01 80 00 00 64 B7 76 80 00 E0 00 00 01 00 C8 00 C8"},
        // Below the range: cut at y = 32767.
        {"a line far down", {{100, 100}, {100, 40000}}, "B6 64 00 64 E0 00 00 01 00 64 7F FF"},
        // Wholly outside: nothing is drawn.
        {"a line beyond the range", {{-40000, 100}, {-35000, 200}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Neutral();
        EXPECT_TRUE(Stroke(Spec({Poly(c.points)}), clip.get()));
        const std::string out = Out();
        const size_t pen = out.find(H(kThinBlackPen));
        ASSERT_NE(pen, std::string::npos) << out;
        // After the pen and the clip rectangle.
        const std::string figure = out.substr(pen + H(kThinBlackPen).size() + H(kClipOfTheCase).size());
        EXPECT_EQ(figure, H(c.hex)) << out;
        EXPECT_EQ(vtrx::CountUndecodable(Decoded()), 0u);
    }
}

TEST_F(PathDrawingTest, FarPolygonsAreCutGeometrically) {
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 3999, 5999}));
    // The triangle (-40000, 0), (1000, 0), (1000, 1000): its edges meet x = -32768 at y 0
    // and 176, so the fill keeps its slope inside the range.
    EXPECT_TRUE(Fill(Spec({Poly({{-40000, 0}, {1000, 0}, {1000, 1000}}, true)}), clip.get()));
    EXPECT_NE(Out().find(H("E8 00 00 04 80 00 00 00 03 E8 00 00 03 E8 03 E8 80 00 00 B0")), std::string::npos)
        << Out();
    // Two subpaths, one of them beyond the range: the other alone is left, a polygon of
    // one subpath.
    Neutral();
    EXPECT_TRUE(Fill(Spec({Poly({{100, 100}, {200, 100}, {150, 200}}, true),
                           Poly({{-40000, 100}, {-39000, 100}, {-39500, 200}}, true)}),
                     clip.get(), kWinding));
    EXPECT_NE(Out().find(H("E8 01 00 03 00 64 00 64 00 C8 00 64 00 96 00 C8")), std::string::npos) << Out();
    // Wholly beyond it: nothing.
    Neutral();
    EXPECT_TRUE(Fill(Spec({Poly({{-40000, 100}, {-39000, 100}, {-39500, 200}}, true)}), clip.get()));
    EXPECT_EQ(Count("E8"), 0u);
    // The outlined form is cut the same way.
    Neutral();
    EXPECT_TRUE(StrokeAndFill(Spec({Poly({{-40000, 0}, {1000, 0}, {1000, 1000}}, true)}), clip.get()));
    EXPECT_NE(Out().find(H("E9 00 00 04 80 00 00 00 03 E8 00 00 03 E8 03 E8 80 00 00 B0")), std::string::npos)
        << Out();
    EXPECT_EQ(vtrx::CountUndecodable(Decoded()), 0u);
}

TEST_F(PathDrawingTest, FarRectanglesKeepTheirVisiblePart) {
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 3999, 5999}));
    // (-40000, 100) to (1000, 200), outlined: held at x = -32768, 33769 wide, so that its
    // right edge stays at 1001.
    const eng::Subpath far = Poly({{-40000, 100}, {1000, 100}, {1000, 200}, {-40000, 200}}, true);
    EXPECT_TRUE(StrokeAndFill(Spec({far}), clip.get()));
    EXPECT_NE(Out().find(H("DC 65 83 E9 80 00 00 64")), std::string::npos) << Out();
}

TEST_F(PathDrawingTest, FarCurvesAreDrawnByTheEngine) {
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    eng::Subpath curve;
    curve.start = eng::PixelPoint(-33000, 100);
    curve.runs.push_back({true, {eng::PixelPoint(110, 90), eng::PixelPoint(130, 90), eng::PixelPoint(190, 100)}});
    curve.runs.push_back({false, {eng::PixelPoint(190, 150)}});
    curve.closed = true;
    EXPECT_TRUE(Fill(Spec({curve}), clip.get()));
    EXPECT_TRUE(Stroke(Spec({curve}), clip.get()));
    EXPECT_TRUE(StrokeAndFill(Spec({curve}), clip.get()));
    const std::vector<vtrx::Command> commands = Decoded();
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u) << vtrx::FormatCommands(commands);
    EXPECT_EQ(Count("EA"), 0u);
    EXPECT_EQ(OutText().find("PD"), std::string::npos) << "no text-form path";
    EXPECT_GE(Count("DB") + Count("DD"), 3u) << vtrx::FormatCommands(commands);
}

TEST_F(PathDrawingTest, CurvesWithinAndOverTheLimits) {
    pdev_->cMaxPathPoints[1] = 20;
    // A curve from (100, 100) and then `lines` line points 10 apart.
    const auto path = [](int lines) {
        eng::Subpath subpath;
        subpath.start = eng::PixelPoint(100, 100);
        subpath.runs.push_back({true, {eng::PixelPoint(110, 90), eng::PixelPoint(130, 90), eng::PixelPoint(140, 100)}});
        std::vector<POINTFIX> points;
        for (int i = 1; i <= lines; ++i) points.push_back(eng::PixelPoint(140 + 10 * i, 100));
        subpath.runs.push_back({false, points});
        return Spec({subpath});
    };
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    const std::string prefix = std::string(kThinBlackPen) + " " + kSquareClip;

    // 8 points and 1 subpath; as a curve polygon 1 + 3 + 4 x 3 = 16 points + 2 = 18: EA.
    {
        SCOPED_TRACE("curve polygon");
        Neutral();
        pdev_->cMaxPathPoints[1] = 20;
        EXPECT_TRUE(Stroke(path(4), clip.get()));
        std::string points = "00 64 00 64 00 6E 00 5A 00 82 00 5A 00 8C 00 64";
        for (int x : {150, 160, 170, 180}) {
            const std::string p = Hex({0, static_cast<BYTE>(x), 0, 100});
            points += " " + p + " " + p + " " + p;
        }
        EXPECT_EQ(Out(), H(prefix + " EA 00 00 12 00 00 00 01 00 01 00 10 " + points));
    }
    // 9 points: 1 + 3 + 15 + 2 = 21 as a curve polygon, over the limit: the text form.
    {
        SCOPED_TRACE("text form");
        Neutral();
        pdev_->cMaxPathPoints[1] = 20;
        EXPECT_TRUE(Stroke(path(5), clip.get()));
        const std::string text = OutText();
        EXPECT_EQ(Hex(Bytes()).substr(0, H(prefix).size()), H(prefix));
        EXPECT_EQ(text.substr(HexBytes(prefix).size()),
                  "NP;MA100,100;BR10,-10,20,0,10,10;PR10,0,10,0,10,0,10,0,10,0;EP;ST;");
        EXPECT_EQ(pdev_->flMode & mode_bit::TextPathOpen, 0u);
    }
    // 1 + 3 + 16 points and a subpath: 21 over the curve limit of 20: the stroke fails.
    {
        SCOPED_TRACE("over the limit");
        Neutral();
        pdev_->cMaxPathPoints[1] = 20;
        EXPECT_FALSE(Stroke(path(16), clip.get()));
        EXPECT_EQ(Count("EA"), 0u);
        EXPECT_EQ(OutText().find("NP;"), std::string::npos);
    }
}

TEST_F(PathDrawingTest, CurvePolygonModes) {
    eng::Subpath curve;
    curve.start = eng::PixelPoint(100, 100);
    curve.runs.push_back({true, {eng::PixelPoint(110, 90), eng::PixelPoint(130, 90), eng::PixelPoint(140, 100)}});
    eng::Subpath closed = curve;
    closed.closed = true;
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    const std::string body = "00 06 00 00 00 01 00 01 00 04 00 64 00 64 00 6E 00 5A 00 82 00 5A 00 8C 00 64";
    struct Case {
        const char* name;
        std::function<BOOL()> draw;
        const char* mode;
    };
    const std::vector<Case> cases = {
        {"stroke", [&] { return Stroke(Spec({curve}), clip.get()); }, "00"},
        {"closed stroke", [&] { return Stroke(Spec({closed}), clip.get()); }, "10"},
        {"fill winding", [&] { return Fill(Spec({closed}), clip.get(), kWinding); }, "12"},
        {"fill alternate", [&] { return Fill(Spec({closed}), clip.get(), 0); }, "02"},
        {"stroke and fill", [&] { return StrokeAndFill(Spec({closed}), clip.get()); }, "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        EXPECT_TRUE(c.draw());
        EXPECT_NE(Out().find(H(std::string("EA ") + c.mode + " " + body)), std::string::npos) << Out();
    }
}

TEST_F(PathDrawingTest, ThinTextPathIsStrokedThreeWide) {
    eng::Subpath curve;
    curve.start = eng::PixelPoint(100, 100);
    curve.runs.push_back({true, {eng::PixelPoint(110, 90), eng::PixelPoint(130, 90), eng::PixelPoint(140, 100)}});
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    // Scale 100 with width 2, and scale 50 with width 4 (sent as 2): 3 before "ST;".
    for (uint16_t zoom : {uint16_t{100}, uint16_t{50}}) {
        SCOPED_TRACE(zoom);
        Neutral(zoom);
        // 4 points and 1 subpath within the limit, but 6 as a curve polygon: the text form.
        pdev_->cMaxPathPoints[1] = 5;
        EXPECT_TRUE(Stroke(Spec({curve}), clip.get(), eng::CosmeticLine(zoom == 100 ? 2 : 4)));
        const std::string text = OutText();
        EXPECT_NE(text.find(std::string("EP;\xAF\x00\x00\x03ST;", 10)), std::string::npos) << Out();
        EXPECT_EQ(pdev_->Pen.wPenWidth, 3);
    }
}

TEST_F(PathDrawingTest, NoOperationMixDrawsNothing) {
    pdev_->flMode |= mode_bit::CharacterMode;
    eng::Owned<PATHOBJ> path(eng::MakePath(Spec({kRectangle})));
    eng::Owned<LINEATTRS> line(eng::MakeLineAttributes(eng::CosmeticLine(1)));
    eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(0));
    EXPECT_TRUE(DrvStrokePath(pso_, path.get(), nullptr, nullptr, brush.get(), nullptr, line.get(), 0x0B0B));
    EXPECT_TRUE(DrvFillPath(pso_, path.get(), nullptr, brush.get(), nullptr, 0x0B0B, 0));
    EXPECT_TRUE(DrvStrokeAndFillPath(pso_, path.get(), nullptr, nullptr, brush.get(), line.get(), brush.get(), nullptr,
                                     0x0B0B, 0));
    EXPECT_TRUE(DrvPaint(pso_, nullptr, brush.get(), nullptr, 0x0B0B));
    EXPECT_EQ(Out(), "");
    EXPECT_NE(pdev_->flMode & mode_bit::CharacterMode, 0u);
}

TEST_F(PathDrawingTest, OpeningOfEveryEntryPoint) {
    // From character mode with vector mode not set up: FS Y, the set-up, then the pen.
    pdev_->flMode |= mode_bit::CharacterMode;
    pdev_->wVectorRes = 0;
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    EXPECT_TRUE(Stroke(Spec({Poly({{100, 100}, {200, 100}})}), clip.get()));
    const std::string text = OutText();
    EXPECT_EQ(text.substr(0, 26), "\x1CYSU1,600,0;IP0,0,608,608;");
    EXPECT_EQ(pdev_->wVectorRes, 600);
    EXPECT_EQ(pdev_->flMode & mode_bit::CharacterMode, 0u);
    // A broken record or a failed output: FALSE, and the record's error is not reported,
    // but by DrvStrokeAndFillPath, which reports every failure.
    for (const bool broken : {true, false}) {
        SCOPED_TRACE(broken ? "broken record" : "output failed");
        Neutral();
        if (broken) pdev_->dwSignature2 = 0;
        else pdev_->flMode |= mode_bit::OutputFailed;
        EngSetLastError(1234);
        eng::Owned<PATHOBJ> path(eng::MakePath(Spec({kRectangle})));
        eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(0));
        eng::Owned<LINEATTRS> line(eng::MakeLineAttributes(eng::CosmeticLine(1)));
        EXPECT_FALSE(DrvStrokePath(pso_, path.get(), nullptr, nullptr, brush.get(), nullptr, line.get(), kCopyPen));
        EXPECT_FALSE(DrvFillPath(pso_, path.get(), nullptr, brush.get(), nullptr, kCopyPen, 0));
        EXPECT_FALSE(DrvPaint(pso_, nullptr, brush.get(), nullptr, kCopyPen));
        EXPECT_EQ(EngGetLastError(), 1234u);
        EXPECT_FALSE(DrvStrokeAndFillPath(pso_, path.get(), nullptr, nullptr, brush.get(), line.get(), brush.get(),
                                          nullptr, kCopyPen, 0));
        EXPECT_EQ(EngGetLastError(), broken ? ERROR_INVALID_PARAMETER : ERROR_WRITE_FAULT);
        pdev_->dwSignature2 = kPdevSignature;
        pdev_->flMode &= ~mode_bit::OutputFailed;
    }
}

TEST_F(PathDrawingTest, MalformedPathsWriteNothing) {
    const auto pts = [](int n) {
        std::vector<POINTFIX> p;
        for (int i = 0; i < n; ++i) p.push_back(eng::PixelPoint(100 + 10 * i, 100 + 7 * (i % 2)));
        return p;
    };
    struct Case {
        const char* name;
        std::vector<eng::PathRecord> records;
    };
    const FLONG whole = PD_BEGINSUBPATH | PD_ENDSUBPATH;
    const std::vector<Case> cases = {
        {"curve record of 4 points after the start", {{whole | PD_BEZIERS, pts(5)}}},
        {"curve record split off by 2", {{PD_BEGINSUBPATH | PD_BEZIERS, pts(4)}, {PD_ENDSUBPATH | PD_BEZIERS, pts(2)}}},
        {"second subpath bad", {{whole, pts(3)}, {whole | PD_BEZIERS, pts(3)}}},
        {"a start point alone", {{whole, pts(1)}}},
        {"a start point and an empty record", {{PD_BEGINSUBPATH, pts(1)}, {PD_ENDSUBPATH, {}}}},
        {"no start", {{PD_ENDSUBPATH, pts(3)}}},
        {"points after the end", {{whole, pts(3)}, {0, pts(2)}}},
        {"begin without points", {{PD_BEGINSUBPATH, {}}, {PD_ENDSUBPATH, pts(3)}}},
    };
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    eng::Owned<LINEATTRS> line(eng::MakeLineAttributes(eng::CosmeticLine(1)));
    eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Owned<PATHOBJ> path(eng::MakeRawPath(c.records));
        Neutral();
        EXPECT_FALSE(DrvStrokePath(pso_, path.get(), clip.get(), nullptr, brush.get(), nullptr, line.get(), kCopyPen));
        EngSetLastError(0);
        EXPECT_FALSE(DrvStrokeAndFillPath(pso_, path.get(), clip.get(), nullptr, brush.get(), line.get(), brush.get(),
                                          nullptr, kCopyPen, 0));
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(Out(), "");
        // A fill goes to the engine, whose result is the call's.
        EXPECT_EQ(DrvFillPath(&loose_, path.get(), clip.get(), brush.get(), nullptr, kCopyPen, 0), FALSE);
        EXPECT_EQ(Out(), "");
        // And the emitter alone writes nothing either.
        PathRecords records(pdev_);
        ASSERT_TRUE(records.Read(path.get()));
        pdev_->iPathKind = path_kind::Stroke;
        EXPECT_FALSE(EmitPath(pdev_, records, 0));
        EXPECT_EQ(Out(), "");
    }
    // An empty record inside a subpath adds nothing; an empty path draws nothing.
    Neutral();
    eng::Owned<PATHOBJ> withEmpty(eng::MakeRawPath({{PD_BEGINSUBPATH, pts(2)}, {PD_ENDSUBPATH, {}}}));
    EXPECT_TRUE(DrvStrokePath(pso_, withEmpty.get(), clip.get(), nullptr, brush.get(), nullptr, line.get(), kCopyPen));
    EXPECT_EQ(Out(), H(std::string(kThinBlackPen) + " " + kSquareClip + " B6 64 00 64 E0 00 00 01 00 6E 00 6B"));
    Neutral();
    eng::Owned<PATHOBJ> empty(eng::MakeRawPath({}));
    EXPECT_TRUE(DrvStrokePath(pso_, empty.get(), clip.get(), nullptr, brush.get(), nullptr, line.get(), kCopyPen));
    EXPECT_EQ(Count("E0"), 0u);
    EXPECT_FALSE(DrvStrokePath(pso_, nullptr, clip.get(), nullptr, brush.get(), nullptr, line.get(), kCopyPen));
}

TEST_F(PathDrawingTest, CheckClipPathSizeHasTheClipPathLimit) {
    struct Case {
        const char* name;
        eng::ClipSpec clip;
        BOOL result;
    };
    const auto complex = [](std::vector<eng::PathRecord> records, bool unavailable = false) {
        eng::ClipSpec desc;
        desc.complexity = DC_COMPLEX;
        desc.rects = {{10, 10, 20, 20}};
        desc.pathRecords = std::move(records);
        desc.pathUnavailable = unavailable;
        return desc;
    };
    std::vector<eng::PathRecord> twoSubpaths = Staircase(749);
    const std::vector<eng::PathRecord> more = Staircase(749);
    twoSubpaths.insert(twoSubpaths.end(), more.begin(), more.end());
    eng::ClipSpec rect;
    rect.complexity = DC_RECT;
    rect.bounds = RECTL{0, 0, 10, 10};
    const std::vector<Case> cases = {
        {"rectangle", rect, TRUE},
        {"1498 points + 1", complex(Staircase(1498)), TRUE},
        {"1499 points + 1", complex(Staircase(1499)), FALSE},
        {"2 x 749 points + 2", complex(twoSubpaths), FALSE},
        {"path not available", complex(Staircase(10), true), FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Owned<CLIPOBJ> clip(eng::MakeClip(c.clip));
        EXPECT_EQ(CheckClipPathSize(clip.get()), c.result);
        EXPECT_EQ(eng::LiveEngineObjects().enginePaths, 0);
    }
    EXPECT_TRUE(CheckClipPathSize(nullptr));
}

TEST_F(PathDrawingTest, ClipPathTooLargeForTheFill) {
    eng::Owned<CLIPOBJ> clip(eng::MakeClip(RegionWithLargePath({{100, 100, 120, 110}, {130, 100, 150, 110}})));
    const eng::PathSpec desc = Spec({Poly({{90, 90}, {160, 90}, {160, 130}, {90, 130}}, true)});
    // The engine fills the figure through DrvPaint, one rectangle per painted run.
    EXPECT_TRUE(Fill(desc, clip.get()));
    EXPECT_EQ(vtrx::CountUndecodable(Decoded()), 0u);
    EXPECT_EQ(Count("E8"), 0u);
    EXPECT_NE(Out().find(H("DB 0A 00 14 00 64 00 64")), std::string::npos) << Out();
    EXPECT_NE(Out().find(H("DB 0A 00 14 00 82 00 64")), std::string::npos) << Out();
    // Its failure is passed on.
    Neutral();
    EXPECT_FALSE(Fill(desc, clip.get(), 0, nullptr, &loose_));
    // Stroke and fill: the engine's fill as above, then the stroke over it, clipped by
    // each rectangle of the region (the closed outline of a rectangle is DC).
    Neutral();
    EXPECT_TRUE(StrokeAndFill(desc, clip.get()));
    const std::string both = Out();
    const size_t fill = both.find(H("DB 0A 00 14 00 64 00 64"));
    const size_t stroke = both.find(H("DC 29 00 47 00 5A 00 5A"));
    ASSERT_NE(fill, std::string::npos) << both;
    ASSERT_NE(stroke, std::string::npos) << both;
    EXPECT_LT(fill, stroke);
    EXPECT_EQ(Count("E9") + Count("DD"), 0u);
    EXPECT_EQ(Count("DC"), 2u) << "one outline per clip rectangle";
}

TEST_F(PathDrawingTest, RegionByRectanglesClipsEveryPass) {
    eng::Owned<CLIPOBJ> clip(eng::MakeClip(RegionWithLargePath({{10, 10, 20, 20}, {30, 10, 40, 20}})));
    // Two stroked subpaths: each pass sends its rectangle before the polylines.
    EXPECT_TRUE(Stroke(Spec({Poly({{5, 15}, {50, 15}}), Poly({{5, 18}, {50, 18}})}), clip.get()));
    const std::string lines = "B6 05 00 0F E0 00 00 01 00 32 00 0F B6 05 00 12 E0 00 00 01 00 32 00 12";
    EXPECT_EQ(Out(), H(std::string(kThinBlackPen) + " B6 0A 00 0A B1 0B 00 0B " + lines +
                       " B6 1E 00 0A B1 0B 00 0B " + lines));
    // A rectangle fill in such a pass: cut to the pass's rectangle, under the page clip.
    Neutral();
    eng::Owned<PATHOBJ> rect(eng::MakePath(Spec({Poly({{0, 12}, {100, 12}, {100, 16}, {0, 16}}, true)})));
    PathRecords records(pdev_);
    ASSERT_TRUE(records.Read(rect.get()));
    pdev_->iPathKind = path_kind::Fill;
    pdev_->flMode &= ~mode_bit::ClipPathsAllowed;
    pdev_->flMode |= mode_bit::ClipSaveRect | mode_bit::ClipFigurePending;
    pdev_->rclSaved = {10, 10, 21, 21};
    EXPECT_TRUE(EmitPath(pdev_, records, 0));
    EXPECT_EQ(Out(), H(std::string(kPageClip) + " DB 05 00 0B 00 0A 00 0C"));
    EXPECT_EQ(pdev_->flMode & (mode_bit::ClipSaveRect | mode_bit::ClipFigurePending), 0u);
}

TEST_F(PathDrawingTest, ClipPathDrawsTheFigureOnce) {
    eng::ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = {{10, 10, 20, 20}, {30, 10, 40, 20}};
    eng::Owned<CLIPOBJ> clip(eng::MakeClip(desc));
    EXPECT_TRUE(Fill(Spec({Poly({{0, 12}, {100, 12}, {100, 16}, {0, 16}}, true)}), clip.get()));
    const std::string out = Out();
    // B5 02 and one DB of the whole rectangle under the clip path, no clip rectangle.
    EXPECT_EQ(out.substr(0, 4), "B502");
    EXPECT_EQ(out.substr(out.size() - 16), H("DB 05 00 65 00 00 00 0C"));
    EXPECT_EQ(Count("B1") + Count("B2"), 0u);
    EXPECT_EQ(Count("DB"), 1u);
    EXPECT_EQ(vtrx::CountUndecodable(Decoded()), 0u);
    EXPECT_NE(pdev_->flMode & mode_bit::ClipPathsAllowed, 0u);
}

TEST_F(PathDrawingTest, PenWidthUnderTurnedAndMirroredTransforms) {
    struct Case {
        const char* name;
        XFORML matrix;
        const char* width;
    };
    const std::vector<Case> cases = {
        {"turned 90", eng::RotationXform(90), "AF 00 00 04"},
        {"turned 30", eng::RotationXform(30), "AF 00 00 04"},
        {"mirrored", eng::MirrorXform(true), "AF 00 00 04"},
        {"scaled 2", eng::ScaleXform(2, 2), "AF 00 00 08"},
    };
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        eng::Owned<XFORMOBJ> xform(eng::MakeTransform(c.matrix));
        EXPECT_TRUE(Stroke(Spec({Poly({{100, 100}, {200, 100}})}), clip.get(), eng::GeometricLine(4.0f), xform.get()));
        EXPECT_EQ(Out().substr(8, 8), H(c.width));
    }
}

TEST_F(PathDrawingTest, CurrentPointIsForgottenAfterATextPath) {
    eng::Subpath curve;
    curve.start = eng::PixelPoint(100, 100);
    curve.runs.push_back({true, {eng::PixelPoint(110, 90), eng::PixelPoint(130, 90), eng::PixelPoint(190, 100)}});
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({0, 0, 999, 999}));
    pdev_->cMaxPathPoints[1] = 5;
    EXPECT_TRUE(Stroke(Spec({curve}), clip.get()));
    EXPECT_NE(OutText().find("EP;ST;"), std::string::npos);
    Clear();
    // The next figure starts where the text path ended: the move is still written.
    EXPECT_TRUE(Stroke(Spec({Poly({{190, 100}, {200, 100}})}), clip.get()));
    EXPECT_EQ(Out(), H("B7 64 00 BE E0 00 00 01 00 C8 00 64"));
}

TEST_F(PathDrawingTest, PaintWritesEachRectangle) {
    eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(0));
    struct Case {
        const char* name;
        eng::ClipSpec clip;
        bool noClip;
        std::string figures;
    };
    eng::ClipSpec trivial;
    trivial.complexity = DC_TRIVIAL;
    trivial.bounds = RECTL{10, 10, 20, 20};
    eng::ClipSpec region;
    region.complexity = DC_COMPLEX;
    region.rects = {{10, 10, 20, 20}, {30, 10, 40, 20}, {5000, 10, 5010, 20}, {50, 10, 60, 20}};
    region.maxBatch = 2;
    eng::ClipSpec rect;
    rect.complexity = DC_RECT;
    rect.bounds = RECTL{10, 10, 20, 300};
    const std::vector<Case> cases = {
        // The whole page: DD height 6000 width 4000 at 0, 0.
        {"no clip", {}, true, "DD 00 17 70 0F A0 00 00 00 00 00 00"},
        {"trivial", trivial, false, "DB 0A 00 0A 00 0A 00 0A"},
        {"rectangle", rect, false, "DD 00 01 22 00 0A 00 0A 00 0A 00 00"},
        // Every rectangle, the last batch included; the one off the page is passed over.
        {"complex", region, false, "DB 0A 00 0A 00 0A 00 0A DB 0A 00 0A 00 1E 00 0A DB 0A 00 0A 00 32 00 0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        eng::Owned<CLIPOBJ> clip(c.noClip ? nullptr : eng::MakeClip(c.clip));
        EXPECT_TRUE(DrvPaint(pso_, clip.get(), brush.get(), nullptr, kCopyPen));
        EXPECT_EQ(Out(), H(std::string(kPageClip) + " " + kBlackBrush + " " + c.figures));
    }
    // Painted for an outer fill of the library's own (the text code's rectangle fill
    // here): each rectangle once, whole, and the outer call's bits as they were.
    Neutral();
    pdev_->flMode |= mode_bit::TextRectFill | mode_bit::ClipSaveRect;
    pdev_->rclSaved = {0, 0, 12, 12};
    eng::Owned<CLIPOBJ> square(eng::MakeTrivialClip({10, 10, 20, 20}));
    EXPECT_TRUE(DrvPaint(pso_, square.get(), brush.get(), nullptr, kCopyPen));
    EXPECT_EQ(Out(), H(std::string(kPageClip) + " " + kBlackBrush + " DB 0A 00 0A 00 0A 00 0A"));
    EXPECT_EQ(pdev_->flMode & (mode_bit::TextRectFill | mode_bit::ClipSaveRect),
              mode_bit::TextRectFill | mode_bit::ClipSaveRect);
    // Without a brush the mix alone: white for 0x1010.
    Neutral();
    EXPECT_TRUE(DrvPaint(pso_, nullptr, nullptr, nullptr, 0x1010));
    EXPECT_EQ(Out(), H(std::string(kPageClip) + " A5 01 4F 00 A6 00 00 00 DD 00 17 70 0F A0 00 00 00 00 00 00"));
}

TEST_F(PathDrawingTest, BrushesAreRealizedOnce) {
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({10, 10, 100, 50}));
    eng::Owned<CLIPOBJ> region(eng::MakeClip(RegionWithLargePath({{10, 10, 20, 20}, {30, 10, 40, 20}})));
    const eng::PathSpec desc = Spec({Poly({{0, 12}, {100, 12}, {100, 30}, {0, 40}}, true)});
    // A cross hatch, black lines on white: A5 06 4F 10 and the copy ROP.
    eng::Owned<BRUSHOBJ> hatch(eng::MakeHatchBrush(HS_CROSS, 0, 0xFFFFFF, FakeRealize(HS_CROSS, {0, 0xFFFFFF})));
    EXPECT_TRUE(Fill(desc, clip.get(), 0, hatch.get()));
    EXPECT_EQ(Out().substr(0, 32), H(std::string(kSmallClip) + " A5 06 4F 10 A6 00 F0 F0"));
    // Painted rectangle by rectangle: the realization and the fill state once.
    Clear();
    EXPECT_TRUE(DrvPaint(pso_, region.get(), hatch.get(), nullptr, kCopyPen));
    EXPECT_EQ(Out(), H(std::string(kPageClip) + " DB 0A 00 0A 00 0A 00 0A DB 0A 00 0A 00 1E 00 0A"));
    EXPECT_EQ(eng::RealizeCalls(hatch.get()), 1);
    // A brush the driver cannot realize fails the fill.
    Neutral();
    eng::Owned<BRUSHOBJ> broken(eng::MakeHatchBrush(HS_CROSS, 0, 0xFFFFFF, FakeRealize(HS_CROSS, {}, true)));
    EXPECT_FALSE(Fill(desc, clip.get(), 0, broken.get()));
    EXPECT_FALSE(DrvPaint(pso_, clip.get(), broken.get(), nullptr, kCopyPen));
}

TEST_F(PathDrawingTest, BrushRectangleFill) {
    eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
    const RECTL rect{0, 0, 50, 50};
    pdev_->rclSaved = {10, 10, 30, 40};
    struct Case {
        const char* name;
        uint32_t bits;
        MIX mix;
        const char* bytes;
    };
    const std::vector<Case> cases = {
        // Only the brush state is wanted.
        {"brush only", 0, kCopyPen, "A5 01 10 00 A6 00 F0 F0"},
        // The text code's rectangle: cut to the pass's rectangle, DB 30 x 20 at 10, 10.
        {"text rectangle, cut", mode_bit::TextRectFill | mode_bit::ClipSaveRect, kCopyPen,
         "A5 01 10 00 A6 00 F0 F0 DB 1E 00 14 00 0A 00 0A"},
        // Under a clip path the rectangle is taken whole.
        {"text rectangle, clip path", mode_bit::TextRectFill | mode_bit::ClipSaveRect | mode_bit::ClipPathsAllowed,
         kCopyPen, "A5 01 10 00 A6 00 F0 F0 DB 32 00 32 00 00 00 00"},
        {"text rectangle, not kept", mode_bit::TextRectFill, kCopyPen,
         "A5 01 10 00 A6 00 F0 F0 DB 32 00 32 00 00 00 00"},
        // The brush-only mix: realised, never drawn.
        {"mix B8B8", mode_bit::TextRectFill, 0xB8B8, "A5 01 10 00 A6 00 F0 F0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        pdev_->rclSaved = {10, 10, 30, 40};
        pdev_->flMode &= ~mode_bit::ClipPathsAllowed;
        pdev_->flMode |= c.bits;
        EXPECT_TRUE(FillRectWithBrush(pdev_, pso_, black.get(), nullptr, c.mix, rect, FALSE));
        EXPECT_EQ(Out(), H(c.bytes));
    }
    // Wholly outside the pass's rectangle: nothing drawn.
    Neutral();
    pdev_->rclSaved = {100, 100, 130, 140};
    pdev_->flMode &= ~mode_bit::ClipPathsAllowed;
    pdev_->flMode |= mode_bit::TextRectFill | mode_bit::ClipSaveRect;
    EXPECT_TRUE(FillRectWithBrush(pdev_, pso_, black.get(), nullptr, kCopyPen, rect, FALSE));
    EXPECT_EQ(Out(), H("A5 01 10 00 A6 00 F0 F0"));
}

// The library's own DrvRealizeBrush, as the engine calls it back.
eng::RealizeBrushCallback LibraryRealize() {
    return [](BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate, ULONG hatch) {
        return DrvRealizeBrush(pbo, target, pattern, mask, xlate, hatch);
    };
}

TEST_F(PathDrawingTest, PatternBrushesThroughTheLibrarysRealization) {
    eng::Owned<CLIPOBJ> clip(eng::MakeRectClip({10, 10, 100, 50}));
    const std::string rectangle = std::string(kPageClip) + " DB 15 00 29 00 14 00 14";
    // A cross hatch of black lines on white.
    eng::Owned<BRUSHOBJ> hatch(eng::MakeHatchBrush(HS_CROSS, 0, 0xFFFFFF, LibraryRealize(), pso_));
    EXPECT_TRUE(Fill(Spec({kRectangle}), clip.get(), 0, hatch.get()));
    EXPECT_EQ(Out(), H(std::string(kSmallClip) + " A5 06 4F 10 A6 00 F0 F0 " + rectangle));
    // A one-bit pattern: pattern 1 and its two shades.
    Neutral();
    eng::PatternSpec mono;
    for (BYTE row : {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}) mono.bits.insert(mono.bits.end(), {row, 0, 0, 0});
    mono.colors = {0x000000, 0xFFFFFF};
    eng::Owned<BRUSHOBJ> pattern(eng::MakePatternBrush(mono, LibraryRealize(), pso_));
    EXPECT_TRUE(Fill(Spec({kRectangle}), clip.get(), 0, pattern.get()));
    EXPECT_EQ(Count("A0"), 1u);
    EXPECT_EQ(Count("A4"), 1u);
    EXPECT_EQ(Count("A2") + Count("A3"), 2u);
    EXPECT_EQ(Out().substr(Out().size() - H(rectangle).size()), H(rectangle));
    EXPECT_EQ(vtrx::CountUndecodable(Decoded()), 0u);
}

TEST_F(PathDrawingTest, ColourBrushKeepsTheFigureInsideTheClipRectangle) {
    // A colour pattern goes out as a brush image through the library's own blt, which
    // changes mode bits for itself; afterwards the rectangle is still cut to the pass's
    // clip rectangle, as no clip path is in force.
    eng::PatternSpec colours;
    colours.format = BMF_24BPP;
    colours.bits.assign(8 * 24, 0);
    for (size_t i = 0; i < colours.bits.size(); i += 3) colours.bits[i] = static_cast<BYTE>(i * 5);
    eng::Owned<BRUSHOBJ> brush(eng::MakePatternBrush(colours, LibraryRealize(), pso_));
    pdev_->rclSaved = {10, 10, 30, 40};
    pdev_->flMode &= ~mode_bit::ClipPathsAllowed;
    pdev_->flMode |= mode_bit::TextRectFill | mode_bit::ClipSaveRect | mode_bit::ClipFigurePending;
    const uint32_t before = pdev_->flMode;
    EXPECT_TRUE(FillRectWithBrush(pdev_, pso_, brush.get(), nullptr, kCopyPen, RECTL{0, 0, 50, 50}, FALSE));
    EXPECT_EQ(pdev_->flMode & ~mode_bit::DataOnPage, before & ~mode_bit::DataOnPage);
    const std::string out = Out();
    EXPECT_EQ(Count("A0"), 1u) << vtrx::FormatCommands(Decoded());
    EXPECT_EQ(out.substr(out.size() - 16), H("DB 1E 00 14 00 0A 00 0A"));
    EXPECT_EQ(vtrx::CountUndecodable(Decoded()), 0u);
}

TEST_F(PathDrawingTest, AStreamOfEveryFigureDecodes) {
    eng::Owned<CLIPOBJ> rect(eng::MakeRectClip({10, 10, 900, 900}));
    eng::Owned<CLIPOBJ> region(eng::MakeClip(RegionWithLargePath({{10, 10, 200, 200}, {300, 10, 500, 200}})));
    eng::Owned<CLIPOBJ> path(eng::MakeComplexClip({{10, 10, 200, 200}, {300, 300, 500, 500}}));
    eng::Subpath curve;
    curve.start = eng::PixelPoint(100, 100);
    curve.runs.push_back({true, {eng::PixelPoint(110, 90), eng::PixelPoint(130, 90), eng::PixelPoint(190, 100)}});
    curve.runs.push_back({false, {eng::PixelPoint(190, 150)}});
    curve.closed = true;
    for (CLIPOBJ* clip : {static_cast<CLIPOBJ*>(nullptr), rect.get(), region.get(), path.get()}) {
        // A clip path that is too large: the fill and then the stroke.
        const BOOL bothDrawn = TRUE;
        EXPECT_TRUE(Fill(Spec({kRectangle}), clip));
        EXPECT_TRUE(Fill(Spec({kRectangle, Poly({{300, 300}, {400, 300}, {350, 400}})}), clip, kWinding));
        EXPECT_TRUE(Stroke(Spec({Poly({{100, 100}, {200, 100}, {150, 200}}, true)}), clip));
        EXPECT_TRUE(Stroke(Spec({Poly({{100, 100}, {200, 100}}), Poly({{100, 150}, {200, 150}})}), clip));
        EXPECT_EQ(StrokeAndFill(Spec({curve}), clip), bothDrawn);
        // 5 points and 1 subpath, 9 as a curve polygon: the text form.
        pdev_->cMaxPathPoints[1] = 6;
        EXPECT_TRUE(Stroke(Spec({curve}), clip));
        EXPECT_TRUE(Fill(Spec({curve}), clip, kWinding));
        EXPECT_EQ(StrokeAndFill(Spec({curve}), clip), bothDrawn);
        pdev_->cMaxPathPoints[1] = 3000;
        eng::Owned<BRUSHOBJ> gray(eng::MakeSolidBrush(0x808080));
        EXPECT_TRUE(DrvPaint(pso_, clip, gray.get(), nullptr, kCopyPen));
    }
    const std::vector<vtrx::Command> commands = Decoded();
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u) << vtrx::FormatCommands(commands);
    EXPECT_EQ(vtrx::CountProblems(commands), 0u) << vtrx::FormatCommands(commands);
}

// ---- the page script's drawing statements, through the job runner ------------------------

// The job runner beside the library folder, and the checkout's samples.
const std::filesystem::path kQelprint = std::filesystem::path(QEL_LIB_DIR) / ".." / "bin" / "qelprint";
const std::filesystem::path kSourceSamples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "samples";

// Runs qelprint with a script; its exit status, and the port's bytes when it wrote them.
int RunQelprint(const std::filesystem::path& script, std::vector<BYTE>* port, std::string* errors) {
    const qel_test::TestFolder folder("qel-path-drawing");
    const std::filesystem::path out = folder / "job.vtrx";
    const std::filesystem::path log = folder / "errors.txt";
    const std::string command = "'" + kQelprint.string() + "' --script '" + script.string() + "' --out '" +
                                out.string() + "' > /dev/null 2> '" + log.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream bytes(out, std::ios::binary);
    port->assign(std::istreambuf_iterator<char>(bytes), std::istreambuf_iterator<char>());
    std::ifstream text(log);
    errors->assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PageScriptPathsTest, SampleScriptPlaysAndDecodes) {
    if (!std::filesystem::exists(kQelprint)) GTEST_SKIP() << "qelprint is not built";
    std::vector<BYTE> port;
    std::string errors;
    ASSERT_EQ(RunQelprint(kSourceSamples / "paths.qps", &port, &errors), 0) << errors;
    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(port);
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u) << vtrx::FormatCommands(commands);
    EXPECT_EQ(vtrx::CountProblems(commands), 0u) << vtrx::FormatCommands(commands);
    // Every kind of figure and clip of the script reached the printer.
    std::vector<std::string> seen;
    for (const vtrx::Command& c : commands) seen.push_back(c.mnemonic.substr(0, c.mnemonic.find(' ')));
    for (const char* opcode : {"DD", "DE", "E0", "E8", "EA", "B5", "B2", "AB", "A0", "A5", "DB"}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), opcode), seen.end()) << opcode;
    }
}

TEST(PageScriptPathsTest, StatementErrorsNameTheirLine) {
    if (!std::filesystem::exists(kQelprint)) GTEST_SKIP() << "qelprint is not built";
    struct Case {
        const char* script;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"page\nline 1 2\nendpage\n", ":2: line needs a move first"},
        {"move 1 2\n", ":1: move outside a page"},
        {"page\nmove 1 2\nbezier 1 2 3 4\nendpage\n", ":3: bezier needs its points in threes"},
        {"page\nmove 1 2\nline 3 4\nendpage\n", ":4: the path begun on line 2 is not drawn"},
        {"page\nmove 1 2\nfill\nendpage\n", "has no line or curve"},
        {"page\nfill\nendpage\n", ":2: fill needs a path"},
        {"pen join sharp\n", ":1: unknown join 'sharp'"},
        {"brush hatch plaid\n", ":1: unknown hatch 'plaid'"},
        {"brush pattern 2 2 0xFF0000\n", ":1: brush pattern 2 x 2 needs 4 colours"},
        {"mix 17\n", ":1: '17' is not a mix"},
        {"clip rect 1 2 3\n", ":1: clip needs one of"},
        {"pen colour red\n", ":1: 'red' is not a colour"},
    };
    const qel_test::TestFolder folder("qel-path-scripts");
    const std::filesystem::path script = folder / "script.qps";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::ofstream(script) << c.script;
        std::vector<BYTE> port;
        std::string errors;
        EXPECT_EQ(RunQelprint(script, &port, &errors), 2);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

}  // namespace
