// The device fonts the library offers the engine: the record of an offered font, its
// kerning pairs in the order the engine expects, and the widths the font queries and
// the text output share.
#pragma once

#include <cstdint>

#include "platform/engine/winddi.h"
#include "render/pdev.h"

// The metrics record of offered font `face` (1-based); null, with last error 87, when
// the face is not one of the record's offered fonts.
const void* OfferedFontRecord(const PrinterPdev* pdev, ULONG face);

// The kerning pairs of offered font `face` as the engine takes them: sorted by second
// then first character and ended by a zeroed pair. Built on first use into a block of
// the record, which frees it; null when the font has no pairs or memory fails.
const FD_KERNINGPAIR* SortedKerningPairs(PrinterPdev* pdev, ULONG face);

// TRUE when the record's font answers in Shift-JIS widths (its character set is 0x80,
// 0x81 or 0x88).
bool IsDoubleByteFont(const IFIMETRICS& ifi);

// The advance of a glyph handle in 1/1000 em, as DrvQueryAdvanceWidths measures it:
// full and half width for the double-byte faces (1200 and 600 for a selection code
// whose eighth character is '9'), the width table for the others.
uint32_t AdvanceOfHandle(const void* record, HGLYPH hg);
