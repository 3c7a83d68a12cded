// Reading the kanji server's character-set value; anything but a whole "JIS78" is JIS83.
#include "nt351/render/kanji_code_set.h"

#include <cstring>

#include "platform/base/winbase.h"

// Chooses between two kanji code sets by a registry string: ReadKanjiCodeSet fetches the value and
// this test compares it, and a failure at either step gives 0, which the two mappings at the end
// turn into 2 and "02".
bool IsJis78Value(DWORD type, const BYTE* data, DWORD bytes) {
    static constexpr char16_t kJis78[] = u"JIS78";
    constexpr DWORD kChars = sizeof kJis78 / sizeof(char16_t) - 1;
    if (type != REG_SZ || data == nullptr) return false;
    const DWORD chars = bytes / sizeof(WCHAR);
    DWORD length = 0;
    for (; length < chars; ++length) {
        WCHAR c;
        // Copied out because a byte pointer need not be aligned for WCHAR.
        std::memcpy(&c, data + length * sizeof(WCHAR), sizeof c);
        if (c == 0) break;
        if (length >= kChars || c != kJis78[length]) return false;
    }
    // A prefix such as "JIS7" leaves the loop with length 4 and fails here.
    return length == kChars;
}

uint32_t ReadKanjiCodeSet() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKanjiServerKey, 0, KEY_READ, &key) != static_cast<LONG>(ERROR_SUCCESS)) {
        return 0;
    }
    // "JIS78" with its terminator takes 12 bytes, so it fits with room to spare.
    BYTE data[kKanjiValueBytes] = {};
    DWORD type = REG_NONE;
    DWORD bytes = sizeof data;
    const LONG result = RegQueryValueExW(key, kKanjiCharacterSetValue, nullptr, &type, data, &bytes);
    RegCloseKey(key);
    if (result != static_cast<LONG>(ERROR_SUCCESS) || bytes > sizeof data) return 0;
    return IsJis78Value(type, data, bytes) ? 1 : 0;
}

BYTE KanjiCodeSetByte(uint32_t fJis78) { return fJis78 != 0 ? 0 : 2; }

const char* KanjiCodeSetDigits(uint32_t fJis78) { return fJis78 != 0 ? "00" : "02"; }
