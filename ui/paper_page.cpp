// The paper page: its dialog procedure, its activation and leaving, the user's changes,
// the Defaults button and the drawing of the picture and the orientation buttons.
#include "ui/paper_page.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/forms.h"
#include "core/model_access.h"
#include "ui/library.h"
#include "ui/page_protocol.h"
#include "ui/paper_names.h"
#include "ui/paper_type_rule.h"
#include "ui/printer_pages.h"
#include "ui/table_dialogs.h"
#include "ui/tray_texts.h"
#include "ui/version_dialog.h"

namespace {

// The three paper types exclude each other. Setting one means clearing all of these bits first, as
// ChoosePaperType and Defaults do.
constexpr uint32_t kTypeBits = devmode_flag::PaperNormal | devmode_flag::PaperHeavy | devmode_flag::PaperTransparency;
constexpr SHORT kAutomaticSource = 15;

// Items of an owner-drawn list box without strings: the item data is the lParam.
constexpr UINT kListInsert = LB_INSERTSTRING;

// The working copy holds what is in force now, the committed copy what the user chose. A choice of
// the user is written to both through this pair. A value that a rule forces goes to the working
// copy alone, so the choice can come back when the rule no longer applies.
std::array<DriverDevmode*, 2> Both(UiContext* context) { return {&context->WorkingDevmode, &context->CommittedDevmode}; }

bool HasModelFlag(const UiContext* context, uint32_t flag) {
    return (ReadModelHeader(context->ModelData).Flags & flag) != 0;
}
bool HasQuality(const UiContext* context) { return HasModelFlag(context, model_flag::PaperQuality); }

// This refers to the working copy only; a change made through it leaves the committed flags as
// they are.
uint32_t& Flags(UiContext* context) { return context->WorkingDevmode.Private.Flags; }
// With several bits in the argument, one that is set is enough for true. The callers that pass two
// flags joined by | rely on this.
bool FlagSet(const UiContext* context, uint32_t bit) { return (context->WorkingDevmode.Private.Flags & bit) != 0; }

// The bit is changed in each copy's own flags instead of copying one word over the other, since
// the copies may differ in other bits such as JobSeparation.
void SetBothFlag(UiContext* context, uint32_t bit, bool on) {
    for (DriverDevmode* dm : Both(context)) dm->Private.Flags = on ? dm->Private.Flags | bit : dm->Private.Flags & ~bit;
}

// A missing control is passed over. The same procedure serves two templates, and the callers need
// not know which controls the page has.
void Enable(HWND page, int id, bool enable) {
    HWND control = GetDlgItem(page, id);
    if (control != nullptr) EnableWindow(control, enable ? TRUE : FALSE);
}

// The range relies on the order of the control ids: an id given to a new control between first and
// last is switched along with the rest.
void EnableRange(HWND page, int first, int last, bool enable) {
    for (int id = first; id <= last; ++id) Enable(page, id, enable);
}

struct FormNameText {
    WCHAR text[kDevmodeFormNameChars + 1] = {};
};

// The text lives inside the returned object. A caller may use .text within the same expression,
// but must keep the object itself to use it longer.
FormNameText FormNameOf(const DriverDevmode& dm) {
    FormNameText name;
    std::memcpy(name.text, dm.Public.dmFormName, sizeof(dm.Public.dmFormName));
    return name;
}

bool FormIs(const UiContext* context, std::initializer_list<const WCHAR*> names) {
    const FormNameText form = FormNameOf(context->WorkingDevmode);
    for (const WCHAR* name : names)
        if (SameText(form.text, name)) return true;
    return false;
}

bool IsLandscapeOnlyForm(const UiContext* context) { return FormIs(context, {u"LP->A4", u"LP->B4"}); }
bool FormIsConversion(const UiContext* context) { return IsConversionLabel(FormNameOf(context->WorkingDevmode).text); }

struct PaperNameText {
    WCHAR text[65] = {};
};
// The name is worked out anew at each call, so a rule that runs after a change of paper or output
// must call this again and not reuse an earlier result.
PaperNameText Effective(const UiContext* context) {
    PaperNameText name;
    EffectivePaperName(context, name.text);
    return name;
}

// dmFormName of both copies: the name within its 32 characters, the rest zero.
void SetFormName(UiContext* context, const WCHAR* name) {
    // Clearing the whole field first leaves no rest of a longer old name. The copy stops one
    // character before the end, so a longer name is cut to 31 characters and a zero.
    for (DriverDevmode* dm : Both(context)) {
        std::memset(dm->Public.dmFormName, 0, sizeof(dm->Public.dmFormName));
        for (uint32_t i = 0; i + 1 < kDevmodeFormNameChars && name[i] != 0; ++i) dm->Public.dmFormName[i] = name[i];
    }
}

void Message(UiContext* context, UINT text) { ShowPageMessage(context, text, MB_ICONEXCLAMATION); }

// The zoom box: "---" while several pages share a sheet at the automatic zoom.
void ZoomTextRule(UiContext* context, HWND page) {
    // The dashes need all three conditions; a given zoom, an overlay or one of the two "x2" forms
    // shows the number. OnKillActive recognises the dashes when it reads the box back, so both
    // places must use the same text.
    const DriverDevmode& dm = context->WorkingDevmode;
    if (dm.Private.PagesPerSheet != 1 && !FlagSet(context, devmode_flag::ZoomGiven | devmode_flag::OverlayInForce) &&
        !FormIs(context, {u"A4x2->A4", u"B5x2->B5"}))
        SetDlgItemTextW(page, kZoomEdit, u"---");
    else
        SetDlgItemInt(page, kZoomEdit, dm.Private.Zoom, FALSE);
}

// The conversion's zoom, keeping the user's own zoom in the committed copy.
void ConversionZoomKeepingCommitted(UiContext* context, HWND page) {
    // ComputeConversionZoom writes both copies. Without this save, the computed zoom would replace
    // the one that ChooseZoomGiven brings back when the user ticks the zoom box again.
    const uint16_t kept = context->CommittedDevmode.Private.Zoom;
    ComputeConversionZoom(context, page);
    context->CommittedDevmode.Private.Zoom = kept;
}

void RedrawPicture(UiContext* context, HWND page) {
    HWND picture = GetDlgItem(page, kPaperPicture);
    if (picture == nullptr) return;
    // The list is emptied first so that it holds a single item; an owner-drawn list box asks for
    // drawing item by item, and without one the picture would not be painted. DrawPicture takes
    // what it shows from the context, not from the item data.
    SendMessageW(picture, LB_RESETCONTENT, 0, 0);
    SendMessageW(picture, kListInsert, 0, static_cast<LPARAM>(static_cast<uint16_t>(context->WorkingDevmode.Public.dmPaperSize)));
    InvalidateRect(picture, nullptr, TRUE);
}

void RedrawOrientationButtons(HWND page) {
    for (int id : {kPortraitButton, kLandscapeButton}) {
        HWND button = GetDlgItem(page, id);
        if (button != nullptr) InvalidateRect(button, nullptr, TRUE);
    }
}

// This only warns and leaves dmDuplex alone. OnSetActive is where the working copy goes back to
// one-sided for these paper types.
void DuplexWarning(UiContext* context) {
    if (HasQuality(context) && context->WorkingDevmode.Public.dmDuplex != 1 &&
        FlagSet(context, devmode_flag::PaperHeavy | devmode_flag::PaperTransparency))
        Message(context, kTypeEndsDuplexMessage);
}

// Job separation takes A4 from the automatic source only.
void JobSeparationRule(UiContext* context) {
    // The flag is brought back from the committed copy only if the model supports it. When the
    // conditions fail it is cleared in the working copy alone, so the user's wish survives a
    // change to another paper and back.
    if (SameText(Effective(context).text, u"A4") && context->WorkingDevmode.Public.dmDefaultSource == kAutomaticSource) {
        if ((context->CommittedDevmode.Private.Flags & devmode_flag::JobSeparation) != 0 &&
            HasModelFlag(context, model_flag::PLSort))
            Flags(context) |= devmode_flag::JobSeparation;
    } else {
        Flags(context) &= ~devmode_flag::JobSeparation;
    }
}

void SourceRule(UiContext* context, HWND page) {
    // A paper that is no hopper paper leaves the source and its list untouched.
    if (!HasQuality(context) || !IsHopperPaperName(Effective(context).text)) return;
    JobSeparationRule(context);
    // JobSeparationRule has just settled the flag, so this test must follow it. With A4 and job
    // separation in force the automatic source stays, and the committed source is not brought
    // back.
    if (SameText(Effective(context).text, u"A4") && FlagSet(context, devmode_flag::JobSeparation)) return;
    Enable(page, kSourceLabel, true);
    Enable(page, kSourceList, true);
    // The source is restored before the list is filled, so that the list is built from the value
    // now in force.
    context->WorkingDevmode.Public.dmDefaultSource = context->CommittedDevmode.Public.dmDefaultSource;
    FillSourceCombo(context, page);
}

// Models without the paper quality flag are left out here, so callers may use this without a test
// of their own.
void TypeRuleForEffectivePaper(UiContext* context, HWND page) {
    if (HasQuality(context)) EnablePaperTypeByPaper(context, page, Effective(context).text);
}

// These are the same two source checks that OnSetActive and Defaults post as messages. Here they
// run at once, at the end of a change, when the paper, output, source and type have their final
// values.
void CommonTail(UiContext* context, HWND page) {
    BuildPaperGuidance(context, page);
    WarnSourceNotInstalled(context, page);
    CheckPaperSource(context, page);
}

bool MayChange(const UiContext* context) {
    return IsUiSessionValid(context->Session) && context->Session->Permission != 0;
}

// This only disables and never gives a control back to a user who may change the settings. It has
// to run after the steps that enable controls, or they would undo it.
void DisableForNoPermission(UiContext* context, HWND page) {
    if (MayChange(context)) return;
    // The help map serves as the list of the page's controls and ends with a control id of zero.
    // The picture and the version button are enabled again afterwards, because the loop may have
    // disabled them.
    for (const HelpIdPair* pair = PageHelpMap(kPaperPageTemplate); pair->ControlId != 0; ++pair)
        Enable(page, static_cast<int>(pair->ControlId), false);
    Enable(page, kPaperPicture, true);
    Enable(page, kVersionButton, true);
}

void SelectOutputByName(HWND page, const WCHAR* name) {
    HWND outputs = GetDlgItem(page, kOutputList);
    LRESULT at = SendMessageW(outputs, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(name));
    // Item 0 is the entry for no separate output, so a match there counts as not found, just like
    // CB_ERR. "A4" is tried next, and item 0 is selected only when that fails too.
    if (at <= 0) at = SendMessageW(outputs, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(u"A4"));
    SendMessageW(outputs, CB_SETCURSEL, static_cast<WPARAM>(at < 0 ? 0 : at), 0);
}

bool FormIsOutputPaper(UiContext* context, HWND page) {
    HWND outputs = GetDlgItem(page, kOutputList);
    const FormNameText form = FormNameOf(context->WorkingDevmode);
    // The comparison is > 0 and not >= 0 because item 0 is no paper. CB_ERR is negative and fails
    // as well.
    return SendMessageW(outputs, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(form.text)) > 0;
}

// The output paper is the user's committed one: its name selected (or "A4"), item 0 for none.
void SelectCommittedOutput(UiContext* context, HWND page) {
    DriverDevmode& working = context->WorkingDevmode;
    // Only the working copy is written. After a spell with an output taken from the table, this is
    // the step that returns to the user's own output.
    working.Private.OutputPaper = context->CommittedDevmode.Private.OutputPaper;
    if (working.Private.OutputPaper != 0) {
        WCHAR name[65] = {};
        PaperNameById(context, static_cast<int16_t>(working.Private.OutputPaper), name);
        SelectOutputByName(page, name);
    } else {
        SendMessageW(GetDlgItem(page, kOutputList), CB_SETCURSEL, 0, 0);
    }
}

// "Same as the paper" for a paper that is no output paper: refused, the default output taken.
void RefuseSameSize(UiContext* context, HWND page) {
    // There is nothing to refuse when an output is given, or when the paper is itself in the
    // output list and can be printed at its own size.
    if (context->WorkingDevmode.Private.OutputPaper != 0 || FormIsOutputPaper(context, page)) return;
    Message(context, kOutputUnusableMessage);
    const uint16_t output = TakeDefaultOutput(page);
    // Both copies take the default, since a 0 left in the committed copy would come back with
    // SelectCommittedOutput.
    for (DriverDevmode* dm : Both(context)) dm->Private.OutputPaper = output;
}

void ShowConversionChoices(UiContext* context, HWND page) {
    CheckRadioButton(page, kOutputGiven, kOutputByTable,
                     FlagSet(context, devmode_flag::OutPaperConvert) ? kOutputGiven : kOutputByTable);
    CheckDlgButton(page, kZoomGiven, FlagSet(context, devmode_flag::ZoomGiven) ? BST_CHECKED : BST_UNCHECKED);
}

// ---- activation and leaving -----------------------------------------------------

void OnSetActive(UiContext* context, HWND page) {
    // Each activation builds the page again from the context, since other pages may have changed
    // it. The order is: enable controls, fill the lists, apply the paper's rules to the working
    // copy, then disable everything for a user without permission.
    DriverDevmode& working = context->WorkingDevmode;
    const DriverDevmode& committed = context->CommittedDevmode;
    const bool overlay = FlagSet(context, devmode_flag::OverlayInForce);
    for (int id : {kPaperGroup, kPaperSizeLabel}) Enable(page, id, !overlay);
    EnableRange(page, kPaperSizeList, kZoomSpin, !overlay);
    EnableRange(page, kOrientationGroup, kSourceList, !overlay);
    Enable(page, kDefaultsButton, !overlay);
    if (HasQuality(context)) {
        Enable(page, kPaperTypeLabel, true);
        Enable(page, kPaperTypeList, true);
    }
    // This is left out under an overlay, so that the conversion controls just disabled are not
    // decided again.
    if (!overlay) EnableConversions(context, page);
    FillPaperSizeCombo(context, page);
    FillOutPaperCombo(context, page);

    ShowConversionChoices(context, page);
    SendDlgItemMessageW(page, kZoomEdit, EM_LIMITTEXT, 3, 0);
    // The low word is the upper limit and the high word the lower one, so this is 10 to 400, the
    // range OnKillActive accepts.
    SendDlgItemMessageW(page, kZoomSpin, UDM_SETRANGE, 0, MAKELONG(400, 10));
    ZoomTextRule(context, page);

    if (IsLandscapeOnlyForm(context)) {
        // Both copies are set: landscape then also stays when the user goes on to a paper that
        // allows portrait.
        for (DriverDevmode* dm : Both(context)) dm->Public.dmOrientation = DMORIENT_LANDSCAPE;
        Enable(page, kPortraitLabel, false);
        Enable(page, kPortraitButton, false);
        RedrawOrientationButtons(page);
    }

    const PaperNameText name = Effective(context);
    static const WCHAR* const kDuplexPapers[] = {u"はがき", u"往復はがき", u"封筒 洋形 4 号"};
    // Two-sided printing needs three things: a hopper paper or one of the papers above, an
    // installed duplex unit, and a type that is neither heavy nor transparency.
    bool twoSided = IsHopperPaperName(name.text);
    for (const WCHAR* p : kDuplexPapers) twoSided = twoSided || SameText(name.text, p);
    twoSided = twoSided && (working.Private.Units[kUnitDuplex].Flags & unit_flag::Installed) != 0 &&
               !FlagSet(context, devmode_flag::PaperHeavy | devmode_flag::PaperTransparency);
    // The committed value is not touched. If it is 2 and the type is heavy, the working copy has 1
    // now and gets 2 again at an activation after the type has become normal.
    working.Public.dmDuplex = twoSided ? committed.Public.dmDuplex : 1;

    // This works like duplex: a conversion, a given zoom or an overlay forces one page, and the
    // committed number returns once none of them applies.
    working.Private.PagesPerSheet =
        FormIsConversion(context) || FlagSet(context, devmode_flag::ZoomGiven | devmode_flag::OverlayInForce)
            ? 1
            : committed.Private.PagesPerSheet;
    // The zoom box again: a paper that has just forced one page per sheet shows its zoom.
    ZoomTextRule(context, page);

    JobSeparationRule(context);
    FillSourceCombo(context, page);
    if (HasQuality(context)) {
        TypeRuleForEffectivePaper(context, page);
        FillPaperTypeCombo(context, page);
    }
    SendDlgItemMessageW(page, kCopiesEdit, EM_LIMITTEXT, 2, 0);
    // The spin goes up to 100 although 99 copies is the most allowed. The step from 99 to 100 is
    // the signal on which CorrectEdit puts 1 into the box, so the copies run round from 99 to 1.
    SendDlgItemMessageW(page, kCopiesSpin, UDM_SETRANGE, 0, MAKELONG(100, 1));
    SendDlgItemMessageW(page, kCopiesSpin, UDM_SETPOS, 0, MAKELONG(working.Public.dmCopies, 0));
    SetDlgItemInt(page, kCopiesEdit, static_cast<UINT>(working.Public.dmCopies), FALSE);
    RedrawPicture(context, page);
    // This stands after the enabling and filling above, which would otherwise give controls back
    // to a user without permission.
    DisableForNoPermission(context, page);
    BuildPaperGuidance(context, page);
    // Both checks are posted and not called, so they run only after this activation has returned
    // to the property sheet.
    PostMessageW(page, kWarnSourceMessage, 0, 0);
    PostMessageW(page, kCheckSourceMessage, 0, 0);
}

void FocusAndSelect(HWND page, int id) {
    // The whole text is selected, so that the next key replaces the refused number.
    HWND edit = GetDlgItem(page, id);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

// The digits of an edit as a number; false for text that is no unsigned number.
bool ReadNumber(HWND page, int id, UINT* value) {
    BOOL translated = FALSE;
    *value = GetDlgItemInt(page, id, &translated, FALSE);
    return translated != FALSE;
}

bool ZoomBoxIsDashes(HWND page) {
    // A longer text is cut to seven characters, which still cannot equal three dashes.
    WCHAR text[8] = {};
    GetDlgItemTextW(page, kZoomEdit, text, 8);
    return SameText(text, u"---");
}

BOOL OnKillActive(UiContext* context, HWND page) {
    UINT copies = 0;
    // An empty box fails in ReadNumber. Nothing is stored until both boxes have passed, so a
    // refused zoom does not leave new copies behind.
    if (!ReadNumber(page, kCopiesEdit, &copies) || copies < 1 || copies > 99) {
        Message(context, kCopiesRangeMessage);
        FocusAndSelect(page, kCopiesEdit);
        return FALSE;
    }
    // "---" stands for the automatic zoom of several pages on a sheet: 100. A page
    // without the zoom box (template 7002) keeps the zoom it has.
    UINT zoom = 100;
    if (GetDlgItem(page, kZoomEdit) == nullptr) {
        zoom = context->WorkingDevmode.Private.Zoom;
    } else if (!ZoomBoxIsDashes(page)) {
        if (!ReadNumber(page, kZoomEdit, &zoom) || zoom < 10 || zoom > 400) {
            Message(context, kZoomRangeMessage);
            FocusAndSelect(page, kZoomEdit);
            return FALSE;
        }
    }
    DriverDevmode& committed = context->CommittedDevmode;
    // The committed zoom is saved here before the loop below overwrites it; after the loop the old
    // value would be gone.
    committed.Private.SnapLayout[2] = committed.Private.Zoom;
    // Both copies take the number in the box. With dashes in the box that is 100 for both.
    for (DriverDevmode* dm : Both(context)) {
        dm->Public.dmCopies = static_cast<SHORT>(copies);
        dm->Private.Zoom = static_cast<uint16_t>(zoom);
    }
    return TRUE;
}

// ---- the user's changes -----------------------------------------------------------

void ChooseOrientation(UiContext* context, HWND page, SHORT orientation) {
    // A click on the orientation already in force ends here, without a redraw or a new zoom.
    if (context->WorkingDevmode.Public.dmOrientation == orientation) return;
    for (DriverDevmode* dm : Both(context)) dm->Public.dmOrientation = orientation;
    RedrawOrientationButtons(page);
    RedrawPicture(context, page);
    // Only the margins used with CompatibleM depend on the orientation: B4 loses 110 of its height
    // in portrait and 190 in landscape. Without the flag the zoom would come out the same, and a
    // zoom given by the user is not replaced.
    if (FlagSet(context, devmode_flag::CompatibleM) && !FlagSet(context, devmode_flag::ZoomGiven)) {
        ConversionZoomKeepingCommitted(context, page);
        ZoomTextRule(context, page);
    }
}

LRESULT SelectedData(HWND page, int id, LRESULT* index = nullptr) {
    HWND list = GetDlgItem(page, id);
    // CB_ERR stands for no selection. The index is stored even then, so a caller that asks for it
    // must test the result before using it.
    const LRESULT selection = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (index != nullptr) *index = selection;
    if (selection < 0) return CB_ERR;
    return SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0);
}

void ChooseSource(UiContext* context, HWND page) {
    const LRESULT code = SelectedData(page, kSourceList);
    // A slot without a tray code keeps the source.
    if (code == CB_ERR || code == 0 || code == context->WorkingDevmode.Public.dmDefaultSource) return;
    for (DriverDevmode* dm : Both(context)) dm->Public.dmDefaultSource = static_cast<SHORT>(code);
    // The type rule runs with the new source already stored, and the type list is filled only
    // after the rule.
    if (HasQuality(context)) {
        TypeRuleForEffectivePaper(context, page);
        FillPaperTypeCombo(context, page);
    }
    DuplexWarning(context);
    CommonTail(context, page);
}

void ChoosePaperType(UiContext* context, HWND page) {
    const LRESULT value = SelectedData(page, kPaperTypeList);
    // CB_ERR must be tested by itself: it is -1, with all bits set, and would pass the test for
    // type bits.
    if (value == CB_ERR || (static_cast<uint32_t>(value) & kTypeBits) == 0) return;
    const auto bit = static_cast<uint32_t>(value) & kTypeBits;
    if (FlagSet(context, bit)) return;
    // All type bits are cleared in the same step that sets the new one, so neither copy ever holds
    // two types.
    for (DriverDevmode* dm : Both(context)) dm->Private.Flags = (dm->Private.Flags & ~kTypeBits) | bit;
    // The new type is stored by now, which DuplexWarning relies on, as it reads the flags and not
    // the choice. Normal paper has nothing to warn about.
    if (context->WorkingDevmode.Public.dmDuplex != 1 && bit != devmode_flag::PaperNormal) DuplexWarning(context);
}

void ChooseZoomGiven(UiContext* context, HWND page) {
    const bool checked = IsDlgButtonChecked(page, kZoomGiven) == BST_CHECKED;
    DriverDevmode& working = context->WorkingDevmode;
    // The box and the flag are compared first, so a click that changes nothing has no effect.
    if (checked && !FlagSet(context, devmode_flag::ZoomGiven)) {
        SetBothFlag(context, devmode_flag::ZoomGiven, true);
        Enable(page, kZoomEdit, true);
        Enable(page, kZoomSpin, true);
        // The working copy may hold a computed zoom; the user's own one was kept in the committed
        // copy and takes its place here.
        working.Private.Zoom = context->CommittedDevmode.Private.Zoom;
        // The number of pages is not changed here. The message announces what OnSetActive does for
        // a given zoom, which is to set one page per sheet.
        if (working.Private.PagesPerSheet != 1) {
            SetDlgItemInt(page, kZoomEdit, working.Private.Zoom, FALSE);
            Message(context, kZoomEndsPagesMessage);
        }
    } else if (!checked && FlagSet(context, devmode_flag::ZoomGiven)) {
        // The flag goes first because ZoomTextRule reads it: with several pages on a sheet the box
        // turns to dashes only once the zoom is no longer given.
        SetBothFlag(context, devmode_flag::ZoomGiven, false);
        ConversionZoomKeepingCommitted(context, page);
        ZoomTextRule(context, page);
        Enable(page, kZoomEdit, false);
        Enable(page, kZoomSpin, false);
    }
}

// This is shared by the three ways to change the output. The new OutputPaper and the
// OutPaperConvert flag must be stored before the call, since the zoom and the rules are worked out
// from the context. Only the change to the table passes true for typeFormB.
void AfterOutputChange(UiContext* context, HWND page, bool typeFormB) {
    if (!FlagSet(context, devmode_flag::ZoomGiven)) {
        ConversionZoomKeepingCommitted(context, page);
        ZoomTextRule(context, page);
    }
    // The rule for the source comes before that for the type, as a change of output may bring the
    // committed source back.
    SourceRule(context, page);
    if (HasQuality(context)) {
        if (typeFormB)
            EnablePaperTypeAfterChoice(context, page, false);
        else
            TypeRuleForEffectivePaper(context, page);
    }
    DuplexWarning(context);
    RedrawPicture(context, page);
    CommonTail(context, page);
}

void ChoosePaperSize(UiContext* context, HWND page) {
    LRESULT index = -1;
    const LRESULT data = SelectedData(page, kPaperSizeList, &index);
    if (data == CB_ERR) return;
    const auto paper = static_cast<int16_t>(data & 0xFFFF);
    DriverDevmode& working = context->WorkingDevmode;
    // Selecting the same paper again stops here, so no message is repeated and the output is kept.
    if (paper == working.Public.dmPaperSize) return;
    WCHAR name[kFormNameChars + 1] = {};
    SendDlgItemMessageW(page, kPaperSizeList, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
    // The id and the name must change together: the zoom finds the form by its id, while the
    // conversion and landscape rules compare the name.
    for (DriverDevmode* dm : Both(context)) dm->Public.dmPaperSize = paper;
    SetFormName(context, name);
    EnableConversions(context, page);

    // The user's own output applies only to an ordinary paper with the flag set. A conversion
    // names its output itself and takes the default even when the flag is set.
    if (FlagSet(context, devmode_flag::OutPaperConvert) && !FormIsConversion(context))
        SelectCommittedOutput(context, page);
    else
        working.Private.OutputPaper = TakeDefaultOutput(page);
    // Either way above may end with 0, the paper's own size. If the output list lacks the paper,
    // the default entry's output replaces it in both copies.
    if (working.Private.OutputPaper == 0 && !FormIsOutputPaper(context, page)) {
        Message(context, kOutputUnusableMessage);
        const uint16_t output = OutputPaperOfIndex(page, DefaultOutputIndex(page));
        for (DriverDevmode* dm : Both(context)) dm->Private.OutputPaper = output;
        if (output != 0) {
            WCHAR outputName[65] = {};
            PaperNameById(context, static_cast<int16_t>(output), outputName);
            SelectOutputByName(page, outputName);
        } else {
            SendDlgItemMessageW(page, kOutputList, CB_SETCURSEL, 0, 0);
        }
    }
    // With a given zoom and an ordinary paper no later step writes this box, so it gets its number
    // here. In the other cases ZoomTextRule sets it again below.
    SetDlgItemInt(page, kZoomEdit, working.Private.Zoom, FALSE);
    ShowConversionChoices(context, page);

    if (IsLandscapeOnlyForm(context)) {
        // The message appears only when the orientation really changes; a user already in
        // landscape is not told.
        if (working.Public.dmOrientation != DMORIENT_LANDSCAPE) {
            for (DriverDevmode* dm : Both(context)) dm->Public.dmOrientation = DMORIENT_LANDSCAPE;
            Message(context, kLandscapeOnlyMessage);
        }
        Enable(page, kPortraitLabel, false);
        Enable(page, kPortraitButton, false);
    } else {
        // The paper chosen before may have been a landscape-only one that disabled these controls,
        // so they are enabled again.
        Enable(page, kPortraitLabel, true);
        Enable(page, kPortraitButton, true);
    }
    RedrawOrientationButtons(page);
    // A conversion gets its computed zoom even when the user has given one. The user's number
    // stays in the committed copy.
    if (!FlagSet(context, devmode_flag::ZoomGiven) || FormIsConversion(context)) {
        ConversionZoomKeepingCommitted(context, page);
        ZoomTextRule(context, page);
    }
    SourceRule(context, page);
    TypeRuleForEffectivePaper(context, page);
    DuplexWarning(context);
    // This only announces the change; the working copy goes to one page per sheet in OnSetActive.
    if (working.Private.PagesPerSheet != 1 && FormIsConversion(context)) Message(context, kConversionEndsPagesMessage);
    RedrawPicture(context, page);
    CommonTail(context, page);
}

void ChooseOutputPaper(UiContext* context, HWND page) {
    const LRESULT data = SelectedData(page, kOutputList);
    if (data == CB_ERR) return;
    const auto output = static_cast<uint16_t>(data);
    if (output == context->WorkingDevmode.Private.OutputPaper) return;
    // The choice is stored first, because RefuseSameSize examines the working copy and replaces a
    // 0 that cannot be used.
    for (DriverDevmode* dm : Both(context)) dm->Private.OutputPaper = output;
    RefuseSameSize(context, page);
    AfterOutputChange(context, page, false);
}

void ChooseOutputByTable(UiContext* context, HWND page) {
    // The button must be checked and the flag still in the other state. A click on the choice
    // already in force therefore does nothing.
    if (IsDlgButtonChecked(page, kOutputByTable) != BST_CHECKED || !FlagSet(context, devmode_flag::OutPaperConvert))
        return;
    SetBothFlag(context, devmode_flag::OutPaperConvert, false);
    // Only the working copy takes the table's output. The committed one keeps the user's paper,
    // which ChooseOutputGiven brings back.
    context->WorkingDevmode.Private.OutputPaper = TakeDefaultOutput(page);
    Enable(page, kOutputList, false);
    AfterOutputChange(context, page, true);
}

void ChooseOutputGiven(UiContext* context, HWND page) {
    if (IsDlgButtonChecked(page, kOutputGiven) != BST_CHECKED || FlagSet(context, devmode_flag::OutPaperConvert))
        return;
    SetBothFlag(context, devmode_flag::OutPaperConvert, true);
    SelectCommittedOutput(context, page);
    // This is the same test as in RefuseSameSize, but without a message: the user has not picked
    // the unusable size here, so the default is taken quietly.
    if (context->WorkingDevmode.Private.OutputPaper == 0 && !FormIsOutputPaper(context, page)) {
        const uint16_t output = TakeDefaultOutput(page);
        for (DriverDevmode* dm : Both(context)) dm->Private.OutputPaper = output;
    }
    Enable(page, kOutputList, true);
    AfterOutputChange(context, page, false);
}

// EN_CHANGE of the copies and zoom boxes: the spin's end values become the nearest allowed.
void CorrectEdit(HWND page, int id, UINT from, UINT to) {
    UINT value = 0;
    // Only the exact value is corrected: 401 in the zoom box becomes 400, while 450 stays and is
    // refused when the page is left. The new text raises EN_CHANGE again, but its value no longer
    // equals from, so it ends there.
    if (ReadNumber(page, id, &value) && value == from) SetDlgItemInt(page, id, to, FALSE);
}

void Defaults(UiContext* context, HWND page) {
    const DriverDevmode& defaults = context->DefaultDevmode;
    DriverDevmode& working = context->WorkingDevmode;
    // The paper and its name come first, because the output, the orientation rule and the zoom
    // below all depend on them.
    for (DriverDevmode* dm : Both(context)) dm->Public.dmPaperSize = defaults.Public.dmPaperSize;
    WCHAR name[65] = {};
    PaperNameById(context, defaults.Public.dmPaperSize, name);
    SetFormName(context, name);
    HWND sizes = GetDlgItem(page, kPaperSizeList);
    LRESULT at = SendMessageW(sizes, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(name));
    if (at < 0) at = SendMessageW(sizes, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(u"A4"));
    SendMessageW(sizes, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    const uint16_t output = TakeDefaultOutput(page);
    for (DriverDevmode* dm : Both(context)) dm->Private.OutputPaper = output;

    SetBothFlag(context, devmode_flag::OutPaperConvert, (defaults.Private.Flags & devmode_flag::OutPaperConvert) != 0);
    EnableConversions(context, page);
    ShowConversionChoices(context, page);

    for (DriverDevmode* dm : Both(context)) dm->Public.dmOrientation = defaults.Public.dmOrientation;
    // The portrait controls are enabled for every paper first and disabled again only for a
    // landscape-only form, whose rule also overrides the default orientation.
    Enable(page, kPortraitLabel, true);
    Enable(page, kPortraitButton, true);
    if (IsLandscapeOnlyForm(context)) {
        for (DriverDevmode* dm : Both(context)) dm->Public.dmOrientation = DMORIENT_LANDSCAPE;
        Enable(page, kPortraitLabel, false);
        Enable(page, kPortraitButton, false);
    }
    RedrawOrientationButtons(page);

    SetBothFlag(context, devmode_flag::ZoomGiven, (defaults.Private.Flags & devmode_flag::ZoomGiven) != 0);
    EnableConversions(context, page);
    ShowConversionChoices(context, page);
    // This is called directly and not through ConversionZoomKeepingCommitted: after Defaults no
    // zoom of the user's own is to survive, so both copies take the computed one.
    ComputeConversionZoom(context, page);
    EnableConversions(context, page);
    ZoomTextRule(context, page);
    const bool zoom = FlagSet(context, devmode_flag::ZoomGiven);
    Enable(page, kZoomEdit, zoom);
    Enable(page, kZoomSpin, zoom);

    for (DriverDevmode* dm : Both(context)) dm->Public.dmDefaultSource = defaults.Public.dmDefaultSource;
    if (HasQuality(context) && IsHopperPaperName(Effective(context).text)) {
        Enable(page, kSourceLabel, true);
        Enable(page, kSourceList, true);
    }
    FillSourceCombo(context, page);

    if (HasQuality(context)) {
        // The other flags of each copy are kept; only the type bits are taken over from the
        // defaults.
        for (DriverDevmode* dm : Both(context))
            dm->Private.Flags = (dm->Private.Flags & ~kTypeBits) | (defaults.Private.Flags & kTypeBits);
        EnablePaperTypeAfterChoice(context, page, true);
        FillPaperTypeCombo(context, page);
        DuplexWarning(context);
    }
    for (DriverDevmode* dm : Both(context)) dm->Public.dmCopies = defaults.Public.dmCopies;
    SetDlgItemInt(page, kCopiesEdit, static_cast<UINT>(working.Public.dmCopies), FALSE);

    RedrawPicture(context, page);
    BuildPaperGuidance(context, page);
    // As in the activation, the source checks are left to run after this command has been handled.
    PostMessageW(page, kWarnSourceMessage, 0, 0);
    PostMessageW(page, kCheckSourceMessage, 0, 0);
    SetFocus(GetDlgItem(page, kPaperSizeList));
}

void OnCommand(UiContext* context, HWND page, int item, UINT code) {
    // The code is tested for each control because buttons, lists and edits also send notifications
    // for focus and other events, which must not count as a choice.
    switch (item) {
        case kVersionButton:
            DialogBoxParamW(static_cast<HINSTANCE>(UiModule()), MAKEINTRESOURCEW(kVersionDialogTemplate), page,
                            VersionDialogProc, reinterpret_cast<LPARAM>(context));
            break;
        case kOutputTableButton:
            // The flag is set before the dialog is opened, so that the table is only shown from
            // this page and not changed.
            context->DialogFlags |= kDialogFlagReadOnly;
            OpenOutPaperTableDialog(context, page);
            break;
        case kPortraitButton:
            if (code == BN_CLICKED) ChooseOrientation(context, page, DMORIENT_PORTRAIT);
            break;
        case kLandscapeButton:
            if (code == BN_CLICKED) ChooseOrientation(context, page, DMORIENT_LANDSCAPE);
            break;
        case kSourceList:
            if (code == CBN_SELCHANGE) ChooseSource(context, page);
            break;
        case kCopiesEdit:
            // The spin's position 100 becomes 1, which makes the number of copies run round.
            if (code == EN_CHANGE) CorrectEdit(page, kCopiesEdit, 100, 1);
            break;
        case kZoomEdit:
            if (code == EN_CHANGE) CorrectEdit(page, kZoomEdit, 401, 400);
            break;
        case kPaperTypeList:
            if (code == CBN_SELCHANGE) ChoosePaperType(context, page);
            break;
        case kZoomGiven:
            if (code == BN_CLICKED) ChooseZoomGiven(context, page);
            break;
        case kPaperSizeList:
            if (code == CBN_SELCHANGE) ChoosePaperSize(context, page);
            break;
        case kOutputList:
            if (code == CBN_SELCHANGE) ChooseOutputPaper(context, page);
            break;
        case kOutputByTable:
            if (code == BN_CLICKED) ChooseOutputByTable(context, page);
            break;
        case kOutputGiven:
            if (code == BN_CLICKED) ChooseOutputGiven(context, page);
            break;
        case kDefaultsButton:
            if (code == BN_CLICKED) Defaults(context, page);
            break;
        default:
            break;
    }
}

// The page messages 1224 to 1241: what another page may have changed, shown again.
void Refresh(UiContext* context, HWND page) {
    FillSourceCombo(context, page);
    TypeRuleForEffectivePaper(context, page);
    // This follows the two steps above, which may enable controls, so that a user without
    // permission still finds them disabled.
    DisableForNoPermission(context, page);
    BuildPaperGuidance(context, page);
}

// ---- drawing ----------------------------------------------------------------------

SIZE BitmapSize(WORD id) {
    // A bitmap that cannot be loaded or read gives 0 by 0. OnInitDialog takes that as a reason to
    // leave the picture at its template size.
    SIZE size{0, 0};
    HBITMAP bitmap = LoadBitmapW(static_cast<HINSTANCE>(UiModule()), MAKEINTRESOURCEW(id));
    if (bitmap == nullptr) return size;
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof(info), &info) == sizeof(info)) size = {info.bmWidth, info.bmHeight};
    DeleteObject(bitmap);
    return size;
}

void OnInitDialog(UiContext* context, HWND page) {
    HWND picture = GetDlgItem(page, kPaperPicture);
    const SIZE size = BitmapSize(kPictureSizeBitmap);
    RECT rect{};
    if (picture != nullptr && size.cx > 0 && GetWindowRect(picture, &rect)) {
        POINT at{rect.left, rect.top};
        // GetWindowRect gives screen coordinates, but MoveWindow expects those of the parent's
        // client area.
        ScreenToClient(page, &at);
        // The picture is sized in pixels from a bitmap, since template units change with the
        // dialog font and would cut the bitmap or leave a gap. The buttons below get a fixed pixel
        // size in the same way.
        MoveWindow(picture, at.x, at.y, size.cx + 3, size.cy + 3, FALSE);
    }
    for (int id : {kPortraitButton, kLandscapeButton}) {
        HWND button = GetDlgItem(page, id);
        if (button == nullptr || !GetWindowRect(button, &rect)) continue;
        POINT at{rect.left, rect.top};
        ScreenToClient(page, &at);
        MoveWindow(button, at.x, at.y, kIconButtonSize, kIconButtonSize, FALSE);
    }
    if (!HasQuality(context)) {
        // The controls are both hidden and disabled, because a hidden control that is still
        // enabled could be reached by its access key.
        for (int id : {kPaperTypeLabel, kPaperTypeList}) {
            ShowWindow(GetDlgItem(page, id), SW_HIDE);
            Enable(page, id, false);
        }
    }
    if (flavour::kNt351) {
        ShowWindow(GetDlgItem(page, kOutputList), SW_HIDE);
        Enable(page, kOutputList, false);
    }
}

void TextAt(HDC dc, int x, int y, UINT align, const std::u16string& text) {
    // The alignment decides what x and y mean: with TA_BOTTOM, y is the lower edge of the text,
    // with TA_RIGHT, x is its right end.
    SetTextAlign(dc, align);
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void DrawPicture(UiContext* context, const DRAWITEMSTRUCT* item) {
    // Changes of selection or focus alone draw nothing, so the picture shows no highlight.
    if ((item->itemAction & ODA_DRAWENTIRE) == 0) return;
    HDC dc = item->hDC;
    // The ground has to be white before the bitmap is copied: SRCAND combines it with what is
    // there, and only over white do its colours come out unchanged.
    FillRect(dc, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBITMAP bitmap = LoadBitmapW(static_cast<HINSTANCE>(UiModule()), MAKEINTRESOURCEW(PaperIconByName(context)));
    if (bitmap != nullptr) {
        HDC memory = CreateCompatibleDC(dc);
        if (memory != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(dc, 0, 0, item->rcItem.right, item->rcItem.bottom, memory, 0, 0, SRCAND);
            // The bitmap must leave the memory context before it is deleted, as GDI does not
            // delete a bitmap that is still selected.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        DeleteObject(bitmap);
    }
    const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
    const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const int oldMix = SetROP2(dc, R2_COPYPEN);
    const DriverDevmode& dm = context->WorkingDevmode;
    const FormNameText form = FormNameOf(dm);
    TextAt(dc, 3, 3, TA_LEFT | TA_TOP, form.text);
    const RECT corner{80, 0, 110, 20};
    // A long form name drawn from the left may reach this corner, so it is blanked before the
    // orientation sign is written into it.
    FillRect(dc, &corner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextAt(dc, 95, 3, TA_RIGHT | TA_TOP, dm.Public.dmOrientation == DMORIENT_PORTRAIT ? u"縦" : u"横");
    // A conversion's own name already shows the arrow and the output, and output 0 has no other
    // paper to show.
    if (dm.Private.OutputPaper != 0 && !IsConversionLabel(form.text)) {
        WCHAR output[65] = {};
        PaperNameById(context, static_cast<int16_t>(dm.Private.OutputPaper), output);
        TextAt(dc, 3, 123, TA_LEFT | TA_BOTTOM, u"→ " + std::u16string(output));
    }
    SetTextColor(dc, oldColour);
    // The old alignment is put back only if the first call returned one. For the background mode a
    // failed call returned 0, and OPAQUE, the default of a device context, is used instead.
    if (oldAlign != GDI_ERROR) SetTextAlign(dc, oldAlign);
    SetBkMode(dc, oldMode == 0 ? OPAQUE : oldMode);
    SetROP2(dc, oldMix);
}

void DrawOrientationButton(UiContext* context, HWND page, const DRAWITEMSTRUCT* item) {
    // A change of focus alone needs just the frame; the icon is drawn again only for a full redraw
    // or a press.
    if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0) {
        if ((item->itemAction & ODA_FOCUS) != 0) DrawButtonFrame(item);
        return;
    }
    // An id of 0 means that no icon is to be drawn. DrawIconButton then leaves the picture on the
    // button as it is.
    const WORD id = OrientationIcon(static_cast<int>(item->CtlID), (item->itemState & ODS_SELECTED) != 0,
                                    (item->itemState & ODS_DISABLED) != 0, context->WorkingDevmode.Public.dmOrientation);
    HICON icon = id != 0 ? LoadIconW(static_cast<HINSTANCE>(UiModule()), MAKEINTRESOURCEW(id)) : nullptr;
    DrawIconButton(page, item, icon);
    if (icon != nullptr) DestroyIcon(icon);
}

const PageDescription kPaperPage = {kPaperPageTemplate, PageHelpMap(kPaperPageTemplate), nullptr, nullptr, nullptr,
                                    nullptr};
const PageDescription kPlainPaperPage = {kPaperPagePlainTemplate, PageHelpMap(kPaperPagePlainTemplate), nullptr,
                                         nullptr, nullptr, nullptr};

const PageDescription& Description(HWND page) {
    // The template is recognised by a control: a page that has kPaperList is the plain one. The
    // result picks the help map and template that go to RunPageProtocol.
    return GetDlgItem(page, kPaperList) != nullptr ? kPlainPaperPage : kPaperPage;
}

INT_PTR OnNotify(UiContext* context, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // A property sheet reads its answer from DWLP_MSGRESULT and not from the return value, so an
    // old result is cleared before any notification is handled.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr) return FALSE;
    switch (header->code) {
        case PSN_SETACTIVE:
            // The sheet owns every message box from the first check on; the result stays 0,
            // as any other value names a page to go to instead.
            context->SheetWindow = header->hwndFrom;
            OnSetActive(context, page);
            return TRUE;
        case PSN_KILLACTIVE:
            // A nonzero result keeps the sheet on this page. OnKillActive has by then shown its
            // message and put the focus on the wrong box.
            if (!OnKillActive(context, page)) SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
            return TRUE;
        default:
            return RunPageProtocol(Description(page), page, message, wParam, lParam);
    }
}

}  // namespace

WORD OrientationIcon(int button, bool pressed, bool disabled, SHORT orientation) {
    // The button of the orientation in force shows its "on" icon. A press on the other button
    // shows that button's "on" icon in advance, and a press on the one already on gives 0. In
    // portrait, pressing landscape gives kLandscapeOnIcon and pressing portrait gives 0.
    const bool portrait = orientation == DMORIENT_PORTRAIT;
    WORD icon = 0;
    if (button == kPortraitButton) {
        if (!pressed) icon = portrait ? kPortraitOnIcon : kPortraitIcon;
        else if (!portrait) icon = kPortraitOnIcon;
    } else if (button == kLandscapeButton) {
        if (!pressed) icon = portrait ? kLandscapeIcon : kLandscapeOnIcon;
        else if (portrait) icon = kLandscapeOnIcon;
    }
    // The disabled icons lie at a fixed distance from the normal ones, so each icon used here
    // needs its counterpart there. The 0 for no icon must not be shifted into a valid-looking id.
    if (icon != 0 && !pressed && disabled) icon = static_cast<WORD>(icon + kDisabledIconOffset);
    return icon;
}

void DrawButtonFrame(const DRAWITEMSTRUCT* item) {
    const RECT& r = item->rcItem;
    // The frame has the fixed button size and starts at the item's corner; the size of rcItem is
    // not used.
    const RECT frame{r.left, r.top, r.left + kIconButtonSize, r.top + kIconButtonSize};
    FrameRect(item->hDC, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const RECT focus{r.left + 4, r.top + 4, r.left + 30, r.top + 30};
    // DrawFocusRect works by XOR, so a second call at the same place removes the dotted rectangle.
    DrawFocusRect(item->hDC, &focus);
}

void DrawIconButton(HWND /*dialog*/, const DRAWITEMSTRUCT* item, HICON icon) {
    if (icon != nullptr) {
        if (flavour::kNt351) {
            // The NT 3.51 buttons have no erase of their own: the face colour is filled in.
            HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
            if (face != nullptr) {
                const int mode = SetBkMode(item->hDC, TRANSPARENT);
                // The mode and the mix are saved and put back, since the device context belongs to
                // the caller.
                const int mix = SetROP2(item->hDC, R2_COPYPEN);
                RECT area = item->rcItem;
                area.bottom += 3;
                FillRect(item->hDC, &area, face);
                SetROP2(item->hDC, mix);
                SetBkMode(item->hDC, mode);
                DeleteObject(face);
            }
        } else {
            // The button erases itself into the given device context, so the old icon does not
            // show through the new one.
            SendMessageW(item->hwndItem, WM_ERASEBKGND, reinterpret_cast<WPARAM>(item->hDC), 0);
        }
        DrawIcon(item->hDC, item->rcItem.left + 1, item->rcItem.top + 1, icon);
    }
    // The frame comes last, or the erase and the icon would cover it. It does not depend on the
    // icon, so a button without one still shows its focus.
    if (GetFocus() == item->hwndItem) DrawButtonFrame(item);
}

INT_PTR PaperPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The shared protocol handles this message first, and the context is asked for only
        // afterwards. If there is none, the page's own set-up is left out.
        RunPageProtocol(kPaperPage, page, message, wParam, lParam);
        if (UiContext* context = PageContext(page)) OnInitDialog(context, page);
        return TRUE;
    }
    // A fixed owner-drawn list is measured while the template's controls are made, before
    // WM_INITDIALOG: the picture's size needs no context.
    if (message == WM_MEASUREITEM) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (measure == nullptr || measure->CtlID != kPaperPicture) return FALSE;
        // The list takes its size from the same bitmap that OnInitDialog uses when it moves the
        // control, so the two agree.
        const SIZE size = BitmapSize(kPictureSizeBitmap);
        measure->itemWidth = static_cast<UINT>(size.cx);
        measure->itemHeight = static_cast<UINT>(size.cy);
        return TRUE;
    }
    UiContext* context = PageContext(page);
    // Messages that arrive while the page has no context go to the default handling; everything
    // below may rely on the pointer.
    if (context == nullptr) return FALSE;
    switch (message) {
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item == nullptr) return FALSE;
            // TRUE is returned only for the three controls drawn here; FALSE leaves another
            // owner-drawn control unhandled.
            if (item->CtlID == kPaperPicture) DrawPicture(context, item);
            else if (item->CtlID == kPortraitButton || item->CtlID == kLandscapeButton) DrawOrientationButton(context, page, item);
            else return FALSE;
            return TRUE;
        }
        case WM_NOTIFY:
            return OnNotify(context, page, message, wParam, lParam);
        case WM_COMMAND:
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            // The low word is the control's id and the high word its notification code.
            OnCommand(context, page, static_cast<int>(wParam & 0xFFFF), static_cast<UINT>((wParam >> 16) & 0xFFFF));
            return TRUE;
        case kCheckSourceMessage:
            CheckPaperSource(context, page);
            return TRUE;
        case kWarnSourceMessage:
            WarnSourceNotInstalled(context, page);
            return TRUE;
        default:
            // Every message in this range gets the same full refresh, whichever setting was
            // changed elsewhere.
            if (message >= kFirstReselectMessage && message <= kLastReselectMessage) {
                Refresh(context, page);
                return TRUE;
            }
            return RunPageProtocol(Description(page), page, message, wParam, lParam);
    }
}
