// Surfaces: the device surface, engine bitmaps, and the services that make, lock and
// erase them.
//
// Rules of the stand-in where the interface's contract leaves a choice:
// - EngCreateBitmap: lWidth is the stride in bytes; 0 asks for the smallest stride that
//   is a whole number of 32-bit words, any other value must hold a row (a caller's
//   buffer may have any stride that does). A bottom-up bitmap (no BMF_TOPDOWN) keeps
//   its last row first in memory: pvBits is the buffer, pvScan0 its top row and lDelta
//   negative. Formats 1, 4, 8, 16, 24 and 32 bits per pixel; pixels of the 1- and
//   4-bit formats are packed from the most significant bit.
// - The colour of EngEraseSurface is a pixel value in the bitmap's format: its low
//   1, 4, 8, 16, 24 or 32 bits are stored, little-endian. So on a one-bit bitmap
//   0xFFFFFF (and any odd value) sets bit 1, which the driver's two-colour palette
//   (black, white) reads as white.
// - A surface deleted while it is locked goes when its last lock is released; its
//   handle is invalid at once.
#pragma once

#include "platform/engine/winddi_drawing.h"

using HBITMAP = void*;

// SURFOBJ.iType.
inline constexpr USHORT STYPE_BITMAP = 0;
inline constexpr USHORT STYPE_DEVICE = 1;
inline constexpr USHORT STYPE_DEVBITMAP = 3;

// EngCreateBitmap flags; BMF_TOPDOWN is also SURFOBJ.fjBitmap's.
inline constexpr FLONG BMF_TOPDOWN = 0x0001;
inline constexpr FLONG BMF_NOZEROINIT = 0x0002;
inline constexpr FLONG BMF_DONTCACHE = 0x0004;
inline constexpr FLONG BMF_USERMEM = 0x0008;

// EngAssociateSurface hooks: the drawing calls the engine hands to the driver.
inline constexpr FLONG HOOK_BITBLT = 0x00000001;
inline constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
inline constexpr FLONG HOOK_PLGBLT = 0x00000004;
inline constexpr FLONG HOOK_TEXTOUT = 0x00000008;
inline constexpr FLONG HOOK_PAINT = 0x00000010;
inline constexpr FLONG HOOK_STROKEPATH = 0x00000020;
inline constexpr FLONG HOOK_FILLPATH = 0x00000040;
inline constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
inline constexpr FLONG HOOK_LINETO = 0x00000100;
inline constexpr FLONG HOOK_COPYBITS = 0x00000400;

// A surface the driver draws itself; iFormatCompat is the format it resembles.
QEL_ENG_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// A bitmap in engine memory (pvBits null) or over the caller's buffer; 0 on failure,
// with no error code (the engine's call sets none).
QEL_ENG_API HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// Makes the surface the device's, with the drawing calls the driver hooks.
QEL_ENG_API BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
// Marks a bitmap as a banding surface: the engine renders a page into it band by band.
QEL_ENG_API BOOL EngMarkBandingSurface(HSURF hsurf);
// The surface's object, until EngUnlockSurface; null for anything that is not a surface.
QEL_ENG_API SURFOBJ* EngLockSurface(HSURF hsurf);
QEL_ENG_API void EngUnlockSurface(SURFOBJ* pso);
// Deletes a surface of EngCreateDeviceSurface or EngCreateBitmap (not the caller's bits).
QEL_ENG_API BOOL EngDeleteSurface(HSURF hsurf);
// Fills the rectangle, cut to the bitmap, with a pixel value of the bitmap's format.
QEL_ENG_API BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
