// Glyph images and character placement of the user-mode library: one image sender at
// every scale (no strip image scaled by the printer, no turned cells), and character
// offsets that the page's scale does not touch.
#include <gtest/gtest.h>

#include "tests/render3/text_fixture.h"

namespace gr3_text_test {
namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class GlyphTest : public Gr3TextTest {};

// '~' of a substituted face has no printer code: it goes as the glyph's image, 17 x 5
// pixels at an em of 50.
TEST_F(GlyphTest, OneImageSenderAtEveryScale) {
    struct Row {
        const char* name;
        uint16_t zoom;
        const char* image;
    } rows[] = {
        // F2 00 00 10: the strip image at its own size, 32 x 5, 40 bytes of strips: the
        // header with the two strips' places, each strip's row mask and its words.
        {"100 %", 100,
         "F2000010" "00200005" "00000028"
         "00000000" "00200005" "00000004" "00000008"
         "0000001F" "1F003FC37FFFE1FE807C" "0000"
         "00000005" "8000" "0000"},
        // Above 100 % the same sender: F4 00 00 00, the rows raw (3 bytes a row) to 25 x 7,
        // where the kernel-mode library sends the strip image for the printer to scale.
        {"150 %", 150, "F4000000" "00110005" "00190007" "0000000F" "1F00803FC3807FFF00E1FE00807C00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(SetUpText());
        Neutral(600, row.zoom);
        pdev_->dm.Private.Flags |= devmode_flag::TTToDevice;
        FONTOBJ* mincho = TrueTypeFont(u"ＭＳ 明朝", 50);
        ASSERT_NE(nullptr, mincho);
        ASSERT_TRUE(Draw(String(mincho, u"~", {100, 200}), mincho));
        const std::string out = Out();
        EXPECT_TRUE(EndsWith(out, row.image)) << out;
        EXPECT_EQ(std::string::npos, out.find("F4000010")) << out;
    }
}

// Two Courier characters 40 pixels apart (30 dots of advance): one CE run whose offset
// is the 10 dots left over at every scale, where the kernel-mode library scales it and,
// below 100 %, sends each character on its own.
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
    }
}

}  // namespace
}  // namespace gr3_text_test

namespace gr3_text_test {
namespace {

// The text call's working memory (the character entries, the reduction lists of a glyph
// below 100 %) comes from the record's heap and goes back to it: a heap that fails fails
// the call, and nothing is left after it either way.
TEST_F(GlyphTest, WorkingMemoryComesFromTheRecordHeap) {
    ASSERT_NO_FATAL_FAILURE(SetUpText());
    Neutral(600, 50);
    pdev_->dm.Private.Flags |= devmode_flag::TTToDevice;
    FONTOBJ* mincho = TrueTypeFont(u"ＭＳ 明朝", 50);
    ASSERT_NE(nullptr, mincho);
    STROBJ* text = String(mincho, u"\u3042~", {100, 200});
    const long blocks = standin::LiveHeapBlocks();
    ASSERT_TRUE(Draw(text, mincho));
    EXPECT_EQ(blocks, standin::LiveHeapBlocks());
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        Neutral(600, 50);
        standin::FailAt(standin::Service::HeapAlloc, n);
        EXPECT_FALSE(Draw(text, mincho));
        standin::ResetFaults();
        EXPECT_EQ(blocks, standin::LiveHeapBlocks());
    }
}

}  // namespace
}  // namespace gr3_text_test
