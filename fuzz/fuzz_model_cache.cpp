// Arbitrary bytes as a cache file: whatever the check accepts must be walkable by every
// accessor of the packed block without reading outside Size. The block is copied into
// an allocation of exactly its size, so a read past Size is a sanitizer finding.
#include <cstdint>
#include <cstring>

#include "core/model_access.h"
#include "core/model_cache.h"

namespace {

// A name the check vouched for must come back whole and shorter than its field.
void ExpectName(const ModelData* model, uint32_t offset) {
    const char* text = ModelText(model, offset);
    if (std::strlen(text) > 127) __builtin_trap();
    if (text[0] == 0 && reinterpret_cast<const uint8_t*>(model)[offset] != 0) __builtin_trap();
}

void WalkBlock(const ModelData* model) {
    const ModelHeader h = ReadModelHeader(model);
    WCHAR nick[130];
    CopyModelNickName(model, nick, 130);
    ExpectName(model, h.DefaultPageSizeOffset);
    ExpectName(model, h.DefaultInputSlotOffset);
    for (uint32_t i = 0; i < h.PageSizeCount; ++i) {
        ModelPageEntry page{};
        if (!GetModelPage(model, i, &page)) __builtin_trap();
        ExpectName(model, page.NameOffset);
    }
    for (uint32_t i = 0; i < h.InputSlotCount; ++i) {
        ModelSlotEntry slot{};
        if (!GetModelSlot(model, i, &slot)) __builtin_trap();
        ExpectName(model, slot.NameOffset);
    }
    for (uint32_t i = 0; i < h.FontCount; ++i) GetModelFontCode(model, i);
    for (uint32_t i = 0; i < h.FontCacheCount; ++i) {
        FontCacheMemRecord record{};
        if (!GetModelFontCacheRecord(model, i, &record)) __builtin_trap();
    }
    GetDefaultResolution(model);
    HasDuplexDevice(model);
    LONG pairs[2 * 16];
    const uint32_t resolutions = EnumResolutions(pairs, model);
    for (uint32_t i = 0; i < resolutions; ++i) IsResolutionSupported(model, pairs[2 * i]);
    uint16_t bins[17];
    if (EnumBinIds(nullptr, model) > 17) __builtin_trap();
    EnumBinIds(bins, model);
    WCHAR names[17][24];
    if (EnumBinNames(nullptr, model) > 17) __builtin_trap();
    EnumBinNames(names, model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxModelDataSize + 16) return 0;
    // A fresh allocation of exactly `size` bytes, so a read past it is caught.
    auto* block = new uint8_t[size == 0 ? 1 : size];
    if (size != 0) std::memcpy(block, data, size);
    if (CheckModelDataBlock(block, static_cast<uint32_t>(size))) {
        WalkBlock(reinterpret_cast<const ModelData*>(block));
    }
    delete[] block;
    return 0;
}
