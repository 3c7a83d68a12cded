// The raster image command, its row coding and the page-bitmap sender. The coding runs
// in one pass over each row; the comparisons go eight bytes at a time because a page
// band is mostly bytes equal to the row above, and noise mostly bytes that differ.
#include "render/raster_coding.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/flavour.h"
#include "platform/engine/winddi.h"
#include "render/device_transform.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/vector_mode.h"

namespace {

// Index (0-7) of the first byte in memory order that has a bit of `mask` set.
inline unsigned FirstMarkedByte(uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<unsigned>(std::countr_zero(mask)) / 8;
    } else {
        return static_cast<unsigned>(std::countl_zero(mask)) / 8;
    }
}

inline uint64_t Load64(const BYTE* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Marks the zero bytes of v: the first marked byte is exact (later marks may be false).
inline uint64_t ZeroBytes(uint64_t v) { return (v - kLowBits) & ~v & kHighBits; }

// First position from pos (below n) where a[i] differs from b[i], or n.
size_t ScanEqual(const BYTE* a, const BYTE* b, size_t pos, size_t n) {
    while (pos + 8 <= n) {
        const uint64_t x = Load64(a + pos) ^ Load64(b + pos);
        if (x != 0) return pos + FirstMarkedByte(x);
        pos += 8;
    }
    while (pos < n && a[pos] == b[pos]) ++pos;
    return pos;
}

// First position from pos (below n) where a[i] equals b[i], or n.
size_t ScanDiffer(const BYTE* a, const BYTE* b, size_t pos, size_t n) {
    while (pos + 8 <= n) {
        const uint64_t z = ZeroBytes(Load64(a + pos) ^ Load64(b + pos));
        if (z != 0) return pos + FirstMarkedByte(z);
        pos += 8;
    }
    while (pos < n && a[pos] != b[pos]) ++pos;
    return pos;
}

// First position from pos (below n) whose byte is not `value`, or n.
size_t ScanRun(const BYTE* data, BYTE value, size_t pos, size_t n) {
    const uint64_t pattern = kLowBits * value;
    while (pos + 8 <= n) {
        const uint64_t x = Load64(data + pos) ^ pattern;
        if (x != 0) return pos + FirstMarkedByte(x);
        pos += 8;
    }
    while (pos < n && data[pos] == value) ++pos;
    return pos;
}

// First position j from pos (1 <= pos < n) with data[j] == data[j - 1], or n.
size_t ScanPair(const BYTE* data, size_t pos, size_t n) {
    while (pos + 8 <= n) {
        const uint64_t z = ZeroBytes(Load64(data + pos) ^ Load64(data + pos - 1));
        if (z != 0) return pos + FirstMarkedByte(z);
        pos += 8;
    }
    while (pos < n && data[pos] != data[pos - 1]) ++pos;
    return pos;
}

// memcpy for the short literals that most items are, without the call.
inline void CopyBytes(BYTE* to, const BYTE* from, size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
        return;
    }
    for (; n >= 8; n -= 8, to += 8, from += 8) std::memcpy(to, from, 8);
    for (; n > 0; --n) *to++ = *from++;
}

// The code being written and the room left for it; an item that does not fit is not
// written and the code stops.
struct CodeSink {
    BYTE* p;
    size_t room;
};

// The long form of an item's count (k >= 63): base + 0x3F and the extension of k - 63.
[[gnu::noinline]] bool PutLongCount(CodeSink& sink, BYTE base, size_t k, size_t payload) {
    const size_t r = k - row_code::LongBase;
    const size_t extension = r / 255 + 1;
    if (sink.room < 1 + extension || sink.room - 1 - extension < payload) return false;
    *sink.p++ = static_cast<BYTE>(base + 0x3F);
    std::memset(sink.p, 0xFF, extension - 1);
    sink.p += extension - 1;
    *sink.p++ = static_cast<BYTE>(r % 255);
    sink.room -= 1 + extension + payload;
    return true;
}

// One copy (base 0x00), literal (0x40) or repeat (0x80) item's count byte(s) for k >= 1,
// the short form below 63. `payload` is the number of data bytes the caller writes after
// them (their room is taken here); false when the item does not fit.
inline bool PutCount(CodeSink& sink, BYTE base, size_t k, size_t payload) {
    if (k > row_code::MaxShort) return PutLongCount(sink, base, k, payload);
    if (sink.room < 1 + payload) return false;
    *sink.p++ = static_cast<BYTE>(base + k);
    sink.room -= 1 + payload;
    return true;
}

// CodeRuns into a sink; false when the code did not fit.
bool PutRuns(CodeSink& sink, const BYTE* data, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (n - i >= 2 && data[i] == data[i + 1]) {
            const size_t end = ScanRun(data, data[i], i + 2, n);
            if (!PutCount(sink, row_code::Repeat, end - i, 1)) return false;
            *sink.p++ = data[i];
            i = end;
            continue;
        }
        // A literal runs to the end, or stops before a pair of equal bytes (which starts
        // a repeat); a single last byte is a literal of one.
        size_t end = n - i >= 2 ? ScanPair(data, i + 1, n) : n;
        if (end < n) --end;
        const size_t k = end - i;
        if (!PutCount(sink, row_code::Literal, k, k)) return false;
        CopyBytes(sink.p, data + i, k);
        sink.p += k;
        i = end;
    }
    return true;
}

// The rows coded with the byte scans above, for any machine and any row length.
BYTE* CompressRowsPortable(const BYTE* seed, const BYTE* first, uint32_t nRows, uint32_t rowBytes, BYTE* out,
                           ptrdiff_t stride) {
    CodeSink sink{out, static_cast<size_t>(nRows) * rowBytes};
    for (uint32_t r = 0; r < nRows; ++r) {
        const BYTE* row = first + static_cast<ptrdiff_t>(r) * stride;
        if (r > 0) seed = row - stride;  // the row above, which coding leaves unchanged
        size_t pos = 0;
        while (pos < rowBytes) {
            const size_t differ = pos;
            pos = ScanDiffer(row, seed, pos, rowBytes);
            if (pos > differ && !PutRuns(sink, row + differ, pos - differ)) return nullptr;
            if (pos == rowBytes) break;
            const size_t equal = pos;
            pos = ScanEqual(row, seed, pos, rowBytes);
            if (!PutCount(sink, row_code::Copy, pos - equal, 0)) return nullptr;
        }
        if (sink.room == 0) return nullptr;
        *sink.p++ = row_code::EndOfRow;
        --sink.room;
    }
    return sink.p;
}

// ---- the coding from byte marks ---------------------------------------------------------
// A row is first classified into two bit sets, 64 bytes a word, bit i for byte i: `same`
// marks the bytes equal to the seed row's, `pair` the bytes equal to the byte before
// them (never byte 0; only in words where a byte differs from the seed, the only place
// pairs are asked for). The items are then found by walking the set bits, so the vector
// compares do all the byte work and the walk costs per item, not per byte.

// Longest row the marks are kept for on the stack (the widest image, 65535 dots, fits);
// longer rows take the portable coder.
constexpr size_t kMarkedRowBytes = 8192;
constexpr size_t kMarkWords = kMarkedRowBytes / 64;

struct RowMarks {
    uint64_t same[kMarkWords];
    uint64_t pair[kMarkWords];
};

// A word of bytes all equal to the seed's, whose pairs are not worked out.
constexpr uint64_t kAllMarked = ~uint64_t{0};

using ClassifyFn = void (*)(const BYTE* row, const BYTE* seed, size_t n, RowMarks* marks);

// Bit k set where byte k of a equals byte k of b (k = 0 for the lowest address).
inline unsigned EqualBytes8(const BYTE* a, const BYTE* b) {
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t x = Load64(a) ^ Load64(b);
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        // The high bit of each byte that is zero in x, exactly (no borrow between bytes).
        const uint64_t zero = ~(((x & kLow7) + kLow7) | x) & kHighBits;
        // Gathers bit 8k + 7 into bit 56 + k; the partial products never collide.
        return static_cast<unsigned>(((zero >> 7) * 0x0102040810204080ull) >> 56);
    } else {
        unsigned bits = 0;
        for (unsigned k = 0; k < 8; ++k) bits |= static_cast<unsigned>(a[k] == b[k]) << k;
        return bits;
    }
}

// The marks of bytes [from, n) one byte at a time, into words already cleared.
void ClassifyTail(const BYTE* row, const BYTE* seed, size_t from, size_t n, RowMarks* marks) {
    for (size_t i = from; i < n; ++i) {
        marks->same[i / 64] |= uint64_t{row[i] == seed[i]} << (i % 64);
        if (i > 0) marks->pair[i / 64] |= uint64_t{row[i] == row[i - 1]} << (i % 64);
    }
}

// Clears the marks' words of a row of n bytes and classifies its last, partial word.
void ClassifyEnd(const BYTE* row, const BYTE* seed, size_t whole, size_t n, RowMarks* marks) {
    const size_t words = (n + 63) / 64;
    for (size_t w = whole / 64; w < words; ++w) marks->same[w] = marks->pair[w] = 0;
    ClassifyTail(row, seed, whole, n, marks);
}

// Eight bytes at a time in 64-bit words.
void ClassifyPortable(const BYTE* row, const BYTE* seed, size_t n, RowMarks* marks) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint64_t same = 0;
        for (unsigned k = 0; k < 64; k += 8) same |= uint64_t{EqualBytes8(row + i + k, seed + i + k)} << k;
        uint64_t pair = 0;
        for (unsigned k = 0; k < 64 && same != kAllMarked; k += 8) {
            // Byte 0 has no byte before it: the first word starts its pairs at byte 1.
            pair |= i + k > 0 ? uint64_t{EqualBytes8(row + i + k, row + i + k - 1)} << k
                              : uint64_t{EqualBytes8(row + 1, row)} << 1;
        }
        marks->same[i / 64] = same;
        marks->pair[i / 64] = pair;
    }
    ClassifyEnd(row, seed, i, n, marks);
}

#if defined(__x86_64__) && defined(__SSE2__)

// Sixteen bytes a compare; every x86-64 machine has SSE2.
void ClassifySse2(const BYTE* row, const BYTE* seed, size_t n, RowMarks* marks) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint64_t same = 0;
        for (unsigned k = 0; k < 64; k += 16) {
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + k));
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seed + i + k));
            same |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, s)))} << k;
        }
        uint64_t pair = 0;
        if (same != kAllMarked) {
            for (unsigned k = 0; k < 64; k += 16) {
                const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + k));
                // Byte 0 of the row has no byte before it: its lane compares with zero and
                // is cleared below.
                const __m128i before = i + k > 0 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + k - 1))
                                                 : _mm_slli_si128(r, 1);
                pair |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(r, before)))} << k;
            }
            if (i == 0) pair &= ~uint64_t{1};
        }
        marks->same[i / 64] = same;
        marks->pair[i / 64] = pair;
    }
    ClassifyEnd(row, seed, i, n, marks);
}

// Thirty-two bytes a compare, on machines that have AVX2 (chosen at run time).
[[gnu::target("avx2")]] void ClassifyAvx2(const BYTE* row, const BYTE* seed, size_t n, RowMarks* marks) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint64_t same = 0;
        for (unsigned k = 0; k < 64; k += 32) {
            const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i + k));
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seed + i + k));
            same |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, s)))} << k;
        }
        uint64_t pair = 0;
        for (unsigned k = 0; k < 64 && same != kAllMarked; k += 32) {
            const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i + k));
            if (i + k > 0) {
                const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i + k - 1));
                pair |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, before)))} << k;
            } else {
                // The row's first 32 bytes: bytes 1-31 against the bytes before them.
                const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
                const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16));
                const __m128i hiBefore = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 15));
                const uint32_t low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, _mm_slli_si128(lo, 1))));
                const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, hiBefore)));
                pair |= (low & ~1u) | uint64_t{high} << 16;
            }
        }
        marks->same[i / 64] = same;
        marks->pair[i / 64] = pair;
    }
    ClassifyEnd(row, seed, i, n, marks);
}

#endif

// First position from `from` below `limit` (at most the row's length) whose bit is set
// (Set) or clear (!Set), or limit. Bits past the row are clear, so a clear bit is
// always found by the row's end.
template <bool Set>
inline size_t NextMark(const uint64_t* words, size_t from, size_t limit) {
    if (from >= limit) return limit;
    size_t w = from / 64;
    uint64_t v = (Set ? words[w] : ~words[w]) & (~uint64_t{0} << (from % 64));
    const size_t lastWord = (limit - 1) / 64;
    while (v == 0) {
        if (++w > lastWord) return limit;
        v = Set ? words[w] : ~words[w];
    }
    return std::min(limit, w * 64 + static_cast<size_t>(std::countr_zero(v)));
}

inline bool Marked(const uint64_t* words, size_t i) { return (words[i / 64] >> (i % 64) & 1) != 0; }

// The code being written without a check of room: the caller has made sure the row's
// worst case (CodeRunsWorstCase plus its end byte) and kOverwrite more bytes fit.
struct FreeSink {
    BYTE* p;
};
constexpr size_t kOverwrite = 16;

inline void PutCountFree(FreeSink& sink, BYTE base, size_t k) {
    if (k <= row_code::MaxShort) [[likely]] {
        *sink.p++ = static_cast<BYTE>(base + k);
        return;
    }
    const size_t r = k - row_code::LongBase;
    *sink.p++ = static_cast<BYTE>(base + 0x3F);
    std::memset(sink.p, 0xFF, r / 255);
    sink.p += r / 255;
    *sink.p++ = static_cast<BYTE>(r % 255);
}

// One row's items into a sink with room for its worst case, from its marks.
BYTE* PutMarkedRowFree(BYTE* out, const BYTE* row, size_t n, const RowMarks& marks) {
    FreeSink sink{out};
    size_t pos = 0;
    while (pos < n) {
        const size_t differEnd = NextMark<true>(marks.same, pos, n);
        // Bytes that differ from the seed, as repeat and literal items.
        for (size_t i = pos; i < differEnd;) {
            if (i + 1 < differEnd && Marked(marks.pair, i + 1)) {
                const size_t end = NextMark<false>(marks.pair, i + 2, differEnd);
                PutCountFree(sink, row_code::Repeat, end - i);
                *sink.p++ = row[i];
                i = end;
                continue;
            }
            // A literal stops before a pair of equal bytes, which starts a repeat.
            const size_t pair = i + 1 < differEnd ? NextMark<true>(marks.pair, i + 1, differEnd) : differEnd;
            const size_t end = pair < differEnd ? pair - 1 : differEnd;
            const size_t k = end - i;
            PutCountFree(sink, row_code::Literal, k);
            if (k <= kOverwrite && i + kOverwrite <= n) {
                std::memcpy(sink.p, row + i, kOverwrite);  // the bytes past k are written over later
            } else {
                std::memcpy(sink.p, row + i, k);
            }
            sink.p += k;
            i = end;
        }
        if (differEnd == n) break;
        pos = NextMark<false>(marks.same, differEnd, n);
        PutCountFree(sink, row_code::Copy, pos - differEnd);
    }
    *sink.p++ = row_code::EndOfRow;
    return sink.p;
}

// One row's items from its marks into a sink that may run out; false when it did.
bool PutMarkedRowChecked(CodeSink& sink, const BYTE* row, size_t n, const RowMarks& marks) {
    size_t pos = 0;
    while (pos < n) {
        const size_t differEnd = NextMark<true>(marks.same, pos, n);
        for (size_t i = pos; i < differEnd;) {
            if (i + 1 < differEnd && Marked(marks.pair, i + 1)) {
                const size_t end = NextMark<false>(marks.pair, i + 2, differEnd);
                if (!PutCount(sink, row_code::Repeat, end - i, 1)) return false;
                *sink.p++ = row[i];
                i = end;
                continue;
            }
            const size_t pair = i + 1 < differEnd ? NextMark<true>(marks.pair, i + 1, differEnd) : differEnd;
            const size_t end = pair < differEnd ? pair - 1 : differEnd;
            const size_t k = end - i;
            if (!PutCount(sink, row_code::Literal, k, k)) return false;
            CopyBytes(sink.p, row + i, k);
            sink.p += k;
            i = end;
        }
        if (differEnd == n) break;
        pos = NextMark<false>(marks.same, differEnd, n);
        if (!PutCount(sink, row_code::Copy, pos - differEnd, 0)) return false;
    }
    if (sink.room == 0) return false;
    *sink.p++ = row_code::EndOfRow;
    --sink.room;
    return true;
}

// The rows coded from their marks, classified by `classify`.
BYTE* CompressRowsMarked(ClassifyFn classify, const BYTE* seed, const BYTE* first, uint32_t nRows,
                         uint32_t rowBytes, BYTE* out, ptrdiff_t stride) {
    if (rowBytes > kMarkedRowBytes) return CompressRowsPortable(seed, first, nRows, rowBytes, out, stride);
    RowMarks marks;
    CodeSink sink{out, static_cast<size_t>(nRows) * rowBytes};
    const size_t worstRow = CodeRunsWorstCase(rowBytes) + 1 + kOverwrite;
    for (uint32_t r = 0; r < nRows; ++r) {
        const BYTE* row = first + static_cast<ptrdiff_t>(r) * stride;
        if (r > 0) seed = row - stride;  // the row above, which coding leaves unchanged
        // Most rows of a page repeat the one above: one copy item, without the marks.
        if (std::memcmp(row, seed, rowBytes) == 0) {
            if (!PutCount(sink, row_code::Copy, rowBytes, 0) || sink.room == 0) return nullptr;
            *sink.p++ = row_code::EndOfRow;
            --sink.room;
            continue;
        }
        classify(row, seed, rowBytes, &marks);
        if (sink.room >= worstRow) {
            BYTE* end = PutMarkedRowFree(sink.p, row, rowBytes, marks);
            sink.room -= static_cast<size_t>(end - sink.p);
            sink.p = end;
        } else if (!PutMarkedRowChecked(sink, row, rowBytes, marks)) {
            return nullptr;
        }
    }
    return sink.p;
}

ClassifyFn ClassifierOf(RowScan scan) {
    switch (scan) {
#if defined(__x86_64__) && defined(__SSE2__)
        case RowScan::Sse2: return ClassifySse2;
        case RowScan::Avx2: return ClassifyAvx2;
#endif
        default: return ClassifyPortable;
    }
}

// The fastest way this machine has, found once.
RowScan BestRowScan() {
#if defined(__x86_64__) && defined(__SSE2__)
    static const RowScan best = __builtin_cpu_supports("avx2") ? RowScan::Avx2 : RowScan::Sse2;
    return best;
#else
    return RowScan::Words;
#endif
}

}  // namespace

// Writes the command's header (everything before the data).
BOOL WriteImageHeader(PrinterPdev* pdev, const ImageCommand& image) {
    BYTE header[image_command::ScaledHeaderBytes] = {image.jOpcode, 0x00, 0x00, image.jKind};
    uint32_t n = 4;
    const auto put16 = [&](uint16_t v) {
        header[n++] = static_cast<BYTE>(v >> 8);
        header[n++] = static_cast<BYTE>(v);
    };
    put16(image.wWidth);
    put16(image.wHeight);
    if (image.jOpcode == image_command::Scaled) {
        put16(image.wDestWidth);
        put16(image.wDestHeight);
    }
    for (int shift = 24; shift >= 0; shift -= 8) header[n++] = static_cast<BYTE>(image.cbData >> shift);
    return WriteOutput(pdev, header, n);
}

// Codes bytes that differ from the seed row as literal and repeat items.
uint32_t CodeRuns(BYTE* out, const BYTE* data, uint32_t n) {
    CodeSink sink{out, CodeRunsWorstCase(n)};
    PutRuns(sink, data, n);
    return static_cast<uint32_t>(sink.p - out);
}

// Codes rows against their seed rows, giving up once the code would outgrow the rows.
BYTE* CompressRows(const BYTE* seed, const BYTE* first, uint32_t nRows, uint32_t rowBytes, BYTE* out,
                   ptrdiff_t stride) {
    return CompressRowsUsing(BestRowScan(), seed, first, nRows, rowBytes, out, stride);
}

bool RowScanAvailable(RowScan scan) {
    switch (scan) {
        case RowScan::Bytes:
        case RowScan::Words: return true;
        case RowScan::Sse2: return BestRowScan() == RowScan::Sse2 || BestRowScan() == RowScan::Avx2;
        case RowScan::Avx2: return BestRowScan() == RowScan::Avx2;
    }
    return false;
}

BYTE* CompressRowsUsing(RowScan scan, const BYTE* seed, const BYTE* first, uint32_t nRows, uint32_t rowBytes,
                        BYTE* out, ptrdiff_t stride) {
    if (scan == RowScan::Bytes || !RowScanAvailable(scan)) {
        return CompressRowsPortable(seed, first, nRows, rowBytes, out, stride);
    }
    return CompressRowsMarked(ClassifierOf(scan), seed, first, nRows, rowBytes, out, stride);
}

// ---- the page-bitmap sender -----------------------------------------------------------

namespace {

// The raster ROP pair: the image's black dots over whatever the page holds.
constexpr BYTE kRasterRop = 0xEE;

// The scale the images are sent at (NT 3.51 knows none).
int64_t Zoom(const PrinterPdev* pdev) { return ScalePercent(pdev); }
bool Doubled(const PrinterPdev* pdev) { return (pdev->flMode & mode_bit::DoubledCoordinates) != 0; }

// A page coordinate under an enlarging scale (x scale / 100 above 100 percent).
int64_t Enlarged(const PrinterPdev* pdev, int64_t v) { return Zoom(pdev) > 100 ? v * Zoom(pdev) / 100 : v; }

bool FitsLong(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Complements the bytes of each row in place (rows `distance` bytes apart).
void InvertRows(BYTE* data, uint32_t rows, uint32_t rowBytes, size_t distance) {
    for (uint32_t r = 0; r < rows; ++r) {
        BYTE* row = data + r * distance;
        size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8) {
            uint64_t v;
            std::memcpy(&v, row + i, 8);
            v = ~v;
            std::memcpy(row + i, &v, 8);
        }
        for (; i < rowBytes; ++i) row[i] = static_cast<BYTE>(~row[i]);
    }
}

// NT 3.51 codes only images of more than 3 rows of more than 4 bytes; NT 4.0 any image
// of more than 2 bytes.
bool WorthCoding(uint32_t rows, uint32_t rowBytes) {
    if constexpr (flavour::kNt351) return rows > 3 && rowBytes > 4;
    return uint64_t{rows} * rowBytes > 2;
}

}  // namespace

// The header and data of one image of already inverted rows: the row coding when it
// pays and its work areas can be had, else the rows raw. The caller has made sure the
// sizes fit the header (SendRasterImage's checks and MaxImageRows).
BOOL SendImageRows(PrinterPdev* pdev, uint32_t width, uint32_t rows, const BYTE* first, uint32_t rowBytes,
                   size_t distance) {
    const uint32_t byteCount = rows * rowBytes;
    ImageCommand image{};
    if (WorthCoding(rows, rowBytes)) {
        // The code is abandoned once it would pass the raw size, so that is all it needs.
        BYTE* code = static_cast<BYTE*>(AllocRecordMem(pdev, byteCount, false));
        BYTE* seed = static_cast<BYTE*>(AllocRecordMem(pdev, rowBytes, true));
        const BYTE* end = nullptr;
        if (code != nullptr && seed != nullptr) {
            end = CompressRows(seed, first, rows, rowBytes, code, static_cast<ptrdiff_t>(distance));
        }
        BOOL result = FALSE;
        if (end != nullptr) {
            const uint32_t length = static_cast<uint32_t>(end - code);
            ChooseImageHeader(pdev, width, rows, image_command::KindRowDelta, length, &image);
            WriteImageHeader(pdev, image);
            result = WriteOutput(pdev, code, length);
        }
        if (code != nullptr) FreeRecordMem(pdev, code);
        if (seed != nullptr) FreeRecordMem(pdev, seed);
        if (end != nullptr) return result;
    }
    ChooseImageHeader(pdev, width, rows, image_command::KindRaw, byteCount, &image);
    BOOL result = WriteImageHeader(pdev, image);
    if (distance == rowBytes) return WriteOutput(pdev, first, byteCount);
    for (uint32_t r = 0; r < rows; ++r) result = WriteOutput(pdev, first + r * distance, rowBytes);
    return result;
}

// The F2 or F4 header of an image under the job's scale and doubling.
BOOL ChooseImageHeader(const PrinterPdev* pdev, uint32_t width, uint32_t rows, BYTE kind, uint32_t length,
                       ImageCommand* image) {
    const uint64_t factor = Doubled(pdev) ? 2 : 1;
    uint64_t destWidth = uint64_t{width} * factor;
    uint64_t destHeight = uint64_t{rows} * factor;
    if (Zoom(pdev) > 100) {
        destWidth = uint64_t{width} * static_cast<uint64_t>(Zoom(pdev)) / 100 * factor;
        destHeight = uint64_t{rows} * static_cast<uint64_t>(Zoom(pdev)) / 100 * factor;
    }
    if (width > image_command::MaxSize || rows > image_command::MaxSize || destWidth > image_command::MaxSize ||
        destHeight > image_command::MaxSize) {
        return FALSE;
    }
    const bool scaled = Zoom(pdev) > 100 || Doubled(pdev);
    *image = ImageCommand{scaled ? image_command::Scaled : image_command::OwnSize,
                          kind,
                          static_cast<uint16_t>(width),
                          static_cast<uint16_t>(rows),
                          static_cast<uint16_t>(scaled ? destWidth : 0),
                          static_cast<uint16_t>(scaled ? destHeight : 0),
                          length};
    return TRUE;
}

// Rows whose height and destination height fit the 16-bit fields.
uint32_t MaxImageRows(const PrinterPdev* pdev) {
    const uint64_t destLimit = image_command::MaxSize / (Doubled(pdev) ? 2 : 1);
    if (Zoom(pdev) <= 100) return static_cast<uint32_t>(destLimit);
    // rows x zoom / 100 <= destLimit, truncating.
    uint64_t rows = (destLimit * 100 + 99) / static_cast<uint64_t>(Zoom(pdev));
    rows = std::min<uint64_t>(rows, image_command::MaxSize);
    if (rows >= 100) rows -= rows % 100;
    return static_cast<uint32_t>(std::max<uint64_t>(rows, 1));
}

// Sends rows of the page bitmap as images at the left edge, compressed where it pays.
BOOL SendRasterImage(PrinterPdev* pdev, uint32_t width, uint32_t rows, LONG /*x*/, LONG y, BYTE* data,
                     uint32_t byteCount, uint32_t stride, uint32_t /*flag*/) {
    if (rows == 0) return TRUE;
    const uint32_t rowBytes = byteCount / rows;
    const size_t distance = stride == 0 ? rowBytes : stride;
    // Every limit is checked before the first byte is written or inverted, with the
    // largest coordinate factor: the vector set-up below decides the one in force.
    constexpr int64_t kLargestFactor = 2;
    const int64_t lastRow = int64_t{y} + rows;
    ImageCommand probe{};
    const bool fits = data != nullptr && rowBytes != 0 && byteCount % rows == 0 && distance >= rowBytes &&
                      uint64_t{width} <= uint64_t{rowBytes} * 8 &&
                      ChooseImageHeader(pdev, width, 1, image_command::KindRaw, 0, &probe) &&
                      FitsLong(kLargestFactor * Enlarged(pdev, y)) && FitsLong(kLargestFactor * Enlarged(pdev, lastRow));
    if (!fits) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    EnterGraphicsMode(pdev);
    EnsureVectorMode(pdev);
    const int64_t f = CoordFactor(pdev);
    InvertRows(data, rows, rowBytes, distance);
    const uint32_t blockRows = MaxImageRows(pdev);
    BOOL result = TRUE;
    for (uint32_t done = 0; done < rows; done += blockRows) {
        const uint32_t n = std::min(blockRows, rows - done);
        const int64_t top = int64_t{y} + done;
        SetRopPair(pdev, kRasterRop, kRasterRop);
        const RECTL clip{0, static_cast<LONG>(Enlarged(pdev, top)), static_cast<LONG>(Enlarged(pdev, width)),
                         static_cast<LONG>(Enlarged(pdev, top + n))};
        // A block wholly outside the page draws nothing.
        if (!SetClipRect(pdev, clip)) continue;
        // The position is scaled here already: the move is made at a scale of 100.
        const POINTL corner{0, static_cast<LONG>(f * Enlarged(pdev, top))};
        {
            ScaleOverride unscaled(pdev, 100);
            MoveTo(pdev, corner);
        }
        result = SendImageRows(pdev, width, n, data + done * distance, rowBytes, distance);
        // The printer's point after an image is not known.
        ForgetCurrentPoint(pdev);
    }
    return result;
}
