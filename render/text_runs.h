// The characters of a printer-font string as the printer takes them: the printer
// position of each character, and runs of characters written as one character (CC),
// a run at the font's own advance (CD) or a run with offsets (CE).
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"

struct PrinterPdev;

// One character of a printer-font string, made before its run is written.
struct CharEntry {
    uint16_t wChar;       // printer code
    POINTL ptl;           // printer position (page pixels, doubled when coordinates are)
    int8_t dx;            // offset to the next character beyond the advance
    int8_t dy;
    bool fOffsetValid;    // dx, dy fit a run
    uint32_t cLeft;       // characters of the string after this one
    bool fDoubleByte;     // a two-byte code
    int32_t iStyle;       // style word to send first, or -1
    bool fVertical;       // printed in vertical mode
    bool fSwapSizes;      // exchange the double-byte sizes first
    int32_t iRotation;    // the character's own escapement, or -1
};

// String kinds of PrinterPdev.dwTextWork.
inline constexpr uint32_t kSingleByteString = 1;
inline constexpr uint32_t kDoubleByteString = 2;

// Most characters one CD run or one CE run holds.
inline constexpr uint32_t kMaxPlainRun = 255;
inline constexpr uint32_t kMaxOffsetRun = 65535;

// The printer position of a character whose glyph position is p and offset o into
// PrinterPdev.ptlChar: the ascent and cell offsets of the printer font for the
// escapement.
void ComputeCharOrigin(PrinterPdev* pdev, POINTL p, POINTL o);

// C7 with the escapement (turned by 90 degrees on rotated cells) unless the printer
// holds that angle.
void SendEscapement(PrinterPdev* pdev, int32_t angle);

// A move to a point already doubled for a 300-dpi printer.
void MoveToCharPoint(PrinterPdev* pdev, POINTL point);

// Writes the entries as runs; PrinterPdev.dwTextWork tells the string's kind.
void WriteCharRun(PrinterPdev* pdev, CharEntry* entries, uint32_t count);
