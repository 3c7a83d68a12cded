// The two font-substitution lists of the user-mode graphics library: TrueType faces and
// the font brand's faces to printer faces, each from printer data or its built-in pairs,
// in the record's heap. Every list ends in four zero bytes and is walked only within
// the bytes it has, whatever the printer data held.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct SubstPairText {
    const WCHAR* Key;
    const WCHAR* Value;
};

inline constexpr uint32_t kTrueTypeSubstPairCount = 8;
inline constexpr uint32_t kBrandSubstPairCount = 4;
extern const SubstPairText kTrueTypeSubstPairs[kTrueTypeSubstPairCount];
extern const SubstPairText kBrandSubstPairs[kBrandSubstPairCount];

// Where a list comes from: the "near" value whose bit, when set, keeps the built-in
// pairs, the table value, and the built-in pairs.
struct SubstListSource {
    const WCHAR* NearName;
    DWORD NearBit;
    const WCHAR* TableName;
    const SubstPairText* Pairs;
    uint32_t PairCount;
};
// "TTNear" bit 0 with "TTSubstTable"; "THNear" bit 1 with "THSubstTable".
extern const SubstListSource kTrueTypeSubstSource;
extern const SubstListSource kBrandSubstSource;

// Lists come from the heap given, or from local memory when it is null.
// A list in the record's heap; Size is what a walk may read (the zero bytes included).
struct SubstList {
    BYTE* Data;
    uint32_t Size;
};

// Zero bytes after a list's pairs: the last string's terminator and the empty key that
// ends the walk, whatever the value's size.
inline constexpr uint32_t kSubstListPadding = 4;

// The built-in pairs, each string with its terminator, then the padding. FALSE when the
// heap fails.
BOOL MakeBuiltInSubstList(HANDLE heap, const SubstPairText* pairs, uint32_t count, SubstList* list);
// A copy of a value read from printer data, then the padding. FALSE when the heap fails.
BOOL CopySubstListValue(HANDLE heap, const void* value, uint32_t size, SubstList* list);
// The list of a printer: its table value when the near value reads as exactly 4 bytes
// with the bit clear, the table's size query reports a size that is not 0 and the table
// then reads as exactly that many bytes; otherwise (also when such a read fails) the
// built-in pairs. FALSE only when the heap fails.
BOOL LoadSubstList(HANDLE heap, HANDLE printer, const SubstListSource& source, SubstList* list);
// Returns the list's bytes to the heap and empties it.
void FreeSubstList(HANDLE heap, SubstList* list);
// The printer face for a face name: the value of the first pair whose key equals it,
// copied (at most chars - 1 characters and a NUL). FALSE when the list has no such key.
BOOL FindSubstitute(const SubstList& list, const WCHAR* face, WCHAR* out, uint32_t chars);
