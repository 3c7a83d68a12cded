// The bounded SubstTable walker.
#include "core/subst_table.h"

namespace {

// The character at a byte offset, read as two little-endian bytes.
WCHAR LoadChar(const BYTE* data, uint32_t offset) {
    return static_cast<WCHAR>(data[offset] | (data[offset + 1] << 8));
}

// Reads one string at cursor->Next; FALSE when its NUL lies beyond the table.
BOOL ReadString(const SubstCursor* cursor, uint32_t at, SubstString* out) {
    const uint32_t end = cursor->Size & ~1u;
    for (uint32_t offset = at; offset + 2 <= end; offset += 2) {
        if (LoadChar(cursor->Data, offset) == 0) {
            out->Offset = at;
            out->Chars = (offset - at) / 2;
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

// Starts a walk over a table of size bytes.
void StartSubstWalk(SubstCursor* cursor, const void* data, uint32_t size) {
    cursor->Data = static_cast<const BYTE*>(data);
    cursor->Size = data == nullptr ? 0 : size;
    cursor->Next = 0;
}

// Reads the next whole (key, value) pair.
BOOL NextSubstPair(SubstCursor* cursor, SubstPair* pair) {
    SubstString key{};
    SubstString value{};
    if (!ReadString(cursor, cursor->Next, &key) || key.Chars == 0) return FALSE;
    const uint32_t valueAt = key.Offset + (key.Chars + 1) * 2;
    if (!ReadString(cursor, valueAt, &value)) return FALSE;
    cursor->Next = value.Offset + (value.Chars + 1) * 2;
    pair->Key = key;
    pair->Value = value;
    return TRUE;
}

// Counts the whole pairs of a table.
uint32_t CountSubstPairs(const void* data, uint32_t size) {
    SubstCursor cursor;
    SubstPair pair;
    uint32_t count = 0;
    StartSubstWalk(&cursor, data, size);
    while (NextSubstPair(&cursor, &pair)) ++count;
    return count;
}

// Bytes taken by the table's whole pairs.
uint32_t SubstPairsSize(const void* data, uint32_t size) {
    SubstCursor cursor;
    SubstPair pair;
    StartSubstWalk(&cursor, data, size);
    while (NextSubstPair(&cursor, &pair)) {
    }
    return cursor.Next;
}

// One character of a string of the table.
WCHAR SubstChar(const void* data, SubstString text, uint32_t i) {
    return LoadChar(static_cast<const BYTE*>(data), text.Offset + i * 2);
}

// Exact comparison of a table string with a NUL-terminated text.
BOOL SubstStringEquals(const void* data, SubstString text, const WCHAR* other) {
    if (other == nullptr) return text.Chars == 0;
    for (uint32_t i = 0; i < text.Chars; ++i) {
        if (other[i] != SubstChar(data, text, i)) return FALSE;  // also stops at other's NUL
    }
    return other[text.Chars] == 0;
}

// Bounded copy of a table string.
uint32_t CopySubstString(const void* data, SubstString text, WCHAR* out, uint32_t chars) {
    if (chars == 0) return 0;
    const uint32_t n = text.Chars < chars - 1 ? text.Chars : chars - 1;
    for (uint32_t i = 0; i < n; ++i) out[i] = SubstChar(data, text, i);
    out[n] = 0;
    return n;
}

// Looks a key up among the table's pairs.
BOOL FindSubstValue(const void* data, uint32_t size, const WCHAR* key, SubstString* value) {
    SubstCursor cursor;
    SubstPair pair;
    StartSubstWalk(&cursor, data, size);
    while (NextSubstPair(&cursor, &pair)) {
        if (SubstStringEquals(data, pair.Key, key)) {
            *value = pair.Value;
            return TRUE;
        }
    }
    return FALSE;
}

// The stored size of a table resource.
uint32_t SubstResourceSize(const void* data, uint32_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (bytes == nullptr) return 0;
    for (uint32_t i = size; i > 0; --i) {
        if (bytes[i - 1] == 0) continue;
        uint32_t stored = (i - 1) + 4;
        if (stored & 1u) --stored;
        return stored < size ? stored : size & ~1u;
    }
    return 0;
}
