// Vector mode and the text-form path commands: the set-up at every resolution, the
// coordinate factor, moves and relative points, curve paths at 300 and 600 dpi and at
// 50 %, the cell turn, and paths that must not reach the printer half written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/spooler/testing.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/vector_mode.h"
#include "tests/render/sample_printer.h"

namespace {

using namespace render_test;

// Drives the vector mode and path writers on one device record and compares the exact text they
// send. A test first puts the record into a known state through Neutral or Ready, then calls a
// writer, then reads Text(), which joins what the port got and what still waits in the output
// buffer. Paths are described as Record lists that own their points and are lent to the writer as
// PATHDATA. The record carries state from call to call (set-up resolution, current point, open
// path), so the order of calls within a test matters.
constexpr const char16_t* kPrinter = u"Tessaline A3 Vector";
constexpr char kSetup[] = "SU1,600,0;IP0,0,608,608;";

// Whole pixels to 28.4 fixed point, 16 units to a pixel: Fix(10, 20) is {160, 320}.
POINTFIX Fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// A device record in graphics mode at 600 dpi, scale 100, one page per sheet and no
// physical offset, with vector mode not yet set up.
class VectorModeTest : public SamplePrinterTest {
protected:
    VectorModeTest() : SamplePrinterTest(kPrinter, SampleParts::Model) {}

    void SetUp() override {
        // A fatal failure inside the base SetUp returns only from that function, so it has to be
        // caught here before Init runs.
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        pdev_ = Init();
        ASSERT_NE(pdev_, nullptr);
        Neutral(600);
    }
    void Neutral(SHORT dpi) {
        pdev_->dm.Public.dmPrintQuality = dpi;
        pdev_->dm.Public.dmOrientation = DMORIENT_PORTRAIT;
        pdev_->Cell.Zoom = 100;
        pdev_->Cell.PagesPerSheet = 1;
        pdev_->SheetStart.lOrientation = DMORIENT_PORTRAIT;
        pdev_->ptlOrigin = {0, 0};
        pdev_->Cell.Offset = {0, 0};
        pdev_->Cell.Index = 0;
        // Zero means no resolution is set up, so the next EnsureVectorMode writes the set-up text
        // again.
        pdev_->wVectorRes = 0;
        ResetPrinterState(pdev_);
        pdev_->flMode &= ~mode_bit::CharacterMode;
        // Comes last, so that Text() starts empty whatever the steps above put into the buffer.
        Clear();
    }
    // Vector mode set up for the resolution, the set-up text not kept.
    void Ready(SHORT dpi) {
        // Neutral has to run first: with its zeroed wVectorRes the set-up is really written, and
        // Clear then drops that text.
        Neutral(dpi);
        EnsureVectorMode(pdev_);
        Clear();
    }
    // Both places must be emptied, because Text() reads both.
    void Clear() {
        standin::spooler::ClearPort(kPrinter);
        ResetOutputBuffer(pdev_);
    }
    std::string Text() const {
        std::vector<BYTE> bytes = standin::spooler::PortBytes(kPrinter);
        // Buffered bytes are younger than those at the port, so they go behind them; the result is
        // the same whether or not the buffer was flushed in between.
        bytes.insert(bytes.end(), pdev_->ajOutBuf, pdev_->ajOutBuf + pdev_->cbOutBuf);
        return std::string(bytes.begin(), bytes.end());
    }

    PrinterPdev* pdev_ = nullptr;
};

TEST_F(VectorModeTest, SetupIsTheSameTextAtEveryResolution) {
    struct Case {
        SHORT dpi;
        bool doubled;
    };
    // 400 follows 300 on the same record, so the doubling set for 300 must be gone again by then.
    for (const Case& c : {Case{240, false}, Case{300, true}, Case{400, false}, Case{600, false}}) {
        SCOPED_TRACE(c.dpi);
        Neutral(c.dpi);
        // In character mode the set-up has to be preceded by FS "Y"; without this flag the text
        // would be kSetup alone.
        pdev_->flMode |= mode_bit::CharacterMode;
        EnsureVectorMode(pdev_);
        EXPECT_EQ(Text(), std::string("\x1C" "Y") + kSetup);
        EXPECT_EQ(pdev_->wVectorRes, c.dpi);
        EXPECT_EQ((pdev_->flMode & mode_bit::DoubledCoordinates) != 0, c.doubled);
        EXPECT_EQ(CoordFactor(pdev_), c.doubled ? 2 : 1);
        EXPECT_EQ(pdev_->flMode & mode_bit::CharacterMode, 0u);
        // Set up once for the resolution.
        Clear();
        EnsureVectorMode(pdev_);
        EXPECT_EQ(Text(), "");
        // Forgotten (as at the end of a document): set up again, already in graphics mode.
        pdev_->wVectorRes = 0;
        EnsureVectorMode(pdev_);
        EXPECT_EQ(Text(), kSetup);
    }
}

// A resolution outside what the record's 16-bit field holds as it is (a device mode's
// negative quality code) is still set up only once.
TEST_F(VectorModeTest, ANegativeResolutionIsSetUpOnce) {
    // As an unsigned 16-bit value -4 reads back as 65532. Compared with the plain -4 it would
    // never match, and the set-up would be sent at each call.
    Neutral(-4);
    EnsureVectorMode(pdev_);
    EXPECT_EQ(Text(), kSetup);
    Clear();
    EnsureVectorMode(pdev_);
    EXPECT_EQ(Text(), "");
}

TEST_F(VectorModeTest, AbsoluteMoves) {
    // The page point (10, 20) at 300 dpi is (20, 40) in 600-dpi units.
    Ready(300);
    // 160 / 16 = 10 and 320 / 16 = 20, then both times the factor 2 of 300 dpi.
    WriteAbsMove(pdev_, POINTFIX{160, 320});
    EXPECT_EQ(Text(), "MA20,40;");
    Clear();
    // The record remembers the current point, so a move to the same place writes nothing.
    WriteAbsMove(pdev_, POINTFIX{160, 320});
    EXPECT_EQ(Text(), "");
    // Fractions of a pixel are cut, toward minus infinity.
    Ready(600);
    // 175 / 16 = 10.9 gives 10, and -17 / 16 = -1.06 gives -2; cutting toward zero would give -1.
    WriteAbsMove(pdev_, POINTFIX{175, -17});
    EXPECT_EQ(Text(), "MA10,-2;");
}

// Records of a path: each subpath as one record unless told otherwise.
struct Record {
    FLONG flags;
    std::vector<POINTFIX> points;
};

// The result points into the records' own vectors, so the records must outlive it and their points
// must not be resized meanwhile.
std::vector<PATHDATA> AsPathData(std::vector<Record>& records) {
    std::vector<PATHDATA> data;
    for (Record& r : records) data.push_back({r.flags, static_cast<ULONG>(r.points.size()), r.points.data()});
    return data;
}

constexpr FLONG kWhole = PD_BEGINSUBPATH | PD_ENDSUBPATH;

TEST_F(VectorModeTest, PathsInTextForm) {
    // The first point is the move, the other three are one curve segment. BR gives each point
    // relative to the one before it: (20,0) - (10,20) = 10,-20, then 20,0, then 10,20.
    const std::vector<POINTFIX> curve = {Fix(10, 20), Fix(20, 0), Fix(40, 0), Fix(50, 20)};
    std::vector<POINTFIX> twoCurves = curve;
    for (POINTFIX p : {Fix(60, 40), Fix(70, 40), Fix(80, 20)}) twoCurves.push_back(p);
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::vector<Record> records;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"one curve at 600 dpi", [&] { Ready(600); }, {{kWhole | PD_BEZIERS, curve}},
         "NP;MA10,20;BR10,-20,20,0,10,20;EP;"},
        {"two curves in one record", [&] { Ready(600); }, {{kWhole | PD_BEZIERS, twoCurves}},
         "NP;MA10,20;BR10,-20,20,0,10,20,10,20,10,0,10,-20;EP;"},
        {"one curve at 300 dpi", [&] { Ready(300); }, {{kWhole | PD_BEZIERS, curve}},
         "NP;MA20,40;BR20,-40,40,0,20,40;EP;"},
        {"one curve at 50 %", [&] { Ready(600); pdev_->Cell.Zoom = 50; }, {{kWhole | PD_BEZIERS, curve}},
         "NP;MA5,10;BR5,-10,10,0,5,10;EP;"},
        {"a line, then a closing curve",
         [&] { Ready(600); },
         {{PD_BEGINSUBPATH, {Fix(10, 20), Fix(110, 20)}},
          {PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE, {Fix(120, 40), Fix(120, 60), Fix(110, 80)}}},
         "NP;MA10,20;PR100,0;BR10,20,0,20,-10,20;CP;EP;"},
        // after a close the printer's point may be at the figure's start: the move is sent
        {"a move after a closed figure",
         [&] { Ready(600); },
         {{kWhole | PD_CLOSEFIGURE, {Fix(10, 20), Fix(110, 20), Fix(60, 120)}},
          {kWhole, {Fix(10, 20), Fix(10, 70)}}},
         "NP;MA10,20;PR100,0,-50,100;CP;MA10,20;PR0,50;EP;"},
        {"a subpath that starts where the last ended",
         [&] { Ready(600); },
         {{kWhole, {Fix(10, 20), Fix(110, 20)}}, {kWhole, {Fix(110, 20), Fix(110, 80)}}},
         "NP;MA10,20;PR100,0;PR0,60;EP;"},
        {"no PR without a point", [&] { Ready(600); }, {{kWhole, {Fix(10, 20)}}}, "NP;MA10,20;EP;"},
        {"no BR without a segment", [&] { Ready(600); }, {{kWhole | PD_BEZIERS, {Fix(10, 20)}}}, "NP;MA10,20;EP;"},
        // turned like the byte-coded commands: (y + (100 - 200), (100 + 3200) - x)
        {"a turned page",
         [&] {
             // Ready goes before the changes, since its Neutral puts zoom, page count,
             // orientation, offset and index back.
             Ready(600);
             pdev_->Cell.PagesPerSheet = 2;
             pdev_->dm.Public.dmOrientation = DMORIENT_LANDSCAPE;
             // (10,20) becomes 20 - 100 = -80 and 3300 - 10 = 3290. (110,20) becomes -80,3190, so
             // a step to the right turns into 0,-100.
             pdev_->arclCell[0] = {100, 200, 2100, 3200};
         },
         {{kWhole, {Fix(10, 20), Fix(110, 20)}}}, "NP;MA-80,3290;PR0,-100;EP;"},
        // (5 + 2000 + 10, 10 + 0 + 20)
        {"the second of four cells at 50 %",
         [&] {
             Ready(600);
             // Scaling comes before the cell and the offset are added: x = 10 is 5, plus 2000 and
             // 10 is 2015. The line of 100 becomes 50, as a relative point carries no offset.
             pdev_->Cell.Zoom = 50;
             pdev_->Cell.PagesPerSheet = 4;
             pdev_->arclCell[1] = {2000, 0, 4000, 3000};
             pdev_->Cell.Index = 1;
             pdev_->Cell.Offset = {10, 20};
         },
         {{kWhole, {Fix(10, 20), Fix(110, 20)}}}, "NP;MA2015,30;PR50,0;EP;"},
        {"the physical origin", [&] { Ready(600); pdev_->ptlOrigin = {-3, 4}; }, {{kWhole, {Fix(10, 20)}}},
         "NP;MA7,24;EP;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        // A copy, because PATHDATA takes non-const point pointers and the cases are const.
        std::vector<Record> records = c.records;
        const std::vector<PATHDATA> data = AsPathData(records);
        EXPECT_TRUE(WriteTextPath(pdev_, data.data(), static_cast<uint32_t>(data.size())));
        EXPECT_EQ(Text(), c.text);
        // EP ends the definition, yet the path still counts as open until a stroke or fill uses
        // it.
        EXPECT_NE(pdev_->flMode & mode_bit::TextPathOpen, 0u);
    }
}

TEST_F(VectorModeTest, MalformedPathsWriteNothing) {
    struct Case {
        const char* name;
        std::vector<Record> records;
    };
    // A curve record needs a multiple of three points after its move: the first case has four left
    // over, the bad second subpath one.
    const std::vector<Case> cases = {
        {"four curve points after the move", {{kWhole | PD_BEZIERS, {Fix(1, 1), Fix(2, 2), Fix(3, 3), Fix(4, 4), Fix(5, 5)}}}},
        {"a first record that starts no subpath", {{PD_ENDSUBPATH, {Fix(1, 1), Fix(2, 2)}}}},
        {"a subpath without its move point", {{kWhole, {}}}},
        {"a record after an ended subpath that starts none",
         {{kWhole, {Fix(1, 1), Fix(2, 2)}}, {PD_ENDSUBPATH, {Fix(3, 3)}}}},
        {"a bad curve in the second subpath",
         {{kWhole, {Fix(1, 1), Fix(2, 2)}}, {kWhole | PD_BEZIERS, {Fix(3, 3), Fix(4, 4)}}}},
        {"no records", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ready(600);
        std::vector<Record> records = c.records;
        const std::vector<PATHDATA> data = AsPathData(records);
        EXPECT_FALSE(IsTextPathWellFormed(data.data(), static_cast<uint32_t>(data.size())));
        EXPECT_FALSE(WriteTextPath(pdev_, data.data(), static_cast<uint32_t>(data.size())));
        // Holds even where the first subpath is good, so the whole path has to be checked before
        // its first byte is written.
        EXPECT_EQ(Text(), "");
        EXPECT_EQ(pdev_->flMode & mode_bit::TextPathOpen, 0u);
    }
    // Points promised but not given.
    const PATHDATA missing{kWhole, 3, nullptr};
    EXPECT_FALSE(WriteTextPath(pdev_, &missing, 1));
    // A count of one with no record array at all is refused as well.
    EXPECT_FALSE(WriteTextPath(pdev_, nullptr, 1));
    EXPECT_EQ(Text(), "");
}

TEST_F(VectorModeTest, StrokeAndFillCommandsCloseThePath) {
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"stroke", [&] { WriteStroke(pdev_); }, "ST;"},
        {"winding fill", [&] { WriteFill(pdev_, kWindingFillOption); }, "FL;"},
        {"alternate fill", [&] { WriteFill(pdev_, 0); }, "EF;"},
        {"winding fill and stroke", [&] { WriteFillAndStroke(pdev_, kWindingFillOption); }, "FL1;ST;"},
        {"alternate fill and stroke", [&] { WriteFillAndStroke(pdev_, 0); }, "EF1;ST;"},
    };
    // Shared by the cases below; data points into it, so both stay alive for the whole loop.
    std::vector<Record> records = {{kWhole, {Fix(10, 20), Fix(110, 20)}}};
    const std::vector<PATHDATA> data = AsPathData(records);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ready(600);
        ASSERT_TRUE(WriteTextPath(pdev_, data.data(), 1));
        // Drops the path's own text, leaving just the painting command to compare.
        Clear();
        c.write();
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(pdev_->flMode & mode_bit::TextPathOpen, 0u);
    }
}

TEST_F(VectorModeTest, RelativePointsAndSegmentsByThemselves) {
    Ready(600);
    WriteNewPath(pdev_);
    WriteAbsMove(pdev_, Fix(100, 100));
    // (90,130) - (100,100) = -10,30. The current point moves along, so the segment below starts
    // from (90,130).
    WriteRelPoint(pdev_, Fix(90, 130));
    // WriteRelPoint adds no terminator of its own.
    WriteString(pdev_, ";");
    // Takes whole pixels, not fixed point, and writes neither BR nor a closing semicolon: 100 - 90
    // = 10 and 100 - 130 = -30 come first.
    WriteBezierSegment(pdev_, POINTL{100, 100}, POINTL{110, 100}, POINTL{120, 120});
    EXPECT_EQ(Text(), "NP;MA100,100;-10,30;10,-30,10,0,10,20");
}

}  // namespace
