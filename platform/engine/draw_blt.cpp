// Bit-block transfers on engine bitmaps: the ROP4 over source, pattern, destination and
// mask, computed bitwise on target pixel values, and the plain copy. The rectangle is
// cut to the target and so that every source and mask pixel read lies inside its
// bitmap; the clip's region then says which of the remaining pixels change.
#include <algorithm>
#include <cstdint>

#include "platform/engine/draw_internal.h"
#include "platform/engine/winddi.h"

namespace standin::engine::draw {

namespace {

// A ROP4 is a 16-bit value.
constexpr ROP4 kMaxRop4 = 0xFFFF;
constexpr BYTE kRopLeaveDestination = 0xAA;

// The ROP3 applied bitwise: bit i of the code is the result for pattern, source and
// destination bits (i >> 2, i >> 1, i) & 1.
ULONG ApplyRop3(BYTE rop, ULONG p, ULONG s, ULONG d) {
    ULONG result = 0;
    for (int i = 0; i < 8; ++i) {
        if (((rop >> i) & 1) == 0) continue;
        result |= ((i & 4) != 0 ? p : ~p) & ((i & 2) != 0 ? s : ~s) & ((i & 1) != 0 ? d : ~d);
    }
    return result;
}

// The rectangle of a bitmap's pixels seen from target coordinates offset by (dx, dy).
RECTL ShiftedBounds(const Bitmap& bitmap, int64_t dx, int64_t dy) {
    auto clamp = [](int64_t v) {
        return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return RECTL{clamp(-dx), clamp(-dy), clamp(bitmap.width - dx), clamp(bitmap.height - dy)};
}

// Up to 8 pixels [x, x + count) of row y of a one-bit bitmap, from the most significant
// bit; no byte beyond the ones holding those pixels is read.
BYTE GatherBits(const Bitmap& bitmap, LONG y, LONG x, int count) {
    const BYTE* row = bitmap.scan0 + int64_t{y} * bitmap.delta;
    const LONG index = x >> 3;
    const int shift = x & 7;
    uint32_t word = uint32_t{row[index]} << 8;
    if (shift + count > 8) word |= row[index + 1];
    const BYTE bits = static_cast<BYTE>((word << shift) >> 8);
    return static_cast<BYTE>(bits & static_cast<BYTE>(0xFF00u >> count));
}

// A one-bit target, eight pixels at a time: ROP3s are bitwise, so a byte of packed
// pixels goes through them at once.
void DrawRop4Packed(const Bitmap& target, const Rects& region, const BltInputs& inputs, BYTE foreground,
                    BYTE background, bool source, bool pattern, bool masked) {
    // A one-bit source's two values after the translation, as whole bytes.
    const bool monoSource = source && inputs.source->bits == 1;
    const BYTE zeroAs = monoSource && (inputs.translation->Apply(0) & 1u) != 0 ? 0xFF : 0x00;
    const BYTE oneAs = monoSource && (inputs.translation->Apply(1) & 1u) != 0 ? 0xFF : 0x00;
    // A halftoned solid colour repeats every eight pixels, so whole bytes of it are known.
    const bool solidHalftone = pattern && inputs.pattern->solid && inputs.pattern->halftone;
    const bool perPixel = pattern && !inputs.pattern->solid;
    const BYTE solid = pattern && !perPixel && !solidHalftone && (inputs.pattern->color & 1u) != 0 ? 0xFF : 0x00;
    for (const RECTL& r : region) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            BYTE* row = target.scan0 + int64_t{y} * target.delta;
            for (LONG x = r.left; x < r.right;) {
                // The pixels of this target byte inside the rectangle: [x, end).
                const LONG byteStart = x & ~7;
                const LONG end = std::min<LONG>(byteStart + 8, r.right);
                const int offset = x - byteStart;
                const int count = end - x;
                const BYTE edge = static_cast<BYTE>(static_cast<BYTE>(0xFF00u >> count) >> offset);
                BYTE s = 0;
                if (monoSource) {
                    const BYTE bits = static_cast<BYTE>(GatherBits(*inputs.source, y + inputs.sourceDy, x + inputs.sourceDx, count) >> offset);
                    s = static_cast<BYTE>((bits & oneAs) | (~bits & zeroAs));
                } else if (source) {
                    for (LONG px = x; px < end; ++px) {
                        const ULONG v = inputs.translation->Apply(ReadPixel(*inputs.source, px + inputs.sourceDx, y + inputs.sourceDy));
                        if ((v & 1u) != 0) s = static_cast<BYTE>(s | (0x80u >> (px - byteStart)));
                    }
                }
                BYTE p = solidHalftone ? inputs.pattern->halftoneRows[y & 7] : solid;
                if (perPixel) {
                    p = 0;
                    for (LONG px = x; px < end; ++px) {
                        if ((inputs.pattern->At(px, y) & 1u) != 0) p = static_cast<BYTE>(p | (0x80u >> (px - byteStart)));
                    }
                }
                const BYTE m = masked ? static_cast<BYTE>(GatherBits(*inputs.mask, y + inputs.maskDy, x + inputs.maskDx, count) >> offset)
                                      : 0xFF;
                BYTE& d = row[byteStart >> 3];
                const BYTE fore = foreground == kRopLeaveDestination ? d : static_cast<BYTE>(ApplyRop3(foreground, p, s, d));
                const BYTE back = background == kRopLeaveDestination ? d : static_cast<BYTE>(ApplyRop3(background, p, s, d));
                const BYTE result = static_cast<BYTE>((m & fore) | (~m & back));
                d = static_cast<BYTE>((d & ~edge) | (result & edge));
                x = end;
            }
        }
    }
}

}  // namespace

bool RopUsesSource(BYTE rop3) { return (((rop3 >> 2) ^ rop3) & 0x33) != 0; }
bool RopUsesPattern(BYTE rop3) { return (((rop3 >> 4) ^ rop3) & 0x0F) != 0; }

// A mix's R2 code (1 to 16) is one more than its truth table over pen and destination;
// the ROP3 repeats that table for both source values.
BYTE RopOfMix(ULONG mix2) {
    const ULONG table = (mix2 - 1) & 0xF;
    const ULONG low = table & 3;
    const ULONG high = (table >> 2) & 3;
    return static_cast<BYTE>((low | (low << 2)) | ((high | (high << 2)) << 4));
}

// The R2 code of a ROP3 that does not depend on the source.
ULONG MixOfRop(BYTE rop3) {
    const ULONG table = (rop3 & 1u) | (((rop3 >> 1) & 1u) << 1) | (((rop3 >> 4) & 1u) << 2) | (((rop3 >> 5) & 1u) << 3);
    return table + 1;
}

// Every pixel of the region under the foreground or background ROP3.
void DrawRop4(const Bitmap& target, const Rects& region, const BltInputs& inputs, ROP4 rop4) {
    const BYTE foreground = static_cast<BYTE>(rop4 & 0xFF);
    const BYTE background = static_cast<BYTE>((rop4 >> 8) & 0xFF);
    const bool source = inputs.source != nullptr && (RopUsesSource(foreground) || RopUsesSource(background));
    const bool pattern = inputs.pattern != nullptr && (RopUsesPattern(foreground) || RopUsesPattern(background));
    const bool masked = inputs.mask != nullptr && foreground != background;
    if (target.bits == 1) {
        DrawRop4Packed(target, region, inputs, foreground, background, source, pattern, masked);
        return;
    }
    const ULONG valueMask = ValueMask(target.bits);
    for (const RECTL& r : region) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            for (LONG x = r.left; x < r.right; ++x) {
                const bool fore = !masked || ReadPixel(*inputs.mask, x + inputs.maskDx, y + inputs.maskDy) != 0;
                const BYTE rop = fore ? foreground : background;
                if (rop == kRopLeaveDestination) continue;
                const ULONG s = source ? inputs.translation->Apply(
                                             ReadPixel(*inputs.source, x + inputs.sourceDx, y + inputs.sourceDy))
                                       : 0;
                const ULONG p = pattern ? inputs.pattern->At(x, y) : 0;
                const ULONG d = ReadPixel(target, x, y);
                WritePixel(target, x, y, ApplyRop3(rop, p, s, d) & valueMask);
            }
        }
    }
}

}  // namespace standin::engine::draw

using namespace standin::engine::draw;

// The general blt: source, pattern and destination combined under a ROP4, with a mask.
BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
               ROP4 rop4) {
    if (psoTrg == nullptr || prclTrg == nullptr || rop4 > kMaxRop4 || prclTrg->left > prclTrg->right ||
        prclTrg->top > prclTrg->bottom) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECTL rect = *prclTrg;
    const BYTE foreground = static_cast<BYTE>(rop4 & 0xFF);
    const BYTE background = static_cast<BYTE>(rop4 >> 8);
    if (foreground == kRopLeaveDestination && background == kRopLeaveDestination) return TRUE;
    if (IsDeviceSurface(psoTrg)) {
        return BltOnDevice(psoTrg, psoMask, pco, rect, pptlMask, pbo, pptlBrush, rop4) ? TRUE : FALSE;
    }
    Bitmap target;
    if (!BitmapOf(psoTrg, &target)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL area = Intersect(rect, RECTL{0, 0, target.width, target.height});

    BltInputs inputs;
    Bitmap source;
    Translation translation;
    int64_t sourceDx = 0;
    int64_t sourceDy = 0;
    if (RopUsesSource(foreground) || RopUsesSource(background)) {
        if (psoSrc == nullptr || pptlSrc == nullptr || !BitmapOf(psoSrc, &source)) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!ReadTranslation(pxlo, source.bits, &translation)) return FALSE;
        sourceDx = int64_t{pptlSrc->x} - rect.left;
        sourceDy = int64_t{pptlSrc->y} - rect.top;
        area = Intersect(area, ShiftedBounds(source, sourceDx, sourceDy));
        inputs.source = &source;
        inputs.translation = &translation;
    }
    Bitmap mask;
    int64_t maskDx = 0;
    int64_t maskDy = 0;
    if (foreground != background && psoMask != nullptr) {
        if (!BitmapOf(psoMask, &mask) || mask.bits != 1) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const POINTL maskPoint = pptlMask != nullptr ? *pptlMask : POINTL{0, 0};
        maskDx = int64_t{maskPoint.x} - rect.left;
        maskDy = int64_t{maskPoint.y} - rect.top;
        area = Intersect(area, ShiftedBounds(mask, maskDx, maskDy));
        inputs.mask = &mask;
    }
    Pattern pattern;
    if (RopUsesPattern(foreground) || RopUsesPattern(background)) {
        if (!PatternOf(pbo, pptlBrush, &pattern, psoTrg)) return FALSE;
        inputs.pattern = &pattern;
    }
    if (IsEmpty(area)) return TRUE;
    Rects region;
    if (!ClipRegion(pco, area, &region)) return FALSE;
    // Inside a non-empty area every offset is the distance of two in-range coordinates.
    inputs.sourceDx = static_cast<LONG>(sourceDx);
    inputs.sourceDy = static_cast<LONG>(sourceDy);
    inputs.maskDx = static_cast<LONG>(maskDx);
    inputs.maskDy = static_cast<LONG>(maskDy);
    // A source or mask that shares the target's memory is read from a copy taken before
    // any pixel changes.
    BitmapCopy sourceCopy;
    BitmapCopy maskCopy;
    if (inputs.source != nullptr && Overlaps(source, target)) {
        if (!sourceCopy.Take(source)) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        inputs.source = &sourceCopy.bitmap();
    }
    if (inputs.mask != nullptr && Overlaps(mask, target)) {
        if (!maskCopy.Take(mask)) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        inputs.mask = &maskCopy.bitmap();
    }
    DrawRop4(target, region, inputs, rop4);
    return TRUE;
}

// A source copy: the blt with SRCCOPY. Device surfaces have no pixels to read or write.
BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc) {
    if (IsDeviceSurface(psoDest) || IsDeviceSurface(psoSrc)) {
        EngSetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}
