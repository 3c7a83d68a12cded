// Path drawing: the four path entry points (DrvStrokePath, DrvFillPath,
// DrvStrokeAndFillPath, DrvPaint; declared in render/ddi.h), the brush rectangle fill
// that they, the text output and the blts share, and the path emitter, which chooses how
// a path goes to the printer: a byte-coded polyline or polygon (E0, E8, E9), a curve
// polygon (EA), an axis-parallel rectangle (DB-DE), or the text form for curves the
// curve polygon cannot take.
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"
#include "render/path_records.h"

struct PrinterPdev;

// Kinds of the figure in progress (PrinterPdev.iPathKind).
namespace path_kind {
inline constexpr uint32_t Stroke = 1;
inline constexpr uint32_t Fill = 2;
inline constexpr uint32_t StrokeAndFill = 3;
inline constexpr uint32_t ClosedStroke = 4;  // a stroke with at least one closed subpath
}  // namespace path_kind

// Realises the brush (or, without one, the mix) and, while a pattern-ROP blt
// (mode_bit::PatternFill) or the text code's rectangle fill (TextRectFill) asks for it,
// fills the rectangle (pixels, exclusive right and bottom), cut to the pass's clip rectangle when no clip
// path is in force. A colour brush goes out as a brush image through the library's own
// blt onto `pso`, inverted when `invert`. FALSE when the brush cannot be realised.
BOOL FillRectWithBrush(PrinterPdev* pdev, SURFOBJ* pso, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                       const RECTL& rect, BOOL invert);

// Writes the path as the figure of PrinterPdev.iPathKind for the current clip pass.
// FALSE (nothing written) for a malformed path, a subpath that collapses to one device
// point (fills and curves), a path over the point limits, or when memory fails; TRUE
// with nothing written for an empty path. After a text-form path mode_bit::TextPathOpen is
// set: the caller writes the stroke or fill command.
BOOL EmitPath(PrinterPdev* pdev, const PathRecords& path, FLONG flOptions);
// Several stroked subpaths without curves, one E0 polyline each.
BOOL EmitPolylines(PrinterPdev* pdev, const PathRecords& path);
// Several filled subpaths without curves as one E8/E9 polygon; FALSE (nothing written)
// over the line limit or when memory fails.
BOOL EmitFillPolygon(PrinterPdev* pdev, const PathRecords& path, FLONG flOptions);
// A path with curves as one EA curve polygon, line points as degenerate curves; FALSE
// (nothing written) over the curve limit or when memory fails.
BOOL EmitMultiPolygon(PrinterPdev* pdev, const PathRecords& path, FLONG flOptions);
// TRUE when the path is an axis-parallel rectangle of 4 points (or 5 closing ones), all
// in its first record: PrinterPdev.rclFigure then holds it, or mode_bit::ClipFigurePending is
// cleared when nothing is left to write (it lies outside the clip, or it was a single
// dot and is written already).
BOOL EmitIfRectangle(PrinterPdev* pdev, const PathRecords& path);

// TRUE when the clip is not complex or its path has fewer points plus subpaths than the
// printer takes as a clip path; FALSE otherwise or when the engine cannot give the path.
BOOL CheckClipPathSize(CLIPOBJ* pco);
