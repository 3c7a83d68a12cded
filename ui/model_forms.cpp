// Model papers as spooler forms: sizes in thousandths of a millimetre, each value the
// paper's hundredths of an inch rounded to whole millimetres first.
#include "ui/model_forms.h"

#include <cstring>

#include "core/forms.h"
#include "core/model_access.h"
#include "core/printer_data.h"
#include "core/services.h"
#include "core/spooler_calls.h"

namespace {

// Value of "AddForms" once the papers exist as forms.
constexpr DWORD kFormsAdded = 2;

LONG MmThousandths(int32_t hundredths) { return static_cast<LONG>(HundredthsInchToMm(static_cast<uint32_t>(hundredths))) * 1000; }

// The form of a model paper, or FALSE when the paper cannot be one: a size that is not
// positive or a name longer than the spooler takes. An imageable area that is not a
// rectangle inside the paper becomes the whole paper.
BOOL BuildModelForm(const ModelData* model, const ModelPageEntry& page, WCHAR (&name)[128], FORM_INFO_1W* form) {
    if (page.Width <= 0 || page.Height <= 0) return FALSE;
    const char* ansi = ModelText(model, page.NameOffset);
    if (std::strlen(ansi) >= 128) return FALSE;
    AnsiToWide(name, ansi);
    int chars = 0;
    while (name[chars] != 0) ++chars;
    if (chars == 0 || chars > kSpoolerFormNameChars) return FALSE;

    std::memset(form, 0, sizeof(*form));
    form->Flags = FORM_PRINTER;
    form->pName = name;
    form->Size = {MmThousandths(page.Width), MmThousandths(page.Height)};
    const int32_t* area = page.Imageable;  // left, top, right, bottom as stored
    const bool inside = area[0] >= 0 && area[1] >= 0 && area[2] <= page.Width && area[3] <= page.Height;
    RECTL rect{0, 0, form->Size.cx, form->Size.cy};
    if (inside) rect = {MmThousandths(area[0]), MmThousandths(area[1]), MmThousandths(area[2]), MmThousandths(area[3])};
    if (rect.left >= rect.right || rect.top >= rect.bottom) rect = {0, 0, form->Size.cx, form->Size.cy};
    form->ImageableArea = rect;
    return TRUE;
}

// Whether the list holds a form of that name.
bool HasForm(const SpoolerFormList* forms, DWORD count, const WCHAR* name) {
    for (DWORD i = 0; i < count; ++i) {
        const WCHAR* formName = forms[i].pName;
        if (formName == nullptr) continue;
        uint32_t n = 0;
        while (n < kFormNameChars && formName[n] != 0 && formName[n] == name[n]) ++n;
        if (n < kFormNameChars && formName[n] == 0 && name[n] == 0) return true;
    }
    return false;
}

}  // namespace

BOOL AddModelForms(HANDLE hPrinter, const ModelData* model) {
    DWORD added = 0;
    if (ReadPrinterDword(hPrinter, printer_data::kAddForms, &added) && added > 0) return TRUE;

    const uint32_t papers = ReadModelHeader(model).PageSizeCount;
    for (uint32_t i = 0; i < papers; ++i) {
        ModelPageEntry page{};
        WCHAR name[128];
        FORM_INFO_1W form;
        if (!GetModelPage(model, i, &page) || !BuildModelForm(model, page, name, &form)) continue;
        AddFormW(hPrinter, 1, reinterpret_cast<LPBYTE>(&form));  // a refused form (one that exists) is skipped
    }

    // The value is written only when every usable paper is now a form, so a spooler
    // that refused one gets another try at the next session.
    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(hPrinter, &count);
    if (forms == nullptr) return TRUE;
    bool all = true;
    for (uint32_t i = 0; i < papers && all; ++i) {
        ModelPageEntry page{};
        WCHAR name[128];
        FORM_INFO_1W form;
        if (!GetModelPage(model, i, &page) || !BuildModelForm(model, page, name, &form)) continue;
        all = HasForm(forms, count, name);
    }
    FreeSpoolerForms(forms);
    if (all) {
        const DWORD value = kFormsAdded;
        CoreSetPrinterData(hPrinter, printer_data::kAddForms, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof(value));
    }
    return TRUE;
}

void UpgradeModelForms(HANDLE hPrinter, const ModelData* model) {
    DWORD added = 0;
    if (!ReadPrinterDword(hPrinter, printer_data::kAddForms, &added)) added = 0;
    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(hPrinter, &count);
    if (forms == nullptr) return;
    bool userForm = false;
    for (DWORD i = 0; i < count; ++i) userForm = userForm || forms[i].Flags == FORM_USER;
    if (added > 0 && userForm) {
        // User forms that share a model paper's name are deleted server-wide, so the
        // model's papers can be added again as printer forms.
        bool deleted = false;
        const uint32_t papers = ReadModelHeader(model).PageSizeCount;
        for (uint32_t p = 0; p < papers; ++p) {
            ModelPageEntry page{};
            WCHAR name[128];
            FORM_INFO_1W form;
            if (!GetModelPage(model, p, &page) || !BuildModelForm(model, page, name, &form)) continue;
            for (DWORD i = 0; i < count; ++i) {
                if (forms[i].Flags != FORM_USER || !HasForm(&forms[i], 1, name)) continue;
                if (DeleteFormW(hPrinter, name)) deleted = true;
            }
        }
        if (deleted) {
            const DWORD value = 0;
            CoreSetPrinterData(hPrinter, printer_data::kAddForms, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                               sizeof(value));
            AddModelForms(hPrinter, model);
        }
    }
    FreeSpoolerForms(forms);
}
