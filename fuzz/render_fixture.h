// What the graphics library's drawing fuzz targets share: the input reader, the sample
// printer and its engine device (made once per process), a device record set up from
// the input's set-up byte, and the check that every byte the library wrote decodes as a
// command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/device_setup.h"
#include "render/output.h"
#include "render/pdev.h"
#include "tools/vtrx_decoder.h"

namespace render_fuzz {

namespace eng = standin::engine;

inline void Check(bool ok) {
    if (!ok) std::abort();
}

// The input as a stream of numbers; past its end every number is 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    int16_t I16() { return static_cast<int16_t>(static_cast<uint16_t>(U8() << 8 | U8())); }
    bool More() const { return at_ < size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

inline RECTL ReadRect(Reader& in) {
    RECTL r;
    r.left = in.I16();
    r.top = in.I16();
    r.right = in.I16();
    r.bottom = in.I16();
    return r;
}

// The sample printer, its model and a device whose surface the engine draws on by
// calling the library back.
struct Device {
    std::u16string printerName;
    HANDLE printer = nullptr;
    HDEV hdev = nullptr;
    ModelData* model = nullptr;
    DriverDevmode devmode{};
    TranslationRecord xlate{};
};

inline std::string SamplesDir() {
    if (const char* dir = std::getenv("QEL_SAMPLES_DIR")) return dir;
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../samples";
}

// Sets up the printer and its device, with the library's entry points the engine calls
// back; a target calls it once and keeps the device.
inline Device* MakeSampleDevice(const char16_t* printerName, const DRVFN* table, ULONG count) {
    auto* d = new Device;
    d->printerName = printerName;
    Check(standin::spooler::OpenStore(":memory:"));
    const std::string model = SamplesDir() + "/TESSA3.DAT";
    standin::spooler::PrinterSetup setup;
    setup.name = d->printerName;
    setup.dataFile = std::u16string(model.begin(), model.end());
    setup.driverPath = u"/proc/self/exe";
    Check(standin::spooler::AddPrinter(setup));
    std::u16string name = d->printerName;
    Check(OpenPrinterW(name.data(), &d->printer, nullptr));
    d->hdev = eng::CreateDevice(d->printer, u"/proc/self/exe", setup.dataFile);
    d->model = LoadModelData(setup.dataFile.c_str());
    Check(d->hdev != nullptr && d->model != nullptr);
    SetDefaultDevmode(&d->devmode, nullptr, d->model, TRUE);
    eng::BindDeviceDriver(d->hdev, table, count);
    return d;
}

// Set-up bits both targets read the same way.
inline constexpr uint8_t kSetup300Dpi = 0x04;
inline constexpr uint8_t kSetupTurnedTwoUp = 0x08;
inline constexpr uint8_t kSetupCharacterMode = 0x40;

// A device record of the sample model at 300 or 600 dpi (set-up bit 2), with the scale
// the next input byte picks from `scales`, two pages per sheet with a turned page (bit
// 3), and graphics and vector mode already set up unless bit 6 asks to start in
// character mode. `devmode` may change the device mode before the record is made.
template <class EditDevmode>
std::unique_ptr<PrinterPdev> MakeRecord(Device* device, Reader& in, uint8_t setup, const ULONG (&scales)[4],
                                        EditDevmode&& editDevmode) {
    auto pdev = std::make_unique<PrinterPdev>();
    pdev->hPrinter = device->printer;
    pdev->pModelData = device->model;
    pdev->hdev = device->hdev;
    // The colour translation as the device information leaves it: one-bit sources.
    device->xlate = TranslationRecord{};
    device->xlate.cMaxColors = 2;
    device->xlate.ajFormats[0] = 1;
    device->xlate.ajFormats[1] = 255;
    device->xlate.ajColorCode[0] = 255;
    pdev->pXlate = &device->xlate;
    std::u16string name = device->printerName;
    DriverDevmode devmode = device->devmode;
    devmode.Public.dmPrintQuality = (setup & kSetup300Dpi) != 0 ? 300 : 600;
    editDevmode(devmode);
    Check(InitPdev(pdev.get(), AsDevmodeW(&devmode), name.data()));
    pdev->Cell.Zoom = static_cast<uint16_t>(scales[in.U8() % 4]);
    if ((setup & kSetupTurnedTwoUp) != 0) {
        pdev->Cell.PagesPerSheet = 2;
        pdev->SheetStart.lOrientation = DMORIENT_PORTRAIT;
        pdev->dm.Public.dmOrientation = DMORIENT_LANDSCAPE;
        pdev->arclCell[0] = {100, 200, 2100, 3200};
    }
    if ((setup & kSetupCharacterMode) == 0) {
        pdev->flMode &= ~mode_bit::CharacterMode;
        pdev->wVectorRes = static_cast<uint16_t>(pdev->dm.Public.dmPrintQuality);
        if (pdev->wVectorRes == 300) {
            pdev->flMode |= mode_bit::DoubledCoordinates;
            pdev->cCoordFactor = 2;
        }
    }
    ResetOutputBuffer(pdev.get());
    standin::spooler::ClearPort(device->printerName);
    eng::BindDevicePdev(device->hdev, pdev.get());
    return pdev;
}

// Flushes the record's output and checks that the port's bytes and what is still
// buffered decode as commands, read as the printer reads them (from graphics mode unless
// the record started in character mode). The bytes written to the port.
inline std::vector<BYTE> CheckOutput(Device* device, PrinterPdev* pdev, uint8_t setup) {
    FlushOutput(pdev);
    std::vector<BYTE> bytes;
    if ((setup & kSetupCharacterMode) == 0) bytes = {0x1C, 'Y'};
    const std::vector<BYTE> written = standin::spooler::PortBytes(device->printerName);
    bytes.insert(bytes.end(), written.begin(), written.end());
    bytes.insert(bytes.end(), pdev->ajOutBuf, pdev->ajOutBuf + pdev->cbOutBuf);
    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(bytes);
    Check(vtrx::CountUndecodable(commands) == 0);
    Check(vtrx::CountProblems(commands) == 0);
    return written;
}

// Frees what the record owns; its model data is the device's and the record is the
// target's, not a pool's.
inline void ReleaseRecord(std::unique_ptr<PrinterPdev> pdev) {
    pdev->pModelData = nullptr;
    pdev->pPool = nullptr;
    FreePdev(pdev.get());
}

}  // namespace render_fuzz
