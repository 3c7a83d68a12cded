// Arbitrary rows and widths through the row coding: the coder must stay inside its rows
// and inside an output area of exactly the raw size, and whatever it codes must decode
// back to the rows (with the tests' decoder, written from the item table alone).
//
// Input: row length (2 bytes, big-endian, taken modulo 2049), row count (1 byte),
// padding between rows (low 4 bits of 1 byte; bit 7: rows laid bottom-up), then the
// bytes of the rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "render/raster_coding.h"
#include "tests/render/row_code_decoder.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t rowBytes = (uint32_t{data[0]} << 8 | data[1]) % 2049;
    uint32_t nRows = data[2];
    const uint32_t padding = data[3] & 0x0F;
    const bool bottomUp = (data[3] & 0x80) != 0;
    data += 4;
    size -= 4;
    if (rowBytes == 0 || size < rowBytes) nRows = rowBytes == 0 ? nRows : 0;
    else nRows = std::min<uint32_t>(nRows, static_cast<uint32_t>(size / rowBytes));

    // The rows in an area of exactly their extent, so any read outside them is seen.
    const size_t stride = size_t{rowBytes} + padding;
    const size_t extent = nRows == 0 ? 0 : (nRows - 1) * stride + rowBytes;
    std::unique_ptr<BYTE[]> memory(new BYTE[extent]);
    std::memset(memory.get(), 0xA5, extent);
    std::vector<uint8_t> rows(size_t{nRows} * rowBytes);
    // Rows of no bytes have nothing to copy (and an empty vector has no first element).
    for (uint32_t r = 0; r < nRows && rowBytes > 0; ++r) {
        std::memcpy(rows.data() + r * size_t{rowBytes}, data + r * size_t{rowBytes}, rowBytes);
        const uint32_t slot = bottomUp ? nRows - 1 - r : r;
        std::memcpy(memory.get() + slot * stride, data + r * size_t{rowBytes}, rowBytes);
    }
    const BYTE* first = bottomUp && nRows > 0 ? memory.get() + (nRows - 1) * stride : memory.get();
    const ptrdiff_t step = bottomUp ? -static_cast<ptrdiff_t>(stride) : static_cast<ptrdiff_t>(stride);

    // The output area is exactly the raw size: the coder may never need more.
    const size_t raw = size_t{nRows} * rowBytes;
    std::unique_ptr<BYTE[]> out(new BYTE[raw]);
    std::unique_ptr<BYTE[]> seed(new BYTE[rowBytes]());
    const BYTE* end = CompressRows(seed.get(), first, nRows, rowBytes, out.get(), step);
    if (nRows == 0) {
        Check(end == out.get());
    } else if (end != nullptr) {
        const size_t length = static_cast<size_t>(end - out.get());
        Check(length <= raw);
        const auto decoded = row_code_test::DecodeRowCode(out.get(), length, rowBytes, nRows);
        Check(decoded.has_value() && *decoded == rows);
    }

    // CodeRuns of the first row's bytes, with an end byte, decodes as one row of them.
    const uint32_t n = nRows > 0 ? rowBytes : 0;
    std::unique_ptr<BYTE[]> runs(new BYTE[CodeRunsWorstCase(n) + 1]);
    const uint32_t written = CodeRuns(runs.get(), rows.data(), n);
    Check(written <= CodeRunsWorstCase(n));
    runs[written] = 0x80;
    const auto one = row_code_test::DecodeRowCode(runs.get(), written + 1, n, 1);
    Check(one.has_value() && (n == 0 || std::memcmp(one->data(), rows.data(), n) == 0));
    return 0;
}
