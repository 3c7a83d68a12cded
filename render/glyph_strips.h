// Glyph bitmaps as the printer takes them: the strip format that the glyph download and
// the glyph image share (16-dot vertical strips, each row stored only where it differs
// from the row above), and the bitmap work before it: the reduction for scales below
// 100 %, the 2 x 2 doubling of a 300-dpi printer driven in 600-dpi units, and the turn
// of a glyph into a rotated cell. Nothing here writes to the printer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/winddi.h"

struct PrinterPdev;

struct PrinterPdev;

// A one-bit glyph bitmap: cy rows top-down, each GlyphRowBytes(cx) bytes, bit 7
// leftmost, 1 = ink (the engine's GLYPHBITS layout). Readers never go past its rows.
struct GlyphBitmap {
    const BYTE* pjBits;
    uint32_t cx;
    uint32_t cy;
};

inline uint64_t GlyphRowBytes(uint64_t cx) { return (cx + 7) / 8; }

// The record's memory for bitmap or strip bytes; empty when there is none or the size
// does not fit the allocator. Moves, never copies.
class GlyphBuffer {
public:
    explicit GlyphBuffer(const PrinterPdev* pdev = nullptr) : pdev_(pdev) {}
    ~GlyphBuffer();
    GlyphBuffer(GlyphBuffer&& other) noexcept;
    GlyphBuffer& operator=(GlyphBuffer&& other) noexcept;
    GlyphBuffer(const GlyphBuffer&) = delete;
    GlyphBuffer& operator=(const GlyphBuffer&) = delete;
    // Zeroed bytes; false (and empty) when there is no memory.
    bool Allocate(uint64_t bytes);
    BYTE* Get() const { return data_; }

private:
    const PrinterPdev* pdev_;
    BYTE* data_ = nullptr;
};

// A bitmap made here, with the memory that holds it.
struct OwnedGlyph {
    GlyphBuffer storage;
    GlyphBitmap bitmap{nullptr, 0, 0};
};

// Strips of a bitmap (16 dots each) and row-mask words per strip.
inline uint64_t GlyphStripCount(uint64_t cx) { return (GlyphRowBytes(cx) + 1) / 2; }
inline uint64_t GlyphMaskWords(uint64_t cy) { return (cy + 31) / 32; }

// Bytes the strip format of the bitmap takes at most (every row stored).
uint64_t GlyphStripsBound(const GlyphBitmap& bitmap);
// Writes the strip format into `out` (GlyphStripsBound bytes) and returns its length:
// a zero word, the padded width and the height (16 bits each, so the caller checks that
// they fit), the block position of each strip in 4-byte units, then each strip's row
// mask and its stored 16-bit words, padded to an even count.
uint64_t WriteGlyphStrips(const GlyphBitmap& bitmap, BYTE* out);
// The strip format in engine memory; false when memory fails.
bool BuildGlyphStrips(const GlyphBitmap& bitmap, GlyphBuffer* out, uint64_t* length);

// The size of a glyph side at a scale in percent.
inline uint64_t ScaledGlyphSide(uint64_t side, uint32_t scale) { return side * scale / 100; }
// The group sizes of a reduction from `source` to `target` dots (target > 0) at a scale
// below 100: target k takes groups[k] consecutive source dots; the groups end exactly at
// the source's end (a group that would start past it is empty).
void FillScaleMap(uint32_t scale, uint32_t source, uint32_t target, uint32_t* groups);
// The same into the record's glyph work list `which` (0 columns, 1 rows), allocated for
// the glyph; null when memory fails.
uint32_t* BuildScaleMap(PrinterPdev* pdev, uint32_t which, uint32_t scale, uint32_t source, uint32_t target);
// Releases both glyph work lists.
void FreeGlyphWork(PrinterPdev* pdev);
// The bitmap reduced to `scale` percent (below 100): a dot is ink when any dot of its
// column and row groups is. False when a side becomes 0 or memory fails.
bool ScaleGlyphBits(PrinterPdev* pdev, const GlyphBitmap& source, uint32_t scale, OwnedGlyph* out);
// Every dot as 2 x 2 dots. False when memory fails.
bool DoubleGlyphBits(const PrinterPdev* pdev, const GlyphBitmap& source, OwnedGlyph* out);
// What PrepareGlyphBits made, kept while its result is in use.
struct GlyphWork {
    OwnedGlyph reduced;
    OwnedGlyph doubled;
};
// The bitmap as the printer takes it at `scale` percent (100 or below): reduced below
// 100, then doubled when `doubled`. False when nothing is left or memory fails.
bool PrepareGlyphBits(PrinterPdev* pdev, const GlyphBitmap& source, uint32_t scale, bool doubled, GlyphWork* work,
                      GlyphBitmap* out);
// The bitmap turned by 90 degrees as a page is turned into its cell (the page's x axis
// pointing up): width and height exchange. False when memory fails.
bool RotateGlyphBits(const PrinterPdev* pdev, const GlyphBitmap& source, OwnedGlyph* out);
