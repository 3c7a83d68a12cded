// DrvTextOut: printer fonts, TrueType faces substituted by printer fonts and glyph text,
// checked as the bytes the printer receives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/objects_testing.h"
#include "render/text_codes.h"
#include "render/text_font.h"
#include "render/text_strings.h"
#include "tests/render/text_fixture.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

class TextOutTest : public TextTest {
protected:
    TextOutTest() : TextTest(u"Tessaline A3 Text") {}

    // The record's TrueType substitution pairs replaced by `pairs` (key, value, ...),
    // stored as the record keeps them: strings, then an empty one.
    void SetSubstPairs(const std::vector<std::u16string>& pairs) {
        std::u16string all;
        for (const std::u16string& s : pairs) all += s + u'\0';
        all += u'\0';
        if (pdev_->pTTSubst != nullptr) EngFreeMem(pdev_->pTTSubst);
        const ULONG bytes = static_cast<ULONG>(all.size() * sizeof(WCHAR));
        pdev_->pTTSubst = static_cast<WCHAR*>(EngAllocMem(0, bytes, kPdevMemTag));
        ASSERT_NE(pdev_->pTTSubst, nullptr);
        std::memcpy(pdev_->pTTSubst, all.data(), bytes);
        pdev_->cbTTSubst = bytes;
    }
    void Substitution(bool on) {
        if (on) {
            pdev_->dm.Private.Flags |= devmode_flag::TTToDevice;
        } else {
            pdev_->dm.Private.Flags &= ~devmode_flag::TTToDevice;
        }
    }
    // The text commands of what was written, one decoded line each, from the first
    // font selection on.
    std::string Text() const {
        std::string all = vtrx::FormatCommands(Decoded());
        return all;
    }
};

// The whole call of "日本" in Gothic at an em of 100 pixels at 600 dpi, its first
// character's origin at (300, 600), written out from the rules of the text output:
//   C2 00 00 02        JIS83 code set (the device mode does not ask for JIS78)
//   B6 00 0000 B2 ...  the page as the clip (no clip object)
//   CB 00 25 10        Gothic "06F2-251": ((0x32 x 16 + 0x35 + 0xCD) x 16 + 0x31) x 16
//   C5 00 00 64        height: 720.289 x 100 / 600 = 120 (tenths of a point), then
//   C6 00 00 64        (120 x 900 / 108 + 5) / 10 = 100 dots; the width likewise
//   C8 00 00 00        plain style
//   A6 00 C0 AA        the text ROP
//   BD 00 10 00        black
//   C7 00 00 00        escapement 0
//   B8 00 012C 000001FE  move to (300, 600 - 100 + 100 / 10): the em above the
//                      baseline, a tenth of the cell below it
//   CD 02 93FA 967B    two characters at the font's own advance (100 dots = the cell)
TEST_F(TextOutTest, ShiftJisTextInAPrinterFontIsWrittenAsTheRulesGiveIt) {
    FONTOBJ* f = DeviceFont(kTextGothic, 100);
    STROBJ* s = String(f, u"日本", POINTL{300, 600});
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(Draw(s, f));
    EXPECT_EQ(Out(),
              "C2000002"
              "B6000000B2001A76126C0000"
              "CB002510"
              "C5000064"
              "C6000064"
              "C8000000"
              "A600C0AA"
              "BD001000"
              "C7000000"
              "B800012C000001FE"
              "CD0293FA967B");
    // A second call in the same font writes only what changed: the move and the run.
    Clear();
    STROBJ* again = String(f, u"日本", POINTL{300, 800});
    ASSERT_TRUE(Draw(again, f));
    EXPECT_EQ(Out(), "B800012C000002C6CD0293FA967B");
}

TEST_F(TextOutTest, FailsCleanlyWithoutItsObjects) {
    FONTOBJ* f = DeviceFont(kTextGothic, 100);
    STROBJ* s = String(f, u"日", POINTL{300, 600});
    BRUSHOBJ fore{};
    EngSetLastError(0);
    EXPECT_FALSE(DrvTextOut(pso_, nullptr, f, nullptr, nullptr, nullptr, &fore, nullptr, nullptr, 0x0D0D));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(DrvTextOut(pso_, s, nullptr, nullptr, nullptr, nullptr, &fore, nullptr, nullptr, 0x0D0D));
    // A device font the record does not offer.
    FONTOBJ beyond = *f;
    beyond.iFace = pdev_->cDevFonts + 1;
    EngSetLastError(0);
    EXPECT_FALSE(DrvTextOut(pso_, s, &beyond, nullptr, nullptr, nullptr, &fore, nullptr, nullptr, 0x0D0D));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Out(), "");
    // After a failed write nothing more goes out.
    pdev_->flMode |= mode_bit::OutputFailed;
    EXPECT_FALSE(Draw(s, f));
    pdev_->flMode &= ~mode_bit::OutputFailed;
    EXPECT_EQ(DrvGetGlyphMode(dhpdev_, f), FO_GLYPHBITS);
}

// The font commands of a realisation: escapement, sizes and ids.
TEST_F(TextOutTest, RealisationGivesEscapementSizesAndIds) {
    struct Case {
        const char* name;
        ULONG face;
        LONG height;
        LONG escapement;  // tenths of a degree
        int16_t dpi;
        std::string expected;  // the font commands, C3 to C8 and CA/CB
    };
    const std::vector<Case> cases = {
        {"Gothic upright", kTextGothic, 100, 0, 600, "CB002510 C5000064 C6000064 C8000000 C7000000"},
        {"Gothic up the page", kTextGothic, 100, 900, 600, "CB002510 C5000064 C6000064 C8000000 C700005A"},
        {"Gothic upside down", kTextGothic, 100, 1800, 600, "CB002510 C5000064 C6000064 C8000000 C70000B4"},
        {"Gothic down the page", kTextGothic, 100, 2700, 600, "CB002510 C5000064 C6000064 C8000000 C700010E"},
        {"Gothic oblique", kTextGothic, 100, 450, 600, "CB002510 C5000064 C6000064 C8000000 C700002D"},
        // At 300 dpi the sizes are the printer's 600-dpi dots.
        {"Gothic 300 dpi", kTextGothic, 50, 0, 300, "CB002510 C5000064 C6000064 C8000000 C7000000"},
        {"Minchou", kTextMinchou, 100, 0, 600, "CB000310 C5000064 C6000064 C8000000 C7000000"},
        // The vertical face: width first, then height, and the vertical style bit.
        {"Minchou vertical", kTextMinchouV, 100, 0, 600, "CB000310 C5000064 C6000064 C8008000 C7000000"},
        // Single-byte faces: C3 height and C4 width from 6000 and 8000 per 1200.
        {"Courier", kTextCourier, 100, 0, 600, "CA000020 C3000050 C400003C C8000000 C7000000"},
        {"Helv bold", kTextHelv + 1, 100, 0, 600, "CA000030 C3000050 C400003C C8000001 C7000000"},
        // The OCR faces share their id and are realised at 120.
        {"OCR-B", kTextOcrB, 100, 0, 600, "CA000040 C3000050 C400003C C8000000 C7000000"},
        {"OCR-K", kTextOcrK, 300, 0, 600, "CA000040 C3000050 C400003C C8000000 C7000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral(c.dpi);
        FONTOBJ* f = DeviceFont(c.face, c.height, c.escapement);
        STROBJ* s = String(f, c.face >= kTextMinchou ? u"日" : u"A", POINTL{1000, 1000});
        ASSERT_TRUE(Draw(s, f));
        std::string got;
        const std::string out = Out();
        for (size_t i = 0; i + 8 <= out.size(); i += 2) {
            const std::string op = out.substr(i, 2);
            if (op == "C3" || op == "C4" || op == "C5" || op == "C6" || op == "C7" || op == "C8" || op == "CA" ||
                op == "CB") {
                if (out.substr(i + 2, 2) != "00") continue;
                got += (got.empty() ? "" : " ") + out.substr(i, 8);
                i += 6;
            }
        }
        EXPECT_EQ(got, c.expected) << out;
    }
}

TEST_F(TextOutTest, EscapementOfDegenerateAndTurnedMatrices) {
    struct Case {
        int64_t m11, m12, m21, m22;
        int32_t angle;
    };
    const std::vector<Case> cases = {
        {1000, 0, 0, 1000, 0},        // identity
        {0, -1000, 1000, 0, 90},      // turned counter-clockwise
        {-1000, 0, 0, -1000, 180},
        {0, 1000, -1000, 0, 270},
        {707, -707, 707, 707, 45},
        {-707, -707, 707, -707, 135},
        {-866, 500, -500, -866, 210},
        {866, -500, 500, 866, 30},
        {0, 0, 0, 0, 0},              // no base vector: no direction, no division
        {0, 0, 1000, 1000, 0},
        {1000, 0, 500, 1000, 0},      // sheared, still along the x axis
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapementOfMatrix(c.m11, c.m12, c.m21, c.m22), c.angle)
            << c.m11 << " " << c.m12 << " " << c.m21 << " " << c.m22;
    }
}

TEST_F(TextOutTest, SubstitutedGothicSelectsThePrinterGothic) {
    Substitution(true);
    FONTOBJ* f = TrueTypeFont(u"ＭＳ ゴシック", 100);
    STROBJ* s = String(f, u"日本", POINTL{300, 600});
    ASSERT_TRUE(Draw(s, f));
    const std::string out = Out();
    EXPECT_NE(out.find("CB002510"), std::string::npos) << out;
    EXPECT_NE(out.find("93FA967B"), std::string::npos) << out;
    // Without substitution the same text is the engine's: no font command at all.
    Neutral();
    Substitution(false);
    STROBJ* t = String(f, u"日本", POINTL{300, 600});
    ASSERT_TRUE(Draw(t, f));
    EXPECT_EQ(Out().find("CB00"), std::string::npos);
    EXPECT_NE(Out().size(), 0u);
}

TEST_F(TextOutTest, SubstitutedLatinFaceUsesThePrintersSingleByteFont) {
    Substitution(true);
    SetSubstPairs({u"Arial", u"Helv"});
    FONTOBJ* f = TrueTypeFont(u"Arial", 60);
    // The yen sign is the printer's 0x5C; the no-break space its space.
    STROBJ* s = String(f, u"A\u00A5\u00A0B", POINTL{300, 600});
    ASSERT_TRUE(Draw(s, f));
    const std::string out = Out();
    EXPECT_NE(out.find("CA000030"), std::string::npos) << out;
    // The characters with their offsets from the printer's cell to Helv's advances.
    const std::string all = vtrx::FormatCommands(Decoded());
    EXPECT_NE(all.find("CE chars-offset    count=4 chars=\"41(4,0) 5C(-3,0) 20(-19,0) 42(0,0)\""), std::string::npos)
        << all;
    // '|' has no printer code in a substituted face: it goes as a glyph image after the
    // 'A' in the printer font.
    Neutral();
    STROBJ* bar = String(f, u"A|", POINTL{300, 600});
    ASSERT_TRUE(Draw(bar, f));
    const std::string barOut = Out();
    const size_t a = barOut.find("CC0041");
    ASSERT_NE(a, std::string::npos) << barOut;
    EXPECT_NE(barOut.find("F2000010", a), std::string::npos) << barOut;
}

TEST_F(TextOutTest, SubstitutionToAFaceThePrinterLacksLeavesTheGlyphs) {
    Substitution(true);
    FONTOBJ* f = TrueTypeFont(u"Arial", 80);
    struct Case {
        const char* name;
        std::vector<std::u16string> pairs;
        ULONG index;
    };
    const std::vector<Case> cases = {
        {"no pair", {u"Times New Roman", u"TmsRmn"}, 0},
        {"a face the printer lacks", {u"Arial", u"Futura"}, 0},
        {"a face it has", {u"Arial", u"Helv"}, kTextHelv},
        {"a vertical family by its plain name", {u"Arial", u"@ｺﾞｼｯｸ"}, kTextGothic + 4},
        {"an empty value", {u"Arial", u""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSubstPairs(c.pairs);
        EXPECT_EQ(SubstituteIFace(pdev_, f), c.index);
    }
    // The pairs are walked within their byte size: a value cut off by the size is not
    // read past it.
    SetSubstPairs({u"Arial", u"Helv"});
    pdev_->cbTTSubst = static_cast<uint32_t>((6 + 3) * sizeof(WCHAR));
    EXPECT_EQ(SubstituteIFace(pdev_, f), 0u);

    // Text whose pair names no printer font goes to the engine as glyphs.
    SetSubstPairs({u"Arial", u"Futura"});
    Neutral();
    STROBJ* s = String(f, u"Hi", POINTL{300, 600});
    ASSERT_TRUE(Draw(s, f));
    EXPECT_EQ(Out().find("CA00"), std::string::npos);
}

// The code filter as DrvTextOut applies it to device fonts and substituted faces.
TEST_F(TextOutTest, CodeFilter) {
    struct Case {
        const char* name;
        uint16_t code;
        bool jis78;
        uint16_t printed;
    };
    const std::vector<Case> cases = {
        {"kanji", 0x93FA, false, 0x93FA},
        {"vendor area", 0xED40, false, 0x8145},
        {"user area", 0xF040, false, 0xF040},  // printed by a device font as it is
        {"lead EE kept", 0xEEED, false, 0xEEED},
        {"lead EE", 0xEEEC, false, 0x8145},
        {"EB9F", 0xEB9F, false, 0x8145},
        {"EB9E", 0xEB9E, false, 0xEB9E},
        {"ECBD", 0xECBD, false, 0x8145},
        {"ECBE", 0xECBE, false, 0xECBE},
        {"FC4B", 0xFC4B, false, 0x8145},
        {"FC4C", 0xFC4C, false, 0xFC4C},
        {"JIS83 81B8", 0x81B8, false, 0x81B8},
        {"JIS78 81B8", 0x81B8, true, 0x8145},
        {"JIS78 849F", 0x849F, true, 0x8145},
        {"JIS78 FA54", 0xFA54, true, 0x8145},
        {"JIS78 kanji", 0x93FA, true, 0x93FA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilterDoubleByte(c.code, c.jis78), c.printed);
    }
    struct Single {
        uint16_t code;
        uint16_t printed;
    };
    for (const Single& c : std::vector<Single>{{0x41, 0x41}, {0x1F, 0xA5}, {0x7F, 0xA5}, {0xA0, 0xA5},
                                               {0xA1, 0xA1}, {0xDF, 0xDF}, {0xE0, 0xA5}}) {
        EXPECT_EQ(FilterSingleByte(c.code), c.printed) << c.code;
    }
    // Substituted faces send the user and vendor areas and the forms the vertical fonts
    // do not draw upright as glyph images.
    EXPECT_TRUE(SubstitutedDoubleByteAsImage(0xF040, false));
    EXPECT_TRUE(SubstitutedDoubleByteAsImage(0xED40, false));
    EXPECT_TRUE(SubstitutedDoubleByteAsImage(0x8780, false));
    EXPECT_FALSE(SubstitutedDoubleByteAsImage(0x8150, false));
    EXPECT_TRUE(SubstitutedDoubleByteAsImage(0x8150, true));
    EXPECT_FALSE(SubstitutedDoubleByteAsImage(0x93FA, true));
    // The vertical fonts turn these themselves.
    for (uint16_t code : {uint16_t{0x8150}, uint16_t{0x8151}, uint16_t{0x8181}, uint16_t{0x81A8}, uint16_t{0x81AB}}) EXPECT_TRUE(IsTurnedInVertical(code)) << code;
    EXPECT_FALSE(IsTurnedInVertical(0x81AC));
    // Single-byte fonts.
    EXPECT_EQ(DeviceSingleByteCode(0x41), 0x41);
    EXPECT_EQ(DeviceSingleByteCode(0xA5), 0x5C);
    EXPECT_EQ(DeviceSingleByteCode(0x7F), 0xA5);
    EXPECT_EQ(DeviceSingleByteCode(0xE9), 0xA5);
    EXPECT_EQ(SubstitutedSingleByteCode(u'A'), 0x41);
    EXPECT_EQ(SubstitutedSingleByteCode(0x00A5), 0x5C);
    EXPECT_EQ(SubstitutedSingleByteCode(0x00A0), 0x20);
    EXPECT_EQ(SubstitutedSingleByteCode(u'~'), kAsGlyphImage);
    EXPECT_EQ(SubstitutedSingleByteCode(u'|'), kAsGlyphImage);
    EXPECT_EQ(SubstitutedSingleByteCode(0x00E9), kAsGlyphImage);
}

TEST_F(TextOutTest, DeviceFontPrintsTheVendorAreaAsTheReplacement) {
    FONTOBJ* f = DeviceFont(kTextGothic, 100);
    // U+7E8A is ED40 in the vendor area.
    STROBJ* s = String(f, u"日纊", POINTL{300, 600});
    ASSERT_TRUE(Draw(s, f));
    EXPECT_NE(Out().find("CD0293FA8145"), std::string::npos) << Out();
}

TEST_F(TextOutTest, VerticalFontTurnsItsOwnCharacters) {
    FONTOBJ* f = DeviceFont(kTextMinchouV, 100);
    // U+FFE3 is 8150, printed turned by 270 degrees on its own.
    STROBJ* s = String(f, u"日￣", POINTL{300, 600});
    ASSERT_TRUE(Draw(s, f));
    const std::string out = Out();
    EXPECT_NE(out.find("C700010E"), std::string::npos) << out;
    EXPECT_NE(out.find("CC008150"), std::string::npos) << out;
    // A single-byte character leaves vertical mode: the style loses its vertical bit and
    // the sizes are exchanged.
    Clear();
    STROBJ* mixed = String(f, u"日A", POINTL{300, 900});
    ASSERT_TRUE(Draw(mixed, f));
    EXPECT_NE(Out().find("C8000000"), std::string::npos) << Out();
}

TEST_F(TextOutTest, SubstitutedFaceSendsWhatNoPrinterCodeHoldsAsGlyphImages) {
    Substitution(true);
    FONTOBJ* f = TrueTypeFont(u"ＭＳ ゴシック", 100);
    // '~' has no printer code in a substituted face: the run before it is written, then
    // the glyph goes as a glyph image (this record has no download memory left) at its
    // bitmap's origin.
    STROBJ* s = String(f, u"日~", POINTL{300, 600});
    ASSERT_TRUE(Draw(s, f));
    const std::string out = Out();
    const size_t run = out.find("CC0093FA");
    ASSERT_NE(run, std::string::npos) << out;
    EXPECT_NE(out.find("F2000010", run), std::string::npos) << out;
}

// Runs: at most 255 characters at the font's own advance in one CD, offsets that do not
// fit a byte start a new run, and CE runs are split at 65535 characters.
TEST_F(TextOutTest, RunSplitting) {
    FONTOBJ* f = DeviceFont(kTextCourier, 100);  // a 60-dot cell
    {
        SCOPED_TRACE("300 characters");
        Clear();
        STROBJ* s = String(f, std::u16string(300, u'x'), POINTL{100, 1000});
        ASSERT_TRUE(Draw(s, f));
        const std::string out = Out();
        const size_t first = out.find("CDFF");
        ASSERT_NE(first, std::string::npos);
        EXPECT_NE(out.find("CD2D", first), std::string::npos) << out;
    }
    {
        SCOPED_TRACE("offsets beyond a byte");
        Neutral();
        STROBJ* s = String(f, u"abcd", POINTL{100, 1000}, {61, 300, 59, 60});
        ASSERT_TRUE(Draw(s, f));
        // a and b in one run with the offset +1; then c and d after a move, offset -1.
        const std::string out = Out();
        EXPECT_NE(out.find("CE0000026101006200"), std::string::npos) << out;
        EXPECT_NE(out.find("CE00000263FF006400"), std::string::npos) << out;
    }
    {
        SCOPED_TRACE("a blank with the only offset, then 300 characters at the font's advance");
        Neutral();
        std::vector<LONG> advances(301, 60);
        advances[0] = 61;
        STROBJ* s = String(f, u" " + std::u16string(300, u'x'), POINTL{100, 1000}, advances);
        ASSERT_TRUE(Draw(s, f));
        const std::vector<vtrx::Command> commands = Decoded();
        EXPECT_EQ(vtrx::CountUndecodable(commands), 0u);
        EXPECT_NE(vtrx::FormatCommands(commands).find("CE chars-offset    count=300"), std::string::npos);
    }
    {
        SCOPED_TRACE("70000 characters with offsets");
        Neutral();
        std::vector<LONG> advances(70000, 61);
        STROBJ* s = String(f, std::u16string(70000, u'x'), POINTL{0, 1000}, advances);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(Draw(s, f));
        const std::vector<vtrx::Command> commands = Decoded();
        const std::string all = vtrx::FormatCommands(commands);
        EXPECT_NE(all.find("count=65535"), std::string::npos);
        EXPECT_NE(all.find("count=4465"), std::string::npos);
    }
}

TEST_F(TextOutTest, JustifiedLatinText) {
    FONTOBJ* f = DeviceFont(kTextCourier, 100);  // 60 pixels each
    struct Case {
        const char* name;
        std::vector<LONG> advances;
        bool justified;
        int32_t space;
        int32_t other;
    };
    const std::vector<Case> cases = {
        // Every space 10 pixels wider: 160 (28.4) x 1152 / 600 per space.
        {"spaces widened", {60, 70, 60, 70, 60}, true, 160 * 1152 / 600, 0},
        {"letters spaced", {62, 62, 62, 62, 62}, true, 32 * 1152 / 600, 32 * 1152 / 600},
        {"uneven", {60, 70, 60, 90, 60}, false, 0, 0},
        // A string without spaces: the empty class adds nothing.
        {"plain", {60, 60, 60, 60, 60}, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string text = std::string(c.name) == "plain" ? u"abcdef" : u"a b c ";
        STROBJ* s = String(f, text, POINTL{100, 1000}, c.advances);
        TextRequest state{};
        state.flAccel = s->flAccel;
        state.iFace = kTextCourier;
        state.fPrinterFont = true;
        EXPECT_EQ(IsJustifiedText(pdev_, f, FONTOBJ_pxoGetXform(f), s->pgp, s->cGlyphs, &state) != FALSE, c.justified);
        if (!c.justified) continue;
        EXPECT_EQ(state.lExtraSpace[0], c.space);
        EXPECT_EQ(state.lExtraOther[0], c.other);
        EXPECT_EQ(state.lExtraSpace[1], 0);
    }
    // OCR-K measures at its half width of 600: its own pitch is not extra spacing.
    FONTOBJ* ocrK = DeviceFont(kTextOcrK, 100);
    STROBJ* k = String(ocrK, u"AB CD", POINTL{100, 1000}, {60, 60, 60, 60, 60});
    TextRequest ocr{};
    ocr.flAccel = k->flAccel;
    ocr.iFace = kTextOcrK;
    ocr.fPrinterFont = true;
    EXPECT_TRUE(IsJustifiedText(pdev_, ocrK, FONTOBJ_pxoGetXform(ocrK), k->pgp, k->cGlyphs, &ocr));
    EXPECT_EQ(ocr.lExtraSpace[0], 0);
    EXPECT_EQ(ocr.lExtraOther[0], 0);
    // The font's own placement is never tested.
    STROBJ* own = String(f, u"a b", POINTL{100, 1000});
    TextRequest state{};
    state.flAccel = own->flAccel;
    state.iFace = kTextCourier;
    EXPECT_FALSE(IsJustifiedText(pdev_, f, FONTOBJ_pxoGetXform(f), own->pgp, own->cGlyphs, &state));
}

TEST_F(TextOutTest, ComplexClipDrawnByRectanglesGetsTheTextUnderEach) {
    // So many rectangles that the printer cannot take the region as a clip path.
    std::vector<RECTL> rects;
    for (LONG i = 0; i < 400; ++i) rects.push_back(RECTL{i * 4, 400, i * 4 + 2, 700});
    eng::Owned<CLIPOBJ> clip(eng::MakeComplexClip(rects));
    FONTOBJ* f = DeviceFont(kTextGothic, 100);
    STROBJ* s = String(f, u"日", POINTL{300, 600});
    ASSERT_TRUE(Draw(s, f, clip.get()));
    const std::string out = Out();
    size_t n = 0;
    for (size_t at = out.find("CC0093FA"); at != std::string::npos; at = out.find("CC0093FA", at + 1)) ++n;
    EXPECT_EQ(n, rects.size());
}

TEST_F(TextOutTest, OpaqueAndExtraRectanglesAreFilled) {
    FONTOBJ* f = DeviceFont(kTextGothic, 100);
    STROBJ* s = String(f, u"日", POINTL{300, 600});
    RECTL opaque{290, 490, 420, 620};
    RECTL extra[2] = {{300, 610, 400, 615}, {0, 0, 0, 0}};
    ASSERT_TRUE(Draw(s, f, nullptr, &opaque, extra));
    const std::string all = vtrx::FormatCommands(Decoded());
    const size_t fill = all.find("rect");
    const size_t text = all.find("CC ");
    ASSERT_NE(fill, std::string::npos) << all;
    ASSERT_NE(text, std::string::npos) << all;
    EXPECT_LT(fill, text);
    EXPECT_NE(all.find("rect", text), std::string::npos) << all;
}

TEST_F(TextOutTest, TextInBlackAndGrayShades) {
    FONTOBJ* f = DeviceFont(kTextGothic, 100);
    STROBJ* s = String(f, u"日", POINTL{300, 600});
    BRUSHOBJ gray{};
    gray.iSolidColor = 0x808080;
    POINTL org{0, 0};
    ASSERT_TRUE(DrvTextOut(pso_, s, f, nullptr, nullptr, nullptr, &gray, nullptr, &org, 0x0D0D));
    const std::string out = Out();
    EXPECT_EQ(out.find("BD001000"), std::string::npos) << out;
    Neutral();
    pdev_->dm.Private.Flags |= devmode_flag::TextBlack;
    ASSERT_TRUE(DrvTextOut(pso_, s, f, nullptr, nullptr, nullptr, &gray, nullptr, &org, 0x0D0D));
    EXPECT_NE(Out().find("BD001000"), std::string::npos) << Out();
}

}  // namespace
