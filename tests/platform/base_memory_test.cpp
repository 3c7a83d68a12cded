// Global memory, heaps, leak counts and fault injection of the Win32 base stand-in.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

class BaseMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { standin::ResetFaults(); }
    void TearDown() override { standin::ResetFaults(); }
};

TEST_F(BaseMemoryTest, ZeroInitFillsAndFixedHandleIsThePointer) {
    const long before = standin::LiveGlobalBlocks();
    HGLOBAL block = GlobalAlloc(GPTR, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(standin::LiveGlobalBlocks(), before + 1);
    EXPECT_EQ(GlobalLock(block), block);
    EXPECT_EQ(GlobalSize(block), 64u);
    const auto* bytes = static_cast<const BYTE*>(block);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(standin::LiveGlobalBlocks(), before);
}

TEST_F(BaseMemoryTest, MoveableBlockCountsLocks) {
    HGLOBAL handle = GlobalAlloc(GHND, 8);
    ASSERT_NE(handle, nullptr);
    void* first = GlobalLock(handle);
    ASSERT_NE(first, nullptr);
    // A moveable handle is not the address of the data, so callers must go through GlobalLock.
    // With GPTR the two are equal.
    EXPECT_NE(first, handle);
    // The second lock gives the same address and raises the count to 2, so two unlocks are needed
    // to bring it to 0.
    EXPECT_EQ(GlobalLock(handle), first);
    EXPECT_NE(GlobalUnlock(handle), FALSE);  // still locked once
    // A planted value proves that the unlock itself sets ERROR_SUCCESS. FALSE alone is ambiguous,
    // as the third unlock also returns it, and only the last error tells the two apart.
    SetLastError(1234);
    EXPECT_EQ(GlobalUnlock(handle), FALSE);  // now unlocked: FALSE with no error
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(GlobalUnlock(handle), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_EQ(GlobalFree(handle), nullptr);
}

TEST_F(BaseMemoryTest, FreeOfUnknownHandleGivesItBack) {
    int notABlock = 0;
    // GlobalFree returns null on success and the handle on failure. A stack address was never
    // allocated, so it has to be recognised as unknown and not released.
    EXPECT_EQ(GlobalFree(&notABlock), &notABlock);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 4);
    ASSERT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block);  // a second free is refused, not a double free
    EXPECT_EQ(GlobalSize(block), 0u);
}

TEST_F(BaseMemoryTest, ZeroSizeBlockIsDistinctAndFreeable) {
    HGLOBAL a = GlobalAlloc(GMEM_FIXED, 0);
    HGLOBAL b = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both blocks are alive here, so equal addresses would mean that two allocations share one
    // handle.
    EXPECT_NE(a, b);
    // Size 0 is a valid answer for this block, but it is also what a freed handle gives, so it
    // cannot prove that a block is alive.
    EXPECT_EQ(GlobalSize(a), 0u);
    EXPECT_EQ(GlobalFree(a), nullptr);
    EXPECT_EQ(GlobalFree(b), nullptr);
}

TEST_F(BaseMemoryTest, HeapDestroyFreesWhatIsLeft) {
    const long before = standin::LiveHeapBlocks();
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    // One block is freed by hand and the other is left for HeapDestroy, so the live count goes
    // from before + 2 to before + 1 and then back to before.
    void* kept = HeapAlloc(heap, HEAP_ZERO_MEMORY, 32);
    void* freed = HeapAlloc(heap, 0, 16);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(freed, nullptr);
    EXPECT_EQ(static_cast<BYTE*>(kept)[31], 0);
    EXPECT_EQ(standin::LiveHeapBlocks(), before + 2);
    EXPECT_TRUE(HeapFree(heap, 0, freed));
    EXPECT_FALSE(HeapFree(heap, 0, freed));  // not in the heap any more
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Freeing null succeeds and leaves the count alone, unlike the repeated free above.
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(standin::LiveHeapBlocks(), before + 1);
    EXPECT_TRUE(HeapDestroy(heap));
    EXPECT_EQ(standin::LiveHeapBlocks(), before);
    // A destroyed heap handle must still be recognised as dead: both a second destroy and an
    // allocation from it fail without touching the old heap.
    EXPECT_FALSE(HeapDestroy(heap));
    EXPECT_EQ(HeapAlloc(heap, 0, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(BaseMemoryTest, BlockOfOneHeapIsNotFreedThroughAnother) {
    HANDLE one = HeapCreate(0, 0, 0);
    HANDLE other = HeapCreate(0, 0, 0);
    void* block = HeapAlloc(one, 0, 8);
    EXPECT_FALSE(HeapFree(other, 0, block));
    // The refused free leaves the block with its owner, which can still release it.
    EXPECT_TRUE(HeapFree(one, 0, block));
    EXPECT_TRUE(HeapDestroy(one));
    EXPECT_TRUE(HeapDestroy(other));
}

// ---- fault injection -----------------------------------------------------------------

TEST_F(BaseMemoryTest, FailAtFailsExactlyTheNthCall) {
    // Calls 1 and 2 succeed, call 3 fails and calls 4 and 5 succeed again, so the fault is spent
    // once it has fired.
    standin::FailAt(standin::Service::GlobalAlloc, 3);
    std::vector<HGLOBAL> blocks;
    for (int call = 1; call <= 5; ++call) {
        SCOPED_TRACE(call);
        SetLastError(0);
        HGLOBAL block = GlobalAlloc(GPTR, 4);
        if (call == 3) {
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
        } else {
            EXPECT_NE(block, nullptr);
            blocks.push_back(block);
        }
    }
    // The failed call is counted too: four blocks were returned, yet the count is 5.
    EXPECT_EQ(standin::CallCount(standin::Service::GlobalAlloc), 5);
    for (HGLOBAL block : blocks) GlobalFree(block);
}

TEST_F(BaseMemoryTest, FailAlwaysUntilResetAndZeroCancels) {
    HANDLE heap = HeapCreate(0, 0, 0);
    standin::FailAlways(standin::Service::HeapAlloc, true);
    EXPECT_EQ(HeapAlloc(heap, 0, 1), nullptr);
    EXPECT_EQ(HeapAlloc(heap, 0, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    standin::ResetFaults();
    // ResetFaults clears the call count as well as the fault, so the two failed calls above are
    // forgotten.
    EXPECT_EQ(standin::CallCount(standin::Service::HeapAlloc), 0);
    standin::FailAt(standin::Service::HeapAlloc, 1);
    // Position 0 withdraws the pending fault, otherwise the next HeapAlloc would be the first call
    // and fail.
    standin::FailAt(standin::Service::HeapAlloc, 0);
    void* block = HeapAlloc(heap, 0, 1);
    EXPECT_NE(block, nullptr);
    // The block needs no HeapFree of its own, since destroying the heap releases it.
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST_F(BaseMemoryTest, FaultsOfOneServiceLeaveOthersAlone) {
    standin::FailAlways(standin::Service::EngAllocMem, true);
    // ShouldFail can be asked directly, so the settings of a service are tested without calling
    // the service itself.
    EXPECT_TRUE(standin::ShouldFail(standin::Service::EngAllocMem));
    EXPECT_FALSE(standin::ShouldFail(standin::Service::WritePrinter));
    HGLOBAL block = GlobalAlloc(GPTR, 1);
    EXPECT_NE(block, nullptr);
    GlobalFree(block);
}

}  // namespace
