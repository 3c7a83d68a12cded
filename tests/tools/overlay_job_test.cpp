// Whole jobs with a form overlay, through qelprint as a user runs it: the registration's
// bytes with a form file made here, again after a device reset, nothing of it when the
// check fails, and the sample form file of samples/ printed and decoded by vtrxdump.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/form_file_builder.h"
#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Outcome;
using tool_test::Quoted;
using tool_test::ReadAll;

// FS "<1/240,i." ESC "L000" FS "u1,1." (1C 3C 31 2F 32 34 30 2C 69 2E 1B 4C 30 30 30 1C 75 31
// 2C 31 2E), the data, then FS "U" ESC "T" "01" ESC "Q" FS "06F1-002" FS "07S2-" "0001"
// FS "p2," "100" "5" "." FS "06F2-000" FS "c,,0" ",1" ",4" "." FS "u2,1,S.".
const std::string kStart = "\x1C<1/240,i.\x1BL000\x1Cu1,1.";
const std::string kSettings = "\x1CU\x1BT01\x1BQ\x1C" "06F1-002\x1C" "07S2-0001\x1Cp2,1005.\x1C"
                              "06F2-000\x1C" "c,,0,1,4.\x1Cu2,1,S.";
// FS "f" "P" "A4." (1C 66 50 41 34 2E): the page set-up of an A4 form (the defaults ask
// for job separation, so it has no tray part).
const std::string kSetup = "\x1C" "fPA4.";
// FS "u2,1,E." ESC "c8" FS "05F2-02": the end of the registration at a device reset.
const std::string kEnd = "\x1Cu2,1,E.\x1B" "c8\x1C" "05F2-02";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class OverlayJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qel-overlay-job-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    Outcome Run(const std::string& program, const std::vector<std::string>& args) {
        const fs::path errFile = folder_ / "stderr.txt";
        std::string command = "cd " + Quoted(folder_.string()) + " && " + Quoted(program);
        for (const std::string& arg : args) command += " " + Quoted(arg);
        command += " 2>" + Quoted(errFile.string());
        Outcome outcome;
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return outcome;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) outcome.out.append(buffer, n);
        const int raw = pclose(pipe);
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.err = ReadAll(errFile);
        return outcome;
    }

    // Plays a script with drive Q: on the test folder; the port's bytes.
    std::string Play(const std::string& script, const std::vector<std::string>& more = {}) {
        form_test::WriteFile(folder_ / "job.qps", script);
        std::vector<std::string> args = {"--script", "job.qps", "--drive", "Q=" + folder_.string(), "--out",
                                         "job.vtrx"};
        args.insert(args.end(), more.begin(), more.end());
        const Outcome outcome = Run(QELPRINT_PATH, args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return ReadAll(folder_ / "job.vtrx");
    }

    fs::path folder_;
};

// Two pages with a device reset between them.
const std::string kTwoRecords =
    "set OverlayFlags +Print\n"
    "set OverlayDir Q:\\FORMS\n"
    "set OverlayName TEST\n"
    "page\n"
    "  move 600 600\n"
    "  line 1200 1200\n"
    "  stroke\n"
    "endpage\n"
    "set dmCopies 2\n"
    "page\n"
    "  move 600 600\n"
    "  line 1200 1200\n"
    "  stroke\n"
    "endpage\n";

TEST_F(OverlayJobTest, RegistrationBytesAndAgainAfterADeviceReset) {
    const std::string data = form_test::PatternData(1000);
    form_test::WriteFile(folder_ / "FORMS" / "TEST.FN2",
                         form_test::FormFileBytes(form_test::ExampleHeader(1000), data));
    const std::string stream = Play(kTwoRecords);
    const std::string registration = kStart + data + kSettings;

    ASSERT_EQ(Count(stream, registration), 2u);
    const size_t first = stream.find(kSetup + registration);
    ASSERT_NE(first, std::string::npos);
    const size_t second = stream.find(kEnd + kSetup + registration, first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(Count(stream, "\x1Cu2,1,E."), 1u);
    // The overlay is in force for the job: the PJL header says where the form's data go.
    EXPECT_EQ(Count(stream, "@PJL SET LPARM:VTRX MSW047=OFF\r\n"), 1u);
}

TEST_F(OverlayJobTest, FailedCheckLeavesNoTraceOfTheOverlay) {
    struct Case {
        const char* name;
        std::string form;  // the file's bytes; empty: no file
        std::string script;
    };
    const std::string notForm = std::string(400, 'x');
    const std::string noOverlayAsked =
        "set Flags +OverlayInForce\n"
        "set OverlayDir Q:\\FORMS\n"
        "set OverlayName TEST\n"
        "page\n  move 600 600\n  line 1200 1200\n  stroke\nendpage\n"
        "set dmCopies 2\n"
        "page\nendpage\n";
    const std::vector<Case> cases = {
        {"no file", "", "set Flags +OverlayInForce\n" + kTwoRecords},
        {"not a form file", notForm, kTwoRecords},
        {"the application's bit with no overlay asked", form_test::FormFileBytes(form_test::ExampleHeader(0), ""),
         noOverlayAsked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_ / "FORMS");
        if (!c.form.empty()) form_test::WriteFile(folder_ / "FORMS" / "TEST.FN2", c.form);
        const std::string stream = Play(c.script);
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(stream.find("MSW047"), std::string::npos);
        EXPECT_EQ(stream.find("\x1C<1/240,i."), std::string::npos);
        EXPECT_EQ(stream.find("\x1Cu"), std::string::npos);
    }
}

TEST_F(OverlayJobTest, SampleFormFileIsTheProjectsOwn) {
    // QEL_UPDATE_SAMPLES=1 writes the sample from the builder.
    const fs::path sample = fs::path(QEL_SAMPLES_DIR) / "FORM01.FN2";
    const std::string bytes = form_test::SampleFormFile();
    const char* update = std::getenv("QEL_UPDATE_SAMPLES");
    if (update != nullptr && std::string(update) == "1") form_test::WriteFile(sample, bytes);
    EXPECT_EQ(ReadAll(sample), bytes);
}

TEST_F(OverlayJobTest, SamplePrintsAndDecodesEveryByte) {
    // The README's command.
    const Outcome print = Run(QELPRINT_PATH, {"--script", std::string(QEL_SAMPLES_DIR) + "/overlay.qps", "--drive",
                                              "F=" + std::string(QEL_SAMPLES_DIR), "--out", "overlay.vtrx"});
    ASSERT_EQ(print.status, 0) << print.err;
    const std::string stream = ReadAll(folder_ / "overlay.vtrx");
    const std::string data = form_test::SampleOverlayData();
    EXPECT_EQ(Count(stream, "\x1Cu1,1." + data + "\x1CU"), 2u);
    EXPECT_EQ(Count(stream, "\x1Cu2,1,E."), 1u);

    const Outcome dump = Run(VTRXDUMP_PATH, {"overlay.vtrx"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    for (const char* line : {"FS u               params=1,1 action=start", "overlay-data", "  ", "DE rect-outline",
                             "E0 polyline", "FS u               params=2,1,S action=use",
                             "FS u               params=2,1,E action=end"}) {
        EXPECT_NE(dump.out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(dump.out.find("undecodable"), std::string::npos);
}

}  // namespace
