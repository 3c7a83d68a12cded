// What the font files of the engine share inside the module: the live fonts with their
// FreeType faces and glyph images, and the live strings. Not exported.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/fonts_testing.h"

namespace standin::engine::fonts {

// Guards every font and string and FreeType; never held while a driver call runs.
std::mutex& FontLock();

// One glyph of a TrueType face as the font draws it: its metrics and its image.
struct GlyphImage {
    GLYPHDATA data{};
    GLYPHDEF def{};
    std::vector<uint32_t> storage;  // the GLYPHBITS, 32-bit aligned
    // The advance in 28.4 device units as a vector.
    LONG advanceX = 0;
    LONG advanceY = 0;
    GLYPHBITS* bits() { return reinterpret_cast<GLYPHBITS*>(storage.data()); }
};

struct FontObject {
    FONTOBJ pub{};
    FontKind kind = FontKind::TrueType;
    FontRequest request;
    XFORMOBJ* xform = nullptr;
    XFORML matrix{};
    std::vector<std::string> queries;
    // Device fonts: the driver's answers.
    std::vector<DRVFN> table;
    IFIMETRICS* driverIfi = nullptr;
    FD_GLYPHSET* glyphSet = nullptr;
    // TrueType faces.
    FT_Face face = nullptr;
    FT_Matrix ftMatrix{};  // em-sized outline to device, y up
    bool simulateBold = false;
    bool simulateItalic = false;
    std::vector<uint64_t> ifiBlock;  // IFIMETRICS with its names
    std::map<HGLYPH, std::unique_ptr<GlyphImage>> glyphs;
    GLYPHDATA handedOut{};  // what FONTOBJ_cGetGlyphs gave last
};

// The font behind a pointer; caller holds FontLock.
FontObject* FindFontLocked(const FONTOBJ* pfo);
// The image of a TrueType glyph, rendered on first use; null when FreeType fails.
// Caller holds FontLock.
GlyphImage* GlyphLocked(FontObject* font, HGLYPH hg);

struct StringObject {
    STROBJ pub{};
    std::u16string text;
    std::vector<GLYPHPOS> positions;
    ULONG batch = 0;
    size_t next = 0;
    FontObject* font = nullptr;
};

// The small numbers a font file and a face inside it are known by (1, 2, ...); caller
// holds FontLock.
ULONG FontFileIdLocked(const std::string& file);
ULONG FaceIdLocked(const std::string& file, int index);
// FreeType's one-bit bitmap, whose top-left pixel is `left` right of and `top` above the
// character origin, as the image's GLYPHBITS; a glyph without ink gets a white 1 x 1
// image.
void PackGlyphBits(const FT_Bitmap& bitmap, LONG left, LONG top, GlyphImage* image);

// The string behind a pointer; caller holds FontLock.
StringObject* FindStringLocked(const STROBJ* pstro);

}  // namespace standin::engine::fonts
