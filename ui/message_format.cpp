// The text formatter of the library's messages.
#include "ui/message_format.h"

#include <cstdint>

namespace {

// The longest string-table text a %! inserts.
constexpr int kStringChars = 256;

// Where the pieces go: the buffer up to its last character, which only the terminator
// may take.
struct Output {
    WCHAR* buffer;
    DWORD limit;  // characters that may hold text
    DWORD written;
    DWORD needed;

    // A null buffer counts as full, which is how a counting run writes nothing.
    bool Full() const { return buffer == nullptr || written >= limit; }
    // The length is added before the copy, so needed keeps growing after the buffer is full. A
    // piece that does not fit is cut, not dropped.
    void Put(const WCHAR* text, DWORD length) {
        needed += length;
        for (DWORD i = 0; i < length && !Full(); ++i) buffer[written++] = text[i];
    }
};

DWORD Length(const WCHAR* text) {
    DWORD n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Remainders come lowest digit first and are then turned round: 26 in base 16 gives a, 1 and ends
// as 1a. The do loop makes 0 print one digit. The result has no terminator; the caller uses the
// count.
DWORD Digits(uint32_t value, unsigned base, bool upper, WCHAR* out) {
    WCHAR reversed[16];
    DWORD n = 0;
    do {
        const unsigned digit = value % base;
        reversed[n++] = static_cast<WCHAR>(digit < 10 ? u'0' + digit : (upper ? u'A' : u'a') + digit - 10);
        value /= base;
    } while (value != 0);
    for (DWORD i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

// The argument list is used up by the run, so counting first and formatting afterwards takes a
// fresh list for the second call.
int FormatMessageTextV(HMODULE module, WCHAR* buffer, DWORD size, DWORD* needed, const WCHAR* format,
                       va_list arguments) {
    // One character is held back for the terminator, and needed starts at 1 for it. With size 4,
    // the text abcdef writes 3 characters and reports 7.
    Output out{size != 0 ? buffer : nullptr, size != 0 ? size - 1 : 0, 0, 1};
    for (const WCHAR* p = format; p != nullptr && *p != 0; ++p) {
        // Without a counter nothing more can be learnt once the buffer is full.
        if (needed == nullptr && out.Full()) break;
        if (*p != u'%') {
            out.Put(p, 1);
            continue;
        }
        const WCHAR directive = *++p;
        // A % at the very end has no directive and prints nothing.
        if (directive == 0) break;
        WCHAR piece[kStringChars + 1] = {};
        switch (directive) {
            case u'!': {
                const UINT id = va_arg(arguments, uint32_t);
                const int n = LoadStringW(module, id, piece, kStringChars + 1);
                // An id without a string inserts nothing. A longer text is cut to kStringChars,
                // and needed counts the cut length.
                out.Put(piece, n > 0 ? static_cast<DWORD>(n) : 0);
                break;
            }
            case u's': {
                const auto* text = va_arg(arguments, const WCHAR*);
                if (text == nullptr) text = u" ";
                out.Put(text, Length(text));
                break;
            }
            case u'c':
                piece[0] = static_cast<WCHAR>(va_arg(arguments, uint32_t) & 0xFFFF);
                out.Put(piece, 1);
                break;
            case u'd': {
                const auto value = static_cast<int32_t>(va_arg(arguments, uint32_t));
                DWORD n = 0;
                if (value < 0) piece[n++] = u'-';
                // Subtracting in unsigned arithmetic avoids overflow for the lowest value:
                // -2147483648 gives the magnitude 2147483648.
                const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
                n += Digits(magnitude, 10, false, piece + n);
                out.Put(piece, n);
                break;
            }
            case u'u':
                out.Put(piece, Digits(va_arg(arguments, uint32_t), 10, false, piece));
                break;
            case u'x':
            case u'X':
                out.Put(piece, Digits(va_arg(arguments, uint32_t), 16, directive == u'X', piece));
                break;
            default:
                // No argument is taken here, so the directives that follow still read their own.
                out.Put(p, 1);
                break;
        }
    }
    // written never passes size - 1, so this index is inside the buffer even when the text was
    // cut.
    if (out.buffer != nullptr) out.buffer[out.written] = 0;
    if (needed != nullptr) *needed = out.needed;
    return static_cast<int>(out.written);
}

int FormatMessageText(HMODULE module, WCHAR* buffer, DWORD size, DWORD* needed, const WCHAR* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = FormatMessageTextV(module, buffer, size, needed, format, arguments);
    va_end(arguments);
    return written;
}
