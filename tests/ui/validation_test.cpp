// The settings validation and reconciliation: bins and trays, the duplex rules, output
// papers, pages per sheet, copies, fields, and the bits that depend on the printer's status.
#include "core/model_access.h"
#include "tests/ui/status_fixture.h"
#include "ui/paper_names.h"
#include "ui/settings_validation.h"

namespace ui_test {
namespace {

namespace sm = standin::statusmgr;

// Exercises the two passes that settings go through around a sheet. ValidateDocumentSettings
// brings the working record into the form used inside the interface, for instance bin codes into
// tray codes and an output paper for odd sizes. ReconcileWithDevice takes it back out, merging
// committed choices with what the units, the paper and the printer's status allow. The tests alter
// the working and committed records of one context, run one or both passes and compare the working
// record; values meant for the second pass alone are set between the two.
class ValidationTest : public StatusTest {
protected:
    // Starts from a fully equipped printer, so a case has to remove just the unit it is about.
    // Units without the Exists flag stay untouched, and a null context is passed on for the caller
    // to assert.
    UiContext* Context() {
        UiContext* context = MakeContext();
        if (context != nullptr) {
            // Every unit of the model installed, unless a case says otherwise.
            for (DriverDevmode* dm : {&context->WorkingDevmode, &context->CommittedDevmode})
                for (uint32_t u = 0; u < kUnitCount; ++u)
                    if (dm->Private.Units[u].Flags & unit_flag::Exists) dm->Private.Units[u].Flags |= unit_flag::Installed;
        }
        return context;
    }
    static void SetFormName(DriverDevmode& dm, const char16_t* name) { CopyWideBounded(dm.Public.dmFormName, name, 32); }
    // Changes the Installed bit alone; Exists and the unit's other flags survive.
    static void SetUnit(DriverDevmode& dm, uint32_t unit, bool installed) {
        dm.Private.Units[unit].Flags = installed ? (dm.Private.Units[unit].Flags | unit_flag::Installed)
                                                 : (dm.Private.Units[unit].Flags & ~unit_flag::Installed);
    }
};

// The model's bins: 15 automatic, then the slots ﾎｯﾊﾟ 1-4, MP, ﾏﾙﾁｼｰﾄﾌｨｰﾀﾞ from 256.
struct BinCase {
    const char* what;
    SHORT bin;
    // False takes hopper 2 out of the working record, whatever bin the case asks for.
    bool installed;
    // TRUE replaces the tray of a missing unit by the default source; FALSE translates the bin
    // without looking at the unit. With hopper 2 absent, bin 257 becomes 15 in the first case and
    // 5002 in the second.
    BOOL checkInstalled;
    SHORT tray;      // after the validation
    SHORT binAfter;  // after the reconciliation
};

// Runs both passes on one record: 256 becomes tray 5001 and then 256 again. A bin that fell back
// to the default doesn't return, so 300 becomes 15 and stays 15.
TEST_F(ValidationTest, BinCodesBecomeTrayCodesAndComeBack) {
    const BinCase cases[] = {
        {"automatic", 15, true, TRUE, 15, 15},
        {"hopper 1", 256, true, TRUE, 5001, 256},
        {"hopper 4", 259, true, TRUE, 5004, 259},
        {"MP", 260, true, TRUE, 9001, 260},
        {"multi-sheet feeder", 261, true, TRUE, 6001, 261},
        {"hopper 2 not installed, sheet start: the default", 257, false, TRUE, 15, 15},
        {"hopper 2 not installed, no sheet: translated all the same", 257, false, FALSE, 5002, 257},
        {"a bin the model does not have: the default", 300, true, TRUE, 15, 15},
    };
    for (const BinCase& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = Context();
        ASSERT_NE(context, nullptr);
        // Fixes the fallback source, so that the default cases expect a known value.
        context->DefaultDevmode.Public.dmDefaultSource = 15;
        DriverDevmode& w = context->WorkingDevmode;
        w.Public.dmDefaultSource = c.bin;
        if (!c.installed) SetUnit(w, kUnitHopper2, false);
        ASSERT_TRUE(ValidateDocumentSettings(context, c.checkInstalled));
        EXPECT_EQ(w.Public.dmDefaultSource, c.tray);
        if (!c.installed) SetUnit(w, kUnitHopper2, true);  // the tray goes back by name only
        ASSERT_TRUE(ReconcileWithDevice(context));
        EXPECT_EQ(w.Public.dmDefaultSource, c.binAfter);
    }
}

struct DuplexCase {
    const char* what;
    const char16_t* form;
    bool unit;
    uint32_t paperFlags;
    // The kind of sheet decides whose duplex choice counts: the committed one for the document
    // sheet, the working one for the advanced sheet.
    uint8_t mode;
    // Duplex values are those of dmDuplex: 1 simplex, 2 long edge, 3 short edge.
    SHORT working;
    SHORT committed;
    bool committedBackSide;
    SHORT duplex;
    bool backSide;
};

// Duplex survives only with the unit installed, a paper on the duplex list and neither heavy paper
// nor OHP; otherwise the result is 1 and the back-side flag goes too. The back-side flag comes
// from the committed record even where the working duplex wins: in the third case working 2 beats
// committed 1, yet the flag is taken over.
TEST_F(ValidationTest, TheDuplexMatrix) {
    const uint32_t heavy = devmode_flag::PaperHeavy;
    const uint32_t ohp = devmode_flag::PaperTransparency;
    const DuplexCase cases[] = {
        {"A4, unit, committed long edge", u"A4", true, 0, kDocumentSheet, 1, 2, true, 2, true},
        {"A4, unit, committed short edge without back side", u"A4", true, 0, kDocumentSheet, 1, 3, false, 3, false},
        {"advanced sheet keeps the working choice", u"A4", true, 0, kAdvancedDocumentSheet, 2, 1, true, 2, true},
        {"advanced sheet, working simplex", u"A4", true, 0, kAdvancedDocumentSheet, 1, 2, true, 1, false},
        {"no duplex unit", u"A4", false, 0, kDocumentSheet, 2, 2, true, 1, false},
        {"heavy paper", u"A4", true, heavy, kDocumentSheet, 2, 2, true, 1, false},
        {"OHP", u"A4", true, ohp, kDocumentSheet, 2, 2, true, 1, false},
        {"a paper outside the list", u"A3->A4", true, 0, kDocumentSheet, 2, 2, true, 1, false},
        {"postcard", u"はがき", true, 0, kDocumentSheet, 2, 2, true, 2, true},
    };
    for (const DuplexCase& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = MakeContext(c.mode);
        ASSERT_NE(context, nullptr);
        DriverDevmode& w = context->WorkingDevmode;
        DriverDevmode& m = context->CommittedDevmode;
        // Both records get the same unit, form and paper flags, so they differ just in the duplex
        // choice and the back-side flag.
        for (DriverDevmode* dm : {&w, &m}) {
            SetUnit(*dm, kUnitDuplex, c.unit);
            SetFormName(*dm, c.form);
            // The output paper stays none: the paper itself decides.
            dm->Private.Flags = (dm->Private.Flags & ~(heavy | ohp | devmode_flag::BackSideFirst)) | c.paperFlags |
                                devmode_flag::OutPaperConvert;
            dm->Private.OutputPaper = 0;
        }
        ASSERT_TRUE(ValidateDocumentSettings(context, FALSE));
        // Set after the validation, so the reconciliation starts from exactly the values of the
        // case.
        w.Public.dmDuplex = c.working;
        m.Public.dmDuplex = c.committed;
        // The loop above cleared this flag in both records, so a back side in the result can only
        // stem from here.
        if (c.committedBackSide) m.Private.Flags |= devmode_flag::BackSideFirst;
        ASSERT_TRUE(ReconcileWithDevice(context));
        EXPECT_EQ(w.Public.dmDuplex, c.duplex);
        EXPECT_EQ((w.Private.Flags & devmode_flag::BackSideFirst) != 0, c.backSide);
    }
}

struct OutputCase {
    const char* what;
    // Width and length are in tenths of a millimetre, as in dmPaperWidth and dmPaperLength; A4 is
    // 2100 by 2970.
    SHORT width;
    SHORT length;
    uint16_t outputPaper;  // 0 none, 9 A4
};

// Widths from 1000 to 2970 and lengths from 1480 to 4200, limits included, need no output paper.
// One tenth of a millimetre beyond a limit gives A4: width 1000 leaves 0, width 999 gives 9.
TEST_F(ValidationTest, OutputPaperBoundaries) {
    const OutputCase cases[] = {
        {"A4", 2100, 2970, 0},          {"smallest standard", 1000, 1480, 0}, {"largest standard", 2970, 4200, 0},
        {"too narrow", 999, 2970, 9},   {"too short", 2100, 1479, 9},         {"too wide", 2971, 2970, 9},
        {"too long", 2100, 4201, 9},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = Context();
        ASSERT_NE(context, nullptr);
        DriverDevmode& w = context->WorkingDevmode;
        // The validation chooses an output paper in this flag state; the duplex cases set
        // OutPaperConvert to keep theirs at none.
        w.Private.Flags = (w.Private.Flags & ~devmode_flag::OutPaperConvert) | devmode_flag::StdOutPaperTable;
        w.Public.dmPaperWidth = c.width;
        w.Public.dmPaperLength = c.length;
        // The form name is the same in all cases, so the dimensions alone make the difference.
        SetFormName(w, u"A4");
        ASSERT_TRUE(ValidateDocumentSettings(context, FALSE));
        EXPECT_EQ(w.Private.OutputPaper, c.outputPaper);
    }
}

TEST_F(ValidationTest, AConversionPaperTakesItsOutputPaperFromTheTable) {
    UiContext* context = Context();
    ASSERT_NE(context, nullptr);
    DriverDevmode& w = context->WorkingDevmode;
    w.Private.Flags = (w.Private.Flags & ~devmode_flag::OutPaperConvert) | devmode_flag::StdOutPaperTable;
    SetFormName(w, u"A3->A4");
    ASSERT_TRUE(ValidateDocumentSettings(context, FALSE));
    WCHAR name[65];
    // The id is turned back into a name, so the test doesn't depend on the number the model gives
    // the paper.
    PaperNameById(context, static_cast<int16_t>(w.Private.OutputPaper), name);
    EXPECT_EQ(std::u16string(name), u"A4");
}

struct PagesCase {
    const char* what;
    const char16_t* form;
    uint32_t flags;
    // Stored in the committed record, from which the reconciliation takes the count.
    uint16_t committedPages;
    uint16_t pages;
};

// A conversion form, a given zoom or an overlay in force rules out several pages per sheet. The
// committed 4 then becomes 1, while plain A4 keeps it.
TEST_F(ValidationTest, PagesPerSheetWithConversionNames) {
    const PagesCase cases[] = {
        {"A4 keeps the committed count", u"A4", 0, 4, 4},
        {"A4->A3", u"A4->A3", 0, 4, 1},
        {"LP->B4", u"LP->B4", 0, 2, 1},
        {"B5x2->B5", u"B5x2->B5", 0, 4, 1},
        {"zoom given", u"A4", devmode_flag::ZoomGiven, 4, 1},
        {"overlay in force", u"A4", devmode_flag::OverlayInForce, 4, 1},
    };
    for (const PagesCase& c : cases) {
        SCOPED_TRACE(c.what);
        UiContext* context = Context();
        ASSERT_NE(context, nullptr);
        DriverDevmode& w = context->WorkingDevmode;
        SetFormName(w, c.form);
        // Both flags are cleared first, so that what the context started with can't force a count
        // of 1.
        w.Private.Flags = (w.Private.Flags & ~(devmode_flag::ZoomGiven | devmode_flag::OverlayInForce)) | c.flags;
        context->CommittedDevmode.Private.PagesPerSheet = c.committedPages;
        ASSERT_TRUE(ReconcileWithDevice(context));
        EXPECT_EQ(w.Private.PagesPerSheet, c.pages);
        if (c.pages == 1) {
            // Falling back to one page also resets the placement: of the low nine bits, just the
            // rows-left-to-right bit may remain.
            EXPECT_EQ(w.Private.Flags2 & 0x1FFu, devmode_flag2::PlacementRowsLeftToRight);
        }
    }
}

// Copies are bounded on the way in: 150 is cut to 99, and 0 is replaced by the default record's
// count instead of being raised to 1.
TEST_F(ValidationTest, CopiesAndFieldsLeavingTheInterface) {
    UiContext* context = Context();
    ASSERT_NE(context, nullptr);
    DriverDevmode& w = context->WorkingDevmode;
    w.Public.dmCopies = 150;
    ASSERT_TRUE(ValidateDocumentSettings(context, FALSE));
    EXPECT_EQ(w.Public.dmCopies, 99);
    w.Public.dmCopies = 0;
    ASSERT_TRUE(ValidateDocumentSettings(context, FALSE));
    EXPECT_EQ(w.Public.dmCopies, context->DefaultDevmode.Public.dmCopies);
    SetUnit(w, kUnitDuplex, false);
    ASSERT_TRUE(ReconcileWithDevice(context));
    // The field masks differ by 0x1000, which is DM_DUPLEX: the duplex field is announced only
    // while the unit is installed.
    EXPECT_EQ(w.Public.dmFields, 0x14703u);
    SetUnit(w, kUnitDuplex, true);
    ASSERT_TRUE(ReconcileWithDevice(context));
    EXPECT_EQ(w.Public.dmFields, 0x15703u);
}

// A hopper counts as installed only if those before it are. Removing hopper 2 also takes out 3 and
// 4, and hopper 1 stays.
TEST_F(ValidationTest, TheHopperChainIsClosed) {
    UiContext* context = Context();
    ASSERT_NE(context, nullptr);
    DriverDevmode& w = context->WorkingDevmode;
    SetUnit(w, kUnitHopper2, false);
    ASSERT_TRUE(ReconcileWithDevice(context));
    EXPECT_NE(w.Private.Units[kUnitHopper1].Flags & unit_flag::Installed, 0);
    EXPECT_EQ(w.Private.Units[kUnitHopper3].Flags & unit_flag::Installed, 0);
    EXPECT_EQ(w.Private.Units[kUnitHopper4].Flags & unit_flag::Installed, 0);
}

struct StatusBitCase {
    const char* what;
    // The lines the printer is described with; "missing = library" stands for a system without the
    // status manager.
    std::string status;
    // Printer memory in KB. 73728 is enough for collating without any status, 8192 is not.
    uint32_t memory;
    uint32_t flags;   // expected of Collate, Reprint, AutoTraySwitch, SeparationByCollate
    bool collateInPrinter;
};

// Each bit has its own condition. Collate needs enough memory, or a port that reports back and is
// watched as well; the second way also brings separation and collating in the printer. Reprint
// needs RunningPSS = 1, as 2 doesn't count, and automatic tray switching needs a group printer.
TEST_F(ValidationTest, StatusDependentBitsAgainstTheSimulatedPrinter) {
    const uint32_t collate = devmode_flag::Collate;
    const uint32_t reprint = devmode_flag::Reprint;
    const uint32_t autoSwitch = devmode_flag::AutoTraySwitch;
    const uint32_t separation = devmode_flag::SeparationByCollate;
    const uint32_t all = collate | reprint | autoSwitch | separation;
    const StatusBitCase cases[] = {
        {"no manager, 8192 KB", "missing = library\n", 8192, 0, false},
        {"no manager, 139264 KB: collate", "missing = library\n", 139264, collate, false},
        {"no manager, 73728 KB: collate", "missing = library\n", 73728, collate, false},
        {"port reports back and watched", "Port = 8\nSpoolerStatus = 8\n", 8192, collate | separation, true},
        {"port reports back, not watched", "Port = 8\nSpoolerStatus = 0\n", 8192, 0, false},
        {"watched, port silent", "Port = 0\nSpoolerStatus = 8\n", 8192, 0, false},
        {"reprint running", "SpoolerStatus = 8\nRunningPSS = 1\n", 8192, reprint, false},
        {"reprint value 2", "SpoolerStatus = 8\nRunningPSS = 2\n", 8192, 0, false},
        {"group printer", "PrinterExtStatus = 8\n", 8192, autoSwitch, false},
        {"everything", "Port = 8\nSpoolerStatus = 8\nRunningPSS = 1\nPrinterExtStatus = 8\n", 8192, all, true},
    };
    for (const StatusBitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the state of the previous case; the new description must then stand before the
        // context is made.
        sm::ResetStatusManager();
        Describe(c.status);
        UiContext* context = Context();
        ASSERT_NE(context, nullptr);
        DriverDevmode& w = context->WorkingDevmode;
        // The committed record asks for all four bits and the working one has none, so a bit found
        // at the end was granted by the reconciliation.
        context->CommittedDevmode.Private.Flags |= all;
        w.Private.Flags &= ~all;
        w.Private.MemoryKB = c.memory;
        SetFormName(w, u"A4");
        w.Private.OutputPaper = 0;
        w.Public.dmPaperSize = static_cast<SHORT>(context->FormIds[0]);
        ASSERT_TRUE(ValidateDocumentSettings(context, FALSE));
        // Set between the passes, so the reconciliation sees the automatic source whatever the
        // validation made of it.
        w.Public.dmDefaultSource = 15;
        ASSERT_TRUE(ReconcileWithDevice(context));
        EXPECT_EQ(w.Private.Flags & all, c.flags);
        EXPECT_EQ((w.Private.Flags2 & devmode_flag2::CollateInPrinter) != 0, c.collateInPrinter);
        // No connection to the status manager may outlast the passes, in the cases without its
        // library too.
        EXPECT_EQ(sm::OpenConnections(), 0);
    }
}

// Two situations must leave the panel text on: a user name the panel can't show while its display
// is off, and a user name that can't be read while its display is on.
TEST_F(ValidationTest, TheUserNameRuleClearsOnlyTheUserNameDisplay) {
    UiContext* context = Context();
    ASSERT_NE(context, nullptr);
    DriverDevmode& w = context->WorkingDevmode;
    w.Private.Flags2 |= devmode_flag2::PanelShowsText;
    w.Private.Flags2 &= ~devmode_flag2::PanelShowsUserName;
    standin::SetUserName(u"\u00e9t\u00e9");  // not showable on the panel
    ASSERT_TRUE(ReconcileWithDevice(context));
    EXPECT_NE(w.Private.Flags2 & devmode_flag2::PanelShowsText, 0u);
    // The failure lasts until it is switched off at the end of the test, so it covers however many
    // times the reconciliation asks for the name.
    standin::FailAlways(standin::Service::GetUserName, true);
    w.Private.Flags2 |= devmode_flag2::PanelShowsUserName;
    ASSERT_TRUE(ReconcileWithDevice(context));
    EXPECT_NE(w.Private.Flags2 & devmode_flag2::PanelShowsText, 0u);
    standin::FailAlways(standin::Service::GetUserName, false);
}

// The form name outranks the paper number: with an unknown name, 77 is not kept, and both number
// and name change to the default paper.
TEST_F(ValidationTest, AFormNameNoFormHasGetsTheDefaultPaper) {
    UiContext* context = Context();
    ASSERT_NE(context, nullptr);
    DriverDevmode& w = context->WorkingDevmode;
    SetFormName(w, u"No such paper");
    w.Public.dmPaperSize = 77;
    ASSERT_TRUE(ValidateDocumentSettings(context, FALSE));
    EXPECT_EQ(w.Public.dmPaperSize, context->DefaultDevmode.Public.dmPaperSize);
    // A paper's id is also the id of the string resource with its name, which is how the expected
    // name is found.
    EXPECT_EQ(std::u16string(w.Public.dmFormName), LibraryString(static_cast<unsigned>(w.Public.dmPaperSize)));
}

}  // namespace
}  // namespace ui_test
