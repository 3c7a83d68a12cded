// Model description bytes through the NT 3.51 libraries' loader, which reads the file in
// 2048-byte pieces: the block must be the one that packing the whole text in one view
// gives, byte for byte.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/model_access.h"
#include "core/model_loader_nt351.h"
#include "core/model_reader.h"
#include "core/services.h"

namespace {

std::string g_folder;
std::string g_paths[2];

// The run's files go when the fuzzer exits.
void RemoveFiles() {
    for (const std::string& path : g_paths) std::remove(path.c_str());
    rmdir(g_folder.c_str());
}

void Setup() {
    char pattern[] = "/tmp/qel_fuzz_loader351_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    g_folder = pattern;
    g_paths[0] = g_folder + "/a.dat";
    g_paths[1] = g_folder + "/b.dat";
    std::atexit(RemoveFiles);
    InitModelDescriptionLock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    if (size > 0x40000) return 0;
    // Two names in turn, so every input is parsed rather than answered from the held one.
    static unsigned turn = 0;
    const std::string& path = g_paths[turn++ & 1];
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    auto header = std::make_unique<ModelHeader>();
    auto body = std::make_unique<ModelParseBody>();
    auto ctx = std::make_unique<ModelParseContext>();
    InitModelParse(header.get(), body.get());
    SetModelParseView(ctx.get(), data, static_cast<uint32_t>(size));
    ParseModelDescription(header.get(), body.get(), ctx.get());
    const uint32_t packedSize = GetPackedModelSize(header.get(), body.get());
    auto whole = std::make_unique<uint8_t[]>(packedSize);
    std::memset(whole.get(), 0, packedSize);
    std::memcpy(whole.get(), header.get(), flavour::kModelHeaderSize);
    PackModelData(reinterpret_cast<ModelData*>(whole.get()), body.get());

    const std::u16string name(path.begin(), path.end());
    ModelData* model = ReadModelDescription(name.c_str());
    if (model == nullptr) std::abort();
    // Both blocks are as long as their Size fields, which may be less than the room asked for.
    uint32_t blockSize, wholeSize;
    std::memcpy(&blockSize, model, 4);
    std::memcpy(&wholeSize, whole.get(), 4);
    if (blockSize != wholeSize || wholeSize > packedSize || std::memcmp(model, whole.get(), wholeSize) != 0) {
        std::abort();
    }
    FreeCoreBlock(model);
    return 0;
}
