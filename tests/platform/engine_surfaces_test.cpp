// The engine's surfaces: device surfaces, bitmaps in every format with their strides and
// scan order, association with a device and its driver record, locks and deletion,
// erasing, fault points; and the printer's port as the engine reports it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "spooler_fixture.h"

namespace {

// Gives each test a device with no driver record bound yet, and checks afterwards that no surface
// or lock is left over. Tests must delete their surfaces and pair their locks themselves. The
// number of live surfaces is compared with the one at the start, so a test expects its own
// surfaces on top of liveBefore_.
class EngineSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Faults are cleared first, so that one left armed by an earlier test cannot break the
        // creation of the device.
        standin::ResetFaults();
        liveBefore_ = standin::engine::LiveSurfaces();
        hdev_ = standin::engine::CreateDevice(nullptr, u"driver", u"data");
        ASSERT_NE(hdev_, nullptr);
    }
    void TearDown() override {
        standin::engine::DeleteDevice(hdev_);
        EXPECT_EQ(standin::engine::LiveSurfaces(), liveBefore_);
        EXPECT_EQ(standin::engine::LiveSurfaceLocks(), 0);
        standin::ResetFaults();
    }

    // The bytes of row y (0 = top) of a locked bitmap.
    static std::vector<BYTE> Row(const SURFOBJ* so, LONG y, size_t bytes) {
        // pvScan0 is the top row in either scan order and the stride is negative for bottom-up
        // bitmaps, so the same sum finds row y in both.
        const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + int64_t{y} * so->lDelta;
        return std::vector<BYTE>(row, row + bytes);
    }

    HDEV hdev_ = nullptr;
    long liveBefore_ = 0;
};

// A stand-in for the driver's record; the engine only passes it on.
int gDriverRecord;
DHPDEV const kDriverRecord = &gDriverRecord;

TEST_F(EngineSurfaceTest, DeviceSurfaceCarriesTheDriversRecordOnceAssociated) {
    // An arbitrary value that is compared but not followed as a pointer; the surface has to hand
    // it back unchanged.
    auto* dhsurf = reinterpret_cast<DHSURF>(0x1234);
    HSURF hsurf = EngCreateDeviceSurface(dhsurf, SIZEL{4961, 7016}, BMF_24BPP);
    ASSERT_NE(hsurf, nullptr);
    EXPECT_EQ(standin::engine::LiveSurfaces(), liveBefore_ + 1);

    SURFOBJ* so = EngLockSurface(hsurf);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, STYPE_DEVICE);
    EXPECT_EQ(so->dhsurf, dhsurf);
    EXPECT_EQ(so->hsurf, hsurf);
    EXPECT_EQ(so->sizlBitmap.cx, 4961);
    EXPECT_EQ(so->sizlBitmap.cy, 7016);
    EXPECT_EQ(so->iBitmapFormat, BMF_24BPP);
    // The driver keeps the pixels of a device surface, so the engine has no address to show for
    // them.
    EXPECT_EQ(so->pvBits, nullptr);
    EXPECT_EQ(so->pvScan0, nullptr);
    EXPECT_EQ(so->hdev, nullptr);
    EXPECT_EQ(so->dhpdev, nullptr);
    EngUnlockSurface(so);

    // The engine learns the driver's record after the surface is associated; a later
    // lock shows it.
    ASSERT_TRUE(EngAssociateSurface(hsurf, hdev_, 0x4FB));
    EXPECT_EQ(standin::engine::SurfaceHooks(hsurf), 0x4FBu);
    EXPECT_FALSE(standin::engine::IsBandingSurface(hsurf));
    so = EngLockSurface(hsurf);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->hdev, hdev_);
    // Associated, but the device has no driver record yet, so the surface has none to show.
    EXPECT_EQ(so->dhpdev, nullptr);
    EngUnlockSurface(so);
    standin::engine::BindDevicePdev(hdev_, kDriverRecord);
    // Locked again after the record was bound, since a later lock is what is promised to show it.
    so = EngLockSurface(hsurf);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->dhpdev, kDriverRecord);

    // A device surface has no pixels to erase or band into.
    RECTL all{0, 0, 10, 10};
    // Cleared so that the code read two lines down comes from this erase.
    EngSetLastError(0);
    EXPECT_FALSE(EngEraseSurface(so, &all, 0xFFFFFF));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    EngUnlockSurface(so);
    EXPECT_FALSE(EngMarkBandingSurface(hsurf));

    standin::engine::SurfaceDescription d;
    ASSERT_TRUE(standin::engine::DescribeSurface(hsurf, &d));
    EXPECT_EQ(d.type, STYPE_DEVICE);
    EXPECT_EQ(d.hdev, hdev_);
    EXPECT_TRUE(EngDeleteSurface(hsurf));
    // The description is looked up by handle, so it fails once the surface is deleted.
    EXPECT_FALSE(standin::engine::DescribeSurface(hsurf, &d));
}

TEST_F(EngineSurfaceTest, AssociationNeedsASurfaceAndADevice) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(bitmap, nullptr);
    // Its address is a valid pointer that no device has, which takes the check beyond a plain null
    // test.
    int notADevice = 0;
    EngSetLastError(0);
    EXPECT_FALSE(EngAssociateSurface(bitmap, &notADevice, 0x403));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(EngAssociateSurface(bitmap, nullptr, 0x403));
    // The refused associations must not have stored their hooks.
    EXPECT_EQ(standin::engine::SurfaceHooks(bitmap), 0u);
    EXPECT_FALSE(EngAssociateSurface(reinterpret_cast<HSURF>(0x77), hdev_, 0x403));

    // Marked before it is associated: the association must keep the banding mark, as the checks
    // below show.
    EXPECT_TRUE(EngMarkBandingSurface(bitmap));
    EXPECT_TRUE(EngAssociateSurface(bitmap, hdev_, 0x403));
    EXPECT_TRUE(standin::engine::IsBandingSurface(bitmap));
    EXPECT_EQ(standin::engine::SurfaceHooks(bitmap), 0x403u);
    EXPECT_TRUE(EngDeleteSurface(bitmap));
    // A deleted handle is gone for every service; it is never given out again.
    EXPECT_FALSE(EngDeleteSurface(bitmap));
    EXPECT_FALSE(EngMarkBandingSurface(bitmap));
    EXPECT_EQ(EngLockSurface(bitmap), nullptr);
    HBITMAP next = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    EXPECT_NE(next, bitmap);
    EXPECT_TRUE(EngDeleteSurface(next));
}

TEST_F(EngineSurfaceTest, BitmapLayoutsByFormatStrideAndScanOrder) {
    struct Case {
        const char* what;
        ULONG format;
        LONG width;
        // Bytes in a row as asked for by the caller, or 0 to let the engine choose.
        LONG lWidth;
        FLONG flags;
        LONG stride;  // expected |lDelta|
    };
    // Left to the engine, rows are rounded up to four bytes: 33 pixels of 1 bit need 5 bytes and
    // get 8, and 3 pixels of 24 bits need 9 and get 12. A row length given by the caller is taken
    // as it is, so 5, 9 and 100 stay.
    const std::vector<Case> cases = {
        {"1 bpp, 1 pixel", BMF_1BPP, 1, 0, BMF_TOPDOWN, 4},
        {"1 bpp, 33 pixels", BMF_1BPP, 33, 0, BMF_TOPDOWN, 8},
        {"1 bpp, 33 pixels, 5-byte rows", BMF_1BPP, 33, 5, BMF_TOPDOWN, 5},
        {"1 bpp, bottom-up", BMF_1BPP, 33, 0, 0, 8},
        {"4 bpp, 9 pixels", BMF_4BPP, 9, 0, BMF_TOPDOWN, 8},
        {"8 bpp, 5 pixels", BMF_8BPP, 5, 0, 0, 8},
        {"16 bpp, 3 pixels", BMF_16BPP, 3, 0, BMF_TOPDOWN, 8},
        {"24 bpp, 3 pixels", BMF_24BPP, 3, 0, 0, 12},
        {"24 bpp, 3 pixels, 9-byte rows", BMF_24BPP, 3, 9, BMF_TOPDOWN, 9},
        {"32 bpp, 3 pixels", BMF_32BPP, 3, 0, BMF_TOPDOWN, 12},
        {"32 bpp, wider rows than needed", BMF_32BPP, 3, 100, 0, 100},
    };
    constexpr LONG kHeight = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HBITMAP bitmap = EngCreateBitmap(SIZEL{c.width, kHeight}, c.lWidth, c.format, c.flags, nullptr);
        ASSERT_NE(bitmap, nullptr);
        SURFOBJ* so = EngLockSurface(bitmap);
        ASSERT_NE(so, nullptr);
        const bool topDown = (c.flags & BMF_TOPDOWN) != 0;
        EXPECT_EQ(so->iType, STYPE_BITMAP);
        EXPECT_EQ(so->iBitmapFormat, c.format);
        EXPECT_EQ(so->dhsurf, nullptr);
        EXPECT_EQ(so->cjBits, static_cast<ULONG>(c.stride * kHeight));
        // A bottom-up bitmap steps backwards through memory to go down the page.
        EXPECT_EQ(so->lDelta, topDown ? c.stride : -c.stride);
        const BYTE* bits = static_cast<const BYTE*>(so->pvBits);
        // The top row is last in memory when the order is bottom-up: with a stride of 8 and 5 rows
        // it starts at byte 32.
        EXPECT_EQ(static_cast<const BYTE*>(so->pvScan0), topDown ? bits : bits + c.stride * (kHeight - 1));
        EXPECT_EQ(so->fjBitmap & BMF_TOPDOWN, c.flags & BMF_TOPDOWN);
        EXPECT_EQ(std::vector<BYTE>(bits, bits + so->cjBits), std::vector<BYTE>(so->cjBits, 0));  // zeroed
        EngUnlockSurface(so);
        EXPECT_TRUE(EngDeleteSurface(bitmap));
    }
}

TEST_F(EngineSurfaceTest, BitmapsThatCannotBeMade) {
    struct Case {
        const char* what;
        SIZEL size;
        LONG lWidth;
        ULONG format;
    };
    // Sizes, formats and strides at fault one at a time. Ten pixels of 8 bits need 10 bytes, so 9
    // is too short; 3 pixels of 24 bits need 9, so 8 is. The last case would take 4 GiB.
    const std::vector<Case> cases = {
        {"no width", {0, 10}, 0, BMF_1BPP},
        {"negative height", {10, -1}, 0, BMF_1BPP},
        {"unknown format 0", {10, 10}, 0, 0},
        {"unknown format 7", {10, 10}, 0, 7},
        {"negative stride", {10, 10}, -4, BMF_8BPP},
        {"stride shorter than a row", {10, 10}, 9, BMF_8BPP},
        {"24 bpp row of 3 pixels in 8 bytes", {3, 1}, 8, BMF_24BPP},
        {"more than 2 GiB", {65536, 65536}, 0, BMF_8BPP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EngCreateBitmap(c.size, c.lWidth, c.format, BMF_TOPDOWN, nullptr), nullptr);
        // A refused bitmap must leave no surface behind in the count.
        EXPECT_EQ(standin::engine::LiveSurfaces(), liveBefore_);
    }
    // Device surfaces have their size and format checked as well, though they hold no pixels.
    EXPECT_EQ(EngCreateDeviceSurface(nullptr, SIZEL{0, 10}, BMF_24BPP), nullptr);
    EXPECT_EQ(EngCreateDeviceSurface(nullptr, SIZEL{10, 10}, 9), nullptr);
}

TEST_F(EngineSurfaceTest, EngineBitsAreZeroedUnlessAskedNotTo) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{64, 2}, 0, BMF_1BPP, BMF_TOPDOWN | BMF_NOZEROINIT | BMF_USERMEM, nullptr);
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* so = EngLockSurface(bitmap);
    ASSERT_NE(so, nullptr);
    // Not zero: code that needs white pixels must erase the page first.
    EXPECT_NE(Row(so, 0, 8), std::vector<BYTE>(8, 0));
    standin::engine::SurfaceDescription d;
    ASSERT_TRUE(standin::engine::DescribeSurface(bitmap, &d));
    EXPECT_EQ(d.createFlags, BMF_TOPDOWN | BMF_NOZEROINIT | BMF_USERMEM);
    // BMF_USERMEM does not make the memory the caller's: with a null pointer the engine provides
    // the bits, and the flags are merely kept as given.
    EXPECT_FALSE(d.callerMemory);
    EXPECT_EQ(d.stride, 8);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(bitmap));
}

TEST_F(EngineSurfaceTest, CallerMemoryOfAnyStrideIsUsedInPlaceAndKept) {
    // Three rows of 7 bytes for 20 pixels of 1 bit, bottom-up: the top row is the last.
    std::vector<BYTE> buffer(21, 0x00);
    // Seven bytes is neither a multiple of four nor the 3 bytes that 20 pixels need, yet the
    // engine must keep to it.
    HBITMAP bitmap = EngCreateBitmap(SIZEL{20, 3}, 7, BMF_1BPP, 0, buffer.data());
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* so = EngLockSurface(bitmap);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->pvBits, buffer.data());
    // Two rows of 7 bytes come before the top row.
    EXPECT_EQ(so->pvScan0, buffer.data() + 14);
    EXPECT_EQ(so->lDelta, -7);
    EXPECT_EQ(so->cjBits, 21u);
    RECTL topRow{0, 0, 20, 1};
    ASSERT_TRUE(EngEraseSurface(so, &topRow, 1));
    // Pixels 0-19 of the top row set, the rest of its bytes and the other rows untouched.
    EXPECT_EQ(buffer, (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                         0xFF, 0xFF, 0xF0, 0, 0, 0, 0}));
    standin::engine::SurfaceDescription d;
    ASSERT_TRUE(standin::engine::DescribeSurface(bitmap, &d));
    EXPECT_TRUE(d.callerMemory);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(bitmap));
    // The caller's buffer outlives the surface (ASan would see a free or a later write).
    buffer[0] = 0x55;
    // Byte 14 begins the top row and still holds what the erase wrote before the surface was
    // deleted.
    EXPECT_EQ(buffer[14], 0xFF);
}

TEST_F(EngineSurfaceTest, EraseCutsToTheBitmapInEveryFormat) {
    struct Case {
        const char* what;
        ULONG format;
        LONG width;
        RECTL rect;
        // The colour is a raw pixel value, of which a format uses as many low bits as it has:
        // 0x1234 writes 0x34 at 8 bits, and an even number writes 0 at 1 bit.
        ULONG color;
        std::vector<BYTE> row;  // row 1 afterwards; rows 0 and 2 stay untouched
    };
    // Right edges are exclusive and the leftmost pixel sits in the high bits. At 1 bit, pixels 3
    // to 12 are the low five bits of byte 0 and the high five of byte 1, giving 0x1F and 0xF8. At
    // 4 bits, pixels 1 to 3 give 0x0A and 0xAA. A rectangle reaching to 32 on a page of 20 still
    // stops at pixel 19, so padding bits stay clear.
    const std::vector<Case> cases = {
        // 20 pixels of 1 bit: 4 bytes a row.
        {"1 bpp white over the row", BMF_1BPP, 20, {0, 1, 20, 2}, 0xFFFFFF, {0xFF, 0xFF, 0xF0, 0x00}},
        {"1 bpp white from pixel 3 to 12", BMF_1BPP, 20, {3, 1, 13, 2}, 0xFFFFFF, {0x1F, 0xF8, 0x00, 0x00}},
        {"1 bpp inside one byte", BMF_1BPP, 20, {9, 1, 11, 2}, 1, {0x00, 0x60, 0x00, 0x00}},
        {"1 bpp even value is bit 0", BMF_1BPP, 20, {0, 1, 20, 2}, 0xFFFFFE, {0x00, 0x00, 0x00, 0x00}},
        {"1 bpp cut at both sides", BMF_1BPP, 20, {-5, 1, 1000, 2}, 1, {0xFF, 0xFF, 0xF0, 0x00}},
        {"1 bpp page raised to 32", BMF_1BPP, 20, {0, 1, 32, 2}, 1, {0xFF, 0xFF, 0xF0, 0x00}},
        {"4 bpp from an odd pixel", BMF_4BPP, 5, {1, 1, 4, 2}, 0xA, {0x0A, 0xAA, 0x00, 0x00}},
        {"8 bpp", BMF_8BPP, 3, {1, 1, 3, 2}, 0x1234, {0x00, 0x34, 0x34, 0x00}},
        {"16 bpp little-endian", BMF_16BPP, 2, {1, 1, 2, 2}, 0xABCD, {0x00, 0x00, 0xCD, 0xAB}},
        {"24 bpp little-endian", BMF_24BPP, 2, {0, 1, 2, 2}, 0x00112233,
         {0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0x00, 0x00}},
        {"32 bpp", BMF_32BPP, 1, {0, 1, 1, 2}, 0x01020304, {0x04, 0x03, 0x02, 0x01}},
        {"empty rectangle", BMF_1BPP, 20, {5, 1, 5, 2}, 1, {0x00, 0x00, 0x00, 0x00}},
        {"rectangle outside", BMF_1BPP, 20, {20, 1, 40, 2}, 1, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // Both scan orders must give the same rows, as Row counts from the top in either.
        for (const FLONG order : {BMF_TOPDOWN, FLONG{0}}) {
            SCOPED_TRACE(::testing::Message() << c.what << (order != 0 ? ", top-down" : ", bottom-up"));
            HBITMAP bitmap = EngCreateBitmap(SIZEL{c.width, 3}, 0, c.format, order, nullptr);
            ASSERT_NE(bitmap, nullptr);
            SURFOBJ* so = EngLockSurface(bitmap);
            ASSERT_NE(so, nullptr);
            const ULONG uniq = so->iUniq;
            RECTL rect = c.rect;
            // An empty rectangle, or one that misses the bitmap, is a success that changes
            // nothing.
            EXPECT_TRUE(EngEraseSurface(so, &rect, c.color));
            EXPECT_EQ(Row(so, 1, c.row.size()), c.row);
            // The rows above and below catch an erase that runs over its top or bottom edge.
            EXPECT_EQ(Row(so, 0, c.row.size()), std::vector<BYTE>(c.row.size(), 0));
            EXPECT_EQ(Row(so, 2, c.row.size()), std::vector<BYTE>(c.row.size(), 0));
            // The number may stay the same but must not go back.
            EXPECT_GE(so->iUniq, uniq);
            EngUnlockSurface(so);
            EXPECT_TRUE(EngDeleteSurface(bitmap));
        }
    }
}

TEST_F(EngineSurfaceTest, EraseRefusesWhatIsNotALockedBitmap) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* so = EngLockSurface(bitmap);
    ASSERT_NE(so, nullptr);
    EXPECT_FALSE(EngEraseSurface(so, nullptr, 1));
    SURFOBJ copy = *so;  // not the engine's object
    RECTL all{0, 0, 8, 8};
    // The copy has the same fields, so it can be told apart by its address alone.
    EXPECT_FALSE(EngEraseSurface(&copy, &all, 1));
    EXPECT_FALSE(EngEraseSurface(nullptr, &all, 1));
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(bitmap));
}

// Follows one surface through two locks and a deletion in between. Deleting takes the handle away
// at once, but the memory and the place in the live count stay until the second unlock.
TEST_F(EngineSurfaceTest, SurfaceDeletedWhileLockedGoesWithItsLastLock) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{16, 16}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* first = EngLockSurface(bitmap);
    SURFOBJ* second = EngLockSurface(bitmap);
    ASSERT_NE(first, nullptr);
    // Two locks share one object and are counted separately, so each needs its own unlock.
    EXPECT_EQ(first, second);
    EXPECT_EQ(standin::engine::LiveSurfaceLocks(), 2);
    EXPECT_TRUE(EngDeleteSurface(bitmap));
    EXPECT_EQ(EngLockSurface(bitmap), nullptr);
    // The locked object stays usable until it is unlocked.
    static_cast<BYTE*>(first->pvScan0)[0] = 1;
    EXPECT_EQ(standin::engine::LiveSurfaces(), liveBefore_ + 1);
    EngUnlockSurface(first);
    // The first unlock leaves one lock standing, so the surface must still be there.
    EXPECT_EQ(standin::engine::LiveSurfaces(), liveBefore_ + 1);
    EngUnlockSurface(second);
    EXPECT_EQ(standin::engine::LiveSurfaces(), liveBefore_);
    // Unlocking what is not locked does nothing.
    SURFOBJ stray{};
    EngUnlockSurface(&stray);
    EngUnlockSurface(nullptr);
}

TEST_F(EngineSurfaceTest, EveryServiceHasItsFaultPoint) {
    struct Case {
        standin::Service service;
        std::function<bool(HSURF bitmap)> fails;  // true when the call failed
    };
    // One entry a service, each making a call that would succeed without the fault. The bitmap is
    // passed in, and the two that create surfaces ignore it.
    const std::vector<Case> cases = {
        {standin::Service::EngCreateDeviceSurface,
         [](HSURF) { return EngCreateDeviceSurface(nullptr, SIZEL{8, 8}, BMF_24BPP) == nullptr; }},
        {standin::Service::EngCreateBitmap,
         [](HSURF) { return EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, 0, nullptr) == nullptr; }},
        {standin::Service::EngAssociateSurface, [this](HSURF b) { return !EngAssociateSurface(b, hdev_, 0x403); }},
        {standin::Service::EngMarkBandingSurface, [](HSURF b) { return !EngMarkBandingSurface(b); }},
        {standin::Service::EngLockSurface, [](HSURF b) { return EngLockSurface(b) == nullptr; }},
        {standin::Service::EngEraseSurface,
         [](HSURF b) {
             // The lock is taken inside the call and works, since the fault is armed for the erase
             // alone. It is released before returning, or the bitmap could not go away and the
             // counts would be off.
             SURFOBJ* so = EngLockSurface(b);
             RECTL all{0, 0, 8, 8};
             const bool failed = !EngEraseSurface(so, &all, 1);
             EngUnlockSurface(so);
             return failed;
         }},
        {standin::Service::EngDeleteSurface, [](HSURF b) { return !EngDeleteSurface(b); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.service));
        // Made before the fault is armed, otherwise the EngCreateBitmap case would fail here and
        // not in its own call.
        HBITMAP bitmap = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        ASSERT_NE(bitmap, nullptr);
        // Also sets the call counts back, so the bitmap just created does not show in the count
        // checked below.
        standin::ResetFaults();
        standin::FailAt(c.service, 1);
        EXPECT_TRUE(c.fails(bitmap));
        // A call that fails by a fault is counted like any other.
        EXPECT_EQ(standin::CallCount(c.service), 1);
        // Disarmed before the cleanup, which uses some of the same services.
        standin::ResetFaults();
        // A failed call must have changed nothing: no banding mark, no hooks, and a bitmap that
        // can still be deleted, even after the failed deletion.
        EXPECT_FALSE(standin::engine::IsBandingSurface(bitmap));
        EXPECT_EQ(standin::engine::SurfaceHooks(bitmap), 0u);
        EXPECT_TRUE(EngDeleteSurface(bitmap));
        EXPECT_EQ(standin::engine::LiveSurfaces(), liveBefore_);
    }
}

// ---- the port the engine reports ---------------------------------------------------------

using EnginePortTest = spooler_test::SpoolerTest;

TEST_F(EnginePortTest, EngGetPrinterReportsThePort) {
    standin::spooler::PrinterSetup file;
    file.name = u"Tessaline A3 File";
    ASSERT_TRUE(standin::spooler::AddPrinter(file));  // the default port is "FILE:"
    struct Case {
        const char16_t* printer;
        std::u16string port;
    };
    const std::vector<Case> cases = {
        {spooler_test::kPrinter, u"LPT1:"},
        {u"Tessaline A3 File", u"FILE:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port.begin(), c.port.end()));
        HANDLE handle = Open(PRINTER_ACCESS_USE, c.printer);
        ASSERT_NE(handle, nullptr);
        DWORD needed = 0;
        // The first call has no buffer and fails, but reports the size to allocate.
        EXPECT_FALSE(EngGetPrinter(handle, 2, nullptr, 0, &needed));
        // The size covers the fixed structure and the strings it points to, so it cannot be below
        // the structure's own.
        ASSERT_GE(needed, sizeof(PRINTER_INFO_2W));
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(EngGetPrinter(handle, 2, buffer.data(), needed, &needed));
        PRINTER_INFO_2W info;
        // Copied into a real structure rather than read through a cast of the byte buffer. The
        // string pointers still lead into that buffer, so it has to live until the port name has
        // been compared.
        std::memcpy(&info, buffer.data(), sizeof(info));
        ASSERT_NE(info.pPortName, nullptr);
        EXPECT_EQ(std::u16string(info.pPortName), c.port);
    }
}

}  // namespace
