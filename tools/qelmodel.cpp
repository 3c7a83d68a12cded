// qelmodel: loads a model description through the user-interface library's loader (so its
// cache file is written beside it) and prints what the packed model data holds.
//
//   qelmodel [model description]     default: the sample model of the checkout
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/font_tables.h"
#include "core/model_access.h"
#include "core/model_cache.h"
#include "core/services.h"
#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "tools/common/model_check.h"
#include "tools/common/samples.h"

namespace {

// The keyword that sets each flag bit, in bit order.
struct FlagName {
    // Tested with & against the header's flags; PrintModel prints the keywords in the order of
    // this table.
    uint32_t bit;
    const char* keyword;
};
constexpr FlagName kFlagNames[] = {
    {model_flag::RPQMargin, "*RPQMargin"},         {model_flag::BitmapCompress, "*BitmapCompress"},
    {model_flag::FontCache, "*FontCache 1"},       {model_flag::PrintAgent, "*PrintAgent"},
    {model_flag::CompatibleM, "*CompatibleM"},     {model_flag::PLSort, "*PLSort"},
    {model_flag::PaperQuality, "*PaperQuality"},   {model_flag::Collate, "*Collate"},
    {model_flag::RePrint, "*RePrint"},             {model_flag::PrintDepth, "*PrintDepth"},
    {model_flag::FormOverlay, "*FormOverlay"},     {model_flag::PSW, "*PSW"},
    {model_flag::WakeUp, "*WakeUp"},               {model_flag::OCRFixedPitch, "*OCRFixedPitch"},
    {model_flag::FaceUpDown, "*FaceUpDown"},       {model_flag::FineDither, "*FineDither"},
    {model_flag::FontCard, "*FontCard"},           {model_flag::PLSortLink, "*PLSortLink"},
    {model_flag::PaperSizeErr, "*PaperSizeErr"},   {model_flag::Dispersion, "*Dispersion"},
    {model_flag::DuplexDevice, "*DuplexDevice"},   {model_flag::SorterDevice, "*SorterDevice"},
    {model_flag::OutPJL, "*OutPJL"},               {model_flag::DirectMargin, "*DirectMargin"},
    {model_flag::FontCache2, "*FontCache 2"},
};

// An ANSI (code page 932) name of the block, printed as UTF-8.
std::string AnsiText(const char* ansi) {
    // The length -1 makes the call count the terminating null as well: "A4" gives 3, and the
    // resize below cuts the string back to 2.
    const int chars = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    // When the conversion fails, the bytes are returned as they are, so the listing still shows
    // something.
    if (chars <= 0) return ansi;
    std::u16string wide(static_cast<size_t>(chars), u'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide.data(), chars);
    wide.resize(static_cast<size_t>(chars) - 1);
    return standin::Utf16ToUtf8(wide);
}

// `text` (UTF-8) padded with blanks to `columns` terminal columns; wide characters take
// two, half-width katakana one.
std::string Padded(const std::string& text, size_t columns) {
    // Columns are counted by hand because printf pads by bytes: two kanji are 6 bytes in UTF-8 but
    // 4 columns, and need 20 blanks to fill 24.
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence: 0x41 gives 1, 0xC3 gives 2, 0xE3 gives
        // 3, and what is left counts as 4.
        const size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        uint32_t c = b;
        // Only three-byte sequences are decoded, since half-width katakana (U+FF61 to U+FF9F) lie
        // there. EF BD B1 gives 0xFF71 and takes one column. The bounds check keeps a sequence cut
        // off at the end from being read past the text.
        if (length == 3 && i + 2 < text.size()) {
            c = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        }
        width += (length >= 3 && !(c >= 0xFF61 && c <= 0xFF9F)) ? 2 : 1;
        i += length;
    }
    // A text that already fills the columns is returned whole, not cut; the test also keeps the
    // unsigned subtraction from wrapping.
    return width >= columns ? text : text + std::string(columns - width, ' ');
}

// Prints every section of the block.
void PrintModel(const ModelData* model) {
    const ModelHeader h = ReadModelHeader(model);
    WCHAR nick[128] = {};
    CopyModelNickName(model, nick, 128);
    std::printf("Nick name: %s\n", standin::Utf16ToUtf8(nick).c_str());
    std::printf("Size: %u bytes (version %u, language level %u)\n", h.Size, h.Version, h.LanguageLevel);

    std::printf("Flags: 0x%08X", h.Flags);
    for (const auto& flag : kFlagNames) {
        if (h.Flags & flag.bit) std::printf(" %s", flag.keyword);
    }
    std::printf("\n");

    std::printf("Default resolution: %u\n", GetDefaultResolution(model));
    std::printf("Resolutions (%u):", h.ResolutionCount);
    // Two values for each resolution, with room for 16; the loop below prints the first of each
    // pair and stops at 16 whatever count comes back.
    LONG pairs[2 * 16] = {};
    const uint32_t resolutions = EnumResolutions(pairs, model);
    for (uint32_t i = 0; i < resolutions && i < 16; ++i) std::printf(" %d", pairs[2 * i]);
    std::printf("\n");

    std::printf("Default paper: %s\n", AnsiText(ModelText(model, h.DefaultPageSizeOffset)).c_str());
    std::printf("Papers (%u), in 1/100 inch: width x height, imageable left top right bottom\n", h.PageSizeCount);
    for (uint32_t i = 0; i < h.PageSizeCount; ++i) {
        ModelPageEntry page{};
        // An entry that cannot be read ends the list, so fewer lines may follow than the count in
        // the heading says. Slots and font-cache records are handled the same way.
        if (!GetModelPage(model, i, &page)) break;
        std::printf("  %s %5d x %5d   %5d %5d %5d %5d\n", Padded(AnsiText(ModelText(model, page.NameOffset)), 24).c_str(),
                    page.Width, page.Height, page.Imageable[0], page.Imageable[1], page.Imageable[2],
                    page.Imageable[3]);
    }

    std::printf("Default slot: %s\n", AnsiText(ModelText(model, h.DefaultInputSlotOffset)).c_str());
    std::printf("Slots (%u):\n", h.InputSlotCount);
    for (uint32_t i = 0; i < h.InputSlotCount; ++i) {
        ModelSlotEntry slot{};
        if (!GetModelSlot(model, i, &slot)) break;
        // Slots are numbered from DMBIN_USER, which is 256, so the first is shown as 256 and the
        // second as 257.
        std::printf("  %u: %s\n", DMBIN_USER + i, AnsiText(ModelText(model, slot.NameOffset)).c_str());
    }

    // A code without a name gives null, which must not reach %s; it is shown as "-" here and as
    // "?" in the list.
    const char* defaultFont = FontNameOfCode(h.DefaultFont);
    std::printf("Default font: %s (%u)\n", defaultFont != nullptr ? defaultFont : "-", h.DefaultFont);
    std::printf("Fonts (%u):", h.FontCount);
    for (uint32_t i = 0; i < h.FontCount; ++i) {
        const uint8_t code = GetModelFontCode(model, i);
        const char* name = FontNameOfCode(code);
        // A new line starts before fonts 0, 6, 12 and so on, which puts six names on a line.
        std::printf("%s %s", i % 6 == 0 ? "\n " : "", name != nullptr ? name : "?");
    }
    std::printf("\n");

    std::printf("Font-cache records (%u): memory KB, then the five limits\n", h.FontCacheCount);
    for (uint32_t i = 0; i < h.FontCacheCount; ++i) {
        FontCacheMemRecord record{};
        if (!GetModelFontCacheRecord(model, i, &record)) break;
        std::printf("  %6d: %d %d %d %d %d\n", record.MemoryKB, record.Limits[0], record.Limits[1],
                    record.Limits[2], record.Limits[3], record.Limits[4]);
    }
    std::printf("Gray patterns: %u\n", h.GrayPatternCount);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf("usage: qelmodel [model description]\n");
        return 0;
    }
    // Wrong usage ends with 2, a model that cannot be loaded or used with 1, so a calling script
    // can tell them apart.
    if (argc > 2) {
        std::fprintf(stderr, "usage: qelmodel [model description]\n");
        return 2;
    }
    const std::string given = argc == 2 ? argv[1] : qeltool::SampleFile("TESSA3.DAT");
    // The stand-in takes Windows paths or absolute Linux paths.
    std::error_code error;
    // A path such as C:\X.DAT is passed on as given, because std::filesystem::absolute would take
    // it for a relative name on Linux and put the current folder before it.
    const bool windowsPath = given.size() > 2 && given[1] == ':';
    const std::string path = windowsPath ? given : std::filesystem::absolute(given, error).string();
    const std::u16string wide = standin::Utf8ToUtf16(path);

    // As the loader does (the cache when it passes, else the text), but the cache is
    // written only for a file that holds a printer model.
    ModelData* model = ReadModelDataCache(wide.c_str());
    // Remembered so that a model read from the cache is not written back to it.
    const bool fromCache = model != nullptr;
    // The text is compiled only when the cache gave no model; whichever way it came, the block is
    // released with FreeCoreBlock.
    if (model == nullptr) model = CompileModelDescription(wide.c_str());
    if (model == nullptr) {
        std::fprintf(stderr, "qelmodel: cannot load the model description %s\n", path.c_str());
        return 1;
    }
    // An empty result means the block can be printed. Otherwise it holds the message, and the
    // block has to be freed here because this path returns early.
    const std::string none = qeltool::NoPrinterModel(path, model);
    if (!none.empty()) {
        FreeCoreBlock(model);
        std::fprintf(stderr, "qelmodel: %s\n", none.c_str());
        return 1;
    }
    // This stands after the check above, so a file without a printer model gets no cache file from
    // this tool.
    if (!fromCache) WriteModelDataCache(wide.c_str(), model);
    std::printf("Model description: %s\n", path.c_str());
    WCHAR cache[MAX_PATH];
    // The line is left out when no cache path can be made; the model is printed all the same.
    if (MakeModelCachePath(cache, wide.c_str())) std::printf("Cache file: %s\n", standin::Utf16ToUtf8(cache).c_str());
    PrintModel(model);
    // Freed only after PrintModel, which reads names and entries out of the block as it prints.
    FreeCoreBlock(model);
    return 0;
}
