// Whole jobs through the job player: one A3 page at 600 dpi printed all as a bitmap, the
// page being one one-bit image (already decoded in memory) placed at its own size with
// DrvBitBlt, as qelprint places an image file; the stream goes to the port, a store in
// memory emptied between jobs. Each job enables the library and a device, starts the
// document, draws and bands the page and ends the document. Counters: sent_ratio (bytes
// at the port / bytes of the page bitmap), x_memcpy and x_scan (the job's CPU time /
// memcpy or a read-only scan of the page bitmap, in the same run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_devmode.h"
#include "bench/bench_pages.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/player.h"
#include "platform/spooler/testing.h"

namespace {

namespace eng = standin::engine;
using bench_pages::Texture;

constexpr const char16_t* kPrinter = u"Tessaline A3 Job Bench";
const std::string kLibrary = std::string(QEL_LIB_DIR) + "/libqelgr4.so";
const std::string kModel = std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT";

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool OpenPrinterStore() {
    static const bool opened = [] {
        if (!standin::spooler::OpenStore(":memory:")) return false;
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        setup.dataFile = Wide(kModel);
        setup.driverPath = Wide(kLibrary);
        return standin::spooler::AddPrinter(setup);
    }();
    return opened;
}

// The A3 all-as-bitmap device mode as the bytes an application hands in; empty when the
// model does not load.
std::vector<BYTE> BitmapDevmode(uint16_t pagesPerSheet) {
    DriverDevmode devmode{};
    if (!bench_devmode::A3Bitmap(Wide(kModel), 100, pagesPerSheet, &devmode)) return {};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&devmode);
    return std::vector<BYTE>(bytes, bytes + devmode.Public.dmSize + devmode.Public.dmDriverExtra);
}

using BitBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                          POINTL*, ROP4);

// The page as an engine bitmap, copied onto the page at (0, 0) with DrvBitBlt.
std::vector<eng::JobStep> PageJob(SURFOBJ* image) {
    std::vector<eng::JobStep> steps;
    steps.push_back(eng::StartPageStep());
    steps.push_back(eng::DrawStep("DrvBitBlt", [image](const eng::DrawContext& context) -> BOOL {
        auto bitBlt = reinterpret_cast<BitBltFn>(eng::FindDriverFunction(context.table, INDEX_DrvBitBlt));
        eng::Owned<XLATEOBJ> xlate(eng::MakeTableTranslation({0xFFFFFF, 0x000000}));
        eng::Owned<CLIPOBJ> clip(eng::MakeTrivialClip(
            RECTL{0, 0, context.surface->sizlBitmap.cx, context.surface->sizlBitmap.cy}));
        if (bitBlt == nullptr || xlate == nullptr || clip == nullptr) return FALSE;
        RECTL target{0, 0, image->sizlBitmap.cx, image->sizlBitmap.cy};
        POINTL from{0, 0};
        return bitBlt(context.surface, image, nullptr, clip.get(), xlate.get(), &target, &from, nullptr, nullptr,
                      nullptr, 0xCCCC);
    }));
    steps.push_back(eng::SendPageStep());
    return steps;
}

void BM_BitmapJob(benchmark::State& state, Texture texture) {
    if (!OpenPrinterStore()) {
        state.SkipWithError("no printer");
        return;
    }
    eng::PlayerOptions options;
    options.devMode = BitmapDevmode(1);
    if (options.devMode.empty()) {
        state.SkipWithError("no model");
        return;
    }
    const bench_pages::Page page = bench_pages::MakePage(texture);
    HSURF handle = EngCreateBitmap(SIZEL{static_cast<LONG>(page.width), static_cast<LONG>(page.rows)}, 0, BMF_1BPP,
                                   BMF_TOPDOWN, nullptr);
    SURFOBJ* image = handle != nullptr ? EngLockSurface(handle) : nullptr;
    if (image == nullptr) {
        state.SkipWithError("no bitmap");
        return;
    }
    for (uint32_t y = 0; y < page.rows; ++y) {
        std::memcpy(static_cast<BYTE*>(image->pvScan0) + static_cast<ptrdiff_t>(y) * image->lDelta,
                    page.bits.data() + size_t{y} * page.stride, page.stride);
    }
    const std::vector<eng::JobStep> steps = PageJob(image);
    size_t sent = 0;
    double jobs = 0;
    for (auto _ : state) {
        const double start = bench_pages::ThreadSeconds();
        const eng::JobResult result = eng::PlayJob(kLibrary, kPrinter, steps, options);
        jobs += bench_pages::ThreadSeconds() - start;
        if (!result.ok()) {
            state.SkipWithError("the job failed");
            break;
        }
        state.PauseTiming();
        sent = standin::spooler::PortBytes(kPrinter).size();
        standin::spooler::ClearPort(kPrinter);
        state.ResumeTiming();
    }
    EngUnlockSurface(image);
    EngDeleteSurface(handle);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
    state.counters["sent_ratio"] = static_cast<double>(sent) / static_cast<double>(page.bits.size());
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    bench_pages::PutRatios(state, jobs / runs, page.bits.data(), page.bits.size());
}
BENCHMARK_CAPTURE(BM_BitmapJob, text, Texture::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BitmapJob, photo, Texture::Photo)->Unit(benchmark::kMillisecond);

}  // namespace
