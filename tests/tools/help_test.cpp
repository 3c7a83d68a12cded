// -h and --help on every tool print the usage to standard output and exit 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/tools/tool_run.h"

namespace {

using tool_test::Quoted;

TEST(ToolHelp, EveryToolPrintsItsUsageAndSucceeds) {
    // qelmodel is expected beside qelprint: /b/qelprint gives /b/qelmodel. The path needs a slash,
    // or all of it stays as the prefix.
    const std::string qelmodel = (std::string(QELPRINT_PATH).substr(0, std::string(QELPRINT_PATH).rfind('/')) +
                                  "/qelmodel");
    for (const std::string& tool : {std::string(QELPRINT_PATH), std::string(VTRXDUMP_PATH), qelmodel}) {
        for (const char* flag : {"-h", "--help"}) {
            SCOPED_TRACE(tool + " " + flag);
            // Standard error is discarded, so a usage text sent there leaves `out` empty and fails
            // the prefix check.
            std::FILE* pipe = popen((Quoted(tool) + " " + flag + " 2>/dev/null").c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            std::string out;
            char buffer[4096];
            // Reads to the end before pclose, so the tool never writes to a closed pipe.
            for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
            const int raw = pclose(pipe);
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
            // rfind from position 0 matches only at the very start.
            EXPECT_EQ(out.rfind("usage: ", 0), 0u) << out;
        }
    }
}

}  // namespace
