// The job player as the NT 3.51 engine: the library loaded through the base loader (its
// entry routine run), engine version 0x10002, the model description file as
// DrvEnablePDEV's ninth argument, DrvDisableDriver found by name, parallelogram blts
// handed to DrvPlgBlt, the whole page kept at DrvSendPage, and no banding; a library of
// the other generation refused, saying why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/player.h"
#include "tests/platform/spooler_fixture.h"

namespace {

namespace eng = standin::engine;
using spooler_test::kPrinter;

using LogFn = const char* (*)();
using ModuleFn = HMODULE (*)();

// The probe driver's log since the last read.
std::string TakeLog(const char* library) {
    HMODULE module = GetModuleHandleW(standin::Utf8ToUtf16(library).c_str());
    if (module == nullptr) return "(not loaded)";
    auto log = reinterpret_cast<LogFn>(GetProcAddress(module, "ProbeDriverLog"));
    return log != nullptr ? std::string(log()) : "(no log)";
}

class Player351Test : public spooler_test::SpoolerTest {
protected:
    void SetUp() override {
        spooler_test::SpoolerTest::SetUp();
        TakeLog(QEL_NT351_PROBE);
        options_.engine = eng::EngineGeneration::Nt351;
    }
    eng::PlayerOptions options_;
};

// A 4 x 4 black and white checkerboard, laid as the parallelogram of three points.
eng::JobStep PlgStep(ULONG mode) {
    return eng::DrawStep("plg", [mode](const eng::DrawContext& context) -> BOOL {
        HBITMAP handle = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        SURFOBJ* source = EngLockSurface(handle);
        for (LONG y = 0; y < 4; ++y) static_cast<BYTE*>(source->pvScan0)[y * source->lDelta] = y % 2 ? 0x50 : 0xA0;
        eng::Owned<CLIPOBJ> clip(eng::MakeTrivialClip(RECTL{0, 0, 64, 32}));
        eng::Owned<XLATEOBJ> xlate(eng::MakeTableTranslation({0x000000, 0xFFFFFF}));
        POINTFIX points[3] = {{8 * 16, 4 * 16}, {16 * 16, 4 * 16}, {8 * 16, 12 * 16}};
        RECTL rect{0, 0, 4, 4};
        const BOOL ok = eng::PlayPlgBlt(context, source, clip.get(), xlate.get(), points, &rect, mode);
        EngUnlockSurface(source);
        EngDeleteSurface(handle);
        return ok;
    });
}

TEST_F(Player351Test, PlaysAJobTheWayTheOlderEngineDoes) {
    options_.keepBandedPages = true;
    const eng::JobResult job =
        eng::PlayJob(QEL_NT351_PROBE, kPrinter, {eng::StartPageStep(), PlgStep(3), eng::SendPageStep()}, options_);
    ASSERT_TRUE(job.ok()) << (job.firstFailure() ? job.firstFailure()->call + " " + job.firstFailure()->note : "");
    EXPECT_EQ(job.enable.driverVersion, DDI_DRIVER_VERSION_NT351);
    EXPECT_TRUE(job.enable.disabledDriver);
    EXPECT_EQ(TakeLog(QEL_NT351_PROBE),
              "DLLInitProc\n"
              "DrvEnableDriver 0x10002 16\n"
              "DrvEnablePDEV C:\\WINNT\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\2\\TESSA3.DAT Tessaline A3 Office\n"
              "DrvCompletePDEV\nDrvEnableSurface\nDrvStartDoc\nDrvStartPage\n"
              "DrvPlgBlt mode 3\n"
              "DrvSendPage\nDrvEndDoc\nDrvDisableSurface\nDrvDisablePDEV\nDrvDisableDriver\n");
    // The entry routine was given the module the loader made.
    HMODULE module = GetModuleHandleW(standin::Utf8ToUtf16(QEL_NT351_PROBE).c_str());
    auto kept = reinterpret_cast<ModuleFn>(GetProcAddress(module, "ProbeDriverModule"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept(), module);
    // The page as the engine drew it when DrvSendPage came: the board doubled in size.
    ASSERT_EQ(job.bandedPages.size(), 1u);
    const eng::BandedPage& page = job.bandedPages[0];
    EXPECT_EQ(page.size.cx, 64);
    auto black = [&](LONG x, LONG y) { return (page.bits[y * page.stride + x / 8] & (0x80 >> (x % 8))) == 0; };
    long ink = 0;
    for (LONG y = 0; y < 32; ++y)
        for (LONG x = 0; x < 64; ++x) ink += black(x, y) ? 1 : 0;
    EXPECT_EQ(ink, 32);
    // The board's first pixel is white, its second black; the next row the other way.
    EXPECT_FALSE(black(8, 4));
    EXPECT_TRUE(black(10, 4));
    EXPECT_TRUE(black(8, 6));
    EXPECT_FALSE(black(7, 4));
}

TEST_F(Player351Test, TheLaterEngineCallsNoDriverPlgBltItDoesNotHook) {
    // Both engines: a device surface that does not hook the blt gets the engine's own.
    HBITMAP handle = EngCreateBitmap(SIZEL{64, 32}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* page = EngLockSurface(handle);
    RECTL all{0, 0, 64, 32};
    EngEraseSurface(page, &all, 1);
    static bool called = false;
    using PlgFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*,
                           RECTL*, POINTL*, ULONG);
    PlgFn record = [](SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*, RECTL*,
                      POINTL*, ULONG) -> BOOL {
        called = true;
        return TRUE;
    };
    const std::vector<DRVFN> table = {{INDEX_DrvPlgBlt, reinterpret_cast<PFN>(record)}};
    struct Row {
        eng::EngineGeneration engine;
        FLONG hooks;
        bool driver;
    } rows[] = {{eng::EngineGeneration::Nt40, 0, false},
                {eng::EngineGeneration::Nt351, 0, false},
                {eng::EngineGeneration::Nt40, HOOK_PLGBLT, true},
                {eng::EngineGeneration::Nt351, HOOK_PLGBLT, true}};
    for (const Row& row : rows) {
        called = false;
        const eng::DrawContext context{page, nullptr, table, row.hooks, row.engine};
        const eng::JobStep step = PlgStep(HALFTONE);
        EXPECT_TRUE(step.draw(context));
        EXPECT_EQ(called, row.driver) << static_cast<int>(row.engine) << " " << row.hooks;
    }
    EngUnlockSurface(page);
    EngDeleteSurface(handle);
}

TEST_F(Player351Test, NoBandingOnTheOlderEngine) {
    const eng::JobResult job =
        eng::PlayJob(QEL_NT351_BANDING_PROBE, kPrinter, {eng::StartPageStep(), eng::SendPageStep()}, options_);
    EXPECT_FALSE(job.documentStarted);
    const eng::CallRecord* failed = job.firstFailure();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->call, "DrvEnableSurface");
    EXPECT_EQ(failed->note, "a banding surface, but the NT 3.51 engine has no banding");
    EXPECT_EQ(TakeLog(QEL_NT351_BANDING_PROBE).find("DrvStartDoc"), std::string::npos);
}

TEST_F(Player351Test, ALibraryOfTheOtherGenerationIsRefused) {
    struct Row {
        const char* library;
        eng::EngineGeneration engine;
        const char* why;
    } rows[] = {
        {QEL_NT351_LATER_PROBE, eng::EngineGeneration::Nt351,
         "the library is for a later engine than NT 3.51 (driver version 0x00020000, the NT 3.51 engine takes up to "
         "0x00010002); use the NT 4.0 engine"},
        {QEL_NT351_PROBE, eng::EngineGeneration::Nt40,
         "the library is for the NT 3.51 engine (driver version 0x00010002, the NT 4.0 engine takes 0x00020000); use "
         "the NT 3.51 engine"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.library);
        eng::PlayerOptions options;
        options.engine = row.engine;
        const eng::JobResult job = eng::PlayJob(row.library, kPrinter, {eng::StartPageStep()}, options);
        EXPECT_TRUE(job.enable.enableDriver);
        EXPECT_EQ(job.enable.refused, row.why);
        EXPECT_FALSE(job.documentStarted);
        EXPECT_TRUE(job.calls.empty());
    }
    // The refused library was disabled again, by its export on the older engine.
    EXPECT_NE(TakeLog(QEL_NT351_LATER_PROBE).find("DrvDisableDriver"), std::string::npos);
}

TEST_F(Player351Test, AnEngineVersionTheDriverRefuses) {
    options_.engineVersion = 0x10001;
    const eng::PlayerResult result = eng::EnableAndDisable(QEL_NT351_PROBE, kPrinter, options_);
    EXPECT_TRUE(result.loaded);
    EXPECT_FALSE(result.enableDriver);
    EXPECT_EQ(result.enableDriverError, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Player351Test, ALibraryTheLoaderCannotLoad) {
    const eng::PlayerResult result = eng::EnableAndDisable("/nonexistent/libnothing.so", kPrinter, options_);
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.loadError, "LoadLibraryW failed, last error 126");
}

}  // namespace
