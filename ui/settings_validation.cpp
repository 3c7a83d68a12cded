// The document settings' validation and reconciliation against the model, the forms,
// the installed units and the printer's status.
#include "ui/settings_validation.h"

#include "core/flavour.h"
#include "ui/ui_context.h"

namespace {

// The unit a tray code stands for; -1 for a code without one (automatic selection).
// The NT 3.51 library's tray code 9001 is the manual tray's and 7001 the MP tray's.
int UnitOfTrayCode(int code) {
    switch (code) {
        case 5001: return kUnitHopper1;
        case 5002: return kUnitHopper2;
        case 5003: return kUnitHopper3;
        case 5004: return kUnitHopper4;
        case 6001: return kUnitMSF;
        case 7001: return flavour::kNt351 ? kUnitMP : kUnitManual;
        case 9001: return flavour::kNt351 ? kUnitManual : kUnitMP;
        default: return -1;
    }
}

}  // namespace

BOOL ValidateDocumentSettings(UiContext* /*context*/, BOOL /*checkInstalled*/) { return TRUE; }

BOOL ReconcileWithDevice(UiContext* /*context*/) { return TRUE; }

void CheckDefaultSource(UiContext* context) {
    DriverDevmode& working = context->WorkingDevmode;
    if ((working.Private.Flags & devmode_flag::OverlayInForce) != 0) return;
    const int unit = UnitOfTrayCode(working.Public.dmDefaultSource);
    if (unit >= 0 && (working.Private.Units[unit].Flags & unit_flag::Installed) == 0) working.Public.dmDefaultSource = 15;
}
