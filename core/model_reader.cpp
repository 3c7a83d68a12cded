// The model description reader: line reader, value readers and the keyword loop.
#include "core/model_reader.h"

#include <array>
#include <cstring>

#include "core/font_tables.h"

namespace {

constexpr uint32_t kLineChars = sizeof(ModelParseContext::Line) - 1;  // 160
constexpr uint32_t kKeywordBufferSize = 80;
constexpr uint32_t kNameBufferSize = 128;
constexpr uint32_t kGrayPatternCode = 33;

constexpr NameCodeEntry kAllKeywords[] = {
    {"*Product", 1},
    {"*NickName", 2},
    {"*ColorDevice", 3},
    {"*FileSystem", 4},
    {"*DefaultResolution", 5},
    {"*DefaultTransfer", 6},
    {"*Transfer", 8},
    {"*Protocols", 29},
    {"*DefaultPageSize", 9},
    {"*PageSize", 10},
    {"*PageRegion", 11},
    {"*DefaultImageableArea", 12},
    {"*ImageableArea", 13},
    {"*DefaultManualFeed", 14},
    {"*ManualFeed", 15},
    {"*DefaultFont", 16},
    {"*Font", 17},
    {"*InputSlot", 18},
    {"*DefaultOutputBin", 28},
    {"*OutputBin", 27},
    {"*PaperDimension", 19},
    {"*DefaultInputSlot", 20},
    {"*ScreenFreq", 22},
    {"*ScreenAngle", 23},
    {"*FreeVM", 24},
    {"*SetResolution", 25},
    {"*VariablePaperSize", 26},
    {"*Duplex", 30},
    {"*Collate", 31},
    {"*LanguageLevel", 32},
    {"*GrayPattern", kGrayPatternCode},
    {"*DuplexDevice", 34},
    {"*SorterDevice", 35},
    {"*RPQMargin", 36},
    {"*BitmapCompress", 37},
    {"*FontCache", 38},
    {"*FontCacheMemSize", 39},
    {"*PrintAgent", 40},
    {"*CompatibleM", 41},
    {"*PLSort", 42},
    {"*PaperQuality", 43},
    {"*RePrint", 44},
    {"*PrintDepth", 45},
    {"*FormOverlay", 46},
    {"*PSW", 47},
    {"*WakeUp", 48},
    {"*OCRFixedPitch", 49},
    {"*FaceUpDown", 50},
    {"*FineDither", 51},
    {"*FontCard", 52},
    {"*PLSortLink", 53},
    {"*PaperSizeErr", 54},
    {"*Dispersion", 55},
    {"*OutPJL", 56},
    {"*DirectMargin", 57},
    {"*EndOfFile", 21},
};
static_assert(std::size(kAllKeywords) == 56);

// The NT 3.51 builds carry no gray patterns, so their table lacks that keyword.
constexpr size_t kKeywordCount = flavour::kNt351 ? 55 : 56;

// Builds the flavour's keyword table with its null-named end entry.
constexpr std::array<NameCodeEntry, kKeywordCount + 1> BuildKeywordTable() {
    std::array<NameCodeEntry, kKeywordCount + 1> table{};
    size_t n = 0;
    for (const NameCodeEntry& entry : kAllKeywords) {
        if (flavour::kNt351 && entry.Code == kGrayPatternCode) continue;
        table[n++] = entry;
    }
    table[n] = {nullptr, 0};
    return table;
}

constexpr std::array<NameCodeEntry, kKeywordCount + 1> kKeywordTable = BuildKeywordTable();

// Keyword codes whose line sets one bit of ModelHeader.Flags when its value is 1.
struct FlagKeyword {
    uint32_t Code;
    uint32_t Bit;
};
constexpr FlagKeyword kFlagKeywords[] = {
    {31, model_flag::Collate},      {34, model_flag::DuplexDevice}, {35, model_flag::SorterDevice},
    {36, model_flag::RPQMargin},    {37, model_flag::BitmapCompress}, {40, model_flag::PrintAgent},
    {41, model_flag::CompatibleM},  {42, model_flag::PLSort},       {43, model_flag::PaperQuality},
    {44, model_flag::RePrint},      {45, model_flag::PrintDepth},   {46, model_flag::FormOverlay},
    {47, model_flag::PSW},          {48, model_flag::WakeUp},       {49, model_flag::OCRFixedPitch},
    {50, model_flag::FaceUpDown},   {51, model_flag::FineDither},   {52, model_flag::FontCard},
    {53, model_flag::PLSortLink},   {54, model_flag::PaperSizeErr}, {55, model_flag::Dispersion},
    {56, model_flag::OutPJL},       {57, model_flag::DirectMargin},
};

// Keyword codes the loop acts on besides the flags.
enum KeywordCode : int32_t {
    kNickName = 2,
    kDefaultResolution = 5,
    kDefaultPageSize = 9,
    kPageSize = 10,
    kImageableArea = 13,
    kDefaultFont = 16,
    kFont = 17,
    kInputSlot = 18,
    kPaperDimension = 19,
    kDefaultInputSlot = 20,
    kSetResolution = 25,
    kLanguageLevel = 32,
    kGrayPattern = static_cast<int32_t>(kGrayPatternCode),
    kFontCache = 38,
    kFontCacheMemSize = 39,
};

// Table sizes of the counted keywords.
constexpr uint32_t kMaxPageSizes = 32;
constexpr uint32_t kMaxImageableAreas = 32;
constexpr uint32_t kMaxPaperDimensions = 32;
constexpr uint32_t kMaxInputSlots = 16;
constexpr uint32_t kMaxFonts = 128;
constexpr uint32_t kMaxResolutions = 16;
constexpr uint32_t kMaxFontCacheRecords = 16;
constexpr uint32_t kMaxGrayPatterns = 128;

// The next input byte, refilling the buffer when a refill is set; false at the end.
bool NextInputByte(ModelParseContext* ctx, char* byte) {
    while (ctx->BytesLeft <= 0 || ctx->Next == nullptr) {
        if (ctx->AtEnd != 0 || ctx->Refill == nullptr) {
            ctx->AtEnd = 1;
            return false;
        }
        ctx->Refill(ctx);
        // A refill that hands nothing without saying so must not loop for ever.
        if (ctx->AtEnd == 0 && (ctx->BytesLeft <= 0 || ctx->Next == nullptr)) ctx->AtEnd = 1;
    }
    *byte = *ctx->Next++;
    --ctx->BytesLeft;
    return true;
}

// True when the text holds only blanks and tabs before its terminator.
bool IsBlankText(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return *text == '\0';
}

// Reads the next line for a value reader. At the end of the input the partial last line
// is not used: the line becomes empty, as for the parse loop, and false is returned.
bool NextValueLine(ModelParseContext* ctx) {
    if (ReadModelLine(ctx) == 0) return true;
    ctx->Line[0] = '\0';
    ctx->Cursor = ctx->Line;
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, -1 for any other character.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Copies the cursor's text up to ':' or the line end (at most size - 1 characters, the
// rest skipped) and consumes the ':'. Returns the copied length.
uint32_t CopyUpToColon(ModelParseContext* ctx, char* out, uint32_t size) {
    uint32_t n = 0;
    while (*ctx->Cursor != '\0' && *ctx->Cursor != ':') {
        if (n + 1 < size) out[n++] = *ctx->Cursor;
        ++ctx->Cursor;
    }
    if (*ctx->Cursor == ':') ++ctx->Cursor;
    out[n] = '\0';
    return n;
}

// Sets a flag bit when the line's value is exactly 1.
void ApplyFlagKeyword(ModelHeader* header, ModelParseContext* ctx, uint32_t bit) {
    if (ReadNumber(ctx) == 1) header->Flags |= bit;
}

// The flag bit of a flag keyword's code; 0 for any other code.
uint32_t FlagBitOfCode(int32_t code) {
    for (const FlagKeyword& flag : kFlagKeywords) {
        if (static_cast<int32_t>(flag.Code) == code) return flag.Bit;
    }
    return 0;
}

// Performs the effect of one keyword line.
void ApplyKeyword(ModelHeader* header, ModelParseBody* body, ModelParseContext* ctx, int32_t code) {
    switch (code) {
        case kNickName:
            body->NickNameSize = 2 * ReadQuotedString(ctx, body->NickName, sizeof(body->NickName));
            return;
        case kDefaultResolution:
            header->DefaultResolution = static_cast<uint16_t>(ReadNumber(ctx));
            return;
        case kDefaultPageSize:
            ReadOptionName(ctx, body->DefaultPageSize, kNameBufferSize);
            return;
        case kPageSize:
            if (header->PageSizeCount >= kMaxPageSizes) return;
            ReadOptionName(ctx, body->PageSizeNames[header->PageSizeCount++], kNameBufferSize);
            return;
        case kImageableArea: {
            if (body->ImageableAreaCount >= kMaxImageableAreas) return;
            ModelImageableArea& area = body->ImageableAreas[body->ImageableAreaCount++];
            ReadOptionName(ctx, area.Name, kNameBufferSize);
            ReadImageableArea(ctx, area.Rect);
            return;
        }
        case kDefaultFont:
            header->DefaultFont = static_cast<uint16_t>(ReadFontCode(ctx, FontCodeTable));
            return;
        case kFont: {
            if (header->FontCount >= kMaxFonts) return;
            const uint32_t fontCode = ReadFontCode(ctx, FontCodeTable);
            if (fontCode != 0) body->FontCodes[header->FontCount++] = static_cast<uint8_t>(fontCode);
            return;
        }
        case kInputSlot:
            if (header->InputSlotCount >= kMaxInputSlots) return;
            ReadOptionName(ctx, body->InputSlotNames[header->InputSlotCount++], kNameBufferSize);
            return;
        case kPaperDimension: {
            if (body->PaperDimensionCount >= kMaxPaperDimensions) return;
            ModelPaperDimension& paper = body->PaperDimensions[body->PaperDimensionCount++];
            ReadOptionName(ctx, paper.Name, kNameBufferSize);
            ReadPaperDimension(ctx, &paper);
            return;
        }
        case kDefaultInputSlot:
            ReadOptionName(ctx, body->DefaultInputSlot, kNameBufferSize);
            return;
        case kSetResolution:
            if (header->ResolutionCount >= kMaxResolutions) return;
            body->Resolutions[header->ResolutionCount++] = static_cast<uint16_t>(ReadNumber(ctx));
            return;
        case kLanguageLevel:
            header->LanguageLevel = static_cast<uint32_t>(ReadNumber(ctx));
            return;
        case kGrayPattern: {
            if (header->GrayPatternCount >= kMaxGrayPatterns) return;
            GrayPatternRecord& record = body->GrayPatterns[header->GrayPatternCount++];
            record.Values[0] = static_cast<uint16_t>(ReadNumber(ctx));
            record.Values[1] = static_cast<uint16_t>(ReadNumber(ctx));
            ReadGrayPatternBytes(ctx, record.Pattern);
            return;
        }
        case kFontCache: {
            const int32_t value = ReadNumber(ctx);
            if (value == 1) header->Flags |= model_flag::FontCache;
            if (value == 2) header->Flags |= model_flag::FontCache2;
            return;
        }
        case kFontCacheMemSize: {
            if (header->FontCacheCount >= kMaxFontCacheRecords) return;
            FontCacheMemRecord& record = body->FontCacheRecords[header->FontCacheCount++];
            record.MemoryKB = ReadNumber(ctx);
            for (int32_t& limit : record.Limits) limit = ReadNumber(ctx);
            return;
        }
        default: {
            const uint32_t bit = FlagBitOfCode(code);
            if (bit != 0) ApplyFlagKeyword(header, ctx, bit);
            return;
        }
    }
}

}  // namespace

const NameCodeEntry* const ModelKeywordTable = kKeywordTable.data();

// Number of keywords of the flavour's table.
uint32_t ModelKeywordCount() { return static_cast<uint32_t>(kKeywordCount); }

// Prepares the header and the scratch body of a parse.
void InitModelParse(ModelHeader* header, ModelParseBody* body) {
    std::memset(header, 0, sizeof(*header));
    std::memset(body, 0, sizeof(*body));
    header->Size = flavour::kModelHeaderSize;
    header->Version = kModelVersion;
}

// Points a zero-filled context at a whole view of the input.
void SetModelParseView(ModelParseContext* ctx, const void* data, uint32_t size) {
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->Next = static_cast<const char*>(data);
    ctx->BytesLeft = data == nullptr ? 0 : static_cast<int32_t>(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size);
    ctx->Cursor = ctx->Line;
}

// The keyword loop over every line of the input.
int32_t ParseModelDescription(ModelHeader* header, ModelParseBody* body, ModelParseContext* ctx) {
    for (;;) {
        if (ReadModelLine(ctx) != 0) return 1;
        const int32_t code = ReadKeyword(ctx, ModelKeywordTable);
        if (code == -1) return -1;
        if (code != 0) ApplyKeyword(header, body, ctx, code);
    }
}

// Reads one line of at most 160 characters, skipping lines of only blanks and tabs.
uint32_t ReadModelLine(ModelParseContext* ctx) {
    ctx->Cursor = ctx->Line;
    ctx->Line[0] = '\0';
    if (ctx->AtEnd != 0) return 1;
    uint32_t length = 0;
    for (;;) {
        char c = '\0';
        if (!NextInputByte(ctx, &c)) {
            ctx->Line[length] = '\0';
            return 1;
        }
        if (c != '\n' && c != '\r') {
            if (length < kLineChars) {
                ctx->Line[length++] = c;
                continue;
            }
            // The 161st character ends the line and is lost; the rest is the next line.
        }
        ctx->Line[length] = '\0';
        if (!IsBlankText(ctx->Line)) return 0;
        length = 0;
    }
}

// Skips blanks and tabs; a value missing from its line is looked for on the next lines.
void SkipBlanks(ModelParseContext* ctx) {
    for (;;) {
        while (*ctx->Cursor == ' ' || *ctx->Cursor == '\t') ++ctx->Cursor;
        if (*ctx->Cursor != '\0') return;
        if (!NextValueLine(ctx)) return;
    }
}

// Reads a token; ':' is dropped from it and ';' ends it after being stored.
void ReadToken(ModelParseContext* ctx, char* out, uint32_t size) {
    if (size == 0) return;
    SkipBlanks(ctx);
    uint32_t n = 0;
    for (;;) {
        const char c = *ctx->Cursor;
        if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ') break;
        if (c == ':') {
            ++ctx->Cursor;
            continue;
        }
        if (n + 1 >= size) break;
        out[n++] = c;
        ++ctx->Cursor;
        if (c == ';') break;
    }
    out[n] = '\0';
}

// Reads a line's keyword and gives its code.
int32_t ReadKeyword(ModelParseContext* ctx, const NameCodeEntry* table) {
    if (*ctx->Cursor == '\0' && !NextValueLine(ctx)) return -1;
    char token[kKeywordBufferSize];
    ReadToken(ctx, token, sizeof(token));
    return static_cast<int32_t>(LookupNameCode(token, table));
}

// Reads an option name; translation text after a slash stays part of it.
void ReadOptionName(ModelParseContext* ctx, char* out, uint32_t size) {
    if (size == 0) return;
    if (*ctx->Cursor == '\0' && !NextValueLine(ctx)) return;
    SkipBlanks(ctx);
    uint32_t n = CopyUpToColon(ctx, out, size);
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t')) --n;
    out[n] = '\0';
}

// Reads a font name (trailing blanks kept) and gives its code in the table.
uint32_t ReadFontCode(ModelParseContext* ctx, const NameCodeEntry* table) {
    if (*ctx->Cursor == '\0' && !NextValueLine(ctx)) return 0;
    SkipBlanks(ctx);
    char name[kKeywordBufferSize];
    CopyUpToColon(ctx, name, sizeof(name));
    return LookupNameCode(name, table);
}

// Reads a quoted text; the break after its first line is dropped, later ones become LF.
uint32_t ReadQuotedString(ModelParseContext* ctx, char* out, uint32_t size) {
    if (size == 0) return 0;
    uint32_t n = 0;
    // Characters beyond the field are scanned over, so the text still ends at its quote.
    auto append = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    // Copies up to a quote, '%' or the line end; true when the closing quote was met.
    auto copyPiece = [&]() {
        while (*ctx->Cursor != '\0' && *ctx->Cursor != '"' && *ctx->Cursor != '%') append(*ctx->Cursor++);
        if (*ctx->Cursor != '"') return false;
        ++ctx->Cursor;
        return true;
    };
    while (*ctx->Cursor != '\0' && *ctx->Cursor != '"') ++ctx->Cursor;
    if (*ctx->Cursor == '"') {
        ++ctx->Cursor;
        if (!copyPiece()) {
            while (NextValueLine(ctx)) {
                if (copyPiece()) break;
                append('\n');
            }
        }
    }
    out[n] = '\0';
    return n + 1;
}

// Reads a decimal number in unsigned arithmetic, so an overlong one wraps.
int32_t ReadNumber(ModelParseContext* ctx) {
    SkipBlanks(ctx);
    if (*ctx->Cursor == '"') {
        ++ctx->Cursor;
        SkipBlanks(ctx);
    }
    bool negative = false;
    if (*ctx->Cursor == '-') {
        negative = true;
        ++ctx->Cursor;
    }
    if (!IsDigit(*ctx->Cursor)) return 0;
    uint32_t value = 0;
    while (IsDigit(*ctx->Cursor)) value = value * 10u + static_cast<uint32_t>(*ctx->Cursor++ - '0');
    if (*ctx->Cursor == '.') {
        while (*ctx->Cursor != '\0' && *ctx->Cursor != ' ' && *ctx->Cursor != '\t' && *ctx->Cursor != '"')
            ++ctx->Cursor;
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

// Reads the two numbers of a *PaperDimension line.
void ReadPaperDimension(ModelParseContext* ctx, ModelPaperDimension* record) {
    record->Width = ReadNumber(ctx);
    record->Height = ReadNumber(ctx);
}

// Reads the four numbers of an *ImageableArea line; the file gives the lower-left corner
// first, the page's top is the upper-right y.
void ReadImageableArea(ModelParseContext* ctx, int32_t rect[4]) {
    const int32_t lowerLeftX = ReadNumber(ctx);
    const int32_t lowerLeftY = ReadNumber(ctx);
    const int32_t upperRightX = ReadNumber(ctx);
    const int32_t upperRightY = ReadNumber(ctx);
    rect[0] = lowerLeftX;
    rect[1] = upperRightY;
    rect[2] = upperRightX;
    rect[3] = lowerLeftY;
}

// Reads the eight bytes of a gray pattern.
void ReadGrayPatternBytes(ModelParseContext* ctx, uint8_t out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = ReadHexByte(ctx);
}

// Reads a hexadecimal token; conversion stops at its first non-hex character.
uint8_t ReadHexByte(ModelParseContext* ctx) {
    SkipBlanks(ctx);
    if (*ctx->Cursor == '"') {
        ++ctx->Cursor;
        SkipBlanks(ctx);
    }
    uint32_t value = 0;
    bool converting = true;
    while (*ctx->Cursor != '\0' && *ctx->Cursor != ' ' && *ctx->Cursor != '"') {
        const int digit = HexDigitValue(*ctx->Cursor++);
        if (digit < 0) converting = false;
        if (converting) value = value * 16u + static_cast<uint32_t>(digit);
    }
    return static_cast<uint8_t>(value & 0xFFu);
}

// Byte size of a NUL-terminated string.
uint32_t AnsiStringSize(const char* s) { return static_cast<uint32_t>(std::strlen(s)) + 1; }

// Byte-for-byte equality of two NUL-terminated strings.
BOOL AnsiStringEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? TRUE : FALSE; }
