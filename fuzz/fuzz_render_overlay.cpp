// Arbitrary form files through the overlay's check and its registration, on a device
// record of the sample model: no read outside the file, no module left loaded, and the
// registration written only for a file that passed, whole from start to end command.
//
// Input: a mode byte (bit 0: the orientation is taken from the form; bit 1: the file is
// cut between the check and the send, to the length in the next two bytes, big-endian),
// then the file's bytes.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/base/paths.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/output.h"
#include "render/overlay.h"
#include "render/pdev.h"

namespace {

constexpr char16_t kPrinter[] = u"Tessaline A3 Overlay Fuzz";
const std::string kStart = "\x1C<1/240,i.\x1BL000\x1Cu1,1.";
const std::string kUse = "\x1Cu2,1,S.";

void Check(bool ok) {
    if (!ok) std::abort();
}

std::string SamplesDir() {
    if (const char* dir = std::getenv("QEL_SAMPLES_DIR")) return dir;
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../samples";
}

struct Printer {
    HANDLE printer = nullptr;
    ModelData* model = nullptr;
    DriverDevmode devmode{};
    std::string formFile;  // the Linux file behind Z:\FORMS\FORM.fn2
};

Printer* SamplePrinter() {
    static Printer* sample = [] {
        auto* p = new Printer;
        Check(standin::spooler::OpenStore(":memory:"));
        const std::string model = SamplesDir() + "/TESSA3.DAT";
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        setup.dataFile = std::u16string(model.begin(), model.end());
        Check(standin::spooler::AddPrinter(setup));
        std::u16string name = kPrinter;
        Check(OpenPrinterW(name.data(), &p->printer, nullptr));
        p->model = LoadModelData(setup.dataFile.c_str());
        Check(p->model != nullptr);
        char folder[] = "/tmp/qel-overlay-fuzz-XXXXXX";
        Check(::mkdtemp(folder) != nullptr);
        standin::SetDriveFolder('Z', folder);
        std::filesystem::create_directories(std::string(folder) + "/FORMS");
        p->formFile = std::string(folder) + "/FORMS/FORM.FN2";
        SetDefaultDevmode(&p->devmode, nullptr, p->model, TRUE);
        p->devmode.Private.OverlayFlags = overlay_flag::Print;
        std::strcpy(p->devmode.Private.OverlayDir, "Z:\\FORMS");
        std::strcpy(p->devmode.Private.OverlayName, "FORM");
        return p;
    }();
    return sample;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    Printer* sample = SamplePrinter();
    const uint8_t mode = data[0];
    const size_t cut = size_t{data[1]} << 8 | data[2];
    data += 3;
    size -= 3;
    WriteFile(sample->formFile, data, size);
    const long modules = standin::engine::LiveModules();

    auto pdev = std::make_unique<PrinterPdev>();
    pdev->hPrinter = sample->printer;
    pdev->pModelData = sample->model;
    pdev->dm = sample->devmode;
    if ((mode & 1) != 0) pdev->dm.Private.OverlayFlags |= overlay_flag::OrientationFromForm;
    ResetOutputBuffer(pdev.get());

    CheckOverlaySettings(pdev.get(), sample->printer, &pdev->dm, sample->model);
    const bool passed = pdev->fOverlayHeader != 0;
    Check(passed == ((pdev->dm.Private.Flags & devmode_flag::OverlayInForce) != 0));
    Check(passed == (pdev->dm.Private.OverlayStatus == 0));
    Check(passed == ((pdev->dm.Private.OverlayFlags & overlay_flag::Print) != 0));
    Check(!passed || size >= kFormFileHeaderSize);
    Check(standin::engine::LiveModules() == modules);

    if ((mode & 2) != 0) std::filesystem::resize_file(sample->formFile, std::min(cut, size));
    const BOOL sent = SendOverlay(pdev.get());
    Check((sent != FALSE) == passed);
    Check(standin::engine::LiveModules() == modules);
    const std::string out(reinterpret_cast<const char*>(pdev->ajOutBuf), pdev->cbOutBuf);
    if (!passed) {
        Check(out.empty());
    } else if (size < kOutBufCapacity / 2) {
        // A small file's registration fits the buffer whole.
        Check(out.compare(0, kStart.size(), kStart) == 0);
        Check(out.size() >= kUse.size() && out.compare(out.size() - kUse.size(), kUse.size(), kUse) == 0);
    }
    return 0;
}
