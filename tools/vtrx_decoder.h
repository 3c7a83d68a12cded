// Decoder of the VTRX command stream as it reaches the printer's port: one record per
// command (PJL lines, text-form commands, byte-coded graphics commands, raster and glyph
// images), each with its offset, length, mnemonic and named fields, and the bytes that fit
// no command reported with their offset. The tests use it to make byte differences
// readable; vtrxdump prints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vtrx_records.h"

namespace vtrx {

// The lower-case name of a kind ("pjl", "text-form", ...).
std::string_view KindName(CommandKind kind);

// Decodes a whole stream. The records cover every byte once, in order: their lengths sum
// to the input size. Nothing is read outside the input. The overlay data after FS
// "u1,1." (up to the FS "U" that follows it) is one record whose `inner` records decode
// it in turn; overlay data within overlay data is not decoded again.
std::vector<Command> DecodeStream(std::span<const uint8_t> bytes);

// One line for a command: offset in hex, mnemonic, fields, and "!" and the problem when
// there is one. No line end.
std::string FormatCommand(const Command& command);
// The lines of a command's inner records (the overlay data's commands), each indented
// by two blanks and ending with '\n'; empty for other commands.
std::string FormatInnerCommands(const Command& command);
// The lines of all commands, each ending with '\n', inner records after their command.
std::string FormatCommands(const std::vector<Command>& commands);
// The decoded rows of an image as text, one line per row: '#' black, '.' white.
std::string FormatImageRows(const RasterImage& image);
// Decodes and formats in one call (for test failure messages).
std::string DescribeStream(std::span<const uint8_t> bytes);

// Bytes that fit no command, inner records included.
size_t CountUndecodable(const std::vector<Command>& commands);
// Commands that were delimited but failed a check (a count, a length, a row coding),
// inner records included.
size_t CountProblems(const std::vector<Command>& commands);
// The offset of the first record, inner ones included, that is undecodable (or, with
// `problems`, that failed a check); 0 when there is none.
size_t FirstTroubleOffset(const std::vector<Command>& commands, bool problems);

// Counts over a decoded stream.
struct StreamSummary {
    size_t bytes = 0;
    size_t commands = 0;  // records other than undecodable runs
    size_t ejects = 0;
    size_t pageSetups = 0;  // FS "f" commands
    std::string accountingPages;  // PAGE= of the last accounting block, "" without one
    size_t undecodableBytes = 0;
    size_t undecodableRuns = 0;
    size_t problems = 0;
    // PJL jobs: "@PJL JOB" lines, "@PJL EOJ" lines, and the jobs still open at the end
    // (a stream cut before its job's end).
    size_t pjlJobs = 0;
    size_t pjlJobEnds = 0;
    size_t pjlJobsOpen = 0;
    std::map<std::string, size_t> byKind;
    std::map<std::string, size_t> byMnemonic;
};

StreamSummary Summarise(const std::vector<Command>& commands);
// The summary as text, one count a line.
std::string FormatSummary(const StreamSummary& summary);

// ---- the raster images of each sheet, as the printer would print them ------------------

// One sheet: one bit per dot at the job's resolution, the paper's size, 1 = black.
struct PageBitmap {
    uint32_t width = 0;   // dots
    uint32_t height = 0;  // rows
    uint32_t resolution = 0;  // dots per inch
    uint32_t bytesPerRow = 0;
    std::vector<uint8_t> bits;  // rows top-down, most significant bit leftmost
    uint16_t paper = 0;         // the driver's paper code of the FS "f" in force
    bool landscape = false;
    size_t images = 0;          // images painted on it

    // Whether the dot at (x, y) is black; false outside the sheet.
    bool Black(uint32_t x, uint32_t y) const;
};

// How the sheets are painted.
struct RenderOptions {
    // Dots per inch of the sheets; 0 paints them in the printer's own unit.
    uint32_t resolution = 0;
};

// Paints the F2 and F4 images and the printed glyph cells of a decoded stream onto the
// sheets they print on, one sheet per eject (CR FF), and one more for images after the
// last eject. Rules:
// - The printer counts in the unit of the last FS "&" with a value above 0 (1/600 inch
//   before one; the driver writes 600 at every resolution, and drives 300 dpi in doubled
//   coordinates). The sheets are painted at the resolution asked for, or in that unit;
//   positions, clips and image sizes are scaled from the unit to it.
// - A sheet has the size of the paper of the last FS "f" that names one (A4 portrait
//   before one; a size conversion prints on its second paper), landscape exchanging
//   width and length. The printer's point (0, 0) is the sheet's top-left dot.
// - Moves (B6, B7, B8, MA) and the end of a polyline (E0) set the current point; an
//   image's top-left dot is at the current point.
// - The clip is the last B1 / B2 rectangle at the current point; a clip path (B5),
//   character mode (FS "Z") and an eject leave the whole sheet.
// - F2 images print at their own size, F4 images at their destination size (each sheet
//   dot takes the image dot it falls on). Only the dots of the image's width are painted.
// - Each dot is combined with the sheet's dot by the ROP pair of the last A6: the
//   foreground code for the image's black dots, the background code for its white
//   ones; a code is the printer's ternary operation in its own sense (1 = black), taken
//   with a white pattern. A6 00 EE EE paints black dots over the sheet; CC CC copies.
//   Under the text ROP pair (A6 00 C0 AA) the pattern is the text shade of the last BD
//   (black below shade 48, the shade before any BD black): glyph dots print black.
// - A CC of a cell downloaded with C0 / C1 into the font CB selected prints that cell's
//   glyph at the current point at its own size, like an F2 image; BC 21 00 00 empties
//   the downloaded fonts.
std::vector<PageBitmap> RenderPages(const std::vector<Command>& commands, const RenderOptions& options = {});

// Writes a sheet as a one-bit greyscale PNG (with its resolution) to `path` as the tools
// write their outputs (tools/common/output_file.h: a regular file replaced whole, a FIFO
// or device written in place). False with the reason, naming `path`, when it cannot;
// then no file is left behind.
bool WritePng(const PageBitmap& page, const std::string& path, std::string* error);

}  // namespace vtrx
