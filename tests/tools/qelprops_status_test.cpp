// The property-sheet tool with a simulated printer behind the status manager: the
// reported configuration through the sheet, the printer-information dialog, its wait
// and its messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

// Feeds the program a text file that describes a simulated printer, then reads the printed log of
// status-manager calls, messages and stored data. File writes status files and scripts into the
// test's folder, and Run passes their names on after the model. In the dialog tests the script
// sets the order: retrieve sends the request, reply lets the delayed answer in, and ok or a key
// closes what is open. The event and upgrade tests need no script, as they call an entry point
// directly.
class QelpropsStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("qelprops-status-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", folder_ / "TESSA3.DAT");
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string File(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return name;
    }

    tool_test::Outcome Run(const std::vector<std::string>& args) {
        std::string command = "cd " + tool_test::Quoted(folder_.string()) + " && " + tool_test::Quoted(QELPROPS_PATH) +
                              " --model TESSA3.DAT";
        for (const std::string& arg : args) command += " " + tool_test::Quoted(arg);
        return tool_test::RunShell(command, folder_ / "stderr.txt");
    }

    static bool Has(const tool_test::Outcome& outcome, const std::string& text) {
        return outcome.out.find(text) != std::string::npos;
    }

    fs::path folder_;
};

// The reply = later line keeps the answer back until the script says reply, which leaves a moment
// in which the wait can be pictured or broken off.
constexpr const char* kLaterPrinter =
    "# hoppers 1 and 2, a duplex unit and 139264 KB, answering a refresh later\n"
    "SpoolerStatus = 8\n"
    "reply = later\n"
    "PrinterBinConfig = 1:2 2:3\n"
    "PrinterOptConfig = 1\n"
    "PrinterMemory = 139264\n";

TEST_F(QelpropsStatusTest, ADelayedReplyShowsTheWaitThenTheAppliedConfiguration) {
    const auto run = Run({"--status", File("later.txt", kLaterPrinter), "--script",
                          File("s.qps", "retrieve\npicture wait\nreply\nok\n"), "--png", "."});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(fs::exists(folder_ / "wait.png"));
    // The number 257 handed out here has to come back in the ResSetPrinterStatus line below; that
    // ties the answer to this request.
    EXPECT_TRUE(Has(run, "status     SetReqPrinterStatusMsgW 3 RefreshStatus keys 490 message 1242 -> 0 request=257"))
        << run.out;
    EXPECT_TRUE(Has(run, "status     ResSetPrinterStatus 3 request=257 -> 0 result=0")) << run.out;
    EXPECT_TRUE(Has(run, "MemoryKB")) << run.out;
    // The run of spaces matters: a message box line has them after the word, while the status line
    // above contains "message 1242" with a single space and must not match.
    EXPECT_FALSE(Has(run, "message    ")) << run.out;
}

TEST_F(QelpropsStatusTest, EscClosesTheDialogAndItsConnection) {
    const auto run = Run({"--status", File("later.txt", kLaterPrinter), "--script",
                          File("s.qps", "retrieve\nkey 9006 escape\nok\n")});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    // Both lines are searched as one string, so the connection must be closed directly after the
    // request, with no other output between them.
    EXPECT_TRUE(Has(run, "status     SetReqPrinterStatusMsgW 3 RefreshStatus keys 490 message 1242 -> 0 request=257\n"
                         "status     CloseManager 3 -> 0\n"))
        << run.out;
    EXPECT_FALSE(Has(run, "ResSetPrinterStatus")) << run.out;
}

TEST_F(QelpropsStatusTest, EachStatusWordGivesItsMessage) {
    const struct {
        const char* word;
        const char* text;
    } cases[] = {
        {"0x100", "ﾌﾟﾘﾝﾀが接続されていないか"},
        {"0x200", "現在接続されているﾌﾟﾘﾝﾀはｻﾎﾟｰﾄされていません。"},
        {"0x1000", "情報の取得に失敗しました。"},
    };
    // The same two file names are written anew on each pass, which works because opening an
    // ofstream truncates the old text. The trace names the status word when a check fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto run = Run({"--status",
                              File("s.txt", std::string("SpoolerStatus = 8\nreply = later\nPrinterStatus = 0 ") + c.word +
                                                "\n"),
                              "--script", File("s.qps", "retrieve\nreply\nanswer ok\nok\n")});
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        // The closing quote is left out of the searched text, so a case may give just the start of
        // its message, as the first one does.
        EXPECT_TRUE(Has(run, std::string("message    \"Tessaline A3\": \"") + c.text)) << run.out;
    }
}

TEST_F(QelpropsStatusTest, TheInitializeEventStoresTheReportedConfiguration) {
    const auto run = Run({"--status", File("s.txt", "SpoolerStatus = 8\nCompulsivePolling = 1\nPrinterMemory = 139264\n"),
                          "--event", "initialize"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Has(run, "entry      DrvPrinterEvent (event 3)\nresult     TRUE\n")) << run.out;
    // 0x22000 is 139264, the PrinterMemory value given in the status file, now stored as the
    // reported memory.
    EXPECT_TRUE(Has(run, "data       Memory = dword:0x22000\n")) << run.out;
    EXPECT_TRUE(Has(run, "context    client at the end\n")) << run.out;
}

TEST_F(QelpropsStatusTest, TheCacheRefreshEventSwitchesContextAndBack) {
    const auto run = Run({"--event", "cache-refresh"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    // The token that RevertToPrinterSelf returned, 20736, must be the one given back to
    // ImpersonatePrinterClient; otherwise the thread would not return to the client's context.
    EXPECT_TRUE(Has(run, "context    RevertToPrinterSelf -> 20736\ncontext    ImpersonatePrinterClient 20736 -> 1\n"
                         "context    client at the end\n"))
        << run.out;
}

TEST_F(QelpropsStatusTest, TheUpgradeAndAWrongEvent) {
    const auto run = Run({"--upgrade"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(Has(run, "entry      DrvUpgradePrinter (level 1)\nresult     TRUE\n")) << run.out;
    // An unknown event name must fail with the accepted forms listed, not run as some default
    // event.
    const auto wrong = Run({"--event", "refresh"});
    EXPECT_NE(wrong.status, 0);
    EXPECT_NE(wrong.err.find("--event refresh: initialize, cache-refresh or a number"), std::string::npos) << wrong.err;
}

TEST_F(QelpropsStatusTest, AWrongStatusFileIsReportedWithItsLine) {
    const auto run = Run({"--status", File("bad.txt", "SpoolerStatus = 8\nPrinterColour = 1\n")});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("bad.txt:2: unknown key PrinterColour"), std::string::npos) << run.err;
}

}  // namespace
