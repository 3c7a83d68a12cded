// The per-device record: enable and disable under injected faults, validation at every
// entry point, the device-font count, substitution pairs and the physical offset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "core/model_cache.h"
#include "platform/base/paths.h"
#include "platform/base/testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/spooler/testing.h"
#include "platform/spooler/winspool.h"
#include "render/ddi.h"
#include "render/device_setup.h"
#include "render/output.h"
#include "render/paper_table.h"
#include "render/pdev.h"
#include "tests/form_file_builder.h"
#include "tests/render/sample_printer.h"
#include "tests/test_folder.h"

namespace {

using namespace render_test;

// The name goes to the fixture's base as well as to the spooler calls that write TTNear and
// TTSubstTable and read the port, so the values a test stores belong to the device it enables.
constexpr const char16_t* kPrinter = u"Tessaline A3 Pdev";

// Tests change devmode_ first and then call Enable or Init, since the record takes its settings
// from the device mode at that moment. Those that look for leaks take a Baseline just before the
// enable and compare with it after the disable or the refused enable.
class PdevTest : public SamplePrinterTest {
protected:
    PdevTest() : SamplePrinterTest(kPrinter, SampleParts::Device) {}
    DHPDEV Enable() {
        // The handles start out non-null so that the check below proves the enable wrote null to
        // each of them. Had they started as null, an enable that ignored the array would pass.
        HSURF patterns[3] = {reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(1)};
        DHPDEV d = EnablePdev(3, patterns);
        // A null result goes back to the caller without a failure here, because the fault tests
        // expect it. The pattern handles are checked on success alone.
        if (d != nullptr) {
            for (HSURF p : patterns) EXPECT_EQ(p, nullptr);
        }
        return d;
    }
    // A record of the bitmap mode needs no device-font metrics.
    void AllBitmap() { devmode_.Private.Flags |= devmode_flag::AllBitmap; }
};

TEST_F(PdevTest, EnableAndDisableGiveEverythingBack) {
    AllBitmap();
    // Taken after the device mode is changed and before the enable, so whatever the enable
    // acquires counts as a difference until the disable returns it.
    const Baseline before;
    DHPDEV d = Enable();
    ASSERT_NE(d, nullptr);
    auto* pdev = static_cast<PrinterPdev*>(d);
    EXPECT_TRUE(bValidatePDEV(pdev));
    // An empty output buffer has a byte count of 0 and its next pointer at the first byte. The two
    // must agree, as later writes move both.
    EXPECT_EQ(pdev->cbOutBufSize, 4096u);
    EXPECT_EQ(pdev->cbOutBuf, 0u);
    EXPECT_EQ(pdev->pOutBufNext, pdev->ajOutBuf);
    // Character mode stays set in the bitmap mode too; what the bitmap mode takes away is the
    // device fonts, so both the record and the DEVINFO report 0 of them.
    EXPECT_NE(pdev->flMode & mode_bit::CharacterMode, 0u);
    EXPECT_EQ(pdev->cDevFonts, 0u);
    EXPECT_EQ(devinfo_.cFonts, 0u);
    EXPECT_NE(pdev->hpal, nullptr);
    EXPECT_NE(pdev->pTTSubst, nullptr);
    // The engine's handle becomes known only with this call; until then the hdev field is null.
    DrvCompletePDEV(d, hdev_);
    EXPECT_EQ(pdev->hdev, hdev_);
    // Whatever later parts hang off the record goes with it.
    pdev->Clip.pClipPts = static_cast<POINTL*>(EngAllocMem(FL_ZERO_MEMORY, 64, kPdevMemTag));
    // This fills the second slot rather than the first, so a disable that released just the head
    // of the array would leave a block behind.
    pdev->apRasterWork[1] = EngAllocMem(FL_ZERO_MEMORY, 64, kPdevMemTag);
    pdev->apGlyphWork[0] = EngAllocMem(FL_ZERO_MEMORY, 64, kPdevMemTag);
    // Two chained entries make the disable follow pNext, which it has to read before it frees the
    // entry holding it. Freeing the bucket's head alone would leak the second one.
    auto* a = static_cast<GlyphCacheEntry*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(GlyphCacheEntry), kPdevMemTag));
    a->pNext = static_cast<GlyphCacheEntry*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(GlyphCacheEntry), kPdevMemTag));
    // A high bucket index shows that the release sweeps far into the table and does not stop at
    // the low buckets.
    pdev->apGlyphBucket[1998] = a;
    // Seven bytes stay far below the 4096 of the buffer, so they are still waiting there when the
    // record is disabled.
    ASSERT_TRUE(WriteString(pdev, "pending"));
    DrvDisablePDEV(d);
    ExpectNothingLeft(before);
    // Pending output is dropped, not written.
    EXPECT_TRUE(standin::spooler::PortBytes(kPrinter).empty());
}

// For each service the test fails call 1, then call 2 and so on, with a new enable each time,
// until an enable ends before call n is reached. If a service is called three times, n = 1 to 3
// hit a call, and n = 4 gives a clean enable and ends the loop. Either outcome of the enable is
// accepted unless the table says otherwise, but nothing may be left over.
TEST_F(PdevTest, FaultAtEachServiceCallLeaksNothing) {
    AllBitmap();
    // Must-fail services: the record cannot be made without them.
    struct Case {
        standin::Service service;
        bool alwaysFails;  // the n-th call failing always fails the enable
    };
    // For a service marked false the enable may survive some failed calls, for instance by going
    // on without an optional part, so just the leak check and the validity of the result apply.
    const std::vector<Case> cases = {
        {standin::Service::EngAllocMem, false},     {standin::Service::EngLoadModule, false},
        {standin::Service::EngMapModule, false},    {standin::Service::EngGetDriverName, true},
        {standin::Service::EngGetPrinterDataFileName, true}, {standin::Service::EngCreatePalette, true},
        {standin::Service::EngGetPrinterData, false}, {standin::Service::EngEnumForms, false},
        {standin::Service::EngGetPrinter, false},   {standin::Service::EngMultiByteToWideChar, false},
        {standin::Service::EngFindResource, false},
    };
    // One baseline serves all rounds: each must return to the same state, so a leak cannot be
    // absorbed into a later starting point.
    const Baseline before;
    for (const Case& c : cases) {
        // The bound only keeps the loop finite; the usual way out is the break at its end.
        for (int n = 1; n < 400; ++n) {
            SCOPED_TRACE(::testing::Message() << "service " << static_cast<int>(c.service) << ", call " << n);
            standin::ResetFaults();
            standin::FailAt(c.service, n);
            DHPDEV d = Enable();
            // Read straight after the enable, so that calls made by the disable below are not
            // counted.
            const long calls = standin::CallCount(c.service);
            // The injected fault is removed before the record is released, so the disable runs
            // undisturbed.
            standin::ResetFaults();
            if (d != nullptr) {
                EXPECT_TRUE(bValidatePDEV(d));
                DrvDisablePDEV(d);
            } else {
                // A null result is acceptable only if the fault was reached. With n above the
                // number of calls nothing was made to fail, and the enable had to succeed.
                EXPECT_LE(n, calls);
            }
            // Here n <= calls means that the fault really struck; the last round, which passes
            // beyond the final call, is exempt.
            if (c.alwaysFails && n <= calls) {
                EXPECT_EQ(d, nullptr);
            }
            ExpectNothingLeft(before);
            if (calls < n) break;  // the fault was never reached: every call has been tried
        }
    }
}

TEST_F(PdevTest, PaperNameThatDoesNotConvertFailsTheEnable) {
    // B4: a conversion of the model's paper names that fails must not make it another
    // paper (a user size, A4): the enable fails instead.
    AllBitmap();
    devmode_.Public.dmPaperSize = DMPAPER_B4;
    const std::u16string form = u"B4 (JIS)";
    // The eight characters of the form name are copied without a terminator, so the zeros written
    // first are what ends the string and clears the rest of the field.
    std::memset(devmode_.Public.dmFormName, 0, sizeof(devmode_.Public.dmFormName));
    std::memcpy(devmode_.Public.dmFormName, form.data(), form.size() * sizeof(char16_t));
    DHPDEV plain = Enable();
    ASSERT_NE(plain, nullptr);
    // The record is copied by value because the disable releases the original. Pointers inside the
    // copy are dead afterwards, so only its plain numbers are compared.
    const PrinterPdev expected = *static_cast<PrinterPdev*>(plain);
    DrvDisablePDEV(plain);
    EXPECT_EQ(expected.iPaperCode, paper_code::B4);
    const Baseline before;
    // There is no upper bound: the loop ends when an enable makes fewer than n conversions.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        standin::ResetFaults();
        standin::FailAt(standin::Service::EngMultiByteToWideChar, n);
        // Cleared in each round so that a code left by the previous failure cannot satisfy the
        // check further down.
        EngSetLastError(0);
        DHPDEV d = Enable();
        const long calls = standin::CallCount(standin::Service::EngMultiByteToWideChar);
        standin::ResetFaults();
        // An enable may survive a failed conversion, but then the paper code and the printable
        // size must equal those of the undisturbed run. A quiet change to another paper shows up
        // here.
        if (d != nullptr) {
            const auto* pdev = static_cast<const PrinterPdev*>(d);
            EXPECT_EQ(pdev->iPaperCode, expected.iPaperCode);
            EXPECT_EQ(pdev->sizlPrintable.cx, expected.sizlPrintable.cx);
            EXPECT_EQ(pdev->sizlPrintable.cy, expected.sizlPrintable.cy);
            DrvDisablePDEV(d);
        } else {
            EXPECT_EQ(EngGetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        }
        ExpectNothingLeft(before);
        if (calls < n) break;
    }
}

TEST_F(PdevTest, FirstAllocationsFailTheEnable) {
    AllBitmap();
    const Baseline before;
    // Unlike the sweep over all services, which tolerates a surviving enable, this demands null
    // for each of the first three allocations. It relies on their order: a new allocation placed
    // ahead of them shifts which block n stands for.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        standin::ResetFaults();
        standin::FailAt(standin::Service::EngAllocMem, n);
        EXPECT_EQ(Enable(), nullptr);  // the pool head, the record, the model's block
        ExpectNothingLeft(before);
    }
}

TEST_F(PdevTest, ModelWithoutResolutionIsRefused) {
    // A text file that holds no keyword of the model grammar packs into a model of 0 dpi.
    const qel_test::TestFolder folder("qel-pdev-noresolution");
    const std::string path = (folder / "EMPTY.DAT").string();
    std::ofstream(path, std::ios::binary) << "not a model description\r\n";
    const std::u16string dataFile = Wide(path);
    // The data file is given when the device is created, so the unusable model needs a device of
    // its own instead of the fixture's hdev_.
    HDEV hdev = standin::engine::CreateDevice(printer_, kDriverFile, dataFile);
    ASSERT_NE(hdev, nullptr);
    AllBitmap();
    // Taken after the extra device exists, so that device is not mistaken for something the
    // refused enable left behind.
    const Baseline before;
    // A writable copy, because the entry point takes the device name through a non-const pointer.
    std::u16string device = kPrinter;
    EngSetLastError(0);
    // The driver is called directly, as this enable must use the hdev made above. It also passes
    // no pattern array, with a count of 0 to match.
    DHPDEV d = DrvEnablePDEV(AsDevmodeW(&devmode_), nullptr, 0, nullptr, sizeof(gdi_), reinterpret_cast<ULONG*>(&gdi_),
                             sizeof(devinfo_), &devinfo_, hdev, device.data(), printer_);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_DATA);
    ExpectNothingLeft(before);
    standin::engine::DeleteDevice(hdev);
}

// Each entry point is called with a record that must fail validation, and each lambda turns that
// call's own failure value into true. For calls that return nothing the lambda is true anyway, so
// the last error is their only evidence.
TEST_F(PdevTest, EveryEntryPointRejectsABrokenRecord) {
    AllBitmap();
    DHPDEV d = Enable();
    ASSERT_NE(d, nullptr);
    auto* pdev = static_cast<PrinterPdev*>(d);
    SURFOBJ so{};
    // Calls that take a surface find the record through this field, so it must follow the handle
    // when the null case is tried.
    so.dhpdev = d;
    SURFOBJ* pso = &so;

    struct Entry {
        const char* name;
        // True for calls that fail without setting the last error; it must then still be 0.
        bool silent;
        // A plain function pointer, so the lambdas cannot capture anything and receive both the
        // handle and the surface as arguments.
        bool (*call)(DHPDEV, SURFOBJ*);  // true when the failure result came back
    };
    const std::vector<Entry> entries = {
        {"DrvCompletePDEV", false, [](DHPDEV h, SURFOBJ*) { DrvCompletePDEV(h, nullptr); return true; }},
        {"DrvResetPDEV", false, [](DHPDEV h, SURFOBJ*) { return !DrvResetPDEV(h, h); }},
        {"DrvEnableSurface", false, [](DHPDEV h, SURFOBJ*) { return DrvEnableSurface(h) == nullptr; }},
        {"DrvDisableSurface", true, [](DHPDEV h, SURFOBJ*) { DrvDisableSurface(h); return true; }},
        {"DrvGetGlyphMode", false, [](DHPDEV h, SURFOBJ*) { return DrvGetGlyphMode(h, nullptr) == 0; }},
        {"DrvTextOut", false,
         [](DHPDEV, SURFOBJ* s) {
             // All other arguments are null, so the record has to be validated before any of them
             // is used. The same holds for the other drawing calls in the table.
             return !DrvTextOut(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
         }},
        {"DrvQueryFont", false, [](DHPDEV h, SURFOBJ*) { ULONG_PTR id = 5; return DrvQueryFont(h, 0, 1, &id) == nullptr && id == 0; }},
        {"DrvQueryFontTree", false, [](DHPDEV h, SURFOBJ*) { ULONG_PTR id = 5; return DrvQueryFontTree(h, 0, 1, 3, &id) == nullptr; }},
        {"DrvQueryFontData", false,
         [](DHPDEV h, SURFOBJ*) { return DrvQueryFontData(h, nullptr, 1, 0, nullptr, nullptr, 0) == -1; }},
        {"DrvQueryAdvanceWidths", false,
         [](DHPDEV h, SURFOBJ*) { return !DrvQueryAdvanceWidths(h, nullptr, 0, nullptr, nullptr, 1); }},
        {"DrvBitBlt", false,
         [](DHPDEV, SURFOBJ* s) {
             return !DrvBitBlt(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
         }},
        {"DrvStretchBlt", false,
         [](DHPDEV, SURFOBJ* s) {
             return !DrvStretchBlt(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
         }},
        {"DrvStartDoc", false, [](DHPDEV, SURFOBJ* s) { return !DrvStartDoc(s, nullptr, 0); }},
        {"DrvStartPage", false, [](DHPDEV, SURFOBJ* s) { return !DrvStartPage(s); }},
        {"DrvSendPage", false, [](DHPDEV, SURFOBJ* s) { return !DrvSendPage(s); }},
        {"DrvEndDoc", false, [](DHPDEV, SURFOBJ* s) { return !DrvEndDoc(s, 0); }},
        {"DrvCopyBits", false, [](DHPDEV, SURFOBJ* s) { return !DrvCopyBits(s, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"DrvStrokePath", true,
         [](DHPDEV, SURFOBJ* s) { return !DrvStrokePath(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0); }},
        {"DrvFillPath", true,
         [](DHPDEV, SURFOBJ* s) { return !DrvFillPath(s, nullptr, nullptr, nullptr, nullptr, 0, 0); }},
        // The only path call that reports every failure.
        {"DrvStrokeAndFillPath", false,
         [](DHPDEV, SURFOBJ* s) {
             return !DrvStrokeAndFillPath(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
         }},
        {"DrvPaint", true, [](DHPDEV, SURFOBJ* s) { return !DrvPaint(s, nullptr, nullptr, nullptr, 0); }},
        {"DrvRealizeBrush", false,
         [](DHPDEV, SURFOBJ* s) { return !DrvRealizeBrush(nullptr, s, nullptr, nullptr, nullptr, 0); }},
        {"DrvEscape", false, [](DHPDEV, SURFOBJ* s) { return DrvEscape(s, 0, 0, nullptr, 0, nullptr) == 0; }},
        {"DrvDitherColor", false, [](DHPDEV h, SURFOBJ*) { return DrvDitherColor(h, 0, 0, nullptr) == 0; }},
        {"DrvStartBanding", false, [](DHPDEV, SURFOBJ* s) { POINTL p{}; return !DrvStartBanding(s, &p); }},
        {"DrvNextBand", false, [](DHPDEV, SURFOBJ* s) { POINTL p{}; return !DrvNextBand(s, &p); }},
        {"DrvDisablePDEV", false, [](DHPDEV h, SURFOBJ*) { DrvDisablePDEV(h); return true; }},
    };
    struct Breakage {
        const char* what;
        uint32_t first;
        uint32_t second;
        bool null;
    };
    // The first two rows each spoil one signature and keep the other right, so a check of just one
    // word would let one of them through. In the third row both are right and only the handle is
    // null.
    const std::vector<Breakage> breakages = {
        {"second signature wrong", kPdevSignature, 0x56544445, false},
        {"first signature wrong", 0x44445456, kPdevSignature, false},
        {"null record", kPdevSignature, kPdevSignature, true},
    };
    for (const Breakage& b : breakages) {
        // Written through the test's own pointer, which stays usable in the null case. It also
        // relies on DrvDisablePDEV having refused the record in the round before: had it freed the
        // memory, these writes would hit a released block.
        pdev->dwSignature = b.first;
        pdev->dwSignature2 = b.second;
        so.dhpdev = b.null ? nullptr : d;
        for (const Entry& e : entries) {
            SCOPED_TRACE(::testing::Message() << b.what << ": " << e.name);
            EngSetLastError(0);
            EXPECT_TRUE(e.call(b.null ? nullptr : d, pso));
            EXPECT_EQ(EngGetLastError(), e.silent ? 0u : ERROR_INVALID_PARAMETER);
        }
    }
    // The record itself was left alone and is still released whole.
    pdev->dwSignature = kPdevSignature;
    // Both signatures must be right again before the final disable, which would otherwise refuse
    // the record and leave it allocated.
    pdev->dwSignature2 = kPdevSignature;
    EXPECT_EQ(pdev->hdev, nullptr);
    DrvDisablePDEV(d);
}

TEST_F(PdevTest, OfferedDeviceFonts) {
    // The sample model lists 54 fonts, the last 24 of them card faces (codes 33 to 56).
    struct Case {
        uint32_t card;
        uint32_t offered;
        uint32_t firstCard;  // first card code offered, 0 for none
    };
    // Without a card the 54 - 24 = 30 built-in fonts remain; a card adds one block of eight,
    // giving 38. The blocks are codes 33 to 40, 41 to 48 and 49 to 56.
    const std::vector<Case> cases = {
        {0, 30, 0},
        {4069, 38, 33},
        {1477, 38, 49},
        {5365, 38, 41},
        {9999, 38, 41},  // any other card offers the second card's faces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        // The count is taken over the fonts the model lists, while the check below looks at the
        // code and the card alone. With card 0 it accepts codes 1 to 32, two more than the count
        // of 30, so the two results are not interchangeable.
        EXPECT_EQ(CountOfferedFonts(model_, c.card), c.offered);
        for (uint32_t code = 1; code <= 56; ++code) {
            const bool card = code >= 33;
            // For card 1477 the first card code is 49, so 49 to 56 are expected and 33 to 48 are
            // not. The test for 0 keeps a device without a card from matching any block.
            const bool expected = !card || (c.firstCard != 0 && code >= c.firstCard && code < c.firstCard + 8);
            EXPECT_EQ(IsDeviceFontOffered(code, c.card), expected) << code;
        }
    }
}

// A record set up by InitPdev alone, for the state that does not need the engine's
// device handle.
class InitPdevTest : public PdevTest {};

TEST_F(InitPdevTest, ResetValues) {
    PrinterPdev* p = Init();
    EXPECT_EQ(p->dwSignature, kPdevSignature);
    EXPECT_EQ(p->dwSignature2, kPdevSignature);
    // The selections do not all start at 0, so the whole array is compared; zeroed memory would
    // not pass.
    const int32_t fontSel[5] = {0, 0, 1, 2, 2};
    EXPECT_EQ(std::memcmp(p->Text.aiFontSel, fontSel, sizeof(fontSel)), 0);
    EXPECT_EQ(p->Text.iFontMode[0], 1);
    EXPECT_EQ(p->Text.lCellWidth1, 108);
    EXPECT_EQ(p->Text.lCellHeight2, 108);
    EXPECT_EQ(p->Text.fGlyphText, 1u);
    EXPECT_EQ(p->Text.xfFont[0], 1.0f);
    EXPECT_EQ(p->Text.xfFont[3], 1.0f);
    EXPECT_EQ(p->Fill.jRop[0], 0x68);
    EXPECT_EQ(p->Pen.wPenWidth, 0xFFFF);
    EXPECT_EQ(p->Font.awFontCache[0], 0x0F00);
    EXPECT_EQ(p->Font.awFontCache[6], 0xFFFF);
    EXPECT_EQ(p->AgentState.aj[3], 10);
    EXPECT_NE(p->flMode & mode_bit::ClipPathsAllowed, 0u);
    // Memory 8192 KB selects the first record of the sample model.
    EXPECT_EQ(p->cbDownloadMem, 256000u);
    // Both rectangles start from the printable size; one edge of each is compared.
    EXPECT_EQ(p->rclPage.right, p->sizlPrintable.cx);
    EXPECT_EQ(p->rclSaved.bottom, p->sizlPrintable.cy);
}

TEST_F(InitPdevTest, MemoryRecordOfTheDeviceMode) {
    // Must be set before Init, which picks the memory record. The three limits checked below come
    // from that choice, and the download memory rises from 256000 at 8192 KB to 2048000 here.
    devmode_.Private.MemoryKB = 40960;
    PrinterPdev* p = Init();
    EXPECT_EQ(p->cbDownloadMem, 2048000u);
    EXPECT_EQ(p->alGlyphLimit[0], 90000);
    EXPECT_EQ(p->cMaxPathPoints[1], 6000u);
}

TEST_F(InitPdevTest, SubstitutionPairs) {
    // A pair the built-in table does not have, as stored by the user interface.
    const std::u16string stored = std::u16string(u"Arial") + u'\0' + u"ｺﾞｼｯｸ" + u'\0';
    // Twelve UTF-16 units, five for each name and one terminator after each, make 24 bytes. The
    // terminators are appended separately because a literal added to a string stops at its first
    // null.
    std::vector<BYTE> bytes(stored.size() * 2);
    std::memcpy(bytes.data(), stored.data(), bytes.size());
    auto dword = [](DWORD v) {
        std::vector<BYTE> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    // Absent and zero are different states: TTNear stored as 0 lets the stored table in, while a
    // missing TTNear does not. In the same way a table of no bytes is kept apart from no table,
    // though both lead to the built-in pairs.
    struct Case {
        const char* what;
        bool haveNear;
        DWORD nearValue;
        bool haveTable;
        bool tableEmpty;
        bool usesStored;
    };
    const std::vector<Case> cases = {
        {"stored table", true, 0, true, false, true},
        {"TTNear bit 0 ignores the table", true, 1, true, false, false},
        {"table of size 0", true, 0, true, true, false},
        {"no table", true, 0, false, false, false},
        {"no TTNear", false, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored values outlast a case, so both are deleted first. Otherwise the "no table" case
        // would still find the table written earlier.
        standin::spooler::DeleteValue(kPrinter, u"TTNear");
        standin::spooler::DeleteValue(kPrinter, u"TTSubstTable");
        if (c.haveNear) standin::spooler::WriteValue(kPrinter, u"TTNear", REG_DWORD, dword(c.nearValue));
        if (c.haveTable) {
            standin::spooler::WriteValue(kPrinter, u"TTSubstTable", REG_BINARY,
                                         c.tableEmpty ? std::vector<BYTE>{} : bytes);
        }
        PrinterPdev* p = Init();
        // Pairs are present in every case: where the stored table is not used, the built-in one
        // takes its place.
        ASSERT_NE(p->pTTSubst, nullptr);
        if (c.usesStored) {
            // The stored bytes and four zero bytes after them.
            ASSERT_EQ(p->cbTTSubst, bytes.size() + 4);
            // With 24 stored bytes the size is 28; the added zeros end the list even if the stored
            // data lacks its final terminator.
            EXPECT_EQ(std::memcmp(p->pTTSubst, bytes.data(), bytes.size()), 0);
            const BYTE* tail = reinterpret_cast<const BYTE*>(p->pTTSubst) + bytes.size();
            EXPECT_EQ(tail[0] | tail[1] | tail[2] | tail[3], 0);
        } else {
            // The string made here ends at the first null, so this compares just the first name of
            // the table, which is enough to tell the built-in pairs from the stored ones.
            EXPECT_NE(std::u16string(p->pTTSubst), u"Arial");
        }
    }
}

// Worked for the plain margin: left 100 less 50 is 50, 50 x 240 / 25.4 + 0.9 = 473.3, cut to 473,
// and 473 x 5 / 2 / 10 gives 118. A left of 40 gives -10, then -93.6, cut toward zero to -93, and
// ends at -23; rounding down would give -24. The margin depends on the case: several pages use 100
// on both sides, CompatibleM 80 and 50 in portrait but 50 and 40 in landscape, left before top.
TEST_F(InitPdevTest, PhysicalOffset) {
    struct Case {
        const char* what;
        int32_t left;
        int32_t top;
        bool compatible;
        uint16_t pages;
        SHORT orientation;
        bool overlay;
        POINTL origin;
    };
    // Offsets in 0.1 mm less the margin, then v x 240 / 25.4 + 0.9 at 600 dpi x 5 / 2 / 10.
    const std::vector<Case> cases = {
        {"offsets at the margin", 50, 50, false, 1, 1, false, {0, 0}},
        {"plain margin", 100, 150, false, 1, 1, false, {118, 236}},
        {"several pages", 200, 100, false, 4, 1, false, {236, 0}},
        {"CompatibleM portrait", 130, 100, true, 1, 1, false, {118, 118}},
        {"CompatibleM landscape A4", 100, 90, true, 1, 2, false, {118, 118}},
        {"printed overlay", 300, 300, false, 1, 1, true, {0, 0}},
        {"negative offset", 40, 50, false, 1, 1, false, {-23, 0}},
        // A device mode handed in may hold any offset: no overflow, the result held at the
        // ends of the 32-bit range.
        {"offsets at the ends of the range", INT32_MIN, INT32_MAX, false, 1, 1, false, {INT32_MIN, INT32_MAX}},
    };
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path overlayRoot =
        std::filesystem::temp_directory_path() / ("qel-pdev-overlay-" + std::to_string(getpid()));
    standin::SetDriveRoot(overlayRoot.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the defaults again, because the flags below are only ever added.
        // Without this, CompatibleM would carry over into the cases after it.
        SetDefaultDevmode(&devmode_, nullptr, model_, TRUE);
        // The array holds top before left, the reverse of the x and y order of the origin compared
        // below.
        devmode_.Private.Offsets[0] = c.top;
        devmode_.Private.Offsets[1] = c.left;
        if (c.compatible) devmode_.Private.Flags |= devmode_flag::CompatibleM;
        devmode_.Private.PagesPerSheet = c.pages;
        devmode_.Public.dmOrientation = c.orientation;
        if (c.overlay) {
            // The overlay is printed only when its form file passes the check.
            form_test::WriteFile(overlayRoot / "q" / "FORMS" / "PHYS.fn2",
                                 form_test::FormFileBytes(form_test::ExampleHeader(0), ""));
            devmode_.Private.OverlayFlags |= overlay_flag::Print;
            // Drive Q: resolves to the folder q under the drive root, which is where the form file
            // was just written. The name is given without its extension.
            std::strcpy(devmode_.Private.OverlayDir, "Q:\\FORMS");
            std::strcpy(devmode_.Private.OverlayName, "PHYS");
        }
        PrinterPdev* p = Init();
        // Read from the record's own device mode: the test sets only the Print flag, and Init
        // decides whether the overlay is in force. Once it is, the origin is 0, 0 although the
        // offsets are 300.
        EXPECT_EQ((p->dm.Private.Flags & devmode_flag::OverlayInForce) != 0, c.overlay);
        EXPECT_EQ(p->ptlOrigin.x, c.origin.x);
        EXPECT_EQ(p->ptlOrigin.y, c.origin.y);
    }
    standin::SetDriveRoot("");
    std::filesystem::remove_all(overlayRoot);
}

}  // namespace
