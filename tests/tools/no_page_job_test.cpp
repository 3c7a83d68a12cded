// A document ended before its first page sends nothing: no trailer without a job header.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

// Runs qelprint through the shell on a script holding only a comment line, and expects exit status
// 0 and an output file that exists but has no bytes.
TEST(NoPageJob, SendsNothing) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("qel-no-page-" + std::to_string(getpid()));
    // Process ids recur, and a failed ASSERT below returns before the final clean-up, so an old
    // folder may still be here.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "empty.qps") << "# a document without a page\n";
    const fs::path out = folder / "job.vtrx";
    const std::string command = tool_test::Quoted(QELPRINT_PATH) + " --script " +
                                tool_test::Quoted((folder / "empty.qps").string()) + " --out " +
                                tool_test::Quoted(out.string()) + " >/dev/null 2>&1";
    const int raw = std::system(command.c_str());
    // system() gives a wait status, not the exit code: exit 1 arrives as 256.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(tool_test::ReadAll(out), "") << "no job header, no trailer, no PJL end of job";
    fs::remove_all(folder);
}

}  // namespace
