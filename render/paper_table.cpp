// The paper table.
#include "render/paper_table.h"

#include <iterator>

namespace {

using G = PaperGroup;
namespace pc = paper_code;

// In the order the paper names are compared.
constexpr PaperRow kPapers[] = {
    {pc::A3, u"A3", "A3.", u"A3", false, G::A3, pc::A3},
    {pc::A4, u"A4", "A4.", u"A4", true, G::A4, pc::A4},
    {pc::A5, u"A5", "A5.", u"A5", false, G::A5, pc::A5},
    {pc::B4, u"B4 (JIS)", "B4.", u"B4 (JIS)", false, G::B4, pc::B4},
    {pc::B5, u"B5 (JIS)", "B5.", u"B5 (JIS)", false, G::B5, pc::B5},
    {pc::Postcard, u"はがき", "PC.", u"はがき", false, G::Postcard, pc::Postcard},
    {pc::ReturnPostcard, u"往復はがき", "UPPC.", u"往復はがき", false, G::ReturnPostcard, pc::ReturnPostcard},
    {pc::Envelope, u"封筒 洋形 4 号", "ENV4.", u"封筒 洋形 4 号", false, G::Envelope, pc::Envelope},
    {pc::A3ToA4, u"A3->A4", "A3A4.", u"A4", true, G::A3, pc::A3},
    {pc::A3ToB4, u"A3->B4", "A3B4.", u"B4 (JIS)", false, G::A3, pc::A3},
    {pc::B4ToA4, u"B4->A4", "B4A4.", u"A4", true, G::B4, pc::B4},
    {pc::B4ToB5, u"B4->B5", "B4B5.", u"B5 (JIS)", false, G::B4, pc::B4},
    {pc::A4ToB5, u"A4->B5", "A4B5.", u"B5 (JIS)", false, G::A4, pc::A4},
    {pc::A4ToA3, u"A4->A3", "A4A3.", u"A3", false, G::A4, pc::A4},
    {pc::A4ToB4, u"A4->B4", "A4B4.", u"B4 (JIS)", false, G::A4, pc::A4},
    {pc::B4ToA3, u"B4->A3", "B4A3.", u"A3", false, G::B4, pc::B4},
    {pc::B5ToA4, u"B5->A4", "B5A4.", u"A4", true, G::B5, pc::B5},
    {pc::B5ToB4, u"B5->B4", "B5B4.", u"B4 (JIS)", false, G::B5, pc::B5},
    {pc::A4TwiceToA4, u"A4x2->A4", "UPA4.", u"A4", true, G::A4, pc::A4},
    {pc::B5TwiceToB5, u"B5x2->B5", "UPB5.", u"B5 (JIS)", false, G::B5, pc::B5},
    {pc::LpToB4, u"LP->B4", "LPB4.", u"B4 (JIS)", false, G::LP, pc::LpToB4},
    {pc::LpToA4, u"LP->A4", "LPA4.", u"A4", true, G::LP, pc::LpToA4},
    {pc::Letter, u"Letter", "LT.", u"Letter", false, G::Letter, pc::Letter},
    {pc::UserSize, nullptr, nullptr, u"USER", false, G::None, pc::UserSize},
};

}  // namespace

// Exact comparison, character by character: case and spaces count, and a name that only begins
// like the other does not match.
bool SameWideText(const WCHAR* a, const WCHAR* b) {
    // The user-size row has a null Name, so the table scan in PaperCodeOfName does reach this
    // test; two nulls also count as different, so a null name cannot select that row.
    if (a == nullptr || b == nullptr) return false;
    // Testing only `a` for the end is enough: if `b` ends first, its zero differs from `*a` and
    // the loop stops before either pointer passes its terminator.
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    // Equal here only if both ended together: "A4" against "A4->A3" stops at 0 against '-', so
    // FALSE.
    return *a == *b;
}

const PaperRow* FindPaper(uint32_t code) {
    for (const PaperRow& row : kPapers) {
        // `row` has to stay a reference: the address returned is that of the constant table's own
        // row, which outlives the call.
        if (row.Code == code) return &row;
    }
    return nullptr;
}

uint32_t PaperCodeOfName(const WCHAR* name) {
    for (const PaperRow& row : kPapers) {
        if (SameWideText(row.Name, name)) return row.Code;
    }
    // No row has code 0, so FindPaper gives null for this result.
    return 0;
}
