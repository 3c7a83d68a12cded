// Paper selection and page geometry of a device record.
#include "render/geometry.h"

#include <cstring>
#include <initializer_list>

#include "core/devmode.h"
#include "core/flavour.h"
#include "core/forms.h"
#include "core/model_access.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "core/subst_table.h"
#include "render/pdev.h"

namespace {

// ---- tables --------------------------------------------------------------------------

// Printable area per group, hundredths of an inch: portrait, portrait CompatibleM,
// landscape, landscape CompatibleM.
struct PageAreaRow {
    PaperGroup group;
    RECTL area[4];
};
constexpr PageAreaRow kPageAreaTable[] = {
    {PaperGroup::A3, {{20, 20, 1149, 1633}, {20, 20, 1149, 1629}, {20, 20, 1633, 1149}, {20, 20, 1629, 1149}}},
    {PaperGroup::A4, {{20, 20, 806, 1149}, {32, 20, 811, 1149}, {20, 20, 1149, 806}, {20, 16, 1149, 795}}},
    {PaperGroup::A5, {{20, 20, 562, 806}, {32, 20, 566, 809}, {20, 20, 806, 562}, {20, 17, 809, 551}}},
    {PaperGroup::B4, {{20, 20, 992, 1413}, {32, 20, 980, 1409}, {20, 20, 1413, 992}, {20, 31, 1378, 979}}},
    {PaperGroup::B5, {{20, 20, 696, 992}, {32, 20, 700, 988}, {20, 20, 992, 696}, {20, 16, 988, 684}}},
    {PaperGroup::Letter, {{20, 20, 829, 1079}, {32, 20, 830, 1078}, {20, 20, 1079, 829}, {20, 19, 1078, 817}}},
    {PaperGroup::Postcard, {{20, 20, 373, 562}, {32, 20, 370, 569}, {20, 20, 562, 373}, {20, 23, 559, 361}}},
    {PaperGroup::ReturnPostcard, {{20, 20, 768, 562}, {20, 20, 768, 562}, {20, 20, 562, 768}, {20, 20, 562, 768}}},
    {PaperGroup::Envelope, {{20, 20, 394, 905}, {20, 20, 394, 905}, {20, 20, 905, 394}, {20, 20, 905, 394}}},
    {PaperGroup::LP, {{0, 70, 1100, 1430}, {0, 70, 1100, 1430}, {70, 0, 1430, 1100}, {70, 0, 1430, 1100}}},
};

// The area that pages-per-sheet cells divide, portrait, hundredths of an inch.
struct SheetAreaRow {
    uint32_t code;
    RECTL area;
};
constexpr SheetAreaRow kSheetAreaTable[] = {
    {paper_code::A3, {40, 40, 1129, 1613}},      {paper_code::A4, {40, 40, 786, 1129}},
    {paper_code::A5, {40, 40, 542, 786}},        {paper_code::B4, {40, 40, 971, 1393}},
    {paper_code::B5, {40, 40, 676, 971}},        {paper_code::Letter, {40, 40, 810, 1062}},
    {paper_code::Postcard, {40, 40, 353, 542}},  {paper_code::ReturnPostcard, {40, 40, 747, 542}},
    {paper_code::Envelope, {40, 40, 373, 885}},
};

// Legacy imageable area (CompatibleM), hundredths of an inch, before the orientation is
// applied: portrait, landscape.
struct CompatRow {
    PaperGroup group;
    RECTL margins[2];
    SIZEL extent[2];  // legacy physical size: portrait, landscape
};
constexpr CompatRow kCompatTable[] = {
    {PaperGroup::A3, {{20, 20, 1149, 1629}, {20, 20, 1149, 1629}}, {{1129, 1609}, {1609, 1129}}},
    {PaperGroup::A4, {{32, 20, 811, 1149}, {16, 20, 795, 1149}}, {{779, 1129}, {1129, 779}}},
    {PaperGroup::A5, {{32, 20, 566, 809}, {17, 20, 551, 809}}, {{534, 789}, {789, 534}}},
    {PaperGroup::B4, {{32, 20, 980, 1409}, {31, 20, 979, 1378}}, {{948, 1389}, {1358, 948}}},
    {PaperGroup::B5, {{32, 20, 700, 988}, {16, 20, 684, 988}}, {{668, 968}, {968, 668}}},
    {PaperGroup::Letter, {{32, 20, 830, 1078}, {19, 20, 817, 1078}}, {{798, 1058}, {1058, 798}}},
    {PaperGroup::Postcard, {{32, 20, 370, 569}, {23, 20, 361, 559}}, {{338, 549}, {539, 338}}},
};

// Margins in dots by resolution index (200, 240, 300, 400, 600 dpi).
constexpr int32_t kEdgeMargin[5] = {40, 48, 59, 79, 119};
constexpr int32_t kSheetMargin[5] = {79, 95, 119, 158, 237};

// The paper names as the NT 3.51 library holds them, Shift-JIS bytes compared with the
// model's own bytes; the user size has no name.
struct AnsiPaperName {
    const char* name;
    uint32_t code;
};
constexpr AnsiPaperName kAnsiPaperNames[] = {
    {"A3", paper_code::A3},
    {"A4", paper_code::A4},
    {"A5", paper_code::A5},
    {"B4 (JIS)", paper_code::B4},
    {"B5 (JIS)", paper_code::B5},
    {"\x82\xCD\x82\xAA\x82\xAB", paper_code::Postcard},
    {"\x89\x9D\x95\x9C\x82\xCD\x82\xAA\x82\xAB", paper_code::ReturnPostcard},
    {"\x95\x95\x93\x9B\x20\x97\x6D\x8C\x60\x20\x34\x20\x8D\x86", paper_code::Envelope},
    {"A3->A4", paper_code::A3ToA4},
    {"A3->B4", paper_code::A3ToB4},
    {"B4->A4", paper_code::B4ToA4},
    {"B4->B5", paper_code::B4ToB5},
    {"A4->B5", paper_code::A4ToB5},
    {"A4->A3", paper_code::A4ToA3},
    {"A4->B4", paper_code::A4ToB4},
    {"B4->A3", paper_code::B4ToA3},
    {"B5->A4", paper_code::B5ToA4},
    {"B5->B4", paper_code::B5ToB4},
    {"A4x2->A4", paper_code::A4TwiceToA4},
    {"B5x2->B5", paper_code::B5TwiceToB5},
    {"LP->B4", paper_code::LpToB4},
    {"LP->A4", paper_code::LpToA4},
    {"Letter", paper_code::Letter},
};

// The default A4 form: imageable area (plain and CompatibleM) and size, 1/100 inch.
constexpr RECTL kA4Imageable = {20, 20, 806, 1149};
constexpr RECTL kA4ImageableCompat = {32, 20, 811, 1149};
constexpr SIZEL kA4Size = {826, 1169};
// A form named in the output-paper table lookup when the job has none.
constexpr WCHAR kDefaultFormName[] = u"A4";

// User-size limits in whole millimetres: short side and long side.
constexpr int32_t kUserShortMin = 100;
constexpr int32_t kUserShortMax = 297;
constexpr int32_t kUserLongMin = 148;
constexpr int32_t kUserLongMax = 420;

constexpr uint32_t kMaxModelName = 128;
// The largest model paper measure, 1/100 inch: its size in micrometres still fits 32 bits.
constexpr int32_t kMaxPaperHundredths = INT32_MAX / 254;

// ---- helpers ----------------------------------------------------------------------------

uint32_t Dpi(const PrinterPdev* pdev) {
    const SHORT q = pdev->dm.Public.dmPrintQuality;
    return q > 0 ? static_cast<uint32_t>(q) : 0;
}

// Resolution index of the paper conversions: 200, 300, 400 and 600 dpi by name, the
// 240-dpi index for everything else.
uint32_t PaperResolutionIndex(uint32_t dpi) {
    switch (dpi) {
        case 200: return 0;
        case 300: return 2;
        case 400: return 3;
        case 600: return 4;
        default: return 1;
    }
}

// Resolution index of the page offset: 240 dpi by name, the 200-dpi index otherwise.
uint32_t OffsetResolutionIndex(uint32_t dpi) {
    switch (dpi) {
        case 240: return 1;
        case 300: return 2;
        case 400: return 3;
        case 600: return 4;
        default: return 0;
    }
}

PaperGroup GroupOf(uint32_t code) {
    const PaperRow* paper = FindPaper(code);
    return paper != nullptr ? paper->Group : PaperGroup::None;
}

bool IsCompatibleM(const PrinterPdev* pdev) {
    return (pdev->dm.Private.Flags & devmode_flag::CompatibleM) != 0;
}

RECTL RectToDots(const RECTL& r, uint32_t dpi) {
    return {ToDeviceUnits(r.left, dpi), ToDeviceUnits(r.top, dpi), ToDeviceUnits(r.right, dpi),
            ToDeviceUnits(r.bottom, dpi)};
}

bool IsEmptyRect(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top; }

// A model paper's numbers come from the description file: usable only when none is
// negative or too large for the sizes computed from them.
bool IsPaperInRange(const ModelPageEntry& page) {
    for (int32_t v : {page.Imageable[0], page.Imageable[1], page.Imageable[2], page.Imageable[3], page.Width,
                      page.Height}) {
        if (v < 0 || v > kMaxPaperHundredths) return false;
    }
    return true;
}

// The paper code of a model paper: by its own bytes in the NT 3.51 library, by its
// UTF-16 name otherwise.
uint32_t ModelPaperCode(const ModelData* model, const ModelPageEntry& page, const WCHAR* wideName) {
    if constexpr (flavour::kNt351) {
        char ansi[kMaxModelName + 1];
        std::strncpy(ansi, ModelText(model, page.NameOffset), kMaxModelName);
        ansi[kMaxModelName] = '\0';
        return PaperCodeOfModelName(ansi);
    }
    return PaperCodeOfName(wideName);
}

// The result of FindModelPaper when a model paper's name does not convert.
constexpr int32_t kPaperNameLost = -2;

// A model paper's name in UTF-16; false (last error 1113) when the name does not
// convert, so that no paper is taken for another by an empty name.
bool ModelPaperName(const ModelData* model, const ModelPageEntry& page, WCHAR* out) {
    char ansi[kMaxModelName + 1];
    std::strncpy(ansi, ModelText(model, page.NameOffset), kMaxModelName);
    ansi[kMaxModelName] = '\0';
    out[0] = 0;
    if (AnsiToWide(out, ansi) > 0) return true;
    SetCoreLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
}

// Index of the model paper that a form name stands for: the same name, or the JIS
// paper for the plain "B4" and "B5"; -1 when the model has none, kPaperNameLost when a
// name on the way does not convert.
int32_t FindModelPaper(const ModelData* model, const WCHAR* formName, ModelPageEntry* found) {
    if (formName == nullptr) return -1;
    const uint32_t count = ReadModelHeader(model).PageSizeCount;
    for (uint32_t i = 0; i < count; ++i) {
        ModelPageEntry page{};
        if (!GetModelPage(model, i, &page)) break;
        WCHAR name[kMaxModelName + 1];
        if (!ModelPaperName(model, page, name)) return kPaperNameLost;
        if (SameWideText(name, formName) || (SameWideText(formName, u"B4") && SameWideText(name, u"B4 (JIS)")) ||
            (SameWideText(formName, u"B5") && SameWideText(name, u"B5 (JIS)"))) {
            if (found != nullptr) *found = page;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The form's size in whole millimetres, exchanged for landscape.
SIZEL FormSizeMm(const PrinterPdev* pdev, const FORM_INFO_1W& form) {
    SIZEL mm = {form.Size.cx / 1000, form.Size.cy / 1000};
    if (IsLandscape(pdev)) mm = {mm.cy, mm.cx};
    return mm;
}

// A copy of a form name in the record's memory, bounded to the form-name field.
WCHAR* CopyFormName(const PrinterPdev* pdev, const WCHAR* name) {
    uint32_t n = 0;
    if (name != nullptr) {
        while (n < kFormNameChars - 1 && name[n] != 0) ++n;
    }
    auto* copy = static_cast<WCHAR*>(AllocRecordMem(pdev, (n + 1) * sizeof(WCHAR), true));
    if (copy == nullptr) return nullptr;
    if (n != 0) std::memcpy(copy, name, n * sizeof(WCHAR));
    return copy;
}

void ReplaceFormName(PrinterPdev* pdev, WCHAR* copy) {
    if (pdev->pwszFormName != nullptr) FreeRecordMem(pdev, pdev->pwszFormName);
    pdev->pwszFormName = copy;
}

// The automatic zoom that fits the page (or the sheet, for several pages) and the
// offset of the scaled page.
void ComputeAutoZoom(PrinterPdev* pdev) {
    DriverPrivate& priv = pdev->dm.Private;
    if ((priv.Flags & devmode_flag::ZoomGiven) != 0) return;
    const RECTL& area = priv.PagesPerSheet != 1 ? pdev->rclSheetArea : pdev->rclPageArea;
    const int64_t w = area.right - area.left;
    const int64_t h = area.bottom - area.top;
    // A printable page of no size cannot be scaled; the zoom stays as it was.
    if (pdev->sizlPrintable.cx <= 0 || pdev->sizlPrintable.cy <= 0) return;
    int64_t zoom = w * 100 / pdev->sizlPrintable.cx;
    const int64_t zoomY = h * 100 / pdev->sizlPrintable.cy;
    if (zoomY < zoom) zoom = zoomY;
    if (zoom == 100 && priv.PagesPerSheet != 1) zoom = 99;
    if (zoom < 1) zoom = 1;
    if (zoom > 0xFFFF) zoom = 0xFFFF;
    priv.Zoom = static_cast<uint16_t>(zoom);
    pdev->Cell.Zoom = priv.Zoom;
    const int32_t margin = kEdgeMargin[OffsetResolutionIndex(Dpi(pdev))];
    pdev->Cell.Offset.x = margin * pdev->Cell.Zoom / 100;
    pdev->Cell.Offset.y = pdev->Cell.Offset.x;
}

// Paper code 9 and its geometry: the fallback of every failed selection.
void UseA4Geometry(PrinterPdev* pdev) {
    pdev->iPaperCode = paper_code::A4;
    ComputePageGeometry(pdev);
}

}  // namespace

// ---- conversions ------------------------------------------------------------------------

// Hundredths of an inch to dots, rounded half up.
int32_t ToDeviceUnits(int32_t hundredths, uint32_t dpi) {
    // The NT 3.51 library computes in the processor's floating point.
    if constexpr (flavour::kNt351) {
        // Held within 32 bits: a conversion out of range would be undefined.
        const double dots = std::clamp(double(hundredths) * dpi / 100 + 0.5, double(INT32_MIN), double(INT32_MAX));
        return static_cast<int32_t>(dots);
    }
    return static_cast<int32_t>((int64_t{hundredths} * dpi + 50) / 100);
}

// Hundredths of an inch to micrometres.
int32_t FloatObjToLong(int32_t hundredths) { return hundredths * 254; }

// Whole millimetres to dots: mm x 240 / 25.4 in 1/240 inch, then scaled to the
// resolution, with the printer's 0.9 allowance at 400, 600 and unnamed resolutions.
int32_t MillimetresToDots(int32_t mm, uint32_t dpi) {
    if constexpr (flavour::kNt351) {
        const double units = double(mm) * 240 / 25.4;
        switch (dpi) {
            case 200: return static_cast<int32_t>(units * 5 / 6);
            case 300: return static_cast<int32_t>(units * 5 / 4);
            case 400: return static_cast<int32_t>((units + 0.9) * 5 / 3);
            case 600: return static_cast<int32_t>((units + 0.9) * 5 / 2);
            default: return static_cast<int32_t>(units + 0.9);
        }
    }
    const int64_t base = int64_t{mm} * 24000;  // mm x 240 / 25.4, over 2540
    switch (dpi) {
        case 200: return static_cast<int32_t>(base * 5 / (int64_t{2540} * 6));
        case 300: return static_cast<int32_t>(base * 5 / (int64_t{2540} * 4));
        case 400: return static_cast<int32_t>((base + 2286) * 5 / (int64_t{2540} * 3));
        case 600: return static_cast<int32_t>((base + 2286) * 5 / (int64_t{2540} * 2));
        default: return static_cast<int32_t>((base + 2286) / 2540);
    }
}

uint32_t PaperCodeOfModelName(const char* name) {
    if (name == nullptr) return 0;
    for (const AnsiPaperName& row : kAnsiPaperNames) {
        if (std::strcmp(row.name, name) == 0) return row.code;
    }
    return 0;
}

int32_t EdgeMarginDots(uint32_t dpi) { return kEdgeMargin[PaperResolutionIndex(dpi)]; }
int32_t SheetMarginDots(uint32_t dpi) { return kSheetMargin[PaperResolutionIndex(dpi)]; }

bool IsLandscape(const PrinterPdev* pdev) {
    return (pdev->dm.Public.dmFields & DM_ORIENTATION) != 0 && pdev->dm.Public.dmOrientation == DMORIENT_LANDSCAPE;
}

// ---- the form ---------------------------------------------------------------------------

// The job's spooler form, or A4.
BOOL SetupFormInfo(PrinterPdev* pdev) {
    if (!MatchDevmodeForm(pdev->hPrinter, &pdev->dm, pdev->pModelData)) {
        SetDefaultFormArea(pdev);
        return TRUE;
    }
    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(pdev->hPrinter, &count);
    const SHORT id = pdev->dm.Public.dmPaperSize;
    if (forms == nullptr || id < 1 || static_cast<DWORD>(id) > count) {
        SetDefaultFormArea(pdev);
    } else {
        if (!ComputeFormArea(pdev, &forms[id - 1])) {
            FreeSpoolerForms(forms);
            return FALSE;
        }
    }
    FreeSpoolerForms(forms);
    return TRUE;
}

// Imageable area, paper size and code of one spooler form; a form the model does not
// list becomes a custom form measured from the form's own size. FALSE when a model
// paper's name does not convert.
BOOL ComputeFormArea(PrinterPdev* pdev, const FORM_INFO_1W* form) {
    const ModelData* model = pdev->pModelData;
    const uint32_t count = ReadModelHeader(model).PageSizeCount;
    ModelPageEntry chosen{};
    bool found = false;
    WCHAR chosenName[kMaxModelName + 1] = {};
    for (uint32_t i = 0; i < count && !found; ++i) {
        ModelPageEntry page{};
        if (!GetModelPage(model, i, &page)) break;
        if (!ModelPaperName(model, page, chosenName)) return FALSE;
        if (SameWideText(chosenName, form->pName)) {
            chosen = page;
            found = true;
        }
    }
    const bool plainB = SameWideText(form->pName, u"B4") || SameWideText(form->pName, u"B5");
    for (uint32_t i = 0; i < count && !found && plainB; ++i) {
        ModelPageEntry page{};
        if (!GetModelPage(model, i, &page)) break;
        if (form->Size.cx == int32_t{HundredthsInchToMm(static_cast<uint32_t>(page.Width))} * 1000 &&
            form->Size.cy == int32_t{HundredthsInchToMm(static_cast<uint32_t>(page.Height))} * 1000) {
            if (!ModelPaperName(model, page, chosenName)) return FALSE;
            chosen = page;
            found = true;
        }
    }

    WCHAR* copy = CopyFormName(pdev, form->pName);
    if (copy == nullptr) {
        SetDefaultFormArea(pdev);
        return TRUE;
    }
    ReplaceFormName(pdev, copy);

    if (found) {
        const RECTL imageable = {chosen.Imageable[0], chosen.Imageable[1], chosen.Imageable[2], chosen.Imageable[3]};
        // A model paper without an imageable area would give a page of no size, and one
        // with numbers out of range sizes that overflow.
        if (IsEmptyRect(imageable) || chosen.Width <= 0 || chosen.Height <= 0 || !IsPaperInRange(chosen)) {
            SetDefaultFormArea(pdev);
            return TRUE;
        }
        pdev->rclForm = imageable;
        pdev->szlPaper = {chosen.Width, chosen.Height};
        const uint32_t code = ModelPaperCode(model, chosen, chosenName);
        if (code != 0) pdev->iPaperCode = code;
        if (IsCompatibleM(pdev) && !KeepsFormMargins(pdev->iPaperCode)) GetPaperMargins(pdev);
        ApplyFormOrientation(pdev);
        return TRUE;
    }

    pdev->flMode |= mode_bit::CustomForm;
    pdev->sizlCustomMm = FormSizeMm(pdev, *form);
    const uint32_t dpi = Dpi(pdev);
    pdev->sizlPaperDots = {MillimetresToDots(pdev->sizlCustomMm.cx, dpi),
                           MillimetresToDots(pdev->sizlCustomMm.cy, dpi)};
    pdev->ptlPrintOrg = {0, 0};
    const int32_t margin = EdgeMarginDots(dpi);
    pdev->sizlPrintable = {pdev->sizlPaperDots.cx - 2 * margin, pdev->sizlPaperDots.cy - 2 * margin};
    return TRUE;
}

// The A4 paper of a job whose form is unknown.
void SetDefaultFormArea(PrinterPdev* pdev) {
    pdev->iPaperCode = paper_code::A4;
    pdev->rclForm = IsCompatibleM(pdev) ? kA4ImageableCompat : kA4Imageable;
    pdev->szlPaper = kA4Size;
    if (IsCompatibleM(pdev)) GetPaperMargins(pdev);
    ApplyFormOrientation(pdev);
}

// Landscape turns the paper and its imageable rectangle.
void ApplyFormOrientation(PrinterPdev* pdev) {
    if (!IsLandscape(pdev)) return;
    pdev->szlPaper = {pdev->szlPaper.cy, pdev->szlPaper.cx};
    const RECTL r = pdev->rclForm;
    pdev->rclForm = {r.top, r.left, r.bottom, r.right};
}

// The legacy imageable area of the paper code.
void GetPaperMargins(PrinterPdev* pdev) {
    const PaperGroup group = GroupOf(pdev->iPaperCode);
    for (const CompatRow& row : kCompatTable) {
        if (row.group == group) {
            pdev->rclForm = row.margins[IsLandscape(pdev) ? 1 : 0];
            return;
        }
    }
}

// The legacy physical size of the paper code, whole millimetres.
BOOL GetPaperExtent(const PrinterPdev* pdev, GDIINFO* gdi) {
    gdi->ulHorzSize = 0;
    gdi->ulVertSize = 0;
    const PaperGroup group = GroupOf(pdev->iPaperCode);
    for (const CompatRow& row : kCompatTable) {
        if (row.group == group) {
            const SIZEL& size = row.extent[IsLandscape(pdev) ? 1 : 0];
            gdi->ulHorzSize = HundredthsInchToMm(static_cast<uint32_t>(size.cx));
            gdi->ulVertSize = HundredthsInchToMm(static_cast<uint32_t>(size.cy));
            return TRUE;
        }
    }
    return FALSE;
}

// ---- the paper printed on ------------------------------------------------------------------

// The size of a printer-data table, reported by a size query that fails as it must.
BOOL QueryOutPaperTableSize(HANDLE hPrinter, DWORD* size) {
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD result = CoreGetPrinterData(hPrinter, u"OutPaperTable", &type, nullptr, 0, &needed);
    if (size != nullptr) *size = needed;
    return result != ERROR_SUCCESS && needed != 0 ? TRUE : FALSE;
}

// The whole "OutPaperTable" value.
BOOL GetOutPaperTable(HANDLE hPrinter, BYTE* buffer, DWORD size) {
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD result = CoreGetPrinterData(hPrinter, u"OutPaperTable", &type, buffer, size, &needed);
    return result == ERROR_SUCCESS && needed == size ? TRUE : FALSE;
}

namespace {

// The geometry of the model paper FindModelPaper found; FALSE when its name does not
// convert.
BOOL ModelPaperGeometry(PrinterPdev* pdev, const ModelPageEntry& page) {
    WCHAR name[kMaxModelName + 1];
    if (!ModelPaperName(pdev->pModelData, page, name)) return FALSE;
    pdev->iPaperCode = ModelPaperCode(pdev->pModelData, page, name);
    ComputePageGeometry(pdev);
    return TRUE;
}

// Geometry of a paper found by name among the model's papers, or of the spooler form
// of that name as a user size, or A4; FALSE when a model paper's name does not convert.
BOOL SelectTargetPaper(PrinterPdev* pdev, const WCHAR* target, const FORM_INFO_1W* forms, DWORD count) {
    ModelPageEntry page{};
    const int32_t index = FindModelPaper(pdev->pModelData, target, &page);
    if (index == kPaperNameLost) return FALSE;
    if (index >= 0) return ModelPaperGeometry(pdev, page);
    for (DWORD i = 0; forms != nullptr && i < count; ++i) {
        if (SameWideText(forms[i].pName, target)) {
            pdev->sizlUserMm = FormSizeMm(pdev, forms[i]);
            ComputeUserSizeGeometry(pdev);
            return TRUE;
        }
    }
    UseA4Geometry(pdev);
    return TRUE;
}

// The geometry of the paper the form itself names.
void GeometryWithoutConversion(PrinterPdev* pdev) {
    if ((pdev->flMode & mode_bit::CustomForm) != 0) {
        pdev->sizlUserMm = pdev->sizlCustomMm;
        ComputeUserSizeGeometry(pdev);
    } else {
        ComputePageGeometry(pdev);
    }
}

// Output paper chosen in the device mode: a 1-based spooler form index. FALSE when a
// model paper's name does not convert.
BOOL SelectDevmodeOutputPaper(PrinterPdev* pdev) {
    const uint32_t index = pdev->dm.Private.OutputPaper;
    if (index == 0) {
        GeometryWithoutConversion(pdev);
        return TRUE;
    }
    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(pdev->hPrinter, &count);
    if (forms == nullptr || count == 0) {
        FreeSpoolerForms(forms);
        UseA4Geometry(pdev);
        return TRUE;
    }
    // An index beyond the list names no paper: the job prints as it is.
    if (index > count) {
        FreeSpoolerForms(forms);
        GeometryWithoutConversion(pdev);
        return TRUE;
    }
    const FORM_INFO_1W& form = forms[index - 1];
    ModelPageEntry page{};
    const int32_t found = FindModelPaper(pdev->pModelData, form.pName, &page);
    BOOL result = found != kPaperNameLost ? TRUE : FALSE;
    if (found >= 0) {
        result = ModelPaperGeometry(pdev, page);
    } else if (found != kPaperNameLost) {
        pdev->sizlUserMm = FormSizeMm(pdev, form);
        ComputeUserSizeGeometry(pdev);
    }
    FreeSpoolerForms(forms);
    return result;
}

// Output paper from the printer's own table: the form's name mapped to a paper name.
// FALSE when a model paper's name does not convert.
BOOL SelectTableOutputPaper(PrinterPdev* pdev) {
    const WCHAR* formName = pdev->pwszFormName != nullptr ? pdev->pwszFormName : kDefaultFormName;
    DWORD size = 0;
    BYTE* table = nullptr;
    if (QueryOutPaperTableSize(pdev->hPrinter, &size) && size != 0) {
        // Four zero bytes after the table end a last string that lacks its NUL.
        if (size > 0xFFFFFFFFu - 4) {
            UseA4Geometry(pdev);
            return TRUE;
        }
        table = static_cast<BYTE*>(AllocRecordMem(pdev, size + 4, true));
        if (table == nullptr || !GetOutPaperTable(pdev->hPrinter, table, size)) {
            if (table != nullptr) FreeRecordMem(pdev, table);
            UseA4Geometry(pdev);
            return TRUE;
        }
    }
    WCHAR target[kFormNameChars];
    uint32_t n = 0;
    SubstString value{};
    if (table != nullptr && FindSubstValue(table, size, formName, &value)) {
        CopySubstString(table, value, target, kFormNameChars);
    } else {
        for (; n < kFormNameChars - 1 && formName[n] != 0; ++n) target[n] = formName[n];
        target[n] = 0;
    }
    if (table != nullptr) FreeRecordMem(pdev, table);

    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(pdev->hPrinter, &count);
    const BOOL selected = SelectTargetPaper(pdev, target, forms, count);
    FreeSpoolerForms(forms);
    return selected;
}

}  // namespace

// Output-paper conversion, then the geometry of the paper printed on.
BOOL SelectPaper(PrinterPdev* pdev) {
    // The NT 3.51 library converts no output paper.
    if constexpr (flavour::kNt351) {
        GeometryWithoutConversion(pdev);
        return TRUE;
    }
    const uint32_t flags = pdev->dm.Private.Flags;
    if ((flags & devmode_flag::OutPaperConvert) != 0) return SelectDevmodeOutputPaper(pdev);
    if ((flags & devmode_flag::StdOutPaperTable) == 0) return SelectTableOutputPaper(pdev);
    GeometryWithoutConversion(pdev);
    return TRUE;
}

// ---- areas, zoom and cells -----------------------------------------------------------------

// The printable area and the sheet area of the paper code, in dots, then the zoom.
void ComputePageGeometry(PrinterPdev* pdev) {
    const uint32_t dpi = Dpi(pdev);
    const bool landscape = IsLandscape(pdev);
    const PaperGroup group = GroupOf(pdev->iPaperCode);
    bool havePage = false;
    for (const PageAreaRow& row : kPageAreaTable) {
        if (row.group != group) continue;
        pdev->rclPageArea = RectToDots(row.area[(landscape ? 2 : 0) + (IsCompatibleM(pdev) ? 1 : 0)], dpi);
        havePage = true;
        break;
    }
    // A paper without a code of its own prints on its imageable rectangle, or A4.
    if (!havePage) {
        const RECTL& form = IsEmptyRect(pdev->rclForm) ? kA4Imageable : pdev->rclForm;
        pdev->rclPageArea = RectToDots(form, dpi);
    }
    // The NT 3.51 library prints one unscaled page per sheet: no sheet area, no zoom.
    if constexpr (flavour::kNt351) return;

    const PaperRow* paper = FindPaper(pdev->iPaperCode);
    const uint32_t sheetCode = paper != nullptr ? paper->SheetCode : pdev->iPaperCode;
    bool haveSheet = false;
    for (const SheetAreaRow& row : kSheetAreaTable) {
        if (row.code != sheetCode) continue;
        RECTL area = row.area;
        if (landscape) area = {area.top, area.left, area.bottom, area.right};
        pdev->rclSheetArea = RectToDots(area, dpi);
        haveSheet = true;
        break;
    }
    if (!haveSheet) pdev->rclSheetArea = pdev->rclPageArea;
    ComputeAutoZoom(pdev);
}

// Page and sheet areas of a user-defined paper.
void ComputeUserSizeGeometry(PrinterPdev* pdev) {
    const int32_t w = pdev->sizlUserMm.cx;
    const int32_t l = pdev->sizlUserMm.cy;
    if ((pdev->dm.Public.dmFields & DM_ORIENTATION) != 0) {
        const bool landscape = pdev->dm.Public.dmOrientation == DMORIENT_LANDSCAPE;
        const int32_t shortSide = landscape ? l : w;
        const int32_t longSide = landscape ? w : l;
        if (shortSide < kUserShortMin || shortSide > kUserShortMax || longSide < kUserLongMin ||
            longSide > kUserLongMax) {
            UseA4Geometry(pdev);
            return;
        }
    }
    const uint32_t dpi = Dpi(pdev);
    const int32_t wDots = MillimetresToDots(w, dpi);
    const int32_t lDots = MillimetresToDots(l, dpi);
    const int32_t m = EdgeMarginDots(dpi);
    const int32_t s = SheetMarginDots(dpi);
    // A paper no wider than its two sheet margins has no area to print on.
    const int32_t least = flavour::kNt351 ? m : s;
    if (wDots <= 2 * least || lDots <= 2 * least) {
        UseA4Geometry(pdev);
        return;
    }
    pdev->iPaperCode = paper_code::UserSize;
    pdev->rclPageArea = {m, m, wDots - m, lDots - m};
    if constexpr (flavour::kNt351) return;
    pdev->rclSheetArea = {s, s, wDots - s, lDots - s};
    ComputeAutoZoom(pdev);
}

namespace {

struct NupLayout {
    uint16_t pages;
    int8_t orientation;  // 0 any, 1 portrait, 2 landscape
    uint8_t columns;
    uint8_t rows;
    bool widthFromHeight;  // the turned frame: cells divide the sheet's height across
    uint8_t widthDivisor;
    uint8_t heightDivisor;
};
// Columns x rows and cell size per pages-per-sheet count; for 2, 6 and 8 pages the
// cells lie in the turned frame in which each page is rotated.
constexpr NupLayout kNupLayouts[] = {
    {2, 1, 2, 1, true, 2, 1},  {2, 2, 1, 2, true, 1, 2},  {4, 0, 2, 2, false, 2, 2},
    {6, 1, 3, 2, true, 3, 2},  {6, 2, 2, 3, true, 2, 3},  {8, 1, 4, 2, true, 4, 2},
    {8, 2, 2, 4, true, 2, 4},  {9, 0, 3, 3, false, 3, 3}, {16, 0, 4, 4, false, 4, 4},
};

}  // namespace

// The cells of the sheet, numbered in the placement order of Flags2.
void ComputeNupCells(PrinterPdev* pdev) {
    DriverPrivate& priv = pdev->dm.Private;
    const bool landscape = IsLandscape(pdev);
    const NupLayout* layout = nullptr;
    for (const NupLayout& l : kNupLayouts) {
        if (l.pages == priv.PagesPerSheet && (l.orientation == 0 || l.orientation == (landscape ? 2 : 1))) {
            layout = &l;
            break;
        }
    }
    if (layout == nullptr) return;
    const RECTL& a = pdev->rclSheetArea;
    const int32_t aw = a.right - a.left;
    const int32_t ah = a.bottom - a.top;
    const int32_t cw = (layout->widthFromHeight ? ah : aw) / layout->widthDivisor;
    const int32_t ch = (layout->widthFromHeight ? aw : ah) / layout->heightDivisor;

    if (pdev->sizlPrintable.cx > 0 && pdev->sizlPrintable.cy > 0) {
        int64_t zoom = int64_t{cw} * 100 / pdev->sizlPrintable.cx;
        const int64_t zoomY = int64_t{ch} * 100 / pdev->sizlPrintable.cy;
        if (zoomY < zoom) zoom = zoomY;
        if (zoom == 100) zoom = 99;
        if (zoom < 1) zoom = 1;
        if (zoom > 0xFFFF) zoom = 0xFFFF;
        priv.Zoom = static_cast<uint16_t>(zoom);
        pdev->Cell.Zoom = priv.Zoom;
    }
    const int32_t margin = kEdgeMargin[OffsetResolutionIndex(Dpi(pdev))];
    pdev->Cell.Offset.x = margin * pdev->Cell.Zoom / 100;
    pdev->Cell.Offset.y = pdev->Cell.Offset.x;

    const int32_t x0 = a.left - pdev->rclPageArea.left;
    const int32_t y0 = a.top - pdev->rclPageArea.top;
    const uint32_t order = priv.Flags2 & devmode_flag2::PlacementMask;
    const int32_t cols = layout->columns;
    const int32_t rows = layout->rows;
    for (int32_t k = 0; k < cols * rows; ++k) {
        int32_t col = 0;
        int32_t row = 0;
        if ((order & devmode_flag2::PlacementRowsLeftToRight) != 0) {
            row = k / cols;
            col = k % cols;
        } else if ((order & devmode_flag2::PlacementRowsRightToLeft) != 0) {
            row = k / cols;
            col = cols - 1 - k % cols;
            if (priv.PagesPerSheet == 2 && landscape) row = rows - 1 - row;
        } else if ((order & devmode_flag2::PlacementColumnsLeftFirst) != 0) {
            col = k / rows;
            row = k % rows;
        } else if ((order & devmode_flag2::PlacementColumnsRightFirst) != 0) {
            col = cols - 1 - k / rows;
            row = k % rows;
        } else {
            return;
        }
        const int32_t left = x0 + col * cw;
        const int32_t top = y0 + row * ch;
        pdev->arclCell[k] = {left, top, left + cw, top + ch};
    }
}

// ---- the paper source and the code page ---------------------------------------------------

// The model's slot name for the device mode's paper source.
const char* SelectInputSlot(const ModelData* model, const DriverDevmode* dm) {
    const ModelHeader header = ReadModelHeader(model);
    const SHORT source = dm->Public.dmDefaultSource;
    if ((dm->Public.dmFields & DM_DEFAULTSOURCE) != 0 && source != DMBIN_FORMSOURCE && header.InputSlotCount >= 2 &&
        source >= DMBIN_USER && static_cast<uint32_t>(source - DMBIN_USER) < header.InputSlotCount) {
        ModelSlotEntry slot{};
        if (GetModelSlot(model, static_cast<uint32_t>(source - DMBIN_USER), &slot)) {
            return ModelText(model, slot.NameOffset);
        }
    }
    return ModelText(model, header.DefaultInputSlotOffset);
}

// The engine's ANSI code page.
USHORT GetAnsiCodePage() { return AnsiCodePage(); }
