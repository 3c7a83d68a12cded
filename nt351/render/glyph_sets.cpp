// Building the two glyph sets from the code pages. Sizes come from our FD_GLYPHSET
// record (64-bit run pointers), never from the 32-bit one's arithmetic.
#include "nt351/render/glyph_sets.h"

#include <cstddef>
#include <cstring>

#include "platform/base/winbase.h"

// Turns two code pages into glyph sets, each one zeroed LocalAlloc block holding a header, a run
// table and then the glyph handles. Both builders measure first and fill afterwards, so the two
// passes must agree on their counts. The single-byte path converts 256 bytes, sorts them and calls
// BuildGlyphRuns twice. The Shift-JIS path spells out this table as bytes, converts code by code,
// inverts the result into a table from character to code and scans that twice. The walks over this
// table share its order, which ties a code's bytes to its character.
const DbcsRange DbcsRangeTable[] = {
    {0x0020, 95},  {0x00A1, 63},  {0x8140, 63}, {0x8180, 45}, {0x81B8, 8},  {0x81C8, 7},  {0x81DA, 15},
    {0x81F0, 8},   {0x81FC, 1},   {0x824F, 10}, {0x8260, 26}, {0x8281, 26}, {0x829F, 83}, {0x8340, 63},
    {0x8380, 23},  {0x839F, 24},  {0x83BF, 24}, {0x8440, 33}, {0x8470, 15}, {0x8480, 18}, {0x849F, 32},
    {0x8740, 30},  {0x875F, 23},  {0x877E, 31}, {0x889F, 94}, {0x8940, 63}, {0x8980, 125}, {0x8A40, 63},
    {0x8A80, 125}, {0x8B40, 63},  {0x8B80, 125}, {0x8C40, 63}, {0x8C80, 125}, {0x8D40, 63}, {0x8D80, 125},
    {0x8E40, 63},  {0x8E80, 125}, {0x8F40, 63}, {0x8F80, 125}, {0x9040, 63}, {0x9080, 125}, {0x9140, 63},
    {0x9180, 125}, {0x9240, 63},  {0x9280, 125}, {0x9340, 63}, {0x9380, 125}, {0x9440, 63}, {0x9480, 125},
    {0x9540, 63},  {0x9580, 125}, {0x9640, 63}, {0x9680, 125}, {0x9740, 63}, {0x9780, 125}, {0x9840, 51},
    {0x989F, 94},  {0x9940, 63},  {0x9980, 125}, {0x9A40, 63}, {0x9A80, 125}, {0x9B40, 63}, {0x9B80, 125},
    {0x9C40, 63},  {0x9C80, 125}, {0x9D40, 63}, {0x9D80, 125}, {0x9E40, 63}, {0x9E80, 125}, {0x9F40, 63},
    {0x9F80, 125}, {0xE040, 63},  {0xE080, 125}, {0xE140, 63}, {0xE180, 125}, {0xE240, 63}, {0xE280, 125},
    {0xE340, 63},  {0xE380, 125}, {0xE440, 63}, {0xE480, 125}, {0xE540, 63}, {0xE580, 125}, {0xE640, 63},
    {0xE680, 125}, {0xE740, 63},  {0xE780, 125}, {0xE840, 63}, {0xE880, 125}, {0xE940, 63}, {0xE980, 125},
    {0xEA40, 63},  {0xEA80, 37},  {0xED40, 63}, {0xED80, 125}, {0xEE40, 63}, {0xEE80, 109}, {0xEEEF, 14},
    {0xFA40, 63},  {0xFA80, 125}, {0xFB40, 63}, {0xFB80, 125}, {0xFC40, 12}, {0x0000, 0},
};
static_assert(sizeof DbcsRangeTable / sizeof DbcsRangeTable[0] == kDbcsRangeCount + 1);

namespace {

constexpr uint32_t kUnicodeValues = 65536;

// Frees a LocalAlloc block when the scope is left.
class LocalBlock {
public:
    // LPTR zeroes the block, and CreateGlyphSet relies on that: a zero in its inverse table means
    // that no code has claimed the character yet.
    explicit LocalBlock(SIZE_T bytes) : data_(LocalAlloc(LPTR, bytes)) {}
    ~LocalBlock() { LocalFree(data_); }
    LocalBlock(const LocalBlock&) = delete;
    LocalBlock& operator=(const LocalBlock&) = delete;
    template <typename T>
    T* as() const { return static_cast<T*>(data_); }
    bool ok() const { return data_ != nullptr; }

private:
    HLOCAL data_;
};

// Number of listed codes (each gives one character).
uint32_t DbcsCodeCount() {
    uint32_t n = 0;
    for (const DbcsRange* r = DbcsRangeTable; r->First != 0; ++r) n += r->Count;
    return n;
}

// A set of the given counts with its header written; null when memory fails.
FD_GLYPHSET* NewGlyphSet(uint32_t glyphs, uint32_t runs) {
    // Zeroed memory matters here, since CreateGlyphSet counts up a run's cGlyphs without setting
    // it first.
    auto* set = static_cast<FD_GLYPHSET*>(LocalAlloc(LPTR, GlyphSetBytes(glyphs, runs)));
    if (set == nullptr) return nullptr;
    // Covers the header and the runs but not the handles, so HandlesOf can use it as their offset;
    // it must be set before HandlesOf is called.
    set->cjThis = GlyphSetHeaderBytes(runs);
    set->flAccel = 0;
    set->cGlyphsSupported = glyphs;
    set->cRuns = runs;
    return set;
}

// The handles follow the run table.
HGLYPH* HandlesOf(FD_GLYPHSET* set) {
    return reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + set->cjThis);
}

}  // namespace

size_t GlyphSetBytes(uint32_t glyphs, uint32_t runs) {
    return GlyphSetHeaderBytes(runs) + size_t{glyphs} * sizeof(HGLYPH);
}

ULONG GlyphSetHeaderBytes(uint32_t runs) {
    return static_cast<ULONG>(offsetof(FD_GLYPHSET, awcrun) + size_t{runs} * sizeof(WCRUN));
}

uint32_t ListDbcsCodes(BYTE* buffer, BYTE charSet) {
    if (charSet != kShiftJisCharSet) return 0;
    uint32_t at = 0;
    for (const DbcsRange* r = DbcsRangeTable; r->First != 0; ++r) {
        for (uint32_t k = 0; k < r->Count; ++k) {
            const uint32_t code = r->First + k;
            // 0x8140 goes out as 0x81 then 0x40, 0x0020 as the single byte 0x20. The position also
            // advances without a buffer, so measuring and writing give the same size.
            if (code >= 0x100) {
                if (buffer != nullptr) buffer[at] = static_cast<BYTE>(code >> 8);
                ++at;
            }
            if (buffer != nullptr) buffer[at] = static_cast<BYTE>(code);
            ++at;
        }
    }
    if (buffer != nullptr) buffer[at] = 0;
    return at + 1;
}

void SortCodePoints(WCHAR* chars, BYTE* bytes, uint32_t n) {
    for (uint32_t i = 1; i < n; ++i) {
        const WCHAR c = chars[i];
        const BYTE b = bytes[i];
        uint32_t j = i;
        // Strictly greater, so equal characters stay in order and BuildGlyphRuns later keeps the
        // lowest byte. Characters 5, 3, 3 with bytes 0, 1, 2 become 3, 3, 5 with bytes 1, 2, 0.
        while (j > 0 && chars[j - 1] > c) {
            chars[j] = chars[j - 1];
            bytes[j] = bytes[j - 1];
            --j;
        }
        chars[j] = c;
        bytes[j] = b;
    }
}

uint32_t BuildGlyphRuns(const WCHAR* chars, const BYTE* bytes, uint32_t n, uint32_t runs, FD_GLYPHSET* set) {
    uint32_t run = 0;
    uint32_t glyphs = 0;
    HGLYPH* handles = set != nullptr ? HandlesOf(set) : nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        // A character that an earlier byte already gave keeps that byte.
        if (i > 0 && chars[i] == chars[i - 1]) continue;
        // Characters 0x41, 0x42, 0x42, 0x44 make two runs with three glyphs in all: the second
        // 0x42 is skipped, and 0x44 is not 0x42 + 1. Comparing with the entry before still works
        // after a skipped duplicate, which equals the last one kept.
        const bool starts = glyphs == 0 || chars[i] != chars[i - 1] + 1;
        if (starts) ++run;
        if (set != nullptr) {
            // With a set laid out for fewer runs, the work stops before anything goes past the run
            // table; the result is then larger than runs.
            if (run > runs) return run;
            WCRUN& current = set->awcrun[run - 1];
            if (starts) {
                current.wcLow = chars[i];
                current.cGlyphs = 0;
                // Points into the set's own block, so the set cannot be moved by copying its
                // bytes.
                current.phg = handles + glyphs;
            }
            ++current.cGlyphs;
            handles[glyphs] = bytes[i];
        }
        ++glyphs;
    }
    if (set != nullptr) set->cGlyphsSupported = glyphs;
    return run;
}

uint32_t MapCodePage1252(WCHAR chars[256], BYTE bytes[256]) {
    char all[256];
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<char>(i);
        bytes[i] = static_cast<BYTE>(i);
    }
    if (MultiByteToWideChar(CP_WESTERN, 0, all, 256, chars, 256) != 256) return 0;
    SortCodePoints(chars, bytes, 256);
    return BuildGlyphRuns(chars, bytes, 256, 0, nullptr);
}

FD_GLYPHSET* BuildAnsiGlyphSet() {
    WCHAR chars[256];
    BYTE bytes[256];
    const uint32_t runs = MapCodePage1252(chars, bytes);
    if (runs == 0) return nullptr;
    uint32_t glyphs = 0;
    // Counts distinct characters by the test BuildGlyphRuns uses to skip duplicates, so the handle
    // area has room for exactly those it writes.
    for (uint32_t i = 0; i < 256; ++i) glyphs += (i == 0 || chars[i] != chars[i - 1]) ? 1 : 0;
    FD_GLYPHSET* set = NewGlyphSet(glyphs, runs);
    if (set == nullptr) return nullptr;
    BuildGlyphRuns(chars, bytes, 256, runs, set);
    return set;
}

FD_GLYPHSET* CreateGlyphSet(BYTE charSet) {
    const uint32_t size = ListDbcsCodes(nullptr, charSet);
    if (size == 0) return nullptr;
    LocalBlock list(size + 1);
    if (!list.ok()) return nullptr;
    ListDbcsCodes(list.as<BYTE>(), charSet);

    // One character a listed code: each code is converted on its own, since a code that
    // code page 932 does not define (0x877F) turns into two characters and would shift
    // every later pairing; such a code gets no character.
    const uint32_t codes = DbcsCodeCount();
    LocalBlock converted(SIZE_T{codes} * sizeof(WCHAR));
    if (!converted.ok()) return nullptr;
    auto* chars = converted.as<WCHAR>();
    const auto* text = list.as<const char>();
    uint32_t at = 0, k = 0;
    for (const DbcsRange* r = DbcsRangeTable; r->First != 0; ++r) {
        for (uint32_t i = 0; i < r->Count; ++i, ++k) {
            // Must split codes at 0x100 just as ListDbcsCodes does, or the read position drifts
            // away from the code's bytes.
            const int length = r->First + i >= 0x100 ? 2 : 1;
            WCHAR wc = 0;
            // Room for one character makes a code that yields two fail, and wc goes back to 0, the
            // mark for no character.
            if (MultiByteToWideChar(CP_SHIFT_JIS, MB_PRECOMPOSED, text + at, length, &wc, 1) != 1) wc = 0;
            chars[k] = wc;
            at += static_cast<uint32_t>(length);
        }
    }

    // The first code in table order wins a character that several codes give.
    LocalBlock master(kUnicodeValues * sizeof(uint16_t));
    if (!master.ok()) return nullptr;
    // Indexed by character and holding its code; 0 can stand for no code because no listed code is
    // 0.
    auto* table = master.as<uint16_t>();
    k = 0;
    for (const DbcsRange* r = DbcsRangeTable; r->First != 0; ++r) {
        for (uint32_t i = 0; i < r->Count; ++i, ++k) {
            // U+7E8A comes from both 0xED40 and 0xFA5C and gets 0xED40, which is earlier in the
            // table, whereas WideCharToMultiByte picks 0xFA5C.
            if (chars[k] != 0 && table[chars[k]] == 0) table[chars[k]] = static_cast<uint16_t>(r->First + i);
        }
    }

    uint32_t glyphs = 0, runs = 0;
    for (uint32_t wc = 0; wc < kUnicodeValues; ++wc) {
        if (table[wc] == 0) continue;
        ++glyphs;
        // A run starts where the character before has no code: U+0020 to U+007E make one run of 95
        // glyphs, as neither U+001F nor U+007F has a code.
        if (wc == 0 || table[wc - 1] == 0) ++runs;
    }
    FD_GLYPHSET* set = NewGlyphSet(glyphs, runs);
    if (set == nullptr) return nullptr;
    HGLYPH* handles = HandlesOf(set);
    uint32_t run = 0;
    at = 0;
    for (uint32_t wc = 0; wc < kUnicodeValues; ++wc) {
        if (table[wc] == 0) continue;
        if (wc == 0 || table[wc - 1] == 0) {
            WCRUN& r = set->awcrun[run++];
            r.wcLow = static_cast<WCHAR>(wc);
            r.phg = handles + at;
        }
        ++set->awcrun[run - 1].cGlyphs;
        // Handles are laid down in character order, so those of a run lie side by side from its
        // phg.
        handles[at++] = table[wc];
    }
    return set;
}
