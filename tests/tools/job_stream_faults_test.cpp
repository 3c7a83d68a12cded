// Whole jobs through qelprint whose streams once went wrong: the ejects around a
// pass-through, the job header's corrections after a device reset, a landscape user
// size, the sheet restart after a switch to several pages a sheet, the ROP of a fill
// after a brush image, and a port that fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Quoted;
using tool_test::ReadAll;

// The bytes of a hex text ("1C 66 50"), spaces allowed.
std::string Bytes(const std::string& hex) {
    std::string bytes;
    std::string digits;
    for (char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) continue;
        digits += c;
        if (digits.size() == 2) {
            bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
            digits.clear();
        }
    }
    return bytes;
}

// How often `part` occurs in `whole`.
size_t Count(const std::string& whole, const std::string& part) {
    size_t n = 0;
    for (size_t at = whole.find(part); at != std::string::npos; at = whole.find(part, at + 1)) ++n;
    return n;
}

// A filled square: one drawing call that puts output on its page.
const char kSquare[] = "move 300 300\nline 600 300 600 600 300 600\nclose\nfill\n";

// A filled triangle: a polygon, not a rectangle.
const char kTriangle[] = "move 300 300\nline 600 300 450 600\nclose\nfill\n";

// FS Z CR FF: the eject of a sheet after drawing.
const std::string kEject = Bytes("1C 5A 0D 0C");

class JobStreamFaults : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("qel-job-stream-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Plays the script with the settings (and the environment words before the command);
    // the run's outcome, with the stream in `stream`.
    tool_test::Outcome Play(const std::string& script, const std::vector<std::string>& settings,
                            const std::string& environment = "") {
        const fs::path file = folder_ / "job.qps";
        std::ofstream(file) << script;
        out_ = folder_ / "job.vtrx";
        std::string command = environment + Quoted(QELPRINT_PATH) + " --script " + Quoted(file.string()) +
                              " --out " + Quoted(out_.string());
        for (const std::string& setting : settings) command += " --set " + Quoted(setting);
        tool_test::Outcome outcome = tool_test::RunShell(command, folder_ / "err.txt");
        stream = ReadAll(out_);
        return outcome;
    }

    // The stream of a job that must succeed.
    std::string Stream(const std::string& script, const std::vector<std::string>& settings = {}) {
        const tool_test::Outcome outcome = Play(script, settings);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return stream;
    }

    // The environment that preloads the fault library into qelprint (the sanitizers'
    // runtime need not come first then).
    static std::string Preload() {
        return "LD_PRELOAD=" + Quoted(QEL_FAULT_SHIM) + " ASAN_OPTIONS=verify_asan_link_order=0 ";
    }

    fs::path folder_;
    fs::path out_;
    std::string stream;
};

TEST_F(JobStreamFaults, PassThroughKeepsThePagesEject) {
    // Drawing and bytes of the application; only bytes; drawing: the first and the
    // third page each take a sheet, the second sends the application's bytes and no
    // eject of the driver's.
    const std::string first = Bytes("7E 41 7E");
    const std::string second = Bytes("7E 42 7E");
    const std::string job = Stream(std::string("page\n") + kSquare + "escape passthrough 7E 41 7E\nendpage\n" +
                                   "page\nescape passthrough 7E 42 7E\nendpage\n" + "page\n" + kSquare + "endpage\n");
    EXPECT_EQ(Count(job, Bytes("0D 0C")), 2u);
    const size_t firstBytes = job.find(first);
    const size_t firstEject = job.find(kEject);
    const size_t secondBytes = job.find(second);
    const size_t secondEject = job.find(kEject, firstEject + 1);
    ASSERT_NE(firstBytes, std::string::npos);
    ASSERT_NE(secondBytes, std::string::npos);
    ASSERT_NE(secondEject, std::string::npos);
    // The first page's bytes right before its eject, the second's between the ejects.
    EXPECT_EQ(job.substr(firstBytes, 7), first + kEject);
    EXPECT_LT(firstEject, secondBytes);
    EXPECT_LT(secondBytes, secondEject);
}

TEST_F(JobStreamFaults, HeaderCorrectionsHoldAfterADeviceReset) {
    // Job separation (on in the defaults) is dropped at the first page for A3 from the
    // automatic tray; the B4 page after the reset keeps the tray part.
    const std::string job = Stream(std::string("set dmPaperSize 8\npage\n") + kSquare + "endpage\n" +
                                   "set dmPaperSize 12\npage\n" + kSquare + "endpage\n");
    EXPECT_NE(job.find("@PJL SET PAPERSORT=OFF"), std::string::npos);
    EXPECT_EQ(Count(job, Bytes("1C 66 50 43 30 2E 1C 66 50 41 33 2E")), 1u);  // FS f P C0. FS f P A3.
    EXPECT_EQ(Count(job, Bytes("1C 66 50 43 30 2E 1C 66 50 42 34 2E")), 1u);  // FS f P C0. FS f P B4.
}

TEST_F(JobStreamFaults, LandscapeUserSizeGoesLengthFirst) {
    // A6 (105 x 148 mm) is no paper of the model: a user size, across the page first.
    const std::string job =
        Stream(std::string("page\n") + kSquare + "endpage\n", {"dmPaperSize=70", "dmOrientation=2"});
    // FS f L C0. FS f L UNDF,1480,1050,1/10,m.
    EXPECT_EQ(Count(job, Bytes("1C 66 4C 43 30 2E 1C 66 4C 55 4E 44 46 2C 31 34 38 30 2C 31 30 35 30 2C 31 2F 31 30 "
                                "2C 6D 2E")),
              1u);
    const std::string portrait = Stream(std::string("page\n") + kSquare + "endpage\n", {"dmPaperSize=70"});
    // FS f P C0. FS f P UNDF,1050,1480,1/10,m.
    EXPECT_EQ(Count(portrait, Bytes("1C 66 50 43 30 2E 1C 66 50 55 4E 44 46 2C 31 30 35 30 2C 31 34 38 30 2C 31 2F 31 "
                                    "30 2C 6D 2E")),
              1u);
}

TEST_F(JobStreamFaults, SwitchToSeveralPagesASheetRestartsTheSheet) {
    const std::string restart = Bytes("1C 63 2C 2C 30 2E");  // FS c ,,0.
    const std::string job = Stream(std::string("page\n") + kSquare + "endpage\n" + "set PagesPerSheet 4\npage\n" +
                                   kSquare + "endpage\npage\n" + kSquare + "endpage\n");
    EXPECT_EQ(Count(job, restart), 1u);
    // At the first page after the reset: after the one-page sheet's eject.
    EXPECT_GT(job.find(restart), job.find(kEject));
    // Staying with one page a sheet, or with several, restarts nothing.
    const std::string same = Stream(std::string("set PagesPerSheet 4\npage\n") + kSquare + "endpage\n" +
                                    "set PagesPerSheet 2\npage\n" + kSquare + "endpage\n");
    EXPECT_EQ(Count(same, restart), 0u);
}

TEST_F(JobStreamFaults, FillAfterABrushImageSendsItsOwnRop) {
    // A brush of colours goes out as a 24 x 24 brush image through a blt under source
    // copy (A6 00 CC CC); the fill then needs its own ROP again: copy pen, A6 00 F0 F0.
    const std::string job =
        Stream(std::string("page\nbrush pattern 2 2 0xFF0000 0x00FF00 0x0000FF 0xFFFFFF\n") + kTriangle + "endpage\n");
    const size_t image = job.find(Bytes("A4 00 01 01"));
    ASSERT_NE(image, std::string::npos);
    const size_t nested = job.rfind(Bytes("A6 00 CC CC"), image);
    ASSERT_NE(nested, std::string::npos);
    const size_t own = job.find(Bytes("A6 00 F0 F0"), image);
    const size_t polygon = job.find(Bytes("E8 00 00 03"), image);
    ASSERT_NE(polygon, std::string::npos);
    EXPECT_LT(own, polygon);
    // Under another mix the fill's own ROP is that mix's: exclusive or, A6 00 A5 A5.
    const std::string xorJob = Stream(std::string("page\nmix 7\nbrush pattern 2 2 0xFF0000 0x00FF00 0x0000FF "
                                                  "0xFFFFFF\n") +
                                      kTriangle + "endpage\n");
    const size_t xorImage = xorJob.find(Bytes("A4 00 01 01"));
    ASSERT_NE(xorImage, std::string::npos);
    EXPECT_LT(xorJob.find(Bytes("A6 00 A5 A5"), xorImage), xorJob.find(Bytes("E8 00 00 03"), xorImage));
}

TEST_F(JobStreamFaults, FailingPortFailsTheJobAndWritesNothing) {
    // The pass-through makes three port writes: what is pending before it, its own
    // bytes, and the rest at the end.
    const std::string script =
        std::string("page\n") + kSquare + "escape passthrough 7E 7E\nendpage\npage\n" + kSquare + "endpage\n";
    const std::string preload = Preload();
    struct Case {
        const char* what;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {"the first write refused", "port-fail 1"},
        {"the last write refused", "port-fail 3"},
        {"a short write", "port-short 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier file at the path stays as it was.
        std::ofstream(folder_ / "job.vtrx") << "earlier";
        const tool_test::Outcome outcome = Play(script, {}, preload + "QEL_TEST_FAULT=" + Quoted(c.fault) + " ");
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(stream, "earlier");
        EXPECT_NE(outcome.err.find("failed"), std::string::npos) << outcome.err;
        // Without the file: none is made.
        fs::remove(folder_ / "job.vtrx");
        const tool_test::Outcome again = Play(script, {}, preload + "QEL_TEST_FAULT=" + Quoted(c.fault) + " ");
        EXPECT_EQ(again.status, 1);
        EXPECT_FALSE(fs::exists(folder_ / "job.vtrx"));
    }
    // The same job with a working port succeeds: the faults above are the port's.
    const tool_test::Outcome working = Play(script, {}, preload);
    EXPECT_EQ(working.status, 0) << working.err;
    EXPECT_EQ(Count(stream, Bytes("0D 0C")), 2u);
}

}  // namespace

namespace {

TEST_F(JobStreamFaults, DefaultDeviceModeThatCannotBeBuiltStopsTheRun) {
    // Without conversions the model's paper names cannot be read for the defaults: the
    // run stops before any job instead of printing with no device mode of the caller's.
    const tool_test::Outcome outcome =
        Play(std::string("page\n") + kSquare + "endpage\n", {}, Preload() + "QEL_TEST_FAULT='codepage 1' ");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("default device mode"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("TESSA3.DAT"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
