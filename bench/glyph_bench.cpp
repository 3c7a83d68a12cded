// Glyph text: glyphs per second of a string of Japanese and Latin TrueType glyphs
// printed through the glyph path of a device record of the sample model at 600 dpi:
// every glyph held by the printer (hits: CB, move, CC), every glyph new (misses: each
// downloaded with C0 / C1 after the cache is emptied), and every glyph as an image (a
// resolution without a cache). The bitmaps are the engine's, rendered once with the
// font; the output goes to the spooler's port in memory, emptied every call.
// Counter: glyphs_per_s.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_record.h"
#include "platform/engine/fonts_testing.h"
#include "render/glyph_text.h"
#include "render/sheet.h"

namespace {

namespace eng = standin::engine;

constexpr char16_t kText[] =
    u"日本語の文字を印刷するためのグリフキャッシュの速度を測る。Glyph cache speed, "
    u"measured with Latin and Japanese text together: 漢字かなカナ ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The sample printer's record with a font and a string of it.
class GlyphBench {
public:
    GlyphBench() {
        eng::FontRequest request;
        request.faceName = u"ＭＳ 明朝";
        request.height = 50;
        font_ = eng::MakeFont(request);
        if (font_ == nullptr) std::abort();
        eng::StringRequest string;
        string.text = kText;
        string.origin = POINTL{100, 300};
        string_ = eng::MakeString(font_, string);
        if (string_ == nullptr) std::abort();
        EmptyGlyphCache(Pdev());
    }
    ~GlyphBench() {
        eng::DeleteString(string_);
        eng::DeleteFont(font_);
    }
    PrinterPdev* Pdev() { return device_.Pdev(); }
    // The string once through the glyph path.
    bool Draw() {
        TextCall call{device_.Surface(), string_, font_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D,
                      FONTOBJ_pxoGetXform(font_)};
        const bool drawn = DrawTextAsGlyphs(Pdev(), call, 0, RECTL{0, 0, 4000, 6000}) != FALSE;
        device_.Drain();
        return drawn;
    }
    int64_t Glyphs() const { return static_cast<int64_t>(string_->cGlyphs); }

private:
    bench_record::BenchDevice device_;
    FONTOBJ* font_ = nullptr;
    STROBJ* string_ = nullptr;
};

GlyphBench& Bench() {
    static GlyphBench bench;
    return bench;
}

void Report(benchmark::State& state, int64_t glyphs) {
    state.counters["glyphs_per_s"] =
        benchmark::Counter(static_cast<double>(glyphs * state.iterations()), benchmark::Counter::kIsRate);
}

// Every glyph is held by the printer: the lookup and CB / move / CC.
void BM_GlyphCacheHits(benchmark::State& state) {
    GlyphBench& bench = Bench();
    bench.Pdev()->dm.Public.dmPrintQuality = 600;
    EmptyGlyphCache(bench.Pdev());
    if (!bench.Draw()) state.SkipWithError("the string was not drawn");
    for (auto _ : state) {
        if (!bench.Draw()) state.SkipWithError("the string was not drawn");
    }
    Report(state, bench.Glyphs());
}
BENCHMARK(BM_GlyphCacheHits);

// Every glyph is new: the cache emptied before each string, each glyph downloaded.
void BM_GlyphCacheMisses(benchmark::State& state) {
    GlyphBench& bench = Bench();
    bench.Pdev()->dm.Public.dmPrintQuality = 600;
    for (auto _ : state) {
        EmptyGlyphCache(bench.Pdev());
        if (!bench.Draw()) state.SkipWithError("the string was not drawn");
    }
    Report(state, bench.Glyphs());
}
BENCHMARK(BM_GlyphCacheMisses);

// No cache at 240 dpi: every glyph sent as an image of its own.
void BM_GlyphImages(benchmark::State& state) {
    GlyphBench& bench = Bench();
    bench.Pdev()->dm.Public.dmPrintQuality = 240;
    for (auto _ : state) {
        if (!bench.Draw()) state.SkipWithError("the string was not drawn");
    }
    bench.Pdev()->dm.Public.dmPrintQuality = 600;
    Report(state, bench.Glyphs());
}
BENCHMARK(BM_GlyphImages);

}  // namespace
