// The model description: its reader state, the parse result and the packed,
// self-relative ModelData block that every library reads (and the cache file stores).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/flavour.h"
#include "platform/base/wintypes.h"

// ---- the packed block --------------------------------------------------------------

// Head of ModelData. The NT 3.51 flavour stores only the first 68 bytes (no gray patterns).
struct ModelHeader {
    uint32_t Size;
    uint32_t Version;
    uint32_t Flags;
    uint32_t NickNameOffset;
    uint32_t LanguageLevel;
    uint16_t DefaultResolution;
    uint16_t ResolutionCount;
    uint32_t ResolutionOffset;
    uint32_t PageSizeCount;
    uint32_t PageSizeOffset;
    uint32_t DefaultPageSizeOffset;
    uint32_t InputSlotCount;
    uint32_t InputSlotOffset;
    uint32_t DefaultInputSlotOffset;
    uint16_t FontCount;
    uint16_t DefaultFont;
    uint32_t FontOffset;
    uint32_t FontCacheCount;
    uint32_t FontCacheOffset;
    uint32_t GrayPatternCount;
    uint32_t GrayPatternOffset;
};
static_assert(sizeof(ModelHeader) == 76);
static_assert(offsetof(ModelHeader, LanguageLevel) == 16);
static_assert(offsetof(ModelHeader, DefaultResolution) == 20);
static_assert(offsetof(ModelHeader, ResolutionOffset) == 24);
static_assert(offsetof(ModelHeader, InputSlotOffset) == 44);
static_assert(offsetof(ModelHeader, FontCount) == 52);
static_assert(offsetof(ModelHeader, FontOffset) == 56);
static_assert(offsetof(ModelHeader, GrayPatternCount) == 68);
static_assert(offsetof(ModelHeader, GrayPatternOffset) == 72);

inline constexpr uint32_t kModelVersion = 1024;

// ModelData is the block itself: a header followed by its sections. Code reads the
// sections through the accessors of model_access.h, never by casting into the block.
struct ModelData {
    ModelHeader Header;
};

struct ModelPageEntry {
    uint32_t NameOffset;
    uint32_t Reserved[2];
    int32_t Imageable[4];  // left, top, right, bottom, 1/100 inch
    int32_t Width;         // 1/100 inch
    int32_t Height;
};
static_assert(sizeof(ModelPageEntry) == 36);
static_assert(offsetof(ModelPageEntry, Imageable) == 12);
static_assert(offsetof(ModelPageEntry, Width) == 28);

struct ModelSlotEntry {
    uint32_t NameOffset;
    uint32_t Reserved;
};
static_assert(sizeof(ModelSlotEntry) == 8);

struct FontCacheMemRecord {
    int32_t MemoryKB;
    int32_t Limits[5];
};
static_assert(sizeof(FontCacheMemRecord) == 24);

struct GrayPatternRecord {
    uint16_t Values[2];
    uint8_t Pattern[8];
};
static_assert(sizeof(GrayPatternRecord) == 12);

// Flag bits of ModelHeader.Flags.
namespace model_flag {
inline constexpr uint32_t RPQMargin = 1u << 0;
inline constexpr uint32_t BitmapCompress = 1u << 1;
inline constexpr uint32_t FontCache = 1u << 2;
inline constexpr uint32_t PrintAgent = 1u << 3;
inline constexpr uint32_t CompatibleM = 1u << 8;
inline constexpr uint32_t PLSort = 1u << 9;
inline constexpr uint32_t PaperQuality = 1u << 10;
inline constexpr uint32_t Collate = 1u << 11;
inline constexpr uint32_t RePrint = 1u << 12;
inline constexpr uint32_t PrintDepth = 1u << 13;
inline constexpr uint32_t FormOverlay = 1u << 14;
inline constexpr uint32_t PSW = 1u << 15;
inline constexpr uint32_t WakeUp = 1u << 16;
inline constexpr uint32_t OCRFixedPitch = 1u << 17;
inline constexpr uint32_t FaceUpDown = 1u << 18;
inline constexpr uint32_t FineDither = 1u << 19;
inline constexpr uint32_t FontCard = 1u << 20;
inline constexpr uint32_t PLSortLink = 1u << 21;
inline constexpr uint32_t PaperSizeErr = 1u << 22;
inline constexpr uint32_t Dispersion = 1u << 23;
inline constexpr uint32_t DuplexDevice = 1u << 24;
inline constexpr uint32_t SorterDevice = 1u << 25;
inline constexpr uint32_t OutPJL = 1u << 26;
inline constexpr uint32_t DirectMargin = 1u << 27;
inline constexpr uint32_t FontCache2 = 1u << 28;
}  // namespace model_flag

// ---- the parse ---------------------------------------------------------------------

struct ModelImageableArea {
    char Name[128];
    int32_t Rect[4];  // left, top, right, bottom
};

struct ModelPaperDimension {
    char Name[128];
    int32_t Width;
    int32_t Height;
};

struct ModelParseBody {
    uint32_t NickNameSize;
    char NickName[128];
    uint16_t Resolutions[16];
    char DefaultPageSize[128];
    char PageSizeNames[32][256];
    uint32_t ImageableAreaCount;
    ModelImageableArea ImageableAreas[32];
    uint32_t PaperDimensionCount;
    ModelPaperDimension PaperDimensions[32];
    uint8_t FontCodes[128];
    char DefaultInputSlot[128];
    char InputSlotNames[16][256];
    FontCacheMemRecord FontCacheRecords[16];
    GrayPatternRecord GrayPatterns[128];
};

struct ModelParseContext;
// Refills the context's Buffer from its input; returns AtEnd. Null when the whole
// input is one view (the NT 4.0 libraries' mapping).
using ModelRefillFn = uint32_t (*)(ModelParseContext* ctx);

struct ModelParseContext {
    char Buffer[2048];
    int32_t BytesLeft;
    const char* Next;
    char Line[161];
    char* Cursor;
    uint32_t AtEnd;
    void* hView;
    ModelRefillFn Refill;
};
