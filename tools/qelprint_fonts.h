// qelprint --describe: the device fonts the job's device offers, and where each TrueType
// face of the engine's font map resolves to.
#pragma once

#include <string>

#include "platform/engine/player.h"

namespace qelprint {

// One line a device font: its index, face and style, printer font name, selection code
// (read from the library's metrics resource of the font), em and cell, and widths.
void PrintDeviceFonts(const standin::engine::PlayerResult& result, const std::string& library);
// One line a face of the font map: the file it resolves to, or why there is none.
void PrintFontMap();

}  // namespace qelprint
