// The job identifier of the PJL job lines.
#include "render/job_id.h"
#include "render/services.h"

#include <cstring>

#include "platform/engine/winddi.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Stands in for an unnamed computer, so the checksum field is never that of nothing.
constexpr char kNoNameText[] = "********";
constexpr uint16_t kCrcPolynomial = 0xA001;  // CRC-16/ARC, reflected
constexpr uint32_t kSourceHexBytes = 5;

}  // namespace

// CRC-16/ARC, a byte at a time.
void JobIdChecksum(const char* text, uint16_t* checksum) {
    if (checksum == nullptr) return;
    const char* p = (text == nullptr || text[0] == '\0') ? kNoNameText : text;
    uint16_t crc = 0;
    for (; *p != '\0'; ++p) {
        crc ^= static_cast<uint8_t>(*p);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) != 0 ? static_cast<uint16_t>((crc >> 1) ^ kCrcPolynomial)
                                  : static_cast<uint16_t>(crc >> 1);
        }
    }
    *checksum = crc;
}

// Right-aligned hex digits in a fixed-width field.
void FormatHexField(uint32_t value, char* out, uint32_t width, char pad) {
    if (out == nullptr) return;
    for (uint32_t i = 0; i < width; ++i) out[i] = pad;
    out[width] = '\0';
    // At least one digit, as a hex conversion of zero gives "0".
    uint32_t i = width;
    do {
        if (i == 0) break;
        out[--i] = kHexDigits[value & 0xFu];
        value >>= 4;
    } while (value != 0);
}

// Two hex digits per byte of the text's head.
void FormatTextHex(const char* text, char* out, uint32_t count, char pad) {
    if (out == nullptr) return;
    bool ended = text == nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ended && text[i] == '\0') ended = true;
        if (ended) {
            out[2 * i] = pad;
            out[2 * i + 1] = pad;
            continue;
        }
        const auto byte = static_cast<uint8_t>(text[i]);
        out[2 * i] = kHexDigits[byte >> 4];
        out[2 * i + 1] = kHexDigits[byte & 0xFu];
    }
    out[2 * count] = '\0';
}

// Flag, name head, name checksum and time of day, in that order.
void BuildJobId(char* out, const char* source, uint8_t flag) {
    if (out == nullptr) return;
    char flagField[3];
    char textField[2 * kSourceHexBytes + 1];
    char crcField[5];
    char timeField[9];
    FormatHexField(flag, flagField, 2, '0');
    FormatTextHex(source, textField, kSourceHexBytes, '0');
    uint16_t crc = 0;
    JobIdChecksum(source, &crc);
    FormatHexField(crc, crcField, 4, '0');

    FormatHexField(JobIdTimeValue(), timeField, 8, '0');

    std::memcpy(out, flagField, 2);
    std::memcpy(out + 2, textField, 2 * kSourceHexBytes);
    std::memcpy(out + 12, crcField, 4);
    std::memcpy(out + 16, timeField, 8);
    out[kJobIdChars] = '\0';
}

// The device mode's computer name in the ANSI code page, bounded to 32 bytes.
void ConvertJobIdSource(const WCHAR* computerName, uint32_t maxChars, char* out) {
    if (out == nullptr) return;
    std::memset(out, 0, kJobIdSourceBytes + 1);
    if (computerName == nullptr) return;
    uint32_t chars = 0;
    while (chars < maxChars && chars < 16 && computerName[chars] != 0) ++chars;
    if (chars == 0) return;
    ULONG written = 0;
    UnicodeToAnsiN(out, kJobIdSourceBytes, &written, computerName, chars * static_cast<ULONG>(sizeof(WCHAR)));
    // The area is one byte longer than the conversion may fill, so it stays terminated.
    out[kJobIdSourceBytes] = '\0';
}
