// The job player: loads a graphics library and drives it through the engine's calls
// for a printer of the spooler stand-in, from enabling the driver to whole jobs.
#include "platform/engine/player.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/winbase.h"
#include "platform/engine/draw_testing.h"

namespace standin::engine {

namespace {

using EnableDriverFn = BOOL (*)(ULONG, ULONG, DRVENABLEDATA*);
using EnablePdevFn = DHPDEV (*)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV,
                                LPWSTR, HANDLE);
using CompletePdevFn = void (*)(DHPDEV, HDEV);
using DisablePdevFn = void (*)(DHPDEV);
using DisableDriverFn = void (*)();
using ResetPdevFn = BOOL (*)(DHPDEV, DHPDEV);
using EnableSurfaceFn = HSURF (*)(DHPDEV);
using DisableSurfaceFn = void (*)(DHPDEV);
using StartDocFn = BOOL (*)(SURFOBJ*, LPWSTR, DWORD);
using PageFn = BOOL (*)(SURFOBJ*);
using EndDocFn = BOOL (*)(SURFOBJ*, FLONG);
using EscapeFn = ULONG (*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
using BandFn = BOOL (*)(SURFOBJ*, POINTL*);

// The engine hands a printer driver this many standard-pattern slots.
constexpr ULONG kPatternSlots = 6;
// DrvEndDoc's flag for a document the application abandoned (ED_ABORTDOC).
constexpr FLONG kEndDocAbort = 0x00000001;
// The bands a page may take before the player stops asking for more: far more than any
// page at any resolution has, so only a driver that never ends its page reaches it.
constexpr int kMaxBandsPerPage = 1 << 16;
// What DrvEnablePDEV is handed at least: the record's header, through dmDriverExtra.
constexpr size_t kDevmodeHeaderSize = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

// A buffer query of the spooler (size query, then the query); empty on failure.
template <typename Query>
std::vector<BYTE> QuerySpooler(Query query) {
    DWORD needed = 0;
    query(nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!query(buffer.data(), needed, &needed)) return {};
    return buffer;
}

// The printer's model description file (DRIVER_INFO_2's data file).
std::u16string PrinterDataFile(HANDLE printer) {
    std::vector<BYTE> info = QuerySpooler([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
        return GetPrinterDriverW(printer, nullptr, 2, buffer, size, needed);
    });
    if (info.size() < sizeof(DRIVER_INFO_2W)) return {};
    const auto* driver = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
    return driver->pDataFile != nullptr ? std::u16string(driver->pDataFile) : std::u16string();
}

// The printer's default device mode, whole (public and private part); empty for none.
std::vector<BYTE> PrinterDevMode(HANDLE printer) {
    std::vector<BYTE> info = QuerySpooler([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
        return GetPrinterW(printer, 2, buffer, size, needed);
    });
    if (info.size() < sizeof(PRINTER_INFO_2W)) return {};
    const auto* printerInfo = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    const DEVMODEW* dm = printerInfo->pDevMode;
    if (dm == nullptr) return {};
    const auto* bytes = reinterpret_cast<const BYTE*>(dm);
    const size_t total = size_t{dm->dmSize} + dm->dmDriverExtra;
    // A record too small for its own header is no device mode to hand on.
    if (total < kDevmodeHeaderSize) return {};
    if (bytes < info.data() || bytes + total > info.data() + info.size()) return {};
    return std::vector<BYTE>(bytes, bytes + total);
}

// A 16-bit field of a record's bytes, read unaligned.
WORD LoadWord(const std::vector<BYTE>& bytes, size_t offset) {
    WORD value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// What the engine hands DrvEnablePDEV of a device mode that CheckDevmodeSize accepted:
// the record's own bytes, at least its header.
std::vector<BYTE> HandedDevmode(const std::vector<BYTE>& devMode) {
    if (devMode.size() < kDevmodeHeaderSize) return {};
    const size_t own = size_t{LoadWord(devMode, offsetof(DEVMODEW, dmSize))} +
                       LoadWord(devMode, offsetof(DEVMODEW, dmDriverExtra));
    const size_t handed = std::min(devMode.size(), std::max(own, kDevmodeHeaderSize));
    return std::vector<BYTE>(devMode.begin(), devMode.begin() + handed);
}

// The libraries the player has loaded stay loaded, as the engine keeps a driver whose
// process-wide state lives as long as it is loaded.
void* LoadLibraryOnce(const std::string& path, std::string* error) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) *error = dlerror();
    return handle;
}

// The driver's entry points the engine calls, from its table; null where absent.
struct DriverEntries {
    EnablePdevFn enablePdev;
    CompletePdevFn completePdev;
    DisablePdevFn disablePdev;
    DisableDriverFn disableDriver;
    ResetPdevFn resetPdev;
    EnableSurfaceFn enableSurface;
    DisableSurfaceFn disableSurface;
    StartDocFn startDoc;
    PageFn startPage;
    PageFn sendPage;
    EndDocFn endDoc;
    EscapeFn escape;
    BandFn startBanding;
    BandFn nextBand;
    // The whole table, for the engine's own calls back into the driver.
    const DRVFN* table;
    ULONG tableCount;
};

template <typename Fn>
Fn Entry(const std::vector<DRVFN>& table, ULONG index) {
    return reinterpret_cast<Fn>(FindDriverFunction(table, index));
}

DriverEntries EntriesOf(const std::vector<DRVFN>& table) {
    return DriverEntries{
        Entry<EnablePdevFn>(table, INDEX_DrvEnablePDEV),
        Entry<CompletePdevFn>(table, INDEX_DrvCompletePDEV),
        Entry<DisablePdevFn>(table, INDEX_DrvDisablePDEV),
        Entry<DisableDriverFn>(table, INDEX_DrvDisableDriver),
        Entry<ResetPdevFn>(table, INDEX_DrvResetPDEV),
        Entry<EnableSurfaceFn>(table, INDEX_DrvEnableSurface),
        Entry<DisableSurfaceFn>(table, INDEX_DrvDisableSurface),
        Entry<StartDocFn>(table, INDEX_DrvStartDoc),
        Entry<PageFn>(table, INDEX_DrvStartPage),
        Entry<PageFn>(table, INDEX_DrvSendPage),
        Entry<EndDocFn>(table, INDEX_DrvEndDoc),
        Entry<EscapeFn>(table, INDEX_DrvEscape),
        Entry<BandFn>(table, INDEX_DrvStartBanding),
        Entry<BandFn>(table, INDEX_DrvNextBand),
        table.data(),
        static_cast<ULONG>(table.size()),
    };
}

// Why the engine of a generation does not take a library reporting that driver version;
// empty when it does. Each engine takes its own version and the older ones it knows of.
std::string GenerationRefusal(EngineGeneration engine, ULONG driverVersion) {
    char version[16];
    std::snprintf(version, sizeof version, "0x%08X", driverVersion);
    if (engine == EngineGeneration::Nt351 && driverVersion > DDI_DRIVER_VERSION_NT351) {
        return std::string("the library is for a later engine than NT 3.51 (driver version ") + version +
               ", the NT 3.51 engine takes up to 0x00010002); use the NT 4.0 engine";
    }
    if (engine == EngineGeneration::Nt40 && driverVersion < DDI_DRIVER_VERSION_NT4) {
        return std::string("the library is for the NT 3.51 engine (driver version ") + version +
               ", the NT 4.0 engine takes 0x00020000); use the NT 3.51 engine";
    }
    return {};
}

// Calls DrvDisableDriver where the engine of the generation finds it: in the table
// for NT 4.0, as the library's export for NT 3.51.
void DisableDriver(const PlayerResult& driver, PlayerResult* result);

// Runs DrvEnableDriver into the result; false when the driver cannot be used.
bool EnableDriver(EnableDriverFn enableDriver, const PlayerOptions& options, PlayerResult* result) {
    // The engine's record is at least as large as the size it announces.
    std::vector<BYTE> enableData(std::max<size_t>(options.enableDataSize, sizeof(DRVENABLEDATA)));
    auto* ded = reinterpret_cast<DRVENABLEDATA*>(enableData.data());
    const ULONG engineVersion = options.engineVersion != 0 ? options.engineVersion : DriverVersionOf(options.engine);
    EngSetLastError(0);
    result->enableDriver = enableDriver(engineVersion, options.enableDataSize, ded);
    if (!result->enableDriver) {
        result->enableDriverError = EngGetLastError();
        return false;
    }
    result->driverVersion = ded->iDriverVersion;
    if (ded->pdrvfn != nullptr) result->table.assign(ded->pdrvfn, ded->pdrvfn + ded->c);
    const DriverEntries entries = EntriesOf(result->table);
    result->hasDeviceEntries =
        entries.enablePdev != nullptr && entries.completePdev != nullptr && entries.disablePdev != nullptr;
    result->refused = GenerationRefusal(options.engine, result->driverVersion);
    if (!result->refused.empty()) {
        DisableDriver(*result, result);
        return false;
    }
    return true;
}

// Loads the library and runs DrvEnableDriver into the result; false when the driver
// cannot be used.
bool LoadAndEnableDriver(const std::string& libraryPath, const PlayerOptions& options, PlayerResult* result) {
    EnableDriverFn enableDriver = nullptr;
    if (options.engine == EngineGeneration::Nt351) {
        // The NT 3.51 engine loads a user-mode library as a process loads a DLL, and keeps it.
        const std::u16string path = Utf8ToUtf16(libraryPath);
        SetLastError(0);
        HMODULE module = LoadLibraryW(path.c_str());
        if (module == nullptr) {
            result->loadError = "LoadLibraryW failed, last error " + std::to_string(GetLastError());
            return false;
        }
        enableDriver = reinterpret_cast<EnableDriverFn>(GetProcAddress(module, "DrvEnableDriver"));
        result->disableDriverExport = reinterpret_cast<PFN>(GetProcAddress(module, "DrvDisableDriver"));
    } else {
        void* library = LoadLibraryOnce(libraryPath, &result->loadError);
        if (library == nullptr) return false;
        enableDriver = reinterpret_cast<EnableDriverFn>(dlsym(library, "DrvEnableDriver"));
    }
    if (enableDriver == nullptr) {
        result->loadError = "no DrvEnableDriver";
        return false;
    }
    result->loaded = true;
    return EnableDriver(enableDriver, options, result);
}

void DisableDriver(const PlayerResult& driver, PlayerResult* result) {
    DisableDriverFn disable = driver.disableDriverExport != nullptr
                                  ? reinterpret_cast<DisableDriverFn>(driver.disableDriverExport)
                                  : EntriesOf(driver.table).disableDriver;
    if (disable == nullptr) return;
    disable();
    result->disabledDriver = true;
}

// What every device record of one printer shares: the printer handle and its files.
struct PrinterContext {
    EngineGeneration engine = EngineGeneration::Nt40;
    HANDLE printer = nullptr;
    std::u16string name;  // a copy the driver may be handed as LPWSTR
    std::u16string driverFile;
    std::u16string dataFile;
};

// The engine's half of a device record: its handle, the driver's record and surface.
struct PlayedDevice {
    HDEV hdev = nullptr;
    DHPDEV dhpdev = nullptr;
    HSURF hsurf = nullptr;
    SURFOBJ* surface = nullptr;
    bool banding = false;
    FLONG hooks = 0;
    int index = 0;
};

// The engine learns the fonts the device offers (DEVINFO's count) from DrvQueryFont.
void LearnDeviceFonts(const DriverEntries& driver, DHPDEV dhpdev, PlayerResult* report) {
    using QueryFontFn = IFIMETRICS* (*)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
    constexpr ULONG kMaxMetricsSize = 1u << 16;
    report->deviceFonts.clear();
    const std::vector<DRVFN> table(driver.table, driver.table + driver.tableCount);
    const auto query = reinterpret_cast<QueryFontFn>(FindDriverFunction(table, INDEX_DrvQueryFont));
    if (query == nullptr) return;
    for (ULONG face = 1; face <= report->devInfo.cFonts; ++face) {
        ULONG_PTR id = 0;
        const IFIMETRICS* ifi = query(dhpdev, 0, face, &id);
        std::vector<BYTE> bytes;
        if (ifi != nullptr && ifi->cjThis >= sizeof(IFIMETRICS) && ifi->cjThis <= kMaxMetricsSize) {
            bytes.assign(reinterpret_cast<const BYTE*>(ifi), reinterpret_cast<const BYTE*>(ifi) + ifi->cjThis);
        }
        report->deviceFonts.push_back(std::move(bytes));
    }
}

// DrvEnablePDEV and DrvCompletePDEV for a new engine device; the capabilities it
// reports go into `report`. False, with nothing left behind, when the enable failed.
bool EnablePdev(const DriverEntries& driver, PrinterContext& printer, const std::vector<BYTE>& devMode,
                PlayedDevice* device, PlayerResult* report) {
    std::vector<BYTE> handed = HandedDevmode(devMode);
    device->hdev = CreateDevice(printer.printer, printer.driverFile, printer.dataFile);
    report->patterns.assign(kPatternSlots, reinterpret_cast<HSURF>(~uintptr_t{0}));
    EngSetLastError(device->hdev == nullptr ? ERROR_NOT_ENOUGH_MEMORY : 0);
    if (device->hdev != nullptr) {
        // The NT 3.51 engine hands over the model description file where the later one
        // hands its device handle; the device handle comes with DrvCompletePDEV.
        std::u16string dataFile = printer.dataFile;
        HDEV ninth = printer.engine == EngineGeneration::Nt351 ? reinterpret_cast<HDEV>(dataFile.data()) : device->hdev;
        device->dhpdev = driver.enablePdev(handed.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(handed.data()),
                                           nullptr, kPatternSlots, report->patterns.data(), sizeof(GDIINFO),
                                           reinterpret_cast<ULONG*>(&report->gdiInfo), sizeof(DEVINFO),
                                           &report->devInfo, ninth, printer.name.data(), printer.printer);
    }
    report->dhpdev = device->dhpdev;
    if (device->dhpdev == nullptr) {
        report->enablePdevError = EngGetLastError();
        DeleteDevice(device->hdev);
        device->hdev = nullptr;
        return false;
    }
    driver.completePdev(device->dhpdev, device->hdev);
    // The engine knows the driver's record from here on, so surfaces associated with the
    // device carry it in SURFOBJ.dhpdev.
    BindDevicePdev(device->hdev, device->dhpdev);
    // What the engine cannot draw on the device it hands back to the driver's hooks.
    BindDeviceDriver(device->hdev, driver.table, driver.tableCount);
    report->paletteDescribed =
        DescribePalette(report->devInfo.hpalDefault, &report->paletteMode, &report->paletteColors);
    LearnDeviceFonts(driver, device->dhpdev, report);
    return true;
}

// DrvDisablePDEV and the engine device.
void DisablePdev(const DriverEntries& driver, PlayedDevice* device) {
    driver.disablePdev(device->dhpdev);
    DeleteDevice(device->hdev);
    *device = PlayedDevice{};
}

// Writes the calls of a job into its result, each with the page and device it is for.
class CallLog {
public:
    explicit CallLog(JobResult* result) : result_(result) {}

    int page = 0;
    int device = 0;

    // A call with a BOOL result; its last error when it failed. Gives the result.
    bool Bool(const std::string& call, BOOL ok) {
        CallRecord& record = Add(call);
        record.ok = ok != FALSE;
        record.result = record.ok ? 1 : 0;
        if (!record.ok) record.lastError = EngGetLastError();
        return record.ok;
    }
    // A step the player refused without calling the driver.
    void Refused(const std::string& call, const std::string& note, DWORD error = ERROR_INVALID_PARAMETER) {
        CallRecord& record = Add(call);
        record.ok = false;
        record.lastError = error;
        record.note = note;
    }
    CallRecord& Add(const std::string& call) {
        result_->calls.push_back(CallRecord{call, page, device});
        return result_->calls.back();
    }

private:
    JobResult* result_;
};

// One device record of a job: DrvEnablePDEV, DrvCompletePDEV, DrvEnableSurface and the
// surface locked. False, with everything given back, when any of them failed.
bool EnableJobDevice(const DriverEntries& driver, PrinterContext& printer, const std::vector<BYTE>& devMode,
                     CallLog& log, PlayedDevice* device, PlayerResult* report) {
    PlayerResult scratch;
    PlayerResult* capabilities = report != nullptr ? report : &scratch;
    const bool enabled = EnablePdev(driver, printer, devMode, device, capabilities);
    CallRecord& enable = log.Add("DrvEnablePDEV");
    enable.ok = enabled;
    enable.result = enabled ? 1 : 0;
    enable.lastError = enabled ? 0 : capabilities->enablePdevError;
    if (!enabled) return false;
    log.Add("DrvCompletePDEV");

    EngSetLastError(0);
    device->hsurf = driver.enableSurface(device->dhpdev);
    if (!log.Bool("DrvEnableSurface", device->hsurf != nullptr ? TRUE : FALSE)) {
        DisablePdev(driver, device);
        log.Add("DrvDisablePDEV");
        return false;
    }
    device->surface = EngLockSurface(device->hsurf);
    if (device->surface == nullptr) {
        log.Refused("EngLockSurface", "the engine cannot lock the driver's surface", EngGetLastError());
        driver.disableSurface(device->dhpdev);
        log.Add("DrvDisableSurface");
        DisablePdev(driver, device);
        log.Add("DrvDisablePDEV");
        return false;
    }
    // The engine renders the pages of a banding surface band by band.
    device->banding = IsBandingSurface(device->hsurf);
    device->hooks = SurfaceHooks(device->hsurf);
    if (device->banding && printer.engine == EngineGeneration::Nt351) {
        log.Refused("DrvEnableSurface", "a banding surface, but the NT 3.51 engine has no banding");
        EngUnlockSurface(device->surface);
        driver.disableSurface(device->dhpdev);
        log.Add("DrvDisableSurface");
        DisablePdev(driver, device);
        log.Add("DrvDisablePDEV");
        return false;
    }
    return true;
}

// The surface unlocked, DrvDisableSurface, DrvDisablePDEV and the engine device.
void DisableJobDevice(const DriverEntries& driver, CallLog& log, PlayedDevice* device) {
    const int saved = log.device;
    log.device = device->index;
    EngUnlockSurface(device->surface);
    driver.disableSurface(device->dhpdev);
    log.Add("DrvDisableSurface");
    DisablePdev(driver, device);
    log.Add("DrvDisablePDEV");
    log.device = saved;
}

// The state of a job being played.
struct Job {
    const DriverEntries& driver;
    const std::vector<DRVFN>& table;
    const PlayerOptions& options;
    PrinterContext& printer;
    CallLog& log;
    JobResult& result;
    PlayedDevice device{};
    int devicesMade = 1;
    bool inPage = false;
    bool pageRefused = false;  // DrvStartPage failed: the engine neither draws nor sends it
    bool pageFailed = false;   // a call of some page failed
    std::vector<const JobStep*> pageDraws{};  // a banding page's drawing calls, played per band

    // Plays one drawing step on the current surface.
    bool CallDraw(const JobStep& step) {
        EngSetLastError(0);
        const BOOL ok =
            step.draw ? step.draw(DrawContext{device.surface, device.dhpdev, table, device.hooks, printer.engine}) : FALSE;
        return log.Bool(step.name.empty() ? "drawing call" : step.name, ok);
    }

    // The page's bitmap as it is now, in place of what an earlier band of the page kept.
    void KeepBandedPage() {
        const SURFOBJ* so = device.surface;
        if (!result.bandedPages.empty() && result.bandedPages.back().page == log.page &&
            result.bandedPages.back().device == device.index) {
            result.bandedPages.pop_back();
        }
        BandedPage kept;
        kept.page = log.page;
        kept.device = device.index;
        kept.size = so->sizlBitmap;
        kept.format = so->iBitmapFormat;
        const LONG stride = so->lDelta < 0 ? -so->lDelta : so->lDelta;
        const LONG rows = so->sizlBitmap.cy > 0 ? so->sizlBitmap.cy : 0;
        if (so->pvScan0 != nullptr && stride > 0) {
            kept.stride = stride;
            kept.bits.resize(static_cast<size_t>(stride) * static_cast<size_t>(rows));
            for (LONG y = 0; y < rows; ++y) {
                const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
                std::memcpy(kept.bits.data() + static_cast<size_t>(y) * stride, row, static_cast<size_t>(stride));
            }
        }
        result.bandedPages.push_back(std::move(kept));
    }

    // The bands of a page on a banding surface: DrvStartBanding, then the page's drawing
    // calls for each band and DrvNextBand, until the band's x is -1.
    bool SendBands() {
        if (driver.startBanding == nullptr || driver.nextBand == nullptr) {
            log.Refused("DrvStartBanding", "a banding surface but no banding entry points", ERROR_CALL_NOT_IMPLEMENTED);
            return false;
        }
        POINTL band{};
        EngSetLastError(0);
        if (!log.Bool("DrvStartBanding", driver.startBanding(device.surface, &band))) return false;
        bool ok = true;
        for (int bands = 0; band.x != -1; ++bands) {
            if (bands == kMaxBandsPerPage) {
                log.Refused("DrvNextBand", "the page did not end after " + std::to_string(bands) + " bands");
                return false;
            }
            for (const JobStep* step : pageDraws) ok = CallDraw(*step) && ok;
            if (options.keepBandedPages) KeepBandedPage();
            EngSetLastError(0);
            if (!log.Bool("DrvNextBand", driver.nextBand(device.surface, &band))) return false;
        }
        if (options.sendPageAfterBanding) {
            EngSetLastError(0);
            ok = log.Bool("DrvSendPage", driver.sendPage(device.surface)) && ok;
        }
        return ok;
    }

    // The end of the page: DrvSendPage, or the bands of a banding surface.
    bool SendPage() {
        if (device.banding) return SendBands();
        if (options.keepBandedPages && device.surface->iType == STYPE_BITMAP) KeepBandedPage();
        EngSetLastError(0);
        return log.Bool("DrvSendPage", driver.sendPage(device.surface));
    }

    void StartPage() {
        if (inPage) {
            log.Refused("DrvStartPage", "a page is already started");
            return;
        }
        log.page = ++result.pages;
        inPage = true;
        pageDraws.clear();
        EngSetLastError(0);
        pageRefused = !log.Bool("DrvStartPage", driver.startPage(device.surface));
        pageFailed = pageFailed || pageRefused;
    }

    void EndPage() {
        if (!inPage) {
            log.Refused("DrvSendPage", "no page is started");
            return;
        }
        if (!pageRefused) pageFailed = !SendPage() || pageFailed;
        inPage = false;
        log.page = 0;
    }

    void PlayDraw(const JobStep& step) {
        if (inPage && pageRefused) return;
        if (inPage && device.banding) {
            pageDraws.push_back(&step);
            return;
        }
        const bool ok = CallDraw(step);
        if (inPage) pageFailed = pageFailed || !ok;
    }

    void Escape(const JobStep& step) {
        if (driver.escape == nullptr) {
            log.Refused("DrvEscape", "not in the driver's entry table", ERROR_CALL_NOT_IMPLEMENTED);
            return;
        }
        std::vector<BYTE> input = step.input;
        std::vector<BYTE> output(step.outputSize);
        EngSetLastError(0);
        const ULONG answer =
            driver.escape(device.surface, step.escape, static_cast<ULONG>(input.size()),
                          input.empty() ? nullptr : input.data(), step.outputSize,
                          output.empty() ? nullptr : output.data());
        // An escape's answer is the application's to judge; the record keeps it.
        CallRecord& record = log.Add("DrvEscape");
        record.result = answer;
        record.lastError = EngGetLastError();
        record.output = std::move(output);
    }

    // A device-mode change between pages: a new device record with its surface, then
    // DrvResetPDEV (old, new), then the old record goes; when the reset fails the new
    // record goes and the job stays on the old one.
    void Reset(const JobStep& step) {
        if (inPage) {
            log.Refused("DrvResetPDEV", "a device reset inside a page");
            return;
        }
        const std::string wrong = CheckDevmodeSize(step.devMode);
        if (!wrong.empty()) {
            log.Refused("DrvResetPDEV", wrong);
            return;
        }
        PlayedDevice fresh;
        fresh.index = devicesMade++;
        log.device = fresh.index;
        if (!EnableJobDevice(driver, printer, step.devMode, log, &fresh, nullptr)) {
            log.device = device.index;
            return;
        }
        bool reset = true;
        if (driver.resetPdev != nullptr) {
            EngSetLastError(0);
            reset = log.Bool("DrvResetPDEV", driver.resetPdev(device.dhpdev, fresh.dhpdev));
        }
        if (!reset) {
            DisableJobDevice(driver, log, &fresh);
            log.device = device.index;
            return;
        }
        DisableJobDevice(driver, log, &device);
        device = fresh;
        ++result.resets;
    }

    // DrvStartDoc, the steps, DrvEndDoc.
    void PlayDocument(const std::vector<JobStep>& steps) {
        std::u16string documentName = options.documentName;
        EngSetLastError(0);
        if (!log.Bool("DrvStartDoc", driver.startDoc(device.surface, documentName.data(), options.jobId))) return;
        result.documentStarted = true;
        for (const JobStep& step : steps) {
            switch (step.kind) {
                case StepKind::StartPage: StartPage(); break;
                case StepKind::Draw: PlayDraw(step); break;
                case StepKind::SendPage: EndPage(); break;
                case StepKind::Escape: Escape(step); break;
                case StepKind::ResetDevice: Reset(step); break;
            }
        }
        // The engine ends a page the application left open before it ends the document.
        if (inPage) EndPage();
        EngSetLastError(0);
        log.Bool("DrvEndDoc", driver.endDoc(device.surface, pageFailed ? kEndDocAbort : 0));
    }
};

// The entry points a job needs beyond the device's enable and disable, by name.
struct RequiredEntry {
    ULONG index;
    const char* name;
};
constexpr RequiredEntry kJobEntries[] = {
    {INDEX_DrvEnableSurface, "DrvEnableSurface"}, {INDEX_DrvDisableSurface, "DrvDisableSurface"},
    {INDEX_DrvStartDoc, "DrvStartDoc"},           {INDEX_DrvStartPage, "DrvStartPage"},
    {INDEX_DrvSendPage, "DrvSendPage"},           {INDEX_DrvEndDoc, "DrvEndDoc"},
};

// The job of a driver that DrvEnableDriver has enabled, then DrvDisableDriver.
void PlayEnabledJob(const std::string& driverFile, const std::u16string& printerName,
                    const std::vector<JobStep>& steps, const PlayerOptions& options, JobResult* result) {
    CallLog log(result);
    const DriverEntries driver = EntriesOf(result->enable.table);
    bool usable = result->enable.hasDeviceEntries;
    for (const RequiredEntry& entry : kJobEntries) {
        if (FindDriverFunction(result->enable.table, entry.index) != nullptr) continue;
        log.Refused(entry.name, "not in the driver's entry table", ERROR_CALL_NOT_IMPLEMENTED);
        usable = false;
    }
    result->enable.devModeError = CheckDevmodeSize(options.devMode);
    if (usable && result->enable.devModeError.empty()) {
        PrinterContext printer;
        printer.engine = options.engine;
        printer.name = printerName;
        result->enable.printerOpened = OpenPrinterW(printer.name.data(), &printer.printer, nullptr) != FALSE;
        if (result->enable.printerOpened) {
            printer.driverFile.assign(driverFile.begin(), driverFile.end());
            printer.dataFile = PrinterDataFile(printer.printer);
            const std::vector<BYTE> devMode =
                options.devMode.empty() ? PrinterDevMode(printer.printer) : options.devMode;
            Job job{driver, result->enable.table, options, printer, log, *result};
            if (EnableJobDevice(driver, printer, devMode, log, &job.device, &result->enable)) {
                job.PlayDocument(steps);
                DisableJobDevice(driver, log, &job.device);
            }
            ClosePrinter(printer.printer);
        }
    }
    DisableDriver(result->enable, &result->enable);
}

}  // namespace

ULONG DriverVersionOf(EngineGeneration engine) {
    return engine == EngineGeneration::Nt351 ? DDI_DRIVER_VERSION_NT351 : DDI_DRIVER_VERSION_NT4;
}

PFN FindDriverFunction(const std::vector<DRVFN>& table, ULONG index) {
    for (const DRVFN& entry : table) {
        if (entry.iFunc == index) return entry.pfn;
    }
    return nullptr;
}

std::string CheckDevmodeSize(const std::vector<BYTE>& devMode) {
    if (devMode.empty()) return {};
    if (devMode.size() < kDevmodeHeaderSize) {
        return "the device mode has " + std::to_string(devMode.size()) + " bytes, fewer than the " +
               std::to_string(kDevmodeHeaderSize) + " bytes of its header";
    }
    const size_t size = LoadWord(devMode, offsetof(DEVMODEW, dmSize));
    const size_t extra = LoadWord(devMode, offsetof(DEVMODEW, dmDriverExtra));
    if (devMode.size() < size + extra) {
        return "the device mode has " + std::to_string(devMode.size()) + " bytes, fewer than its dmSize " +
               std::to_string(size) + " + dmDriverExtra " + std::to_string(extra) + " = " +
               std::to_string(size + extra);
    }
    return {};
}

PlayerResult EnableAndDisable(const std::string& libraryPath, const std::u16string& printerName,
                              const PlayerOptions& options) {
    PlayerResult result;
    if (!LoadAndEnableDriver(libraryPath, options, &result)) return result;
    const DriverEntries driver = EntriesOf(result.table);
    result.devModeError = CheckDevmodeSize(options.devMode);
    if (result.hasDeviceEntries && !options.driverOnly && result.devModeError.empty()) {
        PrinterContext printer;
        printer.engine = options.engine;
        printer.name = printerName;
        result.printerOpened = OpenPrinterW(printer.name.data(), &printer.printer, nullptr) != FALSE;
        if (result.printerOpened) {
            printer.driverFile.assign(libraryPath.begin(), libraryPath.end());
            printer.dataFile = PrinterDataFile(printer.printer);
            const std::vector<BYTE> devMode = options.devMode.empty() ? PrinterDevMode(printer.printer) : options.devMode;
            PlayedDevice device;
            if (EnablePdev(driver, printer, devMode, &device, &result)) DisablePdev(driver, &device);
            ClosePrinter(printer.printer);
        }
    }
    DisableDriver(result, &result);
    return result;
}

BOOL PlayPlgBlt(const DrawContext& context, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, POINTFIX* points,
               RECTL* sourceRect, ULONG mode) {
    using PlgBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                              POINTFIX*, RECTL*, POINTL*, ULONG);
    POINTL brushOrigin{0, 0};
    const bool handed = (context.hooks & HOOK_PLGBLT) != 0 ||
                        (context.engine == EngineGeneration::Nt351 && context.surface != nullptr &&
                         context.surface->iType == STYPE_DEVICE);
    const auto driver = reinterpret_cast<PlgBltFn>(FindDriverFunction(context.table, INDEX_DrvPlgBlt));
    if (handed && driver != nullptr) {
        return driver(context.surface, source, nullptr, clip, xlate, nullptr, &brushOrigin, points, sourceRect, nullptr,
                      mode);
    }
    return EngPlgBlt(context.surface, source, nullptr, clip, xlate, nullptr, &brushOrigin, points, sourceRect, nullptr,
                     mode);
}

JobStep StartPageStep() { return JobStep{StepKind::StartPage}; }

JobStep SendPageStep() { return JobStep{StepKind::SendPage}; }

JobStep DrawStep(const std::string& name, DrawCall call) {
    JobStep step{StepKind::Draw, name};
    step.draw = std::move(call);
    return step;
}

JobStep EscapeStep(ULONG escape, const std::vector<BYTE>& input, ULONG outputSize) {
    JobStep step{StepKind::Escape};
    step.escape = escape;
    step.input = input;
    step.outputSize = outputSize;
    return step;
}

JobStep ResetStep(const std::vector<BYTE>& devMode) {
    JobStep step{StepKind::ResetDevice};
    step.devMode = devMode;
    return step;
}

bool JobResult::ok() const {
    if (!documentStarted) return false;
    return firstFailure() == nullptr;
}

const CallRecord* JobResult::firstFailure() const {
    for (const CallRecord& record : calls) {
        if (!record.ok) return &record;
    }
    return nullptr;
}

JobResult PlayJobOf(DriverEnableFunction enableDriver, const std::string& driverFile,
                    const std::u16string& printerName, const std::vector<JobStep>& steps,
                    const PlayerOptions& options) {
    JobResult result;
    result.enable.loaded = true;
    if (EnableDriver(enableDriver, options, &result.enable)) PlayEnabledJob(driverFile, printerName, steps, options, &result);
    return result;
}

JobResult PlayJob(const std::string& libraryPath, const std::u16string& printerName,
                  const std::vector<JobStep>& steps, const PlayerOptions& options) {
    JobResult result;
    if (LoadAndEnableDriver(libraryPath, options, &result.enable)) {
        PlayEnabledJob(libraryPath, printerName, steps, options, &result);
    }
    return result;
}

}  // namespace standin::engine
