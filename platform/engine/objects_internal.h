// What the engine objects' files share inside the module: the one lock over every
// object, the path store (clips make engine paths), the region rasteriser and the
// translation store (brushes own one). Not exported.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/objects_testing.h"

namespace standin::engine::objects {

// Guards every object store; never held while a driver callback runs.
std::mutex& ObjectLock();

// ---- paths (objects_path.cpp) -------------------------------------------------------------
// Makes a registered path of these records; caller holds the lock. Null when memory fails.
PATHOBJ* NewPathLocked(const std::vector<PathRecord>& records, bool enginePath);
long LivePathsLocked(bool enginePaths);

// ---- regions (objects_region.cpp) ---------------------------------------------------------------
// The pixels whose centres lie inside the path, as rectangles in rows top to bottom
// (rows of equal spans merged); at most kMaxRegionRows rows from the path's top.
inline constexpr long kMaxRegionRows = 1L << 16;
std::vector<RECTL> RegionFromPath(const std::vector<PathRecord>& records, bool winding);
// The outline of rectangles as closed subpaths, corners in FIX (clamped to its range).
std::vector<PathRecord> OutlineOfRects(const std::vector<RECTL>& rects);

// ---- translations (objects_xlate.cpp) ----------------------------------------------------------
// brushOwned: only its brush deletes it.
XLATEOBJ* NewTranslationLocked(const TranslationSpec& desc, bool brushOwned);
void DeleteTranslationLocked(XLATEOBJ* pxlo);
long LiveTranslationsLocked();

// ---- brushes (objects_brush.cpp) -------------------------------------------------------------------
// The pattern bitmap and colour translation of a live pattern brush (the engine's own
// drawing reads them); false for a solid or unknown brush.
bool BrushPattern(BRUSHOBJ* pbo, SURFOBJ** pattern, XLATEOBJ** translation);

// ---- the other stores' counts ---------------------------------------------------------------------
long LiveClipsLocked();
void CountBrushesLocked(long* brushes, long* realizations);
long LiveTransformsLocked();
long LiveLineAttributesLocked();
long RefusedPathDeletesLocked();

// A fresh nonzero iUniq for a new object.
ULONG NextUniq();

}  // namespace standin::engine::objects
