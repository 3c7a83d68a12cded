// The device-mode record: its byte layout and defaults, the snapshot, the bounded name
// copy, the default-paper locale rule and the form-overlay file path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/flavour.h"
#include "platform/base/testing.h"
#include "tests/core/devmode_test_model.h"

namespace {

using devmode_test::TestModel;

// Writes little-endian values at byte offsets of an expected record, independently of
// the driver's structs.
class ByteImage {
public:
    // Starts from zeros, so each offset the expected record does not mention is a claim that the
    // driver stores zero there, padding and unused tails of text fields included.
    explicit ByteImage(size_t size) : bytes_(size, 0) {}
    // The other writers all end here, and at() throws on an offset outside the record, so a wrong
    // offset fails the test instead of corrupting memory.
    void U8(size_t at, uint8_t v) { bytes_.at(at) = v; }
    // Low byte first, done with shifts so the result does not depend on the host: 452 (0x01C4) is
    // stored as C4 01.
    void U16(size_t at, uint16_t v) {
        U8(at, static_cast<uint8_t>(v));
        U8(at + 1, static_cast<uint8_t>(v >> 8));
    }
    // Low half first: dmFields 0x00014703 becomes 03 47 01 00.
    void U32(size_t at, uint32_t v) {
        U16(at, static_cast<uint16_t>(v));
        U16(at + 2, static_cast<uint16_t>(v >> 16));
    }
    // Writes no terminator; the zero after the text comes from the constructor. Characters are two
    // bytes apart, so "A4" at 102 fills bytes 102 to 105.
    void Wide(size_t at, const std::u16string& s) {
        for (size_t i = 0; i < s.size(); ++i) U16(at + 2 * i, s[i]);
    }
    void Ansi(size_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) U8(at + i, static_cast<uint8_t>(s[i]));
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Lists the offsets at which two records differ (empty when equal).
std::string Differences(const std::vector<uint8_t>& expected, const void* actual) {
    // Only the expected length is known here, so actual must point to at least that many bytes.
    // The caller asserts that the sizes match first.
    const auto* bytes = static_cast<const uint8_t*>(actual);
    std::string out;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != bytes[i]) {
            // Collects every difference instead of stopping at the first, so a shifted field can
            // be recognised from its run of offsets. Offsets and values are decimal.
            out += "@" + std::to_string(i) + ": expected " + std::to_string(expected[i]) + " got " +
                   std::to_string(bytes[i]) + "\n";
        }
    }
    return out;
}

// The default record of this flavour written out from the record's table: device name
// "Tessaline", 600 dpi, A4, no duplex unit, offsets 50.
std::vector<uint8_t> GoldenDefaultRecord() {
    const bool nt351 = flavour::kNt351;
    // Offsets below 188 in the public part are common to both flavours; the private part moves by
    // 32 bytes. With its 452 bytes the whole record is 640 bytes on NT 3.51 and 672 on NT 4.0.
    const size_t p = nt351 ? 188 : 220;  // start of the private part
    ByteImage r(p + 452);
    r.Wide(0, u"Tessaline");
    r.U16(64, nt351 ? 0x0320 : 0x0401);  // dmSpecVersion
    r.U16(66, nt351 ? 0x0350 : 0x0400);  // dmDriverVersion
    r.U16(68, static_cast<uint16_t>(p)); // dmSize
    r.U16(70, 452);                      // dmDriverExtra
    // The duplex bit 0x1000 is absent because the model has no duplex unit, yet dmDuplex below
    // still holds 1, the simplex value. The colour and scale bits are also clear although those
    // fields are filled.
    r.U32(72, 0x00014703);               // dmFields
    r.U16(76, 1);                        // dmOrientation
    r.U16(78, 9);                        // dmPaperSize
    r.U16(84, 100);                      // dmScale
    r.U16(86, 1);                        // dmCopies
    // 15 is DMBIN_FORMSOURCE: the tray follows from the form.
    r.U16(88, 15);                       // dmDefaultSource
    r.U16(90, 600);                      // dmPrintQuality
    r.U16(92, 1);                        // dmColor
    r.U16(94, 1);                        // dmDuplex
    r.U16(98, 3);                        // dmTTOption
    r.Wide(102, u"A4");                  // dmFormName

    // 4 leaves bit 0 clear, and bit 0 is what the path tests below use to turn the overlay on.
    r.U16(p + 0, 4);                      // OverlayFlags
    r.U16(p + 144, 1);                    // OverlayWord1
    // Sixteen characters end at p + 168, so the four bytes before the signature stay zero and
    // terminate the text.
    r.Ansi(p + 152, "VTRX Level2 Form");  // OverlayType
    r.Ansi(p + 172, "MDEQ");              // Signature 0x5145444D: 4D 44 45 51
    r.U32(p + 176, 0x502D39D3);           // Flags: D3 39 2D 50
    r.U32(p + 180, 0xC2000001);           // Flags2: 01 00 00 C2
    // The first eight words of a 24-byte block. Its last four words stay zero, and the units start
    // right behind it at 192 + 24 = 216.
    const uint16_t colour[] = {24, 0, 0, 10000, 10000, 10000, 0, 10000};
    for (size_t i = 0; i < 8; ++i) r.U16(p + 192 + 2 * i, colour[i]);
    const uint16_t unitsNt4[9][2] = {{11, 1},    {13, 2},   {13, 2},  {1, 2},   {11, 1},
                                     {11, 2001}, {1, 1001}, {11, 1},  {1, 1001}};
    // Each pair is a unit's Flags and Value. Against NT 4.0, rows 4 and 5 change places and row 7
    // has Flags 0 instead of 11. The private layout is otherwise the same, so a record read with
    // the other flavour's order would swap two units unnoticed.
    const uint16_t unitsNt351[9][2] = {{11, 1},    {13, 2},   {13, 2}, {1, 2},   {11, 2001},
                                       {11, 1},    {1, 1001}, {0, 1},  {1, 1001}};
    for (size_t i = 0; i < 9; ++i) {
        const uint16_t* unit = nt351 ? unitsNt351[i] : unitsNt4[i];
        r.U16(p + 216 + 4 * i, unit[0]);
        r.U16(p + 218 + 4 * i, unit[1]);
    }
    r.U32(p + 256, 8192);  // MemoryKB
    r.U16(p + 262, 3);     // Density
    for (size_t i = 0; i < 3; ++i) r.U16(p + 264 + 2 * i, 1);  // SorterBins
    r.U16(p + 272, 1);     // PagesPerSheet
    r.U16(p + 274, 100);   // Zoom
    // 50 is the fallback: the simplex model describes only B4, so there is no A4 imageable area to
    // take the offsets from.
    for (size_t i = 0; i < 4; ++i) r.U32(p + 276 + 4 * i, 50);  // Offsets
    // From here on the record repeats values stored earlier. SetDefaultDevmode must therefore take
    // the snapshot after the fields it copies have their final values.
    r.U16(p + 360, 9);          // SnapPaperSize
    r.Wide(p + 362, u"A4");     // SnapFormName
    r.U16(p + 426, 1);          // SnapOrientation
    r.U16(p + 428, 15);         // SnapDefaultSource
    r.U16(p + 430, 1);          // SnapDuplex
    r.U16(p + 432, 4);          // SnapOverlayFlags
    r.U32(p + 436, 0x502D39D3); // SnapFlags
    r.U32(p + 440, 0xC2000001);
    // The three layout words mirror OutputPaper, PagesPerSheet and Zoom: 0, 1 and 100. They end at
    // p + 450, so the last two bytes of the record are padding and must be zero.
    r.U16(p + 444, 0);          // SnapLayout
    r.U16(p + 446, 1);
    r.U16(p + 448, 100);
    return r.Bytes();
}

// gtest builds a new fixture for each test, so both models are packed afresh and dm_ starts
// zeroed.
class DevmodeDefaults : public ::testing::Test {
protected:
    TestModel duplex_{devmode_test::kDuplexModel};
    TestModel simplex_{devmode_test::kSimplexModel};
    DriverDevmode dm_{};
};

TEST_F(DevmodeDefaults, GoldenRecordByteForByte) {
    const std::vector<uint8_t> golden = GoldenDefaultRecord();
    // Stops the test on a size mismatch, because Differences would otherwise read past the end of
    // dm_.
    ASSERT_EQ(golden.size(), sizeof(DriverDevmode));
    // Fill with garbage first: every byte must be written, padding included.
    std::memset(&dm_, 0xA5, sizeof dm_);
    EXPECT_EQ(SetDefaultDevmode(&dm_, u"Tessaline", simplex_.Get(), TRUE), TRUE);
    EXPECT_EQ(Differences(golden, &dm_), "");
    // The signature's stored bytes, spelled out.
    const uint8_t* sig = reinterpret_cast<const uint8_t*>(&dm_) + flavour::kPublicDevmodeSize + 172;
    // Compares memory with literal bytes, so the byte order is checked without relying on
    // ByteImage.
    EXPECT_EQ(std::vector<uint8_t>(sig, sig + 4), (std::vector<uint8_t>{0x4D, 0x44, 0x45, 0x51}));
}

TEST_F(DevmodeDefaults, ModelDecidesDuplexFieldAndOffsets) {
    SetDefaultDevmode(&dm_, nullptr, duplex_.Get(), TRUE);
    // Differs from the simplex value 0x14703 by 0x1000, the DM_DUPLEX bit.
    EXPECT_EQ(dm_.Public.dmFields, 0x15703u);
    // A4's imageable area left 20, top 30 (1/100 inch): 30 x 254 / 100 = 76, 20 x 254 / 100 = 50.
    EXPECT_EQ(dm_.Private.Offsets[0], 76);
    // Integer division drops the fraction: 5080 / 100 is 50. That equals the fallback, so the 76
    // of the top offset is what shows the model was used. The array holds the top and left pair
    // twice.
    EXPECT_EQ(dm_.Private.Offsets[1], 50);
    EXPECT_EQ(dm_.Private.Offsets[2], 76);
    EXPECT_EQ(dm_.Private.Offsets[3], 50);
    // A null device name is accepted and stored as an empty one.
    EXPECT_EQ(dm_.Public.dmDeviceName[0], 0);

    // Reuses the filled record: the duplex bit must go away, so the call has to set dmFields
    // afresh and not add to it.
    SetDefaultDevmode(&dm_, nullptr, simplex_.Get(), TRUE);
    EXPECT_EQ(dm_.Public.dmFields, 0x14703u);
}

TEST_F(DevmodeDefaults, OffsetsTakeOnlyTheExactlyNamedPaper) {
    struct Case {
        const char* model;
        // Passed as the last argument of SetDefaultDevmode: TRUE asks for A4 defaults, FALSE for
        // Letter.
        BOOL a4;
        int32_t top;
        int32_t left;
    };
    // In the first row an accepted "a4" would give a top of 76, so 50 proves the fallback. In the
    // second, 25 x 254 / 100 = 63.5 is cut to 63 and -3 x 254 / 100 = -7.62 to -7: truncation is
    // toward zero, and negative offsets are kept, not clamped.
    const Case cases[] = {
        // Case-sensitive name: "a4" is not A4.
        {"*DefaultResolution: 600\n*PageSize a4: \"\"\n*ImageableArea a4: \"20 0 577 30\"\n", TRUE, 50, 50},
        // Letter defaults look for "Letter".
        {"*DefaultResolution: 600\n*PageSize Letter: \"\"\n*ImageableArea Letter: \"25 0 600 -3\"\n", FALSE, -7, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        TestModel model(c.model);
        SetDefaultDevmode(&dm_, nullptr, model.Get(), c.a4);
        EXPECT_EQ(dm_.Private.Offsets[0], c.top);
        EXPECT_EQ(dm_.Private.Offsets[1], c.left);
        EXPECT_EQ(dm_.Private.Offsets[2], c.top);
        EXPECT_EQ(dm_.Private.Offsets[3], c.left);
    }
}

TEST_F(DevmodeDefaults, LetterPaper) {
    SetDefaultDevmode(&dm_, u"P", simplex_.Get(), FALSE);
    EXPECT_EQ(dm_.Public.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(std::u16string(dm_.Public.dmFormName), u"Letter");
    // No separate FillDevmodeSnapshot call is made, so SetDefaultDevmode itself has to bring the
    // snapshot into line with the paper it chose.
    EXPECT_EQ(dm_.Private.SnapPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(std::u16string(dm_.Private.SnapFormName), u"Letter");
}

TEST_F(DevmodeDefaults, LongDeviceNameIsCutAndTerminated) {
    const std::u16string forty(40, u'N');
    SetDefaultDevmode(&dm_, forty.c_str(), simplex_.Get(), TRUE);
    // Takes exactly 32 characters by count, because a full NT 3.51 name has no NUL to stop at.
    const std::u16string stored(dm_.Public.dmDeviceName, 32);
    if constexpr (flavour::kNt351) {
        // The NT 3.51 record keeps 32 characters and no terminator.
        EXPECT_EQ(stored, std::u16string(32, u'N'));
    } else {
        EXPECT_EQ(stored, std::u16string(31, u'N') + u'\0');
    }
}

// Code must reach a unit through its kUnit constant, since the same index means different units in
// the two flavours: 4 is the manual unit on NT 3.51 and MP on NT 4.0.
TEST_F(DevmodeDefaults, UnitOrderOfTheFlavour) {
    SetDefaultDevmode(&dm_, nullptr, simplex_.Get(), TRUE);
    EXPECT_EQ(dm_.Private.Units[kUnitMP].Value, 1);
    EXPECT_EQ(dm_.Private.Units[kUnitManual].Value, 2001);
    if constexpr (flavour::kNt351) {
        EXPECT_EQ(kUnitManual, 4u);
        EXPECT_EQ(dm_.Private.Units[kUnitDuplex].Flags, 0);
    } else {
        EXPECT_EQ(kUnitMP, 4u);
        EXPECT_EQ(dm_.Private.Units[kUnitDuplex].Flags, 11);
    }
}

TEST_F(DevmodeDefaults, SnapshotCopiesTheTrackedFields) {
    SetDefaultDevmode(&dm_, nullptr, simplex_.Get(), TRUE);
    // Every value set from here on differs from the default that SetDefaultDevmode has already put
    // in the snapshot. A field that FillDevmodeSnapshot fails to copy therefore keeps its old
    // value and is caught.
    dm_.Public.dmPaperSize = DMPAPER_B4;
    CopyWideBounded(dm_.Public.dmFormName, u"B4 (JIS)", 32);
    dm_.Public.dmOrientation = DMORIENT_LANDSCAPE;
    // Values from 256 (DMBIN_USER) up are the driver's own trays, so the snapshot has to carry
    // more than the standard numbers.
    dm_.Public.dmDefaultSource = 257;
    dm_.Public.dmDuplex = 2;
    dm_.Private.OverlayFlags = 5;
    dm_.Private.Flags = 0x11;
    dm_.Private.Flags2 = 0x22;
    dm_.Private.OutputPaper = 7;
    dm_.Private.PagesPerSheet = 4;
    dm_.Private.Zoom = 55;
    EXPECT_EQ(FillDevmodeSnapshot(&dm_), TRUE);
    const DriverPrivate& p = dm_.Private;
    EXPECT_EQ(p.SnapPaperSize, DMPAPER_B4);
    EXPECT_EQ(std::u16string(p.SnapFormName), u"B4 (JIS)");
    EXPECT_EQ(p.SnapOrientation, 2);
    EXPECT_EQ(p.SnapDefaultSource, 257);
    EXPECT_EQ(p.SnapDuplex, 2);
    EXPECT_EQ(p.SnapOverlayFlags, 5);
    EXPECT_EQ(p.SnapFlags[0], 0x11u);
    EXPECT_EQ(p.SnapFlags[1], 0x22u);
    EXPECT_EQ(p.SnapLayout[0], 7);
    EXPECT_EQ(p.SnapLayout[1], 4);
    EXPECT_EQ(p.SnapLayout[2], 55);
}

TEST_F(DevmodeDefaults, SnapshotOfAnUnterminatedFormNameStaysTerminated) {
    SetDefaultDevmode(&dm_, nullptr, simplex_.Get(), TRUE);
    // Fills all 32 characters, as a damaged or foreign record could. The snapshot must cut to 31
    // and add the NUL; building the string below from a bare pointer depends on it.
    for (WCHAR& c : dm_.Public.dmFormName) c = u'F';
    FillDevmodeSnapshot(&dm_);
    EXPECT_EQ(std::u16string(dm_.Private.SnapFormName), std::u16string(31, u'F'));
}

TEST(CopyWideBounded, TerminatesAndZeroFills) {
    struct Case {
        const char* what;
        const char16_t* src;
        // Counts characters of the destination, terminator included, so at most n - 1 are copied.
        uint32_t n;
        std::u16string expected;  // the whole field after the copy ('#' = untouched)
    };
    // The explicit lengths keep the embedded NULs, where a plain literal would end at the first
    // one. For "ab" with n = 5 the field reads a, b, three NULs, then the untouched '#': the rest
    // of the n characters is cleared, not just terminated.
    const Case cases[] = {
        {"n = 0 leaves the field", u"abc", 0, u"######"},
        {"n = 1 holds only the NUL", u"abc", 1, std::u16string(1, 0) + u"#####"},
        {"short source is zero-filled", u"ab", 5, std::u16string(u"ab\0\0\0", 5) + u"#"},
        {"n - 1 characters fit", u"abcd", 5, std::u16string(u"abcd\0", 5) + u"#"},
        {"long source is cut", u"abcdefgh", 5, std::u16string(u"abcd\0", 5) + u"#"},
        {"null source is empty", nullptr, 3, std::u16string(3, 0) + u"###"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One longer than the largest n, so a write past n destroys a '#' and fails the
        // comparison.
        std::u16string field(6, u'#');
        CopyWideBounded(field.data(), c.src, c.n);
        EXPECT_EQ(field, c.expected);
    }
}

TEST(DefaultPaperIsA4, CountryRule) {
    struct Case {
        int country;
        BOOL a4;
    };
    // The values sit on both sides of each boundary: countries 1, 2, 50 to 59 and 500 to 599 get
    // Letter, the others A4. So 49 and 60 are A4 while 50 and 59 are Letter.
    const Case cases[] = {{1, FALSE},   {2, FALSE},   {3, TRUE},    {49, TRUE},  {50, FALSE}, {52, FALSE},
                          {59, FALSE},  {60, TRUE},   {81, TRUE},   {499, TRUE}, {500, FALSE}, {505, FALSE},
                          {599, FALSE}, {600, TRUE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.country);
        standin::SetLocaleCountry(c.country);
        // Only the NT 4.0 user-interface library follows the locale.
        const bool followsLocale = !flavour::kGraphics && !flavour::kNt351;
        // The graphics library and the NT 3.51 flavour answer TRUE for every country, even 1.
        EXPECT_EQ(DefaultPaperIsA4(), followsLocale ? c.a4 : TRUE);
    }
    // Leaves country 81 set for later tests instead of the last row's 600.
    standin::SetLocaleCountry(81);
}

TEST(DefaultPaperIsA4, UnreadableLocaleGivesLetter) {
    if constexpr (flavour::kGraphics || flavour::kNt351) GTEST_SKIP() << "this library never asks the locale";
    standin::FailAt(standin::Service::GetLocaleInfo, 1);
    // EXPECT, not ASSERT: a failure must not return before ResetFaults has run.
    EXPECT_EQ(DefaultPaperIsA4(), FALSE);
    standin::ResetFaults();
}

// ---- the form-overlay file path ----------------------------------------------------

class FormFilePath : public ::testing::Test {
protected:
    // Null name and null model are both accepted. The table test also calls this between rows to
    // restore a default record.
    void SetUp() override { SetDefaultDevmode(&dm_, nullptr, nullptr, TRUE); }
    // Stores raw bytes into a text field, without a terminator of its own.
    static void Fill(char* field, size_t size, const std::string& bytes) {
        std::memset(field, 0, size);
        // Text shorter than the field is terminated by the zero fill. Text that reaches the
        // field's size leaves no terminator, and anything longer is cut.
        std::memcpy(field, bytes.data(), std::min(size, bytes.size()));
    }
    DriverDevmode dm_{};
};

TEST_F(FormFilePath, Table) {
    struct Case {
        const char* what;
        // Bit 0 turns the overlay on, so 1 means on while 0 and 4 mean off.
        uint16_t overlayFlags;
        std::string dir;
        std::string name;
        std::string path;
        uint32_t status;
        // The expected return value: TRUE only for a full path with directory and name. An empty
        // name still yields "D:\FORMS\" in the buffer but returns FALSE, so a non-empty path does
        // not mean success.
        BOOL complete;
    };
    // 3 + 124 = 127 characters. With a backslash, eight name characters and ".fn2" the path is 127
    // + 1 + 8 + 4 = 140 long, so the output needs at least 141 bytes.
    const std::string dir127 = "C:\\" + std::string(124, 'd');
    // An empty field raises its status bit only while the overlay is on; a malformed one raises it
    // either way, as the rows with flags 0 show. The trailing backslash test must walk whole
    // Shift-JIS characters: looking at the last byte alone, 0x5C, would leave out the separator.
    const Case cases[] = {
        {"plain path", 1, "D:\\FORMS", "INVOICE", "D:\\FORMS\\INVOICE.fn2", 0, TRUE},
        {"no second backslash", 1, "D:\\FORMS\\", "INVOICE", "D:\\FORMS\\INVOICE.fn2", 0, TRUE},
        {"drive root", 1, "d:\\", "A", "d:\\A.fn2", 0, TRUE},
        {"UNC share", 1, "\\\\server\\share", "A", "\\\\server\\share\\A.fn2", 0, TRUE},
        {"longest directory and name", 1, dir127, "12345678", dir127 + "\\12345678.fn2", 0, TRUE},
        {"empty name, overlay on", 1, "D:\\FORMS", "", "D:\\FORMS\\", overlay_status::NoFileName, FALSE},
        {"empty name, overlay off", 0, "D:\\FORMS", "", "D:\\FORMS\\", 0, FALSE},
        {"empty directory, overlay on", 1, "", "A", "", overlay_status::NoDirectory, FALSE},
        {"empty directory, overlay off", 4, "", "A", "", 0, FALSE},
        // Shift-JIS 0x95 0x5C ends in a byte equal to '\' but is one character.
        {"double-byte character before the end", 1, "D:\\\x95\x5C", "A", "D:\\\x95\x5C\\A.fn2", 0, TRUE},
        {"double-byte character in the name", 1, "D:\\F", "\x95\x5C", "D:\\F\\\x95\x5C.fn2", 0, TRUE},
        // Refused directories: empty path and the directory bit, overlay on or off.
        {"relative directory", 1, "FORMS", "A", "", overlay_status::NoDirectory, FALSE},
        {"drive-relative directory", 0, "C:FORMS", "A", "", overlay_status::NoDirectory, FALSE},
        {"rooted without drive", 1, "\\FORMS", "A", "", overlay_status::NoDirectory, FALSE},
        {"forward slash after drive", 1, "C:/FORMS", "A", "", overlay_status::NoDirectory, FALSE},
        {"UNC without share", 1, "\\\\server", "A", "", overlay_status::NoDirectory, FALSE},
        {"UNC with empty share", 1, "\\\\server\\", "A", "", overlay_status::NoDirectory, FALSE},
        {"device namespace", 1, "\\\\.\\pipe", "A", "", overlay_status::NoDirectory, FALSE},
        {"long-path namespace", 1, "\\\\?\\C:\\FORMS", "A", "", overlay_status::NoDirectory, FALSE},
        {"control byte", 1, "C:\\F\nX", "A", "", overlay_status::NoDirectory, FALSE},
        {"cut double-byte character", 1, "C:\\F\x95", "A", "", overlay_status::NoDirectory, FALSE},
        // Refused names: empty path and the name bit.
        {"name with backslash", 1, "C:\\F", "..\\X", "", overlay_status::NoFileName, FALSE},
        {"name with slash", 0, "C:\\F", "A/B", "", overlay_status::NoFileName, FALSE},
        {"name with colon", 1, "C:\\F", "C:X", "", overlay_status::NoFileName, FALSE},
        {"name with dots", 1, "C:\\F", "A..B", "", overlay_status::NoFileName, FALSE},
        {"nine-character name", 1, "C:\\F", "123456789", "", overlay_status::NoFileName, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // BuildFormFilePath adds to OverlayStatus, so without a fresh record one row's bits would
        // leak into the next.
        SetUp();
        dm_.Private.OverlayFlags = c.overlayFlags;
        Fill(dm_.Private.OverlayDir, sizeof dm_.Private.OverlayDir, c.dir);
        Fill(dm_.Private.OverlayName, sizeof dm_.Private.OverlayName, c.name);
        char out[kFormFilePathSize];
        std::memset(out, 0x5A, sizeof out);
        EXPECT_EQ(BuildFormFilePath(&dm_, out), c.complete);
        EXPECT_EQ(std::string(out), c.path);
        // Everything after the path is zero.
        for (size_t i = c.path.size(); i < sizeof out; ++i) ASSERT_EQ(out[i], 0) << "byte " << i;
        EXPECT_EQ(dm_.Private.OverlayStatus, c.status);
    }
}

TEST_F(FormFilePath, UnterminatedFieldsGiveAnEmptyPath) {
    char out[kFormFilePathSize];
    std::memset(dm_.Private.OverlayDir, 'D', sizeof dm_.Private.OverlayDir);
    // The valid "C:\" start leaves the missing terminator as the only reason to refuse the
    // directory.
    dm_.Private.OverlayDir[0] = 'C';
    dm_.Private.OverlayDir[1] = ':';
    dm_.Private.OverlayDir[2] = '\\';
    Fill(dm_.Private.OverlayName, sizeof dm_.Private.OverlayName, "A");
    EXPECT_EQ(BuildFormFilePath(&dm_, out), FALSE);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(dm_.Private.OverlayStatus, overlay_status::NoDirectory);

    // Clears the NoDirectory bit of the first half, so the comparison below sees the name bit
    // alone. OverlayFlags is the default 4 in both halves: the bits appear although the overlay is
    // off.
    SetUp();
    Fill(dm_.Private.OverlayDir, sizeof dm_.Private.OverlayDir, "C:\\F");
    std::memset(dm_.Private.OverlayName, 'N', sizeof dm_.Private.OverlayName);
    EXPECT_EQ(BuildFormFilePath(&dm_, out), FALSE);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(dm_.Private.OverlayStatus, overlay_status::NoFileName);
}

TEST_F(FormFilePath, KeepsEarlierStatusBits) {
    dm_.Private.OverlayFlags = 1;
    dm_.Private.OverlayStatus = overlay_status::CannotOpen;
    char out[kFormFilePathSize];
    BuildFormFilePath(&dm_, out);
    // The new bit is ORed in beside the old one. Directory and name are both empty here, yet
    // NoFileName is not set: the directory is checked first and ends the work.
    EXPECT_EQ(dm_.Private.OverlayStatus, overlay_status::CannotOpen | overlay_status::NoDirectory);
}

}  // namespace
