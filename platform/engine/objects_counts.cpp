// The lock over every engine object, and the live counts that tests check for leaks.
#include "platform/engine/objects_internal.h"

namespace standin::engine::objects {

std::mutex& ObjectLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace standin::engine::objects

namespace standin::engine {

EngineObjectCounts LiveEngineObjects() {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    EngineObjectCounts counts;
    counts.paths = objects::LivePathsLocked(false);
    counts.enginePaths = objects::LivePathsLocked(true);
    counts.clips = objects::LiveClipsLocked();
    objects::CountBrushesLocked(&counts.brushes, &counts.realizations);
    counts.transforms = objects::LiveTransformsLocked();
    counts.lineAttributes = objects::LiveLineAttributesLocked();
    counts.translations = objects::LiveTranslationsLocked();
    return counts;
}

long RefusedPathDeletes() {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    return objects::RefusedPathDeletesLocked();
}

}  // namespace standin::engine
