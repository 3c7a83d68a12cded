// Engine palettes: the mode and colours a driver describes its device with.
#include <mutex>
#include <set>
#include <vector>

#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

// Keeps palettes as heap objects whose address serves as the handle. A set of live addresses under
// one mutex decides what counts as a palette: creation inserts, while deletion and description
// look the handle up before touching the object, so a value absent from the set is rejected
// without being dereferenced.
struct EnginePalette {
    ULONG mode;
    std::vector<ULONG> colors;
    FLONG red, green, blue;
};

std::mutex gPaletteLock;
std::set<EnginePalette*> gPalettes;

}  // namespace

// Makes a palette: indexed (with its colours), bit fields, RGB or BGR.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                          FLONG flBlue) {
    if (standin::ShouldFail(standin::Service::EngCreatePalette)) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const bool known = iMode == PAL_INDEXED || iMode == PAL_BITFIELDS || iMode == PAL_RGB || iMode == PAL_BGR;
    // Exactly 0x10000 colours still pass. The count and colour pointer matter for indexed palettes
    // alone; other modes ignore both.
    if (!known || (iMode == PAL_INDEXED && (cColors == 0 || pulColors == nullptr || cColors > 0x10000))) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* palette = new EnginePalette{iMode, {}, flRed, flGreen, flBlue};
    // The colours are copied, so the caller's array need not outlive this call.
    if (iMode == PAL_INDEXED) palette->colors.assign(pulColors, pulColors + cColors);
    std::lock_guard<std::mutex> lock(gPaletteLock);
    gPalettes.insert(palette);
    return palette;
}

// Deletes a palette of EngCreatePalette; FALSE for anything else.
BOOL EngDeletePalette(HPALETTE hpal) {
    std::lock_guard<std::mutex> lock(gPaletteLock);
    auto it = gPalettes.find(static_cast<EnginePalette*>(hpal));
    if (it == gPalettes.end()) {
        EngSetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Freed while the lock is held, so DescribePalette cannot be reading it. Erasing by iterator
    // afterwards does not dereference the dangling pointer.
    delete *it;
    gPalettes.erase(it);
    return TRUE;
}

namespace standin::engine {

long LivePalettes() {
    std::lock_guard<std::mutex> lock(gPaletteLock);
    return static_cast<long>(gPalettes.size());
}

bool DescribePalette(HPALETTE hpal, ULONG* mode, std::vector<ULONG>* colors) {
    std::lock_guard<std::mutex> lock(gPaletteLock);
    auto it = gPalettes.find(static_cast<EnginePalette*>(hpal));
    if (it == gPalettes.end()) return false;
    if (mode != nullptr) *mode = (*it)->mode;
    if (colors != nullptr) *colors = (*it)->colors;
    return true;
}

}  // namespace standin::engine
