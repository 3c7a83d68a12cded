// Feeds arbitrary bytes as an incoming device mode to the merge: it must never read past
// them, and the record it leaves must always be a valid one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/devmode.h"
#include "core/devmode_merge.h"
#include "core/model_access.h"
#include "core/model_data.h"
#include "core/model_reader.h"

namespace {

// 600 and 300 dpi, three input slots and a duplex unit.
constexpr char kModelText[] =
    "*DefaultResolution: 600\n"
    "*SetResolution: 600\n"
    "*SetResolution: 300\n"
    "*PageSize A4: \"\"\n"
    "*ImageableArea A4: \"20 0 577 30\"\n"
    "*InputSlot Hopper1: \"\"\n"
    "*InputSlot Hopper2: \"\"\n"
    "*InputSlot Hopper3: \"\"\n"
    "*DuplexDevice: 1\n";

// The packed model, built once.
const ModelData* FuzzModel() {
    static std::vector<uint8_t> block = [] {
        auto header = std::make_unique<ModelHeader>();
        auto body = std::make_unique<ModelParseBody>();
        auto ctx = std::make_unique<ModelParseContext>();
        InitModelParse(header.get(), body.get());
        SetModelParseView(ctx.get(), kModelText, sizeof kModelText - 1);
        ParseModelDescription(header.get(), body.get(), ctx.get());
        std::vector<uint8_t> bytes(GetPackedModelSize(header.get(), body.get()), 0);
        std::memcpy(bytes.data(), header.get(), flavour::kModelHeaderSize);
        PackModelData(reinterpret_cast<ModelData*>(bytes.data()), body.get());
        return bytes;
    }();
    return reinterpret_cast<const ModelData*>(block.data());
}

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

bool TerminatedWide(const WCHAR* field, size_t chars) {
    for (size_t i = 0; i < chars; ++i) {
        if (field[i] == 0) return true;
    }
    return false;
}

// A panel text holds only bytes the operator panel shows and a PJL line may carry.
bool PanelTextValid(const char* text, size_t size) {
    for (size_t i = 0; i < size && text[i] != 0; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '~') return false;
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) return false;
    }
    return true;
}

// Every rule the merge promises about its result, checked field by field.
void CheckRecord(const DriverDevmode& dm) {
    const PublicDevmode& pub = dm.Public;
    Require(pub.dmSize == flavour::kPublicDevmodeSize && pub.dmDriverExtra == kPrivateSize);
    Require(pub.dmCopies >= 1 && pub.dmCopies <= 99);
    Require(pub.dmOrientation == 1 || pub.dmOrientation == 2);
    Require(pub.dmDefaultSource == 15 || (pub.dmDefaultSource >= 256 && pub.dmDefaultSource <= 258));
    Require(pub.dmPrintQuality == 600 || pub.dmPrintQuality == 300);
    Require(pub.dmDuplex >= 1 && pub.dmDuplex <= 3);
    Require(TerminatedWide(pub.dmFormName, 32));

    const DriverPrivate& p = dm.Private;
    const uint16_t pages = p.PagesPerSheet;
    Require(pages == 1 || pages == 2 || pages == 4 || pages == 6 || pages == 8 || pages == 9 || pages == 16);
    Require(p.Zoom >= 10 && p.Zoom <= 400);
    Require(p.Density >= 1 && p.Density <= 5);
    for (uint16_t bin : p.SorterBins) Require(bin >= 1 && bin <= 10);
    const uint32_t placement = p.Flags2 & 0xF;
    Require(placement == 1 || placement == 2 || placement == 4 || placement == 8);
    Require((p.Flags2 & 0x06000000) != 0x06000000);
    Require(Terminated(p.OverlayDir, sizeof p.OverlayDir));
    Require(Terminated(p.OverlayName, sizeof p.OverlayName));
    Require(Terminated(p.OverlayType, sizeof p.OverlayType));
    Require(Terminated(p.PanelUserName, sizeof p.PanelUserName));
    Require(Terminated(p.PanelText, sizeof p.PanelText));
    Require(TerminatedWide(p.ComputerName, 17));
    Require(TerminatedWide(p.SnapFormName, 32));
    Require(PanelTextValid(p.PanelUserName, sizeof p.PanelUserName));
    Require(PanelTextValid(p.PanelText, sizeof p.PanelText));
    Require(IsDriverPrivateNormal(&p) == TRUE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ModelData* model = FuzzModel();
    DriverDevmode target;
    SetDefaultDevmode(&target, u"Fuzz", model, TRUE);
    const DriverDevmode before = target;

    // An exactly-sized copy, so that a read past the bytes handed in is caught.
    std::unique_ptr<uint8_t[]> incoming(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(incoming.get(), data, size);

    if (MergeDevmodeBytes(&target, incoming.get(), size, model)) {
        CheckRecord(target);
        // The merged record merged again into fresh defaults stays valid too.
        DriverDevmode again;
        SetDefaultDevmode(&again, nullptr, model, TRUE);
        Require(MergeDevmode(&again, AsDevmodeW(&target), model) == TRUE);
        CheckRecord(again);
    } else {
        Require(std::memcmp(&target, &before, sizeof target) == 0);
    }

    // The path built from whatever the merge kept always fits and is terminated.
    char path[kFormFilePathSize];
    BuildFormFilePath(&target, path);
    Require(path[kFormFilePathSize - 1] == 0);
    return 0;
}
