// The loader runs a library's entry routine by either of its names (DLLInitProc too),
// fails a load the routine refuses, and loads without it when asked.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

using ModuleFn = HMODULE (*)();
using CountFn = int (*)();

// The record of entry routine calls outlasts a test, so it is emptied beforehand; otherwise the
// counts and indexes checked below would include earlier loads.
class BaseEntryRoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        standin::ClearDllInitializeCalls();
    }
    void TearDown() override { standin::ResetFaults(); }

    static std::u16string Path(const char* file) { return standin::Utf8ToUtf16(file); }
};

TEST_F(BaseEntryRoutineTest, DllInitProcKeepsTheModuleHandleAndRunsOnce) {
    const std::u16string path = Path(QEL_ENTRY_PROBE_MODULE);
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    // The second load returns the same handle and does not run the routine again, which the attach
    // count of 1 confirms.
    HMODULE again = LoadLibraryW(path.c_str());
    EXPECT_EQ(again, module);
    auto kept = reinterpret_cast<ModuleFn>(GetProcAddress(module, "ProbeEntryModule"));
    auto attaches = reinterpret_cast<CountFn>(GetProcAddress(module, "ProbeEntryAttaches"));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(attaches, nullptr);
    // The probe reports the handle it was given on attach, which must be the one the caller
    // received.
    EXPECT_EQ(kept(), module);
    EXPECT_EQ(attaches(), 1);
    // Two loads need two frees, yet the record below holds just one attach and one detach.
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(module));
    const auto calls = standin::DllInitializeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].module, "libqel_dllentry_probe.so");
    EXPECT_EQ(calls[0].routine, "DLLInitProc");
    EXPECT_EQ(calls[0].reason, DLL_PROCESS_ATTACH);
    EXPECT_EQ(calls[1].reason, DLL_PROCESS_DETACH);
}

TEST_F(BaseEntryRoutineTest, DontResolveLoadsWithoutTheEntryRoutine) {
    const std::u16string path = Path(QEL_ENTRY_PROBE_MODULE);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(module, nullptr);
    auto kept = reinterpret_cast<ModuleFn>(GetProcAddress(module, "ProbeEntryModule"));
    auto attaches = reinterpret_cast<CountFn>(GetProcAddress(module, "ProbeEntryAttaches"));
    ASSERT_NE(kept, nullptr);
    // With the routine skipped, the probe was never handed its module, though its exports can
    // still be found and called.
    EXPECT_EQ(kept(), nullptr);
    EXPECT_EQ(attaches(), 0);
    // A later plain load of the module already there runs nothing either.
    HMODULE again = LoadLibraryW(path.c_str());
    EXPECT_EQ(again, module);
    EXPECT_EQ(attaches(), 0);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(module));
    // Checked after both frees: a module that was not attached gets no detach either.
    EXPECT_TRUE(standin::DllInitializeCalls().empty());
}

// When the routine refuses the attach, the caller sees a null handle and ERROR_DLL_INIT_FAILED.
TEST_F(BaseEntryRoutineTest, ARefusedAttachFailsTheLoad) {
    const std::u16string path = Path(QEL_REFUSE_PROBE_MODULE);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    const auto calls = standin::DllInitializeCalls();
    ASSERT_EQ(calls.size(), 1u);  // the attach, and no detach of a library never loaded
    EXPECT_EQ(calls[0].reason, DLL_PROCESS_ATTACH);
    // Not left loaded: a load skipping the routine starts afresh.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    // The record already showed a single call, so this load is there to prove that the library
    // file itself can still be loaded after the refusal.
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(BaseEntryRoutineTest, LoadLibraryExRefusesAFileOrOtherFlags) {
    const std::u16string path = Path(QEL_ENTRY_PROBE_MODULE);
    struct Row {
        HANDLE file;
        // The rows are a file handle without flags, an unsupported flag alone, and one combined
        // with the supported flag. The last shows that a known flag does not excuse an unknown
        // one.
        DWORD flags;
    } rows[] = {{reinterpret_cast<HANDLE>(1), 0}, {nullptr, 0x8}, {nullptr, DONT_RESOLVE_DLL_REFERENCES | 0x2}};
    for (const Row& row : rows) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(path.c_str(), row.file, row.flags), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

}  // namespace
