// A stored NT 3.51 device-mode record, byte for byte: the default record for the simplex
// test model under a device name that fills its 32-character field, which the NT 3.51
// libraries store whole and without a terminator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/flavour.h"
#include "tests/core/devmode_test_model.h"

namespace {

// 32 characters.
constexpr char16_t kFullName[] = u"Tessaline A3 Office Printer 3511";
// The 33 elements are 32 characters plus the NUL the compiler adds, so the name fills the device
// name field exactly and leaves no room for a terminator. A shorter name would no longer exercise
// that case.
static_assert(sizeof(kFullName) / sizeof(kFullName[0]) == 33);

// The 640 bytes of the record, 16 a line.
constexpr const char* kStoredRecord[] = {
    "54 00 65 00 73 00 73 00 61 00 6C 00 69 00 6E 00",
    "65 00 20 00 41 00 33 00 20 00 4F 00 66 00 66 00",
    "69 00 63 00 65 00 20 00 50 00 72 00 69 00 6E 00",
    "74 00 65 00 72 00 20 00 33 00 35 00 31 00 31 00",
    "20 03 50 03 BC 00 C4 01 03 47 01 00 01 00 09 00",
    "00 00 00 00 64 00 01 00 0F 00 58 02 01 00 01 00",
    "00 00 03 00 00 00 41 00 34 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00",
    "00 00 00 00 56 54 52 58 20 4C 65 76 65 6C 32 20",
    "46 6F 72 6D 00 00 00 00 4D 44 45 51 D3 39 2D 50",
    "01 00 00 C2 00 00 00 00 00 00 00 00 18 00 00 00",
    "00 00 10 27 10 27 10 27 00 00 10 27 00 00 00 00",
    "00 00 00 00 0B 00 01 00 0D 00 02 00 0D 00 02 00",
    "01 00 02 00 0B 00 D1 07 0B 00 01 00 01 00 E9 03",
    "00 00 01 00 01 00 E9 03 00 00 00 00 00 20 00 00",
    "00 00 03 00 01 00 01 00 01 00 00 00 01 00 64 00",
    "32 00 00 00 32 00 00 00 32 00 00 00 32 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 09 00 41 00 34 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
    "00 00 00 00 00 00 01 00 0F 00 01 00 04 00 00 00",
    "D3 39 2D 50 01 00 00 C2 00 00 01 00 64 00 00 00",
};

// Turns the hex text into bytes, so the expected record never passes through the driver's structs.
// The parser relies on digits coming in pairs: p advances by two after each pair, and an odd digit
// at a line's end would carry it past the NUL.
std::vector<uint8_t> StoredBytes() {
    std::vector<uint8_t> bytes;
    for (const char* line : kStoredRecord) {
        for (const char* p = line; *p != 0;) {
            if (*p == ' ') {
                ++p;
                continue;
            }
            // The third element ends the string for strtoul, which would otherwise read on into
            // the text that follows. "54" in base 16 becomes 0x54.
            const char pair[3] = {p[0], p[1], 0};
            bytes.push_back(static_cast<uint8_t>(std::strtoul(pair, nullptr, 16)));
            p += 2;
        }
    }
    return bytes;
}

TEST(Nt351DevmodeRecord, StoredRecordWithAFullDeviceName) {
    // GTEST_SKIP returns from the test, so nothing below runs on the NT 4.0 flavour, though it
    // still has to compile there.
    if constexpr (!flavour::kNt351) GTEST_SKIP() << "the NT 4.0 record keeps 31 characters and a terminator";
    devmode_test::TestModel simplex(devmode_test::kSimplexModel);
    DriverDevmode dm{};
    // The filler makes a byte that SetDefaultDevmode leaves unwritten show up as A5 in the dump
    // instead of passing as zero.
    std::memset(&dm, 0xA5, sizeof dm);
    ASSERT_TRUE(SetDefaultDevmode(&dm, kFullName, simplex.Get(), TRUE));
    const auto* actual = reinterpret_cast<const uint8_t*>(&dm);
    std::string dump;
    for (size_t i = 0; i < sizeof dm; ++i) {
        // Two hex digits, one separator and the NUL fill the four bytes exactly. The separator is
        // a newline after each sixteenth byte, so the dump lines up with the rows of
        // kStoredRecord.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X%s", actual[i], i % 16 == 15 ? "\n" : " ");
        dump += hex;
    }
    const std::vector<uint8_t> stored = StoredBytes();
    // Has to hold before the memcmp, which takes its length from the stored table.
    ASSERT_EQ(640u, stored.size()) << dump;
    EXPECT_EQ(0, std::memcmp(stored.data(), actual, stored.size())) << dump;
    // The name fills bytes 0-63, and the next field (dmSpecVersion 0x320) follows at once.
    EXPECT_EQ(std::u16string(kFullName), std::u16string(dm.Public.dmDeviceName, 32));
    // These two look at the stored table, which the memcmp ties to the driver's record. Low byte
    // first, 20 03 is 0x0320; a terminator after the 32 characters would have put zeros here.
    EXPECT_EQ(0x20, stored[64]);
    EXPECT_EQ(0x03, stored[65]);
}

}  // namespace
