// Banding: DrvStartBanding and DrvNextBand over the page bitmap of the everything-as-
// bitmap mode, the row-run scan that finds the rows holding ink, the turn of a block
// by 90 degrees and the sender that places a block in the current cell.
#include "render/banding.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/engine/winddi_engine_draw.h"
#include "platform/engine/winddi_surfaces.h"
#include "render/ddi.h"
#include "render/device_transform.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/raster_coding.h"
#include "render/sheet.h"
#include "render/sheet_layout.h"
#include "render/vector_mode.h"

namespace {

// The raster ROP pair: the image's black dots over whatever the page holds.
constexpr BYTE kRasterRop = 0xEE;
constexpr uint64_t kAllOnes = ~uint64_t{0};

// Eight bytes from any address.
inline uint64_t Load64(const BYTE* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Complements `rows` contiguous rows of `rowBytes` bytes in place, as the printer's 1
// is black and the page bitmap's white.
void InvertRows(BYTE* data, size_t rows, size_t rowBytes) {
    const size_t n = rows * rowBytes;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t v = ~Load64(data + i);
        std::memcpy(data + i, &v, sizeof v);
    }
    for (; i < n; ++i) data[i] = static_cast<BYTE>(~data[i]);
}

// The job's scale in percent.
int64_t Zoom(const PrinterPdev* pdev) { return pdev->Cell.Zoom; }

// A coordinate held within 32 bits.
LONG ClampLong(int64_t v) {
    return static_cast<LONG>(
        std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// The cell the page is drawn in; the first one for an index no layout has.
const RECTL& CurrentCell(const PrinterPdev* pdev) {
    const int32_t i = pdev->Cell.Index;
    return pdev->arclCell[i >= 0 && i < static_cast<int32_t>(kNupCells) ? i : 0];
}

// A page turned on its sheet: its orientation is not the one the sheet started with.
bool IsTurnedPage(const PrinterPdev* pdev) { return pdev->SheetStart.lOrientation != pdev->dm.Public.dmOrientation; }

// Rows 8 x 8 bits turned about the diagonal: byte k (from the most significant) is row
// k, its bit 7 - j column j; afterwards byte j holds column j the same way.
uint64_t Transpose8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// Byte `cb` of `count` (at most 8) rows `stride` bytes apart, the first row in the most
// significant byte; rows past `count` are 0. Eight rows are read without a loop, as
// nearly every block of a band has them.
inline uint64_t GatherColumn(const BYTE* top, size_t stride, uint32_t cb, uint32_t count) {
    const BYTE* p = top + cb;
    if (count == 8) {
        return uint64_t{p[0]} << 56 | uint64_t{p[stride]} << 48 | uint64_t{p[2 * stride]} << 40 |
               uint64_t{p[3 * stride]} << 32 | uint64_t{p[4 * stride]} << 24 | uint64_t{p[5 * stride]} << 16 |
               uint64_t{p[6 * stride]} << 8 | uint64_t{p[7 * stride]};
    }
    uint64_t block = 0;
    for (uint32_t i = 0; i < count; ++i) block |= uint64_t{p[i * stride]} << (56 - 8 * i);
    return block;
}

// The bits of `rows` source rows of `width` dots turned into `width` rows of
// `turnedBytes` bytes (zeroed by the caller): source (r, c) to (width - 1 - c, r). Eight
// rows by eight columns at a time, each block turned about its diagonal; a block's
// eight turned bytes go to eight rows, upwards from the row of its first column.
void TurnBits(const BYTE* source, uint32_t width, uint32_t rows, size_t sourceStride, BYTE* turned,
              size_t turnedBytes) {
    const uint32_t columnBytes = (width + 7) / 8;
    const ptrdiff_t up = -static_cast<ptrdiff_t>(turnedBytes);
    for (uint32_t r0 = 0; r0 < rows; r0 += 8) {
        const uint32_t blockRows = std::min<uint32_t>(8, rows - r0);
        const BYTE* top = source + size_t{r0} * sourceStride;
        for (uint32_t cb = 0; cb < columnBytes; ++cb) {
            BYTE* column = turned + size_t{width - 1 - cb * 8} * turnedBytes + r0 / 8;
            const uint64_t block = GatherColumn(top, sourceStride, cb, blockRows);
            if (block == 0) continue;  // the turned area is zero already
            const uint64_t t = Transpose8(block);
            const uint32_t columns = std::min<uint32_t>(8, width - cb * 8);
            if (columns == 8) {
                for (int j = 0; j < 8; ++j) column[j * up] = static_cast<BYTE>(t >> (56 - 8 * j));
            } else {
                for (uint32_t j = 0; j < columns; ++j) {
                    column[static_cast<ptrdiff_t>(j) * up] = static_cast<BYTE>(t >> (56 - 8 * j));
                }
            }
        }
    }
}

// The header and data of one image of already inverted contiguous rows.
BOOL WriteImage(PrinterPdev* pdev, uint32_t width, uint32_t rows, const BYTE* first, uint32_t rowBytes) {
    return SendImageRows(pdev, width, rows, first, rowBytes, rowBytes);
}

// The clip of a cell block and where the block goes, in page pixels at a scale of 100.
struct CellPlacement {
    RECTL clip;
    POINTL position;
};

// The cell's page area as the clip, and the block's corner: the cell's corner and cell
// offsets (exchanged on a turned page) and the block's place on the page.
CellPlacement PlaceInCell(const PrinterPdev* pdev, uint32_t pagesPerSheet, LONG x, LONG y) {
    const int64_t zoom = Zoom(pdev);
    const int64_t f = CoordFactor(pdev);
    const bool turned = IsTurnedPage(pdev);
    int64_t ox = pdev->Cell.Offset.x;
    int64_t oy = pdev->Cell.Offset.y;
    if (turned) std::swap(ox, oy);
    const SIZEL page = SurfacePageSize(pdev);
    const int64_t pageWidth = int64_t{page.cx} * zoom / 100;
    const int64_t pageHeight = int64_t{page.cy} * zoom / 100;

    // One page per sheet: the page's rows from the left page edge, as SendRasterImage
    // places them. Several: the cell's corner and offsets, and the block's place on the
    // page across the cell (turned page) or down it.
    int64_t left = 0;
    int64_t top = y;
    int64_t px = 0;
    int64_t py = f * y;
    if (pagesPerSheet != 1) {
        const RECTL& cell = CurrentCell(pdev);
        left = int64_t{cell.left} + ox;
        top = int64_t{cell.top} + oy;
        px = left * f;
        py = top * f;
        if (pdev->dm.Public.dmOrientation != pdev->wSheetOrientation) {
            px += f * x;
        } else {
            py += f * y;
        }
    }
    int64_t right = left + (turned ? pageHeight : pageWidth);
    int64_t bottom = top + (turned ? pageWidth : pageHeight);
    // Cells are sheet places, computed for a scale below 100; only a page of its own
    // is enlarged by the printer.
    if (zoom > 100 && pagesPerSheet == 1) {
        left = left * zoom / 100;
        top = top * zoom / 100;
        right = right * zoom / 100;
        bottom = bottom * zoom / 100;
        px = px * zoom / 100;
        py = py * zoom / 100;
    }
    return {RECTL{ClampLong(left), ClampLong(top), ClampLong(right), ClampLong(bottom)},
            POINTL{ClampLong(px), ClampLong(py)}};
}

// ---- the band -------------------------------------------------------------------------------

// The part of the band bitmap the scan reads: never more rows than the bitmap holds.
struct BandBits {
    BYTE* scan0;
    size_t stride;
    uint32_t width;   // dots of the page
    uint32_t height;  // rows of the page
};

// The band of a plain one-bit top-down bitmap, cut to the page; false for any other
// surface.
bool ReadBand(const PrinterPdev* pdev, const SURFOBJ* pso, BandBits* band) {
    if (pso->iType != STYPE_BITMAP || pso->iBitmapFormat != BMF_1BPP || pso->pvScan0 == nullptr ||
        pso->lDelta <= 0 || pso->sizlBitmap.cx < 0 || pso->sizlBitmap.cy < 0 ||
        int64_t{pso->lDelta} * 8 < pso->sizlBitmap.cx) {
        return false;
    }
    const SIZEL page = SurfacePageSize(pdev);
    const int64_t heldRows = pso->cjBits / static_cast<uint64_t>(pso->lDelta);
    const int64_t height = std::min<int64_t>({std::max<LONG>(page.cy, 0), pso->sizlBitmap.cy, heldRows});
    const int64_t width = std::min<int64_t>(std::max<LONG>(page.cx, 0), pso->sizlBitmap.cx);
    *band = BandBits{static_cast<BYTE*>(pso->pvScan0), static_cast<size_t>(pso->lDelta), static_cast<uint32_t>(width),
                     static_cast<uint32_t>(height)};
    return true;
}

// Sets the bits of every row past the page's width white. The engine draws and erases
// only inside the bitmap's width, so the rest of each row's stride holds whatever the
// memory held: left so, every row would count as ink and the stream would carry it.
void WhitenPastThePage(const BandBits& band) {
    const size_t full = band.width / 8;
    const uint32_t partial = band.width % 8;
    for (uint32_t y = 0; y < band.height; ++y) {
        BYTE* row = band.scan0 + size_t{y} * band.stride;
        size_t from = full;
        if (partial != 0) row[from++] |= static_cast<BYTE>(0xFF >> partial);
        if (from < band.stride) std::memset(row + from, 0xFF, band.stride - from);
    }
}

// How each run of the band reaches the sheet.
enum class RunTarget {
    Page,        // one page per sheet: at the left page edge
    Cell,        // in the current cell
    TurnedCell,  // turned by 90 degrees into the current cell
};

// The place of the band's runs for the record's sheet and the page's orientation.
RunTarget TargetOf(const PrinterPdev* pdev) {
    if (PagesPerSheet(pdev) == 1) return RunTarget::Page;
    return pdev->dm.Public.dmOrientation == pdev->wSheetOrientation ? RunTarget::Cell : RunTarget::TurnedCell;
}

// Sends every run of non-white rows of a bitmap, a slice of one inch at a time. With
// `keep` the senders are handed copies of the rows (they invert what they are given),
// so that the bitmap stays as the engine drew it; without a work area for the copies
// the rows are sent in place. FALSE when any run could not be sent; the first
// failure's last error stays.
BOOL SendRuns(PrinterPdev* pdev, BYTE* bits, size_t stride, uint32_t height, bool keep) {
    const int32_t dpi = pdev->dm.Public.dmPrintQuality;
    const uint32_t slice = dpi > 0 ? std::min(static_cast<uint32_t>(dpi), height) : height;
    const RunTarget target = TargetOf(pdev);
    const uint32_t width = static_cast<uint32_t>(std::min<size_t>(stride * 8, std::numeric_limits<uint32_t>::max()));
    const uint32_t rowBytes = static_cast<uint32_t>(stride);
    const uint64_t workBytes = uint64_t{slice} * stride;
    BYTE* work = nullptr;
    if (keep && target != RunTarget::TurnedCell && workBytes != 0 && workBytes <= std::numeric_limits<ULONG>::max()) {
        work = static_cast<BYTE*>(AllocRecordMem(pdev, workBytes, false));
    }
    BOOL ok = TRUE;
    DWORD error = 0;
    bool modeSetUp = false;
    for (RowRun run = NextRowRun(bits, stride, height, slice, 0); run.rows != 0;
         run = NextRowRun(bits, stride, height, slice, run.first + run.rows)) {
        BYTE* first = bits + run.first * stride;
        const uint32_t bytes = run.rows * rowBytes;
        const LONG row = static_cast<LONG>(run.first);
        BYTE* rows = first;
        if (target == RunTarget::Page && !modeSetUp) {
            // SendRasterImage takes the coordinate factor before it sets up the vector
            // mode, which is what sets the factor: the first image of a job at 300 dpi
            // would land at half its row. The mode is set up here first.
            EnterGraphicsMode(pdev);
            EnsureVectorMode(pdev);
            modeSetUp = true;
        }
        if (work != nullptr) {
            std::memcpy(work, first, bytes);
            rows = work;
        }
        BOOL sent = FALSE;
        switch (target) {
        case RunTarget::Page:
            sent = SendRasterImage(pdev, width, run.rows, 0, row, rows, bytes, rowBytes, 0);
            break;
        case RunTarget::Cell:
            sent = SendCellRasterImage(pdev, width, run.rows, 0, row, rows, bytes, rowBytes, 0);
            break;
        case RunTarget::TurnedCell:
            sent = RotateBand90(pdev, width, run.rows, 0, row, rowBytes, first);
            break;
        }
        if (!sent && ok) {
            ok = FALSE;
            error = CoreLastError();
        }
    }
    if (work != nullptr) FreeRecordMem(pdev, work);
    if (!ok) SetCoreLastError(error);
    return ok;
}

// Below a scale of 100: the band shrunk by the engine's halftoning into an area of its
// own, then its runs sent. FALSE (nothing sent) when the area or its bitmap cannot be
// had or the engine fails, else SendRuns' result.
BOOL SendShrunkBand(PrinterPdev* pdev, SURFOBJ* pso, const BandBits& band) {
    const int64_t zoom = Zoom(pdev);
    const int64_t width = int64_t{band.width} * zoom / 100;
    const int64_t height = int64_t{band.height} * zoom / 100;
    if (width <= 0 || height <= 0) return TRUE;
    const int64_t stride = (width + 7) / 8;
    const int64_t size = stride * height;
    if (size > std::numeric_limits<ULONG>::max()) {
        SetCoreLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    BYTE* area = static_cast<BYTE*>(AllocWorkArea(pdev, static_cast<uint64_t>(size)));
    if (area == nullptr) {
        SetCoreLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::memset(area, 0xFF, static_cast<size_t>(size));
    HBITMAP bitmap = EngCreateBitmap(SIZEL{static_cast<LONG>(width), static_cast<LONG>(height)},
                                     static_cast<LONG>(stride), BMF_1BPP, BMF_TOPDOWN, area);
    SURFOBJ* shrunk = bitmap != nullptr ? EngLockSurface(static_cast<HSURF>(bitmap)) : nullptr;
    BOOL ok = FALSE;
    if (shrunk != nullptr) {
        COLORADJUSTMENT adjustment = pdev->dm.Private.ColorAdjust;
        POINTL origin{0, 0};
        RECTL target{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        RECTL source{0, 0, static_cast<LONG>(band.width), static_cast<LONG>(band.height)};
        ok = EngStretchBlt(shrunk, pso, nullptr, nullptr, nullptr, &adjustment, &origin, &target, &source, nullptr,
                           HALFTONE);
        EngUnlockSurface(shrunk);
    } else {
        SetCoreLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (bitmap != nullptr) EngDeleteSurface(static_cast<HSURF>(bitmap));
    if (ok) ok = SendRuns(pdev, area, static_cast<size_t>(stride), static_cast<uint32_t>(height), false);
    const DWORD error = CoreLastError();
    FreeWorkArea(pdev, area);
    if (!ok) SetCoreLastError(error);
    return ok;
}

// The end of a banded page, with the ejects and counters DrvSendPage has for a sent
// page, so that a DrvSendPage after it finds nothing left to do.
void FinishBandedPage(PrinterPdev* pdev) {
    const uint32_t n = PagesPerSheet(pdev);
    if (n == 1) {
        EjectSinglePageSheet(pdev);
        pdev->flMode &= ~mode_bit::DataOnPage;
        pdev->flMode |= mode_bit::PageSent;
    } else {
        DrawCellDecorations(pdev, n);
        if (pdev->cPages[kPosition] % n != 0) {
            // The sheet stays in the printer; the set page-data mark tells the end of the
            // document that a part-filled sheet is pending.
            BumpCounter(pdev->cPages[kPagesOutput]);
            pdev->flJob |= job_flag::DataOnSheet;
            BumpCounter(pdev->cPages[kPosition]);
            pdev->flMode &= ~mode_bit::PageSent;
            pdev->flMode |= mode_bit::DataOnPage;
        } else {
            EjectFullSheet(pdev);
            pdev->flJob &= ~job_flag::DataOnSheet;
            pdev->flMode &= ~mode_bit::DataOnPage;
            pdev->flMode |= mode_bit::PageSent;
        }
        DropClipPath(pdev);
    }
    pdev->Clip.rclClip = {0, 0, 0, 0};
    pdev->flMode &= ~mode_bit::PageStarted;
}

}  // namespace

// ---- the row-run scan ----------------------------------------------------------------------

// Eight bytes at a time: a page is mostly white rows, each read to its end.
bool IsWhiteRow(const BYTE* row, size_t bytes) {
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const uint64_t all = Load64(row + i) & Load64(row + i + 8) & Load64(row + i + 16) & Load64(row + i + 24);
        if (all != kAllOnes) return false;
    }
    for (; i + 8 <= bytes; i += 8) {
        if (Load64(row + i) != kAllOnes) return false;
    }
    for (; i < bytes; ++i) {
        if (row[i] != 0xFF) return false;
    }
    return true;
}

// White rows skipped, then the non-white rows up to a white row or the slice's end.
RowRun NextRowRun(const BYTE* bits, size_t stride, uint32_t height, uint32_t sliceRows, uint32_t from) {
    uint32_t first = from;
    while (first < height && IsWhiteRow(bits + size_t{first} * stride, stride)) ++first;
    if (first >= height) return RowRun{height, 0};
    const uint64_t slice = sliceRows != 0 ? sliceRows : height;
    const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(height, (first / slice + 1) * slice));
    uint32_t end = first + 1;
    while (end < limit && !IsWhiteRow(bits + size_t{end} * stride, stride)) ++end;
    return RowRun{first, end - first};
}

// ---- the turned block and the cell sender ----------------------------------------------

// A block turned into a work area of its own and sent at the exchanged position.
BOOL RotateBand90(PrinterPdev* pdev, uint32_t width, uint32_t rows, LONG x, LONG y, uint32_t bytesPerRow,
                  const BYTE* data) {
    if (width == 0 || rows == 0) return TRUE;
    if (data == nullptr || uint64_t{width} > uint64_t{bytesPerRow} * 8) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint32_t turnedBytes = (rows + 7) / 8;
    const uint64_t size = uint64_t{turnedBytes} * width;
    if (size > std::numeric_limits<uint32_t>::max()) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BYTE* turned = static_cast<BYTE*>(AllocRecordMem(pdev, size, true));
    if (turned == nullptr) {
        SetCoreLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    TurnBits(data, width, rows, bytesPerRow, turned, turnedBytes);
    const BOOL sent = SendCellRasterImage(pdev, rows, width, y, x, turned, static_cast<uint32_t>(size), turnedBytes, 0);
    const DWORD error = CoreLastError();
    FreeRecordMem(pdev, turned);
    SetCoreLastError(error);
    return sent;
}

// The clip of the cell's page area and the move at a scale of 100, then the image.
BOOL SendCellRasterImage(PrinterPdev* pdev, uint32_t width, uint32_t rows, LONG x, LONG y, BYTE* data,
                         uint32_t byteCount, uint32_t bytesPerRow, uint32_t /*flag*/) {
    if (rows == 0) return TRUE;
    ImageCommand probe{};
    const bool fits = data != nullptr && bytesPerRow != 0 && uint64_t{rows} * bytesPerRow == byteCount &&
                      uint64_t{width} <= uint64_t{bytesPerRow} * 8 &&
                      ChooseImageHeader(pdev, width, rows, image_command::KindRaw, byteCount, &probe);
    if (!fits) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    EnterGraphicsMode(pdev);
    EnsureVectorMode(pdev);
    SetRopPair(pdev, kRasterRop, kRasterRop);

    const uint32_t n = PagesPerSheet(pdev);
    const CellPlacement place = PlaceInCell(pdev, n, x, y);
    // The clip is sent on the sheet, not on the page the record describes. Sheets of 2, 6
    // and 8 pages are the page turned, unless the page is turned on its sheet already.
    const SIZEL printable = pdev->sizlPrintable;
    if (TurnsSheet(n) != IsTurnedPage(pdev)) std::swap(pdev->sizlPrintable.cx, pdev->sizlPrintable.cy);
    BOOL onSheet = FALSE;
    {
        ScaleOverride unscaled(pdev, 100);
        onSheet = SetClipRect(pdev, place.clip);
        POINTL position = place.position;
        if (onSheet && IsTurnedPage(pdev)) {
            // The turned block's bottom row sits on the clip's bottom edge.
            const int64_t f = CoordFactor(pdev);
            position.y = ClampLong(int64_t{position.y} + pdev->Clip.rclClip.bottom - f * rows - pdev->Clip.rclClip.top);
        }
        if (onSheet) MoveTo(pdev, position);
    }
    pdev->sizlPrintable = printable;
    // A cell wholly off the sheet draws nothing.
    if (!onSheet) return TRUE;

    InvertRows(data, rows, bytesPerRow);
    const BOOL result = WriteImage(pdev, width, rows, data, bytesPerRow);
    // The printer's point after an image is not known.
    ForgetCurrentPoint(pdev);
    return result;
}

// ---- the whole-page bitmap ------------------------------------------------------------------

// The record's own bitmap, read where the engine drew it; the page is erased at the next
// page start, so its rows are sent in place.
BOOL SendPageBitmap(PrinterPdev* pdev, bool* inked) {
    *inked = false;
    SURFOBJ* pso = pdev->hsurf != nullptr ? EngLockSurface(pdev->hsurf) : nullptr;
    if (pso == nullptr) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BandBits page{};
    BOOL sent = FALSE;
    if (ReadBand(pdev, pso, &page)) {
        WhitenPastThePage(page);
        *inked = NextRowRun(page.scan0, page.stride, page.height, page.height, 0).rows != 0;
        sent = !*inked || SendRuns(pdev, page.scan0, page.stride, page.height, false);
    } else {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
    }
    EngUnlockSurface(pso);
    return sent;
}

// ---- entry points ---------------------------------------------------------------------------

// The first band is the whole page, from its top-left corner.
BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
    if (ValidateSurfacePdev(pso) == nullptr) return FALSE;
    if (pptl != nullptr) *pptl = POINTL{0, 0};
    return TRUE;
}

// Sends the page the engine rendered and ends it; there is no further band. A band of a
// page that was never started, or that has ended already, has nothing to send. When
// raster output fails (a work area, the engine's shrinking, the turned block) the page
// still leaves the printer and is counted, and the call reports the failure.
BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
    PrinterPdev* pdev = ValidateSurfacePdev(pso);
    if (pdev == nullptr) return FALSE;
    BandBits band{};
    if (!ReadBand(pdev, pso, &band)) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pptl != nullptr) *pptl = POINTL{-1, -1};
    if ((pdev->flMode & mode_bit::PageStarted) == 0) return TRUE;

    BOOL sent = TRUE;
    DWORD error = 0;
    if ((pdev->flMode & mode_bit::OutputFailed) == 0) {
        WhitenPastThePage(band);
        sent = Zoom(pdev) >= 100 ? SendRuns(pdev, band.scan0, band.stride, band.height, true)
                                 : SendShrunkBand(pdev, pso, band);
        if (!sent) error = CoreLastError();
    }
    FinishBandedPage(pdev);
    if (!sent) {
        SetCoreLastError(error);
        return FALSE;
    }
    return (pdev->flMode & mode_bit::OutputFailed) == 0 ? TRUE : FALSE;
}
