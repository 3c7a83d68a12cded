// The engine cuts every clip it hands the driver to the surface: a clip reaching past the
// page gives the same stream as one that ends at the page's edge, also on a turned
// four-up sheet, and a figure whose clip lies off the page is not drawn at all.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Quoted;
using tool_test::ReadAll;

class ClipToSurface : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("qel-clip-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The stream of a one-page job that draws `body`, with the job's settings.
    std::string Stream(const std::string& name, const std::string& body, const std::vector<std::string>& settings) {
        const fs::path script = folder_ / (name + ".qps");
        std::ofstream(script) << "page\n" << body << "\nendpage\n";
        const fs::path out = folder_ / (name + ".vtrx");
        std::string command = Quoted(QELPRINT_PATH) + " --script " + Quoted(script.string()) + " --out " +
                              Quoted(out.string());
        for (const std::string& setting : settings) command += " --set " + Quoted(setting);
        command += " >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
        return ReadAll(out);
    }

    fs::path folder_;
};

const char kFigure[] =
    "brush solid 0x000000\n"
    "move 300 300\nline 90000 300 90000 90000 300 90000\nclose\nfill\n";

TEST_F(ClipToSurface, ClipsPastThePageAreCutToIt) {
    struct Case {
        const char* what;
        std::vector<std::string> settings;
    };
    const std::vector<Case> cases = {
        {"one page a sheet", {}},
        {"four pages a sheet, turned", {"PagesPerSheet=4", "dmOrientation=2"}},
        {"two pages a sheet", {"PagesPerSheet=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both clips reach past every edge of the page, by different amounts.
        const std::string near = Stream("near", std::string("clip rect -1 -1 60001 60001\n") + kFigure, c.settings);
        const std::string far =
            Stream("far", std::string("clip rect -30000 -30000 90000 90000\n") + kFigure, c.settings);
        ASSERT_FALSE(near.empty());
        EXPECT_EQ(near, far);
        // The same for a clip of several rectangles.
        const std::string rectsNear =
            Stream("rects-near", std::string("clip rects -1 -1 200 60001 400 -1 60001 60001\n") + kFigure, c.settings);
        const std::string rectsFar = Stream(
            "rects-far", std::string("clip rects -9000 -9000 200 90000 400 -9000 90000 90000\n") + kFigure, c.settings);
        EXPECT_EQ(rectsNear, rectsFar);
        // A clip wholly off the page keeps the figure off it: no driver call at all.
        const std::string off = Stream("off", std::string("clip rect -9000 -9000 -10 -10\n") + kFigure, c.settings);
        const std::string blank = Stream("blank", "", c.settings);
        EXPECT_EQ(off, blank);
    }
}

}  // namespace
