// Which printer font takes a face in the user-mode library: TrueType faces through the
// TrueType list, faces of the font brand (font type bit 0) through the brand list, each
// list from printer data or its built-in pairs; everything else is left to the engine.
#include <gtest/gtest.h>

#include "nt351/render/subst_lists.h"
#include "tests/render3/text_fixture.h"

namespace gr3_text_test {
namespace {

// U+3042 in the offered Minchou face at an em of 50 pixels, from (100, 200): the code
// set, the clip, the font (CB 00 0310, C5/C6 50 dots), the style (C8: 0000 upright,
// 8000 vertical), the text ROP and shade, the angle, the move and CC 00 82A0.
constexpr const char* kMinchou =
    "C2000002" "B6000000B20015180E100000" "CB000310C5000032C6000032" "C8000000" "A600C0AABD001000"
    "C7000000" "B664009B" "CC0082A0";
constexpr const char* kMinchouV =
    "C2000002" "B6000000B20015180E100000" "CB000310C5000032C6000032" "C8008000" "A600C0AABD001000"
    "C7000000" "B664009B" "CC0082A0";
// Handed to the engine whole: the library writes nothing of its own.
constexpr const char* kEngine = "";

enum class Face { TrueType, Brand };

constexpr uint32_t kTrueTypeOn = devmode_flag::TTToDevice;
constexpr uint32_t kBrandOn = devmode_flag::BrandToDevice;

class SubstitutionTest : public Gr3TextTest {
protected:
    // The stream of U+3042 in the face; kEngine when the library wrote no text command.
    std::string Print(Face kind, const std::u16string& face, uint32_t flags) {
        Neutral();
        pdev_->dm.Private.Flags &= ~(kTrueTypeOn | kBrandOn);
        pdev_->dm.Private.Flags |= flags;
        FONTOBJ* font = kind == Face::Brand ? BrandFont(face, 50) : TrueTypeFont(face, 50);
        if (font == nullptr) return "no font";
        Draw(String(font, u"\u3042", {100, 200}), font);
        const std::string out = Out();
        // The engine draws the text through the blts: raster commands, but no text command.
        if (out.find("C20000") == std::string::npos && out.find("CC00") == std::string::npos) return kEngine;
        return out;
    }
};

TEST_F(SubstitutionTest, EachKindOfFaceUsesItsOwnListAndSwitch) {
    struct Row {
        const char* name;
        Face kind;
        const char16_t* face;
        uint32_t flags;
        const char* expected;
    };
    const Row rows[] = {
        {"TrueType face, TrueType switch", Face::TrueType, u"ＭＳ 明朝", kTrueTypeOn, kMinchou},
        {"TrueType face, brand switch only", Face::TrueType, u"ＭＳ 明朝", kBrandOn, kEngine},
        {"brand face, brand switch", Face::Brand, u"TH 明朝", kBrandOn, kMinchou},
        {"brand vertical face", Face::Brand, u"@TH 明朝", kBrandOn, kMinchouV},
        {"brand face, TrueType switch only", Face::Brand, u"TH 明朝", kTrueTypeOn, kEngine},
        {"TrueType face named like a brand key", Face::TrueType, u"TH 明朝", kTrueTypeOn | kBrandOn, kEngine},
        {"brand face named like a TrueType key", Face::Brand, u"ＭＳ 明朝", kTrueTypeOn | kBrandOn, kEngine},
        {"brand face whose printer face is not offered", Face::Brand, u"TH ｺﾞｼｯｸ", kBrandOn, kEngine},
        {"Latin TrueType face", Face::TrueType, u"Arial", kTrueTypeOn | kBrandOn, kEngine},
        {"no switch", Face::TrueType, u"ＭＳ 明朝", 0, kEngine},
    };
    ASSERT_NO_FATAL_FAILURE(SetUpText());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expected, Print(row.kind, row.face, row.flags));
    }
}

// The printer data that lets a stored table stand in for a list's built-in pairs.
TEST_F(SubstitutionTest, PrinterDataOfBothLists) {
    struct Row {
        const char* name;
        const char16_t* nearName;
        std::vector<BYTE> nearBytes;  // empty: no value
        const char16_t* tableName;
        const char16_t* key;          // the stored table's one pair, to the vertical face
        Face kind;
        const char16_t* face;
        uint32_t flags;
        const char* expected;
    };
    const std::vector<BYTE> zero = {0, 0, 0, 0};
    const Row rows[] = {
        {"THNear 0", u"THNear", zero, u"THSubstTable", u"TH 明朝", Face::Brand, u"TH 明朝", kBrandOn, kMinchouV},
        {"THNear 1 (bit 1 clear)", u"THNear", {1, 0, 0, 0}, u"THSubstTable", u"TH 明朝", Face::Brand, u"TH 明朝",
         kBrandOn, kMinchouV},
        {"THNear 2", u"THNear", {2, 0, 0, 0}, u"THSubstTable", u"TH 明朝", Face::Brand, u"TH 明朝", kBrandOn,
         kMinchou},
        {"THNear of 2 bytes", u"THNear", {0, 0}, u"THSubstTable", u"TH 明朝", Face::Brand, u"TH 明朝", kBrandOn,
         kMinchou},
        {"no THNear", u"THNear", {}, u"THSubstTable", u"TH 明朝", Face::Brand, u"TH 明朝", kBrandOn, kMinchou},
        {"THNear 0, table of another face", u"THNear", zero, u"THSubstTable", u"TH ｺﾞｼｯｸ", Face::Brand,
         u"TH 明朝", kBrandOn, kEngine},
        {"TTNear 0", u"TTNear", zero, u"TTSubstTable", u"ＭＳ 明朝", Face::TrueType, u"ＭＳ 明朝", kTrueTypeOn,
         kMinchouV},
        {"TTNear 2 (bit 0 clear)", u"TTNear", {2, 0, 0, 0}, u"TTSubstTable", u"ＭＳ 明朝", Face::TrueType,
         u"ＭＳ 明朝", kTrueTypeOn, kMinchouV},
        {"TTNear 1", u"TTNear", {1, 0, 0, 0}, u"TTSubstTable", u"ＭＳ 明朝", Face::TrueType, u"ＭＳ 明朝",
         kTrueTypeOn, kMinchou},
        {"the brand table serves no TrueType face", u"THNear", zero, u"THSubstTable", u"ＭＳ 明朝",
         Face::TrueType, u"ＭＳ 明朝", kTrueTypeOn | kBrandOn, kMinchou},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A printer of its own for each row, so that no value of another row is left.
        standin::spooler::PrinterSetup setup;
        setup.name = u"Row " + std::u16string(1, static_cast<char16_t>(u'A' + n++));
        ASSERT_TRUE(standin::spooler::AddPrinter(setup));
        ClosePrinter(printer_);
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(setup.name.data(), &printer_, &defaults));
        pdev_->hPrinter = printer_;
        // A value of another size than a DWORD's can only be stored as bytes.
        if (!row.nearBytes.empty()) {
            SetData(row.nearName, row.nearBytes.size() == 4 ? REG_DWORD : REG_BINARY, row.nearBytes);
        }
        const std::u16string value = row.key[0] == u'@' ? u"明朝" : u"@明朝";
        SetTable(row.tableName, row.key, value);
        ASSERT_NO_FATAL_FAILURE(SetUpText());
        EXPECT_EQ(row.expected, Print(row.kind, row.face, row.flags));
    }
}

// A stored list is the value's bytes and four zero bytes, walked within that size.
TEST_F(SubstitutionTest, StoredListsEndInFourZeroBytes) {
    SetDword(u"TTNear", 0);
    SetDword(u"THNear", 0);
    SetTable(u"TTSubstTable", u"Arial", u"Helv");
    SetTable(u"THSubstTable", u"TH 明朝", u"@明朝");
    ASSERT_NO_FATAL_FAILURE(SetUpText());
    EXPECT_EQ(WideHex(u"Arial") + WideHex(u"Helv") + "00000000",
              Hex(reinterpret_cast<const BYTE*>(pdev_->pTTSubst), pdev_->cbTTSubst));
    EXPECT_EQ(WideHex(u"TH 明朝") + WideHex(u"@明朝") + "00000000",
              Hex(reinterpret_cast<const BYTE*>(pdev_->pTHSubst), pdev_->cbTHSubst));
}

// Without printer data both lists hold their built-in pairs, then four zero bytes.
TEST_F(SubstitutionTest, BuiltInListsEndInFourZeroBytes) {
    ASSERT_NO_FATAL_FAILURE(SetUpText());
    std::string brand;
    for (const SubstPairText& pair : kBrandSubstPairs) brand += WideHex(pair.Key) + WideHex(pair.Value);
    EXPECT_EQ(brand + "00000000", Hex(reinterpret_cast<const BYTE*>(pdev_->pTHSubst), pdev_->cbTHSubst));
    std::string trueType;
    for (const SubstPairText& pair : kTrueTypeSubstPairs) trueType += WideHex(pair.Key) + WideHex(pair.Value);
    EXPECT_EQ(trueType + "00000000", Hex(reinterpret_cast<const BYTE*>(pdev_->pTTSubst), pdev_->cbTTSubst));
}

// A heap that fails leaves neither list and fails the set-up.
TEST_F(SubstitutionTest, HeapFailureLeavesNoList) {
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        FreeTextSettings(pdev_.get());
        standin::FailAt(standin::Service::HeapAlloc, n);
        EXPECT_FALSE(SetUpTextSettings(pdev_.get()));
        standin::ResetFaults();
        EXPECT_EQ(nullptr, pdev_->pTTSubst);
        EXPECT_EQ(nullptr, pdev_->pTHSubst);
    }
}

}  // namespace
}  // namespace gr3_text_test
