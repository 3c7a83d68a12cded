// Stretching blts: area scaling with an ordered 8 x 8 halftone to one bit, nearest-pixel
// copies for the other modes, and halftoning for a device surface, whose one-bit result
// goes back to the driver through its DrvCopyBits. Every result is a function of the
// inputs alone, so halftoned bytes can be compared exactly.
#include <algorithm>

#include "platform/engine/draw_internal.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/winddi.h"

namespace standin::engine::draw {

namespace {

// The ordered dither matrix: the order in which the 64 cells of an 8 x 8 tile turn
// white as the grey rises.
constexpr BYTE kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// A cell turns white when the grey exceeds its threshold, the cell's rank spread
// evenly over 0 to 255: grey 0 gives all black, 255 all white.
constexpr int Threshold(int rank) { return (2 * rank + 1) * 255 / 128; }

}  // namespace

bool HalftoneWhite(int grey, int64_t x, int64_t y) { return grey > Threshold(kBayer[y & 7][x & 7]); }

namespace {

// The source span [first, end) that target offset i of n covers in a source span of m.
void Box(int64_t i, int64_t n, int64_t start, int64_t m, int64_t* first, int64_t* end) {
    *first = start + i * m / n;
    *end = start + ((i + 1) * m + n - 1) / n;
}

// Which of the destination palette's first two entries is white; 1 without a palette.
ULONG WhiteIndex(XLATEOBJ* pxlo) {
    if (pxlo == nullptr) return 1;
    const ULONG saved = EngGetLastError();
    ULONG palette[2] = {0, 0xFFFFFF};
    const ULONG count = XLATEOBJ_cGetPalette(pxlo, XO_DESTPALETTE, 2, palette);
    EngSetLastError(saved);
    if (count < 2) return 1;
    return GreyOfColour(palette[1]) >= GreyOfColour(palette[0]) ? 1 : 0;
}

// The region of target pixels whose centre source pixel the mask selects, inside rect.
Rects MaskedRegion(const RECTL& rect, const StretchMap& map, const SourceMask& mask) {
    Rects rows;
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        LONG sy;
        if (!map.CentreRow(y, &sy)) continue;
        LONG x = rect.left;
        while (x < rect.right) {
            LONG sx;
            while (x < rect.right && !(map.CentreColumn(x, &sx) && mask.Selects(sx, sy))) ++x;
            const LONG start = x;
            while (x < rect.right && map.CentreColumn(x, &sx) && mask.Selects(sx, sy)) ++x;
            if (x > start) rows.push_back(RECTL{start, y, x, y + 1});
        }
    }
    return Normalise(rows);
}

// EngStretchBlt onto a device surface: the halftoned rectangle as a one-bit bitmap for
// the driver's DrvCopyBits.
BOOL StretchOntoDevice(SURFOBJ* psoDest, CLIPOBJ* pco, const StretchMap& map, const HalftoneInputs& inputs) {
    const RECTL cut = Intersect(map.target, SurfaceRect(psoDest));
    if (IsEmpty(cut)) return TRUE;
    // With a mask the driver gets the clip cut to the mask's ones, since DrvCopyBits
    // copies every pixel it is given.
    CLIPOBJ* clip = pco;
    Owned<CLIPOBJ> maskClip;
    if (inputs.mask.bitmap != nullptr) {
        Rects allowed;
        if (!ClipRegion(pco, cut, &allowed)) return FALSE;
        const Rects region = IntersectRegions(MaskedRegion(cut, map, inputs.mask), allowed);
        if (region.empty()) return TRUE;
        maskClip.reset(region.size() == 1 ? MakeRectClip(region[0]) : MakeComplexClip(region));
        if (maskClip == nullptr) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        clip = maskClip.get();
    }
    const SIZEL size{cut.right - cut.left, cut.bottom - cut.top};
    HSURF hsurf = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* bits = hsurf != nullptr ? EngLockSurface(hsurf) : nullptr;
    Bitmap bitmap;
    if (bits == nullptr || !BitmapOf(bits, &bitmap)) {
        if (bits != nullptr) EngUnlockSurface(bits);
        if (hsurf != nullptr) EngDeleteSurface(hsurf);
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The bitmap's pixel (0, 0) is the surface's (cut.left, cut.top): the map moves with
    // it and the dither keeps the surface's position.
    StretchMap shifted = map;
    shifted.target.left -= cut.left;
    shifted.target.right -= cut.left;
    shifted.target.top -= cut.top;
    shifted.target.bottom -= cut.top;
    HalftoneInputs moved = inputs;
    moved.offset = POINTL{cut.left, cut.top};
    moved.mask = SourceMask{};
    moved.white = 1;
    Halftone(bitmap, Rects{RECTL{0, 0, size.cx, size.cy}}, shifted, moved);
    const bool done = CopyToDevice(psoDest, bits, clip, cut);
    const ULONG error = EngGetLastError();
    EngUnlockSurface(bits);
    EngDeleteSurface(hsurf);
    EngSetLastError(error);
    return done ? TRUE : FALSE;
}

}  // namespace

// Source columns of a target column (mirrored when the target was given right to left).
bool StretchMap::Columns(LONG x, LONG* first, LONG* end) const {
    const int64_t n = int64_t{target.right} - target.left;
    int64_t i = int64_t{x} - target.left;
    if (mirrorX) i = n - 1 - i;
    int64_t a;
    int64_t b;
    Box(i, n, source.left, int64_t{source.right} - source.left, &a, &b);
    a = std::max<int64_t>(a, readable.left);
    b = std::min<int64_t>(b, readable.right);
    if (a >= b) return false;
    *first = static_cast<LONG>(a);
    *end = static_cast<LONG>(b);
    return true;
}

bool StretchMap::Rows(LONG y, LONG* first, LONG* end) const {
    const int64_t n = int64_t{target.bottom} - target.top;
    int64_t i = int64_t{y} - target.top;
    if (mirrorY) i = n - 1 - i;
    int64_t a;
    int64_t b;
    Box(i, n, source.top, int64_t{source.bottom} - source.top, &a, &b);
    a = std::max<int64_t>(a, readable.top);
    b = std::min<int64_t>(b, readable.bottom);
    if (a >= b) return false;
    *first = static_cast<LONG>(a);
    *end = static_cast<LONG>(b);
    return true;
}

bool StretchMap::CentreColumn(LONG x, LONG* column) const {
    const int64_t n = int64_t{target.right} - target.left;
    int64_t i = int64_t{x} - target.left;
    if (mirrorX) i = n - 1 - i;
    const int64_t c = source.left + (2 * i + 1) * (int64_t{source.right} - source.left) / (2 * n);
    if (c < readable.left || c >= readable.right) return false;
    *column = static_cast<LONG>(c);
    return true;
}

bool StretchMap::CentreRow(LONG y, LONG* row) const {
    const int64_t n = int64_t{target.bottom} - target.top;
    int64_t i = int64_t{y} - target.top;
    if (mirrorY) i = n - 1 - i;
    const int64_t c = source.top + (2 * i + 1) * (int64_t{source.bottom} - source.top) / (2 * n);
    if (c < readable.top || c >= readable.bottom) return false;
    *row = static_cast<LONG>(c);
    return true;
}

// Orders the target rectangle and notes what of the source may be read.
bool MakeStretchMap(const RECTL& target, const RECTL& source, const Bitmap& sourceBitmap, StretchMap* map) {
    if (source.left >= source.right || source.top >= source.bottom || target.left == target.right ||
        target.top == target.bottom) {
        return false;
    }
    map->mirrorX = target.left > target.right;
    map->mirrorY = target.top > target.bottom;
    map->target = RECTL{std::min(target.left, target.right), std::min(target.top, target.bottom),
                        std::max(target.left, target.right), std::max(target.top, target.bottom)};
    map->source = source;
    map->readable = Intersect(source, RECTL{0, 0, sourceBitmap.width, sourceBitmap.height});
    return true;
}

bool SourceMask::Selects(LONG sx, LONG sy) const {
    if (bitmap == nullptr) return true;
    const int64_t mx = sx + dx;
    const int64_t my = sy + dy;
    if (mx < 0 || my < 0 || mx >= bitmap->width || my >= bitmap->height) return false;
    return ReadPixel(*bitmap, static_cast<LONG>(mx), static_cast<LONG>(my)) != 0;
}

// Each target pixel: the mean grey of the source pixels it covers, against the dither
// cell at its position from the halftone origin.
void Halftone(const Bitmap& target, const Rects& region, const StretchMap& map, const HalftoneInputs& inputs) {
    std::vector<LONG> firsts;
    std::vector<LONG> ends;
    std::vector<char> readable;
    for (const RECTL& r : region) {
        const size_t width = static_cast<size_t>(r.right - r.left);
        firsts.assign(width, 0);
        ends.assign(width, 0);
        readable.assign(width, 0);
        for (size_t i = 0; i < width; ++i) {
            readable[i] = map.Columns(r.left + static_cast<LONG>(i), &firsts[i], &ends[i]) ? 1 : 0;
        }
        for (LONG y = r.top; y < r.bottom; ++y) {
            LONG rowFirst;
            LONG rowEnd;
            LONG centreRow = 0;
            if (!map.Rows(y, &rowFirst, &rowEnd)) continue;
            if (inputs.mask.bitmap != nullptr && !map.CentreRow(y, &centreRow)) continue;
            const int64_t dy = (int64_t{y} + inputs.offset.y - inputs.origin.y) & 7;
            for (size_t i = 0; i < width; ++i) {
                if (readable[i] == 0) continue;
                const LONG x = r.left + static_cast<LONG>(i);
                if (inputs.mask.bitmap != nullptr) {
                    LONG centreColumn;
                    if (!map.CentreColumn(x, &centreColumn) || !inputs.mask.Selects(centreColumn, centreRow)) continue;
                }
                uint64_t sum = 0;
                for (LONG sy = rowFirst; sy < rowEnd; ++sy) {
                    for (LONG sx = firsts[i]; sx < ends[i]; ++sx) {
                        sum += inputs.decoder->Grey(ReadPixel(*inputs.source, sx, sy));
                    }
                }
                const uint64_t count = uint64_t(rowEnd - rowFirst) * uint64_t(ends[i] - firsts[i]);
                int grey = static_cast<int>(sum / count);
                if (inputs.negative) grey = 255 - grey;
                const int64_t dx = (int64_t{x} + inputs.offset.x - inputs.origin.x) & 7;
                const bool white = HalftoneWhite(grey, dx, dy);
                WritePixel(target, x, y, white ? inputs.white : inputs.white ^ 1u);
            }
        }
    }
}

// Each target pixel: the source pixel under its centre, through the translation.
void StretchCopy(const Bitmap& target, const Rects& region, const StretchMap& map, const Bitmap& source,
                 const Translation& translation, const SourceMask& mask) {
    const ULONG valueMask = ValueMask(target.bits);
    for (const RECTL& r : region) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            LONG sy;
            if (!map.CentreRow(y, &sy)) continue;
            for (LONG x = r.left; x < r.right; ++x) {
                LONG sx;
                if (!map.CentreColumn(x, &sx) || !mask.Selects(sx, sy)) continue;
                WritePixel(target, x, y, translation.Apply(ReadPixel(source, sx, sy)) & valueMask);
            }
        }
    }
}

}  // namespace standin::engine::draw

using namespace standin::engine::draw;

// The stretching blt; HALFTONE onto a one-bit target (or any mode onto a device surface)
// dithers, everything else copies the nearest pixel.
BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
    Bitmap source;
    StretchMap map;
    if (psoDest == nullptr || prclDest == nullptr || prclSrc == nullptr || iMode < BLACKONWHITE ||
        iMode > HALFTONE || !BitmapOf(psoSrc, &source) || !MakeStretchMap(*prclDest, *prclSrc, source, &map)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Bitmap mask;
    SourceMask sourceMask;
    if (psoMask != nullptr) {
        if (!BitmapOf(psoMask, &mask) || mask.bits != 1) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The mask point is the mask pixel of the source rectangle's top-left pixel.
        const POINTL maskPoint = pptlMask != nullptr ? *pptlMask : POINTL{0, 0};
        sourceMask = SourceMask{&mask, int64_t{maskPoint.x} - prclSrc->left, int64_t{maskPoint.y} - prclSrc->top};
    }
    GreyDecoder decoder;
    HalftoneInputs inputs;
    inputs.source = &source;
    inputs.decoder = &decoder;
    inputs.mask = sourceMask;
    inputs.origin = pptlHTOrg != nullptr ? *pptlHTOrg : POINTL{0, 0};
    inputs.negative = pca != nullptr && (pca->caFlags & CA_NEGATIVE) != 0;

    if (IsDeviceSurface(psoDest)) {
        if (!decoder.Init(pxlo, source.format)) return FALSE;
        return StretchOntoDevice(psoDest, pco, map, inputs);
    }
    Bitmap target;
    if (!BitmapOf(psoDest, &target)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECTL area = Intersect(map.target, RECTL{0, 0, target.width, target.height});
    Rects region;
    if (!ClipRegion(pco, area, &region)) return FALSE;
    if (region.empty()) return TRUE;
    BitmapCopy sourceCopy;
    BitmapCopy maskCopy;
    if (Overlaps(source, target)) {
        if (!sourceCopy.Take(source)) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        inputs.source = &sourceCopy.bitmap();
    }
    if (inputs.mask.bitmap != nullptr && Overlaps(mask, target)) {
        if (!maskCopy.Take(mask)) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        inputs.mask.bitmap = &maskCopy.bitmap();
    }
    if (iMode == HALFTONE && target.bits == 1) {
        if (!decoder.Init(pxlo, source.format)) return FALSE;
        inputs.white = WhiteIndex(pxlo);
        Halftone(target, region, map, inputs);
        return TRUE;
    }
    Translation translation;
    if (!ReadTranslation(pxlo, source.bits, &translation)) return FALSE;
    StretchCopy(target, region, map, *inputs.source, translation, inputs.mask);
    return TRUE;
}
