// The status exchange against the simulated printer: what the printer reports reaches
// the device-mode copies, what the driver sends when it does not report, and the
// connection's life.
#include "core/model_access.h"
#include "core/spooler_calls.h"
#include "tests/ui/status_fixture.h"

namespace ui_test {
namespace {

namespace sm = standin::statusmgr;

// The status lines of a printer whose configuration the driver takes over. Tests append further
// keys, so the last line needs its newline too.
constexpr const char* kReporting =
    "SpoolerStatus = 8\n"
    "CompulsivePolling = 1\n";

// Packs the Installed flags into one word, bit u for unit u, so that a whole set of units compares
// in one step. With hopper 1 and the duplex unit installed the result is Bit(kUnitHopper1) |
// Bit(kUnitDuplex). The shift needs unit numbers below 32.
uint32_t Installed(const DriverDevmode& dm) {
    uint32_t bits = 0;
    for (uint32_t u = 0; u < kUnitCount; ++u)
        if (dm.Private.Units[u].Flags & unit_flag::Installed) bits |= 1u << u;
    return bits;
}

constexpr uint32_t Bit(uint32_t unit) { return 1u << unit; }

// Follows one report from the query into the session's, the committed and the working device mode.
// QueryPrinterInfo only fills context->Status; ApplyPrinterConfig then carries it over, so the
// order of the two calls matters.
TEST_F(StatusTest, AReportedConfigurationReachesTheThreeCopies) {
    Describe(std::string(kReporting) +
             "PrinterBinConfig = 1:2 2:3 4001:1\n"
             "PrinterOptConfig = 1\n"
             "PrinterFontInfo = 2773 4069\n"
             "PrinterMemory = 139264\n");
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    QueryPrinterInfo(&context->Status, printer_, nullptr);
    EXPECT_FALSE(context->Status.QueryFailed);
    ASSERT_TRUE(ApplyPrinterConfig(context));
    for (const DriverDevmode* dm : {&session_->Devmode, &context->CommittedDevmode, &context->WorkingDevmode}) {
        // The set is compared as a whole, so a unit installed without being reported fails too.
        // Records 1, 2 and 4001 give hoppers 1 and 2 and the MP tray, and PrinterOptConfig = 1
        // gives the duplex unit.
        EXPECT_EQ(Installed(*dm), Bit(kUnitHopper1) | Bit(kUnitHopper2) | Bit(kUnitMP) | Bit(kUnitDuplex));
        EXPECT_EQ(dm->Private.Units[kUnitHopper1].Value, 2);
        EXPECT_EQ(dm->Private.Units[kUnitHopper2].Value, 3);
        // Of the reported fonts 2773 and 4069 the second becomes the card; 2773 is the resident
        // font, which the driver also sends when there is no card.
        EXPECT_EQ(dm->Private.FontCard, 4069u);
        EXPECT_EQ(dm->Private.MemoryKB, 139264u);
    }
    EXPECT_EQ(sm::OpenConnections(), 0);
}

// One PrinterBinConfig value and what it must lead to. The text holds id:capacity records,
// optionally after a count= that overrides the number of records claimed.
struct TrayCase {
    const char* what;
    std::string trays;
    uint32_t installed;  // of the four hoppers and the MP tray
    uint16_t hopper1Value;
};

TEST_F(StatusTest, ReportedTraysByTheHopperChainAndTheirCapacityCodes) {
    // The default capacity is read from a context made before anything is described, so the
    // expectations follow the model's own value. The zero on failure only keeps the lambda from
    // dereferencing null. The next MakeContext frees this context.
    const uint16_t defaultValue = [&] {
        UiContext* c = MakeContext();
        return c != nullptr ? c->DefaultDevmode.Private.Units[kUnitHopper1].Value : uint16_t{0};
    }();
    const uint32_t hoppers = Bit(kUnitHopper1) | Bit(kUnitHopper2) | Bit(kUnitHopper3) | Bit(kUnitHopper4) | Bit(kUnitMP);
    // Hoppers count only as an unbroken chain from hopper 1: "1:3 3:2" keeps hopper 1 with value 3
    // and drops hopper 3, as hopper 2 is absent. The count is read as a signed 16-bit number:
    // 65537 is 0x10001, whose low half is 1, so the record 2:2 is not reached.
    const TrayCase cases[] = {
        {"hoppers 2 and 3 without hopper 1", "2:2 3:2", 0, defaultValue},
        {"hoppers 1 and 3: 3 does not stack", "1:3 3:2", Bit(kUnitHopper1), 3},
        {"all four and the MP tray", "1:1 2:2 3:3 4:4 4001:2", hoppers, 1},
        {"capacity 0 gives the default", "1:0", Bit(kUnitHopper1), defaultValue},
        {"capacity 5 gives the default", "1:5", Bit(kUnitHopper1), defaultValue},
        {"a later record of the same id wins", "1:2 1:4", Bit(kUnitHopper1), 4},
        {"a count above seven reads seven", "count=1000 1:2 2:2", Bit(kUnitHopper1) | Bit(kUnitHopper2), 2},
        {"a negative count reads none", "count=-1 1:2", 0, defaultValue},
        {"a count of 65537 is its low half, 1", "count=65537 1:2 2:2", Bit(kUnitHopper1), 2},
    };
    for (const TrayCase& c : cases) {
        SCOPED_TRACE(c.what);
        Describe(std::string(kReporting) + "PrinterBinConfig = " + c.trays + "\n");
        UiContext* context = MakeContext();
        ASSERT_NE(context, nullptr);
        QueryPrinterInfo(&context->Status, printer_, nullptr);
        ApplyPrinterConfig(context);
        // The mask leaves out the units these cases do not describe, such as the duplex unit.
        EXPECT_EQ(Installed(context->WorkingDevmode) & hoppers, c.installed);
        EXPECT_EQ(context->WorkingDevmode.Private.Units[kUnitHopper1].Value, c.hopper1Value);
    }
}

// The printer's data outlives each context, so the runs depend on their order: the first "8"
// stores the value, the second finds it unchanged, the first "0" changes it and the second again
// finds nothing to do.
TEST_F(StatusTest, TheGroupPrinterValueIsWrittenOnlyWhenItChanges) {
    const auto groupWrites = [] {
        int n = 0;
        for (const auto& name : standin::spooler::PrinterDataWrites()) n += name == u"GroupPrinter";
        return n;
    };
    const struct {
        const char* ext;
        int writes;
        bool bit;
    } runs[] = {{"8", 1, true}, {"8", 0, true}, {"0", 1, false}, {"0", 0, false}};
    for (const auto& run : runs) {
        Describe(std::string(kReporting) + "PrinterExtStatus = " + run.ext + "\n");
        UiContext* context = MakeContext();
        ASSERT_NE(context, nullptr);
        // Cleared after MakeContext, so that values written while the context starts are not
        // counted as the query's.
        standin::spooler::ClearCallLog();
        QueryPrinterInfo(&context->Status, printer_, nullptr);
        ApplyPrinterConfig(context);
        EXPECT_EQ(groupWrites(), run.writes) << run.ext;
        // The flag must be right in the runs without a write too; skipping the write must not skip
        // the device mode.
        EXPECT_EQ((context->WorkingDevmode.Private.Flags2 & devmode_flag2::GroupPrinter) != 0, run.bit);
    }
}

TEST_F(StatusTest, ARefreshWithoutAWindowCarriesTheKeyList) {
    Describe("SpoolerStatus = 8\nCompulsivePolling = 0\n");
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    sm::ClearCalls();
    QueryPrinterInfo(&context->Status, printer_, nullptr);
    // Collected as whole calls and not as texts, because the key list and its size are compared
    // below.
    std::vector<sm::Call> refreshes;
    for (const sm::Call& call : sm::Calls())
        if (call.entry == "SetPrinterStatusDirectW") refreshes.push_back(call);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].key, "RefreshStatus");
    EXPECT_EQ(refreshes[0].keyListSize, 490u);
    std::u16string expected;
    const auto keys = sm::StatusKeys();
    // Joins the status keys with semicolons and leaves out the last one. Writing i + 1 < size()
    // also keeps an empty list from wrapping around, as size() - 1 would.
    for (size_t i = 0; i + 1 < keys.size(); ++i) expected += (i ? u";" : u"") + Widen(keys[i]);
    EXPECT_EQ(refreshes[0].keyList, expected);
    // Opened to watch (mode 8): the printer has no "KVB_MSW10".
    EXPECT_EQ(sm::CallTexts({"OpenManagerExW"}),
              std::vector<std::string>{"OpenManagerExW \"Tessaline UI\" \"\" 8 -> 0 handle=1"});
}

// The printer is described exactly as in the test before; the stored KVB_MSW10 value alone changes
// the open mode from 8 to 10 and drops the refresh.
TEST_F(StatusTest, WithKvbMsw10TheQueryOpensShortAndDoesNotRefresh) {
    Describe("SpoolerStatus = 8\nCompulsivePolling = 0\n");
    ASSERT_TRUE(standin::spooler::WriteValue(kPrinterName, u"KVB_MSW10", REG_BINARY, {1, 2, 3, 4}));
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    sm::ClearCalls();
    QueryPrinterInfo(&context->Status, printer_, nullptr);
    EXPECT_TRUE(sm::CallTexts({"SetPrinterStatusDirectW"}).empty());
    EXPECT_EQ(sm::CallTexts({"OpenManagerExW"}),
              std::vector<std::string>{"OpenManagerExW \"Tessaline UI\" \"\" 10 -> 0 handle=1"});
}

// Reverses the direction: with SpoolerStatus = 0 the working device mode is the source and the
// status manager receives it. The units are set by hand, so the bytes do not depend on the model's
// defaults.
TEST_F(StatusTest, APrinterThatDoesNotReportGetsTheDriversConfiguration) {
    Describe("SpoolerStatus = 0\n");
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    DriverDevmode& w = context->WorkingDevmode;
    for (uint32_t u : {kUnitHopper1, kUnitHopper2, kUnitHopper4, kUnitMSF, kUnitDuplex, kUnitSorter})
        w.Private.Units[u].Flags |= unit_flag::Installed;
    // Cleared explicitly, since a default could have them installed. Hopper 3 has to be absent for
    // the gap below hopper 4.
    for (uint32_t u : {kUnitHopper3, kUnitMP, kUnitManual}) w.Private.Units[u].Flags &= ~unit_flag::Installed;
    w.Private.Units[kUnitHopper1].Value = 2;
    w.Private.Units[kUnitHopper2].Value = 3;
    w.Private.Units[kUnitMSF].Value = 1001;
    w.Private.FontCard = 4069;
    w.Private.MemoryKB = 139264;
    sm::ClearCalls();
    ASSERT_TRUE(SendPrinterConfig(context));
    std::vector<std::string> sent;
    for (const sm::Call& call : sm::Calls())
        if (call.entry == "UpdatePrinterStatusW") sent.push_back(call.key + " " + HexOf(call.bytes));
    // Hopper 4 is not sent: hopper 3 below it is missing.
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "PrinterBinConfig 03000000"
                        "01000200ffffffffffffffff"
                        "02000300ffffffffffffffff"
                        "e903e903ffffffffffffffff",
                        "PrinterOptConfig 02000000"
                        "01000100ffffffff"
                        "e903e903ffffffff",
                        "PrinterFontInfo 02000000d50a0000e50f0000",
                        "PrinterMemory 00200200",
                    }));
    // SendPrinterConfig closes the connection it opened, so the caller has nothing to release.
    EXPECT_EQ(sm::CallTexts({"CloseManager"}), std::vector<std::string>{"CloseManager 1 -> 0"});
}

TEST_F(StatusTest, WithoutAFontCardOnlyTheResidentFontIsSent) {
    Describe("SpoolerStatus = 0\n");
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    context->WorkingDevmode.Private.FontCard = 0;
    sm::ClearCalls();
    ASSERT_TRUE(SendPrinterConfig(context));
    const auto calls = sm::Calls();
    // Without this flag the test would pass when no PrinterFontInfo was sent at all, because the
    // comparison sits inside the loop.
    bool found = false;
    for (const sm::Call& call : calls)
        if (call.key == "PrinterFontInfo") {
            EXPECT_EQ(HexOf(call.bytes), "01000000d50a0000");
            found = true;
        }
    EXPECT_TRUE(found);
}

// SendPrinterConfig decides by what the earlier query left in context->Status, so the query has to
// run first. A refusal returns false and leaves no connection open.
TEST_F(StatusTest, APrinterThatReportsItsConfigurationIsSentNothing) {
    Describe(kReporting);
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    QueryPrinterInfo(&context->Status, printer_, nullptr);
    sm::ClearCalls();
    EXPECT_FALSE(SendPrinterConfig(context));
    EXPECT_TRUE(sm::CallTexts({"UpdatePrinterStatusW"}).empty());
    EXPECT_EQ(sm::OpenConnections(), 0);
}

struct MissingCase {
    const char* what;
    std::string status;
};

// Each case breaks the exchange at another point, and in each the query must return 0, set
// QueryFailed and leave neither a module nor a manager handle behind.
TEST_F(StatusTest, NoLibraryNoEntryPointOrARefusedOpenReadsNothing) {
    const MissingCase cases[] = {
        {"no library", "missing = library\n"},
        {"no GetPrinterStatusW", "missing = GetPrinterStatusW\n"},
        {"no CloseManager", "missing = CloseManager\n"},
        {"open refused", "open = refuse\n"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.what);
        sm::ResetStatusManager();
        Describe(std::string(kReporting) + "PrinterMemory = 139264\n" + c.status);
        UiContext* context = MakeContext();
        ASSERT_NE(context, nullptr);
        // The marker shows that a failed query leaves the keys of the last good read untouched
        // instead of clearing them.
        context->Status.Keys.PrinterMemory[0] = 0x55;  // an older read
        EXPECT_EQ(QueryPrinterInfo(&context->Status, printer_, nullptr), 0u);
        EXPECT_TRUE(context->Status.QueryFailed);
        EXPECT_EQ(context->Status.Keys.PrinterMemory[0], 0x55);
        EXPECT_EQ(context->Status.hModule, nullptr);
        EXPECT_EQ(context->Status.hManager, 0u);
        // A short open needs no GetPrinterStatusW, so in that one case it may succeed; in the
        // others it has to fail. The close that follows releases the connection if there is one
        // and must also cope with none.
        EXPECT_FALSE(OpenStatusManager(context, kStatusOpenShort) && c.status != "missing = GetPrinterStatusW\n");
        CloseStatusManager(context);
        EXPECT_FALSE(ApplyPrinterConfig(context));
        EXPECT_EQ(sm::OpenConnections(), 0);
    }
}

// Turns off the PrintAgent flag in the model data and expects a split result: OpenStatusManager
// and SendPrinterConfig refuse without an open, while QueryPrinterInfo still opens once. Up to the
// restoring copy there are only EXPECT checks, since an ASSERT would leave the flag off for later
// tests.
TEST_F(StatusTest, AModelWithoutAPrintAgentOpensNoShortConnectionButIsStillQueried) {
    Describe(kReporting);
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    ModelHeader header = ReadModelHeader(context->ModelData);
    header.Flags &= ~model_flag::PrintAgent;
    std::memcpy(context->ModelData, &header, sizeof(header));
    sm::ClearCalls();
    EXPECT_FALSE(OpenStatusManager(context, kStatusOpenShort));
    EXPECT_FALSE(SendPrinterConfig(context));
    EXPECT_TRUE(sm::CallTexts({"OpenManagerExW"}).empty());
    QueryPrinterInfo(&context->Status, printer_, nullptr);
    EXPECT_EQ(sm::CallTexts({"OpenManagerExW"}).size(), 1u);
    EXPECT_TRUE(IsConfigFromPrinter(context));
    // The model data is the process's cached copy: its flag goes back for the next test.
    header.Flags |= model_flag::PrintAgent;
    std::memcpy(context->ModelData, &header, sizeof(header));
}

TEST_F(StatusTest, FreeingTheContextClosesAPendingConnection) {
    Describe("SpoolerStatus = 8\nreply = later\n");
    UiContext* context = MakeContext();
    ASSERT_NE(context, nullptr);
    HWND window = CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // With a window and a delayed reply the query returns while its request is still pending, so
    // the request id and the connection stay in the context.
    QueryPrinterInfo(&context->Status, printer_, window);
    EXPECT_NE(context->Status.RequestId, 0u);
    EXPECT_EQ(sm::OpenConnections(), 1);
    // FreeContext nulls both pointers, so the call in TearDown does nothing more. The window is
    // destroyed only after the request has gone.
    FreeContext();
    EXPECT_EQ(sm::OpenConnections(), 0);
    DestroyWindow(window);
}

}  // namespace
}  // namespace ui_test
