// qelprops --display-fonts: the file of the display's fonts is read before the sheet
// opens, and a malformed one stops the run with its line named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

// Drives the real program through the shell and judges it by exit status, standard output and
// error text. SetUp gives the running test a scratch folder with its own copy of the sample model;
// Run then writes the font text there beside a script that just cancels the sheet, so a good font
// file leads to a quick, successful end. TearDown deletes the folder.
class QelpropsDisplayFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("qelprops-fonts-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // copy_file throws when its target exists, so a folder left by an earlier process with the
        // same id has to go first.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", folder_ / "TESSA3.DAT");
    }
    void TearDown() override { fs::remove_all(folder_); }
    tool_test::Outcome Run(const std::string& fonts) {
        std::ofstream(folder_ / "fonts.txt", std::ios::binary) << fonts;
        std::ofstream(folder_ / "cancel.qps", std::ios::binary) << "cancel\n";
        const std::string command = "cd " + tool_test::Quoted(folder_.string()) + " && " +
                                    tool_test::Quoted(QELPROPS_PATH) +
                                    " --model TESSA3.DAT --script cancel.qps --display-fonts fonts.txt";
        return tool_test::RunShell(command, folder_ / "stderr.txt");
    }
    fs::path folder_;
};

TEST_F(QelpropsDisplayFontsTest, AWellFormedFileIsTakenAndNamed) {
    const tool_test::Outcome run = Run("# the display's fonts\nＭＳ 明朝\tＭＳ 明朝\ttruetype\tfixed\t128\n"
                                       "OCR-B\tOCR-B\ttruetype\tfixed\t255\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("fonts      fonts.txt"), std::string::npos) << run.out;
}

TEST_F(QelpropsDisplayFontsTest, AMalformedLineStopsTheRun) {
    const tool_test::Outcome run = Run("ＭＳ 明朝\tＭＳ 明朝\ttruetype\tfixed\t128\nArial\tArial\ttruetype\twide\t0\n");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("--display-fonts fonts.txt:2: pitch is fixed or variable"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("result"), std::string::npos) << run.out;
}

}  // namespace
