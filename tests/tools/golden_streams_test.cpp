// The reference jobs: every sample script played through qelprint in the ways a user
// prints it (vectors and all as a bitmap, both resolutions, several pages a sheet, a
// landscape page, a port that gets the agent and accounting blocks). Each stream must
// equal, byte for byte, the one kept in tests/golden/. A change that alters what the
// printer receives shows up here first.
//
// To take a deliberate change of the streams, run the test with QEL_UPDATE_GOLDEN=1:
// it then rewrites the kept streams from what the jobs send now.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Quoted;
using tool_test::ReadAll;

struct Variant {
    const char* name;
    std::vector<std::string> args;
};

const Variant kVariants[] = {
    {"600", {}},
    {"300", {"--set", "dmPrintQuality=300"}},
    {"nup2", {"--set", "PagesPerSheet=2"}},
    {"nup4", {"--set", "PagesPerSheet=4"}},
    {"landscape", {"--set", "dmOrientation=2"}},
    {"port", {"--port", "LPT1:"}},
};

const char* const kScripts[] = {"sample_job", "paths", "glyph_text"};

// The text scripts, in vectors only: their device fonts are the printer's, which the
// engine cannot draw into a page bitmap.
struct TextJob {
    const char* script;
    const char* variant;
};
const TextJob kTextJobs[] = {{"text", "600"}, {"text", "300"}, {"text", "landscape"}, {"text_nup", "600"},
                             {"text_nup", "300"}};

struct ReferenceJob {
    std::string name;
    std::vector<std::string> args;
};

std::vector<ReferenceJob> ReferenceJobs() {
    std::vector<ReferenceJob> jobs;
    for (const char* script : kScripts) {
        for (bool bitmap : {false, true}) {
            for (const Variant& variant : kVariants) {
                ReferenceJob job;
                job.name = std::string(script) + (bitmap ? "-bitmap-" : "-") + variant.name;
                job.args = {"--script", std::string(QEL_SAMPLES_DIR) + "/" + script + ".qps"};
                if (bitmap) job.args.push_back("--devmode-bitmap");
                job.args.insert(job.args.end(), variant.args.begin(), variant.args.end());
                jobs.push_back(job);
            }
        }
    }
    for (const TextJob& text : kTextJobs) {
        for (const Variant& variant : kVariants) {
            if (std::string(variant.name) != text.variant) continue;
            ReferenceJob job;
            job.name = std::string(text.script) + "-" + variant.name;
            job.args = {"--script", std::string(QEL_SAMPLES_DIR) + "/" + text.script + ".qps"};
            job.args.insert(job.args.end(), variant.args.begin(), variant.args.end());
            jobs.push_back(job);
        }
    }
    return jobs;
}

// The first offset at which two byte strings differ (the shorter length when one is a
// prefix of the other).
size_t FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

std::string HexAround(const std::string& bytes, size_t at) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    const size_t from = at >= 8 ? at - 8 : 0;
    for (size_t i = from; i < bytes.size() && i < at + 8; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i == at) text += '[';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
        text += i == at ? "] " : " ";
    }
    return text;
}

class GoldenStreamTest : public ::testing::TestWithParam<ReferenceJob> {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qel-golden-" + std::to_string(getpid()) + "-" + GetParam().name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_P(GoldenStreamTest, StreamEqualsTheKeptOne) {
    const ReferenceJob& job = GetParam();
    const fs::path out = folder_ / "job.vtrx";
    std::string command = "cd " + Quoted(folder_.string()) + " && " + Quoted(QELPRINT_PATH);
    for (const std::string& arg : job.args) command += " " + Quoted(arg);
    command += " --out " + Quoted(out.string()) + " >/dev/null 2>" + Quoted((folder_ / "stderr.txt").string());
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << job.name << ": " << ReadAll(folder_ / "stderr.txt");
    const std::string actual = ReadAll(out);
    ASSERT_FALSE(actual.empty());

    const fs::path kept = fs::path(QEL_GOLDEN_DIR) / (job.name + ".vtrx");
    const char* update = std::getenv("QEL_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(kept, std::ios::binary) << actual;
        return;
    }
    ASSERT_TRUE(fs::exists(kept)) << kept << " is missing; run with QEL_UPDATE_GOLDEN=1 to make it";
    const std::string expected = ReadAll(kept);
    if (actual != expected) {
        const size_t at = FirstDifference(actual, expected);
        FAIL() << job.name << ": the stream differs from " << kept << " at offset 0x" << std::hex << at
               << std::dec << " (" << actual.size() << " bytes sent, " << expected.size() << " kept)\n"
               << "  sent: " << HexAround(actual, at) << "\n  kept: " << HexAround(expected, at);
    }
}

INSTANTIATE_TEST_SUITE_P(ReferenceJobs, GoldenStreamTest, ::testing::ValuesIn(ReferenceJobs()),
                         [](const ::testing::TestParamInfo<ReferenceJob>& info) {
                             std::string name;
                             for (char c : info.param.name) name += (c == '-') ? '_' : c;
                             return name;
                         });

}  // namespace
