// The twelve settings pages in the order a sheet shows them, and the rules that choose
// them for a sheet.
#pragma once

#include <cstdint>

#include "ui/ui_context.h"

struct PageTableEntry {
    int TemplateId;
    DLGPROC PageProc;  // null for a page that is not built yet: chosen, then left out
};

inline constexpr int kPageCount = 12;
extern const PageTableEntry PageTable[kPageCount];

// The template of entry `index` for this sheet, or 0 when a rule leaves the page out.
int SelectPageTemplate(const UiContext* context, int index);
