// Banding: when everything is printed as a bitmap, the engine renders the whole page
// into the one-bit page bitmap and then asks for bands. The whole page is one band: its
// rows that hold ink go to the printer as raster images (shrunk first below a scale of
// 100, placed in the current cell, and turned by 90 degrees for a page whose orientation
// is not its sheet's), and the page ends as DrvSendPage would end it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

struct PrinterPdev;

// A run of consecutive rows that are not white, never longer than one slice.
struct RowRun {
    uint32_t first;  // the run's first row
    uint32_t rows;   // 0: no run left
};

// TRUE when every byte of the row is 0xFF (white in the page bitmap's sense).
bool IsWhiteRow(const BYTE* row, size_t bytes);

// The first run of non-white rows at or after row `from` of a bitmap of `height` rows,
// `stride` bytes each (the whole stride is checked). Slices are `sliceRows` rows from
// row 0 (one inch of paper); a run ends at the next white row, at the next slice
// boundary or at `height`, whichever comes first. Nothing past row `height` is read.
// {height, 0} when no run is left.
RowRun NextRowRun(const BYTE* bits, size_t stride, uint32_t height, uint32_t sliceRows, uint32_t from);

// Turns `rows` rows of `width` dots (`bytesPerRow` bytes each, rows contiguous) by 90
// degrees, the source's right edge becoming the top: source row r, column c becomes
// row (width - 1 - c), column r. The turned block (rows dots by width rows) is sent
// with SendCellRasterImage at the exchanged position (y, x). The source is only read.
// FALSE without output when the work area cannot be had (last error 8), or when the
// block does not describe whole rows (last error 87); else SendCellRasterImage's result.
BOOL RotateBand90(PrinterPdev* pdev, uint32_t width, uint32_t rows, LONG x, LONG y, uint32_t bytesPerRow,
                  const BYTE* data);

// SendRasterImage's image placed in the current cell of the sheet: the clip is the
// cell's page area (offsets exchanged for a page turned on its sheet), the position the
// cell's corner plus the block's place on the page. `rows` rows of `bytesPerRow` bytes,
// contiguous (byteCount = rows x bytesPerRow), 1 = white; the rows sent are inverted in
// place.
// No rows: nothing is sent, TRUE. FALSE with last error 87 before anything is written
// for a block that is not whole rows or does not fit the image's fields. A clip wholly
// off the sheet draws nothing (TRUE). Otherwise the result of the last write.
BOOL SendCellRasterImage(PrinterPdev* pdev, uint32_t width, uint32_t rows, LONG x, LONG y, BYTE* data,
                         uint32_t byteCount, uint32_t bytesPerRow, uint32_t flag);

// The NT 3.51 library's page bitmap at DrvSendPage: its runs of non-white rows, a slice
// of one inch at a time, each sent with SendRasterImage at the left page edge (the rows
// are inverted in place). `*inked` tells whether the page held any run. FALSE when the
// record's surface is not a one-bit page bitmap or a run could not be sent.
BOOL SendPageBitmap(PrinterPdev* pdev, bool* inked);
