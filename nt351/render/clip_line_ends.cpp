// Run ends of a clip-line record, computed wide so that no product overflows.
#include "nt351/render/clip_line_ends.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

int64_t Sign(int64_t v) { return v < 0 ? -1 : 1; }

// A 64-bit coordinate held to the range of FIX (runs beyond the line stay finite).
FIX ToFix(int64_t v) {
    constexpr int64_t low = std::numeric_limits<FIX>::min(), high = std::numeric_limits<FIX>::max();
    return static_cast<FIX>(v < low ? low : (v > high ? high : v));
}

// The point of pixel k of line A to B.
POINTFIX PointAt(const POINTFIX& a, int64_t dx, int64_t dy, int64_t k) {
    const int64_t s = k * 16;
    if (std::llabs(dx) < std::llabs(dy)) return POINTFIX{ToFix(a.x + s * dx / std::llabs(dy)), ToFix(a.y + s * Sign(dy))};
    return POINTFIX{ToFix(a.x + s * Sign(dx)), ToFix(a.y + s * dy / std::llabs(dx))};
}

}  // namespace

BOOL ClipLineSegmentEnds(const CLIPLINE* lines, ULONG i, POINTFIX* start, POINTFIX* end) {
    if (lines == nullptr || start == nullptr || end == nullptr || i >= lines->c) return FALSE;
    RUN run;
    std::memcpy(&run, reinterpret_cast<const unsigned char*>(lines) + offsetof(CLIPLINE, arun) + i * sizeof(RUN),
                sizeof run);
    const POINTFIX a = lines->ptfxA;
    const int64_t dx = int64_t{lines->ptfxB.x} - a.x, dy = int64_t{lines->ptfxB.y} - a.y;
    // Zero length first: neither axis may be divided by.
    if (dx == 0 && dy == 0) {
        *start = a;
        *end = a;
        return TRUE;
    }
    *start = PointAt(a, dx, dy, run.iStart);
    *end = PointAt(a, dx, dy, run.iStop);
    return TRUE;
}

POINTL FixToDevicePoint(POINTFIX point) { return POINTL{point.x >> 4, point.y >> 4}; }
