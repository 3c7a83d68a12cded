// Packing the parse result into the self-relative ModelData block, and the bounded
// accessors and enumerations that read the block.
#include <cstring>

#include "core/model_access.h"
#include "core/model_reader.h"
#include "core/services.h"

namespace {

constexpr uint32_t kHeaderSize = flavour::kModelHeaderSize;
constexpr bool kHasGrayPatterns = !flavour::kNt351;

// Largest counts a block may hold.
constexpr uint32_t kMaxResolutions = 16;
constexpr uint32_t kMaxPageSizes = 32;
constexpr uint32_t kMaxInputSlots = 16;
constexpr uint32_t kMaxFonts = 128;
constexpr uint32_t kMaxFontCacheRecords = 16;
constexpr uint32_t kMaxGrayPatterns = 128;
constexpr uint32_t kMaxAreas = 32;

// Names in the body hold at most 127 characters and their terminator.
constexpr size_t kNameField = 128;

constexpr uint32_t kAutomaticBinString = 204;
constexpr uint32_t kAutomaticBinString351 = 1204;
constexpr uint16_t kFormSourceBin = 15;
constexpr uint16_t kFirstSlotBin = 256;
constexpr int kBinNameChars = 24;
constexpr int kFormNameChars = 64;

// The NT 3.51 settings only offer forms within these limits (0.1 mm).
constexpr LONG kMinFormWidth = 1000;
constexpr LONG kMaxFormWidth = 2970;
constexpr LONG kMinFormLength = 1480;
constexpr LONG kMaxFormLength = 4200;

uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Byte size of a body name with its terminator, never reading past its field.
uint32_t NameSize(const char* name) { return static_cast<uint32_t>(strnlen(name, kNameField - 1)) + 1; }

// Bytes reserved for the UTF-16 nick name. A model without *NickName still gets room for
// the terminator, so NickNameOffset always points at a string of its own.
uint32_t NickNameRoom(const ModelParseBody* body) {
    const uint32_t needed = 2 * NameSize(body->NickName);
    const uint32_t reserved = body->NickNameSize > needed ? body->NickNameSize : needed;
    return RoundUp4(reserved > 2 * kNameField ? 2 * kNameField : reserved);
}

// Counts of the header clamped to what the body can hold.
struct PackCounts {
    uint32_t Resolutions;
    uint32_t PageSizes;
    uint32_t InputSlots;
    uint32_t Fonts;
    uint32_t FontCaches;
    uint32_t GrayPatterns;
};

PackCounts ClampedCounts(const ModelHeader* header) {
    PackCounts counts{};
    counts.Resolutions = Min(header->ResolutionCount, kMaxResolutions);
    counts.PageSizes = Min(header->PageSizeCount, kMaxPageSizes);
    counts.InputSlots = Min(header->InputSlotCount, kMaxInputSlots);
    counts.Fonts = Min(header->FontCount, kMaxFonts);
    counts.FontCaches = Min(header->FontCacheCount, kMaxFontCacheRecords);
    counts.GrayPatterns = kHasGrayPatterns ? Min(header->GrayPatternCount, kMaxGrayPatterns) : 0;
    return counts;
}

// Stores bytes into the block at any alignment.
void StoreBytes(uint8_t* block, uint32_t offset, const void* data, uint32_t size) {
    if (size != 0) std::memcpy(block + offset, data, size);
}

// Appends a body name (with terminator) at the running end.
uint32_t AppendName(uint8_t* block, uint32_t* end, const char* name) {
    const uint32_t offset = *end;
    const uint32_t size = NameSize(name);
    StoreBytes(block, offset, name, size - 1);
    block[offset + size - 1] = 0;
    *end += size;
    return offset;
}

// Bounded byte comparison of two body names.
bool NamesEqual(const char* a, const char* b) { return strncmp(a, b, kNameField) == 0; }

// The block's size as its header states it; 0 for a missing block.
uint32_t BlockSize(const ModelData* model) {
    if (model == nullptr) return 0;
    uint32_t size = 0;
    std::memcpy(&size, model, 4);
    return size;
}

const uint8_t* BlockBytes(const ModelData* model) { return reinterpret_cast<const uint8_t*>(model); }

// True when [offset, offset + bytes) lies inside the block.
bool InBlock(const ModelData* model, uint64_t offset, uint64_t bytes) {
    return offset + bytes <= BlockSize(model);
}

// Copies an ANSI name of the block into a terminated buffer of at most 127 characters.
void CopyBlockName(const ModelData* model, uint32_t offset, char (&out)[kNameField]) {
    const char* text = ModelText(model, offset);
    const size_t length = strnlen(text, kNameField - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

// Bytes to allocate for the packed block of a parse result.
uint32_t GetPackedModelSize(const ModelHeader* header, const ModelParseBody* body) {
    const PackCounts counts = ClampedCounts(header);
    uint32_t size = kHeaderSize + NickNameRoom(body);
    size += 2 * counts.Resolutions + NameSize(body->DefaultPageSize);
    size = RoundUp4(size) + counts.PageSizes * static_cast<uint32_t>(sizeof(ModelPageEntry));
    for (uint32_t i = 0; i < counts.PageSizes; ++i) size += NameSize(body->PageSizeNames[i]);
    size = RoundUp4(size + NameSize(body->DefaultInputSlot));
    if (counts.InputSlots != 0) {
        size += counts.InputSlots * static_cast<uint32_t>(sizeof(ModelSlotEntry));
        for (uint32_t i = 0; i < counts.InputSlots; ++i) size += NameSize(body->InputSlotNames[i]);
    }
    size = RoundUp4(size + counts.Fonts);
    size = RoundUp4(size + counts.FontCaches * static_cast<uint32_t>(sizeof(FontCacheMemRecord)));
    size += counts.GrayPatterns * static_cast<uint32_t>(sizeof(GrayPatternRecord));
    return size;
}

// Lays the sections out behind the header the caller copied into `out`.
void PackModelData(ModelData* out, const ModelParseBody* body) {
    uint8_t* block = reinterpret_cast<uint8_t*>(out);
    ModelHeader header{};
    std::memcpy(&header, block, kHeaderSize);
    const PackCounts counts = ClampedCounts(&header);
    header.ResolutionCount = static_cast<uint16_t>(counts.Resolutions);
    header.PageSizeCount = counts.PageSizes;
    header.InputSlotCount = counts.InputSlots;
    header.FontCount = static_cast<uint16_t>(counts.Fonts);
    header.FontCacheCount = counts.FontCaches;

    // Nick name, UTF-16, in its reserved room (the allocation is zero-filled).
    uint32_t end = kHeaderSize;
    header.NickNameOffset = end;
    const uint32_t room = NickNameRoom(body);
    char nick[kNameField];
    const size_t nickLength = strnlen(body->NickName, kNameField - 1);
    std::memcpy(nick, body->NickName, nickLength);
    nick[nickLength] = '\0';
    WCHAR wide[kNameField] = {};
    const int converted = nickLength == 0 ? 0 : AnsiToWide(wide, nick);
    uint32_t wideChars = converted > 0 ? static_cast<uint32_t>(converted) : 0;
    if (wideChars > room / 2 - 1) wideChars = room / 2 - 1;
    StoreBytes(block, end, wide, wideChars * 2);
    std::memset(block + end + wideChars * 2, 0, 2);
    end += room;

    header.ResolutionOffset = end;
    StoreBytes(block, end, body->Resolutions, 2 * counts.Resolutions);
    end += 2 * counts.Resolutions;
    header.DefaultPageSizeOffset = AppendName(block, &end, body->DefaultPageSize);

    end = RoundUp4(end);
    header.PageSizeOffset = end;
    const uint32_t entries = end;
    end += counts.PageSizes * static_cast<uint32_t>(sizeof(ModelPageEntry));
    for (uint32_t i = 0; i < counts.PageSizes; ++i) {
        ModelPageEntry entry{};
        entry.NameOffset = AppendName(block, &end, body->PageSizeNames[i]);
        // Later records of the same name overwrite earlier ones; unmatched ones are dropped.
        for (uint32_t k = 0; k < Min(body->ImageableAreaCount, kMaxAreas); ++k) {
            const ModelImageableArea& area = body->ImageableAreas[k];
            if (NamesEqual(area.Name, body->PageSizeNames[i])) std::memcpy(entry.Imageable, area.Rect, 16);
        }
        for (uint32_t k = 0; k < Min(body->PaperDimensionCount, kMaxAreas); ++k) {
            const ModelPaperDimension& paper = body->PaperDimensions[k];
            if (!NamesEqual(paper.Name, body->PageSizeNames[i])) continue;
            entry.Width = paper.Width;
            entry.Height = paper.Height;
        }
        StoreBytes(block, entries + i * static_cast<uint32_t>(sizeof(ModelPageEntry)), &entry, sizeof(entry));
    }
    header.DefaultInputSlotOffset = AppendName(block, &end, body->DefaultInputSlot);

    end = RoundUp4(end);
    header.InputSlotOffset = 0;
    if (counts.InputSlots != 0) {
        header.InputSlotOffset = end;
        const uint32_t slots = end;
        end += counts.InputSlots * static_cast<uint32_t>(sizeof(ModelSlotEntry));
        for (uint32_t i = 0; i < counts.InputSlots; ++i) {
            ModelSlotEntry entry{};
            entry.NameOffset = AppendName(block, &end, body->InputSlotNames[i]);
            StoreBytes(block, slots + i * static_cast<uint32_t>(sizeof(ModelSlotEntry)), &entry, sizeof(entry));
        }
    }

    header.FontOffset = end;
    StoreBytes(block, end, body->FontCodes, counts.Fonts);
    end += counts.Fonts;

    header.FontCacheOffset = end;
    const uint32_t cacheBytes = counts.FontCaches * static_cast<uint32_t>(sizeof(FontCacheMemRecord));
    StoreBytes(block, end, body->FontCacheRecords, cacheBytes);
    end += cacheBytes;

    if constexpr (kHasGrayPatterns) {
        header.GrayPatternCount = counts.GrayPatterns;
        header.GrayPatternOffset = end;
        const uint32_t grayBytes = counts.GrayPatterns * static_cast<uint32_t>(sizeof(GrayPatternRecord));
        StoreBytes(block, end, body->GrayPatterns, grayBytes);
        end += grayBytes;
    }

    header.Size = end;
    // The NT 3.51 header ends before the gray-pattern fields, where the nick name starts.
    std::memcpy(block, &header, kHeaderSize);
}

// The header of a block; fields beyond the flavour's header size read as 0.
ModelHeader ReadModelHeader(const ModelData* model) {
    ModelHeader header{};
    if (model != nullptr) std::memcpy(&header, model, kHeaderSize);
    return header;
}

// The i-th paper entry, bounded by the count and the block's size.
BOOL GetModelPage(const ModelData* model, uint32_t i, ModelPageEntry* entry) {
    const ModelHeader header = ReadModelHeader(model);
    const uint64_t offset = header.PageSizeOffset + uint64_t{i} * sizeof(ModelPageEntry);
    if (i >= header.PageSizeCount || !InBlock(model, offset, sizeof(ModelPageEntry))) return FALSE;
    std::memcpy(entry, BlockBytes(model) + offset, sizeof(ModelPageEntry));
    return TRUE;
}

// The i-th slot entry, bounded by the count and the block's size.
BOOL GetModelSlot(const ModelData* model, uint32_t i, ModelSlotEntry* entry) {
    const ModelHeader header = ReadModelHeader(model);
    const uint64_t offset = header.InputSlotOffset + uint64_t{i} * sizeof(ModelSlotEntry);
    if (i >= header.InputSlotCount || header.InputSlotOffset == 0 ||
        !InBlock(model, offset, sizeof(ModelSlotEntry)))
        return FALSE;
    std::memcpy(entry, BlockBytes(model) + offset, sizeof(ModelSlotEntry));
    return TRUE;
}

// A name of the block, or "" when it does not start and end inside the block.
const char* ModelText(const ModelData* model, uint32_t offset) {
    const uint32_t size = BlockSize(model);
    if (offset < kHeaderSize || offset >= size) return "";
    const char* text = reinterpret_cast<const char*>(BlockBytes(model)) + offset;
    if (std::memchr(text, 0, size - offset) == nullptr) return "";
    return text;
}

// Copies the UTF-16 nick name out of the block, at most chars - 1 characters and a NUL.
int CopyModelNickName(const ModelData* model, WCHAR* out, int chars) {
    if (out == nullptr || chars <= 0) return 0;
    const ModelHeader header = ReadModelHeader(model);
    const uint32_t size = BlockSize(model);
    int n = 0;
    for (uint64_t offset = header.NickNameOffset; n < chars - 1 && offset + 2 <= size; offset += 2) {
        WCHAR c = 0;
        std::memcpy(&c, BlockBytes(model) + offset, 2);
        if (c == 0) break;
        out[n++] = c;
    }
    out[n] = 0;
    return n;
}

// The i-th font code; 0 when out of range.
uint8_t GetModelFontCode(const ModelData* model, uint32_t i) {
    const ModelHeader header = ReadModelHeader(model);
    const uint64_t offset = uint64_t{header.FontOffset} + i;
    if (i >= header.FontCount || !InBlock(model, offset, 1)) return 0;
    return BlockBytes(model)[offset];
}

// The i-th font-cache record, read with an unaligned load.
BOOL GetModelFontCacheRecord(const ModelData* model, uint32_t i, FontCacheMemRecord* record) {
    const ModelHeader header = ReadModelHeader(model);
    const uint64_t offset = header.FontCacheOffset + uint64_t{i} * sizeof(FontCacheMemRecord);
    if (i >= header.FontCacheCount || !InBlock(model, offset, sizeof(FontCacheMemRecord))) return FALSE;
    std::memcpy(record, BlockBytes(model) + offset, sizeof(FontCacheMemRecord));
    return TRUE;
}

// The model's default resolution in dots per inch.
uint16_t GetDefaultResolution(const ModelData* model) { return ReadModelHeader(model).DefaultResolution; }

// TRUE when dpi is one of the model's *SetResolution values.
BOOL IsResolutionSupported(const ModelData* model, int32_t dpi) {
    const ModelHeader header = ReadModelHeader(model);
    for (uint32_t i = 0; i < header.ResolutionCount; ++i) {
        const uint64_t offset = header.ResolutionOffset + uint64_t{i} * 2;
        if (!InBlock(model, offset, 2)) return FALSE;
        int16_t value = 0;
        std::memcpy(&value, BlockBytes(model) + offset, 2);
        if (value == dpi) return TRUE;
    }
    return FALSE;
}

// 1 when the model has a duplex unit.
uint32_t HasDuplexDevice(const ModelData* model) { return (ReadModelHeader(model).Flags >> 24) & 1u; }

// The bin ids of the capabilities query: the form-source bin, then one per slot.
uint32_t EnumBinIds(uint16_t* out, const ModelData* model) {
    const uint32_t slots = Min(ReadModelHeader(model).InputSlotCount, kMaxInputSlots);
    if (out != nullptr) {
        out[0] = kFormSourceBin;
        for (uint32_t i = 0; i < slots; ++i) out[i + 1] = static_cast<uint16_t>(kFirstSlotBin + i);
    }
    return 1 + slots;
}

// The bin names of the capabilities query: the automatic bin, then the slot names.
uint32_t EnumBinNames(WCHAR (*out)[24], const ModelData* model) {
    const uint32_t slots = Min(ReadModelHeader(model).InputSlotCount, kMaxInputSlots);
    if (out == nullptr) return 1 + slots;
    constexpr bool kNt351Ui = flavour::kNt351 && flavour::kUserInterface;
    std::memset(out, 0, sizeof(*out) * (1 + slots));
    LoadCoreString(kNt351Ui ? kAutomaticBinString351 : kAutomaticBinString, out[0], kBinNameChars);
    // The NT 3.51 settings fill all 24 characters; the NT 4.0 ones keep a terminator.
    const uint32_t limit = kNt351Ui ? kBinNameChars : kBinNameChars - 1;
    for (uint32_t i = 0; i < slots; ++i) {
        ModelSlotEntry entry{};
        if (!GetModelSlot(model, i, &entry)) continue;
        char name[kNameField];
        CopyBlockName(model, entry.NameOffset, name);
        WCHAR wide[kNameField] = {};
        const int converted = AnsiToWide(wide, name);
        uint32_t n = 0;
        while (converted > 0 && n < limit && n < static_cast<uint32_t>(converted) && wide[n] != 0) {
            out[i + 1][n] = wide[n];
            ++n;
        }
    }
    return 1 + slots;
}

// Names, paper ids and sizes (0.1 mm) of the spooler's forms.
uint32_t EnumFormPapers(const FORM_INFO_1W* forms, uint32_t count, WCHAR (*names)[64], uint16_t* ids,
                        POINT* sizes) {
    constexpr bool kFilterSizes = flavour::kNt351 && flavour::kUserInterface;
    if (forms == nullptr) return 0;
    uint32_t listed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const FORM_INFO_1W& form = forms[i];
        const LONG width = form.Size.cx / 100;
        const LONG length = form.Size.cy / 100;
        if (kFilterSizes && (width < kMinFormWidth || width > kMaxFormWidth || length < kMinFormLength ||
                             length > kMaxFormLength))
            continue;
        if (names != nullptr) {
            int n = 0;
            for (; form.pName != nullptr && n < kFormNameChars && form.pName[n] != 0; ++n)
                names[listed][n] = form.pName[n];
            // A name that fills the 64 characters is not terminated.
            if (n < kFormNameChars) names[listed][n] = 0;
        }
        if (ids != nullptr) ids[listed] = static_cast<uint16_t>(i + 1);
        if (sizes != nullptr) sizes[listed] = POINT{width, length};
        ++listed;
    }
    return kFilterSizes ? listed : count;
}

// Resolution pairs of the capabilities query; the default one when none is listed.
uint32_t EnumResolutions(LONG* pairs, const ModelData* model) {
    const ModelHeader header = ReadModelHeader(model);
    if (header.ResolutionCount == 0) {
        if (pairs != nullptr) {
            pairs[0] = header.DefaultResolution;
            pairs[1] = header.DefaultResolution;
        }
        return 1;
    }
    uint32_t n = 0;
    for (; n < header.ResolutionCount; ++n) {
        const uint64_t offset = header.ResolutionOffset + uint64_t{n} * 2;
        if (!InBlock(model, offset, 2)) break;
        if (pairs == nullptr) continue;
        uint16_t value = 0;
        std::memcpy(&value, BlockBytes(model) + offset, 2);
        pairs[2 * n] = value;
        pairs[2 * n + 1] = value;
    }
    return n;
}
