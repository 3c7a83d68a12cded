// The byte-coded graphics commands and their printer-state caches.
#include "render/graphics_commands.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/flavour.h"
#include "render/device_transform.h"
#include "render/geometry.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/range_cut.h"
#include "render/sheet_layout.h"

namespace {

// Opcodes of the commands written here.
namespace op {
inline constexpr BYTE PatternForeground = 0xA2;
inline constexpr BYTE PatternBackground = 0xA3;
inline constexpr BYTE FillState = 0xA5;
inline constexpr BYTE RopPair = 0xA6;
inline constexpr BYTE DefineLineStyle = 0xAB;
inline constexpr BYTE SelectLineStyle = 0xAC;
inline constexpr BYTE PenShade = 0xAD;
inline constexpr BYTE PenWidth = 0xAF;
inline constexpr BYTE JoinCap = 0xB0;
inline constexpr BYTE ClipRectShort = 0xB1;
inline constexpr BYTE ClipRectLong = 0xB2;
inline constexpr BYTE ClipPath = 0xB5;
inline constexpr BYTE MoveShortX = 0xB6;
inline constexpr BYTE MoveShortY = 0xB7;
inline constexpr BYTE MoveLong = 0xB8;
inline constexpr BYTE RectFilled = 0xDB;
inline constexpr BYTE RectOutlined = 0xDC;
inline constexpr BYTE RectFilledLong = 0xDD;
inline constexpr BYTE RectOutlinedLong = 0xDE;
inline constexpr BYTE Polyline = 0xE0;
inline constexpr BYTE PolygonFilled = 0xE8;
inline constexpr BYTE PolygonOutlined = 0xE9;
inline constexpr BYTE CurvePolygon = 0xEA;
}  // namespace op

// The printer's code of the pattern-destination operation of each mix, by mix - 1.
constexpr BYTE kMixRopCodes[16] = {0xFF, 0x5F, 0xAF, 0x0F, 0xF5, 0x55, 0xA5, 0x05,
                                   0xFA, 0x5A, 0xAA, 0x0A, 0xF0, 0x50, 0xA0, 0x00};
// The pen-shade command always ends with the white shade's byte.
constexpr BYTE kPenShadeEnd = 0x4F;
constexpr uint8_t kStyleDefined = 0x10;
constexpr uint8_t kStyleDefinedStale = 0x11;

// Pen widths above the limit of the job's resolution are sent as the limit.
struct PenLimit {
    int32_t dpi;
    int64_t limit;
};
constexpr PenLimit kPenLimits[] = {{600, 1200}, {300, 1200}, {400, 800}, {200, 800}, {240, 480}};
constexpr int64_t kOtherPenLimit = 480;

// Bytes of one command (or of a run of points), sent through the output writer in
// pieces so that a long point list needs no allocation.
class CommandBuffer {
public:
    explicit CommandBuffer(PrinterPdev* pdev) : pdev_(pdev) {}
    ~CommandBuffer() { Flush(); }
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    void Byte(uint32_t value) {
        if (count_ == sizeof(bytes_)) Flush();
        bytes_[count_++] = static_cast<BYTE>(value);
    }
    void U16(uint32_t value) {
        Byte(value >> 8);
        Byte(value);
    }
    void U32(uint32_t value) {
        U16(value >> 16);
        U16(value);
    }
    void Flush() {
        if (count_ != 0) WriteOutput(pdev_, bytes_, count_);
        count_ = 0;
    }

private:
    PrinterPdev* pdev_;
    BYTE bytes_[256];
    uint32_t count_ = 0;
};

// A value held within a command field's range.
int64_t Clamp(int64_t value, int64_t low, int64_t high) { return std::clamp(value, low, high); }

// The job's resolution in dots per inch.
int32_t Resolution(const PrinterPdev* pdev) { return pdev->dm.Public.dmPrintQuality; }

// The shortest move form to a device point, unless the printer is there already.
void MoveToDevice(PrinterPdev* pdev, POINTL device) {
    if (pdev->Text.fCurValid != 0 && pdev->Text.ptlCur.x == device.x && pdev->Text.ptlCur.y == device.y) return;
    const int32_t x = device.x;
    const int32_t y = device.y;
    CommandBuffer command(pdev);
    if (x >= INT8_MIN && x <= INT8_MAX && y >= INT16_MIN && y <= INT16_MAX) {
        command.Byte(op::MoveShortX);
        command.Byte(static_cast<uint32_t>(x));
        command.U16(static_cast<uint32_t>(y));
    } else if (y >= INT8_MIN && y <= INT8_MAX && x >= INT16_MIN && x <= INT16_MAX) {
        command.Byte(op::MoveShortY);
        command.Byte(static_cast<uint32_t>(y));
        command.U16(static_cast<uint32_t>(x));
    } else {
        command.Byte(op::MoveLong);
        command.Byte(0);
        command.U16(static_cast<uint32_t>(x));
        command.U32(static_cast<uint32_t>(y));
    }
    pdev->Text.ptlCur = device;
    pdev->Text.fCurValid = 1;
}

// One transformed point into a command under construction.
void AddPoint(CommandBuffer& command, const PrinterPdev* pdev, int64_t x, int64_t y) {
    const POINTL device = DevicePoint(pdev, x, y);
    command.U16(static_cast<uint32_t>(device.x));
    command.U16(static_cast<uint32_t>(device.y));
}

// The transformed points of a run into a command under construction.
void AddRun(CommandBuffer& command, PrinterPdev* pdev, const POINTL* points, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) AddPoint(command, pdev, points[i].x, points[i].y);
}

// After a figure that ends at this page point, the printer's point is there.
void EndAtPoint(PrinterPdev* pdev, POINTL last) {
    pdev->Text.ptlCur = last;
    SetCurrentPoint(pdev);
}

// A page pixel (already doubled) as a device point in 64 bits.
WidePoint WideDevicePoint(const PrinterPdev* pdev, const POINTL& point) {
    int64_t x = point.x;
    int64_t y = point.y;
    TransformPoint(pdev, x, y);
    return WidePoint{x, y};
}

// TRUE when every point of the runs lands inside the commands' range.
bool RunsInCommandRange(const PrinterPdev* pdev, const PointRun* runs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t k = 0; k < runs[i].count; ++k) {
            if (!InCommandRange(WideDevicePoint(pdev, runs[i].points[k]))) return false;
        }
    }
    return true;
}

// A point the cut left inside the range, as the command writes it.
POINTL NarrowDevicePoint(const WidePoint& p) { return POINTL{static_cast<LONG>(p.x), static_cast<LONG>(p.y)}; }

// E0 00 n in commands of at most 65535 points each, continuing from the last;
// `addPoints(first, n)` writes n points from the first.
template <class AddPoints>
void WritePolylineCommands(CommandBuffer& command, uint32_t count, AddPoints&& addPoints) {
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min<uint32_t>(count - done, 0xFFFF);
        command.Byte(op::Polyline);
        command.Byte(0);
        command.U16(n);
        addPoints(done, n);
        done += n;
    }
    command.Flush();
}

// E0 with device points as they stand; the last point becomes current.
void WriteDevicePolyline(PrinterPdev* pdev, const POINTL* device, uint32_t count) {
    if (count == 0) return;
    CommandBuffer command(pdev);
    WritePolylineCommands(command, count, [&](uint32_t first, uint32_t n) {
        for (uint32_t i = first; i < first + n; ++i) {
            command.U16(static_cast<uint32_t>(device[i].x));
            command.U16(static_cast<uint32_t>(device[i].y));
        }
    });
    pdev->Text.ptlCur = device[count - 1];
    pdev->Text.fCurValid = 1;
}

// The polyline from the device point `from` through the points, cut to the range: each
// stretch inside it is a move and a polyline of its own.
BOOL WriteCutPolyline(PrinterPdev* pdev, WidePoint from, const POINTL* points, uint32_t count) {
    EngineArray<POINTL> piece(pdev, uint64_t{count} + 1);
    if (piece.Get() == nullptr) return FALSE;
    uint32_t n = 0;
    WidePoint pieceEnd{};
    const auto flush = [&] {
        if (n >= 2) {
            MoveToDevice(pdev, piece.Get()[0]);
            WriteDevicePolyline(pdev, piece.Get() + 1, n - 1);
        }
        n = 0;
    };
    WidePoint current = from;
    for (uint32_t i = 0; i < count; ++i) {
        const WidePoint next = WideDevicePoint(pdev, points[i]);
        WidePoint a = current;
        WidePoint b = next;
        if (CutSegmentToRange(&a, &b)) {
            if (n == 0 || a.x != pieceEnd.x || a.y != pieceEnd.y) {
                flush();
                piece.Get()[n++] = NarrowDevicePoint(a);
            }
            piece.Get()[n++] = NarrowDevicePoint(b);
            pieceEnd = b;
        }
        current = next;
    }
    flush();
    return TRUE;
}

// The polygon's subpaths cut to the range and written with their device points; a
// subpath with nothing left inside is left out, and so is the whole polygon.
BOOL WriteCutPolygon(PrinterPdev* pdev, const PointRun* runs, uint32_t count, BYTE opcode, BYTE rule) {
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) largest = std::max(largest, runs[i].count);
    EngineArray<WidePoint> in(pdev, largest);
    EngineArray<uint64_t> lengths(pdev, count, true);
    if (in.Get() == nullptr || lengths.Get() == nullptr) return FALSE;
    const auto load = [&](const PointRun& run) {
        for (uint32_t k = 0; k < run.count; ++k) in.Get()[k] = WideDevicePoint(pdev, run.points[k]);
    };
    // A cut subpath of fewer than three points encloses nothing.
    constexpr uint64_t kSmallestPolygon = 3;
    uint64_t points = 0;
    uint64_t subpaths = 0;
    for (uint32_t i = 0; i < count; ++i) {
        load(runs[i]);
        const uint64_t cut = CutPolygonToRange(in.Get(), runs[i].count, nullptr);
        if (cut < kSmallestPolygon) continue;
        lengths.Get()[i] = cut;
        points += cut;
        ++subpaths;
    }
    if (subpaths == 0) return TRUE;
    const uint64_t units = subpaths == 1 ? points : points + subpaths + 1;
    if (units > 0xFFFF || units + (subpaths == 1 ? 1 : 0) > pdev->cMaxPathPoints[0]) return FALSE;
    EngineArray<WidePoint> out(pdev, points);
    if (out.Get() == nullptr) return FALSE;
    uint64_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (lengths.Get()[i] == 0) continue;
        load(runs[i]);
        written += CutPolygonToRange(in.Get(), runs[i].count, out.Get() + written);
    }
    CommandBuffer command(pdev);
    command.Byte(opcode);
    command.Byte(subpaths == 1 ? rule : rule | 0x80u);
    command.U16(static_cast<uint32_t>(units));
    const WidePoint* point = out.Get();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t n = lengths.Get()[i];
        if (n == 0) continue;
        if (subpaths != 1) {
            command.U16(0);
            command.U16(static_cast<uint32_t>(n));
        }
        for (uint64_t k = 0; k < n; ++k, ++point) {
            command.U16(static_cast<uint32_t>(point->x));
            command.U16(static_cast<uint32_t>(point->y));
        }
    }
    if (subpaths != 1) command.U32(0);
    command.Flush();
    pdev->Text.ptlCur = NarrowDevicePoint(point[-1]);
    pdev->Text.fCurValid = 1;
    return TRUE;
}

// The points and subpaths of a path's records, in pixels before scaling.
struct ClipOutline {
    uint64_t points;
    uint64_t subpaths;
};

// Counts a path's records into subpaths of at least one point (empty records add
// nothing); FALSE for a record that claims points it does not carry.
bool CountClipOutline(const PATHDATA* records, uint32_t count, ClipOutline* outline) {
    outline->points = 0;
    outline->subpaths = 0;
    bool open = false;
    for (uint32_t i = 0; i < count; ++i) {
        const PATHDATA& record = records[i];
        if (record.count != 0 && record.pptfx == nullptr) return false;
        if ((record.flags & PD_BEGINSUBPATH) != 0) open = false;
        if (record.count == 0) continue;
        if (!open) ++outline->subpaths;
        open = true;
        outline->points += record.count;
    }
    return true;
}

// The layout of the cached clip path: one header entry (points, subpaths), the points
// in pixels before scaling, then one entry per subpath holding its point count.
void FillClipCache(const PATHDATA* records, uint32_t count, const ClipOutline& outline, POINTL* cache) {
    cache[0] = POINTL{static_cast<LONG>(outline.points), static_cast<LONG>(outline.subpaths)};
    POINTL* point = cache + 1;
    POINTL* subpath = cache + 1 + outline.points;
    bool open = false;
    for (uint32_t i = 0; i < count; ++i) {
        const PATHDATA& record = records[i];
        if ((record.flags & PD_BEGINSUBPATH) != 0) open = false;
        if (record.count == 0) continue;
        if (!open) *subpath++ = POINTL{0, 0};
        open = true;
        subpath[-1].x += static_cast<LONG>(record.count);
        for (uint32_t k = 0; k < record.count; ++k) {
            *point++ = POINTL{record.pptfx[k].x >> 4, record.pptfx[k].y >> 4};
        }
    }
}

// TRUE when the cache holds exactly these subpaths with these points.
bool SameClipCache(const POINTL* cache, const PATHDATA* records, uint32_t count, const ClipOutline& outline) {
    if (static_cast<uint64_t>(cache[0].x) != outline.points || static_cast<uint64_t>(cache[0].y) != outline.subpaths) {
        return false;
    }
    const POINTL* point = cache + 1;
    const POINTL* counts = cache + 1 + outline.points;
    uint32_t started = 0;
    int64_t inSubpath = 0;
    bool open = false;
    for (uint32_t i = 0; i < count; ++i) {
        const PATHDATA& record = records[i];
        if ((record.flags & PD_BEGINSUBPATH) != 0) open = false;
        if (record.count == 0) continue;
        if (!open) {
            if (started > 0 && counts[started - 1].x != inSubpath) return false;
            ++started;
            inSubpath = 0;
        }
        open = true;
        for (uint32_t k = 0; k < record.count; ++k, ++point) {
            if (point->x != record.pptfx[k].x >> 4 || point->y != record.pptfx[k].y >> 4) return false;
        }
        inSubpath += record.count;
    }
    return started == 0 || counts[started - 1].x == inSubpath;
}

// The whole part of a float through the engine's floating-point numbers, times
// `factor` first.
LONG FloatTimes(FLOATL value, LONG factor) {
    FLOATOBJ f;
    FLOATOBJ_SetFloat(&f, value);
    FLOATOBJ_MulLong(&f, factor);
    return FLOATOBJ_GetLong(&f);
}

// Integer square root, rounded down.
uint64_t IntegerSqrt(uint64_t n) {
    uint64_t root = 0;
    for (uint64_t bit = uint64_t{1} << 62; bit != 0; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

// 200 and 300 dpi: the resolutions whose pen widths and styles are doubled.
bool DoublesLineSizes(int32_t dpi) { return dpi == 200 || dpi == 300; }

// Join byte: 0 round, 1 bevel, 2 miter (or anything else); cap: 0x10 square, 0 round,
// 0x20 flat (or anything else).
uint8_t JoinCapByte(const LINEATTRS& attrs) {
    const uint8_t join = attrs.iJoin == JOIN_ROUND ? 0 : attrs.iJoin == JOIN_BEVEL ? 1 : 2;
    const uint8_t cap = attrs.iEndCap == ENDCAP_SQUARE ? 0x10 : attrs.iEndCap == ENDCAP_ROUND ? 0x00 : 0x20;
    return static_cast<uint8_t>(join | cap);
}

}  // namespace

// ---- numbers and the turn of a page in its cell ------------------------------------

// Two bytes, high first.
BOOL WriteU16BE(PrinterPdev* pdev, uint32_t value) {
    const BYTE bytes[2] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    return WriteOutput(pdev, bytes, sizeof(bytes));
}

// Four bytes, high first.
BOOL WriteU32BE(PrinterPdev* pdev, uint32_t value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    return WriteOutput(pdev, bytes, sizeof(bytes));
}

// 90 or 270 degrees more, within 0..359.
BOOL WriteRotatedAngle(PrinterPdev* pdev, uint32_t code, int32_t angle) {
    int32_t turned = angle % 360;
    if (turned < 0) turned += 360;
    turned += code == 0 ? 90 : 270;
    if (turned >= 360) turned -= 360;
    return WriteU16BE(pdev, static_cast<uint32_t>(turned));
}

// Exchanges the two values.
void SwapLongs(LONG* a, LONG* b) {
    const LONG t = *a;
    *a = *b;
    *b = t;
}

// ---- the current point --------------------------------------------------------------

// The move to a page point, left out when the printer is there.
void MoveTo(PrinterPdev* pdev, POINTL point) { MoveToDevice(pdev, MoveTarget(pdev, point)); }

// x then y of one transformed point.
void WritePoint(PrinterPdev* pdev, int64_t x, int64_t y) {
    CommandBuffer command(pdev);
    AddPoint(command, pdev, x, y);
}

// The raw point in ptlCur becomes the device point the printer holds.
void SetCurrentPoint(PrinterPdev* pdev) {
    pdev->Text.ptlCur = DevicePoint(pdev, pdev->Text.ptlCur.x, pdev->Text.ptlCur.y);
    pdev->Text.fCurValid = 1;
}

// ---- raster operation and shades ------------------------------------------------------

// Bit i of NOT rop becomes bit 7 - i.
uint8_t PrinterRopCode(uint32_t rop3) {
    const uint32_t inverted = ~rop3 & 0xFFu;
    uint32_t code = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if ((inverted & (1u << bit)) != 0) code |= 0x80u >> bit;
    }
    return static_cast<uint8_t>(code);
}

// The table entry of a mix.
uint8_t MixRopCode(uint32_t mix2) { return mix2 >= 1 && mix2 <= 16 ? kMixRopCodes[mix2 - 1] : kRopCopyCode; }

// The same code for foreground and background.
void SetRop(PrinterPdev* pdev, uint32_t rop3) {
    const BYTE code = PrinterRopCode(rop3);
    SetRopPair(pdev, code, code);
}

// A6 00 fg bg, cached.
void SetRopPair(PrinterPdev* pdev, uint8_t foreground, uint8_t background) {
    if (pdev->Fill.jRop[0] == foreground && pdev->Fill.jRop[1] == background) return;
    const BYTE command[4] = {op::RopPair, 0x00, foreground, background};
    WriteOutput(pdev, command, sizeof(command));
    pdev->Fill.jRop[0] = foreground;
    pdev->Fill.jRop[1] = background;
}

// The printer's shade: black plus the gray level.
uint8_t ColourShade(ULONG colour) { return static_cast<uint8_t>(kBlackShade + RgbToGray(colour)); }

// ((30 red + 59 green + 11 blue) / 100) x 63 / 255.
uint32_t RgbToGray(ULONG colour) {
    const uint32_t red = colour & 0xFF;
    const uint32_t green = (colour >> 8) & 0xFF;
    const uint32_t blue = (colour >> 16) & 0xFF;
    return (30 * red + 59 * green + 11 * blue) / 100 * 63 / 255;
}

// AD 00 shade 4F, cached.
void SetPenShade(PrinterPdev* pdev, uint8_t shade) {
    if (pdev->Pen.jPenGray == shade && pdev->Pen.jPenMode == kPenShadeEnd) return;
    const BYTE command[4] = {op::PenShade, 0x00, shade, kPenShadeEnd};
    WriteOutput(pdev, command, sizeof(command));
    pdev->Pen.jPenGray = shade;
    pdev->Pen.jPenMode = kPenShadeEnd;
}

// The printer strokes with both mixes equal, or with any mix but "not pen" over a
// transparent background.
void SetPenGray(PrinterPdev* pdev, ULONG colour, MIX mix) {
    const uint32_t fg = mix & 0xFF;
    const uint32_t bg = (mix >> 8) & 0xFF;
    const bool known = fg >= 1 && fg <= 16;
    const bool accepted = known && (fg == bg || (bg == kMixNop && fg != 5));
    if (!accepted) return;
    SetPenShade(pdev, ColourShade(colour));
    const BYTE code = MixRopCode(fg);
    SetRopPair(pdev, code, bg == kMixNop ? kRopDestinationCode : code);
}

// AF 00 width: at least 1, at most the resolution's limit before scaling.
void SetPenWidth(PrinterPdev* pdev, int64_t width) {
    if (width <= 0) width = 1;
    int64_t limit = kOtherPenLimit;
    for (const PenLimit& entry : kPenLimits) {
        if (entry.dpi == Resolution(pdev)) limit = entry.limit;
    }
    width = std::min(width, limit);
    // NT 3.51 doubles every width with the coordinates, and knows no scale.
    if constexpr (flavour::kNt351) {
        if (DoublesCoordinates(pdev)) width *= 2;
    }
    if (ScalePercent(pdev) != 100) {
        width = width * ScalePercent(pdev) / 100;
        if (width == 0) width = 1;
    }
    const uint32_t sent = ClampU16(width);
    if (pdev->Pen.wPenWidth == sent) return;
    const BYTE command[4] = {op::PenWidth, 0x00, static_cast<BYTE>(sent >> 8), static_cast<BYTE>(sent)};
    WriteOutput(pdev, command, sizeof(command));
    pdev->Pen.wPenWidth = static_cast<uint16_t>(sent);
}

// AC kind first second, cached by kind.
void SetLineStyleKind(PrinterPdev* pdev, uint8_t kind, uint8_t first, uint8_t second) {
    if (pdev->Pen.jStyleKind == kind) return;
    const BYTE command[4] = {op::SelectLineStyle, kind, first, second};
    WriteOutput(pdev, command, sizeof(command));
    pdev->Pen.jStyleKind = kind;
}

// The lengths and the selection of the defined style; a style longer than the cache is
// marked stale so that it is sent again next time.
void SetDefinedLineStyle(PrinterPdev* pdev, const uint32_t* lengths, uint32_t count, uint8_t k, uint8_t state) {
    count = std::min(count, kMaxStyleLengths);
    if (count == 0) return;
    if (pdev->Pen.jStyleKind == kStyleDefined && pdev->Pen.cStyle == count &&
        std::memcmp(pdev->Pen.alStyle, lengths, count * sizeof(uint32_t)) == 0) {
        return;
    }
    CommandBuffer command(pdev);
    command.Byte(op::DefineLineStyle);
    command.Byte(kStyleDefined);
    command.Byte(count);
    command.Byte(0);
    for (uint32_t i = 0; i < count; ++i) command.U32(lengths[i]);
    command.Byte(op::SelectLineStyle);
    command.Byte(kStyleDefined);
    command.Byte(k);
    command.Byte(state);
    if (count <= kCachedStyleLengths) {
        pdev->Pen.jStyleKind = kStyleDefined;
        pdev->Pen.cStyle = static_cast<uint8_t>(count);
        std::memcpy(pdev->Pen.alStyle, lengths, count * sizeof(uint32_t));
    } else {
        pdev->Pen.jStyleKind = kStyleDefinedStale;
        pdev->Pen.cStyle = 0xFF;
    }
}

// Joins and caps, the transform, the width and the style of a stroke.
BOOL SetLineAttributes(PrinterPdev* pdev, LINEATTRS* attrs, XFORMOBJ* xform) {
    if (attrs == nullptr) return FALSE;
    const int32_t dpi = std::max<int32_t>(Resolution(pdev), 1);

    const uint8_t joinCap = JoinCapByte(*attrs);
    if ((joinCap & 0x0F) == 2) {
        FLOATOBJ limit;
        FLOATOBJ_SetFloat(&limit, attrs->eMiterLimit);
        // Also a limit that is not a number: it is not at least 1.
        if (!FLOATOBJ_GreaterThanLong(&limit, 1) && !FLOATOBJ_EqualLong(&limit, 1)) attrs->eMiterLimit = 1.0f;
        const int64_t scaled = Clamp(FloatTimes(attrs->eMiterLimit, 256), 0, 0xFFFF);
        SetJoinCap(pdev, joinCap, static_cast<uint16_t>(std::max<int64_t>(scaled >> 9, 1)));
    } else {
        SetJoinCap(pdev, joinCap, 0);
    }

    XFORML matrix{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    ULONG complexity = GX_IDENTITY;
    if (xform != nullptr) {
        complexity = XFORMOBJ_iGetXform(xform, &matrix);
        if (complexity == DDI_ERROR) {
            matrix = XFORML{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
            complexity = GX_IDENTITY;
        }
    }
    static_assert(sizeof(pdev->Text.xformLine) == sizeof(XFORML));
    std::memcpy(pdev->Text.xformLine, &matrix, sizeof(matrix));
    // The scale of the transform: the length of the transformed unit vector, so that a
    // turned or mirrored transform keeps the width.
    const int64_t m11 = FloatTimes(matrix.eM11, 100);
    const int64_t m12 = FloatTimes(matrix.eM12, 100);
    const int64_t scale =
        static_cast<int64_t>(IntegerSqrt(static_cast<uint64_t>(m11 * m11) + static_cast<uint64_t>(m12 * m12)));

    const bool geometric = (attrs->fl & LA_GEOMETRIC) != 0;
    int64_t width = 0;
    if (!geometric) {
        width = attrs->elWidth.l;
    } else {
        width = FloatTimes(attrs->elWidth.e, 1);
        if (complexity != GX_IDENTITY) width = std::max<int64_t>((width * scale + 50) / 100, 2);
        // NT 3.51's SetPenWidth does the doubling, for every width.
        if (!flavour::kNt351 && DoublesLineSizes(dpi)) width *= 2;
    }
    SetPenWidth(pdev, width);

    if (attrs->cstyle == 0 || attrs->pstyle == nullptr) {
        SetLineStyleKind(pdev, 0x00, 0x00, 0x00);
        return TRUE;
    }
    if ((attrs->fl & LA_ALTERNATE) != 0) {
        SetLineStyleKind(pdev, 0x01, 0x06, 0x00);
        return TRUE;
    }
    const uint32_t count = std::min(attrs->cstyle, kMaxStyleLengths);
    uint32_t lengths[kMaxStyleLengths];
    uint64_t sum = 0;
    const int64_t doubling = DoublesLineSizes(dpi) ? 2 : 1;
    for (uint32_t i = 0; i < count; ++i) {
        int64_t length = geometric ? FloatTimes(attrs->pstyle[i].e, 256)
                                   : int64_t{attrs->pstyle[i].l} * (dpi / 25) * 256 * doubling;
        length = Clamp(length, 1, UINT32_MAX);
        lengths[i] = static_cast<uint32_t>(length);
        sum += static_cast<uint64_t>(length);
    }
    uint64_t k = 0;
    if (!flavour::kNt351 && (complexity == GX_SCALE || complexity == GX_GENERAL)) {
        const uint64_t factor = static_cast<uint64_t>(scale);
        const uint64_t product = factor != 0 && sum > UINT64_MAX / factor ? UINT64_MAX : sum * factor;
        k = ((product / (static_cast<uint64_t>(dpi) * 35)) & 0xFF) + 5;
        k /= 10;
    } else {
        const bool doubledDivisor = !flavour::kNt351 && DoublesLineSizes(dpi);
        const uint64_t divisor = std::max<uint64_t>(static_cast<uint64_t>(dpi) * (doubledDivisor ? 70 : 35) / 10, 1);
        k = sum / divisor;
    }
    k = std::clamp<uint64_t>(k, 1, 0xFF);
    FLOATOBJ state;
    FLOATOBJ_SetFloat(&state, attrs->elStyleState.e);
    FLOATOBJ_AddFloat(&state, 0.5f);
    const uint8_t phase = static_cast<uint8_t>(FLOATOBJ_GetLong(&state));
    SetDefinedLineStyle(pdev, lengths, count, static_cast<uint8_t>(k), phase);
    return TRUE;
}

// B0 join-cap miter, cached.
void SetJoinCap(PrinterPdev* pdev, uint8_t joinCap, uint16_t miter) {
    if (pdev->Pen.jJoinCap == joinCap && pdev->Pen.wMiter == miter) return;
    const BYTE command[4] = {op::JoinCap, joinCap, static_cast<BYTE>(miter >> 8), static_cast<BYTE>(miter)};
    WriteOutput(pdev, command, sizeof(command));
    pdev->Pen.jJoinCap = joinCap;
    pdev->Pen.wMiter = miter;
}

// A5 kind shade1 shade2, cached.
void SetFillState(PrinterPdev* pdev, uint8_t kind, uint8_t shade1, uint8_t shade2) {
    if (pdev->Fill.wFillKind == kind && pdev->Fill.sFillShade1 == shade1 && pdev->Fill.sFillShade2 == shade2) return;
    const BYTE command[4] = {op::FillState, kind, shade1, shade2};
    WriteOutput(pdev, command, sizeof(command));
    pdev->Fill.wFillKind = kind;
    pdev->Fill.sFillShade1 = shade1;
    pdev->Fill.sFillShade2 = shade2;
}

// A2 and A3. The two shade caches then hold bit 15 set, the code in bits 14..7 and the
// shade (at most 79) in bits 6..0: a value no fill state's shade can equal.
void SetPatternShades(PrinterPdev* pdev, uint8_t code, uint8_t foreground, uint8_t background) {
    const auto key = [code](uint8_t shade) {
        return static_cast<int16_t>(static_cast<uint16_t>(0x8000u | (uint32_t{code} << 7) | (shade & 0x7Fu)));
    };
    const BYTE fgCommand[4] = {op::PatternForeground, code, 0x00, foreground};
    const BYTE bgCommand[4] = {op::PatternBackground, code, 0x00, background};
    if (pdev->Fill.sFillShade1 != key(foreground)) {
        WriteOutput(pdev, fgCommand, sizeof(fgCommand));
        pdev->Fill.sFillShade1 = key(foreground);
    }
    if (pdev->Fill.sFillShade2 != key(background)) {
        WriteOutput(pdev, bgCommand, sizeof(bgCommand));
        pdev->Fill.sFillShade2 = key(background);
    }
}

// ---- clip ------------------------------------------------------------------------------------

// B1 or B2 after a move to the rectangle's device corner.
BOOL SetClipRect(PrinterPdev* pdev, const RECTL& rect) {
    const bool bitmap = IsAllBitmap(pdev);
    const int64_t zoom = ScalePercent(pdev);
    int64_t left = rect.left;
    int64_t top = rect.top;
    int64_t right = rect.right;
    int64_t bottom = rect.bottom;
    if (pdev->fFrameDrawing == 0) {
        DropClipPath(pdev);
        int64_t width = int64_t{pdev->sizlPrintable.cx} - pdev->ptlPrintOrg.x;
        int64_t height = int64_t{pdev->sizlPrintable.cy} - pdev->ptlPrintOrg.y;
        if (bitmap && !PlacesInCells(pdev)) {
            width = width * zoom / 100;
            height = height * zoom / 100;
        } else {
            width += 1;
            height += 1;
        }
        if (right <= 0 || bottom <= 0 || left >= width || top >= height) return FALSE;
        left = std::max<int64_t>(left, 0);
        top = std::max<int64_t>(top, 0);
        right = std::min(right, width);
        bottom = std::min(bottom, height);
    }
    // The page bitmap of bitmap mode is drawn at the scale already.
    ScaleOverride scale(pdev, bitmap ? 100 : static_cast<uint16_t>(zoom));
    const bool rotated = HasRotatedCells(pdev);
    // The corner: the top-left, or on a turned page the top-right that the turn makes
    // the device rectangle's top-left.
    POINTL corner{static_cast<LONG>(ClampI32(rotated ? right : left)), static_cast<LONG>(ClampI32(top))};
    if (rotated) {
        std::swap(left, top);
        std::swap(right, bottom);
    }
    int64_t width = std::max<int64_t>(right - left, 0);
    int64_t height = std::max<int64_t>(bottom - top, 0);
    if (ScalePercent(pdev) != 100) {
        width = width * ScalePercent(pdev) / 100;
        height = height * ScalePercent(pdev) / 100;
    }
    const bool doubled = DoublesCoordinates(pdev);
    if (doubled) {
        width *= 2;
        height *= 2;
    }
    const int64_t extra = ScalePercent(pdev) != 100 ? (doubled ? 2 : 1) : 0;
    if (bitmap && doubled) {
        corner.x = static_cast<LONG>(ClampI32(int64_t{corner.x} * 2));
        corner.y = static_cast<LONG>(ClampI32(int64_t{corner.y} * 2));
    }
    const POINTL device = MoveTarget(pdev, corner);
    const uint32_t sentWidth = ClampU16(width + extra);
    const uint32_t sentHeight = ClampU16(height + extra);
    // NT 3.51 compares and caches the cut rectangle in page coordinates.
    const RECTL deviceRect =
        flavour::kNt351
            ? RECTL{static_cast<LONG>(ClampI32(left)), static_cast<LONG>(ClampI32(top)),
                    static_cast<LONG>(ClampI32(right)), static_cast<LONG>(ClampI32(bottom))}
            : RECTL{device.x, device.y, static_cast<LONG>(ClampI32(device.x + width)),
                    static_cast<LONG>(ClampI32(device.y + height))};
    const RECTL& cached = pdev->Clip.rclClip;
    const bool none = cached.left == 0 && cached.top == 0 && cached.right == 0 && cached.bottom == 0;
    if (!none && cached.left == deviceRect.left && cached.top == deviceRect.top &&
        cached.right == deviceRect.right && cached.bottom == deviceRect.bottom) {
        pdev->fClipChanged = 0;
        return TRUE;
    }
    pdev->fClipChanged = 1;
    // A clip rectangle replaces whatever clip path the printer held.
    DropClipPath(pdev);
    MoveToDevice(pdev, device);
    CommandBuffer command(pdev);
    if (sentHeight <= 0xFF) {
        command.Byte(op::ClipRectShort);
        command.Byte(sentHeight);
        command.U16(sentWidth);
    } else {
        command.Byte(op::ClipRectLong);
        command.Byte(0);
        command.U16(sentHeight);
        command.U16(sentWidth);
        command.U16(0);
    }
    pdev->Clip.rclClip = deviceRect;
    return TRUE;
}

// B5 02 with every subpath of the path, unless the printer holds that path already.
BOOL SetClipPath(PrinterPdev* pdev, const PATHDATA* records, uint32_t count) {
    // A refused path ends the cached one: the caller clips otherwise.
    ClipOutline outline{};
    if ((records == nullptr && count != 0) || !CountClipOutline(records, count, &outline) || outline.points == 0) {
        DropClipPath(pdev);
        return FALSE;
    }

    // A path that collapses to one device point clips to that point.
    const int64_t zoom = ScalePercent(pdev);
    POINTL first{};
    bool haveFirst = false;
    bool collapsed = true;
    for (uint32_t i = 0; i < count && collapsed; ++i) {
        for (uint32_t k = 0; k < records[i].count; ++k) {
            const POINTL pixel{records[i].pptfx[k].x >> 4, records[i].pptfx[k].y >> 4};
            if (!haveFirst) {
                first = pixel;
                haveFirst = true;
            } else if (int64_t{pixel.x} * zoom / 100 != int64_t{first.x} * zoom / 100 ||
                       int64_t{pixel.y} * zoom / 100 != int64_t{first.y} * zoom / 100) {
                collapsed = false;
                break;
            }
        }
    }
    if (collapsed) {
        const RECTL dot{first.x, first.y, static_cast<LONG>(ClampI32(int64_t{first.x} + 1)),
                        static_cast<LONG>(ClampI32(int64_t{first.y} + 1))};
        return SetClipRect(pdev, dot);
    }
    if (outline.points + outline.subpaths >= kClipPathLimit) {
        DropClipPath(pdev);
        return FALSE;
    }
    const ClipCache& held = pdev->Clip;
    if (held.fClipPath != 0 && held.pClipPts != nullptr && SameClipCache(held.pClipPts, records, count, outline)) {
        return TRUE;
    }

    DropClipPath(pdev);
    const uint64_t entries = 1 + outline.points + outline.subpaths;
    auto* cache = static_cast<POINTL*>(AllocRecordMem(pdev, entries * sizeof(POINTL), false));
    if (cache == nullptr) return FALSE;
    FillClipCache(records, count, outline, cache);

    const int64_t d = DoublesCoordinates(pdev) ? 2 : 1;
    CommandBuffer command(pdev);
    command.Byte(op::ClipPath);
    command.Byte(0x02);
    command.U16(static_cast<uint32_t>(outline.points + outline.subpaths + 1));
    const POINTL* point = cache + 1;
    const POINTL* subpath = cache + 1 + outline.points;
    for (uint64_t s = 0; s < outline.subpaths; ++s) {
        const uint32_t n = static_cast<uint32_t>(subpath[s].x);
        command.U16(0);
        command.U16(n);
        for (uint32_t k = 0; k < n; ++k, ++point) AddPoint(command, pdev, point->x * d, point->y * d);
    }
    command.U32(0);

    pdev->Clip.pClipPts = cache;
    pdev->Clip.cClipPts = static_cast<uint16_t>(outline.points);
    pdev->Clip.fClipPath = 1;
    pdev->Clip.rclClip = {0, 0, 0, 0};
    return TRUE;
}

// ---- figures ---------------------------------------------------------------------------------

// DB/DC with a height below 256, else DD/DE; the corner becomes the current point.
void WriteRect(PrinterPdev* pdev, int64_t left, int64_t top, int64_t right, int64_t bottom, BOOL outlined) {
    left = BoundCoordinate(left);
    top = BoundCoordinate(top);
    right = BoundCoordinate(right);
    bottom = BoundCoordinate(bottom);
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const int64_t zoom = ScalePercent(pdev);
    int64_t width = right - left;
    int64_t height = bottom - top;
    if (pdev->fFrameDrawing == 0) {
        width = right * zoom / 100 - left * zoom / 100;
        height = bottom * zoom / 100 - top * zoom / 100;
    }
    const int64_t d = DoublesCoordinates(pdev) ? 2 : 1;
    width *= d;
    height *= d;
    const bool rotated = HasRotatedCells(pdev);
    if (rotated) std::swap(width, height);
    int64_t x = left * d;
    int64_t y = top * d;
    TransformPoint(pdev, x, y);
    if (rotated) y -= std::max<uint32_t>(ClampU16(height), 1);
    // A corner held at the low edge of the commands' range takes the size down by as
    // much, so that the far edges stay where they are.
    if (x < INT16_MIN) {
        width -= INT16_MIN - x;
        x = INT16_MIN;
    }
    if (y < INT16_MIN) {
        height -= INT16_MIN - y;
        y = INT16_MIN;
    }
    const uint32_t sentWidth = std::max<uint32_t>(ClampU16(width), 1);
    const uint32_t sentHeight = std::max<uint32_t>(ClampU16(height), 1);
    const POINTL corner{static_cast<LONG>(ClampI16(x)), static_cast<LONG>(ClampI16(y))};

    CommandBuffer command(pdev);
    if (sentHeight <= 0xFF) {
        command.Byte(outlined ? op::RectOutlined : op::RectFilled);
        command.Byte(sentHeight);
        command.U16(sentWidth);
    } else {
        command.Byte(outlined ? op::RectOutlinedLong : op::RectFilledLong);
        command.Byte(0);
        command.U16(sentHeight);
        command.U16(sentWidth);
    }
    command.U16(static_cast<uint32_t>(corner.x));
    command.U16(static_cast<uint32_t>(corner.y));
    if (sentHeight > 0xFF) command.U16(0);
    pdev->Text.ptlCur = corner;
    pdev->Text.fCurValid = 1;
}

// A move to the page point and E0 through the points; a run that reaches beyond the
// commands' range is cut to it.
BOOL WriteStrokeFrom(PrinterPdev* pdev, POINTL start, const POINTL* points, uint32_t count) {
    WidePoint from{};
    MoveTargetWide(pdev, start, from.x, from.y);
    const PointRun run{points, count};
    if (points == nullptr || (InCommandRange(from) && RunsInCommandRange(pdev, &run, 1))) {
        MoveTo(pdev, start);
        WritePolyline(pdev, points, count);
        return TRUE;
    }
    return WriteCutPolyline(pdev, from, points, count);
}

// E0 00 n and the points, in commands of at most 65535 points each continuing from the
// last.
void WritePolyline(PrinterPdev* pdev, const POINTL* points, uint32_t count) {
    if (points == nullptr || count == 0) return;
    CommandBuffer command(pdev);
    WritePolylineCommands(command, count,
                          [&](uint32_t first, uint32_t n) { AddRun(command, pdev, points + first, n); });
    EndAtPoint(pdev, points[count - 1]);
}

// One subpath: E8/E9 rule count points. Several: E8/E9 rule|80 N, each subpath as
// 00 00 count points, then 00 00 00 00; N counts the four-byte units after it.
BOOL WritePolygon(PrinterPdev* pdev, const PointRun* runs, uint32_t count, bool outlined, bool winding) {
    if (runs == nullptr && count != 0) return FALSE;
    uint64_t points = 0;
    uint32_t subpaths = 0;
    const PointRun* only = nullptr;
    const PointRun* last = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (runs[i].count == 0) continue;
        if (runs[i].points == nullptr) return FALSE;
        points += runs[i].count;
        ++subpaths;
        only = &runs[i];
        last = &runs[i];
    }
    if (subpaths == 0) return TRUE;
    const BYTE opcode = outlined ? op::PolygonOutlined : op::PolygonFilled;
    const BYTE rule = winding ? 0x01 : 0x00;
    if (!RunsInCommandRange(pdev, runs, count)) return WriteCutPolygon(pdev, runs, count, opcode, rule);
    CommandBuffer command(pdev);
    if (subpaths == 1) {
        if (points > 0xFFFF) return FALSE;
        command.Byte(opcode);
        command.Byte(rule);
        command.U16(static_cast<uint32_t>(points));
        AddRun(command, pdev, only->points, only->count);
    } else {
        const uint64_t units = points + subpaths + 1;
        if (units > 0xFFFF) return FALSE;
        command.Byte(opcode);
        command.Byte(rule | 0x80);
        command.U16(static_cast<uint32_t>(units));
        for (uint32_t i = 0; i < count; ++i) {
            if (runs[i].count == 0) continue;
            command.U16(0);
            command.U16(runs[i].count);
            AddRun(command, pdev, runs[i].points, runs[i].count);
        }
        command.U32(0);
    }
    command.Flush();
    EndAtPoint(pdev, last->points[last->count - 1]);
    return TRUE;
}

// EA mode N, each subpath as 00 00 00 01, 00 01 count and its control points; N counts
// the four-byte units after it.
BOOL WriteCurvePolygon(PrinterPdev* pdev, uint8_t mode, const PointRun* runs, uint32_t count) {
    if (runs == nullptr && count != 0) return FALSE;
    uint64_t units = 0;
    const PointRun* last = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (runs[i].count == 0) continue;
        if (runs[i].points == nullptr || runs[i].count > 0xFFFF) return FALSE;
        units += 2 + uint64_t{runs[i].count};
        last = &runs[i];
    }
    if (last == nullptr) return TRUE;
    if (units > 0xFFFF) return FALSE;
    CommandBuffer command(pdev);
    command.Byte(op::CurvePolygon);
    command.Byte(mode);
    command.U16(static_cast<uint32_t>(units));
    for (uint32_t i = 0; i < count; ++i) {
        if (runs[i].count == 0) continue;
        command.U32(1);
        command.U16(1);
        command.U16(runs[i].count);
        AddRun(command, pdev, runs[i].points, runs[i].count);
    }
    command.Flush();
    EndAtPoint(pdev, last->points[last->count - 1]);
    return TRUE;
}
