// Brushes and patterns: fill states, hatches, the downloaded pattern and the brush image.
#include "render/brushes.h"

#include <algorithm>
#include <cstring>

#include "render/ddi.h"
#include "render/device_transform.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"

namespace {

// Opcodes of the pattern commands.
constexpr BYTE kDefinePattern = 0xA0;
constexpr BYTE kSelectPattern = 0xA4;
// A brush's colour table has at most one entry per colour of an 8-bit source.
constexpr uint32_t kMaxBrushColours = 256;

// Pattern enlargement byte of A0 when the device mode asks for enlarged patterns.
struct Enlargement {
    int32_t dpi;
    BYTE code;
};
constexpr Enlargement kPatternEnlargement[] = {{600, 0x20}, {300, 0x20}, {400, 0x10}, {200, 0x10}};

// The colour at `index` of a realised brush's colour table, or `fallback` when the
// table does not hold it.
ULONG BrushColour(const RealizedBrush* brush, uint32_t index, ULONG fallback) {
    if (index >= brush->cColors || brush->cColors > kMaxBrushColours || brush->offColors < sizeof(RealizedBrush)) {
        return fallback;
    }
    ULONG colour = 0;
    std::memcpy(&colour, reinterpret_cast<const BYTE*>(brush) + brush->offColors + index * sizeof(ULONG),
                sizeof(colour));
    return colour;
}

// The ROP pair of a solid fill: the pattern-ROP code twice, the mix's code twice when
// both mixes agree, else a plain copy.
void SetSolidFillRop(PrinterPdev* pdev, MIX mix) {
    if ((pdev->flMode & mode_bit::PatternFill) != 0) {
        const BYTE code = PrinterRopCode(mix & 0xFF);
        SetRopPair(pdev, code, code);
        return;
    }
    const uint32_t fg = mix & 0xFF;
    const uint32_t bg = (mix >> 8) & 0xFF;
    const BYTE code = fg == bg ? MixRopCode(fg) : kRopCopyCode;
    SetRopPair(pdev, code, code);
}

// Hatch styles on a turned page: horizontal and vertical, forward and backward
// diagonal change places.
constexpr uint32_t kTurnedHatch[kHatchStyles] = {1, 0, 3, 2, 4, 5};

// Fill state and ROP of a hatch brush.
void RealizeHatch(PrinterPdev* pdev, const RealizedBrush* brush, MIX mix) {
    uint32_t style = brush->iHatch;
    if (HasRotatedCells(pdev)) style = kTurnedHatch[style];
    const uint8_t shade1 = ColourShade(BrushColour(brush, 1, 0xFFFFFF));
    const uint8_t shade2 = ColourShade(BrushColour(brush, 0, 0));
    SetFillState(pdev, static_cast<uint8_t>(style + 2), shade1, shade2);
    if ((pdev->flMode & mode_bit::PatternFill) != 0) {
        const BYTE code = PrinterRopCode(mix & 0xFF);
        SetRopPair(pdev, code, ((mix >> 8) & 0xFF) == 0xAA ? kRopDestinationCode : code);
        return;
    }
    const uint32_t fg = mix & 0xFF;
    const uint32_t bg = (mix >> 8) & 0xFF;
    if (fg == bg || bg == kMixNop) {
        const BYTE code = MixRopCode(fg);
        SetRopPair(pdev, code, bg == kMixNop ? kRopDestinationCode : code);
    } else {
        SetRopPair(pdev, kRopCopyCode, kRopCopyCode);
    }
}

// The eight pattern rows of a one-bit brush, top row first, as the printer takes them
// (the first byte of each row complemented); FALSE when the brush has no such rows.
bool ReadPatternRows(const RealizedBrush* brush, BYTE rows[8]) {
    if (brush->iFormat != BMF_1BPP || brush->cx < 8 || brush->cy < 8) return false;
    const uint64_t stride = (uint64_t{brush->cx} + 31) / 32 * 4;
    const BYTE* bits = reinterpret_cast<const BYTE*>(brush) + sizeof(RealizedBrush);
    const bool topDown = (brush->flBitmap & BMF_TOPDOWN) != 0;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint64_t row = topDown ? i : brush->cy - 1 - i;
        rows[i] = static_cast<BYTE>(~bits[row * stride]);
    }
    return true;
}

// The 8 x 8 bits turned as a page is turned into its cell: device row r, column c
// shows page row c, column 7 - r.
void TurnPattern(BYTE rows[8]) {
    BYTE turned[8] = {};
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t c = 0; c < 8; ++c) {
            const uint32_t bit = (rows[c] >> r) & 1u;
            turned[r] = static_cast<BYTE>(turned[r] | (bit << (7 - c)));
        }
    }
    std::memcpy(rows, turned, 8);
}

// The side of the brush image the printer takes, and its row length at 24 bits per
// pixel.
constexpr LONG kBrushImageSide = 24;
constexpr LONG kBrushImageStride = kBrushImageSide * 3;
// The mode bits the library's own blt changes, kept across the nested call so that the
// outer drawing call keeps its clip path and its pattern state.
constexpr uint32_t kBltModeBits = mode_bit::BrushImage | mode_bit::PatternFill | mode_bit::InvertedSource |
                                  mode_bit::PatternBeforeSource | mode_bit::ClipPathsAllowed |
                                  mode_bit::PatternOnlyFill;

// A brush of colours: drawn by the engine into a 24 x 24 bitmap (pattern copy, or
// pattern invert when asked) and sent through the library's own blt as a brush image
// onto the rectangle, widened to at least 24 x 24.
BOOL SendBrushImage(PrinterPdev* pdev, const BrushImageTarget& image) {
    if (image.brush == nullptr || image.rect == nullptr || image.surface == nullptr) return FALSE;
    HBITMAP bitmap = EngCreateBitmap(SIZEL{kBrushImageSide, kBrushImageSide}, kBrushImageStride, BMF_24BPP,
                                     BMF_TOPDOWN, nullptr);
    if (bitmap == nullptr) return FALSE;
    SURFOBJ* bits = EngLockSurface(static_cast<HSURF>(bitmap));
    if (bits == nullptr) {
        EngDeleteSurface(static_cast<HSURF>(bitmap));
        return FALSE;
    }
    RECTL whole{0, 0, kBrushImageSide, kBrushImageSide};
    BOOL sent = EngBitBlt(bits, nullptr, nullptr, nullptr, nullptr, &whole, nullptr, nullptr, image.brush, image.origin,
                          image.invert ? 0x5A5A : 0xF0F0);
    if (sent) {
        RECTL target = *image.rect;
        target.right = static_cast<LONG>(std::max<int64_t>(target.right, int64_t{target.left} + kBrushImageSide));
        target.bottom = static_cast<LONG>(std::max<int64_t>(target.bottom, int64_t{target.top} + kBrushImageSide));
        POINTL source{0, 0};
        const uint32_t saved = pdev->flMode & kBltModeBits;
        pdev->flMode |= mode_bit::BrushImage;
        sent = DrvBitBlt(image.surface, bits, nullptr, nullptr, nullptr, &target, &source, nullptr, nullptr, nullptr,
                         0xCCCC);
        pdev->flMode = (pdev->flMode & ~kBltModeBits) | saved;
    }
    EngUnlockSurface(bits);
    EngDeleteSurface(static_cast<HSURF>(bitmap));
    return sent;
}

}  // namespace

// Pattern 1 from the brush's 8 x 8 bits, turned for a turned page.
BOOL DownloadPattern(PrinterPdev* pdev, const RealizedBrush* brush, MIX) {
    BYTE rows[8];
    if (brush == nullptr || !ReadPatternRows(brush, rows)) return FALSE;
    if (HasRotatedCells(pdev)) TurnPattern(rows);
    const FillCache& fill = pdev->Fill;
    const bool held = fill.wFillKind == kPatternSelected && std::memcmp(fill.ajPattern, rows, sizeof(rows)) == 0;
    if (held) return TRUE;
    BYTE enlargement = 0;
    if ((pdev->dm.Private.Flags & devmode_flag::EnlargePatterns) != 0) {
        for (const Enlargement& entry : kPatternEnlargement) {
            if (entry.dpi == pdev->dm.Public.dmPrintQuality) enlargement = entry.code;
        }
    }
    BYTE command[16] = {kDefinePattern, enlargement, 0x01, 0x00};
    std::memcpy(command + 4, rows, sizeof(rows));
    command[12] = kSelectPattern;
    command[13] = 0x00;
    command[14] = 0x01;
    command[15] = 0x00;
    WriteOutput(pdev, command, sizeof(command));
    std::memcpy(pdev->Fill.ajPattern, rows, sizeof(rows));
    if (pdev->Fill.wFillKind != kPatternSelected) {
        // The shades of a fill state are not the pattern's.
        pdev->Fill.sFillShade1 = -1;
        pdev->Fill.sFillShade2 = -1;
    }
    pdev->Fill.wFillKind = kPatternSelected;
    return TRUE;
}

// Solid colours, hatches and one-bit patterns as fill states; other patterns as a
// brush image.
BOOL RealizeBrushPattern(PrinterPdev* pdev, ULONG solidColour, const RealizedBrush* brush, MIX mix,
                         const BrushImageTarget* image) {
    if (brush != nullptr && brush->iHatch == kSolidBrushStyle) {
        solidColour = BrushColour(brush, 1, 0xFFFFFF);
        brush = nullptr;
    }
    if (brush == nullptr) {
        SetFillState(pdev, kFillSolid, ColourShade(solidColour), 0);
        SetSolidFillRop(pdev, mix);
        return TRUE;
    }
    if (brush->iHatch < kHatchStyles) {
        RealizeHatch(pdev, brush, mix);
        return TRUE;
    }
    if (brush->iFormat != BMF_1BPP) {
        if (image == nullptr || !SendBrushImage(pdev, *image)) return FALSE;
        // The brush image went out through a blt of its own under source copy; the fill
        // that follows is drawn under the fill's own ROP again.
        SetSolidFillRop(pdev, mix);
        return TRUE;
    }
    if (!DownloadPattern(pdev, brush, mix)) return FALSE;
    const uint8_t foreground = ColourShade(BrushColour(brush, 0, 0));
    const uint8_t background = ColourShade(BrushColour(brush, 1, 0xFFFFFF));
    BYTE code = kRopCopyCode;
    if ((pdev->flMode & mode_bit::PatternFill) != 0) {
        code = PrinterRopCode(mix & 0xFF);
    } else if ((mix & 0xFF) == ((mix >> 8) & 0xFF)) {
        code = MixRopCode(mix & 0xFF);
    }
    SetPatternShades(pdev, code, foreground, background);
    return TRUE;
}

// Black, or white for the white mix (whiteness during a pattern-ROP blt).
void FillRectByMix(PrinterPdev* pdev, MIX mix) {
    const bool patternRop = (pdev->flMode & mode_bit::PatternFill) != 0;
    const bool white = patternRop ? (mix & 0xFF) == 0xFF : mix == 0x1010;
    SetFillState(pdev, kFillSolid, white ? kWhiteShade : kBlackShade, 0);
    SetSolidFillRop(pdev, mix);
}
