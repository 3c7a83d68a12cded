// The NT 3.51 command encoders: no scale or cell in the transform, the pen doubled with
// the coordinates, the style factor of one formula, FS "Y" with the path, the clip cached
// in page coordinates, and raster coding only for blocks of more than 3 rows of more
// than 4 bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/objects_testing.h"
#include "render/graphics_commands.h"
#include "render/output.h"
#include "render/pdev.h"
#include "render/printer_mode.h"
#include "render/raster_coding.h"
#include "render/vector_mode.h"
#include "tests/render3/draw_fixture.h"

namespace {

using namespace render_test;
namespace eng = standin::engine;

constexpr const char16_t* kPrinter = u"Tessaline A3 Commands";

std::string H(const std::string& spaced) { return Hex(HexBytes(spaced)); }

class DrawCommandsTest : public LineCommandsTest {
protected:
    DrawCommandsTest() : LineCommandsTest(kPrinter, HOOK_BITBLT, {}) {}
};

TEST_F(DrawCommandsTest, ScaleAndCellsDoNotMoveAPoint) {
    // At 50 percent on a sheet of four pages NT 4.0 would write B6 32 00 32 plus the
    // cell; here the page point is the device point.
    Neutral(50);
    pdev_->Cell.PagesPerSheet = 4;
    pdev_->arclCell[0] = {300, 400, 2000, 3000};
    MoveTo(pdev_, POINTL{100, 100});
    WriteRect(pdev_, 10, 10, 20, 30, FALSE);
    EXPECT_EQ(Out(), H("B6 64 00 64 DB 14 00 0A 00 0A 00 0A"));
}

TEST_F(DrawCommandsTest, PenWidthIsDoubledWithTheCoordinates) {
    struct Case {
        const char* name;
        int dpi;
        eng::LineSpec line;
        const char* pen;  // the AF command
    };
    const std::vector<Case> cases = {
        // NT 4.0 sends a cosmetic width as it is at every resolution.
        {"cosmetic 1 at 300 dpi", 300, eng::CosmeticLine(1), "AF 00 00 02"},
        {"cosmetic 1 at 600 dpi", 600, eng::CosmeticLine(1), "AF 00 00 01"},
        // The limit of 1200 holds before the doubling.
        {"cosmetic 2000 at 300 dpi", 300, eng::CosmeticLine(2000), "AF 00 09 60"},
        // NT 4.0 doubles a geometric width at 200 dpi; without doubled coordinates NT 3.51
        // does not.
        {"geometric 3 at 200 dpi", 200, eng::GeometricLine(3.0f), "AF 00 00 03"},
        {"geometric 3 at 300 dpi", 300, eng::GeometricLine(3.0f), "AF 00 00 06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        At(c.dpi);
        EXPECT_EQ(Attributes(c.line), H(std::string("B0 00 00 00 ") + c.pen + " AC 00 00 00"));
    }
}

TEST_F(DrawCommandsTest, StyleFactorIsTheSumOverThreeAndAHalfInches) {
    // Cosmetic dashes 3, 1 at 300 dpi: lengths x 12 x 256 x 2 = 18432 and 6144, sum
    // 24576; k = 24576 / 1050 = 23 (NT 4.0 divides by 2100: 11).
    Neutral();
    At(300);
    EXPECT_EQ(Attributes(eng::CosmeticLine(1, {3, 1})),
              H("B0 00 00 00 AF 00 00 02 AB 10 02 00 00 00 48 00 00 00 18 00 AC 10 17 00"));
}

TEST_F(DrawCommandsTest, NewPathLeavesCharacterMode) {
    Neutral();
    pdev_->flMode |= mode_bit::CharacterMode;
    EnterVectorMode(pdev_);
    // The set-up text alone; FS "Y" comes with the path.
    EXPECT_EQ(Out(), H("53 55 31 2C 36 30 30 2C 30 3B 49 50 30 2C 30 2C 36 30 38 2C 36 30 38 3B"));
    Clear();
    WriteNewPath(pdev_);
    WriteNewPath(pdev_);
    EXPECT_EQ(Out(), H("1C 59 4E 50 3B 4E 50 3B"));
}

TEST_F(DrawCommandsTest, ClipRectangleIsCachedInPageCoordinates) {
    Neutral();
    const RECTL clip{10, 10, 100, 50};
    EXPECT_TRUE(SetClipRect(pdev_, clip));
    EXPECT_EQ(Out(), H("B6 0A 00 0A B1 28 00 5A"));
    // The same page rectangle under another physical origin is the clip the printer has.
    Clear();
    pdev_->ptlOrigin = {5, 5};
    EXPECT_TRUE(SetClipRect(pdev_, clip));
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(pdev_->Clip.rclClip.left, 10);
    EXPECT_EQ(pdev_->Clip.rclClip.bottom, 50);
}

TEST_F(DrawCommandsTest, OnlyBlocksOfMoreThanThreeRowsOfMoreThanFourBytesAreCoded) {
    struct Case {
        const char* name;
        uint32_t rows;
        uint32_t rowBytes;
        BYTE kind;  // of the image command
    };
    const std::vector<Case> cases = {
        {"3 rows of 8 bytes", 3, 8, image_command::KindRaw},
        {"4 rows of 4 bytes", 4, 4, image_command::KindRaw},
        {"4 rows of 5 bytes", 4, 5, image_command::KindRowDelta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Neutral();
        std::vector<BYTE> rows(c.rows * c.rowBytes, 0xFF);
        EXPECT_TRUE(SendRasterImage(pdev_, c.rowBytes * 8, c.rows, 0, 0, rows.data(),
                                    static_cast<uint32_t>(rows.size()), 0, 0));
        const std::vector<BYTE> bytes = Bytes();
        // A6 00 EE EE, the move and B1 clip (8 bytes), then F2 00 00 kind.
        ASSERT_GT(bytes.size(), 16u);
        EXPECT_EQ(bytes[12], image_command::OwnSize);
        EXPECT_EQ(bytes[15], c.kind);
    }
}

TEST_F(DrawCommandsTest, ImagesAreNeverScaled) {
    // At 150 percent NT 4.0 sends F4 with the destination 1200 x 15; here F2.
    Neutral(150);
    std::vector<BYTE> rows(10 * 100, 0xFF);
    EXPECT_TRUE(SendRasterImage(pdev_, 800, 10, 0, 0, rows.data(), static_cast<uint32_t>(rows.size()), 0, 0));
    EXPECT_EQ(Out().substr(0, 2 * 20), H("A6 00 EE EE B6 00 00 00 B1 0A 03 20 F2 00 00 20 03 20 00 0A"));
}

}  // namespace
