// The engine's drawing on a device surface. The engine has no pixels of a device
// surface, so what it is asked to draw there goes back to the driver: a figure or a
// brush blt as rectangles through the driver's DrvPaint, a halftoned image as a one-bit
// bitmap through its DrvCopyBits. The driver is found through the entry table the job
// player bound to the surface's device, and only for calls the surface hooks.
//
// The rectangle rule: the figure is rasterised into a one-bit mask of its bounds; rows
// with equal runs are merged into bands; each band's runs are cut to the clip's region;
// every resulting rectangle goes, top to bottom and left to right, to one DrvPaint call
// with a rectangle clip of exactly that rectangle and the caller's brush, brush origin
// and mix.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/engine/draw_internal.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/winddi.h"

namespace {

using standin::engine::Owned;
using namespace standin::engine::draw;

using DrvPaintFn = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);
using DrvCopyBitsFn = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);

// Calls back into the driver may nest (a DrvCopyBits that halftones again), but a
// driver that keeps calling the engine back about the same drawing must not recurse
// without end.
constexpr int kMaxCallbackDepth = 8;
thread_local int tCallbackDepth = 0;

std::mutex gDriverLock;
std::map<HDEV, std::vector<DRVFN>> gDriverTables;

// The driver's entry for a hooked call on the surface; null with last error 87 (not a
// live surface) or 50 (not hooked, or no such entry).
PFN FindHookedEntry(const SURFOBJ* pso, ULONG index, FLONG hook) {
    standin::engine::SurfaceDescription description;
    if (pso == nullptr || !standin::engine::DescribeSurface(pso->hsurf, &description)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((description.hooks & hook) == 0) {
        EngSetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gDriverLock);
    auto it = gDriverTables.find(description.hdev);
    if (it != gDriverTables.end()) {
        for (const DRVFN& entry : it->second) {
            if (entry.iFunc == index && entry.pfn != nullptr) return entry.pfn;
        }
    }
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

// Counts one level of calls back into the driver for its lifetime.
class CallbackDepth {
public:
    CallbackDepth() { ++tCallbackDepth; }
    ~CallbackDepth() { --tCallbackDepth; }
    CallbackDepth(const CallbackDepth&) = delete;
    CallbackDepth& operator=(const CallbackDepth&) = delete;
    static bool Allowed() { return tCallbackDepth < kMaxCallbackDepth; }
};

// The rectangle of a bitmap's pixels seen from target coordinates offset by (dx, dy).
RECTL ShiftedBounds(const Bitmap& bitmap, int64_t dx, int64_t dy) {
    auto clamp = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return RECTL{clamp(-dx), clamp(-dy), clamp(bitmap.width - dx), clamp(bitmap.height - dy)};
}

}  // namespace

namespace standin::engine {

// Keeps a copy of the device's entry table.
void BindDeviceDriver(HDEV hdev, const DRVFN* table, ULONG count) {
    std::lock_guard<std::mutex> lock(gDriverLock);
    if (table == nullptr || count == 0) {
        gDriverTables.erase(hdev);
        return;
    }
    gDriverTables[hdev].assign(table, table + count);
}

}  // namespace standin::engine

namespace standin::engine::draw {

PFN FindDeviceEntry(HDEV hdev, ULONG index) {
    std::lock_guard<std::mutex> lock(gDriverLock);
    auto it = gDriverTables.find(hdev);
    if (it == gDriverTables.end()) return nullptr;
    for (const DRVFN& entry : it->second) {
        if (entry.iFunc == index && entry.pfn != nullptr) return entry.pfn;
    }
    return nullptr;
}

RECTL SurfaceRect(const SURFOBJ* pso) { return RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy}; }

// One DrvPaint per rectangle, each with a clip of exactly that rectangle.
bool PaintOnDevice(SURFOBJ* pso, const Rects& rects, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
    auto paint = reinterpret_cast<DrvPaintFn>(FindHookedEntry(pso, INDEX_DrvPaint, HOOK_PAINT));
    if (paint == nullptr) return false;
    if (!CallbackDepth::Allowed()) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    CallbackDepth depth;
    for (const RECTL& rect : rects) {
        Owned<CLIPOBJ> clip(MakeRectClip(rect));
        if (clip == nullptr) {
            EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        if (!paint(pso, clip.get(), pbo, pptlBrushOrg, mix)) return false;
    }
    return true;
}

// The one-bit bitmap to the driver's DrvCopyBits, black and white, from its (0, 0).
bool CopyToDevice(SURFOBJ* pso, SURFOBJ* bits, CLIPOBJ* pco, const RECTL& rect) {
    auto copy = reinterpret_cast<DrvCopyBitsFn>(FindHookedEntry(pso, INDEX_DrvCopyBits, HOOK_COPYBITS));
    if (copy == nullptr) return false;
    if (!CallbackDepth::Allowed()) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Owned<XLATEOBJ> translation(MakeTableTranslation({0x000000, 0xFFFFFF}));
    if (translation == nullptr) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    CallbackDepth depth;
    RECTL target = rect;
    POINTL origin{0, 0};
    return copy(pso, bits, pco, translation.get(), &target, &origin) != FALSE;
}

// A brush blt onto the device as painted rectangles.
bool BltOnDevice(SURFOBJ* pso, SURFOBJ* psoMask, CLIPOBJ* pco, const RECTL& rect, const POINTL* pptlMask,
                 BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    const BYTE foreground = static_cast<BYTE>(rop4 & 0xFF);
    const BYTE background = static_cast<BYTE>(rop4 >> 8);
    // The engine cannot read the pixels a source blt would have to combine.
    if (RopUsesSource(foreground) || RopUsesSource(background)) {
        EngSetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (pbo == nullptr && (RopUsesPattern(foreground) || RopUsesPattern(background))) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    RECTL area = Intersect(rect, SurfaceRect(pso));
    Rects allowed;
    if (!ClipRegion(pco, area, &allowed)) return false;
    auto mixOf = [](BYTE rop3) {
        const ULONG mix2 = MixOfRop(rop3);
        return static_cast<MIX>(mix2 | (mix2 << 8));
    };
    constexpr BYTE kLeave = 0xAA;
    if (foreground == background || psoMask == nullptr) {
        if (foreground == kLeave) return true;
        return PaintOnDevice(pso, allowed, pbo, pptlBrush, mixOf(foreground));
    }
    Bitmap mask;
    if (!BitmapOf(psoMask, &mask) || mask.bits != 1) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const POINTL maskPoint = pptlMask != nullptr ? *pptlMask : POINTL{0, 0};
    const int64_t dx = int64_t{maskPoint.x} - rect.left;
    const int64_t dy = int64_t{maskPoint.y} - rect.top;
    area = Intersect(area, ShiftedBounds(mask, dx, dy));
    if (IsEmpty(area)) return true;
    const Rects ones = IntersectRegions(RegionOfBits(mask, area, static_cast<LONG>(dx), static_cast<LONG>(dy), 1), allowed);
    const Rects zeros = IntersectRegions(RegionOfBits(mask, area, static_cast<LONG>(dx), static_cast<LONG>(dy), 0), allowed);
    if (foreground != kLeave && !PaintOnDevice(pso, ones, pbo, pptlBrush, mixOf(foreground))) return false;
    if (background != kLeave && !PaintOnDevice(pso, zeros, pbo, pptlBrush, mixOf(background))) return false;
    return true;
}

}  // namespace standin::engine::draw
