// The run-time glyph sets: their counts, runs and handles, the Shift-JIS set against the
// stored one of the NT 4.0 library, and failure at each allocation.
#include "nt351/render/glyph_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/testing_services.h"

extern const unsigned char kSjisGlyphSet[];
extern const uint32_t kSjisGlyphSetSize;

namespace {

// Every character of a set with its handle, checking the set's shape on the way: runs
// strictly ascending and apart, handles one after another in run order.
std::map<uint32_t, HGLYPH> Characters(const FD_GLYPHSET* set) {
    std::map<uint32_t, HGLYPH> out;
    EXPECT_EQ(GlyphSetHeaderBytes(set->cRuns), set->cjThis);
    EXPECT_EQ(0u, set->flAccel);
    const auto* handles = reinterpret_cast<const HGLYPH*>(reinterpret_cast<const BYTE*>(set) + set->cjThis);
    uint32_t glyphs = 0;
    for (uint32_t r = 0; r < set->cRuns; ++r) {
        const WCRUN& run = set->awcrun[r];
        EXPECT_GT(run.cGlyphs, 0);
        EXPECT_EQ(handles + glyphs, run.phg);
        if (r > 0) {
            EXPECT_GT(run.wcLow, set->awcrun[r - 1].wcLow + set->awcrun[r - 1].cGlyphs);
        }
        for (uint32_t i = 0; i < run.cGlyphs; ++i) out[run.wcLow + i] = run.phg[i];
        glyphs += run.cGlyphs;
    }
    EXPECT_EQ(set->cGlyphsSupported, glyphs);
    return out;
}

uint32_t Load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The stored set of the NT 4.0 library: its characters with their handles and its runs.
std::map<uint32_t, HGLYPH> StoredCharacters(uint32_t* runs) {
    std::map<uint32_t, HGLYPH> out;
    *runs = Load32(kSjisGlyphSet + 12);
    const unsigned char* handles = kSjisGlyphSet + 16 + 8 * *runs;
    for (uint32_t r = 0; r < *runs; ++r) {
        uint16_t low, count;
        std::memcpy(&low, kSjisGlyphSet + 16 + 8 * r, 2);
        std::memcpy(&count, kSjisGlyphSet + 16 + 8 * r + 2, 2);
        for (uint32_t i = 0; i < count; ++i, handles += 4) out[low + i] = Load32(handles);
    }
    return out;
}

TEST(GlyphSets, SingleByteSetHasEveryByteInAscendingCharacters) {
    const long locals = standin::LiveLocalBlocks();
    FD_GLYPHSET* set = BuildAnsiGlyphSet();
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(256u, set->cGlyphsSupported);
    EXPECT_EQ(22u, set->cRuns);
    const std::map<uint32_t, HGLYPH> chars = Characters(set);
    EXPECT_EQ(256u, chars.size());
    // Each handle is the byte that code page 1252 turns into the character.
    for (const auto& [wc, handle] : chars) {
        ASSERT_LT(handle, 256u);
        const char byte = static_cast<char>(handle);
        WCHAR converted = 0;
        ASSERT_EQ(1, MultiByteToWideChar(CP_WESTERN, 0, &byte, 1, &converted, 1));
        EXPECT_EQ(static_cast<uint32_t>(converted), wc);
    }
    EXPECT_EQ(0x80u, chars.at(0x20AC));
    EXPECT_EQ(0x41u, chars.at(0x41));
    LocalFree(set);
    EXPECT_EQ(locals, standin::LiveLocalBlocks());
}

TEST(GlyphSets, ShiftJisSetAgainstTheStoredOne) {
    FD_GLYPHSET* set = CreateGlyphSet(kShiftJisCharSet);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(7484u, set->cGlyphsSupported);
    EXPECT_EQ(4247u, set->cRuns);
    const std::map<uint32_t, HGLYPH> chars = Characters(set);
    EXPECT_EQ(0x82A0u, chars.at(0x3042));
    EXPECT_EQ(0xEEEFu, chars.at(0x2170));
    uint32_t storedRuns = 0;
    const std::map<uint32_t, HGLYPH> stored = StoredCharacters(&storedRuns);
    EXPECT_EQ(storedRuns, set->cRuns);
    ASSERT_EQ(stored.size(), chars.size());
    // The same characters; where the handles differ, this set holds the code of lead
    // byte ED or EE (first in table order) and the stored one that of FA to FC.
    int differing = 0;
    for (const auto& [wc, handle] : chars) {
        ASSERT_EQ(1u, stored.count(wc)) << std::hex << wc;
        const HGLYPH other = stored.at(wc);
        if (other == handle) continue;
        ++differing;
        EXPECT_TRUE((handle >> 8) == 0xED || (handle >> 8) == 0xEE) << std::hex << handle;
        EXPECT_TRUE((other >> 8) >= 0xFA && (other >> 8) <= 0xFC) << std::hex << other;
    }
    EXPECT_EQ(373, differing);
    LocalFree(set);
}

TEST(GlyphSets, CodeListOfTheRangeTable) {
    uint32_t codes = 0, doubleByte = 0;
    for (uint32_t i = 0; i < kDbcsRangeCount; ++i) {
        codes += DbcsRangeTable[i].Count;
        if (DbcsRangeTable[i].First >= 0x100) doubleByte += DbcsRangeTable[i].Count;
    }
    EXPECT_EQ(0, DbcsRangeTable[kDbcsRangeCount].First);
    EXPECT_EQ(7883u, codes);
    const uint32_t size = ListDbcsCodes(nullptr, kShiftJisCharSet);
    EXPECT_EQ(codes + doubleByte + 1, size);
    std::vector<BYTE> list(size + 1, 0xCC);
    EXPECT_EQ(size, ListDbcsCodes(list.data(), kShiftJisCharSet));
    EXPECT_EQ((std::vector<BYTE>{0x20, 0x21}), std::vector<BYTE>(list.begin(), list.begin() + 2));
    EXPECT_EQ(0, list[size - 1]);
    EXPECT_EQ(0xCC, list[size]);
    // The first double-byte code follows the 158 single bytes, high byte first.
    EXPECT_EQ(0x81, list[158]);
    EXPECT_EQ(0x40, list[159]);
    // Other character sets list nothing and make no set.
    for (BYTE charSet : {BYTE{0}, BYTE{1}, BYTE{0x81}, BYTE{0x86}}) {
        BYTE untouched = 0xCC;
        EXPECT_EQ(0u, ListDbcsCodes(&untouched, charSet));
        EXPECT_EQ(0xCC, untouched);
        EXPECT_EQ(nullptr, CreateGlyphSet(charSet));
    }
}

struct RunCase {
    const char* name;
    std::u16string chars;
    std::vector<BYTE> bytes;
    uint32_t runs;
    std::vector<std::pair<uint32_t, HGLYPH>> expected;  // in set order
};

// Sorting keeps the order of equal characters, and a character given by several bytes
// keeps the first of them; runs hold consecutive characters only.
TEST(GlyphSets, RunsOfSortedCharacters) {
    const std::vector<RunCase> cases = {
        {"one run", u"abc", {1, 2, 3}, 1, {{u'a', 1}, {u'b', 2}, {u'c', 3}}},
        {"a gap makes two runs", u"ac", {1, 2}, 2, {{u'a', 1}, {u'c', 2}}},
        {"unsorted input", u"cab", {3, 1, 2}, 1, {{u'a', 1}, {u'b', 2}, {u'c', 3}}},
        {"a repeated character keeps its first byte", u"abba", {1, 2, 3, 4}, 1, {{u'a', 1}, {u'b', 2}}},
        {"a repeat at a run's end", u"abd\u0064", {1, 2, 7, 9}, 2, {{u'a', 1}, {u'b', 2}, {u'd', 7}}},
        {"one entry", u"z", {5}, 1, {{u'z', 5}}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string chars = c.chars;
        std::vector<BYTE> bytes = c.bytes;
        const auto n = static_cast<uint32_t>(chars.size());
        SortCodePoints(chars.data(), bytes.data(), n);
        const uint32_t runs = BuildGlyphRuns(chars.data(), bytes.data(), n, 0, nullptr);
        EXPECT_EQ(c.runs, runs);
        std::vector<BYTE> block(GlyphSetBytes(static_cast<uint32_t>(c.expected.size()), runs));
        auto* set = reinterpret_cast<FD_GLYPHSET*>(block.data());
        set->cjThis = GlyphSetHeaderBytes(runs);
        set->cRuns = runs;
        EXPECT_EQ(runs, BuildGlyphRuns(chars.data(), bytes.data(), n, runs, set));
        const std::map<uint32_t, HGLYPH> got = Characters(set);
        EXPECT_EQ((std::map<uint32_t, HGLYPH>(c.expected.begin(), c.expected.end())), got);
    }
}

// Every allocation of the Shift-JIS set fails in turn: no set, nothing left allocated.
TEST(GlyphSets, FailureAtEachAllocationLeavesNothing) {
    const long locals = standin::LiveLocalBlocks();
    int failures = 0;
    for (int n = 1; n < 10; ++n) {
        standin::ResetFaults();
        standin::FailAt(standin::Service::LocalAlloc, n);
        FD_GLYPHSET* set = CreateGlyphSet(kShiftJisCharSet);
        const bool failed = standin::CallCount(standin::Service::LocalAlloc) >= n;
        standin::ResetFaults();
        if (!failed) {
            ASSERT_NE(nullptr, set);
            LocalFree(set);
            break;
        }
        ++failures;
        EXPECT_EQ(nullptr, set) << n;
        EXPECT_EQ(locals, standin::LiveLocalBlocks()) << n;
    }
    EXPECT_EQ(4, failures);  // list, characters, master table, the set
    standin::FailAt(standin::Service::LocalAlloc, 1);
    EXPECT_EQ(nullptr, BuildAnsiGlyphSet());
    standin::ResetFaults();
    EXPECT_EQ(locals, standin::LiveLocalBlocks());
}

}  // namespace
