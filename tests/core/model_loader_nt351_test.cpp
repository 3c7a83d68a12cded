// The NT 3.51 libraries' model loader: the block read through 2048-byte file reads
// equals the packing of the whole text, the last parse is held by name, and the held
// name follows only whole parses; also on two threads at once.
#include <gtest/gtest.h>

#if defined(QEL_FLAVOUR_GR3) || defined(QEL_FLAVOUR_UI3)

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/model_cache.h"
#include "core/model_loader_nt351.h"
#include "core/services.h"
#include "tests/core/devmode_test_model.h"
#include "platform/base/testing.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates an existing file, so a test can change a model's text under a name the loader already
// holds. Binary mode keeps each CR LF as the two bytes the piece offsets count on.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Size is the block's first 32-bit field and gives the length to copy. The result is a copy, so it
// stays valid after the block is freed; the block itself is not freed here. Null gives an empty
// vector, which the tests read as failure.
Bytes BlockBytes(const ModelData* model) {
    if (model == nullptr) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(model);
    uint32_t size;
    std::memcpy(&size, p, 4);
    return Bytes(p, p + size);
}

// Reads through the loader and frees the block; empty for null.
Bytes Read(const std::u16string& path) {
    // The bytes are copied before the block is freed. A null result takes the same path and
    // reaches FreeCoreBlock as null.
    ModelData* model = ReadModelDescription(path.c_str());
    Bytes bytes = BlockBytes(model);
    FreeCoreBlock(model);
    return bytes;
}

// The text parsed from one whole view and packed, as the mapping loaders do; the block
// is as long as its Size field, which may be less than the room asked for.
Bytes Packed(const std::string& text) {
    devmode_test::TestModel model(text);
    // The copy is taken while the local model still exists, so the returned bytes do not depend on
    // its lifetime.
    return BlockBytes(model.Get());
}

// The file's text packed from one whole view.
Bytes Compiled(const std::u16string& path) {
    // Each UTF-16 unit is cut to one char, which is right only for ASCII paths. The case with an
    // accented file name therefore does not go through this helper.
    const std::string narrow(path.begin(), path.end());
    return Packed(ReadText(narrow));
}

// Widens byte by byte without decoding UTF-8, so only ASCII paths come out right. The accented
// names in the held-parse cases are appended as UTF-16 literals for that reason.
std::u16string Wide(const fs::path& p) {
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());
}

// The tests read an empty string as nothing being held. The longest name that fits the buffer is
// MAX_PATH - 1 = 259 characters plus the terminator, the limit the long-name cases probe.
std::u16string HeldName() {
    WCHAR held[MAX_PATH];
    GetHeldModelDescriptionName(held);
    return std::u16string(held);
}

// Fits in one 2048-byte piece, so loading it costs two ReadFile calls, one for the data and one
// that finds the end. The paper and slot names hold bytes above 0x7F, and the GrayPattern line
// gives the short-header test something to leave out.
const char kSmallModel[] =
    "*NickName: \"QEL Test A3\"\r\n"
    "*LanguageLevel: \"2\"\r\n"
    "*DefaultResolution: 600\r\n"
    "*SetResolution 600: \"\"\r\n"
    "*SetResolution 300: \"\"\r\n"
    "*DefaultPageSize: A4\r\n"
    "*PageSize A4: \"\"\r\n"
    "*PageSize \x82\xcd\x82\xaa\x82\xab: \"\"\r\n"
    "*ImageableArea A4: \"18 19 577 823\"\r\n"
    "*PaperDimension A4: \"595 842\"\r\n"
    "*DefaultInputSlot: \xce\xaf\xca\xdf 1\r\n"
    "*InputSlot \xce\xaf\xca\xdf 1: \"\"\r\n"
    "*DefaultFont: Courier\r\n"
    "*Font Courier: \"\"\r\n"
    "*FontCacheMemSize: 4096 256000 50000 300 3000 3000\r\n"
    "*GrayPattern: 1 2 \"FF 00 FF 00 FF 00 FF 00\"\r\n";

// Differs from kSmallModel in nick name and papers, so a block built from the wrong one compares
// unequal. It is also appended after padding to show that parsing carries on correctly past a
// piece boundary.
const char kOtherModel[] =
    "*NickName: \"QEL Other B4\"\r\n"
    "*LanguageLevel: 2\r\n"
    "*DefaultPageSize: B4\r\n"
    "*PageSize B4: \"\"\r\n";

// Gives each test its own directory and a loader that holds nothing, and checks for leaked blocks
// and handles at the end. The helpers are public because the lambdas in the held-parse table call
// them through a reference from outside the class.
class ModelLoader351Test : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qel_loader351_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        InitModelDescriptionLock();
        standin::ResetFaults();
        // The baseline is read after the lock is made and compared after it is deleted, so the
        // counts agree only if the lock itself leaves no difference in them.
        globals_ = standin::LiveGlobalBlocks();
        handles_ = standin::LiveHandles();
    }
    void TearDown() override {
        // The lock goes first, so that the counts below are taken once the loader has given up its
        // state.
        DeleteModelDescriptionLock();
        standin::ResetFaults();
        EXPECT_EQ(globals_, standin::LiveGlobalBlocks());
        EXPECT_EQ(handles_, standin::LiveHandles());
        fs::remove_all(dir_);
    }

public:
    std::u16string Write(const std::string& name, const std::string& text) {
        WriteText(dir_ / name, text);
        return Wide(dir_ / name);
    }
    // The count runs on from the last ResetFaults. Tests either reset first and expect an exact
    // number, or remember a value and compare the difference.
    long Reads() const { return standin::CallCount(standin::Service::ReadFile); }
    bool CacheFileLeft() const {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            std::string ext = entry.path().extension().string();
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which a plain char above 0x7F can have. Upper-casing lets .vbp and .VBP both
            // count as a cache file.
            for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (ext == ".VBP") return true;
        }
        return false;
    }
    fs::path dir_;
    long globals_ = 0, handles_ = 0;
};

// ---- the block: 2048-byte pieces against the whole view -------------------------------

struct TextCase {
    const char* name;
    std::string text;
};

// The texts are built around multiples of 2048, where one ReadFile ends and the next begins.
// Changing a repeat count or a literal moves the boundary and can silently turn a case into an
// ordinary one.
std::vector<TextCase> TextCases() {
    const std::string sample = ReadText(fs::path(QEL_SAMPLES_DIR) / "TESSA3.DAT");
    // A line that starts before a piece boundary and ends after it, its CR LF split by it.
    std::string acrossBoundary = Repeat("*OutPJL 1\r\n", 185);  // 2035 bytes
    // The line starts at offset 2035, so the boundary at 2048 falls 13 bytes into it, right after
    // the B of the quoted text. The value has to be joined from two reads.
    acrossBoundary += "*NickName: \"Boundary\"\r\n";            // the CR LF ends at 2058
    // Both bytes of the line end are in the first piece, so the second piece starts with the first
    // byte of kOtherModel.
    std::string crlfSplit = Repeat(" ", 2046) + "\r\n" + kOtherModel;  // CR at 2046, LF at 2047
    // The LF at offset 2048 opens the second piece, so the pair must still count as one line end
    // when its halves come from different reads.
    std::string crAtEnd = Repeat(" ", 2047) + "\r\n" + kOtherModel;    // CR last of a piece
    // The quoted text starts at offset 12, so 2036 of its characters lie in the first piece and
    // the other 64 in the second.
    std::string quotedOverPieces = std::string("*NickName: \"") + Repeat("N", 2100) + "\"\r\n" + kOtherModel;
    // The line end lies at offset 4000, inside the second piece. kSmallModel then starts at 4002
    // and is itself cut by the boundary at 4096.
    std::string longLine = Repeat("*", 4000) + "\r\n" + kSmallModel;
    std::string slots;
    for (int i = 0; i < 17; ++i) slots += "*InputSlot S" + std::to_string(i) + ": \"\"\r\n";
    // sizeof counts the literal's closing NUL, hence the 1 taken off. For the 4096 case, 372 lines
    // of 11 bytes make 4092 and four blanks fill the rest. Texts that end exactly on a boundary
    // check that the read which returns nothing ends the parse cleanly.
    return {
        {"the sample model", sample},
        {"a small model", kSmallModel},
        {"another model", kOtherModel},
        {"an empty file", ""},
        {"exactly 2048 bytes", std::string(kOtherModel) + Repeat(" ", 2048 - (sizeof kOtherModel - 1))},
        {"exactly 4096 bytes", Repeat("*OutPJL 1\r\n", 372) + Repeat(" ", 4)},
        {"a line across a piece boundary", acrossBoundary},
        {"CR LF split by a piece boundary", crlfSplit},
        {"CR the last byte of a piece", crAtEnd},
        {"a quoted text over pieces", quotedOverPieces},
        {"a 4000-character line", longLine},
        {"17 input slots", slots + kOtherModel},
        {"no line end at the end", std::string(kOtherModel) + "*OutPJL 1"},
    };
}

TEST_F(ModelLoader351Test, BlockEqualsTheWholeTextPackedWithOneReadPerPieceAndNoMapping) {
    int index = 0;
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.name);
        // Each case needs a new file name: a repeated one would be answered from the held parse,
        // and the new text would never be read.
        const std::u16string path = Write("model" + std::to_string(index++) + ".dat", c.text);
        const Bytes expected = Packed(c.text);
        // The mapping loader packs the same block from the file (it cannot map an empty one).
        if (!c.text.empty()) {
            ModelData* mapped = CompileModelDescription(path.c_str());
            EXPECT_EQ(expected, BlockBytes(mapped));
            FreeCoreBlock(mapped);
        }
        // The mapping loader above has made file and mapping calls of its own. Clearing the
        // counters here leaves only those of the call under test.
        standin::ResetFaults();
        const Bytes block = Read(path);
        EXPECT_EQ(expected, block);

        // One call per started piece plus the one that returns no bytes: an empty file takes 1,
        // 2048 bytes take 2, and 2058 or 4096 bytes take 3.
        EXPECT_EQ(static_cast<long>((c.text.size() + 2047) / 2048 + 1), Reads());
        EXPECT_EQ(0, standin::CallCount(standin::Service::CreateFileMapping));
        EXPECT_EQ(0, standin::CallCount(standin::Service::MapViewOfFile));
        EXPECT_FALSE(CacheFileLeft());
        // This holds for the empty file too: reading it to its end is a whole parse, so its name
        // is held.
        EXPECT_EQ(path, HeldName());
    }
}

TEST_F(ModelLoader351Test, PackedBlockHasTheShortHeaderAndNoGrayPatterns) {
    const Bytes block = Read(Write("small.dat", kSmallModel));
    ASSERT_GE(block.size(), 68u);
    // NickNameOffset is the fourth 32-bit field, at byte 12. The nick name comes right after the
    // header, so its offset also tells the header's length: 68, which is 8 less than the header
    // with the gray-pattern count and offset.
    uint32_t nickNameOffset;
    std::memcpy(&nickNameOffset, block.data() + 12, 4);
    EXPECT_EQ(68u, nickNameOffset);
    // The nick name in UTF-16 right after the 68 bytes.
    EXPECT_EQ('Q', block[68]);
    EXPECT_EQ(0, block[69]);
}

// ---- the held parse -------------------------------------------------------------------

struct HeldCase {
    const char* name;
    // Runs the case on the loader; the fixture gives the directory.
    std::function<void(ModelLoader351Test&, const fs::path&)> run;
};

// Each case starts with nothing held and with the counters at zero. The cases are void lambdas, so
// a failed ASSERT leaves only its own case and the loop goes on to the next.
TEST_F(ModelLoader351Test, HeldParseRules) {
    const std::vector<HeldCase> cases = {
        {"the same path twice: two blocks alike, the file read once",
         [](ModelLoader351Test& t, const fs::path& dir) {
             const std::u16string path = t.Write("a.dat", kSmallModel);
             ModelData* first = ReadModelDescription(path.c_str());
             const long reads = t.Reads();
             ModelData* second = ReadModelDescription(path.c_str());
             ASSERT_NE(nullptr, first);
             ASSERT_NE(nullptr, second);
             // Each call packs a new block from the held parse, so both callers own what they get
             // and must free it separately.
             EXPECT_NE(first, second);
             EXPECT_EQ(BlockBytes(first), BlockBytes(second));
             EXPECT_EQ(reads, t.Reads());
             EXPECT_EQ(1, standin::CallCount(standin::Service::CreateFile));
             FreeCoreBlock(first);
             FreeCoreBlock(second);
             (void)dir;
         }},
        {"ASCII case differences name the same file",
         [](ModelLoader351Test& t, const fs::path& dir) {
             const std::u16string path = t.Write("a.dat", kSmallModel);
             const Bytes expected = Read(path);
             const long reads = t.Reads();
             std::u16string upper = Wide(dir) + u"/A.DAT";
             EXPECT_EQ(expected, Read(upper));  // A.DAT does not exist: the held parse answers
             EXPECT_EQ(reads, t.Reads());
         }},
        {"other letters are not folded",
         [](ModelLoader351Test&, const fs::path& dir) {
             // The wide name has the single unit U+00E9, while the file on disk is named with its
             // two UTF-8 bytes. The capital differs only by case, so folding beyond ASCII would
             // answer from the held parse instead of failing.
             const std::u16string path = Wide(dir) + u"/\u00e9.dat";
             WriteText(dir / "\xc3\xa9.dat", kSmallModel);
             ASSERT_FALSE(Read(path).empty());
             EXPECT_TRUE(Read(Wide(dir) + u"/\u00c9.dat").empty());  // not held, and missing
         }},
        {"a changed file is seen only after another model in between",
         [](ModelLoader351Test& t, const fs::path& dir) {
             const std::u16string a = t.Write("a.dat", kSmallModel);
             const std::u16string b = t.Write("b.dat", kOtherModel);
             const Bytes before = Read(a);
             WriteText(dir / "a.dat", kOtherModel);
             // The held parse is matched by name alone; the new contents on disk are not noticed.
             EXPECT_EQ(before, Read(a));
             EXPECT_EQ(Compiled(b), Read(b));
             // Reading b replaced the single held parse, so a is read from disk again and now
             // gives the new text's block.
             EXPECT_EQ(Compiled(a), Read(a));
             EXPECT_NE(before, Read(a));
         }},
        {"a missing file gives null and keeps the held model for its own name",
         [](ModelLoader351Test& t, const fs::path& dir) {
             const std::u16string a = t.Write("a.dat", kSmallModel);
             const Bytes expected = Read(a);
             // The open fails before the held parse is touched, so a is still answered below
             // without a read.
             EXPECT_TRUE(Read(Wide(dir) + u"/missing.dat").empty());
             EXPECT_EQ(a, HeldName());
             const long reads = t.Reads();
             EXPECT_EQ(expected, Read(a));
             EXPECT_EQ(reads, t.Reads());
         }},
        {"an empty name gives null at once",
         [](ModelLoader351Test& t, const fs::path&) {
             EXPECT_EQ(nullptr, ReadModelDescription(u""));
             EXPECT_EQ(nullptr, ReadModelDescription(nullptr));
             EXPECT_EQ(0, standin::CallCount(standin::Service::CreateFile));
             (void)t;
         }},
        {"a failed read gives null and holds nothing",
         [](ModelLoader351Test& t, const fs::path&) {
             // 400 lines of 11 bytes are 4400 bytes, or three pieces. Failing the second read
             // therefore strikes after 2048 bytes have already been parsed.
             const std::u16string a = t.Write("a.dat", Repeat("*OutPJL 1\r\n", 400));
             const std::u16string b = t.Write("b.dat", kOtherModel);
             ASSERT_FALSE(Read(b).empty());
             standin::FailAt(standin::Service::ReadFile, 2);
             EXPECT_TRUE(Read(a).empty());
             // The model held before is gone as well: b was held until this read began, and the
             // unfinished parse of a must not answer under either name.
             EXPECT_EQ(u"", HeldName());
             // Neither name answers from the partial parse: both are read again.
             const long reads = t.Reads();
             EXPECT_EQ(Compiled(b), Read(b));
             // The text of b fits one piece, so reading it again costs the data read and the one
             // that finds the end.
             EXPECT_EQ(reads + 2, t.Reads());
             EXPECT_EQ(Compiled(a), Read(a));
         }},
        {"a failed first read also holds nothing",
         [](ModelLoader351Test& t, const fs::path&) {
             const std::u16string a = t.Write("a.dat", kSmallModel);
             standin::FailAt(standin::Service::ReadFile, 1);
             EXPECT_TRUE(Read(a).empty());
             EXPECT_EQ(u"", HeldName());
             EXPECT_EQ(Compiled(a), Read(a));
         }},
        {"a failed allocation gives null; the parse stays held",
         [](ModelLoader351Test& t, const fs::path&) {
             const std::u16string a = t.Write("a.dat", kSmallModel);
             standin::FailAt(standin::Service::GlobalAlloc, 1);
             // The allocation for the block comes after the text has been parsed. The parse is
             // complete and stays held, so the next call only packs it and reads nothing.
             EXPECT_TRUE(Read(a).empty());
             EXPECT_EQ(a, HeldName());
             const long reads = t.Reads();
             EXPECT_EQ(Compiled(a), Read(a));
             EXPECT_EQ(reads, t.Reads());
         }},
        {"a name of 259 characters is held",
         [](ModelLoader351Test& t, const fs::path& dir) {
             const std::string base = dir.string() + "/";
             // With its terminator, a name of 259 characters exactly fills a MAX_PATH buffer of
             // 260.
             const std::string name = base + std::string(259 - base.size(), 'n');
             ASSERT_EQ(259u, name.size());
             WriteText(name, kSmallModel);
             const std::u16string path(name.begin(), name.end());
             ASSERT_FALSE(Read(path).empty());
             EXPECT_EQ(path, HeldName());
             (void)t;
         }},
        {"a name of 260 characters or more is parsed but not held",
         [](ModelLoader351Test& t, const fs::path& dir) {
             for (size_t length : {size_t{260}, size_t{300}}) {
                 // A single file name is limited to 255 bytes on common Linux file systems, so the
                 // length is spread over two folders. That leaves 32 characters for the file at
                 // 260 and 72 at 300.
                 const fs::path folder = dir / std::string(100, 'd') / std::string(100, 'e');
                 fs::create_directories(folder);
                 const std::string base = folder.string() + "/";
                 const std::string name = base + std::string(length - base.size(), 'f');
                 ASSERT_EQ(length, name.size());
                 WriteText(name, kSmallModel);
                 const std::u16string path(name.begin(), name.end());
                 const Bytes expected = Compiled(path);
                 ASSERT_FALSE(expected.empty());
                 EXPECT_EQ(expected, Read(path));
                 EXPECT_EQ(u"", HeldName());
                 const long reads = t.Reads();
                 EXPECT_EQ(expected, Read(path));
                 EXPECT_EQ(reads + 2, t.Reads());  // read again: nothing was held
             }
         }},
        {"a failed open keeps the held model",
         [](ModelLoader351Test& t, const fs::path&) {
             const std::u16string a = t.Write("a.dat", kSmallModel);
             const std::u16string b = t.Write("b.dat", kOtherModel);
             const Bytes expected = Read(a);
             standin::FailAt(standin::Service::CreateFile, 1);
             EXPECT_TRUE(Read(b).empty());
             EXPECT_EQ(a, HeldName());
             EXPECT_EQ(expected, Read(a));
         }},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory and reuse a.dat and b.dat, so a parse left held would
        // answer for the next case. The failed first read, for one, would not reach ReadFile if
        // a.dat were still held.
        DeleteModelDescriptionLock();
        InitModelDescriptionLock();
        standin::ResetFaults();
        c.run(*this, dir_);
        standin::ResetFaults();
        // Checked while the lock still exists and a parse may be held, so the held parse itself
        // must not show up as a live global block.
        EXPECT_EQ(globals_, standin::LiveGlobalBlocks());
        EXPECT_EQ(handles_, standin::LiveHandles());
    }
}

TEST_F(ModelLoader351Test, NothingBeforeTheLockExists) {
    const std::u16string a = Write("a.dat", kSmallModel);
    // SetUp has already made the lock, so it is deleted to get the state before initialization. It
    // is made again below, both for the last check and because TearDown deletes it.
    DeleteModelDescriptionLock();
    EXPECT_EQ(nullptr, ReadModelDescription(a.c_str()));
    EXPECT_EQ(0, standin::CallCount(standin::Service::CreateFile));
    InitModelDescriptionLock();
    EXPECT_EQ(Compiled(a), Read(a));
}

// Two threads alternate between the rows' situations at once: each block is its own
// model's, whatever the other thread made the loader hold meanwhile.
TEST_F(ModelLoader351Test, TwoThreadsEachGetTheirOwnModel) {
    const std::u16string a = Write("a.dat", ReadText(fs::path(QEL_SAMPLES_DIR) / "TESSA3.DAT"));
    const std::u16string b = Write("b.dat", kOtherModel);
    const Bytes expectedA = Compiled(a), expectedB = Compiled(b);
    // Mismatches are counted instead of asserted in the threads. Each thread has its own counter,
    // and the main thread reads it only after join, so the counters need no lock.
    auto worker = [&](const std::u16string& mine, const Bytes& expected, int* bad) {
        for (int i = 0; i < 150; ++i) {
            if (Read(mine) != expected) ++*bad;
            // Runs in 22 of the 150 rounds, mixing failing opens into the other thread's work. A
            // null here must not disturb what either thread gets next.
            if (i % 7 == 0 && !Read(Wide(dir_) + u"/missing.dat").empty()) ++*bad;
        }
    };
    int badA = 0, badB = 0;
    std::thread first(worker, a, expectedA, &badA);
    std::thread second(worker, b, expectedB, &badB);
    first.join();
    second.join();
    EXPECT_EQ(0, badA);
    EXPECT_EQ(0, badB);
}

}  // namespace

#endif
