// The model description loader of the NT 3.51 libraries, which have no cache file and
// no shared slot: the text is read with plain 2048-byte file reads into one static parse
// area, the parse result of the last file is kept while the same file is asked for, and
// every caller receives its own packed copy. Built only into the NT 3.51 flavours.
#pragma once

#include "core/model_data.h"
#include "platform/base/wintypes.h"

// Creates and deletes the module lock that serialises the loader (the graphics
// library's driver enable and disable, the settings library's process attach and
// detach). Deleting it also forgets the held parse result. A second Init changes nothing.
void InitModelDescriptionLock();
void DeleteModelDescriptionLock();

// A new ModelData block (GlobalAlloc, fixed, zeroed) for the model description file;
// the caller frees it with GlobalFree. Null for an empty name, a file that cannot be
// opened or read to its end, a failed allocation, or before the lock exists.
ModelData* ReadModelDescription(const WCHAR* dataFile);

// The file name whose parse result is held (empty when none), copied out for tests.
void GetHeldModelDescriptionName(WCHAR (&out)[MAX_PATH]);
