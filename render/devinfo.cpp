// Device capabilities and device information handed to the engine by DrvEnablePDEV.
#include "render/devinfo.h"

#include <algorithm>
#include <cstring>

#include "core/devmode.h"
#include "core/forms.h"
#include "core/printer_data.h"
#include "render/geometry.h"
#include "render/pdev.h"

namespace {

constexpr ULONG kGdiInfoVersion = flavour::kNt351 ? 0x310 : 0x400;
constexpr ULONG kTextCapsDevice = 0x1FFF;
// The NT 3.51 library states the same text capabilities in both modes.
constexpr ULONG kTextCapsNt351 = 0x1FFB;
constexpr FLONG kGraphicsCapsDevice = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL |
                                      GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_OPAQUERECT;
constexpr FLONG kGraphicsCapsBitmap = GCAPS_HALFTONE | GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER;
// Pins the combined masks at build time, so a changed GCAPS_ definition or an added flag stops the
// build instead of silently changing what the engine is told.
static_assert(kGraphicsCapsDevice == 0x11F && kGraphicsCapsBitmap == 0x430);
// The NT 3.51 library's device drawing dithers monochrome too.
constexpr FLONG kGraphicsCapsDeviceNt351 = kGraphicsCapsDevice | GCAPS_MONO_DITHER;
static_assert(kGraphicsCapsDeviceNt351 == 0x51F);

constexpr BYTE kShiftJisCharset = 0x80;
constexpr LONG kDefaultWeight = 400;

// The halftone data stored by the user interface: flags, pattern size, device pels,
// then the colour information.
constexpr uint32_t kHtPatternSizeOffset = 4;
constexpr uint32_t kDevPelsOffset = 8;
constexpr uint32_t kColorInfoOffset = 12;
// Ties the offsets to the stored block: the twelve leading bytes and one COLORINFO fill
// kDevHTInfoSize exactly, so the copies in BuildGdiInfo stay inside its buffer.
static_assert(kColorInfoOffset + sizeof(COLORINFO) == kDevHTInfoSize);

// Stands in when GetCurDevHTInfo delivers no stored data; in NT 3.51 BuildGdiInfo then replaces
// the three gammas.
constexpr COLORINFO kDefaultColorInfo = {
    {6700, 3300, 0},   {2100, 7100, 0},  {1400, 800, 0},    {1750, 3950, 65535}, {4050, 2050, 0},
    {4400, 5200, 0},   {3127, 3290, 10000}, 11000, 11000, 11000, 1648, 267, 103, 154, 86, 129,
};
// The NT 3.51 library's defaults differ in the gammas only.
constexpr LDECI4 kDefaultGammaNt351 = 10000;

// Dither cell size by halftone pattern size.
constexpr USHORT kDitherSizeTable[16] = {2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 16};

// Resolution thresholds of the engine's pattern-size scale.
struct ResolutionStep {
    // Inclusive lower bound: exactly 400 dpi already belongs to the 400 row.
    ULONG minDpi;
    ULONG index;
};
// Must stay in descending order, because GetResolutionIndex takes the first row whose minimum is
// met. The closing row with minimum 0 catches every lower resolution. 600 dpi gives 7 and 300 dpi
// gives 5.
constexpr ResolutionStep kResolutionSteps[] = {
    {2400, 15}, {1800, 13}, {1200, 11}, {900, 9}, {400, 7}, {180, 5}, {0, 3},
};

ULONG LoadU32(const BYTE* p) {
    ULONG v;
    // Copied bytewise because a position in a byte buffer need not be aligned for a ULONG.
    std::memcpy(&v, p, sizeof(v));
    return v;
}

uint32_t Dpi(const PrinterPdev* pdev) {
    // dmPrintQuality is signed and can hold negative quality codes; those and zero come back as 0,
    // which callers test before they divide by it.
    const SHORT q = pdev->dm.Public.dmPrintQuality;
    return q > 0 ? static_cast<uint32_t>(q) : 0;
}

bool AllBitmap(const PrinterPdev* pdev) { return (pdev->dm.Private.Flags & devmode_flag::AllBitmap) != 0; }

void SetFaceName(LOGFONTW* font, const WCHAR* name) {
    std::memset(font->lfFaceName, 0, sizeof(font->lfFaceName));
    // Stops after 31 characters, so the last of the 32 places keeps the zero from the memset and a
    // longer name is cut but still terminated.
    for (uint32_t i = 0; name[i] != 0 && i < 31; ++i) font->lfFaceName[i] = name[i];
}

// The record's colour translation starts with one-bit sources and the job's colour
// adjustment.
void SeedTranslation(PrinterPdev* pdev) {
    // Reads the record's device mode, so InitPdev must have run. DrvEnablePDEV allocates the
    // translation record before that; without one there is nothing to seed.
    TranslationRecord* xlate = pdev->pXlate;
    if (xlate == nullptr) return;
    xlate->jFlags = 0;
    xlate->cMaxColors = 2;
    xlate->ajFormats[0] = 1;
    xlate->ajFormats[1] = 255;
    xlate->ulXorMask = 0;
    xlate->ajColorCode[0] = 255;
    xlate->ca = pdev->dm.Private.ColorAdjust;
}

// The physical size in positive whole millimetres, as the NT 3.51 library states it: the
// printable size of a custom form (dots x 100 / dpi in hundredths of an inch), the legacy
// table with CompatibleM whatever the paper, else the form's size. Only that library calls it.
[[maybe_unused]] void SetSizeInMillimetres(const PrinterPdev* pdev, uint32_t dpi, GDIINFO* gdi) {
    if ((pdev->flMode & mode_bit::CustomForm) != 0) {
        // The product is formed in 64 bits before the division: 4800 dots at 600 dpi give 800
        // hundredths of an inch. The clamp below keeps a negative size from turning into a huge
        // unsigned one.
        const int64_t horz = dpi != 0 ? int64_t{pdev->sizlPrintable.cx} * 100 / dpi : 0;
        const int64_t vert = dpi != 0 ? int64_t{pdev->sizlPrintable.cy} * 100 / dpi : 0;
        gdi->ulHorzSize = HundredthsInchToMm(static_cast<uint32_t>(std::clamp<int64_t>(horz, 0, UINT32_MAX)));
        gdi->ulVertSize = HundredthsInchToMm(static_cast<uint32_t>(std::clamp<int64_t>(vert, 0, UINT32_MAX)));
        return;
    }
    // GetPaperExtent writes the sizes into gdi itself; when it reports failure the form's size
    // below is used instead.
    if ((pdev->dm.Private.Flags & devmode_flag::CompatibleM) != 0 && GetPaperExtent(pdev, gdi)) return;
    const RECTL& form = pdev->rclForm;
    // An inverted form rectangle counts as size 0 rather than wrapping round in the unsigned
    // conversion.
    gdi->ulHorzSize = HundredthsInchToMm(static_cast<uint32_t>(std::max<LONG>(form.right - form.left, 0)));
    gdi->ulVertSize = HundredthsInchToMm(static_cast<uint32_t>(std::max<LONG>(form.bottom - form.top, 0)));
}

}  // namespace

// The engine's halftone pattern-size index of a resolution.
ULONG GetResolutionIndex(ULONG xDpi, ULONG yDpi, ULONG flag) {
    // The coarser axis decides: 600 x 300 dpi is looked up as 300 and gives 5. A nonzero flag goes
    // one step finer in pattern, two indexes lower, so that 5 becomes 3 and 3 becomes 1.
    const ULONG m = xDpi < yDpi ? xDpi : yDpi;
    for (const ResolutionStep& step : kResolutionSteps) {
        if (m >= step.minDpi) {
            if (flag == 0) return step.index;
            return step.index == 3 ? 1 : step.index - 2;
        }
    }
    return 3;
}

// The device capabilities from the paper geometry, the device mode and the stored
// halftone data.
void BuildGdiInfo(PrinterPdev* pdev, GDIINFO* gdi) {
    // Fields not assigned below reach the engine as 0. The paper, form and device mode must
    // already be settled in the record, which InitPdev does before DrvEnablePDEV comes here.
    std::memset(gdi, 0, sizeof(*gdi));
    const uint32_t dpi = Dpi(pdev);
    const bool custom = (pdev->flMode & mode_bit::CustomForm) != 0;
    const RECTL& form = pdev->rclForm;
    const uint32_t code = pdev->iPaperCode;

    gdi->ulVersion = kGdiInfoVersion;
    gdi->ulTechnology = DT_RASPRINTER;
    if (custom) {
        // Dots to micrometres in one product, so that no resolution divides to zero.
        const int64_t horz = dpi != 0 ? int64_t{pdev->sizlPrintable.cx} * 25400 / dpi : 0;
        const int64_t vert = dpi != 0 ? int64_t{pdev->sizlPrintable.cy} * 25400 / dpi : 0;
        // A negative size tells the engine that the unit is micrometres, not millimetres. 4800
        // dots at 600 dpi are 203200 micrometres, stored as -203200.
        gdi->ulHorzSize = static_cast<ULONG>(-static_cast<LONG>(horz));
        gdi->ulVertSize = static_cast<ULONG>(-static_cast<LONG>(vert));
        gdi->ulHorzRes = static_cast<ULONG>(pdev->sizlPrintable.cx);
        gdi->ulVertRes = static_cast<ULONG>(pdev->sizlPrintable.cy);
        // The unprintable rest is split evenly between opposite edges: 4960 paper dots with 4800
        // printable leave an offset of 80.
        gdi->ptlPhysOffset = {(pdev->sizlPaperDots.cx - pdev->sizlPrintable.cx) / 2,
                              (pdev->sizlPaperDots.cy - pdev->sizlPrintable.cy) / 2};
        gdi->szlPhysSize = pdev->sizlPaperDots;
    } else {
        const bool legacy = (pdev->dm.Private.Flags & devmode_flag::CompatibleM) != 0;
        // The legacy table supplies only the physical size, and not for papers that keep their
        // form margins or for the user size. The dot counts below come from the form either way.
        if (legacy && !KeepsFormMargins(code) && code != paper_code::UserSize) {
            GetPaperExtent(pdev, gdi);
        } else {
            gdi->ulHorzSize = static_cast<ULONG>(-FloatObjToLong(form.right - form.left));
            gdi->ulVertSize = static_cast<ULONG>(-FloatObjToLong(form.bottom - form.top));
        }
        // The same conversion InitPdev uses for the printable size of a standard form, so the
        // engine's page and the record's page agree.
        gdi->ulHorzRes = static_cast<ULONG>(ToDeviceUnits(form.right - form.left, dpi));
        gdi->ulVertRes = static_cast<ULONG>(ToDeviceUnits(form.bottom - form.top, dpi));
        gdi->ptlPhysOffset = {ToDeviceUnits(form.left, dpi), ToDeviceUnits(form.top, dpi)};
        gdi->szlPhysSize = {ToDeviceUnits(pdev->szlPaper.cx, dpi), ToDeviceUnits(pdev->szlPaper.cy, dpi)};
    }
    gdi->cBitsPixel = 1;
    gdi->cPlanes = 1;
    gdi->ulNumColors = 2;
    gdi->flRaster = 0;
    gdi->ulLogPixelsX = dpi;
    gdi->ulLogPixelsY = dpi;
    if constexpr (flavour::kNt351) {
        gdi->flTextCaps = kTextCapsNt351;
    } else {
        // With no text capabilities the engine draws the text itself; DrvEnablePDEV also leaves
        // the device font count at 0 in this mode.
        gdi->flTextCaps = AllBitmap(pdev) ? 0 : kTextCapsDevice;
    }
    gdi->ulAspectX = dpi;
    gdi->ulAspectY = dpi;
    // The diagonal of a square pixel, with 1.414 for the root of two. Multiplying first keeps the
    // precision: 600 dpi gives 848.
    gdi->ulAspectXY = dpi * 1414 / 1000;
    gdi->xStyleStep = 1;
    gdi->yStyleStep = 1;
    // Sets the length of a style unit for dashed lines: 600 dpi gives 12, or 24 in the NT 3.51
    // library.
    gdi->denStyleStep = static_cast<LONG>(flavour::kNt351 ? dpi / 25 : dpi / 50);
    gdi->ulNumPalReg = 0;
    // Must follow the size assignments above, because it replaces their negative micrometres with
    // positive millimetres.
    if constexpr (flavour::kNt351) SetSizeInMillimetres(pdev, dpi, gdi);

    BYTE stored[kDevHTInfoSize] = {};
    if (GetCurDevHTInfo(pdev->hPrinter, stored)) {
        std::memcpy(&gdi->ciDevice, stored + kColorInfoOffset, sizeof(COLORINFO));
        gdi->ulDevicePelsDPI = LoadU32(stored + kDevPelsOffset);
        gdi->ulHTPatternSize = LoadU32(stored + kHtPatternSizeOffset);
    } else {
        gdi->ciDevice = kDefaultColorInfo;
        if constexpr (flavour::kNt351) {
            gdi->ciDevice.RedGamma = kDefaultGammaNt351;
            gdi->ciDevice.GreenGamma = kDefaultGammaNt351;
            gdi->ciDevice.BlueGamma = kDefaultGammaNt351;
        }
        gdi->ulDevicePelsDPI = 0;
        gdi->ulHTPatternSize = GetResolutionIndex(dpi, dpi, 0);
    }
    // Stored data can hold any number, so an index past the engine's last pattern size falls back
    // to the 8x8 one.
    if (gdi->ulHTPatternSize > HT_PATSIZE_MAX_INDEX) gdi->ulHTPatternSize = HT_PATSIZE_8x8_M;
    gdi->ulPrimaryOrder = PRIMARY_ORDER_CBA;
    gdi->ulHTOutputFormat = HT_FORMAT_1BPP;
    gdi->flHTFlags = HT_FLAG_HAS_BLACK_DYE;
}

// The GDIINFO into the engine's buffer, and the colour translation's first state.
ULONG FillGdiInfo(PrinterPdev* pdev, ULONG cjCaps, ULONG* pdevcaps) {
    GDIINFO gdi;
    BuildGdiInfo(pdev, &gdi);
    SeedTranslation(pdev);
    if (pdevcaps != nullptr) {
        // The engine may pass a buffer of another size; only the part both sides have is copied,
        // and anything beyond a GDIINFO stays untouched.
        const ULONG n = cjCaps < sizeof(GDIINFO) ? cjCaps : static_cast<ULONG>(sizeof(GDIINFO));
        std::memcpy(pdevcaps, &gdi, n);
    }
    // Handed on by DrvEnablePDEV to bFillMyDevInfo, so that the dither cell matches the pattern
    // size reported here.
    return gdi.ulHTPatternSize;
}

// The DEVINFO of the rendering mode, with a new palette.
BOOL bFillMyDevInfo(PrinterPdev* pdev, ULONG cjDevInfo, DEVINFO* pdi, ULONG htPatternSize) {
    // A repeated call gives back the earlier palette first. Clearing the handle keeps FreePdev
    // from deleting it again if the creation below fails.
    if (pdev->hpal != nullptr) EngDeletePalette(pdev->hpal);
    pdev->hpal = nullptr;

    DEVINFO info;
    std::memset(&info, 0, sizeof(info));
    const uint32_t dpi = Dpi(pdev);
    // Eleven points in dots, rounded by adding half of 72: 600 dpi gives 92. The minus sign asks
    // for character height rather than cell height.
    const LONG height = -static_cast<LONG>((dpi * 11 + 36) / 72);
    // The count must be set before this call; DrvEnablePDEV does so, and fills the font table only
    // afterwards.
    info.cFonts = pdev->cDevFonts;
    if (!AllBitmap(pdev)) {
        // The NT 3.51 library keeps the Shift-JIS character set on all three fonts.
        const BYTE ansiCharSet = flavour::kNt351 ? kShiftJisCharset : 0;
        info.flGraphicsCaps = flavour::kNt351 ? kGraphicsCapsDeviceNt351 : kGraphicsCapsDevice;
        info.lfDefaultFont.lfHeight = height;
        info.lfDefaultFont.lfWeight = kDefaultWeight;
        info.lfDefaultFont.lfCharSet = kShiftJisCharset;
        info.lfDefaultFont.lfPitchAndFamily = flavour::kNt351 ? 0x11 : 0x31;
        // Copied once the default font is complete, so height and weight carry over and only the
        // differences are set below.
        info.lfAnsiVarFont = info.lfDefaultFont;
        info.lfAnsiVarFont.lfCharSet = ansiCharSet;
        info.lfAnsiVarFont.lfPitchAndFamily = 0x22;
        SetFaceName(&info.lfAnsiVarFont, u"Helv");
        info.lfAnsiFixFont = info.lfDefaultFont;
        info.lfAnsiFixFont.lfCharSet = ansiCharSet;
        SetFaceName(&info.lfAnsiFixFont, u"Courier");
        info.iDitherFormat = BMF_24BPP;
        info.hpalDefault = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    } else {
        info.flGraphicsCaps = kGraphicsCapsBitmap;
        info.lfDefaultFont.lfHeight = height;
        info.lfDefaultFont.lfCharSet = kShiftJisCharset;
        info.lfDefaultFont.lfPitchAndFamily = 0x11;
        info.lfAnsiVarFont.lfHeight = height;
        info.lfAnsiVarFont.lfPitchAndFamily = 0x11;
        info.lfAnsiFixFont.lfHeight = height;
        info.lfAnsiFixFont.lfPitchAndFamily = 0x12;
        info.iDitherFormat = BMF_1BPP;
        // The index is bounded here as well, since it arrives as a parameter. Index 7, the
        // computed value for 600 dpi, gives a cell of 8 x 8.
        const USHORT dither = kDitherSizeTable[htPatternSize <= HT_PATSIZE_MAX_INDEX ? htPatternSize
                                                                                      : HT_PATSIZE_8x8_M];
        info.cxDither = dither;
        info.cyDither = dither;
        // Palette entry 0 is black and entry 1 is white.
        ULONG colors[2] = {0x000000, 0xFFFFFF};
        info.hpalDefault = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
    }
    if (info.hpalDefault == nullptr) return FALSE;
    // The record owns the palette from here on; FreePdev deletes it, also when a later step of
    // DrvEnablePDEV fails.
    pdev->hpal = info.hpalDefault;
    if (pdi != nullptr) {
        const ULONG n = cjDevInfo < sizeof(DEVINFO) ? cjDevInfo : static_cast<ULONG>(sizeof(DEVINFO));
        std::memcpy(pdi, &info, n);
    }
    return TRUE;
}
