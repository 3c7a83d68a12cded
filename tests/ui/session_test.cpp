// Sheet sessions and the entry points by fMode: what each returns and whether the
// caller's output record changes.
#include "core/devmode_merge.h"
#include "core/printer_data.h"
#include "tests/ui/ui_fixture.h"
#include "ui/ui_session.h"

namespace ui_test {
namespace {

using standin::Service;

// These tests make sessions directly, without an entry point or a sheet, and use the fixture's
// live-object check to see that ending or failing leaves nothing behind.
class Sessions : public UiTest {};

TEST_F(Sessions, ASessionCarriesBothMarksAndTheComputerName) {
    standin::SetComputerName(u"PC-0123456789ABCDEF");  // longer than the field
    UiSession* session = CreateUiSession(printer_, nullptr);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(IsUiSessionValid(session));
    // A valid session holds its own address in both marks. The test below clears just one of them
    // and the session is no longer accepted, so both have to match.
    EXPECT_EQ(session->Self, session);
    EXPECT_EQ(session->Self2, session);
    EXPECT_EQ(std::u16string(session->DriverName), u"Tessaline A3");
    // 220 bytes is the size of the public Unicode DEVMODE; the driver's private part follows it.
    EXPECT_EQ(session->Devmode.Public.dmSize, 220);
    EXPECT_EQ(session->Devmode.Private.Signature, kDriverSignature);
    // A name that does not fit the 17-character field is not read: the field stays empty.
    EXPECT_EQ(session->Devmode.Private.ComputerName[0], 0);
    session->Self2 = nullptr;
    EXPECT_FALSE(IsUiSessionValid(session));
    // The mark is put back before the session is ended, so that EndUiSession gets a whole session
    // and the live check below tests an ordinary end.
    session->Self2 = session;
    EndUiSession(session);
    ExpectNothingLive();

    // Seven characters and the terminator fit the field, while the 19 characters of the first name
    // did not.
    standin::SetComputerName(u"QELHOST");
    session = CreateUiSession(printer_, nullptr);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(std::u16string(session->Devmode.Private.ComputerName), u"QELHOST");
    EndUiSession(session);
}

// Names a service and which of its calls fails, counted from 1, so two allocations of the same
// service can be told apart.
struct SessionFault {
    const char* what;
    Service service;
    int n;
};

// The cases follow the steps of making a session. The first heap allocation is the record and the
// second the driver name, so the later cases fail when earlier pieces already exist and have to be
// given back.
TEST_F(Sessions, ASessionThatCannotBeMadeLeavesNothing) {
    const SessionFault faults[] = {
        {"the heap", Service::HeapCreate, 1},
        {"the record", Service::HeapAlloc, 1},
        {"the driver name", Service::HeapAlloc, 2},
        {"the printer information", Service::GetPrinter, 1},
    };
    for (const SessionFault& fault : faults) {
        SCOPED_TRACE(fault.what);
        // Takes away the fault of the case before, so that each pass has one failing call.
        standin::ResetFaults();
        standin::FailAt(fault.service, fault.n);
        EXPECT_EQ(CreateUiSession(printer_, nullptr), nullptr);
        ExpectNothingLive();
    }
}

// ---- the entry points by fMode ----------------------------------------------------

using Exports = ExportsTest;

// Each row holds the call, how a sheet is closed, the expected return and whether the output
// record changes. Without an output record, or with fMode 0, the document calls return 672 and
// write nothing. DM_COPY returns 1 and writes, while DM_PROMPT without a sheet returns 1 and
// leaves the record alone.
TEST_F(Exports, EveryEntryPointWithoutAWindowByFMode) {
    const ExportRun runs[] = {
        {"DrvDocumentProperties, fMode 0",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) { return DocumentProperties(p, n, o, 0); }, Close::None, 672,
         false},
        {"DrvDocumentProperties, no output record",
         [](HANDLE p, WCHAR* n, DEVMODEW*) { return DocumentProperties(p, n, nullptr, DM_COPY); },
         Close::None, 672, false},
        {"DrvDocumentProperties, copy without prompt",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) { return DocumentProperties(p, n, o, DM_COPY); }, Close::None,
         1, true},
        {"DrvAdvancedDocumentProperties, no output record",
         [](HANDLE p, WCHAR* n, DEVMODEW*) {
             // Both record pointers are null here, which makes this a question for the size and
             // opens no sheet.
             return DrvAdvancedDocumentProperties(nullptr, p, n, nullptr, nullptr);
         },
         Close::None, 672, false},
        {"DrvDocumentPropertySheets without a sheet, fMode 0",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) { return SheetsWithoutInfo(p, n, o, 0); }, Close::None, 672,
         false},
        {"DrvDocumentPropertySheets without a sheet, copy",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) { return SheetsWithoutInfo(p, n, o, DM_COPY); }, Close::None, 1,
         true},
        {"DrvDocumentPropertySheets without a sheet, prompt alone",
         [](HANDLE p, WCHAR* n, DEVMODEW* o) { return SheetsWithoutInfo(p, n, o, DM_PROMPT); }, Close::None,
         1, false},
        {"DrvDevicePropertySheets without a sheet",
         [](HANDLE, WCHAR*, DEVMODEW*) { return DrvDevicePropertySheets(nullptr, 0); }, Close::None, -1,
         false},
        // The printer sheet opens with its two pages: OK reports TRUE, Cancel FALSE.
        {"PrinterProperties, OK", [](HANDLE p, WCHAR*, DEVMODEW*) { return PrinterProperties(nullptr, p); },
         Close::Ok, TRUE, false},
        {"PrinterProperties, Cancel", [](HANDLE p, WCHAR*, DEVMODEW*) { return PrinterProperties(nullptr, p); },
         Close::Cancel, FALSE, false},
    };
    for (const ExportRun& run : runs) Run(run);
}

TEST_F(Exports, TheNoWindowCallMakesNoWindowAndWritesTheDeviceSettings) {
    // Emptied just before the call, so that the log starts with what the call itself does.
    standin::spooler::ClearCallLog();
    DriverDevmode out = ZeroDevmode();
    EXPECT_EQ(DocumentProperties(printer_, PrinterName(), AsDevmodeW(&out), DM_COPY), 1);
    // Window and dialog creation are counted separately and the message log is checked as well, so
    // a window that was made and closed again would still be noticed.
    EXPECT_EQ(standin::CallCount(Service::CreateWindow), 0);
    EXPECT_EQ(standin::CallCount(Service::CreateDialog), 0);
    EXPECT_TRUE(standin::user::MessageLog().empty());
    EXPECT_FALSE(standin::spooler::PrinterDataWrites().empty());
    EXPECT_TRUE(standin::spooler::ReadValue(kPrinterName, printer_data::kDuplex).found);
    ExpectNothingLive();
}

TEST_F(Exports, AnOutputRecordTooSmallForTheResultIsNotWritten) {
    // The buffer is 16 bytes longer than the full record and filled with 0xAB, so a write inside
    // the record or just past it changes a byte the checks can see.
    std::vector<BYTE> output(sizeof(DriverDevmode) + 16, 0xAB);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof(header);
    header.hPrinter = printer_;
    header.pszPrinterName = PrinterName();
    header.pdmOut = reinterpret_cast<DEVMODEW*>(output.data());
    // 200 bytes don't even hold the 220-byte public part.
    header.cbOut = 200;
    header.fMode = DM_COPY;
    EXPECT_EQ(DocumentPropertiesNoUi(&header), -1);
    // The refused call still reports the size it needs, through the same field that gave the size
    // of the buffer.
    EXPECT_EQ(header.cbOut, sizeof(DriverDevmode));
    // The count equals the buffer size only if every byte still has the fill value, so not even a
    // part of the record was written.
    EXPECT_EQ(std::count(output.begin(), output.end(), 0xAB), static_cast<long>(output.size()));

    // With the size the record needs the copy is made, in the layout of the input.
    DriverDevmode input = ZeroDevmode();
    // A complete record from the driver serves as the input, and only its private size is then
    // changed.
    ASSERT_EQ(DocumentProperties(printer_, PrinterName(), AsDevmodeW(&input), DM_COPY), 1);
    // The layout is now 220 public bytes and 100 private ones, 320 in all, which is the exact size
    // given in cbOut below.
    input.Public.dmDriverExtra = 100;
    header.pdmIn = AsDevmodeW(&input);
    // Has to be set again, because the refused call replaced it with the size of the full record.
    header.cbOut = 320;
    EXPECT_EQ(DocumentPropertiesNoUi(&header), 1);
    // Index 320 is the first byte after the shortened record, so the copy stopped where the
    // input's layout ends.
    EXPECT_EQ(output[320], 0xAB);
    DriverDevmode copied;
    // The read stays inside the buffer, which is longer than the record. Bytes from 320 on are
    // still fill, so only a field of the public part is compared.
    std::memcpy(&copied, output.data(), sizeof(copied));
    EXPECT_EQ(copied.Public.dmDriverExtra, 100);
    ExpectNothingLive();
}

}  // namespace
}  // namespace ui_test
