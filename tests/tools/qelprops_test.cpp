// The property-sheet tool as a user runs it: the operator panel page's runs through the
// sheet, the entry points, pictures, and scripts with mistakes, each through the real
// program and its default settings library.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Outcome;
using tool_test::Quoted;
using tool_test::ReadAll;

// Plays scripts through the document and printer sheets, and calls the entry points without a
// script, checking the exit status and the printed report. The fixture gives the running test its
// own folder; Script writes a file there and returns its name for Run, which starts the program in
// that folder. Statements act in order on whatever is open, so an answer must come after the step
// that raises its message. For the state of single controls, the paper page tests put dump in the
// script and read it back through DumpLine, by the script line the dump stood on.
class QelpropsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("qelprops-test-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // A model of the test's own: the library writes its cache file beside it.
        fs::copy_file(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", folder_ / "TESSA3.DAT");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs qelprops in the test folder with the test's model and the arguments.
    Outcome Run(const std::vector<std::string>& args) {
        const fs::path errFile = folder_ / "stderr.txt";
        std::string command = "cd " + Quoted(folder_.string()) + " && " + Quoted(QELPROPS_PATH) + " --model TESSA3.DAT";
        for (const std::string& arg : args) command += " " + Quoted(arg);
        return tool_test::RunShell(command, errFile);
    }

    // The result is a name without a folder, which fits the command's working directory and also
    // keeps the expected error texts short, as in "bad.qps:2:".
    std::string Script(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return name;
    }

    static bool Has(const Outcome& outcome, const std::string& text) {
        return outcome.out.find(text) != std::string::npos;
    }

    fs::path folder_;
};

TEST_F(QelpropsTest, OwnTextTypedAndOk) {
    const Outcome run = Run({"--script", Script("hello.qps", "page 7011\nclick 7753\ntype 7755 \"HELLO\"\npicture hello\nok\n"),
                             "--png", "."});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run, "result     1 (IDOK)")) << run.out;
    EXPECT_TRUE(Has(run, "PanelText          \"HELLO\" (was \"\")")) << run.out;
    EXPECT_TRUE(Has(run, "+PanelShowsText")) << run.out;
    // file_size throws when the picture is missing, so this one check covers both a missing and an
    // empty file.
    EXPECT_TRUE(fs::file_size(folder_ / "hello.png") > 0);
    // The script names just the hello picture; with --png the program also saves the page under
    // its own id.
    EXPECT_TRUE(fs::exists(folder_ / "page-7011.png"));
}

TEST_F(QelpropsTest, OwnTextTypedAndCancel) {
    const Outcome run = Run({"--script", Script("cancel.qps", "page 7011\nclick 7753\ntype 7755 \"HELLO\"\ncancel\n")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run, "result     2 (IDCANCEL)")) << run.out;
    // Typing changed the page, but Cancel must leave the caller's device mode as it was.
    EXPECT_TRUE(Has(run, "device mode not written")) << run.out;
}

TEST_F(QelpropsTest, SeventeenCharactersKeepTheSheetOpen) {
    // The text has 17 characters against a limit of 16. The first ok therefore raises a message
    // instead of closing the sheet; answer ok dismisses it, dump shows the sheet still open, and
    // cancel is needed to end the run.
    const Outcome run = Run({"--script", Script("long.qps", "page 7011\nclick 7753\ntype 7755 \"ABCDEFGHIJKLMNOPQ\"\nok\n"
                                                            "answer ok\ndump\ncancel\n")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run, "beep       0x30")) << run.out;
    EXPECT_TRUE(Has(run, "\"Tessaline A3\": \"操作ﾊﾟﾈﾙは16文字まで表示可能です。\" -> 1")) << run.out;
    // The selection 0-17 spans the whole text: after the message the focus is back in the field
    // with everything selected, ready to be typed over.
    EXPECT_TRUE(Has(run, "7755 Edit 'ABCDEFGHIJKLMNOPQ' enabled visible focus sel 0-17")) << run.out;
    EXPECT_TRUE(Has(run, "result     2 (IDCANCEL)")) << run.out;
}

TEST_F(QelpropsTest, ALogonNameThePanelCannotShowGivesItsMessageFirst) {
    // The answer stands before ok because opening the page already raises the message. The user
    // name comes from --user, so the result does not depend on who runs the test.
    const Outcome run = Run({"--user", "田中", "--script", Script("kanji.qps", "page 7011\nanswer ok\nok\n")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run, "操作ﾊﾟﾈﾙに表示できない文字がﾕｰｻﾞ名に含まれています。\n操作ﾊﾟﾈﾙ表示には［なし］が設定されます。"))
        << run.out;
    // The minus sign marks a flag that was taken away: the user name is no longer shown on the
    // panel.
    EXPECT_TRUE(Has(run, "-PanelShowsUserName")) << run.out;
}

TEST_F(QelpropsTest, WithoutPermissionEveryControlIsDisabled) {
    const Outcome run = Run({"--fmode", "prompt,copy,nopermission", "--script",
                             Script("ro.qps", "page 7011\ndump\npicture readonly\ncancel\n")});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* id : {"7750", "7751", "7752", "7753", "7754", "7755", "7119"}) {
        // The leading newline and trailing space pin the id to the start of a dump line, so the
        // same digits elsewhere in the output do not match.
        const size_t line = run.out.find(std::string("\n") + id + " ");
        // This has to be an ASSERT: with npos, line + 1 would wrap to 0 and the next step would
        // cut out the wrong text.
        ASSERT_NE(line, std::string::npos) << id;
        const std::string text = run.out.substr(line + 1, run.out.find('\n', line + 1) - line - 1);
        EXPECT_NE(text.find("disabled"), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::exists(folder_ / "readonly.png"));
}

TEST_F(QelpropsTest, TheNoWindowCallMakesNoWindow) {
    const Outcome run = Run({"--entry", "nowindow"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The newline right after the 1 tells this plain return value from the sheet's "1 (IDOK)".
    EXPECT_TRUE(Has(run, "result     1\n")) << run.out;
    EXPECT_TRUE(Has(run, "windows    0 made")) << run.out;
}

TEST_F(QelpropsTest, TheFirstSessionAddsTheFormsOnceAndTheSecondNothing) {
    // Both runs name the same store file, so what the first process saved is there for the second.
    // That is what is tested: the recorded AddForms value keeps the forms from being added again.
    const Outcome first = Run({"--store", "store.db", "--entry", "nowindow"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(Has(first, "form       A3->A4 added")) << first.out;
    EXPECT_TRUE(Has(first, "AddForms = dword:0x2")) << first.out;
    const Outcome second = Run({"--store", "store.db", "--entry", "nowindow"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(Has(second, "forms      none added")) << second.out;
}

// The printer sheet opens with its two pages; closed by the tool with Cancel it reports 0.
TEST_F(QelpropsTest, ThePrinterSheetOpensAndIsCancelled) {
    const Outcome run = Run({"--sheet", "printer"});
    // Status 1 is expected, as for a script that ends with a sheet open: the program had to close
    // the sheet itself. The 0 below is the entry point's own result, not the exit status.
    ASSERT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Has(run, "entry      PrinterProperties\nresult     0\n")) << run.out;
    EXPECT_FALSE(Has(run, "windows    0 made")) << run.out;
}

TEST_F(QelpropsTest, ScriptMistakesNameTheFileAndLine) {
    struct Case {
        const char* text;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"click 7753\nbogus 1\n", 2, "bad.qps:2: unknown statement 'bogus'"},
        {"type 7755 HELLO\n", 2, "bad.qps:1: the text is written in double quotes"},
        {"click 9999\nok\n", 2, "bad.qps:1: click 9999: "},
        {"apply\n", 2, "bad.qps:1: apply: the sheet has no Apply button"},
        {"", 1, "the script ended with a sheet open; it was closed with Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome run = Run({"--script", Script("bad.qps", c.text)});
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace

namespace {

// One control's line of a dump, from the dump that follows the given script line.
std::string DumpLine(const std::string& out, int scriptLine, const std::string& id) {
    const size_t dump = out.find("controls (line " + std::to_string(scriptLine) + ")");
    if (dump == std::string::npos) return {};
    const size_t line = out.find("\n" + id + " ", dump);
    if (line == std::string::npos) return {};
    return out.substr(line + 1, out.find('\n', line + 1) - line - 1);
}

TEST_F(QelpropsTest, ThePaperPageOfTheSamplePrinter) {
    const Outcome run = Run({"--png", ".", "--script",
                             Script("paper.qps", "dump\n"
                                                 "choose 7371 \"A3->A4\"\n"
                                                 "dump\n"
                                                 "choose 7371 \"LP->A4\"\n"
                                                 "answer ok\n"
                                                 "settext 7314 \"99\"\n"
                                                 "spin 7315 up\n"
                                                 "dump\n"
                                                 "ok\n")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder_ / "page-7003.png"));
    EXPECT_EQ(DumpLine(run.out, 1, "7371"), "7371 ComboBox 'A4' enabled visible choice 15 of 105");
    // Choosing "A3->A4" must leave these eight controls disabled. An empty DumpLine result also
    // fails here, since find then gives npos.
    for (const char* id : {"7372", "7373", "7374", "7375", "7376", "7377", "7378", "7379"})
        EXPECT_NE(DumpLine(run.out, 3, id).find(" disabled "), std::string::npos) << id;
    EXPECT_EQ(DumpLine(run.out, 3, "7378"), "7378 Edit '69' disabled visible sel 0-0 limit 3");
    EXPECT_NE(DumpLine(run.out, 8, "7308").find(" disabled "), std::string::npos);
    // The field held 99 and one step up gave 1, so the spin wraps from its top value to its
    // bottom. The 14 characters compared end just after the closing quote and a space, which
    // leaves the state and selection out of the check.
    EXPECT_EQ(DumpLine(run.out, 8, "7314").substr(0, 14), "7314 Edit '1' ");
    EXPECT_TRUE(Has(run, "\"Tessaline A3\": \"この用紙ｻｲｽﾞでは横向きで印刷します。\" -> 1")) << run.out;
    // Orientation 2 is landscape. Picking the "LP->A4" form switched it, as the message answered
    // in the script announces.
    EXPECT_TRUE(Has(run, "dmOrientation      2 (was 1)")) << run.out;
    EXPECT_TRUE(Has(run, "dmFormName         \"LP->A4\" (was \"A4\")")) << run.out;
}

TEST_F(QelpropsTest, SpinTakesADirectionAndACount) {
    // Starting from 1, four steps up give 5 and one step down, with the count left out, gives 4.
    const Outcome run = Run({"--script", Script("spin.qps", "spin 7315 up 4\nspin 7315 down\ndump\nok\n")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DumpLine(run.out, 3, "7314").substr(0, 14), "7314 Edit '4' ");
    const Outcome wrong = Run({"--script", Script("wrong.qps", "spin 7315 sideways\n")});
    // A direction other than up or down is a script mistake, so it ends with status 2 and the
    // statement's usage.
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("spin ID up|down [N]"), std::string::npos) << wrong.err;
}

TEST_F(QelpropsTest, ThePaperPageGuidesFromWhatThePrinterReports) {
    const Outcome run = Run({"--png", ".", "--status",
                             Script("status.txt", "SpoolerStatus = 8\nPrinterBinConfig = 1:2:9:100 2:3:8:25\n"),
                             "--script", Script("guide.qps", "dump\npicture guided\ncancel\n")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The dump is the first statement and nothing was retrieved before it, so the guidance must
    // already be on the page when the sheet opens.
    EXPECT_EQ(DumpLine(run.out, 1, "7304"), "7304 Static '情報 :' enabled visible");
    EXPECT_EQ(DumpLine(run.out, 1, "7305"), "7305 Static '印刷できます' enabled visible");
    EXPECT_TRUE(fs::exists(folder_ / "guided.png"));
}

}  // namespace
