// The tick count and the system time. A test that stops the clock for GetLocalTime
// stops this one too, read as UTC, so both libraries see one time.
#include <sys/time.h>

#include <ctime>
#include <mutex>
#include <optional>

#include "platform/base/internal.h"
#include "platform/base/testing_services.h"

namespace {

// Supplies a millisecond tick count and the calendar time, both of which a test can replace.
// GetTickCount returns the fixed count if one is set and reads the monotonic clock otherwise;
// GetSystemTime asks the test clock first and falls back to ReadRealClock in UTC. The lock guards
// the fixed count, which SetTickCount and ClearTickCount change.
std::mutex g_tickLock;
// Empty means the real clock is used, so 0 is a valid fixed count.
std::optional<DWORD> g_tickCount;

}  // namespace

QEL_API DWORD GetTickCount() {
    {
        std::lock_guard<std::mutex> lock(g_tickLock);
        if (g_tickCount) return *g_tickCount;
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long ms = static_cast<unsigned long long>(now.tv_sec) * 1000u +
                                  static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the count returns to 0 after 2^32 ms, about 49.7 days.
    return static_cast<DWORD>(ms);
}

void standin::base::ReadRealClock(SYSTEMTIME* time, bool utc) {
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    struct tm parts {};
    const time_t seconds = now.tv_sec;
    if (utc) {
        ::gmtime_r(&seconds, &parts);
    } else {
        ::localtime_r(&seconds, &parts);
    }
    // tm_year counts from 1900 and tm_mon from 0, so 99 and 11 become 1999 and 12.
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    time->wSecond = static_cast<WORD>(parts.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_usec / 1000);
}

QEL_API void GetSystemTime(SYSTEMTIME* time) {
    if (time == nullptr || standin::base::ReadTestClock(time)) return;
    standin::base::ReadRealClock(time, true);
}

namespace standin {

QEL_TESTING_API void SetTickCount(DWORD milliseconds) {
    std::lock_guard<std::mutex> lock(g_tickLock);
    g_tickCount = milliseconds;
}

QEL_TESTING_API void ClearTickCount() {
    std::lock_guard<std::mutex> lock(g_tickLock);
    g_tickCount.reset();
}

}  // namespace standin
