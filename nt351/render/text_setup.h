// The text settings a record of the user-mode library takes from its printer and its
// system when it is set up: the TrueType and font-brand substitution lists, from printer
// data or their built-in pairs, in the record's heap, and the system's kanji code set.
#pragma once

#include "platform/base/wintypes.h"

struct PrinterPdev;

// Loads both lists into PrinterPdev.pTTSubst / pTHSubst (with their sizes) from `heap`
// and reads PrinterPdev.fJis78 from the registry. FALSE only when the heap fails; then
// neither list is left.
BOOL SetUpTextSettings(PrinterPdev* pdev, HANDLE heap);
// Gives both lists back to the heap and empties them.
void FreeTextSettings(PrinterPdev* pdev, HANDLE heap);
