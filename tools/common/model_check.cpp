// The check that a model description describes a printer.
#include "tools/common/model_check.h"

#include "core/model_access.h"

namespace qeltool {

std::string NoPrinterModel(const std::string& path, const ModelData* model) {
    const ModelHeader header = ReadModelHeader(model);
    std::string lacks;
    if (header.ResolutionCount == 0) lacks = "no resolution";
    if (header.PageSizeCount == 0) lacks += std::string(lacks.empty() ? "" : ", ") + "no paper";
    if (lacks.empty()) return {};
    return "the model description " + path + " holds no printer model (" + lacks + ")";
}

}  // namespace qeltool
