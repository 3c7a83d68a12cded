// Fuzz target of the model description reader: arbitrary bytes are parsed from a whole
// view and through small refills (the two must agree), packed, and every accessor and
// enumeration is walked; every offset of the block must lie inside its Size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/model_access.h"
#include "core/model_reader.h"

namespace {

// Read state behind the refill callback: position counts the bytes already handed out and never
// passes size. piece caps one refill and must not be 0, since a refill that copies nothing counts
// as the end of the input.
struct PieceSource {
    const uint8_t* data;
    size_t size;
    size_t position;
    size_t piece;
};

// Hands the input in pieces, as the NT 3.51 loader's file reads do.
uint32_t RefillFromPieces(ModelParseContext* ctx) {
    // The parse context has no field for this type, so hView carries the pointer. The source must
    // outlive the parse.
    auto* source = static_cast<PieceSource*>(ctx->hView);
    ctx->BytesLeft = 0;
    if (ctx->AtEnd == 0) {
        size_t n = source->size - source->position;
        if (n > source->piece) n = source->piece;
        std::memcpy(ctx->Buffer, source->data + source->position, n);
        source->position += n;
        ctx->BytesLeft = static_cast<int32_t>(n);
        // The end is flagged only by a refill that finds nothing left. Ten bytes in pieces of 4
        // arrive as 4, 4 and 2, and the fourth call sets AtEnd; later calls leave the source
        // alone.
        if (n == 0) ctx->AtEnd = 1;
    }
    ctx->Next = ctx->Buffer;
    return ctx->AtEnd;
}

void Require(bool condition) {
    if (!condition) std::abort();
}

// Checks that [offset, offset + bytes) lies inside the block.
void RequireInside(uint32_t size, uint64_t offset, uint64_t bytes) { Require(offset + bytes <= size); }

// Walks every accessor and enumeration of a packed block.
void WalkBlock(const ModelData* model, uint32_t allocation) {
    const ModelHeader h = ReadModelHeader(model);
    // The size computed before packing may exceed the packed block's own Size by up to 6 bytes,
    // but never fall short of it.
    Require(h.Size <= allocation && allocation <= h.Size + 6);
    Require(h.NickNameOffset == flavour::kModelHeaderSize);
    // Counts are widened to 64 bits before multiplying, so a huge count cannot wrap round to a
    // small extent and pass.
    RequireInside(h.Size, h.ResolutionOffset, uint64_t{h.ResolutionCount} * 2);
    RequireInside(h.Size, h.PageSizeOffset, uint64_t{h.PageSizeCount} * sizeof(ModelPageEntry));
    RequireInside(h.Size, h.FontOffset, h.FontCount);
    RequireInside(h.Size, h.FontCacheOffset, uint64_t{h.FontCacheCount} * sizeof(FontCacheMemRecord));
    if constexpr (!flavour::kNt351) {
        RequireInside(h.Size, h.GrayPatternOffset, uint64_t{h.GrayPatternCount} * sizeof(GrayPatternRecord));
    }
    Require(h.DefaultPageSizeOffset < h.Size && h.DefaultInputSlotOffset < h.Size);
    const char* base = reinterpret_cast<const char*>(model);
    // Comparing pointers, not text, shows that the accessor accepted this very offset and did not
    // substitute another string.
    Require(ModelText(model, h.DefaultPageSizeOffset) == base + h.DefaultPageSizeOffset);
    Require(ModelText(model, h.DefaultInputSlotOffset) == base + h.DefaultInputSlotOffset);
    for (uint32_t i = 0; i < h.PageSizeCount; ++i) {
        ModelPageEntry entry{};
        Require(GetModelPage(model, i, &entry) != FALSE);
        Require(entry.NameOffset < h.Size);
        Require(ModelText(model, entry.NameOffset) == base + entry.NameOffset);
    }
    for (uint32_t i = 0; i < h.InputSlotCount; ++i) {
        ModelSlotEntry entry{};
        Require(GetModelSlot(model, i, &entry) != FALSE);
        Require(ModelText(model, entry.NameOffset) == base + entry.NameOffset);
    }
    // Runs one index past the last font on purpose: the accessor must cope with an index equal to
    // the count, even when there are no fonts.
    for (uint32_t i = 0; i <= h.FontCount; ++i) GetModelFontCode(model, i);
    for (uint32_t i = 0; i < h.FontCacheCount; ++i) {
        FontCacheMemRecord record{};
        Require(GetModelFontCacheRecord(model, i, &record) != FALSE);
    }
    WCHAR nick[130];
    CopyModelNickName(model, nick, 130);
    GetDefaultResolution(model);
    IsResolutionSupported(model, 600);
    HasDuplexDevice(model);
    uint16_t ids[17];
    // One entry comes on top of the model's slots, so 17 elements are enough for up to 16 slots.
    Require(EnumBinIds(ids, model) == 1 + h.InputSlotCount);
    WCHAR names[17][24];
    Require(EnumBinNames(names, model) == 1 + h.InputSlotCount);
    LONG pairs[32];
    const uint32_t resolutions = EnumResolutions(nullptr, model);
    // The count from the null call is tested first; pairs holds 16 pairs of LONGs and is filled
    // only if they fit.
    Require(resolutions <= 16 && EnumResolutions(pairs, model) == resolutions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 1 MiB limit also keeps the casts of size to 32 bits lossless.
    if (size > (1u << 20)) return 0;
    ModelHeader header{};
    auto body = std::make_unique<ModelParseBody>();
    auto ctx = std::make_unique<ModelParseContext>();
    InitModelParse(&header, body.get());
    SetModelParseView(ctx.get(), data, static_cast<uint32_t>(size));
    ParseModelDescription(&header, body.get(), ctx.get());

    // The same bytes through refills of a size taken from the input.
    ModelHeader pieceHeader{};
    auto pieceBody = std::make_unique<ModelParseBody>();
    auto pieceCtx = std::make_unique<ModelParseContext>();
    InitModelParse(&pieceHeader, pieceBody.get());
    // Must come before the assignments below, which it would otherwise wipe.
    std::memset(pieceCtx.get(), 0, sizeof(ModelParseContext));
    // The first byte picks pieces of 1 to 64 bytes: 0 gives 1, 63 gives 64, 64 gives 1 again.
    // Empty input has no first byte to read, so it takes 1.
    PieceSource source{data, size, 0, size == 0 ? size_t{1} : size_t{1} + data[0] % 64u};
    pieceCtx->Cursor = pieceCtx->Line;
    pieceCtx->hView = &source;
    pieceCtx->Refill = RefillFromPieces;
    ParseModelDescription(&pieceHeader, pieceBody.get(), pieceCtx.get());
    // Raw bytes are compared, padding included, so both headers and both bodies must start out
    // identical.
    Require(std::memcmp(&header, &pieceHeader, sizeof(header)) == 0);
    Require(std::memcmp(body.get(), pieceBody.get(), sizeof(ModelParseBody)) == 0);

    const uint32_t allocation = GetPackedModelSize(&header, body.get());
    std::vector<uint8_t> block(allocation, 0);
    // The header goes in before packing, because PackModelData receives only the block and the
    // body.
    std::memcpy(block.data(), &header, flavour::kModelHeaderSize);
    PackModelData(reinterpret_cast<ModelData*>(block.data()), body.get());
    WalkBlock(reinterpret_cast<const ModelData*>(block.data()), allocation);
    return 0;
}
