// Pixels of engine bitmaps, colour translations and brushes as the engine's drawing
// reads them. Every SURFOBJ and translation is outside input: a bitmap is used only
// when its fields describe rows that fit its bits, a translation only when the objects'
// store knows it.
#include <cstring>
#include <new>
#include <optional>

#include "platform/engine/draw_internal.h"
#include "platform/engine/objects_internal.h"
#include "platform/engine/winddi.h"

namespace standin::engine::draw {

namespace {

struct FormatEntry {
    ULONG format;
    ULONG bits;
};
constexpr FormatEntry kFormats[] = {
    {BMF_1BPP, 1}, {BMF_4BPP, 4}, {BMF_8BPP, 8}, {BMF_16BPP, 16}, {BMF_24BPP, 24}, {BMF_32BPP, 32},
};

// The largest bitmap the engine makes; a description beyond it is not believed.
constexpr int64_t kMaxBitmapBytes = 0x7FFFFFFF;

// Grey level of each 5-bit channel value.
BYTE Expand5(ULONG v) { return static_cast<BYTE>((v << 3) | (v >> 2)); }

// The grey of red, green and blue levels (rounded integer luma weights).
BYTE GreyOf(ULONG red, ULONG green, ULONG blue) {
    return static_cast<BYTE>((red * 77 + green * 151 + blue * 28 + 128) >> 8);
}

// True when the translation is an object of the store. The check must not leave its
// own last error behind, so the caller's is restored.
bool IsLiveTranslation(XLATEOBJ* pxlo) {
    const ULONG saved = EngGetLastError();
    EngSetLastError(ERROR_SUCCESS);
    const ULONG count = XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, 0, nullptr);
    const bool live = !(count == 0 && EngGetLastError() == ERROR_INVALID_PARAMETER);
    EngSetLastError(saved);
    return live;
}

// Non-negative remainder.
LONG Wrap(int64_t value, LONG size) {
    const int64_t r = value % size;
    return static_cast<LONG>(r < 0 ? r + size : r);
}

}  // namespace

// Bits per pixel of a format.
ULONG FormatBits(ULONG format) {
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format) return entry.bits;
    }
    return 0;
}

// Whether the SURFOBJ is a device surface (which has no pixels of the engine's).
bool IsDeviceSurface(const SURFOBJ* pso) { return pso != nullptr && pso->iType == STYPE_DEVICE; }

// The pixels of a bitmap surface whose fields agree with each other.
bool BitmapOf(const SURFOBJ* pso, Bitmap* bitmap) {
    if (pso == nullptr || pso->iType != STYPE_BITMAP || pso->pvScan0 == nullptr) return false;
    const ULONG bits = FormatBits(pso->iBitmapFormat);
    const LONG width = pso->sizlBitmap.cx;
    const LONG height = pso->sizlBitmap.cy;
    if (bits == 0 || width <= 0 || height <= 0) return false;
    const int64_t rowBytes = (int64_t{width} * bits + 7) / 8;
    const int64_t stride = pso->lDelta < 0 ? -int64_t{pso->lDelta} : int64_t{pso->lDelta};
    if (stride < rowBytes || stride * height > kMaxBitmapBytes) return false;
    // Where the surface names its bits, every row must lie inside them.
    if (pso->pvBits != nullptr && pso->cjBits != 0) {
        const auto* scan0 = static_cast<const BYTE*>(pso->pvScan0);
        const auto* first = scan0 + (pso->lDelta < 0 ? int64_t{pso->lDelta} * (height - 1) : 0);
        const auto* end = first + stride * (height - 1) + rowBytes;
        const auto* bitsStart = static_cast<const BYTE*>(pso->pvBits);
        if (first < bitsStart || end > bitsStart + pso->cjBits) return false;
    }
    bitmap->scan0 = static_cast<BYTE*>(pso->pvScan0);
    bitmap->delta = pso->lDelta;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->format = pso->iBitmapFormat;
    bitmap->bits = bits;
    return true;
}

bool OneBitScratch::Create(SIZEL size) {
    handle_ = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    surface_ = handle_ != nullptr ? EngLockSurface(handle_) : nullptr;
    if (surface_ == nullptr || !BitmapOf(surface_, &bitmap_)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

OneBitScratch::~OneBitScratch() {
    const ULONG error = EngGetLastError();
    if (surface_ != nullptr) EngUnlockSurface(surface_);
    if (handle_ != nullptr) EngDeleteSurface(handle_);
    EngSetLastError(error);
}

// The value of pixel (x, y), which lies inside the bitmap.
ULONG ReadPixel(const Bitmap& bitmap, LONG x, LONG y) {
    const BYTE* row = bitmap.scan0 + int64_t{y} * bitmap.delta;
    switch (bitmap.bits) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4:
            return (row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0xFu;
        case 8:
            return row[x];
        case 16: {
            const BYTE* p = row + int64_t{x} * 2;
            return ULONG{p[0]} | (ULONG{p[1]} << 8);
        }
        case 24: {
            const BYTE* p = row + int64_t{x} * 3;
            return ULONG{p[0]} | (ULONG{p[1]} << 8) | (ULONG{p[2]} << 16);
        }
        default: {
            ULONG value;
            std::memcpy(&value, row + int64_t{x} * 4, 4);
            return value;
        }
    }
}

// Stores the low bits of value into pixel (x, y), which lies inside the bitmap.
void WritePixel(const Bitmap& bitmap, LONG x, LONG y, ULONG value) {
    BYTE* row = bitmap.scan0 + int64_t{y} * bitmap.delta;
    switch (bitmap.bits) {
        case 1: {
            const BYTE bit = static_cast<BYTE>(0x80u >> (x & 7));
            row[x >> 3] = static_cast<BYTE>((value & 1u) != 0 ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
            return;
        }
        case 4: {
            const int shift = (x & 1) != 0 ? 0 : 4;
            BYTE& b = row[x >> 1];
            b = static_cast<BYTE>((b & ~(0xFu << shift)) | ((value & 0xFu) << shift));
            return;
        }
        case 8:
            row[x] = static_cast<BYTE>(value);
            return;
        case 16: {
            BYTE* p = row + int64_t{x} * 2;
            p[0] = static_cast<BYTE>(value);
            p[1] = static_cast<BYTE>(value >> 8);
            return;
        }
        case 24: {
            BYTE* p = row + int64_t{x} * 3;
            p[0] = static_cast<BYTE>(value);
            p[1] = static_cast<BYTE>(value >> 8);
            p[2] = static_cast<BYTE>(value >> 16);
            return;
        }
        default:
            std::memcpy(row + int64_t{x} * 4, &value, 4);
            return;
    }
}

// Whether the memory of the two bitmaps' rows meets.
bool Overlaps(const Bitmap& a, const Bitmap& b) {
    auto span = [](const Bitmap& m, const BYTE** first, const BYTE** end) {
        const int64_t rowBytes = (int64_t{m.width} * m.bits + 7) / 8;
        const int64_t last = int64_t{m.delta} * (m.height - 1);
        *first = m.scan0 + (last < 0 ? last : 0);
        *end = m.scan0 + (last > 0 ? last : 0) + rowBytes;
    };
    const BYTE* aFirst;
    const BYTE* aEnd;
    const BYTE* bFirst;
    const BYTE* bEnd;
    span(a, &aFirst, &aEnd);
    span(b, &bFirst, &bEnd);
    return aFirst < bEnd && bFirst < aEnd;
}

// Copies the rows into memory of its own, top-down.
bool BitmapCopy::Take(const Bitmap& from) {
    const size_t rowBytes = static_cast<size_t>((int64_t{from.width} * from.bits + 7) / 8);
    try {
        bytes_.assign(rowBytes * static_cast<size_t>(from.height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (LONG y = 0; y < from.height; ++y) {
        std::memcpy(bytes_.data() + rowBytes * static_cast<size_t>(y), from.scan0 + int64_t{y} * from.delta, rowBytes);
    }
    bitmap_ = from;
    bitmap_.scan0 = bytes_.data();
    bitmap_.delta = static_cast<LONG>(rowBytes);
    return true;
}

// Reads a translation's table once (at most the source format's indexes).
bool ReadTranslation(XLATEOBJ* pxlo, ULONG sourceBits, Translation* translation) {
    *translation = Translation{};
    if (pxlo == nullptr) return true;
    if (!IsLiveTranslation(pxlo)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if ((pxlo->flXlate & XO_TABLE) == 0) return true;
    ULONG count = pxlo->cEntries;
    if (sourceBits <= 16 && count > (1u << sourceBits)) count = 1u << sourceBits;
    if (count > 65536) count = 65536;
    translation->table = true;
    translation->entries.resize(count);
    for (ULONG i = 0; i < count; ++i) translation->entries[i] = XLATEOBJ_iXlate(pxlo, i);
    return true;
}

// The grey of a palette or table colour (red in the low byte).
BYTE GreyOfColour(ULONG colour) { return GreyOf(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// Prepares the grey of every value of an indexed source; deeper sources decode as read.
bool GreyDecoder::Init(XLATEOBJ* pxlo, ULONG sourceFormat) {
    bits_ = FormatBits(sourceFormat);
    lookup_.clear();
    if (pxlo != nullptr && !IsLiveTranslation(pxlo)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Deep pixels are colours of the device's kind (red in the low byte) unless the
    // translation says its source is blue first.
    blueLow_ = pxlo != nullptr && (pxlo->iSrcType & PAL_BGR) != 0;
    if (bits_ == 0 || bits_ > 8) return bits_ != 0;
    const ULONG count = 1u << bits_;
    std::vector<ULONG> colours;
    bool haveColours = false;
    bool blueLow = false;
    if (pxlo != nullptr) {
        const ULONG size = XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, 0, nullptr);
        if (size > 0) {
            colours.resize(size);
            colours.resize(XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, size, colours.data()));
            haveColours = true;
            blueLow = (pxlo->iSrcType & PAL_BGR) != 0;
        } else if ((pxlo->flXlate & XO_TABLE) != 0) {
            Translation table;
            ReadTranslation(pxlo, bits_, &table);
            colours = table.entries;
            haveColours = true;
            blueLow = (pxlo->iDstType & PAL_BGR) != 0;
        }
    }
    lookup_.resize(count);
    for (ULONG i = 0; i < count; ++i) {
        if (!haveColours) {
            lookup_[i] = static_cast<BYTE>(i * 255 / (count - 1));
            continue;
        }
        // Indexes past the palette are black.
        ULONG colour = i < colours.size() ? colours[i] : 0;
        if (blueLow) colour = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
        lookup_[i] = GreyOfColour(colour);
    }
    return true;
}

// The grey of one source value.
BYTE GreyDecoder::Grey(ULONG value) const {
    switch (bits_) {
        case 16:
            return GreyOf(Expand5((value >> 10) & 0x1F), Expand5((value >> 5) & 0x1F), Expand5(value & 0x1F));
        case 24:
        case 32:
            if (blueLow_) return GreyOf((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
            return GreyOfColour(value);
        default:
            return value < lookup_.size() ? lookup_[value] : 0;
    }
}

// The brush's value at target pixel (x, y).
ULONG Pattern::At(LONG x, LONG y) const {
    if (solid && !halftone) return color;
    ULONG value = color;
    if (!solid) {
        const LONG px = Wrap(int64_t{x} - origin.x, bitmap.width);
        const LONG py = Wrap(int64_t{y} - origin.y, bitmap.height);
        value = translation.Apply(ReadPixel(bitmap, px, py));
    }
    // Halftoned from the surface's origin, as EngStretchBlt without an origin; 1 is white.
    return halftone ? (HalftoneWhite(GreyOfColour(value), x, y) ? 1u : 0u) : value;
}

namespace {

// The driver's answer for a colour drawn onto the target: DCR_HALFTONE, DCR_SOLID with
// the index in *index, or nothing to do for a target that is no one-bit bitmap of a
// device (or whose driver has no DrvDitherColor).
using DrvDitherColorFn = ULONG (*)(DHPDEV, ULONG, ULONG, ULONG*);
std::optional<ULONG> DitherAnswer(const SURFOBJ* target, ULONG colour, ULONG* index) {
    Bitmap bitmap;
    if (target == nullptr || target->hdev == nullptr || !BitmapOf(target, &bitmap) || bitmap.bits != 1)
        return std::nullopt;
    auto dither = reinterpret_cast<DrvDitherColorFn>(FindDeviceEntry(target->hdev, INDEX_DrvDitherColor));
    if (dither == nullptr) return std::nullopt;
    // Room for the driver's own 8 x 8 dither, which the engine does not take.
    ULONG answer[64] = {};
    const ULONG result = dither(target->dhpdev, DM_MONOCHROME, colour & 0xFFFFFF, answer);
    *index = answer[0];
    return result;
}

}  // namespace

// A brush as a solid value or its pattern bitmap, halftoned where the driver asks it.
bool PatternOf(BRUSHOBJ* pbo, const POINTL* origin, Pattern* pattern, const SURFOBJ* target) {
    *pattern = Pattern{};
    if (pbo == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    ULONG index = 0;
    if (pbo->iSolidColor != 0xFFFFFFFF) {
        pattern->solid = true;
        pattern->color = pbo->iSolidColor;
        const std::optional<ULONG> answer = DitherAnswer(target, pbo->iSolidColor, &index);
        if (answer == DCR_HALFTONE) {
            pattern->halftone = true;
            for (LONG y = 0; y < 8; ++y) {
                for (LONG x = 0; x < 8; ++x) {
                    if (pattern->At(x, y) != 0) pattern->halftoneRows[y] |= static_cast<BYTE>(0x80u >> x);
                }
            }
        }
        if (answer == DCR_SOLID) pattern->color = index;
        return true;
    }
    SURFOBJ* surface = nullptr;
    XLATEOBJ* translation = nullptr;
    if (!objects::BrushPattern(pbo, &surface, &translation) || !BitmapOf(surface, &pattern->bitmap) ||
        !ReadTranslation(translation, pattern->bitmap.bits, &pattern->translation)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    pattern->solid = false;
    if (origin != nullptr) pattern->origin = *origin;
    // A pattern of colours (more than one bit a pixel) onto a one-bit device bitmap is
    // halftoned colour by colour.
    pattern->halftone = pattern->bitmap.bits > 1 && pattern->bitmap.width > 0 && pattern->bitmap.height > 0 &&
                        DitherAnswer(target, pattern->translation.Apply(ReadPixel(pattern->bitmap, 0, 0)), &index) ==
                            DCR_HALFTONE;
    return true;
}

}  // namespace standin::engine::draw
