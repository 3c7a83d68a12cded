// Feeds arbitrary status-manager replies to the settings library: the key buffers of a
// sheet's status block, and the same bytes as the simulated printer's answers to the
// fresh reads of the reconciliation. Applying the reported configuration and
// reconciling must never crash or read outside a buffer, and the working copy must
// still pass the settings normalisation.
//
// Input: the 852 bytes of the 19 key buffers in order (missing bytes are zeros), then a
// byte whose bits choose the Port key's first byte and the sheet mode.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/ui_fixture.h"
#include "core/devmode.h"
#include "core/devmode_merge.h"
#include "core/services.h"
#include "platform/base/paths.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "platform/statusmgr/testing.h"
#include "ui/entry.h"
#include "ui/settings_validation.h"
#include "ui/status_manager.h"
#include "ui/ui_context.h"
#include "ui/ui_session.h"

namespace {

using ui_fuzz::Require;

constexpr const char16_t* kPrinter = u"Fuzz Printer";

// The simulated printer reports the input's key bytes, each key cut to its buffer.
void DescribePrinter(const StatusManagerKeys& keys, uint8_t port) {
    standin::statusmgr::SimulatedPrinter printer;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&keys);
    size_t at = 0;
    for (const std::string& key : standin::statusmgr::StatusKeys()) {
        const uint32_t size = standin::statusmgr::KeySize(key);
        printer.keys[key].assign(bytes + at, bytes + at + size);
        at += size;
    }
    printer.keys["Port"] = {port, 0, 0, 0};
    standin::statusmgr::UsePrinter(kPrinter, printer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ui_fuzz::AddSamplePrinter(kPrinter, "qel_fuzz_ui_status.DAT");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StatusManagerKeys keys;
    std::memset(&keys, 0, sizeof keys);
    std::memcpy(&keys, data, std::min(size, sizeof keys));
    const uint8_t control = size > sizeof keys ? data[sizeof keys] : 0;
    standin::statusmgr::ResetStatusManager();
    DescribePrinter(keys, static_cast<uint8_t>(control & 0x0F));

    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &defaults)) return 0;
    UiSession* session = CreateUiSession(printer, nullptr);
    UiContext* context = nullptr;
    const uint8_t mode = (control & 0x10) != 0 ? kAdvancedDocumentSheet : kDocumentSheet;
    if (session != nullptr && ReadSessionDeviceSettings(session) &&
        CreateUiContext(session, kPrinter, mode, &context)) {
        std::memcpy(&context->Status.Keys, &keys, sizeof keys);
        ApplyPrinterConfig(context);
        Require(ValidateDocumentSettings(context, FALSE));
        Require(ReconcileWithDevice(context));
        Require(IsDriverPrivateNormal(&context->WorkingDevmode.Private));
        Require(standin::statusmgr::OpenConnections() == 0);
        FreeUiContext(context);
    }
    if (session != nullptr) EndUiSession(session);
    ClosePrinter(printer);
    return 0;
}
