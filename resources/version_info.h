// A version resource (RT_VERSION) in the platform's VS_VERSIONINFO layout, built at
// compile time: the fixed file information, one string table with a LegalCopyright
// text, and the translation list.
//
//   constexpr VersionInfoSpec kSpec{0x00040000, 0x000107D0, 0x0411, 1200, u"..."};
//   constexpr auto kVersion = EncodeVersionInfo<kSpec>();
//   ... {RT_VERSION_ID (16), 1, kVersion.data(), kVersion.size()} ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Turns a spec into the finished bytes of a version resource during constant evaluation. The size
// functions first work out each node's length from the inside out; EncodeVersionInfo takes the
// total as the writer's array size and the partial lengths for the node headers, then writes the
// nodes from the outside in. Both sides must agree: a field added to the output has to be added to
// its size function too, and a write past the array stops the build.
inline constexpr uint32_t RT_VERSION_ID = 16;
inline constexpr uint32_t kVsFixedFileInfoSignature = 0xFEEF04BD;

struct VersionInfoSpec {
    uint32_t FileVersionMS;
    uint32_t FileVersionLS;
    uint16_t Language;
    uint16_t CodePage;
    const char16_t* LegalCopyright;
};

namespace version_info_detail {

constexpr size_t Length(const char16_t* s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}
constexpr size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }
// A node's header and key: wLength, wValueLength, wType, the key with its terminator.
constexpr size_t HeaderBytes(size_t keyChars) { return Align4(6 + (keyChars + 1) * 2); }

constexpr size_t kFixedBytes = 52;
constexpr size_t kTableKeyChars = 8;  // "041104B0"

// Leaves out the padding after the text, as the string's own length field does; TableBytes adds
// it. With a two-character text this is 36 + 6 = 42 bytes, and the table counts 44.
constexpr size_t StringBytes(const VersionInfoSpec& s) {
    return HeaderBytes(Length(u"LegalCopyright")) + (Length(s.LegalCopyright) + 1) * 2;
}
constexpr size_t TableBytes(const VersionInfoSpec& s) { return HeaderBytes(kTableKeyChars) + Align4(StringBytes(s)); }
constexpr size_t StringFileInfoBytes(const VersionInfoSpec& s) {
    return HeaderBytes(Length(u"StringFileInfo")) + TableBytes(s);
}
constexpr size_t VarBytes() { return HeaderBytes(Length(u"Translation")) + 4; }
constexpr size_t VarFileInfoBytes() { return HeaderBytes(Length(u"VarFileInfo")) + VarBytes(); }
constexpr size_t TotalBytes(const VersionInfoSpec& s) {
    return HeaderBytes(Length(u"VS_VERSION_INFO")) + kFixedBytes + Align4(StringFileInfoBytes(s)) +
           VarFileInfoBytes();
}

template <size_t Size>
struct Writer {
    std::array<uint8_t, Size> bytes{};
    size_t at = 0;
    constexpr void Word(uint32_t v) {
        bytes[at++] = static_cast<uint8_t>(v & 0xFF);
        bytes[at++] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    constexpr void Dword(uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    constexpr void Pad() {
        while (at % 4 != 0) bytes[at++] = 0;
    }
    constexpr void Text(const char16_t* s) {
        for (size_t i = 0; i < Length(s); ++i) Word(s[i]);
        Word(0);
    }
    // Pad counts from the start of the resource, which aligns the same way as counting from the
    // node, because nodes start on 4-byte boundaries.
    constexpr void Header(size_t length, size_t valueLength, uint16_t type, const char16_t* key) {
        Word(static_cast<uint32_t>(length));
        Word(static_cast<uint32_t>(valueLength));
        Word(type);
        Text(key);
        Pad();
    }
};

constexpr char16_t HexDigit(unsigned v) { return static_cast<char16_t>(v < 10 ? u'0' + v : u'A' + v - 10); }

}  // namespace version_info_detail

template <const VersionInfoSpec& S>
constexpr auto EncodeVersionInfo() {
    namespace d = version_info_detail;
    d::Writer<d::TotalBytes(S)> w;
    w.Header(d::TotalBytes(S), d::kFixedBytes, 0, u"VS_VERSION_INFO");
    const uint32_t fixed[13] = {kVsFixedFileInfoSignature, 0x00010000, S.FileVersionMS, S.FileVersionLS,
                                S.FileVersionMS,           S.FileVersionLS, 0x3F, 0, 0x00040004, 3, 3, 0, 0};
    for (uint32_t v : fixed) w.Dword(v);
    w.Pad();
    w.Header(d::StringFileInfoBytes(S), 0, 1, u"StringFileInfo");
    char16_t key[9] = {};
    const uint32_t pair = (uint32_t{S.Language} << 16) | S.CodePage;
    // Language 0x0411 and code page 1200 (0x04B0) pack to 0x041104B0; the shifts 28, 24 and so on
    // down to 0 take the digits from the left.
    for (int i = 0; i < 8; ++i) key[i] = d::HexDigit((pair >> (28 - 4 * i)) & 0xF);
    w.Header(d::TableBytes(S), 0, 1, key);
    // A text value's length is counted in characters with the terminator, while the binary values
    // of the root and of Translation are counted in bytes.
    w.Header(d::StringBytes(S), d::Length(S.LegalCopyright) + 1, 1, u"LegalCopyright");
    w.Text(S.LegalCopyright);
    w.Pad();
    w.Header(d::VarFileInfoBytes(), 0, 1, u"VarFileInfo");
    w.Header(d::VarBytes(), 4, 0, u"Translation");
    w.Word(S.Language);
    w.Word(S.CodePage);
    return w.bytes;
}
