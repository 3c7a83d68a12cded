// The page picture: the F2 and F4 images and the downloaded glyph cells of a decoded
// stream painted onto the sheets they print on, as the printer would, and a sheet written
// as PNG.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <utility>

#include "tools/common/output_file.h"
#include "tools/vtrx_decode_parts.h"
#include "tools/vtrx_decoder.h"
#include "tools/vtrx_glyphs.h"

namespace vtrx {
namespace {

// Paper sizes in 0.1 mm, width by length as a portrait sheet; a size conversion (codes
// 258 to 271) prints on its second paper.
struct PaperSize {
    uint16_t code;
    uint16_t width;
    uint16_t length;
};

constexpr PaperSize kPaperSizes[] = {
    {1, 2159, 2794},  // Letter
    {8, 2970, 4200},  // A3
    {9, 2100, 2970},  // A4
    {11, 1480, 2100}, // A5
    {12, 2570, 3640}, // B4
    {13, 1820, 2570}, // B5
    {257, 1000, 1480},  // postcard
    {272, 1480, 2000},  // return postcard
    {273, 1050, 2350},  // envelope Yo 4
};

// The paper each size conversion prints on: A3A4, A3B4, B4A4, B4B5, A4B5, A4A3, A4B4,
// B4A3, B5A4, B5B4, UPA4, UPB5, LPB4, LPA4.
constexpr uint16_t kConversionTargets[] = {9, 12, 9, 13, 13, 8, 12, 8, 9, 12, 9, 13, 12, 9};

// The printer's unit before any FS "&": 1/600 inch.
constexpr uint32_t kDefaultUnit = 600;
constexpr uint32_t kMaxResolution = 100000;
constexpr uint16_t kDefaultPaper = 9;
// The text ROP pair, and the text shades: 16 black to 79 white, black below grey.
constexpr uint8_t kTextForeground = 0xC0;
constexpr uint8_t kTextBackground = 0xAA;
constexpr uint8_t kBlackShade = 16;
constexpr uint8_t kGreyShade = 48;
constexpr uint8_t kWhiteShade = 79;
// Largest sheet painted: A3 at 1200 dpi is far below it.
constexpr uint64_t kMaxSheetDots = uint64_t{1} << 31;

// The paper of the last FS "f" that names one.
struct PaperState {
    uint16_t code = kDefaultPaper;
    bool landscape = false;
    uint32_t userWidth = 0;   // 0.1 mm, user size (274)
    uint32_t userLength = 0;
};

// Width and length of the paper in 0.1 mm as a portrait sheet.
std::pair<uint32_t, uint32_t> PaperTenthsMm(const PaperState& paper) {
    uint16_t code = paper.code;
    if (code >= 258 && code < 258 + std::size(kConversionTargets)) code = kConversionTargets[code - 258];
    if (code == 274 && paper.userWidth > 0 && paper.userLength > 0) return {paper.userWidth, paper.userLength};
    for (const PaperSize& size : kPaperSizes) {
        if (size.code == code) return {size.width, size.length};
    }
    return {2100, 2970};
}

// A rectangle of sheet dots, right and bottom excluded.
struct DotRect {
    int64_t left, top, right, bottom;
};

// The printer's state that placing an image depends on.
class SheetPainter {
public:
    explicit SheetPainter(const RenderOptions& options)
        : asked_(std::min(options.resolution, kMaxResolution)) {}

    std::vector<PageBitmap> pages;

    void Apply(const Command& command) {
        if (const RasterImage* cell = cells_.Apply(command)) {
            Paint(*cell);
            return;
        }
        if (command.kind == CommandKind::Eject) {
            EndSheet();
            return;
        }
        const std::string& m = command.mnemonic;
        if (m == "FS &") {
            const std::optional<int64_t> value = command.Number("value");
            if (value && *value > 0 && *value <= kMaxResolution) unit_ = static_cast<uint32_t>(*value);
        } else if (m == "FS f") {
            ReadPaper(command);
        } else if (m == "FS Z") {
            clip_.reset();
        } else if (m == "B6 move" || m == "B7 move" || m == "B8 move" || m == "MA") {
            if (command.Number("x") && command.Number("y")) point_ = {*command.Number("x"), *command.Number("y")};
        } else if (m == "E0 polyline") {
            ReadPolylineEnd(command);
        } else if (m == "B1 clip-rect" || m == "B2 clip-rect") {
            const int64_t w = command.Number("width").value_or(0);
            const int64_t h = command.Number("height").value_or(0);
            clip_ = DotRect{point_.first, point_.second, point_.first + w, point_.second + h};
        } else if (m == "B5 clip-path") {
            clip_.reset();
        } else if (m == "BD text-shade") {
            textShade_ = static_cast<uint8_t>(command.Number("shade").value_or(kWhiteShade));
        } else if (m == "A6 rop") {
            foreground_ = static_cast<uint8_t>(command.Number("fg").value_or(0xEE));
            background_ = static_cast<uint8_t>(command.Number("bg").value_or(0xEE));
        } else if (command.kind == CommandKind::Image && command.image) {
            Paint(*command.image);
        }
    }

    // The sheet still open at the end of the stream, when it holds images.
    void Finish() {
        if (open_) pages.push_back(std::move(page_));
        open_ = false;
    }

private:
    void ReadPaper(const Command& command) {
        const std::optional<int64_t> code = command.Number("paper");
        if (!code) return;
        paper_.code = static_cast<uint16_t>(*code);
        paper_.landscape = command.Value("orientation") == "L";
        paper_.userWidth = static_cast<uint32_t>(std::clamp<int64_t>(command.Number("width").value_or(0), 0, 100000));
        paper_.userLength = static_cast<uint32_t>(std::clamp<int64_t>(command.Number("length").value_or(0), 0, 100000));
    }

    // The last point of "points=(x,y) (x,y)".
    void ReadPolylineEnd(const Command& command) {
        const std::string points = command.Value("points");
        const size_t open = points.rfind('(');
        const size_t comma = points.find(',', open);
        const size_t close = points.find(')', comma);
        if (open == std::string::npos || comma == std::string::npos || close == std::string::npos) return;
        const std::optional<int64_t> x = decoding::ParseInteger(std::string_view(points).substr(open + 1, comma - open - 1));
        const std::optional<int64_t> y = decoding::ParseInteger(std::string_view(points).substr(comma + 1, close - comma - 1));
        if (x && y) point_ = {*x, *y};
    }

    // Dots per inch of the sheet.
    uint32_t Resolution() const { return asked_ != 0 ? asked_ : unit_; }

    // Printer units to sheet dots, rounded down (a left or top edge) or up (a right or
    // bottom edge, a size).
    int64_t Dots(int64_t units) const {
        const int64_t scaled = units * Resolution();
        return scaled >= 0 ? scaled / unit_ : -((-scaled + unit_ - 1) / unit_);
    }
    int64_t DotsUp(int64_t units) const { return -Dots(-units); }

    // The sheet being painted, made on its first use with the paper in force.
    PageBitmap& Sheet() {
        if (open_) return page_;
        const auto [w, l] = PaperTenthsMm(paper_);
        uint64_t width = uint64_t{w} * Resolution() / 254;
        uint64_t height = uint64_t{l} * Resolution() / 254;
        if (paper_.landscape) std::swap(width, height);
        if (width * height > kMaxSheetDots) width = height = 0;
        page_ = PageBitmap{};
        page_.width = static_cast<uint32_t>(width);
        page_.height = static_cast<uint32_t>(height);
        page_.resolution = Resolution();
        page_.bytesPerRow = static_cast<uint32_t>((width + 7) / 8);
        page_.bits.assign(static_cast<size_t>(page_.bytesPerRow) * page_.height, 0);
        page_.paper = paper_.code;
        page_.landscape = paper_.landscape;
        open_ = true;
        return page_;
    }

    void EndSheet() {
        Sheet();
        pages.push_back(std::move(page_));
        open_ = false;
        clip_.reset();
        point_ = {0, 0};
    }

    // The image at the current point, scaled to its destination, cut to the clip and the
    // sheet, each dot combined with the sheet's by the ROP pair.
    void Paint(const RasterImage& image) {
        PageBitmap& sheet = Sheet();
        ++sheet.images;
        if (!image.bitsKept || image.width == 0 || image.height == 0) return;
        const bool scaled = image.opcode == 0xF4;
        const int64_t destWidth = DotsUp(scaled ? image.destWidth : image.width);
        const int64_t destHeight = DotsUp(scaled ? image.destHeight : image.height);
        if (destWidth <= 0 || destHeight <= 0) return;
        const int64_t left = Dots(point_.first);
        const int64_t top = Dots(point_.second);
        DotRect area{std::max<int64_t>(left, 0), std::max<int64_t>(top, 0),
                     std::min<int64_t>(left + destWidth, sheet.width),
                     std::min<int64_t>(top + destHeight, sheet.height)};
        if (clip_) {
            area.left = std::max(area.left, Dots(clip_->left));
            area.top = std::max(area.top, Dots(clip_->top));
            area.right = std::min(area.right, DotsUp(clip_->right));
            area.bottom = std::min(area.bottom, DotsUp(clip_->bottom));
        }
        // Under the text ROP the pattern is the text shade; otherwise it is white.
        const bool pattern = foreground_ == kTextForeground && background_ == kTextBackground && textShade_ < kGreyShade;
        for (int64_t y = area.top; y < area.bottom; ++y) {
            const uint32_t sy = static_cast<uint32_t>((y - top) * image.height / destHeight);
            uint8_t* row = sheet.bits.data() + static_cast<size_t>(y) * sheet.bytesPerRow;
            for (int64_t x = area.left; x < area.right; ++x) {
                const uint32_t sx = static_cast<uint32_t>((x - left) * image.width / destWidth);
                const bool source = image.Black(sx, sy);
                const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
                const bool dest = (row[x / 8] & mask) != 0;
                // The printer's code indexed by pattern, source and destination.
                const uint8_t code = source ? foreground_ : background_;
                const bool black = (code >> ((pattern ? 4 : 0) | (source ? 2 : 0) | (dest ? 1 : 0)) & 1) != 0;
                row[x / 8] = static_cast<uint8_t>(black ? row[x / 8] | mask : row[x / 8] & ~mask);
            }
        }
    }

    const uint32_t asked_;
    uint32_t unit_ = kDefaultUnit;
    PaperState paper_;
    std::pair<int64_t, int64_t> point_{0, 0};
    std::optional<DotRect> clip_;
    uint8_t foreground_ = 0xEE;
    uint8_t background_ = 0xEE;
    uint8_t textShade_ = kBlackShade;
    DownloadedCells cells_;
    PageBitmap page_;
    bool open_ = false;
};

// libpng's writer over an open file; false when libpng reports an error, which it
// does by jumping back here (only plain values live across the jump).
bool WritePngRows(std::FILE* file, const PageBitmap& page, uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, page.width, page.height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Dots per metre: dots per inch / 0.0254.
    const png_uint_32 perMetre = static_cast<png_uint_32>((uint64_t{page.resolution} * 10000 + 127) / 254);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (uint32_t y = 0; y < page.height; ++y) {
        // Greyscale PNG has 0 for black; the sheet has 1.
        const uint8_t* bits = page.bits.data() + static_cast<size_t>(y) * page.bytesPerRow;
        for (uint32_t i = 0; i < page.bytesPerRow; ++i) row[i] = static_cast<uint8_t>(~bits[i]);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool PageBitmap::Black(uint32_t x, uint32_t y) const {
    if (x >= width || y >= height || x / 8 >= bytesPerRow) return false;
    const size_t at = static_cast<size_t>(y) * bytesPerRow + x / 8;
    return at < bits.size() && (bits[at] >> (7 - x % 8) & 1) != 0;
}

std::vector<PageBitmap> RenderPages(const std::vector<Command>& commands, const RenderOptions& options) {
    SheetPainter painter(options);
    for (const Command& command : commands) painter.Apply(command);
    painter.Finish();
    return std::move(painter.pages);
}

bool WritePng(const PageBitmap& page, const std::string& path, std::string* error) {
    const size_t size = static_cast<size_t>(page.bytesPerRow) * page.height;
    if (page.width == 0 || page.height == 0 || page.bytesPerRow < (uint64_t{page.width} + 7) / 8 ||
        page.bits.size() < size) {
        *error = "the sheet has no dots, or fewer bytes than its size";
        return false;
    }
    // The picture is made in memory, so the file is written whole or not at all.
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* file = open_memstream(&buffer, &length);
    if (file == nullptr) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> row(page.bytesPerRow);
    const bool written = WritePngRows(file, page, row.data());
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::free(buffer);
        *error = "cannot write '" + path + "': " + (written ? "out of memory" : "libpng failed");
        return false;
    }
    *error = qeltool::WriteOutputFile(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer), length));
    std::free(buffer);
    if (!error->empty()) return false;
    return true;
}

}  // namespace vtrx
