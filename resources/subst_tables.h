// The default "TTSubstTable", "THSubstTable" and "OutPaperTable" values, carried as
// RCDATA resources 2000, 2001 and 2002 by the user-interface libraries.
#pragma once

#include <cstdint>

inline constexpr uint32_t kDefaultTTSubstTableId = 2000;
inline constexpr uint32_t kDefaultTHSubstTableId = 2001;
inline constexpr uint32_t kDefaultOutPaperTableId = 2002;

inline constexpr uint32_t kDefaultTTSubstTableSize = 200;   // 8 pairs
inline constexpr uint32_t kDefaultTHSubstTableSize = 104;   // 4 pairs
inline constexpr uint32_t kDefaultOutPaperTableSize = 372;  // 14 pairs

extern const uint8_t kDefaultTTSubstTable[kDefaultTTSubstTableSize];
extern const uint8_t kDefaultTHSubstTable[kDefaultTHSubstTableSize];
extern const uint8_t kDefaultOutPaperTable[kDefaultOutPaperTableSize];
