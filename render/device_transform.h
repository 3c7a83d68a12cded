// The device transform: page pixels (already doubled when coordinates are doubled) to
// the device coordinates the commands write. A point is scaled and placed in its cell on
// a sheet of several pages, turned when the page's orientation is not its sheet's, and
// moved by the physical origin that the device mode's print-position offsets give.
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"

struct PrinterPdev;

// The scale in percent the transform applies.
int64_t ScalePercent(const PrinterPdev* pdev);
// TRUE while the transform places pages in the cells of a sheet of several pages.
bool PlacesInCells(const PrinterPdev* pdev);
// TRUE while a 300-dpi printer is driven in 600-dpi units (mode_bit::DoubledCoordinates).
bool DoublesCoordinates(const PrinterPdev* pdev);
// TRUE when the pages of this sheet are turned by 90 degrees into their cells: several
// pages per sheet, the sheet's orientation differs from the page's, not all as bitmap.
bool HasRotatedCells(const PrinterPdev* pdev);
// The coordinate factor (1, or 2 when a 300-dpi printer is driven in 600-dpi units).
int32_t CoordFactor(const PrinterPdev* pdev);
// Turns a device point for the current cell: code 0 as every drawing does, code 1 the
// other way round.
void RotateDevicePoint(const PrinterPdev* pdev, uint32_t code, POINTL* point);

// The whole transform in 64 bits, unclamped: scale and cell offset, the cell turn, the
// physical origin.
void TransformPoint(const PrinterPdev* pdev, int64_t& x, int64_t& y);
// A point in page pixels (already doubled) as the device point the coordinate
// commands write, each coordinate within 16 bits.
POINTL DevicePoint(const PrinterPdev* pdev, int64_t x, int64_t y);
// The same transform held only within 32 bits, for the text form, whose numbers have no
// field width.
POINTL DevicePointWide(const PrinterPdev* pdev, int64_t x, int64_t y);
// The device point a move to this page point goes to (the move doubles the point
// itself, except in bitmap mode): x within 16 bits, y within the 32 bits of the long
// move form.
POINTL MoveTarget(const PrinterPdev* pdev, POINTL point);
// The same device point in 64 bits, before it is held to the move forms' ranges.
void MoveTargetWide(const PrinterPdev* pdev, POINTL point, int64_t& x, int64_t& y);

// 0.1 mm to dots as the printer converts print-position offsets.
int32_t OffsetToDots(int64_t tenthsMm, uint32_t dpi);
// The physical origin (PrinterPdev.ptlOrigin) from the device mode's print-position
// offsets less the printer's own margin; none for the size conversions and while the
// form overlay is printed.
void ComputePhysicalOrigin(PrinterPdev* pdev);

// Temporarily another scale for the device transform; the job's scale comes back when
// the override ends.
class ScaleOverride {
public:
    ScaleOverride(PrinterPdev* pdev, uint16_t zoom);
    ~ScaleOverride();
    ScaleOverride(const ScaleOverride&) = delete;
    ScaleOverride& operator=(const ScaleOverride&) = delete;

private:
    PrinterPdev* pdev_;
    uint16_t saved_;
};
