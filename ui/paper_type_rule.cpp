// The paper-type rule of the paper page.
#include "ui/paper_type_rule.h"

#include <initializer_list>

#include "core/model_access.h"
#include "ui/paper_names.h"
#include "ui/ui_context.h"

namespace {

constexpr uint32_t kPaperTypeBits =
    devmode_flag::PaperNormal | devmode_flag::PaperHeavy | devmode_flag::PaperTransparency;
// The MP tray, which feeds every paper type.
constexpr SHORT kMpTraySource = 9001;

bool IsOneOf(const WCHAR* name, std::initializer_list<const WCHAR*> names) {
    for (const WCHAR* candidate : names)
        if (SameText(name, candidate)) return true;
    return false;
}

bool IsPostcardPaper(const WCHAR* name) { return IsOneOf(name, {u"はがき", u"往復はがき", u"封筒 洋形 4 号"}); }

void EnableTypeControls(HWND page, BOOL enable) {
    if (page == nullptr) return;
    for (int id : {kPaperTypeLabel, kPaperTypeList}) {
        HWND control = GetDlgItem(page, id);
        if (control != nullptr) EnableWindow(control, enable);
    }
}

bool TypeListEnabled(HWND page) {
    if (page == nullptr) return false;
    HWND list = GetDlgItem(page, kPaperTypeList);
    return list != nullptr && IsWindowEnabled(list);
}

// Makes `only` the one paper-type bit of the working copy when a bit of `unwanted` is set.
void OnlyType(UiContext* context, HWND page, uint32_t only, uint32_t unwanted) {
    uint32_t& flags = context->WorkingDevmode.Private.Flags;
    if ((flags & unwanted) != 0) {
        flags = (flags & ~kPaperTypeBits) | only;
        FillPaperTypeCombo(context, page);
    }
    EnableTypeControls(page, FALSE);
}

}  // namespace

bool IsHopperPaperName(const WCHAR* name) {
    return IsOneOf(name, {u"A3", u"A4", u"A5", u"B4", u"B5", u"B4 (JIS)", u"B5 (JIS)", u"Letter"});
}

void EffectivePaperName(const UiContext* context, WCHAR* out) {
    const DriverDevmode& working = context->WorkingDevmode;
    const uint16_t output = working.Private.OutputPaper;
    PaperNameById(context, output != 0 ? static_cast<int16_t>(output) : working.Public.dmPaperSize, out);
}

void FillPaperTypeCombo(UiContext* context, HWND page) {
    if (page == nullptr) return;
    HWND list = GetDlgItem(page, kPaperTypeList);
    if (list == nullptr) return;
    struct Item {
        uint32_t value;
        const WCHAR* text;
    };
    static constexpr Item kItems[] = {
        {devmode_flag::PaperNormal, u"普通紙"},
        {devmode_flag::PaperHeavy, u"厚紙"},
        {devmode_flag::PaperTransparency, u"OHP"},
    };
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    int selected = 0;
    for (int i = 0; i < 3; ++i) {
        SendMessageW(list, CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(kItems[i].text));
        SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(kItems[i].value));
        if ((context->WorkingDevmode.Private.Flags & kItems[i].value) != 0) selected = i;
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int EnablePaperTypeByPaper(UiContext* context, HWND page, const WCHAR* name) {
    const WCHAR* paper = name != nullptr ? name : u"";
    uint32_t& flags = context->WorkingDevmode.Private.Flags;
    if (IsPostcardPaper(paper)) {
        OnlyType(context, page, devmode_flag::PaperHeavy, devmode_flag::PaperNormal | devmode_flag::PaperTransparency);
        return 1;
    }
    if (context->WorkingDevmode.Public.dmDefaultSource != kMpTraySource && IsHopperPaperName(paper)) {
        OnlyType(context, page, devmode_flag::PaperNormal, devmode_flag::PaperHeavy | devmode_flag::PaperTransparency);
        return 1;
    }
    if (!TypeListEnabled(page)) {
        flags = (flags & ~kPaperTypeBits) | (context->CommittedDevmode.Private.Flags & kPaperTypeBits);
        FillPaperTypeCombo(context, page);
    }
    if ((ReadModelHeader(context->ModelData).Flags & model_flag::PaperQuality) != 0) EnableTypeControls(page, TRUE);
    return 1;
}
