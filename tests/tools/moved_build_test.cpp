// A build tree copied elsewhere (as `cmake --install` lays it out: bin/ beside lib/) still
// runs: the programs and libraries find one another relative to themselves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::Quoted;

// Standard output and exit status of a shell command.
std::pair<int, std::string> Shell(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, out};
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
    const int raw = pclose(pipe);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

TEST(MovedBuild, ToolsFindTheLibrariesBesideThem) {
    const fs::path built = fs::path(QELPRINT_PATH).parent_path().parent_path();
    const fs::path moved = fs::path(::testing::TempDir()) / ("qel-moved-" + std::to_string(getpid()));
    fs::remove_all(moved);
    fs::create_directories(moved / "bin");
    fs::create_directories(moved / "lib");
    for (const char* tool : {"qelprint", "vtrxdump"}) fs::copy_file(built / "bin" / tool, moved / "bin" / tool);
    for (const auto& entry : fs::directory_iterator(built / "lib")) {
        if (entry.path().extension() == ".so") fs::copy_file(entry.path(), moved / "lib" / entry.path().filename());
    }

    // Every library of the project that the loader picks is the moved copy.
    const auto [traced, objects] = Shell("LD_TRACE_LOADED_OBJECTS=1 " + Quoted((moved / "bin" / "qelprint").string()));
    ASSERT_EQ(traced, 0);
    std::istringstream lines(objects);
    int ours = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("libqel") == std::string::npos) continue;
        ++ours;
        EXPECT_NE(line.find(moved.string() + "/"), std::string::npos) << line;
    }
    EXPECT_GE(ours, 3) << objects;

    // And the sample job plays through the moved graphics library.
    const std::string job = (moved / "job.vtrx").string();
    EXPECT_EQ(Shell(Quoted((moved / "bin" / "qelprint").string()) + " --out " + Quoted(job) + " >/dev/null").first, 0);
    EXPECT_EQ(Shell(Quoted((moved / "bin" / "vtrxdump").string()) + " --summary " + Quoted(job) + " >/dev/null").first,
              0);
    fs::remove_all(moved);
}

// An installed tree (bin/, lib/, share/qel/samples) plays its own samples: the tools
// look beside themselves before they look in the source tree they were built from.
TEST(MovedBuild, InstalledToolsUseTheInstalledSamples) {
    const fs::path built = fs::path(QELPRINT_PATH).parent_path().parent_path();
    const fs::path moved = fs::path(::testing::TempDir()) / ("qel-installed-" + std::to_string(getpid()));
    fs::remove_all(moved);
    const fs::path samples = moved / "share" / "qel" / "samples";
    fs::create_directories(moved / "bin");
    fs::create_directories(moved / "lib");
    fs::create_directories(samples);
    for (const char* tool : {"qelprint", "qelmodel"}) fs::copy_file(built / "bin" / tool, moved / "bin" / tool);
    for (const auto& entry : fs::directory_iterator(built / "lib")) {
        if (entry.path().extension() == ".so") fs::copy_file(entry.path(), moved / "lib" / entry.path().filename());
    }
    fs::copy_file(fs::path(QEL_SAMPLES_DIR) / "TESSA3.DAT", samples / "TESSA3.DAT");
    // An installed sample job of its own: one empty page.
    std::ofstream(samples / "sample_job.qps") << "page\nendpage\n";

    const auto [printed, report] = Shell(Quoted((moved / "bin" / "qelprint").string()) + " 2>&1");
    EXPECT_EQ(printed, 0) << report;
    EXPECT_NE(report.find("model      " + (samples / "TESSA3.DAT").string() + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("script     " + (samples / "sample_job.qps").string() + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("job        1 page, 0 device resets"), std::string::npos) << report;

    const auto [shown, model] = Shell(Quoted((moved / "bin" / "qelmodel").string()) + " 2>&1");
    EXPECT_EQ(shown, 0) << model;
    EXPECT_NE(model.find("Model description: " + (samples / "TESSA3.DAT").string() + "\n"), std::string::npos)
        << model;
    fs::remove_all(moved);
}

}  // namespace
