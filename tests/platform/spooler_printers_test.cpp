// Opening printers and the PRINTER_INFO_2 / DRIVER_INFO_2 queries with their size query.
#include <cstring>
#include <functional>

#include "tests/platform/spooler_fixture.h"

namespace {

using spooler_test::kPrinter;
using spooler_test::SpoolerTest;

// A null pointer becomes a visible text, so a string missing from a structure fails the comparison
// with a readable message instead of crashing the test. Other text is read up to its terminating
// null.
std::u16string Str(const WCHAR* text) { return text == nullptr ? u"<null>" : std::u16string(text); }

using OpenPrinterTest = SpoolerTest;

TEST_F(OpenPrinterTest, NameAndAccessDecideTheResult) {
    struct Case {
        const char* what;
        const char16_t* name;
        bool useDefaults;
        DWORD access;
        bool mayAdminister;
        BOOL result;
        DWORD error;
    };
    // Where useDefaults is false, a null defaults pointer is passed and the access column is not
    // used. The first row takes the right away and still expects success, because opening without
    // defaults asks for no more than use access.
    const std::vector<Case> cases = {
        {"no defaults mean use access", kPrinter, false, 0, false, TRUE, 0},
        {"use access without the right", kPrinter, true, PRINTER_ACCESS_USE, false, TRUE, 0},
        {"administer with the right", kPrinter, true, PRINTER_ACCESS_ADMINISTER, true, TRUE, 0},
        {"all access without the right", kPrinter, true, PRINTER_ALL_ACCESS, false, FALSE, ERROR_ACCESS_DENIED},
        {"administer without the right", kPrinter, true, PRINTER_ACCESS_ADMINISTER, false, FALSE, ERROR_ACCESS_DENIED},
        {"names compare without ASCII case", u"TESSALINE a3 office", false, 0, true, TRUE, 0},
        {"unknown printer", u"Nowhere", false, 0, true, FALSE, ERROR_INVALID_PRINTER_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for every row, since the setting stays with the printer and would carry over
        // from the row before.
        standin::spooler::SetMayAdminister(kPrinter, c.mayAdminister);
        std::u16string name = c.name;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, c.access};
        // Starts as a non-null value, so a failed open has to reset the handle to null itself to
        // pass.
        HANDLE handle = reinterpret_cast<HANDLE>(1);
        // Clears the error, so a code left by an earlier row cannot pass for this row's result.
        SetLastError(0);
        EXPECT_EQ(OpenPrinterW(name.data(), &handle, c.useDefaults ? &defaults : nullptr), c.result);
        if (c.result) {
            EXPECT_NE(handle, nullptr);
            EXPECT_TRUE(ClosePrinter(handle));
        } else {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST_F(OpenPrinterTest, ClosedOrForeignHandlesAreRefused) {
    HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(ClosePrinter(handle));
    SetLastError(0);
    EXPECT_FALSE(ClosePrinter(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // The address of a local variable is not null but did not come from OpenPrinterW. It must be
    // refused with the same error as a handle that has been closed.
    int notAHandle = 0;
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(&notAHandle, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GetPrinterDriverW(handle, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(OpenPrinterTest, ARemovedPrinterIsGoneForItsOpenHandles) {
    HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    // The printer is removed while the handle is still open. From then on the handle counts as
    // invalid, and a second removal finds nothing and returns false.
    ASSERT_TRUE(standin::spooler::RemovePrinter(kPrinter));
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverW(handle, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(standin::spooler::RemovePrinter(kPrinter));
}

// The size query of every buffer-filling call: no buffer and a buffer one byte short both
// fail with 122 and report the same size, which then succeeds.
class SizeQueryTest : public SpoolerTest {};

TEST_F(SizeQueryTest, GetPrinterDriverReportsItsSize) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    ASSERT_NE(handle, nullptr);
    DWORD needed = 0;
    SetLastError(0);
    ASSERT_FALSE(GetPrinterDriverW(handle, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The size covers the fixed structure and the strings it points to, which share one buffer, so
    // it must exceed the structure alone.
    ASSERT_GT(needed, sizeof(DRIVER_INFO_2W));

    std::vector<BYTE> buffer(needed);
    DWORD again = 0;
    SetLastError(0);
    // One byte too few is the tightest failing case. The size goes into a second variable, so the
    // first answer stays available for the comparison.
    EXPECT_FALSE(GetPrinterDriverW(handle, nullptr, 2, buffer.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(again, needed);

    ASSERT_TRUE(GetPrinterDriverW(handle, nullptr, 2, buffer.data(), needed, &again));
    EXPECT_EQ(again, needed);
    DRIVER_INFO_2W info;
    // Copying the structure out avoids reading it in place from a byte buffer. The pointers inside
    // still refer to that buffer, so it must outlive every use of info.
    std::memcpy(&info, buffer.data(), sizeof(info));
    EXPECT_EQ(info.cVersion, 2u);
    EXPECT_EQ(Str(info.pName), u"Tessaline A3");
    EXPECT_EQ(Str(info.pEnvironment), u"Windows NT x86");
    EXPECT_EQ(Str(info.pDriverPath), u"C:\\WINNT\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\2\\QELGR4.DLL");
    EXPECT_EQ(Str(info.pDataFile), u"C:\\WINNT\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\2\\TESSA3.DAT");
    EXPECT_EQ(Str(info.pConfigFile), u"C:\\WINNT\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\2\\QELUI4.DLL");
    // Every string lies inside the caller's buffer.
    for (const WCHAR* text : {info.pName, info.pEnvironment, info.pDriverPath, info.pDataFile, info.pConfigFile}) {
        const BYTE* at = reinterpret_cast<const BYTE*>(text);
        // The lower bound keeps the strings from overlapping the fixed structure at the front of
        // the buffer.
        EXPECT_GE(at, buffer.data() + sizeof(DRIVER_INFO_2W));
        EXPECT_LT(at, buffer.data() + needed);
    }
}

TEST_F(SizeQueryTest, GetPrinterCarriesTheDeviceModeInTheSameBuffer) {
    std::vector<BYTE> devMode(220 + 452);
    // Multiplying by 7 and keeping the low byte gives a pattern that repeats after 256 bytes:
    // index 36 gives 252 and index 37 gives 259 - 256 = 3. A copy shifted by a few bytes would
    // therefore differ, which a constant fill would not show.
    for (size_t i = 0; i < devMode.size(); ++i) devMode[i] = static_cast<BYTE>(i * 7);
    standin::spooler::PrinterSetup setup;
    setup.name = u"With Devmode";
    setup.port = u"FILE:";
    setup.devMode = devMode;
    setup.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED;
    ASSERT_TRUE(standin::spooler::AddPrinter(setup));
    HANDLE handle = Open(PRINTER_ACCESS_USE, u"With Devmode");
    ASSERT_NE(handle, nullptr);

    DWORD needed = 0;
    ASSERT_FALSE(GetPrinterW(handle, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed);
    // The size argument is passed by value before the call writes its answer to the same variable.
    // The next call relies on this failure reporting the full size again.
    EXPECT_FALSE(GetPrinterW(handle, 2, buffer.data(), needed - 1, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(GetPrinterW(handle, 2, buffer.data(), needed, &needed));

    PRINTER_INFO_2W info;
    std::memcpy(&info, buffer.data(), sizeof(info));
    EXPECT_EQ(Str(info.pPrinterName), u"With Devmode");
    EXPECT_EQ(Str(info.pPortName), u"FILE:");
    EXPECT_EQ(Str(info.pDriverName), u"Tessaline A3");
    EXPECT_EQ(info.Attributes, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED);
    ASSERT_NE(info.pDevMode, nullptr);
    const BYTE* copied = reinterpret_cast<const BYTE*>(info.pDevMode);
    // Both bounds are asserted before the bytes are compared, because building the vector reads
    // all 672 bytes from this address and must not run outside the buffer.
    ASSERT_GE(copied, buffer.data() + sizeof(PRINTER_INFO_2W));
    ASSERT_LE(copied + devMode.size(), buffer.data() + needed);
    EXPECT_EQ(std::vector<BYTE>(copied, copied + devMode.size()), devMode);
}

TEST_F(SizeQueryTest, APrinterWithoutDeviceModeHasNone) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    DWORD needed = 0;
    ASSERT_FALSE(GetPrinterW(handle, 2, nullptr, 0, &needed));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(handle, 2, buffer.data(), needed, &needed));
    PRINTER_INFO_2W info;
    std::memcpy(&info, buffer.data(), sizeof(info));
    // A printer set up without a device mode must give a null pointer, not the address of an empty
    // block, so callers can test for it.
    EXPECT_EQ(info.pDevMode, nullptr);
    EXPECT_EQ(Str(info.pPortName), u"LPT1:");
}

TEST_F(SizeQueryTest, LevelsEnvironmentsAndMissingArguments) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    std::u16string otherEnvironment = u"Windows 4.0";
    // 4096 bytes are enough for these queries, as the successful call at the end shows, so the
    // failures come from the argument under test and not from a short buffer.
    std::vector<BYTE> buffer(4096);
    DWORD needed = 0;
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    };
    // The lambdas capture by reference and run later in the loop, so the handle, the buffer and
    // the needed size must stay alive until then.
    const std::vector<Case> cases = {
        {"GetPrinterW level 1", [&] { return GetPrinterW(handle, 1, buffer.data(), 4096, &needed); },
         ERROR_INVALID_LEVEL},
        {"GetPrinterDriverW level 4",
         [&] { return GetPrinterDriverW(handle, nullptr, 4, buffer.data(), 4096, &needed); }, ERROR_INVALID_LEVEL},
        {"another environment",
         [&] { return GetPrinterDriverW(handle, otherEnvironment.data(), 2, buffer.data(), 4096, &needed); },
         ERROR_INVALID_ENVIRONMENT},
        {"no needed pointer", [&] { return GetPrinterW(handle, 2, buffer.data(), 4096, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"the server's handle", [&] {
             // Opening the server succeeds, but it has no driver of its own, so the query treats
             // its handle as invalid.
             HANDLE server = Open(PRINTER_ACCESS_USE, nullptr);
             return GetPrinterDriverW(server, nullptr, 2, buffer.data(), 4096, &needed);
         },
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), c.error);
    }
    std::u16string ownEnvironment = u"Windows NT x86";
    // Naming the printer's own environment is accepted just like the null used elsewhere, so the
    // refusal above depends on the name and not on passing one.
    EXPECT_TRUE(GetPrinterDriverW(handle, ownEnvironment.data(), 2, buffer.data(), 4096, &needed));
}

TEST_F(SizeQueryTest, FaultsFailTheirOwnCallOnly) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    DWORD needed = 0;
    std::vector<BYTE> buffer(4096);
    standin::FailAt(standin::Service::GetPrinterDriver, 1);
    EXPECT_FALSE(GetPrinterDriverW(handle, nullptr, 2, buffer.data(), 4096, &needed));
    // A caller takes ERROR_INSUFFICIENT_BUFFER as a request to allocate more and retry, so a fault
    // must not look like it.
    EXPECT_NE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The fault was set for the driver query and leaves GetPrinterW alone; the driver query itself
    // works again on its next call.
    EXPECT_TRUE(GetPrinterW(handle, 2, buffer.data(), 4096, &needed));
    EXPECT_TRUE(GetPrinterDriverW(handle, nullptr, 2, buffer.data(), 4096, &needed));

    // The number counts calls of that service from here: the first passes, the second fails and
    // the third passes again.
    standin::FailAt(standin::Service::GetPrinter, 2);
    EXPECT_TRUE(GetPrinterW(handle, 2, buffer.data(), 4096, &needed));
    EXPECT_FALSE(GetPrinterW(handle, 2, buffer.data(), 4096, &needed));
    EXPECT_TRUE(GetPrinterW(handle, 2, buffer.data(), 4096, &needed));
}

}  // namespace
