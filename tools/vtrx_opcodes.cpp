// The decoder's byte-coded commands of graphics mode: one table row per opcode. The
// commands of a fixed length whose fields are plain numbers are read through their
// row's layout; the others (counted lists, paths, patterns, text, glyphs) have their
// own decoder.
#include <iterator>
#include <string>
#include <vector>

#include "tools/vtrx_decode_parts.h"
#include "tools/vtrx_text.h"

namespace vtrx::decoding {
namespace {

// The second byte of most commands is 00.
std::optional<Attempt> NeedZero(const Input& in, size_t at, size_t offset, const Command& out) {
    if (in.U8(at + offset) == 0) return std::nullopt;
    return NoCommand(out.mnemonic + ": byte " + std::to_string(offset) + " is " + HexByte(in.U8(at + offset)) +
                     ", not 00");
}

// One point: x u16, y u16 (two's complement).
std::string PointText(const Input& in, size_t at) {
    return "(" + std::to_string(in.I16(at)) + "," + std::to_string(in.I16(at + 2)) + ")";
}

// `count` points from `at` as "(x,y) (x,y)".
std::string PointList(const Input& in, size_t at, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) text += ' ';
        text += PointText(in, at + 4 * i);
    }
    return text;
}

// op 00 v16, v hex: font ids and character codes. CA and CB also set the width of the
// A0: define pattern 1, 8 x 8 (r 01 00 and eight rows) or 24 x 24 (03 01 01 and 72 bytes).
Attempt DecodePattern(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U8(at + 2) == 0x01 && in.U8(at + 3) == 0x00) {
        if (auto failed = Need(in, at, 12, out.mnemonic)) return *failed;
        out.length = 12;
        AddText(out, "size", "8x8");
        AddByteHex(out, "enlarge", in.U8(at + 1));
        AddText(out, "rows", HexRun(in.Slice(at + 4, 8)));
        return Decoded();
    }
    if (in.U8(at + 1) == 0x03 && in.U8(at + 2) == 0x01 && in.U8(at + 3) == 0x01) {
        if (auto failed = Need(in, at, 76, out.mnemonic)) return *failed;
        out.length = 76;
        AddText(out, "size", "24x24");
        AddText(out, "rows", HexRun(in.Slice(at + 4, 72)));
        return Decoded();
    }
    return NoCommand("A0 pattern: neither r 01 00 (8 x 8) nor 03 01 01 (24 x 24)");
}

// A4: select pattern 1.
Attempt DecodePatternSelect(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U8(at + 1) != 0 || in.U8(at + 2) != 1 || in.U8(at + 3) > 1) {
        return NoCommand("A4 pattern-select: not 00 01 00 or 00 01 01");
    }
    out.length = 4;
    AddText(out, "size", in.U8(at + 3) == 0 ? "8x8" : "24x24");
    return Decoded();
}

// Fill kinds of A5: 1 solid, 2..7 the engine's hatch styles.
// The first id of the downloaded glyph fonts.
constexpr uint16_t kFirstDownloadedFont = 0xF000;

constexpr std::string_view kFillKinds[] = {
    "solid", "horizontal", "vertical", "forward-diagonal", "backward-diagonal", "cross", "diagonal-cross",
};

// A5: fill shade or hatch.
Attempt DecodeFill(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t kind = in.U8(at + 1);
    if (kind < 1 || kind > std::size(kFillKinds)) return NoCommand("A5 fill: kind " + HexByte(kind) + " is not 1..7");
    out.length = 4;
    out.fields.push_back({"kind", std::string(kFillKinds[kind - 1]), kind});
    AddNumber(out, "shade1", in.U8(at + 2));
    AddNumber(out, "shade2", in.U8(at + 3));
    return Decoded();
}

// AB: define line style, 10 n 00 and n lengths.
Attempt DecodeStyleDefine(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U8(at + 1) != 0x10 || in.U8(at + 3) != 0) return NoCommand("AB style-define: not 10 n 00");
    const size_t count = in.U8(at + 2);
    if (auto failed = Need(in, at, 4 + 4 * count, out.mnemonic)) return *failed;
    out.length = 4 + 4 * count;
    AddNumber(out, "count", static_cast<int64_t>(count));
    std::string lengths;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) lengths += ',';
        lengths += std::to_string(in.U32(at + 4 + 4 * i));
    }
    AddText(out, "lengths", lengths);
    return Decoded();
}

// AC: select line style.
Attempt DecodeStyle(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t kind = in.U8(at + 1);
    out.length = 4;
    if (kind == 0x00 && in.U8(at + 2) == 0 && in.U8(at + 3) == 0) {
        AddText(out, "kind", "solid");
    } else if (kind == 0x01 && in.U8(at + 2) == 0x06 && in.U8(at + 3) == 0) {
        AddText(out, "kind", "alternate");
    } else if (kind == 0x10) {
        AddText(out, "kind", "defined");
        AddNumber(out, "k", in.U8(at + 2));
        AddNumber(out, "s", in.U8(at + 3));
    } else if (kind == 0x02) {
        // The printer's own style that the thick cell frame selects with AC 02 02 00.
        AddNumber(out, "kind", kind);
        AddNumber(out, "a", in.U8(at + 2));
        AddNumber(out, "b", in.U8(at + 3));
    } else {
        return NoCommand("AC style: not 00 00 00, 01 06 00, 02 a b or 10 k s");
    }
    return Decoded();
}

// AD: pen shade, 00 g 4F.
Attempt DecodePenShade(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    out.length = 4;
    AddNumber(out, "shade", in.U8(at + 2));
    if (in.U8(at + 3) != 0x4F) {
        AddByteHex(out, "end", in.U8(at + 3));
        AddProblem(out, "the pen shade does not end with 4F");
    }
    return Decoded();
}

// B0: joins and end caps, j and the miter value.
Attempt DecodeJoinCap(const Input& in, size_t at, DecoderState&, Command& out) {
    static constexpr std::string_view kJoins[] = {"round", "bevel", "miter"};
    static constexpr std::string_view kCaps[] = {"round", "square", "flat"};
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t j = in.U8(at + 1);
    if ((j & 0x0F) > 2 || (j >> 4) > 2) return NoCommand("B0 join-cap: byte " + HexByte(j) + " names no join and cap");
    out.length = 4;
    out.fields.push_back({"join", std::string(kJoins[j & 0x0F]), j & 0x0F});
    out.fields.push_back({"cap", std::string(kCaps[j >> 4]), j >> 4});
    AddNumber(out, "miter", in.U16(at + 2));
    return Decoded();
}

// The two heads a subpath can have: "00 00 P" (one unit) in polygons and clip paths,
// "00 00 00 01 00 01 P" (two units) in curve polygons; P is the subpath's point count.
enum class SubpathHead { Short, Curve };

// Walks the subpaths of `units` four-byte units from `start`, each its head and its P
// points, leaving `reserve` units (the closing unit) after them, and adds the fields.
// The units left after the last subpath.
size_t DescribeSubpathList(const Input& in, size_t start, size_t units, SubpathHead head, size_t reserve,
                           Command& out) {
    const size_t headUnits = head == SubpathHead::Short ? 1 : 2;
    size_t at = start;
    size_t left = units;
    size_t subpaths = 0;
    size_t points = 0;
    std::string path;
    while (left > reserve) {
        // The head's bytes are read only when its units are there.
        const bool headOk = left - reserve >= headUnits &&
                            (head == SubpathHead::Short ? in.U16(at) == 0
                                                        : in.U32(at) == 0x00000001 && in.U16(at + 4) == 0x0001);
        if (!headOk) {
            AddProblem(out, "subpath " + std::to_string(subpaths) + " does not start with " +
                                (head == SubpathHead::Short ? "00 00" : "00 00 00 01 00 01"));
            break;
        }
        const size_t count = in.U16(at + 4 * headUnits - 2);
        at += 4 * headUnits;
        left -= headUnits;
        if (count > left - reserve) {
            AddProblem(out, "subpath " + std::to_string(subpaths) + " holds " + std::to_string(count) +
                                " points, only " + std::to_string(left - reserve) + " units are left");
            break;
        }
        if (!path.empty()) path += " | ";
        path += PointList(in, at, count);
        at += 4 * count;
        left -= count;
        points += count;
        ++subpaths;
    }
    AddNumber(out, "units", static_cast<int64_t>(units));
    AddNumber(out, "subpaths", static_cast<int64_t>(subpaths));
    AddNumber(out, "points", static_cast<int64_t>(points));
    AddText(out, "path", path);
    return left;
}

// Subpaths of a polygon or clip path: per subpath 00 00 P and P points, then the closing
// unit 00 00 00 00; `units` is the count N of four-byte units. Adds the fields.
void DescribeSubpaths(const Input& in, size_t start, size_t units, Command& out) {
    const size_t left = DescribeSubpathList(in, start, units, SubpathHead::Short, 1, out);
    const size_t closing = start + 4 * (units - left);
    if (out.problem.empty() && (left != 1 || in.U32(closing) != 0)) {
        AddProblem(out, "the closing unit is not 00 00 00 00");
    }
}

// B5 02: clip path.
Attempt DecodeClipPath(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U8(at + 1) != 0x02) return NoCommand("B5 is not followed by 02");
    const size_t units = in.U16(at + 2);
    if (auto failed = Need(in, at, 4 + 4 * units, out.mnemonic)) return *failed;
    out.length = 4 + 4 * units;
    if (units == 0) {
        AddNumber(out, "units", 0);
        AddProblem(out, "no closing unit");
        return Decoded();
    }
    DescribeSubpaths(in, at + 4, units, out);
    return Decoded();
}

// BC 21 00 00: reset of the printer's download memory.
Attempt DecodeGlyphReset(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U8(at + 1) != 0x21 || in.U16(at + 2) != 0) return NoCommand("BC is not BC 21 00 00");
    out.length = 4;
    return Decoded();
}

// C0 / C1: glyph download, 20 bytes of head and the glyph strips.
Attempt DecodeGlyphDownload(const Input& in, size_t at, DecoderState&, Command& out) {
    static constexpr size_t kHead = 20;
    if (auto failed = Need(in, at, kHead, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    const bool constants = in.U16(at + 4) == 0x0001 && in.U16(at + 6) == 0 && in.U32(at + 12) == 0 &&
                           in.U16(at + 16) == 0;
    if (!constants) return NoCommand(out.mnemonic + ": not f 00 01 00 00 w h and six 00 bytes");
    const size_t length = in.U16(at + 18);
    if (auto failed = Need(in, at, kHead + length, out.mnemonic)) return *failed;
    out.length = kHead + length;
    const uint32_t width = in.U16(at + 8);
    const uint32_t height = in.U16(at + 10);
    AddHex16(out, "font", in.U16(at + 2));
    AddNumber(out, "width", width);
    AddNumber(out, "height", height);
    AddNumber(out, "length", static_cast<int64_t>(length));
    RasterImage image;
    image.opcode = in.U8(at);
    image.kind = kGlyphStrips;
    std::string problem = DecodeGlyphStrips(in.Slice(at + kHead, length), image);
    image.dataLength = static_cast<uint32_t>(length);
    const uint32_t padded = ((width + 7) / 8 + 1) / 2 * 16;
    if (problem.empty() && (image.width != padded || image.height != height)) {
        problem = "the strips hold " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                  " dots for a glyph of " + std::to_string(width) + " x " + std::to_string(height);
    }
    image.destWidth = image.width;
    image.destHeight = image.height;
    image.complete = problem.empty();
    if (!problem.empty()) AddProblem(out, problem);
    out.image = std::move(image);
    return Decoded();
}

// C2: kanji code set, 00 00 m.
Attempt DecodeCodeSet(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (in.U16(at + 1) != 0) return NoCommand("C2 code-set: not 00 00 m");
    const uint8_t set = in.U8(at + 3);
    out.length = 4;
    if (set == 0 || set == 2) {
        out.fields.push_back({"set", set == 0 ? "JIS78" : "JIS83", set});
    } else {
        AddNumber(out, "set", set);
        AddProblem(out, "code set is neither 0 (JIS78) nor 2 (JIS83)");
    }
    return Decoded();
}

// C8: text style, bit 0 bold, bit 1 italic, bit 15 vertical.
Attempt DecodeTextStyle(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    const uint16_t style = in.U16(at + 2);
    out.length = 4;
    AddHex16(out, "style", style);
    std::string attributes;
    if ((style & 0x0001) != 0) attributes += "bold ";
    if ((style & 0x0002) != 0) attributes += "italic ";
    if ((style & 0x8000) != 0) attributes += "vertical ";
    if (!attributes.empty()) attributes.pop_back();
    AddText(out, "attributes", attributes.empty() ? "plain" : attributes);
    return Decoded();
}

// Zero bytes after a text command up to its next four-byte boundary, where the writer
// pads; the count taken.
size_t PaddingAfter(const Input& in, size_t at, size_t length) {
    size_t pad = 0;
    while ((length + pad) % 4 != 0 && in.Has(at + length + pad, 1) && in.U8(at + length + pad) == 0) ++pad;
    return pad;
}

// One character code of the selected font's width at `at`.
std::string CodeText(const Input& in, size_t at, uint32_t width) {
    return width == 1 ? HexByte(in.U8(at)) : HexByte(in.U8(at)) + HexByte(in.U8(at + 1));
}

// The characters of codes as text, unless the selected font is a downloaded one, whose
// codes are cells of glyphs and no characters.
void AddCharacters(Command& out, const DecoderState& state, const std::vector<uint16_t>& codes) {
    if (state.downloadedFont) return;
    AddText(out, "text", TextOfCodes(codes, state.codeBytes));
}

// One character code of the selected font's width at `at`.
uint16_t CodeAt(const Input& in, size_t at, uint32_t width) { return width == 1 ? in.U8(at) : in.U16(at); }

// CC: one character at the current point; one byte after CA, two after CB.
Attempt DecodeChar(const Input& in, size_t at, DecoderState& state, Command& out) {
    const size_t length = 2 + state.codeBytes;
    if (auto failed = Need(in, at, length, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    out.length = length + PaddingAfter(in, at, length);
    const uint16_t code = CodeAt(in, at + 2, state.codeBytes);
    if (state.codeBytes == 1) {
        AddByteHex(out, "code", code);
    } else {
        AddHex16(out, "code", code);
    }
    AddCharacters(out, state, {code});
    return Decoded();
}

// CD: n characters with the font's own advance; codes of one byte after CA, two after CB.
Attempt DecodeChars(const Input& in, size_t at, DecoderState& state, Command& out) {
    if (auto failed = Need(in, at, 2, out.mnemonic)) return *failed;
    const size_t count = in.U8(at + 1);
    const size_t length = 2 + count * state.codeBytes;
    if (auto failed = Need(in, at, length, out.mnemonic)) return *failed;
    out.length = length + PaddingAfter(in, at, length);
    AddNumber(out, "count", static_cast<int64_t>(count));
    std::string codes;
    std::vector<uint16_t> values;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) codes += ' ';
        codes += CodeText(in, at + 2 + i * state.codeBytes, state.codeBytes);
        values.push_back(CodeAt(in, at + 2 + i * state.codeBytes, state.codeBytes));
    }
    AddText(out, "codes", codes);
    AddCharacters(out, state, values);
    return Decoded();
}

// CE: n characters (u16), each code followed by a signed dx and dy.
Attempt DecodeCharsOffset(const Input& in, size_t at, DecoderState& state, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    const size_t count = in.U16(at + 2);
    const size_t each = state.codeBytes + 2;
    const size_t length = 4 + count * each;
    if (auto failed = Need(in, at, length, out.mnemonic)) return *failed;
    out.length = length + PaddingAfter(in, at, length);
    AddNumber(out, "count", static_cast<int64_t>(count));
    std::string chars;
    std::vector<uint16_t> values;
    for (size_t i = 0; i < count; ++i) {
        const size_t c = at + 4 + i * each;
        if (i != 0) chars += ' ';
        chars += CodeText(in, c, state.codeBytes) + "(" + std::to_string(in.I8(c + state.codeBytes)) + "," +
                 std::to_string(in.I8(c + state.codeBytes + 1)) + ")";
        values.push_back(CodeAt(in, c, state.codeBytes));
    }
    AddText(out, "chars", chars);
    AddCharacters(out, state, values);
    return Decoded();
}

// E0: polyline from the current point, 00 n u16 and n points.
Attempt DecodePolyline(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    if (auto failed = NeedZero(in, at, 1, out)) return *failed;
    const size_t count = in.U16(at + 2);
    if (auto failed = Need(in, at, 4 + 4 * count, out.mnemonic)) return *failed;
    out.length = 4 + 4 * count;
    AddNumber(out, "count", static_cast<int64_t>(count));
    AddText(out, "points", PointList(in, at + 4, count));
    return Decoded();
}

// E8 / E9: polygon; rule 00 / 01 with the points, or 80 / 81 with N units of subpaths.
Attempt DecodePolygon(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t rule = in.U8(at + 1);
    if ((rule & 0x7F) > 1) return NoCommand(out.mnemonic + ": rule " + HexByte(rule) + " is not 00, 01, 80 or 81");
    const size_t count = in.U16(at + 2);
    if (auto failed = Need(in, at, 4 + 4 * count, out.mnemonic)) return *failed;
    out.length = 4 + 4 * count;
    out.fields.push_back({"rule", (rule & 1) != 0 ? "winding" : "alternate", rule & 1});
    if ((rule & 0x80) == 0) {
        AddNumber(out, "count", static_cast<int64_t>(count));
        AddText(out, "points", PointList(in, at + 4, count));
        return Decoded();
    }
    if (count == 0) {
        AddNumber(out, "units", 0);
        AddProblem(out, "no closing unit");
        return Decoded();
    }
    DescribeSubpaths(in, at + 4, count, out);
    return Decoded();
}

// Mode bytes of the curve polygon EA.
struct CurveMode {
    uint8_t code;
    std::string_view name;
};

constexpr CurveMode kCurveModes[] = {
    {0x00, "stroke"},        {0x10, "closed-stroke"},       {0x12, "fill-winding"},
    {0x02, "fill-alternate"}, {0x11, "fill-stroke-winding"}, {0x01, "fill-stroke-alternate"},
};

// EA: curve polygon, mode, N u16, per subpath 00 00 00 01 00 01 P and P points.
Attempt DecodeCurvePolygon(const Input& in, size_t at, DecoderState&, Command& out) {
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t mode = in.U8(at + 1);
    const CurveMode* known = nullptr;
    for (const CurveMode& candidate : kCurveModes) {
        if (candidate.code == mode) known = &candidate;
    }
    if (known == nullptr) return NoCommand("EA curve-polygon: mode " + HexByte(mode) + " is unknown");
    const size_t units = in.U16(at + 2);
    if (auto failed = Need(in, at, 4 + 4 * units, out.mnemonic)) return *failed;
    out.length = 4 + 4 * units;
    out.fields.push_back({"mode", std::string(known->name), mode});
    DescribeSubpathList(in, at + 4, units, SubpathHead::Curve, 0, out);
    return Decoded();
}

// ---- the table ---------------------------------------------------------------------------

using OpcodeDecoder = Attempt (*)(const Input& in, size_t at, DecoderState& state, Command& out);

// How a field of a fixed layout is read (big-endian, signed or not) and shown.
enum class Width : uint8_t { U8, I8, U16, I16, I32 };
enum class Shown : uint8_t { Decimal, Hex };

// A field of a fixed layout: its name and where it lies from the opcode's byte.
struct FieldForm {
    std::string_view name;  // empty: no more fields
    uint8_t offset = 0;
    Width width = Width::U8;
    Shown shown = Shown::Decimal;
};

// Bytes a fixed layout requires to be 00: one byte, or the two that end the command.
struct ZeroForm {
    uint8_t offset = 0;
    uint8_t size = 0;  // 0: no more checks
};

// A command of a fixed length: the checks of its constant bytes, then its fields, in order.
struct FixedLayout {
    uint8_t length = 0;  // 0: the command has its own decoder
    ZeroForm zeros[2]{};
    FieldForm fields[4]{};
};

struct OpcodeForm {
    uint8_t opcode;
    std::string_view mnemonic;
    OpcodeDecoder decode;  // null for a fixed layout
    FixedLayout layout{};
    // CA and CB select the width of the character codes that CD and CE carry: 1 or 2 bytes.
    uint8_t codeBytes = 0;
};

constexpr size_t WidthBytes(Width width) {
    switch (width) {
        case Width::U8:
        case Width::I8: return 1;
        case Width::U16:
        case Width::I16: return 2;
        case Width::I32: return 4;
    }
    return 4;
}

constexpr auto D = Shown::Decimal;
constexpr auto H = Shown::Hex;
constexpr auto U8 = Width::U8;
constexpr auto I8 = Width::I8;
constexpr auto U16 = Width::U16;
constexpr auto I16 = Width::I16;
constexpr auto I32 = Width::I32;
// The 00 second byte most commands have, and the 00 00 that ends the long forms.
constexpr ZeroForm kZero1{1, 1};
constexpr ZeroForm kZero3{3, 1};
constexpr ZeroForm kEnd6{6, 2};
constexpr ZeroForm kEnd10{10, 2};

// F2 / F4 through the image decoder, which needs no state.
Attempt DecodeImageOpcode(const Input& in, size_t at, DecoderState&, Command& out) {
    return DecodeImageCommand(in, at, out);
}

// Every byte-coded command the graphics library writes.
constexpr OpcodeForm kOpcodeForms[] = {
    {0xA0, "A0 pattern", DecodePattern},
    // Pattern foreground or background ROP and shade.
    {0xA2, "A2 pattern-fg", nullptr, {4, {}, {{"rop", 1, U8, H}, {"shade", 2, U16, D}}}},
    {0xA3, "A3 pattern-bg", nullptr, {4, {}, {{"rop", 1, U8, H}, {"shade", 2, U16, D}}}},
    {0xA4, "A4 pattern-select", DecodePatternSelect},
    {0xA5, "A5 fill", DecodeFill},
    // ROP pair, A6 00 fg bg.
    {0xA6, "A6 rop", nullptr, {4, {kZero1}, {{"fg", 2, U8, H}, {"bg", 3, U8, H}}}},
    {0xAB, "AB style-define", DecodeStyleDefine},
    {0xAC, "AC style", DecodeStyle},
    {0xAD, "AD pen-shade", DecodePenShade},
    {0xAF, "AF pen-width", nullptr, {4, {kZero1}, {{"width", 2, U16, D}}}},
    {0xB0, "B0 join-cap", DecodeJoinCap},
    // Clip rectangles at the current point: below 256 rows h u8 w u16, else 00 h w 00 00.
    {0xB1, "B1 clip-rect", nullptr, {4, {}, {{"height", 1, U8, D}, {"width", 2, U16, D}}}},
    {0xB2, "B2 clip-rect", nullptr, {8, {kZero1, kEnd6}, {{"height", 2, U16, D}, {"width", 4, U16, D}}}},
    {0xB5, "B5 clip-path", DecodeClipPath},
    // Moves: short x, short y, and long (00 x u16 y u32).
    {0xB6, "B6 move", nullptr, {4, {}, {{"x", 1, I8, D}, {"y", 2, I16, D}}}},
    {0xB7, "B7 move", nullptr, {4, {}, {{"x", 2, I16, D}, {"y", 1, I8, D}}}},
    {0xB8, "B8 move", nullptr, {8, {kZero1}, {{"x", 2, I16, D}, {"y", 4, I32, D}}}},
    {0xBC, "BC glyph-reset", DecodeGlyphReset},
    // Text shade, 00 g 00.
    {0xBD, "BD text-shade", nullptr, {4, {kZero1, kZero3}, {{"shade", 2, U8, D}}}},
    {0xC0, "C0 glyph-open", DecodeGlyphDownload},
    {0xC1, "C1 glyph-add", DecodeGlyphDownload},
    {0xC2, "C2 code-set", DecodeCodeSet},
    {0xC3, "C3 sb-height", nullptr, {4, {kZero1}, {{"height", 2, U16, D}}}},
    {0xC4, "C4 sb-width", nullptr, {4, {kZero1}, {{"width", 2, U16, D}}}},
    // Height and width for horizontal double-byte fonts, width and height for vertical ones.
    {0xC5, "C5 db-size1", nullptr, {4, {kZero1}, {{"size", 2, U16, D}}}},
    {0xC6, "C6 db-size2", nullptr, {4, {kZero1}, {{"size", 2, U16, D}}}},
    {0xC7, "C7 escapement", nullptr, {4, {kZero1}, {{"angle", 2, U16, D}}}},
    {0xC8, "C8 text-style", DecodeTextStyle},
    {0xCA, "CA sb-font", nullptr, {4, {kZero1}, {{"id", 2, U16, H}}}, 1},
    {0xCB, "CB db-font", nullptr, {4, {kZero1}, {{"id", 2, U16, H}}}, 2},
    {0xCC, "CC char", DecodeChar},
    {0xCD, "CD chars", DecodeChars},
    {0xCE, "CE chars-offset", DecodeCharsOffset},
    // Rectangles: h u8 w u16 x u16 y u16, or 00 h u16 w u16 x u16 y u16 00 00.
    {0xDB, "DB rect", nullptr, {8, {}, {{"height", 1, U8, D}, {"width", 2, U16, D}, {"x", 4, I16, D}, {"y", 6, I16, D}}}},
    {0xDC, "DC rect-outline", nullptr,
     {8, {}, {{"height", 1, U8, D}, {"width", 2, U16, D}, {"x", 4, I16, D}, {"y", 6, I16, D}}}},
    {0xDD, "DD rect", nullptr,
     {12, {kZero1, kEnd10}, {{"height", 2, U16, D}, {"width", 4, U16, D}, {"x", 6, I16, D}, {"y", 8, I16, D}}}},
    {0xDE, "DE rect-outline", nullptr,
     {12, {kZero1, kEnd10}, {{"height", 2, U16, D}, {"width", 4, U16, D}, {"x", 6, I16, D}, {"y", 8, I16, D}}}},
    {0xE0, "E0 polyline", DecodePolyline},
    {0xE8, "E8 polygon", DecodePolygon},
    {0xE9, "E9 polygon-outline", DecodePolygon},
    {0xEA, "EA curve-polygon", DecodeCurvePolygon},
    {0xF2, "F2 image", DecodeImageOpcode},
    {0xF4, "F4 image", DecodeImageOpcode},
};

constexpr char HexDigit(uint32_t value) { return "0123456789ABCDEF"[value & 0xF]; }

// Whether every row is sound: one opcode a row, named by its hex digits, and either its
// own decoder or a layout whose checks and fields lie inside its length.
constexpr bool TableIsSound() {
    for (size_t i = 0; i < std::size(kOpcodeForms); ++i) {
        const OpcodeForm& form = kOpcodeForms[i];
        for (size_t j = 0; j < i; ++j) {
            if (kOpcodeForms[j].opcode == form.opcode) return false;
        }
        if (form.mnemonic.size() < 3 || form.mnemonic[0] != HexDigit(form.opcode >> 4) ||
            form.mnemonic[1] != HexDigit(form.opcode) || form.mnemonic[2] != ' ') {
            return false;
        }
        const FixedLayout& layout = form.layout;
        if ((form.decode == nullptr) == (layout.length == 0)) return false;
        for (const ZeroForm& zero : layout.zeros) {
            if (zero.size != 0 && (zero.offset == 0 || zero.offset + zero.size > layout.length)) return false;
        }
        for (const FieldForm& field : layout.fields) {
            if (!field.name.empty() && (field.offset == 0 || field.offset + WidthBytes(field.width) > layout.length)) {
                return false;
            }
        }
        if (form.codeBytes > 2) return false;
    }
    return true;
}
static_assert(TableIsSound(), "an opcode row is doubled, misnamed, or reads outside its command");

// The table row of an opcode, or null.
const OpcodeForm* FindOpcode(uint8_t opcode) {
    for (const OpcodeForm& form : kOpcodeForms) {
        if (form.opcode == opcode) return &form;
    }
    return nullptr;
}

// A field's value at its place.
int64_t ReadField(const Input& in, size_t at, const FieldForm& field) {
    switch (field.width) {
        case Width::U8: return in.U8(at + field.offset);
        case Width::I8: return in.I8(at + field.offset);
        case Width::U16: return in.U16(at + field.offset);
        case Width::I16: return in.I16(at + field.offset);
        case Width::I32: return in.I32(at + field.offset);
    }
    return 0;
}

// A command of a fixed layout: all its bytes there, its constant bytes 00, then its fields.
Attempt DecodeFixed(const Input& in, size_t at, const FixedLayout& layout, Command& out) {
    if (auto failed = Need(in, at, layout.length, out.mnemonic)) return *failed;
    for (const ZeroForm& zero : layout.zeros) {
        if (zero.size == 1) {
            if (auto failed = NeedZero(in, at, zero.offset, out)) return *failed;
        } else if (zero.size == 2 && in.U16(at + zero.offset) != 0) {
            return NoCommand(out.mnemonic + ": does not end with 00 00");
        }
    }
    out.length = layout.length;
    for (const FieldForm& field : layout.fields) {
        if (field.name.empty()) break;
        const int64_t value = ReadField(in, at, field);
        if (field.shown == Shown::Decimal) {
            AddNumber(out, std::string(field.name), value);
        } else if (field.width == Width::U8) {
            AddByteHex(out, std::string(field.name), static_cast<uint32_t>(value));
        } else {
            AddHex16(out, std::string(field.name), static_cast<uint32_t>(value));
        }
    }
    return Decoded();
}

}  // namespace

bool IsOpcode(uint8_t byte) { return FindOpcode(byte) != nullptr; }

Attempt DecodeByteCoded(const Input& in, size_t at, DecoderState& state, Command& out) {
    const OpcodeForm* form = FindOpcode(in.U8(at));
    if (form == nullptr) return NoCommand("byte " + HexByte(in.U8(at)) + " is no graphics opcode");
    out.kind = CommandKind::ByteCoded;
    out.mnemonic = std::string(form->mnemonic);
    if (form->decode != nullptr) return form->decode(in, at, state, out);
    const Attempt attempt = DecodeFixed(in, at, form->layout, out);
    if (attempt.match == Match::Decoded && form->codeBytes != 0) {
        state.codeBytes = form->codeBytes;
        // The downloaded glyph fonts are numbered from F000.
        state.downloadedFont = form->codeBytes == 2 && in.U16(at + 2) >= kFirstDownloadedFont;
    }
    return attempt;
}

}  // namespace vtrx::decoding
