// The SubstTable walker: pairs within the byte size, unaligned tables, the default
// tables and the stored size of a table resource.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/subst_table.h"
#include "resources/subst_tables.h"

namespace {

// The strings of a table's pairs, in order.
std::vector<std::u16string> PairStrings(const std::vector<BYTE>& table, uint32_t size) {
    std::vector<std::u16string> out;
    SubstCursor cursor;
    SubstPair pair;
    StartSubstWalk(&cursor, table.data(), size);
    while (NextSubstPair(&cursor, &pair)) {
        for (const SubstString& text : {pair.Key, pair.Value}) {
            std::u16string s;
            for (uint32_t i = 0; i < text.Chars; ++i) s.push_back(SubstChar(table.data(), text, i));
            out.push_back(s);
        }
    }
    return out;
}

struct WalkCase {
    const char* what;
    std::vector<BYTE> bytes;
    uint32_t size;  // the size the table is walked with
    std::vector<std::u16string> strings;
    uint32_t pairsSize;
};

TEST(SubstTable, WalksOnlyWholePairsWithinTheSize) {
    const std::vector<WalkCase> cases = {
        {"empty", {}, 0, {}, 0},
        // 41 00 00 00 | 42 00 00 00: "A" -> "B"
        {"one pair", {0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00}, 8, {u"A", u"B"}, 8},
        // ... 43: a trailing odd byte is dropped
        {"trailing odd byte", {0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x43}, 9, {u"A", u"B"}, 8},
        // ... 43 00 00 00: a key without value is dropped
        {"key without value",
         {0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x43, 0x00, 0x00, 0x00},
         12,
         {u"A", u"B"},
         8},
        // 41 00 00 00 42 00: the value's NUL is missing
        {"unterminated value", {0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, 6, {}, 0},
        // 41 00 42 00: no NUL at all
        {"unterminated key", {0x41, 0x00, 0x42, 0x00}, 4, {}, 0},
        // the NUL lies beyond the size: 41 00 00 00 42 00 | 00 00
        {"terminator beyond the size", {0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00}, 6, {}, 0},
        // the size splits the value's NUL: 41 00 00 00 42 00 00 | 00
        {"size splits the last NUL", {0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00}, 7, {}, 0},
        // 41 00 00 00 00 00: "A" -> ""
        {"empty value", {0x41, 0x00, 0x00, 0x00, 0x00, 0x00}, 6, {u"A", u""}, 6},
        // 00 00 41 00 00 00 ...: an empty key ends the table
        {"empty key ends the walk", {0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00}, 10, {}, 0},
        // 41 00 00 00 42 00 00 00 00 00: the in-memory list with its terminating empty string
        {"terminated list",
         {0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00},
         10,
         {u"A", u"B"},
         8},
        // 0E 66 1D 67 00 00 | 2D FF 00 00: "明朝" -> "ｭ" (high bytes kept)
        {"characters above 0xFF", {0x0E, 0x66, 0x1D, 0x67, 0x00, 0x00, 0x6D, 0xFF, 0x00, 0x00}, 10,
         {u"明朝", u"ｭ"}, 10},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PairStrings(c.bytes, c.size), c.strings);
        EXPECT_EQ(CountSubstPairs(c.bytes.data(), c.size), c.strings.size() / 2);
        EXPECT_EQ(SubstPairsSize(c.bytes.data(), c.size), c.pairsSize);
    }
}

TEST(SubstTable, NullTableIsEmpty) {
    SubstCursor cursor;
    SubstPair pair;
    StartSubstWalk(&cursor, nullptr, 100);
    EXPECT_FALSE(NextSubstPair(&cursor, &pair));
    SubstString value{};
    EXPECT_FALSE(FindSubstValue(nullptr, 100, u"A", &value));
}

TEST(SubstTable, FindsValuesInAnUnalignedTable) {
    // "AB" -> "X", "A" -> "Y", "A" -> "Z", placed at an odd address.
    const BYTE table[] = {0x41, 0x00, 0x42, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00, 0x41, 0x00,
                          0x00, 0x00, 0x59, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x5A, 0x00, 0x00, 0x00};
    std::vector<BYTE> buffer(sizeof(table) + 1);
    std::memcpy(buffer.data() + 1, table, sizeof(table));
    const BYTE* at = buffer.data() + 1;

    struct Lookup {
        const char16_t* key;
        bool found;
        char16_t value;
    };
    const Lookup lookups[] = {
        {u"AB", true, u'X'}, {u"A", true, u'Y'},  // the first of two equal keys
        {u"B", false, 0},    {u"ABC", false, 0},  {u"", false, 0}, {u"a", false, 0},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(std::string(l.key, l.key + std::char_traits<char16_t>::length(l.key)).c_str());
        SubstString value{};
        ASSERT_EQ(FindSubstValue(at, sizeof(table), l.key, &value) != FALSE, l.found);
        if (l.found) {
            ASSERT_EQ(value.Chars, 1u);
            EXPECT_EQ(SubstChar(at, value, 0), l.value);
        }
    }
}

TEST(SubstTable, ComparesAndCopiesWithinBounds) {
    // "ABCD" -> "E"
    const BYTE table[] = {0x41, 0x00, 0x42, 0x00, 0x43, 0x00, 0x44, 0x00, 0x00, 0x00, 0x45, 0x00, 0x00, 0x00};
    SubstCursor cursor;
    SubstPair pair;
    StartSubstWalk(&cursor, table, sizeof(table));
    ASSERT_TRUE(NextSubstPair(&cursor, &pair));

    EXPECT_TRUE(SubstStringEquals(table, pair.Key, u"ABCD"));
    EXPECT_FALSE(SubstStringEquals(table, pair.Key, u"ABC"));
    EXPECT_FALSE(SubstStringEquals(table, pair.Key, u"ABCDE"));
    EXPECT_FALSE(SubstStringEquals(table, pair.Key, nullptr));

    WCHAR out[6];
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(CopySubstString(table, pair.Key, out, 3), 2u);
    EXPECT_EQ(std::u16string(out), u"AB");
    EXPECT_EQ(out[3], WCHAR{0xEEEE});  // nothing written past the three characters
    EXPECT_EQ(CopySubstString(table, pair.Key, out, 6), 4u);
    EXPECT_EQ(std::u16string(out), u"ABCD");
    out[0] = u'Q';
    EXPECT_EQ(CopySubstString(table, pair.Key, out, 0), 0u);
    EXPECT_EQ(out[0], u'Q');
}

TEST(SubstTable, DefaultTablesHoldTheirPairs) {
    struct Table {
        const char* what;
        const uint8_t* bytes;
        uint32_t size;
        uint32_t pairs;
        const char16_t* firstKey;
        const char16_t* firstValue;
        const char16_t* lastKey;
        const char16_t* lastValue;
    };
    const Table tables[] = {
        {"TTSubstTable", kDefaultTTSubstTable, kDefaultTTSubstTableSize, 8, u"ＭＳ 明朝", u"明朝",
         u"@ＴＨ ゴシック", u"@ｺﾞｼｯｸ"},
        {"THSubstTable", kDefaultTHSubstTable, kDefaultTHSubstTableSize, 4, u"TH 明朝", u"明朝", u"@TH ｺﾞｼｯｸ",
         u"@ｺﾞｼｯｸ"},
        {"OutPaperTable", kDefaultOutPaperTable, kDefaultOutPaperTableSize, 14, u"A3->B4", u"B4 (JIS)",
         u"LP->A4", u"A4"},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(CountSubstPairs(t.bytes, t.size), t.pairs);
        // The whole resource is pairs: 2 x pairs strings, the last ending with its NUL.
        EXPECT_EQ(SubstPairsSize(t.bytes, t.size), t.size);
        EXPECT_EQ(SubstResourceSize(t.bytes, t.size), t.size);
        SubstCursor cursor;
        SubstPair pair{};
        SubstPair first{};
        StartSubstWalk(&cursor, t.bytes, t.size);
        ASSERT_TRUE(NextSubstPair(&cursor, &first));
        pair = first;
        while (NextSubstPair(&cursor, &pair)) {
        }
        EXPECT_TRUE(SubstStringEquals(t.bytes, first.Key, t.firstKey));
        EXPECT_TRUE(SubstStringEquals(t.bytes, first.Value, t.firstValue));
        EXPECT_TRUE(SubstStringEquals(t.bytes, pair.Key, t.lastKey));
        EXPECT_TRUE(SubstStringEquals(t.bytes, pair.Value, t.lastValue));
    }
}

TEST(SubstTable, ResourceSizeEndsAtTheLastNul) {
    struct SizeCase {
        const char* what;
        std::vector<BYTE> bytes;
        uint32_t expected;
    };
    const std::vector<SizeCase> cases = {
        {"empty", {}, 0},
        {"all zeros", {0x00, 0x00, 0x00, 0x00}, 0},
        // 41 00 00 00 42 00 00 00 | 00 00 00 00: padding dropped
        {"padding after a low-byte character", {0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         8},
        // 41 00 00 00 1D 67 00 00 | 00 00: last non-zero byte at 5, 5 + 4 = 9, made even: 8
        {"padding after a high-byte character", {0x41, 0x00, 0x00, 0x00, 0x1D, 0x67, 0x00, 0x00, 0x00, 0x00}, 8},
        // 41 00 42 00: no NUL at the end; the size stays within the resource
        {"no final NUL", {0x41, 0x00, 0x42, 0x00}, 4},
        // 41 00 00: odd resource whose last NUL is cut
        {"odd resource", {0x41, 0x00, 0x00}, 2},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SubstResourceSize(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.expected);
    }
    EXPECT_EQ(SubstResourceSize(nullptr, 10), 0u);
}

}  // namespace
