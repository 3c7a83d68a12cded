// The job player drives a graphics library as the engine does: dlopen, DrvEnableDriver,
// the device's enable, complete and disable, and whole jobs with pages, drawing calls,
// escapes, device resets and banding. The engine's order is checked against a stand-in
// driver that logs its calls; the library's jobs against the bytes at the port.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/base/testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "platform/spooler/testing.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

// The path is kept as a narrow string for the player and dlopen; callers that need a wide one
// convert it, with Wide() in the fixture or character by character in the resource test.
const std::string kLibrary = std::string(QEL_LIB_DIR) + "/libqelgr4.so";
constexpr const char16_t* kPrinter = u"Tessaline A3 Player";

// Fixture for the runs against the real library. Each test starts with no fault armed and with the
// printer store opened for kPrinter, and closes the store at its end, so bytes at the port and
// fault counters do not carry over from one test to the next.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        // A fatal assertion inside the helper only returns from the helper. The wrapper turns it
        // into a failure of SetUp itself, so a test body does not run on a store that was not
        // opened.
        ASSERT_NO_FATAL_FAILURE(OpenStoreWithPrinter(kPrinter, true, Wide(kLibrary)));
    }
    void TearDown() override {
        standin::spooler::CloseStore();
        // A failed ASSERT leaves a test body early, possibly with FailAt still armed, so the
        // faults are cleared here as well as in SetUp.
        standin::ResetFaults();
    }
};

TEST_F(PlayerTest, EnablesTheDriverFromTheLibraryFile) {
    standin::engine::PlayerOptions options;
    options.driverOnly = true;
    const standin::engine::PlayerResult result = standin::engine::EnableAndDisable(kLibrary, kPrinter, options);
    ASSERT_TRUE(result.loaded) << result.loadError;
    ASSERT_TRUE(result.enableDriver);
    EXPECT_EQ(result.driverVersion, 0x20000u);
    // The iFunc values in the order in which the library lists them. The loop below compares
    // position by position, so moving an entry fails the test just as adding or dropping one does.
    const std::vector<ULONG> order = {0, 7, 1, 2, 3, 4, 37, 23, 26, 27, 28, 53, 18, 20,
                                      35, 33, 32, 34, 19, 14, 15, 16, 17, 12, 24, 13, 57, 58};
    // This must be fatal: the loop indexes both vectors with the same i and would read past the
    // end of a shorter table.
    ASSERT_EQ(result.table.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(result.table[i].iFunc, order[i]) << i;
        EXPECT_NE(result.table[i].pfn, nullptr) << i;
    }
    EXPECT_TRUE(result.hasDeviceEntries);
    // The NT 4.0 library has no DrvDisableDriver.
    EXPECT_EQ(standin::engine::FindDriverFunction(result.table, INDEX_DrvDisableDriver), nullptr);
    // This follows from the missing entry above: with nothing in the table to call, the player
    // must report that the driver was not disabled.
    EXPECT_FALSE(result.disabledDriver);
}

TEST_F(PlayerTest, LibraryReadsItsResourcesThroughItsOwnFile) {
    // DrvEnablePDEV loads the library's own file (EngGetDriverName) as an engine module
    // and reads its resources through it; they must be the loaded library's.
    standin::engine::PlayerOptions options;
    options.driverOnly = true;
    ASSERT_TRUE(standin::engine::EnableAndDisable(kLibrary, kPrinter, options).loaded);
    // EngLoadModule takes a wide, writable string, hence a local char16_t copy and data().
    // Widening character by character is enough for a plain ASCII path.
    std::u16string file(kLibrary.begin(), kLibrary.end());
    HANDLE module = EngLoadModule(file.data());
    ASSERT_NE(module, nullptr);
    ULONG size = 0;
    const void* glyphSet = EngFindResource(module, 1, 260, &size);
    ASSERT_NE(glyphSet, nullptr);
    // The size is written as a sum of parts: 16 + 8 * 4247 + 4 * 7484 = 16 + 33976 + 29936 = 63928
    // bytes. A resource of another length, cut or padded, fails here.
    EXPECT_EQ(size, 16u + 8u * 4247u + 4u * 7484u);
    Dl_info info{};
    // dladdr returns 0 on failure, otherwise it names the shared object that holds the address.
    // That proves the resource bytes lie inside the loaded library and are not a copy on the heap
    // or data of the test program.
    ASSERT_NE(dladdr(glyphSet, &info), 0);
    // The name is searched for and not compared with kLibrary, because the loader may spell the
    // directory differently.
    EXPECT_NE(std::string(info.dli_fname).find("libqelgr4.so"), std::string::npos) << info.dli_fname;
    // Released last, since glyphSet points at data obtained through this module and the checks
    // above still use it.
    EngFreeModule(module);
}

TEST_F(PlayerTest, OldEngineIsRefused) {
    standin::engine::PlayerOptions options;
    // One less than the 0x20000 that the library reports as its own version in the first test, so
    // this is the closest engine version that must still be turned away.
    options.engineVersion = 0x1FFFF;
    const standin::engine::PlayerResult result = standin::engine::EnableAndDisable(kLibrary, kPrinter, options);
    ASSERT_TRUE(result.loaded) << result.loadError;
    // Loading and enabling are separate results: the file loads and its entry point is called, but
    // the call answers FALSE. The error must come through and the table must stay empty, so that
    // no entry of a refused driver can be used.
    EXPECT_FALSE(result.enableDriver);
    EXPECT_EQ(result.enableDriverError, 119u);
    EXPECT_TRUE(result.table.empty());
}

TEST_F(PlayerTest, MissingLibraryIsReported) {
    const standin::engine::PlayerResult result =
        standin::engine::EnableAndDisable(std::string(QEL_LIB_DIR) + "/libnothing.so", kPrinter);
    EXPECT_FALSE(result.loaded);
    // The loader's text has to be kept, because the other tests print loadError when their load
    // fails.
    EXPECT_FALSE(result.loadError.empty());
}

TEST_F(PlayerTest, EnablesAndDisablesADevice) {
    // A first run loads what stays with the library (its process-wide state); a second
    // run must give back everything it took.
    standin::engine::EnableAndDisable(kLibrary, kPrinter);
    // Taken after the first run on purpose. Taken before it, the state that stays with the library
    // would count as a leak of the second run.
    const Baseline before;
    const standin::engine::PlayerResult result = standin::engine::EnableAndDisable(kLibrary, kPrinter);
    ASSERT_TRUE(result.enableDriver);
    ASSERT_TRUE(result.printerOpened);
    // Whatever DrvEnablePDEV answered, the run gives back everything it took.
    ExpectNothingLeft(before);
    // The device check comes after the leak check because it is fatal: a failed enable is then
    // still checked for leftovers before the test stops.
    ASSERT_NE(result.dhpdev, nullptr) << "DrvEnablePDEV failed with " << result.enablePdevError;
    EXPECT_EQ(result.gdiInfo.ulVersion, 0x400u);
    EXPECT_EQ(result.gdiInfo.ulTechnology, 2u);
    // The sample printer has no font card: its 54 fonts less the 24 card faces.
    EXPECT_EQ(result.devInfo.cFonts, 30u);
    // The library answers the pattern request with null handles, so the enable leaves no pattern
    // surfaces that somebody would have to delete.
    for (HSURF pattern : result.patterns) EXPECT_EQ(pattern, nullptr);
    EXPECT_EQ(standin::engine::LiveDevices(), 0);
}

TEST_F(PlayerTest, FaultAtEachEngineCallOfTheEnableLeaksNothing) {
    // The device fonts are offered, so the enable reads their metrics resources too: one
    // for each of the 30 fonts, beside the strings of the built-in substitution pairs.
    standin::engine::EnableAndDisable(kLibrary, kPrinter);
    // Guards the reach of the loop below. If the enable stopped reading the font metrics, the loop
    // would still pass, but with far fewer calls put to the test.
    EXPECT_GE(standin::CallCount(standin::Service::EngFindResource), 30);
    // Clears the call counts as well as the faults, so the counts of the warm-up run do not leak
    // into the first round.
    standin::ResetFaults();
    const Baseline before;
    const std::vector<standin::Service> services = {
        standin::Service::EngAllocMem,       standin::Service::EngLoadModule,
        standin::Service::EngMapModule,      standin::Service::EngMultiByteToWideChar,
        standin::Service::EngCreateSemaphore, standin::Service::EngGetPrinter,
        standin::Service::EngEnumForms,      standin::Service::EngGetPrinterData,
        standin::Service::EngComputeGlyphSet, standin::Service::EngCreatePalette,
        standin::Service::EngFindResource,   standin::Service::EngGetPrinterDataFileName,
        standin::Service::EngGetDriverName,  standin::Service::EngGetPrinterDriver,
    };
    // For each service the first call fails in one run, the second call in the next, and so on,
    // until a run makes fewer calls than n. With five calls in a whole enable, n = 1 to 5 each hit
    // one of them, and n = 6 sees a count of 5, which is less than 6, and ends the loop. The 400
    // merely bounds it.
    for (standin::Service service : services) {
        for (int n = 1; n < 400; ++n) {
            SCOPED_TRACE(::testing::Message() << "service " << static_cast<int>(service) << ", call " << n);
            standin::ResetFaults();
            standin::FailAt(service, n);
            const standin::engine::PlayerResult result = standin::engine::EnableAndDisable(kLibrary, kPrinter);
            // The count must be read before ResetFaults clears it, and the faults must be cleared
            // before the leak checks so that these run undisturbed. Nothing is asserted about the
            // result of a run that met its fault: it may fail or cope, but it may not leak.
            const long calls = standin::CallCount(service);
            standin::ResetFaults();
            ExpectNothingLeft(before);
            EXPECT_EQ(standin::engine::LiveDevices(), 0);
            if (calls < n) {
                // The fault was never reached: the run is a whole enable.
                EXPECT_NE(result.dhpdev, nullptr);
                break;
            }
        }
    }
}

// ---- whole jobs through the library ------------------------------------------------------

using standin::engine::CallRecord;
using standin::engine::JobResult;
using standin::engine::JobStep;

// The calls of a job as "name" or "name/page" for calls inside a page.
std::vector<std::string> CallNames(const JobResult& result) {
    std::vector<std::string> names;
    for (const CallRecord& record : result.calls) {
        // Page 0 means a call outside any page and device 0 the first record of the job; neither
        // is written out. After one reset the same call on page 2 reads "DrvStartPage/2@1", and
        // the end of the document, which has no page, "DrvEndDoc@1".
        names.push_back(record.call + (record.page != 0 ? "/" + std::to_string(record.page) : std::string()) +
                        (record.device != 0 ? "@" + std::to_string(record.device) : std::string()));
    }
    return names;
}

// What went wrong, for a failure message.
std::string Failures(const JobResult& result) {
    std::string text;
    for (const CallRecord& record : result.calls) {
        // Calls that succeeded are skipped, so the text is empty for a clean job. A failed drawing
        // call without a note gives "draw B error 1234 ; ".
        if (!record.ok) text += record.call + " error " + std::to_string(record.lastError) + " " + record.note + "; ";
    }
    return text;
}

// Built from the iterators and not from a C string, because port data and escape answers may hold
// zero bytes that must survive the comparison.
std::string Text(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Expects no surface, lock or device of the engine to be left.
void ExpectNoEngineObjectsLeft() {
    // These are absolute counts, unlike ExpectNothingLeft, which compares with a Baseline. They
    // hold whenever no job is running, so no warm-up run is needed before them.
    EXPECT_EQ(standin::engine::LiveSurfaces(), 0);
    EXPECT_EQ(standin::engine::LiveSurfaceLocks(), 0);
    EXPECT_EQ(standin::engine::LiveDevices(), 0);
}

// The driver's default device mode of the sample model with a few fields changed, as an
// application hands it in.
std::vector<BYTE> SampleDevmode(SHORT paper, uint16_t pagesPerSheet, SHORT copies = 1) {
    ModelData* model = LoadModelData(kModelFile.c_str());
    // EXPECT and not ASSERT: the fatal form returns without a value, which a function returning a
    // vector does not allow.
    EXPECT_NE(model, nullptr);
    DriverDevmode devmode{};
    SetDefaultDevmode(&devmode, nullptr, model, TRUE);
    ReleaseModelData(model);
    // The changes follow SetDefaultDevmode, which would otherwise overwrite them with the model's
    // defaults.
    devmode.Public.dmPaperSize = paper;
    devmode.Public.dmCopies = copies;
    devmode.Private.PagesPerSheet = pagesPerSheet;
    // The public part and the driver's private part are handed over as one block of bytes. It is
    // 672 bytes long, as the test of short device modes spells out.
    std::vector<BYTE> bytes(sizeof(devmode));
    std::memcpy(bytes.data(), &devmode, sizeof(devmode));
    return bytes;
}

// Where `needle` first occurs in `text` at or after `from`; npos when it does not.
size_t Find(const std::string& text, const std::string& needle, size_t from = 0) { return text.find(needle, from); }

TEST_F(PlayerTest, WholeJobReachesThePortFramedByPjl) {
    namespace player = standin::engine;
    // A warm-up job, so that what the library keeps for the life of the process is already there
    // when the Baseline is taken. Its output is then cleared from the port, because the checks
    // below expect the port to begin with the header of the second job.
    player::PlayJob(kLibrary, kPrinter, {player::StartPageStep(), player::SendPageStep()});
    standin::spooler::ClearPort(kPrinter);
    const Baseline before;
    // The escape steps take the escape's number, its input bytes and the size of the output
    // buffer. The input {17, 0, 0, 0} is the 32-bit value 17 with its low byte first.
    const std::vector<JobStep> steps = {
        player::StartPageStep(), player::SendPageStep(),
        player::EscapeStep(8, {17, 0, 0, 0}, 0),   // QUERYESCSUPPORT of SETCOPYCOUNT
        player::EscapeStep(20, {}, 12),            // GETTECHNOLOGY
        player::StartPageStep(), player::SendPageStep(),
    };
    const JobResult result = player::PlayJob(kLibrary, kPrinter, steps);
    ASSERT_TRUE(result.ok()) << Failures(result);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(result.resets, 0);
    const std::vector<std::string> expected = {
        "DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvStartDoc",
        "DrvStartPage/1", "DrvSendPage/1", "DrvEscape", "DrvEscape", "DrvStartPage/2", "DrvSendPage/2",
        "DrvEndDoc", "DrvDisableSurface", "DrvDisablePDEV",
    };
    EXPECT_EQ(CallNames(result), expected);
    // Index 6 and 7 are the two escapes: four calls start the job and two belong to page 1, which
    // fill 0 to 5.
    EXPECT_EQ(result.calls[6].result, 99u);
    // The explicit length keeps the closing zero in the expected string: 11 characters and the
    // zero make 12 bytes, exactly the buffer the step offered.
    EXPECT_EQ(Text(result.calls[7].output), std::string("VTRX Level2\0", 12));

    const std::string port = Text(standin::spooler::PortBytes(kPrinter));
    // ESC "%-12345X" "@PJL JOB NAME=" Q: 1B 25 2D 31 32 33 34 35 58 40 50 4A 4C 20 4A 4F 42 20 4E 41 4D 45 3D 22
    EXPECT_EQ(port.rfind("\x1B%-12345X@PJL JOB NAME=\"", 0), 0u) << port.substr(0, 40);
    // The last two lines close the NAME job of the header: ... "@PJL EOJ NAME=" Q id Q CR LF
    // "@PJL ENTER LANGUAGE=DEFAULT" CR LF.
    const size_t idStart = std::string("\x1B%-12345X@PJL JOB NAME=\"").size();
    // The id is not known beforehand, so it is read out of the header and then required again in
    // the closing line. The prefix is 24 bytes long (ESC, 8 characters, 14 characters, a quote),
    // so the id starts at offset 24 and runs to the next quote.
    const std::string jobId = port.substr(idStart, port.find('"', idStart) - idStart);
    EXPECT_EQ(jobId.size(), 24u);
    const std::string end = "\x1B%-12345X@PJL EOJ NAME=\"" + jobId + "\"\r\n@PJL ENTER LANGUAGE=DEFAULT\r\n";
    // This must be fatal: with a shorter port the subtraction below would wrap round and substr
    // would throw.
    ASSERT_GE(port.size(), end.size());
    EXPECT_EQ(port.substr(port.size() - end.size()), end);
    // One header: the job is one job.
    EXPECT_EQ(Find(port, "@PJL JOB NAME", 10), std::string::npos);

    ExpectNothingLeft(before);
    ExpectNoEngineObjectsLeft();
}

TEST_F(PlayerTest, ResetBetweenPagesIsPlayedInTheEngineOrder) {
    namespace player = standin::engine;
    // Both cases print two pages per sheet and reset after the first page, when the sheet is half
    // full. What differs is whether the second page may still go on that sheet.
    struct Case {
        const char* name;
        SHORT secondPaper;
        bool newSheet;  // the part-filled sheet leaves the printer at the reset
    };
    const std::vector<Case> cases = {
        {"another paper", 12, true},
        {"the same paper", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one printer, and the searches below start from the beginning of the
        // port, so the output of the case before has to go.
        standin::spooler::ClearPort(kPrinter);
        player::PlayerOptions options;
        options.devMode = SampleDevmode(9, 2);
        // The new device mode also asks for two copies. In the case of the same paper the reset
        // therefore still brings a changed record, and the test shows that this change alone does
        // not push the sheet out.
        const std::vector<JobStep> steps = {
            player::StartPageStep(), player::SendPageStep(),
            player::ResetStep(SampleDevmode(c.secondPaper, 2, 2)),
            player::StartPageStep(), player::SendPageStep(),
        };
        const JobResult result = player::PlayJob(kLibrary, kPrinter, steps, options);
        ASSERT_TRUE(result.ok()) << Failures(result);
        EXPECT_EQ(result.resets, 1);
        // The new record and its surface first, then the reset, then the old record goes.
        const std::vector<std::string> expected = {
            "DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvStartDoc", "DrvStartPage/1", "DrvSendPage/1",
            "DrvEnablePDEV@1", "DrvCompletePDEV@1", "DrvEnableSurface@1", "DrvResetPDEV@1", "DrvDisableSurface",
            "DrvDisablePDEV", "DrvStartPage/2@1", "DrvSendPage/2@1", "DrvEndDoc@1", "DrvDisableSurface@1",
            "DrvDisablePDEV@1",
        };
        EXPECT_EQ(CallNames(result), expected);

        const std::string port = Text(standin::spooler::PortBytes(kPrinter));
        EXPECT_EQ(port.rfind("\x1B%-12345X@PJL JOB NAME=\"", 0), 0u);
        // The search starts at 10 because the header's own "@PJL JOB NAME" stands at offset 9,
        // after ESC and eight characters. Anything found from there on would be a second header.
        EXPECT_EQ(Find(port, "@PJL JOB NAME", 10), std::string::npos) << "the continued job has no second header";
        const size_t eject = Find(port, "\r\x0C");
        const size_t end = Find(port, "\x1B%-12345X@PJL EOJ");
        ASSERT_NE(end, std::string::npos);
        if (c.newSheet) {
            // FS "f" ... "A4." of the first sheet, CR FF, FS "f" ... "B4." of the new one.
            const size_t first = Find(port, "A4.");
            // The comparisons below also catch missing text. npos is the largest size_t, so a
            // missing "A4." is not less than eject, and a missing "B4." is not less than end.
            ASSERT_NE(eject, std::string::npos);
            EXPECT_LT(first, eject);
            EXPECT_LT(eject, Find(port, "B4.", eject));
            EXPECT_LT(Find(port, "B4.", eject), end);
        } else {
            EXPECT_EQ(eject, std::string::npos) << "blank pages on one sheet eject nothing";
        }
    }
    ExpectNoEngineObjectsLeft();
}

TEST_F(PlayerTest, FailedOutputRefusesLaterPagesButEndsTheDocument) {
    namespace player = standin::engine;
    // A job without steps is enough to warm up here: it still enables the device and opens and
    // closes a document.
    player::PlayJob(kLibrary, kPrinter, {});
    const Baseline before;
    int drawn = 0;
    // The pass-through escape flushes the buffer first: that spooler write fails, and the
    // failure is latched for the rest of the job.
    standin::FailAt(standin::Service::EngWritePrinter, 1);
    // The input of escape 19 is a 16-bit length, low byte first, and then that many bytes: {1, 0,
    // 0x41} passes the single byte 0x41. The drawing step counts its calls, so a page that is
    // drawn although it was refused shows up in the counter.
    const std::vector<JobStep> steps = {
        player::StartPageStep(), player::SendPageStep(),
        player::EscapeStep(19, {1, 0, 0x41}, 0),
        player::StartPageStep(),
        player::DrawStep("DrvPaint", [&](const player::DrawContext&) { ++drawn; return TRUE; }),
        player::SendPageStep(),
        player::StartPageStep(), player::SendPageStep(),
    };
    const JobResult result = player::PlayJob(kLibrary, kPrinter, steps);
    standin::ResetFaults();
    EXPECT_FALSE(result.ok());
    const CallRecord* failure = result.firstFailure();
    ASSERT_NE(failure, nullptr);
    // The escape comes earlier in the list, but its record counts as successful although the write
    // behind it failed. The latched failure first becomes visible when the next page is started.
    EXPECT_EQ(failure->call, "DrvStartPage");
    EXPECT_EQ(failure->page, 2);
    EXPECT_EQ(drawn, 0) << "a refused page is not drawn";
    // The refused pages leave just their DrvStartPage: no drawing and no DrvSendPage. They still
    // take a page number, hence 2 and 3, and the document, surface and device are closed as usual.
    const std::vector<std::string> expected = {
        "DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvStartDoc", "DrvStartPage/1", "DrvSendPage/1",
        "DrvEscape", "DrvStartPage/2", "DrvStartPage/3", "DrvEndDoc", "DrvDisableSurface", "DrvDisablePDEV",
    };
    EXPECT_EQ(CallNames(result), expected);
    ExpectNothingLeft(before);
    ExpectNoEngineObjectsLeft();
}

TEST_F(PlayerTest, ShortDeviceModesAreRefusedByTheEngine) {
    namespace player = standin::engine;
    std::vector<BYTE> whole = SampleDevmode(9, 1);
    struct Case {
        const char* name;
        std::vector<BYTE> devMode;
        std::string message;
    };
    // The record loses just its last byte, so its header is intact and its sizes are readable.
    // This reaches the second check, which compares the length with dmSize + dmDriverExtra: 220 +
    // 452 = 672, but 671 are there.
    std::vector<BYTE> cut(whole.begin(), whole.end() - 1);
    // The two cases stand for the two stages of the check. The header needs 72 bytes because
    // dmSize and dmDriverExtra sit at offsets 68 and 70, two bytes each; with fewer bytes the
    // sizes cannot even be read.
    const std::vector<Case> cases = {
        {"3 bytes", {1, 2, 3}, "the device mode has 3 bytes, fewer than the 72 bytes of its header"},
        {"one byte short", cut, "the device mode has 671 bytes, fewer than its dmSize 220 + dmDriverExtra 452 = 672"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player::CheckDevmodeSize(c.devMode), c.message);
        player::PlayerOptions options;
        options.devMode = c.devMode;
        // A bad device mode at the start of the job stops it before the first driver call, so the
        // reason is found in the enable result and not in a call record.
        const JobResult result = player::PlayJob(kLibrary, kPrinter, {player::StartPageStep()}, options);
        EXPECT_EQ(result.enable.devModeError, c.message);
        EXPECT_TRUE(result.calls.empty()) << "the driver never sees the record";
        // A reset with such a record is refused too, and the job stays on its record.
        const JobResult reset = player::PlayJob(kLibrary, kPrinter, {player::ResetStep(c.devMode)});
        // Four calls start the job, so the reset is the fifth record, and the assertion protects
        // the index 4. The refusal is recorded under DrvResetPDEV although the driver was not
        // asked.
        ASSERT_GE(reset.calls.size(), 5u);
        EXPECT_EQ(reset.calls[4].call, "DrvResetPDEV");
        EXPECT_EQ(reset.calls[4].note, c.message);
        EXPECT_EQ(reset.resets, 0);
    }
    // Bytes beyond the record's own size are not the record's.
    whole.resize(whole.size() + 100, 0xEE);
    EXPECT_EQ(player::CheckDevmodeSize(whole), "");
    // An empty vector means that no device mode is given, which is allowed; the driver then
    // receives a null pointer.
    EXPECT_EQ(player::CheckDevmodeSize({}), "");
    ExpectNoEngineObjectsLeft();
}

TEST_F(PlayerTest, FaultAtEachEngineCallOfAJobLeaksNothing) {
    namespace player = standin::engine;
    // The steps are chosen to reach much of the driver in one job: two pages, a reset to another
    // paper and another page count per sheet, and an escape that writes to the port.
    const std::vector<JobStep> steps = {
        player::StartPageStep(), player::SendPageStep(),
        player::ResetStep(SampleDevmode(12, 2)),
        player::EscapeStep(19, {2, 0, 0x41, 0x42}, 0),
        player::StartPageStep(), player::SendPageStep(),
    };
    player::PlayerOptions options;
    options.devMode = SampleDevmode(9, 1);
    // The warm-up uses the same steps and options as the runs below, so anything that a reset or
    // an escape loads for good is already part of the Baseline.
    player::PlayJob(kLibrary, kPrinter, steps, options);
    const Baseline before;
    const std::vector<standin::Service> services = {
        standin::Service::EngAllocMem,      standin::Service::EngWritePrinter,
        standin::Service::EngGetPrinter,    standin::Service::EngEnumForms,
        standin::Service::EngCreateDeviceSurface, standin::Service::EngAssociateSurface,
        standin::Service::EngLockSurface,   standin::Service::EngLoadModule,
        standin::Service::EngCreatePalette,
    };
    for (standin::Service service : services) {
        // The same scheme as for the enable: n grows until a run makes fewer calls than n and so
        // meets no fault. That last run must succeed as a whole, while the runs before it must
        // only leave nothing behind.
        for (int n = 1; n < 1000; ++n) {
            SCOPED_TRACE(::testing::Message() << "service " << static_cast<int>(service) << ", call " << n);
            standin::ResetFaults();
            standin::FailAt(service, n);
            const JobResult result = player::PlayJob(kLibrary, kPrinter, steps, options);
            const long calls = standin::CallCount(service);
            standin::ResetFaults();
            ExpectNothingLeft(before);
            ExpectNoEngineObjectsLeft();
            if (calls < n) {
                EXPECT_TRUE(result.ok()) << Failures(result);
                break;
            }
        }
    }
}

// ---- the engine's order, against a stand-in driver ------------------------------------------

// A driver of the test's own that logs every call with the record it was made for (the
// surface's dhpdev, as the engine hands it), so the player's order can be read whole.
namespace fake {

// The fake driver's device. Its address is the DHPDEV handed to the engine: EnablePdev allocates
// it, DisablePdev deletes it, and the other entries cast the handle back.
struct Record {
    int id = 0;
    HDEV hdev = nullptr;
    HSURF hsurf = nullptr;
    // The number of DrvNextBand calls on the current page; StartBanding sets it back to 0.
    int band = 0;
};

// Switches that a test sets before it plays a job. The default is a driver that does everything
// asked of it. Records and page starts are counted from 1, so a 0 in one of the "Of" fields
// matches none and means no failure.
struct Behaviour {
    bool banding = false;
    int bands = 3;              // bands of a page; 0: DrvNextBand never ends the page
    int failEnablePdevOf = 0;   // the record whose DrvEnablePDEV fails
    bool failEnableSurface = false;
    bool failStartDoc = false;
    int failStartPageOf = 0;    // the DrvStartPage call (1-based) that fails
    bool failReset = false;
    ULONG omit = ~0u;           // an entry left out of the table
};

// The driver's entries are plain functions without a context argument, so their settings, log and
// counters have to be global. The fixture's SetUp puts them back; without that, ids and logs would
// continue from the job before.
Behaviour gBehaviour;
std::vector<std::string> gCalls;
int gRecords = 0;
int gStartPages = 0;
long gNextBands = 0;

std::string IdOf(DHPDEV dhpdev) { return std::to_string(static_cast<Record*>(dhpdev)->id); }
// The id is taken through the surface and not from a remembered record, so a surface that belongs
// to the wrong record shows in the log. A missing surface or one without a device gives "?" and
// fails the comparison instead of crashing.
std::string IdOf(SURFOBJ* pso) { return pso == nullptr || pso->dhpdev == nullptr ? "?" : IdOf(pso->dhpdev); }
void Log(const std::string& call) { gCalls.push_back(call); }

// Counts and logs before it decides whether to fail, so a refused record also uses up an id and
// appears in the log. The copies are logged to show which device mode arrived; "-" stands for a
// null pointer.
DHPDEV EnablePdev(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* patterns, ULONG, ULONG*, ULONG, DEVINFO*, HDEV,
                  LPWSTR, HANDLE) {
    const int id = ++gRecords;
    Log("DrvEnablePDEV " + std::to_string(id) + " copies " + (pdm != nullptr ? std::to_string(pdm->dmCopies) : "-"));
    if (gBehaviour.failEnablePdevOf == id) {
        EngSetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    for (ULONG i = 0; i < cPat; ++i) patterns[i] = nullptr;
    return new Record{id};
}
// The engine's handle must be stored before EnableSurface runs, which needs it to associate the
// surface.
void CompletePdev(DHPDEV dhpdev, HDEV hdev) {
    static_cast<Record*>(dhpdev)->hdev = hdev;
    Log("DrvCompletePDEV " + IdOf(dhpdev));
}
// The id has to be logged first, since the record is gone after the delete.
void DisablePdev(DHPDEV dhpdev) {
    Log("DrvDisablePDEV " + IdOf(dhpdev));
    delete static_cast<Record*>(dhpdev);
}
HSURF EnableSurface(DHPDEV dhpdev) {
    Log("DrvEnableSurface " + IdOf(dhpdev));
    auto* record = static_cast<Record*>(dhpdev);
    // Fails before any surface exists, so there is nothing to delete and the player must not call
    // DrvDisableSurface.
    if (gBehaviour.failEnableSurface) {
        EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const SIZEL size{64, 64};
    if (gBehaviour.banding) {
        // A 64 pixel line at one bit per pixel takes 64 / 8 = 8 bytes, which is the width passed.
        // The null pointer leaves the memory for the bits to the engine.
        record->hsurf = EngCreateBitmap(size, 8, BMF_1BPP, BMF_TOPDOWN, nullptr);
        // The mark is what makes the player send a page band by band through DrvStartBanding and
        // DrvNextBand.
        EngMarkBandingSurface(record->hsurf);
        // The bitmap was created without the record, unlike the device surface below, so this
        // association is what gives it the dhpdev that IdOf reads.
        EngAssociateSurface(record->hsurf, record->hdev, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS);
    } else {
        record->hsurf = EngCreateDeviceSurface(dhpdev, size, BMF_24BPP);
        EngAssociateSurface(record->hsurf, record->hdev, HOOK_BITBLT | HOOK_PAINT);
    }
    return record->hsurf;
}
void DisableSurface(DHPDEV dhpdev) {
    Log("DrvDisableSurface " + IdOf(dhpdev));
    // Deletes the surface made by EnableSurface. This has to happen while the record still exists,
    // because the handle is kept there.
    EngDeleteSurface(static_cast<Record*>(dhpdev)->hsurf);
}
BOOL ResetPdev(DHPDEV from, DHPDEV to) {
    Log("DrvResetPDEV " + IdOf(from) + " " + IdOf(to));
    if (!gBehaviour.failReset) return TRUE;
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
BOOL StartDoc(SURFOBJ* pso, LPWSTR name, DWORD jobId) {
    // The document name is narrowed character by character for the log, which suits the ASCII
    // names these tests use.
    Log("DrvStartDoc " + IdOf(pso) + " " + std::string(name, name + std::char_traits<char16_t>::length(name)) + " " +
        std::to_string(jobId));
    if (!gBehaviour.failStartDoc) return TRUE;
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
BOOL StartPage(SURFOBJ* pso) {
    Log("DrvStartPage " + IdOf(pso));
    // The counter runs over the whole job and not per record, and counts refused starts as well.
    // With failStartPageOf = 1 the first start fails and the second goes through.
    if (++gStartPages != gBehaviour.failStartPageOf) return TRUE;
    EngSetLastError(ERROR_WRITE_FAULT);
    return FALSE;
}
BOOL SendPage(SURFOBJ* pso) {
    Log("DrvSendPage " + IdOf(pso));
    return TRUE;
}
BOOL EndDoc(SURFOBJ* pso, FLONG fl) {
    Log("DrvEndDoc " + IdOf(pso) + " flags " + std::to_string(fl));
    return TRUE;
}
// Answers with the input's size plus 100 and writes the input backwards to the output.
ULONG Escape(SURFOBJ* pso, ULONG escape, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    Log("DrvEscape " + IdOf(pso) + " " + std::to_string(escape) + " in " + (pvIn != nullptr ? std::to_string(cjIn) : "null") +
        " out " + (pvOut != nullptr ? std::to_string(cjOut) : "null"));
    const auto* in = static_cast<const BYTE*>(pvIn);
    auto* out = static_cast<BYTE*>(pvOut);
    // Stops at the smaller of the two sizes. Input {1, 2, 3} with room for 5 writes 3, 2, 1 and
    // leaves the last two bytes untouched. With no input the loop does not run, so the null
    // pointers are not read.
    for (ULONG i = 0; i < std::min(cjIn, cjOut); ++i) out[i] = in[cjIn - 1 - i];
    return cjIn + 100;
}
BOOL StartBanding(SURFOBJ* pso, POINTL* band) {
    Log("DrvStartBanding " + IdOf(pso));
    static_cast<Record*>(pso->dhpdev)->band = 0;
    *band = POINTL{0, 0};
    return TRUE;
}
// With 3 bands the calls answer (0, 16), (0, 32) and then (-1, 0), where the x of -1 ends the
// page. With 0 bands the function returns before it logs, so an endless page does not fill the
// log; gNextBands counts those calls instead.
BOOL NextBand(SURFOBJ* pso, POINTL* band) {
    ++gNextBands;
    Record* record = static_cast<Record*>(pso->dhpdev);
    ++record->band;
    if (gBehaviour.bands == 0) return TRUE;  // a driver that never ends its page
    Log("DrvNextBand " + IdOf(pso));
    *band = record->band == gBehaviour.bands ? POINTL{-1, 0} : POINTL{0, 16 * record->band};
    return TRUE;
}

// The table holds every entry as a bare PFN. The cast drops the real signature, so the index has
// to name the function that is passed with it.
template <typename F>
DRVFN Entry(ULONG index, F* function) {
    return DRVFN{index, reinterpret_cast<PFN>(function)};
}

BOOL EnableDriver(ULONG, ULONG, DRVENABLEDATA* ded) {
    // Static because the player receives a pointer into it and reads the table after this function
    // has returned.
    static std::vector<DRVFN> table;
    // These are 13 entries, the number LoggedDraw expects; adding one here means changing it
    // there.
    const std::vector<DRVFN> all = {
        Entry(INDEX_DrvEnablePDEV, EnablePdev),     Entry(INDEX_DrvCompletePDEV, CompletePdev),
        Entry(INDEX_DrvDisablePDEV, DisablePdev),   Entry(INDEX_DrvEnableSurface, EnableSurface),
        Entry(INDEX_DrvDisableSurface, DisableSurface), Entry(INDEX_DrvResetPDEV, ResetPdev),
        Entry(INDEX_DrvStartDoc, StartDoc),         Entry(INDEX_DrvStartPage, StartPage),
        Entry(INDEX_DrvSendPage, SendPage),         Entry(INDEX_DrvEndDoc, EndDoc),
        Entry(INDEX_DrvEscape, Escape),             Entry(INDEX_DrvStartBanding, StartBanding),
        Entry(INDEX_DrvNextBand, NextBand),
    };
    // Rebuilt on each call, so that the entry omitted for one job is back for the next. The
    // default omit value equals no index and leaves the table whole.
    table.clear();
    for (const DRVFN& entry : all) {
        if (entry.iFunc != gBehaviour.omit) table.push_back(entry);
    }
    ded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    ded->c = static_cast<ULONG>(table.size());
    ded->pdrvfn = table.data();
    return TRUE;
}

}  // namespace fake

constexpr const char16_t* kFakePrinter = u"Stand-in Driver";

// Fixture for the runs against the fake driver. Tests with several cases call SetUp again for each
// one, which gives them a fresh log, default behaviour and ids from 1.
class PlayerOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        ASSERT_NO_FATAL_FAILURE(OpenStoreWithPrinter(kFakePrinter, false));
        fake::gBehaviour = fake::Behaviour{};
        fake::gCalls.clear();
        fake::gRecords = 0;
        fake::gStartPages = 0;
        fake::gNextBands = 0;
    }
    void TearDown() override {
        // Runs after every test of this fixture, so a surface, lock or device left by any job is
        // reported even where the test does not look for it.
        ExpectNoEngineObjectsLeft();
        standin::spooler::CloseStore();
    }

    JobResult Play(const std::vector<JobStep>& steps, const standin::engine::PlayerOptions& options = {}) {
        // Passes the entry function itself, so the player runs the driver inside the test program,
        // and the log and the behaviour settings are the test's own.
        return standin::engine::PlayJobOf(fake::EnableDriver, "/stand-in/driver.so", kFakePrinter, steps, options);
    }
};

// A drawing step that logs the record it was given, and whether the surface carries it.
JobStep LoggedDraw(const std::string& name, BOOL result = TRUE) {
    // Name and result are captured by value, because the step is played after this function has
    // returned. The log line stays short when all is well: "draw A 1"; a wrong surface or table
    // adds words to it and so breaks the expected list.
    return standin::engine::DrawStep(name, [name, result](const standin::engine::DrawContext& context) {
        const bool bound = context.surface != nullptr && context.surface->dhpdev == context.dhpdev;
        fake::Log(name + " " + fake::IdOf(context.dhpdev) + (bound ? "" : " unbound") +
                  (context.table.size() == 13 ? "" : " wrong table"));
        // An arbitrary value that a test can recognise when it comes back as the last error of the
        // call record.
        if (!result) EngSetLastError(1234);
        return result;
    });
}

TEST_F(PlayerOrderTest, JobInTheEngineOrder) {
    namespace player = standin::engine;
    player::PlayerOptions options;
    options.documentName = u"doc";
    options.jobId = 7;
    // The escape stands before the first page on purpose: it needs an open document, not a page.
    const JobResult result = Play({player::EscapeStep(8, {17, 0, 0, 0}, 0), player::StartPageStep(),
                                   LoggedDraw("draw A"), player::SendPageStep(), player::StartPageStep(),
                                   LoggedDraw("draw B"), LoggedDraw("draw C"), player::SendPageStep()},
                                  options);
    EXPECT_TRUE(result.ok()) << Failures(result);
    const std::vector<std::string> expected = {
        "DrvEnablePDEV 1 copies -", "DrvCompletePDEV 1", "DrvEnableSurface 1", "DrvStartDoc 1 doc 7",
        "DrvEscape 1 8 in 4 out null", "DrvStartPage 1", "draw A 1", "DrvSendPage 1", "DrvStartPage 1",
        "draw B 1", "draw C 1", "DrvSendPage 1", "DrvEndDoc 1 flags 0", "DrvDisableSurface 1", "DrvDisablePDEV 1",
    };
    EXPECT_EQ(fake::gCalls, expected);
    // The same job seen from the player's side. The driver's log shows which record each call was
    // made for, the player's list adds the page numbers, and the two must agree call by call.
    EXPECT_EQ(CallNames(result),
              (std::vector<std::string>{"DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvStartDoc",
                                        "DrvEscape", "DrvStartPage/1", "draw A/1", "DrvSendPage/1", "DrvStartPage/2",
                                        "draw B/2", "draw C/2", "DrvSendPage/2", "DrvEndDoc", "DrvDisableSurface",
                                        "DrvDisablePDEV"}));
    // The fake answers with the input size plus 100, so 4 bytes give 104. The answer must be kept
    // as it is and not reduced to true or false.
    EXPECT_EQ(result.calls[4].result, 104u);
}

TEST_F(PlayerOrderTest, EscapesGetTheirBuffersAndTheAnswerIsKept) {
    namespace player = standin::engine;
    const JobResult result = Play({player::EscapeStep(19, {1, 2, 3}, 5), player::EscapeStep(20, {}, 0)});
    ASSERT_TRUE(result.ok()) << Failures(result);
    EXPECT_EQ(fake::gCalls[4], "DrvEscape 1 19 in 3 out 5");
    // Empty buffers must arrive as null pointers and not as pointers to nothing, for the input and
    // the output alike.
    EXPECT_EQ(fake::gCalls[5], "DrvEscape 1 20 in null out null");
    const CallRecord& first = result.calls[4];
    EXPECT_EQ(first.result, 103u);
    // The three input bytes come back reversed. The two zeros show that the player clears the
    // buffer beforehand and keeps its full size of 5.
    EXPECT_EQ(first.output, (std::vector<BYTE>{3, 2, 1, 0, 0}));
    EXPECT_EQ(result.calls[5].result, 100u);
    EXPECT_TRUE(result.calls[5].output.empty());
}

TEST_F(PlayerOrderTest, ResetMakesTheNewRecordBeforeTheOldOneGoes) {
    namespace player = standin::engine;
    struct Case {
        const char* name;
        bool failReset;
        int failEnablePdevOf;
        std::vector<std::string> middle;  // the calls between the two pages
        // The record that prints page 2: the new one after a successful reset, otherwise the old
        // one.
        int secondPageRecord;
        int resets;
    };
    const std::vector<Case> cases = {
        {"reset", false, 0,
         {"DrvEnablePDEV 2 copies 3", "DrvCompletePDEV 2", "DrvEnableSurface 2", "DrvResetPDEV 1 2",
          "DrvDisableSurface 1", "DrvDisablePDEV 1"},
         2, 1},
        // The engine keeps the old record when the driver refuses the reset.
        {"refused reset", true, 0,
         {"DrvEnablePDEV 2 copies 3", "DrvCompletePDEV 2", "DrvEnableSurface 2", "DrvResetPDEV 1 2",
          "DrvDisableSurface 2", "DrvDisablePDEV 2"},
         1, 0},
        {"new record not enabled", false, 2, {"DrvEnablePDEV 2 copies 3"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake::gBehaviour.failReset = c.failReset;
        fake::gBehaviour.failEnablePdevOf = c.failEnablePdevOf;
        // The smallest device mode that fits this test: a 220 byte public part and 8 bytes for the
        // driver. The fields are 16 bits wide with the low byte first, so setting one byte is
        // enough for values below 256. The copies come back in the log as "copies 3".
        std::vector<BYTE> devMode(220 + 8, 0);
        devMode[68] = 220;   // dmSize
        devMode[70] = 8;     // dmDriverExtra
        devMode[86] = 3;     // dmCopies
        const JobResult result = Play({player::StartPageStep(), player::SendPageStep(), player::ResetStep(devMode),
                                       player::StartPageStep(), player::SendPageStep()});
        const std::string second = std::to_string(c.secondPageRecord);
        std::vector<std::string> expected = {"DrvEnablePDEV 1 copies -", "DrvCompletePDEV 1", "DrvEnableSurface 1",
                                             "DrvStartDoc 1 qelprint job 1", "DrvStartPage 1", "DrvSendPage 1"};
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        // The document ends with flags 0 in all three cases: a refused reset is recorded as a
        // failure but does not make the document an abandoned one.
        expected.insert(expected.end(), {"DrvStartPage " + second, "DrvSendPage " + second,
                                         "DrvEndDoc " + second + " flags 0", "DrvDisableSurface " + second,
                                         "DrvDisablePDEV " + second});
        EXPECT_EQ(fake::gCalls, expected);
        EXPECT_EQ(result.resets, c.resets);
        // The two failed resets make the job as a whole not ok, although its second page was
        // printed on the old record.
        EXPECT_EQ(result.ok(), c.resets == 1);
        ExpectNoEngineObjectsLeft();
    }
}

TEST_F(PlayerOrderTest, FailuresLetTheJobGoOnAsAnEngineWould) {
    namespace player = standin::engine;
    // The drawing call of page 2 fails in each job that gets that far. In the cases below the
    // earlier failure must be the one reported; the last part of the test looks at this one alone.
    const std::vector<JobStep> steps = {player::StartPageStep(), LoggedDraw("draw A"), player::SendPageStep(),
                                        player::StartPageStep(), LoggedDraw("draw B", FALSE), player::SendPageStep()};
    struct Case {
        const char* name;
        fake::Behaviour behaviour;
        std::vector<std::string> calls;
        std::string failed;
        DWORD error;
    };
    fake::Behaviour startDoc;
    startDoc.failStartDoc = true;
    fake::Behaviour surface;
    surface.failEnableSurface = true;
    fake::Behaviour pdev;
    pdev.failEnablePdevOf = 1;
    fake::Behaviour page;
    page.failStartPageOf = 1;
    // The lists show that only what was set up is taken down. Without a surface there is no
    // DrvDisableSurface, without a record no further call at all, and a document that did not
    // start gets no DrvEndDoc.
    const std::vector<Case> cases = {
        {"no surface", surface, {"DrvEnablePDEV 1 copies -", "DrvCompletePDEV 1", "DrvEnableSurface 1", "DrvDisablePDEV 1"},
         "DrvEnableSurface", ERROR_NOT_ENOUGH_MEMORY},
        {"no record", pdev, {"DrvEnablePDEV 1 copies -"}, "DrvEnablePDEV", ERROR_INVALID_DATA},
        {"no document", startDoc,
         {"DrvEnablePDEV 1 copies -", "DrvCompletePDEV 1", "DrvEnableSurface 1", "DrvStartDoc 1 qelprint job 1",
          "DrvDisableSurface 1", "DrvDisablePDEV 1"},
         "DrvStartDoc", ERROR_INVALID_PARAMETER},
        // A refused page is neither drawn nor sent; a failed drawing call is recorded and
        // the page is sent. The document ends as abandoned (ED_ABORTDOC).
        {"refused page", page,
         {"DrvEnablePDEV 1 copies -", "DrvCompletePDEV 1", "DrvEnableSurface 1", "DrvStartDoc 1 qelprint job 1",
          "DrvStartPage 1", "DrvStartPage 1", "draw B 1", "DrvSendPage 1", "DrvEndDoc 1 flags 1", "DrvDisableSurface 1",
          "DrvDisablePDEV 1"},
         "DrvStartPage", ERROR_WRITE_FAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake::gBehaviour = c.behaviour;
        const JobResult result = Play(steps);
        EXPECT_EQ(fake::gCalls, c.calls);
        EXPECT_FALSE(result.ok());
        // firstFailure is read through a pointer below, so a job without a failure has to stop the
        // test here.
        ASSERT_NE(result.firstFailure(), nullptr);
        EXPECT_EQ(result.firstFailure()->call, c.failed);
        EXPECT_EQ(result.firstFailure()->lastError, c.error);
        ExpectNoEngineObjectsLeft();
    }
    // The failed drawing call of the second page, with its page and last error.
    SetUp();
    const JobResult result = Play(steps);
    ASSERT_NE(result.firstFailure(), nullptr);
    EXPECT_EQ(result.firstFailure()->call, "draw B");
    EXPECT_EQ(result.firstFailure()->page, 2);
    EXPECT_EQ(result.firstFailure()->lastError, 1234u);
    // The last three calls are the end of the document, the surface and the device. Flags 1 shows
    // that one failed drawing call is enough to abandon the document.
    EXPECT_EQ(fake::gCalls[fake::gCalls.size() - 3], "DrvEndDoc 1 flags 1");
}

TEST_F(PlayerOrderTest, StepsOutOfPlaceAreRefusedWithoutTheDriver) {
    namespace player = standin::engine;
    // A device mode of valid size, so that the reset can be refused for its place inside a page
    // and not for its length.
    std::vector<BYTE> devMode(228, 0);
    devMode[68] = 220;
    devMode[70] = 8;
    // Traced through: the send has no page, the first start opens one, the second start and the
    // reset are refused because it is open, and the drawing call still lands on that page. Refused
    // steps leave the open page as it was.
    const JobResult result =
        Play({player::SendPageStep(), player::StartPageStep(), player::StartPageStep(), player::ResetStep(devMode),
              LoggedDraw("draw A")});
    const std::vector<std::string> expected = {
        "DrvEnablePDEV 1 copies -", "DrvCompletePDEV 1", "DrvEnableSurface 1", "DrvStartDoc 1 qelprint job 1",
        "DrvStartPage 1", "draw A 1",
        // The engine ends a page left open before it ends the document.
        "DrvSendPage 1", "DrvEndDoc 1 flags 0", "DrvDisableSurface 1", "DrvDisablePDEV 1",
    };
    EXPECT_EQ(fake::gCalls, expected);
    std::vector<std::string> notes;
    // The refusals exist only in the player's records, since the driver's log does not contain
    // them. Calls that reached the driver have no note here.
    for (const CallRecord& record : result.calls) {
        if (!record.note.empty()) notes.push_back(record.call + ": " + record.note);
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"DrvSendPage: no page is started", "DrvStartPage: a page is already started",
                                               "DrvResetPDEV: a device reset inside a page"}));
}

TEST_F(PlayerOrderTest, BandingSurfacePagesAreSentBandByBand) {
    namespace player = standin::engine;
    // The two cases differ in the sendPageAfterBanding option alone. By default the bands replace
    // DrvSendPage; with the option set it is still called once after the last band.
    struct Case {
        bool sendPageAfterBanding;
        std::vector<std::string> tail;
    };
    const std::vector<Case> cases = {
        {false, {"DrvEndDoc 1 flags 0"}},
        {true, {"DrvSendPage 1", "DrvEndDoc 1 flags 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sendPageAfterBanding);
        SetUp();
        fake::gBehaviour.banding = true;
        player::PlayerOptions options;
        options.sendPageAfterBanding = c.sendPageAfterBanding;
        const JobResult result =
            Play({player::StartPageStep(), LoggedDraw("draw A"), LoggedDraw("draw B"), player::SendPageStep()}, options);
        EXPECT_TRUE(result.ok()) << Failures(result);
        // The page's drawing calls are played for each band, the last band ends with x -1.
        std::vector<std::string> expected = {"DrvEnablePDEV 1 copies -", "DrvCompletePDEV 1", "DrvEnableSurface 1",
                                             "DrvStartDoc 1 qelprint job 1", "DrvStartPage 1", "DrvStartBanding 1"};
        // Three is the default number of bands. The drawing calls are repeated in full before each
        // DrvNextBand, so two calls on a page of three bands are played six times.
        for (int band = 0; band < 3; ++band) {
            expected.insert(expected.end(), {"draw A 1", "draw B 1", "DrvNextBand 1"});
        }
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        expected.insert(expected.end(), {"DrvDisableSurface 1", "DrvDisablePDEV 1"});
        EXPECT_EQ(fake::gCalls, expected);
        ExpectNoEngineObjectsLeft();
    }
}

TEST_F(PlayerOrderTest, PageThatNeverEndsItsBandsIsStopped) {
    namespace player = standin::engine;
    fake::gBehaviour.banding = true;
    fake::gBehaviour.bands = 0;
    const JobResult result = Play({player::StartPageStep(), player::SendPageStep()});
    // The player gives up after 1 << 16 = 65536 bands. The count comes from gNextBands because
    // these calls are not logged.
    EXPECT_EQ(fake::gNextBands, 1 << 16);
    ASSERT_NE(result.firstFailure(), nullptr);
    EXPECT_EQ(result.firstFailure()->call, "DrvNextBand");
    EXPECT_EQ(result.firstFailure()->note, "the page did not end after 65536 bands");
    // Stopping the page counts as a failure, so the document is closed with flags 1, and the
    // surface and the device still go in the usual order.
    EXPECT_EQ(fake::gCalls[fake::gCalls.size() - 3], "DrvEndDoc 1 flags 1");
}

TEST_F(PlayerOrderTest, DriverWithoutAJobEntryIsNotStarted) {
    namespace player = standin::engine;
    // The entries without which no page can be printed. Each is left out in turn, and the job must
    // be refused under exactly that name.
    const std::vector<std::pair<ULONG, std::string>> entries = {
        {INDEX_DrvEnableSurface, "DrvEnableSurface"}, {INDEX_DrvDisableSurface, "DrvDisableSurface"},
        {INDEX_DrvStartDoc, "DrvStartDoc"},           {INDEX_DrvStartPage, "DrvStartPage"},
        {INDEX_DrvSendPage, "DrvSendPage"},           {INDEX_DrvEndDoc, "DrvEndDoc"},
    };
    for (const auto& [index, name] : entries) {
        SCOPED_TRACE(name);
        SetUp();
        fake::gBehaviour.omit = index;
        const JobResult result = Play({player::StartPageStep(), player::SendPageStep()});
        // An empty log means the table is checked before DrvEnablePDEV is called, so there is no
        // device to take down.
        EXPECT_TRUE(fake::gCalls.empty());
        ASSERT_EQ(result.calls.size(), 1u);
        EXPECT_EQ(result.calls[0].call, name);
        EXPECT_EQ(result.calls[0].note, "not in the driver's entry table");
    }
    // Without DrvResetPDEV the engine changes records all the same; without DrvEscape the
    // escape is refused.
    SetUp();
    fake::gBehaviour.omit = INDEX_DrvResetPDEV;
    std::vector<BYTE> devMode(228, 0);
    devMode[68] = 220;
    devMode[70] = 8;
    // The reset still counts as done: the new record replaces the old one, and only the call that
    // would tell the driver about both is left out.
    EXPECT_EQ(Play({player::ResetStep(devMode)}).resets, 1);
    SetUp();
    fake::gBehaviour.omit = INDEX_DrvEscape;
    const JobResult escape = Play({player::EscapeStep(20, {}, 12)});
    // Unlike the entries above, a missing DrvEscape does not keep the job from starting; the
    // failure belongs to the escape step.
    ASSERT_NE(escape.firstFailure(), nullptr);
    EXPECT_EQ(escape.firstFailure()->call, "DrvEscape");
}


}  // namespace
