// Spooler forms: the enumeration and the matching of a device mode's paper by paper id,
// form name and size, with the A4 fallback, on the stand-in spooler's standard forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/flavour.h"
#include "core/forms.h"
#include "platform/base/testing.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"

namespace {

constexpr const char16_t* kPrinterName = u"Forms Printer";

// The failure point of the form enumeration in this flavour.
constexpr standin::Service kEnumFormsService =
    flavour::kKernelMode ? standin::Service::EngEnumForms : standin::Service::EnumForms;

// A printer in an in-memory spooler store, opened to administer it.
class FormMatching : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        ASSERT_TRUE(standin::spooler::OpenStore(":memory:"));
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinterName;
        ASSERT_TRUE(standin::spooler::AddPrinter(setup));
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinterName), &printer_, &defaults));
    }
    void TearDown() override {
        standin::ResetFaults();
        if (printer_ != nullptr) ClosePrinter(printer_);
        standin::spooler::CloseStore();
    }

    // Adds a user form; returns its paper id (it goes to the end of the list).
    DWORD AddForm(const char16_t* name, LONG cx, LONG cy) {
        FORM_INFO_1W form{};
        form.Flags = FORM_USER;
        form.pName = const_cast<LPWSTR>(name);
        form.Size = {cx, cy};
        form.ImageableArea = {0, 0, cx, cy};
        EXPECT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
        DWORD count = 0;
        FreeSpoolerForms(EnumSpoolerForms(printer_, &count));
        return count;
    }

    HANDLE printer_ = nullptr;
};

// A device mode with only the paper fields set.
DriverDevmode PaperDevmode(DWORD fields, SHORT paperSize, const char16_t* formName, SHORT length, SHORT width) {
    DriverDevmode dm;
    std::memset(&dm, 0, sizeof(dm));
    dm.Public.dmFields = fields;
    dm.Public.dmPaperSize = paperSize;
    if (formName != nullptr) CopyWideBounded(dm.Public.dmFormName, formName, 32);
    dm.Public.dmPaperLength = length;
    dm.Public.dmPaperWidth = width;
    return dm;
}

std::u16string FormNameOf(const DriverDevmode& dm) {
    const WCHAR* name = dm.Public.dmFormName;
    size_t n = 0;
    while (n < 32 && name[n] != 0) ++n;
    return std::u16string(name, n);
}

TEST_F(FormMatching, EnumeratesTheStandardForms) {
    DWORD count = 0;
    SpoolerFormList* forms = EnumSpoolerForms(printer_, &count);
    ASSERT_NE(forms, nullptr);
    ASSERT_GE(count, 91u);
    // The paper id is the position + 1 and coincides with the platform's paper numbers.
    EXPECT_EQ(std::u16string(forms[8].pName), u"A4");
    EXPECT_EQ(forms[8].Size.cx, 210000);
    EXPECT_EQ(forms[8].Size.cy, 297000);
    EXPECT_EQ(std::u16string(forms[0].pName), u"Letter");
    EXPECT_EQ(std::u16string(forms[42].pName), u"はがき");
    FreeSpoolerForms(forms);
}

TEST_F(FormMatching, EnumerationFailuresGiveNoList) {
    // The blocks of the flavour's own allocator (engine memory in the kernel-mode library):
    // a buffer allocated before the real query fails must be freed.
    const auto live = [] {
        return flavour::kKernelMode ? standin::engine::LiveAllocations() : standin::LiveGlobalBlocks();
    };
    const long before = live();
    for (int call : {1, 2}) {
        SCOPED_TRACE(call == 1 ? "size query fails" : "real query fails");
        standin::ResetFaults();
        standin::FailAt(kEnumFormsService, call);
        DWORD count = 77;
        EXPECT_EQ(EnumSpoolerForms(printer_, &count), nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(live(), before);
    }
    // A handle that names no printer.
    DWORD count = 77;
    EXPECT_EQ(EnumSpoolerForms(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

struct MatchCase {
    const char* what;
    DWORD fields;
    SHORT paperSize;
    const char16_t* formName;
    SHORT length;
    SHORT width;
    BOOL matched;
    SHORT outPaperSize;
    const char16_t* outFormName;
    SHORT outLength;
    SHORT outWidth;
};

TEST_F(FormMatching, MatchesByIdNameAndSizeElseA4) {
    const DWORD kSize = DM_PAPERLENGTH | DM_PAPERWIDTH;
    const std::vector<MatchCase> cases = {
        {"id 9 is A4", DM_PAPERSIZE, 9, u"", 0, 0, TRUE, 9, u"A4", 2970, 2100},
        {"id 8 is A3", DM_PAPERSIZE, 8, u"x", 1, 1, TRUE, 8, u"A3", 4200, 2970},
        {"id 43 is the postcard", DM_PAPERSIZE, 43, u"", 0, 0, TRUE, 43, u"はがき", 1480, 1000},
        {"id wins over the name", DM_PAPERSIZE | DM_FORMNAME, 9, u"A3", 0, 0, TRUE, 9, u"A4", 2970, 2100},
        {"id beyond the list looks the name up", DM_PAPERSIZE, 999, u"B4 (JIS)", 0, 0, TRUE, 12, u"B4 (JIS)", 3640,
         2570},
        {"id 0 looks the name up", DM_PAPERSIZE, 0, u"A5", 0, 0, TRUE, 11, u"A5", 2100, 1480},
        {"negative id looks the name up", DM_PAPERSIZE, -3, u"A5", 0, 0, TRUE, 11, u"A5", 2100, 1480},
        {"name alone", DM_FORMNAME, 0, u"往復はがき", 0, 0, TRUE, 69, u"往復はがき", 1480, 2000},
        {"name wins over the size", DM_FORMNAME | kSize, 0, u"A3", 2970, 2100, TRUE, 8, u"A3", 4200, 2970},
        {"name in another case is no match", DM_FORMNAME, 0, u"a4", 0, 0, FALSE, 9, u"A4", 2970, 2100},
        {"name without DM_FORMNAME is not looked up", 0, 0, u"A3", 0, 0, FALSE, 9, u"A4", 2970, 2100},
        {"size within 1 mm", kSize, 0, u"", 2975, 2095, TRUE, 9, u"A4", 2975, 2095},
        {"size exactly 1 mm off", kSize, 0, u"", 2980, 2110, TRUE, 9, u"A4", 2980, 2110},
        {"size 1.1 mm off", kSize, 0, u"", 2981, 2100, FALSE, 9, u"A4", 2970, 2100},
        {"first form of that size", kSize, 0, u"", 2794, 2159, TRUE, 1, u"Letter", 2794, 2159},
        {"length without width is not matched by size", DM_PAPERLENGTH, 0, u"", 4200, 2970, FALSE, 9, u"A4", 2970,
         2100},
        {"nothing given", 0, 5, u"", 0, 0, FALSE, 9, u"A4", 2970, 2100},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        DriverDevmode dm = PaperDevmode(c.fields, c.paperSize, c.formName, c.length, c.width);
        EXPECT_EQ(MatchDevmodeForm(printer_, &dm, nullptr), c.matched);
        EXPECT_EQ(dm.Public.dmPaperSize, c.outPaperSize);
        EXPECT_EQ(FormNameOf(dm), c.outFormName);
        EXPECT_EQ(dm.Public.dmPaperLength, c.outLength);
        EXPECT_EQ(dm.Public.dmPaperWidth, c.outWidth);
        EXPECT_EQ(dm.Public.dmFields, c.fields);  // never changed
    }
}

TEST_F(FormMatching, NoFormListLeavesTheDevmodeAlone) {
    for (int call : {1, 2}) {
        SCOPED_TRACE(call);
        standin::ResetFaults();
        standin::FailAt(kEnumFormsService, call);
        DriverDevmode dm = PaperDevmode(DM_PAPERSIZE, 300, u"Nothing", 123, 45);
        const DriverDevmode before = dm;
        EXPECT_FALSE(MatchDevmodeForm(printer_, &dm, nullptr));
        EXPECT_EQ(std::memcmp(&dm, &before, sizeof(dm)), 0);
    }
}

TEST_F(FormMatching, FormNamesAreComparedWithinTheirFields) {
    // 31 characters fit dmFormName with its terminator; 40 do not fit at all.
    const std::u16string name31 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde";
    const std::u16string name40 = u"0123456789012345678901234567890123456789";
    const DWORD id31 = AddForm(name31.c_str(), 100000, 100000);
    const DWORD id40 = AddForm(name40.c_str(), 110000, 110000);
    ASSERT_EQ(id40, id31 + 1);

    DriverDevmode dm = PaperDevmode(DM_FORMNAME, 0, name31.c_str(), 0, 0);
    EXPECT_TRUE(MatchDevmodeForm(printer_, &dm, nullptr));
    EXPECT_EQ(dm.Public.dmPaperSize, static_cast<SHORT>(id31));

    // dmFormName full of the long name's first 32 characters, without a terminator: read
    // within its 32 characters, it names no form.
    dm = PaperDevmode(DM_FORMNAME, 0, nullptr, 0, 0);
    std::memcpy(dm.Public.dmFormName, name40.data(), 32 * sizeof(WCHAR));
    dm.Private.OverlayFlags = 0x4141;  // the bytes right after the field are not a terminator
    EXPECT_FALSE(MatchDevmodeForm(printer_, &dm, nullptr));
    EXPECT_EQ(FormNameOf(dm), u"A4");

    // By id, the long name goes in with the bounded copy: 31 characters and a NUL.
    dm = PaperDevmode(DM_PAPERSIZE, static_cast<SHORT>(id40), nullptr, 0, 0);
    EXPECT_TRUE(MatchDevmodeForm(printer_, &dm, nullptr));
    EXPECT_EQ(FormNameOf(dm), name40.substr(0, 31));
    EXPECT_EQ(dm.Public.dmFormName[31], 0);
    EXPECT_EQ(dm.Public.dmPaperLength, 1100);
}

TEST_F(FormMatching, FormsTooLargeForTheDevmodeFieldsAreNoMatch) {
    // 3276.8 mm long: one tenth of a millimetre more than a 16-bit field holds.
    const DWORD tooLong = AddForm(u"Banner", 210000, 3276800);
    const DWORD justFits = AddForm(u"Long roll", 210000, 3276700);

    DriverDevmode dm = PaperDevmode(DM_PAPERSIZE, static_cast<SHORT>(tooLong), u"", 0, 0);
    EXPECT_FALSE(MatchDevmodeForm(printer_, &dm, nullptr));
    EXPECT_EQ(dm.Public.dmPaperSize, 9);
    EXPECT_EQ(dm.Public.dmPaperLength, 2970);

    dm = PaperDevmode(DM_FORMNAME, 0, u"Banner", 0, 0);
    EXPECT_FALSE(MatchDevmodeForm(printer_, &dm, nullptr));
    EXPECT_EQ(dm.Public.dmPaperSize, 9);

    dm = PaperDevmode(DM_PAPERSIZE, static_cast<SHORT>(justFits), u"", 0, 0);
    EXPECT_TRUE(MatchDevmodeForm(printer_, &dm, nullptr));
    EXPECT_EQ(dm.Public.dmPaperLength, 32767);
    EXPECT_EQ(dm.Public.dmPaperWidth, 2100);
}

TEST(HundredthsInchToMm, RoundsHalfUpOnTheFirstDecimal) {
    struct Case {
        uint32_t hundredths;
        uint16_t mm;
    };
    const Case cases[] = {
        {1169, 297},  // 296.926
        {826, 210},   // 209.804
        {100, 25},    // 25.4
        {0, 0},       {1, 0},  // 0.254
        {2, 1},                // 0.508
        {1000, 254},           // 254.0
        {0xFFFFFFFFu, 0xFFFF}, // saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hundredths);
        EXPECT_EQ(HundredthsInchToMm(c.hundredths), c.mm);
    }
}

}  // namespace
