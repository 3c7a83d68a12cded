// The two substitution lists: the built-in pairs and copies of printer data, each ending
// in four zero bytes and looked up only within its bytes.
#include "nt351/render/subst_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

std::vector<BYTE> Table(const std::vector<std::u16string>& strings) {
    std::vector<BYTE> bytes;
    for (const std::u16string& s : strings) {
        const auto* p = reinterpret_cast<const BYTE*>(s.c_str());
        bytes.insert(bytes.end(), p, p + (s.size() + 1) * 2);
    }
    return bytes;
}

std::u16string Find(const SubstList& list, const std::u16string& face) {
    WCHAR out[64];
    if (!FindSubstitute(list, face.c_str(), out, 64)) return u"<none>";
    return out;
}

class SubstListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        heap_ = HeapCreate(0, 20480, 0);
        ASSERT_NE(nullptr, heap_);
    }
    void TearDown() override {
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
        EXPECT_EQ(u"<none>", Find(list, u""));
        FreeSubstList(heap_, &list);
        EXPECT_EQ(nullptr, list.Data);
    }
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
    std::vector<BYTE> oddSize = Table({u"Arial", u"Courier"});
    oddSize.resize(oddSize.size() - 1);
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
        EXPECT_EQ(0, std::memcmp(list.Data, c.value.data(), c.value.size()));
        for (size_t i = c.value.size(); i < list.Size; ++i) EXPECT_EQ(0, list.Data[i]);
        EXPECT_EQ(c.expected, Find(list, c.face));
        FreeSubstList(heap_, &list);
    }
}

TEST_F(SubstListsTest, HeapFailureMakesNoList) {
    const long blocks = standin::LiveHeapBlocks();
    SubstList list{reinterpret_cast<BYTE*>(1), 5};
    standin::FailAt(standin::Service::HeapAlloc, 1);
    EXPECT_FALSE(MakeBuiltInSubstList(heap_, kBrandSubstPairs, kBrandSubstPairCount, &list));
    EXPECT_EQ(nullptr, list.Data);
    EXPECT_EQ(0u, list.Size);
    standin::FailAt(standin::Service::HeapAlloc, 1);
    const BYTE value[4] = {'A', 0, 0, 0};
    EXPECT_FALSE(CopySubstListValue(heap_, value, 4, &list));
    EXPECT_EQ(nullptr, list.Data);
    EXPECT_EQ(blocks, standin::LiveHeapBlocks());
    WCHAR out[4] = {u'x'};
    EXPECT_FALSE(FindSubstitute(list, u"A", out, 4));
    EXPECT_EQ(0, out[0]);
}

}  // namespace
