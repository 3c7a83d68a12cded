// The image statement of page scripts and its image files: the statement's words, PBM,
// PGM and PPM in their plain and raw forms, PNG (grey, colour, transparent), and files
// that are not images or hold less than their header says.
#include "tools/page_script_images.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"
#include "tools/vtrx_decoder.h"
#include "tests/test_folder.h"

namespace {

using page_script::DecodeImage;
using page_script::ImageCall;
using page_script::ImageData;
using page_script::ImagePixels;
using page_script::ScriptImage;

// Copies by the string's length, so zero bytes inside the text reach the decoder as long as the
// caller built the string with an explicit size. A char such as '\xFF' becomes 255.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Splits at every single blank and knows no quotes: two blanks in a row would give an empty word,
// a blank at the very end gives none, and an empty text gives an empty list.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // The last word has no blank after it. Without this break, npos + 1 would wrap to 0 and
        // the loop would start again at the first word.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return words;
}

// Feeds the words straight to ParseImageWords, the word "image" included, so no page, file or line
// number takes part. The named files need not exist.
TEST(ImageStatement, Words) {
    struct Case {
        const char* text;
        // Whether the statement is accepted. Where it is false the columns after it are fillers,
        // which the loop does not compare.
        bool ok;
        ImageCall call;
        // The target width W of the statement, or 0 when it gives no W and H.
        uint32_t width;
        uint32_t rop;
        // True when the statement cuts out a part of the image.
        bool part;
    };
    // Several refused rows sit just past a limit: 0x10000 is one more than 16 bits hold, and a
    // width of 0 is no size. "part 8 8 4 12" shows that the four numbers are edges and not a place
    // and size: the right edge 4 lies left of the left edge 8, while a 4 x 12 part at 8, 8 would
    // be legal. The last rows refuse combinations, such as copy together with W H or with rop.
    const std::vector<Case> cases = {
        {"image logo.pbm 100 200", true, ImageCall::BitBlt, 0, 0xCCCC, false},
        {"image logo.pbm 100 200 rop 0x6666", true, ImageCall::BitBlt, 0, 0x6666, false},
        {"image logo.pbm -5 -6 part 0 0 8 8 copy", true, ImageCall::CopyBits, 0, 0xCCCC, true},
        {"image photo.png 0 0 400 300", true, ImageCall::StretchBlt, 400, 0xCCCC, false},
        {"image photo.png 0 0 400 300 part 10 10 50 50", true, ImageCall::StretchBlt, 400, 0xCCCC, true},
        {"image logo.pbm 100", false, ImageCall::BitBlt, 0, 0, false},
        {"image logo.pbm 1.5 2", false, ImageCall::BitBlt, 0, 0, false},
        {"image logo.pbm 0 0 0 10", false, ImageCall::BitBlt, 0, 0, false},
        {"image logo.pbm 0 0 rop 0x10000", false, ImageCall::BitBlt, 0, 0, false},
        {"image logo.pbm 0 0 part 8 8 4 12", false, ImageCall::BitBlt, 0, 0, false},
        {"image logo.pbm 0 0 10 10 copy", false, ImageCall::BitBlt, 0, 0, false},
        {"image logo.pbm 0 0 10 10 rop 0x6666", false, ImageCall::BitBlt, 0, 0, false},
        {"image logo.pbm 0 0 rop 0x6666 copy", false, ImageCall::BitBlt, 0, 0, false},
        {"image logo.pbm 0 0 sideways", false, ImageCall::BitBlt, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each row, so the expected 0xCCCC and width 0 of statements that give
        // neither cannot be left over from the row before.
        ScriptImage image;
        const std::string wrong = page_script::ParseImageWords(Words(c.text), &image);
        // ParseImageWords returns an empty text on success and the reason otherwise. The reason is
        // printed when a row that should pass is refused.
        EXPECT_EQ(wrong.empty(), c.ok) << wrong;
        if (!c.ok) continue;
        EXPECT_EQ(image.call, c.call);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.rop4, c.rop);
        EXPECT_EQ(image.part, c.part);
    }
}

// Decodes small files held in memory, so the expected bytes can be worked out by hand from the
// text of each row.
TEST(ImageFiles, Netpbm) {
    struct Case {
        const char* name;
        std::string bytes;
        ImagePixels kind;
        uint32_t width;
        uint32_t height;
        // The layout follows the kind: Mono packs eight dots into a byte with the leftmost in the
        // highest bit, Gray has one byte a pixel, and Rgb has three in the order red, green, blue.
        std::vector<uint8_t> pixels;
    };
    // The P1 rows 101 and 011 become 10100000 and 01100000, that is 0xA0 and 0x60. In the P2 row
    // 15 of 15 gives 255. The first P5 sample is 0x8000, high byte first: 32768 * 255 / 65535 is
    // just above 127.5 and comes out as 128. Raw data is built with an explicit length, as the
    // zero byte in it would otherwise end the string.
    const std::vector<Case> cases = {
        // Plain bitmap with a comment; 1 is black, rows padded to bytes.
        {"P1", "P1\n# a comment\n3 2\n1 0 1\n011\n", ImagePixels::Mono, 3, 2, {0xA0, 0x60}},
        // Raw bitmap of 10 dots: two bytes a row, the bits beyond 10 dots cleared.
        {"P4", std::string("P4 10 1\n") + std::string("\xFF\xFF", 2), ImagePixels::Mono, 10, 1, {0xFF, 0xC0}},
        // Plain grey of maxval 15: scaled to 0..255.
        {"P2", "P2 2 1 15 0 15", ImagePixels::Gray, 2, 1, {0, 255}},
        // Raw grey of 16-bit samples.
        {"P5 16-bit", std::string("P5 2 1 65535\n") + std::string("\x80\x00\xFF\xFF", 4), ImagePixels::Gray, 2, 1,
         {128, 255}},
        {"P3", "P3 1 1 255 255 128 0", ImagePixels::Rgb, 1, 1, {255, 128, 0}},
        {"P6", std::string("P6 1 1 255\n") + std::string("\x01\x02\x03", 3), ImagePixels::Rgb, 1, 1, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageData image;
        const std::string wrong = DecodeImage(Bytes(c.bytes), &image);
        // The checks below mean nothing for a refused file. ASSERT leaves the whole test, so the
        // rows after a failing one are not run.
        ASSERT_EQ(wrong, "");
        EXPECT_EQ(image.kind, c.kind);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bytes, c.pixels);
    }
}

// Each row breaks one rule of its format. The 2 x 2 plain bitmap needs four dots and has three;
// the 16 x 2 raw one needs four bytes and has three. The cut PNG is 20 bytes long: the signature
// of 8, a chunk length of 4, the name IHDR and the first 4 bytes of the width. Its length is given
// explicitly because of the zero bytes.
TEST(ImageFiles, BrokenFilesAreRefused) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not an image", "GIF89a"},
        {"no size", "P1\n"},
        {"no pixels", "P1 0 0\n"},
        {"plain data ends early", "P1 2 2 1 0 1"},
        {"raw data ends early", std::string("P4 16 2\n") + std::string("\xFF\xFF\xFF", 3)},
        {"sample above maxval", "P2 1 1 10 11"},
        {"maxval 0", "P2 1 1 0 0"},
        {"too large", "P4 100000 100000\n"},
        {"PNG signature only", std::string("\x89PNG\r\n\x1A\n", 8)},
        {"PNG cut short", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x02", 20)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ImageData image;
        // Some reason must be given, but its wording is left open here.
        EXPECT_NE(DecodeImage(Bytes(bytes), &image), "");
    }
    ImageData image;
    // The message has to contain the path, so that a user with several images in a script can tell
    // which file could not be read.
    EXPECT_NE(page_script::ReadImageFile("/nonexistent/image.pbm", &image).find("/nonexistent/image.pbm"),
              std::string::npos);
}

// A whole A3 page at 600 dpi (7016 x 9921 dots) loads as a one-bit image; sizes past the
// bound, and headers announcing more data than the file holds, are refused before the
// pixels are allocated (a header alone may announce gigabytes).
TEST(ImageFiles, AWholeA3PageLoadsAndHostileSizesDoNot) {
    // Rows are rounded up to whole bytes. 7016 is a multiple of 8, so a row takes exactly 877
    // bytes and has no padding bits that the decoder would clear.
    const size_t rowBytes = (7016 + 7) / 8;
    std::string page = "P4\n7016 9921\n";
    // The pixels are 877 * 9921 = 8,700,717 bytes and start right after the single line feed that
    // ends the header.
    page += std::string(rowBytes * 9921, '\x55');
    ImageData image;
    ASSERT_EQ(DecodeImage(Bytes(page), &image), "");
    EXPECT_EQ(image.kind, ImagePixels::Mono);
    EXPECT_EQ(image.width, 7016u);
    EXPECT_EQ(image.height, 9921u);
    ASSERT_EQ(image.bytes.size(), rowBytes * 9921);
    // The last byte of the last row arrives unchanged, which shows that the data was not shifted
    // or cut on the way.
    EXPECT_EQ(image.bytes.back(), 0x55);

    // The first two rows go one line or one column past 16384 x 6144. The other four announce
    // exactly that size and lack the data: the raw bitmap would need 2048 * 6144 = 12,582,912
    // bytes and the raw colour image 301,989,888. The plain forms bring two or three values, so a
    // few readable pixels must not be enough to get the buffer allocated.
    const std::vector<std::pair<const char*, std::string>> refused = {
        {"past the pixel bound", "P4 16384 6145\n"},
        {"past the side bound", "P4 16385 8\n"},
        {"raw bitmap without its rows", "P4 16384 6144\n"},
        {"plain bitmap without its pixels", "P1 16384 6144\n1 0"},
        {"raw colour without its samples", "P6 16384 6144 255\n"},
        {"plain grey without its samples", "P2 16384 6144 255\n0 0 0"},
    };
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        ImageData none;
        EXPECT_NE(DecodeImage(Bytes(bytes), &none), "");
        EXPECT_TRUE(none.bytes.empty());
        // An empty vector alone would prove little, as one that was sized and then cleared keeps
        // its memory. A capacity of 0 shows that the result holds no buffer.
        EXPECT_EQ(none.bytes.capacity(), 0u);
    }
}

// A PNG written with libpng: 8-bit RGBA pixels.
std::string WriteRgbaPng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    // Returns an empty text on success, like the functions under test. The caller must pass width
    // * height * 4 bytes in rgba, row after row without padding, as the size is not checked here.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return "cannot create " + path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns a value
    // other than 0. Such a jump runs no destructors, so no object that needs one may be created
    // between here and the end of the writing.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return "libpng failed";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The header chunks must be in the file before the first row; libpng takes the row length from
    // the size and format set above.
    png_write_info(png, info);
    // size_t widens the product before it can overflow 32 bits. With a width of 3, the second row
    // would start at byte 12.
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(&rgba[size_t{y} * width * 4]));
    // Writes the closing chunk. A PNG without it is incomplete, so this has to come before the
    // structures are destroyed and the file is closed.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return {};
}

TEST(ImageFiles, PngImages) {
    const qel_test::TestFolder folder("qel-image-files");
    const std::string dir = folder.path().string();
    // A one-bit grey PNG (as vtrxdump writes sheets): black and white RGB pixels.
    vtrx::PageBitmap sheet;
    sheet.width = 10;
    sheet.height = 2;
    sheet.resolution = 600;
    sheet.bytesPerRow = 2;
    // The highest bit is the leftmost dot: 0x80 sets x = 0 of the first row, and 0x40 in its
    // second byte sets x = 8 + 1 = 9. The second row stays white.
    sheet.bits = {0x80, 0x40, 0x00, 0x00};
    std::string error;
    const std::string mono = dir + "/k3_sheet.png";
    ASSERT_TRUE(vtrx::WritePng(sheet, mono, &error)) << error;
    ImageData image;
    ASSERT_EQ(page_script::ReadImageFile(mono, &image), "");
    // A PNG comes out as three bytes a pixel even when the file holds one-bit grey.
    EXPECT_EQ(image.kind, ImagePixels::Rgb);
    ASSERT_EQ(image.width, 10u);
    ASSERT_EQ(image.height, 2u);
    // Looks at the red byte alone, which is enough for a grey image. The pixel at (9, 0) starts at
    // byte 27 and the one at (0, 1) at byte 30.
    const auto grey = [&](uint32_t x, uint32_t y) { return image.bytes[(size_t{y} * 10 + x) * 3]; };
    EXPECT_EQ(grey(0, 0), 0);     // black dots of the sheet
    EXPECT_EQ(grey(9, 0), 0);
    EXPECT_EQ(grey(1, 0), 255);
    EXPECT_EQ(grey(0, 1), 255);
    std::remove(mono.c_str());

    // Colour with transparency: opaque red, fully transparent (white paper), half black.
    const std::string colour = dir + "/k3_colour.png";
    // Pixels are laid over white paper by their alpha. Alpha 0 gives 255 whatever the colour, and
    // black at alpha 128 gives 255 * (255 - 128) / 255 = 127.
    ASSERT_EQ(WriteRgbaPng(colour, 3, 1, {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 128}), "");
    // The same ImageData is read into again: the 60 bytes of the sheet must be replaced by the 9
    // of this image, not added to.
    ASSERT_EQ(page_script::ReadImageFile(colour, &image), "");
    EXPECT_EQ(image.bytes, (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 127, 127, 127}));
    std::remove(colour.c_str());
}

// ---- the statement in a job ----------------------------------------------------------------

namespace fs = std::filesystem;

using tool_test::Quoted;

// A job of image statements through the real job runner, its stream decoded.
class ImageJobTest : public ::testing::Test {
protected:
    // The process id and the test's name make the folder's name, so tests that run at the same
    // time do not write into each other's files.
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("qelprint-images-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by a run that was broken off is
        // emptied first. An old job.vtrx in it could be taken for the output of this run.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // A 16 x 8 PBM of a black left half, a 4 x 4 grey PGM and a 2 x 2 PPM.
        std::string pbm = "P4 16 8\n";
        // Each row is a byte of eight black dots and a byte of eight white ones. The length 2 is
        // needed because the second byte is zero.
        for (int r = 0; r < 8; ++r) pbm += std::string("\xFF\x00", 2);
        Write("half.pbm", pbm);
        Write("grey.pgm", "P2 4 4 255 0 64 128 255 0 64 128 255 0 64 128 255 0 64 128 255");
        Write("colour.ppm", "P3 2 2 255 255 0 0 0 255 0 0 0 255 255 255 255");
    }
    // The framework calls this also after a failed ASSERT in the test body, so the folder goes
    // away in that case too.
    void TearDown() override { fs::remove_all(folder_); }

    // The stream is a temporary that is closed at the end of the statement. The bytes are
    // therefore in the file before the job runner is started.
    void Write(const std::string& name, const std::string& bytes) { std::ofstream(folder_ / name, std::ios::binary) << bytes; }

    // Runs qelprint on the script; the exit status.
    int Run(const std::string& script, const std::vector<std::string>& extra = {}) {
        Write("job.qps", script);
        // The command goes through a shell, so each path and argument is quoted.
        std::string command = Quoted(QELPRINT_PATH) + " --script " + Quoted((folder_ / "job.qps").string()) +
                              " --out " + Quoted((folder_ / "job.vtrx").string());
        for (const std::string& arg : extra) command += " " + Quoted(arg);
        // Both outputs go to files in the test's folder, where the tests can read the error text
        // back with Read("err.txt").
        command += " >" + Quoted((folder_ / "out.txt").string()) + " 2>" + Quoted((folder_ / "err.txt").string());
        // Waits for the program to end, so its files are complete when Run returns. The result is
        // a wait status and not yet the exit code.
        const int raw = std::system(command.c_str());
        // An exit code lies between 0 and 255, so -1 cannot be mistaken for one. It stands for a
        // run that did not end by a normal exit.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // A file that cannot be opened gives an empty string, not an error, so callers check the exit
    // status or the contents.
    std::string Read(const std::string& name) const {
        std::ifstream file(folder_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::vector<vtrx::Command> Stream() const {
        const std::string bytes = Read("job.vtrx");
        return vtrx::DecodeStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }

    fs::path folder_;
};

// The clip ends at y = 120 and the colour image is placed at y = 500, so it must leave no image in
// the stream. "clip none" has to come before the last image, which would be lost in the same way.
TEST_F(ImageJobTest, ImagesGoOutAsRasterImages) {
    const int status = Run(
        "page\n"
        "image half.pbm 100 100\n"
        "image half.pbm 300 100 part 0 0 8 8 copy\n"
        "image grey.pgm 100 300 40 40\n"
        "clip rect 0 0 120 120\n"
        "image colour.ppm 100 500 rop 0x6666\n"
        "clip none\n"
        "brush solid 0x000000\n"
        "image half.pbm 500 500 rop 0xC0C0\n"
        "endpage\n");
    ASSERT_EQ(status, 0) << Read("err.txt");
    const std::vector<vtrx::Command> commands = Stream();
    // Checked before the sizes are collected, since a stream that decodes with gaps could lack
    // images for another reason than the clip.
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u);
    EXPECT_EQ(vtrx::CountProblems(commands), 0u);
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (const vtrx::Command& c : commands) {
        // Images come under either of these two opcodes. Other commands, and images of other
        // opcodes, are left out of the list.
        if (c.image && (c.image->opcode == 0xF2 || c.image->opcode == 0xF4)) {
            sizes.emplace_back(c.image->width, c.image->height);
        }
    }
    // The PBM, its left half by copy, the grey image halftoned at 40 x 40; the colour
    // image is clipped away (it lies below the clip); the last PBM under the brush.
    EXPECT_EQ(sizes, (std::vector<std::pair<uint32_t, uint32_t>>{{16, 8}, {8, 8}, {40, 40}, {16, 8}}))
        << vtrx::FormatCommands(commands);
}

TEST_F(ImageJobTest, AllAsBitmapDrawsImagesIntoThePage) {
    ASSERT_EQ(Run("page\nimage half.pbm 100 100\nendpage\n", {"--devmode-bitmap"}), 0) << Read("err.txt");
    const std::vector<vtrx::Command> commands = Stream();
    EXPECT_EQ(vtrx::CountUndecodable(commands), 0u);
    size_t images = 0;
    // Counts every command that carries an image, whatever its opcode, unlike the filter of the
    // test above. How many pieces the page is sent in is left open; one is enough.
    for (const vtrx::Command& c : commands) images += c.image ? 1 : 0;
    EXPECT_GE(images, 1u);
}

// Covers a failure of the file, of the statement's words and of its place in the script. All three
// end with status 2.
TEST_F(ImageJobTest, BadImageStatementsNameTheLine) {
    struct Case {
        const char* script;
        // Part of the expected error text. It starts at the script's file name because the message
        // may carry the folder before it.
        const char* message;
    };
    const std::vector<Case> cases = {
        {"page\nimage missing.pbm 0 0\nendpage\n", "job.qps:2: cannot open image file"},
        {"page\n\nimage half.pbm 0\nendpage\n", "job.qps:3: image needs a file and a place"},
        {"image half.pbm 0 0\n", "job.qps:1: image outside a page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Write("broken.pbm", "P4 16 8\n");
        EXPECT_EQ(Run(c.script), 2);
        EXPECT_NE(Read("err.txt").find(c.message), std::string::npos) << Read("err.txt");
        // A refused script must leave no output file. The cases share one folder, so a file left
        // by an earlier case would show up here as well.
        EXPECT_FALSE(fs::exists(folder_ / "job.vtrx"));
    }
}

}  // namespace
