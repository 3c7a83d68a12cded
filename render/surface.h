// The drawing surface of a device record and the device reset within a job. A job is
// drawn either on a device surface, whose drawing calls the library hooks and turns
// into printer commands, or, when everything is printed as a bitmap, on a one-bit page
// bitmap that the engine renders into and the library sends band by band.
#pragma once

#include "platform/engine/winddi.h"

struct PrinterPdev;

// Drawing calls hooked on the device surface, and on the banding page bitmap.
inline constexpr FLONG kDeviceSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT |
                                             HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH |
                                             HOOK_COPYBITS;
inline constexpr FLONG kBandingSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS;
static_assert(kDeviceSurfaceHooks == 0x4FB && kBandingSurfaceHooks == 0x403);
// The NT 3.51 whole-page bitmap's calls that the library sees first.
inline constexpr FLONG kPageBitmapHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_PLGBLT | HOOK_TEXTOUT;
static_assert(kPageBitmapHooks == 0x0F);

// Row stride in bytes of a one-bit bitmap: whole 32-bit words.
LONG BandingStride(LONG width);
// The one-bit top-down page bitmap, marked for banding and associated with the record's
// device; 0 (and nothing left behind) when any of the three steps fails.
HBITMAP CreateBandingSurface(PrinterPdev* pdev, LONG width, LONG height);
// The NT 3.51 whole-page bitmap: one bit per pixel, top-down, zeroed by the engine, no
// banding mark, associated with the record's device; 0 (and nothing left behind) when
// either step fails.
HBITMAP CreatePageBitmap(PrinterPdev* pdev, LONG width, LONG height);
