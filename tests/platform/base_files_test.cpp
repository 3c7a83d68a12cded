// Files, file times, renames and read-only mappings, on a drive folder of the test's own.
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

// Gives each test an empty drive C: of its own and checks that nothing is left open.
class BaseFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        // An array and not a pointer to a literal, because mkdtemp writes the folder's real name
        // over the X characters.
        char folder[] = "/tmp/qel-base-files-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root_ = folder;
        standin::SetDriveRoot(root_);
        // Drive C: is the folder "c" below the root, the place that Linux() points into.
        std::filesystem::create_directory(root_ + "/c");
        // Taken as a baseline, so that the check at the end measures just what the test itself
        // left open.
        handlesBefore_ = standin::LiveHandles();
        viewsBefore_ = standin::LiveViews();
    }
    void TearDown() override {
        // The leak check comes before any cleaning up. A test that forgets a CloseHandle or
        // UnmapViewOfFile fails here even if its own checks passed.
        EXPECT_EQ(standin::LiveHandles(), handlesBefore_);
        EXPECT_EQ(standin::LiveViews(), viewsBefore_);
        standin::ResetFaults();
        standin::SetDriveRoot("");
        std::filesystem::remove_all(root_);
    }

    // The Linux path of a file in drive C:.
    std::string Linux(const std::string& name) const { return root_ + "/c/" + name; }

    // Writes past the Windows calls, so it takes no handle and uses up no injected fault. The
    // temporary stream closes at the end of the statement, before the test opens the file.
    void WriteLinuxFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(Linux(name), std::ios::binary) << bytes;
    }

    // Fixes the arguments that these tests do not vary: no security attributes, normal attributes,
    // no template file.
    static HANDLE Open(const char16_t* name, DWORD access, DWORD share, DWORD disposition) {
        return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    std::string root_;
    long handlesBefore_ = 0;
    long viewsBefore_ = 0;
};

// Each disposition is tried on a missing and on a present file. CREATE_ALWAYS and OPEN_ALWAYS
// succeed in both cases, and only the last error, ERROR_ALREADY_EXISTS, tells the caller that the
// file was there before.
TEST_F(BaseFilesTest, DispositionsOnPresentAndMissingFiles) {
    struct Case {
        const char* name;
        DWORD disposition;
        bool present;
        bool opens;
        DWORD lastError;
        const char* contentAfter;  // null: no file afterwards
    };
    const std::vector<Case> cases = {
        {"create new, missing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"create new, present", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"create always, missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"create always, present", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"open existing, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"open existing, present", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"open always, missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"open always, present", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"truncate existing, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"truncate existing, present", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one file name, so what the row before left must go first.
        std::filesystem::remove(Linux("d.bin"));
        if (c.present) WriteLinuxFile("d.bin", "old");
        // A value that no row expects: the rows with ERROR_SUCCESS then show that a successful
        // open resets the last error as well.
        SetLastError(0xDEAD);
        HANDLE file = Open(u"C:\\d.bin", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(GetLastError(), c.lastError);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        // Compares existence before content, so a refused open that still created a file is caught
        // here.
        ASSERT_EQ(std::filesystem::exists(Linux("d.bin")), c.contentAfter != nullptr);
        if (c.contentAfter != nullptr) {
            std::ifstream in(Linux("d.bin"), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.contentAfter);
        }
    }
}

TEST_F(BaseFilesTest, OpenFailuresGiveTheWindowsErrors) {
    std::filesystem::create_directory(Linux("folder"));
    struct Case {
        const char* name;
        const char16_t* path;
        DWORD access;
        DWORD disposition;
        DWORD lastError;
    };
    // A missing last part gives ERROR_FILE_NOT_FOUND, a missing folder before it
    // ERROR_PATH_NOT_FOUND. C:\x does not exist, yet the last two rows expect
    // ERROR_INVALID_PARAMETER, so the arguments must be checked before the file is looked up.
    const std::vector<Case> cases = {
        {"missing file", u"C:\\nothing.bin", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"missing folder", u"C:\\no\\file.bin", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"create in missing folder", u"C:\\no\\file.bin", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"a folder for reading", u"C:\\folder", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"a folder for writing", u"C:\\folder", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"no Linux form", u"\\\\server\\share\\f", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"bad disposition", u"C:\\x", GENERIC_READ, 9, ERROR_INVALID_PARAMETER},
        {"truncate without write access", u"C:\\x", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(Open(c.path, c.access, FILE_SHARE_READ, c.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.lastError);
    }
}

// Both opens must agree: what the second asks for has to be in the first's share mode, and what
// the first already holds has to be in the second's. In the fourth row the reading is allowed, but
// the second shares only reads while the first holds write access, so it fails.
TEST_F(BaseFilesTest, ShareModesDecideASecondOpen) {
    WriteLinuxFile("s.bin", "x");
    struct Case {
        const char* name;
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    const std::vector<Case> cases = {
        {"no sharing, read again", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
        {"shared reads", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {"reader refuses writer", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
        {"second refuses first's write", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},
        {"full sharing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ | GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE first = Open(u"C:\\s.bin", c.firstAccess, c.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        SetLastError(0);
        HANDLE second = Open(u"C:\\s.bin", c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
        else EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        // Closed in every row; a first handle left open would decide the next row's opens too.
        CloseHandle(first);
    }
    // Once the first handle is closed its share mode no longer counts.
    HANDLE again = Open(u"C:\\s.bin", GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

// CREATE_ALWAYS would empty the file, so the share check has to come before the truncation. The
// reader still sees 7 bytes, the length of "content".
TEST_F(BaseFilesTest, RefusedCreateAlwaysLeavesTheContent) {
    WriteLinuxFile("keep.bin", "content");
    HANDLE reader = Open(u"C:\\keep.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(u"C:\\keep.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(GetFileSize(reader, nullptr), 7u);
    CloseHandle(reader);
}

TEST_F(BaseFilesTest, ReadsAreShortAtTheEndAndZeroAfterIt) {
    HANDLE file = Open(u"C:\\r.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
    CloseHandle(file);

    file = Open(u"C:\\r.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Starts at a nonzero value to show that the call writes the high half even for a small file.
    DWORD high = 0xFFFF;
    EXPECT_EQ(GetFileSize(file, &high), 10u);
    EXPECT_EQ(high, 0u);
    char buffer[8];
    DWORD read = 0;
    struct Step {
        DWORD ask;
        DWORD got;
        std::string bytes;
    };
    // The steps share one file position: 6 of the 10 bytes, then the 4 that are left although 8
    // were asked for, then none. Reading at the end still returns TRUE, so a caller must look at
    // the count to notice it.
    for (const Step& step : {Step{6, 6, "012345"}, Step{8, 4, "6789"}, Step{8, 0, ""}}) {
        SCOPED_TRACE(step.ask);
        EXPECT_TRUE(ReadFile(file, buffer, step.ask, &read, nullptr));
        EXPECT_EQ(read, step.got);
        EXPECT_EQ(std::string(buffer, read), step.bytes);
    }
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));  // opened for reading only
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(file);
    // The handle value stays in the variable after the close, and each later use of it must be
    // refused with ERROR_INVALID_HANDLE or, for the size, INVALID_FILE_SIZE.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReadFile(file, buffer, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
}

TEST_F(BaseFilesTest, FileTimesComeFromTheWriteTime) {
    WriteLinuxFile("old.bin", "a");
    WriteLinuxFile("new.bin", "b");
    // 2000-01-01 00:00:00 UTC and one second later.
    ASSERT_TRUE(standin::SetFileWriteTime(Linux("old.bin"), 946684800));
    ASSERT_TRUE(standin::SetFileWriteTime(Linux("new.bin"), 946684801));
    // Setting the time of a missing file must report failure and not create the file.
    EXPECT_FALSE(standin::SetFileWriteTime(Linux("missing.bin"), 0));
    FILETIME oldTime{}, newTime{};
    HANDLE a = Open(u"C:\\old.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    HANDLE b = Open(u"C:\\new.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_TRUE(GetFileTime(a, nullptr, nullptr, &oldTime));
    ASSERT_TRUE(GetFileTime(b, nullptr, nullptr, &newTime));
    // (946684800 + 11644473600) * 10^7 = 125911584000000000 = 0x01BF53EB256D4000
    EXPECT_EQ(oldTime.dwHighDateTime, 0x01BF53EBu);
    EXPECT_EQ(oldTime.dwLowDateTime, 0x256D4000u);
    // One second is 10^7 steps, so the two files differ clearly and all three results of the
    // comparison are covered.
    EXPECT_EQ(CompareFileTime(&oldTime, &newTime), -1);
    EXPECT_EQ(CompareFileTime(&newTime, &oldTime), 1);
    EXPECT_EQ(CompareFileTime(&oldTime, &oldTime), 0);
    // Armed only now, so the two reads above are real and the next one fails although the handle
    // is still open.
    standin::FailAt(standin::Service::GetFileTime, 1);
    EXPECT_FALSE(GetFileTime(a, nullptr, nullptr, &oldTime));
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(BaseFilesTest, MoveReplacesOnlyWhenAsked) {
    WriteLinuxFile("new.tmp", "new");
    WriteLinuxFile("cache.bin", "old");
    // Without the flag an existing target stops the move, and both files stay as they were for the
    // next call.
    EXPECT_FALSE(MoveFileExW(u"C:\\new.tmp", u"C:\\cache.bin", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(MoveFileExW(u"C:\\new.tmp", u"C:\\cache.bin", MOVEFILE_REPLACE_EXISTING));
    // A move that succeeds leaves no source behind; the content check after it shows that the
    // target was really replaced.
    EXPECT_FALSE(std::filesystem::exists(Linux("new.tmp")));
    std::ifstream in(Linux("cache.bin"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    // The source went with the first move, so repeating it reports a missing file.
    EXPECT_FALSE(MoveFileExW(u"C:\\new.tmp", u"C:\\other.bin", 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // An injected failure must happen before anything is renamed, so the source is still in place.
    standin::FailAt(standin::Service::MoveFile, 1);
    EXPECT_FALSE(MoveFileExW(u"C:\\cache.bin", u"C:\\moved.bin", 0));
    EXPECT_TRUE(std::filesystem::exists(Linux("cache.bin")));
}

TEST_F(BaseFilesTest, OpenFilesAreNotDeletedOrReplacedWithoutShareDelete) {
    WriteLinuxFile("open.bin", "x");
    WriteLinuxFile("other.bin", "y");
    HANDLE file = Open(u"C:\\open.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // The handle shares reading only, and deletion needs FILE_SHARE_DELETE from whoever has the
    // file open.
    EXPECT_FALSE(DeleteFileW(u"C:\\open.bin"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The same open file gives a different error as the target of a replacing move:
    // ERROR_ACCESS_DENIED, not the sharing violation of a delete.
    EXPECT_FALSE(MoveFileExW(u"C:\\other.bin", u"C:\\open.bin", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileW(u"C:\\open.bin"));
    EXPECT_FALSE(DeleteFileW(u"C:\\open.bin"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // With FILE_SHARE_DELETE the delete succeeds while the file is open. The handle stays valid
    // and still has to be closed, or the leak check fails.
    file = Open(u"C:\\other.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    EXPECT_TRUE(DeleteFileW(u"C:\\other.bin"));
    CloseHandle(file);
}

TEST_F(BaseFilesTest, InjectedFaultsFailLikeWindows) {
    WriteLinuxFile("f.bin", "abc");
    standin::FailAt(standin::Service::CreateFile, 1);
    EXPECT_EQ(Open(u"C:\\f.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // A fault strikes once: the identical path opens on the second try without a reset.
    HANDLE file = Open(u"C:\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[4];
    // Starts at 99 to show that a failed read sets the count to 0, so a caller cannot take an old
    // count for data.
    DWORD count = 99;
    standin::FailAt(standin::Service::ReadFile, 1);
    EXPECT_FALSE(ReadFile(file, buffer, 3, &count, nullptr));
    EXPECT_EQ(count, 0u);
    standin::FailAt(standin::Service::WriteFile, 1);
    EXPECT_FALSE(WriteFile(file, "z", 1, &count, nullptr));
    standin::FailAt(standin::Service::GetFileSize, 1);
    EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
    // The fault is used up, so the true size returns. It is still 3, which also shows that the
    // failed write added nothing.
    EXPECT_EQ(GetFileSize(file, nullptr), 3u);
    CloseHandle(file);
    // Failed calls count too: one refused open and one that worked.
    EXPECT_EQ(standin::CallCount(standin::Service::CreateFile), 2);
}

// ---- mapping --------------------------------------------------------------------------

TEST_F(BaseFilesTest, EmptyFileCannotBeMapped) {
    WriteLinuxFile("empty.bin", "");
    HANDLE file = Open(u"C:\\empty.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetLastError(0);
    // Size 0 asks for a mapping as large as the file, which for an empty file would be no bytes at
    // all. This case has its own error, ERROR_FILE_INVALID.
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    CloseHandle(file);
}

TEST_F(BaseFilesTest, ViewOutlivesItsHandlesAndBlocksTruncation) {
    WriteLinuxFile("m.bin", "mapped bytes");
    // Shares writing as well, so that the refusal further down cannot come from a share mode.
    HANDLE file = Open(u"C:\\m.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // The mapping keeps what it needs of the file, so the file handle may be closed before a view
    // is made.
    CloseHandle(file);
    // Offset 0 and length 0 map everything from the start to the end.
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(standin::LiveViews(), viewsBefore_ + 1);
    CloseHandle(mapping);
    // No handle is left at this point, but the view still counts and its bytes stay readable until
    // it is unmapped.
    EXPECT_EQ(standin::LiveHandles(), handlesBefore_);
    EXPECT_EQ(std::string(static_cast<const char*>(view), 12), "mapped bytes");
    // Cutting the file under the view would leave the view without pages.
    EXPECT_EQ(Open(u"C:\\m.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_USER_MAPPED_FILE);
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The address stops being a view with the first call, so a second one is refused.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    // The same CREATE_ALWAYS now succeeds: the view was the only thing standing in its way.
    HANDLE rewrite = Open(u"C:\\m.bin", GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_NE(rewrite, INVALID_HANDLE_VALUE);
    CloseHandle(rewrite);
}

TEST_F(BaseFilesTest, MappingRefusals) {
    WriteLinuxFile("m.bin", "abc");
    // Even a read-only mapping has to read the file, which a handle opened for writing alone does
    // not allow.
    HANDLE writer = Open(u"C:\\m.bin", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(CreateFileMappingW(writer, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(writer);
    HANDLE file = Open(u"C:\\m.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // A read-only mapping cannot make the file grow, so asking for 4 bytes of a 3-byte file fails.
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 4, nullptr), nullptr);  // beyond the file
    standin::FailAt(standin::Service::CreateFileMapping, 1);
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // The view may not ask for more than the mapping grants: PAGE_READONLY rules out
    // FILE_MAP_WRITE.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The length is checked against the mapping as well, 4 bytes against 3.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4), nullptr);
    standin::FailAt(standin::Service::MapViewOfFile, 1);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr);
    // The handle is open and valid but of the wrong kind, so the kind has to be checked and not
    // only whether the handle exists.
    EXPECT_EQ(MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0), nullptr);  // a file is not a mapping
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(mapping);
    CloseHandle(file);
}

// ---- paths ------------------------------------------------------------------------------

TEST_F(BaseFilesTest, WindowsPathsMapIntoTheDriveFolders) {
    struct Case {
        const char16_t* windows;
        std::string linux;  // empty: no Linux form
    };
    // The drive letter becomes a lower-case folder, and both kinds of slash separate. Dots are
    // resolved within the drive: a\.\b\..\c gives a/c, and a ".." at the top is dropped. Network,
    // relative and device names have no Linux form, while an absolute Linux path passes unchanged.
    const std::vector<Case> cases = {
        {u"C:\\dir\\file.txt", root_ + "/c/dir/file.txt"},
        {u"d:/dir/file.txt", root_ + "/d/dir/file.txt"},
        {u"C:\\a\\.\\b\\..\\c", root_ + "/c/a/c"},
        {u"C:\\..\\..\\etc", root_ + "/c/etc"},  // stays inside its drive
        {u"C:\\", root_ + "/c"},
        {u"C:\\漢字.txt", root_ + "/c/漢字.txt"},
        {u"/usr/share/file", "/usr/share/file"},
        {u"\\\\server\\share", ""},
        {u"relative\\file", ""},
        {u"C:file", ""},
        {u"LPT1:", ""},
        {u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linux);
        EXPECT_EQ(standin::ToLinuxPath(c.windows), c.linux);
    }
    EXPECT_EQ(standin::ToLinuxPath(nullptr), "");
    EXPECT_TRUE(std::filesystem::is_directory(root_ + "/c"));  // a drive's root exists
    // The way back gives an upper-case letter and backslashes, and the bare drive folder keeps its
    // trailing backslash.
    EXPECT_EQ(standin::ToWindowsPath(root_ + "/c/dir/file.txt"), u"C:\\dir\\file.txt");
    EXPECT_EQ(standin::ToWindowsPath(root_ + "/c"), u"C:\\");
    // A path outside the drive folders has no drive letter to take, so it comes back as it is.
    EXPECT_EQ(standin::ToWindowsPath("/usr/share/file"), u"/usr/share/file");
    // There and back must give the same path, here with a space in the name and a drive whose
    // folder the test did not create.
    EXPECT_EQ(standin::ToLinuxPath(standin::ToWindowsPath(root_ + "/e/x y").c_str()), root_ + "/e/x y");
}

}  // namespace
