// Version conversion, the merge of incoming device modes with its normalisation, the
// effective device mode and the spooler's conversion service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/devmode.h"
#include "core/devmode_merge.h"
#include "core/flavour.h"
#include "platform/base/testing.h"
#include "platform/base/winbase.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "tests/core/devmode_test_model.h"

namespace {

using devmode_test::TestModel;

// An incoming record of any public and private size, laid out from DEVMODEW's fields
// and a private part.
struct Incoming {
    // Both parts start zeroed, so a case sets the fields it is about and leaves dmFields without
    // flags unless it names some.
    DEVMODEW pub{};
    DriverPrivate priv{};

    Incoming(WORD size, WORD extra) {
        pub.dmSize = size;
        pub.dmDriverExtra = extra;
        // A 212-byte record gets 0x401 as well; that does no harm, because for the known sizes
        // GetDevmodeSpecVersion goes by the size and not by this field.
        pub.dmSpecVersion = size == 188 ? 0x320 : 0x401;
    }
    // The record's bytes: dmSize public bytes, then dmDriverExtra private bytes.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes(size_t{pub.dmSize} + pub.dmDriverExtra, 0);
        // The bound keeps a claimed size above sizeof pub from reading past the structure. With
        // dmSize 300 the 220 real bytes are followed by 80 zeros, and the private part still
        // begins at 300.
        std::memcpy(bytes.data(), &pub, std::min<size_t>(pub.dmSize, sizeof pub));
        // The private part follows the claimed public size, so in a 188-byte record it starts at
        // offset 188. A claimed extra of 300 cuts it short and one of 500 leaves zeros after its
        // 452 bytes.
        std::memcpy(bytes.data() + pub.dmSize, &priv, std::min<size_t>(pub.dmDriverExtra, sizeof priv));
        return bytes;
    }
};

// A private part of this driver with a value in every field that differs from the defaults.
DriverPrivate OurPrivatePart(const DriverDevmode& base) {
    // Values set here must be ones that NormalizeDriverPrivate keeps, such as density 5, sorter
    // bin 10, zoom 250 and the single placement bit 0x4 in Flags2.
    // PrivatePartTakenOnlyWhenWholeAndOurs compares the merged part byte for byte, so a value that
    // is normalised away would fail there.
    DriverPrivate p = base.Private;
    p.OverlayFlags = 1;
    std::strcpy(p.OverlayDir, "D:\\FORMS");
    std::strcpy(p.OverlayName, "INVOICE");
    p.Flags = 0x12345678;
    p.Flags2 = 0x00000104;
    p.MemoryKB = 40960;
    p.Density = 5;
    p.SorterBins[1] = 10;
    p.OutputPaper = 9;
    p.PagesPerSheet = 4;
    p.Zoom = 250;
    p.Offsets[0] = -12;
    std::strcpy(p.PanelText, "HELLO");
    p.Signature = kDriverSignature;
    return p;
}

// The last error that this flavour's services set.
DWORD LastError() {
    if constexpr (flavour::kKernelMode) return EngGetLastError();
    return GetLastError();
}
// In kernel mode both error values are cleared although LastError reads just the engine's, so
// neither keeps a value from an earlier call.
void ClearLastError() {
    if constexpr (flavour::kKernelMode) EngSetLastError(0);
    SetLastError(0);
}

// The allocator behind AllocCoreBlock in this flavour.
constexpr standin::Service kCoreAllocService =
    flavour::kKernelMode ? standin::Service::EngAllocMem : standin::Service::GlobalAlloc;
// Blocks may be alive for other reasons, so the tests compare this count before and after a call
// and do not expect zero.
long LiveCoreBlocks() {
    if constexpr (flavour::kKernelMode) return standin::engine::LiveAllocations();
    return standin::LiveGlobalBlocks();
}

// A copy of the whole record, padding included. It lets a test show that a refused or failed call
// changed nothing at all, not just the fields it thought of.
std::vector<uint8_t> RecordBytes(const DriverDevmode& dm) {
    const auto* b = reinterpret_cast<const uint8_t*>(&dm);
    return std::vector<uint8_t>(b, b + sizeof dm);
}

// Gives each test a target filled with the duplex model's defaults and a byte copy of it in
// original_. Table-driven tests call SetUp again for each row, so one row's merge cannot leak into
// the next; a test for the simplex model has to build the target's defaults again, and original_
// then no longer describes the target.
class DevmodeMerge : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        SetDefaultDevmode(&target_, u"Tessaline", duplex_.Get(), TRUE);
        original_ = RecordBytes(target_);
    }
    // The armed failures and call counts outlive a test object, so they are cleared on the way out
    // too; otherwise a failure armed here could hit the next test.
    void TearDown() override { standin::ResetFaults(); }

    TestModel duplex_{devmode_test::kDuplexModel};
    TestModel simplex_{devmode_test::kSimplexModel};
    DriverDevmode target_{};
    std::vector<uint8_t> original_;
};

// ---- dmSpecVersion values and conversion --------------------------------------------------

TEST(GetDevmodeSpecVersion, BySize) {
    struct Case {
        WORD size;
        WORD own;
        uint16_t expected;
    };
    // A known size overrides the record's own version: 188 bytes claiming 0x999 is still 0x320,
    // and 220 bytes claiming 0x320 is 0x401. An unknown size such as 156 falls back to the
    // record's own value, and 0 there means that no version can be told.
    const Case cases[] = {{188, 0x999, 0x320}, {212, 0, 0x400}, {220, 0x320, 0x401}, {156, 0x300, 0x300},
                          {300, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        DEVMODEW dm{};
        dm.dmSize = c.size;
        dm.dmSpecVersion = c.own;
        EXPECT_EQ(GetDevmodeSpecVersion(&dm), c.expected);
    }
    EXPECT_EQ(GetDevmodeSpecVersion(nullptr), 0);
}

// Each row builds a source and a destination of its own sizes, converts, and then checks the
// destination range by range. On success the result is the public bytes copied plus the private
// bytes copied: the larger foreign record gives min(300, 220) + min(10, 452) = 230. When either
// side has no version the result is -1.
TEST(ConvertDevmodeVersion, CopiesTheSmallerPartsAndKeepsDestinationSizes) {
    struct Case {
        const char* what;
        WORD srcSize, srcExtra, srcSpec;
        WORD dstSize, dstExtra, dstSpec;
        int32_t result;
        WORD resultSpec;
    };
    const Case cases[] = {
        {"NT 3.51 into NT 4.0", 188, 452, 0x320, 220, 452, 0x401, 188 + 452, 0x401},
        {"NT 4.0 into NT 3.51", 220, 452, 0x401, 188, 452, 0x320, 188 + 452, 0x320},
        {"application record", 220, 0, 0x401, 220, 452, 0x401, 220, 0x401},
        {"larger foreign record", 300, 10, 0x500, 220, 452, 0x401, 220 + 10, 0x401},
        {"destination of unknown size keeps its version", 220, 452, 0x401, 200, 452, 0x333, 200 + 452, 0x333},
        {"source without a version", 100, 0, 0, 220, 452, 0x401, -1, 0x401},
        {"destination without a version", 220, 0, 0x401, 100, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> src(size_t{c.srcSize} + c.srcExtra);
        // The value depends on the position, so a copy taken from the wrong offset shows up as a
        // mismatch.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
        DEVMODEW head{};
        head.dmSpecVersion = c.srcSpec;
        head.dmDriverVersion = 0x111;
        head.dmSize = c.srcSize;
        head.dmDriverExtra = c.srcExtra;
        // Overwrites bytes 64 to 71, the four WORDs for the two versions and the two sizes, and
        // leaves the pattern everywhere else.
        std::memcpy(src.data() + 64, &head.dmSpecVersion, 8);

        // The 0xEE fill marks bytes the conversion must leave alone, and the four extra bytes
        // catch a write past the end of the destination.
        std::vector<uint8_t> dst(size_t{c.dstSize} + c.dstExtra + 4, 0xEE);
        DEVMODEW dhead{};
        dhead.dmSpecVersion = c.dstSpec;
        dhead.dmDriverVersion = 0x222;
        dhead.dmSize = c.dstSize;
        dhead.dmDriverExtra = c.dstExtra;
        std::memcpy(dst.data() + 64, &dhead.dmSpecVersion, 8);
        const std::vector<uint8_t> before = dst;

        auto* d = reinterpret_cast<DEVMODEW*>(dst.data());
        EXPECT_EQ(ConvertDevmodeVersion(reinterpret_cast<const DEVMODEW*>(src.data()), d), c.result);
        EXPECT_EQ(d->dmDriverVersion, 0x222);
        EXPECT_EQ(d->dmSize, c.dstSize);
        EXPECT_EQ(d->dmDriverExtra, c.dstExtra);
        // A refused conversion must leave the destination as it was, down to the last byte, so
        // there are no copied ranges to check.
        if (c.result < 0) {
            EXPECT_EQ(dst, before);
            continue;
        }
        EXPECT_EQ(d->dmSpecVersion, c.resultSpec);
        const size_t n = std::min(c.srcSize, c.dstSize);
        const size_t m = std::min(c.srcExtra, c.dstExtra);
        // The device name fills the first 64 bytes and comes from the source. Bytes 64 to 71 are
        // skipped in these comparisons because they describe the destination's own layout, and
        // copying resumes at 72 with dmFields.
        EXPECT_TRUE(std::equal(src.begin(), src.begin() + 64, dst.begin()));
        EXPECT_TRUE(std::equal(src.begin() + 72, src.begin() + n, dst.begin() + 72));
        // When the source's public part is the shorter one, the destination's remaining fields
        // keep their values. Going from 188 to 220 bytes, bytes 188 to 219 are still 0xEE.
        EXPECT_TRUE(std::equal(before.begin() + n, before.begin() + c.dstSize, dst.begin() + n));
        // The private parts start at different offsets when the public sizes differ, for example
        // at 188 in the source and at 220 in the destination, so each side is indexed by its own
        // dmSize.
        EXPECT_TRUE(std::equal(src.begin() + c.srcSize, src.begin() + c.srcSize + m, dst.begin() + c.dstSize));
        EXPECT_TRUE(std::equal(before.begin() + c.dstSize + m, before.end(), dst.begin() + c.dstSize + m));
    }
    EXPECT_EQ(ConvertDevmodeVersion(nullptr, nullptr), -1);
}

TEST(ConvertDevmodeVersion, SwapsMpAndManualBetweenGenerations) {
    struct Case {
        WORD srcSize;
        WORD dstSize;
        uint32_t signature;
        bool swapped;
    };
    // The exchange needs our signature and exactly one side of 188 bytes. Sizes 212 and 220 count
    // as the same generation, and a foreign private part is copied without a change because its
    // bytes mean something else.
    const Case cases[] = {
        {188, 220, kDriverSignature, true}, {220, 188, kDriverSignature, true}, {188, 212, kDriverSignature, true},
        {220, 220, kDriverSignature, false}, {188, 188, kDriverSignature, false}, {212, 220, kDriverSignature, false},
        {188, 220, 0x41424344, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcSize) + " -> " + std::to_string(c.dstSize));
        Incoming src(c.srcSize, 452);
        src.priv.Signature = c.signature;
        // The first numbers are equal on purpose, so that 44 and 55 alone tell which unit ended up
        // in which place.
        src.priv.Units[4] = {9, 44};
        src.priv.Units[5] = {9, 55};
        const std::vector<uint8_t> srcBytes = src.Bytes();
        std::vector<uint8_t> dst(size_t{c.dstSize} + 452, 0);
        auto* d = reinterpret_cast<DEVMODEW*>(dst.data());
        d->dmSize = c.dstSize;
        d->dmDriverExtra = 452;
        // Even a 188-byte destination says 0x401 here and is still treated as the older
        // generation, since the size decides.
        d->dmSpecVersion = 0x401;
        ASSERT_EQ(ConvertDevmodeVersion(reinterpret_cast<const DEVMODEW*>(srcBytes.data()), d),
                  std::min(c.srcSize, c.dstSize) + 452);
        DriverPrivate out;
        std::memcpy(&out, dst.data() + c.dstSize, sizeof out);
        EXPECT_EQ(out.Units[4].Value, c.swapped ? 55 : 44);
        EXPECT_EQ(out.Units[5].Value, c.swapped ? 44 : 55);
    }
}

// ---- the merge, field by field -----------------------------------------------------

TEST_F(DevmodeMerge, NoIncomingRecordChangesNothing) {
    EXPECT_EQ(MergeDevmode(&target_, nullptr, duplex_.Get()), TRUE);
    EXPECT_EQ(RecordBytes(target_), original_);
}

// Each row fills a fresh 220-byte record without a private part, merges it into the default target
// and checks the public result. Most rows turn on dmFields: a value whose flag is missing is
// ignored, except the print quality, which is taken without its flag as well.
TEST_F(DevmodeMerge, PublicFieldsTable) {
    struct Case {
        const char* what;
        std::function<void(DEVMODEW&)> in;
        std::function<void(const PublicDevmode&)> check;
    };
    constexpr DWORD paperFields = DM_PAPERSIZE | DM_FORMNAME | DM_PAPERLENGTH | DM_PAPERWIDTH;
    // Reduces dmFields to the four paper flags. After a merge that takes a paper setting, just the
    // flags of the winning setting remain, while the defaults carry both DM_PAPERSIZE and
    // DM_FORMNAME.
    auto paperFlags = [](const PublicDevmode& t) { return t.dmFields & paperFields; };
    const std::vector<Case> cases = {
        // Copies: 1 to 99.
        {"copies 150", [](DEVMODEW& d) { d.dmFields = DM_COPIES; d.dmCopies = 150; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmCopies, 99); }},
        {"copies 0", [](DEVMODEW& d) { d.dmFields = DM_COPIES; d.dmCopies = 0; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmCopies, 1); }},
        {"copies -5", [](DEVMODEW& d) { d.dmFields = DM_COPIES; d.dmCopies = -5; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmCopies, 1); }},
        {"copies 42", [](DEVMODEW& d) { d.dmFields = DM_COPIES; d.dmCopies = 42; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmCopies, 42); }},
        {"copies without flag", [](DEVMODEW& d) { d.dmCopies = 42; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmCopies, 1); }},
        // Default source: 15 or 256 + a model slot (three slots).
        {"source 258", [](DEVMODEW& d) { d.dmFields = DM_DEFAULTSOURCE; d.dmDefaultSource = 258; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmDefaultSource, 258); }},
        {"source 256", [](DEVMODEW& d) { d.dmFields = DM_DEFAULTSOURCE; d.dmDefaultSource = 256; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmDefaultSource, 256); }},
        {"source 259", [](DEVMODEW& d) { d.dmFields = DM_DEFAULTSOURCE; d.dmDefaultSource = 259; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmDefaultSource, 15); }},
        {"source 7", [](DEVMODEW& d) { d.dmFields = DM_DEFAULTSOURCE; d.dmDefaultSource = 7; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmDefaultSource, 15); }},
        {"source without flag", [](DEVMODEW& d) { d.dmDefaultSource = 258; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmDefaultSource, 15); }},
        // Orientation: 1 or 2.
        {"landscape", [](DEVMODEW& d) { d.dmFields = DM_ORIENTATION; d.dmOrientation = 2; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmOrientation, 2); }},
        {"orientation 3", [](DEVMODEW& d) { d.dmFields = DM_ORIENTATION; d.dmOrientation = 3; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmOrientation, 1); }},
        {"orientation without flag", [](DEVMODEW& d) { d.dmOrientation = 2; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmOrientation, 1); }},
        // Paper precedence.
        {"paper size unchecked", [](DEVMODEW& d) { d.dmFields = DM_PAPERSIZE; d.dmPaperSize = 999; },
         [=](const PublicDevmode& t) {
             // The paper code is stored without a check against the model, and the form name's
             // flag is dropped so that the default name A4 no longer counts.
             EXPECT_EQ(t.dmPaperSize, 999);
             EXPECT_EQ(paperFlags(t), DM_PAPERSIZE);
         }},
        {"paper size before form name", [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE | DM_FORMNAME;
             d.dmPaperSize = 8;
             CopyWideBounded(d.dmFormName, u"B5 (JIS)", 32);
         },
         [=](const PublicDevmode& t) {
             EXPECT_EQ(t.dmPaperSize, 8);
             // The losing name is not copied: the target still says A4 beside paper code 8.
             // Readers therefore have to go by the flags and not by the name being present.
             EXPECT_EQ(std::u16string(t.dmFormName), u"A4");
             EXPECT_EQ(paperFlags(t), DM_PAPERSIZE);
         }},
        {"form name alone", [](DEVMODEW& d) {
             d.dmFields = DM_FORMNAME;
             CopyWideBounded(d.dmFormName, u"B5 (JIS)", 32);
         },
         [=](const PublicDevmode& t) {
             EXPECT_EQ(std::u16string(t.dmFormName), u"B5 (JIS)");
             EXPECT_EQ(paperFlags(t), DM_FORMNAME);
         }},
        {"unterminated form name", [](DEVMODEW& d) {
             d.dmFields = DM_FORMNAME;
             // Fills all 32 characters and leaves no terminator. The merge has to cut the name to
             // 31 characters, or reading it would run on into the fields behind it.
             for (WCHAR& c : d.dmFormName) c = u'Z';
         },
         [](const PublicDevmode& t) { EXPECT_EQ(std::u16string(t.dmFormName), std::u16string(31, u'Z')); }},
        {"return postcard wins over a paper size", [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE | DM_FORMNAME;
             d.dmPaperSize = 9;
             CopyWideBounded(d.dmFormName, u"往復はがき", 32);
         },
         [=](const PublicDevmode& t) {
             // For this name the usual order is turned round: the form name beats the paper code 9
             // that came with it, and the paper code's flag goes. The envelope name below behaves
             // alike, even against an explicit length and width.
             EXPECT_EQ(std::u16string(t.dmFormName), u"往復はがき");
             EXPECT_EQ(paperFlags(t), DM_FORMNAME);
         }},
        {"envelope wins over a paper size", [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE | DM_FORMNAME | DM_PAPERLENGTH | DM_PAPERWIDTH;
             d.dmPaperSize = 12;
             d.dmPaperLength = 2350;
             d.dmPaperWidth = 1050;
             CopyWideBounded(d.dmFormName, u"封筒 洋形 4 号", 32);
         },
         [=](const PublicDevmode& t) {
             EXPECT_EQ(std::u16string(t.dmFormName), u"封筒 洋形 4 号");
             EXPECT_EQ(paperFlags(t), DM_FORMNAME);
         }},
        {"winning name needs its flag", [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE;
             d.dmPaperSize = 12;
             CopyWideBounded(d.dmFormName, u"往復はがき", 32);
         },
         [=](const PublicDevmode& t) {
             // The exception depends on DM_FORMNAME. A name left in the record without its flag
             // counts for nothing, so paper code 12 wins and the target keeps its own name.
             EXPECT_EQ(std::u16string(t.dmFormName), u"A4");
             EXPECT_EQ(paperFlags(t), DM_PAPERSIZE);
         }},
        {"winning name with a longer tail is another name", [](DEVMODEW& d) {
             d.dmFields = DM_PAPERSIZE | DM_FORMNAME;
             d.dmPaperSize = 12;
             // The comparison covers the whole name; a prefix match would wrongly turn this form
             // into the return postcard.
             CopyWideBounded(d.dmFormName, u"往復はがき2", 32);
         },
         [=](const PublicDevmode& t) { EXPECT_EQ(paperFlags(t), DM_PAPERSIZE); }},
        {"length and width", [](DEVMODEW& d) {
             d.dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
             d.dmPaperLength = 2970;
             d.dmPaperWidth = 2100;
         },
         [=](const PublicDevmode& t) {
             // Lengths are in tenths of a millimetre, so 2970 by 2100 is 297 mm by 210 mm. Both
             // flags and both values are needed before the pair replaces the default paper.
             EXPECT_EQ(t.dmPaperLength, 2970);
             EXPECT_EQ(t.dmPaperWidth, 2100);
             EXPECT_EQ(paperFlags(t), DM_PAPERLENGTH | DM_PAPERWIDTH);
         }},
        {"length alone", [](DEVMODEW& d) { d.dmFields = DM_PAPERLENGTH; d.dmPaperLength = 2970; },
         [=](const PublicDevmode& t) {
             // Half a size is no size: the length is not stored either, and the default paper with
             // its two flags stays in force. A zero width with both flags set is refused in the
             // same way.
             EXPECT_EQ(t.dmPaperLength, 0);
             EXPECT_EQ(paperFlags(t), DM_PAPERSIZE | DM_FORMNAME);
         }},
        {"zero width", [](DEVMODEW& d) {
             d.dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
             d.dmPaperLength = 2970;
         },
         [=](const PublicDevmode& t) { EXPECT_EQ(paperFlags(t), DM_PAPERSIZE | DM_FORMNAME); }},
        // Print quality: always one of the model's resolutions (600 default, 300).
        {"300 dpi", [](DEVMODEW& d) { d.dmFields = DM_PRINTQUALITY; d.dmPrintQuality = 300; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmPrintQuality, 300); }},
        {"300 dpi without flag", [](DEVMODEW& d) { d.dmPrintQuality = 300; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmPrintQuality, 300); }},
        {"1200 dpi", [](DEVMODEW& d) { d.dmFields = DM_PRINTQUALITY; d.dmPrintQuality = 1200; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmPrintQuality, 600); }},
        {"draft quality -1", [](DEVMODEW& d) { d.dmFields = DM_PRINTQUALITY; d.dmPrintQuality = -1; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmPrintQuality, 600); }},
        // Duplex: 1 to 3 on a duplex model.
        {"duplex 2", [](DEVMODEW& d) { d.dmFields = DM_DUPLEX; d.dmDuplex = 2; },
         [](const PublicDevmode& t) {
             EXPECT_EQ(t.dmDuplex, 2);
             EXPECT_NE(t.dmFields & DM_DUPLEX, 0u);
         }},
        {"duplex 5", [](DEVMODEW& d) { d.dmFields = DM_DUPLEX; d.dmDuplex = 5; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmDuplex, 1); }},
        {"duplex without flag", [](DEVMODEW& d) { d.dmDuplex = 3; },
         [](const PublicDevmode& t) { EXPECT_EQ(t.dmDuplex, 1); }},
        // Fields the merge never takes.
        {"never taken", [=](DEVMODEW& d) {
             // Sets every flag except the four for paper, so the fields checked below are offered
             // with their flags on and are still not taken. The other fields get valid values to
             // keep them out of the way.
             d.dmFields = ~paperFields;
             d.dmScale = 50;
             d.dmColor = 2;
             d.dmYResolution = 300;
             d.dmTTOption = 1;
             d.dmCollate = 1;
             d.dmCopies = 2;
             d.dmOrientation = 1;
             d.dmDefaultSource = 15;
             d.dmPrintQuality = 600;
             d.dmDuplex = 1;
             CopyWideBounded(d.dmDeviceName, u"Other", 32);
         },
         [](const PublicDevmode& t) {
             EXPECT_EQ(t.dmScale, 100);
             EXPECT_EQ(t.dmColor, 1);
             EXPECT_EQ(t.dmYResolution, 0);
             EXPECT_EQ(t.dmTTOption, 3);
             EXPECT_EQ(t.dmCollate, 0);
             EXPECT_EQ(std::u16string(t.dmDeviceName), u"Tessaline");
             // The flags of these fields must stay off in the target as well, or a reader would
             // believe that the driver honours them.
             EXPECT_EQ(t.dmFields & (DM_SCALE | DM_COLOR | DM_COLLATE | DM_YRESOLUTION), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Incoming in(220, 0);
        c.in(in.pub);
        const std::vector<uint8_t> bytes = in.Bytes();
        ASSERT_EQ(MergeDevmode(&target_, reinterpret_cast<const DEVMODEW*>(bytes.data()), duplex_.Get()), TRUE);
        c.check(target_.Public);
        // The target keeps the sizes of this build's own layout, whatever the incoming record says
        // about itself; here the record claims no private bytes and the target still has 452.
        EXPECT_EQ(target_.Public.dmSize, flavour::kPublicDevmodeSize);
        EXPECT_EQ(target_.Public.dmDriverExtra, 452);
        // A record without a private part leaves ours as it was.
        EXPECT_EQ(std::memcmp(&target_.Private, original_.data() + flavour::kPublicDevmodeSize, 452), 0);
    }
}

TEST_F(DevmodeMerge, ModelLimitsPrintQualityAndDuplex) {
    SetDefaultDevmode(&target_, nullptr, simplex_.Get(), TRUE);
    Incoming in(220, 0);
    in.pub.dmFields = DM_PRINTQUALITY | DM_DUPLEX;
    in.pub.dmPrintQuality = 300;
    in.pub.dmDuplex = 2;
    const std::vector<uint8_t> bytes = in.Bytes();
    ASSERT_EQ(MergeDevmode(&target_, reinterpret_cast<const DEVMODEW*>(bytes.data()), simplex_.Get()), TRUE);
    // The simplex model does not offer the 300 dpi that the duplex model accepts, so the quality
    // falls back to 600.
    EXPECT_EQ(target_.Public.dmPrintQuality, 600);
    EXPECT_EQ(target_.Public.dmDuplex, 1);
    // Without a duplex unit the request is set back to 1 and the flag is cleared too, whereas on
    // the duplex model the flag stays on.
    EXPECT_EQ(target_.Public.dmFields & DM_DUPLEX, 0u);
}

TEST_F(DevmodeMerge, SourceNeedsAModelSlot) {
    SetDefaultDevmode(&target_, nullptr, simplex_.Get(), TRUE);
    Incoming in(220, 0);
    in.pub.dmFields = DM_DEFAULTSOURCE;
    // 256 stands for the first slot, 256 + 0, which the duplex model accepts. This model has no
    // such slot, so the source goes back to 15. In the same way 259 is refused on the duplex
    // model, whose three slots end at 258.
    in.pub.dmDefaultSource = 256;
    const std::vector<uint8_t> bytes = in.Bytes();
    ASSERT_EQ(MergeDevmode(&target_, reinterpret_cast<const DEVMODEW*>(bytes.data()), simplex_.Get()), TRUE);
    EXPECT_EQ(target_.Public.dmDefaultSource, 15);
}

// ---- the private part --------------------------------------------------------------

TEST_F(DevmodeMerge, PrivatePartTakenOnlyWhenWholeAndOurs) {
    struct Case {
        const char* what;
        WORD size;
        WORD extra;
        uint32_t signature;
        size_t cut;  // bytes left off the end of the record handed in
        bool taken;
    };
    // Three things must hold together: a private size of exactly 452, our signature, and all of
    // those bytes inside the buffer. The last row hands in 671 of 672 bytes and loses the private
    // part. In each of these rows the merge itself still succeeds.
    const Case cases[] = {
        {"NT 4.0 record of ours", 220, 452, kDriverSignature, 0, true},
        {"NT 3.51 record of ours", 188, 452, kDriverSignature, 0, true},
        {"0x400 record of ours", 212, 452, kDriverSignature, 0, true},
        {"foreign driver's part", 220, 452, 0x41424344, 0, false},
        {"our signature in a short part", 220, 300, kDriverSignature, 0, false},
        {"our signature in a longer part", 220, 500, kDriverSignature, 0, false},
        {"application record", 220, 0, kDriverSignature, 0, false},
        {"part cut off by the buffer", 220, 452, kDriverSignature, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Incoming in(c.size, c.extra);
        in.priv = OurPrivatePart(target_);
        in.priv.Signature = c.signature;
        std::vector<uint8_t> bytes = in.Bytes();
        bytes.resize(bytes.size() - c.cut);
        ASSERT_EQ(MergeDevmodeBytes(&target_, bytes.data(), bytes.size(), duplex_.Get()), TRUE);
        // Taken from the other generation, MP and Manual change places.
        DriverPrivate taken = in.priv;
        // The condition is true when the record's generation is not the build's: a 188-byte record
        // read by the NT 4.0 build, or a 212- or 220-byte record read by the NT 3.51 build.
        if ((c.size == 188) != flavour::kNt351) std::swap(taken.Units[4], taken.Units[5]);
        // A part that is not taken must leave the target's private bytes exactly at their
        // defaults, with nothing copied halfway.
        const uint8_t* expected = c.taken ? reinterpret_cast<const uint8_t*>(&taken)
                                          : original_.data() + flavour::kPublicDevmodeSize;
        EXPECT_EQ(std::memcmp(&target_.Private, expected, 452), 0);
    }
}

TEST_F(DevmodeMerge, UnitsKeepTheirMeaningAcrossGenerations) {
    // MP and Manual are the fifth and sixth units, in opposite order in the two builds.
    struct Case {
        WORD size;
        uint32_t mpIndex;
    };
    const Case cases[] = {{188, 5}, {212, 4}, {220, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SetUp();
        Incoming in(c.size, 452);
        in.priv = OurPrivatePart(target_);
        in.priv.Units[c.mpIndex] = {9, 5};
        // 9 - mpIndex is the other of the two places: 4 when MP is at 5, and 5 when MP is at 4.
        in.priv.Units[9 - c.mpIndex] = {9, 2001};
        const std::vector<uint8_t> bytes = in.Bytes();
        ASSERT_EQ(MergeDevmode(&target_, reinterpret_cast<const DEVMODEW*>(bytes.data()), duplex_.Get()), TRUE);
        // kUnitMP and kUnitManual are this build's own places, so the check holds in both builds
        // without naming an index.
        EXPECT_EQ(target_.Private.Units[kUnitMP].Value, 5);
        EXPECT_EQ(target_.Private.Units[kUnitManual].Value, 2001);
        // Shows that the private part was really taken; unit values alone would not prove that the
        // rest of it came along.
        EXPECT_EQ(target_.Private.Zoom, 250);
    }
}

TEST_F(DevmodeMerge, IncomingPrivatePartIsNormalised) {
    Incoming in(220, 452);
    in.priv = OurPrivatePart(target_);
    in.priv.PagesPerSheet = 3;
    in.priv.Zoom = 9;
    // 0x6 sets two placement bits at once, which is not a valid choice, so the result falls back
    // to 0x1.
    in.priv.Flags2 = 0x6 | devmode_flag2::PanelShowsText;
    std::strcpy(in.priv.PanelText, "A\"B");
    const std::vector<uint8_t> bytes = in.Bytes();
    ASSERT_EQ(MergeDevmode(&target_, reinterpret_cast<const DEVMODEW*>(bytes.data()), duplex_.Get()), TRUE);
    EXPECT_EQ(target_.Private.PagesPerSheet, 1);
    EXPECT_EQ(target_.Private.Zoom, 100);
    // The quotation mark makes the panel text invalid. The text is emptied and the flag that asks
    // to show it is dropped with it, so nothing but the default placement bit is left.
    EXPECT_EQ(target_.Private.Flags2, 0x1u);
    EXPECT_EQ(target_.Private.PanelText[0], 0);
    EXPECT_EQ(IsDriverPrivateNormal(&target_.Private), TRUE);
}

// Each row changes one thing in a normal private part, normalises it and checks the repaired
// value. Out-of-range numbers go back to a default instead of to the nearest limit: zoom 401
// becomes 100, not 400, and density 6 becomes 3. The rows at the limits, zoom 10 and 400, show
// that the ends of the range are valid.
TEST(NormalizeDriverPrivate, Table) {
    struct Case {
        const char* what;
        std::function<void(DriverPrivate&)> set;
        std::function<void(const DriverPrivate&)> check;
    };
    const std::vector<Case> cases = {
        {"pages per sheet 3", [](DriverPrivate& p) { p.PagesPerSheet = 3; },
         [](const DriverPrivate& p) { EXPECT_EQ(p.PagesPerSheet, 1); }},
        {"pages per sheet 0", [](DriverPrivate& p) { p.PagesPerSheet = 0; },
         [](const DriverPrivate& p) { EXPECT_EQ(p.PagesPerSheet, 1); }},
        {"pages per sheet 16", [](DriverPrivate& p) { p.PagesPerSheet = 16; },
         [](const DriverPrivate& p) { EXPECT_EQ(p.PagesPerSheet, 16); }},
        {"pages per sheet 9", [](DriverPrivate& p) { p.PagesPerSheet = 9; },
         [](const DriverPrivate& p) { EXPECT_EQ(p.PagesPerSheet, 9); }},
        {"zoom 9", [](DriverPrivate& p) { p.Zoom = 9; }, [](const DriverPrivate& p) { EXPECT_EQ(p.Zoom, 100); }},
        {"zoom 10", [](DriverPrivate& p) { p.Zoom = 10; }, [](const DriverPrivate& p) { EXPECT_EQ(p.Zoom, 10); }},
        {"zoom 400", [](DriverPrivate& p) { p.Zoom = 400; }, [](const DriverPrivate& p) { EXPECT_EQ(p.Zoom, 400); }},
        {"zoom 401", [](DriverPrivate& p) { p.Zoom = 401; }, [](const DriverPrivate& p) { EXPECT_EQ(p.Zoom, 100); }},
        {"density 0", [](DriverPrivate& p) { p.Density = 0; }, [](const DriverPrivate& p) { EXPECT_EQ(p.Density, 3); }},
        {"density 6", [](DriverPrivate& p) { p.Density = 6; }, [](const DriverPrivate& p) { EXPECT_EQ(p.Density, 3); }},
        {"density 5", [](DriverPrivate& p) { p.Density = 5; }, [](const DriverPrivate& p) { EXPECT_EQ(p.Density, 5); }},
        {"sorter bins", [](DriverPrivate& p) { p.SorterBins[0] = 0; p.SorterBins[1] = 10; p.SorterBins[2] = 11; },
         [](const DriverPrivate& p) {
             // Each bin is judged by itself within 1 to 10: 0 and 11 both become 1, and the 10
             // between them stays.
             EXPECT_EQ(p.SorterBins[0], 1);
             EXPECT_EQ(p.SorterBins[1], 10);
             EXPECT_EQ(p.SorterBins[2], 1);
         }},
        {"no placement bit", [](DriverPrivate& p) { p.Flags2 = 0x80000010; },
         [](const DriverPrivate& p) { EXPECT_EQ(p.Flags2, 0x80000011u); }},
        {"two placement bits", [](DriverPrivate& p) { p.Flags2 = 0x0000010C; },
         [](const DriverPrivate& p) { EXPECT_EQ(p.Flags2, 0x00000101u); }},
        {"one placement bit", [](DriverPrivate& p) { p.Flags2 = 0x00000008; },
         [](const DriverPrivate& p) { EXPECT_EQ(p.Flags2, 0x00000008u); }},
        {"unterminated texts", [](DriverPrivate& p) {
             // Fills the texts to their last character. Normalising gives up that last place for
             // the terminator, so a field of 128 bytes keeps 127 characters and one of 17 keeps
             // 16.
             std::memset(p.OverlayDir, 'd', sizeof p.OverlayDir);
             std::memset(p.OverlayName, 'n', sizeof p.OverlayName);
             std::memset(p.OverlayType, 't', sizeof p.OverlayType);
             std::memset(p.PanelUserName, 'u', sizeof p.PanelUserName);
             std::memset(p.PanelText, 'x', sizeof p.PanelText);
             for (WCHAR& c : p.ComputerName) c = u'c';
             for (WCHAR& c : p.SnapFormName) c = u'f';
         },
         [](const DriverPrivate& p) {
             EXPECT_EQ(std::string(p.OverlayDir), std::string(127, 'd'));
             EXPECT_EQ(std::string(p.OverlayName), std::string(13, 'n'));
             EXPECT_EQ(std::string(p.OverlayType), std::string(19, 't'));
             EXPECT_EQ(std::string(p.PanelUserName), std::string(16, 'u'));
             EXPECT_EQ(std::string(p.PanelText), std::string(16, 'x'));
             EXPECT_EQ(std::u16string(p.ComputerName), std::u16string(16, u'c'));
             EXPECT_EQ(std::u16string(p.SnapFormName), std::u16string(31, u'f'));
         }},
        {"panel text with a tilde", [](DriverPrivate& p) {
             std::strcpy(p.PanelText, "A~B");
             p.Flags2 = 1 | devmode_flag2::PanelShowsText;
         },
         [](const DriverPrivate& p) {
             // Compares all 17 bytes and not just the text up to the first zero, so no remains of
             // the refused text may stay behind the terminator.
             EXPECT_EQ(std::string(p.PanelText, sizeof p.PanelText), std::string(17, '\0'));
             EXPECT_EQ(p.Flags2, 1u);
         }},
        {"user name with a kanji lead byte", [](DriverPrivate& p) {
             // These two bytes are one double-byte character in Shift-JIS. The panel texts accept
             // single-byte characters, so the lead byte 0x8A makes the whole name invalid.
             std::strcpy(p.PanelUserName, "\x8A\xBF");
             p.Flags2 = 1 | devmode_flag2::PanelShowsUserName;
         },
         [](const DriverPrivate& p) {
             EXPECT_EQ(p.PanelUserName[0], 0);
             EXPECT_EQ(p.Flags2, 1u);
         }},
        {"user name with a control byte", [](DriverPrivate& p) {
             std::strcpy(p.PanelUserName, "AB\r\nC");
             p.Flags2 = 1 | devmode_flag2::PanelShowsText;
         },
         [](const DriverPrivate& p) {
             EXPECT_EQ(p.PanelUserName[0], 0);
             // Emptying the user name must not touch the flag of the other text, which the set-up
             // left on.
             EXPECT_EQ(p.Flags2, 1u | devmode_flag2::PanelShowsText);
         }},
        {"half-width katakana and symbols stay", [](DriverPrivate& p) {
             // The bytes 0xA1 and 0xDF are the two ends of the half-width katakana range, so the
             // row also fixes the limits of what is accepted.
             std::strcpy(p.PanelText, "\xB1\xB2 ABC-_!#\xA1\xDF");
             p.Flags2 = 1 | devmode_flag2::PanelShowsText;
         },
         [](const DriverPrivate& p) {
             EXPECT_EQ(std::string(p.PanelText), "\xB1\xB2 ABC-_!#\xA1\xDF");
             EXPECT_EQ(p.Flags2, 1u | devmode_flag2::PanelShowsText);
         }},
        {"both panel texts shown", [](DriverPrivate& p) {
             p.Flags2 = 1 | devmode_flag2::PanelShowsText | devmode_flag2::PanelShowsUserName;
         },
         [](const DriverPrivate& p) { EXPECT_EQ(p.Flags2, 1u | devmode_flag2::PanelShowsUserName); }},
    };
    DriverDevmode base{};
    SetDefaultDevmode(&base, nullptr, nullptr, TRUE);
    // The defaults must be normal themselves; otherwise a row could pass or fail because of a
    // field it never touched.
    EXPECT_EQ(IsDriverPrivateNormal(&base.Private), TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriverPrivate p = base.Private;
        c.set(p);
        NormalizeDriverPrivate(&p);
        c.check(p);
        // Ties the two functions together: whatever NormalizeDriverPrivate leaves must satisfy
        // IsDriverPrivateNormal, so a rule added to one of them has to be added to the other.
        EXPECT_EQ(IsDriverPrivateNormal(&p), TRUE);
    }
}

// ---- records that claim more than they hold ----------------------------------------

TEST_F(DevmodeMerge, BoundedRecords) {
    struct Case {
        const char* what;
        WORD size;
        WORD extra;
        WORD specVersion;
        size_t given;  // bytes handed in
        BOOL result;
    };
    // The size fields end at byte 72, so 71 bytes are refused. The form name ends at byte 166, and
    // records shorter than that are still merged for the fields they hold. The claimed sizes do
    // not matter when fewer bytes are given: 0xFFFF with 220 bytes succeeds. The last row fails
    // because neither its size nor its own field gives a version.
    const Case cases[] = {
        // A short public part is merged as far as it goes.
        {"public part ends before the form name", 150, 0, 0x300, 150, TRUE},
        {"old record without dmCollate", 100, 0, 0x30A, 100, TRUE},
        {"fewer bytes than the form name needs", 220, 452, 0x401, 165, TRUE},
        {"fewer bytes than the header", 220, 452, 0x401, 71, FALSE},
        {"just the fields read", 166, 0, 0x300, 166, TRUE},
        {"huge claimed sizes", 0xFFFF, 0xFFFF, 0x401, 220, TRUE},
        {"private part claimed beyond the buffer", 220, 452, 0x401, 300, TRUE},
        {"unknown size without a version", 200, 0, 0, 200, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        DEVMODEW pub{};
        pub.dmSize = c.size;
        pub.dmDriverExtra = c.extra;
        pub.dmSpecVersion = c.specVersion;
        pub.dmFields = DM_COPIES;
        pub.dmCopies = 7;
        // Exactly `given` bytes, so that any read beyond them is caught by the sanitizers.
        const auto* head = reinterpret_cast<const uint8_t*>(&pub);
        std::vector<uint8_t> exact(head, head + std::min(c.given, sizeof pub));
        exact.resize(c.given, 0);
        EXPECT_EQ(MergeDevmodeBytes(&target_, exact.data(), exact.size(), duplex_.Get()), c.result);
        if (c.result) {
            // dmCopies lies at bytes 86 and 87, inside each of the accepted records, so the 7 has
            // to arrive even from the 100-byte one.
            EXPECT_EQ(target_.Public.dmCopies, 7);
        } else {
            EXPECT_EQ(RecordBytes(target_), original_);
        }
    }
}

TEST_F(DevmodeMerge, UnalignedRecord) {
    Incoming in(220, 452);
    in.priv = OurPrivatePart(target_);
    in.pub.dmFields = DM_ORIENTATION;
    in.pub.dmOrientation = 2;
    const std::vector<uint8_t> bytes = in.Bytes();
    // One extra byte moves the record to an odd address. Reading its WORD and DWORD fields through
    // a plain structure pointer would then be a misaligned access, so the merge has to copy the
    // bytes out first.
    std::vector<uint8_t> shifted(bytes.size() + 1);
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
    ASSERT_EQ(MergeDevmodeBytes(&target_, shifted.data() + 1, bytes.size(), duplex_.Get()), TRUE);
    EXPECT_EQ(target_.Public.dmOrientation, 2);
    EXPECT_EQ(target_.Private.Zoom, 250);
}

TEST_F(DevmodeMerge, OneWorkCopyAndNothingLeft) {
    Incoming in(220, 452);
    in.priv = OurPrivatePart(target_);
    const std::vector<uint8_t> bytes = in.Bytes();
    const long live = LiveCoreBlocks();
    // Sets the call counters back to zero, since the set-up may have allocated already and the
    // count below is meant for this merge alone.
    standin::ResetFaults();
    ASSERT_EQ(MergeDevmode(&target_, reinterpret_cast<const DEVMODEW*>(bytes.data()), duplex_.Get()), TRUE);
    EXPECT_EQ(standin::CallCount(kCoreAllocService), 1);
    EXPECT_EQ(LiveCoreBlocks(), live);
}

TEST_F(DevmodeMerge, AllocationFailureLeavesTheTarget) {
    Incoming in(220, 452);
    in.priv = OurPrivatePart(target_);
    in.pub.dmFields = DM_COPIES;
    in.pub.dmCopies = 5;
    const std::vector<uint8_t> bytes = in.Bytes();
    // Makes the first allocation of the merge fail. The copies value needs no private part, yet it
    // must not be taken either: the merge is done as a whole or not at all.
    standin::FailAt(kCoreAllocService, 1);
    EXPECT_EQ(MergeDevmode(&target_, reinterpret_cast<const DEVMODEW*>(bytes.data()), duplex_.Get()), FALSE);
    EXPECT_EQ(RecordBytes(target_), original_);
}

// ---- effective device mode ---------------------------------------------------------

class EffectiveDevmode : public DevmodeMerge {
protected:
    void SetUp() override {
        DevmodeMerge::SetUp();
        // A store in memory starts empty for each test, so the printer name can be used again from
        // one test to the next.
        ASSERT_TRUE(standin::spooler::OpenStore(":memory:"));
    }
    void TearDown() override {
        // The handle belongs to the store, so it is closed before the store is. It is null in
        // tests that add no printer and when the set-up stopped early.
        if (printer_ != nullptr) ClosePrinter(printer_);
        standin::spooler::CloseStore();
        DevmodeMerge::TearDown();
    }
    // Adds a printer whose default device mode is `devMode` and opens it.
    void AddPrinter(const std::vector<uint8_t>& devMode) {
        standin::spooler::PrinterSetup setup;
        setup.name = u"Tessaline";
        setup.devMode = devMode;
        ASSERT_TRUE(standin::spooler::AddPrinter(setup));
        // The call takes a writable string, so it gets a local copy of the name. The handle goes
        // into printer_, which TearDown closes.
        std::u16string name = setup.name;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    }
    HANDLE printer_ = nullptr;
};

TEST_F(EffectiveDevmode, DefaultsThenPrinterThenCaller) {
    Incoming stored(220, 452);
    stored.priv = OurPrivatePart(target_);
    // The printer sets both copies and orientation, while the caller sets just the orientation.
    // Copies must therefore survive from the printer and the orientation must be replaced, which
    // fixes the order of the two merges.
    stored.pub.dmFields = DM_COPIES | DM_ORIENTATION;
    stored.pub.dmCopies = 3;
    stored.pub.dmOrientation = 2;
    AddPrinter(stored.Bytes());

    Incoming caller(220, 0);
    caller.pub.dmFields = DM_ORIENTATION;
    caller.pub.dmOrientation = 1;
    const std::vector<uint8_t> callerBytes = caller.Bytes();

    DriverDevmode out;
    // Fills the output with rubbish first, so a field that the function forgets to set cannot pass
    // for a zero default.
    std::memset(&out, 0xCC, sizeof out);
    BuildEffectiveDevmode(&out, reinterpret_cast<const DEVMODEW*>(callerBytes.data()), printer_, u"Tessaline",
                          duplex_.Get());
    EXPECT_EQ(out.Public.dmCopies, 3);       // the printer's
    EXPECT_EQ(out.Public.dmOrientation, 1);  // the caller's over the printer's
    EXPECT_EQ(out.Private.Zoom, 250);        // the printer's private part
    EXPECT_EQ(std::u16string(out.Public.dmDeviceName), u"Tessaline");
    EXPECT_EQ(out.Public.dmSize, flavour::kPublicDevmodeSize);
}

TEST_F(EffectiveDevmode, StoredRecordIsReadOnlyWithinTheSpoolersBlock) {
    // 200 bytes stored under sizes that claim 220 + 452: the sanitizers catch a read past
    // the block that the spooler's answer came in.
    Incoming stored(220, 452);
    stored.priv = OurPrivatePart(target_);
    stored.pub.dmFields = DM_COPIES;
    stored.pub.dmCopies = 3;
    std::vector<uint8_t> bytes = stored.Bytes();
    // 200 bytes still hold the public fields up to the form name but no private byte, so the
    // printer's copies are merged and its private part is not.
    bytes.resize(200);
    AddPrinter(bytes);
    DriverDevmode out{};
    BuildEffectiveDevmode(&out, nullptr, printer_, u"Tessaline", duplex_.Get());
    EXPECT_EQ(out.Public.dmCopies, 3);
    EXPECT_EQ(out.Private.Zoom, 100);  // no whole private part: ours stays
}

TEST_F(EffectiveDevmode, FailedPrinterQueryStillMergesTheCaller) {
    Incoming stored(220, 0);
    stored.pub.dmFields = DM_COPIES;
    stored.pub.dmCopies = 3;
    AddPrinter(stored.Bytes());
    // The query fails each time it is called, so the printer's 3 copies are out of reach. The
    // result must be the defaults with the caller's record on top, and not a failure.
    standin::FailAlways(flavour::kKernelMode ? standin::Service::EngGetPrinter : standin::Service::GetPrinter, true);

    Incoming caller(220, 0);
    caller.pub.dmFields = DM_ORIENTATION;
    caller.pub.dmOrientation = 2;
    const std::vector<uint8_t> callerBytes = caller.Bytes();
    const long live = LiveCoreBlocks();
    DriverDevmode out{};
    BuildEffectiveDevmode(&out, reinterpret_cast<const DEVMODEW*>(callerBytes.data()), printer_, nullptr,
                          duplex_.Get());
    EXPECT_EQ(out.Public.dmCopies, 1);
    EXPECT_EQ(out.Public.dmOrientation, 2);
    // The failed query must give back any block it took for the answer.
    EXPECT_EQ(LiveCoreBlocks(), live);
}

// Fails the first allocation, then the second and so on, until a run asks for fewer than n. Each
// run must end in one of two ways: the function reports failure, or it succeeds with the caller's
// settings in place. A change in the number of allocations needs no change to the loop as long as
// there are fewer than 49.
TEST_F(EffectiveDevmode, MergeWithoutItsWorkCopyFails) {
    // A printer record and the caller's record, each with a whole private part: a merge
    // that cannot get its work copy fails the whole, never a record quietly left out.
    Incoming stored(220, 452);
    stored.priv = OurPrivatePart(target_);
    stored.pub.dmFields = DM_COPIES;
    stored.pub.dmCopies = 3;
    AddPrinter(stored.Bytes());
    Incoming caller(220, 452);
    caller.priv = OurPrivatePart(target_);
    // The printer's part has 4 pages per sheet, so the 2 here tells which of the two records the
    // result came from.
    caller.priv.PagesPerSheet = 2;
    std::memcpy(caller.priv.ComputerName, u"KEIRI", sizeof(u"KEIRI"));
    caller.pub.dmFields = DM_ORIENTATION;
    caller.pub.dmOrientation = 2;
    const std::vector<uint8_t> callerBytes = caller.Bytes();
    const auto* callerRecord = reinterpret_cast<const DEVMODEW*>(callerBytes.data());
    // The result without any failure. The last run, in which no allocation is hit, has to match it
    // byte for byte.
    DriverDevmode reference{};
    ASSERT_TRUE(BuildEffectiveDevmode(&reference, callerRecord, printer_, u"Tessaline", duplex_.Get()));

    const standin::Service alloc = flavour::kKernelMode ? standin::Service::EngAllocMem : standin::Service::GlobalAlloc;
    int failed = 0;
    for (int n = 1; n < 50; ++n) {
        SCOPED_TRACE(n);
        standin::ResetFaults();
        standin::FailAt(alloc, n);
        const long live = LiveCoreBlocks();
        DriverDevmode out{};
        const BOOL made = BuildEffectiveDevmode(&out, callerRecord, printer_, u"Tessaline", duplex_.Get());
        // Has to be read before ResetFaults, which also clears the counters.
        const long calls = standin::CallCount(alloc);
        standin::ResetFaults();
        EXPECT_EQ(LiveCoreBlocks(), live);
        // Fewer than n allocations were made, so the armed failure was never reached: this run was
        // an ordinary one and all allocations have been tried.
        if (calls < n) {
            ASSERT_TRUE(made);
            EXPECT_EQ(RecordBytes(out), RecordBytes(reference));
            break;
        }
        if (!made) {
            ++failed;
            continue;
        }
        // Only the printer query may fail over to the defaults; the caller's settings stay.
        EXPECT_EQ(out.Public.dmOrientation, 2);
        EXPECT_EQ(out.Private.PagesPerSheet, 2);
        EXPECT_EQ(std::u16string(out.Private.ComputerName), u"KEIRI");
    }
    // Exactly two failures are allowed to fail the whole, one for each merge. Failures in other
    // allocations must have ended in the successful branch above.
    EXPECT_EQ(failed, 2) << "the work copies of the printer's and the caller's merge";
}

TEST_F(EffectiveDevmode, FailedCodePageConversionFails) {
    // The model's paper names are matched to the form in UTF-16: a name that cannot be
    // converted must not be taken for another paper.
    if constexpr (!flavour::kKernelMode) GTEST_SKIP() << "the engine's conversion is the one that can be failed";
    // Has no upper limit of its own. It ends with the first run that makes fewer than n
    // conversions, because the armed failure is then not reached.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        standin::ResetFaults();
        standin::FailAt(standin::Service::EngMultiByteToWideChar, n);
        EngSetLastError(0);
        DriverDevmode out{};
        const BOOL made = BuildEffectiveDevmode(&out, nullptr, nullptr, u"Tessaline", duplex_.Get());
        const long calls = standin::CallCount(standin::Service::EngMultiByteToWideChar);
        standin::ResetFaults();
        if (calls < n) {
            EXPECT_TRUE(made);
            // If no name were converted, the first run would end the loop at n = 1 with nothing
            // tested; this check turns that into a failure.
            EXPECT_GT(n, 1) << "the defaults convert the model's paper names";
            break;
        }
        EXPECT_FALSE(made);
        // The error code tells a failed conversion apart from a failed allocation, so a caller can
        // see why there is no device mode.
        EXPECT_EQ(EngGetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST_F(EffectiveDevmode, NoPrinterNoCaller) {
    DriverDevmode out{};
    BuildEffectiveDevmode(&out, nullptr, nullptr, u"X", duplex_.Get());
    DriverDevmode defaults{};
    // The paper choice must be asked of DefaultPaperIsA4 here, because the function under test
    // follows the system's setting, while the fixture's target always starts with A4.
    SetDefaultDevmode(&defaults, u"X", duplex_.Get(), DefaultPaperIsA4());
    EXPECT_EQ(RecordBytes(out), RecordBytes(defaults));
}

// ---- conversion out and the spooler's conversion -----------------------------------

TEST_F(DevmodeMerge, ConvertOutTakesTheSmallerLayout) {
    // Marks the MP unit so that its place in the output can be checked against the layout that was
    // written.
    target_.Private.Units[kUnitMP] = {9, 5};
    // A caller's record larger than ours gets our layout.
    constexpr WORD kOwn = flavour::kPublicDevmodeSize;
    constexpr WORD kOwnSpec = flavour::kNt351 ? 0x320 : 0x401;
    struct Case {
        const char* what;
        WORD inSize;
        WORD inExtra;
        WORD outSize;
        WORD outExtra;
        WORD outSpec;
    };
    // The caller's record only describes the layout it wants; the contents come from target_. Each
    // part is limited to the smaller of the two sizes, so 300 + 600 bytes gives this build's own
    // size + 452, and a caller without a private part gets none.
    const Case cases[] = {
        {"NT 3.51 caller", 188, 452, 188, 452, 0x320},
        {"NT 4.0 caller", 220, 452, kOwn, 452, kOwnSpec},
        {"caller without a private part", 220, 0, kOwn, 0, kOwnSpec},
        {"larger caller", 300, 600, kOwn, 452, kOwnSpec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Incoming in(c.inSize, c.inExtra);
        const std::vector<uint8_t> inBytes = in.Bytes();
        std::vector<uint8_t> out(1000, 0);
        auto* o = reinterpret_cast<DEVMODEW*>(out.data());
        ASSERT_EQ(ConvertDevmodeOut(&target_, reinterpret_cast<const DEVMODEW*>(inBytes.data()), o), TRUE);
        EXPECT_EQ(o->dmSize, c.outSize);
        EXPECT_EQ(o->dmDriverExtra, c.outExtra);
        EXPECT_EQ(o->dmSpecVersion, c.outSpec);
        // The caller's record is all zeros apart from its sizes and version, so A4 can only have
        // come from the target.
        EXPECT_EQ(std::u16string(o->dmFormName), u"A4");
        if (c.outExtra == 452) {
            DriverPrivate p;
            std::memcpy(&p, out.data() + c.outSize, sizeof p);
            // The place of MP goes by the layout written and not by the build: a 188-byte record
            // has it at 5, which needs the exchange when the NT 4.0 build writes it.
            const uint32_t mpIndex = c.outSize == 188 ? 5 : 4;
            EXPECT_EQ(p.Units[mpIndex].Value, 5);
            EXPECT_EQ(p.Signature, kDriverSignature);
        }
        // Nothing written past the converted record.
        EXPECT_TRUE(std::all_of(out.begin() + c.outSize + c.outExtra, out.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(DevmodeMerge, ConvertOutWithoutInputCopiesTheWholeRecord) {
    // Eight bytes more than the record, filled with 0xEE; the first of them shows that the copy
    // stops at the record's end.
    std::vector<uint8_t> out(sizeof(DriverDevmode) + 8, 0xEE);
    ASSERT_EQ(ConvertDevmodeOut(&target_, nullptr, reinterpret_cast<DEVMODEW*>(out.data())), TRUE);
    EXPECT_TRUE(std::equal(original_.begin(), original_.end(), out.begin()));
    EXPECT_EQ(out[sizeof(DriverDevmode)], 0xEE);
}

TEST(CommonConvertDevmode, ModeSizeOutput) {
    struct Case {
        const char* what;
        DWORD mode;
        DWORD cb;
        bool out;
        bool in;
        LONG result;
        DWORD cbAfter;
        DWORD error;  // 0: left as it was
    };
    // Sizes are 220 + 452 = 672 for the current layout and 188 + 452 = 640 for NT 3.51. Modes 2
    // and 4 answer a small or missing buffer with error 122 and the size needed in cb, so a caller
    // can ask first and allocate then. Mode 1 has no such query: it gives error 87 and leaves cb
    // alone. Success returns 1, or 2 when the driver's default was written.
    const Case cases[] = {
        {"to current", 1, 672, true, true, 1, 672, 0},
        {"to current, buffer too small", 1, 671, true, true, 0, 671, 87},
        {"to current, no output", 1, 672, false, true, 0, 672, 87},
        {"to current, no input", 1, 672, true, false, 0, 672, 87},
        {"to NT 3.51", 2, 640, true, true, 1, 640, 0},
        {"to NT 3.51, larger buffer", 2, 700, true, true, 1, 640, 0},
        {"to NT 3.51, size query", 2, 100, true, true, 0, 640, 122},
        {"to NT 3.51, no output", 2, 1000, false, true, 0, 640, 122},
        {"to NT 3.51, no input", 2, 640, true, false, 0, 640, 87},
        {"driver default", 4, 672, true, true, 2, 672, 0},
        {"driver default, size query", 4, 100, true, true, 0, 672, 122},
        {"driver default, no output", 4, 672, false, true, 0, 672, 122},
        {"unknown mode 3", 3, 672, true, true, 0, 672, 87},
        {"unknown mode 0", 0, 672, true, true, 0, 672, 87},
    };
    DriverDevmode source{};
    SetDefaultDevmode(&source, u"Tessaline", nullptr, TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out(1000, 0);
        auto* o = reinterpret_cast<DEVMODEW*>(out.data());
        // Mode 1 converts into the layout that the output record declares, so its sizes and
        // version have to be there before the call.
        o->dmSize = 220;
        o->dmDriverExtra = 452;
        o->dmSpecVersion = 0x401;
        DWORD cb = c.cb;
        // The rows that expect error 0 check that a successful call leaves the last error alone,
        // which needs a known starting value.
        ClearLastError();
        const LONG result = CommonConvertDevmode(u"Tessaline", c.in ? AsDevmodeW(&source) : nullptr,
                                                 c.out ? o : nullptr, &cb, c.mode, &kDriverVersionInfo);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(cb, c.cbAfter);
        EXPECT_EQ(LastError(), c.error);
        // In mode 2 the output's declared layout is replaced: the record began as 220 bytes with
        // version 0x401 and must now describe itself as an NT 3.51 one.
        if (c.mode == 2 && result == 1) {
            EXPECT_EQ(o->dmSize, 188);
            EXPECT_EQ(o->dmSpecVersion, 0x320);
            EXPECT_EQ(o->dmDriverVersion, 0x350);
            EXPECT_EQ(o->dmDriverExtra, 452);
            EXPECT_EQ(std::u16string(o->dmDeviceName), u"Tessaline");
        }
    }
    ClearLastError();
    // Without a pointer to the size there is nowhere to report the size needed, so this is an
    // invalid parameter and not a size query.
    EXPECT_EQ(CommonConvertDevmode(nullptr, nullptr, nullptr, nullptr, 1, &kDriverVersionInfo), 0);
    EXPECT_EQ(LastError(), 87u);
}

TEST(CommonConvertDevmode, Nt351RoundTripKeepsEveryUnit) {
    DriverDevmode source{};
    SetDefaultDevmode(&source, nullptr, nullptr, TRUE);
    for (uint32_t i = 0; i < kUnitCount; ++i)
        source.Private.Units[i] = {static_cast<uint16_t>(i), static_cast<uint16_t>(100 + i)};
    // This buffer declares no layout, unlike the one below: mode 2 writes the sizes and versions
    // of the NT 3.51 record itself.
    std::vector<uint8_t> nt351(640, 0);
    DWORD cb = 640;
    ASSERT_EQ(CommonConvertDevmode(nullptr, AsDevmodeW(&source), reinterpret_cast<DEVMODEW*>(nt351.data()), &cb, 2,
                                   &kDriverVersionInfo),
              1);
    std::vector<uint8_t> back(672, 0);
    auto* b = reinterpret_cast<DEVMODEW*>(back.data());
    // For the way back the output must say that it wants the NT 4.0 layout, or mode 1 would have
    // nothing to convert to.
    b->dmSize = 220;
    b->dmDriverExtra = 452;
    b->dmSpecVersion = 0x401;
    cb = 672;
    ASSERT_EQ(CommonConvertDevmode(nullptr, reinterpret_cast<const DEVMODEW*>(nt351.data()), b, &cb, 1,
                                   &kDriverVersionInfo),
              1);
    DriverPrivate p;
    std::memcpy(&p, back.data() + 220, sizeof p);
    // Whatever the source's generation, the round trip ends in the NT 4.0 order.
    const bool sourceIsNt4 = !flavour::kNt351;
    for (uint32_t i = 0; i < kUnitCount; ++i) {
        SCOPED_TRACE(i);
        // From an NT 4.0 source the two exchanges cancel out and unit i comes back as 100 + i.
        // From an NT 3.51 source there is a single exchange on the way back, so unit 4 holds 105
        // and unit 5 holds 104.
        const uint32_t from = (!sourceIsNt4 && (i == 4 || i == 5)) ? 9 - i : i;
        EXPECT_EQ(p.Units[i].Value, 100 + from);
    }
}

}  // namespace
