// The 24-character job identifier that names a job in its PJL header and trailer:
// a flag byte, the first bytes of the sending computer's name, a checksum of that
// name and the time of day, all as upper-case hexadecimal digits.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

inline constexpr uint32_t kJobIdChars = 24;
// Bytes of the converted computer name: its first 16 UTF-16 characters in the ANSI
// code page, which takes at most two bytes a character.
inline constexpr uint32_t kJobIdSourceBytes = 32;
// Room for the machine name the NT 3.51 library reads (a host name and its terminator);
// the identifier uses its first 16 characters.
inline constexpr uint32_t kJobIdMachineNameChars = 64;

// CRC-16/ARC of the text up to its NUL, or of "********" when it is null or empty.
void JobIdChecksum(const char* text, uint16_t* checksum);
// `width` characters: the value in upper-case hex padded on the left with `pad`, then
// a NUL. A value wider than the field keeps its low digits.
void FormatHexField(uint32_t value, char* out, uint32_t width, char pad);
// 2 x count characters: the first `count` bytes of the text as two hex digits each,
// `pad` twice for each byte beyond the text's end, then a NUL.
void FormatTextHex(const char* text, char* out, uint32_t count, char pad);
// Fills out[25] with the identifier and its NUL; the time field is the local time of day
// in milliseconds, or the tick count in the NT 3.51 library (JobIdTimeValue).
void BuildJobId(char* out, const char* source, uint8_t flag);
// The computer name of a device mode (UTF-16, at most 16 characters used) converted
// into the ANSI code page; out has kJobIdSourceBytes + 1 bytes and is always
// terminated, so the identifier never reads past the converted name.
void ConvertJobIdSource(const WCHAR* computerName, uint32_t maxChars, char* out);
