// The retrieval dialog 9005 against the simulated printer: a reply at once, a reply
// later, a refused refresh, no manager, Esc and the wait's end.
#include "tests/ui/status_fixture.h"

namespace ui_test {
namespace {

namespace sm = standin::statusmgr;
namespace su = standin::user;

// The tests describe the simulated manager with Describe, play the dialog through Run, then read
// back the dialog result, the recorded message boxes and the status manager's calls. The context
// in context_ outlives the dialog, so a test can check afterwards what the reply changed in it.
class RetrievalTest : public StatusTest {
protected:
    // Runs the dialog with the actions as the script; its result.
    INT_PTR Run(std::vector<std::function<void()>> actions) {
        // The dialog is modal, so its script has to be in place before the call; the steps then
        // run while the dialog waits.
        su::SetActions(std::move(actions));
        // A context a test already has is used again, so a test that wants a new description to
        // count must free the old one first. The -1 for a context that can't be made differs from
        // the results 0 and 1 the tests expect, so it fails them.
        UiContext* context = context_ != nullptr ? context_ : MakeContext();
        if (context == nullptr) return -1;
        return RunInfoRetrievalDialog(context, nullptr);
    }
    // Comparing the whole list checks the number of messages as well as their text: an empty list
    // means no message, and an extra one fails the test.
    std::vector<std::u16string> BoxTexts() {
        std::vector<std::u16string> texts;
        for (const auto& box : su::MessageBoxes()) texts.push_back(box.text);
        return texts;
    }
};

// Appended to a status description. The memory value serves as the mark of an applied reply, since
// the tests look for 139264 in the working record.
constexpr const char* kConfig =
    "PrinterBinConfig = 1:2 2:3\n"
    "PrinterMemory = 139264\n";

TEST_F(RetrievalTest, ADelayedReplyShowsTheWaitThenAppliesTheConfiguration) {
    Describe(std::string("SpoolerStatus = 8\nreply = later\n") + kConfig);
    std::u16string shown;
    int pendingWhileShown = 0;
    const INT_PTR result = Run({[&] {
        // Text and request count exist in this state only while the dialog waits, so they are
        // copied out here and checked after Run has returned.
        shown = su::Control(kInfoRetrievalText).text;
        pendingWhileShown = sm::PendingRequests();
        su::WritePng(su::TakePicture(), ::testing::TempDir() + "retrieval_wait.png");
        // Answering comes last in the step, because the count above must still include the open
        // request.
        sm::AnswerRequests();
    }});
    EXPECT_EQ(shown, u"プリンタ情報取得中");
    EXPECT_EQ(pendingWhileShown, 1);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(context_->WorkingDevmode.Private.MemoryKB, 139264u);
    EXPECT_EQ(context_->Status.RequestId, 0u);
    // The exact list fixes the order: the refresh hands out request 257, that same request is
    // released, and only then is the manager closed.
    EXPECT_EQ(sm::CallTexts({"SetReqPrinterStatusMsgW", "ResSetPrinterStatus", "CloseManager"}),
              (std::vector<std::string>{"SetReqPrinterStatusMsgW 1 RefreshStatus keys 490 message 1242 -> 0 request=257",
                                        "ResSetPrinterStatus 1 request=257 -> 0 result=0", "CloseManager 1 -> 0"}));
}

TEST_F(RetrievalTest, EscClosesTheWaitAndItsConnection) {
    Describe(std::string("SpoolerStatus = 8\nreply = later\n") + kConfig);
    // The script gives no reply, so the key alone ends the wait, and the result is 0 where the
    // answered run gives 1.
    const INT_PTR result = Run({[] { EXPECT_TRUE(su::PressKey(VK_ESCAPE)) << su::ActionError(); }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(context_->Status.RequestId, 0u);
    EXPECT_EQ(sm::OpenConnections(), 0);
    EXPECT_EQ(sm::CallTexts({"CloseManager"}), std::vector<std::string>{"CloseManager 1 -> 0"});
    // A reply that comes after the wait ended finds no request.
    EXPECT_EQ(sm::AnswerRequests(), 0);
    // The late reply carried the configuration of kConfig, so a different memory size shows that
    // it was not applied.
    EXPECT_NE(context_->WorkingDevmode.Private.MemoryKB, 139264u);
}

TEST_F(RetrievalTest, AManagerThatNeverAnswersEndsTheWaitAfterSixtySeconds) {
    Describe(std::string("SpoolerStatus = 8\nreply = later\n") + kConfig);
    // The two steps bring the clock to 59999 and then 60000 ms. Neither answers the request, so
    // the result and the message come from the wait running out.
    const INT_PTR result = Run({[] { su::AdvanceClock(59999); }, [] { su::AdvanceClock(1); }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{LibraryString(kStatusFailedText)});
    EXPECT_EQ(sm::OpenConnections(), 0);
}

struct StatusCase {
    const char* what;
    std::string status;
    INT_PTR result;
    unsigned text;  // 0: no message
};

TEST_F(RetrievalTest, EachOutcomeGivesItsResultAndMessage) {
    // The flags in the second PrinterStatus number choose the message. 0x300 is 0x100 and 0x200
    // together, and the not connected text of 0x100 wins. With a refused refresh the status
    // already held still decides, so 0x200 gives the unsupported text.
    const StatusCase cases[] = {
        {"current values", "SpoolerStatus = 8\nCompulsivePolling = 1\n", 1, 0},
        {"not connected", "SpoolerStatus = 8\nCompulsivePolling = 1\nPrinterStatus = 0 0x100 0\n", 0, kStatusNotConnectedText},
        {"unsupported", "SpoolerStatus = 8\nCompulsivePolling = 1\nPrinterStatus = 0 0x200 0\n", 0, kStatusUnsupportedText},
        {"retrieval failed", "SpoolerStatus = 8\nCompulsivePolling = 1\nPrinterStatus = 0 0x1000 0\n", 0, kStatusFailedText},
        {"both 0x100 and 0x200: the first", "SpoolerStatus = 8\nCompulsivePolling = 1\nPrinterStatus = 0 0x300 0\n", 0,
         kStatusNotConnectedText},
        {"refresh refused", "SpoolerStatus = 8\nreply = refuse\nPrinterStatus = 0 0x200 0\n", 0, kStatusUnsupportedText},
        {"reply at once with a failure", "SpoolerStatus = 8\nreply = now\nPrinterStatus = 0 0x100 0\n", 0,
         kStatusNotConnectedText},
        {"reply at once with a nonzero result", "SpoolerStatus = 8\nreply = now\nresult = 3\n", 0, kStatusFailedText},
        {"reply at once", "SpoolerStatus = 8\nreply = now\n", 1, 0},
        {"not from the printer", "SpoolerStatus = 0\n", 0, 0},
        {"no library", "missing = library\nSpoolerStatus = 8\n", 0, kStatusFailedText},
        {"open refused", "open = refuse\n", 0, kStatusFailedText},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        sm::ResetStatusManager();
        su::ClearRecords();
        // Run keeps using a context that exists, so the previous case's context is freed before
        // the new description is set; otherwise the old settings would decide the next outcome.
        FreeContext();
        Describe(c.status);
        // With an empty script nobody answers or presses a key, so each case has to end by what
        // its description says.
        EXPECT_EQ(Run({}), c.result);
        if (c.text == 0) {
            EXPECT_TRUE(BoxTexts().empty());
        } else {
            EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{LibraryString(c.text)});
            // A fatal check, because the lines below index the first box.
            ASSERT_EQ(su::MessageBoxes().size(), 1u);
            EXPECT_EQ(su::MessageBoxes()[0].caption, kPrinterName);
            EXPECT_EQ(su::MessageBoxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
        }
        // Holds for the failing cases too: whichever way the dialog ends, its connection and its
        // windows are gone.
        EXPECT_EQ(sm::OpenConnections(), 0);
        EXPECT_EQ(su::LiveWindows(), 0);
    }
}

}  // namespace
}  // namespace ui_test
