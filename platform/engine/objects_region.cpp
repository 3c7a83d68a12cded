// Regions of clips: the rectangles of the pixels inside a path, and the outline path of
// a list of rectangles. A pixel belongs to the region when its centre lies inside the
// path, so a rectangle's outline through its exclusive corners gives that rectangle
// back.
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/engine/objects_internal.h"

namespace {

using standin::engine::PathRecord;

struct Edge {
    double x0, y0, x1, y1;  // FIX units, y0 < y1
    int direction;          // +1 downwards, -1 upwards
};

// Bezier curves are flattened into this many lines each.
constexpr int kCurveSteps = 16;

// A point of a cubic Bezier curve at t.
POINTFIX CurvePoint(const POINTFIX& p0, const POINTFIX& p1, const POINTFIX& p2, const POINTFIX& p3, double t) {
    const double u = 1.0 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return POINTFIX{static_cast<LONG>(std::lround(a * p0.x + b * p1.x + c * p2.x + d * p3.x)),
                    static_cast<LONG>(std::lround(a * p0.y + b * p1.y + c * p2.y + d * p3.y))};
}

// The closed polygons of the path (every figure is closed for filling); Bezier points
// of an incomplete last group are ignored.
std::vector<std::vector<POINTFIX>> Polygons(const std::vector<PathRecord>& records) {
    std::vector<std::vector<POINTFIX>> polygons;
    for (const PathRecord& record : records) {
        size_t i = 0;
        if ((record.flags & PD_BEGINSUBPATH) != 0 || polygons.empty()) {
            if (record.points.empty()) continue;
            polygons.push_back({record.points[0]});
            i = 1;
        }
        std::vector<POINTFIX>& polygon = polygons.back();
        if ((record.flags & PD_BEZIERS) == 0) {
            polygon.insert(polygon.end(), record.points.begin() + static_cast<long>(i), record.points.end());
            continue;
        }
        for (; i + 3 <= record.points.size(); i += 3) {
            const POINTFIX p0 = polygon.back();
            for (int step = 1; step <= kCurveSteps; ++step) {
                polygon.push_back(CurvePoint(p0, record.points[i], record.points[i + 1], record.points[i + 2],
                                             static_cast<double>(step) / kCurveSteps));
            }
        }
    }
    return polygons;
}

// A whole pixel coordinate held within the LONG range.
LONG ClampPixel(double value) {
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<LONG>(value);
}

// A FIX coordinate of a whole pixel, held within the FIX range.
FIX ClampFix(LONG pixel) {
    const long long fix = static_cast<long long>(pixel) * 16;
    return static_cast<FIX>(std::clamp<long long>(fix, INT_MIN, INT_MAX));
}

}  // namespace

namespace standin::engine::objects {

// Scan-converts the path row by row at pixel centres.
std::vector<RECTL> RegionFromPath(const std::vector<PathRecord>& records, bool winding) {
    std::vector<Edge> edges;
    double top = 0, bottom = 0;
    bool any = false;
    for (const std::vector<POINTFIX>& polygon : Polygons(records)) {
        for (size_t i = 0; i < polygon.size(); ++i) {
            const POINTFIX& a = polygon[i];
            const POINTFIX& b = polygon[(i + 1) % polygon.size()];
            if (a.y == b.y) continue;
            Edge edge = a.y < b.y ? Edge{double(a.x), double(a.y), double(b.x), double(b.y), 1}
                                  : Edge{double(b.x), double(b.y), double(a.x), double(a.y), -1};
            top = any ? std::min(top, edge.y0) : edge.y0;
            bottom = any ? std::max(bottom, edge.y1) : edge.y1;
            any = true;
            edges.push_back(edge);
        }
    }
    std::vector<RECTL> rects;
    if (!any) return rects;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

    // The rows whose centres (y + 0.5) * 16 lie in [top, bottom).
    const long long firstRow = static_cast<long long>(std::ceil(top / 16.0 - 0.5));
    long long endRow = static_cast<long long>(std::ceil(bottom / 16.0 - 0.5));
    endRow = std::min(endRow, firstRow + kMaxRegionRows);

    std::vector<const Edge*> active;
    size_t nextEdge = 0;
    std::vector<std::pair<double, int>> crossings;
    std::vector<std::pair<LONG, LONG>> spans, previousSpans;
    size_t bandStart = 0;  // the rectangles of the previous row
    for (long long row = firstRow; row < endRow; ++row) {
        const double centre = (static_cast<double>(row) + 0.5) * 16.0;
        while (nextEdge < edges.size() && edges[nextEdge].y0 <= centre) active.push_back(&edges[nextEdge++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge* e) { return e->y1 <= centre; }),
                     active.end());
        crossings.clear();
        for (const Edge* e : active) {
            if (centre < e->y0) continue;
            const double x = e->x0 + (centre - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0);
            crossings.emplace_back(x, e->direction);
        }
        std::sort(crossings.begin(), crossings.end());
        spans.clear();
        int inside = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            inside = winding ? inside + crossings[i].second : (inside ^ 1);
            if (inside == 0) continue;
            // Pixels whose centres lie in [x_i, x_i+1).
            const LONG left = ClampPixel(std::ceil(crossings[i].first / 16.0 - 0.5));
            const LONG right = ClampPixel(std::ceil(crossings[i + 1].first / 16.0 - 0.5));
            if (left >= right) continue;
            if (!spans.empty() && spans.back().second >= left) {
                spans.back().second = std::max(spans.back().second, right);
            } else {
                spans.emplace_back(left, right);
            }
        }
        const LONG y = ClampPixel(static_cast<double>(row));
        if (!spans.empty() && spans == previousSpans && rects.size() > bandStart && rects.back().bottom == y) {
            const LONG below = ClampPixel(static_cast<double>(row) + 1);
            for (size_t i = bandStart; i < rects.size(); ++i) rects[i].bottom = below;
            continue;
        }
        bandStart = rects.size();
        for (const auto& span : spans) rects.push_back(RECTL{span.first, y, span.second, ClampPixel(row + 1.0)});
        previousSpans = spans;
    }
    return rects;
}

// Each non-empty rectangle as a closed subpath of its four corners.
std::vector<PathRecord> OutlineOfRects(const std::vector<RECTL>& rects) {
    std::vector<PathRecord> records;
    for (const RECTL& r : rects) {
        if (r.left >= r.right || r.top >= r.bottom) continue;
        const FIX l = ClampFix(r.left), t = ClampFix(r.top), rr = ClampFix(r.right), b = ClampFix(r.bottom);
        records.push_back({PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, {{l, t}, {rr, t}, {rr, b}, {l, b}}});
    }
    return records;
}

}  // namespace standin::engine::objects
