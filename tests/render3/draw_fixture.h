// The drawing fixture with the helpers the command tests of both libraries share: a
// job resolution set up as the vector mode would, and the commands of line attributes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/objects_testing.h"
#include "render/graphics_commands.h"
#include "tests/render/drawing_fixture.h"

namespace render_test {

class LineCommandsTest : public DrawingTest {
protected:
    using DrawingTest::DrawingTest;

    // A job resolution with vector mode set up for it; 300 dpi is driven doubled.
    void At(int dpi) {
        pdev_->dm.Public.dmPrintQuality = static_cast<short>(dpi);
        pdev_->wVectorRes = static_cast<uint16_t>(dpi);
        if (dpi == 300) {
            pdev_->flMode |= mode_bit::DoubledCoordinates;
            pdev_->cCoordFactor = 2;
        }
    }
    // What SetLineAttributes writes for the line, after a Clear.
    std::string Attributes(const standin::engine::LineSpec& line) {
        standin::engine::Owned<LINEATTRS> attrs(standin::engine::MakeLineAttributes(line));
        Clear();
        EXPECT_TRUE(SetLineAttributes(pdev_, attrs.get(), nullptr));
        return Out();
    }
};

}  // namespace render_test
