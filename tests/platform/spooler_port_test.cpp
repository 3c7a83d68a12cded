// The printer's port: WritePrinter appends, a limited write is short, a fault writes nothing.
#include "tests/platform/spooler_fixture.h"

namespace {

using spooler_test::kPrinter;
using spooler_test::SpoolerTest;
namespace spool = standin::spooler;

using PortTest = SpoolerTest;

// The steps share one printer and one handle, so each expected port is the whole history: all
// bytes accepted so far plus what this step adds. Reordering, adding or dropping a step changes
// the port column of the steps after it.
TEST_F(PortTest, WritesAppendAndShortWritesTakeWhatFits) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    struct Step {
        const char* what;
        std::vector<BYTE> bytes;
        long limit;  // -1: none
        BOOL result;
        DWORD written;
        std::vector<BYTE> port;
    };
    const std::vector<Step> steps = {
        // ESC "%-12345X" -> 1B 25 2D 31 32 33 34 35 58
        {"a whole write", {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58}, -1, TRUE, 9,
         {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58}},
        // CR FF limited to one byte -> 0D
        {"a short write", {0x0D, 0x0C}, 1, TRUE, 1,
         {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58, 0x0D}},
        {"the limit is used up", {0x0C}, -1, TRUE, 1,
         {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58, 0x0D, 0x0C}},
        {"a limit of nothing", {0x1C, 0x5A}, 0, TRUE, 0,
         {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58, 0x0D, 0x0C}},
        {"a limit above the size", {0x1C, 0x5A}, 100, TRUE, 2,
         {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58, 0x0D, 0x0C, 0x1C, 0x5A}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Zero is a real limit and has its own step, so -1 marks the steps that set none. The
        // limit of 1 lets 0D through and drops 0C; the next step sets no limit and its single byte
        // goes through, which shows that a limit covers one write.
        if (step.limit >= 0) spool::LimitNextWrite(kPrinter, step.limit);
        std::vector<BYTE> bytes = step.bytes;
        // No step expects 99, so a call that leaves the count unset fails the check, even where
        // the expected count is 0.
        DWORD written = 99;
        EXPECT_EQ(WritePrinter(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written), step.result);
        EXPECT_EQ(written, step.written);
        EXPECT_EQ(spool::PortBytes(kPrinter), step.port);
    }
    spool::ClearPort(kPrinter);
    EXPECT_TRUE(spool::PortBytes(kPrinter).empty());
}

TEST_F(PortTest, FaultsAndBadHandlesWriteNothing) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    BYTE bytes[] = {0x41, 0x42};
    DWORD written = 99;
    // The 1 picks the next WritePrinter call. The fault has to overwrite the 99 with 0 and leave
    // the port empty.
    standin::FailAt(standin::Service::WritePrinter, 1);
    EXPECT_FALSE(WritePrinter(handle, bytes, 2, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(spool::PortBytes(kPrinter).empty());

    // A null name opens the print server instead of a printer. That handle is valid for other
    // calls but has no port to write to.
    EXPECT_FALSE(WritePrinter(Open(PRINTER_ACCESS_USE, nullptr), bytes, 2, &written));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(WritePrinter(handle, bytes, 2, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(spool::PortBytes(kPrinter).empty());
}

TEST_F(PortTest, ReplacingThePrinterEmptiesItsPort) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    BYTE bytes[] = {0x41};
    DWORD written = 0;
    // This byte has to arrive first, or the check for an empty port after the replacement would
    // prove nothing.
    ASSERT_TRUE(WritePrinter(handle, bytes, 1, &written));
    // No write follows before the printer is replaced, so this limit is still pending when
    // AddPrinter runs. Had it survived, the write through the new handle would report 0 instead of
    // 1.
    spool::LimitNextWrite(kPrinter, 0);
    spool::PrinterSetup setup;
    setup.name = kPrinter;
    ASSERT_TRUE(spool::AddPrinter(setup));
    EXPECT_TRUE(spool::PortBytes(kPrinter).empty());
    HANDLE again = Open(PRINTER_ACCESS_USE);
    ASSERT_TRUE(WritePrinter(again, bytes, 1, &written));
    EXPECT_EQ(written, 1u);  // the limit went with the old printer
}

}  // namespace
