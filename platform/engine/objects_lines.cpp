// Line attributes: the LINEATTRS record of a stroke, with its style array in a block of
// exactly cstyle entries. The driver may write the record (a raised miter limit), as
// it may on the engine's.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "platform/engine/objects_internal.h"

namespace {

// pub.pstyle points into the style block, so both have to live and die together.
struct LineObject {
    LINEATTRS pub{};
    std::unique_ptr<FLOAT_LONG[]> style;
};

// Keyed by the address of each object's own pub, which stays put on a rehash because the map holds
// only the owning pointer. Touch it only under ObjectLock.
std::unordered_map<const LINEATTRS*, std::unique_ptr<LineObject>> gLines;

}  // namespace

namespace standin::engine {

// Width and dash lengths go into the integer member of FLOAT_LONG here, while GeometricLine fills
// the float member; LA_GEOMETRIC in fl tells a reader which one holds the value.
LineSpec CosmeticLine(LONG width, const std::vector<LONG>& style) {
    LineSpec desc;
    desc.elWidth.l = width;
    for (LONG length : style) desc.style.push_back(FLOAT_LONG{.l = length});
    if (!style.empty()) desc.fl |= LA_STYLED;
    return desc;
}

LineSpec GeometricLine(FLOATL width, ULONG join, ULONG endCap, FLOATL miterLimit, const std::vector<FLOATL>& style) {
    LineSpec desc;
    desc.fl = LA_GEOMETRIC | (style.empty() ? 0 : LA_STYLED);
    desc.iJoin = join;
    desc.iEndCap = endCap;
    desc.elWidth.e = width;
    desc.eMiterLimit = miterLimit;
    desc.elStyleState.e = 0.0f;
    for (FLOATL length : style) desc.style.push_back(FLOAT_LONG{.e = length});
    return desc;
}

LINEATTRS* MakeLineAttributes(const LineSpec& desc) {
    auto line = std::unique_ptr<LineObject>(new (std::nothrow) LineObject);
    if (line == nullptr) return nullptr;
    if (!desc.style.empty()) {
        line->style.reset(new (std::nothrow) FLOAT_LONG[desc.style.size()]);
        // Nothing is registered yet, so returning here just frees the half-built object.
        if (line->style == nullptr) return nullptr;
        std::copy(desc.style.begin(), desc.style.end(), line->style.get());
    }
    LINEATTRS& pub = line->pub;
    pub.fl = desc.fl;
    pub.iJoin = desc.iJoin;
    pub.iEndCap = desc.iEndCap;
    pub.elWidth = desc.elWidth;
    pub.eMiterLimit = desc.eMiterLimit;
    pub.cstyle = static_cast<ULONG>(desc.style.size());
    // With an empty style this is null and cstyle is 0.
    pub.pstyle = line->style.get();
    pub.elStyleState = desc.elStyleState;
    // Taken before the move below, which leaves line null.
    LINEATTRS* key = &line->pub;
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    gLines.emplace(key, std::move(line));
    return key;
}

// Frees the record and its style array together; a null or unregistered pointer matches no key and
// is ignored.
void DeleteLineAttributes(LINEATTRS* pla) {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    gLines.erase(pla);
}

}  // namespace standin::engine

namespace standin::engine::objects {

// The caller holds ObjectLock; locking again here would deadlock, as std::mutex is not recursive.
long LiveLineAttributesLocked() { return static_cast<long>(gLines.size()); }

}  // namespace standin::engine::objects
