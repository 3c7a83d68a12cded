// The device-capability queries and the device-mode conversion entry point.
#include "ui/capabilities.h"

#include <algorithm>
#include <cstring>

#include "core/devmode_merge.h"
#include "core/model_access.h"
#include "core/model_cache.h"
#include "core/printer_data.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "ui/settings_validation.h"
#include "ui/status_manager.h"
#include "ui/ui_context.h"

namespace {

// Runs the settings through the evaluation a sheet would make, without a sheet: the
// device values, the status manager's configuration, the validation and the installed
// units. The evaluated record replaces `effective`, and the device values and the
// configuration are written back. FALSE when a step fails.
BOOL EvaluateSettings(HANDLE hPrinter, ModelData* model, DriverDevmode* effective) {
    // The level 2 record supplies the printer name for the context. Nothing else is held yet, so
    // this early return has nothing to release.
    auto* printer = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(hPrinter, 2));
    if (printer == nullptr) return FALSE;
    UiSession session;
    // This session is built by hand on the stack. It borrows the printer handle and the model,
    // which stay the caller's to release, and works on a copy of the caller's record, so a failed
    // step leaves `effective` as it was.
    std::memset(&session, 0, sizeof(session));
    session.Self = &session;
    session.Self2 = &session;
    session.hPrinter = hPrinter;
    session.ModelData = model;
    session.Devmode = *effective;

    UiContext* context = nullptr;
    // Each step runs only if the one before succeeded. If an early step fails, `context` stays
    // null, and the clean-up below relies on that.
    BOOL ok = InitDeviceSettingsDefaults(hPrinter, model) && ReadDeviceSettings(hPrinter, &session.Devmode, model) &&
              CreateUiContext(&session, printer->pPrinterName, kDocumentSheet, &context);
    if (ok) {
        QueryPrinterInfo(&context->Status, hPrinter, nullptr);
        ApplyPrinterConfig(context);
        ok = ValidateDocumentSettings(context, FALSE);
    }
    if (ok) {
        // The copies come after the reconciling, so changes it makes to the working record reach
        // the committed record, the session and finally the caller.
        ReconcileWithDevice(context);
        context->CommittedDevmode = context->WorkingDevmode;
        session.Devmode = context->CommittedDevmode;
        *effective = session.Devmode;
        // A query that comes through here also writes to the printer. The results of both writes
        // are ignored, so a failed write does not change the answer.
        WriteDeviceSettings(hPrinter, &session.Devmode);
        SendPrinterConfig(context);
    }
    // The test is on the pointer and not on `ok`, because a context can exist although validation
    // failed. The status manager is reached through the context and must be closed first.
    if (context != nullptr) {
        CloseStatusManager(context);
        FreeUiContext(context);
    }
    // The printer name passed to CreateUiContext lies inside this block, so the block outlives the
    // context.
    FreeCoreBlock(printer);
    return ok;
}

bool IsFormQuery(WORD index) {
    return index == DC_PAPERS || index == DC_PAPERSIZE || index == DC_MINEXTENT || index == DC_MAXEXTENT ||
           index == DC_PAPERNAMES;
}

// An empty or missing form list answers kCapabilityFailed, not a count of 0.
DWORD AnswerFormQuery(HANDLE hPrinter, const ModelData* model, WORD index, void* output) {
    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(hPrinter, &count);
    DWORD result = kCapabilityFailed;
    if (forms != nullptr && count != 0) {
        // EnumFormPapers takes separate outputs for names, ids and sizes. Each case passes the
        // caller's buffer in one position and null in the others.
        switch (index) {
            case DC_PAPERS:
                result = EnumFormPapers(forms, count, nullptr, static_cast<uint16_t*>(output), nullptr);
                break;
            case DC_PAPERSIZE:
                result = EnumFormPapers(forms, count, nullptr, nullptr, static_cast<POINT*>(output));
                break;
            case DC_PAPERNAMES:
                result = EnumFormPapers(forms, count, static_cast<WCHAR(*)[64]>(output), nullptr, nullptr);
                break;
            default:
                // After the IsFormQuery test in Answer, only DC_MINEXTENT and DC_MAXEXTENT arrive
                // here.
                result = GetFormSizeLimit(static_cast<POINT*>(output), model, forms, count, index);
                break;
        }
    }
    FreeSpoolerForms(forms);
    return result;
}

DWORD Answer(HANDLE hPrinter, const ModelData* model, const DriverDevmode& dm, WORD index, void* output) {
    if (IsFormQuery(index)) return AnswerFormQuery(hPrinter, model, index, output);
    const PublicDevmode& pub = dm.Public;
    switch (index) {
        case DC_FIELDS: return pub.dmFields;
        case DC_BINS: return EnumBinIds(static_cast<uint16_t*>(output), model);
        // The Installed flag is current only because DrvDeviceCapabilities runs EvaluateSettings
        // first for this index, as it does for DC_FIELDS.
        case DC_DUPLEX: return (dm.Private.Units[kUnitDuplex].Flags & unit_flag::Installed) != 0 ? 1 : 0;
        case DC_SIZE: return pub.dmSize;
        case DC_EXTRA: return pub.dmDriverExtra;
        case DC_VERSION: return pub.dmSpecVersion;
        case DC_DRIVER: return pub.dmDriverVersion;
        case DC_BINNAMES: return EnumBinNames(static_cast<WCHAR(*)[24]>(output), model);
        case DC_ENUMRESOLUTIONS: return EnumResolutions(static_cast<LONG*>(output), model);
        case DC_FILEDEPENDENCIES:
            // The list of dependent files is empty: an empty string is stored and the count is 0.
            if (output != nullptr) static_cast<WCHAR*>(output)[0] = 0;
            return 0;
        case DC_TRUETYPE: return (pub.dmFields & DM_TTOPTION) != 0 ? DCTT_BITMAP | DCTT_SUBDEV : 0;
        case DC_ORIENTATION: return 90;
        case DC_COPIES: return 99;
        default: return kCapabilityFailed;
    }
}

}  // namespace

// Width and height are limited separately, so the result need not be an existing form: 2100 x 2970
// and 2159 x 2794 give a minimum of 2100 x 2794.
DWORD GetFormSizeLimit(POINT* out, const ModelData* /*model*/, const SpoolerFormList* forms, DWORD count,
                       WORD index) {
    // The extra element keeps the request above zero bytes when `count` is 0.
    auto* sizes = static_cast<POINT*>(AllocCoreBlock(size_t{count} * sizeof(POINT) + sizeof(POINT)));
    if (sizes == nullptr) return kCapabilityFailed;
    const uint32_t listed = EnumFormPapers(forms, count, nullptr, nullptr, sizes);
    // The NT 3.51 flavour lists only the forms it can print; the others count them all.
    const uint32_t taken = std::min<uint32_t>(listed, count);
    // Without any listed form `out` is left unwritten, so a caller must look at the returned count
    // first.
    if (out != nullptr && taken != 0) {
        POINT limit = sizes[0];
        for (uint32_t i = 1; i < taken; ++i) {
            if (index == DC_MINEXTENT) {
                limit.x = std::min(limit.x, sizes[i].x);
                limit.y = std::min(limit.y, sizes[i].y);
            } else {
                limit.x = std::max(limit.x, sizes[i].x);
                limit.y = std::max(limit.y, sizes[i].y);
            }
        }
        *out = limit;
    }
    FreeCoreBlock(sizes);
    return listed;
}

QEL_UI_EXPORT DWORD DrvDeviceCapabilities(HANDLE hPrinter, WCHAR* deviceName, WORD index, void* output,
                                          DEVMODEW* devmode) {
    ModelData* model = GetModelData(hPrinter);
    if (model == nullptr) return kCapabilityFailed;
    auto* effective = static_cast<DriverDevmode*>(AllocCoreBlock(sizeof(DriverDevmode)));
    if (effective == nullptr) {
        ReleaseModelData(model);
        return kCapabilityFailed;
    }
    std::memset(effective, 0, sizeof(DriverDevmode));
    DWORD result = kCapabilityFailed;
    // Only DC_FIELDS and DC_DUPLEX depend on the evaluated settings. The other indexes skip the
    // evaluation, and with it the status manager and the writes to the printer.
    if (BuildEffectiveDevmode(effective, devmode, hPrinter, deviceName, model) &&
        ((index != DC_FIELDS && index != DC_DUPLEX) || EvaluateSettings(hPrinter, model, effective)))
        result = Answer(hPrinter, model, *effective, index, output);
    ReleaseModelData(model);
    FreeCoreBlock(effective);
    return result;
}

QEL_UI_EXPORT BOOL DrvConvertDevMode(WCHAR* printerName, DEVMODEW* input, DEVMODEW* output, DWORD* size,
                                     DWORD mode) {
    LONG result = CommonConvertDevmode(printerName, input, output, size, mode, &kDriverVersionInfo);
    // Only a request for the driver default that the common code hands back goes on. Every other
    // outcome is final here.
    if (result != kCallerBuildsDefault || mode != kConvertDriverDefault) return result == kConverted ? TRUE : FALSE;

    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(printerName, &hPrinter, nullptr)) return FALSE;
    // Failure is assumed until SetDefaultDevmode succeeds, so a missing driver record, data file
    // or model falls through to the shared clean-up and returns FALSE.
    result = kConvertFailed;
    auto* driver = static_cast<DRIVER_INFO_2W*>(GetPrinterDriverInfo(hPrinter, 2));
    if (driver != nullptr && driver->pDataFile != nullptr) {
        ModelData* model = CompileModelDescription(driver->pDataFile);
        if (model != nullptr) {
            if (SetDefaultDevmode(reinterpret_cast<DriverDevmode*>(output), driver->pName, model,
                                  DefaultPaperIsA4()))
                result = kConverted;
            ReleaseModelData(model);
        }
    }
    // pDataFile and pName point into this block, so it is freed only after the model is compiled
    // and the defaults are built.
    FreeCoreBlock(driver);
    ClosePrinter(hPrinter);
    return result == kConverted ? TRUE : FALSE;
}
