// The page set-up command FS "f": orientation letter, tray part and paper part.
#include "render/page_setup.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/flavour.h"
#include "render/character_commands.h"
#include "render/geometry.h"
#include "render/output.h"
#include "render/overlay.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/sheet_layout.h"

namespace {

// "ﾎｯﾊﾟ " in Shift-JIS half-width katakana; the hopper's digit follows.
constexpr char kHopperPrefix[] = "\xCE\xAF\xCA\xDF ";
constexpr size_t kHopperPrefixBytes = sizeof(kHopperPrefix) - 1;
constexpr char kMultiPurposeSlot[] = "MP";

// Millimetres to the command's tenths, within a 32-bit field.
int32_t TenthsOfMillimetre(int32_t mm) {
    const int64_t tenths = static_cast<int64_t>(mm) * 10;
    return static_cast<int32_t>(std::clamp<int64_t>(tenths, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The tray part: the automatic tray restarts the command with the letter.
void WriteTrayPart(PrinterPdev* pdev, uint32_t tray, char letter) {
    if (tray == kTrayAutomatic) {
        WriteString(pdev, "C0.");
        WriteSetupStart(pdev, letter);
        if (pdev->iPaperCode == paper_code::UserSize) WriteString(pdev, "UNDF");
    } else if (tray == kTrayMultiPurpose) {
        WriteString(pdev, "MP");
    } else {
        const char part[] = {'C', static_cast<char>('0' + tray), '\0'};
        WriteString(pdev, part);
    }
}

// The paper part; a user size in tenths of a millimetre, across the page first. The
// record's size is already turned for a landscape page when the form is read, so it is
// exchanged here only where the form was read as portrait (a device mode that marks no
// orientation field) and the page still goes out landscape.
void WritePaperPart(PrinterPdev* pdev) {
    const uint32_t code = pdev->iPaperCode;
    if (code == paper_code::UserSize) {
        const int32_t across = TenthsOfMillimetre(pdev->sizlUserMm.cx);
        const int32_t down = TenthsOfMillimetre(pdev->sizlUserMm.cy);
        const bool turnHere = pdev->dm.Public.dmOrientation != DMORIENT_PORTRAIT && !IsLandscape(pdev);
        WriteString(pdev, ",");
        WriteNumbers(pdev, 2, turnHere ? down : across, turnHere ? across : down);
        WriteString(pdev, ",1/10,m.");
        return;
    }
    const PaperRow* paper = FindPaper(code);
    WriteString(pdev, paper != nullptr && paper->SetupText != nullptr ? paper->SetupText : kOtherSetupText);
}

// The steps both variants share; `next` adds what SendPageSetupNext does beyond them.
void WritePageSetup(PrinterPdev* pdev, bool next) {
    const DriverDevmode& dm = pdev->dm;
    const uint32_t pagesPerSheet = PagesPerSheet(pdev);

    uint32_t tray = kTrayAutomatic;
    if (dm.Public.dmDefaultSource != DMBIN_FORMSOURCE && pdev->pModelData != nullptr)
        tray = TrayNumberOfSlot(SelectInputSlot(pdev->pModelData, &dm));
    if (IsFeedChosenByPrinter(pdev->iPaperCode) && tray != kTrayMultiPurpose) tray = kTrayAutomatic;

    if (pagesPerSheet != 1 && pdev->fSheetStarted == 0)
        pdev->wSheetOrientation = static_cast<uint16_t>(dm.Public.dmOrientation);

    // A sheet of several pages keeps its set-up until the paper changes.
    const bool sheetKeepsSetup = pagesPerSheet != 1 && pdev->fSheetStarted != 0 && pdev->fPaperChanged == 0;
    if (!sheetKeepsSetup) {
        if (next) pdev->fPaperChanged = 0;
        const bool portrait = dm.Public.dmOrientation == DMORIENT_PORTRAIT;
        char letter = portrait ? 'P' : 'L';
        if (TurnsSheet(pagesPerSheet)) letter = portrait ? 'L' : 'P';
        CaptureSheetStart(pdev);
        // NT 3.51 enters character mode in both variants.
        if (next || flavour::kNt351) EnterCharacterMode(pdev);
        WriteSetupStart(pdev, letter);
        if ((dm.Private.Flags & devmode_flag::JobSeparation) == 0) WriteTrayPart(pdev, tray, letter);
        WritePaperPart(pdev);
        pdev->fSheetStarted = 1;
    }

    if ((dm.Private.OverlayFlags & overlay_flag::Print) != 0) SendOverlay(pdev);
    pdev->flMode |= mode_bit::PageSetUp;
}

}  // namespace

// Postcards, the envelope and the user size.
bool IsFeedChosenByPrinter(uint32_t code) {
    return code == paper_code::Postcard || code == paper_code::ReturnPostcard || code == paper_code::Envelope ||
           code == paper_code::UserSize;
}

// Matches the slot name whole against the hopper names and the multi-purpose tray.
uint32_t TrayNumberOfSlot(const char* slotName) {
    if (slotName == nullptr) return kTrayAutomatic;
    if (std::strcmp(slotName, kMultiPurposeSlot) == 0) return kTrayMultiPurpose;
    if (std::strncmp(slotName, kHopperPrefix, kHopperPrefixBytes) != 0) return kTrayAutomatic;
    const char digit = slotName[kHopperPrefixBytes];
    if (digit < '1' || digit > '9' || slotName[kHopperPrefixBytes + 1] != '\0') return kTrayAutomatic;
    return static_cast<uint32_t>(digit - '0');
}

// The set-up after the overlay of the previous device record was ended.
BOOL SendPageSetupFirst(PrinterPdev* pdev) {
    if ((pdev->flJob & job_flag::FirstPageDone) == 0) return TRUE;
    WritePageSetup(pdev, false);
    return TRUE;
}

// The set-up of the first page of a device record; the printer's pattern and font
// selections may be lost with it, so they are sent again.
BOOL SendPageSetupNext(PrinterPdev* pdev) {
    if ((pdev->flJob & job_flag::FirstPageDone) == 0 || (pdev->flMode & mode_bit::PageSetUp) != 0) return TRUE;
    if (PagesPerSheet(pdev) != 1 && pdev->fSheetStarted == 0) pdev->wVectorRes = 0;
    pdev->Fill.wFillKind = 0xFFFF;
    pdev->Font.awFontSel[0] = 0xFFFF;
    pdev->Font.awFontSel[1] = 0xFFFF;
    pdev->fDownloadFull = 0;
    WritePageSetup(pdev, true);
    return TRUE;
}
