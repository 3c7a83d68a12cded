// Building and reading the two substitution lists.
#include "nt351/render/subst_lists.h"

#include <cstring>
#include <initializer_list>

#include "core/subst_table.h"
#include "platform/base/winbase.h"
#include "platform/spooler/winspool.h"

// Builds flat lists that map a font face name to a printer face: key, value, key, value, each
// string with its terminator, closed by zero padding. LoadSubstList takes the printer's table if
// the near value allows it and the table reads whole, and falls back to the built-in pairs
// otherwise. FindSubstitute then searches the bytes, and FreeSubstList needs the same heap
// argument that the list was made with.
const SubstPairText kTrueTypeSubstPairs[kTrueTypeSubstPairCount] = {
    {u"ＭＳ 明朝", u"明朝"},     {u"@ＭＳ 明朝", u"@明朝"},     {u"ＭＳ ゴシック", u"ｺﾞｼｯｸ"},
    {u"@ＭＳ ゴシック", u"@ｺﾞｼｯｸ"}, {u"ＴＨ 明朝", u"明朝"},     {u"@ＴＨ 明朝", u"@明朝"},
    {u"ＴＨ ゴシック", u"ｺﾞｼｯｸ"}, {u"@ＴＨ ゴシック", u"@ｺﾞｼｯｸ"},
};

const SubstPairText kBrandSubstPairs[kBrandSubstPairCount] = {
    {u"TH 明朝", u"明朝"},
    {u"@TH 明朝", u"@明朝"},
    {u"TH ｺﾞｼｯｸ", u"ｺﾞｼｯｸ"},
    {u"@TH ｺﾞｼｯｸ", u"@ｺﾞｼｯｸ"},
};

const SubstListSource kTrueTypeSubstSource = {u"TTNear", 0x1, u"TTSubstTable", kTrueTypeSubstPairs,
                                              kTrueTypeSubstPairCount};
const SubstListSource kBrandSubstSource = {u"THNear", 0x2, u"THSubstTable", kBrandSubstPairs, kBrandSubstPairCount};

namespace {

// A zeroed block of the heap, or of local memory without one (as the record's own
// allocator does for a record without a heap).
void* ListAlloc(HANDLE heap, size_t bytes) {
    // Both branches zero the block, and the list makers rely on it: none of them writes the
    // padding bytes itself.
    return heap != nullptr ? HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes) : LocalAlloc(LPTR, bytes);
}
void ListFree(HANDLE heap, void* block) {
    if (heap != nullptr) {
        HeapFree(heap, 0, block);
    } else {
        LocalFree(block);
    }
}

// Whether printer data lets the table value stand in for the built-in pairs.
bool NearAllowsTable(HANDLE printer, const SubstListSource& source) {
    DWORD value = 0, type = 0, needed = 0;
    const DWORD result = GetPrinterDataW(printer, const_cast<LPWSTR>(source.NearName), &type,
                                         reinterpret_cast<LPBYTE>(&value), sizeof value, &needed);
    // A missing or wrongly sized near value counts as a refusal, so the built-in pairs are used.
    return result == ERROR_SUCCESS && needed == sizeof value && (value & source.NearBit) == 0;
}

// The table value read into a padded heap block; FALSE when it is missing, empty, or does
// not read as the size its query gave.
bool ReadTableValue(HANDLE heap, HANDLE printer, const SubstListSource& source, SubstList* list) {
    auto* name = const_cast<LPWSTR>(source.TableName);
    DWORD type = 0, size = 0;
    // With no buffer the query is expected to fail and report the size; success means there is
    // nothing to read. The upper bound keeps size plus padding within 32 bits.
    if (GetPrinterDataW(printer, name, &type, nullptr, 0, &size) == ERROR_SUCCESS || size == 0 ||
        size > 0xFFFFFFFFu - kSubstListPadding) {
        return false;
    }
    auto* data = static_cast<BYTE*>(ListAlloc(heap, size_t{size} + kSubstListPadding));
    if (data == nullptr) return false;
    DWORD got = 0;
    // The value can change between the two calls, so a different size now discards the block.
    if (GetPrinterDataW(printer, name, &type, data, size, &got) != ERROR_SUCCESS || got != size) {
        ListFree(heap, data);
        return false;
    }
    list->Data = data;
    list->Size = size + kSubstListPadding;
    return true;
}

size_t TextBytes(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return (n + 1) * sizeof(WCHAR);
}

}  // namespace

BOOL MakeBuiltInSubstList(HANDLE heap, const SubstPairText* pairs, uint32_t count, SubstList* list) {
    list->Data = nullptr;
    list->Size = 0;
    size_t total = kSubstListPadding;
    // The first brand pair adds (5 + 1) * 2 = 12 bytes for its key and (2 + 1) * 2 = 6 for its
    // value to the 4 bytes of padding.
    for (uint32_t i = 0; i < count; ++i) total += TextBytes(pairs[i].Key) + TextBytes(pairs[i].Value);
    auto* data = static_cast<BYTE*>(ListAlloc(heap, total));
    if (data == nullptr) return FALSE;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        for (const WCHAR* text : {pairs[i].Key, pairs[i].Value}) {
            const size_t bytes = TextBytes(text);
            std::memcpy(data + at, text, bytes);
            at += bytes;
        }
    }
    list->Data = data;
    list->Size = static_cast<uint32_t>(total);
    return TRUE;
}

BOOL CopySubstListValue(HANDLE heap, const void* value, uint32_t size, SubstList* list) {
    list->Data = nullptr;
    list->Size = 0;
    // A null value is accepted with size 0 and gives a list of padding alone, which holds no
    // pairs.
    if (size > 0xFFFFFFFFu - kSubstListPadding || (value == nullptr && size != 0)) return FALSE;
    auto* data = static_cast<BYTE*>(ListAlloc(heap, size_t{size} + kSubstListPadding));
    if (data == nullptr) return FALSE;
    if (size != 0) std::memcpy(data, value, size);
    list->Data = data;
    list->Size = size + kSubstListPadding;
    return TRUE;
}

BOOL LoadSubstList(HANDLE heap, HANDLE printer, const SubstListSource& source, SubstList* list) {
    list->Data = nullptr;
    list->Size = 0;
    // ReadTableValue fills the list only on success, so the fallback starts from an empty one with
    // nothing to free.
    if (NearAllowsTable(printer, source) && ReadTableValue(heap, printer, source, list)) return TRUE;
    return MakeBuiltInSubstList(heap, source.Pairs, source.PairCount, list);
}

void FreeSubstList(HANDLE heap, SubstList* list) {
    if (list->Data != nullptr) ListFree(heap, list->Data);
    // Cleared so that a second call with this list frees nothing.
    list->Data = nullptr;
    list->Size = 0;
}

BOOL FindSubstitute(const SubstList& list, const WCHAR* face, WCHAR* out, uint32_t chars) {
    // Emptied first, so out holds an empty string when no substitute is found.
    if (out != nullptr && chars > 0) out[0] = 0;
    SubstString value{};
    if (list.Data == nullptr || face == nullptr || !FindSubstValue(list.Data, list.Size, face, &value)) return FALSE;
    // A key whose value the list's zero bytes end names no printer face.
    if (value.Chars == 0) return FALSE;
    if (out != nullptr) CopySubstString(list.Data, value, out, chars);
    return TRUE;
}
