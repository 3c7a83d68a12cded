// The engine's own drawing: ROP4 blts, copies through colour translations, halftoned
// stretching (onto bitmaps and, through the driver's DrvCopyBits, onto a device
// surface), paths rasterised into bitmaps, the rectangles a device surface's DrvPaint
// receives, and user memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/testing.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/player.h"
#include "platform/engine/winddi.h"

// Rectangles compare and print for the expectations (the engine's records are global).
static bool operator==(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream& operator<<(std::ostream& out, const RECTL& r) {
    return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

using standin::engine::Owned;

// ---- bitmaps --------------------------------------------------------------------------------

// An engine bitmap, locked for its SURFOBJ, freed at the end of the test.
struct BitmapDeleter {
    void operator()(SURFOBJ* so) const {
        HSURF handle = so->hsurf;
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
};
using BitmapPtr = std::unique_ptr<SURFOBJ, BitmapDeleter>;

BitmapPtr MakeBitmap(LONG width, LONG height, ULONG format, bool topDown = true) {
    HBITMAP handle = EngCreateBitmap(SIZEL{width, height}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
    if (handle == nullptr) return nullptr;
    return BitmapPtr(EngLockSurface(handle));
}

BYTE* Row(SURFOBJ* so, LONG y) { return static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta; }

// One-bit pixels as strings of '0' and '1', one string per row.
void SetBits(SURFOBJ* so, const std::vector<std::string>& rows) {
    for (size_t y = 0; y < rows.size(); ++y) {
        BYTE* row = Row(so, static_cast<LONG>(y));
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
            if (rows[y][x] == '1') {
                row[x / 8] |= bit;
            } else {
                row[x / 8] &= static_cast<BYTE>(~bit);
            }
        }
    }
}

std::vector<std::string> Bits(SURFOBJ* so) {
    std::vector<std::string> rows;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
        std::string text;
        for (LONG x = 0; x < so->sizlBitmap.cx; ++x) text += ((Row(so, y)[x / 8] >> (7 - x % 8)) & 1) != 0 ? '1' : '0';
        rows.push_back(text);
    }
    return rows;
}

// A one-bit bitmap of the rows.
BitmapPtr MonoBitmap(const std::vector<std::string>& rows) {
    BitmapPtr so = MakeBitmap(static_cast<LONG>(rows[0].size()), static_cast<LONG>(rows.size()), BMF_1BPP);
    if (so != nullptr) SetBits(so.get(), rows);
    return so;
}

// A one-bit bitmap of one colour.
BitmapPtr FilledMono(LONG width, LONG height, char value) {
    return MonoBitmap(std::vector<std::string>(static_cast<size_t>(height), std::string(static_cast<size_t>(width), value)));
}

RECTL Rect(LONG left, LONG top, LONG right, LONG bottom) { return RECTL{left, top, right, bottom}; }

// ---- the fake driver ------------------------------------------------------------------------------

struct PaintCall {
    RECTL rect;
    BYTE complexity;
    BRUSHOBJ* brush;
    POINTL origin;
    MIX mix;
};

struct CopyCall {
    SURFOBJ* target = nullptr;
    CLIPOBJ* clip = nullptr;
    RECTL rect{};
    POINTL source{};
    USHORT sourceType = 0;
    ULONG sourceFormat = 0;
    SIZEL sourceSize{};
    FLONG xlateFlags = 0;
    std::vector<ULONG> xlate;
    std::vector<std::string> bits;
    std::vector<RECTL> clipRects;
};

std::vector<PaintCall> gPaints;
std::vector<CopyCall> gCopies;
bool gPaintFails = false;
bool gCopyRecurses = false;

BOOL FakeDrvPaint(SURFOBJ*, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
    gPaints.push_back(PaintCall{pco->rclBounds, pco->iDComplexity, pbo,
                                pptlBrushOrg != nullptr ? *pptlBrushOrg : POINTL{-1, -1}, mix});
    return gPaintFails ? FALSE : TRUE;
}

BOOL FakeDrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
    CopyCall call;
    call.target = psoDest;
    call.clip = pco;
    call.rect = *prclDest;
    call.source = *pptlSrc;
    call.sourceType = psoSrc->iType;
    call.sourceFormat = psoSrc->iBitmapFormat;
    call.sourceSize = psoSrc->sizlBitmap;
    call.xlateFlags = pxlo->flXlate;
    for (ULONG i = 0; i < pxlo->cEntries; ++i) call.xlate.push_back(XLATEOBJ_iXlate(pxlo, i));
    if (psoSrc->iBitmapFormat == BMF_1BPP) call.bits = Bits(psoSrc);
    if (pco != nullptr) call.clipRects = standin::engine::ClipRectangles(pco);
    gCopies.push_back(call);
    if (gCopyRecurses) {
        RECTL dest = *prclDest;
        RECTL src{0, 0, psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy};
        return EngStretchBlt(psoDest, psoSrc, nullptr, pco, pxlo, nullptr, nullptr, &dest, &src, nullptr, HALFTONE);
    }
    return TRUE;
}

std::vector<RECTL> PaintedRects() {
    std::vector<RECTL> rects;
    for (const PaintCall& call : gPaints) rects.push_back(call.rect);
    return rects;
}

// Checks that everything the test made is gone again.
class EngineDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::ResetFaults();
        gPaints.clear();
        gCopies.clear();
        gPaintFails = false;
        gCopyRecurses = false;
        surfaces_ = standin::engine::LiveSurfaces();
        objects_ = standin::engine::LiveEngineObjects().Total();
        userBlocks_ = standin::engine::LiveUserAllocations();
    }
    void TearDown() override {
        DropDevice();
        standin::ResetFaults();
        EXPECT_EQ(standin::engine::LiveSurfaces(), surfaces_);
        EXPECT_EQ(standin::engine::LiveEngineObjects().Total(), objects_);
        EXPECT_EQ(standin::engine::LiveUserAllocations(), userBlocks_);
        EXPECT_EQ(standin::engine::LiveSurfaceLocks(), 0);
    }

    // A device surface of the size with the hooks, whose device has the fake driver.
    SURFOBJ* Device(LONG width, LONG height, FLONG hooks = 0x4FB, bool bindDriver = true) {
        hdev_ = standin::engine::CreateDevice(nullptr, u"", u"");
        standin::engine::BindDevicePdev(hdev_, reinterpret_cast<DHPDEV>(0x5000));
        if (bindDriver) {
            static const DRVFN kTable[] = {
                {INDEX_DrvPaint, reinterpret_cast<PFN>(&FakeDrvPaint)},
                {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&FakeDrvCopyBits)},
            };
            standin::engine::BindDeviceDriver(hdev_, kTable, 2);
        }
        device_ = EngCreateDeviceSurface(nullptr, SIZEL{width, height}, BMF_24BPP);
        EngAssociateSurface(device_, hdev_, hooks);
        deviceSo_ = EngLockSurface(device_);
        return deviceSo_;
    }

    void DropDevice() {
        if (deviceSo_ != nullptr) EngUnlockSurface(deviceSo_);
        if (device_ != nullptr) EngDeleteSurface(device_);
        if (hdev_ != nullptr) {
            standin::engine::BindDeviceDriver(hdev_, nullptr, 0);
            standin::engine::DeleteDevice(hdev_);
        }
        deviceSo_ = nullptr;
        device_ = nullptr;
        hdev_ = nullptr;
    }

    long surfaces_ = 0;
    long objects_ = 0;
    long userBlocks_ = 0;
    HDEV hdev_ = nullptr;
    HSURF device_ = nullptr;
    SURFOBJ* deviceSo_ = nullptr;
};

// ---- ROP4 blts ------------------------------------------------------------------------------------

// Four pixels: destination 1100, source 1010, a solid brush of 0 or 1; every pair of
// source and destination bits meets once per brush value.
TEST_F(EngineDrawTest, Rop3OverSourcePatternAndDestinationOnOneBit) {
    struct Case {
        const char* name;
        ROP4 rop4;
        const char* withBrush0;
        const char* withBrush1;
    };
    const std::vector<Case> cases = {
        {"SRCCOPY", 0xCCCC, "1010", "1010"},    {"PATCOPY", 0xF0F0, "0000", "1111"},
        {"SRCINVERT", 0x6666, "0110", "0110"},  {"DSTINVERT", 0x5555, "0011", "0011"},
        {"MERGEPAINT", 0xBBBB, "1101", "1101"}, {"BLACKNESS", 0x0000, "0000", "0000"},
        {"WHITENESS", 0xFFFF, "1111", "1111"},  {"PATINVERT", 0x5A5A, "1100", "0011"},
        {"MERGECOPY", 0xC0C0, "0000", "1010"},  {"PATPAINT", 0xFBFB, "1101", "1111"},
        {"NOP", 0xAAAA, "1100", "1100"},
    };
    BitmapPtr source = MonoBitmap({"1010"});
    ASSERT_NE(source, nullptr);
    for (const Case& c : cases) {
        for (ULONG brushValue : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.name) + " brush " + std::to_string(brushValue));
            BitmapPtr target = MonoBitmap({"1100"});
            Owned<BRUSHOBJ> brush(standin::engine::MakeSolidBrush(brushValue));
            RECTL rect = Rect(0, 0, 4, 1);
            POINTL at{0, 0};
            ASSERT_TRUE(EngBitBlt(target.get(), source.get(), nullptr, nullptr, nullptr, &rect, &at, nullptr,
                                  brush.get(), &at, c.rop4));
            EXPECT_EQ(Bits(target.get())[0], brushValue == 0 ? c.withBrush0 : c.withBrush1);
        }
    }
}

// Every ROP3 code: pixel i meets pattern, source and destination bits (i >> 2, i >> 1,
// i) & 1, so the result's pixel i is bit i of the code, in both bytes of the ROP4.
TEST_F(EngineDrawTest, EveryRop3IsItsTruthTable) {
    standin::engine::PatternSpec pattern;
    pattern.width = 8;
    pattern.height = 1;
    pattern.bits = {0x0F, 0, 0, 0};  // 00001111
    Owned<BRUSHOBJ> brush(standin::engine::MakePatternBrush(pattern, nullptr));
    BitmapPtr source = MonoBitmap({"00110011"});
    for (ULONG rop = 0; rop < 256; ++rop) {
        SCOPED_TRACE(rop);
        BitmapPtr target = MonoBitmap({"01010101"});
        RECTL rect = Rect(0, 0, 8, 1);
        POINTL at{0, 0};
        ASSERT_TRUE(EngBitBlt(target.get(), source.get(), nullptr, nullptr, nullptr, &rect, &at, nullptr, brush.get(),
                              &at, rop | (rop << 8)));
        std::string expected;
        for (int i = 0; i < 8; ++i) expected += ((rop >> i) & 1) != 0 ? '1' : '0';
        EXPECT_EQ(Bits(target.get())[0], expected);
    }
}

// On deeper pixels the ROP3 works on every bit of the value.
TEST_F(EngineDrawTest, Rop3IsBitwiseOnEightBitValues) {
    struct Case {
        ROP4 rop4;
        BYTE expected;
    };
    const std::vector<Case> cases = {
        {0xCCCC, 0x3C}, {0xF0F0, 0xAA}, {0x6666, 0xCC}, {0x5555, 0x0F}, {0xBBBB, 0xF3}, {0xC0C0, 0x28},
    };
    BitmapPtr source = MakeBitmap(1, 1, BMF_8BPP);
    ASSERT_NE(source, nullptr);
    Row(source.get(), 0)[0] = 0x3C;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop4);
        BitmapPtr target = MakeBitmap(1, 1, BMF_8BPP);
        Row(target.get(), 0)[0] = 0xF0;
        Owned<BRUSHOBJ> brush(standin::engine::MakeSolidBrush(0xAA));
        RECTL rect = Rect(0, 0, 1, 1);
        POINTL at{0, 0};
        ASSERT_TRUE(EngBitBlt(target.get(), source.get(), nullptr, nullptr, nullptr, &rect, &at, nullptr, brush.get(),
                              &at, c.rop4));
        EXPECT_EQ(Row(target.get(), 0)[0], c.expected);
    }
}

// The mask picks the low byte's ROP3 where it is 1 and the high byte's where it is 0.
TEST_F(EngineDrawTest, MaskSelectsForegroundAndBackgroundRop) {
    struct Case {
        ROP4 rop4;
        const char* expected;
    };
    // Destination 1100, source 1010, mask 0011.
    const std::vector<Case> cases = {
        {0xAACC, "1110"},  // source where the mask is 1
        {0xCCAA, "1000"},  // source where the mask is 0
        {0x55CC, "0010"},  // source where 1, inverted destination where 0
    };
    BitmapPtr source = MonoBitmap({"1010"});
    BitmapPtr mask = MonoBitmap({"00110000"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop4);
        BitmapPtr target = MonoBitmap({"1100"});
        RECTL rect = Rect(0, 0, 4, 1);
        POINTL at{0, 0};
        ASSERT_TRUE(EngBitBlt(target.get(), source.get(), mask.get(), nullptr, nullptr, &rect, &at, &at, nullptr,
                              nullptr, c.rop4));
        EXPECT_EQ(Bits(target.get())[0], c.expected);
    }
    // The mask point moves the mask under the target: from mask column 2 it reads 1100.
    BitmapPtr target = MonoBitmap({"1100"});
    RECTL rect = Rect(0, 0, 4, 1);
    POINTL at{0, 0};
    POINTL maskAt{2, 0};
    ASSERT_TRUE(EngBitBlt(target.get(), source.get(), mask.get(), nullptr, nullptr, &rect, &at, &maskAt, nullptr,
                          nullptr, 0xAACC));
    EXPECT_EQ(Bits(target.get())[0], "1000");
}

// The clip's region limits the pixels; overlapping complex rectangles invert once.
TEST_F(EngineDrawTest, ClipLimitsTheBlt) {
    struct Case {
        const char* name;
        std::function<CLIPOBJ*()> make;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"none", [] { return static_cast<CLIPOBJ*>(nullptr); }, {"1111", "1111", "1111"}},
        {"trivial", [] { return standin::engine::MakeTrivialClip(Rect(1, 1, 2, 2)); }, {"1111", "1111", "1111"}},
        {"rectangle", [] { return standin::engine::MakeRectClip(Rect(1, 1, 3, 2)); }, {"0000", "0110", "0000"}},
        {"complex, overlapping",
         [] { return standin::engine::MakeComplexClip({Rect(0, 0, 2, 2), Rect(1, 1, 3, 3), Rect(1, 1, 3, 3)}); },
         {"1100", "1110", "0110"}},
        {"outside", [] { return standin::engine::MakeRectClip(Rect(10, 10, 20, 20)); }, {"0000", "0000", "0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapPtr target = FilledMono(4, 3, '0');
        Owned<CLIPOBJ> clip(c.make());
        RECTL rect = Rect(0, 0, 4, 3);
        ASSERT_TRUE(EngBitBlt(target.get(), nullptr, nullptr, clip.get(), nullptr, &rect, nullptr, nullptr, nullptr,
                              nullptr, 0x5555));
        EXPECT_EQ(Bits(target.get()), c.expected);
    }
}

// A source point near or past the source's edge reads only the source's pixels: the
// target pixels without a source pixel stay as they were.
TEST_F(EngineDrawTest, SourceRectangleIsCutToTheSource) {
    struct Case {
        POINTL source;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{2, 1}, {"1000", "1000", "0000"}},
        {{-1, -1}, {"0000", "0111", "0111"}},
        {{2, 0}, {"1000", "1000", "1000"}},
        {{100, 0}, {"0000", "0000", "0000"}},
    };
    BitmapPtr source = FilledMono(3, 3, '1');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.x) + "," + std::to_string(c.source.y));
        BitmapPtr target = FilledMono(4, 3, '0');
        RECTL rect = Rect(0, 0, 4, 3);
        POINTL at = c.source;
        ASSERT_TRUE(EngBitBlt(target.get(), source.get(), nullptr, nullptr, nullptr, &rect, &at, nullptr, nullptr,
                              nullptr, 0xCCCC));
        EXPECT_EQ(Bits(target.get()), c.expected);
    }
}

// A blt within one bitmap reads the pixels as they were before it.
TEST_F(EngineDrawTest, OverlappingCopyWithinOneBitmap) {
    BitmapPtr bitmap = MonoBitmap({"11010000"});
    RECTL rect = Rect(1, 0, 8, 1);
    POINTL at{0, 0};
    ASSERT_TRUE(EngCopyBits(bitmap.get(), bitmap.get(), nullptr, nullptr, &rect, &at));
    EXPECT_EQ(Bits(bitmap.get())[0], "11101000");
}

// ---- copies through translations ---------------------------------------------------------------

// A one-bit source whose palette is white, black reaches a black, white target
// inverted; black, white and a trivial translation copy the bits; a one-entry table
// translates index 1 to 0, never reading a second entry.
TEST_F(EngineDrawTest, BothOneBitPalettes) {
    struct Case {
        const char* name;
        std::vector<ULONG> table;  // empty: trivial
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"white, black", {1, 0}, "01001010"},
        {"black, white", {0, 1}, "10110101"},
        {"trivial", {}, "10110101"},
        {"one entry", {1}, "01001010"},
    };
    BitmapPtr source = MonoBitmap({"10110101"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapPtr target = FilledMono(8, 1, '0');
        Owned<XLATEOBJ> xlate(c.table.empty() ? standin::engine::MakeTrivialTranslation()
                                              : standin::engine::MakeTableTranslation(c.table));
        RECTL rect = Rect(0, 0, 8, 1);
        POINTL at{0, 0};
        ASSERT_TRUE(EngCopyBits(target.get(), source.get(), nullptr, xlate.get(), &rect, &at));
        EXPECT_EQ(Bits(target.get())[0], c.expected);
    }
}

// Sources and targets of every format: indexes through a table become the target's
// values, stored in the target's byte order; bottom-up bitmaps are addressed from
// their top row.
TEST_F(EngineDrawTest, CopiesBetweenFormats) {
    // A 4-bit source of indexes 1, 2 / 3, 0 into 24 and 32 bits, 8 bits, 16 bits.
    BitmapPtr source = MakeBitmap(2, 2, BMF_4BPP, false);
    ASSERT_NE(source, nullptr);
    Row(source.get(), 0)[0] = 0x12;
    Row(source.get(), 1)[0] = 0x30;
    Owned<XLATEOBJ> xlate(standin::engine::MakeTableTranslation({0x000000, 0x112233, 0xA0B0C0, 0xFFFFFF}));
    struct Case {
        ULONG format;
        std::vector<BYTE> row0;
        std::vector<BYTE> row1;
    };
    const std::vector<Case> cases = {
        {BMF_24BPP, {0x33, 0x22, 0x11, 0xC0, 0xB0, 0xA0}, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
        {BMF_32BPP, {0x33, 0x22, 0x11, 0x00, 0xC0, 0xB0, 0xA0, 0x00}, {0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0}},
        {BMF_16BPP, {0x33, 0x22, 0xC0, 0xB0}, {0xFF, 0xFF, 0x00, 0x00}},
        {BMF_8BPP, {0x33, 0xC0}, {0xFF, 0x00}},
        {BMF_4BPP, {0x30}, {0xF0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        BitmapPtr target = MakeBitmap(2, 2, c.format);
        ASSERT_NE(target, nullptr);
        RECTL rect = Rect(0, 0, 2, 2);
        POINTL at{0, 0};
        ASSERT_TRUE(EngCopyBits(target.get(), source.get(), nullptr, xlate.get(), &rect, &at));
        EXPECT_EQ(std::vector<BYTE>(Row(target.get(), 0), Row(target.get(), 0) + c.row0.size()), c.row0);
        EXPECT_EQ(std::vector<BYTE>(Row(target.get(), 1), Row(target.get(), 1) + c.row1.size()), c.row1);
    }
}

// Objects and rectangles from outside are checked before anything is drawn.
TEST_F(EngineDrawTest, InvalidArgumentsAreRefused) {
    BitmapPtr target = FilledMono(8, 2, '0');
    BitmapPtr source = FilledMono(8, 2, '1');
    XLATEOBJ foreign{};
    foreign.flXlate = XO_TABLE;
    foreign.cEntries = 1000;
    SURFOBJ narrow = *source;
    narrow.lDelta = 0;
    SURFOBJ device = *source;
    device.iType = STYPE_DEVICE;
    standin::engine::ClipSpec oddSpec;
    oddSpec.complexity = 7;
    Owned<CLIPOBJ> oddClip(standin::engine::MakeClip(oddSpec));
    CLIPOBJ foreignClip{};
    struct Case {
        const char* name;
        SURFOBJ* target;
        SURFOBJ* source;
        CLIPOBJ* clip;
        XLATEOBJ* xlate;
        RECTL rect;
        ROP4 rop4;
        DWORD error;
    };
    const std::vector<Case> cases = {
        {"no target", nullptr, source.get(), nullptr, nullptr, Rect(0, 0, 8, 2), 0xCCCC, ERROR_INVALID_PARAMETER},
        {"no source", target.get(), nullptr, nullptr, nullptr, Rect(0, 0, 8, 2), 0xCCCC, ERROR_INVALID_PARAMETER},
        {"rectangle not ordered", target.get(), source.get(), nullptr, nullptr, Rect(8, 0, 0, 2), 0xCCCC,
         ERROR_INVALID_PARAMETER},
        {"ROP4 over 16 bits", target.get(), source.get(), nullptr, nullptr, Rect(0, 0, 8, 2), 0x10CCCC,
         ERROR_INVALID_PARAMETER},
        {"source stride 0", target.get(), &narrow, nullptr, nullptr, Rect(0, 0, 8, 2), 0xCCCC, ERROR_INVALID_PARAMETER},
        {"device source", target.get(), &device, nullptr, nullptr, Rect(0, 0, 8, 2), 0xCCCC, ERROR_INVALID_PARAMETER},
        {"foreign translation", target.get(), source.get(), nullptr, &foreign, Rect(0, 0, 8, 2), 0xCCCC,
         ERROR_INVALID_PARAMETER},
        {"unknown clip complexity", target.get(), source.get(), oddClip.get(), nullptr, Rect(0, 0, 8, 2), 0xCCCC,
         ERROR_INVALID_PARAMETER},
        {"foreign clip", target.get(), source.get(), &foreignClip, nullptr, Rect(0, 0, 8, 2), 0xCCCC,
         ERROR_INVALID_PARAMETER},
        {"pattern without brush", target.get(), nullptr, nullptr, nullptr, Rect(0, 0, 8, 2), 0xF0F0,
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECTL rect = c.rect;
        POINTL at{0, 0};
        EngSetLastError(0);
        EXPECT_FALSE(EngBitBlt(c.target, c.source, nullptr, c.clip, c.xlate, &rect, &at, nullptr, nullptr, nullptr, c.rop4));
        EXPECT_EQ(EngGetLastError(), c.error);
        EXPECT_EQ(Bits(target.get()), (std::vector<std::string>{"00000000", "00000000"}));
    }
}

// ---- brushes --------------------------------------------------------------------------------------

// The driver's DrvRealizeBrush gets the pattern as a real bitmap and keeps it in memory
// of BRUSHOBJ_pvAllocRbrush, which goes with the brush.
TEST_F(EngineDrawTest, DriverRealizesAPatternBitmap) {
    standin::engine::PatternSpec pattern;
    pattern.width = 8;
    pattern.height = 2;
    pattern.bits = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};
    auto realize = [](BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ*, ULONG) -> BOOL {
        if (psoPattern == nullptr || psoPattern->iBitmapFormat != BMF_1BPP) return FALSE;
        auto* memory = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, 2));
        if (memory == nullptr) return FALSE;
        for (LONG y = 0; y < 2; ++y) memory[y] = Row(psoPattern, y)[0];
        return TRUE;
    };
    Owned<BRUSHOBJ> brush(standin::engine::MakePatternBrush(pattern, realize));
    ASSERT_NE(brush, nullptr);
    auto* realization = static_cast<BYTE*>(BRUSHOBJ_pvGetRbrush(brush.get()));
    ASSERT_NE(realization, nullptr);
    EXPECT_EQ(realization[0], 0xF0);
    EXPECT_EQ(realization[1], 0x0F);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), realization);
    EXPECT_EQ(standin::engine::RealizeCalls(brush.get()), 1);
}

// A pattern brush is repeated from the brush origin.
TEST_F(EngineDrawTest, PatternBrushIsAlignedToTheBrushOrigin) {
    standin::engine::PatternSpec pattern;
    pattern.width = 4;
    pattern.height = 2;
    pattern.bits = {0xC0, 0, 0, 0, 0x30, 0, 0, 0};  // rows 1100 and 0011
    Owned<BRUSHOBJ> brush(standin::engine::MakePatternBrush(pattern, nullptr));
    ASSERT_NE(brush, nullptr);
    struct Case {
        POINTL origin;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {"11001100", "00110011", "11001100"}},
        {{1, 0}, {"01100110", "10011001", "01100110"}},
        {{0, 1}, {"00110011", "11001100", "00110011"}},
        {{-3, 5}, {"10011001", "01100110", "10011001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.origin.x) + "," + std::to_string(c.origin.y));
        BitmapPtr target = FilledMono(8, 3, '0');
        RECTL rect = Rect(0, 0, 8, 3);
        POINTL origin = c.origin;
        ASSERT_TRUE(EngBitBlt(target.get(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush.get(),
                              &origin, 0xF0F0));
        EXPECT_EQ(Bits(target.get()), c.expected);
    }
}

// A hatch brush's translation turns its line bits into the foreground value.
TEST_F(EngineDrawTest, HatchBrushThroughItsTranslation) {
    struct Case {
        ULONG foreground;
        ULONG background;
        const char* line;
        const char* other;
    };
    const std::vector<Case> cases = {{0, 1, "00000000", "11111111"}, {1, 0, "11111111", "00000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.foreground);
        Owned<BRUSHOBJ> brush(standin::engine::MakeHatchBrush(HS_HORIZONTAL, c.foreground, c.background, nullptr));
        BitmapPtr target = FilledMono(8, 8, '0');
        RECTL rect = Rect(0, 0, 8, 8);
        POINTL origin{0, 0};
        ASSERT_TRUE(EngBitBlt(target.get(), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush.get(),
                              &origin, 0xF0F0));
        const std::vector<std::string> bits = Bits(target.get());
        EXPECT_EQ(bits[4], c.line);
        EXPECT_EQ(bits[3], c.other);
    }
}

// ---- halftoning and stretching ---------------------------------------------------------------------

// An 8-bit grey ramp (0, 17, ..., 255 across 16 columns) halftoned without scaling:
// column 0 is black, column 15 white, and every 8 x 8 tile of a column whose grey g
// lies between two thresholds has the same cells white.
TEST_F(EngineDrawTest, HalftoneOfAGreyRamp) {
    BitmapPtr source = MakeBitmap(16, 8, BMF_8BPP);
    ASSERT_NE(source, nullptr);
    for (LONG y = 0; y < 8; ++y) {
        for (LONG x = 0; x < 16; ++x) Row(source.get(), y)[x] = static_cast<BYTE>(x * 17);
    }
    BitmapPtr target = FilledMono(16, 8, '0');
    RECTL dest = Rect(0, 0, 16, 8);
    RECTL src = Rect(0, 0, 16, 8);
    ASSERT_TRUE(EngStretchBlt(target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src,
                              nullptr, HALFTONE));
    // Row y, column x is white when x * 17 exceeds the threshold (2 r + 1) * 255 / 128 of
    // the cell's rank r in the 8 x 8 Bayer matrix.
    const std::vector<std::vector<BYTE>> expected = {
        {0x2A, 0xFF}, {0x05, 0x5F}, {0x2A, 0xBF}, {0x01, 0x57}, {0x0A, 0xFF}, {0x05, 0x5F}, {0x2A, 0xBF}, {0x01, 0x57},
    };
    for (LONG y = 0; y < 8; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(Row(target.get(), y)[0], expected[y][0]);
        EXPECT_EQ(Row(target.get(), y)[1], expected[y][1]);
    }
    // The negative colour adjustment inverts every cell; a halftone origin moves the
    // dither with it.
    COLORADJUSTMENT negative{};
    negative.caFlags = CA_NEGATIVE;
    BitmapPtr inverted = FilledMono(16, 8, '0');
    ASSERT_TRUE(EngStretchBlt(inverted.get(), source.get(), nullptr, nullptr, nullptr, &negative, nullptr, &dest, &src,
                              nullptr, HALFTONE));
    EXPECT_EQ(Row(inverted.get(), 0)[0], 0xFE);
    EXPECT_EQ(Row(inverted.get(), 0)[1], 0xA8);
    EXPECT_EQ(Row(inverted.get(), 7)[0], 0xD5);
    EXPECT_EQ(Row(inverted.get(), 7)[1], 0x00);
    BitmapPtr moved = FilledMono(16, 8, '0');
    POINTL origin{0, 1};
    ASSERT_TRUE(EngStretchBlt(moved.get(), source.get(), nullptr, nullptr, nullptr, nullptr, &origin, &dest, &src,
                              nullptr, HALFTONE));
    EXPECT_EQ(Row(moved.get(), 1)[0], expected[0][0]);
    EXPECT_EQ(Row(moved.get(), 1)[1], expected[0][1]);
}

// Deep pixels are colours with red in the low byte unless the translation's source is
// PAL_BGR: 0x0000FF is red (grey 77: 19 of 64 cells white) or blue (grey 28: 7 cells).
TEST_F(EngineDrawTest, HalftoneReadsDeepPixelsAsColours) {
    struct Case {
        ULONG format;
        USHORT sourceType;
        int whiteCells;
    };
    const std::vector<Case> cases = {
        {BMF_24BPP, 0, 19}, {BMF_24BPP, PAL_BGR, 7}, {BMF_32BPP, 0, 19}, {BMF_32BPP, PAL_BGR, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.sourceType));
        BitmapPtr source = MakeBitmap(8, 8, c.format);
        const size_t bytes = c.format == BMF_24BPP ? 3 : 4;
        for (LONG y = 0; y < 8; ++y) {
            for (LONG x = 0; x < 8; ++x) Row(source.get(), y)[x * bytes] = 0xFF;
        }
        standin::engine::TranslationSpec desc;
        desc.iSrcType = c.sourceType;
        Owned<XLATEOBJ> xlate(standin::engine::MakeTranslation(desc));
        BitmapPtr target = FilledMono(8, 8, '0');
        RECTL rect = Rect(0, 0, 8, 8);
        ASSERT_TRUE(EngStretchBlt(target.get(), source.get(), nullptr, nullptr, xlate.get(), nullptr, nullptr, &rect,
                                  &rect, nullptr, HALFTONE));
        int white = 0;
        for (const std::string& row : Bits(target.get())) white += static_cast<int>(std::count(row.begin(), row.end(), '1'));
        EXPECT_EQ(white, c.whiteCells);
    }
}

// Shrinking averages the covered pixels and half of each neighbour's box: a checkerboard
// of 2 x 2 blocks at 50 % becomes an even grey, dithered; a page's black left half stays
// black and its white right half white, with the grey of the edge between them ('?',
// either), and mirrored target rectangles flip it; other modes copy the nearest pixel.
TEST_F(EngineDrawTest, StretchScalesByArea) {
    BitmapPtr checkers = MonoBitmap({"11001100", "11001100", "00110011", "00110011"});
    BitmapPtr halves = MonoBitmap(std::vector<std::string>(4, "0000000011111111"));
    struct Case {
        const char* name;
        SURFOBJ* source;
        RECTL dest;
        RECTL src;
        ULONG mode;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"50 %", checkers.get(), Rect(0, 0, 4, 2), Rect(0, 0, 8, 4), HALFTONE, {"1010", "0101"}},
        {"halves at 50 %", halves.get(), Rect(0, 0, 8, 2), Rect(0, 0, 16, 4), HALFTONE, {"000??111", "000??111"}},
        {"mirrored", halves.get(), Rect(8, 0, 0, 2), Rect(0, 0, 16, 4), HALFTONE, {"111??000", "111??000"}},
        {"nearest", checkers.get(), Rect(0, 0, 4, 2), Rect(0, 0, 8, 4), COLORONCOLOR, {"1010", "0101"}},
        {"200 % of a part", checkers.get(), Rect(0, 0, 4, 2), Rect(0, 0, 2, 1), HALFTONE, {"1111", "1111"}},
        // Columns 0 and 1 average source columns 4-6 and 5-7 (rows 2-3); the others have
        // nothing to read and stay as they were.
        {"source past the bitmap", checkers.get(), Rect(0, 0, 4, 2), Rect(4, 2, 12, 6), HALFTONE, {"1100", "0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LONG width = static_cast<LONG>(c.expected[0].size());
        BitmapPtr target = FilledMono(width, 2, '0');
        RECTL dest = c.dest;
        RECTL src = c.src;
        ASSERT_TRUE(EngStretchBlt(target.get(), c.source, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src,
                                  nullptr, c.mode));
        const std::vector<std::string> bits = Bits(target.get());
        ASSERT_EQ(bits.size(), c.expected.size());
        for (size_t y = 0; y < bits.size(); ++y) {
            for (size_t x = 0; x < bits[y].size(); ++x) {
                if (c.expected[y][x] != '?') {
                    EXPECT_EQ(bits[y][x], c.expected[y][x]) << y << " " << x;
                }
            }
        }
    }
}

// A one-pixel hatch shrunk to 50 % stays a grey of its density: each target pixel
// averages its 2 x 2 box and half of each neighbour's, and the ordered halftone of those
// greys keeps about one dot in eight black, for every direction of the hatch and with
// the source's height odd or even. (With its own box alone, the diagonal from top left
// to bottom right landed on white-turning cells only and vanished.)
TEST_F(EngineDrawTest, HatchAtHalfSizeKeepsItsDensity) {
    struct Hatch {
        const char* name;
        bool (*ink)(LONG x, LONG y);
    };
    const Hatch hatches[] = {
        {"diagonal", [](LONG x, LONG y) { return (x + y) % 8 == 0; }},
        {"other diagonal", [](LONG x, LONG y) { return (x - y + 800) % 8 == 0; }},
        {"horizontal", [](LONG, LONG y) { return y % 8 == 0; }},
        {"vertical", [](LONG x, LONG) { return x % 8 == 0; }},
    };
    for (const Hatch& hatch : hatches) {
        for (const LONG height : {256, 257}) {
            SCOPED_TRACE(std::string(hatch.name) + " " + std::to_string(height));
            std::vector<std::string> rows(static_cast<size_t>(height), std::string(256, '1'));
            for (LONG y = 0; y < height; ++y) {
                for (LONG x = 0; x < 256; ++x) {
                    if (hatch.ink(x, y)) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '0';
                }
            }
            BitmapPtr source = MonoBitmap(rows);
            BitmapPtr target = FilledMono(128, 128, '1');
            RECTL dest = Rect(0, 0, 128, 128);
            RECTL src = Rect(0, 0, 256, height);
            ASSERT_TRUE(EngStretchBlt(target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest,
                                      &src, nullptr, HALFTONE));
            int black = 0;
            for (const std::string& row : Bits(target.get())) {
                black += static_cast<int>(std::count(row.begin(), row.end(), '0'));
            }
            // 128 x 128 / 8 = 2048 black dots at the hatch's density.
            EXPECT_GE(black, 1536);
            EXPECT_LE(black, 2560);
        }
    }
}

// The bits of a halftoning stretch onto a target of `size` filled from `fillSeed`, by
// the engine's fast paths and then by its general path alone.
std::vector<std::vector<std::string>> HalftoneBothWays(SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                                                       COLORADJUSTMENT adjustment, POINTL origin, RECTL dest, RECTL src,
                                                       SIZEL size, unsigned fillSeed) {
    std::vector<std::vector<std::string>> results;
    for (const bool general : {false, true}) {
        BitmapPtr target = MakeBitmap(size.cx, size.cy, BMF_1BPP);
        if (target == nullptr) {
            ADD_FAILURE() << "no target bitmap";
            return {{}, {{"none"}}};
        }
        std::mt19937 fill(fillSeed);
        for (LONG y = 0; y < size.cy; ++y) {
            for (LONG i = 0; i < target->lDelta; ++i) Row(target.get(), y)[i] = static_cast<BYTE>(fill());
        }
        standin::engine::UseGeneralHalftoneOnly(general);
        RECTL d = dest;
        RECTL sr = src;
        const BOOL done =
            EngStretchBlt(target.get(), source, nullptr, clip, xlate, &adjustment, &origin, &d, &sr, nullptr, HALFTONE);
        standin::engine::UseGeneralHalftoneOnly(false);
        EXPECT_TRUE(done);
        results.push_back(Bits(target.get()));
    }
    return results;
}

// The halftone's fast paths (a one-bit source copied at its own size, one-bit sources
// counted a byte of columns at a time) give exactly the bits of its general path, which
// decodes every pixel: random one-bit, four-bit and eight-bit images with palettes that
// are and are not pure black and white, at random sizes, positions, mirrorings,
// halftone origins and clips, negative or not, onto targets of random contents.
TEST_F(EngineDrawTest, HalftoneFastPathsGiveTheGeneralPathsBits) {
    std::mt19937 random(1313);
    const auto pick = [&](int low, int high) { return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)); };
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const ULONG format = trial % 8 == 7 ? BMF_8BPP : trial % 8 == 6 ? BMF_4BPP : BMF_1BPP;
        const LONG sw = pick(1, 140);
        const LONG sh = pick(1, 90);
        BitmapPtr source = MakeBitmap(sw, sh, format);
        ASSERT_NE(source, nullptr);
        const int texture = pick(0, 2);
        for (LONG y = 0; y < sh; ++y) {
            BYTE* row = Row(source.get(), y);
            for (LONG i = 0; i < source->lDelta; ++i) {
                row[i] = texture == 0 ? static_cast<BYTE>(random()) : texture == 1 ? static_cast<BYTE>(random() & random())
                                                                                   : static_cast<BYTE>((y + i) % 3 != 0 ? 0xF0 : 0x0F);
            }
        }
        // Own size most often, else any scale; sources partly outside the bitmap too.
        const int scale = pick(0, 3);
        const LONG srcLeft = pick(-5, sw - 1);
        const LONG srcTop = pick(-5, sh - 1);
        const LONG srcWidth = pick(1, sw + 8);
        const LONG srcHeight = pick(1, sh + 8);
        const LONG dw = scale == 0 ? srcWidth : pick(1, 2 * srcWidth + 3);
        const LONG dh = scale == 0 ? srcHeight : scale == 1 ? (srcHeight + 1) / 2 : pick(1, 2 * srcHeight + 3);
        const LONG tw = pick(1, 160);
        const LONG th = pick(1, 100);
        const LONG dl = pick(-10, tw);
        const LONG dt = pick(-10, th);
        RECTL dest = Rect(dl, dt, dl + std::max<LONG>(dw, 1), dt + std::max<LONG>(dh, 1));
        if (pick(0, 5) == 0) std::swap(dest.left, dest.right);
        if (pick(0, 5) == 0) std::swap(dest.top, dest.bottom);
        RECTL src = Rect(srcLeft, srcTop, srcLeft + srcWidth, srcTop + srcHeight);
        POINTL origin{pick(-9, 9), pick(-9, 9)};
        COLORADJUSTMENT adjustment{};
        if (pick(0, 3) == 0) adjustment.caFlags = CA_NEGATIVE;
        // A palette of black and white either way round, or of greys between.
        std::vector<ULONG> palette(format == BMF_1BPP ? 2 : format == BMF_4BPP ? 16 : 256);
        const int kind = pick(0, 3);
        for (size_t i = 0; i < palette.size(); ++i) {
            palette[i] = kind == 0 ? (i % 2 == 0 ? 0x000000 : 0xFFFFFF)
                         : kind == 1 ? (i % 2 == 0 ? 0xFFFFFF : 0x000000)
                         : kind == 2 ? 0xFFFFFF
                                     : static_cast<ULONG>(random() & 0xFFFFFF);
        }
        Owned<XLATEOBJ> xlate(standin::engine::MakeTableTranslation(palette));
        Owned<CLIPOBJ> clip;
        const int clipKind = pick(0, 2);
        if (clipKind == 1) clip.reset(standin::engine::MakeRectClip(Rect(pick(0, tw), pick(0, th), pick(0, tw + 5), pick(0, th + 5))));
        if (clipKind == 2) {
            clip.reset(standin::engine::MakeComplexClip({Rect(pick(0, tw), pick(0, th), pick(0, tw), pick(0, th)),
                                                         Rect(pick(0, tw), pick(0, th), pick(0, tw), pick(0, th))}));
        }
        const auto results = HalftoneBothWays(source.get(), clip.get(), xlate.get(), adjustment, origin, dest, src,
                                              SIZEL{tw, th}, static_cast<unsigned>(trial));
        ASSERT_EQ(results[0], results[1]) << "source " << sw << " x " << sh << " format " << format << ", " << src
                                          << " to " << dest;
    }
}

// A one-bit source shrunk to exactly half its width, where sixteen pixels at a time are
// worked out together away from the edges, gives the general path's bits too: wide
// random and sparse images, at any height, cut by the bitmap's edges, at any target
// position (so the sixteen start at every bit of a byte), any halftone origin and clip.
TEST_F(EngineDrawTest, HalftoneAtHalfWidthGivesTheGeneralPathsBits) {
    std::mt19937 random(2626);
    const auto pick = [&](int low, int high) { return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)); };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const LONG sw = pick(1, 420);
        const LONG sh = pick(1, 40);
        BitmapPtr source = MakeBitmap(sw, sh, BMF_1BPP);
        ASSERT_NE(source, nullptr);
        const int texture = pick(0, 3);
        for (LONG y = 0; y < sh; ++y) {
            for (LONG i = 0; i < source->lDelta; ++i) {
                const BYTE noise = static_cast<BYTE>(random());
                Row(source.get(), y)[i] = texture == 0   ? noise
                                          : texture == 1 ? static_cast<BYTE>(noise | random() | random())
                                          : texture == 2 ? static_cast<BYTE>(noise & random() & random())
                                                         : static_cast<BYTE>((y / 3 + i / 4) % 2 != 0 ? 0xFF : 0x00);
            }
        }
        const LONG srcLeft = pick(-6, sw - 1);
        const LONG srcTop = pick(-3, sh - 1);
        const LONG srcWidth = 2 * pick(1, (sw + 12) / 2);
        const LONG srcHeight = pick(1, sh + 4);
        const LONG dh = pick(0, 2) == 0 ? srcHeight : pick(1, srcHeight + 2);
        const LONG tw = pick(1, 260);
        const LONG th = pick(1, 30);
        const LONG dl = pick(-20, tw);
        const LONG dt = pick(-4, th);
        RECTL dest = Rect(dl, dt, dl + srcWidth / 2, dt + dh);
        if (pick(0, 5) == 0) std::swap(dest.top, dest.bottom);
        const RECTL src = Rect(srcLeft, srcTop, srcLeft + srcWidth, srcTop + srcHeight);
        const POINTL origin{pick(-9, 9), pick(-9, 9)};
        COLORADJUSTMENT adjustment{};
        if (pick(0, 3) == 0) adjustment.caFlags = CA_NEGATIVE;
        const int kind = pick(0, 3);
        const std::vector<ULONG> palette = kind == 0   ? std::vector<ULONG>{0x000000, 0xFFFFFF}
                                           : kind == 1 ? std::vector<ULONG>{0xFFFFFF, 0x000000}
                                           : kind == 2 ? std::vector<ULONG>{0xFFFFFF, 0xFFFFFF}
                                                       : std::vector<ULONG>{static_cast<ULONG>(random() & 0xFFFFFF),
                                                                           static_cast<ULONG>(random() & 0xFFFFFF)};
        Owned<XLATEOBJ> xlate(standin::engine::MakeTableTranslation(palette));
        Owned<CLIPOBJ> clip;
        if (pick(0, 2) == 0) clip.reset(standin::engine::MakeRectClip(Rect(pick(0, tw), pick(0, th), pick(0, tw + 5), pick(0, th + 5))));
        const auto results = HalftoneBothWays(source.get(), clip.get(), xlate.get(), adjustment, origin, dest, src,
                                              SIZEL{tw, th}, static_cast<unsigned>(trial));
        ASSERT_EQ(results[0], results[1]) << "source " << sw << " x " << sh << ", " << src << " to " << dest;
    }
}

// The boxes of a source meet without overlapping: two columns enlarged to three read
// columns 0, 0 and 1 (a box rounded outward at both ends would read both for the middle
// one, a dithered grey), and five rows shrunk to two average rows 0-2 and 1-4 (boxes
// 0-1 and 2-4, each with half a box on either side within the source), never a window
// reaching further down than up.
TEST_F(EngineDrawTest, OddSourceBoxesMeetWithoutOverlap) {
    BitmapPtr source = MakeBitmap(2, 8, BMF_8BPP);
    ASSERT_NE(source, nullptr);
    for (LONG y = 0; y < 8; ++y) {
        Row(source.get(), y)[0] = 255;
        Row(source.get(), y)[1] = 0;
    }
    BitmapPtr target = FilledMono(3, 8, '0');
    RECTL dest = Rect(0, 0, 3, 8);
    RECTL src = Rect(0, 0, 2, 8);
    ASSERT_TRUE(EngStretchBlt(target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src,
                              nullptr, HALFTONE));
    EXPECT_EQ(Bits(target.get()), std::vector<std::string>(8, "110"));

    // Rows 0-2 white and 3-4 black: the first shrunk row is white (rows 0-2), the second
    // the grey 102 of rows 1-4, which turns white in 25 of the 64 dither cells.
    BitmapPtr tall = MakeBitmap(8, 5, BMF_8BPP);
    ASSERT_NE(tall, nullptr);
    for (LONG y = 0; y < 5; ++y) std::memset(Row(tall.get(), y), y < 3 ? 255 : 0, 8);
    BitmapPtr shrunk = FilledMono(8, 2, '0');
    RECTL shrunkDest = Rect(0, 0, 8, 2);
    RECTL tallSrc = Rect(0, 0, 8, 5);
    ASSERT_TRUE(EngStretchBlt(shrunk.get(), tall.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &shrunkDest,
                              &tallSrc, nullptr, HALFTONE));
    EXPECT_EQ(Bits(shrunk.get())[0], "11111111");
}

// A 50 % stretch onto the device surface comes back through the driver's DrvCopyBits
// as a one-bit bitmap of the target size with the caller's own clip, black and white,
// from source point (0, 0).
TEST_F(EngineDrawTest, StretchOntoTheDeviceCallsDrvCopyBits) {
    SURFOBJ* device = Device(64, 64);
    ASSERT_NE(device, nullptr);
    BitmapPtr source = MonoBitmap({"11001100", "11001100", "00110011", "00110011"});
    Owned<CLIPOBJ> clip(standin::engine::MakeComplexClip({Rect(10, 10, 12, 12), Rect(12, 11, 14, 12)}));
    RECTL dest = Rect(10, 10, 14, 12);
    RECTL src = Rect(0, 0, 8, 4);
    ASSERT_TRUE(EngStretchBlt(device, source.get(), nullptr, clip.get(), nullptr, nullptr, nullptr, &dest, &src,
                              nullptr, HALFTONE));
    ASSERT_EQ(gCopies.size(), 1u);
    const CopyCall& call = gCopies[0];
    EXPECT_EQ(call.target, device);
    EXPECT_EQ(call.clip, clip.get());
    EXPECT_EQ(call.rect, Rect(10, 10, 14, 12));
    EXPECT_EQ(call.source.x, 0);
    EXPECT_EQ(call.source.y, 0);
    EXPECT_EQ(call.sourceType, STYPE_BITMAP);
    EXPECT_EQ(call.sourceFormat, BMF_1BPP);
    EXPECT_EQ(call.sourceSize.cx, 4);
    EXPECT_EQ(call.sourceSize.cy, 2);
    EXPECT_TRUE((call.xlateFlags & XO_TABLE) != 0);
    EXPECT_EQ(call.xlate, (std::vector<ULONG>{0x000000, 0xFFFFFF}));
    EXPECT_EQ(call.bits, (std::vector<std::string>{"1010", "0101"}));
}

// A target rectangle that leaves the surface is cut to it, so the driver always gets a
// bitmap exactly the size of a rectangle inside its surface.
TEST_F(EngineDrawTest, StretchOntoTheDeviceIsCutToTheSurface) {
    SURFOBJ* device = Device(16, 16);
    BitmapPtr source = FilledMono(8, 8, '0');
    RECTL dest = Rect(12, -4, 20, 4);
    RECTL src = Rect(0, 0, 8, 8);
    ASSERT_TRUE(EngStretchBlt(device, source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src, nullptr,
                              HALFTONE));
    ASSERT_EQ(gCopies.size(), 1u);
    EXPECT_EQ(gCopies[0].rect, Rect(12, 0, 16, 4));
    EXPECT_EQ(gCopies[0].sourceSize.cx, 4);
    EXPECT_EQ(gCopies[0].sourceSize.cy, 4);
    EXPECT_EQ(gCopies[0].clip, nullptr);
    // Wholly outside: nothing to hand over.
    RECTL outside = Rect(20, 20, 28, 28);
    ASSERT_TRUE(EngStretchBlt(device, source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &outside, &src,
                              nullptr, HALFTONE));
    EXPECT_EQ(gCopies.size(), 1u);
}

// With a mask the driver's clip is the caller's clip cut to the mask's ones.
TEST_F(EngineDrawTest, StretchOntoTheDeviceWithAMask) {
    SURFOBJ* device = Device(16, 16);
    BitmapPtr source = FilledMono(4, 2, '0');
    BitmapPtr mask = MonoBitmap({"1100", "0110"});
    Owned<CLIPOBJ> clip(standin::engine::MakeRectClip(Rect(0, 0, 3, 16)));
    RECTL dest = Rect(0, 0, 4, 2);
    RECTL src = Rect(0, 0, 4, 2);
    POINTL maskAt{0, 0};
    ASSERT_TRUE(EngStretchBlt(device, source.get(), mask.get(), clip.get(), nullptr, nullptr, nullptr, &dest, &src,
                              &maskAt, HALFTONE));
    ASSERT_EQ(gCopies.size(), 1u);
    EXPECT_NE(gCopies[0].clip, clip.get());
    EXPECT_EQ(gCopies[0].clipRects, (std::vector<RECTL>{Rect(0, 0, 2, 1), Rect(1, 1, 3, 2)}));
}

TEST_F(EngineDrawTest, StretchOntoTheDeviceNeedsTheHookAndTheDriver) {
    struct Case {
        const char* name;
        FLONG hooks;
        bool bind;
    };
    const std::vector<Case> cases = {{"not hooked", 0x0FB, true}, {"no driver table", 0x4FB, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SURFOBJ* device = Device(16, 16, c.hooks, c.bind);
        BitmapPtr source = FilledMono(4, 4, '0');
        RECTL dest = Rect(0, 0, 4, 4);
        RECTL src = Rect(0, 0, 4, 4);
        EngSetLastError(0);
        EXPECT_FALSE(EngStretchBlt(device, source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src,
                                   nullptr, HALFTONE));
        EXPECT_EQ(EngGetLastError(), ERROR_NOT_SUPPORTED);
        EXPECT_TRUE(gCopies.empty());
        DropDevice();
    }
}

TEST_F(EngineDrawTest, StretchRefusesWhatItCannotMap) {
    BitmapPtr target = FilledMono(8, 8, '0');
    BitmapPtr source = FilledMono(8, 8, '1');
    struct Case {
        const char* name;
        RECTL dest;
        RECTL src;
        ULONG mode;
    };
    const std::vector<Case> cases = {
        {"mode 0", Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), 0},
        {"mode 5", Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), 5},
        {"empty source", Rect(0, 0, 4, 4), Rect(2, 2, 2, 8), HALFTONE},
        {"source not ordered", Rect(0, 0, 4, 4), Rect(8, 0, 0, 8), HALFTONE},
        {"empty target", Rect(0, 0, 0, 4), Rect(0, 0, 8, 8), HALFTONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECTL dest = c.dest;
        RECTL src = c.src;
        EngSetLastError(0);
        EXPECT_FALSE(EngStretchBlt(target.get(), source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src,
                                   nullptr, c.mode));
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(Bits(target.get()), std::vector<std::string>(8, "00000000"));
}

// A driver whose DrvCopyBits halftones again onto its own surface is called back a
// bounded number of times, then refused.
TEST_F(EngineDrawTest, CallbacksIntoTheDriverDoNotRecurseWithoutEnd) {
    SURFOBJ* device = Device(16, 16);
    BitmapPtr source = FilledMono(4, 4, '1');
    gCopyRecurses = true;
    RECTL dest = Rect(0, 0, 4, 4);
    RECTL src = Rect(0, 0, 4, 4);
    EXPECT_FALSE(EngStretchBlt(device, source.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src, nullptr,
                               HALFTONE));
    EXPECT_EQ(gCopies.size(), 8u);
    gCopyRecurses = false;
    // Copies onto or from a device surface have no pixels to work on.
    RECTL rect = Rect(0, 0, 4, 4);
    POINTL at{0, 0};
    EngSetLastError(0);
    EXPECT_FALSE(EngCopyBits(device, source.get(), nullptr, nullptr, &rect, &at));
    EXPECT_EQ(EngGetLastError(), ERROR_NOT_SUPPORTED);
}

// ---- paths into bitmaps ------------------------------------------------------------------------------

// A rectangle and a triangle as one path: pixels whose centres lie inside, right and
// bottom edges excluded.
standin::engine::PathSpec RectangleAndTriangle() {
    using standin::engine::LineSubpath;
    using standin::engine::PixelPoint;
    standin::engine::PathSpec desc;
    desc.subpaths.push_back(LineSubpath({PixelPoint(2, 1), PixelPoint(6, 1), PixelPoint(6, 4), PixelPoint(2, 4)}, true));
    desc.subpaths.push_back(LineSubpath({PixelPoint(8, 1), PixelPoint(14, 1), PixelPoint(8, 7)}, true));
    return desc;
}

const std::vector<std::string> kFilledFigure = {
    "1111111111111111", "1100001100000011", "1100001100000111", "1100001100001111",
    "1111111100011111", "1111111100111111", "1111111101111111", "1111111111111111",
};

TEST_F(EngineDrawTest, FillsARectangleAndATriangle) {
    BitmapPtr target = FilledMono(16, 8, '1');
    Owned<PATHOBJ> path(standin::engine::MakePath(RectangleAndTriangle()));
    Owned<BRUSHOBJ> black(standin::engine::MakeSolidBrush(0));
    ASSERT_TRUE(EngFillPath(target.get(), path.get(), nullptr, black.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
    EXPECT_EQ(Bits(target.get()), kFilledFigure);
}

// The fill's mix, clip and rule.
TEST_F(EngineDrawTest, FillHonoursMixClipAndRule) {
    using standin::engine::LineSubpath;
    using standin::engine::PixelPoint;
    standin::engine::PathSpec overlapping;
    overlapping.subpaths.push_back(LineSubpath({PixelPoint(0, 0), PixelPoint(6, 0), PixelPoint(6, 2), PixelPoint(0, 2)}, true));
    overlapping.subpaths.push_back(LineSubpath({PixelPoint(2, 0), PixelPoint(4, 0), PixelPoint(4, 2), PixelPoint(2, 2)}, true));
    struct Case {
        const char* name;
        MIX mix;
        FLONG options;
        std::optional<RECTL> clip;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"alternate", 0x0D0D, FP_ALTERNATEMODE, {}, {"00110011", "00110011"}},
        {"winding", 0x0D0D, FP_WINDINGMODE, {}, {"00000011", "00000011"}},
        {"clipped", 0x0D0D, FP_WINDINGMODE, Rect(1, 1, 5, 2), {"11111111", "10000111"}},
        {"R2_NOT", 0x0606, FP_WINDINGMODE, {}, {"00000011", "00000011"}},
        {"R2_NOP", 0x0B0B, FP_WINDINGMODE, {}, {"11111111", "11111111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapPtr target = FilledMono(8, 2, '1');
        Owned<PATHOBJ> path(standin::engine::MakePath(overlapping));
        Owned<BRUSHOBJ> black(standin::engine::MakeSolidBrush(0));
        Owned<CLIPOBJ> clip(c.clip ? standin::engine::MakeRectClip(*c.clip) : nullptr);
        ASSERT_TRUE(EngFillPath(target.get(), path.get(), clip.get(), black.get(), nullptr, c.mix, c.options));
        EXPECT_EQ(Bits(target.get()), c.expected);
    }
}

// Strokes: cosmetic outlines, geometric widths and caps, and styles.
TEST_F(EngineDrawTest, StrokesWithLineAttributes) {
    using standin::engine::CosmeticLine;
    using standin::engine::GeometricLine;
    using standin::engine::LineSubpath;
    using standin::engine::PixelPoint;
    standin::engine::PathSpec outline;
    outline.subpaths.push_back(LineSubpath({PixelPoint(2, 1), PixelPoint(6, 1), PixelPoint(6, 4), PixelPoint(2, 4)}, true));
    standin::engine::PathSpec line;
    line.subpaths.push_back(LineSubpath({PixelPoint(1, 2), PixelPoint(13, 2)}));
    standin::engine::LineSpec startGap = CosmeticLine(1, {2, 1});
    startGap.fl |= LA_STARTGAP;
    struct Case {
        const char* name;
        standin::engine::PathSpec path;
        standin::engine::LineSpec pen;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"closed cosmetic outline", outline, CosmeticLine(),
         {"1111111111111111", "1100000111111111", "1101110111111111", "1101110111111111", "1100000111111111"}},
        {"geometric width 3, butt", line, GeometricLine(3.0f, JOIN_MITER, ENDCAP_BUTT),
         {"1111111111111111", "1000000000000111", "1000000000000111", "1000000000000111", "1111111111111111"}},
        {"geometric width 3, square", line, GeometricLine(3.0f, JOIN_MITER, ENDCAP_SQUARE),
         {"1111111111111111", "0000000000000001", "0000000000000001", "0000000000000001", "1111111111111111"}},
        {"cosmetic style 2 on, 1 off", line, CosmeticLine(1, {2, 1}),
         {"1111111111111111", "1111111111111111", "1001001001001111", "1111111111111111", "1111111111111111"}},
        {"cosmetic style starting with a gap", line, startGap,
         {"1111111111111111", "1111111111111111", "1110110110110111", "1111111111111111", "1111111111111111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapPtr target = FilledMono(16, 5, '1');
        Owned<PATHOBJ> path(standin::engine::MakePath(c.path));
        Owned<LINEATTRS> pen(standin::engine::MakeLineAttributes(c.pen));
        Owned<XFORMOBJ> identity(standin::engine::MakeTransform(standin::engine::IdentityXform()));
        Owned<BRUSHOBJ> black(standin::engine::MakeSolidBrush(0));
        ASSERT_TRUE(EngStrokePath(target.get(), path.get(), nullptr, identity.get(), black.get(), nullptr, pen.get(), 0x0D0D));
        EXPECT_EQ(Bits(target.get()), c.expected);
    }
}

// A geometric width is in world units: a transform that doubles y doubles the width of
// a horizontal line.
TEST_F(EngineDrawTest, GeometricWidthFollowsTheTransform) {
    using standin::engine::LineSubpath;
    using standin::engine::PixelPoint;
    standin::engine::PathSpec line;
    line.subpaths.push_back(LineSubpath({PixelPoint(0, 3), PixelPoint(4, 3)}));
    BitmapPtr target = FilledMono(4, 7, '1');
    Owned<PATHOBJ> path(standin::engine::MakePath(line));
    Owned<LINEATTRS> pen(standin::engine::MakeLineAttributes(standin::engine::GeometricLine(2.0f, JOIN_MITER, ENDCAP_BUTT)));
    Owned<XFORMOBJ> scale(standin::engine::MakeTransform(standin::engine::ScaleXform(1.0f, 2.0f)));
    Owned<BRUSHOBJ> black(standin::engine::MakeSolidBrush(0));
    ASSERT_TRUE(EngStrokePath(target.get(), path.get(), nullptr, scale.get(), black.get(), nullptr, pen.get(), 0x0D0D));
    EXPECT_EQ(Bits(target.get()), (std::vector<std::string>{"1111", "0000", "0000", "0000", "0000", "1111", "1111"}));
}

TEST_F(EngineDrawTest, StrokeAndFillFillsThenStrokes) {
    BitmapPtr target = FilledMono(16, 8, '1');
    Owned<PATHOBJ> path(standin::engine::MakePath(RectangleAndTriangle()));
    Owned<LINEATTRS> pen(standin::engine::MakeLineAttributes(standin::engine::CosmeticLine()));
    Owned<BRUSHOBJ> black(standin::engine::MakeSolidBrush(0));
    Owned<BRUSHOBJ> white(standin::engine::MakeSolidBrush(1));
    // A black fill, then the outline in white: the rectangle's inside stays black.
    ASSERT_TRUE(EngStrokeAndFillPath(target.get(), path.get(), nullptr, nullptr, white.get(), pen.get(), black.get(),
                                     nullptr, 0x0D0D, FP_ALTERNATEMODE));
    const std::vector<std::string> bits = Bits(target.get());
    EXPECT_EQ(bits[2].substr(2, 5), "10001");
    EXPECT_EQ(bits[1].substr(2, 5), "11111");
}

TEST_F(EngineDrawTest, MalformedPathsAndAttributesAreRefused) {
    using standin::engine::PathRecord;
    using standin::engine::PixelPoint;
    BitmapPtr target = FilledMono(8, 8, '1');
    Owned<BRUSHOBJ> black(standin::engine::MakeSolidBrush(0));
    Owned<PATHOBJ> bezierOfTwo(standin::engine::MakeRawPath(
        {PathRecord{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS, {PixelPoint(0, 0), PixelPoint(4, 4), PixelPoint(4, 0)}}}));
    EngSetLastError(0);
    EXPECT_FALSE(EngFillPath(target.get(), bezierOfTwo.get(), nullptr, black.get(), nullptr, 0x0D0D, 0));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);

    Owned<PATHOBJ> path(standin::engine::MakePath(RectangleAndTriangle()));
    EngSetLastError(0);
    EXPECT_FALSE(EngFillPath(target.get(), path.get(), nullptr, black.get(), nullptr, 0x0000, 0));
    EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(EngFillPath(target.get(), path.get(), nullptr, nullptr, nullptr, 0x0D0D, 0));

    standin::engine::LineSpec badJoin = standin::engine::GeometricLine(2.0f);
    badJoin.iJoin = 9;
    standin::engine::LineSpec negativeStyle = standin::engine::CosmeticLine(1, {2, -1});
    for (const auto& desc : {badJoin, negativeStyle}) {
        Owned<LINEATTRS> pen(standin::engine::MakeLineAttributes(desc));
        EngSetLastError(0);
        EXPECT_FALSE(EngStrokePath(target.get(), path.get(), nullptr, nullptr, black.get(), nullptr, pen.get(), 0x0D0D));
        EXPECT_EQ(EngGetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(Bits(target.get()), std::vector<std::string>(8, "11111111"));
}

// ---- the device surface: figures as DrvPaint rectangles ------------------------------------------------

// Equal rows merge into one rectangle; each row of the triangle is one of its own.
TEST_F(EngineDrawTest, FillOnTheDeviceCallsDrvPaintPerRectangle) {
    SURFOBJ* device = Device(64, 64);
    Owned<PATHOBJ> path(standin::engine::MakePath(RectangleAndTriangle()));
    Owned<BRUSHOBJ> brush(standin::engine::MakeSolidBrush(0x123456));
    POINTL origin{3, 4};
    ASSERT_TRUE(EngFillPath(device, path.get(), nullptr, brush.get(), &origin, 0x0D0D, FP_ALTERNATEMODE));
    const std::vector<RECTL> expected = {
        Rect(2, 1, 6, 2), Rect(8, 1, 14, 2), Rect(2, 2, 6, 3), Rect(8, 2, 13, 3), Rect(2, 3, 6, 4),
        Rect(8, 3, 12, 4), Rect(8, 4, 11, 5), Rect(8, 5, 10, 6), Rect(8, 6, 9, 7),
    };
    EXPECT_EQ(PaintedRects(), expected);
    for (const PaintCall& call : gPaints) {
        EXPECT_EQ(call.complexity, DC_RECT);
        EXPECT_EQ(call.brush, brush.get());
        EXPECT_EQ(call.origin.x, 3);
        EXPECT_EQ(call.origin.y, 4);
        EXPECT_EQ(call.mix, 0x0D0Du);
    }
}

TEST_F(EngineDrawTest, FillOnTheDeviceIsCutToTheClip) {
    SURFOBJ* device = Device(64, 64);
    using standin::engine::LineSubpath;
    using standin::engine::PixelPoint;
    standin::engine::PathSpec square;
    square.subpaths.push_back(LineSubpath({PixelPoint(0, 0), PixelPoint(10, 0), PixelPoint(10, 10), PixelPoint(0, 10)}, true));
    Owned<PATHOBJ> path(standin::engine::MakePath(square));
    Owned<BRUSHOBJ> brush(standin::engine::MakeSolidBrush(0));
    Owned<CLIPOBJ> clip(standin::engine::MakeComplexClip({Rect(2, 2, 4, 20), Rect(6, 5, 30, 7)}));
    ASSERT_TRUE(EngFillPath(device, path.get(), clip.get(), brush.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
    EXPECT_EQ(PaintedRects(), (std::vector<RECTL>{Rect(2, 2, 4, 5), Rect(2, 5, 4, 7), Rect(6, 5, 10, 7), Rect(2, 7, 4, 10)}));
}

TEST_F(EngineDrawTest, StrokeOnTheDeviceCallsDrvPaint) {
    SURFOBJ* device = Device(64, 64);
    using standin::engine::LineSubpath;
    using standin::engine::PixelPoint;
    standin::engine::PathSpec line;
    line.subpaths.push_back(LineSubpath({PixelPoint(1, 2), PixelPoint(5, 2), PixelPoint(5, 4)}));
    Owned<PATHOBJ> path(standin::engine::MakePath(line));
    Owned<LINEATTRS> pen(standin::engine::MakeLineAttributes(standin::engine::CosmeticLine()));
    Owned<BRUSHOBJ> brush(standin::engine::MakeSolidBrush(0));
    ASSERT_TRUE(EngStrokePath(device, path.get(), nullptr, nullptr, brush.get(), nullptr, pen.get(), 0x0606));
    EXPECT_EQ(PaintedRects(), (std::vector<RECTL>{Rect(1, 2, 6, 3), Rect(5, 3, 6, 4)}));
    ASSERT_FALSE(gPaints.empty());
    EXPECT_EQ(gPaints[0].mix, 0x0606u);
}

// Brush blts onto the device: the ROP3 becomes the mix of a DrvPaint over the clip's
// rectangles; a mask splits them into its ones (foreground) and zeros (background).
TEST_F(EngineDrawTest, BrushBltOnTheDeviceCallsDrvPaint) {
    SURFOBJ* device = Device(32, 32);
    Owned<BRUSHOBJ> brush(standin::engine::MakeSolidBrush(0));
    BitmapPtr mask = MonoBitmap({"1100", "0011"});
    struct Case {
        const char* name;
        ROP4 rop4;
        bool masked;
        std::vector<RECTL> rects;
        std::vector<MIX> mixes;
    };
    const std::vector<Case> cases = {
        {"PATCOPY", 0xF0F0, false, {Rect(4, 4, 8, 6)}, {0x0D0D}},
        {"DSTINVERT", 0x5555, false, {Rect(4, 4, 8, 6)}, {0x0606}},
        {"PATINVERT", 0x5A5A, false, {Rect(4, 4, 8, 6)}, {0x0707}},
        {"pattern where the mask is 1", 0xAAF0, true, {Rect(4, 4, 6, 5), Rect(6, 5, 8, 6)}, {0x0D0D, 0x0D0D}},
        {"black where 1, white where 0", 0xFF00, true, {Rect(4, 4, 6, 5), Rect(6, 5, 8, 6), Rect(6, 4, 8, 5), Rect(4, 5, 6, 6)},
         {0x0101, 0x0101, 0x1010, 0x1010}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gPaints.clear();
        RECTL rect = Rect(4, 4, 8, 6);
        POINTL maskAt{0, 0};
        ASSERT_TRUE(EngBitBlt(device, nullptr, c.masked ? mask.get() : nullptr, nullptr, nullptr, &rect, nullptr,
                              &maskAt, brush.get(), nullptr, c.rop4));
        EXPECT_EQ(PaintedRects(), c.rects);
        std::vector<MIX> mixes;
        for (const PaintCall& call : gPaints) mixes.push_back(call.mix);
        EXPECT_EQ(mixes, c.mixes);
    }
    // A blt that must read the device's pixels cannot be done.
    BitmapPtr source = FilledMono(4, 2, '1');
    RECTL rect = Rect(4, 4, 8, 6);
    POINTL at{0, 0};
    gPaints.clear();
    EngSetLastError(0);
    EXPECT_FALSE(EngBitBlt(device, source.get(), nullptr, nullptr, nullptr, &rect, &at, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_EQ(EngGetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(gPaints.empty());
}

// A failing DrvPaint ends the figure with FALSE; a surface without the hook is refused.
TEST_F(EngineDrawTest, DeviceFallbackFailures) {
    Owned<PATHOBJ> path(standin::engine::MakePath(RectangleAndTriangle()));
    Owned<BRUSHOBJ> brush(standin::engine::MakeSolidBrush(0));
    SURFOBJ* device = Device(64, 64);
    gPaintFails = true;
    EXPECT_FALSE(EngFillPath(device, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, 0));
    EXPECT_EQ(gPaints.size(), 1u);
    DropDevice();
    gPaints.clear();
    device = Device(64, 64, 0x4EB);  // no HOOK_PAINT
    EngSetLastError(0);
    EXPECT_FALSE(EngFillPath(device, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, 0));
    EXPECT_EQ(EngGetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(gPaints.empty());
}

// ---- user memory ------------------------------------------------------------------------------------------

TEST_F(EngineDrawTest, UserMemoryIsCountedAndCanFail) {
    const long before = standin::engine::LiveUserAllocations();
    void* block = EngAllocUserMem(1 << 16, 0x4B32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(standin::engine::LiveUserAllocations(), before + 1);
    std::memset(block, 0xFF, 1 << 16);
    int foreign = 0;
    EngFreeUserMem(&foreign);  // not a block of its own: left alone
    EXPECT_EQ(standin::engine::LiveUserAllocations(), before + 1);
    EngFreeUserMem(block);
    EngFreeUserMem(nullptr);
    EXPECT_EQ(standin::engine::LiveUserAllocations(), before);

    standin::FailAt(standin::Service::EngAllocUserMem, 1);
    EngSetLastError(0);
    EXPECT_EQ(EngAllocUserMem(16, 0), nullptr);
    EXPECT_EQ(EngGetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(standin::engine::LiveUserAllocations(), before);
}

// A banding-style shrink: user memory as the bits of a bitmap the caller describes
// itself, filled white and halftoned into from a page at 50 % (the column at the edge
// averages three black and one white column: a dithered grey).
TEST_F(EngineDrawTest, StretchIntoABitmapOverUserMemory) {
    BitmapPtr page = MonoBitmap({"00001111", "00001111", "00001111", "00001111"});
    const LONG stride = 4;
    auto* bits = static_cast<BYTE*>(EngAllocUserMem(stride * 2, 0));
    ASSERT_NE(bits, nullptr);
    std::memset(bits, 0xFF, stride * 2);
    HBITMAP handle = EngCreateBitmap(SIZEL{4, 2}, stride, BMF_1BPP, BMF_TOPDOWN, bits);
    ASSERT_NE(handle, nullptr);
    SURFOBJ* shrunk = EngLockSurface(handle);
    RECTL dest = Rect(0, 0, 4, 2);
    RECTL src = Rect(0, 0, 8, 4);
    EXPECT_TRUE(EngStretchBlt(shrunk, page.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src, nullptr, HALFTONE));
    EXPECT_EQ(Bits(shrunk), (std::vector<std::string>{"0011", "0001"}));
    EngUnlockSurface(shrunk);
    EngDeleteSurface(handle);
    EngFreeUserMem(bits);
}

}  // namespace
