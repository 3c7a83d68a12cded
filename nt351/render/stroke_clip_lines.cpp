// The stroke by clipped line runs.
#include "nt351/render/stroke_clip_lines.h"

#include <algorithm>
#include <cstddef>

#include "nt351/render/clip_line_ends.h"
#include "render/geometry.h"
#include "render/graphics_commands.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/services.h"

namespace {

// The run buffer the engine fills: the record's header and eleven runs.
constexpr ULONG kClipLineBytes = 112;
constexpr ULONG kRunsPerBuffer = (kClipLineBytes - offsetof(CLIPLINE, arun)) / sizeof(RUN);
static_assert(kRunsPerBuffer == 11);

// One run: a move to its start, then a polyline of its end alone. The printer's point is
// forgotten, so that the next run always starts with its own move.
void WriteRun(PrinterPdev* pdev, POINTFIX start, POINTFIX end) {
    MoveTo(pdev, FixToDevicePoint(start));
    POINTL last = FixToDevicePoint(end);
    if (DoublesCoordinates(pdev)) {
        last.x = static_cast<LONG>(ClampI32(int64_t{last.x} * 2));
        last.y = static_cast<LONG>(ClampI32(int64_t{last.y} * 2));
    }
    WritePolyline(pdev, &last, 1);
    ForgetCurrentPoint(pdev);
}

}  // namespace

BOOL StrokeByClipLines(PrinterPdev* pdev, PATHOBJ* ppo, SURFOBJ* pso, CLIPOBJ* pco) {
    LINEATTRS thin{};
    thin.elWidth.l = 1;
    PATHOBJ_vEnumStartClipLines(ppo, pco, pso, &thin);
    auto* lines = static_cast<CLIPLINE*>(AllocRecordMem(pdev, kClipLineBytes, true));
    if (lines == nullptr) return FALSE;
    SetPenWidth(pdev, 1);
    SetLineStyleKind(pdev, 0x00, 0x00, 0x00);
    for (BOOL more = TRUE; more;) {
        more = PATHOBJ_bEnumClipLines(ppo, kClipLineBytes, lines);
        // The count comes from the engine; runs beyond the buffer are not read.
        const ULONG runs = std::min<ULONG>(lines->c, kRunsPerBuffer);
        for (ULONG i = 0; i < runs; ++i) {
            POINTFIX start{};
            POINTFIX end{};
            if (ClipLineSegmentEnds(lines, i, &start, &end)) WriteRun(pdev, start, end);
        }
    }
    FreeRecordMem(pdev, lines);
    return TRUE;
}
