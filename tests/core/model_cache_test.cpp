// The model-data loader: cache paths, the cache decisions and the check, the slot and
// its sharing across threads, and failure at every allocation and file call.
#include "core/model_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/flavour.h"
#include "core/model_access.h"
#include "core/services.h"
#include "platform/base/testing.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The graphics flavour neither compares file times nor writes the cache.
constexpr bool kUserInterface = !flavour::kKernelMode;

// A small model: Shift-JIS paper (はがき) and slot (ﾎｯﾊﾟ 1) names, every section used.
const char kModelText[] =
    "*NickName: \"QEL Test A3\"\r\n"
    "*LanguageLevel: \"2\"\r\n"
    "*DefaultResolution: 600\r\n"
    "*SetResolution 600: \"\"\r\n"
    "*SetResolution 300: \"\"\r\n"
    "*DuplexDevice: 1\r\n"
    "*OutPJL: 1\r\n"
    "*DefaultPageSize: A4\r\n"
    "*PageSize A4: \"\"\r\n"
    "*PageSize A3: \"\"\r\n"
    "*PageSize \x82\xcd\x82\xaa\x82\xab: \"\"\r\n"
    "*ImageableArea A4: \"18 19 577 823\"\r\n"
    "*PaperDimension A4: \"595 842\"\r\n"
    "*DefaultInputSlot: \xce\xaf\xca\xdf 1\r\n"
    "*InputSlot \xce\xaf\xca\xdf 1: \"\"\r\n"
    "*InputSlot MP: \"\"\r\n"
    "*DefaultFont: Courier\r\n"
    "*Font Courier: \"\"\r\n"
    "*Font Minchou: \"\"\r\n"
    "*FontCacheMemSize: 4096 256000 50000 300 3000 3000\r\n"
    "*GrayPattern: 1 2 \"FF 00 FF 00 FF 00 FF 00\"\r\n";

// A second model with another nick name and no slots, fonts or gray patterns. Tests compare nick
// names to tell which of the two texts a block came from, so the two names must stay different.
const char kOtherModelText[] =
    "*NickName: \"QEL Other B4\"\r\n"
    "*LanguageLevel: 2\r\n"
    "*DefaultPageSize: B4\r\n"
    "*PageSize B4: \"\"\r\n";

// Cache times are set relative to this fixed value, so the age tests don't depend on the clock: an
// offset of 0 or more counts as current and -1 as stale.
constexpr long long kTextTime = 1700000000;  // last-write time of every fixture text

// Field offsets of the header, as stored.
constexpr size_t kSizeAt = 0, kVersionAt = 4, kFlagsAt = 8, kNickNameOffsetAt = 12, kLanguageLevelAt = 16,
                 kResolutionCountAt = 22, kResolutionOffsetAt = 24, kPageSizeCountAt = 28, kPageSizeOffsetAt = 32,
                 kDefaultPageSizeOffsetAt = 36, kInputSlotCountAt = 40, kInputSlotOffsetAt = 44,
                 kDefaultInputSlotOffsetAt = 48, kFontCountAt = 52, kDefaultFontAt = 54, kFontOffsetAt = 56,
                 kFontCacheCountAt = 60, kFontCacheOffsetAt = 64, kGrayPatternCountAt = 68,
                 kGrayPatternOffsetAt = 72;

// Copies the bytes instead of casting the pointer, so an offset that isn't a multiple of four
// works too. There is no bounds check: the caller must make sure that at + 4 lies within the
// block.
uint32_t GetU32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t GetU16(const Bytes& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
// Overwrites in place and never grows the block. A case that changes the length has to resize
// first and then store the matching Size.
void PutU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void PutU16(Bytes& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// Widens byte by byte without decoding, which is right only for ASCII. That is enough for the
// paths built here, which come from the /tmp pattern and plain file names.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Takes the length from the block's own first field, Size, so the model must be non-null and
// complete. The result is a copy that stays usable after the block is freed.
Bytes BlockBytes(const ModelData* model) {
    const auto* p = reinterpret_cast<const uint8_t*>(model);
    uint32_t size;
    std::memcpy(&size, p, 4);
    return Bytes(p, p + size);
}

// A file that can't be opened reads as an empty vector, so a missing cache shows up as a failed
// comparison with the expected bytes and not as an exception.
Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream closes on return, so a write time set by the caller
// afterwards isn't overwritten by a late flush.
void WriteAll(const fs::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Whole seconds only, and -1 for a missing file. A test that just expects the time to differ must
// therefore also check the contents, or an absent file would pass.
long long WriteTimeOf(const fs::path& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return -1;
    return st.st_mtim.tv_sec;
}

// The buffer starts zeroed, so a copy that writes nothing yields an empty string. It holds 127
// characters and the terminator, the same length as the longest name MaximalModelText uses.
std::u16string NickName(const ModelData* model) {
    WCHAR text[128] = {};
    CopyModelNickName(model, text, 128);
    return text;
}

// Blocks of the flavour's allocator, open handles, views and engine modules.
struct LiveCounts {
    long blocks, handles, views, modules;
    bool operator==(const LiveCounts&) const = default;
};
// Compare two snapshots to find a leak. The counts say how many objects are alive, not how large
// they are, so replacing one block by another leaves the snapshot equal.
LiveCounts Live() {
    const long blocks = flavour::kKernelMode ? standin::engine::LiveAllocations() : standin::LiveGlobalBlocks();
    return {blocks, standin::LiveHandles(), standin::LiveViews(), standin::engine::LiveModules()};
}

// A temporary folder with a model description and its cache path.
class ModelCacheTest : public ::testing::Test {
protected:
    // The order matters: the text must exist before it is compiled, and faults are cleared before
    // the baseline so that nothing left from an earlier test distorts it. Compile frees its own
    // block, so taking the baseline before it still holds for the test body.
    void SetUp() override {
        if constexpr (flavour::kNt351) GTEST_SKIP() << "the NT 3.51 flavours have their own loader";
        char pattern[] = "/tmp/qel-cache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        text_ = dir_ / "MODEL.DAT";
        cache_ = dir_ / "MODEL.VBP";
        textW_ = Wide(text_.string());
        WriteText(kModelText);
        standin::ResetFaults();
        baseline_ = Live();
        compiled_ = Compile();
        ASSERT_FALSE(compiled_.empty());
        // A valid cache that the compile could not have made: bit 4 is never set by a keyword.
        marked_ = compiled_;
        // This bit shows where a loaded block came from: with it the loader took the cache file,
        // without it the loader compiled the text. Comparing with compiled_ alone could not tell
        // the two apart.
        PutU32(marked_, kFlagsAt, GetU32(marked_, kFlagsAt) | 0x10);
    }

    // Runs after a skipped or failed SetUp too, when dir_ may still be empty and there is no
    // folder to remove. Faults are cleared first so that a test that stopped early doesn't pass
    // them on.
    void TearDown() override {
        standin::ResetFaults();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The time is set after the write, because writing the file stamps it with the current time.
    void WriteText(const std::string& text) {
        WriteAll(text_, text.data(), text.size());
        standin::SetFileWriteTime(text_.string(), kTextTime);
    }

    // With the default time the cache is exactly as old as the text, which the loader accepts as
    // current. Pass a smaller time for a stale cache.
    void WriteCache(const Bytes& bytes, long long time = kTextTime) {
        WriteAll(cache_, bytes.data(), bytes.size());
        standin::SetFileWriteTime(cache_.string(), time);
    }

    // Goes straight to the compiler, neither reading nor writing a cache file. This gives the
    // expected bytes for a load that has to fall back to the text.
    Bytes Compile() {
        ModelData* model = CompileModelDescription(textW_.c_str());
        if (model == nullptr) return {};
        Bytes bytes = BlockBytes(model);
        FreeCoreBlock(model);
        return bytes;
    }

    // Loads, returns the block's bytes (empty for null) and frees the block.
    Bytes Load() {
        ModelData* model = LoadModelData(textW_.c_str());
        if (model == nullptr) return {};
        Bytes bytes = BlockBytes(model);
        FreeCoreBlock(model);
        return bytes;
    }

    // The cache writer works through a temporary file that is then moved into place, so a name
    // containing .tmp after a call means an unfinished write was not cleaned up.
    bool TempFileLeft() const {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
        }
        return false;
    }

    fs::path dir_, text_, cache_;
    std::u16string textW_;
    // compiled_ is what a load returns when it goes to the text, marked_ what it returns when it
    // accepts a cache file written from it. They have the same size and differ only in the Flags
    // field.
    Bytes compiled_, marked_;
    LiveCounts baseline_{};
};

// ---- cache paths ---------------------------------------------------------------------

struct PathCase {
    const char* name;
    std::u16string dataFile;
    std::u16string cache;  // empty: no cache
};

TEST(ModelCachePath, BuildsTheCacheNameOrRefuses) {
    // This prefix is 3 + 240 + 1 = 244 characters. The longest name that fits then has 11 letters
    // and .DAT: 244 + 11 + 4 = 259, plus the terminator 260. Without a dot, 255 characters grow to
    // 259 and still fit, while 256 would grow to 260 and leave no room for the terminator.
    const std::u16string longDir = u"D:\\" + std::u16string(240, u'A') + u"\\";
    const std::vector<PathCase> cases = {
        {"extension replaced", u"D:\\DRIVERS\\MODEL.DAT", u"D:\\DRIVERS\\MODEL.VBP"},
        {"no dot: appended", u"D:\\DRIVERS\\MODEL", u"D:\\DRIVERS\\MODEL.VBP"},
        {"dot only in a directory", u"D:\\DRV.V2\\MODEL", u"D:\\DRV.V2\\MODEL.VBP"},
        {"dot only in a Linux directory", u"/srv/drv.d/model", u"/srv/drv.d/model.VBP"},
        {"last of two extensions", u"D:\\DRIVERS\\MODEL.TAR.DAT", u"D:\\DRIVERS\\MODEL.TAR.VBP"},
        {"trailing dot", u"D:\\DRIVERS\\MODEL.", u"D:\\DRIVERS\\MODEL.VBP"},
        {"bare name", u"MODEL.DAT", u"MODEL.VBP"},
        {"the file itself is a VBP", u"D:\\DRIVERS\\MODEL.VBP", u""},
        {"the file itself in other case", u"D:\\DRIVERS\\model.vbp", u""},
        {"empty", u"", u""},
        // 259 characters in, 259 out: the longest that fits MAX_PATH.
        {"longest that fits", longDir + std::u16string(259 - longDir.size() - 4, u'M') + u".DAT",
         longDir + std::u16string(259 - longDir.size() - 4, u'M') + u".VBP"},
        {"no dot, 255 characters", longDir + std::u16string(255 - longDir.size(), u'M'),
         longDir + std::u16string(255 - longDir.size(), u'M') + u".VBP"},
        {"no dot, 256 characters: .VBP does not fit", longDir + std::u16string(256 - longDir.size(), u'M'), u""},
        {"longer than MAX_PATH", longDir + std::u16string(300, u'M') + u".DAT", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR out[MAX_PATH];
        // Filled without any terminator, so the comparison below holds only if the function ends
        // the string itself. On refusal it must also leave an empty string, not a half-built path.
        std::fill(std::begin(out), std::end(out), u'#');
        const BOOL made = MakeModelCachePath(out, c.dataFile.c_str());
        EXPECT_EQ(made != FALSE, !c.cache.empty());
        EXPECT_EQ(std::u16string(out), c.cache);
    }
}

// ---- the check and the cache decisions -----------------------------------------------

struct CacheCase {
    const char* name;
    // A function that changes nothing and a null function mean different things: the first writes
    // marked_ as it is, the second writes no file.
    std::function<void(Bytes&)> mutate;  // on the valid cache; null: no cache file at all
    long long cacheAge;                  // seconds after the text's write time
    bool timeFault;                      // GetFileTime fails
    // The two columns differ only for a stale cache and an unreadable write time. The graphics
    // flavour doesn't look at times and takes both, while the user interface refuses both and
    // compiles.
    bool usedByUserInterface;
    bool usedByGraphics;
};

// Each damaged case starts from the valid block and breaks one rule, keeping the other fields
// consistent where it can, so that the intended check is the one that refuses it. The count cases
// use one more than the limits that MaximalModelText fills: 16 resolutions, 32 papers, 16 slots,
// 128 fonts, 16 font-cache records and 128 gray patterns.
std::vector<CacheCase> CacheCases() {
    const auto keep = [](Bytes&) {};
    return {
        {"current: same write time", keep, 0, false, true, true},
        {"newer than the text", keep, 10, false, true, true},
        {"stale: one second older", keep, -1, false, false, true},
        {"write time unreadable", keep, 0, true, false, true},
        {"no cache file", nullptr, 0, false, false, false},
        {"empty file", [](Bytes& b) { b.clear(); }, 0, false, false, false},
        {"header only: 76 bytes",
         [](Bytes& b) {
             // The last header field starts at 72 and takes four bytes, so 76 bytes is the bare
             // header. Size is set to match the new length, which leaves the tables pointing past
             // the end as the reason for refusal.
             b.resize(76);
             PutU32(b, kSizeAt, 76);
         },
         0, false, false, false},
        {"Size above the file length", [](Bytes& b) { PutU32(b, kSizeAt, static_cast<uint32_t>(b.size() + 4)); }, 0,
         false, false, false},
        {"Size below the file length", [](Bytes& b) { b.push_back(0); }, 0, false, false, false},
        {"far too large", [](Bytes& b) {
             // Resizing appends zeros, and Size is raised with it. The length and the field
             // therefore agree, and only the upper limit is broken.
             b.resize(kMaxModelDataSize + 1);
             PutU32(b, kSizeAt, static_cast<uint32_t>(b.size()));
         },
         0, false, false, false},
        {"version 1023", [](Bytes& b) { PutU32(b, kVersionAt, 1023); }, 0, false, false, false},
        {"language level 1", [](Bytes& b) { PutU32(b, kLanguageLevelAt, 1); }, 0, false, false, false},
        {"language level 3", [](Bytes& b) { PutU32(b, kLanguageLevelAt, 3); }, 0, false, false, false},
        {"17 resolutions", [](Bytes& b) { PutU16(b, kResolutionCountAt, 17); }, 0, false, false, false},
        {"33 papers", [](Bytes& b) { PutU32(b, kPageSizeCountAt, 33); }, 0, false, false, false},
        {"17 slots", [](Bytes& b) { PutU32(b, kInputSlotCountAt, 17); }, 0, false, false, false},
        {"129 fonts", [](Bytes& b) { PutU16(b, kFontCountAt, 129); }, 0, false, false, false},
        {"17 font-cache records", [](Bytes& b) { PutU32(b, kFontCacheCountAt, 17); }, 0, false, false, false},
        {"129 gray patterns", [](Bytes& b) { PutU32(b, kGrayPatternCountAt, 129); }, 0, false, false, false},
        {"resolutions run past Size",
         [](Bytes& b) { PutU32(b, kResolutionOffsetAt, static_cast<uint32_t>(b.size() - 2)); }, 0, false, false,
         false},
        {"paper table offset wraps", [](Bytes& b) { PutU32(b, kPageSizeOffsetAt, 0xFFFFFFF0u); }, 0, false, false,
         false},
        {"slot table inside the header", [](Bytes& b) { PutU32(b, kInputSlotOffsetAt, 8); }, 0, false, false, false},
        {"font-cache record starts at Size",
         [](Bytes& b) { PutU32(b, kFontCacheOffsetAt, static_cast<uint32_t>(b.size())); }, 0, false, false, false},
        {"gray pattern one byte short",
         [](Bytes& b) { PutU32(b, kGrayPatternOffsetAt, static_cast<uint32_t>(b.size() - 11)); }, 0, false, false,
         false},
        {"default paper name outside",
         [](Bytes& b) { PutU32(b, kDefaultPageSizeOffsetAt, static_cast<uint32_t>(b.size())); }, 0, false, false,
         false},
        {"default slot name in the header", [](Bytes& b) { PutU32(b, kDefaultInputSlotOffsetAt, 4); }, 0, false,
         false, false},
        {"paper name unterminated at the end",
         [](Bytes& b) {
             // The first paper record begins with the offset of its name. Pointing that offset at
             // the last byte, which is no longer zero, gives a name that would only end beyond the
             // block.
             b.back() = 'X';
             PutU32(b, GetU32(b, kPageSizeOffsetAt), static_cast<uint32_t>(b.size() - 1));
         },
         0, false, false, false},
        {"slot name of 128 characters",
         [](Bytes& b) {
             // Two steps lead to the name: the header gives the slot table, and the first record
             // there gives the name's offset. The fill is cut to the bytes left in the block so
             // that the change itself stays inside the vector; a name that reaches the end that
             // way has no terminator either.
             const uint32_t slotName = GetU32(b, GetU32(b, kInputSlotOffsetAt));
             const size_t room = b.size() - slotName;
             std::memset(b.data() + slotName, 'S', room < 128 ? room : 128);
         },
         0, false, false, false},
        // Inside the block, but not what the library can use.
        {"one font too many: the count runs into the font-cache records",
         [](Bytes& b) { PutU16(b, kFontCountAt, static_cast<uint16_t>(GetU16(b, kFontCountAt) + 1)); }, 0, false,
         false, false},
        {"font code 3 has no font resource", [](Bytes& b) { b[GetU32(b, kFontOffsetAt)] = 3; }, 0, false, false,
         false},
        {"font code 57 has no font resource", [](Bytes& b) { b[GetU32(b, kFontOffsetAt) + 1] = 57; }, 0, false,
         false, false},
        {"default font 4 has no font resource", [](Bytes& b) { PutU16(b, kDefaultFontAt, 4); }, 0, false, false,
         false},
        {"one resolution too many: into the default paper name",
         [](Bytes& b) { PutU16(b, kResolutionCountAt, static_cast<uint16_t>(GetU16(b, kResolutionCountAt) + 1)); },
         0, false, false, false},
        {"one font-cache record too many: into the gray patterns",
         [](Bytes& b) { PutU32(b, kFontCacheCountAt, GetU32(b, kFontCacheCountAt) + 1); }, 0, false, false, false},
        {"slot table over the paper table",
         [](Bytes& b) { PutU32(b, kInputSlotOffsetAt, GetU32(b, kPageSizeOffsetAt)); }, 0, false, false, false},
        {"nick name not after the header", [](Bytes& b) { PutU32(b, kNickNameOffsetAt, 80); }, 0, false, false,
         false},
        {"nick name unterminated",
         [](Bytes& b) { std::memset(b.data() + 76, 'A', b.size() - 76); }, 0, false, false, false},
    };
}

// Puts each case through the check and then through a full load. Text and cache are rebuilt every
// round, because in the user-interface flavour the previous load may have rewritten the cache
// file.
TEST_F(ModelCacheTest, CacheDecisions) {
    for (const auto& c : CacheCases()) {
        SCOPED_TRACE(c.name);
        WriteText(kModelText);
        std::error_code ignored;
        fs::remove(cache_, ignored);
        Bytes cache = marked_;
        if (c.mutate) {
            c.mutate(cache);
            WriteCache(cache, kTextTime + c.cacheAge);
            // The check alone decides for the cases that are not about file times.
            const bool valid = c.usedByGraphics || c.usedByUserInterface;
            // A case that either flavour uses has sound contents, so the check must accept it even
            // when the user interface refuses it for its age. The check sees bytes only and knows
            // nothing of file times.
            EXPECT_EQ(CheckModelDataBlock(cache.data(), static_cast<uint32_t>(cache.size())) != FALSE, valid);
        }
        // The fault covers the load alone and is lifted before the files are inspected. An
        // unreadable time must make the user interface treat the cache as not current, not fail
        // the load.
        if (c.timeFault) standin::FailAlways(standin::Service::GetFileTime, true);
        const Bytes loaded = Load();
        standin::ResetFaults();

        const bool used = flavour::kKernelMode ? c.usedByGraphics : c.usedByUserInterface;
        // A valid cache comes back unchanged; anything else is the compiled text.
        EXPECT_EQ(loaded, used ? cache : compiled_);
        // A file that was used stays as it was, and the graphics flavour leaves even a damaged one
        // untouched. Only the user interface replaces a cache it refused, or creates one where
        // none existed.
        if (used || !kUserInterface) {
            EXPECT_EQ(fs::exists(cache_), c.mutate != nullptr);
            if (c.mutate) { EXPECT_EQ(ReadAll(cache_), cache) << "the cache file must be left alone"; }
        } else {
            EXPECT_EQ(ReadAll(cache_), compiled_) << "the cache file must be rewritten";
        }
        if constexpr (flavour::kKernelMode) {
            EXPECT_EQ(standin::CallCount(standin::Service::GetFileTime), 0);
        }
        EXPECT_FALSE(TempFileLeft());
        EXPECT_EQ(Live(), baseline_);
    }
}

// The first load finds no cache and compiles; the second should find the file the first one wrote.
// In the graphics flavour the test ends after showing that no file appears.
TEST_F(ModelCacheTest, CompiledBlockIsWrittenWholeAndReadBack) {
    const Bytes first = Load();
    EXPECT_EQ(first, compiled_);
    if constexpr (!kUserInterface) {
        EXPECT_FALSE(fs::exists(cache_));
        return;
    }
    ASSERT_TRUE(fs::exists(cache_));
    // The file is exactly Size bytes and is the block itself.
    EXPECT_EQ(ReadAll(cache_), compiled_);
    EXPECT_EQ(fs::file_size(cache_), GetU32(compiled_, kSizeAt));
    // The second load takes the cache: the text is not mapped again.
    standin::ResetFaults();
    EXPECT_EQ(Load(), compiled_);
    // The one mapping is that of the cache file. A load that fell back to compiling would have had
    // to map the text as well and raised the count.
    EXPECT_EQ(standin::CallCount(standin::Service::CreateFileMapping), 1);
}

TEST_F(ModelCacheTest, LanguageLevelOtherThanTwoCompilesAndRewritesEveryTime) {
    std::string text = kModelText;
    // Turns the quoted level into a plain 3. The compiler accepts that level but the check takes
    // only 2, so the cache written from this model can never be used.
    text.replace(text.find("\"2\""), 3, "3");
    WriteText(text);
    const Bytes compiled = Compile();
    ASSERT_EQ(GetU32(compiled, kLanguageLevelAt), 3u);
    EXPECT_EQ(Load(), compiled);
    if constexpr (!kUserInterface) return;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A cache stamped in the future would count as current; it is rewritten anyway.
        standin::SetFileWriteTime(cache_.string(), kTextTime + 1000);
        EXPECT_EQ(Load(), compiled);
        // The contents are the same before and after, so only the changed time proves that the
        // file was written again.
        EXPECT_NE(WriteTimeOf(cache_), kTextTime + 1000);
        EXPECT_EQ(ReadAll(cache_), compiled);
    }
}

// The cache matches the old text, and the text then changes to another model and gets a time one
// hour later. The time is set after WriteText because that call resets it to kTextTime.
TEST_F(ModelCacheTest, GraphicsFlavourUsesStaleCacheAfterTheTextChanged) {
    if constexpr (kUserInterface) GTEST_SKIP() << "the user interface rejects a stale cache";
    WriteCache(marked_, kTextTime);
    WriteText(kOtherModelText);
    standin::SetFileWriteTime(text_.string(), kTextTime + 3600);
    EXPECT_EQ(Load(), marked_);
}

// A failure while creating, filling or moving the temporary file must not touch the existing
// cache. The model is compiled before the fault is set, since compiling opens files too, and the
// writer is then called directly so that the fault hits only its own calls.
TEST_F(ModelCacheTest, FailedWriteOrRenameLeavesTheOldCacheWhole) {
    if constexpr (!kUserInterface) GTEST_SKIP() << "the graphics flavour never writes the cache";
    for (auto service : {standin::Service::CreateFile, standin::Service::WriteFile, standin::Service::MoveFile}) {
        SCOPED_TRACE(static_cast<int>(service));
        WriteCache(marked_, kTextTime - 1);  // stale, so the load writes
        ModelData* model = CompileModelDescription(textW_.c_str());
        ASSERT_NE(model, nullptr);
        standin::FailAlways(service, true);
        WriteModelDataCache(textW_.c_str(), model);
        standin::ResetFaults();
        FreeCoreBlock(model);
        EXPECT_EQ(ReadAll(cache_), marked_);
        EXPECT_FALSE(TempFileLeft());
        EXPECT_EQ(Live(), baseline_);
    }
}

// Replacing the extension of this name would give the same name, so the loader must do without a
// cache. Otherwise it would write the compiled block over the model description.
TEST_F(ModelCacheTest, CacheNameThatWouldBeTheTextItselfIsNeverWritten) {
    const fs::path vbpText = dir_ / "MODEL.VBP";
    // One less than the array size, to keep the string's terminating zero out of the file.
    WriteAll(vbpText, kModelText, sizeof kModelText - 1);
    const std::u16string name = Wide(vbpText.string());
    ModelData* model = LoadModelData(name.c_str());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(NickName(model), u"QEL Test A3");
    FreeCoreBlock(model);
    EXPECT_EQ(ReadAll(vbpText), Bytes(kModelText, kModelText + sizeof kModelText - 1));
}

// ---- blocks the packer makes pass the check ---------------------------------------------

std::string MaximalModelText() {
    std::string t;
    const auto line = [&](const std::string& s) { t += s + "\r\n"; };
    // Makes names of 127 characters, the longest that still fit 128 with a terminator. The first
    // two letters carry the index and keep the names distinct: 0 gives AA, 25 gives ZA and 27
    // gives BB.
    const auto name = [](char c, int i) {
        std::string s(127, c);
        s[0] = static_cast<char>('A' + i % 26);
        s[1] = static_cast<char>('A' + i / 26);
        return s;
    };
    line("*NickName: \"" + std::string(127, 'N') + "\"");
    line("*LanguageLevel: 2");
    line("*DefaultPageSize: " + name('d', 0));
    line("*DefaultInputSlot: " + name('e', 0));
    for (int i = 0; i < 16; ++i) line("*SetResolution " + std::to_string(100 + i) + ": \"\"");
    for (int i = 0; i < 32; ++i) line("*PageSize " + name('p', i) + ": \"\"");
    // The areas repeat the names of the 32 papers above, so they describe papers already listed
    // and add no new ones.
    for (int i = 0; i < 32; ++i) line("*ImageableArea " + name('p', i) + ": \"1 2 3 4\"");
    for (int i = 0; i < 16; ++i) line("*InputSlot " + name('s', i) + ": \"\"");
    for (int i = 0; i < 128; ++i) line("*Font Courier: \"\"");
    for (int i = 0; i < 16; ++i) line("*FontCacheMemSize: 1 2 3 4 5 6");
    for (int i = 0; i < 128; ++i) line("*GrayPattern: 1 2 \"01 02 03 04 05 06 07 08\"");
    return t;
}

// The packer and the check must agree on the layout, or the library would refuse its own cache
// files. Each text has language level 2, because the check refuses any other level whatever the
// layout.
TEST_F(ModelCacheTest, PackedBlocksPassTheCheck) {
    struct TextCase {
        const char* name;
        std::string text;
    };
    const std::vector<TextCase> cases = {
        {"small model", kModelText},
        {"no nick name, slots or fonts", "*LanguageLevel: 2\r\n*PageSize A4: \"\"\r\n"},
        {"nothing but the language level", "*LanguageLevel: 2\r\n"},
        {"every section at its maximum", MaximalModelText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(c.text);
        const Bytes block = Compile();
        ASSERT_FALSE(block.empty());
        EXPECT_LE(block.size(), kMaxModelDataSize);
        EXPECT_TRUE(CheckModelDataBlock(block.data(), static_cast<uint32_t>(block.size())));
        // And it round-trips through the cache unchanged.
        fs::remove(cache_);
        EXPECT_EQ(Load(), block);
        if constexpr (kUserInterface) { EXPECT_EQ(ReadAll(cache_), block); }
    }
}

// There is nothing to compile in any of these cases: a missing file, an empty file, an empty name
// and a null name. The result is null, with no cache file made and nothing left allocated or open.
TEST_F(ModelCacheTest, MissingOrEmptyTextGivesNull) {
    const std::u16string missing = Wide((dir_ / "NONE.DAT").string());
    EXPECT_EQ(LoadModelData(missing.c_str()), nullptr);
    WriteText("");
    EXPECT_EQ(LoadModelData(textW_.c_str()), nullptr);
    EXPECT_EQ(LoadModelData(u""), nullptr);
    EXPECT_EQ(LoadModelData(nullptr), nullptr);
    EXPECT_FALSE(fs::exists(cache_));
    EXPECT_EQ(Live(), baseline_);
}

// ---- failure at each allocation and file call ---------------------------------------------

std::vector<standin::Service> FaultServices() {
    using standin::Service;
    // The flavours reach memory and files through different services, so each has its own list. A
    // service that a load doesn't call has a count of zero and simply gets no rounds in the tests.
    if constexpr (flavour::kKernelMode) {
        return {Service::EngAllocMem, Service::EngLoadModule, Service::EngMapModule, Service::EngMultiByteToWideChar,
                Service::CreateFile, Service::GetFileSize, Service::CreateFileMapping, Service::MapViewOfFile};
    } else {
        return {Service::GlobalAlloc,      Service::CreateFile,   Service::GetFileSize,
                Service::GetFileTime,      Service::CreateFileMapping, Service::MapViewOfFile,
                Service::WriteFile,        Service::MoveFile};
    }
}

// First loads without a fault to count the calls to one service, then repeats the load once per
// call with just that call failing. With three calls, for example, it runs three more loads,
// failing the first, the second and the third.
TEST_F(ModelCacheTest, FailureAtEachCallGivesNullOrARightBlockAndLeaksNothing) {
    struct Scenario {
        const char* name;
        bool cacheFile;
        long long cacheAge;
    };
    const Scenario scenarios[] = {{"no cache", false, 0}, {"stale cache", true, -1}, {"current cache", true, 0}};
    Bytes withoutNick = compiled_;
    // The nick name lies between the end of the header at 76 and the resolutions. Zeroing that
    // stretch gives the block expected when the name can't be converted: same length and offsets,
    // empty name.
    std::fill(withoutNick.begin() + 76, withoutNick.begin() + GetU32(compiled_, kResolutionOffsetAt), 0);
    for (const auto& s : scenarios) {
        for (auto service : FaultServices()) {
            // Restores the starting state before every load, since a user-interface load may have
            // written a new cache that would hide the path under test.
            const auto prepare = [&] {
                std::error_code ignored;
                fs::remove(cache_, ignored);
                if (s.cacheFile) WriteCache(marked_, kTextTime + s.cacheAge);
            };
            prepare();
            standin::ResetFaults();
            const Bytes clean = Load();
            const long calls = standin::CallCount(service);
            for (long n = 1; n <= calls; ++n) {
                SCOPED_TRACE(std::string(s.name) + ", service " + std::to_string(static_cast<int>(service)) +
                             ", call " + std::to_string(n));
                prepare();
                standin::ResetFaults();
                standin::FailAt(service, static_cast<int>(n));
                const Bytes loaded = Load();
                standin::ResetFaults();
                // A nick name that does not convert is packed empty; the rest is the model.
                EXPECT_TRUE(loaded.empty() || loaded == clean || loaded == compiled_ || loaded == withoutNick);
                const bool allocation =
                    service == standin::Service::GlobalAlloc || service == standin::Service::EngAllocMem;
                // Without a cache file there is no second way to get the model, so a failed
                // allocation has to end in null. With one, a failure on the cache path can still
                // be made good by compiling.
                if (allocation && !s.cacheFile) { EXPECT_TRUE(loaded.empty()); }
                // Whatever failed, the cache file is absent, the old one or the whole new one.
                if (fs::exists(cache_)) {
                    const Bytes onDisk = ReadAll(cache_);
                    EXPECT_TRUE(onDisk == marked_ || onDisk == compiled_);
                }
                EXPECT_FALSE(TempFileLeft());
                EXPECT_EQ(Live(), baseline_);
            }
        }
    }
}

// ---- the slot ---------------------------------------------------------------------------

class ModelSlotTest : public ModelCacheTest {
protected:
    void SetUp() override {
        ModelCacheTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be checked here before the text and the printers are set up.
        if (IsSkipped() || HasFatalFailure()) return;
        otherText_ = dir_ / "OTHER.DAT";
        WriteAll(otherText_, kOtherModelText, sizeof kOtherModelText - 1);
        storeOpen_ = standin::spooler::OpenStore(":memory:");
        ASSERT_TRUE(storeOpen_);
        ASSERT_TRUE(AddPrinter(u"P1", textW_));
        ASSERT_TRUE(AddPrinter(u"P2", Wide(otherText_.string())));
        p1_ = Open(u"P1");
        p2_ = Open(u"P2");
        ASSERT_NE(p1_, nullptr);
        ASSERT_NE(p2_, nullptr);
        InitModelDataSlot();
        // Taken after the printers are open and the slot is initialised, so what these hold is
        // part of the baseline and only model blocks and leaks show up as differences.
        slotBaseline_ = Live();
    }

    // Undoes SetUp in reverse: the slot's block, the printer handles, the store, and last the
    // folder. The handles may be null and the store closed if SetUp stopped early.
    void TearDown() override {
        FreeModelDataSlot();
        if (p1_ != nullptr) ClosePrinter(p1_);
        if (p2_ != nullptr) ClosePrinter(p2_);
        if (storeOpen_) standin::spooler::CloseStore();
        ModelCacheTest::TearDown();
    }

    static bool AddPrinter(const std::u16string& name, const std::u16string& dataFile) {
        standin::spooler::PrinterSetup setup;
        setup.name = name;
        setup.dataFile = dataFile;
        return standin::spooler::AddPrinter(setup);
    }

    // Takes the name by value because OpenPrinterW wants a pointer to writable characters, which
    // the local copy provides.
    static HANDLE Open(std::u16string name) {
        HANDLE h = nullptr;
        if (!OpenPrinterW(name.data(), &h, nullptr)) return nullptr;
        return h;
    }

    fs::path otherText_;
    HANDLE p1_ = nullptr;
    HANDLE p2_ = nullptr;
    bool storeOpen_ = false;
    LiveCounts slotBaseline_{};
};

// Follows the count through 2, 1 and 0 and then one release too many. A count of zero doesn't free
// the block; it only allows the slot to be replaced or freed later.
TEST_F(ModelSlotTest, SamePrinterSharesOneBlockUntilReleased) {
    ModelData* a = GetModelData(p1_);
    ModelData* b = GetModelData(p1_);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(NickName(a), u"QEL Test A3");
    if constexpr (!kUserInterface) {
        // No slot: each caller owns its block.
        EXPECT_NE(a, b);
        EXPECT_EQ(BlockBytes(a), BlockBytes(b));
        EXPECT_EQ(ReadModelDataSlot().Data, nullptr);
        ReleaseModelData(a);
        ReleaseModelData(b);
        EXPECT_EQ(Live(), slotBaseline_);
        return;
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(ReadModelDataSlot().RefCount, 2);
    EXPECT_EQ(std::u16string(ReadModelDataSlot().DataFile), textW_);
    ReleaseModelData(a);
    EXPECT_EQ(ReadModelDataSlot().RefCount, 1);
    ReleaseModelData(b);
    EXPECT_EQ(ReadModelDataSlot().RefCount, 0);
    EXPECT_EQ(ReadModelDataSlot().Data, a) << "a block no one holds stays for the next caller";
    // Never below zero: the block stays and the count stays 0.
    ReleaseModelData(a);
    EXPECT_EQ(ReadModelDataSlot().RefCount, 0);
    EXPECT_EQ(ReadModelDataSlot().Data, a);
    ModelData* again = GetModelData(p1_);
    EXPECT_EQ(again, a);
    EXPECT_EQ(ReadModelDataSlot().RefCount, 1);
    ReleaseModelData(again);
    // Freeing the slot here lets the leak check see the state without the kept block. The slot is
    // initialised again because TearDown frees it once more.
    FreeModelDataSlot();
    EXPECT_EQ(Live(), slotBaseline_);
    InitModelDataSlot();
}

// The slot holds one model only, and a block in use can't be replaced. The second model therefore
// gets a block outside the slot, and its release must free that block without lowering the slot's
// count.
TEST_F(ModelSlotTest, AnotherModelWhileHeldIsSeparateAndFreedByItsRelease) {
    if constexpr (!kUserInterface) GTEST_SKIP() << "the graphics flavour keeps no slot";
    ModelData* held = GetModelData(p1_);
    ASSERT_NE(held, nullptr);
    const LiveCounts withOne = Live();
    ModelData* other = GetModelData(p2_);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, held);
    EXPECT_EQ(NickName(other), u"QEL Other B4");
    EXPECT_EQ(ReadModelDataSlot().Data, held);
    EXPECT_EQ(ReadModelDataSlot().RefCount, 1);
    ReleaseModelData(other);
    EXPECT_EQ(Live(), withOne) << "the separate block is freed by its release";
    EXPECT_EQ(ReadModelDataSlot().RefCount, 1);
    ReleaseModelData(held);
}

TEST_F(ModelSlotTest, AnotherModelWhenNoneHeldReplacesTheSlot) {
    if constexpr (!kUserInterface) GTEST_SKIP() << "the graphics flavour keeps no slot";
    ModelData* first = GetModelData(p1_);
    ASSERT_NE(first, nullptr);
    ReleaseModelData(first);
    // The block is still counted here although no one holds it. Replacing it frees one block and
    // adds one, so the same snapshot must result.
    const LiveCounts withOne = Live();
    ModelData* second = GetModelData(p2_);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ReadModelDataSlot().Data, second);
    EXPECT_EQ(ReadModelDataSlot().RefCount, 1);
    EXPECT_EQ(std::u16string(ReadModelDataSlot().DataFile), Wide(otherText_.string()));
    EXPECT_EQ(Live(), withOne) << "the old block is freed when replaced";
    ReleaseModelData(second);
}

// Folders of 40 characters are added until the path is at least 280 long, more than MAX_PATH
// allows. The model still loads, but the slot can't store its path, so the caller gets a block of
// its own that its release must free.
TEST_F(ModelSlotTest, PathTooLongForTheSlotIsHandedOutUnkept) {
    if constexpr (!kUserInterface) GTEST_SKIP() << "the graphics flavour keeps no slot";
    fs::path deep = dir_;
    while (deep.string().size() < 280) deep /= std::string(40, 'd');
    fs::create_directories(deep);
    const fs::path longText = deep / "MODEL.DAT";
    WriteAll(longText, kModelText, sizeof kModelText - 1);
    ASSERT_TRUE(AddPrinter(u"P3", Wide(longText.string())));
    HANDLE p3 = Open(u"P3");
    ASSERT_NE(p3, nullptr);
    ModelData* model = GetModelData(p3);
    // Closed before the model is used, which shows that the block doesn't depend on the handle. It
    // also keeps the handle out of the final leak check.
    ClosePrinter(p3);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(NickName(model), u"QEL Test A3");
    EXPECT_EQ(ReadModelDataSlot().Data, nullptr);
    EXPECT_FALSE(fs::exists(deep / "MODEL.VBP")) << "no cache for a path that does not fit";
    ReleaseModelData(model);
    EXPECT_EQ(Live(), slotBaseline_);
}

// Each thread writes only its own element of the two vectors, and the main thread reads them after
// the joins, so they need no lock.
TEST_F(ModelSlotTest, ThreadsAskingAtOnceForTheSamePrinterShareOneBlock) {
    if constexpr (!kUserInterface) GTEST_SKIP() << "the graphics flavour keeps no slot";
    constexpr int kThreads = 8;
    std::vector<ModelData*> got(kThreads, nullptr);
    std::vector<uint16_t> countSeen(kThreads, 0);
    std::latch allHold(kThreads);
    std::latch allChecked(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            got[t] = GetModelData(p1_);
            // The first latch holds the threads until all eight have their reference, and the
            // second until all have read the count. Without them an early release or a late
            // request could make a thread see anything below 8.
            allHold.arrive_and_wait();
            countSeen[t] = ReadModelDataSlot().RefCount;
            allChecked.arrive_and_wait();
            ReleaseModelData(got[t]);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_NE(got[t], nullptr);
        EXPECT_EQ(got[t], got[0]);
        EXPECT_EQ(countSeen[t], kThreads);
    }
    EXPECT_EQ(ReadModelDataSlot().RefCount, 0);
    EXPECT_EQ(ReadModelDataSlot().Data, got[0]);
}

// Neighbouring threads ask for different printers in the same round, and each thread switches
// printer from round to round. Requests thus meet a slot that is empty, shared, held by the other
// model or free to replace, in no fixed order, and each must still return the right model.
TEST_F(ModelSlotTest, ThreadsAskingForDifferentPrintersGetTheirOwnModels) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const bool first = (t + i) % 2 == 0;
                ModelData* model = GetModelData(first ? p1_ : p2_);
                // Counted in an atomic because several threads may find an error at once; the
                // total is checked after the joins.
                if (model == nullptr || NickName(model) != (first ? u"QEL Test A3" : u"QEL Other B4")) ++wrong;
                ReleaseModelData(model);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(ReadModelDataSlot().RefCount, 0);
    FreeModelDataSlot();
    EXPECT_EQ(Live(), slotBaseline_);
    InitModelDataSlot();
}

TEST_F(ModelSlotTest, FailureAtEachCallOfGetModelDataLeaksNothing) {
    using standin::Service;
    const std::vector<Service> services =
        flavour::kKernelMode
            ? std::vector<Service>{Service::EngAllocMem, Service::EngGetPrinterDriver, Service::EngLoadModule,
                                   Service::EngMapModule}
            : std::vector<Service>{Service::GlobalAlloc, Service::GetPrinterDriver, Service::CreateFile,
                                   Service::CreateFileMapping, Service::MapViewOfFile};
    for (auto service : services) {
        std::error_code ignored;
        fs::remove(cache_, ignored);
        standin::ResetFaults();
        ModelData* clean = GetModelData(p1_);
        ASSERT_NE(clean, nullptr);
        const Bytes expected = BlockBytes(clean);
        ReleaseModelData(clean);
        // The slot would keep the block and answer the next request without loading. Emptying it,
        // and removing the cache file before each round, makes the failing run repeat the calls
        // that were counted.
        FreeModelDataSlot();
        InitModelDataSlot();
        const long calls = standin::CallCount(service);
        for (long n = 1; n <= calls; ++n) {
            SCOPED_TRACE("service " + std::to_string(static_cast<int>(service)) + ", call " + std::to_string(n));
            fs::remove(cache_, ignored);
            standin::ResetFaults();
            standin::FailAt(service, static_cast<int>(n));
            ModelData* model = GetModelData(p1_);
            standin::ResetFaults();
            // A fault that only spoils writing the cache may still leave a usable model. Whatever
            // is returned must equal the clean block byte for byte.
            if (model != nullptr) { EXPECT_EQ(BlockBytes(model), expected); }
            // Also called when the request failed, so ReleaseModelData has to accept null. After
            // the slot is freed and set up again, the counts must be back at the baseline, whether
            // the model was kept, handed out separately or never made.
            ReleaseModelData(model);
            FreeModelDataSlot();
            InitModelDataSlot();
            EXPECT_EQ(Live(), slotBaseline_);
        }
    }
}

}  // namespace
