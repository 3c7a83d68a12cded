// The font of a text call: a TrueType face replaced by a printer font through the
// substitution pairs, and the realisation of a printer font as the printer's font
// commands (code name and font id, sizes, escapement, style).
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"

struct PrinterPdev;

// What DrvTextOut knows of the string it is writing.
struct TextRequest {
    FLONG flAccel;          // the string's placement flags
    ULONG iFace;            // the printer font (1-based), 0 for glyph text
    bool fSubstituted;      // a printer font in place of a TrueType face
    bool fPrinterFont;      // the text goes in a printer font
    bool fJustified;        // the pitch test found extra spacing
    int32_t lExtraSpace[2]; // extra spacing per space character, x and y, in 28.4 / 64
    int32_t lExtraOther[2]; // extra spacing per other character
};

// The text output's bits of the ModeWord (PrinterPdev.flMode).
namespace text_mode {
inline constexpr uint32_t VerticalFont = 1u << 14;
inline constexpr uint32_t Realise = 1u << 15;
inline constexpr uint32_t PrinterFontText = 1u << 16;
inline constexpr uint32_t HorizontalDoubleByte = 1u << 17;
}  // namespace text_mode

// Slots of FontCache.awFontCache.
namespace font_slot {
inline constexpr uint32_t StyleSent = 0;
inline constexpr uint32_t StyleWork = 1;
inline constexpr uint32_t DoubleC5 = 2;
inline constexpr uint32_t DoubleC6 = 3;
inline constexpr uint32_t SingleHeight = 4;
inline constexpr uint32_t SingleWidth = 5;
inline constexpr uint32_t FontId = 6;
}  // namespace font_slot

// Bits of the style word (C8).
inline constexpr uint16_t kStyleBold = 0x0001;
inline constexpr uint16_t kStyleItalic = 0x0002;
inline constexpr uint16_t kStyleVertical = 0x8000;

// Bits of PrinterPdev.fFontKind.
inline constexpr uint16_t kFontKindDoubleByte = 0x0001;
inline constexpr uint16_t kFontKindVertical = 0x0002;

// TRUE when the job lets a printer font stand in for the font: a TrueType face with
// TrueType-to-printer-fonts set, or in the user-mode library also a face of the font
// brand (font type bit 0) with brand-to-printer-fonts set.
bool IsSubstitutable(const PrinterPdev* pdev, const FONTOBJ* pfo);

// The offered printer font (1-based) that the substitution pairs give the font, or 0;
// records in PrinterPdev.fSubstSjis whether its face is Shift-JIS. A TrueType face is
// looked up in the TrueType list, a brand face (user-mode library) in the brand list.
ULONG SubstituteIFace(PrinterPdev* pdev, FONTOBJ* pfo);

// The printer font id of a font's eight-character code name.
uint16_t PrinterFontId(const char* code);
// The escapement in degrees of a font transform's matrix (x 1000 x 18432 / resolution
// in each element, as SelectFont scales it).
int32_t EscapementOfMatrix(int64_t m11, int64_t m12, int64_t m21, int64_t m22);
// The escapement of the font's transform for this record's resolution; `substituted`
// scales the matrix as a substituted TrueType face's.
int32_t FontEscapement(const PrinterPdev* pdev, XFORMOBJ* pxo, bool substituted);

// Realises the font: glyph text, or a printer font with its id, sizes, escapement and
// style sent to the printer where they differ from its caches. FALSE when the font's
// metrics cannot be had.
BOOL SelectFont(PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, const TextRequest& state);

// TRUE for the OCR faces (code name ending in '4' OCR-B or '9' OCR-K).
bool IsOcrFont(const PrinterPdev* pdev);
// TRUE for OCR-K, the double-byte font that is sent as a single-byte one.
bool IsOcrK(const PrinterPdev* pdev);
// opcode 00 value (u16) unless `cache` holds the value already.
void WriteCachedFontWord(PrinterPdev* pdev, uint8_t opcode, uint16_t value, uint16_t* cache);
// opcode 00 value (u16), always.
void WriteFontWord(PrinterPdev* pdev, uint8_t opcode, uint16_t value);
