// Whether a model description holds a printer model at all: a file of other bytes
// parses to a model without a resolution or a paper, which no job can use.
#pragma once

#include <string>

#include "core/model_data.h"

namespace qeltool {

// Empty when the model has a resolution and a paper; else the message that the file at
// `path` holds no printer model, with what it lacks.
std::string NoPrinterModel(const std::string& path, const ModelData* model);

}  // namespace qeltool
