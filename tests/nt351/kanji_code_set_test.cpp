// The kanji code set from the registry: which values select JIS78, and what the C2
// command's byte and the overlay continuation's digits are then.
#include "nt351/render/kanji_code_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/testing_services.h"

namespace {

// The buffer starts zeroed and the copy covers only the characters, so the extra two bytes stay as
// the NUL. "JIS78" gives 10 bytes without the terminator and 12 with it. The character bytes are
// in the host's order.
std::vector<BYTE> Utf16(const std::u16string& text, bool terminator) {
    std::vector<BYTE> bytes((text.size() + (terminator ? 1 : 0)) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

struct RegistryCase {
    const char* name;
    bool key;                 // the key exists
    bool value;               // it holds "Character Set"
    DWORD type;
    std::vector<BYTE> data;
    // Expected result of ReadKanjiCodeSet, 1 for JIS78 and 0 otherwise; the expected command byte
    // and digits are derived from it.
    uint32_t fJis78;
};

class KanjiCodeSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ClearRegistry();
        standin::ResetFaults();
    }
    void TearDown() override {
        standin::ClearRegistry();
        standin::ResetFaults();
        EXPECT_EQ(0, standin::LiveRegistryKeys());
    }
};

TEST_F(KanjiCodeSetTest, RegistryValuesToTheCodeSet) {
    std::vector<BYTE> padded = Utf16(u"JIS78", true);
    // The 12 bytes of text and NUL grow to 20, adding four characters of 0x4141. The expected 1
    // requires the comparison to stop at the NUL.
    padded.resize(20, 0x41);  // "JIS78", its NUL, then other bytes up to the buffer's end
    std::vector<BYTE> tooLong = Utf16(u"JIS78", true);
    // The text and its NUL are the same as in the accepted cases and only zeros follow, so the
    // length of 22 bytes alone must cause the 0.
    tooLong.resize(22, 0);
    const std::vector<BYTE> whole = Utf16(u"JIS78", false);
    // Eight bytes hold J, I, S and 7 with no NUL.
    const std::vector<BYTE> cut(whole.begin(), whole.begin() + 8);
    std::vector<BYTE> odd = whole;
    // Eleven bytes: five whole characters and half of a sixth, which must not spoil the match.
    odd.push_back(0);
    const std::vector<RegistryCase> cases = {
        {"no key", false, false, REG_SZ, {}, 0},
        {"the key without the value", true, false, REG_SZ, {}, 0},
        {"JIS78 with its terminator", true, true, REG_SZ, Utf16(u"JIS78", true), 1},
        {"JIS78 without a terminator", true, true, REG_SZ, Utf16(u"JIS78", false), 1},
        {"JIS78, its NUL, then more bytes within the buffer", true, true, REG_SZ, padded, 1},
        {"JIS78 and an odd byte", true, true, REG_SZ, odd, 1},
        {"JIS83", true, true, REG_SZ, Utf16(u"JIS83", true), 0},
        {"jis78 in lower case", true, true, REG_SZ, Utf16(u"jis78", true), 0},
        {"JIS78X", true, true, REG_SZ, Utf16(u"JIS78X", true), 0},
        {"JIS7", true, true, REG_SZ, Utf16(u"JIS7", true), 0},
        {"JIS7 cut by the bytes returned", true, true, REG_SZ, cut, 0},
        {"an empty text", true, true, REG_SZ, Utf16(u"", true), 0},
        {"no bytes at all", true, true, REG_SZ, {}, 0},
        {"JIS78 as binary", true, true, REG_BINARY, Utf16(u"JIS78", true), 0},
        {"JIS78 as an expandable text", true, true, REG_EXPAND_SZ, Utf16(u"JIS78", true), 0},
        {"JIS78 in a value longer than the buffer", true, true, REG_SZ, tooLong, 0},
        {"JIS78 in ANSI bytes", true, true, REG_SZ, {'J', 'I', 'S', '7', '8', 0}, 0},
    };
    for (const RegistryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a value stored by the previous case would still be found by a case that
        // sets none.
        standin::ClearRegistry();
        // Created apart from the value so that a key holding no value can be tested.
        if (c.key) standin::SetRegistryKey(HKEY_LOCAL_MACHINE, kKanjiServerKey);
        if (c.value) standin::SetRegistryValue(HKEY_LOCAL_MACHINE, kKanjiServerKey, kKanjiCharacterSetValue, c.type, c.data);
        const uint32_t fJis78 = ReadKanjiCodeSet();
        EXPECT_EQ(c.fJis78, fJis78);
        EXPECT_EQ(c.fJis78 != 0 ? 0 : 2, KanjiCodeSetByte(fJis78));
        EXPECT_STREQ(c.fJis78 != 0 ? "00" : "02", KanjiCodeSetDigits(fJis78));
        // Checked inside the loop so that a key left open is reported under the case that leaked
        // it.
        EXPECT_EQ(0, standin::LiveRegistryKeys());
    }
}

// A failed open or query reads as JIS83, and the key is closed either way.
TEST_F(KanjiCodeSetTest, FailedRegistryCallsSelectJis83) {
    standin::SetRegistryText(HKEY_LOCAL_MACHINE, kKanjiServerKey, kKanjiCharacterSetValue, u"JIS78");
    // Proves that the stored value selects JIS78 while no call fails, so the zeros below come from
    // the injected failures.
    ASSERT_EQ(1u, ReadKanjiCodeSet());
    for (standin::Service service : {standin::Service::RegOpenKey, standin::Service::RegQueryValue}) {
        standin::FailAt(service, 1);
        EXPECT_EQ(0u, ReadKanjiCodeSet());
        EXPECT_EQ(0, standin::LiveRegistryKeys());
        // Clears the open failure before the next round, which needs the open to succeed to reach
        // the failing query.
        standin::ResetFaults();
    }
    // The key path and the value name compare without case.
    standin::ClearRegistry();
    standin::SetRegistryText(HKEY_LOCAL_MACHINE, u"software\\microsoft\\windows nt\\currentversion\\kanjiserver\\font information\\128",
                             u"CHARACTER SET", u"JIS78");
    EXPECT_EQ(1u, ReadKanjiCodeSet());
    // The same key under another root is not the system's.
    standin::ClearRegistry();
    standin::SetRegistryText(HKEY_CURRENT_USER, kKanjiServerKey, kKanjiCharacterSetValue, u"JIS78");
    EXPECT_EQ(0u, ReadKanjiCodeSet());
}

}  // namespace
