// The engine's clipped line runs of a path, and its parallelogram blt: the services a
// driver calls when it cannot send a path or a rotated image itself.
//
// Rules of the stand-in where the documented contracts leave a choice:
// - PATHOBJ_vEnumStartClipLines flattens the path (each Bezier curve into 8 lines,
//   closed figures closed) and measures each line in whole pixels along its major axis
//   from its start A: pixel k lies at A + 16k along that axis and A + 16k x minor /
//   |major| across it (the division truncating), and k runs from 0 to |major| / 16. A
//   run {iStart, iStop} is a maximal stretch of such k whose pixel lies inside the clip
//   and the surface. Lines of zero length and lines wholly clipped give no record. Line
//   styles are not applied (lStyleState is 0). The enumeration restarts the path's own.
// - PATHOBJ_bEnumClipLines fills one line's runs, as many as cb holds; a line with more
//   comes again with the rest. TRUE while more follow, FALSE with the last (c 0 when
//   there was none, or when cb holds no run).
// - EngPlgBlt maps the source rectangle onto the parallelogram of its three points
//   (upper left, upper right, lower left, 28.4): a target pixel whose centre falls inside
//   takes the source pixel it maps back to. In HALFTONE mode onto a one-bit target, and
//   always onto a device surface, that pixel's grey is dithered with EngStretchBlt's
//   ordered 8 x 8 halftone from the brush origin (1 is white); other modes copy it
//   through the translation. Onto a device surface the one-bit result of the
//   parallelogram's bounds (cut to the surface) goes to the driver's DrvCopyBits with
//   the caller's clip cut to the pixels the parallelogram (and the mask) covers.
#pragma once

#include <cstddef>

#include "platform/engine/winddi.h"
#include "platform/engine/winddi_engine_draw.h"

struct RUN {
    LONG iStart;
    LONG iStop;
};

struct CLIPLINE {
    POINTFIX ptfxA;
    POINTFIX ptfxB;
    LONG lStyleState;
    ULONG c;
    RUN arun[1];
};
static_assert(sizeof(CLIPLINE) == 32);
static_assert(offsetof(CLIPLINE, arun) == 24);

QEL_ENG_API void PATHOBJ_vEnumStartClipLines(PATHOBJ* ppo, CLIPOBJ* pco, SURFOBJ* pso, LINEATTRS* pla);
QEL_ENG_API BOOL PATHOBJ_bEnumClipLines(PATHOBJ* ppo, ULONG cb, CLIPLINE* pcl);

QEL_ENG_API BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                           COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                           ULONG iMode);
