// The job player, first piece: loads a graphics library and drives it through the
// engine's enable and disable sequence for a printer of the spooler stand-in.
#include "platform/engine/player.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/winbase.h"

namespace standin::engine {

namespace {

using EnableDriverFn = BOOL (*)(ULONG, ULONG, DRVENABLEDATA*);
using EnablePdevFn = DHPDEV (*)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV,
                                LPWSTR, HANDLE);
using CompletePdevFn = void (*)(DHPDEV, HDEV);
using DisablePdevFn = void (*)(DHPDEV);
using DisableDriverFn = void (*)();

// The engine hands a printer driver this many standard-pattern slots.
constexpr ULONG kPatternSlots = 6;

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
    if (bytes < info.data() || bytes + total > info.data() + info.size()) return {};
    return std::vector<BYTE>(bytes, bytes + total);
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

}  // namespace

PFN FindDriverFunction(const std::vector<DRVFN>& table, ULONG index) {
    for (const DRVFN& entry : table) {
        if (entry.iFunc == index) return entry.pfn;
    }
    return nullptr;
}

PlayerResult EnableAndDisable(const std::string& libraryPath, const std::u16string& printerName,
                              const PlayerOptions& options) {
    PlayerResult result;
    void* library = LoadLibraryOnce(libraryPath, &result.loadError);
    if (library == nullptr) return result;
    auto enableDriver = reinterpret_cast<EnableDriverFn>(dlsym(library, "DrvEnableDriver"));
    if (enableDriver == nullptr) {
        result.loadError = "no DrvEnableDriver";
        return result;
    }
    result.loaded = true;

    // The engine's record is at least as large as the size it announces.
    std::vector<BYTE> enableData(std::max<size_t>(options.enableDataSize, sizeof(DRVENABLEDATA)));
    auto* ded = reinterpret_cast<DRVENABLEDATA*>(enableData.data());
    EngSetLastError(0);
    result.enableDriver = enableDriver(options.engineVersion, options.enableDataSize, ded);
    if (!result.enableDriver) {
        result.enableDriverError = EngGetLastError();
        return result;
    }
    result.driverVersion = ded->iDriverVersion;
    if (ded->pdrvfn != nullptr) result.table.assign(ded->pdrvfn, ded->pdrvfn + ded->c);

    auto enablePdev = reinterpret_cast<EnablePdevFn>(FindDriverFunction(result.table, INDEX_DrvEnablePDEV));
    auto completePdev = reinterpret_cast<CompletePdevFn>(FindDriverFunction(result.table, INDEX_DrvCompletePDEV));
    auto disablePdev = reinterpret_cast<DisablePdevFn>(FindDriverFunction(result.table, INDEX_DrvDisablePDEV));
    auto disableDriver = reinterpret_cast<DisableDriverFn>(FindDriverFunction(result.table, INDEX_DrvDisableDriver));
    result.hasDeviceEntries = enablePdev != nullptr && completePdev != nullptr && disablePdev != nullptr;

    if (result.hasDeviceEntries && !options.driverOnly) {
        HANDLE printer = nullptr;
        std::u16string name = printerName;
        result.printerOpened = OpenPrinterW(name.data(), &printer, nullptr) != FALSE;
        if (result.printerOpened) {
            std::vector<BYTE> devMode = options.devMode.empty() ? PrinterDevMode(printer) : options.devMode;
            const std::u16string driverFile(libraryPath.begin(), libraryPath.end());
            HDEV hdev = CreateDevice(printer, driverFile, PrinterDataFile(printer));
            result.patterns.assign(kPatternSlots, reinterpret_cast<HSURF>(~uintptr_t{0}));
            EngSetLastError(0);
            if (hdev != nullptr) {
                result.dhpdev = enablePdev(devMode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devMode.data()),
                                           nullptr, kPatternSlots, result.patterns.data(), sizeof(GDIINFO),
                                           reinterpret_cast<ULONG*>(&result.gdiInfo), sizeof(DEVINFO),
                                           &result.devInfo, hdev, name.data(), printer);
            }
            if (result.dhpdev == nullptr) {
                result.enablePdevError = EngGetLastError();
            } else {
                completePdev(result.dhpdev, hdev);
                result.paletteDescribed = DescribePalette(result.devInfo.hpalDefault, &result.paletteMode,
                                                          &result.paletteColors);
                disablePdev(result.dhpdev);
            }
            DeleteDevice(hdev);
            ClosePrinter(printer);
        }
    }
    if (disableDriver != nullptr) {
        disableDriver();
        result.disabledDriver = true;
    }
    return result;
}

}  // namespace standin::engine
