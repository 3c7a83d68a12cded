// The engine's pool: zeroed and tagged blocks, the live count and injected faults.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/winbase.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

// Checks an allocator by its visible effects: content and alignment of blocks, the last tag, the
// number of live blocks and planned failures. The fixture clears the fault plan before and after a
// test and compares the live count with the one saved at the start, so a block left unfreed fails
// its test. The last test stands apart and shows that the engine's and the system's error
// functions share one value.
constexpr ULONG kTag = 0x76647064;  // "dpdv"

class EngineMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before anything is allocated, so that a plan from an earlier test cannot fire
        // here and the exact call count in TheNthAllocationFails starts afresh.
        standin::ResetFaults();
        baseline_ = standin::engine::LiveAllocations();
    }
    void TearDown() override {
        standin::ResetFaults();
        EXPECT_EQ(standin::engine::LiveAllocations(), baseline_);
    }
    long baseline_ = 0;
};

TEST_F(EngineMemoryTest, ZeroFlagDecidesTheContent) {
    struct Case {
        const char* what;
        ULONG flags;
        ULONG bytes;
        bool zeroed;
    };
    const std::vector<Case> cases = {
        {"zeroed", FL_ZERO_MEMORY, 4096, true},
        {"zeroed odd size", FL_ZERO_MEMORY, 3, true},
        {"not asked to zero", 0, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* block = static_cast<BYTE*>(EngAllocMem(c.flags, c.bytes, kTag));
        ASSERT_NE(block, nullptr);
        // The alignment is demanded of the 3-byte block as well.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        bool allZero = true;
        for (ULONG i = 0; i < c.bytes; ++i) allZero = allZero && block[i] == 0;
        // Without the zero flag this demands a nonzero byte somewhere in the 64, so code that
        // counts on zeroes is found out.
        EXPECT_EQ(allZero, c.zeroed);
        EngFreeMem(block);
    }
}

TEST_F(EngineMemoryTest, TagsAndLiveCount) {
    void* first = EngAllocMem(FL_ZERO_MEMORY, 10, 0x31313131);
    EXPECT_EQ(standin::engine::LastAllocTag(), 0x31313131u);
    void* second = EngAllocMem(0, 0, 0x32323232);  // an empty block is still a block
    EXPECT_EQ(standin::engine::LastAllocTag(), 0x32323232u);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(standin::engine::LiveAllocations(), baseline_ + 2);
    EngFreeMem(first);
    EXPECT_EQ(standin::engine::LiveAllocations(), baseline_ + 1);
    // Freeing twice, null, or something the pool never gave out changes nothing.
    EngFreeMem(first);
    EngFreeMem(nullptr);
    // The address of a local variable stands for a pointer the pool does not know.
    int notFromThePool = 0;
    EngFreeMem(&notFromThePool);
    EXPECT_EQ(standin::engine::LiveAllocations(), baseline_ + 1);
    EngFreeMem(second);
}

// The plan fires once: calls 1 and 2 succeed, 3 returns null and 4 succeeds again. The failed call
// is counted too, hence 4 calls but 3 live blocks.
TEST_F(EngineMemoryTest, TheNthAllocationFails) {
    standin::FailAt(standin::Service::EngAllocMem, 3);
    std::vector<void*> blocks;
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        SetLastError(0);
        void* block = EngAllocMem(FL_ZERO_MEMORY, 16, kTag);
        EXPECT_EQ(block == nullptr, i == 3);
        if (block == nullptr) {
            EXPECT_EQ(EngGetLastError(), ERROR_NOT_ENOUGH_MEMORY);
        }
        blocks.push_back(block);
    }
    EXPECT_EQ(standin::engine::LiveAllocations(), baseline_ + 3);
    EXPECT_EQ(standin::CallCount(standin::Service::EngAllocMem), 4);
    // The list still holds the null of the failed call, and freeing null changes nothing.
    for (void* block : blocks) EngFreeMem(block);
}

TEST(EngineLastErrorTest, IsTheThreadsLastError) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(EngGetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
