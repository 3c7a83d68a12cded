// Row coding of whole 600-dpi A3 pages (7016 x 9921 dots, 877 bytes a row), coded in
// slices of one inch as the page sender places them, against memcpy of the same bytes in
// the same program. Three textures: text-like, a halftoned photograph and a nearly blank
// page. Counters: code_ratio (code bytes / raw bytes; 1 where a slice went raw),
// memcpy_GBps and x_memcpy (coding time / memcpy time of the same page, both in CPU
// time of the thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "render/raster_coding.h"

namespace {

constexpr uint32_t kWidthDots = 7016;
constexpr uint32_t kRows = 9921;
constexpr uint32_t kRowBytes = kWidthDots / 8;
constexpr uint32_t kSliceRows = 600;

enum class Texture { Text, Photo, Blank };

// Sets dot (x, y) black (the printer's 1).
void SetDot(std::vector<BYTE>& page, uint32_t x, uint32_t y) {
    page[size_t{y} * kRowBytes + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
}

// Lines of 10.5-point text: glyphs of 8 x 12 random strokes drawn 5 dots a stroke,
// 80-row lines with 40 rows of leading, 25 mm margins, words of 2 to 9 glyphs.
std::vector<BYTE> TextPage() {
    std::vector<BYTE> page(size_t{kRows} * kRowBytes, 0);
    std::mt19937 random(11);
    std::vector<uint16_t> glyphs(96 * 12);
    for (uint16_t& g : glyphs) g = static_cast<uint16_t>(random() & random() & 0xFF);
    for (uint32_t top = 590; top + 80 < kRows - 590; top += 120) {
        uint32_t x = 590;
        while (x + 60 < kWidthDots - 590) {
            const uint32_t word = 2 + random() % 8;
            for (uint32_t c = 0; c < word && x + 60 < kWidthDots - 590; ++c, x += 50) {
                const uint16_t* glyph = &glyphs[(random() % 96) * 12];
                for (uint32_t gy = 0; gy < 12; ++gy) {
                    for (uint32_t gx = 0; gx < 8; ++gx) {
                        if ((glyph[gy] >> (7 - gx) & 1) == 0) continue;
                        for (uint32_t dy = 0; dy < 5; ++dy) {
                            for (uint32_t dx = 0; dx < 5; ++dx) SetDot(page, x + gx * 5 + dx, top + 10 + gy * 5 + dy);
                        }
                    }
                }
            }
            x += 50;  // the space between words
        }
    }
    return page;
}

// A smooth picture with some grain, halftoned with an 8 x 8 ordered threshold matrix.
std::vector<BYTE> PhotoPage() {
    static const int kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
    };
    std::vector<BYTE> page(size_t{kRows} * kRowBytes, 0);
    std::mt19937 random(12);
    std::normal_distribution<double> grain(0.0, 3.0);
    for (uint32_t y = 0; y < kRows; ++y) {
        for (uint32_t x = 0; x < kWidthDots; ++x) {
            const double level = 32 + 20 * std::sin(x / 700.0) * std::cos(y / 900.0) +
                                 10 * std::sin((x + y) / 150.0) + grain(random);
            if (level > kBayer[y % 8][x % 8]) SetDot(page, x, y);
        }
    }
    return page;
}

// A white page with a page number and a short rule at its foot.
std::vector<BYTE> BlankPage() {
    std::vector<BYTE> page(size_t{kRows} * kRowBytes, 0);
    for (uint32_t y = 9300; y < 9306; ++y) {
        for (uint32_t x = 3000; x < 4000; ++x) SetDot(page, x, y);
    }
    for (uint32_t y = 9400; y < 9460; ++y) {
        for (uint32_t x = 3480; x < 3540; x += (y % 3 == 0 ? 1 : 7)) SetDot(page, x, y);
    }
    return page;
}

const std::vector<BYTE>& Page(Texture texture) {
    static const std::vector<BYTE> text = TextPage();
    static const std::vector<BYTE> photo = PhotoPage();
    static const std::vector<BYTE> blank = BlankPage();
    return texture == Texture::Text ? text : texture == Texture::Photo ? photo : blank;
}

// Codes the page slice by slice into `out`; the bytes that would be sent (a slice that
// does not pay counts its raw size).
size_t CodePage(const std::vector<BYTE>& page, const std::vector<BYTE>& seed, std::vector<BYTE>& out) {
    size_t sent = 0;
    for (uint32_t top = 0; top < kRows; top += kSliceRows) {
        const uint32_t rows = std::min(kSliceRows, kRows - top);
        const BYTE* first = page.data() + size_t{top} * kRowBytes;
        BYTE* end = CompressRows(seed.data(), first, rows, kRowBytes, out.data(), kRowBytes);
        sent += end != nullptr ? static_cast<size_t>(end - out.data()) : size_t{rows} * kRowBytes;
    }
    return sent;
}

// CPU time of this thread, so that the ratio holds on a busy machine too.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Best CPU time of a few copies of the page, in seconds.
double MemcpySeconds(const std::vector<BYTE>& page) {
    std::vector<BYTE> copy(page.size(), 1);
    double best = 1e9;
    for (int rep = 0; rep < 15; ++rep) {
        const double start = ThreadSeconds();
        std::memcpy(copy.data(), page.data(), page.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best;
}

void BM_CompressRowsPage(benchmark::State& state, Texture texture) {
    const std::vector<BYTE>& page = Page(texture);
    const std::vector<BYTE> seed(kRowBytes, 0);
    std::vector<BYTE> out(size_t{kSliceRows} * kRowBytes);
    const double memcpySeconds = MemcpySeconds(page);
    size_t sent = 0;
    const double start = ThreadSeconds();
    for (auto _ : state) {
        sent = CodePage(page, seed, out);
        benchmark::DoNotOptimize(sent);
    }
    const double perPage = (ThreadSeconds() - start) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["code_ratio"] = static_cast<double>(sent) / static_cast<double>(page.size());
    state.counters["memcpy_GBps"] = static_cast<double>(page.size()) / memcpySeconds / 1e9;
    state.counters["x_memcpy"] = perPage / memcpySeconds;
}
BENCHMARK_CAPTURE(BM_CompressRowsPage, text, Texture::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressRowsPage, photo, Texture::Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompressRowsPage, blank, Texture::Blank)->Unit(benchmark::kMillisecond);

// memcpy of each page on its own, for the reference line in the same run.
void BM_MemcpyPage(benchmark::State& state, Texture texture) {
    const std::vector<BYTE>& page = Page(texture);
    std::vector<BYTE> copy(page.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), page.data(), page.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK_CAPTURE(BM_MemcpyPage, text, Texture::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemcpyPage, photo, Texture::Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemcpyPage, blank, Texture::Blank)->Unit(benchmark::kMillisecond);

}  // namespace
