// Critical sections, locale, computer name and local time.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

// Enter and leave calls must balance. The main thread enters twice and leaves twice before the
// workers start; with one leave fewer it would still own the lock and both joins would wait
// forever.
TEST(BaseSyncTest, OwnerEntersAgainAndOthersWaitTheirTurn) {
    CRITICAL_SECTION cs{};
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // re-entry by the owner must not block
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);

    // Unsynchronised increments would lose counts; under the lock none is lost.
    long counter = 0;
    constexpr int kRounds = 100000;
    auto work = [&] {
        for (int i = 0; i < kRounds; ++i) {
            EnterCriticalSection(&cs);
            EnterCriticalSection(&cs);
            // Read and write are separate statements so that a broken lock shows: if both threads
            // read 5, both write 6 and one count is gone.
            const long seen = counter;
            counter = seen + 1;
            LeaveCriticalSection(&cs);
            LeaveCriticalSection(&cs);
        }
    };
    std::thread first(work);
    std::thread second(work);
    // Both joins come before the count is read and the lock is deleted, since the workers use both
    // by reference.
    first.join();
    second.join();
    EXPECT_EQ(counter, 2L * kRounds);
    DeleteCriticalSection(&cs);
    EXPECT_EQ(cs.impl, nullptr);
}

// The country, computer name and clock are settings shared by the tests, so TearDown puts them
// back. The first expectations of the locale and name tests rely on 81 and QELHOST being in place.
class BaseLocaleTest : public ::testing::Test {
protected:
    void SetUp() override { standin::ResetFaults(); }
    void TearDown() override {
        standin::ResetFaults();
        standin::SetLocaleCountry(81);
        standin::SetComputerName(u"QELHOST");
        standin::ClearLocalTime();
    }
};

TEST_F(BaseLocaleTest, CountryCodeWithSizeQueryAndShortBuffer) {
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 3);  // "81" and its NUL
    WCHAR text[8] = {u'x', u'x', u'x'};
    SetLastError(0);
    // Sizes count characters with the NUL, so 2 is one short for "81". A refused call returns 0
    // and sets the last error, which was cleared just before so that a stale code cannot pass.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 3), 3);
    EXPECT_EQ(std::u16string(text), u"81");
    standin::SetLocaleCountry(1);
    EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_ICOUNTRY, text, 8), 2);
    EXPECT_EQ(std::u16string(text), u"1");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1234, text, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    // The fault strikes one call only: the next fails, and the one after it reports 2 again, for
    // "1" and its NUL.
    standin::FailAt(standin::Service::GetLocaleInfo, 1);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 8), 0);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 8), 2);
}

TEST_F(BaseLocaleTest, ComputerNameReportsTheSizeItNeeds) {
    WCHAR name[16] = {};
    struct Case {
        DWORD sizeIn;
        BOOL ok;
        DWORD sizeOut;
    };
    // "QELHOST" is 7 characters; the buffer must hold 8 with the terminator.
    for (const Case& c : {Case{0, FALSE, 8}, Case{7, FALSE, 8}, Case{8, TRUE, 7}, Case{16, TRUE, 7}}) {
        SCOPED_TRACE(c.sizeIn);
        // The size goes in as the room and comes out changed. On failure it is the room needed
        // with the NUL (7 in, 8 out); on success it is the length without it (8 in, 7 out).
        DWORD size = c.sizeIn;
        SetLastError(0);
        EXPECT_EQ(GetComputerNameW(name, &size), c.ok);
        EXPECT_EQ(size, c.sizeOut);
        if (c.ok) EXPECT_EQ(std::u16string(name), u"QELHOST");
        else EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    }
    standin::SetComputerName(u"PC-01");
    DWORD size = 16;
    EXPECT_TRUE(GetComputerNameW(name, &size));
    EXPECT_EQ(std::u16string(name), u"PC-01");
}

TEST_F(BaseLocaleTest, LocalTimeFollowsTheTestClock) {
    // SYSTEMTIME puts the day of the week before the day, so this is Wednesday (3), 1 April 1998.
    const SYSTEMTIME fixed{1998, 4, 3, 1, 9, 30, 15, 250};
    standin::SetLocalTime(fixed);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 1998);
    EXPECT_EQ(now.wMonth, 4);
    EXPECT_EQ(now.wDay, 1);
    EXPECT_EQ(now.wMinute, 30);
    EXPECT_EQ(now.wMilliseconds, 250);
    // Without a set time the real clock is read, so only ranges can be checked from here on.
    standin::ClearLocalTime();
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
    EXPECT_GE(now.wMonth, 1);
    EXPECT_LE(now.wMonth, 12);
    EXPECT_LE(now.wDayOfWeek, 6);
}

}  // namespace
