// The A3 pages the raster benchmarks share (600 dpi, 7016 x 9921 dots) and the two
// references every raster figure is given beside, measured in the same program: memcpy
// of the same bytes and a read-only scan of them (the limit of a white-row scan).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace bench_pages {

constexpr uint32_t kWidthDots = 7016;
constexpr uint32_t kRows = 9921;

enum class Texture { Text, Photo, Blank };

// A page of `rows` rows `stride` bytes apart, 1 = black (a one-bit image as PBM has it).
struct Page {
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t stride = 0;
    std::vector<uint8_t> bits;

    void Set(uint32_t x, uint32_t y) {
        if (x < width && y < rows) bits[size_t{y} * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
};

// Lines of 10.5-point text: glyphs of 8 x 12 random strokes drawn 5 dots a stroke,
// 80-row lines with 40 rows of leading, 25 mm margins, words of 2 to 9 glyphs.
inline void DrawText(Page& page) {
    std::mt19937 random(11);
    std::vector<uint16_t> glyphs(96 * 12);
    for (uint16_t& g : glyphs) g = static_cast<uint16_t>(random() & random() & 0xFF);
    for (uint32_t top = 590; top + 80 < page.rows - 590; top += 120) {
        uint32_t x = 590;
        while (x + 60 < page.width - 590) {
            const uint32_t word = 2 + random() % 8;
            for (uint32_t c = 0; c < word && x + 60 < page.width - 590; ++c, x += 50) {
                const uint16_t* glyph = &glyphs[(random() % 96) * 12];
                for (uint32_t gy = 0; gy < 60; ++gy) {
                    for (uint32_t gx = 0; gx < 40; ++gx) {
                        if ((glyph[gy / 5] >> (7 - gx / 5) & 1) != 0) page.Set(x + gx, top + 10 + gy);
                    }
                }
            }
            x += 50;  // the space between words
        }
    }
}

// A smooth picture with some grain, halftoned with an 8 x 8 ordered threshold matrix.
inline void DrawPhoto(Page& page) {
    static const int kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
    };
    std::mt19937 random(12);
    std::normal_distribution<double> grain(0.0, 3.0);
    for (uint32_t y = 0; y < page.rows; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            const double level = 32 + 20 * std::sin(x / 700.0) * std::cos(y / 900.0) +
                                 10 * std::sin((x + y) / 150.0) + grain(random);
            if (level > kBayer[y % 8][x % 8]) page.Set(x, y);
        }
    }
}

// A white page with a rule and a page number at its foot.
inline void DrawBlank(Page& page) {
    for (uint32_t y = page.rows - 621; y < page.rows - 615; ++y) {
        for (uint32_t x = page.width / 2 - 508; x < page.width / 2 + 492; ++x) page.Set(x, y);
    }
    for (uint32_t y = page.rows - 521; y < page.rows - 461; ++y) {
        for (uint32_t x = page.width / 2 - 28; x < page.width / 2 + 32; x += (y % 3 == 0 ? 1 : 7)) page.Set(x, y);
    }
}

// The page of a texture at a size, rows `stride` bytes apart (0: as short as the dots
// allow).
inline Page MakePage(Texture texture, uint32_t width = kWidthDots, uint32_t rows = kRows, uint32_t stride = 0) {
    Page page;
    page.width = width;
    page.rows = rows;
    page.stride = stride != 0 ? stride : (width + 7) / 8;
    page.bits.assign(size_t{rows} * page.stride, 0);
    switch (texture) {
        case Texture::Text: DrawText(page); break;
        case Texture::Photo: DrawPhoto(page); break;
        case Texture::Blank: DrawBlank(page); break;
    }
    return page;
}

// The same page with 1 = white, as the engine's page bitmap holds it.
inline Page Inverted(Page page) {
    for (uint8_t& b : page.bits) b = static_cast<uint8_t>(~b);
    return page;
}

// CPU time of this thread, so that a ratio holds on a busy machine too.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The median CPU time of 15 runs of `run`, in seconds.
template <typename Run>
double MedianSeconds(Run run) {
    std::vector<double> times;
    for (int rep = 0; rep < 15; ++rep) {
        const double start = ThreadSeconds();
        run();
        times.push_back(ThreadSeconds() - start);
    }
    std::nth_element(times.begin(), times.begin() + 7, times.end());
    return times[7];
}

// memcpy of n bytes from `bytes` into an area of its own.
inline double MemcpySeconds(const uint8_t* bytes, size_t n) {
    std::vector<uint8_t> copy(n, 1);
    return MedianSeconds([&] {
        std::memcpy(copy.data(), bytes, n);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    });
}

// Reading every byte once: an AND of all 64-bit words, four at a time.
inline double ScanSeconds(const uint8_t* bytes, size_t n) {
    return MedianSeconds([&] {
        uint64_t a = ~uint64_t{0}, b = a, c = a, d = a;
        size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            uint64_t w[4];
            std::memcpy(w, bytes + i, sizeof w);
            a &= w[0];
            b &= w[1];
            c &= w[2];
            d &= w[3];
        }
        for (; i < n; ++i) a &= bytes[i] | ~uint64_t{0xFF};
        uint64_t all = a & b & c & d;
        benchmark::DoNotOptimize(all);
    });
}

// The counters of a raster benchmark: its CPU time per run beside memcpy and the
// read-only scan of the same `n` bytes (x_memcpy, x_scan, and the references' GB/s).
inline void PutRatios(benchmark::State& state, double secondsPerRun, const uint8_t* bytes, size_t n) {
    const double memcpySeconds = MemcpySeconds(bytes, n);
    const double scanSeconds = ScanSeconds(bytes, n);
    state.counters["x_memcpy"] = secondsPerRun / memcpySeconds;
    state.counters["x_scan"] = secondsPerRun / scanSeconds;
    state.counters["memcpy_GBps"] = static_cast<double>(n) / memcpySeconds / 1e9;
    state.counters["scan_GBps"] = static_cast<double>(n) / scanSeconds / 1e9;
}

// Runs `body` for every iteration of the state and returns its CPU time per run.
template <typename Body>
double TimedRuns(benchmark::State& state, Body body) {
    const double start = ThreadSeconds();
    for (auto _ : state) body();
    return (ThreadSeconds() - start) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

}  // namespace bench_pages
