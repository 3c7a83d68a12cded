// Model loading: the compile of a model description (parse and pack), the load through
// a current cache file, and the check that a cache block passes before it is used.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model_cache.h"

namespace {

namespace fs = std::filesystem;

// Results are handed to DoNotOptimize as values: gcc with the sanitizers may rewrite a
// variable passed through its read-write form, which here would free a wrong pointer.

// A copy of the sample model in a folder of its own, so the cache file that the load
// writes never lands in the checkout; removed when the program ends.
class SampleCopy {
public:
    SampleCopy() {
        std::error_code error;
        folder_ = fs::temp_directory_path(error) / ("qel-model-bench-" + std::to_string(getpid()));
        fs::create_directories(folder_, error);
        const fs::path text = folder_ / "TESSA3.DAT";
        fs::copy_file(fs::path(QEL_SAMPLES_DIR) / "TESSA3.DAT", text, fs::copy_options::overwrite_existing, error);
        const std::string path = text.string();
        path_.assign(path.begin(), path.end());
    }
    ~SampleCopy() {
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    const WCHAR* Path() const { return path_.c_str(); }

private:
    fs::path folder_;
    std::u16string path_;
};

const SampleCopy& Sample() {
    static const SampleCopy sample;
    return sample;
}

// Parse and pack of the sample model from its text, without the cache.
void BM_CompileModelDescription(benchmark::State& state) {
    for (auto _ : state) {
        ModelData* model = CompileModelDescription(Sample().Path());
        if (model == nullptr) {
            state.SkipWithError("the sample model does not compile");
            return;
        }
        benchmark::DoNotOptimize(static_cast<const ModelData*>(model));
        ReleaseModelData(model);
    }
}
BENCHMARK(BM_CompileModelDescription);

// The load of a model whose cache file is current: open, map, check and copy the cache.
void BM_LoadModelDataFromCache(benchmark::State& state) {
    ReleaseModelData(LoadModelData(Sample().Path()));  // writes the cache beside the copy
    ModelData* cached = ReadModelDataCache(Sample().Path());
    if (cached == nullptr) {
        state.SkipWithError("no current cache file was written");
        return;
    }
    ReleaseModelData(cached);
    for (auto _ : state) {
        ModelData* model = LoadModelData(Sample().Path());
        benchmark::DoNotOptimize(static_cast<const ModelData*>(model));
        ReleaseModelData(model);
    }
}
BENCHMARK(BM_LoadModelDataFromCache);

// The check a packed block must pass before any accessor walks it.
void BM_CheckModelDataBlock(benchmark::State& state) {
    ModelData* model = CompileModelDescription(Sample().Path());
    if (model == nullptr) {
        state.SkipWithError("the sample model does not compile");
        return;
    }
    const uint32_t size = model->Header.Size;
    const std::vector<unsigned char> block(reinterpret_cast<const unsigned char*>(model),
                                           reinterpret_cast<const unsigned char*>(model) + size);
    ReleaseModelData(model);
    if (!CheckModelDataBlock(block.data(), size)) {
        state.SkipWithError("the packed sample model fails the check");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckModelDataBlock(block.data(), size));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_CheckModelDataBlock);

}  // namespace
