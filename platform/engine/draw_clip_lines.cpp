// A path as clipped line runs: the path flattened into lines when the enumeration
// starts, each line's runs of pixels inside the clip computed then, handed out a buffer
// at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/engine/draw_internal.h"
#include "platform/engine/winddi_clip_lines.h"

namespace {

using standin::engine::draw::Rects;

// Turns a path into straight lines, walks each one pixel by pixel against the clip region, and
// hands out the surviving runs in batches. PATHOBJ_vEnumStartClipLines does the geometry up front
// and stores it under the path's pointer; PATHOBJ_bEnumClipLines then copies from that state and
// moves its cursor, so the start call must come first. The mutex guards the shared map, and an
// entry goes away with its last batch.
struct ClipSegment {
    POINTFIX a;
    POINTFIX b;
    std::vector<RUN> runs;
};

struct ClipLineState {
    std::vector<ClipSegment> segments;
    // The cursor: the line being handed out and the first of its runs not yet returned.
    size_t segment = 0;
    size_t run = 0;
};

std::mutex g_clipLineLock;
std::map<PATHOBJ*, ClipLineState> g_clipLines;

constexpr int kBezierPieces = 8;

int64_t Sign(int64_t v) { return v < 0 ? -1 : 1; }

// The point of a cubic Bezier curve at t = i / 8.
POINTFIX BezierPoint(const POINTFIX p[4], int i) {
    const int64_t s = kBezierPieces - i, t = i;
    // The integer weights sum to 512, the cube of 8. At i = 4 they are 64, 192, 192 and 64, which
    // is the curve's midpoint.
    const int64_t w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
    const int64_t total = int64_t{kBezierPieces} * kBezierPieces * kBezierPieces;
    return POINTFIX{static_cast<FIX>((w0 * p[0].x + w1 * p[1].x + w2 * p[2].x + w3 * p[3].x) / total),
                    static_cast<FIX>((w0 * p[0].y + w1 * p[1].y + w2 * p[2].y + w3 * p[3].y) / total)};
}

// The path's lines in order, curves flattened and closed figures closed.
std::vector<std::pair<POINTFIX, POINTFIX>> PathLines(PATHOBJ* ppo) {
    std::vector<std::pair<POINTFIX, POINTFIX>> lines;
    PATHOBJ_vEnumStart(ppo);
    // Both points outlive a record, so one without PD_BEGINSUBPATH carries on from the last point
    // of the record before it.
    POINTFIX current{0, 0}, start{0, 0};
    bool more = true;
    while (more) {
        PATHDATA data{};
        more = PATHOBJ_bEnum(ppo, &data) != FALSE;
        if (data.count == 0 || data.pptfx == nullptr) continue;
        ULONG i = 0;
        if ((data.flags & PD_BEGINSUBPATH) != 0) {
            current = start = data.pptfx[0];
            i = 1;
        }
        if ((data.flags & PD_BEZIERS) != 0) {
            // Each curve takes three new points, its start being the current point; one or two
            // left over at the end are ignored.
            for (; i + 3 <= data.count; i += 3) {
                const POINTFIX p[4] = {current, data.pptfx[i], data.pptfx[i + 1], data.pptfx[i + 2]};
                POINTFIX from = current;
                for (int k = 1; k <= kBezierPieces; ++k) {
                    const POINTFIX to = k == kBezierPieces ? p[3] : BezierPoint(p, k);
                    lines.emplace_back(from, to);
                    from = to;
                }
                current = p[3];
            }
        } else {
            for (; i < data.count; ++i) {
                lines.emplace_back(current, data.pptfx[i]);
                current = data.pptfx[i];
            }
        }
        if ((data.flags & PD_ENDSUBPATH) != 0 && (data.flags & PD_CLOSEFIGURE) != 0) {
            // If the figure already ends at its start this line has no length, and RunsOf gives no
            // runs for it.
            lines.emplace_back(current, start);
            current = start;
        }
    }
    return lines;
}

// Whether a pixel lies in the normalised region.
bool InRegion(const Rects& region, int64_t x, int64_t y) {
    for (const RECTL& r : region) {
        if (y >= r.top && y < r.bottom && x >= r.left && x < r.right) return true;
    }
    return false;
}

// Floor division by 16 of a 28.4 value.
int64_t PixelOf(int64_t fix) { return fix >= 0 ? fix / 16 : -((-fix + 15) / 16); }

// The runs of line A to B inside the region, which lies inside limit.
std::vector<RUN> RunsOf(POINTFIX a, POINTFIX b, const Rects& region, const RECTL& limit) {
    std::vector<RUN> runs;
    const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
    // Equal extents count as x-major, so a 45 degree line steps along x.
    const bool xMajor = !(std::llabs(dx) < std::llabs(dy));
    const int64_t major = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (major == 0 || region.empty()) return runs;
    // One step is a whole pixel, 16 units, along the longer axis: 40 units give k = 0, 1 and 2.
    const int64_t last = major / 16;
    // Only the k whose major-axis pixel is inside the limit can be inside the region.
    const int64_t origin = xMajor ? a.x : a.y;
    const int64_t step = 16 * Sign(xMajor ? dx : dy);
    const int64_t low = xMajor ? limit.left : limit.top, high = xMajor ? limit.right : limit.bottom;
    int64_t kFirst = 0, kLast = last;
    if (step > 0) {
        // The 2 extra steps at each end absorb the rounding of these divisions; InRegion still
        // decides each pixel. With origin 0 and low 10, the walk starts at k = 8.
        kFirst = std::max<int64_t>(kFirst, (low * 16 - origin) / 16 - 2);
        kLast = std::min<int64_t>(kLast, (high * 16 - origin) / 16 + 2);
    } else {
        kFirst = std::max<int64_t>(kFirst, (origin - high * 16) / 16 - 2);
        kLast = std::min<int64_t>(kLast, (origin - low * 16) / 16 + 2);
    }
    kFirst = std::max<int64_t>(kFirst, 0);
    bool open = false;
    for (int64_t k = kFirst; k <= kLast; ++k) {
        const int64_t s = k * 16;
        int64_t x, y;
        if (xMajor) {
            x = a.x + s * Sign(dx);
            // Multiplied before dividing to keep the fraction: with dx 64 and dy 32, k = 1 moves y
            // by 16 * 32 / 64 = 8, half a pixel.
            y = a.y + s * dy / major;
        } else {
            x = a.x + s * dx / major;
            y = a.y + s * Sign(dy);
        }
        const bool inside = InRegion(region, PixelOf(x), PixelOf(y));
        // Runs include both ends, so steps 3, 4 and 5 inside give {3, 5}. The next step outside
        // closes the run, and a later one inside starts another.
        if (inside && !open) runs.push_back(RUN{static_cast<LONG>(k), static_cast<LONG>(k)});
        if (inside) runs.back().iStop = static_cast<LONG>(k);
        open = inside;
    }
    return runs;
}

}  // namespace

void PATHOBJ_vEnumStartClipLines(PATHOBJ* ppo, CLIPOBJ* pco, SURFOBJ* pso, LINEATTRS* /*pla*/) {
    if (ppo == nullptr) return;
    ClipLineState state;
    // 2^27 pixels is 2^31 in 28.4 units, so without a surface the limit covers every coordinate a
    // 32-bit FIX can hold.
    constexpr LONG kFar = 1L << 27;
    const RECTL limit = pso != nullptr ? standin::engine::draw::SurfaceRect(pso) : RECTL{-kFar, -kFar, kFar, kFar};
    Rects region;
    if (standin::engine::draw::ClipRegion(pco, limit, &region) && !region.empty()) {
        // Only pixels inside the region's bounds need visiting along a line.
        RECTL bounds = region[0];
        for (const RECTL& r : region) {
            bounds = RECTL{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                           std::max(bounds.bottom, r.bottom)};
        }
        for (const auto& [a, b] : PathLines(ppo)) {
            std::vector<RUN> runs = RunsOf(a, b, region, bounds);
            // Lines wholly outside the clip are dropped here, so every stored segment has at least
            // one run to hand out.
            if (!runs.empty()) state.segments.push_back(ClipSegment{a, b, std::move(runs)});
        }
    }
    std::lock_guard<std::mutex> lock(g_clipLineLock);
    // Starting again on the same path replaces an unfinished enumeration. A failed or empty clip
    // stores an empty state, which ends at the first request.
    g_clipLines[ppo] = std::move(state);
}

// TRUE means more is to come. The last batch arrives together with FALSE, so a caller must use the
// c runs in the record before acting on the result; FALSE with c = 0 brings nothing.
BOOL PATHOBJ_bEnumClipLines(PATHOBJ* ppo, ULONG cb, CLIPLINE* pcl) {
    if (pcl == nullptr || cb < sizeof(CLIPLINE)) return FALSE;
    pcl->c = 0;
    pcl->lStyleState = 0;
    std::lock_guard<std::mutex> lock(g_clipLineLock);
    auto found = g_clipLines.find(ppo);
    if (found == g_clipLines.end()) return FALSE;
    ClipLineState& state = found->second;
    if (state.segment >= state.segments.size()) {
        g_clipLines.erase(found);
        return FALSE;
    }
    const ClipSegment& segment = state.segments[state.segment];
    // The size check above leaves room for at least the one declared run, so each batch makes
    // progress. With room for 2, a line of 5 runs goes out as 2, 2 and 1, with the same end points
    // each time.
    const size_t room = (cb - offsetof(CLIPLINE, arun)) / sizeof(RUN);
    const size_t count = std::min(room, segment.runs.size() - state.run);
    pcl->ptfxA = segment.a;
    pcl->ptfxB = segment.b;
    // The runs go on past the record's one declared element, as far as cb allows.
    auto* runs = reinterpret_cast<RUN*>(reinterpret_cast<BYTE*>(pcl) + offsetof(CLIPLINE, arun));
    for (size_t i = 0; i < count; ++i) runs[i] = segment.runs[state.run + i];
    pcl->c = static_cast<ULONG>(count);
    state.run += count;
    if (state.run >= segment.runs.size()) {
        ++state.segment;
        state.run = 0;
    }
    if (state.segment < state.segments.size()) return TRUE;
    g_clipLines.erase(found);
    return FALSE;
}
