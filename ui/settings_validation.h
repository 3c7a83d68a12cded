// Holding the document settings against the model, the forms and the installed units.
// Until the validation is built, both operations leave the device mode as it is.
#pragma once

#include "platform/base/wintypes.h"

struct UiContext;

BOOL ValidateDocumentSettings(UiContext* context, BOOL checkInstalled);
BOOL ReconcileWithDevice(UiContext* context);
// Falls back to automatic tray selection when the chosen tray is not installed.
void CheckDefaultSource(UiContext* context);
