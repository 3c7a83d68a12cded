// Path drawing: the four path entry points, the brush rectangle fill and the path
// emitter.
//
// Paths come in 28.4 fixed point; a coordinate becomes a page pixel by an arithmetic
// shift right by 4 and is doubled when a 300-dpi printer is driven in 600-dpi units.
// The byte-coded writers take those pixels (MoveTo the undoubled ones) and apply the
// device transform themselves.
#include "render/path_drawing.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/flavour.h"
#include "nt351/render/stroke_clip_lines.h"
#include "render/brushes.h"
#include "render/clipping.h"
#include "render/ddi.h"
#include "render/device_transform.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/path_records.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/range_cut.h"
#include "render/sheet.h"
#include "render/sheet_layout.h"
#include "render/vector_mode.h"

namespace {

// No operation for both the foreground and the background: nothing to draw.
constexpr MIX kMixNoOperation = 0x0B0B;
// The brush mix that only realises the brush.
constexpr MIX kBrushOnly = 0xB8B8;
constexpr ULONG kNotSolidColour = 0xFFFFFFFF;
// Pen colours of a stroke without a solid brush.
constexpr ULONG kBlack = 0x000000;
constexpr ULONG kWhite = 0xFFFFFF;
constexpr ULONG kMiddleGray = 0x7F7F7F;
constexpr MIX kMixBlack = 0x0101;
constexpr MIX kMixWhite = 0x1010;
// A text-form path stroked 2 wide comes out too thin; it is drawn 3 wide.
constexpr uint16_t kThinTextPen = 2;
constexpr int64_t kTextPenWidth = 3;
// Mode bytes of the curve polygon.
constexpr uint8_t kCurveStroke = 0x00;
constexpr uint8_t kCurveClosedStroke = 0x10;
constexpr uint8_t kCurveFillWinding = 0x12;
constexpr uint8_t kCurveFillAlternate = 0x02;
constexpr uint8_t kCurveBothWinding = 0x11;
constexpr uint8_t kCurveBothAlternate = 0x01;

// A value held within 32 bits.
int32_t Narrow(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// A path point as a page pixel, times `factor` (2 when coordinates are doubled).
POINTL Pixel(POINTFIX point, int64_t factor = 1) {
    return POINTL{Narrow(int64_t{point.x >> 4} * factor), Narrow(int64_t{point.y >> 4} * factor)};
}

// 2 while a 300-dpi printer is driven in 600-dpi units, else 1.
int64_t Doubling(const PrinterPdev* pdev) { return (pdev->flMode & mode_bit::DoubledCoordinates) != 0 ? 2 : 1; }

// What a figure kind, a fill option and a record's flags say.
bool IsStroke(uint32_t kind) { return kind == path_kind::Stroke || kind == path_kind::ClosedStroke; }
bool IsFill(uint32_t kind) { return kind == path_kind::Fill || kind == path_kind::StrokeAndFill; }
bool Winding(FLONG options) { return (options & kWindingFillOption) != 0; }
bool Begins(const PATHDATA& record) { return (record.flags & PD_BEGINSUBPATH) != 0; }
bool Ends(const PATHDATA& record) { return (record.flags & (PD_ENDSUBPATH | PD_CLOSEFIGURE)) != 0; }
bool Curves(const PATHDATA& record) { return (record.flags & PD_BEZIERS) != 0; }

// What the counting pass finds in a path.
struct PathSurvey {
    bool wellFormed = true;
    uint64_t points = 0;
    uint64_t subpaths = 0;
    uint64_t largestSubpath = 0;  // points of the largest subpath
    bool curves = false;
    bool closed = false;
};

// Counts the path and checks every record before anything is written: each subpath
// begins with a record holding its start point and has at least one point after it,
// curve records hold whole cubic segments, and every record's points are there.
PathSurvey SurveyPath(const PathRecords& path) {
    PathSurvey survey;
    const PATHDATA* records = path.Data();
    bool open = false;
    uint64_t inSubpath = 0;
    const auto endSubpath = [&] {
        if (inSubpath < 2) survey.wellFormed = false;
        survey.largestSubpath = std::max(survey.largestSubpath, inSubpath);
        open = false;
    };
    for (uint32_t i = 0; i < path.Count() && survey.wellFormed; ++i) {
        const PATHDATA& record = records[i];
        if (record.count != 0 && record.pptfx == nullptr) survey.wellFormed = false;
        if (Begins(record)) {
            if (open) endSubpath();
            if (record.count == 0) survey.wellFormed = false;
            open = true;
            inSubpath = 0;
            ++survey.subpaths;
        } else if (!open) {
            survey.wellFormed = false;
        }
        const uint32_t further = record.count - (Begins(record) && record.count != 0 ? 1 : 0);
        if (Curves(record)) {
            if (further % 3 != 0) survey.wellFormed = false;
            if (further != 0) survey.curves = true;
        }
        if ((record.flags & PD_CLOSEFIGURE) != 0) survey.closed = true;
        survey.points += record.count;
        inSubpath += record.count;
        if (Ends(record)) endSubpath();
    }
    if (open) endSubpath();
    return survey;
}

// The end (one past the last record) of the subpath whose first record is `first`, in a
// path that passed the survey.
uint32_t SubpathEnd(const PathRecords& path, uint32_t first) {
    for (uint32_t i = first; i < path.Count(); ++i) {
        if (i > first && Begins(path.Data()[i])) return i;
        if (Ends(path.Data()[i])) return i + 1;
    }
    return path.Count();
}

// The points of the records [first, end), in order.
template <class Visit>
void ForEachPoint(const PathRecords& path, uint32_t first, uint32_t end, Visit&& visit) {
    for (uint32_t i = first; i < end; ++i) {
        const PATHDATA& record = path.Data()[i];
        for (uint32_t k = 0; k < record.count; ++k) visit(record, k, record.pptfx[k]);
    }
}

// TRUE when a subpath falls on one device point: such a figure would be a dot the
// printer's fill does not draw. A stroke is checked only up to its first record
// without curves.
bool HasCollapsedSubpath(const PrinterPdev* pdev, const PathRecords& path, bool stroke) {
    const int64_t zoom = pdev->Cell.Zoom;
    for (uint32_t first = 0; first < path.Count();) {
        const uint32_t end = SubpathEnd(path, first);
        bool haveFirst = false;
        bool collapsed = true;
        int64_t x0 = 0;
        int64_t y0 = 0;
        for (uint32_t i = first; i < end; ++i) {
            const PATHDATA& record = path.Data()[i];
            if (stroke && !Curves(record)) return false;
            for (uint32_t k = 0; k < record.count; ++k) {
                const int64_t x = int64_t{record.pptfx[k].x >> 4} * zoom / 100;
                const int64_t y = int64_t{record.pptfx[k].y >> 4} * zoom / 100;
                if (!haveFirst) {
                    x0 = x;
                    y0 = y;
                    haveFirst = true;
                } else if (x != x0 || y != y0) {
                    collapsed = false;
                }
            }
        }
        if (haveFirst && collapsed) return true;
        first = end;
    }
    return false;
}

// The printer's clip for a figure when no clip path is in force: the pass's rectangle.
// FALSE when that rectangle lies off the page (nothing is drawn).
bool ClipToSavedRect(PrinterPdev* pdev) {
    if (ClipPathInForce(pdev)) return true;
    return SetClipRect(pdev, pdev->rclSaved) != FALSE;
}

// The rectangle's own clip bits are spent once the figure is written.
void FigureWritten(PrinterPdev* pdev) { pdev->flMode &= ~(mode_bit::ClipSaveRect | mode_bit::ClipFigurePending); }

// A stroked figure of one subpath: a move to its first point and an E0 polyline
// through the others (and back to the first for a closed stroke).
bool WriteStrokedSubpath(PrinterPdev* pdev, const PathRecords& path, bool closedStroke, const PathSurvey& survey) {
    EngineArray<POINTL> points(pdev, survey.points + 1);
    if (points.Get() == nullptr) return false;
    const int64_t d = Doubling(pdev);
    uint32_t n = 0;
    POINTFIX start{};
    ForEachPoint(path, 0, path.Count(), [&](const PATHDATA&, uint32_t, POINTFIX p) {
        if (n == 0) start = p;
        points.Get()[n++] = Pixel(p, d);
    });
    if (closedStroke) points.Get()[n++] = Pixel(start, d);
    return WriteStrokeFrom(pdev, Pixel(start), points.Get() + 1, n - 1) != FALSE;
}

// A filled figure of one subpath: one E8 (E9 outlined) polygon of all its points.
bool WriteFilledSubpath(PrinterPdev* pdev, const PathRecords& path, bool outlined, FLONG options,
                        const PathSurvey& survey) {
    EngineArray<POINTL> points(pdev, survey.points);
    if (points.Get() == nullptr) return false;
    const int64_t d = Doubling(pdev);
    uint32_t n = 0;
    ForEachPoint(path, 0, path.Count(),
                 [&](const PATHDATA&, uint32_t, POINTFIX p) { points.Get()[n++] = Pixel(p, d); });
    const PointRun run{points.Get(), n};
    return WritePolygon(pdev, &run, 1, outlined, Winding(options)) != FALSE;
}

// A text-form path stroked with the cached pen width of 2 is stroked 3 wide; the
// cached width is the device's already, so it is sent unscaled.
void RaiseThinTextPen(PrinterPdev* pdev) {
    if (pdev->Pen.wPenWidth != kThinTextPen) return;
    ScaleOverride unscaled(pdev, 100);
    SetPenWidth(pdev, kTextPenWidth);
}

// The path's bounds in pixels: left and top shifted by 4, right and bottom shifted by 4
// plus 1.
RECTL PixelBounds(PATHOBJ* ppo) {
    RECTFX bounds{};
    PATHOBJ_vGetBounds(ppo, &bounds);
    return RECTL{bounds.xLeft >> 4, bounds.yTop >> 4, Narrow(int64_t{bounds.xRight >> 4} + 1),
                 Narrow(int64_t{bounds.yBottom >> 4} + 1)};
}

// The pen colour of a stroke: the brush's solid colour; without a brush black or white
// for the black and white mixes, else middle gray, which is also the colour of a brush
// that is not a solid colour.
ULONG PenColour(const BRUSHOBJ* pbo, MIX mix) {
    if (pbo == nullptr) return mix == kMixBlack ? kBlack : mix == kMixWhite ? kWhite : kMiddleGray;
    return pbo->iSolidColor == kNotSolidColour ? kMiddleGray : pbo->iSolidColor;
}

// Graphics mode, vector mode for the job's resolution and, at the page's first drawing
// call, the glyph area's reset.
void PrepareDrawing(PrinterPdev* pdev) {
    EnterGraphicsMode(pdev);
    EnsureVectorMode(pdev);
    if (pdev->fPageDrawn == 0) ResetGlyphCache(pdev);
}

// The record of a drawing call's surface, or null when it fails validation or the job's
// output has failed. The path calls report no error for a broken record.
PrinterPdev* DrawingPdev(SURFOBJ* pso) {
    PrinterPdev* pdev = ValidateSurfacePdev(pso, false);
    if (pdev == nullptr || (pdev->flMode & mode_bit::OutputFailed) != 0) return nullptr;
    return pdev;
}

// TRUE when a path with curves has a point beyond the commands' 16-bit range: a curve
// cannot be cut there as a line can, so the engine draws such a figure itself.
bool CurvesReachBeyondRange(const PrinterPdev* pdev, const PathRecords& path) {
    if (!SurveyPath(path).curves) return false;
    const int64_t d = Doubling(pdev);
    bool beyond = false;
    ForEachPoint(path, 0, path.Count(), [&](const PATHDATA&, uint32_t, POINTFIX p) {
        const POINTL pixel = Pixel(p, d);
        WidePoint device{pixel.x, pixel.y};
        TransformPoint(pdev, device.x, device.y);
        if (!InCommandRange(device)) beyond = true;
    });
    return beyond;
}

// The NT 3.51 stroke of a path the printer refused: under the page clip, the engine's
// clipped runs. A template, so that only that library refers to the runs' writer.
template <bool kByRuns = flavour::kNt351>
BOOL StrokeRefusedPath(PrinterPdev* pdev, PATHOBJ* ppo, SURFOBJ* pso, CLIPOBJ* pco) {
    if constexpr (kByRuns) {
        SetClipRect(pdev, pdev->rclPage);
        return StrokeByClipLines(pdev, ppo, pso, pco);
    } else {
        return FALSE;
    }
}

// Reads the path of a drawing call; false when it cannot be read or is malformed.
bool ReadWellFormedPath(PATHOBJ* ppo, PathRecords* path) {
    return path->Read(ppo) != FALSE && SurveyPath(*path).wellFormed;
}

// The rectangle cut to another; FALSE when nothing of it is left.
bool Intersect(RECTL& rect, const RECTL& limit) {
    rect.left = std::max(rect.left, limit.left);
    rect.top = std::max(rect.top, limit.top);
    rect.right = std::min(rect.right, limit.right);
    rect.bottom = std::min(rect.bottom, limit.bottom);
    return rect.left < rect.right && rect.top < rect.bottom;
}

// One rectangle of DrvPaint: the brush, then the rectangle itself as the figure. A
// rectangle off the page is passed over.
bool PaintRect(PrinterPdev* pdev, SURFOBJ* pso, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix, const RECTL& rect) {
    if (rect.right <= rect.left || rect.bottom <= rect.top || LiesOffPage(pdev, rect)) return true;
    if (!FillRectWithBrush(pdev, pso, pbo, pptlBrushOrg, mix, rect, FALSE)) return false;
    WriteRect(pdev, rect.left, rect.top, rect.right, rect.bottom, FALSE);
    return true;
}

}  // namespace

// ---- the brush rectangle fill -------------------------------------------------------------

// The brush's fill state and ROP, then the rectangle when the caller's mode asks for it.
BOOL FillRectWithBrush(PrinterPdev* pdev, SURFOBJ* pso, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                       const RECTL& rect, BOOL invert) {
    if (pbo != nullptr) {
        if (pbo->iSolidColor != kNotSolidColour) {
            RealizeBrushPattern(pdev, pbo->iSolidColor, nullptr, mix);
        } else {
            const auto* realized = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(pbo));
            if (realized == nullptr) return FALSE;
            const BrushImageTarget image{pbo, invert, pptlBrushOrg, &rect, pso};
            if (!RealizeBrushPattern(pdev, 0, realized, mix, &image)) return FALSE;
        }
        if (mix == kBrushOnly) return TRUE;
    } else {
        FillRectByMix(pdev, mix);
    }
    if ((pdev->flMode & (mode_bit::PatternFill | mode_bit::TextRectFill)) == 0) return TRUE;
    RECTL fill = rect;
    if ((pdev->flMode & mode_bit::ClipSaveRect) != 0 && !ClipPathInForce(pdev) && !Intersect(fill, pdev->rclSaved)) {
        return TRUE;
    }
    WriteRect(pdev, fill.left, fill.top, fill.right, fill.bottom, FALSE);
    return TRUE;
}

// ---- the path emitter ---------------------------------------------------------------------

// The path as the printer's figure of the kind in progress.
BOOL EmitPath(PrinterPdev* pdev, const PathRecords& path, FLONG flOptions) {
    const PathSurvey survey = SurveyPath(path);
    if (!survey.wellFormed) return FALSE;
    if (survey.points == 0) return TRUE;
    uint32_t kind = pdev->iPathKind;
    if (HasCollapsedSubpath(pdev, path, IsStroke(kind))) return FALSE;
    if (kind == path_kind::Stroke && survey.closed) {
        kind = path_kind::ClosedStroke;
        pdev->iPathKind = kind;
    }

    const uint64_t budget = survey.points + survey.subpaths;
    if (budget > pdev->cMaxPathPoints[survey.curves ? 1 : 0]) {
        FigureWritten(pdev);
        // Strokes without curves have no limit: their polylines are split as needed.
        if (survey.curves || IsFill(kind)) return FALSE;
    }

    if (survey.subpaths > 1 && !survey.curves) {
        return IsStroke(kind) ? EmitPolylines(pdev, path) : EmitFillPolygon(pdev, path, flOptions);
    }
    if (survey.curves && EmitMultiPolygon(pdev, path, flOptions)) return TRUE;

    if (kind == path_kind::Stroke) {
        pdev->fRectOutline = 0;
    } else if (kind == path_kind::ClosedStroke) {
        pdev->fRectOutline = 1;
        // The rectangle of a closed stroke is outlined over shade 0 instead of a fill.
        SetFillState(pdev, 1, 0, 0);
    }

    pdev->fFigureClip = 0;
    // Curve control points are no rectangle, whatever shape they make.
    if (!survey.curves && (survey.points == 4 || survey.points == 5) && kind != path_kind::Stroke &&
        EmitIfRectangle(pdev, path)) {
        pdev->flMode &= ~mode_bit::ClipSaveRect;
        if ((pdev->flMode & mode_bit::ClipFigurePending) != 0) {
            // The rectangle is its own clip unless the recogniser had to clip it.
            const bool clipped = ClipPathInForce(pdev) || pdev->fFigureClip != 0 ||
                                 SetClipRect(pdev, pdev->rclPage) != FALSE;
            if (clipped) {
                const RECTL& r = pdev->rclFigure;
                WriteRect(pdev, r.left, r.top, r.right, r.bottom, pdev->fRectOutline != 0 ? TRUE : FALSE);
            }
            pdev->flMode &= ~mode_bit::ClipFigurePending;
        }
        return TRUE;
    }

    FigureWritten(pdev);
    if (!ClipToSavedRect(pdev)) return TRUE;
    if (!survey.curves) {
        const bool written = IsStroke(kind) ? WriteStrokedSubpath(pdev, path, kind == path_kind::ClosedStroke, survey)
                                            : WriteFilledSubpath(pdev, path, kind == path_kind::StrokeAndFill,
                                                                 flOptions, survey);
        return written ? TRUE : FALSE;
    }
    return WriteTextPath(pdev, path.Data(), path.Count());
}

// One E0 polyline per subpath, each after a move to its first point.
BOOL EmitPolylines(PrinterPdev* pdev, const PathRecords& path) {
    const PathSurvey survey = SurveyPath(path);
    if (!survey.wellFormed) return FALSE;
    if (survey.points == 0) return TRUE;
    EngineArray<POINTL> points(pdev, survey.largestSubpath + 1);
    if (points.Get() == nullptr) return FALSE;
    // The rectangle of a complex region's pass is sent with the figure, as for one
    // subpath.
    FigureWritten(pdev);
    if (!ClipToSavedRect(pdev)) return TRUE;
    const bool closedStroke = pdev->iPathKind == path_kind::ClosedStroke;
    const int64_t d = Doubling(pdev);
    for (uint32_t first = 0; first < path.Count();) {
        const uint32_t end = SubpathEnd(path, first);
        uint32_t n = 0;
        POINTFIX start{};
        POINTFIX last{};
        ForEachPoint(path, first, end, [&](const PATHDATA&, uint32_t, POINTFIX p) {
            if (n == 0) start = p;
            last = p;
            points.Get()[n++] = Pixel(p, d);
        });
        if (closedStroke) {
            // A closed stroke ends every subpath at a point: back at the start when the
            // subpath is closed, else where it ended.
            const bool closed = (path.Data()[end - 1].flags & PD_CLOSEFIGURE) != 0;
            points.Get()[n++] = Pixel(closed ? start : last, d);
        }
        if (!WriteStrokeFrom(pdev, Pixel(start), points.Get() + 1, n - 1)) return FALSE;
        first = end;
    }
    return TRUE;
}

// E8 (E9 outlined) 81/80 N and the subpaths.
BOOL EmitFillPolygon(PrinterPdev* pdev, const PathRecords& path, FLONG flOptions) {
    const PathSurvey survey = SurveyPath(path);
    if (!survey.wellFormed) return FALSE;
    if (survey.points == 0) return TRUE;
    if (survey.points + survey.subpaths + 1 > pdev->cMaxPathPoints[0]) return FALSE;
    EngineArray<POINTL> points(pdev, survey.points);
    EngineArray<PointRun> runs(pdev, survey.subpaths);
    if (points.Get() == nullptr || runs.Get() == nullptr) return FALSE;
    const int64_t d = Doubling(pdev);
    uint32_t n = 0;
    uint32_t s = 0;
    for (uint32_t first = 0; first < path.Count(); ++s) {
        const uint32_t end = SubpathEnd(path, first);
        runs.Get()[s] = PointRun{points.Get() + n, 0};
        ForEachPoint(path, first, end, [&](const PATHDATA&, uint32_t, POINTFIX p) {
            points.Get()[n++] = Pixel(p, d);
            ++runs.Get()[s].count;
        });
        first = end;
    }
    if (!ClipToSavedRect(pdev)) return TRUE;
    const bool outlined = pdev->iPathKind == path_kind::StrokeAndFill;
    return WritePolygon(pdev, runs.Get(), s, outlined, Winding(flOptions));
}

// EA with each subpath's first point once, every line point three times (a degenerate
// cubic segment) and every curve point once.
BOOL EmitMultiPolygon(PrinterPdev* pdev, const PathRecords& path, FLONG flOptions) {
    const PathSurvey survey = SurveyPath(path);
    if (!survey.wellFormed) return FALSE;
    if (survey.points == 0) return TRUE;
    uint64_t controls = 0;
    ForEachPoint(path, 0, path.Count(), [&](const PATHDATA& record, uint32_t k, POINTFIX) {
        const bool start = k == 0 && Begins(record);
        controls += start || Curves(record) ? 1 : 3;
    });
    if (controls + 2 * survey.subpaths > pdev->cMaxPathPoints[1]) return FALSE;
    EngineArray<POINTL> points(pdev, controls);
    EngineArray<PointRun> runs(pdev, survey.subpaths);
    if (points.Get() == nullptr || runs.Get() == nullptr) return FALSE;
    const int64_t d = Doubling(pdev);
    uint32_t n = 0;
    uint32_t s = 0;
    for (uint32_t first = 0; first < path.Count(); ++s) {
        const uint32_t end = SubpathEnd(path, first);
        runs.Get()[s] = PointRun{points.Get() + n, 0};
        ForEachPoint(path, first, end, [&](const PATHDATA& record, uint32_t k, POINTFIX p) {
            const bool start = k == 0 && Begins(record);
            const uint32_t copies = start || Curves(record) ? 1 : 3;
            for (uint32_t c = 0; c < copies; ++c) points.Get()[n++] = Pixel(p, d);
            runs.Get()[s].count += copies;
        });
        first = end;
    }
    uint8_t mode = kCurveStroke;
    switch (pdev->iPathKind) {
        case path_kind::ClosedStroke: mode = kCurveClosedStroke; break;
        case path_kind::Fill: mode = Winding(flOptions) ? kCurveFillWinding : kCurveFillAlternate; break;
        case path_kind::StrokeAndFill: mode = Winding(flOptions) ? kCurveBothWinding : kCurveBothAlternate; break;
        default: break;
    }
    if (!ClipToSavedRect(pdev)) return TRUE;
    return WriteCurvePolygon(pdev, mode, runs.Get(), s);
}

// An axis-parallel rectangle in the first record, kept in rclFigure (exclusive right
// and bottom), cut or clipped by the pass's rectangle.
BOOL EmitIfRectangle(PrinterPdev* pdev, const PathRecords& path) {
    if (path.Count() == 0) return FALSE;
    const PATHDATA& record = path.Data()[0];
    // Only a rectangle wholly in the first record: points of later records are not its.
    uint64_t total = 0;
    for (uint32_t i = 0; i < path.Count(); ++i) total += path.Data()[i].count;
    if ((record.count != 4 && record.count != 5) || total != record.count || record.pptfx == nullptr) return FALSE;
    POINTL p[5] = {};
    for (uint32_t i = 0; i < record.count; ++i) p[i] = Pixel(record.pptfx[i]);
    if (record.count == 5 && (p[4].x != p[0].x || p[4].y != p[0].y)) return FALSE;
    const bool upright = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    const bool across = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    if (!upright && !across) return FALSE;

    const POINTL* topLeft = &p[0];
    const POINTL* bottomRight = &p[0];
    for (uint32_t i = 1; i < 4; ++i) {
        const int64_t sum = int64_t{p[i].x} + p[i].y;
        if (sum < int64_t{topLeft->x} + topLeft->y) topLeft = &p[i];
        if (sum > int64_t{bottomRight->x} + bottomRight->y) bottomRight = &p[i];
    }
    RECTL rect{topLeft->x, topLeft->y, bottomRight->x, bottomRight->y};
    if (rect.left == rect.right && rect.top == rect.bottom) {
        // One dot, written at once: a one-point polyline from the point to its
        // neighbour.
        if (ClipToSavedRect(pdev)) {
            const int64_t d = Doubling(pdev);
            const POINTL dot{Narrow(int64_t{topLeft->x} * d + 1), Narrow(int64_t{topLeft->y} * d + 1)};
            WriteStrokeFrom(pdev, *topLeft, &dot, 1);
        }
        pdev->flMode &= ~mode_bit::ClipFigurePending;
        return TRUE;
    }
    if (rect.left != rect.right && rect.top != rect.bottom) {
        rect.right = Narrow(int64_t{rect.right} + 1);
        rect.bottom = Narrow(int64_t{rect.bottom} + 1);
    }

    if (!ClipPathInForce(pdev)) {
        const RECTL& saved = pdev->rclSaved;
        if (rect.right <= saved.left || rect.left >= saved.right || rect.bottom <= saved.top ||
            rect.top >= saved.bottom) {
            pdev->flMode &= ~mode_bit::ClipFigurePending;
            return TRUE;
        }
        if (pdev->iPathKind == path_kind::Fill) {
            Intersect(rect, saved);
        } else {
            const bool inside = rect.left >= saved.left && rect.top >= saved.top && rect.right <= saved.right &&
                                rect.bottom <= saved.bottom;
            // The outline is drawn outside the rectangle's edge for wider pens, so only
            // the clip can cut it.
            if (!inside || pdev->Pen.wPenWidth != 1) {
                if (!SetClipRect(pdev, saved)) {
                    pdev->flMode &= ~mode_bit::ClipFigurePending;
                    return TRUE;
                }
                pdev->fFigureClip = 1;
            }
        }
    }
    pdev->rclFigure = rect;
    return TRUE;
}

// Counts the clip path's points and subpaths as the clip-path writer does, up to the
// limit.
BOOL CheckClipPathSize(CLIPOBJ* pco) {
    if (pco == nullptr || pco->iDComplexity != DC_COMPLEX) return TRUE;
    PATHOBJ* path = CLIPOBJ_ppoGetPath(pco);
    if (path == nullptr) return FALSE;
    uint64_t size = 0;
    bool open = false;
    PATHOBJ_vEnumStart(path);
    for (BOOL more = TRUE; more && size < kClipPathLimit;) {
        PATHDATA record{};
        more = PATHOBJ_bEnum(path, &record);
        if (Begins(record)) open = false;
        if (record.count == 0) continue;
        if (!open) ++size;
        open = true;
        size += record.count;
    }
    EngDeletePath(path);
    return size < kClipPathLimit ? TRUE : FALSE;
}

// ---- the entry points ------------------------------------------------------------------------

// A stroke: line attributes, the pen, then the path once per clip pass.
BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
    PrinterPdev* pdev = DrawingPdev(pso);
    if (pdev == nullptr) return FALSE;
    if (mix == kMixNoOperation) return TRUE;
    // A path the printer cannot take leaves the stream as it was.
    PathRecords path(pdev);
    if (!ReadWellFormedPath(ppo, &path)) return FALSE;
    pdev->iPathKind = path_kind::Stroke;
    pdev->fRectOutline = 0;
    pdev->flMode &= ~mode_bit::TextPathOpen;
    PrepareDrawing(pdev);

    if (CurvesReachBeyondRange(pdev, path)) {
        return EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
    }
    if (!SetLineAttributes(pdev, plineattrs, pxo)) return FALSE;
    SetPenGray(pdev, PenColour(pbo, mix), mix);
    bool byRuns = false;
    const BOOL drawn = ForEachClipPass(pdev, pco, [&](const RECTL&) -> BOOL {
        if (!EmitPath(pdev, path, 0)) {
            byRuns = flavour::kNt351;
            return FALSE;
        }
        if ((pdev->flMode & mode_bit::TextPathOpen) != 0) {
            RaiseThinTextPen(pdev);
            WriteStroke(pdev);
        }
        return TRUE;
    });
    pdev->flMode &= ~mode_bit::TextPathOpen;
    // NT 3.51 strokes what the printer refuses as the engine's clipped runs, once for the
    // whole clip, which the runs carry themselves.
    if (byRuns) return StrokeRefusedPath(pdev, ppo, pso, pco);
    return drawn;
}

// A fill: the brush and the path once per clip pass; what the printer cannot take goes
// to the engine's own fill, whose result is the call's.
BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
    PrinterPdev* pdev = DrawingPdev(pso);
    if (pdev == nullptr) return FALSE;
    if (mix == kMixNoOperation) return TRUE;
    PathRecords path(pdev);
    const bool readable = ReadWellFormedPath(ppo, &path);
    pdev->iPathKind = path_kind::Fill;
    pdev->fRectOutline = 0;
    pdev->flMode &= ~mode_bit::TextPathOpen;
    PrepareDrawing(pdev);

    if (!readable || !CheckClipPathSize(pco) || CurvesReachBeyondRange(pdev, path)) {
        return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
    }
    const RECTL bounds = PixelBounds(ppo);
    bool toEngine = false;
    const BOOL drawn = ForEachClipPass(pdev, pco, [&](const RECTL&) -> BOOL {
        if (!FillRectWithBrush(pdev, pso, pbo, pptlBrushOrg, mix, bounds, FALSE)) return FALSE;
        if (!EmitPath(pdev, path, flOptions)) {
            toEngine = true;
            return FALSE;
        }
        if ((pdev->flMode & mode_bit::TextPathOpen) != 0) WriteFill(pdev, flOptions);
        return TRUE;
    });
    pdev->flMode &= ~mode_bit::TextPathOpen;
    // The engine draws the whole figure (through DrvPaint) once the clip loop is left,
    // so that its rectangles are not cut to this call's last pass.
    if (toEngine) return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
    return drawn;
}

namespace {

// A fill with an outline as two figures: what DrvFillPath draws (the engine's own fill
// where the printer cannot take the path), then what DrvStrokePath draws over it.
BOOL FillThenStroke(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                    LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
    if (!DrvFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
    return DrvStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

// DrvStrokeAndFillPath's steps; a failure leaves its own last error, or none.
BOOL StrokeAndFillSteps(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                        LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                        FLONG flOptions) {
    PrinterPdev* pdev = ValidateSurfacePdev(pso);
    if (pdev == nullptr) return FALSE;
    if (!OutputSucceeded(pdev)) return FALSE;
    if (mixFill == kMixNoOperation) return TRUE;
    PathRecords path(pdev);
    if (!ReadWellFormedPath(ppo, &path)) return FALSE;
    pdev->iPathKind = path_kind::StrokeAndFill;
    pdev->fRectOutline = 1;
    pdev->flMode &= ~mode_bit::TextPathOpen;
    PrepareDrawing(pdev);

    // What one figure cannot take (a clip path over the printer's limit, a subpath on one
    // device point, a curve beyond the commands' range) the fill and the stroke each can.
    // NT 3.51 does not measure the clip path here.
    const bool clipFits = flavour::kNt351 || CheckClipPathSize(pco);
    if (!clipFits || CurvesReachBeyondRange(pdev, path)) {
        return FillThenStroke(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
    }
    if (!SetLineAttributes(pdev, plineattrs, pxo)) return FALSE;
    SetPenGray(pdev, PenColour(pboStroke, mixFill), mixFill);
    const RECTL bounds = PixelBounds(ppo);
    bool separately = false;
    const BOOL drawn = ForEachClipPass(pdev, pco, [&](const RECTL&) -> BOOL {
        if (!FillRectWithBrush(pdev, pso, pboFill, pptlBrushOrg, mixFill, bounds, FALSE)) return FALSE;
        if (!EmitPath(pdev, path, flOptions)) {
            separately = true;
            return FALSE;
        }
        if ((pdev->flMode & mode_bit::TextPathOpen) != 0) WriteFillAndStroke(pdev, flOptions);
        return TRUE;
    });
    pdev->flMode &= ~mode_bit::TextPathOpen;
    if (separately) {
        return FillThenStroke(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
    }
    return drawn;
}

}  // namespace

// A fill with an outline, as one figure where the printer takes it. Every failure
// reports a last error: the failing service's own, else 87 (a broken record or path,
// line attributes that cannot be drawn).
BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
    const DWORD before = CoreLastError();
    SetCoreLastError(ERROR_SUCCESS);
    const BOOL drawn =
        StrokeAndFillSteps(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
    if (drawn) {
        SetCoreLastError(before);
    } else if (CoreLastError() == ERROR_SUCCESS) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
    }
    return drawn;
}

namespace {

// The mode bits of a fill in progress that a nested paint must not take for its own.
constexpr uint32_t kOuterFillBits =
    mode_bit::PatternFill | mode_bit::TextRectFill | mode_bit::ClipSaveRect | mode_bit::ClipFigurePending;

// The rectangles of DrvPaint's clip, each painted.
bool PaintClip(PrinterPdev* pdev, SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
    if (pco == nullptr) return PaintRect(pdev, pso, pbo, pptlBrushOrg, mix, pdev->rclPage);
    if (pco->iDComplexity == DC_TRIVIAL) return PaintRect(pdev, pso, pbo, pptlBrushOrg, mix, pco->rclBounds);
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
    for (BOOL more = TRUE; more;) {
        ENUMRECTS one{};
        more = CLIPOBJ_bEnum(pco, sizeof(one), reinterpret_cast<ULONG*>(&one));
        if (one.c == 0) break;
        if (!PaintRect(pdev, pso, pbo, pptlBrushOrg, mix, one.arcl[0])) return false;
    }
    return true;
}

}  // namespace

// Rectangles painted with a brush: each is its own clip, so the printer's clip is the
// whole page.
BOOL DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
    PrinterPdev* pdev = DrawingPdev(pso);
    if (pdev == nullptr) return FALSE;
    if (mix == kMixNoOperation) return TRUE;
    pdev->flMode &= ~mode_bit::TextPathOpen;
    PrepareDrawing(pdev);

    if (!SetClipRect(pdev, pdev->rclPage)) return TRUE;
    // The engine also paints for this library's own calls that it draws itself (a blt or
    // a fill handed back): the paint takes its mix as a mix and its rectangles whole,
    // whatever fill the outer call was making.
    const uint32_t outer = pdev->flMode & kOuterFillBits;
    pdev->flMode &= ~kOuterFillBits;
    const bool painted = PaintClip(pdev, pso, pco, pbo, pptlBrushOrg, mix);
    pdev->flMode |= outer;
    return painted ? TRUE : FALSE;
}
