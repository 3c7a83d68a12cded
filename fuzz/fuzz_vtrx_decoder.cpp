// Fuzz target of the stream decoder: arbitrary bytes must decode without a read outside
// the input, and the records must account for every byte once, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "tools/vtrx_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<vtrx::Command> commands = vtrx::DecodeStream(std::span<const uint8_t>(data, size));
    size_t next = 0;
    for (const vtrx::Command& command : commands) {
        if (command.offset != next || command.length == 0) std::abort();
        next += command.length;
        if (command.image) {
            const vtrx::RasterImage& image = *command.image;
            if (image.bitsKept && image.bits.size() != static_cast<size_t>(image.rowsDecoded) * image.bytesPerRow &&
                image.kind != vtrx::kGlyphStrips) {
                std::abort();
            }
            // Small images only: the text form of a large one costs time, not coverage.
            if (image.bits.size() <= 4096) (void)vtrx::FormatImageRows(image);
        }
    }
    if (next != size) std::abort();
    if (vtrx::CountUndecodable(commands) > size) std::abort();
    (void)vtrx::FormatCommands(commands);
    (void)vtrx::FormatSummary(vtrx::Summarise(commands));
    return 0;
}
