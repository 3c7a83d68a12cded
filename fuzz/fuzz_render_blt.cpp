// Arbitrary bitmaps, formats, colour translations, rectangles, clips, brushes and ROPs
// through the blt entry points on a device record of the sample model: no call may
// crash or read or write outside a bitmap (the bitmaps are engine bitmaps of their exact
// size), the caller's source bitmap must be unchanged afterwards, and every byte the
// library writes must decode as a command.
//
// Input, read front to back (missing bytes read as 0):
//   set-up byte: bits 0-1 entry point (DrvBitBlt, DrvStretchBlt, DrvCopyBits, DrvBitBlt
//     during a brush image), bit 2 300 dpi, bit 3 two pages per sheet with a turned
//     page, bit 4 everything as a bitmap, bit 5 inside a halftoning call, bit 6 start in
//     character mode without vector mode, bit 7 a second call on the same record;
//   scale byte (100, 50, 150 or 33 percent); ROP: a byte (bit 7: the next byte picks a
//     ROP4 of kRops, else the next two bytes are the ROP4);
//   source: format byte (none, 1, 4, 8, 16, 24, 32 bits; bit 3 bottom-up), width and
//     height bytes, then its bytes row by row;
//   translation byte (none, trivial, a table of 1 to 3 entries, each a colour byte);
//   brush byte (none, solid, hatch, one-bit pattern, colour pattern); mask byte;
//   clip: kind byte, then its rectangles and path records;
//   target rectangle, source point and source rectangle as 16-bit numbers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/devmode.h"
#include "fuzz/render_fixture.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/winddi_engine_draw.h"
#include "render/blt.h"
#include "render/ddi.h"
#include "render/graphics_commands.h"
#include "render/pdev.h"

namespace {

using namespace render_fuzz;

constexpr char16_t kPrinter[] = u"Tessaline A3 Blt Fuzz";
constexpr ULONG kScales[] = {100, 50, 150, 33};
// The ROP4s of every class, masked forms included.
constexpr ROP4 kRops[] = {0xCCCC, 0xAAAA, 0xF0F0, 0x6666, 0x6969, 0x69AA, 0xC0C0, 0xB8B8, 0xAAB8, 0xCCAA,
                          0xAACC, 0x0000, 0xFFFF, 0x5A5A, 0x8888, 0xEEEE, 0x3333, 0xFBFB, 0x1234, 0xAAF0};
constexpr ULONG kFormats[] = {0, BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP, BMF_1BPP};
constexpr ULONG kColours[] = {0x000000, 0xFFFFFF, 0x808080, 0x0000FF, 0xFF0000, 0xFFFFFFFF};
constexpr LONG kSurfaceSide = 640;

// An engine bitmap, unlocked and deleted at the end.
struct BitmapDeleter {
    void operator()(SURFOBJ* so) const {
        HSURF handle = so->hsurf;
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
};
using BitmapPtr = std::unique_ptr<SURFOBJ, BitmapDeleter>;

BitmapPtr MakeBitmap(LONG width, LONG height, ULONG format, bool topDown) {
    HBITMAP handle = EngCreateBitmap(SIZEL{width, height}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
    if (handle == nullptr) return nullptr;
    return BitmapPtr(EngLockSurface(handle));
}

// Every byte of a bitmap's rows, top row first.
std::vector<BYTE> Snapshot(const SURFOBJ* so) {
    std::vector<BYTE> bytes;
    if (so == nullptr) return bytes;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
        const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
        bytes.insert(bytes.end(), row, row + std::abs(so->lDelta));
    }
    return bytes;
}

// A source of the format the input names, its rows filled from the input.
BitmapPtr ReadSource(Reader& in) {
    const uint8_t kind = in.U8();
    const ULONG format = kFormats[kind % 8];
    const LONG width = 1 + in.U8() % 64;
    const LONG height = 1 + in.U8() % 48;
    if (format == 0) return nullptr;
    BitmapPtr so = MakeBitmap(width, height, format, (kind & 0x08) == 0);
    if (so == nullptr) return so;
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
        for (LONG i = 0; i < std::abs(so->lDelta); ++i) row[i] = in.More() ? in.U8() : static_cast<BYTE>(y * 31 + i);
    }
    return so;
}

XLATEOBJ* ReadTranslation(Reader& in) {
    const uint8_t kind = in.U8();
    switch (kind % 4) {
        case 0: return nullptr;
        case 1: return eng::MakeTrivialTranslation();
        default: {
            std::vector<ULONG> table(1 + (kind >> 2) % 3);
            for (ULONG& colour : table) colour = kColours[in.U8() % std::size(kColours)];
            return eng::MakeTableTranslation(table);
        }
    }
}

// The library's own brush realisation as the engine's callback.
BOOL Realize(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* pxlo, ULONG hatch) {
    return DrvRealizeBrush(pbo, target, pattern, mask, pxlo, hatch);
}

BRUSHOBJ* ReadBrush(Reader& in, SURFOBJ* target) {
    const uint8_t kind = in.U8();
    const ULONG colour = kColours[in.U8() % std::size(kColours)] & 0xFFFFFF;
    eng::PatternSpec pattern;
    switch (kind % 5) {
        case 0: return nullptr;
        case 1: return eng::MakeSolidBrush(colour);
        case 2: return eng::MakeHatchBrush(kind % 6, colour, 0xFFFFFF, Realize, target);
        case 3:
            for (int i = 0; i < 32; ++i) pattern.bits.push_back(in.U8());
            pattern.colors = {colour, 0xFFFFFF};
            pattern.topDown = (kind & 0x80) != 0;
            return eng::MakePatternBrush(pattern, Realize, target);
        default:
            pattern.format = BMF_24BPP;
            pattern.width = 1 + (kind >> 3) % 12;
            pattern.height = 1 + (kind >> 5) % 5;
            for (int i = 0; i < 48; ++i) pattern.bits.push_back(in.U8());
            return eng::MakePatternBrush(pattern, Realize, target);
    }
}

std::vector<eng::PathRecord> ReadRecords(Reader& in) {
    std::vector<eng::PathRecord> records(in.U8() % 6);
    for (eng::PathRecord& record : records) {
        record.flags = in.U8() & PD_ALL;
        const uint32_t count = in.U8() % 12;
        for (uint32_t i = 0; i < count; ++i) record.points.push_back({in.I16() * 16, in.I16() * 16});
    }
    return records;
}

// A clip of the kind the input names; null for none.
CLIPOBJ* ReadClip(Reader& in) {
    const uint8_t kind = in.U8();
    eng::ClipSpec desc;
    switch (kind % 6) {
        case 0: return nullptr;
        case 1: desc.complexity = DC_TRIVIAL; desc.bounds = ReadRect(in); break;
        case 2: desc.complexity = DC_RECT; desc.bounds = ReadRect(in); break;
        case 5: desc.complexity = static_cast<BYTE>(in.U8()); [[fallthrough]];
        default: {
            if (kind % 6 != 5) desc.complexity = DC_COMPLEX;
            const uint32_t rects = in.U8() % 8;
            for (uint32_t i = 0; i < rects; ++i) desc.rects.push_back(ReadRect(in));
            if ((kind & 0x10) != 0) desc.pathRecords = ReadRecords(in);
            desc.pathUnavailable = (kind & 0x20) != 0;
            desc.maxBatch = (kind >> 6) & 3;
            break;
        }
    }
    return eng::MakeClip(desc);
}

// The sample printer and its device, made once.
Device* SampleDevice() {
    static const DRVFN kTable[] = {{INDEX_DrvPaint, reinterpret_cast<PFN>(&DrvPaint)},
                                   {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)},
                                   {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)},
                                   {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&DrvStretchBlt)},
                                   {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&DrvRealizeBrush)}};
    static Device* device = MakeSampleDevice(kPrinter, kTable, 5);
    return device;
}

// One blt as the input describes it.
void BltOnce(Reader& in, PrinterPdev* pdev, SURFOBJ* pso, uint8_t setup) {
    const uint8_t ropByte = in.U8();
    ROP4 rop = (ropByte & 0x80) != 0 ? kRops[in.U8() % std::size(kRops)] : static_cast<ROP4>(in.U8() << 8 | in.U8());
    if ((ropByte & 0x40) != 0) rop |= 0xFFFF0000u;  // bits above the ROP4 are not the blt's
    BitmapPtr source = ReadSource(in);
    eng::Owned<XLATEOBJ> xlo(ReadTranslation(in));
    eng::Owned<BRUSHOBJ> brush(ReadBrush(in, pso));
    const uint8_t maskByte = in.U8();
    BitmapPtr mask;
    if ((maskByte & 1) != 0) mask = MakeBitmap(1 + maskByte % 40, 1 + maskByte % 17, BMF_1BPP, true);
    eng::Owned<CLIPOBJ> clip(ReadClip(in));
    RECTL trg = ReadRect(in);
    POINTL from{in.I16(), in.I16()};
    RECTL src = ReadRect(in);
    POINTL maskAt{in.I16(), in.I16()};
    const std::vector<BYTE> before = Snapshot(source.get());

    switch (setup & 3) {
        case 0:
        case 3: {
            if ((setup & 3) == 3) pdev->flMode |= mode_bit::BrushImage;
            DrvBitBlt(pso, source.get(), mask.get(), clip.get(), xlo.get(), &trg, source ? &from : nullptr,
                      mask ? &maskAt : nullptr, brush.get(), nullptr, rop);
            pdev->flMode &= ~mode_bit::BrushImage;
            break;
        }
        case 1:
            if (source == nullptr) break;
            DrvStretchBlt(pso, source.get(), mask.get(), clip.get(), xlo.get(), nullptr, nullptr, &trg, &src,
                          mask ? &maskAt : nullptr, HALFTONE);
            break;
        default:
            if (source == nullptr) break;
            DrvCopyBits(pso, source.get(), clip.get(), xlo.get(), &trg, &from);
            break;
    }
    Check(Snapshot(source.get()) == before);
    // Nothing of the call's re-issue state is left behind.
    Check(pdev->dwBltState == 0 && pdev->pcoSavedBlt == nullptr && pdev->dyBltAdjust == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Device* device = SampleDevice();
    Reader in(data, size);
    const uint8_t setup = in.U8();

    const bool bitmapMode = (setup & 0x10) != 0;
    std::unique_ptr<PrinterPdev> pdev = MakeRecord(device, in, setup, kScales, [&](DriverDevmode& devmode) {
        if (bitmapMode) devmode.Private.Flags |= devmode_flag::AllBitmap;
    });
    if ((setup & 0x20) != 0) device->xlate.jFlags = xlate_flag::InHalftone;
    device->xlate.ca = pdev->dm.Private.ColorAdjust;

    // The device surface, or the page bitmap the engine draws into when everything is a
    // bitmap; a small one bounds the engine's own work.
    HSURF hsurf = nullptr;
    BitmapPtr page;
    SURFOBJ* pso = nullptr;
    if (bitmapMode) {
        page = MakeBitmap(kSurfaceSide, kSurfaceSide, BMF_1BPP, true);
        Check(page != nullptr);
        page->dhpdev = pdev.get();
        pso = page.get();
    } else {
        hsurf = EngCreateDeviceSurface(static_cast<DHSURF>(pdev.get()), SIZEL{kSurfaceSide, kSurfaceSide}, BMF_24BPP);
        Check(hsurf != nullptr && EngAssociateSurface(hsurf, device->hdev, HOOK_PAINT | HOOK_BITBLT | HOOK_COPYBITS |
                                                                                       HOOK_STRETCHBLT));
        pso = EngLockSurface(hsurf);
        Check(pso != nullptr);
    }

    BltOnce(in, pdev.get(), pso, setup);
    if ((setup & 0x80) != 0) BltOnce(in, pdev.get(), pso, static_cast<uint8_t>(setup >> 1));
    const std::vector<BYTE> written = CheckOutput(device, pdev.get(), setup);
    // Everything as a bitmap: the engine draws, nothing goes to the printer.
    if (bitmapMode) Check(written.empty() && pdev->cbOutBuf == 0);

    if (!bitmapMode) {
        EngUnlockSurface(pso);
        EngDeleteSurface(hsurf);
    }
    page.reset();
    ReleaseRecord(std::move(pdev));
    return 0;
}
