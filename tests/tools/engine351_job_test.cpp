// Jobs through the NT 3.51 engine (qelprint --engine 3.51) beside the NT 4.0 engine:
// the command line, a library of the other generation refused, the same stream from
// both libraries for scripts that use nothing the builds treat apart, and a page all
// as a bitmap (a parallelogram image, text of a TrueType and a brand face) that vtrx
// paints as the engine drew it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/engine_page.h"
#include "tests/tools/engine351_fixture.h"
#include "tests/tools/tool_run.h"
#include "tools/vtrx_decoder.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Outcome;
using tool_test::ReadAll;

const std::string kLibDir = fs::path(QELPRINT_PATH).parent_path().parent_path().string() + "/lib";
// What qelprint says when the library does not take the older engine's version.
const char kNotForTheOlderEngine[] = "does not take the NT 3.51 engine's version 0x00010002";

class Engine351JobTest : public tool_test::Engine351Fixture {
protected:
    Engine351JobTest() : Engine351Fixture("qelprint351-test") {}

    // The stream of a script through one engine and its default library.
    std::string Stream(const std::string& engine, const std::string& script, std::vector<std::string> extra = {}) {
        const std::string out = "job-" + engine + ".vtrx";
        std::vector<std::string> args = {"--engine", engine, "--script", script, "--out", out};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return ReadAll(folder_ / out);
    }

    // The page all as a bitmap through one engine, with or without its texts
    // (AllAsABitmap... below).
    void CheckAllAsABitmap(const std::string& engine, bool text);

};

TEST_F(Engine351JobTest, CommandLineValues) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--engine", "3.5"}, "--engine 3.5: 4.0 or 3.51"},
        {{"--engine", "5"}, "--engine 5: 4.0 or 3.51"},
        {{"--tick", "-1"}, "--tick -1: milliseconds, 0 to 4294967295"},
        {{"--tick", "4294967296"}, "--tick 4294967296: milliseconds, 0 to 4294967295"},
        {{"--tick", "12ms"}, "--tick 12ms: milliseconds, 0 to 4294967295"},
        {{"--kanji"}, "--kanji needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find("qelprint: " + c.message + "\n"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    const Outcome help = Run({"--help"});
    for (const char* line : {"  --engine E ", "  --tick N ", "  --kanji VALUE "}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    }
}

TEST_F(Engine351JobTest, TheOlderEngineRefusesTheLaterLibrary) {
    const Outcome outcome = Run({"--engine", "3.51", "--library", kLibDir + "/libqelgr4.so"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find(" (NT 3.51 engine)\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("qelprint: DrvEnableDriver failed, last error 119"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(kNotForTheOlderEngine), std::string::npos) << outcome.err;
}

TEST_F(Engine351JobTest, TheLaterEngineRefusesTheOlderLibrary) {
    const Outcome outcome = Run({"--library", kLibDir + "/libqelgr3.so"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("qelprint: the engine refuses the graphics library: the library is for the NT 3.51 "
                               "engine (driver version 0x00010002"),
              std::string::npos)
        << outcome.err;
}

// A script that uses nothing the two builds treat apart (a filled figure, a stroke, a
// black and white image at its own size and copied, the technology and pass-through
// escapes, on one page of the default paper at the FILE: port, one copy) gives one
// stream through both: one job name too, as --tick's default is --clock's time of day.
TEST_F(Engine351JobTest, ScriptsBothBuildsTreatAlikeGiveOneStream) {
    std::string bars = "P1\n64 8\n";
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 64; ++x) bars += ((x / 4 + y) % 3 == 0) ? "1 " : "0 ";
        bars += "\n";
    }
    Write("bars.pbm", bars);
    const std::string script = Write("plain.qps",
                                     "escape technology\n"
                                     "page\n"
                                     "escape passthrough 1B5A\n"
                                     "brush solid 0x000000\n"
                                     "move 100 100\nline 900 100 900 700\nclose\nfill\n"
                                     "pen width 3\nmove 100 800\nline 1200 900\nstroke\n"
                                     "image bars.pbm 300 300\n"
                                     "image bars.pbm 300 600 copy\n"
                                     "endpage\n");
    const std::string later = Stream("4.0", script);
    const std::string older = Stream("3.51", script);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(older, later);
    // --tick is the older library's time of the job name.
    const std::string ticked = Stream("3.51", script, {"--tick", "3600000"});
    EXPECT_NE(ticked.find("0036EE80\""), std::string::npos);
}

// Everything as a bitmap: the page vtrx paints from the stream is the engine's page dot
// for dot, through the engine and its library, with ink where each drawing stands.
void Engine351JobTest::CheckAllAsABitmap(const std::string& engine, bool text) {
    for (const char* file : {"/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"}) {
        if (!fs::exists(file)) GTEST_SKIP() << "this machine lacks " << file;
    }
    // A 4 x 4 checkerboard, laid on a parallelogram 400 dots wide and sheared.
    Write("board.pbm", "P1\n4 4\n1 0 1 0\n0 1 0 1\n1 0 1 0\n0 1 0 1\n");
    const std::string texts = text ? "font truetype \"Arial\" 100\n"
                                     "text 300 1000 \"Latin\"\n"
                                     "font brand \"TH 明朝\" 120\n"
                                     "text 300 1300 \"漢字\"\n"
                                   : "";
    const std::string script = Write("bitmap.qps", "page\n"
                                                   "brush solid 0x000000\n"
                                                   "image board.pbm 300 300 plg 700 300 400 700\n" +
                                                       texts + "endpage\n");
    const Outcome outcome = Run({"--engine", engine, "--devmode-bitmap", "--script", script, "--out", "page.vtrx",
                                 "--engine-pages", "page"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string stream = ReadAll(folder_ / "page.vtrx");
    const std::vector<vtrx::Command> commands =
        vtrx::DecodeStream(std::vector<uint8_t>(stream.begin(), stream.end()));
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u);
    vtrx::RenderOptions render;
    render.resolution = 600;
    const std::vector<vtrx::PageBitmap> sheets = vtrx::RenderPages(commands, render);
    ASSERT_EQ(sheets.size(), 1u);
    tool_test::EnginePage page;
    ASSERT_TRUE(tool_test::ReadEnginePage(ReadAll(folder_ / "page-1.pbm"), &page));
    std::string where;
    EXPECT_EQ(tool_test::DifferingDots(sheets[0], page, &where), 0u) << where;
    const auto ink = [&](uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        size_t n = 0;
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = left; x < right; ++x) n += page.Black(x, y) ? 1 : 0;
        return n;
    };
    // The board's black half, the sheared square's area being 400 x 400.
    EXPECT_NEAR(static_cast<double>(ink(300, 300, 800, 700)), 80000.0, 4000.0);
    if (!text) return;
    EXPECT_GT(ink(300, 1000 - 100, 800, 1030), 2000u);
    EXPECT_GT(ink(300, 1300 - 120, 560, 1330), 3000u);
}

TEST_F(Engine351JobTest, AllAsABitmapPrintsAsTheEngineDrewIt) { CheckAllAsABitmap("4.0", true); }

TEST_F(Engine351JobTest, AParallelogramAllAsABitmapPrintsAsTheOlderEngineDrewIt) {
    CheckAllAsABitmap("3.51", false);
}

// Enabled once the older library hands the text no printer font takes to the engine.
TEST_F(Engine351JobTest, AllAsABitmapPrintsAsTheOlderEngineDrewIt) {
    CheckAllAsABitmap("3.51", true);
}

}  // namespace
