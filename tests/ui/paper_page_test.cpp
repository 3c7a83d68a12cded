// The paper page played through the document sheet as a person would use it, and its
// rules on their own: leaving the page, the source warnings, the output-paper table, the
// paper type after a choice, the orientation icons.
#include <algorithm>
#include <fstream>

#include "tests/ui/status_fixture.h"
#include "resources/paper_pictures.h"
#include "ui/library.h"
#include "ui/page_protocol.h"
#include "ui/paper_names.h"
#include "ui/paper_page.h"
#include "ui/paper_type_rule.h"
#include "ui/printer_pages.h"

namespace ui_test {
namespace {

namespace user = standin::user;

// Neither bit may stay set in the working copy while a conversion paper is chosen.
constexpr uint32_t kZoomBit = devmode_flag::ZoomGiven;
constexpr uint32_t kOutputBit = devmode_flag::OutPaperConvert;

// Runs a whole document sheet from a list of actions that are played in order while the sheet is
// open. The last action has to close it. Page() and Context() refer to the page on show, so tests
// copy what they need into locals inside an action and check it after RunSheet returns.
class PaperPage : public UiTest {
protected:
    LONG RunSheet(std::vector<std::function<void()>> actions, DWORD extraMode = 0) {
        user::SetActions(std::move(actions));
        // The output starts as a pattern, so a field the driver never wrote can't pass for a zero
        // or a default.
        std::memset(&output_, 0xAB, sizeof(output_));
        // DM_PROMPT opens the sheet and DM_COPY asks for the result in output_. The return value
        // is the button that closed the sheet, IDOK or IDCANCEL. No input devmode is given, so the
        // sheet starts from the printer's own settings.
        return DrvDocumentProperties(nullptr, printer_, PrinterName(), AsDevmodeW(&output_), nullptr,
                                     DM_PROMPT | DM_COPY | extraMode);
    }
    static HWND Page() { return user::CurrentPage(); }
    static UiContext* Context() { return PageContext(Page()); }
    static LRESULT ItemData(int id, int index) {
        return SendDlgItemMessageW(Page(), id, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    }
    // The whole text must match. -1 means the list has no such item.
    static int IndexOf(int id, const std::u16string& text) {
        const auto items = user::Control(id).items;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == text) return static_cast<int>(i);
        return -1;
    }
    // The paper list item's default output, as its name in the output list.
    static std::u16string DefaultOutputOf(const std::u16string& paper) {
        const LRESULT data = ItemData(kPaperSizeList, IndexOf(kPaperSizeList, paper));
        // The upper half of a paper item's data is the position of its default output in the
        // output list. Data of 0x00020009 would mean item 2. A position past the end of the list
        // reads "(none)".
        const int index = static_cast<int>((static_cast<uint32_t>(data) >> 16) & 0xFFFF);
        const auto outputs = user::Control(kOutputList).items;
        return index < static_cast<int>(outputs.size()) ? outputs[index] : u"(none)";
    }
    static std::vector<std::u16string> MessageTexts() {
        std::vector<std::u16string> texts;
        for (const auto& box : user::MessageBoxes()) texts.push_back(box.text);
        return texts;
    }
    // Filled by RunSheet; meaningful for the settings only after the sheet was closed with OK.
    DriverDevmode output_;
};

TEST_F(PaperPage, TheDefaultPageShowsA4PortraitAndTheGuidance) {
    // The views are copied in the first action, while the page still exists, and checked after
    // Cancel has closed the sheet.
    std::vector<int> pages;
    user::ControlView paper, source, zoom, copies;
    RunSheet({[&] {
                  for (const auto& page : user::Pages()) pages.push_back(page.templateId);
                  paper = user::Control(kPaperSizeList);
                  source = user::Control(kSourceList);
                  zoom = user::Control(kZoomEdit);
                  copies = user::Control(kCopiesEdit);
              },
              [] { user::PressCancel(); }});
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front(), kPaperPageTemplate);
    EXPECT_EQ(paper.text, u"A4");
    EXPECT_EQ(source.text, u"自動");
    EXPECT_EQ(zoom.text, u"100");
    EXPECT_FALSE(zoom.enabled);
    // Three digits are enough for a zoom up to 400, and two for copies up to 99. The zoom box
    // stays disabled until its check box is set.
    EXPECT_EQ(zoom.limit, 3);
    EXPECT_EQ(copies.text, u"1");
    EXPECT_EQ(copies.limit, 2);
    EXPECT_TRUE(MessageTexts().empty());
    ExpectNothingLive();
}

// One way of leaving the page. If a message is expected, the page is kept and the last two fields
// are not looked at; if not, they are what OK must return.
struct LeaveCase {
    const char* what;
    const char16_t* copies;  // typed after selecting all; null leaves the box
    const char16_t* zoom;    // typed into the zoom box after checking 7377; null leaves it
    bool dashes;             // the zoom box reads "---" (set by code, as the page does)
    const char16_t* message; // null: none, the page is left
    int focus;               // the control with the focus after a refusal
    SHORT copiesOut;
    uint16_t zoomOut;
};

TEST_F(PaperPage, LeavingThePageChecksCopiesAndZoom) {
    // The rows keep pointers into these two strings, so the strings have to live as long as the
    // table.
    const std::u16string copiesRange = u"印刷部数は1～99です。";
    const std::u16string zoomRange = u"拡大縮小率は10～400です。";
    // The limits are tried from both sides: 0 and 1 copies, zoom 9 and 10, 400 and above. 401 is
    // corrected to 400 in the box itself, while 500 stays as typed and is refused on leaving. The
    // dashes are accepted and leave the zoom at 100.
    const LeaveCase cases[] = {
        {"copies empty", u"", nullptr, false, copiesRange.c_str(), kCopiesEdit, 0, 0},
        {"copies 0", u"0", nullptr, false, copiesRange.c_str(), kCopiesEdit, 0, 0},
        {"copies 1", u"1", nullptr, false, nullptr, 0, 1, 100},
        {"copies 99", u"99", nullptr, false, nullptr, 0, 99, 100},
        {"zoom 9", nullptr, u"9", false, zoomRange.c_str(), kZoomEdit, 0, 0},
        {"zoom 10", nullptr, u"10", false, nullptr, 0, 1, 10},
        {"zoom 400", nullptr, u"400", false, nullptr, 0, 1, 400},
        {"zoom 401 typed becomes 400", nullptr, u"401", false, nullptr, 0, 1, 400},
        {"zoom 500", nullptr, u"500", false, zoomRange.c_str(), kZoomEdit, 0, 0},
        {"zoom ---", nullptr, nullptr, true, nullptr, 0, 1, 100},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Message boxes and beeps pile up over runs; without this the check for exactly one box
        // would count those of earlier rows.
        user::ClearRecords();
        int stayedOn = 0;
        int focused = 0;
        std::u16string zoomText;
        // The order is: type, read the box, try to change the page, answer the message if one is
        // due, record page and focus, close. The lambdas hold references to locals of this loop
        // pass, which is fine because RunSheet plays them all before it returns.
        std::vector<std::function<void()>> actions;
        if (c.copies != nullptr)
            actions.push_back([&] { EXPECT_TRUE(user::SetText(kCopiesEdit, c.copies)) << user::ActionError(); });
        // The box is disabled at first, so its check box must be set before anything can be typed.
        if (c.zoom != nullptr) {
            actions.push_back([] { EXPECT_TRUE(user::Check(kZoomGiven, true)) << user::ActionError(); });
            actions.push_back([&] { EXPECT_TRUE(user::SetText(kZoomEdit, c.zoom)) << user::ActionError(); });
        }
        if (c.dashes) actions.push_back([] { SetDlgItemTextW(Page(), kZoomEdit, u"---"); });
        // Read before the page is left, which shows that 401 is already 400 at this point and is
        // not corrected by the check on leaving.
        actions.push_back([&] { zoomText = user::Control(kZoomEdit).text; });
        actions.push_back([] { user::ChoosePage(7011); });
        // Queued only for rows that expect a message, since the action fails when no box is open.
        if (c.message != nullptr) actions.push_back([] { EXPECT_TRUE(user::AnswerMessageBox(IDOK)); });
        actions.push_back([&] {
            for (const auto& control : user::Controls())
                if (control.focused) focused = control.id;
            for (const auto& page : user::Pages())
                if (page.current) stayedOn = page.templateId;
        });
        // After a refusal the invalid text is still in the box, so the sheet is closed with
        // Cancel. Otherwise page 7011 is showing and OK returns the stored values.
        actions.push_back([&] { c.message != nullptr ? user::PressCancel() : user::PressOk(); });
        const LONG result = RunSheet(std::move(actions));
        const auto texts = MessageTexts();
        if (c.message == nullptr) {
            EXPECT_TRUE(texts.empty());
            EXPECT_EQ(stayedOn, 7011);
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(output_.Public.dmCopies, c.copiesOut);
            EXPECT_EQ(output_.Private.Zoom, c.zoomOut);
            if (c.zoom != nullptr && std::u16string(c.zoom) == u"401") {
                EXPECT_EQ(zoomText, u"400");
            }
        } else {
            // An assertion, because the lines below index the first box.
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], c.message);
            EXPECT_EQ(user::MessageBoxes()[0].caption, u"Tessaline UI");
            EXPECT_EQ(user::MessageBoxes()[0].type, static_cast<UINT>(MB_ICONEXCLAMATION));
            EXPECT_EQ(user::Beeps(), (std::vector<UINT>{MB_ICONEXCLAMATION}));
            // A refusal keeps the paper page in front and puts the focus on the box to be
            // corrected.
            EXPECT_EQ(stayedOn, kPaperPageTemplate);
            EXPECT_EQ(focused, c.focus);
            EXPECT_EQ(result, IDCANCEL);
        }
        ExpectNothingLive();
    }
}

TEST_F(PaperPage, SpinningCopiesUpFrom99GivesOne) {
    std::u16string text;
    // One step up from 99 wraps round to 1, the lowest allowed count, and does not stop at the
    // limit or reach 100.
    RunSheet({[] { EXPECT_TRUE(user::SetText(kCopiesEdit, u"99")) << user::ActionError(); },
              [] { EXPECT_TRUE(user::Spin(kCopiesSpin, 1)) << user::ActionError(); },
              [&] { text = user::Control(kCopiesEdit).text; }, [] { user::PressOk(); }});
    EXPECT_EQ(text, u"1");
    EXPECT_EQ(output_.Public.dmCopies, 1);
}

// Choosing a conversion paper changes only the working copy. The committed copy keeps the user's
// 150, and choosing A4 again brings it back from there.
TEST_F(PaperPage, AConversionPaperDisablesTheOutputAndZoomUntilA4IsChosenAgain) {
    std::vector<user::ControlView> conversion;
    uint32_t flags = 0;
    uint16_t zoom = 0, committedZoom = 0, pages = 0;
    bool restored = false;
    RunSheet({[] { EXPECT_TRUE(user::Check(kZoomGiven, true)) << user::ActionError(); },
              [] { EXPECT_TRUE(user::SetText(kZoomEdit, u"150")) << user::ActionError(); },
              [] { user::ChoosePage(7011); },  // the zoom is stored on leaving
              [] { user::ChoosePage(kPaperPageTemplate); },
              [] { EXPECT_TRUE(user::ChooseItemText(kPaperSizeList, u"A3->A4")) << user::ActionError(); },
              [&] {
                  // Relies on the output and zoom controls having consecutive ids from
                  // kOutputGroup to kZoomSpin.
                  for (int id = kOutputGroup; id <= kZoomSpin; ++id) conversion.push_back(user::Control(id));
                  const UiContext* context = Context();
                  flags = context->WorkingDevmode.Private.Flags;
                  // The conversion sets its own zoom: the working copy has 69 for A3->A4, while
                  // the committed one must still have 150.
                  zoom = context->WorkingDevmode.Private.Zoom;
                  committedZoom = context->CommittedDevmode.Private.Zoom;
                  pages = context->WorkingDevmode.Private.PagesPerSheet;
              },
              [] { EXPECT_TRUE(user::ChooseItemText(kPaperSizeList, u"A4")) << user::ActionError(); },
              [&] {
                  const UiContext* context = Context();
                  // All four have to hold: the flag is back, the value is 150, the box is enabled
                  // and it shows the number.
                  restored = (context->WorkingDevmode.Private.Flags & kZoomBit) != 0 &&
                             context->WorkingDevmode.Private.Zoom == 150 && user::Control(kZoomEdit).enabled &&
                             user::Control(kZoomEdit).text == u"150";
              },
              [] { user::PressCancel(); }});
    for (const auto& control : conversion) EXPECT_FALSE(control.enabled) << control.id;
    EXPECT_EQ(flags & (kZoomBit | kOutputBit), 0u);
    EXPECT_EQ(zoom, 69);
    EXPECT_EQ(committedZoom, 150);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(restored);
}

TEST_F(PaperPage, TheLinePrinterPaperTurnsThePageLandscapeOnce) {
    SHORT orientation = 0;
    uint16_t picture = 0;
    bool portraitEnabled = true;
    std::vector<std::u16string> afterFirst;
    // The first choice starts from portrait, so the page is turned and a message tells the user.
    // Going back to A4 does not turn the page upright again, which is why LP->B4 finds it
    // landscape already.
    RunSheet({[] { EXPECT_TRUE(user::ChooseItemText(kPaperSizeList, u"LP->A4")) << user::ActionError(); },
              [] { EXPECT_TRUE(user::AnswerMessageBox(IDOK)); },
              [&] {
                  // Copied here so that the message of the first choice can be told apart from any
                  // that a later choice might add.
                  afterFirst = MessageTexts();
                  orientation = Context()->WorkingDevmode.Public.dmOrientation;
                  picture = PaperIconByName(Context());
                  portraitEnabled = user::Control(kPortraitButton).enabled;
              },
              // From landscape, no message.
              [] { EXPECT_TRUE(user::ChooseItemText(kPaperSizeList, u"A4")) << user::ActionError(); },
              [] { EXPECT_TRUE(user::ChooseItemText(kPaperSizeList, u"LP->B4")) << user::ActionError(); },
              [] { user::PressCancel(); }});
    EXPECT_EQ(afterFirst, (std::vector<std::u16string>{u"この用紙ｻｲｽﾞでは横向きで印刷します。"}));
    // Still one message after the whole run, so the second line printer paper brought none.
    EXPECT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(orientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(picture, 14021);
    EXPECT_FALSE(portraitEnabled);
}

TEST_F(PaperPage, TheLandscapeButtonTurnsThePicture) {
    uint16_t picture = 0;
    RunSheet({[] { EXPECT_TRUE(user::Click(kLandscapeButton)) << user::ActionError(); },
              [&] { picture = PaperIconByName(Context()); }, [] { user::PressOk(); }});
    // 14001 is the A4 picture 4001 plus the 10000 for landscape.
    EXPECT_EQ(picture, 14001);
    EXPECT_EQ(output_.Public.dmOrientation, DMORIENT_LANDSCAPE);
}

TEST_F(PaperPage, WithTheOverlayInForceThePaperControlsAreOffAndEverySlotIsListed) {
    std::vector<user::ControlView> controls;
    size_t slotsBefore = 0;
    size_t slotsWith = 0;
    // The bit is set straight in the context, where the page doesn't notice it. Leaving for 7011
    // and coming back makes the page activate again and apply it.
    RunSheet({[&] {
                  slotsBefore = user::Control(kSourceList).items.size();
                  Context()->WorkingDevmode.Private.Flags |= devmode_flag::OverlayInForce;
              },
              [] { user::ChoosePage(7011); }, [] { user::ChoosePage(kPaperPageTemplate); },
              [&] {
                  controls = user::Controls();
                  slotsWith = user::Control(kSourceList).items.size();
              },
              [] { user::PressCancel(); }});
    for (const auto& control : controls) {
        const int id = control.id;
        // Most of the affected controls are named by id ranges, so a control added inside a range
        // is expected to be off too. Controls outside the list are not checked.
        const bool off = id == kPaperGroup || id == kPaperSizeLabel || (id >= kPaperSizeList && id <= kZoomSpin) ||
                         (id >= kOrientationGroup && id <= kSourceList) || id == kDefaultsButton;
        if (off) {
            EXPECT_FALSE(control.enabled) << id;
        }
    }
    // The sample printer has the automatic source, four hoppers, the MP tray and the feeder.
    EXPECT_EQ(slotsWith, 7u);
    // Without the overlay the list holds fewer sources, so the full list really comes from the
    // flag.
    EXPECT_LT(slotsBefore, slotsWith);
}

TEST_F(PaperPage, WithoutPermissionOnlyThePictureAndTheVersionAreEnabled) {
    std::vector<user::ControlView> controls;
    // Checks both directions: the picture and the version button must be enabled and each other
    // control disabled.
    RunSheet({[&] { controls = user::Controls(); }, [] { user::PressCancel(); }}, DM_NOPERMISSION);
    ASSERT_FALSE(controls.empty());
    for (const auto& control : controls) {
        const bool on = control.id == kPaperPicture || control.id == kVersionButton;
        EXPECT_EQ(control.enabled, on) << control.id;
    }
}

TEST_F(PaperPage, TheSourceWarningsComeAfterActivationWarningFirst) {
    // Hopper 2 chosen, then made uninstalled: at the next activation the page warns that
    // the source is missing (1125) before it checks the paper (1124).
    user::ClearMessageLog();
    std::vector<std::u16string> texts;
    // A postcard from hopper 2 already brings a paper warning when it is chosen. That first box is
    // answered here and wiped from the records below, so that only the boxes of the later
    // activation are counted.
    RunSheet({[] { EXPECT_TRUE(user::ChooseItemText(kPaperSizeList, u"はがき")) << user::ActionError(); },
              [] { EXPECT_TRUE(user::ChooseItem(kSourceList, 2)) << user::ActionError(); },
              [] { user::AnswerMessageBox(IDOK); },
              [] {
                  user::ClearRecords();
                  UiContext* context = Context();
                  // Changing the unit in the context stands for a changed printer configuration.
                  // The page only reacts when it is activated again, hence the trip to 7011 and
                  // back.
                  context->WorkingDevmode.Private.Units[kUnitHopper2].Flags &= ~unit_flag::Installed;
                  user::ChoosePage(7011);
              },
              [] { user::ChoosePage(kPaperPageTemplate); }, [] { user::AnswerMessageBox(IDOK); },
              [] { user::AnswerMessageBox(IDOK); }, [&] { texts = MessageTexts(); }, [] { user::PressCancel(); }});
    // The second box opens while the first is up, as a message box delivers what was posted.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"現在の給紙方法では、この用紙ｻｲｽﾞは使用できません。",
                                                  u"現在のﾌﾟﾘﾝﾀ構成では、この給紙方法は使用できません。"}));
    // The sorted texts no longer tell which warning came first, so the order is taken from the
    // message log of this page.
    std::vector<std::string> order;
    for (const auto& entry : user::MessageLog())
        if (entry.dialogId == kPaperPageTemplate &&
            (entry.text == "PSN_SETACTIVE" || entry.text == "1124" || entry.text == "1125"))
            order.push_back(entry.text);
    ASSERT_GE(order.size(), 3u);
    // The log also holds the entries of the sheet's first activation, so only the last three
    // count.
    EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()),
              (std::vector<std::string>{"PSN_SETACTIVE", "1125", "1124"}));
}

TEST_F(PaperPage, DefaultsRefillThePage) {
    std::u16string paper, copies;
    // Changes paper, orientation and copies first, so that each of them has something to return
    // from.
    RunSheet({[] { EXPECT_TRUE(user::ChooseItemText(kPaperSizeList, u"B5 (JIS)")) << user::ActionError(); },
              [] { EXPECT_TRUE(user::Click(kLandscapeButton)) << user::ActionError(); },
              [] { EXPECT_TRUE(user::SetText(kCopiesEdit, u"5")) << user::ActionError(); },
              [] { EXPECT_TRUE(user::Click(kDefaultsButton)) << user::ActionError(); },
              [&] {
                  paper = user::Control(kPaperSizeList).text;
                  copies = user::Control(kCopiesEdit).text;
              },
              [] { user::PressOk(); }});
    EXPECT_EQ(paper, u"A4");
    EXPECT_EQ(copies, u"1");
    // 9 is the standard code for A4. The lists on the page and the returned devmode must both be
    // back at the defaults.
    EXPECT_EQ(output_.Public.dmPaperSize, 9);
    EXPECT_EQ(output_.Public.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(output_.Public.dmCopies, 1);
}

TEST_F(PaperPage, AFormNameLongerThanTheDevmodeHoldsIsNotOffered) {
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    // The devmode's form name has room for 32 characters with the end mark, so 31 is the longest
    // usable name. The arrays are writable because pName is not a const pointer.
    WCHAR longName[] = u"A form whose name is longer than 31 chars";
    WCHAR fitting[] = u"A form of exactly thirty-one ch";
    // Form sizes are in thousandths of a millimetre: this is 210 by 297 mm.
    form.Size = {210000, 297000};
    form.ImageableArea = {0, 0, 210000, 297000};
    form.pName = longName;
    // The spooler has to accept the long name, otherwise its absence from the lists would prove
    // nothing about the page.
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
    form.pName = fitting;
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
    int longInSizes = 0, longInOutputs = 0, fittingInSizes = 0, fittingInOutputs = 0;
    RunSheet({[&] {
                  longInSizes = IndexOf(kPaperSizeList, longName);
                  longInOutputs = IndexOf(kOutputList, longName);
                  fittingInSizes = IndexOf(kPaperSizeList, fitting);
                  fittingInOutputs = IndexOf(kOutputList, fitting);
              },
              [] { user::PressCancel(); }});
    EXPECT_EQ(longInSizes, -1);
    EXPECT_EQ(longInOutputs, -1);
    EXPECT_GE(fittingInSizes, 0);
    // Greater than 0 and not just found: the first output item stands for no separate output
    // paper, so a real form comes after it.
    EXPECT_GT(fittingInOutputs, 0);
}

TEST_F(PaperPage, AnOutputIndexNamingNoItemIsNoPaper) {
    std::vector<std::pair<uint16_t, LRESULT>> taken;
    RunSheet({[&] {
                  HWND sizes = GetDlgItem(Page(), kPaperSizeList);
                  const LRESULT selected = SendMessageW(sizes, CB_GETCURSEL, 0, 0);
                  const LRESULT data = ItemData(kPaperSizeList, static_cast<int>(selected));
                  // Two positions far beyond the list and one that exists. The first is what -1
                  // looks like in 16 bits.
                  for (uint32_t index : {0xFFFFu, 0x7FFFu, 2u}) {
                      // Only the upper half, the output position, is replaced. The lower half
                      // belongs to the paper itself and must survive.
                      SendMessageW(sizes, CB_SETITEMDATA, static_cast<WPARAM>(selected),
                                   static_cast<LPARAM>((static_cast<uint32_t>(data) & 0xFFFF) | (index << 16)));
                      // Reads the position from the selected paper item, selects that output and
                      // returns its paper. A position that names no item falls back to item 0 and
                      // paper 0.
                      const uint16_t paper = TakeDefaultOutput(Page());
                      taken.emplace_back(paper, SendDlgItemMessageW(Page(), kOutputList, CB_GETCURSEL, 0, 0));
                  }
              },
              [] { user::PressCancel(); }});
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0], (std::pair<uint16_t, LRESULT>{0, 0}));
    EXPECT_EQ(taken[1], (std::pair<uint16_t, LRESULT>{0, 0}));
    EXPECT_NE(taken[2].first, 0);
    EXPECT_EQ(taken[2].second, 2);
}

TEST_F(PaperPage, ThePageWithoutThePaperHandlingOptionsIsLeftWithItsCopies) {
    std::string model;
    {
        // Opened as binary so that carriage returns stay in the lines; getline removes only the
        // line feed, which is added again below.
        std::ifstream in(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", std::ios::binary);
        std::string line;
        // rfind with position 0 is a test for a prefix. Lines that begin with one of the four
        // keywords are dropped and all others are copied, giving the sample model without paper
        // handling options.
        while (std::getline(in, line))
            if (line.rfind("*PLSort", 0) != 0 && line.rfind("*PaperQuality", 0) != 0 && line.rfind("*Collate", 0) != 0 &&
                line.rfind("*RePrint", 0) != 0)
                model += line + "\n";
    }
    // Must come before the sheet is opened, as the choice of pages depends on the printer's model.
    UsePrinterModel(WriteModelFile("PLAIN.DAT", model));
    int shown = 0;
    const LONG result = RunSheet({[&] { shown = user::Pages().front().templateId; },
                                  [] { EXPECT_TRUE(user::SetText(kCopiesEdit, u"3")) << user::ActionError(); },
                                  [] { EXPECT_TRUE(user::Click(kLandscapeButton)) << user::ActionError(); },
                                  [] { user::PressOk(); }});
    EXPECT_EQ(shown, kPaperPagePlainTemplate);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(output_.Public.dmCopies, 3);
    EXPECT_EQ(output_.Public.dmOrientation, DMORIENT_LANDSCAPE);
    // The copies and the orientation set on the plain page are returned, and the zoom stays at its
    // neutral 100.
    EXPECT_EQ(output_.Private.Zoom, 100);
}

// ---- the output-paper table ---------------------------------------------------------

std::vector<BYTE> TableBytes(const std::u16string& text) {
    std::vector<BYTE> bytes;
    // Writes UTF-16 with the low byte first, so "A" becomes 41 00. Zeros inside the text are kept,
    // since the loop goes by the string's length.
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
}

struct TableCase {
    const char* what;
    bool standard;             // Flags bit 4: RCDATA 2002
    bool stored;               // a value "OutPaperTable" is stored
    std::vector<BYTE> value;
    const char16_t* a3;        // A3's default output afterwards
    const char16_t* a3ToA4;    // A3->A4's
};

TEST_F(PaperPage, TheOutputPaperTableFromTheResourceThePrinterAndMalformedValues) {
    using namespace std::string_literals;
    // The table is a run of zero-terminated names, paper then output. The s suffix is needed:
    // without it the string would end at the first zero and hold only "A3".
    std::vector<BYTE> oddTail = TableBytes(u"A3\0B4 (JIS)\0"s);
    // The pair takes 24 bytes, so this makes 25, half a character too many. The complete pair
    // before it must still be used.
    oddTail.push_back(0x41);
    // The second pair, A4 to A3, has no zero at its end. The first pair must still count.
    std::vector<BYTE> unterminated = TableBytes(u"A3\0B4 (JIS)\0A4\0A3"s);
    // A3 shows whether the table was used; an unusable table leaves it at "same as the paper
    // size". A3->A4 has A4 as its output in all rows, whatever the table says.
    const TableCase cases[] = {
        {"the standard table", true, false, {}, u"用紙ｻｲｽﾞと同じ", u"A4"},
        {"a stored pair", false, true, TableBytes(u"A3\0B4 (JIS)\0"s), u"B4 (JIS)", u"A4"},
        {"an odd trailing byte", false, true, oddTail, u"B4 (JIS)", u"A4"},
        {"an unterminated tail", false, true, unterminated, u"B4 (JIS)", u"A4"},
        {"a key without value", false, true, TableBytes(u"A3\0"s), u"用紙ｻｲｽﾞと同じ", u"A4"},
        {"a paper no output list has", false, true, TableBytes(u"A3\0A3->A4\0"s), u"用紙ｻｲｽﾞと同じ", u"A4"},
        {"an empty value", false, true, {}, u"用紙ｻｲｽﾞと同じ", u"A4"},
        {"no value", false, false, {}, u"用紙ｻｲｽﾞと同じ", u"A4"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the value of the previous row, so that the rows without a stored value really
        // have none.
        standin::spooler::DeleteValue(kPrinterName, u"OutPaperTable");
        if (c.stored) {
            ASSERT_TRUE(standin::spooler::WriteValue(kPrinterName, u"OutPaperTable", REG_BINARY, c.value));
        }
        // A REG_DWORD as four bytes, lowest first; 0x10 is bit 4.
        ASSERT_TRUE(standin::spooler::WriteValue(kPrinterName, u"OutPaperDef", REG_DWORD,
                                                 {static_cast<BYTE>(c.standard ? 0x10 : 0), 0, 0, 0}));
        std::u16string a3, a3ToA4;
        RunSheet({[&] {
                      a3 = DefaultOutputOf(u"A3");
                      a3ToA4 = DefaultOutputOf(u"A3->A4");
                  },
                  [] { user::PressCancel(); }});
        EXPECT_EQ(a3, c.a3);
        EXPECT_EQ(a3ToA4, c.a3ToA4);
    }
}

// ---- the rules on their own -------------------------------------------------------

TEST(PaperSource, WhichUnitValueRefusesWhichPaper) {
    // The answer depends on the source and its unit's value together. With value 1 a postcard is
    // refused from 5001 but taken from 9001, and with value 2 it is refused there as well. Value 3
    // refuses A5 and takes A4, value 4 the reverse. Source 15 refuses nothing here, even with
    // value 0.
    const struct {
        SHORT source;
        uint16_t value;
        const char16_t* paper;
        bool refused;
    } cases[] = {
        {5001, 1, u"A4", false},      {5001, 1, u"はがき", true},       {9001, 1, u"はがき", false},
        {7001, 1, u"往復はがき", false}, {6001, 1, u"封筒 洋形 4 号", true}, {9001, 2, u"はがき", true},
        {5003, 3, u"A5", true},       {5003, 3, u"B5 (JIS)", true},   {5003, 3, u"A4", false},
        {6001, 3, u"B5x2->B5", true}, {5004, 4, u"A5", false},        {5004, 4, u"A4", true},
        {6001, 4, u"はがき", true},    {6001, 1001, u"A3", true},      {6001, 1001, u"LP->B4", true},
        {6001, 1001, u"A4", false},   {5001, 0, u"LP->A4", true},     {5002, 0, u"はがき", true},
        {15, 0, u"はがき", false},     {9001, 7, u"A3->A4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(standin::Utf16ToUtf8(c.paper) + " from " + std::to_string(c.source) + " value " +
                     std::to_string(c.value));
        EXPECT_EQ(SourceRefusesPaper(c.source, c.value, c.paper), c.refused);
    }
}

TEST(PaperSource, SourcesNameTheirUnitsByRole) {
    // -1 marks a source with no single unit behind it, such as the automatic source 15. Callers
    // must test for it before using the result as an index into Units.
    EXPECT_EQ(UnitOfSource(15), -1);
    EXPECT_EQ(UnitOfSource(5001), static_cast<int>(kUnitHopper1));
    EXPECT_EQ(UnitOfSource(5004), static_cast<int>(kUnitHopper4));
    EXPECT_EQ(UnitOfSource(6001), static_cast<int>(kUnitMSF));
    EXPECT_EQ(UnitOfSource(7001), static_cast<int>(kUnitManual));
    EXPECT_EQ(UnitOfSource(9001), static_cast<int>(kUnitMP));
    EXPECT_EQ(UnitOfSource(260), -1);
}

TEST(PaperSize, FormNamesMustFitTheDevmodeWithTheirEnd) {
    EXPECT_TRUE(FormNameFitsDevmode(u"A4"));
    // 31 characters and the terminating zero fill the 32 places exactly; one more would leave no
    // room for the end.
    EXPECT_TRUE(FormNameFitsDevmode(u"abcdefghijklmnopqrstuvwxyz01234"));    // 31
    EXPECT_FALSE(FormNameFitsDevmode(u"abcdefghijklmnopqrstuvwxyz012345"));  // 32
}

TEST(OrientationButtons, TheIconByButtonStateAndOrientation) {
    // A disabled button uses the normal icon plus 10000. A pressed one already shows how it will
    // look once chosen: portrait pressed in landscape gives 3101, its icon in portrait. Pressing
    // the button of the current orientation gives 0, no icon.
    const struct {
        int button;
        bool pressed, disabled;
        SHORT orientation;
        WORD icon;
    } cases[] = {
        {kPortraitButton, false, false, DMORIENT_PORTRAIT, 3101},  {kPortraitButton, false, true, DMORIENT_PORTRAIT, 13101},
        {kPortraitButton, false, false, DMORIENT_LANDSCAPE, 3100}, {kPortraitButton, false, true, DMORIENT_LANDSCAPE, 13100},
        {kPortraitButton, true, false, DMORIENT_PORTRAIT, 0},      {kPortraitButton, true, false, DMORIENT_LANDSCAPE, 3101},
        {kLandscapeButton, false, false, DMORIENT_PORTRAIT, 3102}, {kLandscapeButton, false, true, DMORIENT_PORTRAIT, 13102},
        {kLandscapeButton, false, false, DMORIENT_LANDSCAPE, 3103}, {kLandscapeButton, false, true, DMORIENT_LANDSCAPE, 13103},
        {kLandscapeButton, true, false, DMORIENT_PORTRAIT, 3103},  {kLandscapeButton, true, false, DMORIENT_LANDSCAPE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + (c.pressed ? " pressed" : "") + (c.disabled ? " disabled" : "") +
                     " orientation " + std::to_string(c.orientation));
        EXPECT_EQ(OrientationIcon(c.button, c.pressed, c.disabled, c.orientation), c.icon);
    }
}

class PaperRules : public StatusTest {};

TEST_F(PaperRules, TheTypeAfterAChoiceByPaperAndSource) {
    // The type bits exclude one another in these rows, so they are compared together under one
    // mask and other flags can't disturb the result.
    constexpr uint32_t kTypes = devmode_flag::PaperNormal | devmode_flag::PaperHeavy | devmode_flag::PaperTransparency;
    // The last argument decides whether plain paper also replaces the committed choice. In the
    // last row it is false, so the working copy turns to normal and the committed one keeps
    // transparency. The postcard row leaves the committed copy alone although the argument is
    // true.
    const struct {
        const char* what;
        int16_t paper;
        SHORT source;
        bool both;
        uint32_t working, committed;  // the type bits afterwards
    } cases[] = {
        {"a postcard takes heavy paper", 43, 15, true, devmode_flag::PaperHeavy, devmode_flag::PaperTransparency},
        {"the manual feed gives the committed type back", 9, 7001, true, devmode_flag::PaperTransparency,
         devmode_flag::PaperTransparency},
        {"any other source: plain paper in both copies", 9, 9001, true, devmode_flag::PaperNormal,
         devmode_flag::PaperNormal},
        {"any other source: plain paper, the choice kept", 9, 5001, false, devmode_flag::PaperNormal,
         devmode_flag::PaperTransparency},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = MakeContext();
        ASSERT_NE(context, nullptr);
        // Both copies start as transparency, which none of the rules sets by itself, so a bit that
        // was changed stands out from one that was kept.
        for (DriverDevmode* dm : {&context->WorkingDevmode, &context->CommittedDevmode}) {
            dm->Public.dmPaperSize = c.paper;
            dm->Public.dmDefaultSource = c.source;
            dm->Private.OutputPaper = 0;
            dm->Private.Flags = (dm->Private.Flags & ~kTypes) | devmode_flag::PaperTransparency;
        }
        EnablePaperTypeAfterChoice(context, nullptr, c.both);
        EXPECT_EQ(context->WorkingDevmode.Private.Flags & kTypes, c.working);
        EXPECT_EQ(context->CommittedDevmode.Private.Flags & kTypes, c.committed);
        // Each row gets a context of its own, so nothing carries over to the next.
        FreeContext();
    }
}

// The two checks are independent. A missing hopper 1 brings the first warning and no second, since
// A4 suits it; a postcard from the installed hopper 2 brings only the second.
TEST_F(PaperRules, TheSourceWarningsByUnitWithTheirTexts) {
    const struct {
        const char* what;
        SHORT source;
        uint32_t unit;
        bool installed;
        uint16_t value;
        int16_t paper;
        const char16_t* warning;  // WarnSourceNotInstalled
        const char16_t* check;    // CheckPaperSource
    } cases[] = {
        {"hopper 1 with A4", 5001, kUnitHopper1, true, 1, 9, nullptr, nullptr},
        {"hopper 1 missing", 5001, kUnitHopper1, false, 1, 9, u"現在のﾌﾟﾘﾝﾀ構成では、この給紙方法は使用できません。", nullptr},
        {"a postcard from hopper 2", 5002, kUnitHopper2, true, 2, 43, nullptr,
         u"現在の給紙方法では、この用紙ｻｲｽﾞは使用できません。"},
        {"A4 from a value-4 hopper", 5004, kUnitHopper4, true, 4, 9, nullptr,
         u"現在の給紙方法では、この用紙ｻｲｽﾞは使用できません。"},
        {"A5 from a value-4 hopper", 5004, kUnitHopper4, true, 4, 11, nullptr, nullptr},
        {"a postcard from the MP tray", 9001, kUnitMP, true, 1, 43, nullptr, nullptr},
        {"the automatic source never warns", 15, kUnitHopper1, false, 0, 43, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = MakeContext();
        ASSERT_NE(context, nullptr);
        DriverDevmode& dm = context->WorkingDevmode;
        dm.Public.dmDefaultSource = c.source;
        dm.Public.dmPaperSize = c.paper;
        dm.Private.OutputPaper = 0;
        // Overwrites what the printer reported for this unit. In the automatic row hopper 1 is
        // made missing with value 0, and still nothing may be shown.
        dm.Private.Units[c.unit].Value = c.value;
        dm.Private.Units[c.unit].Flags = c.installed ? (unit_flag::Exists | unit_flag::Installed) : unit_flag::Exists;
        // The boxes and beeps counted below must come from these two calls alone.
        standin::user::ClearRecords();
        EXPECT_EQ(WarnSourceNotInstalled(context, nullptr) != FALSE, c.warning != nullptr);
        EXPECT_EQ(CheckPaperSource(context, nullptr) != FALSE, c.check != nullptr);
        // Built in the order of the two calls above, because the texts are compared in sequence.
        std::vector<std::u16string> expected;
        for (const char16_t* text : {c.warning, c.check})
            if (text != nullptr) {
                expected.push_back(text);
            }
        std::vector<std::u16string> shown;
        for (const auto& box : standin::user::MessageBoxes()) {
            shown.push_back(box.text);
            EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONEXCLAMATION));
        }
        EXPECT_EQ(shown, expected);
        // Each warning beeps once, and no beep comes without a box.
        EXPECT_EQ(standin::user::Beeps().size(), expected.size());
        FreeContext();
    }
}

}  // namespace
}  // namespace ui_test

namespace ui_test {
namespace {

TEST(PaperPictures, EveryPictureLoadsAt128By128) {
    for (uint16_t id : kPaperPictureIds) {
        SCOPED_TRACE(id);
        // The pictures are resources of the UI module and are loaded by number. SCOPED_TRACE names
        // the id that is missing or has the wrong size.
        HBITMAP bitmap = LoadBitmapW(static_cast<HINSTANCE>(UiModule()), MAKEINTRESOURCEW(id));
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        // GetObjectW returns the number of bytes it filled in, so a full structure means that
        // width and height can be read.
        ASSERT_EQ(GetObjectW(bitmap, sizeof(info), &info), static_cast<int>(sizeof(info)));
        EXPECT_EQ(info.bmWidth, 128);
        EXPECT_EQ(info.bmHeight, 128);
        DeleteObject(bitmap);
    }
    // The loop only sees ids that are in the list. The fixed count notices when one is dropped
    // from it or added.
    EXPECT_EQ(std::size(kPaperPictureIds), 46u);
}


class PaperDrawing : public PaperPage {
protected:
    // The icons drawn into the orientation buttons since the log was cleared, by button.
    static std::vector<std::pair<int, int>> ButtonIcons() {
        std::vector<std::pair<int, int>> icons;
        for (const auto& image : user::DrawnImages())
            if (image.kind == user::DrawnImage::Kind::Icon &&
                (image.controlId == kPortraitButton || image.controlId == kLandscapeButton))
                icons.emplace_back(image.controlId, image.resourceId);
        // A button can be painted more than once in one pass and in any order. Sorting brings
        // equal pairs together, which unique needs, and puts the portrait button first as in the
        // expected lists.
        std::sort(icons.begin(), icons.end());
        icons.erase(std::unique(icons.begin(), icons.end()), icons.end());
        return icons;
    }
};

TEST_F(PaperDrawing, TheOrientationIconsByStateAndTheFocusFrame) {
    // The flags start with the values that fail, so an action that never ran can't pass the test.
    std::vector<std::pair<int, int>> portrait, landscape, lpForm;
    std::vector<int> pictures;
    bool framed = false, unframed = true;
    RunSheet({[&] {
                  // Old drawings are cleared first, then the page is marked for repainting, and
                  // taking the picture makes it paint. What is recorded afterwards is one fresh
                  // drawing of the page.
                  user::ClearDrawnImages();
                  InvalidateRect(Page(), nullptr, TRUE);
                  user::TakePicture();
                  portrait = ButtonIcons();
                  for (const auto& image : user::DrawnImages())
                      if (image.controlId == kPaperPicture) pictures.push_back(image.resourceId);
              },
              [] { EXPECT_TRUE(user::Click(kLandscapeButton)) << user::ActionError(); },
              [&] {
                  user::ClearDrawnImages();
                  InvalidateRect(Page(), nullptr, TRUE);
                  const user::Picture picture = user::TakePicture(Page());
                  landscape = ButtonIcons();
                  for (const auto& image : user::DrawnImages())
                      if (image.controlId == kPaperPicture) pictures.push_back(image.resourceId);
                  // The button with the focus has the black frame round its 34 pixels.
                  const RECT focused = user::Control(kLandscapeButton).rect;
                  const RECT other = user::Control(kPortraitButton).rect;
                  // Samples the top left corner, the middle of the top edge and the bottom left
                  // corner of the 34 pixel button, all of which must be black. Offset 33 is the
                  // last row.
                  framed = picture.At(focused.left, focused.top) == 0 && picture.At(focused.left + 17, focused.top) == 0 &&
                           picture.At(focused.left, focused.top + 33) == 0;
                  // True when the other button has a black pixel in its top edge, so false is
                  // expected: only the button with the focus has a frame.
                  unframed = picture.At(other.left + 17, other.top) == 0;
              },
              [] { EXPECT_TRUE(user::ChooseItemText(kPaperSizeList, u"LP->A4")) << user::ActionError(); },
              [&] {
                  user::ClearDrawnImages();
                  InvalidateRect(Page(), nullptr, TRUE);
                  user::TakePicture();
                  lpForm = ButtonIcons();
              },
              [] { user::PressCancel(); }});
    EXPECT_EQ(portrait, (std::vector<std::pair<int, int>>{{kPortraitButton, 3101}, {kLandscapeButton, 3102}}));
    EXPECT_EQ(landscape, (std::vector<std::pair<int, int>>{{kPortraitButton, 3100}, {kLandscapeButton, 3103}}));
    // Landscape already: no message, the disabled portrait button in gray.
    EXPECT_EQ(lpForm, (std::vector<std::pair<int, int>>{{kPortraitButton, 13100}, {kLandscapeButton, 3103}}));
    EXPECT_TRUE(MessageTexts().empty());
    // This list is not reduced to distinct entries, so it also shows that the paper picture was
    // drawn just once in each of the two passes.
    EXPECT_EQ(pictures, (std::vector<int>{4001, 14001}));
    EXPECT_TRUE(framed);
    EXPECT_FALSE(unframed);
}

}  // namespace
}  // namespace ui_test
