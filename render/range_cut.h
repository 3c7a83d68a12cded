// Figures cut to the range of the coordinate commands: their numbers are signed 16-bit,
// so a line or polygon reaching beyond it is cut where it crosses the range's edge
// instead of having its far points held at the edge, which would bend it. The page
// always lies inside the range, so what is cut away was never visible.
#pragma once

#include <cstdint>

// A device point in 64 bits, before it is written into a command.
struct WidePoint {
    int64_t x;
    int64_t y;
};

inline constexpr int64_t kCommandCoordMin = INT16_MIN;
inline constexpr int64_t kCommandCoordMax = INT16_MAX;

// TRUE when both coordinates fit the commands' numbers.
bool InCommandRange(const WidePoint& p);

// The part of the segment from a to b inside the range, its cut ends rounded to whole
// device units; false when no part of it lies inside.
bool CutSegmentToRange(WidePoint* a, WidePoint* b);

// The closed polygon through the points cut to the range, written to `out` (which must
// hold as many points as a call with `out` null returns); the count of its points, 0
// when nothing of it lies inside.
uint64_t CutPolygonToRange(const WidePoint* points, uint64_t count, WidePoint* out);
