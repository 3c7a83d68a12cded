// The render tests' printer of the sample model: a fresh in-memory spooler store, the
// printer opened, the model loaded with a default device mode, and on request an engine
// device for a whole enable; with the small helpers those tests share.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "platform/engine/winddi.h"
#include "render/pdev.h"

namespace render_test {

// Text of single-byte characters as UTF-16.
std::u16string Wide(const std::string& s);

// Bytes as upper-case hex digits, two a byte, nothing between them.
std::string Hex(const std::vector<BYTE>& bytes);

// Bytes from hex digits in pairs; spaces between pairs are skipped.
std::vector<BYTE> HexBytes(const std::string& text);

// Bytes as text with every byte outside the printable range shown as <hh>, so that a
// failing comparison can be read.
std::string Shown(const std::string& bytes);

// Two byte strings compared as they are shown.
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(::render_test::Shown(actual), ::render_test::Shown(expected))

// The sample model description the tests' printers use as their data file.
inline const std::u16string kModelFile = Wide(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT");
// The test program carries the library's resources, as libqelgr4.so does.
inline const std::u16string kDriverFile = u"/proc/self/exe";

// The engine objects alive at one moment, to show later that nothing was left behind.
struct Baseline {
    long allocations;
    long modules;
    long palettes;
    Baseline();
};

// Expects the engine to hold exactly what it held at `before`.
void ExpectNothingLeft(const Baseline& before);

// Opens a fresh in-memory spooler store holding one printer `name`, with the sample model
// as its data file when `dataFile` and `driverPath` as its driver file when not empty.
void OpenStoreWithPrinter(const char16_t* name, bool dataFile, const std::u16string& driverPath = {});

// How much of the sample printer a fixture sets up.
enum class SampleParts {
    PrinterOnly,  // a printer without a data file, opened
    Model,        // the sample model as its data file, loaded, with a default device mode
    Device,       // as Model, with the test program as its driver and an engine device on it
};

class SamplePrinterTest : public ::testing::Test {
protected:
    explicit SamplePrinterTest(const char16_t* printer, SampleParts parts = SampleParts::Model)
        : printerName_(printer), parts_(parts) {}

    void SetUp() override;
    void TearDown() override;

    // The device record of a whole DrvEnablePDEV into gdi_ and devinfo_ (Device only).
    DHPDEV EnablePdev(ULONG patternCount = 0, HSURF* patterns = nullptr);
    // A record of the test's own set up by InitPdev alone, replacing any earlier one.
    PrinterPdev* Init();
    // Frees the record Init made, if any.
    void Drop();

    HANDLE printer_ = nullptr;
    HDEV hdev_ = nullptr;
    ModelData* model_ = nullptr;
    DriverDevmode devmode_{};
    GDIINFO gdi_{};
    DEVINFO devinfo_{};
    std::unique_ptr<PrinterPdev> record_;
    TranslationRecord xlate_{};

private:
    const char16_t* const printerName_;
    const SampleParts parts_;
};

}  // namespace render_test
