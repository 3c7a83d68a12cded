// The engine's drawing-side services: semaphores, device names, resources, glyph sets,
// palettes, clock, text conversion, arithmetic and printer output.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/resources.h"
#include "platform/base/testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi.h"
#include "spooler_fixture.h"

#include "test_resources.h"
#include "tests/test_folder.h"

namespace {

// The load address of this program.
HANDLE ThisModule() {
    // dladdr finds the loaded image that contains an address. A static variable of this program
    // lies in its image, so dli_fbase is the program's own base; null comes back if the lookup
    // fails.
    Dl_info info{};
    static int anchor;
    if (dladdr(&anchor, &info) == 0) return nullptr;
    return info.dli_fbase;
}

// Armed faults are shared by the tests. Clearing them before and after each one keeps a fault that
// was never reached from striking a later test.
class EngineDdiTest : public ::testing::Test {
protected:
    void SetUp() override { standin::ResetFaults(); }
    void TearDown() override { standin::ResetFaults(); }
};

// ---- semaphores ---------------------------------------------------------------------

TEST_F(EngineDdiTest, SemaphoreIsRecursiveAndCounted) {
    // Live objects are compared with the number found at the start, so only what this test creates
    // matters.
    const long before = standin::engine::LiveSemaphores();
    HSEMAPHORE sem = EngCreateSemaphore();
    ASSERT_NE(sem, nullptr);
    EXPECT_EQ(standin::engine::LiveSemaphores(), before + 1);
    EngAcquireSemaphore(sem);
    EngAcquireSemaphore(sem);  // the holder may acquire again without blocking
    EngReleaseSemaphore(sem);
    EngReleaseSemaphore(sem);
    EngDeleteSemaphore(sem);
    EXPECT_EQ(standin::engine::LiveSemaphores(), before);
}

TEST_F(EngineDdiTest, SemaphoreExcludesOtherThreads) {
    HSEMAPHORE sem = EngCreateSemaphore();
    ASSERT_NE(sem, nullptr);
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            EngAcquireSemaphore(sem);
            // Read and write are kept apart so that two threads inside at once would overwrite
            // each other's count and end below 40000.
            const long seen = counter;
            counter = seen + 1;
            EngReleaseSemaphore(sem);
        }
    };
    std::thread a(work);
    std::thread b(work);
    // The threads hold the semaphore by reference, so both must have ended before it is deleted.
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    EngDeleteSemaphore(sem);
}

TEST_F(EngineDdiTest, SemaphoreFaultGivesNull) {
    const long before = standin::engine::LiveSemaphores();
    // A failed creation returns null and must not be counted as live, or later comparisons would
    // drift.
    standin::FailAt(standin::Service::EngCreateSemaphore, 1);
    EXPECT_EQ(EngCreateSemaphore(), nullptr);
    EXPECT_EQ(standin::engine::LiveSemaphores(), before);
    // Null handles are ignored, as a failed creation may hand them on.
    EngAcquireSemaphore(nullptr);
    EngReleaseSemaphore(nullptr);
    EngDeleteSemaphore(nullptr);
}

// ---- device handles and their files -------------------------------------------------------

TEST_F(EngineDdiTest, DeviceReportsItsFiles) {
    const long before = standin::engine::LiveDevices();
    HDEV hdev = standin::engine::CreateDevice(nullptr, u"/lib/qelgr4.so", u"C:\\DRIVERS\\TESSA3.DAT");
    ASSERT_NE(hdev, nullptr);
    EXPECT_EQ(std::u16string(EngGetDriverName(hdev)), u"/lib/qelgr4.so");
    EXPECT_EQ(std::u16string(EngGetPrinterDataFileName(hdev)), u"C:\\DRIVERS\\TESSA3.DAT");

    // Each service has its own fault, so the driver name and the data file name are made to fail
    // separately on the same valid device.
    standin::FailAt(standin::Service::EngGetDriverName, 1);
    EXPECT_EQ(EngGetDriverName(hdev), nullptr);
    standin::FailAt(standin::Service::EngGetPrinterDataFileName, 1);
    EXPECT_EQ(EngGetPrinterDataFileName(hdev), nullptr);

    standin::engine::DeleteDevice(hdev);
    EXPECT_EQ(standin::engine::LiveDevices(), before);
}

TEST_F(EngineDdiTest, UnknownDeviceHandleIsRefused) {
    int notADevice = 0;
    // Null and the address of an unrelated variable are both refused with ERROR_INVALID_HANDLE, so
    // a handle has to be one that CreateDevice gave out.
    for (HDEV hdev : {static_cast<HDEV>(nullptr), static_cast<HDEV>(&notADevice)}) {
        EngSetLastError(0);
        EXPECT_EQ(EngGetDriverName(hdev), nullptr);
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(EngGetPrinterDataFileName(hdev), nullptr);
    }
    HDEV noData = standin::engine::CreateDevice(nullptr, u"/lib/qelgr4.so", u"");
    EXPECT_EQ(EngGetPrinterDataFileName(noData), nullptr);
    standin::engine::DeleteDevice(noData);
}

// ---- resources --------------------------------------------------------------------------

TEST_F(EngineDdiTest, FindResourceByLoadAddress) {
    ULONG size = 0;
    // The id comes before the type: resource 7 of type 300. The comparison is of addresses, so the
    // data must be the linked-in array itself and not a copy.
    const void* data = EngFindResource(ThisModule(), 7, 300, &size);
    ASSERT_EQ(data, kResourceBytes);
    EXPECT_EQ(size, sizeof(kResourceBytes));
}

TEST_F(EngineDdiTest, FindResourceOfLoadedOwnFile) {
    // A library loads its own file as an engine module and reads its resources from it.
    std::u16string self = u"/proc/self/exe";
    // On Linux /proc/self/exe names the running program, so the module loaded by this path holds
    // the resources linked into the test.
    HANDLE module = EngLoadModule(self.data());
    ASSERT_NE(module, nullptr);
    ULONG size = 0;
    const void* data = EngFindResource(module, 8, 300, &size);
    // The address must again be that of the array in this program, although the module came from a
    // file name and not a load address.
    EXPECT_EQ(data, kResourceText);
    EXPECT_EQ(size, sizeof(kResourceText));
    EngFreeModule(module);
}

TEST_F(EngineDdiTest, FindResourceMisses) {
    struct Case {
        const char* what;
        INT id;
        INT type;
        DWORD error;
    };
    const std::vector<Case> cases = {
        {"id missing", 9, 300, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"type missing", 7, 301, ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at 99 shows that a miss sets the size to 0. The error tells the misses apart:
        // id 9 is absent from the existing type 300, whereas type 301 does not exist at all.
        ULONG size = 99;
        EngSetLastError(0);
        EXPECT_EQ(EngFindResource(ThisModule(), c.id, c.type, &size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(EngGetLastError(), c.error);
    }
}

TEST_F(EngineDdiTest, FindResourceOfDataFileOrFaultIsNull) {
    const qel_test::TestFolder folder("qel-engine-ddi");
    const std::string path = (folder / "data.bin").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the engine loads it.
    std::ofstream(path, std::ios::binary) << "not a library";
    // Each byte becomes one UTF-16 unit, which is right for an ASCII path.
    std::u16string name(path.begin(), path.end());
    HANDLE module = EngLoadModule(name.data());
    // A file that is no library still loads as a module; only the search for a resource in it
    // fails.
    ASSERT_NE(module, nullptr);
    ULONG size = 0;
    EXPECT_EQ(EngFindResource(module, 7, 300, &size), nullptr);
    EXPECT_EQ(EngGetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
    EngFreeModule(module);

    // The fault is used up by the first search. The two after it are refused for their own
    // reasons, a null module and a null size pointer.
    standin::FailAt(standin::Service::EngFindResource, 1);
    EXPECT_EQ(EngFindResource(ThisModule(), 7, 300, &size), nullptr);
    EXPECT_EQ(EngFindResource(nullptr, 7, 300, &size), nullptr);
    EXPECT_EQ(EngFindResource(ThisModule(), 7, 300, nullptr), nullptr);
}

// ---- glyph sets ---------------------------------------------------------------------------

// The handle a glyph set gives a character, or -1.
long HandleOf(const FD_GLYPHSET* set, WCHAR wc) {
    // A run covers wcLow up to, but not including, wcLow + cGlyphs, and phg holds one handle per
    // character in that order. In a run starting at 0x20, 'A' (0x41) would be entry 0x21. The
    // glyph handles here are byte codes, so -1 cannot be mistaken for one.
    for (ULONG r = 0; r < set->cRuns; ++r) {
        const WCRUN& run = set->awcrun[r];
        if (wc >= run.wcLow && wc < run.wcLow + run.cGlyphs) return static_cast<long>(run.phg[wc - run.wcLow]);
    }
    return -1;
}

TEST_F(EngineDdiTest, AnsiGlyphSetOfCodePage932) {
    const long before = standin::engine::LiveAllocations();
    FD_GLYPHSET* set = EngComputeGlyphSet(0, 0, 256);
    ASSERT_NE(set, nullptr);
    // The set with its runs and handles counts as a single allocation, so one EngFreeMem releases
    // all of it.
    EXPECT_EQ(standin::engine::LiveAllocations(), before + 1);

    ULONG glyphs = 0;
    // One past the last character of the run before.
    WCHAR previousEnd = 0;
    for (ULONG r = 0; r < set->cRuns; ++r) {
        const WCRUN& run = set->awcrun[r];
        EXPECT_GT(run.cGlyphs, 0);
        if (r > 0) {
            // Strictly greater, not equal: if a run ends before 0x23, another starting at 0x23
            // would continue it and should have been part of it.
            EXPECT_GT(run.wcLow, previousEnd);  // ascending, and runs are maximal
        }
        previousEnd = static_cast<WCHAR>(run.wcLow + run.cGlyphs);
        glyphs += run.cGlyphs;
    }
    EXPECT_EQ(glyphs, set->cGlyphsSupported);
    // ASCII and half-width katakana; the lead bytes of double-byte codes are no
    // characters of their own.
    EXPECT_EQ(HandleOf(set, u'A'), 0x41);
    EXPECT_EQ(HandleOf(set, u' '), 0x20);
    EXPECT_EQ(HandleOf(set, 0), 0x00);
    // The handle is the character's byte in the code page, not its Unicode value: U+FF71 is 0xB1
    // in 932.
    EXPECT_EQ(HandleOf(set, u'ｱ'), 0xB1);
    EXPECT_EQ(HandleOf(set, u'ﾟ'), 0xDF);
    // Looks at the handles themselves, since a lead byte wrongly taken for a character could sit
    // under any Unicode value.
    for (ULONG r = 0; r < set->cRuns; ++r) {
        for (USHORT i = 0; i < set->awcrun[r].cGlyphs; ++i) {
            const HGLYPH h = set->awcrun[r].phg[i];
            EXPECT_FALSE((h >= 0x81 && h <= 0x9F) || (h >= 0xE0 && h <= 0xFC)) << std::hex << h;
        }
    }
    // 128 codes from 0x00 to 0x7F and 63 from 0xA1 to 0xDF make 191.
    EXPECT_GE(set->cGlyphsSupported, 191u);  // 0x00-0x7F and 0xA1-0xDF at least
    EngFreeMem(set);
    EXPECT_EQ(standin::engine::LiveAllocations(), before);
}

TEST_F(EngineDdiTest, GlyphSetOfCodePage1252AndPart) {
    // First code and count: only 0x80 and 0x81 are asked for. The euro sign is 0x80 in code page
    // 1252, while 'A' at 0x41 lies outside the part and has no handle.
    FD_GLYPHSET* set = EngComputeGlyphSet(1252, 0x80, 2);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(HandleOf(set, u'€'), 0x80);
    EXPECT_EQ(HandleOf(set, u'A'), -1);
    EngFreeMem(set);
}

TEST_F(EngineDdiTest, GlyphSetRefusals) {
    struct Case {
        const char* what;
        INT codePage, first, count;
        DWORD error;
    };
    // First plus count may reach 256 at most: 200 and 57 would end at code 256, one too far, where
    // 200 and 56 would just fit.
    const std::vector<Case> cases = {
        {"no characters", 0, 0, 0, ERROR_INVALID_PARAMETER},
        {"past 255", 0, 200, 57, ERROR_INVALID_PARAMETER},
        {"negative first", 0, -1, 10, ERROR_INVALID_PARAMETER},
        {"unknown code page", 437, 0, 256, ERROR_INVALID_PARAMETER},
    };
    const long before = standin::engine::LiveAllocations();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngSetLastError(0);
        EXPECT_EQ(EngComputeGlyphSet(c.codePage, c.first, c.count), nullptr);
        EXPECT_EQ(EngGetLastError(), c.error);
    }
    // The set can fail in two places, in the service itself and in the memory it allocates. Either
    // way the result is null and, as the count after the loop shows, nothing stays allocated.
    for (standin::Service service : {standin::Service::EngComputeGlyphSet, standin::Service::EngAllocMem}) {
        standin::FailAt(service, 1);
        EXPECT_EQ(EngComputeGlyphSet(0, 0, 256), nullptr);
        standin::ResetFaults();
    }
    EXPECT_EQ(standin::engine::LiveAllocations(), before);
}

// ---- palettes -------------------------------------------------------------------------------

TEST_F(EngineDdiTest, PalettesKeepModeAndColours) {
    const long before = standin::engine::LivePalettes();
    ULONG colors[2] = {0x000000, 0xFFFFFF};
    HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
    // An RGB palette has no colour table, so a count of 0 with a null pointer is valid here, and
    // its stored list comes back empty.
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    ASSERT_NE(indexed, nullptr);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(standin::engine::LivePalettes(), before + 2);
    ULONG mode = 0;
    std::vector<ULONG> stored;
    ASSERT_TRUE(standin::engine::DescribePalette(indexed, &mode, &stored));
    EXPECT_EQ(mode, PAL_INDEXED);
    EXPECT_EQ(stored, (std::vector<ULONG>{0x000000, 0xFFFFFF}));
    ASSERT_TRUE(standin::engine::DescribePalette(rgb, &mode, &stored));
    EXPECT_EQ(mode, PAL_RGB);
    EXPECT_TRUE(stored.empty());

    EXPECT_TRUE(EngDeletePalette(indexed));
    // A deleted handle is no longer known, so deleting it again returns false and does not lower
    // the live count twice.
    EXPECT_FALSE(EngDeletePalette(indexed));  // already gone
    EXPECT_TRUE(EngDeletePalette(rgb));
    EXPECT_EQ(standin::engine::LivePalettes(), before);
}

TEST_F(EngineDdiTest, PaletteRefusals) {
    // A count of 2 promises colours that the null pointer does not supply.
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 2, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
    standin::FailAt(standin::Service::EngCreatePalette, 1);
    EXPECT_EQ(EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0), nullptr);
    EXPECT_FALSE(EngDeletePalette(nullptr));
}

// ---- clock ----------------------------------------------------------------------------------

TEST_F(EngineDdiTest, LocalTimeFollowsTheSetClock) {
    // The fifth day of the week, Friday, comes before the 31 in SYSTEMTIME. The distinct values
    // show a mix-up of fields when the engine copies them into its own structure.
    standin::engine::SetLocalTime(SYSTEMTIME{1999, 12, 5, 31, 23, 59, 58, 999});
    ENG_TIME_FIELDS t{};
    EngQueryLocalTime(&t);
    EXPECT_EQ(t.usYear, 1999);
    EXPECT_EQ(t.usMonth, 12);
    EXPECT_EQ(t.usDay, 31);
    EXPECT_EQ(t.usHour, 23);
    EXPECT_EQ(t.usMinute, 59);
    EXPECT_EQ(t.usSecond, 58);
    EXPECT_EQ(t.usMilliseconds, 999);
    EXPECT_EQ(t.usWeekday, 5);
    // From here the real clock answers, so only limits can be checked.
    standin::engine::ClearLocalTime();
    EngQueryLocalTime(&t);
    EXPECT_GE(t.usYear, 2024);
    EXPECT_LT(t.usMilliseconds, 1000);
}

// ---- Unicode to the ANSI code page --------------------------------------------------------------

TEST_F(EngineDdiTest, UnicodeToMultiByteN) {
    // The text goes in as UTF-16 and the expected bytes are code page 932. With room for 3, the
    // first kanji takes 93 FA and the second does not fit in the one byte left, so 2 bytes are
    // written. The euro sign has no code in 932 and becomes 0x3F, a question mark.
    struct Case {
        const char* what;
        std::u16string text;
        ULONG maxBytes;
        std::vector<unsigned char> expected;
    };
    const std::vector<Case> cases = {
        {"ASCII", u"ABC", 32, {0x41, 0x42, 0x43}},
        {"kanji", u"日本", 32, {0x93, 0xFA, 0x96, 0x7B}},
        {"a kanji is not split", u"日本", 3, {0x93, 0xFA}},
        {"half-width katakana", u"ｱｲ", 32, {0xB1, 0xB2}},
        {"no ANSI form", u"A€", 32, {0x41, 0x3F}},
        {"truncated", u"ABCDEF", 4, {0x41, 0x42, 0x43, 0x44}},
        {"empty", u"", 32, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 40 bytes against a limit of 32, so the byte after the output can be checked in every
        // case.
        std::vector<char> out(40, 0x55);
        ULONG written = 1234;
        std::u16string text = c.text;
        EngUnicodeToMultiByteN(out.data(), c.maxBytes, &written, text.data(), static_cast<ULONG>(text.size() * 2));
        // An assertion that stops the test, because the count is used below to index the buffer.
        ASSERT_EQ(written, c.expected.size());
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + written), c.expected);
        EXPECT_EQ(out[written], 0x55);  // nothing past what was written
    }
}

// ---- arithmetic --------------------------------------------------------------------------------

TEST_F(EngineDdiTest, MulDivRoundsToNearest) {
    // The product is formed before the division, so 600 * 11 / 72 is 6600 / 72 = 91.67, rounded to
    // 92. A zero divisor and a result too large for an INT both give -1.
    struct Case {
        INT a, b, c, expected;
    };
    const std::vector<Case> cases = {
        {10, 3, 4, 8},       // 7.5 rounds up
        {-10, 3, 4, -8},     // halves round away from zero
        {10, 3, -4, -8},
        {5, 1, 3, 2},        // 1.67
        {600, 11, 72, 92},   // 91.67
        {100000, 100000, 100000, 100000},  // needs the 64-bit product
        {1, 1, 0, -1},       // no divisor
        {INT_MAX, 2, 1, -1}, // does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " * " + std::to_string(c.b) + " / " + std::to_string(c.c));
        EXPECT_EQ(EngMulDiv(c.a, c.b, c.c), c.expected);
    }
}

TEST_F(EngineDdiTest, FloatObjArithmetic) {
    FLOATOBJ f;
    FLOATOBJ_SetLong(&f, 600);
    FLOATOBJ_MulLong(&f, 11);
    FLOATOBJ_DivLong(&f, 72);
    // The value is 6600 / 72 = 91.67. Reading it as a long cuts the fraction off, where EngMulDiv
    // rounds the same numbers to 92.
    EXPECT_EQ(FLOATOBJ_GetLong(&f), 91);  // truncated
    FLOATOBJ_Neg(&f);
    // Rounding down would give -92 here.
    EXPECT_EQ(FLOATOBJ_GetLong(&f), -91);  // toward zero

    FLOATOBJ g;
    FLOATOBJ_SetFloat(&g, 1.0f);
    // FLOATOBJ_GetFloat returns the bits of the IEEE single, not a number: 0x3F800000 is 1.0. The
    // values used here are exact in binary, so the bits can be compared for equality.
    EXPECT_EQ(FLOATOBJ_GetFloat(&g), 0x3F800000u);
    FLOATOBJ_AddFloat(&g, 0.5f);
    FLOATOBJ_AddLong(&g, 2);
    FLOATOBJ_SubFloat(&g, 0.25f);
    FLOATOBJ_SubLong(&g, 1);
    FLOATOBJ_MulFloat(&g, 4.0f);
    FLOATOBJ_DivFloat(&g, 2.0f);
    EXPECT_EQ(FLOATOBJ_GetFloat(&g), 0x40900000u);  // (1 + 0.5 + 2 - 0.25 - 1) * 4 / 2 = 4.5
    EXPECT_TRUE(FLOATOBJ_GreaterThanLong(&g, 4));
    EXPECT_TRUE(FLOATOBJ_LessThanLong(&g, 5));
    // The comparison uses the full value: 4.5 would read as 4 through FLOATOBJ_GetLong, yet it
    // does not equal 4.
    EXPECT_FALSE(FLOATOBJ_EqualLong(&g, 4));

    FLOATOBJ h;
    FLOATOBJ_SetLong(&h, 2);
    // The first operand takes the result and the second keeps its value, so h stays 2 through all
    // four steps and g returns to 4.5.
    FLOATOBJ_Mul(&g, &h);  // 9
    FLOATOBJ_Sub(&g, &h);  // 7
    FLOATOBJ_Add(&g, &h);  // 9
    FLOATOBJ_Div(&g, &h);  // 4.5
    EXPECT_EQ(FLOATOBJ_GetFloat(&g), 0x40900000u);
    EXPECT_TRUE(FLOATOBJ_GreaterThan(&g, &h));
    EXPECT_TRUE(FLOATOBJ_LessThan(&h, &g));
    EXPECT_FALSE(FLOATOBJ_Equal(&g, &h));

    FLOATOBJ_SetLong(&h, 0);
    FLOATOBJ_SetLong(&g, 1);
    // Dividing by zero must not stop the program; the result is only clamped when it is read as a
    // long.
    FLOATOBJ_Div(&g, &h);
    EXPECT_EQ(FLOATOBJ_GetLong(&g), INT_MAX);  // saturates rather than overflowing
}

// ---- printer output -----------------------------------------------------------------------------

class EngineWritePrinterTest : public spooler_test::SpoolerTest {};

TEST_F(EngineWritePrinterTest, BytesReachThePort) {
    // Open comes from the spooler fixture this test class derives from, and the port read back
    // below is that of the fixture's printer.
    HANDLE printer = Open();
    ASSERT_NE(printer, nullptr);
    BYTE bytes[] = {0x1C, 0x5A, 0x0D, 0x0C};
    DWORD written = 0;
    ASSERT_TRUE(EngWritePrinter(printer, bytes, sizeof(bytes), &written));
    EXPECT_EQ(written, 4u);
    // The port must hold exactly the bytes sent, control codes included, with nothing added or
    // converted.
    EXPECT_EQ(standin::spooler::PortBytes(spooler_test::kPrinter), (std::vector<BYTE>{0x1C, 0x5A, 0x0D, 0x0C}));
}

TEST_F(EngineWritePrinterTest, FailureAndShortWrite) {
    HANDLE printer = Open();
    ASSERT_NE(printer, nullptr);
    BYTE bytes[] = {1, 2, 3, 4, 5};
    // A value other than 0, so the failed write is seen to reset the count. The port must stay
    // empty as well.
    DWORD written = 77;
    standin::FailAt(standin::Service::EngWritePrinter, 1);
    EXPECT_FALSE(EngWritePrinter(printer, bytes, sizeof(bytes), &written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(standin::spooler::PortBytes(spooler_test::kPrinter).empty());

    // A short write still returns TRUE: 3 of the 5 bytes are taken. A caller has to compare the
    // count with what it asked for, because success alone does not mean all was written.
    standin::spooler::LimitNextWrite(spooler_test::kPrinter, 3);
    ASSERT_TRUE(EngWritePrinter(printer, bytes, sizeof(bytes), &written));
    EXPECT_EQ(written, 3u);
    // Only 1, 2, 3 are there, so neither the earlier failed write nor the tail of this one left
    // anything at the port.
    EXPECT_EQ(standin::spooler::PortBytes(spooler_test::kPrinter), (std::vector<BYTE>{1, 2, 3}));

    // A null printer handle is refused without any fault being armed.
    EXPECT_FALSE(EngWritePrinter(nullptr, bytes, sizeof(bytes), &written));
}

}  // namespace
