// The two substitution lists: the built-in pairs and copies of printer data, each ending
// in four zero bytes and looked up only within its bytes.
#include "nt351/render/subst_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"

namespace {

// Lays the strings end to end in UTF-16, each with its NUL, as a stored table has them. Nothing
// closes the table here, so the four zero bytes seen later must come from the code under test.
// {"Arial", "Courier"} gives (6 + 8) * 2 = 28 bytes.
std::vector<BYTE> Table(const std::vector<std::u16string>& strings) {
    std::vector<BYTE> bytes;
    for (const std::u16string& s : strings) {
        const auto* p = reinterpret_cast<const BYTE*>(s.c_str());
        bytes.insert(bytes.end(), p, p + (s.size() + 1) * 2);
    }
    return bytes;
}

// A failed lookup becomes a text that no table here holds, so a miss and a wrong answer both show
// up in one comparison.
std::u16string Find(const SubstList& list, const std::u16string& face) {
    WCHAR out[64];
    if (!FindSubstitute(list, face.c_str(), out, 64)) return u"<none>";
    return out;
}

class SubstListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        // Each test gets a heap of its own, which can grow because the maximum size is 0.
        heap_ = HeapCreate(0, 20480, 0);
        ASSERT_NE(nullptr, heap_);
    }
    void TearDown() override {
        // Clears a fault that a test armed but did not use up, so it cannot strike in the next
        // test.
        standin::ResetFaults();
        HeapDestroy(heap_);
    }
    HANDLE heap_ = nullptr;
};

TEST_F(SubstListsTest, BuiltInListsEndInFourZeroBytesAndAnswerEveryPair) {
    struct ListCase {
        const char* name;
        const SubstPairText* pairs;
        uint32_t count;
        uint32_t size;  // every string with its terminator in UTF-16, and the four zero bytes
    };
    // The sizes are spelled out as key plus value lengths, each with its NUL, instead of being
    // computed from the pairs. The first list comes to 2 * 100 + 4 = 204 bytes and the second to 2
    // * 52 + 4 = 108.
    const ListCase cases[] = {
        {"TrueType faces", kTrueTypeSubstPairs, kTrueTypeSubstPairCount,
         2 * ((6 + 3) + (7 + 4) + (8 + 6) + (9 + 7) + (6 + 3) + (7 + 4) + (8 + 6) + (9 + 7)) + 4},
        {"brand faces", kBrandSubstPairs, kBrandSubstPairCount, 2 * ((6 + 3) + (7 + 4) + (9 + 6) + (10 + 7)) + 4},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        SubstList list{};
        ASSERT_TRUE(MakeBuiltInSubstList(heap_, c.pairs, c.count, &list));
        EXPECT_EQ(c.size, list.Size);
        for (uint32_t i = list.Size - 4; i < list.Size; ++i) EXPECT_EQ(0, list.Data[i]);
        for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(std::u16string(c.pairs[i].Value), Find(list, c.pairs[i].Key));
        EXPECT_EQ(u"<none>", Find(list, u"明朝"));  // values are not keys
        // The closing zero bytes read as an empty string, so an empty face must not be taken as
        // matching them.
        EXPECT_EQ(u"<none>", Find(list, u""));
        FreeSubstList(heap_, &list);
        EXPECT_EQ(nullptr, list.Data);
    }
    // The loop above compares the lists with the very tables they were built from and would accept
    // any spelling. These three lines pin the text of chosen entries.
    EXPECT_EQ(u"明朝", std::u16string(kTrueTypeSubstPairs[0].Value));
    EXPECT_EQ(u"ＭＳ 明朝", std::u16string(kTrueTypeSubstPairs[0].Key));
    EXPECT_EQ(u"@TH ｺﾞｼｯｸ", std::u16string(kBrandSubstPairs[3].Key));
}

struct ValueCase {
    const char* name;
    std::vector<BYTE> value;
    std::u16string face;
    std::u16string expected;
};

// Whatever printer data holds, the walk stays within the copy and its zero bytes.
TEST_F(SubstListsTest, PrinterDataCopiesAreWalkedWithinTheirBytes) {
    std::vector<BYTE> unterminated = Table({u"Arial", u"Courier"});
    unterminated.resize(unterminated.size() - 2);  // the value's last NUL missing
    // 27 of the 28 bytes stay: the first half of the last NUL is there and the first appended zero
    // byte completes it.
    std::vector<BYTE> oddSize = Table({u"Arial", u"Courier"});
    oddSize.resize(oddSize.size() - 1);
    // Ends right after the letters of "Times". The appended zeros close that key, and what follows
    // must not count as an empty value for it.
    std::vector<BYTE> keyOnly = Table({u"Arial", u"Courier", u"Times"});
    keyOnly.resize(keyOnly.size() - 2);
    const std::vector<ValueCase> cases = {
        {"a whole table", Table({u"Arial", u"Courier", u"Times", u"明朝"}), u"Times", u"明朝"},
        {"the last value without its NUL", unterminated, u"Arial", u"Courier"},
        {"an odd size cuts the last NUL", oddSize, u"Arial", u"Courier"},
        {"a key without value answers nothing", keyOnly, u"Times", u"<none>"},
        {"no bytes at all", {}, u"Arial", u"<none>"},
        {"one odd byte", {0x41}, u"A", u"<none>"},
        {"an empty key ends the table", Table({u"", u"x", u"Arial", u"Courier"}), u"Arial", u"<none>"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        SubstList list{};
        ASSERT_TRUE(CopySubstListValue(heap_, c.value.data(), static_cast<uint32_t>(c.value.size()), &list));
        EXPECT_EQ(c.value.size() + 4, list.Size);
        // An empty vector may give a null data pointer, which memcmp must not be handed even for
        // zero bytes.
        if (!c.value.empty()) {
            EXPECT_EQ(0, std::memcmp(list.Data, c.value.data(), c.value.size()));
        }
        for (size_t i = c.value.size(); i < list.Size; ++i) EXPECT_EQ(0, list.Data[i]);
        EXPECT_EQ(c.expected, Find(list, c.face));
        FreeSubstList(heap_, &list);
    }
}

TEST_F(SubstListsTest, HeapFailureMakesNoList) {
    const long blocks = standin::LiveHeapBlocks();
    // Starts with a made-up pointer and size, so the null and 0 checked below prove that a failed
    // call resets the list.
    SubstList list{reinterpret_cast<BYTE*>(1), 5};
    standin::FailAt(standin::Service::HeapAlloc, 1);
    EXPECT_FALSE(MakeBuiltInSubstList(heap_, kBrandSubstPairs, kBrandSubstPairCount, &list));
    EXPECT_EQ(nullptr, list.Data);
    EXPECT_EQ(0u, list.Size);
    // Armed anew, since each of the two ways of making a list has to meet its own failed
    // allocation.
    standin::FailAt(standin::Service::HeapAlloc, 1);
    const BYTE value[4] = {'A', 0, 0, 0};
    EXPECT_FALSE(CopySubstListValue(heap_, value, 4, &list));
    EXPECT_EQ(nullptr, list.Data);
    EXPECT_EQ(blocks, standin::LiveHeapBlocks());
    // The 'x' shows that a failed lookup still writes an empty string to the output. The list
    // searched is the one the failure above left without data.
    WCHAR out[4] = {u'x'};
    EXPECT_FALSE(FindSubstitute(list, u"A", out, 4));
    EXPECT_EQ(0, out[0]);
}

// ---- from printer data ----------------------------------------------------------------------

std::vector<BYTE> Dword(DWORD v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

// The stored flags keep a missing value apart from one stored with no bytes; both occur among the
// table rows.
struct PrinterDataCase {
    const char* name;
    bool nearStored;
    std::vector<BYTE> nearValue;
    bool tableStored;
    std::vector<BYTE> table;
    int failTableRead;  // the n-th GetPrinterData call fails (0: none)
    bool fromTable;
};

class SubstPrinterDataTest : public SubstListsTest {
protected:
    // The base set-up runs first because it clears the faults and makes the heap. The store is in
    // memory, so each test begins with a single fresh printer.
    void SetUp() override {
        SubstListsTest::SetUp();
        ASSERT_TRUE(standin::spooler::OpenStore(":memory:"));
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        ASSERT_TRUE(standin::spooler::AddPrinter(setup));
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        // OpenPrinterW takes a pointer to writable characters, so the constant name is copied
        // first.
        std::u16string name = kPrinter;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults));
    }
    // Undoes the set-up in reverse: the printer handle closes while its store is still open, and
    // the heap goes last.
    void TearDown() override {
        ClosePrinter(printer_);
        standin::spooler::CloseStore();
        SubstListsTest::TearDown();
    }
    static constexpr const char16_t* kPrinter = u"Tessaline A3";
    HANDLE printer_ = nullptr;
};

// Both lists: the table only when the near value is exactly 4 bytes with the list's bit
// clear and the table reads whole; else the built-in pairs.
TEST_F(SubstPrinterDataTest, NearValueAndTableChooseTheList) {
    const std::vector<BYTE> table = Table({u"Arial", u"Courier"});
    struct ListUnderTest {
        const char* name;
        const SubstListSource* source;
        // The two lists swap these bits, so a row with the other list's bit set shows that each
        // list looks at its own bit alone.
        DWORD ownBit, otherBit;
    };
    const ListUnderTest lists[] = {{"TrueType list", &kTrueTypeSubstSource, 1, 2},
                                   {"brand list", &kBrandSubstSource, 2, 1}};
    for (const ListUnderTest& l : lists) {
        SCOPED_TRACE(l.name);
        // The fault numbers follow the order of reads: call 1 fetches the near value, call 2 asks
        // for the table's size and call 3 reads the table.
        const std::vector<PrinterDataCase> cases = {
            {"near 0 and a table", true, Dword(0), true, table, 0, true},
            {"the other list's bit set", true, Dword(l.otherBit), true, table, 0, true},
            {"its own bit set", true, Dword(l.ownBit), true, table, 0, false},
            {"near missing", false, {}, true, table, 0, false},
            {"near stored as 2 bytes", true, {0, 0}, true, table, 0, false},
            {"near stored as 8 bytes", true, std::vector<BYTE>(8, 0), true, table, 0, false},
            {"table missing", true, Dword(0), false, {}, 0, false},
            {"table empty", true, Dword(0), true, {}, 0, false},
            {"the table read fails", true, Dword(0), true, table, 3, false},
            {"the size query fails", true, Dword(0), true, table, 2, false},
        };
        for (const PrinterDataCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::u16string printer = kPrinter;
            // Both values go first, because a row that stores nothing would otherwise find what
            // the row before it left.
            standin::spooler::DeleteValue(printer, l.source->NearName);
            standin::spooler::DeleteValue(printer, l.source->TableName);
            if (c.nearStored) standin::spooler::WriteValue(printer, l.source->NearName, REG_BINARY, c.nearValue);
            if (c.tableStored) standin::spooler::WriteValue(printer, l.source->TableName, REG_BINARY, c.table);
            const long blocks = standin::LiveHeapBlocks();
            standin::ResetFaults();
            if (c.failTableRead != 0) standin::FailAt(standin::Service::GetPrinterData, c.failTableRead);
            SubstList list{};
            // A missing or unreadable table is no failure for the caller: the call still succeeds
            // and hands back the built-in pairs.
            ASSERT_TRUE(LoadSubstList(heap_, printer_, *l.source, &list));
            standin::ResetFaults();
            // Exactly one new block may remain, the list itself. A buffer kept after a failed
            // table read would make it two.
            EXPECT_EQ(blocks + 1, standin::LiveHeapBlocks());
            if (c.fromTable) {
                EXPECT_EQ(table.size() + 4, list.Size);
                EXPECT_EQ(u"Courier", Find(list, u"Arial"));
            } else {
                // Finding a built-in pair is not enough; the table's own key must also be absent,
                // or the two sources could have been mixed.
                EXPECT_EQ(std::u16string(l.source->Pairs[0].Value), Find(list, l.source->Pairs[0].Key));
                EXPECT_EQ(u"<none>", Find(list, u"Arial"));
            }
            FreeSubstList(heap_, &list);
        }
    }
}

}  // namespace
