// Path output: points per second of polylines (DrvStrokePath) and filled polygons
// (DrvFillPath) of a device record of the sample model at 600 dpi, written into the
// output buffer and from there to the spooler's port, which the stand-in keeps in
// memory (emptied every call). The engine's path enumeration is part of each call, as
// it is in a real job. Counter: points_per_s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_record.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/winddi_engine_draw.h"
#include "render/ddi.h"
#include "render/graphics_commands.h"

namespace {

namespace eng = standin::engine;

using bench_record::BenchDevice;

constexpr MIX kCopyPen = 0x0D0D;

BenchDevice& Device() {
    static BenchDevice device;
    return device;
}

// `count` points on a wavy line across the page (no two neighbours equal).
eng::Subpath Wave(int count, int top, bool closed) {
    std::vector<POINTFIX> points;
    for (int i = 0; i < count; ++i) {
        const double x = 100.0 + 3800.0 * i / std::max(count - 1, 1);
        const double y = top + 300.0 * std::sin(i * 0.37) + (closed && i % 2 == 1 ? 400.0 : 0.0);
        points.push_back({static_cast<FIX>(x * 16), static_cast<FIX>(y * 16)});
    }
    return eng::LineSubpath(points, closed);
}

eng::PathSpec Spec(int subpaths, int pointsEach, bool closed) {
    eng::PathSpec desc;
    for (int s = 0; s < subpaths; ++s) desc.subpaths.push_back(Wave(pointsEach, 500 + s * 700, closed));
    return desc;
}

void Report(benchmark::State& state, int64_t pointsPerCall) {
    state.counters["points_per_s"] =
        benchmark::Counter(static_cast<double>(pointsPerCall * state.iterations()), benchmark::Counter::kIsRate);
}

// One polyline of N points (E0 after a move), whole page as the clip.
void BM_StrokePolyline(benchmark::State& state) {
    BenchDevice& device = Device();
    const int n = static_cast<int>(state.range(0));
    eng::Owned<PATHOBJ> path(eng::MakePath(Spec(1, n, false)));
    eng::Owned<LINEATTRS> line(eng::MakeLineAttributes(eng::CosmeticLine(1)));
    eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(0));
    for (auto _ : state) {
        const BOOL drawn =
            DrvStrokePath(device.Surface(), path.get(), nullptr, nullptr, brush.get(), nullptr, line.get(), kCopyPen);
        if (!drawn) state.SkipWithError("the path was not drawn");
        device.Drain();
    }
    Report(state, n);
}
BENCHMARK(BM_StrokePolyline)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);

// Eight stroked subpaths of N points each (EmitPolylines).
void BM_StrokeSubpaths(benchmark::State& state) {
    BenchDevice& device = Device();
    const int n = static_cast<int>(state.range(0));
    eng::Owned<PATHOBJ> path(eng::MakePath(Spec(8, n, false)));
    eng::Owned<LINEATTRS> line(eng::MakeLineAttributes(eng::CosmeticLine(1)));
    eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(0));
    for (auto _ : state) {
        const BOOL drawn =
            DrvStrokePath(device.Surface(), path.get(), nullptr, nullptr, brush.get(), nullptr, line.get(), kCopyPen);
        if (!drawn) state.SkipWithError("the path was not drawn");
        device.Drain();
    }
    Report(state, int64_t{8} * n);
}
BENCHMARK(BM_StrokeSubpaths)->Arg(16)->Arg(256);

// One filled polygon of N points (E8), within the model's line limit.
void BM_FillPolygon(benchmark::State& state) {
    BenchDevice& device = Device();
    const int n = static_cast<int>(state.range(0));
    eng::Owned<PATHOBJ> path(eng::MakePath(Spec(1, n, true)));
    eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(0x404040));
    for (auto _ : state) {
        const BOOL drawn = DrvFillPath(device.Surface(), path.get(), nullptr, brush.get(), nullptr, kCopyPen,
                                       FP_WINDINGMODE);
        if (!drawn) state.SkipWithError("the path was not drawn");
        device.Drain();
    }
    Report(state, n);
}
BENCHMARK(BM_FillPolygon)->Arg(16)->Arg(256)->Arg(2048);

// Eight filled subpaths of N points as one polygon (E8 81).
void BM_FillSubpaths(benchmark::State& state) {
    BenchDevice& device = Device();
    const int n = static_cast<int>(state.range(0));
    eng::Owned<PATHOBJ> path(eng::MakePath(Spec(8, n, true)));
    eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(0x404040));
    for (auto _ : state) {
        const BOOL drawn = DrvFillPath(device.Surface(), path.get(), nullptr, brush.get(), nullptr, kCopyPen,
                                       FP_WINDINGMODE);
        if (!drawn) state.SkipWithError("the path was not drawn");
        device.Drain();
    }
    Report(state, int64_t{8} * n);
}
BENCHMARK(BM_FillSubpaths)->Arg(16)->Arg(256);

// A polyline of 256 points through a complex clip of 4 rectangles that goes out as a
// clip path (sent once, then cached).
void BM_StrokeUnderClipPath(benchmark::State& state) {
    BenchDevice& device = Device();
    eng::Owned<PATHOBJ> path(eng::MakePath(Spec(1, 256, false)));
    eng::Owned<CLIPOBJ> clip(eng::MakeComplexClip(
        {{0, 0, 1000, 1000}, {1000, 200, 2000, 1200}, {2000, 0, 3000, 1000}, {3000, 200, 4000, 1200}}));
    eng::Owned<LINEATTRS> line(eng::MakeLineAttributes(eng::CosmeticLine(1)));
    eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(0));
    for (auto _ : state) {
        const BOOL drawn = DrvStrokePath(device.Surface(), path.get(), clip.get(), nullptr, brush.get(), nullptr,
                                         line.get(), kCopyPen);
        if (!drawn) state.SkipWithError("the path was not drawn");
        device.Drain();
    }
    Report(state, 256);
}
BENCHMARK(BM_StrokeUnderClipPath);

}  // namespace
