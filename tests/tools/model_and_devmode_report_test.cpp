// What qelprint and qelmodel tell a user about the files and settings they were given: a
// file that holds no printer model, and the device-mode values the driver uses instead
// of those the job asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/test_folder.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Outcome;

class ToolReports : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return (folder_ / name).string();
    }
    Outcome Run(const std::string& tool, const std::vector<std::string>& args) {
        return tool_test::RunIn(folder_.path(), tool, args);
    }
    std::vector<std::string> Names() const { return tool_test::NamesIn(folder_.path()); }

    qel_test::TestFolder folder_{"qel-tool-reports"};
};

std::string Qelmodel() { return (fs::path(QELPRINT_PATH).parent_path() / "qelmodel").string(); }

TEST_F(ToolReports, RandomBytesHoldNoPrinterModel) {
    std::mt19937 random(12);
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    const std::string model = Write("RANDOM.DAT", bytes);
    const std::string message = "the model description " + model + " holds no printer model (no resolution, no paper)\n";

    const Outcome shown = Run(Qelmodel(), {model});
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.err, "qelmodel: " + message);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(Names(), std::vector<std::string>{"RANDOM.DAT"});  // no cache written

    const Outcome printed = Run(QELPRINT_PATH, {"--model", model, "--out", "job.vtrx"});
    EXPECT_EQ(printed.status, 1);
    EXPECT_NE(printed.err.find("qelprint: " + message), std::string::npos) << printed.err;
    EXPECT_EQ(Names(), std::vector<std::string>{"RANDOM.DAT"});

    // A file the driver refuses is named with the driver's error too (the application
    // hands in a device mode of its own, a bare public part, so that the driver meets
    // the model; without one qelprint stops at the defaults it cannot build).
    const std::string empty = Write("EMPTY.DAT", "");
    const std::string none = Write("none.qps", "");
    std::string record(220, '\0');
    record.replace(64, 6, std::string("\x01\x04\x00\x04\xDC\x00", 6));  // versions, dmSize 220
    const std::string devmode = Write("app.dm", record);
    const Outcome refused = Run(QELPRINT_PATH, {"--model", empty, "--devmode", devmode, "--script", none});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("DrvEnablePDEV failed, last error 1006 (ERROR_FILE_INVALID) (model description " + empty +
                               ")\n"),
              std::string::npos)
        << refused.err;
}

TEST_F(ToolReports, TheSummaryListsTheValuesTheDriverUsesInsteadOfTheAskedOnes) {
    const std::string script = Write("job.qps",
                                     "set dmOrientation 2\n"
                                     "page\nendpage\n"
                                     "set dmCopies 0\n"
                                     "set Zoom 150\n"
                                     "page\nendpage\n");
    const Outcome outcome = Run(QELPRINT_PATH, {"--script", script, "--set", "dmCopies=-5", "--set",
                                                "PagesPerSheet=1000", "--set", "dmPaperSize=500"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("devmode    the driver uses other values than the job asked (asked -> used)\n"
                               "  dmCopies -5 -> 1\n"
                               "  PagesPerSheet 1000 -> 1\n"
                               "  dmPaperSize 500 -> 9\n"
                               "  line 4: dmCopies 0 -> 1\n"
                               "port       "),
              std::string::npos)
        << outcome.out;
    // Values the driver takes as they are are not listed.
    EXPECT_EQ(outcome.out.find("dmOrientation"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Zoom"), std::string::npos) << outcome.out;

    const Outcome sample = Run(QELPRINT_PATH, {});
    ASSERT_EQ(sample.status, 0) << sample.err;
    EXPECT_EQ(sample.out.find("the driver uses other values"), std::string::npos) << sample.out;
}

}  // namespace
