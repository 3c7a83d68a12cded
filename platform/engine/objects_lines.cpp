// Line attributes: the LINEATTRS record of a stroke, with its style array in a block of
// exactly cstyle entries. The driver may write the record (a raised miter limit), as
// it may on the engine's.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "platform/engine/objects_internal.h"

namespace {

struct LineObject {
    LINEATTRS pub{};
    std::unique_ptr<FLOAT_LONG[]> style;
};

std::unordered_map<const LINEATTRS*, std::unique_ptr<LineObject>> gLines;

}  // namespace

namespace standin::engine {

LineSpec CosmeticLine(LONG width, const std::vector<LONG>& style) {
    LineSpec spec;
    spec.elWidth.l = width;
    for (LONG length : style) spec.style.push_back(FLOAT_LONG{.l = length});
    if (!style.empty()) spec.fl |= LA_STYLED;
    return spec;
}

LineSpec GeometricLine(FLOATL width, ULONG join, ULONG endCap, FLOATL miterLimit, const std::vector<FLOATL>& style) {
    LineSpec spec;
    spec.fl = LA_GEOMETRIC | (style.empty() ? 0 : LA_STYLED);
    spec.iJoin = join;
    spec.iEndCap = endCap;
    spec.elWidth.e = width;
    spec.eMiterLimit = miterLimit;
    spec.elStyleState.e = 0.0f;
    for (FLOATL length : style) spec.style.push_back(FLOAT_LONG{.e = length});
    return spec;
}

LINEATTRS* MakeLineAttributes(const LineSpec& spec) {
    auto line = std::unique_ptr<LineObject>(new (std::nothrow) LineObject);
    if (line == nullptr) return nullptr;
    if (!spec.style.empty()) {
        line->style.reset(new (std::nothrow) FLOAT_LONG[spec.style.size()]);
        if (line->style == nullptr) return nullptr;
        std::copy(spec.style.begin(), spec.style.end(), line->style.get());
    }
    LINEATTRS& pub = line->pub;
    pub.fl = spec.fl;
    pub.iJoin = spec.iJoin;
    pub.iEndCap = spec.iEndCap;
    pub.elWidth = spec.elWidth;
    pub.eMiterLimit = spec.eMiterLimit;
    pub.cstyle = static_cast<ULONG>(spec.style.size());
    pub.pstyle = line->style.get();
    pub.elStyleState = spec.elStyleState;
    LINEATTRS* key = &line->pub;
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    gLines.emplace(key, std::move(line));
    return key;
}

void DeleteLineAttributes(LINEATTRS* pla) {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    gLines.erase(pla);
}

}  // namespace standin::engine

namespace standin::engine::objects {

long LiveLineAttributesLocked() { return static_cast<long>(gLines.size()); }

}  // namespace standin::engine::objects
