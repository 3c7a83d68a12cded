// Lines and polygons cut to the coordinate commands' range (see range_cut.h).
#include "render/range_cut.h"

#include <cmath>

namespace {

// The four edges of the range, each keeping one side.
enum class Edge { Left, Right, Top, Bottom };
constexpr Edge kEdges[] = {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom};

bool Inside(const WidePoint& p, Edge edge) {
    switch (edge) {
        case Edge::Left: return p.x >= kCommandCoordMin;
        case Edge::Right: return p.x <= kCommandCoordMax;
        case Edge::Top: return p.y >= kCommandCoordMin;
        case Edge::Bottom: return p.y <= kCommandCoordMax;
    }
    return true;
}

// Where the segment from a to b (one on each side) crosses the edge's line, the other
// coordinate rounded to the nearest device unit.
WidePoint Crossing(const WidePoint& a, const WidePoint& b, Edge edge) {
    const bool vertical = edge == Edge::Left || edge == Edge::Right;
    const int64_t line = edge == Edge::Left || edge == Edge::Top ? kCommandCoordMin : kCommandCoordMax;
    // Coordinates stay within 2^42, so the long double's 64-bit mantissa holds every
    // product exactly enough for the rounding.
    const long double along = vertical ? static_cast<long double>(line - a.x) / static_cast<long double>(b.x - a.x)
                                       : static_cast<long double>(line - a.y) / static_cast<long double>(b.y - a.y);
    if (vertical) return WidePoint{line, a.y + std::llround(static_cast<long double>(b.y - a.y) * along)};
    return WidePoint{a.x + std::llround(static_cast<long double>(b.x - a.x) * along), line};
}

// One stage of the polygon cut: the points of the polygon cut to one edge.
class EdgeStage {
public:
    EdgeStage(Edge edge, EdgeStage* next, WidePoint* out, uint64_t* count)
        : edge_(edge), next_(next), out_(out), count_(count) {}

    void Add(const WidePoint& p) {
        if (!started_) {
            first_ = p;
            started_ = true;
        } else {
            Segment(last_, p);
        }
        if (Inside(p, edge_)) Emit(p);
        last_ = p;
    }

    // Closes the polygon: the edge from the last point back to the first.
    void Close() {
        if (started_) Segment(last_, first_);
        if (next_ != nullptr) next_->Close();
    }

private:
    void Segment(const WidePoint& a, const WidePoint& b) {
        if (Inside(a, edge_) != Inside(b, edge_)) Emit(Crossing(a, b, edge_));
    }
    void Emit(const WidePoint& p) {
        if (next_ != nullptr) {
            next_->Add(p);
            return;
        }
        if (out_ != nullptr) out_[*count_] = p;
        ++*count_;
    }

    Edge edge_;
    EdgeStage* next_;
    WidePoint* out_;
    uint64_t* count_;
    bool started_ = false;
    WidePoint first_{};
    WidePoint last_{};
};

}  // namespace

bool InCommandRange(const WidePoint& p) {
    return p.x >= kCommandCoordMin && p.x <= kCommandCoordMax && p.y >= kCommandCoordMin && p.y <= kCommandCoordMax;
}

bool CutSegmentToRange(WidePoint* a, WidePoint* b) {
    for (const Edge edge : kEdges) {
        const bool aIn = Inside(*a, edge);
        const bool bIn = Inside(*b, edge);
        if (!aIn && !bIn) return false;
        if (!aIn) *a = Crossing(*a, *b, edge);
        if (!bIn) *b = Crossing(*a, *b, edge);
    }
    return true;
}

uint64_t CutPolygonToRange(const WidePoint* points, uint64_t count, WidePoint* out) {
    uint64_t written = 0;
    EdgeStage bottom(Edge::Bottom, nullptr, out, &written);
    EdgeStage top(Edge::Top, &bottom, out, &written);
    EdgeStage right(Edge::Right, &top, out, &written);
    EdgeStage left(Edge::Left, &right, out, &written);
    for (uint64_t i = 0; i < count; ++i) left.Add(points[i]);
    left.Close();
    return written;
}
