// The model description reader: line reader, value readers and the keyword loop, read
// both from a whole view and through refills of 2048, 7 and 1 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/font_tables.h"
#include "core/model_reader.h"

namespace {

// Hands the input to the reader in pieces, the way the NT 3.51 loader reads its file.
struct PieceSource {
    std::string data;
    size_t position = 0;
    size_t piece = 0;
    int refills = 0;
};

// The Refill of a PieceSource kept in ctx->hView.
uint32_t RefillFromPieces(ModelParseContext* ctx) {
    auto* source = static_cast<PieceSource*>(ctx->hView);
    ++source->refills;
    ctx->BytesLeft = 0;
    if (ctx->AtEnd == 0) {
        const size_t n = std::min({source->piece, sizeof(ctx->Buffer), source->data.size() - source->position});
        std::memcpy(ctx->Buffer, source->data.data() + source->position, n);
        source->position += n;
        ctx->BytesLeft = static_cast<int32_t>(n);
        if (n == 0) ctx->AtEnd = 1;
    }
    ctx->Next = ctx->Buffer;
    return ctx->AtEnd;
}

struct Parsed {
    ModelHeader header{};
    std::unique_ptr<ModelParseBody> body = std::make_unique<ModelParseBody>();
    int32_t result = 0;
};

// Parses text from a whole view (piece 0) or through refills of `piece` bytes.
Parsed ParseWith(const std::string& text, size_t piece) {
    Parsed parsed;
    auto ctx = std::make_unique<ModelParseContext>();
    PieceSource source{text, 0, piece, 0};
    InitModelParse(&parsed.header, parsed.body.get());
    if (piece == 0) {
        SetModelParseView(ctx.get(), text.data(), static_cast<uint32_t>(text.size()));
    } else {
        std::memset(ctx.get(), 0, sizeof(ModelParseContext));
        ctx->Cursor = ctx->Line;
        ctx->hView = &source;
        ctx->Refill = RefillFromPieces;
    }
    parsed.result = ParseModelDescription(&parsed.header, parsed.body.get(), ctx.get());
    return parsed;
}

// Parses text in every input mode and checks that all of them give the same records.
Parsed Parse(const std::string& text) {
    Parsed view = ParseWith(text, 0);
    for (size_t piece : {size_t{2048}, size_t{7}, size_t{1}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        Parsed pieces = ParseWith(text, piece);
        EXPECT_EQ(0, std::memcmp(&view.header, &pieces.header, sizeof(ModelHeader)));
        EXPECT_EQ(0, std::memcmp(view.body.get(), pieces.body.get(), sizeof(ModelParseBody)));
        EXPECT_EQ(view.result, pieces.result);
    }
    return view;
}

using Check = std::function<void(const ModelHeader&, const ModelParseBody&)>;

struct ParseCase {
    const char* name;
    std::string text;
    Check check;
};

void RunCases(const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed parsed = Parse(c.text);
        c.check(parsed.header, *parsed.body);
    }
}

bool HasFlag(const ModelHeader& h, uint32_t bit) { return (h.Flags & bit) != 0; }

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(ModelKeywordTable, HoldsTheFlavoursKeywords) {
    uint32_t n = 0;
    bool gray = false;
    for (const NameCodeEntry* e = ModelKeywordTable; e->Name != nullptr; ++e, ++n) {
        EXPECT_NE(7u, e->Code) << e->Name;
        if (std::strcmp(e->Name, "*GrayPattern") == 0) gray = true;
    }
    EXPECT_EQ(flavour::kNt351 ? 55u : 56u, n);
    EXPECT_EQ(n, ModelKeywordCount());
    EXPECT_EQ(!flavour::kNt351, gray);
    EXPECT_EQ(2u, LookupNameCode("*NickName", ModelKeywordTable));
    EXPECT_EQ(21u, LookupNameCode("*EndOfFile", ModelKeywordTable));
    EXPECT_EQ(57u, LookupNameCode("*DirectMargin", ModelKeywordTable));
    EXPECT_EQ(0u, LookupNameCode("*nickname", ModelKeywordTable));
    EXPECT_EQ(0u, LookupNameCode("", ModelKeywordTable));
}

TEST(ModelParse, InitSetsSizeAndVersion) {
    ModelHeader header;
    std::memset(&header, 0xAB, sizeof(header));
    auto body = std::make_unique<ModelParseBody>();
    std::memset(body.get(), 0xCD, sizeof(ModelParseBody));
    InitModelParse(&header, body.get());
    EXPECT_EQ(flavour::kModelHeaderSize, header.Size);
    EXPECT_EQ(1024u, header.Version);
    EXPECT_EQ(0u, header.Flags);
    EXPECT_EQ(0u, header.GrayPatternOffset);
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.get());
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(ModelParseBody), [](uint8_t b) { return b == 0; }));
}

TEST(ModelParse, LineEndsAndBlankLines) {
    const std::vector<std::string> endings = {"\r\n", "\n", "\r", "\n\r", "\r\n \t \r\n\t\n"};
    for (const std::string& end : endings) {
        SCOPED_TRACE(testing::PrintToString(end));
        Parsed p = Parse("*LanguageLevel 2" + end + "*DefaultResolution 600" + end + "*DuplexDevice 1" + end);
        EXPECT_EQ(2u, p.header.LanguageLevel);
        EXPECT_EQ(600u, p.header.DefaultResolution);
        EXPECT_TRUE(HasFlag(p.header, model_flag::DuplexDevice));
        EXPECT_EQ(1, p.result);
    }
}

TEST(ModelParse, EdgeCasesOfTheGrammar) {
    const std::string line160 = "%" + std::string(159, 'x');
    // A keyword line of 160 characters whose value is its last two characters.
    const std::string value160 = "*LanguageLevel" + std::string(144, ' ') + "12";
    RunCases({
        {"last line without a line end is not interpreted", "*LanguageLevel 2\n*DuplexDevice 1",
         [](const ModelHeader& h, const ModelParseBody&) {
             EXPECT_EQ(2u, h.LanguageLevel);
             EXPECT_FALSE(HasFlag(h, model_flag::DuplexDevice));
         }},
        {"last line with a line end is interpreted", "*DuplexDevice 1\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_TRUE(HasFlag(h, model_flag::DuplexDevice)); }},
        {"161st character is lost, the rest is the next line", line160 + "Z*DuplexDevice 1\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_TRUE(HasFlag(h, model_flag::DuplexDevice)); }},
        {"a line of exactly 160 characters is whole", value160 + "\n*SorterDevice 1\n",
         [](const ModelHeader& h, const ModelParseBody&) {
             EXPECT_EQ(12u, h.LanguageLevel);  // its 159th and 160th characters
             EXPECT_TRUE(HasFlag(h, model_flag::SorterDevice));
             EXPECT_EQ(0u, h.Flags & ~model_flag::SorterDevice);
         }},
        {"default paper after colon and blank", "*DefaultPageSize: A4\n",
         [](const ModelHeader&, const ModelParseBody& b) { EXPECT_STREQ("A4", b.DefaultPageSize); }},
        {"default paper after a blank", "*DefaultPageSize A4\n",
         [](const ModelHeader&, const ModelParseBody& b) { EXPECT_STREQ("A4", b.DefaultPageSize); }},
        {"no blank after the colon: one unknown token", "*DefaultPageSize:A4\n",
         [](const ModelHeader&, const ModelParseBody& b) { EXPECT_STREQ("", b.DefaultPageSize); }},
        {"colons inside a keyword are dropped", "*Duplex:Device: 1\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_TRUE(HasFlag(h, model_flag::DuplexDevice)); }},
        {"a semicolon ends the keyword", "*PSW; 1\n*PSW;1\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(0u, h.Flags); }},
        {"option with translation, blanks before the colon removed",
         "*PageSize A3/A3 297 x 420 mm \t : \"x\"\n",
         [](const ModelHeader& h, const ModelParseBody& b) {
             EXPECT_EQ(1u, h.PageSizeCount);
             EXPECT_STREQ("A3/A3 297 x 420 mm", b.PageSizeNames[0]);
         }},
        {"imageable area is stored left, top, right, bottom", "*ImageableArea A4: \"18 19 577 823\"\n",
         [](const ModelHeader&, const ModelParseBody& b) {
             EXPECT_EQ(1u, b.ImageableAreaCount);
             EXPECT_STREQ("A4", b.ImageableAreas[0].Name);
             EXPECT_EQ((std::vector<int32_t>{18, 823, 577, 19}),
                       std::vector<int32_t>(b.ImageableAreas[0].Rect, b.ImageableAreas[0].Rect + 4));
         }},
        {"fractions are dropped toward zero", "*ImageableArea A4: \"18.9 -0.5 577.25 -3.7\"\n",
         [](const ModelHeader&, const ModelParseBody& b) {
             EXPECT_EQ((std::vector<int32_t>{18, -3, 577, 0}),
                       std::vector<int32_t>(b.ImageableAreas[0].Rect, b.ImageableAreas[0].Rect + 4));
         }},
        {"paper dimension, width then height", "*PaperDimension B4 (JIS): \"1012 1433\"\n",
         [](const ModelHeader&, const ModelParseBody& b) {
             EXPECT_STREQ("B4 (JIS)", b.PaperDimensions[0].Name);
             EXPECT_EQ(1012, b.PaperDimensions[0].Width);
             EXPECT_EQ(1433, b.PaperDimensions[0].Height);
         }},
        {"number followed by letters", "*SetResolution 600dpi: \"600\"\n",
         [](const ModelHeader& h, const ModelParseBody& b) {
             EXPECT_EQ(1u, h.ResolutionCount);
             EXPECT_EQ(600u, b.Resolutions[0]);
         }},
        {"a flag value True sets nothing", "*Collate True\n*Collate 0\n*Collate 2\n*Collate\n\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(0u, h.Flags); }},
        {"font cache 2 sets bit 28 only", "*FontCache 2\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(model_flag::FontCache2, h.Flags); }},
        {"font cache 1 sets bit 2 only", "*FontCache: 1\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(model_flag::FontCache, h.Flags); }},
        {"bits are never cleared", "*OutPJL 1\n*OutPJL 0\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(model_flag::OutPJL, h.Flags); }},
        {"a missing value comes from the next line, which is lost", "*DuplexDevice\n\n  1 *SorterDevice 1\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(model_flag::DuplexDevice, h.Flags); }},
        {"a value line that is the unterminated last line is not used", "*DuplexDevice\n1",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(0u, h.Flags); }},
        {"nick name over three lines", "*NickName: \"ab\ncd\nef\"\n",
         [](const ModelHeader&, const ModelParseBody& b) {
             EXPECT_STREQ("abcd\nef", b.NickName);
             EXPECT_EQ(16u, b.NickNameSize);
         }},
        {"nick name: a percent sign ends the line's part", "*NickName: \"ab%comment\n  cd\"\n",
         [](const ModelHeader&, const ModelParseBody& b) { EXPECT_STREQ("ab  cd", b.NickName); }},
        {"nick name without a quote is empty and its line only", "*NickName: Tessaline\n*DuplexDevice 1\n",
         [](const ModelHeader& h, const ModelParseBody& b) {
             EXPECT_STREQ("", b.NickName);
             EXPECT_EQ(2u, b.NickNameSize);
             EXPECT_TRUE(HasFlag(h, model_flag::DuplexDevice));
         }},
        {"nick name longer than 127 characters keeps 127 and ends at its quote",
         "*NickName: \"" + std::string(100, 'a') + "\n" + std::string(100, 'b') + "\"\n*DuplexDevice 1\n",
         [](const ModelHeader& h, const ModelParseBody& b) {
             EXPECT_EQ(std::string(100, 'a') + std::string(27, 'b'), std::string(b.NickName));
             EXPECT_EQ(2u * 128, b.NickNameSize);
             EXPECT_TRUE(HasFlag(h, model_flag::DuplexDevice));
         }},
        {"an unclosed nick name ends with the input", "*NickName: \"ab\ncd\nef\n",
         [](const ModelHeader&, const ModelParseBody& b) { EXPECT_STREQ("abcd\nef\n", b.NickName); }},
        {"a later nick name replaces the earlier", "*NickName: \"First one\"\n*NickName: \"B\"\n",
         [](const ModelHeader&, const ModelParseBody& b) {
             EXPECT_STREQ("B", b.NickName);
             EXPECT_EQ(4u, b.NickNameSize);
         }},
        {"keyword in lower case is unknown", "*duplexdevice 1\n*DUPLEXDEVICE 1\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(0u, h.Flags); }},
        {"an overlong number wraps in 32 bits", "*LanguageLevel 99999999999\n*DefaultResolution 65537\n",
         [](const ModelHeader& h, const ModelParseBody&) {
             EXPECT_EQ(1215752191u, h.LanguageLevel);  // 99999999999 mod 2^32
             EXPECT_EQ(1u, h.DefaultResolution);
         }},
        {"negative numbers; a blank after the sign gives 0", "*DefaultResolution -5\n*LanguageLevel - 5\n",
         [](const ModelHeader& h, const ModelParseBody&) {
             EXPECT_EQ(65531u, h.DefaultResolution);
             EXPECT_EQ(0u, h.LanguageLevel);
         }},
        {"a quoted number", "*LanguageLevel: \" 2\"\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(2u, h.LanguageLevel); }},
        {"fonts: unknown names are not counted, trailing blanks make a name unknown",
         "*Font Courier: Standard\n*Font Helv-Italic\n*Font helv-italic\n*Font Gothic :x\n*Font Nope\n*Font\n",
         [](const ModelHeader& h, const ModelParseBody& b) {
             EXPECT_EQ(2u, h.FontCount);
             EXPECT_EQ(5u, b.FontCodes[0]);
             EXPECT_EQ(11u, b.FontCodes[1]);
         }},
        {"default font, later one replaces, unknown gives 0",
         "*DefaultFont: Minchou\n*DefaultFont Kyoukasyo-v-Bold\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(38u, h.DefaultFont); }},
        {"an unknown default font gives 0", "*DefaultFont: Minchou\n*DefaultFont Arial\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(0u, h.DefaultFont); }},
        {"font cache record of six numbers", "*FontCacheMemSize: \"8192 256000 50000 300 3000 -1\"\n",
         [](const ModelHeader& h, const ModelParseBody& b) {
             EXPECT_EQ(1u, h.FontCacheCount);
             const FontCacheMemRecord& r = b.FontCacheRecords[0];
             EXPECT_EQ(8192, r.MemoryKB);
             EXPECT_EQ((std::vector<int32_t>{256000, 50000, 300, 3000, -1}),
                       std::vector<int32_t>(r.Limits, r.Limits + 5));
         }},
        {"gray pattern: two numbers and eight hex bytes", "*GrayPattern 8 600 \"ff 0A 1g3 100 Cc\n 7 \"8\" 9\n",
         [](const ModelHeader& h, const ModelParseBody& b) {
             if constexpr (flavour::kNt351) {
                 EXPECT_EQ(0u, h.GrayPatternCount);
                 return;
             }
             EXPECT_EQ(1u, h.GrayPatternCount);
             const GrayPatternRecord& r = b.GrayPatterns[0];
             EXPECT_EQ(8u, r.Values[0]);
             EXPECT_EQ(600u, r.Values[1]);
             EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x0A, 0x01, 0x00, 0xCC, 0x07, 0x08, 0x09}),
                       std::vector<uint8_t>(r.Pattern, r.Pattern + 8));
         }},
        {"an entry is counted when its values are missing at the end", "*PageSize\n",
         [](const ModelHeader& h, const ModelParseBody& b) {
             EXPECT_EQ(1u, h.PageSizeCount);
             EXPECT_STREQ("", b.PageSizeNames[0]);
         }},
        {"an option name over 127 characters is cut and its numbers still read",
         "*PaperDimension " + std::string(130, 'P') + ": \"100 200\"\n",
         [](const ModelHeader&, const ModelParseBody& b) {
             EXPECT_EQ(std::string(127, 'P'), std::string(b.PaperDimensions[0].Name));
             EXPECT_EQ(100, b.PaperDimensions[0].Width);
             EXPECT_EQ(200, b.PaperDimensions[0].Height);
         }},
        {"a NUL byte ends a line's text for the readers", std::string("*DuplexDevice\0 9\n1\n", 19),
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_TRUE(HasFlag(h, model_flag::DuplexDevice)); }},
        {"a keyword with no effect skips its line", "*Product: \"(x)\"\n*EndOfFile\n*OutPJL 1\n",
         [](const ModelHeader& h, const ModelParseBody&) { EXPECT_EQ(model_flag::OutPJL, h.Flags); }},
    });
}

TEST(ModelParse, EveryFlagKeywordSetsItsBit) {
    struct FlagCase {
        const char* keyword;
        uint32_t bit;
    };
    const FlagCase cases[] = {
        {"*RPQMargin", 0},     {"*BitmapCompress", 1}, {"*PrintAgent", 3},    {"*CompatibleM", 8},
        {"*PLSort", 9},        {"*PaperQuality", 10},  {"*Collate", 11},      {"*RePrint", 12},
        {"*PrintDepth", 13},   {"*FormOverlay", 14},   {"*PSW", 15},          {"*WakeUp", 16},
        {"*OCRFixedPitch", 17}, {"*FaceUpDown", 18},   {"*FineDither", 19},   {"*FontCard", 20},
        {"*PLSortLink", 21},   {"*PaperSizeErr", 22},  {"*Dispersion", 23},   {"*DuplexDevice", 24},
        {"*SorterDevice", 25}, {"*OutPJL", 26},        {"*DirectMargin", 27},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(1u << c.bit, Parse(std::string(c.keyword) + ": 1\n").header.Flags);
    }
}

TEST(ModelParse, CountedTablesIgnoreSurplusLines) {
    std::string text;
    for (int i = 0; i < 17; ++i) text += "*InputSlot S" + std::to_string(i) + ": \"\"\n";
    for (int i = 0; i < 33; ++i) text += "*PageSize P" + std::to_string(i) + ": \"\"\n";
    for (int i = 0; i < 33; ++i) text += "*ImageableArea P" + std::to_string(i) + ": \"1 2 3 4\"\n";
    for (int i = 0; i < 33; ++i) text += "*PaperDimension P" + std::to_string(i) + ": \"1 2\"\n";
    for (int i = 0; i < 17; ++i) text += "*SetResolution " + std::to_string(100 + i) + "\n";
    for (int i = 0; i < 17; ++i) text += "*FontCacheMemSize " + std::to_string(i) + " 1 2 3 4 5\n";
    for (int i = 0; i < 129; ++i) text += "*GrayPattern " + std::to_string(i) + " 0 0 0 0 0 0 0 0 0\n";
    text += "*Font Unknown\n";
    for (int i = 0; i < 128; ++i) text += "*Font Courier\n";
    text += "*Font Helv\n";
    Parsed p = Parse(text);
    EXPECT_EQ(16u, p.header.InputSlotCount);
    EXPECT_STREQ("S15", p.body->InputSlotNames[15]);
    EXPECT_EQ(32u, p.header.PageSizeCount);
    EXPECT_STREQ("P31", p.body->PageSizeNames[31]);
    EXPECT_EQ(32u, p.body->ImageableAreaCount);
    EXPECT_EQ(32u, p.body->PaperDimensionCount);
    EXPECT_EQ(16u, p.header.ResolutionCount);
    EXPECT_EQ(115u, p.body->Resolutions[15]);
    EXPECT_EQ(16u, p.header.FontCacheCount);
    EXPECT_EQ(15, p.body->FontCacheRecords[15].MemoryKB);
    EXPECT_EQ(flavour::kNt351 ? 0u : 128u, p.header.GrayPatternCount);
    EXPECT_EQ(128u, p.header.FontCount);
    EXPECT_EQ(5u, p.body->FontCodes[127]);  // the 129th recognised line (Helv) is ignored
}

TEST(ModelParse, ManyBlankLinesBeforeAValueNeedNoDeepCalls) {
    Parsed p = Parse("*DuplexDevice" + Repeat("\n  \t\r\n", 200000) + "1\n");
    EXPECT_TRUE(HasFlag(p.header, model_flag::DuplexDevice));
    // A value reader at the end of input among blank lines stops.
    Parsed end = Parse("*LanguageLevel" + Repeat("\n \t ", 1000));
    EXPECT_EQ(0u, end.header.LanguageLevel);
    EXPECT_EQ(1, end.result);
}

TEST(ModelParse, EmptyInput) {
    for (const char* text : {"", "\n\n", "   ", "*DuplexDevice 1"}) {
        SCOPED_TRACE(text);
        Parsed p = Parse(text);
        EXPECT_EQ(1, p.result);
        EXPECT_EQ(0u, p.header.Flags);
        EXPECT_EQ(flavour::kModelHeaderSize, p.header.Size);
    }
}

// ---- the readers on their own --------------------------------------------------------

class ModelReaderTest : public testing::Test {
protected:
    void Open(const std::string& text) {
        text_ = text;
        SetModelParseView(ctx_.get(), text_.data(), static_cast<uint32_t>(text_.size()));
    }
    std::string text_;
    std::unique_ptr<ModelParseContext> ctx_ = std::make_unique<ModelParseContext>();
};

TEST_F(ModelReaderTest, LineReaderSplitsLongLinesAndKeepsTheLastPartialLine) {
    Open("  lead\n" + std::string(160, 'a') + "b" + std::string(39, 'c') + "\r\n\r\n \t\ntail");
    EXPECT_EQ(0u, ReadModelLine(ctx_.get()));
    EXPECT_STREQ("  lead", ctx_->Line);
    EXPECT_EQ(ctx_->Line, ctx_->Cursor);
    EXPECT_EQ(0u, ReadModelLine(ctx_.get()));
    EXPECT_EQ(std::string(160, 'a'), std::string(ctx_->Line));
    EXPECT_EQ(0u, ReadModelLine(ctx_.get()));
    EXPECT_EQ(std::string(39, 'c'), std::string(ctx_->Line));
    EXPECT_EQ(1u, ReadModelLine(ctx_.get()));
    EXPECT_STREQ("tail", ctx_->Line);
    EXPECT_EQ(1u, ctx_->AtEnd);
    EXPECT_EQ(1u, ReadModelLine(ctx_.get()));
    EXPECT_STREQ("", ctx_->Line);
}

TEST_F(ModelReaderTest, TokenKeywordAndOptionReaders) {
    Open("*Default:Resolution;x 600\n  *PageSize  Letter/US Letter : \"\"\n");
    ASSERT_EQ(0u, ReadModelLine(ctx_.get()));
    char token[80];
    ReadToken(ctx_.get(), token, sizeof(token));
    EXPECT_STREQ("*DefaultResolution;", token);
    EXPECT_STREQ("x 600", ctx_->Cursor);
    char small[5];
    ReadToken(ctx_.get(), small, sizeof(small));
    EXPECT_STREQ("x", small);
    ASSERT_EQ(0u, ReadModelLine(ctx_.get()));
    EXPECT_EQ(10, ReadKeyword(ctx_.get(), ModelKeywordTable));
    char name[128];
    ReadOptionName(ctx_.get(), name, sizeof(name));
    EXPECT_STREQ("Letter/US Letter", name);
    EXPECT_STREQ(" \"\"", ctx_->Cursor);
    // At the end of the input the keyword reader reports -1 and the option reader
    // leaves its output alone.
    ASSERT_EQ(1u, ReadModelLine(ctx_.get()));
    EXPECT_EQ(-1, ReadKeyword(ctx_.get(), ModelKeywordTable));
    std::strcpy(name, "kept");
    ReadOptionName(ctx_.get(), name, sizeof(name));
    EXPECT_STREQ("kept", name);
}

TEST_F(ModelReaderTest, QuotedStringStopsAtItsFieldSize) {
    Open("*NickName: \"abcdefgh\" rest\n");
    ASSERT_EQ(0u, ReadModelLine(ctx_.get()));
    char out[5];
    EXPECT_EQ(5u, ReadQuotedString(ctx_.get(), out, sizeof(out)));
    EXPECT_STREQ("abcd", out);
    EXPECT_STREQ(" rest", ctx_->Cursor);
}

TEST(ModelStrings, SizeAndEquality) {
    EXPECT_EQ(1u, AnsiStringSize(""));
    EXPECT_EQ(3u, AnsiStringSize("A4"));
    EXPECT_TRUE(AnsiStringEqual("", ""));
    EXPECT_TRUE(AnsiStringEqual("B4 (JIS)", "B4 (JIS)"));
    EXPECT_FALSE(AnsiStringEqual("A4", "a4"));
    EXPECT_FALSE(AnsiStringEqual("A4", "A4 "));
    EXPECT_EQ(11u, LookupNameCode("Helv-Italic", FontCodeTable));
}

// The refills are what the NT 3.51 loader does; they are asked for once per piece.
TEST(ModelParse, RefillIsCalledPerPiece) {
    const std::string text = Repeat("*OutPJL 1\r\n", 500);  // 5500 bytes
    Parsed parsed;
    auto ctx = std::make_unique<ModelParseContext>();
    PieceSource source{text, 0, 2048, 0};
    InitModelParse(&parsed.header, parsed.body.get());
    std::memset(ctx.get(), 0, sizeof(ModelParseContext));
    ctx->Cursor = ctx->Line;
    ctx->hView = &source;
    ctx->Refill = RefillFromPieces;
    EXPECT_EQ(1, ParseModelDescription(&parsed.header, parsed.body.get(), ctx.get()));
    EXPECT_EQ(4, source.refills);  // 2048 + 2048 + 1404 + the empty read
    EXPECT_EQ(model_flag::OutPJL, parsed.header.Flags);
}

}  // namespace
