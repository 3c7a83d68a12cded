// The questions the spooler asks without a window: the message formatter, the device
// capabilities, the device-mode conversion and the print query.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/devmode_merge.h"
#include "core/services.h"
#include "platform/base/winbase.h"
#include "platform/spooler/winspool.h"
#include "tests/ui/ui_fixture.h"
#include "ui/capabilities.h"
#include "ui/message_format.h"
#include "ui/print_query.h"

namespace ui_test {
namespace {

// ---- the formatter ------------------------------------------------------------------

constexpr WCHAR kCanary = 0x7E7E;

// One call of the formatter and its result. The written count leaves out the terminator and the
// needed count includes it, so a full result of 7 goes with a need of 8.
struct FormatCase {
    const char* what;
    DWORD size;              // buffer characters; kNoBuffer passes a null buffer
    bool counter;            // whether a needed counter is given
    std::u16string expected;  // what the buffer holds up to its terminator
    int written;
    DWORD needed;
};
// No case uses this as a real size, so it can stand for the null buffer.
constexpr DWORD kNoBuffer = 0xFFFFFFFF;

int FormatInto(std::vector<WCHAR>& buffer, const FormatCase& c, DWORD* needed, const WCHAR* format, UINT id,
               const WCHAR* text) {
    WCHAR* out = c.size == kNoBuffer ? nullptr : buffer.data();
    // With a null buffer the size passed is still 8. The case therefore tests the null pointer and
    // not a size of zero.
    return FormatMessageText(CoreModule(), out, c.size == kNoBuffer ? 8 : c.size, c.counter ? needed : nullptr,
                             format, id, text);
}

// In the case with size 7, six characters and the terminator fit. The final b is lost and 6 is
// returned, but the counter still says 8, so a caller learns the full size from a call that was
// cut short.
TEST(FormatMessageTextTest, BufferSizesAndCounting) {
    // "%! %s" with string 510 "部数不正" and "ab": 4 + 1 + 2 = 7 characters.
    const FormatCase cases[] = {
        {"size 0 only counts", 0, true, u"", 0, 8},
        {"size 1 holds the terminator", 1, true, u"", 0, 8},
        {"exact size", 8, true, u"部数不正 ab", 7, 8},
        {"one short", 7, true, u"部数不正 a", 6, 8},
        {"null buffer only counts", kNoBuffer, true, u"", 0, 8},
        {"short without a counter", 3, false, u"部数", 2, 0},
        {"roomy", 64, true, u"部数不正 ab", 7, 8},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cells more than the largest size of 64, so the cell just after the stated size
        // exists in each case and can be checked.
        std::vector<WCHAR> buffer(66, kCanary);
        DWORD needed = 0;
        const int written = FormatInto(buffer, c, &needed, u"%! %s", 510, u"ab");
        EXPECT_EQ(written, c.written);
        // Without a counter nothing is passed to the formatter, so the local variable would say
        // nothing.
        if (c.counter) {
            EXPECT_EQ(needed, c.needed);
        }
        if (c.size != kNoBuffer && c.size != 0) {
            EXPECT_EQ(std::u16string(buffer.data()), c.expected);
            EXPECT_EQ(buffer[c.size], kCanary);  // nothing after the buffer
        } else {
            // Size zero and a null buffer both mean counting only: not even a terminator may be
            // written.
            EXPECT_EQ(buffer[0], kCanary);
        }
    }
}

// The calls below take their format and expected text by index, so the order of the table and of
// the calls must stay the same. All calls share one buffer, and each must terminate its own text.
TEST(FormatMessageTextTest, Directives) {
    struct Case {
        const WCHAR* format;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"%c|%d|%u", u"Z|-5|4294967295"},
        {u"%x %X", u"beef BEEF"},
        {u"100%%", u"100%"},
        {u"%q", u"q"},
        {u"%s", u" "},
        {u"<%!>", u"<解像度不正>"},
    };
    WCHAR out[64];
    DWORD needed = 0;
    // The arguments must match the directives in order and type. The result has 1 + 1 + 2 + 1 + 10
    // = 15 characters, and the counter adds the terminator.
    EXPECT_EQ(FormatMessageText(CoreModule(), out, 64, &needed, cases[0].format, u'Z', -5, 0xFFFFFFFFu), 15);
    EXPECT_EQ(out, cases[0].expected);
    EXPECT_EQ(needed, 16u);
    FormatMessageText(CoreModule(), out, 64, &needed, cases[1].format, 0xBEEFu, 0xBEEFu);
    EXPECT_EQ(out, cases[1].expected);
    FormatMessageText(CoreModule(), out, 64, &needed, cases[2].format);
    EXPECT_EQ(out, cases[2].expected);
    // An unknown directive gives its own letter and takes no argument, which is why none is
    // passed.
    FormatMessageText(CoreModule(), out, 64, &needed, cases[3].format);
    EXPECT_EQ(out, cases[3].expected);
    // A null string inserts and counts one blank.
    FormatMessageText(CoreModule(), out, 64, &needed, cases[4].format, static_cast<const WCHAR*>(nullptr));
    EXPECT_EQ(out, cases[4].expected);
    EXPECT_EQ(needed, 2u);
    // The argument of this directive is the number of a string in the module, not a pointer to a
    // text.
    FormatMessageText(CoreModule(), out, 64, &needed, cases[5].format, 511u);
    EXPECT_EQ(out, cases[5].expected);
}

// A single character that reaches the end is cut and the text terminated where it ends.
TEST(FormatMessageTextTest, SingleCharactersAreTerminatedAtTheWritePosition) {
    // The array has four cells but the call is told of three, so the last cell shows a write past
    // the stated size.
    WCHAR out[4] = {kCanary, kCanary, kCanary, kCanary};
    DWORD needed = 0;
    EXPECT_EQ(FormatMessageText(CoreModule(), out, 3, &needed, u"%c%c%c%c", u'a', u'b', u'c', u'd'), 2);
    EXPECT_EQ(std::u16string(out), u"ab");
    EXPECT_EQ(out[3], kCanary);
    // Four characters and the terminator are counted, although only two characters were kept.
    EXPECT_EQ(needed, 5u);
}

// ---- the capabilities ---------------------------------------------------------------

// The sample model cut to two resolutions and three input slots.
std::u16string SmallModel(bool duplex) {
    // Copies the sample line by line and leaves out what the tests don't need, so the expected
    // counts below are small and fixed.
    std::ifstream in(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", std::ios::binary);
    std::stringstream out;
    std::string line;
    int slots = 0;
    while (std::getline(in, line)) {
        if (line.rfind("*SetResolution 240dpi", 0) == 0) continue;
        // The counter rises only on input slot lines, because the prefix is tested first. The
        // first three are kept and the fourth and later ones dropped.
        if (line.rfind("*InputSlot ", 0) == 0 && ++slots > 3) continue;
        if (!duplex && line.rfind("*DuplexDevice", 0) == 0) continue;
        out << line << '\n';
    }
    // Each variant has a file name of its own, so a test that switches from one to the other does
    // not overwrite the model already in use.
    return WriteModelFile(duplex ? "SMALLDX.DAT" : "SMALL.DAT", out.str());
}

// Loads the small model without a duplex unit and keeps the spooler's own list of forms, against
// which the driver's answers about paper are compared.
class CapabilitiesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        UsePrinterModel(SmallModel(false));
        DWORD needed = 0, returned = 0;
        // The first call has no buffer and only reports how many bytes are needed. The second call
        // fills a buffer of that size.
        EnumFormsW(printer_, 1, nullptr, 0, &needed, &returned);
        formBytes_.resize(needed);
        ASSERT_TRUE(EnumFormsW(printer_, 1, formBytes_.data(), needed, &needed, &returned));
        formCount_ = returned;
        // With a few forms the smallest and largest extents are a real choice, and the first and
        // last entries differ.
        ASSERT_GT(formCount_, 2u);
    }
    // The names in these records point into the same buffer, so formBytes_ must not be resized
    // while a record is in use.
    const FORM_INFO_1W& Form(DWORD i) const { return reinterpret_cast<const FORM_INFO_1W*>(formBytes_.data())[i]; }
    // Without an output the call asks for the result alone. With one, the driver is told no size,
    // so the caller must provide room for the number of entries it expects.
    DWORD Caps(WORD index, void* output = nullptr, DEVMODEW* devmode = nullptr) {
        return DrvDeviceCapabilities(printer_, PrinterName(), index, output, devmode);
    }
    std::vector<BYTE> formBytes_;
    DWORD formCount_ = 0;
};

// No call here passes an output, so the results are counts or plain values. The four bins are the
// automatic one and the model's three slots, and the paper queries each return the number of
// forms. Numbers the driver does not answer, here 0, 19 and 22, give kCapabilityFailed.
TEST_F(CapabilitiesTest, AnswersOfTheFixedIndexes) {
    const DWORD forms = formCount_;
    struct Case {
        WORD index;
        DWORD result;
    };
    const Case cases[] = {
        {DC_SIZE, 220},        {DC_EXTRA, 452},       {DC_VERSION, 0x401},  {DC_DRIVER, 0x400},
        {DC_TRUETYPE, 5},      {DC_ORIENTATION, 90},  {DC_COPIES, 99},      {DC_FIELDS, 0x14703},
        {DC_DUPLEX, 0},        {DC_BINS, 4},          {DC_BINNAMES, 4},     {DC_ENUMRESOLUTIONS, 2},
        {DC_PAPERS, forms},    {DC_PAPERSIZE, forms}, {DC_PAPERNAMES, forms}, {DC_MINEXTENT, forms},
        {DC_MAXEXTENT, forms}, {DC_FILEDEPENDENCIES, 0},
        {0, kCapabilityFailed}, {19, kCapabilityFailed}, {22 /* DC_COLLATE */, kCapabilityFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Caps(c.index), c.result);
    }
    ExpectNothingLive();
}

TEST_F(CapabilitiesTest, ArraysOfTheListIndexes) {
    // Larger than the four entries expected. The entry 15 is the automatic bin, and the three
    // slots follow from 256 in the order of the names below.
    uint16_t bins[8] = {};
    ASSERT_EQ(Caps(DC_BINS, bins), 4u);
    EXPECT_EQ(std::vector<uint16_t>(bins, bins + 4), (std::vector<uint16_t>{15, 256, 257, 258}));

    WCHAR names[4][24];
    // Fills the names with non-zero cells, so a name without a terminator would not compare equal
    // by luck.
    std::memset(names, 0xFF, sizeof(names));
    ASSERT_EQ(Caps(DC_BINNAMES, names), 4u);
    EXPECT_EQ(std::u16string(names[0]), u"自動");
    EXPECT_EQ(std::u16string(names[1]), u"ﾎｯﾊﾟ 1");
    EXPECT_EQ(std::u16string(names[3]), u"ﾎｯﾊﾟ 3");

    LONG resolutions[4] = {};
    ASSERT_EQ(Caps(DC_ENUMRESOLUTIONS, resolutions), 2u);
    // Each resolution takes two numbers, horizontal and vertical, so two entries fill four cells.
    EXPECT_EQ(std::vector<LONG>(resolutions, resolutions + 4), (std::vector<LONG>{600, 600, 300, 300}));

    std::vector<uint16_t> papers(formCount_);
    ASSERT_EQ(Caps(DC_PAPERS, papers.data()), formCount_);
    EXPECT_EQ(papers[0], 1);
    // The papers are numbered from 1 in the order of the forms, so the last number equals the
    // count.
    EXPECT_EQ(papers[formCount_ - 1], formCount_);

    std::vector<POINT> sizes(formCount_);
    ASSERT_EQ(Caps(DC_PAPERSIZE, sizes.data()), formCount_);
    // Each name has 64 cells, terminator included, so a longer form name is cut to 63 characters.
    std::vector<WCHAR[64]> formNames(formCount_);
    ASSERT_EQ(Caps(DC_PAPERNAMES, formNames.data()), formCount_);
    POINT smallest{Form(0).Size.cx / 100, Form(0).Size.cy / 100}, largest = smallest;
    for (DWORD i = 0; i < formCount_; ++i) {
        // Forms are measured in thousandths of a millimetre and the answer is in tenths, so a
        // width of 210000 becomes 2100.
        EXPECT_EQ(sizes[i].x, Form(i).Size.cx / 100);
        EXPECT_EQ(sizes[i].y, Form(i).Size.cy / 100);
        EXPECT_EQ(std::u16string(formNames[i]), std::u16string(Form(i).pName).substr(0, 63));
        // Width and height are taken separately, so the smallest extent may combine the width of
        // one form with the height of another.
        smallest = {std::min(smallest.x, sizes[i].x), std::min(smallest.y, sizes[i].y)};
        largest = {std::max(largest.x, sizes[i].x), std::max(largest.y, sizes[i].y)};
    }

    POINT extent{};
    // The extent itself is written through the output pointer as a POINT. The return value is
    // still the number of forms.
    ASSERT_EQ(Caps(DC_MINEXTENT, &extent), formCount_);
    EXPECT_EQ(extent.x, smallest.x);
    EXPECT_EQ(extent.y, smallest.y);
    ASSERT_EQ(Caps(DC_MAXEXTENT, &extent), formCount_);
    EXPECT_EQ(extent.x, largest.x);
    EXPECT_EQ(extent.y, largest.y);

    WCHAR dependencies[2] = {u'x', u'x'};
    EXPECT_EQ(Caps(DC_FILEDEPENDENCIES, dependencies), 0u);
    // The count is zero, yet the first character must be cleared, so that a caller who reads the
    // buffer finds an empty list.
    EXPECT_EQ(dependencies[0], 0);
    ExpectNothingLive();
}

// With the form list failing, each query built on it reports failure, while the number of copies
// does not depend on forms and is still answered.
TEST_F(CapabilitiesTest, FormQueriesWithoutFormsFail) {
    standin::FailAlways(standin::Service::EnumForms, true);
    for (WORD index : {DC_PAPERS, DC_PAPERSIZE, DC_MINEXTENT, DC_MAXEXTENT, DC_PAPERNAMES})
        EXPECT_EQ(Caps(index), kCapabilityFailed) << index;
    EXPECT_EQ(Caps(DC_COPIES), 99u);
}

// Only the two evaluated indexes write the device values.
TEST_F(CapabilitiesTest, OnlyFieldsAndDuplexWriteThePrinterData) {
    // The loop starts at 2 because DC_FIELDS is 1, and it skips DC_DUPLEX. Both have their turn
    // below.
    for (WORD index = 2; index <= 18; ++index) {
        if (index == DC_DUPLEX) continue;
        standin::spooler::ClearCallLog();
        Caps(index);
        EXPECT_TRUE(standin::spooler::PrinterDataWrites().empty()) << index;
    }
    for (WORD index : {DC_FIELDS, DC_DUPLEX}) {
        // With the value removed, evaluating the devices has something to create, so a write must
        // show in the log. It is removed again for the second index because the first one has put
        // it back.
        standin::spooler::DeleteValue(kPrinterName, u"TTNear");
        standin::spooler::ClearCallLog();
        Caps(index);
        EXPECT_FALSE(standin::spooler::PrinterDataWrites().empty()) << index;
    }
}

TEST_F(CapabilitiesTest, DuplexUnitInstalled) {
    UsePrinterModel(SmallModel(true));
    // This is 0x14703 from the model without the unit plus 0x1000, the duplex field.
    EXPECT_EQ(Caps(DC_FIELDS), 0x15703u);
    // The unit's device value: its flags over its value.
    for (const uint16_t flags : {unit_flag::Exists, uint16_t(unit_flag::Exists | unit_flag::Installed)}) {
        // The flags go into the high word and the value below them stays zero.
        const DWORD stored = DWORD{flags} << 16;
        standin::spooler::WriteValue(kPrinterName, u"Duplex", REG_DWORD,
                                     std::vector<BYTE>(reinterpret_cast<const BYTE*>(&stored),
                                                       reinterpret_cast<const BYTE*>(&stored) + 4));
        // A unit that merely exists gives 0. Only the installed flag makes the driver report
        // duplex printing.
        EXPECT_EQ(Caps(DC_DUPLEX), (flags & unit_flag::Installed) != 0 ? 1u : 0u) << flags;
    }
    ExpectNothingLive();
}

TEST_F(CapabilitiesTest, NoModelData) {
    // The fixture has already loaded a good model, so this also shows that the driver does not go
    // on answering from the earlier one.
    UsePrinterModel(u"/nonexistent/NONE.DAT");
    EXPECT_EQ(Caps(DC_COPIES), kCapabilityFailed);
    ExpectNothingLive();
}

// ---- the conversion -----------------------------------------------------------------

TEST_F(CapabilitiesTest, ConvertDriverDefault) {
    std::vector<BYTE> out(700, 0xAB);
    // One byte less than the 220 + 452 = 672 bytes of the full record. The failing call corrects
    // the size, and the next call passes that corrected value.
    DWORD size = 671;
    SetLastError(0);
    EXPECT_FALSE(DrvConvertDevMode(PrinterName(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &size,
                                   kConvertDriverDefault));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 672u);
    EXPECT_TRUE(DrvConvertDevMode(PrinterName(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &size,
                                  kConvertDriverDefault));
    DriverDevmode dm;
    // Copied into a structure of its own, because the byte buffer is not declared as one.
    std::memcpy(&dm, out.data(), sizeof(dm));
    EXPECT_EQ(dm.Public.dmSize, 220);
    EXPECT_EQ(dm.Public.dmDriverExtra, 452);
    EXPECT_EQ(dm.Public.dmFields, 0x14703u);
    // The first byte after the record still has its fill value, so nothing was written past the
    // size.
    EXPECT_EQ(out[672], 0xAB);

    SetLastError(0);
    // Buffers and size are good by now, so the unknown mode 3 is what gets refused.
    EXPECT_FALSE(DrvConvertDevMode(PrinterName(), reinterpret_cast<DEVMODEW*>(out.data()),
                                   reinterpret_cast<DEVMODEW*>(out.data()), &size, 3));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ExpectNothingLive();
}

TEST_F(CapabilitiesTest, ConvertBetweenVersions) {
    DriverDevmode in;
    DWORD size = sizeof(in);
    // The driver's default serves as valid input for both directions.
    ASSERT_TRUE(DrvConvertDevMode(PrinterName(), nullptr, reinterpret_cast<DEVMODEW*>(&in), &size,
                                  kConvertDriverDefault));
    for (DWORD mode : {kConvertToCurrent, kConvertToNt351}) {
        SCOPED_TRACE(mode);
        // Cleared first and then given a version and sizes, since the conversion reads from the
        // output record which layout it has to produce.
        DriverDevmode out = ZeroDevmode();
        // The output record tells its own layout.
        out.Public.dmSpecVersion = mode == kConvertToCurrent ? kSpecVersionNt4 : kSpecVersionNt351;
        out.Public.dmSize = mode == kConvertToCurrent ? kPublicSizeNt4 : kPublicSizeNt351;
        out.Public.dmDriverExtra = kPrivateSize;
        DWORD shortSize = 10;
        SetLastError(0);
        // Ten bytes can't hold a record, so the call must fail whichever way it converts. The same
        // records with the full size then succeed.
        EXPECT_FALSE(DrvConvertDevMode(PrinterName(), reinterpret_cast<DEVMODEW*>(&in),
                                       reinterpret_cast<DEVMODEW*>(&out), &shortSize, mode));
        DWORD enough = sizeof(out);
        EXPECT_TRUE(DrvConvertDevMode(PrinterName(), reinterpret_cast<DEVMODEW*>(&in),
                                      reinterpret_cast<DEVMODEW*>(&out), &enough, mode));
    }
}

// ---- the print query ----------------------------------------------------------------

class PrintQueryTest : public UiTest {
protected:
    // The driver's default record with the given fields changed and flagged.
    DriverDevmode Job(DWORD fields, void (*change)(DEVMODEW&)) {
        DriverDevmode dm;
        DWORD size = sizeof(dm);
        EXPECT_TRUE(DrvConvertDevMode(PrinterName(), nullptr, reinterpret_cast<DEVMODEW*>(&dm), &size,
                                      kConvertDriverDefault));
        // The field mask is replaced, not added to, so the query looks only at the fields the case
        // names. The change runs afterwards and has the last word on the values.
        dm.Public.dmFields = fields;
        if (change != nullptr) change(dm.Public);
        return dm;
    }
    // The query's result and its text.
    std::pair<BOOL, std::u16string> Query(DriverDevmode* dm, DWORD bytes = 512) {
        // The size is in bytes and a character takes two, so 5 bytes leave two usable cells. The
        // four cells behind them keep the canary and show any overrun.
        std::vector<WCHAR> text(bytes / 2 + 4, kCanary);
        DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, printer_, reinterpret_cast<DEVMODEW*>(dm), text.data(),
                                bytes, 0};
        const BOOL ok = DevQueryPrintEx(&info);
        // Kept in the fixture for the tests to check, since the pair returned holds only the
        // result and the text.
        needed_ = info.cchNeeded;
        // After a success the buffer may still hold nothing but canaries without a terminator, so
        // it is not read as a string.
        if (ok) return {ok, u""};
        EXPECT_EQ(text[bytes / 2], kCanary);
        return {ok, std::u16string(text.data())};
    }
    DWORD needed_ = 0;
};

// Each case makes one field invalid and expects the text for it. With orientation and copies both
// wrong, the orientation text comes back, so the checks stop at the first fault. A wrong value
// whose field is not flagged is ignored.
TEST_F(PrintQueryTest, EachFieldWithItsText) {
    struct Case {
        const char* what;
        DWORD fields;
        void (*change)(DEVMODEW&);
        std::u16string text;
    };
    const Case cases[] = {
        {"unchanged", 0x14703, nullptr, u""},
        {"orientation", DM_ORIENTATION, [](DEVMODEW& d) { d.dmOrientation = 7; }, u"印刷の向き不正"},
        {"collate 1", DM_COLLATE, [](DEVMODEW& d) { d.dmCollate = 1; }, u"丁合い印刷不正"},
        {"truetype 1", DM_TTOPTION, [](DEVMODEW& d) { d.dmTTOption = 1; }, u"ﾌｫﾝﾄ処理不正"},
        {"colour", DM_COLOR, [](DEVMODEW& d) { d.dmColor = 2; }, u"ｶﾗｰ印刷不正"},
        {"source", DM_DEFAULTSOURCE, [](DEVMODEW& d) { d.dmDefaultSource = 999; }, u"給紙方法不正"},
        {"scale", DM_SCALE, [](DEVMODEW& d) { d.dmScale = 5000; }, u"拡大縮小印刷不正"},
        {"copies", DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 150; }, u"部数不正"},
        {"quality", DM_PRINTQUALITY, [](DEVMODEW& d) { d.dmPrintQuality = 123; }, u"解像度不正"},
        {"orientation before copies", DM_ORIENTATION | DM_COPIES,
         [](DEVMODEW& d) {
             d.dmOrientation = 7;
             d.dmCopies = 150;
         },
         u"印刷の向き不正"},
        {"unflagged field ignored", DM_ORIENTATION, [](DEVMODEW& d) { d.dmCopies = 150; }, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so no changed value carries over to the next.
        DriverDevmode dm = Job(c.fields, c.change);
        const auto [ok, text] = Query(&dm);
        EXPECT_EQ(ok, c.text.empty() ? TRUE : FALSE);
        EXPECT_EQ(text, c.text);
        if (!ok) {
            // The need is in bytes with the terminator: a text of four characters takes (4 + 1) *
            // 2 = 10.
            EXPECT_EQ(needed_, (c.text.size() + 1) * 2);
        }
    }
    ExpectNothingLive();
}

TEST_F(PrintQueryTest, DuplexWithoutTheUnit) {
    std::ifstream in(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT", std::ios::binary);
    std::stringstream out;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("*DuplexDevice", 0) != 0) out << line << '\n';
    UsePrinterModel(WriteModelFile("NODUPLEX.DAT", out.str()));
    // The value 2 is a regular duplex setting, so the refusal comes from the missing unit and not
    // from the value.
    DriverDevmode dm = Job(DM_DUPLEX, [](DEVMODEW& d) { d.dmDuplex = 2; });
    EXPECT_EQ(Query(&dm).second, u"両面印刷不正");
}

TEST_F(PrintQueryTest, ShortBufferIsCutAndTerminated) {
    DriverDevmode dm = Job(DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 150; });
    // 5 bytes: two characters, the terminator included.
    const auto [ok, text] = Query(&dm, 5);
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, u"部");
    // The full need is reported even though the text was cut: four characters and the terminator,
    // two bytes each.
    EXPECT_EQ(needed_, 10u);
}

TEST_F(PrintQueryTest, FieldBeyondTheJobsSizeIsNotAsked) {
    DriverDevmode dm = Job(DM_COLLATE, [](DEVMODEW& d) { d.dmCollate = 1; });
    // The record now ends just before dmCollate. The same value is refused in the field test
    // above, so passing here shows that the driver respects the stated size even when the field is
    // flagged.
    dm.Public.dmSize = static_cast<WORD>(offsetof(DEVMODEW, dmCollate));
    dm.Public.dmDriverExtra = 0;
    EXPECT_TRUE(Query(&dm).first);
}

// Three different endings: a missing record is an error of the caller, a record without a device
// mode has nothing to object to and passes, and a model that can't be loaded refuses the job with
// a text of its own.
TEST_F(PrintQueryTest, NoRecordNoDevmodeAndNoModel) {
    SetLastError(0);
    EXPECT_FALSE(DevQueryPrintEx(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, printer_, nullptr, nullptr, 0, 0};
    EXPECT_TRUE(DevQueryPrintEx(&info));

    // Made before the model is switched, because building the job asks the driver for its default.
    // No field is flagged, so the refusal can only come from the model.
    DriverDevmode dm = Job(0, nullptr);
    UsePrinterModel(u"/nonexistent/NONE.DAT");
    EXPECT_EQ(Query(&dm).second, u"機種ﾌｧｲﾙﾛｰﾄﾞ失敗");
    ExpectNothingLive();
}

}  // namespace
}  // namespace ui_test
