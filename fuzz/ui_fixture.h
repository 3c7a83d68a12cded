// What the settings library's fuzz targets share: the check that stops a run, a reader of
// input bytes, and one printer on the sample model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/services.h"
#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "platform/spooler/testing.h"
#include "ui/entry.h"

namespace ui_fuzz {

inline void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Input bytes read in order; past the end every byte is 0.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
};

// Adds the printer on a copy of the sample model named copyName in the temporary folder
// (the library may write its cache file beside it) and starts the library; the copy's path.
inline std::u16string AddSamplePrinter(const char16_t* printer, const char* copyName) {
    const std::filesystem::path copy = std::filesystem::temp_directory_path() / copyName;
    std::filesystem::copy_file(QEL_FUZZ_MODEL, copy, std::filesystem::copy_options::overwrite_existing);
    const std::u16string model = standin::Utf8ToUtf16(copy.string());
    standin::spooler::OpenStore(":memory:");
    standin::spooler::PrinterSetup setup;
    setup.name = printer;
    setup.dataFile = model;
    standin::spooler::AddPrinter(setup);
    DllInitialize(CoreModule(), DLL_PROCESS_ATTACH, nullptr);
    return model;
}

}  // namespace ui_fuzz
