// Filled and stroked paths. cairo rasterises the figure without antialiasing into
// one-bit tiles (a pixel is inside when its centre is, right and bottom edges
// excluded, as the engine's own rule for a fill); the covered pixels, cut to the clip,
// are then drawn with the brush under the mix on an engine bitmap, or handed to the
// driver as rectangles on a device surface.
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/engine/draw_internal.h"
#include "platform/engine/winddi.h"

namespace {

using namespace standin::engine::draw;

// Guards against paths that would never end.
constexpr size_t kMaxRecords = size_t{1} << 20;
constexpr size_t kMaxPoints = size_t{1} << 22;
// Style arrays longer than this are not believed.
constexpr ULONG kMaxStyleEntries = 4096;
// Tiles keep cairo's surfaces inside its size limit and a tile's mask at 8 MB.
constexpr LONG kTileWidth = 16384;
constexpr int64_t kTilePixels = int64_t{1} << 26;
// cairo's coordinates are 24.8 fixed point; points further than this from a tile are
// pulled in to it.
constexpr double kFarAway = 4.0e6;
// Miter limits beyond this make no visible difference but unbounded reach.
constexpr double kMaxMiter = 1000.0;
// cairo's coordinate unit (24.8 fixed point).
constexpr double kEdgeBias = 1.0 / 256;
// Cosmetic corners are mitred up to this ratio, so that right angles are filled.
constexpr double kCosmeticMiter = 2.0;

enum class OpKind { Move, Line, Curve, Close };

struct PathOp {
    OpKind kind;
    POINTFIX p[3];
};

// The path's operations and the bounds of every point, in FIX.
struct Figure {
    std::vector<PathOp> ops;
    bool empty = true;
    int64_t minX = 0;
    int64_t minY = 0;
    int64_t maxX = 0;
    int64_t maxY = 0;
    void Include(const POINTFIX& p) {
        if (empty) {
            minX = maxX = p.x;
            minY = maxY = p.y;
            empty = false;
            return;
        }
        minX = std::min<int64_t>(minX, p.x);
        maxX = std::max<int64_t>(maxX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        maxY = std::max<int64_t>(maxY, p.y);
    }
};

struct JoinEntry {
    ULONG join;
    cairo_line_join_t cairo;
};
constexpr JoinEntry kJoins[] = {
    {JOIN_ROUND, CAIRO_LINE_JOIN_ROUND}, {JOIN_BEVEL, CAIRO_LINE_JOIN_BEVEL}, {JOIN_MITER, CAIRO_LINE_JOIN_MITER}};

struct CapEntry {
    ULONG cap;
    cairo_line_cap_t cairo;
};
constexpr CapEntry kCaps[] = {
    {ENDCAP_ROUND, CAIRO_LINE_CAP_ROUND}, {ENDCAP_SQUARE, CAIRO_LINE_CAP_SQUARE}, {ENDCAP_BUTT, CAIRO_LINE_CAP_BUTT}};

// How a figure is rasterised: filled with a rule, or stroked with a pen.
struct Pen {
    bool stroke = false;
    bool winding = false;
    double width = 1.0;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    double miter = kCosmeticMiter;
    std::vector<double> dashes;
    double dashOffset = 0.0;
    cairo_matrix_t matrix{1, 0, 0, 1, 0, 0};
    double scale = 1.0;  // an upper bound of the matrix's stretch
};

// Fails a service with a last error.
bool Fail(ULONG error) {
    EngSetLastError(error);
    return false;
}

// Reads every record of the path; false (87) for a malformed one.
bool ReadFigure(PATHOBJ* ppo, Figure* figure) {
    if (ppo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    PATHOBJ_vEnumStart(ppo);
    bool open = false;
    size_t records = 0;
    size_t points = 0;
    BOOL more = TRUE;
    while (more) {
        PATHDATA record{};
        more = PATHOBJ_bEnum(ppo, &record);
        if (++records > kMaxRecords) return Fail(ERROR_INVALID_PARAMETER);
        if (record.count > 0) {
            points += record.count;
            if (record.pptfx == nullptr || points > kMaxPoints) return Fail(ERROR_INVALID_PARAMETER);
            const POINTFIX* at = record.pptfx;
            ULONG count = record.count;
            for (ULONG i = 0; i < count; ++i) figure->Include(at[i]);
            // A record that does not begin a subpath continues the open one; with none
            // open its first point starts one.
            if ((record.flags & PD_BEGINSUBPATH) != 0 || !open) {
                figure->ops.push_back(PathOp{OpKind::Move, {at[0], {}, {}}});
                ++at;
                --count;
                open = true;
            }
            if ((record.flags & PD_BEZIERS) != 0) {
                if (count % 3 != 0) return Fail(ERROR_INVALID_PARAMETER);
                for (ULONG i = 0; i < count; i += 3) figure->ops.push_back(PathOp{OpKind::Curve, {at[i], at[i + 1], at[i + 2]}});
            } else {
                for (ULONG i = 0; i < count; ++i) figure->ops.push_back(PathOp{OpKind::Line, {at[i], {}, {}}});
            }
        }
        if ((record.flags & PD_ENDSUBPATH) != 0 && open) {
            if ((record.flags & PD_CLOSEFIGURE) != 0) figure->ops.push_back(PathOp{OpKind::Close, {}});
            open = false;
        }
    }
    PATHOBJ_vEnumStart(ppo);
    return true;
}

// The pen of the line attributes under the transform; false (87) for attributes that
// cannot describe a line.
bool ReadPen(XFORMOBJ* pxo, LINEATTRS* pla, Pen* pen) {
    if (pla == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    pen->stroke = true;
    const bool geometric = (pla->fl & LA_GEOMETRIC) != 0;
    std::vector<double> style;
    if ((pla->fl & LA_STYLED) != 0 && pla->cstyle > 0) {
        if (pla->pstyle == nullptr || pla->cstyle > kMaxStyleEntries) return Fail(ERROR_INVALID_PARAMETER);
        for (ULONG i = 0; i < pla->cstyle; ++i) {
            const double length = geometric ? static_cast<double>(pla->pstyle[i].e) : static_cast<double>(pla->pstyle[i].l);
            if (!std::isfinite(length) || length < 0) return Fail(ERROR_INVALID_PARAMETER);
            style.push_back(length);
        }
    } else if (!geometric && (pla->fl & LA_ALTERNATE) != 0) {
        style = {1.0, 1.0};
    }
    if (geometric) {
        const double width = pla->elWidth.e;
        const double miter = pla->eMiterLimit;
        if (!std::isfinite(width) || width < 0 || !std::isfinite(miter)) return Fail(ERROR_INVALID_PARAMETER);
        const JoinEntry* join = std::find_if(std::begin(kJoins), std::end(kJoins),
                                             [pla](const JoinEntry& e) { return e.join == pla->iJoin; });
        const CapEntry* cap = std::find_if(std::begin(kCaps), std::end(kCaps),
                                           [pla](const CapEntry& e) { return e.cap == pla->iEndCap; });
        if (join == std::end(kJoins) || cap == std::end(kCaps)) return Fail(ERROR_INVALID_PARAMETER);
        pen->width = width;
        pen->join = join->cairo;
        pen->cap = cap->cairo;
        pen->miter = std::clamp(miter, 1.0, kMaxMiter);
        if (pxo != nullptr) {
            XFORML xform;
            if (XFORMOBJ_iGetXform(pxo, &xform) == DDI_ERROR) return Fail(ERROR_INVALID_PARAMETER);
            const double det = double{xform.eM11} * xform.eM22 - double{xform.eM12} * xform.eM21;
            if (!std::isfinite(det) || std::fabs(det) < 1e-12) return Fail(ERROR_INVALID_PARAMETER);
            // XFORML maps (x, y) to (x eM11 + y eM21, x eM12 + y eM22); only the pen's
            // shape is transformed, the path is already in device space.
            cairo_matrix_init(&pen->matrix, xform.eM11, xform.eM12, xform.eM21, xform.eM22, 0, 0);
            pen->scale = std::max(std::fabs(xform.eM11) + std::fabs(xform.eM21),
                                  std::fabs(xform.eM12) + std::fabs(xform.eM22));
        }
        if (!std::isfinite(pen->scale) || pen->width * pen->scale > 1.0e6) return Fail(ERROR_INVALID_PARAMETER);
    }
    double total = 0;
    for (double length : style) total += length;
    if (total <= 0) return true;
    // An odd style repeats with on and off exchanged, as cairo does; rotating by one
    // entry makes a style that starts with a gap start with cairo's dash.
    if (style.size() % 2 != 0) {
        const size_t n = style.size();
        for (size_t i = 0; i < n; ++i) style.push_back(style[i]);
        total *= 2;
    }
    double offset = 0;
    if ((pla->fl & LA_STARTGAP) != 0) {
        std::rotate(style.begin(), style.begin() + 1, style.end());
        offset = total - style.back();
    }
    if (geometric && std::isfinite(pla->elStyleState.e)) offset += pla->elStyleState.e;
    pen->dashes = style;
    pen->dashOffset = std::fmod(offset, total);
    return true;
}

// The pixels the figure may reach, for the pen, as a rectangle.
RECTL FigureBounds(const Figure& figure, const Pen& pen) {
    if (figure.empty) return RECTL{};
    const double reach = pen.stroke ? std::min(0.5 * pen.width * pen.scale * std::max(pen.miter, 1.5), kFarAway) : 0.0;
    const int64_t pad = static_cast<int64_t>(std::ceil(reach)) + 2;
    auto clamp = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // FIX to pixels: an arithmetic shift rounds down; right and bottom are exclusive.
    return RECTL{clamp((figure.minX >> 4) - pad), clamp((figure.minY >> 4) - pad), clamp((figure.maxX >> 4) + 1 + pad),
                 clamp((figure.maxY >> 4) + 1 + pad)};
}

// Adds the figure to the context, moved so that the tile's top-left pixel is (0, 0).
void AddFigure(cairo_t* cr, const Figure& figure, LONG tileLeft, LONG tileTop) {
    // A point's FIX position is a pixel centre; cairo's pixel centres lie at + 0.5. The
    // figure moves up and left by cairo's smallest unit, so that a pixel centre lying
    // exactly on an edge counts as inside for top and left edges only, as the engine's
    // fill rule has it (cairo alone also takes sloped right edges).
    auto x = [tileLeft](const POINTFIX& p) {
        return std::clamp(p.x / 16.0 + 0.5 - kEdgeBias - tileLeft, -kFarAway, kFarAway);
    };
    auto y = [tileTop](const POINTFIX& p) {
        return std::clamp(p.y / 16.0 + 0.5 - kEdgeBias - tileTop, -kFarAway, kFarAway);
    };
    for (const PathOp& op : figure.ops) {
        switch (op.kind) {
            case OpKind::Move:
                cairo_move_to(cr, x(op.p[0]), y(op.p[0]));
                break;
            case OpKind::Line:
                cairo_line_to(cr, x(op.p[0]), y(op.p[0]));
                break;
            case OpKind::Curve:
                cairo_curve_to(cr, x(op.p[0]), y(op.p[0]), x(op.p[1]), y(op.p[1]), x(op.p[2]), y(op.p[2]));
                break;
            case OpKind::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

// Whether pixel x of an A1 row is set; cairo packs pixels into native 32-bit words.
bool A1Pixel(const unsigned char* row, LONG x) {
    uint32_t word;
    std::memcpy(&word, row + (x >> 5) * 4, 4);
    const int bit = x & 31;
    if constexpr (std::endian::native == std::endian::little) return ((word >> bit) & 1u) != 0;
    return ((word >> (31 - bit)) & 1u) != 0;
}

// Rasterises one tile and appends its rows' runs.
bool RasteriseTile(const Figure& figure, const Pen& pen, const RECTL& tile, Rects* rows) {
    const int width = tile.right - tile.left;
    const int height = tile.bottom - tile.top;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    AddFigure(cr, figure, tile.left, tile.top);
    if (pen.stroke) {
        cairo_set_matrix(cr, &pen.matrix);
        cairo_set_line_width(cr, pen.width);
        cairo_set_line_join(cr, pen.join);
        cairo_set_line_cap(cr, pen.cap);
        cairo_set_miter_limit(cr, pen.miter);
        if (!pen.dashes.empty()) cairo_set_dash(cr, pen.dashes.data(), static_cast<int>(pen.dashes.size()), pen.dashOffset);
        cairo_stroke(cr);
    } else {
        cairo_set_fill_rule(cr, pen.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
    }
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!drawn) {
        cairo_surface_destroy(surface);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
        LONG x = 0;
        while (x < width) {
            // Whole empty words are skipped at once.
            if ((x & 31) == 0 && x + 32 <= width) {
                uint32_t word;
                std::memcpy(&word, row + (x >> 5) * 4, 4);
                if (word == 0) {
                    x += 32;
                    continue;
                }
            }
            if (!A1Pixel(row, x)) {
                ++x;
                continue;
            }
            const LONG start = x;
            while (x < width && A1Pixel(row, x)) ++x;
            rows->push_back(RECTL{tile.left + start, tile.top + y, tile.left + x, tile.top + y + 1});
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

// The pixels the figure covers inside the limit, tile by tile.
bool Rasterise(const Figure& figure, const Pen& pen, const RECTL& limit, Rects* coverage) {
    coverage->clear();
    const RECTL area = Intersect(limit, FigureBounds(figure, pen));
    if (IsEmpty(area)) return true;
    const LONG tileWidth = static_cast<LONG>(std::min<int64_t>(int64_t{area.right} - area.left, kTileWidth));
    const LONG tileHeight = static_cast<LONG>(std::max<int64_t>(1, kTilePixels / tileWidth));
    Rects rows;
    for (int64_t left = area.left; left < area.right; left += tileWidth) {
        for (int64_t top = area.top; top < area.bottom; top += tileHeight) {
            const RECTL tile{static_cast<LONG>(left), static_cast<LONG>(top),
                             static_cast<LONG>(std::min<int64_t>(left + tileWidth, area.right)),
                             static_cast<LONG>(std::min<int64_t>(top + tileHeight, area.bottom))};
            if (!RasteriseTile(figure, pen, tile, &rows)) return false;
        }
    }
    *coverage = Normalise(rows);
    return true;
}

// What a path call draws on: an engine bitmap, or a device surface through the driver.
struct Canvas {
    SURFOBJ* pso = nullptr;
    bool device = false;
    Bitmap bitmap;
    RECTL bounds{};
};

bool OpenCanvas(SURFOBJ* pso, Canvas* canvas) {
    canvas->pso = pso;
    canvas->device = IsDeviceSurface(pso);
    if (!canvas->device && !BitmapOf(pso, &canvas->bitmap)) return Fail(ERROR_INVALID_PARAMETER);
    canvas->bounds = canvas->device ? SurfaceRect(pso) : RECTL{0, 0, canvas->bitmap.width, canvas->bitmap.height};
    return true;
}

// A foreground mix of 1 to 16; its low byte is the one a figure is drawn with.
bool ValidMix(MIX mix) { return (mix & 0xFF) >= R2_BLACK && (mix & 0xFF) <= R2_WHITE; }

// Draws the covered pixels that the clip allows with the brush under the mix.
bool DrawFigure(const Canvas& canvas, const Figure& figure, const Pen& pen, CLIPOBJ* pco, BRUSHOBJ* pbo,
                POINTL* pptlBrushOrg, MIX mix) {
    const ULONG mix2 = mix & 0xFF;
    if (mix2 == R2_NOP) return true;
    const BYTE rop = RopOfMix(mix2);
    Pattern pattern;
    if (RopUsesPattern(rop)) {
        if (pbo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        if (!canvas.device && !PatternOf(pbo, pptlBrushOrg, &pattern, canvas.pso)) return false;
    }
    Rects allowed;
    if (!ClipRegion(pco, canvas.bounds, &allowed)) return false;
    if (allowed.empty()) return true;
    RECTL limit = allowed.front();
    for (const RECTL& r : allowed) {
        limit = RECTL{std::min(limit.left, r.left), std::min(limit.top, r.top), std::max(limit.right, r.right),
                      std::max(limit.bottom, r.bottom)};
    }
    Rects coverage;
    if (!Rasterise(figure, pen, limit, &coverage)) return false;
    const Rects area = IntersectRegions(coverage, allowed);
    if (canvas.device) return PaintOnDevice(canvas.pso, area, pbo, pptlBrushOrg, mix);
    BltInputs inputs;
    inputs.pattern = &pattern;
    DrawRop4(canvas.bitmap, area, inputs, ROP4{rop} | (ROP4{rop} << 8));
    return true;
}

}  // namespace

// Fills the path (alternate or winding rule) with the brush under the mix.
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
    Canvas canvas;
    Figure figure;
    if (!ValidMix(mix)) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!OpenCanvas(pso, &canvas) || !ReadFigure(ppo, &figure)) return FALSE;
    Pen pen;
    pen.winding = (flOptions & FP_WINDINGMODE) != 0;
    return DrawFigure(canvas, figure, pen, pco, pbo, pptlBrushOrg, mix) ? TRUE : FALSE;
}

// Strokes the path with the line attributes under the transform.
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
    Canvas canvas;
    Figure figure;
    Pen pen;
    if (!ValidMix(mix)) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!OpenCanvas(pso, &canvas) || !ReadPen(pxo, plineattrs, &pen) || !ReadFigure(ppo, &figure)) return FALSE;
    return DrawFigure(canvas, figure, pen, pco, pbo, pptlBrushOrg, mix) ? TRUE : FALSE;
}

// Fills the path with one brush, then strokes it with the other, both under the mix.
BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
    Canvas canvas;
    Figure figure;
    Pen stroke;
    if (!ValidMix(mixFill)) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!OpenCanvas(pso, &canvas) || !ReadPen(pxo, plineattrs, &stroke) || !ReadFigure(ppo, &figure)) return FALSE;
    Pen fill;
    fill.winding = (flOptions & FP_WINDINGMODE) != 0;
    if (!DrawFigure(canvas, figure, fill, pco, pboFill, pptlBrushOrg, mixFill)) return FALSE;
    return DrawFigure(canvas, figure, stroke, pco, pboStroke, pptlBrushOrg, mixFill) ? TRUE : FALSE;
}
