// The device record's life from DrvEnablePDEV to DrvDisablePDEV: the model data, the
// job's device mode, the paper and page geometry, the TrueType substitution pairs, the
// engine's device information and the device fonts.
#include "render/device_setup.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "core/devmode_merge.h"
#include "core/flavour.h"
#include "core/font_tables.h"
#include "core/model_access.h"
#include "core/model_cache.h"
#include "core/printer_data.h"
#include "core/spooler_calls.h"
#include "core/subst_table.h"
#include "nt351/render/text_setup.h"
#include "render/ddi.h"
#include "render/device_transform.h"
#include "render/devinfo.h"
#include "render/driver_state.h"
#include "render/font_resources.h"
#include "render/geometry.h"
#include "render/output.h"
#include "render/overlay.h"
#include "render/pdev.h"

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
    auto* table = static_cast<WCHAR*>(AllocRecordMem(pdev, bytes, true));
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
    // The user-mode library also has the brand list and reads the system's kanji code set.
    if constexpr (flavour::kNt351) return SetUpTextSettings(pdev);
    DWORD near = 0;
    DWORD size = 0;
    if (GetTTNear(pdev->hPrinter, &near) && (near & 1u) == 0 && QueryTTSubstTableSize(pdev->hPrinter, &size) &&
        size <= 0xFFFFFFFFu - kSubstTableSlack) {
        auto* table = static_cast<WCHAR*>(AllocRecordMem(pdev, size + kSubstTableSlack, true));
        if (table != nullptr) {
            if (GetTTSubstTable(pdev->hPrinter, reinterpret_cast<BYTE*>(table), size)) {
                pdev->pTTSubst = table;
                pdev->cbTTSubst = size + kSubstTableSlack;
                return TRUE;
            }
            FreeRecordMem(pdev, table);
        }
    }
    return BuildDefaultSubstPairs(pdev);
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

    if (!BuildEffectiveDevmode(&pdev->dm, pdm, pdev->hPrinter, pwszDeviceName, pdev->pModelData)) return FALSE;
    // Everything below trusts the private part's ranges (pages per sheet, zoom, offsets).
    NormalizeDriverPrivate(&pdev->dm.Private);
    // A model description that names no resolution leaves nothing to compute a page in.
    if (pdev->dm.Public.dmPrintQuality <= 0) {
        SetCoreLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    CheckOverlaySettings(pdev, pdev->hPrinter, &pdev->dm, pdev->pModelData);
    // A paper name that does not convert would make the job's paper another one.
    if (!SetupFormInfo(pdev)) return FALSE;
    pdev->flMode |= mode_bit::CharacterMode;

    if (!LoadTTSubstPairs(pdev)) return FALSE;

    pdev->Text = TextState{};
    ResetFontState(pdev);
    pdev->flMode &= ~(mode_bit::PatternFill | mode_bit::GlyphDownloaded | mode_bit::TextRectFill);

    pdev->Clip.rclClip = {0, 0, 0, 0};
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

    pdev->AgentState = AgentStateRecord{};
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

    // The NT 3.51 library prints every page unscaled.
    const uint16_t zoom = flavour::kNt351 ? uint16_t{100} : pdev->dm.Private.Zoom;
    pdev->Cell = CellTransform{zoom, pdev->dm.Private.PagesPerSheet, 0, {0, 0}};
    if (!SelectPaper(pdev)) return FALSE;

    // The NT 3.51 library lays out no cells: one page to a sheet.
    if (flavour::kNt351 || pdev->Cell.PagesPerSheet == 1) {
        pdev->Cell.Offset = {0, 0};
    } else {
        ComputeNupCells(pdev);
        // Centre the scaled page in its cell.
        const int32_t zoom = pdev->Cell.Zoom;
        const RECTL& cell = pdev->arclCell[0];
        pdev->Cell.Offset.x =
            (cell.right - (pdev->sizlPrintable.cx - pdev->ptlPrintOrg.x) * zoom / 100 - cell.left) / 2;
        pdev->Cell.Offset.y =
            (cell.bottom - (pdev->sizlPrintable.cy - pdev->ptlPrintOrg.y) * zoom / 100 - cell.top) / 2;
    }

    ComputePhysicalOrigin(pdev);

    pdev->dwBltState = 0;
    pdev->fSheetStarted = 0;
    pdev->Cell.Index = 0;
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
    if (pdev->pTTSubst != nullptr) FreeRecordMem(pdev, pdev->pTTSubst);
    if (pdev->pTHSubst != nullptr) FreeRecordMem(pdev, pdev->pTHSubst);
    if (pdev->pwszFormName != nullptr) FreeRecordMem(pdev, pdev->pwszFormName);
    DropClipPath(pdev);
    FreeGlyphCache(pdev);
    for (void*& work : pdev->apRasterWork) {
        if (work != nullptr) FreeRecordMem(pdev, work);
        work = nullptr;
    }
    for (void*& work : pdev->apGlyphWork) {
        if (work != nullptr) FreeRecordMem(pdev, work);
        work = nullptr;
    }
    if (pdev->phDevFontResource != nullptr) {
        for (uint32_t i = 0; i < pdev->cDevFonts; ++i) ReleaseModuleResource(pdev->phDevFontResource[i]);
        pdev->phDevFontResource = nullptr;
    }
    if (pdev->pwszModelFile != nullptr) FreeRecordMem(pdev, pdev->pwszModelFile);
    pdev->pwszModelFile = nullptr;
    FreeDriverModule(pdev->hModule);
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

    pdev->hModule = LoadDriverModule(hdev, hDriver);
    if (pdev->hModule == nullptr) {
        FreePdev(pdev);
        return nullptr;
    }

    pdev->pModelData = ReadRecordModel(pdev, hdev);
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
        // Only the user-mode library's resources are loaded and given back.
        if constexpr (flavour::kNt351) {
            pdev->phDevFontResource = static_cast<HANDLE*>(PoolAlloc(pool, pdev->cDevFonts * sizeof(HANDLE)));
        }
        if (pdev->ppDevFont == nullptr || (flavour::kNt351 && pdev->phDevFontResource == nullptr)) {
            FreePdev(pdev);
            return nullptr;
        }
        const uint32_t total = ReadModelHeader(pdev->pModelData).FontCount;
        uint32_t slot = 0;
        for (uint32_t i = 0; i < total && slot < pdev->cDevFonts; ++i) {
            const uint32_t code = GetModelFontCode(pdev->pModelData, i);
            if (!IsDeviceFontOffered(code, priv.FontCard)) continue;
            HANDLE resource = nullptr;
            const void* metrics = GetFont(pdev, i + 1, &resource);
            if (pdev->phDevFontResource != nullptr) pdev->phDevFontResource[slot] = resource;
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
