// The base services the user-mode graphics library adds: local memory, loaded resources,
// the module's thread calls, the registry, the tick count, the system time and
// RtlUnicodeToMultiByteN, each with its failures and counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/testing_services.h"

namespace {

// SetUp records how many local blocks and loaded resources are live, and TearDown expects the same
// numbers again and no open registry key. A test that forgets to free or close something therefore
// fails in TearDown, even if its own expectations held.
class BaseUserModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        standin::ClearRegistry();
        locals_ = standin::LiveLocalBlocks();
        resources_ = standin::LiveLoadedResources();
    }
    void TearDown() override {
        standin::ResetFaults();
        standin::ClearRegistry();
        standin::ClearTickCount();
        standin::ClearLocalTime();
        EXPECT_EQ(locals_, standin::LiveLocalBlocks());
        EXPECT_EQ(resources_, standin::LiveLoadedResources());
        EXPECT_EQ(0, standin::LiveRegistryKeys());
    }
    // Counts at the start of the test. Comparing against them rather than against zero keeps
    // blocks that were already live from failing a test.
    long locals_ = 0, resources_ = 0;
};

TEST_F(BaseUserModeTest, LocalMemoryIsCountedAndCanFail) {
    auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(nullptr, block);
    // LPTR asks for zeroed memory, so all 64 bytes must read 0 before anything is written to them.
    EXPECT_EQ(std::vector<BYTE>(64, 0), std::vector<BYTE>(block, block + 64));
    EXPECT_EQ(locals_ + 1, standin::LiveLocalBlocks());
    // A request for zero bytes still gives a block of its own, which has to be freed like the
    // others.
    HLOCAL empty = LocalAlloc(LMEM_FIXED, 0);
    EXPECT_NE(nullptr, empty);
    // LocalFree returns null on success and the handle itself on failure; freeing null also
    // returns null.
    EXPECT_EQ(nullptr, LocalFree(empty));
    EXPECT_EQ(nullptr, LocalFree(block));
    EXPECT_EQ(nullptr, LocalFree(nullptr));
    // A block freed twice, or never allocated, comes back with error 6.
    SetLastError(0);
    EXPECT_EQ(block, LocalFree(block));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    // The position counts from this call on: two blocks were allocated earlier, yet it is the
    // second allocation after this line that fails.
    standin::FailAt(standin::Service::LocalAlloc, 2);
    HLOCAL first = LocalAlloc(LPTR, 8);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, LocalAlloc(LPTR, 8));
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, GetLastError());
    // The failed allocation is counted too: 64 bytes, 0 bytes, the first 8 and the refused 8 make
    // four.
    EXPECT_EQ(4, standin::CallCount(standin::Service::LocalAlloc));
    LocalFree(first);
}

TEST_F(BaseUserModeTest, LoadedResourcesAreGivenBackOnce) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(300));
    ASSERT_NE(nullptr, found);
    HGLOBAL first = LoadResource(module, found);
    // Loading the same resource twice counts twice, so each load needs its own FreeResource.
    HGLOBAL second = LoadResource(module, found);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(resources_ + 2, standin::LiveLoadedResources());
    EXPECT_EQ(first, LockResource(first));
    // FreeResource returns FALSE when it succeeds, so EXPECT_FALSE is the good case here and
    // EXPECT_TRUE below means refused.
    EXPECT_FALSE(FreeResource(first));
    EXPECT_FALSE(FreeResource(second));
    EXPECT_EQ(resources_, standin::LiveLoadedResources());
    static const char notLoaded[4] = {};
    EXPECT_TRUE(FreeResource(const_cast<char*>(notLoaded)));  // never handed out
    EXPECT_TRUE(FreeResource(nullptr));
    standin::FailAt(standin::Service::LoadResource, 1);
    EXPECT_EQ(nullptr, LoadResource(module, found));
    EXPECT_EQ(resources_, standin::LiveLoadedResources());
    HGLOBAL third = LoadResource(module, found);
    // A failed lock does not unload the resource. It must still be freed, or the count in TearDown
    // is off by one.
    standin::FailAt(standin::Service::LockResource, 1);
    EXPECT_EQ(nullptr, LockResource(third));
    EXPECT_FALSE(FreeResource(third));
}

TEST_F(BaseUserModeTest, ThreadCallsOfALoadedModuleOnly) {
    EXPECT_TRUE(DisableThreadLibraryCalls(GetModuleHandleW(nullptr)));
    // The address of a variable in the program is not a module handle, so it is refused just as
    // null is.
    static int notAModule = 0;
    SetLastError(0);
    EXPECT_FALSE(DisableThreadLibraryCalls(&notAModule));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(DisableThreadLibraryCalls(nullptr));
    standin::FailAt(standin::Service::DisableThreadLibraryCalls, 1);
    EXPECT_FALSE(DisableThreadLibraryCalls(GetModuleHandleW(nullptr)));
    // Refused calls and the injected failure count as well: one success, two bad handles and one
    // fault.
    EXPECT_EQ(4, standin::CallCount(standin::Service::DisableThreadLibraryCalls));
}

TEST_F(BaseUserModeTest, RegistryOpensQueriesAndCloses) {
    // Only the deepest key is set up, yet its parent can be opened below. The value with the empty
    // name is the key's default value, which a query reads by passing a null name.
    standin::SetRegistryText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qel\\Key", u"Name", u"abc");
    standin::SetRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qel\\Key", u"", REG_DWORD, {1, 0, 0, 0});
    HKEY parent = nullptr, key = nullptr;
    // Registry calls return their error as the result instead of leaving it for GetLastError.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, static_cast<DWORD>(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", 0,
                                                                      KEY_READ, &key)));
    EXPECT_EQ(nullptr, key);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, static_cast<DWORD>(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Qel", 0,
                                                                      KEY_READ, &key)));
    // Key names are matched without regard to case, and the second open is relative to the parent
    // handle, so "key" finds SOFTWARE\Qel\Key.
    ASSERT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\QEL", 0, KEY_READ, &parent)));
    ASSERT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegOpenKeyExW(parent, u"key", 0, KEY_READ, &key)));
    EXPECT_EQ(2, standin::LiveRegistryKeys());

    DWORD type = 0, size = 0;
    // With no data buffer the call succeeds and only reports type and size. The size is in bytes
    // with the NUL: "abc" is 4 characters of 2 bytes, so 8.
    EXPECT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegQueryValueExW(key, u"NAME", nullptr, &type, nullptr, &size)));
    EXPECT_EQ(REG_SZ, type);
    EXPECT_EQ(8u, size);
    BYTE data[8] = {};
    // Two bytes too few: the call fails with ERROR_MORE_DATA and replaces the 6 with the 8 bytes
    // needed.
    DWORD small = 6;
    EXPECT_EQ(ERROR_MORE_DATA, static_cast<DWORD>(RegQueryValueExW(key, u"Name", nullptr, &type, data, &small)));
    EXPECT_EQ(8u, small);
    DWORD room = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegQueryValueExW(key, u"Name", nullptr, &type, data, &room)));
    EXPECT_EQ(8u, room);
    // Comparing 8 bytes takes in the terminator as well as the three letters.
    EXPECT_EQ(0, std::memcmp(data, u"abc", 8));
    // The size is overwritten by each query, so the full room has to be set again before the
    // buffer is reused; the DWORD value then brings it down to 4.
    room = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegQueryValueExW(key, nullptr, nullptr, &type, data, &room)));
    EXPECT_EQ(REG_DWORD, type);
    EXPECT_EQ(4u, room);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, static_cast<DWORD>(RegQueryValueExW(key, u"Missing", nullptr, &type, data, &room)));
    // The reserved argument has to be null; a pointer to a zero value is refused too.
    DWORD reserved = 0;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, static_cast<DWORD>(RegQueryValueExW(key, u"Name", &reserved, &type, data, &room)));
    // A value belongs to the key that holds it: the parent does not find the "Name" of its subkey.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, static_cast<DWORD>(RegQueryValueExW(parent, u"Name", nullptr, &type, data, &room)));

    standin::FailAt(standin::Service::RegQueryValue, 1);
    EXPECT_NE(ERROR_SUCCESS, static_cast<DWORD>(RegQueryValueExW(key, u"Name", nullptr, &type, data, &room)));
    standin::FailAt(standin::Service::RegOpenKey, 1);
    // Starting from a non-null handle shows that a failed open writes null and does not merely
    // leave the variable alone.
    HKEY refused = reinterpret_cast<HKEY>(1);
    EXPECT_NE(ERROR_SUCCESS, static_cast<DWORD>(RegOpenKeyExW(parent, u"key", 0, KEY_READ, &refused)));
    EXPECT_EQ(nullptr, refused);

    EXPECT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegCloseKey(key)));
    // A closed handle is dead for closing and for queries alike, while the parent opened before it
    // stays valid and needs its own close.
    EXPECT_EQ(ERROR_INVALID_HANDLE, static_cast<DWORD>(RegCloseKey(key)));
    EXPECT_EQ(ERROR_INVALID_HANDLE, static_cast<DWORD>(RegQueryValueExW(key, u"Name", nullptr, &type, data, &room)));
    EXPECT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegCloseKey(parent)));
}

TEST_F(BaseUserModeTest, TickCountAndSystemTimeFollowTheTestClock) {
    // 48600000 milliseconds are 13.5 hours.
    standin::SetTickCount(48600000);
    EXPECT_EQ(48600000u, GetTickCount());
    standin::ClearTickCount();
    const DWORD first = GetTickCount();
    EXPECT_GE(GetTickCount() - first, 0u);

    // Saturday (6), 19 December 2026, 13:30:05.250; the day of the week precedes the day.
    const SYSTEMTIME clock{2026, 12, 6, 19, 13, 30, 5, 250};
    // The system time follows the clock set as local time with no time zone shift, so the two
    // structures must match byte for byte.
    standin::SetLocalTime(clock);
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    EXPECT_EQ(0, std::memcmp(&clock, &utc, sizeof clock));
    standin::ClearLocalTime();
    GetSystemTime(&utc);
    EXPECT_GE(utc.wYear, 2024);
    EXPECT_LE(utc.wHour, 23);
    // A null pointer is accepted; the test only needs the call to return.
    GetSystemTime(nullptr);
}

// One conversion: maxBytes is the room in the output in bytes, and expected holds the raw code
// page bytes without a terminator.
struct RtlCase {
    const char* name;
    std::u16string text;
    ULONG maxBytes;
    std::string expected;
};

// Running out of room is no error: the call still returns STATUS_SUCCESS and reports the bytes
// written. With room for 2, "A" takes one byte and the hiragana needs two, so it is dropped whole
// and 1 is reported.
TEST_F(BaseUserModeTest, UnicodeToAnsiKeepsDoubleByteCharactersWhole) {
    const std::vector<RtlCase> cases = {
        {"ASCII", u"AB", 8, "AB"},
        {"hiragana in code page 932", u"\u3042", 8, "\x82\xa0"},
        {"a double-byte character that does not fit", u"\u3042", 1, ""},
        {"cut after the single byte", u"A\u3042", 2, "A"},
        {"no room", u"A", 0, ""},
        {"half-width katakana", u"\uFF76", 8, "\xb6"},
        {"a character without a code becomes ?", u"\u0100", 8, "?"},
    };
    for (const RtlCase& c : cases) {
        SCOPED_TRACE(c.name);
        char out[8];
        // The filler makes a stray write visible: the byte just after the output must still be
        // 0x55.
        std::memset(out, 0x55, sizeof out);
        // A value that matches no expected size, so the cases that write nothing prove that 0 was
        // stored.
        ULONG written = 99;
        EXPECT_EQ(STATUS_SUCCESS, RtlUnicodeToMultiByteN(out, c.maxBytes, &written, c.text.c_str(),
                                                         static_cast<ULONG>(c.text.size() * 2)));
        EXPECT_EQ(c.expected.size(), written);
        EXPECT_EQ(c.expected, std::string(out, written));
        if (written < sizeof out) {
            EXPECT_EQ(0x55, static_cast<unsigned char>(out[written]));  // no terminator
        }
    }
    // Both the output buffer and the written count may be null.
    EXPECT_EQ(STATUS_SUCCESS, RtlUnicodeToMultiByteN(nullptr, 4, nullptr, u"A", 2));
}

}  // namespace
