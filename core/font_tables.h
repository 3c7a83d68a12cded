// The printer's resident font names and codes, the Japanese device faces with the string
// ids that name them, the built-in TrueType substitution pairs and the font cards.
#pragma once

#include <cstdint>

#include "core/name_codes.h"

// Printer font name -> font code (1, 2, 5-56); ends with a null name whose code is 57.
extern const NameCodeEntry FontCodeTable[];

struct DeviceFaceEntry {
    const char* Name;       // printer font name
    uint32_t FaceStringId;  // string resource naming the face (shared by a family's styles)
    uint32_t FontCode;
};
// The 40 Japanese faces in code order (17-56); ends with an all-zero entry.
extern const DeviceFaceEntry DeviceFaceTable[];

struct SubstIdPair {
    uint32_t TrueTypeFaceId;  // string id of the TrueType face
    uint32_t PrinterFaceId;   // string id of the printer face
};
// Built-in TrueType to printer face pairs; ends with {0, 0}.
extern const SubstIdPair DefaultSubstIdTable[];

struct FontCardEntry {
    uint32_t FaceStringId;   // string id of the card's horizontal face
    uint32_t FirstFontCode;  // first of the card's eight font codes
};
// The three optional font cards; ends with {0, 0}.
extern const FontCardEntry FontCardTable[];

// String ids of the font cards' names in the user-interface libraries, in the order of
// FontCardTable.
inline constexpr uint32_t kFontCardNameIds[3] = {4069, 5365, 1477};

// The font code of a printer font name; 0 when the name is not a printer font.
uint32_t LookupFontCode(const char* name);
// The printer font name of a font code; null when the code is not used.
const char* FontNameOfCode(uint32_t code);
