// The graphics library's entry points as the engine calls them. DrvEnableDriver is
// the library's only export; the engine reaches the others through the table it
// returns, so they are hidden.
#pragma once

#include "platform/engine/winddi.h"

// C linkage keeps the name unmangled so that it can be found by name, and default visibility keeps
// it exported even when the build hides symbols by default.
#define QEL_DDI_EXPORT extern "C" __attribute__((visibility("default")))
// Hidden visibility only takes the name out of the library's dynamic symbols. The address can
// still be handed over in the table, and code inside the library can call the function directly,
// as the brush image code does with DrvBitBlt.
#define QEL_DDI extern "C" __attribute__((visibility("hidden")))

QEL_DDI_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);

// One row of the entry table DrvEnableDriver hands over.
template <typename F>
DRVFN DdiEntry(ULONG index, F* function) {
    // The cast drops the signature, so the compiler cannot check that the index and the function
    // belong together. The engine calls through the signature it associates with the index; a
    // mismatched pair would be called with the wrong arguments.
    return DRVFN{index, reinterpret_cast<PFN>(function)};
}

// ---- device record and surface ------------------------------------------------------
QEL_DDI DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat,
                             HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                             ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                             HANDLE hDriver);
QEL_DDI BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
// Hands over the engine's handle for the finished device, so it comes after DrvEnablePDEV and
// before DrvEnableSurface.
QEL_DDI void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
QEL_DDI void DrvDisablePDEV(DHPDEV dhpdev);
QEL_DDI HSURF DrvEnableSurface(DHPDEV dhpdev);
// Undoes DrvEnableSurface and comes before DrvDisablePDEV, since the surface depends on the device
// record.
QEL_DDI void DrvDisableSurface(DHPDEV dhpdev);

// ---- text and fonts -------------------------------------------------------------------
QEL_DDI ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
// The mix carries two codes: the foreground's in the low byte and the background's in the next.
QEL_DDI BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                        RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                        MIX mix);
QEL_DDI IFIMETRICS* DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
QEL_DDI PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                               ULONG_PTR* pid);
QEL_DDI LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg,
                              GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
QEL_DDI BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg,
                                   PVOID pvWidths, ULONG cGlyphs);

// ---- blts -------------------------------------------------------------------------------
QEL_DDI BOOL DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                       XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                       BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
QEL_DDI BOOL DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                           XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                           RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
// Has no brush, mask or ROP parameter: it is a plain source copy, what DrvBitBlt does under
// 0xCCCC.
QEL_DDI BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                         RECTL* prclDest, POINTL* pptlSrc);

// ---- document and pages --------------------------------------------------------------
QEL_DDI BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
// Opens a page inside a document: DrvStartDoc comes first, drawing calls follow, and DrvSendPage
// closes the page before the next one starts or DrvEndDoc ends the job.
QEL_DDI BOOL DrvStartPage(SURFOBJ* pso);
QEL_DDI BOOL DrvSendPage(SURFOBJ* pso);
QEL_DDI BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl);

// ---- paths and brushes -----------------------------------------------------------------
QEL_DDI BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                           POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
QEL_DDI BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                         POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
// One call for both figures, with a brush for each but a shared brush origin and clip; the mix is
// the fill's.
QEL_DDI BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                  BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                  POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
// Takes no rectangle: the clip object alone describes the area to paint.
QEL_DDI BOOL DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
// Called by the engine when a drawing call needs a brush's realisation that is not yet kept. The
// result lives in memory from BRUSHOBJ_pvAllocRbrush, laid out as RealizedBrush, which is what the
// brush code later reads.
QEL_DDI BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                             SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);

// ---- escapes, dithering, banding -----------------------------------------------------
QEL_DDI ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                        PVOID pvOut);
QEL_DDI ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
QEL_DDI BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
// Ends the current band and reports the origin of the next through pptl, so it follows
// DrvStartBanding, which gives the first one.
QEL_DDI BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl);
