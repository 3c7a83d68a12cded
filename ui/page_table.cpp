// The page table and the choice of the pages for a sheet.
#include "ui/page_table.h"

#include "core/model_access.h"
#include "ui/panel_page.h"
#include "ui/paper_page.h"
#include "ui/printer_pages.h"
#include "ui/status_manager.h"

// Holds the pages in sheet order and decides which template, if any, an entry contributes to a
// given sheet. SelectPageTemplate tests the printer status, the sheet mode and the model's flags
// in turn, and the first rule that leaves the page out returns 0. The rules address pages by
// position, so reordering the table means changing their index numbers as well.
const PageTableEntry PageTable[kPageCount] = {
    {kPrinterSettingsTemplate, PrinterSettingsPageProc},
    {kPrinterConfigTemplate, PrinterConfigPageProc},
    {kPaperPageTemplate, PaperPageProc},  // 7002 without the paper-handling options
    {7005, nullptr},  // output control
    {7004, nullptr},  // layout
    {7006, nullptr},  // graphics
    {7007, nullptr},  // fonts
    {7008, nullptr},  // quality
    {7009, nullptr},  // sorter
    {7010, nullptr},  // form overlay
    {kPanelPageTemplate, PanelDisplayPageProc},
    {7012, nullptr},  // printer status
};

namespace {

constexpr int kPaperPageIndex = 2;
constexpr uint32_t kPaperHandlingFlags =
    model_flag::PLSort | model_flag::PaperQuality | model_flag::Collate | model_flag::RePrint;

bool ModeLeavesOut(uint8_t mode, int index) {
    // The printer sheet keeps entries 0 and 1, the document sheet 2 to 11 and the advanced
    // document sheet 3 to 11; an unknown mode keeps none.
    switch (mode) {
        case kPrinterSheet: return index >= 2;
        case kDocumentSheet: return index <= 1;
        case kAdvancedDocumentSheet: return index <= 2;
        default: return true;
    }
}

}  // namespace

int SelectPageTemplate(const UiContext* context, int index) {
    const uint32_t modelFlags = ReadModelHeader(context->ModelData).Flags;
    if ((PrinterExtStatus(&context->Status) & kExtStatusGroupPrinter) != 0 && (index == 1 || index == 11)) return 0;
    if (ModeLeavesOut(context->Mode, index)) return 0;
    if (index == 4 && !HasDuplexDevice(context->ModelData)) return 0;
    if (index == 8 && (modelFlags & model_flag::SorterDevice) == 0) return 0;
    if (index == 9 && (modelFlags & model_flag::FormOverlay) == 0) return 0;
    // One of the flags is enough for the full paper page; with none of them the plain template
    // takes its place.
    if (index == kPaperPageIndex && (modelFlags & kPaperHandlingFlags) == 0) return kPaperPagePlainTemplate;
    return PageTable[index].TemplateId;
}
