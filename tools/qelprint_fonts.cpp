// qelprint's description of the fonts: the device fonts as the engine learnt them from
// the library, and the engine's TrueType faces.
#include "tools/qelprint_fonts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/font_tables.h"
#include "platform/base/paths.h"
#include "platform/engine/fonts_testing.h"
#include "platform/engine/winddi.h"

namespace qelprint {

namespace {

// Resource type of the library's device-font metrics and the offset of the selection
// code's offset in a record's header.
constexpr INT kFontMetricsType = 200;
constexpr size_t kSelectionCodeField = 48;
// Smallest record SelectionCode accepts; it covers the four bytes at 48 to 51, so that field can
// be read without a further check.
constexpr size_t kHeaderSize = 76;

// A UTF-16 name at an offset of the metrics, bounded by them.
std::string NameAt(const std::vector<BYTE>& ifi, PTRDIFF offset) {
    std::u16string name;
    // A zero or negative offset never enters the loop and gives an empty name. Testing at + 1
    // keeps both bytes of a unit inside the metrics, so an odd last byte is ignored and a name
    // without a terminator ends with the data.
    for (size_t at = static_cast<size_t>(offset); offset > 0 && at + 1 < ifi.size(); at += 2) {
        // Low byte first: 0x41 0x00 gives U+0041. Joining single bytes also works at an odd
        // offset.
        const char16_t c = static_cast<char16_t>(ifi[at] | ifi[at + 1] << 8);
        if (c == 0) break;
        name.push_back(c);
    }
    return standin::Utf16ToUtf8(name);
}

// The eight-character selection code of a font code's metrics record, or "?".
std::string SelectionCode(HANDLE module, uint32_t code) {
    ULONG size = 0;
    const auto* record = static_cast<const BYTE*>(EngFindResource(module, static_cast<INT>(code), kFontMetricsType, &size));
    if (record == nullptr || size < kHeaderSize) return "?";
    uint32_t at = 0;
    std::memcpy(&at, record + kSelectionCodeField, sizeof(at));
    // The offset counts from the start of the record. This test must come before the search,
    // because size - at is unsigned and would wrap for an offset past the end.
    if (at >= size) return "?";
    const void* end = std::memchr(record + at, 0, size - at);
    if (end == nullptr) return "?";
    // Returns a copy, so the text stays valid after PrintDeviceFonts frees the module. The length
    // comes from the terminator; eight characters are not enforced.
    return std::string(reinterpret_cast<const char*>(record + at), static_cast<const BYTE*>(end) - (record + at));
}

}  // namespace

void PrintDeviceFonts(const standin::engine::PlayerResult& result, const std::string& library) {
    std::printf("device fonts: %zu\n", result.deviceFonts.size());
    if (result.deviceFonts.empty()) return;
    std::u16string path = standin::Utf8ToUtf16(library);
    // A library that does not load here is no error: the fonts are still listed, with "?" as their
    // selection.
    HANDLE module = EngLoadModule(path.data());
    std::printf("  %-3s %-20s %-12s %-20s %-9s %-4s %-10s %s\n", "#", "face", "style", "printer font", "selection",
                "em", "cell", "widths (average, widest)");
    for (size_t i = 0; i < result.deviceFonts.size(); ++i) {
        const std::vector<BYTE>& bytes = result.deviceFonts[i];
        // Too short for the fixed structure copied below; the row keeps its number, so later fonts
        // still match their place in the list.
        if (bytes.size() < sizeof(IFIMETRICS)) {
            std::printf("  %-3zu refused by the library\n", i + 1);
            continue;
        }
        IFIMETRICS ifi;
        std::memcpy(&ifi, bytes.data(), sizeof(ifi));
        // The name offsets count from the start of the whole metrics, so names are read from
        // bytes, not from the fixed-size copy.
        const std::string printerFont = NameAt(bytes, ifi.dpwszUniqueName);
        const uint32_t code = LookupNameCode(printerFont.c_str(), FontCodeTable);
        const std::string cell = std::to_string(ifi.rclFontBox.top) + "/" + std::to_string(ifi.rclFontBox.bottom);
        std::printf("  %-3zu %-20s %-12s %-20s %-9s %-4d %-10s %d, %d\n", i + 1, NameAt(bytes, ifi.dpwszFaceName).c_str(),
                    NameAt(bytes, ifi.dpwszStyleName).c_str(), printerFont.c_str(),
                    module != nullptr && code != 0 ? SelectionCode(module, code).c_str() : "?", ifi.fwdUnitsPerEm,
                    cell.c_str(), ifi.fwdAveCharWidth, ifi.fwdMaxCharInc);
    }
    // Only after the loop, since SelectionCode reads records inside the module.
    if (module != nullptr) EngFreeModule(module);
}

void PrintFontMap() {
    std::printf("TrueType faces of the engine: %zu\n", standin::engine::FontMap().size());
    for (const standin::engine::FontMapEntry& entry : standin::engine::FontMap()) {
        const standin::engine::ResolvedFace resolved = standin::engine::ResolveFace(entry.windowsFace);
        const std::string face = "\"" + standin::Utf16ToUtf8(entry.windowsFace) + "\"";
        if (resolved.found) {
            std::printf("  %-20s -> %s (%s)\n", face.c_str(), resolved.file.c_str(), entry.family.c_str());
        } else {
            std::printf("  %-20s -> none: %s\n", face.c_str(), resolved.why.c_str());
        }
    }
}

}  // namespace qelprint
