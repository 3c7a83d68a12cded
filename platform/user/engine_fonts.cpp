// The engine's font map for the display's fonts (see engine_fonts.h).
#include "platform/user/engine_fonts.h"

#include "platform/engine/fonts_testing.h"

namespace standin::user {

std::vector<EngineFace> EngineFontMap() {
    std::vector<EngineFace> faces;
    for (const standin::engine::FontMapEntry& e : standin::engine::FontMap())
        faces.push_back({e.windowsFace, e.family, e.charSet});
    return faces;
}

}  // namespace standin::user
