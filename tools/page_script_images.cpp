// The image statement of page scripts and the image files it reads: PBM, PGM and PPM
// (plain and raw) by a small reader of their own, PNG through libpng.
#include "tools/page_script_images.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/common/devmode_fields.h"

namespace page_script {

namespace {

using qeltool::ParseNumber;

// Largest image side and pixel count a script may place (the engine keeps a copy): room
// for a whole A3 page at 600 dpi (7016 x 9921 dots) and a little more.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = uint64_t{96} << 20;

constexpr uint32_t kRopSourceCopy = 0xCCCC;

// The bytes of an image file, as read or as mapped.
struct Span {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    size_t size() const { return length; }
    const uint8_t* data() const { return bytes; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
};

// ---- PBM, PGM, PPM --------------------------------------------------------------------------

// The bytes of a netpbm file and a position in them; comments run from '#' to the end
// of the line in the header and in plain data.
class NetpbmInput {
public:
    explicit NetpbmInput(Span bytes) : bytes_(bytes) {}

    // The next decimal number after blanks and comments; false when there is none.
    bool Number(uint32_t* out) {
        SkipBlanks();
        uint64_t value = 0;
        size_t digits = 0;
        while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
            value = value * 10 + (bytes_[at_++] - '0');
            if (value > UINT32_MAX) return false;
            ++digits;
        }
        *out = static_cast<uint32_t>(value);
        return digits > 0;
    }
    // A plain PBM pixel: the next '0' or '1', blanks between them optional.
    bool Bit(uint32_t* out) {
        SkipBlanks();
        if (at_ >= bytes_.size() || (bytes_[at_] != '0' && bytes_[at_] != '1')) return false;
        *out = bytes_[at_++] - '0';
        return true;
    }
    // The single blank that ends the header of a raw file.
    bool EndOfHeader() {
        if (at_ >= bytes_.size() || !IsBlank(bytes_[at_])) return false;
        ++at_;
        return true;
    }
    size_t Left() const { return bytes_.size() - at_; }
    const uint8_t* Here() const { return bytes_.data() + at_; }
    void Skip(size_t n) { at_ += n; }

private:
    static bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    void SkipBlanks() {
        while (at_ < bytes_.size()) {
            if (IsBlank(bytes_[at_])) {
                ++at_;
            } else if (bytes_[at_] == '#') {
                while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
            } else {
                break;
            }
        }
    }

    Span bytes_;
    size_t at_ = 2;  // after the magic number
};

std::string CheckSize(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return "the image has no pixels";
    if (width > kMaxImageSide || height > kMaxImageSide || uint64_t{width} * height > kMaxImagePixels) {
        return "the image is larger than " + std::to_string(kMaxImageSide) + " pixels a side or " +
               std::to_string(kMaxImagePixels) + " pixels";
    }
    return {};
}

// P1 (plain) and P4 (raw) bitmaps: 1 is black, rows padded to whole bytes.
std::string DecodePbm(Span bytes, bool raw, ImageData* out) {
    NetpbmInput in(bytes);
    uint32_t width = 0;
    uint32_t height = 0;
    if (!in.Number(&width) || !in.Number(&height)) return "the PBM header has no width and height";
    std::string wrong = CheckSize(width, height);
    if (!wrong.empty()) return wrong;
    const size_t rowBytes = (size_t{width} + 7) / 8;
    // The data is checked to be there before anything is allocated for it: a raw row is
    // rowBytes bytes, a plain pixel at least one character.
    if (raw && !in.EndOfHeader()) return "the PBM header does not end in a blank";
    if (in.Left() < (raw ? rowBytes * height : size_t{width} * height)) {
        return raw ? "the PBM data is shorter than its rows" : "the PBM data ends before its pixels";
    }
    out->kind = ImagePixels::Mono;
    out->width = width;
    out->height = height;
    if (raw) {
        out->bytes.assign(in.Here(), in.Here() + rowBytes * height);
        // The bits beyond the width are not the image's.
        if (width % 8 != 0) {
            for (uint32_t y = 0; y < height; ++y) out->bytes[y * rowBytes + rowBytes - 1] &= 0xFF00u >> (width % 8);
        }
        return {};
    }
    out->bytes.assign(rowBytes * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t bit = 0;
            if (!in.Bit(&bit)) return "the PBM data ends before its pixels";
            if (bit != 0) out->bytes[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        }
    }
    return {};
}

// P2, P5 (grey) and P3, P6 (colour): samples scaled from maxval to 0..255.
std::string DecodeGreyOrColour(Span bytes, bool raw, bool colour, ImageData* out) {
    NetpbmInput in(bytes);
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxval = 0;
    if (!in.Number(&width) || !in.Number(&height) || !in.Number(&maxval)) {
        return "the header has no width, height and maximum value";
    }
    if (maxval == 0 || maxval > 65535) return "the maximum value is not 1 to 65535";
    std::string wrong = CheckSize(width, height);
    if (!wrong.empty()) return wrong;
    const uint32_t channels = colour ? 3 : 1;
    const size_t samples = size_t{width} * height * channels;
    const uint32_t sampleBytes = maxval > 255 ? 2 : 1;
    // As for PBM, before allocating: a plain sample is at least one digit.
    if (raw && !in.EndOfHeader()) return "the header does not end in a blank";
    if (raw && in.Left() < samples * sampleBytes) return "the data is shorter than its pixels";
    if (!raw && in.Left() < samples) return "the data ends before its pixels";
    out->kind = colour ? ImagePixels::Rgb : ImagePixels::Gray;
    out->width = width;
    out->height = height;
    out->bytes.assign(samples, 0);
    for (size_t i = 0; i < samples; ++i) {
        uint32_t sample = 0;
        if (raw) {
            sample = sampleBytes == 2 ? (uint32_t{in.Here()[0]} << 8 | in.Here()[1]) : in.Here()[0];
            in.Skip(sampleBytes);
        } else if (!in.Number(&sample)) {
            return "the data ends before its pixels";
        }
        if (sample > maxval) return "a sample is above the maximum value";
        out->bytes[i] = static_cast<uint8_t>((sample * 255 + maxval / 2) / maxval);
    }
    return {};
}

// ---- PNG -----------------------------------------------------------------------------------------

// libpng reads from memory through this.
struct PngSource {
    Span bytes;
    size_t at;
};

void ReadPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->bytes.size() - source->at < length) png_error(png, "the PNG data ends early");
    std::memcpy(data, source->bytes.data() + source->at, length);
    source->at += length;
}

// Why libpng stopped, kept for the message.
struct PngFailure {
    char text[200];
};

void PngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->text, sizeof(failure->text), "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// What libpng reads into, kept on the heap: the reading may jump back out of the
// function that fills it.
struct PngPixels {
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
};

// The libpng calls as 8-bit RGBA rows; on an error libpng jumps back here, so nothing in
// this function has anything to destroy. FALSE with the reason in the failure text.
bool ReadPngPixels(png_structp png, png_infop info, PngSource* source, PngFailure* failure, PngPixels* pixels) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_read_fn(png, source, ReadPngBytes);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    pixels->width = png_get_image_width(png, info);
    pixels->height = png_get_image_height(png, info);
    if (uint64_t{pixels->width} * pixels->height > kMaxImagePixels) {
        std::snprintf(failure->text, sizeof(failure->text), "the image has more than %llu pixels",
                      static_cast<unsigned long long>(kMaxImagePixels));
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{pixels->width} * 4) {
        std::snprintf(failure->text, sizeof(failure->text), "it does not read as 8-bit RGBA");
        return false;
    }
    pixels->rgba.resize(size_t{pixels->width} * pixels->height * 4);
    pixels->rows.resize(pixels->height);
    for (png_uint_32 y = 0; y < pixels->height; ++y) pixels->rows[y] = &pixels->rgba[size_t{y} * pixels->width * 4];
    png_read_image(png, pixels->rows.data());
    png_read_end(png, nullptr);
    return true;
}

// Any PNG as 8-bit RGB; transparency is laid over white, as on paper.
std::string DecodePng(Span bytes, ImageData* out) {
    PngFailure failure{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, PngError, PngWarning);
    if (png == nullptr) return "libpng cannot start";
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "libpng cannot start";
    }
    PngSource source{bytes, 0};
    auto pixels = std::make_unique<PngPixels>();
    const bool read = ReadPngPixels(png, info, &source, &failure, pixels.get());
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) return std::string("not a PNG image that can be read: ") + failure.text;
    std::string wrong = CheckSize(pixels->width, pixels->height);
    if (!wrong.empty()) return wrong;

    out->kind = ImagePixels::Rgb;
    out->width = pixels->width;
    out->height = pixels->height;
    const size_t count = size_t{pixels->width} * pixels->height;
    out->bytes.resize(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t alpha = pixels->rgba[i * 4 + 3];
        for (size_t c = 0; c < 3; ++c) {
            const uint32_t value = pixels->rgba[i * 4 + c];
            out->bytes[i * 3 + c] = static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
    return {};
}

// ---- the statement -------------------------------------------------------------------------------

// A whole pixel of the statement's numbers.
bool Pixel(const std::string& word, int64_t low, int64_t high, int32_t* out) {
    int64_t value = 0;
    if (!ParseNumber(word, low, high, &value)) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

constexpr int64_t kMaxPlace = 1000000;

}  // namespace

namespace {

// The image's pixels from its bytes, by the file's own signature.
std::string DecodeSpan(Span bytes, ImageData* out) {
    static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) return DecodePng(bytes, out);
    if (bytes.size() >= 2 && bytes[0] == 'P') {
        switch (bytes[1]) {
            case '1': return DecodePbm(bytes, false, out);
            case '4': return DecodePbm(bytes, true, out);
            case '2': return DecodeGreyOrColour(bytes, false, false, out);
            case '5': return DecodeGreyOrColour(bytes, true, false, out);
            case '3': return DecodeGreyOrColour(bytes, false, true, out);
            case '6': return DecodeGreyOrColour(bytes, true, true, out);
            default: break;
        }
    }
    return "not a PBM, PGM, PPM or PNG image";
}

// The bytes of a regular file in one read into memory that is not zeroed first (a page
// image is megabytes); not valid for other files (pipes, devices) or when reading fails.
// The file is read, not mapped, so that one cut short meanwhile cannot fault the reader.
class WholeFile {
public:
    explicit WholeFile(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            const size_t size = static_cast<size_t>(st.st_size);
            bytes_.reset(new (std::nothrow) uint8_t[size]);
            size_t got = 0;
            bool failed = bytes_ == nullptr;
            while (!failed && got < size) {
                const ssize_t n = read(fd, bytes_.get() + got, size - got);
                if (n < 0 && errno == EINTR) continue;
                failed = n < 0;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            // A file that shrank meanwhile is decoded as it now is; one that could not be
            // read goes the stream's way, which reports it.
            valid_ = !failed;
            length_ = got;
        }
        close(fd);
    }
    bool Valid() const { return valid_; }
    Span Bytes() const { return Span{bytes_.get(), length_}; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t length_ = 0;
    bool valid_ = false;
};

}  // namespace

std::string DecodeImage(const std::vector<uint8_t>& bytes, ImageData* out) {
    return DecodeSpan(Span{bytes.data(), bytes.size()}, out);
}

std::string ReadImageFile(const std::string& path, ImageData* out) {
    std::string wrong;
    const WholeFile whole(path);
    if (whole.Valid()) {
        wrong = DecodeSpan(whole.Bytes(), out);
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) return "cannot open image file " + path;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) return "cannot read image file " + path;
        wrong = DecodeImage(bytes, out);
    }
    return wrong.empty() ? wrong : path + ": " + wrong;
}

// image FILE X Y [W H] [part LEFT TOP RIGHT BOTTOM] [rop ROP4] [copy]
std::string ParseImageWords(const std::vector<std::string>& words, ScriptImage* out) {
    static const char* const kForm =
        "image FILE X Y [W H] [part LEFT TOP RIGHT BOTTOM] [rop ROP4] [copy] [plg X2 Y2 X3 Y3 [mode N]]";
    if (words.size() < 4) return std::string("image needs a file and a place: ") + kForm;
    out->file = words[1];
    if (out->file.empty()) return "image needs a file name";
    if (!Pixel(words[2], -kMaxPlace, kMaxPlace, &out->x) || !Pixel(words[3], -kMaxPlace, kMaxPlace, &out->y)) {
        return "'" + words[2] + " " + words[3] + "' is not a place in whole pixels";
    }
    size_t i = 4;
    if (i + 1 < words.size() && words[i] != "part" && words[i] != "rop" && words[i] != "copy" && words[i] != "plg" &&
        words[i] != "mode") {
        int32_t w = 0;
        int32_t h = 0;
        if (!Pixel(words[i], 1, kMaxPlace, &w) || !Pixel(words[i + 1], 1, kMaxPlace, &h)) {
            return "'" + words[i] + " " + words[i + 1] + "' is not a size of 1 to " + std::to_string(kMaxPlace) +
                   " pixels";
        }
        out->width = static_cast<uint32_t>(w);
        out->height = static_cast<uint32_t>(h);
        i += 2;
    }
    bool ropGiven = false;
    bool modeGiven = false;
    while (i < words.size()) {
        const std::string& word = words[i];
        if (word == "part" && i + 4 < words.size()) {
            int32_t v[4] = {};
            for (size_t k = 0; k < 4; ++k) {
                if (!Pixel(words[i + 1 + k], -kMaxPlace, kMaxPlace, &v[k])) {
                    return "'" + words[i + 1 + k] + "' is not a whole pixel for image part";
                }
            }
            if (v[2] <= v[0] || v[3] <= v[1]) return "the image part has no pixels (right and bottom after left and top)";
            out->part = true;
            out->source = ImagePart{v[0], v[1], v[2], v[3]};
            i += 5;
        } else if (word == "rop" && i + 1 < words.size()) {
            int64_t rop = 0;
            if (!ParseNumber(words[i + 1], 0, 0xFFFF, &rop)) return "'" + words[i + 1] + "' is not a ROP4 (0 to 0xFFFF)";
            out->rop4 = static_cast<uint32_t>(rop);
            ropGiven = true;
            i += 2;
        } else if (word == "copy") {
            if (out->call == ImageCall::PlgBlt) return "copy and plg are two ways to place an image: give one";
            out->call = ImageCall::CopyBits;
            ++i;
        } else if (word == "plg" && i + 4 < words.size()) {
            if (out->call == ImageCall::CopyBits) return "copy and plg are two ways to place an image: give one";
            for (size_t k = 0; k < 4; ++k) {
                if (!Pixel(words[i + 1 + k], -kMaxPlace, kMaxPlace, &out->corners[k])) {
                    return "'" + words[i + 1 + k] + "' is not a whole pixel for an image corner";
                }
            }
            out->call = ImageCall::PlgBlt;
            i += 5;
        } else if (word == "mode" && i + 1 < words.size()) {
            int64_t mode = 0;
            if (!ParseNumber(words[i + 1], 1, 4, &mode)) return "'" + words[i + 1] + "' is not a stretch mode (1 to 4)";
            out->mode = static_cast<uint32_t>(mode);
            modeGiven = true;
            i += 2;
        } else {
            return "'" + word + "' is not part of an image statement: " + kForm;
        }
    }
    if (out->call == ImageCall::PlgBlt) {
        if (out->width != 0) return "plg places the image on its corners: leave out W H";
        if (ropGiven) return "plg is a copy onto the parallelogram: leave out rop";
        // The corners are the parallelogram's: three in a line leave nothing to draw.
        const int64_t ax = int64_t{out->corners[0]} - out->x, ay = int64_t{out->corners[1]} - out->y;
        const int64_t bx = int64_t{out->corners[2]} - out->x, by = int64_t{out->corners[3]} - out->y;
        if (ax * by - ay * bx == 0) return "the image's three corners lie in a line";
    } else if (modeGiven) {
        return "mode is the stretch mode of plg";
    }
    if (out->width != 0) {
        if (out->call == ImageCall::CopyBits) return "copy places the image at its own size: leave out W H";
        if (ropGiven && out->rop4 != kRopSourceCopy) return "a scaled image is a halftoned copy: leave out rop";
        out->call = ImageCall::StretchBlt;
    } else if (out->call == ImageCall::CopyBits && ropGiven) {
        return "copy is a plain copy: leave out rop";
    }
    return {};
}

}  // namespace page_script
