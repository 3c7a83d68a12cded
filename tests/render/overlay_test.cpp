// The form overlay: the check of the form file at device set-up (a table of header cases
// against the status bits and the device mode it leaves), device names and files that
// change after the check, and the registration's bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/form_file_header.h"
#include "core/model_cache.h"
#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "render/output.h"
#include "render/overlay.h"
#include "render/pdev.h"
#include "tests/form_file_builder.h"
#include "tests/render/sample_printer.h"

namespace {

namespace fs = std::filesystem;
using namespace render_test;

// Short names for the status bits the check can leave in OverlayStatus. A status of zero means the
// form was accepted, or that no overlay was asked for.
constexpr uint32_t kNotForm = overlay_status::NotOverlayFile;
constexpr uint32_t kNoPaper = overlay_status::PaperNotUsable;
constexpr uint32_t kNoOpen = overlay_status::CannotOpen;
// The paper source the check is expected to leave when the form names no usable bin, as the header
// cases below show.
constexpr SHORT kAuto = DMBIN_FORMSOURCE;

// Reads in binary mode, so CR LF pairs reach the caller unchanged and can be matched byte for
// byte. A file that cannot be opened gives an empty string.
std::string ReadWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// FS "<1/240,i." ESC "L000" FS "u1,1." (1C 3C 31 2F 32 34 30 2C 69 2E 1B 4C 30 30 30 1C 75
// 31 2C 31 2E): the start of every registration.
const std::string kStart = "\x1C<1/240,i.\x1BL000\x1Cu1,1.";
// FS "U" ESC "T" "01" ESC "Q" FS "06F1-002" FS "07S2-" "0001" FS "p2," "100" "5" "."
// FS "06F2-000" FS "c,,0" ",1" ",4" "." FS "u2,1,S.": what follows the data for the
// example header.
const std::string kExampleSettings = "\x1CU\x1BT01\x1BQ\x1C" "06F1-002\x1C" "07S2-0001\x1Cp2,1005.\x1C"
                                     "06F2-000\x1C" "c,,0,1,4.\x1Cu2,1,S.";

// Gives each test a printer with the sample data file and a folder that stands in for the drives.
// A test writes a form with PutForm, calls Init to get a device record whose set-up has already
// run the check, and then looks at that record or calls the overlay functions itself.
class OverlayTest : public SamplePrinterTest {
protected:
    OverlayTest() : SamplePrinterTest(u"Tessaline A3 Overlay") {}

    void SetUp() override {
        // The base set-up goes first, because AskForOverlay at the end edits devmode_ and must not
        // be overwritten.
        SamplePrinterTest::SetUp();
        // The process id and the test name keep test processes that run side by side out of each
        // other's folder.
        folder_ = fs::temp_directory_path() / ("qel-overlay-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an aborted run could hold an old form file.
        // It is removed before the new one is made.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        standin::SetDriveRoot(folder_.string());
        AskForOverlay("FORM01");
    }
    void TearDown() override {
        SamplePrinterTest::TearDown();
        standin::SetDriveRoot("");
        fs::remove_all(folder_);
    }

    // The device mode asks for the overlay of Q:\FORMS\<name>.fn2.
    void AskForOverlay(const char* name) {
        // Added with OR, so the other overlay flags of the device mode stay as they were.
        devmode_.Private.OverlayFlags |= overlay_flag::Print;
        std::memset(devmode_.Private.OverlayDir, 0, sizeof devmode_.Private.OverlayDir);
        std::strcpy(devmode_.Private.OverlayDir, "Q:\\FORMS");
        // The whole field is cleared before the copy, since one test calls this repeatedly with
        // names of different lengths. After NUL.TXT, copying COM1 alone would leave the tail of
        // the longer name behind the terminator. strcpy does no bounds check, so a name must fit
        // the field with its terminator.
        std::memset(devmode_.Private.OverlayName, 0, sizeof devmode_.Private.OverlayName);
        std::strcpy(devmode_.Private.OverlayName, name);
    }
    // Writes the form file; on disk its name is upper case, as a DOS tool leaves it.
    void PutForm(const std::string& bytes, const std::string& name = "FORM01") {
        form_test::WriteFile(FormPath(name), bytes);
    }
    // Drive Q: is the subfolder q of the drive root, so Q:\FORMS\FORM01.fn2 is looked for at
    // folder_/q/FORMS/FORM01.FN2. The extension differs in case on purpose: the lookup has to
    // ignore case to find the file at all.
    fs::path FormPath(const std::string& name = "FORM01") const { return folder_ / "q" / "FORMS" / (name + ".FN2"); }
    static std::string Example(uint32_t dataBytes = 1000) {
        return form_test::FormFileBytes(form_test::ExampleHeader(dataBytes), form_test::PatternData(dataBytes));
    }
    // What the record holds for the printer.
    static std::string Pending(const PrinterPdev* pdev) {
        // The length comes from cbOutBuf and not from a terminator, so a NUL byte wrongly sent
        // would show up in the comparison.
        return std::string(reinterpret_cast<const char*>(pdev->ajOutBuf), pdev->cbOutBuf);
    }

    fs::path folder_;
};

// ---- the check ----------------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    // Runs after ExampleHeader has set the data range for dataBytes, so a case can overwrite
    // DataStart or DataEnd with values that no longer match the file.
    std::function<void(FormFileHeader&)> header;  // changes to the example header
    uint32_t dataBytes;
    int fileBytes;             // -1: header and data whole; else the file is cut to this
    uint16_t overlayFlags;     // added to Print
    uint32_t status;
    // The fields from here on are expected even when the form is refused. The refused rows all
    // keep A4, the automatic source and portrait.
    const char16_t* formName;  // after the check
    SHORT source;
    SHORT orientation;
    bool compatible;
};

// Runs the check directly on a copy of the device mode, whose starting flags are chosen so that
// each expected result differs from a value merely left alone in at least one row.
TEST_F(OverlayTest, HeaderCasesGiveStatusAndDeviceMode) {
    constexpr uint16_t kTurn = overlay_flag::OrientationFromForm;
    // The range cases follow from a header of 220 bytes. With 10 data bytes the file has 230, and
    // DataEnd is the offset just past the data, so 230 is the last good value and 231 is refused.
    // A start of 219 lies in the header, and 226 to 225 runs backwards. An empty range, 220 to
    // 220, is accepted. For the bins, hoppers 1 to 3 give sources 256 to 258 and tray 1 gives 260,
    // but a postcard form keeps the automatic source whatever its bin says.
    const std::vector<HeaderCase> cases = {
        {"the example", [](FormFileHeader&) {}, 1000, -1, 0, 0, u"A4", kAuto, 1, false},
        {"not ORV", [](FormFileHeader& h) { h.Identification[2] = 'W'; }, 10, -1, 0, kNotForm, u"A4", kAuto, 1, false},
        {"ORV alone is enough here", [](FormFileHeader& h) { std::memset(h.Identification + 3, 0, 61); }, 10, -1, 0,
         0, u"A4", kAuto, 1, false},
        {"description language 1", [](FormFileHeader& h) { h.Language = 1; }, 10, -1, 0, kNotForm, u"A4", kAuto, 1,
         false},
        {"format version 1.1", [](FormFileHeader& h) { h.FormatVersion = 0x10001; }, 10, -1, 0, kNotForm, u"A4",
         kAuto, 1, false},
        {"a file of 219 bytes", [](FormFileHeader&) {}, 0, 219, 0, kNotForm, u"A4", kAuto, 1, false},
        {"a file of 100 bytes", [](FormFileHeader&) {}, 0, 100, 0, kNotForm, u"A4", kAuto, 1, false},
        {"a header alone with an empty range", [](FormFileHeader&) {}, 0, -1, 0, 0, u"A4", kAuto, 1, false},
        {"data starting inside the header", [](FormFileHeader& h) { h.DataStart = 219; }, 10, -1, 0, kNotForm, u"A4",
         kAuto, 1, false},
        {"data start after its end", [](FormFileHeader& h) { h.DataStart = 226; h.DataEnd = 225; }, 10, -1, 0,
         kNotForm, u"A4", kAuto, 1, false},
        {"data end beyond the file", [](FormFileHeader& h) { h.DataEnd = 231; }, 10, -1, 0, kNotForm, u"A4", kAuto, 1,
         false},
        {"data end far beyond the file", [](FormFileHeader& h) { h.DataEnd = 0xFFFFFFFF; }, 10, -1, 0, kNotForm,
         u"A4", kAuto, 1, false},
        {"an unlisted paper pair gives A4", [](FormFileHeader& h) { h.FormPaper = 0x400; h.PrintPaper = 0x100; }, 10,
         -1, 0, 0, u"A4", kAuto, 1, false},
        {"A3 printed on A4", [](FormFileHeader& h) { h.FormPaper = 1024; h.PrintPaper = 512; }, 10, -1, 0, 0,
         u"A3->A4", kAuto, 1, false},
        {"bin hopper 1", [](FormFileHeader& h) { h.InputBin = 1; }, 10, -1, 0, 0, u"A4", 256, 1, false},
        {"bin hopper 2", [](FormFileHeader& h) { h.InputBin = 0x100; }, 10, -1, 0, 0, u"A4", 257, 1, false},
        {"bin hopper 3", [](FormFileHeader& h) { h.InputBin = 0x10000; }, 10, -1, 0, 0, u"A4", 258, 1, false},
        {"bin tray 1 is the MP tray", [](FormFileHeader& h) { h.InputBin = 0x1000000; }, 10, -1, 0, 0, u"A4", 260, 1,
         false},
        {"bin hopper 4 is automatic", [](FormFileHeader& h) { h.InputBin = 0x10; }, 10, -1, 0, 0, u"A4", kAuto, 1,
         false},
        {"bin hopper 1 with a postcard form",
         [](FormFileHeader& h) { h.InputBin = 1; h.FormPaper = 1; h.PrintPaper = 1; }, 10, -1, 0, 0, u"はがき", kAuto,
         1, false},
        {"byte 217 the compatible area", [](FormFileHeader& h) { h.PrintableArea = 0; }, 10, -1, 0, 0, u"A4", kAuto,
         1, true},
        {"byte 217 other bits, bit 4 set", [](FormFileHeader& h) { h.PrintableArea = 0x1F; }, 10, -1, 0, 0, u"A4",
         kAuto, 1, false},
        {"byte 217 bit 4 clear", [](FormFileHeader& h) { h.PrintableArea = 0xEF; }, 10, -1, 0, 0, u"A4", kAuto, 1,
         true},
        {"landscape form, orientation taken", [](FormFileHeader& h) { h.FormOrientation = 'L'; }, 10, -1, kTurn, 0,
         u"A4", kAuto, 2, false},
        {"lower-case landscape", [](FormFileHeader& h) { h.FormOrientation = 'l'; }, 10, -1, kTurn, 0, u"A4", kAuto,
         2, false},
        {"landscape form, orientation kept", [](FormFileHeader& h) { h.FormOrientation = 'L'; }, 10, -1, 0, 0,
         u"A4", kAuto, 1, false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormFileHeader header = form_test::ExampleHeader(c.dataBytes);
        c.header(header);
        std::string bytes = form_test::FormFileBytes(header, form_test::PatternData(c.dataBytes));
        // Cuts the header itself: 219 bytes is one short of a whole header, so it must be refused
        // before any field is relied on.
        if (c.fileBytes >= 0) bytes.resize(static_cast<size_t>(c.fileBytes));
        PutForm(bytes);

        // Init has already run the check once on the record's own device mode. The call below runs
        // it again on dm, where the row controls the flags.
        PrinterPdev* p = Init();
        DriverDevmode dm = devmode_;
        dm.Private.OverlayFlags =
            static_cast<uint16_t>((dm.Private.OverlayFlags & ~overlay_flag::OrientationFromForm) | c.overlayFlags);
        // Set beforehand, so that a refused row proves the check clears it. CompatibleM is cleared
        // for the opposite reason: the rows that expect it prove the check sets it.
        dm.Private.Flags |= devmode_flag::OverlayInForce;
        dm.Private.Flags &= ~devmode_flag::CompatibleM;
        // Starts in portrait, so a 2 afterwards can come only from the form's landscape letter.
        dm.Public.dmOrientation = 1;
        CheckOverlaySettings(p, printer_, &dm, model_);

        EXPECT_EQ(dm.Private.OverlayStatus, c.status);
        const bool ok = c.status == 0;
        // A refusal drops both the in-force mark and the request to print, so later code that
        // looks at either one sees no overlay.
        EXPECT_EQ((dm.Private.Flags & devmode_flag::OverlayInForce) != 0, ok);
        EXPECT_EQ((dm.Private.OverlayFlags & overlay_flag::Print) != 0, ok);
        EXPECT_EQ(p->fOverlayHeader, ok ? 1u : 0u);
        // Both sides are turned into strings to compare the text up to the terminator. Comparing
        // the arrays directly would compare addresses.
        EXPECT_EQ(std::u16string(dm.Public.dmFormName), std::u16string(c.formName));
        EXPECT_EQ(dm.Public.dmDefaultSource, c.source);
        EXPECT_EQ(dm.Public.dmOrientation, c.orientation);
        EXPECT_EQ((dm.Private.Flags & devmode_flag::CompatibleM) != 0, c.compatible);
    }
}

TEST_F(OverlayTest, EveryRowOfThePaperTable) {
    struct Row {
        uint32_t form;
        uint32_t print;
        uint32_t code;
        const char16_t* name;
    };
    // The pair is looked up as a whole, and its order matters: 1024 on 512 is A3->A4 with code
    // 258, while 512 on 1024 is A4->A3 with code 263. The last two rows are in no table row and
    // fall back to 9, the code of plain A4.
    const std::vector<Row> rows = {
        {1, 1, 257, u"はがき"},          {2, 2, 1, u"Letter"},           {256, 256, 11, u"A5"},
        {512, 512, 9, u"A4"},            {1024, 1024, 8, u"A3"},         {4096, 4096, 13, u"B5 (JIS)"},
        {8192, 8192, 12, u"B4 (JIS)"},   {1024, 512, 258, u"A3->A4"},    {1024, 8192, 259, u"A3->B4"},
        {8192, 512, 260, u"B4->A4"},     {8192, 4096, 261, u"B4->B5"},   {512, 4096, 262, u"A4->B5"},
        {512, 1024, 263, u"A4->A3"},     {512, 8192, 264, u"A4->B4"},    {8192, 1024, 265, u"B4->A3"},
        {4096, 512, 266, u"B5->A4"},     {4096, 8192, 267, u"B5->B4"},   {512, 0x80000200, 268, u"A4x2->A4"},
        {4096, 0x80001000, 269, u"B5x2->B5"}, {32, 8192, 270, u"LP->B4"}, {32, 512, 271, u"LP->A4"},
        {0x400, 0x200 | 0x400, 9, u"A4"},  // an unlisted pair
        {0, 0, 9, u"A4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // The third argument is the code returned for an unlisted pair. The same pair then goes
        // through the whole check, which must end in the matching form name.
        EXPECT_EQ(OverlayPaperCode(row.form, row.print, kOverlayDefaultPaper), row.code);
        FormFileHeader header = form_test::ExampleHeader(4);
        header.FormPaper = row.form;
        header.PrintPaper = row.print;
        PutForm(form_test::FormFileBytes(header, "abcd"));
        PrinterPdev* p = Init();
        DriverDevmode dm = devmode_;
        CheckOverlaySettings(p, printer_, &dm, model_);
        // An unlisted pair is not an error: it too ends with status zero and A4.
        EXPECT_EQ(dm.Private.OverlayStatus, 0u);
        EXPECT_EQ(std::u16string(dm.Public.dmFormName), std::u16string(row.name));
    }
}

TEST_F(OverlayTest, PaperTheModelLacksIsRefused) {
    // The sample model without its A4 and A3->A4 page sizes.
    std::string text = ReadWhole(std::string(QEL_SAMPLES_DIR) + "/TESSA3.DAT");
    // Each line is given with both line endings, because the CR before the LF keeps one pattern
    // from matching the other kind of file. A pattern that is not found is skipped.
    for (const std::string line : {"*PageSize A4: \"A4\"\r\n", "*PageSize A3->A4: \"A3->A4\"\r\n",
                                   "*PageSize A4: \"A4\"\n", "*PageSize A3->A4: \"A3->A4\"\n"}) {
        const size_t at = text.find(line);
        if (at != std::string::npos) text.erase(at, line.size());
    }
    // Guards the test itself. If the data file's wording changed and nothing was erased, the model
    // would still have A4 and the refusals below would say nothing.
    ASSERT_EQ(text.find("*PageSize A4:"), std::string::npos);
    // Kept in the test's folder, so TearDown removes it with the rest.
    const fs::path modelPath = folder_ / "SMALL.DAT";
    form_test::WriteFile(modelPath, text);
    const std::u16string wide = Wide(modelPath.string());
    ModelData* small = LoadModelData(wide.c_str());
    ASSERT_NE(small, nullptr);

    // 512 on 512 asks for A4 and 1024 on 512 for A3->A4, the two sizes taken out above.
    for (const uint32_t form : {512u, 1024u}) {
        SCOPED_TRACE(form);
        FormFileHeader header = form_test::ExampleHeader(4);
        header.FormPaper = form;
        header.PrintPaper = 512;
        PutForm(form_test::FormFileBytes(header, "abcd"));
        PrinterPdev* p = Init();
        DriverDevmode dm = devmode_;
        // The reduced model takes the place of model_. The paper table test accepts the same two
        // pairs with model_, so the missing page size is what makes the difference here.
        CheckOverlaySettings(p, printer_, &dm, small);
        EXPECT_EQ(dm.Private.OverlayStatus, kNoPaper);
        EXPECT_EQ(dm.Private.Flags & devmode_flag::OverlayInForce, 0u);
    }
    ReleaseModelData(small);
}

// No form file is written, so every name ends in the same status. Whether the engine was asked to
// load a file is what tells a refused device name from an ordinary missing file.
TEST_F(OverlayTest, MissingFileAndDeviceNames) {
    struct Case {
        const char* name;
        bool opened;  // the engine was asked to load a file
    };
    // Device names match in either case and with an extension, as in NUL.TXT and lpt9.x. COM and
    // LPT need a digit from 1 to 9, so COM0 and LPT are ordinary names, as are longer words such
    // as CONS and NULL.
    const std::vector<Case> cases = {
        {"FORM01", true}, {"CON", false},  {"con", false},  {"Prn", false},  {"AUX", false},
        {"NUL.TXT", false}, {"COM1", false}, {"com9", false}, {"LPT1", false}, {"lpt9.x", false},
        {"COM0", true},   {"LPT", true},   {"CONS", true},  {"NULL", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AskForOverlay(c.name);
        EXPECT_EQ(IsDeviceFileName(c.name), !c.opened);
        // The call count runs on across the cases, so each one compares against its own starting
        // value.
        const long before = standin::CallCount(standin::Service::EngLoadModule);
        PrinterPdev* p = Init();
        EXPECT_EQ(p->dm.Private.OverlayStatus, kNoOpen);
        EXPECT_EQ(p->dm.Private.Flags & devmode_flag::OverlayInForce, 0u);
        EXPECT_EQ(p->dm.Private.OverlayFlags & overlay_flag::Print, 0u);
        // An ordinary name gives exactly one load attempt, with no retry under another name.
        EXPECT_EQ(standin::CallCount(standin::Service::EngLoadModule) - before, c.opened ? 1 : 0);
    }
}

TEST_F(OverlayTest, InitPdevRunsTheCheck) {
    // An application's overlay bit with no overlay asked for does not survive set-up.
    devmode_.Private.OverlayFlags &= static_cast<uint16_t>(~overlay_flag::Print);
    devmode_.Private.Flags |= devmode_flag::OverlayInForce;
    PutForm(Example());
    // Taken before Init, since the load to be ruled out would happen during set-up.
    const long before = standin::CallCount(standin::Service::EngLoadModule);
    PrinterPdev* p = Init();
    EXPECT_EQ(p->dm.Private.Flags & devmode_flag::OverlayInForce, 0u);
    EXPECT_EQ(p->dm.Private.OverlayStatus, 0u);
    // No file is looked at when no overlay is asked for.
    EXPECT_EQ(standin::CallCount(standin::Service::EngLoadModule), before);

    // Asked for, with the file's name in another case than on disk.
    AskForOverlay("form01");
    p = Init();
    EXPECT_NE(p->dm.Private.Flags & devmode_flag::OverlayInForce, 0u);
    EXPECT_EQ(p->dm.Private.OverlayStatus, 0u);
    // DataEnd counts from the start of the file, so 1000 data bytes end at the header size plus
    // 1000. The match also shows that the header read by the check is kept in the record.
    EXPECT_EQ(p->OverlayHeader.DataEnd, kFormFileHeaderSize + 1000);
}

// Opening a FIFO for reading normally blocks until a writer opens it. There is no writer here, so
// a plain blocking open would hang this test instead of failing it.
TEST_F(OverlayTest, FifoAtTheFormPathIsRefusedWithoutWaiting) {
    const fs::path fifo = FormPath();
    // mkfifo does not create missing parent folders, and no PutForm call has run in this test.
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PrinterPdev* p = Init();
    EXPECT_EQ(p->dm.Private.OverlayStatus, kNoOpen);
    EXPECT_EQ(p->dm.Private.Flags & devmode_flag::OverlayInForce, 0u);
}

// ---- the registration ---------------------------------------------------------------------

TEST_F(OverlayTest, ExampleRegistrationBytes) {
    const std::string data = form_test::PatternData(1000);
    PutForm(form_test::FormFileBytes(form_test::ExampleHeader(1000), data));
    PrinterPdev* p = Init();
    // Drops anything set-up may have left in the buffer, so that what is compared comes from
    // SendOverlay alone.
    ResetOutputBuffer(p);
    ASSERT_TRUE(SendOverlay(p));
    EXPECT_NE(p->flJob & job_flag::OverlaySent, 0u);
    // The registration is 21 bytes of start, 1000 of data and 63 of settings. These 1084 bytes fit
    // in the empty 4096-byte buffer, so all of it can be compared there without a flush.
    EXPECT_EQ(Pending(p), kStart + data + kExampleSettings);
}

TEST_F(OverlayTest, FieldsEndAtControlBytesAndEdgeValues) {
    struct Case {
        const char* name;
        std::function<void(FormFileHeader&)> header;
        std::string settings;  // from FS "U" to the end
    };
    // List bit n adds ",n" after the fixed 0, so a zero mask gives "c,,0." and 0xFF adds 1 to 7. A
    // pitch suffix of 0 or 5 is appended to the pitch, and 7 is left out: 100 stays 100. Print
    // mode x falls back to ESC "H" and font mode 9 to 06F1-000. Screen mode 2 sends 06F2-200,
    // while 1 sends no 06F2 command at all.
    const std::vector<Case> cases = {
        {"list byte zero", [](FormFileHeader& h) { h.ListMask = 0; },
         "\x1CU\x1BT01\x1BQ\x1C" "06F1-002\x1C" "07S2-0001\x1Cp2,1005.\x1C" "06F2-000\x1C" "c,,0.\x1Cu2,1,S."},
        {"every list bit, bit 0 ignored", [](FormFileHeader& h) { h.ListMask = 0xFF; },
         "\x1CU\x1BT01\x1BQ\x1C" "06F1-002\x1C" "07S2-0001\x1Cp2,1005.\x1C" "06F2-000\x1C"
         "c,,0,1,2,3,4,5,6,7.\x1Cu2,1,S."},
        {"pitch suffix neither 0 nor 5, other modes",
         [](FormFileHeader& h) { h.PitchSuffix = '7'; h.PrintMode = 'E'; h.FontMode = '3'; h.ScreenMode = '2'; },
         "\x1CU\x1BT01\x1B" "E\x1C" "06F1-003\x1C" "07S2-0001\x1Cp2,100.\x1C" "06F2-200\x1C" "c,,0,1,4.\x1Cu2,1,S."},
        {"fonts given, NUL in the second place, other modes",
         [](FormFileHeader& h) {
             // memcpy with a count is needed because the NUL in the middle would stop a string
             // copy. The field ends at that NUL, so A is sent and C is not.
             std::memcpy(h.FontL, "A\0C", 3);
             std::memcpy(h.FontSlash, "XYZ", 3);
             h.PrintMode = 'x';
             h.FontMode = '9';
             h.ScreenMode = '1';
             h.PitchSuffix = '0';
         },
         "\x1CU\x1BLA\x1B/XYZ\x1BT01\x1BH\x1C" "06F1-000\x1C" "07S2-0001\x1Cp2,1000.\x1C" "c,,0,1,4.\x1Cu2,1,S."},
        {"control and high bytes end a field",
         [](FormFileHeader& h) {
             // The literal is split because a hex escape takes in every hex digit after it, and
             // the E would become part of the number. The ESC comes first, so the field is empty
             // and only the bare ESC "T" goes out.
             std::memcpy(h.FontT, "\x1B" "E", 2);
             std::memcpy(h.SizeField, "00\x1C" "Z", 4);
             // The byte FF ends the pitch after its 1, and the example's suffix 5 is still
             // appended, which gives "p2,15.".
             std::memcpy(h.PitchField, "1\xFF" "0", 3);
         },
         "\x1CU\x1BT\x1BQ\x1C" "06F1-002\x1C" "07S2-00\x1Cp2,15.\x1C" "06F2-000\x1C" "c,,0,1,4.\x1Cu2,1,S."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFileHeader header = form_test::ExampleHeader(3);
        c.header(header);
        PutForm(form_test::FormFileBytes(header, "abc"));
        PrinterPdev* p = Init();
        ResetOutputBuffer(p);
        ASSERT_TRUE(SendOverlay(p));
        EXPECT_EQ(Pending(p), kStart + "abc" + c.settings);
    }
}

TEST_F(OverlayTest, CountedFieldWidths) {
    PrinterPdev* p = Init();
    // 78 letters and two NULs, so even the width of 79 stays inside the array.
    const char field[80] = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // 62 is the widest field that is written. At 63 the result is empty and not the first 62
    // letters: a width over the limit is refused whole, never cut down.
    for (const auto& [width, text] : std::vector<std::pair<uint32_t, std::string>>{
             {0, ""}, {1, "A"}, {62, std::string(field, 62)}, {63, ""}, {79, ""}}) {
        SCOPED_TRACE(width);
        ResetOutputBuffer(p);
        WriteCountedField(p, field, width);
        EXPECT_EQ(Pending(p), text);
    }
}

// The file is opened again when the overlay is sent, so it may no longer be the one that was
// checked. SendOverlay still succeeds in each case and puts "NOT Create" where data it cannot read
// in full would have gone.
TEST_F(OverlayTest, FileChangedAfterTheCheck) {
    const std::string settings = kExampleSettings;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string data;
    };
    // The checked range is 220 to 228. A file cut to 225 still holds five of the eight bytes, but
    // none of them are sent.
    const std::vector<Case> cases = {
        {"unchanged", [](const fs::path&) {}, "abcdefgh"},
        {"removed", [](const fs::path& f) { fs::remove(f); }, "NOT Create"},
        {"cut short of the range", [](const fs::path& f) { fs::resize_file(f, 225); }, "NOT Create"},
        {"emptied", [](const fs::path& f) { fs::resize_file(f, 0); }, "NOT Create"},
        // Another header cannot bring in settings that were never checked: they come from
        // the header the check read; the data range too.
        {"swapped for another form",
         [](const fs::path& f) {
             // This form has the same length, so the checked range still fits. Had the new header
             // been used, its start of 224 would give only EFGH and its print mode would send ESC
             // "E" in place of ESC "Q".
             FormFileHeader other = form_test::ExampleHeader(8);
             other.PrintMode = 'E';
             other.DataStart = 224;
             std::memcpy(other.FontL, "\x1B\x1B\x1B", 3);
             form_test::WriteFile(f, form_test::FormFileBytes(other, "ABCDEFGH"));
         },
         "ABCDEFGH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because the one before may have removed, cut or replaced the
        // file.
        PutForm(form_test::FormFileBytes(form_test::ExampleHeader(8), "abcdefgh"));
        PrinterPdev* p = Init();
        ASSERT_EQ(p->dm.Private.OverlayStatus, 0u);
        // The change has to fall between Init, which reads and checks the header, and SendOverlay,
        // which reads the data.
        c.change(FormPath());
        ResetOutputBuffer(p);
        ASSERT_TRUE(SendOverlay(p));
        EXPECT_EQ(Pending(p), kStart + c.data + settings);
    }
}

TEST_F(OverlayTest, FailedCheckSendsNothing) {
    // 300 bytes are more than a whole header, so the refusal comes from the contents and not from
    // the length.
    PutForm(std::string(300, 'x'));
    PrinterPdev* p = Init();
    ASSERT_EQ(p->dm.Private.OverlayStatus, kNotForm);
    ResetOutputBuffer(p);
    // A refused form gives FALSE and no output, unlike a file lost after a good check, which still
    // gets its registration with the substitute text.
    EXPECT_FALSE(SendOverlay(p));
    EXPECT_EQ(p->cbOutBuf, 0u);
    EXPECT_EQ(p->flJob & job_flag::OverlaySent, 0u);
}

}  // namespace
