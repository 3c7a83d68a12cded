// vtrxdump as a user runs it: its lines for a small stream, its summary, and its exit
// status for a clean stream, an unreadable file, undecodable bytes and failed checks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Outcome;
using tool_test::Quoted;
using tool_test::ReadAll;

// Runs the vtrxdump program through the shell and compares its exit status, standard output and
// standard error with expected text. A test usually writes a stream into its own temporary folder
// with Write, hands the returned path to Run, and checks the Outcome that comes back. Both helpers
// need the folder that SetUp makes, and TearDown deletes it with its contents. Together the tests
// pin the statuses: 0 for a clean stream, 1 for an unreadable file, 2 for a command-line mistake,
// 3 for undecodable bytes and 4 for failed checks.
class VtrxdumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        folder_ = fs::temp_directory_path() /
                  ("vtrxdump-test-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a folder under the same name, so it is
        // emptied before use.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes a stream file in the test folder; its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool opens the file. Opening also truncates, which lets a loop reuse one
        // name.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Runs vtrxdump with the arguments.
    Outcome Run(const std::vector<std::string>& args) {
        const fs::path errFile = folder_ / "stderr.txt";
        // The command is one shell string, so the program path and each argument are quoted
        // separately to stay single words.
        std::string command = Quoted(VTRXDUMP_PATH);
        for (const std::string& arg : args) command += " " + Quoted(arg);
        return tool_test::RunShell(command, errFile);
    }

    fs::path folder_;
};

// A first page and its end: PJL, start commands, page set-up, one drawn figure, the eject
// and the accounting block.
const std::string kSmallJob = std::string("\x1b%-12345X@PJL ENTER LANGUAGE=VTRX\r\n") +  // 1B 25 ... 0D 0A
                              "\x1b" "c1\x1c&600.\x1c" "d240." +                      // 1B 63 31 1C 26 ... 2E
                              "\x1c" "fPC2A4." +                                      // 1C 66 50 43 32 41 34 2E
                              "\x1cY" +                                               // 1C 59
                              std::string("\xA6\x00\xF0\xAA", 4) +                    // A6 00 F0 AA
                              std::string("\xDB\x0A\x00\x14\x00\x64\x00\xC8", 8) +    // DB 0A 00 14 00 64 00 C8
                              "\x1cZ\r\x0c" +                                         // 1C 5A 0D 0C
                              "\x1c" "29zPAStart\r\nPAGE=00001\r\nPAEnd\r\n";         // 1C 32 39 7A ...

TEST_F(VtrxdumpTest, PrintsOneLinePerCommand) {
    // The binary commands in kSmallJob are built with explicit lengths, since a plain C string
    // would end at their zero bytes. A literal is split after an escape when the next character is
    // a hex digit, which the escape would otherwise swallow.
    const Outcome outcome = Run({Write("job.vtrx", kSmallJob)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              "00000000  UEL\n"
              "00000009  PJL                text=\"@PJL ENTER LANGUAGE=VTRX\"\n"
              "00000023  ESC c              arg=1\n"
              "00000026  FS &               value=600\n"
              "0000002c  FS d               value=240\n"
              "00000032  FS f               orientation=P tray=2 paper=A4\n"
              "0000003a  FS Y\n"
              "0000003c  A6 rop             fg=F0 bg=AA\n"
              "00000040  DB rect            height=10 width=20 x=100 y=200\n"
              "00000048  FS Z\n"
              "0000004a  CR FF\n"
              "0000004c  FS accounting      count=29 PAGE=00001\n");
}

TEST_F(VtrxdumpTest, SummaryCountsTheStream) {
    const Outcome outcome = Run({"--summary", Write("job.vtrx", kSmallJob)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The newline in each expected line fixes the end of the number, so a count of 1 does not
    // match 10. The 108 bytes are offset 0x4c (76) plus the 32 bytes of the accounting block.
    for (const std::string line : {"  bytes                 108\n", "  commands              12\n",
                                   "  ejects (CR FF)        1\n", "  page set-ups (FS f)   1\n",
                                   "  accounting pages      00001\n", "  undecodable bytes     0 in 0 runs\n",
                                   "  text-form             7\n", "  FS f                  1\n"}) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << outcome.out;
    }
    EXPECT_EQ(outcome.out.find("00000000"), std::string::npos) << "no command lines with --summary";
}

TEST_F(VtrxdumpTest, RowsShowAnImageUnderItsLine) {
    // F2 00 00 00, 8 x 2 dots, 2 raw bytes: F0 and 0F.
    const std::string image = std::string("\x1cY\xF2\x00\x00\x00\x00\x08\x00\x02\x00\x00\x00\x02\xF0\x0F", 16);
    // The explicit length of 16 keeps the zero bytes of the header. Each dot is one bit, highest
    // bit first: F0 is 11110000 and prints as four # and four dots.
    const Outcome outcome = Run({"--rows", Write("image.vtrx", image)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "00000000  FS Y\n"
              "00000002  F2 image           kind=raw width=8 height=2 length=2 rows=2 bytes-per-row=1\n"
              "####....\n"
              "....####\n");
}

TEST_F(VtrxdumpTest, StatusTellsUndecodableBytesFromFailedChecks) {
    struct Case {
        std::string name;
        std::string bytes;
        int status;
        std::string err;
    };
    // In the undecodable case 13 and 37 count as two bytes and the lone 1C at the end, which
    // starts no complete command, as the third. In the last case the block takes 4 + 28 = 32
    // bytes, so the stray 13 lies at 0x20.
    const std::vector<Case> cases = {
        {"clean", "\x1cZ\r\x0c", 0, ""},
        {"empty file", "", 0, ""},
        {"undecodable bytes",  // 1C 5A 13 37 0D 0C 1C
         "\x1cZ\x13\x37\r\x0c\x1c", 3, "vtrxdump: 3 undecodable bytes, the first at offset 0x2\n"},
        {"a count that does not fit its block",  // 1C 32 38 7A ...
         "\x1c" "28zPAStart\r\nPAGE=00001\r\nPAEnd\r\n", 4,
         "vtrxdump: 1 command fails its checks, the first at offset 0x0\n"},
        {"both: undecodable wins",  // ... 13
         "\x1c" "28zPAStart\r\nPAGE=00001\r\nPAEnd\r\n\x13", 3,
         "vtrxdump: 1 undecodable byte, the first at offset 0x20\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Run({Write("stream.vtrx", c.bytes)});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
    }
}

TEST_F(VtrxdumpTest, AFileThatCannotBeReadGivesStatusOne) {
    const std::string missing = (folder_ / "missing.vtrx").string();
    const Outcome absent = Run({missing});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, "vtrxdump: cannot read '" + missing + "': No such file or directory\n");
    EXPECT_EQ(absent.out, "");

    // On Linux a directory can be opened for reading and fails at the read, so checking just the
    // open would not be enough to give this status.
    const Outcome folder = Run({folder_.string()});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "vtrxdump: cannot read '" + folder_.string() + "': Is a directory\n");
}

TEST_F(VtrxdumpTest, CommandLineMistakesGiveUsageAndStatusTwo) {
    const std::string file = Write("job.vtrx", kSmallJob);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The file passed here exists and is clean, so status 2 can come from the arguments alone.
    const std::vector<Case> cases = {
        {{}, "no file given"},
        {{"--summary"}, "no file given"},
        {{"--bogus", file}, "unknown option '--bogus'"},
        {{file, file}, "more than one file given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 2);
        // rfind with position 0 tests for a prefix, which leaves the rest of the usage text free
        // to change.
        EXPECT_EQ(outcome.err.rfind("vtrxdump: " + c.message + "\nusage: vtrxdump", 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    // Requested help is a success and goes to standard output, while the usage after a mistake
    // goes to standard error.
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: vtrxdump", 0), 0u) << help.out;
}

}  // namespace
