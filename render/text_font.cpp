// The font of a text call: substitution of TrueType faces and the realisation of a
// printer font.
#include "render/text_font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/font_tables.h"
#include "core/subst_table.h"
#include "render/font_query.h"
#include "render/font_resources.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/text_codes.h"
#include "render/text_math.h"
#include "render/services.h"

namespace {

// Longest face name the substitution compares, in characters and in ANSI bytes.
constexpr uint32_t kMaxFaceChars = 64;
constexpr uint32_t kMaxAnsiFace = 128;
// Shift-JIS, the character set of the Japanese TrueType faces.
constexpr BYTE kShiftJisCharSet = 128;
constexpr USHORT kBoldWeight = 700;
// Printer size of the OCR faces at their own scale.
constexpr int32_t kOcrSize = 120;
constexpr int32_t kMaxPrinterSize = 12500;
// Points per inch x 10 in the engine's float arithmetic: a Shift-JIS or device font,
// and a Latin TrueType face's 2048-unit em measured on a 1000-unit em.
constexpr float kPointsK = 720.289f;
constexpr float kLatinTrueTypeK = 1474.202f;
// A substituted face's matrix is scaled down by this factor before its angle is taken.
constexpr double kSubstitutedMatrixScale = 3.9064083;

int32_t Resolution(const PrinterPdev* pdev) { return std::max<int32_t>(pdev->dm.Public.dmPrintQuality, 1); }

bool IsFineResolution(int32_t dpi) { return dpi == 600 || dpi == 300; }
bool IsMiddleResolution(int32_t dpi) { return dpi == 400 || dpi == 200; }

// The ascent of a substituted OCR-B font, by resolution.
int32_t OcrBAscent(int32_t dpi) { return IsFineResolution(dpi) ? 80 : IsMiddleResolution(dpi) ? 54 : 32; }

// The 8-bit text at `offset` of a metrics record (it passed IsDeviceFontRecord, so it
// is terminated inside the record).
const char* RecordText(const void* record, uint32_t offset) { return static_cast<const char*>(record) + offset; }

// A printer size limited to 1..12500, scaled by the zoom (at least 1).
int32_t Limited(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 1, kMaxPrinterSize)); }
int32_t Zoomed(const PrinterPdev* pdev, int32_t v) {
    const int64_t zoom = pdev->Cell.Zoom;
    if (zoom == 100) return v;
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * zoom / 100, 1, 0xFFFF));
}

// K x length / resolution in the engine's float arithmetic, truncated.
int32_t PointSize(float k, uint64_t length, int32_t dpi) {
    FLOATOBJ f;
    FLOATOBJ_SetFloat(&f, k);
    FLOATOBJ_MulLong(&f, static_cast<LONG>(std::min<uint64_t>(length, 0x7FFFFFFF)));
    FLOATOBJ_DivLong(&f, dpi);
    return FLOATOBJ_GetLong(&f);
}

// One notional point through the font's transform, in whole pixels.
POINTL Mapped(XFORMOBJ* pxo, LONG x, LONG y) {
    POINTL in{x, y};
    POINTL out{0, 0};
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOL, 1, &in, &out)) return POINTL{0, 0};
    return POINTL{std::abs(out.x), std::abs(out.y)};
}

// A matrix element x 1000 x 18432 / resolution, as a whole number.
int64_t ScaledElement(float e, int32_t dpi, bool substituted) {
    double v = static_cast<double>(e) * 1000.0 * 18432.0 / dpi;
    if (substituted) v /= kSubstitutedMatrixScale;
    return static_cast<int64_t>(std::clamp(v, -9.0e15, 9.0e15));
}

// TRUE when two terminated texts of at most kMaxFaceChars characters are equal.
bool SameText(const WCHAR* a, const WCHAR* b) {
    for (uint32_t i = 0; i < kMaxFaceChars; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// The face texts of DeviceFaceTable's rows, read from the library's strings once per
// module: a string resource costs the engine a search of the module, and the text output
// asks for them at every substituted call.
constexpr uint32_t kMaxFaceRows = 48;
struct FaceTexts {
    HANDLE module = nullptr;
    uint32_t rows = 0;
    WCHAR text[kMaxFaceRows][kMaxFaceChars] = {};
};
std::mutex gFaceTextsLock;
FaceTexts gFaceTexts;

// The plain-style name of the first device face whose text is `face`, or null.
const char* DeviceFaceNameOf(HANDLE module, const WCHAR* face) {
    const std::lock_guard<std::mutex> hold(gFaceTextsLock);
    if (gFaceTexts.module != module || gFaceTexts.rows == 0) {
        gFaceTexts.module = module;
        gFaceTexts.rows = 0;
        for (const DeviceFaceEntry* row = DeviceFaceTable; row->Name != nullptr && gFaceTexts.rows < kMaxFaceRows;
             ++row) {
            LoadDriverString(module, row->FaceStringId, gFaceTexts.text[gFaceTexts.rows++], kMaxFaceChars);
        }
    }
    for (uint32_t i = 0; i < gFaceTexts.rows; ++i) {
        if (gFaceTexts.text[i][0] != 0 && SameText(gFaceTexts.text[i], face)) return DeviceFaceTable[i].Name;
    }
    return nullptr;
}

// The ANSI name of the printer face a substitution pair names: the plain-style name of
// the first device face whose face text matches, else the name itself converted.
void PrinterFaceName(PrinterPdev* pdev, const WCHAR* face, char* ansi) {
    if (const char* name = DeviceFaceNameOf(pdev->hModule, face)) {
        std::strncpy(ansi, name, kMaxAnsiFace - 1);
        ansi[kMaxAnsiFace - 1] = 0;
        return;
    }
    ULONG chars = 0;
    while (chars < kMaxFaceChars && face[chars] != 0) ++chars;
    ULONG written = 0;
    UnicodeToAnsiN(ansi, kMaxAnsiFace - 1, &written, face, chars * sizeof(WCHAR));
    ansi[std::min<ULONG>(written, kMaxAnsiFace - 1)] = 0;
}

}  // namespace

void WriteFontWord(PrinterPdev* pdev, uint8_t opcode, uint16_t value) {
    const BYTE command[4] = {opcode, 0x00, static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    WriteOutput(pdev, command, sizeof(command));
}

void WriteCachedFontWord(PrinterPdev* pdev, uint8_t opcode, uint16_t value, uint16_t* cache) {
    if (*cache == value) return;
    WriteFontWord(pdev, opcode, value);
    *cache = value;
}

bool IsOcrFont(const PrinterPdev* pdev) {
    const char last = pdev->Text.szFontCode[7];
    return last == '4' || last == '9';
}

bool IsOcrK(const PrinterPdev* pdev) { return pdev->Text.szFontCode[7] == '9'; }

ULONG SubstituteIFace(PrinterPdev* pdev, FONTOBJ* pfo) {
    const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    if (ifi == nullptr || ifi->dpwszFaceName <= 0 || ifi->cjThis <= static_cast<ULONG>(ifi->dpwszFaceName)) return 0;
    pdev->fSubstSjis = ifi->jWinCharSet == kShiftJisCharSet ? 1 : 0;
    // The face name lies inside the metrics block, which the engine sized with cjThis.
    WCHAR face[kMaxFaceChars] = {};
    const BYTE* names = reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName;
    const uint32_t room = (ifi->cjThis - static_cast<ULONG>(ifi->dpwszFaceName)) / sizeof(WCHAR);
    for (uint32_t i = 0; i + 1 < kMaxFaceChars && i < room; ++i) {
        std::memcpy(&face[i], names + i * sizeof(WCHAR), sizeof(WCHAR));
        if (face[i] == 0) break;
    }
    if (face[0] == 0) return 0;

    SubstString value{};
    if (!FindSubstValue(pdev->pTTSubst, pdev->cbTTSubst, face, &value)) return 0;
    WCHAR printerFace[kMaxFaceChars] = {};
    CopySubstString(pdev->pTTSubst, value, printerFace, kMaxFaceChars);
    char ansi[kMaxAnsiFace] = {};
    PrinterFaceName(pdev, printerFace, ansi);
    if (ansi[0] == 0) return 0;
    // A vertical family's plain name is its full name ("Minchou-v"), its face name has
    // a blank ("Minchou v"): either names the family's first style.
    if (pdev->ppDevFont == nullptr) return 0;
    for (ULONG i = 1; i <= pdev->cDevFonts; ++i) {
        const void* record = pdev->ppDevFont[i - 1];
        if (record == nullptr) continue;
        const DeviceFontMetricsHeader h = ReadDeviceFontHeader(record);
        if (std::strcmp(RecordText(record, h.FaceNameOffset), ansi) == 0 ||
            std::strcmp(RecordText(record, h.FullNameOffset), ansi) == 0) {
            return i;
        }
    }
    return 0;
}

uint16_t PrinterFontId(const char* code) {
    const uint32_t c1 = static_cast<uint8_t>(code[5]);
    const uint32_t c2 = static_cast<uint8_t>(code[6]);
    const uint32_t c3 = static_cast<uint8_t>(code[7]);
    if (c3 != '9') return static_cast<uint16_t>(((c1 * 16 + c2 + 0xCD) * 16 + c3) * 16);
    return static_cast<uint16_t>((c1 * 16 + c2) * 256 - 0x2FC0);
}

int32_t EscapementOfMatrix(int64_t m11, int64_t m12, int64_t m21, int64_t m22) {
    if (m12 == 0 && m21 == 0 && m11 >= 1 && m22 > 0) return 0;
    // No base vector at all: there is no direction to take, and no length to divide by.
    if (m11 == 0 && m12 == 0) return 0;
    const uint64_t length = Hypot(m11, m12);
    const int64_t sine = length == 0 ? 0 : static_cast<int64_t>(std::clamp<double>(
                                                -static_cast<double>(m12) * 10000.0 / static_cast<double>(length),
                                                -1.0e9, 1.0e9));
    int32_t angle = ArcSineDegrees(sine);
    if (m11 < 0) {
        if (angle >= 1 && angle <= 179) {
            angle = 180 - angle;
        } else if (angle > 180) {
            angle = 540 - angle;
        } else if (angle == 0) {
            angle = 180;
        }
    }
    if (m11 == 0 && m22 == 0) angle = m12 < 0 ? 90 : 270;
    return angle;
}

int32_t FontEscapement(const PrinterPdev* pdev, XFORMOBJ* pxo, bool substituted) {
    XFORML m{};
    if (XFORMOBJ_iGetXform(pxo, &m) == DDI_ERROR) return 0;
    const int32_t dpi = Resolution(pdev);
    return EscapementOfMatrix(ScaledElement(m.eM11, dpi, substituted), ScaledElement(m.eM12, dpi, substituted),
                              ScaledElement(m.eM21, dpi, substituted), ScaledElement(m.eM22, dpi, substituted));
}

BOOL SelectFont(PrinterPdev* pdev, FONTOBJ* pfo, XFORMOBJ* pxo, const TextRequest& state) {
    if (!state.fPrinterFont) {
        pdev->Text.fGlyphText = 1;
        pdev->fFontKind = 0;
        pdev->flMode &= ~text_mode::PrinterFontText;
        return TRUE;
    }
    pdev->flMode |= text_mode::PrinterFontText;
    const void* record = OfferedFontRecord(pdev, state.iFace);
    if (record == nullptr) return FALSE;
    const IFIMETRICS* printerIfi = DeviceFontIfiMetrics(record);
    const IFIMETRICS* trueTypeIfi = state.fSubstituted ? FONTOBJ_pifi(pfo) : nullptr;
    const bool sjisSubstituted = state.fSubstituted && pdev->fSubstSjis != 0;
    if (sjisSubstituted && trueTypeIfi == nullptr) return FALSE;
    const int32_t dpi = Resolution(pdev);

    // The em through the font's transform.
    XFORML m{};
    if (XFORMOBJ_iGetXform(pxo, &m) == DDI_ERROR) return FALSE;
    const FLOATL matrix[6] = {m.eM11, m.eM12, m.eM21, m.eM22, m.eDx, m.eDy};
    std::memcpy(pdev->Text.xfFont, matrix, sizeof(matrix));
    const LONG em = sjisSubstituted && trueTypeIfi->fwdUnitsPerEm > 0 ? trueTypeIfi->fwdUnitsPerEm : 1000;
    const POINTL side = Mapped(pxo, 0, em);
    const POINTL base = Mapped(pxo, em, 0);

    pdev->iEscapement = FontEscapement(pdev, pxo, state.fSubstituted);
    const float k = state.fSubstituted && !sjisSubstituted ? kLatinTrueTypeK : kPointsK;
    int32_t height = PointSize(k, Hypot(side.x, side.y), dpi);
    int32_t width = PointSize(k, Hypot(base.x, base.y), dpi);

    const DeviceFontMetricsHeader h = ReadDeviceFontHeader(record);
    std::memset(pdev->Text.szFontCode, 0, sizeof(pdev->Text.szFontCode));
    std::strncpy(pdev->Text.szFontCode, RecordText(record, h.SelectionCodeOffset), 8);
    const uint16_t id = PrinterFontId(pdev->Text.szFontCode);

    const IFIMETRICS& styleIfi = sjisSubstituted ? *trueTypeIfi : *printerIfi;
    const bool bold = styleIfi.usWinWeight >= kBoldWeight || (pfo->flFontType & FO_SIM_BOLD) != 0;
    const bool italic = styleIfi.ptlCaret.x != 0 || (pfo->flFontType & FO_SIM_ITALIC) != 0;
    const bool doubleByte = IsDoubleByteFont(*printerIfi);
    const bool ocrK = IsOcrK(pdev);
    const bool singleSized = !doubleByte || ocrK;
    bool vertical = false;
    if (doubleByte && printerIfi->dpwszFaceName > 0) {
        WCHAR first = 0;
        std::memcpy(&first, reinterpret_cast<const BYTE*>(printerIfi) + printerIfi->dpwszFaceName, sizeof(first));
        vertical = first == u'@';
    }
    pdev->Text.fGlyphText = doubleByte ? 0 : 1;
    pdev->fFontKind = doubleByte ? static_cast<uint16_t>(kFontKindDoubleByte | (vertical ? kFontKindVertical : 0)) : 0;

    uint16_t style = static_cast<uint16_t>((bold ? kStyleBold : 0) | (italic ? kStyleItalic : 0));
    if (doubleByte && !vertical) {
        pdev->flMode |= text_mode::HorizontalDoubleByte;
    } else {
        pdev->flMode &= ~text_mode::HorizontalDoubleByte;
    }
    if (vertical) {
        pdev->fVerticalRun = 1;
        style |= kStyleVertical;
    }

    // The font id, as the single-byte or the double-byte font.
    uint16_t* current = &pdev->Font.awFontCache[font_slot::FontId];
    if (*current != id) {
        WriteFontWord(pdev, singleSized ? 0xCA : 0xCB, id);
        pdev->Font.awFontSel[singleSized ? 0 : 1] = id;
        *current = id;
    }

    if (IsOcrFont(pdev) && pdev->Cell.Zoom == 100) {
        width = kOcrSize;
        height = kOcrSize;
    }
    const bool substitutedOcrB = state.fSubstituted && pdev->Text.szFontCode[7] == '4';
    if (!singleSized) {
        const int32_t factor = IsFineResolution(dpi) ? 900 : IsMiddleResolution(dpi) ? 600 : 360;
        const int32_t w = Limited((int64_t{width} * factor / 108 + 5) / 10);
        const int32_t v = Limited((int64_t{height} * factor / 108 + 5) / 10);
        pdev->Text.lCellWidth2 = w;
        pdev->Text.lCellHeight2 = v;
        pdev->awSize[2] = static_cast<uint16_t>(vertical ? v : w);
        pdev->awSize[3] = static_cast<uint16_t>(vertical ? w : v);
        const uint16_t zw = static_cast<uint16_t>(Zoomed(pdev, w));
        const uint16_t zh = static_cast<uint16_t>(Zoomed(pdev, v));
        if (vertical) {
            pdev->flMode |= text_mode::VerticalFont;
            WriteCachedFontWord(pdev, 0xC5, zw, &pdev->Font.awFontCache[font_slot::DoubleC5]);
            WriteCachedFontWord(pdev, 0xC6, zh, &pdev->Font.awFontCache[font_slot::DoubleC6]);
        } else {
            pdev->flMode &= ~text_mode::VerticalFont;
            WriteCachedFontWord(pdev, 0xC5, zh, &pdev->Font.awFontCache[font_slot::DoubleC5]);
            WriteCachedFontWord(pdev, 0xC6, zw, &pdev->Font.awFontCache[font_slot::DoubleC6]);
        }
        const int32_t f = (pdev->flMode & mode_bit::DoubledCoordinates) != 0 ? 2 : 1;
        pdev->lAscentX = side.x * f;
        pdev->lAscentY = substitutedOcrB ? OcrBAscent(dpi) : side.y * f;
    } else {
        const int32_t wk = IsFineResolution(dpi) ? 6000 : IsMiddleResolution(dpi) ? 4000 : 2400;
        const int32_t hk = IsFineResolution(dpi) ? 8000 : IsMiddleResolution(dpi) ? 5400 : 3200;
        const int32_t w = Limited((int64_t{width} * wk / 1200 + 5) / 10);
        const int32_t v = Limited((int64_t{height} * hk / 1200 + 5) / 10);
        pdev->Text.lCellWidth1 = w;
        pdev->Text.lCellHeight1 = v;
        pdev->awSize[0] = static_cast<uint16_t>(w);
        pdev->awSize[1] = static_cast<uint16_t>(v);
        pdev->flMode &= ~text_mode::VerticalFont;
        WriteCachedFontWord(pdev, 0xC3, static_cast<uint16_t>(Zoomed(pdev, v)),
                            &pdev->Font.awFontCache[font_slot::SingleHeight]);
        WriteCachedFontWord(pdev, 0xC4, static_cast<uint16_t>(Zoomed(pdev, w)),
                            &pdev->Font.awFontCache[font_slot::SingleWidth]);
        const int64_t ascent = substitutedOcrB ? OcrBAscent(dpi) : v;
        pdev->lAscentX = static_cast<int32_t>(std::abs(int64_t{SineTimes10000(pdev->iEscapement)}) * ascent / 10000);
        pdev->lAscentY = static_cast<int32_t>(std::abs(int64_t{CosineTimes10000(pdev->iEscapement)}) * ascent / 10000);
    }

    pdev->flMode &= ~text_mode::Realise;
    pdev->Font.awFontCache[font_slot::StyleWork] = style;
    WriteCachedFontWord(pdev, 0xC8, style, &pdev->Font.awFontCache[font_slot::StyleSent]);
    pdev->Text.pGlyphNames = doubleByte ? nullptr : GlyphNameTable;
    return TRUE;
}
