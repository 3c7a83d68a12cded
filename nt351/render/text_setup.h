// The text settings a record of the user-mode library takes from its printer and its
// system when it is set up: the TrueType and font-brand substitution lists, from printer
// data or their built-in pairs, and the system's kanji code set.
#pragma once

#include "platform/base/wintypes.h"

struct PrinterPdev;

// Loads both lists into PrinterPdev.pTTSubst / pTHSubst (with their sizes) from the
// record's heap (local memory for a record without one, as the record's allocator does,
// so FreeRecordMem gives them back) and reads PrinterPdev.fJis78 from the registry.
// FALSE only when memory fails; then neither list is left.
BOOL SetUpTextSettings(PrinterPdev* pdev);
// Gives both lists back and empties them.
void FreeTextSettings(PrinterPdev* pdev);
