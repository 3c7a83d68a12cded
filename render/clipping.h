// Clipping: the engine's clip of a drawing call (none, one rectangle, or a complex
// region) becomes the printer's clip. The printer clips by one rectangle or by one clip
// path, so a complex region goes out as a clip path when the printer can take it and
// the figure is drawn once; otherwise the figure is drawn once per rectangle of the
// region, each time under that rectangle.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/engine/winddi.h"
struct PrinterPdev;

// What a clip set-up tells the drawing call.
enum ClipPass : uint32_t {
    kClipDrawOnce = 0,   // a trivial or rectangle clip, or a clip path: draw once, then stop
    kClipDrawMore = 1,   // one rectangle of a complex region: draw, then call again
    kClipNothing = 2,    // nothing (more) to draw: the region is done or lies off the page
};

// Enumeration state of a drawing call: kClipFresh before its first set-up.
inline constexpr uint32_t kClipFresh = 1;

// Sets up the printer's clip for the next pass of a drawing call: for a trivial or
// rectangle clip once, for a complex region as a clip path when the printer takes it,
// else once per rectangle of the region. `area` (optional) receives the area the pass
// covers, in pixels; `state` is the caller's word, kClipFresh at the start. During a
// pattern-ROP blt (mode_bit::PatternFill) no clip rectangle is written and rectangles are
// passed on as the engine gave them.
uint32_t SetClipRegion(PrinterPdev* pdev, CLIPOBJ* pco, RECTL* area, uint32_t* state);

// TRUE when a clip path is the printer's clip for this pass (mode_bit::ClipPathsAllowed after the
// set-up): the figure writers then take figures whole instead of cutting them.
bool ClipPathInForce(const PrinterPdev* pdev);

// TRUE when no part of the rectangle (page pixels, exclusive right and bottom) lies on
// the printable page, so that nothing of it could be seen.
bool LiesOffPage(const PrinterPdev* pdev, const RECTL& rect);

// What a clip pass draws: the area of the pass and the caller's context; FALSE ends the
// drawing call.
using ClipPassDraw = BOOL (*)(PrinterPdev* pdev, const RECTL& area, void* context);

// The clip loop of a drawing call: before each pass mode_bit::ClipSaveRect and
// ClipFigurePending are set and the clip set up; `draw` runs once per pass that has something to draw. Afterwards
// both are clear and ClipPathsAllowed set again, so that the next call tries a clip
// path again. FALSE when a pass's drawing fails (the loop then stops).
BOOL ForEachClipPass(PrinterPdev* pdev, CLIPOBJ* pco, ClipPassDraw draw, void* context);

// The same with any callable taking (const RECTL& area) and returning BOOL.
template <class Draw>
BOOL ForEachClipPass(PrinterPdev* pdev, CLIPOBJ* pco, Draw&& draw) {
    using Callable = std::remove_reference_t<Draw>;
    return ForEachClipPass(
        pdev, pco,
        [](PrinterPdev*, const RECTL& area, void* context) -> BOOL {
            return (*static_cast<Callable*>(context))(area);
        },
        const_cast<void*>(static_cast<const void*>(&draw)));
}
