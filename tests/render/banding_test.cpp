// Banding: the page bitmap of the everything-as-bitmap mode sent as raster images band
// by band, the row-run scan, the turn of a block by 90 degrees, the cell sender, the
// ends of banded pages and their counters, and failures that still end the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/devmode.h"
#include "platform/base/testing.h"
#include "platform/engine/draw_testing.h"
#include "platform/engine/fonts_testing.h"
#include "platform/engine/objects_testing.h"
#include "platform/engine/player.h"
#include "platform/engine/testing.h"
#include "platform/engine/winddi_engine_draw.h"
#include "platform/engine/winddi_surfaces.h"
#include "platform/spooler/testing.h"
#include "render/banding.h"
#include "render/ddi.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/sheet_layout.h"
#include "render/surface.h"
#include "tests/render/sample_printer.h"
#include "tools/vtrx_decoder.h"

namespace {

using namespace render_test;

constexpr const char16_t* kPrinter = u"Tessaline A3 Banding";

// A one-bit top-down engine bitmap, white, locked for the entry points.
class BandBitmap {
public:
    BandBitmap(LONG width, LONG height, DHPDEV dhpdev) {
        bitmap_ = EngCreateBitmap(SIZEL{width, height}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
        surface_ = bitmap_ != nullptr ? EngLockSurface(static_cast<HSURF>(bitmap_)) : nullptr;
        if (surface_ == nullptr) return;
        surface_->dhpdev = dhpdev;
        std::memset(surface_->pvBits, 0xFF, surface_->cjBits);
    }
    ~BandBitmap() {
        if (surface_ != nullptr) EngUnlockSurface(surface_);
        if (bitmap_ != nullptr) EngDeleteSurface(static_cast<HSURF>(bitmap_));
    }
    BandBitmap(const BandBitmap&) = delete;
    BandBitmap& operator=(const BandBitmap&) = delete;

    SURFOBJ* surface() const { return surface_; }
    BYTE* Row(LONG y) const { return static_cast<BYTE*>(surface_->pvScan0) + y * surface_->lDelta; }
    // Paints the row black from dot `from` to dot `to` (exclusive).
    void Ink(LONG y, LONG from, LONG to) const {
        for (LONG x = from; x < to; ++x) Row(y)[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
    }
    std::vector<BYTE> Bits() const {
        const BYTE* bits = static_cast<const BYTE*>(surface_->pvBits);
        return std::vector<BYTE>(bits, bits + surface_->cjBits);
    }

private:
    HBITMAP bitmap_ = nullptr;
    SURFOBJ* surface_ = nullptr;
};

class BandingTest : public SamplePrinterTest {
protected:
    BandingTest() : SamplePrinterTest(kPrinter, SampleParts::Device) {}

    void SetUp() override {
        SamplePrinterTest::SetUp();
        standin::engine::SetLocalTime({2024, 3, 2, 5, 0, 0, 0, 0});
        devmode_.Private.Flags |= devmode_flag::AllBitmap;
    }
    void TearDown() override {
        if (pdev_ != nullptr) DrvDisablePDEV(pdev_);
        standin::engine::ClearLocalTime();
        SamplePrinterTest::TearDown();
    }

    PrinterPdev* Enable() {
        pdev_ = static_cast<PrinterPdev*>(EnablePdev());
        if (pdev_ == nullptr) return nullptr;
        DrvCompletePDEV(pdev_, hdev_);
        standin::engine::BindDevicePdev(hdev_, pdev_);
        return pdev_;
    }

    // The document and its page started on `so`; the port emptied, so that what
    // follows is the band's alone.
    void StartPage(SURFOBJ* so) {
        ASSERT_TRUE(DrvStartDoc(so, nullptr, 1));
        NextPage(so);
    }
    void NextPage(SURFOBJ* so) {
        ASSERT_TRUE(DrvStartPage(so));
        ASSERT_TRUE(FlushOutput(pdev_));
        standin::spooler::ClearPort(kPrinter);
    }
    // The bytes written since the last StartPage or Written.
    std::vector<BYTE> Written() {
        EXPECT_TRUE(FlushOutput(pdev_));
        std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        standin::spooler::ClearPort(kPrinter);
        return bytes;
    }

    PrinterPdev* pdev_ = nullptr;
};

// ---- the row-run scan ----------------------------------------------------------------------

TEST(RowScan, WhiteRowNeedsEveryByteWhite) {
    // Every length through the 32-, 8- and 1-byte steps, with one dark byte at each place.
    for (size_t length = 0; length <= 41; ++length) {
        std::vector<BYTE> row(length, 0xFF);
        EXPECT_TRUE(IsWhiteRow(row.data(), row.size())) << length;
        for (size_t at = 0; at < length; ++at) {
            row[at] = 0xFE;
            EXPECT_FALSE(IsWhiteRow(row.data(), row.size())) << length << " " << at;
            row[at] = 0xFF;
        }
    }
}

TEST(RowScan, RunsStopAtWhiteRowsSliceEndsAndTheHeight) {
    struct Case {
        const char* what;
        std::vector<uint32_t> inkRows;
        uint32_t height;
        uint32_t slice;
        std::vector<RowRun> runs;
    };
    const std::vector<Case> cases = {
        {"all white", {}, 10, 4, {}},
        {"one row", {5}, 10, 4, {{5, 1}}},
        {"split at the slice boundary", {3, 4}, 10, 4, {{3, 1}, {4, 1}}},
        {"a whole slice and more", {4, 5, 6, 7, 8}, 10, 4, {{4, 4}, {8, 1}}},
        {"two runs in one slice", {0, 2, 3}, 10, 4, {{0, 1}, {2, 2}}},
        {"the last slice cut to the height", {8, 9}, 10, 4, {{8, 2}}},
        {"ink below the height is not read", {9}, 9, 4, {}},
        {"no slices", {1, 2, 3, 4, 5, 6}, 10, 0, {{1, 6}}},
    };
    constexpr size_t kStride = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly `height` rows: a read past them is a sanitizer finding.
        std::vector<BYTE> bits(size_t{c.height} * kStride, 0xFF);
        for (uint32_t y : c.inkRows) {
            if (y < c.height) bits[y * kStride + kStride - 1] = 0x7F;  // ink in the row's last byte
        }
        std::vector<RowRun> runs;
        for (RowRun run = NextRowRun(bits.data(), kStride, c.height, c.slice, 0); run.rows != 0;
             run = NextRowRun(bits.data(), kStride, c.height, c.slice, run.first + run.rows)) {
            runs.push_back(run);
        }
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k].first, c.runs[k].first) << k;
            EXPECT_EQ(runs[k].rows, c.runs[k].rows) << k;
        }
        const RowRun none = NextRowRun(bits.data(), kStride, c.height, c.slice, c.height + 5);
        EXPECT_EQ(none.rows, 0u);
    }
}

// ---- banded pages ------------------------------------------------------------------------

// The one image command of a decoded stream at `index`, or null.
const vtrx::RasterImage* ImageAt(const std::vector<vtrx::Command>& commands, size_t index) {
    for (const vtrx::Command& command : commands) {
        if (!command.image) continue;
        if (index-- == 0) return &*command.image;
    }
    return nullptr;
}

size_t CountImages(const std::vector<vtrx::Command>& commands) {
    size_t n = 0;
    for (const vtrx::Command& command : commands) n += command.image ? 1 : 0;
    return n;
}

size_t CountEjects(const std::vector<BYTE>& bytes) {
    size_t n = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) n += bytes[i] == 0x0D && bytes[i + 1] == 0x0C ? 1 : 0;
    return n;
}

// Counters as the record holds them: pages output, sheets output, position.
struct Counters {
    uint32_t pages, sheets, position;
    bool operator==(const Counters&) const = default;
};
Counters CountersOf(const PrinterPdev* pdev) { return {pdev->cPages[0], pdev->cPages[1], pdev->cPages[2]}; }
std::ostream& operator<<(std::ostream& out, const Counters& c) {
    return out << c.pages << "/" << c.sheets << "/" << c.position;
}

// The vector-mode set-up that the first drawing of the job sends after FS "Y".
const std::string kGraphics = "1C59" "5355312C3630302C303B4950302C302C3630382C3630383B";

TEST_F(BandingTest, PagesGiveTheirInkRowsAsImagesThenTheEject) {
    struct Case {
        const char* what;
        uint16_t zoom;  // 0: the device mode's own
        std::vector<LONG> inkRows;
        LONG inkTo;  // dots of each ink row, from the left
        std::string hex;
    };
    const std::vector<Case> cases = {
        // Only the eject: the page start left the printer in character mode.
        {"an all-white page", 0, {}, 64, "0D0C"},
        // Rows 599 and 600 lie in two slices of one inch: two images of one row each.
        // A6 00 EE EE; B6 00 0257 (move to 0, 599), B1 01 0040 (clip 1 x 64);
        // F2 00 00 20 W 0040 H 0001 L 00000003 and the row code 88 FF 80 (eight FF).
        {"rows 599 and 600 at 600 dpi", 0, {599, 600}, 64,
         kGraphics + "A600EEEE" "B6000257" "B1010040" "F2000020" "00400001" "00000003" "88FF80"
                     "B6000258" "B1010040" "F2000020" "00400001" "00000003" "88FF80" "1C5A0D0C"},
        // Shrunk by the engine to 32 x 600: rows 598-601 become rows 299 and 300 (3 of
        // the 4 source rows each averages black), with 298 and 301 the greys of 1 in 4
        // (298 white in its dither row, 301 half its cells): one half-width F2 image of 3
        // rows at row 299 (B6 00 012B), clip 3 x 32 (B1 03 0020); 84 FF 80, then the
        // last two rows' own bytes: 84 55 80, 84 AA 80.
        {"scale 50 percent, one page per sheet", 50, {598, 599, 600, 601}, 64,
         kGraphics + "A600EEEE" "B600012B" "B1030020" "F2000020" "00200003" "00000009" "84FF80" "845580" "84AA80"
                     "1C5A0D0C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.zoom != 0) {
            devmode_.Private.Zoom = c.zoom;
            devmode_.Private.Flags |= devmode_flag::ZoomGiven;
        }
        ASSERT_NE(Enable(), nullptr);
        {
            BandBitmap band(64, 1200, pdev_);
            ASSERT_NE(band.surface(), nullptr);
            ASSERT_NO_FATAL_FAILURE(StartPage(band.surface()));
            for (LONG y : c.inkRows) band.Ink(y, 0, c.inkTo);
            const std::vector<BYTE> drawn = band.Bits();
            const Counters before = CountersOf(pdev_);
            POINTL point{5, 5};
            EXPECT_TRUE(DrvStartBanding(band.surface(), &point));
            EXPECT_EQ(point.x, 0);
            EXPECT_EQ(point.y, 0);
            EXPECT_TRUE(DrvNextBand(band.surface(), &point));
            EXPECT_EQ(point.x, -1);
            EXPECT_EQ(point.y, -1);
            const std::vector<BYTE> bytes = Written();
            EXPECT_EQ(Hex(bytes), c.hex) << vtrx::DescribeStream(bytes);
            // One page more on a sheet of its own; the band is left as the engine drew it.
            EXPECT_EQ(CountersOf(pdev_), (Counters{before.pages + 1, before.sheets + 1, before.position + 1}));
            EXPECT_EQ(band.Bits(), drawn);
            EXPECT_EQ(pdev_->flMode & (mode_bit::PageStarted | mode_bit::DataOnPage), 0u);
        }
        DrvDisablePDEV(pdev_);
        pdev_ = nullptr;
        devmode_.Private.Flags &= ~devmode_flag::ZoomGiven;
    }
}

// A sheet of two pages whose second page is landscape: the first (portrait) page on
// the first record, then a device reset to a landscape record, as an application's
// device-mode change between pages makes it.
class TurnedCellTest : public BandingTest {
protected:
    void SetUp() override {
        BandingTest::SetUp();
        devmode_.Private.PagesPerSheet = 2;
        ASSERT_NE(Enable(), nullptr);
        first_ = std::make_unique<BandBitmap>(64, 1200, pdev_);
        ASSERT_NE(first_->surface(), nullptr);
        ASSERT_TRUE(DrvStartDoc(first_->surface(), nullptr, 1));
        ASSERT_TRUE(DrvStartPage(first_->surface()));
        POINTL point{};
        ASSERT_TRUE(DrvStartBanding(first_->surface(), &point));
        ASSERT_TRUE(DrvNextBand(first_->surface(), &point));

        devmode_.Public.dmOrientation = DMORIENT_LANDSCAPE;
        PrinterPdev* old = pdev_;
        pdev_ = static_cast<PrinterPdev*>(EnablePdev());
        ASSERT_NE(pdev_, nullptr);
        DrvCompletePDEV(pdev_, hdev_);
        standin::engine::BindDevicePdev(hdev_, pdev_);
        ASSERT_TRUE(DrvResetPDEV(old, pdev_));
        DrvDisablePDEV(old);
        ASSERT_NE(pdev_->SheetStart.lOrientation, pdev_->dm.Public.dmOrientation);
    }

    std::unique_ptr<BandBitmap> first_;
};

TEST_F(TurnedCellTest, LandscapePageOnAPortraitSheetGoesThroughTheTurn) {
    BandBitmap band(20, 40, pdev_);
    ASSERT_NE(band.surface(), nullptr);
    ASSERT_NO_FATAL_FAILURE(NextPage(band.surface()));
    EXPECT_EQ(pdev_->Cell.Index, 1);
    for (LONG y = 10; y < 16; ++y) band.Ink(y, 0, 8);
    POINTL point{};
    ASSERT_TRUE(DrvStartBanding(band.surface(), &point));
    ASSERT_TRUE(DrvNextBand(band.surface(), &point));
    const std::vector<BYTE> bytes = Written();
    // The band shrunk to 13 x 26 (scale 66) holds ink in rows 7-11 (source rows 10-15,
    // each shrunk row averaging its box and half a box on either side); the run is
    // turned into an image of 5 dots by 16 rows. The clip is the cell's page area: the cell's
    // corner (3387, 120) plus the exchanged cell offsets (77, 3), less the origin (117),
    // 3112 x 4470 dots of the turned page (B7 06 0D13, B2 00 1176 0C28 00 00). The image
    // goes to x = 3387 + 77 + 7 (the run's first row) - 117 and y so that its last row
    // is the clip's last: 4476 - 16 (B8 00 0D1A 0000116C). The rows are raw (16 bytes of
    // code would not pay): the source's right edge on top, its left edge at the bottom
    // (the shrunk columns at the ink's right edge dithered greys); bits past the 5 dots
    // are the turned area's zero fill, inverted.
    EXPECT_EQ(Hex(bytes), "5355312C3630302C303B4950302C302C3630382C3630383B" "A600EEEE"
                          "B7060D13" "B20011760C280000" "B8000D1A0000116C"
                          "F2000000" "00050010" "00000010" "07070707070707070707" "57FFF7FFF7FF"
                          "1C5A0D0C")
        << vtrx::DescribeStream(bytes);
    // The sheet is full: it leaves the printer with both pages.
    EXPECT_EQ(CountersOf(pdev_), (Counters{3, 1, 1}));
}

TEST_F(TurnedCellTest, FailedTurnStillEndsThePageAndIsReported) {
    BandBitmap band(20, 40, pdev_);
    ASSERT_NE(band.surface(), nullptr);
    ASSERT_NO_FATAL_FAILURE(NextPage(band.surface()));
    for (LONG y = 10; y < 16; ++y) band.Ink(y, 0, 8);
    POINTL point{};
    ASSERT_TRUE(DrvStartBanding(band.surface(), &point));
    standin::FailAlways(standin::Service::EngAllocMem, true);
    EngSetLastError(0);
    EXPECT_FALSE(DrvNextBand(band.surface(), &point));
    EXPECT_EQ(EngGetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    standin::FailAlways(standin::Service::EngAllocMem, false);
    EXPECT_EQ(point.x, -1);
    const std::vector<BYTE> bytes = Written();
    // No image, but the sheet still leaves the printer and is counted.
    EXPECT_EQ(Hex(bytes), "1C5A0D0C") << vtrx::DescribeStream(bytes);
    EXPECT_EQ(CountersOf(pdev_), (Counters{3, 1, 1}));
}

// ---- the turn and the cell sender --------------------------------------------------------

class CellSenderTest : public BandingTest {
protected:
    void SetUp() override {
        BandingTest::SetUp();
        devmode_.Private.PagesPerSheet = 4;
        ASSERT_NE(Enable(), nullptr);
        page_ = std::make_unique<BandBitmap>(64, 16, pdev_);
        ASSERT_NE(page_->surface(), nullptr);
        ASSERT_NO_FATAL_FAILURE(StartPage(page_->surface()));
    }

    // The images of what was written, decoded in graphics mode.
    std::vector<vtrx::Command> Decoded() {
        std::vector<BYTE> bytes = {0x1C, 'Y'};
        const std::vector<BYTE> written = Written();
        bytes.insert(bytes.end(), written.begin(), written.end());
        return vtrx::DecodeStream(bytes);
    }

    std::unique_ptr<BandBitmap> page_;
};

TEST_F(CellSenderTest, TurnMovesEachBitToItsPlace) {
    // Sizes around the eight-by-eight steps of the turn, with random bits.
    struct Case {
        uint32_t width;
        uint32_t rows;
        uint32_t bytesPerRow;
    };
    const std::vector<Case> cases = {{8, 8, 1}, {37, 11, 5}, {5, 3, 4}, {64, 17, 8}, {1, 1, 1}, {9, 64, 2}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.rows);
        std::vector<BYTE> source(size_t{c.rows} * c.bytesPerRow);
        for (BYTE& b : source) b = static_cast<BYTE>(random());
        const std::vector<BYTE> kept = source;
        ASSERT_TRUE(RotateBand90(pdev_, c.width, c.rows, 0, 0, c.bytesPerRow, source.data()));
        EXPECT_EQ(source, kept);  // the source is only read
        const std::vector<vtrx::Command> commands = Decoded();
        ASSERT_EQ(CountImages(commands), 1u);
        const vtrx::RasterImage& image = *ImageAt(commands, 0);
        ASSERT_TRUE(image.complete);
        ASSERT_EQ(image.width, c.rows);
        ASSERT_EQ(image.height, c.width);
        // Source (r, c) lands on (width - 1 - c, r); the printer's 1 is black, the page
        // bitmap's white.
        for (uint32_t r = 0; r < c.rows; ++r) {
            for (uint32_t col = 0; col < c.width; ++col) {
                const bool white = (source[r * c.bytesPerRow + col / 8] >> (7 - col % 8) & 1) != 0;
                ASSERT_EQ(image.Black(r, c.width - 1 - col), !white) << r << " " << col;
            }
        }
    }
}

TEST_F(CellSenderTest, BlockGoesIntoTheCurrentCell) {
    // The first cell of four on a portrait A4 sheet: the clip is the cell's page area
    // and the block sits at its place on the page, both from the cell's corner and offsets.
    const RECTL cell = pdev_->arclCell[pdev_->Cell.Index];
    const POINTL offset = pdev_->Cell.Offset;
    const POINTL origin = pdev_->ptlOrigin;
    const SIZEL page = SurfacePageSize(pdev_);
    const int64_t zoom = pdev_->Cell.Zoom;
    ASSERT_LT(zoom, 100);
    std::vector<BYTE> rows(3 * 2, 0xFF);
    rows[2] = 0x0F;  // row 1: four black dots
    ASSERT_TRUE(SendCellRasterImage(pdev_, 16, 3, 0, 40, rows.data(), 6, 2, 0));
    const std::vector<vtrx::Command> commands = Decoded();
    std::vector<const vtrx::Command*> moves;
    const vtrx::Command* clip = nullptr;
    for (const vtrx::Command& command : commands) {
        if (command.mnemonic.find("move") != std::string::npos) moves.push_back(&command);
        if (command.mnemonic.find("clip-rect") != std::string::npos) clip = &command;
    }
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(moves.size(), 2u) << vtrx::FormatCommands(commands);
    EXPECT_EQ(moves[0]->Number("x"), cell.left + offset.x + origin.x);
    EXPECT_EQ(moves[0]->Number("y"), cell.top + offset.y + origin.y);
    EXPECT_EQ(clip->Number("width"), page.cx * zoom / 100);
    EXPECT_EQ(clip->Number("height"), page.cy * zoom / 100);
    EXPECT_EQ(moves[1]->Number("x"), cell.left + offset.x + origin.x);
    EXPECT_EQ(moves[1]->Number("y"), cell.top + offset.y + 40 + origin.y);
    ASSERT_EQ(CountImages(commands), 1u);
    const vtrx::RasterImage& image = *ImageAt(commands, 0);
    EXPECT_EQ(image.opcode, 0xF2);
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_TRUE(image.Black(0, 1));
    EXPECT_FALSE(image.Black(4, 1));
    EXPECT_FALSE(image.Black(0, 0));
}

TEST_F(CellSenderTest, BlocksThatAreNotWholeRowsAreRefused) {
    std::vector<BYTE> rows(8, 0xFF);
    struct Case {
        const char* what;
        uint32_t width, rows, byteCount, bytesPerRow;
        BYTE* data;
    };
    const std::vector<Case> cases = {
        {"a count that is not rows x bytes", 16, 3, 7, 2, rows.data()},
        {"a width beyond the rows' bits", 17, 4, 8, 2, rows.data()},
        {"no bytes per row", 16, 2, 0, 0, rows.data()},
        {"no data", 16, 4, 8, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngSetLastError(0);
        EXPECT_FALSE(SendCellRasterImage(pdev_, c.width, c.rows, 0, 0, c.data, c.byteCount, c.bytesPerRow, 0));
        EXPECT_EQ(EngGetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_TRUE(Written().empty());
    }
    EXPECT_EQ(rows, std::vector<BYTE>(8, 0xFF));
    // No rows: nothing to send.
    EXPECT_TRUE(SendCellRasterImage(pdev_, 16, 0, 0, 0, rows.data(), 0, 2, 0));
    EXPECT_TRUE(RotateBand90(pdev_, 0, 4, 0, 0, 2, rows.data()));
    EXPECT_TRUE(Written().empty());
    EngSetLastError(0);
    EXPECT_FALSE(RotateBand90(pdev_, 17, 4, 0, 0, 2, rows.data()));
    EXPECT_EQ(EngGetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- the ends of banded pages ---------------------------------------------------------------

TEST_F(BandingTest, SendPageAfterABandedPageHasNothingLeftToDo) {
    struct Case {
        const char* what;
        uint16_t pagesPerSheet;
        int pages;
        size_t ejectsAtEnd;  // DrvEndDoc's: the part-filled sheet
    };
    const std::vector<Case> cases = {
        {"one page per sheet", 1, 2, 0},
        {"a part-filled sheet of two pages", 2, 1, 1},
        {"a full sheet of two pages", 2, 2, 0},
        {"a sheet of two pages and one more", 2, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        devmode_.Private.PagesPerSheet = c.pagesPerSheet;
        ASSERT_NE(Enable(), nullptr);
        {
            BandBitmap band(64, 32, pdev_);
            ASSERT_NE(band.surface(), nullptr);
            ASSERT_TRUE(DrvStartDoc(band.surface(), nullptr, 1));
            for (int page = 0; page < c.pages; ++page) {
                ASSERT_NO_FATAL_FAILURE(NextPage(band.surface()));
                band.Ink(3, 0, 10);
                POINTL point{};
                ASSERT_TRUE(DrvStartBanding(band.surface(), &point));
                ASSERT_TRUE(DrvNextBand(band.surface(), &point));
                const std::vector<BYTE> banded = Written();
                const Counters counted = CountersOf(pdev_);
                const uint32_t mode = pdev_->flMode;
                // The engine's DrvSendPage after the bands, and a DrvNextBand too many.
                EXPECT_TRUE(DrvSendPage(band.surface()));
                EXPECT_TRUE(DrvNextBand(band.surface(), &point));
                EXPECT_TRUE(Written().empty()) << page;
                EXPECT_EQ(CountersOf(pdev_), counted) << page;
                EXPECT_EQ(pdev_->flMode, mode) << page;
                const bool sheetEnds = c.pagesPerSheet == 1 || page % 2 == 1;
                EXPECT_EQ(CountEjects(banded), sheetEnds ? 1u : 0u) << page;
            }
            ASSERT_TRUE(DrvEndDoc(band.surface(), 0));
            EXPECT_EQ(CountEjects(Written()), c.ejectsAtEnd);
        }
        DrvDisablePDEV(pdev_);
        pdev_ = nullptr;
    }
}

TEST_F(BandingTest, FailedWorkAreaStillEjectsAndCountsThePage) {
    devmode_.Private.Zoom = 50;
    devmode_.Private.Flags |= devmode_flag::ZoomGiven;
    ASSERT_NE(Enable(), nullptr);
    BandBitmap band(64, 40, pdev_);
    ASSERT_NE(band.surface(), nullptr);
    ASSERT_NO_FATAL_FAILURE(StartPage(band.surface()));
    band.Ink(8, 0, 64);
    const Counters before = CountersOf(pdev_);
    const long userBlocks = standin::engine::LiveUserAllocations();
    POINTL point{};
    ASSERT_TRUE(DrvStartBanding(band.surface(), &point));
    standin::FailAt(standin::Service::EngAllocUserMem, 1);
    EngSetLastError(0);
    EXPECT_FALSE(DrvNextBand(band.surface(), &point));
    EXPECT_EQ(EngGetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(point.x, -1);
    EXPECT_EQ(Hex(Written()), "0D0C");
    EXPECT_EQ(CountersOf(pdev_), (Counters{before.pages + 1, before.sheets + 1, before.position + 1}));
    EXPECT_EQ(standin::engine::LiveUserAllocations(), userBlocks);
    // The next page is shrunk and sent as usual.
    ASSERT_NO_FATAL_FAILURE(NextPage(band.surface()));
    band.Ink(8, 0, 64);
    band.Ink(9, 0, 64);
    ASSERT_TRUE(DrvStartBanding(band.surface(), &point));
    EXPECT_TRUE(DrvNextBand(band.surface(), &point));
    std::vector<BYTE> bytes = {0x1C, 'Y'};
    const std::vector<BYTE> written = Written();
    bytes.insert(bytes.end(), written.begin(), written.end());
    EXPECT_EQ(CountImages(vtrx::DecodeStream(bytes)), 1u);
    EXPECT_EQ(standin::engine::LiveUserAllocations(), userBlocks);
}

TEST_F(BandingTest, DotsPastThePageWidthAreNotInk) {
    // A page of 60 dots in rows of 64: the engine leaves the last four bits of each row as
    // the memory had them (here black). They neither make a row ink nor reach the printer.
    ASSERT_NE(Enable(), nullptr);
    BandBitmap band(60, 40, pdev_);
    ASSERT_NE(band.surface(), nullptr);
    ASSERT_NO_FATAL_FAILURE(StartPage(band.surface()));
    for (LONG y = 0; y < 40; ++y) band.Row(y)[7] &= 0xF0;
    band.Ink(5, 0, 60);
    POINTL point{};
    ASSERT_TRUE(DrvStartBanding(band.surface(), &point));
    EXPECT_TRUE(DrvNextBand(band.surface(), &point));
    // One image of row 5: seven bytes FF and F0 (87 FF 41 F0 80).
    EXPECT_EQ(Hex(Written()), kGraphics + "A600EEEE" "B6000005" "B1010040" "F2000020" "00400001" "00000005" "87FF41F080"
                                          "1C5A0D0C");
}

TEST_F(BandingTest, WithoutAWorkAreaTheRowsAreSentInPlace) {
    // The copy that keeps the band as drawn cannot be had: the same images go out.
    ASSERT_NE(Enable(), nullptr);
    BandBitmap band(64, 1200, pdev_);
    ASSERT_NE(band.surface(), nullptr);
    ASSERT_NO_FATAL_FAILURE(StartPage(band.surface()));
    band.Ink(599, 0, 64);
    band.Ink(600, 0, 64);
    POINTL point{};
    ASSERT_TRUE(DrvStartBanding(band.surface(), &point));
    standin::FailAt(standin::Service::EngAllocMem, 1);
    EXPECT_TRUE(DrvNextBand(band.surface(), &point));
    EXPECT_EQ(Hex(Written()), kGraphics + "A600EEEE" "B6000257" "B1010040" "F2000020" "00400001" "00000003" "88FF80"
                                          "B6000258" "B1010040" "F2000020" "00400001" "00000003" "88FF80" "1C5A0D0C");
}

TEST_F(BandingTest, OnlyAPlainOneBitBitmapIsABand) {
    ASSERT_NE(Enable(), nullptr);
    BandBitmap page(64, 8, pdev_);
    ASSERT_NE(page.surface(), nullptr);
    ASSERT_NO_FATAL_FAILURE(StartPage(page.surface()));
    HBITMAP deep = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(deep, nullptr);
    SURFOBJ* deepSurface = EngLockSurface(static_cast<HSURF>(deep));
    ASSERT_NE(deepSurface, nullptr);
    deepSurface->dhpdev = pdev_;
    SURFOBJ device{};
    device.dhpdev = pdev_;
    device.iType = STYPE_DEVICE;
    SURFOBJ noBits = *page.surface();
    noBits.pvScan0 = nullptr;
    SURFOBJ bottomUp = *page.surface();
    bottomUp.lDelta = -bottomUp.lDelta;
    SURFOBJ narrow = *page.surface();
    narrow.lDelta = 4;  // 32 dots of a 64-dot row
    struct Case {
        const char* what;
        SURFOBJ* surface;
    };
    const std::vector<Case> cases = {
        {"a device surface", &device}, {"eight bits per pixel", deepSurface}, {"no bits", &noBits},
        {"rows bottom-up", &bottomUp}, {"rows shorter than the width", &narrow},
    };
    const Counters before = CountersOf(pdev_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        POINTL point{7, 7};
        EngSetLastError(0);
        EXPECT_FALSE(DrvNextBand(c.surface, &point));
        EXPECT_EQ(EngGetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_TRUE(Written().empty());
        EXPECT_EQ(CountersOf(pdev_), before);
    }
    EngUnlockSurface(deepSurface);
    EngDeleteSurface(static_cast<HSURF>(deep));
    // The page is still there to be sent.
    POINTL point{};
    EXPECT_TRUE(DrvNextBand(page.surface(), &point));
    EXPECT_EQ(Hex(Written()), "0D0C");
}

TEST_F(BandingTest, ScanStopsAtTheBitmapsLastRow) {
    // A bitmap of 3 rows for a page of 6774: only what the bitmap holds is read (the
    // sanitizer build would see a read past it).
    ASSERT_NE(Enable(), nullptr);
    BandBitmap band(64, 3, pdev_);
    ASSERT_NE(band.surface(), nullptr);
    ASSERT_GT(SurfacePageSize(pdev_).cy, 3);
    ASSERT_NO_FATAL_FAILURE(StartPage(band.surface()));
    band.Ink(2, 0, 64);
    POINTL point{};
    ASSERT_TRUE(DrvStartBanding(band.surface(), &point));
    EXPECT_TRUE(DrvNextBand(band.surface(), &point));
    EXPECT_EQ(Hex(Written()), kGraphics + "A600EEEE" "B6000002" "B1010040" "F2000020" "00400001" "00000003" "88FF80"
                                          "1C5A0D0C");
}

TEST_F(BandingTest, FailedOutputEndsThePageWithoutImages) {
    ASSERT_NE(Enable(), nullptr);
    BandBitmap band(64, 8, pdev_);
    ASSERT_NE(band.surface(), nullptr);
    ASSERT_NO_FATAL_FAILURE(StartPage(band.surface()));
    band.Ink(2, 0, 64);
    const Counters before = CountersOf(pdev_);
    pdev_->flMode |= mode_bit::OutputFailed;
    POINTL point{};
    EXPECT_FALSE(DrvNextBand(band.surface(), &point));
    EXPECT_EQ(point.x, -1);
    EXPECT_EQ(CountersOf(pdev_), (Counters{before.pages + 1, before.sheets + 1, before.position + 1}));
    EXPECT_EQ(pdev_->cbOutBuf, 0u);
}

TEST_F(BandingTest, InvalidRecordsAreRefused) {
    ASSERT_NE(Enable(), nullptr);
    BandBitmap band(64, 8, nullptr);
    ASSERT_NE(band.surface(), nullptr);
    POINTL point{3, 3};
    EngSetLastError(0);
    EXPECT_FALSE(DrvStartBanding(band.surface(), &point));
    EXPECT_EQ(EngGetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EngSetLastError(0);
    EXPECT_FALSE(DrvNextBand(band.surface(), &point));
    EXPECT_EQ(EngGetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(point.x, 3);
    // A start without a point is fine.
    band.surface()->dhpdev = pdev_;
    EXPECT_TRUE(DrvStartBanding(band.surface(), nullptr));
}

// ---- a whole job in the everything-as-bitmap mode ---------------------------------------

const std::string kLibrary = std::string(QEL_LIB_DIR) + "/libqelgr4.so";
constexpr const char16_t* kJobPrinter = u"Tessaline A3 Banded Job";

namespace eng = standin::engine;

// The job's device mode as an application hands it in.
std::vector<BYTE> DevmodeBytes(const DriverDevmode& dm) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&dm);
    return std::vector<BYTE>(bytes, bytes + sizeof(dm));
}

// A closed figure through the points (whole pixels).
eng::PathSpec Figure(const std::vector<POINTL>& points) {
    eng::Subpath subpath;
    subpath.start = eng::PixelPoint(points[0].x, points[0].y);
    eng::PathRun run;
    for (size_t i = 1; i < points.size(); ++i) run.points.push_back(eng::PixelPoint(points[i].x, points[i].y));
    subpath.runs.push_back(run);
    subpath.closed = true;
    return eng::PathSpec{{subpath}};
}

// The drawing calls of the page, as an application's would reach the engine: the
// paths are not hooked by the page bitmap, so the engine draws them itself; the blt is
// hooked and goes through the library's DrvBitBlt.
std::vector<eng::JobStep> DrawnPage() {
    constexpr ULONG kBlack = 0;  // a pixel value of the one-bit page bitmap
    std::vector<eng::JobStep> steps = {eng::StartPageStep()};
    steps.push_back(eng::DrawStep("EngFillPath", [](const eng::DrawContext& context) {
        EXPECT_EQ(context.hooks & HOOK_FILLPATH, 0u);
        // A triangle across the first inch's boundary at 600 dpi (rows 599 and 600).
        eng::Owned<PATHOBJ> path(eng::MakePath(Figure({{300, 500}, {1900, 700}, {700, 1300}})));
        eng::Owned<CLIPOBJ> clip(eng::MakeTrivialClip(RECTL{0, 0, context.surface->sizlBitmap.cx,
                                                            context.surface->sizlBitmap.cy}));
        eng::Owned<BRUSHOBJ> brush(eng::MakeSolidBrush(kBlack));
        POINTL origin{0, 0};
        return EngFillPath(context.surface, path.get(), clip.get(), brush.get(), &origin, 0x0D0D, FP_ALTERNATEMODE);
    }));
    steps.push_back(eng::DrawStep("EngStrokePath", [](const eng::DrawContext& context) {
        // A wide stroke that runs off the page's right and bottom edges.
        eng::Owned<PATHOBJ> path(eng::MakePath(Figure({{100, 2000}, {9000, 2300}, {2500, 9000}})));
        eng::Owned<CLIPOBJ> clip(eng::MakeTrivialClip(RECTL{0, 0, context.surface->sizlBitmap.cx,
                                                            context.surface->sizlBitmap.cy}));
        eng::Owned<BRUSHOBJ> pen(eng::MakeSolidBrush(kBlack));
        eng::Owned<LINEATTRS> line(eng::MakeLineAttributes(eng::GeometricLine(9.0f)));
        POINTL origin{0, 0};
        return EngStrokePath(context.surface, path.get(), clip.get(), nullptr, pen.get(), &origin, line.get(), 0x0D0D);
    }));
    steps.push_back(eng::DrawStep("DrvBitBlt", [](const eng::DrawContext& context) {
        EXPECT_NE(context.hooks & HOOK_BITBLT, 0u);
        using BitBltFn = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                                  BRUSHOBJ*, POINTL*, ROP4);
        auto bitBlt = reinterpret_cast<BitBltFn>(eng::FindDriverFunction(context.table, INDEX_DrvBitBlt));
        if (bitBlt == nullptr) return FALSE;
        // A hatched block through a rectangle clip, its right part cut away.
        RECTL target{3000, 4000, 4200, 4900};
        eng::Owned<CLIPOBJ> clip(eng::MakeRectClip(RECTL{2900, 4100, 3900, 5000}));
        using RealizeFn = BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
        auto realize = reinterpret_cast<RealizeFn>(eng::FindDriverFunction(context.table, INDEX_DrvRealizeBrush));
        eng::Owned<BRUSHOBJ> brush(eng::MakeHatchBrush(
            5, kBlack, 1, [realize](BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                                    ULONG hatch) { return realize(pbo, target, pattern, mask, xlate, hatch); }));
        POINTL origin{0, 0};
        return bitBlt(context.surface, nullptr, nullptr, clip.get(), nullptr, &target, nullptr, nullptr, brush.get(),
                      &origin, 0xF0F0);
    }));
    steps.push_back(eng::SendPageStep());
    return steps;
}

// Every dot of the engine's page is the sheet's (the engine's 1 is white, the sheet's
// black), and the sheet is white beyond the page: compared a byte (eight dots) at a time,
// the first differing dots named. Returns how many differ; the sheet's black dots go to
// *black.
size_t DotsThatDiffer(const vtrx::PageBitmap& sheet, const eng::BandedPage& engine, size_t* black) {
    size_t differ = 0;
    *black = 0;
    for (uint32_t y = 0; y < sheet.height; ++y) {
        const uint8_t* sheetRow = sheet.bits.data() + size_t{y} * sheet.bytesPerRow;
        const bool pageRow = y < static_cast<uint32_t>(engine.size.cy);
        for (uint32_t i = 0; i < sheet.bytesPerRow; ++i) {
            const uint32_t x = i * 8;
            const uint32_t inPage = pageRow && x < static_cast<uint32_t>(engine.size.cx)
                                        ? std::min<uint32_t>(8, engine.size.cx - x)
                                        : 0;
            const uint8_t mask = static_cast<uint8_t>(0xFF00 >> inPage);
            const uint8_t engineBlack =
                inPage != 0 ? static_cast<uint8_t>(~engine.bits[y * engine.stride + i] & mask) : 0;
            const uint8_t diff = static_cast<uint8_t>(sheetRow[i] ^ engineBlack);
            *black += static_cast<size_t>(__builtin_popcount(sheetRow[i]));
            if (diff == 0) continue;
            differ += static_cast<size_t>(__builtin_popcount(diff));
            if (differ <= 5) ADD_FAILURE() << "dots from " << x << ", " << y << " differ: " << int{diff};
        }
    }
    return differ;
}

class BandedJobTest : public SamplePrinterTest {
protected:
    BandedJobTest() : SamplePrinterTest(kJobPrinter, SampleParts::Model) {}
    void SetUp() override {
        SamplePrinterTest::SetUp();
        eng::SetLocalTime({2024, 3, 2, 5, 0, 0, 0, 0});
    }
    void TearDown() override {
        eng::ClearLocalTime();
        SamplePrinterTest::TearDown();
    }
};

TEST_F(BandedJobTest, StreamPaintedBackIsTheEnginesPageBitmap) {
    struct Case {
        SHORT dpi;
        bool sendPageAfterBanding;
    };
    for (const Case& c : {Case{600, false}, Case{300, true}}) {
        SCOPED_TRACE(c.dpi);
        standin::spooler::ClearPort(kJobPrinter);
        DriverDevmode dm = devmode_;
        dm.Private.Flags |= devmode_flag::AllBitmap;
        dm.Public.dmPrintQuality = c.dpi;
        dm.Public.dmYResolution = c.dpi;
        eng::PlayerOptions options;
        options.devMode = DevmodeBytes(dm);
        options.keepBandedPages = true;
        options.sendPageAfterBanding = c.sendPageAfterBanding;
        const eng::JobResult result = eng::PlayJob(kLibrary, kJobPrinter, DrawnPage(), options);
        for (const eng::CallRecord& call : result.calls) EXPECT_TRUE(call.ok) << call.call << " " << call.lastError;
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.bandedPages.size(), 1u);
        const eng::BandedPage& engine = result.bandedPages[0];
        EXPECT_EQ(engine.page, 1);
        ASSERT_EQ(engine.format, static_cast<ULONG>(BMF_1BPP));

        const std::vector<BYTE> port = standin::spooler::PortBytes(kJobPrinter);
        const std::vector<vtrx::Command> commands = vtrx::DecodeStream(port);
        EXPECT_EQ(vtrx::CountUndecodable(commands), 0u);
        EXPECT_EQ(vtrx::CountProblems(commands), 0u);
        EXPECT_GT(CountImages(commands), 2u);
        // The stream counts in 600-dpi units whatever the job's resolution: the sheet is
        // painted at the job's.
        vtrx::RenderOptions render;
        render.resolution = static_cast<uint32_t>(c.dpi);
        const std::vector<vtrx::PageBitmap> sheets = vtrx::RenderPages(commands, render);
        ASSERT_EQ(sheets.size(), 1u);
        const vtrx::PageBitmap& sheet = sheets[0];
        EXPECT_EQ(sheet.resolution, static_cast<uint32_t>(c.dpi));
        ASSERT_GE(sheet.width, static_cast<uint32_t>(engine.size.cx));
        ASSERT_GE(sheet.height, static_cast<uint32_t>(engine.size.cy));

        size_t black = 0;
        EXPECT_EQ(DotsThatDiffer(sheet, engine, &black), 0u);
        EXPECT_GT(black, 100000u);
    }
}

// TrueType text that the engine draws itself into the page bitmap, in a Japanese and a
// Latin face: the printer prints exactly the engine's dots, and the strings have ink.
TEST_F(BandedJobTest, TrueTypeTextPrintsAsTheEngineDrewIt) {
    for (const char16_t* face : {u"ＭＳ 明朝", u"Times New Roman"}) {
        const eng::ResolvedFace resolved = eng::ResolveFace(face);
        if (!resolved.found) GTEST_SKIP() << "this machine lacks the face: " << resolved.why;
    }
    struct Text {
        const char16_t* face;
        const char16_t* text;
        POINTL origin;
    };
    const std::vector<Text> texts = {{u"ＭＳ 明朝", u"日本語の印刷", {600, 700}},
                                     {u"Times New Roman", u"Printed as a bitmap", {600, 1000}}};
    auto bounds = std::make_shared<std::vector<RECTL>>();
    std::vector<eng::JobStep> steps = {eng::StartPageStep()};
    for (const Text& t : texts) {
        steps.push_back(eng::DrawStep("EngTextOut", [t, bounds](const eng::DrawContext& context) {
            EXPECT_EQ(context.hooks & HOOK_TEXTOUT, 0u);
            eng::FontRequest request;
            request.faceName = t.face;
            request.height = 120;
            FONTOBJ* font = eng::MakeFont(request);
            if (font == nullptr) return FALSE;
            eng::StringRequest string;
            string.text = t.text;
            string.origin = t.origin;
            STROBJ* text = eng::MakeString(font, string);
            eng::Owned<CLIPOBJ> clip(eng::MakeTrivialClip(RECTL{0, 0, context.surface->sizlBitmap.cx,
                                                                context.surface->sizlBitmap.cy}));
            eng::Owned<BRUSHOBJ> black(eng::MakeSolidBrush(0));
            const BOOL ok = text != nullptr && EngTextOut(context.surface, text, font, clip.get(), nullptr, nullptr,
                                                           black.get(), nullptr, nullptr, 0x0D0D);
            if (text != nullptr) bounds->push_back(text->rclBkGround);
            eng::DeleteString(text);
            eng::DeleteFont(font);
            return ok;
        }));
    }
    steps.push_back(eng::SendPageStep());

    DriverDevmode dm = devmode_;
    dm.Private.Flags |= devmode_flag::AllBitmap;
    eng::PlayerOptions options;
    options.devMode = DevmodeBytes(dm);
    options.keepBandedPages = true;
    const eng::JobResult result = eng::PlayJob(kLibrary, kJobPrinter, steps, options);
    for (const eng::CallRecord& call : result.calls) EXPECT_TRUE(call.ok) << call.call << " " << call.lastError;
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.bandedPages.size(), 1u);
    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(standin::spooler::PortBytes(kJobPrinter));
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u);
    vtrx::RenderOptions render;
    render.resolution = static_cast<uint32_t>(dm.Public.dmPrintQuality);
    const std::vector<vtrx::PageBitmap> sheets = vtrx::RenderPages(commands, render);
    ASSERT_EQ(sheets.size(), 1u);
    size_t black = 0;
    EXPECT_EQ(DotsThatDiffer(sheets[0], result.bandedPages[0], &black), 0u);
    ASSERT_EQ(bounds->size(), texts.size());
    for (const RECTL& r : *bounds) {
        size_t ink = 0;
        for (LONG y = r.top; y < r.bottom; ++y) {
            for (LONG x = r.left; x < r.right; ++x) {
                const uint8_t byte = sheets[0].bits[size_t(y) * sheets[0].bytesPerRow + size_t(x) / 8];
                ink += (byte >> (7 - x % 8)) & 1;
            }
        }
        EXPECT_GT(ink, 2000u) << r.left << ", " << r.top;
    }
    EXPECT_EQ(eng::LiveFontObjects().fonts, 0);
}

}  // namespace
