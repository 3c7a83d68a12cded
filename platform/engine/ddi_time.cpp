// The engine's local time, with a clock a test can set.
#include <ctime>
#include <mutex>
#include <optional>

#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

// Answers local-time queries from a pinned time if one is set, and otherwise from the system's
// real-time clock converted to the local time zone. The pinned value is process-wide, replaced by
// each SetLocalTime and dropped by ClearLocalTime, with the mutex guarding every access to it.
std::mutex gClockLock;
std::optional<SYSTEMTIME> gFixedTime;

}  // namespace

// The local date and time, to the millisecond.
void EngQueryLocalTime(ENG_TIME_FIELDS* ptf) {
    if (ptf == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(gClockLock);
        if (gFixedTime) {
            // A pinned time is handed out field by field, with its weekday taken as given and not
            // derived from the date.
            const SYSTEMTIME& t = *gFixedTime;
            *ptf = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek};
            return;
        }
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    ptf->usYear = static_cast<USHORT>(local.tm_year + 1900);
    ptf->usMonth = static_cast<USHORT>(local.tm_mon + 1);
    ptf->usDay = static_cast<USHORT>(local.tm_mday);
    ptf->usHour = static_cast<USHORT>(local.tm_hour);
    ptf->usMinute = static_cast<USHORT>(local.tm_min);
    ptf->usSecond = static_cast<USHORT>(local.tm_sec);
    ptf->usMilliseconds = static_cast<USHORT>(now.tv_nsec / 1000000);
    ptf->usWeekday = static_cast<USHORT>(local.tm_wday);
}

namespace standin::engine {

void SetLocalTime(const SYSTEMTIME& time) {
    std::lock_guard<std::mutex> lock(gClockLock);
    gFixedTime = time;
}

void ClearLocalTime() {
    std::lock_guard<std::mutex> lock(gClockLock);
    gFixedTime.reset();
}

}  // namespace standin::engine
