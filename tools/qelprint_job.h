// qelprint's job steps: what the job player does for each statement of a page script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/player.h"
#include "tools/page_script.h"

namespace qelprint {

// The player's steps of a script, each reset's device mode made from the one before
// (`devmode`, the job's own, is empty when the model cannot be read); image files are
// read relative to the script's folder. Empty, or what is wrong, with its script line.
std::string JobSteps(const page_script::Script& script, const std::string& scriptPath, std::vector<uint8_t> devmode,
                     std::vector<standin::engine::JobStep>* steps);

}  // namespace qelprint
