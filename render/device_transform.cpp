// The device transform: page pixels to the device coordinates the commands write.
// A point is scaled (the job's zoom, or a temporary scale), placed in its cell on a
// sheet of several pages, turned with a page whose orientation is not its sheet's, and
// moved by the physical origin of the device mode's print-position offsets.
#include "render/device_transform.h"

#include <algorithm>
#include <climits>

#include "core/flavour.h"
#include "render/geometry.h"
#include "render/pdev.h"
#include "render/sheet_layout.h"

namespace {

// The current cell; an index outside the table is held at its ends.
const RECTL& CurrentCell(const PrinterPdev* pdev) {
    const int32_t last = static_cast<int32_t>(kNupCells) - 1;
    return pdev->arclCell[std::clamp(pdev->Cell.Index, 0, last)];
}

// The scale and, on a sheet of several pages, the cell's corner with the centring
// offset.
void ScaleIntoCell(const PrinterPdev* pdev, int64_t& x, int64_t& y, bool cellOffset) {
    const int64_t zoom = ScalePercent(pdev);
    if (zoom == 100) return;
    x = x * zoom / 100;
    y = y * zoom / 100;
    if (!cellOffset || !PlacesInCells(pdev)) return;
    const RECTL& cell = CurrentCell(pdev);
    const int64_t f = CoordFactor(pdev);
    x += (int64_t{cell.left} + pdev->Cell.Offset.x) * f;
    y += (int64_t{cell.top} + pdev->Cell.Offset.y) * f;
}

// The cell turn of code 0 or 1 in 64-bit arithmetic.
void Rotate(const PrinterPdev* pdev, uint32_t code, int64_t& x, int64_t& y) {
    const RECTL& cell = CurrentCell(pdev);
    const int64_t f = CoordFactor(pdev);
    const int64_t oldX = x;
    const int64_t oldY = y;
    if (code == 0) {
        x = oldY + (int64_t{cell.left} - cell.top) * f;
        y = (int64_t{cell.left} + cell.bottom) * f - oldX;
    } else if (code == 1) {
        x = (int64_t{cell.bottom} - cell.top) * f - oldY;
        y = oldX;
    }
}

}  // namespace

// The NT 3.51 library prints every page at its own size, one page to a sheet, so its
// transform is only the doubling and the physical origin.
int64_t ScalePercent(const PrinterPdev* pdev) {
    if constexpr (flavour::kNt351) return 100;
    return pdev->Cell.Zoom;
}

bool PlacesInCells(const PrinterPdev* pdev) {
    if constexpr (flavour::kNt351) return false;
    return pdev->Cell.PagesPerSheet != 1;
}

bool DoublesCoordinates(const PrinterPdev* pdev) { return (pdev->flMode & mode_bit::DoubledCoordinates) != 0; }

// A page turned into its cell: its orientation is not the sheet's.
bool HasRotatedCells(const PrinterPdev* pdev) {
    return PlacesInCells(pdev) && pdev->SheetStart.lOrientation != pdev->dm.Public.dmOrientation &&
           !IsAllBitmap(pdev);
}

// 2 only while a 300-dpi printer is driven in 600-dpi units.
int32_t CoordFactor(const PrinterPdev* pdev) { return pdev->cCoordFactor == 2 ? 2 : 1; }

// Turns the point for the current cell; the result is held within 32 bits.
void RotateDevicePoint(const PrinterPdev* pdev, uint32_t code, POINTL* point) {
    int64_t x = point->x;
    int64_t y = point->y;
    Rotate(pdev, code, x, y);
    point->x = static_cast<LONG>(ClampI32(x));
    point->y = static_cast<LONG>(ClampI32(y));
}

// Scale and cell, the cell turn and the physical origin, without clamping.
void TransformPoint(const PrinterPdev* pdev, int64_t& x, int64_t& y) {
    x = BoundCoordinate(x);
    y = BoundCoordinate(y);
    ScaleIntoCell(pdev, x, y, true);
    if (HasRotatedCells(pdev)) Rotate(pdev, 0, x, y);
    x += pdev->ptlOrigin.x;
    y += pdev->ptlOrigin.y;
}

// The device point a move to this page point goes to: x within the 16 bits of every
// move form, y within the 32 bits of the long form.
POINTL MoveTarget(const PrinterPdev* pdev, POINTL point) {
    int64_t x = 0;
    int64_t y = 0;
    MoveTargetWide(pdev, point, x, y);
    return POINTL{static_cast<LONG>(ClampI16(x)), static_cast<LONG>(ClampI32(y))};
}

// The same device point in 64 bits, unclamped.
void MoveTargetWide(const PrinterPdev* pdev, POINTL point, int64_t& x, int64_t& y) {
    x = point.x;
    y = point.y;
    const bool bitmap = IsAllBitmap(pdev);
    if (DoublesCoordinates(pdev) && !bitmap) {
        x *= 2;
        y *= 2;
    }
    ScaleIntoCell(pdev, x, y, !bitmap);
    // The blt senders' shift for images on a turned page (there are none in NT 3.51).
    if (!flavour::kNt351 && pdev->dyBltAdjust != 0 && !bitmap) x += pdev->dyBltAdjust;
    if (HasRotatedCells(pdev)) Rotate(pdev, 0, x, y);
    x += pdev->ptlOrigin.x;
    y += pdev->ptlOrigin.y;
}

// The transform, each coordinate within the 16 bits of a point.
POINTL DevicePoint(const PrinterPdev* pdev, int64_t x, int64_t y) {
    TransformPoint(pdev, x, y);
    return POINTL{static_cast<LONG>(ClampI16(x)), static_cast<LONG>(ClampI16(y))};
}

// The transform, held within 32 bits.
POINTL DevicePointWide(const PrinterPdev* pdev, int64_t x, int64_t y) {
    TransformPoint(pdev, x, y);
    return POINTL{static_cast<LONG>(ClampI32(x)), static_cast<LONG>(ClampI32(y))};
}

// 0.1 mm to dots by way of 1/240 inch, with the printer's rounding allowance of 0.9
// of a 1/240-inch step: ((v x 240 / 25.4 + 0.9) x scale) / 10, integer part. A result
// beyond the 32-bit range (only from a device mode's absurd offsets) is held at its end.
int32_t OffsetToDots(int64_t tenthsMm, uint32_t dpi) {
    int64_t num = 1;
    int64_t den = 1;
    if (dpi == 600 || dpi == 300) {
        num = 5;
        den = 2;
    } else if (dpi == 400 || dpi == 200) {
        num = 5;
        den = 3;
    }
    // v x 240 / 25.4 + 0.9 = (v x 24000 + 2286) / 2540.
    const int64_t value = (tenthsMm * 24000 + 2286) * num;
    return static_cast<int32_t>(std::clamp<int64_t>(value / (int64_t{2540} * den * 10), INT32_MIN, INT32_MAX));
}

// The device mode's print-position offsets less the printer's own margin, in dots.
void ComputePhysicalOrigin(PrinterPdev* pdev) {
    const DriverPrivate& priv = pdev->dm.Private;
    const uint32_t code = pdev->iPaperCode;
    pdev->ptlOrigin = {0, 0};
    if (IsConversionPaper(code) || (priv.OverlayFlags & overlay_flag::Print) != 0) return;

    const int32_t left = priv.Offsets[1];
    const int32_t top = priv.Offsets[0];
    const bool compatible = (priv.Flags & devmode_flag::CompatibleM) != 0;
    const bool several = !flavour::kNt351 && priv.PagesPerSheet != 1;
    const bool landscape = pdev->dm.Public.dmOrientation == DMORIENT_LANDSCAPE;
    int32_t mx = 50;
    int32_t my = 50;
    if (several) {
        mx = 100;
        my = 100;
    } else if (!compatible || code == paper_code::A3 || code == paper_code::ReturnPostcard ||
               code == paper_code::Envelope || code == paper_code::UserSize) {
        // The plain margin.
    } else if (!landscape) {
        mx = 80;
    } else if (code == paper_code::A4 || code == paper_code::A5 || code == paper_code::B5) {
        my = 40;
    } else if (code == paper_code::B4) {
        my = 80;
    } else if (code == paper_code::Postcard) {
        my = 60;
    }
    // Widened: the offsets come from a device mode handed in and may hold any value.
    const int64_t x = int64_t{left} - mx;
    const int64_t y = int64_t{top} - my;
    const uint32_t dpi = static_cast<uint32_t>(pdev->dm.Public.dmPrintQuality);
    pdev->ptlOrigin.x = x != 0 ? OffsetToDots(x, dpi) : 0;
    pdev->ptlOrigin.y = y != 0 ? OffsetToDots(y, dpi) : 0;
}

ScaleOverride::ScaleOverride(PrinterPdev* pdev, uint16_t zoom) : pdev_(pdev), saved_(pdev->Cell.Zoom) {
    pdev->Cell.Zoom = zoom;
}

ScaleOverride::~ScaleOverride() { pdev_->Cell.Zoom = saved_; }
