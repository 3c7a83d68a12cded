// The strip format of glyph bitmaps, and the reduction, doubling and turn before it.
#include "render/glyph_strips.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "render/pdev.h"

namespace {

// Bytes of the head: the zero word, the padded width and the height.
constexpr uint64_t kStripHead = 8;

// Most significant byte first, written byte by byte, so the result depends on neither the host's
// byte order nor the alignment of the target.
void StoreU32(BYTE* at, uint32_t v) {
    at[0] = static_cast<BYTE>(v >> 24);
    at[1] = static_cast<BYTE>(v >> 16);
    at[2] = static_cast<BYTE>(v >> 8);
    at[3] = static_cast<BYTE>(v);
}

void StoreU16(BYTE* at, uint32_t v) {
    at[0] = static_cast<BYTE>(v >> 8);
    at[1] = static_cast<BYTE>(v);
}

// The 16 dots of strip s in row y; bytes past the row's end are white.
uint16_t StripWord(const GlyphBitmap& bitmap, uint64_t rowBytes, uint64_t s, uint64_t y) {
    const BYTE* row = bitmap.pjBits + y * rowBytes;
    // A strip takes two bytes of the row. With cx = 20 a row has 3 bytes, so strip 1 takes byte 2
    // as its high half and 0 as its low half.
    const uint64_t first = 2 * s;
    const uint16_t high = first < rowBytes ? row[first] : 0;
    const uint16_t low = first + 1 < rowBytes ? row[first + 1] : 0;
    return static_cast<uint16_t>(high << 8 | low);
}

bool Ink(const GlyphBitmap& bitmap, uint64_t rowBytes, uint64_t x, uint64_t y) {
    // Dot 10 is in byte 1, shifted down by 5. Nothing is checked here, so x and y must lie inside
    // the bitmap.
    return (bitmap.pjBits[y * rowBytes + x / 8] >> (7 - x % 8) & 1) != 0;
}

void SetInk(BYTE* bits, uint64_t rowBytes, uint64_t x, uint64_t y) {
    bits[y * rowBytes + x / 8] = static_cast<BYTE>(bits[y * rowBytes + x / 8] | (0x80 >> (x % 8)));
}

// A new bitmap of cx x cy, zeroed, in the record's memory.
bool MakeGlyph(const PrinterPdev* pdev, uint64_t cx, uint64_t cy, OwnedGlyph* out) {
    // Both sides must fit the 32-bit fields of GlyphBitmap. This also keeps the byte count of the
    // next step within 64 bits, and Allocate then refuses what is still too large.
    if (cx == 0 || cy == 0 || cx > UINT32_MAX || cy > UINT32_MAX) return false;
    out->storage = GlyphBuffer(pdev);
    if (!out->storage.Allocate(GlyphRowBytes(cx) * cy)) return false;
    out->bitmap = GlyphBitmap{out->storage.Get(), static_cast<uint32_t>(cx), static_cast<uint32_t>(cy)};
    return true;
}

// Each bit of a byte spread to two bits, as the high and the low byte of the result.
constexpr uint16_t SpreadByte(uint8_t b) {
    uint16_t r = 0;
    for (int i = 0; i < 8; ++i) {
        // Source bit i becomes bits 2i and 2i + 1: 0xA0 (bits 7 and 5) gives 0xCC00.
        if ((b >> i & 1) != 0) r = static_cast<uint16_t>(r | (3u << (2 * i)));
    }
    return r;
}

struct SpreadTable {
    uint16_t v[256];
    constexpr SpreadTable() : v() {
        for (int b = 0; b < 256; ++b) v[b] = SpreadByte(static_cast<uint8_t>(b));
    }
};
constexpr SpreadTable kSpread;

}  // namespace

GlyphBuffer::~GlyphBuffer() { FreeRecordMem(pdev_, data_); }

// The source is left with null, so its destructor cannot release the block a second time.
GlyphBuffer::GlyphBuffer(GlyphBuffer&& other) noexcept
    : pdev_(other.pdev_), data_(std::exchange(other.data_, nullptr)) {}

GlyphBuffer& GlyphBuffer::operator=(GlyphBuffer&& other) noexcept {
    // Without this test a self-move would release the block and then keep its stale pointer.
    if (this != &other) {
        FreeRecordMem(pdev_, data_);
        pdev_ = other.pdev_;
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

bool GlyphBuffer::Allocate(uint64_t bytes) {
    // The old block goes first, so every failure below leaves the buffer empty and no earlier
    // contents carry over.
    FreeRecordMem(pdev_, data_);
    data_ = nullptr;
    if (bytes == 0 || bytes > ULONG_MAX) return false;
    data_ = static_cast<BYTE*>(AllocRecordMem(pdev_, bytes, true));
    return data_ != nullptr;
}

uint64_t GlyphStripsBound(const GlyphBitmap& bitmap) {
    // For 20 x 3 dots: 2 strips, one mask word each, so 8 + 8 + 2 * (4 + 8) = 40 bytes. Repeated
    // rows make the real length smaller.
    const uint64_t strips = GlyphStripCount(bitmap.cx);
    // Per strip: the mask, every row's word and one padding word.
    return kStripHead + strips * 4 + strips * (GlyphMaskWords(bitmap.cy) * 4 + (uint64_t{bitmap.cy} + 1) * 2);
}

uint64_t WriteGlyphStrips(const GlyphBitmap& bitmap, BYTE* out) {
    const uint64_t rowBytes = GlyphRowBytes(bitmap.cx);
    const uint64_t strips = GlyphStripCount(bitmap.cx);
    const uint64_t maskWords = GlyphMaskWords(bitmap.cy);
    StoreU32(out, 0);
    StoreU16(out + 4, static_cast<uint32_t>(strips * 16));
    StoreU16(out + 6, bitmap.cy);
    // The strip data starts behind the position table. Head, table entries, masks and padded words
    // all take multiples of 4 bytes, so the division by 4 below loses nothing.
    uint64_t at = kStripHead + strips * 4;
    for (uint64_t s = 0; s < strips; ++s) {
        StoreU32(out + kStripHead + 4 * s, static_cast<uint32_t>(at / 4));
        BYTE* masks = out + at;
        std::memset(masks, 0, maskWords * 4);
        uint64_t words = at + maskWords * 4;
        uint64_t stored = 0;
        uint16_t above = 0;
        for (uint64_t y = 0; y < bitmap.cy; ++y) {
            const uint16_t word = StripWord(bitmap, rowBytes, s, y);
            // Row 0 is stored even when it is white; without the y test it would equal the initial
            // value of above and be dropped. A skipped row equals the last stored one, so
            // comparing with that is comparing with the row directly above.
            if (y != 0 && word == above) continue;
            BYTE* mask = masks + 4 * (y / 32);
            // Bit 0 of a mask word is its lowest bit: the last of its four bytes.
            mask[3 - (y % 32) / 8] = static_cast<BYTE>(mask[3 - (y % 32) / 8] | (1u << (y % 8)));
            StoreU16(out + words, word);
            words += 2;
            ++stored;
            above = word;
        }
        // Three stored words take 6 bytes and get 2 more, which keeps the next strip on a 4-byte
        // boundary.
        if (stored % 2 != 0) {
            StoreU16(out + words, 0);
            words += 2;
        }
        at = words;
    }
    return at;
}

bool BuildGlyphStrips(const GlyphBitmap& bitmap, GlyphBuffer* out, uint64_t* length) {
    // The buffer is sized for the worst case, so the bytes to use are those counted by length,
    // which is set only on success.
    if (bitmap.cx == 0 || bitmap.cy == 0 || !out->Allocate(GlyphStripsBound(bitmap))) return false;
    *length = WriteGlyphStrips(bitmap, out->Get());
    return true;
}

void FillScaleMap(uint32_t scale, uint32_t source, uint32_t target, uint32_t* groups) {
    if (target == 0) return;
    // The lower limit keeps the divisions by s defined.
    const uint32_t s = std::clamp<uint32_t>(scale, 1, 100);
    uint32_t r = 100 - s;
    uint64_t used = 0;
    for (uint32_t k = 0; k < target; ++k) {
        // r carries the rounding remainder from group to group. At 40 percent, 10 dots to 4: r
        // runs 60, 80, 60, 80 and the groups are 2, 3, 2, 3. Since n * s exceeds r by at most s,
        // the new r stays between 100 - s and 99 and never wraps below zero.
        const uint32_t n = r / s + 1;
        r = r + 100 - n * s;
        const uint64_t left = source - std::min<uint64_t>(used, source);
        groups[k] = static_cast<uint32_t>(std::min<uint64_t>(n, left));
        used += groups[k];
    }
    // The last group ends at the source's end.
    const uint64_t before = used - groups[target - 1];
    // Dots lost when the target side was rounded down go to the last group: at 50 percent, 5 dots
    // to 2 give 2 and 2, and the last becomes 3.
    groups[target - 1] = static_cast<uint32_t>(source - std::min<uint64_t>(before, source));
}

uint32_t* BuildScaleMap(PrinterPdev* pdev, uint32_t which, uint32_t scale, uint32_t source, uint32_t target) {
    if (which > 1 || target == 0) return nullptr;
    if (pdev->apGlyphWork[which] != nullptr) FreeRecordMem(pdev, pdev->apGlyphWork[which]);
    // Cleared before the early returns, so that FreeGlyphWork does not release the old list again.
    pdev->apGlyphWork[which] = nullptr;
    if (uint64_t{target} * sizeof(uint32_t) > ULONG_MAX) return nullptr;
    auto* groups = static_cast<uint32_t*>(
        AllocRecordMem(pdev, uint64_t{target} * sizeof(uint32_t), true));
    if (groups == nullptr) return nullptr;
    FillScaleMap(scale, source, target, groups);
    // The record owns the list. The returned pointer holds until the next call for the same index
    // or FreeGlyphWork.
    pdev->apGlyphWork[which] = groups;
    return groups;
}

void FreeGlyphWork(PrinterPdev* pdev) {
    // Taken by reference so that the null reaches the record, which makes a repeated call
    // harmless.
    for (void*& work : pdev->apGlyphWork) {
        if (work != nullptr) FreeRecordMem(pdev, work);
        work = nullptr;
    }
}

bool ScaleGlyphBits(PrinterPdev* pdev, const GlyphBitmap& source, uint32_t scale, OwnedGlyph* out) {
    // Sides round down, so a single dot at 60 percent becomes 0 and the reduction fails before any
    // list is built.
    const uint64_t cx = ScaledGlyphSide(source.cx, scale);
    const uint64_t cy = ScaledGlyphSide(source.cy, scale);
    if (cx == 0 || cy == 0) return false;
    const uint32_t* columns = BuildScaleMap(pdev, 0, scale, source.cx, static_cast<uint32_t>(cx));
    const uint32_t* rows = BuildScaleMap(pdev, 1, scale, source.cy, static_cast<uint32_t>(cy));
    bool ok = columns != nullptr && rows != nullptr && MakeGlyph(pdev, cx, cy, out);
    if (ok) {
        const uint64_t sourceBytes = GlyphRowBytes(source.cx);
        const uint64_t targetBytes = GlyphRowBytes(cx);
        BYTE* bits = out->storage.Get();
        uint64_t sy = 0;
        // The source position advances by the current group before the index moves on; the other
        // order would skip the first group's size and read past the list's end.
        for (uint64_t ty = 0; ty < cy; sy += rows[ty], ++ty) {
            uint64_t sx = 0;
            for (uint64_t tx = 0; tx < cx; sx += columns[tx], ++tx) {
                bool ink = false;
                // The search stops at the first ink dot, so a one-dot stroke survives the
                // reduction. An empty group leaves its target dot white. The groups end at the
                // source's end, so Ink stays inside the bitmap.
                for (uint64_t y = sy; y < sy + rows[ty] && !ink; ++y) {
                    for (uint64_t x = sx; x < sx + columns[tx] && !ink; ++x) ink = Ink(source, sourceBytes, x, y);
                }
                if (ink) SetInk(bits, targetBytes, tx, ty);
            }
        }
    }
    // Reached on success and on failure, including when only one of the two lists could be built.
    FreeGlyphWork(pdev);
    return ok;
}

bool DoubleGlyphBits(const PrinterPdev* pdev, const GlyphBitmap& source, OwnedGlyph* out) {
    // Doubled in 64 bits, so a side too large for 32 bits is refused by MakeGlyph instead of
    // wrapping.
    if (!MakeGlyph(pdev, uint64_t{source.cx} * 2, uint64_t{source.cy} * 2, out)) return false;
    const uint64_t sourceBytes = GlyphRowBytes(source.cx);
    const uint64_t targetBytes = GlyphRowBytes(out->bitmap.cx);
    BYTE* bits = out->storage.Get();
    for (uint64_t y = 0; y < source.cy; ++y) {
        const BYTE* from = source.pjBits + y * sourceBytes;
        BYTE* row = bits + 2 * y * targetBytes;
        for (uint64_t i = 0; i < sourceBytes; ++i) {
            const uint16_t spread = kSpread.v[from[i]];
            row[2 * i] = static_cast<BYTE>(spread >> 8);
            // The last source byte may spread into one byte past a narrow row's end.
            if (2 * i + 1 < targetBytes) row[2 * i + 1] = static_cast<BYTE>(spread);
        }
        // The second row of each pair is a copy of the finished first one.
        std::memcpy(row + targetBytes, row, targetBytes);
    }
    return true;
}

bool PrepareGlyphBits(PrinterPdev* pdev, const GlyphBitmap& source, uint32_t scale, bool doubled, GlyphWork* work,
                      GlyphBitmap* out) {
    *out = source;
    // At 100 without doubling the result still points at the caller's own bits, so these must
    // outlive it.
    if (scale < 100) {
        if (!ScaleGlyphBits(pdev, source, scale, &work->reduced)) return false;
        *out = work->reduced.bitmap;
    }
    if (doubled) {
        // Reads the reduced bitmap when there is one, which work keeps alive during the doubling.
        if (!DoubleGlyphBits(pdev, *out, &work->doubled)) return false;
        *out = work->doubled.bitmap;
    }
    return true;
}

bool RotateGlyphBits(const PrinterPdev* pdev, const GlyphBitmap& source, OwnedGlyph* out) {
    if (!MakeGlyph(pdev, source.cy, source.cx, out)) return false;
    const uint64_t sourceBytes = GlyphRowBytes(source.cx);
    const uint64_t targetBytes = GlyphRowBytes(out->bitmap.cx);
    BYTE* bits = out->storage.Get();
    // The page's x axis points up the cell: source column i is target row cx - 1 - i.
    for (uint64_t y = 0; y < source.cy; ++y) {
        for (uint64_t x = 0; x < source.cx; ++x) {
            // A quarter turn counter-clockwise: in a 3 x 2 source the top right dot (2, 0) goes to
            // (0, 0) and the top left dot (0, 0) to (0, 2).
            if (Ink(source, sourceBytes, x, y)) SetInk(bits, targetBytes, y, source.cx - 1 - x);
        }
    }
    return true;
}
