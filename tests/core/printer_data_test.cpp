// The printer data values of the settings store on the stand-in spooler: the values of a
// new printer, reading them into a device mode, writing back only what changed, the
// unit-presence test and the graphics libraries' reads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/flavour.h"
#include "core/model_access.h"
#include "core/model_reader.h"
#include "core/printer_data.h"
#include "core/services.h"
#include "core/spooler_calls.h"
#include "platform/base/testing.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "resources/subst_tables.h"

namespace {

namespace spool = standin::spooler;

// Used both to add the printer and to open it, and by the store helpers, which address values by
// this name and not by the open handle.
constexpr const char16_t* kPrinterName = u"Settings Printer";
constexpr const char16_t* kDataFile = u"/srv/qel/TESSA3.DAT";

// A packed model block from description text (Shift-JIS bytes).
class Model {
public:
    // Runs the steps a description goes through: parse the text into a header and body, size the
    // block from them, then pack. The parse objects live on the heap and are gone when the
    // constructor returns; only the packed block stays.
    explicit Model(const std::string& text) {
        auto header = std::make_unique<ModelHeader>();
        auto body = std::make_unique<ModelParseBody>();
        auto ctx = std::make_unique<ModelParseContext>();
        InitModelParse(header.get(), body.get());
        SetModelParseView(ctx.get(), text.data(), static_cast<uint32_t>(text.size()));
        ParseModelDescription(header.get(), body.get(), ctx.get());
        // The size is computed from the parsed header and body, so this must follow the parse. The
        // block starts as zeros, so any byte that packing leaves alone is zero.
        block_.assign(GetPackedModelSize(header.get(), body.get()), 0);
        // PackModelData is given the block and the body but not the header, so the header has to
        // be in the block before the call.
        std::memcpy(block_.data(), header.get(), flavour::kModelHeaderSize);
        PackModelData(Get(), body.get());
    }
    const ModelData* Get() const { return reinterpret_cast<const ModelData*>(block_.data()); }
    // Points into the storage of block_, so the pointer is good only while this Model lives.
    // Nothing resizes the block after the constructor.
    ModelData* Get() { return reinterpret_cast<ModelData*>(block_.data()); }

private:
    std::vector<uint8_t> block_;
};

// Slot names in Shift-JIS: "ﾎｯﾊﾟ 1" is CE AF CA DF 20 31, "ﾏﾙﾁｼｰﾄﾌｨｰﾀﾞ" CF D9 C1 BC B0 C4 CC A8 B0 C0 DE.
#define QEL_HOPPER "\xCE\xAF\xCA\xDF "
// A hex escape takes in every hex digit that follows it, so slot numbers and the colon are added
// as separate literals. Written as one literal, a DF byte followed by the digit 1 would be read as
// a single escape that is too large.
#define QEL_MSF "\xCF\xD9\xC1\xBC\xB0\xC4\xCC\xA8\xB0\xC0\xDE"

// Hoppers 1 and 2, the MP tray and a duplex unit; no sorter.
const std::string kSomeUnitsModel =
    "*NickName: \"Test Some\"\n"
    "*DefaultResolution: 600\n"
    "*SetResolution: 600\n"
    "*PageSize A4: \"\"\n"
    "*InputSlot " QEL_HOPPER "1: \"\"\n"
    "*InputSlot " QEL_HOPPER "2: \"\"\n"
    "*InputSlot MP: \"\"\n"
    "*DuplexDevice: 1\n";

// Every unit a model can have.
const std::string kAllUnitsModel =
    "*NickName: \"Test All\"\n"
    "*DefaultResolution: 600\n"
    "*SetResolution: 600\n"
    "*PageSize A4: \"\"\n"
    "*InputSlot " QEL_HOPPER "1: \"\"\n"
    "*InputSlot " QEL_HOPPER "2: \"\"\n"
    "*InputSlot " QEL_HOPPER "3: \"\"\n"
    "*InputSlot " QEL_HOPPER "4: \"\"\n"
    "*InputSlot MP: \"\"\n"
    "*InputSlot " QEL_MSF ": \"\"\n"
    "*DuplexDevice: 1\n"
    "*SorterDevice: 1\n";

// No units; slot names that only resemble the units' ("mp", "Hopper1", a hopper without
// its space).
const std::string kNoUnitsModel =
    "*NickName: \"Test None\"\n"
    "*DefaultResolution: 600\n"
    "*SetResolution: 600\n"
    "*PageSize A4: \"\"\n"
    "*InputSlot mp: \"\"\n"
    "*InputSlot Hopper1: \"\"\n"
    "*InputSlot \xCE\xAF\xCA\xDF" "1: \"\"\n";

// Unit pairs as printer data holds them.
constexpr DWORD Pair(uint16_t flags, uint16_t value) { return (DWORD{flags} << 16) | value; }
// The flags are the upper 16 bits and the value the lower 16. On NT 3.51 the flags half is zero,
// so the tests compare with this constant instead of a fixed number.
constexpr DWORD kDuplexDefault = flavour::kNt351 ? Pair(0, 1) : Pair(11, 1);

// Lowest byte first, as a DWORD lies in the store: 8192 is 0x2000 and gives 00 20 00 00. Stored()
// does the reverse.
std::vector<BYTE> DwordBytes(DWORD value) {
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

// A printer in an in-memory spooler store, opened to administer it.
class PrinterData : public ::testing::Test {
protected:
    // The order matters: faults are cleared before any call that they could fail, the store is
    // opened before the printer is added, and the printer is added before it is opened. If an
    // assertion fails here, the test body is skipped but TearDown still runs.
    void SetUp() override {
        standin::ResetFaults();
        ASSERT_TRUE(spool::OpenStore(":memory:"));
        spool::PrinterSetup setup;
        setup.name = kPrinterName;
        setup.dataFile = kDataFile;
        ASSERT_TRUE(spool::AddPrinter(setup));
        // Setting printer data needs the right to administer the printer, which a handle opened
        // without defaults need not have.
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinterName), &printer_, &defaults));
        // Comes last, so that the log a test looks at starts without anything from the setup.
        spool::ClearCallLog();
    }
    // A test that stopped at a failed assertion may have left a fault on, so faults are cleared
    // before anything is closed. The handle is null when SetUp failed before opening the printer,
    // and it is closed while the store is still open.
    void TearDown() override {
        standin::ResetFaults();
        if (printer_ != nullptr) ClosePrinter(printer_);
        spool::CloseStore();
    }

    // Puts a value straight into the store by printer name, without the code under test, so it
    // also works for the kernel-mode library. A failed assertion here leaves only this helper; the
    // calling test goes on.
    void Store(const char16_t* name, DWORD value) {
        ASSERT_TRUE(spool::WriteValue(kPrinterName, name, REG_DWORD, DwordBytes(value)));
    }
    // Also used to store a value under a DWORD's name with the wrong size, which Store() cannot
    // do.
    void StoreBytes(const char16_t* name, const std::vector<BYTE>& bytes) {
        ASSERT_TRUE(spool::WriteValue(kPrinterName, name, REG_BINARY, bytes));
    }
    // A stored DWORD, or ~0 when absent or not 4 bytes.
    DWORD Stored(const char16_t* name) {
        // A stored 0xFFFFFFFF looks the same as an absent value, and the type is not checked.
        // Tests that need either distinction read the value directly.
        const spool::StoredValue value = spool::ReadValue(kPrinterName, name);
        if (!value.found || value.data.size() != 4) return 0xFFFFFFFFu;
        return DWORD{value.data[0]} | (DWORD{value.data[1]} << 8) | (DWORD{value.data[2]} << 16) |
               (DWORD{value.data[3]} << 24);
    }
    // A device mode as the user interface builds it before reading the store.
    static DriverDevmode Defaults(const Model& model) {
        DriverDevmode dm;
        SetDefaultDevmode(&dm, u"Test", model.Get(), TRUE);
        return dm;
    }

    // Null until SetUp has opened the printer; TearDown depends on that.
    HANDLE printer_ = nullptr;
};

// The kernel-mode library never writes printer data.
#define SKIP_WHERE_NOTHING_IS_WRITTEN()                                                       \
    do {                                                                                      \
        if constexpr (flavour::kKernelMode) GTEST_SKIP() << "the kernel-mode library only reads"; \
    } while (0)

// Starts from a printer without any values and checks type, bytes and order of everything written:
// 18 DWORDs and 3 binary tables, 21 writes in all.
TEST_F(PrinterData, NewPrinterGetsEveryValueWithItsDefault) {
    // The skip returns from the function it is used in, so it has to stand directly in the test
    // body, ahead of the work it is to prevent.
    SKIP_WHERE_NOTHING_IS_WRITTEN();
    Model model(kSomeUnitsModel);
    ASSERT_TRUE(InitDeviceSettingsDefaults(printer_, model.Get()));

    struct Value {
        const char16_t* name;
        DWORD value;
    };
    const Value values[] = {
        {u"TTNear", 1},
        {u"THNear", 2},
        {u"OutPaperDef", 0x10},
        {u"JIS78", 0},
        {u"CompatibleM", 0},
        {u"Form", 0},
        {u"Hopper1", Pair(11, 1)},    // 0x000B0001
        {u"Hopper2", Pair(13, 2)},    // 0x000D0002
        {u"Hopper3", 0},              // the model lacks it
        {u"Hopper4", 0},
        {u"MP", Pair(11, 1)},
        {u"Manual", 0},               // never created with a pair
        {u"MSF", 0},
        {u"Duplex", kDuplexDefault},  // 0x000B0001; 0x00000001 on NT 3.51
        {u"Sorter", 0},
        {u"FontCard", 0},
        {u"Memory", 8192},
        {u"GroupPrinter", 0},
    };
    for (const Value& v : values) {
        // The names are plain ASCII, so narrowing each 16-bit character to a char loses nothing in
        // the trace text.
        SCOPED_TRACE(std::string(v.name, v.name + std::char_traits<char16_t>::length(v.name)));
        // Read directly and not through Stored(), because the type has to be REG_DWORD as well and
        // an absent value should fail here by itself.
        const spool::StoredValue stored = spool::ReadValue(kPrinterName, v.name);
        ASSERT_TRUE(stored.found);
        EXPECT_EQ(stored.type, REG_DWORD);
        EXPECT_EQ(stored.data, DwordBytes(v.value));
    }

    struct Table {
        const char16_t* name;
        const uint8_t* bytes;
        uint32_t size;
    };
    const Table tables[] = {
        {u"TTSubstTable", kDefaultTTSubstTable, kDefaultTTSubstTableSize},  // 200 bytes
        {u"THSubstTable", kDefaultTHSubstTable, kDefaultTHSubstTableSize},  // 104 bytes
        {u"OutPaperTable", kDefaultOutPaperTable, kDefaultOutPaperTableSize},  // 372 bytes
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(std::string(t.name, t.name + std::char_traits<char16_t>::length(t.name)));
        const spool::StoredValue stored = spool::ReadValue(kPrinterName, t.name);
        ASSERT_TRUE(stored.found);
        EXPECT_EQ(stored.type, REG_BINARY);
        EXPECT_EQ(stored.data, std::vector<BYTE>(t.bytes, t.bytes + t.size));
    }

    // Each table comes right after its own switch, and the units stand between the flag values and
    // FontCard. Comparing the whole list also shows that no value is written twice and that no
    // other value is created.
    const std::vector<std::u16string> order = {
        u"TTNear",  u"TTSubstTable", u"THNear", u"THSubstTable", u"OutPaperDef", u"OutPaperTable",
        u"JIS78",   u"CompatibleM",  u"Form",   u"Hopper1",      u"Hopper2",     u"Hopper3",
        u"Hopper4", u"MP",           u"Manual", u"MSF",          u"Duplex",      u"Sorter",
        u"FontCard", u"Memory",      u"GroupPrinter",
    };
    EXPECT_EQ(spool::PrinterDataWrites(), order);
}

// Covers the units the other model lacks. The pair for Hopper4 is 0x00010002, and the pair for MSF
// and Sorter is 0x000103E9, as 1001 is 0x3E9. Manual stays 0 even for this model.
TEST_F(PrinterData, EveryUnitOfTheModelGetsItsDefaultPair) {
    SKIP_WHERE_NOTHING_IS_WRITTEN();
    Model model(kAllUnitsModel);
    ASSERT_TRUE(InitDeviceSettingsDefaults(printer_, model.Get()));
    struct Value {
        const char16_t* name;
        DWORD value;
    };
    const Value values[] = {
        {u"Hopper1", Pair(11, 1)}, {u"Hopper2", Pair(13, 2)}, {u"Hopper3", Pair(13, 2)},
        {u"Hopper4", Pair(1, 2)},  {u"MP", Pair(11, 1)},      {u"Manual", 0},
        {u"MSF", Pair(1, 1001)},   {u"Duplex", kDuplexDefault}, {u"Sorter", Pair(1, 1001)},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(std::string(v.name, v.name + std::char_traits<char16_t>::length(v.name)));
        EXPECT_EQ(Stored(v.name), v.value);
    }
}

// Both calls report success although they write nothing, so a caller cannot tell from the result
// whether anything was stored. The model with every unit is used so that there would be plenty to
// write.
TEST_F(PrinterData, KernelModeLibraryCreatesNothing) {
    if constexpr (!flavour::kKernelMode) GTEST_SKIP() << "only the kernel-mode library refuses to write";
    Model model(kAllUnitsModel);
    EXPECT_TRUE(InitDeviceSettingsDefaults(printer_, model.Get()));
    DriverDevmode dm = Defaults(model);
    EXPECT_TRUE(WriteDeviceSettings(printer_, &dm));
    EXPECT_TRUE(spool::PrinterDataWrites().empty());
    EXPECT_FALSE(spool::ReadValue(kPrinterName, u"TTNear").found);
}

TEST_F(PrinterData, ExistingValuesAreNeverChanged) {
    SKIP_WHERE_NOTHING_IS_WRITTEN();
    Model model(kSomeUnitsModel);
    ASSERT_TRUE(InitDeviceSettingsDefaults(printer_, model.Get()));
    // The first call has just logged its writes; without clearing them the check below could not
    // show that the second call makes none.
    spool::ClearCallLog();
    ASSERT_TRUE(InitDeviceSettingsDefaults(printer_, model.Get()));
    EXPECT_TRUE(spool::PrinterDataWrites().empty());

    // A table deleted under its existing switch is not created again.
    ASSERT_TRUE(spool::DeleteValue(kPrinterName, u"TTSubstTable"));
    // Differs from the default pair of 11 and 1, so overwriting it would show both in the log and
    // in the stored value.
    Store(u"Hopper1", Pair(9, 3));
    // Cleared once more after the store has been prepared, so the log covers only the next call.
    spool::ClearCallLog();
    ASSERT_TRUE(InitDeviceSettingsDefaults(printer_, model.Get()));
    EXPECT_TRUE(spool::PrinterDataWrites().empty());
    EXPECT_FALSE(spool::ReadValue(kPrinterName, u"TTSubstTable").found);
    EXPECT_EQ(Stored(u"Hopper1"), Pair(9, 3));
}

// Each value is judged by itself: those already there stay, and the others are created around
// them. A table follows its switch, not its own absence.
TEST_F(PrinterData, OnlyAbsentValuesAreCreated) {
    SKIP_WHERE_NOTHING_IS_WRITTEN();
    Model model(kSomeUnitsModel);
    // The switch exists, so its table is not created even though THSubstTable is absent. TTNear is
    // left out for contrast and gets both switch and table.
    Store(u"THNear", 0);
    Store(u"Memory", 4096);
    // A value of another size is there all the same and stays.
    StoreBytes(u"JIS78", {0x04, 0x00});
    ASSERT_TRUE(InitDeviceSettingsDefaults(printer_, model.Get()));
    EXPECT_EQ(Stored(u"THNear"), 0u);
    EXPECT_FALSE(spool::ReadValue(kPrinterName, u"THSubstTable").found);
    EXPECT_EQ(Stored(u"Memory"), 4096u);
    // Compared as raw bytes, since Stored() gives 0xFFFFFFFF for anything that is not four bytes
    // long.
    EXPECT_EQ(spool::ReadValue(kPrinterName, u"JIS78").data, (std::vector<BYTE>{0x04, 0x00}));
    EXPECT_EQ(Stored(u"TTNear"), 1u);
    EXPECT_TRUE(spool::ReadValue(kPrinterName, u"TTSubstTable").found);
}

// Finding the units needs a buffer for the slot names. When it cannot be had, the call returns
// FALSE but does not undo what it wrote before. Memory is missing too, because it is written after
// the units.
TEST_F(PrinterData, FailedSlotBufferStopsBeforeTheUnits) {
    SKIP_WHERE_NOTHING_IS_WRITTEN();
    Model model(kSomeUnitsModel);
    standin::FailAlways(standin::Service::GlobalAlloc, true);
    EXPECT_FALSE(InitDeviceSettingsDefaults(printer_, model.Get()));
    standin::FailAlways(standin::Service::GlobalAlloc, false);
    // An absent value would read as 0xFFFFFFFF here, so 0 proves that Form was written.
    EXPECT_EQ(Stored(u"Form"), 0u);  // the flag values are written by then
    EXPECT_FALSE(spool::ReadValue(kPrinterName, u"Hopper1").found);
    EXPECT_FALSE(spool::ReadValue(kPrinterName, u"Memory").found);
}

// The reading side of the same failure. It is not skipped for the kernel-mode library, as the
// values are put into the store directly and only read back through the driver code.
TEST_F(PrinterData, ReadingStopsBeforeTheUnitsWithoutASlotBuffer) {
    Model model(kSomeUnitsModel);
    Store(u"TTNear", 0);
    Store(u"Hopper1", Pair(9, 3));
    DriverDevmode dm = Defaults(model);
    // Copied before the call, so the checks can show that the stored 9 and 3 never reached the
    // unit and that it was not reset either.
    const UnitOption before = dm.Private.Units[kUnitHopper1];
    // The slot buffer comes from the flavour's own allocator, so the fault has to be set on that
    // one to have an effect.
    const standin::Service alloc = flavour::kKernelMode ? standin::Service::EngAllocMem : standin::Service::GlobalAlloc;
    standin::FailAlways(alloc, true);
    EXPECT_FALSE(ReadDeviceSettings(printer_, &dm, model.Get()));
    standin::FailAlways(alloc, false);
    EXPECT_EQ(dm.Private.Flags & devmode_flag::TTNear, 0u);  // read by then
    EXPECT_EQ(dm.Private.Units[kUnitHopper1].Flags, before.Flags);
    EXPECT_EQ(dm.Private.Units[kUnitHopper1].Value, before.Value);
}

TEST_F(PrinterData, UnitPresenceFollowsSlotNamesAndModelFlags) {
    struct Case {
        const char* what;
        const std::string* text;
        bool present[kUnitCount];  // by unit index
    };
    // Turns flags in reading order into a list by unit index, so the table below does not depend
    // on the values of the index constants.
    auto byName = [](bool h1, bool h2, bool h3, bool h4, bool mp, bool msf, bool duplex, bool sorter) {
        std::vector<bool> p(kUnitCount, false);
        p[kUnitHopper1] = h1;
        p[kUnitHopper2] = h2;
        p[kUnitHopper3] = h3;
        p[kUnitHopper4] = h4;
        p[kUnitMP] = mp;
        p[kUnitMSF] = msf;
        p[kUnitDuplex] = duplex;
        p[kUnitSorter] = sorter;
        return p;  // the manual tray is never present
    };
    struct Expect {
        const char* what;
        const std::string& text;
        std::vector<bool> present;
    };
    // Hoppers, MP and MSF are found by slot name, while duplex and sorter come from the
    // DuplexDevice and SorterDevice entries. The names must match exactly: "mp" does not count as
    // "MP".
    const Expect cases[] = {
        {"some", kSomeUnitsModel, byName(true, true, false, false, true, false, true, false)},
        {"all", kAllUnitsModel, byName(true, true, true, true, true, true, true, true)},
        {"look-alike names", kNoUnitsModel, byName(false, false, false, false, false, false, false, false)},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.what);
        Model model(c.text);
        // Left uninitialised on purpose of the check below: FindModelUnits has to fill every
        // entry, including those of units the model lacks.
        BOOL present[kUnitCount];
        ASSERT_TRUE(FindModelUnits(model.Get(), present));
        for (uint32_t i = 0; i < kUnitCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(present[i] != FALSE, c.present[i]);
        }
    }
}

// Each flag is stored as a word with its bit in the same place as in the device mode: 1 for
// TTNear, 2 for THNear, 4 for JIS78. Any other bits in the word are ignored, so 0xFFFFFFFE under
// TTNear reads as clear.
TEST_F(PrinterData, ReadingTakesOnlyTheFlagsOwnBit) {
    Model model(kSomeUnitsModel);
    struct Case {
        const char* what;
        const char16_t* name;
        bool stored;
        DWORD value;
        uint32_t bit;
        bool expectSet;
    };
    const Case cases[] = {
        {"TTNear absent: the default (set)", u"TTNear", false, 0, devmode_flag::TTNear, true},
        {"TTNear 0 clears", u"TTNear", true, 0, devmode_flag::TTNear, false},
        {"TTNear 1 sets", u"TTNear", true, 1, devmode_flag::TTNear, true},
        {"TTNear with only other bits", u"TTNear", true, 0xFFFFFFFEu, devmode_flag::TTNear, false},
        {"THNear 2 sets", u"THNear", true, 2, devmode_flag::BrandNear, true},
        {"THNear 1 is not its bit", u"THNear", true, 1, devmode_flag::BrandNear, false},
        {"OutPaperDef absent: the default (set)", u"OutPaperDef", false, 0, devmode_flag::StdOutPaperTable, true},
        {"OutPaperDef 0", u"OutPaperDef", true, 0, devmode_flag::StdOutPaperTable, false},
        {"JIS78 absent: the default (clear)", u"JIS78", false, 0, devmode_flag::Jis78, false},
        {"JIS78 4 sets", u"JIS78", true, 4, devmode_flag::Jis78, true},
        {"JIS78 all bits", u"JIS78", true, 0xFFFFFFFFu, devmode_flag::Jis78, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is ignored, since the value may well be absent.
        spool::DeleteValue(kPrinterName, c.name);
        if (c.stored) Store(c.name, c.value);
        DriverDevmode dm = Defaults(model);
        // Bits that are not read from printer data keep what the device mode had,
        // whatever the stored word holds.
        const uint32_t kReadBits =
            devmode_flag::TTNear | devmode_flag::BrandNear | devmode_flag::StdOutPaperTable | devmode_flag::Jis78;
        // The flags start as the opposite of what is expected: all clear when the bit should be
        // set, all set when it should be clear. A read that did nothing would therefore fail the
        // case.
        const uint32_t initial = c.expectSet ? 0 : 0xFFFFFFFFu;
        dm.Private.Flags = initial;
        ASSERT_TRUE(ReadDeviceSettings(printer_, &dm, model.Get()));
        EXPECT_EQ((dm.Private.Flags & c.bit) != 0, c.expectSet);
        // The other three flags read from printer data are absent here and take their defaults, so
        // they are left out of this comparison.
        EXPECT_EQ(dm.Private.Flags & ~kReadBits, initial & ~kReadBits);
        spool::DeleteValue(kPrinterName, c.name);
    }
}

// Mixes stored values that count, stored values for units the model lacks, and absent ones. For
// Hopper1 the flags 0xFFF3 are cut to 0xFFF3 & 0xF = 3, while the value 3 passes unchanged.
TEST_F(PrinterData, ReadingUnitsKeepsOnlyTheModelsUnitsWithDefinedFlagBits) {
    Model model(kSomeUnitsModel);
    Store(u"Hopper1", Pair(0xFFF3, 3));  // flag bits beyond 0-3 are dropped
    Store(u"Hopper2", Pair(1, 1));
    Store(u"Hopper3", Pair(9, 3));       // the model has no third hopper
    Store(u"Manual", Pair(11, 2001));    // never read back
    Store(u"MSF", Pair(1, 1001));        // the model has no multi-sheet feeder
    Store(u"Sorter", Pair(1, 1001));     // nor a sorter
    // MP and Duplex are absent: their defaults.
    DriverDevmode dm = Defaults(model);
    ASSERT_TRUE(ReadDeviceSettings(printer_, &dm, model.Get()));

    struct Unit {
        const char* what;
        uint32_t index;
        uint16_t flags;
        uint16_t value;
    };
    // A unit the model lacks ends as 0 and 0 whatever is stored for it, as Hopper3 shows with its
    // stored 9 and 3. The duplex flags are the upper half of the default: 11, or 0 on NT 3.51.
    const Unit units[] = {
        {"Hopper1", kUnitHopper1, 0x3, 3},
        {"Hopper2", kUnitHopper2, 1, 1},
        {"Hopper3", kUnitHopper3, 0, 0},
        {"Hopper4", kUnitHopper4, 0, 0},
        {"MP", kUnitMP, 11, 1},
        {"Manual", kUnitManual, 0, 0},
        {"MSF", kUnitMSF, 0, 0},
        {"Duplex", kUnitDuplex, static_cast<uint16_t>(kDuplexDefault >> 16), 1},
        {"Sorter", kUnitSorter, 0, 0},
    };
    for (const Unit& u : units) {
        SCOPED_TRACE(u.what);
        EXPECT_EQ(dm.Private.Units[u.index].Flags, u.flags);
        EXPECT_EQ(dm.Private.Units[u.index].Value, u.value);
    }
}

TEST_F(PrinterData, ReadingFontCardAndMemory) {
    Model model(kSomeUnitsModel);
    DriverDevmode dm = Defaults(model);
    // 99 is neither a default nor a stored value, so the results below can only come from the
    // read.
    dm.Private.FontCard = 99;
    dm.Private.MemoryKB = 99;
    ASSERT_TRUE(ReadDeviceSettings(printer_, &dm, model.Get()));
    EXPECT_EQ(dm.Private.FontCard, 0u);  // absent: the defaults
    EXPECT_EQ(dm.Private.MemoryKB, 8192u);

    Store(u"FontCard", 4069);
    Store(u"Memory", 16384);
    ASSERT_TRUE(ReadDeviceSettings(printer_, &dm, model.Get()));
    EXPECT_EQ(dm.Private.FontCard, 4069u);
    EXPECT_EQ(dm.Private.MemoryKB, 16384u);

    // A value of another size counts as absent.
    StoreBytes(u"Memory", {0x00, 0x10});
    ASSERT_TRUE(ReadDeviceSettings(printer_, &dm, model.Get()));
    // The device mode still held 16384 from the read before, so 8192 shows that the default is put
    // in and the old value is not kept. Taken as a number, the two bytes would have given 4096.
    EXPECT_EQ(dm.Private.MemoryKB, 8192u);
}

// Both stored words have their flag's bit set, yet the general read leaves the flags clear. Those
// two values are read by ReadFormFlags and ReadFormFlagsEx instead.
TEST_F(PrinterData, ReadingLeavesFormAndCompatibleMAlone) {
    Model model(kSomeUnitsModel);
    Store(u"Form", 0x80000000u);
    Store(u"CompatibleM", 8);
    DriverDevmode dm = Defaults(model);
    ASSERT_TRUE(ReadDeviceSettings(printer_, &dm, model.Get()));
    EXPECT_EQ(dm.Private.Flags & (devmode_flag::OverlayInForce | devmode_flag::CompatibleM), 0u);
}

// The store is filled first because an absent value would be written even if nothing had changed.
// Reading and then writing the same device mode must leave no trace in the log.
TEST_F(PrinterData, WritingUnchangedSettingsCallsNothing) {
    SKIP_WHERE_NOTHING_IS_WRITTEN();
    Model model(kSomeUnitsModel);
    ASSERT_TRUE(InitDeviceSettingsDefaults(printer_, model.Get()));
    DriverDevmode dm = Defaults(model);
    ASSERT_TRUE(ReadDeviceSettings(printer_, &dm, model.Get()));
    spool::ClearCallLog();
    EXPECT_TRUE(WriteDeviceSettings(printer_, &dm));
    EXPECT_TRUE(spool::PrinterDataWrites().empty());
}

// Four settings are changed and one stored value is deleted, which gives exactly five writes, in
// the same order in which the values are created.
TEST_F(PrinterData, WritingWritesWhatChangedOrIsAbsent) {
    SKIP_WHERE_NOTHING_IS_WRITTEN();
    Model model(kSomeUnitsModel);
    ASSERT_TRUE(InitDeviceSettingsDefaults(printer_, model.Get()));
    DriverDevmode dm = Defaults(model);
    ASSERT_TRUE(ReadDeviceSettings(printer_, &dm, model.Get()));
    dm.Private.Flags &= ~devmode_flag::TTNear;
    dm.Private.Flags |= devmode_flag::OverlayInForce;
    // Stored as 15 << 16 | 3 = 0x000F0003 in place of the default 0x000D0002.
    dm.Private.Units[kUnitHopper2] = UnitOption{15, 3};
    dm.Private.MemoryKB = 32768;
    // The device mode still has 0 for the sorter, so this write is due only to the value's
    // absence.
    ASSERT_TRUE(spool::DeleteValue(kPrinterName, u"Sorter"));
    spool::ClearCallLog();

    EXPECT_TRUE(WriteDeviceSettings(printer_, &dm));
    const std::vector<std::u16string> written = {u"TTNear", u"Form", u"Hopper2", u"Sorter", u"Memory"};
    EXPECT_EQ(spool::PrinterDataWrites(), written);
    EXPECT_EQ(Stored(u"TTNear"), 0u);
    EXPECT_EQ(Stored(u"Form"), 0x80000000u);  // the bit in place
    EXPECT_EQ(Stored(u"Hopper2"), Pair(15, 3));
    EXPECT_EQ(Stored(u"Sorter"), 0u);
    EXPECT_EQ(Stored(u"Memory"), 32768u);
    EXPECT_EQ(spool::ReadValue(kPrinterName, u"Memory").type, REG_DWORD);
}

// Both functions take CompatibleM from the store into Flags; they differ over Form and the
// snapshot. ReadFormFlags also reads the form bit and leaves SnapFlags alone. In the ex cases the
// form bit in Flags comes out as it went in, and the stored Form only decides whether the snapshot
// gets CompatibleM too.
TEST_F(PrinterData, FormFlags) {
    Model model(kSomeUnitsModel);
    struct Case {
        const char* what;
        bool ex;
        bool formStored;
        DWORD form;
        bool compatibleStored;
        DWORD compatible;
        uint32_t flagsIn;
        uint32_t snapIn;
        uint32_t flagsOut;  // bits 31 and 3
        uint32_t snapOut;   // bit 3
    };
    const uint32_t kForm = devmode_flag::OverlayInForce;
    const uint32_t kCompat = devmode_flag::CompatibleM;
    // The case "ex: form absent" shows that the stored value decides and not the flag: Flags has
    // the form bit set, but an absent Form counts as off, so the snapshot is updated. In the case
    // of the own bits, 0x7FFFFFFF lacks only bit 31 and 0xFFFFFFF7 only bit 3, so both flags read
    // as clear.
    const Case cases[] = {
        {"absent: defaults (clear)", false, false, 0, false, 0, kForm | kCompat, kCompat, 0, kCompat},
        {"both stored", false, true, 0x80000000u, true, 8, 0, 0, kForm | kCompat, 0},
        {"only the own bits count", false, true, 0x7FFFFFFFu, true, 0xFFFFFFF7u, kForm | kCompat, 0, 0, 0},
        {"ex: form on keeps the snapshot", true, true, 0x80000000u, true, 8, kForm, 0, kForm | kCompat, 0},
        {"ex: form off sets the snapshot too", true, true, 0, true, 8, 0, 0, kCompat, kCompat},
        {"ex: form absent sets the snapshot too", true, false, 0, true, 8, kForm, 0, kForm | kCompat, kCompat},
        {"ex: compatible absent clears both", true, true, 0, false, 0, kCompat, kCompat, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spool::DeleteValue(kPrinterName, u"Form");
        spool::DeleteValue(kPrinterName, u"CompatibleM");
        if (c.formStored) Store(u"Form", c.form);
        if (c.compatibleStored) Store(u"CompatibleM", c.compatible);
        DriverDevmode dm = Defaults(model);
        // Only the two bits under test are replaced. The rest keep their defaults and are
        // remembered below, to show that the read does not touch them.
        dm.Private.Flags = (dm.Private.Flags & ~(kForm | kCompat)) | c.flagsIn;
        dm.Private.SnapFlags[0] = (dm.Private.SnapFlags[0] & ~kCompat) | c.snapIn;
        const uint32_t otherFlags = dm.Private.Flags & ~(kForm | kCompat);
        const uint32_t otherSnap = dm.Private.SnapFlags[0] & ~kCompat;
        ASSERT_TRUE(c.ex ? ReadFormFlagsEx(printer_, &dm, model.Get()) : ReadFormFlags(printer_, &dm, model.Get()));
        EXPECT_EQ(dm.Private.Flags & (kForm | kCompat), c.flagsOut);
        EXPECT_EQ(dm.Private.Flags & ~(kForm | kCompat), otherFlags);
        EXPECT_EQ(dm.Private.SnapFlags[0] & kCompat, c.snapOut);
        EXPECT_EQ(dm.Private.SnapFlags[0] & ~kCompat, otherSnap);
    }
}

// The stored value must be exactly kDevHTInfoSize bytes, which is 132. A longer one is refused and
// not cut to fit.
TEST_F(PrinterData, HalftoneInformationMustBeWhole) {
    struct Case {
        const char* what;
        size_t size;  // 0: absent
        bool read;
    };
    const Case cases[] = {{"absent", 0, false}, {"128 bytes", 128, false}, {"132 bytes", 132, true},
                          {"136 bytes", 136, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spool::DeleteValue(kPrinterName, u"CurDevHTInfo");
        std::vector<BYTE> value(c.size);
        // Gives the bytes 1, 2, 3 and so on up to at most 136, so none of them equals the 0xEE
        // that fills the buffer.
        for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<BYTE>(i + 1);
        if (c.size != 0) StoreBytes(u"CurDevHTInfo", value);
        std::vector<BYTE> buffer(kDevHTInfoSize, 0xEE);
        EXPECT_EQ(GetCurDevHTInfo(printer_, buffer.data()) != FALSE, c.read);
        // On a refusal the caller's buffer must be left as it was, even when a shorter value would
        // have fitted into it.
        EXPECT_EQ(buffer, c.read ? value : std::vector<BYTE>(kDevHTInfoSize, 0xEE));
    }
}

// The switch has to be a four-byte value, and its stored 0 still counts as a successful read: the
// result tells whether there is a value, the output what it is. The table is read by asking for
// its size and then passing exactly that size.
TEST_F(PrinterData, TrueTypeSwitchAndTable) {
    DWORD value = 77;
    EXPECT_FALSE(GetTTNear(printer_, &value));
    StoreBytes(u"TTNear", {0x01, 0x00});
    EXPECT_FALSE(GetTTNear(printer_, &value));
    Store(u"TTNear", 0);
    EXPECT_TRUE(GetTTNear(printer_, &value));
    EXPECT_EQ(value, 0u);

    // "A" -> "B": 41 00 00 00 42 00 00 00
    const std::vector<BYTE> table = {0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00};
    StoreBytes(u"TTSubstTable", table);
    EXPECT_EQ(PrinterDataSize(printer_, u"TTSubstTable"), 8u);
    std::vector<BYTE> buffer(10, 0);
    EXPECT_TRUE(GetTTSubstTable(printer_, buffer.data(), 8));
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + 8), table);
    // The buffer does have room for ten bytes, but the stored table has eight, so the size passed
    // must match and is not just an upper limit.
    EXPECT_FALSE(GetTTSubstTable(printer_, buffer.data(), 10));  // not the size asked for
    EXPECT_FALSE(GetTTSubstTable(printer_, buffer.data(), 6));   // too small a buffer
    // Absent gives a size of 0, so a caller can test for a table without a separate call.
    EXPECT_EQ(PrinterDataSize(printer_, u"THSubstTable"), 0u);
}

// Real values are stored first, so the failures below come from the fault and not from missing
// data. A failed read leaves the output alone, and a failed size query gives 0 just as for an
// absent value.
TEST_F(PrinterData, ReadsFailQuietlyWhenTheSpoolerFails) {
    const standin::Service service =
        flavour::kKernelMode ? standin::Service::EngGetPrinterData : standin::Service::GetPrinterData;
    Store(u"TTNear", 0);
    std::vector<BYTE> value(kDevHTInfoSize, 1);
    StoreBytes(u"CurDevHTInfo", value);
    standin::FailAlways(service, true);
    DWORD near = 77;
    EXPECT_FALSE(GetTTNear(printer_, &near));
    EXPECT_EQ(near, 77u);
    std::vector<BYTE> buffer(kDevHTInfoSize, 0);
    EXPECT_FALSE(GetCurDevHTInfo(printer_, buffer.data()));
    EXPECT_EQ(PrinterDataSize(printer_, u"TTNear"), 0u);
    // Values that cannot be read count as absent: the defaults.
    Model model(kSomeUnitsModel);
    DriverDevmode dm = Defaults(model);
    // The stored switch is 0 and the bit is cleared here, so finding it set afterwards can only be
    // the default.
    dm.Private.Flags &= ~devmode_flag::TTNear;
    EXPECT_TRUE(ReadDeviceSettings(printer_, &dm, model.Get()));
    EXPECT_NE(dm.Private.Flags & devmode_flag::TTNear, 0u);
    standin::FailAlways(service, false);
}

// The caller owns each returned block and frees it with FreeCoreBlock. The strings lie inside the
// block, so they are compared before it is freed.
TEST_F(PrinterData, PrinterAndDriverInformation) {
    auto* printer = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer_, 2));
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(std::u16string(printer->pPrinterName), kPrinterName);
    FreeCoreBlock(printer);
    auto* driver = static_cast<DRIVER_INFO_2W*>(GetPrinterDriverInfo(printer_, 2));
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(std::u16string(driver->pDataFile), kDataFile);
    FreeCoreBlock(driver);

    EXPECT_EQ(GetPrinterInfo(printer_, 7), nullptr);  // a level the spooler does not know
    EXPECT_EQ(GetPrinterDriverInfo(nullptr, 2), nullptr);
}

// Both functions call the spooler twice, first for the size and then for the data, with the
// allocation between. Whichever step fails, the result is null and no block may be left behind.
TEST_F(PrinterData, PrinterInformationFailuresFreeTheirBuffer) {
    const standin::Service printerService =
        flavour::kKernelMode ? standin::Service::EngGetPrinter : standin::Service::GetPrinter;
    const standin::Service driverService =
        flavour::kKernelMode ? standin::Service::EngGetPrinterDriver : standin::Service::GetPrinterDriver;
    // The blocks of the flavour's own allocator (engine memory in the kernel-mode library).
    const auto live = [] {
        return flavour::kKernelMode ? standin::engine::LiveAllocations() : standin::LiveGlobalBlocks();
    };
    // Taken before the first call, so the count at the end covers all the failures together.
    const long before = live();
    // At call 1 there is no buffer yet; at call 2 it has been allocated and must be released on
    // the way out.
    for (int call : {1, 2}) {
        SCOPED_TRACE(call == 1 ? "size query fails" : "real query fails");
        standin::ResetFaults();
        standin::FailAt(printerService, call);
        EXPECT_EQ(GetPrinterInfo(printer_, 2), nullptr);
        // Clears the printer fault, so that only the driver query fails next.
        standin::ResetFaults();
        standin::FailAt(driverService, call);
        EXPECT_EQ(GetPrinterDriverInfo(printer_, 2), nullptr);
    }
    standin::ResetFaults();
    // The buffer itself cannot be had.
    standin::FailAt(flavour::kKernelMode ? standin::Service::EngAllocMem : standin::Service::GlobalAlloc, 1);
    EXPECT_EQ(GetPrinterInfo(printer_, 2), nullptr);
    // A single block left by any of the five failed calls would make this count higher than at the
    // start.
    EXPECT_EQ(live(), before);
}

}  // namespace
