// Banding of 600-dpi A3 pages: the white-row scan over a whole page bitmap, RotateBand90
// of a one-inch slice of a page (the turn, the coding and the writes), and whole pages
// through DrvNextBand (scan, coding, writes to the port, and the eject) at a scale of
// 100 and, shrunk by the engine first, at 50 percent and into a cell of a two-page
// sheet. The port is a store in memory, emptied between pages outside the timing.
// Counters: sent_ratio (bytes at the port / bytes of the page bitmap), and x_memcpy and
// x_scan (CPU time / memcpy or a read-only scan of the page bitmap, in the same run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_devmode.h"
#include "bench/bench_pages.h"
#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi_surfaces.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/banding.h"
#include "render/ddi.h"
#include "render/output.h"
#include "render/pdev.h"

namespace {

constexpr const char16_t* kPrinter = u"Tessaline A3 Bench";

using bench_pages::Texture;

// A page bitmap's bits (1 = white) of `rows` rows of `stride` bytes with `width` dots.
std::vector<BYTE> PageBits(Texture texture, uint32_t width, uint32_t rows, uint32_t stride) {
    return bench_pages::Inverted(bench_pages::MakePage(texture, width, rows, stride)).bits;
}

// One device record of the sample printer on A3 in the everything-as-bitmap mode, with
// its page bitmap, inside a started document.
class BandedDevice {
public:
    BandedDevice(uint16_t zoom, uint16_t pagesPerSheet) {
        const std::u16string model = Wide(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT");
        std::u16string name = kPrinter;
        if (!OpenPrinterW(name.data(), &printer_, nullptr)) return;
        hdev_ = standin::engine::CreateDevice(printer_, u"/proc/self/exe", model);
        DriverDevmode devmode{};
        if (hdev_ == nullptr || !bench_devmode::A3Bitmap(model, zoom, pagesPerSheet, &devmode)) return;
        GDIINFO gdi{};
        DEVINFO devinfo{};
        pdev_ = static_cast<PrinterPdev*>(DrvEnablePDEV(AsDevmodeW(&devmode), nullptr, 0, nullptr, sizeof(gdi),
                                                        reinterpret_cast<ULONG*>(&gdi), sizeof(devinfo), &devinfo,
                                                        hdev_, name.data(), printer_));
        if (pdev_ == nullptr) return;
        DrvCompletePDEV(pdev_, hdev_);
        standin::engine::BindDevicePdev(hdev_, pdev_);
        HSURF surface = DrvEnableSurface(pdev_);
        surface_ = surface != nullptr ? EngLockSurface(surface) : nullptr;
        if (surface_ == nullptr || !DrvStartDoc(surface_, nullptr, 1)) surface_ = nullptr;
    }
    ~BandedDevice() {
        if (surface_ != nullptr) {
            DrvEndDoc(surface_, 0);
            EngUnlockSurface(surface_);
        }
        if (pdev_ != nullptr) {
            DrvDisableSurface(pdev_);
            DrvDisablePDEV(pdev_);
        }
        if (hdev_ != nullptr) standin::engine::DeleteDevice(hdev_);
        if (printer_ != nullptr) ClosePrinter(printer_);
    }
    BandedDevice(const BandedDevice&) = delete;
    BandedDevice& operator=(const BandedDevice&) = delete;

    bool ok() const { return surface_ != nullptr; }
    PrinterPdev* pdev() const { return pdev_; }
    SURFOBJ* surface() const { return surface_; }
    BYTE* bits() const { return static_cast<BYTE*>(surface_->pvScan0); }
    uint32_t stride() const { return static_cast<uint32_t>(surface_->lDelta); }
    uint32_t width() const { return static_cast<uint32_t>(surface_->sizlBitmap.cx); }
    uint32_t rows() const { return static_cast<uint32_t>(surface_->sizlBitmap.cy); }

    // Bytes at the port since the last call, which empties it.
    size_t TakePort() {
        FlushOutput(pdev_);
        const size_t bytes = standin::spooler::PortBytes(kPrinter).size();
        standin::spooler::ClearPort(kPrinter);
        return bytes;
    }

private:
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    HANDLE printer_ = nullptr;
    HDEV hdev_ = nullptr;
    PrinterPdev* pdev_ = nullptr;
    SURFOBJ* surface_ = nullptr;
};

// The spooler store with the bench's printer, made once.
bool OpenPrinterStore() {
    static const bool opened = [] {
        if (!standin::spooler::OpenStore(":memory:")) return false;
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        const std::string model = std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT";
        setup.dataFile = std::u16string(model.begin(), model.end());
        setup.driverPath = u"/proc/self/exe";
        return standin::spooler::AddPrinter(setup);
    }();
    return opened;
}

// ---- the white-row scan ----------------------------------------------------------------------

void BM_WhiteRowScan(benchmark::State& state, Texture texture) {
    constexpr uint32_t kWidth = 7016;
    constexpr uint32_t kRows = 9921;
    constexpr uint32_t kStride = (kWidth + 31) / 32 * 4;
    const std::vector<BYTE> page = PageBits(texture, kWidth, kRows, kStride);
    size_t runs = 0;
    const double perPage = bench_pages::TimedRuns(state, [&] {
        runs = 0;
        for (RowRun run = NextRowRun(page.data(), kStride, kRows, 600, 0); run.rows != 0;
             run = NextRowRun(page.data(), kStride, kRows, 600, run.first + run.rows)) {
            ++runs;
        }
        benchmark::DoNotOptimize(runs);
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["runs"] = static_cast<double>(runs);
    bench_pages::PutRatios(state, perPage, page.data(), page.size());
}
BENCHMARK_CAPTURE(BM_WhiteRowScan, text, Texture::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WhiteRowScan, blank, Texture::Blank)->Unit(benchmark::kMillisecond);

// ---- RotateBand90 ---------------------------------------------------------------------------

// One inch of a text page (600 rows of 7016 dots) turned into a cell of a two-page sheet.
void BM_RotateBand90(benchmark::State& state) {
    if (!OpenPrinterStore()) {
        state.SkipWithError("no printer");
        return;
    }
    BandedDevice device(100, 2);
    if (!device.ok()) {
        state.SkipWithError("no device");
        return;
    }
    constexpr uint32_t kWidth = 7016;
    constexpr uint32_t kRows = 600;
    constexpr uint32_t kStride = (kWidth + 31) / 32 * 4;
    const std::vector<BYTE> text = PageBits(Texture::Text, kWidth, 3000, kStride);
    const BYTE* slice = text.data() + size_t{600} * kStride;
    PrinterPdev* pdev = device.pdev();
    pdev->dm.Public.dmOrientation = pdev->wSheetOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT
                                                                                    : DMORIENT_LANDSCAPE;
    size_t sent = 0;
    for (auto _ : state) {
        if (!RotateBand90(pdev, kWidth, kRows, 0, 600, kStride, slice)) {
            state.SkipWithError("RotateBand90 failed");
            break;
        }
        state.PauseTiming();
        sent = device.TakePort();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size_t{kRows} * kStride));
    state.counters["sent_ratio"] = static_cast<double>(sent) / (double{kRows} * kStride);
}
BENCHMARK(BM_RotateBand90)->Unit(benchmark::kMillisecond);

// ---- whole pages through DrvNextBand -----------------------------------------------------

void BM_NextBandPage(benchmark::State& state, Texture texture, uint16_t zoom, uint16_t pagesPerSheet) {
    if (!OpenPrinterStore()) {
        state.SkipWithError("no printer");
        return;
    }
    BandedDevice device(zoom, pagesPerSheet);
    if (!device.ok()) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<BYTE> page = PageBits(texture, device.width(), device.rows(), device.stride());
    size_t sent = 0;
    double banding = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DrvStartPage(device.surface());
        std::memcpy(device.bits(), page.data(), page.size());
        device.TakePort();
        state.ResumeTiming();
        const double start = bench_pages::ThreadSeconds();
        POINTL band{};
        DrvStartBanding(device.surface(), &band);
        if (!DrvNextBand(device.surface(), &band)) {
            state.SkipWithError("DrvNextBand failed");
            break;
        }
        banding += bench_pages::ThreadSeconds() - start;
        state.PauseTiming();
        sent = device.TakePort();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["sent_ratio"] = static_cast<double>(sent) / static_cast<double>(page.size());
    state.counters["dots"] = static_cast<double>(device.width()) * device.rows();
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    bench_pages::PutRatios(state, banding / runs, page.data(), page.size());
}
BENCHMARK_CAPTURE(BM_NextBandPage, text, Texture::Text, 100, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextBandPage, photo, Texture::Photo, 100, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextBandPage, blank, Texture::Blank, 100, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextBandPage, text_at_50_percent, Texture::Text, 50, 1)->Unit(benchmark::kMillisecond);
// A page shrunk into a cell of a two-page sheet.
BENCHMARK_CAPTURE(BM_NextBandPage, text_two_a_sheet, Texture::Text, 100, 2)->Unit(benchmark::kMillisecond);

}  // namespace
