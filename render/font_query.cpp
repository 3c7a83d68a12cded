// The font queries through which the engine learns the device fonts: their metrics,
// glyph sets and kerning pairs, the device metrics and glyph metrics of a realised
// font, and advance widths.
#include "render/font_query.h"

#include <algorithm>
#include <cstring>

#include "render/ddi.h"
#include "render/driver_state.h"
#include "render/font_resources.h"
#include "render/services.h"

namespace {

// Size DrvQueryFontData reports and fills for the maximum extents.
constexpr LONG kDeviceMetricsSize = sizeof(FD_DEVICEMETRICS);
// Advance widths are 16-bit 28.4 values.
constexpr LONG kMaxAdvance = 0xFFFF;

constexpr BYTE kFixedPitch = 0x01;
constexpr BYTE kRomanFamily = 0x10;
constexpr BYTE kSwissFamily = 0x20;

// One point through the font's transform: into 28.4 units, or whole device units.
POINTL Transform(XFORMOBJ* pxo, LONG x, LONG y, bool fixedPoint) {
    // A refused transform gives the zero vector, not an error, so lengths derived from it come out
    // as 0 and callers carry on.
    POINTL in{x, y};
    POINTL out{0, 0};
    if (!XFORMOBJ_bApplyXform(pxo, fixedPoint ? XF_LTOFX : XF_LTOL, 1, &in, &out)) return POINTL{0, 0};
    return out;
}

// The length of a transformed notional vector.
LONG TransformedLength(XFORMOBJ* pxo, LONG x, LONG y, bool fixedPoint) {
    const POINTL p = Transform(pxo, x, y, fixedPoint);
    return ApproxVectorLength(p.x, p.y);
}

// A 28.4 length rounded to whole pixels.
LONG RoundToPixel(LONG fx) { return static_cast<LONG>((static_cast<int64_t>(fx) + 8) & ~int64_t{15}); }

// A unit vector of a transformed notional vector.
POINTE UnitVector(XFORMOBJ* pxo, LONG x, LONG y, LONG* length) {
    const POINTL p = Transform(pxo, x, y, true);
    *length = ApproxVectorLength(p.x, p.y);
    // A vector of length 0 is divided by 1, which keeps the components finite when the transform
    // collapses the vector or fails.
    const float l = static_cast<float>(*length == 0 ? 1 : *length);
    return POINTE{static_cast<float>(p.x) / l, static_cast<float>(p.y) / l};
}

// The record's face, or null with last error 87.
const void* FaceOf(const PrinterPdev* pdev, FONTOBJ* pfo) {
    if (pfo == nullptr) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return OfferedFontRecord(pdev, pfo->iFace);
}

// The font's transform, its matrix kept in the record as the text output reads it.
XFORMOBJ* FontTransform(PrinterPdev* pdev, FONTOBJ* pfo) {
    XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
    if (pxo == nullptr) return nullptr;
    // The copy in Text.xfFont is overwritten by each metrics or width query that gets this far, in
    // the order eM11, eM12, eM21, eM22, eDx, eDy. A failure on the way leaves the earlier matrix
    // untouched.
    XFORML m{};
    if (XFORMOBJ_iGetXform(pxo, &m) == DDI_ERROR) return nullptr;
    const FLOATL values[6] = {m.eM11, m.eM12, m.eM21, m.eM22, m.eDx, m.eDy};
    std::memcpy(pdev->Text.xfFont, values, sizeof(values));
    return pxo;
}

// The maximum extents of a device font under its transform.
void FillDeviceMetrics(const PrinterPdev* pdev, const IFIMETRICS& ifi, XFORMOBJ* pxo, FD_DEVICEMETRICS* dm) {
    const bool fixedPitch = (ifi.jWinPitchAndFamily & kFixedPitch) != 0;
    const bool dbcsFixed = (ifi.flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0;
    const LONG top = ifi.rclFontBox.top;
    const LONG bottom = ifi.rclFontBox.bottom;
    // dmPrintQuality can be zero or negative in a device mode, and resolution is a divisor below,
    // so it is held to at least 1.
    const int32_t resolution = std::max<int32_t>(pdev->dm.Public.dmPrintQuality, 1);

    std::memset(dm, 0, sizeof(*dm));
    LONG baseLength = 0;
    LONG sideLength = 0;
    dm->pteBase = UnitVector(pxo, 1000, 0, &baseLength);
    dm->pteSide = UnitVector(pxo, 0, -1000, &sideLength);

    // The notional em is 1000 units, so the side vector's length, shifted out of 28.4, is the em
    // in whole pixels. A sideLength of 960 gives em 60, which at 360 dpi is 60 * 72 / 360 = 12
    // points.
    const LONG em = std::abs(sideLength >> 4);
    const LONG points = MulDivide(em, 72, resolution);
    LONG external = 0;
    // The external leading is chosen in points. The family bits are tested one at a time, Roman
    // first, so a value with both bits set takes 2. With neither bit it is 19.6% of the size, cut
    // to a whole point: 12 points give 2.
    if ((ifi.jWinPitchAndFamily & kRomanFamily) != 0) {
        external = 2;
    } else if ((ifi.jWinPitchAndFamily & kSwissFamily) == 0) {
        external = points * 196 / 1000;
    } else {
        external = points < 13 ? 2 : points == 13 ? 3 : 4;
    }
    // Internal leading is the part of the font box taller than the em, in pixels; a shorter box
    // gives 0. With top 900, bottom -200 and em 60 it is 100 * 60 / 1000 = 6. The product is
    // formed in 64 bits so that it cannot overflow.
    const LONG internal = std::max<LONG>(0, static_cast<LONG>(int64_t{top - bottom - 1000} * em / 1000));
    const LONG extra = MulDivide(external, resolution, 72) - internal;
    // Only the external leading not already covered by the internal one is reported, times 16 for
    // 28.4. At 360 dpi, 2 points are 10 pixels; less 6 internal leaves 4, stored as 64.
    // Fixed-pitch fonts of either kind report no leading at all.
    dm->lNonLinearExtLeading = extra < 0 || fixedPitch || dbcsFixed ? 0 : extra * 16;
    dm->lNonLinearIntLeading = fixedPitch || dbcsFixed ? 0 : internal * 16;

    // cxMax is in whole device units, unlike the 28.4 fields around it, which is why
    // lNonLinearMaxCharWidth multiplies it by 16 further down.
    dm->cxMax = static_cast<ULONG>(TransformedLength(pxo, ifi.fwdMaxCharInc, 0, false));
    dm->lD = (ifi.flInfo & FM_INFO_CONSTANT_WIDTH) != 0 ? static_cast<LONG>(dm->cxMax) : 0;
    // Ascender and descender are each rounded to a multiple of 16 (805 becomes 800, 808 becomes
    // 816), so the shift that forms cyMax drops no fraction and the height equals the sum of the
    // two.
    dm->fxMaxAscender = RoundToPixel(TransformedLength(pxo, 0, top, true));
    // A single-byte fixed-pitch font gets the rest of the em as its descent, so top 800 gives 200
    // whatever the font box says; a top above 1000 gives 0. Other fonts use the depth of the box.
    const LONG descent = fixedPitch && !dbcsFixed ? std::max<LONG>(0, 1000 - top) : std::abs(bottom);
    dm->fxMaxDescender = RoundToPixel(TransformedLength(pxo, 0, descent, true));
    dm->cyMax = static_cast<ULONG>((int64_t{dm->fxMaxAscender} + dm->fxMaxDescender) >> 4);

    // The y value is negated on the way in, so a position of -100 is transformed as +100.
    // Positions and thicknesses stay vectors, not lengths, so they turn with rotated text.
    dm->ptlUnderline1 = Transform(pxo, 0, -ifi.fwdUnderscorePosition, false);
    dm->ptlStrikeOut = Transform(pxo, 0, -ifi.fwdStrikeoutPosition, false);
    dm->ptlULThickness = Transform(pxo, 0, ifi.fwdUnderscoreSize, false);
    dm->ptlSOThickness = Transform(pxo, 0, ifi.fwdUnderscoreSize, false);

    XFORML m{};
    XFORMOBJ_iGetXform(pxo, &m);
    // Only the 2x2 part of the matrix is passed on; the translation has no place in FD_XFORM.
    dm->fdxQuantized = FD_XFORM{m.eM11, m.eM12, m.eM21, m.eM22};
    dm->lNonLinearMaxCharWidth = static_cast<LONG>(dm->cxMax) * 16;
    dm->lNonLinearAvgCharWidth = TransformedLength(pxo, ifi.fwdAveCharWidth, 0, true);
}

// The metrics of one glyph of a device font under its transform.
void FillGlyphData(const void* record, const IFIMETRICS& ifi, XFORMOBJ* pxo, HGLYPH hg, GLYPHDATA* gd) {
    LONG width = 0;
    if (IsDoubleByteFont(ifi)) {
        width = (ifi.flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0 ? ifi.fwdMaxCharInc : ifi.fwdAveCharWidth;
        // Handles below 256 are the half-width characters: a full cell of 1000 units gives them
        // 500. AdvanceOfHandle splits at the same handle, and the two must stay in step.
        if (hg < 256) width /= 2;
    } else {
        const DeviceFontMetricsHeader h = ReadDeviceFontHeader(record);
        const auto* bytes = static_cast<const BYTE*>(record);
        width = static_cast<LONG>(GlyphWidthOfCode(bytes + DeviceFontCodesOffset(h), bytes + h.WidthsOffset,
                                                   static_cast<BYTE>(hg & 0xFF), h.CharCount));
    }
    // Clearing first makes every field not assigned below read as zero.
    std::memset(gd, 0, sizeof(*gd));
    gd->hg = hg;
    const POINTL advance = Transform(pxo, width, 0, true);
    gd->fxD = ApproxVectorLength(advance.x, advance.y);
    // The ink is taken to fill the whole advance, starting at the origin, since no per-glyph ink
    // box is consulted here.
    gd->fxAB = gd->fxD;
    gd->fxA = 0;
    const LONG top = ifi.rclFontBox.top;
    const LONG bottom = ifi.rclFontBox.bottom;
    // The length carries no direction, so the sign of the font box edge is put back: a bottom of
    // -200 yields a negative fxInkBottom.
    gd->fxInkTop = TransformedLength(pxo, 0, top, true) * (top < 0 ? -1 : 1);
    gd->fxInkBottom = TransformedLength(pxo, 0, bottom, true) * (bottom < 0 ? -1 : 1);
    // ptqD keeps the direction that fxD loses, with the 28.4 value in the upper 32 bits. The shift
    // is done on an unsigned value because shifting a negative signed one left is not defined in
    // older C++ standards; sign extension beforehand preserves the sign.
    gd->ptqD.x = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(advance.x)) << 32);
    gd->ptqD.y = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(advance.y)) << 32);
}

// The pairs of a record, sorted and ended by a zeroed pair, in a block of the record.
FD_KERNINGPAIR* MakeSortedPairs(PrinterPdev* pdev, const void* record) {
    const DeviceFontMetricsHeader h = ReadDeviceFontHeader(record);
    if (h.KerningPairCount == 0) return nullptr;
    // One pair more than the record holds is allocated, for the zeroed pair that marks the end of
    // the list.
    const uint32_t bytes = (h.KerningPairCount + 1) * static_cast<uint32_t>(sizeof(FD_KERNINGPAIR));
    auto* pairs = static_cast<FD_KERNINGPAIR*>(PoolAlloc(pdev->pPool, bytes));
    if (pairs == nullptr) return nullptr;
    std::memcpy(pairs, static_cast<const BYTE*>(record) + h.KerningPairsOffset,
                h.KerningPairCount * sizeof(FD_KERNINGPAIR));
    // The second character is the main key and the first breaks ties, so a pair ending in T
    // precedes one ending in V whatever they begin with. The terminator is written after the sort,
    // as sorting it would move it to the front.
    std::sort(pairs, pairs + h.KerningPairCount, [](const FD_KERNINGPAIR& a, const FD_KERNINGPAIR& b) {
        return a.wcSecond != b.wcSecond ? a.wcSecond < b.wcSecond : a.wcFirst < b.wcFirst;
    });
    pairs[h.KerningPairCount] = FD_KERNINGPAIR{0, 0, 0};
    return pairs;
}

}  // namespace

// ---- shared with the text output ------------------------------------------------------------

const void* OfferedFontRecord(const PrinterPdev* pdev, ULONG face) {
    // Faces count from 1, so 0 is refused before face - 1 can wrap, and cDevFonts itself is the
    // last valid face.
    if (pdev == nullptr || pdev->ppDevFont == nullptr || face == 0 || face > pdev->cDevFonts) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pdev->ppDevFont[face - 1];
}

// Pairs are sorted on the first request for a face and the same block is returned afterwards. Null
// means a bad face, a font without pairs or a failed allocation; in the last two cases the slot
// stays null and the next call tries again.
const FD_KERNINGPAIR* SortedKerningPairs(PrinterPdev* pdev, ULONG face) {
    const void* record = OfferedFontRecord(pdev, face);
    if (record == nullptr) return nullptr;
    if (pdev->ppKernPairs == nullptr) {
        // The table has one slot per offered font. The test for a null slot below relies on unused
        // slots reading as null.
        pdev->ppKernPairs = static_cast<FD_KERNINGPAIR**>(PoolAlloc(pdev->pPool, pdev->cDevFonts * sizeof(void*)));
        if (pdev->ppKernPairs == nullptr) return nullptr;
    }
    FD_KERNINGPAIR*& pairs = pdev->ppKernPairs[face - 1];
    if (pairs == nullptr) pairs = MakeSortedPairs(pdev, record);
    return pairs;
}

bool IsDoubleByteFont(const IFIMETRICS& ifi) {
    return ifi.jWinCharSet == 0x80 || ifi.jWinCharSet == 0x81 || ifi.jWinCharSet == 0x88;
}

// The result is in notional units, before any transform. Double-byte fonts do not consult a width
// table: handle 300 gives 1200 when the eighth byte of the selection code is '9' and 1000
// otherwise, and handles up to 255 give half of that.
uint32_t AdvanceOfHandle(const void* record, HGLYPH hg) {
    const DeviceFontMetricsHeader h = ReadDeviceFontHeader(record);
    const auto* bytes = static_cast<const BYTE*>(record);
    if (IsDoubleByteFont(*DeviceFontIfiMetrics(record))) {
        const bool wideCells = bytes[h.SelectionCodeOffset + 7] == '9';
        const bool full = hg > 255;
        return wideCells ? (full ? 1200 : 600) : (full ? 1000 : 500);
    }
    return GlyphWidthOfCode(bytes + DeviceFontCodesOffset(h), bytes + h.WidthsOffset, static_cast<BYTE>(hg & 0xFF),
                            h.CharCount);
}

// ---- the entry points -----------------------------------------------------------------------

// The metrics of an offered font, where they lie in its record.
IFIMETRICS* DrvQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG_PTR* pid) {
    if (pid != nullptr) *pid = 0;
    PrinterPdev* pdev = ValidatePdev(dhpdev);
    if (pdev == nullptr) return nullptr;
    const void* record = OfferedFontRecord(pdev, iFace);
    if (record == nullptr) return nullptr;
    // The engine receives a pointer into the record, not a copy, so the record must outlive the
    // engine's use of it.
    return const_cast<IFIMETRICS*>(DeviceFontIfiMetrics(record));
}

// The kerning pairs or the glyph set of an offered font.
PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
    if (pid != nullptr) *pid = 0;
    PrinterPdev* pdev = ValidatePdev(dhpdev);
    if (pdev == nullptr) return nullptr;
    const void* record = OfferedFontRecord(pdev, iFace);
    if (record == nullptr) return nullptr;
    switch (iMode) {
        case QFT_KERNPAIRS:
            return const_cast<FD_KERNINGPAIR*>(SortedKerningPairs(pdev, iFace));
        case QFT_GLYPHSET: {
            // Only charset 0x80 gets the Shift-JIS set. Every other charset shares the
            // process-wide ANSI set, which needs no lock here because it is made when the driver
            // is enabled.
            if (DeviceFontIfiMetrics(record)->jWinCharSet != 0x80) return AnsiGlyphSet();
            HSEMAPHORE lock = FontTreeSemaphore();
            // LoadDbcsGlyphSet tests and then fills a process-wide pointer. Without the lock two
            // threads could both find it null and each make a copy.
            AcquireDriverLock(lock);
            FD_GLYPHSET* set = LoadDbcsGlyphSet(pdev->hModule);
            ReleaseDriverLock(lock);
            return set;
        }
        default:
            SetCoreLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

// The maximum extents or one glyph's metrics of a realised device font.
LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
    PrinterPdev* pdev = ValidatePdev(dhpdev);
    if (pdev == nullptr) return FD_ERROR;
    const void* record = FaceOf(pdev, pfo);
    if (record == nullptr) return FD_ERROR;
    const IFIMETRICS& ifi = *DeviceFontIfiMetrics(record);
    // This runs before the mode is looked at, so even a call that only asks for the size refreshes
    // the stored matrix and fails when the font has no transform.
    XFORMOBJ* pxo = FontTransform(pdev, pfo);
    if (pxo == nullptr) return FD_ERROR;
    switch (iMode) {
        case QFD_MAXEXTENTS:
            if (pv == nullptr) return kDeviceMetricsSize;
            // FillDeviceMetrics clears and writes the whole structure, so a shorter buffer is
            // refused rather than partly filled.
            if (cjSize < static_cast<ULONG>(kDeviceMetricsSize)) {
                SetCoreLastError(ERROR_INSUFFICIENT_BUFFER);
                return FD_ERROR;
            }
            FillDeviceMetrics(pdev, ifi, pxo, static_cast<FD_DEVICEMETRICS*>(pv));
            return kDeviceMetricsSize;
        case QFD_GLYPHANDBITMAP:
            if (pgd != nullptr) FillGlyphData(record, ifi, pxo, hg, pgd);
            return 0;
        default:
            return FD_ERROR;
    }
}

// The advances of glyph handles in 28.4 units under the font's transform.
BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs) {
    PrinterPdev* pdev = ValidatePdev(dhpdev);
    if (pdev == nullptr) return FALSE;
    if (iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An empty request succeeds before the pointers and the font are checked, so null arrays are
    // accepted with a count of 0.
    if (cGlyphs == 0) return TRUE;
    if (phg == nullptr || pvWidths == nullptr) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const void* record = FaceOf(pdev, pfo);
    if (record == nullptr) return FALSE;
    XFORMOBJ* pxo = FontTransform(pdev, pfo);
    if (pxo == nullptr) return FALSE;
    auto* widths = static_cast<USHORT*>(pvWidths);
    for (ULONG i = 0; i < cGlyphs; ++i) {
        const LONG width = static_cast<LONG>(AdvanceOfHandle(record, phg[i]));
        // Clamping comes before the cast because a wider value would wrap: 70000 would be stored
        // as 4464 instead of 65535. The length is used, so rotated text still gets a positive
        // advance.
        widths[i] = static_cast<USHORT>(std::min(TransformedLength(pxo, width, 0, true), kMaxAdvance));
    }
    return TRUE;
}
