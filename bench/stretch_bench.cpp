// The engine's halftoning stretch of whole one-bit 600-dpi A3 pages (text-like), as a
// banded page and an image reach it: at its own size, at 50 percent, and at 70 percent
// (a cell of a two-page sheet), each by the paths the engine takes and by its general
// path alone (every pixel decoded), beside memcpy and a read-only scan of the page in
// the same run. Counters: x_memcpy and x_scan (stretch time / reference time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_pages.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/winddi.h"

namespace {

using bench_pages::Texture;

// An engine bitmap over bits of its own; null when memory fails.
SURFOBJ* MakeBitmap(LONG width, LONG height) {
    HBITMAP handle = EngCreateBitmap(SIZEL{width, height}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    return handle != nullptr ? EngLockSurface(handle) : nullptr;
}

void FreeBitmap(SURFOBJ* so) {
    if (so == nullptr) return;
    HSURF handle = so->hsurf;
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
}

void BM_StretchPage(benchmark::State& state, int percent, bool general) {
    const bench_pages::Page page = bench_pages::Inverted(bench_pages::MakePage(Texture::Text));
    const LONG width = static_cast<LONG>(page.width);
    const LONG rows = static_cast<LONG>(page.rows);
    SURFOBJ* source = MakeBitmap(width, rows);
    const LONG targetWidth = static_cast<LONG>(int64_t{width} * percent / 100);
    const LONG targetRows = static_cast<LONG>(int64_t{rows} * percent / 100);
    SURFOBJ* target = MakeBitmap(targetWidth, targetRows);
    if (source == nullptr || target == nullptr) {
        FreeBitmap(source);
        FreeBitmap(target);
        state.SkipWithError("no bitmap");
        return;
    }
    for (LONG y = 0; y < rows; ++y) {
        std::memcpy(static_cast<BYTE*>(source->pvScan0) + static_cast<ptrdiff_t>(y) * source->lDelta,
                    page.bits.data() + size_t{static_cast<uint32_t>(y)} * page.stride, page.stride);
    }
    standin::engine::UseGeneralHalftoneOnly(general);
    RECTL dest{0, 0, targetWidth, targetRows};
    RECTL src{0, 0, width, rows};
    POINTL origin{0, 0};
    const double perPage = bench_pages::TimedRuns(state, [&] {
        const BOOL done = EngStretchBlt(target, source, nullptr, nullptr, nullptr, nullptr, &origin, &dest, &src,
                                        nullptr, HALFTONE);
        benchmark::DoNotOptimize(done);
    });
    standin::engine::UseGeneralHalftoneOnly(false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
    bench_pages::PutRatios(state, perPage, page.bits.data(), page.bits.size());
    FreeBitmap(source);
    FreeBitmap(target);
}
BENCHMARK_CAPTURE(BM_StretchPage, own_size, 100, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchPage, own_size_general, 100, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchPage, at_50_percent, 50, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchPage, at_50_percent_general, 50, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchPage, at_70_percent, 70, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchPage, at_70_percent_general, 70, true)->Unit(benchmark::kMillisecond);

}  // namespace
