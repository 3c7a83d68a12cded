// Banding of 600-dpi A3 pages: the white-row scan over a whole page bitmap, RotateBand90
// of a one-inch slice of a page (the turn, the coding and the writes), and whole pages
// through DrvNextBand (scan, coding, writes to the port, and the eject) at a scale of
// 100 and, shrunk by the engine first, at 50 percent. The port is a store in memory,
// emptied between pages outside the timing. Counters: sent_ratio (bytes at the port /
// bytes of the page bitmap) and rows_per_s of the scan.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
constexpr SHORT kA3 = 8;

enum class Texture { Text, Blank };

// A page bitmap's bits (1 = white) of `rows` rows of `stride` bytes with `width` dots:
// lines of text-like glyphs inside 25 mm margins, or a blank page with a rule and a page
// number at its foot.
std::vector<BYTE> PageBits(Texture texture, uint32_t width, uint32_t rows, uint32_t stride) {
    std::vector<BYTE> page(size_t{rows} * stride, 0xFF);
    const auto ink = [&](uint32_t x, uint32_t y) {
        if (x < width && y < rows) page[size_t{y} * stride + x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
    };
    if (texture == Texture::Blank) {
        for (uint32_t y = rows - 600; y < rows - 594; ++y) {
            for (uint32_t x = width / 2 - 500; x < width / 2 + 500; ++x) ink(x, y);
        }
        for (uint32_t y = rows - 500; y < rows - 440; ++y) {
            for (uint32_t x = width / 2 - 30; x < width / 2 + 30; x += (y % 3 == 0 ? 1 : 7)) ink(x, y);
        }
        return page;
    }
    std::mt19937 random(11);
    std::vector<uint16_t> glyphs(96 * 12);
    for (uint16_t& g : glyphs) g = static_cast<uint16_t>(random() & random() & 0xFF);
    for (uint32_t top = 590; top + 80 < rows - 590; top += 120) {
        for (uint32_t x = 590; x + 60 < width - 590; x += 50) {
            if (random() % 7 == 0) continue;  // the space between words
            const uint16_t* glyph = &glyphs[(random() % 96) * 12];
            for (uint32_t gy = 0; gy < 60; ++gy) {
                for (uint32_t gx = 0; gx < 40; ++gx) {
                    if ((glyph[gy / 5] >> (7 - gx / 5) & 1) != 0) ink(x + gx, top + 10 + gy);
                }
            }
        }
    }
    return page;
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
        ModelData* data = LoadModelData(model.c_str());
        if (hdev_ == nullptr || data == nullptr) return;
        DriverDevmode devmode{};
        SetDefaultDevmode(&devmode, nullptr, data, TRUE);
        ReleaseModelData(data);
        devmode.Public.dmPaperSize = kA3;
        devmode.Private.Flags |= devmode_flag::AllBitmap;
        devmode.Private.PagesPerSheet = pagesPerSheet;
        if (zoom != 100) {
            devmode.Private.Zoom = zoom;
            devmode.Private.Flags |= devmode_flag::ZoomGiven;
        }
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
    for (auto _ : state) {
        runs = 0;
        for (RowRun run = NextRowRun(page.data(), kStride, kRows, 600, 0); run.rows != 0;
             run = NextRowRun(page.data(), kStride, kRows, 600, run.first + run.rows)) {
            ++runs;
        }
        benchmark::DoNotOptimize(runs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["runs"] = static_cast<double>(runs);
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                      benchmark::Counter::kIsRate);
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

void BM_NextBandPage(benchmark::State& state, Texture texture, uint16_t zoom) {
    if (!OpenPrinterStore()) {
        state.SkipWithError("no printer");
        return;
    }
    BandedDevice device(zoom, 1);
    if (!device.ok()) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<BYTE> page = PageBits(texture, device.width(), device.rows(), device.stride());
    size_t sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DrvStartPage(device.surface());
        std::memcpy(device.bits(), page.data(), page.size());
        device.TakePort();
        state.ResumeTiming();
        POINTL band{};
        DrvStartBanding(device.surface(), &band);
        if (!DrvNextBand(device.surface(), &band)) {
            state.SkipWithError("DrvNextBand failed");
            break;
        }
        state.PauseTiming();
        sent = device.TakePort();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["sent_ratio"] = static_cast<double>(sent) / static_cast<double>(page.size());
    state.counters["dots"] = static_cast<double>(device.width()) * device.rows();
}
BENCHMARK_CAPTURE(BM_NextBandPage, text, Texture::Text, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextBandPage, blank, Texture::Blank, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextBandPage, text_at_50_percent, Texture::Text, 50)->Unit(benchmark::kMillisecond);

}  // namespace
