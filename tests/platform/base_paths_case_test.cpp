// How the stand-in finds a Windows file name on Linux: each component regardless of case,
// device names as devices it does not have, and only regular files opened, never waiting
// on a FIFO.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

namespace fs = std::filesystem;

// Builds small file trees in a temporary folder, makes that folder the root of the drives, and
// checks both the translated path and what CreateFileW does with it. Drive letters become
// lower-case folders under the root, so F: is root_/f. SetUp must set the root before a test
// translates a name, and TearDown moves it away before the folder is deleted. The live handle
// count is compared across each test, so every file opened has to be closed, and a refused open
// must not leave a handle behind.
class BasePathsCaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/qel-base-paths-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        standin::SetDriveRoot(root_);
        handlesBefore_ = standin::LiveHandles();
    }
    void TearDown() override {
        EXPECT_EQ(standin::LiveHandles(), handlesBefore_);
        standin::SetDriveRoot("");
        fs::remove_all(root_);
    }
    void Put(const std::string& relative, const std::string& bytes = "x") const {
        const fs::path path = fs::path(root_) / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the next call looks for it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static HANDLE OpenRead(const char16_t* name) {
        return CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }

    std::string root_;
    long handlesBefore_ = 0;
};

TEST_F(BasePathsCaseTest, ComponentsMatchWithoutRegardToCase) {
    Put("f/FORMS/FORM01.FN2");
    // These two names differ only in case, which needs a case-sensitive file system under the
    // temporary folder.
    Put("f/Mixed/Both.txt", "upper");
    Put("f/Mixed/both.txt", "lower");
    struct Case {
        const char16_t* windows;
        std::string linux;
    };
    // Parts that are found take the spelling on disk. BOTH.TXT matches neither file exactly, so
    // Both.txt is chosen, as B (0x42) sorts before b (0x62).
    const std::vector<Case> cases = {
        {u"F:\\forms\\form01.fn2", root_ + "/f/FORMS/FORM01.FN2"},
        {u"f:\\Forms\\Form01.Fn2", root_ + "/f/FORMS/FORM01.FN2"},
        {u"F:\\FORMS\\FORM01.FN2", root_ + "/f/FORMS/FORM01.FN2"},
        // The exact name wins; else the first in byte order.
        {u"F:\\mixed\\both.txt", root_ + "/f/Mixed/both.txt"},
        {u"F:\\mixed\\BOTH.TXT", root_ + "/f/Mixed/Both.txt"},
        // A name not there stays as written, for a file about to be created.
        {u"F:\\forms\\New.fn2", root_ + "/f/FORMS/New.fn2"},
        {u"F:\\none\\Sub\\x", root_ + "/f/none/Sub/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linux);
        EXPECT_EQ(standin::ToLinuxPath(c.windows), c.linux);
    }
    HANDLE file = OpenRead(u"F:\\FORMS\\form01.fn2");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

TEST_F(BasePathsCaseTest, DeviceNamesHaveNoLinuxForm) {
    // The file really exists, so the refusal of this name comes from the device rule and not from
    // a failed search.
    Put("c/d/CON");
    // An extension, letter case or a space after the device name does not hide it: "prn .x" is
    // still PRN.
    for (const char16_t* name : {u"C:\\d\\CON", u"C:\\d\\con.fn2", u"C:\\d\\Aux", u"C:\\d\\nul.txt", u"C:\\d\\COM1",
                                 u"C:\\d\\lpt9.fn2", u"C:\\d\\PRN ", u"C:\\d\\prn .x"}) {
        SCOPED_TRACE(standin::Utf16ToUtf8(name));
        EXPECT_EQ(standin::ToLinuxPath(name), "");
        EXPECT_EQ(OpenRead(name), INVALID_HANDLE_VALUE);
    }
    // Near misses that stay ordinary names: the digit 0, a longer word, two digits, and a device
    // name used as a folder instead of the last component.
    for (const char16_t* name : {u"C:\\d\\COM0", u"C:\\d\\CONSOLE", u"C:\\d\\LPT10", u"C:\\CON\\x"}) {
        SCOPED_TRACE(standin::Utf16ToUtf8(name));
        EXPECT_NE(standin::ToLinuxPath(name), "");
    }
}

TEST_F(BasePathsCaseTest, OnlyRegularFilesOpenAndAFifoDoesNotBlock) {
    fs::create_directories(fs::path(root_) / "c");
    ASSERT_EQ(::mkfifo((root_ + "/c/pipe").c_str(), 0600), 0);
    ::symlink("/dev/null", (root_ + "/c/null").c_str());
    // A plain open of a FIFO waits for the other end, so a wrong order of checks would hang here.
    // The second name is a link to a device, so the file it points to has to be judged, not the
    // link.
    for (const char16_t* name : {u"C:\\pipe", u"C:\\null"}) {
        SCOPED_TRACE(standin::Utf16ToUtf8(name));
        EXPECT_EQ(OpenRead(name), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE);
    }
    // A regular file still reads whole.
    Put("c/plain.txt", "hello");
    HANDLE file = OpenRead(u"C:\\plain.txt");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD read = 0;
    // Asking for 8 bytes of a 5-byte file succeeds with read set to 5, and the string is built
    // from that count.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "hello");
    CloseHandle(file);
}

}  // namespace
