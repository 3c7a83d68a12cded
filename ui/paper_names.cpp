// Paper codes, conversion names, pictures and the conversion zoom.
#include "ui/paper_names.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/devmode.h"
#include "core/forms.h"
#include "core/services.h"
#include "ui/ui_context.h"

namespace {

constexpr int kNameChars = 33;  // a loaded name of at most 32 characters

// The buffer is emptied first, so a failed load leaves an empty text. The loops below test the
// result and pass over a code that has no string.
bool LoadName(uint32_t id, WCHAR* out, int chars) {
    out[0] = 0;
    return LoadCoreString(id, out, chars) > 0;
}

// Unprintable margins of the legacy printable area, 0.1 mm, by the size a paper is
// printed from or an output paper prints on.
struct MarginGroup {
    // A row may hold fewer than six names; the places left are null and the search skips them. A
    // conversion stands with its source under papers and with its target under outputs: "A3->A4"
    // is in the A3 row of the first and the A4 row of the second.
    const WCHAR* papers[6];
    const WCHAR* outputs[6];
    int16_t portraitH, portraitV, landscapeH, landscapeV;
};

constexpr MarginGroup kMarginGroups[] = {
    {{u"A3", u"A3->A4", u"A3->B4"}, {u"A3", u"A4->A3", u"B4->A3"}, 100, 110, 100, 110},
    {{u"A4", u"A4->A3", u"A4x2->A4", u"A4->B4", u"A4->B5"}, {u"A4", u"A3->A4", u"A4x2->A4", u"B4->A4", u"B5->A4", u"LP->A4"},
     120, 100, 120, 100},
    {{u"A5"}, {u"A5"}, 120, 90, 120, 90},
    {{u"B4", u"B4 (JIS)", u"B4->A3", u"B4->A4", u"B4->B5"}, {u"B4", u"B4 (JIS)", u"A3->B4", u"A4->B4", u"B5->B4", u"LP->B4"},
     160, 110, 160, 190},
    {{u"B5", u"B5 (JIS)", u"B5->A4", u"B5->B4", u"B5x2->B5"}, {u"B5", u"B5 (JIS)", u"A4->B5", u"B4->B5", u"B5x2->B5"},
     120, 110, 120, 110},
    {{u"Letter"}, {u"Letter"}, 130, 110, 130, 110},
    {{u"はがき"}, {u"はがき"}, 140, 80, 140, 110},
};

// The horizontal and vertical margins (sums of both sides) of a name.
void Margins(const WCHAR* name, bool output, bool landscape, int32_t* h, int32_t* v) {
    *h = 100;
    *v = 100;
    // The first match ends the search. A name in no row keeps the margins 100 and 100 set above.
    for (const MarginGroup& group : kMarginGroups) {
        for (const WCHAR* member : output ? group.outputs : group.papers) {
            if (member == nullptr || !SameText(member, name)) continue;
            *h = landscape ? group.landscapeH : group.portraitH;
            *v = landscape ? group.landscapeV : group.portraitV;
            return;
        }
    }
}

// The form of a paper id in the context's arrays; -1 when it has none.
int FormIndexOfId(const UiContext* context, uint32_t id) {
    for (DWORD i = 0; i < context->FormCount; ++i)
        if (context->FormIds[i] == id) return static_cast<int>(i);
    return -1;
}

// Both copies are written. A caller that must keep the committed zoom has to save it before and
// put it back after.
void SetZoom(UiContext* context, uint16_t zoom) {
    context->WorkingDevmode.Private.Zoom = zoom;
    context->CommittedDevmode.Private.Zoom = zoom;
}

}  // namespace

bool SameText(const WCHAR* a, const WCHAR* b) {
    size_t i = 0;
    // The loop stops at whichever text ends first. The last comparison is then equal only when
    // both end there, so "B4" and "B4 (JIS)" differ.
    for (; a[i] != 0 && b[i] != 0; ++i)
        if (a[i] != b[i]) return false;
    return a[i] == b[i];
}

BOOL PaperNameMatches(const WCHAR* formName, const WCHAR* tableName) {
    if (SameText(formName, tableName)) return TRUE;
    // The order of the arguments matters: only the form's name may carry " (JIS)", so swapped
    // arguments no longer match.
    if (SameText(tableName, u"B4") && SameText(formName, u"B4 (JIS)")) return TRUE;
    if (SameText(tableName, u"B5") && SameText(formName, u"B5 (JIS)")) return TRUE;
    return FALSE;
}

BOOL IsConversionLabel(const WCHAR* name) {
    WCHAR label[kNameChars];
    for (uint32_t id = kFirstConversionCode; id <= kLastConversionCode; ++id)
        if (LoadName(id, label, kNameChars) && SameText(label, name)) return TRUE;
    return FALSE;
}

uint16_t PaperIconByName(const UiContext* context) {
    const DriverDevmode& dm = context->WorkingDevmode;
    // One character more than dmFormName, all zero, so the copy is terminated even when the name
    // fills its field.
    WCHAR formName[kDevmodeFormNameChars + 1] = {};
    std::memcpy(formName, dm.Public.dmFormName, sizeof(dm.Public.dmFormName));
    uint16_t picture = kOtherPaperPicture;
    WCHAR name[kNameChars];
    // The row, not the code, gives the picture, so the order of kPaperCodes must follow that of
    // the pictures. Code 257 is row 9 and gives 4009, or 14009 in landscape; the last row, 22,
    // gives 4022, just below the picture for other papers.
    for (size_t row = 0; row < std::size(kPaperCodes); ++row) {
        if (LoadName(kPaperCodes[row], name, kNameChars) && PaperNameMatches(formName, name)) {
            picture = static_cast<uint16_t>(kPaperPictureBase + row);
            break;
        }
    }
    if (dm.Public.dmOrientation != DMORIENT_PORTRAIT) picture = static_cast<uint16_t>(picture + kLandscapePictureOffset);
    return picture;
}

void ComputeConversionZoom(UiContext* context, HWND /*dialog*/) {
    // Set before any test, so that each early return below leaves 100 in both copies.
    SetZoom(context, kDefaultZoom);
    const DriverDevmode& dm = context->WorkingDevmode;
    WCHAR formName[kDevmodeFormNameChars + 1] = {};
    std::memcpy(formName, dm.Public.dmFormName, sizeof(dm.Public.dmFormName));
    if (!IsConversionLabel(formName) && dm.Private.PagesPerSheet != 1) return;
    if (dm.Private.OutputPaper == 0) return;
    if (SameText(formName, u"A4x2->A4") || SameText(formName, u"B5x2->B5")) return;
    // The cast to unsigned keeps an id above 32767 from turning into a huge 32-bit number that
    // matches no form.
    const int paper = FormIndexOfId(context, static_cast<uint16_t>(dm.Public.dmPaperSize));
    const int output = FormIndexOfId(context, dm.Private.OutputPaper);
    if (paper < 0 || output < 0) return;

    int32_t pw = context->FormSizes[paper].x;
    int32_t ph = context->FormSizes[paper].y;
    int32_t ow = context->FormSizes[output].x;
    int32_t oh = context->FormSizes[output].y;
    // Without the flag a flat 100 comes off each dimension: 2100 by 2970 becomes 2000 by 2870.
    // With it the margins depend on the names and the orientation.
    if ((dm.Private.Flags & devmode_flag::CompatibleM) == 0) {
        pw -= 100;
        ph -= 100;
        ow -= 100;
        oh -= 100;
    } else {
        const bool landscape = dm.Public.dmOrientation == DMORIENT_LANDSCAPE;
        WCHAR paperName[kFormNameChars + 1] = {};
        WCHAR outputName[kFormNameChars + 1] = {};
        std::memcpy(paperName, context->FormNames[paper], kFormNameChars * sizeof(WCHAR));
        std::memcpy(outputName, context->FormNames[output], kFormNameChars * sizeof(WCHAR));
        int32_t h = 0;
        int32_t v = 0;
        // h and v are used again for the output, so the paper's margins must be subtracted before
        // the second call.
        Margins(paperName, false, landscape, &h, &v);
        pw -= h;
        ph -= v;
        Margins(outputName, true, landscape, &h, &v);
        ow -= h;
        oh -= v;
    }
    // Only the source side is changed. The height may fall to zero or below here, so the check for
    // empty sizes must come after this step.
    if (SameText(formName, u"LP->A4") || SameText(formName, u"LP->B4")) {
        pw += 100;
        ph -= 256;
    }
    // A paper with no printable size left keeps the zoom 100 rather than dividing by it.
    if (pw <= 0 || ph <= 0 || ow <= 0 || oh <= 0) return;
    // The smaller ratio lets the page fit both ways, and the division rounds down. From 2970 by
    // 4200 to 2100 by 2970 with flat margins: 2000 * 100 / 2870 = 69 and 2870 * 100 / 4100 = 70,
    // so the zoom is 69.
    const int32_t zoom = std::min(ow * 100 / pw, oh * 100 / ph);
    SetZoom(context, static_cast<uint16_t>(std::clamp<int32_t>(zoom, 10, 400)));
}

uint16_t ResolveOutputPaperCode(const UiContext* context, HWND /*dialog*/) {
    const DriverDevmode& dm = context->WorkingDevmode;
    WCHAR formName[kDevmodeFormNameChars + 1] = {};
    std::memcpy(formName, dm.Public.dmFormName, sizeof(dm.Public.dmFormName));
    int16_t paper = dm.Public.dmPaperSize;
    // A conversion keeps its own paper id, because its name is what leads to a conversion code.
    // For other papers a given output replaces the paper, and output 0 means the paper itself.
    if (!IsConversionLabel(formName) && dm.Private.OutputPaper != 0) paper = static_cast<int16_t>(dm.Private.OutputPaper);
    WCHAR name[kFormNameChars + 1] = {};
    PaperNameById(context, paper, name);
    WCHAR loaded[261];
    // The id is not compared with the codes; its name is, so a "B4 (JIS)" form still finds the
    // code whose string is "B4".
    for (uint16_t code : kPaperCodes)
        if (LoadName(code, loaded, 261) && PaperNameMatches(name, loaded)) return code;
    return 0;
}
