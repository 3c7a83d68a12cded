// Loading ModelData: the cache file beside the model description, the compile from the
// text, the check every cache file must pass before it is used, and the process-wide
// slot of the user-interface flavours. The kernel-mode flavour reads the cache through
// the engine only: it never compares file times, never writes the cache and keeps no
// slot; the file services that differ come from core/services.h.
#include "core/model_cache.h"

#include <cstring>

#include "core/font_tables.h"
#include "core/model_access.h"
#include "core/model_reader.h"
#include "core/services.h"
#include "core/spooler_calls.h"

namespace {

constexpr uint32_t kHeaderSize = flavour::kModelHeaderSize;
// The cache check accepts only the language level the driver was written for.
constexpr uint32_t kCacheLanguageLevel = 2;
// Longest paper, slot and default name the reader stores (127 characters and the NUL),
// and likewise the nick name in UTF-16 code units.
constexpr uint32_t kMaxNameBytes = 128;
constexpr uint32_t kMaxNickNameChars = 128;
// The most records of each section the reader keeps.
constexpr uint32_t kMaxResolutions = 16, kMaxPapers = 32, kMaxSlots = 16, kMaxFonts = 128, kMaxFontCache = 16,
                   kMaxGrayPatterns = 128;
constexpr WCHAR kCacheExtension[] = u"VBP";
constexpr WCHAR kTempSuffix[] = u".tmp";

// Set between InitModelDataSlot and FreeModelDataSlot; never in the kernel-mode flavour.
bool g_slotReady = false;
ModelDataSlot g_slot{};

// A little-endian u32 of the block at any alignment.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Characters before the NUL, at most `limit`.
size_t WideLength(const WCHAR* s, size_t limit) {
    size_t n = 0;
    while (n < limit && s[n] != 0) ++n;
    return n;
}

// Exact comparison, bounded to MAX_PATH characters.
bool WideEqual(const WCHAR* a, const WCHAR* b) {
    for (size_t i = 0; i < MAX_PATH; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return false;
}

// A-Z and a-z compare alike; nothing else is folded.
WCHAR FoldAscii(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c; }

// The file system compares names without case, so the cache path is compared that way
// with the model description before anything is written to it.
bool WideEqualIgnoringAsciiCase(const WCHAR* a, const WCHAR* b) {
    for (size_t i = 0; i < MAX_PATH; ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
        if (a[i] == 0) return true;
    }
    return false;
}

// One section of the block: where it starts, how many records and their limits.
struct SectionCheck {
    uint32_t offset;
    uint32_t count;
    uint32_t maximum;
    uint32_t recordSize;
};

// The count within its maximum and every record inside the block (an empty section only
// needs its offset not past the end; the slot table's is 0 then).
bool SectionInside(const SectionCheck& s, uint32_t size) {
    if (s.count > s.maximum) return false;
    if (s.count == 0) return s.offset <= size;
    const uint64_t end = static_cast<uint64_t>(s.offset) + static_cast<uint64_t>(s.count) * s.recordSize;
    return s.offset >= kHeaderSize && end <= size;
}

// An ANSI name at `offset`: after the header, NUL-terminated within the block and
// within the longest name the reader stores.
bool NameInside(const uint8_t* b, uint32_t size, uint32_t offset) {
    if (offset < kHeaderSize || offset >= size) return false;
    const uint32_t limit = (size - offset < kMaxNameBytes) ? size - offset : kMaxNameBytes;
    return std::memchr(b + offset, 0, limit) != nullptr;
}

// The UTF-16 nick name right after the header, terminated within the block.
bool NickNameInside(const uint8_t* b, uint32_t size, uint32_t offset) {
    if (offset != kHeaderSize) return false;
    for (uint32_t i = 0; i < kMaxNickNameChars; ++i) {
        const uint64_t at = static_cast<uint64_t>(offset) + 2u * i;
        if (at + 2 > size) return false;
        if (b[at] == 0 && b[at + 1] == 0) return true;
    }
    return false;
}

// Names of the records of an entry table whose first u32 is a name offset.
bool EntryNamesInside(const uint8_t* b, uint32_t size, const SectionCheck& s) {
    for (uint32_t i = 0; i < s.count; ++i) {
        if (!NameInside(b, size, LoadU32(b + s.offset + i * s.recordSize))) return false;
    }
    return true;
}

// The sections that hold records lie one after another in the order the packer lays
// them, so a count that runs one table into the next is seen; resolutions end before
// the default paper name that follows them.
bool SectionsInOrder(const SectionCheck* sections, size_t count, uint32_t defaultPaperOffset) {
    uint64_t end = kHeaderSize;
    for (size_t i = 0; i < count; ++i) {
        const SectionCheck& s = sections[i];
        if (s.count == 0) continue;
        if (s.offset < end) return false;
        end = static_cast<uint64_t>(s.offset) + static_cast<uint64_t>(s.count) * s.recordSize;
        if (i == 0 && end > defaultPaperOffset) return false;
    }
    return true;
}

// Every font code names a resident face (so its metrics resource exists), and the
// default font is none or one of them.
bool FontCodesKnown(const uint8_t* b, const SectionCheck& fonts, uint16_t defaultFont) {
    for (uint32_t i = 0; i < fonts.count; ++i) {
        if (FontNameOfCode(b[fonts.offset + i]) == nullptr) return false;
    }
    return defaultFont == 0 || FontNameOfCode(defaultFont) != nullptr;
}

// A checked copy of the cache file at cachePath, or null.
ModelData* CopyCheckedCache(const WCHAR* cachePath) {
    void* view = nullptr;
    const void* data = nullptr;
    DWORD size = 0;
    if (!MapFileReadOnly(cachePath, &view, &data, &size)) return nullptr;
    void* copy = nullptr;
    if (size > kHeaderSize && size <= kMaxModelDataSize) {
        copy = AllocCoreBlock(size);
        if (copy != nullptr) std::memcpy(copy, data, size);
    }
    UnmapFileView(view);
    // The copy is what is checked, so a file changed after the check cannot matter.
    if (copy != nullptr && !CheckModelDataBlock(copy, size)) {
        FreeCoreBlock(copy);
        copy = nullptr;
    }
    return static_cast<ModelData*>(copy);
}

// The slot's side of GetModelData: share the held block or load and maybe keep a new one.
ModelData* TakeSlotModelData(const WCHAR* dataFile) {
    if (!g_slotReady) return LoadModelData(dataFile);
    EnterCoreLock();
    ModelData* result = nullptr;
    if (g_slot.Data != nullptr && WideEqual(g_slot.DataFile, dataFile) && g_slot.RefCount < 0xFFFF) {
        ++g_slot.RefCount;
        result = g_slot.Data;
    } else {
        result = LoadModelData(dataFile);
        // A path too long for the slot's field is handed out without being kept.
        const size_t length = WideLength(dataFile, MAX_PATH);
        if (result != nullptr && g_slot.RefCount == 0 && length < MAX_PATH) {
            FreeCoreBlock(g_slot.Data);
            g_slot.Data = result;
            g_slot.RefCount = 1;
            std::memcpy(g_slot.DataFile, dataFile, (length + 1) * sizeof(WCHAR));
        }
    }
    LeaveCoreLock();
    return result;
}

}  // namespace

// ---- the slot ----------------------------------------------------------------------

// Creates the lock and empties the slot (process attach); a second call changes nothing.
void InitModelDataSlot() {
    if (flavour::kKernelMode || g_slotReady) return;
    InitCoreLock();
    g_slot = ModelDataSlot{};
    g_slotReady = true;
}

// Frees the slot's block whatever its count and deletes the lock (process detach).
void FreeModelDataSlot() {
    if (!g_slotReady) return;
    EnterCoreLock();
    g_slot.RefCount = 0;
    FreeCoreBlock(g_slot.Data);
    g_slot.Data = nullptr;
    g_slot.DataFile[0] = 0;
    LeaveCoreLock();
    g_slotReady = false;
    DeleteCoreLock();
}

// Takes the slot's lock for a caller that must hold it across several calls.
void EnterModelDataLock() {
    if (g_slotReady) EnterCoreLock();
}

// Gives back the lock taken by EnterModelDataLock.
void LeaveModelDataLock() {
    if (g_slotReady) LeaveCoreLock();
}

// A copy of the slot's three fields as they are now.
ModelDataSlot ReadModelDataSlot() {
    ModelDataSlot copy{};
    if (!g_slotReady) return copy;
    EnterCoreLock();
    copy = g_slot;
    LeaveCoreLock();
    return copy;
}

// ---- the entry points of the loader ------------------------------------------------

// The model data of the printer's data file: shared through the slot where there is one.
ModelData* GetModelData(HANDLE hPrinter) {
    auto* info = static_cast<DRIVER_INFO_2W*>(GetPrinterDriverInfo(hPrinter, 2));
    if (info == nullptr) return nullptr;
    ModelData* result = nullptr;
    if (info->pDataFile != nullptr && info->pDataFile[0] != 0) result = TakeSlotModelData(info->pDataFile);
    FreeCoreBlock(info);
    return result;
}

// Gives a block back: the slot's block loses a holder (never below none), others are freed.
void ReleaseModelData(ModelData* model) {
    if (model == nullptr) return;
    if (g_slotReady) {
        EnterCoreLock();
        const bool inSlot = model == g_slot.Data;
        if (inSlot && g_slot.RefCount > 0) --g_slot.RefCount;
        LeaveCoreLock();
        if (inSlot) return;
    }
    FreeCoreBlock(model);
}

// The cache when it passes, else the text compiled (and cached where the flavour writes).
ModelData* LoadModelData(const WCHAR* dataFile) {
    if (dataFile == nullptr || dataFile[0] == 0) return nullptr;
    ModelData* model = ReadModelDataCache(dataFile);
    if (model != nullptr) return model;
    model = CompileModelDescription(dataFile);
    if (model == nullptr) return nullptr;
    WriteModelDataCache(dataFile, model);
    return model;
}

// A checked copy of the cache, provided it is not older than the text (Win32 flavours).
ModelData* ReadModelDataCache(const WCHAR* dataFile) {
    WCHAR cachePath[MAX_PATH];
    if (dataFile == nullptr || !MakeModelCachePath(cachePath, dataFile)) return nullptr;
    if constexpr (!flavour::kKernelMode) {
        if (!IsFileNotOlder(cachePath, dataFile)) return nullptr;
    }
    return CopyCheckedCache(cachePath);
}

// Builds the cache path; only the file name's own extension is replaced.
BOOL MakeModelCachePath(WCHAR* out, const WCHAR* dataFile) {
    if (out == nullptr) return FALSE;
    out[0] = 0;
    if (dataFile == nullptr || dataFile[0] == 0) return FALSE;
    size_t length = 0;
    size_t extension = 0;  // index after the file name's last '.', 0 for none
    for (; length < MAX_PATH && dataFile[length] != 0; ++length) {
        const WCHAR c = dataFile[length];
        if (c == u'\\' || c == u'/') extension = 0;
        else if (c == u'.') extension = length + 1;
    }
    if (length >= MAX_PATH) return FALSE;
    const size_t stem = extension != 0 ? extension : length;
    const size_t total = stem + (extension != 0 ? 0 : 1) + 3;
    if (total + 1 > MAX_PATH) return FALSE;
    std::memcpy(out, dataFile, stem * sizeof(WCHAR));
    size_t at = stem;
    if (extension == 0) out[at++] = u'.';
    std::memcpy(out + at, kCacheExtension, sizeof kCacheExtension);
    // A model description that is itself named .VBP would be overwritten by its cache.
    if (WideEqualIgnoringAsciiCase(out, dataFile)) {
        out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

// Writes the cache through a temporary file beside it, renamed over the old cache in one
// step, so a reader maps either the old file or the whole new one.
void WriteModelDataCache(const WCHAR* dataFile, const ModelData* model) {
    if (flavour::kKernelMode || dataFile == nullptr || model == nullptr) return;
    WCHAR cachePath[MAX_PATH];
    if (!MakeModelCachePath(cachePath, dataFile)) return;
    const size_t cacheLength = WideLength(cachePath, MAX_PATH);
    constexpr size_t suffixLength = sizeof kTempSuffix / sizeof(WCHAR) - 1;
    if (cacheLength + suffixLength + 1 > MAX_PATH) return;
    WCHAR tempPath[MAX_PATH];
    std::memcpy(tempPath, cachePath, cacheLength * sizeof(WCHAR));
    std::memcpy(tempPath + cacheLength, kTempSuffix, sizeof kTempSuffix);
    ReplaceFileWhole(cachePath, tempPath, model, LoadU32(reinterpret_cast<const uint8_t*>(model)));
}

// Maps the text, parses it into a scratch header and body, and packs them into a new block.
ModelData* CompileModelDescription(const WCHAR* dataFile) {
    if (dataFile == nullptr) return nullptr;
    auto* ctx = static_cast<ModelParseContext*>(AllocCoreBlock(sizeof(ModelParseContext)));
    if (ctx == nullptr) return nullptr;
    void* view = nullptr;
    const void* data = nullptr;
    DWORD size = 0;
    if (!MapFileReadOnly(dataFile, &view, &data, &size)) {
        FreeCoreBlock(ctx);
        return nullptr;
    }
    // The reader counts the input in a signed 32-bit field.
    if (size > 0x7FFFFFFFu) {
        UnmapFileView(view);
        FreeCoreBlock(ctx);
        return nullptr;
    }
    ctx->Next = static_cast<const char*>(data);
    ctx->hView = view;
    ctx->BytesLeft = static_cast<int32_t>(size);
    ctx->Refill = nullptr;

    auto* header = static_cast<ModelHeader*>(AllocCoreBlock(sizeof(ModelHeader)));
    auto* body = static_cast<ModelParseBody*>(AllocCoreBlock(sizeof(ModelParseBody)));
    ModelData* model = nullptr;
    if (header != nullptr && body != nullptr) {
        InitModelParse(header, body);
        ParseModelDescription(header, body, ctx);
    }
    UnmapFileView(view);
    if (header != nullptr && body != nullptr) {
        model = static_cast<ModelData*>(AllocCoreBlock(GetPackedModelSize(header, body)));
        if (model != nullptr) {
            std::memcpy(model, header, kHeaderSize);
            PackModelData(model, body);
        }
    }
    FreeCoreBlock(body);
    FreeCoreBlock(header);
    FreeCoreBlock(ctx);
    return model;
}

// ---- the check -----------------------------------------------------------------------

// Everything a reader of the block relies on, checked before a cache file is trusted.
BOOL CheckModelDataBlock(const void* bytes, uint32_t size) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (b == nullptr || size <= kHeaderSize || size > kMaxModelDataSize) return FALSE;
    ModelHeader h{};
    std::memcpy(&h, b, kHeaderSize);
    if (h.Size != size || h.Version != kModelVersion || h.LanguageLevel != kCacheLanguageLevel) return FALSE;

    const SectionCheck resolutions{h.ResolutionOffset, h.ResolutionCount, kMaxResolutions, sizeof(uint16_t)};
    const SectionCheck pages{h.PageSizeOffset, h.PageSizeCount, kMaxPapers, sizeof(ModelPageEntry)};
    const SectionCheck slots{h.InputSlotOffset, h.InputSlotCount, kMaxSlots, sizeof(ModelSlotEntry)};
    const SectionCheck fonts{h.FontOffset, h.FontCount, kMaxFonts, sizeof(uint8_t)};
    const SectionCheck fontCache{h.FontCacheOffset, h.FontCacheCount, kMaxFontCache, sizeof(FontCacheMemRecord)};
    const SectionCheck grayPatterns{h.GrayPatternOffset, h.GrayPatternCount, kMaxGrayPatterns, sizeof(GrayPatternRecord)};
    const SectionCheck sections[] = {resolutions, pages, slots, fonts, fontCache, grayPatterns};
    // The NT 3.51 header ends before the gray-pattern fields, which stay zero here.
    constexpr size_t sectionCount = flavour::kNt351 ? 5 : 6;
    for (size_t i = 0; i < sectionCount; ++i) {
        if (!SectionInside(sections[i], size)) return FALSE;
    }

    if (!NickNameInside(b, size, h.NickNameOffset)) return FALSE;
    if (!NameInside(b, size, h.DefaultPageSizeOffset)) return FALSE;
    if (!NameInside(b, size, h.DefaultInputSlotOffset)) return FALSE;
    if (!EntryNamesInside(b, size, pages)) return FALSE;
    if (!EntryNamesInside(b, size, slots)) return FALSE;
    // What the library reads from the sections must also be usable, not only inside.
    if (!SectionsInOrder(sections, sectionCount, h.DefaultPageSizeOffset)) return FALSE;
    if (!FontCodesKnown(b, fonts, h.DefaultFont)) return FALSE;
    return TRUE;
}
