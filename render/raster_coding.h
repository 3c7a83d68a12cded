// The printer's raster image command and the row coding that shrinks it. Every bitmap
// that reaches the printer (page bands, blt sources, glyph images) goes out as this one
// command; the senders differ only in where they place it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

struct PrinterPdev;

// ImageCommand: F2 (own size) or F4 (scaled to a destination size), 00 00, the kind,
// then big-endian sizes, the 32-bit data length and the data.
namespace image_command {
inline constexpr BYTE OwnSize = 0xF2;
inline constexpr BYTE Scaled = 0xF4;
inline constexpr BYTE KindRaw = 0x00;
inline constexpr BYTE KindGlyph = 0x10;
inline constexpr BYTE KindRowDelta = 0x20;
// Bytes before the data: 4 + W, H + L, and 4 more for the destination size of F4.
inline constexpr uint32_t OwnSizeHeaderBytes = 12;
inline constexpr uint32_t ScaledHeaderBytes = 16;
// Largest value of each 16-bit size field.
inline constexpr uint32_t MaxSize = 0xFFFF;
}  // namespace image_command

// First bytes of the items of RowDeltaCompression: a base plus the count n (1 to 62),
// or the base's long form (base + 0x3F) followed by the extension of n - 63: as many
// 0xFF as 255 goes into it, then the rest (0x00-0xFE).
namespace row_code {
inline constexpr BYTE Copy = 0x00;         // 0x01-0x3E: copy n bytes of the seed row
inline constexpr BYTE CopyLong = 0x3F;
inline constexpr BYTE Literal = 0x40;      // 0x41-0x7E: n bytes follow
inline constexpr BYTE LiteralLong = 0x7F;
inline constexpr BYTE EndOfRow = 0x80;
inline constexpr BYTE Repeat = 0x80;       // 0x82-0xBE: n copies of the one byte that follows
inline constexpr BYTE RepeatLong = 0xBF;
inline constexpr uint32_t MaxShort = 62;   // counts from 63 take the long form
inline constexpr uint32_t LongBase = 63;
}  // namespace row_code

// The sizes and kind of one image, as WriteImageHeader sends them (high byte first).
struct ImageCommand {
    BYTE jOpcode;        // image_command::OwnSize or Scaled
    BYTE jKind;          // image_command::Kind*
    uint16_t wWidth;     // W, dots
    uint16_t wHeight;    // H, rows
    uint16_t wDestWidth;   // F4 only
    uint16_t wDestHeight;  // F4 only
    uint32_t cbData;     // L
};

// Writes the command's header (everything before the data); the writer's result.
BOOL WriteImageHeader(PrinterPdev* pdev, const ImageCommand& image);

// The header form of an image of `width` dots by `rows` rows under the job's scale and
// doubled coordinates: F2 at a scale of 100 or below without doubling, else F4 with the
// destination size (x 2 when doubled; x scale / 100 above 100, and then x 2 when
// doubled). FALSE when a size does not fit its 16-bit field.
BOOL ChooseImageHeader(const PrinterPdev* pdev, uint32_t width, uint32_t rows, BYTE kind, uint32_t length,
                       ImageCommand* image);
// Most rows one image may have so that its height and destination height fit their
// fields; above 100 percent a multiple of 100 where possible, so that the scaled blocks
// of a longer image tile without gaps.
uint32_t MaxImageRows(const PrinterPdev* pdev);

// Most bytes CodeRuns can write for n input bytes (no item costs more than twice its
// input), so a caller can size its area.
constexpr size_t CodeRunsWorstCase(size_t n) { return 2 * n; }

// Codes n bytes that differ from the seed row as literal and repeat items into out,
// which must hold CodeRunsWorstCase(n) bytes; the number of bytes written.
uint32_t CodeRuns(BYTE* out, const BYTE* data, uint32_t n);

// Codes nRows rows of rowBytes bytes, `stride` bytes apart starting at `first`, each
// against the row before it and the first against `seed`. The code is abandoned as soon
// as it would grow past nRows x rowBytes, so `out` never needs more than that: the end of
// the code, or null when it does not pay. With nRows 0 it returns out.
BYTE* CompressRows(const BYTE* seed, const BYTE* first, uint32_t nRows, uint32_t rowBytes,
                   BYTE* out, ptrdiff_t stride);

// The ways CompressRows can find its items, all giving the same code: Bytes scans the
// rows with 64-bit words and no marks (any machine, any row length); the others first
// mark each row's bytes, eight (Words), sixteen (Sse2) or thirty-two (Avx2) at a time.
// CompressRows takes the fastest the machine has.
enum class RowScan { Bytes, Words, Sse2, Avx2 };
// Whether this machine can run that way.
bool RowScanAvailable(RowScan scan);
// CompressRows the given way (the Bytes way where the machine lacks it).
BYTE* CompressRowsUsing(RowScan scan, const BYTE* seed, const BYTE* first, uint32_t nRows, uint32_t rowBytes,
                        BYTE* out, ptrdiff_t stride);

// The header and data of one image of already inverted rows `distance` bytes apart:
// the row coding when it pays and its work areas can be had, else the rows raw. The
// caller has made sure the sizes fit the header.
BOOL SendImageRows(PrinterPdev* pdev, uint32_t width, uint32_t rows, const BYTE* first, uint32_t rowBytes,
                   size_t distance);
// Places `rows` rows of the page bitmap (1 = white) as an image at the left page edge,
// its first row at page row y; width is in dots. The rows are `stride` bytes apart (0:
// contiguous), each byteCount / rows bytes long; they are inverted in place. x and flag
// are not used. No rows: nothing is sent, TRUE. Refused with FALSE and last error 87,
// before anything is written or inverted: a byte count that is not a whole, non-zero
// number of rows, rows that overlap, a width beyond the rows' bits or beyond what the
// width fields hold, or a position beyond 32 bits. More rows than one image can hold
// (MaxImageRows) go out as several images one below the other. Otherwise the result of
// the last write.
BOOL SendRasterImage(PrinterPdev* pdev, uint32_t width, uint32_t rows, LONG x, LONG y, BYTE* data,
                     uint32_t byteCount, uint32_t stride, uint32_t flag);
