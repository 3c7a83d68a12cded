// A decoder of the printer's row coding, written from the item table alone (not from the
// encoder), for the raster tests and the raster fuzz target: the encoder's output must
// decode back to the rows it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace row_code_test {

// Decodes `rows` rows of `rowBytes` bytes from code[0..length), the first against a row
// of zero bytes and each later one against the row decoded before it. Strict: every
// item stays inside its row and the code, every row is filled exactly before its end
// byte 0x80, and the code holds nothing after the last row. The rows, or nothing.
inline std::optional<std::vector<uint8_t>> DecodeRowCode(const uint8_t* code, size_t length,
                                                         size_t rowBytes, size_t rows) {
    std::vector<uint8_t> out(rowBytes * rows);
    std::vector<uint8_t> seed(rowBytes, 0);
    size_t at = 0;
    // The count of a long form: 63 + 255 for each 0xFF, + the final byte 0x00-0xFE.
    const auto longCount = [&](size_t& n) {
        n = 63;
        for (;;) {
            if (at >= length) return false;
            const uint8_t b = code[at++];
            n += b;
            if (b != 0xFF) return true;
        }
    };
    for (size_t r = 0; r < rows; ++r) {
        uint8_t* row = out.data() + r * rowBytes;
        size_t pos = 0;
        for (;;) {
            if (at >= length) return std::nullopt;
            const uint8_t b = code[at++];
            if (b == 0x80) break;
            size_t n = 0;
            if (b >= 0x01 && b <= 0x3F) {  // copy from the seed row
                if (b == 0x3F) {
                    if (!longCount(n)) return std::nullopt;
                } else {
                    n = b;
                }
                if (n > rowBytes - pos) return std::nullopt;
                for (size_t i = 0; i < n; ++i) row[pos + i] = seed[pos + i];
            } else if (b >= 0x40 && b <= 0x7F) {  // literal bytes
                if (b == 0x7F) {
                    if (!longCount(n)) return std::nullopt;
                } else {
                    n = b - 0x40u;
                }
                if (n == 0 || n > rowBytes - pos || n > length - at) return std::nullopt;
                for (size_t i = 0; i < n; ++i) row[pos + i] = code[at + i];
                at += n;
            } else if (b >= 0x81 && b <= 0xBF) {  // one byte repeated
                if (b == 0xBF) {
                    if (!longCount(n)) return std::nullopt;
                } else {
                    n = b - 0x80u;
                }
                if (n > rowBytes - pos || at >= length) return std::nullopt;
                const uint8_t value = code[at++];
                for (size_t i = 0; i < n; ++i) row[pos + i] = value;
            } else {
                return std::nullopt;  // 0x00 and 0xC0-0xFF start no item
            }
            pos += n;
        }
        if (pos != rowBytes) return std::nullopt;
        seed.assign(row, row + rowBytes);
    }
    if (at != length) return std::nullopt;
    return out;
}

// One image command taken apart: its header fields and its data.
struct DecodedImage {
    uint8_t opcode = 0;
    uint8_t kind = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t destWidth = 0;
    uint32_t destHeight = 0;
    uint32_t length = 0;
    size_t size = 0;            // bytes of the whole command
    std::vector<uint8_t> data;  // as sent
};

// Reads an image command at the start of bytes[0..n): F2 or F4, 00, 00, kind, the
// big-endian sizes, the length and the data; nothing when it is not one or is cut short.
inline std::optional<DecodedImage> ReadImageCommand(const uint8_t* bytes, size_t n) {
    if (n < 4 || (bytes[0] != 0xF2 && bytes[0] != 0xF4) || bytes[1] != 0 || bytes[2] != 0) {
        return std::nullopt;
    }
    DecodedImage image;
    image.opcode = bytes[0];
    image.kind = bytes[3];
    const size_t header = image.opcode == 0xF4 ? 16 : 12;
    if (n < header) return std::nullopt;
    const auto u16 = [&](size_t at) { return uint32_t{bytes[at]} << 8 | bytes[at + 1]; };
    image.width = u16(4);
    image.height = u16(6);
    if (image.opcode == 0xF4) {
        image.destWidth = u16(8);
        image.destHeight = u16(10);
    }
    image.length = u16(header - 4) << 16 | u16(header - 2);
    if (n - header < image.length) return std::nullopt;
    image.data.assign(bytes + header, bytes + header + image.length);
    image.size = header + image.length;
    return image;
}

}  // namespace row_code_test
