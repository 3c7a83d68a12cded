// Printer data: absent values, the size query, types, the right to write, the call log
// and writes that are all or nothing.
#include <cstring>

#include "tests/platform/spooler_fixture.h"

namespace {

using spooler_test::kPrinter;
using spooler_test::SpoolerTest;
namespace spool = standin::spooler;

class PrinterDataTest : public SpoolerTest {
protected:
    // SetPrinterDataW takes non-const pointers, so the name and data come in by value and the call
    // gets the address of local copies. An empty vector is passed as a null pointer with size 0,
    // because data() of an empty vector may or may not be null.
    DWORD Set(HANDLE handle, std::u16string name, DWORD type, std::vector<BYTE> data) {
        return SetPrinterDataW(handle, name.data(), type, data.empty() ? nullptr : data.data(),
                               static_cast<DWORD>(data.size()));
    }
    // Copies the value in the machine's own byte order. The tests compare with little-endian
    // bytes: 1 is stored as 01 00 00 00.
    DWORD SetDword(HANDLE handle, std::u16string name, DWORD value) {
        std::vector<BYTE> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        return Set(handle, name, REG_DWORD, bytes);
    }
};

TEST_F(PrinterDataTest, AbsentValueReportsNothing) {
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    std::u16string name = u"TTNear";
    DWORD type = 77;
    // Starts at a value that is not the expected 0, and is set again before the second call, so
    // both calls must write the zero themselves. An absent value is thus told apart from one that
    // merely needs a larger buffer.
    DWORD needed = 77;
    BYTE data[8] = {};
    EXPECT_EQ(GetPrinterDataW(handle, name.data(), &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(needed, 0u);
    needed = 77;
    EXPECT_EQ(GetPrinterDataW(handle, name.data(), &type, data, sizeof(data), &needed), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(needed, 0u);
}

TEST_F(PrinterDataTest, SizeQueryThenRead) {
    // "TTSubstTable"-like binary value: 'A' 0 'B' 0 0 0 -> 41 00 42 00 00 00
    const std::vector<BYTE> table = {0x41, 0x00, 0x42, 0x00, 0x00, 0x00};
    // Puts the value straight into the store, so a handle with use access is enough for the rest
    // of the test.
    ASSERT_TRUE(spool::WriteValue(kPrinter, u"Table", REG_BINARY, table));
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    std::u16string name = u"Table";
    struct Case {
        const char* what;
        bool withBuffer;
        DWORD size;
        DWORD result;
    };
    // The value has 6 bytes, and every case must report 6 as the needed size, whether it succeeds
    // or not. A size of 64 without a buffer is still a size query, although 64 would be enough.
    const std::vector<Case> cases = {
        {"no buffer", false, 0, ERROR_MORE_DATA},
        {"no buffer but a size", false, 64, ERROR_MORE_DATA},
        {"one byte short", true, 5, ERROR_MORE_DATA},
        {"exact", true, 6, ERROR_SUCCESS},
        {"larger", true, 64, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0xEE does not occur in the table, so it shows which bytes were touched. The vector has
        // 64 bytes even when the call is told 5 or 6, so a write past the stated size lands in
        // memory the test owns and can inspect.
        std::vector<BYTE> buffer(64, 0xEE);
        DWORD type = 0;
        DWORD needed = 0;
        EXPECT_EQ(GetPrinterDataW(handle, name.data(), &type, c.withBuffer ? buffer.data() : nullptr, c.size, &needed),
                  c.result);
        EXPECT_EQ(needed, 6u);
        EXPECT_EQ(type, REG_BINARY);
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + 6), table);
            // Byte 6 is the first one after the value; it must keep its filler even when the
            // stated size is 64.
            EXPECT_EQ(buffer[6], 0xEE);
        } else {
            // A buffer that is too small gets nothing at all, not the first 5 bytes.
            EXPECT_EQ(buffer[0], 0xEE);
        }
    }
}

TEST_F(PrinterDataTest, WrittenValuesReadBackWithTheirType) {
    HANDLE handle = Open();
    struct Case {
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // The DWORD rows are spelled out in little-endian order: (11 << 16) | 1 is 0x000B0001, so its
    // bytes are 01 00 0B 00. The empty row must read back with ERROR_SUCCESS and a needed size of
    // 0, unlike an absent value, which gives ERROR_FILE_NOT_FOUND.
    const std::vector<Case> cases = {
        {u"Form", REG_DWORD, {0x00, 0x00, 0x00, 0x80}},          // 0x80000000
        {u"Hopper1", REG_DWORD, {0x01, 0x00, 0x0B, 0x00}},       // (11 << 16) | 1
        {u"CurDevHTInfo", REG_BINARY, std::vector<BYTE>(132, 0x5A)},
        {u"Empty", REG_BINARY, {}},
    };
    for (const Case& c : cases) {
        // Narrowing the name one character at a time works because the names here are plain ASCII.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        ASSERT_EQ(Set(handle, c.name, c.type, c.data), ERROR_SUCCESS);
        std::u16string name = c.name;
        std::vector<BYTE> buffer(256);
        DWORD type = 0;
        DWORD needed = 0;
        ASSERT_EQ(GetPrinterDataW(handle, name.data(), &type, buffer.data(), 256, &needed), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(needed, c.data.size());
        EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + needed), c.data);
        // Looks into the store without going through GetPrinterDataW. The found flag matters for
        // the empty row, where the data alone could not tell a stored value from a missing one.
        const spool::StoredValue stored = spool::ReadValue(kPrinter, c.name);
        EXPECT_TRUE(stored.found);
        EXPECT_EQ(stored.data, c.data);
    }
    // A second write replaces the value; names compare like registry value names.
    ASSERT_EQ(SetDword(handle, u"FORM", 0), ERROR_SUCCESS);
    // The first write left 00 00 00 80 here, so four zero bytes prove that the write under u"FORM"
    // reached the same value.
    EXPECT_EQ(spool::ReadValue(kPrinter, u"Form").data, (std::vector<BYTE>{0x00, 0x00, 0x00, 0x00}));
}

TEST_F(PrinterDataTest, ValuesBelongToTheirPrinter) {
    spool::PrinterSetup other;
    other.name = u"Other";
    ASSERT_TRUE(spool::AddPrinter(other));
    ASSERT_EQ(SetDword(Open(), u"Memory", 8192), ERROR_SUCCESS);
    EXPECT_FALSE(spool::ReadValue(u"Other", u"Memory").found);
    // Replacing a printer starts it without printer data.
    ASSERT_TRUE(spool::WriteValue(u"Other", u"Memory", REG_DWORD, {0, 0x20, 0, 0}));
    // Adding a name that already exists succeeds and replaces the printer. The value was written
    // just before, so its absence afterwards comes from the replacement.
    ASSERT_TRUE(spool::AddPrinter(other));
    EXPECT_FALSE(spool::ReadValue(u"Other", u"Memory").found);
    // The replacement must not touch the data of the other printer.
    EXPECT_TRUE(spool::ReadValue(kPrinter, u"Memory").found);
}

TEST_F(PrinterDataTest, WritesNeedTheRightToChangeThePrinter) {
    HANDLE useOnly = Open(PRINTER_ACCESS_USE);
    HANDLE administer = Open(PRINTER_ALL_ACCESS);
    ASSERT_NE(useOnly, nullptr);
    ASSERT_NE(administer, nullptr);
    // The printer may be administered at this point, yet the write is refused: the access asked
    // for when the handle was opened counts too.
    EXPECT_EQ(SetDword(useOnly, u"Permission", 1), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(spool::ReadValue(kPrinter, u"Permission").found);
    EXPECT_EQ(SetDword(administer, u"Permission", 1), ERROR_SUCCESS);
    // A right taken away applies to handles already open.
    spool::SetMayAdminister(kPrinter, false);
    // This handle could write a moment ago. A write therefore needs both the handle's access and
    // the printer's present setting, and the refused 2 must leave the stored 1 in place.
    EXPECT_EQ(SetDword(administer, u"Permission", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(spool::ReadValue(kPrinter, u"Permission").data, (std::vector<BYTE>{1, 0, 0, 0}));
    EXPECT_EQ(Open(PRINTER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(PrinterDataTest, BadWritesAreRefused) {
    HANDLE handle = Open();
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
        DWORD result;
    };
    // A REG_DWORD must have exactly 4 bytes; neither padding 3 bytes nor cutting 8 down is
    // accepted. No refused row may leave a value behind.
    const std::vector<Case> cases = {
        {"a DWORD of 3 bytes", REG_DWORD, {1, 2, 3}, ERROR_INVALID_PARAMETER},
        {"a DWORD of 8 bytes", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}, ERROR_INVALID_PARAMETER},
        {"an unknown type", 11, {1}, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Set(handle, u"Bad", c.type, c.data), c.result);
        EXPECT_FALSE(spool::ReadValue(kPrinter, u"Bad").found);
    }
    std::u16string name = u"Bad";
    // A null pointer that claims 4 bytes is refused. Null with size 0 is the legal way to write an
    // empty value, so in the next call the server handle is the one thing wrong.
    EXPECT_EQ(SetPrinterDataW(handle, name.data(), REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetPrinterDataW(Open(PRINTER_ACCESS_USE, nullptr), name.data(), REG_BINARY, nullptr, 0),
              ERROR_INVALID_HANDLE);
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataW(handle, nullptr, nullptr, nullptr, 0, &needed), ERROR_INVALID_PARAMETER);
}

TEST_F(PrinterDataTest, CallLogListsEveryWriteInOrder) {
    HANDLE administer = Open();
    HANDLE useOnly = Open(PRINTER_ACCESS_USE);
    // The same name and value are written twice, and both must be listed: the log records calls,
    // not changes.
    SetDword(administer, u"TTNear", 1);
    SetDword(useOnly, u"Permission", 1);  // refused, still a call
    SetDword(administer, u"TTNear", 1);
    // Must stand directly before the write it is meant for, because it hits the next
    // SetPrinterDataW call.
    standin::FailAt(standin::Service::SetPrinterData, 1);
    SetDword(administer, u"Memory", 4096);  // faulted, still a call
    // Reads and the test controls are no calls of SetPrinterDataW.
    spool::WriteValue(kPrinter, u"JIS78", REG_DWORD, {0, 0, 0, 0});
    std::u16string name = u"TTNear";
    DWORD needed = 0;
    GetPrinterDataW(administer, name.data(), nullptr, nullptr, 0, &needed);
    EXPECT_EQ(spool::PrinterDataWrites(),
              (std::vector<std::u16string>{u"TTNear", u"Permission", u"TTNear", u"Memory"}));
    // Being in the log does not mean being stored: the faulted write is listed above but left no
    // value.
    EXPECT_FALSE(spool::ReadValue(kPrinter, u"Memory").found);
    spool::ClearCallLog();
    EXPECT_TRUE(spool::PrinterDataWrites().empty());
}

TEST_F(PrinterDataTest, AnInterruptedWriteLeavesTheOldValue) {
    HANDLE handle = Open();
    // The old value has 4 bytes and the new one 6, with different first bytes, so a mix of the two
    // or a changed length would show.
    ASSERT_EQ(Set(handle, u"OutPaperTable", REG_BINARY, {0x41, 0x00, 0x00, 0x00}), ERROR_SUCCESS);
    spool::FailNextWriteMidway();
    // Any error will do here; what counts is that the caller learns of the failure and the old
    // value stays whole.
    EXPECT_NE(Set(handle, u"OutPaperTable", REG_BINARY, {0x42, 0x00, 0x43, 0x00, 0x00, 0x00}), ERROR_SUCCESS);
    const spool::StoredValue kept = spool::ReadValue(kPrinter, u"OutPaperTable");
    EXPECT_EQ(kept.type, REG_BINARY);
    EXPECT_EQ(kept.data, (std::vector<BYTE>{0x41, 0x00, 0x00, 0x00}));
    // A new value interrupted the same way is not there at all.
    spool::FailNextWriteMidway();
    EXPECT_NE(SetDword(handle, u"Sorter", 0x00010000 | 1001), ERROR_SUCCESS);
    EXPECT_FALSE(spool::ReadValue(kPrinter, u"Sorter").found);
    // The interruption is used up: the next write goes through.
    EXPECT_EQ(SetDword(handle, u"Sorter", 1001), ERROR_SUCCESS);
}

TEST_F(PrinterDataTest, ReadFaultReportsNoSize) {
    ASSERT_TRUE(spool::WriteValue(kPrinter, u"TTNear", REG_DWORD, {1, 0, 0, 0}));
    HANDLE handle = Open(PRINTER_ACCESS_USE);
    std::u16string name = u"TTNear";
    DWORD needed = 99;
    standin::FailAt(standin::Service::GetPrinterData, 1);
    // ERROR_MORE_DATA would tell the caller to allocate and try again, so a fault must return
    // something else and report a size of 0 in place of the 99.
    EXPECT_NE(GetPrinterDataW(handle, name.data(), nullptr, nullptr, 0, &needed), ERROR_MORE_DATA);
    EXPECT_EQ(needed, 0u);
    // The same call now works as a size query, as the fault applied to one call. The needed size
    // is the 4 bytes of the DWORD.
    EXPECT_EQ(GetPrinterDataW(handle, name.data(), nullptr, nullptr, 0, &needed), ERROR_MORE_DATA);
    EXPECT_EQ(needed, 4u);
    EXPECT_TRUE(spool::DeleteValue(kPrinter, u"TTNear"));
    // DeleteValue reports whether there was something to delete, so the second call returns false.
    EXPECT_FALSE(spool::DeleteValue(kPrinter, u"TTNear"));
    EXPECT_EQ(GetPrinterDataW(handle, name.data(), nullptr, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
}

}  // namespace
