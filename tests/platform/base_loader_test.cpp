// The loader's module table, DllInitialize at the first load and the last unload, and
// the module file, user name and system folder calls.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

// Drives the loader through its Win32 calls, from a load by name through export lookup to the last
// release. Fault settings and the record of DllInitialize calls are kept outside the test object,
// so the fixture clears both before a test, and the faults again after it. Each load that succeeds
// is paired with a FreeLibrary, because a reference left over would change which later load counts
// as the first. Module controls and the user name are set and put back inside the tests that use
// them.
class BaseLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        standin::ClearDllInitializeCalls();
    }
    void TearDown() override { standin::ResetFaults(); }
};

TEST_F(BaseLoaderTest, BareNamesComeFromTheModuleTableOnly) {
    HMODULE compstui = LoadLibraryA("compstui.dll");
    ASSERT_NE(compstui, nullptr);
    EXPECT_NE(GetProcAddress(compstui, "CommonPropertySheetUIW"), nullptr);
    // The table can answer a system name with a module built under another name: compstui.dll and
    // qelcpsui give one handle.
    EXPECT_EQ(GetModuleHandleW(u"qelcpsui"), compstui);
    EXPECT_TRUE(FreeLibrary(compstui));
    HMODULE spoolss = LoadLibraryW(u"SPOOLSS.DLL");
    ASSERT_NE(spoolss, nullptr);
    EXPECT_EQ(spoolss, GetModuleHandleW(u"qelspool"));
    EXPECT_TRUE(FreeLibrary(spoolss));
    // The halftone library is in the table and built.
    HMODULE htui = LoadLibraryA("htui");
    ASSERT_NE(htui, nullptr);
    EXPECT_NE(GetProcAddress(htui, "HTUI_DeviceColorAdjustmentW"), nullptr);
    EXPECT_TRUE(FreeLibrary(htui));
    // libm.so.6 is a name the Linux loader could normally find by itself, so its refusal shows
    // that a bare name is not passed on.
    for (const char16_t* name : {u"libm.so.6", u"ctl3d32.dll", u"nosuch.dll"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name), nullptr);  // not in the table
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    // This name loaded at the top of the test, so the null can only come from the fault. The 1
    // counts from here, not from the earlier loads.
    standin::FailAt(standin::Service::LoadLibrary, 1);
    EXPECT_EQ(LoadLibraryA("compstui.dll"), nullptr);
}

TEST_F(BaseLoaderTest, ATableModuleCanBeMadeMissingAndAnExportHidden) {
    HMODULE manager = LoadLibraryW(u"ORVKVB.DLL");
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(GetProcAddress(manager, "CloseManager"), nullptr);
    // Hiding acts on a module that is already loaded, and for the named export alone:
    // OpenManagerExW is still found below.
    standin::HideExport("orvkvb.dll", "CloseManager", true);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(manager, "CloseManager"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_NE(GetProcAddress(manager, "OpenManagerExW"), nullptr);
    EXPECT_TRUE(FreeLibrary(manager));
    standin::SetModuleMissing("ORVKVB.DLL", true);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"orvkvb"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Lifts both controls at once, the missing module and the hidden export, as the reload and the
    // lookup after it show.
    standin::ClearModuleControls();
    manager = LoadLibraryW(u"ORVKVB.DLL");
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(GetProcAddress(manager, "CloseManager"), nullptr);
    EXPECT_TRUE(FreeLibrary(manager));
}

TEST_F(BaseLoaderTest, DllInitializeRunsAtTheFirstLoadAndTheLastUnload) {
    const std::u16string path = standin::Utf8ToUtf16(QEL_PROBE_MODULE);
    HMODULE first = LoadLibraryW(path.c_str());
    ASSERT_NE(first, nullptr);
    HMODULE second = LoadLibraryW(path.c_str());
    EXPECT_EQ(second, first);
    EXPECT_TRUE(FreeLibrary(second));
    // Two loads and one free leave one reference, so only the attach call is on record. The detach
    // call appears after the second free.
    auto calls = standin::DllInitializeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].reason, DLL_PROCESS_ATTACH);
    EXPECT_EQ(calls[0].module, "libqel_dllinit_probe.so");
    EXPECT_TRUE(FreeLibrary(first));
    calls = standin::DllInitializeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].reason, DLL_PROCESS_DETACH);
}

TEST_F(BaseLoaderTest, ModuleFileUserNameAndSystemFolder) {
    HMODULE base = GetModuleHandleW(u"qelbase");
    WCHAR name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(base, name, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_NE(std::u16string(name).find(u"libqelbase.so"), std::u16string::npos);
    WCHAR small[4];
    // On truncation the result is the buffer size, not the full length: 4 means three characters
    // and the terminator in small[3].
    EXPECT_EQ(GetModuleFileNameW(base, small, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[3], 0);

    standin::SetUserName(u"tanaka");
    DWORD size = 0;
    EXPECT_FALSE(GetUserNameW(nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The needed size counts the terminator: six letters of tanaka plus one. The same variable
    // then serves as the buffer size.
    EXPECT_EQ(size, 7u);
    WCHAR user[7];
    EXPECT_TRUE(GetUserNameW(user, &size));
    EXPECT_EQ(std::u16string(user), u"tanaka");
    standin::FailAt(standin::Service::GetUserName, 1);
    EXPECT_FALSE(GetUserNameW(user, &size));
    // The fixture does not set the user name, so the test leaves qeluser for those that follow.
    standin::SetUserName(u"qeluser");

    WCHAR folder[MAX_PATH];
    const UINT chars = GetSystemDirectoryW(folder, MAX_PATH);
    EXPECT_EQ(std::u16string(folder), u"C:\\WINNT\\system32");
    EXPECT_EQ(chars, 17u);
    // A result that fits excludes the terminator (17), while a buffer too small gets the size
    // needed with it (18).
    EXPECT_EQ(GetSystemDirectoryW(folder, 5), 18u);
}

}  // namespace
