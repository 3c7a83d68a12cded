// A SubstTable: NUL-terminated UTF-16 strings taken two at a time as (key, value), with
// no count and no end marker; its byte size travels beside it. Tables come from printer
// data, from resources and from the driver's own lists, so the walker reads them as
// bytes (they may be unaligned) and never past the given size.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

// One string of a table: where it starts (bytes from the table's start) and its length
// in characters without the NUL.
struct SubstString {
    uint32_t Offset;
    uint32_t Chars;
};

struct SubstPair {
    SubstString Key;
    SubstString Value;
};

// Walk state over one table.
struct SubstCursor {
    const BYTE* Data;
    uint32_t Size;  // bytes; a trailing odd byte is never read
    uint32_t Next;  // byte offset of the next key
};

// Starts a walk over size bytes at data (null data walks an empty table).
void StartSubstWalk(SubstCursor* cursor, const void* data, uint32_t size);
// The next whole pair; FALSE at the end. The walk ends at an unterminated string, at a
// key without value and at an empty key (the driver's in-memory lists end with one).
BOOL NextSubstPair(SubstCursor* cursor, SubstPair* pair);

// Number of whole pairs of a table.
uint32_t CountSubstPairs(const void* data, uint32_t size);
// Bytes of the table's whole pairs, from its start to the NUL of the last value.
uint32_t SubstPairsSize(const void* data, uint32_t size);

// Character i of a string of the table.
WCHAR SubstChar(const void* data, SubstString text, uint32_t i);
// TRUE when the string equals text exactly (text null counts as empty).
BOOL SubstStringEquals(const void* data, SubstString text, const WCHAR* other);
// Copies at most chars - 1 characters of the string and a NUL into out; chars 0 copies
// nothing. Returns the characters copied without the NUL.
uint32_t CopySubstString(const void* data, SubstString text, WCHAR* out, uint32_t chars);
// The value of the first pair whose key equals key exactly; FALSE when there is none.
BOOL FindSubstValue(const void* data, uint32_t size, const WCHAR* key, SubstString* value);

// The size a table resource is stored with: the position of its last non-zero byte + 4,
// less one when odd, which ends at the NUL of its last string and drops the padding that
// follows; 0 for a table of zeros.
uint32_t SubstResourceSize(const void* data, uint32_t size);
