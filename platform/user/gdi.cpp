// GDI: objects, device contexts over the pixels of top-level windows and bitmaps,
// clipping, mixes, lines, rectangles, shapes (filled through cairo without
// antialiasing), blits with raster operations, painting of window trees.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/user/gdi_internal.h"

namespace standin::user {
namespace {

// Holds the address of each live object, stock ones included. Gdi looks a handle up here before it
// reads through it, so each object has to be inserted when made and erased before it is freed.
std::set<GdiObject*>& Objects() {
    static std::set<GdiObject*> objects;
    return objects;
}

long g_created = 0;  // objects made for callers and not yet deleted

GdiObject* Stock(int index) {
    // Objects are made on first request and kept, so the same index gives the same handle each
    // time. The highest index served is DEFAULT_GUI_FONT, 17, hence 18 slots.
    static GdiObject* table[18] = {};
    if (index < 0 || index >= 18) return nullptr;
    if (table[index] != nullptr) return table[index];
    GdiObject* o = nullptr;
    switch (index) {
    case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: case NULL_BRUSH: {
        static const COLORREF colors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0};
        o = new GdiObject(GdiType::Brush);
        // The table is indexed directly by the constant, which works because WHITE_BRUSH to
        // NULL_BRUSH are 0 to 5 in this order.
        o->color = colors[index];
        o->style = index == NULL_BRUSH ? static_cast<int>(BS_NULL) : static_cast<int>(BS_SOLID);
        break;
    }
    case WHITE_PEN: case BLACK_PEN: case NULL_PEN:
        o = new GdiObject(GdiType::Pen);
        o->color = index == WHITE_PEN ? 0xFFFFFF : 0;
        o->style = index == NULL_PEN ? PS_NULL : PS_SOLID;
        break;
    case SYSTEM_FONT: case DEFAULT_GUI_FONT: {
        o = new GdiObject(GdiType::Font);
        // A negative height asks for the character height without internal leading, here 12
        // pixels.
        o->logFont.lfHeight = -12;
        o->logFont.lfWeight = FW_NORMAL;
        o->logFont.lfCharSet = SHIFTJIS_CHARSET;
        const std::u16string face = u"ＭＳ Ｐゴシック";
        face.copy(o->logFont.lfFaceName, face.size());
        break;
    }
    default: return nullptr;
    }
    // The flag makes DeleteObject refuse the object. It is inserted directly and not through
    // Track, so it does not count as a caller's object in g_created.
    o->stock = true;
    Objects().insert(o);
    table[index] = o;
    return o;
}

// Registers and counts in one step. DeleteObject and DeleteDC undo both, which is what keeps
// LiveGdiCount balanced.
GdiObject* Track(GdiObject* o) {
    Objects().insert(o);
    ++g_created;
    return o;
}

// Whether a device point lies inside the DC's bound and clip.
bool Visible(DeviceContext* dc, const Target& t, int x, int y) {
    // Right and bottom edges are exclusive. The bound lies within the surface, so a point that
    // passes this test is also a valid pixel index.
    if (x < t.bound.left || x >= t.bound.right || y < t.bound.top || y >= t.bound.bottom) return false;
    if (!dc->state.clipped) return true;
    // Clip rectangles are stored without the target's origin, which is added here. With an origin
    // of (100, 50), a clip of 0 to 10 across covers device columns 100 to 109.
    for (const RECT& r : dc->state.clip)
        if (x >= r.left + t.origin.x && x < r.right + t.origin.x && y >= r.top + t.origin.y && y < r.bottom + t.origin.y)
            return true;
    // Being clipped with an empty list hides every point, unlike not being clipped at all.
    return false;
}

uint32_t Mix(uint32_t pen, uint32_t dest, int rop2) {
    // Pixels use 24 bits, and inverting sets the top byte too, so the mask clears it again.
    // R2_NOTCOPYPEN of 0x0000FF gives 0xFFFF00.
    const uint32_t mask = 0xFFFFFF;
    switch (rop2) {
    case R2_BLACK: return 0;
    case R2_NOTMERGEPEN: return ~(pen | dest) & mask;
    case R2_MASKNOTPEN: return (~pen & dest) & mask;
    case R2_NOTCOPYPEN: return ~pen & mask;
    case R2_MASKPENNOT: return (pen & ~dest) & mask;
    case R2_NOT: return ~dest & mask;
    case R2_XORPEN: return (pen ^ dest) & mask;
    case R2_NOTMASKPEN: return ~(pen & dest) & mask;
    case R2_MASKPEN: return pen & dest;
    case R2_NOTXORPEN: return ~(pen ^ dest) & mask;
    case R2_NOP: return dest;
    case R2_MERGENOTPEN: return (~pen | dest) & mask;
    case R2_MERGEPENNOT: return (pen | ~dest) & mask;
    case R2_MERGEPEN: return pen | dest;
    case R2_WHITE: return mask;
    // R2_COPYPEN and unknown modes both simply write the pen.
    default: return pen;
    }
}

// The pattern colour of a brush at a device point (hatches over the background).
bool BrushColor(DeviceContext* dc, GdiObject* brush, int x, int y, COLORREF* color) {
    // False means that the pixel is to be left alone, and in that case color is not written.
    if (brush == nullptr || brush->style == static_cast<int>(BS_NULL)) return false;
    if (brush->style == static_cast<int>(BS_HATCHED)) {
        // The second remainder keeps the index from 0 to 7 for negative coordinates too: -1 gives
        // (-1 + 8) % 8 = 7, so the hatch continues evenly across zero.
        const int i = ((x % 8) + 8) % 8, j = ((y % 8) + 8) % 8;
        bool on = false;
        switch (brush->hatch) {
        case HS_HORIZONTAL: on = j == 4; break;
        case HS_VERTICAL: on = i == 4; break;
        case HS_FDIAGONAL: on = i == j; break;
        case HS_BDIAGONAL: on = i == 7 - j; break;
        case HS_CROSS: on = i == 4 || j == 4; break;
        default: on = i == j || i == 7 - j; break;
        }
        if (on) { *color = brush->color; return true; }
        // With a transparent background the gaps between hatch lines keep what is beneath them.
        if (dc->state.bkMode == TRANSPARENT) return false;
        *color = dc->state.background;
        return true;
    }
    // A pattern brush without usable pixels falls through to its plain colour, which also avoids a
    // remainder by zero below.
    if (brush->style == static_cast<int>(BS_PATTERN) && brush->pattern != nullptr && brush->pattern->bits.width > 0) {
        const Surface& p = brush->pattern->bits;
        // The tile is anchored at the surface's corner and not at the shape being filled, so
        // neighbouring fills join without a seam. Negative coordinates wrap as they do for
        // hatches.
        const uint32_t px = p.pixels[static_cast<size_t>(((y % p.height) + p.height) % p.height) * p.width +
                                     static_cast<size_t>(((x % p.width) + p.width) % p.width)];
        *color = FromPixel(px);
        return true;
    }
    *color = brush->color;
    return true;
}

void FillLogicalRect(DeviceContext* dc, RECT r, GdiObject* brush, int rop2) {
    Target t = TargetOf(dc);
    if (t.surface == nullptr || brush == nullptr) return;
    // Reversed corners are put in order, so the rectangle is filled whichever way it was given.
    // Equal edges fill nothing.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            COLORREF c;
            // The brush is looked up by device point, while PlotLogical takes the logical point
            // and adds the origin itself. Passing it dx and dy would apply the origin twice.
            const int dx = x + t.origin.x, dy = y + t.origin.y;
            if (BrushColor(dc, brush, dx, dy, &c)) PlotLogical(dc, t, x, y, c, rop2);
        }
}

// A line of the pen from a to b, without its last point, as GDI draws lines.
void PenLine(DeviceContext* dc, POINT a, POINT b) {
    GdiObject* pen = dc->state.pen;
    if (pen == nullptr || pen->style == PS_NULL) return;
    Target t = TargetOf(dc);
    if (t.surface == nullptr) return;
    const int width = std::max(pen->width, 1);
    int x = a.x, y = a.y;
    // Bresenham's line with dy kept negative, so one error term serves all directions. From (0,0)
    // to (4,2) err starts at 2 and the points drawn are (0,0), (1,1), (2,1) and (3,2).
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    int step = 0;
    // The loop ends on reaching b before drawing it, so a line whose ends are equal draws nothing.
    while (x != b.x || y != b.y) {
        bool draw = true;
        // Dots alternate drawn and skipped steps; dashes draw six steps and skip three. Other
        // styles come out solid. Steps are counted along the line, and each PenLine call starts
        // the pattern anew.
        if (pen->style == PS_DOT) draw = (step % 2) == 0;
        else if (pen->style == PS_DASH) draw = (step % 9) < 6;
        // A wide pen stamps a square at each step, starting width / 2 before the point: width 3
        // covers offsets -1 to 1, and width 2 covers -1 and 0.
        if (draw)
            for (int i = 0; i < width; ++i)
                for (int j = 0; j < width; ++j) PlotLogical(dc, t, x + i - width / 2, y + j - width / 2, pen->color, dc->state.rop2);
        ++step;
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

// Fills and outlines a shape that cairo traces, without antialiasing: the cairo mask
// decides which pixels the brush and then the pen cover.
void Shape(DeviceContext* dc, RECT bounds, const std::function<void(cairo_t*)>& path) {
    // The mask has a margin of one pixel on each side for the outline, so a shape 10 pixels wide
    // gets a mask of 12.
    const int w = bounds.right - bounds.left + 2, h = bounds.bottom - bounds.top + 2;
    // Shapes with no area even after the margin, and shapes above 8192 pixels in either direction,
    // draw nothing.
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return;
    Target t = TargetOf(dc);
    if (t.surface == nullptr) return;
    auto maskOf = [&](bool fill) {
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* cr = cairo_create(mask);
        // Without antialiasing a mask pixel is either empty or full, so the threshold of 128 in
        // apply separates them cleanly.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        // Puts the logical left and top at mask position 1, inside the margin; apply reverses this
        // with bounds.left - 1 + i.
        cairo_translate(cr, -bounds.left + 1, -bounds.top + 1);
        path(cr);
        if (fill) {
            cairo_fill(cr);
        } else {
            // The pen is read without a null check here, which relies on the outline being
            // requested only after the pen has been tested at the end of Shape.
            cairo_set_line_width(cr, std::max(dc->state.pen->width, 1));
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        // Cairo requires a flush before the image's bytes are read directly.
        cairo_surface_flush(mask);
        return mask;
    };
    auto apply = [&](cairo_surface_t* mask, bool fill) {
        const unsigned char* data = cairo_image_surface_get_data(mask);
        const int stride = cairo_image_surface_get_stride(mask);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                if (data[j * stride + i] < 128) continue;
                const int x = bounds.left - 1 + i, y = bounds.top - 1 + j;
                // This is the outline's colour. For a fill, BrushColor overwrites it or the pixel
                // is skipped.
                COLORREF c = dc->state.pen != nullptr ? dc->state.pen->color : 0;
                if (fill && !BrushColor(dc, dc->state.brush, x + t.origin.x, y + t.origin.y, &c)) continue;
                PlotLogical(dc, t, x, y, c, dc->state.rop2);
            }
        // maskOf passes ownership of the surface to apply, which frees it here.
        cairo_surface_destroy(mask);
    };
    // The fill goes first, so the outline lies over its edge. A null brush or a null pen leaves
    // out just its own part.
    if (dc->state.brush != nullptr && dc->state.brush->style != static_cast<int>(BS_NULL)) apply(maskOf(true), true);
    if (dc->state.pen != nullptr && dc->state.pen->style != PS_NULL) apply(maskOf(false), false);
}

uint32_t Rop3(uint32_t p, uint32_t s, uint32_t d, DWORD rop) {
    // Bits 16 to 23 of the operation code are a truth table: bit k is the result for pattern k &
    // 4, source k & 2 and destination k & 1. SRCCOPY has 0xCC, bits 2, 3, 6 and 7, which are just
    // the cases with the source set, so the result is the source.
    const unsigned index = (rop >> 16) & 0xFF;
    uint32_t out = 0;
    for (unsigned k = 0; k < 8; ++k) {
        if (!(index & (1u << k))) continue;
        const uint32_t mp = (k & 4) ? p : ~p, ms = (k & 2) ? s : ~s, md = (k & 1) ? d : ~d;
        out |= mp & ms & md;
    }
    return out & 0xFFFFFF;
}

bool UsesSource(DWORD rop) {
    // Compares the table's half for a set source, moved down by two, with its half for a clear
    // source; if they are equal, the source has no effect. PATCOPY, 0xF0, gives 0x30 and 0x30, so
    // false; SRCCOPY, 0xCC, gives 0x33 and 0, so true.
    const unsigned i = (rop >> 16) & 0xFF;
    return ((i >> 2) & 0x33) != (i & 0x33);
}

// Indexed by the COLOR_ constants, so the order is fixed. Values are COLORREFs with red in the low
// byte: the last one, 0xE1FFFF, is red 255, green 255, blue 225.
COLORREF kSysColors[] = {
    0xC0C0C0, 0x808000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF,
    0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080, 0x000000, 0xC0C0C0,
    0xFFFFFF, 0x000000, 0xDFDFDF, 0x000000, 0xE1FFFF,
};

}  // namespace

// Surfaces keep red in the high byte and COLORREF keeps it in the low one, so red and blue change
// places: 0x0000FF becomes 0xFF0000. FromPixel is the reverse.
uint32_t ToPixel(COLORREF c) { return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
COLORREF FromPixel(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

GdiObject* Gdi(HGDIOBJ handle) {
    auto* o = static_cast<GdiObject*>(handle);
    // The order matters: the set is searched by address alone, and the object's memory is read
    // only once the address is known to belong to a live object.
    if (o == nullptr || Objects().count(o) == 0 || o->magic != 0x47444921) return nullptr;
    return o;
}

DeviceContext* Dc(HDC dc) {
    GdiObject* o = Gdi(dc);
    // The type must be checked before the downcast, because only objects of type Dc are
    // DeviceContexts.
    return o != nullptr && o->type == GdiType::Dc ? static_cast<DeviceContext*>(o) : nullptr;
}

GdiObject* NewObject(GdiType type) { return Track(new GdiObject(type)); }

void MarkShared(GdiObject* o) {
    // An object that is already shared is left alone, so the count drops once however often this
    // is called. Afterwards DeleteObject refuses the object.
    if (o->stock) return;
    o->stock = true;
    --g_created;
}

std::unique_ptr<Surface> NewSurface(int width, int height) {
    auto s = std::make_unique<Surface>();
    // A window of zero or negative size still gets one pixel, so the surface is never empty.
    s->width = std::max(width, 1);
    s->height = std::max(height, 1);
    s->pixels.assign(static_cast<size_t>(s->width) * s->height, ToPixel(GetSysColor(COLOR_BTNFACE)));
    return s;
}

void ResizeSurface(Window* top) {
    // The old pixels are discarded and not copied, so the window is marked invalid to have its
    // content painted again.
    top->surface = NewSurface(top->rect.right - top->rect.left, top->rect.bottom - top->rect.top);
    top->invalid = true;
}

Target TargetOf(DeviceContext* dc) {
    Target t;
    if (dc->window != nullptr) {
        Window* top = TopLevel(dc->window);
        // A result with a null surface means there is nowhere to draw, and callers must test for
        // it before they touch pixels.
        if (top == nullptr || top->surface == nullptr) return t;
        t.surface = top->surface.get();
        const POINT o = OriginInTop(dc->window);
        // The viewport moves the drawing but not the bound below, so shifted output is still cut
        // at the window's own edges.
        t.origin = POINT{o.x + dc->state.viewport.x, o.y + dc->state.viewport.y};
        // A child draws only within itself and within each of its parents.
        RECT bound{o.x, o.y, o.x + dc->window->rect.right - dc->window->rect.left,
                   o.y + dc->window->rect.bottom - dc->window->rect.top};
        for (Window* up = dc->window->parent; up != nullptr; up = up->parent) {
            const POINT uo = OriginInTop(up);
            RECT ub{uo.x, uo.y, uo.x + up->rect.right - up->rect.left, uo.y + up->rect.bottom - up->rect.top};
            IntersectRect(&bound, &bound, &ub);
        }
        // Cutting to the surface as well is what makes the bound enough as an index check, even
        // when a child reaches past its top-level window.
        RECT all{0, 0, t.surface->width, t.surface->height};
        IntersectRect(&t.bound, &bound, &all);
        return t;
    }
    // A DC without a window draws into its selected bitmap; until one is selected the surface
    // stays null.
    if (dc->state.bitmap != nullptr && dc->state.bitmap->bits.width > 0) {
        t.surface = &dc->state.bitmap->bits;
        t.origin = dc->state.viewport;
        t.bound = RECT{0, 0, t.surface->width, t.surface->height};
    }
    return t;
}

void PlotLogical(DeviceContext* dc, const Target& t, int x, int y, COLORREF color, int rop2) {
    const int dx = x + t.origin.x, dy = y + t.origin.y;
    // Points outside the bound or clip are dropped silently, so callers can pass whole shapes
    // without cutting them first.
    if (!Visible(dc, t, dx, dy)) return;
    uint32_t& p = t.surface->pixels[static_cast<size_t>(dy) * t.surface->width + dx];
    p = Mix(ToPixel(color), p & 0xFFFFFF, rop2);
}

HFONT DefaultFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

long LiveGdiCount() { return g_created; }

// Each call makes a new DC with default pen, brush and font, so settings do not carry over between
// calls. The DC counts as a live object until DeleteDC frees it, directly or through ReleaseDC or
// EndPaint.
HDC DcForWindow(Window* w, bool /*client*/) {
    auto* dc = new DeviceContext;
    dc->window = w;
    dc->state.pen = Stock(BLACK_PEN);
    dc->state.brush = Stock(WHITE_BRUSH);
    dc->state.font = Stock(SYSTEM_FONT);
    Track(dc);
    // The cast goes through GdiObject because the handle must be the same address that Track
    // stored and that Gdi casts back to a GdiObject.
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(dc));
}

// Paints a window and then its visible children, each through WM_ERASEBKGND and WM_PAINT.
void PaintTree(Window* w) {
    // A hidden window ends the walk, so its children are not painted either.
    if (w == nullptr || !(w->style & WS_VISIBLE)) return;
    const HWND handle = H(w);
    if (w->invalid) SendMessageW(handle, WM_PAINT, 0, 0);
    // The paint handler may have destroyed the window, so w must not be touched until the handle
    // is found to be live.
    if (!Live(handle)) return;
    // Cleared here as well, for handlers that never call BeginPaint.
    w->invalid = false;
    // The walk uses a copy of the list because a handler may add or destroy children; each one is
    // then checked before use. Children are marked invalid since they share the top-level surface,
    // and the parent's painting may have covered them.
    for (Window* c : std::vector<Window*>(w->children))
        if (Live(H(c))) {
            c->invalid = true;
            PaintTree(c);
        }
}

Picture PictureOf(Window* w) {
    Picture picture;
    Window* top = TopLevel(w);
    if (top == nullptr || top->surface == nullptr) return picture;
    const bool wasVisible = (top->style & WS_VISIBLE) != 0;
    top->style |= WS_VISIBLE;  // a picture of a hidden window still paints it
    // The whole tree is painted from the top, because a child's pixels exist only in the top-level
    // window's surface.
    top->invalid = true;
    PaintTree(top);
    // Hidden state is put back only if painting did not destroy the window.
    if (!wasVisible && Live(H(top))) top->style &= ~WS_VISIBLE;
    const POINT o = OriginInTop(w);
    const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    picture.width = width;
    picture.height = height;
    // Parts of the window that lie outside the surface keep this black.
    picture.pixels.assign(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = x + o.x, sy = y + o.y;
            if (sx < 0 || sy < 0 || sx >= top->surface->width || sy >= top->surface->height) continue;
            picture.pixels[static_cast<size_t>(y) * width + x] =
                top->surface->pixels[static_cast<size_t>(sy) * top->surface->width + sx] & 0xFFFFFF;
        }
    return picture;
}

HBRUSH ControlColor(Window* control, UINT message, HDC dc) {
    HBRUSH brush = nullptr;
    // The colours are set before the parent is asked, so its handler can replace them.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const bool window_ = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    SetBkColor(dc, GetSysColor(window_ ? COLOR_WINDOW : COLOR_BTNFACE));
    if (control->parent != nullptr)
        brush = reinterpret_cast<HBRUSH>(SendMessageW(H(control->parent), message, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(H(control))));
    // A parent that returns 0 or something that is not a live GDI object gets the default brush:
    // the window colour for edits and list boxes, otherwise the button face.
    if (Gdi(brush) == nullptr) brush = GetSysColorBrush(window_ ? COLOR_WINDOW : COLOR_BTNFACE);
    return brush;
}

}  // namespace standin::user

using namespace standin::user;

QEL_USER_API DWORD GetSysColor(int index) {
    // An index outside the table reads as black, while GetSysColorBrush returns null for it.
    if (index < 0 || index >= static_cast<int>(std::size(kSysColors))) return 0;
    return kSysColors[index];
}

QEL_USER_API HBRUSH GetSysColorBrush(int index) {
    // Stock objects live as long as the process, held by a table that is never destroyed.
    static GdiObject* brushes[std::size(kSysColors)] = {};
    if (index < 0 || index >= static_cast<int>(std::size(kSysColors))) return nullptr;
    // All brushes are made together on the first valid request, and the first slot tells whether
    // that has happened. They skip Track, so they do not show up in the live count.
    if (brushes[0] == nullptr) {
        for (size_t i = 0; i < std::size(kSysColors); ++i) {
            auto* b = new GdiObject(GdiType::Brush);
            b->color = kSysColors[i];
            b->stock = true;
            Objects().insert(b);
            brushes[i] = b;
        }
    }
    return reinterpret_cast<HBRUSH>(brushes[static_cast<size_t>(index)]);
}

QEL_USER_API HGDIOBJ GetStockObject(int object) { return Stock(object); }

QEL_USER_API HPEN CreatePen(int style, int width, COLORREF color) {
    // Tests can make creation fail. The check comes before NewObject, so a forced failure leaves
    // no object and no change in the count; the other creating functions do the same.
    if (standin::ShouldFail(standin::Service::CreateGdiObject)) return nullptr;
    GdiObject* o = NewObject(GdiType::Pen);
    o->style = style;
    o->width = width;
    // Only the 24 colour bits are kept, so flag bits in the top byte do not reach the pixels.
    o->color = color & 0xFFFFFF;
    return reinterpret_cast<HPEN>(o);
}

QEL_USER_API HBRUSH CreateSolidBrush(COLORREF color) {
    if (standin::ShouldFail(standin::Service::CreateGdiObject)) return nullptr;
    GdiObject* o = NewObject(GdiType::Brush);
    o->style = static_cast<int>(BS_SOLID);
    o->color = color & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(o);
}

QEL_USER_API HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (standin::ShouldFail(standin::Service::CreateGdiObject)) return nullptr;
    GdiObject* o = NewObject(GdiType::Brush);
    o->style = static_cast<int>(BS_HATCHED);
    o->hatch = hatch;
    o->color = color & 0xFFFFFF;
    return reinterpret_cast<HBRUSH>(o);
}

QEL_USER_API HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    GdiObject* b = Gdi(bitmap);
    if (b == nullptr || b->type != GdiType::Bitmap) return nullptr;
    GdiObject* o = NewObject(GdiType::Brush);
    o->style = static_cast<int>(BS_PATTERN);
    // The brush points to the bitmap and does not copy it, so the bitmap has to outlive any
    // drawing with the brush, and later changes to its pixels show in the pattern.
    o->pattern = b;
    return reinterpret_cast<HBRUSH>(o);
}

QEL_USER_API HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (font == nullptr) return nullptr;
    if (standin::ShouldFail(standin::Service::CreateGdiObject)) return nullptr;
    GdiObject* o = NewObject(GdiType::Font);
    o->logFont = *font;
    // Ends the face name even when the caller filled all 32 units.
    o->logFont.lfFaceName[31] = 0;
    return reinterpret_cast<HFONT>(o);
}

QEL_USER_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                               DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                               DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW lf{height, width, escapement, orientation, weight, static_cast<BYTE>(italic), static_cast<BYTE>(underline),
                static_cast<BYTE>(strikeOut), static_cast<BYTE>(charSet), static_cast<BYTE>(outPrecision),
                static_cast<BYTE>(clipPrecision), static_cast<BYTE>(quality), static_cast<BYTE>(pitchAndFamily), {}};
    // Copies at most 31 units; the rest of the array is zero from the initializer, so the name is
    // always terminated.
    for (int i = 0; face != nullptr && i < 31 && face[i] != 0; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

QEL_USER_API HBITMAP CreateBitmap(int width, int height, UINT /*planes*/, UINT bitsPerPixel, const void* bits) {
    // The limit of 16384 in each direction bounds the allocation, and it refuses empty bitmaps, so
    // a created bitmap has at least one pixel.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    if (standin::ShouldFail(standin::Service::CreateGdiObject)) return nullptr;
    GdiObject* o = NewObject(GdiType::Bitmap);
    o->bits.width = width;
    o->bits.height = height;
    o->bitsPerPixel = static_cast<int>(bitsPerPixel);
    // The pixels start black and are stored as 32 bits whatever the depth. Depths other than 1 and
    // 32 keep the black, even when bits are given.
    o->bits.pixels.assign(static_cast<size_t>(width) * height, 0);
    if (bits != nullptr && bitsPerPixel == 1) {
        // Rows of 16-bit multiples, the high bit first; 1 is white.
        const auto* row = static_cast<const BYTE*>(bits);
        // Bytes per row: a width of 17 needs two 16-bit words, so 4 bytes. Pixel 9 of a row is in
        // byte 1 under mask 0x40.
        const int stride = ((width + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                o->bits.pixels[static_cast<size_t>(y) * width + x] =
                    (row[y * stride + x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
    } else if (bits != nullptr && bitsPerPixel == 32) {
        // The caller must supply width * height * 4 bytes, with no padding between rows.
        std::memcpy(o->bits.pixels.data(), bits, o->bits.pixels.size() * 4);
    }
    return reinterpret_cast<HBITMAP>(o);
}

QEL_USER_API HBITMAP CreateCompatibleBitmap(HDC /*dc*/, int width, int height) { return CreateBitmap(width, height, 1, 32, nullptr); }

QEL_USER_API HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    DeviceContext* dc = Dc(handle);
    GdiObject* o = Gdi(object);
    if (dc == nullptr || o == nullptr) return nullptr;
    GdiObject** slot = nullptr;
    switch (o->type) {
    case GdiType::Pen: slot = &dc->state.pen; break;
    case GdiType::Brush: slot = &dc->state.brush; break;
    case GdiType::Font: slot = &dc->state.font; break;
    case GdiType::Bitmap:
        // A window's DC draws into the window's surface, so a bitmap can be selected only into a
        // memory DC.
        if (dc->window != nullptr) return nullptr;
        slot = &dc->state.bitmap;
        break;
    case GdiType::Region: {
        // A region is copied into the clip and not kept as a selected object, so the result is a
        // region code and not an earlier handle to restore.
        SelectClipRgn(handle, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SIMPLEREGION));
    }
    default: return nullptr;
    }
    // The caller gets the previous object so that it can select it again later. The DC does not
    // own what is selected.
    GdiObject* old = *slot;
    *slot = o;
    return old;
}

QEL_USER_API BOOL DeleteObject(HGDIOBJ object) {
    GdiObject* o = Gdi(object);
    // Shared objects stay alive, and DCs are left to DeleteDC, because they must be deleted as
    // DeviceContext.
    if (o == nullptr || o->stock || o->type == GdiType::Dc) return FALSE;
    // Erased before the memory is freed, so that Gdi rejects the handle from here on.
    Objects().erase(o);
    --g_created;
    delete o;
    return TRUE;
}

QEL_USER_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
    GdiObject* o = Gdi(object);
    if (o == nullptr) return 0;
    switch (o->type) {
    case GdiType::Bitmap: {
        // Describes the stored form and not the one asked for: a bitmap made with 1 bit per pixel
        // also reports 32 and four bytes per pixel. The pixel pointer stays null.
        BITMAP b{0, o->bits.width, o->bits.height, o->bits.width * 4, 1, 32, nullptr};
        // As for the other types, a null buffer asks for the size needed, and a buffer that is too
        // small returns 0 with nothing written.
        if (buffer == nullptr) return sizeof b;
        if (size < static_cast<int>(sizeof b)) return 0;
        std::memcpy(buffer, &b, sizeof b);
        return sizeof b;
    }
    case GdiType::Font:
        if (buffer == nullptr) return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
        std::memcpy(buffer, &o->logFont, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    case GdiType::Brush: {
        // A negative hatch is reported as 0.
        LOGBRUSH b{static_cast<UINT>(o->style), o->color, static_cast<ULONG_PTR>(o->hatch < 0 ? 0 : o->hatch)};
        if (buffer == nullptr) return sizeof b;
        if (size < static_cast<int>(sizeof b)) return 0;
        std::memcpy(buffer, &b, sizeof b);
        return sizeof b;
    }
    case GdiType::Pen: {
        LOGPEN p{static_cast<UINT>(o->style), {o->width, 0}, o->color};
        if (buffer == nullptr) return sizeof p;
        if (size < static_cast<int>(sizeof p)) return 0;
        std::memcpy(buffer, &p, sizeof p);
        return sizeof p;
    }
    default: return 0;
    }
}

// No window is set, so TargetOf finds nothing to draw on until a bitmap is selected.
QEL_USER_API HDC CreateCompatibleDC(HDC /*dc*/) {
    if (standin::ShouldFail(standin::Service::CreateGdiObject)) return nullptr;
    auto* dc = new DeviceContext;
    dc->state.pen = Stock(BLACK_PEN);
    dc->state.brush = Stock(WHITE_BRUSH);
    dc->state.font = Stock(SYSTEM_FONT);
    Track(dc);
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(dc));
}

QEL_USER_API BOOL DeleteDC(HDC handle) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return FALSE;
    Objects().erase(dc);
    --g_created;
    delete dc;
    return TRUE;
}

QEL_USER_API HDC GetDC(HWND window) {
    Window* w = Live(window);
    if (w == nullptr) return nullptr;
    return DcForWindow(w, true);
}

// The window is not needed, because the DC itself is what GetDC allocated. It is freed, so the
// handle is invalid afterwards.
QEL_USER_API int ReleaseDC(HWND /*window*/, HDC dc) { return DeleteDC(dc); }

QEL_USER_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    Window* w = Live(window);
    if (w == nullptr || paint == nullptr) return nullptr;
    HDC dc = DcForWindow(w, true);
    *paint = PAINTSTRUCT{dc, TRUE, ClientRectOf(w), FALSE, FALSE, {}};
    // The background is erased before the handle is returned, so the caller draws over it. The
    // erase flag is FALSE because the message has already been sent.
    SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    w->invalid = false;
    return dc;
}

QEL_USER_API BOOL EndPaint(HWND /*window*/, const PAINTSTRUCT* paint) {
    if (paint == nullptr) return FALSE;
    // Frees the DC made by BeginPaint, so each BeginPaint needs its EndPaint or the live count
    // keeps growing.
    return DeleteDC(paint->hdc);
}

QEL_USER_API int SaveDC(HDC handle) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return 0;
    // The entire state is copied, including the clip, viewport and pen position. The number
    // returned counts from 1 and can be passed to RestoreDC.
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

QEL_USER_API BOOL RestoreDC(HDC handle, int saved) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || dc->saved.empty()) return FALSE;
    const int count = static_cast<int>(dc->saved.size());
    // Positive numbers name a level and negative ones count back from the newest. With three
    // saved, 1 gives index 0 and -1 gives index 2; 0 gives -1 and is refused.
    const int index = saved < 0 ? count + saved : saved - 1;
    if (index < 0 || index >= count) return FALSE;
    dc->state = dc->saved[static_cast<size_t>(index)];
    // Drops the restored level together with those saved after it, so a level can be restored
    // once.
    dc->saved.resize(static_cast<size_t>(index));
    return TRUE;
}

// Describes one fixed display of 1024 by 768 at 96 dots per inch, whatever the DC, so layouts do
// not depend on the machine.
QEL_USER_API int GetDeviceCaps(HDC /*dc*/, int index) {
    switch (index) {
    case HORZRES: return 1024;
    case VERTRES: return 768;
    case BITSPIXEL: return 32;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
    }
}

// Defines a setter that returns the previous value and a matching getter. Both give 0 for a handle
// that is not a DC, which for colours cannot be told from black.
#define DC_FIELD(getter, setter, type, field)                          \
    QEL_USER_API type setter(HDC handle, type value) {                 \
        DeviceContext* dc = Dc(handle);                                \
        if (dc == nullptr) return 0;                                   \
        const type old = dc->state.field;                              \
        dc->state.field = value;                                       \
        return old;                                                    \
    }                                                                  \
    QEL_USER_API type getter(HDC handle) {                             \
        DeviceContext* dc = Dc(handle);                                \
        return dc == nullptr ? 0 : dc->state.field;                    \
    }
DC_FIELD(GetTextColor, SetTextColor, COLORREF, text)
DC_FIELD(GetBkColor, SetBkColor, COLORREF, background)
DC_FIELD(GetBkMode, SetBkMode, int, bkMode)
DC_FIELD(GetROP2, SetROP2, int, rop2)
#undef DC_FIELD

QEL_USER_API int SetStretchBltMode(HDC handle, int mode) {
    DeviceContext* dc = Dc(handle);
    // A mode outside the range from BLACKONWHITE to HALFTONE fails with 0 and leaves the current
    // one. StretchBlt does not consult the stored mode.
    if (dc == nullptr || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int old = dc->state.stretchMode;
    dc->state.stretchMode = mode;
    return old;
}

QEL_USER_API int GetStretchBltMode(HDC handle) {
    DeviceContext* dc = Dc(handle);
    return dc == nullptr ? 0 : dc->state.stretchMode;
}

QEL_USER_API UINT SetTextAlign(HDC handle, UINT align) {
    DeviceContext* dc = Dc(handle);
    // The error needs its own value, since 0 is the valid default alignment of left and top.
    if (dc == nullptr) return GDI_ERROR;
    const UINT old = dc->state.textAlign;
    dc->state.textAlign = align;
    return old;
}

QEL_USER_API UINT GetTextAlign(HDC handle) {
    DeviceContext* dc = Dc(handle);
    return dc == nullptr ? GDI_ERROR : dc->state.textAlign;
}

QEL_USER_API BOOL SetViewportOrgEx(HDC handle, int x, int y, POINT* old) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return FALSE;
    // Handed out before the change, so that the caller can restore it.
    if (old != nullptr) *old = dc->state.viewport;
    dc->state.viewport = POINT{x, y};
    return TRUE;
}

QEL_USER_API BOOL GetViewportOrgEx(HDC handle, POINT* origin) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || origin == nullptr) return FALSE;
    *origin = dc->state.viewport;
    return TRUE;
}

// ---- regions and clipping ------------------------------------------------------

QEL_USER_API HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    if (standin::ShouldFail(standin::Service::CreateGdiObject)) return nullptr;
    GdiObject* o = NewObject(GdiType::Region);
    // Reversed corners are put in order. A region without area is still a valid object, with an
    // empty rectangle list.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left < right && top < bottom) o->rects.push_back(RECT{left, top, right, bottom});
    return reinterpret_cast<HRGN>(o);
}

QEL_USER_API HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect == nullptr ? nullptr : CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

namespace {

bool InRects(const std::vector<RECT>& rects, int x, int y) {
    for (const RECT& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// Rebuilds a region from a membership test over the bounds of its inputs, row by row.
std::vector<RECT> Rasterize(RECT bounds, const std::function<bool(int, int)>& inside) {
    // Walks each row and collects runs of points that pass the test, calling it for each point of
    // the bounds. Cutting the middle out of a 3 by 3 square gives four rectangles: the top row,
    // one to each side of the hole, and the bottom row.
    std::vector<RECT> out;
    for (int y = bounds.top; y < bounds.bottom; ++y) {
        int x = bounds.left;
        while (x < bounds.right) {
            while (x < bounds.right && !inside(x, y)) ++x;
            const int start = x;
            while (x < bounds.right && inside(x, y)) ++x;
            if (x > start) {
                // Merge with the same run of the row above when it matches.
                bool merged = false;
                for (RECT& r : out)
                    if (r.bottom == y && r.left == start && r.right == x) { r.bottom = y + 1; merged = true; break; }
                if (!merged) out.push_back(RECT{start, y, x, y + 1});
            }
        }
    }
    return out;
}

RECT BoundsOf(const std::vector<RECT>& rects) {
    RECT b{0, 0, 0, 0};
    // UnionRect ignores empty rectangles, so the zero start does not pull the origin into the
    // result.
    for (const RECT& r : rects) UnionRect(&b, &b, &r);
    return b;
}

}  // namespace

QEL_USER_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    GdiObject* d = Gdi(dest);
    GdiObject* ra = Gdi(a);
    GdiObject* rb = Gdi(b);
    // RGN_COPY uses just the first source, so the second may be null for that mode alone.
    if (d == nullptr || ra == nullptr || (mode != RGN_COPY && rb == nullptr)) return ERROR;
    if (mode == RGN_COPY) {
        d->rects = ra->rects;
    } else {
        // Working on copies lets the destination be one of the sources.
        const std::vector<RECT> A = ra->rects, B = rb->rects;
        RECT bounds = BoundsOf(A);
        const RECT bb = BoundsOf(B);
        UnionRect(&bounds, &bounds, &bb);
        d->rects = Rasterize(bounds, [&](int x, int y) {
            const bool inA = InRects(A, x, y), inB = InRects(B, x, y);
            switch (mode) {
            case RGN_AND: return inA && inB;
            case RGN_OR: return inA || inB;
            case RGN_XOR: return inA != inB;
            // RGN_DIFF and any unknown mode keep the points of the first region that are not in
            // the second.
            default: return inA && !inB;
            }
        });
    }
    // The result is classed by its number of rectangles, so an L shape counts as complex.
    return d->rects.empty() ? NULLREGION : d->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

QEL_USER_API BOOL PtInRegion(HRGN region, int x, int y) {
    GdiObject* r = Gdi(region);
    return r != nullptr && InRects(r->rects, x, y);
}

QEL_USER_API int GetRgnBox(HRGN region, RECT* box) {
    GdiObject* r = Gdi(region);
    if (r == nullptr || box == nullptr) return ERROR;
    *box = BoundsOf(r->rects);
    return r->rects.empty() ? NULLREGION : r->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

QEL_USER_API int SelectClipRgn(HDC handle, HRGN region) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return ERROR;
    GdiObject* r = Gdi(region);
    // A null handle removes the clip, and so does a handle that is not a live object.
    if (r == nullptr) {
        dc->state.clipped = false;
        dc->state.clip.clear();
        return SIMPLEREGION;
    }
    // The region is in device units: stored relative to the origin without the viewport.
    dc->state.clipped = true;
    dc->state.clip.clear();
    for (RECT rect : r->rects) {
        // With a viewport of (10, 0), a region from 10 to 20 is stored as 0 to 10, and Visible
        // adds the viewport back through the target's origin. The rectangles are copied, so the
        // region can be deleted afterwards.
        OffsetRect(&rect, -dc->state.viewport.x, -dc->state.viewport.y);
        dc->state.clip.push_back(rect);
    }
    return dc->state.clip.empty() ? NULLREGION : SIMPLEREGION;
}

QEL_USER_API int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return ERROR;
    const RECT wanted{left, top, right, bottom};
    if (!dc->state.clipped) {
        // Without a clip the rectangle simply becomes the clip. It need not be cut to the window,
        // because Visible checks the bound as well.
        dc->state.clipped = true;
        dc->state.clip = {wanted};
    } else {
        std::vector<RECT> out;
        for (const RECT& r : dc->state.clip) {
            RECT both;
            // Parts that do not overlap are dropped. If none remain, the list is empty while
            // clipped stays set, so nothing is drawn.
            if (IntersectRect(&both, &r, &wanted)) out.push_back(both);
        }
        dc->state.clip = out;
    }
    return dc->state.clip.empty() ? NULLREGION : SIMPLEREGION;
}

QEL_USER_API int ExcludeClipRect(HDC handle, int left, int top, int right, int bottom) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return ERROR;
    Target t = TargetOf(dc);
    // Excluding needs something to cut from, so without a clip it starts with the whole drawable
    // area, moved from device to logical coordinates by subtracting the origin.
    std::vector<RECT> current = dc->state.clipped ? dc->state.clip
                                                  : std::vector<RECT>{RECT{t.bound.left - t.origin.x, t.bound.top - t.origin.y,
                                                                           t.bound.right - t.origin.x, t.bound.bottom - t.origin.y}};
    const RECT cut{left, top, right, bottom};
    dc->state.clip = Rasterize(BoundsOf(current), [&](int x, int y) {
        return InRects(current, x, y) && !(x >= cut.left && x < cut.right && y >= cut.top && y < cut.bottom);
    });
    // Set last, because the starting area above depends on whether a clip was already there.
    dc->state.clipped = true;
    return dc->state.clip.empty() ? NULLREGION : COMPLEXREGION;
}

QEL_USER_API int GetClipBox(HDC handle, RECT* box) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || box == nullptr) return ERROR;
    Target t = TargetOf(dc);
    // The box is returned in logical coordinates. The clip is already stored that way, so the two
    // can be intersected directly.
    RECT bound{t.bound.left - t.origin.x, t.bound.top - t.origin.y, t.bound.right - t.origin.x, t.bound.bottom - t.origin.y};
    if (dc->state.clipped) {
        RECT c = BoundsOf(dc->state.clip);
        IntersectRect(&bound, &bound, &c);
    }
    *box = bound;
    return IsRectEmpty(box) ? NULLREGION : SIMPLEREGION;
}

// ---- drawing -------------------------------------------------------------------

QEL_USER_API BOOL MoveToEx(HDC handle, int x, int y, POINT* old) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return FALSE;
    if (old != nullptr) *old = dc->state.position;
    dc->state.position = POINT{x, y};
    return TRUE;
}

QEL_USER_API BOOL LineTo(HDC handle, int x, int y) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return FALSE;
    // The end point is not drawn, but it becomes the new position. A following LineTo draws it as
    // its first point, so joints are drawn once, which matters for inverting modes.
    PenLine(dc, dc->state.position, POINT{x, y});
    dc->state.position = POINT{x, y};
    return TRUE;
}

QEL_USER_API BOOL Polyline(HDC handle, const POINT* points, int count) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || points == nullptr || count < 2) return FALSE;
    // The DC's current position is neither used nor moved here.
    for (int i = 1; i < count; ++i) PenLine(dc, points[i - 1], points[i]);
    return TRUE;
}

QEL_USER_API BOOL Polygon(HDC handle, const POINT* points, int count) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || points == nullptr || count < 2) return FALSE;
    // Right and bottom are exclusive, hence the 1 added to each point; a single point still has a
    // box of one pixel.
    RECT bounds{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
    for (int i = 0; i < count; ++i) {
        bounds.left = std::min(bounds.left, points[i].x);
        bounds.top = std::min(bounds.top, points[i].y);
        bounds.right = std::max(bounds.right, points[i].x + 1);
        bounds.bottom = std::max(bounds.bottom, points[i].y + 1);
    }
    Shape(dc, bounds, [&](cairo_t* cr) {
        // The added half puts the path on pixel centres, so that a line one pixel wide covers one
        // row or column and does not straddle two.
        cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
        for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        cairo_close_path(cr);
    });
    return TRUE;
}

QEL_USER_API BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const bool pen = dc->state.pen != nullptr && dc->state.pen->style != PS_NULL;
    // The interior, then the pen's frame on the rectangle's inner edge.
    RECT inside{left + (pen ? 1 : 0), top + (pen ? 1 : 0), right - (pen ? 1 : 0), bottom - (pen ? 1 : 0)};
    // Without a pen the area is one pixel smaller at the right and bottom. For 0,0,10,10 the fill
    // covers 0 to 8, while with a pen the interior is 1 to 8 and the frame lies on 0 and 9.
    if (!pen) { inside.right -= 1; inside.bottom -= 1; }
    FillLogicalRect(dc, inside, dc->state.brush, dc->state.rop2);
    if (pen) {
        // Each side leaves out its last point, and the next side begins there, so with a pen one
        // pixel wide each corner is drawn once.
        PenLine(dc, POINT{left, top}, POINT{right - 1, top});
        PenLine(dc, POINT{right - 1, top}, POINT{right - 1, bottom - 1});
        PenLine(dc, POINT{right - 1, bottom - 1}, POINT{left, bottom - 1});
        PenLine(dc, POINT{left, bottom - 1}, POINT{left, top});
    }
    return TRUE;
}

QEL_USER_API BOOL Ellipse(HDC handle, int left, int top, int right, int bottom) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return FALSE;
    const RECT bounds{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    Shape(dc, bounds, [&](cairo_t* cr) {
        // Centre and radii run between the centres of the outermost pixels. For 0 to 10 the centre
        // is 5.0 and the radius 4.5, so the curve goes from 0.5 to 9.5.
        const double cx = (bounds.left + bounds.right - 1) / 2.0 + 0.5, cy = (bounds.top + bounds.bottom - 1) / 2.0 + 0.5;
        // The radius is at least 0.5, because cairo cannot work with a scale of zero.
        const double rx = std::max((bounds.right - bounds.left - 1) / 2.0, 0.5), ry = std::max((bounds.bottom - bounds.top - 1) / 2.0, 0.5);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The scale is undone before Shape strokes the path. The path keeps its form, but the line
        // width would otherwise be stretched with the ellipse.
        cairo_restore(cr);
    });
    return TRUE;
}

QEL_USER_API COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return CLR_INVALID;
    Target t = TargetOf(dc);
    // Visibility is tested here because PlotLogical drops hidden points without telling, and the
    // caller is to get CLR_INVALID for them.
    if (t.surface == nullptr || !Visible(dc, t, x + t.origin.x, y + t.origin.y)) return CLR_INVALID;
    // The colour is written as it is, whatever mix mode the DC has.
    PlotLogical(dc, t, x, y, color, R2_COPYPEN);
    return color & 0xFFFFFF;
}

QEL_USER_API COLORREF GetPixel(HDC handle, int x, int y) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return CLR_INVALID;
    Target t = TargetOf(dc);
    const int dx = x + t.origin.x, dy = y + t.origin.y;
    if (t.surface == nullptr || !Visible(dc, t, dx, dy)) return CLR_INVALID;
    return FromPixel(t.surface->pixels[static_cast<size_t>(dy) * t.surface->width + dx]);
}

QEL_USER_API BOOL PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop) {
    // With no source DC, an operation that needs one fails in StretchBlt.
    return BitBlt(handle, x, y, width, height, nullptr, 0, 0, rop);
}

QEL_USER_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sourceWidth,
                             int sourceHeight, DWORD rop) {
    DeviceContext* d = Dc(dest);
    DeviceContext* s = Dc(source);
    if (d == nullptr || (UsesSource(rop) && s == nullptr) || width == 0 || height == 0) return FALSE;
    // The picture is logged before the target is examined, so the entry is made even if every
    // pixel turns out to be clipped. Negative sizes are put in order: x 10 with width -4 is logged
    // as 6 to 10.
    if (s != nullptr && UsesSource(rop) && s->window == nullptr && s->state.bitmap != nullptr)
        RecordDrawnImage(d, s->state.bitmap, RECT{std::min(x, x + width), std::min(y, y + height),
                                                  std::max(x, x + width), std::max(y, y + height)});
    Target dt = TargetOf(d);
    if (dt.surface == nullptr) return FALSE;
    Target st = s != nullptr ? TargetOf(s) : Target{};
    // A negative size extends to the left or upwards: x 10 with width -4 becomes x 6 with width 4.
    if (width < 0) { x += width; width = -width; }
    if (height < 0) { y += height; height = -height; }
    // Read the source first, so a blit within one surface sees the old pixels.
    std::vector<uint32_t> sourcePixels(static_cast<size_t>(width) * height, 0xFFFFFF);
    if (st.surface != nullptr)
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                // Takes one source pixel for each target pixel, rounding down. Stretching 4 pixels
                // to 8, target column 5 reads source column 5 * 4 / 8 = 2.
                const int px = sx + (sourceWidth == width ? i : i * sourceWidth / width) + st.origin.x;
                const int py = sy + (sourceHeight == height ? j : j * sourceHeight / height) + st.origin.y;
                if (px >= st.bound.left && px < st.bound.right && py >= st.bound.top && py < st.bound.bottom)
                    sourcePixels[static_cast<size_t>(j) * width + i] =
                        st.surface->pixels[static_cast<size_t>(py) * st.surface->width + px] & 0xFFFFFF;
            }
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const int dx = x + i + dt.origin.x, dy = y + j + dt.origin.y;
            if (!Visible(d, dt, dx, dy)) continue;
            COLORREF pattern = 0;
            // If the brush leaves this pixel unpainted, the pattern stays 0 and the operation sees
            // black.
            BrushColor(d, d->state.brush, dx, dy, &pattern);
            uint32_t& p = dt.surface->pixels[static_cast<size_t>(dy) * dt.surface->width + dx];
            p = Rop3(ToPixel(pattern), sourcePixels[static_cast<size_t>(j) * width + i], p & 0xFFFFFF, rop);
        }
    return TRUE;
}

QEL_USER_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    return StretchBlt(dest, x, y, width, height, source, sx, sy, width, height, rop);
}

QEL_USER_API int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = Dc(handle);
    GdiObject* b = Gdi(brush);
    // Window classes may give a system colour as its index plus 1 in place of a handle: 16 means
    // index 15, COLOR_BTNFACE. Real handles are tried first.
    if (b == nullptr && reinterpret_cast<ULONG_PTR>(brush) > 0 && reinterpret_cast<ULONG_PTR>(brush) <= 31)
        b = Gdi(GetSysColorBrush(static_cast<int>(reinterpret_cast<ULONG_PTR>(brush)) - 1));
    if (dc == nullptr || rect == nullptr || b == nullptr) return 0;
    // Always copies, so the DC's mix mode has no influence on fills.
    FillLogicalRect(dc, *rect, b, R2_COPYPEN);
    return 1;
}

QEL_USER_API int FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = Dc(handle);
    GdiObject* b = Gdi(brush);
    if (dc == nullptr || rect == nullptr || b == nullptr || IsRectEmpty(rect)) return 0;
    const RECT r = *rect;
    // Four strips one pixel wide, all inside the rectangle. The corners are painted twice, which
    // does no harm when copying.
    FillLogicalRect(dc, RECT{r.left, r.top, r.right, r.top + 1}, b, R2_COPYPEN);
    FillLogicalRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, b, R2_COPYPEN);
    FillLogicalRect(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, b, R2_COPYPEN);
    FillLogicalRect(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, b, R2_COPYPEN);
    return 1;
}

QEL_USER_API BOOL InvertRect(HDC handle, const RECT* rect) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || rect == nullptr) return FALSE;
    // R2_NOT looks only at the destination, so the brush's colour does not matter; it just has to
    // be one that paints every pixel. Inverting the same rectangle twice restores it.
    FillLogicalRect(dc, *rect, Stock(BLACK_BRUSH), R2_NOT);
    return TRUE;
}

// A dotted frame drawn by inverting every other pixel of its border in a checkerboard,
// so a second call removes it.
QEL_USER_API BOOL DrawFocusRect(HDC handle, const RECT* rect) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || rect == nullptr || IsRectEmpty(rect)) return FALSE;
    Target t = TargetOf(dc);
    if (t.surface == nullptr) return FALSE;
    const RECT r = *rect;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const bool border = y == r.top || y == r.bottom - 1 || x == r.left || x == r.right - 1;
            // The pattern is counted from the rectangle's own corner, so it does not depend on
            // where the rectangle lies. XOR with white inverts all three channels.
            if (border && ((x - r.left) + (y - r.top)) % 2 == 0) PlotLogical(dc, t, x, y, 0xFFFFFF, R2_XORPEN);
        }
    return TRUE;
}

// The 3-D edges of the classic look: each of the outer and inner borders is one
// pixel, light on the top and left of a raised border and dark on its bottom and right.
QEL_USER_API BOOL DrawEdge(HDC handle, RECT* rect, UINT edge, UINT flags) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || rect == nullptr) return FALSE;
    RECT r = *rect;
    struct Border {
        UINT raised, sunken;
        int light, dark;  // colours of a raised border; swapped when sunken
    };
    const Border borders[] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW},
                              {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW}};
    for (int pass = 0; pass < 2; ++pass) {
        const Border& b = borders[pass];
        // A border that was not asked for is skipped before the rectangle shrinks, so an inner
        // border alone lies on the outermost pixels.
        if (!(edge & (b.raised | b.sunken))) continue;
        int topLeft = b.light, bottomRight = b.dark;
        // If both the raised and the sunken bit of a border are set, sunken wins.
        if (edge & b.sunken) {
            // A sunken outer border is shadow over highlight; a sunken inner one dark shadow over light.
            topLeft = pass == 0 ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW;
            bottomRight = pass == 0 ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT;
        }
        GdiObject* tl = Gdi(GetSysColorBrush(topLeft));
        GdiObject* br = Gdi(GetSysColorBrush(bottomRight));
        // Bottom and right are drawn after top and left, so the top right and bottom left corners
        // take the bottom and right colour.
        if (flags & BF_TOP) FillLogicalRect(dc, RECT{r.left, r.top, r.right, r.top + 1}, tl, R2_COPYPEN);
        if (flags & BF_LEFT) FillLogicalRect(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, tl, R2_COPYPEN);
        if (flags & BF_BOTTOM) FillLogicalRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br, R2_COPYPEN);
        if (flags & BF_RIGHT) FillLogicalRect(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, br, R2_COPYPEN);
        // Only the sides that were asked for move inwards, so the inner border lies next to the
        // outer one and still reaches the edge on the other sides.
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    }
    return TRUE;
}

// ---- rectangles ----------------------------------------------------------------

QEL_USER_API BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (rect == nullptr) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}
QEL_USER_API BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }
QEL_USER_API BOOL CopyRect(RECT* dest, const RECT* source) {
    if (dest == nullptr || source == nullptr) return FALSE;
    *dest = *source;
    return TRUE;
}
QEL_USER_API BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (rect == nullptr) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}
QEL_USER_API BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (rect == nullptr) return FALSE;
    // Each side moves by the full amount, so the width grows by 2 * dx: 0 to 10 with dx 2 becomes
    // -2 to 12. Negative amounts shrink, and the result may end up reversed, which counts as
    // empty.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}
// Null and reversed rectangles count as empty, just like those without width or height.
QEL_USER_API BOOL IsRectEmpty(const RECT* rect) { return rect == nullptr || rect->left >= rect->right || rect->top >= rect->bottom; }
QEL_USER_API BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
    if (dest == nullptr || a == nullptr || b == nullptr) return FALSE;
    // Built in a local first, so dest may be one of the inputs, as TargetOf and GetClipBox rely
    // on. Rectangles that merely touch, such as 0 to 5 and 5 to 10, have no common area and give
    // FALSE with a zero rectangle.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dest = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}
QEL_USER_API BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b) {
    if (dest == nullptr || a == nullptr || b == nullptr) return FALSE;
    // An empty rectangle adds nothing, wherever its coordinates lie; BoundsOf depends on this for
    // its starting value. Two empty inputs give a zero rectangle and FALSE.
    if (IsRectEmpty(a)) { *dest = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b; return !IsRectEmpty(dest); }
    if (IsRectEmpty(b)) { *dest = *a; return TRUE; }
    *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return TRUE;
}
QEL_USER_API BOOL PtInRect(const RECT* rect, POINT point) {
    // Left and top belong to the rectangle, right and bottom do not, so adjoining rectangles never
    // share a point.
    return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}
QEL_USER_API BOOL EqualRect(const RECT* a, const RECT* b) {
    // Compares coordinates, not areas: two empty rectangles at different places are unequal, and a
    // null pointer equals nothing, not even another null.
    return a != nullptr && b != nullptr && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
