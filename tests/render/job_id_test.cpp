// The job identifier: its four hex fields from a fixed clock and computer names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "render/job_id.h"

namespace {

// The date is fixed because the expected identifiers vary only with the time of day; fields not
// set here stay zero from the initializer.
SYSTEMTIME At(WORD hour, WORD minute, WORD second, WORD ms) {
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 5;
    t.wDay = 17;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

class JobIdTest : public ::testing::Test {
protected:
    // The clock override is shared by the whole process, so it is dropped after each test to keep
    // a fixed time from leaking into the next one.
    void TearDown() override { standin::engine::ClearLocalTime(); }
};

// Null and empty text must both give the checksum of eight asterisks, so a job without a name
// still has a defined CRC field.
TEST_F(JobIdTest, ChecksumIsCrc16Arc) {
    struct Case {
        const char* text;
        uint16_t crc;
    };
    const std::vector<Case> cases = {
        {"123456789", 0xBB3D},  // the published check value
        {"ABC", 0x4521},
        {"", 0xC6A0},           // the CRC of "********"
        {nullptr, 0xC6A0},
        {"********", 0xC6A0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        uint16_t crc = 0;
        JobIdChecksum(c.text, &crc);
        EXPECT_EQ(crc, c.crc);
    }
}

TEST_F(JobIdTest, HexFields) {
    char out[16];
    FormatHexField(0x1, out, 2, '0');
    EXPECT_STREQ(out, "01");
    FormatHexField(0, out, 4, '0');
    EXPECT_STREQ(out, "0000");
    // Padding fills only the unused leading places: zero still yields one digit, here after two
    // spaces.
    FormatHexField(0, out, 3, ' ');
    EXPECT_STREQ(out, "  0");
    FormatHexField(0x5265BFF, out, 8, '0');
    EXPECT_STREQ(out, "05265BFF");
    // Wider than the field: the low digits.
    FormatHexField(0x12345, out, 4, '0');
    EXPECT_STREQ(out, "2345");
    // The width counts bytes here, not digits: two bytes in a field of three give 0FFF, then two
    // pad characters for the absent byte.
    FormatTextHex("\x0F\xFF", out, 3, '0');
    EXPECT_STREQ(out, "0FFF00");
    FormatTextHex(nullptr, out, 2, '-');
    EXPECT_STREQ(out, "----");
}

// Each expected string is the number passed to BuildJobId, the first five source bytes, the CRC
// and the milliseconds since midnight. For 23:59:59.999 that is 86399999, or 05265BFF. Kanji take
// two bytes each, so five bytes end halfway through the third one (8E).
TEST_F(JobIdTest, IdentifierFromNameAndClock) {
    struct Case {
        const char* what;
        std::u16string name;
        SYSTEMTIME time;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"empty name at midnight", u"", At(0, 0, 0, 0), "01" "0000000000" "C6A0" "00000000"},
        {"three characters", u"ABC", At(23, 59, 59, 999), "01" "4142430000" "4521" "05265BFF"},
        {"sixteen kanji", u"一二三四五六七八九十百千万億兆京", At(12, 0, 0, 1),
         "01" "88EA93F18E" "FF2F" "02932E01"},
        // Only the first 16 characters count: a 17th changes nothing.
        {"seventeen kanji", u"一二三四五六七八九十百千万億兆京垓", At(12, 0, 0, 1),
         "01" "88EA93F18E" "FF2F" "02932E01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock must be set before BuildJobId, whose last field depends on it.
        standin::engine::SetLocalTime(c.time);
        char source[kJobIdSourceBytes + 1];
        ConvertJobIdSource(c.name.c_str(), 17, source);
        EXPECT_LE(std::strlen(source), kJobIdSourceBytes);
        char id[kJobIdChars + 1];
        // The filler makes any position that BuildJobId leaves unwritten show up in the
        // comparison.
        std::memset(id, 'x', sizeof(id));
        BuildJobId(id, source, 1);
        EXPECT_STREQ(id, c.expected);
        EXPECT_EQ(std::strlen(id), kJobIdChars);
    }
}

TEST_F(JobIdTest, UnterminatedNameFieldStaysBounded) {
    // A device mode whose name field is full to its last character.
    WCHAR name[17];
    // All 17 elements are filled, leaving no terminator, so the conversion must stop by count and
    // end its output after 16 characters.
    for (WCHAR& ch : name) ch = u'Z';
    char source[kJobIdSourceBytes + 1];
    ConvertJobIdSource(name, 17, source);
    EXPECT_EQ(std::string(source), std::string(16, 'Z'));
}

}  // namespace
