// EngPlgBlt: the source rectangle mapped onto a parallelogram, each target pixel taking
// the source pixel its centre maps back to; halftoned to one bit, and onto a device
// surface handed to the driver's DrvCopyBits.
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/engine/draw_internal.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/winddi_clip_lines.h"

namespace standin::engine::draw {
namespace {

// The inverse of the parallelogram's map: a target pixel to the source pixel under its
// centre, inside the readable part of the source rectangle.
struct PlgMap {
    double ax = 0, ay = 0;  // upper-left corner, 28.4
    double ux = 0, uy = 0;  // along the source's rows (upper right - upper left)
    double vx = 0, vy = 0;  // along its columns (lower left - upper left)
    // Cross product of the two edge vectors, and the divisor for both u and v in SourceOf. A
    // mirrored parallelogram makes it negative, but the numerators change sign with it, so points
    // inside still give 0 to 1. MakePlgMap refuses zero.
    double det = 0;
    RECTL source{};
    // The part of source that lies in the bitmap. The scale still comes from the whole of source,
    // so a rectangle reaching past the bitmap is not squeezed; target pixels that map to the part
    // outside stay undrawn.
    RECTL readable{};
    RECTL bounds{};  // target pixels the parallelogram can touch

    // Solves centre = corner + u * (ux, uy) + v * (vx, vy) for u and v, then scales them to the
    // source rectangle. With the corner at 0, edges (160, 0) and (0, 160) and a source 5 wide from
    // 0, x = 3 gives px = 56, u = 56 * 160 / 25600 = 0.35 and column floor(1.75) = 1.
    bool SourceOf(LONG x, LONG y, LONG* sx, LONG* sy) const {
        const double px = static_cast<double>(x) * 16 + 8 - ax, py = static_cast<double>(y) * 16 + 8 - ay;
        const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
        // Half-open on both axes: u = 1 would name column source.right, one past the last.
        if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) return false;
        const auto column = static_cast<int64_t>(std::floor(u * (source.right - source.left))) + source.left;
        const auto row = static_cast<int64_t>(std::floor(v * (source.bottom - source.top))) + source.top;
        if (column < readable.left || column >= readable.right || row < readable.top || row >= readable.bottom) {
            return false;
        }
        *sx = static_cast<LONG>(column);
        *sy = static_cast<LONG>(row);
        return true;
    }
};

// False for a degenerate parallelogram (nothing to draw).
bool MakePlgMap(const POINTFIX* points, const RECTL& source, const Bitmap& bitmap, PlgMap* map) {
    // The points come as upper left, upper right, lower left. Differences are taken as doubles
    // because two distant LONG coordinates could overflow an integer subtraction.
    map->ax = points[0].x;
    map->ay = points[0].y;
    map->ux = static_cast<double>(points[1].x) - points[0].x;
    map->uy = static_cast<double>(points[1].y) - points[0].y;
    map->vx = static_cast<double>(points[2].x) - points[0].x;
    map->vy = static_cast<double>(points[2].y) - points[0].y;
    map->det = map->ux * map->vy - map->uy * map->vx;
    map->source = source;
    map->readable = Intersect(source, RECTL{0, 0, bitmap.width, bitmap.height});
    // A zero determinant means the three corners lie on one line, and SourceOf would divide by it.
    if (map->det == 0 || IsEmpty(map->readable)) return false;
    // The fourth corner is not passed in; it is the first plus both edges. Any corner can be the
    // extreme one, since the shape may be rotated or mirrored.
    const double xs[4] = {map->ax, map->ax + map->ux, map->ax + map->vx, map->ax + map->ux + map->vx};
    const double ys[4] = {map->ay, map->ay + map->uy, map->ay + map->vy, map->ay + map->uy + map->vy};
    double left = xs[0], right = xs[0], top = ys[0], bottom = ys[0];
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, xs[i]);
        right = std::max(right, xs[i]);
        top = std::min(top, ys[i]);
        bottom = std::max(bottom, ys[i]);
    }
    // Keeps the result within LONG, as converting an out-of-range double is undefined.
    constexpr double kFar = static_cast<double>(1L << 30);
    auto pixel = [&](double fix, bool up) {
        const double p = up ? std::ceil(fix / 16) : std::floor(fix / 16);
        return static_cast<LONG>(std::max(-kFar, std::min(kFar, p)));
    };
    // Rounded outwards from 28.4: edges at 24 and 40 (1.5 and 2.5 pixels) give 1 to 3. The bounds
    // may hold pixels that are not drawn; SourceOf decides for each.
    map->bounds = RECTL{pixel(left, false), pixel(top, false), pixel(right, true), pixel(bottom, true)};
    return true;
}

// What a target pixel receives.
struct PlgInputs {
    const Bitmap* source = nullptr;
    const Bitmap* mask = nullptr;
    POINTL maskPoint{};
    // Chooses which of the next two is used: the decoder when true, the translation when false.
    bool halftone = false;
    const GreyDecoder* decoder = nullptr;
    const Translation* translation = nullptr;
    bool negative = false;
    POINTL origin{};
};

// The mask selects a source pixel: mask pixel (maskPoint + source offset) is 1.
bool Selected(const PlgMap& map, const PlgInputs& in, LONG sx, LONG sy) {
    if (in.mask == nullptr) return true;
    // The offset is counted in source pixels from the rectangle's corner, not in target pixels:
    // with source.left 10, sx 12 and maskPoint.x 3, mask column 5 is read.
    const int64_t mx = int64_t{in.maskPoint.x} + (sx - map.source.left);
    const int64_t my = int64_t{in.maskPoint.y} + (sy - map.source.top);
    // Source pixels beyond the mask's edge count as unselected; the mask does not repeat.
    if (mx < 0 || my < 0 || mx >= in.mask->width || my >= in.mask->height) return false;
    return ReadPixel(*in.mask, static_cast<LONG>(mx), static_cast<LONG>(my)) != 0;
}

// The value for target pixel (x, y) of the surface; false when the pixel is not drawn.
bool PixelValue(const PlgMap& map, const PlgInputs& in, LONG x, LONG y, ULONG* value) {
    LONG sx, sy;
    if (!map.SourceOf(x, y, &sx, &sy) || !Selected(map, in, sx, sy)) return false;
    const ULONG pixel = ReadPixel(*in.source, sx, sy);
    if (!in.halftone) {
        *value = in.translation->Apply(pixel);
        return true;
    }
    int grey = in.decoder->Grey(pixel);
    // Inverted before the halftone comparison, so grey 200 is halftoned as 55. Values that go
    // through the translation are not inverted.
    if (in.negative) grey = 255 - grey;
    *value = HalftoneWhite(grey, int64_t{x} - in.origin.x, int64_t{y} - in.origin.y) ? 1 : 0;
    return true;
}

// Onto a device surface: the bounds cut to the surface as a one-bit bitmap, and a clip
// of the pixels drawn, to DrvCopyBits.
BOOL PlgOntoDevice(SURFOBJ* pso, CLIPOBJ* pco, const PlgMap& map, const PlgInputs& in) {
    const RECTL cut = Intersect(map.bounds, SurfaceRect(pso));
    if (IsEmpty(cut)) return TRUE;
    Rects allowed;
    if (!ClipRegion(pco, cut, &allowed)) return FALSE;
    const SIZEL size{cut.right - cut.left, cut.bottom - cut.top};
    OneBitScratch scratch;
    if (!scratch.Create(size)) return FALSE;
    const Bitmap& bitmap = scratch.bitmap();
    Rects drawn;
    for (LONG y = cut.top; y < cut.bottom; ++y) {
        LONG runStart = -1;
        // Runs one step past the last column so that a run reaching the edge is closed: with
        // cut.right 10 and pixels 7 to 9 drawn, x = 10 emits 7 to 10. The x < cut.right test keeps
        // that step from writing outside the scratch bitmap.
        for (LONG x = cut.left; x <= cut.right; ++x) {
            ULONG value = 0;
            const bool inside = x < cut.right && PixelValue(map, in, x, y, &value);
            if (inside) {
                WritePixel(bitmap, x - cut.left, y - cut.top, value);
                if (runStart < 0) runStart = x;
            } else if (runStart >= 0) {
                drawn.push_back(RECTL{runStart, y, x, y + 1});
                runStart = -1;
            }
        }
    }
    // Skipped pixels have no meaningful value in the scratch bitmap, so the clip must leave them
    // out. Normalise also joins equal runs of neighbouring rows and gives IntersectRegions the
    // order its search relies on.
    const Rects region = IntersectRegions(Normalise(drawn), allowed);
    bool done = true;
    ULONG error = 0;
    if (!region.empty()) {
        Owned<CLIPOBJ> clip(region.size() == 1 ? MakeRectClip(region[0]) : MakeComplexClip(region));
        if (clip == nullptr) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            done = false;
        } else {
            done = CopyToDevice(pso, scratch.surface(), clip.get(), cut);
            if (!done) error = EngGetLastError();
        }
    }
    // Set again only after clip has gone out of scope; the scratch bitmap's destructor preserves
    // it.
    if (!done) EngSetLastError(error);
    return done ? TRUE : FALSE;
}

}  // namespace
}  // namespace standin::engine::draw

using namespace standin::engine::draw;

BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
    Bitmap source;
    if (psoTrg == nullptr || pptfx == nullptr || prcl == nullptr || iMode < BLACKONWHITE || iMode > HALFTONE ||
        !BitmapOf(psoSrc, &source) || prcl->left >= prcl->right || prcl->top >= prcl->bottom) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Bitmap mask;
    PlgInputs in;
    in.source = &source;
    if (psoMsk != nullptr) {
        if (!BitmapOf(psoMsk, &mask) || mask.bits != 1) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        in.mask = &mask;
        in.maskPoint = pptl != nullptr ? *pptl : POINTL{0, 0};
    }
    in.negative = pca != nullptr && (pca->caFlags & CA_NEGATIVE) != 0;
    in.origin = pptlBrushOrg != nullptr ? *pptlBrushOrg : POINTL{0, 0};
    PlgMap map;
    // A degenerate shape counts as success, and returns before the target's pixels, the clip or
    // the translation are looked at.
    if (!MakePlgMap(pptfx, *prcl, source, &map)) return TRUE;

    GreyDecoder decoder;
    Translation translation;
    in.decoder = &decoder;
    in.translation = &translation;
    if (IsDeviceSurface(psoTrg)) {
        // A device surface is halftoned whatever iMode says, because the scratch bitmap handed
        // over has one bit a pixel.
        in.halftone = true;
        if (!decoder.Init(pxlo, source.format)) return FALSE;
        return PlgOntoDevice(psoTrg, pco, map, in);
    }
    Bitmap target;
    if (!BitmapOf(psoTrg, &target)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    in.halftone = iMode == HALFTONE && target.bits == 1;
    if (in.halftone ? !decoder.Init(pxlo, source.format) : !ReadTranslation(pxlo, source.bits, &translation)) {
        return FALSE;
    }
    Rects region;
    // Limiting the region to the target keeps WritePixel inside its rows.
    if (!ClipRegion(pco, Intersect(map.bounds, RECTL{0, 0, target.width, target.height}), &region)) return FALSE;
    // Declared out here because in keeps pointers to their bitmaps until the loop ends.
    BitmapCopy sourceCopy, maskCopy;
    // Without a copy, pixels written early in the loop could be read back later as source. The
    // copy keeps width, height and format, so map and the decoder or translation still fit it.
    if (Overlaps(source, target)) {
        if (!sourceCopy.Take(source)) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        in.source = &sourceCopy.bitmap();
    }
    if (in.mask != nullptr && Overlaps(mask, target)) {
        if (!maskCopy.Take(mask)) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        in.mask = &maskCopy.bitmap();
    }
    for (const RECTL& r : region) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            for (LONG x = r.left; x < r.right; ++x) {
                ULONG value = 0;
                if (PixelValue(map, in, x, y, &value)) WritePixel(target, x, y, value);
            }
        }
    }
    return TRUE;
}
