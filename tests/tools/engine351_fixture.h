// What the jobs through both engines share: qelprint run in a folder of the test's own,
// and files written into it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/test_folder.h"
#include "tests/tools/tool_run.h"

namespace tool_test {

class Engine351Fixture : public ::testing::Test {
protected:
    explicit Engine351Fixture(const char* folderName) : folder_(folderName) {}

    Outcome Run(const std::vector<std::string>& args) { return RunIn(folder_.path(), QELPRINT_PATH, args); }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return (folder_ / name).string();
    }

    qel_test::TestFolder folder_;
};

}  // namespace tool_test
