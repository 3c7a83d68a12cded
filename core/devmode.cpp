// The driver's device-mode record: its defaults, the snapshot of the user's paper and
// layout choices, the bounded name copy and the form-overlay file path.
#include "core/devmode.h"

#include <cstring>

#include "core/flavour.h"
#include "core/model_access.h"
#include "core/services.h"

namespace {

// Unit defaults in the flavour's order; NT 3.51 keeps Manual before MP and has no
// duplex unit by default.
constexpr UnitOption kDefaultUnitsNt4[kUnitCount] = {{11, 1},    {13, 2}, {13, 2}, {1, 2},   {11, 1},
                                                     {11, 2001}, {1, 1001}, {11, 1}, {1, 1001}};
constexpr UnitOption kDefaultUnitsNt351[kUnitCount] = {{11, 1},    {13, 2}, {13, 2}, {1, 2},   {11, 2001},
                                                       {11, 1},    {1, 1001}, {0, 1}, {1, 1001}};

constexpr DWORD kDefaultFields =
    DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_TTOPTION | DM_FORMNAME;

constexpr SHORT kTTOptionSubstituteDevice = 3;
constexpr SHORT kColorMonochrome = 1;
constexpr SHORT kDuplexSimplex = 1;

// Longest overlay file name (without the extension) and the extension added to it.
constexpr size_t kMaxOverlayNameChars = 8;
constexpr char kOverlayExtension[] = ".fn2";

// 1/100 inch to 0.1 mm, truncating toward zero; values outside 32 bits are clamped.
int32_t HundredthsInchToTenthsMm(int32_t value) {
    const int64_t tenths = static_cast<int64_t>(value) * 254 / 100;
    if (tenths > INT32_MAX) return INT32_MAX;
    if (tenths < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(tenths);
}

// Whether two WCHAR strings are equal within n characters.
bool WideEqualBounded(const WCHAR* a, const WCHAR* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// Takes the print-position offsets of the model's paper named like dmFormName; FALSE
// when a paper name could not be converted, so that no paper is mistaken for another.
bool SetOffsetsFromModel(DriverDevmode* out, const ModelData* model) {
    ModelPageEntry page;
    for (uint32_t i = 0; GetModelPage(model, i, &page); ++i) {
        const char* name = ModelText(model, page.NameOffset);
        // A name of more than 62 bytes has at least 32 characters and cannot equal a
        // terminated 32-character form name; shorter ones fit the buffer.
        if (std::strlen(name) >= 63) continue;
        WCHAR wide[64] = {};
        if (AnsiToWide(wide, name) <= 0) {
            SetCoreLastError(ERROR_NO_UNICODE_TRANSLATION);
            return false;
        }
        if (!WideEqualBounded(wide, out->Public.dmFormName, 32)) continue;
        const int32_t top = HundredthsInchToTenthsMm(page.Imageable[1]);
        const int32_t left = HundredthsInchToTenthsMm(page.Imageable[0]);
        out->Private.Offsets[0] = top;
        out->Private.Offsets[1] = left;
        out->Private.Offsets[2] = top;
        out->Private.Offsets[3] = left;
        return true;
    }
    return true;
}

// Lead bytes of the double-byte characters of code page 932, whose second byte may be
// a backslash.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Length of a text field when it is terminated within its size, else -1.
int TerminatedLength(const char* field, size_t size) {
    const void* nul = std::memchr(field, 0, size);
    if (nul == nullptr) return -1;
    return static_cast<int>(static_cast<const char*>(nul) - field);
}

// Walks a code-page-932 text by characters: TRUE when every double-byte character is
// complete; `lastIsBackslash` tells whether the last character is a single '\'.
bool WalkDbcs(const char* text, int length, bool* lastIsBackslash) {
    *lastIsBackslash = false;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c)) {
            if (i + 1 >= length) return false;
            ++i;
            *lastIsBackslash = false;
        } else {
            *lastIsBackslash = c == '\\';
        }
    }
    return true;
}

// A plain overlay file name: 1 to 8 bytes, no path separator, drive colon or "..".
bool IsPlainFileName(const char* name, int length) {
    if (length < 1 || static_cast<size_t>(length) > kMaxOverlayNameChars) return false;
    bool lastIsBackslash = false;
    if (!WalkDbcs(name, length, &lastIsBackslash)) return false;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsLeadByte(c)) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':' || c < 0x20) return false;
        if (c == '.' && i + 1 < length && name[i + 1] == '.') return false;
    }
    return true;
}

// Length of the path component at text (up to a single-byte '\' or the end).
int ComponentLength(const char* text, int length) {
    int i = 0;
    while (i < length) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') break;
        i += IsLeadByte(c) ? 2 : 1;
    }
    return i < length ? i : length;
}

// An absolute overlay directory: "X:\..." or "\\server\share...", never the device
// namespaces "\\.\" and "\\?\".
bool IsAbsoluteDirectory(const char* dir, int length) {
    bool lastIsBackslash = false;
    if (!WalkDbcs(dir, length, &lastIsBackslash)) return false;
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(dir[i]) < 0x20) return false;
    }
    const unsigned char first = static_cast<unsigned char>(dir[0]);
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (length >= 3 && letter && dir[1] == ':' && dir[2] == '\\') return true;
    if (length < 5 || dir[0] != '\\' || dir[1] != '\\') return false;
    const char* server = dir + 2;
    const int serverLength = ComponentLength(server, length - 2);
    if (serverLength == 0 || serverLength >= length - 3) return false;
    if (serverLength == 1 && (server[0] == '.' || server[0] == '?')) return false;
    const char* share = server + serverLength + 1;
    return ComponentLength(share, static_cast<int>(dir + length - share)) > 0;
}

}  // namespace

// Copies a name into a fixed WCHAR field, always terminated and zero-filled.
void CopyWideBounded(WCHAR* dst, const WCHAR* src, uint32_t n) {
    if (n == 0) return;
    uint32_t i = 0;
    if (src != nullptr) {
        for (; i + 1 < n && src[i] != 0; ++i) dst[i] = src[i];
    }
    for (; i < n; ++i) dst[i] = 0;
}

// Copies a name into a fixed WCHAR field, zero-filled; a name that fills the field is
// kept whole, without a terminator.
void CopyWideFilled(WCHAR* dst, const WCHAR* src, uint32_t n) {
    uint32_t i = 0;
    if (src != nullptr) {
        for (; i < n && src[i] != 0; ++i) dst[i] = src[i];
    }
    for (; i < n; ++i) dst[i] = 0;
}

// Writes the form-overlay defaults.
void SetDefaultOverlaySettings(DriverPrivate* priv) {
    priv->OverlayFlags = overlay_flag::OrientationFromForm;
    std::memset(priv->OverlayDir, 0, sizeof priv->OverlayDir);
    std::memset(priv->OverlayName, 0, sizeof priv->OverlayName);
    priv->OverlayWord1 = 1;
    priv->OverlayWord2 = 0;
    priv->OverlayStatus = 0;
    std::memset(priv->OverlayType, 0, sizeof priv->OverlayType);
    std::memcpy(priv->OverlayType, kOverlayTypeText, sizeof kOverlayTypeText);
}

// Copies the user's paper and layout choices into the Snap fields.
BOOL FillDevmodeSnapshot(DriverDevmode* devmode) {
    DriverPrivate& priv = devmode->Private;
    const PublicDevmode& pub = devmode->Public;
    priv.SnapPaperSize = static_cast<uint16_t>(pub.dmPaperSize);
    CopyWideBounded(priv.SnapFormName, pub.dmFormName, 32);
    priv.SnapOrientation = static_cast<uint16_t>(pub.dmOrientation);
    priv.SnapDefaultSource = static_cast<uint16_t>(pub.dmDefaultSource);
    priv.SnapDuplex = static_cast<uint16_t>(pub.dmDuplex);
    priv.SnapOverlayFlags = priv.OverlayFlags;
    priv.SnapFlags[0] = priv.Flags;
    priv.SnapFlags[1] = priv.Flags2;
    priv.SnapLayout[0] = priv.OutputPaper;
    priv.SnapLayout[1] = priv.PagesPerSheet;
    priv.SnapLayout[2] = priv.Zoom;
    return TRUE;
}

// Builds the default record of this flavour for a model.
BOOL SetDefaultDevmode(DriverDevmode* out, const WCHAR* deviceName, const ModelData* model, BOOL a4) {
    std::memset(out, 0, sizeof *out);
    PublicDevmode& pub = out->Public;
    // The NT 3.51 record stores a 32-character name whole; every reader stops at 32.
    if constexpr (flavour::kNt351) {
        CopyWideFilled(pub.dmDeviceName, deviceName, 32);
    } else {
        CopyWideBounded(pub.dmDeviceName, deviceName, 32);
    }
    pub.dmSpecVersion = flavour::kNt351 ? kSpecVersionNt351 : kSpecVersionNt4;
    pub.dmDriverVersion = flavour::kNt351 ? kDriverVersionNt351 : kDriverVersionNt4;
    pub.dmSize = flavour::kPublicDevmodeSize;
    pub.dmDriverExtra = kPrivateSize;
    pub.dmFields = kDefaultFields;
    if (model != nullptr && HasDuplexDevice(model)) pub.dmFields |= DM_DUPLEX;
    pub.dmOrientation = DMORIENT_PORTRAIT;
    pub.dmPaperSize = a4 ? DMPAPER_A4 : DMPAPER_LETTER;
    pub.dmScale = 100;
    pub.dmCopies = 1;
    pub.dmDefaultSource = DMBIN_FORMSOURCE;
    pub.dmPrintQuality = model != nullptr ? static_cast<SHORT>(GetDefaultResolution(model)) : 0;
    pub.dmColor = kColorMonochrome;
    pub.dmDuplex = kDuplexSimplex;
    pub.dmTTOption = kTTOptionSubstituteDevice;
    pub.dmCollate = 0;
    CopyWideBounded(pub.dmFormName, a4 ? u"A4" : u"Letter", 32);

    DriverPrivate& priv = out->Private;
    priv.Signature = kDriverSignature;
    priv.Flags = devmode_flag::Default;
    priv.Flags2 = devmode_flag2::Default;
    priv.ColorAdjust = kDefaultColorAdjustment;
    const UnitOption* units = flavour::kNt351 ? kDefaultUnitsNt351 : kDefaultUnitsNt4;
    for (uint32_t i = 0; i < kUnitCount; ++i) priv.Units[i] = units[i];
    priv.FontCard = 0;
    priv.MemoryKB = kDefaultMemoryKB;
    priv.Density = kDefaultDensity;
    for (uint16_t& bin : priv.SorterBins) bin = kDefaultSorterBin;
    priv.OutputPaper = 0;
    priv.PagesPerSheet = kDefaultPagesPerSheet;
    priv.Zoom = kDefaultZoom;
    for (int32_t& offset : priv.Offsets) offset = kDefaultOffset;
    if (model != nullptr && !SetOffsetsFromModel(out, model)) return FALSE;

    SetDefaultOverlaySettings(&priv);
    FillDevmodeSnapshot(out);
    return TRUE;
}

// Builds "<dir>\<name>.fn2"; an unusable directory or name leaves out empty (the name
// alone missing leaves the directory) and records why in OverlayStatus.
BOOL BuildFormFilePath(DriverDevmode* devmode, char* out) {
    std::memset(out, 0, kFormFilePathSize);
    DriverPrivate& priv = devmode->Private;
    const bool overlayOn = (priv.OverlayFlags & overlay_flag::Print) != 0;

    const int dirLength = TerminatedLength(priv.OverlayDir, sizeof priv.OverlayDir);
    if (dirLength == 0) {
        if (overlayOn) priv.OverlayStatus |= overlay_status::NoDirectory;
        return FALSE;
    }
    if (dirLength < 0 || !IsAbsoluteDirectory(priv.OverlayDir, dirLength)) {
        priv.OverlayStatus |= overlay_status::NoDirectory;
        return FALSE;
    }

    const int nameLength = TerminatedLength(priv.OverlayName, sizeof priv.OverlayName);
    if (nameLength != 0 && (nameLength < 0 || !IsPlainFileName(priv.OverlayName, nameLength))) {
        priv.OverlayStatus |= overlay_status::NoFileName;
        return FALSE;
    }

    // 127 + 1 + 8 + 4 + NUL fit the 142 bytes.
    std::memcpy(out, priv.OverlayDir, static_cast<size_t>(dirLength));
    size_t used = static_cast<size_t>(dirLength);
    bool endsWithBackslash = false;
    WalkDbcs(priv.OverlayDir, dirLength, &endsWithBackslash);
    if (!endsWithBackslash) out[used++] = '\\';

    if (nameLength == 0) {
        if (overlayOn) priv.OverlayStatus |= overlay_status::NoFileName;
        return FALSE;
    }
    std::memcpy(out + used, priv.OverlayName, static_cast<size_t>(nameLength));
    used += static_cast<size_t>(nameLength);
    std::memcpy(out + used, kOverlayExtension, sizeof kOverlayExtension);
    return TRUE;
}
