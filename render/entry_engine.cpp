// The kernel-mode library's entry: the engine's version gate, the entry table, and the
// process-wide state (two semaphores and the two glyph sets) every device record shares.
// The user-mode library has its own (nt351/render/driver_entry.cpp).
#include <cstring>
#include <mutex>

#include "render/ddi.h"
#include "render/driver_state.h"
#include "render/services.h"
#include "core/services.h"

namespace {

// The entry table, in the order the engine is handed it.
const DRVFN kDriverFunctions[] = {
    DdiEntry(INDEX_DrvEnablePDEV, DrvEnablePDEV),
    DdiEntry(INDEX_DrvResetPDEV, DrvResetPDEV),
    DdiEntry(INDEX_DrvCompletePDEV, DrvCompletePDEV),
    DdiEntry(INDEX_DrvDisablePDEV, DrvDisablePDEV),
    DdiEntry(INDEX_DrvEnableSurface, DrvEnableSurface),
    DdiEntry(INDEX_DrvDisableSurface, DrvDisableSurface),
    DdiEntry(INDEX_DrvGetGlyphMode, DrvGetGlyphMode),
    DdiEntry(INDEX_DrvTextOut, DrvTextOut),
    DdiEntry(INDEX_DrvQueryFont, DrvQueryFont),
    DdiEntry(INDEX_DrvQueryFontTree, DrvQueryFontTree),
    DdiEntry(INDEX_DrvQueryFontData, DrvQueryFontData),
    DdiEntry(INDEX_DrvQueryAdvanceWidths, DrvQueryAdvanceWidths),
    DdiEntry(INDEX_DrvBitBlt, DrvBitBlt),
    DdiEntry(INDEX_DrvStretchBlt, DrvStretchBlt),
    DdiEntry(INDEX_DrvStartDoc, DrvStartDoc),
    DdiEntry(INDEX_DrvStartPage, DrvStartPage),
    DdiEntry(INDEX_DrvSendPage, DrvSendPage),
    DdiEntry(INDEX_DrvEndDoc, DrvEndDoc),
    DdiEntry(INDEX_DrvCopyBits, DrvCopyBits),
    DdiEntry(INDEX_DrvStrokePath, DrvStrokePath),
    DdiEntry(INDEX_DrvFillPath, DrvFillPath),
    DdiEntry(INDEX_DrvStrokeAndFillPath, DrvStrokeAndFillPath),
    DdiEntry(INDEX_DrvPaint, DrvPaint),
    DdiEntry(INDEX_DrvRealizeBrush, DrvRealizeBrush),
    DdiEntry(INDEX_DrvEscape, DrvEscape),
    DdiEntry(INDEX_DrvDitherColor, DrvDitherColor),
    DdiEntry(INDEX_DrvStartBanding, DrvStartBanding),
    DdiEntry(INDEX_DrvNextBand, DrvNextBand),
};
static_assert(sizeof(kDriverFunctions) / sizeof(kDriverFunctions[0]) == 28);

// The smallest DRVENABLEDATA the engine may hand in: our whole record, since the table
// pointer it receives is 64-bit (the 12 bytes of the 32-bit record would be overrun).
constexpr ULONG kMinEnableDataSize = sizeof(DRVENABLEDATA);

HSEMAPHORE gModelLoadSemaphore = nullptr;
HSEMAPHORE gFontTreeSemaphore = nullptr;
FD_GLYPHSET* gAnsiGlyphSet = nullptr;
FD_GLYPHSET* gDbcsGlyphSet = nullptr;
// Held while the process-wide state is made: the engine may enable the library on several
// threads at once, and the state must be made by exactly one of them.
std::mutex gEnableLock;

// Size of the stored set's header (four 32-bit words) and of one stored run.
constexpr ULONG kStoredHeaderSize = 16;
constexpr ULONG kStoredRunSize = 8;

ULONG LoadU32(const BYTE* p) {
    ULONG v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

USHORT LoadU16(const BYTE* p) {
    USHORT v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

struct DriverState {
    HSEMAPHORE modelLoad = nullptr;
    HSEMAPHORE fontTree = nullptr;
    FD_GLYPHSET* ansiGlyphSet = nullptr;
};

// Releases what one DrvEnableDriver call made.
void ReleaseDriverState(DriverState& state) {
    FreeDriverMem(state.ansiGlyphSet);
    DeleteDriverLock(state.fontTree);
    DeleteDriverLock(state.modelLoad);
    state = DriverState{};
}

}  // namespace

HSEMAPHORE ModelLoadSemaphore() { return gModelLoadSemaphore; }
HSEMAPHORE FontTreeSemaphore() { return gFontTreeSemaphore; }
FD_GLYPHSET* AnsiGlyphSet() { return gAnsiGlyphSet; }
FD_GLYPHSET* DbcsGlyphSet() { return gDbcsGlyphSet; }

// Checks the engine, hands over the entry table and makes the process-wide state.
BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < kMinEnableDataSize || pded == nullptr) {
        SetCoreLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = sizeof(kDriverFunctions) / sizeof(kDriverFunctions[0]);
    pded->pdrvfn = const_cast<DRVFN*>(kDriverFunctions);

    // The state is made once, by the first call that succeeds; a call that fails leaves
    // nothing behind, so a later call tries again. Records may hold the state, so it
    // stays while the library is loaded.
    const std::lock_guard<std::mutex> hold(gEnableLock);
    if (gModelLoadSemaphore != nullptr) return TRUE;
    DriverState made;
    made.modelLoad = CreateDriverLock();
    if (made.modelLoad == nullptr) return FALSE;
    made.fontTree = CreateDriverLock();
    if (made.fontTree == nullptr) {
        ReleaseDriverState(made);
        return FALSE;
    }
    made.ansiGlyphSet = ComputeGlyphSet();
    if (made.ansiGlyphSet == nullptr) {
        ReleaseDriverState(made);
        return FALSE;
    }
    gFontTreeSemaphore = made.fontTree;
    gAnsiGlyphSet = made.ansiGlyphSet;
    gModelLoadSemaphore = made.modelLoad;
    return TRUE;
}

// The engine's glyph set of the 256 single-byte characters of the ANSI code page.
FD_GLYPHSET* ComputeGlyphSet() { return EngComputeGlyphSet(0, 0, 256); }

FD_GLYPHSET* CopyStoredGlyphSet(const void* bytes, ULONG size) {
    const BYTE* src = static_cast<const BYTE*>(bytes);
    if (src == nullptr || size < kStoredHeaderSize) return nullptr;
    const ULONG glyphsSupported = LoadU32(src + 8);
    const ULONG runs = LoadU32(src + 12);
    if (runs == 0 || runs > (size - kStoredHeaderSize) / kStoredRunSize) return nullptr;

    // Every run's handles must lie inside the resource before any pointer is set up.
    const ULONG handlesOffset = kStoredHeaderSize + runs * kStoredRunSize;
    const ULONG handlesAvailable = (size - handlesOffset) / sizeof(ULONG);
    ULONG glyphs = 0;
    for (ULONG i = 0; i < runs; ++i) {
        const USHORT count = LoadU16(src + kStoredHeaderSize + i * kStoredRunSize + 2);
        if (count > handlesAvailable - glyphs) return nullptr;
        glyphs += count;
    }
    if (glyphs != glyphsSupported) return nullptr;

    const size_t runTableEnd = offsetof(FD_GLYPHSET, awcrun) + size_t{runs} * sizeof(WCRUN);
    const size_t total = runTableEnd + size_t{glyphs} * sizeof(HGLYPH);
    if (total > 0xFFFFFFFFu) return nullptr;
    auto* set = static_cast<FD_GLYPHSET*>(AllocDriverMem(total, kGlyphSetTag));
    if (set == nullptr) return nullptr;

    set->cjThis = static_cast<ULONG>(runTableEnd);
    set->flAccel = LoadU32(src + 4);
    set->cGlyphsSupported = glyphs;
    set->cRuns = runs;
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + runTableEnd);
    std::memcpy(handles, src + handlesOffset, size_t{glyphs} * sizeof(HGLYPH));
    // The runs' handles follow one another in run order.
    HGLYPH* next = handles;
    for (ULONG i = 0; i < runs; ++i) {
        const BYTE* run = src + kStoredHeaderSize + i * kStoredRunSize;
        set->awcrun[i].wcLow = LoadU16(run);
        set->awcrun[i].cGlyphs = LoadU16(run + 2);
        set->awcrun[i].phg = next;
        next += set->awcrun[i].cGlyphs;
    }
    return set;
}

FD_GLYPHSET* LoadDbcsGlyphSet(HANDLE module) {
    if (gDbcsGlyphSet != nullptr) return gDbcsGlyphSet;
    ULONG size = 0;
    const void* bytes = FindModuleResource(module, kGlyphSetResourceId, kGlyphSetResourceType, &size);
    if (bytes == nullptr) return nullptr;
    gDbcsGlyphSet = CopyStoredGlyphSet(bytes, size);
    return gDbcsGlyphSet;
}
