// vtrxdump on streams cut short, on its standard input, and its picture resolution limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/test_folder.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Outcome;
using tool_test::Quoted;
using tool_test::ReadAll;

class VtrxdumpStreams : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return (folder_ / name).string();
    }
    // Runs vtrxdump with the arguments; `after` is added to the shell command.
    Outcome Run(const std::vector<std::string>& args, const std::string& after = "") {
        return tool_test::RunIn(folder_.path(), VTRXDUMP_PATH, args, after);
    }

    qel_test::TestFolder folder_{"qel-vtrxdump-streams"};
};

// A whole job of the sample printer, as the golden streams hold it.
std::string GoldenJob() { return ReadAll(std::string(QEL_GOLDEN_DIR) + "/sample_job-600.vtrx"); }

TEST_F(VtrxdumpStreams, AStreamCutBeforeItsJobsEndHasItsOwnStatus) {
    const std::string job = GoldenJob();
    ASSERT_FALSE(job.empty());
    // The driver's trailer ends two PJL jobs: ESC "%-12345X@PJL EOJ" ... and the named
    // one's ESC "%-12345X@PJL EOJ NAME=" ... "@PJL ENTER LANGUAGE=DEFAULT" CR LF.
    const size_t lastEnd = job.rfind("\x1b%-12345X@PJL EOJ NAME=");
    const size_t firstEnd = job.rfind("\x1b%-12345X@PJL EOJ\r\n");
    ASSERT_NE(lastEnd, std::string::npos);
    ASSERT_NE(firstEnd, std::string::npos);
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"the whole job", job, 0, ""},
        {"without the named job's end", job.substr(0, lastEnd), 5,
         "vtrxdump: the stream ends before the end of its job (2 @PJL JOB, 1 @PJL EOJ)\n"},
        {"without the trailer", job.substr(0, firstEnd), 5,
         "vtrxdump: the stream ends before the end of its job (2 @PJL JOB, 0 @PJL EOJ)\n"},
        {"cut inside a command: both told, the cut wins", job.substr(0, firstEnd + 12), 5,
         "vtrxdump: 3 undecodable bytes, the first at offset 0x" + [&] {
             char hex[32];
             std::snprintf(hex, sizeof hex, "%zx", firstEnd + 9);
             return std::string(hex);
         }() + "\nvtrxdump: the stream ends before the end of its job (2 @PJL JOB, 0 @PJL EOJ)\n"},
        // A stream of the VTRX commands alone opens no PJL job: nothing to end.
        {"no PJL job", "\x1cZ\r\x0c", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Run({Write("job.vtrx", c.bytes)}, " >/dev/null");
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
    }
    const Outcome summary = Run({"--summary", Write("job.vtrx", job.substr(0, lastEnd))});
    EXPECT_NE(summary.out.find("  PJL jobs              2 opened, 1 ended (the stream ends before its job does)\n"),
              std::string::npos)
        << summary.out;
    EXPECT_NE(Run({"--help"}).out.find("  5 the stream opens a PJL job (@PJL JOB) and ends before its end (@PJL EOJ)\n"),
              std::string::npos);
}

TEST_F(VtrxdumpStreams, AMinusReadsTheStandardInput) {
    const std::string file = Write("job.vtrx", GoldenJob());
    const Outcome named = Run({file});
    ASSERT_EQ(named.status, 0) << named.err;
    const Outcome piped = Run({"-"}, " < " + Quoted(file));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, named.out);
    const Outcome summary = Run({"--summary", "-"}, " < " + Quoted(file));
    EXPECT_EQ(summary.out, Run({"--summary", file}).out);
    // Pictures cannot share the standard output with the listing.
    const Outcome pictures = Run({"--png", "-", file});
    EXPECT_EQ(pictures.status, 2);
    EXPECT_NE(pictures.err.find("vtrxdump: --png needs a file name; the standard output holds the listing\n"),
              std::string::npos)
        << pictures.err;
}

TEST_F(VtrxdumpStreams, TheResolutionLimitIsTheOneTheHelpStates) {
    const std::string help = Run({"--help"}).out;
    EXPECT_NE(help.find("--dpi N    paint the pictures at N dots per inch, 1 to 2400"), std::string::npos) << help;
    // A stream without a sheet: the resolution is taken, nothing is painted.
    const std::string none = Write("none.vtrx", "\x1c&600.");
    EXPECT_EQ(Run({"--png", "page.png", "--dpi", "2400", none}).status, 0);
    for (const char* dpi : {"2401", "4800", "9600"}) {
        SCOPED_TRACE(dpi);
        const Outcome outcome = Run({"--png", "page.png", "--dpi", dpi, none});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find("vtrxdump: --dpi needs a number 1 to 2400\n"), std::string::npos) << outcome.err;
    }
}

}  // namespace
