// The printer's halftone description and a document's colour adjustment, edited with
// the platform's halftone dialogs (htui, loaded for each use).
#pragma once

#include "platform/htui/htui.h"
#include "ui/ui_context.h"

// The default description of this printer (the graphics library carries the same).
extern const DEVHTINFO kDefaultDevHtInfo;

// Builds UiContext.HalftoneAdj in the sheet's heap from "CurDevHTInfo", or from the
// defaults when the value is absent or not exactly one record long.
BOOL LoadDeviceHalftone(UiContext* context);
// Writes the current description as "CurDevHTInfo"; FALSE without one or on a failed write.
BOOL SaveDeviceHalftone(UiContext* context);
// Frees what LoadDeviceHalftone made.
void FreeDeviceHalftone(UiContext* context);
// The device dialog on the current description. TRUE when the dialog ran and returned;
// FALSE when htui or its entry is missing, memory cannot be had, or htui raised an
// exception (the description is then as it was before the call).
BOOL RunDeviceHalftoneUi(UiContext* context);
// The colour-adjustment dialog on the working copy's adjustment, read-only without the
// session's permission; the result goes into the working and the committed copies.
// FALSE as for the device dialog.
BOOL RunDocumentHalftoneUi(UiContext* context);

// Runs call(data) and catches a structured exception raised inside it: FALSE then.
BOOL CallGuarded(void (*call)(void* data), void* data);
