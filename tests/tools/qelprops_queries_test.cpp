// The property-sheet tool's questions without a window, its halftone switches and the
// version dialog with and without the installed graphics library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

// Asks the real program for capabilities, conversions and print queries, then plays scripts
// through the printer sheet. The fixture's Run starts the program inside a folder made for the
// running test, with that folder's drives, store and model, and hands back status and text; File
// writes the scripts it plays. Runs within one test share the folder and store.db, so a later run
// meets what an earlier one left. The last test drives qelprint instead and manages a folder of
// its own.
class QelpropsQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("qelprops-queries-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "drives");
        fs::copy_file(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", folder_ / "TESSA3.DAT");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Returns the bare name because Run changes into the folder first. The temporary stream closes
    // at the end of its statement, so the text is on disk before the program starts.
    std::string File(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return name;
    }
    // Each run keeps its drives and its store in the test's folder.
    tool_test::Outcome Run(const std::vector<std::string>& args) {
        // The assignment stands directly before the program, so the shell sets the drive root for
        // that one command and leaves the test process's environment alone.
        std::string command = "cd " + tool_test::Quoted(folder_.string()) + " && QEL_DRIVE_ROOT=" +
                              tool_test::Quoted((folder_ / "drives").string()) + " " + tool_test::Quoted(QELPROPS_PATH) +
                              " --model TESSA3.DAT --store store.db";
        for (const std::string& arg : args) command += " " + tool_test::Quoted(arg);
        return tool_test::RunShell(command, folder_ / "stderr.txt");
    }
    static bool Has(const tool_test::Outcome& outcome, const std::string& text) {
        return outcome.out.find(text) != std::string::npos;
    }
    fs::path folder_;
};

TEST_F(QelpropsQueriesTest, CapabilitiesDecoded) {
    const auto run = Run({"--caps", "all"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    for (const char* line : {"DC_FIELDS            (1) 87811 (0x15703)", "DC_BINS              (6) 7: 15 256 257",
                             "DC_BINNAMES          (12) 7: \"自動\", \"ﾎｯﾊﾟ 1\"", "DC_COPIES            (18) 99",
                             "DC_ENUMRESOLUTIONS   (13) 3: 600x600 300x300 240x240"})
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.out;
    // Capability 22 is asked for by number, and -1 is how DeviceCapabilities reports a capability
    // that is unsupported or failed.
    EXPECT_TRUE(Has(Run({"--caps", "22"}), "(22) -1"));
}

TEST_F(QelpropsQueriesTest, ConversionAndPrintQuery) {
    // 671 is one byte short of the 672 needed, which gives error 122, insufficient buffer; the
    // reply still carries the full size. A conversion mode of 3 gives 87, invalid parameter.
    EXPECT_TRUE(Has(Run({"--convert", "default", "--size", "671"}), "FALSE, last error 122, size 672"));
    EXPECT_TRUE(Has(Run({"--convert", "3"}), "FALSE, last error 87"));
    // Field bit 0x100 marks dmCopies as set. The four-character message takes 4 x 2 bytes plus a
    // 2-byte terminator, which makes the 10 bytes reported.
    EXPECT_TRUE(Has(Run({"--query-print", "--set", "dmCopies=150", "--set", "dmFields=0x100"}),
                    "query      FALSE: \"部数不正\", needed 10 bytes"));
    // Four bytes hold one character and the terminator, so the text is cut to its first character
    // while the needed size stays 10.
    EXPECT_TRUE(Has(Run({"--query-print", "--set", "dmCopies=150", "--set", "dmFields=0x100", "--error-size", "4"}),
                    "query      FALSE: \"部\", needed 10 bytes"));
    EXPECT_TRUE(Has(Run({"--query-print"}), "query      TRUE"));
}

TEST_F(QelpropsQueriesTest, VersionDialogWithAndWithoutTheGraphicsLibrary) {
    // The ok closes the version dialog that the click opened, and the cancel then closes the
    // sheet; with one of them missing the script would end with the sheet still open.
    const std::string script = File("v.qps", "click 7118\npicture version\nok\ncancel\n");
    auto run = Run({"--sheet", "printer", "--script", script, "--png", "."});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(fs::exists(folder_ / "version.png"));
    EXPECT_TRUE(fs::exists(folder_ / "drives" / "c" / "WINNT" / "system32" / "SPOOL" / "DRIVERS" / "W32X86" / "2" /
                           "qelgr4.DLL"));
    run = Run({"--sheet", "printer", "--script", script, "--no-graphics-library"});
    EXPECT_EQ(run.status, 0) << run.err << run.out;
}

TEST_F(QelpropsQueriesTest, HalftoneSwitches) {
    // Two ok statements are needed here: the first ends the halftone dialog, the second applies
    // the sheet.
    auto run = Run({"--sheet", "printer", "--script",
                    File("h.qps", "click 7117\nsettext 201 \"5\"\nok\nok\n"), "--png", "."});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Has(run, "CurDevHTInfo")) << run.out;
    // With htui missing the click leaves no dialog to close, so a single ok ends the sheet.
    run = Run({"--sheet", "printer", "--script", File("m.qps", "htui missing\nclick 7117\nok\n")});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Has(run, "CurDevHTInfo")) << run.out;  // the defaults are stored at apply
    run = Run({"--sheet", "printer", "--script", File("w.qps", "htui sideways\n")});
    EXPECT_NE(run.status, 0);
}

}  // namespace

namespace {

// qelprint on a printer that holds mismatched documents asks the settings library first.
TEST(QelprintHoldMismatched, ACopiesMismatchIsHeldWithItsText) {
    const fs::path folder = fs::temp_directory_path() / ("qelprint-hold-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string base = "cd " + tool_test::Quoted(folder.string()) + " && " + tool_test::Quoted(QELPRINT_PATH) +
                             " --store store.db --script " +
                             tool_test::Quoted(std::string(QEL_SAMPLES_DIR) + "/sample_job.qps") + " --hold-mismatched";
    // Holding a document is not a failure: the exit status stays 0, and the held line in the
    // output is what tells the two runs apart.
    auto run = tool_test::RunShell(base + " --set dmCopies=150", folder / "stderr.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("held       部数不正"), std::string::npos) << run.out;
    run = tool_test::RunShell(base + " --set dmCopies=2", folder / "stderr.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("held"), std::string::npos) << run.out;
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this removal.
    fs::remove_all(folder);
}

}  // namespace
