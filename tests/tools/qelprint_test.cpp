// The job runner as a user runs it: its command line, its report of the device and its
// failures, each through the real program and its default graphics library.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Text of a whole file; empty when it cannot be read.
std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A word quoted for the shell.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class QelprintTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("qelprint-test-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs qelprint with the arguments from `directory` (the test folder by default).
    Outcome Run(const std::vector<std::string>& args, const fs::path& directory = {}) {
        const fs::path errFile = folder_ / "stderr.txt";
        std::string command = "cd " + Quoted((directory.empty() ? folder_ : directory).string()) + " && " +
                              Quoted(QELPRINT_PATH);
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

    fs::path folder_;
};

const std::string kSample = std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT";

TEST_F(QelprintTest, CommandLineMistakesGiveUsageAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"model.dat"}, "unknown argument 'model.dat'"},
        {{"--model"}, "--model needs a value"},
        {{"--devmode-bitmap", "--out"}, "--out needs a value"},
        {{"--printer", ""}, "--printer needs a value"},
        {{"--library", "x.so", "--store"}, "--store needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find("qelprint: " + c.message + "\n"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("usage: qelprint"), std::string::npos);
        EXPECT_EQ(outcome.out, "");
    }
}

TEST_F(QelprintTest, HelpPrintsUsage) {
    const Outcome outcome = Run({"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("usage: qelprint", 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
}

TEST_F(QelprintTest, BitmapDeviceReportsTheSamplePrinter) {
    const Outcome outcome = Run({"--devmode-bitmap"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The sample's A4 page at 600 dpi: page area 120, 120 to 4836, 6894.
    const std::vector<std::string> lines = {
        "printer    Tessaline A3 (store :memory:)\n",
        "model      " + kSample + "\n",
        "devmode    driver defaults, everything printed as a bitmap\n",
        "DrvEnableDriver: TRUE, iDriverVersion 0x00020000, 28 entries\n",
        "  [ 0]   0  DrvEnablePDEV\n",
        "  [27]  58  DrvNextBand\n",
        "DrvEnablePDEV, DrvCompletePDEV, DrvDisablePDEV: done\n",
        "  ulTechnology                 2 (DT_RASPRINTER)\n",
        "  resolution                   600 x 600 dpi (ulLogPixelsX, ulLogPixelsY)\n",
        "  printable area               4716 x 6774 dots (ulHorzRes, ulVertRes)\n",
        "  offsets                      120, 120 dots (ptlPhysOffset)\n",
        "  flRaster, flTextCaps         0x0, 0x0\n",
        "  cFonts                       0\n",
        "  iDitherFormat                1 (BMF_1BPP)\n",
        "  hpalDefault                  PAL_INDEXED, 2 colours 000000 FFFFFF\n",
        "  pattern handles              0 of 6 set\n",
        "port: 0 bytes\n",
    };
    for (const std::string& line : lines) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << outcome.out;
    }
    EXPECT_NE(outcome.out.find("/lib/libqelgr4.so\n"), std::string::npos) << "the default library beside bin/";
}

TEST_F(QelprintTest, DeviceWithFontsReportsFontsOrTheFailure) {
    // Until the device-font metrics are in the library, enabling a device that offers
    // fonts fails; the tool reports that and does not fall back to a bitmap device.
    const Outcome outcome = Run({});
    EXPECT_NE(outcome.out.find("devmode    the printer's default\n"), std::string::npos);
    if (outcome.status != 0) {
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("qelprint: DrvEnablePDEV failed, last error "), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out.find("GDIINFO"), std::string::npos);
        if (outcome.err.find("1813") != std::string::npos) {
            EXPECT_NE(outcome.err.find("--devmode-bitmap"), std::string::npos) << "the hint";
        }
        return;
    }
    EXPECT_EQ(outcome.out.find("  cFonts                       0\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("  flRaster, flTextCaps         0x0, 0x0\n"), std::string::npos);
}

TEST_F(QelprintTest, FailuresGiveAClearMessageAndStatusOne) {
    // The reader takes any text as a model (with nothing in it), but not an empty file.
    const fs::path empty = folder_ / "empty.dat";
    std::ofstream(empty).flush();
    const fs::path garbage = folder_ / "garbage.so";
    std::ofstream(garbage) << "not a library\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--model", (folder_ / "missing.dat").string()}, "cannot find the model description"},
        {{"--model", folder_.string()}, "cannot find the model description"},
        {{"--devmode-bitmap", "--library", (folder_ / "libnothing.so").string()}, "cannot load the graphics library"},
        {{"--devmode-bitmap", "--library", garbage.string()}, "cannot load the graphics library"},
        {{"--devmode-bitmap", "--model", empty.string()}, "cannot read the model description"},
        {{"--model", empty.string()}, "DrvEnablePDEV failed, last error 1006 (ERROR_FILE_INVALID)"},
        {{"--devmode-bitmap", "--store", (folder_ / "no-folder" / "store.db").string()},
         "cannot open the spooler store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("qelprint: " + c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("usage:"), std::string::npos);
    }
}

TEST_F(QelprintTest, OutWritesThePortBytesOnlyOnSuccess) {
    const fs::path out = folder_ / "job.vtrx";
    std::ofstream(out) << "old contents";
    const Outcome outcome = Run({"--devmode-bitmap", "--out", out.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // No page is played yet, so the port has nothing: the old file is replaced whole.
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(fs::file_size(out), 0u);
    EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
    EXPECT_NE(outcome.out.find("wrote 0 bytes to " + out.string() + "\n"), std::string::npos);

    const fs::path failed = folder_ / "failed.vtrx";
    EXPECT_EQ(Run({"--model", (folder_ / "missing.dat").string(), "--out", failed.string()}).status, 1);
    EXPECT_FALSE(fs::exists(failed));

    const Outcome unwritable = Run({"--devmode-bitmap", "--out", (folder_ / "no-folder" / "job.vtrx").string()});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("qelprint: cannot write "), std::string::npos) << unwritable.err;
}

TEST_F(QelprintTest, StoreFileKeepsThePrinterAcrossRuns) {
    const fs::path store = folder_ / "spooler.db";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Outcome outcome = Run({"--devmode-bitmap", "--store", store.string(), "--printer", "Desk"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find("printer    Desk (store " + store.string() + ")\n"), std::string::npos);
    }
    EXPECT_GT(fs::file_size(store), 0u);
}

TEST_F(QelprintTest, RelativeModelAndJapanesePrinterName) {
    fs::copy_file(kSample, folder_ / "TESSA3.DAT");
    // The spooler names files by absolute path; a relative one is made absolute first.
    const Outcome outcome = Run({"--devmode-bitmap", "--model", "TESSA3.DAT", "--printer", "経理部 ﾌﾟﾘﾝﾀ"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("model      " + (folder_ / "TESSA3.DAT").string() + "\n"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("printer    経理部 ﾌﾟﾘﾝﾀ (store"), std::string::npos);
    EXPECT_NE(outcome.out.find("  printable area               4716 x 6774 dots"), std::string::npos);
}

}  // namespace
