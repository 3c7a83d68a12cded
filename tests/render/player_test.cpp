// The job player drives libqelgr4.so as the engine does: dlopen, DrvEnableDriver, and
// the device's enable, complete and disable.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "platform/spooler/testing.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

const std::string kLibrary = std::string(QEL_LIB_DIR) + "/libqelgr4.so";
constexpr const char16_t* kPrinter = u"Tessaline A3 Player";

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        ASSERT_NO_FATAL_FAILURE(OpenStoreWithPrinter(kPrinter, true, Wide(kLibrary)));
    }
    void TearDown() override {
        standin::spooler::CloseStore();
        standin::ResetFaults();
    }
};

TEST_F(PlayerTest, EnablesTheDriverFromTheLibraryFile) {
    standin::engine::PlayerOptions options;
    options.driverOnly = true;
    const standin::engine::PlayerResult result = standin::engine::EnableAndDisable(kLibrary, kPrinter, options);
    ASSERT_TRUE(result.loaded) << result.loadError;
    ASSERT_TRUE(result.enableDriver);
    EXPECT_EQ(result.driverVersion, 0x20000u);
    const std::vector<ULONG> order = {0, 7, 1, 2, 3, 4, 37, 23, 26, 27, 28, 53, 18, 20,
                                      35, 33, 32, 34, 19, 14, 15, 16, 17, 12, 24, 13, 57, 58};
    ASSERT_EQ(result.table.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(result.table[i].iFunc, order[i]) << i;
        EXPECT_NE(result.table[i].pfn, nullptr) << i;
    }
    EXPECT_TRUE(result.hasDeviceEntries);
    // The NT 4.0 library has no DrvDisableDriver.
    EXPECT_EQ(standin::engine::FindDriverFunction(result.table, INDEX_DrvDisableDriver), nullptr);
    EXPECT_FALSE(result.disabledDriver);
}

TEST_F(PlayerTest, LibraryReadsItsResourcesThroughItsOwnFile) {
    // DrvEnablePDEV loads the library's own file (EngGetDriverName) as an engine module
    // and reads its resources through it; they must be the loaded library's.
    standin::engine::PlayerOptions options;
    options.driverOnly = true;
    ASSERT_TRUE(standin::engine::EnableAndDisable(kLibrary, kPrinter, options).loaded);
    std::u16string file(kLibrary.begin(), kLibrary.end());
    HANDLE module = EngLoadModule(file.data());
    ASSERT_NE(module, nullptr);
    ULONG size = 0;
    const void* glyphSet = EngFindResource(module, 1, 260, &size);
    ASSERT_NE(glyphSet, nullptr);
    EXPECT_EQ(size, 16u + 8u * 4247u + 4u * 7484u);
    Dl_info info{};
    ASSERT_NE(dladdr(glyphSet, &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("libqelgr4.so"), std::string::npos) << info.dli_fname;
    EngFreeModule(module);
}

TEST_F(PlayerTest, OldEngineIsRefused) {
    standin::engine::PlayerOptions options;
    options.engineVersion = 0x1FFFF;
    const standin::engine::PlayerResult result = standin::engine::EnableAndDisable(kLibrary, kPrinter, options);
    ASSERT_TRUE(result.loaded) << result.loadError;
    EXPECT_FALSE(result.enableDriver);
    EXPECT_EQ(result.enableDriverError, 119u);
    EXPECT_TRUE(result.table.empty());
}

TEST_F(PlayerTest, MissingLibraryIsReported) {
    const standin::engine::PlayerResult result =
        standin::engine::EnableAndDisable(std::string(QEL_LIB_DIR) + "/libnothing.so", kPrinter);
    EXPECT_FALSE(result.loaded);
    EXPECT_FALSE(result.loadError.empty());
}

TEST_F(PlayerTest, EnablesAndDisablesADevice) {
    // A first run loads what stays with the library (its process-wide state); a second
    // run must give back everything it took.
    standin::engine::EnableAndDisable(kLibrary, kPrinter);
    const Baseline before;
    const standin::engine::PlayerResult result = standin::engine::EnableAndDisable(kLibrary, kPrinter);
    ASSERT_TRUE(result.enableDriver);
    ASSERT_TRUE(result.printerOpened);
    // Whatever DrvEnablePDEV answered, the run gives back everything it took.
    ExpectNothingLeft(before);
    ASSERT_NE(result.dhpdev, nullptr) << "DrvEnablePDEV failed with " << result.enablePdevError;
    EXPECT_EQ(result.gdiInfo.ulVersion, 0x400u);
    EXPECT_EQ(result.gdiInfo.ulTechnology, 2u);
    // The sample printer has no font card: its 54 fonts less the 24 card faces.
    EXPECT_EQ(result.devInfo.cFonts, 30u);
    for (HSURF pattern : result.patterns) EXPECT_EQ(pattern, nullptr);
    EXPECT_EQ(standin::engine::LiveDevices(), 0);
}

TEST_F(PlayerTest, FaultAtEachEngineCallOfTheEnableLeaksNothing) {
    // The device fonts are offered, so the enable reads their metrics resources too: one
    // for each of the 30 fonts, beside the strings of the built-in substitution pairs.
    standin::engine::EnableAndDisable(kLibrary, kPrinter);
    EXPECT_GE(standin::CallCount(standin::Service::EngFindResource), 30);
    standin::ResetFaults();
    const Baseline before;
    const std::vector<standin::Service> services = {
        standin::Service::EngAllocMem,       standin::Service::EngLoadModule,
        standin::Service::EngMapModule,      standin::Service::EngMultiByteToWideChar,
        standin::Service::EngCreateSemaphore, standin::Service::EngGetPrinter,
        standin::Service::EngEnumForms,      standin::Service::EngGetPrinterData,
        standin::Service::EngComputeGlyphSet, standin::Service::EngCreatePalette,
        standin::Service::EngFindResource,   standin::Service::EngGetPrinterDataFileName,
        standin::Service::EngGetDriverName,  standin::Service::EngGetPrinterDriver,
    };
    for (standin::Service service : services) {
        for (int n = 1; n < 400; ++n) {
            SCOPED_TRACE(::testing::Message() << "service " << static_cast<int>(service) << ", call " << n);
            standin::ResetFaults();
            standin::FailAt(service, n);
            const standin::engine::PlayerResult result = standin::engine::EnableAndDisable(kLibrary, kPrinter);
            const long calls = standin::CallCount(service);
            standin::ResetFaults();
            ExpectNothingLeft(before);
            EXPECT_EQ(standin::engine::LiveDevices(), 0);
            if (calls < n) {
                // The fault was never reached: the run is a whole enable.
                EXPECT_NE(result.dhpdev, nullptr);
                break;
            }
        }
    }
}

}  // namespace
