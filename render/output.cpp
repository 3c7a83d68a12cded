// The output buffer of the device record and the writers every command goes through.
#include "render/output.h"

#include <cstring>

#include "render/pdev.h"

namespace {

// Below this many bytes a block that does not fit is buffered after the flush rather
// than sent on its own, so small tails join the next commands.
constexpr uint32_t kDirectWriteThreshold = 1024;
// Widest decimal text of a signed 32-bit value ("-2147483648").
constexpr uint32_t kMaxNumberChars = 11;

// One spooler write; TRUE only when every byte was taken.
// The error is kept for the calls that report the job's failure: a short write is a
// fault of the port (29), a failed one keeps the spooler's error.
BOOL SendToSpooler(PrinterPdev* pdev, const BYTE* bytes, uint32_t count) {
    DWORD written = 0;
    const BOOL ok = WriteToSpooler(pdev, bytes, count, &written);
    if (ok && written == count) return TRUE;
    const DWORD error = ok ? ERROR_WRITE_FAULT : CoreLastError();
    pdev->dwOutputError = error != 0 ? error : ERROR_WRITE_FAULT;
    return FALSE;
}

// Signed decimal of a value into out (no terminator); returns its length.
uint32_t FormatDecimal(int32_t value, char* out) {
    char digits[kMaxNumberChars];
    uint32_t n = 0;
    // Widened so that the smallest value has a magnitude too.
    int64_t v = value;
    const bool negative = v < 0;
    uint64_t magnitude = negative ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    uint32_t length = 0;
    if (negative) out[length++] = '-';
    while (n > 0) out[length++] = digits[--n];
    return length;
}

}  // namespace

// Empties the buffer without writing it.
void ResetOutputBuffer(PrinterPdev* pdev) {
    pdev->cbOutBufSize = kOutBufCapacity;
    pdev->cbOutBuf = 0;
    pdev->pOutBufNext = pdev->ajOutBuf;
}

// Buffers the bytes; a block that does not fit goes out after a flush, directly in
// pieces of up to 4096 bytes while more than 1024 remain.
BOOL WriteOutput(PrinterPdev* pdev, const void* bytes, uint32_t count) {
    // The NT 3.51 library drops the bytes of a failed job without saying so again; its
    // page and job entry points report the failure.
    if ((pdev->flMode & mode_bit::OutputFailed) != 0) return flavour::kNt351 ? TRUE : FALSE;
    const BYTE* p = static_cast<const BYTE*>(bytes);
    if (pdev->cbOutBuf + static_cast<uint64_t>(count) > pdev->cbOutBufSize) {
        if (!FlushOutput(pdev)) return FALSE;
        while (count > kDirectWriteThreshold) {
            const uint32_t chunk = count < kOutBufCapacity ? count : kOutBufCapacity;
            if (!SendToSpooler(pdev, p, chunk)) {
                pdev->flMode |= mode_bit::OutputFailed;
                return FALSE;
            }
            p += chunk;
            count -= chunk;
        }
    }
    if (count == 0) return TRUE;
    std::memcpy(pdev->pOutBufNext, p, count);
    pdev->pOutBufNext += count;
    pdev->cbOutBuf += count;
    pdev->flMode |= mode_bit::DataOnPage;
    pdev->flJob |= job_flag::DataOnSheet;
    return TRUE;
}

// TRUE while every write reached the port; else FALSE with the failed write's error.
BOOL OutputSucceeded(const PrinterPdev* pdev) {
    if ((pdev->flMode & mode_bit::OutputFailed) == 0) return TRUE;
    SetCoreLastError(pdev->dwOutputError != 0 ? pdev->dwOutputError : ERROR_WRITE_FAULT);
    return FALSE;
}

// WriteOutput of a text without its terminator.
BOOL WriteString(PrinterPdev* pdev, const char* text) {
    return WriteOutput(pdev, text, static_cast<uint32_t>(std::strlen(text)));
}

// Sends what is pending; the bytes are gone whether or not the spooler took them.
BOOL FlushOutput(PrinterPdev* pdev) {
    if (pdev->cbOutBuf == 0 || (pdev->flMode & mode_bit::OutputFailed) != 0) return TRUE;
    const BOOL ok = SendToSpooler(pdev, pdev->ajOutBuf, pdev->cbOutBuf);
    if (!ok) pdev->flMode |= mode_bit::OutputFailed;
    pdev->cbOutBuf = 0;
    pdev->pOutBufNext = pdev->ajOutBuf;
    return ok;
}

// Decimal values joined by ',' within the 254-character limit of a command.
BOOL WriteNumberList(PrinterPdev* pdev, const int32_t* values, uint32_t count) {
    char text[kMaxNumbersText + kMaxNumberChars + 1];
    uint32_t length = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char digits[kMaxNumberChars];
        const uint32_t k = FormatDecimal(values[i], digits);
        if (length + k > kMaxNumbersText) {
            SetCoreLastError(ERROR_BUFFER_OVERFLOW);
            return FALSE;
        }
        std::memcpy(text + length, digits, k);
        length += k;
        if (i + 1 < count) text[length++] = ',';
    }
    return WriteOutput(pdev, text, length);
}
