// Where the two builds treat a job apart, the same script through the NT 4.0 engine and
// libqelgr4.so and through the NT 3.51 engine and libqelgr3.so gives decoded streams
// that differ just where each row says.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/engine351_fixture.h"
#include "tests/tools/tool_run.h"
#include "tools/vtrx_decoder.h"

namespace {

using tool_test::Outcome;
using tool_test::ReadAll;

// A decoded stream as lines, without the offsets, which any difference moves.
using Lines = std::vector<std::string>;

Lines LinesOf(const std::string& stream) {
    Lines lines;
    for (const vtrx::Command& command : vtrx::DecodeStream(std::vector<uint8_t>(stream.begin(), stream.end()))) {
        const std::string line = vtrx::FormatCommand(command);
        lines.push_back(line.substr(line.find("  ") + 2));
    }
    return lines;
}

// The places where two streams of the same length of lines differ.
std::vector<size_t> Differing(const Lines& a, const Lines& b) {
    std::vector<size_t> at;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) at.push_back(i);
    return at;
}

std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class Engine351RowsTest : public tool_test::Engine351Fixture {
public:
    Engine351RowsTest() : Engine351Fixture("qelprint351-rows") {}
    using Engine351Fixture::Write;

    // The decoded stream of a script through one engine and its default library.
    Lines Played(const std::string& engine, const std::string& script, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--engine", engine, "--script", script, "--out", "job.vtrx"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return LinesOf(ReadAll(folder_ / "job.vtrx"));
    }

};

const char kFigure[] = "brush solid 0x000000\nmove 100 100\nline 900 100 900 700\nclose\nfill\n";

struct Row {
    const char* name;
    std::string script;
    std::vector<std::string> both;   // options of both runs
    std::vector<std::string> older;  // options of the NT 3.51 run alone
    // Checks the NT 4.0 stream against the NT 3.51 one.
    std::function<void(const Lines& later, const Lines& older, Engine351RowsTest& test)> check;
};

// Plays each row's script through both engines and checks the two decoded streams.
void PlayRows(Engine351RowsTest& test, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string script = test.Write("row.qps", row.script);
        const Lines later = test.Played("4.0", script, row.both);
        std::vector<std::string> older = row.both;
        older.insert(older.end(), row.older.begin(), row.older.end());
        const Lines olderLines = test.Played("3.51", script, older);
        ASSERT_FALSE(later.empty());
        row.check(later, olderLines, test);
    }
}

TEST_F(Engine351RowsTest, StreamsDifferJustWhereTheBuildsDiffer) {
    PlayRows(*this, {
        // The older library names the job with the tick count where the later one takes
        // the time of day: the job line and the end-of-job line only.
        {"tick in the job name", "page\nendpage\n", {}, {"--tick", "0"},
         [](const Lines& later, const Lines& older, Engine351RowsTest&) {
             ASSERT_EQ(later.size(), older.size());
             const std::vector<size_t> at = Differing(later, older);
             ASSERT_EQ(at.size(), 2u) << Joined(older);
             for (size_t i : at) {
                 EXPECT_NE(older[i].find(" NAME=\\\""), std::string::npos) << older[i];
                 EXPECT_NE(older[i].find("00000000\\\"\""), std::string::npos) << older[i];
             }
         }},
        // Two copies: the older library collates only with the collate setting (and its
        // memory) and never asks for job separation, so the job header's collate and
        // twin-data lines alone differ.
        {"collate of two copies", "escape copycount 2\npage\nendpage\n", {}, {},
         [](const Lines& later, const Lines& older, Engine351RowsTest&) {
             ASSERT_EQ(later.size(), older.size());
             const std::vector<size_t> at = Differing(later, older);
             ASSERT_EQ(at.size(), 2u) << Joined(older);
             EXPECT_NE(later[at[0]].find("@PJL SET COLLATE=ON"), std::string::npos) << later[at[0]];
             EXPECT_NE(older[at[0]].find("@PJL SET COLLATE=OFF"), std::string::npos) << older[at[0]];
             EXPECT_NE(later[at[1]].find("@PJL SET TWINDATA=ON"), std::string::npos) << later[at[1]];
             EXPECT_NE(older[at[1]].find("@PJL SET TWINDATA=OFF"), std::string::npos) << older[at[1]];
         }},
    });
}

// The row of the older library's text: enabled once its code set from the registry is
// in this tree.
TEST_F(Engine351RowsTest, StreamsDifferWhereTheTextDiffers) {
    PlayRows(*this, {
        // The system's kanji settings name JIS78: the code-set command alone says so.
        {"kanji code set from the registry", "page\nfont device 明朝 100\nbrush solid 0x000000\ntext 300 600 \"漢字\"\nendpage\n",
         {"--kanji", "JIS78"}, {},
         [](const Lines& later, const Lines& older, Engine351RowsTest&) {
             ASSERT_EQ(later.size(), older.size());
             const std::vector<size_t> at = Differing(later, older);
             ASSERT_EQ(at.size(), 1u) << Joined(older);
             EXPECT_EQ(later[at[0]], "C2 code-set        set=JIS83");
             EXPECT_EQ(older[at[0]], "C2 code-set        set=JIS78");
         }},
    });
}

TEST_F(Engine351RowsTest, StreamsDifferWhereTheDrawingDiffers) {
    const std::string figures = std::string("page\n") + kFigure + "endpage\npage\n" + kFigure + "endpage\n";
    PlayRows(*this, {
        // An all-white page all as a bitmap: the older library sends no eject for it.
        {"white bitmap page", "page\nendpage\n", {"--devmode-bitmap"}, {},
         [](const Lines& later, const Lines& older, Engine351RowsTest&) {
             Lines without = later;
             for (auto it = without.begin(); it != without.end(); ++it) {
                 if (*it != "CR FF") continue;
                 without.erase(it);
                 break;
             }
             EXPECT_EQ(Joined(older), Joined(without));
         }},
        // No pages per sheet: the older library prints each page on its own sheet as if
        // the setting were not there, as the later library does without it.
        {"no pages per sheet", "set PagesPerSheet 2\n" + figures, {}, {},
         [figures](const Lines& later, const Lines& older, Engine351RowsTest& test) {
             const std::string single = test.Write("single.qps", figures);
             EXPECT_EQ(Joined(older), Joined(test.Played("4.0", single, {})));
             EXPECT_NE(Joined(later), Joined(older));
         }},
    });
}

}  // namespace
