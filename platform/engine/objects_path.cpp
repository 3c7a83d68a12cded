// Paths: the records a PATHOBJ is enumerated as, their bounds, the builders of the
// tests and the player, and the engine paths that the driver frees with EngDeletePath.
// Each record's points are a block of exactly its count, so that a driver reading past
// a record shows under the address sanitizer.
#include <algorithm>
#include <atomic>
#include <new>
#include <unordered_map>

#include "platform/engine/objects_internal.h"

namespace {

using standin::engine::PathRecord;

struct RecordData {
    FLONG flags;
    ULONG count;
    std::unique_ptr<POINTFIX[]> points;
};

struct PathObject {
    PATHOBJ pub{};
    std::vector<RecordData> records;
    size_t next = 0;  // the record the next PATHOBJ_bEnum hands out
    RECTFX bounds{};
    bool enginePath = false;
};

std::unordered_map<const PATHOBJ*, std::unique_ptr<PathObject>> gPaths;
long gRefusedDeletes = 0;

// The path behind a pointer; caller holds the lock.
PathObject* FindPathLocked(const PATHOBJ* ppo) {
    if (ppo == nullptr) return nullptr;
    auto it = gPaths.find(ppo);
    return it == gPaths.end() ? nullptr : it->second.get();
}

// Lines and curves that the records describe (a subpath's start point is neither).
ULONG CountCurves(const std::vector<PathRecord>& records) {
    ULONG curves = 0;
    for (const PathRecord& record : records) {
        size_t points = record.points.size();
        if ((record.flags & PD_BEGINSUBPATH) != 0 && points > 0) --points;
        curves += static_cast<ULONG>((record.flags & PD_BEZIERS) != 0 ? points / 3 : points);
    }
    return curves;
}

// The bounds of every point; zero when there is none.
RECTFX BoundsOf(const std::vector<PathRecord>& records) {
    bool any = false;
    RECTFX bounds{};
    for (const PathRecord& record : records) {
        for (const POINTFIX& p : record.points) {
            if (!any) {
                bounds = {p.x, p.y, p.x, p.y};
                any = true;
                continue;
            }
            bounds.xLeft = std::min(bounds.xLeft, p.x);
            bounds.yTop = std::min(bounds.yTop, p.y);
            bounds.xRight = std::max(bounds.xRight, p.x);
            bounds.yBottom = std::max(bounds.yBottom, p.y);
        }
    }
    return bounds;
}

// The sizes of the records one run is split into: the first record of a subpath also
// holds its start point; Bezier records hold whole curves.
std::vector<size_t> ChunkSizes(size_t total, bool bezier, bool withStart, ULONG maxPoints) {
    std::vector<size_t> sizes;
    if (total == 0) return sizes;
    if (maxPoints == 0) return {total};
    size_t first = maxPoints;
    size_t later = maxPoints;
    if (bezier) {
        later = 3 * std::max<size_t>(1, maxPoints / 3);
        first = withStart ? 1 + 3 * std::max<size_t>(1, (maxPoints - 1) / 3) : later;
    }
    size_t done = 0;
    for (size_t size = first; done < total; size = later) {
        const size_t take = std::min(size, total - done);
        sizes.push_back(take);
        done += take;
    }
    return sizes;
}

}  // namespace

namespace standin::engine::objects {

// Registers a path of these records.
PATHOBJ* NewPathLocked(const std::vector<PathRecord>& records, bool enginePath) {
    auto path = std::unique_ptr<PathObject>(new (std::nothrow) PathObject);
    if (path == nullptr) return nullptr;
    path->records.reserve(records.size());
    bool beziers = false;
    for (const PathRecord& record : records) {
        const size_t count = record.points.size();
        std::unique_ptr<POINTFIX[]> points(new (std::nothrow) POINTFIX[count]);
        if (points == nullptr) return nullptr;
        std::copy(record.points.begin(), record.points.end(), points.get());
        path->records.push_back({record.flags, static_cast<ULONG>(count), std::move(points)});
        beziers = beziers || (record.flags & PD_BEZIERS) != 0;
    }
    path->pub.fl = beziers ? PO_BEZIERS : 0;
    path->pub.cCurves = CountCurves(records);
    path->bounds = BoundsOf(records);
    path->enginePath = enginePath;
    PATHOBJ* pub = &path->pub;
    gPaths.emplace(pub, std::move(path));
    return pub;
}

// Live paths of the builders, or of the engine.
long LivePathsLocked(bool enginePaths) {
    return static_cast<long>(std::count_if(gPaths.begin(), gPaths.end(), [&](const auto& entry) {
        return entry.second->enginePath == enginePaths;
    }));
}

long RefusedPathDeletesLocked() { return gRefusedDeletes; }

// A fresh nonzero iUniq.
ULONG NextUniq() {
    static std::atomic<ULONG> next{1};
    ULONG value = next.fetch_add(1);
    if (value == 0) value = next.fetch_add(1);
    return value;
}

}  // namespace standin::engine::objects

using standin::engine::objects::ObjectLock;

// ---- the services -------------------------------------------------------------------------------

// Restarts the enumeration at the first record.
QEL_ENG_API void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
    std::lock_guard<std::mutex> lock(ObjectLock());
    PathObject* path = FindPathLocked(ppo);
    if (path == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    path->next = 0;
}

// Hands out the next record; TRUE while more follow.
QEL_ENG_API BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
    if (ppd == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *ppd = PATHDATA{0, 0, nullptr};
    std::lock_guard<std::mutex> lock(ObjectLock());
    PathObject* path = FindPathLocked(ppo);
    if (path == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (path->next >= path->records.size()) return FALSE;
    const RecordData& record = path->records[path->next++];
    *ppd = PATHDATA{record.flags, record.count, record.points.get()};
    return path->next < path->records.size() ? TRUE : FALSE;
}

// The bounds of the path's points.
QEL_ENG_API void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
    if (prectfx == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    *prectfx = RECTFX{};
    std::lock_guard<std::mutex> lock(ObjectLock());
    PathObject* path = FindPathLocked(ppo);
    if (path == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    *prectfx = path->bounds;
}

// Frees an engine path; anything else is refused and counted.
QEL_ENG_API void EngDeletePath(PATHOBJ* ppo) {
    if (ppo == nullptr) return;
    std::lock_guard<std::mutex> lock(ObjectLock());
    PathObject* path = FindPathLocked(ppo);
    if (path == nullptr || !path->enginePath) {
        ++gRefusedDeletes;
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    gPaths.erase(ppo);
}

// ---- the builders ------------------------------------------------------------------------------------

namespace standin::engine {

Subpath LineSubpath(const std::vector<POINTFIX>& points, bool closed) {
    Subpath subpath;
    subpath.closed = closed;
    if (points.empty()) return subpath;
    subpath.start = points.front();
    if (points.size() > 1) subpath.runs.push_back({false, {points.begin() + 1, points.end()}});
    return subpath;
}

Subpath BezierSubpath(POINTFIX start, const std::vector<POINTFIX>& controls, bool closed) {
    Subpath subpath;
    subpath.start = start;
    subpath.closed = closed;
    if (!controls.empty()) subpath.runs.push_back({true, controls});
    return subpath;
}

// Each subpath's runs become records; the subpath's first record begins it and its last
// ends it (and closes it when closed).
std::vector<PathRecord> PathRecordsOf(const PathSpec& desc) {
    std::vector<PathRecord> records;
    for (const Subpath& subpath : desc.subpaths) {
        const size_t firstRecord = records.size();
        bool startPending = true;
        for (const PathRun& run : subpath.runs) {
            std::vector<POINTFIX> points;
            if (startPending) points.push_back(subpath.start);
            points.insert(points.end(), run.points.begin(), run.points.end());
            if (!startPending && points.empty()) continue;
            size_t done = 0;
            for (size_t size : ChunkSizes(points.size(), run.bezier, startPending, desc.maxRecordPoints)) {
                PathRecord record;
                record.flags = run.bezier ? PD_BEZIERS : 0;
                record.points.assign(points.begin() + static_cast<long>(done),
                                     points.begin() + static_cast<long>(done + size));
                records.push_back(std::move(record));
                done += size;
            }
            startPending = false;
        }
        // A subpath without runs is its start point alone.
        if (startPending) records.push_back(PathRecord{0, {subpath.start}});
        records[firstRecord].flags |= PD_BEGINSUBPATH | (desc.resetStyle ? PD_RESETSTYLE : 0);
        records.back().flags |= PD_ENDSUBPATH | (subpath.closed ? PD_CLOSEFIGURE : 0);
    }
    return records;
}

PATHOBJ* MakePath(const PathSpec& desc) { return MakeRawPath(PathRecordsOf(desc)); }

PATHOBJ* MakeRawPath(const std::vector<PathRecord>& records) {
    std::lock_guard<std::mutex> lock(ObjectLock());
    return objects::NewPathLocked(records, false);
}

std::vector<PathRecord> ReadPathRecords(PATHOBJ* ppo) {
    std::lock_guard<std::mutex> lock(ObjectLock());
    std::vector<PathRecord> records;
    const PathObject* path = FindPathLocked(ppo);
    if (path == nullptr) return records;
    for (const RecordData& record : path->records) {
        records.push_back({record.flags, {record.points.get(), record.points.get() + record.count}});
    }
    return records;
}

void DeletePath(PATHOBJ* ppo) {
    std::lock_guard<std::mutex> lock(ObjectLock());
    gPaths.erase(ppo);
}

}  // namespace standin::engine
