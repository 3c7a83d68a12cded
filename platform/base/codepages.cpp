// Code-page conversion for 932 (Shift-JIS as Windows defines it) and 1252. The tables
// are read from the C library's iconv once per code page, then completed where
// Windows defines bytes that iconv rejects; conversion itself is a table walk, so
// invalid input and unmappable characters follow Windows rules instead of iconv's.
#include <iconv.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

inline constexpr UINT kThreadAnsiCodePage = 3;   // CP_THREAD_ACP
inline constexpr uint16_t kUnmapped = 0xFFFF;    // no byte sequence for a character
// The Unicode default character of code page 932 (katakana middle dot), which Windows
// puts in place of a byte sequence that has no character.
inline constexpr char16_t kDefaultUnicode932 = u'\u30FB';
inline constexpr char16_t kReplacementCharacter = u'\uFFFD';

struct ByteMapping {
    uint16_t bytes;  // single byte, or lead << 8 | trail
    char16_t character;
};

// Bytes of 1252 that iconv rejects but Windows maps to the C1 control of the same value.
constexpr ByteMapping kWindows1252Extras[] = {
    {0x81, u'\u0081'}, {0x8D, u'\u008D'}, {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x9D, u'\u009D'},
};

// Single bytes of 932 that Windows maps although they are outside the Shift-JIS set.
constexpr ByteMapping kWindows932Extras[] = {
    {0x80, u'\u0080'}, {0xA0, u'\uF8F0'}, {0xFD, u'\uF8F1'}, {0xFE, u'\uF8F2'}, {0xFF, u'\uF8F3'},
};

struct CodePageTables {
    bool doubleByte = false;
    std::array<char16_t, 256> single{};    // character of a single byte (lead bytes: none)
    std::array<bool, 256> lead{};          // lead byte of a two-byte character
    std::vector<char16_t> pairs;           // lead << 8 | trail -> character, 0 = none
    std::vector<uint16_t> encode;          // character -> bytes, kUnmapped = none
    char16_t invalidCharacter = kReplacementCharacter;
};

std::mutex g_codePageLock;
UINT g_ansiCodePage = CP_SHIFT_JIS;

// Decodes one byte sequence through iconv: the single UTF-16 unit, or 0 on failure.
char16_t DecodeWithIconv(iconv_t converter, const unsigned char* bytes, size_t length) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char input[2] = {static_cast<char>(bytes[0]), length > 1 ? static_cast<char>(bytes[1]) : '\0'};
    char output[8] = {};
    char* in = input;
    char* out = output;
    size_t inLeft = length;
    size_t outLeft = sizeof output;
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return 0;
    if (sizeof output - outLeft != 2) return 0;
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(output[0]) |
                                                (static_cast<unsigned char>(output[1]) << 8));
    return unit;
}

bool IsTrailByte(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Enters the character of a byte sequence in the encoding table unless one is there.
void AddEncoding(CodePageTables& tables, char16_t character, uint16_t bytes) {
    if (tables.encode[character] == kUnmapped) tables.encode[character] = bytes;
}

// Builds the tables of 932 or 1252 from iconv.
CodePageTables BuildTables(UINT codePage) {
    CodePageTables tables;
    tables.doubleByte = codePage == CP_SHIFT_JIS;
    tables.invalidCharacter = tables.doubleByte ? kDefaultUnicode932 : kReplacementCharacter;
    tables.encode.assign(65536, kUnmapped);
    iconv_t converter = iconv_open("UTF-16LE", tables.doubleByte ? "CP932" : "WINDOWS-1252");
    if (converter == reinterpret_cast<iconv_t>(-1)) converter = iconv_open("UTF-16LE", "CP1252");
    const bool haveIconv = converter != reinterpret_cast<iconv_t>(-1);
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        tables.single[b] = b == 0 ? u'\0' : haveIconv ? DecodeWithIconv(converter, &byte, 1) : u'\0';
        if (b != 0 && tables.single[b] == 0 && b < 0x80) tables.single[b] = static_cast<char16_t>(b);
    }
    if (tables.doubleByte) {
        for (const ByteMapping& extra : kWindows932Extras) tables.single[extra.bytes] = extra.character;
        for (unsigned b = 0x81; b <= 0xFC; ++b) tables.lead[b] = (b <= 0x9F || b >= 0xE0);
        tables.pairs.assign(65536, u'\0');
        for (unsigned leadByte = 0; leadByte < 256 && haveIconv; ++leadByte) {
            if (!tables.lead[leadByte]) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrailByte(trail)) continue;
                const unsigned char pair[2] = {static_cast<unsigned char>(leadByte), static_cast<unsigned char>(trail)};
                tables.pairs[leadByte << 8 | trail] = DecodeWithIconv(converter, pair, 2);
            }
        }
    } else {
        for (const ByteMapping& extra : kWindows1252Extras) tables.single[extra.bytes] = extra.character;
    }
    if (haveIconv) iconv_close(converter);

    for (unsigned b = 0; b < 256; ++b)
        if (!tables.lead[b] && (b == 0 || tables.single[b] != 0)) AddEncoding(tables, tables.single[b], static_cast<uint16_t>(b));
    if (tables.doubleByte) {
        // Where a character has several codes, Windows writes the JIS X 0208 one, then
        // the NEC row 13 one, then the IBM extension (FA-FC) before the NEC-selected
        // copy of the IBM extension (ED-EE): so ED and EE come last.
        for (int pass = 0; pass < 2; ++pass) {
            for (unsigned leadByte = 0x81; leadByte <= 0xFC; ++leadByte) {
                const bool necSelected = leadByte == 0xED || leadByte == 0xEE;
                if (!tables.lead[leadByte] || necSelected != (pass == 1)) continue;
                for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                    const char16_t c = tables.pairs[leadByte << 8 | trail];
                    if (c != 0) AddEncoding(tables, c, static_cast<uint16_t>(leadByte << 8 | trail));
                }
            }
        }
    }
    return tables;
}

// The tables of a supported code page (after CP_ACP is resolved), or null.
const CodePageTables* TablesFor(UINT codePage) {
    static std::once_flag once932;
    static std::once_flag once1252;
    static CodePageTables tables932;
    static CodePageTables tables1252;
    if (codePage == CP_SHIFT_JIS) {
        std::call_once(once932, [] { tables932 = BuildTables(CP_SHIFT_JIS); });
        return &tables932;
    }
    if (codePage == CP_WESTERN) {
        std::call_once(once1252, [] { tables1252 = BuildTables(CP_WESTERN); });
        return &tables1252;
    }
    return nullptr;
}

// Resolves CP_ACP to the current ANSI code page.
UINT ResolveCodePage(UINT codePage) {
    if (codePage != CP_ACP && codePage != kThreadAnsiCodePage) return codePage;
    std::lock_guard<std::mutex> lock(g_codePageLock);
    return g_ansiCodePage;
}

}  // namespace

// Converts code-page bytes to UTF-16; an output size of 0 asks for the size needed.
QEL_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR mb, int mbBytes, LPWSTR wide, int wideChars) {
    constexpr DWORD kKnownFlags = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    const CodePageTables* tables = TablesFor(ResolveCodePage(codePage));
    if (tables == nullptr || mb == nullptr || mbBytes == 0 || mbBytes < -1 || wideChars < 0 ||
        (wide == nullptr && wideChars > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & ~kKnownFlags) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(mb);
    const size_t length = mbBytes == -1 ? std::char_traits<char>::length(mb) + 1 : static_cast<size_t>(mbBytes);
    std::u16string out;
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        const unsigned b = bytes[i];
        if (!tables->lead[b]) {
            out += tables->single[b];
            ++i;
            continue;
        }
        const unsigned trail = i + 1 < length ? bytes[i + 1] : 0x100;
        const char16_t c = trail < 0x100 ? tables->pairs[b << 8 | trail] : u'\0';
        if (c != 0) {
            out += c;
            i += 2;
            continue;
        }
        if (strict) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        // A pair with no character is one default character; a lead byte without a
        // trail byte stands alone and the next byte is read afresh.
        out += tables->invalidCharacter;
        i += trail < 0x100 && IsTrailByte(trail) ? 2 : 1;
    }
    const int needed = static_cast<int>(out.size());
    if (wideChars == 0) return needed;
    if (needed > wideChars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    out.copy(wide, out.size());
    return needed;
}

// Converts UTF-16 to code-page bytes; an output size of 0 asks for the size needed.
// A character that the code page lacks becomes the default character (no best fit).
QEL_API int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR wide, int wideChars, LPSTR mb, int mbBytes,
                                LPCSTR defaultChar, BOOL* usedDefault) {
    const CodePageTables* tables = TablesFor(ResolveCodePage(codePage));
    if (tables == nullptr || wide == nullptr || wideChars == 0 || wideChars < -1 || mbBytes < 0 ||
        (mb == nullptr && mbBytes > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    char fallback[2] = {'?', '\0'};
    size_t fallbackLength = 1;
    if (defaultChar != nullptr && defaultChar[0] != '\0') {
        fallback[0] = defaultChar[0];
        if (tables->lead[static_cast<unsigned char>(defaultChar[0])] && defaultChar[1] != '\0') {
            fallback[1] = defaultChar[1];
            fallbackLength = 2;
        }
    }
    const size_t length = wideChars == -1 ? std::char_traits<char16_t>::length(wide) + 1 : static_cast<size_t>(wideChars);
    std::string out;
    out.reserve(length * 2);
    bool defaulted = false;
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = wide[i];
        const uint16_t code = tables->encode[c];
        if (code == kUnmapped) {
            // A surrogate pair is one character, so it gets one default character.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) ++i;
            out.append(fallback, fallbackLength);
            defaulted = true;
        } else if (code > 0xFF) {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else {
            out += static_cast<char>(code);
        }
    }
    if (usedDefault != nullptr) *usedDefault = defaulted ? TRUE : FALSE;
    const int needed = static_cast<int>(out.size());
    if (mbBytes == 0) return needed;
    if (needed > mbBytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    out.copy(mb, out.size());
    return needed;
}

// The current ANSI code page.
QEL_API UINT GetACP() {
    std::lock_guard<std::mutex> lock(g_codePageLock);
    return g_ansiCodePage;
}

namespace standin {

// Sets the code page that GetACP reports and CP_ACP means.
QEL_TESTING_API void SetAnsiCodePage(UINT codePage) {
    std::lock_guard<std::mutex> lock(g_codePageLock);
    g_ansiCodePage = codePage;
}

}  // namespace standin
