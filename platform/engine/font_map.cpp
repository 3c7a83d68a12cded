// The font map of the stand-in: each Windows TrueType face that the driver's default
// substitution tables and the applications name gets an installed font file, found
// through fontconfig.
#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/engine/fonts_testing.h"

namespace standin::engine {

namespace {

// Turns a Windows face name, with a weight and a slant, into a font file on this machine. The name
// is looked up in a fixed table to get a family, fontconfig is asked for the nearest font, and the
// answer counts only if it really belongs to that family. A second query then reads the file's own
// style, so that the caller can tell a real bold or italic file from one that needs simulation.
// The table is built once and never changes, while the fontconfig work in ResolveFace runs under
// one mutex.
constexpr BYTE kShiftJisCharSet = 128;

const char* const kMincho = "IPAMincho";
const char* const kGothic = "IPAGothic";
const char* const kMinchoPackage = "fonts-ipafont-mincho";
const char* const kGothicPackage = "fonts-ipafont-gothic";
const char* const kLatinPackage = "fonts-liberation2";

// Lookup compares names exactly, so the full-width and ASCII spellings of a face, and its "@"
// form, each need their own entry.
std::vector<FontMapEntry> MakeFontMap() {
    return {
        {u"ＭＳ 明朝", kMincho, kMinchoPackage, kShiftJisCharSet},
        {u"@ＭＳ 明朝", kMincho, kMinchoPackage, kShiftJisCharSet},
        {u"ＭＳ Ｐ明朝", "IPAPMincho", kMinchoPackage, kShiftJisCharSet},
        {u"ＭＳ ゴシック", kGothic, kGothicPackage, kShiftJisCharSet},
        {u"@ＭＳ ゴシック", kGothic, kGothicPackage, kShiftJisCharSet},
        {u"ＭＳ Ｐゴシック", "IPAPGothic", kGothicPackage, kShiftJisCharSet},
        {u"ＴＨ 明朝", kMincho, kMinchoPackage, kShiftJisCharSet},
        {u"@ＴＨ 明朝", kMincho, kMinchoPackage, kShiftJisCharSet},
        {u"ＴＨ ゴシック", kGothic, kGothicPackage, kShiftJisCharSet},
        {u"@ＴＨ ゴシック", kGothic, kGothicPackage, kShiftJisCharSet},
        {u"TH 明朝", kMincho, kMinchoPackage, kShiftJisCharSet},
        {u"@TH 明朝", kMincho, kMinchoPackage, kShiftJisCharSet},
        {u"TH ｺﾞｼｯｸ", kGothic, kGothicPackage, kShiftJisCharSet},
        {u"@TH ｺﾞｼｯｸ", kGothic, kGothicPackage, kShiftJisCharSet},
        {u"Times New Roman", "Liberation Serif", kLatinPackage, 0},
        {u"Arial", "Liberation Sans", kLatinPackage, 0},
        {u"Courier New", "Liberation Mono", kLatinPackage, 0},
    };
}

// Held from fetching the configuration until the last pattern is destroyed, so calls from several
// threads take turns in fontconfig.
std::mutex gConfigLock;

// fontconfig's current configuration, loaded once for the process.
FcConfig* ConfigLocked() { return FcInit() ? FcConfigGetCurrent() : nullptr; }

// TRUE when one of the pattern's family names is `family`.
bool HasFamily(FcPattern* pattern, const std::string& family) {
    FcChar8* name = nullptr;
    // A font can carry several family names, for example in different languages, so the index runs
    // until fontconfig has no more. The strings belong to the pattern and must not be freed.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (family == reinterpret_cast<const char*>(name)) return true;
    }
    return false;
}

}  // namespace

const std::vector<FontMapEntry>& FontMap() {
    static const std::vector<FontMapEntry> map = MakeFontMap();
    return map;
}

// Failures come back as found == false with a reason in why. Once the face is in the map, family
// and charSet are filled even if no file turns up.
ResolvedFace ResolveFace(const std::u16string& windowsFace, bool bold, bool italic) {
    ResolvedFace result;
    const FontMapEntry* entry = nullptr;
    for (const FontMapEntry& e : FontMap()) {
        if (e.windowsFace == windowsFace) entry = &e;
    }
    if (entry == nullptr) {
        result.why = "not a face of the font map";
        return result;
    }
    result.family = entry->family;
    result.charSet = entry->charSet;

    std::lock_guard<std::mutex> lock(gConfigLock);
    FcConfig* config = ConfigLocked();
    FcPattern* pattern = FcPatternCreate();
    if (config == nullptr || pattern == nullptr) {
        if (pattern != nullptr) FcPatternDestroy(pattern);
        result.why = "fontconfig cannot be used";
        return result;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(entry->family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before FcFontMatch, which expects a pattern completed by the
    // configuration's rules and the defaults.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult found = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &found);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    // FcFontMatch returns the closest font it has, even from another family, so without the family
    // check a missing package would go unnoticed. `file` points into `match`, which therefore
    // lives until the end.
    if (match == nullptr || !HasFamily(match, entry->family) ||
        FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        result.why = "no file of " + entry->family + " is installed (package " + entry->package + ")";
    } else {
        result.found = true;
        // The file itself, not a link of the system's alternatives.
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(reinterpret_cast<const char*>(file), error);
        result.file = error ? std::string(reinterpret_cast<const char*>(file)) : real.string();
        FcPatternGetInteger(match, FC_INDEX, 0, &result.index);
        // The match carries what fontconfig would synthesise; the file's own style says
        // what the engine must simulate.
        int weight = FC_WEIGHT_REGULAR;
        // These defaults stand if the query by file finds nothing, leaving boldFile and italicFile
        // false.
        int slant = FC_SLANT_ROMAN;
        FcPattern* byFile = FcPatternCreate();
        FcObjectSet* style = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, nullptr);
        if (byFile != nullptr && style != nullptr) {
            // Uses the path as fontconfig reported it, since the listing compares it with
            // fontconfig's own entries; the resolved path could differ.
            FcPatternAddString(byFile, FC_FILE, file);
            FcPatternAddInteger(byFile, FC_INDEX, result.index);
            FcFontSet* own = FcFontList(config, byFile, style);
            if (own != nullptr && own->nfont > 0) {
                FcPatternGetInteger(own->fonts[0], FC_WEIGHT, 0, &weight);
                FcPatternGetInteger(own->fonts[0], FC_SLANT, 0, &slant);
            }
            if (own != nullptr) FcFontSetDestroy(own);
        }
        if (style != nullptr) FcObjectSetDestroy(style);
        if (byFile != nullptr) FcPatternDestroy(byFile);
        // A bold request answered by a regular file reads weight 80, below the demibold 180, so
        // boldFile stays false.
        result.boldFile = weight >= FC_WEIGHT_DEMIBOLD;
        result.italicFile = slant != FC_SLANT_ROMAN;
    }
    if (match != nullptr) FcPatternDestroy(match);
    return result;
}

}  // namespace standin::engine
