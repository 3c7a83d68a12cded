// The printer driver's level 3 record with its size probe, the drivers' folder, and
// form changes refused to a caller without the right.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "spooler_fixture.h"

#include <string>

namespace {

using spooler_test::kPrinter;
// Checks the printer driver queries and the form rights against the fixture's in-memory store. The
// queries follow the spooler's two-step pattern: a call without a buffer fails and reports the
// size, and a second call with that size succeeds. The form test switches the caller's right on
// and off around calls on a single open handle.
class SpoolerDriverTest : public spooler_test::SpoolerTest {};

TEST_F(SpoolerDriverTest, DriverLevelThreeHasItsSizeProbeAndHelpFile) {
    standin::spooler::SetDriverHelpFile(kPrinter, u"C:\\help\\qel.HLP");
    HANDLE printer = Open();
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Larger than the bare structure, because the strings it points to are returned in the same
    // buffer.
    ASSERT_GT(needed, sizeof(DRIVER_INFO_3W));
    std::vector<BYTE> buffer(needed);
    DWORD again = 0;
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &again));
    EXPECT_EQ(again, needed);
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    EXPECT_EQ(std::u16string(info->pHelpFile), u"C:\\help\\qel.HLP");
    // A leading zero character means the list of dependent files has no entries.
    EXPECT_EQ(info->pDependentFiles[0], 0);
    standin::spooler::SetDriverHelpFile(kPrinter, u"");
}

TEST_F(SpoolerDriverTest, DriverFolderOfThisServerOnly) {
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer.data(), needed, &needed));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data())), u"C:\\WINNT\\system32\\spool\\drivers\\w32x86");
    // A writable array, since the parameter is a non-const string.
    WCHAR server[] = u"\\\\other";
    EXPECT_FALSE(GetPrinterDriverDirectoryW(server, nullptr, 1, buffer.data(), needed, &needed));
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 2, buffer.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(SpoolerDriverTest, FormChangesAreRefusedToACallerWithoutTheRight) {
    HANDLE printer = Open(PRINTER_ACCESS_USE);
    ASSERT_NE(printer, nullptr);
    // Taken away after the handle is opened, so the refusal comes from the form call itself. The
    // same handle succeeds once the right is back.
    standin::spooler::SetMayAdminister(kPrinter, false);
    WCHAR name[] = u"QEL test form";
    FORM_INFO_1W form{FORM_USER, name, {100000, 200000}, {0, 0, 100000, 200000}};
    SetLastError(0);
    EXPECT_FALSE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    standin::spooler::SetMayAdminister(kPrinter, true);
    // The form must really exist before the delete is tried, or the refusal could be for a missing
    // form instead of a missing right.
    ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)));
    standin::spooler::SetMayAdminister(kPrinter, false);
    EXPECT_FALSE(DeleteFormW(printer, name));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    standin::spooler::SetMayAdminister(kPrinter, true);
    EXPECT_TRUE(DeleteFormW(printer, name));
}

}  // namespace
