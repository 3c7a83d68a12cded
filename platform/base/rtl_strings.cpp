// RtlUnicodeToMultiByteN: UTF-16 to the ANSI code page one character at a time, so that
// a double-byte character is written whole or not at all.
#include "platform/base/winbase.h"

QEL_API NTSTATUS RtlUnicodeToMultiByteN(char* multiByte, ULONG maxBytes, ULONG* bytesWritten,
                                        const WCHAR* unicode, ULONG unicodeBytes) {
    ULONG written = 0;
    const ULONG chars = unicode == nullptr ? 0 : unicodeBytes / sizeof(WCHAR);
    for (ULONG i = 0; multiByte != nullptr && i < chars && written < maxBytes; ++i) {
        char bytes[4];
        int n = WideCharToMultiByte(CP_ACP, 0, unicode + i, 1, bytes, sizeof bytes, nullptr, nullptr);
        if (n <= 0) {
            bytes[0] = '?';
            n = 1;
        }
        if (static_cast<ULONG>(n) > maxBytes - written) break;
        for (int k = 0; k < n; ++k) multiByte[written + k] = bytes[k];
        written += static_cast<ULONG>(n);
    }
    if (bytesWritten != nullptr) *bytesWritten = written;
    return STATUS_SUCCESS;
}
