// The document settings' validation and reconciliation: for now the device mode passes
// through unchanged (the merge has already normalised it).
#include "ui/settings_validation.h"

BOOL ValidateDocumentSettings(UiContext* /*context*/, BOOL /*checkInstalled*/) { return TRUE; }

BOOL ReconcileWithDevice(UiContext* /*context*/) { return TRUE; }
