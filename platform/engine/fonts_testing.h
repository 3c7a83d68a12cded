// Fonts and strings of the engine stand-in, for the tests and the job player: the font
// map that gives each Windows TrueType face an installed font file, the realised fonts
// (a driver's device font, asked through its font queries, or a TrueType face read with
// FreeType) and the strings of glyph positions a text call receives.
//
// The font map (Windows face -> fontconfig family, Debian package):
//   "ＭＳ 明朝", "@ＭＳ 明朝", "ＴＨ 明朝", "@ＴＨ 明朝", "TH 明朝", "@TH 明朝"
//                                          -> IPAMincho   (fonts-ipafont-mincho)
//   "ＭＳ Ｐ明朝"                          -> IPAPMincho  (fonts-ipafont-mincho)
//   "ＭＳ ゴシック", "@ＭＳ ゴシック", "ＴＨ ゴシック", "@ＴＨ ゴシック", "TH ｺﾞｼｯｸ", "@TH ｺﾞｼｯｸ"
//                                          -> IPAGothic   (fonts-ipafont-gothic)
//   "ＭＳ Ｐゴシック"                      -> IPAPGothic  (fonts-ipafont-gothic)
//   "Times New Roman"                      -> Liberation Serif (fonts-liberation2)
//   "Arial"                                -> Liberation Sans  (fonts-liberation2)
//   "Courier New"                          -> Liberation Mono  (fonts-liberation2)
// The Japanese faces report character set 128, the Latin ones 0. A vertical ("@") face
// is drawn with upright glyphs: the stand-in does not rotate them for vertical writing.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace standin::engine {

// ---- the font map ---------------------------------------------------------------------------
struct FontMapEntry {
    std::u16string windowsFace;
    std::string family;   // the fontconfig family of the installed file
    std::string package;  // the Debian package that installs it
    BYTE charSet = 0;
};
QEL_ENG_TESTING_API const std::vector<FontMapEntry>& FontMap();

// Where a Windows face (in a weight and slant) resolves to. found is false when the
// face is not in the map or fontconfig has no file of the map's family; why says which.
struct ResolvedFace {
    bool found = false;
    std::string why;
    std::string file;
    int index = 0;        // the face inside a collection file
    std::string family;   // the map's family
    bool boldFile = false;    // the file itself is bold (else the engine simulates it)
    bool italicFile = false;  // the file itself is italic or oblique
    BYTE charSet = 0;
};
QEL_ENG_TESTING_API ResolvedFace ResolveFace(const std::u16string& windowsFace, bool bold = false,
                                             bool italic = false);

// ---- realised fonts -------------------------------------------------------------------------
enum class FontKind {
    Device,    // the driver's font `face`, realised through its font queries
    TrueType,  // a face of the font map, from its file
};

// A font as an application selects it: the em height in pixels, the average width in
// pixels (0: the face's own proportions), the escapement in tenths of a degree
// counter-clockwise on the page, the weight and the slant.
struct FontRequest {
    FontKind kind = FontKind::TrueType;
    std::u16string faceName;   // TrueType
    // TrueType: a face of the font brand ("TH 明朝" ...), drawn from the font map's
    // outlines like any TrueType face but handed to drivers as a font of type
    // FO_TYPE_RASTER, as the brand's own fonts reach them.
    bool brand = false;
    ULONG face = 0;            // Device: the driver's 1-based index
    DHPDEV dhpdev = nullptr;   // Device: the driver's record
    const std::vector<DRVFN>* table = nullptr;  // Device: the driver's entry table
    LONG height = 0;
    LONG width = 0;
    LONG escapement = 0;
    LONG weight = 400;
    bool italic = false;
    SIZE resolution{300, 300};
};

// A realised font, or null with why (the face is missing, the driver refused it, memory).
QEL_ENG_TESTING_API FONTOBJ* MakeFont(const FontRequest& request, std::string* why = nullptr);
QEL_ENG_TESTING_API void DeleteFont(FONTOBJ* pfo);
// The handle of each character in the font (0 for a character it lacks).
QEL_ENG_TESTING_API std::vector<HGLYPH> GlyphHandlesOf(FONTOBJ* pfo, const std::u16string& text);
// The advance of each handle in 28.4 device units along the baseline.
QEL_ENG_TESTING_API std::vector<LONG> AdvancesOf(FONTOBJ* pfo, const std::vector<HGLYPH>& handles);
// The driver calls the engine made to realise a live font and lay out its strings.
QEL_ENG_TESTING_API std::vector<std::string> FontQueriesOf(FONTOBJ* pfo);

// ---- strings ---------------------------------------------------------------------------------
// A string at `origin` (the first character's origin in pixels). advances gives the
// pixels from each character's origin to the next one's (along the escapement), as an
// application's spacing array does; empty means the font's own advances. batch limits
// each STROBJ_bEnum to that many positions (0: all at once); listed sets STROBJ.pgp so
// that a driver may read every position without enumerating; attachBits sets each
// TrueType position's pgdf to its glyph's image (else the driver fetches it with
// FONTOBJ_cGetGlyphs).
struct StringRequest {
    std::u16string text;
    POINTL origin{0, 0};
    std::vector<LONG> advances;
    ULONG batch = 0;
    bool listed = true;
    bool attachBits = true;
};

QEL_ENG_TESTING_API STROBJ* MakeString(FONTOBJ* pfo, const StringRequest& request);
QEL_ENG_TESTING_API void DeleteString(STROBJ* pstro);

struct FontObjectCounts {
    long fonts = 0;
    long strings = 0;
};
QEL_ENG_TESTING_API FontObjectCounts LiveFontObjects();

}  // namespace standin::engine
