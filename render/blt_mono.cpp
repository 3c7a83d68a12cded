// One-bit sources sent as raster images: the source once under a clip path or once per
// part of the clip, each part in tiles that fit the image fields, turned with a page
// turned in its cell; and the check that a source needs no halftoning.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "render/blt.h"
#include "render/blt_internal.h"
#include "render/clipping.h"
#include "render/device_transform.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/raster_coding.h"
#include "render/sheet_layout.h"

namespace blt_parts {

bool ReadBitSource(const SURFOBJ* pso, BitSource* out) {
    if (pso == nullptr || pso->iType != STYPE_BITMAP || pso->iBitmapFormat != BMF_1BPP || pso->pvScan0 == nullptr ||
        pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) {
        return false;
    }
    const uint64_t rowBytes = (uint64_t{static_cast<uint32_t>(pso->sizlBitmap.cx)} + 7) / 8;
    const uint64_t stride = static_cast<uint64_t>(std::abs(int64_t{pso->lDelta}));
    if (stride < rowBytes) return false;
    out->scan0 = static_cast<const BYTE*>(pso->pvScan0);
    out->delta = pso->lDelta;
    out->width = static_cast<uint32_t>(pso->sizlBitmap.cx);
    out->height = static_cast<uint32_t>(pso->sizlBitmap.cy);
    out->rowBytes = static_cast<uint32_t>(rowBytes);
    return true;
}

bool ComplementsSource(const PrinterPdev* pdev) {
    const bool firstNotBlack = pdev->pXlate == nullptr || pdev->pXlate->ajColorCode[0] != 0;
    const bool inverted = (pdev->flMode & mode_bit::InvertedSource) != 0;
    return firstNotBlack == inverted;
}

}  // namespace blt_parts

using namespace blt_parts;

namespace {

// Colour codes of the translation record.
constexpr uint8_t kBlackCode = 0;
constexpr uint8_t kWhiteCode = 7;

// Complements a row when asked and clears the bits beyond `width` dots in its last byte,
// so that the image carries nothing of the pixels next to it.
void PrepareRow(BYTE* row, uint32_t bytes, bool complement, uint32_t width) {
    if (complement) {
        for (uint32_t i = 0; i < bytes; ++i) row[i] = static_cast<BYTE>(~row[i]);
    }
    const uint32_t tail = width % 8;
    if (tail != 0 && bytes == (width + 7) / 8) row[bytes - 1] &= static_cast<BYTE>(0xFF00u >> tail);
}

// Raw rows go out through a small buffer, so that no work area is needed for them.
constexpr uint32_t kRawChunk = 512;

// One image of `width` x `rows` dots from the source's bits at (firstCol, firstRow), at
// the printer's current point: row coding when it may pay and its work areas can be
// had, else the rows raw. The result of the last write.
BOOL SendImageBits(PrinterPdev* pdev, const BitSource& src, uint32_t firstRow, uint32_t firstCol, uint32_t width,
                   uint32_t rows, bool complement) {
    const uint32_t rowBytes = (width + 7) / 8;
    const uint64_t total = uint64_t{rowBytes} * rows;
    ImageCommand image{};
    if (rowBytes > 2 && rows >= 4 && firstCol % 8 == 0) {
        // The code is abandoned once it would pass the raw size, so that is all it needs.
        EngineArray<BYTE> gathered(pdev, total);
        EngineArray<BYTE> seed(pdev, rowBytes, true);
        EngineArray<BYTE> code(pdev, total);
        if (gathered.Get() != nullptr && seed.Get() != nullptr && code.Get() != nullptr) {
            for (uint32_t r = 0; r < rows; ++r) {
                BYTE* row = gathered.Get() + uint64_t{r} * rowBytes;
                std::memcpy(row, src.Row(firstRow + r) + firstCol / 8, rowBytes);
                PrepareRow(row, rowBytes, complement, width);
            }
            const BYTE* end = CompressRows(seed.Get(), gathered.Get(), rows, rowBytes, code.Get(), rowBytes);
            if (end != nullptr) {
                const uint32_t length = static_cast<uint32_t>(end - code.Get());
                if (!ChooseImageHeader(pdev, width, rows, image_command::KindRowDelta, length, &image)) return FALSE;
                WriteImageHeader(pdev, image);
                return WriteOutput(pdev, code.Get(), length);
            }
        }
    }
    if (total > UINT32_MAX ||
        !ChooseImageHeader(pdev, width, rows, image_command::KindRaw, static_cast<uint32_t>(total), &image)) {
        return FALSE;
    }
    BOOL result = WriteImageHeader(pdev, image);
    BYTE chunk[kRawChunk];
    for (uint32_t r = 0; r < rows; ++r) {
        const BYTE* row = src.Row(firstRow + r);
        for (uint32_t done = 0; done < rowBytes; done += kRawChunk) {
            const uint32_t n = std::min(kRawChunk, rowBytes - done);
            GatherRowBits(chunk, row, firstCol + done * 8, n, src.rowBytes);
            if (complement) {
                for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<BYTE>(~chunk[i]);
            }
            if (done + n == rowBytes && width % 8 != 0) chunk[n - 1] &= static_cast<BYTE>(0xFF00u >> (width % 8));
            result = WriteOutput(pdev, chunk, n);
        }
    }
    return result;
}

// One tile of a part: its source bits as an image placed at the tile's corner (turned
// when the page is turned in its cell).
BOOL SendTile(PrinterPdev* pdev, const BitSource& src, const RECTL& tile, int64_t dx, int64_t dy, bool marker) {
    const uint32_t width = static_cast<uint32_t>(int64_t{tile.right} - tile.left);
    const uint32_t rows = static_cast<uint32_t>(int64_t{tile.bottom} - tile.top);
    const uint32_t firstRow = static_cast<uint32_t>(tile.top + dy);
    const uint32_t firstCol = static_cast<uint32_t>(tile.left + dx);
    const int64_t zoom = Zoom(pdev);
    // Back in page pixels when the engine has shrunk the source: the move scales again.
    POINTL corner{tile.left, tile.top};
    if (marker) corner = POINTL{Unscaled(tile.left, zoom), Unscaled(tile.top, zoom)};
    const bool complement = ComplementsSource(pdev);

    BOOL result = FALSE;
    if (!HasRotatedCells(pdev)) {
        MoveTo(pdev, corner);
        result = SendImageBits(pdev, src, firstRow, firstCol, width, rows, complement);
    } else {
        // The tile's rows turned by 90 degrees: the source's right edge becomes the top,
        // `width` rows of `rows` dots.
        const uint32_t turnedBytes = (rows + 7) / 8;
        EngineArray<BYTE> turned(pdev, uint64_t{turnedBytes} * width, true);
        if (turned.Get() == nullptr) return FALSE;
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < width; ++c) {
                if (!src.Pixel(firstCol + c, firstRow + r)) continue;
                turned.Get()[uint64_t{width - 1 - c} * turnedBytes + r / 8] |= static_cast<BYTE>(0x80u >> (r % 8));
            }
        }
        const BitSource block{turned.Get(), static_cast<ptrdiff_t>(turnedBytes), rows, width, turnedBytes};
        // The image's top-left corner is the tile's top-right one on the page.
        int64_t shift = int64_t{width} * CoordFactor(pdev);
        if (zoom > 100) shift = int64_t{width} * zoom / 100 * CoordFactor(pdev);
        pdev->dyBltAdjust = Narrow(shift);
        MoveTo(pdev, corner);
        pdev->dyBltAdjust = 0;
        result = SendImageBits(pdev, block, 0, 0, rows, width, complement);
    }
    // The printer's point after an image is not known.
    ForgetCurrentPoint(pdev);
    return result;
}

// One part of the clip (target coordinates, inside the source), cut at the page's limits
// above 100 percent and sent in tiles whose sizes fit the image fields.
BOOL SendPart(PrinterPdev* pdev, const BitSource& src, RECTL part, int64_t dx, int64_t dy, bool marker,
              bool pageCut) {
    const int64_t zoom = Zoom(pdev);
    if (pageCut && zoom > 100 && PagesPerSheet(pdev) == 1) {
        const int64_t limitX = int64_t{pdev->sizlPrintable.cx} - pdev->ptlPrintOrg.x;
        const int64_t limitY = int64_t{pdev->sizlPrintable.cy} - pdev->ptlPrintOrg.y;
        const int64_t left = int64_t{part.left} * zoom / 100;
        const int64_t top = int64_t{part.top} * zoom / 100;
        // Nothing of a part that starts beyond the page would be seen.
        if (left >= limitX || top >= limitY) return TRUE;
        const int64_t width = int64_t{part.right} - part.left;
        const int64_t height = int64_t{part.bottom} - part.top;
        if (left + width * zoom / 100 > limitX) {
            part.right = Narrow(part.left + ((limitX - left) * 100 + zoom - 1) / zoom);
        }
        if (top + height * zoom / 100 > limitY) {
            part.bottom = Narrow(part.top + ((limitY - top) * 100 + zoom - 1) / zoom);
        }
    }
    // Tiles of whole multiples of 100 dots tile without gaps when the printer enlarges
    // them; columns in whole bytes keep every tile's first column on a byte.
    const uint32_t rowStep = MaxImageRows(pdev);
    uint32_t colStep = rowStep;
    if (colStep >= 200) {
        colStep -= colStep % 200;
    } else if (colStep >= 8) {
        colStep -= colStep % 8;
    }
    for (int64_t y = part.top; y < part.bottom; y += rowStep) {
        for (int64_t x = part.left; x < part.right; x += colStep) {
            const RECTL tile{Narrow(x), Narrow(y), Narrow(std::min<int64_t>(x + colStep, part.right)),
                             Narrow(std::min<int64_t>(y + rowStep, part.bottom))};
            if (!SendTile(pdev, src, tile, dx, dy, marker)) return FALSE;
        }
    }
    return TRUE;
}

// SendBitmapBlt and SendBitmapCopy: the source once under a clip path, or once per part
// of the clip, each part cut to the target and sent as images under the page clip.
BOOL SendBitmapParts(PrinterPdev* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, const RECTL& rclTrg, const RECTL& rclSrc,
                     bool pageCut) {
    BitSource src;
    if (!ReadBitSource(psoSrc, &src)) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((pdev->flMode & mode_bit::BrushImage) != 0) return SendBrushImage(pdev, src, rclSrc.left, rclSrc.top);
    BltRects rects{};
    if (!MatchRects(rclTrg, rclSrc, static_cast<LONG>(src.width), static_cast<LONG>(src.height), &rects)) return TRUE;
    const int64_t dx = int64_t{rects.src.left} - rects.trg.left;
    const int64_t dy = int64_t{rects.src.top} - rects.trg.top;
    const bool marker = pdev->dwBltState == kScaledBltMarker;
    const int64_t zoom = Zoom(pdev);

    // The clip loop of an outer drawing call keeps its rectangle requests.
    const uint32_t outerClipBits = pdev->flMode & (mode_bit::ClipSaveRect | mode_bit::ClipFigurePending);
    pdev->flMode &= ~(mode_bit::ClipSaveRect | mode_bit::ClipFigurePending);
    BOOL result = TRUE;
    uint32_t state = kClipFresh;
    for (;;) {
        // No clip rectangle is written for the parts: each image is cut to its part.
        pdev->flMode |= mode_bit::PatternFill;
        pdev->flMode &= ~mode_bit::PatternBeforeSource;
        RECTL part = rects.trg;
        uint32_t pass = kClipDrawOnce;
        if (pco != nullptr) {
            RECTL area{};
            pass = SetClipRegion(pdev, pco, &area, &state);
            if (pass == kClipNothing) break;
            if (!ClipPathInForce(pdev)) {
                if (zoom < 100) area = Scaled(area, zoom);
                part = Intersection(area, rects.trg);
            }
        }
        // The printer's clip: the clip path just sent, or else the whole page, so that
        // no earlier clip rectangle cuts the images.
        const bool underPath = pco != nullptr && ClipPathInForce(pdev);
        const bool onPage = underPath || SetClipRect(pdev, pdev->rclPage) != FALSE;
        if (onPage && !IsEmpty(part)) result = SendPart(pdev, src, part, dx, dy, marker, pageCut);
        if (!result || pass != kClipDrawMore) break;
    }
    pdev->flMode &= ~mode_bit::PatternFill;
    pdev->flMode = (pdev->flMode & ~(mode_bit::ClipSaveRect | mode_bit::ClipFigurePending)) | outerClipBits;
    return result;
}

}  // namespace

// Row bytes from any bit, reading only what the row holds.
void GatherRowBits(BYTE* dest, const BYTE* row, uint32_t firstBit, uint32_t byteCount, uint32_t rowLength) {
    const uint32_t first = firstBit / 8;
    const uint32_t shift = firstBit % 8;
    for (uint32_t i = 0; i < byteCount; ++i) {
        const uint64_t at = uint64_t{first} + i;
        const uint32_t here = at < rowLength ? row[at] : 0;
        if (shift == 0) {
            dest[i] = static_cast<BYTE>(here);
            continue;
        }
        const uint32_t next = at + 1 < rowLength ? row[at + 1] : 0;
        dest[i] = static_cast<BYTE>((here << shift) | (next >> (8 - shift)));
    }
}

BOOL SendBitmapBlt(PrinterPdev* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, const RECTL& rclTrg, const RECTL& rclSrc) {
    return SendBitmapParts(pdev, psoSrc, pco, rclTrg, rclSrc, true);
}

BOOL SendBitmapCopy(PrinterPdev* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, const RECTL& rclTrg, const RECTL& rclSrc) {
    return SendBitmapParts(pdev, psoSrc, pco, rclTrg, rclSrc, false);
}

// A one-bit source of black and white colours needs no halftoning.
BOOL CheckMonoSource(PrinterPdev* pdev, SURFOBJ* psoSrc, XLATEOBJ* pxlo) {
    TranslationRecord* record = pdev->pXlate;
    if (record == nullptr) return FALSE;
    BitSource src;
    if (!ReadBitSource(psoSrc, &src)) return FALSE;
    const BYTE format = static_cast<BYTE>(psoSrc->iBitmapFormat);
    if (record->ajFormats[0] != format && record->ajFormats[1] != format) return FALSE;
    if (pxlo == nullptr || (pxlo->flXlate & XO_TABLE) == 0 || pxlo->pulXlate == nullptr) return FALSE;
    const uint32_t count = pxlo->cEntries;
    if (count == 0 || count > record->cMaxColors || count > std::size(record->aulColor)) return FALSE;
    const uint32_t mask = record->ulXorMask;
    record->ulXorMask = 0;
    uint8_t codes[2] = {};
    ULONG colours[2] = {};
    for (uint32_t i = 0; i < count && i < 2; ++i) {
        const ULONG colour = pxlo->pulXlate[i] ^ mask;
        const uint32_t red = colour & 0xFF;
        const uint32_t green = (colour >> 8) & 0xFF;
        const uint32_t blue = (colour >> 16) & 0xFF;
        for (uint32_t channel : {red, green, blue}) {
            if (channel != 0 && channel != 0xFF) return FALSE;
        }
        codes[i] = static_cast<uint8_t>((blue & 4) | (red & 1) | (green & 2));
        // A one-bit source is black and white only.
        if (codes[i] != kBlackCode && codes[i] != kWhiteCode) return FALSE;
        colours[i] = colour;
    }
    for (uint32_t i = 0; i < count && i < 2; ++i) {
        if (record->ajColorCode[i] != codes[i]) record->ajColorCode[i] = codes[i];
        if (record->aulColor[i] != colours[i]) record->aulColor[i] = colours[i];
    }
    record->cEntries = count;
    return TRUE;
}
