// Text through FreeType, with fonts found by fontconfig, drawn as one-bit glyphs (no
// antialiasing). The font map names the installed face that stands for each face the
// driver asks for:
//
//   "ＭＳ Ｐゴシック", "MS Shell Dlg", "MS Sans Serif", "System" and any unknown face -> IPAPGothic
//   "ＭＳ ゴシック"                                                               -> IPAGothic
//   "ＭＳ Ｐ明朝"                                                                  -> IPAPMincho
//   "ＭＳ 明朝"                                                                    -> IPAMincho
//
// (Debian's fonts-ipafont-gothic and fonts-ipafont-mincho). When fontconfig finds none
// of them, text is measured and drawn as empty boxes of a fixed size, so a machine
// without the fonts still runs every test that does not look at glyphs.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/user/gdi_internal.h"

namespace standin::user {

// A face size together with the FreeType face opened for it, which this struct owns and closes.
// FaceFor builds one per logical font, and Face keeps it on the GDI font object, so measuring and
// drawing share it. A null face is a normal state: every user of the struct then falls back to
// boxes sized from pixelHeight.
struct FontFace {
    FT_Face face = nullptr;
    int pixelHeight = 12;
    ~FontFace() {
        if (face != nullptr) FT_Done_Face(face);
    }
};

namespace {

// Initialised once on first use and never shut down, so each FT_Face can still be closed whenever
// its FontFace goes. Null after a failed start, which FaceFor treats like a missing font file.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

struct FontMapEntry {
    const char16_t* requested;
    const char* family;
};
// Names are compared exactly, including case and the full-width letters. A face that is absent
// here gets the same family as the last two entries.
constexpr FontMapEntry kFontMap[] = {
    {u"ＭＳ Ｐゴシック", "IPAPGothic"}, {u"ＭＳ ゴシック", "IPAGothic"}, {u"ＭＳ Ｐ明朝", "IPAPMincho"},
    {u"ＭＳ 明朝", "IPAMincho"},        {u"MS Shell Dlg", "IPAPGothic"}, {u"MS Sans Serif", "IPAPGothic"},
};

std::string FamilyFor(const std::u16string& face) {
    for (const FontMapEntry& e : kFontMap)
        if (face == e.requested) return e.family;
    return "IPAPGothic";
}

// The file of a family, through fontconfig; empty when nothing of the family is there.
std::string FileOf(const std::string& family) {
    // Failures are cached too, as an empty string, so a family that was not found is not searched
    // for again in this process.
    static std::map<std::string, std::string> cache;
    auto found = cache.find(family);
    if (found != cache.end()) return found->second;
    std::string file;
    // A configuration of our own, held for the life of the process: other users of
    // fontconfig in the process keep theirs.
    static FcConfig* config = FcInitLoadConfigAndFonts();
    if (config != nullptr) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
        // Both substitutions must run before FcFontMatch, which expects a pattern already
        // completed by the configuration's rules and the defaults.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcChar8* path = nullptr;
        FcChar8* matched = nullptr;
        // FcFontMatch returns the nearest font it has, even for a family that is not installed, so
        // a match alone proves nothing and the family name is checked as well.
        if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            // Any IPA face will do for another IPA face, but not an unrelated font.
            const std::string got = reinterpret_cast<const char*>(matched);
            if (got.find("IPA") != std::string::npos) file = reinterpret_cast<const char*>(path);
        }
        // path and matched point into the match pattern; the file name has been copied into a
        // std::string by now, so the pattern can go.
        if (match != nullptr) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    cache[family] = file;
    return file;
}

// Falls back to the default font when the DC has none selected or the selected object is not a
// font. The result can still be null, and callers test for that.
GdiObject* FontOf(DeviceContext* dc) {
    GdiObject* f = dc->state.font;
    if (f == nullptr || f->type != GdiType::Font) f = Gdi(DefaultFont());
    return f;
}

FontFace* Face(DeviceContext* dc) {
    GdiObject* f = FontOf(dc);
    if (f == nullptr) return nullptr;
    // Opened on first use and kept on the font object. FaceFor returns a FontFace even when no
    // file could be opened, so a failure is not retried for each string. The raw pointer handed
    // out stays owned by the font object.
    if (!f->face) f->face = FaceFor(f->logFont);
    return f->face.get();
}

constexpr int kBoxWidth = 6;  // the advance of a character when no font is installed

}  // namespace

// Never returns null: without a font file or FreeType, the result carries just the pixel height.
std::shared_ptr<FontFace> FaceFor(const LOGFONTW& font) {
    auto face = std::make_shared<FontFace>();
    const LONG height = font.lfHeight == 0 ? -12 : font.lfHeight;
    // A negative lfHeight is the character height and is used as it is, while a positive one is
    // the cell height and is reduced by an eighth: -12 gives 12 pixels, 16 gives 14, and 0 counts
    // as -12. The lower bound of 1 matters for a height of 1, where 7 / 8 truncates to 0.
    face->pixelHeight = std::max<LONG>(1, height < 0 ? -height : height * 7 / 8);
    const std::string file = FileOf(FamilyFor(std::u16string(font.lfFaceName)));
    if (file.empty() || Library() == nullptr) return face;
    if (FT_New_Face(Library(), file.c_str(), 0, &face->face) != 0) {
        face->face = nullptr;
        return face;
    }
    // A width of 0 tells FreeType to use the same value as the height.
    FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(face->pixelHeight));
    return face;
}

void FontMetrics(DeviceContext* dc, TEXTMETRICW* m) {
    *m = TEXTMETRICW{};
    FontFace* f = Face(dc);
    const int size = f != nullptr ? f->pixelHeight : 12;
    if (f == nullptr || f->face == nullptr) {
        // Box metrics split the size so that the two parts add up to it exactly: 12 gives an
        // ascent of 10 and a descent of 2.
        m->tmAscent = size * 7 / 8;
        m->tmDescent = size - m->tmAscent;
    } else {
        // FreeType gives these in 64ths of a pixel; adding 63 before the shift rounds up so that
        // no glyph row is cut. An ascender of 672 (10.5 pixels) becomes 11. The descender is
        // negative below the baseline, hence the sign change on the next line.
        m->tmAscent = static_cast<LONG>((f->face->size->metrics.ascender + 63) >> 6);
        m->tmDescent = static_cast<LONG>((-f->face->size->metrics.descender + 63) >> 6);
    }
    m->tmHeight = m->tmAscent + m->tmDescent;
    m->tmAveCharWidth = (size + 1) / 2;
    m->tmMaxCharWidth = size;
    m->tmWeight = FontOf(dc) != nullptr ? FontOf(dc)->logFont.lfWeight : FW_NORMAL;
    m->tmCharSet = SHIFTJIS_CHARSET;
    m->tmFirstChar = 0x20;
    m->tmLastChar = 0xFFFF;
    m->tmDefaultChar = u'・';
    m->tmBreakChar = 0x20;
}

namespace {

// Must agree with the pen steps in DrawGlyphs, including the kBoxWidth used when a glyph fails to
// load; otherwise centring, wrapping and underlines drift from the drawn text. Each UTF-16 unit is
// looked up by itself.
int Advance(FontFace* f, char16_t c) {
    if (f == nullptr || f->face == nullptr) return kBoxWidth;
    const FT_UInt glyph = FT_Get_Char_Index(f->face, c);
    if (FT_Load_Glyph(f->face, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return kBoxWidth;
    // Rounded to the nearest whole pixel: 416 / 64 is 6.5 and becomes 7.
    return static_cast<int>((f->face->glyph->advance.x + 32) >> 6);
}

}  // namespace

// Adds up the advances without kerning and treats a newline as an ordinary character. The height
// is that of one line, even for empty text.
SIZE TextExtent(DeviceContext* dc, const std::u16string& text) {
    FontFace* f = Face(dc);
    TEXTMETRICW m;
    FontMetrics(dc, &m);
    LONG width = 0;
    for (char16_t c : text) width += Advance(f, c);
    return SIZE{width, m.tmHeight};
}

// Glyphs with their top at y (the cell's top, as TextOutW's default alignment has it).
void DrawGlyphs(DeviceContext* dc, int x, int y, const std::u16string& text) {
    Target t = TargetOf(dc);
    if (t.surface == nullptr) return;
    FontFace* f = Face(dc);
    TEXTMETRICW m;
    FontMetrics(dc, &m);
    const SIZE extent = TextExtent(dc, text);
    // The whole background goes down before the first glyph, because filling cell by cell could
    // erase parts of a glyph that reach into the next cell.
    if (dc->state.bkMode == OPAQUE) {
        for (int j = 0; j < extent.cy; ++j)
            for (int i = 0; i < extent.cx; ++i) PlotLogical(dc, t, x + i, y + j, dc->state.background, R2_COPYPEN);
    }
    int pen = x;
    const int baseline = y + m.tmAscent;
    for (char16_t c : text) {
        if (f == nullptr || f->face == nullptr) {
            // The outline of a box inside the cell, leaving one free column on each side so that
            // neighbours stay apart. With a text height of 12 it covers rows 2 to 10 and columns 1
            // to 4.
            for (int j = 2; j < m.tmHeight - 1; ++j)
                for (int i = 1; i < kBoxWidth - 1; ++i)
                    if (j == 2 || j == m.tmHeight - 2 || i == 1 || i == kBoxWidth - 2)
                        PlotLogical(dc, t, pen + i, y + j, dc->state.text, R2_COPYPEN);
            pen += kBoxWidth;
            continue;
        }
        const FT_UInt glyph = FT_Get_Char_Index(f->face, c);
        if (FT_Load_Glyph(f->face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
            FT_GlyphSlot slot = f->face->glyph;
            // Covers a slot that still holds an outline or a bitmap of another depth, since the
            // loop below reads one bit per pixel.
            if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
                FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
            const FT_Bitmap& b = slot->bitmap;
            for (unsigned row = 0; row < b.rows; ++row)
                for (unsigned col = 0; col < b.width; ++col) {
                    // Eight pixels to a byte, leftmost in the highest bit: column 10 is in byte 1
                    // under mask 0x20.
                    const unsigned char byte = b.buffer[row * static_cast<unsigned>(std::abs(b.pitch)) + col / 8];
                    if (byte & (0x80 >> (col % 8)))
                        PlotLogical(dc, t, pen + slot->bitmap_left + static_cast<int>(col),
                                    baseline - slot->bitmap_top + static_cast<int>(row), dc->state.text, R2_COPYPEN);
                }
            // Same rounding as Advance, so the pen ends where TextExtent said it would.
            pen += static_cast<int>((slot->advance.x + 32) >> 6);
        } else {
            pen += kBoxWidth;
        }
    }
}

// Measures a label as DrawTextW shows it on a single line without DT_NOPREFIX: "&OK" counts as
// "OK", "A&&B" as "A&B", and a lone '&' at the end is kept. An invalid DC gives a zero size.
SIZE MeasureText(HDC handle, const std::u16string& text) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return SIZE{0, 0};
    std::u16string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        shown.push_back(text[i]);
    }
    return TextExtent(dc, shown);
}

void DrawControlText(HDC dc, const std::u16string& text, RECT rect, UINT format, bool enabled) {
    if (enabled) {
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
        return;
    }
    // Disabled text: embossed, a highlight copy one pixel down and right under the grey.
    const COLORREF old = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    // The highlight goes first so that the grey text lies on top where they overlap. With an
    // OPAQUE background the grey pass would also paint over the highlight, so the effect relies on
    // a transparent one.
    RECT shadow = rect;
    OffsetRect(&shadow, 1, 1);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shadow, format);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
    SetTextColor(dc, old);
}

}  // namespace standin::user

using namespace standin::user;

namespace standin::user {
namespace {

// Draws text whose reference point, by the DC's text alignment, is (x, y) (the current
// position with TA_UPDATECP, which then moves past the text).
void DrawAligned(DeviceContext* dc, int x, int y, const std::u16string& text) {
    const UINT align = dc->state.textAlign;
    // With TA_UPDATECP the caller's coordinates are ignored.
    if (align & TA_UPDATECP) {
        x = dc->state.position.x;
        y = dc->state.position.y;
    }
    const SIZE extent = TextExtent(dc, text);
    int left = x, top = y;
    // TA_CENTER contains the TA_RIGHT bit and TA_BASELINE contains the TA_BOTTOM bit, so the wider
    // value must be compared in full and tested first; a plain bit test would take right-aligned
    // text for centred.
    if ((align & TA_CENTER) == TA_CENTER) left -= extent.cx / 2;
    else if (align & TA_RIGHT) left -= extent.cx;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        TEXTMETRICW m;
        FontMetrics(dc, &m);
        top -= m.tmAscent;
    } else if (align & TA_BOTTOM) {
        top -= extent.cy;
    }
    DrawGlyphs(dc, left, top, text);
    // x is still the reference point here, as only left was shifted. From 100 with text 30 wide,
    // the position becomes 130, or 70 for TA_RIGHT; centred text leaves it alone.
    if (align & TA_UPDATECP) {
        // The position moves along the text: to its right end, or to its left for TA_RIGHT.
        if ((align & TA_CENTER) != TA_CENTER) dc->state.position.x = (align & TA_RIGHT) ? x - extent.cx : x + extent.cx;
    }
}

}  // namespace
}  // namespace standin::user

// The count is exact: the text needs no terminator, and a negative count is refused rather than
// read as "up to the zero".
QEL_USER_API BOOL TextOutW(HDC handle, int x, int y, LPCWSTR text, int chars) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || text == nullptr || chars < 0) return FALSE;
    DrawAligned(dc, x, y, std::u16string(text, static_cast<size_t>(chars)));
    return TRUE;
}

QEL_USER_API BOOL ExtTextOutW(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT chars,
                              const INT* /*dx*/) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr) return FALSE;
    // Done before the text is looked at, so a call with no text can serve purely to fill a
    // rectangle.
    if ((options & ETO_OPAQUE) && rect != nullptr) {
        HBRUSH brush = CreateSolidBrush(dc->state.background);
        FillRect(handle, rect, brush);
        DeleteObject(brush);
    }
    if (text == nullptr || chars == 0) return TRUE;
    // The saved state confines the clip rectangle to this call.
    const int saved = SaveDC(handle);
    if ((options & ETO_CLIPPED) && rect != nullptr) IntersectClipRect(handle, rect->left, rect->top, rect->right, rect->bottom);
    DrawAligned(dc, x, y, std::u16string(text, chars));
    // RestoreDC also brings back the old current position, which would undo the move made for
    // TA_UPDATECP, so the new one is carried across.
    const POINT moved = dc->state.position;
    RestoreDC(handle, saved);
    dc->state.position = moved;
    return TRUE;
}

// Null text is accepted with a count of 0 and gives width 0 and the height of a line.
QEL_USER_API BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int chars, SIZE* size) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || size == nullptr || (text == nullptr && chars > 0) || chars < 0) return FALSE;
    *size = TextExtent(dc, std::u16string(text != nullptr ? text : u"", static_cast<size_t>(chars)));
    return TRUE;
}

QEL_USER_API BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* metrics) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || metrics == nullptr) return FALSE;
    FontMetrics(dc, metrics);
    return TRUE;
}

// Text in a rectangle: one line or words broken to the width, aligned, '&' marking the
// underlined mnemonic unless DT_NOPREFIX; the height of the text is returned.
QEL_USER_API int DrawTextW(HDC handle, LPCWSTR text, int chars, RECT* rect, UINT format) {
    DeviceContext* dc = Dc(handle);
    if (dc == nullptr || text == nullptr || rect == nullptr) return 0;
    std::u16string all = chars < 0 ? std::u16string(text) : std::u16string(text, static_cast<size_t>(chars));
    // Remove the mnemonic marks, remembering the underlined position.
    std::u16string shown;
    // An index into shown, not into the caller's text: "Save &As" gives 5, the 'A'. A doubled '&'
    // sets no mark, and with several marks the last one wins.
    int underline = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!(format & DT_NOPREFIX) && all[i] == u'&' && i + 1 < all.size()) {
            ++i;
            if (all[i] != u'&') underline = static_cast<int>(shown.size());
        }
        shown.push_back(all[i]);
    }
    TEXTMETRICW m;
    FontMetrics(dc, &m);
    const int width = rect->right - rect->left;
    std::vector<std::pair<size_t, size_t>> lines;  // start, length
    if (format & DT_SINGLELINE) {
        lines.emplace_back(0, shown.size());
    } else {
        size_t start = 0;
        // The <= lets empty text through once, so it yields one empty line and the height of one
        // line.
        while (start <= shown.size()) {
            size_t end = start;
            size_t lastBreak = std::u16string::npos;
            while (end < shown.size() && shown[end] != u'\n') {
                // The end > start test keeps at least one character on a line, so a rectangle
                // narrower than a character cannot stall the loop.
                if ((format & DT_WORDBREAK) && TextExtent(dc, shown.substr(start, end - start + 1)).cx > width && end > start) {
                    break;
                }
                if (shown[end] == u' ') lastBreak = end;
                ++end;
            }
            // When the width ran out, the line is cut back to the last space passed. With
            // characters 6 wide and a width of 24, "ab cd" overflows at 'd' and is cut at index 2,
            // giving "ab" and then "cd".
            if (end < shown.size() && shown[end] != u'\n' && lastBreak != std::u16string::npos && lastBreak > start) end = lastBreak;
            lines.emplace_back(start, end - start);
            if (end >= shown.size()) break;
            start = end + 1;
            // A newline at the very end adds no empty line: "a\n" is one line, "a\nb" two.
            if (start == shown.size()) break;
        }
    }
    const int height = static_cast<int>(lines.size()) * m.tmHeight;
    // Measuring only: the left and top edges stay, right and bottom are moved to fit, and nothing
    // is drawn.
    if (format & DT_CALCRECT) {
        LONG widest = 0;
        for (auto& [s, n] : lines) widest = std::max(widest, TextExtent(dc, shown.substr(s, n)).cx);
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - m.tmHeight) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = rect->bottom - m.tmHeight;
    const int saved = SaveDC(handle);
    if (!(format & DT_NOCLIP)) IntersectClipRect(handle, rect->left, rect->top, rect->right, rect->bottom);
    for (auto& [s, n] : lines) {
        const std::u16string line = shown.substr(s, n);
        const SIZE extent = TextExtent(dc, line);
        int x = rect->left;
        if (format & DT_CENTER) x = rect->left + (width - extent.cx) / 2;
        else if (format & DT_RIGHT) x = rect->right - extent.cx;
        // Goes straight to DrawGlyphs, so the DC's text alignment and current position play no
        // part; format alone decides the place.
        DrawGlyphs(dc, x, y, line);
        // The underline belongs to the line whose range holds its index. With no mnemonic it is -1
        // and matches no line.
        if (underline >= static_cast<int>(s) && underline < static_cast<int>(s + n)) {
            // The text before the mnemonic gives the left end and the character's own advance the
            // right end, so the rule fits proportional fonts too.
            const int u0 = x + TextExtent(dc, line.substr(0, static_cast<size_t>(underline) - s)).cx;
            const int u1 = u0 + TextExtent(dc, line.substr(static_cast<size_t>(underline) - s, 1)).cx;
            Target t = TargetOf(dc);
            if (t.surface != nullptr)
                for (int i = u0; i < u1; ++i) PlotLogical(dc, t, i, y + m.tmAscent + 1, dc->state.text, R2_COPYPEN);
        }
        y += m.tmHeight;
    }
    // Drops the clip rectangle set above.
    RestoreDC(handle, saved);
    return height;
}
