// The kanji code set of the system (JIS78 or JIS83), read from the registry value that
// the system's kanji server keeps, instead of from the driver's own setting.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

inline constexpr WCHAR kKanjiServerKey[] =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\KanjiServer\\Font Information\\128";
inline constexpr WCHAR kKanjiCharacterSetValue[] = u"Character Set";
// The value is read into a buffer of this many bytes; a longer one selects nothing.
inline constexpr DWORD kKanjiValueBytes = 20;

// 1 when the system selects JIS78, else 0 (another value, a missing key or value, a
// value of another type or too long).
uint32_t ReadKanjiCodeSet();
// Whether a value as the registry returned it selects JIS78: REG_SZ whose characters
// within the bytes returned, up to the first NUL, are exactly "JIS78".
bool IsJis78Value(DWORD type, const BYTE* data, DWORD bytes);
// The code-set byte m of the C2 command: 0 for JIS78, 2 for JIS83.
BYTE KanjiCodeSetByte(uint32_t fJis78);
// The two digits of the form-overlay continuation's code-set command ("00" or "02").
const char* KanjiCodeSetDigits(uint32_t fJis78);
