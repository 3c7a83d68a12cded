// The operator panel page: the panel-text rule, and whole sheets played through the
// document entry point as a person would use them.
#include "tests/ui/ui_fixture.h"
#include "ui/panel_page.h"

namespace ui_test {
namespace {

// Two separate choices of panel content. A name that can't be shown withdraws the first and leaves
// the second alone.
constexpr uint32_t kUserNameBit = devmode_flag2::PanelShowsUserName;
constexpr uint32_t kTextBit = devmode_flag2::PanelShowsText;

struct NameCase {
    const char* what;
    std::u16string name;
    bool fits;
    std::string panel;  // PanelUserName afterwards
};

TEST(PanelText, TheLogonNameAsThePanelShowsIt) {
    // The panel takes 16 bytes: 16 letters pass whole, 20 are cut to 13 plus three dots.
    // Half-width katakana fit because each becomes a single byte. An empty name counts as a
    // success and keeps the bit, unlike a refused one.
    const NameCase cases[] = {
        {"plain letters", u"tanaka", true, "tanaka"},
        {"exactly 16 letters", u"abcdefghijklmnop", true, "abcdefghijklmnop"},
        {"20 letters become 13 and dots", u"abcdefghijklmnopqrst", true, "abcdefghijklm..."},
        {"half-width katakana", u"ﾀﾅｶ", true, "\xC0\xC5\xB6"},
        {"empty (an unreadable name)", u"", true, ""},
        {"kanji", u"田中", false, ""},
        {"a double quote", u"ta\"naka", false, ""},
        {"a tilde", u"ta~naka", false, ""},
        {"a control character", u"ta\tnaka", false, ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext context{};
        // The bit starts set and the working name starts as "old", so a refusal must be seen to
        // clear the bit and to empty the stale name.
        context.WorkingDevmode.Private.Flags2 = kUserNameBit;
        context.CommittedDevmode.Private.Flags2 = kUserNameBit;
        std::memcpy(context.WorkingDevmode.Private.PanelUserName, "old", 4);
        EXPECT_EQ(PanelTextToAnsi(&context, c.name.c_str()) != FALSE, c.fits);
        EXPECT_EQ(std::string(context.WorkingDevmode.Private.PanelUserName), c.panel);
        EXPECT_EQ(std::string(context.CommittedDevmode.Private.PanelUserName), c.panel);
        EXPECT_EQ((context.WorkingDevmode.Private.Flags2 & kUserNameBit) != 0, c.fits);
    }
}

TEST(PanelText, AFailureKeepsTheOwnTextChoice) {
    // Only the text bit is set here. The kanji name is still refused, but neither copy's flags may
    // change.
    UiContext context{};
    context.WorkingDevmode.Private.Flags2 = kTextBit;
    context.CommittedDevmode.Private.Flags2 = kTextBit;
    EXPECT_FALSE(PanelTextToAnsi(&context, u"田中"));
    EXPECT_EQ(context.WorkingDevmode.Private.Flags2, kTextBit);
    EXPECT_EQ(context.CommittedDevmode.Private.Flags2, kTextBit);
}

}  // namespace
}  // namespace ui_test
