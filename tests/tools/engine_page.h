// The engine's page as qelprint --engine-pages writes it (a binary PBM, 1 black), and
// its comparison with the sheet vtrx paints from the stream, dot for dot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vtrx_decoder.h"

namespace tool_test {

struct EnginePage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rows;  // (width + 7) / 8 bytes a row, top first
    bool Black(uint32_t x, uint32_t y) const {
        return x < width && y < height && ((rows[size_t{y} * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1) != 0;
    }
};

// The page of a PBM's bytes; false when they are no whole binary PBM.
inline bool ReadEnginePage(const std::string& pbm, EnginePage* page) {
    if (pbm.rfind("P4\n", 0) != 0) return false;
    const size_t space = pbm.find(' ', 3);
    const size_t newline = space == std::string::npos ? space : pbm.find('\n', space);
    if (newline == std::string::npos) return false;
    page->width = static_cast<uint32_t>(std::stoul(pbm.substr(3, space - 3)));
    page->height = static_cast<uint32_t>(std::stoul(pbm.substr(space + 1, newline - space - 1)));
    const size_t bytes = size_t{(page->width + 7) / 8} * page->height;
    if (pbm.size() - (newline + 1) != bytes) return false;
    page->rows.assign(pbm.begin() + static_cast<std::ptrdiff_t>(newline + 1), pbm.end());
    return true;
}

// The dots of the sheet (and of the page beyond the sheet) where the two differ, the
// first few of them named in `where`.
inline size_t DifferingDots(const vtrx::PageBitmap& sheet, const EnginePage& page, std::string* where) {
    size_t differ = 0;
    const uint32_t width = sheet.width > page.width ? sheet.width : page.width;
    const uint32_t height = sheet.height > page.height ? sheet.height : page.height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (sheet.Black(x, y) == page.Black(x, y)) continue;
            if (++differ <= 5) *where += "dot " + std::to_string(x) + ", " + std::to_string(y) + " differs\n";
        }
    }
    return differ;
}

}  // namespace tool_test
