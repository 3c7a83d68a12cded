// The one-bit glyph images the engine hands a driver, made from FreeType's bitmaps, and
// the small numbers that name a font file and a face to the driver.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/engine/fonts_internal.h"

namespace standin::engine::fonts {

namespace {

// Ids in order of first use, so that a driver's 32-bit key fields hold them.
std::map<std::string, ULONG> gFileIds;
std::map<std::pair<std::string, int>, ULONG> gFaceIds;

}  // namespace

ULONG FontFileIdLocked(const std::string& file) {
    auto [it, added] = gFileIds.emplace(file, static_cast<ULONG>(gFileIds.size() + 1));
    return it->second;
}

ULONG FaceIdLocked(const std::string& file, int index) {
    auto [it, added] = gFaceIds.emplace(std::make_pair(file, index), static_cast<ULONG>(gFaceIds.size() + 1));
    return it->second;
}

void PackGlyphBits(const FT_Bitmap& bitmap, LONG left, LONG top, GlyphImage* image) {
    LONG width = static_cast<LONG>(bitmap.width);
    LONG rows = static_cast<LONG>(bitmap.rows);
    const bool blank = width <= 0 || rows <= 0 || bitmap.buffer == nullptr;
    // A glyph without ink still has an image: one white pixel at its origin.
    if (blank) width = rows = 1;
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    image->storage.assign((offsetof(GLYPHBITS, aj) + rowBytes * static_cast<size_t>(rows) + 3) / 4 + 1, 0);
    GLYPHBITS* bits = image->bits();
    bits->ptlOrigin = POINTL{left, -top};
    bits->sizlBitmap = SIZEL{width, rows};
    if (blank) return;
    // FreeType's rows are `pitch` bytes apart (bottom-up when it is negative); ours are
    // byte-aligned top-down.
    const size_t stride = static_cast<size_t>(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch);
    for (LONG y = 0; y < rows; ++y) {
        const size_t from = bitmap.pitch >= 0 ? static_cast<size_t>(y) : static_cast<size_t>(rows - 1 - y);
        std::memcpy(bits->aj + static_cast<size_t>(y) * rowBytes, bitmap.buffer + from * stride,
                    std::min(rowBytes, stride));
    }
}

}  // namespace standin::engine::fonts
