// The fixture of the settings library's tests.
#include "tests/ui/ui_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/devmode_merge.h"
#include "core/services.h"
#include "platform/base/winbase.h"
#include "platform/spooler/winspool.h"

namespace ui_test {

namespace {

// The library starts in the test program as it does when the loader loads it.
class LibraryStart : public ::testing::Environment {
public:
    void SetUp() override { DllInitialize(CoreModule(), DLL_PROCESS_ATTACH, nullptr); }
    void TearDown() override { DllInitialize(CoreModule(), DLL_PROCESS_DETACH, nullptr); }
};

// Registered during static initialization, before the tests run; the test framework owns and
// deletes the object.
const auto* const kLibraryStart = ::testing::AddGlobalTestEnvironment(new LibraryStart);

// The process id keeps test programs running side by side apart. Repeated calls are fine, since
// creating an existing folder is no error.
std::filesystem::path TestFolder() {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qel_ui_tests_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

std::u16string SampleModelPath() {
    // A static local, so the copy is made once per process and later calls return the same path.
    static const std::u16string path = [] {
        const std::filesystem::path copy = TestFolder() / "TESSA3.DAT";
        std::filesystem::copy_file(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return Widen(copy.string());
    }();
    return path;
}

std::u16string WriteModelFile(const std::string& name, const std::string& text) {
    const std::filesystem::path path = TestFolder() / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return Widen(path.string());
}

std::u16string LibraryString(unsigned id) {
    WCHAR text[512] = {};
    const int n = LoadStringW(CoreModule(), id, text, 512);
    // A missing string gives a length of 0 and so an empty result.
    return std::u16string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

// Faults and window state left by an earlier test go first; the store must be open before a
// printer can be added to it.
void UiTest::SetUp() {
    standin::ResetFaults();
    standin::user::ResetUser();
    standin::SetComputerName(u"QELHOST");
    standin::SetUserName(u"qeluser");
    ASSERT_TRUE(standin::spooler::OpenStore(":memory:"));
    UsePrinterModel(SampleModelPath());
}

void UiTest::TearDown() {
    // Faults are lifted first so that an injected failure can't hit the cleanup. The printer is
    // closed while its store is still open.
    standin::ResetFaults();
    if (printer_ != nullptr) ClosePrinter(printer_);
    printer_ = nullptr;
    standin::user::ResetUser();
    standin::spooler::CloseStore();
}

void UiTest::Reopen(bool administer) {
    if (printer_ != nullptr) ClosePrinter(printer_);
    printer_ = nullptr;
    // Full access is asked for only when administering; null defaults leave the handle with
    // ordinary use rights.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(PrinterName(), &printer_, administer ? &defaults : nullptr));
}

void UiTest::UsePrinterModel(const std::u16string& dataFile) {
    // The handle to the old printer is released before the same name is set up with another model.
    if (printer_ != nullptr) ClosePrinter(printer_);
    printer_ = nullptr;
    standin::spooler::PrinterSetup setup;
    setup.name = kPrinterName;
    setup.dataFile = dataFile;
    ASSERT_TRUE(standin::spooler::AddPrinter(setup));
    Reopen(true);
}

void UiTest::ExpectNothingLive() {
    EXPECT_EQ(standin::user::LiveWindows(), 0);
    EXPECT_EQ(standin::user::LivePages(), 0);
    EXPECT_EQ(standin::LiveHeaps(), 0);
    EXPECT_EQ(ReadModelDataSlot().RefCount, 0);
}

LONG SheetsWithoutInfo(HANDLE printer, WCHAR* name, DEVMODEW* out, DWORD fMode) {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof(header);
    header.hPrinter = printer;
    header.pszPrinterName = name;
    header.pdmOut = out;
    // Promises room for the public and private parts together, so out must point to a whole
    // DriverDevmode.
    header.cbOut = sizeof(DriverDevmode);
    header.fMode = fMode;
    return DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header));
}

void ExportsTest::Run(const ExportRun& run) {
    SCOPED_TRACE(run.what);
    standin::user::ResetUser();
    // Queued before the call, because the sheet opens and closes inside it.
    if (run.close == Close::Ok) standin::user::SetActions({[] { standin::user::PressOk(); }});
    if (run.close == Close::Cancel) standin::user::SetActions({[] { standin::user::PressCancel(); }});
    // A fill pattern instead of zeros, so that even a zeroed record written by the call shows as a
    // change.
    std::vector<BYTE> output(sizeof(DriverDevmode), 0xAB);
    const std::vector<BYTE> before = output;
    const LONG result = run.call(printer_, PrinterName(), reinterpret_cast<DEVMODEW*>(output.data()));
    EXPECT_EQ(result, run.result);
    EXPECT_EQ(output != before, run.outputChanged);
    if (output != before) {
        DriverDevmode copied;
        std::memcpy(&copied, output.data(), sizeof(copied));
        // 220 bytes is the public DEVMODEW; the 452 private bytes follow it.
        EXPECT_EQ(copied.Public.dmSize, 220);
        EXPECT_EQ(copied.Public.dmDriverExtra, 452);
        EXPECT_TRUE(IsDriverPrivateNormal(&copied.Private));
    }
    EXPECT_TRUE(standin::user::ClosedByStandIn().empty());
    ExpectNothingLive();
}

}  // namespace ui_test
