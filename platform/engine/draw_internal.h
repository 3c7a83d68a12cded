// What the engine's drawing files share inside the module: bitmaps as pixel arrays,
// colour translations read once, brushes as patterns, clip regions as rectangles, the
// ROP engine, the halftoner and the calls back into the driver (the path rasteriser
// keeps to draw_paths.cpp).
// Not exported.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/winddi.h"

namespace standin::engine::draw {

// ---- bitmaps and translations (draw_pixels.cpp) ---------------------------------------------
// The pixels of an engine bitmap as its SURFOBJ describes them.
struct Bitmap {
    BYTE* scan0 = nullptr;
    LONG delta = 0;
    LONG width = 0;
    LONG height = 0;
    ULONG format = 0;
    ULONG bits = 0;
};

// Bits per pixel of a format; 0 for a format without pixels.
ULONG FormatBits(ULONG format);
// The low `bits` bits.
inline ULONG ValueMask(ULONG bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }
// A bitmap surface with pixels whose fields agree with each other; false for anything
// else (a device surface, no bits, a stride that cannot hold a row).
bool BitmapOf(const SURFOBJ* pso, Bitmap* bitmap);
bool IsDeviceSurface(const SURFOBJ* pso);
ULONG ReadPixel(const Bitmap& bitmap, LONG x, LONG y);
void WritePixel(const Bitmap& bitmap, LONG x, LONG y, ULONG value);
// True when the two bitmaps' rows share memory.
bool Overlaps(const Bitmap& a, const Bitmap& b);

// A private copy of a bitmap's pixels, for a source that is also the target.
class BitmapCopy {
public:
    // False when memory fails.
    bool Take(const Bitmap& from);
    const Bitmap& bitmap() const { return bitmap_; }

private:
    std::vector<BYTE> bytes_;
    Bitmap bitmap_;
};

// A one-bit top-down bitmap of the engine's own, for drawing that is then
// handed to a device; released when it goes, keeping the thread's last error.
class OneBitScratch {
public:
    OneBitScratch() = default;
    OneBitScratch(const OneBitScratch&) = delete;
    OneBitScratch& operator=(const OneBitScratch&) = delete;
    ~OneBitScratch();
    // False, with ERROR_NOT_ENOUGH_MEMORY, when the bitmap cannot be made.
    bool Create(SIZEL size);
    SURFOBJ* surface() const { return surface_; }
    const Bitmap& bitmap() const { return bitmap_; }

private:
    HSURF handle_ = nullptr;
    SURFOBJ* surface_ = nullptr;
    Bitmap bitmap_;
};

// A colour translation read once: a table of target values, or values passed through.
struct Translation {
    bool table = false;
    std::vector<ULONG> entries;
    // An index past the table translates to 0.
    ULONG Apply(ULONG value) const {
        if (!table) return value;
        return value < entries.size() ? entries[value] : 0;
    }
};
// Null is trivial; false (last error 87) for an object that is no live translation.
bool ReadTranslation(XLATEOBJ* pxlo, ULONG sourceBits, Translation* translation);

// Source pixel values to grey levels (0 black to 255 white), for halftoning.
class GreyDecoder {
public:
    // False (last error 87) for a translation that is no live object.
    bool Init(XLATEOBJ* pxlo, ULONG sourceFormat);
    BYTE Grey(ULONG value) const;
    // The grey of every value of an indexed format (up to 8 bits); null for the others.
    const BYTE* Table() const { return lookup_.empty() ? nullptr : lookup_.data(); }

private:
    ULONG bits_ = 0;
    bool blueLow_ = false;      // 24 and 32 bits
    std::vector<BYTE> lookup_;  // formats up to 8 bits
};
// The grey of a colour with red in the low byte.
BYTE GreyOfColour(ULONG colour);

// A brush as the engine draws with it: a solid target value, or a pattern bitmap
// repeated from the brush origin. Halftoned, its colours (the solid one, or the
// pattern's through its translation) are dithered to one bit at each target pixel.
struct Pattern {
    bool solid = true;
    ULONG color = 0;
    Bitmap bitmap;
    Translation translation;
    POINTL origin{};
    bool halftone = false;
    BYTE halftoneRows[8] = {};  // a halftoned solid colour: pixels x & 7 of row y & 7, bit 7 first
    ULONG At(LONG x, LONG y) const;
};
// False with last error 87 for no brush or a pattern brush the engine does not know.
// With the target: colours are halftoned when it is a one-bit bitmap of a device whose
// DrvDitherColor answers DCR_HALFTONE for the brush's colour (a solid one answered
// DCR_SOLID draws with the index the driver gives).
bool PatternOf(BRUSHOBJ* pbo, const POINTL* origin, Pattern* pattern, const SURFOBJ* target = nullptr);
// Whether a grey (0 black to 255 white) is white at (x, y) from the halftone origin:
// the ordered 8 x 8 dither of EngStretchBlt.
bool HalftoneWhite(int grey, int64_t x, int64_t y);

// ---- regions (draw_region.cpp) ----------------------------------------------------------------
using Rects = std::vector<RECTL>;

RECTL Intersect(const RECTL& a, const RECTL& b);
bool IsEmpty(const RECTL& r);
// Disjoint rectangles covering the union of the given ones, in bands from top to
// bottom, left to right inside a band.
Rects Normalise(const Rects& rects);
// The parts of a normalised region inside the rectangles of another, top to bottom and
// left to right.
Rects IntersectRegions(const Rects& region, const Rects& other);
// The region a clip object allows inside the limit, normalised; false (last error 87)
// for a clip that is not a valid object of a known complexity.
bool ClipRegion(CLIPOBJ* pco, const RECTL& limit, Rects* region);
// The pixels of a one-bit bitmap equal to `value` inside `rect`, shifted by (dx, dy),
// as a normalised region. `rect` lies inside the bitmap.
Rects RegionOfBits(const Bitmap& mask, const RECTL& rect, LONG dx, LONG dy, ULONG value);

// ---- the ROP engine (draw_blt.cpp) -------------------------------------------------------------
// Whether a ROP3 depends on the source, or on the pattern.
bool RopUsesSource(BYTE rop3);
bool RopUsesPattern(BYTE rop3);
// The ROP3 of a foreground mix (R2_ code 1 to 16), and the mix of a ROP3 without source.
BYTE RopOfMix(ULONG mix2);
ULONG MixOfRop(BYTE rop3);

// What a blt combines at each target pixel (x, y): the source pixel (x + sourceDx,
// y + sourceDy) translated, the mask pixel (x + maskDx, y + maskDy), the pattern.
struct BltInputs {
    const Bitmap* source = nullptr;
    LONG sourceDx = 0;
    LONG sourceDy = 0;
    const Translation* translation = nullptr;
    const Bitmap* mask = nullptr;
    LONG maskDx = 0;
    LONG maskDy = 0;
    const Pattern* pattern = nullptr;
};
// Applies the ROP4 to every pixel of the region, which lies inside the target and
// wherever the inputs are read, inside them too.
void DrawRop4(const Bitmap& target, const Rects& region, const BltInputs& inputs, ROP4 rop4);

// ---- stretching (draw_stretch.cpp) -------------------------------------------------------------
// How target pixels map to source pixels: the ordered target rectangle, the source
// rectangle, mirroring, and the part of the source that may be read.
struct StretchMap {
    RECTL target{};
    RECTL source{};
    RECTL readable{};
    bool mirrorX = false;
    bool mirrorY = false;
    // The source pixels that target column x (row y) averages, cut to the readable
    // part: its box, and for a shrinking half a box on either side; false when its box
    // holds nothing readable.
    bool Columns(LONG x, LONG* first, LONG* end) const;
    bool Rows(LONG y, LONG* first, LONG* end) const;
    // The source pixel under the centre of target column x (row y); false when it
    // cannot be read.
    bool CentreColumn(LONG x, LONG* column) const;
    bool CentreRow(LONG y, LONG* row) const;
};
// Orders the target rectangle (noting mirroring); false for an empty one or an empty or
// badly ordered source rectangle.
bool MakeStretchMap(const RECTL& target, const RECTL& source, const Bitmap& sourceBitmap,
                    StretchMap* map);
// The source mask of EngStretchBlt: source pixel (sx, sy) is drawn when the mask's
// pixel (sx + dx, sy + dy) is 1; a pixel outside the mask is not drawn.
struct SourceMask {
    const Bitmap* bitmap = nullptr;
    int64_t dx = 0;
    int64_t dy = 0;
    bool Selects(LONG sx, LONG sy) const;
};
// One-bit halftone of the source into the target's pixels of the region. `offset` is
// added to target coordinates for the dither position (a bitmap standing for part of a
// device surface).
struct HalftoneInputs {
    const Bitmap* source = nullptr;
    const GreyDecoder* decoder = nullptr;
    SourceMask mask;
    POINTL origin{};
    POINTL offset{};
    ULONG white = 1;
    bool negative = false;
};
void Halftone(const Bitmap& target, const Rects& region, const StretchMap& map, const HalftoneInputs& inputs);
// The nearest source pixel of each target pixel of the region, translated.
void StretchCopy(const Bitmap& target, const Rects& region, const StretchMap& map, const Bitmap& source,
                 const Translation& translation, const SourceMask& mask);

// ---- the device surface (draw_fallback.cpp) ----------------------------------------------------
// Paints each rectangle through the driver's DrvPaint; false with the last error set
// when the surface has no such hook or a call fails.
bool PaintOnDevice(SURFOBJ* pso, const Rects& rects, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
// Hands a one-bit bitmap covering `rect` of the device surface to the driver's
// DrvCopyBits with the clip; false with the last error set when that cannot be done.
// The entry of the driver bound to a device, hooked or not; null when there is none.
PFN FindDeviceEntry(HDEV hdev, ULONG index);
bool CopyToDevice(SURFOBJ* pso, SURFOBJ* bits, CLIPOBJ* pco, const RECTL& rect);
// EngBitBlt onto a device surface: a ROP4 without source as DrvPaint calls (the
// mask's one bits with the foreground ROP3, then its zero bits with the background).
bool BltOnDevice(SURFOBJ* pso, SURFOBJ* psoMask, CLIPOBJ* pco, const RECTL& rect, const POINTL* pptlMask,
                 BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
// The size of a surface as a rectangle from (0, 0).
RECTL SurfaceRect(const SURFOBJ* pso);

}  // namespace standin::engine::draw
