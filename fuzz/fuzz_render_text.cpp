// Arbitrary strings, glyph handles, positions, fonts, transforms and clips through
// DrvTextOut on a whole device record of the sample model (its device fonts offered,
// its substitution pairs loaded): no call may crash or read outside a buffer, and every
// byte the library writes must decode as a command.
//
// Input, read front to back (missing bytes read as 0):
//   set-up byte: bit 0 TrueType faces by printer fonts, bit 1 OCR fixed pitch, bit 2
//     300 dpi, bit 3 two pages a sheet with a turned page, bit 4 JIS78 printer fonts,
//     bit 5 text in black (the record always starts in graphics mode); then the scale
//     byte (100, 50, 150 or 66 percent);
//   then up to four calls, each:
//     font byte: bits 0-1 the kind (device font, TrueType face, a font object the engine
//       never made, a device font the record does not offer), bits 2-3 the TrueType face,
//       bit 4 italic, bit 5 bold; the face byte; em height and escapement (16 bits each);
//     length byte (characters, up to 63) and the characters (16 bits each);
//     flags byte: bit 0 the characters' own advances (one byte each follows), bit 1
//       positions read in batches of three, bit 2 overwritten glyph handles (32 bits
//       each follow), bit 3 overwritten positions (two 16-bit numbers each follow), bits
//       4-5 the clip (none, a rectangle, a region of rectangles, a region too large for
//       a clip path), bit 6 an opaque rectangle, bit 7 an extra rectangle;
//     the clip's and rectangles' coordinates (16 bits each).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/render_fixture.h"
#include "platform/engine/fonts_testing.h"
#include "platform/engine/objects_testing.h"
#include "render/ddi.h"

namespace {

using namespace render_fuzz;

constexpr char16_t kPrinter[] = u"Tessaline A3 Text Fuzz";
constexpr uint8_t kSetupJis78 = 0x10;
constexpr uint8_t kSetupTextBlack = 0x20;
constexpr uint8_t kSetupSubstitute = 0x01;
constexpr uint8_t kSetupOcrFixed = 0x02;
constexpr ULONG kScales[4] = {100, 50, 150, 66};
const char16_t* const kFaces[4] = {u"ＭＳ ゴシック", u"ＭＳ 明朝", u"Arial", u"@ＭＳ 明朝"};

struct TextDevice {
    Device* device = nullptr;
    std::vector<DRVFN> table;
    DHPDEV dhpdev = nullptr;
    PrinterPdev* pdev = nullptr;
    SURFOBJ* pso = nullptr;
};

// One enabled record on a surface that hooks text, made once.
TextDevice* SampleTextDevice() {
    static TextDevice* made = [] {
        auto* t = new TextDevice;
        DRVENABLEDATA ded{};
        Check(DrvEnableDriver(0x20000, sizeof(ded), &ded));
        t->table.assign(ded.pdrvfn, ded.pdrvfn + ded.c);
        t->device = MakeSampleDevice(kPrinter, t->table.data(), static_cast<ULONG>(t->table.size()));
        std::u16string name = kPrinter;
        GDIINFO gdi{};
        DEVINFO info{};
        t->dhpdev = DrvEnablePDEV(AsDevmodeW(&t->device->devmode), nullptr, 0, nullptr, sizeof(gdi),
                                  reinterpret_cast<ULONG*>(&gdi), sizeof(info), &info, t->device->hdev, name.data(),
                                  t->device->printer);
        Check(t->dhpdev != nullptr);
        t->pdev = static_cast<PrinterPdev*>(t->dhpdev);
        eng::BindDevicePdev(t->device->hdev, t->dhpdev);
        HSURF surface = EngCreateDeviceSurface(static_cast<DHSURF>(t->dhpdev), SIZEL{4000, 6000}, BMF_24BPP);
        Check(surface != nullptr);
        Check(EngAssociateSurface(surface, t->device->hdev,
                                  HOOK_TEXTOUT | HOOK_BITBLT | HOOK_COPYBITS | HOOK_STRETCHBLT | HOOK_FILLPATH |
                                      HOOK_STROKEPATH | HOOK_PAINT));
        t->pso = EngLockSurface(surface);
        Check(t->pso != nullptr);
        return t;
    }();
    return made;
}

// The record as the input's set-up asks, in graphics mode with its caches forgotten.
void Prepare(TextDevice* t, Reader& in, uint8_t setup) {
    PrinterPdev* pdev = t->pdev;
    const int16_t dpi = (setup & kSetup300Dpi) != 0 ? 300 : 600;
    pdev->dm.Public.dmPrintQuality = dpi;
    pdev->Cell.Zoom = static_cast<uint16_t>(kScales[in.U8() % 4]);
    pdev->Cell.PagesPerSheet = 1;
    pdev->SheetStart.lOrientation = DMORIENT_PORTRAIT;
    pdev->dm.Public.dmOrientation = DMORIENT_PORTRAIT;
    if ((setup & kSetupTurnedTwoUp) != 0) {
        pdev->Cell.PagesPerSheet = 2;
        pdev->dm.Public.dmOrientation = DMORIENT_LANDSCAPE;
        pdev->arclCell[0] = {100, 200, 2100, 3200};
    }
    uint32_t& flags = pdev->dm.Private.Flags;
    flags &= ~(devmode_flag::Jis78 | devmode_flag::TextBlack | devmode_flag::TTToDevice |
               devmode_flag::OcrFixedPitch | devmode_flag::AllBitmap);
    if ((setup & kSetupJis78) != 0) flags |= devmode_flag::Jis78;
    if ((setup & kSetupTextBlack) != 0) flags |= devmode_flag::TextBlack;
    if ((setup & kSetupSubstitute) != 0) flags |= devmode_flag::TTToDevice;
    if ((setup & kSetupOcrFixed) != 0) flags |= devmode_flag::OcrFixedPitch;
    ResetPrinterState(pdev);
    pdev->flMode &= ~(mode_bit::CharacterMode | mode_bit::DoubledCoordinates | mode_bit::OutputFailed);
    pdev->cCoordFactor = 1;
    if (dpi == 300) {
        pdev->flMode |= mode_bit::DoubledCoordinates;
        pdev->cCoordFactor = 2;
    }
    pdev->wVectorRes = static_cast<uint16_t>(dpi);
    pdev->fPageDrawn = 1;
    pdev->Clip.rclClip = {0, 0, 0, 0};
    ResetOutputBuffer(pdev);
    standin::spooler::ClearPort(t->device->printerName);
}

FONTOBJ* MakeCallFont(TextDevice* t, Reader& in, uint8_t kind, FONTOBJ* stray) {
    const uint8_t face = in.U8();
    const LONG height = 1 + static_cast<uint16_t>(in.I16()) % 2000;
    const LONG escapement = in.I16();
    eng::FontRequest request;
    request.height = height;
    request.escapement = escapement;
    request.italic = (kind & 0x10) != 0;
    request.weight = (kind & 0x20) != 0 ? 700 : 400;
    request.resolution = SIZE{t->pdev->dm.Public.dmPrintQuality, t->pdev->dm.Public.dmPrintQuality};
    switch (kind & 3) {
        case 0:
            request.kind = eng::FontKind::Device;
            request.face = 1 + face % t->pdev->cDevFonts;
            request.dhpdev = t->dhpdev;
            request.table = &t->table;
            return eng::MakeFont(request);
        case 1:
            request.kind = eng::FontKind::TrueType;
            request.faceName = kFaces[(kind >> 2) & 3];
            return eng::MakeFont(request);
        case 2:
            stray->flFontType = FO_TYPE_TRUETYPE;
            stray->iFace = face;
            return stray;
        default:
            stray->flFontType = FO_TYPE_DEVICE;
            stray->iFace = face;
            return stray;
    }
}

void CallOnce(TextDevice* t, Reader& in) {
    const uint8_t kind = in.U8();
    FONTOBJ stray{};
    FONTOBJ* font = MakeCallFont(t, in, kind, &stray);
    const size_t length = in.U8() % 64;
    std::u16string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char16_t>(static_cast<uint16_t>(in.I16()));
    const uint8_t flags = in.U8();
    eng::StringRequest request;
    request.text = text.empty() ? u"A" : text;
    request.origin = POINTL{static_cast<uint16_t>(in.I16()) % 5000, static_cast<uint16_t>(in.I16()) % 7000};
    if ((flags & 1) != 0) {
        for (size_t i = 0; i < request.text.size(); ++i) request.advances.push_back(static_cast<int8_t>(in.U8()));
    }
    request.batch = (flags & 2) != 0 ? 3 : 0;
    request.listed = (flags & 2) == 0;
    // A font object the engine never made has no strings: the string gets an engine font.
    FONTOBJ* stringFont = font;
    FONTOBJ* helper = nullptr;
    if (font == &stray || font == nullptr) {
        eng::FontRequest r;
        r.kind = eng::FontKind::TrueType;
        r.faceName = u"Arial";
        r.height = 40;
        helper = eng::MakeFont(r);
        stringFont = helper;
    }
    STROBJ* s = stringFont != nullptr ? eng::MakeString(stringFont, request) : nullptr;
    if (s != nullptr && s->pgp != nullptr) {
        for (ULONG i = 0; i < s->cGlyphs; ++i) {
            if ((flags & 4) != 0) s->pgp[i].hg = static_cast<HGLYPH>(static_cast<uint16_t>(in.I16())) << 8 | in.U8();
            if ((flags & 8) != 0) s->pgp[i].ptl = POINTL{in.I16(), in.I16()};
        }
    }
    eng::Owned<CLIPOBJ> clip;
    switch ((flags >> 4) & 3) {
        case 1: clip.reset(eng::MakeRectClip(ReadRect(in))); break;
        case 2: clip.reset(eng::MakeComplexClip({ReadRect(in), ReadRect(in), ReadRect(in)})); break;
        case 3: {
            std::vector<RECTL> rects;
            const RECTL first = ReadRect(in);
            for (LONG i = 0; i < 400; ++i) rects.push_back(RECTL{first.left + i * 4, first.top, first.left + i * 4 + 2, first.top + 50});
            clip.reset(eng::MakeComplexClip(rects));
            break;
        }
        default: break;
    }
    RECTL opaque = ReadRect(in);
    RECTL extra[2] = {ReadRect(in), {0, 0, 0, 0}};
    BRUSHOBJ fore{};
    fore.iSolidColor = static_cast<ULONG>(in.U8()) * 0x010101;
    BRUSHOBJ back{};
    back.iSolidColor = 0xFFFFFF;
    POINTL org{0, 0};
    if (font != nullptr && s != nullptr) {
        DrvTextOut(t->pso, s, font, clip.get(), (flags & 0x80) != 0 ? extra : nullptr,
                   (flags & 0x40) != 0 ? &opaque : nullptr, &fore, &back, &org, 0x0D0D);
    }
    if (s != nullptr) eng::DeleteString(s);
    if (helper != nullptr) eng::DeleteFont(helper);
    if (font != nullptr && font != &stray) eng::DeleteFont(font);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextDevice* t = SampleTextDevice();
    Reader in(data, size);
    const uint8_t setup = static_cast<uint8_t>(in.U8() & ~kSetupCharacterMode);
    Prepare(t, in, setup);
    for (int calls = 0; calls < 4 && in.More(); ++calls) CallOnce(t, in);
    CheckOutput(t->device, t->pdev, setup);
    Check(eng::LiveFontObjects().fonts == 0 && eng::LiveFontObjects().strings == 0);
    return 0;
}
