// The NT 3.51 libraries' model loader: one static parse area under the module lock, fed
// by file reads of 2048 bytes, and a packed copy for every caller.
#include "core/model_loader_nt351.h"

#include <cstring>

#include "core/model_access.h"
#include "core/model_reader.h"
#include "core/services.h"
#include "platform/base/winbase.h"

namespace {

static_assert(flavour::kNt351, "the uncached loader belongs to the NT 3.51 flavours");

// The reader's context with what the refill learns about the file beside it.
struct LoaderInput {
    ModelParseContext ctx;
    bool readFailed;
};
static_assert(offsetof(LoaderInput, ctx) == 0);

// The static parse area: the held name, the parse result and the reader's input.
struct LoaderState {
    WCHAR LastDataFile[MAX_PATH];
    ModelHeader Header;
    ModelParseBody Body;
    LoaderInput Input;
};

LoaderState g_state{};
CRITICAL_SECTION g_moduleLock{};
bool g_lockReady = false;

// A-Z fold to a-z; nothing else is folded.
WCHAR FoldAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

// Equal up to the case of ASCII letters, both within MAX_PATH characters; a name that
// reaches MAX_PATH without its terminator equals nothing that is held.
bool SameFileName(const WCHAR* a, const WCHAR* b) {
    for (size_t i = 0; i < MAX_PATH; ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
        if (a[i] == 0) return true;
    }
    return false;
}

// Characters before the terminator, at most MAX_PATH.
size_t NameLength(const WCHAR* s) {
    size_t n = 0;
    while (n < MAX_PATH && s[n] != 0) ++n;
    return n;
}

// Reads the next piece of the file into the buffer; returns AtEnd. A failed read ends
// the input like the end of the file, and is noted so that the partial result is not kept.
uint32_t RefillParserBuffer(ModelParseContext* ctx) {
    auto* input = reinterpret_cast<LoaderInput*>(ctx);
    ctx->BytesLeft = 0;
    if (ctx->AtEnd == 0) {
        DWORD read = 0;
        if (ReadFile(ctx->hView, ctx->Buffer, sizeof ctx->Buffer, &read, nullptr) == FALSE) {
            input->readFailed = true;
            read = 0;
        }
        if (read > sizeof ctx->Buffer) read = 0;
        if (read == 0) ctx->AtEnd = 1;
        ctx->BytesLeft = static_cast<int32_t>(read);
    }
    ctx->Next = ctx->Buffer;
    return ctx->AtEnd;
}

// Holds the module lock for a scope, so that every path leaves it.
class LockScope {
public:
    LockScope() { EnterCriticalSection(&g_moduleLock); }
    ~LockScope() { LeaveCriticalSection(&g_moduleLock); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;
};

// Closes the file when the parse is left, however it is left.
class FileScope {
public:
    explicit FileScope(HANDLE file) : file_(file) {}
    ~FileScope() { CloseHandle(file_); }
    FileScope(const FileScope&) = delete;
    FileScope& operator=(const FileScope&) = delete;

private:
    HANDLE file_;
};

// Parses the file into the static area. The held name is emptied first and set only
// after the whole file was read, so a failed read leaves nothing held. False when the
// file cannot be opened or a read fails.
bool ParseIntoStaticArea(const WCHAR* dataFile) {
    HANDLE file = CreateFileW(dataFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // The held parse result stays usable for its own name when another file is missing.
    if (file == INVALID_HANDLE_VALUE) return false;
    FileScope closer(file);
    g_state.LastDataFile[0] = 0;
    std::memset(&g_state.Input, 0, sizeof g_state.Input);
    ModelParseContext& ctx = g_state.Input.ctx;
    ctx.Cursor = ctx.Line;
    ctx.hView = file;
    ctx.Refill = RefillParserBuffer;
    InitModelParse(&g_state.Header, &g_state.Body);
    ParseModelDescription(&g_state.Header, &g_state.Body, &ctx);
    ctx.hView = nullptr;
    if (g_state.Input.readFailed) return false;
    // A name too long for the field is parsed for this call but not held.
    const size_t length = NameLength(dataFile);
    if (length < MAX_PATH) std::memcpy(g_state.LastDataFile, dataFile, (length + 1) * sizeof(WCHAR));
    return true;
}

}  // namespace

void InitModelDescriptionLock() {
    if (g_lockReady) return;
    InitializeCriticalSection(&g_moduleLock);
    g_state.LastDataFile[0] = 0;
    g_lockReady = true;
}

void DeleteModelDescriptionLock() {
    if (!g_lockReady) return;
    g_lockReady = false;
    g_state.LastDataFile[0] = 0;
    DeleteCriticalSection(&g_moduleLock);
}

ModelData* ReadModelDescription(const WCHAR* dataFile) {
    if (dataFile == nullptr || dataFile[0] == 0 || !g_lockReady) return nullptr;
    LockScope lock;
    if (!SameFileName(dataFile, g_state.LastDataFile) && !ParseIntoStaticArea(dataFile)) return nullptr;
    auto* model = static_cast<ModelData*>(AllocCoreBlock(GetPackedModelSize(&g_state.Header, &g_state.Body)));
    if (model == nullptr) return nullptr;
    std::memcpy(model, &g_state.Header, flavour::kModelHeaderSize);
    PackModelData(model, &g_state.Body);
    return model;
}

void GetHeldModelDescriptionName(WCHAR (&out)[MAX_PATH]) {
    out[0] = 0;
    if (!g_lockReady) return;
    LockScope lock;
    std::memcpy(out, g_state.LastDataFile, sizeof out);
}
