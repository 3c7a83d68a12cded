// The graphics library's resource directory, read by the engine's EngFindResource.
#include <cstdint>

#include "platform/base/resources.h"
#include "render/driver_state.h"

// Made at build time by resources/generators/gen_sjis_glyphset.cpp.
extern const unsigned char kSjisGlyphSet[];
extern const uint32_t kSjisGlyphSetSize;

namespace {

const ResourceEntry kResources[] = {
    {kGlyphSetResourceType, kGlyphSetResourceId, kSjisGlyphSet, kSjisGlyphSetSize},
};

}  // namespace

QEL_DEFINE_RESOURCE_DIRECTORY(kResources);
