// Glyph text on the page picture: the cells downloaded with C0 / C1 painted where CC
// prints them, in the font CB selected, under the text ROP and shade.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/vtrx_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Dots = std::vector<std::pair<uint32_t, uint32_t>>;

Bytes Hex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// A4 at 600 dpi in graphics mode, then `hex`, then an eject.
Dots Painted(const std::string& hex) {
    const std::string head = "\x1c&600.\x1c" "fPA4.\x1cY";
    Bytes stream(head.begin(), head.end());
    const Bytes body = Hex(hex);
    stream.insert(stream.end(), body.begin(), body.end());
    stream.push_back(0x0D);
    stream.push_back(0x0C);
    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(stream);
    EXPECT_EQ(vtrx::CountUndecodable(commands) + vtrx::CountProblems(commands), 0u) << vtrx::FormatCommands(commands);
    const std::vector<vtrx::PageBitmap> pages = vtrx::RenderPages(commands);
    Dots dots;
    if (pages.size() != 1) return dots;
    for (uint32_t y = 0; y < 20; ++y) {
        for (uint32_t x = 0; x < 40; ++x) {
            if (pages[0].Black(x, y)) dots.emplace_back(x, y);
        }
    }
    return dots;
}

// Text ROP and black shade.
const std::string kText = "A600C0AA BD001000 ";
// Cell of 3 x 2 dots in strips (16 wide): rows A0 00 / 40 00.
const std::string kStrips = "00000000 0010 0002 00000003 00000003 A000 4000";
const std::string kOpen = "C000F000 00010000 00030002 00000000 00000014 " + kStrips + " ";
const std::string kAdd = "C100F000 00010000 00030002 00000000 00000014 " + kStrips + " ";

TEST(GlyphPicture, CellsPrintWhereCcPrintsThem) {
    struct Case {
        const char* what;
        std::string stream;
        Dots black;
    };
    const std::vector<Case> cases = {
        {"a cell at the point", kText + kOpen + "CB00F000 B6050003 CC000000", {{5, 3}, {7, 3}, {6, 4}}},
        {"twice, at two points", kText + kOpen + "CB00F000 B6050003 CC000000 B6140000 CC000000",
         {{20, 0}, {22, 0}, {21, 1}, {5, 3}, {7, 3}, {6, 4}}},
        // Cell 1 exists only after C1; a code beyond the font's cells prints nothing.
        {"the second cell", kText + kOpen + kAdd + "CB00F000 B6000000 CC000001 B6100000 CC000002",
         {{0, 0}, {2, 0}, {1, 1}}},
        {"a printer font's character is not a cell", kText + kOpen + "CB007610 B6000000 CC000000", {}},
        {"the reset empties the fonts", kText + kOpen + "BC210000 CB00F000 B6000000 CC000000", {}},
        // A glyph image under the text ROP prints its ink in the text shade, its white keeps the page.
        {"a glyph image under the text ROP", kText + "B6010001 F2000010 00100002 00000014 " + kStrips,
         {{1, 1}, {3, 1}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Painted(c.stream), c.black);
    }
}

}  // namespace
