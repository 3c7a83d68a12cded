// Form-overlay files on the settings side.
#include "ui/form_file.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <algorithm>

#include "core/form_file_header.h"
#include "core/forms.h"
#include "core/model_access.h"
#include "core/services.h"
#include "ui/paper_names.h"
#include "ui/paper_type_rule.h"
#include "ui/ui_context.h"

namespace {

// The information items of the form page.
constexpr int kInfoItems[] = {7858, 7860, 7862, 7864, 7866, 7868, 7870, 7872, 7874, 7876, 7878};

// One combination of the paper a form was designed for and the paper it is printed on. The code is
// also the string id of the matching form name, which ReadFormFileHeader loads to search the
// printer's forms.
struct PaperPair {
    uint32_t form;
    uint32_t print;
    uint16_t code;
};

// Each pair occurs once, so the search gives one code whatever the order: an A4 form printed on B4
// gives 261. Papers without a row, such as Continuous10 and Numbers, end in kFormPaperNotUsable.
constexpr PaperPair kPaperPairs[] = {
    {form_paper::Postcard, form_paper::Postcard, 43}, {form_paper::Letter, form_paper::Letter, 1},
    {form_paper::A5, form_paper::A5, 11},             {form_paper::A4, form_paper::A4, 9},
    {form_paper::A4, form_paper::A3, 259},            {form_paper::A4, form_paper::B4, 261},
    {form_paper::A4, form_paper::B5, 262},            {form_paper::A4, form_paper::TwoA4, 260},
    {form_paper::A3, form_paper::A3, 8},              {form_paper::A3, form_paper::A4, 257},
    {form_paper::A3, form_paper::B4, 258},            {form_paper::B5, form_paper::B5, 13},
    {form_paper::B5, form_paper::A4, 266},            {form_paper::B5, form_paper::B4, 267},
    {form_paper::B5, form_paper::TwoB5, 268},         {form_paper::B4, form_paper::B4, 12},
    {form_paper::B4, form_paper::A4, 264},            {form_paper::B4, form_paper::A3, 263},
    {form_paper::B4, form_paper::B5, 265},            {form_paper::Continuous15, form_paper::A4, 269},
    {form_paper::Continuous15, form_paper::B4, 270},
};

struct NamedValue {
    uint32_t value;
    const WCHAR* text;
};

// The order matters: the NT 3.51 flavour searches only the first four entries, so automatic
// selection and hoppers 1 to 3 must stay in front.
constexpr NamedValue kBinTexts[] = {
    {form_bin::Automatic, u"自動"}, {form_bin::Hopper1, u"ﾎｯﾊﾟ 1"}, {form_bin::Hopper2, u"ﾎｯﾊﾟ 2"},
    {form_bin::Hopper3, u"ﾎｯﾊﾟ 3"}, {form_bin::Hopper4, u"ﾎｯﾊﾟ 4"}, {form_bin::Hopper5, u"ﾎｯﾊﾟ 5"},
    {form_bin::Hopper6, u"ﾎｯﾊﾟ 6"}, {form_bin::Tray1, u"ﾄﾚｰ 1"},   {form_bin::Tray2, u"ﾄﾚｰ 2"},
};

// The two double-size papers must stay last. ShowInfo leaves off the final two entries when it
// names the form paper, and searches the whole table for the print paper.
constexpr NamedValue kPaperTexts[] = {
    {form_paper::Numbers, u"ｻｲｽﾞ数値指定"}, {form_paper::Postcard, u"はがき"}, {form_paper::Letter, u"Letter"},
    {form_paper::Continuous10, u"10inch"},  {form_paper::Continuous15, u"15inch"}, {form_paper::A5, u"A5"},
    {form_paper::A4, u"A4"},                {form_paper::A3, u"A3"},      {form_paper::B5, u"B5"},
    {form_paper::B4, u"B4"},                {form_paper::TwoA4, u"A4×2"}, {form_paper::TwoB5, u"B5×2"},
};

constexpr NamedValue kLanguageTexts[] = {
    {form_language::Vtrx, u"VTRX"}, {form_language::VtrxLevel2, u"VTRX Level2"}, {form_language::Z77qk, u"Z77QK"}};

// A `count` below the table size hides the entries at its end. Hidden and unknown values both give
// the dashes, so the result is never null.
template <size_t N>
const WCHAR* TextOf(const NamedValue (&table)[N], uint32_t value, size_t count = N) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].value == value) return table[i].text;
    return u"---";
}

const WCHAR* OrientationText(uint8_t orientation) {
    return orientation == 'P' ? u"縦方向" : orientation == 'L' ? u"横方向" : u"---";
}

// A null window is allowed because a form file can also be read without a dialog; then there is
// nothing to clear.
void ClearInfo(HWND window) {
    if (window == nullptr) return;
    for (int item : kInfoItems) SetDlgItemTextW(window, item, u"");
}

// The text may fill its field without a terminating zero. The length is therefore bounded by the
// field size and by 64, and the zeroed 65-byte buffer supplies the terminator.
void ShowAnsi(HWND window, int item, const char* text, size_t most) {
    char bounded[65] = {};
    std::memcpy(bounded, text, strnlen(text, std::min<size_t>(most, 64)));
    SetDlgItemTextA(window, item, bounded);
}

void ShowInfo(HWND window, const FormFileHeader& header) {
    char line[65] = {};
    std::memcpy(line, header.Identification, sizeof(header.Identification));
    // Only the first line of the identification is shown; the text is cut at the line feed.
    if (char* lf = static_cast<char*>(std::memchr(line, '\n', 64))) *lf = 0;
    ShowAnsi(window, 7858, line, 64);
    ShowAnsi(window, 7860, header.Comment, 31);
    SetDlgItemTextW(window, 7862, header.CompilerKind == 0 ? u"QV-TALLEN for Windows VTRX版" : u"---");
    char text[64];
    // Each version word packs two numbers, the upper 16 bits first: 0x00010002 is shown as 1.2.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", header.CompilerVersion[0] >> 16, header.CompilerVersion[0] & 0xFFFF,
                  header.CompilerVersion[1] >> 16, header.CompilerVersion[1] & 0xFFFF);
    SetDlgItemTextA(window, 7864, text);
    SetDlgItemTextW(window, 7866, TextOf(kLanguageTexts, header.Language));
    // The minor part is padded to two digits, so 0x00010000 is shown as 1.00.
    std::snprintf(text, sizeof text, "%u.%02u", header.FormatVersion >> 16, header.FormatVersion & 0xFFFF);
    SetDlgItemTextA(window, 7868, text);
    // The NT 3.51 library knows automatic selection and hoppers 1 to 3 only.
    SetDlgItemTextW(window, 7870, TextOf(kBinTexts, header.InputBin, flavour::kNt351 ? 4 : std::size(kBinTexts)));
    SetDlgItemTextW(window, 7872, TextOf(kPaperTexts, header.FormPaper, std::size(kPaperTexts) - 2));
    SetDlgItemTextW(window, 7874, OrientationText(header.FormOrientation));
    SetDlgItemTextW(window, 7876, TextOf(kPaperTexts, header.PrintPaper));
    SetDlgItemTextW(window, 7878, OrientationText(header.PrintOrientation));
}

// The paper id of the last form of that name; 0 when none has it.
uint16_t LastFormIdNamed(const UiContext* context, const WCHAR* name) {
    uint16_t id = 0;
    for (DWORD i = 0; i < context->FormCount; ++i) {
        // A stored name can use its full width without a terminator; the extra zeroed element ends
        // it before the comparison.
        WCHAR formName[kFormNameChars + 1] = {};
        std::memcpy(formName, context->FormNames[i], kFormNameChars * sizeof(WCHAR));
        // The loop goes on after a match, so among forms with the same name the one listed last
        // wins.
        if (SameText(formName, name)) id = context->FormIds[i];
    }
    return id;
}

bool HasFormExtension(const char* path, size_t n) {
    if (n < 4) return false;
    const char* e = path + n - 4;
    // These are all the upper and lower case spellings of the extension. They are compared as
    // bytes, so no locale is involved.
    for (const char* accepted : {".fn2", ".fN2", ".Fn2", ".FN2"})
        if (std::memcmp(e, accepted, 4) == 0) return true;
    return false;
}

// The ANSI bytes of the directory part of a path (up to its last backslash, found in
// UTF-16 so a double-byte character's trail byte 0x5C is not one); -1 without a backslash.
int DirectoryBytes(const WCHAR* path) {
    int slash = -1;
    for (int i = 0; path[i] != 0 && i <= kFormPathBytes; ++i)
        if (path[i] == u'\\') slash = i;
    if (slash < 0) return -1;
    // A backslash at the very start means an empty directory part. It is answered directly because
    // WideCharToMultiByte treats a length of 0 as an error.
    if (slash == 0) return 0;
    // The backslash itself is not counted: for C:\forms\a.fn2 it stands at index 8 and the result
    // is 8.
    return WideCharToMultiByte(CP_ACP, 0, path, slash, nullptr, 0, nullptr, nullptr);
}

SHORT SourceOfBin(uint32_t bin) {
    switch (bin) {
        case form_bin::Hopper1: return 5001;
        case form_bin::Hopper2: return 5002;
        case form_bin::Hopper3: return 5003;
        case form_bin::Tray1: return flavour::kNt351 ? 15 : 9001;
        // Automatic selection, hoppers 4 to 6 and tray 2 have no source of their own here and
        // share 15, which ReadFormFileHeader also falls back to.
        default: return 15;
    }
}

}  // namespace

// The checks run from the path through the extension and the header to the paper, and the working
// record is changed only after the last one passes. Any result other than kFormAccepted therefore
// leaves the settings as they were.
int ReadFormFileHeader(UiContext* context, HWND window, const WCHAR* path) {
    DriverDevmode& working = context->WorkingDevmode;
    // With no overlay in force the path is not even looked at: the page is emptied and the call
    // counts as accepted.
    if ((working.Private.Flags & devmode_flag::OverlayInForce) == 0) {
        ClearInfo(window);
        return kFormAccepted;
    }
    // The limits count the path's ANSI bytes; a path over them names another file cut.
    char ansi[kFormPathBytes + 2] = {};
    // The count from WideCharToMultiByte includes the terminator, hence the subtraction. A failed
    // call returns 0 and becomes -1, the same value as a null path.
    const int bytes = path != nullptr ? WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr) - 1 : -1;
    if (bytes <= 0 || bytes > kFormPathBytes ||
        WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, sizeof ansi, nullptr, nullptr) <= 0) {
        ClearInfo(window);
        return kFormCannotOpen;
    }
    const size_t n = std::strlen(ansi);
    const int dirBytes = DirectoryBytes(path);
    // A path without a backslash gives -1 and is refused, so a bare file name is not accepted.
    if (bytes > kFormPathBytes || dirBytes < 0 || dirBytes > kFormDirBytes) {
        ClearInfo(window);
        return kFormCannotOpen;
    }
    if (!HasFormExtension(ansi, n)) {
        ClearInfo(window);
        return kFormNotFormFile;
    }
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ClearInfo(window);
        return kFormCannotOpen;
    }
    uint8_t raw[kFormFileHeaderSize] = {};
    DWORD read = 0;
    // The file can be shorter than the header. Only the bytes really read are passed on for
    // checking, and the handle is closed first so that no later return can leak it.
    const BOOL readOk = ReadFile(file, raw, sizeof raw, &read, nullptr);
    CloseHandle(file);
    FormFileHeader header{};
    // Only VTRX Level2 files of format version 1 pass, although the language table can name other
    // languages.
    if (!readOk || ReadFormFileHeaderBytes(std::span<const uint8_t>(raw, read), &header) != FormFileContent::FormFile ||
        header.Language != form_language::VtrxLevel2 || header.FormatVersion != kFormFormatVersion1) {
        ClearInfo(window);
        return kFormNotFormFile;
    }
    // The details appear before the paper is checked, so they stay on the page when the result is
    // kFormPaperNotUsable.
    if (window != nullptr) ShowInfo(window, header);

    uint16_t code = 0;
    for (const PaperPair& pair : kPaperPairs)
        if (pair.form == header.FormPaper && pair.print == header.PrintPaper) code = pair.code;
    if (code == 0) return kFormPaperNotUsable;
    WCHAR formName[kDevmodeFormNameChars + 1] = {};
    // The code is turned into a form name and the name into an id of this printer's form list,
    // because the record needs the id under which the form is listed here.
    LoadCoreString(code, formName, kDevmodeFormNameChars + 1);
    const uint16_t formId = LastFormIdNamed(context, formName);
    if (formId == 0) return kFormPaperNotUsable;  // nothing changed: no form prints this paper

    working.Public.dmPaperSize = static_cast<SHORT>(formId);
    CopyWideBounded(working.Public.dmFormName, formName, kDevmodeFormNameChars);
    // Codes 269 and 270 are the 15-inch continuous forms. They are set to landscape whatever
    // orientation the header gives.
    working.Public.dmOrientation =
        header.FormOrientation == 'L' || code == 269 || code == 270 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    SHORT source = SourceOfBin(header.InputBin);
    WCHAR printName[kDevmodeFormNameChars + 1] = {};
    // For a conversion code the short name is loaded instead. It serves only the hopper test
    // below; dmFormName keeps the full name.
    LoadCoreString(code >= kFirstConversionCode ? kShortNameBase + code : code, printName, kDevmodeFormNameChars + 1);
    // A paper that the hoppers do not take loses its hopper choice and gets 15. A tray source lies
    // outside this range and is kept.
    if (!IsHopperPaperName(printName) && source >= 5001 && source <= 5003) source = 15;
    working.Public.dmDefaultSource = source;
    if (!flavour::kNt351) {
        if (header.PrintableArea == kFormFullArea) {
            working.Private.Flags &= ~devmode_flag::CompatibleM;
        } else {
            working.Private.Flags |= devmode_flag::CompatibleM;
        }
    }
    // FormConversionCode writes only when it finds a conversion, so the output paper of an earlier
    // form must be cleared first.
    working.Private.OutputPaper = 0;
    // This reads the dmFormName stored above, so it has to follow that copy.
    FormConversionCode(context);
    if ((ReadModelHeader(context->ModelData).Flags & model_flag::PaperQuality) != 0) {
        WCHAR paperName[kFormNameChars + 1] = {};
        EffectivePaperName(context, paperName);
        EnablePaperTypeByPaper(context, window, paperName);
    }
    working.Private.Flags &= ~(devmode_flag::OutPaperConvert | devmode_flag::ZoomGiven);
    // The committed zoom is saved and put back, so that choosing a form file leaves it unchanged
    // whatever the computation does to it.
    const uint16_t committedZoom = context->CommittedDevmode.Private.Zoom;
    ComputeConversionZoom(context, window);
    context->CommittedDevmode.Private.Zoom = committedZoom;
    return kFormAccepted;
}

// The working form name is compared with the labels, and the id of the target paper becomes the
// output paper: A4->B4 looks up the form B4 (JIS). A name that is no label leaves OutputPaper
// alone.
void FormConversionCode(UiContext* context) {
    struct Target {
        const WCHAR* label;
        const WCHAR* form;
    };
    static constexpr Target kTargets[] = {
        {u"A4->A3", u"A3"},       {u"B4->A3", u"A3"},       {u"A3->A4", u"A4"},       {u"A4x2->A4", u"A4"},
        {u"B4->A4", u"A4"},       {u"B5->A4", u"A4"},       {u"LP->A4", u"A4"},       {u"A3->B4", u"B4 (JIS)"},
        {u"A4->B4", u"B4 (JIS)"}, {u"B5->B4", u"B4 (JIS)"}, {u"LP->B4", u"B4 (JIS)"}, {u"A4->B5", u"B5 (JIS)"},
        {u"B4->B5", u"B5 (JIS)"}, {u"B5x2->B5", u"B5 (JIS)"},
    };
    DriverDevmode& working = context->WorkingDevmode;
    WCHAR name[kDevmodeFormNameChars + 1] = {};
    std::memcpy(name, working.Public.dmFormName, sizeof(working.Public.dmFormName));
    for (const Target& target : kTargets) {
        if (!SameText(name, target.label)) continue;
        const uint16_t id = LastFormIdNamed(context, target.form);
        // When the printer lists no form for the target, OutputPaper keeps its value.
        if (id != 0) working.Private.OutputPaper = id;
        return;
    }
}

// The path is stored as a directory and a name without extension: C:\forms\a.b.fn2 gives C:\forms
// and a.b. On FALSE the record is unchanged, since nothing is written before all checks have
// passed.
BOOL StoreFormFilePath(DriverDevmode* devmode, char* path) {
    // Split as UTF-16, so the trail byte 0x5C of a double-byte character is never a backslash.
    WCHAR wide[kFormPathBytes + 1] = {};
    // A path longer than the buffer makes the conversion fail and is refused, not cut.
    if (path == nullptr || MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kFormPathBytes + 1) <= 0) return FALSE;
    int slash = -1;
    for (int i = 0; wide[i] != 0; ++i)
        if (wide[i] == u'\\') slash = i;
    if (slash < 0) return FALSE;
    WCHAR* name = wide + slash + 1;
    WCHAR* dot = nullptr;
    // The search starts after the last backslash, so a dot in a directory name is not taken for an
    // extension. Only the last dot counts.
    for (WCHAR* c = name; *c != 0; ++c)
        if (*c == u'.') dot = c;
    if (dot != nullptr) *dot = 0;
    // Ending the string here leaves the directory in `wide`, while `name` still points to the part
    // behind it.
    wide[slash] = 0;
    char dir[kFormPathBytes + 1] = {};
    char file[kFormPathBytes + 1] = {};
    const int dirBytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, dir, sizeof dir, nullptr, nullptr);
    const int fileBytes = WideCharToMultiByte(CP_ACP, 0, name, -1, file, sizeof file, nullptr, nullptr);
    // A cut part would name another file: refuse it whole.
    if (dirBytes <= 0 || fileBytes <= 0 || dirBytes - 1 > kFormDirBytes || fileBytes - 1 > kFormNameBytes) return FALSE;
    // Both fields are cleared first so that no tail of a longer earlier value remains. The copies
    // leave out the terminator, which the byte counts include.
    std::memset(devmode->Private.OverlayDir, 0, sizeof(devmode->Private.OverlayDir));
    std::memset(devmode->Private.OverlayName, 0, sizeof(devmode->Private.OverlayName));
    std::memcpy(devmode->Private.OverlayDir, dir, static_cast<size_t>(dirBytes - 1));
    std::memcpy(devmode->Private.OverlayName, file, static_cast<size_t>(fileBytes - 1));
    return TRUE;
}
