// The packed ModelData block: its layout byte for byte in both header sizes, the
// merging of papers, the bounded accessors and the enumerations.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/model_access.h"
#include "core/model_reader.h"

namespace {

using Block = std::vector<uint8_t>;

// The two lengths are kept apart because the room asked for is an upper bound: the fixture asks
// for 228 bytes behind the 76-byte header and uses 225.
struct Packed {
    Block block;             // exactly Size bytes, so a read past the block is caught
    uint32_t allocation = 0;  // GetPackedModelSize
};

// Parses text from a view and packs it the way the loaders do.
Packed Pack(const std::string& text) {
    ModelHeader header{};
    auto body = std::make_unique<ModelParseBody>();
    auto ctx = std::make_unique<ModelParseContext>();
    // The order matters: the header and body are initialized and the view is set before the parse,
    // which fills both from the text.
    InitModelParse(&header, body.get());
    SetModelParseView(ctx.get(), text.data(), static_cast<uint32_t>(text.size()));
    ParseModelDescription(&header, body.get(), ctx.get());
    Packed packed;
    packed.allocation = GetPackedModelSize(&header, body.get());
    Block scratch(packed.allocation, 0);
    // PackModelData is given only the block and the body, so the parsed header must already be in
    // the block. Copying kModelHeaderSize bytes leaves out the gray-pattern fields where the
    // header is 68 bytes long.
    std::memcpy(scratch.data(), &header, flavour::kModelHeaderSize);
    PackModelData(reinterpret_cast<ModelData*>(scratch.data()), body.get());
    uint32_t size = 0;
    // Read back after packing, when Size holds the length really used.
    std::memcpy(&size, scratch.data(), 4);
    EXPECT_LE(size, packed.allocation);
    EXPECT_LE(packed.allocation, size + 6);
    // What lies between Size and the allocation stays zero.
    for (uint32_t i = size; i < packed.allocation; ++i) EXPECT_EQ(0, scratch[i]) << i;
    // EXPECT_LE does not stop the function, so min keeps the copy inside scratch even if Size came
    // out larger than the allocation.
    packed.block.assign(scratch.begin(), scratch.begin() + std::min(size, packed.allocation));
    return packed;
}

// The kernel-mode library loads no string resources, so its automatic bin has no text.
std::u16string AutomaticBinText() { return flavour::kKernelMode ? u"" : u"自動"; }

// Only a cast: the pointer is valid as long as the Block lives and is not resized.
const ModelData* Model(const Block& block) { return reinterpret_cast<const ModelData*>(block.data()); }

// Bytes written as hex pairs; anything else (blanks, line breaks) separates them.
Block Hex(const std::string& text) {
    Block out;
    std::string digits;
    for (char c : text) {
        // Characters that are not hex digits are skipped, so digits pair up by count alone, even
        // across the joined string literals. A single digit left at the end is dropped.
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
        if (digits.size() == 2) {
            out.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

// Rows of 16 bytes let a failed comparison show up as a readable text difference. Offsets in the
// message can be counted as row times 16 plus column.
std::string HexOf(const Block& block) {
    std::ostringstream out;
    for (size_t i = 0; i < block.size(); ++i) {
        char buf[4];
        std::snprintf(buf, sizeof(buf), "%02X", block[i]);
        out << (i % 16 == 0 ? (i ? "\n" : "") : " ") << buf;
    }
    return out.str();
}

// B5 has neither area nor dimension, so its entry must stay zero, while the area for A5 has no
// PageSize and must be dropped. The imageable area is written as 20 1149 806 20 but stored as 20
// 20 806 1149: the second and fourth numbers change places.
const std::string kFixture =
    "*NickName: \"Abc\"\n"
    "*LanguageLevel: 2\n"
    "*DefaultResolution: 600\n"
    "*SetResolution 600: \"\"\n"
    "*SetResolution 300: \"\"\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4: \"\"\n"
    "*PageSize B5: \"\"\n"
    "*ImageableArea A4: \"20 1149 806 20\"\n"
    "*ImageableArea A5: \"1 2 3 4\"\n"
    "*PaperDimension A4: \"826 1169\"\n"
    "*DefaultInputSlot: MP\n"
    "*InputSlot MP: \"\"\n"
    "*DefaultFont: Courier\n"
    "*Font Courier: Standard\n"
    "*Font Helv: Standard\n"
    "*FontCacheMemSize: \"8192 256000 50000 300 3000 3000\"\n"
    "*GrayPattern 1 2 \"01 02 03 04 05 06 07 08\"\n"
    "*DuplexDevice: 1\n";

// The fixture packed behind the 76-byte header.
const char kFixtureBlock76[] =
    "E1 00 00 00  00 04 00 00  00 00 00 01  4C 00 00 00"  // Size 225, Version, Flags bit 24, nick at 76
    "02 00 00 00  58 02 02 00  54 00 00 00  02 00 00 00"  // level 2, 600 dpi, 2 resolutions at 84, 2 papers
    "5C 00 00 00  58 00 00 00  01 00 00 00  B0 00 00 00"  // papers at 92, default paper 88, 1 slot at 176
    "AA 00 00 00  02 00 05 00  BB 00 00 00  01 00 00 00"  // default slot 170, 2 fonts, Courier, fonts 187
    "BD 00 00 00  01 00 00 00  D5 00 00 00"               // font cache at 189, 1 gray pattern at 213
    "41 00 62 00  63 00 00 00"                            // 76: u"Abc"
    "58 02 2C 01"                                         // 84: 600, 300
    "41 34 00 00"                                         // 88: "A4", pad
    "A4 00 00 00  00 00 00 00  00 00 00 00  14 00 00 00"  // 92: A4 at 164, left 20
    "14 00 00 00  26 03 00 00  7D 04 00 00  3A 03 00 00"  //     top 20, right 806, bottom 1149, 826
    "91 04 00 00"                                         //     1169
    "A7 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"  // 128: B5 at 167, no area, no size
    "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"
    "41 34 00 42  35 00 4D 50  00 00 00 00"               // 164: "A4" "B5", 170: "MP", pad
    "B8 00 00 00  00 00 00 00  4D 50 00"                  // 176: slot at 184, 184: "MP"
    "05 09"                                               // 187: font codes
    "00 20 00 00  00 E8 03 00  50 C3 00 00  2C 01 00 00"  // 189: 8192, 256000, 50000, 300
    "B8 0B 00 00  B8 0B 00 00"                            //      3000, 3000
    "01 00 02 00  01 02 03 04  05 06 07 08";              // 213: gray pattern; end 225

// The same fixture behind the 68-byte header of the NT 3.51 builds (no gray patterns).
const char kFixtureBlock68[] =
    "CD 00 00 00  00 04 00 00  00 00 00 01  44 00 00 00"  // Size 205, nick at 68
    "02 00 00 00  58 02 02 00  4C 00 00 00  02 00 00 00"  // resolutions at 76
    "54 00 00 00  50 00 00 00  01 00 00 00  A8 00 00 00"  // papers at 84, default paper 80, slot at 168
    "A2 00 00 00  02 00 05 00  B3 00 00 00  01 00 00 00"  // default slot 162, fonts at 179
    "B5 00 00 00"                                         // font cache at 181
    "41 00 62 00  63 00 00 00"                            // 68: u"Abc"
    "58 02 2C 01"                                         // 76
    "41 34 00 00"                                         // 80: "A4", pad
    "9C 00 00 00  00 00 00 00  00 00 00 00  14 00 00 00"  // 84: A4 at 156
    "14 00 00 00  26 03 00 00  7D 04 00 00  3A 03 00 00  91 04 00 00"
    "9F 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"  // 120: B5 at 159
    "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"
    "41 34 00 42  35 00 4D 50  00 00 00 00"               // 156: "A4" "B5", 162: "MP", pad
    "B0 00 00 00  00 00 00 00  4D 50 00"                  // 168: slot at 176, 176: "MP"
    "05 09"                                               // 179
    "00 20 00 00  00 E8 03 00  50 C3 00 00  2C 01 00 00"  // 181
    "B8 0B 00 00  B8 0B 00 00";                           // end 205

// Behind the 76-byte header the sections add up as 8 bytes of nick name, 4 of resolutions, 4 of
// default paper, 72 of papers, 9 of names, 3 of padding, 11 for the slot and its name, 2 font
// codes, 24 of font cache and 12 of gray pattern, which ends at 225.
TEST(PackModelData, FixtureIsPackedByteForByte) {
    const Packed packed = Pack(kFixture);
    const Block expected = Hex(flavour::kNt351 ? kFixtureBlock68 : kFixtureBlock76);
    EXPECT_EQ(HexOf(expected), HexOf(packed.block));
    // The short layout loses 8 header bytes and the 12-byte gray pattern, so both Size and
    // allocation are 20 lower: 205 and 208.
    EXPECT_EQ(flavour::kNt351 ? 208u : 228u, packed.allocation);
}

TEST(PackModelData, LayoutEdgeCases) {
    // Offsets are checked relative to the header size, so one table serves both layouts.
    constexpr uint32_t h = flavour::kModelHeaderSize;
    struct LayoutCase {
        const char* name;
        std::string text;
        // Receives the block and a copy of its header. The block belongs to the loop below, so a
        // check must not keep the pointer.
        std::function<void(const ModelData*, const ModelHeader&)> check;
    };
    const std::vector<LayoutCase> cases = {
        {"no nick name still reserves its terminator", "*SetResolution 600\n",
         [h](const ModelData* m, const ModelHeader& hd) {
             EXPECT_EQ(h, hd.NickNameOffset);
             // The terminator alone takes 2 bytes, and the next section starts at a multiple of 4,
             // hence 4 bytes after the header.
             EXPECT_EQ(h + 4, hd.ResolutionOffset);
             // Starts with a nonzero character, so the check on name[0] proves that the terminator
             // was written.
             WCHAR name[8] = {u'x'};
             EXPECT_EQ(0, CopyModelNickName(m, name, 8));
             EXPECT_EQ(0, name[0]);
         }},
        {"a nick name of 10 characters reserves 24 bytes", "*NickName: \"0123456789\"\n",
         [](const ModelData* m, const ModelHeader& hd) {
             // Eleven UTF-16 units with the terminator take 22 bytes, rounded up to 24 for
             // alignment.
             EXPECT_EQ(h + 24, hd.ResolutionOffset);  // 100 behind the 76-byte header
             WCHAR name[16];
             EXPECT_EQ(10, CopyModelNickName(m, name, 16));
             EXPECT_EQ(std::u16string(u"0123456789"), std::u16string(name));
             WCHAR small[4];
             // The size argument counts the terminator: a buffer of 4 gets three characters and a
             // NUL, and the result is the number of characters without it.
             EXPECT_EQ(3, CopyModelNickName(m, small, 4));
             EXPECT_EQ(std::u16string(u"012"), std::u16string(small));
         }},
        {"a Shift-JIS nick name becomes UTF-16", "*NickName: \"\x83\x65\x83\x58\x83\x67 A3\"\n",
         [](const ModelData* m, const ModelHeader&) {
             WCHAR name[16];
             CopyModelNickName(m, name, 16);
             EXPECT_EQ(std::u16string(u"テスト A3"), std::u16string(name));
         }},
        {"a paper without an imageable area keeps zeros",
         "*PageSize A3\n*PageSize A4\n*PageSize A5\n*ImageableArea A4: \"1 2 3 4\"\n"
         "*ImageableArea A3: \"5 6 7 8\"\n",
         [](const ModelData* m, const ModelHeader& hd) {
             ASSERT_EQ(3u, hd.PageSizeCount);
             ModelPageEntry e[3];
             for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(GetModelPage(m, i, &e[i]));
             // The areas come in a different order from the papers, so each must be matched by
             // name. The text 5 6 7 8 is stored as 5 8 7 6, that is left, top, right, bottom.
             EXPECT_EQ((std::vector<int32_t>{5, 8, 7, 6}), std::vector<int32_t>(e[0].Imageable, e[0].Imageable + 4));
             EXPECT_EQ((std::vector<int32_t>{1, 4, 3, 2}), std::vector<int32_t>(e[1].Imageable, e[1].Imageable + 4));
             EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), std::vector<int32_t>(e[2].Imageable, e[2].Imageable + 4));
             EXPECT_STREQ("A5", ModelText(m, e[2].NameOffset));
         }},
        {"the later of two dimensions wins, and every entry of the name gets it",
         "*PageSize A4\n*PageSize A4\n*PaperDimension A4: \"1 2\"\n*PaperDimension A4: \"826 1169\"\n"
         "*PaperDimension A6: \"3 4\"\n",
         [](const ModelData* m, const ModelHeader&) {
             // Both entries named A4 must carry 826 by 1169. The values 1 and 2 are overwritten,
             // and the dimension for A6 has no paper to go to.
             for (uint32_t i = 0; i < 2; ++i) {
                 ModelPageEntry e{};
                 ASSERT_TRUE(GetModelPage(m, i, &e));
                 EXPECT_EQ(826, e.Width);
                 EXPECT_EQ(1169, e.Height);
             }
         }},
        {"names are compared byte for byte", "*PageSize a4\n*PaperDimension A4: \"826 1169\"\n",
         [](const ModelData* m, const ModelHeader&) {
             ModelPageEntry e{};
             ASSERT_TRUE(GetModelPage(m, 0, &e));
             // The paper a4 and the dimension for A4 are different names, so the entry keeps its
             // zero width.
             EXPECT_EQ(0, e.Width);
         }},
        {"no input slot: offset 0, one bin", "*DefaultInputSlot: MP\n",
         [](const ModelData* m, const ModelHeader& hd) {
             EXPECT_EQ(0u, hd.InputSlotOffset);
             // The default slot's name is stored even though no slot of that name was described.
             EXPECT_STREQ("MP", ModelText(m, hd.DefaultInputSlotOffset));
             uint16_t ids[4] = {0, 0, 0, 0};
             // A null buffer asks only for the count, so a caller can size its array first. The
             // automatic bin is counted even when the model has no slots.
             EXPECT_EQ(1u, EnumBinIds(nullptr, m));
             EXPECT_EQ(1u, EnumBinIds(ids, m));
             EXPECT_EQ(15, ids[0]);
             EXPECT_EQ(0, ids[1]);
             WCHAR names[2][24] = {};
             names[1][0] = u'x';
             EXPECT_EQ(1u, EnumBinNames(names, m));
             EXPECT_EQ(AutomaticBinText(), std::u16string(names[0]));
             // The marker survives, which shows that nothing is written past the rows counted.
             EXPECT_EQ(u'x', names[1][0]);
             ModelSlotEntry slot{};
             EXPECT_FALSE(GetModelSlot(m, 0, &slot));
         }},
        {"no resolution: the default alone, and none is supported", "*DefaultResolution 600\n",
         [](const ModelData* m, const ModelHeader&) {
             LONG pairs[2] = {};
             EXPECT_EQ(1u, EnumResolutions(nullptr, m));
             EXPECT_EQ(1u, EnumResolutions(pairs, m));
             EXPECT_EQ(600, pairs[0]);
             EXPECT_EQ(600, pairs[1]);
             // The default is listed as the only choice, but support is decided from the described
             // resolutions alone, and here there are none.
             EXPECT_FALSE(IsResolutionSupported(m, 600));
             EXPECT_FALSE(IsResolutionSupported(m, 0));
             EXPECT_EQ(600, GetDefaultResolution(m));
         }},
        {"resolutions compare as signed 16-bit values", "*SetResolution -1\n*SetResolution 65536\n",
         [](const ModelData* m, const ModelHeader&) {
             EXPECT_TRUE(IsResolutionSupported(m, -1));
             // Stored values keep 16 bits, so -1 stays -1 and 65536 becomes 0. The value asked for
             // is not cut the same way: 65535 does not match the stored -1.
             EXPECT_FALSE(IsResolutionSupported(m, 65535));
             EXPECT_TRUE(IsResolutionSupported(m, 0));
         }},
        {"duplex bit", "*DuplexDevice 1\n*SorterDevice 1\n",
         [](const ModelData* m, const ModelHeader&) { EXPECT_EQ(1u, HasDuplexDevice(m)); }},
        {"no duplex bit", "*SorterDevice 1\n", [](const ModelData* m, const ModelHeader&) {
             EXPECT_EQ(0u, HasDuplexDevice(m));
         }},
        {"an empty description", "",
         [](const ModelData* m, const ModelHeader& hd) {
             // The empty nick name, default paper and default slot still take 4 bytes each for a
             // terminator and padding. Lists without entries take none and share the offset of
             // what follows, so Size ends at the header plus 12.
             EXPECT_EQ(h + 4, hd.ResolutionOffset);
             EXPECT_EQ(h + 4, hd.DefaultPageSizeOffset);
             EXPECT_EQ(h + 8, hd.PageSizeOffset);
             EXPECT_EQ(h + 8, hd.DefaultInputSlotOffset);
             EXPECT_EQ(h + 12, hd.FontOffset);
             EXPECT_EQ(h + 12, hd.Size);
             EXPECT_STREQ("", ModelText(m, hd.DefaultPageSizeOffset));
         }},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must outlive the check, which works on pointers into its block.
        const Packed packed = Pack(c.text);
        c.check(Model(packed.block), ReadModelHeader(Model(packed.block)));
    }
}

// The test framework builds a new fixture object for each test, so the model is packed afresh and
// no test sees another's block.
class FixtureModel : public testing::Test {
protected:
    const ModelData* model() const { return Model(packed_.block); }
    Packed packed_ = Pack(kFixture);
};

TEST_F(FixtureModel, Accessors) {
    const ModelHeader h = ReadModelHeader(model());
    EXPECT_EQ(packed_.block.size(), h.Size);
    ModelPageEntry page{};
    ASSERT_TRUE(GetModelPage(model(), 1, &page));
    EXPECT_STREQ("B5", ModelText(model(), page.NameOffset));
    // The index equal to the count is the first one refused; the same holds for slots, fonts and
    // font-cache records below.
    EXPECT_FALSE(GetModelPage(model(), 2, &page));
    ModelSlotEntry slot{};
    ASSERT_TRUE(GetModelSlot(model(), 0, &slot));
    EXPECT_STREQ("MP", ModelText(model(), slot.NameOffset));
    EXPECT_FALSE(GetModelSlot(model(), 1, &slot));
    EXPECT_STREQ("A4", ModelText(model(), h.DefaultPageSizeOffset));
    // An offset at or past Size gives an empty string, not null, so results can be compared
    // without a check first. The largest 32-bit value covers the case where adding a length to the
    // offset would wrap round.
    EXPECT_STREQ("", ModelText(model(), h.Size));
    EXPECT_STREQ("", ModelText(model(), 0xFFFFFFFFu));
    EXPECT_EQ(5, GetModelFontCode(model(), 0));
    EXPECT_EQ(9, GetModelFontCode(model(), 1));
    // Zero stands for no such font; the function has no other way to report an index past the end.
    EXPECT_EQ(0, GetModelFontCode(model(), 2));
    FontCacheMemRecord record{};
    // The record is copied out to the caller, since at offset 189 or 181 it is not aligned for
    // direct access to its 32-bit fields.
    ASSERT_TRUE(GetModelFontCacheRecord(model(), 0, &record));  // at an odd offset
    EXPECT_EQ(8192, record.MemoryKB);
    EXPECT_EQ(3000, record.Limits[4]);
    EXPECT_FALSE(GetModelFontCacheRecord(model(), 1, &record));
    EXPECT_TRUE(IsResolutionSupported(model(), 600));
    EXPECT_TRUE(IsResolutionSupported(model(), 300));
    EXPECT_FALSE(IsResolutionSupported(model(), 240));
    EXPECT_EQ(1u, HasDuplexDevice(model()));
}

TEST_F(FixtureModel, Enumerations) {
    // One element more than the two bins, so the zero left in the last place shows that nothing
    // was written beyond the count.
    uint16_t ids[3] = {};
    EXPECT_EQ(2u, EnumBinIds(ids, model()));
    // The automatic bin comes first with id 15, and the first described slot gets 256.
    // EnumBinNames must keep the same order, because callers pair the two lists by position.
    EXPECT_EQ((std::vector<uint16_t>{15, 256, 0}), std::vector<uint16_t>(ids, ids + 3));
    WCHAR names[2][24];
    EXPECT_EQ(2u, EnumBinNames(nullptr, model()));
    EXPECT_EQ(2u, EnumBinNames(names, model()));
    EXPECT_EQ(AutomaticBinText(), std::u16string(names[0]));
    EXPECT_EQ(std::u16string(u"MP"), std::u16string(names[1]));
    LONG pairs[4] = {};
    EXPECT_EQ(2u, EnumResolutions(nullptr, model()));
    EXPECT_EQ(2u, EnumResolutions(pairs, model()));
    // Each resolution is given as a horizontal and a vertical value, which are equal here, so the
    // buffer needs two LONGs per entry.
    EXPECT_EQ((std::vector<LONG>{600, 600, 300, 300}), std::vector<LONG>(pairs, pairs + 4));
}

// A block whose Size cuts its sections (as a damaged cache would): every accessor stays
// inside Size. The block is exactly Size bytes long, so the sanitizer sees any overrun.
TEST_F(FixtureModel, AccessorsStayInsideACutBlock) {
    // Offsets come from the uncut block, so each cut lands in the intended section in both
    // layouts. With the 76-byte header the sizes are 82, 112, 165, 180, 188 and 212.
    const ModelHeader full = ReadModelHeader(model());
    ModelPageEntry page{};
    ASSERT_TRUE(GetModelPage(model(), 0, &page));
    struct CutCase {
        const char* name;
        uint32_t size;
    };
    const CutCase cuts[] = {
        {"inside the header's tail", full.NickNameOffset + 6},
        {"inside the first paper entry", full.PageSizeOffset + 20},
        {"inside the first paper name, before its NUL", page.NameOffset + 1},
        {"inside the slot entry", full.InputSlotOffset + 4},
        {"inside the font codes", full.FontOffset + 1},
        {"inside the font-cache record", full.FontCacheOffset + 23},
    };
    for (const CutCase& c : cuts) {
        SCOPED_TRACE(c.name);
        Block cut(packed_.block.begin(), packed_.block.begin() + c.size);
        // Size is rewritten to the new length while the counts and offsets keep their old values,
        // so the accessors have only Size to tell them where the data ends.
        std::memcpy(cut.data(), &c.size, 4);
        const ModelData* m = Model(cut);
        ModelPageEntry e{};
        const BOOL hasPage = GetModelPage(m, 0, &e);
        // An entry is returned whole or not at all. The first ends at 92 + 36 = 128, so the cuts
        // at 82 and 112 refuse it and those from 165 on return it.
        EXPECT_EQ(c.size >= full.PageSizeOffset + sizeof(ModelPageEntry), hasPage != FALSE);
        if (hasPage) {
            // At the cut inside the paper name only its first letter is left, with no NUL in the
            // block. The text returned must still end without reading on.
            EXPECT_TRUE(std::strlen(ModelText(m, e.NameOffset)) < c.size);
        }
        // A font code is one byte, so the cut at 188 keeps the first and loses the second; only
        // the last cut keeps both.
        EXPECT_EQ(c.size > full.FontOffset ? 5 : 0, GetModelFontCode(m, 0));
        EXPECT_EQ(c.size > full.FontOffset + 1 ? 9 : 0, GetModelFontCode(m, 1));
        FontCacheMemRecord record{};
        // Even the longest cut holds 23 of the record's 24 bytes, and a partial record is refused.
        EXPECT_FALSE(GetModelFontCacheRecord(m, 0, &record));
        WCHAR nick[8];
        CopyModelNickName(m, nick, 8);
        WCHAR names[2][24];
        // The slot count still comes from the header, so two bins are reported even where the
        // slot's entry or name has been cut away.
        EXPECT_EQ(2u, EnumBinNames(names, m));
        LONG pairs[4];
        // The results of these two calls are not checked; they are made so that a read outside the
        // block would be noticed.
        EnumResolutions(pairs, m);
        IsResolutionSupported(m, 1);
    }
}

TEST(EnumBinNames, LongSlotNamesAreCut) {
    const Packed packed = Pack("*InputSlot " + std::string(30, 'S') + ": \"\"\n*InputSlot Short\n");
    WCHAR names[3][24];
    // Filled with nonzero bytes, so a terminator found later must have been written by the call.
    std::memset(names, 0xFF, sizeof(names));
    ASSERT_EQ(3u, EnumBinNames(names, Model(packed.block)));
    if constexpr (flavour::kNt351 && flavour::kUserInterface) {
        // This flavour fills all 24 characters of a row without a terminator, so the comparison is
        // given its length. The others keep 23 characters and a NUL. A reader of the rows must
        // allow for both.
        EXPECT_EQ(std::u16string(24, u'S'), std::u16string(names[1], 24));
    } else {
        EXPECT_EQ(std::u16string(23, u'S'), std::u16string(names[1]));
    }
    EXPECT_EQ(std::u16string(u"Short"), std::u16string(names[2]));
}

TEST(EnumFormPapers, NamesIdsAndSizes) {
    const std::u16string longName(70, u'F');
    // Sizes are given in thousandths of a millimetre and returned in tenths, so A4's 210000
    // becomes 2100. The other entries bring a name too long for its row, a size that does not
    // divide evenly, and a null name.
    std::vector<FORM_INFO_1W> forms = {
        {0, const_cast<LPWSTR>(u"A4"), {210000, 297000}, {0, 0, 210000, 297000}},
        {0, const_cast<LPWSTR>(longName.c_str()), {215900, 279400}, {}},
        {0, const_cast<LPWSTR>(u"Tiny"), {50099, -14999}, {}},
        {0, nullptr, {148000, 210000}, {}},
    };
    WCHAR names[4][64];
    std::memset(names, 0xFF, sizeof(names));
    uint16_t ids[4] = {};
    POINT sizes[4] = {};
    const uint32_t n = EnumFormPapers(forms.data(), 4, names, ids, sizes);
    if constexpr (flavour::kNt351 && flavour::kUserInterface) {
        // Only forms between 100 x 148 and 297 x 420 mm are listed; each keeps its id.
        ASSERT_EQ(3u, n);
        // Ids are the form's position in the input plus one, not its row in the output. Leaving
        // out the third form therefore gives 1, 2, 4 with no gap in the rows.
        EXPECT_EQ((std::vector<uint16_t>{1, 2, 4}), std::vector<uint16_t>(ids, ids + 3));
        // Row 2 now holds the fourth form, whose width of 148000 becomes 1480. Its null name gives
        // an empty string.
        EXPECT_EQ(1480, sizes[2].x);
        EXPECT_EQ(std::u16string(), std::u16string(names[2]));
    } else {
        ASSERT_EQ(4u, n);
        EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4}), std::vector<uint16_t>(ids, ids + 4));
        // 50099 divided by 100 gives 500; the rest is dropped, not rounded.
        EXPECT_EQ(500, sizes[2].x);
        EXPECT_EQ(-149, sizes[2].y);  // signed division truncates toward zero
        EXPECT_EQ(std::u16string(u"Tiny"), std::u16string(names[2]));
        EXPECT_EQ(std::u16string(), std::u16string(names[3]));
    }
    EXPECT_EQ(std::u16string(u"A4"), std::u16string(names[0]));
    EXPECT_EQ(2100, sizes[0].x);
    EXPECT_EQ(2970, sizes[0].y);
    // A name of 64 or more characters fills its slot without a terminator.
    EXPECT_EQ(std::u16string(64, u'F'), std::u16string(names[1], 64));
    // Null output arrays ask only for the count, which must follow the same size limits as the
    // filled call.
    EXPECT_EQ(n, EnumFormPapers(forms.data(), 4, nullptr, nullptr, nullptr));
    // A null form list gives 0 whatever count is passed with it.
    EXPECT_EQ(0u, EnumFormPapers(nullptr, 4, names, ids, sizes));
}

// ---- the sample model description ---------------------------------------------------

std::string ReadSample() {
    std::ifstream in(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SampleModel, HoldsThePrinter) {
    const std::string text = ReadSample();
    // A sample that cannot be opened reads as an empty text. Stopping here keeps that from showing
    // up as a long row of mismatches below.
    ASSERT_FALSE(text.empty());
    const Packed packed = Pack(text);
    const ModelData* m = Model(packed.block);
    const ModelHeader h = ReadModelHeader(m);
    WCHAR nick[64];
    CopyModelNickName(m, nick, 64);
    EXPECT_EQ(std::u16string(u"Tessaline A3"), std::u16string(nick));
    EXPECT_EQ(2u, h.LanguageLevel);
    EXPECT_EQ(600, GetDefaultResolution(m));
    for (int dpi : {600, 300, 240}) EXPECT_TRUE(IsResolutionSupported(m, dpi)) << dpi;
    EXPECT_STREQ("A4", ModelText(m, h.DefaultPageSizeOffset));
    EXPECT_STREQ("\xCE\xAF\xCA\xDF 1", ModelText(m, h.DefaultInputSlotOffset));  // ﾎｯﾊﾟ 1

    // Every paper of the paper tables, with its size and printable area.
    struct Paper {
        const char* name;
        int32_t width, height;
        // Left, top, right, bottom as stored in the block, in hundredths of an inch like the width
        // and height.
        int32_t area[4];
    };
    // Eleven of the 23 papers are checked. The names are written as Shift-JIS bytes because the
    // block keeps paper names in the text's own encoding, unlike the nick name, which becomes
    // UTF-16.
    const Paper papers[] = {
        {"A3", 1169, 1654, {20, 20, 1149, 1633}},
        {"A4", 826, 1169, {20, 20, 806, 1149}},
        {"A5", 583, 826, {20, 20, 562, 806}},
        {"B4 (JIS)", 1012, 1433, {20, 20, 992, 1413}},
        {"B5 (JIS)", 717, 1012, {20, 20, 696, 992}},
        {"Letter", 850, 1100, {20, 20, 829, 1079}},
        {"\x82\xCD\x82\xAA\x82\xAB", 394, 583, {20, 20, 373, 562}},                        // はがき
        {"\x89\x9D\x95\x9C\x82\xCD\x82\xAA\x82\xAB", 787, 583, {20, 20, 768, 562}},         // 往復はがき
        {"\x95\x95\x93\x9B \x97\x6D\x8C\x60 4 \x8D\x86", 413, 925, {20, 20, 394, 905}},     // 封筒 洋形 4 号
        {"A3->A4", 1169, 1654, {20, 20, 1149, 1633}},
        {"LP->B4", 1100, 1500, {0, 70, 1100, 1430}},
    };
    EXPECT_EQ(23u, h.PageSizeCount);
    for (const Paper& p : papers) {
        SCOPED_TRACE(p.name);
        bool found = false;
        for (uint32_t i = 0; i < h.PageSizeCount; ++i) {
            ModelPageEntry e{};
            ASSERT_TRUE(GetModelPage(m, i, &e));
            // The search goes on after a match, so if a name occurred twice, both entries would
            // have to carry the expected size and area.
            if (std::strcmp(ModelText(m, e.NameOffset), p.name) != 0) continue;
            found = true;
            EXPECT_EQ(p.width, e.Width);
            EXPECT_EQ(p.height, e.Height);
            EXPECT_EQ(std::vector<int32_t>(p.area, p.area + 4), std::vector<int32_t>(e.Imageable, e.Imageable + 4));
        }
        EXPECT_TRUE(found);
    }
    // A4 at 600 dpi: 20, 20, 806, 1149 hundredths give 120, 120, 4836, 6894 dots.
    ModelPageEntry a4{};
    // Index 1 relies on A4 being the second paper of the sample; entries keep the order of the
    // text.
    ASSERT_TRUE(GetModelPage(m, 1, &a4));
    EXPECT_EQ(4836, a4.Imageable[2] * 600 / 100);
    EXPECT_EQ(6894, a4.Imageable[3] * 600 / 100);

    WCHAR bins[7][24];
    // The automatic bin and six described slots. The rows are uninitialized until this call, so
    // the test stops here if the count differs.
    ASSERT_EQ(7u, EnumBinNames(bins, m));
    const std::u16string expectedBins[] = {AutomaticBinText(), u"ﾎｯﾊﾟ 1", u"ﾎｯﾊﾟ 2", u"ﾎｯﾊﾟ 3", u"ﾎｯﾊﾟ 4", u"MP", u"ﾏﾙﾁｼｰﾄﾌｨｰﾀﾞ"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(expectedBins[i], std::u16string(bins[i])) << i;

    EXPECT_EQ(54u, h.FontCount);
    // DefaultFont is a font code, not an index into the list: in the fixture above, Courier gives
    // 5 here and 5 as its entry in the font codes.
    EXPECT_EQ(17u, h.DefaultFont);
    EXPECT_EQ(1, GetModelFontCode(m, 0));
    // With 54 fonts the last index is 53; the codes have gaps, so the last one is 56.
    EXPECT_EQ(56, GetModelFontCode(m, 53));
    const uint32_t expectedFlags = model_flag::DuplexDevice | model_flag::SorterDevice | model_flag::PrintAgent |
                                   model_flag::OutPJL | model_flag::FontCache | model_flag::BitmapCompress |
                                   model_flag::Collate | model_flag::FormOverlay | model_flag::FontCard |
                                   model_flag::CompatibleM | model_flag::PLSort | model_flag::PLSortLink |
                                   model_flag::PaperQuality | model_flag::RePrint | model_flag::PrintDepth |
                                   model_flag::PSW | model_flag::WakeUp | model_flag::OCRFixedPitch |
                                   model_flag::FaceUpDown | model_flag::FineDither | model_flag::PaperSizeErr |
                                   model_flag::Dispersion;
    // The whole word is compared, so a flag set without a matching line in the sample fails as
    // well as one that is lost.
    EXPECT_EQ(expectedFlags, h.Flags);
    ASSERT_EQ(6u, h.FontCacheCount);
    FontCacheMemRecord record{};
    ASSERT_TRUE(GetModelFontCacheRecord(m, 0, &record));
    EXPECT_EQ(8192, record.MemoryKB);
    EXPECT_EQ(256000, record.Limits[0]);
    // The 68-byte header has no gray-pattern fields, and a header read from such a block reports a
    // count of zero.
    EXPECT_EQ(flavour::kNt351 ? 0u : 18u, h.GrayPatternCount);
}

}  // namespace
