// The engine objects of the drawing calls: clip and path enumeration, clip paths and
// regions, transforms, brush realization through the driver's callback, colour
// translations, line attributes, and the services' answers to unknown objects.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/objects_testing.h"
#include "platform/engine/winddi.h"

using namespace standin::engine;

namespace {

// Rectangles and points as comparable, printable values.
using Box = std::array<LONG, 4>;
using Pt = std::pair<LONG, LONG>;

// Builds engine objects from small specs, drives them through the services a driver calls, and
// checks the records, counts and error codes that come back. An enumeration keeps its position in
// the object: a start rewinds it, and FALSE comes together with the last batch. Objects from a
// Make function are held in Owned or deleted by hand, whereas a path from CLIPOBJ_ppoGetPath goes
// back through EngDeletePath. Path coordinates are sixteenths of a pixel, rectangles whole pixels.
// Brushes call back into the test, which plays the driver and allocates the realization during
// that call.
Box B(const RECTL& r) { return {r.left, r.top, r.right, r.bottom}; }

// Keeps the order, so comparing two results also checks the sequence in which rectangles arrived.
std::vector<Box> Boxes(const std::vector<RECTL>& rects) {
    std::vector<Box> boxes;
    for (const RECTL& r : rects) boxes.push_back(B(r));
    return boxes;
}

// Keeps the raw fixed-point values: one pixel shows as 16.
std::vector<Pt> Points(const std::vector<POINTFIX>& points) {
    std::vector<Pt> out;
    for (const POINTFIX& p : points) out.emplace_back(p.x, p.y);
    return out;
}

// Every test leaves the object stores as it found them.
class EngineObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { before_ = LiveEngineObjects().Total(); }
    // Runs after the locals of the test body are gone, so whatever Owned held has been released by
    // then.
    void TearDown() override { EXPECT_EQ(LiveEngineObjects().Total(), before_) << "an engine object leaked"; }

private:
    long before_ = 0;
};

// ---- clip rectangle enumeration ---------------------------------------------------------------

// The caller's buffer: room for four rectangles.
constexpr ULONG kCapacity = 4;
// Laid out like ENUMRECTS, a count followed by rectangles, but with room for four. The size passed
// to CLIPOBJ_bEnum is that of the whole record, count included.
struct RectBatch {
    ULONG c;
    RECTL arcl[kCapacity];
};

// n distinct rectangles in a row.
std::vector<RECTL> RowOfRects(int n) {
    std::vector<RECTL> rects;
    // Five wide with gaps of five, so no two rectangles touch or could be merged: the third is
    // {20, 0, 25, 5}.
    for (int i = 0; i < n; ++i) rects.push_back(RECTL{10 * i, 0, 10 * i + 5, 5});
    return rects;
}

// One bEnum call's answer.
struct BatchResult {
    ULONG count;
    BOOL more;
};

// The last batch brings FALSE even when it fills the buffer: 8 rectangles come as 4 with TRUE and
// 4 with FALSE, with no empty third batch. A driver's loop must therefore use a batch before it
// looks at the result.
TEST_F(EngineObjectsTest, RectangleEnumerationEndsWithTheLastBatch) {
    struct Case {
        const char* name;
        BYTE complexity;
        int rects;
        // 0 leaves the batch size to the caller's buffer. Otherwise the smaller of the two holds:
        // a limit of 2 gives batches of 2, while 9 with room for four gives 4.
        ULONG maxBatch;
        std::vector<BatchResult> batches;  // then one more call: 0, FALSE
    };
    const std::vector<Case> cases = {
        {"complex, no rectangle", DC_COMPLEX, 0, 0, {{0, FALSE}}},
        {"complex, one rectangle", DC_COMPLEX, 1, 0, {{1, FALSE}}},
        {"complex, capacity - 1", DC_COMPLEX, 3, 0, {{3, FALSE}}},
        {"complex, exactly the capacity", DC_COMPLEX, 4, 0, {{4, FALSE}}},
        {"complex, capacity + 1", DC_COMPLEX, 5, 0, {{4, TRUE}, {1, FALSE}}},
        {"complex, twice the capacity", DC_COMPLEX, 8, 0, {{4, TRUE}, {4, FALSE}}},
        {"complex, batches of 2 by the engine", DC_COMPLEX, 5, 2, {{2, TRUE}, {2, TRUE}, {1, FALSE}}},
        {"complex, batch limit above capacity", DC_COMPLEX, 5, 9, {{4, TRUE}, {1, FALSE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSpec desc;
        desc.complexity = c.complexity;
        desc.rects = RowOfRects(c.rects);
        desc.maxBatch = c.maxBatch;
        Owned<CLIPOBJ> clip(MakeClip(desc));
        ASSERT_NE(clip, nullptr);
        // With a limit of 0 the start returns the full number of rectangles, before any has been
        // fetched.
        EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 0), static_cast<ULONG>(c.rects));
        std::vector<RECTL> seen;
        for (const BatchResult& expected : c.batches) {
            RectBatch batch{};
            const BOOL more = CLIPOBJ_bEnum(clip.get(), sizeof batch, &batch.c);
            EXPECT_EQ(more, expected.more);
            // This one has to stop the test, because the count bounds the copy out of arcl on the
            // next line.
            ASSERT_EQ(batch.c, expected.count);
            seen.insert(seen.end(), batch.arcl, batch.arcl + batch.c);
        }
        // Every rectangle came, in order, the last ones together with FALSE.
        EXPECT_EQ(Boxes(seen), Boxes(desc.rects));
        // Two calls past the end, so that the first is shown not to rewind the enumeration. The
        // count is preset to 99 to prove that 0 is written.
        for (int after = 0; after < 2; ++after) {
            RectBatch batch{};
            batch.c = 99;
            EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof batch, &batch.c), FALSE);
            EXPECT_EQ(batch.c, 0u);
        }
    }
}

// Neither kind of clip is given a list of rectangles, yet both answer an enumeration with their
// bounds as the single rectangle. A driver can thus run the same loop here as for a complex clip.
TEST_F(EngineObjectsTest, TrivialAndRectangleClipsEnumerateTheirBounds) {
    const RECTL bounds{10, 10, 100, 50};
    for (BYTE complexity : {DC_TRIVIAL, DC_RECT}) {
        SCOPED_TRACE(static_cast<int>(complexity));
        Owned<CLIPOBJ> clip(complexity == DC_TRIVIAL ? MakeTrivialClip(bounds) : MakeRectClip(bounds));
        EXPECT_EQ(clip->iDComplexity, complexity);
        EXPECT_EQ(B(clip->rclBounds), B(bounds));
        EXPECT_EQ(clip->iFComplexity, FC_RECT);
        EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), FALSE, CT_RECTANGLES, CD_ANY, 0), 1u);
        RectBatch batch{};
        EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof batch, &batch.c), FALSE);
        ASSERT_EQ(batch.c, 1u);
        EXPECT_EQ(B(batch.arcl[0]), B(bounds));
    }
}

TEST_F(EngineObjectsTest, ComplexClipDescribesItsRegion) {
    const std::vector<RECTL> rects = {{0, 0, 10, 10}, {20, 5, 30, 40}};
    Owned<CLIPOBJ> two(MakeComplexClip(rects));
    EXPECT_EQ(two->iDComplexity, DC_COMPLEX);
    // The bounds are the union of the two rectangles: the smallest left and top, the largest right
    // and bottom.
    EXPECT_EQ(B(two->rclBounds), (Box{0, 0, 30, 40}));
    // FC_RECT4 stands for up to four rectangles; the clip of five below is FC_COMPLEX.
    EXPECT_EQ(two->iFComplexity, FC_RECT4);
    EXPECT_EQ(two->iMode, TC_RECTANGLES);
    EXPECT_NE(two->iUniq, 0u);
    Owned<CLIPOBJ> many(MakeComplexClip(RowOfRects(5)));
    EXPECT_EQ(many->iFComplexity, FC_COMPLEX);
    // Different regions carry different numbers, so a driver can tell by iUniq whether a cached
    // region is still the current one.
    EXPECT_NE(many->iUniq, two->iUniq);
    ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.uniq = 0;  // a region the driver must not cache
    Owned<CLIPOBJ> uncached(MakeClip(desc));
    EXPECT_EQ(uncached->iUniq, 0u);
    // No rectangles were given, and an empty region has bounds of zero.
    EXPECT_EQ(B(uncached->rclBounds), (Box{0, 0, 0, 0}));
}

TEST_F(EngineObjectsTest, EnumerationStartsRestartsAndCounts) {
    Owned<CLIPOBJ> clip(MakeComplexClip(RowOfRects(5)));
    // Before any start the region comes in its own order.
    RectBatch batch{};
    EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof batch, &batch.c), TRUE);
    EXPECT_EQ(batch.c, 4u);
    // A start begins again from the first rectangle.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 0), 5u);
    // Four of the five rectangles have already gone out, so without the rewind this call would
    // deliver the fifth alone, with FALSE.
    EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof batch, &batch.c), TRUE);
    EXPECT_EQ(B(batch.arcl[0]), B(RowOfRects(5)[0]));
    // More rectangles than the limit: the count is 0xFFFFFFFF.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 4), 0xFFFFFFFFu);
    // The limit is inclusive: five rectangles under a limit of 5 are still counted.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 5), 5u);
    // Rectangles are the only enumeration: any other kind delivers nothing.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, 1, CD_ANY, 0), 0u);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    // The refused start leaves nothing to enumerate, rather than the position reached before, so a
    // driver that overlooks the error gets no stale rectangles.
    EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof batch, &batch.c), FALSE);
    EXPECT_EQ(batch.c, 0u);
}

// Up or down orders the rows, and left or right orders the rectangles within a row: CD_LEFTUP
// begins with the right rectangle of the bottom row. CD_ANY keeps the region's own order, which is
// scrambled here so that a sorted result cannot arise by chance.
TEST_F(EngineObjectsTest, EnumerationFollowsTheDirection) {
    // A 2 x 2 grid given in a scrambled order.
    const RECTL topLeft{0, 0, 5, 5}, topRight{10, 0, 15, 5}, bottomLeft{0, 10, 5, 15}, bottomRight{10, 10, 15, 15};
    Owned<CLIPOBJ> clip(MakeComplexClip({bottomRight, topLeft, bottomLeft, topRight}));
    struct Case {
        ULONG direction;
        std::vector<RECTL> order;
    };
    const std::vector<Case> cases = {
        {CD_RIGHTDOWN, {topLeft, topRight, bottomLeft, bottomRight}},
        {CD_LEFTDOWN, {topRight, topLeft, bottomRight, bottomLeft}},
        {CD_RIGHTUP, {bottomLeft, bottomRight, topLeft, topRight}},
        {CD_LEFTUP, {bottomRight, bottomLeft, topRight, topLeft}},
        {CD_ANY, {bottomRight, topLeft, bottomLeft, topRight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, c.direction, 0);
        RectBatch batch{};
        // Four rectangles exactly fill the buffer, so one call delivers the whole order together
        // with FALSE.
        EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof batch, &batch.c), FALSE);
        ASSERT_EQ(batch.c, 4u);
        EXPECT_EQ(Boxes({batch.arcl, batch.arcl + 4}), Boxes(c.order));
    }
}

TEST_F(EngineObjectsTest, EnumerationIntoAShortBufferEndsAtOnce) {
    Owned<CLIPOBJ> clip(MakeComplexClip(RowOfRects(3)));
    // Room for the count but not for one rectangle: nothing, FALSE, 122; the rectangles
    // are still there for a proper buffer.
    ULONG count = 99;
    // One byte short of a count and one rectangle. The count fits and is therefore set to 0.
    EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof(ULONG) + sizeof(RECTL) - 1, &count), FALSE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(EngGetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Not even room for the count: nothing is written.
    count = 99;
    EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof(ULONG) - 1, &count), FALSE);
    EXPECT_EQ(count, 99u);
    // A buffer of exactly one rectangle takes them one by one.
    ENUMRECTS one{};
    EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof one, &one.c), TRUE);
    // Three rectangles take three calls, TRUE, TRUE and FALSE. Had one of the short calls above
    // moved the position, FALSE would come earlier.
    EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof one, &one.c), TRUE);
    EXPECT_EQ(CLIPOBJ_bEnum(clip.get(), sizeof one, &one.c), FALSE);
    EXPECT_EQ(one.c, 1u);
    EXPECT_EQ(B(one.arcl[0]), B(RowOfRects(3)[2]));
}

// ---- clip paths and regions ---------------------------------------------------------------------

TEST_F(EngineObjectsTest, ClipPathOfRectanglesIsAnEnginePathTheDriverFrees) {
    Owned<CLIPOBJ> clip(MakeComplexClip({{0, 0, 10, 10}, {20, 5, 30, 40}}));
    // Paths handed out by the engine are counted apart from those a test builds, so this number
    // isolates the one the clip creates.
    const long enginePaths = LiveEngineObjects().enginePaths;
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip.get());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(LiveEngineObjects().enginePaths, enginePaths + 1);
    const std::vector<PathRecord> records = ReadPathRecords(path);
    ASSERT_EQ(records.size(), 2u);
    const FLONG closedSubpath = PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE;
    EXPECT_EQ(records[0].flags, closedSubpath);
    // A rectangle becomes one subpath that starts at the top left and goes round by the top right.
    // Pixels are multiplied by 16, so the 10 by 10 square reaches 160. The closing edge has no
    // point of its own: PD_CLOSEFIGURE stands for it.
    EXPECT_EQ(Points(records[0].points), (std::vector<Pt>{{0, 0}, {160, 0}, {160, 160}, {0, 160}}));
    EXPECT_EQ(records[1].flags, closedSubpath);
    EXPECT_EQ(Points(records[1].points), (std::vector<Pt>{{320, 80}, {480, 80}, {480, 640}, {320, 640}}));
    RECTFX bounds{};
    PATHOBJ_vGetBounds(path, &bounds);
    EXPECT_EQ(bounds.xLeft, 0);
    EXPECT_EQ(bounds.yBottom, 640);
    // The path is the driver's to free, apart from the clip; Owned takes care of the clip alone.
    EngDeletePath(path);
    EXPECT_EQ(LiveEngineObjects().enginePaths, enginePaths);
}

// Two paths are refused: one that a test made and handed in, and a zeroed record that no maker
// produced. EngDeletePath has no result, so the refusals show only in the last error and in a
// counter that rises by two. If the first delete went through, Owned would release the same path
// again.
TEST_F(EngineObjectsTest, EngDeletePathRefusesPathsTheDriverDoesNotOwn) {
    Owned<PATHOBJ> handedIn(MakePath({{LineSubpath({PixelPoint(0, 0), PixelPoint(5, 5)})}}));
    const long refused = RefusedPathDeletes();
    EngDeletePath(handedIn.get());
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    PATHOBJ foreign{};
    EngDeletePath(&foreign);
    EXPECT_EQ(RefusedPathDeletes(), refused + 2);
    // The handed-in path is still whole.
    EXPECT_EQ(ReadPathRecords(handedIn.get()).size(), 1u);
}

// The clip holds both the path and the rectangles derived from it. The L changes width at y = 5,
// so its pixels split there into {0, 0, 10, 5} and {0, 5, 5, 10}. Asking for the path returns the
// six points of the outline as given, not an outline of the two rectangles.
TEST_F(EngineObjectsTest, ClipFromAPathKeepsThePathAndItsPixels) {
    // An L: a 10 x 5 bar on top of a 5 x 5 square.
    const std::vector<POINTFIX> outline = {PixelPoint(0, 0),  PixelPoint(10, 0), PixelPoint(10, 5),
                                           PixelPoint(5, 5),  PixelPoint(5, 10), PixelPoint(0, 10)};
    PathSpec desc{{LineSubpath(outline, true)}};
    Owned<CLIPOBJ> clip(MakePathClip(desc));
    EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
    // Tells the driver that the clip has a path behind it, unlike TC_RECTANGLES for a clip made
    // from rectangles.
    EXPECT_EQ(clip->iMode, TC_PATHOBJ);
    EXPECT_EQ(B(clip->rclBounds), (Box{0, 0, 10, 10}));
    EXPECT_EQ(Boxes(ClipRectangles(clip.get())), (std::vector<Box>{{0, 0, 10, 5}, {0, 5, 5, 10}}));
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip.get());
    ASSERT_NE(path, nullptr);
    const std::vector<PathRecord> records = ReadPathRecords(path);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Points(records[0].points), Points(outline));
    EngDeletePath(path);
}

// A pixel is in the region when its centre lies inside the path. The square off the grid runs from
// y 0.25 to 1.25, which takes in the centre 0.5 but not 1.5, so it is one row high. The two single
// squares are not marked closed and still enclose an area, because filling joins the last point to
// the first.
TEST_F(EngineObjectsTest, RegionsOfPathsTakePixelCentres) {
    struct Case {
        const char* name;
        PathSpec path;
        bool winding;
        std::vector<RECTL> rects;
    };
    // Two overlapping squares drawn the same way round.
    const Subpath first = LineSubpath({PixelPoint(0, 0), PixelPoint(4, 0), PixelPoint(4, 4), PixelPoint(0, 4)}, true);
    // The squares share the columns from 2 to 4. Under the alternate rule the double crossing
    // leaves that strip out and two rectangles remain. Under the winding rule both outlines turn
    // the same way and add up, so the strip stays and one rectangle from 0 to 6 results.
    const Subpath second = LineSubpath({PixelPoint(2, 0), PixelPoint(6, 0), PixelPoint(6, 4), PixelPoint(2, 4)}, true);
    const std::vector<Case> cases = {
        {"square on whole pixels",
         {{LineSubpath({PixelPoint(1, 2), PixelPoint(4, 2), PixelPoint(4, 6), PixelPoint(1, 6)})}},
         false,
         {{1, 2, 4, 6}}},
        // Edges at x 0.25 and 2.75 pixels: the centres 0.5, 1.5 and 2.5 are inside.
        {"square off the pixel grid",
         {{LineSubpath({FixPoint(4, 4), FixPoint(44, 4), FixPoint(44, 20), FixPoint(4, 20)})}},
         false,
         {{0, 0, 3, 1}}},
        {"overlap, alternate rule", {{first, second}}, false, {{0, 0, 2, 4}, {4, 0, 6, 4}}},
        {"overlap, winding rule", {{first, second}}, true, {{0, 0, 6, 4}}},
        {"a line encloses nothing", {{LineSubpath({PixelPoint(0, 0), PixelPoint(9, 9)})}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned<CLIPOBJ> clip(MakePathClip(c.path, c.winding));
        EXPECT_EQ(Boxes(ClipRectangles(clip.get())), Boxes(c.rects));
    }
}

// Rectangles become an outline, the outline's records feed a second clip, and that clip must give
// the same rectangles back. They are listed row by row from left to right, since the comparison
// depends on order. The one starting at -5 takes negative coordinates through both conversions.
TEST_F(EngineObjectsTest, RectanglesSurviveTheTripThroughTheirOutline) {
    const std::vector<RECTL> rects = {{0, 0, 10, 3}, {-5, 3, 2, 8}, {4, 3, 9, 8}};
    Owned<CLIPOBJ> byRects(MakeComplexClip(rects));
    PATHOBJ* outline = CLIPOBJ_ppoGetPath(byRects.get());
    ASSERT_NE(outline, nullptr);
    ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.pathRecords = ReadPathRecords(outline);
    // The records were copied out above, so the outline can be freed before the second clip is
    // made.
    EngDeletePath(outline);
    Owned<CLIPOBJ> byPath(MakeClip(desc));
    EXPECT_EQ(Boxes(ClipRectangles(byPath.get())), Boxes(rects));
}

// pathUnavailable makes the clip answer like an engine that has run out of memory, so a driver's
// way of coping without the path can be exercised.
TEST_F(EngineObjectsTest, ClipPathCanBeUnavailable) {
    ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = RowOfRects(2);
    desc.pathUnavailable = true;
    Owned<CLIPOBJ> clip(MakeClip(desc));
    EXPECT_EQ(CLIPOBJ_ppoGetPath(clip.get()), nullptr);
    EXPECT_EQ(EngGetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

// ---- path enumeration ------------------------------------------------------------------------------

// All records of a path through the services, from the start.
std::vector<PathRecord> Enumerate(PATHOBJ* path, std::vector<BOOL>* results) {
    std::vector<PathRecord> records;
    PATHOBJ_vEnumStart(path);
    BOOL more;
    // A record is stored before the result is tested, since the last one arrives with FALSE.
    // results gets one entry for each record, in the same order. The cap of 1000 ends the loop
    // should an enumeration never return FALSE.
    do {
        PATHDATA data{};
        more = PATHOBJ_bEnum(path, &data);
        results->push_back(more);
        // The points are copied, because pptfx refers to the engine's memory and need not outlast
        // the next call.
        records.push_back({data.flags, {data.pptfx, data.pptfx + data.count}});
    } while (more && records.size() < 1000);
    return records;
}

// The begin and end flags describe the subpath and not the record. When a subpath is split, the
// first record has PD_BEGINSUBPATH, the last has PD_ENDSUBPATH, and those between have neither:
// seven points in threes come as 3, 3 and 1. Lines and curves do not share a record, so a subpath
// that mixes them is also split where the kind changes.
TEST_F(EngineObjectsTest, PathsAreHandedOutRecordByRecord) {
    const POINTFIX p0 = PixelPoint(0, 0), p1 = PixelPoint(1, 0), p2 = PixelPoint(2, 0), p3 = PixelPoint(3, 0),
                   p4 = PixelPoint(4, 0), p5 = PixelPoint(5, 0), p6 = PixelPoint(6, 0), p7 = PixelPoint(7, 0);
    struct Case {
        const char* name;
        PathSpec desc;
        std::vector<PathRecord> records;
    };
    const FLONG begin = PD_BEGINSUBPATH, end = PD_ENDSUBPATH, close = PD_CLOSEFIGURE, bez = PD_BEZIERS;
    // With a limit of 5 the two Bezier curves come as 4 and 3 points. The first record takes the
    // start point and one curve, because both curves would need 7 points and a curve is not cut.
    // The second begins with a control point, its start being the last point of the record before.
    const std::vector<Case> cases = {
        {"one open polyline", {{LineSubpath({p0, p1, p2})}}, {{begin | end, {p0, p1, p2}}}},
        {"closed polyline", {{LineSubpath({p0, p1, p2}, true)}}, {{begin | end | close, {p0, p1, p2}}}},
        {"polyline split in threes", {{LineSubpath({p0, p1, p2, p3, p4, p5, p6})}, 3},
         {{begin, {p0, p1, p2}}, {0, {p3, p4, p5}}, {end, {p6}}}},
        {"two subpaths", {{LineSubpath({p0, p1}), LineSubpath({p2, p3}, true)}},
         {{begin | end, {p0, p1}}, {begin | end | close, {p2, p3}}}},
        {"Bezier curves split between whole curves", {{BezierSubpath(p0, {p1, p2, p3, p4, p5, p6}, true)}, 5},
         {{begin | bez, {p0, p1, p2, p3}}, {end | close | bez, {p4, p5, p6}}}},
        {"lines then a curve", {{Subpath{p0, {{false, {p1}}, {true, {p2, p3, p4}}, {false, {p5, p6}}}, false}}},
         {{begin, {p0, p1}}, {bez, {p2, p3, p4}}, {end, {p5, p6}}}},
        {"a lone point", {{Subpath{p7, {}, false}}}, {{begin | end, {p7}}}},
        {"style reset marks each subpath's start", {{LineSubpath({p0, p1}), LineSubpath({p2, p3})}, 0, true},
         {{begin | end | PD_RESETSTYLE, {p0, p1}}, {begin | end | PD_RESETSTYLE, {p2, p3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned<PATHOBJ> path(MakePath(c.desc));
        std::vector<BOOL> results;
        const std::vector<PathRecord> records = Enumerate(path.get(), &results);
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(records[i].flags, c.records[i].flags);
            EXPECT_EQ(Points(records[i].points), Points(c.records[i].points));
            // TRUE while records follow; the last one comes with FALSE.
            EXPECT_EQ(results[i], i + 1 < records.size() ? TRUE : FALSE);
        }
        // After the end: nothing, FALSE.
        PATHDATA data{PD_ALL, 99, nullptr};
        // The record was preset to PD_ALL and 99, so a field that the call left alone would show.
        EXPECT_EQ(PATHOBJ_bEnum(path.get(), &data), FALSE);
        EXPECT_EQ(data.count, 0u);
        EXPECT_EQ(data.flags, 0u);
    }
}

// cCurves counts what is drawn between the given points: three points make 2 lines, with the
// closing edge left out, and three control points make 1 curve. The bounds are in sixteenths: x
// runs from -2 * 16 = -32 to 7 * 16 = 112, and y from 16 to 144.
TEST_F(EngineObjectsTest, PathFlagsCurvesAndBounds) {
    Owned<PATHOBJ> lines(MakePath({{LineSubpath({PixelPoint(3, 4), PixelPoint(-2, 9), PixelPoint(7, 1)}, true)}}));
    EXPECT_EQ(lines->fl, 0u);
    EXPECT_EQ(lines->cCurves, 2u);
    RECTFX bounds{};
    PATHOBJ_vGetBounds(lines.get(), &bounds);
    EXPECT_EQ(bounds.xLeft, -32);
    EXPECT_EQ(bounds.yTop, 16);
    EXPECT_EQ(bounds.xRight, 112);
    EXPECT_EQ(bounds.yBottom, 144);
    const std::vector<POINTFIX> controls = {PixelPoint(1, 1), PixelPoint(2, 1), PixelPoint(3, 0)};
    Owned<PATHOBJ> curves(MakePath({{BezierSubpath(PixelPoint(0, 0), controls)}}));
    EXPECT_EQ(curves->fl, PO_BEZIERS);
    EXPECT_EQ(curves->cCurves, 1u);
    Owned<PATHOBJ> empty(MakeRawPath({}));
    // Filled with nonzero values, so the check shows that an empty path writes bounds of zero
    // instead of leaving the record alone.
    bounds = RECTFX{1, 2, 3, 4};
    PATHOBJ_vGetBounds(empty.get(), &bounds);
    EXPECT_EQ(bounds.xRight, 0);
    PATHDATA data{};
    EXPECT_EQ(PATHOBJ_bEnum(empty.get(), &data), FALSE);
    EXPECT_EQ(data.count, 0u);
}

// MakeRawPath takes records as they stand, so a driver can be given sequences that the line and
// curve builders do not form. They are neither checked nor repaired: the counts 5, 0 and 1 come
// back unchanged. The record without points is delivered with TRUE and not skipped, so a count of
// 0 alone does not mean the end.
TEST_F(EngineObjectsTest, MalformedRecordsAreHandedOutAsGiven) {
    // A Bezier record with four points after its start, then a record with no point.
    const std::vector<PathRecord> records = {
        {PD_BEGINSUBPATH | PD_BEZIERS,
         {PixelPoint(0, 0), PixelPoint(1, 1), PixelPoint(2, 2), PixelPoint(3, 3), PixelPoint(4, 4)}},
        {PD_ENDSUBPATH, {}},
        {PD_BEZIERS, {PixelPoint(5, 5)}},  // no subpath begins here
    };
    Owned<PATHOBJ> path(MakeRawPath(records));
    PATHDATA data{};
    EXPECT_EQ(PATHOBJ_bEnum(path.get(), &data), TRUE);
    EXPECT_EQ(data.flags, PD_BEGINSUBPATH | PD_BEZIERS);
    EXPECT_EQ(data.count, 5u);
    EXPECT_EQ(PATHOBJ_bEnum(path.get(), &data), TRUE);
    EXPECT_EQ(data.flags, PD_ENDSUBPATH);
    EXPECT_EQ(data.count, 0u);
    EXPECT_EQ(PATHOBJ_bEnum(path.get(), &data), FALSE);
    EXPECT_EQ(data.count, 1u);
    EXPECT_EQ(data.pptfx[0].x, 80);
    EXPECT_EQ(data.pptfx[0].y, 80);
}

// ---- transforms ----------------------------------------------------------------------------------

TEST_F(EngineObjectsTest, TransformsMapUnitVectors) {
    // Unit vectors of 1000 units, so that rotations by 45 degrees round visibly.
    const POINTL unitX{1000, 0}, unitY{0, 1000};
    // y grows downward, so a counter-clockwise quarter turn sends (1000, 0) to (0, -1000), which
    // is up the page. At 45 degrees the exact value is 707.1, rounded to 707.
    struct Case {
        const char* name;
        XFORML matrix;
        ULONG complexity;
        POINTL x, y;  // where unitX and unitY go
    };
    // The complexity depends on which entries of the matrix are in use. A half turn and the
    // mirrors touch only the diagonal and count as GX_SCALE, as does a scale with an offset, while
    // quarter turns need the other two entries and are GX_GENERAL. ComposeXform applies its first
    // argument first: scaling by 2 and then moving by 1 takes 1000 to 2001, where the other order
    // would give 2002.
    const std::vector<Case> cases = {
        {"identity", IdentityXform(), GX_IDENTITY, {1000, 0}, {0, 1000}},
        {"offset", OffsetXform(5, -7), GX_OFFSET, {1005, -7}, {5, 993}},
        {"scale 2 x 3", ScaleXform(2, 3), GX_SCALE, {2000, 0}, {0, 3000}},
        {"rotation 90 counter-clockwise", RotationXform(90), GX_GENERAL, {0, -1000}, {1000, 0}},
        {"rotation 180", RotationXform(180), GX_SCALE, {-1000, 0}, {0, -1000}},
        {"rotation 270", RotationXform(270), GX_GENERAL, {0, 1000}, {-1000, 0}},
        {"rotation -90 is 270", RotationXform(-90), GX_GENERAL, {0, 1000}, {-1000, 0}},
        {"rotation 45", RotationXform(45), GX_GENERAL, {707, -707}, {707, 707}},
        {"mirror x", MirrorXform(true), GX_SCALE, {-1000, 0}, {0, 1000}},
        {"mirror y", MirrorXform(false), GX_SCALE, {1000, 0}, {0, -1000}},
        {"rotate 90 then scale 2", ComposeXform(RotationXform(90), ScaleXform(2, 2)), GX_GENERAL, {0, -2000},
         {2000, 0}},
        {"scale 2 then offset", ComposeXform(ScaleXform(2, 2), OffsetXform(1, 1)), GX_SCALE, {2001, 1}, {1, 2001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned<XFORMOBJ> xo(MakeTransform(c.matrix));
        XFORML got{};
        EXPECT_EQ(XFORMOBJ_iGetXform(xo.get(), &got), c.complexity);
        // Compared byte by byte: the object must return the very matrix it was given, with no
        // rounding in between.
        EXPECT_EQ(std::memcmp(&got, &c.matrix, sizeof got), 0);
        // A caller interested only in the complexity may pass null for the matrix.
        EXPECT_EQ(XFORMOBJ_iGetXform(xo.get(), nullptr), c.complexity);
        FLOATOBJ_XFORM fo{};
        EXPECT_EQ(XFORMOBJ_iGetFloatObjXform(xo.get(), &fo), c.complexity);
        EXPECT_EQ(fo.eM11.value, static_cast<double>(c.matrix.eM11));
        EXPECT_EQ(fo.eM21.value, static_cast<double>(c.matrix.eM21));
        POINTL points[2] = {unitX, unitY};
        // Input and output are the same array, so both coordinates of a point have to be read
        // before either is written.
        ASSERT_EQ(XFORMOBJ_bApplyXform(xo.get(), XF_LTOL, 2, points, points), TRUE);
        EXPECT_EQ(points[0].x, c.x.x);
        EXPECT_EQ(points[0].y, c.x.y);
        EXPECT_EQ(points[1].x, c.y.x);
        EXPECT_EQ(points[1].y, c.y.y);
        // The inverse brings them back.
        ASSERT_EQ(XFORMOBJ_bApplyXform(xo.get(), XF_INV_LTOL, 2, points, points), TRUE);
        // One unit of slack, since the forward result was already rounded: at 45 degrees 707 leads
        // back to about 999.8.
        EXPECT_NEAR(points[0].x, unitX.x, 1);
        EXPECT_NEAR(points[0].y, unitX.y, 1);
        EXPECT_NEAR(points[1].x, unitY.x, 1);
        EXPECT_NEAR(points[1].y, unitY.y, 1);
    }
}

// The two modes convert between whole units and sixteenths as well as applying the matrix. Going
// out, 3 * 2 = 6 becomes 96 and 10 * 0.5 = 5 becomes 80; coming back, both steps are undone.
TEST_F(EngineObjectsTest, TransformsConvertToAndFromFixedPoint) {
    Owned<XFORMOBJ> xo(MakeTransform(ScaleXform(2, 0.5f)));
    POINTL in{3, 10};
    POINTFIX fx{};
    ASSERT_EQ(XFORMOBJ_bApplyXform(xo.get(), XF_LTOFX, 1, &in, &fx), TRUE);
    EXPECT_EQ(fx.x, 96);  // 6 pixels
    EXPECT_EQ(fx.y, 80);  // 5 pixels
    POINTL back{};
    ASSERT_EQ(XFORMOBJ_bApplyXform(xo.get(), XF_INV_FXTOL, 1, &fx, &back), TRUE);
    EXPECT_EQ(back.x, 3);
    EXPECT_EQ(back.y, 10);
}

// A call that fails must leave its output alone, which matters because input and output are the
// same array here. A scale of 0 in x cannot be inverted. With a scale of 1e9 the point at 1 still
// fits a 32-bit coordinate, but the one at 1000 does not, so the range has to be checked for the
// whole array before the first write.
TEST_F(EngineObjectsTest, TransformsRefuseWhatTheyCannotDo) {
    Owned<XFORMOBJ> singular(MakeTransform(ScaleXform(0, 1)));
    POINTL p{7, 7};
    EXPECT_EQ(XFORMOBJ_bApplyXform(singular.get(), XF_INV_LTOL, 1, &p, &p), FALSE);
    EXPECT_EQ(p.x, 7);
    Owned<XFORMOBJ> huge(MakeTransform(ScaleXform(1e9f, 1)));
    POINTL q[2] = {{1, 1}, {1000, 1}};
    EXPECT_EQ(XFORMOBJ_bApplyXform(huge.get(), XF_LTOL, 2, q, q), FALSE);
    EXPECT_EQ(q[0].x, 1);  // nothing written, not even the point that fits
    // The known modes are 0 to 3, so 4 is refused even though this one point would fit.
    EXPECT_EQ(XFORMOBJ_bApplyXform(huge.get(), 4, 1, q, q), FALSE);
    EXPECT_EQ(XFORMOBJ_bApplyXform(huge.get(), XF_LTOL, 1, nullptr, q), FALSE);
    // With no points there is nothing that could overflow, so the call succeeds even with this
    // matrix.
    EXPECT_EQ(XFORMOBJ_bApplyXform(huge.get(), XF_LTOL, 0, q, q), TRUE);
}

// ---- brushes -------------------------------------------------------------------------------------------

// A stand-in for the driver's DrvRealizeBrush: records what it was handed and stores a
// small realization (width, height, hatch, first pattern byte, first colour).
struct FakeRealize {
    long calls = 0;
    BOOL result = TRUE;
    // Room for the five ULONG fields that the callback writes. A test may change it to a larger
    // size, or to one the engine refuses, in which case nothing is written.
    ULONG bytes = 20;
    // When off, the callback returns its result without asking for memory, which plays a driver
    // that reports success but stores nothing.
    bool allocate = true;
    PVOID block = nullptr;
    SURFOBJ* target = nullptr;
    // A copy of the record, so it can be read after the callback. The pixels behind it are not
    // copied, so tests look at them while the brush lives.
    SURFOBJ pattern{};
    ULONG hatch = 0;
    std::vector<ULONG> colors;
    FLONG flXlate = 0;

    // The callback captures this object by pointer, so the FakeRealize must outlive the brush that
    // uses it. Tests declare it before the brush and it is therefore destroyed after it.
    RealizeBrushCallback Callback() {
        return [this](BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                      ULONG iHatch) -> BOOL {
            ++calls;
            EXPECT_EQ(psoMask, nullptr);
            target = psoTarget;
            if (psoPattern != nullptr) pattern = *psoPattern;
            hatch = iHatch;
            flXlate = pxlo != nullptr ? pxlo->flXlate : 0;
            // Cleared on each call, so colours from an earlier realization cannot be taken for the
            // present ones.
            colors.clear();
            // pulXlate is read only under XO_TABLE, since a trivial translation has no table.
            if (pxlo != nullptr && (pxlo->flXlate & XO_TABLE) != 0) {
                colors.assign(pxlo->pulXlate, pxlo->pulXlate + pxlo->cEntries);
            }
            if (!allocate) return result;
            // Memory for a realization can be had only here, during the callback and for the brush
            // the engine passed in.
            block = BRUSHOBJ_pvAllocRbrush(pbo, bytes);
            // Without a block there is nothing to fill, and FALSE tells the engine that the
            // realization failed.
            if (block == nullptr) return FALSE;
            auto* fields = static_cast<ULONG*>(block);
            fields[0] = static_cast<ULONG>(psoPattern->sizlBitmap.cx);
            fields[1] = static_cast<ULONG>(psoPattern->sizlBitmap.cy);
            fields[2] = iHatch;
            fields[3] = *static_cast<const BYTE*>(psoPattern->pvScan0);
            fields[4] = colors.empty() ? 0 : colors[0];
            return result;
        };
    }
};

// Follows a brush through its life. Making it runs no callback; the first BRUSHOBJ_pvGetRbrush
// runs it once and keeps the block in pvRbrush; the second returns the same block with the call
// count still at 1. The inner scope ends the brush before the last check, so the count shows that
// the block is released with it.
TEST_F(EngineObjectsTest, PatternBrushIsRealizedOnceAndCached) {
    FakeRealize fake;
    SURFOBJ device{};
    PatternSpec pattern;
    pattern.bits = {0xAA, 0, 0, 0, 0x55, 0, 0, 0};  // the rest is zero
    pattern.colors = {0x000000, 0xFFFFFF};
    const long realizations = LiveEngineObjects().realizations;
    {
        Owned<BRUSHOBJ> brush(MakePatternBrush(pattern, fake.Callback(), &device));
        // This value means that the brush is no solid colour and that a driver has to ask for its
        // realization.
        EXPECT_EQ(brush->iSolidColor, 0xFFFFFFFFu);
        EXPECT_EQ(brush->pvRbrush, nullptr);
        EXPECT_EQ(fake.calls, 0);  // realized only when the driver asks
        void* first = BRUSHOBJ_pvGetRbrush(brush.get());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, fake.block);
        EXPECT_EQ(brush->pvRbrush, first);
        EXPECT_EQ(fake.calls, 1);
        EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), first);
        EXPECT_EQ(fake.calls, 1);
        EXPECT_EQ(RealizeCalls(brush.get()), 1);
        EXPECT_EQ(LiveEngineObjects().realizations, realizations + 1);
        // What the driver was handed: the target, an 8 x 8 one-bit bitmap of the bits, its
        // colours as a table translation, no hatch.
        EXPECT_EQ(fake.target, &device);
        EXPECT_EQ(fake.pattern.sizlBitmap.cx, 8);
        EXPECT_EQ(fake.pattern.sizlBitmap.cy, 8);
        EXPECT_EQ(fake.pattern.iBitmapFormat, BMF_1BPP);
        // Eight one-bit pixels need one byte, but rows are padded to 4. Eight rows thus take 32
        // bytes, and the second row starts at byte 4, where the 0x55 of the spec is.
        EXPECT_EQ(fake.pattern.lDelta, 4);
        EXPECT_EQ(fake.pattern.pvScan0, fake.pattern.pvBits);
        EXPECT_EQ(fake.pattern.cjBits, 32u);
        EXPECT_EQ(static_cast<const BYTE*>(fake.pattern.pvScan0)[4], 0x55);
        EXPECT_EQ(static_cast<const BYTE*>(fake.pattern.pvScan0)[31], 0x00);
        // A value past the hatch styles, by which a driver recognises a pattern that is no hatch.
        EXPECT_EQ(fake.hatch, HS_DDI_MAX);
        EXPECT_EQ(fake.flXlate, XO_TABLE);
        EXPECT_EQ(fake.colors, (std::vector<ULONG>{0x000000, 0xFFFFFF}));
        const auto* fields = static_cast<const ULONG*>(first);
        EXPECT_EQ(fields[0], 8u);
        EXPECT_EQ(fields[3], 0xAAu);
    }
    // The realization went with the brush.
    EXPECT_EQ(LiveEngineObjects().realizations, realizations);
}

// Three pixels of 24 bits take 9 bytes, padded to 12 a row. A bottom-up bitmap stores its lowest
// row first, so the top row is the second one stored: pvScan0 is pvBits + 12 and the stride is
// -12. The marker at offset 12 is therefore the first byte a driver reads.
TEST_F(EngineObjectsTest, BottomUpPatternStartsAtItsLastRow) {
    FakeRealize fake;
    PatternSpec pattern;
    pattern.width = 3;
    pattern.height = 2;
    pattern.format = BMF_24BPP;
    pattern.topDown = false;
    pattern.bits.assign(24, 0);
    pattern.bits[12] = 0x7E;  // first byte of the second stored row
    Owned<BRUSHOBJ> brush(MakePatternBrush(pattern, fake.Callback()));
    ASSERT_NE(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
    EXPECT_EQ(fake.pattern.lDelta, -12);
    EXPECT_EQ(static_cast<const BYTE*>(fake.pattern.pvScan0), static_cast<const BYTE*>(fake.pattern.pvBits) + 12);
    EXPECT_EQ(fake.pattern.fjBitmap, 0);
    // Pixels of 24 bits hold their colours themselves, so no table is needed.
    EXPECT_EQ(fake.flXlate, XO_TRIVIAL);
    EXPECT_EQ(static_cast<const ULONG*>(brush->pvRbrush)[3], 0x7Eu);
}

// A hatch comes with both its style number and an equivalent 8 by 8 pattern, so a driver may draw
// from either. The lines are clear bits, so entry 0 of the colour table is the line colour and
// entry 1 the background.
TEST_F(EngineObjectsTest, HatchBrushHandsOverItsStyleAndColours) {
    struct Case {
        ULONG style;
        BYTE rows[8];  // 0 bits are the hatch lines
    };
    // The high bit is the left pixel, so in HS_FDIAGONAL the clear bit moves one pixel to the
    // right with each row, from 0x7F to 0xFE. The crossed styles combine two others by AND: 0xFF &
    // 0xF7 = 0xF7 in the first row of HS_CROSS, and 0x7F & 0xFE = 0x7E in that of HS_DIAGCROSS.
    const std::vector<Case> cases = {
        {HS_HORIZONTAL, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF}},
        {HS_VERTICAL, {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7}},
        {HS_FDIAGONAL, {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}},
        {HS_BDIAGONAL, {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F}},
        {HS_CROSS, {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7}},
        {HS_DIAGCROSS, {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        FakeRealize fake;
        Owned<BRUSHOBJ> brush(MakeHatchBrush(c.style, 0x0000FF, 0xFFFFFF, fake.Callback()));
        ASSERT_NE(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
        EXPECT_EQ(fake.hatch, c.style);
        EXPECT_EQ(fake.colors, (std::vector<ULONG>{0x0000FF, 0xFFFFFF}));
        const auto* rows = static_cast<const BYTE*>(fake.pattern.pvScan0);
        // Rows of the pattern are padded to 4 bytes, so the byte that matters is at row * 4.
        for (int row = 0; row < 8; ++row) EXPECT_EQ(rows[row * 4], c.rows[row]) << "row " << row;
    }
}

// A realization needs both a TRUE from the driver and an allocated block. If either is missing the
// brush keeps a null pvRbrush, and a block the driver had already taken is released, as the count
// shows. The failure is not remembered, so the second request runs the callback again and calls
// reaches 2.
TEST_F(EngineObjectsTest, FailedRealizationsLeaveNothingBehind) {
    const long realizations = LiveEngineObjects().realizations;
    struct Case {
        const char* name;
        BOOL result;
        bool allocate;
        bool failAllocation;
    };
    const std::vector<Case> cases = {
        {"the driver fails after allocating", FALSE, true, false},
        {"the driver succeeds without a realization", TRUE, false, false},
        {"the engine has no memory", TRUE, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRealize fake;
        fake.result = c.result;
        fake.allocate = c.allocate;
        BrushSpec desc;
        desc.solid = false;
        desc.realize = fake.Callback();
        // Makes BRUSHOBJ_pvAllocRbrush return null inside the callback, which FakeRealize passes
        // on as FALSE.
        desc.failAllocation = c.failAllocation;
        Owned<BRUSHOBJ> brush(MakeBrush(desc));
        EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
        EXPECT_EQ(brush->pvRbrush, nullptr);
        EXPECT_EQ(LiveEngineObjects().realizations, realizations);
        // A later use asks the driver again.
        EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
        EXPECT_EQ(fake.calls, 2);
    }
}

TEST_F(EngineObjectsTest, RealizationMemoryOnlyInsideTheRealization) {
    FakeRealize fake;
    Owned<BRUSHOBJ> brush(MakePatternBrush(PatternSpec{}, fake.Callback()));
    // No realization is under way, so there is nothing the memory could belong to.
    EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(brush.get(), 16), nullptr);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    // A realization that asks for too much, or for nothing, gets nothing.
    fake.bytes = 0;
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
    fake.bytes = 0xFFFFFFFF;
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
    // The two refusals before this one leave the brush in order: a reasonable size still succeeds
    // on the same object.
    fake.bytes = 8000;
    EXPECT_NE(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
}

// The colour is already in iSolidColor. Asking for a realization is answered as an error, so a
// driver has to look at iSolidColor first.
TEST_F(EngineObjectsTest, SolidBrushHasNothingToRealize) {
    Owned<BRUSHOBJ> brush(MakeSolidBrush(0x00808080));
    EXPECT_EQ(brush->iSolidColor, 0x00808080u);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
}

// The pixels are not copied: the driver sees the caller's own bytes at their own address. The
// surface and its bits must therefore outlive the brush, as the order of the declarations here
// ensures.
TEST_F(EngineObjectsTest, CallerSurfaceServesAsThePattern) {
    FakeRealize fake;
    SURFOBJ own{};
    BYTE bits[4] = {0x3C, 0, 0, 0};
    own.sizlBitmap = SIZEL{1, 1};
    own.pvBits = own.pvScan0 = bits;
    own.iBitmapFormat = BMF_1BPP;
    BrushSpec desc;
    desc.solid = false;
    desc.patternSurface = &own;
    desc.realize = fake.Callback();
    Owned<BRUSHOBJ> brush(MakeBrush(desc));
    ASSERT_NE(BRUSHOBJ_pvGetRbrush(brush.get()), nullptr);
    EXPECT_EQ(fake.pattern.pvScan0, bits);
}

// ---- colour translations and line attributes ----------------------------------------------------------

TEST_F(EngineObjectsTest, TranslationsMapIndexes) {
    Owned<XLATEOBJ> trivial(MakeTrivialTranslation());
    EXPECT_EQ(trivial->flXlate, XO_TRIVIAL);
    EXPECT_EQ(trivial->cEntries, 0u);
    EXPECT_EQ(trivial->pulXlate, nullptr);
    // A trivial translation returns the index unchanged, which is why it needs no entries.
    EXPECT_EQ(XLATEOBJ_iXlate(trivial.get(), 0x123456), 0x123456u);
    Owned<XLATEOBJ> table(MakeTableTranslation({0xFFFFFF, 0x000000}));
    EXPECT_EQ(table->flXlate, XO_TABLE);
    EXPECT_EQ(table->iSrcType, PAL_INDEXED);
    ASSERT_EQ(table->cEntries, 2u);
    EXPECT_EQ(table->pulXlate[1], 0x000000u);
    EXPECT_EQ(XLATEOBJ_iXlate(table.get(), 0), 0xFFFFFFu);
    EXPECT_EQ(XLATEOBJ_iXlate(table.get(), 2), 0xFFFFFFFFu);  // past the table
    ULONG palette[4] = {};
    // With a null buffer the call returns the number of entries. With a buffer it copies no more
    // than asked for, here 1 of the 2.
    EXPECT_EQ(XLATEOBJ_cGetPalette(table.get(), XO_SRCPALETTE, 0, nullptr), 2u);
    EXPECT_EQ(XLATEOBJ_cGetPalette(table.get(), XO_SRCPALETTE, 1, palette), 1u);
    EXPECT_EQ(palette[0], 0xFFFFFFu);
    EXPECT_EQ(palette[1], 0u);
    // The table offers its source palette alone: the destination palette and an unknown kind both
    // give 0 entries.
    EXPECT_EQ(XLATEOBJ_cGetPalette(table.get(), XO_DESTPALETTE, 4, palette), 0u);
    EXPECT_EQ(XLATEOBJ_cGetPalette(table.get(), 7, 4, palette), 0u);
}

// Width and dash lengths are unions of an integer and a float, and fl decides which member counts:
// the cosmetic line uses l, the geometric one e. Reading the other member would give the bits of
// the wrong type.
TEST_F(EngineObjectsTest, LineAttributesHoldWhatTheyWereGiven) {
    Owned<LINEATTRS> cosmetic(MakeLineAttributes(CosmeticLine(1, {3, 1, 2})));
    EXPECT_EQ(cosmetic->fl, LA_STYLED);
    EXPECT_EQ(cosmetic->elWidth.l, 1);
    ASSERT_EQ(cosmetic->cstyle, 3u);
    EXPECT_EQ(cosmetic->pstyle[2].l, 2);
    Owned<LINEATTRS> geometric(MakeLineAttributes(GeometricLine(2.5f, JOIN_MITER, ENDCAP_SQUARE, 0.5f)));
    EXPECT_EQ(geometric->fl, LA_GEOMETRIC);
    EXPECT_EQ(geometric->iJoin, JOIN_MITER);
    EXPECT_EQ(geometric->iEndCap, ENDCAP_SQUARE);
    EXPECT_EQ(geometric->elWidth.e, 2.5f);
    EXPECT_EQ(geometric->eMiterLimit, 0.5f);
    // A solid line has no dash array at all, so a driver tests cstyle before it reads pstyle.
    EXPECT_EQ(geometric->cstyle, 0u);
    EXPECT_EQ(geometric->pstyle, nullptr);
    // The driver may raise the miter limit in place, as on the engine's record.
    geometric->eMiterLimit = 1.0f;
    EXPECT_EQ(geometric->eMiterLimit, 1.0f);
}

// ---- unknown objects ------------------------------------------------------------------------------------

TEST_F(EngineObjectsTest, UnknownObjectsGetTheFailureResult) {
    // Records that no builder made, and null: every service answers without using them.
    PATHOBJ path{};
    CLIPOBJ clip{};
    BRUSHOBJ brush{};
    XFORMOBJ xform{};
    XLATEOBJ xlate{};
    // One pass uses null and one uses zeroed records, with the same expectations for both. A
    // service must therefore find the object in its own store before it reads the record's fields.
    for (bool null : {true, false}) {
        SCOPED_TRACE(null ? "null" : "foreign");
        PATHOBJ* ppo = null ? nullptr : &path;
        CLIPOBJ* pco = null ? nullptr : &clip;
        BRUSHOBJ* pbo = null ? nullptr : &brush;
        XFORMOBJ* pxo = null ? nullptr : &xform;
        XLATEOBJ* pxlo = null ? nullptr : &xlate;

        PATHOBJ_vEnumStart(ppo);
        // Results are preset to nonzero values here and below, to show that a refused call still
        // resets them. A driver that ignores the error then sees an empty batch instead of old
        // data.
        PATHDATA data{PD_ALL, 5, nullptr};
        EXPECT_EQ(PATHOBJ_bEnum(ppo, &data), FALSE);
        EXPECT_EQ(data.count, 0u);
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
        RECTFX bounds{1, 1, 1, 1};
        PATHOBJ_vGetBounds(ppo, &bounds);
        EXPECT_EQ(bounds.xLeft, 0);

        EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
        RectBatch batch{};
        batch.c = 7;
        EXPECT_EQ(CLIPOBJ_bEnum(pco, sizeof batch, &batch.c), FALSE);
        EXPECT_EQ(batch.c, 0u);
        EXPECT_EQ(CLIPOBJ_ppoGetPath(pco), nullptr);
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);

        EXPECT_EQ(BRUSHOBJ_pvGetRbrush(pbo), nullptr);
        EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(pbo, 16), nullptr);
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);

        XFORML m{};
        // DDI_ERROR is needed because 0 would be read as GX_IDENTITY, a valid answer.
        EXPECT_EQ(XFORMOBJ_iGetXform(pxo, &m), DDI_ERROR);
        FLOATOBJ_XFORM fm{};
        EXPECT_EQ(XFORMOBJ_iGetFloatObjXform(pxo, &fm), DDI_ERROR);
        POINTL p{1, 2};
        EXPECT_EQ(XFORMOBJ_bApplyXform(pxo, XF_LTOL, 1, &p, &p), FALSE);

        EXPECT_EQ(XLATEOBJ_iXlate(pxlo, 1), 0xFFFFFFFFu);
        ULONG palette[2] = {};
        EXPECT_EQ(XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, 2, palette), 0u);
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    }
    // Objects of one kind are not taken for another.
    Owned<CLIPOBJ> real(MakeComplexClip(RowOfRects(1)));
    PATHDATA data{};
    // The address belongs to a live object, but of another kind, so a service must look only among
    // objects of its own kind.
    EXPECT_EQ(PATHOBJ_bEnum(reinterpret_cast<PATHOBJ*>(real.get()), &data), FALSE);
    EXPECT_EQ(XFORMOBJ_iGetXform(reinterpret_cast<XFORMOBJ*>(real.get()), nullptr), DDI_ERROR);
    // A deleted object is unknown from then on.
    CLIPOBJ* gone = MakeComplexClip(RowOfRects(2));
    DeleteClip(gone);
    // The address may be looked up but not followed, since the record behind it is gone.
    EXPECT_EQ(CLIPOBJ_cEnumStart(gone, TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
    EXPECT_TRUE(ClipRectangles(gone).empty());
    EXPECT_EQ(ReadPathRecords(nullptr).size(), 0u);
}

// Checks the counts kind by kind, which the fixture's total cannot do: there, one object too many
// could hide one too few. The path taken from the clip counts under enginePaths and not under
// paths, and the pattern brush brings a translation of its own.
TEST_F(EngineObjectsTest, CountsFollowEveryKindOfObject) {
    const EngineObjectCounts start = LiveEngineObjects();
    FakeRealize fake;
    PATHOBJ* path = MakePath({{LineSubpath({PixelPoint(0, 0), PixelPoint(1, 1)})}});
    CLIPOBJ* clip = MakeComplexClip(RowOfRects(2));
    PATHOBJ* clipPath = CLIPOBJ_ppoGetPath(clip);
    BRUSHOBJ* brush = MakePatternBrush(PatternSpec{}, fake.Callback());
    // A brush is realized only on request, so without this call the number of realizations would
    // not rise.
    BRUSHOBJ_pvGetRbrush(brush);
    XFORMOBJ* xform = MakeTransform(IdentityXform());
    LINEATTRS* line = MakeLineAttributes(CosmeticLine());
    XLATEOBJ* xlate = MakeTrivialTranslation();
    const EngineObjectCounts live = LiveEngineObjects();
    EXPECT_EQ(live.paths, start.paths + 1);
    EXPECT_EQ(live.enginePaths, start.enginePaths + 1);
    EXPECT_EQ(live.clips, start.clips + 1);
    EXPECT_EQ(live.brushes, start.brushes + 1);
    EXPECT_EQ(live.realizations, start.realizations + 1);
    EXPECT_EQ(live.transforms, start.transforms + 1);
    EXPECT_EQ(live.lineAttributes, start.lineAttributes + 1);
    EXPECT_EQ(live.translations, start.translations + 2);  // the brush has its own
    // A brush's own translation goes only with the brush.
    XLATEOBJ* brushTranslation = nullptr;
    {
        Owned<BRUSHOBJ> other(MakePatternBrush(PatternSpec{}, [&](BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*,
                                                                  XLATEOBJ* pxlo, ULONG) -> BOOL {
            // The callback is the one place where the brush's own translation becomes visible, so
            // its pointer is kept for the attempt to delete it.
            brushTranslation = pxlo;
            return BRUSHOBJ_pvAllocRbrush(pbo, 4) != nullptr;
        }));
        ASSERT_NE(BRUSHOBJ_pvGetRbrush(other.get()), nullptr);
        // The delete has no effect on a translation that belongs to a brush: the next line still
        // maps 3 to 3, where a deleted one would give 0xFFFFFFFF. The brush releases it at the end
        // of the scope.
        DeleteTranslation(brushTranslation);
        EXPECT_EQ(XLATEOBJ_iXlate(brushTranslation, 3), 3u);
    }
    DeletePath(path);
    // This path came from the engine and goes back through the driver's call, whereas the one a
    // test made goes through DeletePath.
    EngDeletePath(clipPath);
    DeleteClip(clip);
    DeleteBrush(brush);
    DeleteTransform(xform);
    DeleteLineAttributes(line);
    DeleteTranslation(xlate);
    EXPECT_EQ(LiveEngineObjects().Total(), start.Total());
}

}  // namespace
