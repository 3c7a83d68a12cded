// Printer data and the system's kanji value as the user-mode graphics library reads them
// when a device record is set up, then text through DrvTextOut in a TrueType face, a face
// of the font brand and a device font: nothing may crash or read outside a value, both
// substitution lists end in four zero bytes inside the size the record keeps, the code set
// is JIS78 exactly when the value is a whole "JIS78", and every byte written decodes.
//
// The record is set up as InitPdev sets up its text (SetUpTextSettings) on a record made
// by hand, since this build's DrvEnablePDEV takes its model and device from the NT 3.51
// engine.
//
// Input, read front to back (missing bytes read as 0):
//   presence byte: bit 0 TTNear, bit 1 TTSubstTable, bit 2 THNear, bit 3 THSubstTable,
//     bit 4 the kanji key, bit 5 its "Character Set" value, bit 6 TrueType faces by
//     printer fonts, bit 7 brand faces by printer fonts;
//   for each value present in that order: its type byte (registry type, low 3 bits) and,
//     for the near values, a length byte (0-7) and the bytes; for the tables and the kanji
//     value a length byte (0-255) and the bytes;
//   then up to three calls, each: the font byte (bits 0-1: 0 TrueType, 1 brand, 2 and 3
//     device font; bits 2-3 the face), the em height byte (8 sizes), a length byte (up to
//     15) and the characters (16 bits each).
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nt351/render/kanji_code_set.h"
#include "nt351/render/text_setup.h"
#include "platform/base/testing.h"
#include "platform/base/testing_services.h"
#include "platform/base/winbase.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/fonts_testing.h"
#include "platform/engine/player.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/ddi.h"
#include "render/driver_state.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/services.h"
#include "tools/vtrx_decoder.h"

extern const unsigned char kDeviceFontMetrics[];
extern const uint32_t kDeviceFontSpans[54][3];

namespace {

namespace eng = standin::engine;

constexpr char16_t kPrinter[] = u"Gr3 Text Fuzz";
constexpr char16_t kSelf[] = u"/proc/self/exe";
// Courier, Minchou and the vertical Minchou.
constexpr uint32_t kOfferedCodes[] = {5, 17, 21};
const char16_t* const kTrueTypeFaces[] = {u"ＭＳ 明朝", u"@ＭＳ 明朝", u"ＴＨ 明朝", u"Arial"};
const char16_t* const kBrandFaces[] = {u"TH 明朝", u"@TH 明朝", u"TH ｺﾞｼｯｸ", u"ＭＳ 明朝"};

void Check(bool ok) {
    if (!ok) std::abort();
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() << 8 | U8()); }
    std::vector<BYTE> Bytes(size_t n) {
        std::vector<BYTE> out;
        for (size_t i = 0; i < n; ++i) out.push_back(U8());
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

const DWORD kTypes[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_SZ, REG_BINARY};

const void* MetricsRecord(uint32_t code) {
    for (const auto& span : kDeviceFontSpans) {
        if (span[0] == code) return kDeviceFontMetrics + span[1];
    }
    return nullptr;
}

// Made once per process: the library enabled, the store, and the engine's TrueType and
// brand fonts by face and height (opening a face costs more than the rest of a run).
struct Process {
    std::vector<const void*> fonts;
    std::vector<DRVFN> table;
    std::map<uint32_t, FONTOBJ*> engineFonts;
    // The record the device fonts are realised through: the engine asks it for their
    // widths whenever it lays out a string, so it lives with the fonts.
    PrinterPdev fontRecord{};
    Process() {
        Check(standin::spooler::OpenStore(":memory:"));
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        Check(standin::spooler::AddPrinter(setup));
        DRVENABLEDATA ded{};
        Check(DrvEnableDriver(DDI_DRIVER_VERSION_NT4, sizeof(ded), &ded) != FALSE);
        for (uint32_t code : kOfferedCodes) fonts.push_back(MetricsRecord(code));
        fontRecord.dwSignature = kPdevSignature;
        fontRecord.dwSignature2 = kPdevSignature;
        fontRecord.ppDevFont = fonts.data();
        fontRecord.cDevFonts = static_cast<uint8_t>(fonts.size());
        fontRecord.dm.Public.dmPrintQuality = 600;
        table = {
            {INDEX_DrvQueryFont, reinterpret_cast<PFN>(&DrvQueryFont)},
            {INDEX_DrvQueryFontTree, reinterpret_cast<PFN>(&DrvQueryFontTree)},
            {INDEX_DrvQueryFontData, reinterpret_cast<PFN>(&DrvQueryFontData)},
            {INDEX_DrvQueryAdvanceWidths, reinterpret_cast<PFN>(&DrvQueryAdvanceWidths)},
            {INDEX_DrvGetGlyphMode, reinterpret_cast<PFN>(&DrvGetGlyphMode)},
            {INDEX_DrvTextOut, reinterpret_cast<PFN>(&DrvTextOut)},
            {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)},
            {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)},
            {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&DrvStretchBlt)},
        };
    }
    // A TrueType face (kind 0), a brand face (kind 1) or a device font (kind 2), kept for
    // the process.
    FONTOBJ* Font(uint32_t kind, uint32_t face, LONG height) {
        const uint32_t key = (kind << 16) | (face << 8) | static_cast<uint32_t>(height);
        auto found = engineFonts.find(key);
        if (found != engineFonts.end()) return found->second;
        eng::FontRequest request;
        request.height = height;
        request.resolution = SIZE{600, 600};
        if (kind == 2) {
            request.kind = eng::FontKind::Device;
            request.face = 1 + face % 3;
            request.dhpdev = &fontRecord;
            request.table = &table;
        } else {
            request.kind = eng::FontKind::TrueType;
            request.faceName = kind == 1 ? kBrandFaces[face] : kTrueTypeFaces[face];
        }
        FONTOBJ* font = eng::MakeFont(request);
        if (font != nullptr && kind == 1) font->flFontType = (font->flFontType & ~FO_TYPE_TRUETYPE) | FO_TYPE_RASTER;
        engineFonts[key] = font;
        return font;
    }
};

// One input's printer, record and surface, given back in reverse order.
struct Job {
    HANDLE printer = nullptr;
    HDEV hdev = nullptr;
    HSURF hsurf = nullptr;
    SURFOBJ* pso = nullptr;
    TranslationRecord xlate{};
    std::unique_ptr<PrinterPdev> pdev = std::make_unique<PrinterPdev>();
    std::vector<STROBJ*> strings;

    ~Job() {
        for (STROBJ* s : strings) eng::DeleteString(s);
        if (pso != nullptr) EngUnlockSurface(pso);
        if (hsurf != nullptr) EngDeleteSurface(hsurf);
        if (hdev != nullptr) {
            eng::BindDeviceDriver(hdev, nullptr, 0);
            eng::DeleteDevice(hdev);
        }
        FreeTextSettings(pdev.get());
        FreeGlyphCache(pdev.get());
        FreeBlockPool(pdev->pPool);
        if (printer != nullptr) ClosePrinter(printer);
        standin::ClearRegistry();
    }
};

void SetValue(HANDLE printer, const char16_t* name, DWORD type, std::vector<BYTE> bytes) {
    std::u16string n = name;
    SetPrinterDataW(printer, n.data(), type, bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()));
}

// The list's last four bytes are zero and lie inside the size the record keeps.
void CheckList(const WCHAR* list, uint32_t size) {
    Check(list != nullptr && size >= 4);
    const auto* bytes = reinterpret_cast<const BYTE*>(list);
    for (uint32_t i = size - 4; i < size; ++i) Check(bytes[i] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Process process;
    Reader in(data, size);
    standin::ResetFaults();
    Job job;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = kPrinter;
    Check(OpenPrinterW(name.data(), &job.printer, &defaults) != FALSE);

    // Every value is written for each input, so that none of an earlier one is left; an
    // absent one is written empty, which the library reads as it reads a missing one.
    const uint8_t present = in.U8();
    const char16_t* const names[] = {u"TTNear", u"TTSubstTable", u"THNear", u"THSubstTable"};
    for (int i = 0; i < 4; ++i) {
        if ((present & (1u << i)) == 0) {
            SetValue(job.printer, names[i], REG_BINARY, {});
            continue;
        }
        const DWORD type = kTypes[in.U8() & 7];
        const bool near = i % 2 == 0;
        SetValue(job.printer, names[i], type, in.Bytes(near ? in.U8() & 7 : in.U8()));
    }
    DWORD kanjiType = REG_NONE;
    std::vector<BYTE> kanji;
    if ((present & 0x10) != 0) standin::SetRegistryKey(HKEY_LOCAL_MACHINE, kKanjiServerKey);
    if ((present & 0x20) != 0) {
        kanjiType = kTypes[in.U8() & 7];
        kanji = in.Bytes(in.U8());
        standin::SetRegistryValue(HKEY_LOCAL_MACHINE, kKanjiServerKey, kKanjiCharacterSetValue, kanjiType, kanji);
    }

    PrinterPdev* pdev = job.pdev.get();
    pdev->dwSignature = kPdevSignature;
    pdev->dwSignature2 = kPdevSignature;
    pdev->hPrinter = job.printer;
    pdev->pPool = CreateBlockPool();
    Check(pdev->pPool != nullptr);
    pdev->hModule = GetModuleHandleW(nullptr);
    job.xlate.cMaxColors = 2;
    job.xlate.ajFormats[0] = 1;
    job.xlate.ajFormats[1] = 255;
    job.xlate.ajColorCode[0] = 255;
    pdev->pXlate = &job.xlate;
    pdev->ppDevFont = process.fonts.data();
    pdev->cDevFonts = static_cast<uint8_t>(process.fonts.size());
    pdev->cbOutBufSize = kOutBufCapacity;
    ResetOutputBuffer(pdev);

    if (!SetUpTextSettings(pdev)) std::abort();
    CheckList(pdev->pTTSubst, pdev->cbTTSubst);
    CheckList(pdev->pTHSubst, pdev->cbTHSubst);
    // The same reading as the registry's own bytes: a whole "JIS78" within 20 bytes.
    const bool registryValue = (present & 0x30) == 0x30;
    const bool jis78 = registryValue && kanji.size() <= kKanjiValueBytes &&
                       IsJis78Value(kanjiType, kanji.data(), static_cast<DWORD>(kanji.size()));
    Check(pdev->fJis78 == (jis78 ? 1u : 0u));

    pdev->dm.Public.dmPrintQuality = 600;
    pdev->dm.Private.Flags |= ((present & 0x40) != 0 ? devmode_flag::TTToDevice : 0) |
                              ((present & 0x80) != 0 ? devmode_flag::BrandToDevice : 0);
    pdev->Cell.Zoom = 100;
    pdev->Cell.PagesPerSheet = 1;
    pdev->dm.Private.PagesPerSheet = 1;
    pdev->rclForm = {0, 0, 600, 900};
    pdev->sizlPrintable = {3600, 5400};
    pdev->rclPage = {0, 0, 3600, 5400};
    pdev->rclSaved = pdev->rclPage;
    ResetPrinterState(pdev);
    pdev->wVectorRes = 600;
    pdev->fPageDrawn = 1;

    job.hdev = eng::CreateDevice(job.printer, kSelf, u"");
    Check(job.hdev != nullptr);
    eng::BindDevicePdev(job.hdev, pdev);
    eng::BindDeviceDriver(job.hdev, process.table.data(), static_cast<ULONG>(process.table.size()));
    job.hsurf = EngCreateDeviceSurface(static_cast<DHSURF>(pdev), SIZEL{3600, 5400}, BMF_1BPP);
    Check(job.hsurf != nullptr);
    Check(EngAssociateSurface(job.hsurf, job.hdev, HOOK_TEXTOUT | HOOK_BITBLT | HOOK_COPYBITS | HOOK_STRETCHBLT) !=
          FALSE);
    job.pso = EngLockSurface(job.hsurf);
    Check(job.pso != nullptr);

    for (int call = 0; call < 3; ++call) {
        const uint8_t fontByte = in.U8();
        const LONG height = 8 + in.U8() % 8 * 12;
        const uint8_t length = in.U8() & 15;
        std::u16string text;
        for (uint8_t i = 0; i < length; ++i) text += static_cast<char16_t>(in.U16());
        if (text.empty()) continue;
        FONTOBJ* font = process.Font(std::min(fontByte & 3, 2), (fontByte >> 2) & 3, height);
        if (font == nullptr) continue;
        eng::StringRequest string;
        string.text = text;
        string.origin = POINTL{200, 400};
        STROBJ* s = eng::MakeString(font, string);
        if (s == nullptr) continue;
        job.strings.push_back(s);
        BRUSHOBJ fore{};
        fore.iSolidColor = 0;
        POINTL org{0, 0};
        DrvTextOut(job.pso, s, font, nullptr, nullptr, nullptr, &fore, nullptr, &org, 0x0D0D);
    }

    std::vector<BYTE> bytes = {0x1C, 'Y'};
    const std::vector<BYTE> written = standin::spooler::PortBytes(kPrinter);
    bytes.insert(bytes.end(), written.begin(), written.end());
    bytes.insert(bytes.end(), pdev->ajOutBuf, pdev->ajOutBuf + pdev->cbOutBuf);
    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(bytes);
    Check(vtrx::CountUndecodable(commands) == 0);
    Check(vtrx::CountProblems(commands) == 0);
    return 0;
}
