// The graphics library's process-wide state: made once by the first DrvEnableDriver that succeeds and kept
// while the library is loaded, shared by every device record.
#pragma once

#include "platform/engine/winddi.h"
#include "render/pdev.h"

// Engine pool tag of the glyph-set copy: the library's general tag, as the library
// tags its memory with two tags only (the record's blocks and everything else).
inline constexpr ULONG kGlyphSetTag = kPdevMemTag;

// Resource type and id of the stored Shift-JIS glyph set.
inline constexpr INT kGlyphSetResourceType = 260;
inline constexpr INT kGlyphSetResourceId = 1;

// Held around the model-data load of DrvEnablePDEV.
HSEMAPHORE ModelLoadSemaphore();
// Held around LoadDbcsGlyphSet.
HSEMAPHORE FontTreeSemaphore();
// The engine's glyph set of the 256 single-byte ANSI characters.
FD_GLYPHSET* AnsiGlyphSet();
// The Shift-JIS glyph set once loaded; null before.
FD_GLYPHSET* DbcsGlyphSet();

// The engine's glyph set of the 256 single-byte ANSI characters, made for the caller to
// keep; null when the engine could not make it.
FD_GLYPHSET* ComputeGlyphSet();
// The Shift-JIS glyph set, copied from resource 260/1 of the module on first use; null
// when the resource is missing, malformed or cannot be copied. Callers hold
// FontTreeSemaphore.
FD_GLYPHSET* LoadDbcsGlyphSet(HANDLE module);
// Converts a stored glyph set (no pointers: four 32-bit words, 8 bytes a run, then
// the 32-bit handles of all runs) into an engine block holding an FD_GLYPHSET with
// its run pointers set; null when the bytes do not describe a whole set.
FD_GLYPHSET* CopyStoredGlyphSet(const void* bytes, ULONG size);
