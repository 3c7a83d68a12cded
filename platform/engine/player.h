// The job player: drives a graphics library the way the engine does, for a printer of
// the spooler stand-in: enabling the driver and a device, and whole print jobs with
// their pages, drawing calls, escapes and device resets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "platform/engine/winddi_clip_lines.h"

namespace standin::engine {

// ---- the engine's device handle ------------------------------------------------------
// The HDEV the engine gives a driver: the player's record of the printer handle, the
// printer's model description file and the graphics library's file, which
// EngGetPrinterDataFileName and EngGetDriverName report. NULL when out of memory.
QEL_ENG_TESTING_API HDEV CreateDevice(HANDLE printer, const std::u16string& driverFile,
                                      const std::u16string& dataFile);
QEL_ENG_TESTING_API void DeleteDevice(HDEV hdev);
QEL_ENG_TESTING_API long LiveDevices();

// ---- enabling a driver and a device ----------------------------------------------------
// The engine the player stands for. The NT 3.51 engine loads the library with the base
// loader (which runs its entry routine), passes engine version 0x10002, hands
// DrvEnablePDEV the model description file in place of the engine's device handle,
// finds DrvDisableDriver by name, calls DrvPlgBlt for parallelogram blts, and has no
// banding: the driver's surface covers the whole page.
enum class EngineGeneration {
    Nt40,
    Nt351,
};

// The driver version a library must report to the engine of a generation.
QEL_ENG_TESTING_API ULONG DriverVersionOf(EngineGeneration engine);

struct PlayerOptions {
    EngineGeneration engine = EngineGeneration::Nt40;
    // The engine version DrvEnableDriver is given; 0 is the generation's own.
    ULONG engineVersion = 0;
    ULONG enableDataSize = sizeof(DRVENABLEDATA);
    // The device mode handed to DrvEnablePDEV, as an application hands it in; empty means
    // the printer's default. The engine hands on the record's own dmSize + dmDriverExtra
    // bytes and refuses a record shorter than that (CheckDevmodeSize).
    std::vector<BYTE> devMode;
    // Stop after DrvEnableDriver (a library whose device side is not there yet).
    bool driverOnly = false;
    // Jobs: the document name and spooler job id DrvStartDoc is given.
    std::u16string documentName = u"qelprint job";
    DWORD jobId = 1;
    // Jobs on a banding surface: whether the engine also calls DrvSendPage after the last
    // band of a page (engines differ; the driver must cope with both).
    bool sendPageAfterBanding = false;
    // Jobs on a bitmap the engine draws in: keep each page's bitmap as the engine had
    // rendered it when it asked the driver for the page's last band, or on a whole-page
    // bitmap when it called DrvSendPage (JobResult::bandedPages).
    bool keepBandedPages = false;
};

struct PlayerResult {
    bool loaded = false;          // the library loaded and DrvEnableDriver was found
    std::string loadError;        // why not
    BOOL enableDriver = FALSE;    // DrvEnableDriver's result
    DWORD enableDriverError = 0;  // last error after a failed DrvEnableDriver
    ULONG driverVersion = 0;
    // The engine refused the library DrvEnableDriver enabled (a library of the other
    // generation): why, and the player went no further than DrvDisableDriver.
    std::string refused;
    // NT 3.51: DrvDisableDriver as the library exports it (null when it does not).
    PFN disableDriverExport = nullptr;
    std::vector<DRVFN> table;     // the entry table as returned
    bool hasDeviceEntries = false;  // DrvEnablePDEV, DrvCompletePDEV, DrvDisablePDEV found
    std::string devModeError;     // the engine refused the device mode before the driver saw it
    bool printerOpened = false;
    DHPDEV dhpdev = nullptr;      // DrvEnablePDEV's result (already disabled)
    DWORD enablePdevError = 0;    // last error after a failed DrvEnablePDEV
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
    std::vector<HSURF> patterns;  // what DrvEnablePDEV left in the pattern handles
    bool disabledDriver = false;  // DrvDisableDriver was there (table or export) and was called
    // DEVINFO's default palette as it was while the device was enabled (the driver
    // deletes it with the device).
    bool paletteDescribed = false;
    ULONG paletteMode = 0;
    std::vector<ULONG> paletteColors;
    // The device fonts the engine learnt from DrvQueryFont, one for each of DEVINFO's
    // cFonts: the IFIMETRICS with its names (empty when the driver refused the face).
    std::vector<std::vector<BYTE>> deviceFonts;
};

// The entry point of a table with the given index; null when absent.
QEL_ENG_TESTING_API PFN FindDriverFunction(const std::vector<DRVFN>& table, ULONG index);

// The engine's check of a device mode an application hands in: the record must hold its
// header (up to dmDriverExtra) and its own dmSize + dmDriverExtra bytes. Empty when it
// does, else why not.
QEL_ENG_TESTING_API std::string CheckDevmodeSize(const std::vector<BYTE>& devMode);

// Loads the library (kept loaded, as the engine keeps a driver in use), enables the
// driver, then enables, completes and disables one device for the printer, and
// disables the driver when it has DrvDisableDriver.
QEL_ENG_TESTING_API PlayerResult EnableAndDisable(const std::string& libraryPath,
                                                 const std::u16string& printerName,
                                                 const PlayerOptions& options = {});

// ---- whole jobs ------------------------------------------------------------------------
// A job is data: a list of steps the player plays between DrvStartDoc and DrvEndDoc.

// What a drawing step is handed: the surface the entry points take (locked by the
// engine, with the device record in dhpdev), the device record, and the driver's entry
// table, through which a step calls the drawing entry point it stands for.
struct DrawContext {
    SURFOBJ* surface;
    DHPDEV dhpdev;
    const std::vector<DRVFN>& table;
    // The drawing calls the surface hooks (EngAssociateSurface's HOOK_ bits). A call it
    // does not hook is the engine's own on that surface (EngFillPath for DrvFillPath, ...),
    // as on a banding page bitmap, which hooks only the blts.
    FLONG hooks = 0;
    // The engine playing the job (the NT 3.51 engine hands parallelogram blts to the
    // driver's DrvPlgBlt where the surface hooks them).
    EngineGeneration engine = EngineGeneration::Nt40;
};
// A drawing call: TRUE when it succeeded, else FALSE with the last error set.
using DrawCall = std::function<BOOL(const DrawContext&)>;

// A parallelogram blt of an application's image onto the job's surface, as the engine
// makes it: through the driver's DrvPlgBlt when the table has one and the surface hooks
// HOOK_PLGBLT (for the NT 3.51 engine also on the driver's own device surface), else
// the engine's EngPlgBlt, in the application's mode.
QEL_ENG_TESTING_API BOOL PlayPlgBlt(const DrawContext& context, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                                    POINTFIX* points, RECTL* sourceRect, ULONG mode);

enum class StepKind {
    StartPage,    // DrvStartPage
    Draw,         // any drawing call of the page
    SendPage,     // the end of the page: DrvSendPage, or the bands of a banding surface
    Escape,       // DrvEscape
    ResetDevice,  // a device-mode change between pages: a new device record, DrvResetPDEV
};

struct JobStep {
    StepKind kind = StepKind::StartPage;
    std::string name{};          // Draw: the call's name in the record, "DrvStrokePath"
    DrawCall draw{};             // Draw
    ULONG escape = 0;            // Escape: its number
    std::vector<BYTE> input{};   // Escape: the input bytes (none: a null input)
    ULONG outputSize = 0;        // Escape: the output buffer's size (0: a null output)
    std::vector<BYTE> devMode{}; // ResetDevice: the new device mode as an application hands it in
};

QEL_ENG_TESTING_API JobStep StartPageStep();
QEL_ENG_TESTING_API JobStep SendPageStep();
QEL_ENG_TESTING_API JobStep DrawStep(const std::string& name, DrawCall call);
QEL_ENG_TESTING_API JobStep EscapeStep(ULONG escape, const std::vector<BYTE>& input, ULONG outputSize);
QEL_ENG_TESTING_API JobStep ResetStep(const std::vector<BYTE>& devMode);

// One call the player made, in order.
struct CallRecord {
    std::string call;          // the entry point ("DrvStartPage") or the drawing step's name
    int page = 0;              // the job's page (1-based) it belongs to; 0 outside pages
    int device = 0;            // the device record: 0 the first, 1 after the first reset, ...
    bool ok = true;            // the call reported success
    ULONG result = 0;          // its result: 0 or 1 for BOOL calls, DrvEscape's number
    DWORD lastError = 0;       // the last error after a failed call
    std::string note{};        // why the player refused a step it was given, if it did
    std::vector<BYTE> output{};  // DrvEscape's output buffer
};

// A page the engine drew in a bitmap: on a banding surface as the engine had rendered
// it when it asked the driver for the page's last band, before DrvNextBand sent it; on
// a whole-page bitmap surface as it was when the engine called DrvSendPage.
struct BandedPage {
    int page = 0;     // the job's page (1-based)
    int device = 0;   // the device record it was drawn for
    SIZEL size{};     // dots
    ULONG format = 0; // the bitmap's BMF_ format
    LONG stride = 0;  // bytes per row of `bits`
    std::vector<BYTE> bits;  // rows top-down
};

struct QEL_ENG_TESTING_API JobResult {
    PlayerResult enable;  // the driver and the job's first device, as EnableAndDisable reports them
    bool documentStarted = false;  // DrvStartDoc succeeded
    int pages = 0;                 // DrvStartPage calls
    int resets = 0;                // device resets that took effect
    std::vector<CallRecord> calls;
    std::vector<BandedPage> bandedPages;  // with PlayerOptions::keepBandedPages, each banded page

    // The job ran whole: the driver, a device and its surface were enabled and every call
    // succeeded.
    bool ok() const;
    // The first call that failed; null when none did.
    const CallRecord* firstFailure() const;
};

// Plays a job as the engine does: DrvEnableDriver; DrvEnablePDEV, DrvCompletePDEV and
// DrvEnableSurface (the surface locked for the entry points); DrvStartDoc; the steps;
// DrvEndDoc; DrvDisableSurface, DrvDisablePDEV (and DrvDisableDriver when present). A
// failed call is recorded and the job goes on as an engine's would: a page whose
// DrvStartPage failed is not drawn or sent, DrvEndDoc follows a started document, and
// every device record and surface is disabled and freed.
QEL_ENG_TESTING_API JobResult PlayJob(const std::string& libraryPath, const std::u16string& printerName,
                                     const std::vector<JobStep>& steps, const PlayerOptions& options = {});

// A driver's DrvEnableDriver, for a driver already in memory.
using DriverEnableFunction = BOOL (*)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);

// The same job for a driver already in memory, whose file the engine reports as
// driverFile (tests play stand-in drivers through it).
QEL_ENG_TESTING_API JobResult PlayJobOf(DriverEnableFunction enableDriver, const std::string& driverFile,
                                       const std::u16string& printerName, const std::vector<JobStep>& steps,
                                       const PlayerOptions& options = {});

}  // namespace standin::engine
