// The user-mode library's entry: the engine gate, the 27-entry table, the state made once
// and released by DrvDisableDriver, the entry routine's module handle, DrvPlgBlt's mode,
// and what the built library exports and imports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/model_loader_nt351.h"
#include "nt351/render/driver_entry.h"
#include "platform/base/testing.h"
#include "platform/base/testing_services.h"
#include "platform/base/winbase.h"
#include "platform/engine/winddi_clip_lines.h"
#include "render/driver_state.h"
#include "render/services.h"

namespace {

// Calls the entry points directly in the test process, on top of system services that count calls
// and live blocks and can be told to fail. The glyph sets and the model reader's state belong to
// the process, not to a test, so the fixture disables the driver on both sides of each test and
// compares the live block count. Tests enable through one helper, then look at the table, the sets
// and the counters. The blt test compares pixels with the engine's own output, and the last test
// stands outside the fixture and reads the symbols of the built shared library.
class DriverEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        // Releases state an earlier test may have left. The baseline has to be taken after this,
        // or those blocks would be counted in it and TearDown would find fewer.
        DrvDisableDriver();
        localBlocks_ = standin::LiveLocalBlocks();
    }
    void TearDown() override {
        // Disabling comes before the count, so a test may end with the driver still enabled and
        // only blocks that survive a disable fail it.
        DrvDisableDriver();
        standin::ResetFaults();
        EXPECT_EQ(localBlocks_, standin::LiveLocalBlocks());
    }
    // Static, so the thread bodies below can call it without capturing the fixture. The version
    // and size are the pair the gate accepts.
    static BOOL Enable(DRVENABLEDATA* data) { return DrvEnableDriver(0x10002, sizeof(DRVENABLEDATA), data); }
    // The state is gone: no sets, and the model reader has no lock to run under.
    static void ExpectNoState() {
        EXPECT_EQ(nullptr, AnsiGlyphSet());
        EXPECT_EQ(nullptr, DbcsGlyphSet());
        const std::string path = QEL_SAMPLES_DIR "/TESSA3.DAT";
        const std::u16string wide(path.begin(), path.end());
        // The device record tests read this same sample with the driver enabled and get a model,
        // so a null here comes from the missing state and not from the file.
        EXPECT_EQ(nullptr, ReadModelDescription(wide.c_str()));
    }
    long localBlocks_ = 0;
};

TEST_F(DriverEntryTest, EngineGate) {
    struct Case {
        const char* name;
        ULONG version;
        ULONG size;
        bool withRecord;
        BOOL result;
    };
    // With 4-byte ULONGs and an 8-byte pointer the record is 4 + 4 + 8 = 16 bytes, so the sizes 12
    // and 15 are both too short.
    const Case cases[] = {
        {"the oldest refused engine", 0x10001, sizeof(DRVENABLEDATA), true, FALSE},
        {"an older one", 0x10000, sizeof(DRVENABLEDATA), true, FALSE},
        {"the NT 3.51 engine", 0x10002, sizeof(DRVENABLEDATA), true, TRUE},
        {"the 32-bit record's 12 bytes", 0x10002, 12, true, FALSE},
        {"one byte short of our record", 0x10002, sizeof(DRVENABLEDATA) - 1, true, FALSE},
        {"no record", 0x10002, sizeof(DRVENABLEDATA), false, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The odd starting values make any write to a refused record visible.
        DRVENABLEDATA data{0xAAAA, 0xBBBB, nullptr};
        // Cleared so that the error of the previous refused case cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(c.result, DrvEnableDriver(c.version, c.size, c.withRecord ? &data : nullptr));
        if (c.result) {
            EXPECT_EQ(0x10002u, data.iDriverVersion);
            EXPECT_EQ(27u, data.c);
            // The record must point at the driver's own table, not at a copy of it.
            EXPECT_EQ(DriverFunctionTable(), data.pdrvfn);
            EXPECT_NE(nullptr, AnsiGlyphSet());
            EXPECT_NE(nullptr, DbcsGlyphSet());
        } else {
            EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
            EXPECT_EQ(0xAAAAu, data.iDriverVersion) << "a refused record is left alone";
            ExpectNoState();
        }
        // Each case must start without state: the accepted third case would otherwise leave its
        // sets for the refused fourth, and ExpectNoState would fail there.
        DrvDisableDriver();
    }
}

// Brings entry points of different signatures to the one type the table holds. The results are
// only compared here; a call would first need a cast back to the real type.
template <typename F>
PFN Fn(F* f) {
    return reinterpret_cast<PFN>(f);
}

TEST_F(DriverEntryTest, TwentySevenEntriesInOrder) {
    // Order counts as well as content: the device record tests take DrvEnablePDEV and
    // DrvDisablePDEV from positions 0 and 3 of this table.
    const DRVFN expected[] = {
        {0, Fn(DrvEnablePDEV)},        {7, Fn(DrvResetPDEV)},          {1, Fn(DrvCompletePDEV)},
        {2, Fn(DrvDisablePDEV)},       {3, Fn(DrvEnableSurface)},      {4, Fn(DrvDisableSurface)},
        {37, Fn(DrvGetGlyphMode)},     {23, Fn(DrvTextOut)},           {26, Fn(DrvQueryFont)},
        {27, Fn(DrvQueryFontTree)},    {28, Fn(DrvQueryFontData)},     {53, Fn(DrvQueryAdvanceWidths)},
        {18, Fn(DrvBitBlt)},           {20, Fn(DrvStretchBlt)},        {13, Fn(DrvDitherColor)},
        {21, Fn(DrvPlgBlt)},           {35, Fn(DrvStartDoc)},          {33, Fn(DrvStartPage)},
        {32, Fn(DrvSendPage)},         {34, Fn(DrvEndDoc)},            {19, Fn(DrvCopyBits)},
        {14, Fn(DrvStrokePath)},       {15, Fn(DrvFillPath)},          {16, Fn(DrvStrokeAndFillPath)},
        {17, Fn(DrvPaint)},            {12, Fn(DrvRealizeBrush)},      {24, Fn(DrvEscape)},
    };
    DRVENABLEDATA data{};
    ASSERT_TRUE(Enable(&data));
    // Stops the test on a mismatch, because the loop runs to data.c and would read past the end of
    // the expected list if the driver reported more.
    ASSERT_EQ(std::size(expected), data.c);
    for (ULONG i = 0; i < data.c; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].iFunc, data.pdrvfn[i].iFunc);
        EXPECT_EQ(expected[i].pfn, data.pdrvfn[i].pfn);
        // No banding in this library.
        EXPECT_NE(57u, data.pdrvfn[i].iFunc);
        EXPECT_NE(58u, data.pdrvfn[i].iFunc);
    }
}

// Every allocation failing in turn: FALSE, and nothing left (no block, no set, no lock);
// then the call succeeds once every allocation does.
TEST_F(DriverEntryTest, EachFailedAllocationLeavesNothing) {
    DRVENABLEDATA data{};
    ASSERT_TRUE(Enable(&data));
    // A clean run measures how many allocations one enable makes, which sets the range of the loop
    // below.
    const long allocations = standin::CallCount(standin::Service::LocalAlloc);
    // At least two are needed for a failure to come after a success, the case where something has
    // to be undone.
    ASSERT_GT(allocations, 1);
    DrvDisableDriver();
    // With three allocations, for example, n = 3 lets two succeed and fails the last, so both
    // earlier ones must be given back.
    for (long n = 1; n <= allocations; ++n) {
        SCOPED_TRACE(n);
        standin::ResetFaults();
        standin::FailAt(standin::Service::LocalAlloc, static_cast<int>(n));
        EXPECT_FALSE(Enable(&data));
        EXPECT_EQ(localBlocks_, standin::LiveLocalBlocks());
        ExpectNoState();
    }
    standin::ResetFaults();
    EXPECT_TRUE(Enable(&data));
}

TEST_F(DriverEntryTest, StateIsMadeOnceAndDisableReleasesIt) {
    DRVENABLEDATA data{};
    ASSERT_TRUE(Enable(&data));
    const FD_GLYPHSET* ansi = AnsiGlyphSet();
    const FD_GLYPHSET* dbcs = DbcsGlyphSet();
    EXPECT_EQ(256u, ansi->cGlyphsSupported);
    EXPECT_EQ(7484u, dbcs->cGlyphsSupported);
    EXPECT_EQ(dbcs, LoadDbcsGlyphSet(nullptr)) << "the Shift-JIS set is the run-time one";
    // Both stay null even while the driver is enabled, in keeping with the symbol test, which
    // expects no import of EngCreateSemaphore.
    EXPECT_EQ(nullptr, ModelLoadSemaphore());
    EXPECT_EQ(nullptr, FontTreeSemaphore());
    const long blocks = standin::LiveLocalBlocks();
    // The block count alone would miss a thread that allocates and then frees a surplus copy; the
    // call count catches that too.
    const long allocations = standin::CallCount(standin::Service::LocalAlloc);

    // Later calls, on several threads at once, make nothing more.
    std::latch start(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The latch holds each thread until all four have arrived, so that their calls overlap.
        // Each passes its own record, leaving the driver's state as the only thing shared.
        threads.emplace_back([&start] {
            start.arrive_and_wait();
            DRVENABLEDATA mine{};
            EXPECT_TRUE(Enable(&mine));
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(ansi, AnsiGlyphSet());
    EXPECT_EQ(dbcs, DbcsGlyphSet());
    EXPECT_EQ(blocks, standin::LiveLocalBlocks());
    EXPECT_EQ(allocations, standin::CallCount(standin::Service::LocalAlloc));

    // One disable undoes five successful enables: the calls are not counted against each other.
    DrvDisableDriver();
    EXPECT_EQ(localBlocks_, standin::LiveLocalBlocks());
    ExpectNoState();
    DrvDisableDriver();  // a second disable finds nothing to release
    EXPECT_TRUE(Enable(&data)) << "the library can be enabled again";
    EXPECT_NE(nullptr, DbcsGlyphSet());
}

TEST_F(DriverEntryTest, EntryRoutineKeepsTheModuleOnProcessAttachOnly) {
    // The module handle is process-wide and the fixture does not restore it, so the test puts it
    // back itself at the end.
    const HMODULE before = LibraryModule();
    auto* module = reinterpret_cast<HMODULE>(0x7000);
    // Process detach, thread attach and thread detach; process attach is 1.
    for (DWORD reason : {DWORD{0}, DWORD{2}, DWORD{3}}) {
        SCOPED_TRACE(reason);
        EXPECT_TRUE(DLLInitProc(module, reason, nullptr));
        EXPECT_EQ(before, LibraryModule());
    }
    EXPECT_EQ(0, standin::CallCount(standin::Service::DisableThreadLibraryCalls));
    EXPECT_TRUE(DLLInitProc(module, 1, nullptr));
    EXPECT_EQ(module, LibraryModule());
    EXPECT_EQ(1, standin::CallCount(standin::Service::DisableThreadLibraryCalls));
    // A failing DisableThreadLibraryCalls changes nothing of the answer.
    standin::FailAlways(standin::Service::DisableThreadLibraryCalls, true);
    EXPECT_TRUE(DLLInitProc(module, 1, nullptr));
    SetLibraryModule(before);
}

struct SurfaceDeleter {
    void operator()(SURFOBJ* so) const {
        // The handle is read first because the surface must not be touched once it is unlocked,
        // and deletion takes the handle.
        HSURF handle = so->hsurf;
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
};
using SurfacePtr = std::unique_ptr<SURFOBJ, SurfaceDeleter>;

SurfacePtr OneBit(LONG width, LONG height, BYTE fill) {
    HBITMAP handle = EngCreateBitmap(SIZEL{width, height}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SurfacePtr so(EngLockSurface(handle));
    for (LONG y = 0; y < height; ++y) {
        // Fills only the bytes that hold pixels, rounded up: widths 2 and 8 both give 1 byte, 9
        // would give 2. Rows are stepped by lDelta, which includes alignment padding.
        std::memset(static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta, fill,
                    static_cast<size_t>((width + 7) / 8));
    }
    return so;
}

// Takes whole rows with their padding, so a comparison also notices writes beyond the last pixel.
// Starting at pvScan0 relies on the bitmap being top-down.
std::vector<BYTE> Bits(SURFOBJ* so) {
    const auto* first = static_cast<const BYTE*>(so->pvScan0);
    return std::vector<BYTE>(first, first + so->cjBits);
}

// Whatever mode the engine asks for, the blt is the engine's halftone one: even a mode
// the engine itself refuses reaches it as 4.
TEST_F(DriverEntryTest, PlgBltAlwaysAsksForHalftone) {
    SurfacePtr source = OneBit(2, 1, 0x80);
    // Corners are in 28.4 fixed point, 16 to a pixel: the 2 x 1 source is stretched to 4 x 1,
    // leaving the right half of the 8-pixel target with its 0x55 pattern.
    POINTFIX points[3] = {{0, 0}, {4 * 16, 0}, {0, 16}};
    RECTL rect{0, 0, 2, 1};
    SurfacePtr halftone = OneBit(8, 1, 0x55);
    ASSERT_TRUE(EngPlgBlt(halftone.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, points, &rect,
                          nullptr, HALFTONE));
    for (ULONG mode : {ULONG{COLORONCOLOR}, ULONG{0}, ULONG{5}}) {
        SCOPED_TRACE(mode);
        SurfacePtr target = OneBit(8, 1, 0x55);
        EXPECT_TRUE(DrvPlgBlt(target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, points, &rect,
                              nullptr, mode));
        EXPECT_EQ(Bits(halftone.get()), Bits(target.get()));
    }
    SurfacePtr refused = OneBit(8, 1, 0x55);
    // The control for mode 5: since the engine refuses it when asked directly, the success above
    // shows that DrvPlgBlt did not pass it on.
    EXPECT_FALSE(EngPlgBlt(refused.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, points, &rect,
                           nullptr, 5));
}

// The dynamic symbols of the built library, defined or imported, from `nm -D`.
std::set<std::string> DynamicSymbols(bool defined) {
    const std::string command = std::string("nm -D ") + (defined ? "--defined-only " : "--undefined-only ") +
                                QEL_LIB_DIR "/libqelgr3.so";
    std::set<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty set also results when nm itself fails, so callers must check for a name they know
    // is there.
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        // The name is the last field whether or not an address precedes it: defined symbols have
        // one, undefined ones only a type letter.
        const size_t space = text.rfind(' ');
        const std::string name = space == std::string::npos ? text : text.substr(space + 1);
        // Versioned C and C++ runtime symbols (name@VERSION) are not the platform's.
        if (!name.empty() && name.find('@') == std::string::npos) names.insert(name);
    }
    pclose(pipe);
    return names;
}

TEST(Gr3LibrarySymbols, ExportsTheEntryAndImportsNoEngineServiceItReplaces) {
    std::set<std::string> exported;
    for (const std::string& name : DynamicSymbols(true)) {
        // The C++ runtime's weak template data and the sanitizers' markers are the
        // toolchain's, not exports of the driver's.
        if (name.rfind("_Z", 0) != 0 && name.rfind("__", 0) != 0) exported.insert(name);
    }
    // An exact set, so a new unmangled export fails here; the other entry points are reached
    // through the function table instead.
    EXPECT_EQ((std::set<std::string>{"DLLInitProc", "DrvDisableDriver", "DrvEnableDriver", "QelResourceDirectory"}),
              exported);

    const std::set<std::string> imported = DynamicSymbols(false);
    // Without this an empty list would satisfy every zero count in the next loop.
    ASSERT_TRUE(imported.count("WritePrinter")) << "nm -D found no imports";
    for (const char* name :
         {"EngAllocMem", "EngFreeMem", "EngAllocUserMem", "EngFreeUserMem", "EngGetLastError", "EngSetLastError",
          "EngWritePrinter", "EngFindResource", "EngLoadModule", "EngFreeModule", "EngGetDriverName",
          "EngGetPrinterDataFileName", "EngCreateSemaphore", "EngAcquireSemaphore", "EngReleaseSemaphore",
          "EngDeleteSemaphore", "EngQueryLocalTime", "EngUnicodeToMultiByteN", "EngMultiByteToWideChar",
          "EngWideCharToMultiByte", "EngGetCurrentCodePage", "EngMulDiv", "EngComputeGlyphSet", "EngGetPrinter",
          "EngGetPrinterData", "EngEnumForms", "EngGetPrinterDriver", "EngMarkBandingSurface"}) {
        EXPECT_EQ(0u, imported.count(name)) << name;
    }
    // The positive side: base services are imported directly, and EngPlgBlt stays because
    // DrvPlgBlt hands its work to the engine.
    for (const char* name : {"HeapCreate", "HeapAlloc", "HeapDestroy", "SetLastError", "FindResourceW",
                             "LoadResource", "LockResource", "GetTickCount", "GetComputerNameW",
                             "RtlUnicodeToMultiByteN", "GetSystemTime", "DisableThreadLibraryCalls", "EngPlgBlt"}) {
        EXPECT_EQ(1u, imported.count(name)) << name;
    }
}

}  // namespace
