// The halftone adjustments through htui.
#include "ui/halftone.h"

#include <cstring>
#include <initializer_list>

#include "core/model_access.h"
#include "core/printer_data.h"
#include "core/spooler_calls.h"
#include "platform/base/exceptions.h"

// Edits two kinds of halftone settings through the htui dialogs: a description kept per printer in
// the printer data, and a colour adjustment kept per document in the device mode. The printer side
// runs as load, dialog, save and free, all sharing context->HalftoneAdj; the dialog changes the
// description in memory and only the save stores it. The document side needs no load and copies
// its result straight into both device modes. Both dialogs load htui for a single call and make
// that call behind the exception guard.
const DEVHTINFO kDefaultDevHtInfo = {
    2,
    7,
    0,
    {
        {6700, 3300, 0},
        {2100, 7100, 0},
        {1400, 800, 0},
        {1750, 3950, 65535},
        {4050, 2050, 0},
        {4400, 5200, 0},
        {3127, 3290, 10000},
        11000,
        11000,
        11000,
        1648,
        267,
        103,
        154,
        86,
        129,
    },
};

namespace {

constexpr char kHtuiModule[] = "htui";

// CallGuarded hands over one untyped pointer and takes a plain function, so a lambda passed to it
// can capture nothing; the arguments travel in this record instead.
struct DeviceCall {
    HTUI_DeviceColorAdjustmentWProc entry;
    WCHAR* name;
    DEVHTADJDATA* data;
};

struct DocumentCall {
    HTUI_ColorAdjustmentWProc entry;
    WCHAR* title;
    COLORADJUSTMENT* adjustment;
    BOOL permission;
};

// htui and one of its entries; null (the library freed) when either is missing.
void* LoadHtuiEntry(const char* name, HMODULE* module) {
    *module = LoadLibraryA(kHtuiModule);
    if (*module == nullptr) return nullptr;
    void* entry = GetProcAddress(*module, name);
    if (entry == nullptr) {
        FreeLibrary(*module);
        *module = nullptr;
    }
    // With an entry returned, the caller holds the module and must free it after the last call
    // through the entry.
    return entry;
}

}  // namespace

// The result says only whether the call came back, not what the dialog answered. Exceptions of
// other types pass through.
BOOL CallGuarded(void (*call)(void* data), void* data) {
    try {
        call(data);
        return TRUE;
    } catch (const StructuredException&) {
        return FALSE;
    }
}

// HalftoneAdj is set last, so a failed allocation leaves it as it was. An earlier record is not
// freed here; FreeDeviceHalftone has to run before a second load.
BOOL LoadDeviceHalftone(UiContext* context) {
    auto* current = static_cast<DEVHTINFO*>(HeapAlloc(context->hHeap, HEAP_ZERO_MEMORY, sizeof(DEVHTINFO)));
    auto* defaults = static_cast<DEVHTINFO*>(HeapAlloc(context->hHeap, HEAP_ZERO_MEMORY, sizeof(DEVHTINFO)));
    auto* adj = static_cast<DEVHTADJDATA*>(HeapAlloc(context->hHeap, HEAP_ZERO_MEMORY, sizeof(DEVHTADJDATA)));
    if (current == nullptr || defaults == nullptr || adj == nullptr) {
        for (void* block : {static_cast<void*>(current), static_cast<void*>(defaults), static_cast<void*>(adj)})
            if (block != nullptr) HeapFree(context->hHeap, 0, block);
        return FALSE;
    }
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD read = CoreGetPrinterData(context->hPrinter, printer_data::kCurDevHTInfo, &type,
                                          reinterpret_cast<BYTE*>(current), sizeof(DEVHTINFO), &needed);
    // A shorter stored value would fill only the front of the record and leave zeros behind it, so
    // anything but a full record is replaced as a whole.
    if (read != ERROR_SUCCESS || needed != sizeof(DEVHTINFO)) *current = kDefaultDevHtInfo;
    // htui gets a copy of its own, so nothing it does can reach the driver's table.
    *defaults = kDefaultDevHtInfo;
    // One resolution serves for both the horizontal and the vertical figure.
    const DWORD dpi = GetDefaultResolution(context->ModelData);
    *adj = DEVHTADJDATA{0, dpi, dpi, defaults, current};
    context->HalftoneAdj = adj;
    return TRUE;
}

BOOL SaveDeviceHalftone(UiContext* context) {
    const DEVHTADJDATA* adj = context->HalftoneAdj;
    if (adj == nullptr || adj->pAdjHTInfo == nullptr) return FALSE;
    return CoreSetPrinterData(context->hPrinter, printer_data::kCurDevHTInfo, REG_BINARY,
                              reinterpret_cast<const BYTE*>(adj->pAdjHTInfo), sizeof(DEVHTINFO)) == ERROR_SUCCESS
               ? TRUE
               : FALSE;
}

void FreeDeviceHalftone(UiContext* context) {
    DEVHTADJDATA* adj = context->HalftoneAdj;
    if (adj == nullptr) return;
    // The two descriptions are reachable only through the outer record, so they go first. The null
    // stored at the end makes a second call do nothing.
    if (adj->pAdjHTInfo != nullptr) HeapFree(context->hHeap, 0, adj->pAdjHTInfo);
    if (adj->pDefHTInfo != nullptr) HeapFree(context->hHeap, 0, adj->pDefHTInfo);
    HeapFree(context->hHeap, 0, adj);
    context->HalftoneAdj = nullptr;
}

BOOL RunDeviceHalftoneUi(UiContext* context) {
    DEVHTADJDATA* adj = context->HalftoneAdj;
    if (adj == nullptr) return FALSE;
    auto* copy = static_cast<DEVHTADJDATA*>(HeapAlloc(context->hHeap, 0, sizeof(DEVHTADJDATA)));
    if (copy == nullptr) return FALSE;
    *copy = *adj;
    HMODULE module = nullptr;
    auto* entry = reinterpret_cast<HTUI_DeviceColorAdjustmentWProc>(LoadHtuiEntry("HTUI_DeviceColorAdjustmentW", &module));
    if (entry == nullptr) {
        HeapFree(context->hHeap, 0, copy);
        return FALSE;
    }
    // What the dialog may have half changed before it faulted is put back.
    const DEVHTINFO before = *adj->pAdjHTInfo;
    DeviceCall call{entry, context->PrinterName, copy};
    const BOOL returned = CallGuarded([](void* data) {
        auto* c = static_cast<DeviceCall*>(data);
        c->entry(c->name, c->data);
    }, &call);
    if (!returned) *adj->pAdjHTInfo = before;
    // The entry lies inside the module, so the library may go only once the guarded call is over.
    FreeLibrary(module);
    HeapFree(context->hHeap, 0, copy);
    return returned;
}

BOOL RunDocumentHalftoneUi(UiContext* context) {
    HMODULE module = nullptr;
    auto* entry = reinterpret_cast<HTUI_ColorAdjustmentWProc>(LoadHtuiEntry("HTUI_ColorAdjustmentW", &module));
    if (entry == nullptr) return FALSE;
    // The dialog works on a local copy, so after an exception both device modes are untouched and
    // nothing has to be put back.
    COLORADJUSTMENT edited = context->WorkingDevmode.Private.ColorAdjust;
    const BOOL permission = IsUiSessionValid(context->Session) && context->Session->Permission != 0 ? TRUE : FALSE;
    DocumentCall call{entry, context->PrinterName, &edited, permission};
    const BOOL returned = CallGuarded([](void* data) {
        auto* c = static_cast<DocumentCall*>(data);
        c->entry(c->title, nullptr, nullptr, c->adjustment, TRUE, c->permission);
    }, &call);
    FreeLibrary(module);
    if (!returned) return FALSE;
    // Writing both keeps them equal in this field, so a return to the committed copy does not undo
    // the dialog.
    context->WorkingDevmode.Private.ColorAdjust = edited;
    context->CommittedDevmode.Private.ColorAdjust = edited;
    return TRUE;
}
