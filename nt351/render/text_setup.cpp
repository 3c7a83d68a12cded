// The record's substitution lists and kanji code set.
#include "nt351/render/text_setup.h"

#include "nt351/render/kanji_code_set.h"
#include "nt351/render/subst_lists.h"
#include "render/pdev.h"

namespace {

// Ties a printer record to its text settings: SetUpTextSettings loads two substitution lists and
// the kanji code set, and FreeTextSettings gives the lists back. Both take the heap from the
// record through this helper, so the record's pool must stay the same between the two calls.
HANDLE RecordHeap(const PrinterPdev* pdev) { return pdev->pPool != nullptr ? pdev->pPool->hHeap : nullptr; }

SubstList ListOf(WCHAR* data, uint32_t size) { return SubstList{reinterpret_cast<BYTE*>(data), size}; }

}  // namespace

BOOL SetUpTextSettings(PrinterPdev* pdev) {
    HANDLE heap = RecordHeap(pdev);
    SubstList trueType{};
    SubstList brand{};
    if (!LoadSubstList(heap, pdev->hPrinter, kTrueTypeSubstSource, &trueType)) return FALSE;
    if (!LoadSubstList(heap, pdev->hPrinter, kBrandSubstSource, &brand)) {
        // The record does not hold the first list yet, so its block would be lost without this.
        FreeSubstList(heap, &trueType);
        return FALSE;
    }
    // The lists' bytes are handed out as text; their walks read them as bytes.
    pdev->pTTSubst = reinterpret_cast<WCHAR*>(trueType.Data);
    pdev->cbTTSubst = trueType.Size;
    pdev->pTHSubst = reinterpret_cast<WCHAR*>(brand.Data);
    pdev->cbTHSubst = brand.Size;
    pdev->fJis78 = ReadKanjiCodeSet();
    return TRUE;
}

void FreeTextSettings(PrinterPdev* pdev) {
    HANDLE heap = RecordHeap(pdev);
    SubstList trueType = ListOf(pdev->pTTSubst, pdev->cbTTSubst);
    SubstList brand = ListOf(pdev->pTHSubst, pdev->cbTHSubst);
    FreeSubstList(heap, &trueType);
    FreeSubstList(heap, &brand);
    // FreeSubstList emptied local copies, so the record's own fields are cleared too and a second
    // call frees nothing.
    pdev->pTTSubst = nullptr;
    pdev->cbTTSubst = 0;
    pdev->pTHSubst = nullptr;
    pdev->cbTHSubst = 0;
}
