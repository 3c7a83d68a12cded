// The graphics library's resource directory, read by the engine's EngFindResource: the
// stored Shift-JIS glyph set, the 54 device-font metrics records and the string blocks.
//
// Strings are kept here in the Windows form that LoadDriverString reads through
// EngFindResource: a resource of type 6 with id (string id / 16) + 1 holds 16 counted
// strings (a u16 length, then that many UTF-16 characters; length 0 for an unused id).
// This is not the form of the base stand-in's LoadStringW, whose type-6 entries carry
// one string each under the string id itself; the user-interface libraries use that
// form, and only this directory holds blocks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/base/resources.h"
#include "render/driver_state.h"
#include "render/font_resources.h"
#include "resources/version_info.h"

// Made at build time by resources/generators/gen_sjis_glyphset.cpp.
extern const unsigned char kSjisGlyphSet[];
extern const uint32_t kSjisGlyphSetSize;
// Made at build time by resources/generators/gen_device_fonts.cpp: all records, and
// {resource id, offset, size} of each.
extern const unsigned char kDeviceFontMetrics[];
extern const unsigned char kDeviceFontMetricsNt351[];
extern const uint32_t kDeviceFontSpans[54][3];

namespace {

struct DriverString {
    uint32_t id;
    const char16_t* text;
};

// The face names of DeviceFaceTable and DefaultSubstIdTable, then the paper names of
// PaperCodeTable by string id.
constexpr DriverString kDriverStrings[] = {
    {114, u"明朝"},
    {115, u"@明朝"},
    {116, u"ｺﾞｼｯｸ"},
    {117, u"@ｺﾞｼｯｸ"},
    {118, u"教科書-M TH"},
    {119, u"@教科書-M TH"},
    {120, u"瑞筆行書-M TH"},
    {121, u"@瑞筆行書-M TH"},
    {122, u"丸ｺﾞｼｯｸ-M TH"},
    {123, u"@丸ｺﾞｼｯｸ-M TH"},
    {124, u"ＭＳ 明朝"},
    {125, u"@ＭＳ 明朝"},
    {126, u"ＭＳ ゴシック"},
    {127, u"@ＭＳ ゴシック"},
    {128, u"A3"},
    {129, u"A4"},
    {130, u"A5"},
    {131, u"B4 (JIS)"},
    {132, u"B5 (JIS)"},
    {133, u"はがき"},
    {134, u"往復はがき"},
    {135, u"封筒 洋形 4 号"},
    {136, u"A3->A4"},
    {137, u"A3->B4"},
    {138, u"B4->A3"},
    {139, u"B4->A4"},
    {140, u"B4->B5"},
    {141, u"A4->A3"},
    {142, u"A4->B4"},
    {143, u"A4->B5"},
    {144, u"A4x2->A4"},
    {145, u"B5->A4"},
    {146, u"B5->B4"},
    {147, u"B5x2->B5"},
    {148, u"LP->B4"},
    {149, u"LP->A4"},
    {150, u"Letter"},
};

constexpr size_t TextLength(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The text of a string id; null when the library has none.
constexpr const char16_t* TextOf(uint32_t id) {
    for (const DriverString& s : kDriverStrings) {
        if (s.id == id) return s.text;
    }
    return nullptr;
}

// u16 words of string block `block`: the 16 lengths and the characters.
constexpr size_t BlockWords(uint32_t block) {
    size_t words = kStringsPerBlock;
    for (uint32_t entry = 0; entry < kStringsPerBlock; ++entry) {
        const char16_t* text = TextOf((block - 1) * kStringsPerBlock + entry);
        if (text != nullptr) words += TextLength(text);
    }
    return words;
}

// String block `Block` in its stored form.
template <uint32_t Block>
constexpr std::array<uint16_t, BlockWords(Block)> MakeStringBlock() {
    std::array<uint16_t, BlockWords(Block)> words{};
    size_t at = 0;
    for (uint32_t entry = 0; entry < kStringsPerBlock; ++entry) {
        const char16_t* text = TextOf((Block - 1) * kStringsPerBlock + entry);
        const size_t n = text != nullptr ? TextLength(text) : 0;
        words[at++] = static_cast<uint16_t>(n);
        for (size_t i = 0; i < n; ++i) words[at++] = text[i];
    }
    return words;
}

// Ids 112-127, 128-143 and 144-159.
constexpr auto kStringBlock8 = MakeStringBlock<8>();
constexpr auto kStringBlock9 = MakeStringBlock<9>();
constexpr auto kStringBlock10 = MakeStringBlock<10>();

constexpr ResourceEntry StringBlockEntry(uint32_t block, const uint16_t* words, size_t bytes) {
    return {static_cast<uint32_t>(kStringResourceType), block, words, static_cast<uint32_t>(bytes)};
}

// The directory entry of the i-th generated metrics record, in this library's form.
ResourceEntry FontEntry(size_t i) {
    const unsigned char* records = flavour::kNt351 ? kDeviceFontMetricsNt351 : kDeviceFontMetrics;
    return {static_cast<uint32_t>(kFontMetricsResourceType), kDeviceFontSpans[i][0],
            records + kDeviceFontSpans[i][1], kDeviceFontSpans[i][2]};
}

// The version resource the settings library's version dialog reads from the installed
// file: file version 4.0, 1.2000, in Japanese (0x0411) with UTF-16 text (1200).
constexpr VersionInfoSpec kGraphicsVersion{0x00040000, (1u << 16) | 2000, 0x0411, 1200,
                                           u"Copyright (C) 2026 The Tessaline driver project"};
constexpr auto kGraphicsVersionBytes = EncodeVersionInfo<kGraphicsVersion>();

// The metrics records and the version come first: they are all the NT 3.51 library
// carries, since it makes its glyph sets at run time and has its names compiled in.
const ResourceEntry kResources[] = {
    FontEntry(0),  FontEntry(1),  FontEntry(2),  FontEntry(3),  FontEntry(4),  FontEntry(5),
    FontEntry(6),  FontEntry(7),  FontEntry(8),  FontEntry(9),  FontEntry(10), FontEntry(11),
    FontEntry(12), FontEntry(13), FontEntry(14), FontEntry(15), FontEntry(16), FontEntry(17),
    FontEntry(18), FontEntry(19), FontEntry(20), FontEntry(21), FontEntry(22), FontEntry(23),
    FontEntry(24), FontEntry(25), FontEntry(26), FontEntry(27), FontEntry(28), FontEntry(29),
    FontEntry(30), FontEntry(31), FontEntry(32), FontEntry(33), FontEntry(34), FontEntry(35),
    FontEntry(36), FontEntry(37), FontEntry(38), FontEntry(39), FontEntry(40), FontEntry(41),
    FontEntry(42), FontEntry(43), FontEntry(44), FontEntry(45), FontEntry(46), FontEntry(47),
    FontEntry(48), FontEntry(49), FontEntry(50), FontEntry(51), FontEntry(52), FontEntry(53),
    {RT_VERSION_ID, 1, kGraphicsVersionBytes.data(), static_cast<uint32_t>(kGraphicsVersionBytes.size())},
    {kGlyphSetResourceType, kGlyphSetResourceId, kSjisGlyphSet, kSjisGlyphSetSize},
    StringBlockEntry(8, kStringBlock8.data(), sizeof(kStringBlock8)),
    StringBlockEntry(9, kStringBlock9.data(), sizeof(kStringBlock9)),
    StringBlockEntry(10, kStringBlock10.data(), sizeof(kStringBlock10)),
};
constexpr uint32_t kUserModeResourceCount = 55;
constexpr uint32_t kResourceCount =
    flavour::kNt351 ? kUserModeResourceCount : static_cast<uint32_t>(std::size(kResources));

}  // namespace

const char16_t* CompiledDriverString(uint32_t id) { return TextOf(id); }

extern "C" __attribute__((visibility("default"))) const ResourceDirectory QelResourceDirectory = {kResourceCount,
                                                                                                 kResources};
