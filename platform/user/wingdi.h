// GDI of the user-interface stand-in (the part of gdi32 the settings library calls):
// device contexts over real pixels drawn with cairo, pens, brushes, fonts, bitmaps,
// regions, text through FreeType. Exported with C linkage from libqeluser.
//
// Pixels are 32-bit xRGB. Drawing never antialiases, so a picture is the same on every
// machine that has the same fonts. A device context of a window is an offset, clipped
// view of the pixel surface of its top-level window; a memory DC draws into the bitmap
// selected into it.
#pragma once

#include "platform/base/wintypes.h"

// C linkage keeps the plain GDI names for the linker, so these functions cannot be overloaded. The
// visibility attribute exports them even when the library is built with hidden symbols.
#define QEL_USER_API extern "C" __attribute__((visibility("default")))

using COLORREF = DWORD;
using HGDIOBJ = void*;
// These tags are declared without a body, which makes each handle a pointer type of its own:
// passing an HPEN where an HBRUSH is wanted does not compile. Any of them converts to HGDIOBJ by
// itself, but coming back from HGDIOBJ takes a cast.
struct HDC__;
struct HPEN__;
struct HBRUSH__;
struct HFONT__;
struct HBITMAP__;
struct HRGN__;
struct HICON__;
using HDC = HDC__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HFONT = HFONT__*;
using HBITMAP = HBITMAP__*;
using HRGN = HRGN__*;
using HICON = HICON__*;
using HCURSOR = HICON;

// Red sits in the lowest byte: RGB(0x12, 0x34, 0x56) is 0x00563412. The xRGB pixels hold red in
// bits 16 to 23, so a color has to have red and blue swapped on its way to or from a pixel.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// RGB leaves the top byte zero, so no color it builds can equal this value.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// ---- stock objects -------------------------------------------------------------
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
// A brush that fills nothing; selecting it leaves shapes as outlines.
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
// The numbers index GetStockObject and have gaps, so they cannot be walked as a range.
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

// ---- pens, brushes, mixes ------------------------------------------------------
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

// Zero is a real hatch, so a zeroed lbHatch does not mean "no hatch"; the brush style decides
// whether it is read.
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// Each mix is one more than a four-bit truth table, indexed by pen bit times 2 plus destination
// bit. R2_COPYPEN is 13, so its table is 12, binary 1100: the result is 1 exactly where the pen is
// 1. R2_XORPEN gives 6, binary 0110.
inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
// Drawing the same line twice in this mix restores the pixels, which suits drag outlines.
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

// Raster operations of BitBlt and PatBlt.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// Bits 16 to 23 are a truth table indexed by pattern times 4 plus source times 2 plus destination.
// Here 0xEE, binary 11101110, has zeros at indexes 0 and 4, where source and destination are both
// 0: a plain OR.
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
// The table byte 0xF0 does not change with the source bit, so no source is needed. The same holds
// for the four operations below.
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// ---- regions and clipping ------------------------------------------------------
inline constexpr int ERROR = 0;
// An empty region is a nonzero result; only ERROR is zero. Testing the result for truth tells
// success, not whether any area is left.
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
// The one mode where swapping two operands changes the outcome: it keeps what is in the first
// region and not in the second.
inline constexpr int RGN_DIFF = 4;
// Takes the first region alone; the second operand plays no part.
inline constexpr int RGN_COPY = 5;

// ---- device capabilities -------------------------------------------------------
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
// Pixels per inch, used to turn points into pixels: at 96, a 9 point font is 9 * 96 / 72 = 12
// pixels high.
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

// ---- fonts and text ------------------------------------------------------------
inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
// Being zero, this is what a cleared LOGFONTW asks for; DEFAULT_CHARSET has to be set explicitly.
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;

// The height is ascent plus descent. Internal leading lies inside it and external leading outside,
// so lines with ascent 13, descent 3 and external leading 1 are set 17 pixels apart.
struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    // The low four bits hold TMPF flags and the high four the family: 0x27 is FF_SWISS with the
    // TrueType, vector and variable pitch bits.
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// Zero, like DT_LEFT, so it cannot be tested with a mask; it holds when neither DT_VCENTER nor
// DT_BOTTOM is set.
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_NOCLIP = 0x00000100;
// Asks for measuring instead of drawing: the rectangle is adjusted to the text.
inline constexpr UINT DT_CALCRECT = 0x00000400;
// Without this flag an ampersand marks the next character as a mnemonic and is not itself shown.
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;

// SetTextAlign: where (x, y) of TextOutW and ExtTextOutW lies on the text.
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
// Contains the TA_RIGHT bit, so compare (align & TA_CENTER) with each value; testing align &
// TA_RIGHT alone would take centered text for right-aligned.
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
// Contains the TA_BOTTOM bit in the same way: 24 is 16 plus 8, so mask with 24 before comparing.
inline constexpr UINT TA_BASELINE = 24;
// Zero cannot signal failure for SetTextAlign, because it is a valid alignment: left and top.
inline constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// ---- bitmaps and icons ---------------------------------------------------------
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // The distance between rows in bytes, which can exceed the bytes that the pixels need. Step
    // from row to row with this, not with the width.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// The packed device-independent bitmap of a bitmap resource.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // positive: rows bottom up; negative: top down
    WORD biPlanes;
    // Rows of an uncompressed bitmap are padded to four bytes: at 24 bits, 5 pixels take 15 bytes
    // and occupy 16.
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero means the full table for the bit depth, so an 8-bit bitmap then has 256 entries.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
// The layout is a binary format, so a padding byte or a wider type would shift the fields and the
// color table behind them.
static_assert(sizeof(BITMAPINFOHEADER) == 40);
// Blue comes first, the reverse of COLORREF. Loaded as a little-endian 32-bit number, an entry
// reads 0x00RRGGBB, which matches the xRGB pixel order.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Stands for a table whose length comes from the header. With 256 colors the header and table
    // take 40 + 1024 = 1064 bytes, while sizeof(BITMAPINFO) is 44, so sizeof must not be used to
    // find the pixels.
    RGBQUAD bmiColors[1];
};
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
// The color masks are stored after the header, which has to be counted when locating the pixels.
inline constexpr DWORD BI_BITFIELDS = 3;

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Its meaning follows lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN.
    // That is why it is as wide as a pointer.
    ULONG_PTR lbHatch;
};
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;

struct LOGPEN {
    UINT lopnStyle;
    // A POINT although a pen has one width: x carries it and y is unused.
    POINT lopnWidth;
    COLORREF lopnColor;
};

inline constexpr UINT DI_MASK = 0x0001;
inline constexpr UINT DI_IMAGE = 0x0002;
// Both bits together, 1 | 2: the mask clears the icon's shape and the image is then drawn into it.
inline constexpr UINT DI_NORMAL = 0x0003;

// ---- font enumeration ----------------------------------------------------------
inline constexpr BYTE OEM_CHARSET = 255;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE DEFAULT_PITCH = 0;
// Pitch fills the low bits and the FF_ family the high ones, so the two are combined with OR:
// VARIABLE_PITCH | FF_SWISS is 0x22.
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE FF_SCRIPT = 0x40;
inline constexpr BYTE FF_DECORATIVE = 0x50;
// tmPitchAndFamily bits (TMPF_FIXED_PITCH set means a variable pitch, as documented).
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;
inline constexpr BYTE TMPF_DEVICE = 0x08;
// The font type of an enumerated font; 0 is a vector font.
inline constexpr DWORD RASTER_FONTTYPE = 0x0001;
inline constexpr DWORD DEVICE_FONTTYPE = 0x0002;
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
// Counts the terminating zero, so a face name has at most 31 characters.
inline constexpr int LF_FACESIZE = 32;
inline constexpr int LF_FULLFACESIZE = 64;

struct ENUMLOGFONTW {
    // Has to stay the first member: the callback receives a pointer to this LOGFONTW and casts it
    // back to the whole record.
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
};
// TEXTMETRICW's fields, then those of a TrueType face.
struct NEWTEXTMETRICW : TEXTMETRICW {
    // These follow the inherited fields, so a callback reaches them by casting its TEXTMETRICW
    // pointer down. That is valid only for records from the enumeration, not for one filled by
    // GetTextMetricsW.
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};
// The callback's record is an ENUMLOGFONTW (the face in elfLogFont, the full name) and
// a NEWTEXTMETRICW; a zero result stops the enumeration, which then returns it.
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LONG_PTR data);

// ---- objects -------------------------------------------------------------------
QEL_USER_API HGDIOBJ GetStockObject(int object);
// The caller owns what the Create functions return and releases it with DeleteObject, once it is
// no longer selected into a device context.
QEL_USER_API HPEN CreatePen(int style, int width, COLORREF color);
QEL_USER_API HBRUSH CreateSolidBrush(COLORREF color);
QEL_USER_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
QEL_USER_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
QEL_USER_API HFONT CreateFontIndirectW(const LOGFONTW* font);
QEL_USER_API HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight,
                               DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                               DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                               DWORD pitchAndFamily, LPCWSTR face);
QEL_USER_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
QEL_USER_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// one, or the context is left using a deleted object.
QEL_USER_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
QEL_USER_API BOOL DeleteObject(HGDIOBJ object);
QEL_USER_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);

// ---- device contexts -----------------------------------------------------------
QEL_USER_API HDC CreateCompatibleDC(HDC dc);
QEL_USER_API BOOL DeleteDC(HDC dc);
QEL_USER_API int SaveDC(HDC dc);
// A positive value names a level returned by SaveDC; a negative one counts back from the latest,
// so -1 undoes the last save.
QEL_USER_API BOOL RestoreDC(HDC dc, int saved);
QEL_USER_API int GetDeviceCaps(HDC dc, int index);
QEL_USER_API COLORREF SetTextColor(HDC dc, COLORREF color);
QEL_USER_API COLORREF GetTextColor(HDC dc);
QEL_USER_API COLORREF SetBkColor(HDC dc, COLORREF color);
QEL_USER_API COLORREF GetBkColor(HDC dc);
QEL_USER_API int SetBkMode(HDC dc, int mode);
QEL_USER_API int GetBkMode(HDC dc);
QEL_USER_API int SetROP2(HDC dc, int mix);
QEL_USER_API int GetROP2(HDC dc);
QEL_USER_API BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
QEL_USER_API BOOL GetViewportOrgEx(HDC dc, POINT* origin);

// StretchBlt's mode is kept and reported; the stand-in always stretches by picking
// pixels, as COLORONCOLOR does.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
QEL_USER_API int SetStretchBltMode(HDC dc, int mode);  // the previous mode; 0 on failure
QEL_USER_API int GetStretchBltMode(HDC dc);
QEL_USER_API UINT SetTextAlign(HDC dc, UINT align);  // the previous alignment; GDI_ERROR on failure
QEL_USER_API UINT GetTextAlign(HDC dc);

// ---- clipping ------------------------------------------------------------------
QEL_USER_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
QEL_USER_API HRGN CreateRectRgnIndirect(const RECT* rect);
// The destination is passed by value, so it must already be a region; an empty one from
// CreateRectRgn will do. Its former content is replaced.
QEL_USER_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
QEL_USER_API BOOL PtInRegion(HRGN region, int x, int y);
QEL_USER_API int GetRgnBox(HRGN region, RECT* box);
QEL_USER_API int SelectClipRgn(HDC dc, HRGN region);
QEL_USER_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
QEL_USER_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
QEL_USER_API int GetClipBox(HDC dc, RECT* box);

// ---- drawing -------------------------------------------------------------------
QEL_USER_API BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
QEL_USER_API BOOL LineTo(HDC dc, int x, int y);
QEL_USER_API BOOL Polyline(HDC dc, const POINT* points, int count);
QEL_USER_API BOOL Polygon(HDC dc, const POINT* points, int count);
QEL_USER_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
QEL_USER_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
QEL_USER_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
QEL_USER_API COLORREF GetPixel(HDC dc, int x, int y);
QEL_USER_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
QEL_USER_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
QEL_USER_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                             int sourceWidth, int sourceHeight, DWORD rop);

// ---- text ----------------------------------------------------------------------
QEL_USER_API BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int chars);
// The length is explicit, so the text needs no terminator and part of a longer string can be
// drawn.
QEL_USER_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                              UINT chars, const INT* dx);
QEL_USER_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int chars, SIZE* size);
QEL_USER_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);

// ---- fonts of the display ------------------------------------------------------
// Enumerates the display's fonts (standin::user::DisplayFonts in testing.h): every face
// once when face is null, else the fonts of that face. Returns the last callback
// result; 1 when no font was enumerated.
QEL_USER_API int EnumFontsW(HDC dc, LPCWSTR face, FONTENUMPROCW proc, LONG_PTR data);
QEL_USER_API int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW proc, LONG_PTR data);
