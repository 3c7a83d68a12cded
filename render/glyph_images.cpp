// Glyph images and the glyph commands' shared text state.
#include "render/glyph_images.h"

#include <algorithm>

#include "render/device_transform.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/raster_coding.h"
#include "render/text_font.h"
#include "render/text_math.h"
#include "render/text_runs.h"

namespace {

// This value in jTextGray means no shade is set; SetGlyphTextState then takes black.
constexpr uint8_t kNoShade = 0xFF;

// The cell divisor of a resolution.
int32_t CellDivisor(int32_t dpi) {
    if (dpi == 300 || dpi == 600) return 10;
    if (dpi == 200 || dpi == 400) return 15;
    return 25;
}

// Raster rows are coded only from this size on.
constexpr uint64_t kMinCodedRowBytes = 3;
// Both minimums must be met: 3 rows of 10 bytes go raw, and so do 10 rows of 2 bytes.
constexpr uint64_t kMinCodedRows = 4;

// Sends any length in parts of at most 0x40000000 bytes: 0x50000000 goes as 0x40000000 and then
// 0x10000000. A count of 0 writes nothing.
void WriteBytes(PrinterPdev* pdev, const BYTE* bytes, uint64_t count) {
    // The writer takes at most 32 bits of length at a time.
    while (count > 0) {
        const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(count, 0x40000000));
        WriteOutput(pdev, bytes, part);
        bytes += part;
        count -= part;
    }
}

// F2 / F4 00 00 10 with the strips of `bitmap`; dest sizes only for F4.
BOOL WriteStripImage(PrinterPdev* pdev, const GlyphBitmap& bitmap, bool scaled, uint64_t destWidth,
                     uint64_t destHeight) {
    // Strips are 16 dots wide, so the width announced is that of whole strips, padding included: 2
    // strips give 32. It must match the strip data that follows, not the glyph's own width.
    const uint64_t padded = GlyphStripCount(bitmap.cx) * 16;
    if (padded > image_command::MaxSize || bitmap.cy > image_command::MaxSize || destWidth > image_command::MaxSize ||
        destHeight > image_command::MaxSize) {
        return FALSE;
    }
    GlyphBuffer strips(pdev);
    uint64_t length = 0;
    // The strips are built before the header is written because the header carries their length; a
    // failure here leaves no half-sent command.
    if (!BuildGlyphStrips(bitmap, &strips, &length) || length > UINT32_MAX) return FALSE;
    const ImageCommand image{scaled ? image_command::Scaled : image_command::OwnSize,
                             image_command::KindGlyph,
                             static_cast<uint16_t>(padded),
                             static_cast<uint16_t>(bitmap.cy),
                             static_cast<uint16_t>(destWidth),
                             static_cast<uint16_t>(destHeight),
                             static_cast<uint32_t>(length)};
    WriteImageHeader(pdev, image);
    WriteBytes(pdev, strips.Get(), length);
    return TRUE;
}

// F4 00 00 20 (coded rows) or F4 00 00 00 (raw rows) of the engine's rows as they are.
BOOL WriteRasterGlyph(PrinterPdev* pdev, const GlyphBitmap& bitmap, uint64_t destWidth, uint64_t destHeight) {
    if (bitmap.cx > image_command::MaxSize || bitmap.cy > image_command::MaxSize ||
        destWidth > image_command::MaxSize || destHeight > image_command::MaxSize) {
        return FALSE;
    }
    const uint64_t rowBytes = GlyphRowBytes(bitmap.cx);
    const uint64_t total = rowBytes * bitmap.cy;
    if (total > UINT32_MAX) return FALSE;
    // Starts as a raw image; only a successful coding below changes the kind and the length.
    ImageCommand image{image_command::Scaled,         image_command::KindRaw,
                       static_cast<uint16_t>(bitmap.cx), static_cast<uint16_t>(bitmap.cy),
                       static_cast<uint16_t>(destWidth), static_cast<uint16_t>(destHeight),
                       static_cast<uint32_t>(total)};
    if (rowBytes >= kMinCodedRowBytes && bitmap.cy >= kMinCodedRows) {
        GlyphBuffer seed(pdev);
        GlyphBuffer code(pdev);
        // Nothing has been written yet, so a failed allocation or a null result from CompressRows
        // simply falls through to the raw rows.
        if (seed.Allocate(rowBytes) && code.Allocate(total)) {
            const BYTE* end = CompressRows(seed.Get(), bitmap.pjBits, bitmap.cy, static_cast<uint32_t>(rowBytes),
                                           code.Get(), static_cast<ptrdiff_t>(rowBytes));
            if (end != nullptr) {
                image.jKind = image_command::KindRowDelta;
                image.cbData = static_cast<uint32_t>(end - code.Get());
                WriteImageHeader(pdev, image);
                WriteBytes(pdev, code.Get(), image.cbData);
                return TRUE;
            }
        }
    }
    WriteImageHeader(pdev, image);
    WriteBytes(pdev, bitmap.pjBits, total);
    return TRUE;
}

}  // namespace

// Takes the bitmap already attached to the glyph position, else asks the engine for it by glyph
// handle. The bits are not copied and not the caller's to free. A negative size gives false, but a
// size of 0 passes, so callers that need dots check for it.
bool GetGlyphBits(FONTOBJ* pfo, GLYPHPOS* pgp, GLYPHBITS** bits) {
    *bits = nullptr;
    if (pgp == nullptr) return false;
    if (pgp->pgdf != nullptr && pgp->pgdf->pgb != nullptr) {
        *bits = pgp->pgdf->pgb;
    } else {
        GLYPHDATA* data = nullptr;
        HGLYPH hg = pgp->hg;
        if (pfo == nullptr || FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&data)) != 1 ||
            data == nullptr || data->gdf == nullptr || data->gdf->pgb == nullptr) {
            return false;
        }
        *bits = data->gdf->pgb;
    }
    return (*bits)->sizlBitmap.cx >= 0 && (*bits)->sizlBitmap.cy >= 0;
}

// Refers to the engine's rows without copying them, so the result is usable only as long as `bits`
// is.
GlyphBitmap GlyphBitmapOf(const GLYPHBITS* bits) {
    return GlyphBitmap{bits->aj, static_cast<uint32_t>(std::max<LONG>(bits->sizlBitmap.cx, 0)),
                       static_cast<uint32_t>(std::max<LONG>(bits->sizlBitmap.cy, 0))};
}

// Called before each cached glyph is printed. It sets the raster operations, then sends a shade
// command only when the shade differs from the one recorded, so a run of glyphs in one shade sends
// it once.
void SetGlyphTextState(PrinterPdev* pdev) {
    SetRopPair(pdev, kGlyphRopForeground, kGlyphRopBackground);
    uint8_t shade = pdev->Font.jTextGray == kNoShade ? kBlackShade : pdev->Font.jTextGray;
    // The all-black option leaves white text white; turning it black would change text meant to
    // stand out from a dark ground.
    if ((pdev->dm.Private.Flags & devmode_flag::TextBlack) != 0 && shade != kWhiteShade) shade = kBlackShade;
    if (shade == pdev->Font.jTextGray) return;
    const BYTE command[4] = {0xBD, 0x00, shade, 0x00};
    WriteOutput(pdev, command, sizeof(command));
    pdev->Font.jTextGray = shade;
}

void SelectGlyphFont(PrinterPdev* pdev, uint16_t fontId) {
    // The printer keeps its current font between glyphs, so the command is needed only on a
    // change. The record must therefore follow each font command sent.
    if (pdev->Font.awFontCache[font_slot::FontId] == fontId) return;
    const BYTE command[4] = {0xCB, 0x00, static_cast<BYTE>(fontId >> 8), static_cast<BYTE>(fontId)};
    WriteOutput(pdev, command, sizeof(command));
    // Only the current font changes: the printer font a string selected stays its own, so
    // its next run selects it again.
    pdev->Font.awFontCache[font_slot::FontId] = fontId;
}

// Prints from the current font at the current point, so SelectGlyphFont and PositionGlyph come
// first. Cell 0x0102 goes out as CC 00 01 02.
void PrintGlyphCell(PrinterPdev* pdev, uint16_t cell) {
    const BYTE command[4] = {0xCC, 0x00, static_cast<BYTE>(cell >> 8), static_cast<BYTE>(cell)};
    WriteOutput(pdev, command, sizeof(command));
}

// Moves the printer's point to the glyph position plus the bitmap's offset and records it in
// ptlChar. Sums are kept in 64 bits and clamped at the end, so extreme coordinates stop at the
// limit instead of wrapping.
void PositionGlyph(PrinterPdev* pdev, POINTL position, POINTL offset) {
    int64_t x = position.x;
    int64_t y = position.y;
    if ((pdev->flMode & text_mode::PrinterFontText) != 0) {
        const int32_t a = NormaliseDegrees(pdev->iEscapement);
        OffsetByAscent(pdev, a, &x, &y);
        // Double-byte fonts get a further shift by a fraction of the cell, depending on the angle.
        // At 600 dpi and 0 degrees, a lCellHeight2 of 100 moves y by 100 / 10 = 10. An angle of
        // 180 gets no shift here.
        if ((pdev->fFontKind & kFontKindDoubleByte) != 0) {
            const int32_t k = CellDivisor(pdev->dm.Public.dmPrintQuality);
            if (a == 90) x += pdev->Text.lCellWidth2 / k;
            if (a == 270 && (pdev->flMode & text_mode::HorizontalDoubleByte) != 0) x -= pdev->Text.lCellWidth2 / k;
            if (a == 0) y += pdev->Text.lCellHeight2 / k;
        }
    }
    x += offset.x;
    y += offset.y;
    const POINTL point{static_cast<LONG>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                       static_cast<LONG>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX))};
    MoveTo(pdev, point);
    pdev->ptlChar = point;
}

// Sends the glyph without caching it. The point is moved before the empty check, so an empty
// bitmap returns FALSE with ptlChar already changed.
BOOL SendGlyphImage(PrinterPdev* pdev, GLYPHPOS* pgp, const POINTL* position, FONTOBJ* pfo) {
    GLYPHBITS* bits = nullptr;
    if (!GetGlyphBits(pfo, pgp, &bits)) return FALSE;
    PositionGlyph(pdev, position != nullptr ? *position : pgp->ptl, bits->ptlOrigin);
    const GlyphBitmap source = GlyphBitmapOf(bits);
    if (source.cx < 1 || source.cy < 1) return FALSE;
    const uint32_t zoom = static_cast<uint32_t>(ScalePercent(pdev));
    const uint64_t width = ScaledGlyphSide(source.cx, zoom);
    const uint64_t height = ScaledGlyphSide(source.cy, zoom);
    const uint64_t factor = static_cast<uint64_t>(CoordFactor(pdev));
    // When enlarging, or when a side would shrink to nothing, the unscaled rows go out with a
    // destination size for the printer to scale to. A vanished side counts as 1, so with a factor
    // of 2 it is sent as 2.
    if (zoom > 100 || width == 0 || height == 0) {
        return WriteRasterGlyph(pdev, source, std::max<uint64_t>(width, 1) * factor,
                                std::max<uint64_t>(height, 1) * factor);
    }
    GlyphWork work;
    GlyphBitmap bitmap{};
    // Otherwise the bitmap is scaled, and doubled where needed, before sending, so the strips go
    // at their own size and need no destination.
    if (!PrepareGlyphBits(pdev, source, zoom, DoublesCoordinates(pdev), &work, &bitmap)) return FALSE;
    return WriteStripImage(pdev, bitmap, false, 0, 0);
}

// Leaves all scaling to the printer: the strips keep the glyph's resolution and the command names
// the destination size. Unlike SendGlyphImage, it rejects an empty bitmap before moving the point.
BOOL SendScaledGlyphImage(PrinterPdev* pdev, GLYPHPOS* pgp, const POINTL* position, FONTOBJ* pfo) {
    GLYPHBITS* bits = nullptr;
    if (!GetGlyphBits(pfo, pgp, &bits)) return FALSE;
    GlyphBitmap bitmap = GlyphBitmapOf(bits);
    if (bitmap.cx < 1 || bitmap.cy < 1) return FALSE;
    POINTL at = position != nullptr ? *position : pgp->ptl;
    // Declared outside the branch because `bitmap` may refer to its rows until the image is
    // written.
    OwnedGlyph turned;
    if (HasRotatedCells(pdev)) {
        // The glyph's top-right corner becomes the turned bitmap's top-left one.
        at.x = static_cast<LONG>(std::clamp<int64_t>(int64_t{at.x} + bitmap.cx, INT32_MIN, INT32_MAX));
        if (!RotateGlyphBits(pdev, bitmap, &turned)) return FALSE;
        bitmap = turned.bitmap;
    }
    // Comes after the rotation, so a failed rotation leaves the printer's point where it was.
    PositionGlyph(pdev, at, bits->ptlOrigin);
    const uint64_t zoom = static_cast<uint64_t>(ScalePercent(pdev));
    const uint64_t factor = static_cast<uint64_t>(CoordFactor(pdev));
    // The destination is derived from the padded width so that padding and glyph scale alike. With
    // 2 strips, zoom 50 and factor 2, the width is 32 x 50 / 100 x 2 = 32; 25 rows give 12 x 2 =
    // 24, as the division truncates before the factor applies.
    const uint64_t padded = GlyphStripCount(bitmap.cx) * 16;
    return WriteStripImage(pdev, bitmap, true, padded * zoom / 100 * factor, uint64_t{bitmap.cy} * zoom / 100 * factor);
}
