// Small printer models for the device-mode tests, packed from model description text the
// way the libraries pack the real file.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/flavour.h"
#include "core/model_access.h"
#include "core/model_data.h"
#include "core/model_reader.h"

namespace devmode_test {

// A packed ModelData block built from description text.
class TestModel {
public:
    explicit TestModel(const std::string& text) {
        auto header = std::make_unique<ModelHeader>();
        auto body = std::make_unique<ModelParseBody>();
        InitModelParse(header.get(), body.get());
        auto ctx = std::make_unique<ModelParseContext>();
        SetModelParseView(ctx.get(), text.data(), static_cast<uint32_t>(text.size()));
        ParseModelDescription(header.get(), body.get(), ctx.get());
        block_.assign(GetPackedModelSize(header.get(), body.get()) + 8, 0);
        std::memcpy(block_.data(), header.get(), flavour::kModelHeaderSize);
        PackModelData(Get(), body.get());
    }
    ModelData* Get() { return reinterpret_cast<ModelData*>(block_.data()); }

private:
    std::vector<uint8_t> block_;
};

// 600 and 300 dpi, three input slots, an A4 paper with an imageable area, a duplex unit.
inline const char kDuplexModel[] =
    "*NickName: \"Test Duplex\"\n"
    "*DefaultResolution: 600\n"
    "*SetResolution: 600\n"
    "*SetResolution: 300\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A3: \"\"\n"
    "*PageSize A4: \"\"\n"
    "*ImageableArea A4: \"20 0 577 30\"\n"
    "*PaperDimension A4: \"595 842\"\n"
    "*InputSlot Hopper1: \"\"\n"
    "*InputSlot Hopper2: \"\"\n"
    "*InputSlot Hopper3: \"\"\n"
    "*DuplexDevice: 1\n";

// 600 dpi only, no input slots, no duplex unit, no paper named like a default form.
inline const char kSimplexModel[] =
    "*NickName: \"Test Simplex\"\n"
    "*DefaultResolution: 600\n"
    "*SetResolution: 600\n"
    "*PageSize B4: \"\"\n"
    "*ImageableArea B4: \"10 0 500 10\"\n";

}  // namespace devmode_test
