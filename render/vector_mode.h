// Vector mode and the text-form path commands of VTRX graphics mode: two-letter
// mnemonics with decimal parameters, each command ended by ';'. They carry the paths
// with Bezier curves that the byte-coded curve polygon cannot take.
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"
#include "render/graphics_commands.h"

struct PrinterPdev;

// The fill option of the winding rule (the engine's fill-mode flag).
inline constexpr FLONG kWindingFillOption = FP_WINDINGMODE;

// Graphics mode, then the vector-mode set-up; at 300 dpi later coordinates are doubled
// (600-dpi units). The caller has stored the job's resolution in wVectorRes.
void EnterVectorMode(PrinterPdev* pdev);
// EnterVectorMode unless vector mode is set up for the job's resolution already.
void EnsureVectorMode(PrinterPdev* pdev);

// "NP;": a new path.
void WriteNewPath(PrinterPdev* pdev);
// "MA" x "," y ";" to a path point in 28.4 fixed point, unless the printer is there.
void WriteAbsMove(PrinterPdev* pdev, POINTFIX point);
// dx "," dy of one relative polyline point from the current point.
void WriteRelPoint(PrinterPdev* pdev, POINTFIX point);
// Six relative numbers of one cubic segment; the points are in page pixels, already
// doubled when coordinates are doubled.
void WriteBezierSegment(PrinterPdev* pdev, POINTL p1, POINTL p2, POINTL p3);
// "ST;": strokes the path written, which is then closed.
void WriteStroke(PrinterPdev* pdev);
// "FL;" (winding option) or "EF;": fills the path written, which is then closed.
void WriteFill(PrinterPdev* pdev, FLONG options);
// "FL1;" or "EF1;" and then "ST;": fills and strokes the path written.
void WriteFillAndStroke(PrinterPdev* pdev, FLONG options);

// TRUE when the records make a path the text form can carry: each subpath begins with
// its move point, curve records hold whole cubic segments, and points are present.
bool IsTextPathWellFormed(const PATHDATA* records, uint32_t count);
// "NP;", the subpaths as moves, relative polylines and relative curves, and "EP;";
// mode_bit::TextPathOpen stays set for the stroke or fill command that must follow. A path
// that is not well formed writes nothing and gives FALSE.
BOOL WriteTextPath(PrinterPdev* pdev, const PATHDATA* records, uint32_t count);
