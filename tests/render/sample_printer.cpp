// The render tests' shared printer of the sample model and their small helpers.
#include "tests/render/sample_printer.h"

#include "core/model_cache.h"
#include "platform/base/testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/ddi.h"
#include "render/device_setup.h"

namespace render_test {

// Widens each byte of `s` to one UTF-16 unit.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Writes each byte as two hex digits.
std::string Hex(const std::vector<BYTE>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (BYTE b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Reads pairs of hex digits, passing over spaces.
std::vector<BYTE> HexBytes(const std::string& text) {
    std::vector<BYTE> bytes;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

std::string Shown(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += '<';
            out += digits[c >> 4];
            out += digits[c & 15];
            out += '>';
        }
    }
    return out;
}

// Counts what the engine holds now.
Baseline::Baseline()
    : allocations(standin::engine::LiveAllocations()),
      modules(standin::engine::LiveModules()),
      palettes(standin::engine::LivePalettes()) {}

// Compares the engine's objects with an earlier count.
void ExpectNothingLeft(const Baseline& before) {
    EXPECT_EQ(standin::engine::LiveAllocations(), before.allocations);
    EXPECT_EQ(standin::engine::LiveModules(), before.modules);
    EXPECT_EQ(standin::engine::LivePalettes(), before.palettes);
}

// Makes the store and adds the one printer to it.
void OpenStoreWithPrinter(const char16_t* name, bool dataFile, const std::u16string& driverPath) {
    ASSERT_TRUE(standin::spooler::OpenStore(":memory:"));
    standin::spooler::PrinterSetup setup;
    setup.name = name;
    if (dataFile) setup.dataFile = kModelFile;
    if (!driverPath.empty()) setup.driverPath = driverPath;
    ASSERT_TRUE(standin::spooler::AddPrinter(setup));
}

// Builds the parts of the sample printer the fixture asked for.
void SamplePrinterTest::SetUp() {
    standin::ResetFaults();
    const bool device = parts_ == SampleParts::Device;
    ASSERT_NO_FATAL_FAILURE(OpenStoreWithPrinter(printerName_, parts_ != SampleParts::PrinterOnly,
                                                 device ? kDriverFile : std::u16string()));
    std::u16string name = printerName_;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    if (parts_ == SampleParts::PrinterOnly) return;
    if (device) {
        hdev_ = standin::engine::CreateDevice(printer_, kDriverFile, kModelFile);
        ASSERT_NE(hdev_, nullptr);
    }
    model_ = LoadModelData(kModelFile.c_str());
    ASSERT_NE(model_, nullptr);
    SetDefaultDevmode(&devmode_, nullptr, model_, TRUE);
}

// Gives back everything SetUp and Init took, newest first.
void SamplePrinterTest::TearDown() {
    Drop();
    if (parts_ != SampleParts::PrinterOnly) ReleaseModelData(model_);
    if (parts_ == SampleParts::Device) standin::engine::DeleteDevice(hdev_);
    ClosePrinter(printer_);
    standin::spooler::CloseStore();
    standin::ResetFaults();
}

// Runs the engine's enable of a device record with the fixture's device mode.
DHPDEV SamplePrinterTest::EnablePdev(ULONG patternCount, HSURF* patterns) {
    std::u16string device = printerName_;
    return DrvEnablePDEV(AsDevmodeW(&devmode_), nullptr, patternCount, patterns, sizeof(gdi_),
                         reinterpret_cast<ULONG*>(&gdi_), sizeof(devinfo_), &devinfo_, hdev_, device.data(),
                         printer_);
}

// Makes a fresh record on the fixture's printer, model and translation record.
PrinterPdev* SamplePrinterTest::Init() {
    Drop();
    record_ = std::make_unique<PrinterPdev>();
    record_->hPrinter = printer_;
    record_->pModelData = model_;
    record_->pXlate = &xlate_;
    std::u16string device = printerName_;
    EXPECT_TRUE(InitPdev(record_.get(), AsDevmodeW(&devmode_), device.data()));
    return record_.get();
}

// Frees the record but not the fixture's model, which it only borrowed.
void SamplePrinterTest::Drop() {
    if (record_ == nullptr) return;
    record_->pModelData = nullptr;
    record_->pPool = nullptr;  // the record is the test's own, not a pool's
    FreePdev(record_.get());
    record_.reset();
}

}  // namespace render_test
