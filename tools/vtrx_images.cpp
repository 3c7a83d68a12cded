// The decoder's images: F2 / F4 commands, and the image data of those and of the glyph
// downloads decoded back into rows (raw rows, row-delta coding, glyph strips).
#include <optional>
#include <string>

#include "tools/vtrx_decode_parts.h"

namespace vtrx::decoding {
namespace {

// Largest decoded image kept in a record (an A3 page at 600 dpi is under 9 MiB).
constexpr size_t kMaxKeptImageBytes = size_t{64} << 20;
// Longest row a coded image may have: a 16-bit width in dots needs 8192 bytes; longer
// rows are allowed for sources wider than the image, up to this bound.
constexpr size_t kMaxCodedRowBytes = 65536;

// Reads the extension of a long row-code item: 0xFF bytes adding 255, then one byte.
std::optional<uint64_t> ReadExtension(std::span<const uint8_t> data, size_t& p) {
    uint64_t sum = 0;
    while (p < data.size()) {
        const uint8_t byte = data[p++];
        sum += byte;
        if (byte != 0xFF) return sum;
    }
    return std::nullopt;
}

// Decodes RowDeltaCompression rows into the image. The row length is that of the first
// row (the blt senders may code rows longer than the width needs); every later row must
// code as many bytes. Returns the problems found, "" when none.
std::string DecodeCodedRows(std::span<const uint8_t> data, RasterImage& image) {
    std::vector<uint8_t> seed;
    std::vector<uint8_t> row;
    size_t p = 0;
    uint32_t rows = 0;
    while (p < data.size()) {
        if (rows == image.height) {
            return "the code goes on for " + std::to_string(data.size() - p) + " bytes after the last of " +
                   std::to_string(image.height) + " rows";
        }
        const bool first = rows == 0;
        const std::string where = "row " + std::to_string(rows) + ": ";
        row.clear();
        for (;;) {
            if (p >= data.size()) return where + "the data ends before its end byte 80";
            const uint8_t item = data[p++];
            if (item == 0x80) break;
            uint64_t n = 0;
            enum { kCopy, kLiteral, kRepeat } action = kCopy;
            if (item >= 0x01 && item <= 0x3E) {
                n = item;
                action = kCopy;
            } else if (item >= 0x40 && item <= 0x7E) {
                n = item - 0x40u;
                action = kLiteral;
            } else if (item >= 0x81 && item <= 0xBE) {
                n = item - 0x80u;
                action = kRepeat;
            } else if (item == 0x3F || item == 0x7F || item == 0xBF) {
                const std::optional<uint64_t> extension = ReadExtension(data, p);
                if (!extension) return where + "the count of a long item runs past the data";
                n = 63 + *extension;
                action = item == 0x3F ? kCopy : (item == 0x7F ? kLiteral : kRepeat);
            } else {
                return where + "byte " + HexByte(item) + " is no row-code item";
            }
            const uint64_t limit = first ? kMaxCodedRowBytes : seed.size();
            if (row.size() + n > limit) {
                return where + "items code more than " + std::to_string(limit) + " bytes";
            }
            switch (action) {
            case kCopy:
                for (uint64_t i = 0; i < n; ++i) {
                    const size_t at = row.size();
                    row.push_back(at < seed.size() ? seed[at] : 0);
                }
                break;
            case kLiteral:
                if (n > data.size() - p) return where + "a literal runs past the data";
                row.insert(row.end(), data.begin() + static_cast<ptrdiff_t>(p),
                           data.begin() + static_cast<ptrdiff_t>(p + n));
                p += n;
                break;
            case kRepeat:
                if (p >= data.size()) return where + "a repeat has no byte to repeat";
                row.insert(row.end(), static_cast<size_t>(n), data[p++]);
                break;
            }
        }
        if (first) {
            image.bytesPerRow = static_cast<uint32_t>(row.size());
            image.bitsKept = static_cast<uint64_t>(image.bytesPerRow) * image.height <= kMaxKeptImageBytes;
        } else if (row.size() != seed.size()) {
            return where + "codes " + std::to_string(row.size()) + " bytes, the rows above " +
                   std::to_string(seed.size());
        }
        if (image.bitsKept) image.bits.insert(image.bits.end(), row.begin(), row.end());
        seed.swap(row);
        image.rowsDecoded = ++rows;
    }
    if (rows < image.height) {
        return "the data holds " + std::to_string(rows) + " of " + std::to_string(image.height) + " rows";
    }
    if (static_cast<uint64_t>(image.bytesPerRow) * 8 < image.width) {
        return "rows of " + std::to_string(image.bytesPerRow) + " bytes are too short for " +
               std::to_string(image.width) + " dots";
    }
    return {};
}

// Raw rows: H rows of L / H bytes.
std::string DecodeRawRows(std::span<const uint8_t> data, RasterImage& image) {
    if (data.size() % image.height != 0) {
        return std::to_string(data.size()) + " bytes are not " + std::to_string(image.height) +
               " rows of equal length";
    }
    image.bytesPerRow = static_cast<uint32_t>(data.size() / image.height);
    image.rowsDecoded = image.height;
    image.bitsKept = data.size() <= kMaxKeptImageBytes;
    if (image.bitsKept) image.bits.assign(data.begin(), data.end());
    if (static_cast<uint64_t>(image.bytesPerRow) * 8 < image.width) {
        return "rows of " + std::to_string(image.bytesPerRow) + " bytes are too short for " +
               std::to_string(image.width) + " dots";
    }
    return {};
}

// Big-endian loads inside image data whose size the caller has checked.
uint32_t LoadU32(std::span<const uint8_t> data, size_t at) {
    return static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
           static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
}

uint16_t LoadU16(std::span<const uint8_t> data, size_t at) {
    return static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
}

// The image's data decoded by its kind; the problem found, "" when none.
std::string DecodeImageData(std::span<const uint8_t> data, RasterImage& image) {
    image.dataLength = static_cast<uint32_t>(data.size());
    if (image.kind != kGlyphStrips && image.height == 0) {
        return data.empty() ? "an image of no rows" : "data for an image of no rows";
    }
    switch (image.kind) {
    case kRawRows:
        return DecodeRawRows(data, image);
    case kCodedRows:
        return DecodeCodedRows(data, image);
    default: {
        const uint32_t width = image.width;
        const uint32_t height = image.height;
        std::string problem = DecodeGlyphStrips(data, image);
        if (problem.empty() && (image.width != width || image.height != height)) {
            problem = "the strips hold " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                      " dots, the command says " + std::to_string(width) + " x " + std::to_string(height);
        }
        image.width = width;
        image.height = height;
        return problem;
    }
    }
}

}  // namespace

// Glyph strips: a head with the padded width and the height, one block per 16-dot strip
// with a row mask and the rows' 16-bit words (a row whose bit is clear repeats the row
// above). Sets the image's width and height from the head.
std::string DecodeGlyphStrips(std::span<const uint8_t> data, RasterImage& image) {
    if (data.size() < 8) return "glyph strips shorter than their 8-byte head";
    if (LoadU32(data, 0) != 0) return "glyph strips do not start with 00 00 00 00";
    const uint32_t padded = LoadU16(data, 4);
    const uint32_t height = LoadU16(data, 6);
    image.width = padded;
    image.height = height;
    if (padded % 16 != 0) return "strip width " + std::to_string(padded) + " is not whole strips of 16 dots";
    const uint32_t strips = padded / 16;
    const uint32_t maskWords = (height + 31) / 32;
    const uint64_t least = 8 + static_cast<uint64_t>(strips) * 4 * (1 + maskWords);
    if (data.size() < least) return "the strip positions and row masks run past the data";
    image.bytesPerRow = strips * 2;
    image.bitsKept = static_cast<uint64_t>(image.bytesPerRow) * height <= kMaxKeptImageBytes;
    if (image.bitsKept) image.bits.assign(static_cast<size_t>(image.bytesPerRow) * height, 0);
    // The blocks follow one another in strip order, each where the one before it ends;
    // holding them to that also bounds the work by the data's size.
    size_t end = 8 + static_cast<size_t>(strips) * 4;
    for (uint32_t s = 0; s < strips; ++s) {
        const std::string where = "strip " + std::to_string(s) + ": ";
        const uint64_t block = static_cast<uint64_t>(LoadU32(data, 8 + 4 * static_cast<size_t>(s))) * 4;
        if (block != end) {
            return where + "its block is at byte " + std::to_string(block) + ", not at byte " + std::to_string(end) +
                   " where the one before it ends";
        }
        if (data.size() - block < static_cast<uint64_t>(maskWords) * 4) return where + "its row mask runs past the data";
        const size_t masks = static_cast<size_t>(block);
        size_t words = masks + static_cast<size_t>(maskWords) * 4;
        size_t stored = 0;
        uint16_t word = 0;
        for (uint32_t r = 0; r < height; ++r) {
            const bool fresh = (LoadU32(data, masks + 4 * (r / 32)) >> (r % 32) & 1) != 0;
            if (r == 0 && !fresh) return where + "row 0 is not stored";
            if (fresh) {
                if (data.size() - words < 2) return where + "its words run past the data";
                word = LoadU16(data, words);
                words += 2;
                ++stored;
            }
            if (image.bitsKept) {
                const size_t at = static_cast<size_t>(r) * image.bytesPerRow + 2 * static_cast<size_t>(s);
                image.bits[at] = static_cast<uint8_t>(word >> 8);
                image.bits[at + 1] = static_cast<uint8_t>(word);
            }
        }
        if (stored % 2 != 0) {
            if (data.size() - words < 2) return where + "its padding word runs past the data";
            words += 2;
        }
        end = words;
    }
    image.rowsDecoded = height;
    if (end != data.size()) {
        return "the strips end at byte " + std::to_string(end) + " of " + std::to_string(data.size());
    }
    return {};
}

// F2 / F4: image, 00 00 kind, W, H, (F4: destination W, H), L u32 and the data.
Attempt DecodeImageCommand(const Input& in, size_t at, Command& out) {
    static constexpr std::string_view kKindNames[] = {"raw", "glyph", "coded"};
    const uint8_t opcode = in.U8(at);
    const size_t head = opcode == 0xF4 ? 16 : 12;
    if (auto failed = Need(in, at, 4, out.mnemonic)) return *failed;
    const uint8_t kind = in.U8(at + 3);
    if (in.U16(at + 1) != 0 || (kind != kRawRows && kind != kGlyphStrips && kind != kCodedRows)) {
        return NoCommand(out.mnemonic + ": not 00 00 and a kind 00, 10 or 20");
    }
    if (auto failed = Need(in, at, head, out.mnemonic)) return *failed;
    const uint32_t length = in.U32(at + head - 4);
    if (auto failed = Need(in, at, head + static_cast<size_t>(length), out.mnemonic)) return *failed;
    out.kind = CommandKind::Image;
    out.length = head + length;
    RasterImage image;
    image.opcode = opcode;
    image.kind = kind;
    image.width = in.U16(at + 4);
    image.height = in.U16(at + 6);
    image.destWidth = opcode == 0xF4 ? in.U16(at + 8) : image.width;
    image.destHeight = opcode == 0xF4 ? in.U16(at + 10) : image.height;
    out.fields.push_back({"kind", std::string(kKindNames[kind >> 4]), kind});
    AddNumber(out, "width", image.width);
    AddNumber(out, "height", image.height);
    if (opcode == 0xF4) {
        AddNumber(out, "dest-width", image.destWidth);
        AddNumber(out, "dest-height", image.destHeight);
    }
    AddNumber(out, "length", length);
    const std::string problem = DecodeImageData(in.Slice(at + head, length), image);
    AddNumber(out, "rows", image.rowsDecoded);
    AddNumber(out, "bytes-per-row", image.bytesPerRow);
    image.complete = problem.empty();
    if (!problem.empty()) AddProblem(out, problem);
    out.image = std::move(image);
    return Decoded();
}

}  // namespace vtrx::decoding
