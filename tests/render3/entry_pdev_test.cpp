// The user-mode library's device record: its own heap, the model read from the file the
// engine passes as the ninth argument, the device fonts as loaded resources given back
// with the record, a fault at each service call leaving nothing behind, and the module
// found through the printer's driver when the entry routine did not run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_access.h"
#include "core/model_loader_nt351.h"
#include "nt351/render/driver_entry.h"
#include "platform/base/testing.h"
#include "platform/base/testing_services.h"
#include "platform/base/winbase.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/ddi.h"
#include "render/device_setup.h"
#include "render/font_resources.h"
#include "render/pdev.h"
#include "render/services.h"

namespace {

constexpr const char16_t* kPrinter = u"Tessaline A3 NT 3.51";

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
const std::u16string kModelFile = Wide(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT");
const std::u16string kLibraryFile = Wide(std::string(QEL_LIB_DIR) + "/libqelgr3.so");

// What the base and engine stand-ins hold at one moment.
struct Held {
    long heaps = standin::LiveHeaps();
    long heapBlocks = standin::LiveHeapBlocks();
    long globalBlocks = standin::LiveGlobalBlocks();
    long localBlocks = standin::LiveLocalBlocks();
    long resources = standin::LiveLoadedResources();
    long handles = standin::LiveHandles();
    long palettes = standin::engine::LivePalettes();
    bool operator==(const Held&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Held& h) {
    return out << "heaps " << h.heaps << ", heap blocks " << h.heapBlocks << ", global " << h.globalBlocks
               << ", local " << h.localBlocks << ", resources " << h.resources << ", handles " << h.handles
               << ", palettes " << h.palettes;
}

class Nt351PdevTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        ASSERT_TRUE(standin::spooler::OpenStore(":memory:"));
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        setup.dataFile = kModelFile;
        setup.driverPath = kLibraryFile;
        ASSERT_TRUE(standin::spooler::AddPrinter(setup));
        std::u16string name = kPrinter;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
        DRVENABLEDATA data{};
        ASSERT_TRUE(DrvEnableDriver(0x10002, sizeof data, &data));
        // As the entry routine of a library that carries the resources: the test program.
        module_ = LibraryModule();
        SetLibraryModule(GetModuleHandleW(nullptr));
        ModelData* model = ReadModelDescription(kModelFile.c_str());
        ASSERT_NE(nullptr, model);
        SetDefaultDevmode(&devmode_, kPrinter, model, TRUE);
        fontCount_ = ReadModelHeader(model).FontCount;
        GlobalFree(model);
    }
    void TearDown() override {
        SetLibraryModule(module_);
        DrvDisableDriver();
        ClosePrinter(printer_);
        standin::spooler::CloseStore();
        standin::ResetFaults();
    }
    DHPDEV Enable() {
        std::u16string device = kPrinter;
        std::u16string model = kModelFile;
        return DrvEnablePDEV(AsDevmodeW(&devmode_), nullptr, 0, nullptr, sizeof gdi_, reinterpret_cast<ULONG*>(&gdi_),
                             sizeof devinfo_, &devinfo_, reinterpret_cast<HDEV>(model.data()), device.data(),
                             printer_);
    }
    HANDLE printer_ = nullptr;
    HMODULE module_ = nullptr;
    DriverDevmode devmode_{};
    GDIINFO gdi_{};
    DEVINFO devinfo_{};
    uint32_t fontCount_ = 0;
};

TEST_F(Nt351PdevTest, RecordLivesInItsOwnHeapWithItsFontsLoaded) {
    const Held before;
    DHPDEV d = Enable();
    ASSERT_NE(nullptr, d);
    auto* pdev = static_cast<PrinterPdev*>(d);
    ASSERT_NE(nullptr, pdev->pPool);
    EXPECT_NE(nullptr, pdev->pPool->hHeap);
    EXPECT_EQ(before.heaps + 1, standin::LiveHeaps());
    ASSERT_NE(nullptr, pdev->pwszModelFile);
    EXPECT_EQ(kModelFile, std::u16string(pdev->pwszModelFile));
    EXPECT_EQ(GetModuleHandleW(nullptr), pdev->hModule);
    EXPECT_EQ(4096u, pdev->cbOutBufSize);
    // One loaded resource per offered font, each a metrics record of this library.
    ASSERT_GT(pdev->cDevFonts, 0u);
    EXPECT_LE(pdev->cDevFonts, fontCount_);
    EXPECT_EQ(pdev->cDevFonts, devinfo_.cFonts);
    ASSERT_NE(nullptr, pdev->phDevFontResource);
    for (uint32_t i = 0; i < pdev->cDevFonts; ++i) {
        EXPECT_NE(nullptr, pdev->ppDevFont[i]);
        EXPECT_NE(nullptr, pdev->phDevFontResource[i]);
    }
    EXPECT_EQ(before.resources + pdev->cDevFonts, standin::LiveLoadedResources());
    // Record memory comes from the record's heap, and goes with it.
    void* work = AllocRecordMem(pdev, 100, true);
    ASSERT_NE(nullptr, work);
    pdev->apRasterWork[0] = work;
    DrvDisablePDEV(d);
    EXPECT_EQ(before, Held());
}

TEST_F(Nt351PdevTest, EverythingAsABitmapLoadsNoFont) {
    devmode_.Private.Flags |= devmode_flag::AllBitmap;
    const Held before;
    DHPDEV d = Enable();
    ASSERT_NE(nullptr, d);
    auto* pdev = static_cast<PrinterPdev*>(d);
    EXPECT_EQ(0u, pdev->cDevFonts);
    EXPECT_EQ(before.resources, standin::LiveLoadedResources());
    DrvDisablePDEV(d);
    EXPECT_EQ(before, Held());
}

TEST_F(Nt351PdevTest, FontResourcesOutsideTheModelAreRefused) {
    DHPDEV d = Enable();
    ASSERT_NE(nullptr, d);
    const auto* pdev = static_cast<const PrinterPdev*>(d);
    const long loaded = standin::LiveLoadedResources();
    for (uint32_t i : {0u, fontCount_ + 1}) {
        SCOPED_TRACE(i);
        HANDLE resource = reinterpret_cast<HANDLE>(1);
        SetLastError(0);
        EXPECT_EQ(nullptr, GetFont(pdev, i, &resource));
        EXPECT_EQ(nullptr, resource);
        EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    }
    HANDLE resource = nullptr;
    const void* metrics = GetFont(pdev, 1, &resource);
    ASSERT_NE(nullptr, metrics);
    EXPECT_EQ(loaded + 1, standin::LiveLoadedResources());
    ReleaseModuleResource(resource);
    EXPECT_EQ(loaded, standin::LiveLoadedResources());
    // A resource that loads but does not lock is given back at once.
    standin::FailAt(standin::Service::LockResource, 1);
    EXPECT_EQ(nullptr, GetFont(pdev, 1, &resource));
    EXPECT_EQ(nullptr, resource);
    EXPECT_EQ(loaded, standin::LiveLoadedResources());
    standin::ResetFaults();
    DrvDisablePDEV(d);
}

TEST_F(Nt351PdevTest, FaultAtEachServiceCallLeavesNothing) {
    const standin::Service services[] = {
        standin::Service::HeapCreate,     standin::Service::HeapAlloc,    standin::Service::GlobalAlloc,
        standin::Service::CreateFile,     standin::Service::ReadFile,     standin::Service::FindResource,
        standin::Service::LoadResource,   standin::Service::LockResource, standin::Service::GetPrinterData,
        standin::Service::EnumForms,      standin::Service::GetPrinter,   standin::Service::LocalAlloc,
        standin::Service::EngCreatePalette,
    };
    const Held before;
    for (standin::Service service : services) {
        for (int n = 1; n < 400; ++n) {
            SCOPED_TRACE(::testing::Message() << "service " << static_cast<int>(service) << ", call " << n);
            standin::ResetFaults();
            standin::FailAt(service, n);
            DHPDEV d = Enable();
            const long calls = standin::CallCount(service);
            standin::ResetFaults();
            if (d != nullptr) {
                EXPECT_TRUE(bValidatePDEV(d));
                DrvDisablePDEV(d);
            }
            EXPECT_EQ(before, Held());
            if (calls < n) break;  // every call has been tried
        }
    }
    // The heap and the record itself cannot be done without.
    for (standin::Service service : {standin::Service::HeapCreate, standin::Service::HeapAlloc}) {
        standin::FailAt(service, 1);
        EXPECT_EQ(nullptr, Enable());
        standin::ResetFaults();
    }
    EXPECT_EQ(before, Held());
}

// The built library loaded without its entry routine running: the first record finds the
// module through the printer's driver path, once for the process.
TEST_F(Nt351PdevTest, ModuleFromThePrinterDriverWhenTheEntryRoutineDidNotRun) {
    const std::string path = std::string(QEL_LIB_DIR) + "/libqelgr3.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto* enable = reinterpret_cast<decltype(&DrvEnableDriver)>(dlsym(library, "DrvEnableDriver"));
    auto* disable = reinterpret_cast<decltype(&DrvDisableDriver)>(dlsym(library, "DrvDisableDriver"));
    ASSERT_NE(nullptr, enable);
    ASSERT_NE(nullptr, disable);
    DRVENABLEDATA data{};
    ASSERT_TRUE(enable(0x10002, sizeof data, &data));
    auto* enablePdev = reinterpret_cast<decltype(&DrvEnablePDEV)>(data.pdrvfn[0].pfn);
    auto* disablePdev = reinterpret_cast<decltype(&DrvDisablePDEV)>(data.pdrvfn[3].pfn);
    std::u16string device = kPrinter;
    std::u16string model = kModelFile;
    auto enableRecord = [&] {
        return enablePdev(AsDevmodeW(&devmode_), nullptr, 0, nullptr, sizeof gdi_, reinterpret_cast<ULONG*>(&gdi_),
                          sizeof devinfo_, &devinfo_, reinterpret_cast<HDEV>(model.data()), device.data(), printer_);
    };
    const Held before;
    // A driver query that fails fails the record cleanly, and the next one asks again.
    standin::FailAlways(standin::Service::GetPrinterDriver, true);
    EXPECT_EQ(nullptr, enableRecord());
    standin::ResetFaults();
    EXPECT_EQ(before, Held());

    DHPDEV first = enableRecord();
    ASSERT_NE(nullptr, first);
    const long queries = standin::CallCount(standin::Service::GetPrinterDriver);
    EXPECT_GE(queries, 1);
    EXPECT_GT(static_cast<PrinterPdev*>(first)->cDevFonts, 0u) << "the fonts come from the module found";
    DHPDEV second = enableRecord();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(queries, standin::CallCount(standin::Service::GetPrinterDriver));
    disablePdev(second);
    disablePdev(first);
    EXPECT_EQ(before, Held());
    disable();
    dlclose(library);
}

}  // namespace
