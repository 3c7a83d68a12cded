// Arbitrary paths and clips through the four path entry points on a device record of
// the sample model: whatever the records (any flags, any counts, Bezier records of any
// length, empty records), points (tiny to huge) and clips (none, rectangles, regions,
// region paths, complexities no engine uses), no call may crash or write outside its
// buffers, and every byte the library writes must decode as a command.
//
// Input, read front to back (missing bytes read as 0):
//   set-up byte: bits 0-1 entry point (stroke, fill, stroke and fill, paint), bit 2
//     300 dpi, bit 3 two pages per sheet with a turned page, bit 4 winding fill, bit 5
//     small path limits, bit 6 start in character mode without vector mode, bit 7 a
//     second call on the same record;
//   scale byte (100, 50, 200 or 33 percent), mix byte (an entry of kMixes), brush byte,
//   line bytes (width, flags, style count, then the style lengths), transform byte;
//   clip: kind byte, then its rectangles and path; the figure's path: record count, then
//   per record a flags byte, a count byte, a shift byte and the points as 16-bit pairs.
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
#include "render/brushes.h"
#include "render/ddi.h"
#include "render/graphics_commands.h"
#include "render/pdev.h"

namespace {

using namespace render_fuzz;

constexpr char16_t kPrinter[] = u"Tessaline A3 Fuzz";
constexpr MIX kMixes[] = {0x0D0D, 0x0B0B, 0x0101, 0x1010, 0x0B0D, 0x0607, 0xB8B8, 0x0B05, 0x0000, 0x1111};
constexpr ULONG kScales[] = {100, 50, 200, 33};

// A coordinate in 28.4 fixed point: 16 bits shifted by up to 15, held within 32 bits.
FIX Coordinate(Reader& in, uint8_t shift) {
    const int64_t value = int64_t{in.I16()} * (int64_t{1} << (shift & 15));
    return static_cast<FIX>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Records exactly as read: any flags, any counts.
std::vector<eng::PathRecord> ReadRecords(Reader& in, uint32_t maxRecords) {
    std::vector<eng::PathRecord> records(in.U8() % (maxRecords + 1));
    for (eng::PathRecord& record : records) {
        record.flags = in.U8() & PD_ALL;
        const uint8_t countByte = in.U8();
        // Mostly short records; now and then a long one from a single point repeated.
        const uint32_t count = countByte < 0xF0 ? countByte % 24 : (countByte - 0xEF) * 700u;
        const uint8_t shift = in.U8();
        const POINTFIX first{Coordinate(in, shift), Coordinate(in, shift)};
        record.points.push_back(first);
        for (uint32_t i = 1; i < count; ++i) {
            if (!in.More()) {
                record.points.push_back({first.x + static_cast<FIX>(i * 16), first.y});
                continue;
            }
            record.points.push_back({Coordinate(in, shift), Coordinate(in, shift)});
        }
        if (count == 0) record.points.clear();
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
            const uint32_t rects = in.U8() % 12;
            for (uint32_t i = 0; i < rects; ++i) desc.rects.push_back(ReadRect(in));
            if ((kind & 0x10) != 0) desc.pathRecords = ReadRecords(in, 8);
            desc.pathUnavailable = (kind & 0x20) != 0;
            desc.maxBatch = (kind >> 6) & 3;
            if ((kind & 0x08) != 0) desc.bounds = ReadRect(in);
            break;
        }
    }
    return eng::MakeClip(desc);
}

// A realization of a hatch (0..5), solid (6) or one-bit 8 x 8 pattern brush (above 6) as
// the library keeps it, with two colours.
eng::RealizeBrushCallback Realize(uint32_t style, ULONG fg, ULONG bg) {
    return [=](BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) -> BOOL {
        const uint32_t bits = style > kSolidBrushStyle ? 8 * 4 : 0;
        const ULONG size = static_cast<ULONG>(sizeof(RealizedBrush) + bits + 2 * sizeof(ULONG));
        auto* block = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, size));
        if (block == nullptr) return FALSE;
        RealizedBrush head{};
        head.cx = 8;
        head.cy = 8;
        head.iFormat = BMF_1BPP;
        head.flBitmap = BMF_TOPDOWN;
        head.cColors = 2;
        head.offColors = sizeof(RealizedBrush) + bits;
        head.iHatch = style;
        std::memcpy(block, &head, sizeof(head));
        for (uint32_t i = 0; i < bits; ++i) block[sizeof(head) + i] = static_cast<BYTE>(0x81 << (i / 4 % 7));
        const ULONG colours[2] = {fg, bg};
        std::memcpy(block + head.offColors, colours, sizeof(colours));
        return TRUE;
    };
}

// The library's own realization, as the engine calls it back.
eng::RealizeBrushCallback LibraryRealize() {
    return [](BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate, ULONG hatch) {
        return DrvRealizeBrush(pbo, target, pattern, mask, xlate, hatch);
    };
}

BRUSHOBJ* ReadBrush(Reader& in, SURFOBJ* pso) {
    const uint8_t kind = in.U8();
    const ULONG colour = static_cast<ULONG>(in.U8()) * 0x010101u;
    eng::PatternSpec pattern;
    switch (kind % 7) {
        case 0: return nullptr;
        case 1: return eng::MakeSolidBrush(colour);
        case 2: return eng::MakeHatchBrush(kind % 6, colour, 0xFFFFFF, Realize(kind % 6, colour, 0xFFFFFF));
        case 3: return eng::MakePatternBrush(pattern, Realize(7 + kind % 3, colour, 0xFFFFFF));
        case 4: return eng::MakeHatchBrush(kind % 6, colour, 0xFFFFFF, LibraryRealize(), pso);
        case 5:
            // A colour pattern: sent as a brush image through the library's own blt.
            pattern.format = BMF_24BPP;
            pattern.width = 1 + kind % 9;
            pattern.height = 1 + kind % 5;
            pattern.bits.assign(size_t{64} * 4 * 3, static_cast<BYTE>(colour));
            return eng::MakePatternBrush(pattern, LibraryRealize(), pso);
        default: return eng::MakePatternBrush(pattern, Realize(kind, colour, 0), nullptr);
    }
}

LINEATTRS* ReadLine(Reader& in) {
    const uint8_t width = in.U8();
    const uint8_t flags = in.U8();
    const uint32_t styles = in.U8() % 40;
    std::vector<FLOAT_LONG> style(styles);
    eng::LineSpec desc = (flags & 1) != 0 ? eng::GeometricLine(static_cast<FLOATL>(width) / 4.0f)
                                          : eng::CosmeticLine(width);
    for (FLOAT_LONG& s : style) {
        if ((flags & 1) != 0) s.e = static_cast<FLOATL>(in.U8()) / 8.0f;
        else s.l = in.U8();
    }
    desc.style = style;
    if ((flags & 2) != 0) desc.fl |= LA_ALTERNATE;
    desc.iJoin = (flags >> 2) & 3;
    desc.iEndCap = (flags >> 4) & 3;
    desc.eMiterLimit = static_cast<FLOATL>(flags >> 6);
    return eng::MakeLineAttributes(desc);
}

XFORMOBJ* ReadTransform(Reader& in) {
    switch (in.U8() % 5) {
        case 0: return nullptr;
        case 1: return eng::MakeTransform(eng::RotationXform(90));
        case 2: return eng::MakeTransform(eng::MirrorXform(true));
        case 3: return eng::MakeTransform(eng::ScaleXform(2.5f, 2.5f));
        default: return eng::MakeTransform(eng::RotationXform(33));
    }
}

// The sample printer and its device, made once.
Device* SampleDevice() {
    static const DRVFN kTable[] = {{INDEX_DrvPaint, reinterpret_cast<PFN>(&DrvPaint)},
                                   {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)},
                                   {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)},
                                   {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&DrvStretchBlt)}};
    static Device* device = MakeSampleDevice(kPrinter, kTable, 4);
    return device;
}

// One drawing call as the input describes it.
void DrawOnce(Reader& in, SURFOBJ* pso, uint8_t setup) {
    const MIX mix = kMixes[in.U8() % (sizeof(kMixes) / sizeof(kMixes[0]))];
    eng::Owned<BRUSHOBJ> brush(ReadBrush(in, pso));
    eng::Owned<BRUSHOBJ> stroke(ReadBrush(in, pso));
    eng::Owned<LINEATTRS> line(ReadLine(in));
    eng::Owned<XFORMOBJ> xform(ReadTransform(in));
    eng::Owned<CLIPOBJ> clip(ReadClip(in));
    eng::Owned<PATHOBJ> path(eng::MakeRawPath(ReadRecords(in, 24)));
    const FLONG options = (setup & 0x10) != 0 ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    switch (setup & 3) {
        case 0: DrvStrokePath(pso, path.get(), clip.get(), xform.get(), stroke.get(), nullptr, line.get(), mix); break;
        case 1: DrvFillPath(pso, path.get(), clip.get(), brush.get(), nullptr, mix, options); break;
        case 2:
            DrvStrokeAndFillPath(pso, path.get(), clip.get(), xform.get(), stroke.get(), line.get(), brush.get(),
                                 nullptr, mix, options);
            break;
        default: DrvPaint(pso, clip.get(), brush.get(), nullptr, mix); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Device* device = SampleDevice();
    Reader in(data, size);
    const uint8_t setup = in.U8();

    std::unique_ptr<PrinterPdev> pdev = MakeRecord(device, in, setup, kScales, [](DriverDevmode&) {});
    if ((setup & 0x20) != 0) {
        pdev->cMaxPathPoints[0] = 12;
        pdev->cMaxPathPoints[1] = 9;
    }
    // A small surface bounds the engine's own rasterising of the figures handed back to it.
    HSURF hsurf = EngCreateDeviceSurface(static_cast<DHSURF>(pdev.get()), SIZEL{640, 640}, BMF_24BPP);
    Check(hsurf != nullptr && EngAssociateSurface(hsurf, device->hdev, HOOK_PAINT | HOOK_BITBLT | HOOK_COPYBITS |
                                                                                   HOOK_STRETCHBLT | HOOK_FILLPATH));
    SURFOBJ* pso = EngLockSurface(hsurf);
    Check(pso != nullptr);

    DrawOnce(in, pso, setup);
    if ((setup & 0x80) != 0) DrawOnce(in, pso, static_cast<uint8_t>(setup >> 1));
    CheckOutput(device, pdev.get(), setup);
    // The text-form path is never left open.
    Check((pdev->flMode & mode_bit::TextPathOpen) == 0);

    EngUnlockSurface(pso);
    EngDeleteSurface(hsurf);
    ReleaseRecord(std::move(pdev));
    return 0;
}
