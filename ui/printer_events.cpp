// The printer upgrade and the printer events.
#include "ui/printer_events.h"

#include <cstring>

#include "core/devmode.h"
#include "core/model_access.h"
#include "core/model_cache.h"
#include "core/printer_data.h"
#include "ui/model_forms.h"
#include "ui/settings_validation.h"
#include "ui/status_manager.h"
#include "ui/ui_context.h"

namespace {

using RevertToPrinterSelfProc = HANDLE (*)();
using ImpersonatePrinterClientProc = BOOL (*)(HANDLE);

constexpr int kModelNameChars = 32;

// Rebuilds the device configuration of an open printer from its stored settings and the
// printer's status, and stores it again.
void RebuildConfiguration(HANDLE printer, WCHAR* printerName) {
    ModelData* model = GetModelData(printer);
    // Nothing has been acquired yet, so this is the one exit that skips the cleanup at the end.
    if (model == nullptr) return;
    UiSession session;
    // Has to come before the fields are set, since it clears the whole record.
    std::memset(&session, 0, sizeof(session));
    // Both fields hold the address of this local, so the session must not be copied or outlive the
    // function.
    session.Self = &session;
    session.Self2 = &session;
    session.hPrinter = printer;
    session.ModelData = model;
    WCHAR modelName[kModelNameChars] = {};
    CopyModelNickName(model, modelName, kModelNameChars);
    UiContext* context = nullptr;
    // The steps build on each other: defaults first, then the stored settings are read into the
    // same record, then the context is created from the session. The first failure skips the rest
    // and writes no rebuilt configuration.
    if (SetDefaultDevmode(&session.Devmode, modelName, model, DefaultPaperIsA4()) &&
        InitDeviceSettingsDefaults(printer, model) && ReadDeviceSettings(printer, &session.Devmode, model) &&
        CreateUiContext(&session, printerName, kDocumentSheet, &context)) {
        QueryPrinterInfo(&context->Status, printer, nullptr);
        ApplyPrinterConfig(context);
        // Settings that fail validation are not stored or sent.
        if (ValidateDocumentSettings(context, FALSE)) {
            ReconcileWithDevice(context);
            // The reconciled working copy goes to the committed copy, then to the session, and
            // from there to the printer's stored settings, so all of them agree.
            context->CommittedDevmode = context->WorkingDevmode;
            session.Devmode = context->CommittedDevmode;
            WriteDeviceSettings(printer, &session.Devmode);
            SendPrinterConfig(context);
        }
    }
    // Reached on failure too, when context may still be null.
    FreeUiContext(context);
    ReleaseModelData(model);
}

}  // namespace

QEL_UI_EXPORT BOOL DrvUpgradePrinter(DWORD level, BYTE* info) {
    const auto* upgrade = reinterpret_cast<const DRIVER_UPGRADE_INFO_1W*>(info);
    if (level != 1 || upgrade == nullptr || upgrade->pPrinterName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // Any failure to open is reported to the caller as an invalid parameter.
    if (!OpenPrinterW(upgrade->pPrinterName, &printer, &defaults)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The lock spans fetching, using and releasing the model data, and is left before the printer
    // is closed.
    EnterModelDataLock();
    // A printer without model data gets no form upgrade, yet the call still succeeds.
    if (ModelData* model = GetModelData(printer)) {
        UpgradeModelForms(printer, model);
        ReleaseModelData(model);
    }
    LeaveModelDataLock();
    ClosePrinter(printer);
    return TRUE;
}

QEL_UI_EXPORT BOOL DrvPrinterEvent(WCHAR* printerName, int event, DWORD /*flags*/, LPARAM /*lParam*/) {
    // Other events need no work and are reported as handled.
    if (event != PRINTER_EVENT_INITIALIZE && event != PRINTER_EVENT_CACHE_REFRESH) return TRUE;
    HMODULE spoolss = nullptr;
    ImpersonatePrinterClientProc impersonate = nullptr;
    HANDLE token = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    PRINTER_DEFAULTSW* openWith = &defaults;
    if (event == PRINTER_EVENT_CACHE_REFRESH) {
        spoolss = LoadLibraryW(u"spoolss.dll");
        if (spoolss == nullptr) return FALSE;
        auto revert = reinterpret_cast<RevertToPrinterSelfProc>(GetProcAddress(spoolss, "RevertToPrinterSelf"));
        impersonate = reinterpret_cast<ImpersonatePrinterClientProc>(GetProcAddress(spoolss, "ImpersonatePrinterClient"));
        // Both functions must be found before the identity is changed, otherwise there would be no
        // way back to the client's.
        if (revert == nullptr || impersonate == nullptr) {
            FreeLibrary(spoolss);
            return FALSE;
        }
        token = revert();
        // After the revert the printer is opened with default access; the initialize event asks
        // for full access instead.
        openWith = nullptr;
    }
    HANDLE printer = nullptr;
    // A null name or a failed open skips the rebuild but does not change the result, and the
    // cleanup below still runs.
    if (printerName != nullptr && OpenPrinterW(printerName, &printer, openWith)) {
        RebuildConfiguration(printer, printerName);
        ClosePrinter(printer);
    }
    // The client's context comes back on every path that left it.
    if (spoolss != nullptr) {
        // Must come before FreeLibrary, because the function pointer leads into that library.
        if (token != nullptr) impersonate(token);
        FreeLibrary(spoolss);
    }
    return TRUE;
}
