// The halftone dialogs of the stand-in: every value of the record in an edit, OK,
// Cancel and Defaults; read-only when the caller may not change the values.
#include "platform/htui/htui.h"

#include <cstring>
#include <mutex>

#include "platform/base/exceptions.h"
#include "platform/htui/testing.h"
#include "platform/user/winuser.h"
#include "resources/dialog_template.h"

// Shows two modal dialogs that let a user edit a halftone record or a colour adjustment as plain
// integers. Each exported entry point checks its arguments, logs the call, copies the caller's
// record into an Editing on its stack and runs a dialog template built at compile time with
// EditingProc. The procedure changes only that copy, and the entry point writes it back to the
// caller only after an accepted OK. A mutex guards the call log and the raise flag, which the
// functions in standin::htui set, read and reset.
#define QEL_HTUI_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr DWORD kLabel = 0xFFFF;  // static labels need no id
// DS_SETFONT tells the dialog manager that font fields follow the title in the template, so the
// encoded header has to carry them as long as this style is set.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// The code the stand-in raises when asked to fault after an edit.
constexpr DWORD kFaultCode = 0xC0000005;

// Sizes are in dialog units. The width of 312 leaves a margin of 6 to the right of the last
// button, which ends at 256 + 50 = 306.
constexpr DialogHeader kDeviceHeader{kDialogStyle, 312, 176, u"デバイス ハーフトーン"};
// Edit i stands for the i-th LONG of DEVHTINFO, so the order of the ids must follow the order of
// the record's fields. The grid has three columns of eleven rows: an edit's x is 64 + 102 * (i /
// 11) and its y is 6 + 13 * (i % 11), with the label 58 to the left and 2 lower. RedGamma, i = 24,
// is in column 2, row 2, so it sits at (268, 32).
constexpr DialogControl kDeviceRows[] = {
    {kLabel, kStaticClass, SS_LEFT, u"HTFlags", 6, 8, 56, 8},
    {kHtuiFirstEdit + 0, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 6, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"HTPatternSize", 6, 21, 56, 8},
    {kHtuiFirstEdit + 1, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 19, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"DevPelsDPI", 6, 34, 56, 8},
    {kHtuiFirstEdit + 2, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 32, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Red.x", 6, 47, 56, 8},
    {kHtuiFirstEdit + 3, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 45, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Red.y", 6, 60, 56, 8},
    {kHtuiFirstEdit + 4, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 58, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Red.Y", 6, 73, 56, 8},
    {kHtuiFirstEdit + 5, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 71, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Green.x", 6, 86, 56, 8},
    {kHtuiFirstEdit + 6, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 84, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Green.y", 6, 99, 56, 8},
    {kHtuiFirstEdit + 7, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 97, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Green.Y", 6, 112, 56, 8},
    {kHtuiFirstEdit + 8, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 110, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Blue.x", 6, 125, 56, 8},
    {kHtuiFirstEdit + 9, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 123, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Blue.y", 6, 138, 56, 8},
    {kHtuiFirstEdit + 10, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 64, 136, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Blue.Y", 108, 8, 56, 8},
    {kHtuiFirstEdit + 11, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 6, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Cyan.x", 108, 21, 56, 8},
    {kHtuiFirstEdit + 12, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 19, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Cyan.y", 108, 34, 56, 8},
    {kHtuiFirstEdit + 13, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 32, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Cyan.Y", 108, 47, 56, 8},
    {kHtuiFirstEdit + 14, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 45, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Magenta.x", 108, 60, 56, 8},
    {kHtuiFirstEdit + 15, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 58, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Magenta.y", 108, 73, 56, 8},
    {kHtuiFirstEdit + 16, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 71, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Magenta.Y", 108, 86, 56, 8},
    {kHtuiFirstEdit + 17, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 84, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Yellow.x", 108, 99, 56, 8},
    {kHtuiFirstEdit + 18, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 97, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Yellow.y", 108, 112, 56, 8},
    {kHtuiFirstEdit + 19, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 110, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"Yellow.Y", 108, 125, 56, 8},
    {kHtuiFirstEdit + 20, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 123, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"AlignmentWhite.x", 108, 138, 56, 8},
    {kHtuiFirstEdit + 21, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 166, 136, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"AlignmentWhite.y", 210, 8, 56, 8},
    {kHtuiFirstEdit + 22, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 6, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"AlignmentWhite.Y", 210, 21, 56, 8},
    {kHtuiFirstEdit + 23, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 19, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"RedGamma", 210, 34, 56, 8},
    {kHtuiFirstEdit + 24, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 32, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"GreenGamma", 210, 47, 56, 8},
    {kHtuiFirstEdit + 25, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 45, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"BlueGamma", 210, 60, 56, 8},
    {kHtuiFirstEdit + 26, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 58, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"MagentaInCyanDye", 210, 73, 56, 8},
    {kHtuiFirstEdit + 27, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 71, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"YellowInCyanDye", 210, 86, 56, 8},
    {kHtuiFirstEdit + 28, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 84, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"CyanInMagentaDye", 210, 99, 56, 8},
    {kHtuiFirstEdit + 29, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 97, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"YellowInMagentaDye", 210, 112, 56, 8},
    {kHtuiFirstEdit + 30, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 110, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"CyanInYellowDye", 210, 125, 56, 8},
    {kHtuiFirstEdit + 31, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 123, 38, 12},
    {kLabel, kStaticClass, SS_LEFT, u"MagentaInYellowDye", 210, 138, 56, 8},
    {kHtuiFirstEdit + 32, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 268, 136, 38, 12},
    {IDOK, kButtonClass, BS_DEFPUSHBUTTON | WS_TABSTOP, u"OK", 144, 156, 50, 14},
    {IDCANCEL, kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, u"ｷｬﾝｾﾙ", 200, 156, 50, 14},
    {kHtuiDefaults, kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, u"標準に戻す", 256, 156, 50, 14},
};
// The header and rows are template arguments, so both must stay compile-time constants; the
// dialog's bytes are then ready without any work at run time.
constexpr auto kDeviceTemplate = EncodeDialog<kDeviceHeader, kDeviceRows>();

constexpr DialogHeader kColorHeader{kDialogStyle, 190, 176, u"カラー調整"};
// Edit i matches values[i] of ColorToValues and ValuesToColor, so a row that is moved or added
// here needs the same change in both functions. The eleven rows form one column with a pitch of
// 13: caRedGreenTint, i = 10, has its edit at y = 6 + 130 = 136.
constexpr DialogControl kColorRows[] = {
    {kLabel, kStaticClass, SS_LEFT, u"caFlags", 6, 8, 70, 8},
    {kHtuiFirstEdit + 0, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 6, 44, 12},
    {kLabel, kStaticClass, SS_LEFT, u"caIlluminantIndex", 6, 21, 70, 8},
    {kHtuiFirstEdit + 1, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 19, 44, 12},
    {kLabel, kStaticClass, SS_LEFT, u"caRedGamma", 6, 34, 70, 8},
    {kHtuiFirstEdit + 2, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 32, 44, 12},
    {kLabel, kStaticClass, SS_LEFT, u"caGreenGamma", 6, 47, 70, 8},
    {kHtuiFirstEdit + 3, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 45, 44, 12},
    {kLabel, kStaticClass, SS_LEFT, u"caBlueGamma", 6, 60, 70, 8},
    {kHtuiFirstEdit + 4, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 58, 44, 12},
    {kLabel, kStaticClass, SS_LEFT, u"caReferenceBlack", 6, 73, 70, 8},
    {kHtuiFirstEdit + 5, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 71, 44, 12},
    {kLabel, kStaticClass, SS_LEFT, u"caReferenceWhite", 6, 86, 70, 8},
    {kHtuiFirstEdit + 6, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 84, 44, 12},
    {kLabel, kStaticClass, SS_LEFT, u"caContrast", 6, 99, 70, 8},
    {kHtuiFirstEdit + 7, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 97, 44, 12},
    {kLabel, kStaticClass, SS_LEFT, u"caBrightness", 6, 112, 70, 8},
    {kHtuiFirstEdit + 8, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 110, 44, 12},
    {kLabel, kStaticClass, SS_LEFT, u"caColorfulness", 6, 125, 70, 8},
    {kHtuiFirstEdit + 9, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 123, 44, 12},
    {kLabel, kStaticClass, SS_LEFT, u"caRedGreenTint", 6, 138, 70, 8},
    {kHtuiFirstEdit + 10, kEditClass, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, nullptr, 80, 136, 44, 12},
    {IDOK, kButtonClass, BS_DEFPUSHBUTTON | WS_TABSTOP, u"OK", 22, 156, 50, 14},
    {IDCANCEL, kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, u"ｷｬﾝｾﾙ", 78, 156, 50, 14},
    {kHtuiDefaults, kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, u"標準に戻す", 134, 156, 50, 14},
};
constexpr auto kColorTemplate = EncodeDialog<kColorHeader, kColorRows>();

// Must equal the number of edits in kDeviceRows (ids +0 to +32) and the number of LONGs in
// DEVHTINFO, because the record is copied whole into arrays of this length.
constexpr int kDeviceValues = 33;
// The number of edits in kColorRows; it may not exceed kDeviceValues, which sizes the arrays both
// dialogs share.
constexpr int kColorValues = 11;

// Guards g_raise and g_calls. It is not recursive, so a function that holds it must not call
// another one here that takes it.
std::mutex g_lock;
bool g_raise = false;
std::vector<standin::htui::HtuiCall> g_calls;

// Copies the name into the log, so an entry does not depend on the caller's buffer afterwards; a
// null name is logged as an empty string.
void Record(const char* entry, const WCHAR* name, bool readOnly) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.push_back({entry, name != nullptr ? std::u16string(name) : std::u16string(), readOnly});
}

// Returns a copy of the flag, so the lock is already released when the caller raises its exception
// and the log stays usable afterwards.
bool RaiseWanted() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_raise;
}

// One dialog's values as signed numbers, the defaults, and whether they may change.
struct Editing {
    // Sized for the larger dialog. The colour dialog uses only the first 11 entries, and count
    // keeps the loops within them.
    LONG values[kDeviceValues];
    LONG defaults[kDeviceValues];
    int count;
    bool readOnly;
};

// The TRUE makes SetDlgItemInt read the UINT as signed, so a value of -5 appears as "-5" and not
// as 4294967291.
void ShowValues(HWND dialog, const LONG* values, int count) {
    for (int i = 0; i < count; ++i) SetDlgItemInt(dialog, kHtuiFirstEdit + i, static_cast<UINT>(values[i]), TRUE);
}

// Serves both dialogs, which differ only in the Editing passed as lParam. That object lives on the
// entry point's stack, which works because the dialog is modal and has ended before the entry
// point returns.
INT_PTR EditingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer; messages such as WM_SETFONT arrive earlier,
    // hence the null test before the commands.
    auto* editing = reinterpret_cast<Editing*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        // Stored before the edits are filled, since setting their text already sends WM_COMMAND
        // notifications back to this procedure. Those carry an edit's id and end in the default
        // case.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        editing = reinterpret_cast<Editing*>(lParam);
        ShowValues(dialog, editing->values, editing->count);
        // With the edits and Defaults disabled, only OK and Cancel still respond, and both then
        // end the dialog as cancelled.
        if (editing->readOnly) {
            for (int i = 0; i < editing->count; ++i) EnableWindow(GetDlgItem(dialog, kHtuiFirstEdit + i), FALSE);
            EnableWindow(GetDlgItem(dialog, kHtuiDefaults), FALSE);
        }
        return TRUE;
    }
    if (message != WM_COMMAND || editing == nullptr) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK:
            if (!editing->readOnly) {
                for (int i = 0; i < editing->count; ++i) {
                    BOOL ok = FALSE;
                    const auto value = static_cast<LONG>(GetDlgItemInt(dialog, kHtuiFirstEdit + i, &ok, TRUE));
                    // Text that is empty, not a number or out of range gives ok = FALSE, and the
                    // field keeps the value it had when the dialog opened; the other fields are
                    // still taken.
                    if (ok) editing->values[i] = value;
                }
            }
            // A read-only dialog reports IDCANCEL even for OK, so the entry points never reach
            // their write-back for it.
            EndDialog(dialog, editing->readOnly ? IDCANCEL : IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case kHtuiDefaults:
            // Changes only the text in the edits. The values are read from there at OK, so
            // Defaults followed by Cancel leaves the record as it was.
            ShowValues(dialog, editing->defaults, editing->count);
            return TRUE;
        default:
            return FALSE;
    }
}

// The COLORADJUSTMENT's edited fields (all after caSize) as signed values.
void ColorToValues(const COLORADJUSTMENT& ca, LONG* values) {
    // These seven fields are unsigned, so widening keeps large numbers positive: a stored 65000 is
    // shown as 65000, not as -536. The four fields after them are signed and keep their sign.
    const WORD words[] = {ca.caFlags, ca.caIlluminantIndex, ca.caRedGamma, ca.caGreenGamma,
                          ca.caBlueGamma, ca.caReferenceBlack, ca.caReferenceWhite};
    for (int i = 0; i < 7; ++i) values[i] = words[i];
    values[7] = ca.caContrast;
    values[8] = ca.caBrightness;
    values[9] = ca.caColorfulness;
    values[10] = ca.caRedGreenTint;
}

// The inverse of ColorToValues, with the same order of fields. caSize is not among the values and
// stays as the caller set it.
void ValuesToColor(const LONG* values, COLORADJUSTMENT* ca) {
    WORD* words[] = {&ca->caFlags, &ca->caIlluminantIndex, &ca->caRedGamma, &ca->caGreenGamma,
                     &ca->caBlueGamma, &ca->caReferenceBlack, &ca->caReferenceWhite};
    // The cast keeps the low 16 bits: 70000 typed into an edit is stored as 70000 - 65536 = 4464.
    for (int i = 0; i < 7; ++i) *words[i] = static_cast<WORD>(values[i]);
    ca->caContrast = static_cast<SHORT>(values[7]);
    ca->caBrightness = static_cast<SHORT>(values[8]);
    ca->caColorfulness = static_cast<SHORT>(values[9]);
    ca->caRedGreenTint = static_cast<SHORT>(values[10]);
}

// The platform's neutral adjustment.
constexpr COLORADJUSTMENT kNeutralAdjustment = {sizeof(COLORADJUSTMENT), 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};

}  // namespace

// Returns 1 when OK was accepted, even if no value changed, 0 when the dialog was cancelled or
// read-only, and -1 for missing data or a dialog that could not be shown.
QEL_HTUI_API LONG HTUI_DeviceColorAdjustmentW(WCHAR* deviceName, DEVHTADJDATA* data) {
    if (data == nullptr || data->pDefHTInfo == nullptr) return -1;
    // Without a separate record for the adjusted values there is nowhere to write but the defaults
    // themselves, so the dialog then only displays them.
    const bool readOnly = data->pAdjHTInfo == nullptr || data->pAdjHTInfo == data->pDefHTInfo;
    // Logged before the dialog opens, so cancelled and failed dialogs are recorded too; a call
    // refused above for null data is not.
    Record("HTUI_DeviceColorAdjustmentW", deviceName, readOnly);
    Editing editing{};
    editing.count = kDeviceValues;
    editing.readOnly = readOnly;
    // Copies the record as raw LONGs, which relies on DEVHTINFO being 33 consecutive 32-bit fields
    // in the order of kDeviceRows.
    std::memcpy(editing.defaults, data->pDefHTInfo, sizeof(DEVHTINFO));
    std::memcpy(editing.values, readOnly ? data->pDefHTInfo : data->pAdjHTInfo, sizeof(DEVHTINFO));
    const INT_PTR shown = DialogBoxIndirectParamW(nullptr, kDeviceTemplate.data(), nullptr, EditingProc,
                                                  reinterpret_cast<LPARAM>(&editing));
    if (shown != IDOK) return shown == IDCANCEL ? 0 : -1;
    // pAdjHTInfo is neither null nor the defaults here: in both cases the dialog is read-only and
    // cannot end with IDOK.
    std::memcpy(data->pAdjHTInfo, editing.values, sizeof(DEVHTINFO));
    // Comes after the write-back, so whoever handles the exception finds the edited values already
    // in the record.
    if (RaiseWanted()) RaiseException(kFaultCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return 1;
}

// Gives the same results as the device dialog: 1, 0 or -1. The title goes only into the call log;
// the window keeps the template's caption.
QEL_HTUI_API LONG HTUI_ColorAdjustmentW(WCHAR* title, HANDLE /*defaultPicture*/, WCHAR* /*pictureTitle*/,
                                        COLORADJUSTMENT* adjustment, BOOL /*showMonochromeOnly*/,
                                        BOOL updatePermission) {
    if (adjustment == nullptr) return -1;
    const bool readOnly = updatePermission == FALSE;
    Record("HTUI_ColorAdjustmentW", title, readOnly);
    Editing editing{};
    editing.count = kColorValues;
    editing.readOnly = readOnly;
    // The caller passes no defaults for this dialog, so the Defaults button goes back to the
    // neutral adjustment and not to the values the dialog opened with.
    ColorToValues(kNeutralAdjustment, editing.defaults);
    ColorToValues(*adjustment, editing.values);
    const INT_PTR shown = DialogBoxIndirectParamW(nullptr, kColorTemplate.data(), nullptr, EditingProc,
                                                  reinterpret_cast<LPARAM>(&editing));
    if (shown != IDOK) return shown == IDCANCEL ? 0 : -1;
    ValuesToColor(editing.values, adjustment);
    if (RaiseWanted()) RaiseException(kFaultCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return 1;
}

namespace standin::htui {

// Applies to both dialogs, and stays set after an exception was raised, until it is cleared here
// or by ResetHtui.
QEL_HTUI_TESTING_API void SetRaiseAfterEdit(bool raise) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_raise = raise;
}

// Returns a copy made under the lock, so the caller can walk through it while further calls are
// being logged.
QEL_HTUI_TESTING_API std::vector<HtuiCall> Calls() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_calls;
}

// Clears the log and the flag under one lock, so no other thread sees one reset without the other.
QEL_HTUI_TESTING_API void ResetHtui() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.clear();
    g_raise = false;
}

}  // namespace standin::htui
