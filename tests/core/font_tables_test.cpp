// The printer font tables and the default substitution tables (RCDATA 2000-2002).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/flavour.h"
#include "core/font_tables.h"
#include "core/services.h"
#include "platform/base/winbase.h"
#include "resources/subst_tables.h"

namespace {

// The match is exact and case-sensitive, and 0 means not found: another case, a trailing space, an
// empty name and a cut-off style suffix all fail.
TEST(FontCodeTable, Lookups) {
    struct LookupCase {
        const char* name;
        uint32_t code;
    };
    // Each family from Courier on has four consecutive codes: plain, bold, italic, bold italic.
    // Kyoukasyo-v starts at 37, so its bold is 38; Gothic-v starts at 29, so its bold italic is
    // 32.
    const LookupCase cases[] = {
        {"OCR-B", 1},           {"OCR-K", 2},
        {"Courier", 5},         {"TmsRmn-BoldItalic", 16},
        {"Helv-Italic", 11},    {"helv-italic", 0},
        {"Minchou", 17},        {"Kyoukasyo-v-Bold", 38},
        {"Gothic-v-BoldItalic", 32}, {"Marugothic-v-BoldItalic", 56},
        {"Helv ", 0},           {"", 0},
        {"Minchou-v-", 0},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, LookupFontCode(c.name));
    }
}

TEST(FontCodeTable, HoldsTheFiftyFourFaces) {
    std::set<uint32_t> codes;
    const NameCodeEntry* entry = FontCodeTable;
    for (; entry->Name != nullptr; ++entry) {
        // insert reports false for a code already seen, so this also proves the codes unique. The
        // next check closes the round trip from code back to name.
        EXPECT_TRUE(codes.insert(entry->Code).second) << entry->Name;
        EXPECT_STREQ(entry->Name, FontNameOfCode(entry->Code));
    }
    // The end entry has a null name and carries 57, one past the highest code. Codes run from 1 to
    // 56 without 3 and 4, which gives 54 faces.
    EXPECT_EQ(57u, entry->Code);
    EXPECT_EQ(54u, codes.size());
    EXPECT_EQ(0u, codes.count(3));
    EXPECT_EQ(0u, codes.count(4));
    EXPECT_EQ(1u, *codes.begin());
    EXPECT_EQ(56u, *codes.rbegin());
    EXPECT_EQ(nullptr, FontNameOfCode(3));
}

TEST(DeviceFaceTable, JapaneseFacesInCodeOrder) {
    const DeviceFaceEntry* entry = DeviceFaceTable;
    // Counts along with the table, so a missing, extra or swapped entry shows at the first wrong
    // code. Ending at 57 means 40 entries.
    uint32_t code = 17;
    for (; entry->Name != nullptr; ++entry, ++code) {
        SCOPED_TRACE(entry->Name);
        EXPECT_EQ(code, entry->FontCode);
        // Integer division gives the four styles of a family one face id: codes 29 to 32 all give
        // 114 + 3 = 117.
        EXPECT_EQ(114 + (code - 17) / 4, entry->FaceStringId);
        EXPECT_EQ(code, LookupFontCode(entry->Name));
    }
    EXPECT_EQ(57u, code);
    EXPECT_EQ(0u, entry->FaceStringId);
    EXPECT_EQ(0u, entry->FontCode);
    // The first entry of a face id is the family's plain style.
    EXPECT_STREQ("Gothic-v", DeviceFaceTable[12].Name);
}

TEST(SubstIdAndCardTables, Contents) {
    // The closing zero pair is compared too, since it marks the end of the table.
    const std::vector<std::pair<uint32_t, uint32_t>> subst = {{124, 114}, {125, 115}, {126, 116}, {127, 117}, {0, 0}};
    for (size_t i = 0; i < subst.size(); ++i) {
        EXPECT_EQ(subst[i].first, DefaultSubstIdTable[i].TrueTypeFaceId);
        EXPECT_EQ(subst[i].second, DefaultSubstIdTable[i].PrinterFaceId);
    }
    // First codes and face ids must agree with DeviceFaceTable: code 33 gives 114 + (33 - 17) / 4
    // = 118, 41 gives 120 and 49 gives 122.
    const std::vector<std::pair<uint32_t, uint32_t>> cards = {{118, 33}, {120, 41}, {122, 49}, {0, 0}};
    for (size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i].first, FontCardTable[i].FaceStringId);
        EXPECT_EQ(cards[i].second, FontCardTable[i].FirstFontCode);
    }
}

// The strings of a substitution table: NUL-terminated UTF-16LE, one after the other.
std::vector<std::u16string> TableStrings(const uint8_t* data, uint32_t size) {
    std::vector<std::u16string> out;
    std::u16string current;
    // Testing i + 1 keeps the two-byte read inside the table, even for an odd size.
    for (uint32_t i = 0; i + 1 < size; i += 2) {
        // Low byte first: 2D FF becomes U+FF2D, the full-width M.
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) {
            // A NUL closes the string even when it is empty, so a doubled NUL would appear as an
            // extra empty entry and fail the comparison.
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    EXPECT_TRUE(current.empty()) << "the last string ends with its NUL";
    return out;
}

struct TableCase {
    const char* name;
    uint32_t id;
    const uint8_t* data;
    uint32_t size;
    // A literal, checked against the size the table declares. For THSubstTable the first four
    // strings take 6 + 3 + 9 + 6 = 24 characters with their NULs and the '@' forms 28, so 52 x 2 =
    // 104 bytes.
    uint32_t expectedSize;
    std::vector<std::u16string> strings;
    std::vector<uint8_t> head;  // first bytes
};

// The strings come in pairs, the name to look for and then its replacement, so entries must be
// added or removed two at a time.
std::vector<TableCase> DefaultTables() {
    return {
        {"TTSubstTable", 2000, kDefaultTTSubstTable, kDefaultTTSubstTableSize, 200,
         {u"ＭＳ 明朝", u"明朝", u"ＭＳ ゴシック", u"ｺﾞｼｯｸ", u"ＴＨ 明朝", u"明朝", u"ＴＨ ゴシック", u"ｺﾞｼｯｸ",
          u"@ＭＳ 明朝", u"@明朝", u"@ＭＳ ゴシック", u"@ｺﾞｼｯｸ", u"@ＴＨ 明朝", u"@明朝", u"@ＴＨ ゴシック", u"@ｺﾞｼｯｸ"},
         {0x2D, 0xFF, 0x33, 0xFF, 0x20, 0x00}},  // "ＭＳ "
        {"THSubstTable", 2001, kDefaultTHSubstTable, kDefaultTHSubstTableSize, 104,
         {u"TH 明朝", u"明朝", u"TH ｺﾞｼｯｸ", u"ｺﾞｼｯｸ", u"@TH 明朝", u"@明朝", u"@TH ｺﾞｼｯｸ", u"@ｺﾞｼｯｸ"},
         {0x54, 0x00, 0x48, 0x00, 0x20, 0x00}},  // "TH "
        {"OutPaperTable", 2002, kDefaultOutPaperTable, kDefaultOutPaperTableSize, 372,
         {u"A3->B4", u"B4 (JIS)", u"A3->A4", u"A4", u"B4->A4", u"A4", u"B4->B5", u"B5 (JIS)", u"A4->B5",
          u"B5 (JIS)", u"A4->A3", u"A3", u"A4->B4", u"B4 (JIS)", u"B4->A3", u"A3", u"B5->A4", u"A4", u"B5->B4",
          u"B4 (JIS)", u"A4x2->A4", u"A4", u"B5x2->B5", u"B5 (JIS)", u"LP->B4", u"B4 (JIS)", u"LP->A4", u"A4"},
         {0x41, 0x00, 0x33, 0x00, 0x2D, 0x00, 0x3E, 0x00}},  // "A3->"
    };
}

TEST(DefaultSubstTables, ExactBytes) {
    for (const TableCase& c : DefaultTables()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.expectedSize, c.size);
        EXPECT_EQ(c.strings, TableStrings(c.data, c.size));
        EXPECT_EQ(c.head, std::vector<uint8_t>(c.data, c.data + c.head.size()));
        // The last string's NUL is the last two bytes, and nothing follows it.
        EXPECT_EQ(0, c.data[c.size - 1]);
        EXPECT_EQ(0, c.data[c.size - 2]);
        // The two bytes of the last character before the final NUL. If both were zero, the table
        // would end with an empty string.
        EXPECT_NE(0, c.data[c.size - 3] | c.data[c.size - 4]);
    }
}

// The core test programs carry the tables as RCDATA of their own module, as the
// user-interface libraries do.
TEST(DefaultSubstTables, AreResourcesOfTheModule) {
    if constexpr (flavour::kKernelMode) GTEST_SKIP() << "the kernel-mode core loads no Win32 resources";
    for (const TableCase& c : DefaultTables()) {
        SCOPED_TRACE(c.name);
        HMODULE module = CoreModule();
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(c.id), RT_RCDATA);
        ASSERT_NE(nullptr, found);
        // The resource must have exactly the table's length, which also makes the memcmp below
        // stay inside it.
        EXPECT_EQ(c.size, SizeofResource(module, found));
        const void* data = LockResource(LoadResource(module, found));
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(0, std::memcmp(data, c.data, c.size));
    }
    WCHAR text[24];
    // The result counts characters without the NUL. The same string has id 1204 on NT 3.51 and 204
    // otherwise.
    EXPECT_EQ(2, LoadCoreString(flavour::kNt351 ? 1204 : 204, text, 24));
    EXPECT_EQ(std::u16string(u"自動"), std::u16string(text));
}

}  // namespace
