// Paths through the stroke fallback's arithmetic: the engine's clipped line runs of a path
// made from the input, each run's ends computed as the fallback computes them. Every end
// must be a pixel inside the clip, whatever the path.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nt351/render/clip_line_ends.h"
#include "platform/engine/objects_testing.h"

namespace {

// Reads the input front to back; zeros once it is used up.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int32_t Next32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | (at < size ? data[at++] : 0);
        return static_cast<int32_t>(v);
    }
    uint8_t Next8() { return at < size ? data[at++] : 0; }
};

bool Inside(const std::vector<RECTL>& clip, POINTL p) {
    for (const RECTL& r : clip) {
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    // A clip of one to four rectangles inside a 256-pixel square.
    std::vector<RECTL> rects;
    const int count = 1 + (in.Next8() & 3);
    for (int i = 0; i < count; ++i) {
        const LONG left = in.Next8(), top = in.Next8();
        rects.push_back(RECTL{left, top, left + 1 + in.Next8() / 4, top + 1 + in.Next8() / 4});
    }
    // A subpath of up to eight points anywhere in the 28.4 range, lines or curves.
    std::vector<POINTFIX> points;
    const int pointCount = 2 + (in.Next8() & 7);
    for (int i = 0; i < pointCount; ++i) {
        const uint8_t kind = in.Next8();
        const int32_t x = in.Next32(), y = in.Next32();
        // Mostly near the clip, sometimes anywhere.
        points.push_back((kind & 3) != 0 ? POINTFIX{(x & 0x1FFF) - 0x400, (y & 0x1FFF) - 0x400} : POINTFIX{x >> 4, y >> 4});
    }
    standin::engine::Owned<CLIPOBJ> clip(standin::engine::MakeComplexClip(rects));
    standin::engine::Owned<PATHOBJ> path(
        standin::engine::MakePath({{standin::engine::LineSubpath(points, (in.Next8() & 1) != 0)}}));
    if (clip == nullptr || path == nullptr) return 0;
    const std::vector<RECTL> region = standin::engine::ClipRectangles(clip.get());

    alignas(CLIPLINE) unsigned char buffer[112];
    auto* lines = reinterpret_cast<CLIPLINE*>(buffer);
    PATHOBJ_vEnumStartClipLines(path.get(), clip.get(), nullptr, nullptr);
    for (int guard = 0; guard < 100000; ++guard) {
        const bool more = PATHOBJ_bEnumClipLines(path.get(), sizeof buffer, lines) != FALSE;
        for (ULONG i = 0; i < lines->c; ++i) {
            POINTFIX start{}, end{};
            if (!ClipLineSegmentEnds(lines, i, &start, &end)) std::abort();
            if (!Inside(region, FixToDevicePoint(start)) || !Inside(region, FixToDevicePoint(end))) std::abort();
        }
        if (!more) return 0;
    }
    std::abort();  // the enumeration must end
}
