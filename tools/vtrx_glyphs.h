// The printer's downloaded glyph fonts as a stream builds them: C0 opens a font with its
// first glyph (cell 0), C1 adds the next cell to it, BC 21 00 00 empties the download
// memory, CB selects a font, and CC prints a cell of the selected font at the printer's
// point. The page picture paints the cells that CC prints.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tools/vtrx_records.h"

namespace vtrx {

class DownloadedCells {
public:
    // Takes in a command; for a CC of a downloaded cell, the cell's image (width and
    // height those of the glyph, the strips' padding left out), else null. The image
    // lives until the next command that changes the fonts.
    const RasterImage* Apply(const Command& command);

private:
    std::map<uint16_t, std::vector<RasterImage>> fonts_;
    int32_t selected_ = -1;
};

}  // namespace vtrx
