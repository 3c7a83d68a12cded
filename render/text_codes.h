// The characters of the printer fonts: the glyph-name table of the single-byte fonts,
// and the code filter of the double-byte (Shift-JIS) fonts, which turns codes the
// printer fonts do not hold into the printer's replacement character or hands them to
// the glyph images.
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"

// One row of the glyph-name table: the glyph's PostScript name, its printer byte, a
// flag (0x80 for the rows a printing lookup never reaches) and its Unicode value.
struct GlyphNameRow {
    const char* Name;
    uint8_t Code;
    uint8_t Flag;
    uint16_t Unicode;
};
inline constexpr uint32_t kGlyphNameRows = 231;
extern const GlyphNameRow GlyphNameTable[kGlyphNameRows];

// What a printer font prints in place of a code it does not hold: the single-byte
// replacement and the double-byte one (a centred dot).
inline constexpr uint16_t kSingleByteReplacement = 0xA5;
inline constexpr uint16_t kDoubleByteReplacement = 0x8145;
// The double-byte blank, which prints nothing.
inline constexpr uint16_t kDoubleByteBlank = 0x8140;
// A printer byte value meaning "no printer code: print the glyph as an image".
inline constexpr int32_t kAsGlyphImage = -1;

// The printer byte of a single-byte device font's glyph handle (its ANSI code).
uint8_t DeviceSingleByteCode(HGLYPH hg);
// The printer byte of a Unicode character of a single-byte font substituted for a
// TrueType face, or kAsGlyphImage.
int32_t SubstitutedSingleByteCode(WCHAR c);
// The Unicode value of a glyph handle of a single-byte font: the first row with that
// code, '.' without one.
WCHAR UnicodeOfHandle(HGLYPH hg);

// A single-byte code in a double-byte font: the control and upper codes print as the
// replacement.
uint16_t FilterSingleByte(uint16_t code);
// TRUE when no printer font holds the double-byte code (JIS78 fonts lack more codes).
bool IsUndefinedDoubleByte(uint16_t code, bool jis78);
// The double-byte code the printer is sent.
uint16_t FilterDoubleByte(uint16_t code, bool jis78);
// TRUE for the double-byte codes a vertical font prints turned by 270 degrees.
bool IsTurnedInVertical(uint16_t code);
// TRUE when a double-byte code converted from a substituted face's Unicode character
// must go as a glyph image (user and vendor areas, and the forms the printer's vertical
// fonts do not draw upright).
bool SubstitutedDoubleByteAsImage(uint16_t code, bool verticalMode);
