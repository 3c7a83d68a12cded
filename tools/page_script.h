// Page scripts of the job runner: a small text format of the statements of one print
// job (device-mode settings, pages, escapes, and the drawing statements of paths, pens,
// brushes and clips).
//
// One statement a line; '#' outside a quoted text starts a comment; blank lines are
// skipped. The reader (page_script_reader.cpp) looks each statement up in one table of
// name -> parser (page_script.cpp), so a new statement is one parser and one row. A
// parsed script is plain data: the job runner turns it into the job player's steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/devmode_fields.h"
#include "tools/page_script_images.h"

namespace page_script {

// ---- device-mode fields by name ---------------------------------------------------------
// The scripts' "set" statements and the command lines' --set options share one field
// table (tools/common/devmode_fields.h); its names are the scripts' names too.

using qeltool::ApplySetting;
using qeltool::BitName;
using qeltool::FieldKind;
using qeltool::FieldNames;
using qeltool::FieldPlace;
using qeltool::FieldSetting;
using qeltool::FindField;
using qeltool::ParseNumber;
using qeltool::ParseSetting;
using qeltool::StoreLittle;

// ---- the script -------------------------------------------------------------------------

// The escapes a script can send, by their numbers.
inline constexpr uint32_t kEscapeQuerySupport = 8;
inline constexpr uint32_t kEscapeSetCopyCount = 17;
inline constexpr uint32_t kEscapePassThrough = 19;
inline constexpr uint32_t kEscapeGetTechnology = 20;

// ---- drawing statements: paths, pens, brushes, clips --------------------------------------
// The path statements build the current path; the pen, brush, mix, fill-mode and clip
// statements set the drawing state, which lasts until changed; each figure statement
// (stroke, fill, strokefill, paint) is one drawing call with the state of that moment
// and the current path, which it uses up.

// A point in the engine's 28.4 fixed point (a pixel is 16).
struct ScriptPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// A run of one kind inside a subpath: line ends, or Bezier control points in threes.
struct ScriptRun {
    bool bezier = false;
    std::vector<ScriptPoint> points;
};

// A subpath: "move" to its start, then its runs; "close" closes it.
struct ScriptSubpath {
    ScriptPoint start;
    std::vector<ScriptRun> runs;
    bool closed = false;
};

// A transform of geometric pens.
enum class PenTransform {
    None,
    Rotate,  // value degrees, counter-clockwise on the page
    Mirror,  // x mirrored
    Scale,   // value times in both directions
};

// The pen of strokes: width, style, joins, caps, colour and transform.
struct ScriptPen {
    bool geometric = false;      // a geometric line (width in world units), else cosmetic (pixels)
    double width = 1;
    std::vector<double> style;   // dash and gap lengths; empty for a solid line
    bool alternate = false;      // every other pixel
    uint32_t join = 0;           // 0 round, 1 bevel, 2 miter (the engine's JOIN_ values)
    uint32_t cap = 0;            // 0 round, 1 square, 2 flat (the engine's ENDCAP_ values)
    double miterLimit = 10;
    uint32_t colour = 0;         // red in the low byte, as the engine's colours
    PenTransform transform = PenTransform::None;
    double transformValue = 0;
};

enum class BrushKind {
    None,     // no brush: the mix alone
    Solid,    // one colour
    Hatch,    // one of the six hatch styles, lines in the foreground over the background
    Mono,     // an 8 x 8 one-bit pattern, 1 bits in the foreground
    Pattern,  // a colour pattern of any size
};

struct ScriptBrush {
    BrushKind kind = BrushKind::Solid;
    uint32_t colour = 0;               // Solid
    uint32_t hatch = 0;                // Hatch: 0 horizontal .. 5 diagonal cross
    uint32_t foreground = 0;           // Hatch, Mono
    uint32_t background = 0xFFFFFF;    // Hatch, Mono
    std::vector<uint8_t> rows;         // Mono: 8 rows, top first, bit 7 leftmost
    uint32_t width = 0;                // Pattern
    uint32_t height = 0;
    std::vector<uint32_t> pixels;      // Pattern: colours, rows top first
};

struct ScriptRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

enum class ClipKind {
    None,        // no clip: the whole surface
    Rectangle,   // one rectangle
    Rectangles,  // a complex region of rectangles
    Path,        // the region inside a path
};

struct ScriptClip {
    ClipKind kind = ClipKind::None;
    std::vector<ScriptRect> rects;
    std::vector<ScriptSubpath> path;
};

enum class FigureKind {
    Stroke,         // DrvStrokePath with the pen
    Fill,           // DrvFillPath with the brush
    StrokeAndFill,  // DrvStrokeAndFillPath with the pen and the brush
    Paint,          // DrvPaint of the clip with the brush
};

// One drawing call with everything it is given.
struct ScriptFigure {
    FigureKind kind = FigureKind::Stroke;
    std::vector<ScriptSubpath> path;
    ScriptPen pen;
    ScriptBrush brush;
    ScriptClip clip;
    uint32_t mix = 0x0D0D;  // foreground mix in the low byte, background mix in the next
    bool winding = false;   // the fill rule: winding, else alternate
};

// The name of a figure's entry point ("DrvStrokePath").
const char* FigureCallName(FigureKind kind);

enum class StepKind {
    StartPage,  // "page"
    EndPage,    // "endpage"
    Escape,     // "escape ..."
    Reset,      // the "set" statements between two pages: one device-mode change
    Draw,       // a figure statement: one drawing call (ScriptStep::figure)
    Image,      // an image statement: one blt of an image file (ScriptStep::image, with the
                // clip and brush of ScriptStep::figure)
    Text,       // a text statement: one DrvTextOut (ScriptStep::text, with the clip, brush
                // and mix of ScriptStep::figure)
};

// ---- text statements: a font, then texts in it ------------------------------------------
// "font truetype|device|brand FACE HEIGHT [width N] [escapement N] [weight N] [italic]" sets
// the font of the texts that follow: a TrueType face of the engine's font map, one of the
// device fonts the library offers, by its face name (the weight and slant pick its style),
// or a face of the font brand ("TH 明朝" ...: drawn from the font map, handed to the
// library as a font of type FO_TYPE_RASTER),
// with the em height in pixels, the average width (0: the face's own), the escapement in
// tenths of a degree counter-clockwise, the weight (400 regular, 700 bold).
// "text X Y TEXT [advances N ...]" draws the UTF-8 text with its first character's origin
// at (X, Y) in pixels, in the current brush, clip and mix; the advances are the pixels from
// each character to the next.
struct ScriptFont {
    bool device = false;
    bool brand = false;
    std::u16string face;
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t weight = 400;
    bool italic = false;
};

struct ScriptText {
    ScriptFont font;
    int32_t x = 0;
    int32_t y = 0;
    std::u16string text;
    std::vector<int32_t> advances;
};

struct ScriptStep {
    StepKind kind = StepKind::StartPage;
    int line = 0;
    // Escape: its number, input bytes and the size of the output buffer it is given.
    uint32_t escape = 0;
    std::vector<uint8_t> input{};
    uint32_t outputSize = 0;
    // Reset: the settings of the new device mode, applied to the current one.
    std::vector<FieldSetting> settings{};
    // Draw: the drawing call.
    ScriptFigure figure{};
    // Image: the image and where it goes.
    ScriptImage image{};
    // Text: the text and its font.
    ScriptText text{};
};

struct Script {
    std::vector<FieldSetting> jobSettings;  // "set" before the first page
    std::vector<ScriptStep> steps;
    int pages = 0;
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Parses a whole script. False with the line and what is wrong at the first error.
bool ParseScript(std::string_view text, Script* out, ScriptError* error);

// The statement names the table knows, in table order (for messages and help).
std::vector<std::string> StatementNames();

}  // namespace page_script
