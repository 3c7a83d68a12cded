// The output paths a user names (qelprint --out, vtrxdump --png) are honoured as what
// they are: a regular file is replaced whole and keeps its permissions, a symbolic link
// leads to its target, a FIFO, a device and "-" are written in place, and a failed
// run leaves nothing where a file was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/test_folder.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Outcome;
using tool_test::ReadAll;

// The start of every job of the sample model: ESC "%-12345X@PJL JOB NAME=" (1B 25 2D 31
// 32 33 34 35 58 40 50 4A 4C 20 4A 4F 42 20 4E 41 4D 45 3D).
const std::string kJobStart = "\x1B%-12345X@PJL JOB NAME=";

class OutputPaths : public ::testing::Test {
protected:
    Outcome Run(const std::string& tool, const std::vector<std::string>& args, const std::string& after = "") {
        return tool_test::RunIn(folder_.path(), tool, args, after);
    }
    Outcome Print(const std::vector<std::string>& args, const std::string& after = "") {
        return Run(QELPRINT_PATH, args, after);
    }
    fs::path Path(const std::string& name) const { return folder_ / name; }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::vector<std::string> Names() const { return tool_test::NamesIn(folder_.path()); }
    // The sample job's stream, as a plain new file receives it.
    std::string SampleStream() {
        const Outcome outcome = Print({"--out", "reference.vtrx"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const std::string stream = ReadAll(Path("reference.vtrx"));
        fs::remove(Path("reference.vtrx"));
        EXPECT_EQ(stream.rfind(kJobStart, 0), 0u);
        return stream;
    }

    qel_test::TestFolder folder_{"qel-output-paths"};
};

mode_t Permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(OutputPaths, ARegularFileIsReplacedWholeAndKeepsItsPermissions) {
    const std::string stream = SampleStream();
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}}) {
        SCOPED_TRACE(mode);
        Write("job.vtrx", "an older stream");
        ASSERT_EQ(chmod(Path("job.vtrx").c_str(), mode), 0);
        const Outcome outcome = Print({"--out", "job.vtrx"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(ReadAll(Path("job.vtrx")), stream);
        EXPECT_EQ(Permissions(Path("job.vtrx")), mode);
        EXPECT_EQ(Names(), std::vector<std::string>{"job.vtrx"});  // no temporary file left
    }
}

TEST_F(OutputPaths, ASymbolicLinkLeadsToItsTarget) {
    const std::string stream = SampleStream();
    fs::create_directory(Path("real"));
    Write("real/job.vtrx", "an older stream");
    ASSERT_EQ(chmod(Path("real/job.vtrx").c_str(), 0600), 0);
    fs::create_symlink("real/job.vtrx", Path("link.vtrx"));
    fs::create_symlink("link.vtrx", Path("link-of-link.vtrx"));
    fs::create_symlink("real/new.vtrx", Path("dangling.vtrx"));
    for (const char* link : {"link.vtrx", "link-of-link.vtrx"}) {
        SCOPED_TRACE(link);
        ASSERT_EQ(Print({"--out", link}).status, 0);
        EXPECT_TRUE(fs::is_symlink(Path(link)));
        EXPECT_EQ(ReadAll(Path("real/job.vtrx")), stream);
        EXPECT_EQ(Permissions(Path("real/job.vtrx")), mode_t{0600});
    }
    // A link to a name that is not there yet makes the file there.
    ASSERT_EQ(Print({"--out", "dangling.vtrx"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(Path("dangling.vtrx")));
    EXPECT_EQ(ReadAll(Path("real/new.vtrx")), stream);
    EXPECT_EQ(Names(), (std::vector<std::string>{"dangling.vtrx", "link-of-link.vtrx", "link.vtrx", "real"}));
}

TEST_F(OutputPaths, AFifoIsWrittenInPlaceAndOnlyForAJobThatSucceeded) {
    const std::string stream = SampleStream();
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    // The reader's end is open (without waiting for a writer), so the writer's open
    // does not wait either; the sample's stream fits the pipe's buffer.
    const int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Outcome outcome = Print({"--out", "pipe"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(got, stream);
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));

    // A job that fails opens nothing: a FIFO without a reader would make it wait. (The
    // application hands in a device mode of its own, a bare public part, so that the
    // driver itself meets the model it cannot use.)
    Write("empty.dat", "");
    Write("none.qps", "");
    std::string record(220, '\0');
    record.replace(64, 6, std::string("\x01\x04\x00\x04\xDC\x00", 6));  // versions, dmSize 220
    Write("app.dm", record);
    const Outcome failed =
        Print({"--model", "empty.dat", "--devmode", "app.dm", "--script", "none.qps", "--out", "pipe"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("DrvEnablePDEV failed"), std::string::npos) << failed.err;
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 0);  // nothing came, and no writer is there
    close(reader);
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));
}

TEST_F(OutputPaths, TheStandardOutputAndDevicesAreWrittenInPlace) {
    const std::string stream = SampleStream();
    // "-": the stream alone on the standard output, the report on the error output.
    const Outcome out = Print({"--out", "-"});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, stream);
    EXPECT_NE(out.err.find("\njob        "), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("wrote " + std::to_string(stream.size()) + " bytes to the standard output\n"),
              std::string::npos)
        << out.err;
    // The system's name of it is the same, even with the standard output in a file.
    const Outcome named = Print({"--out", "/dev/stdout"}, " > out.vtrx");
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(ReadAll(Path("out.vtrx")), stream);
    fs::remove(Path("out.vtrx"));
    // A character device is opened, never replaced. The device is a node of the test's
    // own where it may be made (as root), so a fault could not replace the system's
    // /dev/null; a user who may not write /dev could not replace that one anyway.
    std::string device = Path("null").string();
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        ASSERT_NE(geteuid(), 0u);
        device = "/dev/null";
    }
    const Outcome null = Print({"--out", device});
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(Names().size(), device == "/dev/null" ? 0u : 1u);
}

TEST_F(OutputPaths, WhatCannotBeWrittenIsRefusedAndLeavesNothing) {
    fs::create_directory(Path("folder"));
    const Outcome folder = Print({"--out", "folder"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("qelprint: cannot write 'folder': it is a folder\n"), std::string::npos) << folder.err;
    EXPECT_TRUE(fs::is_empty(Path("folder")));
    // A folder where the file cannot be made: the old file stays as it was.
    fs::create_directory(Path("locked"));
    Write("locked/job.vtrx", "an older stream");
    fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const Outcome locked = Print({"--out", "locked/job.vtrx"});
    fs::permissions(Path("locked"), fs::perms::owner_all);
    if (geteuid() != 0) {
        EXPECT_EQ(locked.status, 1);
        EXPECT_NE(locked.err.find("qelprint: cannot write 'locked/job.vtrx': "), std::string::npos) << locked.err;
        EXPECT_EQ(ReadAll(Path("locked/job.vtrx")), "an older stream");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "locked"}));
}

TEST_F(OutputPaths, VtrxdumpPicturesFollowLinksAndNameTheUsersFile) {
    // One A4 sheet at 600 dpi with one dot: FS "&600." FS "fPC2A4." FS Y, B6 move to (0, 0),
    // an F2 image of 8 x 1 dots (80), FS Z CR FF.
    const std::string sheet = std::string("\x1c&600.\x1c" "fPC2A4.\x1cY") +
                              std::string("\xB6\x00\x00\x00\xF2\x00\x00\x00\x00\x08\x00\x01\x00\x00\x00\x01\x80", 17) +
                              "\x1cZ\r\x0c";
    Write("job.vtrx", sheet);
    fs::create_directory(Path("real"));
    Write("real/page.png", "old");
    ASSERT_EQ(chmod(Path("real/page.png").c_str(), 0600), 0);
    fs::create_symlink("real/page.png", Path("page.png"));
    const Outcome outcome = Run(VTRXDUMP_PATH, {"--png", "page.png", "job.vtrx"}, " >/dev/null");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::is_symlink(Path("page.png")));
    EXPECT_EQ(ReadAll(Path("real/page.png")).substr(1, 3), "PNG");
    EXPECT_EQ(Permissions(Path("real/page.png")), mode_t{0600});
    // An error names the file as the user gave it, not a temporary one.
    const Outcome missing = Run(VTRXDUMP_PATH, {"--png", "missing/page.png", "job.vtrx"}, " >/dev/null");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("vtrxdump: cannot write 'missing/page.png': "), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find(".tmp"), std::string::npos) << missing.err;
    EXPECT_EQ(Names(), (std::vector<std::string>{"job.vtrx", "page.png", "real"}));
}

}  // namespace
