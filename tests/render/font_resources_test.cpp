// The device-font metrics records and string blocks of the graphics library, their
// loaders, and the width and length helpers of the font queries.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_access.h"
#include "core/model_cache.h"
#include "platform/base/testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/ddi.h"
#include "render/device_setup.h"
#include "render/font_resources.h"
#include "render/pdev.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

// The 54 font codes that have a metrics record.
std::vector<uint32_t> FontCodes() {
    // Codes 3 and 4 are left out, so 1 and 2 plus the 52 codes from 5 to 56 make the 54.
    // UnusedCodesHaveNoRecord checks the gap from the other side.
    std::vector<uint32_t> codes = {1, 2};
    for (uint32_t code = 5; code <= 56; ++code) codes.push_back(code);
    return codes;
}

// Copies the bytes out so that a whole stretch of a record can be compared with an expected vector
// in one assertion.
std::vector<BYTE> Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
}

// Reads through memcpy because kerning pairs and widths are addressed by byte offset and p need
// not be aligned for a uint16_t. The value comes out in the host's byte order, which matches the
// little-endian records.
uint16_t U16At(const BYTE* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Reads up to the terminating zero with no bounds check, so the record has to pass
// IsDeviceFontRecord before its offsets are followed.
std::string TextAt(const BYTE* record, uint32_t offset) { return reinterpret_cast<const char*>(record + offset); }

// The offset counts bytes from base, not characters, and the text ends at the first zero 16-bit
// unit. Like TextAt it has no limit of its own and needs a record that was already accepted.
std::u16string WideAt(const BYTE* base, PTRDIFF offset) {
    std::u16string text;
    for (const BYTE* p = base + offset; U16At(p) != 0; p += 2) text.push_back(static_cast<char16_t>(U16At(p)));
    return text;
}

// The library's own resources, read as the engine reads them.
class FontResourceTest : public ::testing::Test {
protected:
    // Faults are cleared first so that one armed by an earlier test cannot make the module load
    // fail here. The name is copied into a local string because the load call is given a writable
    // pointer.
    void SetUp() override {
        standin::ResetFaults();
        std::u16string file = kDriverFile;
        module_ = EngLoadModule(file.data());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        EngFreeModule(module_);
        standin::ResetFaults();
    }
    // Returns the resource's own address, not a copy, so it must not be used after TearDown frees
    // the module. ByModelIndex compares such addresses directly. A missing id gives null, and the
    // size stays 0 unless the lookup sets it.
    const BYTE* Record(uint32_t id, ULONG* size = nullptr) {
        ULONG n = 0;
        const void* p = EngFindResource(module_, static_cast<INT>(id), kFontMetricsResourceType, &n);
        if (size != nullptr) *size = n;
        return static_cast<const BYTE*>(p);
    }
    HANDLE module_ = nullptr;
};

// Pins the file layout by literal bytes, independent of the header struct. The strings start at
// 76, right after the header; "OCR-B" with its zero takes 6 bytes, padded to 8, giving 76, 84, 92
// and 100. The code's 9 bytes are padded to 12, which puts the widths at 112.
TEST_F(FontResourceTest, HeaderOfTheFirstRecordByteForByte) {
    ULONG size = 0;
    const BYTE* r = Record(1, &size);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(size, 1068u);
    const std::vector<BYTE> expected = HexBytes(
        "2C040000 00000100 00000000 00000000"   // size 1068, version 0x10000, 0, 0
        "00000000 20030000 58020000 38FFFFFF"   // box 0, 800, 600, -200
        "BC020000"                              // ascender 700
        "4C000000 54000000 5C000000 64000000"   // face, full, family names, selection code
        "00000000 70000000"                     // no kerning pairs, at 112
        "E2000000 70000000 00000000 18030000"   // 226 characters, widths at 112, 0, IFIMETRICS at 792
        "4F43522D 42000000 4F43522D 42000000"   // "OCR-B", "OCR-B"
        "4F43522D 42000000"                     // "OCR-B"
        "30364631 2D303034 00000000");          // "06F1-004"
    EXPECT_EQ(Bytes(r, expected.size()), expected);
    // The code table follows the 226 widths at 112 + 452 = 564.
    EXPECT_EQ(r[564], 0x20);
    // Index 94 is the last of the 95 printable ASCII codes: 0x20 + 94 = 0x7E.
    EXPECT_EQ(r[564 + 94], 0x7E);
}

// Checks the header and the IFIMETRICS of one record against the same row, since both carry the
// font box, the kerning count and the names and must not drift apart.
TEST_F(FontResourceTest, SampleRecords) {
    struct Case {
        uint32_t id;
        uint32_t chars;
        uint32_t pairs;
        const char* code;
        const char* face;
        const char* full;
        const char* family;
        const char16_t* ifiName;
        BYTE charSet;
        BYTE pitch;
        USHORT weight;
        USHORT selection;
        FWORD aveWidth;
        FWORD maxInc;
        LONG top;
        LONG bottom;
    };
    // The rows cover fixed and proportional Latin faces and the Shift-JIS ones, with bold, italic
    // and vertical variants. Bold rows have weight 700 and selection bit 0x20, italic rows bit
    // 0x01, and both together 0x21. Vertical faces differ from their horizontal partners by an "@"
    // before the wide name.
    const std::vector<Case> cases = {
        {1, 226, 0, "06F1-004", "OCR-B", "OCR-B", "OCR-B", u"OCR-B", 0, 0x31, 400, 0, 600, 600, 800, -200},
        {2, 95, 0, "06F1-009", "OCR-K", "OCR-K", "OCR-K", u"OCR-K", 0x80, 0x31, 400, 0, 600, 1200, 850, -150},
        {5, 226, 0, "06F1-002", "Courier", "Courier", "Courier", u"Courier", 0, 0x31, 400, 0, 600, 600, 805, -250},
        {9, 226, 105, "06F1-003", "Helv", "Helv", "Helv", u"Helv", 0, 0x22, 400, 0, 518, 1000, 931, -225},
        {10, 226, 101, "06F1-003", "Helv Bold", "Helv-Bold", "Helv", u"Helv", 0, 0x22, 700, 0x20, 527, 1000, 962,
         -228},
        {12, 226, 99, "06F1-003", "Helv Bold Italic", "Helv-BoldItalic", "Helv", u"Helv", 0, 0x22, 700, 0x21, 527,
         1000, 962, -228},
        {13, 226, 113, "06F1-000", "TmsRmn", "TmsRmn", "TmsRmn", u"TmsRmn", 0, 0x12, 400, 0, 510, 1000, 898, -218},
        {14, 226, 124, "06F1-000", "TmsRmn Bold", "TmsRmn-Bold", "TmsRmn", u"TmsRmn", 0, 0x12, 700, 0x20, 520, 1000,
         935, -218},
        {17, 95, 0, "06F2-031", "Minchou", "Minchou", "Minchou", u"明朝", 0x80, 0x11, 400, 0, 500, 1000, 850, -150},
        {19, 95, 0, "06F2-031", "Minchou Italic", "Minchou-Italic", "Minchou", u"明朝", 0x80, 0x11, 400, 0x01, 500,
         1000, 850, -150},
        {21, 95, 0, "06F2-031", "Minchou v", "Minchou-v", "Minchou", u"@明朝", 0x80, 0x11, 400, 0, 500, 1000, 850,
         -150},
        {32, 95, 0, "06F2-251", "Gothic v Bold Italic", "Gothic-v-BoldItalic", "Gothic", u"@ｺﾞｼｯｸ", 0x80, 0x31, 700,
         0x21, 500, 1000, 850, -150},
        {36, 95, 0, "06F2-351", "Kyoukasyo Bold Italic", "Kyoukasyo-BoldItalic", "Kyoukasyo", u"教科書-M TH", 0x80,
         0x41, 700, 0x21, 500, 1000, 850, -150},
        {46, 95, 0, "06F2-451", "Zuihitsu v Bold", "Zuihitsu-v-Bold", "Zuihitsu", u"@瑞筆行書-M TH", 0x80, 0x41, 700,
         0x20, 500, 1000, 850, -150},
        {56, 95, 0, "06F2-151", "Marugothic v Bold Italic", "Marugothic-v-BoldItalic", "Marugothic",
         u"@丸ｺﾞｼｯｸ-M TH", 0x80, 0x31, 700, 0x21, 500, 1000, 850, -150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ULONG size = 0;
        const BYTE* r = Record(c.id, &size);
        ASSERT_NE(r, nullptr);
        // Must come before the header's offsets are used: the text helpers below follow them
        // without any range check, so a bad record has to end the test here.
        ASSERT_TRUE(IsDeviceFontRecord(r, size));
        const DeviceFontMetricsHeader h = ReadDeviceFontHeader(r);
        EXPECT_EQ(h.CharCount, c.chars);
        EXPECT_EQ(h.KerningPairCount, c.pairs);
        EXPECT_EQ(TextAt(r, h.SelectionCodeOffset), c.code);
        EXPECT_EQ(TextAt(r, h.FaceNameOffset), c.face);
        EXPECT_EQ(TextAt(r, h.FullNameOffset), c.full);
        EXPECT_EQ(TextAt(r, h.FamilyNameOffset), c.family);
        EXPECT_EQ(h.FontBox[1], c.top);
        EXPECT_EQ(h.FontBox[3], c.bottom);

        const IFIMETRICS* ifi = DeviceFontIfiMetrics(r);
        const auto* base = reinterpret_cast<const BYTE*>(ifi);
        EXPECT_EQ(WideAt(base, ifi->dpwszFamilyName), c.ifiName);
        EXPECT_EQ(WideAt(base, ifi->dpwszFaceName), c.ifiName);
        // Styles of one family share the wide family and face names ("Helv" for 9, 10 and 12), so
        // the unique name, which is the full name widened, is what tells them apart.
        EXPECT_EQ(WideAt(base, ifi->dpwszUniqueName), Wide(c.full));
        EXPECT_EQ(ifi->jWinCharSet, c.charSet);
        EXPECT_EQ(ifi->jWinPitchAndFamily, c.pitch);
        EXPECT_EQ(ifi->usWinWeight, c.weight);
        EXPECT_EQ(ifi->fsSelection, c.selection);
        EXPECT_EQ(ifi->fwdUnitsPerEm, 1000);
        EXPECT_EQ(ifi->fwdAveCharWidth, c.aveWidth);
        EXPECT_EQ(ifi->fwdMaxCharInc, c.maxInc);
        EXPECT_EQ(ifi->cKerningPairs, c.pairs);
        EXPECT_EQ(ifi->rclFontBox.left, 0);
        EXPECT_EQ(ifi->rclFontBox.top, c.top);
        EXPECT_EQ(ifi->rclFontBox.right, c.maxInc);
        EXPECT_EQ(ifi->rclFontBox.bottom, c.bottom);
        // Comparing two booleans checks both directions: the flag has to be set for character set
        // 0x80 and clear for the others.
        EXPECT_EQ((ifi->flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0, c.charSet == 0x80);
    }
}

// Checks the structural rules over the whole set of codes, where SampleRecords checks values of a
// few.
TEST_F(FontResourceTest, EveryRecordIsWholeAndAligned) {
    for (uint32_t id : FontCodes()) {
        SCOPED_TRACE(id);
        ULONG size = 0;
        const BYTE* r = Record(id, &size);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(IsDeviceFontRecord(r, size));
        const DeviceFontMetricsHeader h = ReadDeviceFontHeader(r);
        EXPECT_EQ(h.Size, size);
        EXPECT_EQ(h.Version, 0x10000u);
        EXPECT_EQ(h.Reserved1[0] | h.Reserved1[1] | h.Reserved2, 0u);
        // The sections in their order, each on a 4-byte boundary and inside the record.
        const uint32_t codes = DeviceFontCodesOffset(h);
        const std::vector<uint32_t> order = {76,
                                             h.FaceNameOffset,
                                             h.FullNameOffset,
                                             h.FamilyNameOffset,
                                             h.SelectionCodeOffset,
                                             h.KerningPairsOffset,
                                             h.WidthsOffset,
                                             codes,
                                             h.IfiMetricsOffset,
                                             h.Size};
        EXPECT_EQ(h.FaceNameOffset, 76u);
        // Starts at 1 because each step looks back at the section before. Equal offsets are
        // allowed: a font without kerning pairs has an empty section, as in record 1, where pairs
        // and widths both start at 112.
        for (size_t i = 1; i < order.size(); ++i) {
            EXPECT_EQ(order[i] % 4, 0u) << i;
            EXPECT_LE(order[i - 1], order[i]) << i;
        }
        // A pair takes 6 bytes and the section is rounded up to a multiple of 4. For the 105 pairs
        // of record 9 that is 630 bytes, rounded to 632.
        EXPECT_EQ(h.KerningPairsOffset + (h.KerningPairCount * 6 + 3) / 4 * 4, h.WidthsOffset);
        // Widths take 2 bytes per character, then the end is rounded up to 4. In record 1 this is
        // 112 + 452 = 564, already a multiple of 4; with 95 characters the 190 bytes need 2 bytes
        // of padding.
        EXPECT_EQ(codes, (h.WidthsOffset + 2 * h.CharCount + 3) / 4 * 4);
        // Not an equality, because padding may follow the codes: in record 1 they end at 564 + 226
        // = 790 and the IFIMETRICS start at 792.
        EXPECT_LE(codes + h.CharCount, h.IfiMetricsOffset);
        const IFIMETRICS* ifi = DeviceFontIfiMetrics(r);
        // Checks the address in memory, not just the offset, because the structure is read in
        // place through a typed pointer.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ifi) % alignof(IFIMETRICS), 0u);
        // The IFIMETRICS with their names are the last section and end exactly with the record. In
        // record 1 they take 1068 - 792 = 276 bytes.
        EXPECT_EQ(h.IfiMetricsOffset + ifi->cjThis, h.Size);
        EXPECT_EQ(ifi->fwdUnitsPerEm, 1000);
        EXPECT_EQ(ifi->dpwszFamilyName, static_cast<PTRDIFF>(sizeof(IFIMETRICS)));
        EXPECT_EQ(ifi->cKerningPairs, h.KerningPairCount);

        // Codes: 0x20-0x7E first, then distinct extended codes outside that range.
        std::set<BYTE> seen;
        for (uint32_t i = 0; i < h.CharCount; ++i) {
            const BYTE code = r[codes + i];
            // Uniqueness matters because the width lookup stops at the first match; the width of a
            // repeated code could not be reached.
            EXPECT_TRUE(seen.insert(code).second) << "code " << int(code) << " twice";
            // The first 95 entries are 0x20 to 0x7E in order, so the code follows from the index
            // there. The remaining entries may come in any order.
            if (i < 95) {
                EXPECT_EQ(code, 0x20 + i);
            } else {
                EXPECT_TRUE(code < 0x20 || code > 0x7E) << int(code);
            }
        }
        // No advance is wider than the font's largest.
        for (uint32_t i = 0; i < h.CharCount; ++i) {
            const uint16_t w = U16At(r + h.WidthsOffset + 2 * i);
            EXPECT_GT(w, 0u);
            // The largest advance is a signed FWORD; the cast keeps the comparison between
            // unsigned values.
            EXPECT_LE(w, static_cast<uint16_t>(ifi->fwdMaxCharInc));
        }
    }
}

TEST_F(FontResourceTest, UnusedCodesHaveNoRecord) {
    // Covers 0, the gap at 3 and 4, the first code past the last font, and one far beyond.
    for (uint32_t id : {0u, 3u, 4u, 57u, 200u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Record(id), nullptr);
    }
}

// Widths are in units of 1/1000 em, as fwdUnitsPerEm says. The fixed-pitch faces give 600 for
// unlike characters, while the proportional ones spread, from 222 for 'i' to 944 for 'W' in font
// 9.
TEST_F(FontResourceTest, WidthsOfTheFaces) {
    struct Case {
        uint32_t id;
        BYTE code;
        uint32_t width;
    };
    const std::vector<Case> cases = {
        {1, 'W', 600},  {2, 'A', 600},  {5, 'i', 600},   {8, 0xE9, 600}, {9, 'A', 667},   {9, 'i', 222},
        {9, 'W', 944},  {9, ' ', 278},  {9, 0x95, 350},  {9, 0x97, 1000}, {9, '@', 1000}, {10, 'A', 722},
        {13, 'A', 722}, {13, 'i', 278}, {13, 0xE9, 444}, {14, 'W', 1000}, {15, 'm', 722}, {17, 'A', 500},
        {56, '~', 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " code " << int(c.code));
        const BYTE* r = Record(c.id);
        ASSERT_NE(r, nullptr);
        const DeviceFontMetricsHeader h = ReadDeviceFontHeader(r);
        // The codes are passed before the widths, although in the record the widths come first.
        // Both arrays share an index, so the position of a code selects its width.
        EXPECT_EQ(GlyphWidthOfCode(r + DeviceFontCodesOffset(h), r + h.WidthsOffset, c.code, h.CharCount), c.width);
    }
}

// Each pair is three 16-bit values: first character, second character and a signed adjustment, at
// a stride of 6 bytes. The eight fonts listed are the styles of the two proportional Latin
// families.
TEST_F(FontResourceTest, KerningPairs) {
    struct Case {
        uint32_t id;
        uint32_t count;
    };
    const std::vector<Case> cases = {{9, 105}, {10, 101}, {11, 98}, {12, 99},
                                     {13, 113}, {14, 124}, {15, 120}, {16, 108}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const BYTE* r = Record(c.id);
        ASSERT_NE(r, nullptr);
        const DeviceFontMetricsHeader h = ReadDeviceFontHeader(r);
        ASSERT_EQ(h.KerningPairCount, c.count);
        std::set<std::u16string> pairs;
        bool hasAV = false;
        for (uint32_t i = 0; i < h.KerningPairCount; ++i) {
            const BYTE* p = r + h.KerningPairsOffset + 6 * i;
            const char16_t first = U16At(p);
            const char16_t second = U16At(p + 2);
            // U16At gives an unsigned value, so the cast restores the sign: stored as 0xFFB6, the
            // adjustment is -74 and not 65462.
            const auto adjust = static_cast<int16_t>(U16At(p + 4));
            EXPECT_TRUE(first >= 0x20 && first <= 0x7E && second >= 0x20 && second <= 0x7E);
            EXPECT_NE(adjust, 0);
            EXPECT_GT(adjust, -300);
            EXPECT_LT(adjust, 100);
            // The two characters together are the key, so a pair listed twice fails here even when
            // its adjustments differ.
            EXPECT_TRUE(pairs.insert(std::u16string{first, second}).second);
            // "AV" is the classic tightened pair, so its presence with a negative adjustment shows
            // that characters and sign are read from the right places.
            if (first == u'A' && second == u'V') hasAV = adjust < 0;
        }
        EXPECT_TRUE(hasAV);
    }
}

// A record of the library to break, copied into 8-byte aligned memory.
class BrokenRecordTest : public FontResourceTest {
protected:
    // Rounds the size up to whole 64-bit words: 1068 bytes need 134 words, or 1072 bytes. The real
    // size goes back through size, which must not be null, so the zero padding is not counted. A
    // missing record gives an empty vector.
    std::vector<uint64_t> Copy(uint32_t id, ULONG* size) {
        const BYTE* r = Record(id, size);
        std::vector<uint64_t> copy((*size + 7) / 8);
        if (r != nullptr) std::memcpy(copy.data(), r, *size);
        return copy;
    }
};

TEST_F(BrokenRecordTest, MalformedRecordsAreRefused) {
    struct Case {
        const char* what;
        uint32_t at;     // byte to overwrite
        uint32_t value;  // 32-bit value written there
        int32_t sizeChange;
    };
    // Each row spoils one header field of font 9, so a refusal points to one rule. 76 as the
    // selection code lands on the face name "Helv", which is too short. 0xFFFFFFF8 is a multiple
    // of 8, so alignment cannot reject it and the range check has to, without wrapping. 0x104 is a
    // multiple of 4 but not of 8.
    const std::vector<Case> cases = {
        {"resource shorter than its record", 0, 0, -1},
        {"wrong version", 4, 0x20000, 0},
        {"face name outside", 36, 0x10000, 0},
        {"full name inside the header", 40, 8, 0},
        {"unaligned family name", 44, 77, 0},
        {"selection code not eight characters", 48, 76, 0},
        {"kerning pairs beyond the end", 52, 0x10000000, 0},
        {"no characters", 60, 0, 0},
        {"widths beyond the end", 60, 0x40000000, 0},
        {"unaligned widths", 64, 114, 0},
        {"IFIMETRICS beyond the end", 72, 0xFFFFFFF8u, 0},
        {"unaligned IFIMETRICS", 72, 0x100 + 4, 0},
    };
    ULONG size = 0;
    Copy(9, &size);
    // Stops early if record 9 is missing, since Copy would return an empty vector and the writes
    // in the loop would have nowhere to go.
    ASSERT_GT(size, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint64_t> copy = Copy(9, &size);
        auto* bytes = reinterpret_cast<BYTE*>(copy.data());
        // Shows that the fresh copy is accepted, so the refusal after the edit is caused by the
        // edit alone.
        ASSERT_TRUE(IsDeviceFontRecord(bytes, size));
        // The row that shortens the size leaves the bytes as they are; its zero offset and value
        // are fillers and would otherwise overwrite the record's Size field.
        if (c.sizeChange == 0) std::memcpy(bytes + c.at, &c.value, 4);
        EXPECT_FALSE(IsDeviceFontRecord(bytes, static_cast<uint32_t>(static_cast<int64_t>(size) + c.sizeChange)));
    }
    EXPECT_FALSE(IsDeviceFontRecord(nullptr, size));
    std::vector<uint64_t> copy = Copy(9, &size);
    // The header is 76 bytes, so 75 is the largest length that cannot hold one; the contents are
    // intact and the length alone must cause the refusal.
    EXPECT_FALSE(IsDeviceFontRecord(copy.data(), 75));
}

// The header of record 17 stays valid here and the damage is inside the IFIMETRICS, so these cases
// fail unless the check goes on into that structure and the strings behind it.
TEST_F(BrokenRecordTest, MalformedIfiMetricsAreRefused) {
    struct Case {
        const char* what;
        size_t field;  // offset inside the IFIMETRICS
        int64_t value;
        size_t width;  // bytes written
    };
    // Name offsets count from the start of the IFIMETRICS and have to lie behind the structure,
    // inside cjThis and on an even byte. The last row points one byte into the names, so it is in
    // range and fails by its oddness alone.
    const std::vector<Case> cases = {
        {"cjThis past the record", offsetof(IFIMETRICS, cjThis), 0x10000, 4},
        {"cjThis smaller than the record", offsetof(IFIMETRICS, cjThis), 100, 4},
        {"family name outside", offsetof(IFIMETRICS, dpwszFamilyName), 0x100000, 8},
        {"style name negative", offsetof(IFIMETRICS, dpwszStyleName), -4, 8},
        {"face name inside the record", offsetof(IFIMETRICS, dpwszFaceName), 8, 8},
        {"unique name odd", offsetof(IFIMETRICS, dpwszUniqueName), sizeof(IFIMETRICS) + 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ULONG size = 0;
        std::vector<uint64_t> copy = Copy(17, &size);
        auto* bytes = reinterpret_cast<BYTE*>(copy.data());
        const DeviceFontMetricsHeader h = ReadDeviceFontHeader(bytes);
        // Copies the low bytes of the 64-bit value: 4 for cjThis and 8 for the name offsets. With
        // all 8 bytes, -4 stays negative in the field instead of becoming a large positive offset.
        std::memcpy(bytes + h.IfiMetricsOffset + c.field, &c.value, c.width);
        EXPECT_FALSE(IsDeviceFontRecord(bytes, size));
    }
    // Names that run to the end of cjThis without a terminator.
    ULONG size = 0;
    std::vector<uint64_t> copy = Copy(17, &size);
    auto* bytes = reinterpret_cast<BYTE*>(copy.data());
    const DeviceFontMetricsHeader h = ReadDeviceFontHeader(bytes);
    const size_t names = h.IfiMetricsOffset + sizeof(IFIMETRICS);
    // Filling to the end with 'x' turns every 16-bit unit there into 0x7878, so no zero is left.
    // The search for a terminator has to stop at the end of cjThis and report failure.
    std::memset(bytes + names, 'x', size - names);
    EXPECT_FALSE(IsDeviceFontRecord(bytes, size));
}

// ---- loading for a device record ---------------------------------------------------------

class LoadFontResourceTest : public FontResourceTest {
protected:
    // Sets just the module and the model data, which the loader needs. The fixture keeps its own
    // copies of both and gives them up in TearDown, so a test may put another module into the
    // record without losing the original.
    void SetUp() override {
        FontResourceTest::SetUp();
        model_ = LoadModelData(kModelFile.c_str());
        ASSERT_NE(model_, nullptr);
        record_ = std::make_unique<PrinterPdev>();
        record_->hModule = module_;
        record_->pModelData = model_;
    }
    void TearDown() override {
        ReleaseModelData(model_);
        FontResourceTest::TearDown();
    }
    ModelData* model_ = nullptr;
    std::unique_ptr<PrinterPdev> record_;
};

// The loader counts fonts from 1 while GetModelFontCode counts from 0, hence i against i - 1.
// Comparing addresses shows that the loader returns the resource itself, not a copy.
TEST_F(LoadFontResourceTest, ByModelIndex) {
    const uint32_t count = ReadModelHeader(model_).FontCount;
    ASSERT_EQ(count, 54u);
    for (uint32_t i = 1; i <= count; ++i) {
        SCOPED_TRACE(i);
        const void* r = LoadDeviceFontResource(record_.get(), i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r, Record(GetModelFontCode(model_, i - 1)));
    }
    struct Case {
        const char* what;
        uint32_t i;
    };
    // Index 0 is a case of its own because subtracting 1 from it in unsigned arithmetic gives
    // 4294967295. The next row is the first index past the end, here 55.
    const std::vector<Case> cases = {{"index 0", 0}, {"beyond the model's fonts", count + 1}, {"far beyond", ~0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadDeviceFontResource(record_.get(), c.i), nullptr);
    }
    EXPECT_EQ(LoadDeviceFontResource(nullptr, 1), nullptr);
}

TEST_F(LoadFontResourceTest, MissingResource) {
    standin::FailAt(standin::Service::EngFindResource, 1);
    // The last error is cleared first, so a nonzero value afterwards must come from the failed
    // load.
    EngSetLastError(0);
    EXPECT_EQ(LoadDeviceFontResource(record_.get(), 1), nullptr);
    EXPECT_NE(EngGetLastError(), 0u);
    // The fault has to be gone before the next part; otherwise its null result could come from the
    // fault and not from the module lacking the resource.
    standin::ResetFaults();
    // A module without the library's resources: the model description file itself.
    std::u16string file = kModelFile;
    HANDLE other = EngLoadModule(file.data());
    ASSERT_NE(other, nullptr);
    record_->hModule = other;
    EXPECT_EQ(LoadDeviceFontResource(record_.get(), 1), nullptr);
    // Takes the other module out of the record before that module is freed, and also covers a
    // record without a module.
    record_->hModule = nullptr;
    EXPECT_EQ(LoadDeviceFontResource(record_.get(), 1), nullptr);
    EngFreeModule(other);
}

// ---- string resources ----------------------------------------------------------------------

TEST_F(FontResourceTest, DriverStrings) {
    struct Case {
        uint32_t id;
        const char16_t* text;
    };
    // Strings are stored in blocks of 16: id / 16 + 1 is the block and id % 16 the entry. 114 is
    // entry 2 of block 8, and 159 is the last entry of block 10. 160 would need block 11, which is
    // not there.
    const std::vector<Case> cases = {
        {114, u"明朝"},           {115, u"@明朝"},          {116, u"ｺﾞｼｯｸ"},          {117, u"@ｺﾞｼｯｸ"},
        {118, u"教科書-M TH"},    {119, u"@教科書-M TH"},   {120, u"瑞筆行書-M TH"},  {121, u"@瑞筆行書-M TH"},
        {122, u"丸ｺﾞｼｯｸ-M TH"},   {123, u"@丸ｺﾞｼｯｸ-M TH"},  {124, u"ＭＳ 明朝"},      {125, u"@ＭＳ 明朝"},
        {126, u"ＭＳ ゴシック"},  {127, u"@ＭＳ ゴシック"}, {128, u"A3"},             {129, u"A4"},
        {130, u"A5"},             {131, u"B4 (JIS)"},       {132, u"B5 (JIS)"},       {133, u"はがき"},
        {134, u"往復はがき"},     {135, u"封筒 洋形 4 号"}, {136, u"A3->A4"},         {137, u"A3->B4"},
        {138, u"B4->A3"},         {139, u"B4->A4"},         {140, u"B4->B5"},         {141, u"A4->A3"},
        {142, u"A4->B4"},         {143, u"A4->B5"},         {144, u"A4x2->A4"},       {145, u"B5->A4"},
        {146, u"B5->B4"},         {147, u"B5x2->B5"},       {148, u"LP->B4"},         {149, u"LP->A4"},
        {150, u"Letter"},
        // Missing: in a block that exists, and in blocks that do not.
        {112, u""},               {113, u""},               {151, u""},               {159, u""},
        {0, u""},                 {160, u""},               {500, u""},               {0xFFFFFFFF, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        WCHAR buffer[64];
        // Filling the buffer with '#' makes the empty cases meaningful: they pass only if the
        // loader itself writes the terminator.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        const uint32_t n = LoadDriverString(module_, c.id, buffer, 64);
        EXPECT_EQ(std::u16string(buffer), c.text);
        EXPECT_EQ(n, std::u16string(c.text).size());
    }
}

TEST_F(FontResourceTest, StringBlockByteForByte) {
    ULONG size = 0;
    // Block 8 holds ids 112 to 127, since 112 / 16 + 1 = 8.
    const void* block = EngFindResource(module_, 8, kStringResourceType, &size);
    ASSERT_NE(block, nullptr);
    // Ids 112 and 113 are empty; 114 "明朝" is U+660E U+671D; 115 "@明朝".
    const std::vector<BYTE> expected = HexBytes("0000 0000 0200 0E66 1D67 0300 4000 0E66 1D67");
    ASSERT_GE(size, expected.size());
    EXPECT_EQ(Bytes(block, expected.size()), expected);
    // The base stand-in's form (one string under its own id) is not in this library.
    EXPECT_EQ(EngFindResource(module_, 114, kStringResourceType, &size), nullptr);
}

TEST_F(FontResourceTest, DriverStringTruncation) {
    struct Case {
        uint32_t n;
        const char16_t* text;
        uint32_t copied;
    };
    // String 121 has 10 characters. n counts the terminator too, so at most n - 1 characters are
    // copied: 10 cuts off the final "H", 11 is an exact fit, and 12 changes nothing. The returned
    // count leaves out the terminator.
    const std::vector<Case> cases = {
        {1, u"", 0},
        {2, u"@", 1},
        {5, u"@瑞筆行", 4},
        {10, u"@瑞筆行書-M T", 9},
        {11, u"@瑞筆行書-M TH", 10},
        {12, u"@瑞筆行書-M TH", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // One element more than the loader is told about; it keeps its '#' as a marker behind the
        // buffer.
        std::vector<WCHAR> buffer(c.n + 1, u'#');
        EXPECT_EQ(LoadDriverString(module_, 121, buffer.data(), c.n), c.copied);
        EXPECT_EQ(std::u16string(buffer.data()), c.text);
        EXPECT_EQ(buffer[c.n], u'#');  // nothing written past n
    }
    // With a length of 0 there is no room even for the terminator, so the character must stay as
    // it was.
    WCHAR untouched = u'#';
    EXPECT_EQ(LoadDriverString(module_, 121, &untouched, 0), 0u);
    EXPECT_EQ(untouched, u'#');
    EXPECT_EQ(LoadDriverString(module_, 121, nullptr, 8), 0u);
    // A missing module still leaves a terminated empty string, so a caller that ignores the count
    // does not read old text. The initializer sets just the first element to '#', which is the one
    // checked.
    WCHAR buffer[8] = {u'#'};
    EXPECT_EQ(LoadDriverString(nullptr, 121, buffer, 8), 0u);
    EXPECT_EQ(buffer[0], 0);
}

// A string block written out by hand: entry 0 empty, entry 1 of 40 characters, entry 2
// "ab", entries 3 to 15 empty.
std::vector<uint16_t> HandBlock() {
    // In words, entry 0 is at 0, the length of entry 1 at 1 and its characters at 2 to 41, entry 2
    // at 42 to 44, and the thirteen empty entries at 45 to 57. That is 58 words or 116 bytes, and
    // the size cases below are cut from this layout.
    std::vector<uint16_t> words = {0, 40};
    for (int i = 0; i < 40; ++i) words.push_back(static_cast<uint16_t>(u'A' + i % 26));
    words.insert(words.end(), {2, u'a', u'b'});
    for (int i = 3; i < 16; ++i) words.push_back(0);
    return words;
}

TEST(StringBlockTest, LongStringIsCutToTheBuffer) {
    const std::vector<uint16_t> block = HandBlock();
    const auto size = static_cast<uint32_t>(block.size() * 2);
    WCHAR buffer[40];
    // The buffer has 40 elements but 32 are offered, so 31 characters and the terminator fit. The
    // last one copied is 'A' + 30 % 26, an 'E'.
    EXPECT_EQ(ReadBlockString(block.data(), size, 1, buffer, 32), 31u);
    std::u16string expected;
    for (int i = 0; i < 31; ++i) expected.push_back(static_cast<char16_t>(u'A' + i % 26));
    EXPECT_EQ(std::u16string(buffer), expected);
    // Reaching entry 2 means skipping the stored 40 characters of entry 1; a skip by the shortened
    // length would land inside its text.
    EXPECT_EQ(ReadBlockString(block.data(), size, 2, buffer, 32), 2u);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(ReadBlockString(block.data(), size, 0, buffer, 32), 0u);
    EXPECT_EQ(buffer[0], 0);
}

TEST(StringBlockTest, BrokenBlocksGiveEmptyStrings) {
    const std::vector<uint16_t> block = HandBlock();
    struct Case {
        const char* what;
        uint32_t size;
        uint32_t entry;
    };
    // Sizes are in bytes. Entry 1 needs 84 bytes and gets 40. The length of entry 2 occupies bytes
    // 84 and 85, and a size of 85 leaves half of it. At 90 bytes the block ends right after entry
    // 2, so entry 9 has no length to read. Entries run from 0 to 15, so 16 is refused even with
    // the full block.
    const std::vector<Case> cases = {
        {"block ends inside the string", 2 * 20, 1},
        {"block ends inside a later length", 2 * 42 + 1, 2},
        {"block ends before the entry", 2 * 45, 9},
        {"entry 16 is not in a block", static_cast<uint32_t>(block.size() * 2), 16},
        {"empty block", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WCHAR buffer[8] = {u'#'};
        EXPECT_EQ(ReadBlockString(block.data(), c.size, c.entry, buffer, 8), 0u);
        EXPECT_EQ(buffer[0], 0);
    }
    WCHAR buffer[8] = {u'#'};
    // A null block with a nonzero size: the pointer has to be checked, as the size alone suggests
    // there is data.
    EXPECT_EQ(ReadBlockString(nullptr, 100, 0, buffer, 8), 0u);
    EXPECT_EQ(buffer[0], 0);
}

// ---- widths and lengths ------------------------------------------------------------------------

TEST(GlyphWidthTest, Fallbacks) {
    struct Case {
        const char* what;
        std::vector<BYTE> codes;
        std::vector<uint16_t> widths;
        BYTE code;
        uint32_t width;
    };
    // The order of the fallbacks is the code itself, then 0x95, then 0x20, then the first entry,
    // and 0 for an empty table. The arrays are not sorted, so "found last" needs a full scan, and
    // code 0 is an ordinary code and not an end mark.
    const std::vector<Case> cases = {
        {"found", {0x41, 0x95, 0x20}, {700, 350, 250}, 0x41, 700},
        {"found last", {0x41, 0x95, 0x20}, {700, 350, 250}, 0x20, 250},
        {"first of two equal codes", {0x41, 0x41}, {700, 100}, 0x41, 700},
        {"missing: the bullet", {0x41, 0x95, 0x20}, {700, 350, 250}, 0x42, 350},
        {"missing, no bullet: the space", {0x41, 0x20}, {700, 250}, 0x42, 250},
        {"missing, neither: the first", {0x41, 0x43}, {700, 800}, 0x42, 700},
        {"code 0", {0x41, 0x00}, {700, 123}, 0x00, 123},
        {"nothing", {}, {}, 0x41, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The widths as stored: little-endian bytes at an odd address.
        std::vector<BYTE> stored(1 + 2 * c.widths.size());
        for (size_t i = 0; i < c.widths.size(); ++i) {
            // Low byte first: 700 is 0x02BC and is stored as BC 02. Starting at index 1 gives the
            // odd address, so reading the widths through an aligned uint16_t pointer would not be
            // valid.
            stored[1 + 2 * i] = static_cast<BYTE>(c.widths[i]);
            stored[2 + 2 * i] = static_cast<BYTE>(c.widths[i] >> 8);
        }
        // data() of an empty vector may be null, so the empty case passes the address of a real
        // byte with a count of 0.
        const BYTE none = 0;
        EXPECT_EQ(GlyphWidthOfCode(c.codes.empty() ? &none : c.codes.data(), stored.data() + 1, c.code,
                                   static_cast<uint32_t>(c.codes.size())),
                  c.width);
    }
}

TEST_F(FontResourceTest, MissingCodeOfARecordFallsBack) {
    struct Case {
        uint32_t id;
        BYTE code;
        uint32_t width;  // of 0x95 in the Latin faces, of the space in the Shift-JIS ones
    };
    // In font 9 the bullet is 350 wide and the space 278, so the result shows which fallback was
    // taken. Font 17 has just the 95 ASCII codes and no 0x95, so it falls through to the space. In
    // font 5 both are 600.
    for (const Case& c : std::vector<Case>{{5, 0x10, 600}, {9, 0x10, 350}, {13, 0x7F, 350}, {17, 0xA1, 500}}) {
        SCOPED_TRACE(c.id);
        const BYTE* r = Record(c.id);
        ASSERT_NE(r, nullptr);
        const DeviceFontMetricsHeader h = ReadDeviceFontHeader(r);
        EXPECT_EQ(GlyphWidthOfCode(r + DeviceFontCodesOffset(h), r + h.WidthsOffset, c.code, h.CharCount), c.width);
    }
}

// The turn-by-turn measure: from r = M and s = 0, add 4 r to s and 1 to r while s < m * m.
int64_t LoopLength(int64_t x, int64_t y) {
    // The sign is removed in 64 bits, where even the negation of INT32_MIN is representable.
    const int64_t ax = x < 0 ? -x : x;
    const int64_t ay = y < 0 ? -y : y;
    const int64_t major = ax > ay ? ax : ay;
    const int64_t minor = ax > ay ? ay : ax;
    int64_t r = major;
    int64_t s = 0;
    while (s < minor * minor) {
        s += 4 * r;
        r += 1;
    }
    return r;
}

TEST(ApproxVectorLengthTest, Values) {
    struct Case {
        LONG x;
        LONG y;
        LONG length;
    };
    // The length is rounded up: (1000, 1) gives 1001 and (-11314, 11314), about 16000.4, gives
    // 16001. Results beyond the range of LONG are held at INT32_MAX; for (INT32_MIN, 0) the true
    // length is one more than that.
    const std::vector<Case> cases = {
        {3, 4, 5},         {4, 3, 5},         {-3, -4, 5},      {0, -7, 7},       {-7, 0, 7},
        {0, 0, 0},         {1000, 1, 1001},   {1, 1, 2},        {16000, 0, 16000}, {0, 16000, 16000},
        // At 45 degrees the advance keeps its length (the turn-by-turn measure gives 866).
        {707, 707, 1000},  {-11314, 11314, 16001}, {600, -800, 1000},
        {INT32_MIN, 0, INT32_MAX},               {INT32_MAX, INT32_MAX, INT32_MAX},   {INT32_MIN, INT32_MIN, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(ApproxVectorLength(c.x, c.y), c.length);
    }
}

// Tests the rounding without square roots: the result is right when its square reaches x * x + y *
// y and the square of the next smaller integer does not.
TEST(ApproxVectorLengthTest, IsTheExactLengthRoundedUp) {
    for (LONG x = -130; x <= 130; ++x) {
        for (LONG y = -130; y <= 130; ++y) {
            // Widened to 64 bits before squaring, like the terms of the sum.
            const int64_t length = ApproxVectorLength(x, y);
            const int64_t squared = int64_t{x} * x + int64_t{y} * y;
            ASSERT_GE(length * length, squared) << x << ", " << y;
            // Zero is left out because the next smaller integer is -1, whose square 1 is not below
            // 0. The lower bound above already covers (0, 0).
            if (length > 0) {
                ASSERT_LT((length - 1) * (length - 1), squared) << x << ", " << y;
            }
        }
    }
}

TEST(ApproxVectorLengthTest, AgreesWithTheTurnByTurnMeasureForSmallAngles) {
    // Transformed em vectors in 28.4 units at high resolutions and sizes, while the
    // smaller side's square is at most twice the larger side.
    for (LONG major : {1000, 16000, 160000, 1600000, 16000000}) {
        // Within this limit both measures give the larger side plus 1 for a nonzero minor: one
        // step adds 2 M + 1 to the exact square and 4 M to s, and either covers m * m. The step
        // grows with minor (0 to 8 singly, then 10, 12, 14, 16, 19), which keeps the small values
        // dense and the run short.
        for (LONG minor = 0; int64_t{minor} * minor <= 2 * int64_t{major}; minor += 1 + minor / 8) {
            ASSERT_EQ(ApproxVectorLength(major, minor), LoopLength(major, minor)) << major << ", " << minor;
            // Swaps the sides and negates one, so the result must depend neither on which side is
            // larger nor on the sign.
            ASSERT_EQ(ApproxVectorLength(-minor, major), LoopLength(minor, major)) << major << ", " << minor;
        }
    }
}

// ---- the enable's device fonts -------------------------------------------------------------

class EnableFontsTest : public SamplePrinterTest {
protected:
    // Held as a constant because the settings written by a test must go under the same printer
    // name that the base fixture is given.
    static constexpr const char16_t* kPrinter = u"Tessaline A3 Fonts";
    EnableFontsTest() : SamplePrinterTest(kPrinter, SampleParts::Device) {}
    DHPDEV Enable() { return EnablePdev(); }
};

// Walks the model's fonts in order and skips those not offered with the card, so the device's
// table has to hold the rest in the same order without gaps. Without a card 30 fonts are offered,
// with either of the two cards 38.
TEST_F(EnableFontsTest, OfferedFontsAreTheirRecords) {
    struct Case {
        uint32_t card;
        uint32_t fonts;
    };
    for (const Case& c : std::vector<Case>{{0, 30}, {4069, 38}, {1477, 38}}) {
        SCOPED_TRACE(c.card);
        // Has to be set before Enable, which builds the font table from the settings.
        devmode_.Private.FontCard = c.card;
        DHPDEV d = Enable();
        ASSERT_NE(d, nullptr);
        auto* pdev = static_cast<PrinterPdev*>(d);
        ASSERT_EQ(pdev->cDevFonts, c.fonts);
        EXPECT_EQ(devinfo_.cFonts, c.fonts);
        uint32_t slot = 0;
        for (uint32_t i = 0; i < ReadModelHeader(model_).FontCount; ++i) {
            const uint32_t code = GetModelFontCode(model_, i);
            if (!IsDeviceFontOffered(code, c.card)) continue;
            // Checked before the table is read, so that one offered font too many ends the test
            // instead of reading past the array.
            ASSERT_LT(slot, pdev->cDevFonts);
            const void* record = pdev->ppDevFont[slot++];
            ULONG size = 0;
            EXPECT_EQ(record, EngFindResource(pdev->hModule, static_cast<INT>(code), kFontMetricsResourceType, &size))
                << code;
            EXPECT_TRUE(IsDeviceFontRecord(record, size));
        }
        // The loop alone would accept entries left over at the end; this shows that the offered
        // fonts account for the full table.
        EXPECT_EQ(slot, c.fonts);
        // Each round releases its device, so the next card starts with one of its own.
        DrvDisablePDEV(d);
    }
}

TEST_F(EnableFontsTest, TheBuiltInSubstitutionPairsComeFromTheStrings) {
    DWORD nearValue = 1;  // substitute by the nearest printer font: the built-in pairs
    std::vector<BYTE> bytes(4);
    std::memcpy(bytes.data(), &nearValue, 4);
    // Written before Enable, because the value has to be in place when the device is set up.
    standin::spooler::WriteValue(kPrinter, u"TTNear", REG_DWORD, bytes);
    DHPDEV d = Enable();
    ASSERT_NE(d, nullptr);
    auto* pdev = static_cast<PrinterPdev*>(d);
    // The list alternates the name to replace with the printer font that takes its place,
    // horizontal and vertical forms separately. The names are those of string ids 124 to 127
    // paired with 114 to 117, and an empty string closes the list.
    const std::vector<std::u16string> expected = {u"ＭＳ 明朝", u"明朝", u"@ＭＳ 明朝", u"@明朝",
                                                  u"ＭＳ ゴシック", u"ｺﾞｼｯｸ", u"@ＭＳ ゴシック", u"@ｺﾞｼｯｸ", u""};
    const WCHAR* p = pdev->pTTSubst;
    for (const std::u16string& text : expected) {
        // cbTTSubst counts bytes, so the position is compared as a byte distance. The check comes
        // before each string is read and stops the walk if the list is shorter than expected.
        ASSERT_LT(reinterpret_cast<const BYTE*>(p) - reinterpret_cast<const BYTE*>(pdev->pTTSubst),
                  static_cast<ptrdiff_t>(pdev->cbTTSubst));
        EXPECT_EQ(std::u16string(p), text);
        // Steps over the characters and their terminator: "ＭＳ 明朝" has 5 characters, so the next
        // string begins 6 further on.
        p += text.size() + 1;
    }
    DrvDisablePDEV(d);
}

}  // namespace
