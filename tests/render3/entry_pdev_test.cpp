// The user-mode library's device record: its own heap, the model read from the file the
// engine passes as the ninth argument, the device fonts as loaded resources given back
// with the record, a fault at each service call leaving nothing behind, and the module
// found through the printer's driver when the entry routine did not run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/devmode.h"
#include "core/forms.h"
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
#include "render/job.h"
#include "render/job_id.h"
#include "render/output.h"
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

// What this library tells the engine about the device differs from the NT 4.0 library's.
TEST_F(Nt351PdevTest, DeviceCapabilitiesOfThisLibrary) {
    for (bool bitmap : {false, true}) {
        SCOPED_TRACE(bitmap ? "everything as a bitmap" : "device drawing");
        if (bitmap) devmode_.Private.Flags |= devmode_flag::AllBitmap;
        DHPDEV d = Enable();
        ASSERT_NE(nullptr, d);
        const auto* pdev = static_cast<const PrinterPdev*>(d);
        EXPECT_EQ(0x310u, gdi_.ulVersion);
        EXPECT_EQ(0x1FFBu, gdi_.flTextCaps);
        EXPECT_EQ(600 / 25, gdi_.denStyleStep);
        // Positive whole millimetres of the form.
        EXPECT_EQ(HundredthsInchToMm(static_cast<uint32_t>(pdev->rclForm.right - pdev->rclForm.left)),
                  gdi_.ulHorzSize);
        EXPECT_EQ(HundredthsInchToMm(static_cast<uint32_t>(pdev->rclForm.bottom - pdev->rclForm.top)),
                  gdi_.ulVertSize);
        EXPECT_GT(gdi_.ulVertSize, 250u);
        EXPECT_LT(gdi_.ulVertSize, 300u);
        EXPECT_EQ(10000, gdi_.ciDevice.RedGamma);
        EXPECT_EQ(10000, gdi_.ciDevice.GreenGamma);
        EXPECT_EQ(10000, gdi_.ciDevice.BlueGamma);
        if (!bitmap) {
            EXPECT_EQ(0x51Fu, devinfo_.flGraphicsCaps);
            EXPECT_EQ(0x11, devinfo_.lfDefaultFont.lfPitchAndFamily);
            EXPECT_EQ(0x80, devinfo_.lfAnsiVarFont.lfCharSet);
            EXPECT_EQ(0x80, devinfo_.lfAnsiFixFont.lfCharSet);
        } else {
            EXPECT_EQ(0x430u, devinfo_.flGraphicsCaps);
        }
        DrvDisablePDEV(d);
    }
}

// A custom form's millimetres come from its printable size as dots x 100 / dpi; dividing
// by dpi / 100 would measure 240 dpi as if it were 200.
TEST_F(Nt351PdevTest, CustomFormMillimetresFromDotsPerInch) {
    devmode_.Public.dmPaperSize = 5;  // Legal: not a model paper
    devmode_.Public.dmPrintQuality = 240;
    DHPDEV d = Enable();
    ASSERT_NE(nullptr, d);
    const auto* pdev = static_cast<const PrinterPdev*>(d);
    ASSERT_NE(0u, pdev->flMode & mode_bit::CustomForm);
    const auto cx = static_cast<uint32_t>(pdev->sizlPrintable.cx);
    const auto cy = static_cast<uint32_t>(pdev->sizlPrintable.cy);
    EXPECT_EQ(HundredthsInchToMm(cx * 100 / 240), gdi_.ulHorzSize);
    EXPECT_EQ(HundredthsInchToMm(cy * 100 / 240), gdi_.ulVertSize);
    EXPECT_NE(HundredthsInchToMm(cx / 2), gdi_.ulHorzSize);
    DrvDisablePDEV(d);
}

std::string Buffered(const PrinterPdev* pdev) {
    return std::string(reinterpret_cast<const char*>(pdev->ajOutBuf), pdev->cbOutBuf);
}

// The job header: the identifier from the machine's name and the tick count, collation
// only with enough memory, never twin data, no printer-agent block.
TEST_F(Nt351PdevTest, JobHeaderOfThisLibrary) {
    standin::SetComputerName(u"PRINTHOST");
    standin::SetTickCount(0x01ABCDEF);
    // The device mode's own computer name is not this library's source.
    const std::u16string other = u"ELSEWHERE";
    std::copy(other.begin(), other.end(), devmode_.Private.ComputerName);
    devmode_.Private.Flags |= devmode_flag::Collate | devmode_flag::JobSeparation;
    devmode_.Private.Flags2 |= devmode_flag2::CollateInPrinter;
    devmode_.Public.dmCopies = 2;
    struct Case {
        uint32_t memoryKB;
        const char* collate;
    };
    for (const Case& c : {Case{73727, "@PJL SET COLLATE=OFF"}, Case{73728, "@PJL SET COLLATE=ON"}}) {
        SCOPED_TRACE(c.memoryKB);
        devmode_.Private.MemoryKB = c.memoryKB;
        DHPDEV d = Enable();
        ASSERT_NE(nullptr, d);
        auto* pdev = static_cast<PrinterPdev*>(d);
        WriteJobHeader(pdev);
        const std::string out = Buffered(pdev);
        // Flag 01, "PRINT" in hex, the name's checksum, then the tick count.
        char source[kJobIdSourceBytes + 1];
        ConvertJobIdSource(u"PRINTHOST", 16, source);
        char expected[kJobIdChars + 1];
        uint16_t crc = 0;
        JobIdChecksum(source, &crc);
        std::snprintf(expected, sizeof expected, "01%s%04X%08X", "5052494E54", crc, 0x01ABCDEFu);
        EXPECT_EQ(std::string(expected), std::string(pdev->szJobId));
        EXPECT_NE(std::string::npos, out.find(std::string("@PJL JOB NAME=\"") + expected + "\""));
        EXPECT_NE(std::string::npos, out.find(c.collate));
        EXPECT_NE(std::string::npos, out.find("@PJL SET TWINDATA=OFF"));
        EXPECT_EQ(std::string::npos, out.find("TWINDATA=ON"));
        EXPECT_EQ(std::string::npos, out.find("zPAStart")) << "no printer-agent block";
        EXPECT_EQ(0u, pdev->fAccounting);
        DrvDisablePDEV(d);
    }
    standin::ClearTickCount();
    standin::SetComputerName(u"QELHOST");
}

// Escapes this library does not know answer -1; pass-through goes to WritePrinter and
// answers the bytes written; output after a failure is dropped without another FALSE.
TEST_F(Nt351PdevTest, EscapesAndOutputAfterAFailure) {
    DHPDEV d = Enable();
    ASSERT_NE(nullptr, d);
    auto* pdev = static_cast<PrinterPdev*>(d);
    SURFOBJ surface{};
    surface.dhpdev = d;
    EXPECT_EQ(0xFFFFFFFFu, DrvEscape(&surface, 21, 0, nullptr, 0, nullptr));
    const BYTE pass[] = {3, 0, 'a', 'b', 'c'};
    EXPECT_EQ(3u, DrvEscape(&surface, 19, sizeof pass, const_cast<BYTE*>(pass), 0, nullptr));
    const std::vector<BYTE> port = standin::spooler::PortBytes(kPrinter);
    EXPECT_EQ(std::string("abc"), std::string(port.begin(), port.end()));
    standin::FailAt(standin::Service::WritePrinter, 1);
    EXPECT_EQ(0xFFFFFFFFu, DrvEscape(&surface, 19, sizeof pass, const_cast<BYTE*>(pass), 0, nullptr));
    standin::ResetFaults();

    pdev->flMode |= mode_bit::OutputFailed;
    pdev->dwOutputError = ERROR_WRITE_FAULT;
    EXPECT_TRUE(WriteString(pdev, "dropped"));
    EXPECT_EQ(0u, pdev->cbOutBuf);
    EXPECT_FALSE(OutputSucceeded(pdev));
    DrvDisablePDEV(d);
}

// A reset within a job carries a failed output and the job header's corrections to the
// new record; from then on the new record's page and job ends report the failure.
TEST_F(Nt351PdevTest, ResetCarriesAFailedOutputAndTheHeaderCorrections) {
    devmode_.Private.Flags |= devmode_flag::JobSeparation;
    DHPDEV old = Enable();
    DHPDEV next = Enable();
    ASSERT_NE(nullptr, old);
    ASSERT_NE(nullptr, next);
    auto* o = static_cast<PrinterPdev*>(old);
    auto* n = static_cast<PrinterPdev*>(next);
    o->flMode |= mode_bit::InDocument | mode_bit::OutputFailed;
    o->dwOutputError = ERROR_WRITE_FAULT;
    o->flJob |= job_flag::FirstPageDone;
    o->dm.Private.Flags &= ~devmode_flag::JobSeparation;  // as the job header corrected it
    EXPECT_FALSE(DrvResetPDEV(old, next));
    EXPECT_NE(0u, n->flMode & mode_bit::OutputFailed);
    EXPECT_NE(0u, n->flMode & mode_bit::ContinuesJob);
    EXPECT_NE(0u, n->flJob & job_flag::FirstPageDone);
    EXPECT_EQ(0u, n->dm.Private.Flags & devmode_flag::JobSeparation);
    SURFOBJ surface{};
    surface.dhpdev = next;
    EXPECT_FALSE(DrvSendPage(&surface));
    EXPECT_FALSE(DrvEndDoc(&surface, 0));
    EXPECT_TRUE(standin::spooler::PortBytes(kPrinter).empty());
    DrvDisablePDEV(old);
    DrvDisablePDEV(next);
}

}  // namespace
