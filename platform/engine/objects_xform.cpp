// Transforms: the world-to-device matrix of a drawing call, its complexity, and the
// point conversions of XFORMOBJ_bApplyXform (in double precision, results rounded to
// the nearest unit).
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <unordered_map>

#include "platform/engine/objects_internal.h"

namespace {

// Set as the last error when a result does not fit in 32 bits, which tells that case apart from
// the invalid-parameter failures.
constexpr DWORD kArithmeticOverflow = 534;  // ERROR_ARITHMETIC_OVERFLOW
// More points than any drawing call transforms at once.
constexpr ULONG kMaxApplyPoints = 1u << 24;

// Callers hold only the address of pub, while the matrix stays beside it and is reached by looking
// that address up in gTransforms. MakeTransform leaves pub value-initialised.
struct TransformObject {
    XFORMOBJ pub{};
    XFORML matrix{};
};

// Owns every transform, keyed by the address of the pub inside it. The objects are on the heap, so
// a rehash never changes a pointer already handed out. Access it only with ObjectLock held.
std::unordered_map<const XFORMOBJ*, std::unique_ptr<TransformObject>> gTransforms;

// The transform behind a pointer; caller holds the lock.
TransformObject* FindTransformLocked(const XFORMOBJ* pxo) {
    if (pxo == nullptr) return nullptr;
    // The pointer is only compared as a key, never dereferenced, so an unknown or deleted one
    // gives null.
    auto it = gTransforms.find(pxo);
    return it == gTransforms.end() ? nullptr : it->second.get();
}

// The engine's complexity class of a matrix.
ULONG ComplexityOf(const XFORML& m) {
    // The tests run from the most general class down, and the first match wins. A scale by 2 with
    // an offset of 5 is therefore GX_SCALE, and GX_OFFSET implies a unit scale. Comparisons are
    // exact, so any rounding residue in eM12 or eM21 makes the matrix GX_GENERAL.
    if (m.eM12 != 0.0f || m.eM21 != 0.0f) return GX_GENERAL;
    if (m.eM11 != 1.0f || m.eM22 != 1.0f) return GX_SCALE;
    return m.eDx != 0.0f || m.eDy != 0.0f ? GX_OFFSET : GX_IDENTITY;
}

// A value rounded to the nearest whole number; false when it leaves the 32-bit range.
bool RoundToLong(double value, LONG* out) {
    // A NaN would pass both range comparisons below, because each is false for it, and would then
    // reach the cast.
    if (!std::isfinite(value)) return false;
    const double rounded = std::round(value);
    // The range is tested after rounding: 2147483647.4 becomes INT_MAX and passes, while
    // 2147483647.5 rounds up and fails. Halves go away from zero, so -2.5 gives -3.
    if (rounded < static_cast<double>(INT_MIN) || rounded > static_cast<double>(INT_MAX)) return false;
    *out = static_cast<LONG>(rounded);
    return true;
}

}  // namespace

// ---- the services -------------------------------------------------------------------------------

// The matrix and its complexity.
QEL_ENG_API ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
    std::lock_guard<std::mutex> lock(standin::engine::objects::ObjectLock());
    const TransformObject* transform = FindTransformLocked(pxo);
    if (transform == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return DDI_ERROR;
    }
    // A null pxform is allowed and asks for the complexity alone.
    if (pxform != nullptr) *pxform = transform->matrix;
    return ComplexityOf(transform->matrix);
}

// The matrix as FLOATOBJs and its complexity.
QEL_ENG_API ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pfxo) {
    std::lock_guard<std::mutex> lock(standin::engine::objects::ObjectLock());
    const TransformObject* transform = FindTransformLocked(pxo);
    if (transform == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return DDI_ERROR;
    }
    const XFORML& m = transform->matrix;
    if (pfxo != nullptr) *pfxo = FLOATOBJ_XFORM{{m.eM11}, {m.eM12}, {m.eM21}, {m.eM22}, {m.eDx}, {m.eDy}};
    return ComplexityOf(m);
}

// Transforms points forwards or backwards between POINTL and POINTFIX.
QEL_ENG_API BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
    if (pvIn == nullptr || pvOut == nullptr || iMode > XF_INV_FXTOL || cPoints > kMaxApplyPoints) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The matrix is copied under the lock, so the point loop runs without it and a concurrent
    // DeleteTransform cannot affect this call.
    XFORML m{};
    {
        std::lock_guard<std::mutex> lock(standin::engine::objects::ObjectLock());
        const TransformObject* transform = FindTransformLocked(pxo);
        if (transform == nullptr) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        m = transform->matrix;
    }
    const bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
    // FIX values carry four fraction bits: an input of 40 means 2.5, and an output of 2.5 is
    // stored as 40.
    const double inScale = iMode == XF_INV_FXTOL ? 1.0 / 16.0 : 1.0;
    const double outScale = iMode == XF_LTOFX ? 16.0 : 1.0;
    double a = m.eM11, b = m.eM12, c = m.eM21, d = m.eM22;
    const double dx = m.eDx, dy = m.eDy;
    if (inverse) {
        // A zero determinant means the matrix flattens the plane and has no inverse. For scales 2
        // and 4 it is 8, giving ia = 4/8 = 0.5 and id = 2/8 = 0.25.
        const double det = a * d - b * c;
        if (det == 0.0 || !std::isfinite(det)) {
            EngSetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        a = ia, b = ib, c = ic, d = id;
    }
    // Results collect here first, so a point that overflows leaves pvOut untouched, and pvIn and
    // pvOut may be the same buffer.
    std::vector<POINTL> out(cPoints);
    const auto* in = static_cast<const BYTE*>(pvIn);
    for (ULONG i = 0; i < cPoints; ++i) {
        POINTL p;
        std::memcpy(&p, in + static_cast<size_t>(i) * sizeof(POINTL), sizeof p);
        double x = p.x * inScale, y = p.y * inScale;
        // The offset comes off before the inverse matrix but goes on after the forward one. With
        // scale 2 and offset 10, 3 maps to 16, and back through (16 - 10) * 0.5 to 3.
        if (inverse) x -= dx, y -= dy;
        double tx = x * a + y * c, ty = x * b + y * d;
        if (!inverse) tx += dx, ty += dy;
        // Scaling comes before rounding so that XF_LTOFX keeps fractions: 1.25 becomes 20, not 16.
        if (!RoundToLong(tx * outScale, &out[i].x) || !RoundToLong(ty * outScale, &out[i].y)) {
            EngSetLastError(kArithmeticOverflow);
            return FALSE;
        }
    }
    if (cPoints != 0) std::memcpy(pvOut, out.data(), out.size() * sizeof(POINTL));
    return TRUE;
}

// ---- the builders ---------------------------------------------------------------------------------

namespace standin::engine {

XFORML IdentityXform() { return XFORML{1, 0, 0, 1, 0, 0}; }

XFORML ScaleXform(FLOATL sx, FLOATL sy) { return XFORML{sx, 0, 0, sy, 0, 0}; }

XFORML RotationXform(double degrees) {
    // fmod keeps the sign of its argument, so -90 stays -90 here and the next line turns it into
    // 270, one of the exact cases.
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0) turn += 360.0;
    double cosine, sine;
    // Quarter turns exactly, so that their matrices hold no rounding residue.
    if (turn == 0.0) {
        cosine = 1, sine = 0;
    } else if (turn == 90.0) {
        cosine = 0, sine = 1;
    } else if (turn == 180.0) {
        cosine = -1, sine = 0;
    } else if (turn == 270.0) {
        cosine = 0, sine = -1;
    } else {
        const double radians = turn * std::numbers::pi / 180.0;
        cosine = std::cos(radians), sine = std::sin(radians);
    }
    return XFORML{static_cast<FLOATL>(cosine), static_cast<FLOATL>(-sine), static_cast<FLOATL>(sine),
                  static_cast<FLOATL>(cosine), 0, 0};
}

XFORML MirrorXform(bool horizontal) { return horizontal ? XFORML{-1, 0, 0, 1, 0, 0} : XFORML{1, 0, 0, -1, 0, 0}; }

XFORML OffsetXform(FLOATL dx, FLOATL dy) { return XFORML{1, 0, 0, 1, dx, dy}; }

// Points are row vectors, so this is the product a * b, and a's offset also passes through b. An
// offset of 5 followed by a scale of 2 gives eDx 10; the other order gives 5.
XFORML ComposeXform(const XFORML& a, const XFORML& b) {
    return XFORML{a.eM11 * b.eM11 + a.eM12 * b.eM21,
                  a.eM11 * b.eM12 + a.eM12 * b.eM22,
                  a.eM21 * b.eM11 + a.eM22 * b.eM21,
                  a.eM21 * b.eM12 + a.eM22 * b.eM22,
                  a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx,
                  a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}

XFORMOBJ* MakeTransform(const XFORML& matrix) {
    auto transform = std::unique_ptr<TransformObject>(new (std::nothrow) TransformObject);
    if (transform == nullptr) return nullptr;
    transform->matrix = matrix;
    // Taken before the move below, which leaves transform null.
    XFORMOBJ* pub = &transform->pub;
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    gTransforms.emplace(pub, std::move(transform));
    return pub;
}

void DeleteTransform(XFORMOBJ* pxo) {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    // Erasing destroys the object; a null or unknown pointer matches no key and does nothing.
    gTransforms.erase(pxo);
}

}  // namespace standin::engine

namespace standin::engine::objects {

// Takes no lock itself, so the caller must already hold ObjectLock.
long LiveTransformsLocked() { return static_cast<long>(gTransforms.size()); }

}  // namespace standin::engine::objects
