// Blt entry points and raster senders.
//
// The printer holds only black and white and a few ROPs, so a blt is sorted by its
// ROP4: pattern fills go to the brush fill, sources to one-bit raster images, and the
// ROPs the printer can take only as a copy of the inverted source are sent that way.
// When the whole page is a bitmap the engine draws everything itself. Every read of a
// source stays inside the source bitmap, and the caller's bits are never changed:
// inversion and the turn of a page in its cell happen in copies.
#include "render/blt.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "render/brushes.h"
#include "render/clipping.h"
#include "render/ddi.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/path_drawing.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/raster_coding.h"
#include "render/sheet.h"
#include "render/sheet_layout.h"
#include "render/vector_mode.h"

namespace {

// ---- ROP4 classes ----------------------------------------------------------------------

constexpr ROP4 kRopLeaveDestination = 0xAAAA;
constexpr ROP4 kRopSourceCopy = 0xCCCC;
constexpr ROP4 kRopSourceCopyMasked = 0xCCAA;
constexpr uint32_t kRopSourceCopy3 = 0xCC;
// The low byte of a ROP4 that leaves the destination where the mask is 1: only then
// the mask matters.
constexpr uint32_t kMaskedForeground = 0xAA;
// The ROP pair of a plain source copy.
constexpr BYTE kCopyCode = 0xCC;

enum class BltClass : uint8_t {
    PatternOnly,             // a brush fill, no source
    SourcePrinterRop,        // the source under a ROP the printer has
    PatternThenSource,       // the brush fill, then the source under the fill's ROP
    PatternThenHalftone,     // the same, the source always halftoned
    Other,                   // everything else: the source (or the brush) as a copy
};

struct RopClass {
    ROP4 rop4;
    BltClass kind;
};

constexpr RopClass kRopClasses[] = {
    {0x0000, BltClass::PatternOnly}, {0x0505, BltClass::PatternOnly}, {0x0A0A, BltClass::PatternOnly},
    {0x0F0F, BltClass::PatternOnly}, {0x5050, BltClass::PatternOnly}, {0x5555, BltClass::PatternOnly},
    {0x5A5A, BltClass::PatternOnly}, {0x5F5F, BltClass::PatternOnly}, {0xA0A0, BltClass::PatternOnly},
    {0xA5A5, BltClass::PatternOnly}, {0xAFAF, BltClass::PatternOnly}, {0xF0F0, BltClass::PatternOnly},
    {0xF5F5, BltClass::PatternOnly}, {0xFAFA, BltClass::PatternOnly}, {0xFFFF, BltClass::PatternOnly},
    {0xAA00, BltClass::PatternOnly}, {0xAA05, BltClass::PatternOnly}, {0xAA0A, BltClass::PatternOnly},
    {0xAA0F, BltClass::PatternOnly}, {0xAA50, BltClass::PatternOnly}, {0xAA55, BltClass::PatternOnly},
    {0xAA5A, BltClass::PatternOnly}, {0xAA5F, BltClass::PatternOnly}, {0xAAA0, BltClass::PatternOnly},
    {0xAAA5, BltClass::PatternOnly}, {0xAAAF, BltClass::PatternOnly}, {0xAAF0, BltClass::PatternOnly},
    {0xAAF5, BltClass::PatternOnly}, {0xAAFA, BltClass::PatternOnly}, {0xAAFF, BltClass::PatternOnly},
    {0x1111, BltClass::SourcePrinterRop}, {0x3333, BltClass::SourcePrinterRop},
    {0x4444, BltClass::SourcePrinterRop}, {0x6666, BltClass::SourcePrinterRop},
    {0x8888, BltClass::SourcePrinterRop}, {0xBBBB, BltClass::SourcePrinterRop},
    {0xCCCC, BltClass::SourcePrinterRop}, {0xEEEE, BltClass::SourcePrinterRop},
    {0xC0C0, BltClass::PatternThenSource}, {0xE2E2, BltClass::PatternThenSource},
    {0xFBFB, BltClass::PatternThenSource}, {0xAAC0, BltClass::PatternThenSource},
    {0xAAE2, BltClass::PatternThenSource}, {0xAAFB, BltClass::PatternThenSource},
    {0xB8B8, BltClass::PatternThenHalftone}, {0xAAB8, BltClass::PatternThenHalftone},
};

// The ternary ROPs the printer takes as a copy of the inverted source.
constexpr uint8_t kInvertedSourceRops[] = {
    0x06, 0x09, 0x0D, 0x20, 0x22, 0x30, 0x34, 0x35, 0x36, 0x39, 0x3A, 0x3E, 0x4B,
    0x4F, 0x53, 0x60, 0x69, 0x6C, 0x6F, 0x7C, 0x83, 0x90, 0x93, 0x99, 0x9C, 0x9F,
    0xAC, 0xB0, 0xC1, 0xC2, 0xC5, 0xC6, 0xC9, 0xCB, 0xD2, 0xF2, 0xF3, 0xF6, 0xF9,
};
static_assert(sizeof(kInvertedSourceRops) == 39);

BltClass ClassOf(ROP4 rop4) {
    for (const RopClass& entry : kRopClasses) {
        if (entry.rop4 == rop4) return entry.kind;
    }
    return BltClass::Other;
}

// The code twice (0x6969), or masked with the destination left where the mask is 1
// (0x69AA).
bool TakesInvertedSource(ROP4 rop4) {
    const uint32_t high = (rop4 >> 8) & 0xFF;
    const uint32_t low = rop4 & 0xFF;
    if (low != high && low != kMaskedForeground) return false;
    return std::find(std::begin(kInvertedSourceRops), std::end(kInvertedSourceRops), high) !=
           std::end(kInvertedSourceRops);
}

// ---- the brush image ---------------------------------------------------------------------

constexpr uint32_t kBrushImageSide = 24;
constexpr uint32_t kBrushImageRowBytes = kBrushImageSide / 8;
constexpr uint32_t kBrushImageBytes = kBrushImageSide * kBrushImageRowBytes;
// The fill-kind cache's value while the 24 x 24 brush image is pattern 1.
constexpr uint16_t kBrushImageSelected = 0x101;
// The brush image last sent, kept in a work area of the record.
constexpr uint32_t kBrushImageCacheSlot = 2;
// Pattern shades of the brush image: black dots over white.
constexpr uint8_t kPatternCopyCode = 0xF0;
constexpr uint8_t kBlackShade = 0x10;
constexpr uint8_t kWhiteShade = 0x4F;

namespace op {
constexpr BYTE DefinePattern = 0xA0;
constexpr BYTE SelectPattern = 0xA4;
}  // namespace op

// ---- numbers and rectangles --------------------------------------------------------------

int32_t Narrow(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

int64_t Zoom(const PrinterPdev* pdev) { return pdev->Cell.Zoom; }

bool WellOrdered(const RECTL& r) { return r.left <= r.right && r.top <= r.bottom; }
bool IsEmpty(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }

RECTL Intersection(const RECTL& a, const RECTL& b) {
    return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

// Each edge times the scale / 100 (truncating).
RECTL Scaled(const RECTL& r, int64_t zoom) {
    return RECTL{Narrow(int64_t{r.left} * zoom / 100), Narrow(int64_t{r.top} * zoom / 100),
                 Narrow(int64_t{r.right} * zoom / 100), Narrow(int64_t{r.bottom} * zoom / 100)};
}

// v x 100 / zoom, rounded away from zero, so that the device transform's x zoom / 100
// (truncating toward zero) gives v back exactly.
int32_t Unscaled(int64_t v, int64_t zoom) {
    if (zoom <= 0) return Narrow(v);
    const int64_t magnitude = (std::abs(v) * 100 + zoom - 1) / zoom;
    return Narrow(v < 0 ? -magnitude : magnitude);
}

// A target rectangle and the source rectangle of the same size whose pixels it shows.
struct BltRects {
    RECTL trg;
    RECTL src;
};

// The part of a 1:1 blt that the source holds: the source rectangle cut to the source
// bitmap (and to the target's size), the target cut the same way. FALSE when nothing of
// it is left.
bool MatchRects(const RECTL& trg, const RECTL& src, LONG width, LONG height, BltRects* out) {
    if (!WellOrdered(trg) || !WellOrdered(src)) return false;
    const int64_t dx = int64_t{src.left} - trg.left;
    const int64_t dy = int64_t{src.top} - trg.top;
    const int64_t left = std::max<int64_t>(src.left, 0);
    const int64_t top = std::max<int64_t>(src.top, 0);
    const int64_t right = std::min<int64_t>({int64_t{src.right}, int64_t{width}, int64_t{trg.right} + dx});
    const int64_t bottom = std::min<int64_t>({int64_t{src.bottom}, int64_t{height}, int64_t{trg.bottom} + dy});
    if (right <= left || bottom <= top) return false;
    out->src = RECTL{Narrow(left), Narrow(top), Narrow(right), Narrow(bottom)};
    out->trg = RECTL{Narrow(left - dx), Narrow(top - dy), Narrow(right - dx), Narrow(bottom - dy)};
    return true;
}

// The source rectangle of a blt from a point: the point plus the target's size.
RECTL SourceRectAt(const POINTL& point, const RECTL& trg) {
    return RECTL{point.x, point.y, Narrow(int64_t{point.x} + (int64_t{trg.right} - trg.left)),
                 Narrow(int64_t{point.y} + (int64_t{trg.bottom} - trg.top))};
}

// ---- one-bit sources -----------------------------------------------------------------------

// A one-bit bitmap as the senders read it: rows lDelta apart from the top row, each
// rowBytes bytes that hold pixels.
struct BitSource {
    const BYTE* scan0 = nullptr;
    ptrdiff_t delta = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;

    const BYTE* Row(uint32_t y) const { return scan0 + static_cast<ptrdiff_t>(y) * delta; }
    bool Pixel(uint32_t x, uint32_t y) const { return ((Row(y)[x >> 3] >> (7 - (x & 7))) & 1u) != 0; }
};

// The bitmap of a one-bit source, or FALSE for anything else: the rows must hold their
// pixels.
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

// The printer's 1 is black; the source is complemented when (its first colour is not
// black) equals (the ROP asks for the inverted source).
bool ComplementsSource(const PrinterPdev* pdev) {
    const bool firstNotBlack = pdev->pXlate == nullptr || pdev->pXlate->ajColorCode[0] != 0;
    const bool inverted = (pdev->flMode & mode_bit::InvertedSource) != 0;
    return firstNotBlack == inverted;
}

// Complements a row when asked and clears the bits beyond `width` dots in its last byte,
// so that the image carries nothing of the pixels next to it.
void PrepareRow(BYTE* row, uint32_t bytes, bool complement, uint32_t width) {
    if (complement) {
        for (uint32_t i = 0; i < bytes; ++i) row[i] = static_cast<BYTE>(~row[i]);
    }
    const uint32_t tail = width % 8;
    if (tail != 0 && bytes == (width + 7) / 8) row[bytes - 1] &= static_cast<BYTE>(0xFF00u >> tail);
}

// Engine memory of the record's tag, freed when it goes out of scope.
class WorkArea {
public:
    WorkArea(uint64_t bytes, bool zeroed) {
        if (bytes == 0 || bytes > ULONG_MAX) return;
        data_ = static_cast<BYTE*>(EngAllocMem(zeroed ? FL_ZERO_MEMORY : 0, static_cast<ULONG>(bytes), kPdevMemTag));
    }
    ~WorkArea() {
        if (data_ != nullptr) EngFreeMem(data_);
    }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;
    BYTE* Get() const { return data_; }

private:
    BYTE* data_ = nullptr;
};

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
        WorkArea gathered(total, false);
        WorkArea seed(rowBytes, true);
        WorkArea code(total, false);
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

// The 24 x 24 brush pattern from the source point as pattern 1, with black dots over
// white; pixels the source does not have are white.
BOOL SendBrushImage(PrinterPdev* pdev, const BitSource& src, LONG left, LONG top) {
    const bool complement = ComplementsSource(pdev);
    BYTE bits[kBrushImageBytes] = {};
    for (uint32_t r = 0; r < kBrushImageSide; ++r) {
        const int64_t y = int64_t{top} + r;
        if (y < 0 || y >= src.height) continue;
        for (uint32_t c = 0; c < kBrushImageSide; ++c) {
            const int64_t x = int64_t{left} + c;
            if (x < 0 || x >= src.width) continue;
            const bool dot = src.Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) != complement;
            if (dot) bits[r * kBrushImageRowBytes + c / 8] |= static_cast<BYTE>(0x80u >> (c % 8));
        }
    }
    if (HasRotatedCells(pdev)) {
        // Device row r, column c shows page row c, column 23 - r: the page's right edge
        // becomes the top, as everything on a page turned into its cell.
        BYTE turned[kBrushImageBytes] = {};
        for (uint32_t r = 0; r < kBrushImageSide; ++r) {
            for (uint32_t c = 0; c < kBrushImageSide; ++c) {
                const uint32_t x = kBrushImageSide - 1 - r;
                if ((bits[c * kBrushImageRowBytes + x / 8] >> (7 - x % 8)) & 1u) {
                    turned[r * kBrushImageRowBytes + c / 8] |= static_cast<BYTE>(0x80u >> (c % 8));
                }
            }
        }
        std::memcpy(bits, turned, sizeof(bits));
    }
    void*& cache = pdev->apRasterWork[kBrushImageCacheSlot];
    const bool held = pdev->Fill.wFillKind == kBrushImageSelected && cache != nullptr &&
                      std::memcmp(cache, bits, sizeof(bits)) == 0;
    if (!held) {
        const BYTE define[4] = {op::DefinePattern, 0x03, 0x01, 0x01};
        WriteOutput(pdev, define, sizeof(define));
        WriteOutput(pdev, bits, sizeof(bits));
        if (cache == nullptr) cache = EngAllocMem(0, kBrushImageBytes, kPdevMemTag);
        // Without a cache the image is simply sent again next time.
        if (cache != nullptr) std::memcpy(cache, bits, sizeof(bits));
    }
    const BYTE select[4] = {op::SelectPattern, 0x00, 0x01, 0x01};
    WriteOutput(pdev, select, sizeof(select));
    pdev->Fill.wFillKind = kBrushImageSelected;
    SetPatternShades(pdev, kPatternCopyCode, kBlackShade, kWhiteShade);
    return TRUE;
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
        WorkArea turned(uint64_t{turnedBytes} * width, true);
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
        EngSetLastError(ERROR_INVALID_PARAMETER);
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

// ---- the entry points' shared steps ----------------------------------------------------------

// The record of a drawing call's surface (last error 87 when it fails validation), or
// null also when the job's output has failed.
PrinterPdev* BltPdev(SURFOBJ* pso) {
    PrinterPdev* pdev = ValidateSurfacePdev(pso);
    if (pdev == nullptr || (pdev->flMode & mode_bit::OutputFailed) != 0) return nullptr;
    return pdev;
}

// Graphics mode, vector mode for the job's resolution and, at the page's first drawing
// call, the glyph area's reset.
void PrepareDrawing(PrinterPdev* pdev) {
    EnterGraphicsMode(pdev);
    EnsureVectorMode(pdev);
    if (pdev->fPageDrawn == 0) ResetGlyphCache(pdev);
}

// The job's colour adjustment, as a copy the engine may not change.
COLORADJUSTMENT JobColorAdjustment(const PrinterPdev* pdev) { return pdev->dm.Private.ColorAdjust; }

// Below 100 percent the blt goes through the engine at the reduced size; its callback,
// DrvCopyBits, clips by the caller's clip, which the record holds meanwhile. The
// engine's result.
BOOL ReissueReduced(PrinterPdev* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, const RECTL& rclTrg, const RECTL& rclSrc, POINTL* pptlMask) {
    RECTL reduced = Scaled(rclTrg, Zoom(pdev));
    RECTL source = rclSrc;
    COLORADJUSTMENT ca = JobColorAdjustment(pdev);
    CLIPOBJ* const savedClip = pdev->pcoSavedBlt;
    const uint32_t savedState = pdev->dwBltState;
    pdev->pcoSavedBlt = pco;
    pdev->dwBltState = kScaledBltMarker;
    const BOOL result =
        EngStretchBlt(psoTrg, psoSrc, psoMask, nullptr, pxlo, &ca, nullptr, &reduced, &source, pptlMask, HALFTONE);
    pdev->dwBltState = savedState;
    pdev->pcoSavedBlt = savedClip;
    return result;
}

// The source of a DrvBitBlt: re-issued at a reduced scale, sent as it is when it is
// black and white, else halftoned by the engine.
BOOL SendSource(PrinterPdev* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                XLATEOBJ* pxlo, const BltRects& rects, POINTL* pptlMask, bool alwaysHalftone) {
    if (!alwaysHalftone && Zoom(pdev) < 100) {
        return ReissueReduced(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, rects.trg, rects.src, pptlMask);
    }
    if (!alwaysHalftone && CheckMonoSource(pdev, psoSrc, pxlo)) {
        return SendBitmapBlt(pdev, psoSrc, pco, rects.trg, rects.src);
    }
    return StretchToMono(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, nullptr, nullptr, rects.trg, rects.src, pptlMask);
}

// The mask point moved with the target's corner when the target was cut.
POINTL ShiftedMaskPoint(const POINTL* pptlMask, const RECTL& original, const RECTL& cut) {
    if (pptlMask == nullptr) return POINTL{0, 0};
    return POINTL{Narrow(int64_t{pptlMask->x} + (int64_t{cut.left} - original.left)),
                  Narrow(int64_t{pptlMask->y} + (int64_t{cut.top} - original.top))};
}

// Bits per pixel of the bitmap formats; 0 for anything else.
uint32_t BitsPerPixel(ULONG format) {
    static constexpr uint32_t kBits[] = {0, 1, 4, 8, 16, 24, 32};
    return format < std::size(kBits) ? kBits[format] : 0;
}

// The colours of a table translation, at most as many as a brush's table holds.
constexpr uint32_t kMaxRealizedColours = 256;
uint32_t TableColours(const XLATEOBJ* pxlo) {
    if (pxlo == nullptr || (pxlo->flXlate & XO_TABLE) == 0 || pxlo->pulXlate == nullptr) return 0;
    return std::min<uint32_t>(pxlo->cEntries, kMaxRealizedColours);
}

// Colour codes of the translation record.
constexpr uint8_t kBlackCode = 0;
constexpr uint8_t kWhiteCode = 7;

// DrvDitherColor's answer that the engine halftones the colour (DCR_HALFTONE).
constexpr ULONG kDitherHalftone = 2;

// A pattern handed in as "not a hatch" (6) is kept above the solid style, which the
// brush code reads as a solid colour.
constexpr uint32_t kPatternBrushStyle = kSolidBrushStyle + 1;

}  // namespace

// ---- the senders ----------------------------------------------------------------------------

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

// The brush fill of each clip part, cut to the part; the page clip keeps an earlier clip
// rectangle from cutting the fills.
BOOL FillPatternRects(PrinterPdev* pdev, SURFOBJ* psoTrg, const RECTL& rclTrg, BRUSHOBJ* pbo, POINTL* pptlBrush,
                      CLIPOBJ* pco, ROP4 rop4) {
    if (pdev->fPageDrawn == 0) ResetGlyphCache(pdev);
    const uint32_t outerClipBits = pdev->flMode & (mode_bit::ClipSaveRect | mode_bit::ClipFigurePending);
    BOOL result = TRUE;
    uint32_t state = kClipFresh;
    for (;;) {
        pdev->flMode |= mode_bit::PatternFill | mode_bit::ClipSaveRect;
        pdev->flMode &= ~mode_bit::ClipFigurePending;
        const uint32_t pass = SetClipRegion(pdev, pco, nullptr, &state);
        if (pass == kClipNothing) break;
        if (ClipPathInForce(pdev) || SetClipRect(pdev, pdev->rclPage)) {
            result = FillRectWithBrush(pdev, psoTrg, pbo, pptlBrush, rop4, rclTrg, FALSE);
        }
        pdev->flMode &= ~mode_bit::PatternFill;
        if (!result || pass != kClipDrawMore) break;
    }
    pdev->flMode &= ~(mode_bit::PatternFill | mode_bit::ClipSaveRect | mode_bit::ClipFigurePending);
    pdev->flMode |= outerClipBits | mode_bit::ClipPathsAllowed;
    return result;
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

// The engine halftones the source; only one halftoning call at a time unless the caller
// allowed one more.
BOOL StretchToMono(PrinterPdev* pdev, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, const RECTL& rclTrg,
                   const RECTL& rclSrc, POINTL* pptlMask) {
    TranslationRecord* record = pdev->pXlate;
    if (record == nullptr) return FALSE;
    if ((record->jFlags & xlate_flag::InHalftone) != 0 && (record->jFlags & xlate_flag::HalftoneAgain) == 0) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint8_t wasInHalftone = record->jFlags & xlate_flag::InHalftone;
    record->jFlags |= xlate_flag::InHalftone;
    record->ulXorMask = (pdev->flMode & mode_bit::InvertedSource) != 0 ? 0xFFFFFFFFu : 0;
    COLORADJUSTMENT ca = pca != nullptr ? *pca : record->ca;
    POINTL origin = pptlHTOrg != nullptr ? *pptlHTOrg : POINTL{0, 0};
    RECTL target = rclTrg;
    RECTL source = rclSrc;
    const BOOL result =
        EngStretchBlt(psoTrg, psoSrc, psoMask, pco, pxlo, &ca, &origin, &target, &source, pptlMask, HALFTONE);
    record->ulXorMask = 0;
    record->jFlags = static_cast<uint8_t>((record->jFlags & ~xlate_flag::InHalftone) | wasInHalftone);
    return result;
}

// ---- entry points -------------------------------------------------------------------------------

// A blt sorted by its ROP4: brush fills, sources under a printer ROP, and copies.
BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    PrinterPdev* pdev = BltPdev(psoTrg);
    if (pdev == nullptr) return FALSE;
    if (prclTrg == nullptr || !WellOrdered(*prclTrg) || (psoSrc != nullptr && pptlSrc == nullptr)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    rop4 &= 0xFFFF;
    const bool bitmapMode = IsAllBitmap(pdev);
    if (!bitmapMode) PrepareDrawing(pdev);
    if (rop4 == kRopLeaveDestination) return TRUE;

    // With a source, the part of the blt the source holds.
    BltRects rects{*prclTrg, *prclTrg};
    bool sourceShown = false;
    if (psoSrc != nullptr) {
        sourceShown = MatchRects(*prclTrg, SourceRectAt(*pptlSrc, *prclTrg), psoSrc->sizlBitmap.cx,
                                 psoSrc->sizlBitmap.cy, &rects);
    }
    POINTL mask = ShiftedMaskPoint(pptlMask, *prclTrg, rects.trg);
    POINTL* pptlMaskShown = pptlMask != nullptr ? &mask : nullptr;

    if (bitmapMode) {
        if (rop4 == kRopSourceCopy || rop4 == kRopSourceCopyMasked) {
            if (psoSrc == nullptr) {
                EngSetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            if (!sourceShown) return TRUE;
            COLORADJUSTMENT ca = JobColorAdjustment(pdev);
            return EngStretchBlt(psoTrg, psoSrc, psoMask, pco, pxlo, &ca, nullptr, &rects.trg, &rects.src,
                                 pptlMaskShown, HALFTONE);
        }
        return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
    }

    pdev->flMode |= mode_bit::ClipPathsAllowed | mode_bit::PatternBeforeSource;
    pdev->flMode &= ~mode_bit::InvertedSource;
    if ((rop4 & 0xFF) != kMaskedForeground) psoMask = nullptr;
    if (TakesInvertedSource(rop4)) pdev->flMode |= mode_bit::InvertedSource;

    // A source blt whose source holds nothing of the target draws nothing.
    const auto source = [&](bool alwaysHalftone) -> BOOL {
        if (psoSrc == nullptr) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!sourceShown) return TRUE;
        return SendSource(pdev, psoTrg, psoSrc, psoMask, pco, pxlo, rects, pptlMaskShown, alwaysHalftone);
    };

    BOOL result = TRUE;
    const BltClass kind = ClassOf(rop4);
    switch (kind) {
        case BltClass::PatternOnly:
            pdev->flMode &= ~mode_bit::PatternBeforeSource;
            pdev->flMode |= mode_bit::PatternOnlyFill;
            result = FillPatternRects(pdev, psoTrg, *prclTrg, pbo, pptlBrush, pco, rop4);
            pdev->flMode &= ~mode_bit::PatternOnlyFill;
            break;
        case BltClass::SourcePrinterRop:
            SetRop(pdev, rop4 & 0xFF);
            result = source(false);
            break;
        case BltClass::PatternThenSource:
        case BltClass::PatternThenHalftone:
            pdev->flMode &= ~mode_bit::PatternBeforeSource;
            result = FillPatternRects(pdev, psoTrg, *prclTrg, pbo, pptlBrush, pco, rop4);
            if (result) {
                pdev->flMode |= mode_bit::PatternBeforeSource;
                result = source(kind == BltClass::PatternThenHalftone);
            }
            break;
        case BltClass::Other:
            SetRop(pdev, kRopSourceCopy3);
            if (psoSrc != nullptr) {
                result = source(false);
            } else if (pbo == nullptr) {
                EngSetLastError(ERROR_INVALID_PARAMETER);
                result = FALSE;
            } else {
                pdev->flMode &= ~mode_bit::PatternBeforeSource;
                result = FillPatternRects(pdev, psoTrg, *prclTrg, pbo, pptlBrush, pco, kRopSourceCopy);
            }
            break;
    }
    pdev->flMode &= ~(mode_bit::ClipPathsAllowed | mode_bit::PatternBeforeSource);
    return result;
}

// A stretched source is always halftoned by the engine.
BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG) {
    PrinterPdev* pdev = BltPdev(psoDest);
    if (pdev == nullptr) return FALSE;
    if (psoSrc == nullptr || prclDest == nullptr || prclSrc == nullptr || pdev->pXlate == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TranslationRecord* record = pdev->pXlate;
    const bool bitmapMode = IsAllBitmap(pdev);
    if (!bitmapMode) PrepareDrawing(pdev);
    if ((record->jFlags & xlate_flag::InHalftone) == 0) pdev->flMode &= ~mode_bit::InvertedSource;
    if (bitmapMode) {
        COLORADJUSTMENT ca = pca != nullptr ? *pca : JobColorAdjustment(pdev);
        return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, &ca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                             HALFTONE);
    }
    SetRopPair(pdev, kCopyCode, kCopyCode);
    const uint8_t wasAllowed = record->jFlags & xlate_flag::HalftoneAgain;
    if ((record->jFlags & xlate_flag::InHalftone) != 0) record->jFlags |= xlate_flag::HalftoneAgain;
    pdev->flMode |= mode_bit::ClipPathsAllowed;
    BOOL result;
    if (Zoom(pdev) < 100) {
        result = ReissueReduced(pdev, psoDest, psoSrc, nullptr, pco, pxlo, *prclDest, *prclSrc, nullptr);
    } else {
        result = StretchToMono(pdev, psoDest, psoSrc, nullptr, pco, pxlo, nullptr, pptlHTOrg, *prclDest, *prclSrc,
                               nullptr);
    }
    record->jFlags = static_cast<uint8_t>((record->jFlags & ~xlate_flag::HalftoneAgain) | wasAllowed);
    pdev->flMode &= ~mode_bit::ClipPathsAllowed;
    return result;
}

// Copies onto the device (or, when the page is a bitmap, onto it through the engine); a
// copy from the device reads white, since the printer's page cannot be read back.
BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    // A copy from the device to a bitmap names the device by its source.
    PrinterPdev* pdev = ValidateSurfacePdev(psoDest, false);
    if (pdev == nullptr) pdev = ValidateSurfacePdev(psoSrc);
    if (pdev == nullptr || (pdev->flMode & mode_bit::OutputFailed) != 0) return FALSE;
    if (psoDest == nullptr || psoSrc == nullptr || prclDest == nullptr || pptlSrc == nullptr ||
        !WellOrdered(*prclDest) || pdev->pXlate == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TranslationRecord* record = pdev->pXlate;
    const RECTL source = SourceRectAt(*pptlSrc, *prclDest);

    if (IsAllBitmap(pdev)) {
        if (psoSrc->iType == STYPE_BITMAP && psoDest->iType == STYPE_BITMAP && !CheckMonoSource(pdev, psoSrc, pxlo)) {
            BltRects rects{};
            if (!MatchRects(*prclDest, source, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy, &rects)) return TRUE;
            return DrvStretchBlt(psoDest, psoSrc, nullptr, pco, pxlo, nullptr, nullptr, &rects.trg, &rects.src,
                                 nullptr, HALFTONE);
        }
        return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
    }
    if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
    if (psoDest->iType != STYPE_DEVICE) return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);

    if ((record->jFlags & xlate_flag::InHalftone) == 0) pdev->flMode &= ~mode_bit::InvertedSource;
    EnterGraphicsMode(pdev);
    pdev->flMode |= mode_bit::ClipPathsAllowed;
    const bool marker = pdev->dwBltState == kScaledBltMarker;
    if (marker) pco = pdev->pcoSavedBlt;
    EnsureVectorMode(pdev);
    if (pdev->fPageDrawn == 0) ResetGlyphCache(pdev);

    BOOL result = TRUE;
    BltRects rects{};
    const bool shown = MatchRects(*prclDest, source, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy, &rects);
    const RECTL& r = *prclDest;
    const bool exact = pptlSrc->x == 0 && pptlSrc->y == 0 && r.left >= 0 && r.top >= 0 &&
                       r.right <= psoDest->sizlBitmap.cx && r.bottom <= psoDest->sizlBitmap.cy &&
                       int64_t{r.right} - r.left == psoSrc->sizlBitmap.cx &&
                       int64_t{r.bottom} - r.top == psoSrc->sizlBitmap.cy;
    if (!marker && Zoom(pdev) < 100) {
        if (shown) result = ReissueReduced(pdev, psoDest, psoSrc, nullptr, pco, pxlo, rects.trg, rects.src, nullptr);
    } else if (exact && CheckMonoSource(pdev, psoSrc, pxlo)) {
        if ((pdev->flMode & mode_bit::PatternBeforeSource) == 0) SetRopPair(pdev, kCopyCode, kCopyCode);
        const RECTL whole{0, 0, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy};
        const bool complex = pco != nullptr && pco->iDComplexity == DC_COMPLEX;
        result = HasRotatedCells(pdev) && complex ? SendBitmapCopy(pdev, psoSrc, pco, r, whole)
                                                  : SendBitmapBlt(pdev, psoSrc, pco, r, whole);
    } else if (shown) {
        const uint8_t wasAllowed = record->jFlags & xlate_flag::HalftoneAgain;
        record->jFlags |= xlate_flag::HalftoneAgain;
        result = StretchToMono(pdev, psoDest, psoSrc, nullptr, marker ? nullptr : pco, pxlo, nullptr, nullptr,
                               rects.trg, rects.src, nullptr);
        record->jFlags = static_cast<uint8_t>((record->jFlags & ~xlate_flag::HalftoneAgain) | wasAllowed);
    }
    pdev->flMode &= ~mode_bit::ClipPathsAllowed;
    return result;
}

// The brush as the brush code reads it: the pattern's bits in their own row order and
// the colours of a table translation; a hatch keeps only its style and colours.
BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo, ULONG iHatch) {
    PrinterPdev* pdev = ValidateSurfacePdev(psoTarget);
    if (pdev == nullptr) return FALSE;
    if (pbo == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint32_t colours = TableColours(pxlo);
    const uint64_t colourBytes = uint64_t{colours} * sizeof(ULONG);
    RealizedBrush head{};
    head.cColors = colours;
    uint64_t bitsBytes = 0;
    uint32_t rowBytes = 0;
    uint32_t copyBytes = 0;
    if (iHatch < kHatchStyles) {
        head.iHatch = iHatch;
    } else {
        const uint32_t bpp = psoPattern != nullptr ? BitsPerPixel(psoPattern->iBitmapFormat) : 0;
        if (bpp == 0 || psoPattern->pvScan0 == nullptr || psoPattern->sizlBitmap.cx <= 0 ||
            psoPattern->sizlBitmap.cy <= 0) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const uint64_t bits = uint64_t{static_cast<uint32_t>(psoPattern->sizlBitmap.cx)} * bpp;
        const uint64_t rowBytesWide = (bits + 31) / 32 * 4;
        const uint64_t usedBytes = (bits + 7) / 8;
        if (static_cast<uint64_t>(std::abs(int64_t{psoPattern->lDelta})) < usedBytes || rowBytesWide > UINT32_MAX) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        rowBytes = static_cast<uint32_t>(rowBytesWide);
        copyBytes = static_cast<uint32_t>(usedBytes);
        bitsBytes = rowBytesWide * static_cast<uint32_t>(psoPattern->sizlBitmap.cy);
        head.cx = static_cast<uint32_t>(psoPattern->sizlBitmap.cx);
        head.cy = static_cast<uint32_t>(psoPattern->sizlBitmap.cy);
        head.iFormat = psoPattern->iBitmapFormat;
        head.flBitmap = psoPattern->fjBitmap & BMF_TOPDOWN;
        head.iHatch = iHatch > kSolidBrushStyle ? iHatch : kPatternBrushStyle;
    }
    const uint64_t size = sizeof(RealizedBrush) + bitsBytes + colourBytes;
    if (size > UINT32_MAX) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    head.offColors = static_cast<uint32_t>(sizeof(RealizedBrush) + bitsBytes);
    auto* block = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, static_cast<ULONG>(size)));
    if (block == nullptr) return FALSE;
    std::memset(block, 0, static_cast<size_t>(size));
    std::memcpy(block, &head, sizeof(head));
    if (bitsBytes != 0) {
        // Rows in the pattern's memory order: top row first only for a top-down pattern.
        const bool topDown = (head.flBitmap & BMF_TOPDOWN) != 0;
        const auto* scan0 = static_cast<const BYTE*>(psoPattern->pvScan0);
        for (uint32_t i = 0; i < head.cy; ++i) {
            const uint32_t y = topDown ? i : head.cy - 1 - i;
            std::memcpy(block + sizeof(RealizedBrush) + uint64_t{i} * rowBytes,
                        scan0 + static_cast<ptrdiff_t>(y) * psoPattern->lDelta, copyBytes);
        }
    }
    if (colours != 0) std::memcpy(block + head.offColors, pxlo->pulXlate, static_cast<size_t>(colourBytes));
    return TRUE;
}

// The engine halftones solid colours itself.
ULONG DrvDitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) {
    if (ValidatePdev(dhpdev) == nullptr) return 0;
    return kDitherHalftone;
}
