// Clipping: SetClipRegion and the clip loop the drawing calls share.
//
// The printer has one clip at a time, a rectangle (B1/B2) or a path (B5 02). Every
// drawing call therefore brackets its own clip: a complex region is sent as a clip
// path when it is small enough, so that the figure goes out once; otherwise the figure
// is sent once per rectangle of the region, and the figure writers cut it to (or send)
// the pass's rectangle, kept in rclSaved.
#include "render/clipping.h"

#include <algorithm>
#include <climits>

#include "render/geometry.h"
#include "render/graphics_commands.h"
#include "render/path_records.h"
#include "render/pdev.h"
#include "render/sheet_layout.h"

namespace {

// The enumeration state once the engine has reported the region's last rectangle.
constexpr uint32_t kClipEnumRunning = 0;
constexpr uint32_t kClipEnumEnded = 2;

// A pattern-ROP blt is in progress: no clip rectangle is written.
bool PatternRopBlt(const PrinterPdev* pdev) { return (pdev->flMode & mode_bit::PatternFill) != 0; }

// A value held within 32 bits.
int32_t Narrow(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The whole printable form of a trivial clip, in pixels.
RECTL WholeForm(const PrinterPdev* pdev) {
    if ((pdev->flMode & mode_bit::CustomForm) == 0) {
        const uint32_t dpi = static_cast<uint32_t>(std::max<int32_t>(pdev->dm.Public.dmPrintQuality, 0));
        const RECTL& form = pdev->rclForm;
        return RECTL{0, 0, ToDeviceUnits(Narrow(int64_t{form.right} - form.left), dpi),
                     ToDeviceUnits(Narrow(int64_t{form.bottom} - form.top), dpi)};
    }
    SIZEL size = pdev->sizlPrintable;
    // A page printed as a bitmap onto a turned cell has the cell's extents.
    if (PagesPerSheet(pdev) != 1 && pdev->SheetStart.lOrientation != pdev->dm.Public.dmOrientation &&
        IsAllBitmap(pdev)) {
        std::swap(size.cx, size.cy);
    }
    return RECTL{0, 0, size.cx, size.cy};
}

// The right and bottom edges one further, as the printer's clip includes them.
RECTL Widened(const PrinterPdev* pdev, const RECTL& rect) {
    if (PatternRopBlt(pdev)) return rect;
    return RECTL{rect.left, rect.top, Narrow(int64_t{rect.right} + 1), Narrow(int64_t{rect.bottom} + 1)};
}

// Nothing of the rectangle can be drawn: it is empty or lies off the page.
bool ShowsNothing(const PrinterPdev* pdev, const RECTL& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top || LiesOffPage(pdev, rect);
}

// The clip of a trivial or rectangle clip, or of one rectangle of a complex region:
// kept for the figure writers when asked (mode_bit::ClipSaveRect), and made the printer's clip unless
// the figure writers send it themselves. FALSE when the printer's clip would lie off
// the page.
bool SetUpRectangle(PrinterPdev* pdev, const RECTL& rect, bool regionPart) {
    const bool save = (pdev->flMode & mode_bit::ClipSaveRect) != 0;
    const bool pending = (pdev->flMode & mode_bit::ClipFigurePending) != 0;
    // Kept also during a pattern-ROP blt, whose fills cut to it: keeping it writes
    // nothing.
    if (save) pdev->rclSaved = rect;
    if (PatternRopBlt(pdev)) return true;
    if (!save) return SetClipRect(pdev, rect) != FALSE;
    if (!pending) return SetClipRect(pdev, pdev->rclPage) != FALSE;
    // A rectangle of a complex region is sent by the figure writers with the figure.
    if (regionPart) return true;
    return SetClipRect(pdev, rect) != FALSE;
}

// A trivial (no clip object, or complexity 0) or rectangle clip: one pass.
uint32_t SetUpSimpleClip(PrinterPdev* pdev, CLIPOBJ* pco, RECTL* area) {
    DropClipPath(pdev);
    const bool trivial = pco == nullptr || pco->iDComplexity == DC_TRIVIAL;
    const RECTL rect = trivial ? WholeForm(pdev) : Widened(pdev, pco->rclBounds);
    pdev->flMode &= ~mode_bit::ClipPathsAllowed;
    if (area != nullptr) *area = rect;
    if (ShowsNothing(pdev, rect)) return kClipNothing;
    return SetUpRectangle(pdev, rect, false) ? kClipDrawOnce : kClipNothing;
}

// A complex region as the printer's clip path; TRUE when the printer took it, with
// `area` the path's bounds in pixels.
bool SetUpClipPath(PrinterPdev* pdev, CLIPOBJ* pco, RECTL* area) {
    PATHOBJ* path = CLIPOBJ_ppoGetPath(pco);
    if (path == nullptr) return false;
    PathRecords records(pdev);
    // A path of more records than the clip-path limit has points has more points than
    // the printer takes (or empty records no engine makes).
    bool accepted = records.Read(path, kClipPathLimit) &&
                    SetClipPath(pdev, records.Data(), records.Count()) != FALSE;
    RECTFX bounds{};
    PATHOBJ_vGetBounds(path, &bounds);
    EngDeletePath(path);
    if (!accepted) return false;
    if (area != nullptr) {
        *area = RECTL{bounds.xLeft >> 4, bounds.yTop >> 4, Narrow(int64_t{bounds.xRight >> 4} + 1),
                      Narrow(int64_t{bounds.yBottom >> 4} + 1)};
    }
    return true;
}

// The next rectangle of a complex region, one rectangle per engine call.
uint32_t SetUpNextRectangle(PrinterPdev* pdev, CLIPOBJ* pco, RECTL* area, uint32_t* state) {
    if (*state == kClipFresh) {
        CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
        *state = kClipEnumRunning;
    }
    while (*state == kClipEnumRunning) {
        ENUMRECTS one{};
        const BOOL more = CLIPOBJ_bEnum(pco, sizeof(one), reinterpret_cast<ULONG*>(&one));
        // The rectangles that come with the engine's report of the end are drawn too;
        // the call after them sets up nothing.
        if (!more || one.c == 0) *state = kClipEnumEnded;
        if (one.c == 0) break;
        const RECTL rect = Widened(pdev, one.arcl[0]);
        // A rectangle off the page is passed over, not drawn under the whole page.
        if (ShowsNothing(pdev, rect)) continue;
        if (!SetUpRectangle(pdev, rect, true)) continue;
        if (area != nullptr) *area = rect;
        return kClipDrawMore;
    }
    return kClipNothing;
}

}  // namespace

// The printer's clip for the next pass of a drawing call.
uint32_t SetClipRegion(PrinterPdev* pdev, CLIPOBJ* pco, RECTL* area, uint32_t* state) {
    if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL || pco->iDComplexity == DC_RECT) {
        return SetUpSimpleClip(pdev, pco, area);
    }
    // A clip the engine does not describe cannot be followed: nothing is drawn rather
    // than drawing under whatever clip the printer holds.
    if (pco->iDComplexity != DC_COMPLEX || state == nullptr) return kClipNothing;

    if (*state == kClipFresh) {
        // Clip paths are not used for pattern-ROP blts on a page turned in its cell.
        if (PatternRopBlt(pdev) && HasRotatedCells(pdev)) {
            pdev->flMode &= ~mode_bit::ClipPathsAllowed;
            DropClipPath(pdev);
        }
        if ((pdev->flMode & mode_bit::ClipPathsAllowed) != 0) {
            if (SetUpClipPath(pdev, pco, area)) {
                pdev->flMode &= ~mode_bit::ClipSaveRect;
                *state = kClipEnumEnded;
                return kClipDrawOnce;
            }
            // Refused, or the engine could not give the path: the region is drawn by
            // its rectangles in this same call.
            pdev->flMode &= ~mode_bit::ClipPathsAllowed;
            DropClipPath(pdev);
        }
    }
    return SetUpNextRectangle(pdev, pco, area, state);
}

// mode_bit::ClipPathsAllowed stays set after a set-up only when a clip path was sent.
bool ClipPathInForce(const PrinterPdev* pdev) { return (pdev->flMode & mode_bit::ClipPathsAllowed) != 0; }

// The page limits are those the clip rectangle is cut to.
bool LiesOffPage(const PrinterPdev* pdev, const RECTL& rect) {
    // The frame of several pages per sheet is drawn on the sheet, not on the page.
    if (pdev->fFrameDrawing != 0) return false;
    int64_t width = int64_t{pdev->sizlPrintable.cx} - pdev->ptlPrintOrg.x;
    int64_t height = int64_t{pdev->sizlPrintable.cy} - pdev->ptlPrintOrg.y;
    if (IsAllBitmap(pdev) && pdev->Cell.PagesPerSheet == 1) {
        width = width * pdev->Cell.Zoom / 100;
        height = height * pdev->Cell.Zoom / 100;
    } else {
        width += 1;
        height += 1;
    }
    return rect.right <= 0 || rect.bottom <= 0 || rect.left >= width || rect.top >= height;
}

// Sets up each pass and draws it, then leaves the clip bits as the next call expects.
BOOL ForEachClipPass(PrinterPdev* pdev, CLIPOBJ* pco, ClipPassDraw draw, void* context) {
    uint32_t state = kClipFresh;
    BOOL result = TRUE;
    for (;;) {
        pdev->flMode |= mode_bit::ClipSaveRect | mode_bit::ClipFigurePending;
        RECTL area{};
        const uint32_t pass = SetClipRegion(pdev, pco, &area, &state);
        if (pass == kClipNothing) break;
        if (!draw(pdev, area, context)) {
            result = FALSE;
            break;
        }
        if (pass != kClipDrawMore) break;
    }
    pdev->flMode &= ~(mode_bit::ClipSaveRect | mode_bit::ClipFigurePending);
    pdev->flMode |= mode_bit::ClipPathsAllowed;
    return result;
}
