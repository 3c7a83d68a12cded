// The page-script statements of the NT 3.51 engine's work: an image on a parallelogram
// ("image ... plg X2 Y2 X3 Y3 [mode N]") and the font brand's faces ("font brand").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/page_script.h"

namespace {

using page_script::ImageCall;
using page_script::Script;
using page_script::ScriptError;

// The first corner is the image's ordinary place; plg adds the second and third as X2 Y2 X3 Y3.
// Mode 4 is expected where the statement names none, and corners may be negative.
TEST(PageScriptPlgTest, ParallelogramImages) {
    struct Case {
        const char* statement;
        int32_t corners[4];
        uint32_t mode;
    } cases[] = {
        {"image board.pbm 10 20 plg 110 20 10 120", {110, 20, 10, 120}, 4},
        {"image board.pbm 10 20 plg 110 40 30 120 mode 3", {110, 40, 30, 120}, 3},
        {"image board.pbm 0 0 part 0 0 2 2 plg -50 0 0 50 mode 1", {-50, 0, 0, 50}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Script script;
        ScriptError error;
        ASSERT_TRUE(page_script::ParseScript(std::string("page\n") + c.statement + "\nendpage\n", &script, &error))
            << error.message;
        // Step 0 is the start of the page and step 1 the image. at() throws if the step is
        // missing, where [] would read past the end.
        const page_script::ScriptImage& image = script.steps.at(1).image;
        EXPECT_EQ(image.call, ImageCall::PlgBlt);
        // The arrays are copied into vectors so that the four numbers are compared; two plain
        // arrays would be compared by address.
        EXPECT_EQ(std::vector<int32_t>(image.corners, image.corners + 4), std::vector<int32_t>(c.corners, c.corners + 4));
        EXPECT_EQ(image.mode, c.mode);
    }
}

// In the case of three corners in a line, the points (0, 0), (10, 0) and (20, 0) share y = 0 and
// enclose no area. copy and plg exclude each other in both orders, so the check cannot depend on
// which word comes first.
TEST(PageScriptPlgTest, Mistakes) {
    struct Case {
        const char* statement;
        const char* message;
    } cases[] = {
        {"image b.pbm 0 0 plg 10 0 0", "is not part of an image statement"},
        {"image b.pbm 0 0 plg 10 0 0 x", "'x' is not a whole pixel for an image corner"},
        {"image b.pbm 0 0 plg 10 0 20 0", "the image's three corners lie in a line"},
        {"image b.pbm 0 0 plg 10 0 0 10 mode 5", "'5' is not a stretch mode (1 to 4)"},
        {"image b.pbm 0 0 mode 3", "mode is the stretch mode of plg"},
        {"image b.pbm 0 0 8 8 plg 10 0 0 10", "plg places the image on its corners: leave out W H"},
        {"image b.pbm 0 0 plg 10 0 0 10 rop 0x6666", "plg is a copy onto the parallelogram: leave out rop"},
        {"image b.pbm 0 0 copy plg 10 0 0 10", "copy and plg are two ways to place an image: give one"},
        {"image b.pbm 0 0 plg 10 0 0 10 copy", "copy and plg are two ways to place an image: give one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Script script;
        ScriptError error;
        EXPECT_FALSE(page_script::ParseScript(std::string("page\n") + c.statement + "\nendpage\n", &script, &error));
        EXPECT_EQ(error.line, 2);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

TEST(PageScriptPlgTest, BrandFonts) {
    Script script;
    ScriptError error;
    ASSERT_TRUE(page_script::ParseScript("font brand \"TH 明朝\" 40 weight 700\npage\ntext 1 2 \"漢\"\nendpage\n",
                                         &script, &error))
        << error.message;
    // The font statement makes no step of its own: step 0 is the page and step 1 the text, which
    // carries the font that was set before the page began.
    const page_script::ScriptFont& font = script.steps.at(1).text.font;
    EXPECT_TRUE(font.brand);
    // Brand and device are separate marks, and a brand face must not set the device one.
    EXPECT_FALSE(font.device);
    EXPECT_EQ(font.face, u"TH 明朝");
    EXPECT_EQ(font.weight, 700);
    // The kind must match as a whole word: "brands" is refused although it begins with "brand".
    // The error object is used a second time here, so its message must come from this call.
    EXPECT_FALSE(page_script::ParseScript("font brands X 40\n", &script, &error));
    EXPECT_NE(error.message.find("font truetype|device|brand FACE HEIGHT"), std::string::npos) << error.message;
}

}  // namespace
