// DrvEnableDriver: the engine gate, the entry table, the process-wide state and its
// clean failure, and the one shared copy of the Shift-JIS glyph set.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

#include "platform/base/testing.h"
#include "platform/engine/testing.h"
#include "render/ddi.h"
#include "render/driver_state.h"

namespace {

class EnableDriverTest : public ::testing::Test {
protected:
    void SetUp() override { standin::ResetFaults(); }
    void TearDown() override { standin::ResetFaults(); }
};

template <typename F>
PFN Fn(F* f) {
    return reinterpret_cast<PFN>(f);
}

struct Expected {
    ULONG index;
    PFN pfn;
    const char* name;
};

// The table in the order the engine receives it.
const std::vector<Expected>& ExpectedTable() {
    static const std::vector<Expected> table = {
        {0, Fn(DrvEnablePDEV), "DrvEnablePDEV"},
        {7, Fn(DrvResetPDEV), "DrvResetPDEV"},
        {1, Fn(DrvCompletePDEV), "DrvCompletePDEV"},
        {2, Fn(DrvDisablePDEV), "DrvDisablePDEV"},
        {3, Fn(DrvEnableSurface), "DrvEnableSurface"},
        {4, Fn(DrvDisableSurface), "DrvDisableSurface"},
        {37, Fn(DrvGetGlyphMode), "DrvGetGlyphMode"},
        {23, Fn(DrvTextOut), "DrvTextOut"},
        {26, Fn(DrvQueryFont), "DrvQueryFont"},
        {27, Fn(DrvQueryFontTree), "DrvQueryFontTree"},
        {28, Fn(DrvQueryFontData), "DrvQueryFontData"},
        {53, Fn(DrvQueryAdvanceWidths), "DrvQueryAdvanceWidths"},
        {18, Fn(DrvBitBlt), "DrvBitBlt"},
        {20, Fn(DrvStretchBlt), "DrvStretchBlt"},
        {35, Fn(DrvStartDoc), "DrvStartDoc"},
        {33, Fn(DrvStartPage), "DrvStartPage"},
        {32, Fn(DrvSendPage), "DrvSendPage"},
        {34, Fn(DrvEndDoc), "DrvEndDoc"},
        {19, Fn(DrvCopyBits), "DrvCopyBits"},
        {14, Fn(DrvStrokePath), "DrvStrokePath"},
        {15, Fn(DrvFillPath), "DrvFillPath"},
        {16, Fn(DrvStrokeAndFillPath), "DrvStrokeAndFillPath"},
        {17, Fn(DrvPaint), "DrvPaint"},
        {12, Fn(DrvRealizeBrush), "DrvRealizeBrush"},
        {24, Fn(DrvEscape), "DrvEscape"},
        {13, Fn(DrvDitherColor), "DrvDitherColor"},
        {57, Fn(DrvStartBanding), "DrvStartBanding"},
        {58, Fn(DrvNextBand), "DrvNextBand"},
    };
    return table;
}

TEST_F(EnableDriverTest, EngineGate) {
    struct Case {
        const char* what;
        ULONG version;
        ULONG size;
        BOOL result;
    };
    const std::vector<Case> cases = {
        {"NT 4.0 engine, our record", 0x20000, sizeof(DRVENABLEDATA), TRUE},
        {"newer engine", 0x30000, sizeof(DRVENABLEDATA), TRUE},
        // A record too short for our 64-bit table pointer would be written past its end.
        {"the 12-byte record of 32-bit pointers", 0x20000, 12, FALSE},
        {"one byte short of our record", 0x20000, sizeof(DRVENABLEDATA) - 1, FALSE},
        {"larger record", 0x20000, sizeof(DRVENABLEDATA) + 8, TRUE},
        {"older engine", 0x1FFFF, sizeof(DRVENABLEDATA), FALSE},
        {"NT 3.51 engine", 0x10000, sizeof(DRVENABLEDATA), FALSE},
        {"record of 11 bytes", 0x20000, 11, FALSE},
        {"no record size", 0x20000, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long allocations = standin::engine::LiveAllocations();
        const long semaphores = standin::engine::LiveSemaphores();
        DRVENABLEDATA ded{0xDEAD, 0xBEEF, nullptr};
        EngSetLastError(0);
        ASSERT_EQ(DrvEnableDriver(c.version, c.size, &ded), c.result);
        if (!c.result) {
            EXPECT_EQ(EngGetLastError(), ERROR_BAD_DRIVER_LEVEL);
            EXPECT_EQ(ded.iDriverVersion, 0xDEADu);  // the record is left alone
            EXPECT_EQ(ded.pdrvfn, nullptr);
            // No state was made.
            EXPECT_EQ(standin::engine::LiveAllocations(), allocations);
            EXPECT_EQ(standin::engine::LiveSemaphores(), semaphores);
            continue;
        }
        EXPECT_EQ(ded.iDriverVersion, 0x20000u);
        ASSERT_EQ(ded.c, 28u);
        ASSERT_NE(ded.pdrvfn, nullptr);
        for (size_t i = 0; i < ExpectedTable().size(); ++i) {
            SCOPED_TRACE(ExpectedTable()[i].name);
            EXPECT_EQ(ded.pdrvfn[i].iFunc, ExpectedTable()[i].index);
            EXPECT_EQ(ded.pdrvfn[i].pfn, ExpectedTable()[i].pfn);
        }
    }
}

TEST_F(EnableDriverTest, NoRecordIsRefused) {
    EngSetLastError(0);
    EXPECT_FALSE(DrvEnableDriver(0x20000, sizeof(DRVENABLEDATA), nullptr));
    EXPECT_EQ(EngGetLastError(), ERROR_BAD_DRIVER_LEVEL);
}

TEST_F(EnableDriverTest, StateIsMadeAndKept) {
    DRVENABLEDATA ded{};
    ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof(ded), &ded));
    HSEMAPHORE modelLoad = ModelLoadSemaphore();
    HSEMAPHORE fontTree = FontTreeSemaphore();
    FD_GLYPHSET* ansi = AnsiGlyphSet();
    ASSERT_NE(modelLoad, nullptr);
    ASSERT_NE(fontTree, nullptr);
    EXPECT_NE(modelLoad, fontTree);
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(ansi->awcrun[0].wcLow, 0u);  // the 256 single bytes from 0

    // Enabling again keeps the state the records already use, and leaks nothing.
    const long allocations = standin::engine::LiveAllocations();
    const long semaphores = standin::engine::LiveSemaphores();
    ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof(ded), &ded));
    EXPECT_EQ(ModelLoadSemaphore(), modelLoad);
    EXPECT_EQ(FontTreeSemaphore(), fontTree);
    EXPECT_EQ(AnsiGlyphSet(), ansi);
    EXPECT_EQ(standin::engine::LiveAllocations(), allocations);
    EXPECT_EQ(standin::engine::LiveSemaphores(), semaphores);
}

// A copy of the library of its own, loaded from its own file, so its process-wide state is
// not yet made whatever the tests before it enabled.
class FreshLibrary {
public:
    FreshLibrary() {
        static int copies = 0;
        const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                          ("qel_entry_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        path_ = dir / ("libqelgr4-" + std::to_string(++copies) + ".so");
        std::filesystem::copy_file(std::string(QEL_LIB_DIR) + "/libqelgr4.so", path_,
                                   std::filesystem::copy_options::overwrite_existing);
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) enable_ = reinterpret_cast<PFN_DrvEnableDriver>(dlsym(handle_, "DrvEnableDriver"));
    }
    // The copy stays loaded: the state an enable makes lives as long as the library, as
    // under the engine, and unloading it here would only lose that state's memory.
    ~FreshLibrary() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    BOOL Enable() const {
        DRVENABLEDATA ded{};
        return enable_(0x20000, sizeof(ded), &ded);
    }
    bool Loaded() const { return enable_ != nullptr; }

private:
    using PFN_DrvEnableDriver = BOOL (*)(ULONG, ULONG, DRVENABLEDATA*);
    std::filesystem::path path_;
    void* handle_ = nullptr;
    PFN_DrvEnableDriver enable_ = nullptr;
};

TEST_F(EnableDriverTest, EachEngineCallFailingFailsCleanly) {
    // The engine calls of the first enable, in turn: two semaphores, the glyph set and the
    // glyph set's memory.
    struct Case {
        const char* what;
        standin::Service service;
        int nth;
    };
    const std::vector<Case> cases = {
        {"model-load semaphore", standin::Service::EngCreateSemaphore, 1},
        {"font-tree semaphore", standin::Service::EngCreateSemaphore, 2},
        {"glyph set", standin::Service::EngComputeGlyphSet, 1},
        {"glyph set memory", standin::Service::EngAllocMem, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FreshLibrary library;
        ASSERT_TRUE(library.Loaded()) << dlerror();
        const long allocations = standin::engine::LiveAllocations();
        const long semaphores = standin::engine::LiveSemaphores();
        standin::FailAt(c.service, c.nth);
        EXPECT_FALSE(library.Enable());
        standin::ResetFaults();
        EXPECT_EQ(standin::engine::LiveAllocations(), allocations);
        EXPECT_EQ(standin::engine::LiveSemaphores(), semaphores);
        // A failed enable made nothing, so the next one makes the whole state.
        EXPECT_TRUE(library.Enable());
        EXPECT_EQ(standin::engine::LiveSemaphores(), semaphores + 2);
    }
    // The list above is every engine call an enable makes.
    const FreshLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    standin::ResetFaults();
    ASSERT_TRUE(library.Enable());
    EXPECT_EQ(standin::CallCount(standin::Service::EngCreateSemaphore), 2);
    EXPECT_EQ(standin::CallCount(standin::Service::EngComputeGlyphSet), 1);
    EXPECT_EQ(standin::CallCount(standin::Service::EngAllocMem), 1);
}

TEST_F(EnableDriverTest, EnablesOnSeveralThreadsMakeTheStateOnce) {
    // The engine may enable the library on several threads at once: the state is made by
    // one of them, and every call succeeds.
    const FreshLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    const long semaphores = standin::engine::LiveSemaphores();
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<BOOL> results(kThreads, FALSE);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = library.Enable();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (BOOL result : results) EXPECT_TRUE(result);
    EXPECT_EQ(standin::CallCount(standin::Service::EngCreateSemaphore), 2);
    EXPECT_EQ(standin::CallCount(standin::Service::EngComputeGlyphSet), 1);
    EXPECT_EQ(standin::engine::LiveSemaphores(), semaphores + 2);
}

// ---- the Shift-JIS glyph set of the library's resources ---------------------------------------

HANDLE ThisModule() {
    Dl_info info{};
    static int anchor;
    if (dladdr(&anchor, &info) == 0) return nullptr;
    return info.dli_fbase;
}

TEST_F(EnableDriverTest, DbcsGlyphSetIsCopiedOnceAndShared) {
    DRVENABLEDATA ded{};
    ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof(ded), &ded));
    HSEMAPHORE lock = FontTreeSemaphore();
    ASSERT_EQ(DbcsGlyphSet(), nullptr) << "only this test loads the set";

    // A resource that cannot be found or copied gives 0, and the next call tries again.
    const long before = standin::engine::LiveAllocations();
    for (standin::Service service : {standin::Service::EngFindResource, standin::Service::EngAllocMem}) {
        standin::FailAt(service, 1);
        EXPECT_EQ(LoadDbcsGlyphSet(ThisModule()), nullptr);
        standin::ResetFaults();
    }
    EXPECT_EQ(DbcsGlyphSet(), nullptr);
    EXPECT_EQ(standin::engine::LiveAllocations(), before);

    FD_GLYPHSET* seen[2] = {};
    auto ask = [&](int i) {
        EngAcquireSemaphore(lock);
        seen[i] = LoadDbcsGlyphSet(ThisModule());
        EngReleaseSemaphore(lock);
    };
    std::thread a(ask, 0);
    std::thread b(ask, 1);
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(DbcsGlyphSet(), seen[0]);
    EXPECT_EQ(seen[0]->cGlyphsSupported, 7484u);
    // Later calls answer the copy without reading the resource again.
    const long allocations = standin::engine::LiveAllocations();
    EXPECT_EQ(LoadDbcsGlyphSet(nullptr), seen[0]);
    EXPECT_EQ(standin::engine::LiveAllocations(), allocations);
}

}  // namespace
