// Modules and resources. The program's one resource table is defined in
// engine_ddi_test.cpp (type 300, ids 7 and 8); these tests read it through the Win32
// resource calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

// Checks module handles against what the Linux loader reports, then uses those handles to look up
// exports, resources and strings. Addresses known to lie in the program or in the base module act
// as anchors, and dladdr gives the expected handle independently of the calls under test. Resource
// lookups run in steps: find an entry, then size, load and lock it. The string cases depend on an
// entry in the program's table and are skipped when it is absent.
constexpr WORD kTestType = 300;
// The resource includes the terminator, so sizeof gives the expected size: 14 characters plus one
// is 15 bytes.
constexpr char kEntry7[] = "resource 300/7";
// A string the program's table is to carry for the LoadStringW cases: u"ﾎｯﾊﾟ 1" as
// {RT_STRING_ID, 900, text, 12}.
constexpr UINT kTestStringId = 900;
// Six UTF-16 units, because the half-width sound mark after the third kana is a unit of its own.
// The expected lengths below count units.
const std::u16string kTestString = u"ﾎｯﾊﾟ 1";

// The load address of the module holding an address, straight from the loader.
HMODULE LoaderBaseOf(const void* address) {
    // dladdr returns 0 when no module holds the address. The result is then null, which callers
    // must not take for the program, although Win32 calls accept null in that sense.
    Dl_info info{};
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

// GetLastError is defined in the base module, so its address leads to that module's handle.
HMODULE BaseModule() { return LoaderBaseOf(reinterpret_cast<const void*>(&GetLastError)); }

// Faults are reset on both sides because some tests make FindResource or LoadString fail, and a
// leftover would hit the next lookup.
class BaseModulesTest : public ::testing::Test {
protected:
    void SetUp() override { standin::ResetFaults(); }
    void TearDown() override { standin::ResetFaults(); }
};

TEST_F(BaseModulesTest, ModuleHandlesAreLoadAddresses) {
    // Static, so that it lies in the program's image. A local would be on the stack, which belongs
    // to no module.
    static int anchor;
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program, LoaderBaseOf(&anchor));
    HMODULE fromAddress = nullptr;
    // With the address flag the name argument is read as an address, not as text. The
    // unchanged-refcount flag means that no FreeLibrary is owed for the handle.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&anchor), &fromAddress));
    EXPECT_EQ(fromAddress, program);
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&GetLastError), &fromAddress));
    EXPECT_EQ(fromAddress, BaseModule());
    EXPECT_NE(fromAddress, program);
    // Letter case, folder, extension and the Linux lib prefix all drop out of the comparison, so
    // the four spellings lead to one module.
    for (const char16_t* name : {u"qelbase", u"QELBASE.DLL", u"libqelbase.so", u"C:\\windows\\system32\\qelbase.dll"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        EXPECT_EQ(GetModuleHandleW(name), BaseModule());
    }
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(u"nosuchmodule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // Starts non-null so that the check below proves the failed call clears the output. Address 16
    // lies in no module.
    HMODULE none = program;
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(16), &none));
    EXPECT_EQ(none, nullptr);
}

TEST_F(BaseModulesTest, GetProcAddressFindsOnlyTheModulesOwnExports) {
    EXPECT_EQ(GetProcAddress(BaseModule(), "GetLastError"), reinterpret_cast<void*>(&GetLastError));
    EXPECT_NE(GetProcAddress(GetModuleHandleW(nullptr), "QelResourceDirectory"), nullptr);
    // The spooler imports GetLastError from the base module; it does not export it.
    HMODULE spooler = GetModuleHandleW(u"qelspool.dll");
    ASSERT_NE(spooler, nullptr);
    SetLastError(0);
    // A plain dlsym on a handle also searches the libraries that module depends on and could find
    // GetLastError in the base module. The null shows that the owner of the symbol is checked as
    // well.
    EXPECT_EQ(GetProcAddress(spooler, "GetLastError"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(BaseModule(), "NoSuchExport"), nullptr);
    // A small number in place of a name pointer means an ordinal, so it must be told apart before
    // anything reads it as a string.
    EXPECT_EQ(GetProcAddress(BaseModule(), reinterpret_cast<LPCSTR>(1)), nullptr);  // ordinals are not kept
}

TEST_F(BaseModulesTest, LoadLibraryByPathOrBareNameAndFreeLibrary) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&GetLastError), &info), 0);
    // The loader reports a Linux path. Turning it into Windows form sends the load through the
    // same path translation a caller's name would take.
    const std::u16string path = standin::ToWindowsPath(info.dli_fname);
    HMODULE byPath = LoadLibraryW(path.c_str());
    EXPECT_EQ(byPath, BaseModule());
    HMODULE byName = LoadLibraryW(u"qelbase.dll");  // found in the system folder
    EXPECT_EQ(byName, BaseModule());
    EXPECT_TRUE(FreeLibrary(byPath));
    EXPECT_TRUE(FreeLibrary(byName));
    // The module is still mapped, as the GetLastError call below needs it. The refusal therefore
    // comes from counting loads: two were made and two were given back.
    EXPECT_FALSE(FreeLibrary(byName));  // both references are gone
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryW(u"\\\\server\\share\\x.dll"), nullptr);
}

TEST_F(BaseModulesTest, FindLoadAndSizeAResourceOfTheProgram) {
    // Null stands for the program, so both handles must reach the same entry. The cast gives the
    // list a single element type.
    for (HMODULE module : {static_cast<HMODULE>(nullptr), GetModuleHandleW(nullptr)}) {
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(kTestType));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(SizeofResource(module, found), sizeof kEntry7);
        HGLOBAL loaded = LoadResource(module, found);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(std::memcmp(LockResource(loaded), kEntry7, sizeof kEntry7), 0);
    }
}

TEST_F(BaseModulesTest, ResourceMissesGiveTheirErrors) {
    struct Case {
        const char* name;
        HMODULE module;
        LPCWSTR id;
        LPCWSTR type;
        DWORD lastError;
    };
    // Each row spoils one part of a lookup that would otherwise succeed, and the error names the
    // part. Type 301 with the valid id 7 reports the type, not the id.
    const std::vector<Case> cases = {
        {"missing id", nullptr, MAKEINTRESOURCEW(9), MAKEINTRESOURCEW(kTestType), ERROR_RESOURCE_NAME_NOT_FOUND},
        {"missing type", nullptr, MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(301), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"named id", nullptr, u"SEVEN", MAKEINTRESOURCEW(kTestType), ERROR_RESOURCE_NAME_NOT_FOUND},
        {"named type", nullptr, MAKEINTRESOURCEW(7), u"TYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
        // A module without a table must not answer with the table of the program.
        {"module without resources", BaseModule(), MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(kTestType),
         ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(FindResourceW(c.module, c.id, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.lastError);
    }
    static const int notAnEntry = 0;
    // A readable address that is no table entry. SizeofResource and LoadResource must reject it
    // instead of treating the memory behind it as an entry.
    HRSRC bogus = const_cast<int*>(&notAnEntry);
    EXPECT_EQ(SizeofResource(nullptr, bogus), 0u);
    EXPECT_EQ(LoadResource(nullptr, bogus), nullptr);
    standin::FailAt(standin::Service::FindResource, 1);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(kTestType)), nullptr);
    // The same call succeeds right after the injected failure, so the fault lasted for one call.
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(kTestType)), nullptr);
}

TEST_F(BaseModulesTest, MissingStringGivesZeroAndAnEmptyBuffer) {
    // Filled beforehand, so an untouched buffer would not pass for an empty string.
    WCHAR buffer[8] = {u'x', u'x'};
    EXPECT_EQ(LoadStringW(nullptr, 4321, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 0);
    // A null buffer with room claimed is an error, which the last error reports. The result 0
    // alone is the same as for a missing string.
    EXPECT_EQ(LoadStringW(nullptr, 4321, nullptr, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(BaseModulesTest, LoadStringTruncatesAndAlwaysTerminates) {
    if (FindResourceW(nullptr, MAKEINTRESOURCEW(kTestStringId), RT_STRING) == nullptr)
        GTEST_SKIP() << "the program's resource table carries no string 900";
    struct Case {
        int chars;
        int result;
        std::u16string text;
    };
    // The room includes the terminator and the result does not: 7 holds all six units, 6 cuts to
    // five, and 1 leaves space for the terminator only.
    const std::vector<Case> cases = {
        {32, 6, kTestString}, {7, 6, kTestString}, {6, 5, kTestString.substr(0, 5)}, {2, 1, kTestString.substr(0, 1)},
        {1, 0, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        // The buffer is larger than the room passed in and full of marks, so a missing terminator
        // would show up as extra # characters in the comparison.
        std::vector<WCHAR> buffer(32, u'#');
        EXPECT_EQ(LoadStringW(nullptr, kTestStringId, buffer.data(), c.chars), c.result);
        EXPECT_EQ(std::u16string(buffer.data()), c.text);
    }
    // With no room given the caller receives a pointer to the read-only text.
    const WCHAR* text = nullptr;
    // With room 0 the buffer argument is really the address of a pointer, hence the cast. The
    // result is the length of the text.
    EXPECT_EQ(LoadStringW(nullptr, kTestStringId, reinterpret_cast<LPWSTR>(&text), 0), 6);
    ASSERT_NE(text, nullptr);
    // The length is passed explicitly, so the check does not rely on a terminator after the text
    // in the table.
    EXPECT_EQ(std::u16string(text, 6), kTestString);
    standin::FailAt(standin::Service::LoadString, 1);
    WCHAR buffer[8] = {u'x'};
    EXPECT_EQ(LoadStringW(nullptr, kTestStringId, buffer, 8), 0);
    // An injected failure also has to empty the buffer, as a missing string does.
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
