// Job start and end: DrvStartDoc, DrvStartPage, DrvSendPage and DrvEndDoc, the job
// header of the first page and the trailer of the job.
#include "render/job.h"

#include <charconv>
#include <cstring>
#include <iterator>

#include "core/devmode_merge.h"
#include "core/forms.h"
#include "core/model_access.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "render/character_commands.h"
#include "render/ddi.h"
#include "render/geometry.h"
#include "render/job_id.h"
#include "render/output.h"
#include "render/page.h"
#include "render/page_setup.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/sheet_layout.h"
#include "render/services.h"

namespace {

// The universal exit that opens each PJL job line.
constexpr char kUel[] = "\x1B%-12345X";
constexpr char kCrLf[] = "\r\n";
// Memory from which the printer collates by itself.
constexpr uint32_t kCollateMemoryKB = 73728;
// The earliest TIME the printer accepts: July 2000.
constexpr uint32_t kEarliestYear = 2000;
constexpr uint32_t kEarliestMonth = 7;
constexpr int32_t kFineScreenDpi = 600;
constexpr uint32_t kAccountingDigits = 5;
constexpr uint32_t kNoFlag = 0;

// A bounded text assembled before it is written, so that its length can be counted.
struct CommandText {
    char bytes[160];
    uint32_t length = 0;

    // Appends what fits of a NUL-terminated text.
    void Add(const char* text) {
        while (*text != '\0' && length < sizeof(bytes)) bytes[length++] = *text++;
    }
    // Appends a number in decimal, with leading zeros up to `minDigits`.
    void AddNumber(uint64_t value, uint32_t minDigits = 1) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof(digits), value);
        const uint32_t count = static_cast<uint32_t>(result.ptr - digits);
        for (uint32_t i = count; i < minDigits && length < sizeof(bytes); ++i) bytes[length++] = '0';
        for (uint32_t i = 0; i < count && length < sizeof(bytes); ++i) bytes[length++] = digits[i];
    }
    // Appends a signed number in decimal.
    void AddSigned(int64_t value) {
        if (value < 0) {
            Add("-");
            AddNumber(static_cast<uint64_t>(-(value + 1)) + 1);
        } else {
            AddNumber(static_cast<uint64_t>(value));
        }
    }
    // The text as one PJL line.
    void WriteLine(PrinterPdev* pdev) {
        Add(kCrLf);
        WriteOutput(pdev, bytes, length);
    }
};

// One fixed PJL line.
void WritePjlLine(PrinterPdev* pdev, const char* text) {
    WriteString(pdev, text);
    WriteString(pdev, kCrLf);
}

// One of two fixed lines.
void WritePjlSwitch(PrinterPdev* pdev, bool on, const char* onLine, const char* offLine) {
    WritePjlLine(pdev, on ? onLine : offLine);
}

// Papers printed on A4, the only ones that job separation is offered for.
bool SeparatesJobs(uint32_t code) {
    const PaperRow* paper = FindPaper(code);
    return paper != nullptr && paper->SeparatesJobs;
}

// The standard sizes and their conversions.
bool IsPlainPaper(uint32_t code) {
    switch (code) {
        case paper_code::Letter:
        case paper_code::A3:
        case paper_code::A4:
        case paper_code::A5:
        case paper_code::B4:
        case paper_code::B5: return true;
        default: return IsConversionPaper(code);
    }
}

// TRUE when two UTF-16 texts are equal; `theirs` is read no further than the first
// character that differs.
bool SameName(const WCHAR* ours, const WCHAR* theirs) {
    if (theirs == nullptr) return false;
    for (uint32_t i = 0;; ++i) {
        if (ours[i] != theirs[i]) return false;
        if (ours[i] == 0) return true;
    }
}

// TRUE when the spooler names the printer's port "FILE:" exactly: a job to a file has
// no printer to talk to about its settings and its sheets. The NT 3.51 library asks not.
[[maybe_unused]] bool PortIsFile(PrinterPdev* pdev) {
    DWORD size = 0;
    void* block = GetPrinterInfo(pdev->hPrinter, 2, &size);
    if (block == nullptr) return false;
    bool file = false;
    if (size >= sizeof(PRINTER_INFO_2W)) {
        const auto* info = static_cast<const PRINTER_INFO_2W*>(block);
        file = SameName(u"FILE:", info->pPortName);
    }
    FreeCoreBlock(block);
    return file;
}

// The paper-type lines and the corrections of the paper type the paper forces.
void WritePaperType(PrinterPdev* pdev, const char* slot) {
    DriverDevmode& dm = pdev->dm;
    const uint32_t code = pdev->iPaperCode;
    const uint32_t tray = TrayNumberOfSlot(slot);
    const bool slotIsMp = tray == kTrayMultiPurpose;

    // 0 hoppers 1 to 3, 1 the multi-purpose tray, 3 any other source.
    uint32_t sourceClass = 3;
    if (dm.Public.dmDefaultSource != DMBIN_FORMSOURCE) {
        if (tray >= 1 && tray <= 3) sourceClass = 0;
        if (slotIsMp) sourceClass = 1;
    }
    if (IsFeedChosenByPrinter(code) && sourceClass != 1) sourceClass = 3;

    constexpr uint32_t kTypeBits =
        devmode_flag::PaperNormal | devmode_flag::PaperHeavy | devmode_flag::PaperTransparency;
    if (IsPlainPaper(code) && !slotIsMp) dm.Private.Flags = (dm.Private.Flags & ~kTypeBits) | devmode_flag::PaperNormal;
    if (code == paper_code::Postcard || code == paper_code::ReturnPostcard || code == paper_code::Envelope)
        dm.Private.Flags = (dm.Private.Flags & ~kTypeBits) | devmode_flag::PaperHeavy;

    if (sourceClass != 0) {
        const uint32_t flags = dm.Private.Flags;
        if ((flags & devmode_flag::PaperHeavy) != 0)
            WritePjlLine(pdev, "@PJL SET PAPERTYPE0=HEAVY");
        else if ((flags & devmode_flag::PaperTransparency) != 0)
            WritePjlLine(pdev, "@PJL SET PAPERTYPE0=OHP");
        else
            WritePjlLine(pdev, "@PJL SET PAPERTYPE0=NORMAL");
    }

    // The printer checks the paper size only where the size is fixed by the tray.
    bool nonFixed = true;
    if (code != paper_code::UserSize && (dm.Public.dmDefaultSource == DMBIN_FORMSOURCE || slotIsMp))
        nonFixed = (dm.Private.Flags & devmode_flag::PaperSizeError) == 0;
    WritePjlSwitch(pdev, nonFixed, "@PJL SET NONFIXED0=ON", "@PJL SET NONFIXED0=OFF");
}

// The PJL job header: the NAME job with the job's settings, then the USER job.
void WritePjlHeader(PrinterPdev* pdev, const char* slot) {
    DriverDevmode& dm = pdev->dm;
    DriverPrivate& priv = dm.Private;

    char source[kJobIdSourceBytes + 1];
    if constexpr (flavour::kNt351) {
        // This library names the machine it runs on; a name it cannot read stays empty.
        WCHAR machine[kJobIdMachineNameChars] = {};
        ReadComputerName(machine, static_cast<DWORD>(std::size(machine)));
        ConvertJobIdSource(machine, static_cast<uint32_t>(std::size(machine)), source);
    } else {
        ConvertJobIdSource(priv.ComputerName, static_cast<uint32_t>(std::size(priv.ComputerName)), source);
    }
    BuildJobId(pdev->szJobId, source, 1);
    CommandText name;
    name.Add(kUel);
    name.Add("@PJL JOB NAME=\"");
    name.Add(pdev->szJobId);
    name.Add("\"");
    name.WriteLine(pdev);

    // The NT 3.51 library knows no collating printer, only enough memory.
    const bool collatesInPrinter = !flavour::kNt351 && (priv.Flags2 & devmode_flag2::CollateInPrinter) != 0;
    const bool collate = (priv.Flags & devmode_flag::Collate) != 0 && dm.Public.dmCopies >= 2 &&
                         (collatesInPrinter || priv.MemoryKB >= kCollateMemoryKB);
    WritePjlSwitch(pdev, collate, "@PJL SET COLLATE=ON", "@PJL SET COLLATE=OFF");

    const uint16_t copies = CopiesForPrinter(pdev);
    CommandText copiesLine;
    copiesLine.Add("@PJL SET COPIES=");
    copiesLine.AddNumber(copies);
    copiesLine.WriteLine(pdev);
    pdev->cCopiesSent = copies;

    const bool separable = dm.Public.dmDefaultSource == DMBIN_FORMSOURCE &&
                           SeparatesJobs(pdev->iPaperCode);
    if (!separable) priv.Flags &= ~devmode_flag::JobSeparation;
    if ((priv.Flags & devmode_flag::JobSeparation) != 0) {
        const bool twin = collate && collatesInPrinter;
        WritePjlSwitch(pdev, twin, "@PJL SET TWINDATA=ON", "@PJL SET TWINDATA=OFF");
        WritePjlLine(pdev, "@PJL SET PAPERSORT=ON");
    } else {
        WritePjlLine(pdev, "@PJL SET TWINDATA=OFF");
        WritePjlLine(pdev, "@PJL SET PAPERSORT=OFF");
    }
    WritePjlLine(pdev, "@PJL ENTER LANGUAGE=DEFAULT");

    char panel[kPanelTextBytes + 1];
    SelectPanelText(&dm, panel);
    ENG_TIME_FIELDS now{};
    ReadJobDate(&now);
    uint32_t year = now.usYear;
    uint32_t month = now.usMonth;
    if (year < kEarliestYear || (year == kEarliestYear && month < kEarliestMonth)) {
        year = kEarliestYear;
        month = kEarliestMonth;
    }
    CommandText user;
    user.Add(kUel);
    user.Add("@PJL JOB USER=\"");
    user.Add(panel);
    user.Add("\" TIME=\"");
    user.AddNumber(year, 4);
    user.AddNumber(month, 2);
    user.Add("\"");
    user.WriteLine(pdev);

    if ((priv.Flags & devmode_flag::OverlayInForce) != 0)
        WritePjlSwitch(pdev, (priv.OverlayFlags & overlay_flag::FormDataFirst) != 0,
                       "@PJL SET LPARM:VTRX MSW047=ON", "@PJL SET LPARM:VTRX MSW047=OFF");
    WritePjlSwitch(pdev, (priv.Flags & devmode_flag::CompatibleM) == 0 || pdev->iPaperCode == paper_code::UserSize,
                   "@PJL SET LPARM:VTRX MSW068=ON", "@PJL SET LPARM:VTRX MSW068=OFF");
    WritePjlSwitch(pdev, (priv.Flags & devmode_flag::FineScreen) != 0 && dm.Public.dmPrintQuality == kFineScreenDpi,
                   "@PJL SET LPARM:VTRX MSW014=ON", "@PJL SET LPARM:VTRX MSW014=OFF");
    WritePjlLine(pdev, "@PJL SET LPARM:VTRX MSW094=OFF");

    CommandText density;
    density.Add("@PJL SET DENSITY=");
    density.AddSigned(static_cast<int16_t>(priv.Density));
    density.WriteLine(pdev);

    WritePaperType(pdev, slot);
    WritePjlLine(pdev, "@PJL ENTER LANGUAGE=VTRX");
}

// FS, the byte count of the block in decimal, then the block: the count is taken from
// the text itself, so numbers of any width keep the block well-formed.
void WriteCountedBlock(PrinterPdev* pdev, const CommandText& block) {
    CommandText head;
    const char fs[] = {kFs, '\0'};
    head.Add(fs);
    head.AddNumber(block.length);
    WriteOutput(pdev, head.bytes, head.length);
    WriteOutput(pdev, block.bytes, block.length);
}

// The printer-agent block: the job's spool, group and memory settings and its paper.
void WriteAgentBlock(PrinterPdev* pdev, uint32_t paperNumber) {
    const DriverPrivate& priv = pdev->dm.Private;
    const uint8_t spool = (priv.Flags & devmode_flag::Reprint) != 0 ? 1 : 0;
    const uint8_t group =
        (priv.Flags & devmode_flag::AutoTraySwitch) != 0 && (priv.Flags2 & devmode_flag2::GroupPrinter) != 0 ? 1 : 0;
    const uint32_t memory = priv.MemoryKB;

    EnterCharacterMode(pdev);
    CommandText block;
    block.Add("zPAStart\r\nCOLLATE=0\r\n");
    block.Add(spool != 0 ? "PSPOOL=1\r\n" : "PSPOOL=0\r\n");
    block.Add(group != 0 ? "PDD=1\r\n" : "PDD=0\r\n");
    block.Add("Duplex=0\r\nPSize=");
    block.AddNumber(paperNumber);
    block.Add("\r\nPMemory=");
    block.AddNumber(memory);
    block.Add("\r\nPAEnd\r\n");
    WriteCountedBlock(pdev, block);

    pdev->AgentState.aj[0] = 0;
    pdev->AgentState.aj[1] = spool;
    pdev->AgentState.aj[2] = group;
    pdev->AgentState.aj[3] = 0;
    pdev->AgentState.aul[0] = memory;
    pdev->AgentState.aul[1] = paperNumber;
}

// The accounting block: the sheets (several pages per sheet) or pages of the job, at
// least five digits.
void WriteAccountingBlock(PrinterPdev* pdev) {
    const uint32_t count = PagesPerSheet(pdev) != 1 ? pdev->cPages[1] : pdev->cPages[0];
    CommandText block;
    block.Add("zPAStart\r\nPAGE=");
    block.AddNumber(count, kAccountingDigits);
    block.Add("\r\nPAEnd\r\n");
    WriteCountedBlock(pdev, block);
}

// The PJL end of both jobs of the header: first the USER job, then the NAME job.
void WritePjlTrailer(PrinterPdev* pdev) {
    CommandText lines;
    lines.Add(kUel);
    lines.Add("@PJL EOJ\r\n@PJL ENTER LANGUAGE=DEFAULT\r\n");
    lines.Add(kUel);
    lines.Add("@PJL EOJ NAME=\"");
    lines.Add(pdev->szJobId);
    lines.Add("\"\r\n@PJL ENTER LANGUAGE=DEFAULT");
    lines.WriteLine(pdev);
}

// TRUE when the model writes a PJL job around the VTRX data.
bool SpeaksPjl(const PrinterPdev* pdev) {
    return pdev->pModelData != nullptr && (ReadModelHeader(pdev->pModelData).Flags & model_flag::OutPJL) != 0;
}

}  // namespace

// The shown panel text, checked again here: the device mode came from outside.
void SelectPanelText(const DriverDevmode* dm, char* out) {
    std::memset(out, 0, kPanelTextBytes + 1);
    const DriverPrivate& priv = dm->Private;
    const char* text = nullptr;
    if ((priv.Flags2 & devmode_flag2::PanelShowsUserName) != 0)
        text = priv.PanelUserName;
    else if ((priv.Flags2 & devmode_flag2::PanelShowsText) != 0)
        text = priv.PanelText;
    if (text == nullptr) return;
    uint32_t length = 0;
    while (length < kPanelTextBytes && text[length] != '\0') ++length;
    for (uint32_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return;
    }
    if (!IsPanelTextShowable(text, length)) return;
    std::memcpy(out, text, length);
}

// The paper name by code, then its position in the spooler's form list.
uint32_t FindPaperSizeNumber(PrinterPdev* pdev) {
    const PaperRow* paper = FindPaper(pdev->iPaperCode);
    const WCHAR* name = paper != nullptr ? paper->AgentName : kOtherAgentName;
    CopyWideBounded(pdev->wszPaperName, name, static_cast<uint32_t>(std::size(pdev->wszPaperName)));
    if (pdev->iPaperCode == paper_code::UserSize) return kUserPaperSizeNumber;

    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(pdev->hPrinter, &count);
    if (forms == nullptr) return kUnknownPaperSizeNumber;
    uint32_t number = kUnknownPaperSizeNumber;
    for (DWORD i = 0; i < count; ++i) {
        if (SameName(name, forms[i].pName)) {
            number = i + 1;
            break;
        }
    }
    FreeSpoolerForms(forms);
    return number;
}

// The first page's header.
void WriteJobHeader(PrinterPdev* pdev) {
    EnterCharacterMode(pdev);
    // The NT 3.51 library writes neither the printer-agent nor the accounting block.
    if constexpr (flavour::kNt351) {
        pdev->fAccounting = 0;
    } else {
        pdev->fAccounting = PortIsFile(pdev) ? 0 : 1;
    }
    const char* slot = pdev->pModelData != nullptr ? SelectInputSlot(pdev->pModelData, &pdev->dm) : nullptr;
    if (SpeaksPjl(pdev)) WritePjlHeader(pdev, slot);

    WriteResetCommand(pdev, '1');
    WriteAmpersandCommand(pdev, 600);
    WriteDCommand(pdev);

    const uint32_t paperNumber = FindPaperSizeNumber(pdev);
    if (pdev->fAccounting != 0) WriteAgentBlock(pdev, paperNumber);
    pdev->flJob |= job_flag::FirstPageDone;
}

// ---- entry points ------------------------------------------------------------------------

// Opens the job state of a document.
BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR, DWORD) {
    PrinterPdev* pdev = ValidateSurfacePdev(pso);
    if (pdev == nullptr) return FALSE;
    pdev->flMode |= mode_bit::InDocument;
    StartDocCounters(pdev);
    if (UsesGlyphCache(pdev)) {
        // Entries left from an earlier document are given back, not only forgotten.
        FreeGlyphCache(pdev);
        pdev->wNextCell = 0;
        pdev->cbDownloadLeft = FreshDownloadBudget(pdev);
    }
    pdev->flMode &= ~mode_bit::DataOnPage;
    pdev->flJob &= ~job_flag::DataOnSheet;
    pdev->fPageDrawn = 0;
    pdev->wNextFontId = kFirstDownloadFontId;
    return TRUE;
}

// Starts a page: the job header at the first page, then the page's own steps.
BOOL DrvStartPage(SURFOBJ* pso) {
    PrinterPdev* pdev = ValidateSurfacePdev(pso);
    if (pdev == nullptr) return FALSE;
    if ((pdev->flMode & mode_bit::OutputFailed) != 0) return FALSE;
    const bool dataAtEntry = (pdev->flMode & mode_bit::DataOnPage) != 0;
    if ((pdev->flJob & job_flag::FirstPageDone) == 0) WriteJobHeader(pdev);
    if (!StartPageSteps(pdev, pso, dataAtEntry)) return FALSE;
    return (pdev->flMode & mode_bit::OutputFailed) == 0 ? TRUE : FALSE;
}

// Ends a page: the sheet leaves the printer when it is full.
BOOL DrvSendPage(SURFOBJ* pso) {
    PrinterPdev* pdev = ValidateSurfacePdev(pso);
    if (pdev == nullptr) return FALSE;
    SendPageSteps(pdev);
    return OutputSucceeded(pdev);
}

// Ends the job: the last sheet, the trailer, and every per-job state back to its start.
BOOL DrvEndDoc(SURFOBJ* pso, FLONG) {
    PrinterPdev* pdev = ValidateSurfacePdev(pso);
    if (pdev == nullptr) return FALSE;
    const bool dataAtEntry = (pdev->flMode & mode_bit::DataOnPage) != 0;
    // Without a first page there is no job header, so no trailer either: nothing is sent.
    if ((pdev->flJob & job_flag::FirstPageDone) != 0) {
        EnterCharacterMode(pdev);
        EndDocumentSheet(pdev, dataAtEntry);
        pdev->flMode &= ~mode_bit::DataOnPage;

        WriteSetupStart(pdev, 'P');
        WriteString(pdev, "C0.");
        DropClipPath(pdev);
        WriteAmpersandCommand(pdev, 0);
        WriteResetCommand(pdev, '1');
        if (pdev->fAccounting != 0) WriteAccountingBlock(pdev);
        if (SpeaksPjl(pdev)) WritePjlTrailer(pdev);
    }

    ResetPrinterState(pdev);
    pdev->flMode |= mode_bit::ClipPathsAllowed;
    ResetFontState(pdev);
    pdev->flMode &= ~(mode_bit::BrushImage | mode_bit::PatternFill | mode_bit::FillWork | mode_bit::TextRectFill);
    pdev->flJob = kNoFlag;
    pdev->Clip.rclClip = pdev->rclPage;
    pdev->rclSaved = pdev->rclPage;

    FlushOutput(pdev);
    const BOOL delivered = OutputSucceeded(pdev);

    // A page started and never sent must not keep the next document's first page from
    // being set up; the trailer is no page's data.
    pdev->flMode &= ~(mode_bit::PageSetUp | mode_bit::InDocument | mode_bit::ContinuesJob | mode_bit::PageStarted |
                      mode_bit::PageSent | mode_bit::DoubledCoordinates | mode_bit::DataOnPage);
    pdev->AgentState = AgentStateRecord{};
    pdev->fAccounting = 0;
    pdev->cCopiesSent = 0;
    pdev->cbDownloadLeft = 0;
    pdev->wNextFontId = 0;
    pdev->wNextCell = 0;
    pdev->fDownloadFull = 0;
    if (UsesGlyphCache(pdev)) {
        FreeGlyphCache(pdev);
        pdev->cbDownloadLeft = FreshDownloadBudget(pdev);
    }
    pdev->Cell.Index = 0;
    pdev->fSheetStarted = 0;
    pdev->fFrameDrawing = 0;
    // The next document sets up vector mode again.
    pdev->wVectorRes = 0;
    ResetOutputBuffer(pdev);
    return delivered;
}
