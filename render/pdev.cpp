// The per-device record: its pool, its validation, and its life from DrvEnablePDEV
// to DrvDisablePDEV.
#include "render/pdev.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "core/devmode_merge.h"
#include "core/font_tables.h"
#include "core/model_access.h"
#include "core/model_cache.h"
#include "core/printer_data.h"
#include "core/spooler_calls.h"
#include "core/subst_table.h"
#include "render/ddi.h"
#include "render/devinfo.h"
#include "render/driver_state.h"
#include "render/font_resources.h"
#include "render/geometry.h"
#include "render/overlay.h"

namespace {

// Font codes of the card faces the model lists; a card offers eight of them.
constexpr uint32_t kFirstCardCode = 33;
constexpr uint32_t kLastCardCode = 56;
constexpr uint32_t kCardFaces = 8;
// Which card codes a font card offers (any other card offers the second range).
struct FontCardRange {
    uint32_t cardId;
    uint32_t firstCode;
};
constexpr FontCardRange kFontCardRanges[] = {
    {4069, 33},
    {1477, 49},
};
constexpr uint32_t kOtherCardFirstCode = 41;
// Characters of one built-in substitution string, with its terminator.
constexpr uint32_t kSubstStringChars = 128;
// Zero bytes kept after a substitution table read from printer data, so that a table
// whose last string lacks its NUL still ends inside the block.
constexpr uint32_t kSubstTableSlack = 4;
// The cell size of a font before any font is selected.
constexpr int32_t kResetCellSize = 108;
// Model limits of the printer-state reset when the model has no record for the memory.
constexpr uint32_t kDefaultDownloadMem = 256000;
constexpr int32_t kDefaultGlyphArea = 50000;
constexpr int32_t kDefaultGlyphSide = 300;
constexpr uint32_t kDefaultPathPoints = 3000;
// The most units a polygon command's 16-bit count holds.
constexpr int32_t kMaxPathPoints = 0xFFFF;

uint32_t WideLength(const WCHAR* text) {
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// First code of the eight card faces a font card offers; 0 for no card.
uint32_t OfferedCardFirstCode(uint32_t fontCard) {
    if (fontCard == 0) return 0;
    for (const FontCardRange& range : kFontCardRanges) {
        if (range.cardId == fontCard) return range.firstCode;
    }
    return kOtherCardFirstCode;
}

// TRUE when the model font with this code is offered, given the card's first code.
bool IsOfferedWithCard(uint32_t code, uint32_t cardFirstCode) {
    if (code < kFirstCardCode || code > kLastCardCode) return true;
    return cardFirstCode != 0 && code >= cardFirstCode && code < cardFirstCode + kCardFaces;
}

// The built-in TrueType substitution pairs from the library's face names, each string
// with its terminator, then one empty string.
BOOL BuildDefaultSubstPairs(PrinterPdev* pdev) {
    uint32_t chars = 1;
    WCHAR text[kSubstStringChars];
    for (const SubstIdPair* pair = DefaultSubstIdTable; pair->TrueTypeFaceId != 0; ++pair) {
        LoadDriverString(pdev->hModule, pair->TrueTypeFaceId, text, kSubstStringChars);
        chars += WideLength(text) + 1;
        LoadDriverString(pdev->hModule, pair->PrinterFaceId, text, kSubstStringChars);
        chars += WideLength(text) + 1;
    }
    const uint32_t bytes = chars * sizeof(WCHAR) + kSubstTableSlack;
    auto* table = static_cast<WCHAR*>(EngAllocMem(FL_ZERO_MEMORY, bytes, kPdevMemTag));
    if (table == nullptr) return FALSE;
    uint32_t at = 0;
    for (const SubstIdPair* pair = DefaultSubstIdTable; pair->TrueTypeFaceId != 0; ++pair) {
        for (uint32_t id : {pair->TrueTypeFaceId, pair->PrinterFaceId}) {
            LoadDriverString(pdev->hModule, id, text, kSubstStringChars);
            // A string read longer than when it was counted is cut to the room counted,
            // which keeps its terminator and the closing empty string.
            if (at + 1 >= chars) break;
            uint32_t n = WideLength(text);
            if (n > chars - 2 - at) n = chars - 2 - at;
            std::memcpy(table + at, text, n * sizeof(WCHAR));
            at += n + 1;
        }
    }
    pdev->pTTSubst = table;
    pdev->cbTTSubst = bytes;
    return TRUE;
}

// The stored TrueType substitution table when the printer asks for it, else the
// built-in pairs.
BOOL LoadTTSubstPairs(PrinterPdev* pdev) {
    DWORD near = 0;
    DWORD size = 0;
    if (GetTTNear(pdev->hPrinter, &near) && (near & 1u) == 0 && QueryTTSubstTableSize(pdev->hPrinter, &size) &&
        size <= 0xFFFFFFFFu - kSubstTableSlack) {
        auto* table = static_cast<WCHAR*>(EngAllocMem(FL_ZERO_MEMORY, size + kSubstTableSlack, kPdevMemTag));
        if (table != nullptr) {
            if (GetTTSubstTable(pdev->hPrinter, reinterpret_cast<BYTE*>(table), size)) {
                pdev->pTTSubst = table;
                pdev->cbTTSubst = size + kSubstTableSlack;
                return TRUE;
            }
            EngFreeMem(table);
        }
    }
    return BuildDefaultSubstPairs(pdev);
}

// 0.1 mm to dots by way of 1/240 inch, with the printer's rounding allowance of 0.9
// of a 1/240-inch step: ((v x 240 / 25.4 + 0.9) x scale) / 10, integer part. A result
// beyond the 32-bit range (only from a device mode's absurd offsets) is held at its end.
int32_t OffsetToDots(int64_t tenthsMm, uint32_t dpi) {
    int64_t num = 1;
    int64_t den = 1;
    if (dpi == 600 || dpi == 300) {
        num = 5;
        den = 2;
    } else if (dpi == 400 || dpi == 200) {
        num = 5;
        den = 3;
    }
    // v x 240 / 25.4 + 0.9 = (v x 24000 + 2286) / 2540.
    const int64_t value = (tenthsMm * 24000 + 2286) * num;
    return static_cast<int32_t>(std::clamp<int64_t>(value / (int64_t{2540} * den * 10), INT32_MIN, INT32_MAX));
}

// The device mode's print-position offsets less the printer's own margin, in dots.
void ComputePhysicalOrigin(PrinterPdev* pdev) {
    const DriverPrivate& priv = pdev->dm.Private;
    const uint32_t code = pdev->iPaperCode;
    pdev->ptlOrigin = {0, 0};
    if ((code >= 258 && code <= 271) || (priv.OverlayFlags & overlay_flag::Print) != 0) return;

    const int32_t left = priv.Offsets[1];
    const int32_t top = priv.Offsets[0];
    const bool compatible = (priv.Flags & devmode_flag::CompatibleM) != 0;
    const bool several = priv.PagesPerSheet != 1;
    const bool landscape = pdev->dm.Public.dmOrientation == DMORIENT_LANDSCAPE;
    int32_t mx = 50;
    int32_t my = 50;
    if (several) {
        mx = 100;
        my = 100;
    } else if (!compatible || code == 8 || code == 272 || code == 273 || code == 274) {
        // The plain margin.
    } else if (!landscape) {
        mx = 80;
    } else if (code == 9 || code == 11 || code == 13) {
        my = 40;
    } else if (code == 12) {
        my = 80;
    } else if (code == 257) {
        my = 60;
    }
    // Widened: the offsets come from a device mode handed in and may hold any value.
    const int64_t x = int64_t{left} - mx;
    const int64_t y = int64_t{top} - my;
    const uint32_t dpi = static_cast<uint32_t>(pdev->dm.Public.dmPrintQuality);
    pdev->ptlOrigin.x = x != 0 ? OffsetToDots(x, dpi) : 0;
    pdev->ptlOrigin.y = y != 0 ? OffsetToDots(y, dpi) : 0;
}

}  // namespace

// ---- device fonts -----------------------------------------------------------------------

// A card face is offered only with the card that holds it.
bool IsDeviceFontOffered(uint32_t code, uint32_t fontCard) {
    return IsOfferedWithCard(code, OfferedCardFirstCode(fontCard));
}

// The model's fonts without the card faces that no installed card provides.
uint32_t CountOfferedFonts(const ModelData* model, uint32_t fontCard) {
    const uint32_t cardFirstCode = OfferedCardFirstCode(fontCard);
    const uint32_t total = ReadModelHeader(model).FontCount;
    uint32_t offered = 0;
    for (uint32_t i = 0; i < total; ++i) {
        if (IsOfferedWithCard(GetModelFontCode(model, i), cardFirstCode)) ++offered;
    }
    return offered;
}

// ---- the block pool -------------------------------------------------------------------

// The pool's head.
BlockPool* CreateBlockPool() {
    return static_cast<BlockPool*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(BlockPool), kPoolTag));
}

// A zeroed block linked in front of the pool's chain.
void* PoolAlloc(BlockPool* pool, uint32_t bytes) {
    if (pool == nullptr || bytes > 0xFFFFFFFFu - sizeof(PoolBlock)) return nullptr;
    auto* block = static_cast<PoolBlock*>(
        EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(bytes + sizeof(PoolBlock)), kPoolTag));
    if (block == nullptr) return nullptr;
    block->pNext = pool->pFirst;
    pool->pFirst = block;
    return block + 1;
}

// Unlinks and frees the block whose payload is p.
void PoolFree(BlockPool* pool, void* payload) {
    if (pool == nullptr || payload == nullptr) return;
    for (PoolBlock** link = &pool->pFirst; *link != nullptr; link = &(*link)->pNext) {
        if (*link + 1 == payload) {
            PoolBlock* block = *link;
            *link = block->pNext;
            EngFreeMem(block);
            return;
        }
    }
}

// Every block, then the head.
void FreeBlockPool(BlockPool* pool) {
    if (pool == nullptr) return;
    PoolBlock* block = pool->pFirst;
    while (block != nullptr) {
        PoolBlock* next = block->pNext;
        EngFreeMem(block);
        block = next;
    }
    EngFreeMem(pool);
}

// ---- validation -------------------------------------------------------------------------

// Both signatures intact.
BOOL bValidatePDEV(const void* p) {
    if (p == nullptr) return FALSE;
    const auto* pdev = static_cast<const PrinterPdev*>(p);
    return pdev->dwSignature == kPdevSignature && pdev->dwSignature2 == kPdevSignature ? TRUE : FALSE;
}

// The record behind an engine handle, or null with last error 87.
PrinterPdev* ValidatePdev(DHPDEV dhpdev, bool report) {
    if (!bValidatePDEV(dhpdev)) {
        if (report) EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<PrinterPdev*>(dhpdev);
}

// The record of a surface's device handle.
PrinterPdev* ValidateSurfacePdev(SURFOBJ* pso, bool report) {
    return ValidatePdev(pso != nullptr ? pso->dhpdev : nullptr, report);
}

// ---- state resets -------------------------------------------------------------------------

// The text state before any font is selected.
void ResetFontState(PrinterPdev* pdev) {
    static constexpr int32_t kFontSel[5] = {0, 0, 1, 2, 2};
    std::memcpy(pdev->aiFontSel, kFontSel, sizeof(kFontSel));
    pdev->iFontMode[0] = 1;
    pdev->iFontMode[1] = 0;
    pdev->xfFont[0] = 1.0f;
    pdev->xfFont[1] = 0.0f;
    pdev->xfFont[2] = 0.0f;
    pdev->xfFont[3] = 1.0f;
    pdev->xformLine[0] = 1.0f;
    pdev->xformLine[3] = 1.0f;
    pdev->lCellWidth1 = kResetCellSize;
    pdev->lCellHeight1 = kResetCellSize;
    pdev->lCellWidth2 = kResetCellSize;
    pdev->lCellHeight2 = kResetCellSize;
    pdev->fGlyphText = 1;
    pdev->fCurValid = 0;
}

// The cached complex clip path is forgotten and its point list freed.
void DropClipPath(PrinterPdev* pdev) {
    if (pdev->pClipPts != nullptr) EngFreeMem(pdev->pClipPts);
    pdev->pClipPts = nullptr;
    pdev->cClipPts = 0;
    pdev->fClipPath = 0;
}

// Every downloaded-glyph record of the host-side cache.
void FreeGlyphCache(PrinterPdev* pdev) {
    for (GlyphCacheEntry*& head : pdev->apGlyphBucket) {
        GlyphCacheEntry* entry = head;
        while (entry != nullptr) {
            GlyphCacheEntry* next = entry->pNext;
            EngFreeMem(entry);
            entry = next;
        }
        head = nullptr;
    }
}

// Forgets every printer-state cache and loads the model's memory limits.
void ResetPrinterState(PrinterPdev* pdev) {
    pdev->fCurValid = 0;
    pdev->sFillShade1 = -1;
    pdev->sFillShade2 = -1;
    pdev->wFillKind = 0xFFFF;
    std::memset(pdev->ajPattern, 0xFF, sizeof(pdev->ajPattern));
    pdev->jRop[0] = 0x68;
    pdev->jRop[1] = 0x68;
    pdev->jStyleKind = 0xFF;
    pdev->cStyle = 0xFF;
    std::memset(pdev->alStyle, 0xFF, sizeof(pdev->alStyle));
    pdev->jPenGray = 0xFF;
    pdev->jPenMode = 0xFF;
    pdev->wPenWidth = 0xFFFF;
    pdev->jJoinCap = 0xFF;
    pdev->wMiter = 0xFFFF;
    pdev->jTextGray = 0xFF;
    pdev->jTextMode = 0xFF;
    pdev->wEscapementSent = 0xFFFF;
    static constexpr uint16_t kFontCache[7] = {0x0F00, 0x0F00, 0, 0, 0, 0, 0xFFFF};
    std::memcpy(pdev->awFontCache, kFontCache, sizeof(kFontCache));
    pdev->awFontSel[0] = 0xFFFF;
    pdev->awFontSel[1] = 0xFFFF;
    pdev->fPageDrawn = 0;
    pdev->iPathKind = 0;
    pdev->fRectOutline = 0;
    DropClipPath(pdev);
    pdev->flMode &= ~mode_bit::DoubledCoordinates;
    // The factor belongs with the doubling: both come back with the next vector set-up.
    pdev->cCoordFactor = 1;
    pdev->flMode |= mode_bit::ClipPathsAllowed;

    pdev->cbDownloadMem = kDefaultDownloadMem;
    pdev->alGlyphLimit[0] = kDefaultGlyphArea;
    pdev->alGlyphLimit[1] = kDefaultGlyphSide;
    pdev->cMaxPathPoints[0] = kDefaultPathPoints;
    pdev->cMaxPathPoints[1] = kDefaultPathPoints;
    if (pdev->pModelData == nullptr) return;
    const uint32_t records = ReadModelHeader(pdev->pModelData).FontCacheCount;
    for (uint32_t i = 0; i < records; ++i) {
        FontCacheMemRecord record{};
        if (!GetModelFontCacheRecord(pdev->pModelData, i, &record)) break;
        if (static_cast<uint32_t>(record.MemoryKB) != pdev->dm.Private.MemoryKB) continue;
        pdev->cbDownloadMem = static_cast<uint32_t>(record.Limits[0]);
        pdev->alGlyphLimit[0] = record.Limits[1];
        pdev->alGlyphLimit[1] = record.Limits[2];
        // The point counts of the polygon commands are 16-bit.
        pdev->cMaxPathPoints[0] = static_cast<uint32_t>(std::clamp<int32_t>(record.Limits[3], 0, kMaxPathPoints));
        pdev->cMaxPathPoints[1] = static_cast<uint32_t>(std::clamp<int32_t>(record.Limits[4], 0, kMaxPathPoints));
        break;
    }
}

// ---- creation and destruction --------------------------------------------------------------

// The size of the stored TrueType substitution table, when there is one.
BOOL QueryTTSubstTableSize(HANDLE hPrinter, DWORD* size) {
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD result = CoreGetPrinterData(hPrinter, u"TTSubstTable", &type, nullptr, 0, &needed);
    if (size != nullptr) *size = needed;
    return result != ERROR_SUCCESS && needed != 0 ? TRUE : FALSE;
}

// The state of a record that starts fresh: device mode, paper, caches and offsets.
BOOL InitPdev(PrinterPdev* pdev, DEVMODEW* pdm, LPWSTR pwszDeviceName) {
    pdev->dwSignature = kPdevSignature;
    pdev->dwSignature2 = kPdevSignature;
    pdev->flMode = 0;
    pdev->flJob = 0;

    BuildEffectiveDevmode(&pdev->dm, pdm, pdev->hPrinter, pwszDeviceName, pdev->pModelData);
    // Everything below trusts the private part's ranges (pages per sheet, zoom, offsets).
    NormalizeDriverPrivate(&pdev->dm.Private);
    // A model description that names no resolution leaves nothing to compute a page in.
    if (pdev->dm.Public.dmPrintQuality <= 0) {
        EngSetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    CheckOverlaySettings(pdev, pdev->hPrinter, &pdev->dm, pdev->pModelData);
    SetupFormInfo(pdev);
    pdev->flMode |= mode_bit::CharacterMode;

    if (!LoadTTSubstPairs(pdev)) return FALSE;

    std::memset(pdev->aiFontSel, 0,
                offsetof(PrinterPdev, fCurValid) + sizeof(pdev->fCurValid) - offsetof(PrinterPdev, aiFontSel));
    ResetFontState(pdev);
    pdev->flMode &= ~(mode_bit::PatternFill | mode_bit::GlyphDownloaded | mode_bit::TextRectFill);

    pdev->rclClip = {0, 0, 0, 0};
    pdev->rclSaved.left = 0;
    pdev->rclSaved.top = 0;
    pdev->rclPage.left = 0;
    pdev->rclPage.top = 0;
    if ((pdev->flMode & mode_bit::CustomForm) == 0) {
        const uint32_t dpi = static_cast<uint32_t>(pdev->dm.Public.dmPrintQuality);
        pdev->ptlPrintOrg = {0, 0};
        pdev->sizlPrintable.cx = ToDeviceUnits(pdev->rclForm.right - pdev->rclForm.left, dpi);
        pdev->sizlPrintable.cy = ToDeviceUnits(pdev->rclForm.bottom - pdev->rclForm.top, dpi);
    }
    pdev->rclSaved.right = pdev->sizlPrintable.cx;
    pdev->rclSaved.bottom = pdev->sizlPrintable.cy;
    pdev->rclPage.right = pdev->sizlPrintable.cx;
    pdev->rclPage.bottom = pdev->sizlPrintable.cy;

    pdev->wVectorRes = 0;
    ResetPrinterState(pdev);

    std::memset(pdev->AgentState.aj, 10, sizeof(pdev->AgentState.aj));
    pdev->AgentState.aul[0] = 0;
    pdev->AgentState.aul[1] = 0;
    pdev->fAccounting = 0;
    pdev->iEscapement = 0;
    pdev->fSubstSjis = 0;
    pdev->fVerticalRun = 0;
    pdev->wSpaceChar = 0;
    pdev->jScratch = 0;
    pdev->lAscentX = 0;
    pdev->lAscentY = 0;
    pdev->wNextCell = 0;
    pdev->wNextFontId = 0;
    pdev->cbDownloadLeft = 0;
    pdev->cCopiesSent = 0;
    pdev->rclFigure = {0, 0, 0, 0};

    SelectPaper(pdev);

    if (pdev->dm.Private.PagesPerSheet == 1) {
        pdev->ptlPageOffset = {0, 0};
    } else {
        ComputeNupCells(pdev);
        // Centre the scaled page in its cell.
        const int32_t zoom = pdev->dm.Private.Zoom;
        const RECTL& cell = pdev->arclCell[0];
        pdev->ptlPageOffset.x =
            (cell.right - (pdev->sizlPrintable.cx - pdev->ptlPrintOrg.x) * zoom / 100 - cell.left) / 2;
        pdev->ptlPageOffset.y =
            (cell.bottom - (pdev->sizlPrintable.cy - pdev->ptlPrintOrg.y) * zoom / 100 - cell.top) / 2;
    }

    ComputePhysicalOrigin(pdev);

    pdev->dwBltState = 0;
    pdev->fSheetStarted = 0;
    pdev->iCell = 0;
    pdev->dyBltAdjust = 0;
    std::memset(pdev->awSize, 0, sizeof(pdev->awSize));
    pdev->fFrameDrawing = 0;
    pdev->fClipChanged = 0;
    return TRUE;
}

// Frees everything the record owns; the record is a pool block and goes with the pool.
void FreePdev(PrinterPdev* pdev) {
    if (pdev == nullptr) return;
    if (pdev->hpal != nullptr) EngDeletePalette(pdev->hpal);
    pdev->hpal = nullptr;
    if (pdev->pTTSubst != nullptr) EngFreeMem(pdev->pTTSubst);
    if (pdev->pwszFormName != nullptr) EngFreeMem(pdev->pwszFormName);
    DropClipPath(pdev);
    FreeGlyphCache(pdev);
    for (void*& work : pdev->apRasterWork) {
        if (work != nullptr) EngFreeMem(work);
        work = nullptr;
    }
    for (void*& work : pdev->apGlyphWork) {
        if (work != nullptr) EngFreeMem(work);
        work = nullptr;
    }
    if (pdev->hModule != nullptr) EngFreeModule(pdev->hModule);
    if (pdev->pModelData != nullptr) ReleaseModelData(pdev->pModelData);
    // A handle the engine keeps by mistake must not pass validation afterwards.
    pdev->dwSignature = 0;
    pdev->dwSignature2 = 0;
    FreeBlockPool(pdev->pPool);
}

// Builds the per-device record for a job: model data, device mode, paper geometry,
// the engine's device information and the device fonts.
DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                     ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName, HANDLE hDriver) {
    BlockPool* pool = CreateBlockPool();
    if (pool == nullptr) return nullptr;
    auto* pdev = static_cast<PrinterPdev*>(PoolAlloc(pool, sizeof(PrinterPdev)));
    if (pdev == nullptr) {
        FreeBlockPool(pool);
        return nullptr;
    }
    pdev->pPool = pool;
    pdev->hPrinter = hDriver;

    LPWSTR driverName = EngGetDriverName(hdev);
    pdev->hModule = driverName != nullptr ? EngLoadModule(driverName) : nullptr;
    if (pdev->hModule == nullptr) {
        FreePdev(pdev);
        return nullptr;
    }

    HSEMAPHORE loadLock = ModelLoadSemaphore();
    if (loadLock != nullptr) EngAcquireSemaphore(loadLock);
    LPWSTR dataFile = EngGetPrinterDataFileName(hdev);
    pdev->pModelData = dataFile != nullptr ? LoadModelData(dataFile) : nullptr;
    if (loadLock != nullptr) EngReleaseSemaphore(loadLock);
    if (pdev->pModelData == nullptr) {
        FreePdev(pdev);
        return nullptr;
    }

    ResetOutputBuffer(pdev);
    pdev->pXlate = static_cast<TranslationRecord*>(PoolAlloc(pool, sizeof(TranslationRecord)));
    if (pdev->pXlate == nullptr || !InitPdev(pdev, pdm, pwszDeviceName)) {
        FreePdev(pdev);
        return nullptr;
    }

    const ULONG htPatternSize = FillGdiInfo(pdev, cjCaps, pdevcaps);

    const DriverPrivate& priv = pdev->dm.Private;
    uint32_t offered = 0;
    if ((priv.Flags & devmode_flag::AllBitmap) == 0) offered = CountOfferedFonts(pdev->pModelData, priv.FontCard);
    // The count is a byte of the record; a model lists at most 128 fonts.
    pdev->cDevFonts = static_cast<uint8_t>(offered > 0xFF ? 0xFF : offered);

    if (!bFillMyDevInfo(pdev, cjDevInfo, pdi, htPatternSize)) {
        FreePdev(pdev);
        return nullptr;
    }

    if (pdev->cDevFonts != 0) {
        pdev->ppDevFont = static_cast<const void**>(PoolAlloc(pool, pdev->cDevFonts * sizeof(void*)));
        if (pdev->ppDevFont == nullptr) {
            FreePdev(pdev);
            return nullptr;
        }
        const uint32_t total = ReadModelHeader(pdev->pModelData).FontCount;
        uint32_t slot = 0;
        for (uint32_t i = 0; i < total && slot < pdev->cDevFonts; ++i) {
            const uint32_t code = GetModelFontCode(pdev->pModelData, i);
            if (!IsDeviceFontOffered(code, priv.FontCard)) continue;
            const void* metrics = LoadDeviceFontResource(pdev, i + 1);
            if (metrics == nullptr) {
                FreePdev(pdev);
                return nullptr;
            }
            pdev->ppDevFont[slot++] = metrics;
        }
    }

    if (phsurfPatterns != nullptr) {
        for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = nullptr;
    }
    return pdev;
}

// Keeps the engine's handle of the device.
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    PrinterPdev* pdev = ValidatePdev(dhpdev);
    if (pdev == nullptr) return;
    pdev->hdev = hdev;
}

// Releases the record and everything it owns; pending output is dropped.
void DrvDisablePDEV(DHPDEV dhpdev) {
    PrinterPdev* pdev = ValidatePdev(dhpdev);
    if (pdev == nullptr) return;
    if (pdev->hpal != nullptr) EngDeletePalette(pdev->hpal);
    pdev->hpal = nullptr;
    ResetOutputBuffer(pdev);
    FreePdev(pdev);
}
