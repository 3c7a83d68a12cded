// The render tests' sample printer, built here against the NT 3.51 library's objects.
// This library reads its model without a cache file, and so does the fixture: a cache
// written beside the shared sample would change what the NT 4.0 tests load.
#include "core/model_data.h"
#include "core/model_loader_nt351.h"
#include "platform/base/winbase.h"

ModelData* ReadSampleModel(const WCHAR* dataFile);
void ReleaseSampleModel(ModelData* model);

#define LoadModelData ReadSampleModel
#define ReleaseModelData ReleaseSampleModel
#include "tests/render/sample_printer.cpp"
#undef LoadModelData
#undef ReleaseModelData

// The loader's lock is the driver enable's between tests; the fixture takes it only for
// its own read, so that a test of the enable finds none.
ModelData* ReadSampleModel(const WCHAR* dataFile) {
    InitModelDescriptionLock();
    ModelData* model = ReadModelDescription(dataFile);
    DeleteModelDescriptionLock();
    return model;
}

void ReleaseSampleModel(ModelData* model) {
    if (model != nullptr) GlobalFree(model);
}
