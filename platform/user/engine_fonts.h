// The engine's font map as the user-interface stand-in reads it; its own file, since the
// engine's and the user interface's declarations of the graphics types differ.
#pragma once

#include <string>
#include <vector>

namespace standin::user {

struct EngineFace {
    std::u16string face;  // the Windows face
    std::string family;   // the installed family that stands for it
    unsigned char charSet = 0;
};
std::vector<EngineFace> EngineFontMap();

}  // namespace standin::user
