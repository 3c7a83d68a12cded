// The byte-coded graphics commands of VTRX graphics mode: one opcode byte, a fixed
// layout of parameters, numbers big-endian, every command a whole number of four-byte
// units. Each state command (ROP, shades, pen, line style, pattern, fill, clip, current
// point) is compared with its cache in the device record and left out when the printer
// already holds that state. Coordinates are given in page pixels and turned into device
// coordinates by the device transform (render/device_transform.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/winddi.h"
#include "render/device_transform.h"

struct PrinterPdev;

// A run of points in page pixels (already doubled when coordinates are doubled): one
// subpath of a polygon, a curve polygon or a polyline.
struct PointRun {
    const POINTL* points;
    uint32_t count;
};

// Codes of the ROP pair command: a plain copy, and the destination left as it is.
inline constexpr uint8_t kRopCopyCode = 0xF0;
inline constexpr uint8_t kRopDestinationCode = 0xAA;
// The two-operand mix that leaves the destination (the engine's R2_NOP).
inline constexpr uint32_t kMixNop = 11;
// The printer's shades: 16 black .. 79 white.
inline constexpr uint8_t kBlackShade = 16;
inline constexpr uint8_t kWhiteShade = 79;
// Fill kinds of the fill-state cache: solid (hatches are 2..7), and pattern 1
// selected.
inline constexpr uint8_t kFillSolid = 1;
inline constexpr uint16_t kPatternSelected = 0x100;

// Longest line style the cache holds, and the most lengths one AB command carries.
inline constexpr uint32_t kCachedStyleLengths = 30;
inline constexpr uint32_t kMaxStyleLengths = 255;
// A complex clip goes to the printer as a clip path only below this many points plus
// subpaths.
inline constexpr uint32_t kClipPathLimit = 1500;

// ---- numbers --------------------------------------------------------------------------

// The low 16 bits of the value, high byte first.
BOOL WriteU16BE(PrinterPdev* pdev, uint32_t value);
// All 32 bits, high byte first.
BOOL WriteU32BE(PrinterPdev* pdev, uint32_t value);
// The escapement angle turned by 90 (code 0) or 270 (code 1) degrees, written as u16.
BOOL WriteRotatedAngle(PrinterPdev* pdev, uint32_t code, int32_t angle);
// Exchanges two 32-bit values.
void SwapLongs(LONG* a, LONG* b);

// ---- the current point --------------------------------------------------------------

// Moves the printer's point to a point in page pixels (B6, B7 or B8), unless it is
// there already.
void MoveTo(PrinterPdev* pdev, POINTL point);
// One point of a coordinate list (x u16, y u16), from page pixels already doubled.
void WritePoint(PrinterPdev* pdev, int64_t x, int64_t y);
// After a command that ends at the raw point an emitter stored in ptlCur: the cache
// takes the device point the printer now has.
void SetCurrentPoint(PrinterPdev* pdev);

// ---- raster operation and shades ------------------------------------------------------

// The printer's code of a ternary raster operation: its bit-reversed complement.
uint8_t PrinterRopCode(uint32_t rop3);
// The printer's code of a two-operand mix (1 black .. 16 white); F0 (copy) for a value
// outside 1..16.
uint8_t MixRopCode(uint32_t mix2);
// A6 with the printer code of a ternary ROP in both bytes.
void SetRop(PrinterPdev* pdev, uint32_t rop3);
// A6 00 fg bg unless the printer holds that pair.
void SetRopPair(PrinterPdev* pdev, uint8_t foreground, uint8_t background);
// Gray level 0..63 of an RGB colour (red in the low byte).
uint32_t RgbToGray(ULONG colour);
// The printer's shade of an RGB colour: kBlackShade plus its gray level.
uint8_t ColourShade(ULONG colour);
// AD 00 shade 4F unless cached.
void SetPenShade(PrinterPdev* pdev, uint8_t shade);
// AD and A6 for a stroke in a colour with a mix; a mix the printer cannot do writes
// nothing.
void SetPenGray(PrinterPdev* pdev, ULONG colour, MIX mix);
// AF 00 width, limited by the resolution and scaled.
void SetPenWidth(PrinterPdev* pdev, int64_t width);
// AC kind b1 b2 for the solid (0), alternate (1) and the frame's dotted (2) styles,
// unless the printer holds that kind.
void SetLineStyleKind(PrinterPdev* pdev, uint8_t kind, uint8_t first, uint8_t second);
// AB 10 n 00 and the lengths, then AC 10 k s; the lengths are cached when they fit.
void SetDefinedLineStyle(PrinterPdev* pdev, const uint32_t* lengths, uint32_t count, uint8_t k, uint8_t state);
// B0, AF and AB/AC for a stroke with these line attributes under this transform (the
// transform may be null for cosmetic lines); the matrix is kept in xformLine. FALSE
// only without line attributes. A miter limit below 1 is raised to 1 in `attrs`.
BOOL SetLineAttributes(PrinterPdev* pdev, LINEATTRS* attrs, XFORMOBJ* xform);
// B0 join-cap miter unless cached.
void SetJoinCap(PrinterPdev* pdev, uint8_t joinCap, uint16_t miter);
// A5 kind shade1 shade2 (kind 1 solid, 2..7 hatch) unless cached.
void SetFillState(PrinterPdev* pdev, uint8_t kind, uint8_t shade1, uint8_t shade2);
// A2 code 00 fg and A3 code 00 bg, the pattern's foreground and background, each
// unless cached.
void SetPatternShades(PrinterPdev* pdev, uint8_t code, uint8_t foreground, uint8_t background);

// ---- clip ------------------------------------------------------------------------------------

// The printer's clip rectangle (B1 or B2 after a move) for a rectangle in page
// pixels, cut to the page; FALSE (nothing written) when the rectangle lies wholly
// outside the page, so that the caller draws nothing.
BOOL SetClipRect(PrinterPdev* pdev, const RECTL& rect);
// The printer's clip path (B5 02) from the records of a path (PATHOBJ_bEnum's pieces,
// subpaths possibly split across records); TRUE when the path is now the printer's
// clip, FALSE when it has kClipPathLimit or more points plus subpaths, is empty or
// malformed, or memory fails.
BOOL SetClipPath(PrinterPdev* pdev, const PATHDATA* records, uint32_t count);

// ---- figures ---------------------------------------------------------------------------------

// A filled (DB/DD) or filled and outlined (DC/DE) rectangle in page pixels.
void WriteRect(PrinterPdev* pdev, int64_t left, int64_t top, int64_t right, int64_t bottom, BOOL outlined);
// E0 from the current point through the points; the last point becomes current.
void WritePolyline(PrinterPdev* pdev, const POINTL* points, uint32_t count);
// A move to `start` (a page pixel, not doubled, as MoveTo takes it) and E0 through the
// points. A run with a point beyond the commands' 16-bit range is cut to the range
// where it crosses its edge, each stretch inside with a move of its own; FALSE (nothing
// written) when the cut's work area cannot be had.
BOOL WriteStrokeFrom(PrinterPdev* pdev, POINTL start, const POINTL* points, uint32_t count);
// E8 (filled) or E9 (filled and outlined) of one or several subpaths; FALSE (nothing
// written) when the counts do not fit the command. Subpaths with a point beyond the
// commands' 16-bit range are cut to the range; FALSE also when the cut polygon is over
// the printer's path limit or its work area cannot be had.
BOOL WritePolygon(PrinterPdev* pdev, const PointRun* runs, uint32_t count, bool outlined, bool winding);
// EA of subpaths of cubic control points with its mode byte; FALSE (nothing written)
// when the counts do not fit the command.
BOOL WriteCurvePolygon(PrinterPdev* pdev, uint8_t mode, const PointRun* runs, uint32_t count);
