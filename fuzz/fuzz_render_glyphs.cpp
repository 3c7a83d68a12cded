// Arbitrary glyph bitmaps (sizes, origins, blank and huge glyphs, bits) and strings of
// them through the glyph path: the printer glyph cache, the glyph images and the glyph
// text of a string, on a device record of the sample model. No call may crash or read
// outside a bitmap (each lies in a block of exactly its size), and every byte written
// must decode as a command.
//
// Input, read front to back (missing bytes read as 0):
//   set-up byte (render_fixture.h: bit 2 300 dpi, bit 3 a turned page of two a sheet),
//   scale byte (one of 25, 75, 100, 150), budget byte (x 256 bytes of download memory);
//   then glyphs, each: route byte (bits 0-1: cache, image, scaled image, string; bit 2:
//   the position's image left to the engine's font), width and height (16 bits each,
//   negative ones kept), origin x and y and position x and y (16 bits each), the
//   glyph handle (16 bits), then the bitmap's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/render_fixture.h"
#include "platform/engine/fonts_testing.h"
#include "render/glyph_cache.h"
#include "render/glyph_images.h"
#include "render/glyph_text.h"
#include "render/sheet.h"

namespace {

using namespace render_fuzz;

constexpr char16_t kPrinter[] = u"Tessaline A3 Glyph Fuzz";
constexpr ULONG kScales[4] = {25, 75, 100, 150};
// Largest bitmap a glyph brings, so that each input stays quick.
constexpr size_t kMaxBitmapBytes = 1 << 16;

struct Fixture {
    Device* device = nullptr;
    FONTOBJ* font = nullptr;
};

Fixture* SampleFixture() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        f->device = MakeSampleDevice(kPrinter, nullptr, 0);
        eng::FontRequest request;
        request.faceName = u"Arial";
        request.height = 40;
        f->font = eng::MakeFont(request);
        if (f->font == nullptr) {
            request.faceName = u"ＭＳ 明朝";
            f->font = eng::MakeFont(request);
        }
        Check(f->font != nullptr);
        return f;
    }();
    return fixture;
}

// A GLYPHBITS in a block of exactly its header and rows.
struct FuzzGlyph {
    std::unique_ptr<BYTE[]> block;
    GLYPHDEF def{};
};

FuzzGlyph ReadGlyph(Reader& in, int16_t cx, int16_t cy, POINTL origin) {
    FuzzGlyph glyph;
    size_t rows = 0;
    if (cx > 0 && cy > 0) rows = static_cast<size_t>((cx + 7) / 8) * static_cast<size_t>(cy);
    if (rows > kMaxBitmapBytes) {
        cy = static_cast<int16_t>(kMaxBitmapBytes / static_cast<size_t>((cx + 7) / 8));
        rows = static_cast<size_t>((cx + 7) / 8) * static_cast<size_t>(cy);
    }
    const size_t bytes = offsetof(GLYPHBITS, aj) + rows;
    glyph.block.reset(new BYTE[bytes]);
    auto* bits = reinterpret_cast<GLYPHBITS*>(glyph.block.get());
    bits->ptlOrigin = origin;
    bits->sizlBitmap = SIZEL{cx, cy};
    // Sparse input bits: a short input still makes tall glyphs with repeated rows.
    for (size_t i = 0; i < rows; ++i) bits->aj[i] = in.More() ? in.U8() : static_cast<BYTE>(i * 37);
    glyph.def.pgb = bits;
    return glyph;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture* fixture = SampleFixture();
    Reader in(data, size);
    const uint8_t setup = static_cast<uint8_t>(in.U8() & (kSetup300Dpi | kSetupTurnedTwoUp));
    std::unique_ptr<PrinterPdev> pdev = MakeRecord(fixture->device, in, setup, kScales, [](DriverDevmode&) {});
    EmptyGlyphCache(pdev.get());
    pdev->cbDownloadLeft = static_cast<int32_t>(in.U8()) * 256;
    pdev->fPageDrawn = 1;
    XFORMOBJ* xform = FONTOBJ_pxoGetXform(fixture->font);

    for (int n = 0; n < 16 && in.More(); ++n) {
        const uint8_t route = in.U8();
        const int16_t cx = in.I16();
        const int16_t cy = in.I16();
        const POINTL origin{in.I16(), in.I16()};
        POINTL position{in.I16(), in.I16()};
        const HGLYPH hg = static_cast<uint16_t>(in.I16());
        FuzzGlyph glyph = ReadGlyph(in, cx, cy, origin);
        GLYPHPOS pos{hg, (route & 4) != 0 ? nullptr : &glyph.def, position};
        switch (route & 3) {
            case 0: FontCache(pdev.get(), fixture->font, xform, static_cast<uint16_t>(hg), &pos, nullptr); break;
            case 1: SendGlyphImage(pdev.get(), &pos, &position, fixture->font); break;
            case 2: SendScaledGlyphImage(pdev.get(), &pos, nullptr, fixture->font); break;
            default: {
                // A string of the glyph three times, one a space of its own.
                GLYPHPOS positions[3] = {pos, pos, pos};
                positions[1].ptl.x += cx;
                positions[2].ptl.x += 2 * static_cast<LONG>(cx);
                char16_t text[4] = {static_cast<char16_t>(hg), u' ', static_cast<char16_t>(hg), 0};
                STROBJ string{};
                string.cGlyphs = 3;
                string.flAccel = SO_HORIZONTAL;
                string.ulCharInc = (route & 8) != 0 ? static_cast<ULONG>(cx & 0xFF) : 0;
                string.pgp = positions;
                string.pwszOrg = reinterpret_cast<LPWSTR>(text);
                TextCall call{nullptr, &string, fixture->font, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              0x0D0D, xform};
                DrawTextAsGlyphs(pdev.get(), call, 0, RECTL{0, 0, 4000, 6000});
                break;
            }
        }
    }
    CheckOutput(fixture->device, pdev.get(), setup);
    FreeGlyphCache(pdev.get());
    ReleaseRecord(std::move(pdev));
    return 0;
}
