// Glyph images and character placement of the user-mode library, whose page is never
// scaled: one image sender (no strip image scaled by the printer, no turned cells), font
// sizes and character offsets as at 100 % whatever scale the document asks for.
#include <gtest/gtest.h>

#include "render/glyph_strips.h"
#include "tests/render3/text_fixture.h"

namespace gr3_text_test {
namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class GlyphTest : public Gr3TextTest {};

// '~' of a substituted face has no printer code: it goes as the glyph's image, 17 x 5
// pixels at an em of 50, in the font of 50 dots (C5/C6 0032), also when the document asks
// for 150 %, where the kernel-mode library sends a strip image for the printer to scale.
TEST_F(GlyphTest, OneImageSenderAtEveryScale) {
    // F2 00 00 10: the strip image at its own size, 32 x 5, 40 bytes of strips: the
    // header with the two strips' places, each strip's row mask and its words.
    const std::string image =
        "F2000010" "00200005" "00000028"
        "00000000" "00200005" "00000004" "00000008"
        "0000001F" "1F003FC37FFFE1FE807C" "0000"
        "00000005" "8000" "0000";
    for (uint16_t zoom : {uint16_t{100}, uint16_t{150}, uint16_t{50}}) {
        SCOPED_TRACE(zoom);
        ASSERT_NO_FATAL_FAILURE(SetUpText());
        Neutral(600, zoom);
        pdev_->dm.Private.Flags |= devmode_flag::TTToDevice;
        FONTOBJ* mincho = TrueTypeFont(u"ＭＳ 明朝", 50);
        ASSERT_NE(nullptr, mincho);
        ASSERT_TRUE(Draw(String(mincho, u"~", {100, 200}), mincho));
        const std::string out = Out();
        EXPECT_TRUE(EndsWith(out, image)) << out;
        EXPECT_NE(std::string::npos, out.find("C5000032C6000032")) << out;
        EXPECT_EQ(std::string::npos, out.find("F4000010")) << out;
    }
}

// Two Courier characters 40 pixels apart (30 dots of advance, C4 001E): one CE run whose
// offset is the 10 dots left over at every scale, where the kernel-mode library scales it
// and, below 100 %, sends each character on its own.
TEST_F(GlyphTest, CharacterOffsetsAreNotScaled) {
    for (uint16_t zoom : {uint16_t{100}, uint16_t{50}, uint16_t{150}}) {
        SCOPED_TRACE(zoom);
        ASSERT_NO_FATAL_FAILURE(SetUpText());
        Neutral(600, zoom);
        FONTOBJ* courier = DeviceFont(kCourier, 50);
        ASSERT_NE(nullptr, courier);
        ASSERT_TRUE(Draw(String(courier, u"AB", {100, 200}, {40, 40}), courier));
        // CE 00, 2 characters: 'A' then (10, 0), 'B' then (0, 0).
        EXPECT_TRUE(EndsWith(Out(), "CE000002" "410A00" "420000")) << Out();
        EXPECT_NE(std::string::npos, Out().find("C400001E")) << Out();
    }
}

}  // namespace
}  // namespace gr3_text_test

namespace gr3_text_test {
namespace {

// The text call's working memory (the character entries, the glyph image's strips) comes
// from the record's heap and goes back to it: a heap that fails fails the call, and
// nothing is left after it either way.
TEST_F(GlyphTest, WorkingMemoryComesFromTheRecordHeap) {
    ASSERT_NO_FATAL_FAILURE(SetUpText());
    Neutral();
    pdev_->dm.Private.Flags |= devmode_flag::TTToDevice;
    FONTOBJ* mincho = TrueTypeFont(u"ＭＳ 明朝", 50);
    ASSERT_NE(nullptr, mincho);
    STROBJ* text = String(mincho, u"\u3042~", {100, 200});
    const long blocks = standin::LiveHeapBlocks();
    ASSERT_TRUE(Draw(text, mincho));
    EXPECT_EQ(blocks, standin::LiveHeapBlocks());
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        Neutral();
        standin::FailAt(standin::Service::HeapAlloc, n);
        EXPECT_FALSE(Draw(text, mincho));
        standin::ResetFaults();
        EXPECT_EQ(blocks, standin::LiveHeapBlocks());
    }
}

}  // namespace
}  // namespace gr3_text_test

namespace gr3_text_test {
namespace {

// The bitmaps a glyph image is doubled, reduced or turned into are the record's memory,
// so they go with its heap; failing local memory does not touch them.
TEST_F(GlyphTest, MadeGlyphBitmapsAreTheRecordsMemory) {
    ASSERT_NO_FATAL_FAILURE(SetUpText());
    const BYTE rows[2] = {0x80, 0x40};
    const long blocks = standin::LiveHeapBlocks();
    standin::FailAt(standin::Service::LocalAlloc, 1);
    {
        OwnedGlyph doubled;
        OwnedGlyph turned;
        EXPECT_TRUE(DoubleGlyphBits(pdev_.get(), {rows, 2, 2}, &doubled));
        EXPECT_TRUE(RotateGlyphBits(pdev_.get(), {rows, 2, 2}, &turned));
        EXPECT_EQ(blocks + 2, standin::LiveHeapBlocks());
    }
    standin::ResetFaults();
    EXPECT_EQ(blocks, standin::LiveHeapBlocks());
}

}  // namespace
}  // namespace gr3_text_test
