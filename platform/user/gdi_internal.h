// The GDI objects and device contexts of the user-interface stand-in.
#pragma once

#include <memory>
#include <vector>

#include "platform/user/internal.h"

namespace standin::user {


struct FontFace;  // FreeType face of a font (text.cpp)

enum class GdiType { Pen, Brush, Font, Bitmap, Region, Dc, Icon };

struct GdiObject {
    uint32_t magic = 0x47444921;
    GdiType type;
    bool stock = false;
    // Pens and brushes.
    int style = 0;
    int width = 1;
    COLORREF color = 0;
    int hatch = -1;
    GdiObject* pattern = nullptr;
    // Fonts.
    LOGFONTW logFont{};
    std::shared_ptr<FontFace> face;
    // Bitmaps and icons (icons keep their transparency in the top byte: 0 transparent).
    Surface bits;
    int bitsPerPixel = 32;
    HMODULE module = nullptr;  // a picture loaded from a resource: its module and id
    int resourceId = 0;
    // Regions: a union of rectangles.
    std::vector<RECT> rects;
    explicit GdiObject(GdiType t) : type(t) {}
};

struct DcState {
    GdiObject* pen = nullptr;
    GdiObject* brush = nullptr;
    GdiObject* font = nullptr;
    GdiObject* bitmap = nullptr;
    COLORREF text = 0;
    COLORREF background = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int stretchMode = BLACKONWHITE;
    int rop2 = R2_COPYPEN;
    POINT position{0, 0};
    POINT viewport{0, 0};
    bool clipped = false;
    std::vector<RECT> clip;  // in device coordinates of the DC, when clipped
};

struct DeviceContext : GdiObject {
    Window* window = nullptr;  // a window's DC; null for a memory DC
    DcState state;
    std::vector<DcState> saved;
    DeviceContext() : GdiObject(GdiType::Dc) {}
};

GdiObject* Gdi(HGDIOBJ handle);
DeviceContext* Dc(HDC dc);
GdiObject* NewObject(GdiType type);
// Makes an object shared (never deleted, not counted as live).
void MarkShared(GdiObject* o);

// The pixels a DC draws into, the offset of its origin in them and the bound of its
// window (or bitmap) in the same pixels.
struct Target {
    Surface* surface = nullptr;
    POINT origin{0, 0};
    RECT bound{0, 0, 0, 0};
};
Target TargetOf(DeviceContext* dc);
// Plots one pixel at logical (x, y) through the DC's clipping and its mix.
void PlotLogical(DeviceContext* dc, const Target& t, int x, int y, COLORREF color, int rop2);
uint32_t ToPixel(COLORREF c);
COLORREF FromPixel(uint32_t p);

// Logs a bitmap or icon loaded from a resource drawn into dest at the logical rect.
void RecordDrawnImage(DeviceContext* dest, const GdiObject* picture, const RECT& logical);

// Text (text.cpp).
std::shared_ptr<FontFace> FaceFor(const LOGFONTW& font);
void DrawGlyphs(DeviceContext* dc, int x, int y, const std::u16string& text);
SIZE TextExtent(DeviceContext* dc, const std::u16string& text);
void FontMetrics(DeviceContext* dc, TEXTMETRICW* metrics);

}  // namespace standin::user
