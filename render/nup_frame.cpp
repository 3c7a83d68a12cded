// The decorations of a cell on a sheet of several pages: a frame around the page,
// crop marks at the cell's corners and the page number. They are drawn in sheet
// coordinates, with the device mode's scale and the cell turn out of the way.
#include "render/nup_frame.h"

#include <algorithm>
#include <climits>

#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/vector_mode.h"

namespace {

constexpr uint8_t kBlackShade = 16;
// ROP3 pattern copy: the decorations are drawn in plain black.
constexpr uint32_t kPatternCopy = 0xF0;

// A value by the job's resolution, with the value for any other resolution last.
struct ByResolution {
    int32_t dpi;
    int32_t value;
};

// Pen width of the dotted frame.
constexpr ByResolution kDottedFrameWidth[] = {{300, 3}, {600, 3}, {200, 2}, {400, 2}, {0, 1}};
// Length of each arm of a crop mark in dots.
constexpr ByResolution kCropMarkLength[] = {{600, 60}, {400, 40}, {300, 30}, {200, 20}, {0, 24}};

// Page-number character size: the scale times the factor / 100, at least the floor.
struct NumberSize {
    int32_t dpi;
    int32_t factor;
    int32_t floor;
};
constexpr NumberSize kNumberSizes[] = {{300, 88, 34}, {600, 88, 34}, {200, 58, 22}, {400, 58, 22}, {0, 35, 14}};

// Page-number font and code set: the JIS83 code set and the double-byte font 0x2510.
constexpr uint8_t kJis83 = 2;
constexpr uint16_t kNumberFont = 0x2510;
constexpr uint16_t kEscapementTurned = 90;
constexpr uint8_t kTextRopForeground = 0xC0;
constexpr uint8_t kTextRopBackground = 0xAA;

// Slots of PrinterPdev.awFontCache.
constexpr uint32_t kStyleSlot = 0;
constexpr uint32_t kDoubleHeightSlot = 2;
constexpr uint32_t kDoubleWidthSlot = 3;
constexpr uint32_t kFontIdSlot = 6;

template <typename Row, size_t N>
const Row& ForResolution(const Row (&table)[N], int32_t dpi) {
    for (const Row& row : table) {
        if (row.dpi == dpi) return row;
    }
    return table[N - 1];
}

// opcode 00 value (u16) unless `cache` holds the value already.
void WriteCachedWord(PrinterPdev* pdev, BYTE opcode, uint16_t value, uint16_t* cache) {
    if (*cache == value) return;
    const BYTE command[4] = {opcode, 0x00, static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    WriteOutput(pdev, command, sizeof(command));
    *cache = value;
}

// The cell's decoration flags, the scale and the pages-per-sheet count out of the
// coordinate writers' way while they are drawn; everything comes back at the end.
class FrameScope {
public:
    explicit FrameScope(PrinterPdev* pdev)
        : pdev_(pdev),
          zoom_(pdev->Cell.Zoom),
          pages_(pdev->Cell.PagesPerSheet),
          drawing_(pdev->fFrameDrawing) {
        pdev->Cell.Zoom = 100;
        pdev->Cell.PagesPerSheet = 1;
        pdev->fFrameDrawing = 1;
    }
    ~FrameScope() {
        pdev_->Cell.Zoom = zoom_;
        pdev_->Cell.PagesPerSheet = pages_;
        pdev_->fFrameDrawing = drawing_;
    }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

    uint16_t zoom() const { return zoom_; }

private:
    PrinterPdev* pdev_;
    uint16_t zoom_;
    uint16_t pages_;
    uint8_t drawing_;
};

// Black pen, plain copy.
void BlackPen(PrinterPdev* pdev) {
    SetRop(pdev, kPatternCopy);
    SetPenShade(pdev, kBlackShade);
}

// The frame around the inner rectangle, in the first style the device mode asks for.
void DrawFrame(PrinterPdev* pdev, uint32_t flags2, const RECTL& inner) {
    BlackPen(pdev);
    // Shade 0 in place of a fill: the rectangle is only outlined.
    SetFillState(pdev, 1, 0, 0);
    const int32_t dpi = pdev->dm.Public.dmPrintQuality;
    if ((flags2 & devmode_flag2::BorderSolid) != 0) {
        SetPenWidth(pdev, 1);
        SetLineStyleKind(pdev, 0x00, 0x00, 0x00);
    } else if ((flags2 & devmode_flag2::BorderDashed) != 0) {
        SetPenWidth(pdev, 1);
        SetLineStyleKind(pdev, 0x01, 0x06, 0x00);
    } else {
        SetPenWidth(pdev, ForResolution(kDottedFrameWidth, dpi).value);
        SetLineStyleKind(pdev, 0x02, 0x02, 0x00);
    }
    WriteRect(pdev, inner.left, inner.top, inner.right, inner.bottom, TRUE);
}

// Four L-shaped marks at the corners of the cell.
void DrawCropMarks(PrinterPdev* pdev, const RECTL& cell) {
    SetPenWidth(pdev, 1);
    BlackPen(pdev);
    SetLineStyleKind(pdev, 0x00, 0x00, 0x00);
    const LONG length = ForResolution(kCropMarkLength, pdev->dm.Public.dmPrintQuality).value;
    const LONG l = cell.left;
    const LONG t = cell.top;
    const LONG r = cell.right - 1;
    const LONG b = cell.bottom - 1;
    const POINTL marks[4][3] = {
        {{l, t + length}, {l, t}, {l + length, t}},
        {{r - length, t}, {r, t}, {r, t + length}},
        {{r, b - length}, {r, b}, {r - length, b}},
        {{l + length, b}, {l, b}, {l, b - length}},
    };
    const LONG d = (pdev->flMode & mode_bit::DoubledCoordinates) != 0 ? 2 : 1;
    // The move doubles its point itself except in bitmap mode, where the mark's start
    // must be doubled here like its arm, or the mark would begin at half its place.
    const LONG moveD = (pdev->dm.Private.Flags & devmode_flag::AllBitmap) != 0 ? d : 1;
    for (const auto& mark : marks) {
        MoveTo(pdev, POINTL{mark[0].x * moveD, mark[0].y * moveD});
        const POINTL arm[2] = {{mark[1].x * d, mark[1].y * d}, {mark[2].x * d, mark[2].y * d}};
        WritePolyline(pdev, arm, 2);
    }
}

// The page's number, centred under the page, or up its right side on a turned page.
void DrawPageNumber(PrinterPdev* pdev, const RECTL& inner, uint16_t zoom) {
    char digits[16];
    uint32_t count = 0;
    for (uint32_t value = pdev->cPages[0]; count == 0 || value != 0; value /= 10) {
        digits[count++] = static_cast<char>('0' + value % 10);
    }
    std::reverse(digits, digits + count);

    if (pdev->Font.jTextMode != kJis83) {
        const BYTE command[4] = {0xC2, 0x00, 0x00, kJis83};
        WriteOutput(pdev, command, sizeof(command));
        pdev->Font.jTextMode = kJis83;
    }
    WriteCachedWord(pdev, 0xCB, kNumberFont, &pdev->Font.awFontCache[kFontIdSlot]);
    const NumberSize& size = ForResolution(kNumberSizes, pdev->dm.Public.dmPrintQuality);
    const int32_t s = std::max(int32_t{zoom} * size.factor / 100, size.floor);
    WriteCachedWord(pdev, 0xC5, static_cast<uint16_t>(s), &pdev->Font.awFontCache[kDoubleHeightSlot]);
    WriteCachedWord(pdev, 0xC6, static_cast<uint16_t>(s), &pdev->Font.awFontCache[kDoubleWidthSlot]);
    WriteCachedWord(pdev, 0xC8, 0, &pdev->Font.awFontCache[kStyleSlot]);
    SetRopPair(pdev, kTextRopForeground, kTextRopBackground);
    if (pdev->Font.jTextGray != kBlackShade) {
        const BYTE command[4] = {0xBD, 0x00, kBlackShade, 0x00};
        WriteOutput(pdev, command, sizeof(command));
        pdev->Font.jTextGray = kBlackShade;
    }

    const int32_t f = CoordFactor(pdev);
    const int64_t step = s / f / 4 * int64_t{count};
    int64_t x = 0;
    int64_t y = 0;
    if (pdev->dm.Public.dmOrientation == static_cast<SHORT>(pdev->wSheetOrientation)) {
        WriteCachedWord(pdev, 0xC7, 0, &pdev->Font.wEscapementSent);
        x = (int64_t{inner.right} - inner.left) / 2 - step + inner.left;
        y = int64_t{inner.bottom} - s / f - 2;
    } else {
        WriteCachedWord(pdev, 0xC7, kEscapementTurned, &pdev->Font.wEscapementSent);
        x = int64_t{inner.right} - s / f - 2;
        y = (int64_t{inner.bottom} - inner.top) / 2 + inner.top + step;
    }
    if ((pdev->dm.Private.Flags & devmode_flag::AllBitmap) != 0) {
        x *= f;
        y *= f;
    }
    MoveTo(pdev, POINTL{static_cast<LONG>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                        static_cast<LONG>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX))});
    BYTE text[2 + 2 * sizeof(digits)];
    uint32_t n = 0;
    text[n++] = 0xCD;
    text[n++] = static_cast<BYTE>(count);
    for (uint32_t i = 0; i < count; ++i) {
        text[n++] = 0x00;
        text[n++] = static_cast<BYTE>(digits[i]);
    }
    WriteOutput(pdev, text, n);
    // The characters advanced the printer's point.
    ForgetCurrentPoint(pdev);
}

}  // namespace

// Frame or crop marks, and the page number, as DriverDevmode.Flags2 asks.
void DrawNupFrame(PrinterPdev* pdev) {
    const uint32_t flags2 = pdev->dm.Private.Flags2;
    const bool frame = (flags2 & (devmode_flag2::BorderSolid | devmode_flag2::BorderDashed |
                                  devmode_flag2::BorderDotted)) != 0;
    const bool cropMarks = (flags2 & devmode_flag2::CutMarks) != 0;
    const bool pageNumber = (flags2 & devmode_flag2::PageNumbers) != 0;
    if (!frame && !cropMarks && !pageNumber) return;

    EnsureVectorMode(pdev);
    const RECTL cell = pdev->arclCell[std::clamp<int32_t>(pdev->Cell.Index, 0, static_cast<int32_t>(kNupCells) - 1)];
    const POINTL offset = pdev->Cell.Offset;
    const RECTL inner{cell.left + offset.x, cell.top + offset.y, cell.right - offset.x, cell.bottom - offset.y};
    FrameScope scope(pdev);
    SetClipRect(pdev, cell);
    if (frame) {
        DrawFrame(pdev, flags2, inner);
    } else if (cropMarks) {
        DrawCropMarks(pdev, cell);
    }
    if (pageNumber) DrawPageNumber(pdev, inner, scope.zoom());
}
