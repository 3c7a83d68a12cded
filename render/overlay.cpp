// The form overlay: the form file's check at device set-up and the registration of the
// overlay with the printer at the page set-up.
#include "render/overlay.h"

#include <cstring>
#include <span>

#include "core/forms.h"
#include "core/model_access.h"
#include "core/services.h"
#include "render/output.h"
#include "render/paper_table.h"
#include "render/pdev.h"

namespace {

// Kept apart from the command text that follows. A hexadecimal escape takes every hex digit after
// it, so "06F1" written in the same literal right after \x1C would be read as part of the escape.
constexpr char kFs[] = "\x1C";
constexpr char kEsc[] = "\x1B";

// The overlay paper codes by the form's paper bits and the print paper's.
struct OverlayPaperRow {
    // Both fields are compared whole, not as masks, so a header with two paper bits set on one
    // side matches only a row that holds exactly that value.
    uint32_t formBits;
    uint32_t printBits;
    uint32_t code;
};
// The pair is ordered: an A3 form on A4 paper is 258, while an A4 form on A3 paper is 263. Each
// pair occurs once, so the order of the rows does not matter.
constexpr OverlayPaperRow kOverlayPapers[] = {
    {form_paper::Postcard, form_paper::Postcard, 257}, {form_paper::Letter, form_paper::Letter, 1},
    {form_paper::A5, form_paper::A5, 11},             {form_paper::A4, form_paper::A4, 9},
    {form_paper::A3, form_paper::A3, 8},              {form_paper::B5, form_paper::B5, 13},
    {form_paper::B4, form_paper::B4, 12},             {form_paper::A3, form_paper::A4, 258},
    {form_paper::A3, form_paper::B4, 259},            {form_paper::B4, form_paper::A4, 260},
    {form_paper::B4, form_paper::B5, 261},            {form_paper::A4, form_paper::B5, 262},
    {form_paper::A4, form_paper::A3, 263},            {form_paper::A4, form_paper::B4, 264},
    {form_paper::B4, form_paper::A3, 265},            {form_paper::B5, form_paper::A4, 266},
    {form_paper::B5, form_paper::B4, 267},            {form_paper::A4, form_paper::TwoA4, 268},
    {form_paper::B5, form_paper::TwoB5, 269},         {form_paper::Continuous15, form_paper::B4, 270},
    {form_paper::Continuous15, form_paper::A4, 271},
};

// The paper name of a code: its row of the paper table; null when it has none.
const WCHAR* PaperNameOfCode(uint32_t code) {
    const PaperRow* row = FindPaper(code);
    return row != nullptr ? row->Name : nullptr;
}

// The model's input-slot names (Shift-JIS) for the header's bin bits.
constexpr char kHopper1[] = "\xCE\xAF\xCA\xDF 1";  // ﾎｯﾊﾟ 1
constexpr char kHopper2[] = "\xCE\xAF\xCA\xDF 2";
constexpr char kHopper3[] = "\xCE\xAF\xCA\xDF 3";
constexpr char kAutomaticBin[] = "\x8E\xA9\x93\xAE";  // 自動
constexpr char kMultiPurposeBin[] = "MP";

struct OverlayBinRow {
    uint32_t bits;
    // Compared byte for byte with the slot names in the model data, so the spelling and the
    // encoding must stay exactly as the model has them.
    const char* name;
    bool hopper;  // a postcard is fed automatically instead
};
constexpr OverlayBinRow kOverlayBins[] = {
    {form_bin::Hopper1, kHopper1, true},
    {form_bin::Hopper2, kHopper2, true},
    {form_bin::Hopper3, kHopper3, true},
    {form_bin::Tray1, kMultiPurposeBin, false},
};

// The names the system opens a device for instead of a file.
constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL"};
constexpr const char* kNumberedDevices[] = {"COM", "LPT"};

// The list entries of FS "c,,0", from header bit 7 down to bit 1.
constexpr const char* kListEntries[] = {",1", ",2", ",3", ",4", ",5", ",6", ",7"};

// Fields of this width or more are not sent at all; the text buffer has one byte more for the NUL.
constexpr uint32_t kMaxCountedField = 63;
constexpr uint32_t kPaperNameChars = 32;
constexpr uint32_t kOverlayPaperNameChars = 64;

// Changes ASCII letters only and does not depend on the locale; other bytes pass through
// unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The bin name of the header's bin bits for the form's paper code.
const char* OverlayBinName(uint32_t bits, uint32_t code) {
    // The bits must equal a row's value, so a header that names two bins at once matches none. For
    // a postcard the three hopper rows give the automatic name, but the Tray1 row still gives
    // "MP".
    for (const OverlayBinRow& row : kOverlayBins) {
        if (row.bits != bits) continue;
        if (row.hopper && code == paper_code::Postcard) return kAutomaticBin;
        return row.name;
    }
    // Reached for no bin bits, for a combination of bins and for a bit the table does not know.
    return kAutomaticBin;
}

// The 1-based position of the spooler form with this name; 0 when there is none.
SHORT SpoolerFormPosition(HANDLE hPrinter, const WCHAR* name) {
    DWORD count = 0;
    // The list belongs to this function from here on and must go back through FreeSpoolerForms on
    // every path below.
    SpoolerFormList* forms = EnumSpoolerForms(hPrinter, &count);
    if (forms == nullptr) return 0;
    SHORT position = 0;
    // The bound keeps the result within a SHORT: the last index tried is 0x7FFE, which gives
    // position 0x7FFF. A position other than 0 ends the search, so the first of several forms with
    // the same name wins.
    for (DWORD i = 0; i < count && i < 0x7FFF && position == 0; ++i) {
        const WCHAR* formName = forms[i].pName;
        if (formName == nullptr) continue;
        // The scan stops at the first difference or at the end of the form's name. The names are
        // equal only if both end there: "A4" against "A4 Small" stops at index 2, where a NUL
        // meets a blank.
        uint32_t k = 0;
        while (k < kFormNameChars && formName[k] != 0 && formName[k] == name[k]) ++k;
        if (k < kFormNameChars && formName[k] == name[k]) position = static_cast<SHORT>(i + 1);
    }
    FreeSpoolerForms(forms);
    return position;
}

// Copies the overlay data range out of the file, or "NOT Create" when the file can no
// longer be mapped or no longer holds the range that was checked.
void WriteOverlayData(PrinterPdev* pdev, const char* path) {
    WCHAR widePath[kFormFilePathSize];
    AnsiToWide(widePath, path);
    void* view = nullptr;
    const void* data = nullptr;
    DWORD size = 0;
    // The header is the copy kept since device set-up, while the file is mapped anew here and may
    // have changed in between.
    const FormFileHeader& header = pdev->OverlayHeader;
    if (MapFileReadOnly(widePath, &view, &data, &size) == FALSE) {
        // The text takes the place of the data, so the commands that SendOverlay puts before and
        // after it still form a complete sequence.
        WriteString(pdev, "NOT Create");
        return;
    }
    // Tested again with the size of this mapping: a file that has become shorter would otherwise
    // be read past the end of its view.
    if (IsFormDataRangeInside(header, size)) {
        // DataEnd is exclusive: a range from 512 to 1512 sends 1000 bytes. WriteOutput has copied
        // or sent the bytes when it returns, so the view may be unmapped afterwards.
        WriteOutput(pdev, static_cast<const BYTE*>(data) + header.DataStart, header.DataEnd - header.DataStart);
    } else {
        WriteString(pdev, "NOT Create");
    }
    UnmapFileView(view);
}

// The commands after the data that carry the form's print settings.
void WriteOverlaySettings(PrinterPdev* pdev, const FormFileHeader& header) {
    // A blank in the first position means that the form has no such setting, and the whole command
    // is left out. The T command further down has no such test and is sent for every form.
    if (header.FontL[0] != ' ') {
        WriteString(pdev, kEsc);
        WriteString(pdev, "L");
        WriteCountedField(pdev, header.FontL, sizeof header.FontL);
    }
    if (header.FontSlash[0] != ' ') {
        WriteString(pdev, kEsc);
        WriteString(pdev, "/");
        WriteCountedField(pdev, header.FontSlash, sizeof header.FontSlash);
    }
    WriteString(pdev, kEsc);
    WriteString(pdev, "T");
    WriteCountedField(pdev, header.FontT, sizeof header.FontT);

    WriteString(pdev, kEsc);
    // Any letter other than E or Q, an unset one included, is sent as H.
    WriteString(pdev, header.PrintMode == 'E' ? "E" : header.PrintMode == 'Q' ? "Q" : "H");

    WriteString(pdev, kFs);
    switch (header.FontMode) {
        case '1': WriteString(pdev, "06F1-001"); break;
        case '2': WriteString(pdev, "06F1-002"); break;
        case '3': WriteString(pdev, "06F1-003"); break;
        default: WriteString(pdev, "06F1-000"); break;
    }

    WriteString(pdev, kFs);
    WriteString(pdev, "07S2-");
    WriteCountedField(pdev, header.SizeField, sizeof header.SizeField);

    WriteString(pdev, kFs);
    WriteString(pdev, "p2,");
    WriteCountedField(pdev, header.PitchField, sizeof header.PitchField);
    // The suffix digit directly follows the pitch text and comes before the closing '.'. A suffix
    // other than 0 or 5 adds nothing.
    if (header.PitchSuffix == '0') WriteString(pdev, "0");
    if (header.PitchSuffix == '5') WriteString(pdev, "5");
    WriteString(pdev, ".");

    // Other values send no command, unlike the font mode above, which falls back to its 000 form.
    if (header.ScreenMode == '0' || header.ScreenMode == '2') {
        WriteString(pdev, kFs);
        WriteString(pdev, header.ScreenMode == '0' ? "06F2-000" : "06F2-200");
    }

    WriteString(pdev, kFs);
    WriteString(pdev, "c,,0");
    // The mask moves from 0x80 down to 0x02, and bit 0 is never tested. A ListMask of 0xA0 has
    // bits 7 and 5 set, so the command becomes FS "c,,0,1,3.".
    for (uint32_t i = 0; i < 7; ++i) {
        if ((header.ListMask & (0x80u >> i)) != 0) WriteString(pdev, kListEntries[i]);
    }
    WriteString(pdev, ".");
}

}  // namespace

// ---- the check at device set-up ------------------------------------------------------------

void CheckOverlaySettings(PrinterPdev* pdev, HANDLE hPrinter, DriverDevmode* dm, const ModelData* model) {
    // The steps below only add bits to the status, so it must start at 0. A bit left from an
    // earlier check would make SendOverlay refuse a form that is now accepted.
    dm->Private.OverlayStatus = 0;
    pdev->fOverlayHeader = 0;
    // CheckOverlayForm clears the Print flag when it refuses the form, so afterwards the request
    // flag and OverlayInForce are both off.
    if ((dm->Private.OverlayFlags & overlay_flag::Print) != 0 && CheckOverlayForm(pdev, dm, hPrinter, model)) {
        dm->Private.Flags |= devmode_flag::OverlayInForce;
    } else {
        dm->Private.Flags &= ~devmode_flag::OverlayInForce;
    }
}

// Runs the three steps of the check in order and takes the request back if one of them fails. The
// reason found while reading the header stays in OverlayStatus.
BOOL CheckOverlayForm(PrinterPdev* pdev, DriverDevmode* dm, HANDLE hPrinter, const ModelData* model) {
    // A file is looked at only when the overlay is asked for.
    if ((dm->Private.OverlayFlags & overlay_flag::Print) == 0) return FALSE;
    char path[kFormFilePathSize];
    // The order matters: reading needs the path, and applying needs the header that reading has
    // stored. The first failure skips the rest, so a form refused while its header is read leaves
    // the paper, bin and orientation of the device mode untouched.
    const bool accepted = BuildFormFilePath(dm, path) != FALSE && ReadOverlayHeader(pdev, path, dm, model) != FALSE &&
                          ApplyOverlayHeader(pdev, hPrinter, dm, model, path) != FALSE;
    if (accepted) return TRUE;
    pdev->fOverlayHeader = 0;
    // With the flag gone from the device mode, a later check of it returns at once without opening
    // the file.
    dm->Private.OverlayFlags &= static_cast<uint16_t>(~overlay_flag::Print);
    return FALSE;
}

// Fills OverlayHeader in the device record and sets fOverlayHeader only after every check has
// passed. A refused file may leave its values in the header, so the header may be used only while
// the flag is 1.
BOOL ReadOverlayHeader(PrinterPdev* pdev, const char* path, DriverDevmode* dm, const ModelData* model) {
    DriverPrivate& priv = dm->Private;
    pdev->fOverlayHeader = 0;
    // "CON.fn2" and its kind name a device, not a file; nothing is opened for them.
    if (IsDeviceFileName(priv.OverlayName)) {
        priv.OverlayStatus |= overlay_status::CannotOpen;
        return FALSE;
    }
    WCHAR widePath[kFormFilePathSize];
    AnsiToWide(widePath, path);
    void* view = nullptr;
    const void* data = nullptr;
    DWORD size = 0;
    if (MapFileReadOnly(widePath, &view, &data, &size) == FALSE) {
        priv.OverlayStatus |= overlay_status::CannotOpen;
        return FALSE;
    }
    FormFileHeader& header = pdev->OverlayHeader;
    const FormFileContent content =
        ReadFormFileHeaderBytes(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size), &header);
    // The checks below need just the copied header and the size, so the view is released first and
    // their early returns have nothing to clean up.
    UnmapFileView(view);

    // TooShort is tested first, so the header fields are not judged when the file could not fill
    // them.
    if (content == FormFileContent::TooShort || !IsOverlayHeaderValid(&header) ||
        !IsFormDataRangeInside(header, size)) {
        priv.OverlayStatus |= overlay_status::NotOverlayFile;
        return FALSE;
    }
    // A pair of papers missing from the table is not refused here; it is judged as the default
    // paper.
    const uint32_t code = OverlayPaperCode(header.FormPaper, header.PrintPaper, kOverlayDefaultPaper);
    if (!MatchOverlayForm(pdev->hModule, code, model)) {
        priv.OverlayStatus |= overlay_status::PaperNotUsable;
        return FALSE;
    }
    pdev->fOverlayHeader = 1;
    return TRUE;
}

// The mark is compared without its terminator, so Identification need not end in a NUL.
BOOL IsOverlayHeaderValid(const FormFileHeader* header) {
    return std::memcmp(header->Identification, kFormMark, sizeof kFormMark - 1) == 0 &&
                   header->Language == form_language::VtrxLevel2 && header->FormatVersion == kFormFormatVersion1
               ? TRUE
               : FALSE;
}

uint32_t OverlayPaperCode(uint32_t formBits, uint32_t printBits, uint32_t fallback) {
    for (const OverlayPaperRow& row : kOverlayPapers) {
        if (row.formBits == formBits && row.printBits == printBits) return row.code;
    }
    return fallback;
}

// Tells whether the model has a page size with the same name as the code's row in the paper table.
// A code without a row and a null model both give FALSE.
BOOL MatchOverlayForm(HANDLE /*hModule*/, uint32_t code, const ModelData* model) {
    const WCHAR* name = PaperNameOfCode(code);
    if (name == nullptr || model == nullptr) return FALSE;
    const uint32_t count = ReadModelHeader(model).PageSizeCount;
    for (uint32_t i = 0; i < count; ++i) {
        ModelPageEntry page{};
        // The first entry that cannot be read ends the search, and the sizes after it are not
        // tried.
        if (!GetModelPage(model, i, &page)) break;
        // One byte longer than strncpy may fill and zeroed beforehand, because strncpy adds no NUL
        // to a name of 64 bytes or more.
        char ansi[kOverlayPaperNameChars + 1] = {};
        std::strncpy(ansi, ModelText(model, page.NameOffset), kOverlayPaperNameChars);
        WCHAR wide[kOverlayPaperNameChars + 1];
        AnsiToWide(wide, ansi);
        uint32_t k = 0;
        while (k < kOverlayPaperNameChars && name[k] != 0 && name[k] == wide[k]) ++k;
        if (name[k] == wide[k]) return TRUE;
    }
    return FALSE;
}

// Carries the form's paper, bin, printable area and, on request, orientation into the device mode.
// It depends on ReadOverlayHeader having accepted the file, which it sees from fOverlayHeader.
BOOL ApplyOverlayHeader(PrinterPdev* pdev, HANDLE hPrinter, DriverDevmode* dm, const ModelData* model,
                        const char* /*path*/) {
    if (pdev->fOverlayHeader == 0) return FALSE;
    const FormFileHeader& header = pdev->OverlayHeader;
    PublicDevmode& pub = dm->Public;
    DriverPrivate& priv = dm->Private;

    const uint32_t code = OverlayPaperCode(header.FormPaper, header.PrintPaper, kOverlayDefaultPaper);
    const WCHAR* name = PaperNameOfCode(code);
    if (name == nullptr) name = u"A4";
    WCHAR paper[kPaperNameChars];
    CopyWideBounded(paper, name, kPaperNameChars);
    uint32_t same = 0;
    while (same < kPaperNameChars && paper[same] != 0 && paper[same] == pub.dmFormName[same]) ++same;
    // When the device mode already names this paper, both its form name and its paper number stay
    // as they are, and the spooler is not asked.
    if (same < kPaperNameChars && paper[same] != pub.dmFormName[same]) {
        CopyWideBounded(pub.dmFormName, paper, kPaperNameChars);
        const SHORT position = SpoolerFormPosition(hPrinter, paper);
        // Position 0 means that no spooler form has the name or that the list could not be read;
        // dmPaperSize then keeps its value.
        if (position != 0) pub.dmPaperSize = position;
    }

    const char* bin = OverlayBinName(header.InputBin, code);
    // Set before the search so that it stands when no slot of the model has the bin's name.
    pub.dmDefaultSource = DMBIN_FORMSOURCE;
    const uint32_t slots = model != nullptr ? ReadModelHeader(model).InputSlotCount : 0;
    for (uint32_t i = 0; i < slots; ++i) {
        ModelSlotEntry slot{};
        if (!GetModelSlot(model, i, &slot)) break;
        if (std::strcmp(ModelText(model, slot.NameOffset), bin) == 0) {
            // The slot's zero-based index is added to DMBIN_USER, which is 256, so the third slot
            // becomes 258.
            pub.dmDefaultSource = static_cast<SHORT>(DMBIN_USER + i);
            break;
        }
    }

    if ((header.PrintableArea & kFormFullArea) != 0) {
        priv.Flags &= ~devmode_flag::CompatibleM;
    } else {
        priv.Flags |= devmode_flag::CompatibleM;
    }

    // Without this flag the orientation chosen in the device mode stays. With it, L or l means
    // landscape and any other character portrait.
    if ((priv.OverlayFlags & overlay_flag::OrientationFromForm) != 0) {
        const bool landscape = header.FormOrientation == 'L' || header.FormOrientation == 'l';
        pub.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    }
    return TRUE;
}

// Judges the name by its stem, in any letter case: "con .fn2" is cut to "con" and matches CON. A
// null name is no device.
bool IsDeviceFileName(const char* name) {
    if (name == nullptr) return false;
    // The system ignores what follows the first dot and trailing blanks before it.
    size_t length = 0;
    while (name[length] != 0 && name[length] != '.') ++length;
    while (length > 0 && name[length - 1] == ' ') --length;
    // Zeroed and five bytes long, so a stem of up to four characters is terminated for strcmp.
    char stem[5] = {};
    if (length < 3 || length > 4) return false;
    for (size_t i = 0; i < length; ++i) stem[i] = Upper(name[i]);
    if (length == 3) {
        for (const char* device : kDeviceNames) {
            if (std::strcmp(stem, device) == 0) return true;
        }
        return false;
    }
    for (const char* device : kNumberedDevices) {
        // Exactly one digit from 1 to 9 may follow: COM1 is a device name, COM0 is not, and COM10
        // was already turned away by its length.
        if (std::strncmp(stem, device, 3) == 0 && stem[3] >= '1' && stem[3] <= '9') return true;
    }
    return false;
}

// ---- the registration at the page set-up -----------------------------------------------------

BOOL SendOverlay(PrinterPdev* pdev) {
    char path[kFormFilePathSize];
    // A failure here does not end the function: once the tests below pass, the registration is
    // still sent, with "NOT Create" in place of the data.
    const BOOL havePath = BuildFormFilePath(&pdev->dm, path);
    // Both must hold, a clean status and a stored header; otherwise nothing is written and the job
    // is not marked.
    if (pdev->dm.Private.OverlayStatus != 0 || pdev->fOverlayHeader == 0) return FALSE;
    pdev->flJob |= job_flag::OverlaySent;

    WriteString(pdev, kFs);
    WriteString(pdev, "<1/240,i.");
    WriteString(pdev, kEsc);
    WriteString(pdev, "L000");
    WriteString(pdev, kFs);
    WriteString(pdev, "u1,1.");
    if (havePath != FALSE) {
        WriteOverlayData(pdev, path);
    } else {
        WriteString(pdev, "NOT Create");
    }
    WriteString(pdev, kFs);
    WriteString(pdev, "U");

    // These come from the header stored at device set-up, so they are sent even when the data
    // could not be read again.
    WriteOverlaySettings(pdev, pdev->OverlayHeader);

    WriteString(pdev, kFs);
    WriteString(pdev, "u2,1,S.");
    // TRUE means that the registration was issued, not that it arrived. A failed write is
    // remembered in the device record, and OutputSucceeded reports it.
    return TRUE;
}

// Sends the printable ASCII at the start of a fixed-width field, which needs no NUL of its own. A
// four-byte field holding "12" and two NULs sends "12"; blanks count as printable and are sent
// too.
void WriteCountedField(PrinterPdev* pdev, const char* field, uint32_t width) {
    if (width >= kMaxCountedField) return;
    char text[kMaxCountedField + 1];
    uint32_t n = 0;
    while (n < width) {
        const auto c = static_cast<unsigned char>(field[n]);
        // A control byte could end the command or start another.
        if (c < 0x20 || c > 0x7E) break;
        text[n++] = static_cast<char>(c);
    }
    text[n] = '\0';
    WriteString(pdev, text);
}
