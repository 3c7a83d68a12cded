// Reading the packed ModelData block: bounded accessors and the enumerations that the
// capabilities queries and the settings pages use.
#pragma once

#include "core/model_data.h"
#include "platform/spooler/winspool.h"

// Sizes of the packed block (steps of the layout) and the packer itself.
uint32_t GetPackedModelSize(const ModelHeader* header, const ModelParseBody* body);
void PackModelData(ModelData* out, const ModelParseBody* body);

// Unaligned little-endian loads from the block; out-of-range reads give 0.
ModelHeader ReadModelHeader(const ModelData* model);
// The i-th paper entry / slot entry, read with unaligned loads; FALSE when i is out of range.
BOOL GetModelPage(const ModelData* model, uint32_t i, ModelPageEntry* entry);
BOOL GetModelSlot(const ModelData* model, uint32_t i, ModelSlotEntry* entry);
// The NUL-terminated ANSI text at an offset of the block; "" when the offset is outside.
const char* ModelText(const ModelData* model, uint32_t offset);
// The nick name (UTF-16) as a pointer into the block; may be unaligned, so it is copied out.
int CopyModelNickName(const ModelData* model, WCHAR* out, int chars);
uint8_t GetModelFontCode(const ModelData* model, uint32_t i);
BOOL GetModelFontCacheRecord(const ModelData* model, uint32_t i, FontCacheMemRecord* record);

uint16_t GetDefaultResolution(const ModelData* model);
BOOL IsResolutionSupported(const ModelData* model, int32_t dpi);
uint32_t HasDuplexDevice(const ModelData* model);

uint32_t EnumBinIds(uint16_t* out, const ModelData* model);
uint32_t EnumBinNames(WCHAR (*out)[24], const ModelData* model);
uint32_t EnumFormPapers(const FORM_INFO_1W* forms, uint32_t count, WCHAR (*names)[64], uint16_t* ids,
                        POINT* sizes);
uint32_t EnumResolutions(LONG* pairs, const ModelData* model);
