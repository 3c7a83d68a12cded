// The printer glyph cache: key, hash, lookup and download.
#include "render/glyph_cache.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "render/device_transform.h"
#include "render/glyph_images.h"
#include "render/glyph_strips.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/sheet_layout.h"

namespace {

constexpr BYTE kShiftJisCharSet = 128;
constexpr int32_t kNotionalEm = 1000;
constexpr uint32_t kStyleItalic = 1u << 0;
constexpr uint32_t kStyleBold = 1u << 1;
constexpr USHORT kBoldWeight = 700;
constexpr BYTE kOpenFont = 0xC0;
constexpr BYTE kAddGlyph = 0xC1;

// Sine x 10000 of 0..90 degrees, rounded; the arc sine looks up the first at or above.
const std::array<int32_t, 91>& SineTable() {
    static const std::array<int32_t, 91> table = [] {
        std::array<int32_t, 91> t{};
        for (int d = 0; d <= 90; ++d) t[d] = static_cast<int32_t>(std::lround(std::sin(d * M_PI / 180.0) * 10000.0));
        return t;
    }();
    return table;
}

int32_t ArcSineDegrees(int64_t v) {
    const std::array<int32_t, 91>& table = SineTable();
    const int64_t magnitude = v < 0 ? -v : v;
    int32_t d = 90;
    for (int32_t i = 0; i <= 90; ++i) {
        if (table[i] >= magnitude) {
            d = i;
            break;
        }
    }
    return v < 0 ? 360 - d : d;
}

// The key's size of a mapped em vector in the printer's units.
uint32_t KeySize(int64_t hyp, bool shiftJis, int64_t dpi) {
    if (dpi <= 0) dpi = 600;
    const int64_t size = shiftJis ? hyp * 720 / dpi : (hyp * 120 / 33) * 400 / dpi;
    return static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX));
}

bool SameKey(const GlyphCacheEntry& e, const GlyphKeyRecord& k) {
    return e.wChar == k.wChar && e.ulFontFile == k.ulFontFile && e.ulTrueTypeId == k.ulTrueTypeId &&
           e.ulWidth == k.ulWidth && e.ulHeight == k.ulHeight && e.flStyle == k.flStyle && e.lAngle == k.lAngle;
}

void Append(PrinterPdev* pdev, uint32_t hash, GlyphCacheEntry* entry) {
    entry->pNext = nullptr;
    GlyphCacheEntry** link = &pdev->apGlyphBucket[hash];
    while (*link != nullptr) link = &(*link)->pNext;
    *link = entry;
}

// The printer's point at the glyph, then CB when needed and CC.
void PrintHeldGlyph(PrinterPdev* pdev, const GlyphCacheEntry& entry, GLYPHPOS* pgp, const POINTL* position) {
    SelectGlyphFont(pdev, entry.wFontId);
    PositionGlyph(pdev, position != nullptr ? *position : pgp->ptl, pdev->GlyphKey.ptlOrigin);
    PrintGlyphCell(pdev, entry.wCell);
}

void WriteU16(BYTE* at, uint32_t v) {
    at[0] = static_cast<BYTE>(v >> 8);
    at[1] = static_cast<BYTE>(v);
}

}  // namespace

uint32_t GlyphIntSqrt(uint64_t n) {
    if (n == 0) return 0;
    uint64_t x = 1;
    for (int i = 0; i < 200; ++i) {
        const uint64_t next = (x + n / x) / 2;
        if (next == x || x == n / x) break;
        // Newton's steps end oscillating between two neighbours; the smaller is the root.
        if (next == x + 1 && (n / next) == x) break;
        x = next;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(x, UINT32_MAX));
}

int64_t GlyphApproxHypot(int64_t a, int64_t b) {
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    if (a == 0) return b;
    if (b == 0) return a;
    int64_t l = std::max(a, b);
    const int64_t s = std::min(a, b);
    // Each step adds about s^2 / (4 l): l grows while the steps' sum stays below s^2 / 4.
    int64_t sum = l;
    while (4 * sum < s * s) {
        ++l;
        sum += l;
    }
    return l;
}

int32_t GlyphEscapement(int64_t m11, int64_t m12, int64_t m21, int64_t m22) {
    if (m12 == 0 && m21 == 0 && m11 >= 1 && m22 > 0) return 0;
    if (m11 == 0 && m22 == 0) return m12 < 0 ? 90 : 270;
    const uint32_t length = GlyphIntSqrt(static_cast<uint64_t>(m11 * m11 + m12 * m12));
    int32_t angle = length == 0 ? 0 : ArcSineDegrees(-m12 * 10000 / length);
    if (m11 < 0) {
        if (angle == 0) {
            angle = 180;
        } else if (angle < 180) {
            angle = 180 - angle;
        } else if (angle > 180) {
            angle = 540 - angle;
        }
    }
    return angle % 360;
}

BOOL SetFontInfo(PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, uint16_t character) {
    IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    XFORML m{};
    if (ifi == nullptr || pxo == nullptr || XFORMOBJ_iGetXform(pxo, &m) == DDI_ERROR) return FALSE;
    GlyphKeyRecord& key = pdev->GlyphKey;
    key.ulFontFile = static_cast<uint32_t>(pfo->iFile);
    key.ulTrueTypeId = static_cast<uint32_t>(pfo->iTTUniq);
    key.wChar = character;
    key.flStyle = 0;
    if ((pfo->flFontType & FO_SIM_ITALIC) != 0 || ifi->ptlCaret.x != 0) key.flStyle |= kStyleItalic;
    if ((pfo->flFontType & FO_SIM_BOLD) != 0 || ifi->usWinWeight >= kBoldWeight) key.flStyle |= kStyleBold;

    const int64_t dpi = pdev->dm.Public.dmPrintQuality > 0 ? pdev->dm.Public.dmPrintQuality : 600;
    auto scaled = [&](FLOATL e) {
        const double v = static_cast<double>(e) * 1000.0 * 18432.0 / static_cast<double>(dpi);
        return static_cast<int64_t>(std::clamp(v, -2.0e9, 2.0e9));
    };
    key.lAngle = GlyphEscapement(scaled(m.eM11), scaled(m.eM12), scaled(m.eM21), scaled(m.eM22));

    const bool shiftJis = ifi->jWinCharSet == kShiftJisCharSet;
    const LONG em = shiftJis && ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : kNotionalEm;
    POINTL in[2] = {{0, em}, {em, 0}};
    POINTL out[2] = {};
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOL, 2, in, out)) return FALSE;
    key.ulHeight = KeySize(GlyphApproxHypot(out[0].x, out[0].y), shiftJis, dpi);
    key.ulWidth = KeySize(GlyphApproxHypot(out[1].x, out[1].y), shiftJis, dpi);
    return TRUE;
}

uint32_t GlyphCacheHash(const PrinterPdev* pdev) {
    const GlyphKeyRecord& key = pdev->GlyphKey;
    uint32_t t = key.ulTrueTypeId;
    t = static_cast<uint32_t>(key.lAngle) + 2 * t;
    t = key.flStyle + 2 * t;
    t = key.ulHeight + 2 * t;
    t = key.ulWidth + 2 * t;
    t = key.ulFontFile + 2 * t;
    return (key.wChar + 2 * t) % kGlyphBuckets;
}

BOOL FontCache(PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, uint16_t character, GLYPHPOS* pgp,
               const POINTL* position) {
    if (pgp == nullptr || !UsesGlyphCache(pdev) || !SetFontInfo(pdev, pfo, pxo, character)) return FALSE;
    const uint32_t hash = GlyphCacheHash(pdev);
    GLYPHBITS* bits = nullptr;
    if (!GetGlyphBits(pfo, pgp, &bits)) return FALSE;
    GlyphKeyRecord& key = pdev->GlyphKey;
    key.pjBits = bits->aj;
    const GlyphBitmap bitmap = GlyphBitmapOf(bits);
    key.cxBits = bitmap.cx;
    key.cyBits = bitmap.cy;
    key.ptlOrigin = bits->ptlOrigin;
    if (RemapCacheFont(pdev, pdev->apGlyphBucket[hash], pgp, position, pfo)) return TRUE;

    auto* entry = static_cast<GlyphCacheEntry*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(GlyphCacheEntry), kPdevMemTag));
    if (entry == nullptr) return FALSE;
    entry->ulFontFile = key.ulFontFile;
    entry->ulTrueTypeId = key.ulTrueTypeId;
    entry->ulWidth = key.ulWidth;
    entry->ulHeight = key.ulHeight;
    entry->flStyle = key.flStyle;
    entry->lAngle = key.lAngle;
    entry->wChar = key.wChar;
    entry->wCell = 0;
    entry->wFontId = kFirstDownloadFontId;
    if (SetRemapCacheFont(pdev, hash, entry, pgp, position, pfo)) return TRUE;
    EngFreeMem(entry);
    return FALSE;
}

BOOL RemapCacheFont(PrinterPdev* pdev, GlyphCacheEntry* chain, GLYPHPOS* pgp, const POINTL* position, FONTOBJ*) {
    for (GlyphCacheEntry* e = chain; e != nullptr; e = e->pNext) {
        if (!SameKey(*e, pdev->GlyphKey)) continue;
        SetGlyphTextState(pdev);
        PrintHeldGlyph(pdev, *e, pgp, position);
        return TRUE;
    }
    return FALSE;
}

BOOL SetRemapCacheFont(PrinterPdev* pdev, uint32_t hash, GlyphCacheEntry* entry, GLYPHPOS* pgp,
                       const POINTL* position, FONTOBJ*) {
    const GlyphKeyRecord& key = pdev->GlyphKey;
    if (hash >= kGlyphBuckets || entry == nullptr || key.pjBits == nullptr) return FALSE;
    const uint32_t zoom = static_cast<uint32_t>(ScalePercent(pdev));
    const GlyphBitmap source{key.pjBits, key.cxBits, key.cyBits};
    const uint64_t width = ScaledGlyphSide(source.cx, zoom);
    const uint64_t height = ScaledGlyphSide(source.cy, zoom);
    // Sizes the printer's cells take (doubled sides count as they will be sent).
    const uint64_t f = DoublesCoordinates(pdev) ? 2 : 1;
    const uint64_t side = static_cast<uint64_t>(std::max<int32_t>(pdev->alGlyphLimit[1], 0));
    const uint64_t area = static_cast<uint64_t>(std::max<int32_t>(pdev->alGlyphLimit[0], 0));
    if (zoom > 100 || width == 0 || height == 0 || width * f > side || height * f > side ||
        width * height * f * f > area) {
        return FALSE;
    }
    GlyphWork work;
    GlyphBitmap bitmap{};
    if (!PrepareGlyphBits(pdev, source, zoom, f == 2, &work, &bitmap)) return FALSE;
    GlyphBuffer strips;
    uint64_t length = 0;
    if (!BuildGlyphStrips(bitmap, &strips, &length)) return FALSE;
    // The download's length has 16 bits: a longer glyph goes as an image, not wrapped.
    if (length > 0xFFFF || bitmap.cx > 0xFFFF || bitmap.cy > 0xFFFF) return FALSE;
    const int64_t cost = static_cast<int64_t>(length) + kGlyphDownloadOverhead;
    if (cost > pdev->cbDownloadLeft || pdev->wNextCell == 0xFFFF) {
        pdev->fDownloadFull = 1;
        return FALSE;
    }
    pdev->cbDownloadLeft = static_cast<int32_t>(pdev->cbDownloadLeft - cost);
    entry->wCell = pdev->wNextCell++;
    entry->wFontId = pdev->wNextFontId;
    Append(pdev, hash, entry);

    SetGlyphTextState(pdev);
    BYTE head[kGlyphDownloadHead] = {};
    head[0] = (pdev->flMode & mode_bit::GlyphDownloaded) != 0 ? kAddGlyph : kOpenFont;
    pdev->flMode |= mode_bit::GlyphDownloaded;
    WriteU16(head + 2, entry->wFontId);
    WriteU16(head + 4, 0x0001);
    WriteU16(head + 8, bitmap.cx);
    WriteU16(head + 10, bitmap.cy);
    WriteU16(head + 18, static_cast<uint32_t>(length));
    WriteOutput(pdev, head, sizeof(head));
    WriteOutput(pdev, strips.Get(), static_cast<uint32_t>(length));
    PrintHeldGlyph(pdev, *entry, pgp, position);
    return TRUE;
}

void FreeGlyphChain(PrinterPdev*, GlyphCacheEntry* entry) {
    while (entry != nullptr) {
        GlyphCacheEntry* next = entry->pNext;
        EngFreeMem(entry);
        entry = next;
    }
}
