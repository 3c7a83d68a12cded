// The graphics library's per-device record: everything it knows about one printer
// device context, from the engine handles and the job's device mode to the caches
// that let the command writers leave out what the printer already holds. The record
// lives only in memory; it is created zeroed by DrvEnablePDEV and freed with
// everything it owns by DrvDisablePDEV.
#pragma once

#include <climits>
#include <cstdint>

#include "core/devmode.h"
#include "core/form_file_header.h"
#include "core/model_data.h"
#include "platform/engine/winddi.h"
#include "render/services.h"

// "VTDD", first character in the most significant byte.
inline constexpr uint32_t kPdevSignature = 0x56544444;
// Engine pool tags: the record's pool blocks ("qelp") and the other engine
// allocations that hang off it ("qelm").
inline constexpr ULONG kPoolTag = 0x706C6571;
inline constexpr ULONG kPdevMemTag = 0x6D6C6571;

// Bytes the output writer gathers before it hands them to the spooler.
inline constexpr uint32_t kOutBufCapacity = 4096;

inline constexpr uint32_t kGlyphBuckets = 1999;
inline constexpr uint32_t kNupCells = 16;

// Bits of PrinterPdev.flMode (the ModeWord), every bit the library uses.
namespace mode_bit {
inline constexpr uint32_t PageSetUp = 1u << 0;
inline constexpr uint32_t InDocument = 1u << 1;
inline constexpr uint32_t OutputFailed = 1u << 2;
inline constexpr uint32_t ContinuesJob = 1u << 3;
inline constexpr uint32_t PageStarted = 1u << 4;
inline constexpr uint32_t PageSent = 1u << 5;
inline constexpr uint32_t CharacterMode = 1u << 7;
inline constexpr uint32_t BrushImage = 1u << 9;
inline constexpr uint32_t PatternFill = 1u << 10;
// A working bit of the fills that the end of a job clears with the brush and fill bits.
inline constexpr uint32_t FillWork = 1u << 11;
inline constexpr uint32_t DataOnPage = 1u << 12;
// The source bits of a blt go out with the opposite inversion (ROPs the printer takes
// as a copy of the inverted source).
inline constexpr uint32_t InvertedSource = 1u << 18;
// The blt has set its own ROP: the callback leaves it (no A6 CC CC).
inline constexpr uint32_t PatternBeforeSource = 1u << 19;
inline constexpr uint32_t ClipPathsAllowed = 1u << 20;
inline constexpr uint32_t DoubledCoordinates = 1u << 21;
inline constexpr uint32_t TextPathOpen = 1u << 22;
inline constexpr uint32_t GlyphDownloaded = 1u << 23;
inline constexpr uint32_t TextRectFill = 1u << 24;
// Keep the clip pass's rectangle in rclSaved, so that the figure writers cut to it.
inline constexpr uint32_t ClipSaveRect = 1u << 28;
// A pattern-only blt sets the clip set-up's ClipSaveRect, so that each fill is cut to
// its clip rectangle.
inline constexpr uint32_t PatternOnlyFill = ClipSaveRect;
// The figure of this clip pass is still to be written: the clip rectangle is the
// printer's clip (with the bit clear the whole page is).
inline constexpr uint32_t ClipFigurePending = 1u << 29;
inline constexpr uint32_t CustomForm = 1u << 30;
}  // namespace mode_bit

// Bits of PrinterPdev.flJob.
namespace job_flag {
inline constexpr uint32_t DataOnSheet = 1u << 0;
inline constexpr uint32_t FirstPageDone = 1u << 1;
inline constexpr uint32_t OverlaySent = 1u << 2;
}  // namespace job_flag

// The record's memory pool: a head and a chain of blocks, each a link followed by the
// caller's bytes.
struct PoolBlock {
    PoolBlock* pNext;
};
struct BlockPool {
    PoolBlock* pFirst;  // the engine pool's chain
    HANDLE hHeap;       // the record's private heap, which holds the head (user-mode library)
};

// A block of the record's memory for `count` values, freed when it goes out of scope;
// empty when there is none (or the size does not fit the allocator).
template <class T>
class EngineArray {
public:
    EngineArray(const PrinterPdev* pdev, uint64_t count, bool zeroed = false) : pdev_(pdev) {
        if (count == 0 || count > ULONG_MAX / sizeof(T)) return;
        data_ = static_cast<T*>(AllocRecordMem(pdev, count * sizeof(T), zeroed));
    }
    ~EngineArray() { FreeRecordMem(pdev_, data_); }
    EngineArray(const EngineArray&) = delete;
    EngineArray& operator=(const EngineArray&) = delete;
    T* Get() const { return data_; }

private:
    const PrinterPdev* pdev_;
    T* data_ = nullptr;
};

// The colour translation state of the blt senders, a pool block of the record.
struct TranslationRecord {
    uint8_t jFlags;            // xlate_flag bits (render/blt.h)
    uint8_t cMaxColors;        // largest colour count accepted
    uint8_t ajFormats[2];      // accepted source formats (1 = one bit per pixel, 255 = none)
    uint32_t ulXorMask;        // colour exclusive-or mask
    uint32_t cEntries;         // palette entries described below
    uint8_t ajColorCode[256];  // colour code of each source palette entry (0 black, 7 white)
    uint32_t aulColor[256];    // the entries' colours
    COLORADJUSTMENT ca;        // used when halftoning
};
static_assert(offsetof(TranslationRecord, ajColorCode) == 12);

// One glyph the printer holds in its download memory, chained per hash bucket.
struct GlyphCacheEntry {
    uint32_t ulFontFile;
    uint32_t ulTrueTypeId;
    uint32_t ulWidth;
    uint32_t ulHeight;
    uint32_t flStyle;
    int32_t lAngle;
    uint16_t wChar;
    uint16_t wCell;
    uint16_t wFontId;
    GlyphCacheEntry* pNext;
};

// Key of the current glyph and the description of its bitmap.
struct GlyphKeyRecord {
    uint32_t ulFontFile;
    uint32_t ulWidth;
    uint32_t ulHeight;
    uint32_t flStyle;
    int32_t lAngle;
    uint16_t wChar;
    BYTE* pjBits;
    uint32_t cxBits;
    uint32_t cyBits;
    POINTL ptlOrigin;
    uint32_t ulTrueTypeId;
};

// Values of the last printer-agent block; a byte of 10 means "not sent yet".
inline constexpr uint8_t kAgentStateUnset = 10;
struct AgentStateRecord {
    uint8_t aj[4] = {kAgentStateUnset, kAgentStateUnset, kAgentStateUnset, kAgentStateUnset};
    uint32_t aul[2] = {0, 0};
};

// Sheet offsets and orientation in force when the sheet started.
struct SheetStartRecord {
    int32_t lLeft;    // 0.1 mm
    int32_t lTop;     // 0.1 mm
    int32_t lOrientation;
};

// Where the page goes on its sheet, as the coordinate writers read it: the scale, the
// pages a sheet holds, the current cell and the scaled page's offset in it. It starts
// as the job's device mode and page geometry give it; the cell decorations, the banding
// cell path and a temporary scale set it and put it back, so the device mode stays the
// job's settings. Whether the page is turned in its cell follows from the sheet's start
// (SheetStart) and the page's orientation.
struct CellTransform {
    uint16_t Zoom;           // percent
    uint16_t PagesPerSheet;  // as the device mode has it (see PagesPerSheet() for the layout)
    int32_t Index;           // the current cell, into arclCell
    POINTL Offset;           // dots
};

// The text state of the record: fonts selected, the font and line transforms, the
// character cells and the printer's current point. InitPdev starts it empty.
struct TextState {
    int32_t aiFontSel[5];
    int32_t iFontMode[2];
    const void* pGlyphNames;
    POINTL ptlCur;
    FLOATL xfFont[6];
    FLOATL xformLine[6];
    int32_t lCellWidth1;
    int32_t lCellHeight1;
    int32_t lCellWidth2;
    int32_t lCellHeight2;
    char szFontCode[136];
    uint32_t fGlyphText;
    uint32_t fCurValid;
};

// What the printer holds of the fill: the fill state's shades and kind, pattern 1 and
// the ROP pair.
struct FillCache {
    int16_t sFillShade1;
    int16_t sFillShade2;
    uint16_t wFillKind;
    uint8_t ajPattern[8];
    uint8_t jRop[2];
};

// What the printer holds of the pen: line style, shade, width, joins and caps.
struct PenCache {
    uint8_t jStyleKind;
    uint8_t cStyle;
    uint32_t alStyle[30];
    uint8_t jPenGray;
    uint8_t jPenMode;
    uint16_t wPenWidth;
    uint8_t jJoinCap;
    uint16_t wMiter;
};

// What the printer holds of the text commands: shade, code set, escapement, the font
// commands and the selected fonts.
struct FontCache {
    uint8_t jTextGray;
    uint8_t jTextMode;
    uint16_t wEscapementSent;
    uint16_t awFontCache[7];
    uint16_t awFontSel[2];
};

// The printer's clip: its rectangle in device coordinates (all 0: none), or the cached
// clip path.
struct ClipCache {
    RECTL rclClip;
    POINTL* pClipPts;  // engine allocation (kPdevMemTag), freed with the record
    uint16_t cClipPts;
    uint32_t fClipPath;
};

struct PrinterPdev {
    uint32_t dwSignature;
    BlockPool* pPool;
    HANDLE hPrinter;
    HDEV hdev;
    HSURF hsurf;
    HANDLE hModule;
    ModelData* pModelData;
    uint32_t cbOutBufSize;
    BYTE* pOutBufNext;
    uint32_t cbOutBuf;
    BYTE ajOutBuf[kOutBufCapacity];
    TranslationRecord* pXlate;
    uint8_t cDevFonts;
    const void** ppDevFont;
    // The loaded resource of each entry of ppDevFont, given back when the record goes
    // (the user-mode library; the engine's resources need no release).
    HANDLE* phDevFontResource;
    // The model description file the record was enabled with, a copy in the record's
    // memory (the user-mode library reads the model from it).
    WCHAR* pwszModelFile;
    // Each offered font's kerning pairs sorted and zero-ended for the engine, built on
    // its first question (blocks of the pool).
    FD_KERNINGPAIR** ppKernPairs;
    uint32_t flMode;
    DriverDevmode dm;
    uint32_t iPaperCode;
    RECTL rclForm;    // 1/100 inch
    SIZEL szlPaper;   // 1/100 inch
    WCHAR* pTTSubst;
    uint32_t cbTTSubst;  // bytes of pTTSubst, so every walk stays inside it

    TextState Text;

    HPALETTE hpal;
    ClipCache Clip;
    RECTL rclSaved;
    RECTL rclPage;
    uint16_t wVectorRes;
    uint16_t fFontKind;
    uint32_t dwSignature2;
    FillCache Fill;
    PenCache Pen;
    FontCache Font;
    uint32_t fPageDrawn;
    uint32_t fRectOutline;
    uint32_t iPathKind;
    uint32_t dwTextWork;
    uint32_t cPages[3];  // pages, sheets, cells of the job
    uint32_t fDownloadFull;
    void* apRasterWork[3];  // engine allocations, freed with the record
    uint32_t cbDownloadMem;
    int32_t alGlyphLimit[2];
    uint32_t cMaxPathPoints[2];
    uint32_t fAccounting;
    AgentStateRecord AgentState;
    int32_t iEscapement;
    uint32_t fSubstSjis;
    uint32_t fVerticalRun;
    uint16_t wSpaceChar;
    uint8_t jScratch;
    int32_t lAscentX;
    int32_t lAscentY;
    uint16_t wNextCell;
    uint16_t wNextFontId;
    int32_t cbDownloadLeft;
    GlyphCacheEntry* apGlyphBucket[kGlyphBuckets];  // chains of engine allocations
    POINTL ptlChar;
    uint16_t cCopiesSent;
    RECTL rclFigure;
    uint8_t fFigureClip;
    void* apGlyphWork[2];  // engine allocations, freed with the record
    uint8_t ajGlyphWork[4];
    WCHAR* pwszFormName;
    POINTL ptlPrintOrg;    // dots
    SIZEL sizlPrintable;   // dots
    SIZEL sizlPaperDots;   // dots
    SIZEL sizlCustomMm;    // whole millimetres
    RECTL rclPageArea;     // dots
    RECTL rclSheetArea;    // dots
    SIZEL sizlUserMm;      // whole millimetres
    WCHAR wszPaperName[32];
    RECTL arclCell[kNupCells];
    uint16_t wSheetOrientation;
    uint32_t fSheetStarted;
    POINTL ptlOrigin;      // dots
    SheetStartRecord SheetStart;
    uint32_t dwBltState;
    CellTransform Cell;
    int32_t dyBltAdjust;
    uint16_t awSize[4];
    CLIPOBJ* pcoSavedBlt;
    int8_t cCoordFactor;
    uint8_t fFrameDrawing;
    uint32_t fClipChanged;
    uint32_t fNewSheet;
    uint32_t fPaperChanged;
    // Set by a reset from one page per sheet to several: the next page start tells the
    // printer, with FS "c" ",,0.", that the sheet of cells begins afresh.
    uint32_t fSheetRestarted;
    uint32_t flJob;
    GlyphKeyRecord GlyphKey;
    char szJobId[25];
    // The form file's header as the overlay check read it; fOverlayHeader is 1 when it
    // passed, and the overlay's settings are sent from it.
    FormFileHeader OverlayHeader;
    uint32_t fOverlayHeader;
    DWORD dwOutputError;  // last error of the port write that failed, once OutputFailed is set
};

// TRUE when p is a record whose two signatures are intact.
BOOL bValidatePDEV(const void* p);
// The record behind an engine handle, or null (with last error 87 when `report`) when
// it fails validation.
PrinterPdev* ValidatePdev(DHPDEV dhpdev, bool report = true);
// The record of a surface's device handle, validated the same way.
PrinterPdev* ValidateSurfacePdev(SURFOBJ* pso, bool report = true);

// The text state's reset values.
void ResetFontState(PrinterPdev* pdev);
// Forgets every printer-state cache (pen, fill, pattern, style, text, clip path) and
// loads the model's memory and path limits.
void ResetPrinterState(PrinterPdev* pdev);
// The cached complex clip path is dropped (its list freed).
void DropClipPath(PrinterPdev* pdev);
// Frees every glyph-cache chain and empties the buckets.
void FreeGlyphCache(PrinterPdev* pdev);
