// Clips: the CLIPOBJ record, its rectangle enumeration and its path. The enumeration
// hands out as many rectangles as the caller's buffer holds and reports the end
// together with the last ones, as the engine does, so that a driver must draw every
// rectangle of the batch that comes with FALSE.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/engine/objects_internal.h"

namespace {

using standin::engine::ClipSpec;
using standin::engine::PathRecord;

struct ClipObject {
    CLIPOBJ pub{};
    std::vector<RECTL> rects;             // the region (complex clips)
    std::vector<PathRecord> pathRecords;  // its outline, when the builder was given one
    ULONG maxBatch = 0;
    bool pathUnavailable = false;
    std::vector<RECTL> order;  // the enumeration in progress
    size_t next = 0;
};

std::unordered_map<const CLIPOBJ*, std::unique_ptr<ClipObject>> gClips;

// The clip behind a pointer; caller holds the lock.
ClipObject* FindClipLocked(const CLIPOBJ* pco) {
    if (pco == nullptr) return nullptr;
    auto it = gClips.find(pco);
    return it == gClips.end() ? nullptr : it->second.get();
}

// What a clip's enumeration delivers: the bounds for the trivial and rectangle
// complexities, the region's rectangles for any other.
std::vector<RECTL> RegionRects(const ClipObject& clip) {
    if (clip.pub.iDComplexity == DC_TRIVIAL || clip.pub.iDComplexity == DC_RECT) return {clip.pub.rclBounds};
    return clip.rects;
}

// The union of the non-empty rectangles; zero when there is none.
RECTL UnionOf(const std::vector<RECTL>& rects) {
    RECTL bounds{};
    bool any = false;
    for (const RECTL& r : rects) {
        if (r.left >= r.right || r.top >= r.bottom) continue;
        if (!any) {
            bounds = r;
            any = true;
            continue;
        }
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return bounds;
}

// The engine's complexity of the whole region by its rectangle count.
BYTE WholeComplexity(size_t count) {
    if (count <= 1) return FC_RECT;
    return count <= 4 ? FC_RECT4 : FC_COMPLEX;
}

// Orders rectangles for an enumeration direction; CD_ANY (and any unknown value) keeps
// the region's own order.
void SortForDirection(std::vector<RECTL>& rects, ULONG direction) {
    if (direction > CD_LEFTUP) return;
    const bool leftwards = (direction & 1) != 0;
    const bool upwards = (direction & 2) != 0;
    std::stable_sort(rects.begin(), rects.end(), [&](const RECTL& a, const RECTL& b) {
        if (a.top != b.top) return upwards ? a.top > b.top : a.top < b.top;
        return leftwards ? a.left > b.left : a.left < b.left;
    });
}

}  // namespace

// ---- the services -------------------------------------------------------------------------

// Starts an enumeration of the region's rectangles.
QEL_ENG_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL, ULONG iType, ULONG iDirection, ULONG cLimit) {
    std::lock_guard<std::mutex> lock(standin::engine::objects::ObjectLock());
    ClipObject* clip = FindClipLocked(pco);
    if (clip == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    clip->next = 0;
    clip->order.clear();
    // Rectangles are the only kind of enumeration there is.
    if (iType != CT_RECTANGLES) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    clip->order = RegionRects(*clip);
    SortForDirection(clip->order, iDirection);
    const size_t count = clip->order.size();
    return cLimit != 0 && count > cLimit ? 0xFFFFFFFF : static_cast<ULONG>(count);
}

// Fills the caller's buffer with the next batch of rectangles.
QEL_ENG_API BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
    if (pul == nullptr || cj < sizeof(ULONG)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pul = 0;
    std::lock_guard<std::mutex> lock(standin::engine::objects::ObjectLock());
    ClipObject* clip = FindClipLocked(pco);
    if (clip == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const size_t capacity = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    if (capacity == 0) {
        EngSetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const size_t remaining = clip->order.size() - std::min(clip->next, clip->order.size());
    size_t batch = std::min(capacity, remaining);
    if (clip->maxBatch != 0) batch = std::min<size_t>(batch, clip->maxBatch);
    auto* out = reinterpret_cast<BYTE*>(pul) + offsetof(ENUMRECTS, arcl);
    for (size_t i = 0; i < batch; ++i) {
        std::memcpy(out + i * sizeof(RECTL), &clip->order[clip->next + i], sizeof(RECTL));
    }
    *pul = static_cast<ULONG>(batch);
    clip->next += batch;
    return clip->next < clip->order.size() ? TRUE : FALSE;
}

// The region's outline as an engine path.
QEL_ENG_API PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
    std::lock_guard<std::mutex> lock(standin::engine::objects::ObjectLock());
    ClipObject* clip = FindClipLocked(pco);
    if (clip == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (clip->pathUnavailable) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const std::vector<PathRecord> records =
        clip->pathRecords.empty() ? standin::engine::objects::OutlineOfRects(RegionRects(*clip)) : clip->pathRecords;
    PATHOBJ* path = standin::engine::objects::NewPathLocked(records, true);
    if (path == nullptr) EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return path;
}

// ---- the builders ------------------------------------------------------------------------------

namespace standin::engine {

CLIPOBJ* MakeClip(const ClipSpec& desc) {
    auto clip = std::unique_ptr<ClipObject>(new (std::nothrow) ClipObject);
    if (clip == nullptr) return nullptr;
    clip->rects = desc.rects;
    clip->pathRecords = desc.pathRecords;
    if (clip->rects.empty() && !clip->pathRecords.empty()) {
        clip->rects = objects::RegionFromPath(clip->pathRecords, desc.winding);
    }
    clip->maxBatch = desc.maxBatch;
    clip->pathUnavailable = desc.pathUnavailable;
    clip->pub.iUniq = desc.uniq.has_value() ? *desc.uniq : objects::NextUniq();
    clip->pub.rclBounds = desc.bounds.has_value() ? *desc.bounds : UnionOf(clip->rects);
    clip->pub.iDComplexity = desc.complexity;
    const bool regionless = desc.complexity == DC_TRIVIAL || desc.complexity == DC_RECT;
    clip->pub.iFComplexity = regionless ? FC_RECT : WholeComplexity(clip->rects.size());
    clip->pub.iMode = clip->pathRecords.empty() ? TC_RECTANGLES : TC_PATHOBJ;
    clip->pub.fjOptions = 0;
    // Without CLIPOBJ_cEnumStart the enumeration runs in the region's own order.
    clip->order = RegionRects(*clip);
    CLIPOBJ* pub = &clip->pub;
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    gClips.emplace(pub, std::move(clip));
    return pub;
}

CLIPOBJ* MakeTrivialClip(const RECTL& bounds) {
    ClipSpec desc;
    desc.complexity = DC_TRIVIAL;
    desc.bounds = bounds;
    return MakeClip(desc);
}

CLIPOBJ* MakeRectClip(const RECTL& rect) {
    ClipSpec desc;
    desc.complexity = DC_RECT;
    desc.bounds = rect;
    return MakeClip(desc);
}

CLIPOBJ* MakeComplexClip(const std::vector<RECTL>& rects) {
    ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.rects = rects;
    return MakeClip(desc);
}

CLIPOBJ* MakePathClip(const PathSpec& path, bool winding) {
    ClipSpec desc;
    desc.complexity = DC_COMPLEX;
    desc.pathRecords = PathRecordsOf(path);
    desc.winding = winding;
    return MakeClip(desc);
}

bool CutClipToSurface(CLIPOBJ* pco, const SURFOBJ* surface) {
    if (pco == nullptr || surface == nullptr) return false;
    const RECTL whole{0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy};
    const auto cut = [&](const RECTL& r) {
        return RECTL{std::max(r.left, whole.left), std::max(r.top, whole.top), std::min(r.right, whole.right),
                     std::min(r.bottom, whole.bottom)};
    };
    const auto empty = [](const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; };
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    ClipObject* clip = FindClipLocked(pco);
    if (clip == nullptr) return false;
    if (clip->pub.iDComplexity == DC_TRIVIAL || clip->pub.iDComplexity == DC_RECT) {
        clip->pub.rclBounds = cut(clip->pub.rclBounds);
    } else {
        std::vector<RECTL> kept;
        bool changed = false;
        for (const RECTL& r : clip->rects) {
            const RECTL inside = cut(r);
            changed = changed || std::memcmp(&inside, &r, sizeof r) != 0;
            if (!empty(inside)) kept.push_back(inside);
        }
        // A region cut by the surface has the outline of what is left, not the path's.
        if (changed) clip->pathRecords.clear();
        clip->rects = std::move(kept);
        clip->pub.rclBounds = cut(clip->pub.rclBounds);
        if (clip->rects.empty()) clip->pub.rclBounds = RECTL{};
        clip->pub.iFComplexity = WholeComplexity(clip->rects.size());
    }
    clip->order = RegionRects(*clip);
    clip->next = 0;
    return !empty(clip->pub.rclBounds);
}

std::vector<RECTL> ClipRectangles(CLIPOBJ* pco) {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    const ClipObject* clip = FindClipLocked(pco);
    return clip == nullptr ? std::vector<RECTL>{} : RegionRects(*clip);
}

void DeleteClip(CLIPOBJ* pco) {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    gClips.erase(pco);
}

}  // namespace standin::engine

namespace standin::engine::objects {

long LiveClipsLocked() { return static_cast<long>(gClips.size()); }

}  // namespace standin::engine::objects
