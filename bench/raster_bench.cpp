// Row coding of whole 600-dpi A3 pages (7016 x 9921 dots, 877 bytes a row), coded in
// slices of one inch as the page sender places them, beside memcpy and a read-only scan
// of the same bytes in the same program. Three textures: text-like, a halftoned
// photograph and a nearly blank page; each coded with every way CompressRows can find
// its items (bytes: the scan without marks; words, sse2, avx2: the marks of 8, 16 or 32
// bytes a compare; best: what CompressRows takes on this machine). Counters: code_ratio
// (code bytes / raw bytes; 1 where a slice went raw), x_memcpy and x_scan (coding time /
// reference time of the same page, all in CPU time of the thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/bench_pages.h"
#include "render/raster_coding.h"

namespace {

using bench_pages::Texture;

constexpr uint32_t kSliceRows = 600;

const bench_pages::Page& PageOf(Texture texture) {
    static const bench_pages::Page text = bench_pages::MakePage(Texture::Text);
    static const bench_pages::Page photo = bench_pages::MakePage(Texture::Photo);
    static const bench_pages::Page blank = bench_pages::MakePage(Texture::Blank);
    return texture == Texture::Text ? text : texture == Texture::Photo ? photo : blank;
}

// Codes the page slice by slice into `out`; the bytes that would be sent (a slice that
// does not pay counts its raw size). No scan: CompressRows itself.
size_t CodePage(const bench_pages::Page& page, const std::vector<BYTE>& seed, std::vector<BYTE>& out,
                const RowScan* scan) {
    size_t sent = 0;
    for (uint32_t top = 0; top < page.rows; top += kSliceRows) {
        const uint32_t rows = std::min(kSliceRows, page.rows - top);
        const BYTE* first = page.bits.data() + size_t{top} * page.stride;
        BYTE* end = scan != nullptr
                        ? CompressRowsUsing(*scan, seed.data(), first, rows, page.stride, out.data(), page.stride)
                        : CompressRows(seed.data(), first, rows, page.stride, out.data(), page.stride);
        sent += end != nullptr ? static_cast<size_t>(end - out.data()) : size_t{rows} * page.stride;
    }
    return sent;
}

void BM_CompressRowsPage(benchmark::State& state, Texture texture, const RowScan* scan) {
    if (scan != nullptr && !RowScanAvailable(*scan)) {
        state.SkipWithError("this machine lacks the instructions");
        return;
    }
    const bench_pages::Page& page = PageOf(texture);
    const std::vector<BYTE> seed(page.stride, 0);
    std::vector<BYTE> out(size_t{kSliceRows} * page.stride);
    size_t sent = 0;
    const double perPage = bench_pages::TimedRuns(state, [&] {
        sent = CodePage(page, seed, out, scan);
        benchmark::DoNotOptimize(sent);
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
    state.counters["code_ratio"] = static_cast<double>(sent) / static_cast<double>(page.bits.size());
    bench_pages::PutRatios(state, perPage, page.bits.data(), page.bits.size());
}

constexpr RowScan kBytes = RowScan::Bytes;
constexpr RowScan kWords = RowScan::Words;
constexpr RowScan kSse2 = RowScan::Sse2;
constexpr RowScan kAvx2 = RowScan::Avx2;

#define RASTER_BENCH(texture)                                                                              \
    BENCHMARK_CAPTURE(BM_CompressRowsPage, texture##_best, Texture::texture, nullptr)                      \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK_CAPTURE(BM_CompressRowsPage, texture##_bytes, Texture::texture, &kBytes)                     \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK_CAPTURE(BM_CompressRowsPage, texture##_words, Texture::texture, &kWords)                     \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK_CAPTURE(BM_CompressRowsPage, texture##_sse2, Texture::texture, &kSse2)                       \
        ->Unit(benchmark::kMillisecond);                                                                   \
    BENCHMARK_CAPTURE(BM_CompressRowsPage, texture##_avx2, Texture::texture, &kAvx2)->Unit(benchmark::kMillisecond)

RASTER_BENCH(Text);
RASTER_BENCH(Photo);
RASTER_BENCH(Blank);

// memcpy of a page on its own, for the reference line in the same run.
void BM_MemcpyPage(benchmark::State& state) {
    const bench_pages::Page& page = PageOf(Texture::Text);
    std::vector<BYTE> copy(page.bits.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), page.bits.data(), page.bits.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
}
BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMillisecond);

}  // namespace
