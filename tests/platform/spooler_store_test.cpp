// The store in a database file: what was written is there after closing and reopening,
// and reopening does not add the standard forms a second time.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/platform/spooler_fixture.h"

namespace {

namespace spool = standin::spooler;

// Derives from the plain test base, so each test decides when and with which path the store is
// opened. The folder is new for each test, and nothing carries over between them.
class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qel-spool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/spooler.db";
    }
    void TearDown() override {
        // The store is closed before its files are deleted, and the files go before the folder,
        // because rmdir removes only an empty one. Results are ignored, as a test may leave no
        // database or journal behind.
        spool::CloseStore();
        std::remove(path_.c_str());
        std::remove((path_ + "-journal").c_str());
        rmdir(folder_.c_str());
    }

    DWORD FormCount() {
        HANDLE server = nullptr;
        EXPECT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
        DWORD needed = 0;
        DWORD returned = 0;
        // This first call just asks for the size, so its result is not checked; the count comes
        // from the second call.
        EnumFormsW(server, 1, nullptr, 0, &needed, &returned);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(EnumFormsW(server, 1, buffer.data(), needed, &needed, &returned));
        ClosePrinter(server);
        return returned;
    }

    std::string folder_;
    std::string path_;
};

TEST_F(StoreFileTest, ReopenedStoreKeepsPrintersDataAndForms) {
    ASSERT_TRUE(spool::OpenStore(path_));
    // Taken before a form is added, so the test need not know how many standard forms there are.
    const DWORD standardForms = FormCount();
    spool::PrinterSetup setup;
    setup.name = u"Kept";
    setup.dataFile = u"/opt/qel/tessa3.dat";
    setup.devMode = {1, 2, 3, 4};
    ASSERT_TRUE(spool::AddPrinter(setup));
    ASSERT_TRUE(spool::WriteValue(u"Kept", u"Memory", REG_DWORD, {0x00, 0x20, 0x00, 0x00}));  // 8192
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    std::u16string name = u"Kept form";
    // Sizes are in thousandths of a millimetre: 50000 by 60000 is 50 mm by 60 mm, with the whole
    // sheet as imageable area.
    FORM_INFO_1W form{FORM_USER, name.data(), {50000, 60000}, {0, 0, 50000, 60000}};
    ASSERT_TRUE(AddFormW(server, 1, reinterpret_cast<LPBYTE>(&form)));
    ClosePrinter(server);
    spool::CloseStore();

    ASSERT_TRUE(spool::OpenStore(path_));
    // Exactly one more: a lost user form would give the old count, and standard forms added again
    // would give a larger one.
    EXPECT_EQ(FormCount(), standardForms + 1);
    EXPECT_EQ(spool::ReadValue(u"Kept", u"Memory").data, (std::vector<BYTE>{0x00, 0x20, 0x00, 0x00}));
    std::u16string printer = u"Kept";
    HANDLE handle = nullptr;
    ASSERT_TRUE(OpenPrinterW(printer.data(), &handle, nullptr));
    DWORD needed = 0;
    ASSERT_FALSE(GetPrinterDriverW(handle, nullptr, 2, nullptr, 0, &needed));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(handle, nullptr, 2, buffer.data(), needed, &needed));
    DRIVER_INFO_2W info;
    std::memcpy(&info, buffer.data(), sizeof(info));
    EXPECT_EQ(std::u16string(info.pDataFile), u"/opt/qel/tessa3.dat");
    ClosePrinter(handle);
}

TEST_F(StoreFileTest, AFolderThatIsNoDatabaseFailsToOpen) {
    EXPECT_FALSE(spool::OpenStore(folder_));
    std::u16string printer = u"Anything";
    HANDLE handle = nullptr;
    // After a failed open there is no store to look in, so opening a printer must fail too.
    EXPECT_FALSE(OpenPrinterW(printer.data(), &handle, nullptr));
}

TEST_F(StoreFileTest, AFileThatIsNoDatabaseFailsToOpen) {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a database, just text that is long enough to be looked at by the reader", file);
    // Closing flushes the buffered text; without it OpenStore might still find an empty file.
    std::fclose(file);
    EXPECT_FALSE(spool::OpenStore(path_));
}

}  // namespace
