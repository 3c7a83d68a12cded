// Glyph text as a whole job: the sample glyph script through qelprint and the built
// graphics library at 600 and 300 dpi. The sheets vtrxdump paints from the stream (the
// downloaded cells where CC prints them) equal, dot for dot, the same pages drawn all as
// a bitmap by the engine with the same FreeType glyphs; the glyph memory's life across
// pages and sheets shows in the commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"
#include "tools/vtrx_decoder.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Quoted;
using tool_test::ReadAll;

const std::string kGlyphScript = std::string(QEL_SAMPLES_DIR) + "/glyph_text.qps";
const std::string kSampleModel = std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT";

class GlyphJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("glyph-job-test-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The stream of the glyph script with these options, decoded; fails the test when the
    // job fails or a byte does not decode.
    std::vector<vtrx::Command> Job(const std::string& name, const std::vector<std::string>& args) {
        const fs::path out = folder_ / (name + ".vtrx");
        std::string command = Quoted(QELPRINT_PATH) + " --script " + Quoted(kGlyphScript) + " --out " +
                              Quoted(out.string());
        for (const std::string& arg : args) command += " " + Quoted(arg);
        const tool_test::Outcome outcome = tool_test::RunShell(command, folder_ / "stderr.txt");
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const std::string bytes = ReadAll(out);
        std::vector<vtrx::Command> commands = vtrx::DecodeStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_EQ(vtrx::CountUndecodable(commands) + vtrx::CountProblems(commands), 0u) << vtrx::FormatCommands(commands);
        return commands;
    }

    // The sample model with its glyph-cache lines replaced.
    std::string Model(const std::string& from, const std::string& to) {
        std::string text = ReadAll(kSampleModel);
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
        const fs::path path = folder_ / "MODEL.DAT";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path folder_;
};

size_t Count(const std::vector<vtrx::Command>& commands, const std::string& mnemonic) {
    size_t n = 0;
    for (const vtrx::Command& c : commands) n += c.mnemonic == mnemonic ? 1 : 0;
    return n;
}

TEST_F(GlyphJobTest, PrintedSheetsEqualTheEnginesPageBitmaps) {
    for (const char* dpi : {"600", "300"}) {
        SCOPED_TRACE(dpi);
        const std::vector<std::string> resolution = {"--set", std::string("dmPrintQuality=") + dpi};
        std::vector<std::string> bitmapArgs = resolution;
        bitmapArgs.push_back("--devmode-bitmap");
        const std::vector<vtrx::Command> glyphs = Job(std::string("glyphs-") + dpi, resolution);
        const std::vector<vtrx::Command> bitmap = Job(std::string("bitmap-") + dpi, bitmapArgs);
        // The glyph job prints from the cache alone; the bitmap job has no glyph command.
        EXPECT_GT(Count(glyphs, "C1 glyph-add"), 50u);
        EXPECT_GT(Count(glyphs, "CC char"), Count(glyphs, "C1 glyph-add") + Count(glyphs, "C0 glyph-open"));
        EXPECT_EQ(Count(glyphs, "F2 image") + Count(glyphs, "F4 image"), 0u);
        EXPECT_EQ(Count(bitmap, "CC char"), 0u);

        vtrx::RenderOptions options;
        options.resolution = static_cast<uint32_t>(std::stoul(dpi));
        const std::vector<vtrx::PageBitmap> printed = vtrx::RenderPages(glyphs, options);
        const std::vector<vtrx::PageBitmap> drawn = vtrx::RenderPages(bitmap, options);
        ASSERT_EQ(printed.size(), 2u);
        ASSERT_EQ(drawn.size(), printed.size());
        for (size_t sheet = 0; sheet < printed.size(); ++sheet) {
            SCOPED_TRACE(sheet);
            ASSERT_EQ(printed[sheet].width, drawn[sheet].width);
            ASSERT_EQ(printed[sheet].height, drawn[sheet].height);
            size_t ink = 0, differences = 0;
            for (uint32_t y = 0; y < printed[sheet].height; ++y) {
                for (uint32_t x = 0; x < printed[sheet].width; ++x) {
                    const bool a = printed[sheet].Black(x, y);
                    ink += a ? 1 : 0;
                    if (a != drawn[sheet].Black(x, y) && differences++ < 5) ADD_FAILURE() << "dot " << x << ", " << y;
                }
            }
            EXPECT_EQ(differences, 0u);
            EXPECT_GT(ink, 20000u);
        }
    }
}

TEST_F(GlyphJobTest, SecondPageHitsHeldCellsAndDownloadsIntoTheNextFont) {
    const std::vector<vtrx::Command> commands = Job("pages", {});
    size_t eject = 0;
    while (eject < commands.size() && commands[eject].kind != vtrx::CommandKind::Eject) ++eject;
    ASSERT_LT(eject, commands.size());
    std::vector<std::string> fontsBefore, fontsAfter;
    size_t resets = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        const vtrx::Command& c = commands[i];
        if (c.mnemonic == "BC glyph-reset") ++resets;
        if (c.mnemonic == "C0 glyph-open" || c.mnemonic == "C1 glyph-add") {
            (i < eject ? fontsBefore : fontsAfter).push_back(c.Value("font"));
        }
    }
    // One reset at the job's first drawing; page 1 fills font F000, page 2 opens F001
    // with only the glyphs page 1 did not have, and selects F000 again for the others.
    EXPECT_EQ(resets, 1u);
    ASSERT_FALSE(fontsBefore.empty());
    ASSERT_FALSE(fontsAfter.empty());
    EXPECT_EQ(fontsBefore, std::vector<std::string>(fontsBefore.size(), fontsBefore[0]));
    EXPECT_EQ(fontsAfter, std::vector<std::string>(fontsAfter.size(), fontsAfter[0]));
    EXPECT_NE(fontsBefore[0], fontsAfter[0]);
    EXPECT_LT(fontsAfter.size(), 25u);
    bool selectsOld = false;
    for (size_t i = eject; i < commands.size(); ++i) {
        if (commands[i].mnemonic == "CB db-font" && commands[i].Value("id") == fontsBefore[0]) selectsOld = true;
    }
    EXPECT_TRUE(selectsOld);
}

TEST_F(GlyphJobTest, SheetResetModelDownloadsAgainOnEverySheet) {
    const std::string model = Model("*FontCache: 1", "*FontCache: 2");
    const std::vector<vtrx::Command> commands = Job("sheets", {"--model", model});
    EXPECT_EQ(Count(commands, "BC glyph-reset"), 2u);
    // Both pages open the first downloaded font again.
    size_t opens = 0;
    for (const vtrx::Command& c : commands) {
        if (c.mnemonic == "C0 glyph-open") {
            ++opens;
            EXPECT_EQ(c.Number("font"), 0xF000);
        }
    }
    EXPECT_EQ(opens, 2u);
}

TEST_F(GlyphJobTest, FullGlyphMemorySendsImagesAndIsResetAtTheNextPage) {
    // A printer with 4000 bytes of download memory: the first page fills it.
    const std::string model = Model(" 256000 ", " 4000 ");
    const std::vector<vtrx::Command> commands = Job("full", {"--model", model});
    size_t eject = 0;
    while (eject < commands.size() && commands[eject].kind != vtrx::CommandKind::Eject) ++eject;
    ASSERT_LT(eject, commands.size());
    size_t imagesBefore = 0, resetsAfter = 0, opensAfter = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (i < eject && commands[i].mnemonic == "F2 image") ++imagesBefore;
        if (i > eject && commands[i].mnemonic == "BC glyph-reset") ++resetsAfter;
        if (i > eject && commands[i].mnemonic == "C0 glyph-open") {
            ++opensAfter;
            EXPECT_EQ(commands[i].Number("font"), 0xF000);
        }
    }
    EXPECT_GT(imagesBefore, 10u);
    EXPECT_EQ(resetsAfter, 1u);
    EXPECT_EQ(opensAfter, 1u);
}

TEST_F(GlyphJobTest, GlyphInAPrinterFontStringLeavesThePrinterFontSelected) {
    // "~" has no code in the printer font that takes ＭＳ 明朝: it goes as a glyph from the
    // cache, and the characters after it are printed in the printer font again.
    const fs::path script = folder_ / "tilde.qps";
    std::ofstream(script) << "page\n  brush solid 0x000000\n  font truetype \"ＭＳ 明朝\" 80\n"
                             "  text 300 400 \"日本~語の\"\nendpage\n";
    const fs::path out = folder_ / "tilde.vtrx";
    const tool_test::Outcome outcome = tool_test::RunShell(
        Quoted(QELPRINT_PATH) + " --script " + Quoted(script.string()) + " --out " + Quoted(out.string()),
        folder_ / "stderr.txt");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string bytes = ReadAll(out);
    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    std::vector<std::string> text;
    for (const vtrx::Command& c : commands) {
        if (c.mnemonic == "CB db-font") text.push_back("CB " + c.Value("id"));
        if (c.mnemonic == "C0 glyph-open") text.push_back("C0");
        if (c.mnemonic == "CC char") text.push_back("CC " + c.Value("code"));
        if (c.mnemonic == "CD chars") text.push_back("CD " + c.Value("count"));
    }
    ASSERT_GE(text.size(), 6u);
    const std::string printerFont = text[0];
    EXPECT_NE(printerFont, "CB 0xF000");
    EXPECT_EQ(text, (std::vector<std::string>{printerFont, "CD 2", "C0", "CB 0xF000", "CC 0x0000", printerFont, "CD 2"}));
}

}  // namespace
