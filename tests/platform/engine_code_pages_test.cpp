// The engine's code pages: conversions that report bytes written and cut long output at a
// character boundary, and the current code pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/winbase.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"

namespace {

// The ANSI code page outlives a test, so TearDown puts 932 back. CurrentCodePages expects to find
// it at its start, whatever ran before.
class EngineCodePageTest : public ::testing::Test {
protected:
    void SetUp() override { standin::ResetFaults(); }
    void TearDown() override {
        standin::engine::SetAnsiCodePage(932);
        standin::ResetFaults();
    }
};

// Buffer size and result are both in bytes, not characters. Three kana give 6; a buffer of 5 bytes
// has room for 5 / 2 = 2 whole characters, so 4 is returned and the odd byte stays unused.
TEST_F(EngineCodePageTest, MultiByteToWide) {
    struct Case {
        const char* what;
        UINT codePage;
        std::string mb;
        int wideBytes;
        int result;
        std::u16string wide;
    };
    const std::vector<Case> cases = {
        // はがき: 82 CD 82 AA 82 AB
        {"Shift-JIS kana", 932, "\x82\xCD\x82\xAA\x82\xAB", 64, 6, u"はがき"},
        // with its NUL: 82 CD 82 AA 82 AB 00
        {"the NUL is converted too", 932, std::string("\x82\xCD\x82\xAA\x82\xAB", 7), 64, 8,
         std::u16string(u"はがき\0", 4)},
        // ﾎｯﾊﾟ 1: CE AF CA DF 20 31 (half-width kana are single bytes)
        {"half-width kana", 932, "\xCE\xAF\xCA\xDF\x20\x31", 64, 12, u"ﾎｯﾊﾟ 1"},
        {"output cut to the buffer", 932, "\x82\xCD\x82\xAA\x82\xAB", 4, 4, u"はが"},
        {"an odd buffer keeps whole characters", 932, "\x82\xCD\x82\xAA\x82\xAB", 5, 4, u"はが"},
        // é in 1252: E9
        {"code page 1252", 1252, "\xE9", 64, 2, u"\u00E9"},
        {"nothing to convert", 932, "", 64, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 32 units are exactly the 64 bytes the largest cases allow. The 0xFFFF filler lets the
        // unit right after the result show whether the call wrote too far.
        std::vector<WCHAR> wide(32, 0xFFFF);
        std::string mb = c.mb;
        // The input length is explicit, so a NUL is converted only if it is counted: 7 bytes in,
        // its 6 kana bytes and the NUL, give 4 characters or 8 bytes out.
        const int result = EngMultiByteToWideChar(c.codePage, wide.data(), c.wideBytes, mb.data(),
                                                  static_cast<INT>(mb.size()));
        EXPECT_EQ(result, c.result);
        if (result >= 0) {
            EXPECT_EQ(std::u16string(wide.data(), static_cast<size_t>(result) / 2), c.wide);
            EXPECT_EQ(wide[static_cast<size_t>(result) / 2], 0xFFFF);
        }
    }
}

// With room for 5 bytes, two kana take 4 and the third would need 2 more, so the call stops at 4
// rather than write half a character.
TEST_F(EngineCodePageTest, WideToMultiByte) {
    struct Case {
        const char* what;
        std::u16string wide;
        int mbBytes;
        int result;
        std::string mb;
    };
    const std::vector<Case> cases = {
        {"kana", u"はがき", 64, 6, "\x82\xCD\x82\xAA\x82\xAB"},             // 82 CD 82 AA 82 AB
        {"a double-byte character is never split", u"はがき", 5, 4, "\x82\xCD\x82\xAA"},  // 82 CD 82 AA
        {"single then double", u"Aは", 2, 1, "A"},                           // 41
        {"half-width kana", u"ﾏﾙﾁ", 64, 3, "\xCF\xD9\xC1"},                // CF D9 C1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string wide = c.wide;
        std::string mb(32, '\x7F');
        // The wide length is passed in bytes, hence the size times 2.
        const int result = EngWideCharToMultiByte(932, wide.data(), static_cast<INT>(wide.size() * 2), mb.data(),
                                                  c.mbBytes);
        EXPECT_EQ(result, c.result);
        if (result >= 0) {
            EXPECT_EQ(mb.substr(0, static_cast<size_t>(result)), c.mb);
            EXPECT_EQ(mb[static_cast<size_t>(result)], '\x7F');
        }
    }
}

TEST_F(EngineCodePageTest, BadArgumentsAndFaultsGiveMinusOne) {
    std::vector<WCHAR> wide(8);
    std::string mb = "abc";
    EXPECT_EQ(EngMultiByteToWideChar(932, wide.data(), 16, nullptr, 3), -1);
    EXPECT_EQ(EngMultiByteToWideChar(932, wide.data(), 16, mb.data(), -1), -1);
    EXPECT_EQ(EngMultiByteToWideChar(932, nullptr, 16, mb.data(), 3), -1);
    // One call fails with -1, the same value bad arguments give. The next converts "abc" to 3
    // characters, 6 bytes.
    standin::FailAt(standin::Service::EngMultiByteToWideChar, 1);
    EXPECT_EQ(EngMultiByteToWideChar(932, wide.data(), 16, mb.data(), 3), -1);
    EXPECT_EQ(EngMultiByteToWideChar(932, wide.data(), 16, mb.data(), 3), 6);
    EXPECT_EQ(EngWideCharToMultiByte(932, nullptr, 4, mb.data(), 3), -1);
}

TEST_F(EngineCodePageTest, CurrentCodePages) {
    USHORT oem = 0;
    USHORT ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    EXPECT_EQ(oem, 932);
    EXPECT_EQ(ansi, 932);
    // Only the ANSI code page moves; the OEM one must stay at 932.
    standin::engine::SetAnsiCodePage(1252);
    EngGetCurrentCodePage(&oem, &ansi);
    EXPECT_EQ(oem, 932);
    EXPECT_EQ(ansi, 1252);
    // CP_ACP means the engine's ANSI code page: E9 is é in 1252.
    std::vector<WCHAR> wide(4, 0);
    std::string mb = "\xE9";
    // The 8 is the buffer in bytes, 4 characters; the result 2 is one character in bytes.
    EXPECT_EQ(EngMultiByteToWideChar(CP_ACP, wide.data(), 8, mb.data(), 1), 2);
    EXPECT_EQ(wide[0], u'\u00E9');
}

}  // namespace
