// The printer glyph cache: key, hash, lookup and download.
#include "render/glyph_cache.h"

#include <algorithm>

#include "render/device_transform.h"
#include "render/glyph_images.h"
#include "render/glyph_strips.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/sheet_layout.h"
#include "render/text_font.h"
#include "render/text_math.h"

namespace {

constexpr BYTE kShiftJisCharSet = 128;
constexpr int32_t kNotionalEm = 1000;
// The key's style bits.
constexpr uint32_t kKeyItalic = 1u << 0;
constexpr uint32_t kKeyBold = 1u << 1;
// A Windows font weight of 700 is the standard bold, so semi-bold faces at 600 stay unmarked in
// the key.
constexpr USHORT kBoldWeight = 700;
constexpr BYTE kOpenFont = 0xC0;
constexpr BYTE kAddGlyph = 0xC1;

// The key's size of a mapped em vector in the printer's units.
uint32_t KeySize(int64_t hyp, bool shiftJis, int64_t dpi) {
    // Both formulas divide left to right and truncate. At 600 dpi a length of 50 gives 50 x 720 /
    // 600 = 60 for Shift-JIS; for other fonts 50 x 120 / 33 = 181, then 181 x 400 / 600 = 120.
    // Reordering the divisions would change keys and so the matches.
    if (dpi <= 0) dpi = 600;
    const int64_t size = shiftJis ? hyp * 720 / dpi : (hyp * 120 / 33) * 400 / dpi;
    return static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX));
}

// Different glyphs can share a chain, so a hit needs all seven key fields equal. The bitmap
// pointer, its size and the origin also sit in GlyphKey but are not compared: they describe the
// glyph being drawn now, not its identity.
bool SameKey(const GlyphCacheEntry& e, const GlyphKeyRecord& k) {
    return e.wChar == k.wChar && e.ulFontFile == k.ulFontFile && e.ulTrueTypeId == k.ulTrueTypeId &&
           e.ulWidth == k.ulWidth && e.ulHeight == k.ulHeight && e.flStyle == k.flStyle && e.lAngle == k.lAngle;
}

// Links the entry at the chain's tail. The chain owns it from here on, and the caller must have
// checked that `hash` is below kGlyphBuckets.
void Append(PrinterPdev* pdev, uint32_t hash, GlyphCacheEntry* entry) {
    entry->pNext = nullptr;
    GlyphCacheEntry** link = &pdev->apGlyphBucket[hash];
    while (*link != nullptr) link = &(*link)->pNext;
    *link = entry;
}

// The printer's point at the glyph, then CB when needed and CC.
void PrintHeldGlyph(PrinterPdev* pdev, const GlyphCacheEntry& entry, GLYPHPOS* pgp, const POINTL* position) {
    SelectGlyphFont(pdev, entry.wFontId);
    // The origin comes from GlyphKey, not from the entry, so FontCache must have stored the
    // current glyph's origin before any held glyph is printed.
    PositionGlyph(pdev, position != nullptr ? *position : pgp->ptl, pdev->GlyphKey.ptlOrigin);
    PrintGlyphCell(pdev, entry.wCell);
}

// High byte first: 0x1234 is stored as 12 34. Bits above the low 16 are dropped, so callers check
// the range beforehand.
void WriteU16(BYTE* at, uint32_t v) {
    at[0] = static_cast<BYTE>(v >> 8);
    at[1] = static_cast<BYTE>(v);
}

}  // namespace

// Also FALSE without a transform or when the transform fails; by then part of GlyphKey is already
// overwritten, so the key must not be used after a FALSE.
BOOL SetFontInfo(PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, uint16_t character) {
    IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    if (ifi == nullptr || pxo == nullptr) return FALSE;
    GlyphKeyRecord& key = pdev->GlyphKey;
    key.ulFontFile = static_cast<uint32_t>(pfo->iFile);
    key.ulTrueTypeId = static_cast<uint32_t>(pfo->iTTUniq);
    key.wChar = character;
    key.flStyle = 0;
    // A slanted caret marks a face that is italic by design, beside the italics the engine
    // simulates.
    if ((pfo->flFontType & FO_SIM_ITALIC) != 0 || ifi->ptlCaret.x != 0) key.flStyle |= kKeyItalic;
    if ((pfo->flFontType & FO_SIM_BOLD) != 0 || ifi->usWinWeight >= kBoldWeight) key.flStyle |= kKeyBold;

    const int64_t dpi = pdev->dm.Public.dmPrintQuality > 0 ? pdev->dm.Public.dmPrintQuality : 600;
    key.lAngle = FontEscapement(pdev, pxo, false);

    const bool shiftJis = ifi->jWinCharSet == kShiftJisCharSet;
    const LONG em = shiftJis && ifi->fwdUnitsPerEm > 0 ? ifi->fwdUnitsPerEm : kNotionalEm;
    // The em is mapped once upright and once across, and the lengths of the results become height
    // and width. A length does not change under rotation, so turned text keeps its size and
    // differs only in lAngle.
    POINTL in[2] = {{0, em}, {em, 0}};
    POINTL out[2] = {};
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOL, 2, in, out)) return FALSE;
    key.ulHeight = KeySize(ApproxHypot(out[0].x, out[0].y), shiftJis, dpi);
    key.ulWidth = KeySize(ApproxHypot(out[1].x, out[1].y), shiftJis, dpi);
    return TRUE;
}

// Each step doubles the sum and adds the next field, wrapping at 32 bits, and the remainder keeps
// the index inside the bucket array. With font file 3, character 65 and the other fields 0, it
// gives (65 + 2 x 3) % 1999 = 71.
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

// Builds the key, picks its chain, fetches the bitmap, then tries the chain before downloading.
// The bitmap fields are filled even for a hit, because positioning needs the origin.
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

    auto* entry = static_cast<GlyphCacheEntry*>(AllocRecordMem(pdev, sizeof(GlyphCacheEntry), true));
    if (entry == nullptr) return FALSE;
    entry->ulFontFile = key.ulFontFile;
    entry->ulTrueTypeId = key.ulTrueTypeId;
    entry->ulWidth = key.ulWidth;
    entry->ulHeight = key.ulHeight;
    entry->flStyle = key.flStyle;
    entry->lAngle = key.lAngle;
    entry->wChar = key.wChar;
    // Placeholders: SetRemapCacheFont assigns the real cell and font once the download is certain
    // to go out.
    entry->wCell = 0;
    entry->wFontId = kFirstDownloadFontId;
    if (SetRemapCacheFont(pdev, hash, entry, pgp, position, pfo)) return TRUE;
    // SetRemapCacheFont chains the entry only after its last failure exit, so on FALSE no chain
    // points at it and it is freed here.
    FreeRecordMem(pdev, entry);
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
    // A negative limit becomes 0, which refuses every glyph, instead of a huge unsigned number
    // that would let all through.
    const uint64_t side = static_cast<uint64_t>(std::max<int32_t>(pdev->alGlyphLimit[1], 0));
    const uint64_t area = static_cast<uint64_t>(std::max<int32_t>(pdev->alGlyphLimit[0], 0));
    // With scaled sides 40 and 50 and doubling, the sides count as 80 and 100 and the area as
    // 8000. The sides are tested first, which keeps the area product within 64 bits.
    if (zoom > 100 || width == 0 || height == 0 || width * f > side || height * f > side ||
        width * height * f * f > area) {
        return FALSE;
    }
    GlyphWork work;
    GlyphBitmap bitmap{};
    if (!PrepareGlyphBits(pdev, source, zoom, f == 2, &work, &bitmap)) return FALSE;
    GlyphBuffer strips(pdev);
    uint64_t length = 0;
    if (!BuildGlyphStrips(bitmap, &strips, &length)) return FALSE;
    // The download's length has 16 bits: a longer glyph goes as an image, not wrapped.
    if (length > 0xFFFF || bitmap.cx > 0xFFFF || bitmap.cy > 0xFFFF) return FALSE;
    const int64_t cost = static_cast<int64_t>(length) + kGlyphDownloadOverhead;
    // Strip data of 200 bytes costs 252. Cell 0xFFFF is never handed out, so the counter cannot
    // wrap onto codes in use. Only these two cases set fDownloadFull; a glyph that is merely too
    // large leaves it alone.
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
    // The flag is read before it is set: the first download opens the font, and later ones add to
    // it while the flag stays set.
    head[0] = (pdev->flMode & mode_bit::GlyphDownloaded) != 0 ? kAddGlyph : kOpenFont;
    pdev->flMode |= mode_bit::GlyphDownloaded;
    WriteU16(head + 2, entry->wFontId);
    WriteU16(head + 4, 0x0001);
    WriteU16(head + 8, bitmap.cx);
    WriteU16(head + 10, bitmap.cy);
    // The length fills the last two of the 20 header bytes, directly before the strip data. Header
    // bytes not assigned stay 0 from the initialiser.
    WriteU16(head + 18, static_cast<uint32_t>(length));
    WriteOutput(pdev, head, sizeof(head));
    WriteOutput(pdev, strips.Get(), static_cast<uint32_t>(length));
    PrintHeldGlyph(pdev, *entry, pgp, position);
    return TRUE;
}

void FreeGlyphChain(PrinterPdev* pdev, GlyphCacheEntry* entry) {
    while (entry != nullptr) {
        // The link is read before the entry is freed, since it lies in that memory.
        GlyphCacheEntry* next = entry->pNext;
        FreeRecordMem(pdev, entry);
        entry = next;
    }
}
