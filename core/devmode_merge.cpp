// Version conversion, merge, normalisation, effective device mode and the spooler's
// conversion service for the driver's device-mode record.
#include "core/devmode_merge.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "core/flavour.h"
#include "core/model_access.h"
#include "core/services.h"
#include "core/spooler_calls.h"

namespace {

// Byte offsets of the DEVMODEW header fields that every conversion reads.
constexpr size_t kSpecVersionAt = offsetof(DEVMODEW, dmSpecVersion);
constexpr size_t kDriverVersionAt = offsetof(DEVMODEW, dmDriverVersion);
constexpr size_t kSizeAt = offsetof(DEVMODEW, dmSize);
constexpr size_t kDriverExtraAt = offsetof(DEVMODEW, dmDriverExtra);
constexpr size_t kHeaderEnd = kDriverExtraAt + sizeof(WORD);

// The fifth and sixth units, which the NT 4.0 and NT 3.51 builds store in opposite order.
constexpr size_t kSwappedUnitsAt = offsetof(DriverPrivate, Units) + 4 * sizeof(UnitOption);
constexpr size_t kSwappedUnitsEnd = kSwappedUnitsAt + 2 * sizeof(UnitOption);

// Form names that win over a paper size in the same record: the sizes behind them are
// not standard paper codes.
constexpr const WCHAR* kWinningFormNames[] = {u"往復はがき", u"封筒 洋形 4 号"};

constexpr uint16_t kPagesPerSheetValues[] = {1, 2, 4, 6, 8, 9, 16};
constexpr uint16_t kMinZoom = 10;
constexpr uint16_t kMaxZoom = 400;
constexpr uint16_t kMinDensity = 1;
constexpr uint16_t kMaxDensity = 5;
constexpr uint16_t kMinSorterBin = 1;
constexpr uint16_t kMaxSorterBin = 10;
constexpr SHORT kMaxCopies = 99;

// The private text fields, each to be terminated within its size.
struct TextField {
    size_t Offset;
    size_t Size;
    size_t CharSize;
};
constexpr TextField kTextFields[] = {
    {offsetof(DriverPrivate, OverlayDir), sizeof(DriverPrivate::OverlayDir), 1},
    {offsetof(DriverPrivate, OverlayName), sizeof(DriverPrivate::OverlayName), 1},
    {offsetof(DriverPrivate, OverlayType), sizeof(DriverPrivate::OverlayType), 1},
    {offsetof(DriverPrivate, PanelUserName), sizeof(DriverPrivate::PanelUserName), 1},
    {offsetof(DriverPrivate, PanelText), sizeof(DriverPrivate::PanelText), 1},
    {offsetof(DriverPrivate, ComputerName), sizeof(DriverPrivate::ComputerName), sizeof(WCHAR)},
    {offsetof(DriverPrivate, SnapFormName), sizeof(DriverPrivate::SnapFormName), sizeof(WCHAR)},
};

// The operator-panel texts and the display bit that shows each.
struct PanelField {
    size_t Offset;
    size_t Size;
    uint32_t ShowBit;
};
constexpr PanelField kPanelFields[] = {
    {offsetof(DriverPrivate, PanelUserName), sizeof(DriverPrivate::PanelUserName), devmode_flag2::PanelShowsUserName},
    {offsetof(DriverPrivate, PanelText), sizeof(DriverPrivate::PanelText), devmode_flag2::PanelShowsText},
};

// Unaligned little-endian loads and stores.
WORD LoadWord(const BYTE* at) {
    WORD value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
uint32_t LoadDword(const BYTE* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
void StoreWord(BYTE* at, WORD value) { std::memcpy(at, &value, sizeof value); }

// The dmSpecVersion that a public size stands for, else the record's own.
WORD SpecVersionForSize(WORD size, WORD own) {
    switch (size) {
        case 188: return 0x320;
        case 212: return 0x400;
        case 220: return 0x401;
        default: return own;
    }
}

// A byte the operator panel can show and a PJL line can carry: not the double quote,
// the tilde, a lead byte of a double-byte character, or a control byte.
bool IsPanelTextByte(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '"' || c == '~') return false;
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) return false;
    return true;
}

// Whether a (terminated) panel text holds only bytes the panel can show.
bool PanelTextFits(const char* text, size_t size) {
    for (size_t i = 0; i < size && text[i] != 0; ++i) {
        if (!IsPanelTextByte(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// Whether a pages-per-sheet count is one the layout can place.
bool IsPagesPerSheetValue(uint16_t value) {
    return std::find(std::begin(kPagesPerSheetValues), std::end(kPagesPerSheetValues), value) !=
           std::end(kPagesPerSheetValues);
}

// Whether a (possibly unterminated) 32-character form name is one of the winning names.
bool IsWinningFormName(const WCHAR* name) {
    for (const WCHAR* winner : kWinningFormNames) {
        uint32_t i = 0;
        while (i < 32 && winner[i] != 0 && name[i] == winner[i]) ++i;
        if (winner[i] == 0 && (i == 32 || name[i] == 0)) return true;
    }
    return false;
}

// ConvertDevmodeVersion over a source of which only srcAvail bytes may be read; dst is
// a record of the caller's with valid sizes.
int32_t ConvertBounded(const BYTE* src, size_t srcAvail, DEVMODEW* dst) {
    if (src == nullptr || dst == nullptr || srcAvail < kHeaderEnd) return -1;
    const WORD srcSize = LoadWord(src + kSizeAt);
    const WORD srcExtra = LoadWord(src + kDriverExtraAt);
    const WORD srcSpec = SpecVersionForSize(srcSize, LoadWord(src + kSpecVersionAt));
    // dst may be one of the driver's own records seen as a DEVMODEW, so its header is
    // read as bytes.
    BYTE* out = reinterpret_cast<BYTE*>(dst);
    const WORD dstDriverVersion = LoadWord(out + kDriverVersionAt);
    const WORD dstSize = LoadWord(out + kSizeAt);
    const WORD dstExtra = LoadWord(out + kDriverExtraAt);
    const WORD dstSpec = SpecVersionForSize(dstSize, LoadWord(out + kSpecVersionAt));
    if (srcSpec == 0 || dstSpec == 0) return -1;

    const size_t srcPrivateAvail = srcAvail > srcSize ? std::min<size_t>(srcExtra, srcAvail - srcSize) : 0;
    const size_t m = std::min<size_t>(dstExtra, srcPrivateAvail);
    // A private part of ours keeps each unit's meaning across the two generations.
    const bool ours = srcPrivateAvail >= offsetof(DriverPrivate, Signature) + sizeof(uint32_t) &&
                      LoadDword(src + srcSize + offsetof(DriverPrivate, Signature)) == kDriverSignature;
    const bool swapUnits = ours && (srcSize == kPublicSizeNt351) != (dstSize == kPublicSizeNt351) &&
                           m >= kSwappedUnitsEnd;

    const size_t n = std::min<size_t>({dstSize, srcSize, srcAvail});
    std::memmove(out, src, n);
    StoreWord(out + kDriverVersionAt, dstDriverVersion);
    StoreWord(out + kSizeAt, dstSize);
    StoreWord(out + kDriverExtraAt, dstExtra);
    StoreWord(out + kSpecVersionAt, dstSpec);

    std::memmove(out + dstSize, src + srcSize, m);
    if (swapUnits) {
        BYTE* units = out + dstSize + kSwappedUnitsAt;
        BYTE held[sizeof(UnitOption)];
        std::memcpy(held, units, sizeof held);
        std::memmove(units, units + sizeof(UnitOption), sizeof(UnitOption));
        std::memcpy(units + sizeof(UnitOption), held, sizeof held);
    }
    return static_cast<int32_t>(n + m);
}

// The public-field rules of the merge: each field is taken only under its flag and
// replaced by its default when the value is not valid for the model.
void MergePublicFields(PublicDevmode& target, const PublicDevmode& in, const ModelData* model) {
    const DWORD fields = in.dmFields;

    if (fields & DM_DEFAULTSOURCE) {
        const int64_t slots = model != nullptr ? ReadModelHeader(model).InputSlotCount : 0;
        const int64_t source = in.dmDefaultSource;
        const bool valid = source == DMBIN_FORMSOURCE || (source >= DMBIN_USER && source < DMBIN_USER + slots);
        target.dmFields |= DM_DEFAULTSOURCE;
        target.dmDefaultSource = valid ? in.dmDefaultSource : DMBIN_FORMSOURCE;
    }

    if (fields & DM_ORIENTATION) {
        const bool valid = in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE;
        target.dmFields |= DM_ORIENTATION;
        target.dmOrientation = valid ? in.dmOrientation : DMORIENT_PORTRAIT;
    }

    if (fields & DM_PAPERSIZE) {
        target.dmPaperSize = in.dmPaperSize;
        target.dmFields = (target.dmFields | DM_PAPERSIZE) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
    } else if (fields & DM_FORMNAME) {
        CopyWideBounded(target.dmFormName, in.dmFormName, 32);
        target.dmFields = (target.dmFields | DM_FORMNAME) & ~(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    } else if ((fields & DM_PAPERLENGTH) && (fields & DM_PAPERWIDTH) && in.dmPaperLength > 0 &&
               in.dmPaperWidth > 0) {
        target.dmPaperLength = in.dmPaperLength;
        target.dmPaperWidth = in.dmPaperWidth;
        target.dmFields = (target.dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~(DM_PAPERSIZE | DM_FORMNAME);
    }
    if ((fields & DM_FORMNAME) && IsWinningFormName(in.dmFormName)) {
        CopyWideBounded(target.dmFormName, in.dmFormName, 32);
        target.dmFields = (target.dmFields | DM_FORMNAME) & ~(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    }

    if (fields & DM_COPIES) {
        target.dmFields |= DM_COPIES;
        target.dmCopies = std::clamp<SHORT>(in.dmCopies, 1, kMaxCopies);
    }

    // Print quality is always made valid for the model, with or without its flag.
    if (model != nullptr) {
        target.dmFields |= DM_PRINTQUALITY;
        target.dmPrintQuality = static_cast<SHORT>(GetDefaultResolution(model));
        if (in.dmPrintQuality > 0 && IsResolutionSupported(model, in.dmPrintQuality))
            target.dmPrintQuality = in.dmPrintQuality;
    }

    if ((fields & DM_DUPLEX) && model != nullptr && HasDuplexDevice(model)) {
        target.dmFields |= DM_DUPLEX;
        target.dmDuplex = (in.dmDuplex >= 1 && in.dmDuplex <= 3) ? in.dmDuplex : 1;
    }
}

}  // namespace

// The dmSpecVersion of a record, derived from its public size where that is known.
uint16_t GetDevmodeSpecVersion(const DEVMODEW* devmode) {
    if (devmode == nullptr) return 0;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(devmode);
    return SpecVersionForSize(LoadWord(bytes + kSizeAt), LoadWord(bytes + kSpecVersionAt));
}

// Copies src into dst part by part, each up to the smaller size.
int32_t ConvertDevmodeVersion(const DEVMODEW* src, DEVMODEW* dst) {
    if (src == nullptr || dst == nullptr) return -1;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(src);
    const size_t available = size_t{LoadWord(bytes + kSizeAt)} + LoadWord(bytes + kDriverExtraAt);
    return ConvertBounded(bytes, std::max(available, kHeaderEnd), dst);
}

// Brings every private field into its valid range: counts, zoom, density and sorter bins
// to their defaults, one placement order, terminated texts and panel texts the printer
// can show (an unusable one is emptied and no longer shown).
void NormalizeDriverPrivate(DriverPrivate* priv) {
    if (!IsPagesPerSheetValue(priv->PagesPerSheet)) priv->PagesPerSheet = kDefaultPagesPerSheet;
    if (priv->Zoom < kMinZoom || priv->Zoom > kMaxZoom) priv->Zoom = kDefaultZoom;
    if (priv->Density < kMinDensity || priv->Density > kMaxDensity) priv->Density = kDefaultDensity;
    for (uint16_t& bin : priv->SorterBins) {
        if (bin < kMinSorterBin || bin > kMaxSorterBin) bin = kDefaultSorterBin;
    }

    const uint32_t placement = priv->Flags2 & devmode_flag2::PlacementMask;
    if (placement == 0 || (placement & (placement - 1)) != 0)
        priv->Flags2 = (priv->Flags2 & ~devmode_flag2::PlacementMask) | devmode_flag2::PlacementRowsLeftToRight;

    BYTE* bytes = reinterpret_cast<BYTE*>(priv);
    for (const TextField& field : kTextFields)
        std::memset(bytes + field.Offset + field.Size - field.CharSize, 0, field.CharSize);

    for (const PanelField& field : kPanelFields) {
        char* text = reinterpret_cast<char*>(bytes + field.Offset);
        if (PanelTextFits(text, field.Size)) continue;
        std::memset(text, 0, field.Size);
        priv->Flags2 &= ~field.ShowBit;
    }
    // The panel shows one text at most; the user name is the one the job line prefers.
    if ((priv->Flags2 & devmode_flag2::PanelShowsUserName) && (priv->Flags2 & devmode_flag2::PanelShowsText))
        priv->Flags2 &= ~devmode_flag2::PanelShowsText;
}

// Whether a private part is already in its normal form.
BOOL IsDriverPrivateNormal(const DriverPrivate* priv) {
    DriverPrivate copy;
    std::memcpy(&copy, priv, sizeof copy);
    NormalizeDriverPrivate(&copy);
    return std::memcmp(&copy, priv, sizeof copy) == 0 ? TRUE : FALSE;
}

// Merges a record of which `size` bytes are readable into target.
BOOL MergeDevmodeBytes(DriverDevmode* target, const void* bytes, size_t size, const ModelData* model) {
    if (bytes == nullptr) {
        NormalizeDriverPrivate(&target->Private);
        return TRUE;
    }
    const BYTE* in = static_cast<const BYTE*>(bytes);
    if (size < kHeaderEnd) return FALSE;
    const WORD inSize = LoadWord(in + kSizeAt);
    const WORD inExtra = LoadWord(in + kDriverExtraAt);

    auto* work = static_cast<DriverDevmode*>(AllocCoreBlock(sizeof(DriverDevmode)));
    if (work == nullptr) return FALSE;
    std::memcpy(work, target, sizeof *work);
    // The work copy is a record of this flavour, whatever sizes the target carries; the
    // fields that a short record lacks keep the target's values there.
    work->Public.dmSize = flavour::kPublicDevmodeSize;
    work->Public.dmDriverExtra = kPrivateSize;
    if (ConvertBounded(in, size, AsDevmodeW(work)) <= 0) {
        FreeCoreBlock(work);
        return FALSE;
    }

    MergePublicFields(target->Public, work->Public, model);

    // Only a whole private part of this driver replaces ours; a foreign driver's bytes
    // or a cut-off part never do.
    const bool whole = inExtra == kPrivateSize && size >= inSize && size - inSize >= kPrivateSize;
    if (whole && LoadDword(in + inSize + offsetof(DriverPrivate, Signature)) == kDriverSignature)
        std::memcpy(&target->Private, &work->Private, sizeof target->Private);

    FreeCoreBlock(work);
    NormalizeDriverPrivate(&target->Private);
    return TRUE;
}

// Merges a record whose claimed sizes are trusted.
BOOL MergeDevmode(DriverDevmode* target, const DEVMODEW* incoming, const ModelData* model) {
    if (incoming == nullptr) return MergeDevmodeBytes(target, nullptr, 0, model);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(incoming);
    const size_t claimed = size_t{LoadWord(bytes + kSizeAt)} + LoadWord(bytes + kDriverExtraAt);
    return MergeDevmodeBytes(target, incoming, std::max(claimed, kHeaderEnd), model);
}

// The defaults, the printer's default device mode and the caller's record, in order.
BOOL BuildEffectiveDevmode(DriverDevmode* out, const DEVMODEW* caller, HANDLE hPrinter, const WCHAR* deviceName,
                           const ModelData* model) {
    if (!SetDefaultDevmode(out, deviceName, model, DefaultPaperIsA4())) return FALSE;
    DWORD infoSize = 0;
    auto* info = static_cast<BYTE*>(GetPrinterInfo(hPrinter, 2, &infoSize));
    // Without the printer's record the defaults stand for it; a record that is there but
    // cannot be merged fails the whole, so that no setting is silently dropped.
    BOOL merged = TRUE;
    if (info != nullptr && infoSize >= sizeof(PRINTER_INFO_2W)) {
        // The stored record may claim more than the spooler holds: read it only up to the
        // end of the block it came in.
        DEVMODEW* stored = nullptr;
        std::memcpy(&stored, info + offsetof(PRINTER_INFO_2W, pDevMode), sizeof stored);
        const uintptr_t begin = reinterpret_cast<uintptr_t>(info);
        const uintptr_t at = reinterpret_cast<uintptr_t>(stored);
        if (stored != nullptr && at >= begin + sizeof(PRINTER_INFO_2W) && at < begin + infoSize)
            merged = MergeDevmodeBytes(out, stored, begin + infoSize - at, model);
    }
    FreeCoreBlock(info);
    return merged && MergeDevmode(out, caller, model) ? TRUE : FALSE;
}

// Writes the working record into out in the smaller layout of input and working.
BOOL ConvertDevmodeOut(const DriverDevmode* working, const DEVMODEW* input, DEVMODEW* out) {
    if (working == nullptr || out == nullptr) return FALSE;
    const PublicDevmode& own = working->Public;
    BYTE* outBytes = reinterpret_cast<BYTE*>(out);
    if (input == nullptr) {
        std::memmove(outBytes, working, size_t{own.dmSize} + own.dmDriverExtra);
        return TRUE;
    }
    // Read everything from input before writing: the caller may pass one buffer as both.
    const BYTE* in = reinterpret_cast<const BYTE*>(input);
    const WORD inSize = LoadWord(in + kSizeAt);
    const WORD inExtra = LoadWord(in + kDriverExtraAt);
    const bool publicFromInput = inSize < own.dmSize;
    const bool privateFromInput = inExtra < own.dmDriverExtra;
    const WORD specVersion = publicFromInput ? LoadWord(in + kSpecVersionAt) : own.dmSpecVersion;
    const WORD size = publicFromInput ? inSize : own.dmSize;
    const WORD driverVersion = privateFromInput ? LoadWord(in + kDriverVersionAt) : own.dmDriverVersion;
    const WORD driverExtra = privateFromInput ? inExtra : own.dmDriverExtra;
    StoreWord(outBytes + kSpecVersionAt, specVersion);
    StoreWord(outBytes + kSizeAt, size);
    StoreWord(outBytes + kDriverVersionAt, driverVersion);
    StoreWord(outBytes + kDriverExtraAt, driverExtra);
    return ConvertDevmodeVersion(AsDevmodeW(working), out) > 0 ? TRUE : FALSE;
}

// The spooler's device-mode conversion service.
LONG CommonConvertDevmode(const WCHAR* /*printerName*/, const DEVMODEW* in, DEVMODEW* out, DWORD* cb, DWORD mode,
                          const DriverVersionInfo* info) {
    if (cb == nullptr || info == nullptr) {
        SetCoreLastError(ERROR_INVALID_PARAMETER);
        return kConvertFailed;
    }
    switch (mode) {
        case kConvertToCurrent: {
            if (out == nullptr || in == nullptr) break;
            const BYTE* outBytes = reinterpret_cast<const BYTE*>(out);
            const DWORD outSize = DWORD{LoadWord(outBytes + kSizeAt)} + LoadWord(outBytes + kDriverExtraAt);
            if (*cb < outSize || ConvertDevmodeVersion(in, out) <= 0) break;
            *cb = outSize;
            return kConverted;
        }
        case kConvertToNt351: {
            const DWORD needed = DWORD{kPublicSizeNt351} + info->Nt351PrivateSize;
            if (out == nullptr || *cb < needed) {
                *cb = needed;
                SetCoreLastError(ERROR_INSUFFICIENT_BUFFER);
                return kConvertFailed;
            }
            if (in == nullptr) break;
            BYTE* outBytes = reinterpret_cast<BYTE*>(out);
            StoreWord(outBytes + kSpecVersionAt, kSpecVersionNt351);
            StoreWord(outBytes + kSizeAt, kPublicSizeNt351);
            StoreWord(outBytes + kDriverVersionAt, info->Nt351DriverVersion);
            StoreWord(outBytes + kDriverExtraAt, info->Nt351PrivateSize);
            if (ConvertDevmodeVersion(in, out) <= 0) break;
            *cb = needed;
            return kConverted;
        }
        case kConvertDriverDefault: {
            const DWORD needed = DWORD{kPublicSizeNt4} + info->PrivateSize;
            if (out == nullptr || *cb < needed) {
                *cb = needed;
                SetCoreLastError(ERROR_INSUFFICIENT_BUFFER);
                return kConvertFailed;
            }
            *cb = needed;
            return kCallerBuildsDefault;
        }
        default:
            // An unknown request is the caller's error, not a default to build.
            break;
    }
    SetCoreLastError(ERROR_INVALID_PARAMETER);
    return kConvertFailed;
}

// The normalisation's panel-text rule, for the job header that quotes the text.
BOOL IsPanelTextShowable(const char* text, size_t size) { return PanelTextFits(text, size) ? TRUE : FALSE; }

BOOL IsPanelTextByteShowable(unsigned char c) { return IsPanelTextByte(c) ? TRUE : FALSE; }
