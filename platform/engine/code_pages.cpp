// The engine's code-page services over the Win32 base's conversions. Like the kernel's
// own conversions they never ask for a size: output that does not fit is cut at a
// character boundary, and the result is the number of bytes written (-1 on failure).
#include <atomic>
#include <vector>

#include "platform/base/winbase.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

constexpr USHORT kOemCodePage = 932;
std::atomic<USHORT> g_ansiCodePage{932};

// CP_ACP stands for the engine's ANSI code page, which a test may change apart from the base's.
UINT ResolveCodePage(UINT codePage) { return codePage == CP_ACP ? g_ansiCodePage.load() : codePage; }

// Bytes that `chars` UTF-16 units starting at `wide` make in the code page; 0 on failure.
int MultiByteLength(UINT codePage, const WCHAR* wide, int chars) {
    return WideCharToMultiByte(codePage, 0, wide, chars, nullptr, 0, nullptr, nullptr);
}

}  // namespace

// Converts code-page bytes to UTF-16; bytes written or -1.
QEL_ENG_API INT EngMultiByteToWideChar(UINT codePage, LPWSTR wide, INT wideBytes, LPSTR mb, INT mbBytes) {
    if (standin::ShouldFail(standin::Service::EngMultiByteToWideChar)) return -1;
    if (mb == nullptr || mbBytes < 0 || wideBytes < 0 || (wide == nullptr && wideBytes > 0)) return -1;
    if (mbBytes == 0) return 0;
    const UINT page = ResolveCodePage(codePage);
    const int needed = MultiByteToWideChar(page, 0, mb, mbBytes, nullptr, 0);
    if (needed <= 0) return -1;
    std::vector<WCHAR> converted(static_cast<size_t>(needed));
    if (MultiByteToWideChar(page, 0, mb, mbBytes, converted.data(), needed) != needed) return -1;
    int chars = wideBytes / static_cast<int>(sizeof(WCHAR));
    if (chars > needed) chars = needed;
    // A surrogate pair is one character: never keep half of it.
    if (chars > 0 && chars < needed && converted[chars - 1] >= 0xD800 && converted[chars - 1] < 0xDC00) --chars;
    for (int i = 0; i < chars; ++i) wide[i] = converted[i];
    return chars * static_cast<int>(sizeof(WCHAR));
}

// Converts UTF-16 to code-page bytes; bytes written or -1.
QEL_ENG_API INT EngWideCharToMultiByte(UINT codePage, LPWSTR wide, INT wideBytes, LPSTR mb, INT mbBytes) {
    if (wide == nullptr || wideBytes < 0 || mbBytes < 0 || (mb == nullptr && mbBytes > 0)) return -1;
    const int chars = wideBytes / static_cast<int>(sizeof(WCHAR));
    if (chars == 0) return 0;
    const UINT page = ResolveCodePage(codePage);
    const int needed = MultiByteLength(page, wide, chars);
    if (needed <= 0) return -1;
    if (needed <= mbBytes)
        return WideCharToMultiByte(page, 0, wide, chars, mb, mbBytes, nullptr, nullptr) == needed ? needed : -1;
    // Too long: take whole characters while they fit, so no double-byte character is split.
    int written = 0;
    for (int i = 0; i < chars;) {
        const int unit = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < chars) ? 2 : 1;
        const int bytes = MultiByteLength(page, wide + i, unit);
        if (bytes <= 0 || written + bytes > mbBytes) break;
        WideCharToMultiByte(page, 0, wide + i, unit, mb + written, bytes, nullptr, nullptr);
        written += bytes;
        i += unit;
    }
    return written;
}

// The OEM and ANSI code pages.
QEL_ENG_API void EngGetCurrentCodePage(PUSHORT oemCodePage, PUSHORT ansiCodePage) {
    if (oemCodePage != nullptr) *oemCodePage = kOemCodePage;
    if (ansiCodePage != nullptr) *ansiCodePage = g_ansiCodePage.load();
}

namespace standin::engine {

// Sets the ANSI code page that the engine reports.
QEL_ENG_TESTING_API void SetAnsiCodePage(USHORT codePage) { g_ansiCodePage = codePage; }

}  // namespace standin::engine
