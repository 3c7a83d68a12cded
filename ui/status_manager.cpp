// The status exchange while no status manager is bound: the block keeps the zeroes it
// was made with, so the printer reports nothing and is never a group printer.
#include "ui/status_manager.h"

#include <cstring>

#include "ui/ui_context.h"

namespace {
uint32_t LoadWord(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}
}  // namespace

uint32_t PrinterExtStatus(const StatusManagerBlock* block) { return LoadWord(block->Keys.PrinterExtStatus); }

BOOL IsStatusManagerOpen(const UiContext* context) {
    return context->Status.hModule != nullptr && context->Status.hManager != 0 ? TRUE : FALSE;
}

BOOL IsConfigFromPrinter(const UiContext* context) {
    return (LoadWord(context->Status.Keys.SpoolerStatus) & kSpoolerStatusFromPrinter) != 0 ? TRUE : FALSE;
}

BOOL CloseStatusManager(UiContext* context) {
    const BOOL wasOpen = IsStatusManagerOpen(context);
    context->Status.hModule = nullptr;
    context->Status.hManager = 0;
    return wasOpen;
}

// No manager answers: nothing is read and no request is pending.
uint32_t QueryPrinterInfo(StatusManagerBlock* block, HANDLE /*hPrinter*/, HWND /*window*/) {
    block->RequestId = 0;
    return 0;
}

// Without a configuration from the printer only the group bit is cleared.
BOOL ApplyPrinterConfig(UiContext* context) {
    context->CommittedDevmode.Private.Flags2 &= ~devmode_flag2::GroupPrinter;
    context->WorkingDevmode.Private.Flags2 &= ~devmode_flag2::GroupPrinter;
    return FALSE;
}

// No connection can be opened, so nothing is sent.
BOOL SendPrinterConfig(UiContext* context) {
    CloseStatusManager(context);
    return FALSE;
}
