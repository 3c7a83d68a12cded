// Locale, computer name and local time, each settable by tests.
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/internal.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

std::mutex g_localeLock;
int g_country = 81;
std::u16string g_computerName = u"QELHOST";
std::optional<SYSTEMTIME> g_localTime;

// Copies a text with its terminator into a caller's buffer the GetLocaleInfo way:
// chars 0 asks for the size, a short buffer fails with 122.
int CopyLocaleText(const std::u16string& text, LPWSTR data, int chars) {
    const int needed = static_cast<int>(text.size()) + 1;
    if (chars == 0) return needed;
    if (needed > chars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(data, text.size());
    data[text.size()] = 0;
    return needed;
}

}  // namespace

// Reports a locale value; only the country code is kept, the same for every locale.
QEL_API int GetLocaleInfoW(LCID /*locale*/, LCTYPE type, LPWSTR data, int chars) {
    if (standin::ShouldFail(standin::Service::GetLocaleInfo)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (chars < 0 || (data == nullptr && chars > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((type & 0xFFFF) != LOCALE_ICOUNTRY) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    int country;
    {
        std::lock_guard<std::mutex> lock(g_localeLock);
        country = g_country;
    }
    const std::string digits = std::to_string(country);
    return CopyLocaleText(std::u16string(digits.begin(), digits.end()), data, chars);
}

// Copies the computer name; *size is the buffer's characters in, the name's length out.
QEL_API BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name;
    {
        std::lock_guard<std::mutex> lock(g_localeLock);
        name = g_computerName;
    }
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

// The local time: the test clock when set, else the real clock.
QEL_API void GetLocalTime(SYSTEMTIME* time) {
    if (time == nullptr || standin::base::ReadTestClock(time)) return;
    standin::base::ReadRealClock(time, false);
}

namespace standin {

bool base::ReadTestClock(SYSTEMTIME* time) {
    std::lock_guard<std::mutex> lock(g_localeLock);
    if (!g_localTime) return false;
    *time = *g_localTime;
    return true;
}

// Sets the country code that LOCALE_ICOUNTRY reports.
QEL_TESTING_API void SetLocaleCountry(int country) {
    std::lock_guard<std::mutex> lock(g_localeLock);
    g_country = country;
}

// Sets the name that GetComputerNameW reports.
QEL_TESTING_API void SetComputerName(const std::u16string& name) {
    std::lock_guard<std::mutex> lock(g_localeLock);
    g_computerName = name;
}

// Stops the clock at a given local time.
QEL_TESTING_API void SetLocalTime(const SYSTEMTIME& time) {
    std::lock_guard<std::mutex> lock(g_localeLock);
    g_localTime = time;
}

// Lets GetLocalTime follow the real clock again.
QEL_TESTING_API void ClearLocalTime() {
    std::lock_guard<std::mutex> lock(g_localeLock);
    g_localTime.reset();
}

}  // namespace standin
