// The driver's device-mode record: the flavour's public DEVMODEW part followed by the
// 452-byte private part. The record is a stored format (the spooler keeps it, the two
// libraries hand it to each other), so every offset below is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/flavour.h"
#include "core/model_data.h"
#include "platform/base/wintypes.h"

// ---- the public part ---------------------------------------------------------------

// The first 188 bytes of DEVMODEW (up to dmDisplayFrequency): the NT 3.51 public part.
struct PublicDevmode351 {
    WCHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
};
static_assert(sizeof(PublicDevmode351) == 188);
static_assert(offsetof(PublicDevmode351, dmSpecVersion) == offsetof(DEVMODEW, dmSpecVersion));
static_assert(offsetof(PublicDevmode351, dmSize) == offsetof(DEVMODEW, dmSize));
static_assert(offsetof(PublicDevmode351, dmDriverExtra) == offsetof(DEVMODEW, dmDriverExtra));
static_assert(offsetof(PublicDevmode351, dmFields) == offsetof(DEVMODEW, dmFields));
static_assert(offsetof(PublicDevmode351, dmCollate) == offsetof(DEVMODEW, dmCollate));
static_assert(offsetof(PublicDevmode351, dmFormName) == offsetof(DEVMODEW, dmFormName));
static_assert(offsetof(PublicDevmode351, dmLogPixels) == offsetof(DEVMODEW, dmLogPixels));
static_assert(offsetof(PublicDevmode351, dmDisplayFrequency) == offsetof(DEVMODEW, dmDisplayFrequency));

// The public part this flavour builds: 220 bytes, or 188 in the NT 3.51 flavours.
using PublicDevmode = std::conditional_t<flavour::kNt351, PublicDevmode351, DEVMODEW>;
static_assert(sizeof(PublicDevmode) == flavour::kPublicDevmodeSize);

// Public sizes and versions of the two generations.
inline constexpr WORD kPublicSizeNt4 = 220;
inline constexpr WORD kPublicSizeNt351 = 188;
inline constexpr WORD kPrivateSize = 452;
inline constexpr WORD kSpecVersionNt4 = 0x401;
inline constexpr WORD kSpecVersionNt351 = 0x320;
inline constexpr WORD kDriverVersionNt4 = 0x400;
inline constexpr WORD kDriverVersionNt351 = 0x350;

// ---- the private part --------------------------------------------------------------

// One input tray or option unit. Flags bit 0: the model has the unit; bit 3: installed.
struct UnitOption {
    uint16_t Flags;
    uint16_t Value;
};
static_assert(sizeof(UnitOption) == 4);

namespace unit_flag {
inline constexpr uint16_t Exists = 1u << 0;
inline constexpr uint16_t Installed = 1u << 3;
// The bits a unit's flag word may carry (0 to 3).
inline constexpr uint16_t Defined = 0x000F;
}  // namespace unit_flag

// Indexes into DriverPrivate::Units. The NT 3.51 builds store Manual before MP.
inline constexpr uint32_t kUnitHopper1 = 0;
inline constexpr uint32_t kUnitHopper2 = 1;
inline constexpr uint32_t kUnitHopper3 = 2;
inline constexpr uint32_t kUnitHopper4 = 3;
inline constexpr uint32_t kUnitMP = flavour::kNt351 ? 5 : 4;
inline constexpr uint32_t kUnitManual = flavour::kNt351 ? 4 : 5;
inline constexpr uint32_t kUnitMSF = 6;
inline constexpr uint32_t kUnitDuplex = 7;
inline constexpr uint32_t kUnitSorter = 8;
inline constexpr uint32_t kUnitCount = 9;

// "QEDM", first character in the most significant byte (stored bytes 4D 44 45 51).
inline constexpr uint32_t kDriverSignature =
    (uint32_t{'Q'} << 24) | (uint32_t{'E'} << 16) | (uint32_t{'D'} << 8) | uint32_t{'M'};

// The private part, at devmode + dmSize. Little-endian, 452 bytes.
struct DriverPrivate {
    uint16_t OverlayFlags;
    char OverlayDir[128];
    char OverlayName[14];
    uint16_t OverlayWord1;
    uint8_t OverlayWord2;
    uint8_t Pad147;
    uint32_t OverlayStatus;
    char OverlayType[20];
    uint32_t Signature;
    uint32_t Flags;
    uint32_t Flags2;
    uint32_t Reserved[2];
    COLORADJUSTMENT ColorAdjust;
    UnitOption Units[kUnitCount];
    uint32_t FontCard;
    uint32_t MemoryKB;
    uint16_t Reserved2;
    uint16_t Density;
    uint16_t SorterBins[3];
    uint16_t OutputPaper;
    uint16_t PagesPerSheet;
    uint16_t Zoom;
    int32_t Offsets[4];  // 0.1 mm: front top, front left, back top, back left
    char PanelUserName[17];
    char PanelText[17];
    WCHAR ComputerName[17];
    uint16_t SnapPaperSize;
    WCHAR SnapFormName[32];
    uint16_t SnapOrientation;
    uint16_t SnapDefaultSource;
    uint16_t SnapDuplex;
    uint16_t SnapOverlayFlags;
    uint16_t Pad434;
    uint32_t SnapFlags[2];
    uint16_t SnapLayout[3];  // OutputPaper, PagesPerSheet, Zoom
    uint16_t Pad450;
};
static_assert(sizeof(DriverPrivate) == 452);
static_assert(offsetof(DriverPrivate, OverlayFlags) == 0);
static_assert(offsetof(DriverPrivate, OverlayDir) == 2);
static_assert(offsetof(DriverPrivate, OverlayName) == 130);
static_assert(offsetof(DriverPrivate, OverlayWord1) == 144);
static_assert(offsetof(DriverPrivate, OverlayWord2) == 146);
static_assert(offsetof(DriverPrivate, OverlayStatus) == 148);
static_assert(offsetof(DriverPrivate, OverlayType) == 152);
static_assert(offsetof(DriverPrivate, Signature) == 172);
static_assert(offsetof(DriverPrivate, Flags) == 176);
static_assert(offsetof(DriverPrivate, Flags2) == 180);
static_assert(offsetof(DriverPrivate, Reserved) == 184);
static_assert(offsetof(DriverPrivate, ColorAdjust) == 192);
static_assert(offsetof(DriverPrivate, Units) == 216);
static_assert(offsetof(DriverPrivate, FontCard) == 252);
static_assert(offsetof(DriverPrivate, MemoryKB) == 256);
static_assert(offsetof(DriverPrivate, Reserved2) == 260);
static_assert(offsetof(DriverPrivate, Density) == 262);
static_assert(offsetof(DriverPrivate, SorterBins) == 264);
static_assert(offsetof(DriverPrivate, OutputPaper) == 270);
static_assert(offsetof(DriverPrivate, PagesPerSheet) == 272);
static_assert(offsetof(DriverPrivate, Zoom) == 274);
static_assert(offsetof(DriverPrivate, Offsets) == 276);
static_assert(offsetof(DriverPrivate, PanelUserName) == 292);
static_assert(offsetof(DriverPrivate, PanelText) == 309);
static_assert(offsetof(DriverPrivate, ComputerName) == 326);
static_assert(offsetof(DriverPrivate, SnapPaperSize) == 360);
static_assert(offsetof(DriverPrivate, SnapFormName) == 362);
static_assert(offsetof(DriverPrivate, SnapOrientation) == 426);
static_assert(offsetof(DriverPrivate, SnapDefaultSource) == 428);
static_assert(offsetof(DriverPrivate, SnapDuplex) == 430);
static_assert(offsetof(DriverPrivate, SnapOverlayFlags) == 432);
static_assert(offsetof(DriverPrivate, SnapFlags) == 436);
static_assert(offsetof(DriverPrivate, SnapLayout) == 444);
static_assert(offsetof(DriverPrivate, Pad450) == 450);
static_assert(sizeof(DriverPrivate) == flavour::kPrivateDevmodeSize);

// The whole record of this flavour: 672 bytes, or 640 in the NT 3.51 flavours.
struct DriverDevmode {
    PublicDevmode Public;
    DriverPrivate Private;
};
static_assert(sizeof(DriverDevmode) == flavour::kDevmodeSize);
static_assert(offsetof(DriverDevmode, Private) == flavour::kPublicDevmodeSize);
static_assert(flavour::kNt351 ? sizeof(DriverDevmode) == 640 : sizeof(DriverDevmode) == 672);

// The record as the platform's DEVMODEW, for the interfaces that take one. In the
// NT 3.51 flavours only the first 188 bytes are public fields.
inline DEVMODEW* AsDevmodeW(DriverDevmode* devmode) { return reinterpret_cast<DEVMODEW*>(devmode); }
inline const DEVMODEW* AsDevmodeW(const DriverDevmode* devmode) {
    return reinterpret_cast<const DEVMODEW*>(devmode);
}

// OverlayFlags bits.
namespace overlay_flag {
inline constexpr uint16_t Print = 1u << 0;
inline constexpr uint16_t OrientationFromForm = 1u << 2;
inline constexpr uint16_t FormDataFirst = 1u << 3;
}  // namespace overlay_flag

// OverlayStatus bits: results of the last overlay check.
namespace overlay_status {
inline constexpr uint32_t NotOverlayFile = 0x100;
inline constexpr uint32_t PaperNotUsable = 0x200;
inline constexpr uint32_t NoFileName = 0x20000;
inline constexpr uint32_t CannotOpen = 0x40000;
inline constexpr uint32_t NoDirectory = 0x80000;
}  // namespace overlay_status

// DriverPrivate::Flags bits.
namespace devmode_flag {
inline constexpr uint32_t TTNear = 1u << 0;
inline constexpr uint32_t BrandNear = 1u << 1;
inline constexpr uint32_t Jis78 = 1u << 2;
inline constexpr uint32_t CompatibleM = 1u << 3;
inline constexpr uint32_t StdOutPaperTable = 1u << 4;
inline constexpr uint32_t OutPaperConvert = 1u << 5;
inline constexpr uint32_t SeparationByCollate = 1u << 6;
inline constexpr uint32_t PaperSizeError = 1u << 7;
inline constexpr uint32_t PaperNormal = 1u << 8;
inline constexpr uint32_t PaperHeavy = 1u << 9;
inline constexpr uint32_t PaperTransparency = 1u << 10;
inline constexpr uint32_t Collate = 1u << 11;
inline constexpr uint32_t JobSeparation = 1u << 12;
inline constexpr uint32_t Reprint = 1u << 13;
inline constexpr uint32_t BackSideFirst = 1u << 15;
inline constexpr uint32_t EnlargePatterns = 1u << 16;
inline constexpr uint32_t AllBitmap = 1u << 17;
inline constexpr uint32_t TTToDevice = 1u << 18;
inline constexpr uint32_t BrandToDevice = 1u << 19;
inline constexpr uint32_t TextBlack = 1u << 20;
inline constexpr uint32_t Bit21 = 1u << 21;  // set by the defaults, carried unchanged
inline constexpr uint32_t OcrFixedPitch = 1u << 23;
inline constexpr uint32_t SorterModeMask = 7u << 24;
inline constexpr uint32_t SorterModeShift = 24;
inline constexpr uint32_t FineScreen = 1u << 28;
inline constexpr uint32_t ZoomGiven = 1u << 29;
inline constexpr uint32_t AutoTraySwitch = 1u << 30;
inline constexpr uint32_t OverlayInForce = 1u << 31;
inline constexpr uint32_t Default = 0x502D39D3;
}  // namespace devmode_flag

// DriverPrivate::Flags2 bits.
namespace devmode_flag2 {
inline constexpr uint32_t PlacementMask = 0x0000000F;
inline constexpr uint32_t PlacementRowsLeftToRight = 1u << 0;  // top row first
inline constexpr uint32_t PlacementRowsRightToLeft = 1u << 1;
inline constexpr uint32_t PlacementColumnsLeftFirst = 1u << 2;
inline constexpr uint32_t PlacementColumnsRightFirst = 1u << 3;
inline constexpr uint32_t BorderMask = 0x000000F0;
inline constexpr uint32_t BorderSolid = 0x10;
inline constexpr uint32_t BorderDashed = 0x20;
inline constexpr uint32_t BorderDotted = 0x40;
inline constexpr uint32_t CutMarks = 0x80;
inline constexpr uint32_t PageNumbers = 1u << 8;
inline constexpr uint32_t InchUnits = 1u << 9;
inline constexpr uint32_t PanelShowsUserName = 1u << 25;
inline constexpr uint32_t PanelShowsText = 1u << 26;
inline constexpr uint32_t CollateInPrinter = 1u << 30;
inline constexpr uint32_t GroupPrinter = 1u << 31;
inline constexpr uint32_t Default = 0xC2000001;
}  // namespace devmode_flag2

// Defaults of single private fields that the merge's normalisation falls back to.
inline constexpr uint16_t kDefaultDensity = 3;
inline constexpr uint16_t kDefaultSorterBin = 1;
inline constexpr uint16_t kDefaultPagesPerSheet = 1;
inline constexpr uint16_t kDefaultZoom = 100;
inline constexpr int32_t kDefaultOffset = 50;
inline constexpr uint32_t kDefaultMemoryKB = 8192;
inline constexpr char kOverlayTypeText[] = "VTRX Level2 Form";

// The halftone colour adjustment of a new record.
inline constexpr COLORADJUSTMENT kDefaultColorAdjustment = {24, 0, 0, 10000, 10000, 10000, 0, 10000, 0, 0, 0, 0};

// Size of the buffer that BuildFormFilePath fills: directory (127), '\', name (8),
// ".fn2" and the NUL.
inline constexpr uint32_t kFormFilePathSize = 142;

// ---- functions ---------------------------------------------------------------------

// Builds the default record (a4 TRUE: A4, else Letter); deviceName may be null. FALSE
// (last error 1113) when a model paper name cannot be converted to match the form.
BOOL SetDefaultDevmode(DriverDevmode* out, const WCHAR* deviceName, const ModelData* model, BOOL a4);
// Writes the form-overlay defaults into a private part.
void SetDefaultOverlaySettings(DriverPrivate* priv);
// Copies the paper, layout and option fields into the Snap fields. TRUE.
BOOL FillDevmodeSnapshot(DriverDevmode* devmode);
// The locale rule for the default paper: 1 for A4, 0 for Letter. Only the NT 4.0
// user-interface flavour asks the locale; the other flavours always answer A4.
BOOL DefaultPaperIsA4();
// Copies at most n - 1 characters of src (null counts as empty) and zero-fills the rest
// of the n-character field, so it is always terminated; n = 0 does nothing.
void CopyWideBounded(WCHAR* dst, const WCHAR* src, uint32_t n);
// Copies at most n characters and zero-fills the rest: no terminator when the name fills
// the field (the NT 3.51 device name).
void CopyWideFilled(WCHAR* dst, const WCHAR* src, uint32_t n);
// The overlay file path "<OverlayDir>\<OverlayName>.fn2" into out[kFormFilePathSize].
// Sets the OverlayStatus bit of a missing or unusable directory or name; TRUE when out
// holds a complete file path.
BOOL BuildFormFilePath(DriverDevmode* devmode, char* out);
