// The logon name and the system folder.
#include <mutex>
#include <string>

#include "platform/base/internal.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

std::mutex g_userLock;
std::u16string g_userName = u"qeluser";

// The folder that stands for the system folder: always this Windows path, so that a
// path the driver builds from it does not depend on where the build lives.
constexpr char16_t kSystemDirectory[] = u"C:\\WINNT\\system32";

}  // namespace

// Copies the logon name; *size is in characters with the terminator, in and out.
QEL_API BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (standin::ShouldFail(standin::Service::GetUserName)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::u16string name;
    {
        std::lock_guard<std::mutex> lock(g_userLock);
        name = g_userName;
    }
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

// The system folder; its length, or the size needed (with the terminator) when short.
QEL_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT chars) {
    const UINT length = static_cast<UINT>(std::char_traits<char16_t>::length(kSystemDirectory));
    if (buffer == nullptr || chars < length + 1) return length + 1;
    std::char_traits<char16_t>::copy(buffer, kSystemDirectory, length + 1);
    return length;
}

namespace standin {

QEL_TESTING_API void SetUserName(const std::u16string& name) {
    std::lock_guard<std::mutex> lock(g_userLock);
    g_userName = name;
}

}  // namespace standin
