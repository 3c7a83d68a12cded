// The printer status manager as the settings library uses it: the status block of a
// sheet, the query of the printer's status and configuration, carrying the reported
// configuration into the device-mode copies, pushing the driver's own configuration
// when the printer does not report it, and the retrieval dialog that waits for a
// refresh the manager answers later.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "ui/ui_platform.h"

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
static_assert(sizeof(StatusManagerKeys) == 852);

// The entry points, in the order of StatusManagerBlock::Entry.
enum StatusManagerEntry : uint32_t {
    kEntryOpenManagerEx = 0,
    kEntryGetPrinterStatus,
    kEntrySetReqPrinterStatusMsg,
    kEntrySetPrinterStatusDirect,
    kEntryResSetPrinterStatus,
    kEntryCloseManager,
    kStatusEntryCount
};

struct StatusManagerBlock {
    HMODULE hModule;
    uint32_t hManager;
    StatusManagerKeys Keys;
    uint32_t RequestId;
    void* Entry[kStatusEntryCount];
    // The last query could not read the keys (no library, no connection, a refresh that
    // did not complete): the keys hold an older read, or the zeroes of a new block.
    BOOL QueryFailed;
};

// The manager's entry points (every one returns 0 for success).
using OpenManagerExWProc = uint32_t (*)(const WCHAR* printer, const WCHAR* reserved, uint32_t mode, uint32_t* handle);
using GetPrinterStatusWProc = uint32_t (*)(uint32_t handle, const WCHAR* key, void* buffer, uint32_t size,
                                           uint32_t* needed);
using SetReqPrinterStatusMsgWProc = uint32_t (*)(uint32_t handle, const WCHAR* command, const WCHAR* keys,
                                                 uint32_t keysSize, HWND window, uint32_t message, uint32_t* requestId);
using SetPrinterStatusDirectWProc = uint32_t (*)(uint32_t handle, const WCHAR* command, const WCHAR* keys,
                                                 uint32_t keysSize);
using ResSetPrinterStatusProc = uint32_t (*)(uint32_t handle, uint32_t requestId, uint32_t* result);
using UpdatePrinterStatusWProc = uint32_t (*)(uint32_t handle, const WCHAR* key, const void* record, uint32_t size);
using CloseManagerProc = uint32_t (*)(uint32_t handle);

// The library's name and the open mode of a short exchange.
inline constexpr WCHAR kStatusManagerLibrary[] = u"ORVKVB.DLL";
inline constexpr uint32_t kStatusOpenShort = 10;
inline constexpr uint32_t kStatusOpenWatch = 8;

// Messages to the retrieval dialog: the manager answered the refresh; the refresh was
// refused; the library is missing or the connection was refused.
inline constexpr UINT kStatusReplyMessage = 1242;
inline constexpr UINT kStatusRefusedMessage = 1243;
inline constexpr UINT kStatusFailedMessage = 1244;

// The retrieval dialog's template, its one text, its wait and the texts of its messages.
inline constexpr int kInfoRetrievalTemplate = 9005;
inline constexpr int kInfoRetrievalText = 9006;
inline constexpr UINT_PTR kInfoRetrievalTimer = 1;
inline constexpr UINT kInfoRetrievalTimeoutMs = 60000;
inline constexpr UINT kStatusNotConnectedText = 9051;
inline constexpr UINT kStatusUnsupportedText = 9052;
inline constexpr UINT kStatusFailedText = 9053;

// PrinterStatus's second word.
inline constexpr uint32_t kStatusNotConnected = 0x100;
inline constexpr uint32_t kStatusUnsupported = 0x200;
inline constexpr uint32_t kStatusRetrievalFailed = 0x1000;
// PrinterExtStatus bit 3: the printer is a group printer.
inline constexpr uint32_t kExtStatusGroupPrinter = 1u << 3;
// SpoolerStatus bit 3: the configuration comes from the printer.
inline constexpr uint32_t kSpoolerStatusFromPrinter = 1u << 3;
// CompulsivePolling bit 0: the values are current.
inline constexpr uint32_t kPollingCurrent = 1u << 0;
// Port's first byte, bit 3: the port reports back.
inline constexpr uint8_t kPortReportsBack = 1u << 3;
// Buffer size of the key "Port", which is read alone.
inline constexpr uint32_t kPortKeySize = 516;

// Record limits of the configuration keys.
inline constexpr int kMaxTrayRecords = 7;
inline constexpr int kMaxOptionRecords = 3;
inline constexpr int kMaxFontIds = 2;

struct UiContext;

// Words of the block's keys.
uint32_t PrinterExtStatus(const StatusManagerBlock* block);
uint32_t PrinterStatusWord(const StatusManagerBlock* block);  // PrinterStatus's second word
uint32_t SpoolerStatusWord(const StatusManagerBlock* block);
uint32_t CompulsivePollingWord(const StatusManagerBlock* block);
uint32_t RunningPSSWord(const StatusManagerBlock* block);

// The index of the last PrinterBinConfig record of a tray id, within the records the
// buffer holds; -1 when the printer does not report the tray.
int ReportedTrayIndex(const StatusManagerBlock* block, uint16_t id);
// The record's bytes (12) of a reported tray index.
uint8_t* TrayRecord(StatusManagerBlock* block, int index);

// TRUE when both handles of the block are set.
BOOL IsStatusManagerOpen(const UiContext* context);
// SpoolerStatus bit 3 of the last read.
BOOL IsConfigFromPrinter(const UiContext* context);
// A connection for a short exchange (mode 10), only for a model with a print agent.
// FALSE with both handles clear when it cannot be had.
BOOL OpenStatusManager(UiContext* context, uint32_t mode);
// Closes the connection and releases the library; TRUE when a connection was closed.
BOOL CloseStatusManager(UiContext* context);
// Reads one key fresh through the open connection (GetPrinterStatusW looked up by
// name); FALSE, with the buffer zeroed, when it cannot be read.
BOOL ReadStatusKey(UiContext* context, const WCHAR* key, void* buffer, uint32_t size);

// The status query: reads the keys into the block, or asks for a refresh and leaves the
// connection open until its reply (with a window). The result of a completed refresh,
// else 0; QueryFailed tells whether the keys were read.
uint32_t QueryPrinterInfo(StatusManagerBlock* block, HANDLE hPrinter, HWND window);
// Carries the reported trays, options, font card and memory into the device-mode
// copies and the group bit into "GroupPrinter"; FALSE when the configuration does not
// come from the printer.
BOOL ApplyPrinterConfig(UiContext* context);
// Sends the working copy's configuration to a manager whose printer does not report
// its own; TRUE when the records were sent.
BOOL SendPrinterConfig(UiContext* context);
// Fills tray record `index` of a PrinterBinConfig buffer (u32 count first). TRUE.
BOOL SetConfigRecord(uint8_t* record, int index, uint16_t id, uint16_t value);

// The retrieval dialog (template 9005), opened modally with the context as parameter.
INT_PTR InfoRetrievalDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Opens it over `owner`; its result (1 when the configuration was applied, else 0).
INT_PTR RunInfoRetrievalDialog(UiContext* context, HWND owner);
