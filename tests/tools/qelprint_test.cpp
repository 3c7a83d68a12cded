// The job runner as a user runs it: its command line, the sample job, its report of the
// device, and bad input of every kind, each through the real program and its default
// graphics library.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"
#include "tools/vtrx_decoder.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Outcome;
using tool_test::Quoted;
using tool_test::ReadAll;

// Every test drives the program through a shell, with a private folder as its default working
// directory. Relative names such as "job.vtrx" therefore land in that folder, where the tests read
// them back, and Files() shows whether a run left anything unexpected.
class QelprintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep tests apart when several test processes run
        // at the same time.
        folder_ = fs::temp_directory_path() /
                  ("qelprint-test-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers are reused, so an aborted run may have left a folder of this name. Its
        // files would show up in Files() and in the checks that no output was written.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // GoogleTest calls this after a failed assertion or a skip too, so an early return from a test
    // body still removes the folder.
    void TearDown() override { fs::remove_all(folder_); }

    // Runs qelprint with the arguments from `directory` (the test folder by default).
    Outcome Run(const std::vector<std::string>& args, const fs::path& directory = {}) {
        // The file stays in the test folder even when the program runs elsewhere. It appears
        // beside the program's own output, which is why Files() filters it out by name.
        const fs::path errFile = folder_ / "stderr.txt";
        // The "&&" keeps the program from starting in the wrong directory if the cd fails; the
        // shell's failure status is then what the test sees.
        std::string command = "cd " + Quoted((directory.empty() ? folder_ : directory).string()) + " && " +
                              Quoted(QELPRINT_PATH);
        // Values such as "2010-12-01 08:00:00" hold a space and must reach the program as one
        // argument. Unquoted, the shell would split them.
        for (const std::string& arg : args) command += " " + Quoted(arg);
        return tool_test::RunShell(command, errFile);
    }

    // Writes a file of the test folder and gives its path.
    std::string Write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is closed and its bytes are written out at the end of
        // this statement, before the path is handed to a run. An existing file is replaced, which
        // the loops that write the same name again rely on.
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return (folder_ / name).string();
    }

    // The names in the test folder but the runner's own stderr file, sorted.
    std::vector<std::string> Files() {
        // Directory iteration has no defined order, so callers can compare against a literal list
        // only because the names are sorted. Subfolders are listed by name but not entered.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            if (entry.path().filename() != "stderr.txt") names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

// The tests expect these two paths in the report of a run that gives neither --model nor --script,
// so they must stay the program's defaults.
const std::string kSample = std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT";
const std::string kSampleJob = std::string(QEL_SAMPLES_DIR) + "/sample_job.qps";

// The start and end of every job of the sample model: ESC "%-12345X@PJL JOB NAME=" Q
// (1B 25 2D 31 32 33 34 35 58 40 50 4A 4C 20 4A 4F 42 20 4E 41 4D 45 3D 22), and the
// last line "@PJL ENTER LANGUAGE=DEFAULT" CR LF after "@PJL EOJ NAME=...".
const std::string kJobStart = "\x1B%-12345X@PJL JOB NAME=\"";
// The text begins with the quote that closes the name in the EOJ line. The name itself varies with
// clock and computer and is left out of the comparison.
const std::string kJobEnd = "\"\r\n@PJL ENTER LANGUAGE=DEFAULT\r\n";

// The size test has to come first: for a text shorter than the ending the subtraction would wrap
// around and compare would throw. An empty stream simply gives false.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(QelprintTest, CommandLineMistakesGiveUsageAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases cover an unknown option, a bare word, an option at the end of the line without its
    // value, and an empty value, which counts as missing. Some put a valid option first, so the
    // mistake must also be found later in the line.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"model.dat"}, "unknown argument 'model.dat'"},
        {{"--model"}, "--model needs a value"},
        {{"--devmode-bitmap", "--out"}, "--out needs a value"},
        {{"--printer", ""}, "--printer needs a value"},
        {{"--library", "x.so", "--store"}, "--store needs a value"},
        {{"--set"}, "--set needs a value"},
        {{"--script", "job.qps", "--data"}, "--data needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 2);
        // The line break belongs to the expected text: the message must end there, with nothing
        // added after it.
        EXPECT_NE(outcome.err.find("qelprint: " + c.message + "\n"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("usage: qelprint"), std::string::npos);
        // Usage after a mistake goes to stderr and leaves stdout empty. Asking for --help is the
        // reverse case: stdout, and status 0.
        EXPECT_EQ(outcome.out, "");
    }
}

TEST_F(QelprintTest, HelpPrintsUsage) {
    const Outcome outcome = Run({"--help"});
    EXPECT_EQ(outcome.status, 0);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test that
    // doesn't search the whole text. The same form is used for streams and error messages below.
    EXPECT_EQ(outcome.out.rfind("usage: qelprint", 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
}

TEST_F(QelprintTest, SampleJobRunsAndWritesItsStream) {
    // Only --out is given, so model, script, port, clock and computer name all come from the
    // program's defaults, and the expected lines below pin those defaults.
    const Outcome outcome = Run({"--out", "job.vtrx"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::string> lines = {
        "printer    Tessaline A3 (store :memory:, port FILE:)\n",
        "model      " + kSample + "\n",
        "script     " + kSampleJob + "\n",
        "devmode    the driver's defaults with 2 settings\n",
        "clock      2001-04-02 10:30:00, computer QELHOST\n",
        "job        5 pages, 1 device reset, 1 escape, ",
        "  line 57: escape copycount 2: 1, copies 2\n",
    };
    for (const std::string& line : lines) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << outcome.out;
    }
    const std::string stream = ReadAll(folder_ / "job.vtrx");
    // The reported sizes are compared with the file actually on disk, so the byte count sent to
    // the port, the count written and the file's length must all agree.
    EXPECT_NE(outcome.out.find("\nport       " + std::to_string(stream.size()) + " bytes\n"), std::string::npos);
    EXPECT_NE(outcome.out.find("wrote " + std::to_string(stream.size()) + " bytes to job.vtrx\n"), std::string::npos);
    EXPECT_EQ(stream.rfind(kJobStart, 0), 0u);
    EXPECT_TRUE(EndsWith(stream, kJobEnd));
    // Two pages a sheet: FS "f" "L" (the sheet turned) and the paper, A4 first, then B4.
    EXPECT_NE(stream.find("\x1C" "fL"), std::string::npos);
    EXPECT_LT(stream.find("A4."), stream.find("B4."));
    // "@PJL SET COPIES=1" from the job's device mode; the escape's count reaches the
    // printer at the next page start.
    EXPECT_NE(stream.find("@PJL SET COPIES=1\r\n"), std::string::npos);
    // The literal is split because a hex escape takes all hex digits that follow. Written as one
    // string, "\x1Cc2" would be read as a single, too large character code; "fL" above is split
    // for the same reason.
    EXPECT_NE(stream.find("\x1C" "c2."), std::string::npos);
    // A fixed clock and computer name: the same job gives the same bytes.
    ASSERT_EQ(Run({"--out", "again.vtrx"}).status, 0);
    EXPECT_EQ(ReadAll(folder_ / "again.vtrx"), stream);
    // The complete list also shows that the in-memory store and the two runs left no other file
    // behind.
    EXPECT_EQ(Files(), (std::vector<std::string>{"again.vtrx", "job.vtrx"}));
}

TEST_F(QelprintTest, ClockComputerSettingsAndPortReachTheStream) {
    // Both runs play this same one-page script, so differences between the streams come from the
    // options.
    const std::string script = Write("one.qps", "page\nendpage\n");
    const Outcome base = Run({"--script", script, "--out", "base.vtrx"});
    ASSERT_EQ(base.status, 0) << base.err;
    const std::string stream = ReadAll(folder_ / "base.vtrx");
    // The field holds the year and month of the clock: the default 2001-04-02 gives 200104, and
    // 2010-12-01 in the second run gives 201012.
    EXPECT_NE(stream.find("TIME=\"200104\""), std::string::npos);
    EXPECT_EQ(stream.find("zPAStart"), std::string::npos) << "no printer-agent block for FILE:";

    const Outcome other = Run({"--script", script, "--clock", "2010-12-01 08:00:00", "--computer", "経理部", "--set",
                               "dmCopies=3", "--port", "LPT1:", "--data", "TTNear=dword:1", "--out", "other.vtrx"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.out.find("clock      2010-12-01 08:00:00, computer 経理部\n"), std::string::npos);
    EXPECT_NE(other.out.find("port LPT1:)"), std::string::npos);
    const std::string changed = ReadAll(folder_ / "other.vtrx");
    EXPECT_NE(changed.find("TIME=\"201012\""), std::string::npos);
    EXPECT_NE(changed.find("@PJL SET COPIES=3\r\n"), std::string::npos);
    // The printer-agent block goes to a port other than FILE:.
    EXPECT_NE(changed.find("zPAStart\r\n"), std::string::npos);
    // The job's name is made from the computer name and the time.
    const size_t idEnd = stream.find('"', kJobStart.size());
    // Both names begin right after kJobStart, which opens the stream, and idEnd is the position of
    // the quote that closes the first run's name.
    EXPECT_NE(changed.substr(kJobStart.size(), 24), stream.substr(kJobStart.size(), idEnd - kJobStart.size()));
}

TEST_F(QelprintTest, RawDeviceModeIsHandedInAsItIs) {
    // An application's record of the NT 4.0 size that sets only the copy count: the
    // header (dmSpecVersion 0x401, dmDriverVersion 0x400, dmSize 220, dmDriverExtra 452),
    // dmFields DM_COPIES and dmCopies 4; the private part is not the driver's (no
    // signature), so the driver keeps its own.
    std::string record(672, '\0');
    // The explicit length is needed because the header contains zero bytes; without it the string
    // would end after the first two bytes. Numbers are little-endian: DC 00 is 220 and C4 01 is
    // 452, which together make the 672 bytes of the record.
    const std::string header("\x01\x04\x00\x04\xDC\x00\xC4\x01\x00\x01\x00\x00", 12);
    // The header starts at byte 64, after the 32 two-byte characters of the device name. That puts
    // dmSize at 68, dmDriverExtra at 70 and dmFields at 72, and 00 01 00 00 there is the DM_COPIES
    // bit, 0x100.
    record.replace(64, header.size(), header);
    // Only the low byte of the two-byte field needs setting, since the record was filled with
    // zeros.
    record[86] = 4;  // dmCopies
    // Ten bytes follow the 672 that the header accounts for. The run must accept the surplus, and
    // the report gives the size of the whole file, 682.
    const std::string devmode = Write("app.dm", record + std::string(10, '\x55'));
    const std::string script = Write("one.qps", "page\nendpage\n");
    const Outcome outcome = Run({"--devmode", devmode, "--script", script, "--out", "job.vtrx"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("devmode    " + devmode + " (682 bytes)\n"), std::string::npos) << outcome.out;
    EXPECT_NE(ReadAll(folder_ / "job.vtrx").find("@PJL SET COPIES=4\r\n"), std::string::npos);
    // Settings apply on top of the raw record.
    ASSERT_EQ(Run({"--devmode", devmode, "--script", script, "--set", "dmCopies=5", "--out", "five.vtrx"}).status, 0);
    EXPECT_NE(ReadAll(folder_ / "five.vtrx").find("@PJL SET COPIES=5\r\n"), std::string::npos);
}

TEST_F(QelprintTest, BadInputGivesAClearMessageAndNoOutputFile) {
    // Random bytes from a fixed seed: the header's sizes claim far more than the file holds.
    std::mt19937 random(20010402);
    std::string noise(10000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // Bytes 68 and 70 start dmSize and dmDriverExtra, two little-endian bytes each. The casts to
    // unsigned char stop bytes of 0x80 and above from turning negative before they are combined.
    const unsigned claimed = (static_cast<unsigned char>(noise[68]) | static_cast<unsigned char>(noise[69]) << 8) +
                             (static_cast<unsigned char>(noise[70]) | static_cast<unsigned char>(noise[71]) << 8);
    // This guards the test data: if another seed claimed no more than 10000 bytes, the record
    // would fit its file and the case for random.dm would no longer test a short file.
    ASSERT_GT(claimed, 10000u);
    // A complete public part with dmDriverExtra 0, so the record itself is accepted but has no
    // private bytes. Setting PagesPerSheet, a private field, must then be refused.
    std::string shortPrivate(220, '\0');
    shortPrivate[68] = static_cast<char>(220);

    const std::string unknown = Write("unknown.qps", "# job\npage\nfrobnicate 3\nendpage\n");
    const std::string badValue = Write("value.qps", "set dmCopies lots\n");
    const std::string three = Write("three.dm", "\x01\x02\x03");
    const std::string random10000 = Write("random.dm", noise);
    const std::string publicOnly = Write("public.dm", shortPrivate);
    const std::string empty = Write("empty.qps", "");
    // Nothing is written under this name; it serves as the absent file for both --model and
    // --devmode.
    const std::string missing = (folder_ / "missing.dat").string();
    struct Case {
        std::vector<std::string> args;
        // In these cases the status is 2 when the options, the settings or the page script are at
        // fault, including a script that cannot be read, and 1 when the model or the device-mode
        // file is.
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--script", unknown}, 2,
         unknown + ":3: unknown statement 'frobnicate' (known: set, page, endpage, escape, "},
        {{"--script", badValue}, 2, badValue + ":1: 'lots' is not a number for the 2-byte field dmCopies"},
        {{"--script", (folder_ / "none.qps").string()}, 2,
         "cannot read the page script " + (folder_ / "none.qps").string() + ": No such file or directory"},
        {{"--model", missing}, 1, "cannot find the model description " + missing},
        {{"--devmode", three}, 1, three + ": the device mode has 3 bytes, fewer than the 72 bytes of its header"},
        {{"--devmode", random10000}, 1,
         random10000 + ": the device mode has 10000 bytes, fewer than its dmSize "},
        {{"--devmode", missing}, 1, "cannot read the device mode " + missing},
        {{"--devmode", publicOnly, "--script", empty, "--set", "PagesPerSheet=2"}, 2,
         "--set PagesPerSheet: PagesPerSheet lies beyond the private part of the device mode (dmDriverExtra 0)"},
        {{"--set", "dmCopes=2"}, 2, "--set dmCopes=2: unknown device-mode field 'dmCopes'"},
        {{"--set", "dmCopies"}, 2, "--set dmCopies: write FIELD=VALUE"},
        {{"--data", "TTNear=word:1"}, 2, "--data TTNear=word:1: the type is dword or binary"},
        {{"--data", "TTSubstTable=binary:4"}, 2, "binary data is hex digits in pairs"},
        {{"--clock", "2001-02-29 10:00:00"}, 2, "--clock 2001-02-29 10:00:00: write \"YYYY-MM-DD HH:MM:SS\""},
        {{"--computer", std::string(17, 'Q')}, 2, "a name of 1 to 16 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A stream an earlier run wrote stays as it was.
        Write("old.vtrx", "old stream");
        std::vector<std::string> args = c.args;
        // This name does not exist beforehand, so the first run shows that a failure creates no
        // output. The second run, onto old.vtrx, shows that it doesn't truncate an existing file
        // either.
        args.insert(args.end(), {"--out", "job.vtrx"});
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err.rfind("qelprint: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // Bad contents get only the message. Usage text is kept for mistakes in the form of the
        // command line.
        EXPECT_EQ(outcome.err.find("usage:"), std::string::npos);
        EXPECT_FALSE(fs::exists(folder_ / "job.vtrx"));
        std::vector<std::string> overwrite = c.args;
        overwrite.insert(overwrite.end(), {"--out", "old.vtrx"});
        EXPECT_EQ(Run(overwrite).status, c.status);
        EXPECT_EQ(ReadAll(folder_ / "old.vtrx"), "old stream");
        // The exact list would also reveal a temporary or half-written file. Neither none.qps nor
        // missing.dat may appear, since a run must not create the input it failed to find.
        EXPECT_EQ(Files(), (std::vector<std::string>{"empty.qps", "old.vtrx", "public.dm", "random.dm", "three.dm",
                                                     "unknown.qps", "value.qps"}));
    }
}

TEST_F(QelprintTest, GarbageDeviceModesReachTheDriverWithoutHarm) {
    // Random records whose sizes fit the file: the driver's merge takes what it can.
    const std::string script = Write("one.qps", "page\nendpage\n");
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string noise(10000, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        // The sizes are overwritten with 220 and 452, low byte first: 452 is 0x1C4, so byte 70
        // gets C4 and byte 71 gets 01. The 672 bytes claimed fit into the 10000, so the size check
        // passes and the remaining noise reaches the driver.
        noise[68] = static_cast<char>(220);
        noise[69] = 0;
        noise[70] = static_cast<char>(452 & 0xFF);
        noise[71] = static_cast<char>(452 >> 8);
        const std::string devmode = Write("noise.dm", noise);
        // Without this, a stream from an earlier seed would still be there and break the check
        // below that a failed run leaves no file.
        fs::remove(folder_ / "job.vtrx");
        const Outcome outcome = Run({"--devmode", devmode, "--script", script, "--out", "job.vtrx"});
        // Random fields may be accepted or refused, so both outcomes are allowed; any other status
        // fails. ASSERT ends the loop at the first such seed, and the trace names it.
        ASSERT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status << outcome.err;
        if (outcome.status == 0) {
            // A run that reports success must have written a whole job, from its first line to its
            // last, and not just some bytes.
            const std::string stream = ReadAll(folder_ / "job.vtrx");
            EXPECT_EQ(stream.rfind(kJobStart, 0), 0u);
            EXPECT_TRUE(EndsWith(stream, kJobEnd));
        } else {
            EXPECT_EQ(outcome.err.rfind("qelprint: ", 0), 0u) << outcome.err;
            EXPECT_FALSE(fs::exists(folder_ / "job.vtrx"));
        }
    }
}

TEST_F(QelprintTest, FailedDriverCallsFailTheRunAndWriteNothing) {
    // The reader takes any text as a model (with nothing in it), but not an empty file:
    // without the defaults of an application's device mode the run stops before the job.
    const std::string empty = Write("empty.dat", "");
    const std::string none = Write("none.qps", "");
    const std::string garbage = Write("garbage.so", "not a library\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The empty model is tried with an empty script and with the default sample job, and the
    // message is the same because the run stops before the script matters. A folder given as the
    // model counts as not found. garbage.so exists but is plain text, so it fails on loading and
    // not on lookup.
    const std::vector<Case> cases = {
        {{"--model", empty, "--script", none},
         "cannot read the model description " + empty + " for the device mode's defaults"},
        {{"--model", empty}, "cannot read the model description " + empty + " for the device mode's defaults"},
        {{"--model", folder_.string()}, "cannot find the model description"},
        {{"--library", (folder_ / "libnothing.so").string()}, "cannot load the graphics library"},
        {{"--library", garbage}, "cannot load the graphics library"},
        {{"--store", (folder_ / "no-folder" / "store.db").string()}, "cannot open the spooler store"},
        {{"--out", (folder_ / "no-folder" / "job.vtrx").string()}, "cannot write "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        // The last case brings its own --out, whose folder does not exist. A second --out would
        // interfere with the path under test.
        if (args[0] != "--out") args.insert(args.end(), {"--out", "job.vtrx"});
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("qelprint: " + c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("usage:"), std::string::npos);
        EXPECT_FALSE(fs::exists(folder_ / "job.vtrx"));
        // The program must not create missing parent folders, neither for the store nor for the
        // output.
        EXPECT_FALSE(fs::exists(folder_ / "no-folder"));
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"empty.dat", "garbage.so", "none.qps"}));
}

TEST_F(QelprintTest, DescribePrintsTheDevice) {
    const std::string none = Write("none.qps", "");
    // --devmode-bitmap counts as a setting of its own, hence "with 1 setting", and it brings
    // cFonts to 0. The script is empty, so the job line reports no pages.
    const Outcome outcome = Run({"--describe", "--devmode-bitmap", "--script", none});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The sample's A4 page at 600 dpi: page area 120, 120 to 4836, 6894.
    const std::vector<std::string> lines = {
        "devmode    the driver's defaults with 1 setting\n",
        "DrvEnableDriver: TRUE, iDriverVersion 0x00020000, 28 entries\n",
        "  [ 0]   0  DrvEnablePDEV\n",
        "  [27]  58  DrvNextBand\n",
        "DrvDisableDriver: not in the entry table\n",
        "  ulTechnology                 2 (DT_RASPRINTER)\n",
        "  resolution                   600 x 600 dpi (ulLogPixelsX, ulLogPixelsY)\n",
        "  printable area               4716 x 6774 dots (ulHorzRes, ulVertRes)\n",
        "  offsets                      120, 120 dots (ptlPhysOffset)\n",
        "  flRaster, flTextCaps         0x0, 0x0\n",
        "  cFonts                       0\n",
        "  iDitherFormat                1 (BMF_1BPP)\n",
        "  hpalDefault                  PAL_INDEXED, 2 colours 000000 FFFFFF\n",
        "  pattern handles              0 of 6 set\n",
        "job        0 pages, 0 device resets, 0 escapes, ",
    };
    // The printable area follows from the page area: 4836 - 120 = 4716 dots across and 6894 - 120
    // = 6774 down, with the same 120 as the offset. The entry table counts from 0, so its 28
    // entries end at [27]; the second number is the function's index, which has gaps.
    for (const std::string& line : lines) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << outcome.out;
    }
    EXPECT_NE(outcome.out.find("/lib/libqelgr4.so\n"), std::string::npos) << "the default library beside bin/";
    // Without --describe the device is not described; the device fonts are offered.
    const Outcome plain = Run({"--script", none});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("GDIINFO"), std::string::npos);
    const Outcome fonts = Run({"--describe", "--script", none});
    EXPECT_NE(fonts.out.find("  cFonts                       30\n"), std::string::npos) << fonts.out;
}

TEST_F(QelprintTest, HexDumpsThePortBytes) {
    // One page: a document without one sends nothing to dump.
    const std::string one = Write("one.qps", "page\nendpage\n");
    const Outcome outcome = Run({"--hex", "--script", one, "--port", "LPT1:"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("port: "), std::string::npos);
    // A row of the dump starts with its offset in eight digits. Only the first offset is checked,
    // not the bytes.
    EXPECT_NE(outcome.out.find("  00000000 "), std::string::npos) << outcome.out;
}

TEST_F(QelprintTest, StoreFileKeepsThePrinterAcrossRuns) {
    const fs::path store = folder_ / "spooler.db";
    const std::string none = Write("none.qps", "");
    // The first pass starts without a store file and the second opens the one it left. Both must
    // succeed with the same report, so a printer that is already in the store must not be an
    // error.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Outcome outcome = Run({"--script", none, "--store", store.string(), "--printer", "Desk"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find("printer    Desk (store " + store.string() + ", port FILE:)\n"), std::string::npos);
    }
    EXPECT_GT(fs::file_size(store), 0u);
}

TEST_F(QelprintTest, RelativePathsAndJapanesePrinterName) {
    // The copy lets the model be named without a folder: Run starts the program in the test
    // folder, and the report must show the name completed with that folder.
    fs::copy_file(kSample, folder_ / "TESSA3.DAT");
    Write("job.qps", "set PagesPerSheet 2\npage\nendpage\n");
    // The spooler names files by absolute path; a relative one is made absolute first.
    const Outcome outcome = Run({"--describe", "--model", "TESSA3.DAT", "--script", "job.qps", "--printer",
                                 "経理部 ﾌﾟﾘﾝﾀ", "--out", "job.vtrx"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("model      " + (folder_ / "TESSA3.DAT").string() + "\n"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("script     " + (folder_ / "job.qps").string() + "\n"), std::string::npos);
    EXPECT_NE(outcome.out.find("printer    経理部 ﾌﾟﾘﾝﾀ (store"), std::string::npos);
    EXPECT_NE(outcome.out.find("job        1 page, 0 device resets, 0 escapes, "), std::string::npos);
    EXPECT_TRUE(fs::exists(folder_ / "job.vtrx"));
}

TEST_F(QelprintTest, DescribeListsTheDeviceFontsAndTheTrueTypeFaces) {
    const std::string none = Write("none.qps", "");
    const Outcome outcome = Run({"--describe", "--script", none});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::string> lines = {
        "device fonts: 30\n",
        "  1   OCR-B                Regular      OCR-B                06F1-004  1000 800/-200   600, 600\n",
        "  2   OCR-K                Regular      OCR-K                06F1-009  1000 850/-150   600, 1200\n",
        "  8   Helv                 Bold         Helv-Bold            06F1-003  1000 962/-228   527, 1000\n",
        "Minchou-BoldItalic   06F2-031  1000 850/-150   500, 1000\n",
        "Gothic-v-BoldItalic  06F2-251  1000 850/-150   500, 1000\n",
        "TrueType faces of the engine: 17\n",
    };
    // The expected rows include their column spacing, so a change to the table's layout fails here
    // even if the font data stay the same.
    for (const std::string& line : lines) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << outcome.out;
    }
    // Each flag is true when the report does not say "none" for that face, so the program's own
    // answer decides whether the font is there.
    const bool mincho = outcome.out.find("\"ＭＳ 明朝\"      -> none") == std::string::npos;
    const bool gothic = outcome.out.find("\"ＭＳ ゴシック\" -> none") == std::string::npos;
    // Skipping returns from the test. The checks above do not depend on installed fonts and have
    // already run; the paths and the bitmap run below are then not reached.
    if (!mincho || !gothic) GTEST_SKIP() << "this machine lacks the IPA fonts (fonts-ipafont-mincho, -gothic)";
    EXPECT_NE(outcome.out.find("\"ＭＳ 明朝\"      -> /usr/share/fonts/opentype/ipafont-mincho/ipam.ttf (IPAMincho)\n"),
              std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("\"ＭＳ ゴシック\" -> /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf (IPAGothic)\n"),
              std::string::npos) << outcome.out;
    // Everything as a bitmap offers no device fonts.
    const Outcome bitmap = Run({"--describe", "--devmode-bitmap", "--script", none});
    EXPECT_NE(bitmap.out.find("device fonts: 0\n"), std::string::npos);
}

// A page script with TrueType text played with everything as a bitmap: the page vtrx
// paints from the stream is the engine's page dot for dot, and the texts have ink.
TEST_F(QelprintTest, TrueTypeTextPrintsAsTheEngineDrewIt) {
    // The files Debian's fonts-ipafont-gothic and fonts-liberation2 install.
    for (const char* file : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"}) {
        // Without these fonts the two texts could not be drawn as the script expects, so the test
        // is skipped before anything runs.
        if (!fs::exists(file)) GTEST_SKIP() << "this machine lacks " << file;
    }
    const std::string script = Write("text.qps",
                                     "page\n"
                                     "brush solid 0x000000\n"
                                     "font truetype \"ＭＳ ゴシック\" 120\n"
                                     "text 300 600 \"漢字とかな\"\n"
                                     "font truetype \"Arial\" 100 weight 700\n"
                                     "text 300 900 \"Bold Latin text\" advances 80 80\n"
                                     "endpage\n");
    // One run gives both sides of the comparison: --out writes the printer stream, and
    // --engine-pages writes the engine's own bitmap, read below as page-1.pbm.
    const Outcome outcome = Run({"--devmode-bitmap", "--script", script, "--out", "text.vtrx", "--engine-pages", "page"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string stream = ReadAll(folder_ / "text.vtrx");
    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(std::vector<uint8_t>(stream.begin(), stream.end()));
    // Everything in the stream must be understood first; otherwise a difference in the picture
    // could come from a command the decoder passed over.
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u);
    vtrx::RenderOptions render;
    // This must equal the device's 600 dpi, or dots of the two bitmaps would not correspond one to
    // one.
    render.resolution = 600;
    const std::vector<vtrx::PageBitmap> sheets = vtrx::RenderPages(commands, render);
    ASSERT_EQ(sheets.size(), 1u);
    const vtrx::PageBitmap& sheet = sheets[0];

    // The engine's page: "P4", its size, then rows of bits, 1 black.
    const std::string pbm = ReadAll(folder_ / "page-1.pbm");
    ASSERT_EQ(pbm.rfind("P4\n", 0), 0u);
    size_t at = 3;
    const size_t space = pbm.find(' ', at);
    const size_t newline = pbm.find('\n', space);
    // One check covers both searches: if the space is missing, the search for the newline starts
    // at npos and finds nothing either.
    ASSERT_NE(newline, std::string::npos);
    const uint32_t width = static_cast<uint32_t>(std::stoul(pbm.substr(at, space - at)));
    const uint32_t height = static_cast<uint32_t>(std::stoul(pbm.substr(space + 1, newline - space - 1)));
    at = newline + 1;
    // Rows are padded to whole bytes, so a width of 4716 dots takes (4716 + 7) / 8 = 590 bytes.
    const size_t rowBytes = (width + 7) / 8;
    // With the size exactly right, the loop below cannot read past the end of the file's data.
    ASSERT_EQ(pbm.size() - at, rowBytes * height);
    ASSERT_GE(sheet.width, width);
    ASSERT_GE(sheet.height, height);
    size_t differ = 0;
    for (uint32_t y = 0; y < sheet.height; ++y) {
        for (uint32_t x = 0; x < sheet.width; ++x) {
            // The leftmost dot is the highest bit of its byte: x = 10 is in byte 1, shifted right
            // by 7 - 2 = 5. Widening y to size_t first keeps the product from overflowing 32 bits.
            const bool printed = (sheet.bits[size_t{y} * sheet.bytesPerRow + x / 8] >> (7 - x % 8)) & 1;
            // The sheet may be larger than the engine's page. The bounds test comes first so that
            // pbm is not read outside its rows, and dots beyond the page count as white, so stray
            // ink there is a difference.
            const bool drawn = x < width && y < height &&
                               ((static_cast<uint8_t>(pbm[at + size_t{y} * rowBytes + x / 8]) >> (7 - x % 8)) & 1);
            // The counter rises only on a mismatch, because && stops before it otherwise. The
            // first five are reported by position, while the total goes on counting for the check
            // below.
            if (printed != drawn && ++differ <= 5) ADD_FAILURE() << "dot " << x << ", " << y << " differs";
        }
    }
    EXPECT_EQ(differ, 0u);
    // Ink where each text stands: above its baseline from its origin on.
    const auto ink = [&](uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        // Right and bottom are exclusive, and there is no bounds check, so the rectangle has to
        // lie within the sheet.
        size_t n = 0;
        for (uint32_t y = top; y < bottom; ++y) {
            for (uint32_t x = left; x < right; ++x) n += (sheet.bits[size_t{y} * sheet.bytesPerRow + x / 8] >> (7 - x % 8)) & 1;
        }
        return n;
    };
    // Five characters of 120 dots from x = 300 give a box from 300 to 900 across and, around the
    // baseline at 600, from 480 to 630 down. This check matters because two blank pages would also
    // agree dot for dot.
    EXPECT_GT(ink(300, 600 - 120, 300 + 5 * 120, 600 + 30), 3000u);
    // "Bold Latin text" has 15 characters, here at 80 dots each, so the box runs from 300 to 1500
    // across and from 800 to 930 down.
    EXPECT_GT(ink(300, 900 - 100, 300 + 15 * 80, 900 + 30), 3000u);
    // The first text reaches up to about row 480, so the top 400 rows must be blank over the
    // sheet's full width.
    EXPECT_EQ(ink(0, 0, sheet.width, 400), 0u);
}

}  // namespace
