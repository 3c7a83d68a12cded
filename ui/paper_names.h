// Paper names on the settings side: the paper codes with their string-table names, the
// conversion papers ("A3->A4", ...), the paper page's pictures, the automatic zoom of a
// conversion and the paper code of the effective output paper.
#pragma once

#include <cstdint>

#include "ui/ui_platform.h"

struct UiContext;

// The paper codes in the order every lookup tries them: nine papers, then the 14
// conversion codes 257 to 270.
inline constexpr uint16_t kPaperCodes[] = {8, 9, 11, 12, 13, 1, 43, 69, 91, 257, 258, 259, 260, 261, 262,
                                           263, 264, 265, 266, 267, 268, 269, 270};
inline constexpr uint16_t kFirstConversionCode = 257;
inline constexpr uint16_t kLastConversionCode = 270;
// String ids: the short name of a code is string kShortNameBase + code.
inline constexpr uint32_t kShortNameBase = 20000;
// Pictures of the paper page: 4000 + row, landscape 10000 more; 4023 for other papers.
inline constexpr uint16_t kPaperPictureBase = 4000;
inline constexpr uint16_t kOtherPaperPicture = 4023;
inline constexpr uint16_t kLandscapePictureOffset = 10000;

// Exact equality of two terminated texts.
bool SameText(const WCHAR* a, const WCHAR* b);
// TRUE when the names are equal, a form's "B4 (JIS)" and "B5 (JIS)" also matching the
// string table's "B4" and "B5".
BOOL PaperNameMatches(const WCHAR* formName, const WCHAR* tableName);
// TRUE when the name is one of the 14 conversion names (strings 257 to 270).
BOOL IsConversionLabel(const WCHAR* name);
// The picture of the working copy's paper and orientation.
uint16_t PaperIconByName(const UiContext* context);
// Sets the working and committed Zoom for a conversion (100 when there is none).
void ComputeConversionZoom(UiContext* context, HWND dialog);
// The paper code of the effective output paper of the working copy; 0 for a paper
// without a code (a user form). The device mode is not changed.
uint16_t ResolveOutputPaperCode(const UiContext* context, HWND dialog);
