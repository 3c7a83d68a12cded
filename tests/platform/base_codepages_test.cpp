// Code-page conversion (932 and 1252) and wide-string helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/base/winbase.h"

namespace {

// Bytes as spaced hex, for comparison with the expected bytes written beside a case.
std::string Hex(const std::string& bytes) {
    std::string out;
    // Room for a space, two hex digits and the NUL. The loop takes the bytes as unsigned char,
    // since a negative char would be widened and print as FFFFFFCE instead of CE.
    char part[4];
    for (unsigned char b : bytes) {
        std::snprintf(part, sizeof part, out.empty() ? "%02X" : " %02X", b);
        out += part;
    }
    return out;
}

// The whole conversion to bytes (size query first), or "<fail N>" with the last error.
std::string ToBytes(UINT codePage, const std::u16string& text) {
    // The explicit length keeps the terminator out of the count and lets a NUL inside the text
    // through as a character. A result of 0 means failure.
    const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size == 0) return "<fail " + std::to_string(GetLastError()) + ">";
    std::string out(static_cast<size_t>(size), '\0');
    const int written = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                            size, nullptr, nullptr);
    // The size query and the real conversion must agree, otherwise the string would carry stray
    // zero bytes or lack its end.
    EXPECT_EQ(written, size);
    return out;
}

// The whole conversion to UTF-16 (size query first), or empty with the last error kept.
std::u16string ToWide(UINT codePage, const std::string& bytes, DWORD flags = 0) {
    // The flags go to the query and the conversion alike, so that both judge the bytes by the same
    // rules.
    const int size = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size == 0) return {};
    std::u16string out(static_cast<size_t>(size), u'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), size),
              size);
    return out;
}

class BaseCodePageTest : public ::testing::Test {
protected:
    // The code page setting outlives a test, so the one that switches to 1252 would otherwise
    // upset those that expect 932.
    void TearDown() override { standin::SetAnsiCodePage(CP_SHIFT_JIS); }
};

// Text and bytes that must convert into each other exactly; pairs that work in one direction only
// have a test of their own.
struct RoundTripCase {
    const char* name;
    UINT codePage;
    std::u16string text;
    const char* hex;
};

TEST_F(BaseCodePageTest, RoundTripsBothWays) {
    const std::vector<RoundTripCase> cases = {
        {"half-width katakana", CP_SHIFT_JIS, u"ﾎｯﾊﾟ 1", "CE AF CA DF 20 31"},
        {"kanji", CP_SHIFT_JIS, u"漢字", "8A BF 8E 9A"},
        {"kana and full-width digits", CP_SHIFT_JIS, u"ホッパ１", "83 7A 83 62 83 70 82 50"},
        {"NEC row 13 circled digit", CP_SHIFT_JIS, u"①", "87 40"},
        {"IBM extension small roman numeral", CP_SHIFT_JIS, u"ⅰ", "FA 40"},
        {"backslash and tilde stay ASCII", CP_SHIFT_JIS, u"\\~", "5C 7E"},
        {"Windows single-byte additions", CP_SHIFT_JIS, u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", "80 A0 FD FE FF"},
        {"the five bytes iconv rejects", CP_WESTERN, u"\u0081\u008D\u008F\u0090\u009D", "81 8D 8F 90 9D"},
        {"euro, quotes and accents", CP_WESTERN, u"€\u201Cé\u201D", "80 93 E9 94"},
        {"embedded NUL is a character", CP_WESTERN, std::u16string(u"a\0b", 3), "61 00 62"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes just made are the input for the way back. If encoding failed, the "<fail N>"
        // text would appear in the comparison as hex and not match.
        const std::string bytes = ToBytes(c.codePage, c.text);
        EXPECT_EQ(Hex(bytes), c.hex);
        EXPECT_EQ(ToWide(c.codePage, bytes), c.text);
    }
}

// Several codes can stand for the same character, so these do not round-trip: 87 90 decodes to ≒,
// which encodes as 81 E0.
TEST_F(BaseCodePageTest, DuplicateCodesDecodeAndEncodeToWindowsChoice) {
    struct Case {
        std::string bytes;
        std::u16string text;
        const char* encodedHex;  // the code Windows writes for the character
    };
    const std::vector<Case> cases = {
        {"\x87\x90", u"≒", "81 E0"},   // NEC row 13 copy of a JIS X 0208 symbol
        {"\xFA\x4A", u"Ⅰ", "87 54"},   // IBM copy of a NEC row 13 numeral
        {"\xED\x40", u"纊", "FA 5C"},  // NEC-selected copy of an IBM extension kanji
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encodedHex);
        EXPECT_EQ(ToWide(CP_SHIFT_JIS, c.bytes), c.text);
        EXPECT_EQ(Hex(ToBytes(CP_SHIFT_JIS, c.text)), c.encodedHex);
    }
}

TEST_F(BaseCodePageTest, SizeQueryAndShortBuffer) {
    const char* text = "\x8A\xBF\x8E\x9A";  // two kanji in four bytes
    // A length of -1 means up to and including the NUL: two kanji and the terminator make 3, while
    // the explicit 4 bytes give 2.
    EXPECT_EQ(MultiByteToWideChar(CP_SHIFT_JIS, 0, text, -1, nullptr, 0), 3);  // counts the NUL
    EXPECT_EQ(MultiByteToWideChar(CP_SHIFT_JIS, 0, text, 4, nullptr, 0), 2);
    WCHAR wide[3] = {u'x', u'x', u'x'};
    // Cleared first so that an error left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    // Room for two characters where three are needed: the call returns 0 and does not report a
    // partial count.
    EXPECT_EQ(MultiByteToWideChar(CP_SHIFT_JIS, 0, text, -1, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(CP_SHIFT_JIS, 0, text, -1, wide, 3), 3);
    EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"漢字\0", 3));

    // The same rules in the other direction: two double-byte characters and the NUL take 5 bytes,
    // so a buffer of 4 is refused.
    EXPECT_EQ(WideCharToMultiByte(CP_SHIFT_JIS, 0, u"漢字", -1, nullptr, 0, nullptr, nullptr), 5);
    char bytes[5] = {};
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_SHIFT_JIS, 0, u"漢字", -1, bytes, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(WideCharToMultiByte(CP_SHIFT_JIS, 0, u"漢字", -1, bytes, 5, nullptr, nullptr), 5);
    EXPECT_EQ(Hex(std::string(bytes, 5)), "8A BF 8E 9A 00");
}

TEST_F(BaseCodePageTest, BadParametersFailWith87) {
    WCHAR wide[4];
    char bytes[4];
    struct Case {
        const char* name;
        int result;
    };
    // The calls run while the table is being filled, so just their results are kept. The last
    // error is checked after the loop with one call of its own.
    const std::vector<Case> cases = {
        {"zero input bytes", MultiByteToWideChar(CP_SHIFT_JIS, 0, "a", 0, wide, 4)},
        {"null input", MultiByteToWideChar(CP_SHIFT_JIS, 0, nullptr, 1, wide, 4)},
        {"negative output size", MultiByteToWideChar(CP_SHIFT_JIS, 0, "a", 1, wide, -1)},
        {"unknown code page", MultiByteToWideChar(437, 0, "a", 1, wide, 4)},
        {"zero input characters", WideCharToMultiByte(CP_WESTERN, 0, u"a", 0, bytes, 4, nullptr, nullptr)},
        {"null output with size", WideCharToMultiByte(CP_WESTERN, 0, u"a", 1, nullptr, 4, nullptr, nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, 0);
    }
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_SHIFT_JIS, 0, "a", 0, wide, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Without flags, bad input is replaced and the conversion goes on; with MB_ERR_INVALID_CHARS the
// same bytes make the whole call fail, even as a size query.
TEST_F(BaseCodePageTest, InvalidShiftJisBecomesDefaultCharacterOrFailsStrictly) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    // The literals are split before "A" because A is a hex digit and would be read as part of the
    // escape. In the second row only the lead byte is replaced: the space after it survives as a
    // character.
    const std::vector<Case> cases = {
        {"unassigned pair is one default", std::string("\x85\x40" "A"), u"・A"},
        {"lead byte before a non-trail byte", std::string("\x81\x20" "A"), u"・ A"},
        {"lead byte at the end", std::string("A\x82"), u"A・"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToWide(CP_SHIFT_JIS, c.bytes), c.text);
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_SHIFT_JIS, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                      static_cast<int>(c.bytes.size()), nullptr, 0),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST_F(BaseCodePageTest, UnmappableCharactersUseTheDefaultCharacter) {
    struct Case {
        const char* name;
        UINT codePage;
        std::u16string text;
        const char* defaultChar;
        const char* hex;
    };
    // The system default is 3F, the question mark. A surrogate pair is two UTF-16 units but gives
    // a single 3F, and a caller's default may itself be a double-byte character, written whole as
    // 81 45.
    const std::vector<Case> cases = {
        {"kanji in 1252", CP_WESTERN, u"a漢b", nullptr, "61 3F 62"},
        {"caller's default", CP_WESTERN, u"a漢b", "*", "61 2A 62"},
        {"surrogate pair is one character", CP_SHIFT_JIS, u"a\U0001F600b", nullptr, "61 3F 62"},
        {"lone surrogate", CP_SHIFT_JIS, u"a\xD800", nullptr, "61 3F"},
        {"double-byte caller default", CP_SHIFT_JIS, u"\u00E9", "\x81\x45", "81 45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char bytes[16] = {};
        BOOL usedDefault = FALSE;
        const int n = WideCharToMultiByte(c.codePage, 0, c.text.data(), static_cast<int>(c.text.size()), bytes,
                                          sizeof bytes, c.defaultChar, &usedDefault);
        // Stops here on failure, since a count of 0 would leave nothing meaningful to compare.
        ASSERT_GT(n, 0);
        EXPECT_EQ(Hex(std::string(bytes, static_cast<size_t>(n))), c.hex);
        EXPECT_TRUE(usedDefault);
    }
    // Starts as TRUE to show that the call clears the flag when every character could be mapped,
    // and does not merely leave it alone.
    BOOL usedDefault = TRUE;
    char bytes[4];
    EXPECT_EQ(WideCharToMultiByte(CP_WESTERN, 0, u"ok", 2, bytes, 4, nullptr, &usedDefault), 2);
    EXPECT_FALSE(usedDefault);
}

// Byte CE shows the switch: it is what ﾎ encodes to under 932, yet it decodes to Î once the
// setting is 1252.
TEST_F(BaseCodePageTest, AnsiCodePageFollowsTheSetting) {
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(Hex(ToBytes(CP_ACP, u"ﾎ")), "CE");
    standin::SetAnsiCodePage(CP_WESTERN);
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(Hex(ToBytes(CP_ACP, u"é")), "E9");
    EXPECT_EQ(ToWide(CP_ACP, "\xCE"), u"Î");
}

TEST_F(BaseCodePageTest, EveryShiftJisPairWithACharacterRoundTripsToACode) {
    // Every decodable pair encodes to some pair that decodes back to the same character.
    int decoded = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        // Bytes A0 to DF do not start a pair in this code page, so they are left out as lead
        // bytes; 7F is likewise no trail byte.
        if (lead > 0x9F && lead < 0xE0) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string text = ToWide(CP_SHIFT_JIS, pair);
            // Holds for unassigned pairs too, as they decode to a single default character.
            ASSERT_EQ(text.size(), 1u);
            // The default character marks an unassigned pair, except for 81 45, which is the real
            // code of that same character.
            if (text[0] == u'・' && pair != "\x81\x45") continue;
            ++decoded;
            // The code may differ from the pair it came from, as with the duplicates above, so the
            // characters are compared and not the bytes.
            const std::string back = ToBytes(CP_SHIFT_JIS, text);
            ASSERT_EQ(ToWide(CP_SHIFT_JIS, back), text) << Hex(pair);
        }
    }
    // Guards against a loop that passes because nearly every pair was skipped as unassigned.
    EXPECT_GT(decoded, 7000);
}

// ---- wide strings -----------------------------------------------------------------------

TEST(BaseStringsTest, CompareAndLength) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    };
    // A null string sorts before any other and equals another null.
    const std::vector<Case> cases = {
        {u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"abd", u"abc", 1}, {u"ab", u"abc", -1},
        {u"", u"", 0},       {nullptr, u"a", -1},  {u"a", nullptr, 1},  {nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        const int result = lstrcmpW(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is being compared.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
    // Counts UTF-16 units: the half-width sound mark is a character of its own, so the word has 4.
    // A null pointer counts as 0.
    EXPECT_EQ(lstrlenW(u"ﾎｯﾊﾟ"), 4);
    EXPECT_EQ(lstrlenW(u""), 0);
    EXPECT_EQ(lstrlenW(nullptr), 0);
}

}  // namespace
