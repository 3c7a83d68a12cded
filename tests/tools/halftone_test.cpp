// Greys printed all as a bitmap are halftoned by the engine, as the driver's
// DrvDitherColor asks: each grey of a ramp covers the sheet with the density of the
// shade the vector stream sends for it (a pattern of one grey pixel too), where it used
// to print solid black.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"
#include "tools/vtrx_decoder.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Quoted;
using tool_test::ReadAll;

struct Patch {
    int x;
    int y;
    std::string brush;
    int grey;  // the grey it stands for, 0 black to 255 white
};

// Squares of 600 dots at 600 dpi; the first (black) one finds the page on the sheet.
const std::vector<Patch> kRamp = {
    {600, 600, "solid 0x000000", 0},        {1500, 600, "solid 0x404040", 0x40},
    {2400, 600, "solid 0x808080", 0x80},    {3300, 600, "solid 0xC0C0C0", 0xC0},
    {600, 1500, "solid 0xF8F8F8", 0xF8},    {1500, 1500, "solid 0xFFFFFF", 0xFF},
    {2400, 1500, "pattern 1 1 0x808080", 0x80},
};

std::string RampScript() {
    std::string script = "page\n";
    for (const Patch& p : kRamp) {
        const std::string l = std::to_string(p.x), t = std::to_string(p.y);
        const std::string r = std::to_string(p.x + 600), b = std::to_string(p.y + 600);
        script += "brush " + p.brush + "\nmove " + l + " " + t + "\nline " + r + " " + t + " " + r + " " + b + " " + l +
                  " " + b + "\nclose\nfill\n";
    }
    return script + "endpage\n";
}

class Halftone : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) / ("qel-halftone-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(folder_ / "ramp.qps") << RampScript();
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<vtrx::Command> Job(const std::string& name, const std::string& extra) {
        const fs::path out = folder_ / (name + ".vtrx");
        const std::string command = Quoted(QELPRINT_PATH) + " --script " + Quoted((folder_ / "ramp.qps").string()) +
                                    " --out " + Quoted(out.string()) + " " + extra + " >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
        const std::string bytes = ReadAll(out);
        return vtrx::DecodeStream(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }

    fs::path folder_;
};

TEST_F(Halftone, GreysAsABitmapHaveTheVectorShadesDensity) {
    // The vector stream: one solid fill a grey, its shade from 16 (black) to 79 (white).
    std::vector<double> vectorDensity;
    for (const vtrx::Command& c : Job("vector", "")) {
        if (c.mnemonic == "A5 fill" && c.Value("kind") == "solid") {
            vectorDensity.push_back(1.0 - static_cast<double>(c.Number("shade1").value_or(0) - 16) / 63.0);
        }
    }
    ASSERT_GE(vectorDensity.size(), 6u);

    vtrx::RenderOptions options;
    options.resolution = 600;
    const std::vector<vtrx::PageBitmap> sheets = vtrx::RenderPages(Job("bitmap", "--devmode-bitmap"), options);
    ASSERT_FALSE(sheets.empty());
    const vtrx::PageBitmap& sheet = sheets.front();
    uint32_t left = sheet.width, top = sheet.height;
    for (uint32_t y = 0; y < sheet.height; ++y) {
        for (uint32_t x = 0; x < sheet.width; ++x) {
            if (sheet.Black(x, y)) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    }
    ASSERT_LT(left, sheet.width) << "nothing printed";
    for (size_t i = 0; i < kRamp.size(); ++i) {
        const Patch& p = kRamp[i];
        SCOPED_TRACE(p.brush);
        // The inside of the square, a whole number of dither cells.
        const uint32_t x0 = left + static_cast<uint32_t>(p.x - 600) + 64, y0 = top + static_cast<uint32_t>(p.y - 600) + 64;
        int black = 0;
        for (uint32_t y = y0; y < y0 + 472; ++y) {
            for (uint32_t x = x0; x < x0 + 472; ++x) black += sheet.Black(x, y) ? 1 : 0;
        }
        const double density = black / (472.0 * 472.0);
        EXPECT_NEAR(density, 1.0 - p.grey / 255.0, 0.03);
        if (i < 6) {
            EXPECT_NEAR(density, vectorDensity[i], 0.03);
        }
    }
}

}  // namespace
