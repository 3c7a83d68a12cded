// Wide-string helpers.
#include "platform/base/winbase.h"

// Compares two strings. Windows compares by the user's locale; the driver only needs a
// stable order and equality, so this compares UTF-16 code units (ordinal order).
QEL_API int lstrcmpW(LPCWSTR a, LPCWSTR b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

// Characters before the terminator; 0 for null.
QEL_API int lstrlenW(LPCWSTR s) {
    if (s == nullptr) return 0;
    int length = 0;
    while (s[length] != 0) ++length;
    return length;
}
