// Brushes: solid colours, and pattern brushes that the driver realizes. The first
// BRUSHOBJ_pvGetRbrush of a pattern brush calls the driver's DrvRealizeBrush (through
// the builder's callback) with the pattern as a bitmap surface and its colour
// translation; the driver's BRUSHOBJ_pvAllocRbrush memory belongs to the brush, is
// cached in pvRbrush and is freed with the brush.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/engine/objects_internal.h"

namespace {

using standin::engine::BrushSpec;
using standin::engine::PatternSpec;
using standin::engine::RealizeBrushCallback;

// SURFOBJ values of a plain engine bitmap.
constexpr USHORT kBitmapSurfaceType = 0;  // STYPE_BITMAP
constexpr USHORT kTopDownRows = 0x0001;   // BMF_TOPDOWN
// Realization memory handed out fills with this, as the pool does without zeroing.
constexpr BYTE kUnzeroedFill = 0xCD;
// The largest realization the engine hands out, and the largest pattern it makes.
constexpr ULONG kMaxRealizationBytes = 16u << 20;
constexpr size_t kMaxPatternBytes = 64u << 20;

struct BrushObject {
    BRUSHOBJ pub{};
    bool pattern = false;
    SURFOBJ ownSurface{};
    std::unique_ptr<BYTE[]> bits;
    SURFOBJ* patternSurface = nullptr;
    SURFOBJ* target = nullptr;
    XLATEOBJ* translation = nullptr;
    ULONG hatch = HS_DDI_MAX;
    RealizeBrushCallback realize;
    bool failAllocation = false;
    bool realizing = false;
    long realizeCalls = 0;
    std::vector<std::unique_ptr<BYTE[]>> blocks;  // realization memory
};

std::unordered_map<const BRUSHOBJ*, std::unique_ptr<BrushObject>> gBrushes;

// The brush behind a pointer; caller holds the lock.
BrushObject* FindBrushLocked(const BRUSHOBJ* pbo) {
    if (pbo == nullptr) return nullptr;
    auto it = gBrushes.find(pbo);
    return it == gBrushes.end() ? nullptr : it->second.get();
}

// Bits per pixel of a bitmap format; 0 for an unknown one.
ULONG BitsPerPixel(ULONG format) {
    static constexpr ULONG kBits[] = {0, 1, 4, 8, 16, 24, 32};
    return format < sizeof(kBits) / sizeof(kBits[0]) ? kBits[format] : 0;
}

// Makes the brush's own bitmap surface of the pattern; false when the pattern has no
// valid size or format.
bool BuildPatternSurface(BrushObject& brush, const PatternSpec& pattern) {
    const ULONG bpp = BitsPerPixel(pattern.format);
    if (bpp == 0 || pattern.width <= 0 || pattern.height <= 0 || pattern.width > 65536 || pattern.height > 65536) {
        return false;
    }
    const size_t stride = ((static_cast<size_t>(pattern.width) * bpp + 31) / 32) * 4;
    const size_t size = stride * static_cast<size_t>(pattern.height);
    if (size > kMaxPatternBytes) return false;
    brush.bits.reset(new (std::nothrow) BYTE[size]);
    if (brush.bits == nullptr) return false;
    std::memset(brush.bits.get(), 0, size);
    if (!pattern.bits.empty()) {
        std::memcpy(brush.bits.get(), pattern.bits.data(), std::min(size, pattern.bits.size()));
    }
    SURFOBJ& so = brush.ownSurface;
    so.sizlBitmap = SIZEL{pattern.width, pattern.height};
    so.cjBits = static_cast<ULONG>(size);
    so.pvBits = brush.bits.get();
    const LONG delta = static_cast<LONG>(stride);
    so.pvScan0 = pattern.topDown ? brush.bits.get() : brush.bits.get() + size - stride;
    so.lDelta = pattern.topDown ? delta : -delta;
    so.iUniq = standin::engine::objects::NextUniq();
    so.iBitmapFormat = pattern.format;
    so.iType = kBitmapSurfaceType;
    so.fjBitmap = pattern.topDown ? kTopDownRows : 0;
    brush.patternSurface = &brush.ownSurface;
    return true;
}

// Frees the realization blocks from index `from` on.
void DropBlocksLocked(BrushObject& brush, size_t from) {
    if (brush.blocks.size() > from) brush.blocks.resize(from);
}

}  // namespace

// ---- the services --------------------------------------------------------------------------

// The driver's realization of a pattern brush, realized on first use.
QEL_ENG_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
    std::unique_lock<std::mutex> lock(standin::engine::objects::ObjectLock());
    BrushObject* brush = FindBrushLocked(pbo);
    if (brush == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (brush->pub.pvRbrush != nullptr) return brush->pub.pvRbrush;
    // A solid brush has nothing to realize; a realization cannot ask for itself.
    if (!brush->pattern || brush->realizing || !brush->realize) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    brush->realizing = true;
    ++brush->realizeCalls;
    const size_t firstBlock = brush->blocks.size();
    const RealizeBrushCallback realize = brush->realize;
    SURFOBJ* target = brush->target;
    SURFOBJ* pattern = brush->patternSurface;
    XLATEOBJ* translation = brush->translation;
    const ULONG hatch = brush->hatch;
    lock.unlock();
    const BOOL realized = realize(pbo, target, pattern, nullptr, translation, hatch);
    lock.lock();
    brush = FindBrushLocked(pbo);
    if (brush == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    brush->realizing = false;
    if (realized && brush->blocks.size() > firstBlock) {
        // The driver's last block is its realization; earlier ones stay the brush's.
        brush->pub.pvRbrush = brush->blocks.back().get();
        return brush->pub.pvRbrush;
    }
    DropBlocksLocked(*brush, firstBlock);
    if (realized) EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Realization memory of the brush, inside its DrvRealizeBrush only.
QEL_ENG_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
    std::lock_guard<std::mutex> lock(standin::engine::objects::ObjectLock());
    BrushObject* brush = FindBrushLocked(pbo);
    if (brush == nullptr || !brush->realizing || cj == 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (brush->failAllocation || cj > kMaxRealizationBytes) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[cj]);
    if (block == nullptr) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memset(block.get(), kUnzeroedFill, cj);
    brush->blocks.push_back(std::move(block));
    return brush->blocks.back().get();
}

// ---- the builders ---------------------------------------------------------------------------------

namespace standin::engine {

BRUSHOBJ* MakeBrush(const BrushSpec& desc) {
    auto brush = std::unique_ptr<BrushObject>(new (std::nothrow) BrushObject);
    if (brush == nullptr) return nullptr;
    brush->pattern = !desc.solid;
    brush->pub.iSolidColor = desc.solid ? desc.solidColor : 0xFFFFFFFF;
    brush->pub.pvRbrush = nullptr;
    if (brush->pattern) {
        if (desc.patternSurface != nullptr) {
            brush->patternSurface = desc.patternSurface;
        } else if (!BuildPatternSurface(*brush, desc.pattern)) {
            return nullptr;
        }
        brush->target = desc.target;
        brush->hatch = desc.pattern.hatch;
        brush->realize = desc.realize;
        brush->failAllocation = desc.failAllocation;
    }
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    if (brush->pattern) {
        TranslationSpec translation;
        if (!desc.pattern.colors.empty()) {
            translation.flXlate = XO_TABLE;
            translation.iSrcType = PAL_INDEXED;
            translation.iDstType = PAL_RGB;
            translation.table = desc.pattern.colors;
            translation.sourcePalette = desc.pattern.colors;
        }
        brush->translation = objects::NewTranslationLocked(translation, true);
        if (brush->translation == nullptr) return nullptr;
    }
    BRUSHOBJ* pub = &brush->pub;
    gBrushes.emplace(pub, std::move(brush));
    return pub;
}

BRUSHOBJ* MakeSolidBrush(ULONG color) {
    BrushSpec desc;
    desc.solid = true;
    desc.solidColor = color;
    return MakeBrush(desc);
}

BRUSHOBJ* MakePatternBrush(const PatternSpec& pattern, RealizeBrushCallback realize, SURFOBJ* target) {
    BrushSpec desc;
    desc.solid = false;
    desc.pattern = pattern;
    desc.realize = std::move(realize);
    desc.target = target;
    return MakeBrush(desc);
}

// The 8 x 8 hatch patterns, one byte per row (bit 7 is the left pixel), 1 for the hatch
// lines before the bits are inverted so that the lines are 0.
BRUSHOBJ* MakeHatchBrush(ULONG style, ULONG foreground, ULONG background, RealizeBrushCallback realize,
                         SURFOBJ* target) {
    static constexpr BYTE kHorizontal[8] = {0, 0, 0, 0, 0xFF, 0, 0, 0};
    static constexpr BYTE kVertical[8] = {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08};
    static constexpr BYTE kForward[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    static constexpr BYTE kBackward[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    PatternSpec pattern;
    pattern.width = 8;
    pattern.height = 8;
    pattern.format = BMF_1BPP;
    pattern.topDown = true;
    pattern.colors = {foreground, background};
    pattern.hatch = style;
    pattern.bits.assign(8 * 4, 0);
    for (int row = 0; row < 8; ++row) {
        BYTE lines = 0;
        if (style == HS_HORIZONTAL || style == HS_CROSS) lines |= kHorizontal[row];
        if (style == HS_VERTICAL || style == HS_CROSS) lines |= kVertical[row];
        if (style == HS_FDIAGONAL || style == HS_DIAGCROSS) lines |= kForward[row];
        if (style == HS_BDIAGONAL || style == HS_DIAGCROSS) lines |= kBackward[row];
        pattern.bits[static_cast<size_t>(row) * 4] = static_cast<BYTE>(~lines);
    }
    return MakePatternBrush(pattern, std::move(realize), target);
}

long RealizeCalls(BRUSHOBJ* pbo) {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    const BrushObject* brush = FindBrushLocked(pbo);
    return brush == nullptr ? 0 : brush->realizeCalls;
}

void DeleteBrush(BRUSHOBJ* pbo) {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    BrushObject* brush = FindBrushLocked(pbo);
    if (brush == nullptr) return;
    if (brush->translation != nullptr) objects::DeleteTranslationLocked(brush->translation);
    gBrushes.erase(pbo);
}

}  // namespace standin::engine

namespace standin::engine::objects {

// The pattern bitmap and colour translation of a live pattern brush, for the engine's
// own drawing with it.
bool BrushPattern(BRUSHOBJ* pbo, SURFOBJ** pattern, XLATEOBJ** translation) {
    if (pattern == nullptr || translation == nullptr) return false;
    std::lock_guard<std::mutex> lock(ObjectLock());
    const BrushObject* brush = FindBrushLocked(pbo);
    if (brush == nullptr || !brush->pattern) return false;
    *pattern = brush->patternSurface;
    *translation = brush->translation;
    return true;
}

void CountBrushesLocked(long* brushes, long* realizations) {
    *brushes = static_cast<long>(gBrushes.size());
    *realizations = 0;
    for (const auto& entry : gBrushes) *realizations += static_cast<long>(entry.second->blocks.size());
}

}  // namespace standin::engine::objects
