// The samples folder of an installed or a built program.
#include "tools/common/samples.h"

#include <filesystem>
#include <system_error>

namespace qeltool {

std::string SamplesFolder() {
    namespace fs = std::filesystem;
    // An installed program's own samples come first: the source tree it was built from
    // may since have moved on or be gone.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path installed = self.parent_path().parent_path() / "share" / "qel" / "samples";
        if (fs::is_directory(installed, error)) return installed.string();
    }
    return QEL_SAMPLES_DIR;
}

std::string SampleFile(const std::string& name) { return SamplesFolder() + "/" + name; }

}  // namespace qeltool
