// Small pictures (icons and bitmaps) as readable text art, turned into the resource
// bytes of the user-interface stand-in's picture format at compile time:
//
//   "QPIC", u16 width, u16 height, then width x height pixels of u32 0xAARRGGBB, rows
//   top down, little-endian; alpha 0 is transparent, any other value opaque.
//
// A picture is rows of characters of one width, each character a colour of the
// palette ('.' or ' ' transparent unless the palette names it):
//
//   constexpr const char* kPrinterRows[] = {"..kkkk..", ".kwwwwk.", ...};
//   constexpr PictureColour kPalette[] = {{'k', 0x000000}, {'w', 0xFFFFFF}};
//   constexpr auto kPrinterIcon = EncodePicture<kPrinterRows, kPalette>();
//   ... {RT_ICON_ID (3) or RT_BITMAP_ID (2), id, kPrinterIcon.data(), kPrinterIcon.size()} ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct PictureColour {
    char symbol;
    uint32_t rgb;  // 0xRRGGBB
};

namespace picture_detail {

constexpr size_t Width(const char* row) {
    size_t n = 0;
    while (row[n] != 0) ++n;
    return n;
}

}  // namespace picture_detail

template <const auto& Rows, const auto& Palette>
constexpr auto EncodePicture() {
    constexpr size_t kHeight = std::size(Rows);
    constexpr size_t kWidth = picture_detail::Width(Rows[0]);
    std::array<uint8_t, 8 + kWidth * kHeight * 4> bytes{};
    bytes[0] = 'Q';
    bytes[1] = 'P';
    bytes[2] = 'I';
    bytes[3] = 'C';
    bytes[4] = static_cast<uint8_t>(kWidth & 0xFF);
    bytes[5] = static_cast<uint8_t>(kWidth >> 8);
    bytes[6] = static_cast<uint8_t>(kHeight & 0xFF);
    bytes[7] = static_cast<uint8_t>(kHeight >> 8);
    size_t at = 8;
    for (size_t y = 0; y < kHeight; ++y) {
        if (picture_detail::Width(Rows[y]) != kWidth) throw "every row of a picture has the same width";
        for (size_t x = 0; x < kWidth; ++x) {
            uint32_t argb = 0;
            for (const PictureColour& c : Palette)
                if (c.symbol == Rows[y][x]) argb = 0xFF000000u | c.rgb;
            for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<uint8_t>((argb >> (8 * i)) & 0xFF);
        }
    }
    return bytes;
}
