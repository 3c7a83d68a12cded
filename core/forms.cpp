// The spooler's forms and the form matching of a device mode.
#include "core/forms.h"

#include <cstdlib>

#include "core/services.h"
#include "core/spooler_calls.h"

namespace {

// Paper id and size of the A4 fallback (A4 is 1169 x 826 hundredths of an inch).
constexpr SHORT kA4PaperId = 9;
constexpr uint32_t kA4LengthHundredths = 1169;
constexpr uint32_t kA4WidthHundredths = 826;

// Largest difference, in 0.1 mm, of a form that matches by size.
constexpr int32_t kSizeTolerance = 10;

// A form's size in 0.1 mm; FALSE when it does not fit the 16-bit device-mode fields.
BOOL FormSizeTenths(const FORM_INFO_1W& form, SHORT* length, SHORT* width) {
    const int32_t cy = form.Size.cy / 100;
    const int32_t cx = form.Size.cx / 100;
    if (cy < 0 || cy > 0x7FFF || cx < 0 || cx > 0x7FFF) return FALSE;
    *length = static_cast<SHORT>(cy);
    *width = static_cast<SHORT>(cx);
    return TRUE;
}

// TRUE when the form's name (read within 64 characters) equals dmFormName (read within
// its 32) exactly.
BOOL FormNameEquals(const FORM_INFO_1W& form, const WCHAR (&formName)[kDevmodeFormNameChars]) {
    const WCHAR* name = form.pName == nullptr ? u"" : form.pName;
    for (uint32_t i = 0; i < kFormNameChars; ++i) {
        const WCHAR ours = i < kDevmodeFormNameChars ? formName[i] : WCHAR{0};
        if (name[i] != ours) return FALSE;
        if (ours == 0) return TRUE;
    }
    return FALSE;  // a form name of 64 characters or more fits no device mode
}

// Copies a form's name into dmFormName with the bounded copy, read within 64 characters.
void CopyFormName(WCHAR (&formName)[kDevmodeFormNameChars], const FORM_INFO_1W& form) {
    CopyWideBounded(formName, form.pName, kDevmodeFormNameChars);
}

}  // namespace

// Enumerates the printer's forms into a block of the core's allocator.
SpoolerFormList* EnumSpoolerForms(HANDLE hPrinter, DWORD* count) {
    *count = 0;
    DWORD needed = 0;
    DWORD returned = 0;
    if (CoreEnumForms(hPrinter, nullptr, 0, &needed, &returned)) return nullptr;
    if (CoreLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
    BYTE* block = static_cast<BYTE*>(AllocCoreBlock(needed));
    if (block == nullptr) return nullptr;
    if (!CoreEnumForms(hPrinter, block, needed, &needed, &returned) ||
        static_cast<uint64_t>(returned) * sizeof(FORM_INFO_1W) > needed) {
        FreeCoreBlock(block);
        return nullptr;
    }
    *count = returned;
    return reinterpret_cast<SpoolerFormList*>(block);
}

// Frees a list of EnumSpoolerForms.
void FreeSpoolerForms(SpoolerFormList* forms) { FreeCoreBlock(forms); }

// Resolves the paper of a device mode against the spooler's forms.
BOOL MatchDevmodeForm(HANDLE hPrinter, DriverDevmode* dm, const ModelData*) {
    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(hPrinter, &count);
    if (forms == nullptr) return FALSE;
    if (count == 0) {
        FreeSpoolerForms(forms);
        return FALSE;
    }
    auto& pub = dm->Public;
    BOOL matched = FALSE;
    BOOL idOutside = FALSE;
    SHORT length = 0;
    SHORT width = 0;

    if (pub.dmFields & DM_PAPERSIZE) {
        const int32_t id = pub.dmPaperSize;
        // A form whose size the fields cannot hold counts as an id that names no form.
        if (id >= 1 && static_cast<DWORD>(id) <= count && FormSizeTenths(forms[id - 1], &length, &width)) {
            CopyFormName(pub.dmFormName, forms[id - 1]);
            pub.dmPaperLength = length;
            pub.dmPaperWidth = width;
            matched = TRUE;
        } else {
            idOutside = TRUE;
        }
    }
    if (!matched && ((pub.dmFields & DM_FORMNAME) || idOutside)) {
        for (DWORD i = 0; i < count && !matched; ++i) {
            if (!FormNameEquals(forms[i], pub.dmFormName) || !FormSizeTenths(forms[i], &length, &width)) continue;
            pub.dmPaperSize = static_cast<SHORT>(i + 1);
            pub.dmPaperLength = length;
            pub.dmPaperWidth = width;
            matched = TRUE;
        }
    }
    if (!matched && (pub.dmFields & DM_PAPERLENGTH) && (pub.dmFields & DM_PAPERWIDTH)) {
        for (DWORD i = 0; i < count && !matched; ++i) {
            if (!FormSizeTenths(forms[i], &length, &width)) continue;
            if (std::abs(int32_t{length} - pub.dmPaperLength) > kSizeTolerance ||
                std::abs(int32_t{width} - pub.dmPaperWidth) > kSizeTolerance) {
                continue;
            }
            pub.dmPaperSize = static_cast<SHORT>(i + 1);
            CopyFormName(pub.dmFormName, forms[i]);
            matched = TRUE;
        }
    }
    if (!matched) {
        pub.dmPaperSize = kA4PaperId;
        CopyWideBounded(pub.dmFormName, u"A4", kDevmodeFormNameChars);
        pub.dmPaperLength = static_cast<SHORT>(HundredthsInchToMm(kA4LengthHundredths) * 10);
        pub.dmPaperWidth = static_cast<SHORT>(HundredthsInchToMm(kA4WidthHundredths) * 10);
    }
    FreeSpoolerForms(forms);
    return matched;
}

// Hundredths of an inch to whole millimetres (x 0.254, half up on the tenths digit).
uint16_t HundredthsInchToMm(uint32_t hundredths) {
    const uint64_t thousandths = uint64_t{hundredths} * 254;  // 1/1000 mm
    uint64_t mm = thousandths / 1000;
    if ((thousandths / 100) % 10 >= 5) ++mm;
    return mm > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(mm);
}
