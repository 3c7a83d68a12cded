// Fonts and strings as the engine realises them for a text call: a device font through
// the driver's font queries (its metrics, its glyph set for the handles, its advance
// widths for the placement), a TrueType face from its file through FreeType, and the
// strings of glyph positions with their enumeration.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/engine/fonts_internal.h"
#include "platform/engine/objects_internal.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/player.h"

namespace standin::engine::fonts {

namespace {

using QueryFontFn = IFIMETRICS* (*)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
using QueryFontTreeFn = PVOID (*)(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*);
using QueryFontDataFn = LONG (*)(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG);
using QueryAdvanceWidthsFn = BOOL (*)(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG);

// The heaviest weight drawn without a bold simulation.
constexpr LONG kBoldWeight = 600;
// What every TrueType face can do: outlines at any transform, drawn one bit a pixel.
constexpr FLONG kTrueTypeInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_RIGHT_HANDED;

// Each font is filed under the address of the pub record inside the FontObject that the entry
// owns, so the FONTOBJ pointer a driver holds doubles as the key. The unique_ptr keeps that
// address fixed when the table grows.
std::unordered_map<const FONTOBJ*, std::unique_ptr<FontObject>> gFonts;
std::unordered_map<const STROBJ*, std::unique_ptr<StringObject>> gStrings;
FT_Library gLibrary = nullptr;

// Creates the one FreeType library on first need; the caller holds FontLock. A failed start leaves
// the pointer null, so the next font tries again.
FT_Library LibraryLocked() {
    if (gLibrary == nullptr && FT_Init_FreeType(&gLibrary) != 0) gLibrary = nullptr;
    return gLibrary;
}

// 16.16 fixed point as FreeType's matrices use it: 1.0 becomes 65536 and 0.5 becomes 32768.
FT_Fixed ToFixed(double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); }

// The notional-to-device matrix of a font of `units` per em.
XFORML FontMatrix(const FontRequest& request, double units, double averageUnits) {
    // Pixels per font unit: height 20 with 1000 units per em gives 0.02.
    const double k = static_cast<double>(request.height) / units;
    double s = 1.0;
    // A requested width stretches x alone until the average character has that width. With k 0.02,
    // width 15 and an average of 500 units, s is 15 / 10 = 1.5 and the x scale 0.03. Width 0 keeps
    // the face's own proportions.
    if (request.width > 0 && averageUnits > 0) s = static_cast<double>(request.width) / (averageUnits * k);
    const XFORML scale{static_cast<FLOATL>(s * k), 0, 0, static_cast<FLOATL>(k), 0, 0};
    return ComposeXform(scale, RotationXform(static_cast<double>(request.escapement) / 10.0));
}

// UTF-16 names after an IFIMETRICS, as the records hold them.
void BuildIfiBlock(FontObject* font, IFIMETRICS ifi, const std::u16string& face, const std::u16string& style) {
    // The order here must match the four dpwsz assignments below: family, style, face, unique.
    // Family and face hold the same name.
    const std::u16string names[4] = {face, style, face, face + u" " + style};
    size_t bytes = sizeof(IFIMETRICS);
    PTRDIFF offsets[4];
    for (int i = 0; i < 4; ++i) {
        offsets[i] = static_cast<PTRDIFF>(bytes);
        // Offsets count bytes from the start of the record, and the extra unit is the terminating
        // null. A five-letter face name takes 12 bytes, so the style name starts 12 bytes after
        // the family name.
        bytes += (names[i].size() + 1) * sizeof(char16_t);
    }
    ifi.dpwszFamilyName = offsets[0];
    ifi.dpwszStyleName = offsets[1];
    ifi.dpwszFaceName = offsets[2];
    ifi.dpwszUniqueName = offsets[3];
    // The size and the offsets go into the local record before it is copied into the block,
    // because the block is what callers get to read.
    ifi.cjThis = static_cast<ULONG>(bytes);
    // Rounds the byte count up to whole eight-byte units, so 218 bytes need 28 of them. Any
    // padding after the last name is zero.
    font->ifiBlock.assign((bytes + 7) / 8, 0);
    auto* base = reinterpret_cast<BYTE*>(font->ifiBlock.data());
    std::memcpy(base, &ifi, sizeof(ifi));
    for (int i = 0; i < 4; ++i) {
        std::memcpy(base + offsets[i], names[i].c_str(), (names[i].size() + 1) * sizeof(char16_t));
    }
}

// The IFIMETRICS of a TrueType face under its Windows name.
void DescribeFace(FontObject* font, const ResolvedFace& resolved) {
    FT_Face face = font->face;
    // A face may lack an OS/2 table; the fields that depend on it then fall back to FreeType's
    // general face metrics.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    IFIMETRICS ifi{};
    ifi.jWinCharSet = resolved.charSet;
    ifi.jWinPitchAndFamily = FT_IS_FIXED_WIDTH(face) ? 0x01 : 0x02;
    const bool bold = font->request.weight >= kBoldWeight;
    // The record knows two weights: a request of 650 is reported as 700, one of 500 as 400.
    ifi.usWinWeight = static_cast<USHORT>(bold ? 700 : 400);
    ifi.flInfo = kTrueTypeInfo;
    ifi.fsSelection = static_cast<USHORT>((bold ? FM_SEL_BOLD : 0) | (font->request.italic ? FM_SEL_ITALIC : 0));
    ifi.fwdUnitsPerEm = static_cast<FWORD>(face->units_per_EM);
    ifi.fwdWinAscender = static_cast<FWORD>(os2 != nullptr ? os2->usWinAscent : face->ascender);
    // FreeType's descender is negative below the baseline while the Windows value is a positive
    // distance, hence the sign change in the fallback.
    ifi.fwdWinDescender = static_cast<FWORD>(os2 != nullptr ? os2->usWinDescent : -face->descender);
    ifi.fwdMacAscender = static_cast<FWORD>(face->ascender);
    ifi.fwdMacDescender = static_cast<FWORD>(face->descender);
    ifi.fwdTypoAscender = static_cast<FWORD>(face->ascender);
    ifi.fwdTypoDescender = static_cast<FWORD>(face->descender);
    ifi.fwdAveCharWidth = static_cast<FWORD>(os2 != nullptr ? os2->xAvgCharWidth : face->max_advance_width / 2);
    ifi.fwdMaxCharInc = static_cast<FWORD>(face->max_advance_width);
    ifi.fwdUnderscoreSize = static_cast<FWORD>(face->underline_thickness);
    ifi.fwdUnderscorePosition = static_cast<FWORD>(face->underline_position);
    ifi.fwdStrikeoutSize = static_cast<FWORD>(os2 != nullptr ? os2->yStrikeoutSize : face->underline_thickness);
    ifi.fwdStrikeoutPosition = static_cast<FWORD>(os2 != nullptr ? os2->yStrikeoutPosition : face->ascender / 3);
    ifi.chFirstChar = 0x20;
    ifi.chLastChar = 0xFF;
    ifi.chDefaultChar = 0x20;
    ifi.chBreakChar = 0x20;
    ifi.wcFirstChar = 0x0020;
    ifi.wcLastChar = 0xFFFF;
    ifi.wcDefaultChar = 0x0020;
    ifi.wcBreakChar = 0x0020;
    ifi.ptlBaseline = {1, 0};
    ifi.ptlAspect = {1, 1};
    // An italic face's caret leans as its hhea table says; an upright one stands.
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    ifi.ptlCaret = {0, 1};
    // The slope is taken when its rise is positive; otherwise the upright caret (0, 1) set above
    // stays.
    if (hhea != nullptr && hhea->caret_Slope_Rise > 0) ifi.ptlCaret = {hhea->caret_Slope_Run, hhea->caret_Slope_Rise};
    // Font units have y pointing up, so the box's top is yMax and its bottom yMin.
    ifi.rclFontBox = {static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
                      static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
    std::memcpy(ifi.achVendId, "Unkn", 4);
    const char16_t* style = bold ? (font->request.italic ? u"Bold Italic" : u"Bold") : (font->request.italic ? u"Italic" : u"Regular");
    BuildIfiBlock(font, ifi, font->request.faceName, style);
}

// Opens the face of the font map, sized and transformed for the font.
bool RealiseTrueType(FontObject* font, std::string* why) {
    // The caller holds FontLock throughout, since the FreeType library and the file and face
    // identifiers are shared by the fonts. On failure the function only reports why; MakeFont
    // closes a face that was already opened.
    const FontRequest& request = font->request;
    const bool bold = request.weight >= kBoldWeight;
    const ResolvedFace resolved = ResolveFace(request.faceName, bold, request.italic);
    if (!resolved.found) {
        *why = resolved.why;
        return false;
    }
    FT_Library library = LibraryLocked();
    if (library == nullptr || FT_New_Face(library, resolved.file.c_str(), resolved.index, &font->face) != 0) {
        // MakeFont passes a non-null face to FT_Done_Face after a failure, so a face that did not
        // open must be null here.
        font->face = nullptr;
        *why = "FreeType cannot open " + resolved.file;
        return false;
    }
    // A width of 0 tells FreeType to use the height for both directions; a requested width is
    // applied later through ftMatrix.
    if (FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(request.height)) != 0) {
        *why = "FreeType cannot size the face";
        return false;
    }
    // Bold and italic are imitated only when the resolved file does not have the style itself.
    font->simulateBold = bold && !resolved.boldFile;
    font->simulateItalic = request.italic && !resolved.italicFile;
    // Must come before the matrix, which takes the average character width from the record this
    // call builds.
    DescribeFace(font, resolved);
    const auto* ifi = reinterpret_cast<const IFIMETRICS*>(font->ifiBlock.data());
    font->matrix = FontMatrix(request, font->face->units_per_EM, ifi->fwdAveCharWidth);
    // FreeType's outlines are already em-sized and have y pointing up.
    const double k = static_cast<double>(request.height) / font->face->units_per_EM;
    const XFORML& m = font->matrix;
    // Dividing by k removes the em scaling FreeType has already applied, and the off-diagonal
    // terms change sign because its y axis points up. An unrotated font of natural width gets
    // 65536 on the diagonal, and a width stretch of 1.5 makes the first term 98304.
    font->ftMatrix = FT_Matrix{ToFixed(m.eM11 / k), ToFixed(-m.eM21 / k), ToFixed(-m.eM12 / k), ToFixed(m.eM22 / k)};
    font->pub.flFontType = (request.brand ? FO_TYPE_RASTER : FO_TYPE_TRUETYPE) | (font->simulateBold ? FO_SIM_BOLD : 0) |
                           (font->simulateItalic ? FO_SIM_ITALIC : 0) |
                           (!request.faceName.empty() && request.faceName[0] == u'@' ? FO_VERT_FACE : 0);
    font->pub.iFile = FontFileIdLocked(resolved.file);
    font->pub.iTTUniq = FaceIdLocked(resolved.file, resolved.index);
    // The hypotenuse is the length of one font unit along the baseline, so the widest advance does
    // not depend on the rotation. At 0.02 pixels per unit, 1200 units give 24.
    font->pub.cxMax = static_cast<ULONG>(std::ceil(font->face->max_advance_width * std::hypot(m.eM11, m.eM12)));
    return true;
}

// Asks the driver for its font's metrics and glyph set; the lock is not held.
bool RealiseDevice(FontObject* font, std::string* why) {
    const FontRequest& request = font->request;
    auto queryFont = reinterpret_cast<QueryFontFn>(FindDriverFunction(font->table, INDEX_DrvQueryFont));
    auto queryTree = reinterpret_cast<QueryFontTreeFn>(FindDriverFunction(font->table, INDEX_DrvQueryFontTree));
    if (queryFont == nullptr || queryTree == nullptr) {
        *why = "the driver has no font queries";
        return false;
    }
    ULONG_PTR id = 0;
    // Logged before the call, so FontQueriesOf also shows a query that the driver refused.
    font->queries.push_back("DrvQueryFont");
    font->driverIfi = queryFont(request.dhpdev, 0, request.face, &id);
    // FontMatrix divides by the units per em, so a record with zero or fewer is refused along with
    // a missing one.
    if (font->driverIfi == nullptr || font->driverIfi->fwdUnitsPerEm <= 0) {
        *why = "the driver does not offer font " + std::to_string(request.face);
        return false;
    }
    font->queries.push_back("DrvQueryFontTree QFT_GLYPHSET");
    // The font keeps the driver's own glyph set and metrics by pointer, without copying them. They
    // must stay valid as long as the font is in use.
    font->glyphSet = static_cast<FD_GLYPHSET*>(queryTree(request.dhpdev, 0, request.face, QFT_GLYPHSET, &id));
    if (font->glyphSet == nullptr) {
        *why = "the driver has no glyph set for font " + std::to_string(request.face);
        return false;
    }
    const IFIMETRICS& ifi = *font->driverIfi;
    font->matrix = FontMatrix(request, ifi.fwdUnitsPerEm, ifi.fwdAveCharWidth);
    font->pub.flFontType = FO_TYPE_DEVICE;
    font->pub.iFace = request.face;
    const XFORML& m = font->matrix;
    font->pub.cxMax = static_cast<ULONG>(std::ceil(ifi.fwdMaxCharInc * std::hypot(m.eM11, m.eM12)));
    return true;
}

// The handle of a character in a glyph set; 0 when the set lacks it.
HGLYPH HandleInSet(const FD_GLYPHSET* set, WCHAR c) {
    for (ULONG r = 0; r < set->cRuns; ++r) {
        const WCRUN& run = set->awcrun[r];
        if (c >= run.wcLow && c - run.wcLow < run.cGlyphs) {
            // A run with a handle table is indexed from its first character: with wcLow 0x41,
            // character 0x43 takes entry 2. A run without a table uses the character code itself
            // as the handle.
            return run.phg != nullptr ? run.phg[c - run.wcLow] : static_cast<HGLYPH>(c);
        }
    }
    return 0;
}

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3. It does no
// division; callers pass the quotient.
LONG RoundDiv(double v) { return static_cast<LONG>(std::lround(v)); }

// Renders one glyph with FreeType, one bit a pixel.
std::unique_ptr<GlyphImage> RenderGlyph(FontObject* font, HGLYPH hg) {
    FT_Face face = font->face;
    // Embedded bitmaps are refused because the simulations and the font's matrix work on an
    // outline.
    if (FT_Load_Glyph(face, hg, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (font->simulateItalic) FT_GlyphSlot_Oblique(slot);
    if (font->simulateBold) FT_GlyphSlot_Embolden(slot);
    // Copied after the simulations, because emboldening also widens the advance. The copy is then
    // turned by the same matrix as the outline, so spacing follows the shape.
    FT_Vector advance = slot->advance;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Transform(&slot->outline, &font->ftMatrix);
    FT_Vector_Transform(&advance, &font->ftMatrix);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return nullptr;
    const FT_Bitmap& bitmap = slot->bitmap;

    auto image = std::make_unique<GlyphImage>();
    const LONG width = static_cast<LONG>(bitmap.width);
    const LONG rows = static_cast<LONG>(bitmap.rows);
    PackGlyphBits(bitmap, slot->bitmap_left, slot->bitmap_top, image.get());
    GLYPHBITS* bits = image->bits();
    // 26.6 with y up to 28.4 with y down.
    image->advanceX = RoundDiv(advance.x / 4.0);
    // FreeType counts 64 units to a pixel and the engine 16, so both components are divided by 4:
    // an advance of 10 pixels goes from 640 to 160.
    image->advanceY = RoundDiv(-advance.y / 4.0);
    image->def.pgb = bits;
    GLYPHDATA& gd = image->data;
    gd.gdf = &image->def;
    gd.hg = hg;
    // The scalar advance is the length of the vector: (96, -128) gives 160. AdvancesOf returns
    // this value for TrueType fonts.
    gd.fxD = RoundDiv(std::hypot(image->advanceX, image->advanceY));
    // Bitmap positions are whole pixels, so 28.4 values are 16 times as large. A left edge of 1
    // and a width of 7 give fxA 16 and fxAB 128.
    gd.fxA = slot->bitmap_left * 16;
    gd.fxAB = (slot->bitmap_left + width) * 16;
    gd.fxInkTop = slot->bitmap_top * 16;
    gd.fxInkBottom = (slot->bitmap_top - rows) * 16;
    // The ink rectangle has y pointing down, unlike fxInkTop and fxInkBottom. With bitmap_top 12
    // and 15 rows it runs from -12 to 3, while those two fields hold 192 and -48.
    gd.rclInk = RECTL{slot->bitmap_left, -slot->bitmap_top, slot->bitmap_left + width, rows - slot->bitmap_top};
    // The 28.4 advance fills the upper 32 bits and the fraction below stays zero. The shift is
    // done on an unsigned value so that a negative advance keeps its bit pattern.
    gd.ptqD.x = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(image->advanceX)) << 32);
    gd.ptqD.y = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(image->advanceY)) << 32);
    return image;
}

// Advances of device-font handles from the driver, as 28.4 vectors along the baseline.
bool DeviceAdvances(FontObject* font, const std::vector<HGLYPH>& handles, std::vector<POINTL>* out) {
    auto widths = reinterpret_cast<QueryAdvanceWidthsFn>(FindDriverFunction(font->table, INDEX_DrvQueryAdvanceWidths));
    if (widths == nullptr) return false;
    std::vector<USHORT> values(handles.size());
    // The driver's function takes a non-const handle array, so it gets a copy and the caller's
    // list cannot change.
    std::vector<HGLYPH> copy = handles;
    {
        // The lock covers the log entry alone. The driver runs without it, because a FONTOBJ
        // service called from inside the query takes the same non-recursive mutex and would
        // deadlock.
        std::lock_guard<std::mutex> lock(FontLock());
        font->queries.push_back("DrvQueryAdvanceWidths");
    }
    // An empty list skips the driver and succeeds with no advances.
    if (!copy.empty() && !widths(font->request.dhpdev, &font->pub, QAW_GETWIDTHS, copy.data(), values.data(),
                                 static_cast<ULONG>(copy.size()))) {
        return false;
    }
    const double bx = font->matrix.eM11;
    const double by = font->matrix.eM12;
    const double length = std::hypot(bx, by);
    out->clear();
    for (USHORT v : values) {
        // Spreads a width along the direction of the baseline: 160 on a baseline of direction
        // (0.6, 0.8) becomes (96, 128). A matrix with no baseline length gives zero vectors
        // instead of a division by zero.
        out->push_back(length == 0 ? POINTL{0, 0} : POINTL{RoundDiv(v * bx / length), RoundDiv(v * by / length)});
    }
    return true;
}

// Grows the bounds by a point given in 28.4 units.
void Include(RECTL* bounds, bool* any, double x16, double y16) {
    const auto left = static_cast<LONG>(std::floor(x16 / 16.0));
    const auto top = static_cast<LONG>(std::floor(y16 / 16.0));
    // Right and bottom are exclusive, so the pixel at the point is counted in. An x of 40, which
    // is 2.5 pixels, spans 2 to 4; an x of 32 spans 2 to 3.
    const LONG right = static_cast<LONG>(std::ceil(x16 / 16.0)) + 1;
    const LONG bottom = static_cast<LONG>(std::ceil(y16 / 16.0)) + 1;
    // The first point replaces the bounds; merging it with the initial zero rectangle would
    // wrongly draw in the origin.
    if (!*any) {
        *bounds = RECTL{left, top, right, bottom};
        *any = true;
        return;
    }
    bounds->left = std::min(bounds->left, left);
    bounds->top = std::min(bounds->top, top);
    bounds->right = std::max(bounds->right, right);
    bounds->bottom = std::max(bounds->bottom, bottom);
}

// The SO_ flags of a layout: the writing direction of the escapement and whether the
// font's own advances place the characters.
FLONG AccelOf(const FontRequest& request, bool defaultPlacement, bool zeroBearings) {
    FLONG fl = defaultPlacement ? SO_FLAG_DEFAULT_PLACEMENT : 0;
    if (zeroBearings) fl |= SO_ZERO_BEARINGS;
    // Brings tenths of a degree into 0 to 3599, negative angles included: -900 becomes 2700.
    // Angles other than the four quarter turns set no direction flag.
    const LONG turn = ((request.escapement % 3600) + 3600) % 3600;
    if (turn == 0) fl |= SO_HORIZONTAL;
    if (turn == 1800) fl |= SO_HORIZONTAL | SO_REVERSED;
    if (turn == 2700) fl |= SO_VERTICAL;
    if (turn == 900) fl |= SO_VERTICAL | SO_REVERSED;
    return fl;
}

}  // namespace

std::mutex& FontLock() {
    // Guards the font and string tables and the FreeType library. It is not recursive: functions
    // ending in Locked expect it held, and it must be released before the driver is called.
    static std::mutex lock;
    return lock;
}

FontObject* FindFontLocked(const FONTOBJ* pfo) {
    // The pointer is only compared with the keys and never followed, so null, foreign or deleted
    // fonts yield null.
    auto it = gFonts.find(pfo);
    return it == gFonts.end() ? nullptr : it->second.get();
}

StringObject* FindStringLocked(const STROBJ* pstro) {
    auto it = gStrings.find(pstro);
    return it == gStrings.end() ? nullptr : it->second.get();
}

GlyphImage* GlyphLocked(FontObject* font, HGLYPH hg) {
    if (font->kind != FontKind::TrueType || font->face == nullptr) return nullptr;
    auto it = font->glyphs.find(hg);
    if (it != font->glyphs.end()) return it->second.get();
    std::unique_ptr<GlyphImage> image = RenderGlyph(font, hg);
    if (image == nullptr) return nullptr;
    GlyphImage* result = image.get();
    // The image is cached until the font is deleted, and its address stays fixed, so strings and
    // drivers can point into it. A glyph that fails to render is not cached and is tried again at
    // the next request.
    font->glyphs.emplace(hg, std::move(image));
    return result;
}

}  // namespace standin::engine::fonts

namespace standin::engine {

using fonts::FontLock;
using fonts::FontObject;
using fonts::StringObject;

FONTOBJ* MakeFont(const FontRequest& request, std::string* why) {
    std::string reason;
    auto font = std::unique_ptr<FontObject>(new (std::nothrow) FontObject);
    if (font == nullptr) {
        if (why != nullptr) *why = "out of memory";
        return nullptr;
    }
    font->kind = request.kind;
    font->request = request;
    font->pub.iUniq = objects::NextUniq();
    font->pub.sizLogResPpi = request.resolution;
    // Zero or negative heights would give an empty or mirrored matrix, so they are refused before
    // any face is opened or driver called.
    if (request.height <= 0 || request.height > 0x7FFF) {
        if (why != nullptr) *why = "the height must be 1 to 32767 pixels";
        return nullptr;
    }
    // Both pointers are taken before the object moves into the table. Moving the unique_ptr leaves
    // the object where it is, so they stay good while the entry exists.
    FONTOBJ* pub = &font->pub;
    FontObject* raw = font.get();
    bool ok = false;
    if (request.kind == FontKind::TrueType) {
        std::lock_guard<std::mutex> lock(FontLock());
        ok = fonts::RealiseTrueType(raw, &reason);
        // A TrueType font enters the table only once it is complete, whereas a device font has to
        // be findable earlier, during its queries.
        if (ok) fonts::gFonts.emplace(pub, std::move(font));
    } else {
        if (request.table != nullptr) raw->table = *request.table;
        {
            // The driver's queries see the font while it realises it.
            std::lock_guard<std::mutex> lock(FontLock());
            fonts::gFonts.emplace(pub, std::move(font));
        }
        // Runs after the inner lock has been released, so the driver can use the FONTOBJ services
        // on the font it is being asked about.
        ok = fonts::RealiseDevice(raw, &reason);
        if (!ok) {
            std::lock_guard<std::mutex> lock(FontLock());
            fonts::gFonts.erase(pub);
        }
    }
    if (!ok) {
        if (why != nullptr) *why = reason;
        // The kind must be tested first: a failed device font was destroyed by the erase above,
        // and raw no longer points to anything. A failed TrueType font is still owned here.
        if (request.kind == FontKind::TrueType && raw->face != nullptr) FT_Done_Face(raw->face);
        return nullptr;
    }
    raw->xform = MakeTransform(raw->matrix);
    if (raw->xform == nullptr) {
        if (why != nullptr) *why = "out of memory";
        DeleteFont(pub);
        return nullptr;
    }
    return pub;
}

void DeleteFont(FONTOBJ* pfo) {
    // Declared outside the locked block so that the object outlives its table entry: the transform
    // is deleted after FontLock is released, and the memory goes last. Strings keep plain pointers
    // to the font and perhaps its glyph images, so delete them first.
    std::unique_ptr<FontObject> font;
    {
        std::lock_guard<std::mutex> lock(FontLock());
        auto it = fonts::gFonts.find(pfo);
        if (it == fonts::gFonts.end()) return;
        font = std::move(it->second);
        fonts::gFonts.erase(it);
        if (font->face != nullptr) FT_Done_Face(font->face);
    }
    if (font->xform != nullptr) DeleteTransform(font->xform);
}

std::vector<HGLYPH> GlyphHandlesOf(FONTOBJ* pfo, const std::u16string& text) {
    std::lock_guard<std::mutex> lock(FontLock());
    std::vector<HGLYPH> handles;
    FontObject* font = fonts::FindFontLocked(pfo);
    if (font == nullptr) return handles;
    // One handle per UTF-16 unit, so the result lines up with the text by index. A character the
    // font lacks gives 0 for either kind of font.
    for (char16_t c : text) {
        if (font->kind == FontKind::TrueType) {
            handles.push_back(FT_Get_Char_Index(font->face, c));
        } else {
            handles.push_back(fonts::HandleInSet(font->glyphSet, c));
        }
    }
    return handles;
}

std::vector<LONG> AdvancesOf(FONTOBJ* pfo, const std::vector<HGLYPH>& handles) {
    std::vector<LONG> result;
    FontObject* font = nullptr;
    {
        std::lock_guard<std::mutex> lock(FontLock());
        font = fonts::FindFontLocked(pfo);
        if (font == nullptr) return result;
        if (font->kind == FontKind::TrueType) {
            for (HGLYPH hg : handles) {
                fonts::GlyphImage* image = fonts::GlyphLocked(font, hg);
                // In 28.4 units; a glyph that cannot be rendered counts as 0, which keeps the
                // results in step with the handles.
                result.push_back(image != nullptr ? image->data.fxD : 0);
            }
            return result;
        }
    }
    std::vector<POINTL> vectors;
    // Called without the lock, as DeviceAdvances takes it itself. An unknown font and a driver
    // failure both return an empty list.
    if (!fonts::DeviceAdvances(font, handles, &vectors)) return result;
    for (const POINTL& v : vectors) result.push_back(fonts::RoundDiv(std::hypot(v.x, v.y)));
    return result;
}

std::vector<std::string> FontQueriesOf(FONTOBJ* pfo) {
    std::lock_guard<std::mutex> lock(FontLock());
    FontObject* font = fonts::FindFontLocked(pfo);
    return font != nullptr ? font->queries : std::vector<std::string>{};
}

STROBJ* MakeString(FONTOBJ* pfo, const StringRequest& request) {
    const std::vector<HGLYPH> handles = GlyphHandlesOf(pfo, request.text);
    FontObject* font = nullptr;
    {
        std::lock_guard<std::mutex> lock(FontLock());
        font = fonts::FindFontLocked(pfo);
    }
    if (font == nullptr) return nullptr;
    // The advance vector of each glyph in 28.4 units.
    std::vector<POINTL> advances;
    if (font->kind == FontKind::Device) {
        if (!fonts::DeviceAdvances(font, handles, &advances)) return nullptr;
    }
    auto string = std::unique_ptr<StringObject>(new (std::nothrow) StringObject);
    if (string == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(FontLock());
    // The lock was released while the driver was asked for advances, so the font may have been
    // deleted meanwhile. The lookup confirms that the pointer is still live before it is used.
    if (fonts::FindFontLocked(pfo) != font) return nullptr;
    string->text = request.text;
    string->batch = request.batch;
    string->font = font;
    const XFORML& m = font->matrix;
    const double baseLength = std::hypot(m.eM11, m.eM12);
    // The unit vector of the baseline, along which the caller's advances are laid; a matrix
    // without length falls back to horizontal.
    const double ux = baseLength == 0 ? 1 : m.eM11 / baseLength;
    const double uy = baseLength == 0 ? 0 : m.eM12 / baseLength;
    const IFIMETRICS* ifi = font->kind == FontKind::Device ? font->driverIfi
                                                          : reinterpret_cast<const IFIMETRICS*>(font->ifiBlock.data());
    // Up the glyph (notional -y) and down it, by the ascent and descent, in 28.4 units.
    const double ascent = ifi->fwdWinAscender * 16.0;
    const double descent = ifi->fwdWinDescender * 16.0;
    // One font unit upwards in device space. With eM22 at 0.02 and an ascender of 800, the ascent
    // is 12800 and moves y by -256, which is 16 pixels up.
    const double upX = -m.eM21, upY = -m.eM22;

    // The pen is kept in unrounded 28.4 units and only each glyph's position is rounded, so errors
    // do not add up. Advances of 168, or 10.5 pixels, place glyphs at 0, 11 and 21.
    double x = request.origin.x * 16.0;
    double y = request.origin.y * 16.0;
    RECTL bounds{};
    bool any = false;
    bool zeroBearings = font->kind == FontKind::Device;
    for (size_t i = 0; i < handles.size(); ++i) {
        GLYPHPOS pos{};
        pos.hg = handles[i];
        pos.ptl = POINTL{fonts::RoundDiv(x / 16.0), fonts::RoundDiv(y / 16.0)};
        double ax = 0, ay = 0;
        if (font->kind == FontKind::TrueType) {
            fonts::GlyphImage* image = fonts::GlyphLocked(font, handles[i]);
            if (image != nullptr) {
                if (request.attachBits) pos.pgdf = &image->def;
                ax = image->advanceX;
                ay = image->advanceY;
                const RECTL& ink = image->data.rclInk;
                // Glyphs without ink, such as a space, add nothing here; their cell still counts
                // below.
                if (ink.right > ink.left && ink.bottom > ink.top) {
                    fonts::Include(&bounds, &any, (pos.ptl.x + ink.left) * 16.0, (pos.ptl.y + ink.top) * 16.0);
                    // Include adds one to reach an exclusive edge, so it is given the last ink
                    // pixel. Ink from 1 to 8 at position 10 passes 11 and 17 and yields 11 to 18.
                    fonts::Include(&bounds, &any, (pos.ptl.x + ink.right - 1) * 16.0, (pos.ptl.y + ink.bottom - 1) * 16.0);
                }
            }
        } else {
            ax = advances[i].x;
            ay = advances[i].y;
        }
        // The caller's advances are whole pixels and replace the font's own; glyphs beyond the end
        // of that list keep the font's advance.
        if (i < request.advances.size()) {
            ax = request.advances[i] * 16.0 * ux;
            ay = request.advances[i] * 16.0 * uy;
        }
        // Adds the four corners of the character cell, at the ascent and the descent, at the pen
        // and at the next pen position. The background thus covers blanks and rotated text too.
        for (double side : {ascent, -descent}) {
            fonts::Include(&bounds, &any, x + upX * side, y + upY * side);
            fonts::Include(&bounds, &any, x + ax + upX * side, y + ay + upY * side);
        }
        string->positions.push_back(pos);
        x += ax;
        y += ay;
    }
    STROBJ& pub = string->pub;
    pub.cGlyphs = static_cast<ULONG>(handles.size());
    pub.flAccel = fonts::AccelOf(font->request, request.advances.empty(), zeroBearings);
    pub.ulCharInc = 0;
    if (font->kind == FontKind::Device && request.advances.empty() && (pub.flAccel & SO_HORIZONTAL) != 0 &&
        !advances.empty() && (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) != 0) {
        const bool equal = std::all_of(advances.begin(), advances.end(),
                                       [&](const POINTL& a) { return a.x == advances[0].x && a.y == 0; });
        // A fixed increment is reported only if the equal advances are whole pixels: 160 gives 10,
        // while 168 leaves a remainder and the field stays 0, so the positions must be used.
        if (equal && advances[0].x > 0 && advances[0].x % 16 == 0) pub.ulCharInc = static_cast<ULONG>(advances[0].x / 16);
    }
    pub.rclBkGround = bounds;
    // Taken after the last push_back, since growth would move the array. An unlisted string gets
    // null here, and the driver has to fetch its positions through STROBJ_bEnum.
    pub.pgp = request.listed ? string->positions.data() : nullptr;
    pub.pwszOrg = reinterpret_cast<LPWSTR>(string->text.data());
    STROBJ* result = &string->pub;
    fonts::gStrings.emplace(result, std::move(string));
    return result;
}

void DeleteString(STROBJ* pstro) {
    std::lock_guard<std::mutex> lock(FontLock());
    fonts::gStrings.erase(pstro);
}

FontObjectCounts LiveFontObjects() {
    std::lock_guard<std::mutex> lock(FontLock());
    return FontObjectCounts{static_cast<long>(fonts::gFonts.size()), static_cast<long>(fonts::gStrings.size())};
}

}  // namespace standin::engine

// ---- the services -------------------------------------------------------------------------------

using standin::engine::FontKind;
using standin::engine::fonts::FontLock;
using standin::engine::fonts::FontObject;

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
    std::lock_guard<std::mutex> lock(FontLock());
    FontObject* font = standin::engine::fonts::FindFontLocked(pfo);
    if (font == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The transform still belongs to the font and goes with it in DeleteFont. MakeFont sets it
    // after realisation, so it does not exist yet during the driver's own font queries.
    return font->xform;
}

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
    std::lock_guard<std::mutex> lock(FontLock());
    FontObject* font = standin::engine::fonts::FindFontLocked(pfo);
    if (font == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (font->kind == FontKind::Device) return font->driverIfi;
    // The TrueType record lives in the font's own block and the device one in the driver's memory,
    // so callers must not free either.
    return reinterpret_cast<IFIMETRICS*>(font->ifiBlock.data());
}

void FONTOBJ_vGetInfo(FONTOBJ* pfo, ULONG cjSize, FONTINFO* pfi) {
    if (pfi == nullptr) return;
    std::lock_guard<std::mutex> lock(FontLock());
    FontObject* font = standin::engine::fonts::FindFontLocked(pfo);
    if (font == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    FONTINFO info{};
    info.cjThis = sizeof(FONTINFO);
    if (font->kind == FontKind::Device) {
        info.flCaps = FO_DEVICE_FONT;
        info.cGlyphsSupported = font->glyphSet != nullptr ? font->glyphSet->cGlyphsSupported : 0;
    } else {
        info.flCaps = FO_OUTLINE_CAPABLE;
        info.cGlyphsSupported = static_cast<ULONG>(font->face->num_glyphs);
        // The largest one-bit image: the em box under the transform, a byte a row padded.
        const ULONG side = font->pub.cxMax + static_cast<ULONG>(font->request.height) + 2;
        // With cxMax 24 and height 20 the side is 46, a row takes 6 bytes and the image 276, plus
        // the header before the bits.
        info.cjMaxGlyph1 = static_cast<ULONG>(offsetof(GLYPHBITS, aj)) + side * ((side + 7) / 8);
    }
    // Copies no more than the caller's buffer holds; a short buffer gets the front of the record,
    // with cjThis still giving the full size.
    std::memcpy(pfi, &info, std::min<size_t>(cjSize, sizeof(info)));
}

ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
    if (phg == nullptr || ppvGlyph == nullptr || cGlyph == 0 || iMode != FO_GLYPHBITS) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    FontObject* font = nullptr;
    {
        std::lock_guard<std::mutex> lock(FontLock());
        font = standin::engine::fonts::FindFontLocked(pfo);
        if (font == nullptr) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (font->kind == FontKind::TrueType) {
            // Just the first handle is served, whatever cGlyph says, and the return value of 1
            // tells the caller so.
            standin::engine::fonts::GlyphImage* image = standin::engine::fonts::GlyphLocked(font, *phg);
            if (image == nullptr) return 0;
            *ppvGlyph = &image->data;
            return 1;
        }
    }
    // A device font's metrics come from the driver; the engine has no image of it.
    using QueryFontDataFn = LONG (*)(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG);
    auto data = reinterpret_cast<QueryFontDataFn>(
        standin::engine::FindDriverFunction(font->table, INDEX_DrvQueryFontData));
    if (data == nullptr) return 0;
    GLYPHDATA gd{};
    {
        std::lock_guard<std::mutex> lock(FontLock());
        font->queries.push_back("DrvQueryFontData QFD_GLYPHANDBITMAP");
    }
    // The driver is called without the lock, so it may use the FONTOBJ services on this font.
    if (data(font->request.dhpdev, pfo, QFD_GLYPHANDBITMAP, *phg, &gd, nullptr, 0) == FD_ERROR) return 0;
    gd.gdf = nullptr;
    std::lock_guard<std::mutex> lock(FontLock());
    // Each font has one such slot: the next call for the same device font overwrites the data a
    // caller received earlier.
    font->handedOut = gd;
    *ppvGlyph = &font->handedOut;
    return 1;
}

void STROBJ_vEnumStart(STROBJ* pstro) {
    std::lock_guard<std::mutex> lock(FontLock());
    standin::engine::fonts::StringObject* string = standin::engine::fonts::FindStringLocked(pstro);
    // An unknown string is ignored without an error, as the function has no result to report it
    // with.
    if (string != nullptr) string->next = 0;
}

BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
    // The outputs are cleared before any check, so a failed call or one past the end leaves a
    // count of zero and no positions.
    if (pc != nullptr) *pc = 0;
    if (ppgpos != nullptr) *ppgpos = nullptr;
    std::lock_guard<std::mutex> lock(FontLock());
    standin::engine::fonts::StringObject* string = standin::engine::fonts::FindStringLocked(pstro);
    if (string == nullptr || pc == nullptr || ppgpos == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const size_t total = string->positions.size();
    if (string->next >= total) return FALSE;
    const size_t count = string->batch == 0 ? total - string->next
                                            : std::min<size_t>(string->batch, total - string->next);
    *ppgpos = string->positions.data() + string->next;
    *pc = static_cast<ULONG>(count);
    string->next += count;
    // FALSE arrives together with the last batch, so the caller must draw what it received before
    // testing the result. Five glyphs in batches of two come as 2 with TRUE, 2 with TRUE and 1
    // with FALSE.
    return string->next < total ? TRUE : FALSE;
}
