// The job player: drives a graphics library the way the engine does, for a printer of
// the spooler stand-in. This first piece enables and disables the driver and one
// device; later pieces play whole jobs.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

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
struct PlayerOptions {
    ULONG engineVersion = DDI_DRIVER_VERSION_NT4;
    ULONG enableDataSize = sizeof(DRVENABLEDATA);
    // The device mode handed to DrvEnablePDEV; empty means the printer's default.
    std::vector<BYTE> devMode;
    // Stop after DrvEnableDriver (a library whose device side is not there yet).
    bool driverOnly = false;
};

struct PlayerResult {
    bool loaded = false;          // dlopen and dlsym of DrvEnableDriver worked
    std::string loadError;        // why not
    BOOL enableDriver = FALSE;    // DrvEnableDriver's result
    DWORD enableDriverError = 0;  // last error after a failed DrvEnableDriver
    ULONG driverVersion = 0;
    std::vector<DRVFN> table;     // the entry table as returned
    bool hasDeviceEntries = false;  // DrvEnablePDEV, DrvCompletePDEV, DrvDisablePDEV found
    bool printerOpened = false;
    DHPDEV dhpdev = nullptr;      // DrvEnablePDEV's result (already disabled)
    DWORD enablePdevError = 0;    // last error after a failed DrvEnablePDEV
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
    std::vector<HSURF> patterns;  // what DrvEnablePDEV left in the pattern handles
    bool disabledDriver = false;  // DrvDisableDriver was there and was called
    // DEVINFO's default palette as it was while the device was enabled (the driver
    // deletes it with the device).
    bool paletteDescribed = false;
    ULONG paletteMode = 0;
    std::vector<ULONG> paletteColors;
};

// The entry point of a table with the given index; null when absent.
QEL_ENG_TESTING_API PFN FindDriverFunction(const std::vector<DRVFN>& table, ULONG index);

// Loads the library (kept loaded, as the engine keeps a driver in use), enables the
// driver, then enables, completes and disables one device for the printer, and
// disables the driver when it has DrvDisableDriver.
QEL_ENG_TESTING_API PlayerResult EnableAndDisable(const std::string& libraryPath,
                                                 const std::u16string& printerName,
                                                 const PlayerOptions& options = {});

}  // namespace standin::engine
