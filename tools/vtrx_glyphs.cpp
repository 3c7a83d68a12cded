// The downloaded glyph fonts of a stream, for the page picture.
#include "tools/vtrx_glyphs.h"

#include <utility>

namespace vtrx {

const RasterImage* DownloadedCells::Apply(const Command& command) {
    const std::string& m = command.mnemonic;
    if (m == "BC glyph-reset") {
        // The selection survives the reset, so CC prints again once a font with the selected
        // number is downloaded anew.
        fonts_.clear();
        return nullptr;
    }
    if (m == "C0 glyph-open" || m == "C1 glyph-add") {
        const std::optional<int64_t> font = command.Number("font");
        if (!font || !command.image) return nullptr;
        // Creates the font when it is new, so a C1 without an earlier C0 starts one too. A cell's
        // code is its position in this vector: C0, C1, C1 give codes 0 to 2.
        std::vector<RasterImage>& cells = fonts_[static_cast<uint16_t>(*font)];
        if (m == "C0 glyph-open") cells.clear();
        RasterImage image = *command.image;
        // A cell that did not decode still takes its code, and prints nothing.
        if (!image.complete) image.bits.clear();
        image.width = static_cast<uint32_t>(command.Number("width").value_or(0));
        image.height = static_cast<uint32_t>(command.Number("height").value_or(0));
        image.destWidth = image.width;
        image.destHeight = image.height;
        cells.push_back(std::move(image));
        return nullptr;
    }
    if (m == "CB db-font") {
        // A CB without an id selects -1, which makes the CC branch below return null.
        selected_ = static_cast<int32_t>(command.Number("id").value_or(-1));
        return nullptr;
    }
    if (m == "CC char" && selected_ >= 0) {
        const auto it = fonts_.find(static_cast<uint16_t>(selected_));
        const std::optional<int64_t> code = command.Number("code");
        // A code beyond the downloaded cells is no error here; it gives null, as for a font never
        // downloaded.
        if (it == fonts_.end() || !code || *code < 0 || static_cast<size_t>(*code) >= it->second.size()) return nullptr;
        return &it->second[static_cast<size_t>(*code)];
    }
    return nullptr;
}

}  // namespace vtrx
