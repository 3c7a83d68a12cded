// The stroke fallback's arithmetic: where each run of a clip-line record begins and ends.
#pragma once

#include "platform/engine/winddi_clip_lines.h"

// The end points (28.4) of run i of the record's line A to B: pixel k of a run lies 16k
// along the major axis from A and 16k x minor / |major| across it, in 64 bits (16k x
// minor passes 2^32 on an A3 page). A line of zero length gives A for both ends. FALSE
// for a run the record does not hold.
BOOL ClipLineSegmentEnds(const CLIPLINE* lines, ULONG i, POINTFIX* start, POINTFIX* end);

// A 28.4 point in whole device units (shifted right by 4, rounding down).
POINTL FixToDevicePoint(POINTFIX point);
