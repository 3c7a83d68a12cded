// Colour translations: trivial ones and tables from source indexes to destination
// colours, with the palettes behind them. The table is a block of exactly cEntries
// colours, so that a driver reading past it shows under the address sanitizer.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "platform/engine/objects_internal.h"

namespace {

using standin::engine::TranslationSpec;

// Callers see only pub, whose pulXlate points into table, so both must live equally long. The
// palettes are kept outside pub and are read through XLATEOBJ_cGetPalette.
struct TranslationObject {
    XLATEOBJ pub{};
    std::unique_ptr<ULONG[]> table;
    std::vector<ULONG> sourcePalette;
    std::vector<ULONG> destPalette;
    bool brushOwned = false;  // freed with its brush only
};

// Owns every translation, a brush's own included, keyed by the address of its pub. Guarded by
// ObjectLock.
std::unordered_map<const XLATEOBJ*, std::unique_ptr<TranslationObject>> gTranslations;

// The translation behind a pointer; caller holds the lock.
TranslationObject* FindTranslationLocked(const XLATEOBJ* pxlo) {
    if (pxlo == nullptr) return nullptr;
    auto it = gTranslations.find(pxlo);
    return it == gTranslations.end() ? nullptr : it->second.get();
}

}  // namespace

namespace standin::engine::objects {

// Registers a translation of the desc's fields.
XLATEOBJ* NewTranslationLocked(const TranslationSpec& desc, bool brushOwned) {
    // The caller holds ObjectLock. If either nothrow allocation fails the result is null, the
    // unique_ptr frees what was built, and nothing has been registered.
    auto translation = std::unique_ptr<TranslationObject>(new (std::nothrow) TranslationObject);
    if (translation == nullptr) return nullptr;
    if (!desc.table.empty()) {
        translation->table.reset(new (std::nothrow) ULONG[desc.table.size()]);
        if (translation->table == nullptr) return nullptr;
        std::copy(desc.table.begin(), desc.table.end(), translation->table.get());
    }
    translation->sourcePalette = desc.sourcePalette;
    translation->destPalette = desc.destPalette;
    translation->brushOwned = brushOwned;
    XLATEOBJ& pub = translation->pub;
    pub.iUniq = NextUniq();
    pub.flXlate = desc.flXlate;
    pub.iSrcType = desc.iSrcType;
    pub.iDstType = desc.iDstType;
    // cEntries follows the table whatever flXlate says. A desc with XO_TABLE and no colours gets
    // zero entries and a null pulXlate, and XLATEOBJ_iXlate then refuses every index.
    pub.cEntries = static_cast<ULONG>(desc.table.size());
    pub.pulXlate = translation->table.get();
    XLATEOBJ* key = &translation->pub;
    gTranslations.emplace(key, std::move(translation));
    return key;
}

// Does not look at brushOwned, so it can also free a brush's translation; DeleteTranslation makes
// that check before calling here. The caller holds ObjectLock.
void DeleteTranslationLocked(XLATEOBJ* pxlo) { gTranslations.erase(pxlo); }

long LiveTranslationsLocked() { return static_cast<long>(gTranslations.size()); }

}  // namespace standin::engine::objects

// ---- the services -------------------------------------------------------------------------------

// The destination index of a source index.
QEL_ENG_API ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
    std::lock_guard<std::mutex> lock(standin::engine::objects::ObjectLock());
    const TranslationObject* translation = FindTranslationLocked(pxlo);
    if (translation == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0xFFFFFFFF;
    }
    // Without XO_TABLE the index passes through unchanged, even if a table was supplied.
    if ((translation->pub.flXlate & XO_TABLE) == 0) return iColor;
    // With the table {5, 9}, index 1 gives 9, while index 2 sets the last error and gives
    // 0xFFFFFFFF. A table may hold that value too, so the return value alone does not prove
    // failure.
    if (iColor >= translation->pub.cEntries) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0xFFFFFFFF;
    }
    return translation->table[iColor];
}

// Copies colours of the source or destination palette.
QEL_ENG_API ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal) {
    std::lock_guard<std::mutex> lock(standin::engine::objects::ObjectLock());
    const TranslationObject* translation = FindTranslationLocked(pxlo);
    if (translation == nullptr || (iPal != XO_SRCPALETTE && iPal != XO_DESTPALETTE)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::vector<ULONG>& palette = iPal == XO_SRCPALETTE ? translation->sourcePalette : translation->destPalette;
    // A null buffer asks for the palette's size, and cPal is then ignored.
    if (pPal == nullptr) return static_cast<ULONG>(palette.size());
    // Copies no more than both sides hold: with 2 colours and cPal 16 it writes 2 and returns 2,
    // leaving the rest of the buffer as it was.
    const size_t count = std::min<size_t>(cPal, palette.size());
    std::copy(palette.begin(), palette.begin() + static_cast<long>(count), pPal);
    return static_cast<ULONG>(count);
}

// ---- the builders ---------------------------------------------------------------------------------

namespace standin::engine {

XLATEOBJ* MakeTranslation(const TranslationSpec& desc) {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    return objects::NewTranslationLocked(desc, false);
}

// The default spec has XO_TRIVIAL and no colours, so each index translates to itself.
XLATEOBJ* MakeTrivialTranslation() { return MakeTranslation(TranslationSpec{}); }

XLATEOBJ* MakeTableTranslation(const std::vector<ULONG>& table) {
    TranslationSpec desc;
    desc.flXlate = XO_TABLE;
    desc.iSrcType = PAL_INDEXED;
    desc.iDstType = PAL_RGB;
    desc.table = table;
    // The source palette holds the same colours as the table, so XO_SRCPALETTE returns what the
    // indexes translate to. The destination palette stays empty and reports 0 colours.
    desc.sourcePalette = table;
    return MakeTranslation(desc);
}

void DeleteTranslation(XLATEOBJ* pxlo) {
    std::lock_guard<std::mutex> lock(objects::ObjectLock());
    // Lookup and erase share one lock, so the entry cannot vanish between them. Null and unknown
    // pointers are ignored, and a brush's translation is left for its brush to free.
    const TranslationObject* translation = FindTranslationLocked(pxlo);
    if (translation != nullptr && !translation->brushOwned) objects::DeleteTranslationLocked(pxlo);
}

}  // namespace standin::engine
