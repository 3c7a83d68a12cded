// Text output: characters per second through DrvTextOut of a device record of the sample
// model at 600 dpi, for a page of Japanese text in the printer's Gothic and for a page of
// Latin text in a TrueType face the printer's Helv stands in for. The strings are made
// once; each call realises the font (its commands cached), converts and places every
// character and writes the runs into the output buffer and on to the spooler's port,
// which the stand-in keeps in memory (emptied every page). Counter: chars_per_s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/engine/fonts_testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/ddi.h"
#include "render/output.h"
#include "render/pdev.h"

namespace {

namespace eng = standin::engine;

// AddPrinter, OpenPrinterW and ClearPort all go by this name, so the port emptied after a page is
// the one the page was written to.
constexpr char16_t kPrinter[] = u"Tessaline A3 Text Bench";
constexpr ULONG kGothic = 23;
constexpr int kLines = 60;

const char16_t kJapaneseLine[] = u"日本語の文章を印刷機の書体で印字する速さを測る。漢字と仮名が混じる一行四十文字";
const char16_t kLatinLine[] = u"The quick brown fox jumps over the lazy dog, then runs far away.";

// Sets up the printer, the device record and a bare surface once, so that the timed loop runs Page
// alone. A setup step that is checked aborts the process, since no later step could work without
// it.
class TextBenchDevice {
public:
    TextBenchDevice() {
        if (!standin::spooler::OpenStore(":memory:")) std::abort();
        const std::string model = std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT";
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        // Widened byte by byte, which is right only for an ASCII path.
        setup.dataFile = std::u16string(model.begin(), model.end());
        setup.driverPath = u"/proc/self/exe";
        if (!standin::spooler::AddPrinter(setup)) std::abort();
        std::u16string name = kPrinter;
        if (!OpenPrinterW(name.data(), &printer_, nullptr)) std::abort();
        hdev_ = eng::CreateDevice(printer_, u"/proc/self/exe", setup.dataFile);
        ModelData* data = LoadModelData(setup.dataFile.c_str());
        if (hdev_ == nullptr || data == nullptr) std::abort();
        // The null device name leaves that field zero-filled, and TRUE picks A4. The call clears
        // the whole record first, so the two changes to it below have to follow, and they must
        // precede DrvEnablePDEV, which is handed the record.
        SetDefaultDevmode(&devmode_, nullptr, data, TRUE);
        ReleaseModelData(data);
        devmode_.Public.dmPrintQuality = 600;
        devmode_.Private.Flags |= devmode_flag::TTToDevice;
        DRVENABLEDATA ded{};
        if (!DrvEnableDriver(0x20000, sizeof(ded), &ded)) std::abort();
        // Kept as a member because DeviceFont puts a pointer to it in its requests.
        table_.assign(ded.pdrvfn, ded.pdrvfn + ded.c);
        GDIINFO gdi{};
        DEVINFO info{};
        dhpdev_ = DrvEnablePDEV(AsDevmodeW(&devmode_), nullptr, 0, nullptr, sizeof(gdi),
                                reinterpret_cast<ULONG*>(&gdi), sizeof(info), &info, hdev_, name.data(), printer_);
        if (dhpdev_ == nullptr) std::abort();
        pdev_ = static_cast<PrinterPdev*>(dhpdev_);
        eng::BindDevicePdev(hdev_, dhpdev_);
        // Arial by the printer's Helv, beside the stored Japanese pairs.
        const std::u16string pairs = std::u16string(u"Arial\0Helv\0\0", 12);
        if (pdev_->pTTSubst != nullptr) EngFreeMem(pdev_->pTTSubst);
        // The explicit length keeps the inner terminators: "Arial" and its NUL take 6 characters,
        // "Helv" and its NUL 5, the closing NUL 1, so 12 characters or 24 bytes. cbTTSubst must be
        // changed along with the pointer.
        const ULONG bytes = static_cast<ULONG>(pairs.size() * sizeof(WCHAR));
        pdev_->pTTSubst = static_cast<WCHAR*>(EngAllocMem(0, bytes, kPdevMemTag));
        std::memcpy(pdev_->pTTSubst, pairs.data(), bytes);
        pdev_->cbTTSubst = bytes;
        // No call here starts a page, so the record's page state is set directly, after
        // DrvEnablePDEV has made the record.
        pdev_->flMode &= ~mode_bit::CharacterMode;
        pdev_->wVectorRes = 600;
        pdev_->fPageDrawn = 1;
        // The rest of the surface stays zero; this handle is what ties it to the device record.
        surface_.dhpdev = dhpdev_;
    }
    // Reverse order of setup: the record was enabled with the printer handle, and the handle was
    // opened on a printer in the store.
    ~TextBenchDevice() {
        DrvDisablePDEV(dhpdev_);
        ClosePrinter(printer_);
        standin::spooler::CloseStore();
    }
    FONTOBJ* DeviceFont(ULONG face, LONG height) {
        eng::FontRequest request;
        request.kind = eng::FontKind::Device;
        request.face = face;
        request.dhpdev = dhpdev_;
        request.table = &table_;
        request.height = height;
        request.resolution = SIZE{600, 600};
        return eng::MakeFont(request);
    }
    // The request names no device record or function table. The face name has to match the first
    // half of the substitution pair for Helv to take its place.
    FONTOBJ* TrueTypeFont(const std::u16string& face, LONG height) {
        eng::FontRequest request;
        request.faceName = face;
        request.height = height;
        request.resolution = SIZE{600, 600};
        return eng::MakeFont(request);
    }
    // One page: every line in the font, then the port emptied.
    bool Page(FONTOBJ* font, const std::vector<STROBJ*>& lines) {
        // A zeroed brush has solid colour 0, not a pattern.
        BRUSHOBJ fore{};
        POINTL origin{0, 0};
        for (STROBJ* line : lines) {
            if (!DrvTextOut(&surface_, line, font, nullptr, nullptr, nullptr, &fore, nullptr, &origin, 0x0D0D)) {
                return false;
            }
        }
        // Flushing comes first, or buffered output would reach the port after it was emptied and
        // be carried into the next page. Emptying it each time keeps memory from growing with the
        // iteration count.
        FlushOutput(pdev_);
        standin::spooler::ClearPort(kPrinter);
        return true;
    }

private:
    HANDLE printer_ = nullptr;
    HDEV hdev_ = nullptr;
    DriverDevmode devmode_{};
    std::vector<DRVFN> table_;
    DHPDEV dhpdev_ = nullptr;
    PrinterPdev* pdev_ = nullptr;
    SURFOBJ surface_{};
};

// Each run builds its own device, outside the timed loop, so nothing cached in a device record
// passes from one benchmark to the other.
void RunPage(benchmark::State& state, bool japanese) {
    TextBenchDevice device;
    FONTOBJ* font = japanese ? device.DeviceFont(kGothic, 80) : device.TrueTypeFont(u"Arial", 60);
    if (font == nullptr) {
        state.SkipWithError("the font cannot be made");
        return;
    }
    std::vector<STROBJ*> lines;
    size_t chars = 0;
    for (int i = 0; i < kLines; ++i) {
        eng::StringRequest request;
        request.text = japanese ? kJapaneseLine : kLatinLine;
        // Lines start 100 apart, from 300 to 300 + 59 * 100 = 6200 for the last of the 60.
        request.origin = POINTL{300, 300 + i * 100};
        lines.push_back(eng::MakeString(font, request));
        // Counts UTF-16 units, which equal characters for these two strings. The Latin line has
        // 64, so a page counts 60 * 64 = 3840.
        chars += request.text.size();
    }
    for (auto _ : state) {
        if (!device.Page(font, lines)) {
            state.SkipWithError("DrvTextOut failed");
            // SkipWithError does not leave the loop by itself; after the break the strings and the
            // font are still deleted.
            break;
        }
    }
    state.counters["chars_per_s"] =
        benchmark::Counter(static_cast<double>(chars) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    // The strings were made from the font, so they go first, and both go before the device is
    // destroyed on return.
    for (STROBJ* s : lines) eng::DeleteString(s);
    eng::DeleteFont(font);
}

void BM_JapanesePageInPrinterGothic(benchmark::State& state) { RunPage(state, true); }
void BM_LatinPageInSubstitutedArial(benchmark::State& state) { RunPage(state, false); }

BENCHMARK(BM_JapanesePageInPrinterGothic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatinPageInSubstitutedArial)->Unit(benchmark::kMicrosecond);

}  // namespace
