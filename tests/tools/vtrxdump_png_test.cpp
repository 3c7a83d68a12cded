// The sheets of a stream painted from its raster images, as the printer would print
// them: placement at the printer's point, the clip, the printer's scaling, 300-dpi
// units, the ROP pair, the paper and its orientation, one sheet per eject; then the
// PNG files vtrxdump writes of them.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/vtrx_decoder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Bytes from hex digit pairs; blanks between them are skipped.
Bytes Hex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// The text's own bytes.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Cat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Graphics mode after an A4 portrait page set-up at 600 dpi.
const Bytes kA4At600 = Text("\x1c&600.\x1c" "fPA4.\x1cY");

// The black dots of a sheet, left to right and top to bottom.
std::vector<std::pair<uint32_t, uint32_t>> BlackDots(const vtrx::PageBitmap& page) {
    std::vector<std::pair<uint32_t, uint32_t>> dots;
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint8_t* row = page.bits.data() + static_cast<size_t>(y) * page.bytesPerRow;
        for (uint32_t i = 0; i < page.bytesPerRow; ++i) {
            if (row[i] == 0) continue;
            for (uint32_t b = 0; b < 8; ++b) {
                if ((row[i] >> (7 - b) & 1) != 0) dots.emplace_back(i * 8 + b, y);
            }
        }
    }
    return dots;
}

using Dots = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(SheetPictures, ImagesLandWhereThePrinterPutsThem) {
    struct Case {
        const char* what;
        Bytes stream;
        Dots black;
        uint32_t dpi = 0;  // the sheet's resolution asked for; 0: the printer's unit
    };
    const std::vector<Case> cases = {
        // B6 move to (8, 100); F2 raw 16 x 2: C0 01 / 00 80.
        {"a raw image at the printer's point", Cat({kA4At600, Hex("B6080064 F2000000 00100002 00000004 C001 0080")}),
         {{8, 100}, {9, 100}, {23, 100}, {16, 101}}},
        // Clip 1 row x 9 dots at (8, 100): the dot at x 23 and the second row are cut.
        {"cut by the clip rectangle", Cat({kA4At600, Hex("B6080064 B1010009 F2000000 00100002 00000004 C001 0080")}),
         {{8, 100}, {9, 100}}},
        // Character mode forgets the clip.
        {"the clip forgotten in character mode",
         Cat({kA4At600, Hex("B6080064 B1010009 1C5A 1C59 F2000000 00100002 00000004 C001 0080")}),
         {{8, 100}, {9, 100}, {23, 100}, {16, 101}}},
        // F4: 8 x 1 scaled by the printer to 16 x 2; only its 3 dots wide image is painted.
        {"scaled by the printer", Cat({kA4At600, Hex("B6000000 F4000000 00030001 00060002 00000001 A0")}),
         {{0, 0}, {1, 0}, {4, 0}, {5, 0}, {0, 1}, {1, 1}, {4, 1}, {5, 1}}},
        // A sheet of 300 dpi: the point (20, 10) in 600-dpi units is dot (10, 5), and the
        // doubled destination of F4 is the image's own size.
        {"painted at 300 dpi", Cat({kA4At600, Hex("B614000A F4000000 00080001 00100002 00000001 81")}),
         {{10, 5}, {17, 5}}, 300},
        // F2 at its own size in 600-dpi units: half as many dots at 300 dpi.
        {"an own-size image at 300 dpi", Cat({kA4At600, Hex("B6000000 F2000000 00080001 00000001 C3")}),
         {{0, 0}, {3, 0}}, 300},
        // Copy (CC CC): the white dots clear what was black; EE EE only adds black.
        {"the ROP pair",
         Cat({kA4At600, Hex("B6000000 F2000000 00080001 00000001 FF"), Hex("A600CCCC F2000000 00080001 00000001 0F"),
              Hex("B6000001 F2000000 00080001 00000001 F0 A600EEEE F2000000 00080001 00000001 0F")}),
         {{4, 0}, {5, 0}, {6, 0}, {7, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        // Row code 84 FF 80 04 80: two rows of four FF; off the sheet's left edge by 16 dots.
        {"coded rows, cut at the sheet's edge", Cat({kA4At600, Hex("B6F00002 F2000020 00200002 00000005 84FF800480")}),
         [] {
             Dots dots;
             for (uint32_t y = 2; y < 4; ++y) {
                 for (uint32_t x = 0; x < 16; ++x) dots.emplace_back(x, y);
             }
             return dots;
         }()},
        // E0's last point is the printer's point.
        {"a polyline moves the point", Cat({kA4At600, Hex("B6000000 E0000001 00200030 F2000000 00080001 00000001 80")}),
         {{32, 48}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<vtrx::Command> commands = vtrx::DecodeStream(c.stream);
        ASSERT_EQ(vtrx::CountUndecodable(commands), 0u) << vtrx::FormatCommands(commands);
        ASSERT_EQ(vtrx::CountProblems(commands), 0u) << vtrx::FormatCommands(commands);
        vtrx::RenderOptions options;
        options.resolution = c.dpi;
        const std::vector<vtrx::PageBitmap> pages = vtrx::RenderPages(commands, options);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].resolution, c.dpi != 0 ? c.dpi : 600u);
        EXPECT_EQ(BlackDots(pages[0]), c.black);
    }
}

TEST(SheetPictures, EachEjectEndsASheetOfItsPaper) {
    const Bytes stream =
        Cat({kA4At600, Hex("B6000000 F2000000 00080001 00000001 80"), Text("\x1cZ\r\x0c"),
             Text("\x1c" "fLB4."), Text("\x1cZ\r\x0c"),  // a blank landscape B4 sheet
             // A printer unit of 1/300 inch, a size conversion, no eject.
             Text("\x1c&300.\x1c" "fPA3A4.\x1cY"), Hex("B6020002 F2000000 00080001 00000001 80"),
             Text("\x1c&0.")});
    const std::vector<vtrx::PageBitmap> pages = vtrx::RenderPages(vtrx::DecodeStream(stream));
    ASSERT_EQ(pages.size(), 3u);
    struct Sheet {
        uint32_t width, height, resolution;
        uint16_t paper;
        bool landscape;
        size_t images;
        Dots black;
    };
    // Sizes in dots: 0.1 mm x dpi / 254. A3->A4 prints on A4.
    const std::vector<Sheet> sheets = {
        {4960, 7015, 600, 9, false, 1, {{0, 0}}},
        {8598, 6070, 600, 12, true, 0, {}},
        {2480, 3507, 300, 258, false, 1, {{2, 2}}},
    };
    for (size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].width, sheets[i].width);
        EXPECT_EQ(pages[i].height, sheets[i].height);
        EXPECT_EQ(pages[i].resolution, sheets[i].resolution);
        EXPECT_EQ(pages[i].paper, sheets[i].paper);
        EXPECT_EQ(pages[i].landscape, sheets[i].landscape);
        EXPECT_EQ(pages[i].images, sheets[i].images);
        EXPECT_EQ(BlackDots(pages[i]), sheets[i].black);
    }
    // A stream without ejects or images has no sheet.
    EXPECT_TRUE(vtrx::RenderPages(vtrx::DecodeStream(Text("\x1c&600.\x1c" "fPA4.\x1c&0."))).empty());
}

// ---- the PNG files ----------------------------------------------------------------------

// A PNG read back as 8-bit grey, with its header's bit depth and colour type.
struct ReadBack {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
    std::vector<uint8_t> grey;
    bool hasResolution = false;
    uint32_t perMetre = 0;
};

ReadBack ReadPng(const std::string& path) {
    ReadBack back;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 26) return back;
    back.bitDepth = static_cast<uint8_t>(bytes[24]);
    back.colourType = static_cast<uint8_t>(bytes[25]);
    const size_t phys = bytes.find("pHYs");
    if (phys != std::string::npos && phys + 8 <= bytes.size()) {
        back.hasResolution = true;
        for (size_t i = 4; i < 8; ++i) back.perMetre = back.perMetre << 8 | static_cast<uint8_t>(bytes[phys + i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return back;
    image.format = PNG_FORMAT_GRAY;
    back.width = image.width;
    back.height = image.height;
    back.grey.resize(PNG_IMAGE_SIZE(image));
    back.ok = png_image_finish_read(&image, nullptr, back.grey.data(), 0, nullptr) != 0;
    return back;
}

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vtrxdump-png-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    std::string Write(const std::string& name, const Bytes& bytes) {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

    // vtrxdump's exit status with the arguments; its error output in err_.
    int Run(const std::vector<std::string>& args) {
        std::string command = std::string("'") + VTRXDUMP_PATH + "'";
        for (const std::string& arg : args) command += " '" + arg + "'";
        command += " >/dev/null 2>'" + Path("stderr.txt") + "'";
        const int raw = std::system(command.c_str());
        std::ifstream err(Path("stderr.txt"));
        err_.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // The files of the folder other than the stream and the error output.
    std::vector<std::string> Pictures() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name != "stderr.txt" && name != "job.vtrx") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    std::string err_;
};

TEST_F(PictureFiles, SheetGoesToAOneBitPngWithItsResolution) {
    vtrx::PageBitmap page;
    page.width = 10;
    page.height = 3;
    page.resolution = 600;
    page.bytesPerRow = 2;
    page.bits = {0x80, 0x40, 0x00, 0x00, 0xFF, 0xC0};  // (0,0), (9,0), row 2 whole
    std::string error;
    ASSERT_TRUE(vtrx::WritePng(page, Path("sheet.png"), &error)) << error;
    const ReadBack back = ReadPng(Path("sheet.png"));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.bitDepth, 1);
    EXPECT_EQ(back.colourType, PNG_COLOR_TYPE_GRAY);
    EXPECT_TRUE(back.hasResolution);
    EXPECT_EQ(back.perMetre, 23622u);  // 600 dpi
    ASSERT_EQ(back.width, 10u);
    ASSERT_EQ(back.height, 3u);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 10; ++x) {
            EXPECT_EQ(back.grey[y * 10 + x], page.Black(x, y) ? 0 : 255) << x << " " << y;
        }
    }
    EXPECT_EQ(Pictures(), std::vector<std::string>{"sheet.png"});  // no temporary file left

    // A sheet without dots, and a folder that does not exist, write nothing.
    EXPECT_FALSE(vtrx::WritePng(vtrx::PageBitmap{}, Path("empty.png"), &error));
    EXPECT_FALSE(vtrx::WritePng(page, Path("missing/sheet.png"), &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(Pictures(), std::vector<std::string>{"sheet.png"});
}

TEST_F(PictureFiles, VtrxdumpWritesOnePicturePerSheet) {
    const Bytes image = Hex("B6000000 F2000000 00080001 00000001 80");
    const Bytes eject = Text("\x1cZ\r\x0c");
    struct Case {
        const char* what;
        Bytes stream;
        std::string name;
        std::vector<std::string> files;
        int status;
    };
    const std::vector<Case> cases = {
        {"one sheet: the name as given", Cat({kA4At600, image, eject}), "page.png", {"page.png"}, 0},
        {"two sheets: numbered", Cat({kA4At600, image, eject, Text("\x1cY"), image, eject}), "page.png",
         {"page-1.png", "page-2.png"}, 0},
        {"numbered after a name without .png", Cat({kA4At600, eject, eject}), "sheet",
         {"sheet-1.png", "sheet-2.png"}, 0},
        {"no sheet: nothing written", Text("\x1c&600.\x1c&0."), "page.png", {}, 0},
        {"a folder that does not exist", Cat({kA4At600, image, eject}), "missing/page.png", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Pictures()) fs::remove(folder_ / name);
        const std::string stream = Write("job.vtrx", c.stream);
        EXPECT_EQ(Run({"--png", Path(c.name), stream}), c.status) << err_;
        EXPECT_EQ(Pictures(), c.files) << err_;
        if (c.status != 0) {
            EXPECT_NE(err_.find("missing"), std::string::npos) << err_;
        }
    }
    // The first picture of the two sheets holds the image's dot.
    for (const std::string& name : Pictures()) fs::remove(folder_ / name);
    ASSERT_EQ(Run({"--png", Path("page.png"), Write("job.vtrx", Cat({kA4At600, image, eject}))}), 0) << err_;
    const ReadBack back = ReadPng(Path("page.png"));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.width, 4960u);
    EXPECT_EQ(back.height, 7015u);
    EXPECT_EQ(back.grey[0], 0);
    EXPECT_EQ(back.grey[1], 255);
    // The same sheet at 300 dpi.
    ASSERT_EQ(Run({"--png", Path("page.png"), "--dpi", "300", Path("job.vtrx")}), 0) << err_;
    EXPECT_EQ(ReadPng(Path("page.png")).width, 2480u);
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"--png"}, {"--dpi", "300", Path("job.vtrx")}, {"--png", Path("page.png"), "--dpi", "0", Path("job.vtrx")},
             {"--png", Path("page.png"), "--dpi", "x", Path("job.vtrx")}}) {
        EXPECT_EQ(Run(wrong), 2) << wrong[0];
    }
}

}  // namespace
