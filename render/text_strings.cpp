// The string writers of the printer fonts and the pitch test.
#include "render/text_strings.h"

#include <algorithm>
#include <cstdlib>

#include "render/font_query.h"
#include "render/pdev.h"
#include "render/text_codes.h"
#include "render/text_math.h"
#include "render/text_runs.h"
#include "render/services.h"

namespace {

// Pixels to 28.4 units, and the largest difference of one class of characters (a pixel).
constexpr int64_t kFixOne = 16;
// The extra spacing of justified text in 1/1152 inch steps of the engine's metrics.
constexpr int64_t kJustifyUnits = 1152;

// Where glyph `g` is placed: its own position, or for a fixed-pitch string the first
// glyph's position and then steps of the string's advance along the escapement.
POINTL GlyphPlace(const PrinterPdev* pdev, const TextCall& call, StringCursor* cursor, const GLYPHPOS& g) {
    const ULONG inc = call.pstro->ulCharInc;
    if (inc == 0) return g.ptl;
    // At fixed pitch only the string's first glyph supplies a position; the rest step from it, so
    // every glyph must pass through here once and in order, those drawn as images included. From x
    // = 100 with an increment of 20 and cosine 10000 the places are 100, 120, 140.
    const POINTL place = cursor->fHavePrev ? cursor->ptlNext : g.ptl;
    const int64_t step = (call.pstro->flAccel & SO_REVERSED) != 0 ? -int64_t{inc} : int64_t{inc};
    cursor->ptlNext.x = static_cast<LONG>(place.x + step * CosineTimes10000(pdev->iEscapement) / 10000);
    cursor->ptlNext.y = static_cast<LONG>(place.y + step * DownSineTimes10000(pdev->iEscapement) / 10000);
    cursor->fHavePrev = true;
    return place;
}

// The character of glyph `index` of the string (only when the string carries its
// characters, not glyph indices).
bool CharOfGlyph(const TextCall& call, ULONG index, WCHAR* c) {
    const STROBJ* s = call.pstro;
    if (s->pwszOrg == nullptr || (s->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0 || index >= s->cGlyphs) return false;
    *c = s->pwszOrg[index];
    return true;
}

// Characters of the string after glyph `index`.
uint32_t CharsLeft(const TextCall& call, ULONG index) {
    const ULONG total = call.pstro->cGlyphs;
    return index + 1 < total ? total - index - 1 : 0;
}

CharEntry FreshEntry(const PrinterPdev* pdev, uint32_t left) {
    CharEntry e{};
    e.ptl = pdev->ptlChar;
    e.cLeft = left;
    // -1 marks no change; the zeroed entry would otherwise ask for style word 0 and an escapement
    // of 0.
    e.iStyle = -1;
    e.iRotation = -1;
    return e;
}

// The printer code of a substituted face's character in a double-byte printer font, or
// kAsGlyphImage.
int32_t SubstitutedDoubleByteCode(const PrinterPdev* pdev, const TextCall& call, ULONG index) {
    WCHAR c = 0;
    if (!CharOfGlyph(call, index, &c)) return kAsGlyphImage;
    char bytes[2] = {0, 0};
    ULONG written = 0;
    UnicodeToAnsiN(bytes, sizeof(bytes), &written, &c, sizeof(c));
    if (written == 1) {
        const auto b = static_cast<uint8_t>(bytes[0]);
        // A '?' that did not come from a '?' means the code page lacks the character, so the glyph
        // itself is drawn instead.
        if (b == '~' || (b == '?' && c != u'?')) return kAsGlyphImage;
        return b;
    }
    if (written != 2) return kAsGlyphImage;
    const auto code = static_cast<uint16_t>((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]));
    if (code <= 0xFF || SubstitutedDoubleByteAsImage(code, pdev->fVerticalRun != 0)) return kAsGlyphImage;
    return code;
}

// The pending entries written, then the glyph as an image.
BOOL FlushAndDrawImage(PrinterPdev* pdev, const TextCall& call, CharEntry* entries, uint32_t* pending,
                       const GLYPHPOS& g, const POINTL& place) {
    // Pending characters go out first to keep the string's output order, and the count is then
    // cleared so that they are not written twice.
    WriteCharRun(pdev, entries, *pending);
    *pending = 0;
    return DrawGlyphAsImage(pdev, call, g, &place);
}

}  // namespace

BOOL OutputDeviceString(PrinterPdev* pdev, const TextCall& call, const TextRequest& state, StringCursor* cursor,
                        const GLYPHPOS* glyphs, ULONG count) {
    // The run writer picks the font slot, code width and advance from this field, so it is set
    // before any character is written.
    pdev->dwTextWork = kDoubleByteString;
    EngineArray<CharEntry> entries(pdev, count);
    // An empty batch may have no array; null is a failure only when entries are needed.
    if (count != 0 && entries.Get() == nullptr) return FALSE;
    SendEscapement(pdev, pdev->iEscapement);
    const bool jis78 = (pdev->dm.Private.Flags & devmode_flag::Jis78) != 0;
    const bool vertical = (pdev->fFontKind & kFontKindVertical) != 0;
    uint16_t& style = pdev->Font.awFontCache[font_slot::StyleWork];
    uint32_t pending = 0;
    for (ULONG i = 0; i < count; ++i) {
        const GLYPHPOS& g = glyphs[i];
        const ULONG index = cursor->iNext + i;
        const POINTL place = GlyphPlace(pdev, call, cursor, g);
        const int32_t code = state.fSubstituted ? SubstitutedDoubleByteCode(pdev, call, index)
                                                : static_cast<int32_t>(std::min<HGLYPH>(g.hg, 0xFFFF));
        if (code == kAsGlyphImage) {
            if (!FlushAndDrawImage(pdev, call, entries.Get(), &pending, g, place)) return FALSE;
            continue;
        }
        ComputeCharOrigin(pdev, place, POINTL{0, 0});
        CharEntry e = FreshEntry(pdev, CharsLeft(call, index));
        if (code <= 0xFF) {
            e.wChar = FilterSingleByte(static_cast<uint16_t>(code));
            // Vertical printing is left at the first one-byte code after two-byte ones and taken
            // up again at the next two-byte code. Starting horizontal, two double-byte characters,
            // 'A', 'B' and another double-byte one change state at the first, third and fifth. The
            // change is stored in the entry, not sent here, because pending characters still need
            // the earlier state.
            if (vertical && pdev->fVerticalRun != 0) {
                pdev->fVerticalRun = 0;
                style = static_cast<uint16_t>(style & ~kStyleVertical);
                e.iStyle = style;
                e.fSwapSizes = true;
            }
        } else {
            if (vertical && pdev->fVerticalRun == 0) {
                pdev->fVerticalRun = 1;
                style = static_cast<uint16_t>(style | kStyleVertical);
                e.iStyle = style;
                e.fSwapSizes = true;
            }
            e.wChar = FilterDoubleByte(static_cast<uint16_t>(code), jis78);
            e.fDoubleByte = true;
            // The angle counts from the string's own: escapement 180 gives 450, normalised to 90.
            // The test uses the filtered code, the one that is printed.
            if (vertical && IsTurnedInVertical(e.wChar)) e.iRotation = NormaliseDegrees(pdev->iEscapement + 270);
        }
        e.fVertical = vertical && pdev->fVerticalRun != 0;
        entries.Get()[pending++] = e;
    }
    WriteCharRun(pdev, entries.Get(), pending);
    // The cursor moves past image glyphs too, so the next batch's indices match the string; a
    // failed batch leaves it unmoved.
    cursor->iNext += count;
    return TRUE;
}

BOOL OutputGlyphString(PrinterPdev* pdev, const TextCall& call, const TextRequest& state, StringCursor* cursor,
                       const GLYPHPOS* glyphs, ULONG count) {
    pdev->dwTextWork = kSingleByteString;
    EngineArray<CharEntry> entries(pdev, count);
    if (count != 0 && entries.Get() == nullptr) return FALSE;
    SendEscapement(pdev, pdev->iEscapement);
    uint32_t pending = 0;
    for (ULONG i = 0; i < count; ++i) {
        const GLYPHPOS& g = glyphs[i];
        const ULONG index = cursor->iNext + i;
        POINTL place = GlyphPlace(pdev, call, cursor, g);
        int32_t code = kAsGlyphImage;
        if (!state.fSubstituted) {
            code = DeviceSingleByteCode(g.hg);
        } else if (WCHAR c = 0; CharOfGlyph(call, index, &c)) {
            code = SubstitutedSingleByteCode(c);
        }
        // A substituted face whose string does not carry its characters has no code to look up, so
        // its glyphs also end here as images.
        if (code == kAsGlyphImage) {
            if (!FlushAndDrawImage(pdev, call, entries.Get(), &pending, g, place)) return FALSE;
            continue;
        }
        // The printer's cell is wider than some characters: each is moved back along the
        // escapement by its own amount.
        const int64_t emulation = GetEmulationOffsets(pdev, static_cast<uint32_t>(code));
        // The sine of the angle plus 90 is its cosine, and dividing by -10000 turns y to the
        // page's downward axis: an amount of 3 adds 3 to x at escapement 0 and takes 3 from y at
        // 90.
        place.x = static_cast<LONG>(place.x + emulation * SineTimes10000(pdev->iEscapement + 90) / 10000);
        place.y = static_cast<LONG>(place.y + emulation * SineTimes10000(pdev->iEscapement) / -10000);
        ComputeCharOrigin(pdev, place, POINTL{0, 0});
        CharEntry e = FreshEntry(pdev, CharsLeft(call, index));
        e.wChar = static_cast<uint16_t>(code);
        entries.Get()[pending++] = e;
    }
    WriteCharRun(pdev, entries.Get(), pending);
    cursor->iNext += count;
    return TRUE;
}

POINTL GetDeviceWidths(const PrinterPdev* pdev, ULONG iFace, XFORMOBJ* pxo, HGLYPH hg) {
    const void* record = OfferedFontRecord(pdev, iFace);
    // A face without a record gets zero widths, the same answer as a failed transform, so callers
    // cannot tell the two apart.
    if (record == nullptr) return POINTL{0, 0};
    POINTL in{static_cast<LONG>(AdvanceOfHandle(record, hg)), 0};
    POINTL out{0, 0};
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &in, &out)) return POINTL{0, 0};
    return out;
}

void GetUnicodeString(const GLYPHPOS* glyphs, ULONG count, WCHAR* out) {
    for (ULONG i = 0; i < count; ++i) out[i] = UnicodeOfHandle(glyphs[i].hg);
}

BOOL FillDeltaArray(const PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, const TextRequest& state,
                    const GLYPHPOS* glyphs, ULONG count, POINTL* advances) {
    for (ULONG i = 0; i < count; ++i) {
        if (!state.fSubstituted) {
            advances[i] = GetDeviceWidths(pdev, state.iFace, pxo, glyphs[i].hg);
            continue;
        }
        HGLYPH hg = glyphs[i].hg;
        void* data = nullptr;
        if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &data) != 1 || data == nullptr) return FALSE;
        const auto* gd = static_cast<const GLYPHDATA*>(data);
        // ptqD has 36 fraction bits; dropping 32 leaves the four of 28.4: ten pixels, 10 << 36,
        // become 160.
        advances[i] = POINTL{static_cast<LONG>(gd->ptqD.x >> 32), static_cast<LONG>(gd->ptqD.y >> 32)};
    }
    return TRUE;
}

BOOL IsJustifiedText(PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, const GLYPHPOS* glyphs, ULONG count,
                     TextRequest* state) {
    // Cleared first so that every early return leaves the string marked as not justified.
    state->fJustified = false;
    const FLONG accel = state->flAccel;
    // One distance takes two glyphs. Substituted faces are refused, so FillDeltaArray takes the
    // printer font's own widths here.
    if ((accel & SO_HORIZONTAL) == 0 || (accel & SO_FLAG_DEFAULT_PLACEMENT) != 0 || state->fSubstituted ||
        glyphs == nullptr || count < 2) {
        return FALSE;
    }
    EngineArray<POINTL> advances(pdev, count);
    EngineArray<WCHAR> chars(pdev, count);
    if (advances.Get() == nullptr || chars.Get() == nullptr) return FALSE;
    if (!FillDeltaArray(pdev, pfo, pxo, *state, glyphs, count, advances.Get())) return FALSE;
    GetUnicodeString(glyphs, count, chars.Get());

    // Class 0 the space characters, class 1 the others.
    int64_t first[2][2] = {};
    int64_t sum[2][2] = {};
    int64_t n[2] = {0, 0};
    for (ULONG i = 0; i + 1 < count; ++i) {
        const int c = glyphs[i].hg <= 0xFF && chars.Get()[i] == u' ' ? 0 : 1;
        // The step in 28.4 units less the font's advance: glyphs 12 pixels apart with an advance
        // of 160 leave 192 - 160 = 32, two pixels of extra space.
        const int64_t d[2] = {(int64_t{glyphs[i + 1].ptl.x} - glyphs[i].ptl.x) * kFixOne - advances.Get()[i].x,
                              (int64_t{glyphs[i + 1].ptl.y} - glyphs[i].ptl.y) * kFixOne - advances.Get()[i].y};
        // The first distance of a class is the yardstick for the rest; comparing with it rather
        // than with the previous one keeps small differences from adding up along the string.
        if (n[c] == 0) {
            first[c][0] = d[0];
            first[c][1] = d[1];
        } else if (std::llabs(d[0] - first[c][0]) > kFixOne || std::llabs(d[1] - first[c][1]) > kFixOne) {
            return FALSE;
        }
        sum[c][0] += d[0];
        sum[c][1] += d[1];
        ++n[c];
    }
    // A print quality of zero or below must not reach the division that follows.
    const int64_t dpi = std::max<int64_t>(pdev->dm.Public.dmPrintQuality, 1);
    int32_t* extra[2] = {state->lExtraSpace, state->lExtraOther};
    for (int c = 0; c < 2; ++c) {
        // The mean and the change of units share one division, so rounding happens once: three
        // differences summing to 96 at 300 dpi give 96 * 1152 / 900 = 122, the fraction dropped.
        for (int axis = 0; axis < 2; ++axis) {
            // A class without characters has no extra spacing.
            extra[c][axis] = n[c] == 0 ? 0 : static_cast<int32_t>(sum[c][axis] * kJustifyUnits / (dpi * n[c]));
        }
    }
    // Reached also when all differences are zero: the string then counts as justified with no
    // extra spacing.
    state->fJustified = true;
    return TRUE;
}
