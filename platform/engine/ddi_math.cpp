// The engine's arithmetic: EngMulDiv and the FLOATOBJ number, a double in this stand-in.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/engine/winddi.h"

// a * b / c in 64 bits, rounded to the nearest integer (halves away from zero);
// -1 for a zero divisor or a result outside 32 bits, as MulDiv answers.
INT EngMulDiv(INT a, INT b, INT c) {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    int64_t quotient = product / c;
    const int64_t remainder = product % c;
    // |remainder| * 2 >= |c| means the exact value is at least half-way to the next.
    const int64_t twice = remainder < 0 ? -remainder * 2 : remainder * 2;
    const int64_t divisor = c < 0 ? -static_cast<int64_t>(c) : c;
    if (twice >= divisor) quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    if (quotient > std::numeric_limits<INT>::max() || quotient < std::numeric_limits<INT>::min()) return -1;
    return static_cast<INT>(quotient);
}

namespace {

// Truncates toward zero into 32 bits, saturating where the number does not fit.
LONG ToLong(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<LONG>::max();
    if (v <= -2147483648.0) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(v);
}

}  // namespace

void FLOATOBJ_SetFloat(PFLOATOBJ pf, FLOATL f) { pf->value = f; }
void FLOATOBJ_SetLong(PFLOATOBJ pf, LONG l) { pf->value = l; }

ULONG FLOATOBJ_GetFloat(PFLOATOBJ pf) {
    const float f = static_cast<float>(pf->value);
    ULONG bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

LONG FLOATOBJ_GetLong(PFLOATOBJ pf) { return ToLong(pf->value); }

void FLOATOBJ_AddFloat(PFLOATOBJ pf, FLOATL f) { pf->value += f; }
void FLOATOBJ_AddLong(PFLOATOBJ pf, LONG l) { pf->value += l; }
void FLOATOBJ_Add(PFLOATOBJ pf, PFLOATOBJ pf1) { pf->value += pf1->value; }
void FLOATOBJ_SubFloat(PFLOATOBJ pf, FLOATL f) { pf->value -= f; }
void FLOATOBJ_SubLong(PFLOATOBJ pf, LONG l) { pf->value -= l; }
void FLOATOBJ_Sub(PFLOATOBJ pf, PFLOATOBJ pf1) { pf->value -= pf1->value; }
void FLOATOBJ_MulFloat(PFLOATOBJ pf, FLOATL f) { pf->value *= f; }
void FLOATOBJ_MulLong(PFLOATOBJ pf, LONG l) { pf->value *= l; }
void FLOATOBJ_Mul(PFLOATOBJ pf, PFLOATOBJ pf1) { pf->value *= pf1->value; }
// Division by zero leaves an infinity (or NaN), which GetLong saturates.
void FLOATOBJ_DivFloat(PFLOATOBJ pf, FLOATL f) { pf->value /= f; }
void FLOATOBJ_DivLong(PFLOATOBJ pf, LONG l) { pf->value /= l; }
void FLOATOBJ_Div(PFLOATOBJ pf, PFLOATOBJ pf1) { pf->value /= pf1->value; }
void FLOATOBJ_Neg(PFLOATOBJ pf) { pf->value = -pf->value; }

BOOL FLOATOBJ_EqualLong(PFLOATOBJ pf, LONG l) { return pf->value == l ? TRUE : FALSE; }
BOOL FLOATOBJ_GreaterThanLong(PFLOATOBJ pf, LONG l) { return pf->value > l ? TRUE : FALSE; }
BOOL FLOATOBJ_LessThanLong(PFLOATOBJ pf, LONG l) { return pf->value < l ? TRUE : FALSE; }
BOOL FLOATOBJ_Equal(PFLOATOBJ pf, PFLOATOBJ pf1) { return pf->value == pf1->value ? TRUE : FALSE; }
BOOL FLOATOBJ_GreaterThan(PFLOATOBJ pf, PFLOATOBJ pf1) { return pf->value > pf1->value ? TRUE : FALSE; }
BOOL FLOATOBJ_LessThan(PFLOATOBJ pf, PFLOATOBJ pf1) { return pf->value < pf1->value ? TRUE : FALSE; }
