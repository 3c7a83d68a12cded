// Job start and end through the entry points: whole one-page jobs byte for byte on a file
// port and on a printer port, the PJL variables the device mode drives, the USER and
// TIME values, the printer-agent and accounting blocks, and the reset after the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_data.h"
#include "platform/base/testing.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "render/ddi.h"
#include "render/geometry.h"
#include "render/job.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

constexpr const char16_t* kPrinter = u"Tessaline A3 Job";
// 5 March 2024, midnight: the job id's time field is eight zeros.
constexpr SYSTEMTIME kClock = {2024, 3, 2, 5, 0, 0, 0, 0};
// "01", "QEL" as hex, its CRC-16/ARC, the time of day.
constexpr char kJobId[] = "0151454C0000B46200000000";

// A test calls Enable, may change the record it returns, then runs a job and compares the port's
// bytes. Values in devmode_ must be set before Enable, which builds the record from them; values
// in pdev_ must be set between Enable and DrvStartDoc to reach the job header. A test that enables
// more than once disables the record itself and sets dhpdev_ to null each time.
class JobTest : public SamplePrinterTest {
protected:
    JobTest() : SamplePrinterTest(kPrinter, SampleParts::Device) {}

    void SetUp() override {
        SamplePrinterTest::SetUp();
        // The clock feeds both the job id and the TIME value, so it is fixed before any job
        // starts; otherwise the golden streams would differ from run to run.
        standin::engine::SetLocalTime(kClock);
    }
    void TearDown() override {
        // The record is released while the printer still exists. A test that has already called
        // DrvDisablePDEV leaves null here, which keeps the same handle from being disabled twice.
        if (dhpdev_ != nullptr) DrvDisablePDEV(dhpdev_);
        standin::engine::ClearLocalTime();
        SamplePrinterTest::TearDown();
    }

    // The printer again with another port; the open handle names the printer, so it
    // stays valid.
    void UsePort(const std::u16string& port) {
        // The assertion at the end returns only from this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test when the printer could not be added.
        standin::spooler::PrinterSetup setup;
        setup.name = kPrinter;
        setup.port = port;
        setup.dataFile = kModelFile;
        setup.driverPath = kDriverFile;
        ASSERT_TRUE(standin::spooler::AddPrinter(setup));
    }

    // The record of the fixture's device mode, with the computer name the job id uses.
    PrinterPdev* Enable() {
        dhpdev_ = EnablePdev();
        EXPECT_NE(dhpdev_, nullptr);
        // ASSERT macros cannot be used in a function that returns a value, so a failure is
        // recorded with EXPECT and null is handed back. Callers must test the result with
        // ASSERT_NE before they touch pdev_.
        if (dhpdev_ == nullptr) return nullptr;
        surface_.dhpdev = dhpdev_;
        pdev_ = static_cast<PrinterPdev*>(dhpdev_);
        // The three letters appear in the job id as 51 45 4C, and the checksum after them depends
        // on them too. Changing the name here means changing kJobId and the NAME values in the
        // expected streams.
        CopyWideBounded(pdev_->dm.Private.ComputerName, u"QEL", 17);
        return pdev_;
    }

    // What a drawing call leaves on a page.
    void Draw() {
        // Entering graphics mode writes FS Y, which is why a drawn page shows up in the streams as
        // FS "Yink". The text itself has no meaning to a printer; it only marks where the page's
        // data lands.
        EnterGraphicsMode(pdev_);
        WriteString(pdev_, "ink");
    }

    // DrvStartDoc, one drawn page, DrvEndDoc; the port's bytes.
    std::string RunOnePageJob() {
        // The checks are EXPECT because the function returns a string, so a failed step does not
        // stop the ones after it. The port is not emptied first: a test that runs several jobs
        // must call ClearPort between them, or the result also holds the earlier jobs.
        EXPECT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
        EXPECT_TRUE(DrvStartPage(&surface_));
        Draw();
        EXPECT_TRUE(DrvSendPage(&surface_));
        EXPECT_TRUE(DrvEndDoc(&surface_, 0));
        return Port();
    }

    std::string Port() {
        // The string is built from the iterator range and not from a char pointer, so a zero byte
        // in the output would be kept and not end the text early.
        const std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        return std::string(bytes.begin(), bytes.end());
    }

    // The PJL lines of the header between the NAME line and the start commands.
    std::string HeaderAfterName(const std::string& stream) {
        const size_t start = stream.find("\r\n");
        const size_t end = stream.find("\x1B" "c1");
        // Both marks have to be present: with npos, start + 2 would wrap around to 1 and yield a
        // piece of unrelated text. The empty result makes the caller's comparison fail instead.
        // The end mark also occurs near the end of a job, but find stops at the first one, which
        // closes the header.
        if (start == std::string::npos || end == std::string::npos) return {};
        return stream.substr(start + 2, end - start - 2);
    }

    // Owned by the fixture from Enable until DrvDisablePDEV; not null means that TearDown still
    // has to release it.
    DHPDEV dhpdev_ = nullptr;
    // The same record as dhpdev_, with its real type. It is not cleared when the record is
    // disabled, so it must not be used again until the next Enable.
    PrinterPdev* pdev_ = nullptr;
    // Zeroed except for dhpdev, which Enable fills in; the entry points reach the record through
    // it.
    SURFOBJ surface_{};
};

TEST_F(JobTest, GoldenOnePageJobToFile) {
    ASSERT_NE(Enable(), nullptr);
    // The literals are split after \x1B and \x1C where the next character is a hex digit. Written
    // together, "\x1Bc1" would be read as one long escape, because a hex escape takes in every hex
    // digit that follows it. "\x1CYink" needs no split, since Y is not a hex digit.
    const std::string expected =
        "\x1B%-12345X@PJL JOB NAME=\"0151454C0000B46200000000\"\r\n"
        "@PJL SET COLLATE=OFF\r\n"
        "@PJL SET COPIES=1\r\n"
        "@PJL SET TWINDATA=OFF\r\n"
        "@PJL SET PAPERSORT=ON\r\n"
        "@PJL ENTER LANGUAGE=DEFAULT\r\n"
        "\x1B%-12345X@PJL JOB USER=\"\" TIME=\"202403\"\r\n"
        "@PJL SET LPARM:VTRX MSW068=ON\r\n"
        "@PJL SET LPARM:VTRX MSW014=ON\r\n"
        "@PJL SET LPARM:VTRX MSW094=OFF\r\n"
        "@PJL SET DENSITY=3\r\n"
        "@PJL SET PAPERTYPE0=NORMAL\r\n"
        "@PJL SET NONFIXED0=OFF\r\n"
        "@PJL ENTER LANGUAGE=VTRX\r\n"
        "\x1B" "c1" "\x1C&600." "\x1C" "d240."  // 1B 63 31, 1C 26 36 30 30 2E, 1C 64 32 34 30 2E
        "\x1C" "fPA4."                           // 1C 66 50 41 34 2E: separation set, no tray part
        "\x1CYink"                               // the page's drawing
        "\x1CZ\r\x0C"                            // 1C 5A 0D 0C: the sheet leaves the printer
        "\x1C" "fPC0." "\x1C&0." "\x1B" "c1"     // no accounting block on a file port
        "\x1B%-12345X@PJL EOJ\r\n"
        "@PJL ENTER LANGUAGE=DEFAULT\r\n"
        "\x1B%-12345X@PJL EOJ NAME=\"0151454C0000B46200000000\"\r\n"
        "@PJL ENTER LANGUAGE=DEFAULT\r\n";
    EXPECT_BYTES(RunOnePageJob(), expected);
}

TEST_F(JobTest, GoldenOnePageJobToPrinterPort) {
    ASSERT_NO_FATAL_FAILURE(UsePort(u"LPT1:"));
    // Set before Enable, so that the record is built for three copies at 300 dpi. The start
    // command in the expected stream still says 600, while the MSW014 line changes to OFF.
    devmode_.Public.dmCopies = 3;
    devmode_.Public.dmPrintQuality = 300;
    ASSERT_NE(Enable(), nullptr);
    // Five bytes copy the terminating NUL along with the four letters, so nothing left in the
    // field can follow the name.
    std::memcpy(pdev_->dm.Private.PanelUserName, "TARO", 5);
    pdev_->dm.Private.Flags |= devmode_flag::CompatibleM;
    // The number in front of z counts the z and all the text after it. For the first block that is
    // 1 + 9 + 11 + 10 + 7 + 10 + 9 + 14 + 7 = 78, line ends included; for the closing block it is
    // 1 + 9 + 12 + 7 = 29. The block says COLLATE=0 even though the PJL line of the same job says
    // ON.
    const std::string expected =
        "\x1B%-12345X@PJL JOB NAME=\"0151454C0000B46200000000\"\r\n"
        "@PJL SET COLLATE=ON\r\n"  // collate, 3 copies, collation in the printer
        "@PJL SET COPIES=3\r\n"
        "@PJL SET TWINDATA=ON\r\n"  // job separation on A4 from the automatic source
        "@PJL SET PAPERSORT=ON\r\n"
        "@PJL ENTER LANGUAGE=DEFAULT\r\n"
        "\x1B%-12345X@PJL JOB USER=\"TARO\" TIME=\"202403\"\r\n"
        "@PJL SET LPARM:VTRX MSW068=OFF\r\n"  // CompatibleM
        "@PJL SET LPARM:VTRX MSW014=OFF\r\n"  // fine screen only at 600 dpi
        "@PJL SET LPARM:VTRX MSW094=OFF\r\n"
        "@PJL SET DENSITY=3\r\n"
        "@PJL SET PAPERTYPE0=NORMAL\r\n"
        "@PJL SET NONFIXED0=OFF\r\n"
        "@PJL ENTER LANGUAGE=VTRX\r\n"
        "\x1B" "c1" "\x1C&600." "\x1C" "d240."
        // The printer-agent block: 73 + 1 digit of the paper number + 4 of the memory.
        "\x1C" "78zPAStart\r\nCOLLATE=0\r\nPSPOOL=1\r\nPDD=1\r\nDuplex=0\r\nPSize=9\r\nPMemory=8192\r\nPAEnd\r\n"
        "\x1C" "fPA4."
        "\x1CYink"
        "\x1CZ\r\x0C"
        "\x1C" "fPC0." "\x1C&0." "\x1B" "c1"
        "\x1C" "29zPAStart\r\nPAGE=00001\r\nPAEnd\r\n"
        "\x1B%-12345X@PJL EOJ\r\n"
        "@PJL ENTER LANGUAGE=DEFAULT\r\n"
        "\x1B%-12345X@PJL EOJ NAME=\"0151454C0000B46200000000\"\r\n"
        "@PJL ENTER LANGUAGE=DEFAULT\r\n";
    EXPECT_BYTES(RunOnePageJob(), expected);
}

// The header lines the device mode drives, one case each.
struct HeaderCase {
    const char* name;
    // Runs before Enable, so the change passes through the set-up of the record.
    std::function<void(DriverDevmode&)> before;  // the application's device mode
    // Runs after Enable and before DrvStartDoc, so it reaches values that the set-up might
    // correct, such as a copy count of -4.
    std::function<void(PrinterPdev*)> after;     // the job's device mode and paper
    // This and the fields below hold the text expected between the equals sign and the line end,
    // so even numbers are strings.
    const char* collate;
    const char* copies;
    const char* twindata;
    const char* papersort;
    const char* msw047;  // "" when the line is not written
    const char* msw068;
    const char* msw014;
    const char* density;
    const char* papertype;  // "" when the line is not written
    const char* nonfixed;
};

TEST_F(JobTest, HeaderLinesFollowTheDeviceMode) {
    // Works only in the first slot. The second one passes a pointer by value, which std::function
    // forwards as a temporary, and auto& cannot bind to that; hence the separate empty lambdas
    // taking P.
    auto none = [](auto&) {};
    using P = PrinterPdev*;
    using D = DriverDevmode&;
    // Read together, the rows show the rules. COLLATE needs more than one copy. TWINDATA also
    // needs separation and collation in the printer. PAPERSORT stays ON only for A4 from the
    // automatic source. COPIES is held between 1 and 99, so 0 and -4 give 1 and 150 gives 99.
    const std::vector<HeaderCase> cases = {
        {"defaults", none, [](P) {}, "OFF", "1", "OFF", "ON", "", "ON", "ON", "3", "NORMAL", "OFF"},
        {"collate without printer collation, 40960 KB", [](D d) { d.Public.dmCopies = 2; },
         [](P p) {
             p->dm.Private.Flags2 &= ~devmode_flag2::CollateInPrinter;
             // This row and the next differ only in memory. Without collation in the printer,
             // 40960 KB gives COLLATE=OFF and 73728 KB gives ON, so the limit lies between them.
             p->dm.Private.MemoryKB = 40960;
         },
         "OFF", "2", "OFF", "ON", "", "ON", "ON", "3", "NORMAL", "OFF"},
        {"collate without printer collation, 73728 KB", [](D d) { d.Public.dmCopies = 2; },
         [](P p) {
             p->dm.Private.Flags2 &= ~devmode_flag2::CollateInPrinter;
             p->dm.Private.MemoryKB = 73728;
         },
         "ON", "2", "OFF", "ON", "", "ON", "ON", "3", "NORMAL", "OFF"},
        {"collate off", [](D d) { d.Public.dmCopies = 2; },
         [](P p) { p->dm.Private.Flags &= ~devmode_flag::Collate; }, "OFF", "2", "OFF", "ON", "", "ON", "ON", "3",
         "NORMAL", "OFF"},
        {"separation on A3 is cleared",
         [](D d) {
             d.Public.dmCopies = 2;
             // Paper 8 is A3. Separation is on by default, as the first row shows, so the two OFF
             // values here come from the paper and not from the flag.
             d.Public.dmPaperSize = 8;
         },
         [](P) {}, "ON", "2", "OFF", "OFF", "", "ON", "ON", "3", "NORMAL", "OFF"},
        {"separation off", none, [](P p) { p->dm.Private.Flags &= ~devmode_flag::JobSeparation; }, "OFF", "1",
         "OFF", "OFF", "", "ON", "ON", "3", "NORMAL", "OFF"},
        {"no copies", none, [](P p) { p->dm.Public.dmCopies = 0; }, "OFF", "1", "OFF", "ON", "", "ON", "ON", "3",
         "NORMAL", "OFF"},
        {"negative copies", none, [](P p) { p->dm.Public.dmCopies = -4; }, "OFF", "1", "OFF", "ON", "", "ON", "ON",
         "3", "NORMAL", "OFF"},
        {"150 copies", none, [](P p) { p->dm.Public.dmCopies = 150; }, "ON", "99", "ON", "ON", "", "ON", "ON", "3",
         "NORMAL", "OFF"},
        {"hopper 2: no paper type, size fixed by the tray", [](D d) { d.Public.dmDefaultSource = 257; },
         [](P) {}, "OFF", "1", "OFF", "OFF", "", "ON", "ON", "3", "", "ON"},
        {"multi-purpose tray, heavy paper", [](D d) { d.Public.dmDefaultSource = 260; },
         [](P p) {
             // The paper type is held as separate bits, so the normal bit has to go before another
             // is set; otherwise the record would ask for two types at once.
             p->dm.Private.Flags &= ~devmode_flag::PaperNormal;
             p->dm.Private.Flags |= devmode_flag::PaperHeavy;
         },
         "OFF", "1", "OFF", "OFF", "", "ON", "ON", "3", "HEAVY", "OFF"},
        {"multi-purpose tray, transparency, no size check", [](D d) { d.Public.dmDefaultSource = 260; },
         [](P p) {
             // Clearing PaperSizeError is what turns NONFIXED0 to ON here: the heavy-paper row
             // above uses the same tray, keeps the bit and expects OFF.
             p->dm.Private.Flags &= ~(devmode_flag::PaperNormal | devmode_flag::PaperSizeError);
             p->dm.Private.Flags |= devmode_flag::PaperTransparency;
         },
         "OFF", "1", "OFF", "OFF", "", "ON", "ON", "3", "OHP", "ON"},
        {"transparency on A4 from the automatic source is made normal", none,
         [](P p) {
             // The same request for transparency as in the row above, but from the automatic
             // source, where the job falls back to NORMAL.
             p->dm.Private.Flags &= ~devmode_flag::PaperNormal;
             p->dm.Private.Flags |= devmode_flag::PaperTransparency;
         },
         "OFF", "1", "OFF", "ON", "", "ON", "ON", "3", "NORMAL", "OFF"},
        {"postcard is heavy", [](D d) { d.Public.dmPaperSize = 43; }, [](P) {}, "OFF", "1", "OFF", "OFF", "", "ON",
         "ON", "3", "HEAVY", "OFF"},
        {"postcard from hopper 1 is heavy too", [](D d) { d.Public.dmPaperSize = 43; d.Public.dmDefaultSource = 256; },
         [](P) {}, "OFF", "1", "OFF", "OFF", "", "ON", "ON", "3", "HEAVY", "ON"},
        {"user size with CompatibleM", none,
         [](P p) {
             // The paper code is changed in the record itself. With the user size MSW068 stays ON
             // although CompatibleM is set; the next row sets the same flag on A4 and gets OFF.
             p->iPaperCode = paper_code::UserSize;
             p->dm.Private.Flags |= devmode_flag::CompatibleM;
         },
         "OFF", "1", "OFF", "OFF", "", "ON", "ON", "3", "NORMAL", "ON"},
        {"CompatibleM", none, [](P p) { p->dm.Private.Flags |= devmode_flag::CompatibleM; }, "OFF", "1", "OFF",
         "ON", "", "OFF", "ON", "3", "NORMAL", "OFF"},
        {"fine screen off", none, [](P p) { p->dm.Private.Flags &= ~devmode_flag::FineScreen; }, "OFF", "1", "OFF",
         "ON", "", "ON", "OFF", "3", "NORMAL", "OFF"},
        {"overlay, form data first",
         none,
         [](P p) {
             // The MSW047 line appears only while an overlay is in force, and FormDataFirst then
             // selects ON or OFF. The next row clears that bit explicitly, so it does not depend
             // on the default.
             p->dm.Private.Flags |= devmode_flag::OverlayInForce;
             p->dm.Private.OverlayFlags |= overlay_flag::FormDataFirst;
         },
         "OFF", "1", "OFF", "ON", "ON", "ON", "ON", "3", "NORMAL", "OFF"},
        {"overlay, page data first",
         none,
         [](P p) {
             p->dm.Private.Flags |= devmode_flag::OverlayInForce;
             p->dm.Private.OverlayFlags &= ~overlay_flag::FormDataFirst;
         },
         "OFF", "1", "OFF", "ON", "OFF", "ON", "ON", "3", "NORMAL", "OFF"},
        {"density 5", none, [](P p) { p->dm.Private.Density = 5; }, "OFF", "1", "OFF", "ON", "", "ON", "ON", "5",
         "NORMAL", "OFF"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts again from the model's defaults. Without this, the copies, paper size or
        // source of one row would carry over into the next.
        SetDefaultDevmode(&devmode_, nullptr, model_, TRUE);
        c.before(devmode_);
        // HeaderAfterName takes the first header in the stream, so bytes of an earlier row would
        // be compared in place of this one's.
        standin::spooler::ClearPort(kPrinter);
        ASSERT_NE(Enable(), nullptr);
        c.after(pdev_);
        const std::string header = HeaderAfterName(RunOnePageJob());
        std::string expected = std::string("@PJL SET COLLATE=") + c.collate + "\r\n" + "@PJL SET COPIES=" + c.copies +
                               "\r\n" + "@PJL SET TWINDATA=" + c.twindata + "\r\n" + "@PJL SET PAPERSORT=" +
                               c.papersort + "\r\n" + "@PJL ENTER LANGUAGE=DEFAULT\r\n" +
                               "\x1B%-12345X@PJL JOB USER=\"\" TIME=\"202403\"\r\n";
        // An empty string stands for a line that must be absent, not for a line with an empty
        // value; PAPERTYPE0 is treated the same way below.
        if (*c.msw047 != '\0') expected += std::string("@PJL SET LPARM:VTRX MSW047=") + c.msw047 + "\r\n";
        expected += std::string("@PJL SET LPARM:VTRX MSW068=") + c.msw068 + "\r\n" + "@PJL SET LPARM:VTRX MSW014=" +
                    c.msw014 + "\r\n" + "@PJL SET LPARM:VTRX MSW094=OFF\r\n" + "@PJL SET DENSITY=" + c.density +
                    "\r\n";
        if (*c.papertype != '\0') expected += std::string("@PJL SET PAPERTYPE0=") + c.papertype + "\r\n";
        expected += std::string("@PJL SET NONFIXED0=") + c.nonfixed + "\r\n" + "@PJL ENTER LANGUAGE=VTRX\r\n";
        EXPECT_BYTES(header, expected);
        DrvDisablePDEV(dhpdev_);
        // Tells TearDown that nothing is left to release, also when a later row stops the test
        // before its own Enable.
        dhpdev_ = nullptr;
    }
}

TEST_F(JobTest, PaperTypeCorrectionsHoldForTheJob) {
    devmode_.Public.dmPaperSize = 43;  // postcard
    ASSERT_NE(Enable(), nullptr);
    RunOnePageJob();
    // All three type bits are masked, so the check also fails if normal paper stayed set next to
    // heavy. The flags are read after DrvEndDoc: the corrections made for the header are written
    // into the record and outlast the job.
    EXPECT_EQ(pdev_->dm.Private.Flags & (devmode_flag::PaperNormal | devmode_flag::PaperHeavy |
                                          devmode_flag::PaperTransparency),
              devmode_flag::PaperHeavy);
    // Separation is only for A4 papers, so the job's device mode loses it.
    EXPECT_EQ(pdev_->dm.Private.Flags & devmode_flag::JobSeparation, 0u);
}

// The USER text as the job's device mode holds it at the first page.
struct UserCase {
    const char* name;
    uint32_t showBits;   // Flags2 bits 25 and 26
    // Not always a terminated string once copied: a text of 17 bytes leaves no room for a NUL in
    // the field.
    const char* user;    // PanelUserName bytes (17 written, NUL padded)
    const char* text;    // PanelText bytes
    const char* quoted;  // between the quotes of USER=
};

TEST_F(JobTest, UserTextIsCheckedAgainAndBounded) {
    const uint32_t userBit = devmode_flag2::PanelShowsUserName;
    const uint32_t textBit = devmode_flag2::PanelShowsText;
    // One refused byte empties the whole value; the text is not cut at that byte. A"B therefore
    // gives nothing and not A. Length is treated differently: a text that is too long keeps its
    // first 16 bytes. "A\x01" is split from "B" because B would be read as part of the hex escape.
    const std::vector<UserCase> cases = {
        {"user name", userBit, "TARO", "FREE", "TARO"},
        {"user name wins", userBit | textBit, "TARO", "FREE", "TARO"},
        {"panel text", textBit, "TARO", "FREE", "FREE"},
        {"neither", 0, "TARO", "FREE", ""},
        {"17 bytes without a NUL: the first 16", userBit, "ABCDEFGHIJKLMNOPQ", "", "ABCDEFGHIJKLMNOP"},
        {"half-width katakana", userBit, "\xB1\xB2\xB3", "", "\xB1\xB2\xB3"},
        {"a quote would end the value", userBit, "A\"B", "", ""},
        {"a line end would start a PJL line", userBit, "A\r\n@PJL SET X", "", ""},
        {"control byte", userBit, "A\x01" "B", "", ""},
        {"delete", userBit, "A\x7F", "", ""},
        {"tilde", userBit, "A~B", "", ""},
        {"double-byte lead byte", userBit, "\x82\xA0", "", ""},
    };
    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroing the record supplies the NUL after short texts, because the copies below take
        // only the characters themselves.
        DriverDevmode dm{};
        dm.Private.Flags2 = c.showBits;
        // The smaller of the two lengths keeps the copy inside the field, whatever the length of
        // the text in the table.
        std::memcpy(dm.Private.PanelUserName, c.user, std::min(std::strlen(c.user), sizeof(dm.Private.PanelUserName)));
        std::memcpy(dm.Private.PanelText, c.text, std::min(std::strlen(c.text), sizeof(dm.Private.PanelText)));
        char out[kPanelTextBytes + 1];
        // A filled buffer shows whether the terminators are really written. Left uninitialised, it
        // might hold a zero by chance and let the two checks pass.
        std::memset(out, 'x', sizeof(out));
        SelectPanelText(&dm, out);
        EXPECT_EQ(std::string(out), c.quoted);
        // The last byte must be NUL for short texts as well, not just for one that fills the
        // buffer.
        EXPECT_EQ(out[kPanelTextBytes], '\0');
    }
}

TEST_F(JobTest, UserLineQuotesTheCheckedText) {
    ASSERT_NE(Enable(), nullptr);
    // Set after the device mode's own normalisation, as a record changed later would be.
    std::memcpy(pdev_->dm.Private.PanelUserName, "A\"\r\n@PJL X", 11);
    const std::string stream = RunOnePageJob();
    EXPECT_NE(stream.find("\x1B%-12345X@PJL JOB USER=\"\" TIME=\"202403\"\r\n"), std::string::npos)
        << Shown(stream);
    // The first check shows an empty value in the right place; this one shows that the text did
    // not get into the stream anywhere else.
    EXPECT_EQ(stream.find("@PJL X"), std::string::npos);
}

TEST_F(JobTest, TimeHasAJuly2000Floor) {
    struct Case {
        SYSTEMTIME clock;
        const char* time;
    };
    // The fields are year, month, day of the week, day and then the time, and only the first two
    // matter. Year and month must be compared together: March 2001 stays 200103 although 3 is less
    // than 7, and December 1999 becomes 200007 although 12 is more.
    const std::vector<Case> cases = {
        {{2000, 5, 0, 1, 12, 0, 0, 0}, "200007"}, {{2001, 3, 0, 1, 12, 0, 0, 0}, "200103"},
        {{1999, 12, 0, 31, 23, 0, 0, 0}, "200007"}, {{2000, 7, 0, 1, 0, 0, 0, 0}, "200007"},
        {{2000, 8, 0, 1, 0, 0, 0, 0}, "200008"}, {{2024, 10, 0, 1, 0, 0, 0, 0}, "202410"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        standin::engine::SetLocalTime(c.clock);
        standin::spooler::ClearPort(kPrinter);
        ASSERT_NE(Enable(), nullptr);
        const std::string stream = RunOnePageJob();
        EXPECT_NE(stream.find(std::string("USER=\"\" TIME=\"") + c.time + "\"\r\n"), std::string::npos)
            << Shown(stream);
        DrvDisablePDEV(dhpdev_);
        dhpdev_ = nullptr;
    }
}

// The printer-agent block between FS "d240." and the page set-up.
std::string AgentBlock(const std::string& stream) {
    const size_t start = stream.find("\x1C" "d240.");
    // The search begins at the start mark, so an earlier FS f cannot be taken for the end. If the
    // start mark is missing, searching from npos finds nothing and the next line returns an empty
    // string.
    const size_t end = stream.find("\x1C" "f", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    // Six is FS plus the five characters of "d240.". The block's own leading FS is kept, so the
    // expected texts begin with it.
    return stream.substr(start + 6, end - start - 6);
}

TEST_F(JobTest, AgentBlockCountsItsOwnText) {
    struct Case {
        const char* name;
        std::function<void(PrinterPdev*)> after;
        const char* block;
    };
    // The count follows the digits: A3 with five-digit memory gives 73 + 1 + 5 = 79, user size 73
    // + 3 + 4 = 80, and ten-digit memory 73 + 1 + 10 = 84. A fixed count would be wrong as soon as
    // one of these values changed its length.
    const std::vector<Case> cases = {
        {"A4, 8192 KB: 73 + 1 + 4", [](PrinterPdev*) {},
         "\x1C" "78zPAStart\r\nCOLLATE=0\r\nPSPOOL=1\r\nPDD=1\r\nDuplex=0\r\nPSize=9\r\nPMemory=8192\r\nPAEnd\r\n"},
        {"A3, 73728 KB", [](PrinterPdev* p) {
             p->iPaperCode = paper_code::A3;
             p->dm.Private.MemoryKB = 73728;
         },
         "\x1C" "79zPAStart\r\nCOLLATE=0\r\nPSPOOL=1\r\nPDD=1\r\nDuplex=0\r\nPSize=8\r\nPMemory=73728\r\nPAEnd\r\n"},
        {"user size: 256", [](PrinterPdev* p) { p->iPaperCode = paper_code::UserSize; },
         "\x1C" "80zPAStart\r\nCOLLATE=0\r\nPSPOOL=1\r\nPDD=1\r\nDuplex=0\r\nPSize=256\r\nPMemory=8192\r\nPAEnd\r\n"},
        {"return postcard is form 69", [](PrinterPdev* p) { p->iPaperCode = paper_code::ReturnPostcard; },
         "\x1C" "79zPAStart\r\nCOLLATE=0\r\nPSPOOL=1\r\nPDD=1\r\nDuplex=0\r\nPSize=69\r\nPMemory=8192\r\nPAEnd\r\n"},
        {"envelope is form 91", [](PrinterPdev* p) { p->iPaperCode = paper_code::Envelope; },
         "\x1C" "79zPAStart\r\nCOLLATE=0\r\nPSPOOL=1\r\nPDD=1\r\nDuplex=0\r\nPSize=91\r\nPMemory=8192\r\nPAEnd\r\n"},
        {"B4 to A3 prints on A3", [](PrinterPdev* p) { p->iPaperCode = 265; },
         "\x1C" "78zPAStart\r\nCOLLATE=0\r\nPSPOOL=1\r\nPDD=1\r\nDuplex=0\r\nPSize=8\r\nPMemory=8192\r\nPAEnd\r\n"},
        {"no reprint, no group", [](PrinterPdev* p) {
             // Both bits are cleared at once and both PSPOOL and PDD fall to 0. In the next row
             // only GroupPrinter is cleared, and then PDD is 0 while PSPOOL stays 1.
             p->dm.Private.Flags &= ~(devmode_flag::Reprint | devmode_flag::AutoTraySwitch);
         },
         "\x1C" "78zPAStart\r\nCOLLATE=0\r\nPSPOOL=0\r\nPDD=0\r\nDuplex=0\r\nPSize=9\r\nPMemory=8192\r\nPAEnd\r\n"},
        {"group needs the group printer too", [](PrinterPdev* p) {
             p->dm.Private.Flags2 &= ~devmode_flag2::GroupPrinter;
         },
         "\x1C" "78zPAStart\r\nCOLLATE=0\r\nPSPOOL=1\r\nPDD=0\r\nDuplex=0\r\nPSize=9\r\nPMemory=8192\r\nPAEnd\r\n"},
        {"ten-digit memory keeps the count right", [](PrinterPdev* p) { p->dm.Private.MemoryKB = 4294967295u; },
         "\x1C" "84zPAStart\r\nCOLLATE=0\r\nPSPOOL=1\r\nPDD=1\r\nDuplex=0\r\nPSize=9\r\nPMemory=4294967295\r\n"
         "PAEnd\r\n"},
    };
    // A file port gets no agent block, so the whole table needs a printer port. It is set once,
    // since ClearPort empties the bytes and the rows do not change the port.
    ASSERT_NO_FATAL_FAILURE(UsePort(u"LPT1:"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::spooler::ClearPort(kPrinter);
        ASSERT_NE(Enable(), nullptr);
        c.after(pdev_);
        EXPECT_BYTES(AgentBlock(RunOnePageJob()), c.block);
        DrvDisablePDEV(dhpdev_);
        dhpdev_ = nullptr;
    }
}

TEST_F(JobTest, AgentStateKeepsTheBlocksValues) {
    ASSERT_NO_FATAL_FAILURE(UsePort(u"LPT1:"));
    ASSERT_NE(Enable(), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    ASSERT_TRUE(DrvStartPage(&surface_));
    EXPECT_EQ(pdev_->fAccounting, 1u);
    // The four bytes follow the block's order: COLLATE, PSPOOL, PDD, Duplex. The two longer values
    // below are PMemory and then PSize, the reverse of their order in the text.
    EXPECT_EQ(pdev_->AgentState.aj[0], 0);
    EXPECT_EQ(pdev_->AgentState.aj[1], 1);
    EXPECT_EQ(pdev_->AgentState.aj[2], 1);
    EXPECT_EQ(pdev_->AgentState.aj[3], 0);
    EXPECT_EQ(pdev_->AgentState.aul[0], 8192u);
    EXPECT_EQ(pdev_->AgentState.aul[1], 9u);
    EXPECT_EQ(std::u16string(pdev_->wszPaperName), u"A4");
    EXPECT_STREQ(pdev_->szJobId, kJobId);
    EXPECT_EQ(pdev_->cCopiesSent, 1u);
    // The page was started but never sent, and the document must still end successfully and reset
    // its state.
    ASSERT_TRUE(DrvEndDoc(&surface_, 0));
    // Values no block can have, so the next job writes its block again.
    for (uint8_t b : pdev_->AgentState.aj) EXPECT_EQ(b, 10);
    EXPECT_EQ(pdev_->AgentState.aul[0], 0u);
    EXPECT_EQ(pdev_->AgentState.aul[1], 0u);
    EXPECT_EQ(pdev_->fAccounting, 0u);
    EXPECT_EQ(pdev_->cCopiesSent, 0u);
}

TEST_F(JobTest, PortDecidesTheAccountingBlocks) {
    struct Case {
        const char16_t* port;
        bool failGetPrinter;
        bool blocks;
    };
    const std::vector<Case> cases = {
        {u"FILE:", false, false},
        {u"file:", false, true},  // the test is case-sensitive
        {u"LPT1:", false, true},
        {u"FILE:", true, true},  // a port that cannot be read is taken for a printer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port, c.port + std::char_traits<char16_t>::length(c.port)));
        ASSERT_NO_FATAL_FAILURE(UsePort(c.port));
        ASSERT_NE(Enable(), nullptr);
        // The failure is switched on only around the job, after the printer has been added and the
        // record enabled, so that it affects just the job's own question about the port.
        if (c.failGetPrinter) standin::FailAlways(standin::Service::EngGetPrinter, true);
        const std::string stream = RunOnePageJob();
        standin::FailAlways(standin::Service::EngGetPrinter, false);
        // COLLATE=0 is part of the search because the closing block also begins with PAStart. Both
        // blocks must agree with the port: writing one without the other would fail here.
        EXPECT_EQ(stream.find("zPAStart\r\nCOLLATE=0") != std::string::npos, c.blocks) << Shown(stream);
        EXPECT_EQ(stream.find("\x1C" "29zPAStart\r\nPAGE=00001\r\nPAEnd\r\n") != std::string::npos, c.blocks);
        DrvDisablePDEV(dhpdev_);
        dhpdev_ = nullptr;
    }
}

TEST_F(JobTest, UnreadableFormListGivesPaperNumberNine) {
    ASSERT_NO_FATAL_FAILURE(UsePort(u"LPT1:"));
    ASSERT_NE(Enable(), nullptr);
    // A3 is normally form 8, as the agent block table shows, so the 9 found below can only be the
    // fallback and not the real number.
    pdev_->iPaperCode = paper_code::A3;
    standin::FailAlways(standin::Service::EngEnumForms, true);
    const std::string stream = RunOnePageJob();
    // Switched off before the checks, because it is not tied to this fixture and would otherwise
    // last beyond the test.
    standin::FailAlways(standin::Service::EngEnumForms, false);
    EXPECT_NE(stream.find("PSize=9\r\n"), std::string::npos) << Shown(stream);
    // The paper name does not depend on the form list: it still says A3 when the number has fallen
    // back.
    EXPECT_EQ(std::u16string(pdev_->wszPaperName), u"A3");
}

TEST_F(JobTest, AccountingCountsPagesOrSheets) {
    ASSERT_NO_FATAL_FAILURE(UsePort(u"LPT1:"));
    struct Case {
        const char* name;
        uint16_t pagesPerSheet;
        uint32_t pages;
        uint32_t presetPages;  // 0: counted by the job itself
        const char* block;
    };
    // The number is padded to five digits. Five pages at two to a sheet round up to 3. The preset
    // 123455 plus the one page drawn gives 123456, whose extra digit raises the count from 29 to
    // 30.
    const std::vector<Case> cases = {
        {"twelve pages", 1, 12, 0, "\x1C" "29zPAStart\r\nPAGE=00012\r\nPAEnd\r\n"},
        {"five pages on sheets of two count sheets", 2, 5, 0, "\x1C" "29zPAStart\r\nPAGE=00003\r\nPAEnd\r\n"},
        {"six digits keep the block well-formed", 1, 1, 123455, "\x1C" "30zPAStart\r\nPAGE=123456\r\nPAEnd\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::spooler::ClearPort(kPrinter);
        SetDefaultDevmode(&devmode_, nullptr, model_, TRUE);
        devmode_.Private.PagesPerSheet = c.pagesPerSheet;
        ASSERT_NE(Enable(), nullptr);
        ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
        // Set once the document has started, so the loop's single page is added on top of it; this
        // reaches six digits without drawing that many pages.
        if (c.presetPages != 0) pdev_->cPages[0] = c.presetPages;
        for (uint32_t i = 0; i < c.pages; ++i) {
            ASSERT_TRUE(DrvStartPage(&surface_));
            Draw();
            ASSERT_TRUE(DrvSendPage(&surface_));
        }
        ASSERT_TRUE(DrvEndDoc(&surface_, 0));
        const std::string stream = Port();
        EXPECT_NE(stream.find(c.block), std::string::npos) << Shown(stream);
        DrvDisablePDEV(dhpdev_);
        dhpdev_ = nullptr;
    }
}

TEST_F(JobTest, ModelWithoutPjlWritesNoPjlLines) {
    ASSERT_NE(Enable(), nullptr);
    // The record's own copy of the model data, with *OutPJL cleared.
    ModelHeader header{};
    // The header is copied out, changed and copied back, so the raw model data is never accessed
    // through a ModelHeader pointer. It has to happen after Enable, which supplies the data, and
    // before the job, which reads the flag.
    std::memcpy(&header, pdev_->pModelData, sizeof(header));
    header.Flags &= ~model_flag::OutPJL;
    std::memcpy(pdev_->pModelData, &header, sizeof(header));
    // Neither the header nor the closing EOJ lines remain; the page commands are the same as in
    // the file-port job, apart from the added copy count.
    const std::string expected =
        "\x1B" "c1" "\x1C&600." "\x1C" "d240."
        "\x1C" "fPA4."
        "\x1C" "c1."  // no PJL header told the printer the copy count
        "\x1CYink"
        "\x1CZ\r\x0C"
        "\x1C" "fPC0." "\x1C&0." "\x1B" "c1";
    EXPECT_BYTES(RunOnePageJob(), expected);
}

TEST_F(JobTest, EveryJobGetsItsOwnHeader) {
    ASSERT_NE(Enable(), nullptr);
    const std::string first = RunOnePageJob();
    // The record stays enabled and only the port is emptied, so the second string holds the second
    // job alone while any state left in the record would still show.
    standin::spooler::ClearPort(kPrinter);
    standin::engine::SetLocalTime({2024, 3, 2, 5, 0, 0, 1, 0});  // one second later
    const std::string second = RunOnePageJob();
    // The time field has a fixed width of eight hex digits, so the later job is no longer. One
    // second is 1000 milliseconds, 3E8 in hex.
    EXPECT_EQ(second.size(), first.size());
    EXPECT_NE(second.find("NAME=\"0151454C0000B462000003E8\""), std::string::npos) << Shown(second);
    // The page is set up again and no state of the first job is left.
    EXPECT_NE(second.find("\x1C" "fPA4."), std::string::npos);
    EXPECT_EQ(pdev_->flJob, 0u);
    EXPECT_EQ(pdev_->flMode & (mode_bit::InDocument | mode_bit::PageSetUp | mode_bit::PageStarted |
                               mode_bit::PageSent | mode_bit::DataOnPage),
              0u);
}

TEST_F(JobTest, EndOfDocumentForgetsTheVectorSetup) {
    ASSERT_NE(Enable(), nullptr);
    ASSERT_TRUE(DrvStartDoc(&surface_, nullptr, 1));
    ASSERT_TRUE(DrvStartPage(&surface_));
    // Draw does not use vector mode, so the state is set by hand. If it outlived the document, the
    // next job could leave out its vector set-up although the printer had been reset.
    pdev_->wVectorRes = 600;  // as entering vector mode leaves it
    pdev_->flMode |= mode_bit::DoubledCoordinates;
    Draw();
    ASSERT_TRUE(DrvSendPage(&surface_));
    ASSERT_TRUE(DrvEndDoc(&surface_, 0));
    EXPECT_EQ(pdev_->wVectorRes, 0u);
    EXPECT_EQ(pdev_->flMode & mode_bit::DoubledCoordinates, 0u);
    // The output buffer must be back at its start, with no bytes pending and its full capacity, so
    // that nothing of this job is sent with the next.
    EXPECT_EQ(pdev_->cbOutBuf, 0u);
    EXPECT_EQ(pdev_->cbOutBufSize, kOutBufCapacity);
    EXPECT_EQ(pdev_->pOutBufNext, pdev_->ajOutBuf);
}

TEST_F(JobTest, InvalidRecordIsRefusedWithError87) {
    PrinterPdev broken{};
    // With one signature right, a check that looked at this field alone would accept the record.
    broken.dwSignature = kPdevSignature;  // the second signature is missing
    SURFOBJ brokenSurface{};
    brokenSurface.dhpdev = &broken;
    struct Case {
        const char* name;
        std::function<BOOL(SURFOBJ*)> call;
    };
    const std::vector<Case> cases = {
        {"DrvStartDoc", [](SURFOBJ* s) { return DrvStartDoc(s, nullptr, 1); }},
        {"DrvStartPage", [](SURFOBJ* s) { return DrvStartPage(s); }},
        {"DrvSendPage", [](SURFOBJ* s) { return DrvSendPage(s); }},
        {"DrvEndDoc", [](SURFOBJ* s) { return DrvEndDoc(s, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each entry point is tried with a surface whose record is invalid and with no surface at
        // all; both must be refused in the same way.
        for (SURFOBJ* s : {&brokenSurface, static_cast<SURFOBJ*>(nullptr)}) {
            // Cleared before every call, so an error left by the previous one cannot satisfy the
            // check.
            EngSetLastError(0);
            EXPECT_FALSE(c.call(s));
            EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
        }
    }
    // A refused call must leave the record as it was: no mode bits set and no bytes put in its
    // buffer.
    EXPECT_EQ(broken.flMode, 0u);
    EXPECT_EQ(broken.cbOutBuf, 0u);
}

}  // namespace
