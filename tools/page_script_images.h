// The image statement of page scripts and the image files it places: PBM, PGM and PPM
// (plain and raw) and PNG.
//
//   image FILE X Y [W H] [part LEFT TOP RIGHT BOTTOM] [rop ROP4] [copy]
//              [plg X2 Y2 X3 Y3 [mode N]]
//
// places the image (or the part of it) with its top-left corner at (X, Y), in pixels of
// the page, under the current clip: at its own size through DrvBitBlt with the ROP4
// (default 0xCCCC, source copy; the current brush for the ROPs that use one), or
// through DrvCopyBits with "copy"; scaled to W x H through DrvStretchBlt (halftoned);
// with "plg" onto the parallelogram whose top-right corner is (X2, Y2) and bottom-left
// corner (X3, Y3), as the engine's parallelogram blt (the driver's DrvPlgBlt where the
// engine hands it one, else EngPlgBlt) in stretch mode N (1 black on white, 2 white on
// black, 3 colour on colour, 4 halftone, the default).
// The file is read when the job is made, relative to the script's folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace page_script {

// The engine call that places an image.
enum class ImageCall {
    BitBlt,      // own size, with the ROP4
    StretchBlt,  // scaled to W x H
    CopyBits,    // own size, a plain copy
    PlgBlt,      // onto a parallelogram
};

// A rectangle of the image's pixels (right and bottom exclusive).
struct ImagePart {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// What an image statement says; the clip and the brush are the script's drawing state.
struct ScriptImage {
    std::string file;      // as written
    int32_t x = 0;         // the target's top-left corner
    int32_t y = 0;
    uint32_t width = 0;    // the target's size; 0: the image's (or part's) own size
    uint32_t height = 0;
    bool part = false;     // only `source` of the image is placed
    ImagePart source{};
    uint32_t rop4 = 0xCCCC;
    ImageCall call = ImageCall::BitBlt;
    // PlgBlt: the top-right and bottom-left corners (x2, y2, x3, y3) and the stretch mode.
    int32_t corners[4] = {};
    uint32_t mode = 4;
};

// Parses the words of an image statement ("image" first). Empty, or what is wrong.
std::string ParseImageWords(const std::vector<std::string>& words, ScriptImage* out);

// The pixels of an image file, rows top first.
enum class ImagePixels {
    Mono,  // (width + 7) / 8 bytes a row, bit 7 leftmost, 1 black (as PBM keeps them)
    Gray,  // one byte a pixel, 0 black .. 255 white
    Rgb,   // three bytes a pixel: red, green, blue
};

struct ImageData {
    ImagePixels kind = ImagePixels::Rgb;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;
};

// Decodes a PBM (P1, P4), PGM (P2, P5), PPM (P3, P6) or PNG image from its bytes; samples
// of other depths are scaled to 0..255 and PNG transparency laid over white. Empty, or
// what is wrong.
std::string DecodeImage(const std::vector<uint8_t>& bytes, ImageData* out);
// The same from a file; the message names the file.
std::string ReadImageFile(const std::string& path, ImageData* out);

}  // namespace page_script
