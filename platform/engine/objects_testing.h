// Builders of the engine objects that drawing entry points receive, for the tests and
// the job player: paths, clips, brushes, transforms, line attributes and colour
// translations. An object holds exactly what its builder was told (malformed contents
// included, so that a driver's handling of them can be tested) and lives until its
// Delete call; the live counts show leaks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace standin::engine {

// ---- points --------------------------------------------------------------------------------
// A point already in 28.4 fixed point.
inline POINTFIX FixPoint(LONG x, LONG y) { return POINTFIX{x, y}; }
// A point given in whole pixels (x 16; the caller keeps it within the FIX range).
inline POINTFIX PixelPoint(LONG x, LONG y) {
    return POINTFIX{static_cast<LONG>(static_cast<ULONG>(x) << 4),
                    static_cast<LONG>(static_cast<ULONG>(y) << 4)};
}

// ---- paths ---------------------------------------------------------------------------------
// A run of one kind inside a subpath: line ends, or Bezier control points (groups of 3).
struct PathRun {
    bool bezier = false;
    std::vector<POINTFIX> points;
};

// A subpath: its start point, then its runs; closed adds the closing line.
struct Subpath {
    POINTFIX start{};
    std::vector<PathRun> runs;
    bool closed = false;
};

// maxRecordPoints splits every run into records of at most that many points (0: one
// record per run); a Bezier run is split only between whole curves, so a record holds
// at least one curve. resetStyle marks each subpath's first record PD_RESETSTYLE.
struct PathSpec {
    std::vector<Subpath> subpaths;
    ULONG maxRecordPoints = 0;
    bool resetStyle = false;
};

// One record exactly as PATHOBJ_bEnum hands it out.
struct PathRecord {
    FLONG flags = 0;
    std::vector<POINTFIX> points;
};

// A subpath of straight lines through the points (the first is the start).
QEL_ENG_TESTING_API Subpath LineSubpath(const std::vector<POINTFIX>& points, bool closed = false);
// A subpath of Bezier curves from start through groups of three control points.
QEL_ENG_TESTING_API Subpath BezierSubpath(POINTFIX start, const std::vector<POINTFIX>& controls,
                                          bool closed = false);
// The records a path of this description is enumerated as.
QEL_ENG_TESTING_API std::vector<PathRecord> PathRecordsOf(const PathSpec& desc);

// A path enumerated as the desc's records, or exactly as the given records (any flags,
// any counts: Bezier records whose count is no multiple of three, empty records ...).
QEL_ENG_TESTING_API PATHOBJ* MakePath(const PathSpec& desc);
QEL_ENG_TESTING_API PATHOBJ* MakeRawPath(const std::vector<PathRecord>& records);
// The records of a live path (builder or engine path), without moving its enumeration;
// empty for anything else.
QEL_ENG_TESTING_API std::vector<PathRecord> ReadPathRecords(PATHOBJ* ppo);
// Frees a path of the builders or of CLIPOBJ_ppoGetPath.
QEL_ENG_TESTING_API void DeletePath(PATHOBJ* ppo);

// ---- clips ---------------------------------------------------------------------------------
// complexity is any byte (DC_ values, or a wrong one for tests). A complex clip is a
// list of rectangles, or the region inside a path (rasterised at pixel centres, with
// the alternate rule unless winding) when pathRecords is given and rects is empty.
// Bounds default to the rectangles' union. maxBatch limits each CLIPOBJ_bEnum to fewer
// rectangles than the caller's buffer holds (0: the buffer's capacity).
// pathUnavailable makes CLIPOBJ_ppoGetPath fail as an engine out of memory does.
struct ClipSpec {
    BYTE complexity = DC_TRIVIAL;
    std::optional<RECTL> bounds;
    std::vector<RECTL> rects;
    std::vector<PathRecord> pathRecords;
    bool winding = false;
    ULONG maxBatch = 0;
    bool pathUnavailable = false;
    std::optional<ULONG> uniq;  // default: a fresh nonzero number
};

QEL_ENG_TESTING_API CLIPOBJ* MakeClip(const ClipSpec& desc);
// No clipping: bounds are the drawing's (or surface's) rectangle.
QEL_ENG_TESTING_API CLIPOBJ* MakeTrivialClip(const RECTL& bounds);
QEL_ENG_TESTING_API CLIPOBJ* MakeRectClip(const RECTL& rect);
QEL_ENG_TESTING_API CLIPOBJ* MakeComplexClip(const std::vector<RECTL>& rects);
QEL_ENG_TESTING_API CLIPOBJ* MakePathClip(const PathSpec& path, bool winding = false);
// Cuts a live clip to the surface, as the engine does with every clip it hands a driver:
// its bounds and rectangles to the surface's rectangle (a complex region that loses any
// part also loses the path it was made from; its outline is then the rectangles').
// False when nothing of the clip is left on the surface: the engine then calls no driver.
QEL_ENG_TESTING_API bool CutClipToSurface(CLIPOBJ* pco, const SURFOBJ* surface);
// The rectangles of a live clip's region, in the builder's order.
QEL_ENG_TESTING_API std::vector<RECTL> ClipRectangles(CLIPOBJ* pco);
QEL_ENG_TESTING_API void DeleteClip(CLIPOBJ* pco);

// ---- brushes --------------------------------------------------------------------------------
// Stands in for the driver's DrvRealizeBrush (the player passes the driver's entry).
using RealizeBrushCallback =
    std::function<BOOL(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                       XLATEOBJ* pxlo, ULONG iHatch)>;

// The pattern of a brush: width x height pixels of the format, rows padded to 32 bits
// (bytes missing from bits are zero); colours become the brush's table translation
// (none: a trivial translation). hatch is the iHatch that DrvRealizeBrush receives.
struct PatternSpec {
    LONG width = 8;
    LONG height = 8;
    ULONG format = BMF_1BPP;
    bool topDown = true;
    std::vector<BYTE> bits;
    std::vector<ULONG> colors;
    ULONG hatch = HS_DDI_MAX;
};

// A pattern brush hands its pattern to the callback as a bitmap surface it owns, or as
// patternSurface when one is given (used as it is). failAllocation makes
// BRUSHOBJ_pvAllocRbrush fail as an engine out of memory does.
struct BrushSpec {
    bool solid = true;
    ULONG solidColor = 0;
    PatternSpec pattern;
    SURFOBJ* patternSurface = nullptr;
    SURFOBJ* target = nullptr;
    RealizeBrushCallback realize;
    bool failAllocation = false;
};

QEL_ENG_TESTING_API BRUSHOBJ* MakeBrush(const BrushSpec& desc);
QEL_ENG_TESTING_API BRUSHOBJ* MakeSolidBrush(ULONG color);
QEL_ENG_TESTING_API BRUSHOBJ* MakePatternBrush(const PatternSpec& pattern, RealizeBrushCallback realize,
                                               SURFOBJ* target = nullptr);
// A hatch brush: an 8 x 8 one-bit pattern whose 0 bits are the hatch lines, with the
// translation {foreground, background} and iHatch = style.
QEL_ENG_TESTING_API BRUSHOBJ* MakeHatchBrush(ULONG style, ULONG foreground, ULONG background,
                                             RealizeBrushCallback realize, SURFOBJ* target = nullptr);
// Times the brush's callback was called.
QEL_ENG_TESTING_API long RealizeCalls(BRUSHOBJ* pbo);
// Frees the brush with its pattern, its translation and its realization memory.
QEL_ENG_TESTING_API void DeleteBrush(BRUSHOBJ* pbo);

// ---- transforms -------------------------------------------------------------------------------
QEL_ENG_TESTING_API XFORML IdentityXform();
QEL_ENG_TESTING_API XFORML ScaleXform(FLOATL sx, FLOATL sy);
// Counter-clockwise on the page (whose y axis points down): (1, 0) goes to
// (cos a, -sin a) and (0, 1) to (sin a, cos a); multiples of 90 degrees are exact.
QEL_ENG_TESTING_API XFORML RotationXform(double degrees);
// Mirrors x (horizontal, x -> -x) or y (y -> -y).
QEL_ENG_TESTING_API XFORML MirrorXform(bool horizontal);
QEL_ENG_TESTING_API XFORML OffsetXform(FLOATL dx, FLOATL dy);
// first, then second.
QEL_ENG_TESTING_API XFORML ComposeXform(const XFORML& first, const XFORML& second);

QEL_ENG_TESTING_API XFORMOBJ* MakeTransform(const XFORML& matrix);
QEL_ENG_TESTING_API void DeleteTransform(XFORMOBJ* pxo);

// ---- line attributes --------------------------------------------------------------------------
// The record's fields as given; style fills pstyle and cstyle.
struct LineSpec {
    FLONG fl = 0;
    ULONG iJoin = JOIN_ROUND;
    ULONG iEndCap = ENDCAP_ROUND;
    FLOAT_LONG elWidth{.l = 1};
    FLOATL eMiterLimit = 10.0f;
    std::vector<FLOAT_LONG> style;
    FLOAT_LONG elStyleState{.l = 0};
};

// A cosmetic line of the width in pixels, styled (LA_STYLED) when style is given.
QEL_ENG_TESTING_API LineSpec CosmeticLine(LONG width = 1, const std::vector<LONG>& style = {});
// A geometric line (LA_GEOMETRIC) of the width in world units.
QEL_ENG_TESTING_API LineSpec GeometricLine(FLOATL width, ULONG join = JOIN_ROUND,
                                           ULONG endCap = ENDCAP_ROUND, FLOATL miterLimit = 10.0f,
                                           const std::vector<FLOATL>& style = {});
QEL_ENG_TESTING_API LINEATTRS* MakeLineAttributes(const LineSpec& desc);
QEL_ENG_TESTING_API void DeleteLineAttributes(LINEATTRS* pla);

// ---- colour translations ------------------------------------------------------------------------
struct TranslationSpec {
    FLONG flXlate = XO_TRIVIAL;
    USHORT iSrcType = 0;
    USHORT iDstType = 0;
    std::vector<ULONG> table;          // pulXlate, cEntries
    std::vector<ULONG> sourcePalette;  // for XLATEOBJ_cGetPalette
    std::vector<ULONG> destPalette;
};

QEL_ENG_TESTING_API XLATEOBJ* MakeTranslation(const TranslationSpec& desc);
QEL_ENG_TESTING_API XLATEOBJ* MakeTrivialTranslation();
// XO_TABLE from indexed source colours to the table's colours.
QEL_ENG_TESTING_API XLATEOBJ* MakeTableTranslation(const std::vector<ULONG>& table);
QEL_ENG_TESTING_API void DeleteTranslation(XLATEOBJ* pxlo);

// ---- leak checks ---------------------------------------------------------------------------------
struct EngineObjectCounts {
    long paths = 0;           // builder paths
    long enginePaths = 0;     // paths of CLIPOBJ_ppoGetPath not yet freed
    long clips = 0;
    long brushes = 0;
    long realizations = 0;    // blocks of BRUSHOBJ_pvAllocRbrush
    long transforms = 0;
    long lineAttributes = 0;
    long translations = 0;    // brushes' own translations included
    long Total() const {
        return paths + enginePaths + clips + brushes + realizations + transforms + lineAttributes +
               translations;
    }
};

QEL_ENG_TESTING_API EngineObjectCounts LiveEngineObjects();
// EngDeletePath calls refused since the start (a path the driver was handed, or an
// unknown pointer): a driver that frees what it does not own shows here.
QEL_ENG_TESTING_API long RefusedPathDeletes();

// Deletes any builder object; for std::unique_ptr.
struct EngineObjectDeleter {
    void operator()(PATHOBJ* p) const { DeletePath(p); }
    void operator()(CLIPOBJ* p) const { DeleteClip(p); }
    void operator()(BRUSHOBJ* p) const { DeleteBrush(p); }
    void operator()(XFORMOBJ* p) const { DeleteTransform(p); }
    void operator()(LINEATTRS* p) const { DeleteLineAttributes(p); }
    void operator()(XLATEOBJ* p) const { DeleteTranslation(p); }
};
template <class T>
using Owned = std::unique_ptr<T, EngineObjectDeleter>;

}  // namespace standin::engine
