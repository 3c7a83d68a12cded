// Records and services of the engine's drawing interface: the entry table, device
// information, glyph sets, palettes, semaphores, printer output and FLOATOBJ.
// The records are the project's own 64-bit records with the documented field names
// in the documented order; GDIINFO and DEVINFO stop where their NT 4.0 form ends.
#pragma once

#include "platform/engine/winddi.h"

using FLONG = ULONG;
using MIX = ULONG;
using ROP4 = ULONG;
using HGLYPH = ULONG;
using LDECI4 = LONG;
using FLOATL = float;
using HSURF = void*;
using DHSURF = void*;
using HPALETTE = void*;
using PFN = void (*)();

// ---- the driver's entry table ----------------------------------------------------
struct DRVFN {
    ULONG iFunc;
    PFN pfn;
};
static_assert(sizeof(DRVFN) == 16);

struct DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
};
static_assert(sizeof(DRVENABLEDATA) == 16);
static_assert(offsetof(DRVENABLEDATA, pdrvfn) == 8);

// The engine version an NT 4.0 engine passes and a driver for it reports.
inline constexpr ULONG DDI_DRIVER_VERSION_NT4 = 0x00020000;
// The engine version the NT 3.51 engine passes and a driver for it reports.
inline constexpr ULONG DDI_DRIVER_VERSION_NT351 = 0x00010002;

// DDI function indexes (DRVFN.iFunc).
inline constexpr ULONG INDEX_DrvEnablePDEV = 0;
inline constexpr ULONG INDEX_DrvCompletePDEV = 1;
inline constexpr ULONG INDEX_DrvDisablePDEV = 2;
inline constexpr ULONG INDEX_DrvEnableSurface = 3;
inline constexpr ULONG INDEX_DrvDisableSurface = 4;
inline constexpr ULONG INDEX_DrvAssertMode = 5;
inline constexpr ULONG INDEX_DrvResetPDEV = 7;
inline constexpr ULONG INDEX_DrvRealizeBrush = 12;
inline constexpr ULONG INDEX_DrvDitherColor = 13;
// DrvDitherColor's modes and answers.
inline constexpr ULONG DM_DEFAULT = 0;
inline constexpr ULONG DM_MONOCHROME = 1;
inline constexpr ULONG DCR_SOLID = 0;
inline constexpr ULONG DCR_DRIVER = 1;
inline constexpr ULONG DCR_HALFTONE = 2;
inline constexpr ULONG INDEX_DrvStrokePath = 14;
inline constexpr ULONG INDEX_DrvFillPath = 15;
inline constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
inline constexpr ULONG INDEX_DrvPaint = 17;
inline constexpr ULONG INDEX_DrvBitBlt = 18;
inline constexpr ULONG INDEX_DrvCopyBits = 19;
inline constexpr ULONG INDEX_DrvStretchBlt = 20;
inline constexpr ULONG INDEX_DrvPlgBlt = 21;
inline constexpr ULONG INDEX_DrvTextOut = 23;
inline constexpr ULONG INDEX_DrvEscape = 24;
inline constexpr ULONG INDEX_DrvQueryFont = 26;
inline constexpr ULONG INDEX_DrvQueryFontTree = 27;
inline constexpr ULONG INDEX_DrvQueryFontData = 28;
inline constexpr ULONG INDEX_DrvSendPage = 32;
inline constexpr ULONG INDEX_DrvStartPage = 33;
inline constexpr ULONG INDEX_DrvEndDoc = 34;
inline constexpr ULONG INDEX_DrvStartDoc = 35;
inline constexpr ULONG INDEX_DrvGetGlyphMode = 37;
inline constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
inline constexpr ULONG INDEX_DrvStartBanding = 57;
inline constexpr ULONG INDEX_DrvNextBand = 58;
inline constexpr ULONG INDEX_DrvDisableDriver = 8;

// ---- device capabilities ---------------------------------------------------------
struct CIECHROMA {
    LDECI4 x;
    LDECI4 y;
    LDECI4 Y;
};
static_assert(sizeof(CIECHROMA) == 12);

struct COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LDECI4 RedGamma;
    LDECI4 GreenGamma;
    LDECI4 BlueGamma;
    LDECI4 MagentaInCyanDye;
    LDECI4 YellowInCyanDye;
    LDECI4 CyanInMagentaDye;
    LDECI4 YellowInMagentaDye;
    LDECI4 CyanInYellowDye;
    LDECI4 MagentaInYellowDye;
};
static_assert(sizeof(COLORINFO) == 120);
static_assert(offsetof(COLORINFO, RedGamma) == 84);

struct GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
};
static_assert(sizeof(GDIINFO) == 264);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88);
static_assert(offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, ulDevicePelsDPI) == 228);

inline constexpr ULONG DT_RASPRINTER = 2;
inline constexpr ULONG PRIMARY_ORDER_CBA = 4;
inline constexpr ULONG HT_FORMAT_1BPP = 0;
inline constexpr ULONG HT_FLAG_HAS_BLACK_DYE = 0x00000002;
inline constexpr ULONG HT_PATSIZE_8x8_M = 7;
inline constexpr ULONG HT_PATSIZE_MAX_INDEX = 15;

// Bitmap formats (DEVINFO.iDitherFormat, surfaces).
inline constexpr ULONG BMF_1BPP = 1;
inline constexpr ULONG BMF_4BPP = 2;
inline constexpr ULONG BMF_8BPP = 3;
inline constexpr ULONG BMF_16BPP = 4;
inline constexpr ULONG BMF_24BPP = 5;
inline constexpr ULONG BMF_32BPP = 6;

struct DEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
};
static_assert(sizeof(DEVINFO) == 304);
static_assert(offsetof(DEVINFO, cFonts) == 280);
static_assert(offsetof(DEVINFO, hpalDefault) == 296);

inline constexpr FLONG GCAPS_BEZIERS = 0x00000001;
inline constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
inline constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
inline constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
inline constexpr FLONG GCAPS_HALFTONE = 0x00000010;
inline constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
inline constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
inline constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;

// ---- palettes --------------------------------------------------------------------
inline constexpr ULONG PAL_INDEXED = 0x00000001;
inline constexpr ULONG PAL_BITFIELDS = 0x00000002;
inline constexpr ULONG PAL_RGB = 0x00000004;
inline constexpr ULONG PAL_BGR = 0x00000008;

struct PALOBJ {
    ULONG ulReserved;
};

QEL_ENG_API HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                      FLONG flGreen, FLONG flBlue);
QEL_ENG_API BOOL EngDeletePalette(HPALETTE hpal);

// ---- glyph sets ------------------------------------------------------------------
struct WCRUN {
    WCHAR wcLow;
    USHORT cGlyphs;
    HGLYPH* phg;
};
static_assert(sizeof(WCRUN) == 16);

struct FD_GLYPHSET {
    ULONG cjThis;
    FLONG flAccel;
    ULONG cGlyphsSupported;
    ULONG cRuns;
    WCRUN awcrun[1];
};
static_assert(offsetof(FD_GLYPHSET, awcrun) == 16);

inline constexpr FLONG GS_UNICODE_HANDLES = 0x00000001;
inline constexpr FLONG GS_8BIT_HANDLES = 0x00000002;
inline constexpr FLONG GS_16BIT_HANDLES = 0x00000004;

// Code page 0 means the engine's ANSI code page. The set is engine memory: the
// caller releases it with EngFreeMem.
QEL_ENG_API FD_GLYPHSET* EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars);

// ---- surfaces and the engine objects the entry points receive ---------------------
struct SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;
    PVOID pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
};

// Defined by the engine objects' own header when their services come.
struct CLIPOBJ;
struct BRUSHOBJ;
struct PATHOBJ;
struct XFORMOBJ;
struct XLATEOBJ;
struct FONTOBJ;
struct STROBJ;
struct LINEATTRS;
struct GLYPHDATA;
struct IFIMETRICS;

// ---- semaphores (recursive, as the engine's are) ------------------------------------
QEL_ENG_API HSEMAPHORE EngCreateSemaphore();
QEL_ENG_API void EngAcquireSemaphore(HSEMAPHORE hsem);
QEL_ENG_API void EngReleaseSemaphore(HSEMAPHORE hsem);
QEL_ENG_API void EngDeleteSemaphore(HSEMAPHORE hsem);

// ---- the device's files and the driver's resources ----------------------------------
// The graphics library's own file and the printer's model description file; the
// strings belong to the engine and live as long as the device handle.
QEL_ENG_API LPWSTR EngGetDriverName(HDEV hdev);
QEL_ENG_API LPWSTR EngGetPrinterDataFileName(HDEV hdev);
// A resource of a module from EngLoadModule; the bytes belong to the module.
QEL_ENG_API PVOID EngFindResource(HANDLE h, INT iName, INT iType, PULONG pulSize);

// ---- printer output ----------------------------------------------------------------
QEL_ENG_API BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);

// ---- time, text, arithmetic -----------------------------------------------------------
struct ENG_TIME_FIELDS {
    USHORT usYear;
    USHORT usMonth;
    USHORT usDay;
    USHORT usHour;
    USHORT usMinute;
    USHORT usSecond;
    USHORT usMilliseconds;
    USHORT usWeekday;  // 0 = Sunday
};
static_assert(sizeof(ENG_TIME_FIELDS) == 16);

QEL_ENG_API void EngQueryLocalTime(ENG_TIME_FIELDS* ptf);
// Converts to the ANSI code page; writes at most maxBytes and reports the count.
QEL_ENG_API void EngUnicodeToMultiByteN(LPSTR multiByte, ULONG maxBytes, PULONG bytesWritten,
                                        LPWSTR unicode, ULONG unicodeBytes);
// a * b / c rounded to nearest, -1 when c is 0 or the result overflows.
QEL_ENG_API INT EngMulDiv(INT a, INT b, INT c);

// ---- FLOATOBJ: the engine's floating-point number --------------------------------------
struct FLOATOBJ {
    double value;
};
using PFLOATOBJ = FLOATOBJ*;

QEL_ENG_API void FLOATOBJ_SetFloat(PFLOATOBJ pf, FLOATL f);
QEL_ENG_API void FLOATOBJ_SetLong(PFLOATOBJ pf, LONG l);
QEL_ENG_API ULONG FLOATOBJ_GetFloat(PFLOATOBJ pf); // the IEEE single bits
QEL_ENG_API LONG FLOATOBJ_GetLong(PFLOATOBJ pf);   // truncated toward zero
QEL_ENG_API void FLOATOBJ_AddFloat(PFLOATOBJ pf, FLOATL f);
QEL_ENG_API void FLOATOBJ_AddLong(PFLOATOBJ pf, LONG l);
QEL_ENG_API void FLOATOBJ_Add(PFLOATOBJ pf, PFLOATOBJ pf1);
QEL_ENG_API void FLOATOBJ_SubFloat(PFLOATOBJ pf, FLOATL f);
QEL_ENG_API void FLOATOBJ_SubLong(PFLOATOBJ pf, LONG l);
QEL_ENG_API void FLOATOBJ_Sub(PFLOATOBJ pf, PFLOATOBJ pf1);
QEL_ENG_API void FLOATOBJ_MulFloat(PFLOATOBJ pf, FLOATL f);
QEL_ENG_API void FLOATOBJ_MulLong(PFLOATOBJ pf, LONG l);
QEL_ENG_API void FLOATOBJ_Mul(PFLOATOBJ pf, PFLOATOBJ pf1);
QEL_ENG_API void FLOATOBJ_DivFloat(PFLOATOBJ pf, FLOATL f);
QEL_ENG_API void FLOATOBJ_DivLong(PFLOATOBJ pf, LONG l);
QEL_ENG_API void FLOATOBJ_Div(PFLOATOBJ pf, PFLOATOBJ pf1);
QEL_ENG_API void FLOATOBJ_Neg(PFLOATOBJ pf);
QEL_ENG_API BOOL FLOATOBJ_EqualLong(PFLOATOBJ pf, LONG l);
QEL_ENG_API BOOL FLOATOBJ_GreaterThanLong(PFLOATOBJ pf, LONG l);
QEL_ENG_API BOOL FLOATOBJ_LessThanLong(PFLOATOBJ pf, LONG l);
QEL_ENG_API BOOL FLOATOBJ_Equal(PFLOATOBJ pf, PFLOATOBJ pf1);
QEL_ENG_API BOOL FLOATOBJ_GreaterThan(PFLOATOBJ pf, PFLOATOBJ pf1);
QEL_ENG_API BOOL FLOATOBJ_LessThan(PFLOATOBJ pf, PFLOATOBJ pf1);

// ---- font metrics ------------------------------------------------------------------------
// IFIMETRICS holds offsets, not pointers (its strings follow it in the same block), so a
// driver may keep it in a resource as it is; the offsets are 64-bit as on a 64-bit engine.
using FWORD = SHORT;
using PTRDIFF = ptrdiff_t;

struct PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
};
static_assert(sizeof(PANOSE) == 10);

struct IFIMETRICS {
    ULONG cjThis;      // with the strings after the record
    ULONG cjIfiExtra;
    PTRDIFF dpwszFamilyName;  // byte offsets from the start of the record
    PTRDIFF dpwszStyleName;
    PTRDIFF dpwszFaceName;
    PTRDIFF dpwszUniqueName;
    PTRDIFF dpFontSim;
    LONG lEmbedId;
    LONG lItalicAngle;  // tenths of a degree
    LONG lCharBias;
    PTRDIFF dpCharSets;
    BYTE jWinCharSet;
    BYTE jWinPitchAndFamily;
    USHORT usWinWeight;
    ULONG flInfo;
    USHORT fsSelection;
    USHORT fsType;
    FWORD fwdUnitsPerEm;
    FWORD fwdLowestPPEm;
    FWORD fwdWinAscender;
    FWORD fwdWinDescender;
    FWORD fwdMacAscender;
    FWORD fwdMacDescender;
    FWORD fwdMacLineGap;
    FWORD fwdTypoAscender;
    FWORD fwdTypoDescender;
    FWORD fwdTypoLineGap;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    FWORD fwdCapHeight;
    FWORD fwdXHeight;
    FWORD fwdSubscriptXSize;
    FWORD fwdSubscriptYSize;
    FWORD fwdSubscriptXOffset;
    FWORD fwdSubscriptYOffset;
    FWORD fwdSuperscriptXSize;
    FWORD fwdSuperscriptYSize;
    FWORD fwdSuperscriptXOffset;
    FWORD fwdSuperscriptYOffset;
    FWORD fwdUnderscoreSize;
    FWORD fwdUnderscorePosition;
    FWORD fwdStrikeoutSize;
    FWORD fwdStrikeoutPosition;
    BYTE chFirstChar;
    BYTE chLastChar;
    BYTE chDefaultChar;
    BYTE chBreakChar;
    WCHAR wcFirstChar;
    WCHAR wcLastChar;
    WCHAR wcDefaultChar;
    WCHAR wcBreakChar;
    POINTL ptlBaseline;
    POINTL ptlAspect;
    POINTL ptlCaret;
    RECTL rclFontBox;
    BYTE achVendId[4];
    ULONG cKerningPairs;
    ULONG ulPanoseCulture;
    PANOSE panose;
    uint64_t Align;  // rounds the record to 8 bytes as the 64-bit engine's does
};
static_assert(sizeof(IFIMETRICS) == 224);
static_assert(offsetof(IFIMETRICS, dpwszFamilyName) == 8);
static_assert(offsetof(IFIMETRICS, jWinCharSet) == 72);
static_assert(offsetof(IFIMETRICS, flInfo) == 76);
static_assert(offsetof(IFIMETRICS, fwdUnitsPerEm) == 84);
static_assert(offsetof(IFIMETRICS, fwdAveCharWidth) == 104);
static_assert(offsetof(IFIMETRICS, chFirstChar) == 136);
static_assert(offsetof(IFIMETRICS, rclFontBox) == 172);
static_assert(offsetof(IFIMETRICS, cKerningPairs) == 192);
static_assert(offsetof(IFIMETRICS, panose) == 200);

// IFIMETRICS.flInfo
inline constexpr FLONG FM_INFO_TECH_TRUETYPE = 0x00000001;
inline constexpr FLONG FM_INFO_TECH_BITMAP = 0x00000002;
inline constexpr FLONG FM_INFO_TECH_STROKE = 0x00000004;
inline constexpr FLONG FM_INFO_TECH_OUTLINE_NOT_TRUETYPE = 0x00000008;
inline constexpr FLONG FM_INFO_ARB_XFORMS = 0x00000010;
inline constexpr FLONG FM_INFO_1BPP = 0x00000020;
inline constexpr FLONG FM_INFO_INTEGER_WIDTH = 0x00000800;
inline constexpr FLONG FM_INFO_CONSTANT_WIDTH = 0x00001000;
inline constexpr FLONG FM_INFO_NOT_CONTIGUOUS = 0x00002000;
inline constexpr FLONG FM_INFO_RIGHT_HANDED = 0x00080000;
inline constexpr FLONG FM_INFO_INTEGRAL_SCALING = 0x00100000;
inline constexpr FLONG FM_INFO_90DEGREE_ROTATIONS = 0x00200000;
inline constexpr FLONG FM_INFO_OPTICALLY_FIXED_PITCH = 0x00400000;
inline constexpr FLONG FM_INFO_DBCS_FIXED_PITCH = 0x10000000;

// IFIMETRICS.fsSelection
inline constexpr USHORT FM_SEL_ITALIC = 0x0001;
inline constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
inline constexpr USHORT FM_SEL_NEGATIVE = 0x0004;
inline constexpr USHORT FM_SEL_OUTLINED = 0x0008;
inline constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
inline constexpr USHORT FM_SEL_BOLD = 0x0020;
inline constexpr USHORT FM_SEL_REGULAR = 0x0040;

// IFIMETRICS.fsType
inline constexpr USHORT FM_NO_EMBEDDING = 0x0002;

// IFIMETRICS.ulPanoseCulture
inline constexpr ULONG FM_PANOSE_CULTURE_LATIN = 0;

// One kerning pair of a font, as DrvQueryFontTree hands them out.
struct FD_KERNINGPAIR {
    WCHAR wcFirst;
    WCHAR wcSecond;
    FWORD fwdKern;
};
static_assert(sizeof(FD_KERNINGPAIR) == 6);

// The engine objects the drawing entry points receive, and the surfaces.
#include "platform/engine/winddi_objects.h"
#include "platform/engine/winddi_surfaces.h"
// Fonts, strings and the engine's text drawing.
#include "platform/engine/winddi_fonts.h"
// The engine's own drawing: blts, stretching with halftoning, and paths, onto engine
// bitmaps (and, for a device surface, through the driver's hooks).
#include "platform/engine/winddi_engine_draw.h"
