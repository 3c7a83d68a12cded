// The table dialogs through the tools: qelprops edits the TrueType table on the printer
// sheet and reports the value written, qelprint prints with it; and the dialogs opened
// by the script statement, with their pictures and dumps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Outcome;
using tool_test::Quoted;

// Drives qelprops and qelprint through the shell and judges them by exit status, printed text and
// picture files. Each test gets a new folder holding a copy of TESSA3.DAT; Props writes a dialog
// script there and runs qelprops from inside it, and PrintText prints a sample script and returns
// the stream as vtrxdump shows it. The two tools meet only through values: the graphics test reads
// what qelprops reports and hands the same values to qelprint as options. TearDown removes the
// folder with all that the runs left in it.
class TableDialogJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folder.
        folder_ = fs::temp_directory_path() /
                  ("qel-table-dialog-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An ended process with the same id may have left its folder behind.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", folder_ / "TESSA3.DAT");
    }
    void TearDown() override { fs::remove_all(folder_); }

    Outcome Props(const std::string& script, const std::vector<std::string>& args) {
        // The temporary stream is closed at the end of this statement, so the script is on disk
        // before the command starts.
        std::ofstream(folder_ / "run.qps", std::ios::binary) << script;
        // Running from folder_ lets relative names work: the model, the script and a "--png ." all
        // resolve to the test's folder.
        std::string command = "cd " + Quoted(folder_.string()) + " && " + Quoted(QELPROPS_PATH) +
                              " --model TESSA3.DAT --script run.qps";
        for (const std::string& arg : args) command += " " + Quoted(arg);
        return tool_test::RunShell(command, folder_ / "props.err");
    }

    // The decoded stream of the sample text script printed with the options.
    std::string PrintText(const std::vector<std::string>& options) {
        const fs::path out = folder_ / "text.vtrx";
        std::string command = Quoted(QELPRINT_PATH) + " --script " + Quoted(std::string(QEL_SAMPLES_DIR) + "/text.qps");
        for (const std::string& o : options) command += " " + Quoted(o);
        command += " --out " + Quoted(out.string()) + " >/dev/null";
        const Outcome printed = tool_test::RunShell(command, folder_ / "print.err");
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a string.
        EXPECT_EQ(printed.status, 0) << printed.err;
        return tool_test::RunShell(Quoted(VTRXDUMP_PATH) + " " + Quoted(out.string()), folder_ / "dump.err").out;
    }

    // A plain substring search, so an expected text that ends in a newline also pins the end of
    // its line.
    static bool Has(const Outcome& run, const std::string& text) { return run.out.find(text) != std::string::npos; }

    fs::path folder_;
};

TEST_F(TableDialogJobTest, EveryFaceToGraphicsIsOneEmptyPairAndPrintsNoPrinterFont) {
    // Page 7000: the table of its own, its dialog, every line to graphics, OK, OK.
    std::string script = "click 7105\nclick 7106\n";
    for (int line = 0; line < 8; ++line) script += "choose 9202 " + std::to_string(line) + "\nchoose 9205 0\n";
    script += "dump\nok\nok\n";
    const Outcome run = Props(script, {"--sheet", "printer", "--png", "."});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run, "data       TTSubstTable = binary:00000000 (4 bytes)")) << run.out;
    EXPECT_TRUE(Has(run, "data       TTNear = dword:0x0")) << run.out;
    EXPECT_TRUE(fs::exists(folder_ / "dialog-9001.png"));

    // The run without options shows that the text does reach the stream as characters; without
    // this the later check for its absence would prove nothing.
    const std::string substituted = PrintText({});
    ASSERT_NE(substituted.find("text=\"ＭＳ ゴシックは印刷機のゴシックで\""), std::string::npos) << substituted;
    const std::string graphics = PrintText({"--data", "TTNear=dword:0", "--data", "TTSubstTable=binary:00000000"});
    EXPECT_EQ(graphics.find("text=\"ＭＳ ゴシックは印刷機のゴシックで\""), std::string::npos) << graphics;
    // The closing quote is left off, so this matches every text that begins this way.
    EXPECT_EQ(graphics.find("text=\"ＭＳ 明朝"), std::string::npos) << graphics;
    EXPECT_EQ(graphics.find("undecodable"), std::string::npos);
}

// Each expected text may stand anywhere in the output and in any order. Long values are compared
// by a piece and their byte count.
TEST_F(TableDialogJobTest, OpenDialogStatement) {
    const struct {
        const char* what;
        std::string script;
        std::vector<std::string> expected;
    } cases[] = {
        {"the brand table, which no button opens: Cancel writes nothing", "open-dialog 9002\npicture brand\ncancel\ncancel\n",
         {"picture    ./brand.png", "THSubstTable = binary:540048002000", "FF0000 (104 bytes)\n"}},
        {"the output papers as a view: Enter writes nothing", "open-dialog 9003 read-only\nkey 9402 enter\ncancel\n",
         {"picture    ./dialog-9003.png", "4C0050002D003E00410034000000410034000000 (372 bytes)\n"}},
        {"a dump of the dialog with its items' data", "open-dialog 9001\ndump\ncancel\ncancel\n",
         {"9202 ListBox", "9205 ComboBox", "  item 0 'ｸﾞﾗﾌｨｯｸｽとして印刷' data 2100\n", "  item 5 'OCR-B' data 2101\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Props(c.script, {"--sheet", "printer", "--png", "."});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& text : c.expected) EXPECT_TRUE(Has(run, text)) << text << "\n" << run.out;
    }
}

TEST_F(TableDialogJobTest, ThePaperPagesTableButtonShowsTheOutputPapersAsAView) {
    // The document sheet opens on the paper page; 7376 shows 9003 read-only, Enter closes it.
    const Outcome run = Props("click 7376\ndump\nkey 9402 enter\ncancel\n", {"--png", "."});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string text : {"picture    ./dialog-9003.png", "1 Button 'OK' disabled hidden",
                                   "2 Button '閉じる' enabled visible", "  item 2 'Tabloid\tA4' data 7\n"})
        EXPECT_TRUE(Has(run, text)) << text << "\n" << run.out;
    // The value library start wrote, unchanged by the view.
    EXPECT_TRUE(Has(run, "4C0050002D003E00410034000000410034000000 (372 bytes)\n")) << run.out;
}

TEST_F(TableDialogJobTest, OpenDialogMistakes) {
    const struct {
        std::string script;
        std::string message;
    } cases[] = {
        {"open-dialog 9004\n", "run.qps:1: the table dialogs are 9001, 9002 and 9003"},
        {"open-dialog 9001 view\n", "run.qps:1: write read-only or nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const Outcome run = Props(c.script, {"--sheet", "printer"});
        // A run ended by a signal also gives a non-zero status (-1), so it is the message below
        // that shows the statement was refused.
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
