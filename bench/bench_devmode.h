// The device mode the whole-page benchmarks print with: the sample printer's default on
// A3, everything as a bitmap.
#pragma once

#include <cstdint>
#include <string>

#include "core/devmode.h"
#include "core/model_cache.h"

namespace bench_devmode {

// False when the model does not load.
inline bool A3Bitmap(const std::u16string& model, uint16_t zoom, uint16_t pagesPerSheet, DriverDevmode* devmode) {
    ModelData* data = LoadModelData(model.c_str());
    if (data == nullptr) return false;
    *devmode = DriverDevmode{};
    SetDefaultDevmode(devmode, nullptr, data, TRUE);
    ReleaseModelData(data);
    constexpr SHORT kA3 = 8;
    devmode->Public.dmPaperSize = kA3;
    devmode->Private.Flags |= devmode_flag::AllBitmap;
    devmode->Private.PagesPerSheet = pagesPerSheet;
    if (zoom != 100) {
        devmode->Private.Zoom = zoom;
        devmode->Private.Flags |= devmode_flag::ZoomGiven;
    }
    return true;
}

}  // namespace bench_devmode
