// Loading a printer model's ModelData: the cache file beside the model description,
// the compile from the text, and (user-interface flavours) the process-wide slot that
// shares the last block loaded between every caller of the spooler process.
#pragma once

#include <cstdint>

#include "core/model_data.h"
#include "platform/base/wintypes.h"

// The process-wide slot of the user-interface flavours. Data is null when empty;
// DataFile is the model description path that Data was loaded from.
struct ModelDataSlot {
    ModelData* Data;
    uint16_t RefCount;
    WCHAR DataFile[MAX_PATH];
};

// The largest block the packer can make: the header, a 127-character nick name in
// UTF-16, 16 resolutions, the default paper name, 32 papers and 16 slots with names of
// 127 characters, the default slot name, 128 font codes, 16 font-cache records, 128 gray
// patterns, and at most 3 bytes before each of the two aligned tables. A cache file
// claiming more is not a cache file.
inline constexpr uint32_t kMaxModelDataSize = 76 + 256 + 16 * 2 + 128 + 3 + 32 * (36 + 128) + 128 + 3 +
                                              16 * (8 + 128) + 128 + 16 * 24 + 128 * 12;

// The model data of a printer (its DRIVER_INFO_2 data file), shared through the slot in
// the user-interface flavours; null on failure. Give it back with ReleaseModelData.
ModelData* GetModelData(HANDLE hPrinter);
// Gives back a block of GetModelData (or any block of this file): the slot's block loses
// one holder and stays in the slot; any other block is freed.
void ReleaseModelData(ModelData* model);

// A new block for the model description: the cache when it passes, else compiled from
// the text (and, in the user-interface flavours, written to the cache). Null on failure.
ModelData* LoadModelData(const WCHAR* dataFile);
// A new block copied from the cache file, or null when there is none, it is older than
// the text (not in the kernel-mode flavour, which has no file times) or fails the check.
ModelData* ReadModelDataCache(const WCHAR* dataFile);
// The cache path of a model description: the extension after the last '.' of the file
// name replaced by VBP, or ".VBP" appended. FALSE (and out empty) when the result
// would not fit MAX_PATH or would name the model description itself.
BOOL MakeModelCachePath(WCHAR* out, const WCHAR* dataFile);
// Writes the block as the cache file, through a temporary file renamed over it; failures
// are ignored. Does nothing in the kernel-mode flavour.
void WriteModelDataCache(const WCHAR* dataFile, const ModelData* model);
// A new block parsed and packed from the model description text, without the cache.
ModelData* CompileModelDescription(const WCHAR* dataFile);

// TRUE when `bytes` of `size` form a block that every accessor can walk: the header
// (size, version, language level 2), every count within its maximum, every section
// inside Size, the sections in their packed order without overlap, every name
// terminated inside the block and every font code one of the resident faces.
BOOL CheckModelDataBlock(const void* bytes, uint32_t size);

// Start-up and shutdown of the slot (process attach and detach of the user-interface
// library): Init creates the lock and empties the slot; Free frees the slot's block and
// deletes the lock. Both do nothing in the kernel-mode flavour.
void InitModelDataSlot();
void FreeModelDataSlot();
// The slot's lock, for the printer upgrade that holds it around its own GetModelData;
// it is re-entrant for the same thread.
void EnterModelDataLock();
void LeaveModelDataLock();
// A copy of the slot taken under the lock (for tests and diagnostics).
ModelDataSlot ReadModelDataSlot();
