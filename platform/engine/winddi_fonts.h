// The engine's font and text objects: the realised font a text call draws in, its
// glyphs and their metrics, the string of glyph positions, the device metrics a driver
// reports for its own fonts, and the engine's text drawing.
//
// Rules of the stand-in where the documented contracts leave a choice:
// - Notional space (the font's design units) has y pointing down, like device space:
//   a font's transform maps an upright em to M22 > 0, so (0, -em) is the side vector
//   that points up the glyph.
// - A device font's glyph handles are what the driver's glyph set (DrvQueryFontTree
//   QFT_GLYPHSET) gives for each character; a TrueType face's are its glyph indices.
// - EngTextOut draws TrueType glyphs one bit per pixel without antialiasing, ink in
//   the foreground brush through the clip; a device font has no outlines the engine
//   could draw, so the call fails (50) for one.
#pragma once

#include "platform/engine/winddi_drawing.h"

// ---- points and vectors -------------------------------------------------------------------
struct POINTE {
    FLOATL x;
    FLOATL y;
};
static_assert(sizeof(POINTE) == 8);

// A point in 32.32 fixed point: the high part of each LARGE_INTEGER is the whole number.
struct POINTQF {
    int64_t x;
    int64_t y;
};
static_assert(sizeof(POINTQF) == 16);

struct FD_XFORM {
    FLOATL eXX;
    FLOATL eXY;
    FLOATL eYX;
    FLOATL eYY;
};

// ---- fonts ---------------------------------------------------------------------------------
struct FONTOBJ {
    ULONG iUniq;
    ULONG iFace;       // the driver's 1-based index for a device font
    ULONG cxMax;       // widest glyph in pixels
    FLONG flFontType;  // FO_ flags
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZE sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;  // the driver's, for its own data
    PVOID pvProducer;
};
static_assert(offsetof(FONTOBJ, iFile) == 24);
static_assert(sizeof(FONTOBJ) == 64);

inline constexpr FLONG FO_TYPE_RASTER = 0x00000001;
inline constexpr FLONG FO_TYPE_DEVICE = 0x00000002;
inline constexpr FLONG FO_TYPE_TRUETYPE = 0x00000004;
inline constexpr FLONG FO_SIM_BOLD = 0x00002000;
inline constexpr FLONG FO_SIM_ITALIC = 0x00004000;
inline constexpr FLONG FO_EM_HEIGHT = 0x00008000;
inline constexpr FLONG FO_VERT_FACE = 0x00800000;

// What FONTOBJ_vGetInfo reports.
struct FONTINFO {
    ULONG cjThis;
    FLONG flCaps;
    ULONG cGlyphsSupported;
    ULONG cjMaxGlyph1;
    ULONG cjMaxGlyph4;
    ULONG cjMaxGlyph8;
    ULONG cjMaxGlyph32;
};
static_assert(sizeof(FONTINFO) == 28);
inline constexpr FLONG FO_DEVICE_FONT = 0x00000001;
inline constexpr FLONG FO_OUTLINE_CAPABLE = 0x00000002;

// ---- glyphs --------------------------------------------------------------------------------
// A glyph's one-bit image: rows top-down, each padded to a whole byte, bit 7 leftmost;
// ptlOrigin is the image's top left relative to the character origin.
struct GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    BYTE aj[1];
};
static_assert(offsetof(GLYPHBITS, aj) == 16);

union GLYPHDEF {
    GLYPHBITS* pgb;
    PATHOBJ* ppo;
};

struct GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;  // the character origin in device pixels
};
static_assert(sizeof(GLYPHPOS) == 24);

// A glyph's metrics; the FIX fields are 28.4 device units along the font's base and
// side vectors.
struct GLYPHDATA {
    GLYPHDEF* gdf;
    HGLYPH hg;
    FIX fxD;         // advance width
    FIX fxA;         // leading bearing
    FIX fxAB;        // advance of the ink's far edge
    FIX fxInkTop;    // above the baseline
    FIX fxInkBottom; // below it (negative when the ink is above it)
    RECTL rclInk;    // the ink box in pixels, relative to the character origin
    POINTQF ptqD;    // the advance vector
};
static_assert(offsetof(GLYPHDATA, rclInk) == 32);
static_assert(sizeof(GLYPHDATA) == 64);

// FONTOBJ_cGetGlyphs modes.
inline constexpr ULONG FO_GLYPHBITS = 1;
inline constexpr ULONG FO_PATHOBJ = 2;

// ---- the driver's font queries ---------------------------------------------------------------
// DrvQueryFontTree modes.
inline constexpr ULONG QFT_LIGATURES = 1;
inline constexpr ULONG QFT_KERNPAIRS = 2;
inline constexpr ULONG QFT_GLYPHSET = 3;
// DrvQueryFontData modes.
inline constexpr ULONG QFD_GLYPHANDBITMAP = 1;
inline constexpr ULONG QFD_GLYPHANDOUTLINE = 2;
inline constexpr ULONG QFD_MAXEXTENTS = 3;
// DrvQueryAdvanceWidths modes.
inline constexpr ULONG QAW_GETWIDTHS = 0;
inline constexpr ULONG QAW_GETEASYWIDTHS = 1;
// DrvQueryFontData's failure result.
inline constexpr LONG FD_ERROR = -1;

// What DrvQueryFontData QFD_MAXEXTENTS fills for a device font under the font's
// transform.
struct FD_DEVICEMETRICS {
    FLONG flRealizedType;
    POINTE pteBase;  // unit vector of the baseline
    POINTE pteSide;  // unit vector up the glyph
    LONG lD;         // advance of a fixed-pitch font, else 0
    FIX fxMaxAscender;
    FIX fxMaxDescender;
    POINTL ptlUnderline1;
    POINTL ptlStrikeOut;
    POINTL ptlULThickness;
    POINTL ptlSOThickness;
    ULONG cxMax;
    ULONG cyMax;
    ULONG cjGlyphMax;
    FD_XFORM fdxQuantized;
    LONG lNonLinearExtLeading;  // 28.4 units
    LONG lNonLinearIntLeading;
    LONG lNonLinearMaxCharWidth;
    LONG lNonLinearAvgCharWidth;
    LONG lMinA;
    LONG lMinC;
    LONG lMinD;
    LONG alReserved[1];
};
static_assert(sizeof(FD_DEVICEMETRICS) == 124);

// ---- strings ---------------------------------------------------------------------------------
struct STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;     // SO_ flags
    ULONG ulCharInc;   // a fixed advance in pixels, or 0
    RECTL rclBkGround; // the string's bounds
    GLYPHPOS* pgp;     // every position, or null: then STROBJ_bEnum hands them out
    LPWSTR pwszOrg;    // the characters (glyph indices with SO_GLYPHINDEX_TEXTOUT)
};
static_assert(offsetof(STROBJ, pgp) == 32);
static_assert(sizeof(STROBJ) == 48);

inline constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
inline constexpr FLONG SO_HORIZONTAL = 0x00000002;
inline constexpr FLONG SO_VERTICAL = 0x00000004;
inline constexpr FLONG SO_REVERSED = 0x00000008;
inline constexpr FLONG SO_ZERO_BEARINGS = 0x00000010;
inline constexpr FLONG SO_CHAR_INC_EQUAL_BM_BASE = 0x00000020;
inline constexpr FLONG SO_MAXEXT_EQUAL_BM_SIDE = 0x00000040;
inline constexpr FLONG SO_DO_NOT_SUBSTITUTE_DEVICE_FONT = 0x00000080;
inline constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;
inline constexpr FLONG SO_ESC_NOT_ORIENT = 0x00000200;
inline constexpr FLONG SO_DXDY = 0x00000400;

// ---- the services ------------------------------------------------------------------------------
// The font's notional-to-device transform; null for an unknown font.
QEL_ENG_API XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// The font's metrics (the driver's own for a device font); null for an unknown font.
QEL_ENG_API IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// Fills at most cjSize bytes of a FONTINFO.
QEL_ENG_API void FONTOBJ_vGetInfo(FONTOBJ* pfo, ULONG cjSize, FONTINFO* pfi);
// The GLYPHDATA of cGlyph glyphs (the engine hands out one at a time: returns 1) into
// *ppvGlyph; with FO_GLYPHBITS its gdf->pgb is the glyph's image (none for a device
// font; a glyph without ink is one white pixel). The data lives until the next call on
// the font. 0 on failure.
QEL_ENG_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);

// Restarts the batches of STROBJ_bEnum.
QEL_ENG_API void STROBJ_vEnumStart(STROBJ* pstro);
// The next batch of positions: TRUE when more batches follow. Past the end (and for an
// unknown string) the count is 0 and the result FALSE.
QEL_ENG_API BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);

// Converts ANSI code-page text to UTF-16; a character whose code units do not fit whole
// ends the conversion.
QEL_ENG_API void EngMultiByteToUnicodeN(LPWSTR unicode, ULONG maxBytes, PULONG bytesWritten,
                                        LPSTR multiByte, ULONG multiByteBytes);

// Draws the string's glyphs in the foreground brush through the clip, after filling the
// opaque rectangle (when given) with the opaque brush.
QEL_ENG_API BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                            RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                            MIX mix);
