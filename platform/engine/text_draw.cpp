// The engine's own text drawing: a string's glyph images gathered into one one-bit mask
// over the string, which a masked blt lays down in the foreground brush through the
// clip. Onto a device surface that hooks blts the mask and the opaque rectangle go to
// the driver's DrvBitBlt; onto one that does not, through the engine's blt, which
// hands the rectangles to the driver's DrvPaint.
#include <algorithm>
#include <cstring>

#include "platform/engine/draw_internal.h"
#include "platform/engine/fonts_internal.h"
#include "platform/engine/testing.h"

namespace {

using standin::engine::FontKind;
namespace fonts = standin::engine::fonts;
namespace draw = standin::engine::draw;

// Background of the masked blt: the destination stays as it is.
constexpr ROP4 kKeepDestination = 0xAA;

using DrvBitBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                             POINTL*, ROP4);

// The driver's DrvBitBlt when the target is a device surface that hooks blts; else null.
DrvBitBltFn HookedBitBlt(SURFOBJ* pso) {
    if (!draw::IsDeviceSurface(pso)) return nullptr;
    standin::engine::SurfaceDescription description;
    if (!standin::engine::DescribeSurface(pso->hsurf, &description) || (description.hooks & HOOK_BITBLT) == 0) {
        return nullptr;
    }
    return reinterpret_cast<DrvBitBltFn>(draw::FindDeviceEntry(description.hdev, INDEX_DrvBitBlt));
}

// A brush blt (with a mask or none) onto the target: the driver's where it takes blts.
BOOL BrushBlt(SURFOBJ* pso, SURFOBJ* mask, CLIPOBJ* pco, RECTL* where, POINTL* maskOrigin, BRUSHOBJ* brush,
              POINTL* brushOrigin, ROP4 rop4) {
    if (DrvBitBltFn blt = HookedBitBlt(pso)) {
        return blt(pso, nullptr, mask, pco, nullptr, where, nullptr, maskOrigin, brush, brushOrigin, rop4);
    }
    return EngBitBlt(pso, nullptr, mask, pco, nullptr, where, nullptr, maskOrigin, brush, brushOrigin, rop4);
}

// A glyph image and where its top-left pixel goes.
struct PlacedGlyph {
    const GLYPHBITS* bits;
    POINTL at;
};

// The string's images and their bounds; false when the string or its font is unknown
// or the font has no images (a device font).
bool PlaceGlyphs(STROBJ* pstro, FONTOBJ* pfo, std::vector<PlacedGlyph>* placed, RECTL* bounds) {
    std::lock_guard<std::mutex> lock(fonts::FontLock());
    fonts::StringObject* string = fonts::FindStringLocked(pstro);
    fonts::FontObject* font = fonts::FindFontLocked(pfo);
    if (string == nullptr || font == nullptr || string->font != font) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (font->kind != FontKind::TrueType) {
        EngSetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    bool any = false;
    for (const GLYPHPOS& pos : string->positions) {
        fonts::GlyphImage* image = fonts::GlyphLocked(font, pos.hg);
        if (image == nullptr) continue;
        const GLYPHBITS* bits = image->bits();
        if (bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0) continue;
        const POINTL at{pos.ptl.x + bits->ptlOrigin.x, pos.ptl.y + bits->ptlOrigin.y};
        const RECTL box{at.x, at.y, at.x + bits->sizlBitmap.cx, at.y + bits->sizlBitmap.cy};
        if (!any) {
            *bounds = box;
            any = true;
        } else {
            bounds->left = std::min(bounds->left, box.left);
            bounds->top = std::min(bounds->top, box.top);
            bounds->right = std::max(bounds->right, box.right);
            bounds->bottom = std::max(bounds->bottom, box.bottom);
        }
        placed->push_back(PlacedGlyph{bits, at});
    }
    if (!any) *bounds = RECTL{0, 0, 0, 0};
    return true;
}

// ORs each glyph's ink into the mask, whose top-left pixel is `origin`.
void GatherInk(const std::vector<PlacedGlyph>& placed, const POINTL& origin, SURFOBJ* mask) {
    auto* scan0 = static_cast<BYTE*>(mask->pvScan0);
    for (const PlacedGlyph& g : placed) {
        const LONG width = g.bits->sizlBitmap.cx;
        const LONG rowBytes = (width + 7) / 8;
        for (LONG y = 0; y < g.bits->sizlBitmap.cy; ++y) {
            const LONG my = g.at.y + y - origin.y;
            if (my < 0 || my >= mask->sizlBitmap.cy) continue;
            BYTE* row = scan0 + static_cast<ptrdiff_t>(my) * mask->lDelta;
            const BYTE* source = g.bits->aj + static_cast<ptrdiff_t>(y) * rowBytes;
            for (LONG x = 0; x < width; ++x) {
                if ((source[x >> 3] & (0x80 >> (x & 7))) == 0) continue;
                const LONG mx = g.at.x + x - origin.x;
                if (mx < 0 || mx >= mask->sizlBitmap.cx) continue;
                row[mx >> 3] = static_cast<BYTE>(row[mx >> 3] | (0x80 >> (mx & 7)));
            }
        }
    }
}

}  // namespace

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL*, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
    if (pso == nullptr || pstro == nullptr || pfo == nullptr || pboFore == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<PlacedGlyph> placed;
    RECTL bounds{};
    if (!PlaceGlyphs(pstro, pfo, &placed, &bounds)) return FALSE;
    POINTL brushOrigin = pptlOrg != nullptr ? *pptlOrg : POINTL{0, 0};

    if (prclOpaque != nullptr && pboOpaque != nullptr) {
        constexpr ROP4 kPatternCopy = 0xF0F0;
        RECTL opaque = *prclOpaque;
        if (!BrushBlt(pso, nullptr, pco, &opaque, nullptr, pboOpaque, &brushOrigin, kPatternCopy)) {
            return FALSE;
        }
    }
    const RECTL target = draw::Intersect(bounds, draw::SurfaceRect(pso));
    if (draw::IsEmpty(target)) return TRUE;

    // The mask covers the string's ink; its one bits take the foreground mix.
    const SIZEL size{target.right - target.left, target.bottom - target.top};
    HBITMAP handle = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    if (handle == nullptr) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    SURFOBJ* mask = EngLockSurface(handle);
    if (mask == nullptr) {
        EngDeleteSurface(handle);
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    GatherInk(placed, POINTL{target.left, target.top}, mask);
    const ROP4 rop4 = (kKeepDestination << 8) | draw::RopOfMix(mix & 0xFF);
    RECTL where = target;
    POINTL maskOrigin{0, 0};
    const BOOL ok = BrushBlt(pso, mask, pco, &where, &maskOrigin, pboFore, &brushOrigin, rop4);
    EngUnlockSurface(mask);
    EngDeleteSurface(handle);
    return ok;
}
