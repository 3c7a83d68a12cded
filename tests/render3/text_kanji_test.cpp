// The kanji code set of the user-mode library: the system's registry value, not the
// document's setting, chooses the C2 byte of the text, the FS "05F2" suffix of a continued
// job and the codes the printer fonts are said to lack.
#include <gtest/gtest.h>

#include "render/character_commands.h"
#include "tests/render3/text_fixture.h"

namespace gr3_text_test {
namespace {

using namespace std::string_literals;

// The registry as a row leaves it, and what the record takes from it.
struct KanjiRow {
    const char* name;
    bool key;                 // the key exists
    bool value;               // it holds "Character Set"
    DWORD type;
    std::vector<BYTE> data;   // the value's bytes
    bool jis78FlagInDevmode;  // the document asks for JIS78 (the user-mode library ignores it)
    uint32_t fJis78;
    const char* c2;           // C2 00 00 m
    const char* suffix;       // FS "05F2-0m", as hex
};

std::vector<BYTE> Utf16(const std::u16string& text, bool terminator) {
    std::vector<BYTE> out;
    for (char16_t c : text) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    if (terminator) out.insert(out.end(), {0, 0});
    return out;
}

class KanjiCodeSetTest : public Gr3TextTest {};

TEST_F(KanjiCodeSetTest, RegistryValueChoosesTheCodeSetByteAndTheContinuationSuffix) {
    // "05F2-00" and "05F2-02" after FS.
    const char* jis78Suffix = "1C303546322D3030";
    const char* jis83Suffix = "1C303546322D3032";
    const std::vector<KanjiRow> rows = {
        {"no key", false, false, REG_SZ, {}, false, 0, "C2000002", jis83Suffix},
        {"no key, the document asks for JIS78", false, false, REG_SZ, {}, true, 0, "C2000002", jis83Suffix},
        {"key without the value", true, false, REG_SZ, {}, false, 0, "C2000002", jis83Suffix},
        {"JIS78", true, true, REG_SZ, Utf16(u"JIS78", true), false, 1, "C2000000", jis78Suffix},
        {"JIS78 without terminator", true, true, REG_SZ, Utf16(u"JIS78", false), false, 1, "C2000000", jis78Suffix},
        {"JIS83", true, true, REG_SZ, Utf16(u"JIS83", true), false, 0, "C2000002", jis83Suffix},
        {"lower case", true, true, REG_SZ, Utf16(u"jis78", true), false, 0, "C2000002", jis83Suffix},
        {"longer text", true, true, REG_SZ, Utf16(u"JIS78X", true), false, 0, "C2000002", jis83Suffix},
        {"shorter text", true, true, REG_SZ, Utf16(u"JIS7", true), false, 0, "C2000002", jis83Suffix},
        {"JIS78 then more after its NUL", true, true, REG_SZ, Utf16(u"JIS78\0ab"s, false), false, 1, "C2000000",
         jis78Suffix},
        {"over the 20 bytes read", true, true, REG_SZ, Utf16(u"JIS78\0abcde"s, true), false, 0, "C2000002",
         jis83Suffix},
        {"binary bytes of JIS78", true, true, REG_BINARY, Utf16(u"JIS78", true), false, 0, "C2000002",
         jis83Suffix},
        {"expandable text", true, true, REG_EXPAND_SZ, Utf16(u"JIS78", true), false, 0, "C2000002", jis83Suffix},
    };
    for (const KanjiRow& row : rows) {
        SCOPED_TRACE(row.name);
        standin::ClearRegistry();
        if (row.key) standin::SetRegistryKey(HKEY_LOCAL_MACHINE, kKanjiServerKey);
        if (row.value) {
            standin::SetRegistryValue(HKEY_LOCAL_MACHINE, kKanjiServerKey, kKanjiCharacterSetValue, row.type,
                                      row.data);
        }
        if (row.jis78FlagInDevmode) {
            pdev_->dm.Private.Flags |= devmode_flag::Jis78;
        } else {
            pdev_->dm.Private.Flags &= ~devmode_flag::Jis78;
        }
        ASSERT_NO_FATAL_FAILURE(SetUpText());
        EXPECT_EQ(row.fJis78, pdev_->fJis78);
        EXPECT_EQ(0, standin::LiveRegistryKeys());

        FONTOBJ* courier = DeviceFont(kCourier, 50);
        ASSERT_NE(nullptr, courier);
        ASSERT_TRUE(Draw(String(courier, u"A", {100, 200}), courier));
        EXPECT_EQ(row.c2, Out().substr(0, 8));

        // The code set goes once per printer-state reset.
        Clear();
        ASSERT_TRUE(Draw(String(courier, u"A", {100, 300}), courier));
        EXPECT_EQ(std::string::npos, Out().find("C20000"));

        Clear();
        WriteCodeSet(pdev_.get());
        EXPECT_EQ(row.suffix, Out());
    }
}

// A code that JIS78 printer fonts lack (81B8, from U+2208 of a substituted face) prints as
// the centred dot only when the registry selects JIS78.
TEST_F(KanjiCodeSetTest, RegistryChoosesTheUndefinedCodeFilter) {
    pdev_->dm.Private.Flags |= devmode_flag::TTToDevice;
    struct Row {
        const char* name;
        bool jis78;
        const char* code;
    } rows[] = {{"JIS83", false, "81B8"}, {"JIS78", true, "8145"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standin::ClearRegistry();
        if (row.jis78) SetKanji(u"JIS78");
        ASSERT_NO_FATAL_FAILURE(SetUpText());
        FONTOBJ* mincho = TrueTypeFont(u"ＭＳ 明朝", 50);
        ASSERT_NE(nullptr, mincho);
        ASSERT_TRUE(Draw(String(mincho, u"\u2208", {100, 200}), mincho));
        const std::string out = Out();
        // One character: CC 00 and its code after the move.
        EXPECT_NE(std::string::npos, out.find(std::string("CC00") + row.code)) << out;
    }
}

}  // namespace
}  // namespace gr3_text_test
