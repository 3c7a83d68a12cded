// The font queries of the user-mode library: the glyph sets it built when it was enabled
// answer every device font, the Shift-JIS set for the Shift-JIS faces and the single-byte
// set for the others, with no lock and no resource; the characters whose handle differs
// from the kernel-mode library's stored set print as the centred dot in both.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "render/text_codes.h"
#include "tests/render3/text_fixture.h"

extern const unsigned char kSjisGlyphSet[];

namespace gr3_text_test {
namespace {

std::map<uint32_t, HGLYPH> Characters(const FD_GLYPHSET* set) {
    std::map<uint32_t, HGLYPH> out;
    for (uint32_t r = 0; r < set->cRuns; ++r) {
        const WCRUN& run = set->awcrun[r];
        for (uint32_t i = 0; i < run.cGlyphs; ++i) out[run.wcLow + i] = run.phg[i];
    }
    return out;
}

uint32_t Load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The kernel-mode library's stored Shift-JIS set: its characters with their handles.
std::map<uint32_t, HGLYPH> StoredCharacters() {
    std::map<uint32_t, HGLYPH> out;
    const uint32_t runs = Load32(kSjisGlyphSet + 12);
    const unsigned char* handles = kSjisGlyphSet + 16 + 8 * runs;
    for (uint32_t r = 0; r < runs; ++r) {
        uint16_t low, count;
        std::memcpy(&low, kSjisGlyphSet + 16 + 8 * r, 2);
        std::memcpy(&count, kSjisGlyphSet + 16 + 8 * r + 2, 2);
        for (uint32_t i = 0; i < count; ++i, handles += 4) out[low + i] = Load32(handles);
    }
    return out;
}

class FontQueryTest : public Gr3TextTest {};

TEST_F(FontQueryTest, GlyphSetsAreTheOnesBuiltAtEnable) {
    struct Row {
        const char* name;
        ULONG face;
        FD_GLYPHSET* expected;
        uint32_t glyphs;
        uint32_t runs;
    } rows[] = {
        {"Courier", kCourier, AnsiGlyphSet(), 256, 22},
        {"Minchou", kMinchou, DbcsGlyphSet(), 7484, 4247},
        {"vertical Minchou", kMinchouV, DbcsGlyphSet(), 7484, 4247},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ULONG_PTR id = 7;
        auto* set = static_cast<FD_GLYPHSET*>(DrvQueryFontTree(pdev_.get(), 0, row.face, QFT_GLYPHSET, &id));
        ASSERT_NE(nullptr, set);
        EXPECT_EQ(row.expected, set);
        EXPECT_EQ(0u, id);
        EXPECT_EQ(row.glyphs, set->cGlyphsSupported);
        EXPECT_EQ(row.runs, set->cRuns);
    }
    const std::map<uint32_t, HGLYPH> dbcs = Characters(DbcsGlyphSet());
    EXPECT_EQ(0x82A0u, dbcs.at(0x3042));
    EXPECT_EQ(0xEEEFu, dbcs.at(0x2170));
}

TEST_F(FontQueryTest, OtherModesAndFaces) {
    EngSetLastError(0);
    EXPECT_EQ(nullptr, DrvQueryFontTree(pdev_.get(), 0, kMinchou, 4, nullptr));
    EXPECT_EQ(87u, EngGetLastError());
    EngSetLastError(0);
    EXPECT_EQ(nullptr, DrvQueryFontTree(pdev_.get(), 0, 4, QFT_GLYPHSET, nullptr));
    EXPECT_EQ(87u, EngGetLastError());
    // Courier has no kerning pairs.
    EXPECT_EQ(nullptr, DrvQueryFontTree(pdev_.get(), 0, kCourier, QFT_KERNPAIRS, nullptr));
}

// The 373 characters that a code of lead byte ED or EE gives here and one of FA to FC in
// the stored set: the printer fonts hold neither, so each prints as 81 45 through a
// device font of this library, and the stored handle would too.
TEST_F(FontQueryTest, HandlesUnlikeTheStoredSetPrintTheCentredDot) {
    ASSERT_NO_FATAL_FAILURE(SetUpText());
    const std::map<uint32_t, HGLYPH> stored = StoredCharacters();
    const std::map<uint32_t, HGLYPH> own = Characters(DbcsGlyphSet());
    FONTOBJ* mincho = DeviceFont(kMinchou, 50);
    ASSERT_NE(nullptr, mincho);
    int differing = 0;
    for (const auto& [wc, handle] : own) {
        const HGLYPH other = stored.at(wc);
        if (other == handle) continue;
        ++differing;
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << wc << " " << handle << " " << other);
        EXPECT_EQ(kDoubleByteReplacement, FilterDoubleByte(static_cast<uint16_t>(other), false));
        Clear();
        ASSERT_TRUE(Draw(String(mincho, std::u16string(1, static_cast<char16_t>(wc)), {100, 200}), mincho));
        const std::string out = Out();
        EXPECT_EQ("CC008145", out.substr(out.size() - 8)) << out;
    }
    EXPECT_EQ(373, differing);
}

}  // namespace
}  // namespace gr3_text_test
