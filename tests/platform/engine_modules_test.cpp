// Engine modules: data files loaded and mapped read-only; empty and missing files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

// Writes small files into a fresh temporary folder, loads them by UTF-16 names, maps them and
// compares size and content. A module is loaded, mapped and freed in that order, and its view is
// read before the free. The fixture saves the numbers of modules, views and handles and compares
// them at teardown, so a leak of any of the three, even after a failed call, fails the test.
class EngineModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/qel-engmod-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        modules_ = standin::engine::LiveModules();
        views_ = standin::LiveViews();
        handles_ = standin::LiveHandles();
    }
    void TearDown() override {
        // The files go first, since rmdir removes only an empty folder.
        for (const std::string& file : files_) std::remove(file.c_str());
        rmdir(folder_.c_str());
        standin::ResetFaults();
        EXPECT_EQ(standin::engine::LiveModules(), modules_);
        EXPECT_EQ(standin::LiveViews(), views_);
        EXPECT_EQ(standin::LiveHandles(), handles_);
    }

    // A file of these bytes; its name as the driver would pass it.
    std::u16string MakeFile(const std::string& name, const std::string& bytes) {
        const std::string path = folder_ + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        // With no bytes the file is still created, at length zero, as the test of empty files
        // needs.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        files_.push_back(path);
        // One byte becomes one UTF-16 unit, which suits the ASCII names used here.
        return std::u16string(path.begin(), path.end());
    }

    std::string folder_;
    std::vector<std::string> files_;
    long modules_ = 0;
    long views_ = 0;
    long handles_ = 0;
};

TEST_F(EngineModuleTest, ADataFileMapsWhole) {
    // "*NickName" line -> 2A 4E 69 63 6B ...
    const std::string text = "*NickName: \"Tessaline\"\r\n";
    std::u16string name = MakeFile("model.dat", text);
    HANDLE module = EngLoadModule(name.data());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(standin::engine::LiveModules(), modules_ + 1);
    ULONG size = 0;
    const void* view = EngMapModule(module, &size);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(size, text.size());
    EXPECT_EQ(std::memcmp(view, text.data(), size), 0);
    // Mapping again gives the same view.
    EXPECT_EQ(EngMapModule(module, &size), view);
    EngFreeModule(module);
}

// An empty file loads but has nothing to map, so the null comes from EngMapModule, with the size
// set to 0, and the module must still be freed. The names in the table fail earlier, at the load.
TEST_F(EngineModuleTest, EmptyMissingAndUnreachableFiles) {
    std::u16string empty = MakeFile("empty.vbp", "");
    HANDLE module = EngLoadModule(empty.data());
    ASSERT_NE(module, nullptr);
    // Starts at 99 so that the 0 below proves the size was written.
    ULONG size = 99;
    EXPECT_EQ(EngMapModule(module, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EngFreeModule(module);

    struct Case {
        const char* what;
        std::u16string name;
    };
    const std::vector<Case> cases = {
        {"missing file", std::u16string(folder_.begin(), folder_.end()) + u"/absent.dat"},
        {"UNC name without a Linux form", u"\\\\server\\share\\model.dat"},
        {"relative name", u"model.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is const, so a copy supplies the writable buffer that is passed on.
        std::u16string name = c.name;
        EXPECT_EQ(EngLoadModule(name.data()), nullptr);
    }
    EXPECT_EQ(EngLoadModule(nullptr), nullptr);
}

// A planned fault hits one call: the same load, and later the same map, succeeds when repeated. A
// failed map reports size 0 and leaves the module usable.
TEST_F(EngineModuleTest, FaultsAndForeignHandles) {
    std::u16string name = MakeFile("model.dat", "abc");
    standin::FailAt(standin::Service::EngLoadModule, 1);
    EXPECT_EQ(EngLoadModule(name.data()), nullptr);
    HANDLE module = EngLoadModule(name.data());
    ASSERT_NE(module, nullptr);
    standin::FailAt(standin::Service::EngMapModule, 1);
    ULONG size = 99;
    EXPECT_EQ(EngMapModule(module, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_NE(EngMapModule(module, &size), nullptr);
    EXPECT_EQ(size, 3u);
    // An address no load returned is refused by the map and ignored by the free.
    int notAModule = 0;
    EXPECT_EQ(EngMapModule(&notAModule, &size), nullptr);
    EngFreeModule(&notAModule);
    EngFreeModule(module);
    EngFreeModule(module);  // a second release is ignored
}

}  // namespace
