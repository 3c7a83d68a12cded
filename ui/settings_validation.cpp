// The document settings' validation and reconciliation against the model, the forms,
// the installed units and the printer's status.
#include "ui/settings_validation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/flavour.h"
#include "core/forms.h"
#include "core/model_access.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "core/subst_table.h"
#include "resources/subst_tables.h"
#include "ui/form_file.h"
#include "ui/paper_names.h"
#include "ui/panel_page.h"
#include "ui/status_manager.h"
#include "ui/ui_context.h"

namespace {

// Settings pass through here twice: on the way into the sheet and on the way out.
// ValidateDocumentSettings runs before the pages are made; it replaces values of the working copy
// that do not fit with the defaults and turns the model's bin code into a tray code.
// ReconcileWithDevice runs when the sheet is released; it turns the tray code back and settles the
// flags that depend on paper, units, model and printer status, often taking them from the
// committed copy. Both change the working device mode in place, so the order of their steps
// matters. CheckDefaultSource is the small check made after the installed units change.
constexpr SHORT kAutomaticTray = 15;
constexpr SHORT kSimplex = 1;
constexpr SHORT kDuplexLongEdge = 2;
constexpr SHORT kDuplexShortEdge = 3;
// PRINTER_INFO_2 attribute: the printer talks back to the spooler.
constexpr DWORD kAttributeEnableBidi = 0x800;
// Tray codes in the order a bin's name is matched against their texts.
constexpr SHORT kTrayCodes[] = {15, 5001, 5002, 5003, 5004, 9001, 7001, 6001};
// The width of a bin name as the model stores it. A name may fill all 24 characters, which is why
// ModelBins keeps 25.
constexpr uint32_t kBinNameChars = 24;
constexpr uint32_t kTrayTextChars = 33;  // up to 32 characters

// The papers on which two-sided printing stays allowed.
constexpr const WCHAR* kDuplexPapers[] = {u"A3", u"A4", u"A5", u"B4", u"B5", u"B4 (JIS)", u"B5 (JIS)",
                                          u"Letter", u"はがき", u"往復はがき", u"封筒 洋形 4 号"};

// dmFields of a device mode that leaves the user interface, without and with DM_DUPLEX.
constexpr DWORD kLeavingFields = 0x14703;
constexpr DWORD kLeavingFieldsDuplex = 0x15703;

// Memory sizes with which the printer collates without a report of its own.
constexpr uint32_t kCollatingMemory[] = {73728, 139264, 270336};

constexpr uint32_t kUserNameChars = 32 + 1;

// The unit a tray code stands for; -1 for a code without one (automatic selection).
// The NT 3.51 library's tray code 9001 is the manual tray's and 7001 the MP tray's.
int UnitOfTrayCode(int code) {
    // The result indexes Private.Units, so callers test it for 0 or more first. Code 15 has no
    // case and gives -1; code 5002 gives kUnitHopper2.
    switch (code) {
        case 5001: return kUnitHopper1;
        case 5002: return kUnitHopper2;
        case 5003: return kUnitHopper3;
        case 5004: return kUnitHopper4;
        case 6001: return kUnitMSF;
        case 7001: return flavour::kNt351 ? kUnitMP : kUnitManual;
        case 9001: return flavour::kNt351 ? kUnitManual : kUnitMP;
        default: return -1;
    }
}

// The unit of a bin that the check of installed units skips when it is not installed.
int UnitOfBinName(const WCHAR* name) {
    // A name outside this table gives -1, and the caller then keeps the bin whatever units are
    // installed. The table holds tray codes instead of units so that the NT 3.51 swap of 7001 and
    // 9001 stays in UnitOfTrayCode alone.
    static constexpr struct {
        const WCHAR* name;
        int code;
    } kBins[] = {{u"ﾎｯﾊﾟ 1", 5001}, {u"ﾎｯﾊﾟ 2", 5002}, {u"ﾎｯﾊﾟ 3", 5003},
                 {u"ﾎｯﾊﾟ 4", 5004}, {u"MP", 9001},     {u"ﾏﾙﾁｼｰﾄﾌｨｰﾀﾞ", 6001}};
    for (const auto& bin : kBins)
        if (SameText(name, bin.name)) return UnitOfTrayCode(bin.code);
    return -1;
}

// The unit is used as an array index without a range check: pass a kUnit constant or a result of
// UnitOfTrayCode that was found not negative.
bool IsInstalled(const DriverDevmode& dm, uint32_t unit) {
    return (dm.Private.Units[unit].Flags & unit_flag::Installed) != 0;
}

// The name field of a device mode can be full and so lack a terminator. The output has one
// character more and is zeroed first, so the copy ends in a zero in that case too. Taking the
// array by reference keeps sizeof(out) the size of the array and not of a pointer.
void FormNameOf(const DriverDevmode& dm, WCHAR (&out)[kDevmodeFormNameChars + 1]) {
    std::memset(out, 0, sizeof(out));
    std::memcpy(out, dm.Public.dmFormName, sizeof(dm.Public.dmFormName));
}

// The paper id of the context's form of that name; 0 when none has it.
uint16_t FormIdNamed(const UiContext* context, const WCHAR* name) {
    // The first form with the name wins. Each stored name is copied into a longer zeroed buffer
    // before the comparison, because the fixed-width entry may have no terminator. Callers read 0
    // as "no such form", so a form with the id 0 would count as missing.
    for (DWORD i = 0; i < context->FormCount; ++i) {
        WCHAR formName[kFormNameChars + 1] = {};
        std::memcpy(formName, context->FormNames[i], kFormNameChars * sizeof(WCHAR));
        if (SameText(formName, name)) return context->FormIds[i];
    }
    return 0;
}

// The committed bit is ORed into the working copy when the condition allows it, else the
// working bit is cleared.
void AllowFromCommitted(UiContext* context, uint32_t bit, bool allowed) {
    // When the condition holds, the committed bit is added and nothing is taken away: a bit set in
    // the working copy stays set even if the committed copy lacks it. When it fails, the bit goes
    // whatever the committed copy says.
    uint32_t& flags = context->WorkingDevmode.Private.Flags;
    if (allowed) {
        flags |= context->CommittedDevmode.Private.Flags & bit;
    } else {
        flags &= ~bit;
    }
}

bool ModelHas(const UiContext* context, uint32_t flag) {
    return (ReadModelHeader(context->ModelData).Flags & flag) != 0;
}

bool PrinterHasBidi(const UiContext* context) {
    // The printer information is a block that must be released, so the attribute is read into a
    // local first. A printer whose information cannot be read counts as one without the attribute.
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(context->hPrinter, 2));
    const bool bidi = info != nullptr && (info->Attributes & kAttributeEnableBidi) != 0;
    FreeCoreBlock(info);
    return bidi;
}

// The printer reports back through its port and the manager watches it: read fresh
// through a short connection (left open for the caller to close). The NT 3.51 library
// takes the watch bit of the status already read.
bool PortReportsBack(UiContext* context) {
    // This answers from the word stored by the last status query and opens nothing. Below, every
    // early return after the open leaves the connection standing, so callers close it whatever the
    // answer is.
    if (flavour::kNt351) return (SpoolerStatusWord(&context->Status) & kSpoolerStatusFromPrinter) != 0;
    if (!OpenStatusManager(context, kStatusOpenShort)) return false;
    uint8_t port[kPortKeySize];
    uint8_t spooler[4];
    // The port is asked first. When its bit is missing the answer is already no, and the second
    // key is not read.
    if (!ReadStatusKey(context, u"Port", port, sizeof port) || (port[0] & kPortReportsBack) == 0) return false;
    if (!ReadStatusKey(context, u"SpoolerStatus", spooler, sizeof spooler)) return false;
    uint32_t word = 0;
    std::memcpy(&word, spooler, 4);
    return (word & kSpoolerStatusFromPrinter) != 0;
}

// One status word read fresh through a short connection (0 when it cannot be read); the
// NT 3.51 library takes the word of the status already read.
uint32_t FreshWord(UiContext* context, const WCHAR* key, const uint8_t* stored) {
    // The caller opens the connection; this function does not. An unreadable key and a stored 0
    // look the same, so callers test for a set bit or for the value 1, and both tests then fail.
    uint32_t word = 0;
    if (flavour::kNt351) {
        std::memcpy(&word, stored, 4);
        return word;
    }
    uint8_t bytes[4] = {};
    if (IsStatusManagerOpen(context) && ReadStatusKey(context, key, bytes, 4)) std::memcpy(&word, bytes, 4);
    return word;
}

// The overlay check of the working copy's file, into OverlayStatus.
void CheckOverlayFile(UiContext* context) {
    // The result is added to OverlayStatus and no bit is ever cleared here. A caller that wants a
    // fresh verdict sets the field to 0 first, as ReconcileWithDevice does.
    DriverDevmode& working = context->WorkingDevmode;
    char ansi[kFormFilePathSize] = {};
    BuildFormFilePath(&working, ansi);
    WCHAR wide[kFormFilePathSize] = {};
    // The length -1 makes the conversion include the terminator, so success is a count above 0. On
    // failure the buffer may hold part of a path, and it is cut to an empty name.
    if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, kFormFilePathSize) <= 0) wide[0] = 0;
    uint32_t& status = working.Private.OverlayStatus;
    switch (ReadFormFileHeader(context, nullptr, wide)) {
        case kFormCannotOpen:
            // A missing file name or directory already explains why the file does not open, so the
            // general reason is added only when neither is recorded.
            if ((status & (overlay_status::NoFileName | overlay_status::NoDirectory)) == 0)
                status |= overlay_status::CannotOpen;
            break;
        case kFormNotFormFile: status |= overlay_status::NotOverlayFile; break;
        case kFormPaperNotUsable: status |= overlay_status::PaperNotUsable; break;
        default: break;
    }
}

// The output paper of a form name looked up in a paper-to-output table.
bool LookUpOutputPaper(const UiContext* context, const void* table, uint32_t size, const WCHAR* formName,
                       uint16_t* outputPaper) {
    // A missing table or entry returns false and leaves the caller's output paper as it was. An
    // entry whose form name is unknown to the context still returns true, and the working paper's
    // own id is then the output paper.
    SubstString value{};
    if (table == nullptr || !FindSubstValue(table, size, formName, &value)) return false;
    WCHAR name[kFormNameChars + 1] = {};
    CopySubstString(table, value, name, kFormNameChars + 1);
    const uint16_t id = FormIdNamed(context, name);
    *outputPaper = id != 0 ? id : static_cast<uint16_t>(context->WorkingDevmode.Public.dmPaperSize);
    return true;
}

// Sets the output paper unless the user's own conversion flag fixes it. A value from the size of
// the paper is written first, and a table entry for the form name may then replace it, so every
// early return below leaves a usable value behind.
void ValidateOutputPaper(UiContext* context) {
    DriverDevmode& working = context->WorkingDevmode;
    const uint32_t flags = working.Private.Flags;
    if ((flags & devmode_flag::OutPaperConvert) != 0) return;
    // Device mode sizes are in tenths of a millimetre, so the range is 100 to 297 mm by 148 to 420
    // mm. A3 at 2970 by 4200 is just inside and gives 0, which ReconcileWithDevice reads as "the
    // paper itself". A2 at 4200 by 5940 is outside and gives paper id 9, A4 in Windows.
    const bool standardSize = working.Public.dmPaperWidth >= 1000 && working.Public.dmPaperWidth <= 2970 &&
                              working.Public.dmPaperLength >= 1480 && working.Public.dmPaperLength <= 4200;
    working.Private.OutputPaper = standardSize ? 0 : 9;
    WCHAR formName[kDevmodeFormNameChars + 1];
    FormNameOf(working, formName);
    // With this flag the built-in table decides and the printer's stored table is not consulted,
    // even when the built-in one has no entry for the form.
    if ((flags & devmode_flag::StdOutPaperTable) != 0) {
        DWORD size = 0;
        const BYTE* table = LoadCoreTable(kDefaultOutPaperTableId, &size);
        LookUpOutputPaper(context, table, table != nullptr ? SubstResourceSize(table, size) : 0, formName,
                          &working.Private.OutputPaper);
        return;
    }
    DWORD type = 0;
    DWORD needed = 0;
    // The first call has no buffer and asks for the size. A size of 0 means the printer has no
    // table of its own, and the value from the paper size stands.
    CoreGetPrinterData(context->hPrinter, u"OutPaperTable", &type, nullptr, 0, &needed);
    if (needed == 0) return;
    std::vector<BYTE> table(needed);
    if (CoreGetPrinterData(context->hPrinter, u"OutPaperTable", &type, table.data(), needed, &needed) != ERROR_SUCCESS)
        return;
    // The second call may report another size than the first if the value changed in between, so
    // the length handed on is held to what the buffer really has.
    LookUpOutputPaper(context, table.data(), static_cast<uint32_t>(std::min<size_t>(needed, table.size())), formName,
                      &working.Private.OutputPaper);
}

// The tray code whose text is the bin's name; 0 when none is.
SHORT TrayCodeOfBinName(const WCHAR* name) {
    // The first code in list order wins when two texts are equal. The length test keeps a code
    // without a string from matching a bin whose name is empty. No code in the list is 0, so 0 can
    // mean "none".
    for (SHORT code : kTrayCodes) {
        WCHAR text[kTrayTextChars] = {};
        if (LoadCoreString(static_cast<unsigned>(code), text, kTrayTextChars) > 0 && SameText(text, name)) return code;
    }
    return 0;
}

// The model's bins: their codes and their names, each name terminated.
struct ModelBins {
    // Both vectors have the same length and go by the same index: names[i] is the name of the bin
    // with code ids[i].
    std::vector<uint16_t> ids;
    std::vector<std::array<WCHAR, kBinNameChars + 1>> names;
};

ModelBins ReadModelBins(const ModelData* model) {
    // A call without an output array returns the number of bins, which sizes all the arrays before
    // the calls that fill them.
    const uint32_t bins = EnumBinIds(nullptr, model);
    std::vector<WCHAR[kBinNameChars]> names(bins);
    ModelBins out{std::vector<uint16_t>(bins), std::vector<std::array<WCHAR, kBinNameChars + 1>>(bins)};
    EnumBinIds(out.ids.data(), model);
    EnumBinNames(names.data(), model);
    for (uint32_t i = 0; i < bins; ++i) {
        out.names[i].fill(0);
        std::memcpy(out.names[i].data(), names[i], sizeof(names[i]));
    }
    return out;
}

// The NT 3.51 library's MP bin and tray code 9001 are the manual tray's.
BOOL ValidateTray(UiContext* context, BOOL checkInstalled) {
    // On entry dmDefaultSource is one of the model's bin codes, on return it is a tray code, with
    // the bin's name as the link between the two. A second run would take the tray code for a bin
    // code.
    DriverDevmode& working = context->WorkingDevmode;
    const ModelBins bins = ReadModelBins(context->ModelData);
    for (size_t i = 0; i < bins.ids.size(); ++i) {
        const WCHAR* name = bins.names[i].data();
        const std::vector<uint16_t>& ids = bins.ids;
        if (checkInstalled) {
            const int unit = UnitOfBinName(name);
            // A bin whose unit is missing is passed over before its code is compared, so a
            // document that asks for it ends with the default source below.
            if (unit >= 0 && !IsInstalled(working, static_cast<uint32_t>(unit))) continue;
        }
        // dmDefaultSource is signed and bin codes are not. Without the cast a code such as 40000
        // would be read as -25536 and never match.
        if (ids[i] != static_cast<uint16_t>(working.Public.dmDefaultSource)) continue;
        const SHORT code = TrayCodeOfBinName(name);
        if (code != 0) {
            working.Public.dmDefaultSource = code;
            return TRUE;
        }
    }
    // Reached when no bin has the code, when its unit is missing or when its name matches no tray
    // text. The default is written as it stands, without the translation by name.
    working.Public.dmDefaultSource = context->DefaultDevmode.Public.dmDefaultSource;
    return TRUE;
}

bool IsDuplexPaper(const WCHAR* name) {
    // The comparison is by name, so a paper missing from kDuplexPapers is treated as one-sided
    // whatever its size.
    for (const WCHAR* paper : kDuplexPapers)
        if (SameText(name, paper)) return true;
    return false;
}

}  // namespace

// Brings the working copy into range before the pages see it. The paper comes first because the
// output paper falls back on it. Bad values are replaced one by one and do not make the call fail;
// with the code as it is, the result is TRUE on every path.
BOOL ValidateDocumentSettings(UiContext* context, BOOL checkInstalled) {
    DriverDevmode& working = context->WorkingDevmode;
    const DriverDevmode& defaults = context->DefaultDevmode;

    WCHAR formName[kDevmodeFormNameChars + 1];
    FormNameOf(working, formName);
    // The form's name decides and the paper id follows it. The id stored in the document is
    // overwritten in both branches.
    const uint16_t paper = FormIdNamed(context, formName);
    if (paper != 0) {
        working.Public.dmPaperSize = static_cast<SHORT>(paper);
    } else {
        working.Public.dmPaperSize = defaults.Public.dmPaperSize;
        WCHAR name[kDevmodeFormNameChars + 1] = {};
        // The string with the paper id as its number gives the default paper's name. Going through
        // uint16_t keeps an id above 32767 from being sign-extended into another string number.
        LoadCoreString(static_cast<unsigned>(static_cast<uint16_t>(defaults.Public.dmPaperSize)), name,
                       kDevmodeFormNameChars + 1);
        CopyWideBounded(working.Public.dmFormName, name, kDevmodeFormNameChars);
    }

    ValidateOutputPaper(context);
    if (working.Public.dmOrientation != DMORIENT_PORTRAIT && working.Public.dmOrientation != DMORIENT_LANDSCAPE)
        working.Public.dmOrientation = defaults.Public.dmOrientation;
    if ((working.Private.Flags & devmode_flag::ZoomGiven) == 0) {
        // The committed zoom is put back after the calculation, so a zoom worked out here shows in
        // the working copy and does not pass for a setting the user accepted.
        const uint16_t committedZoom = context->CommittedDevmode.Private.Zoom;
        ComputeConversionZoom(context, nullptr);
        context->CommittedDevmode.Private.Zoom = committedZoom;
    }
    if (!ValidateTray(context, checkInstalled)) return FALSE;

    // The lower bound is checked before the upper one, so a default above 99 is limited too: 0
    // copies becomes the default, 150 becomes 99.
    if (working.Public.dmCopies < 1) working.Public.dmCopies = defaults.Public.dmCopies;
    if (working.Public.dmCopies > 99) working.Public.dmCopies = 99;
    // From here on a value outside the permitted set gives way to the default, and the default
    // itself is not checked again.
    if (!IsResolutionSupported(context->ModelData, working.Public.dmPrintQuality))
        working.Public.dmPrintQuality = defaults.Public.dmPrintQuality;
    if (working.Public.dmCollate != 0 && working.Public.dmCollate != 1) working.Public.dmCollate = defaults.Public.dmCollate;
    if (working.Public.dmDuplex < 1 || working.Public.dmDuplex > 3) working.Public.dmDuplex = defaults.Public.dmDuplex;
    // In Windows terms 1 prints TrueType fonts as graphics and 3 substitutes device fonts.
    // Downloading them, which is 2, is not accepted.
    if (working.Public.dmTTOption != 1 && working.Public.dmTTOption != 3)
        working.Public.dmTTOption = defaults.Public.dmTTOption;
    if (working.Public.dmColor != 1) working.Public.dmColor = defaults.Public.dmColor;
    if (working.Public.dmScale != 100) working.Public.dmScale = defaults.Public.dmScale;

    CheckOverlayFile(context);
    return TRUE;
}

// The last step before the settings go back to the session. Its caller sets the working and
// committed copies to the same device mode first, so restoring a bit from the committed copy
// undoes what an earlier step cleared. The references to flags write straight into the working
// copy, so later steps see the changes of earlier ones.
BOOL ReconcileWithDevice(UiContext* context) {
    DriverDevmode& working = context->WorkingDevmode;
    const DriverDevmode& committed = context->CommittedDevmode;
    uint32_t& flags = working.Private.Flags;

    WCHAR paperName[kFormNameChars + 1] = {};
    // The rules for A4 and for two-sided paper follow the sheet that is printed on. An output
    // paper of 0 means there is no conversion, and the document's paper is used.
    const uint16_t paperId = working.Private.OutputPaper != 0 ? working.Private.OutputPaper
                                                              : static_cast<uint16_t>(working.Public.dmPaperSize);
    PaperNameById(context, static_cast<int16_t>(paperId), paperName);
    const bool a4 = SameText(paperName, u"A4");

    // CheckOverlayFile only adds bits. Without this line a reason from an earlier check would
    // survive after the file had been put right.
    working.Private.OverlayStatus = 0;
    CheckOverlayFile(context);
    if (!a4) flags &= ~devmode_flag::JobSeparation;

    // The spooler's forms again: another program may have changed them.
    WCHAR formName[kDevmodeFormNameChars + 1];
    FormNameOf(working, formName);
    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(context->hPrinter, &count);
    if (forms != nullptr) {
        // The count comes first, then the arrays. Names, ids and sizes share one index, and the
        // names are copied out before the list is freed.
        const uint32_t n = EnumFormPapers(forms, count, nullptr, nullptr, nullptr);
        std::vector<WCHAR[kFormNameChars]> names(n);
        std::vector<uint16_t> ids(n);
        std::vector<POINT> sizes(n);
        if (n != 0) EnumFormPapers(forms, count, names.data(), ids.data(), sizes.data());
        for (uint32_t i = 0; i < n; ++i) {
            WCHAR name[kFormNameChars + 1] = {};
            std::memcpy(name, names[i], sizeof(names[i]));
            if (!SameText(name, formName)) continue;
            // A form deleted or renamed meanwhile has no match, and the paper id then stays as it
            // was.
            working.Public.dmPaperSize = static_cast<SHORT>(ids[i]);
            break;
        }
    }
    FreeSpoolerForms(forms);

    // The tray code back to the model's bin code, by name.
    WCHAR trayText[kTrayTextChars] = {};
    // The reverse of ValidateTray: the tray code's text is loaded and the bin with the same name
    // gives the code. Installed units are not looked at here. When there is no text or no such
    // bin, the tray code stays.
    if (LoadCoreString(static_cast<unsigned>(static_cast<uint16_t>(working.Public.dmDefaultSource)), trayText,
                       kTrayTextChars) > 0) {
        const ModelBins bins = ReadModelBins(context->ModelData);
        for (size_t i = 0; i < bins.ids.size(); ++i) {
            if (!SameText(bins.names[i].data(), trayText)) continue;
            working.Public.dmDefaultSource = static_cast<SHORT>(bins.ids[i]);
            break;
        }
    }

    const bool duplexUnit = IsInstalled(working, kUnitDuplex);
    // The whole field mask is assigned, not added to, so bits the document came with are dropped.
    // The two masks differ by 0x1000, which is DM_DUPLEX.
    working.Public.dmFields = duplexUnit ? kLeavingFieldsDuplex : kLeavingFields;

    // Hoppers stack: one missing takes those above it away.
    for (uint32_t h = kUnitHopper1; h < kUnitHopper4; ++h)
        if (!IsInstalled(working, h))
            for (uint32_t above = h + 1; above <= kUnitHopper4; ++above)
                working.Private.Units[above].Flags &= ~unit_flag::Installed;

    // Printing everything as a bitmap excludes both flags. This goes before the resolution test,
    // whose restoring branch is skipped for the same reason.
    if ((flags & devmode_flag::AllBitmap) != 0) flags &= ~(devmode_flag::EnlargePatterns | devmode_flag::FineScreen);
    // The fine screen belongs to 600 dpi. At that resolution the committed choice returns unless
    // everything is a bitmap; at 300, for instance, the bit is cleared.
    if (working.Public.dmPrintQuality != 600) {
        flags &= ~devmode_flag::FineScreen;
    } else if ((flags & devmode_flag::AllBitmap) == 0) {
        flags |= committed.Private.Flags & devmode_flag::FineScreen;
    }
    // The order of form data matters only while an overlay is in force, so the bit is not carried
    // along without one.
    if ((flags & devmode_flag::OverlayInForce) == 0) working.Private.OverlayFlags &= ~overlay_flag::FormDataFirst;

    const bool specialPaper = (flags & (devmode_flag::PaperHeavy | devmode_flag::PaperTransparency)) != 0;
    // Two-sided printing needs the unit, ordinary paper and a paper from the duplex list. Failing
    // one of them sets one-sided printing here, and twoSided below stays false.
    if (!duplexUnit || specialPaper) working.Public.dmDuplex = kSimplex;
    const bool duplexPaper = IsDuplexPaper(paperName);
    if (!duplexPaper) working.Public.dmDuplex = kSimplex;
    if (!IsInstalled(working, kUnitSorter)) flags &= ~devmode_flag::SorterModeMask;

    bool twoSided = false;
    if (duplexPaper && duplexUnit && !specialPaper) {
        // Except on the advanced document sheet, the committed value is put back. With a committed
        // 2 the result is two-sided along the long edge; with 1 twoSided stays false and the value
        // ends as one-sided.
        if (context->Mode != kAdvancedDocumentSheet) working.Public.dmDuplex = committed.Public.dmDuplex;
        twoSided = working.Public.dmDuplex == kDuplexLongEdge || working.Public.dmDuplex == kDuplexShortEdge;
    }
    // Explicitly cleared unless the committed copy has it: no ORing here.
    if (twoSided) {
        flags = (flags & ~devmode_flag::BackSideFirst) | (committed.Private.Flags & devmode_flag::BackSideFirst);
    } else {
        flags &= ~devmode_flag::BackSideFirst;
        working.Public.dmDuplex = kSimplex;
    }

    uint32_t& flags2 = working.Private.Flags2;
    FormNameOf(working, formName);
    // A conversion label, a given zoom and an overlay in force each rule out several pages on a
    // sheet. Without them the committed number returns.
    if (IsConversionLabel(formName) || (flags & (devmode_flag::ZoomGiven | devmode_flag::OverlayInForce)) != 0) {
        working.Private.PagesPerSheet = 1;
    } else {
        working.Private.PagesPerSheet = committed.Private.PagesPerSheet;
    }
    if (working.Private.PagesPerSheet == 1) {
        // 0x1FE is bits 1 to 8, the sum of the two groups 0xE and 0x1F0 used below. With one page
        // per sheet both groups are reset, and one placement bit is set so that the field has a
        // definite value.
        flags2 = (flags2 & ~0x1FEu) | devmode_flag2::PlacementRowsLeftToRight;
    } else {
        // Bits 4 to 8 are added from the committed copy and those already set stay. The placement
        // bits are handled apart, since they depend on the number of pages.
        flags2 |= committed.Private.Flags2 & 0x1F0u;
        if (working.Private.PagesPerSheet == 2) {
            // Two pages have no column order, so a setting left from a larger number of pages is
            // replaced by rows from left to right. Other placements are kept.
            if ((flags2 & (devmode_flag2::PlacementColumnsLeftFirst | devmode_flag2::PlacementColumnsRightFirst)) != 0)
                flags2 = (flags2 & ~0xEu) | devmode_flag2::PlacementRowsLeftToRight;
        } else {
            flags2 = (flags2 & ~devmode_flag2::PlacementMask) | (committed.Private.Flags2 & devmode_flag2::PlacementMask);
        }
    }

    const bool plSort = ModelHas(context, model_flag::PLSort);
    // The link flag counts only together with PLSort, so a model that has the link flag alone is
    // treated as having neither.
    const bool sortLink = plSort && ModelHas(context, model_flag::PLSortLink);
    // By now a matching bin has put the model's own code in this field, so the test holds when the
    // model gives automatic selection the code 15 as well.
    if (a4 && working.Public.dmDefaultSource == kAutomaticTray) {
        if (plSort) {
            flags |= committed.Private.Flags & devmode_flag::JobSeparation;
            // The bidirectional attribute is asked first because it needs no connection. If it is
            // set, PortReportsBack does not run and the close below finds nothing open.
            const bool linked = (!flavour::kNt351 && PrinterHasBidi(context)) || PortReportsBack(context);
            CloseStatusManager(context);
            AllowFromCommitted(context, devmode_flag::SeparationByCollate, linked && sortLink);
        }
    } else {
        flags &= ~(devmode_flag::SeparationByCollate | devmode_flag::JobSeparation);
    }
    if ((flags & devmode_flag::SeparationByCollate) != 0) {
        // With separation by collating, job separation follows the Collate bit: set when it is
        // set, cleared when it is not. Both copies are changed so that they agree. The bit is used
        // as it stands here, before the last step settles it.
        for (DriverDevmode* dm : {&working, &context->CommittedDevmode}) {
            uint32_t& f = dm->Private.Flags;
            f = (f & ~devmode_flag::JobSeparation) | ((f & devmode_flag::Collate) != 0 ? devmode_flag::JobSeparation : 0);
        }
    }

    // Kept in a local because the collating step at the end uses it again and so avoids another
    // query of the printer.
    const bool bidi = !flavour::kNt351 && PrinterHasBidi(context);
    const bool reportsBack = bidi || PortReportsBack(context);
    CloseStatusManager(context);
    flags2 = reportsBack ? (flags2 | devmode_flag2::CollateInPrinter) : (flags2 & ~devmode_flag2::CollateInPrinter);

    // Every step below reads the keys it tests fresh through a connection of its own.
    const bool open18 = flavour::kNt351 || OpenStatusManager(context, kStatusOpenShort);
    const bool group = open18 && (FreshWord(context, u"PrinterExtStatus", context->Status.Keys.PrinterExtStatus) &
                                  kExtStatusGroupPrinter) != 0;
    CloseStatusManager(context);
    // Automatic tray switching needs both a group printer and a model with the Dispersion flag. If
    // the connection failed, group is false and the bit is cleared.
    AllowFromCommitted(context, devmode_flag::AutoTraySwitch, group && ModelHas(context, model_flag::Dispersion));

    if ((flags & devmode_flag::AllBitmap) != 0) {
        flags &= ~(devmode_flag::TTToDevice | devmode_flag::TextBlack | devmode_flag::OcrFixedPitch);
    } else {
        flags |= committed.Private.Flags & (devmode_flag::TTToDevice | devmode_flag::TextBlack | devmode_flag::OcrFixedPitch);
    }

    WCHAR user[kUserNameChars] = {};
    DWORD userChars = kUserNameChars;
    // GetUserNameW fails when the name does not fit into 33 characters with its terminator, and
    // the buffer cannot be relied on then.
    if (!GetUserNameW(user, &userChars)) user[0] = 0;  // an unreadable name is an empty one
    PanelTextToAnsi(context, user);

    const bool open21 = flavour::kNt351 || OpenStatusManager(context, kStatusOpenShort);
    const bool watched = open21 && (FreshWord(context, u"SpoolerStatus", context->Status.Keys.SpoolerStatus) &
                                    kSpoolerStatusFromPrinter) != 0;
    // The second key is read on the same connection, and only when the manager watches the
    // printer. It must equal 1 exactly; other values count as not running.
    const bool reprint = watched && FreshWord(context, u"RunningPSS", context->Status.Keys.RunningPSS) == 1;
    CloseStatusManager(context);
    AllowFromCommitted(context, devmode_flag::Reprint, reprint && ModelHas(context, model_flag::RePrint));

    const bool collateModel = ModelHas(context, model_flag::Collate);
    bool collate = bidi || PortReportsBack(context);
    CloseStatusManager(context);
    if (!collate) {
        // Without a reporting printer the memory size decides, and it must match exactly: 73728
        // KB, which is 72 MB, qualifies, while 73727 or 80000 does not.
        const uint32_t memory = working.Private.MemoryKB;
        collate = std::find(std::begin(kCollatingMemory), std::end(kCollatingMemory), memory) != std::end(kCollatingMemory);
    }
    AllowFromCommitted(context, devmode_flag::Collate, collate && collateModel);
    return TRUE;
}

void CheckDefaultSource(UiContext* context) {
    DriverDevmode& working = context->WorkingDevmode;
    // While an overlay is in force the source is left alone, whatever units are installed.
    if ((working.Private.Flags & devmode_flag::OverlayInForce) != 0) return;
    // The source is read as a tray code. A value UnitOfTrayCode does not know gives -1 and stays;
    // 5003 with hopper 3 missing becomes 15.
    const int unit = UnitOfTrayCode(working.Public.dmDefaultSource);
    if (unit >= 0 && !IsInstalled(working, static_cast<uint32_t>(unit))) working.Public.dmDefaultSource = kAutomaticTray;
}
