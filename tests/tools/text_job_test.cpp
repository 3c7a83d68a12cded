// Text jobs end to end: the text page scripts played through qelprint, at both
// resolutions and on a sheet of two pages with a turned page, decode with vtrxdump to
// the commands of every text, with no byte left undecoded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tool_test::Quoted;

class TextJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qel-text-job-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // qelprint on a sample script with extra options, then vtrxdump of its stream.
    std::string Dump(const std::string& script, const std::vector<std::string>& options) {
        const fs::path out = folder_ / "job.vtrx";
        std::string command = Quoted(QELPRINT_PATH) + " --script " +
                              Quoted(std::string(QEL_SAMPLES_DIR) + "/" + script + ".qps");
        for (const std::string& o : options) command += " " + Quoted(o);
        command += " --out " + Quoted(out.string()) + " >/dev/null";
        const tool_test::Outcome printed = tool_test::RunShell(command, folder_ / "print.err");
        EXPECT_EQ(printed.status, 0) << printed.err;
        const tool_test::Outcome dumped =
            tool_test::RunShell(Quoted(VTRXDUMP_PATH) + " " + Quoted(out.string()), folder_ / "dump.err");
        EXPECT_EQ(dumped.status, 0) << dumped.err;
        return dumped.out;
    }

    fs::path folder_;
};

TEST_F(TextJobTest, EveryTextOfTheScriptsReadsBackFromTheStream) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> options;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"600 dpi", "text", {},
         {"text=\"日本語の文字、ゴシック体。\"", "text=\"明朝の太字：ＡＢＣ１２３\"",
          "text=\"Courier at the printer's own pitch\"", "text=\"Helv, proportional: Wavy lines\"",
          "text=\"縦書きの日本語ー\"", "text=\"ＭＳ ゴシックは印刷機のゴシックで\"", "CB db-font         id=0x2510",
          "C7 escapement      angle=90", "BD text-shade      shade=47"}},
        {"300 dpi", "text", {"--set", "dmPrintQuality=300"},
         {"text=\"日本語の文字、ゴシック体。\"", "text=\"ＭＳ 明朝は印刷機の明朝で\"", "C5 db-size1        size=200", "B8 move            x=600 y=620"}},
        // Below 100 % every character is placed on its own.
        {"two pages a sheet, the second turned", "text_nup", {},
         {"text=\"一\"", "text=\"横\"", "text=\"P\"", "C7 escapement      angle=90"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dump = Dump(c.script, c.options);
        EXPECT_EQ(dump.find("undecodable"), std::string::npos) << dump;
        for (const std::string& text : c.texts) EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    }
}

}  // namespace
