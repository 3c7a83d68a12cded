// The paper-type rule of the paper page.
#include "ui/paper_type_rule.h"

#include <initializer_list>

#include "core/model_access.h"
#include "core/services.h"
#include "ui/paper_names.h"
#include "ui/ui_context.h"

namespace {

// Keeps the paper-type bits in the Flags of the working device mode in step with the chosen paper
// and source. A paper that allows one type gets that type forced and the list disabled; any other
// paper leaves the choice open. The enabled state of the list is part of the rule's memory: a
// disabled list means the type may have been forced, so the committed type comes back before the
// list is freed. FillPaperTypeCombo draws from the flags, so it runs after they change.
constexpr uint32_t kPaperTypeBits =
    devmode_flag::PaperNormal | devmode_flag::PaperHeavy | devmode_flag::PaperTransparency;
// The MP tray, which feeds every paper type.
constexpr SHORT kMpTraySource = 9001;
constexpr SHORT kManualFeedSource = 7001;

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
    // A reference, so the assignment below writes straight into the working device mode.
    uint32_t& flags = context->WorkingDevmode.Private.Flags;
    // For a postcard the unwanted bits are normal and transparency: if either is set, all three
    // type bits are cleared and heavy is set, while the other flags stay. If neither is set, the
    // flags and the list are left as they are.
    if ((flags & unwanted) != 0) {
        flags = (flags & ~kPaperTypeBits) | only;
        FillPaperTypeCombo(context, page);
    }
    // Outside the test on purpose: the list is locked even when the type was already the required
    // one.
    EnableTypeControls(page, FALSE);
}

}  // namespace

bool IsHopperPaperName(const WCHAR* name) {
    return IsOneOf(name, {u"A3", u"A4", u"A5", u"B4", u"B5", u"B4 (JIS)", u"B5 (JIS)", u"Letter"});
}

void EffectivePaperName(const UiContext* context, WCHAR* out) {
    const DriverDevmode& working = context->WorkingDevmode;
    // Zero means no output paper, and dmPaperSize then names the paper. The cast gives both
    // sources the same signed type.
    const uint16_t output = working.Private.OutputPaper;
    PaperNameById(context, output != 0 ? static_cast<int16_t>(output) : working.Public.dmPaperSize, out);
}

void FillPaperTypeCombo(UiContext* context, HWND page) {
    if (page == nullptr) return;
    HWND list = GetDlgItem(page, kPaperTypeList);
    if (list == nullptr) return;
    // Each type's text is the string whose id is the type's flag value.
    static constexpr uint32_t kTypes[] = {devmode_flag::PaperNormal, devmode_flag::PaperHeavy,
                                          devmode_flag::PaperTransparency};
    // Without the reset each refill would append another three entries.
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // Normal paper, index 0, is shown when no type bit is set. With several bits set the last
    // match wins: normal and transparency together select index 2. The flags themselves are not
    // corrected here.
    int selected = 0;
    for (int i = 0; i < 3; ++i) {
        WCHAR text[33] = {};
        LoadCoreString(kTypes[i], text, 33);
        // Inserting at an explicit index keeps the entry order equal to kTypes, so the index found
        // in this loop is also the one to select.
        SendMessageW(list, CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(kTypes[i]));
        if ((context->WorkingDevmode.Private.Flags & kTypes[i]) != 0) selected = i;
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    SendMessageW(list, CB_SETTOPINDEX, static_cast<WPARAM>(selected), 0);
}

namespace {

// The rule with or without its hopper step (the manual feed takes every type).
void ApplyPaperTypeRule(UiContext* context, HWND page, const WCHAR* name, bool hopperStep) {
    // A null name becomes an empty one, so the comparisons below get a valid pointer.
    const WCHAR* paper = name != nullptr ? name : u"";
    uint32_t& flags = context->WorkingDevmode.Private.Flags;
    if (IsPostcardPaper(paper)) {
        OnlyType(context, page, devmode_flag::PaperHeavy, devmode_flag::PaperNormal | devmode_flag::PaperTransparency);
        return;
    }
    // The source is tested too, because A4 from a hopper means normal paper only, while A4 from
    // the MP tray goes on to the free choice below.
    if (hopperStep && context->WorkingDevmode.Public.dmDefaultSource != kMpTraySource && IsHopperPaperName(paper)) {
        OnlyType(context, page, devmode_flag::PaperNormal, devmode_flag::PaperHeavy | devmode_flag::PaperTransparency);
        return;
    }
    // Must be tested before the list is enabled below, which would erase the sign that the type
    // was forced. A list that is already enabled keeps the user's current, uncommitted choice.
    // Without a page the committed type is restored on every pass.
    if (!TypeListEnabled(page)) {
        flags = (flags & ~kPaperTypeBits) | (context->CommittedDevmode.Private.Flags & kPaperTypeBits);
        FillPaperTypeCombo(context, page);
    }
    // A model without this flag never has its list enabled here, so a disabled list stays disabled
    // and the next free paper restores the committed type again.
    if ((ReadModelHeader(context->ModelData).Flags & model_flag::PaperQuality) != 0) EnableTypeControls(page, TRUE);
}

}  // namespace

int EnablePaperTypeByPaper(UiContext* context, HWND page, const WCHAR* name) {
    ApplyPaperTypeRule(context, page, name, true);
    return 1;
}

void EnablePaperTypeAfterChoice(UiContext* context, HWND page, bool bothCopies) {
    WCHAR name[65] = {};
    EffectivePaperName(context, name);
    // These cases go through the common rule without its hopper step, so A4 from the manual feed
    // keeps a free choice instead of being forced to normal paper.
    if (IsPostcardPaper(name) || context->WorkingDevmode.Public.dmDefaultSource == kManualFeedSource) {
        ApplyPaperTypeRule(context, page, name, false);
        return;
    }
    const uint32_t before = context->WorkingDevmode.Private.Flags;
    // The working copy comes first, so the break leaves out just the committed one.
    for (DriverDevmode* dm : {&context->WorkingDevmode, &context->CommittedDevmode}) {
        if (dm == &context->CommittedDevmode && !bothCopies) break;
        dm->Private.Flags = (dm->Private.Flags & ~kPaperTypeBits) | devmode_flag::PaperNormal;
    }
    if (context->WorkingDevmode.Private.Flags != before) FillPaperTypeCombo(context, page);
    EnableTypeControls(page, FALSE);
}
