// Stretching blts: area scaling with an ordered 8 x 8 halftone to one bit, nearest-pixel
// copies for the other modes, and halftoning for a device surface, whose one-bit result
// goes back to the driver through its DrvCopyBits. Every result is a function of the
// inputs alone, so halftoned bytes can be compared exactly.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/engine/draw_internal.h"
#include "platform/engine/draw_testing.h"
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
// The boxes of neighbouring targets meet without overlapping (each end rounds down, as
// each start does), and an enlarged pixel reads the one source pixel it lies in.
void Box(int64_t i, int64_t n, int64_t start, int64_t m, int64_t* first, int64_t* end) {
    *first = start + i * m / n;
    *end = std::max(start + (i + 1) * m / n, *first + 1);
}

// The span a pixel of a box averages, cut to [low, high); false when its own box holds
// nothing readable. A shrunk pixel (m > n) averages its box and half a box on either
// side: with its own box alone, a fine periodic pattern (a one-pixel diagonal hatch at
// 50 %) can land on dither cells of one kind only and vanish, where the wider average
// keeps it a grey of its density.
bool AveragedSpan(int64_t i, int64_t n, int64_t start, int64_t m, int64_t low, int64_t high, LONG* first,
                  LONG* end) {
    int64_t a;
    int64_t b;
    Box(i, n, start, m, &a, &b);
    if (std::max(a, low) >= std::min(b, high)) return false;
    if (m > n) {
        const int64_t half = (b - a) / 2;
        a -= half;
        b += half;
    }
    *first = static_cast<LONG>(std::max(a, low));
    *end = static_cast<LONG>(std::min(b, high));
    return true;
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
    OneBitScratch scratch;
    if (!scratch.Create(size)) return FALSE;
    const Bitmap& bitmap = scratch.bitmap();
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
    return CopyToDevice(psoDest, scratch.surface(), clip, cut) ? TRUE : FALSE;
}

}  // namespace

// Source columns of a target column (mirrored when the target was given right to left).
bool StretchMap::Columns(LONG x, LONG* first, LONG* end) const {
    const int64_t n = int64_t{target.right} - target.left;
    int64_t i = int64_t{x} - target.left;
    if (mirrorX) i = n - 1 - i;
    return AveragedSpan(i, n, source.left, int64_t{source.right} - source.left, readable.left, readable.right, first,
                        end);
}

bool StretchMap::Rows(LONG y, LONG* first, LONG* end) const {
    const int64_t n = int64_t{target.bottom} - target.top;
    int64_t i = int64_t{y} - target.top;
    if (mirrorY) i = n - 1 - i;
    return AveragedSpan(i, n, source.top, int64_t{source.bottom} - source.top, readable.top, readable.bottom, first,
                        end);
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

namespace {

// Whether EngStretchBlt's halftone takes the general path only (the tests compare the
// fast paths with it).
std::atomic<bool> generalHalftoneOnly{false};

// The grey levels a target pixel turns white above, by dither row and column, with the
// halftone origin's phase: white when the mean grey exceeds its threshold, that is when
// sum >= (threshold + 1) x count, or for a negative when 255 - mean exceeds it, that is
// when sum < (255 - threshold) x count. Comparing products keeps the division out.
struct DitherLimits {
    uint32_t limit[8][8];  // by (y phase, x phase)
    bool negative;

    explicit DitherLimits(const HalftoneInputs& inputs) : negative(inputs.negative) {
        for (int dy = 0; dy < 8; ++dy) {
            for (int dx = 0; dx < 8; ++dx) {
                const int t = Threshold(kBayer[dy][dx]);
                limit[dy][dx] = static_cast<uint32_t>(negative ? 255 - t : t + 1);
            }
        }
    }
    bool White(uint64_t sum, uint64_t count, int dy, int dx) const {
        const uint64_t bound = uint64_t{limit[dy][dx]} * count;
        return negative ? sum < bound : sum >= bound;
    }
};

// Dither phase of a target coordinate.
inline int Phase(int64_t v, LONG offset, LONG origin) { return static_cast<int>((v + offset - origin) & 7); }

// The pixels of one target row inside [left, right), collected as bits and a mask of
// the pixels set, then merged into the row in one pass.
class RowBits {
public:
    void Start(LONG left, LONG right) {
        first_ = left >> 3;
        const size_t bytes = static_cast<size_t>(((right - 1) >> 3) - first_ + 1);
        bits_.assign(bytes, 0);
        mask_.assign(bytes, 0);
    }
    void Set(LONG x, ULONG value) {
        const size_t at = static_cast<size_t>((x >> 3) - first_);
        const BYTE bit = static_cast<BYTE>(0x80u >> (x & 7));
        mask_[at] |= bit;
        if (value != 0) bits_[at] |= bit;
    }
    // The eight pixels from x, a multiple of 8, as one byte (the first pixel its top bit).
    void SetByte(LONG x, BYTE value) {
        const size_t at = static_cast<size_t>((x >> 3) - first_);
        mask_[at] = 0xFF;
        bits_[at] = value;
    }
    // Pixels [x, end) all set to value.
    void SetRun(LONG x, LONG end, ULONG value) {
        for (; x < end && (x & 7) != 0; ++x) Set(x, value);
        for (; x + 8 <= end; x += 8) {
            const size_t at = static_cast<size_t>((x >> 3) - first_);
            mask_[at] = 0xFF;
            bits_[at] = value != 0 ? 0xFF : 0x00;
        }
        for (; x < end; ++x) Set(x, value);
    }
    void WriteTo(const Bitmap& target, LONG y) const {
        BYTE* row = target.scan0 + int64_t{y} * target.delta + first_;
        size_t k = 0;
        for (; k + 8 <= bits_.size(); k += 8) {
            uint64_t r;
            uint64_t b;
            uint64_t m;
            std::memcpy(&r, row + k, 8);
            std::memcpy(&b, bits_.data() + k, 8);
            std::memcpy(&m, mask_.data() + k, 8);
            r = (r & ~m) | (b & m);
            std::memcpy(row + k, &r, 8);
        }
        for (; k < bits_.size(); ++k) row[k] = static_cast<BYTE>((row[k] & ~mask_[k]) | (bits_[k] & mask_[k]));
    }

private:
    LONG first_ = 0;
    std::vector<BYTE> bits_;
    std::vector<BYTE> mask_;
};

// The source columns of each target column of a rectangle, and the span they cover.
struct ColumnBoxes {
    std::vector<LONG> firsts;
    std::vector<LONG> ends;
    std::vector<char> readable;
    LONG spanFirst = 0;
    LONG spanEnd = 0;  // spanFirst == spanEnd: no column can be read

    void Make(const StretchMap& map, LONG left, LONG right) {
        const size_t width = static_cast<size_t>(right - left);
        firsts.assign(width, 0);
        ends.assign(width, 0);
        readable.assign(width, 0);
        spanFirst = spanEnd = 0;
        bool any = false;
        for (size_t i = 0; i < width; ++i) {
            readable[i] = map.Columns(left + static_cast<LONG>(i), &firsts[i], &ends[i]) ? 1 : 0;
            if (readable[i] == 0) continue;
            spanFirst = any ? std::min(spanFirst, firsts[i]) : firsts[i];
            spanEnd = any ? std::max(spanEnd, ends[i]) : ends[i];
            any = true;
        }
    }
};

// The greys of source row sy, columns [first, end), one table look-up a pixel for the
// indexed formats.
void DecodeGreys(const Bitmap& source, const GreyDecoder& decoder, LONG sy, LONG first, LONG end, BYTE* out) {
    const BYTE* row = source.scan0 + int64_t{sy} * source.delta;
    const BYTE* table = decoder.Table();
    if (table == nullptr) {
        for (LONG x = first; x < end; ++x) *out++ = decoder.Grey(ReadPixel(source, x, sy));
        return;
    }
    switch (source.bits) {
        case 1:
            for (LONG x = first; x < end; ++x) *out++ = table[(row[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (LONG x = first; x < end; ++x) *out++ = table[(row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0xF];
            break;
        default:
            for (LONG x = first; x < end; ++x) *out++ = table[row[x]];
            break;
    }
}

// Byte j of entry b (in memory order) is bit 7 - j of b: a one-bit source byte spread
// to one count a column, so that adding entries counts the ones of each column.
struct SpreadTable {
    uint64_t entry[256];
    SpreadTable() {
        for (unsigned b = 0; b < 256; ++b) {
            BYTE lanes[8];
            for (unsigned j = 0; j < 8; ++j) lanes[j] = static_cast<BYTE>((b >> (7 - j)) & 1);
            std::memcpy(&entry[b], lanes, sizeof lanes);
        }
    }
};
const SpreadTable kSpread;

// The grey totals of source columns [first, end) over rows [rowFirst, rowEnd), as running
// sums: totals[k] is the sum of the first k columns. Any format: each pixel decoded.
void DecodedTotals(const HalftoneInputs& inputs, LONG rowFirst, LONG rowEnd, LONG first, LONG end,
                   std::vector<BYTE>& greys, std::vector<uint64_t>& totals) {
    const size_t span = static_cast<size_t>(end - first);
    std::fill(totals.begin(), totals.end(), 0);
    greys.resize(span);
    for (LONG sy = rowFirst; sy < rowEnd; ++sy) {
        DecodeGreys(*inputs.source, *inputs.decoder, sy, first, end, greys.data());
        for (size_t k = 0; k < span; ++k) totals[k + 1] += greys[k];
    }
    for (size_t k = 0; k < span; ++k) totals[k + 1] += totals[k];
}

// The same totals of a one-bit source from the count of ones of each column, the rows'
// bytes added a byte of counts a column at a time (eight columns an addition).
void OneBitTotals(const HalftoneInputs& inputs, LONG rowFirst, LONG rowEnd, LONG first, LONG end,
                  std::vector<uint64_t>& lanes, std::vector<uint32_t>& ones, std::vector<uint64_t>& totals) {
    const Bitmap& source = *inputs.source;
    const BYTE* table = inputs.decoder->Table();
    const uint64_t grey0 = table[0];
    const uint64_t grey1 = table[1];
    const size_t span = static_cast<size_t>(end - first);
    const LONG firstByte = first >> 3;
    const size_t bytes = static_cast<size_t>(((end - 1) >> 3) - firstByte + 1);
    const size_t skip = static_cast<size_t>(first & 7);  // lanes before the span's first column
    lanes.assign(bytes, 0);
    ones.assign(span, 0);
    // A lane holds up to 255: the counts move to `ones` every 255 rows.
    for (LONG top = rowFirst; top < rowEnd; top += 255) {
        const LONG bottom = static_cast<LONG>(std::min<int64_t>(rowEnd, int64_t{top} + 255));
        for (LONG sy = top; sy < bottom; ++sy) {
            const BYTE* row = source.scan0 + int64_t{sy} * source.delta + firstByte;
            for (size_t k = 0; k < bytes; ++k) lanes[k] += kSpread.entry[row[k]];
        }
        const BYTE* counts = reinterpret_cast<const BYTE*>(lanes.data()) + skip;
        for (size_t k = 0; k < span; ++k) ones[k] += counts[k];
        std::fill(lanes.begin(), lanes.end(), 0);
    }
    const uint64_t rows = static_cast<uint64_t>(rowEnd - rowFirst);
    totals[0] = 0;
    for (size_t k = 0; k < span; ++k) totals[k + 1] = totals[k] + ones[k] * grey1 + (rows - ones[k]) * grey0;
}

// What a one-bit source value gives at every dither cell: its target bit, or -1 when
// its grey lies between the thresholds and the cells differ.
int DecidedBit(const HalftoneInputs& inputs, ULONG value) {
    int grey = inputs.decoder->Table()[value];
    if (inputs.negative) grey = 255 - grey;
    const bool white = grey > Threshold(63);
    if (!white && grey > Threshold(0)) return -1;
    return static_cast<int>(white ? inputs.white : inputs.white ^ 1u);
}

// The target bit of a pixel whose window of `count` source pixels holds `ones` ones.
struct OneBitResult {
    const DitherLimits& limits;
    uint64_t grey0;
    uint64_t grey1;
    ULONG white;

    ULONG Bit(uint64_t ones, uint64_t count, int dy, int dx) const {
        const bool w = limits.White(ones * grey1 + (count - ones) * grey0, count, dy, dx);
        return w ? white : white ^ 1u;
    }
    // The bit goes from `Flip()` to its other value (if at all) as the ones rise: the
    // mean grey rises with them when grey1 > grey0, and whiteness with it unless negative.
    ULONG Flip() const {
        const bool whiter = (grey1 > grey0) != limits.negative;
        return whiter == (white == 1) ? 0u : 1u;
    }
    // The fewest ones whose bit is not Flip() (count + 1 when none), so that the bit is
    // (ones >= step) ^ Flip().
    uint64_t Step(uint64_t count, int dy, int dx) const {
        const ULONG flip = Flip();
        uint64_t low = 0;
        uint64_t high = count + 1;
        while (low < high) {
            const uint64_t mid = (low + high) / 2;
            if (Bit(mid, count, dy, dx) != flip) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        return low;
    }
};

// Each byte's bits in the opposite order.
struct ReversedBytes {
    BYTE value[256];
    ReversedBytes() {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned r = 0;
            for (unsigned k = 0; k < 8; ++k) r |= ((b >> k) & 1u) << (7 - k);
            value[b] = static_cast<BYTE>(r);
        }
    }
};
const ReversedBytes kReversed;

// A source exactly twice as wide as the target: away from the edges every pixel's window
// is four columns starting two after its left neighbour's, so sixteen pixels from one on
// a byte boundary are summed and compared at once. Only with SSE2; without it no pixel
// takes this way.
class HalfWidth {
public:
    static constexpr LONG kChunk = 16;
    static constexpr bool kAvailable =
#if defined(__SSE2__)
        true;
#else
        false;
#endif

    HalfWidth(const OneBitResult& result, int dxPhase) : result_(result), dxPhase_(dxPhase) {}

    // Ready for a target row of dither phase dy whose windows are `rows` rows high.
    void Row(int dy, uint64_t rows) {
        if (rows == rows_[dy]) return;
        rows_[dy] = rows;
        for (int k = 0; k < 8; ++k) {
            step_[dy][k] = static_cast<int16_t>(result_.Step(4 * rows, dy, (dxPhase_ + k) & 7));
        }
    }

    // The bits of sixteen pixels (first pixel in the top bit of the first byte) whose
    // first window starts at counts[0]; counts holds 34 readable bytes from there.
    void Chunk(const BYTE* counts, int dy, BYTE out[2]) const {
#if defined(__SSE2__)
        const __m128i step = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step_[dy]));
        const __m128i low = _mm_set1_epi16(0xFF);
        // Lane k of a pair sum: the counts of columns 2k and 2k + 1 from p.
        const auto pairs = [&](const BYTE* p) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            return _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8));
        };
        const __m128i first = _mm_add_epi16(pairs(counts), pairs(counts + 2));
        const __m128i second = _mm_add_epi16(pairs(counts + 16), pairs(counts + 18));
        const __m128i fewer = _mm_packs_epi16(_mm_cmpgt_epi16(step, first), _mm_cmpgt_epi16(step, second));
        const unsigned below = static_cast<unsigned>(_mm_movemask_epi8(fewer));
        // A pixel's bit is Flip() exactly where its ones are below the step.
        const BYTE keep = result_.Flip() != 0 ? 0x00 : 0xFF;
        out[0] = static_cast<BYTE>(kReversed.value[below & 0xFF] ^ keep);
        out[1] = static_cast<BYTE>(kReversed.value[below >> 8] ^ keep);
#else
        (void)counts;
        (void)dy;
        (void)out;
#endif
    }

private:
    const OneBitResult& result_;
    int dxPhase_;
    uint64_t rows_[8] = {};  // the window height each row of steps is for; 0: none yet
    alignas(16) int16_t step_[8][8] = {};
};

// The ones of each column of a window of source rows, a byte a column in words of eight
// columns (at most 255 rows). The rows a window shares with the next one, which starts
// lower, are kept apart, so that the next adds only its own new rows: at half the height
// each source row is counted once, not twice.
class ColumnCounts {
public:
    ColumnCounts(const Bitmap& source, LONG firstByte, size_t words, bool kinds)
        : source_(source), firstByte_(firstByte), words_(words), withKinds_(kinds) {
        lanes_.assign(words, 0);
        kept_.assign(words, 0);
        next_.assign(words, 0);
        kinds_.assign(words + 1, 3);  // the one past the span: no run goes on into it
    }

    // The counts of rows [first, end); `nextFirst` is where the next window starts (or
    // any value at or past `end` when none follows).
    void Count(LONG first, LONG end, LONG nextFirst) {
        if (first == first_ && end == end_) return;
        // The kept rows [first, keptEnd) are used only when they start this window.
        const bool useKept = keptValid_ && keptFirst_ == first && keptEnd_ <= end;
        const LONG from = useKept ? keptEnd_ : first;
        // Rows from `split` on are shared with the next window and counted apart.
        const bool keep = nextFirst > first && nextFirst >= from && nextFirst < end;
        const LONG split = keep ? nextFirst : end;
        const BYTE* rows[255];
        size_t own = 0;
        for (LONG sy = from; sy < split; ++sy) rows[own++] = RowAt(sy);
        size_t all = own;
        for (LONG sy = split; sy < end; ++sy) rows[all++] = RowAt(sy);
        const uint64_t full = static_cast<uint64_t>(end - first) * 0x0101010101010101ull;
        if (!useKept) std::fill(kept_.begin(), kept_.end(), 0);
        WithRows(rows, own, [&](auto mine) {
            WithRows(rows + own, all - own, [&](auto theirs) {
                const uint64_t* kept = kept_.data();
                uint64_t* next = next_.data();
                uint64_t* lanes = lanes_.data();
                for (size_t k = 0; k < words_; ++k) {
                    const uint64_t shared = theirs(k);
                    next[k] = shared;
                    lanes[k] = kept[k] + mine(k) + shared;
                }
            });
        });
        if (withKinds_) {
            for (size_t k = 0; k < words_; ++k) kinds_[k] = lanes_[k] == 0 ? 0 : lanes_[k] == full ? 1 : 2;
        }
        kept_.swap(next_);
        keptValid_ = keep;
        keptFirst_ = split;
        keptEnd_ = end;
        first_ = first;
        end_ = end;
    }

    // Column c's count is byte c - 8 x firstByte.
    const BYTE* Bytes() const { return reinterpret_cast<const BYTE*>(lanes_.data()); }
    // Of each word: 0 all zeros, 1 all ones, 2 mixed (only when asked for kinds).
    const BYTE* Kinds() const { return kinds_.data(); }

private:
    // The spread bytes k of a few rows added, the rows held where the compiler can keep
    // them in registers.
    template <size_t N>
    struct FewRows {
        const BYTE* row[N];
        uint64_t operator()(size_t k) const {
            uint64_t sum = 0;
            for (size_t r = 0; r < N; ++r) sum += kSpread.entry[row[r][k]];
            return sum;
        }
    };
    struct ManyRows {
        const BYTE* const* row;
        size_t n;
        uint64_t operator()(size_t k) const {
            uint64_t sum = 0;
            for (size_t r = 0; r < n; ++r) sum += kSpread.entry[row[r][k]];
            return sum;
        }
    };
    template <typename Body>
    static void WithRows(const BYTE* const* rows, size_t n, Body body) {
        switch (n) {
            case 0: body([](size_t) { return uint64_t{0}; }); break;
            case 1: body(FewRows<1>{{rows[0]}}); break;
            case 2: body(FewRows<2>{{rows[0], rows[1]}}); break;
            case 3: body(FewRows<3>{{rows[0], rows[1], rows[2]}}); break;
            default: body(ManyRows{rows, n}); break;
        }
    }
    const BYTE* RowAt(LONG sy) const { return source_.scan0 + int64_t{sy} * source_.delta + firstByte_; }

    const Bitmap& source_;
    LONG firstByte_;
    size_t words_;
    bool withKinds_;
    std::vector<uint64_t> lanes_;
    std::vector<uint64_t> kept_;
    std::vector<uint64_t> next_;
    std::vector<BYTE> kinds_;
    LONG first_ = 0;
    LONG end_ = 0;  // the rows the lanes hold; none yet
    bool keptValid_ = false;
    LONG keptFirst_ = 0;
    LONG keptEnd_ = 0;
};

// A one-bit source whose boxes are at most kSparseWidth columns wide and 255 rows high,
// not mirrored across and without a mask: each box row's ones counted a byte a column,
// and runs of target pixels whose columns are all ones or all zeros (most of a page)
// given their one result at once; the other pixels are worked out as by the totals.
constexpr LONG kSparseWidth = 64;

bool HalftoneOneBitRuns(const Bitmap& target, const Rects& region, const StretchMap& map,
                        const HalftoneInputs& inputs) {
    const Bitmap& source = *inputs.source;
    const BYTE* table = inputs.decoder->Table();
    if (source.bits != 1 || table == nullptr || inputs.mask.bitmap != nullptr || map.mirrorX) return false;
    const int64_t m = int64_t{map.source.bottom} - map.source.top;
    const int64_t n = int64_t{map.target.bottom} - map.target.top;
    const int64_t mx = int64_t{map.source.right} - map.source.left;
    const int64_t nx = int64_t{map.target.right} - map.target.left;
    // The widest box: the box and half a box either side, both rounded up.
    if (2 * (m / n + 1) > 255 || 2 * (mx / nx + 1) > kSparseWidth) return false;
    const int uniform[2] = {DecidedBit(inputs, 0), DecidedBit(inputs, 1)};
    const DitherLimits limits(inputs);
    const uint64_t grey0 = table[0];
    const uint64_t grey1 = table[1];
    const OneBitResult result{limits, grey0, grey1, inputs.white};
    HalfWidth half(result, Phase(0, inputs.offset.x, inputs.origin.x));
    const bool halfWidth = HalfWidth::kAvailable && mx == 2 * nx;
    ColumnBoxes columns;
    RowBits out;
    for (const RECTL& r : region) {
        columns.Make(map, r.left, r.right);
        if (columns.spanFirst == columns.spanEnd) continue;
        const LONG firstByte = columns.spanFirst >> 3;
        const size_t bytes = static_cast<size_t>(((columns.spanEnd - 1) >> 3) - firstByte + 1);
        // Column c's count is byte c - 8 x firstByte of the lanes.
        const LONG base = firstByte * 8;
        size_t readEnd = columns.readable.size();
        while (readEnd > 0 && columns.readable[readEnd - 1] == 0) --readEnd;
        // At half the width, the pixels [wholeFirst, wholeEnd) have whole windows of four
        // columns, every other window cut by the source's edges.
        size_t wholeFirst = 0;
        size_t wholeEnd = 0;
        if (halfWidth) {
            while (wholeFirst < readEnd && columns.ends[wholeFirst] - columns.firsts[wholeFirst] != 4) ++wholeFirst;
            wholeEnd = wholeFirst;
            while (wholeEnd < readEnd && columns.ends[wholeEnd] - columns.firsts[wholeEnd] == 4) ++wholeEnd;
        }
        ColumnCounts counts(source, firstByte, bytes, !halfWidth);
        const BYTE* kinds = counts.Kinds();
        for (LONG y = r.top; y < r.bottom; ++y) {
            LONG rowFirst;
            LONG rowEnd;
            if (!map.Rows(y, &rowFirst, &rowEnd)) continue;
            const uint64_t rows = static_cast<uint64_t>(rowEnd - rowFirst);
            LONG nextFirst = rowEnd;
            LONG nextEnd;
            if (y + 1 < r.bottom && !map.Rows(y + 1, &nextFirst, &nextEnd)) nextFirst = rowEnd;
            counts.Count(rowFirst, rowEnd, nextFirst);
            const int dy = Phase(y, inputs.offset.y, inputs.origin.y);
            if (halfWidth) half.Row(dy, rows);
            out.Start(r.left, r.right);
            const BYTE* bytesOf = counts.Bytes();
            // One pixel worked out from the counts of its window's columns.
            const auto pixel = [&](size_t i) {
                const LONG x = r.left + static_cast<LONG>(i);
                const LONG a = columns.firsts[i] - base;
                const LONG b = columns.ends[i] - base;
                uint64_t ones = 0;
                for (LONG c = a; c < b; ++c) ones += bytesOf[c];
                const uint64_t count = rows * static_cast<uint64_t>(b - a);
                const bool white = limits.White(ones * grey1 + (count - ones) * grey0, count, dy,
                                                Phase(x, inputs.offset.x, inputs.origin.x));
                out.Set(x, white ? inputs.white : inputs.white ^ 1u);
            };
            if (halfWidth) {
                // The whole windows sixteen pixels at a time from a byte boundary, the
                // pixels before, between and after them one by one.
                size_t chunk = wholeFirst + static_cast<size_t>((8 - ((r.left + static_cast<LONG>(wholeFirst)) & 7)) & 7);
                for (size_t i = 0; i < readEnd;) {
                    if (i == chunk && i + HalfWidth::kChunk <= wholeEnd) {
                        BYTE bits[2];
                        half.Chunk(bytesOf + (columns.firsts[i] - base), dy, bits);
                        out.SetByte(r.left + static_cast<LONG>(i), bits[0]);
                        out.SetByte(r.left + static_cast<LONG>(i) + 8, bits[1]);
                        i += HalfWidth::kChunk;
                        chunk = i;
                        continue;
                    }
                    if (columns.readable[i] != 0) pixel(i);
                    ++i;
                }
                out.WriteTo(target, y);
                continue;
            }
            size_t i = 0;
            while (i < readEnd) {
                if (columns.readable[i] == 0) {
                    ++i;
                    continue;
                }
                const LONG a = columns.firsts[i] - base;
                const BYTE kind = kinds[static_cast<size_t>(a >> 3)];
                if (kind < 2 && uniform[kind] >= 0) {
                    // The columns from a to the lane where the kind changes are uniform:
                    // every pixel whose box ends by then takes the one result.
                    size_t lane = static_cast<size_t>(a >> 3) + 1;
                    while (kinds[lane] == kind) ++lane;
                    const LONG limit = static_cast<LONG>(lane * 8) + base;
                    // Unmirrored boxes move right as the pixels do, and the readable pixels
                    // are one stretch: the run ends at the first box reaching past it.
                    const size_t j = static_cast<size_t>(
                        std::upper_bound(columns.ends.begin() + static_cast<ptrdiff_t>(i),
                                         columns.ends.begin() + static_cast<ptrdiff_t>(readEnd), limit) -
                        columns.ends.begin());
                    if (j > i) {
                        out.SetRun(r.left + static_cast<LONG>(i), r.left + static_cast<LONG>(j),
                                   static_cast<ULONG>(uniform[kind]));
                        i = j;
                        continue;
                    }
                }
                pixel(i);
                ++i;
            }
            out.WriteTo(target, y);
        }
    }
    return true;
}

// The halftone: the source rows of a target row's box summed into running column totals
// once, the box of each target column then read from them.
void HalftoneByBoxes(const Bitmap& target, const Rects& region, const StretchMap& map, const HalftoneInputs& inputs,
                     bool general) {
    const DitherLimits limits(inputs);
    const bool oneBit = !general && inputs.source->bits == 1 && inputs.decoder->Table() != nullptr;
    ColumnBoxes columns;
    RowBits out;
    std::vector<BYTE> greys;
    std::vector<uint64_t> lanes;
    std::vector<uint32_t> ones;
    std::vector<uint64_t> totals;
    for (const RECTL& r : region) {
        columns.Make(map, r.left, r.right);
        if (columns.spanFirst == columns.spanEnd) continue;
        totals.resize(static_cast<size_t>(columns.spanEnd - columns.spanFirst) + 1);
        LONG boxFirst = 0;
        LONG boxEnd = 0;  // the rows the totals hold; none yet
        for (LONG y = r.top; y < r.bottom; ++y) {
            LONG rowFirst;
            LONG rowEnd;
            LONG centreRow = 0;
            if (!map.Rows(y, &rowFirst, &rowEnd)) continue;
            if (inputs.mask.bitmap != nullptr && !map.CentreRow(y, &centreRow)) continue;
            if (rowFirst != boxFirst || rowEnd != boxEnd) {
                if (oneBit) {
                    OneBitTotals(inputs, rowFirst, rowEnd, columns.spanFirst, columns.spanEnd, lanes, ones, totals);
                } else {
                    DecodedTotals(inputs, rowFirst, rowEnd, columns.spanFirst, columns.spanEnd, greys, totals);
                }
                boxFirst = rowFirst;
                boxEnd = rowEnd;
            }
            const int dy = Phase(y, inputs.offset.y, inputs.origin.y);
            const uint64_t rows = static_cast<uint64_t>(rowEnd - rowFirst);
            out.Start(r.left, r.right);
            for (size_t i = 0; i < columns.readable.size(); ++i) {
                if (columns.readable[i] == 0) continue;
                const LONG x = r.left + static_cast<LONG>(i);
                if (inputs.mask.bitmap != nullptr) {
                    LONG centreColumn;
                    if (!map.CentreColumn(x, &centreColumn) || !inputs.mask.Selects(centreColumn, centreRow)) continue;
                }
                const size_t a = static_cast<size_t>(columns.firsts[i] - columns.spanFirst);
                const size_t b = static_cast<size_t>(columns.ends[i] - columns.spanFirst);
                const bool white = limits.White(totals[b] - totals[a], rows * (b - a), dy,
                                                Phase(x, inputs.offset.x, inputs.origin.x));
                out.Set(x, white ? inputs.white : inputs.white ^ 1u);
            }
            out.WriteTo(target, y);
        }
    }
}

// Eight bytes as one word, the first byte the highest (the order of a row's pixels).
inline uint64_t LoadHighFirst(const BYTE* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

inline void StoreHighFirst(BYTE* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

// Writes n bits from source bit sx of `from` to target bit tx of `to`, each through
// `flip` (0x00 or 0xFF), or every bit `fill` (0x00 or 0xFF) when fill >= 0.
void CopyBitRun(BYTE* to, int64_t tx, const BYTE* from, int64_t sx, int64_t n, BYTE flip, int fill) {
    const int64_t lowByte = sx >> 3;
    const int64_t highByte = (sx + n - 1) >> 3;
    const int64_t firstByte = tx >> 3;
    const int64_t lastByte = (tx + n - 1) >> 3;
    const int64_t shift = sx - tx;  // source bit of target bit p: p + shift
    // Eight source bits from bit s, 0 outside the run's bytes.
    const auto eight = [&](int64_t s) -> unsigned {
        const int64_t q = s >> 3;
        const unsigned sh = static_cast<unsigned>(s & 7);
        const unsigned a = q >= lowByte && q <= highByte ? from[q] : 0u;
        const unsigned b = sh != 0 && q + 1 >= lowByte && q + 1 <= highByte ? from[q + 1] : 0u;
        return ((a << 8 | b) >> (8 - sh)) & 0xFFu;
    };
    const auto value = [&](int64_t k) -> BYTE {
        return static_cast<BYTE>(fill >= 0 ? fill : (eight(k * 8 + shift) ^ flip));
    };
    const auto merge = [&](int64_t k) {
        const int64_t from8 = std::max<int64_t>(tx, k * 8) - k * 8;
        const int64_t to8 = std::min<int64_t>(tx + n, k * 8 + 8) - k * 8;
        const BYTE mask = static_cast<BYTE>((0xFFu >> from8) & (0xFFu << (8 - to8)));
        to[k] = static_cast<BYTE>((to[k] & ~mask) | (value(k) & mask));
    };
    merge(firstByte);
    if (lastByte == firstByte) return;
    int64_t k = firstByte + 1;
    // Inside the run every byte's source bits lie within it: eight bytes a step.
    const int64_t s0 = k * 8 + shift;
    const unsigned sh = static_cast<unsigned>(s0 & 7);
    const uint64_t flip64 = flip != 0 ? ~uint64_t{0} : 0;
    for (; k + 8 <= lastByte; k += 8) {
        uint64_t v;
        if (fill >= 0) {
            v = fill != 0 ? ~uint64_t{0} : 0;
        } else {
            const BYTE* q = from + ((k * 8 + shift) >> 3);
            v = LoadHighFirst(q);
            if (sh != 0) v = v << sh | q[8] >> (8 - sh);
            v ^= flip64;
        }
        StoreHighFirst(to + k, v);
    }
    for (; k < lastByte; ++k) to[k] = value(k);
    merge(lastByte);
}

// A one-bit source at its own size whose two values are decided: every target row is the
// source row's bits, kept, inverted or all one value.
bool CopyOwnSize(const Bitmap& target, const Rects& region, const StretchMap& map, const HalftoneInputs& inputs) {
    const Bitmap& source = *inputs.source;
    if (source.bits != 1 || inputs.decoder->Table() == nullptr || inputs.mask.bitmap != nullptr || map.mirrorX ||
        map.target.right - map.target.left != map.source.right - map.source.left ||
        map.target.bottom - map.target.top != map.source.bottom - map.source.top) {
        return false;
    }
    const int zero = DecidedBit(inputs, 0);
    const int one = DecidedBit(inputs, 1);
    if (zero < 0 || one < 0) return false;
    const BYTE flip = zero == 1 ? 0xFF : 0x00;
    const int fill = zero == one ? (zero != 0 ? 0xFF : 0x00) : -1;
    // Target column x reads source column x + dx; only the readable columns are drawn.
    const int64_t dx = int64_t{map.source.left} - map.target.left;
    for (const RECTL& r : region) {
        const int64_t left = std::max<int64_t>(r.left, int64_t{map.readable.left} - dx);
        const int64_t right = std::min<int64_t>(r.right, int64_t{map.readable.right} - dx);
        if (left >= right) continue;
        for (LONG y = r.top; y < r.bottom; ++y) {
            LONG sy;
            LONG rowEnd;
            if (!map.Rows(y, &sy, &rowEnd)) continue;
            BYTE* to = target.scan0 + int64_t{y} * target.delta;
            const BYTE* from = source.scan0 + int64_t{sy} * source.delta;
            CopyBitRun(to, left, from, left + dx, right - left, flip, fill);
        }
    }
    return true;
}

}  // namespace

// Each target pixel: the mean grey of the source pixels it averages, against the dither
// cell at its position from the halftone origin.
void Halftone(const Bitmap& target, const Rects& region, const StretchMap& map, const HalftoneInputs& inputs) {
    const bool general = generalHalftoneOnly;
    if (!general && CopyOwnSize(target, region, map, inputs)) return;
    if (!general && HalftoneOneBitRuns(target, region, map, inputs)) return;
    HalftoneByBoxes(target, region, map, inputs, general);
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

void standin::engine::UseGeneralHalftoneOnly(bool on) { generalHalftoneOnly = on; }
