// The paper page's lists (paper size, output paper, paper source), the conversion
// controls, and the two warnings about the paper source.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/forms.h"
#include "core/model_access.h"
#include "core/printer_data.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "core/subst_table.h"
#include "resources/subst_tables.h"
#include "ui/page_protocol.h"
#include "ui/paper_names.h"
#include "ui/paper_page.h"
#include "ui/paper_type_rule.h"
#include "ui/tray_texts.h"

namespace {

// Item data of list 7371: the paper id, and the index in 7375 of its default output.
constexpr uint32_t kNoOutputIndex = 0xFFFF;
// A stored table beyond this many bytes is not a table the page reads.
constexpr DWORD kLargestTable = 64 * 1024;
// Fills the page's combo boxes and sets which conversion controls can be used. FillPaperSizeCombo
// has to run before FillOutPaperCombo: the first stores each paper's id in the item data, and the
// second adds to it the index of the default output paper. TakeDefaultOutput later reads that
// index back for the selected paper. EnableConversions carries conversion choices from the
// committed copy into the working one. The two checks at the end look at the chosen source's unit
// record and show a message when it does not suit.
constexpr int kBinNameChars = 24;

struct SourceUnit {
    int source;
    int unit;
};
// The units by their role; the NT 3.51 record keeps them in another order (the indexes say so).
constexpr SourceUnit kSourceUnits[] = {
    {5001, kUnitHopper1}, {5002, kUnitHopper2}, {5003, kUnitHopper3}, {5004, kUnitHopper4},
    {6001, kUnitMSF},     {7001, kUnitManual},  {9001, kUnitMP},
};
// These codes double as string ids: FillSourceCombo loads each one's string and compares it with
// the slot name. 15 has no row in kSourceUnits, so UnitOfSource gives -1 for it.
constexpr SHORT kSourceCodes[] = {15, 5001, 5002, 5003, 5004, 9001, 7001, 6001};

struct NamedUnit {
    const WCHAR* name;
    int unit;
};
// The slot names whose units are listed only when installed.
constexpr NamedUnit kListedWhenInstalled[] = {
    {u"ﾎｯﾊﾟ 1", kUnitHopper1}, {u"ﾎｯﾊﾟ 2", kUnitHopper2}, {u"ﾎｯﾊﾟ 3", kUnitHopper3},
    {u"ﾎｯﾊﾟ 4", kUnitHopper4}, {u"MP", kUnitMP},           {u"ﾏﾙﾁｼｰﾄﾌｨｰﾀﾞ", kUnitMSF},
};

bool IsOneOf(const WCHAR* name, std::initializer_list<const WCHAR*> names) {
    for (const WCHAR* candidate : names)
        if (SameText(name, candidate)) return true;
    return false;
}

bool IsPostcardName(const WCHAR* name) { return IsOneOf(name, {u"はがき", u"往復はがき", u"封筒 洋形 4 号"}); }

bool Installed(const UiContext* context, int unit) {
    return (context->WorkingDevmode.Private.Units[unit].Flags & unit_flag::Installed) != 0;
}

void Enable(HWND page, int id, bool enable) {
    // A missing control is skipped, so EnableRange can run over ids that a template does not
    // contain.
    HWND control = GetDlgItem(page, id);
    if (control != nullptr) EnableWindow(control, enable ? TRUE : FALSE);
}

void EnableRange(HWND page, int first, int last, bool enable) {
    for (int id = first; id <= last; ++id) Enable(page, id, enable);
}

void CopyFlagBit(DriverDevmode& to, const DriverDevmode& from, uint32_t bit) {
    // This only adds the bit: one already set in the target stays set when the source lacks it.
    to.Private.Flags |= from.Private.Flags & bit;
}

// A form's name, terminated within the form arrays' 64 characters.
void FormName(const UiContext* context, DWORD i, WCHAR (&out)[kFormNameChars + 1]) {
    std::memcpy(out, context->FormNames[i], kFormNameChars * sizeof(WCHAR));
    out[kFormNameChars] = 0;
}

bool IsOutputSize(POINT size) { return size.x >= 1000 && size.x <= 2970 && size.y >= 1480 && size.y <= 4200; }

LRESULT Send(HWND list, UINT message, WPARAM wParam, LPARAM lParam = 0) { return SendMessageW(list, message, wParam, lParam); }

// Selects an item and scrolls it to the top of the list.
void SelectToTop(HWND list, LRESULT index) {
    Send(list, CB_SETCURSEL, static_cast<WPARAM>(index));
    if (index >= 0) Send(list, CB_SETTOPINDEX, static_cast<WPARAM>(index));
}

// The paper-size list's item data as it was set by the fill.
void SetOutputIndex(HWND sizes, LRESULT item, uint32_t index) {
    const LRESULT data = Send(sizes, CB_GETITEMDATA, static_cast<WPARAM>(item));
    if (data == CB_ERR) return;
    const uint32_t low = static_cast<uint32_t>(data) & 0xFFFF;
    // The paper id stays in the low 16 bits and the index goes above it: id 9 with index 3 is
    // stored as 0x00030009.
    Send(sizes, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(low | (index << 16)));
}

// The output-paper table in force: RCDATA 2002 with the standard table chosen, else the
// printer's "OutPaperTable", read as bytes of its own size.
std::vector<BYTE> OutPaperTable(const UiContext* context) {
    std::vector<BYTE> table;
    if ((context->WorkingDevmode.Private.Flags & devmode_flag::StdOutPaperTable) != 0) {
        DWORD size = 0;
        const BYTE* data = LoadCoreTable(kDefaultOutPaperTableId, &size);
        if (data != nullptr) table.assign(data, data + SubstResourceSize(data, size));
        return table;
    }
    DWORD type = 0;
    DWORD needed = 0;
    // The first call passes no buffer and asks for the size alone; a size still at 0, or above the
    // limit, ends in an empty table.
    CoreGetPrinterData(context->hPrinter, printer_data::kOutPaperTable, &type, nullptr, 0, &needed);
    if (needed == 0 || needed > kLargestTable) return table;
    table.resize(needed);
    DWORD got = 0;
    if (CoreGetPrinterData(context->hPrinter, printer_data::kOutPaperTable, &type, table.data(), needed, &got) != ERROR_SUCCESS) {
        table.clear();
        return table;
    }
    // The value may have shrunk between the two calls, so the table is cut to the bytes actually
    // delivered, and to no more than were asked for.
    table.resize(std::min<DWORD>(got, needed));
    return table;
}

}  // namespace

bool FormNameFitsDevmode(const WCHAR* name) {
    // The terminator must fall inside the field, so a name that fills all of kDevmodeFormNameChars
    // is refused.
    for (uint32_t i = 0; i < kDevmodeFormNameChars; ++i)
        if (name[i] == 0) return true;
    return false;
}

int UnitOfSource(int source) {
    for (const SourceUnit& s : kSourceUnits)
        if (s.source == source) return s.unit;
    return -1;
}

bool SourceRefusesPaper(SHORT source, uint16_t unitValue, const WCHAR* paper) {
    // This test comes first, so a hopper refuses such a paper whatever its unit value is.
    if (source >= 5001 && source <= 5004 && !IsHopperPaperName(paper)) return true;
    switch (unitValue) {
        // With value 1, a postcard is refused from 6001 but accepted from 9001 and 7001.
        case 1: return IsPostcardName(paper) && source != 9001 && source != 7001;
        case 2: return IsPostcardName(paper);
        case 3:
            return IsPostcardName(paper) ||
                   IsOneOf(paper, {u"A5", u"B5", u"B5 (JIS)", u"B4->B5", u"A4->B5", u"B5x2->B5"});
        case 4: return !SameText(paper, u"A5");
        case 1001:
            return IsOneOf(paper, {u"A3", u"B4", u"B4 (JIS)", u"A3->B4", u"A4->A3", u"A4->B4", u"B4->A3", u"B5->B4",
                                   u"LP->B4"});
        default: return false;
    }
}

void FillPaperSizeCombo(UiContext* context, HWND page) {
    HWND list = GetDlgItem(page, kPaperSizeList);
    if (list == nullptr) return;
    Send(list, CB_RESETCONTENT, 0);
    const int16_t paper = context->WorkingDevmode.Public.dmPaperSize;
    WCHAR selected[kFormNameChars + 1] = u"A4";
    WCHAR name[kFormNameChars + 1];
    for (DWORD i = 0; i < context->FormCount; ++i) {
        FormName(context, i, name);
        // A name cut to dmFormName's length would name another form.
        if (!FormNameFitsDevmode(name)) continue;
        if (flavour::kNt351 && !IsOutputSize(context->FormSizes[i])) continue;
        const LRESULT at = Send(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (at < 0) continue;
        // The high word starts as kNoOutputIndex and is replaced by FillOutPaperCombo when it
        // finds an output for this paper.
        Send(list, CB_SETITEMDATA, static_cast<WPARAM>(at),
             static_cast<LPARAM>(context->FormIds[i] | (kNoOutputIndex << 16)));
        if (context->FormIds[i] == static_cast<uint16_t>(paper)) std::memcpy(selected, name, sizeof(name));
    }
    // The item is looked up by name, since an index noted in the loop could be moved by later
    // additions to a sorted list. If not even A4 is listed, the selection is cleared.
    SelectToTop(list, Send(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(selected)));
}

uint16_t OutputPaperOfIndex(HWND page, LRESULT index) {
    // 0 stands for "same as the paper", and is also the answer for an index that names no item.
    if (index < 0 || index == static_cast<LRESULT>(kNoOutputIndex)) return 0;
    const LRESULT data = Send(GetDlgItem(page, kOutputList), CB_GETITEMDATA, static_cast<WPARAM>(index));
    return data == CB_ERR ? 0 : static_cast<uint16_t>(data);
}

LRESULT DefaultOutputIndex(HWND page) {
    HWND sizes = GetDlgItem(page, kPaperSizeList);
    if (sizes == nullptr) return -1;
    const LRESULT selection = Send(sizes, CB_GETCURSEL, 0);
    if (selection < 0) return -1;
    const LRESULT data = Send(sizes, CB_GETITEMDATA, static_cast<WPARAM>(selection));
    if (data == CB_ERR) return -1;
    const uint32_t index = (static_cast<uint32_t>(data) >> 16) & 0xFFFF;
    HWND outputs = GetDlgItem(page, kOutputList);
    // An index past the end of the output list counts as having no default, as does one that was
    // never set.
    if (index == kNoOutputIndex || index >= static_cast<uint32_t>(Send(outputs, CB_GETCOUNT, 0))) return -1;
    return static_cast<LRESULT>(index);
}

uint16_t TakeDefaultOutput(HWND page) {
    const LRESULT index = DefaultOutputIndex(page);
    // An index that names no item selects "same as the paper" and never becomes a paper id.
    SelectToTop(GetDlgItem(page, kOutputList), index < 0 ? 0 : index);
    return OutputPaperOfIndex(page, index);
}

void FillOutPaperCombo(UiContext* context, HWND page) {
    HWND outputs = GetDlgItem(page, kOutputList);
    HWND sizes = GetDlgItem(page, kPaperSizeList);
    if (outputs == nullptr) return;
    Send(outputs, CB_RESETCONTENT, 0);
    WCHAR name[kFormNameChars + 1];
    for (DWORD i = 0; i < context->FormCount; ++i) {
        FormName(context, i, name);
        if (!FormNameFitsDevmode(name) || !IsOutputSize(context->FormSizes[i]) || IsConversionLabel(name)) continue;
        const LRESULT at = Send(outputs, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (at < 0) continue;
        Send(outputs, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(context->FormIds[i]));
        const LRESULT same = Send(sizes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        // A paper that is itself in the output list gets index 0, the place where the "same as the
        // paper" item is inserted below.
        if (sizes != nullptr && same >= 0) SetOutputIndex(sizes, same, 0);
    }
    WCHAR same[33] = {};
    LoadCoreString(kSameAsPaperText, same, 33);
    // Inserting at 0 moves the other items down by one, so the indexes stored from here on are
    // looked up after this step.
    Send(outputs, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(same));
    Send(outputs, CB_SETITEMDATA, 0, 0);

    const LRESULT count = sizes != nullptr ? Send(sizes, CB_GETCOUNT, 0) : 0;
    // The search starts after item 0 but wraps round to it, hence the test for an index above 0.
    const LRESULT a4 = Send(outputs, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(u"A4"));
    if (a4 > 0) {
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT data = Send(sizes, CB_GETITEMDATA, static_cast<WPARAM>(i));
            // Papers not marked with 0 above have no output item of their own and get A4 for now;
            // without an A4 item they keep kNoOutputIndex.
            if (data != CB_ERR && ((static_cast<uint32_t>(data) >> 16) & 0xFFFF) != 0)
                SetOutputIndex(sizes, i, static_cast<uint32_t>(a4));
        }
    }

    // The table is outside input: its pairs are walked within its own size.
    const std::vector<BYTE> table = OutPaperTable(context);
    SubstCursor cursor;
    StartSubstWalk(&cursor, table.data(), static_cast<uint32_t>(table.size()));
    SubstPair pair;
    while (NextSubstPair(&cursor, &pair)) {
        WCHAR label[kFormNameChars + 1] = {};
        WCHAR paper[kFormNameChars + 1] = {};
        // Names longer than the buffers are skipped, because a shortened one could match a
        // different form.
        if (pair.Key.Chars > kFormNameChars || pair.Value.Chars > kFormNameChars) continue;
        CopySubstString(table.data(), pair.Key, label, kFormNameChars + 1);
        CopySubstString(table.data(), pair.Value, paper, kFormNameChars + 1);
        const LRESULT item = Send(sizes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(label));
        const LRESULT output = Send(outputs, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>(paper));
        // The table overrides the defaults set above, but only when both names are listed: for A3
        // paired with B4, and B4 at item 3, the A3 item gets index 3.
        if (sizes != nullptr && item >= 0 && output > 0) SetOutputIndex(sizes, item, static_cast<uint32_t>(output));
    }

    DriverDevmode& working = context->WorkingDevmode;
    // Without an explicit output paper the working copy follows the default of the selected size,
    // so the lists' item data must be complete by now.
    if ((working.Private.Flags & devmode_flag::OutPaperConvert) == 0) working.Private.OutputPaper = TakeDefaultOutput(page);
    LRESULT chosen = -1;
    const LRESULT outputCount = Send(outputs, CB_GETCOUNT, 0);
    for (LRESULT i = 0; i < outputCount; ++i)
        if (OutputPaperOfIndex(page, i) == working.Private.OutputPaper) {
            chosen = i;
            break;
        }
    SelectToTop(outputs, chosen);
}

void FillSourceCombo(UiContext* context, HWND page) {
    HWND list = GetDlgItem(page, kSourceList);
    if (list == nullptr) return;
    const uint32_t count = EnumBinIds(nullptr, context->ModelData);
    std::vector<WCHAR> buffer(static_cast<size_t>(count) * kBinNameChars);
    auto* names = reinterpret_cast<WCHAR(*)[kBinNameChars]>(buffer.data());
    // Giving up before the reset keeps the old list when fewer names arrive than were counted.
    if (EnumBinNames(names, context->ModelData) < count) return;
    Send(list, CB_RESETCONTENT, 0);
    const bool overlay = (context->WorkingDevmode.Private.Flags & devmode_flag::OverlayInForce) != 0;
    LRESULT selected = 0;
    for (uint32_t i = 0; i < count; ++i) {
        WCHAR text[50] = {};
        std::memcpy(text, names[i], kBinNameChars * sizeof(WCHAR));  // the NT 3.51 names fill all 24
        bool skip = false;
        for (const NamedUnit& u : kListedWhenInstalled)
            if (!overlay && SameText(text, u.name) && !Installed(context, u.unit)) skip = true;
        if (skip) continue;
        // A slot whose name is no tray's string gets no source code.
        SHORT code = 0;
        // The match uses the bare slot name, so it has to come before BuildTrayStatusText gets the
        // text.
        for (SHORT candidate : kSourceCodes) {
            WCHAR tray[33] = {};
            if (LoadCoreString(static_cast<unsigned>(candidate), tray, 33) > 0 && SameText(tray, text)) {
                code = candidate;
                break;
            }
        }
        BuildTrayStatusText(context, text);
        const LRESULT at = Send(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (at < 0) continue;
        Send(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(code));
        // Code 0 is left out so that a slot without a code cannot match a default source of 0;
        // with no match the first item is selected.
        if (code != 0 && code == context->WorkingDevmode.Public.dmDefaultSource) selected = at;
    }
    Send(list, CB_SETCURSEL, static_cast<WPARAM>(selected));
}

void EnableConversions(UiContext* context, HWND page) {
    DriverDevmode& working = context->WorkingDevmode;
    const DriverDevmode& committed = context->CommittedDevmode;
    WCHAR formName[kDevmodeFormNameChars + 1] = {};
    // The field may be full with no terminator; the extra zeroed character supplies it.
    std::memcpy(formName, working.Public.dmFormName, sizeof(working.Public.dmFormName));
    if (IsConversionLabel(formName)) {
        EnableRange(page, kOutputGroup, kZoomSpin, false);
        // Only the working copy loses the flags. The committed copy keeps them, so choosing an
        // ordinary paper afterwards brings them back through CopyFlagBit.
        working.Private.Flags &= ~(devmode_flag::OutPaperConvert | devmode_flag::ZoomGiven);
        return;
    }
    EnableRange(page, kOutputGroup, kOutputByTable, true);
    CopyFlagBit(working, committed, devmode_flag::OutPaperConvert);
    const bool given = (working.Private.Flags & devmode_flag::OutPaperConvert) != 0;
    Enable(page, kOutputList, given);
    // FillOutPaperCombo may have replaced the working value with a default, so the chosen one is
    // taken from the committed copy.
    if (given) working.Private.OutputPaper = committed.Private.OutputPaper;
    Enable(page, kOutputTableButton, true);
    // Zoom is offered for one page per sheet; any other count disables its controls and drops the
    // working flag.
    if (working.Private.PagesPerSheet == 1) {
        Enable(page, kZoomGiven, true);
        CopyFlagBit(working, committed, devmode_flag::ZoomGiven);
        const bool zoom = (working.Private.Flags & devmode_flag::ZoomGiven) != 0;
        Enable(page, kZoomEdit, zoom);
        Enable(page, kZoomSpin, zoom);
        if (zoom) working.Private.Zoom = committed.Private.Zoom;
    } else {
        EnableRange(page, kZoomGiven, kZoomSpin, false);
        working.Private.Flags &= ~devmode_flag::ZoomGiven;
    }
}

BOOL CheckPaperSource(UiContext* context, HWND /*page*/) {
    WCHAR name[65] = {};
    EffectivePaperName(context, name);
    const SHORT source = context->WorkingDevmode.Public.dmDefaultSource;
    const int unit = UnitOfSource(source);
    // A source without a unit, such as 15, gets value 0, for which SourceRefusesPaper has no rule.
    const uint16_t value = unit >= 0 ? context->WorkingDevmode.Private.Units[unit].Value : 0;
    if (!SourceRefusesPaper(source, value, name)) return FALSE;
    ShowPageMessage(context, kPaperNotFromSourceMessage, MB_ICONEXCLAMATION);
    return TRUE;
}

BOOL WarnSourceNotInstalled(UiContext* context, HWND /*page*/) {
    const int unit = UnitOfSource(context->WorkingDevmode.Public.dmDefaultSource);
    // A source without a unit has nothing to install and passes without a warning.
    if (unit < 0 || Installed(context, unit)) return FALSE;
    ShowPageMessage(context, kSourceNotInstalledMessage, MB_ICONEXCLAMATION);
    return TRUE;
}
