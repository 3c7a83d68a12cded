// The engine's parallelogram blt (onto bitmaps, and onto a device surface through the
// driver's DrvCopyBits) and its clipped line runs of a path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi_clip_lines.h"

namespace {

using standin::engine::Owned;

// Owns a lock and its surface together, so one pointer going out of scope gives both back.
struct SurfaceDeleter {
    void operator()(SURFOBJ* so) const {
        // The handle is copied out first, because the object may be gone once its lock is
        // released. Unlocking before deleting lets the deletion take effect at once instead of
        // waiting for a last lock.
        HSURF handle = so->hsurf;
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
};
using SurfacePtr = std::unique_ptr<SURFOBJ, SurfaceDeleter>;

// A one-bit bitmap of rows of '0' and '1'.
SurfacePtr Mono(const std::vector<std::string>& rows) {
    // The width comes from the first row, so there must be at least one row and no later row may
    // be longer, or the writes below would run past it. A stride of 0 leaves the row length to the
    // engine.
    HBITMAP handle = EngCreateBitmap(SIZEL{static_cast<LONG>(rows[0].size()), static_cast<LONG>(rows.size())}, 0,
                                     BMF_1BPP, BMF_TOPDOWN, nullptr);
    SurfacePtr so(EngLockSurface(handle));
    for (size_t y = 0; y < rows.size(); ++y) {
        // The stride is signed and is applied from the top row, so the arithmetic is done in a
        // signed type of pointer width.
        auto* row = static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
        for (size_t x = 0; x < rows[y].size(); ++x) {
            // The leftmost pixel is the highest bit: pixel 9 is byte 1, mask 0x40. Zeros need no
            // write, since the engine clears the bits of a new bitmap.
            if (rows[y][x] == '1') row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    return so;
}

// The reverse of Mono. It stops at the bitmap's width, so padding bits at the end of a row do not
// show in a comparison. It reads one bit a pixel whatever the surface's format says, so it fits
// one-bit surfaces alone.
std::vector<std::string> Rows(SURFOBJ* so) {
    std::vector<std::string> rows;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
        const auto* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
        std::string text;
        for (LONG x = 0; x < so->sizlBitmap.cx; ++x) text += ((row[x / 8] >> (7 - x % 8)) & 1) ? '1' : '0';
        rows.push_back(text);
    }
    return rows;
}

// Device coordinates are 28.4 fixed point, sixteen units to the pixel: Fix(10, 0) has an x of 160.
POINTFIX Fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// What one call of the driver's copy was given, held by value so that a test can look at it after
// the blt has returned.
struct DeviceCopy {
    RECTL rect;
    std::vector<std::string> bits;
    std::vector<RECTL> clip;
};
// Global because the driver function is a plain function pointer with no argument to carry a
// test's state; SetUp empties it for the next test.
std::vector<DeviceCopy> gCopies;

// Plays the driver: it notes the call and reports success, so the blt that led here can succeed
// too. The source has to be one bit a pixel for Rows to read it. A null clip is noted as an empty
// list.
BOOL RecordCopyBits(SURFOBJ*, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ*, RECTL* prclDest, POINTL*) {
    gCopies.push_back(DeviceCopy{*prclDest, Rows(psoSrc),
                                 pco != nullptr ? standin::engine::ClipRectangles(pco) : std::vector<RECTL>{}});
    return TRUE;
}

// Lays rectangles out as plain numbers, four to each in the order left, top, right, bottom, which
// the test macros can compare and print.
std::vector<LONG> Flat(const std::vector<RECTL>& rects) {
    std::vector<LONG> out;
    for (const RECTL& r : rects) out.insert(out.end(), {r.left, r.top, r.right, r.bottom});
    return out;
}

// Checks for leaks around each test: the live surfaces and engine objects are counted before the
// body and again after the teardown. Owners declared in a test body are destroyed before TearDown
// runs, so what they held is not counted.
class EnginePlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        gCopies.clear();
        surfaces_ = standin::engine::LiveSurfaces();
        objects_ = standin::engine::LiveEngineObjects().Total();
    }
    // Undoes Device in reverse: the lock, the surface, the driver table, then the device. Tests
    // that made no device leave the three members null and skip these steps. The counts come last,
    // when everything should have been returned.
    void TearDown() override {
        if (deviceSo_ != nullptr) EngUnlockSurface(deviceSo_);
        if (device_ != nullptr) EngDeleteSurface(device_);
        if (hdev_ != nullptr) {
            standin::engine::BindDeviceDriver(hdev_, nullptr, 0);
            standin::engine::DeleteDevice(hdev_);
        }
        EXPECT_EQ(surfaces_, standin::engine::LiveSurfaces());
        EXPECT_EQ(objects_, standin::engine::LiveEngineObjects().Total());
    }
    // Makes a device whose one driver function is RecordCopyBits. Call it once a test at most: the
    // members hold a single device, and a second call would lose the first and upset the counts in
    // TearDown.
    SURFOBJ* Device(LONG width, LONG height) {
        hdev_ = standin::engine::CreateDevice(nullptr, u"", u"");
        standin::engine::BindDevicePdev(hdev_, reinterpret_cast<DHPDEV>(0x5000));
        // Static, because the device stays bound to the table after this function returns, until
        // TearDown unbinds it.
        static const DRVFN kTable[] = {{INDEX_DrvCopyBits, reinterpret_cast<PFN>(&RecordCopyBits)}};
        standin::engine::BindDeviceDriver(hdev_, kTable, 1);
        device_ = EngCreateDeviceSurface(nullptr, SIZEL{width, height}, BMF_24BPP);
        // The hook flag goes with the table entry: it tells the engine that this surface wants its
        // copies sent to the driver. The lock follows the association, so the object handed out
        // already shows the device.
        EngAssociateSurface(device_, hdev_, HOOK_COPYBITS);
        deviceSo_ = EngLockSurface(device_);
        return deviceSo_;
    }
    long surfaces_ = 0, objects_ = 0;
    HDEV hdev_ = nullptr;
    HSURF device_ = nullptr;
    SURFOBJ* deviceSo_ = nullptr;
};

// One blt and its outcome. The three points are where the source rectangle's top left, top right
// and bottom left corners land; the fourth corner follows as the second plus the third minus the
// first.
struct PlgCase {
    const char* name;
    std::vector<std::string> source;
    RECTL sourceRect;
    POINTFIX points[3];
    ULONG mode;
    std::vector<std::string> target;    // before
    std::vector<std::string> expected;  // after
};

TEST_F(EnginePlgTest, ParallelogramsOntoOneBitBitmaps) {
    // The points alone decide the shape. Mirroring puts the second point left of the first. In the
    // quarter turn the source row runs down column 0, so "10" becomes a 1 above a 0. In the shear,
    // row 0 covers pixels 0 and 1 and row 1 covers pixels 1 and 2, and the ones outside remain. A
    // source rectangle wider than its bitmap keeps its scale, so the part beyond the source paints
    // nothing.
    const std::vector<PlgCase> cases = {
        {"the identity copies", {"1100", "0011"}, {0, 0, 4, 2}, {Fix(0, 0), Fix(4, 0), Fix(0, 2)}, COLORONCOLOR,
         {"0000", "0000"}, {"1100", "0011"}},
        {"moved and doubled", {"10", "01"}, {0, 0, 2, 2}, {Fix(1, 0), Fix(5, 0), Fix(1, 4)}, COLORONCOLOR,
         {"000000", "000000", "000000", "000000"}, {"011000", "011000", "000110", "000110"}},
        {"mirrored left to right", {"1100"}, {0, 0, 4, 1}, {Fix(4, 0), Fix(0, 0), Fix(4, 1)}, COLORONCOLOR,
         {"0000"}, {"0011"}},
        {"turned a quarter: rows run down", {"10"}, {0, 0, 2, 1}, {Fix(1, 0), Fix(1, 2), Fix(0, 0)}, COLORONCOLOR,
         {"11", "11", "11"}, {"11", "01", "11"}},
        {"a sheared square leaves the rest alone", {"00", "00"}, {0, 0, 2, 2}, {Fix(0, 0), Fix(2, 0), Fix(1, 2)},
         COLORONCOLOR, {"111", "111"}, {"001", "100"}},
        {"halftone of white and black", {"10"}, {0, 0, 2, 1}, {Fix(0, 0), Fix(4, 0), Fix(0, 1)}, HALFTONE,
         {"0101"}, {"1100"}},
        {"the source rectangle cut to the source", {"11"}, {0, 0, 4, 1}, {Fix(0, 0), Fix(4, 0), Fix(0, 1)},
         COLORONCOLOR, {"0000"}, {"1100"}},
        {"collinear points draw nothing", {"11"}, {0, 0, 2, 1}, {Fix(0, 0), Fix(2, 0), Fix(4, 0)}, COLORONCOLOR,
         {"00"}, {"00"}},
    };
    for (const PlgCase& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr source = Mono(c.source);
        SurfacePtr target = Mono(c.target);
        // The table is const but the call takes plain pointers, so it is given copies.
        POINTFIX points[3] = {c.points[0], c.points[1], c.points[2]};
        RECTL rect = c.sourceRect;
        // Success is asked of the collinear case as well: a shape without area is a blt with
        // nothing to do, not an error.
        ASSERT_TRUE(EngPlgBlt(target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, points, &rect,
                              nullptr, c.mode));
        EXPECT_EQ(c.expected, Rows(target.get()));
    }
}

TEST_F(EnginePlgTest, MaskClipAndRefusals) {
    SurfacePtr source = Mono({"1111"});
    // Row 0 is blank on purpose: if the mask origin of (0, 1) were ignored, nothing would be drawn
    // and the comparison below would fail.
    SurfacePtr mask = Mono({"0000", "0110"});
    SurfacePtr target = Mono({"0000"});
    POINTFIX points[3] = {Fix(0, 0), Fix(4, 0), Fix(0, 1)};
    RECTL rect{0, 0, 4, 1};
    POINTL maskAt{0, 1};
    ASSERT_TRUE(EngPlgBlt(target.get(), source.get(), mask.get(), nullptr, nullptr, nullptr, nullptr, points, &rect,
                          &maskAt, COLORONCOLOR));
    EXPECT_EQ((std::vector<std::string>{"0110"}), Rows(target.get()));
    SurfacePtr clipped = Mono({"0000"});
    // Right and bottom edges are exclusive, so this clip lets through pixel 3 alone.
    Owned<CLIPOBJ> clip(standin::engine::MakeRectClip(RECTL{3, 0, 4, 1}));
    ASSERT_TRUE(EngPlgBlt(clipped.get(), source.get(), nullptr, clip.get(), nullptr, nullptr, nullptr, points, &rect,
                          nullptr, COLORONCOLOR));
    EXPECT_EQ((std::vector<std::string>{"0001"}), Rows(clipped.get()));
    RECTL empty{2, 0, 2, 1};
    // The stretch modes run from 1 to 4, so these two values lie just outside either end.
    for (ULONG mode : {ULONG{0}, ULONG{5}}) {
        EXPECT_FALSE(EngPlgBlt(target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, points, &rect,
                               nullptr, mode));
    }
    EXPECT_FALSE(EngPlgBlt(target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &rect,
                           nullptr, HALFTONE));
    EXPECT_FALSE(EngPlgBlt(target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, points, &empty,
                           nullptr, HALFTONE));
    // Read once after the four refusals, so it shows the error left by the last of them, the empty
    // source rectangle.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, EngGetLastError());
}

// Onto the device: the bounds as a one-bit bitmap, the clip the pixels the sheared
// parallelogram covers.
TEST_F(EnginePlgTest, OntoTheDeviceThroughDrvCopyBits) {
    // The fourth corner is (3, 2), so the bounds are 3 by 2 pixels. The source is all ones, which
    // makes the zeros in the recorded bits the corners outside the parallelogram; the clip has one
    // rectangle a row and keeps those corners from being painted.
    SURFOBJ* device = Device(16, 16);
    SurfacePtr source = Mono({"11", "11"});
    POINTFIX points[3] = {Fix(0, 0), Fix(2, 0), Fix(1, 2)};
    RECTL rect{0, 0, 2, 2};
    ASSERT_TRUE(EngPlgBlt(device, source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, points, &rect, nullptr,
                          COLORONCOLOR));
    ASSERT_EQ(1u, gCopies.size());
    EXPECT_EQ((std::vector<LONG>{0, 0, 3, 2}), Flat({gCopies[0].rect}));
    EXPECT_EQ((std::vector<std::string>{"110", "011"}), gCopies[0].bits);
    EXPECT_EQ((std::vector<LONG>{0, 0, 2, 1, 1, 1, 3, 2}), Flat(gCopies[0].clip));
    // Wholly off the surface: nothing to hand over.
    POINTFIX outside[3] = {Fix(20, 20), Fix(22, 20), Fix(20, 22)};
    ASSERT_TRUE(EngPlgBlt(device, source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, outside, &rect, nullptr,
                          HALFTONE));
    // Still the one copy from before: the second blt succeeded without calling the driver.
    EXPECT_EQ(1u, gCopies.size());
}

// ---- clip lines -----------------------------------------------------------------------------

struct Record {
    // The ends of the whole line in fixed point, not cut by the clip.
    POINTFIX a, b;
    // First and last visible pixel of each run, both included, counted along the line from its
    // start.
    std::vector<std::pair<LONG, LONG>> runs;
    // What the call returned: true when another record is still to be fetched.
    bool more;
};

// Starts the enumeration afresh and collects records until the engine says there are no more, so
// one path can be walked several times. The buffer must hold at least one whole CLIPLINE, since
// its fields are read after every call.
std::vector<Record> Enumerate(PATHOBJ* path, CLIPOBJ* clip, SURFOBJ* surface, ULONG cb) {
    std::vector<Record> out;
    std::vector<BYTE> buffer(cb);
    auto* lines = reinterpret_cast<CLIPLINE*>(buffer.data());
    PATHOBJ_vEnumStartClipLines(path, clip, surface, nullptr);
    // The bound ends the loop even if the engine kept answering that more is to come.
    for (int guard = 0; guard < 100; ++guard) {
        const bool more = PATHOBJ_bEnumClipLines(path, cb, lines) != FALSE;
        Record r{lines->ptfxA, lines->ptfxB, {}, more};
        // The structure declares an array of one run while the buffer may hold several, so they
        // are reached through their offset.
        const RUN* runs = reinterpret_cast<const RUN*>(buffer.data() + offsetof(CLIPLINE, arun));
        for (ULONG i = 0; i < lines->c; ++i) r.runs.emplace_back(runs[i].iStart, runs[i].iStop);
        // Kept before the flag is looked at, because the call that returns false can still carry
        // the last line. A path with nothing visible therefore yields one record without runs.
        out.push_back(r);
        if (!more) break;
    }
    return out;
}

TEST_F(EnginePlgTest, ClipLinesOfAPath) {
    using Runs = std::vector<std::pair<LONG, LONG>>;
    // A line of 10 pixels against two rectangles: two runs, in order along the line.
    Owned<PATHOBJ> line(standin::engine::MakePath({{standin::engine::LineSubpath({Fix(0, 0), Fix(10, 0)})}}));
    // The rectangles exclude their right edge while runs include their last pixel: 1 to 3 becomes
    // the run 1 to 2, and 6 to 8 becomes 6 to 7.
    Owned<CLIPOBJ> twoRects(standin::engine::MakeComplexClip({RECTL{1, 0, 3, 1}, RECTL{6, 0, 8, 1}}));
    std::vector<Record> records = Enumerate(line.get(), twoRects.get(), nullptr, 112);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ((Runs{{1, 2}, {6, 7}}), records[0].runs);
    EXPECT_FALSE(records[0].more);
    EXPECT_EQ(160, records[0].b.x);
    // A buffer of one run hands the same line out twice.
    records = Enumerate(line.get(), twoRects.get(), nullptr, sizeof(CLIPLINE));
    // CLIPLINE has room for one run, so the second run comes in a record of its own for the same
    // line.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ((Runs{{1, 2}}), records[0].runs);
    EXPECT_TRUE(records[0].more);
    EXPECT_EQ((Runs{{6, 7}}), records[1].runs);
    EXPECT_FALSE(records[1].more);
    // A closed triangle within the surface: three lines, each one whole run.
    Owned<PATHOBJ> triangle(standin::engine::MakePath(
        {{standin::engine::LineSubpath({Fix(1, 1), Fix(5, 1), Fix(1, 4)}, true)}}));
    SURFOBJ* device = Device(16, 16);
    records = Enumerate(triangle.get(), nullptr, device, 112);
    // The closing flag adds the third line, from (1, 4) back to (1, 1).
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ((Runs{{0, 4}}), records[0].runs);
    EXPECT_EQ((Runs{{0, 4}}), records[1].runs);  // 4 across, 3 down: x major
    EXPECT_EQ((Runs{{0, 3}}), records[2].runs);
    EXPECT_EQ(16, records[2].b.x);
    EXPECT_EQ(16, records[2].b.y);
    // The surface cuts a line that leaves it; one wholly outside gives no record.
    Owned<PATHOBJ> leaving(standin::engine::MakePath(
        {{standin::engine::LineSubpath({Fix(14, 2), Fix(40, 2)}), standin::engine::LineSubpath({Fix(20, 20), Fix(30, 20)})}}));
    records = Enumerate(leaving.get(), nullptr, device, 112);
    ASSERT_EQ(1u, records.size());
    // Positions count from the start of the line at x 14, so pixels 14 and 15 are 0 and 1 on a
    // surface 16 wide.
    EXPECT_EQ((Runs{{0, 1}}), records[0].runs);
    // Nothing inside at all, an unknown path, a buffer without room for a run.
    Owned<CLIPOBJ> elsewhere(standin::engine::MakeRectClip(RECTL{0, 5, 16, 6}));
    records = Enumerate(line.get(), elsewhere.get(), nullptr, 112);
    ASSERT_EQ(1u, records.size());
    EXPECT_TRUE(records[0].runs.empty());
    EXPECT_FALSE(records[0].more);
    // One byte less than a record with a single run.
    std::vector<BYTE> small(sizeof(CLIPLINE) - 1);
    PATHOBJ_vEnumStartClipLines(line.get(), nullptr, nullptr, nullptr);
    EXPECT_FALSE(PATHOBJ_bEnumClipLines(line.get(), static_cast<ULONG>(small.size()), reinterpret_cast<CLIPLINE*>(small.data())));
    EXPECT_FALSE(PATHOBJ_bEnumClipLines(nullptr, 112, reinterpret_cast<CLIPLINE*>(std::vector<BYTE>(112).data())));
}

}  // namespace
