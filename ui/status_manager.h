// The printer status manager as the settings library uses it: the status block of a
// sheet and the exchange of the printer's status and configuration. Until the library
// binds the manager, every exchange behaves as when no status manager is installed:
// nothing is read, the configuration never comes from the printer, nothing is sent.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct StatusManagerKeys {
    uint8_t PrinterStatus[12];
    uint8_t PrinterExtStatus[4];
    uint8_t PrinterBinConfig[88];
    uint8_t PrinterOptConfig[28];
    uint8_t PrinterFontInfo[12];
    uint8_t PrinterMemory[4];
    uint8_t MSW10[20];
    uint8_t UserAuthority[4];
    uint8_t OppIntray[4];
    uint8_t OppIntrayFixed[4];
    uint8_t OppPaperType[4];
    uint8_t PrinterManufacturer[64];
    uint8_t PrinterModel[64];
    uint8_t RunningPSS[4];
    uint8_t RunningPSW[4];
    uint8_t RPPath[520];
    uint8_t InstalledModule[4];
    uint8_t SpoolerStatus[4];
    uint8_t CompulsivePolling[4];
};

struct StatusManagerBlock {
    HMODULE hModule;
    uint32_t hManager;
    StatusManagerKeys Keys;
    uint32_t RequestId;
    void* Entry[6];
};

// PrinterExtStatus bit 3: the printer is a group printer.
inline constexpr uint32_t kExtStatusGroupPrinter = 1u << 3;
// SpoolerStatus bit 3: the configuration comes from the printer.
inline constexpr uint32_t kSpoolerStatusFromPrinter = 1u << 3;

struct UiContext;

uint32_t PrinterExtStatus(const StatusManagerBlock* block);
BOOL IsStatusManagerOpen(const UiContext* context);
BOOL IsConfigFromPrinter(const UiContext* context);
BOOL CloseStatusManager(UiContext* context);
uint32_t QueryPrinterInfo(StatusManagerBlock* block, HANDLE hPrinter, HWND window);
BOOL ApplyPrinterConfig(UiContext* context);
BOOL SendPrinterConfig(UiContext* context);
