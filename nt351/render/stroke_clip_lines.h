// The NT 3.51 library's stroke of a path the printer cannot take as a figure: the
// engine cuts the path into clipped line runs, and each run goes out as a one-point
// polyline from a move to its start.
#pragma once

#include "platform/engine/winddi.h"

struct PrinterPdev;

// Strokes the path 1 pixel wide and solid as the runs of its lines inside the clip:
// per run a move to its start, E0 00 00 01 and its end point. FALSE only when the
// run buffer cannot be had (nothing is written then).
BOOL StrokeByClipLines(PrinterPdev* pdev, PATHOBJ* ppo, SURFOBJ* pso, CLIPOBJ* pco);
