// The device record the drawing benchmarks print through: the sample printer's model
// and default device mode at 600 dpi, in graphics mode with vector mode set up, on a
// surface of its own, its output drained to the spooler's port in memory.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/device_setup.h"
#include "render/output.h"
#include "render/pdev.h"

namespace bench_record {

inline constexpr char16_t kPrinter[] = u"Tessaline A3 Bench";
// A device record of the sample printer in graphics mode with vector mode set up.
class BenchDevice {
public:
    BenchDevice() {
        if (!standin::spooler::OpenStore(":memory:")) std::abort();
        const std::string model = std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT";
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        setup.dataFile = std::u16string(model.begin(), model.end());
        if (!standin::spooler::AddPrinter(setup)) std::abort();
        std::u16string name = kPrinter;
        if (!OpenPrinterW(name.data(), &printer_, nullptr)) std::abort();
        model_ = LoadModelData(setup.dataFile.c_str());
        if (model_ == nullptr) std::abort();
        SetDefaultDevmode(&devmode_, nullptr, model_, TRUE);
        devmode_.Public.dmPrintQuality = 600;
        pdev_ = std::make_unique<PrinterPdev>();
        pdev_->hPrinter = printer_;
        pdev_->pModelData = model_;
        pdev_->pXlate = &xlate_;
        if (!InitPdev(pdev_.get(), AsDevmodeW(&devmode_), name.data())) std::abort();
        pdev_->flMode &= ~mode_bit::CharacterMode;
        pdev_->wVectorRes = 600;
        pdev_->fPageDrawn = 1;
        ResetOutputBuffer(pdev_.get());
        surface_.dhpdev = pdev_.get();
    }
    ~BenchDevice() {
        pdev_->pModelData = nullptr;
        pdev_->pPool = nullptr;
        FreePdev(pdev_.get());
        ReleaseModelData(model_);
        ClosePrinter(printer_);
        standin::spooler::CloseStore();
    }
    SURFOBJ* Surface() { return &surface_; }
    PrinterPdev* Pdev() { return pdev_.get(); }
    // The port emptied, so that a long run keeps no megabytes of output.
    void Drain() {
        FlushOutput(pdev_.get());
        standin::spooler::ClearPort(kPrinter);
    }

private:
    HANDLE printer_ = nullptr;
    ModelData* model_ = nullptr;
    DriverDevmode devmode_{};
    TranslationRecord xlate_{};
    std::unique_ptr<PrinterPdev> pdev_;
    SURFOBJ surface_{};
};

}  // namespace bench_record
