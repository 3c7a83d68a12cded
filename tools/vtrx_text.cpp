// Printer character codes as UTF-8, through the C library's Shift-JIS (CP932) converter.
#include "tools/vtrx_text.h"

#include <iconv.h>

#include <mutex>

namespace vtrx::decoding {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// One converter for the whole program: opening one costs more than a stream's text.
std::mutex gConverterLock;
iconv_t gConverter = reinterpret_cast<iconv_t>(-1);
bool gConverterOpened = false;

// The UTF-8 of one Shift-JIS character of n bytes, or the replacement.
std::string Convert(const char* bytes, size_t n) {
    std::lock_guard<std::mutex> hold(gConverterLock);
    if (!gConverterOpened) {
        gConverter = iconv_open("UTF-8", "CP932");
        gConverterOpened = true;
    }
    if (gConverter == reinterpret_cast<iconv_t>(-1)) return kReplacement;
    iconv(gConverter, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {bytes[0], n > 1 ? bytes[1] : '\0'};
    char out[8];
    char* inp = in;
    char* outp = out;
    size_t inLeft = n;
    size_t outLeft = sizeof(out);
    if (iconv(gConverter, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
        return kReplacement;
    }
    return std::string(out, sizeof(out) - outLeft);
}

}  // namespace

std::string TextOfCodes(const std::vector<uint16_t>& codes, uint32_t codeBytes) {
    std::string text;
    for (uint16_t code : codes) {
        if (code <= 0xFF) {
            // Controls have no glyph: shown as the replacement, so the line stays one line.
            if (code < 0x20 || code == 0x7F) {
                text += kReplacement;
                continue;
            }
            const char byte = static_cast<char>(code);
            text += code < 0x80 ? std::string(1, byte) : Convert(&byte, 1);
            continue;
        }
        if (codeBytes == 1) {
            text += kReplacement;
            continue;
        }
        const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        text += Convert(pair, 2);
    }
    return text;
}

}  // namespace vtrx::decoding
