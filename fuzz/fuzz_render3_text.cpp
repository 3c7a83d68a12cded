// Printer data and the system's kanji value as the user-mode graphics library reads them
// when the engine enables a device record (DrvEnablePDEV of the sample model, the model
// file as the ninth argument), then text through DrvTextOut in a TrueType face, a face of
// the font brand and a device font: nothing may crash or read outside a value, both
// substitution lists end in four zero bytes inside the size the record keeps, the code set
// is JIS78 exactly when the value is a whole "JIS78", and every byte written decodes.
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
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_loader_nt351.h"
#include "nt351/render/driver_entry.h"
#include "nt351/render/kanji_code_set.h"
#include "platform/base/testing.h"
#include "platform/base/testing_services.h"
#include "platform/base/winbase.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/fonts_testing.h"
#include "platform/engine/player.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/ddi.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/services.h"
#include "tools/vtrx_decoder.h"

namespace {

namespace eng = standin::engine;

constexpr char16_t kPrinter[] = u"Gr3 Text Fuzz";
// The sample model's offered fonts without a card: Courier, Minchou, vertical Minchou.
constexpr ULONG kDeviceFaces[] = {3, 15, 19};
const char16_t* const kTrueTypeFaces[] = {u"ＭＳ 明朝", u"@ＭＳ 明朝", u"ＴＨ 明朝", u"Arial"};
const char16_t* const kBrandFaces[] = {u"TH 明朝", u"@TH 明朝", u"TH ｺﾞｼｯｸ", u"ＭＳ 明朝"};
const DWORD kTypes[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_SZ, REG_BINARY};

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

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

// Made once per process: the store with the printer, the library enabled (its resources
// the program's own), the default device mode, an engine device and its surface, and
// the fonts by kind, face and height, realised once (opening a face costs more than the
// rest of a run); device fonts through a record kept for the process, since the engine
// asks their record for widths whenever it lays out a string.
struct Process {
    HANDLE printer = nullptr;
    DriverDevmode devmode{};
    std::u16string model = Wide(QEL_FUZZ_MODEL);
    std::vector<DRVFN> table;
    DHPDEV fontRecord = nullptr;
    HDEV hdev = nullptr;
    HSURF hsurf = nullptr;
    std::map<uint32_t, FONTOBJ*> fonts;

    Process() {
        Check(standin::spooler::OpenStore(":memory:"));
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        setup.dataFile = model;
        Check(standin::spooler::AddPrinter(setup));
        std::u16string name = kPrinter;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        Check(OpenPrinterW(name.data(), &printer, &defaults) != FALSE);
        DRVENABLEDATA ded{};
        Check(DrvEnableDriver(kDdiDriverVersionNt351, sizeof(ded), &ded) != FALSE);
        table.assign(ded.pdrvfn, ded.pdrvfn + ded.c);
        SetLibraryModule(GetModuleHandleW(nullptr));
        ModelData* data = ReadModelDescription(model.c_str());
        Check(data != nullptr);
        SetDefaultDevmode(&devmode, kPrinter, data, TRUE);
        GlobalFree(data);
        fontRecord = Enable();
        Check(fontRecord != nullptr);
        hdev = eng::CreateDevice(printer, u"/proc/self/exe", model);
        Check(hdev != nullptr);
        eng::BindDeviceDriver(hdev, table.data(), static_cast<ULONG>(table.size()));
        hsurf = EngCreateDeviceSurface(static_cast<DHSURF>(fontRecord), SIZEL{3600, 5400}, BMF_1BPP);
        Check(hsurf != nullptr);
        Check(EngAssociateSurface(hsurf, hdev, HOOK_TEXTOUT | HOOK_BITBLT | HOOK_COPYBITS | HOOK_STRETCHBLT) !=
              FALSE);
    }
    DHPDEV Enable() {
        std::u16string device = kPrinter;
        GDIINFO gdi{};
        DEVINFO devinfo{};
        return DrvEnablePDEV(AsDevmodeW(&devmode), nullptr, 0, nullptr, sizeof gdi, reinterpret_cast<ULONG*>(&gdi),
                             sizeof devinfo, &devinfo, reinterpret_cast<HDEV>(model.data()), device.data(), printer);
    }
    // A TrueType face (kind 0), a brand face (kind 1) or a device font (kind 2).
    FONTOBJ* Font(uint32_t kind, uint32_t face, LONG height) {
        const uint32_t key = (kind << 16) | (face << 8) | static_cast<uint32_t>(height);
        auto found = fonts.find(key);
        if (found != fonts.end()) return found->second;
        eng::FontRequest request;
        request.height = height;
        request.resolution = SIZE{600, 600};
        if (kind == 2) {
            request.kind = eng::FontKind::Device;
            request.face = kDeviceFaces[face % 3];
            request.dhpdev = fontRecord;
            request.table = &table;
        } else {
            request.kind = eng::FontKind::TrueType;
            request.faceName = kind == 1 ? kBrandFaces[face] : kTrueTypeFaces[face];
        }
        FONTOBJ* font = eng::MakeFont(request);
        if (font != nullptr && kind == 1) font->flFontType = (font->flFontType & ~FO_TYPE_TRUETYPE) | FO_TYPE_RASTER;
        fonts[key] = font;
        return font;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Process process;
    Reader in(data, size);
    standin::ResetFaults();
    standin::ClearRegistry();

    // Every value is written for each input, so that none of an earlier one is left; an
    // absent one is written empty, which the library reads as it reads a missing one.
    const uint8_t present = in.U8();
    const char16_t* const names[] = {u"TTNear", u"TTSubstTable", u"THNear", u"THSubstTable"};
    for (int i = 0; i < 4; ++i) {
        if ((present & (1u << i)) == 0) {
            SetValue(process.printer, names[i], REG_BINARY, {});
            continue;
        }
        const DWORD type = kTypes[in.U8() & 7];
        const bool near = i % 2 == 0;
        SetValue(process.printer, names[i], type, in.Bytes(near ? in.U8() & 7 : in.U8()));
    }
    DWORD kanjiType = REG_NONE;
    std::vector<BYTE> kanji;
    if ((present & 0x10) != 0) standin::SetRegistryKey(HKEY_LOCAL_MACHINE, kKanjiServerKey);
    if ((present & 0x20) != 0) {
        kanjiType = kTypes[in.U8() & 7];
        kanji = in.Bytes(in.U8());
        standin::SetRegistryValue(HKEY_LOCAL_MACHINE, kKanjiServerKey, kKanjiCharacterSetValue, kanjiType, kanji);
    }
    process.devmode.Private.Flags &= ~(devmode_flag::TTToDevice | devmode_flag::BrandToDevice);
    process.devmode.Private.Flags |= ((present & 0x40) != 0 ? devmode_flag::TTToDevice : 0) |
                                     ((present & 0x80) != 0 ? devmode_flag::BrandToDevice : 0);

    DHPDEV dhpdev = process.Enable();
    Check(dhpdev != nullptr);
    auto* pdev = static_cast<PrinterPdev*>(dhpdev);
    CheckList(pdev->pTTSubst, pdev->cbTTSubst);
    CheckList(pdev->pTHSubst, pdev->cbTHSubst);
    // The same reading as the registry's own bytes: a whole "JIS78" within 20 bytes.
    const bool registryValue = (present & 0x30) == 0x30;
    const bool jis78 = registryValue && kanji.size() <= kKanjiValueBytes &&
                       IsJis78Value(kanjiType, kanji.data(), static_cast<DWORD>(kanji.size()));
    Check(pdev->fJis78 == (jis78 ? 1u : 0u));

    // The job's record draws on the process's surface; the page is set up and in
    // graphics mode, nothing written yet.
    eng::BindDevicePdev(process.hdev, dhpdev);
    SURFOBJ* pso = EngLockSurface(process.hsurf);
    Check(pso != nullptr);
    pso->dhpdev = dhpdev;
    pdev->flMode &= ~mode_bit::CharacterMode;
    pdev->wVectorRes = static_cast<uint16_t>(pdev->dm.Public.dmPrintQuality);
    pdev->fPageDrawn = 1;
    standin::spooler::ClearPort(kPrinter);
    std::vector<STROBJ*> strings;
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
        strings.push_back(s);
        BRUSHOBJ fore{};
        fore.iSolidColor = 0;
        POINTL org{0, 0};
        DrvTextOut(pso, s, font, nullptr, nullptr, nullptr, &fore, nullptr, &org, 0x0D0D);
    }

    std::vector<BYTE> bytes = {0x1C, 'Y'};
    const std::vector<BYTE> written = standin::spooler::PortBytes(kPrinter);
    bytes.insert(bytes.end(), written.begin(), written.end());
    bytes.insert(bytes.end(), pdev->ajOutBuf, pdev->ajOutBuf + pdev->cbOutBuf);
    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(bytes);
    Check(vtrx::CountUndecodable(commands) == 0);
    Check(vtrx::CountProblems(commands) == 0);

    for (STROBJ* s : strings) eng::DeleteString(s);
    pso->dhpdev = process.fontRecord;
    EngUnlockSurface(pso);
    eng::BindDevicePdev(process.hdev, process.fontRecord);
    DrvDisablePDEV(dhpdev);
    return 0;
}
