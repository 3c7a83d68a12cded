// The printer upgrade and the printer events: forms of the upgrade, and the client's
// security context restored on every path of an event.
#include "platform/spooler/impersonation_testing.h"
#include "tests/ui/status_fixture.h"
#include "ui/printer_events.h"

namespace ui_test {
namespace {

namespace sp = standin::spooler;

// The impersonation state is shared by the whole process, so it is reset both before and after
// each test.
class PrinterEventTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        sp::ResetImpersonation();
    }
    void TearDown() override {
        sp::ResetImpersonation();
        StatusTest::TearDown();
    }
};

// Lists the printer's forms as name and flags. The first EnumFormsW call only asks for the buffer
// size, the second fills it. The pName pointers lead into that buffer, so the names are copied
// into strings before it is freed. EXPECT is used because ASSERT cannot appear in a function that
// returns a value.
std::vector<std::pair<std::u16string, DWORD>> Forms(HANDLE printer) {
    DWORD needed = 0;
    DWORD count = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count));
    std::vector<std::pair<std::u16string, DWORD>> forms;
    const auto* info = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) forms.emplace_back(info[i].pName, info[i].Flags);
    return forms;
}

TEST_F(PrinterEventTest, AnUpgradeReplacesAUserFormNamedLikeAModelPaper) {
    // The bytes are the little-endian DWORD 2. The end of the test expects the same value, so the
    // upgrade must leave it as it was.
    ASSERT_TRUE(standin::spooler::WriteValue(kPrinterName, u"AddForms", REG_DWORD, {2, 0, 0, 0}));
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    WCHAR name[] = u"A3->A4";
    form.pName = name;
    // Form sizes are in thousandths of a millimetre, so this is a form of 100 by 100 mm.
    form.Size = {100000, 100000};
    form.ImageableArea = {0, 0, 100000, 100000};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
    DRIVER_UPGRADE_INFO_1W info{const_cast<WCHAR*>(kPrinterName), nullptr};
    ASSERT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<BYTE*>(&info)));
    // Counting the matches catches both a form that vanished, for which the loop would check
    // nothing, and a user form left beside the new one.
    int named = 0;
    for (const auto& [formName, flags] : Forms(printer_)) {
        if (formName != u"A3->A4") continue;
        ++named;
        EXPECT_EQ(flags, FORM_PRINTER);
    }
    EXPECT_EQ(named, 1);
    const auto added = standin::spooler::ReadValue(kPrinterName, u"AddForms");
    EXPECT_EQ(added.data, (std::vector<BYTE>{2, 0, 0, 0}));
}

TEST_F(PrinterEventTest, AnUpgradeRefusesAWrongLevelOrPrinter) {
    DRIVER_UPGRADE_INFO_1W info{const_cast<WCHAR*>(kPrinterName), nullptr};
    // Clears the last error so that a code left by an earlier call cannot satisfy the check below.
    SetLastError(0);
    EXPECT_FALSE(DrvUpgradePrinter(2, reinterpret_cast<BYTE*>(&info)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(DrvUpgradePrinter(1, nullptr));
    WCHAR other[] = u"No such printer";
    DRIVER_UPGRADE_INFO_1W missing{other, nullptr};
    SetLastError(0);
    EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<BYTE*>(&missing)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// One event call: what is made to fail beforehand, the result expected, and the exact
// impersonation calls expected in order.
struct EventCase {
    const char* what;
    int event;
    const char16_t* printer;
    bool failRevert;
    std::string missing;  // an export of spoolss made missing
    BOOL result;
    std::vector<std::string> calls;
};

TEST_F(PrinterEventTest, TheClientContextIsRestoredOnEveryPath) {
    WCHAR unknown[] = u"No such printer";
    // With either export missing, no call at all is expected: both must be found before the
    // context is switched, or a revert could not be undone. When the revert yields 0 there is no
    // token to hand back, so no ImpersonatePrinterClient call may follow, yet the event still
    // succeeds.
    const EventCase cases[] = {
        {"cache refresh", 5, kPrinterName, false, "", TRUE,
         {"RevertToPrinterSelf -> 20736", "ImpersonatePrinterClient 20736 -> 1"}},
        {"cache refresh of a printer that cannot be opened", 5, unknown, false, "", TRUE,
         {"RevertToPrinterSelf -> 20736", "ImpersonatePrinterClient 20736 -> 1"}},
        {"no token", 5, kPrinterName, true, "", TRUE, {"RevertToPrinterSelf -> 0"}},
        {"no ImpersonatePrinterClient", 5, kPrinterName, false, "ImpersonatePrinterClient", FALSE, {}},
        {"no RevertToPrinterSelf", 5, kPrinterName, false, "RevertToPrinterSelf", FALSE, {}},
        {"initialize: no switch", 3, kPrinterName, false, "", TRUE, {}},
        {"another event: nothing", 1, kPrinterName, false, "", TRUE, {}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both resets come before the case arms its own failure, so nothing carries over from the
        // case before.
        sp::ResetImpersonation();
        standin::ClearModuleControls();
        if (c.failRevert) sp::FailNextRevert();
        if (!c.missing.empty()) standin::HideExport("spoolss", c.missing, true);
        std::u16string name = c.printer;
        const BOOL result = DrvPrinterEvent(name.data(), c.event, 0, 0);
        EXPECT_EQ(result, c.result);
        // A later case may log "RevertToPrinterSelf -> 20737", which is rewritten to 20736 to
        // match the table. Numbers above 20741 are not rewritten, so a table with many more
        // switching cases needs a longer list.
        std::vector<std::string> calls = sp::ImpersonationCalls();
        // Tokens count on across cases: compare their order, not their numbers.
        for (std::string& call : calls)
            for (const char* token : {"20736", "20737", "20738", "20739", "20740", "20741"})
                if (auto at = call.find(token); at != std::string::npos) call.replace(at, 5, "20736");
        EXPECT_EQ(calls, c.calls);
        // Holds for the failing cases too: whatever went wrong, the event must end in the client's
        // context.
        EXPECT_EQ(sp::SecurityContext(), "client");
    }
    // TearDown resets only the impersonation state, so module controls are cleared here to keep a
    // hidden export from reaching later tests.
    standin::ClearModuleControls();
}

TEST_F(PrinterEventTest, TheInitializeEventStoresTheReportedConfiguration) {
    Describe("SpoolerStatus = 8\nCompulsivePolling = 1\nPrinterMemory = 139264\nPrinterBinConfig = 1:2\n");
    std::u16string name = kPrinterName;
    standin::spooler::ClearCallLog();
    ASSERT_TRUE(DrvPrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
    const auto memory = standin::spooler::ReadValue(kPrinterName, u"Memory");
    // Stops here if the value was not stored, since the data read next would mean nothing.
    ASSERT_TRUE(memory.found);
    uint32_t kb = 0;
    // Copies at most four bytes, and no more than the value holds. 139264 is 0x22000, so it does
    // not fit in 16 bits: a value cut to two bytes would read as 8192 and fail.
    std::memcpy(&kb, memory.data.data(), std::min<size_t>(4, memory.data.size()));
    EXPECT_EQ(kb, 139264u);
}

}  // namespace
}  // namespace ui_test
