// The stored Shift-JIS glyph set: its conversion into the engine's record, the checks on
// a malformed resource, and the generated set itself.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/base/testing.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "render/driver_state.h"

namespace {

// Little-endian bytes of a stored set.
struct Stored {
    // The bytes are pushed low byte first whatever the host's order: U16(0x8140) gives 40 81. U16
    // drops anything above 16 bits, and U32 relies on that order by writing its low half first.
    std::vector<BYTE> bytes;
    void U16(uint32_t v) {
        bytes.push_back(static_cast<BYTE>(v));
        bytes.push_back(static_cast<BYTE>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
};

// A run covers consecutive characters: handles[i] belongs to wcLow + i, and the vector's length
// becomes the run's glyph count.
struct RunSpec {
    uint16_t wcLow;
    std::vector<uint32_t> handles;
};

// A stored set: header, 8 bytes a run, the handles of all runs in run order.
std::vector<BYTE> MakeStored(const std::vector<RunSpec>& runs) {
    Stored s;
    uint32_t glyphs = 0;
    for (const RunSpec& r : runs) glyphs += static_cast<uint32_t>(r.handles.size());
    // This length covers the header and the run table but not the handles: three runs give 16 + 24
    // = 40.
    s.U32(16 + 8 * static_cast<uint32_t>(runs.size()));
    s.U32(0);
    s.U32(glyphs);
    s.U32(static_cast<uint32_t>(runs.size()));
    for (const RunSpec& r : runs) {
        s.U16(r.wcLow);
        s.U16(static_cast<uint32_t>(r.handles.size()));
        // The stored run has a 32-bit zero where the engine's run has its handle pointer; the
        // conversion has to supply the pointer.
        s.U32(0);
    }
    // Nothing in a run says where its handles start; the place follows from the glyph counts of
    // the runs before it.
    for (const RunSpec& r : runs) {
        for (uint32_t h : r.handles) s.U32(h);
    }
    return s.bytes;
}

// The handle of a character in a set, or -1.
long HandleOf(const FD_GLYPHSET* set, uint32_t wc) {
    // The end of a run is exclusive: with a run of two from 0x0020, 0x0021 takes phg[1] and 0x0022
    // falls through to -1.
    for (ULONG r = 0; r < set->cRuns; ++r) {
        const WCRUN& run = set->awcrun[r];
        if (wc >= run.wcLow && wc < uint32_t{run.wcLow} + run.cGlyphs) return static_cast<long>(run.phg[wc - run.wcLow]);
    }
    return -1;
}

// Each test is also a leak check: the engine's live allocations must be back at their starting
// count, so a set that was returned has to be freed with EngFreeMem and a refused one must leave
// nothing behind.
class StoredGlyphSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        before_ = standin::engine::LiveAllocations();
    }
    void TearDown() override {
        // An armed failure must not reach the next test.
        standin::ResetFaults();
        EXPECT_EQ(standin::engine::LiveAllocations(), before_);
    }
    long before_ = 0;
};

TEST_F(StoredGlyphSetTest, ThreeRunsReadBackEveryHandle) {
    // 28000000 00000000 05000000 03000000 | 2000 0200 00000000 | 4100 0100 00000000 |
    // 0030 0200 00000000 | 20000000 21000000 41000000 40810000 41810000
    const std::vector<RunSpec> runs = {{0x0020, {0x20, 0x21}}, {0x0041, {0x41}}, {0x3000, {0x8140, 0x8141}}};
    const std::vector<BYTE> stored = MakeStored(runs);
    ASSERT_EQ(stored.size(), 16u + 24u + 20u);
    EXPECT_EQ(std::vector<BYTE>(stored.begin(), stored.begin() + 8),
              (std::vector<BYTE>{0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

    FD_GLYPHSET* set = CopyStoredGlyphSet(stored.data(), static_cast<ULONG>(stored.size()));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->cRuns, 3u);
    EXPECT_EQ(set->cGlyphsSupported, 5u);
    for (size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(set->awcrun[r].wcLow, runs[r].wcLow);
        ASSERT_EQ(set->awcrun[r].cGlyphs, runs[r].handles.size());
        for (size_t i = 0; i < runs[r].handles.size(); ++i) EXPECT_EQ(set->awcrun[r].phg[i], runs[r].handles[i]);
    }
    // The handles lie directly after the run table, one run after the other.
    const BYTE* base = reinterpret_cast<const BYTE*>(set);
    // In memory a run takes 16 bytes instead of the stored 8, so the handles start at 16 + 3 * 16
    // = 64, not at 40 as in the resource. A plain copy of the bytes would fail here.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(set->awcrun[0].phg), base + offsetof(FD_GLYPHSET, awcrun) + 3 * sizeof(WCRUN));
    EXPECT_EQ(set->awcrun[1].phg, set->awcrun[0].phg + 2);
    EXPECT_EQ(set->awcrun[2].phg, set->awcrun[1].phg + 1);
    EXPECT_EQ(HandleOf(set, 0x3001), 0x8141);
    EXPECT_EQ(HandleOf(set, 0x0022), -1);
    EngFreeMem(set);
}

TEST_F(StoredGlyphSetTest, OneRunPointsJustPastTheRunTable) {
    const std::vector<BYTE> stored = MakeStored({{0x0041, {1, 2, 3, 4}}});
    FD_GLYPHSET* set = CopyStoredGlyphSet(stored.data(), static_cast<ULONG>(stored.size()));
    ASSERT_NE(set, nullptr);
    // Header of four 32-bit words plus one of our 64-bit runs.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(set->awcrun[0].phg) - reinterpret_cast<const BYTE*>(set), 32);
    EXPECT_EQ(set->awcrun[0].phg[3], 4u);
    EngFreeMem(set);
}

TEST_F(StoredGlyphSetTest, MalformedResourcesAreRefused) {
    // The sound set is 44 bytes: 16 of header, two runs of 8 and three handles of 4. Each case
    // below spoils one thing in a copy of it, so a refusal can be traced to a single check.
    const std::vector<BYTE> good = MakeStored({{0x0020, {1, 2}}, {0x0030, {3}}});
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than the header", std::vector<BYTE>(good.begin(), good.begin() + 15)});
    cases.push_back({"one handle short", std::vector<BYTE>(good.begin(), good.end() - 1)});
    {
        std::vector<BYTE> b = good;
        b[12] = 0;  // no runs
        cases.push_back({"no runs", b});
    }
    {
        std::vector<BYTE> b = good;
        // 200 runs would need 1600 bytes of table.
        b[12] = 200;  // more runs than bytes
        cases.push_back({"run table past the end", b});
    }
    {
        std::vector<BYTE> b = good;
        // The first run is still in order, so the check has to add up the handles run by run
        // instead of looking at the first alone.
        b[16 + 8 + 2] = 0xFF;  // second run claims 255 glyphs
        cases.push_back({"run handles past the end", b});
    }
    {
        std::vector<BYTE> b = good;
        b[16 + 2] = 0xFF;
        // With the second run's one glyph the sum is 65536, which is 0 in 16 bits.
        b[16 + 3] = 0xFF;  // 65535 glyphs: the running count must not wrap
        cases.push_back({"huge run", b});
    }
    {
        std::vector<BYTE> b = good;
        // The runs still add up to 3, so the header's count has to be compared with their sum.
        b[8] = 4;  // glyph count differs from the runs'
        cases.push_back({"glyph count mismatch", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CopyStoredGlyphSet(c.bytes.data(), static_cast<ULONG>(c.bytes.size())), nullptr);
    }
    // The length alone would pass for a header, so the pointer has to be checked before anything
    // is read.
    EXPECT_EQ(CopyStoredGlyphSet(nullptr, 100), nullptr);
}

TEST_F(StoredGlyphSetTest, CopyCarriesTheGeneralTag) {
    // The library tags its memory with two tags: the record's blocks and everything else.
    const std::vector<BYTE> stored = MakeStored({{0x0041, {1}}});
    FD_GLYPHSET* set = CopyStoredGlyphSet(stored.data(), static_cast<ULONG>(stored.size()));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(standin::engine::LastAllocTag(), kPdevMemTag);
    EngFreeMem(set);
}

TEST_F(StoredGlyphSetTest, AllocationFailureGivesNull) {
    const std::vector<BYTE> stored = MakeStored({{0x0041, {1}}});
    // The first allocation from here on fails; TearDown then confirms that nothing stayed
    // allocated.
    standin::FailAt(standin::Service::EngAllocMem, 1);
    EXPECT_EQ(CopyStoredGlyphSet(stored.data(), static_cast<ULONG>(stored.size())), nullptr);
}

// ---- the generated Shift-JIS set --------------------------------------------------------------

// The load address of this program, whose resources are the graphics library's.
HANDLE ThisModule() {
    Dl_info info{};
    // The address must lie inside the loaded program for dladdr to find it, so the variable is
    // static; one on the stack belongs to no module.
    static int anchor;
    if (dladdr(&anchor, &info) == 0) return nullptr;
    return info.dli_fbase;
}

// The set is found and converted once for the suite, as the tests only read it. stored_ points
// into the resource and is not freed, while set_ is allocated and is. Either stays null on
// failure, so the tests assert the one they use first.
class SjisGlyphSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ULONG size = 0;
        stored_ = static_cast<const BYTE*>(EngFindResource(ThisModule(), kGlyphSetResourceId, kGlyphSetResourceType, &size));
        size_ = size;
        if (stored_ != nullptr) set_ = CopyStoredGlyphSet(stored_, size_);
    }
    static void TearDownTestSuite() {
        if (set_ != nullptr) EngFreeMem(set_);
        set_ = nullptr;
    }
    static ULONG Word(size_t offset) {
        ULONG v;
        // Copying the bytes avoids reading a 32-bit value through a pointer that may not be
        // aligned for it.
        std::memcpy(&v, stored_ + offset, 4);
        return v;
    }
    static inline const BYTE* stored_ = nullptr;
    static inline ULONG size_ = 0;
    static inline FD_GLYPHSET* set_ = nullptr;
};

TEST_F(SjisGlyphSetTest, CountsAndHeader) {
    ASSERT_NE(stored_, nullptr);
    EXPECT_EQ(Word(0), 16u + 8u * 4247u);  // cjThis
    EXPECT_EQ(Word(4), 0u);                // flAccel
    EXPECT_EQ(Word(8), 7484u);             // characters
    EXPECT_EQ(Word(12), 4247u);            // runs
    EXPECT_EQ(size_, 16u + 8u * 4247u + 4u * 7484u);
    ASSERT_NE(set_, nullptr);
    EXPECT_EQ(set_->awcrun[0].wcLow, 0x0020);
    const WCRUN& last = set_->awcrun[set_->cRuns - 1];
    // The last character is the run's start plus its count less one; here it is the full-width yen
    // sign.
    EXPECT_EQ(last.wcLow + last.cGlyphs - 1, 0xFFE5);
}

TEST_F(SjisGlyphSetTest, SampleCodes) {
    ASSERT_NE(set_, nullptr);
    struct Case {
        const char* what;
        uint32_t wc;
        long code;
    };
    // A handle is the Shift-JIS code itself, with the lead byte above the trail byte. Where
    // several codes stand for one character the lowest is kept, but after the left-out lead bytes
    // are gone: EEEF is below FA40, yet FA40 is expected for 0x2170.
    const std::vector<Case> cases = {
        {"space", 0x0020, 0x20},
        {"A", 0x0041, 0x41},
        {"tilde", 0x007E, 0x7E},
        {"half-width a", 0xFF71, 0xB1},
        {"half-width semi-voiced mark", 0xFF9F, 0xDF},
        {"ideographic space", 0x3000, 0x8140},
        {"hiragana a", 0x3042, 0x82A0},
        {"first level-1 kanji", 0x4E9C, 0x889F},
        {"full-width yen", 0xFFE5, 0x818F},
        {"approximately equal: lowest of 81E0 and 8790", 0x2252, 0x81E0},
        {"because: lowest of 81E6 and 879A", 0x2235, 0x81E6},
        {"small roman one: EEEF left out, FA40 kept", 0x2170, 0xFA40},
        {"full-width not sign: lowest of 81CA, EEF9, FA54", 0xFFE2, 0x81CA},
        {"user-defined area left out", 0xE000, -1},
        {"control characters left out", 0x000A, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HandleOf(set_, c.wc), c.code);
    }
}

TEST_F(SjisGlyphSetTest, OnlyCodesOfTheRanges) {
    ASSERT_NE(set_, nullptr);
    for (ULONG r = 0; r < set_->cRuns; ++r) {
        if (r > 0) {
            const WCRUN& prev = set_->awcrun[r - 1];
            // Strictly greater, because a run that starts right where the last one ended should
            // have been part of it: after 0x0020 with two glyphs, 0x0022 fails and 0x0023 passes.
            // It also proves ascending order without overlap.
            ASSERT_GT(set_->awcrun[r].wcLow, prev.wcLow + prev.cGlyphs) << r;  // maximal runs
        }
        for (USHORT i = 0; i < set_->awcrun[r].cGlyphs; ++i) {
            const HGLYPH h = set_->awcrun[r].phg[i];
            // Single-byte codes have no lead byte, so they are checked here and skip the tests
            // below.
            if (h < 0x100) {
                ASSERT_TRUE((h >= 0x20 && h <= 0x7E) || (h >= 0xA1 && h <= 0xDF)) << std::hex << h;
                continue;
            }
            const HGLYPH lead = h >> 8;
            const HGLYPH trail = h & 0xFF;
            ASSERT_TRUE((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) << std::hex << h;
            // These lead bytes lie inside the ranges just accepted, so they need a check of their
            // own. F0 to F9 is the user-defined area, and the characters under ED and EE have
            // codes elsewhere, as EEEF has in FA40.
            ASSERT_FALSE(lead == 0xED || lead == 0xEE || (lead >= 0xF0 && lead <= 0xF9)) << std::hex << h;
            // 7F is never a trail byte, which splits the range in two.
            ASSERT_TRUE((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC)) << std::hex << h;
        }
    }
}

}  // namespace
