// The engine objects of the drawing calls: paths, clips, brushes, transforms, line
// attributes and colour translations, with the services a driver calls on them.
// Every object a drawing entry point receives is outside input to the driver; the
// services answer a null or unknown object with their failure result (and last error
// 87) instead of touching it.
#pragma once

#include "platform/engine/winddi_drawing.h"

// The engine's general failure result of services that return a number.
inline constexpr ULONG DDI_ERROR = 0xFFFFFFFF;

// ---- fixed-point coordinates ------------------------------------------------------------
// FIX is 28.4 fixed point: a whole device pixel is 16.
using FIX = LONG;

struct POINTFIX {
    FIX x;
    FIX y;
};
static_assert(sizeof(POINTFIX) == 8);

struct RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
};
static_assert(sizeof(RECTFX) == 16);

// ---- paths --------------------------------------------------------------------------------
struct PATHOBJ {
    FLONG fl;       // PO_ flags
    ULONG cCurves;  // lines and Bezier curves of the path
};
static_assert(sizeof(PATHOBJ) == 8);

inline constexpr FLONG PO_BEZIERS = 0x00000001;
inline constexpr FLONG PO_ELLIPSE = 0x00000002;

// One piece of a subpath as PATHOBJ_bEnum hands it out. The points belong to the path
// and stay valid until the path is deleted.
struct PATHDATA {
    FLONG flags;  // PD_ flags
    ULONG count;
    POINTFIX* pptfx;
};
static_assert(sizeof(PATHDATA) == 16);
static_assert(offsetof(PATHDATA, pptfx) == 8);

// The first point of a record with PD_BEGINSUBPATH is the subpath's start point; the
// points after it are line ends or, with PD_BEZIERS, groups of three control points.
inline constexpr FLONG PD_BEGINSUBPATH = 0x00000001;
inline constexpr FLONG PD_ENDSUBPATH = 0x00000002;
inline constexpr FLONG PD_RESETSTYLE = 0x00000004;
inline constexpr FLONG PD_CLOSEFIGURE = 0x00000008;  // only on a record that ends a subpath
inline constexpr FLONG PD_BEZIERS = 0x00000010;
inline constexpr FLONG PD_ALL = 0x0000001F;

// Restarts the enumeration at the path's first record.
QEL_ENG_API void PATHOBJ_vEnumStart(PATHOBJ* ppo);
// Hands out the next record: TRUE when more records follow it, FALSE with the last one.
// Past the end (and for an unknown path) the record is empty (count 0, no points) and
// the result FALSE.
QEL_ENG_API BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// The bounds of every point of the path (control points included); all zero for an
// empty or unknown path.
QEL_ENG_API void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);
// Frees a path the engine made for the driver (CLIPOBJ_ppoGetPath). Paths that the
// engine handed in to a drawing call are not the driver's to free: they are left alone
// and the call sets last error 87.
QEL_ENG_API void EngDeletePath(PATHOBJ* ppo);

// ---- clips --------------------------------------------------------------------------------
struct CLIPOBJ {
    ULONG iUniq;      // 0: the region will not be seen again
    RECTL rclBounds;  // exclusive right and bottom
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
};
static_assert(sizeof(CLIPOBJ) == 24);
static_assert(offsetof(CLIPOBJ, iDComplexity) == 20);

// CLIPOBJ.iDComplexity: what the drawing must take into account.
inline constexpr BYTE DC_TRIVIAL = 0;
inline constexpr BYTE DC_RECT = 1;
inline constexpr BYTE DC_COMPLEX = 3;
// CLIPOBJ.iFComplexity: the whole region.
inline constexpr BYTE FC_RECT = 1;
inline constexpr BYTE FC_RECT4 = 2;
inline constexpr BYTE FC_COMPLEX = 3;
// CLIPOBJ.iMode: how the engine keeps the region.
inline constexpr BYTE TC_RECTANGLES = 0;
inline constexpr BYTE TC_PATHOBJ = 2;

// What CLIPOBJ_bEnum writes: a count, then that many rectangles.
struct ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
};
static_assert(sizeof(ENUMRECTS) == 20);
static_assert(offsetof(ENUMRECTS, arcl) == 4);

inline constexpr ULONG CT_RECTANGLES = 0;
// Orders of the rectangle enumeration.
inline constexpr ULONG CD_RIGHTDOWN = 0;
inline constexpr ULONG CD_LEFTDOWN = 1;
inline constexpr ULONG CD_RIGHTUP = 2;
inline constexpr ULONG CD_LEFTUP = 3;
inline constexpr ULONG CD_ANY = 4;

// Starts a rectangle enumeration of the region in the given order. Returns the number
// of rectangles, or 0xFFFFFFFF when there are more than cLimit (0 means no limit).
// A trivial or single-rectangle clip enumerates its bounds as one rectangle.
QEL_ENG_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection,
                                     ULONG cLimit);
// Fills the caller's ENUMRECTS buffer of cj bytes with the next rectangles, as many as
// it holds: TRUE while more rectangles follow, FALSE with the last ones; every call
// after the end gives a count of 0 and FALSE. A buffer with no room for a rectangle
// gets a count of 0 and FALSE with last error 122, so that no caller's loop spins.
QEL_ENG_API BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// The region's outline as a new engine path, which the caller frees with EngDeletePath;
// NULL when the engine cannot provide it.
QEL_ENG_API PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// ---- brushes ------------------------------------------------------------------------------
struct BRUSHOBJ {
    ULONG iSolidColor;  // 0xFFFFFFFF for a brush that is not a solid colour
    PVOID pvRbrush;     // the driver's realization once there is one
};
static_assert(sizeof(BRUSHOBJ) == 16);
static_assert(offsetof(BRUSHOBJ, pvRbrush) == 8);

// The hatch styles of DrvRealizeBrush's iHatch; HS_DDI_MAX and above mean no hatch.
inline constexpr ULONG HS_HORIZONTAL = 0;
inline constexpr ULONG HS_VERTICAL = 1;
inline constexpr ULONG HS_FDIAGONAL = 2;
inline constexpr ULONG HS_BDIAGONAL = 3;
inline constexpr ULONG HS_CROSS = 4;
inline constexpr ULONG HS_DIAGCROSS = 5;
inline constexpr ULONG HS_DDI_MAX = 6;

// The driver's realization of a pattern brush: on the first call the engine calls the
// driver's DrvRealizeBrush, which allocates the realization with BRUSHOBJ_pvAllocRbrush;
// the realization is cached in pvRbrush. NULL for a solid brush or when the driver
// fails.
QEL_ENG_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
// Memory for the realization, owned by the brush and freed with it. Only inside the
// DrvRealizeBrush call for this brush; NULL (last error 87) anywhere else.
QEL_ENG_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);

// ---- transforms ---------------------------------------------------------------------------
// Maps (x, y) to (x eM11 + y eM21 + eDx, x eM12 + y eM22 + eDy).
struct XFORML {
    FLOATL eM11;
    FLOATL eM12;
    FLOATL eM21;
    FLOATL eM22;
    FLOATL eDx;
    FLOATL eDy;
};
static_assert(sizeof(XFORML) == 24);

// The same matrix in the engine's floating-point numbers.
struct FLOATOBJ_XFORM {
    FLOATOBJ eM11;
    FLOATOBJ eM12;
    FLOATOBJ eM21;
    FLOATOBJ eM22;
    FLOATOBJ eDx;
    FLOATOBJ eDy;
};
static_assert(sizeof(FLOATOBJ_XFORM) == 6 * sizeof(FLOATOBJ));

struct XFORMOBJ {
    ULONG ulReserved;
};
static_assert(sizeof(XFORMOBJ) == 4);

// Complexity of a transform.
inline constexpr ULONG GX_IDENTITY = 0;
inline constexpr ULONG GX_OFFSET = 1;   // translation only
inline constexpr ULONG GX_SCALE = 2;    // no rotation or shear (eM12 = eM21 = 0)
inline constexpr ULONG GX_GENERAL = 3;

// Modes of XFORMOBJ_bApplyXform: forward or inverse, POINTL or POINTFIX.
inline constexpr ULONG XF_LTOL = 0;
inline constexpr ULONG XF_INV_LTOL = 1;
inline constexpr ULONG XF_LTOFX = 2;
inline constexpr ULONG XF_INV_FXTOL = 3;

// Copies the matrix (when pxform is given) and returns the complexity; DDI_ERROR for
// an unknown transform.
QEL_ENG_API ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
QEL_ENG_API ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pfxo);
// Transforms cPoints points (results rounded to the nearest whole unit). FALSE for a
// null argument, an unknown mode, an inverse of a singular matrix, or a result outside
// the 32-bit range; the output is then left unchanged.
QEL_ENG_API BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn,
                                      PVOID pvOut);

// ---- line attributes -------------------------------------------------------------------------
// A float for geometric lines, a whole number for cosmetic ones.
union FLOAT_LONG {
    FLOATL e;
    LONG l;
};
static_assert(sizeof(FLOAT_LONG) == 4);

struct LINEATTRS {
    FLONG fl;             // LA_ flags
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;   // geometric: world units (float); cosmetic: pixels (long)
    FLOATL eMiterLimit;
    ULONG cstyle;         // entries of pstyle; 0 for a solid line
    FLOAT_LONG* pstyle;   // dash and gap lengths, alternately
    FLOAT_LONG elStyleState;
};
static_assert(sizeof(LINEATTRS) == 40);
static_assert(offsetof(LINEATTRS, pstyle) == 24);
static_assert(offsetof(LINEATTRS, elStyleState) == 32);

inline constexpr FLONG LA_GEOMETRIC = 0x00000001;
inline constexpr FLONG LA_ALTERNATE = 0x00000002;
inline constexpr FLONG LA_STARTGAP = 0x00000004;
inline constexpr FLONG LA_STYLED = 0x00000008;

inline constexpr ULONG JOIN_ROUND = 0;
inline constexpr ULONG JOIN_BEVEL = 1;
inline constexpr ULONG JOIN_MITER = 2;

inline constexpr ULONG ENDCAP_ROUND = 0;
inline constexpr ULONG ENDCAP_SQUARE = 1;
inline constexpr ULONG ENDCAP_BUTT = 2;

// ---- colour translations ------------------------------------------------------------------------
struct XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;   // XO_ flags
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;  // entries of pulXlate
    ULONG* pulXlate; // XO_TABLE: the destination colour of each source index
};
static_assert(sizeof(XLATEOBJ) == 24);
static_assert(offsetof(XLATEOBJ, pulXlate) == 16);

inline constexpr FLONG XO_TRIVIAL = 0x00000001;
inline constexpr FLONG XO_TABLE = 0x00000002;
inline constexpr FLONG XO_TO_MONO = 0x00000004;

// Palettes of XLATEOBJ_cGetPalette.
inline constexpr ULONG XO_SRCPALETTE = 1;
inline constexpr ULONG XO_DESTPALETTE = 2;

// The destination index of a source index: itself for a trivial translation, the
// table's entry for a table; 0xFFFFFFFF (-1) for an index past the table or an unknown
// translation.
QEL_ENG_API ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
// Copies at most cPal colours of the source or destination palette and returns how
// many it copied; with no buffer, the palette's size. 0 for an unknown translation or
// palette.
QEL_ENG_API ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);
