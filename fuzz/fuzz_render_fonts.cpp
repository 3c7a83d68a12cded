// Arbitrary font indices, modes, glyph handles, buffer sizes and font transforms through
// the four font queries on a whole device record of the sample model (every offered
// font): no call may crash or read outside a metrics record (the records are the
// library's resources, the buffers exactly the size the call is told).
//
// Input, read front to back (missing bytes read as 0), a series of calls:
//   call byte: bits 0-1 the query (font, font tree, font data, advance widths), bit 2 a
//     font object the engine made for the face, else a stray one that only carries it;
//   face: a 16-bit number (0 to 65535, most of them not offered);
//   mode byte; then for font data a glyph handle (32 bits) and the buffer's size byte;
//   for advance widths a count byte and that many 32-bit handles;
//   for an engine font its em height (16 bits) and escapement (16 bits, tenths of a degree).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/engine/fonts_testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/ddi.h"
#include "render/pdev.h"

namespace {

namespace eng = standin::engine;

constexpr char16_t kPrinter[] = u"Tessaline A3 Font Fuzz";

void Check(bool ok) {
    if (!ok) std::abort();
}

// The input as a stream of numbers; past its end every number is 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() << 8 | U8()); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) << 16 | U16(); }
    bool More() const { return at_ < size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

struct Device {
    HANDLE printer = nullptr;
    HDEV hdev = nullptr;
    DHPDEV dhpdev = nullptr;
    std::vector<DRVFN> table;
};

std::string SamplesDir() {
    if (const char* dir = std::getenv("QEL_SAMPLES_DIR")) return dir;
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../samples";
}

// One enabled device record of the sample printer for every input.
Device* SampleDevice() {
    static Device* device = [] {
        auto* d = new Device;
        Check(standin::spooler::OpenStore(":memory:"));
        const std::string model = SamplesDir() + "/TESSA3.DAT";
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        setup.dataFile = std::u16string(model.begin(), model.end());
        setup.driverPath = u"/proc/self/exe";
        Check(standin::spooler::AddPrinter(setup));
        std::u16string name = kPrinter;
        Check(OpenPrinterW(name.data(), &d->printer, nullptr));
        d->hdev = eng::CreateDevice(d->printer, u"/proc/self/exe", setup.dataFile);
        ModelData* modelData = LoadModelData(setup.dataFile.c_str());
        Check(d->hdev != nullptr && modelData != nullptr);
        DriverDevmode devmode{};
        SetDefaultDevmode(&devmode, nullptr, modelData, TRUE);
        DRVENABLEDATA ded{};
        Check(DrvEnableDriver(0x20000, sizeof(ded), &ded));
        d->table.assign(ded.pdrvfn, ded.pdrvfn + ded.c);
        GDIINFO gdi{};
        DEVINFO info{};
        d->dhpdev = DrvEnablePDEV(AsDevmodeW(&devmode), nullptr, 0, nullptr, sizeof(gdi), reinterpret_cast<ULONG*>(&gdi),
                                  sizeof(info), &info, d->hdev, name.data(), d->printer);
        Check(d->dhpdev != nullptr);
        DrvCompletePDEV(d->dhpdev, d->hdev);
        return d;
    }();
    return device;
}

// Reads every kerning pair up to the zeroed one, or every run of a glyph set.
void Walk(ULONG mode, const void* tree) {
    if (tree == nullptr) return;
    volatile uint32_t sum = 0;
    if (mode == QFT_KERNPAIRS) {
        for (const auto* p = static_cast<const FD_KERNINGPAIR*>(tree); p->wcFirst != 0 || p->wcSecond != 0; ++p) {
            sum = sum + p->wcFirst + static_cast<uint16_t>(p->fwdKern);
        }
        return;
    }
    const auto* set = static_cast<const FD_GLYPHSET*>(tree);
    for (ULONG r = 0; r < set->cRuns; ++r) {
        for (USHORT g = 0; g < set->awcrun[r].cGlyphs; ++g) sum = sum + set->awcrun[r].phg[g];
    }
}

void CallOnce(Reader& in, Device* d) {
    const uint8_t call = in.U8();
    const ULONG face = in.U16();
    const ULONG mode = in.U8();
    ULONG_PTR id = 0;
    if ((call & 3) == 0) {
        DrvQueryFont(d->dhpdev, 0, face, &id);
        return;
    }
    if ((call & 3) == 1) {
        const ULONG treeMode = mode % 5;
        Walk(treeMode, DrvQueryFontTree(d->dhpdev, 0, face, treeMode, &id));
        return;
    }
    FONTOBJ stray{};
    stray.iFace = face;
    FONTOBJ* font = &stray;
    FONTOBJ* made = nullptr;
    if ((call & 4) != 0) {
        eng::FontRequest request;
        request.kind = eng::FontKind::Device;
        request.face = face % 40;
        request.dhpdev = d->dhpdev;
        request.table = &d->table;
        request.height = 1 + in.U16() % 4000;
        request.escapement = static_cast<int16_t>(in.U16());
        made = eng::MakeFont(request);
        if (made != nullptr) font = made;
    }
    if ((call & 3) == 2) {
        const HGLYPH hg = in.U32();
        const ULONG size = in.U8();
        std::vector<BYTE> buffer(size);
        GLYPHDATA gd{};
        DrvQueryFontData(d->dhpdev, font, mode % 5, hg, (mode & 0x80) != 0 ? nullptr : &gd,
                         size == 0 ? nullptr : buffer.data(), size);
    } else {
        const ULONG count = in.U8() % 64;
        std::vector<HGLYPH> handles(count);
        for (HGLYPH& h : handles) h = in.U32();
        std::vector<USHORT> widths(count);
        DrvQueryAdvanceWidths(d->dhpdev, font, mode % 3, count == 0 ? nullptr : handles.data(),
                              count == 0 ? nullptr : widths.data(), count);
    }
    if (made != nullptr) eng::DeleteFont(made);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Device* device = SampleDevice();
    Reader in(data, size);
    for (int calls = 0; calls < 16 && in.More(); ++calls) CallOnce(in, device);
    Check(eng::LiveFontObjects().fonts == 0);
    return 0;
}
