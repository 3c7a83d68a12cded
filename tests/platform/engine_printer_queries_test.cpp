// The engine's queries over the spooler's store: the same answers for the same handle,
// with fault points that are the engine's own.
#include <cstring>
#include <functional>

#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "tests/platform/spooler_fixture.h"

namespace {

using spooler_test::kPrinter;
using spooler_test::SpoolerTest;

using EnginePrinterQueryTest = SpoolerTest;

// Asks the spooler and the engine the same question through one handle and compares the sizes they
// want, then reads a printer value through the engine by itself.
TEST_F(EnginePrinterQueryTest, SizeQueriesMatchTheSpoolers) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    // The four bytes are a little-endian 1, which the read further down expects back.
    ASSERT_TRUE(standin::spooler::WriteValue(kPrinter, u"TTNear", REG_DWORD, {1, 0, 0, 0}));
    struct Case {
        const char* what;
        // The differing signatures are brought to one shape of buffer, size and size needed; the
        // lambdas bind the handle, the level and the rest.
        std::function<BOOL(LPBYTE, DWORD, LPDWORD)> spooler;
        std::function<BOOL(LPBYTE, DWORD, LPDWORD)> engine;
    };
    DWORD returned = 0;
    const std::vector<Case> cases = {
        {"printer", [&](LPBYTE b, DWORD s, LPDWORD n) { return GetPrinterW(handle, 2, b, s, n); },
         [&](LPBYTE b, DWORD s, LPDWORD n) { return EngGetPrinter(handle, 2, b, s, n); }},
        {"driver", [&](LPBYTE b, DWORD s, LPDWORD n) { return GetPrinterDriverW(handle, nullptr, 2, b, s, n); },
         [&](LPBYTE b, DWORD s, LPDWORD n) { return EngGetPrinterDriver(handle, nullptr, 2, b, s, n); }},
        {"forms", [&](LPBYTE b, DWORD s, LPDWORD n) { return EnumFormsW(handle, 1, b, s, n, &returned); },
         [&](LPBYTE b, DWORD s, LPDWORD n) { return EngEnumForms(handle, 1, b, s, n, &returned); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD spoolerNeeded = 0;
        DWORD engineNeeded = 0;
        EXPECT_FALSE(c.spooler(nullptr, 0, &spoolerNeeded));
        // The spooler's failure just above may have left the very code checked below, so it is
        // cleared for the engine's call to set.
        SetLastError(0);
        EXPECT_FALSE(c.engine(nullptr, 0, &engineNeeded));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(engineNeeded, spoolerNeeded);
        std::vector<BYTE> buffer(engineNeeded);
        // A buffer of exactly the reported size must do. The variable goes in by value as the size
        // and by address as the result.
        EXPECT_TRUE(c.engine(buffer.data(), engineNeeded, &engineNeeded));
    }

    std::u16string name = u"TTNear";
    DWORD type = 0;
    DWORD needed = 0;
    // This query returns the error code itself, not a BOOL, and a buffer that is too small gives
    // ERROR_MORE_DATA here where the other queries set ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(EngGetPrinterData(handle, name.data(), &type, nullptr, 0, &needed), ERROR_MORE_DATA);
    EXPECT_EQ(needed, 4u);
    DWORD value = 0;
    EXPECT_EQ(EngGetPrinterData(handle, name.data(), &type, reinterpret_cast<LPBYTE>(&value), 4, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 1u);
    std::u16string absent = u"THNear";
    SetLastError(0);
    EXPECT_EQ(EngGetPrinterData(handle, absent.data(), &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
    // A missing value resets the size, which still held 4 from the calls above.
    EXPECT_EQ(needed, 0u);
    // The code is left as the last error in addition to being returned.
    EXPECT_EQ(EngGetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(EnginePrinterQueryTest, EngineFaultsAreTheirOwn) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    std::vector<BYTE> buffer(16384);
    DWORD needed = 0;
    DWORD returned = 0;
    // A spooler fault does not reach the engine's call, and the other way round.
    standin::FailAt(standin::Service::EnumForms, 1);
    EXPECT_TRUE(EngEnumForms(handle, 1, buffer.data(), 16384, &needed, &returned));
    EXPECT_GE(returned, 91u);
    // The fault armed before the engine's call was still waiting and is spent here.
    EXPECT_FALSE(EnumFormsW(handle, 1, buffer.data(), 16384, &needed, &returned));

    struct Case {
        const char* what;
        standin::Service service;
        // True when the call went wrong. For the data query a healthy call with no buffer answers
        // ERROR_MORE_DATA, so any other answer counts as the fault.
        std::function<bool()> fails;
    };
    std::u16string name = u"TTNear";
    const std::vector<Case> cases = {
        {"EngGetPrinter", standin::Service::EngGetPrinter,
         [&] { return !EngGetPrinter(handle, 2, buffer.data(), 16384, &needed); }},
        {"EngGetPrinterDriver", standin::Service::EngGetPrinterDriver,
         [&] { return !EngGetPrinterDriver(handle, nullptr, 2, buffer.data(), 16384, &needed); }},
        {"EngEnumForms", standin::Service::EngEnumForms,
         [&] { return !EngEnumForms(handle, 1, buffer.data(), 16384, &needed, &returned); }},
        {"EngGetPrinterData", standin::Service::EngGetPrinterData,
         [&] { return EngGetPrinterData(handle, name.data(), nullptr, nullptr, 0, &needed) != ERROR_MORE_DATA; }},
    };
    // The value has to exist, or the healthy second call would answer ERROR_FILE_NOT_FOUND and be
    // taken for a failure.
    ASSERT_TRUE(standin::spooler::WriteValue(kPrinter, u"TTNear", REG_DWORD, {1, 0, 0, 0}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 1 means the first call from now on: EngEnumForms has already run once in this test
        // and its next call still fails.
        standin::FailAt(c.service, 1);
        EXPECT_TRUE(c.fails());
        // The fault strikes once, so the same call now succeeds with the same arguments.
        EXPECT_FALSE(c.fails());
    }
}

}  // namespace
