// Icons and bitmaps: the modules' pictures (see resources/picture.h for their format),
// the system's standard icons, and drawing them; PNG files of window pictures.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/base/winbase.h"
#include "platform/user/gdi_internal.h"

namespace standin::user {
namespace {

// A picture resource in the stand-in's own format into an icon or bitmap object; null
// when it is not one.
GdiObject* DecodePicture(const BYTE* bytes, size_t size, GdiType type) {
    if (bytes == nullptr || size < 8 || std::memcmp(bytes, "QPIC", 4) != 0) return nullptr;
    const int width = bytes[4] | (bytes[5] << 8), height = bytes[6] | (bytes[7] << 8);
    if (width <= 0 || height <= 0 || size < 8 + static_cast<size_t>(width) * height * 4) return nullptr;
    GdiObject* o = NewObject(type);
    o->bits.width = width;
    o->bits.height = height;
    o->bits.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < o->bits.pixels.size(); ++i) {
        const BYTE* p = bytes + 8 + 4 * i;
        uint32_t argb = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        if (type == GdiType::Bitmap) argb &= 0xFFFFFF;
        o->bits.pixels[i] = argb;
    }
    return o;
}

uint32_t Le32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A packed device-independent bitmap (header, colour table, rows) into a bitmap, or with
// `icon` an icon image (the same with a doubled height: the colour rows, then a one-bit
// mask whose set bits are transparent; a 32-bit image with any alpha uses its alpha);
// null when the header is not one the stand-in reads or the bytes are too few for it.
GdiObject* DecodeDib(const BYTE* bytes, size_t size, bool icon) {
    constexpr int kLargest = 16384;  // on a side; larger pictures are refused
    if (bytes == nullptr || size < sizeof(BITMAPINFOHEADER)) return nullptr;
    const uint32_t headerSize = Le32(bytes);
    const auto width = static_cast<int32_t>(Le32(bytes + 4));
    const auto rawHeight = static_cast<int32_t>(Le32(bytes + 8));
    const uint16_t planes = Le16(bytes + 12), bits = Le16(bytes + 14);
    const uint32_t compression = Le32(bytes + 16), used = Le32(bytes + 32);
    if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > size || planes != 1 || compression != BI_RGB) return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    if (width <= 0 || width > kLargest || rawHeight == 0 || rawHeight < -kLargest || rawHeight > kLargest) return nullptr;
    // An icon image is stored bottom up with its mask below the colours.
    if (icon && (rawHeight < 0 || rawHeight % 2 != 0)) return nullptr;
    const bool topDown = rawHeight < 0;
    const int height = icon ? rawHeight / 2 : topDown ? -rawHeight : rawHeight;
    const size_t colours = bits <= 8 ? (used != 0 ? used : (1u << bits)) : 0;
    if (bits <= 8 && colours > (1u << bits)) return nullptr;
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    const size_t maskStride = icon ? (static_cast<size_t>(width) + 31) / 32 * 4 : 0;
    const size_t table = headerSize, pixels = table + colours * 4;
    if (pixels > size || (size - pixels) / (stride + maskStride) < static_cast<size_t>(height)) return nullptr;
    const size_t mask = pixels + stride * static_cast<size_t>(height);
    GdiObject* o = NewObject(icon ? GdiType::Icon : GdiType::Bitmap);
    o->bits.width = width;
    o->bits.height = height;
    o->bits.pixels.resize(static_cast<size_t>(width) * height);
    bool alpha = false;
    for (int y = 0; y < height; ++y) {
        const size_t stored = static_cast<size_t>(topDown ? y : height - 1 - y);
        const BYTE* row = bytes + pixels + stride * stored;
        for (int x = 0; x < width; ++x) {
            uint32_t rgb = 0;
            if (bits <= 8) {
                const size_t bit = static_cast<size_t>(x) * bits;
                const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index past the colour table is black, as the table holds no colour for it.
                if (index < colours) {
                    const BYTE* q = bytes + table + 4 * index;
                    rgb = (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
                }
            } else {
                const BYTE* q = row + static_cast<size_t>(x) * (bits / 8);
                rgb = (static_cast<uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
                if (icon && bits == 32 && q[3] != 0) alpha = true;
                if (icon && bits == 32) rgb |= static_cast<uint32_t>(q[3]) << 24;
            }
            if (icon && !(bits == 32)) {
                const BYTE* m = bytes + mask + maskStride * stored;
                const bool transparent = (m[x / 8] >> (7 - x % 8)) & 1;
                rgb |= transparent ? 0 : 0xFF000000u;
            }
            o->bits.pixels[static_cast<size_t>(y) * width + x] = rgb;
        }
    }
    // A 32-bit icon without alpha is drawn through its mask.
    if (icon && bits == 32 && !alpha)
        for (int y = 0; y < height; ++y) {
            const BYTE* m = bytes + mask + maskStride * static_cast<size_t>(height - 1 - y);
            for (int x = 0; x < width; ++x) {
                uint32_t& p = o->bits.pixels[static_cast<size_t>(y) * width + x];
                p = (p & 0xFFFFFF) | (((m[x / 8] >> (7 - x % 8)) & 1) ? 0 : 0xFF000000u);
            }
        }
    else if (icon && bits == 32)
        for (uint32_t& p : o->bits.pixels) p = (p & 0xFFFFFF) | ((p >> 24) != 0 ? 0xFF000000u : 0);
    return o;
}

GdiObject* FromResource(HINSTANCE instance, LPCWSTR name, WORD resourceType, GdiType type) {
    HRSRC found = FindResourceW(instance, name, MAKEINTRESOURCEW(resourceType));
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    const size_t size = SizeofResource(instance, found);
    GdiObject* o = DecodePicture(bytes, size, type);
    if (o == nullptr && resourceType != RT_GROUP_ICON_ID) o = DecodeDib(bytes, size, type == GdiType::Icon);
    FreeResource(loaded);
    if (o != nullptr) {
        o->module = instance;
        o->resourceId = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    }
    return o;
}

// A group icon (its directory: reserved, type 1, count, then 14-byte entries of width,
// height, colours, reserved, planes, bits, bytes and the image's id) names its images:
// the 32 x 32 one (the first when none is), loaded as an icon image; null when the
// directory is malformed or names no image there is.
GdiObject* FromGroup(HINSTANCE instance, LPCWSTR name) {
    HRSRC found = FindResourceW(instance, name, MAKEINTRESOURCEW(RT_GROUP_ICON_ID));
    if (found == nullptr) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    const size_t size = SizeofResource(instance, found);
    int chosen = -1;
    if (bytes != nullptr && size >= 6 && Le16(bytes) == 0 && Le16(bytes + 2) == 1) {
        const size_t count = Le16(bytes + 4);
        for (size_t i = 0; i < count && 6 + 14 * (i + 1) <= size; ++i) {
            const BYTE* entry = bytes + 6 + 14 * i;
            if (chosen < 0 || (entry[0] == 32 && entry[1] == 32)) chosen = Le16(entry + 12);
            if (entry[0] == 32 && entry[1] == 32) break;
        }
    }
    FreeResource(loaded);
    if (chosen <= 0) return nullptr;
    GdiObject* o = FromResource(instance, MAKEINTRESOURCEW(chosen), RT_ICON_ID, GdiType::Icon);
    if (o != nullptr && IS_INTRESOURCE(name)) o->resourceId = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
    return o;
}

// The standard icons: a round or triangular sign with its mark, 32 x 32.
GdiObject* StandardIcon(ULONG_PTR id) {
    if (id < 32512 || id > 32516) return nullptr;
    GdiObject* o = NewObject(GdiType::Icon);
    MarkShared(o);
    o->resourceId = static_cast<int>(id);
    o->bits.width = o->bits.height = 32;
    o->bits.pixels.assign(32 * 32, 0);
    const uint32_t colours[] = {0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF, 0xFFFFFF00, 0xFF0000FF};
    const uint32_t fill = colours[id - 32512];
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16, dy = y - 16;
            bool inside = id == 32515 ? (y >= 2 && y <= 29 && std::abs(dx) * 2 <= (y - 2)) : dx * dx + dy * dy <= 225;
            if (inside) o->bits.pixels[static_cast<size_t>(y) * 32 + x] = fill;
            if (inside && std::abs(dx) <= 1 && ((y >= 9 && y <= 20) || (y >= 23 && y <= 25)))
                o->bits.pixels[static_cast<size_t>(y) * 32 + x] = 0xFF000000;
        }
    return o;
}

}  // namespace

QEL_USER_TESTING_API bool WritePng(const Picture& picture, const std::string& path) {
    if (picture.width <= 0 || picture.height <= 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.At(x, y);
            row[3 * x] = static_cast<png_byte>((p >> 16) & 0xFF);
            row[3 * x + 1] = static_cast<png_byte>((p >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<png_byte>(p & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace standin::user

using namespace standin::user;

QEL_USER_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    if (instance == nullptr && IS_INTRESOURCE(name)) {
        // Shared for the life of the process (the table is never destroyed).
        static auto* standard = new std::map<ULONG_PTR, GdiObject*>;
        const auto id = reinterpret_cast<ULONG_PTR>(name);
        if (standard->count(id) == 0) (*standard)[id] = StandardIcon(id);
        return reinterpret_cast<HICON>((*standard)[id]);
    }
    // A module's icons are shared, as LoadIconW's are: loaded once, never destroyed.
    static auto* shared = new std::map<std::pair<HINSTANCE, ULONG_PTR>, GdiObject*>;
    const bool byId = IS_INTRESOURCE(name);
    const auto key = std::make_pair(instance, reinterpret_cast<ULONG_PTR>(name));
    if (byId) {
        auto found = shared->find(key);
        if (found != shared->end() && Gdi(found->second) != nullptr) return reinterpret_cast<HICON>(found->second);
    }
    GdiObject* o = FromResource(instance, name, RT_ICON_ID, GdiType::Icon);
    if (o == nullptr) o = FromResource(instance, name, RT_GROUP_ICON_ID, GdiType::Icon);
    if (o == nullptr) o = FromGroup(instance, name);
    if (o != nullptr && byId) {
        MarkShared(o);
        (*shared)[key] = o;
    }
    return reinterpret_cast<HICON>(o);
}

QEL_USER_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    return reinterpret_cast<HBITMAP>(FromResource(instance, name, RT_BITMAP_ID, GdiType::Bitmap));
}

QEL_USER_API HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int /*width*/, int /*height*/, UINT /*flags*/) {
    if (type == IMAGE_ICON) return LoadIconW(instance, name);
    if (type == IMAGE_BITMAP) return LoadBitmapW(instance, name);
    return nullptr;
}

QEL_USER_API BOOL DestroyIcon(HICON icon) {
    GdiObject* o = Gdi(icon);
    if (o == nullptr || o->type != GdiType::Icon) return FALSE;
    if (o->stock) return TRUE;
    return DeleteObject(icon);
}

QEL_USER_API BOOL DrawIconEx(HDC handle, int x, int y, HICON icon, int width, int height, UINT /*step*/,
                             HBRUSH flicker, UINT flags) {
    DeviceContext* dc = Dc(handle);
    GdiObject* o = Gdi(icon);
    if (dc == nullptr || o == nullptr || (o->type != GdiType::Icon && o->type != GdiType::Bitmap)) return FALSE;
    const int w = width > 0 ? width : o->bits.width, h = height > 0 ? height : o->bits.height;
    RecordDrawnImage(dc, o, RECT{x, y, x + w, y + h});
    if (flicker != nullptr) {
        RECT r{x, y, x + w, y + h};
        FillRect(handle, &r, flicker);
    }
    Target t = TargetOf(dc);
    if (t.surface == nullptr) return TRUE;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const uint32_t p = o->bits.pixels[static_cast<size_t>(j * o->bits.height / h) * o->bits.width +
                                              static_cast<size_t>(i * o->bits.width / w)];
            const bool opaque = o->type == GdiType::Bitmap || (p >> 24) != 0;
            if ((flags & DI_IMAGE) && opaque) PlotLogical(dc, t, x + i, y + j, FromPixel(p & 0xFFFFFF), R2_COPYPEN);
            else if ((flags & DI_MASK) && !(flags & DI_IMAGE) && opaque) PlotLogical(dc, t, x + i, y + j, 0, R2_COPYPEN);
        }
    return TRUE;
}

QEL_USER_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
