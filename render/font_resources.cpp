// The device-font metrics records and string resources of the library, read through the
// engine's EngFindResource from the library's own module.
#include "render/font_resources.h"
#include "render/services.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/model_access.h"

namespace {

uint16_t LoadU16(const BYTE* p) {
    uint16_t v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

uint64_t AlignUp4(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// TRUE when an 8-bit text starts at `at`, 4-byte aligned, and ends inside `end`;
// its length goes to *length.
bool IsTextAt(const BYTE* bytes, uint32_t at, uint32_t end, uint32_t* length) {
    if (at < sizeof(DeviceFontMetricsHeader) || at >= end || at % 4 != 0) return false;
    const void* nul = std::memchr(bytes + at, 0, end - at);
    if (nul == nullptr) return false;
    *length = static_cast<uint32_t>(static_cast<const BYTE*>(nul) - (bytes + at));
    return true;
}

// TRUE when a UTF-16 name starts at `at` of the IFIMETRICS and ends inside its cjThis.
bool IsWideNameAt(const BYTE* ifi, PTRDIFF at, uint32_t cjThis) {
    if (at < static_cast<PTRDIFF>(sizeof(IFIMETRICS)) || at >= static_cast<PTRDIFF>(cjThis) || at % 2 != 0) {
        return false;
    }
    for (auto i = static_cast<uint32_t>(at); i + 1 < cjThis; i += 2) {
        if (LoadU16(ifi + i) == 0) return true;
    }
    return false;
}

// TRUE when the IFIMETRICS at `at` lies inside the record with its names.
bool IsIfiMetricsAt(const BYTE* bytes, uint32_t at, uint32_t size) {
    if (at < sizeof(DeviceFontMetricsHeader) || at % alignof(IFIMETRICS) != 0 ||
        reinterpret_cast<uintptr_t>(bytes + at) % alignof(IFIMETRICS) != 0 ||
        uint64_t{at} + sizeof(IFIMETRICS) > size) {
        return false;
    }
    const BYTE* ifi = bytes + at;
    IFIMETRICS head;
    std::memcpy(&head, ifi, sizeof(head));
    if (head.cjThis < sizeof(IFIMETRICS) || uint64_t{at} + head.cjThis > size) return false;
    for (PTRDIFF name : {head.dpwszFamilyName, head.dpwszStyleName, head.dpwszFaceName, head.dpwszUniqueName}) {
        if (!IsWideNameAt(ifi, name, head.cjThis)) return false;
    }
    return true;
}

// Block id and entry of a string id.
struct StringPlace {
    INT block;
    uint32_t entry;
};
StringPlace PlaceOfString(uint32_t id) {
    return {static_cast<INT>(id / kStringsPerBlock + 1), id % kStringsPerBlock};
}

}  // namespace

// ---- metrics records ----------------------------------------------------------------------

// The header of a record, loaded byte by byte.
DeviceFontMetricsHeader ReadDeviceFontHeader(const void* record) {
    DeviceFontMetricsHeader header;
    std::memcpy(&header, record, sizeof(header));
    return header;
}

// The code table follows the widths on a 4-byte boundary.
uint32_t DeviceFontCodesOffset(const DeviceFontMetricsHeader& header) {
    return static_cast<uint32_t>(AlignUp4(uint64_t{header.WidthsOffset} + 2 * uint64_t{header.CharCount}));
}

// Checks every offset and count of a record against its size.
bool IsDeviceFontRecord(const void* bytes, uint32_t size) {
    if (bytes == nullptr || size < sizeof(DeviceFontMetricsHeader)) return false;
    const auto* b = static_cast<const BYTE*>(bytes);
    const DeviceFontMetricsHeader h = ReadDeviceFontHeader(b);
    if (h.Version != kDeviceFontMetricsVersion || h.Size < sizeof(DeviceFontMetricsHeader) || h.Size > size) {
        return false;
    }
    uint32_t length = 0;
    for (uint32_t at : {h.FaceNameOffset, h.FullNameOffset, h.FamilyNameOffset}) {
        if (!IsTextAt(b, at, h.Size, &length)) return false;
    }
    // The text code of a font reads the selection code's eighth character.
    if (!IsTextAt(b, h.SelectionCodeOffset, h.Size, &length) || length != 8) return false;
    if (h.KerningPairsOffset % 4 != 0 ||
        uint64_t{h.KerningPairsOffset} + uint64_t{h.KerningPairCount} * sizeof(FD_KERNINGPAIR) > h.Size) {
        return false;
    }
    if (h.CharCount == 0 || h.WidthsOffset < sizeof(DeviceFontMetricsHeader) || h.WidthsOffset % 4 != 0 ||
        AlignUp4(uint64_t{h.WidthsOffset} + 2 * uint64_t{h.CharCount}) + h.CharCount > h.Size) {
        return false;
    }
    return IsIfiMetricsAt(b, h.IfiMetricsOffset, h.Size);
}

// The IFIMETRICS is handed to the engine where it lies, so it is not copied.
const IFIMETRICS* DeviceFontIfiMetrics(const void* record) {
    const DeviceFontMetricsHeader h = ReadDeviceFontHeader(record);
    return reinterpret_cast<const IFIMETRICS*>(static_cast<const BYTE*>(record) + h.IfiMetricsOffset);
}

// The metrics resource of the model's i-th font code.
const void* GetFont(const PrinterPdev* pdev, uint32_t i, HANDLE* resource) {
    *resource = nullptr;
    if (pdev == nullptr || pdev->pModelData == nullptr) return nullptr;
    if (i == 0 || i > ReadModelHeader(pdev->pModelData).FontCount) {
        if constexpr (flavour::kNt351) SetCoreLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint32_t code = GetModelFontCode(pdev->pModelData, i - 1);
    ULONG size = 0;
    const void* record =
        LoadModuleResource(pdev->hModule, static_cast<int>(code), kFontMetricsResourceType, &size, resource);
    if (record == nullptr) return nullptr;
    if (!IsDeviceFontRecord(record, size)) {
        ReleaseModuleResource(*resource);
        *resource = nullptr;
        SetCoreLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return record;
}

const void* LoadDeviceFontResource(const PrinterPdev* pdev, uint32_t i) {
    HANDLE resource = nullptr;
    const void* record = GetFont(pdev, i, &resource);
    ReleaseModuleResource(resource);
    return record;
}

// ---- string resources ---------------------------------------------------------------------

// Walks the counted strings of a block to its entry, every length checked against the
// block's size.
uint32_t ReadBlockString(const void* block, uint32_t size, uint32_t entry, WCHAR* buffer, uint32_t n) {
    if (buffer == nullptr || n == 0) return 0;
    buffer[0] = 0;
    if (block == nullptr || entry >= kStringsPerBlock) return 0;
    const auto* b = static_cast<const BYTE*>(block);
    uint64_t at = 0;
    for (uint32_t i = 0;; ++i) {
        if (at + 2 > size) return 0;
        const uint16_t length = LoadU16(b + at);
        at += 2;
        if (at + 2 * uint64_t{length} > size) return 0;
        if (i == entry) {
            const uint32_t copied = length < n - 1 ? length : n - 1;
            std::memcpy(buffer, b + at, copied * sizeof(WCHAR));
            buffer[copied] = 0;
            return copied;
        }
        at += 2 * uint64_t{length};
    }
}

// The block of a string id is resource (id / 16) + 1 of type 6.
uint32_t LoadDriverString(HANDLE module, uint32_t id, WCHAR* buffer, uint32_t n) {
    if (buffer == nullptr || n == 0) return 0;
    buffer[0] = 0;
    if constexpr (flavour::kNt351) {
        const char16_t* text = CompiledDriverString(id);
        uint32_t copied = 0;
        for (; text != nullptr && text[copied] != 0 && copied + 1 < n; ++copied) buffer[copied] = text[copied];
        buffer[copied] = 0;
        return copied;
    }
    if (module == nullptr) return 0;
    const StringPlace place = PlaceOfString(id);
    ULONG size = 0;
    const void* block = FindModuleResource(module, place.block, kStringResourceType, &size);
    return ReadBlockString(block, size, place.entry, buffer, n);
}

// ---- widths and lengths -------------------------------------------------------------------

// First the code itself, then the bullet 0x95, then the space, then the first entry.
uint32_t GlyphWidthOfCode(const BYTE* codes, const void* widths, BYTE code, uint32_t n) {
    if (codes == nullptr || widths == nullptr || n == 0) return 0;
    const auto* w = static_cast<const BYTE*>(widths);
    for (BYTE wanted : {code, BYTE{0x95}, BYTE{0x20}}) {
        const void* found = std::memchr(codes, wanted, n);
        if (found != nullptr) return LoadU16(w + 2 * (static_cast<const BYTE*>(found) - codes));
    }
    return LoadU16(w);
}

// The exact length rounded up, in integers: the square of a 32-bit vector's length fits
// in 64 bits, and the square root is corrected to the smallest r with r * r >= n.
LONG ApproxVectorLength(LONG x, LONG y) {
    const uint64_t ax = x < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{x}) : static_cast<uint64_t>(x);
    const uint64_t ay = y < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{y}) : static_cast<uint64_t>(y);
    const uint64_t squared = ax * ax + ay * ay;
    auto length = static_cast<uint64_t>(std::sqrt(static_cast<double>(squared)));
    while (length > 0 && length * length > squared) --length;
    while (length * length < squared) ++length;
    constexpr uint64_t kLongMax = 0x7FFFFFFF;
    return static_cast<LONG>(length > kLongMax ? kLongMax : length);
}
