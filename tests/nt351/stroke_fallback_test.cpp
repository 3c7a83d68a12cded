// The stroke fallback's arithmetic: the ends of each run of a clip-line record.
#include "nt351/render/clip_line_ends.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One row: a line from a to b in 28.4 fixed point (16 units to a dot), one run of dots along it,
// and the two ends expected for that run.
struct EndsCase {
    const char* name;
    POINTFIX a, b;
    RUN run;
    POINTFIX start, end;
};

// The braces zero the whole record first, so just the two ends, the count of 1 and the single run
// carry values.
CLIPLINE LineOf(POINTFIX a, POINTFIX b, RUN run) {
    CLIPLINE line{};
    line.ptfxA = a;
    line.ptfxB = b;
    line.c = 1;
    line.arun[0] = run;
    return line;
}

// The run counts dots along the longer axis from A and the other axis follows in proportion. For
// {300, 100} and run 1 to 7, x is 16 and 112, while y is 16 * 100 / 300 = 5 and 112 * 100 / 300 =
// 37.
TEST(ClipLineSegmentEnds, EndsOfARun) {
    // A3 at 600 dpi is 7016 x 9921 dots: 28.4 lengths reach 158736, and 16k x dy then
    // passes 2^32 (here 16 x 9000 x 150000 = 2.16e10).
    const std::vector<EndsCase> cases = {
        {"horizontal, right", {0, 0}, {160, 0}, {2, 5}, {32, 0}, {80, 0}},
        {"horizontal, left", {160, 16}, {0, 16}, {0, 3}, {160, 16}, {112, 16}},
        {"vertical, down", {8, 8}, {8, 168}, {1, 10}, {8, 24}, {8, 168}},
        {"vertical, up", {8, 168}, {8, 8}, {1, 2}, {8, 152}, {8, 136}},
        {"diagonal counts as x major", {0, 0}, {160, 160}, {1, 3}, {16, 16}, {48, 48}},
        {"shallow: y follows, truncated", {0, 0}, {300, 100}, {1, 7}, {16, 5}, {112, 37}},
        {"steep and leftwards: x truncated towards A", {100, 0}, {0, 300}, {1, 7}, {95, 16}, {63, 112}},
        {"zero length gives A for both", {40, 56}, {40, 56}, {0, 9}, {40, 56}, {40, 56}},
        {"A3 at 600 dpi in 64 bits", {0, 0}, {112000, 150000}, {0, 9000}, {0, 0}, {107520, 144000}},
        {"A3, long side across", {158000, 0}, {0, 112000}, {9000, 9875}, {14000, 102075}, {0, 112000}},
    };
    for (const EndsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CLIPLINE line = LineOf(c.a, c.b, c.run);
        // No row expects -1, so an end that the call leaves unwritten shows up as a mismatch.
        POINTFIX start{-1, -1}, end{-1, -1};
        ASSERT_TRUE(ClipLineSegmentEnds(&line, 0, &start, &end));
        EXPECT_EQ(c.start.x, start.x);
        EXPECT_EQ(c.start.y, start.y);
        EXPECT_EQ(c.end.x, end.x);
        EXPECT_EQ(c.end.y, end.y);
    }
}

TEST(ClipLineSegmentEnds, RunsBeyondTheRecordAreRefused) {
    CLIPLINE line = LineOf({0, 0}, {160, 0}, {0, 1});
    POINTFIX start{}, end{};
    EXPECT_FALSE(ClipLineSegmentEnds(&line, 1, &start, &end));
    // The run is still in arun[0], but with a count of 0 even index 0 lies beyond the record.
    line.c = 0;
    EXPECT_FALSE(ClipLineSegmentEnds(&line, 0, &start, &end));
    EXPECT_FALSE(ClipLineSegmentEnds(nullptr, 0, &start, &end));
    // A run far past a short line stays inside the range of 28.4 numbers.
    line = LineOf({0, 0}, {16, 1}, {0x7FFFFFFF, 0x7FFFFFFF});
    // The run's start times 16 does not fit in 32 bits, so x is expected at the largest value
    // instead of wrapped.
    ASSERT_TRUE(ClipLineSegmentEnds(&line, 0, &start, &end));
    EXPECT_EQ(0x7FFFFFFF, start.x);
}

// Division by 16 has to floor: 47 gives 2, and -1 gives -1 where truncation would give 0.
TEST(ClipLineSegmentEnds, DeviceUnitsRoundDown) {
    EXPECT_EQ(2, FixToDevicePoint({47, -1}).x);
    EXPECT_EQ(-1, FixToDevicePoint({47, -1}).y);
    EXPECT_EQ(0, FixToDevicePoint({15, 16}).x);
    EXPECT_EQ(1, FixToDevicePoint({15, 16}).y);
}

}  // namespace
