// Regions as lists of disjoint rectangles: what a clip object allows, what a figure or
// a mask covers, and their intersections. A region is kept normalised (bands from top
// to bottom, runs from left to right, equal neighbouring bands merged) so that a
// complex clip whose rectangles overlap still draws each pixel once, and so that the
// rectangles handed to a driver come in one well-defined order.
#include <algorithm>

#include "platform/engine/draw_internal.h"

namespace standin::engine::draw {

namespace {

// Rectangles fetched per CLIPOBJ_bEnum call.
constexpr ULONG kEnumBatch = 64;
// A clip region with more rectangles than this is not believed.
constexpr size_t kMaxClipRects = size_t{1} << 22;

struct EnumBuffer {
    ULONG c;
    RECTL arcl[kEnumBatch];
};

struct Span {
    LONG left;
    LONG right;
    bool operator==(const Span&) const = default;
};

// Emits a band's spans as rectangles.
void EmitBand(const std::vector<Span>& spans, LONG top, LONG bottom, Rects* out) {
    for (const Span& span : spans) out->push_back(RECTL{span.left, top, span.right, bottom});
}

}  // namespace

// The common part of two rectangles (possibly empty).
RECTL Intersect(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// Disjoint bands covering the union, by a sweep over the rectangles' top and bottom edges.
Rects Normalise(const Rects& rects) {
    Rects input;
    for (const RECTL& r : rects) {
        if (!IsEmpty(r)) input.push_back(r);
    }
    Rects out;
    if (input.empty()) return out;
    std::sort(input.begin(), input.end(), [](const RECTL& a, const RECTL& b) { return a.top < b.top; });
    std::vector<LONG> edges;
    edges.reserve(input.size() * 2);
    for (const RECTL& r : input) {
        edges.push_back(r.top);
        edges.push_back(r.bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<const RECTL*> active;
    std::vector<Span> band;
    std::vector<Span> spans;
    size_t next = 0;
    LONG bandTop = 0;
    LONG bandBottom = 0;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const LONG y0 = edges[k];
        const LONG y1 = edges[k + 1];
        while (next < input.size() && input[next].top <= y0) active.push_back(&input[next++]);
        active.erase(std::remove_if(active.begin(), active.end(), [y0](const RECTL* r) { return r->bottom <= y0; }),
                     active.end());
        spans.clear();
        for (const RECTL* r : active) spans.push_back(Span{r->left, r->right});
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
        // Merge overlapping and touching spans.
        size_t merged = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            if (merged > 0 && spans[i].left <= spans[merged - 1].right) {
                spans[merged - 1].right = std::max(spans[merged - 1].right, spans[i].right);
            } else {
                spans[merged++] = spans[i];
            }
        }
        spans.resize(merged);
        if (!band.empty() && bandBottom == y0 && spans == band) {
            bandBottom = y1;
            continue;
        }
        EmitBand(band, bandTop, bandBottom, &out);
        band = spans;
        bandTop = y0;
        bandBottom = y1;
    }
    EmitBand(band, bandTop, bandBottom, &out);
    return out;
}

// The parts of a normalised region inside another normalised region.
Rects IntersectRegions(const Rects& region, const Rects& other) {
    Rects out;
    for (const RECTL& b : other) {
        // A normalised region's bottoms never decrease, so the first band that can meet
        // b is found by its bottom.
        auto it = std::upper_bound(region.begin(), region.end(), b.top,
                                   [](LONG top, const RECTL& r) { return top < r.bottom; });
        for (; it != region.end() && it->top < b.bottom; ++it) {
            const RECTL part = Intersect(*it, b);
            if (!IsEmpty(part)) out.push_back(part);
        }
    }
    return Normalise(out);
}

// The clip object's region inside the limit.
bool ClipRegion(CLIPOBJ* pco, const RECTL& limit, Rects* region) {
    region->clear();
    if (pco == nullptr) {
        if (!IsEmpty(limit)) region->push_back(limit);
        return true;
    }
    // The enumeration start doubles as the check that the object is the store's: it
    // fails with 87 only for an unknown clip.
    const ULONG saved = EngGetLastError();
    EngSetLastError(ERROR_SUCCESS);
    const ULONG count = CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
    if (count == 0 && EngGetLastError() == ERROR_INVALID_PARAMETER) return false;
    EngSetLastError(saved);
    switch (pco->iDComplexity) {
        case DC_TRIVIAL:
            if (!IsEmpty(limit)) region->push_back(limit);
            return true;
        case DC_RECT: {
            const RECTL part = Intersect(limit, pco->rclBounds);
            if (!IsEmpty(part)) region->push_back(part);
            return true;
        }
        case DC_COMPLEX:
            break;
        default:
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return false;
    }
    Rects rects;
    EnumBuffer buffer;
    // Each call hands out at least one rectangle until the last; a store that kept
    // answering "more" with none would otherwise hold this loop.
    const size_t maxCalls = static_cast<size_t>(count) + 2;
    BOOL more = TRUE;
    for (size_t call = 0; more && call < maxCalls && rects.size() < kMaxClipRects; ++call) {
        buffer.c = 0;
        more = CLIPOBJ_bEnum(pco, sizeof(buffer), &buffer.c);
        const ULONG got = std::min(buffer.c, kEnumBatch);
        for (ULONG i = 0; i < got; ++i) {
            const RECTL part = Intersect(limit, buffer.arcl[i]);
            if (!IsEmpty(part)) rects.push_back(part);
        }
    }
    *region = Normalise(rects);
    return true;
}

// The pixels of a one-bit mask with the value, as a region in target coordinates.
Rects RegionOfBits(const Bitmap& mask, const RECTL& rect, LONG dx, LONG dy, ULONG value) {
    Rects rows;
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        LONG x = rect.left;
        while (x < rect.right) {
            while (x < rect.right && ReadPixel(mask, x + dx, y + dy) != value) ++x;
            const LONG start = x;
            while (x < rect.right && ReadPixel(mask, x + dx, y + dy) == value) ++x;
            if (x > start) rows.push_back(RECTL{start, y, x, y + 1});
        }
    }
    return Normalise(rows);
}

}  // namespace standin::engine::draw
