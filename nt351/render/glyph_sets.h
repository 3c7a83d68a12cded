// The run-time glyph sets of the user-mode graphics library: the single-byte set from
// code page 1252 and the Shift-JIS set from code page 932, both built when the driver
// is enabled and kept while it is (LocalAlloc blocks, freed with LocalFree).
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"

// A range of Shift-JIS codes: first, first + 1, ... (count codes).
struct DbcsRange {
    uint16_t First;
    uint32_t Count;
};

// The printer's 103 ranges of codes in table order, ended by a zero code.
extern const DbcsRange DbcsRangeTable[];
inline constexpr uint32_t kDbcsRangeCount = 103;
inline constexpr BYTE kShiftJisCharSet = 0x80;

// The single-byte set (handles are the byte codes) or null.
FD_GLYPHSET* BuildAnsiGlyphSet();
// The Shift-JIS set for character set 0x80 (handles are the codes), otherwise null.
FD_GLYPHSET* CreateGlyphSet(BYTE charSet);

// The codes of DbcsRangeTable as a byte string (a code of 256 or more as its high byte
// then its low byte, a smaller one as one byte) with a terminating zero; with a null
// buffer only the size. Other character sets: 0 and nothing written.
uint32_t ListDbcsCodes(BYTE* buffer, BYTE charSet);

// Bytes 0 to 255 of code page 1252 as characters, sorted together with their bytes;
// returns the number of runs they make.
uint32_t MapCodePage1252(WCHAR chars[256], BYTE bytes[256]);
// Insertion sort by character, each byte moving with its character; equal characters
// keep their order.
void SortCodePoints(WCHAR* chars, BYTE* bytes, uint32_t n);
// The runs of n sorted entries: a run holds strictly consecutive characters, and of
// entries with one character only the first counts. With a set (sized by
// GlyphSetBytes), writes its header, runs and handles. Returns the number of runs.
uint32_t BuildGlyphRuns(const WCHAR* chars, const BYTE* bytes, uint32_t n, uint32_t runs, FD_GLYPHSET* set);
// The bytes of a set of `glyphs` handles in `runs` runs, and the header-and-runs part
// that cjThis covers, in our record.
size_t GlyphSetBytes(uint32_t glyphs, uint32_t runs);
ULONG GlyphSetHeaderBytes(uint32_t runs);
