// A folder of one test's own in the system's temporary folder: made fresh with a unique
// name, so tests that run at the same time (other test programs, other build trees)
// never share a file, and removed with its contents when the test is done.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace qel_test {

class TestFolder {
public:
    // `stem` begins the folder's name, for a reader of the temporary folder.
    explicit TestFolder(const std::string& stem = "qel-test") {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / (stem + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "cannot make a folder like " << pattern;
    }
    ~TestFolder() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A file of the folder.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace qel_test
